// The print layer of the edit control: the control level that owns the text engine, the printer
// engine and the paper list, and the printer engine's published settings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/AnsiString.h"
#include "platform/core/Lists.h"
#include "platform/core/Sets.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Picture.h"
#include "richtext/editor/WPEditClass.h"
#include "richtext/engine/WpRtfInp.h"

namespace ampwise {

class TCanvas;
class TWPCustomRtfEditPrint;

// ---- Printing onto canvases (WPPrintCanvas.cpp) ----
// The set of TWPPrintPageMode members PrintPageOnCanvas takes.
using TWPPrintPageModes = TPrintPageMode;

// Keeps the view state of a text engine while printing borrows it and puts it back when it goes
// out of scope, also when the print call raises: paint modes, fit to window, scroll offsets,
// canvas, visible size, the control's border offsets (the paint origin: text starts XBorder
// pixels right of the canvas's left edge), page areas, zoom, resolutions, clipping, reference and
// foreign canvases and the layout locks. Restoring suspends output, puts the values back and,
// when the saved paint modes let the engine paint, lays the text out again for its own canvas
// and repaints.
class TWPPrintViewSaver {
public:
  explicit TWPPrintViewSaver(TWPRTFTextInput& engine);
  ~TWPPrintViewSaver();
  TWPPrintViewSaver(const TWPPrintViewSaver&) = delete;
  TWPPrintViewSaver& operator=(const TWPPrintViewSaver&) = delete;
  // Restores now; later calls and the destructor do nothing more.
  void Restore();
  // Forgets the saved values without restoring them (the engine is going away).
  void Dismiss() { FRestored = true; }
  TWPRTFTextInput& Engine() const { return FEngine; }
  // The values as they were saved.
  WPPaintMode SavedPaintMode() const { return FPaintMode; }
  int SavedZoom() const { return FZoom; }

private:
  TWPRTFTextInput& FEngine;
  bool FRestored = false;
  WPPaintMode FPaintMode;
  bool FFitToWindowHorz;
  int FTopOffset, FLeftOffset;
  TCanvas* FCanvas;
  int FVisibleWidth, FVisibleHeight, FLogWidth, FLogHeight;
  int FXBorder, FYBorder, FLeftPageArea, FRightPageArea;
  int FZoom;
  int FDeviceResX, FDeviceResY, FLayoutResX, FLayoutResY;
  TCanvas* FReferenceCanvas;
  bool FDrawOnForeignDC;
  TCanvas* FForeignCanvas;
  TRect FClipRect;
  bool FClipActive;
  bool FUpdateLock, FLockedUpdates, FScreenUpdatesOff, FKeepBreaks;
  int FCurrentPageNumber;
};

// Hooks of an application into the printing of pages and lines. Before a page is painted the print
// engine fills the public fields: the canvas, its pixels per inch, the text area's left and top
// offset (margin less the printer's unprintable offset) and its width and height, all in device
// pixels.
class TWPCustomPrintPreprocessor : public TComponent {
public:
  AnsiString ClassName() const override { return "TWPCustomPrintPreprocessor"; }
  explicit TWPCustomPrintPreprocessor(TComponent* owner) : TComponent(owner) {}
  // Detaches from the control.
  ~TWPCustomPrintPreprocessor() override;

  TWPCustomRtfEditPrint* EditBox() const { return FEditBox; }
  // Detaches from the previous control (its print engine's preprocessor and its text engine's
  // page-break hook are cleared), then hooks into `value` (none: stays detached).
  void SetEditBox(TWPCustomRtfEditPrint* value);

  // y may be moved by the hook; x and y are device pixels.
  virtual void BeforePrintLine(int x, int& y, TParagraph* par, TLine* line) = 0;
  virtual void AfterPrintLine(int x, int& y, TParagraph* par, TLine* line) = 0;
  virtual void AfterPrintLastLine(int x, int y, TParagraph* par, TLine* line) = 0;
  virtual void BeforePrintPage(int page) = 0;
  virtual void AfterPrintPage(int page) = 0;
  // Called with true before the text engine applies page breaks and with false after.
  virtual void BeforeAfterApplyPageBreaks(TWPRTFText* text, bool before) = 0;

