// Data fields: child components of a data view that read one column of its current row as text,
// number, date or raw bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/SysUtils.h"
#include "report/project/RpDataProtocol.h"
#include "report/project/RvClass.h"

namespace ampwise {

class TDedaBaseDataView;

class TDedaDataField : public TDedaComponent {
  AMPWISE_CLASS(TDedaDataField)
  explicit TDedaDataField(TComponent* owner);

  const AnsiString& FieldName() const { return FFieldName; }
  // Stored in "<" ">" when the name holds other characters than letters, digits and "_";
  // FullName follows when it was the old name.
  void SetFieldName(const AnsiString& value);
  const AnsiString& FullName() const { return FFullName; }
  void SetFullName(const AnsiString& value) { FFullName = value; }
  AnsiString Description;
  AnsiString NullText;
  int32_t Size = 10;
  bool Calculated = false;

  // The column the view gave this field when it opened (-1: none).
  int32_t ColumnIndex = -1;
  TDedaBaseDataView* DataView() const;

  virtual TRPDataType DataType() const = 0;
  virtual AnsiString AsString();
  virtual bool AsBoolean();
  virtual int32_t AsInteger();
  virtual int64_t AsInt64();
  virtual double AsFloat();
  // The amount (four decimals).
  virtual double AsCurrency();
  virtual TDateTime AsDateTime();
  virtual TDateTime AsDate();
  virtual TDateTime AsTime();
  // The value's bytes: for texts and blobs behind their length, else the value itself; empty
  // without a value.
  virtual std::vector<uint8_t> AsBlob();
  int32_t DataSize();
  bool IsNull();

protected:
  // The value offset of the column (0 or below: none) and its display text.
  int32_t ValueOffset();
  bool HasDisplayText();
  AnsiString DisplayText();
  // `count` bytes of the value; false without a value.
  bool ReadValue(void* target, uint32_t count);
  // The string value (int32 length + bytes); empty without one.
  AnsiString ValueString();

private:
  AnsiString FFieldName;
  AnsiString FFullName;
};

class TDedaFormattedField : public TDedaDataField {
  AMPWISE_CLASS(TDedaFormattedField)
  explicit TDedaFormattedField(TComponent* owner) : TDedaDataField(owner) {}
  AnsiString DisplayFormat;
};

class TDedaStringField : public TDedaDataField {
  AMPWISE_CLASS(TDedaStringField)
  explicit TDedaStringField(TComponent* owner) : TDedaDataField(owner) {}
  TRPDataType DataType() const override { return dtString; }
  AnsiString AsString() override;
};

class TDedaBooleanField : public TDedaDataField {
  AMPWISE_CLASS(TDedaBooleanField)
  explicit TDedaBooleanField(TComponent* owner) : TDedaDataField(owner) {}
  AnsiString TextTrue;
  AnsiString TextFalse;
  TRPDataType DataType() const override { return dtBoolean; }
  AnsiString AsString() override;
  bool AsBoolean() override;
  int32_t AsInteger() override { return AsBoolean() ? 1 : 0; }
};

class TDedaIntegerField : public TDedaFormattedField {
  AMPWISE_CLASS(TDedaIntegerField)
  explicit TDedaIntegerField(TComponent* owner) : TDedaFormattedField(owner) {}
  TRPDataType DataType() const override { return dtInteger; }
  AnsiString AsString() override;
  int32_t AsInteger() override;
  int64_t AsInt64() override { return AsInteger(); }
  double AsFloat() override { return AsInteger(); }
  double AsCurrency() override { return AsInteger(); }
};

class TDedaInt64Field : public TDedaFormattedField {
  AMPWISE_CLASS(TDedaInt64Field)
  explicit TDedaInt64Field(TComponent* owner) : TDedaFormattedField(owner) {}
  TRPDataType DataType() const override { return dtInt64; }
  AnsiString AsString() override;
  int64_t AsInt64() override;
  int32_t AsInteger() override { return static_cast<int32_t>(static_cast<uint32_t>(AsInt64())); }
  double AsFloat() override { return static_cast<double>(AsInt64()); }
  double AsCurrency() override { return static_cast<double>(AsInt64()); }
};

class TDedaFloatField : public TDedaFormattedField {
  AMPWISE_CLASS(TDedaFloatField)
  explicit TDedaFloatField(TComponent* owner) : TDedaFormattedField(owner) {}
  TRPDataType DataType() const override { return dtFloat; }
  AnsiString AsString() override;
  double AsFloat() override;
  int32_t AsInteger() override;
  int64_t AsInt64() override;
  double AsCurrency() override;
};

class TDedaCurrencyField : public TDedaFormattedField {
  AMPWISE_CLASS(TDedaCurrencyField)
  explicit TDedaCurrencyField(TComponent* owner) : TDedaFormattedField(owner) {}
  TRPDataType DataType() const override { return dtCurrency; }
  AnsiString AsString() override;
  double AsCurrency() override;
  double AsFloat() override { return AsCurrency(); }
  int32_t AsInteger() override;
  int64_t AsInt64() override;
  // The amount x 10,000 as it travels.
  int64_t AsAmount();
};

class TDedaBCDField : public TDedaCurrencyField {
  AMPWISE_CLASS(TDedaBCDField)
  explicit TDedaBCDField(TComponent* owner) : TDedaCurrencyField(owner) {}
  TRPDataType DataType() const override { return dtBCD; }
};

class TDedaDateTimeField : public TDedaFormattedField {
  AMPWISE_CLASS(TDedaDateTimeField)
  explicit TDedaDateTimeField(TComponent* owner) : TDedaFormattedField(owner) {}
  TRPDataType DataType() const override { return dtDateTime; }
  AnsiString AsString() override;
  TDateTime AsDateTime() override;
  double AsFloat() override { return AsDateTime(); }
  TDateTime AsDate() override;
  TDateTime AsTime() override;

protected:
  // The stored double; `fromNull` tells whether it came from NullText.
  TDateTime StoredValue();
  // The text without DisplayFormat (display text or "c" formatting).
  AnsiString PlainText();
};

class TDedaDateField : public TDedaDateTimeField {
  AMPWISE_CLASS(TDedaDateField)
  explicit TDedaDateField(TComponent* owner) : TDedaDateTimeField(owner) {}
  TRPDataType DataType() const override { return dtDate; }
  AnsiString AsString() override;
  TDateTime AsDateTime() override;
  TDateTime AsDate() override { return AsDateTime(); }
  TDateTime AsTime() override { return 0; }
};

class TDedaTimeField : public TDedaDateTimeField {
  AMPWISE_CLASS(TDedaTimeField)
  explicit TDedaTimeField(TComponent* owner) : TDedaDateTimeField(owner) {}
  TRPDataType DataType() const override { return dtTime; }
  AnsiString AsString() override;
  TDateTime AsDateTime() override;
  TDateTime AsDate() override { return 0; }
  TDateTime AsTime() override { return AsDateTime(); }
};

class TDedaBlobField : public TDedaDataField {
  AMPWISE_CLASS(TDedaBlobField)
  explicit TDedaBlobField(TComponent* owner) : TDedaDataField(owner) {}
  TRPDataType DataType() const override { return dtBlob; }
  AnsiString AsString() override;
};

class TDedaMemoField : public TDedaBlobField {
  AMPWISE_CLASS(TDedaMemoField)
  explicit TDedaMemoField(TComponent* owner) : TDedaBlobField(owner) {}
  TRPDataType DataType() const override { return dtMemo; }
};

class TDedaGraphicField : public TDedaBlobField {
  AMPWISE_CLASS(TDedaGraphicField)
  explicit TDedaGraphicField(TComponent* owner) : TDedaBlobField(owner) {}
  TRPDataType DataType() const override { return dtGraphic; }
  AnsiString AsString() override;
};

// The field class of a data type.
TClass DataFieldClass(TRPDataType type);

}  // namespace ampwise
