// TqevLabel: a read-only label showing one typed value (number, money, percentage, discount, date,
// time or text) in the control library's formats, negative numbers in a colour of their own, with an
// optional grey frame and an optional web or mail link that opens through the shell when clicked.
#pragma once

#include <cstdint>

#include "controls/qevComponents.h"
#include "platform/core/Variants.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/Forms.h"

namespace ampwise {

enum TqevLinkType : uint8_t { qevLinkNone, qevLinkAuto, qevLinkMail };

const TTypeInfo* TypeInfoTqevLinkType();

class TqevLabel : public TLabel {
  AMPWISE_CLASS(TqevLabel)

  // Owned by a designing owner, the label shows its name and has a fixed height of 20 pixels; at run
  // time it starts empty.
  explicit TqevLabel(TComponent* owner);

  // The field the data-binding panel binds in place of the one its name gives; unused by the label.
  const AnsiString& Fieldname() const { return FFieldname; }
  void SetFieldname(const AnsiString& value) { FFieldname = value; }

  qevDataType DataType() const { return FDataType; }
  void SetDataType(qevDataType value) { FDataType = value; }
  // A FormatFloat or FormatDateTime pattern that replaces the built-in one; empty: built-in.
  const AnsiString& Format() const { return FFormat; }
  void SetFormat(const AnsiString& value) { FFormat = value; }
  // Font colour of values below zero.
  TColor NegativeColor() const { return FNegativeColor; }
  void SetNegativeColor(TColor value) { FNegativeColor = value; }
  // bsSingle draws a grey frame; every other value none.
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  TqevLinkType LinkType() const { return FLinkType; }
  // A link shows blue and underlined with a hand cursor; a click opens the caption (qevLinkMail: as
  // a "mailto:" target).
  void SetLinkType(TqevLinkType value);
  // Kept for forms that set it; the label paints one line clipped to its box.
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value) { FWordWrap = value; }

  // The value setters. Each keeps what it was given. The caption follows the value; unassigned or
  // null empties it; qevEncrypted leaves it as it was. A value that does not convert to what
  // DataType shows raises EVariantTypeCastError.
  void SetVariantValue(const TVariant& value);
  // Numbers by DataType (qevFloat, qevCurrency, qevPercent, qevDiscount; other types show nothing);
  // font colour black, or NegativeColor below zero.
  void SetFloatValue(double value);
  // The decimal text (or Format applied); font colour as for SetFloatValue. DataType is ignored.
  void SetIntValue(int value);
  // The text unchanged, when it differs from the last text given.
  void SetStringValue(const AnsiString& value);
  // "dd.mm.yyyy" for qevDate, else "dd.mm.yyyy hh:mm:ss", unless Format is set.
  void SetDateTimeValue(TDateTime value);

  // What the write-only value properties last received.
  const TVariant& VariantValue() const { return FVariantValue; }
  double FloatValue() const { return FFloatValue; }
  int IntValue() const { return FIntValue; }
  const AnsiString& StringValue() const { return FStringValue; }

protected:
  void Paint() override;
  void Click() override;

private:
  AnsiString FFieldname;
  qevDataType FDataType = qevNone;
  AnsiString FFormat;
  TColor FNegativeColor = clBlack;
  TFormBorderStyle FBorderStyle = bsNone;
  TqevLinkType FLinkType = qevLinkNone;
  bool FWordWrap = false;
  TVariant FVariantValue;
  double FFloatValue = 0;
  int FIntValue = 0;
  AnsiString FStringValue;
};

}  // namespace ampwise