  TCanvas* Canvas = nullptr;
  int XPixelsPerInch = 0, YPixelsPerInch = 0;
  int LeftOffset = 0, TopOffset = 0;
  int TextWidth = 0, TextHeight = 0;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TWPCustomRtfEditPrint* FEditBox = nullptr;
};

// What a control keeps between wpFastPrintInit and wpFastPrintExit. The control's destructor frees
// the text engine before its members, so a state that goes away with the control forgets the
// saved view instead of restoring it.
struct TWPFastPrintState {
  std::unique_ptr<TWPPrintViewSaver> Saver;
  int Width = 0;  // the width of the last layout
  TWPFastPrintState() = default;
  ~TWPFastPrintState()
  {
    if (Saver)
      Saver->Dismiss();
  }
  TWPFastPrintState(const TWPFastPrintState&) = delete;
  TWPFastPrintState& operator=(const TWPFastPrintState&) = delete;
};

// One run of characters copied out of a text for line printing, as a paragraph of one line.
struct TWPPrintLineBuffer {
  TParagraph Par;
  TLine Line;
  std::string Chars;
  std::vector<TAttr> Attrs;
  TCanvas* Canvas = nullptr;
  int Position = -1, Count = 0, Zoom = 0;
  int Width = 0, Ascent = 0, Descent = 0;  // layout units
};

// (end of section)

enum TWPPageRange : uint8_t { wprAllPages, wprPageList };
enum TWPPageSides : uint8_t { wpsAll, wpsEven, wpsOdd };
enum TWPPrintHeaderFooterOnLastPageItem : uint8_t { wprHeader, wprFooter };
using TWPPrintHeaderFooterOnLastPage = TSet<TWPPrintHeaderFooterOnLastPageItem, uint8_t>;
enum TWPPrint_XYWH_ModeItem : uint8_t { pmUsePaper, pmWhiteTransparent, pmAllTransparent, pmUseBKColor,
                                        pmIgnoreZooming, pmUsePageBreaks, pmUseParagraphNumbers,
                                        pmUseCharacterPosition, pmSkipBlankLines };
using TWPPrint_XYWH_Mode = TSet<TWPPrint_XYWH_ModeItem, uint16_t>;

// Paints a page's header or footer area: (sender = the owning control, canvas, x, y, w, h in device
// pixels, page number, line number).
using TWPPrintEvent = std::function<void(TObject* sender, TCanvas* prCanvas, int x, int y, int w, int h,
                                         int pageNumber, int lineNumber)>;

// ---- Print jobs and paper (WPPrintJob.cpp, WPPaper.cpp) ----
// (end of section)

// The settings and state of printing one control's text. PrintHeaderFooter and PrintOptions live in
// the text engine being printed; without one they read as their defaults and setting them does
// nothing.
class TWPPrinterEngine : public TPersistent {
  AMPWISE_CLASS(TWPPrinterEngine)

  explicit TWPPrinterEngine(TWPCustomRtfEditPrint* owner = nullptr) : FOwner(owner) {}

  // Copies the published settings of another printer engine; anything else goes to the inherited
  // Assign.
  void Assign(const TPersistent* source) override;

  // ---- Print jobs and paper (WPPrintJob.cpp, WPPaper.cpp) ----
  // (end of section)

  int NumberOfCopies = 1;
  AnsiString PrintTitle;
  bool PageMirror = false;
  TWPPageRange PageRange = wprAllPages;
  AnsiString PageList;
  TWPPageSides PageSides = wpsAll;
  TWPPrintHeaderFooterOnLastPage PrintHeaderFooterOnLastPage{wprHeader, wprFooter};
  bool RespectPhysicalMargins = true;
  TWPPrintHeaderFooter GetPrintHeaderFooter() const;
  void SetPrintHeaderFooter(TWPPrintHeaderFooter value);
  TWPPrintOptions GetPrintOptions() const;
  void SetPrintOptions(TWPPrintOptions value);

