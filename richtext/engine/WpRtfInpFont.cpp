// The font facade: its bound getters and setters, assignment to and from fonts, and its properties.
#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphics.h"
#include "richtext/engine/WpRtfInp.h"

namespace ampwise {

namespace {

// Presents the formatting at the engine's cursor as an ordinary font object. While an engine is
// set, the getters refresh their cached field from the engine's ActAttr, and the setters store the
// value and then hand an edited copy of ActAttr to the engine through ChangeAttr, with a selector
// naming what changed. Without an engine the fields alone hold the font. Assign and AssignTo copy
// through these getters and setters inside an undo level, so copying between bound and unbound
// fonts takes the same path.
TColor TableColor(const TTextHeader& header, int index)
{
  // The mask keeps the index within 0 to 255 for whatever int arrives: 257 reads entry 1.
  const TWPPaletteEntry& e = header.Palette[static_cast<size_t>(index & 255)];
  return RGB(e.Red, e.Green, e.Blue);
}

// The styles a TFont and an attribute share.
constexpr std::pair<TFontStyle, TOneWrtStyle> SharedStyles[] = {
    {fsBold, afsBold}, {fsItalic, afsItalic}, {fsUnderline, afsUnderline}, {fsStrikeOut, afsStrikeOut}};

// Makes the changes made while it lives one undo level of the engine (nothing without one).
class TFontUndoLevel {
public:
  explicit TFontUndoLevel(TWPRTFTextInput* engine) : FEngine(engine)
  {
    if (FEngine)
      FEngine->StartUndolevel();
  }
  ~TFontUndoLevel()
  {
    if (FEngine)
      FEngine->EndUndolevel();
  }
  // A copy would call EndUndolevel a second time for a single StartUndolevel.
  TFontUndoLevel(const TFontUndoLevel&) = delete;
  TFontUndoLevel& operator=(const TFontUndoLevel&) = delete;

private:
  TWPRTFTextInput* FEngine;
};

}  // namespace

const TTypeInfo* WrtStyleTypeInfo()
{
  // The 32 names fill the 32 bits in which the Style property is passed. This descriptor is static
  // and comes first because the set descriptor below keeps its address.
  static const TTypeInfo style = EnumTypeInfo(
      "TOneWrtStyle",
      {"afsBold", "afsItalic", "afsHyperLink", "afsSuper", "afsSub", "afsProtected", "afsIsFootnote",
       "afsIsInsertpoint", "afsAutomatic", "afsUnderline", "afsStrikeOut", "afsHidden", "afsIsRTFCode", "afsDelete",
       "afsUserdefined", "afsBookmark", "afsMisSpelled", "afsIsObject", "afsHyphen", "afsWasChecked", "afsHotStyle",
       "afsParStyleBold", "afsParStyleItalic", "afsParStyleUnderline", "afsParStyleFont", "afsParStyleSize",
       "afsParStyleColor", "afsParStyleBGColor", "afsDBCSOne", "afsDBCSTwo", "afsCaps", "afsSmallCaps"});
  static const TTypeInfo styles = SetTypeInfo("WrtStyle", &style);
  return &styles;
}

TClass TWPFont::StaticClass()
{
  static const TTypeInfo color = OrdinalTypeInfo("TColor", TOrdType::otSLong, INT32_MIN, INT32_MAX);
  // Works on a copy of the string descriptor, so the renaming does not touch the shared one.
  static const TTypeInfo fontName = [] {
    TTypeInfo t = *TypeInfoAnsiString();
    t.Name = "TFontName";
    return t;
  }();
  return DefineClass<TWPFont, TPersistent>("TWPFont", [](TPropertyBuilder<TWPFont>& p) {
    p.Property("Color", &color, &TWPFont::GetColor, &TWPFont::SetColor);
    p.Property("BKColor", &color, &TWPFont::GetBKColor, &TWPFont::SetBKColor);
    p.Property("Name", &fontName, &TWPFont::GetName, &TWPFont::SetName);
    p.Property("Size", TypeInfoInteger(), &TWPFont::GetSize, &TWPFont::SetSize);
    p.Property(
        "Style", WrtStyleTypeInfo(), [](TWPFont& f) { return f.GetStyle().ToBits(); },
        [](TWPFont& f, uint32_t bits) { f.SetStyle(WrtStyle::FromBits(bits)); });
    // The plain field serves as both getter and setter: changing it sends nothing to the engine
    // and only shows in the next GetBKColor.
    p.Property("UseBKColor", TypeInfoBoolean(), &TWPFont::UseBKColor, &TWPFont::UseBKColor);
  });
}

// Needs an engine, which callers test first. The change is made on a copy, so the engine's
// attribute is altered only through SetActAttr.
template <class Change>
void TWPFont::ChangeAttr(TAttrWhat what, Change change)
{
  TAttr attr = FEngine->ActAttr;
  change(attr);
  FEngine->SetActAttr(attr, what);
}

TColor TWPFont::GetColor() const
{
  if (FEngine) {
    const uint8_t color = FEngine->ActAttr.Color;
    // Without 256 colours one byte holds both colours, text in the low four bits and background in
    // the high four: 0x4A gives text colour 10 and background 4.
    FColor = TableColor(FEngine->Header(), FEngine->Use256Colors ? color : color & 15);
  }
  return FColor;
}

void TWPFont::SetColor(TColor value)
{
  FColor = value;
  // NoColor is kept in the field but never sent to the text, which keeps its colour.
  if (!FEngine || value == NoColor)
    return;
  int index = 0;
  // A colour without a match falls back to entry 0, whereas SetBKColor leaves the text alone in
  // that case.
  if (!FEngine->Header().FindMatchingColor(value, FEngine->Use256Colors, false, index))
    index = 0;
  const auto color = static_cast<uint8_t>(std::clamp(index, 0, 255));
  ChangeAttr({awFontColor}, [&](TAttr& a) {
    if (FEngine->Use256Colors)
      a.Color = color;
    else
      a.Color = static_cast<uint8_t>((a.Color & 0xF0) | (color & 15));
  });
}

TColor TWPFont::GetBKColor() const
{
  if (FEngine) {
    const TAttr& a = FEngine->ActAttr;
    if (!UseBKColor)
      FBKColor = NoColor;
    else
      FBKColor = TableColor(FEngine->Header(), FEngine->Use256Colors ? a.Background : a.Color >> 4);
  }
  return FBKColor;
}

void TWPFont::SetBKColor(TColor value)
{
  FBKColor = value;
  if (!FEngine || value == NoColor)
    return;
  int index = 0;
  if (!FEngine->Header().FindMatchingColor(value, FEngine->Use256Colors, false, index) || index < 0)
    return;
  const auto background = static_cast<uint8_t>(std::min(index, 255));
  ChangeAttr({awFontBKColor}, [&](TAttr& a) {
    // In the packed form only the high four bits are replaced: 0x43 with background 5 becomes
    // 0x53.
    if (FEngine->Use256Colors)
      a.Background = background;
    else
      a.Color = static_cast<uint8_t>((a.Color & 15) | ((background & 15) << 4));
  });
}

int TWPFont::GetSize() const
{
  if (FEngine)
    FSize = FEngine->ActAttr.Size;
  return FSize;
}

void TWPFont::SetSize(int value)
{
  FSize = value;
  // The attribute stores the size in one byte, so 300 becomes 255. Zero and negative sizes stay in
  // the field and leave the text unchanged.
  if (FEngine && value > 0)
    ChangeAttr({awFontSize}, [&](TAttr& a) { a.Size = static_cast<uint8_t>(std::min(value, 255)); });
}

AnsiString TWPFont::GetName() const
{
  if (FEngine) {
    const int font = FEngine->ActAttr.Font;
    // A font number outside the table is read as entry 0.
    FName = FEngine->Header().Font(font < WPFontTableSize ? font : 0).Name;
  }
  return FName;
}

void TWPFont::SetName(const AnsiString& value)
{
  FName = value;
  if (!FEngine || value.empty())
    return;
  const int index = FEngine->Header().AddFontNameCharset(value, FCharset);
  ChangeAttr({awFontNr}, [&](TAttr& a) { a.Font = static_cast<uint8_t>(std::clamp(index, 0, WPFontTableSize - 1)); });
}

WrtStyle TWPFont::GetStyle() const
{
  if (FEngine)
    FStyle = FEngine->ActAttr.Style;
  return FStyle;
}

void TWPFont::SetStyle(WrtStyle value)
{
  FStyle = value;
  if (!FEngine)
    return;
  // Only the character formatting is replaced: a replace of the whole style set would strip links,
  // un-hide their hidden targets and bookmarks of every selected character (damaged text), so the
  // marks of each character stay as they are.
  constexpr WrtStyle formatting{afsBold, afsItalic, afsUnderline, afsStrikeOut, afsSuper, afsSub};
  const WrtStyle given = value * formatting;
  TFontUndoLevel level(FEngine);
  ChangeAttr({awSetStandardFontStyle}, [&](TAttr& a) { a.Style = given; });
  // Superscript and subscript that were not asked for are taken away in a second change. For bold
  // with afsSuper, the first change passes both and this one removes afsSub; the undo level joins
  // the two.
  const WrtStyle raisedOff = WrtStyle{afsSuper, afsSub} - given;
  if (!raisedOff.Empty())
    ChangeAttr({awFontStyleSub}, [&](TAttr& a) { a.Style = raisedOff; });
}

void TWPFont::Assign(const TPersistent* source)
{
  const auto* font = dynamic_cast<const TWPFont*>(source);
  const auto* other = dynamic_cast<const TFont*>(source);
  if (!font && !other) {
    TPersistent::Assign(source);
    return;
  }
  // Copying a font onto itself would only push its own values through the engine again.
  if (font == this)
    return;
  TFontUndoLevel level(FEngine);
  if (font) {
    font->AssignTo(this);
    return;
  }
  // A TFont brings no background. NoColor resets the field, and SetBKColor returns before it
  // reaches the text.
  SetBKColor(NoColor);
  SetColor(other->Color());
  SetName(other->Name());
  SetSize(other->Size());
  WrtStyle style;
  for (auto [fontStyle, attrStyle] : SharedStyles)
    if (other->Style() & fontStyle)
      style += attrStyle;
  SetStyle(style);
}

void TWPFont::AssignTo(TPersistent* dest) const
{
  if (auto* font = dynamic_cast<TWPFont*>(dest)) {
    TFontUndoLevel level(font->FEngine);
    font->SetStyle(GetStyle());
    font->SetSize(GetSize());
    font->SetName(GetName());
    font->SetColor(GetColor());
    font->SetBKColor(GetBKColor());
  } else if (auto* other = dynamic_cast<TFont*>(dest)) {
    other->SetName(GetName());
    other->SetColor(GetColor());
    other->SetSize(GetSize());
    // Only the four shared styles carry over; superscript, subscript and the engine's own marks
    // have no counterpart in a TFont.
    TFontStyles style = 0;
    const WrtStyle own = GetStyle();
    for (auto [fontStyle, attrStyle] : SharedStyles)
      if (own.Contains(attrStyle))
        style |= fontStyle;
    other->SetStyle(style);
  } else {
    TPersistent::AssignTo(dest);
  }
}

}  // namespace ampwise
