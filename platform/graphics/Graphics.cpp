// Colours and the canvas tools.
#include "platform/graphics/Graphics.h"

#include <cmath>

#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

// Turns colour names and numbers into TColor values, resolves them to plain RGB, and holds the
// state of the font, pen and brush that a canvas draws with. A setter stores its value, corrected
// where it is out of range, and ends in Changed, which calls the owner's OnChange. Most TFont
// setters get there through Set, which first clears the escapement and width that only a TLogFont
// or another font can supply. The StaticClass methods describe the published properties, with type
// information kept in function statics.
bool IdentToColor(std::string_view ident, TColor& color)
{
  static const std::pair<const char*, TColor> names[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clNone", clNone}, {"clDefault", clDefault}, {"clScrollBar", clScrollBar},
    {"clBackground", clBackground}, {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption}, {"clMenu", clMenu}, {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame}, {"clMenuText", clMenuText}, {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText}, {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder}, {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText}, {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
  };
  // The search is linear and ignores case; color is written only on a hit, so a caller's value
  // survives an unknown name.
  for (const auto& [name, value] : names)
    if (SameText(name, ident)) {
      color = value;
      return true;
    }
  return false;
}

TColor StringToColor(std::string_view text)
{
  TColor color = 0;
  if (IdentToColor(text, color))
    return color;
  // Reached only when the text is no cl name, so "clRed" and "$0000FF" both give 255.
  return static_cast<TColor>(StrToInt(text));
}

int32_t ColorToRGB(TColor color)
{
  // The program's own system colours (a light desktop scheme), so drawings look the same everywhere.
  static const int32_t systemColors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0xB5B5B5, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
  };
  // Both constants are positive numbers, so without this return the mask at the end would turn
  // clNone into 0xFFFFFF (white) and clDefault into 0 (black).
  if (color == clNone || color == clDefault)
    return color;
  if (color < 0) {
    // The top bit makes a system colour negative and the low byte is its index: clBtnFace is
    // 0x8000000F, index 15, which gives 0xF0F0F0. An index past the 31 entries gives black.
    auto index = static_cast<uint32_t>(color) & 0xFF;
    return index < std::size(systemColors) ? systemColors[index] : 0;
  }
  return color & 0x00FFFFFF;
}

TClass TGraphicsObject::StaticClass()
{
  return DefineClass<TGraphicsObject, TPersistent>("TGraphicsObject");
}

namespace {

const TTypeInfo* ColorType()
{
  // A static, because callers keep its address; the font and the pen describe their Color property
  // with this one object.
  static const TTypeInfo color = OrdinalTypeInfo("TColor", TOrdType::otSLong, INT32_MIN, INT32_MAX);
  return &color;
}

}  // namespace

