// Print jobs of the edit control: the printer wrapper, documents and their nesting, job titles, the
// page filter, the printer's settings for a document, and the pages of a job painted one by one.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <tuple>

#include "platform/core/Exceptions.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/core/SysUtils.h"
#include "richtext/editor/WPPrint.h"

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// The printer wrapper.

void TWPPrinterWrapper::SetTitle(const AnsiString& value)
{
  Printer().SetTitle(value);
}

AnsiString TWPPrinterWrapper::GetTitle()
{
  return Printer().Title();
}

TCanvas* TWPPrinterWrapper::GetCanvas()
{
  return Printer().Canvas();
}

void* TWPPrinterWrapper::GetHandle()
{
  // The handle is the address of the shared printer object itself, not a device context, so a
  // caller must cast it back to that type.
  return &Printer();
}

int TWPPrinterWrapper::GetCopies()
{
  return Printer().Copies();
}

void TWPPrinterWrapper::SetCopies(int value)
{
  Printer().SetCopies(value);
}

AnsiString TWPPrinterWrapper::GetPrinterName()
{
  TPrinter& printer = Printer();
  return printer.Printers()->Strings(printer.PrinterIndex());
}

void TWPPrinterWrapper::SetPrinterName(const AnsiString& value)
{
  TPrinter& printer = Printer();
  // A name that is not in the printer list leaves the current selection as it is, and the caller
  // gets no signal about it.
  const int index = printer.Printers()->IndexOf(value);
  if (index >= 0)
    printer.SetPrinterIndex(index);
}

TPrinterOrientation TWPPrinterWrapper::GetOrientation()
{
  return Printer().Orientation();
}

void TWPPrinterWrapper::SetOrientation(TPrinterOrientation value)
{
  Printer().SetOrientation(value);
}

void TWPPrinterWrapper::GetPrinter(AnsiString& device, AnsiString& driver, AnsiString& port, TDevMode*& devMode)
{
  Printer().GetPrinter(device, driver, port, devMode);
}

void TWPPrinterWrapper::SetPrinter(const AnsiString& device, const AnsiString& driver, const AnsiString& port,
                                   const TDevMode* devMode)
{
  Printer().SetPrinter(device, driver, port, devMode);
}

bool TWPPrinterWrapper::Printing()
{
  return Printer().Printing();
}

int TWPPrinterWrapper::PageWidth()
{
  return Printer().PageWidth();
}

int TWPPrinterWrapper::PageHeight()
{
  return Printer().PageHeight();
}

bool TWPPrinterWrapper::Aborted()
{
  return Printer().Aborted();
}

void TWPPrinterWrapper::NewPage()
{
  Printer().NewPage();
}

void TWPPrinterWrapper::BeginDoc()
{
  TPrinter& printer = Printer();
  // The output file has to be named before the document opens. An empty PrintToFile leaves the
  // printer's output setting untouched.
  if (!PrintToFile.empty())
    printer.SetOutputFileName(PrintToFile);
  printer.BeginDoc();
}

void TWPPrinterWrapper::EndDoc()
{
  TPrinter& printer = Printer();
  // Without an open document this does nothing, which lets EndPrint call it even after
  // PrintDocument has aborted the job.
  if (printer.Printing())
    printer.EndDoc();
}

void TWPPrinterWrapper::Abort()
{
  TPrinter& printer = Printer();
  if (printer.Printing())
    printer.Abort();
}

bool TWPPrinterWrapper::ResetDevMode(const TDevMode& devMode)
{
  return Printer().ResetDevMode(devMode);
}

namespace {

TWPPrinterWrapper DefaultPrinterWrapper;

// Clears the physical offsets when a job ends, however it ends.
struct TClearOffsets {
  // References to the engine's own fields, so an instance must not outlive the engine whose
  // offsets it clears.
  int& X;
  int& Y;
  TClearOffsets(int& x, int& y) : X(x), Y(y) { X = Y = 0; }
  ~TClearOffsets() { X = Y = 0; }
  TClearOffsets(const TClearOffsets&) = delete;
  TClearOffsets& operator=(const TClearOffsets&) = delete;
};

// Twips to pixels at a resolution, and back.
int TwipsToPixels(int twips, int resolution)
{
  return MulDiv(twips, resolution, 1440);
}

}  // namespace

// Calls to the printer in the job code mostly go through this pointer, so another wrapper can be
// put in its place. It is dereferenced without a null test when a document begins or ends.
TWPPrinterWrapper* WPTPrinterWrapper = &DefaultPrinterWrapper;
// Nesting depth of the open print document, shared by all engines: the first begin opens the
// document and the end that brings it back to zero closes it.
int WPIsPrinting = 0;
// Set once a page has been printed, so that the sheet change happens just before the next page and
// no blank sheet follows the last one.
bool WPNewNewPage = false;
int WPPrintPageNumber = 0;
int WPPrintJobCounter = 0;

