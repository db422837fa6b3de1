// TBaseReport: the device-independent report printing interface (state, units, pages, fonts,
// pens, brushes, cursor, lines, sections and columns); concrete output classes derive from it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Lists.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Types.h"
#include "report/output/RpDefine.h"
#include "report/output/RpDevice.h"

namespace ampwise {

class TGraphic;
class TBitmap;
class TStream;
class TMemoBuf;

enum TPrintUnits : uint8_t { unInch, unMM, unCM, unPoint, unUser };
// The units' factor per inch (unUser keeps `current`), and the units a factor names (unUser for
// any other factor).
double UnitsFactorFor(TPrintUnits units, double current);
TPrintUnits UnitsForFactor(double factor);
enum TBKMode : uint8_t { bkTransparent, bkOpaque };
enum TLineHeightMethod : uint8_t { lhmLinesPerInch, lhmFont, lhmUser };
enum TPrintJustify : uint8_t { pjCenter, pjLeft, pjRight, pjBlock };

// OnPrintPage: answers whether another page follows; `pageNum` is the report's CurrentPage.
using TPrintPageEvent = std::function<bool(TObject* sender, int& pageNum)>;

class TBaseReport;

// A procedure run at every page start or page end, with the data it was registered with.
using TPageHandlerProc = std::function<void(TBaseReport& report, void* data)>;

// A font made for the device from a font record: the description it was made from and the sized face
// the font service gives for it.
struct TDeviceFont {
  TLogFont LogFont;
  std::shared_ptr<const TSizedFont> Font;
};

// The report's font as a plain record. The snapshot writer encodes it field by field in this order.
// Lengths are inches.
struct TFontRecord {
  AnsiString Name;  // at most 63 bytes
  TColor Color = clBlack;
  TFontPitch Pitch = fpDefault;
  double Size = 10.0;  // points
  double Height = 10.0 / 72.0;
  double Width = 0.0;  // 0: the face's natural width
  double Ascent = 0.0;
  double Descent = 0.0;
  double InternalLeading = 0.0;
  bool Bold = false;
  bool Underline = false;
  bool Italic = false;
  bool StrikeOut = false;
  bool Subscript = false;
  bool Superscript = false;
  int16_t Rotation = 0;  // degrees, counter-clockwise
  uint8_t Align = 0;     // vertical alignment handed to the output class
  uint16_t Index = 0;    // cache entries passed when the device font was found or made
  std::shared_ptr<const TDeviceFont> Handle;  // the device font made from this record, or none
  int32_t CharSet = DEFAULT_CHARSET;
};

// One tab stop; lengths are inches. A stop of width 0 has no box, margin or shade.
struct TTabStop {
  double Position = 0.0;  // left edge of the cell in column 1
  TPrintJustify Justify = pjLeft;
  double Width = 0.0;
  double Margin = 0.0;  // inside the cell, on both sides of the text
  bool LeftLine = false;
  bool RightLine = false;
  bool TopLine = false;
  bool BottomLine = false;
  uint8_t Shade = 0;  // percent, 0 none
};

// A list of tab stops in the order they were set. Its holders (the current list, the tab stack and
// the ten save slots) share it: a stop added through one shows in all, and the last holder frees it.
using TTabList = std::vector<TTabStop>;

// A merged horizontal or vertical box-line segment of the page (user units, origin added) with the
// pen it was drawn with.
struct TBoxLine {
  double Low = 0.0;
  double High = 0.0;
  double Position = 0.0;  // X of a vertical, Y of a horizontal segment
  TColor Color = clBlack;
  TPenMode Mode = pmCopy;
  TPenStyle Style = psSolid;
  int Width = 1;
};

// The common type of what a report project can run with: a report or the report system.
class TRPBaseComponent : public TRpComponent {
  AMPWISE_CLASS(TRPBaseComponent)

  explicit TRPBaseComponent(TComponent* owner) : TRpComponent(owner) {}
};

// Every length and position is held in inches and converted to the user unit (UnitsFactor user
// units per inch) at the interface, and to device pixels (origin, scale and unprintable edge
// applied) for output. The output primitives are abstract: a concrete class calls CheckPrinting
// first, does nothing more while GetOutputInvalid, produces its output and calls PumpMessages.
class TBaseReport : public TRPBaseComponent {
  AMPWISE_CLASS(TBaseReport)

  explicit TBaseReport(TComponent* owner);
  ~TBaseReport() override;

