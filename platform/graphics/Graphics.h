// Colours and the drawing tools of a canvas: TColor, ColorToRGB, TFont, TPen and TBrush.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Classes.h"
#include "platform/graphics/FontService.h"

namespace ampwise {

// 0x00BBGGRR; 0x80000000 | index is a system colour, resolved by ColorToRGB.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index)); }
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

// The screen resolution the rich-text engine lays out and measures with: fixed, never the real
// screen's, so that layout is the same on every machine.
constexpr int EngineScreenPixelsPerInch = 96;

// The 0x00BBGGRR value of a colour: system colours from the program's fixed table (the same on every
// machine), clNone and clDefault as they stand, others with the high byte cleared.
int32_t ColorToRGB(TColor color);

// The colour of a name of the cl constants, ignoring case ("clRed", "clbtnface"); false otherwise.
bool IdentToColor(std::string_view ident, TColor& color);
// A cl name, or an integer text (decimal, or hexadecimal after "$"); raises EConvertError otherwise.
TColor StringToColor(std::string_view text);

constexpr uint8_t GetRValue(int32_t rgb) { return static_cast<uint8_t>(rgb & 0xFF); }
constexpr uint8_t GetGValue(int32_t rgb) { return static_cast<uint8_t>((rgb >> 8) & 0xFF); }
constexpr uint8_t GetBValue(int32_t rgb) { return static_cast<uint8_t>((rgb >> 16) & 0xFF); }
constexpr int32_t RGB(int r, int g, int b)
{
  return static_cast<int32_t>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
// A set of TFontStyle bits.
using TFontStyles = uint8_t;

// A GDI font description (CreateFontIndirect); TFont converts to and from it.
struct TLogFont {
  int lfHeight = 0;
  int lfWidth = 0;
  int lfEscapement = 0;  // tenths of a degree, counter-clockwise
  int lfOrientation = 0;
  int lfWeight = 400;
  bool lfItalic = false;
  bool lfUnderline = false;
  bool lfStrikeOut = false;
  uint8_t lfCharSet = DEFAULT_CHARSET;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;  // 0 default, 1 FIXED_PITCH, 2 VARIABLE_PITCH in the low bits
  AnsiString lfFaceName;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// Base of the canvas tools: an OnChange event fired after every change.
class TGraphicsObject : public TPersistent {
  AMPWISE_CLASS(TGraphicsObject)

  TNotifyEvent OnChange;

protected:
  virtual void Changed();
};

// A font as the class library's TFont: Height < 0 is the em in pixels, > 0 the cell height; Size is
// in points at PixelsPerInch. OnChange fires after every assignment of Name, Color, Pitch, Charset,
// Style, Height or Size (equal values included) and after Assign; PixelsPerInch fires nothing.
// Published: Charset, Color, Height, Name, Pitch, Size (not stored), Style.
class TFont : public TGraphicsObject {
  AMPWISE_CLASS(TFont)

  TFont() = default;

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch value);
  // The family (FF_ROMAN, FF_SWISS, ...) an unknown name falls back by.
  uint8_t Family() const { return FFamily; }
  void SetFamily(uint8_t value);
  uint8_t Charset() const { return FCharset; }
  void SetCharset(uint8_t value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles value);
  int Height() const { return FHeight; }
  void SetHeight(int value);
  // -Height x 72 / PixelsPerInch, rounded.
  int Size() const;
  // Height := -round(value x PixelsPerInch / 72).
  void SetSize(int value);

  // A plain field: the resolution Size converts with.
  int PixelsPerInch = 96;

  // The escapement and average width of a font made from a TLogFont; any other assignment resets
  // them to 0, as a new font handle would.
  int Escapement() const { return FEscapement; }
  int Width() const { return FWidth; }

  // The GDI description of this font, and the reverse (one OnChange).
  TLogFont LogFont() const;
  void SetLogFont(const TLogFont& font);

  // What the font service needs to find the face.
  TFontSpec Spec() const;

  void Assign(const TPersistent* source) override;

private:
  void Set();

  AnsiString FName = "MS Sans Serif";
  TColor FColor = clWindowText;
  TFontPitch FPitch = fpDefault;
  uint8_t FFamily = FF_DONTCARE;
  uint8_t FCharset = DEFAULT_CHARSET;
  TFontStyles FStyle = 0;
  int FHeight = -11;
  int FEscapement = 0;
  int FWidth = 0;
};

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

// Published: Color (default clBlack), Mode (pmCopy), Style (psSolid), Width (1).
class TPen : public TGraphicsObject {
  AMPWISE_CLASS(TPen)

  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle value);
  // Pixels; 0 draws one pixel wide.
  int Width() const { return FWidth; }
  void SetWidth(int value);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode value);

  void Assign(const TPersistent* source) override;

private:
  TColor FColor = clBlack;
  TPenStyle FStyle = psSolid;
  int FWidth = 1;
  TPenMode FMode = pmCopy;
};

enum TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBitmap;

class TBrush : public TGraphicsObject {
public:
  AnsiString ClassName() const override { return "TBrush"; }

  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle value);
  // A pattern bitmap, not owned; the caller keeps it alive while the brush uses it. Tiled in place of
  // the colour and style when set.
  TBitmap* Bitmap() const { return FBitmap; }
  void SetBitmap(TBitmap* value);

  void Assign(const TPersistent* source) override;

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  TBitmap* FBitmap = nullptr;
};

}  // namespace ampwise