TClass TFont::StaticClass()
{
  static const TTypeInfo pitch = EnumTypeInfo("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"});
  static const TTypeInfo style = EnumTypeInfo("TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
  // The set type points at the type of its elements, so style has to be built before it.
  static const TTypeInfo styles = SetTypeInfo("TFontStyles", &style);
  static const TTypeInfo charset = OrdinalTypeInfo("TFontCharset", TOrdType::otUByte, 0, 255);
  return DefineClass<TFont, TGraphicsObject>("TFont", [](TPropertyBuilder<TFont>& p) {
    p.Property("Charset", &charset, &TFont::Charset, &TFont::SetCharset);
    p.Property("Color", ColorType(), &TFont::Color, &TFont::SetColor);
    p.Property("Height", TypeInfoInteger(), &TFont::Height, &TFont::SetHeight);
    p.Property("Name", TypeInfoAnsiString(), &TFont::Name, &TFont::SetName);
    p.Property("Pitch", &pitch, &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
    // Size is worked out from Height and PixelsPerInch, so storing Height is enough.
    p.Property("Size", TypeInfoInteger(), &TFont::Size, &TFont::SetSize).Stored(false);
    p.Property("Style", &styles, &TFont::Style, &TFont::SetStyle);
  });
}

void TGraphicsObject::Changed()
{
  // Calling an empty std::function would throw, so a tool without a listener skips the call.
  if (OnChange)
    OnChange(this);
}

// Common end of the setters that change which font is meant: the escapement and width belonged to
// the earlier description and go back to 0 before the event fires.
void TFont::Set()
{
  FEscapement = 0;
  FWidth = 0;
  Changed();
}

void TFont::SetName(const AnsiString& value)
{
  // An empty name keeps the old one, yet the call still resets escapement and width and fires
  // OnChange.
  if (!value.empty())
    FName = value;
  Set();
}

void TFont::SetColor(TColor value)
{
  FColor = value;
  // The colour is no part of a TLogFont, so this skips Set and leaves escapement and width alone.
  Changed();
}

void TFont::SetPitch(TFontPitch value)
{
  FPitch = value;
  Set();
}

void TFont::SetFamily(uint8_t value)
{
  // Only the high four bits hold the family; LogFont puts the pitch into the low ones.
  FFamily = value & 0xF0;
  Set();
}

void TFont::SetCharset(uint8_t value)
{
  FCharset = value;
  Set();
}

void TFont::SetStyle(TFontStyles value)
{
  FStyle = value & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
  Set();
}

void TFont::SetHeight(int value)
{
  FHeight = value;
  Set();
}

int TFont::Size() const
{
  // PixelsPerInch is a public field, so zero or a negative value is replaced by 96 before it
  // divides.
  int ppi = PixelsPerInch > 0 ? PixelsPerInch : 96;
  return static_cast<int>(Round(-static_cast<double>(FHeight) * 72 / ppi));
}

void TFont::SetSize(int value)
{
  int ppi = PixelsPerInch > 0 ? PixelsPerInch : 96;
  // At 96 pixels per inch 8 points are 10.67 pixels, stored as -11; Size turns that back into 8.25
  // and rounds it to 8.
  FHeight = -static_cast<int>(Round(static_cast<double>(value) * ppi / 72));
  Set();
}

TLogFont TFont::LogFont() const
{
  TLogFont font;
  font.lfHeight = FHeight;
  font.lfWidth = FWidth;
  font.lfEscapement = FEscapement;
  font.lfOrientation = FEscapement;
  font.lfWeight = (FStyle & fsBold) ? 700 : 400;
  font.lfItalic = (FStyle & fsItalic) != 0;
  font.lfUnderline = (FStyle & fsUnderline) != 0;
  font.lfStrikeOut = (FStyle & fsStrikeOut) != 0;
  font.lfCharSet = FCharset;
  // Family and pitch share one byte: a family of 0x20 with fpVariable gives 0x22. SetLogFont
  // splits it again with the masks 3 and 0xF0.
  font.lfPitchAndFamily = static_cast<uint8_t>(FFamily | (FPitch == fpFixed ? 1 : FPitch == fpVariable ? 2 : 0));
  font.lfFaceName = FName;
  return font;
}

void TFont::SetLogFont(const TLogFont& font)
{
  // A GDI face name has room for 31 characters and a terminator; an empty one keeps the current
  // name.
  if (!font.lfFaceName.empty())
    FName = font.lfFaceName.substr(0, std::min<size_t>(font.lfFaceName.size(), 31));
  FHeight = font.lfHeight;
  // The weight shrinks to bold or not bold, so 500 comes back from LogFont as 400 and 600 as 700.
  FStyle = static_cast<TFontStyles>((font.lfWeight >= 600 ? fsBold : 0) | (font.lfItalic ? fsItalic : 0) |
                                    (font.lfUnderline ? fsUnderline : 0) | (font.lfStrikeOut ? fsStrikeOut : 0));
  FCharset = font.lfCharSet;
  int pitch = font.lfPitchAndFamily & 3;
  FPitch = pitch == 1 ? fpFixed : pitch == 2 ? fpVariable : fpDefault;
  FFamily = font.lfPitchAndFamily & 0xF0;
  FEscapement = font.lfEscapement;
  FWidth = font.lfWidth < 0 ? -font.lfWidth : font.lfWidth;
  // Changed and not Set, which would clear the escapement and width taken just above.
  Changed();
}

TFontSpec TFont::Spec() const
{
  TFontSpec spec;
  spec.Name = FName;
  spec.Bold = (FStyle & fsBold) != 0;
  spec.Italic = (FStyle & fsItalic) != 0;
  spec.Charset = FCharset;
  spec.Pitch = FPitch;
  spec.Family = FFamily;
  return spec;
}

void TFont::Assign(const TPersistent* source)
{
  if (auto* font = dynamic_cast<const TFont*>(source)) {
    FName = font->FName;
    FColor = font->FColor;
    FPitch = font->FPitch;
    FFamily = font->FFamily;
    FCharset = font->FCharset;
    FStyle = font->FStyle;
    FHeight = font->FHeight;
    FEscapement = font->FEscapement;
    FWidth = font->FWidth;
    // The pixel height is what is copied; the size in points follows this font's resolution.
    Changed();
    return;
  }
  // Reached for a source that is no TFont, null included, since dynamic_cast then gives null.
  TGraphicsObject::Assign(source);
}

TClass TPen::StaticClass()
{
  // The names stand in the order of the TPenMode values, which count up from 0; the two lists have
  // to change together.
  static const TTypeInfo mode = EnumTypeInfo(
      "TPenMode", {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot", "pmMaskPenNot",
                   "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor"});
  static const TTypeInfo style = EnumTypeInfo(
      "TPenStyle", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"});
  return DefineClass<TPen, TGraphicsObject>("TPen", [](TPropertyBuilder<TPen>& p) {
    p.Property("Color", ColorType(), &TPen::Color, &TPen::SetColor).Default(clBlack);
    p.Property("Mode", &mode, &TPen::Mode, &TPen::SetMode).Default(pmCopy);
    p.Property("Style", &style, &TPen::Style, &TPen::SetStyle).Default(psSolid);
    p.Property("Width", TypeInfoInteger(), &TPen::Width, &TPen::SetWidth).Default(1);
  });
}

void TPen::SetColor(TColor value)
{
  FColor = value;
  Changed();
}

void TPen::SetStyle(TPenStyle value)
{
  // A number past the last style, as a cast could produce, becomes the solid default.
  FStyle = value <= psInsideFrame ? value : psSolid;
  Changed();
}

void TPen::SetWidth(int value)
{
  FWidth = value < 0 ? 0 : value;
  Changed();
}

void TPen::SetMode(TPenMode value)
{
  FMode = value <= pmNotXor ? value : pmCopy;
  Changed();
}

void TPen::Assign(const TPersistent* source)
{
  if (auto* pen = dynamic_cast<const TPen*>(source)) {
    FColor = pen->FColor;
    FStyle = pen->FStyle;
    FWidth = pen->FWidth;
    FMode = pen->FMode;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TBrush::SetColor(TColor value)
{
  FColor = value;
  // Giving a clear brush a colour makes it solid, even if the colour is the one it had; a clear
  // style therefore has to be set after the colour.
  if (FStyle == bsClear)
    FStyle = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle value)
{
  FStyle = value <= bsDiagCross ? value : bsSolid;
  Changed();
}

void TBrush::SetBitmap(TBitmap* value)
{
  FBitmap = value;
  Changed();
}

void TBrush::Assign(const TPersistent* source)
{
  if (auto* brush = dynamic_cast<const TBrush*>(source)) {
    FColor = brush->FColor;
    FStyle = brush->FStyle;
    // Only the pointer is copied: both brushes then refer to one bitmap, which has to outlive them
    // both.
    FBitmap = brush->FBitmap;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

}  // namespace ampwise
