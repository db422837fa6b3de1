/*
 * Turns the bytes of one column in a data view's current row into text, numbers, dates or blobs.
 * ValueOffset and HasDisplayText find the column through the parent view's row buffer, and
 * ReadValue, ValueString and DisplayText copy from it, so no value is cached here and a result
 * changes once the view holds another row. The base class converts by parsing the AsString text,
 * while the typed classes read the stored value and fall back on NullText when the column has
 * none. ColumnIndex has to be set by the view first; until then a field reads as null.
 * DataFieldClass picks the class that fits a data type.
 */
#include "report/project/RvDataField.h"

#include <cmath>
#include <cstring>

#include "report/project/RpUtils.h"
#include "report/project/RvData.h"

namespace ampwise {

namespace {

// Drops every angle bracket, not just an outer pair, so "<Order No>" gives "Order No" and a name
// without brackets comes back unchanged.
AnsiString WithoutBrackets(const AnsiString& name)
{
  AnsiString result;
  for (char c : name)
    if (c != '<' && c != '>')
      result += c;
  return result;
}

int64_t ParseInt64(const AnsiString& text)
{
  // Text that is no number counts as 0, so a NullText such as "n/a" can be asked for its integer
  // value without an exception reaching the caller.
  try {
    return StrToInt64(text);
  } catch (const Exception&) {
    return 0;
  }
}

int64_t AmountOf(double value)
{
  // The limit stays just below the int64 maximum of about 9.223e18, because rounding a larger
  // double to int64 would overflow. It applies after scaling, so amounts beyond about 9.2e14
  // become 0.
  constexpr double MaxAmount = 9.2e18;
  const double amount = value * 10000.0;
  if (!std::isfinite(amount) || std::fabs(amount) > MaxAmount)
    return 0;
  // Rounds to four decimals: 12.34567 is scaled to 123456.7 and gives 123457, which stands for
  // 12.3457.
  return Round(amount);
}

int64_t TruncChecked(double value)
{
  // NaN, infinity and values outside the int64 range become 0 before the conversion, which has no
  // defined result for them. Other values lose their fraction towards zero, so -2.7 gives -2.
  if (!std::isfinite(value) || std::fabs(value) > 9.2e18)
    return 0;
  return Trunc(value);
}

// A date-time value as text; a value outside the calendar (only bad row data holds one) is bad data.
AnsiString FormatDate(std::string_view pattern, TDateTime value)
{
  // Row data can hold any double, and formatting one outside the calendar throws EConvertError. It
  // is turned into the report's own error here, so callers see one kind of failure for bad rows.
  try {
    return FormatDateTime(pattern, value);
  } catch (const EConvertError&) {
    RaiseDedaError("Date-time value outside the calendar in the row");
  }
}

// The fraction of a date-time (the time of day).
double TimeOf(double value) { return std::fabs(value - std::trunc(value)); }

}  // namespace

// ---- TDedaDataField ----

TClass TDedaDataField::StaticClass()
{
  return DefineDedaClass<TDedaDataField, TDedaComponent>("TDedaDataField", [](TPropertyBuilder<TDedaDataField>& p) {
    // FieldName is listed ahead of FullName because its setter can change FullName. If an emptied
    // FullName were set first, it would equal the still empty old field name, and setting
    // FieldName would fill it again.
    p.Property("FieldName", TypeInfoAnsiString(), &TDedaDataField::FieldName, &TDedaDataField::SetFieldName);
    // The long name follows FieldName as the record is read: an emptied one is written.
    StoreEmptyText(p.Property("FullName", TypeInfoAnsiString(), &TDedaDataField::FullName, &TDedaDataField::SetFullName)
                       .Stored([](TDedaDataField& field) { return !field.FullName().empty() || !field.FieldName().empty(); })
                       .Info());
    p.Property("Description", TypeInfoAnsiString(), &TDedaDataField::Description, &TDedaDataField::Description);
    p.Property("NullText", TypeInfoAnsiString(), &TDedaDataField::NullText, &TDedaDataField::NullText);
    // This default repeats the initialiser of Size in the class; the two have to change together.
    p.Property("Size", TypeInfoInteger(), &TDedaDataField::Size, &TDedaDataField::Size).Default(10);
    p.Property("Calculated", TypeInfoBoolean(), &TDedaDataField::Calculated, &TDedaDataField::Calculated)
        .Default(false);
  });
}

TDedaDataField::TDedaDataField(TComponent* owner) : TDedaComponent(owner) {}

TDedaBaseDataView* TDedaDataField::DataView() const { return Parent() ? Parent()->AsDataView() : nullptr; }

void TDedaDataField::SetFieldName(const AnsiString& value)
{
  if (value == FFieldName)
    return;
  // This test needs the old FFieldName, so it must run before the assignment below. On a new field
  // both names are empty and therefore match, so the first field name also becomes the full name;
  // a full name that was set to something else is left alone.
  if (FFullName == WithoutBrackets(FFieldName))
    FFullName = WithoutBrackets(value);
  FFieldName = QuoteName(value);
}

// Looks the column up in the current row on every call. A field without a view, without a column
// or with an empty row buffer gives 0, which callers treat like a null value, so they test for
// offset <= 0 and need no checks of their own.
int32_t TDedaDataField::ValueOffset()
{
  TDedaBaseDataView* view = DataView();
  if (!view || ColumnIndex < 0)
    return 0;
  const TDedaDataRow& row = view->RowBuffer();
  if (!row.HasData())
    return 0;
  return TDataRowView(row.Data(), row.DataSize()).ValueOffset(ColumnIndex);
}

bool TDedaDataField::HasDisplayText()
{
  TDedaBaseDataView* view = DataView();
  if (!view || ColumnIndex < 0)
    return false;
  const TDedaDataRow& row = view->RowBuffer();
  // A text offset of 0 means that the row carries no display text for this column. An empty
  // display text is a different case: it has an offset and still counts as present.
  return row.HasData() && TDataRowView(row.Data(), row.DataSize()).TextOffset(ColumnIndex) != 0;
}

AnsiString TDedaDataField::DisplayText()
{
  if (!HasDisplayText())
    return AnsiString();
  // DataView() needs no null check here, since HasDisplayText has just proved that there is a view
  // with row data.
  const TDedaDataRow& row = DataView()->RowBuffer();
  const TDataRowView rowView(row.Data(), row.DataSize());
  return rowView.StringAt(rowView.TextOffset(ColumnIndex));
}

bool TDedaDataField::ReadValue(void* target, uint32_t count)
{
  // Without a value the target is left untouched, so callers initialise their variable and go by
  // the result. The count has to match the stored width of the type, because the bytes are copied
  // without conversion.
  const int32_t offset = ValueOffset();
  if (offset <= 0)
    return false;
  const TDedaDataRow& row = DataView()->RowBuffer();
  TDataRowView(row.Data(), row.DataSize()).BytesAt(offset, target, count);
  return true;
}

AnsiString TDedaDataField::ValueString()
{
  const int32_t offset = ValueOffset();
  if (offset <= 0)
    return AnsiString();
  const TDedaDataRow& row = DataView()->RowBuffer();
  return TDataRowView(row.Data(), row.DataSize()).StringAt(offset);
}

bool TDedaDataField::IsNull()
{
  TDedaBaseDataView* view = DataView();
  // The view is asked first, because its row buffer may still hold data while the view itself is
  // empty.
  return (view && view->Empty()) || ValueOffset() <= 0;
}

AnsiString TDedaDataField::AsString() { return DisplayText(); }

// Goes through the virtual AsInteger, so a currency field holding 0.75 truncates to 0 and reads as
// false.
bool TDedaDataField::AsBoolean() { return AsInteger() != 0; }

int32_t TDedaDataField::AsInteger()
{
  // Parses whatever the derived AsString returns, which for a null column is usually NullText. The
  // text "12" gives 12, while "12.5" is no integer and gives 0.
  int value = 0;
  return TryStrToInt(AsString(), value) ? value : 0;
}

int64_t TDedaDataField::AsInt64() { return ParseInt64(AsString()); }

double TDedaDataField::AsFloat() { return StrToFloatDot(AsString(), 0); }

double TDedaDataField::AsCurrency() { return StrToCurrDef(AsString(), 0); }

TDateTime TDedaDataField::AsDateTime() { return StrToDateTimeDef(AsString(), 0); }

TDateTime TDedaDataField::AsDate()
{
  TDateTime value = 0;
  return TryStrToDate(AsString(), value) ? value : 0;
}

TDateTime TDedaDataField::AsTime()
{
  TDateTime value = 0;
  return TryStrToDateTime(AsString(), value) ? TimeOf(value) : 0;
}

int32_t TDedaDataField::DataSize()
{
  // Fixed-width types report their stored width even when the column is null; the others report
  // the length of the current string, which is 0 for null. A float takes ten bytes because the row
  // stores it in extended precision, not as an 8-byte double.
  switch (DataType()) {
  case dtInteger: return 4;
  case dtBoolean: return 1;
  case dtFloat: return 10;
  case dtCurrency:
  case dtBCD:
  case dtDate:
  case dtTime:
  case dtDateTime:
  case dtInt64: return 8;
  default: return static_cast<int32_t>(ValueString().size());
  }
}

std::vector<uint8_t> TDedaDataField::AsBlob()
{
  const int32_t offset = ValueOffset();
  if (offset <= 0)
    return {};
  const TDedaDataRow& row = DataView()->RowBuffer();
  const TDataRowView rowView(row.Data(), row.DataSize());
  switch (DataType()) {
  case dtString:
  case dtBlob:
  case dtMemo:
  case dtGraphic: {
    const AnsiString bytes = rowView.StringAt(offset);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  default: {
    // The vector receives the stored image, not a converted number: a currency gives the eight
    // bytes of its scaled integer and a float its ten extended bytes.
    std::vector<uint8_t> bytes(static_cast<size_t>(DataSize()));
    rowView.BytesAt(offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
  }
}

// ---- the typed classes ----

TClass TDedaFormattedField::StaticClass()
{
  return DefineDedaClass<TDedaFormattedField, TDedaDataField>(
      "TDedaFormattedField", [](TPropertyBuilder<TDedaFormattedField>& p) {
        p.Property("DisplayFormat", TypeInfoAnsiString(), &TDedaFormattedField::DisplayFormat,
                   &TDedaFormattedField::DisplayFormat);
      });
}

TClass TDedaStringField::StaticClass() { return DefineDedaClass<TDedaStringField, TDedaDataField>("TDedaStringField"); }

AnsiString TDedaStringField::AsString()
{
  if (IsNull())
    return NullText;
  // The display text wins over the stored string, even when it is empty.
  return HasDisplayText() ? DisplayText() : ValueString();
}

TClass TDedaBooleanField::StaticClass()
{
  return DefineDedaClass<TDedaBooleanField, TDedaDataField>("TDedaBooleanField",
                                                            [](TPropertyBuilder<TDedaBooleanField>& p) {
                                                              p.Property("TextTrue", TypeInfoAnsiString(),
                                                                         &TDedaBooleanField::TextTrue,
                                                                         &TDedaBooleanField::TextTrue);
                                                              p.Property("TextFalse", TypeInfoAnsiString(),
                                                                         &TDedaBooleanField::TextFalse,
                                                                         &TDedaBooleanField::TextFalse);
                                                            });
}

bool TDedaBooleanField::AsBoolean()
{
  uint8_t value = 0;
  // Any non-zero byte counts as true. Without a value the answer depends on whether NullText is
  // the same text as TextTrue.
  if (ReadValue(&value, 1))
    return value != 0;
  return NullText == TextTrue;
}

AnsiString TDedaBooleanField::AsString()
{
  if (IsNull())
    return NullText;
  const bool value = AsBoolean();
  // The configured text comes first, then a non-empty display text from the row, and last the
  // fixed words. With TextTrue "Yes" and TextFalse empty, true gives "Yes" while false falls
  // through to the display text or "False".
  const AnsiString& text = value ? TextTrue : TextFalse;
  if (!text.empty())
    return text;
  if (HasDisplayText()) {
    AnsiString display = DisplayText();
    if (!display.empty())
      return display;
  }
  return value ? "True" : "False";
}

TClass TDedaIntegerField::StaticClass()
{
  return DefineDedaClass<TDedaIntegerField, TDedaFormattedField>("TDedaIntegerField");
}

int32_t TDedaIntegerField::AsInteger()
{
  int32_t value = 0;
  if (ReadValue(&value, 4))
    return value;
  int parsed = 0;
  return TryStrToInt(NullText, parsed) ? parsed : 0;
}

AnsiString TDedaIntegerField::AsString()
{
  if (IsNull())
    return NullText;
  // DisplayFormat takes precedence over the display text in the row. This order is the same in the
  // int64, float, currency and date-time classes and has to be kept alike.
  if (!DisplayFormat.empty())
    return FormatFloat(DisplayFormat, AsInteger());
  return HasDisplayText() ? DisplayText() : AnsiString(std::to_string(AsInteger()));
}

TClass TDedaInt64Field::StaticClass()
{
  return DefineDedaClass<TDedaInt64Field, TDedaFormattedField>("TDedaInt64Field");
}

int64_t TDedaInt64Field::AsInt64()
{
  int64_t value = 0;
  if (ReadValue(&value, 8))
    return value;
  return ParseInt64(NullText);
}

AnsiString TDedaInt64Field::AsString()
{
  if (IsNull())
    return NullText;
  if (!DisplayFormat.empty())
    return FormatFloat(DisplayFormat, static_cast<double>(AsInt64()));
  return HasDisplayText() ? DisplayText() : AnsiString(std::to_string(AsInt64()));
}

TClass TDedaFloatField::StaticClass()
{
  return DefineDedaClass<TDedaFloatField, TDedaFormattedField>("TDedaFloatField");
}

double TDedaFloatField::AsFloat()
{
  const int32_t offset = ValueOffset();
  if (offset <= 0)
    return StrToFloatDot(NullText, 0);
  // ReadValue is of no use here, since the ten stored bytes have to be converted to a double and
  // not just copied.
  const TDedaDataRow& row = DataView()->RowBuffer();
  return TDataRowView(row.Data(), row.DataSize()).ExtendedAt(offset);
}

int32_t TDedaFloatField::AsInteger() { return static_cast<int32_t>(TruncChecked(AsFloat())); }
int64_t TDedaFloatField::AsInt64() { return TruncChecked(AsFloat()); }
// The trip through AmountOf cuts the value to four decimals, so that a float gives the same kind
// of amount as a currency field.
double TDedaFloatField::AsCurrency() { return static_cast<double>(AmountOf(AsFloat())) / 10000.0; }

AnsiString TDedaFloatField::AsString()
{
  if (IsNull())
    return NullText;
  if (!DisplayFormat.empty())
    return FormatFloat(DisplayFormat, AsFloat());
  return HasDisplayText() ? DisplayText() : FloatToStr(AsFloat());
}

TClass TDedaCurrencyField::StaticClass()
{
  return DefineDedaClass<TDedaCurrencyField, TDedaFormattedField>("TDedaCurrencyField");
}

int64_t TDedaCurrencyField::AsAmount()
{
  int64_t value = 0;
  if (ReadValue(&value, 8))
    return value;
  // NullText is scaled like a stored amount, so callers can divide by 10,000 in both cases: "12.5"
  // becomes 125000.
  return AmountOf(StrToCurrDef(NullText, 0));
}

double TDedaCurrencyField::AsCurrency() { return static_cast<double>(AsAmount()) / 10000.0; }
int32_t TDedaCurrencyField::AsInteger() { return static_cast<int32_t>(AsAmount() / 10000); }
// Integer division drops the decimals towards zero: the amount 129900 (12.99) gives 12 and -19999
// gives -1.
int64_t TDedaCurrencyField::AsInt64() { return AsAmount() / 10000; }

AnsiString TDedaCurrencyField::AsString()
{
  if (IsNull())
    return NullText;
  if (!DisplayFormat.empty())
    return FormatCurr(DisplayFormat, AsCurrency());
  return HasDisplayText() ? DisplayText() : CurrToStr(AsCurrency());
}

TClass TDedaBCDField::StaticClass() { return DefineDedaClass<TDedaBCDField, TDedaCurrencyField>("TDedaBCDField"); }

TClass TDedaDateTimeField::StaticClass()
{
  return DefineDedaClass<TDedaDateTimeField, TDedaFormattedField>("TDedaDateTimeField");
}

TDateTime TDedaDateTimeField::StoredValue()
{
  double value = 0;
  // NaN and infinity in the row are read as 0, which keeps them out of the date arithmetic and
  // formatting that follow.
  if (ReadValue(&value, 8))
    return std::isfinite(value) ? value : 0;
  return StrToDateTimeDef(NullText, 0);
}

TDateTime TDedaDateTimeField::AsDateTime() { return StoredValue(); }
TDateTime TDedaDateTimeField::AsDate() { return std::trunc(AsDateTime()); }
// The time is the distance from the whole day, also for negative values: -1.25 gives 0.25, which
// is 06:00.
TDateTime TDedaDateTimeField::AsTime() { return TimeOf(AsDateTime()); }

AnsiString TDedaDateTimeField::PlainText()
{
  // AsDateTime is virtual, so for date and time fields this formats the value as their own
  // override reads it.
  return HasDisplayText() ? DisplayText() : FormatDate("c", AsDateTime());
}

AnsiString TDedaDateTimeField::AsString()
{
  if (IsNull())
    return NullText;
  if (!DisplayFormat.empty())
    return FormatDate(DisplayFormat, AsDateTime());
  return PlainText();
}

TClass TDedaDateField::StaticClass() { return DefineDedaClass<TDedaDateField, TDedaDateTimeField>("TDedaDateField"); }

TDateTime TDedaDateField::AsDateTime()
{
  double value = 0;
  if (ReadValue(&value, 8))
    return std::isfinite(value) ? value : 0;
  // Only the value parsed from NullText is cut to whole days; a stored one is returned as it
  // stands.
  return std::trunc(StrToDateTimeDef(NullText, 0));
}

AnsiString TDedaDateField::AsString()
{
  if (IsNull())
    return NullText;
  if (!DisplayFormat.empty())
    return FormatDate(DisplayFormat, AsDateTime());
  AnsiString text = PlainText();
  // PlainText can be empty when the row carries an empty display text; the short date is used
  // then. TDedaTimeField does the same with the short time.
  return text.empty() ? FormatDate("ddddd", AsDateTime()) : text;
}

TClass TDedaTimeField::StaticClass() { return DefineDedaClass<TDedaTimeField, TDedaDateTimeField>("TDedaTimeField"); }

TDateTime TDedaTimeField::AsDateTime()
{
  double value = 0;
  if (ReadValue(&value, 8))
    return std::isfinite(value) ? value : 0;
  return TimeOf(StrToDateTimeDef(NullText, 0));
}

AnsiString TDedaTimeField::AsString()
{
  if (IsNull())
    return NullText;
  if (!DisplayFormat.empty())
    return FormatDate(DisplayFormat, AsDateTime());
  AnsiString text = PlainText();
  return text.empty() ? FormatDate("t", AsDateTime()) : text;
}

TClass TDedaBlobField::StaticClass() { return DefineDedaClass<TDedaBlobField, TDedaDataField>("TDedaBlobField"); }

AnsiString TDedaBlobField::AsString()
{
  if (IsNull())
    return NullText;
  return ValueString();
}

TClass TDedaMemoField::StaticClass() { return DefineDedaClass<TDedaMemoField, TDedaBlobField>("TDedaMemoField"); }

TClass TDedaGraphicField::StaticClass()
{
  return DefineDedaClass<TDedaGraphicField, TDedaBlobField>("TDedaGraphicField");
}

AnsiString TDedaGraphicField::AsString()
{
  if (IsNull())
    return NullText;
  AnsiString bytes = ValueString();
  // Only a picture column that has a value of zero length gets the placeholder; a null one has
  // already returned NullText.
  return bytes.empty() ? AnsiString("(Graphic)") : bytes;
}

TClass DataFieldClass(TRPDataType type)
{
  switch (type) {
  case dtString: return TDedaStringField::StaticClass();
  case dtInteger: return TDedaIntegerField::StaticClass();
  case dtBoolean: return TDedaBooleanField::StaticClass();
  case dtFloat: return TDedaFloatField::StaticClass();
  case dtCurrency: return TDedaCurrencyField::StaticClass();
  case dtBCD: return TDedaBCDField::StaticClass();
  case dtDate: return TDedaDateField::StaticClass();
  case dtTime: return TDedaTimeField::StaticClass();
  case dtDateTime: return TDedaDateTimeField::StaticClass();
  case dtBlob: return TDedaBlobField::StaticClass();
  case dtMemo: return TDedaMemoField::StaticClass();
  case dtGraphic: return TDedaGraphicField::StaticClass();
  case dtInt64: return TDedaInt64Field::StaticClass();
  }
  // Reached only by a value that matches no case. The switch has no default, so a compiler can
  // warn when a new data type lacks its case.
  return TDedaStringField::StaticClass();
}

}  // namespace ampwise
