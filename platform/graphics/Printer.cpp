/*
 * Selects a printer, keeps its settings and metrics, and runs documents page by page through the
 * printer backend. TPrinter checks the order of calls and raises EPrinter; TPrinterSession does
 * the work and reports failure by return value or flag. The session is in state 0 (no metrics), 1
 * (metrics for measuring) or 2 (a document). Changed settings are marked, and reach the metrics
 * and the canvas at the next query outside a document or the next page inside one. BeginDoc opens
 * page 1, NewPage the following ones, and EndDoc or Abort goes back to state 0.
 */
#include "platform/graphics/Printer.h"

#include <algorithm>

#include "platform/core/Exceptions.h"

namespace ampwise {
namespace {

// The lengths of the names a driver reports for its bins and papers.
constexpr size_t BinNameLength = 24;
constexpr size_t PaperNameLength = 64;

std::string BackendErrorText()
{
  std::string text = PrinterBackend().LastError();
  return text.empty() ? "The printer reported an error." : text;
}

}  // namespace

// ---- TPrinterCanvas ----------------------------------------------------------------------------

int TPrinterCanvas::GetDeviceCaps(int index) const
{
  // FMetrics points into the session the canvas is attached to; a canvas without a session answers
  // 0 for the physical sizes.
  switch (index) {
  case PHYSICALWIDTH: return FMetrics ? FMetrics->PhysicalWidth : 0;
  case PHYSICALHEIGHT: return FMetrics ? FMetrics->PhysicalHeight : 0;
  case PHYSICALOFFSETX: return FMetrics ? FMetrics->PhysicalOffsetX : 0;
  case PHYSICALOFFSETY: return FMetrics ? FMetrics->PhysicalOffsetY : 0;
  default: return TCanvas::GetDeviceCaps(index);
  }
}

// ---- TPrinterSession: printers -----------------------------------------------------------------

TPrinterSession::~TPrinterSession()
{
  // The job is dropped while the canvas is still attached, so that the canvas lets go of the job's
  // page device first.
  AbortDoc();
  SetCanvas(nullptr);
}

TStringList* TPrinterSession::Printers()
{
  if (!FPrinters) {
    auto list = std::make_unique<TStringList>();
    std::vector<std::unique_ptr<TPrinterDeviceItem>> items;
    for (const AnsiString& name : PrinterBackend().Printers()) {
      items.push_back(std::make_unique<TPrinterDeviceItem>(name, "", ""));
      list->AddObject(name, items.back().get());
    }
    // The list holds plain pointers to the items, which FItems owns. Both are stored only when
    // complete, so an exception while listing leaves the next call to start again.
    FItems = std::move(items);
    FPrinters = std::move(list);
  }
  return FPrinters.get();
}

void TPrinterSession::Reset()
{
  AbortDoc();
  // Cleared first, since ReleasePrinter would otherwise leave the old settings in place.
  FKeepDevMode = false;
  ReleasePrinter();
  FPrinters.reset();
  FItems.clear();
  // -2 means that nothing was selected yet. It differs from -1, the request for the default
  // printer, which Select would otherwise take for the current index and ignore.
  FIndex = -2;
  FDeviceName.clear();
  FDriverName.clear();
  FPortName.clear();
  FDevModeChanged = false;
  FInvalid = false;
}

void TPrinterSession::ReleasePrinter()
{
  SetState(0);
  if (!FKeepDevMode)
    FDevMode.reset();
  FHasPrinter = false;
  FCapabilities = TPrinterCapabilities{};
}

void TPrinterSession::Load(int index)
{
  // Goes back to state 0 before the names and settings change, so no metrics of the previous
  // printer survive. Settings stored through KeepDevMode outlive this one load; the flag is
  // cleared at the end.
  ReleasePrinter();
  ++FLoads;
  const auto* item = static_cast<const TPrinterDeviceItem*>(Printers()->Objects(index));
  FIndex = index;
  FDeviceName = item->Device();
  FDriverName = item->Driver();
  FPortName = item->Output();
  TPrinterBackend& backend = PrinterBackend();
  FHasPrinter = backend.Capabilities(FDeviceName, FCapabilities);
  // A printer whose default settings cannot be read counts as no printer: ReleasePrinter also
  // takes back its capabilities. The index and names stay set.
  if (!FKeepDevMode && FHasPrinter) {
    TDevMode devMode;
    if (backend.DefaultDevMode(FDeviceName, devMode))
      FDevMode = devMode;
    else
      ReleasePrinter();
  }
  FDevModeChanged = false;
  FKeepDevMode = false;
}

void TPrinterSession::Select(int index)
{
  FInvalid = false;
  TStringList* printers = Printers();
  // An index outside the list leaves the current selection alone, and selecting the current
  // printer again does not reload its settings.
  if (index == FIndex || index >= printers->Count() || index < -1)
    return;
  if (index == -1) {
    if (printers->Count() == 0)
      return;
    const AnsiString preferred = PrinterBackend().DefaultPrinter();
    // The last printer stands in when the backend names no default or an unlisted one. With three
    // printers, a default found second gives index 1, an unlisted one gives 2.
    index = printers->Count() - 1;
    if (!preferred.empty())
      for (int i = 0; i < printers->Count(); ++i)
        if (SameText(static_cast<const TPrinterDeviceItem*>(printers->Objects(i))->Device(), preferred)) {
          index = i;
          break;
        }
  }
  Load(index);
}

int TPrinterSession::Find(const AnsiString& name, bool exact)
{
  TStringList* printers = Printers();
  // An exact search compares the device name alone unless the name contains " on ", when it is
  // looked for within "device on port". An inexact one ignores case and accepts any part: "las"
  // finds "Laser". The first match wins.
  const bool withPort = Pos(" on ", name) > 0;
  const AnsiString upper = UpperCase(name);
  for (int i = 0; i < printers->Count(); ++i) {
    const auto* item = static_cast<const TPrinterDeviceItem*>(printers->Objects(i));
    const AnsiString full = item->Device() + " on " + item->Output();
    bool match;
    if (exact && !withPort)
      match = item->Device() == name;
    else if (exact)
      match = Pos(name, full) > 0;
    else
      match = Pos(upper, UpperCase(full)) > 0;
    if (match)
      return i;
  }
  return -1;
}

// ---- TPrinterSession: context and metrics ------------------------------------------------------

void TPrinterSession::SetCanvas(TPrinterCanvas* canvas)
{
  // The old canvas must forget FMetrics before it is replaced, as it may outlive the session.
  if (FCanvas)
    FCanvas->SetMetrics(nullptr);
  FCanvas = canvas;
  if (FCanvas)
    FCanvas->SetMetrics(&FMetrics);
}

void TPrinterSession::DetachCanvas()
{
  if (FCanvas) {
    FCanvas->Release();
    FCanvas->SetDevice(nullptr);
  }
}

bool TPrinterSession::FetchMetrics()
{
  // ValidPrinter comes first because the settings are dereferenced right after. A failure leaves
  // zeroed metrics rather than half-filled ones.
  if (!ValidPrinter() || !PrinterBackend().Metrics(FDeviceName, *FDevMode, FMetrics)) {
    FInvalid = true;
    FMetrics = TDeviceMetrics{};
    return false;
  }
  UpdateCanvasResolution();
  return true;
}

void TPrinterSession::UpdateCanvasResolution()
{
  if (!FCanvas)
    return;
  // Zero would be no usable resolution, so 100 stands in; a printer reporting 600 gives 600.
  const int dpi = FMetrics.LogPixelsY ? FMetrics.LogPixelsY : 100;
  FCanvas->Font().PixelsPerInch = dpi;
  FCanvas->SetPixelsPerInch(dpi);
}

void TPrinterSession::SetState(int state)
{
  // Asking for state 1 during a document keeps state 2, since its metrics serve for measuring too.
  if (state == FState || (state == 1 && FState == 2))
    return;
  // Each real change passes through 0, so going from 1 to 2 fetches the metrics afresh, and a
  // failure leaves the session in state 0. Callers therefore compare State() afterwards.
  if (FState != 0) {
    DetachCanvas();
    FMetrics = TDeviceMetrics{};
    FState = 0;
  }
  if ((state == 1 || state == 2) && ValidPrinter() && FetchMetrics())
    FState = state;
}

void TPrinterSession::ApplyChanges()
{
  if (!FDevModeChanged)
    return;
  // In state 0 there is nothing to refresh: the next SetState reads the current settings anyway.
  if (FState != 0)
    FetchMetrics();
  FDevModeChanged = false;
}

// ---- TPrinterSession: documents ----------------------------------------------------------------

bool TPrinterSession::StartDoc(const AnsiString& title, const std::string& outputFile)
{
  FOnPage = false;
  if (!ValidPrinter())
    return false;
  FJob = PrinterBackend().StartDoc(FDeviceName, *FDevMode, title, outputFile);
  return FJob != nullptr;
}

bool TPrinterSession::OpenPage()
{
  // The settings are handed over for each page, which is how a change between pages takes effect
  // within one job.
  if (!FJob || !FJob->StartPage(*FDevMode))
    return false;
  if (FCanvas)
    FCanvas->SetDevice(FJob->PageDevice());
  FOnPage = true;
  return true;
}

bool TPrinterSession::ClosePage()
{
  FOnPage = false;
  // The page device belongs to the job, so the canvas is detached before the page ends. EndDoc and
  // AbortDoc keep the same order before they destroy the job.
  DetachCanvas();
  return !FJob || FJob->EndPage();
}

bool TPrinterSession::EndDoc()
{
  FOnPage = false;
  DetachCanvas();
  bool ended = true;
  if (FJob)
    ended = FJob->EndDoc();
  FJob.reset();
  return ended;
}

void TPrinterSession::AbortDoc()
{
  FOnPage = false;
  DetachCanvas();
  if (FJob)
    FJob->AbortDoc();
  FJob.reset();
}

bool TPrinterSession::PassThrough(std::string_view bytes) { return FJob && FJob->PassThrough(bytes); }

// ---- TPrinter ----------------------------------------------------------------------------------

TPrinter::TPrinter() : FCanvas(std::make_unique<TPrinterCanvas>()) { FSession.SetCanvas(FCanvas.get()); }

TPrinter::~TPrinter()
{
  // Detaches the canvas here, so that the session's own destructor finds none to touch, whichever
  // member is destroyed first.
  FSession.AbortDoc();
  FSession.SetCanvas(nullptr);
}

void TPrinter::CheckPrinting(bool printing) const
{
  if (FPrinting != printing)
    throw EPrinter(printing ? "Printing not in progress" : "Printing in progress");
}

void TPrinter::Fail() { throw EPrinter(BackendErrorText()); }

void TPrinter::EndJob()
{
  // Resets the printer's side only; the session's job must already be ended or aborted. The file
  // name goes too, so it applies to one document.
  FSession.SetState(0);
  FPrinting = false;
  FPageNumber = 0;
  FOutputFileName.clear();
}

TStrings* TPrinter::Printers() { return FSession.Printers(); }

void TPrinter::Refresh()
{
  CheckPrinting(false);
  FSession.Reset();
}

int TPrinter::PrinterIndex()
{
  // The default printer is selected on first need, not at construction.
  if (FSession.Index() < 0)
    FSession.Select(-1);
  if (FSession.Index() < 0)
    throw EPrinter("There is no default printer currently selected");
  return FSession.Index();
}

void TPrinter::SetPrinterIndex(int index)
{
  CheckPrinting(false);
  if (index != -1 && (index < 0 || index >= FSession.Printers()->Count()))
    throw EPrinter("Printer index out of range");
  FSession.Select(index);
}

void TPrinter::GetPrinter(AnsiString& device, AnsiString& driver, AnsiString& port, TDevMode*& devMode)
{
  PrinterIndex();
  device = FSession.DeviceName();
  driver = FSession.DriverName();
  port = FSession.PortName();
  // These are the session's live settings, not a copy. After editing them, pass them to
  // ResetDevMode or SetPrinter so that the metrics follow.
  devMode = FSession.DevMode();
}

void TPrinter::SetPrinter(const AnsiString& device, const AnsiString&, const AnsiString&, const TDevMode* devMode)
{
  CheckPrinting(false);
  const int index = FSession.Find(device, true);
  if (index < 0)
    throw EPrinter("Printer selected is not valid");
  if (devMode) {
    // Copied before the load: the caller may hand back the live settings of GetPrinter.
    const TDevMode kept = *devMode;
    // For the printer already loaded, the settings are replaced in place and marked; a load is
    // needed only for another printer. Without settings, the load below brings back the printer's
    // defaults.
    if (index == FSession.Index() && FSession.DevMode()) {
      *FSession.DevMode() = kept;
      FSession.MarkChanged();
      return;
    }
    FSession.KeepDevMode(kept);
  }
  FSession.Load(index);
  if (!FSession.ValidPrinter())
    Fail();
}

bool TPrinter::ResetDevMode(const TDevMode& devMode)
{
  PrinterIndex();
  TDevMode* current = FSession.DevMode();
  if (!current)
    Fail();
  // The caller may have edited the pointer from GetPrinter, in which case the settings are already
  // in place and only need marking.
  if (current != &devMode)
    *current = devMode;
  FSession.MarkChanged();
  // False means the change waits for the next page or query; true means a new page was started
  // with it. A change on page 2 continues on page 3.
  if (!FPrinting || !FSession.OnPage())
    return false;
  NewPage();
  return true;
}

TPrinterCapabilities TPrinter::Capabilities()
{
  // Unlike PrinterIndex, having no printer is no error here and gives empty capabilities.
  if (FSession.Index() < 0)
    FSession.Select(-1);
  if (!FSession.HasPrinter())
    return {};
  TPrinterCapabilities capabilities = FSession.Capabilities();
  // Shortens the names in the returned copy only: a bin name of 30 characters is cut to 24.
  for (TPrinterBin& bin : capabilities.Bins)
    if (bin.Name.size() > BinNameLength)
      bin.Name.resize(BinNameLength);
  for (TPrinterPaper& paper : capabilities.Papers)
    if (paper.Name.size() > PaperNameLength)
      paper.Name.resize(PaperNameLength);
  return capabilities;
}

void TPrinter::SetOutputFileName(const AnsiString& value)
{
  CheckPrinting(false);
  FOutputFileName = value;
}

int TPrinter::Copies()
{
  PrinterIndex();
  const TDevMode* devMode = FSession.DevMode();
  if (!devMode)
    Fail();
  return devMode->dmCopies > 0 ? devMode->dmCopies : 1;
}

void TPrinter::SetCopies(int value)
{
  CheckPrinting(false);
  PrinterIndex();
  TDevMode* devMode = FSession.DevMode();
  if (!devMode)
    Fail();
  // Kept within what dmCopies can hold: 0 becomes 1 and 40000 becomes 32767.
  devMode->dmCopies = static_cast<int16_t>(std::clamp(value, 1, int{INT16_MAX}));
  FSession.MarkChanged();
}

TPrinterOrientation TPrinter::Orientation()
{
  PrinterIndex();
  const TDevMode* devMode = FSession.DevMode();
  if (!devMode)
    Fail();
  return devMode->dmOrientation == DMORIENT_LANDSCAPE ? TPrinterOrientation::poLandscape
                                                      : TPrinterOrientation::poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation value)
{
  CheckPrinting(false);
  PrinterIndex();
  TDevMode* devMode = FSession.DevMode();
  if (!devMode)
    Fail();
  devMode->dmOrientation = value == TPrinterOrientation::poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  FSession.MarkChanged();
}

void TPrinter::EnsureContext()
{
  PrinterIndex();
  if (FSession.State() == 0) {
    FSession.SetState(1);
    if (FSession.State() == 0)
      Fail();
  }
  // Inside a document the settings reach the metrics with the next page.
  if (FSession.State() == 1 && FSession.DevModeChanged()) {
    FSession.ApplyChanges();
    if (FSession.Invalid())
      Fail();
  }
}

void TPrinter::BeginDoc()
{
  CheckPrinting(false);
  // Covers only the steps before the document exists; later failures clear the file name through
  // EndJob.
  try {
    EnsureContext();
    FSession.SetState(2);
    if (FSession.State() != 2)
      Fail();
  } catch (const EPrinter&) {
    // The output file was meant for this document only.
    FOutputFileName.clear();
    throw;
  }
  FPrinting = true;
  FAborted = false;
  FPageNumber = 0;
  if (!FSession.StartDoc(FTitle, FOutputFileName) || !FSession.OpenPage()) {
    // The error text is read before the abort calls the backend again, so that it describes the
    // failure itself.
    const std::string text = BackendErrorText();
    FSession.AbortDoc();
    EndJob();
    throw EPrinter(text);
  }
  FPageNumber = 1;
}

void TPrinter::NewPage()
{
  CheckPrinting(true);
  bool ok = !FSession.OnPage() || FSession.ClosePage();
  // Changed settings are applied between the pages, when the canvas has no device, so the new page
  // opens with matching metrics.
  if (ok && FSession.DevModeChanged()) {
    FSession.ApplyChanges();
    ok = !FSession.Invalid();
  }
  ok = ok && FSession.OpenPage();
  if (!ok) {
    const std::string text = BackendErrorText();
    FSession.AbortDoc();
    EndJob();
    throw EPrinter(text);
  }
  // Counted only once the page is open; a failure has already reset the number to 0.
  ++FPageNumber;
}

void TPrinter::EndDoc()
{
  // After Abort, the EndDoc that usually closes the caller's printing code does nothing. BeginDoc
  // clears the flag.
  if (FAborted && !FPrinting)
    return;
  CheckPrinting(true);
  const bool pageEnded = !FSession.OnPage() || FSession.ClosePage();
  if (!pageEnded) {
    const std::string text = BackendErrorText();
    FSession.AbortDoc();
    EndJob();
    throw EPrinter(text);
  }
  const bool ended = FSession.EndDoc();
  EndJob();
  if (!ended)
    Fail();
}

void TPrinter::Abort()
{
  CheckPrinting(true);
  FSession.AbortDoc();
  EndJob();
  FAborted = true;
}

TCanvas* TPrinter::Canvas()
{
  // The canvas is returned even without a printer. Outside a document it first gets the current
  // metrics, so text can be measured before BeginDoc.
  if (!FPrinting) {
    if (FSession.Index() < 0)
      FSession.Select(-1);
    if (FSession.ValidPrinter()) {
      if (FSession.State() == 0)
        FSession.SetState(1);
      FSession.ApplyChanges();
    }
  }
  return FCanvas.get();
}

int TPrinter::PageWidth() { return GetDeviceCaps(HORZRES); }

int TPrinter::PageHeight() { return GetDeviceCaps(VERTRES); }

int TPrinter::GetDeviceCaps(int index)
{
  // Selects a printer and fetches metrics where needed, or raises, so the values below are those
  // of a real printer.
  EnsureContext();
  const TDeviceMetrics& metrics = FSession.Metrics();
  switch (index) {
  case LOGPIXELSX: return metrics.LogPixelsX;
  case LOGPIXELSY: return metrics.LogPixelsY;
  case HORZRES: return metrics.HorzRes;
  case VERTRES: return metrics.VertRes;
  case PHYSICALWIDTH: return metrics.PhysicalWidth;
  case PHYSICALHEIGHT: return metrics.PhysicalHeight;
  case PHYSICALOFFSETX: return metrics.PhysicalOffsetX;
  case PHYSICALOFFSETY: return metrics.PhysicalOffsetY;
  case NUMCOLORS: return metrics.NumColors;
  case TECHNOLOGY: return metrics.CharacterStream ? DT_CHARSTREAM : DT_RASPRINTER;
  default: return 0;
  }
}

// ---- the process's printer ---------------------------------------------------------------------

TPrinter& Printer()
{
  static std::unique_ptr<TPrinter> printer;
  static unsigned generation = 0;
  if (!printer) {
    printer = std::make_unique<TPrinter>();
    generation = PrinterBackendGeneration();
  } else if (generation != PrinterBackendGeneration() && !printer->Printing()) {
    // Refresh raises during a document, so after a backend change the old list stays until
    // printing ends. The generation is stored after Refresh, so a failed one is tried again.
    printer->Refresh();
    generation = PrinterBackendGeneration();
  }
  return *printer;
}

}  // namespace ampwise
