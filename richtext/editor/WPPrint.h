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
#include "platform/graphics/Printer.h"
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
  // Publishes EditBox (set through SetEditBox).
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }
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
// The printer every print job of the library goes through. The default one works on the process's
// printer object (Printer()); an application substitutes a subclass through WPTPrinterWrapper.
class TWPPrinterWrapper : public TObject {
public:
  AnsiString ClassName() const override { return "TWPPrinterWrapper"; }
  virtual void SetTitle(const AnsiString& value);
  virtual AnsiString GetTitle();
  // Measures at the printer's resolution; draws on the open page while printing.
  virtual TCanvas* GetCanvas();
  // Identifies the printer's device (the printer object); never null.
  virtual void* GetHandle();
  virtual int GetCopies();
  virtual void SetCopies(int value);
  virtual AnsiString GetPrinterName();
  // Selects the printer of that name; an unknown name changes nothing.
  virtual void SetPrinterName(const AnsiString& value);
  virtual TPrinterOrientation GetOrientation();
  virtual void SetOrientation(TPrinterOrientation value);
  // The printer's names and live settings (nullptr without a printer).
  virtual void GetPrinter(AnsiString& device, AnsiString& driver, AnsiString& port, TDevMode*& devMode);
  virtual void SetPrinter(const AnsiString& device, const AnsiString& driver, const AnsiString& port,
                          const TDevMode* devMode);
  virtual bool Printing();
  virtual int PageWidth();
  virtual int PageHeight();
  virtual bool Aborted();
  virtual void NewPage();
  // Starts a document; with PrintToFile set it goes to that file.
  virtual void BeginDoc();
  // Ends an open document (nothing when none is open, as after a failed page).
  virtual void EndDoc();
  // Takes the settings of the printer inside an open document: the page ends and the next one
  // starts with them (true); outside a document they apply to the next one (false).
  virtual bool ResetDevMode(const TDevMode& devMode);
  // Drops the open document: nothing of it is printed.
  virtual void Abort();
  // The file the documents go to instead of the printer; empty prints.
  AnsiString PrintToFile;
};

// The wrapper of the process (never null: the default one unless an application installed its
// own, which it keeps alive while installed).
extern TWPPrinterWrapper* WPTPrinterWrapper;
// Documents open (nesting count), whether a page was printed so that the next needs a new sheet,
// the pages sent in the current document, and the print jobs counted for titles.
extern int WPIsPrinting;
extern bool WPNewNewPage;
extern int WPPrintPageNumber;
extern int WPPrintJobCounter;
// (end of section)

// The settings and state of printing one control's text. PrintHeaderFooter and PrintOptions live in
// the text engine being printed (else the owning control's); without one they read as their
// defaults and setting them does nothing.
class TWPPrinterEngine : public TPersistent {
  AMPWISE_CLASS(TWPPrinterEngine)

  explicit TWPPrinterEngine(TWPCustomRtfEditPrint* owner = nullptr) : FOwner(owner) {}

  // Copies the published settings of another printer engine; anything else goes to the inherited
  // Assign.
  void Assign(const TPersistent* source) override;

  // ---- Print jobs and paper (WPPrintJob.cpp, WPPaper.cpp) ----
  // Prints pages FromPage .. ToPage (from 1) of Text as one job (Text, PrintHeader, PrintFooter
  // and ControlName set by the control). Whatever ends the job, the text engine's view comes back
  // as it was and the document is closed; a printer failure then reaches the caller as EPrinter.
  void PrintPagesNormal(int fromPage, int toPage);
  // The same for a control in the fixed-1440 mode: every page is painted by PrintPageOnCanvas.
  void PrintPagesSpecial(int fromPage, int toPage);
  // Opens a document unless one is open already (then the pages go into it); only the outermost
  // EndPrint closes it.
  void BeginPrintOnPage(int firstPage);
  void BeginPrint() { BeginPrintOnPage(1); }
  void EndPrint();
  bool GetPrinting() const;
  // False ends every open document; true opens one when none is open.
  void SetPrinting(bool value);
  // Fills PageFilter from PageList (wprPageList) or with (FromPage, ToPage), bounded to them.
  void SetPagesFilter(int fromPage, int toPage);
  // Layout units the lines of the page that starts at `line` need beyond the text height.
  int CalcNeededSpace(TLine* line, TParagraph* par);
  // Reads the printer's unprintable offsets into PhysicalOffsetX/Y (twips).
  void GetPhysicalMargins();
  // Hands the page size (twips), paper code, bin and orientation to the printer's settings; true
  // when inside an open document the page was restarted with them.
  bool UpdatePrinterProperties(int width, int height, int paperCode, int bin, bool landscape);
  // The current printer's bins; each entry's object is the bin number.
  void GetPaperBins(TStrings* list);