  // ---- Events, slot order -------------------------------------------------------------------
  virtual void PrintEvent();
  virtual bool PrintPageEvent();
  virtual void BeforePrintEvent();
  virtual void AfterPrintEvent();
  virtual void NewPageEvent();
  virtual void NewColumnEvent();
  virtual void PrintHeaderEvent();
  virtual void PrintFooterEvent();
  virtual void EndOfSectionEvent();
  // The canvas font's change handler while linked: calls the handler it replaced, then (unless
  // several attributes are changing at once) copies the canvas font's attributes into the record.
  virtual void FontChanged(TObject* sender);
  // Installs FontChanged on the canvas font and gives that font the report's YDPI; UnlinkFont puts
  // the replaced handler back.
  virtual void LinkFont();
  virtual void UnlinkFont();
  // Whether FontChanged is installed on a canvas font (between LinkFont and UnlinkFont).
  bool FontLinked() const { return FLinkedFont != nullptr; }
  // 0 printer and file output, 1 preview, 2 snapshot writer.
  virtual int GetOutputKind() { return 0; }

  // ---- Output primitives (user units unless said) --------------------------------------------
  // The four text primitives take X in inches and leave the cursor as their contract says.
  virtual void DrawTextCenter(const AnsiString& text, double x) = 0;
  virtual void DrawTextLeft(const AnsiString& text, double x) = 0;
  virtual void DrawTextRight(const AnsiString& text, double x) = 0;
  virtual void DrawTextBlock(const AnsiString& text, double x, double width) = 0;
  // The device's canvas while the device prints; raises "Error!  Canvas not yet active." otherwise.
  virtual TCanvas& GetCanvas();
  virtual void SetFrameMode(uint8_t mode) { FFrameMode = mode; }
  virtual void SetBKColor(TColor color);
  virtual void SetScaleX(double value) { FScaleX = value; }
  virtual void SetScaleY(double value) { FScaleY = value; }
  virtual void SetTextBKMode(TBKMode value) { FTextBKMode = value; }
  // Applied at once when idle, else at the next page.
  virtual void SetOrientation(TOrientation value);
  virtual void TabRectangle(double x1, double y1, double x2, double y2) = 0;
  // Measured with the font selected on the device; (0, 0) for empty text.
  virtual void GetTextExtent(std::string_view text, TSize& size);
  virtual void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) = 0;
  virtual void FloodFill(double x, double y, TColor color, TFillStyle fillStyle) = 0;
  virtual void FrameRect(const TRect& rect) = 0;
  virtual void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) = 0;
  virtual void FillRect(const TRect& rect) = 0;
  virtual void DrawFocusRect(const TRect& rect) = 0;
  virtual void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) = 0;
  virtual void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) = 0;
  virtual void Draw(double x, double y, TGraphic* graphic) = 0;
  virtual void Ellipse(double x1, double y1, double x2, double y2) = 0;
  virtual void LineTo(double x, double y) = 0;
  virtual void MoveTo(double x, double y) = 0;
  virtual void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) = 0;
  virtual void Polygon(const std::vector<TPoint>& points) = 0;
  virtual void Polyline(const std::vector<TPoint>& points) = 0;
  virtual void PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap* bitmap) = 0;
  virtual void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap* bitmap) = 0;
  virtual void PrintImageRect(double x1, double y1, double x2, double y2, TStream* imageStream,
                              const AnsiString& imageType) = 0;
  virtual void Rectangle(double x1, double y1, double x2, double y2) = 0;
  virtual void RoundRect(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  virtual void StretchDraw(const TRect& rect, TGraphic* graphic) = 0;
  virtual void TextRect(const TRect& rect, double x, double y, const AnsiString& text) = 0;
  // Raw printer data.
  virtual void PrintData(const AnsiString& value) = 0;
  // Raw printer data from `stream`; count 0 takes the rest of the stream from its position.
  virtual void PrintDataStream(TStream* stream, int64_t count) = 0;
  virtual void AllowPreviewOnly();
  virtual void AllowPrinterOnly();
  virtual void AllowAll();
  virtual void UnregisterGraphic(int index) {}
  virtual void RegisterGraphic(int index) {}
  virtual void ReuseGraphic(int index) {}
  // Starts the output. A concrete class does, in this order: CheckNotPrinting; FReportDateTime =
  // Now(); CurrentPage 0, TotalPages 0, Aborted false; BeforePrintEvent; open the output;
  // ResetPrinter; Printing true; choose the device (SetDevice) and take XDPI and YDPI from it;
  // LinkFont; PushTabs, ResetState, PopTabs (tab stops set before the run survive); CurrentPage 1;
  // PageInvalid = not (PageInSelection(1) and not Aborted), a valid page counted in TotalPages;
  // UpdateStatus; start the page in the output; then, each only while not Aborted: the page-start
  // handlers, NewPageEvent, PrintHeaderEvent.
  virtual void BeginReport() = 0;
  // Finishes the output: unless Aborted, PrintFooterEvent and the page-end handlers; finish the page
  // and the output; UnlinkFont; ClearFontCache and ClearBoxLines; then, also when finishing
  // fails, Printing false and AfterPrintEvent.
  virtual void EndReport() = 0;
  // Runs a report: ApplyOrientation, BeginReport, OnPrint or else the OnPrintPage loop, EndReport
  // (also when an exception leaves the run; it then reaches the caller). Raises "already printing"
  // without touching a run that is going on.
  virtual void Execute();
  // This class's page change: orientation, page number, status line, page validity (a valid page
  // is counted in TotalPages here), origin, tabs, right and bottom margins, section, cursor home.
  // A concrete class wraps it: footer, page-end handlers and the end of the page in the output
  // before; the page start in the output, page-start handlers, NewPageEvent, NewColumnEvent when
  // Columns > 1, and PrintHeaderEvent after.
  virtual void NewPage();
  virtual void NewLineHook() {}
  // Drops the rest of a valid page: PageInvalid, and CurrentPage and TotalPages back by one.
  virtual void AbortPage();
  virtual bool SelectBin(const AnsiString& binName);
  virtual void ResetLineHeight();
  virtual void Tab(int leftWidth, int rightWidth, int topWidth, int bottomWidth, int shade);
  virtual double TextWidth(const AnsiString& text);
  virtual void PrintMemo(TMemoBuf* memoBuf, int lines, bool tabPrefix);
  virtual void PrintTab(const AnsiString& text);
  virtual AnsiString PIVar(const AnsiString& name) { return AnsiString(); }
  virtual void SetPIVar(const AnsiString& name, const AnsiString& value) {}
  virtual void PreprocessText(const AnsiString& text, AnsiString& result) { result = text; }
  virtual void SetBrush(TColor color, TBrushStyle style, TBitmap* bitmap);
  // Ignored unless size > 0.
  virtual void SetFont(const AnsiString& name, double size);
  virtual void SetPen(TColor color, TPenStyle style, int width, TPenMode mode);

  // ---- Run state --------------------------------------------------------------------------------
  bool Printing() const { return FPrinting; }
  bool Aborted() const { return FAborted; }
  bool PageInvalid() const { return FPageInvalid; }
  int CurrentPage() const { return FCurrentPage; }
  TDateTime ReportDateTime() const { return FReportDateTime; }
  // Pages output (valid) so far in this run.
  int TotalPages() const { return FTotalPages; }
  // Nothing more is output and the page loop stops.
  void Abort();
  // Raises EReportPrinter unless printing, and EAbort after Abort.
  void CheckPrinting();
  void CheckNotPrinting();
  bool GetOutputInvalid();
  int GetRelativePage() const { return FCurrentPage + FPageNumOffset; }
  // Whether page n is output: Selection when set, else FirstPage..LastPage. A selection token that
  // is not a number, a range or one of E, EVEN, O, ODD, A, ALL, R raises EConvertError.
  bool PageInSelection(int n) const;
  // Builds the status line from StatusFormat into StatusLabel's caption, then PumpMessages.
  void UpdateStatus();
  // Lets the message loop run (a status window's Cancel button reaches Abort through it).
  void PumpMessages();
  // kind 0: page-start list, 1: page-end list.
  void AddPageHandler(int kind, TPageHandlerProc proc, void* data);

  int FirstPage() const { return FFirstPage; }
  void SetFirstPage(int value) { FFirstPage = value; }
  int LastPage() const { return FLastPage; }
  void SetLastPage(int value) { FLastPage = value; }
  const AnsiString& Selection() const { return FSelection; }
  void SetSelection(const AnsiString& value) { FSelection = value; }
  int CurrentPass() const { return FCurrentPass; }
  void SetCurrentPass(int value) { FCurrentPass = value; }
  int TotalPasses() const { return FTotalPasses; }
  void SetTotalPasses(int value) { FTotalPasses = value; }
  int PageNumOffset() const { return FPageNumOffset; }
  void SetPageNumOffset(int value) { FPageNumOffset = value; }

  // ---- Status -------------------------------------------------------------------------------------
  TComponent* StatusLabel() const { return FStatusLabel; }
  void SetStatusLabel(TComponent* value);
  const AnsiString& StatusFormat() const { return FStatusFormat; }
  void SetStatusFormat(const AnsiString& value) { FStatusFormat = value; }
  TStrings* StatusText() const { return FStatusText.get(); }
  void SetStatusText(TStrings* value);
  // Lines read by the user macros.
  TStrings* MacroData() const { return FMacroData.get(); }
  void SetMacroData(TStrings* value);

  // ---- Units, scaling and conversions ----------------------------------------------------------
  TPrintUnits Units() const { return FUnits; }
  void SetUnits(TPrintUnits value);
  double UnitsFactor() const { return FUnitsFactor; }
  // Ignored unless value > 0.
  void SetUnitsFactor(double value);
  double ScaleX() const { return FScaleX; }
  double ScaleY() const { return FScaleY; }
  int XDPI() const { return FXDPI; }
  int YDPI() const { return FYDPI; }

  double UserToInch(double value) const { return value / FUnitsFactor; }
  double InchToUser(double value) const { return value * FUnitsFactor; }
  // Device pixels from the top-left of the printable area; EInvalidOp when not representable.
  int InchToDeviceX(double value) const;
  int InchToDeviceY(double value) const;
  // EZeroDivide for a zero scale or resolution, EInvalidOp for 0 / 0.
  double DeviceToInchX(int value) const;
  double DeviceToInchY(int value) const;
  int UserToDeviceX(double value) const { return InchToDeviceX(UserToInch(value)); }
  int UserToDeviceY(double value) const { return InchToDeviceY(UserToInch(value)); }
  double DeviceToUserX(int value) const { return InchToUser(DeviceToInchX(value)); }
  double DeviceToUserY(int value) const { return InchToUser(DeviceToInchY(value)); }
  int GetCursorXPos() const { return InchToDeviceX(FXPos); }
  int GetCursorYPos() const { return InchToDeviceY(FYPos); }
  TRect CreateRect(double x1, double y1, double x2, double y2) const;
  // Moves the cursor by `width` (user units) along the font's rotation.
  void AdvanceCursor(double width);

  // ---- Page and device ----------------------------------------------------------------------------
  // The assigned output device, else the global device.
  TRPBaseDevice* GetDevice() const;
  // An output device owned elsewhere; nullptr returns to the global device.
  void SetDevice(TRPBaseDevice* device) { FDevice = device; }
  TRPBaseDevice* AssignedDevice() const { return FDevice; }
  void ResetPageMetrics();
  void ResetPrinter();
  void ApplyOrientation();
  TOrientation Orientation() const { return FOrientation; }
  double GetPageWidth() const;
  double GetPageHeight() const;
  double LeftWaste() const { return InchToUser(FLeftWaste); }
  double RightWaste() const { return InchToUser(FRightWaste); }
  double TopWaste() const { return InchToUser(FTopWaste); }
  double BottomWaste() const { return InchToUser(FBottomWaste); }
  double NoPrinterPageWidth() const { return InchToUser(FNoPrinterPageWidth); }
  void SetNoPrinterPageWidth(double value) { FNoPrinterPageWidth = UserToInch(value); }
  double NoPrinterPageHeight() const { return InchToUser(FNoPrinterPageHeight); }
  void SetNoPrinterPageHeight(double value) { FNoPrinterPageHeight = UserToInch(value); }
  bool NoPrinters() const;
  int GetPrinterIndex() const;
  AnsiString GetDeviceName();
  AnsiString GetDriverName();
  AnsiString GetPort();
  int Copies() const { return FCopies; }
  void SetCopies(int value);
  // Printer settings (report/output/RpBasePrinter.cpp). The setters that change the printer raise
  // "already printing" during a run; without printers the paper size and copies are only stored.
  // An index below -1 is ignored; otherwise it is passed on and the page metrics are recomputed.
  void SetPrinterIndex(int index);
  // Exact device name first, then the device's looser match; false without a printer device.
  bool SelectPrinter(const AnsiString& name);
  // `paper` is a device-mode paper number, width and height user units. Without printers a size with
  // both sides non-zero becomes the printer-less page size and the answer is true.
  bool SetPaperSize(int paper, double width, double height);
  void SetDuplex(TDuplex value);
  TDuplex GetDuplex();
  void SetCollate(bool value);
  bool GetCollate();
  // The print-to-file name; ignored without printers.
  void SetOutputName(const AnsiString& value);
  // The printer's settings; nullptr without a printer device or printer.
  TDevMode* GetDevMode();

  // ---- Output settings ----------------------------------------------------------------------------
  TBKMode TextBKMode() const { return FTextBKMode; }
  TColor GetBKColor();
  uint8_t FrameMode() const { return FFrameMode; }
  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& value) { FTitle = value; }
  const AnsiString& OutputName() const { return FOutputName; }
  bool TransparentBitmaps() const { return FTransparentBitmaps; }
  void SetTransparentBitmaps(bool value) { FTransparentBitmaps = value; }
  bool IgnoreRPTF() const { return FIgnoreRPTF; }
  void SetIgnoreRPTF(bool value) { FIgnoreRPTF = value; }
  bool NoBufferLine() const { return FNoBufferLine; }
  void SetNoBufferLine(bool value) { FNoBufferLine = value; }
  bool NoNTColorFix() const { return FNoNTColorFix; }
  void SetNoNTColorFix(bool value) { FNoNTColorFix = value; }
  bool UseDrawText() const { return FUseDrawText; }
  void SetUseDrawText(bool value) { FUseDrawText = value; }
  double TextFieldWidth() const { return FTextFieldWidth; }
  void SetTextFieldWidth(double value) { FTextFieldWidth = value; }
  uint8_t ParaJustify() const { return FParaJustify; }
  void SetParaJustify(uint8_t value) { FParaJustify = value; }
  // Bit n set: output kind n is allowed.
  uint8_t AllowedOutputs() const { return FAllowedOutputs; }

  // ---- Tabs (settings) ----------------------------------------------------------------------------
  int TabShade() const { return FTabShade; }
  void SetTabShade(int value);
  TColor TabColor() const { return FTabColor; }
  void SetTabColor(TColor value) { FTabColor = value; }
  TColor BoxLineColor() const { return FBoxLineColor; }
  void SetBoxLineColor(TColor value) { FBoxLineColor = value; }
  uint8_t TabJustify() const { return FTabJustify; }
  void SetTabJustify(uint8_t value) { FTabJustify = value; }
  double FixedTabWidth() const { return FFixedTabWidth; }
  void SetFixedTabWidth(double value) { FFixedTabWidth = value; }
  void ResetTabs();
  // The number of stops of the current tab list (0 without one).
  int TabCount() const { return FTabList ? static_cast<int>(FTabList->size()) : 0; }
  void ClearTabs();
  bool PushTabs();
  bool PopTabs();
  // Tab stops, cell boxes and shading (RpBaseTabs.cpp). Position, width: user units; a negative
  // position follows the previous stop (the left margin for the first); margin: hundredths of an
  // inch; lines: 1 left, 2 right, 4 top, 8 bottom; shade: percent.
  void SetTab(double position, TPrintJustify justify, double width, double margin, int lines, int shade);
  void ClearAllTabs();
  // Draws the top border of every cell on the current line, which closes the boxes of the row above.
  void FinishTabBox(int width);
  // Stop 0 is the current one, n >= 1 the n-th of the list; a missing stop gives 0. User units.
  double TabStart(int index);
  double TabEnd(int index);
  double TabWidth(int index);
  // Slots 1..10; false out of range or, for SaveTabs, without a current list.
  bool SaveTabs(int slot);
  bool RestoreTabs(int slot);
  // Offers the segment from the last pen position to (x, y) (user units) to the page's box lines;
  // true when it was taken (it is then drawn merged at the end of the page). The output class's
  // LineTo calls it unless NoBufferLine; either way (x, y) becomes the last pen position.
  bool AddBoxLine(double x, double y);
  // The output class's MoveTo: (x, y) plus the origin becomes the last pen position.
  void BoxLineMoveTo(double x, double y);

  // ---- Text output (RpBaseText.cpp) --------------------------------------------------------------
  // The worker of every text operation; x, margin and width are inches. Left-justified text jumps to
  // the next fixed tab position (every FixedTabWidth from x) at each tab character; a fixed tab
  // width of 0 raises EZeroDivide.
  void PrintJustify(const AnsiString& text, double x, TPrintJustify justify, double margin, double width);
  // Tab characters move to the next tab stop; the text goes into the current stop when there is one.
  void Print(const AnsiString& text);
  void PrintLn(const AnsiString& text);
  void PrintLeft(const AnsiString& text, double x);
  void PrintCenter(const AnsiString& text, double x);
  void PrintRight(const AnsiString& text, double x);
  void PrintBlock(const AnsiString& text, double x, double width);
  void PrintXY(double x, double y, const AnsiString& text);
  void PrintHeader(const AnsiString& text, TPrintJustify justify);
  void PrintFooter(const AnsiString& text, TPrintJustify justify);
  // The part before the first `ch` ends at x, the rest starts there.
  void PrintCharJustify(const AnsiString& text, char ch, double x);
  // The longest cut of `text` from its end that fits `width` (user units); formatting runs and
  // double-byte characters are removed whole; text holding report codes is never cut.
  void TruncateText(const AnsiString& text, double width, AnsiString& result);
  // The text of a report macro (dates, page numbers, device names, user lines); on the snapshot
  // writer a marker the snapshot reader resolves, except for the relative page number.
  void Macro(uint8_t id, AnsiString& result);
  // Applies a whole font record to the report's font (width included).
  void SetFontRecord(const TFontRecord& record);

  // ---- Fonts ------------------------------------------------------------------------------------
  // Getters read the record. The setters of name, colour, pitch, charset, size, height and the
  // styles change the canvas font, whose change notification (FontChanged) copies them into the
  // record; width, sub- and superscript, rotation and alignment change the record itself. Sizes
  // are points, heights and widths user units; a canvas height is rounded to whole pixels.
  AnsiString FontName() const { return FFont.Name; }
  void SetFontName(const AnsiString& value);
  TColor FontColor() const { return FFont.Color; }
  void SetFontColor(TColor value);
  TFontPitch FontPitch() const { return FFont.Pitch; }
  void SetFontPitch(TFontPitch value);
  int FontCharset() const { return FFont.CharSet; }
  void SetFontCharset(int value);
  double FontSize() const { return FFont.Size; }
  void SetFontSize(double value);
  double FontHeight() const { return InchToUser(FFont.Height); }
  void SetFontHeight(double value);
  double FontWidth() const { return InchToUser(FFont.Width); }
  void SetFontWidth(double value);
  bool Bold() const { return FFont.Bold; }
  void SetBold(bool value);
  bool Italic() const { return FFont.Italic; }
  void SetItalic(bool value);
  bool StrikeOut() const { return FFont.StrikeOut; }
  void SetStrikeOut(bool value);
  void SetUnderline(bool value);
  bool Superscript() const { return FFont.Superscript; }
  void SetSuperscript(bool value);
  bool Subscript() const { return FFont.Subscript; }
  void SetSubscript(bool value);
  int FontRotation() const { return FFont.Rotation; }
  void SetFontRotation(int value);
  uint8_t FontAlign() const { return FFont.Align; }
  void SetFontAlign(uint8_t value);
  // Takes name, colour, pitch, charset, size and styles from a font object.
  void AssignFont(const TFont& font);
  bool PushFont();
  bool PopFont();
  // Slots 1..10; false out of range (and, for RestoreFont, for a slot never given a name).
  bool SaveFont(int slot);
  bool RestoreFont(int slot);
  void GetFontRecord(TFontRecord& record) const { record = FFont; }
  const TFontRecord& FontRecord() const { return FFont; }
  // Finds the record's device font in the cache (or makes it, measuring ascent, descent and
  // internal leading into the record) and selects it, with the font colour as text colour (black
  // for coloured text on a two-colour printer unless NoNTColorFix).
  void SelectFont();
  // Selects the previous device font again; the text colour returns to the canvas font's.
  void DeselectFont();
  // When the font changed: SelectFont, then DeselectFont (measures the record's metrics).
  void SelectFontIfChanged();
  // Device fonts made and kept in this run.
  int FontCacheCount() const { return static_cast<int>(FFontCache.size()); }
  // A new pen owned by the caller; a negative width is hundredths of an inch.
  std::unique_ptr<TPen> CreatePen(TColor color, TPenStyle style, int width, TPenMode mode);

  // ---- Cursor, margins and sections (user units) -----------------------------------------------
  double GetXPos() const { return InchToUser(FXPos); }
  void SetXPos(double value) { FXPos = UserToInch(value); }
  double GetYPos() const { return InchToUser(FYPos); }
  void SetYPos(double value);
  void GotoXY(double x, double y);
  double GetOriginX() const { return InchToUser(FOriginX); }
  void SetOriginX(double value) { FOriginX = UserToInch(value); }
  double GetOriginY() const { return InchToUser(FOriginY); }
  void SetOriginY(double value) { FOriginY = UserToInch(value); }
  double MarginLeft() const { return FMarginLeft; }
  void SetMarginLeft(double value);
  double MarginRight() const { return FMarginRight; }
  void SetMarginRight(double value);
  double MarginTop() const { return FMarginTop; }
  void SetMarginTop(double value);
  double MarginBottom() const { return FMarginBottom; }
  void SetMarginBottom(double value);
  double GetSectionLeft() const { return InchToUser(FSectionLeft); }
  void SetSectionLeft(double value);
  double GetSectionRight() const { return InchToUser(FSectionRight); }
  void SetSectionRight(double value);
  double GetSectionTop() const { return InchToUser(FSectionTop); }
  void SetSectionTop(double value);
  double GetSectionBottom() const { return InchToUser(FSectionBottom); }
  void SetSectionBottom(double value);
  // The section back to the page edges.
  void ResetSection();

  // ---- Lines ------------------------------------------------------------------------------------
  TLineHeightMethod LineHeightMethod() const { return FLineHeightMethod; }
  void SetLineHeightMethod(TLineHeightMethod value);
  int LinesPerInch() const { return FLinesPerInch; }
  // Ignored unless value > 0.
  void SetLinesPerInch(int value);
  double GetLineHeight() const { return InchToUser(FLineHeight); }
  // Also switches LineHeightMethod to lhmUser.
  void SetLineHeight(double value);
  double GetAscentHeight() const { return InchToUser(FAscentHeight); }
  double GetDescentHeight() const { return InchToUser(FDescentHeight); }
  void CR();
  void LF();
  void NewLine();
  void CRLF() { NewLine(); }
  // The next line, flowing into the next column at a column's last line.
  void SoftLine();
  void AdjustLine();
  void Home();
  int LineNum() const { return FLineNum; }
  void SetLineNum(int value);
  void GotoHeader();
  void GotoFooter();
  void SetTopOfPage();
  // Whole lines left between the font bottom and the section bottom, counting the current line;
  // EZeroDivide for a line height of 0.
  int LinesLeft();
  int ColumnLinesLeft();
  double GetFontTop() const { return InchToUser(FYPos - FAscentHeight); }
  void SetFontTop(double value);
  double GetFontBaseline() const { return InchToUser(FYPos); }
  void SetFontBaseline(double value);
  double GetFontBottom() const { return InchToUser(FYPos + FDescentHeight); }
  void SetFontBottom(double value);
  double GetLineTop() const { return InchToUser(FYPos + FDescentHeight - FLineHeight); }
  void SetLineTop(double value);
  double GetLineMiddle() const { return InchToUser(FYPos + FDescentHeight - FLineHeight / 2.0); }
  void SetLineMiddle(double value);
  double GetLineBottom() const { return GetFontBottom(); }
  void SetLineBottom(double value) { SetFontBottom(value); }

  // ---- Columns ----------------------------------------------------------------------------------
  int Columns() const { return FColumns; }
  int ColumnNum() const { return FColumnNum; }
  // A count below 1 counts as 1.
  void SetColumns(int count, double gap);
  // A width that leaves no column gives Columns 0; width + gap <= 0 takes the section width, and
  // on a section of width 0 that is 0 / 0: EInvalidOp.
  void SetColumnWidth(double width, double gap);
  void ClearColumns();
  void SetColumnNum(int value);
  void NewColumn();
  double GetColumnStart() const { return InchToUser(FSectionLeft + (FColumnNum - 1) * FColumnWidth); }
  double GetColumnEnd() const { return InchToUser(FSectionLeft + (FColumnNum - 1) * FColumnWidth + FColumnWidth - FColumnGap); }
  double GetColumnWidth() const { return InchToUser(FColumnWidth - FColumnGap); }

  // ---- Position stack and slots -----------------------------------------------------------------
  bool PushPos();
  bool PopPos();
  bool SavePos(int slot);
  bool RestorePos(int slot);

  // ---- Events -----------------------------------------------------------------------------------
  TNotifyEvent OnPrint;
  TPrintPageEvent OnPrintPage;
  TNotifyEvent OnBeforePrint;
  TNotifyEvent OnAfterPrint;
  TNotifyEvent OnNewPage;
  TNotifyEvent OnNewColumn;
  TNotifyEvent OnPrintHeader;
  TNotifyEvent OnPrintFooter;
  TNotifyEvent OnEndOfSection;