  // Plain fields the application and the printing code set.
  uint8_t DuplexMode = 0;  // 0 simplex, 1 horizontal, 2 vertical
  bool DuplexActive = false;
  bool DriverCopies = false;
  int SavedDriverCopies = 0;
  int PhysicalOffsetX = 0;  // twips
  int PhysicalOffsetY = 0;
  int CurrentY = 0;  // device Y below the last printed line
  uint16_t FirstPagePaperSource = 0;  // bin codes, 0 = none
  uint16_t OtherPagesPaperSource = 0;
  uint16_t LastPaperSource = 0;
  bool NoFirstPageHeader = false;
  bool AbortPrinting = false;
  bool ClipLines = false;
  bool DrawFrame = false;
  std::array<std::array<int, 2>, 20> PageFilter{};  // first and last page, 0 = empty
  bool PrintHF = false;  // header and footer texts are printed
  TWPPrintEvent PrintHeader;
  TWPPrintEvent PrintFooter;
  TWPRTFTextInput* Text = nullptr;  // the text engine being printed (not owned)
  AnsiString ControlName;
  bool KeepPaperSize = false;
  TWPCustomRtfEditPrint* Owner() const { return FOwner; }

  // ---- Printing onto canvases (WPPrintCanvas.cpp) ----
  // The control's text engine that printing reaches without a job (the job's text when set).
  TWPRTFTextInput* PrintedText() const;
  // Paints page `pageIndex` (from 0) into `rect` of `canvas` as it prints: see WPPrintCanvas.cpp.
  // False, painting nothing, while the text engine is busy or reformats. Without a canvas only
  // the zoom and the text size are computed.
  bool PrintPageOnCanvas(TCanvas* canvas, const TRect& rect, int pageIndex, TWPPrintPageModes modes, int zoom);
  // Results of the last PrintPageOnCanvas: the zoom in percent, the text area's width and height
  // in pixels at that zoom, and the page rectangle in pixels.
  int PageOnCanvasZoom = 0;
  int PageOnCanvasTextWidth = 0, PageOnCanvasTextHeight = 0;
  TRect PageOnCanvasRect;
  // Line printing: `count` characters from the flat position as one line (a paragraph end is a
  // blank when at least two characters remain), measured at zoom percent (0: the engine's).
  void Initialize(TCanvas* canvas, int position, int count, int zoom);
  // The line's rectangle from rect's left and top: right = left + width, bottom = top + height
  // (pixels of the canvas at that zoom).
  void MeasureLine(TCanvas* canvas, int position, int count, int zoom, TRect& rect);
  // Paints the line at rect's left and top; clipped to rect with ClipLines.
  void PaintLine(TCanvas* canvas, int position, int count, int zoom, const TRect& rect);
  TWPPrintLineBuffer PrintLine;
  TWPCustomPrintPreprocessor* Preprocessor = nullptr;
  // (end of section)

private:
  TWPCustomRtfEditPrint* FOwner;
};

// One paper format in twips with the printer's paper code.
class TWPPaperDefinition : public TCollectionItem {
  AMPWISE_CLASS(TWPPaperDefinition)

  explicit TWPPaperDefinition(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  AnsiString Name;
  // The paper name shown to the user (the published DisplayName).
  const AnsiString& PaperDisplayName() const { return FDisplayName; }
  void SetPaperDisplayName(const AnsiString& value) { FDisplayName = value; }
  int Width = 0;
  int Height = 0;
  bool Locked = false;  // the item survives refilling the list
  int DEFCode = 0;      // the printer's paper code; 256 = user-defined
  // The caption "Name=DisplayName: Width X Height".
  AnsiString DisplayName() const override;
  // Copies all six values from another paper definition.
  void Assign(const TPersistent* source) override;

private:
  AnsiString FDisplayName;
};

// The paper formats of one control (owner = the control).
class TWPPaperDefinitionCollection : public TCollection {
  AMPWISE_CLASS(TWPPaperDefinitionCollection)