// ---------------------------------------------------------------------------------------------
// Documents and titles.

void TWPPrinterEngine::BeginPrintOnPage(int firstPage)
{
  // A nested begin only raises the depth. Title, copies and printer settings stay those of the
  // outermost call, and each begin needs its own EndPrint.
  if (WPIsPrinting > 0) {
    ++WPIsPrinting;
    return;
  }
  TWPPrinterWrapper& wrapper = *WPTPrinterWrapper;
  DriverCopies = false;
  // With duplex printing, page 2 is the back of the sheet that carries page 1, so a job starting
  // there also draws from the first page's bin.
  const bool duplexFirst = DuplexActive && firstPage <= 2;
  const int source = firstPage == 1 || duplexFirst ? FirstPagePaperSource : OtherPagesPaperSource;
  // The printer's own count, put back when the document ends.
  const bool openAlready = wrapper.Printing();
  if (!openAlready)
    SavedDriverCopies = wrapper.GetCopies();
  if (!GetPrintOptions().Contains(wpDoNotChangePrinterDefaults) && Text) {
    const TTextHeader& h = Text->Header();
    UpdatePrinterProperties(h.PageWidth(), h.PageHeight(), 0, source, h.Landscape());
  }
  if (!openAlready) {
    if (!PrintTitle.empty()) {
      wrapper.SetTitle(PrintTitle);
    } else {
      const AnsiString fileName = Text ? Text->FileName : AnsiString();
      wrapper.SetTitle(!fileName.empty() ? fileName : "Printing " + IntToStr(WPPrintJobCounter));
      ++WPPrintJobCounter;
    }
    // The copies are made in one place only. For three copies, a driver that can repeat gets 3 and
    // PrintPageCopies makes one pass; otherwise the driver gets 1 and each page is painted three
    // times.
    wrapper.SetCopies(NumberOfCopies > 0 && DriverCopies ? NumberOfCopies : 1);
    try {
      wrapper.BeginDoc();
    } catch (...) {
      try {
        wrapper.SetCopies(SavedDriverCopies);
      } catch (const Exception&) {
        // Reported is the failure to start.
      }
      throw;
    }
    FCopiesChanged = true;
  }
  // The depth becomes 1 only after the document has opened. A failed start leaves it at zero, so
  // no EndPrint is owed for it.
  WPIsPrinting = 1;
  WPNewNewPage = false;
  WPPrintPageNumber = 0;
}

void TWPPrinterEngine::EndPrint()
{
  // A surplus call is ignored, so the depth never drops below zero here.
  if (WPIsPrinting <= 0)
    return;
  if (--WPIsPrinting > 0)
    return;
  TWPPrinterWrapper& wrapper = *WPTPrinterWrapper;
  // The flag is taken and cleared before the document closes, so a failing EndDoc cannot leave it
  // set for a later job.
  const bool restore = FCopiesChanged;
  FCopiesChanged = false;
  std::exception_ptr failure;
  try {
    wrapper.EndDoc();
  } catch (...) {
    // The error is kept rather than thrown at once, because the copy count still has to be put
    // back; it is rethrown at the end.
    failure = std::current_exception();
  }
  // The printer's count comes back also after a failed document.
  if (restore && !wrapper.Printing()) {
    try {
      wrapper.SetCopies(SavedDriverCopies);
    } catch (const Exception&) {
      // A printer that went away keeps nothing to restore.
    }
  }
  if (failure)
    std::rethrow_exception(failure);
}

bool TWPPrinterEngine::GetPrinting() const
{
  return WPIsPrinting > 0;
}

void TWPPrinterEngine::SetPrinting(bool value)
{
  if (value) {
    if (WPIsPrinting <= 0)
      BeginPrint();
    return;
  }
  // Closes every nesting level. EndPrint lowers the depth before it does anything that can throw,
  // so each round makes progress, and an exception leaves the loop.
  while (WPIsPrinting > 0)
    EndPrint();
}

void TWPPrinterEngine::SetProvisionalTitle()
{
  TWPPrinterWrapper& wrapper = *WPTPrinterWrapper;
  // The title belongs to the document already open and must not change under it.
  if (wrapper.Printing())
    return;
  if (!PrintTitle.empty()) {
    wrapper.SetTitle(PrintTitle);
    return;
  }
  const AnsiString fileName = Text ? Text->FileName : AnsiString();
  wrapper.SetTitle(!fileName.empty() ? fileName + " " + IntToStr(WPPrintJobCounter)
                                     : "Printing " + IntToStr(WPPrintJobCounter));
  ++WPPrintJobCounter;
}

// ---------------------------------------------------------------------------------------------
// The page filter.