protected:
  void AssignTo(TPersistent* dest) const override;
  void Notification(TComponent* component, TOperation operation) override;

  // Runs the page-start (0) or page-end (1) handlers in the order they were added.
  void ExecutePageHandlers(int kind);
  // Sets brush, pen, origin, columns, tabs, section and cursor for the start of a run.
  void ResetState();
  // Frees the device fonts of the run; the record keeps no device font.
  void ClearFontCache();
  // Frees the buffered box lines of the page.
  void ClearBoxLines();
  // The page-end handler that draws the buffered box lines.
  void FlushBoxLines();
  // True while several font attributes change at once (FontChanged then leaves the record alone).
  bool FontSyncSuppressed() const { return FNoFontSync; }
  // Set while text pieces are drawn between fixed tabs: PushFont and PopFont then do nothing.
  bool FNoPushPopFont = false;

  // Text into the current tab stop when Tab made one current and it was not used yet, else at X.
  void PrintAtTab(const AnsiString& text);
  // One border line from (x, y) by (dx, dy) inches: width -32768 draws with `pen` when `flag` is
  // set, 0 draws nothing, any other width draws in a black pen of that width.
  void DrawBoxLine(bool flag, int width, double x, double y, double dx, double dy, const TPen& pen);

  // Tab state: the current list and stop (index, -1 none), the stack and slots holding lists.
  std::shared_ptr<TTabList> FTabList;
  int FCurrentTab = -1;
  bool FTabActive = false;      // a stop was made current and its text not printed yet
  bool FTabStartAtFirst = false;  // the next Tab takes the first stop
  std::vector<std::shared_ptr<TTabList>> FTabStack;
  std::array<std::shared_ptr<TTabList>, 10> FTabSlots;
  // The page's box lines, newest last, and the last pen position (user units, origin added).
  std::vector<TBoxLine> FVerticalLines;
  std::vector<TBoxLine> FHorizontalLines;
  double FLastLineX = 0.0;
  double FLastLineY = 0.0;

  // Run state.
  bool FPrinting = false;
  bool FAborted = false;
  bool FPageInvalid = false;
  int FCurrentPage = 0;
  TDateTime FReportDateTime = 0.0;
  int FTotalPages = 0;
  uint8_t FAllowedOutputs = 0x1F;

  // Device metrics; wastes in inches.
  int FXDPI = 300;
  int FYDPI = 300;
  double FLeftWaste = 0.0;
  double FRightWaste = 0.0;
  double FTopWaste = 0.0;
  double FBottomWaste = 0.0;
  int FPrinterIndex = -1;

  // The font record and whether the next use must find or make its device font.
  TFontRecord FFont;
  bool FFontChanged = true;

  int FFirstPage = 1;
  int FLastPage = 9999;
  AnsiString FSelection;
  int FCurrentPass = 1;
  int FTotalPasses = 1;
  int FPageNumOffset = 0;

  TComponent* FStatusLabel = nullptr;
  AnsiString FStatusFormat;
  std::unique_ptr<TStringList> FStatusText;
  std::unique_ptr<TStringList> FMacroData;

  TPrintUnits FUnits = unInch;
  double FUnitsFactor = 1.0;
  double FScaleX = 100.0;
  double FScaleY = 100.0;

  // Page size without printers, in inches (read and set in user units), so that the page stays the
  // same when the units change.
  double FNoPrinterPageWidth = 8.5;
  double FNoPrinterPageHeight = 11.0;

  // Margins as set (user units) and the page edges they give (inches).
  double FMarginLeft = 0.0;
  double FMarginRight = 0.0;
  double FMarginTop = 0.0;
  double FMarginBottom = 0.0;
  double FLeftEdge = 0.0;
  double FRightEdge = 0.0;
  double FTopEdge = 0.0;
  double FBottomEdge = 0.0;

  // Cursor, origin and section, inches.
  double FXPos = 0.0;
  double FYPos = 0.0;
  double FOriginX = 0.0;
  double FOriginY = 0.0;
  double FSectionLeft = 0.0;
  double FSectionRight = 0.0;
  double FSectionTop = 0.0;
  double FSectionBottom = 0.0;

  TLineHeightMethod FLineHeightMethod = lhmFont;
  int FLinesPerInch = 6;
  double FLineHeight = 0.0;
  double FAscentHeight = 0.0;
  double FDescentHeight = 0.0;
  int FLineNum = 0;
  int FColumnNum = 1;
  int FColumns = 1;
  double FColumnWidth = 0.0;  // includes the gap after the column
  double FColumnGap = 0.0;

  std::vector<std::pair<double, double>> FPosStack;
  std::array<std::pair<double, double>, 10> FPosSlots{};

  int FTabShade = 0;
  TColor FTabColor = clBlack;
  TColor FBoxLineColor = clBlack;
  uint8_t FTabJustify = 4;
  double FFixedTabWidth = 0.5;  // user units
  uint8_t FParaJustify = 4;
  double FTextFieldWidth = 0.0;

  TBKMode FTextBKMode = bkTransparent;
  TOrientation FOrientation = poPortrait;
  TOrientation FNewOrientation = poPortrait;
  int FCopies = 1;
  bool FTransparentBitmaps = false;
  bool FIgnoreRPTF = false;
  bool FNoBufferLine = false;
  bool FNoNTColorFix = false;
  bool FUseDrawText = false;
  AnsiString FOutputName;
  AnsiString FTitle;
  uint8_t FFrameMode = 0;

  // Font state.
  bool FNoFontSync = false;
  TNotifyEvent FPrevFontOnChange;
  TFont* FLinkedFont = nullptr;  // the canvas font while linked
  int FDeviceNumColors = 0;  // 0: not asked yet in this run
  std::shared_ptr<const TDeviceFont> FSelectedFont;
  std::shared_ptr<const TDeviceFont> FPrevSelectedFont;
  std::vector<TFontRecord> FFontStack;
  std::array<TFontRecord, 10> FFontSlots;
  std::vector<TFontRecord> FFontCache;  // most recently used first

  struct TPageHandler {
    TPageHandlerProc Proc;
    void* Data;
  };
  std::vector<TPageHandler> FPageStartHandlers;
  std::vector<TPageHandler> FPageEndHandlers;

  TRPBaseDevice* FDevice = nullptr;

private:
  void ApplyFontRecord(const TFontRecord& record);
  // Sets the canvas font's name, colour, pitch, charset, height and styles from `record` with the
  // synchronisation suppressed, so the record is left as it is. `canvasHeight` is the canvas
  // font's character height in pixels.
  void CopyRecordToCanvasFont(const TFontRecord& record, int canvasHeight);
  void MakeDeviceFont();
  // Font changed, then FontChanged.
  void MarkFontChanged();
  // NUMCOLORS of the device in use: 2 for a printer without colour, else -1. Asked once per run.
  int DeviceNumColors();
  double ColumnStartInch() const { return FSectionLeft + (FColumnNum - 1) * FColumnWidth; }
  // The section edges in inches; each keeps the cursor inside.
  void SetSectionLeftInch(double value);
  void SetSectionRightInch(double value);
  void SetSectionTopInch(double value);
  void SetSectionBottomInch(double value);
};

}  // namespace ampwise