  explicit TWPPaperDefinitionCollection(TWPCustomRtfEditPrint* owner = nullptr);
  TPersistent* GetOwner() const override;
  TWPPaperDefinition* GetItem(int index) const { return static_cast<TWPPaperDefinition*>(Items(index)); }
  // Assigns `value` to the item at `index`.
  void SetItem(int index, const TWPPaperDefinition* value) { GetItem(index)->Assign(value); }

private:
  TWPCustomRtfEditPrint* FOwner;
};

// The control level between the editor base and the edit control: it creates and frees the text
// engine (owned by the control, so the engine finds the control as its owner), the background
// picture, the printer engine and the paper list.
class TWPCustomRtfEditPrint : public TWPCustomRtfEditClass {
public:
  AnsiString ClassName() const override { return "TWPCustomRtfEditPrint"; }
  ~TWPCustomRtfEditPrint() override;

  virtual void SetFitToWindowHorz(bool value) = 0;
  // The background picture changed.
  virtual void BackgroundChange(TObject* sender) = 0;

  // ---- Printing onto canvases (WPPrintCanvas.cpp) ----
  // Prints the text into (x, y, w, h) of `canvas` (pixels) from `start` (lines; paragraphs with
  // pmUseParagraphNumbers, characters with pmUseCharacterPosition): the number of lines printed
  // (characters with pmUseCharacterPosition), 0 at the end of the text. wpFastPrintInit lays the
  // text out once for the canvas, wpFastPrint then only prints, wpFastPrintExit gives the control
  // its view back; wpPrintCalc counts without painting. Raises EWPEngineModeError in rm1440.
  virtual int Print_xywh(TCanvas* canvas, int x, int y, int w, int h, int start, TWPPrintMode mode);
  // PrintRect continues where the last one ended while a BeginPrintRect is active.
  void BeginPrintRect(int startParagraph);
  // Ends it; the paragraph the next PrintRect would have started at.
  int EndPrintRect();
  // Prints `count` paragraphs (all for 0 or less) from `startParagraph` into `rect` at `zoom`
  // (0: the engine's) until one does not fit; the used height in pixels. Raises
  // EWPEngineModeError in rm1440.
  int PrintRect(TCanvas* canvas, int zoom, const TRect& rect, int startParagraph, int count, bool measureOnly);
  // Draws the text from line number `line` on into (x, y, x + visible width, y + height), turned by
  // `angle` degrees about (originX, originY); `line` advances past the lines drawn. True while text
  // remains.
  bool DrawRotated(TCanvas* canvas, float angle, int x, int y, int height, int originX, int originY, int& line);
  // The device Y just below the last line Print_xywh printed.
  int LastPrintedY() const { return FLastPrintedY; }
  bool FastPrinting() const { return static_cast<bool>(FFastPrint.Saver); }
  // (end of section)

  TWPRTFTextInput* Engine() const { return FEngine.get(); }
  TWPPrinterEngine* PrintEngine() const { return FPrintEngine.get(); }
  TWPPaperDefinitionCollection* PaperDefs() const { return FPaperDefs.get(); }
  TPicture* BackgroundPicture() const { return FBackground.get(); }
  TWPPrint_XYWH_Mode Print_xywh_Mode;

  // ---- Print jobs and paper (WPPrintJob.cpp, WPPaper.cpp) ----
  // (end of section)

protected:
  explicit TWPCustomRtfEditPrint(TComponent* owner);

  // ---- Print jobs and paper (WPPrintJob.cpp, WPPaper.cpp) ----
  // (end of section)

  std::unique_ptr<TPicture> FBackground;
  std::unique_ptr<TWPRTFTextInput> FEngine;
  std::unique_ptr<TWPPrinterEngine> FPrintEngine;
  std::unique_ptr<TWPPaperDefinitionCollection> FPaperDefs;

  // ---- Printing onto canvases (WPPrintCanvas.cpp) ----
  TWPFastPrintState FFastPrint;
  int FLastPrintedY = 0;
  bool FPrintRectActive = false;
  int FPrintRectPar = 0;
  // (end of section)
};

}  // namespace ampwise
