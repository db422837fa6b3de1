/*
 * Formats one typed value into a caption and paints it with alignment, an optional frame and an
 * optional link. SetVariantValue stores the variant and hands it to the setter that suits
 * DataType, which builds the caption; changing DataType or Format later does not format the value
 * again. Paint reads the stored variant as well as the caption, to empty the caption and to choose
 * the colour. Click turns the caption into a link target and passes it to the shell service.
 */
#include "controls/qevLabel.h"

#include "controls/qevTypeInfo.h"
#include "platform/core/CodePage.h"
#include "platform/gui/Services.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

namespace {

constexpr TColor FrameColor = 0x808080;
constexpr TColor LinkColor = 0xFF0000;
constexpr int TextLeft = 5;
constexpr int TextTop = 2;

// Whether a value is below zero; a value that is no number is not.
bool IsBelowZero(const TVariant& value)
{
  if (value.IsClear())
    return false;
  // Paint calls this for whatever the variant holds, so a failed conversion has to end here and
  // not break off the drawing.
  try {
    return value.AsDouble() < 0;
  } catch (const EVariantError&) {
    return false;
  }
}

// The address an automatic link opens: a text without a scheme is a web address ("www.example.org"), and
// only web, FTP and mail targets are opened, so that a data value naming a local file or a program
// ("/etc/passwd", "file:///...") is never handed to the desktop's opener. Empty when nothing may open.
AnsiString AutoLinkTarget(const AnsiString& caption)
{
  const AnsiString text = Trim(caption);
  if (text.empty())
    return "";
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The dot does not count as a scheme character: "a.b:80" stops at the dot and is taken as a web
  // address with a port, whereas "name:80" reads "name" as a scheme and is refused below.
  auto isSchemeChar = [&](char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-'; };
  size_t schemeEnd = 0;
  while (schemeEnd < text.size() && isSchemeChar(text[schemeEnd]))
    ++schemeEnd;
  // The loop may have stopped at the end of the text, so the length is tested before the character
  // is read.
  const bool hasScheme = schemeEnd < text.size() && text[schemeEnd] == ':' && isLetter(text[0]);
  if (!hasScheme) {
    if (text[0] == '/' || text[0] == '\\' || text[0] == '~' || text[0] == '.')
      return "";
    return "http://" + text;
  }
  // Lower case serves the comparison only; the text is returned with the capitals it had.
  const AnsiString scheme = LowerCase(text.substr(0, schemeEnd));
  for (const char* allowed : {"http", "https", "ftp", "mailto"})
    if (scheme == allowed)
      return text;
  return "";
}

}  // namespace

const TTypeInfo* TypeInfoTqevLinkType()
{
  // The names stand in the order of the enum's values, 0 to 2; a new link type needs its name at
  // the same position.
  static const TTypeInfo t = EnumTypeInfo("TqevLinkType", {"qevLinkNone", "qevLinkAuto", "qevLinkMail"});
  return &t;
}

TClass TqevLabel::StaticClass()
{
  return DefineClass<TqevLabel, TLabel>("TqevLabel", [](TPropertyBuilder<TqevLabel>& p) {
    PublishBounds(p);
    PublishAppearance(p);
    p.Property("Alignment", TypeInfoTAlignment(), &TLabel::Alignment, &TLabel::SetAlignment).Default(taLeftJustify);
    p.Property("AutoSize", TypeInfoBoolean(), &TLabel::AutoSize, &TLabel::SetAutoSize).Default(1);
    p.Property("Font", ClassTypeInfo<TFont>(), &TControl::Font, [](TqevLabel& l, TFont* f) { l.SetFont(f); });
    p.Property("WordWrap", TypeInfoBoolean(), &TqevLabel::WordWrap, &TqevLabel::SetWordWrap).Default(0);
    p.Property("Fieldname", TypeInfoAnsiString(), &TqevLabel::Fieldname, &TqevLabel::SetFieldname);
    // The value properties are written by code or the data-binding panel; a form stores none of them.
    // (VariantValue has no entry: the property tables carry no variants.)
    p.Property("FloatValue", TypeInfoDouble(), &TqevLabel::FloatValue, &TqevLabel::SetFloatValue).Stored(false);
    p.Property("IntValue", TypeInfoInteger(), &TqevLabel::IntValue, &TqevLabel::SetIntValue).Stored(false);
    p.Property("StringValue", TypeInfoAnsiString(), &TqevLabel::StringValue, &TqevLabel::SetStringValue).Stored(false);
    p.Property("DataType", TypeInfoqevDataType(), &TqevLabel::DataType, &TqevLabel::SetDataType).Default(qevNone);
    p.Property("Format", TypeInfoAnsiString(), &TqevLabel::Format, &TqevLabel::SetFormat);
    p.Property("NegativeColor", TypeInfoTColor(), &TqevLabel::NegativeColor, &TqevLabel::SetNegativeColor).Default(0);
    p.Property("BorderStyle", TypeInfoTFormBorderStyle(), &TqevLabel::BorderStyle, &TqevLabel::SetBorderStyle)
        .Default(bsNone);
    p.Property("LinkType", TypeInfoTqevLinkType(), &TqevLabel::LinkType, &TqevLabel::SetLinkType).Default(qevLinkNone);
  });
}

TqevLabel::TqevLabel(TComponent* owner) : TLabel(owner)
{
  // A component joins its owner's design state when it is created.
  if (owner && owner->Designing())
    SetDesigning(true);
  if (Designing()) {
    // Paint takes the name again each time, so a name given after construction shows as well.
    SetCaption(Name());
    // Switched off before the height is set, so that automatic sizing does not replace the 20
    // pixels.
    SetAutoSize(false);
    SetHeight(20);
  } else {
    SetCaption("");
    FFloatValue = 0;
    FIntValue = 0;
  }
}

void TqevLabel::SetBorderStyle(TFormBorderStyle value)
{
  FBorderStyle = value;
  Invalidate();
}

void TqevLabel::SetLinkType(TqevLinkType value)
{
  if (value == FLinkType)
    return;
  FLinkType = value;
  SetCursor(value == qevLinkNone ? crDefault : crHandPoint);
  Repaint();
}

void TqevLabel::SetVariantValue(const TVariant& value)
{
  // Stored before the conversion, because Paint empties the caption while this variant is clear.
  // If the conversion below raises, the new variant is kept and the caption stays as it was.
  FVariantValue = value;
  if (value.IsClear()) {
    SetCaption("");
    // Needed because SetStringValue ignores a text equal to the last one: without this, giving
    // "abc", then null, then "abc" again would leave the caption empty.
    FStringValue.clear();
    FFloatValue = 0;
    FIntValue = 0;
    return;
  }
  switch (FDataType) {
    case qevNone:
      SetStringValue(value.AsString());
      break;
    case qevDate:
    case qevDateTime:
      SetDateTimeValue(value.AsDateTime());
      break;
    case qevInteger:
      SetIntValue(value.AsInteger());
      break;
    case qevFloat:
    case qevCurrency:
    case qevPercent:
    case qevDiscount:
      SetFloatValue(value.AsDouble());
      break;
    case qevEncrypted:
      break;
  }
}

void TqevLabel::SetFloatValue(double value)
{
  FFloatValue = value;
  Font()->SetColor(value >= 0 ? clBlack : FNegativeColor);
  AnsiString text;
  switch (FDataType) {
    case qevFloat:
      text = FFormat.empty() ? FloatToStr(value) : FormatFloat(FFormat, value);
      break;
    case qevCurrency:
      text = FormatFloat("#,##0.00", value);
      break;
    case qevPercent:
      // The value is a fraction: 0.19 is shown as 19 percent, with two decimals.
      text = FormatFloat("#,##0.00", value * 100) + " %";
      break;
    case qevDiscount:
      // The value is the factor left after the discount: 0.97 gives (1 - 0.97) * 100, shown as 3
      // percent with two decimals.
      text = FormatFloat("#,##0.00", (1 - value) * 100) + " %";
      break;
    default:
      break;
  }
  SetCaption(text);
}

void TqevLabel::SetIntValue(int value)
{
  FIntValue = value;
  Font()->SetColor(value >= 0 ? clBlack : FNegativeColor);
  SetCaption(FFormat.empty() ? IntToStr(value) : FormatFloat(FFormat, value));
}

void TqevLabel::SetStringValue(const AnsiString& value)
{
  if (value == FStringValue)
    return;
  FStringValue = value;
  SetCaption(value);
}

void TqevLabel::SetDateTimeValue(TDateTime value)
{
  if (!FFormat.empty())
    SetCaption(FormatDateTime(FFormat, value));
  else
    SetCaption(FormatDateTime(FDataType == qevDate ? "dd.mm.yyyy" : "dd.mm.yyyy hh:mm:ss", value));
}

void TqevLabel::Paint()
{
  if (Designing())
    SetCaption(Name());
  else if (FVariantValue.IsClear())
    SetCaption("");

  TWidgetCanvas& canvas = *Canvas();
  int x = TextLeft;
  const int y = TextTop;
  const TRect client = ClientRect();
  if (FBorderStyle == bsSingle) {
    canvas.Pen().SetColor(FrameColor);
    canvas.Rectangle(client);
  }
  // One pixel inside the client area on each side, so that the text and its background do not
  // cover the frame drawn above.
  const TRect rect = Rect(client.Left + 1, client.Top + 1, client.Right - 1, client.Bottom - 1);
  // The colour and underline set below change only this copy; the label's own font stays as it is.
  canvas.Font().Assign(Font());

  if ((FDataType != qevFloat && FDataType != qevInteger) || FVariantValue.VarType() == varEmpty)
    canvas.Font().SetColor(clBlack);
  else if (IsBelowZero(FVariantValue))
    canvas.Font().SetColor(FNegativeColor);

  const AnsiString& text = Caption();
  if (!Designing()) {
    const int width = canvas.TextWidth(text);
    // With a client 100 wide, rect runs from 1 to 99. A text 40 wide starts at 98 - 40 = 58 when
    // right-aligned, and at (99 - 40) / 2 + 1 = 30 when centred. In design the text stays at
    // TextLeft.
    if (Alignment() == taRightJustify)
      x = rect.Right - rect.Left - width;
    else if (Alignment() == taCenter)
      x = (rect.Right - width) / 2 + rect.Left;
  }
  // Comes after the choice by sign, so a link is blue even when its value is negative.
  if (FLinkType != qevLinkNone) {
    canvas.Font().SetColor(LinkColor);
    canvas.Font().SetStyle(fsUnderline);
  }
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  canvas.TextRect(rect, x, y, text);
}

void TqevLabel::Click()
{
  // The label's own OnClick is not fired: a click is the link's.
  if (FLinkType == qevLinkNone)
    return;
  // A mail link gets its scheme from the fixed prefix, so only automatic links go through the
  // scheme list. The ANSI text is converted to UTF-8 last, when it is handed over.
  const AnsiString target = FLinkType == qevLinkMail ? "mailto:" + Caption() : AutoLinkTarget(Caption());
  if (!target.empty())
    ShellService().Open(AnsiToUtf8(target));
}

}  // namespace ampwise
