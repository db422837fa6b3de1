// Bar-code encoders: POSTNET, interleaved 2 of 5, Code 39 (with full ASCII), Code 128, UPC-A and
// EAN-13, drawn as filled rectangles on a TBaseReport or handed to a bar-drawing event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"
#include "report/output/RpBase.h"

namespace ampwise {

// Rotation of a code, counter-clockwise.
enum TBarCodeRotation : uint8_t { Rot0, Rot90, Rot180, Rot270 };
// The Code 128 code sets.
enum TCodePage128 : uint8_t { cpCodeA, cpCodeB, cpCodeC };

// Receives one bar rectangle (user units) in place of the report.
using TDrawBarEvent = std::function<void(double x1, double y1, double x2, double y2)>;

// The geometry shared by every symbology. Lengths are user units of the report; the defaults are
// inch values. Each code has its own frame: "along" runs in reading direction, "across" from the
// bar top towards the bar bottom. Anchor, DrawX and GetLeft/GetRight/GetCenter are page coordinates
// on the along axis (X for Rot0/Rot180, Y for Rot90/Rot270); Top, DrawY and the bar edges are page
// coordinates on the across axis.
class TRPBarsBase : public TObject {
public:
  // Anchor and Top start at the report's cursor (0 without a report).
  explicit TRPBarsBase(TBaseReport* report);
  ~TRPBarsBase() override;
  AnsiString ClassName() const override { return "TRPBarsBase"; }

  // ---- Virtual operations ------------------------------------------------------------------------
  // Keeps the characters IsValidChar accepts, in order; the others are dropped silently.
  virtual void SetText(const AnsiString& value);
  // The human-readable text beside the bars; nothing when redirected or PrintReadable is off.
  virtual void PrintReadableText();
  // Length of the code along its axis.
  virtual double GetWidth() { return 0.0; }
  virtual void SetUseChecksum(bool value) { FUseChecksum = value; }
  // The element pattern of one character or symbol value: one digit per element, bars and spaces
  // alternating; empty for a character the symbology has no pattern for.
  virtual AnsiString GetCharPattern(char ch) = 0;
  // The check text; empty where the symbology has none.
  virtual AnsiString GetChecksum() { return AnsiString(); }
  // The size of one pattern element; a change holds for the rest of the pattern.
  virtual void GetBarSize(char element, double& width, double& length, double& start) = 0;
  // The characters that are encoded.
  virtual AnsiString GetCodeText() { return FText; }
  virtual void SetPrintReadable(bool value) { FPrintReadable = value; }
  // Draws the whole code, then the readable text. Raises EReportPrinter when there is neither a
  // report nor a bar-drawing event; the report's pen and brush are restored also when drawing fails.
  virtual void PrintBars() = 0;
  virtual bool IsValidChar(char ch) { return true; }

  // ---- Geometry -----------------------------------------------------------------------------------
  // Height of the readable line: 0 without a report or with PrintReadable off.
  double GetReadableHeight();
  double GetHeight() { return FBarHeight + GetReadableHeight(); }
  double GetLeft();
  double GetRight();
  double GetCenter();
  // Each sets Anchor and the justification it names.
  void SetLeft(double value);
  void SetRight(double value);
  void SetCenter(double value);
  double GetBarTop();
  // Top := value, less the readable height with PrintTop, whatever the rotation.
  void SetBarTop(double value);
  double GetBarBottom();
  double GetBottom();
  // Top := value - BarHeight - readable height, whatever the rotation.
  void SetBottom(double value);

  // ---- Properties ---------------------------------------------------------------------------------
  TBaseReport* BaseReport() const { return FReport; }
  void SetBaseReport(TBaseReport* value) { FReport = value; }
  const AnsiString& Text() const { return FText; }
  double BarWidth() const { return FBarWidth; }
  void SetBarWidth(double value) { FBarWidth = value; }
  double BarHeight() const { return FBarHeight; }
  void SetBarHeight(double value) { FBarHeight = value; }
  double WideFactor() const { return FWideFactor; }
  void SetWideFactor(double value) { FWideFactor = value; }
  double Anchor() const { return FAnchor; }
  void SetAnchor(double value) { FAnchor = value; }
  double Top() const { return FTop; }
  void SetTop(double value) { FTop = value; }
  TPrintJustify BarCodeJustify() const { return FBarCodeJustify; }
  void SetBarCodeJustify(TPrintJustify value) { FBarCodeJustify = value; }
  TPrintJustify TextJustify() const { return FTextJustify; }
  void SetTextJustify(TPrintJustify value) { FTextJustify = value; }
  TBarCodeRotation BarCodeRotation() const { return FBarCodeRotation; }
  void SetBarCodeRotation(TBarCodeRotation value) { FBarCodeRotation = value; }
  bool UseChecksum() const { return FUseChecksum; }
  int32_t CheckModulus() const { return FCheckModulus; }
  void SetCheckModulus(int32_t value) { FCheckModulus = value; }
  bool PrintReadable() const { return FPrintReadable; }
  bool PrintChecksum() const { return FPrintChecksum; }
  void SetPrintChecksum(bool value) { FPrintChecksum = value; }
  bool PrintTop() const { return FPrintTop; }
  void SetPrintTop(bool value) { FPrintTop = value; }
  double DrawX() const { return FDrawX; }
  double DrawY() const { return FDrawY; }
  // True when OnDrawBar or OnDrawText was assigned at the last CheckReport.
  bool Redirected() const { return FRedirected; }