  // What painting one page as a printed page does besides the page itself.
  struct TWPPrintedPageSteps {
    bool Events = true;     // OnPaintPage, PrintHeader and PrintFooter
    bool Sheets = false;    // paper sources and a new sheet before the page
    bool Compress = false;  // an overfull page loses a pixel per line
    bool Frame = false;     // the frame flag's dashed rectangle
  };
  // Paints page `pageIndex` (from 0) of Text onto its canvas as a printed page: printing state,
  // mirrored margins, the preprocessor's hooks, header and footer texts and events, the lines and
  // the floating objects. The caller has set the text engine up (canvas, paint mode, resolution)
  // and PrintOrigin, PrintText..., PrintPageRect and PrintRes... below. False when the page does
  // not exist.
  bool PaintPrintedPage(int pageIndex, const TWPPrintedPageSteps& steps);
  // The text area's top-left on the canvas and its size in the text engine's screen pixels (device
  // pixels when printing), the page rectangle handed to OnPaintPage and the resolution.
  TPoint PrintOrigin;
  int PrintTextWidth = 0, PrintTextHeight = 0;
  TRect PrintPageRect;
  int PrintResX = 96, PrintResY = 96;
  // The lines printed on the last page.
  int PrintLineNumber = 0;

private:
  void SetProvisionalTitle();
  // Hands the page's canvas, resolution and text area (device pixels) to the preprocessor, if any.
  void FillPreprocessor(TCanvas* canvas, int resX, int resY, int left, int top, int width, int height);
  // Opens the document, reads the physical offsets, runs `pages` and closes the document; a
  // failure of `pages` or of the printer reaches the caller after the document is closed.
  void PrintDocument(int fromPage, const std::function<void()>& pages);
  // Walks PageFilter and prints the pages PageSides selects, each NumberOfCopies times unless the
  // driver makes the copies; stops at an abort.
  void PrintSelectedPages(const std::function<bool(int pageIndex)>& printPage);
  // False when the page does not exist.
  bool PrintPageCopies(int pageIndex, const std::function<bool(int pageIndex)>& printPage);
  bool PrintPageSpecial(int pageIndex);
  // Where a page starts (as the text engine's GetPageStart answers) for PaintPrintedPage: while a
  // job prints with its layout held (PrintPagesNormal), the start of the page painted last and of
  // the page after it are known from painting it, so that printing the pages in order walks the
  // text once instead of once from its first paragraph per page.
  int FindPageStart(int pageIndex, TParagraph*& par, TLine*& line, int& flat);
  struct TWPPageStart {
    int Page = -1;
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int Flat = 0;
    int LineNumber = 0;  // the lines before the page
  };
  struct TWPPageWalk {
    bool Active = false;  // only while the job holds the layout: the places stay valid
    TWPPageStart Painted, Next;
  };
  TWPPageWalk FPageWalk;
  // The paper source of the page and a new sheet when a page was printed before.
  void StartSheet(int pageIndex);
  bool FCopiesChanged = false;
  // The text engine whose PrintHeaderFooter and PrintOptions the properties show.
  TWPRTFTextInput* SettingsText() const;

public:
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
  // 0 when both sides are within 7 twips of w x h; else -1 when this paper is narrower or shorter,
  // 1 otherwise.
  int Compare(int w, int h) const;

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
  // The index of the last item with that paper code, -1 when none.
  int FindDEF(int code) const;
  // The index of the last item whose Compare (w, h) is 0, -1 when none.
  int FindWH(int w, int h) const;
  // Frees the items that are not locked, then reads the current printer's papers (fromPrinter,
  // unless the owner's print options forbid it; failures are ignored); when nothing was read into
  // an empty list, the seven built-in formats.
  void Init(bool fromPrinter);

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
  TWPPaperDefinitionCollection* GetPaperDefs() const { return FPaperDefs.get(); }
  // Takes the items of another list.
  void SetPaperDefs(const TWPPaperDefinitionCollection* value);
  // The list is stored with the form only when one of its items is locked.
  bool StorePaperDefs() const;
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