void TWPPrinterEngine::SetPagesFilter(int fromPage, int toPage)
{
  // The filter holds pairs of one-based page numbers. {0, 0} is an unused slot and {n, 0} stands
  // for the single page n.
  for (auto& pair : PageFilter)
    pair = {0, 0};
  if (PageRange == wprPageList) {
    // The array takes its length from PageFilter, so the copy below always matches. Slots the
    // parser does not fill stay {0, 0} and are skipped.
    std::array<TWPNumberStringElement, std::tuple_size_v<decltype(PageFilter)>> elements{};
    WPBreakNumbersStringUp(PageList, elements.data(), static_cast<int>(elements.size()));
    for (size_t i = 0; i < elements.size(); ++i)
      PageFilter[i] = {elements[i].From, elements[i].To};
  } else {
    PageFilter[0] = {fromPage, toPage};
  }
  for (auto& pair : PageFilter) {
    int& first = pair[0];
    int& last = pair[1];
    if (first == 0 && last == 0)
      continue;
    if (last != 0) {
      // "-5": a range without a first page starts at FromPage.
      if (first == 0)
        first = fromPage;
      // Ranges may be written backwards. With FromPage 3 and ToPage 10, "8-6" becomes 6 to 8,
      // "1-5" is cut to 3 to 5, and "12-15" is dropped.
      if (last < first)
        std::swap(first, last);
      if (last < fromPage || first > toPage) {
        // Wholly outside FromPage..ToPage: dropped; left as it was it would print pages outside.
        pair = {0, 0};
        continue;
      }
      last = std::min(last, toPage);
      // A single page has no end to clip, so it is either kept as it stands or dropped.
      first = std::max(first, fromPage);
    } else if (first < fromPage || first > toPage) {
      pair = {0, 0};
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The printer's settings.

void TWPPrinterEngine::GetPhysicalMargins()
{
  TCanvas* canvas = WPTPrinterWrapper->GetCanvas();
  // The offsets are zeroed first, so a missing canvas or a resolution of zero leaves them at 0 and
  // the margins are then measured from the printable edge.
  PhysicalOffsetX = PhysicalOffsetY = 0;
  if (!canvas)
    return;
  // The device gives the unprintable edge in pixels and the layout needs twips: 100 pixels at 600
  // dpi become 100 * 1440 / 600 = 240 twips.
  const int px = canvas->GetDeviceCaps(LOGPIXELSX);
  const int py = canvas->GetDeviceCaps(LOGPIXELSY);
  if (px > 0)
    PhysicalOffsetX = MulDiv(canvas->GetDeviceCaps(PHYSICALOFFSETX), 1440, px);
  if (py > 0)
    PhysicalOffsetY = MulDiv(canvas->GetDeviceCaps(PHYSICALOFFSETY), 1440, py);
  if (Text && Text->Header().Landscape())
    std::swap(PhysicalOffsetX, PhysicalOffsetY);
}

// Edits a copy of the printer's settings and hands it back only when a value differs. True is
// returned solely when an open document was reset with the new settings, which StartSheet relies
// on; false covers both "nothing changed" and "set while no document was open".
bool TWPPrinterEngine::UpdatePrinterProperties(int width, int height, int paperCode, int bin, bool landscape)
{
  DriverCopies = false;
  if (GetPrintOptions().Contains(wpDoNotChangePrinterDefaults))
    return false;
  TWPPrinterWrapper& wrapper = *WPTPrinterWrapper;
  AnsiString device, driver, port;
  TDevMode* live = nullptr;
  try {
    wrapper.GetPrinter(device, driver, port, live);
  } catch (const EPrinter&) {
    return false;  // no printer
  }
  if (!live)
    return false;
  // Work is done on a copy, so the printer's live settings stay untouched until the whole set is
  // handed over.
  TDevMode mode = *live;
  bool changed = false;
  // Writes a field only when its value differs and notes the change. Values are clamped to 16
  // bits, so 40000 is stored as 32767 instead of wrapping to a negative number.
  auto set = [&changed](int16_t& field, int value) {
    const auto v = static_cast<int16_t>(std::clamp(value, int{INT16_MIN}, int{INT16_MAX}));
    if (field != v) {
      field = v;
      changed = true;
    }
  };
  // The driver's field mask decides whether it can make the copies itself. BeginPrintOnPage and
  // PrintPageCopies both read this flag afterwards.
  if (mode.dmFields & DM_COPIES) {
    DriverCopies = true;
    set(mode.dmCopies, NumberOfCopies);
  }
  if (bin > 0 && (FirstPagePaperSource != 0 || OtherPagesPaperSource != 0) && (mode.dmFields & DM_DEFAULTSOURCE) &&
      bin != mode.dmDefaultSource) {
    set(mode.dmDefaultSource, bin);
    LastPaperSource = static_cast<uint16_t>(bin);
  }
  if (mode.dmFields & DM_DUPLEX) {
    set(mode.dmDuplex, DuplexMode == 1 ? DMDUP_HORIZONTAL : DuplexMode == 2 ? DMDUP_VERTICAL : DMDUP_SIMPLEX);
    DuplexActive = DuplexMode != 0;
  }
  // Paper size and orientation are changed only before the document opens. During a job only
  // copies, bin and duplex can differ.
  const bool open = wrapper.Printing();
  if (!open && !KeepPaperSize) {
    // A user-defined paper code says nothing about the size, so it counts as no code and the size
    // is looked up by width and height.
    int code = paperCode != 0 && paperCode != DMPAPER_USER ? paperCode : 0;
    if (code == 0 && FOwner) {
      const TWPPaperDefinitionCollection& papers = *FOwner->PaperDefs();
      // The paper already selected wins if its size fits, so a printer with several definitions of
      // the same size is not switched to another of them.
      const int current = papers.FindDEF(mode.dmPaperSize);
      const int found = current >= 0 && papers.GetItem(current)->Compare(width, height) == 0 ? current
                                                                                                : papers.FindWH(width, height);
      if (found >= 0)
        code = papers.GetItem(found)->DEFCode;
    }
    if (code > 0 && code != DMPAPER_USER) {
      set(mode.dmPaperSize, code);
    } else {
      // Tenths of a millimetre.
      const int w = static_cast<int>(Round(width * 254.0 / 1440));
      // The driver wants tenths of a millimetre: a width of 11906 twips gives 11906 * 254 / 1440,
      // rounded to 2100, which is 210 mm.
      const int h = static_cast<int>(Round(height * 254.0 / 1440));
      // A custom paper already at least as wide and as long as the page is kept; a smaller one, or
      // any standard size, is replaced.
      if (mode.dmPaperSize != DMPAPER_USER || mode.dmPaperWidth < w || mode.dmPaperLength < h) {
        set(mode.dmPaperSize, DMPAPER_USER);
        set(mode.dmPaperWidth, w);
        set(mode.dmPaperLength, h);
      }
    }
  }
  bool orientationChanged = false;
  if (!open) {
    const int16_t before = mode.dmOrientation;
    set(mode.dmOrientation, landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    orientationChanged = before != mode.dmOrientation;
  }
  if (!changed)
    return false;
  // dmFields keeps what the printer supports: the settings go back whole.
  if (open)
    return wrapper.ResetDevMode(mode);
  wrapper.SetPrinter(device, driver, port, &mode);
  if (orientationChanged)
    wrapper.SetOrientation(landscape ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);
  return false;
}

void TWPPrinterEngine::GetPaperBins(TStrings* list)
{
  if (!list)
    return;
  list->Clear();
  try {
    // The bin number travels in the object slot of each entry as a plain integer. It is no real
    // object and must never be dereferenced or freed.
    for (const TPrinterBin& bin : Printer().Capabilities().Bins)
      list->AddObject(bin.Name, reinterpret_cast<TObject*>(static_cast<intptr_t>(bin.Number)));
  } catch (const EPrinter&) {
    // No printer: no bins.
  }
}

// ---------------------------------------------------------------------------------------------
// One page.

int TWPPrinterEngine::CalcNeededSpace(TLine* line, TParagraph* par)
{
  // Tells by how many layout units the page starting at this line is taller than the text area.
  // Lines adding up to 15000 units in a room of 14400 give 600; a page that fits gives 0.
  if (!Text || !line || !par)
    return 0;
  int64_t sum = 0;
  TParagraph* p = par;
  TLine* l = line;
  do {
    // The first line itself starts a page, so it is exempt from the test; otherwise the sum would
    // end before it began.
    if (l != line && StartsPage(p, l))
      break;
    // Paragraphs that stand to the right of another share its height, so counting them would add
    // the same row twice.
    if (!p->Prop.Contains(paprIsRightPar))
      sum += l->Height;
  } while (NextTextLine(p, l));
  const int64_t needed = sum - Text->ScreenToTwip(PrintTextHeight);
  return static_cast<int>(std::clamp<int64_t>(needed, 0, INT_MAX));
}

// Paints the page with the canvas, origin, text size and resolutions its caller has put into the
// Print fields. False means that there is no such page, and PrintSelectedPages then ends the
// current range.
bool TWPPrinterEngine::PaintPrintedPage(int pageIndex, const TWPPrintedPageSteps& steps)
{
  if (!Text || pageIndex < 0)
    return false;
  TWPRTFTextInput& t = *Text;
  TCanvas* canvas = t.Canvas();
  const TTextHeader& h = t.Header();
  TWPCustomPrintPreprocessor* pre = Preprocessor;
  // A job fills this state in advance with its own page count; only a direct call has to count the
  // pages here.
  if (!t.PrintingState.Active)
    t.PrintingState = {true, pageIndex + 1, std::max(1, t.GetPageCount())};

  // Mirrored margins put the right margin on the left of every second page.
  int leftOrigin = PrintOrigin.X;
  // Equal settings cancel each other and shift nothing. With margins of 1440 left and 720 right at
  // 600 dpi, the second page moves by (720 - 1440) * 600 / 1440 = -300 pixels.
  if (h.MarginMirror() != PageMirror && pageIndex % 2 == 1)
    leftOrigin += TwipsToPixels(h.RightMargin() - h.LeftMargin(), PrintResX);

  TParagraph* par = nullptr;
  TLine* line = nullptr;
  int flat = 0;
  const int firstLineNumber = FindPageStart(pageIndex, par, line, flat);
  if (!par || !line)
    return false;
  // Walks on from the first line until another page starts. If the text ends before that, this is
  // the last page, which decides about its header and footer.
  bool lastPage = true;
  {
    TParagraph* p = par;
    TLine* l = line;
    while (lastPage && NextTextLine(p, l))
      lastPage = !StartsPage(p, l);
  }
  int needed = steps.Compress ? CalcNeededSpace(line, par) : 0;

  // The sheet is started only after the page is known to exist, so asking for a page past the end
  // does not feed out paper.
  if (steps.Sheets)
    StartSheet(pageIndex);

  const int page = line->Page;
  if (pre)
    pre->BeforePrintPage(page);
  if (steps.Events && t.OnPaintPage && !GetPrintOptions().Contains(wpDontPrintWatermark))
    t.OnPaintPage(FOwner, canvas, PrintPageRect, PrintResX, PrintResY, pageIndex, par, line, nullptr);
  if (steps.Events && PrintHeader && canvas) {
    canvas->SetTextAlign(0);
    canvas->Brush().SetStyle(bsSolid);
    canvas->Brush().SetColor(clWhite);
    PrintHeader(FOwner, canvas, leftOrigin, 0, PrintTextWidth, TwipsToPixels(h.TopMargin(), PrintResY),
                pageIndex + 1, firstLineNumber);
  }

  TRestoreOnExit<int> keepBorder(t.XBorder, leftOrigin);
  TRestoreOnExit<int> keepPage(t.CurrentPageNumber, page);
  // Vertical positions of the text are reckoned in layout units, while the origin is given in
  // pixels of the canvas.
  const int topOrigin = t.ScreenToTwip(PrintOrigin.Y);
  const int marginTop = t.LayoutY(h.TopMargin());
  // The header or footer text that prints on this page, laid out; none when it does not print.
  auto specialText = [&](TWPPagePropertyKind kind) -> TWPSpecialTextProperty* {
    const TWPPrintHeaderFooter when = t.PrintHeaderFooter;
    const bool onThisPage = when == wprOnAllPages || (when == wprNotOnFirstPage && page > 0) ||
                            (when == wprOnlyOnFirstPage && page == 0);
    if (!onThisPage || t.EditingHeaderFooter())
      return nullptr;
    if (lastPage && !PrintHeaderFooterOnLastPage.Contains(kind == wpIsHeader ? wprHeader : wprFooter))
      return nullptr;
    if (kind == wpIsHeader && page == 0 && NoFirstPageHeader)
      return nullptr;
    TWPSpecialTextProperty* text = t.FindSpecialText(page, kind, lastPage);
    if (!text || !text->FirstPar() || text->Empty())
      return nullptr;
    // Paragraphs with fields are set up again before the layout, since their text can differ from
    // page to page and the height taken below has to match what is painted.
    for (TParagraph* p = text->FirstPar(); p; p = p->Next)
      if (p->Prop.Contains(paprHasFields))
        t.ReInitializePar(p, nullptr);
    t.ReformatAllPar(text->FirstPar());
    text->CalcHeight();
    return text;
  };
  // Paints a special text's lines with its top at `top` (layout units on the canvas).
  auto paintSpecialText = [&](TWPSpecialTextProperty* text, int top) {
    TParagraph* first = text->FirstPar();
    // A line appears at its Top minus TopOffset. If the first line's Top is 0 and the wanted top
    // is 300, the offset becomes -300. The old offset returns afterwards, so the body is not
    // moved.
    TRestoreOnExit<int> offset(t.TopOffset, (first->FirstLine ? first->FirstLine->Top : 0) - top);
    for (TParagraph* p = first; p; p = p->Next)
      for (TLine* l = p->FirstLine; l; l = l->Next)
        t.Paint_line(p, l);
  };

  // The distance by which the body starts lower because of the header; it stays 0 without one.
  int g = 0;
  if (TWPSpecialTextProperty* header = specialText(wpIsHeader)) {
    const int height = header->Height;
    if (h.PrintHeaderFooterInPageMargins) {
      const int top = topOrigin - marginTop + t.LayoutY(h.MarginHeader());
      paintSpecialText(header, top);
      // A header inside the margin pushes the body only by what sticks out. With a header margin
      // of 720, a height of 1000 and a top margin of 1440 that is 280; a height of 500 gives a
      // negative value and so 0.
      g = std::max(0, t.LayoutY(h.MarginHeader()) + height - marginTop);
    } else {
      paintSpecialText(header, topOrigin);
      g = height + t.LayoutY(h.MarginHeader());
    }
  }

  // The lines of the page.
  TRestoreOnExit<int> keepOffset(t.TopOffset, line->Top - g - topOrigin);
  TParagraph* p = par;
  TLine* l = line;
  TParagraph* lastPar = par;
  TLine* lastLine = line;
  int lineNumber = firstLineNumber;
  int nextFlat = flat;
  bool nextPage = false;
  do {
    // The loop stops at the first line of the next page without painting it, leaving p and l on it
    // so that the page walk can record them.
    if (l != line && StartsPage(p, l)) {
      nextPage = true;
      break;
    }
    // Flat positions count the characters of a line plus one for the end of a paragraph: a last
    // line of 10 characters adds 11, an earlier line of 10 adds 10.
    nextFlat += l->Length + (l->Next ? 0 : 1);
    const int x = leftOrigin;
    int y = t.TwipToScreen(l->Top - t.TopOffset);
    if (pre) {
      const int before = y;
      pre->BeforePrintLine(x, y, p, l);
      // When the preprocessor moves y, the offset takes up the difference. The shift therefore
      // applies to this line and to all later lines of the page.
      t.TopOffset -= t.ScreenToTwip(y - before);
    }
    // Spreads the missing space over the lines, one layout unit each. With 3 units needed, the
    // lines move up by 1, 2, 3 and then stay at 3; a page with fewer lines than units makes up
    // only part of it.
    if (needed > 0) {
      ++t.TopOffset;
      --needed;
    }
    t.Paint_line(p, l);
    if (pre) {
      // The position is computed again because the compression step may have moved the line since
      // y was taken.
      int after = t.TwipToScreen(l->Top - t.TopOffset);
      pre->AfterPrintLine(x + t.TwipToScreen(t.Get_LineWidth(l)), after, p, l);
    }
    CurrentY = t.TwipToScreen(l->Top + l->Height - t.TopOffset);
    ++lineNumber;
    lastPar = p;
    lastLine = l;
  } while (NextTextLine(p, l));
  if (FPageWalk.Active) {
    // The painted page is remembered as well as the next one, because further copies of the same
    // page ask for its start again.
    FPageWalk.Painted = {pageIndex, par, line, flat, firstLineNumber};
    // At the end of the text the entry is emptied, so a stale start cannot be taken for the
    // following page.
    FPageWalk.Next = nextPage ? TWPPageStart{pageIndex + 1, p, l, nextFlat, lineNumber} : TWPPageStart{};
  }
  if (pre)
    pre->AfterPrintLastLine(leftOrigin + t.TwipToScreen(t.Get_LineWidth(lastLine)), CurrentY, lastPar, lastLine);
  t.PaintObjStack(false);

  if (TWPSpecialTextProperty* footer = specialText(wpIsFooter)) {
    const int height = footer->Height;
    // The text origin less the top margin is the upper edge of the page on this canvas; the page
    // height below it gives the lower edge.
    const int pageBottom = topOrigin - marginTop + t.LayoutY(h.GetLogPageHeight());
    const int bottom = h.PrintHeaderFooterInPageMargins ? pageBottom - t.LayoutY(h.MarginFooter())
                                                        : topOrigin + t.ScreenToTwip(PrintTextHeight);
    paintSpecialText(footer, bottom - height);
  }
  if (steps.Events && PrintFooter && canvas)
    PrintFooter(FOwner, canvas, leftOrigin, PrintOrigin.Y + PrintTextHeight, PrintTextWidth,
                TwipsToPixels(h.BottomMargin(), PrintResY), pageIndex + 1, lineNumber);
  PrintLineNumber = lineNumber - firstLineNumber;
  if (pre)
    pre->AfterPrintPage(WPPrintPageNumber);
  if (steps.Frame && DrawFrame && canvas) {
    canvas->Pen().SetColor(clBlack);
    canvas->Pen().SetStyle(psDash);
    // A width of 20 twips is one point, about 8 pixels at 600 dpi. Coarse devices still get at
    // least one pixel.
    canvas->Pen().SetWidth(std::max(1, TwipsToPixels(20, PrintResX)));
    canvas->Brush().SetStyle(bsClear);
    canvas->Rectangle(leftOrigin, PrintOrigin.Y, leftOrigin + PrintTextWidth, PrintOrigin.Y + PrintTextHeight);
    canvas->Pen().SetStyle(psSolid);
  }
  return true;
}

int TWPPrinterEngine::FindPageStart(int pageIndex, TParagraph*& par, TLine*& line, int& flat)
{
  // During a job the starts noted by PaintPrintedPage are used, so consecutive pages need no
  // search through the text. The pointers stay valid only as long as the layout does not change;
  // any other page is looked up by the engine.
  if (FPageWalk.Active)
    for (const TWPPageStart& known : {FPageWalk.Next, FPageWalk.Painted})
      if (known.Page == pageIndex && known.Line) {
        par = known.Par;
        line = known.Line;
        flat = known.Flat;
        return known.LineNumber;
      }
  return Text->GetPageStart(pageIndex, par, line, flat);
}

void TWPPrinterEngine::StartSheet(int pageIndex)
{
  const TTextHeader& h = Text->Header();
  bool reset = false;
  // The first sheet got its bin when the document was opened, so the bin is looked at only from
  // the second printed page on.
  if ((FirstPagePaperSource != 0 || OtherPagesPaperSource != 0) && WPPrintPageNumber > 0)
    reset = UpdatePrinterProperties(h.PageWidth(), h.PageHeight(), 0,
                                    pageIndex == 0 ? FirstPagePaperSource : OtherPagesPaperSource, h.Landscape());
  // The page break is left out when the settings were reset for this sheet. Clearing the flag
  // first keeps one break per finished page.
  if (WPNewNewPage && !reset) {
    WPNewNewPage = false;
    WPTPrinterWrapper->NewPage();
  }
}

// ---------------------------------------------------------------------------------------------
// Jobs.

bool TWPPrinterEngine::PrintPageSpecial(int pageIndex)
{
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  int flat = 0;
  // The lookup comes before StartSheet so that a page past the end returns false without feeding a
  // sheet.
  Text->GetPageStart(pageIndex, par, line, flat);
  if (!line)
    return false;
  StartSheet(pageIndex);
  TWPPrinterWrapper& wrapper = *WPTPrinterWrapper;
  // The zoom of 0 is replaced by 100 in PrintPageOnCanvas, as no stretch mode is given. With
  // borders in use, the margins less the physical offsets place the text on the sheet.
  return PrintPageOnCanvas(wrapper.GetCanvas(), Rect(0, 0, wrapper.PageWidth(), wrapper.PageHeight()), pageIndex,
                           TWPPrintPageModes{ppmUseBorders, ppmUseEvents}, 0);
}

bool TWPPrinterEngine::PrintPageCopies(int pageIndex, const std::function<bool(int)>& printPage)
{
  // The printing state is put back after each page, so the next page finds it inactive and fills
  // in its own number, while the copies of one page share it.
  TWPSettingGuard<TWPRTFTextPaint::TWPPrintingState> state(Text->PrintingState);
  const int passes = DriverCopies ? 1 : std::max(1, NumberOfCopies);
  for (int copy = 0; copy < passes; ++copy) {
    if (!printPage(pageIndex))
      return false;
    // These two are set per copy, not per page, so each copy gets its own sheet and counts as a
    // printed page.
    WPNewNewPage = true;
    ++WPPrintPageNumber;
  }
  return true;
}

void TWPPrinterEngine::PrintSelectedPages(const std::function<bool(int)>& printPage)
{
  for (const auto& pair : PageFilter) {
    if (pair[0] <= 0)
      continue;
    // A zero end marks a single page, which runs as a range of one.
    const int last = pair[1] != 0 ? pair[1] : pair[0];
    for (int n = pair[0]; n <= last; ++n) {
      // Odd and even refer to the one-based page number, while the painting call gets the
      // zero-based index n - 1.
      if ((PageSides == wpsOdd && n % 2 == 0) || (PageSides == wpsEven && n % 2 != 0))
        continue;
      // The abort state is read once per page and ends the whole job, not just this range. Copies
      // of a page already begun are still finished.
      if (AbortPrinting || WPTPrinterWrapper->Aborted())
        return;
      // A page that does not exist ends its range; the next range still prints.
      if (!PrintPageCopies(n - 1, printPage))
        break;
    }
  }
}

void TWPPrinterEngine::FillPreprocessor(TCanvas* canvas, int resX, int resY, int left, int top, int width,
                                        int height)
{
  if (!Preprocessor)
    return;
  Preprocessor->Canvas = canvas;
  Preprocessor->XPixelsPerInch = resX;
  Preprocessor->YPixelsPerInch = resY;
  Preprocessor->LeftOffset = left;
  Preprocessor->TopOffset = top;
  Preprocessor->TextWidth = width;
  Preprocessor->TextHeight = height;
}

void TWPPrinterEngine::PrintDocument(int fromPage, const std::function<void()>& pages)
{
  SetProvisionalTitle();
  // Only a document this job opens may be dropped.
  const bool ownsDocument = WPIsPrinting == 0 && !WPTPrinterWrapper->Printing();
  // This stands outside the try block: if it throws, the depth was not raised, and calling
  // EndPrint would be wrong.
  BeginPrintOnPage(fromPage);
  std::exception_ptr failure;
  try {
    if (RespectPhysicalMargins)
      GetPhysicalMargins();
    pages();
    // Pages that select nothing print nothing, not one blank sheet.
    if (ownsDocument && WPPrintPageNumber == 0)
      WPTPrinterWrapper->Abort();
  } catch (...) {
    // The error is held back so that the document is closed first. It takes precedence over one
    // from EndPrint.
    failure = std::current_exception();
  }
  // A failure to close the document is reported when nothing failed before.
  try {
    EndPrint();
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
  }
  if (failure)
    std::rethrow_exception(failure);
}

void TWPPrinterEngine::PrintPagesNormal(int fromPage, int toPage)
{
  if (!Text)
    return;
  TWPRTFTextInput& t = *Text;
  AbortPrinting = false;
  // The offsets start at zero and are filled only if RespectPhysicalMargins is set, once the
  // document is open and the printer has a canvas.
  TClearOffsets clear(PhysicalOffsetX, PhysicalOffsetY);
  // Declared first, the view comes back after the document is closed, also when the job fails.
  TWPPrintViewSaver saver(t);
  TRestoreOnExit<bool> running(t.PrintJobRunning, true);
  SetPagesFilter(fromPage, toPage);
  t.ClearMetricsCache();
  PrintDocument(fromPage, [&] {
    TCanvas* canvas = WPTPrinterWrapper->GetCanvas();
    const int resX = canvas->GetDeviceCaps(LOGPIXELSX);
    const int resY = canvas->GetDeviceCaps(LOGPIXELSY);
    canvas->Font().PixelsPerInch = resY;
    // Waiting mode keeps the text from being laid out or painted while canvas, width handling and
    // zoom change one after the other.
    t.PaintMode = WPPaintMode{prOnlyPaintLine, prWait};
    t.SetCanvas(canvas);
    t.FitToWindowHorz = false;
    t.Zoom = 100;
    t.PaintMode = WPPaintModePrinting;
    const TTextHeader& h = t.Header();
    PrintResX = resX;
    PrintResY = resY;
    // The canvas begins at the printable edge, so the physical offset comes off the margin: 1440
    // less 240 twips at 600 dpi is 500 pixels.
    PrintOrigin = Point(TwipsToPixels(h.LeftMargin() - PhysicalOffsetX, resX),
                        TwipsToPixels(h.TopMargin() - PhysicalOffsetY, resY));
    PrintTextWidth = TwipsToPixels(h.GetLogPageWidth() - h.LeftMargin() - h.RightMargin(), resX);
    PrintTextHeight = TwipsToPixels(h.GetLogPageHeight() - h.TopMargin() - h.BottomMargin(), resY);
    PrintPageRect = Rect(0, 0, TwipsToPixels(h.GetLogPageWidth(), resX), TwipsToPixels(h.GetLogPageHeight(), resY));
    t.XBorder = PrintOrigin.X;
    t.YBorder = 0;
    t.VisibleWidth = PrintPageRect.Right;
    t.VisibleHeight = PrintPageRect.Bottom;
    FillPreprocessor(canvas, resX, resY, PrintOrigin.X, PrintOrigin.Y, PrintTextWidth, PrintTextHeight);
    // The order matters: the new canvas is measured, then the page data and the layout are renewed
    // for it. The page count and page starts used below come from that layout.
    t.CanvasInit();
    t.UpdatePageInfo(false);
    t.ReformatAll();
    t.LeftOffset = 0;
    t.Set_TopOffset(nullptr);
    // The page count the pages show, counted once for the job rather than walking the text per page.
    const int pageCount = std::max(1, t.GetPageCount());
    // The layout stays as it is until the job ends: each page painted tells where the next starts.
    TRestoreOnExit<TWPPageWalk> walk(FPageWalk, TWPPageWalk{true, {}, {}});
    PrintSelectedPages([this, &t, pageCount](int i) {
      if (!t.PrintingState.Active)
        t.PrintingState = {true, i + 1, pageCount};
      return PaintPrintedPage(i, {true, true, true, true});
    });
  });
}

void TWPPrinterEngine::PrintPagesSpecial(int fromPage, int toPage)
{
  if (!Text)
    return;
  TWPRTFTextInput& t = *Text;
  AbortPrinting = false;
  TClearOffsets clear(PhysicalOffsetX, PhysicalOffsetY);
  TWPPrintViewSaver saver(t);
  SetPagesFilter(fromPage, toPage);
  // Text wrapped to the window has other page breaks than the printed pages, so it is laid out
  // again before any page is looked up.
  if (t.FitToWindowHorz) {
    t.FitToWindowHorz = false;
    t.UpdatePageInfo(false);
    t.ReformatAll();
  }
  // No page walk is set up here, because PrintPageOnCanvas changes canvas and view for every page
  // and restores them, so remembered page starts could not be relied on.
  PrintDocument(fromPage, [this] { PrintSelectedPages([this](int i) { return PrintPageSpecial(i); }); });
}

}  // namespace ampwise