  // When assigned, every bar goes here and nothing is drawn on the report.
  TDrawBarEvent OnDrawBar;
  // Has no call of its own: assigning it only makes the encoder redirected.
  TNotifyEvent OnDrawText;

protected:
  // Recomputes the redirected flag; raises when there is neither a report nor a redirection.
  void CheckReport();
  // Saves the canvas brush and pen and sets a black solid brush and a black inside-frame pen.
  void BeginDraw();
  // Puts the saved brush and pen back on the canvas.
  void EndDraw();
  // The frame of every PrintBars: CheckReport, BeginDraw, the cursor at the code's start and bar
  // top, `draw`, and EndDraw also when `draw` fails.
  void DrawCode(const std::function<void()>& draw);
  // Draws the elements of `pattern` from DrawX on; with `trailingGap` DrawX moves one more BarWidth.
  void DrawPattern(const AnsiString& pattern, bool startsWithBar, bool trailingGap);
  // One bar rectangle: to OnDrawBar when redirected, else filled on the report one device pixel
  // short at its X2 side.
  void DrawBar(double x1, double y1, double x2, double y2);

  // +1 when the along axis runs towards growing page coordinates (Rot0, Rot270), else -1.
  double AlongSign() const;
  // +1 when the across axis runs towards growing page coordinates (Rot0, Rot90), else -1.
  double AcrossSign() const;
  // Prints `text` on the report starting at `along` with its baseline at `across`, in the code's
  // frame (the font rotation must follow the code).
  void PrintTextAt(const AnsiString& text, double along, double across);
  // Prints `text` starting (pjLeft, pjBlock), centred (pjCenter) or ending (pjRight) at `along`,
  // baseline at `across`. The unrotated code leaves the justification to the report; rotated codes
  // place the start by the text's width.
  void PrintJustified(const AnsiString& text, double along, double across, TPrintJustify justify);
  // Runs `print` with the report's font rotation following the code, and puts it back afterwards.
  void WithCodeRotation(const std::function<void()>& print);

  TBaseReport* FReport = nullptr;
  AnsiString FText;
  double FBarWidth = 0.01;
  double FBarHeight = 0.5;
  double FWideFactor = 0.0;
  double FAnchor = 0.0;
  double FTop = 0.0;
  TPrintJustify FBarCodeJustify = pjLeft;
  TPrintJustify FTextJustify = pjCenter;
  TBarCodeRotation FBarCodeRotation = Rot0;
  bool FUseChecksum = false;
  int32_t FCheckModulus = 0;
  bool FPrintReadable = true;
  bool FPrintChecksum = false;
  bool FPrintTop = false;
  double FDrawX = 0.0;
  double FDrawY = 0.0;
  bool FRedirected = false;

private:
  std::unique_ptr<TBrush> FSavedBrush;
  std::unique_ptr<TPen> FSavedPen;
};

// POSTNET: digits as tall and short bars. Text holds 5 to 11 digits once set.
class TRPBarsPostNet : public TRPBarsBase {
public:
  explicit TRPBarsPostNet(TBaseReport* report);
  AnsiString ClassName() const override { return "TRPBarsPostNet"; }

  // Keeps the digits, cuts them to 11 and pads fewer than 5 with leading zeros.
  void SetText(const AnsiString& value) override;
  // Every element, bar or space, counted as one BarWidth.
  double GetWidth() override;
  AnsiString GetCharPattern(char ch) override;
  AnsiString GetChecksum() override;
  void GetBarSize(char element, double& width, double& length, double& start) override;
  AnsiString GetCodeText() override;
  void PrintBars() override;
  bool IsValidChar(char ch) override;
};

// Interleaved 2 of 5: digits in pairs, the first in the bars and the second in the spaces.
class TRPBars2of5 : public TRPBarsBase {
public:
  explicit TRPBars2of5(TBaseReport* report);
  AnsiString ClassName() const override { return "TRPBars2of5"; }

  double GetWidth() override;
  AnsiString GetCharPattern(char ch) override;
  AnsiString GetChecksum() override;
  void GetBarSize(char element, double& width, double& length, double& start) override;
  // Text and the check digit, with a leading "0" when that makes an odd count.
  AnsiString GetCodeText() override;
  void PrintBars() override;
  bool IsValidChar(char ch) override;
};

// Code 39; with Extended every ASCII character is stored and encoded as one or two basic characters.
class TRPBarsCode39 : public TRPBarsBase {
public:
  explicit TRPBarsCode39(TBaseReport* report);
  AnsiString ClassName() const override { return "TRPBarsCode39"; }

  double GetWidth() override;
  // The pattern of one of the 43 basic characters or of '*'.
  AnsiString GetCharPattern(char ch) override;
  AnsiString GetChecksum() override;
  void GetBarSize(char element, double& width, double& length, double& start) override;
  AnsiString GetCodeText() override;
  void PrintBars() override;
  bool IsValidChar(char ch) override;

  bool Extended() const { return FExtended; }
  void SetExtended(bool value) { FExtended = value; }
  // `text` in basic characters by the full-ASCII table; characters above 127 are left out.
  static AnsiString ExpandText(const AnsiString& text);

private:
  // Text, or its full-ASCII expansion with Extended.
  AnsiString EncodedText() const;

  bool FExtended = false;
};

// Code 128 with the code sets A, B and C. Bytes 241 to 248 of the text stand for FNC1, FNC2, FNC3,
// FNC4, CODE A, CODE B, CODE C and SHIFT.
class TRPBarsCode128 : public TRPBarsBase {
public:
  explicit TRPBarsCode128(TBaseReport* report);
  AnsiString ClassName() const override { return "TRPBarsCode128"; }

  // (11 x encoded values + 35) x BarWidth.
  double GetWidth() override;
  // The pattern of a symbol value 0 to 102; 103, 104 and 105 are the start symbols of sets A, B
  // and C, 106 the stop symbol.
  AnsiString GetCharPattern(char ch) override;
  // The character whose code is the check value.
  AnsiString GetChecksum() override;
  void GetBarSize(char element, double& width, double& length, double& start) override;
  void PrintBars() override;
  bool IsValidChar(char ch) override;

  // The symbol values of Text, without start, check and stop symbols. With Optimize the start set
  // giving the fewest values is chosen (A before B before C on ties), else CodePage.
  std::vector<uint8_t> Encode();
  // The symbol values from TrialCodePage on; with a positive `limit` it stops before the next
  // character once that many values are out.
  std::vector<uint8_t> EncodeFrom(size_t limit);
  // Start value of ChosenCodePage plus the position-weighted values, modulo 103.
  int CheckValue(const std::vector<uint8_t>& values) const;

  TCodePage128 CodePage() const { return FCodePage; }
  void SetCodePage(TCodePage128 value) { FCodePage = value; }
  bool Optimize() const { return FOptimize; }
  void SetOptimize(bool value) { FOptimize = value; }
  TCodePage128 TrialCodePage() const { return FTrialCodePage; }
  TCodePage128 ChosenCodePage() const { return FChosenCodePage; }

private:
  TCodePage128 FCodePage = cpCodeA;
  bool FOptimize = true;
  TCodePage128 FTrialCodePage = cpCodeA;
  TCodePage128 FChosenCodePage = cpCodeA;
};

// UPC-A: eleven digits and a check digit in 95 modules.
class TRPBarsUPC : public TRPBarsBase {
public:
  explicit TRPBarsUPC(TBaseReport* report);
  AnsiString ClassName() const override { return "TRPBarsUPC"; }

  // Keeps the digits, cut or padded with leading zeros to DigitCount.
  void SetText(const AnsiString& value) override;
  void PrintReadableText() override;
  double GetWidth() override;
  // Always on.
  void SetUseChecksum(bool value) override;
  // The left-hand odd-parity widths of a digit (space first).
  AnsiString GetCharPattern(char ch) override;
  AnsiString GetChecksum() override;
  // Data bars stop half a readable line short of the guard bars.
  void GetBarSize(char element, double& width, double& length, double& start) override;
  AnsiString GetCodeText() override;
  void PrintBars() override;
  bool IsValidChar(char ch) override;
  // The report's font size at which the readable digits fit, x 0.9 (needs a running report).
  virtual double GetReadableFontSize();

  int32_t DigitCount() const { return FDigitCount; }
  bool GuardDrawing() const { return FGuardDrawing; }

protected:
  // Text as DigitCount digits (a text never set reads as zeros).
  AnsiString Digits() const;
  // Lowers the report's font size in steps of 0.1 until `sample` fits into the code's width less
  // 11 modules (the start size when it never does), sets the start size back and returns the found
  // size x 0.9.
  double FitFontSize(const AnsiString& sample);
  // The baseline of the readable digits: of a line whose top lies half a line height before
  // GetBarBottom in the unrotated code; in rotated codes `rotatedDrop` line heights before GetBottom.
  double DigitsBaseline(double rotatedDrop);
  // A digit group centred on the module `centre`; rotated codes start it at module `centre` - 21
  // plus half of what the 42 modules of a half leave beside `sample`.
  void PrintDigitGroup(const AnsiString& digits, double baseline, int centre, const AnsiString& sample);

  int32_t FDigitCount = 11;
  bool FGuardDrawing = false;
};

// EAN-13: twelve digits and a check digit; the first digit chooses the parity of the left half.
class TRPBarsEAN : public TRPBarsUPC {
public:
  explicit TRPBarsEAN(TBaseReport* report);
  AnsiString ClassName() const override { return "TRPBarsEAN"; }

  void PrintReadableText() override;
  double GetReadableFontSize() override;
};

}  // namespace ampwise
