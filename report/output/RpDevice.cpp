/*
 * Implements the devices a report measures and prints on: a base with a simple page size, a render
 * device that measures text, and a printer device working through FSession. Printer settings are
 * edited in the session's device mode and marked as changed, then applied when a context is needed
 * or between pages. A job runs from BeginDoc through NewPage or FinishPage to EndDoc or AbortDoc,
 * and the Printing flag decides which calls are allowed. The free functions at the end share one
 * global device, created on first use.
 */
#include "report/output/RpDevice.h"

#include "platform/core/Hooks.h"
#include "platform/core/PrintDialogRequests.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpFontCache.h"

namespace ampwise {
namespace {

const char* const NotPrintingText = "Invalid method call.  Device is not printing.";
const char* const AlreadyPrintingText = "Invalid method call.  Device already printing.";

// A function-local static is built on the first call, so it does not depend on the initialisation
// order of other globals.
std::unique_ptr<TRPBaseDevice>& GlobalDevice()
{
  static std::unique_ptr<TRPBaseDevice> device;
  return device;
}

// Rounds first and then checks the range, so an oversized page or width is not silently cut to 32
// bits.
int32_t RoundPixels(double value) { return CheckedInt32(static_cast<double>(Round(value))); }

// A device canvas starts with the report's default font (Arial, 10 points, black, default
// charset), so a report's first style change before any SetFont keeps that face and size.
void SetDefaultCanvasFont(TCanvas& canvas, int pixelsPerInch)
{
  TFont& font = canvas.Font();
  font.PixelsPerInch = pixelsPerInch;
  font.SetName("Arial");
  font.SetColor(clBlack);
  font.SetCharset(DEFAULT_CHARSET);
  font.SetSize(10);
}

// The first entry of `names` that is `name` (exact, case-sensitive) or contains it ignoring case.
int FindByName(const TStrings& names, const AnsiString& name, bool exact)
{
  // The first match wins: a loose search for "A4" stops at "A4 Small" if that entry comes earlier.
  // Pos counts from 1, so 0 means not contained.
  const AnsiString upper = UpperCase(name);
  for (int i = 0; i < names.Count(); ++i)
    if (exact ? names.Strings(i) == name : Pos(upper, UpperCase(names.Strings(i))) > 0)
      return i;
  return -1;
}

}  // namespace

// ---- TRPBaseDevice -----------------------------------------------------------------------------

TRPBaseDevice::TRPBaseDevice() { InitPageSize(); }

// Letter size, 8.5 by 11 inches, in device pixels: 5100 by 6600 at 600 dpi.
void TRPBaseDevice::InitPageSize()
{
  FPageWidth = RoundPixels(GetXDPI() * 8.5);
  FPageHeight = RoundPixels(GetYDPI() * 11.0);
}

// The base has no list of bins to check against, so it accepts any name and ignores `exact`.
bool TRPBaseDevice::SelectBin(const AnsiString& name, bool exact)
{
  FBinName = name;
  return true;
}

bool TRPBaseDevice::SelectPaper(const AnsiString& name, bool exact)
{
  FPaperName = name;
  return true;
}

// An explicit size needs both width and length, in tenths of a millimetre (254 to the inch): 2100
// at 600 dpi gives 4961 pixels. If either is 0, `number` selects a table row instead.
bool TRPBaseDevice::SetPaperSize(int number, int width, int length)
{
  if (width != 0 && length != 0) {
    FPageWidth = RoundPixels(GetXDPI() * static_cast<double>(width) / 254);
    FPageHeight = RoundPixels(GetYDPI() * static_cast<double>(length) / 254);
    return true;
  }
  for (const TPaperSizeNameRec& row : TPaperSizeName)
    if (row.Number == number) {
      FPageWidth = RoundPixels(GetXDPI() * row.Width);
      FPageHeight = RoundPixels(GetYDPI() * row.Height);
      return true;
    }
  // An unknown number is not a failure here: the page falls back to Letter size.
  FPageWidth = RoundPixels(GetXDPI() * 8.5);
  FPageHeight = RoundPixels(GetYDPI() * 11.0);
  return true;
}

// The sized font is ignored at this level; the render and printer devices measure with it.
int32_t TRPBaseDevice::TextWidth(std::string_view text, const TSizedFont&) { return TextWidth(text); }

// ---- TRPRenderDevice ---------------------------------------------------------------------------

TRPRenderDevice::TRPRenderDevice() : FCanvas(std::make_unique<TMeasureCanvas>(600))
{
  SetDefaultCanvasFont(*FCanvas, 600);
  // This device counts as printing from construction on, without a BeginDoc.
  Printing = true;
  InitPageSize();
}

TRPRenderDevice::~TRPRenderDevice() = default;

int32_t TRPRenderDevice::TextWidth(std::string_view text) { return FontManager().TextWidth(FCanvas->Font(), text); }

int32_t TRPRenderDevice::TextWidth(std::string_view text, const TSizedFont& deviceFont)
{
  // Empty text measures 1 pixel, not 0, the same floor that the last line applies to a zero width.
  if (text.empty())
    return 1;
  // The cache keeps widths by face and style, which the canvas font shares with the device font;
  // the size is the device font's em in points, the width its horizontal stretch.
  const int p = GetXDPI();
  // Pixels per em become points: 83 at 600 dpi gives 9.96.
  const double s = deviceFont.Ppem() * 72.0 / p;
  int32_t width = FontManager().GetHandler(FCanvas->Font())->TextWidth(text, p, s);
  // Applies the horizontal stretch: a width of 200 with PpemX 40 and Ppem 50 becomes 160. The test
  // for a positive Ppem also prevents a division by zero.
  if (deviceFont.Ppem() > 0 && deviceFont.PpemX() != deviceFont.Ppem())
    width = CheckedInt32(static_cast<double>(Round(width * deviceFont.PpemX() / deviceFont.Ppem())));
  return width == 0 ? 1 : width;
}

// ---- TRPPrinterCanvas --------------------------------------------------------------------------

TRPPrinterCanvas::TRPPrinterCanvas(TRPPrinterDevice& device) : FDevice(device)
{
  // Asking for the resolution runs EnsureContext, so creating the canvas can select a printer and
  // apply pending settings.
  const int dpi = device.GetYDPI();
  SetDefaultCanvasFont(*this, dpi);
  SetPixelsPerInch(dpi);
}

// ---- TRPPrinterDevice: printers ----------------------------------------------------------------

TRPPrinterDevice::TRPPrinterDevice() { InitPageSize(); }

// Drops a job still open, then detaches the canvas so that the session does not keep a pointer to
// an object about to be destroyed.
TRPPrinterDevice::~TRPPrinterDevice()
{
  FSession.AbortDoc();
  FSession.SetCanvas(nullptr);
}

// Guards the calls that must not run during a job, such as changing the printer, the paper size or
// the output file.
void TRPPrinterDevice::CheckNotPrinting() const
{
  if (Printing)
    RaiseReportError(Translate(AlreadyPrintingText));
}

void TRPPrinterDevice::CheckPrinting() const
{
  if (!Printing)
    RaiseReportError(Translate(NotPrintingText));
}

TStrings* TRPPrinterDevice::GetPrinters() { return LoadPrinterList(); }

// The cached lists belong to one printer load. When the load count has moved on they are
// destroyed, so pointers returned earlier by GetFonts, GetBins or GetPapers must not be kept
// across a printer change.
void TRPPrinterDevice::DropOldLists()
{
  if (FListsLoad == FSession.LoadCount())
    return;
  FFonts.reset();
  FBins.reset();
  FPapers.reset();
  FListsLoad = FSession.LoadCount();
}

// Not a plain getter: while the session index is -2 it first makes a selection with -1. Any index
// still negative afterwards is reported as -1.
int TRPPrinterDevice::GetPrinterIndex()
{
  if (FSession.Index() == -2)
    SetPrinterIndex(-1);
  return FSession.Index() < 0 ? -1 : FSession.Index();
}

void TRPPrinterDevice::SetPrinterIndex(int index)
{
  CheckNotPrinting();
  FSession.Select(index);
  DropOldLists();
}

// The job check comes before the search, so a call while printing raises even for an unknown name.
// When no printer matches, the current selection stays.
bool TRPPrinterDevice::SelectPrinter(const AnsiString& name, bool exact)
{
  CheckNotPrinting();
  const int index = FSession.Find(name, exact);
  if (index < 0)
    return false;
  SetPrinterIndex(index);
  return true;
}

// Selects a printer first if need be. The result can be null, which the setters and getters below
// test for.
TDevMode* TRPPrinterDevice::DevMode()
{
  GetPrinterIndex();
  return FSession.DevMode();
}

TDevMode* TRPPrinterDevice::GetDevMode() { return DevMode(); }

void TRPPrinterDevice::SetOutputFile(const AnsiString& name)
{
  CheckNotPrinting();
  FOutputFile = name;
}

// A failed selection is remembered through SetInvalid, so later calls return at the first test
// instead of trying again.
bool TRPPrinterDevice::NoPrinters()
{
  if (FSession.Invalid() || LoadPrinterList()->Count() == 0)
    return true;
  if (GetPrinterIndex() < 0) {
    FSession.SetInvalid();
    return true;
  }
  return FSession.Invalid();
}

bool TRPPrinterDevice::PrinterSetupDialog(const std::string& fixedPaper)
{
  SetDeviceState(1);
  TPrinterSetupRequest request;
  request.PrinterName = FSession.DeviceName();
  request.FixedPaper = fixedPaper;
  // The dialog works on a copy, so cancelling leaves the session's settings as they were.
  if (TDevMode* devMode = DevMode())
    request.DevMode = *devMode;
  bool ok = ExecutePrinterSetupDialog(request);
  if (ok) {
    // Handed over before the selection, so that the printer SelectPrinter loads can take up the
    // settings chosen in the dialog.
    FSession.KeepDevMode(request.DevMode);
    SelectPrinter(request.PrinterName, true);
    // A choice that names the selected printer loads nothing; its settings must not be kept for
    // the next printer loaded.
    FSession.ForgetKeptDevMode();
  }
  MarkChanged();
  return ok;
}

void TRPPrinterDevice::GetDeviceNames(AnsiString& device, AnsiString& driver, AnsiString& port)
{
  device = FSession.DeviceName();
  driver = FSession.DriverName();
  port = FSession.PortName();
}

// ---- contexts and metrics ----------------------------------------------------------------------

void TRPPrinterDevice::SetDeviceState(int state) { FSession.SetState(state); }

// Prepares the session for reading metrics: a printer is selected, state 0 is raised to 1, and
// pending changes are applied in state 1. During a job (state 2) changes wait for NewPage or
// FinishPage, so the open page keeps its settings.
void TRPPrinterDevice::EnsureContext()
{
  GetPrinterIndex();
  if (FSession.State() == 0)
    FSession.SetState(1);
  if (FSession.State() == 1)
    FSession.ApplyChanges();
}

int TRPPrinterDevice::GetXDPI()
{
  EnsureContext();
  // A missing resolution reads as 100, so callers can divide by it.
  return FSession.Metrics().LogPixelsX ? FSession.Metrics().LogPixelsX : 100;
}

int TRPPrinterDevice::GetYDPI()
{
  EnsureContext();
  return FSession.Metrics().LogPixelsY ? FSession.Metrics().LogPixelsY : 100;
}

// Works out the unprintable border on each side in pixels. With a physical width of 5100, a left
// offset of 100 and 4900 printable pixels, the right border is 100.
void TRPPrinterDevice::GetWaste(TRect& waste)
{
  EnsureContext();
  waste.Left = FSession.Metrics().PhysicalOffsetX;
  waste.Top = FSession.Metrics().PhysicalOffsetY;
  waste.Right = FSession.Metrics().PhysicalWidth - waste.Left - FSession.Metrics().HorzRes;
  waste.Bottom = FSession.Metrics().PhysicalHeight - waste.Top - FSession.Metrics().VertRes;
}

int32_t TRPPrinterDevice::GetPageHeight()
{
  EnsureContext();
  return FSession.Metrics().VertRes;
}

int32_t TRPPrinterDevice::GetPageWidth()
{
  EnsureContext();
  return FSession.Metrics().HorzRes;
}

// Created once and kept by the device; the session gets only a pointer to it.
TCanvas* TRPPrinterDevice::GetCanvas()
{
  if (!FCanvas) {
    FCanvas = std::make_unique<TRPPrinterCanvas>(*this);
    FSession.SetCanvas(FCanvas.get());
  }
  return FCanvas.get();
}

// As in the render device, the result is at least 1 pixel, even for empty text.
int32_t TRPPrinterDevice::TextWidth(std::string_view text, const TSizedFont& deviceFont)
{
  EnsureContext();
  const int32_t width = text.empty() ? 0 : deviceFont.TextWidth(text);
  return width == 0 ? 1 : width;
}

int32_t TRPPrinterDevice::TextWidth(std::string_view text)
{
  EnsureContext();
  int32_t width = text.empty() ? 0 : GetCanvas()->TextWidth(text);
  return width == 0 ? 1 : width;
}

// EnsureContext goes first because it may load a printer; only then can DropOldLists tell whether
// the cached list is out of date.
TStrings* TRPPrinterDevice::GetBins()
{
  EnsureContext();
  DropOldLists();
  if (!FBins) {
    FBins = std::make_unique<TStringList>();
    for (const TPrinterBin& bin : FSession.Capabilities().Bins)
      FBins->Add(bin.Name);
  }
  return FBins.get();
}

TStrings* TRPPrinterDevice::GetPapers()
{
  EnsureContext();
  DropOldLists();
  if (!FPapers) {
    FPapers = std::make_unique<TStringList>();
    for (const TPrinterPaper& paper : FSession.Capabilities().Papers)
      FPapers->Add(paper.Name);
  }
  return FPapers.get();
}

// The list is filled in a local and stored only when complete, so an exception midway does not
// leave a partial list in the cache.
TStrings* TRPPrinterDevice::GetFonts()
{
  EnsureContext();
  DropOldLists();
  if (!FFonts) {
    auto fonts = std::make_unique<TStringList>();
    for (const AnsiString& face : FontService().GetFonts())
      fonts->Add(face);
    FFonts = std::move(fonts);
  }
  return FFonts.get();
}

// `index` is a position in the GetBins list, which is built in the order of the capabilities. An
// index outside it gives 0.
int TRPPrinterDevice::BinNumber(int index) const
{
  return index >= 0 && index < static_cast<int>(FSession.Capabilities().Bins.size()) ? FSession.Capabilities().Bins[index].Number : 0;
}

int TRPPrinterDevice::PaperNumber(int index) const
{
  return index >= 0 && index < static_cast<int>(FSession.Capabilities().Papers.size()) ? FSession.Capabilities().Papers[index].Number : 0;
}

// ---- settings ----------------------------------------------------------------------------------

uint8_t TRPPrinterDevice::GetOrientation()
{
  // The device mode counts orientations from 1 (portrait) and TOrientation from 0, hence the shift
  // by one; without settings the result is portrait.
  TDevMode* devMode = DevMode();
  return devMode ? static_cast<uint8_t>(devMode->dmOrientation - 1) : 0;
}

// Allowed during a job, unlike the paper size: the change takes effect when the next page is
// started. poDefault leaves the setting alone.
void TRPPrinterDevice::SetOrientation(uint8_t value)
{
  TDevMode* devMode = DevMode();
  if (!devMode || value == poDefault)
    return;
  const int16_t wanted = static_cast<int16_t>(value + 1);
  // The value counts only when its bit in dmFields is set, so an equal value without the bit is
  // still written.
  if (devMode->dmOrientation == wanted && (devMode->dmFields & DM_ORIENTATION))
    return;
  devMode->dmOrientation = wanted;
  devMode->dmFields |= DM_ORIENTATION;
  MarkChanged();
}

int32_t TRPPrinterDevice::GetMaxCopies()
{
  GetPrinterIndex();
  // At least one copy is reported, also without a printer.
  return FSession.HasPrinter() ? std::max(1, FSession.Capabilities().MaxCopies) : 1;
}

void TRPPrinterDevice::SetCopies(int32_t value)
{
  CheckNotPrinting();
  TDevMode* devMode = DevMode();
  if (!devMode || value <= 0 || value >= GetMaxCopies() || value > INT16_MAX)
    return;
  if (devMode->dmCopies == value && (devMode->dmFields & DM_COPIES))
    return;
  devMode->dmCopies = static_cast<int16_t>(value);
  devMode->dmFields |= DM_COPIES;
  MarkChanged();
}

// A stored count of 0 reads as one copy.
int32_t TRPPrinterDevice::GetCopies()
{
  TDevMode* devMode = DevMode();
  return devMode && devMode->dmCopies != 0 ? devMode->dmCopies : 1;
}

// Does nothing unless the settings already carry the duplex bit, so comparing the value alone is
// enough here. dupVertical (1) is stored as 2.
void TRPPrinterDevice::SetDuplex(uint8_t value)
{
  CheckNotPrinting();
  TDevMode* devMode = DevMode();
  if (!devMode || !SupportsDuplex())
    return;
  const int16_t wanted = static_cast<int16_t>(value + 1);
  if (devMode->dmDuplex == wanted)
    return;
  devMode->dmDuplex = wanted;
  devMode->dmFields |= DM_DUPLEX;
  MarkChanged();
}

// Stored values outside 1 to 3 read as simplex.
uint8_t TRPPrinterDevice::GetDuplex()
{
  TDevMode* devMode = DevMode();
  if (devMode && devMode->dmDuplex >= 1 && devMode->dmDuplex <= 3)
    return static_cast<uint8_t>(devMode->dmDuplex - 1);
  return dupSimplex;
}

// Follows SetDuplex: refused during a job, and ignored when the settings lack the collate bit.
void TRPPrinterDevice::SetCollate(bool value)
{
  CheckNotPrinting();
  TDevMode* devMode = DevMode();
  if (!devMode || !SupportsCollate())
    return;
  const int16_t wanted = value ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  if (devMode->dmCollate == wanted)
    return;
  devMode->dmCollate = wanted;
  devMode->dmFields |= DM_COLLATE;
  MarkChanged();
}

bool TRPPrinterDevice::GetCollate()
{
  TDevMode* devMode = DevMode();
  return devMode && devMode->dmCollate == DMCOLLATE_TRUE;
}

// May be called during a job; the new bin then applies from the next page. Returns false without
// settings or without a matching name, and true when the bin was selected already.
bool TRPPrinterDevice::SelectBin(const AnsiString& name, bool exact)
{
  TDevMode* devMode = DevMode();
  if (!devMode)
    return false;
  const int index = FindByName(*GetBins(), name, exact);
  if (index < 0)
    return false;
  const int16_t number = static_cast<int16_t>(BinNumber(index));
  if (devMode->dmDefaultSource != number || !(devMode->dmFields & DM_DEFAULTSOURCE)) {
    devMode->dmDefaultSource = number;
    devMode->dmFields |= DM_DEFAULTSOURCE;
    MarkChanged();
  }
  return true;
}

bool TRPPrinterDevice::SelectPaper(const AnsiString& name, bool exact)
{
  CheckNotPrinting();
  TDevMode* devMode = DevMode();
  if (!devMode)
    return false;
  const int index = FindByName(*GetPapers(), name, exact);
  if (index < 0)
    return false;
  const int16_t number = static_cast<int16_t>(PaperNumber(index));
  if (devMode->dmPaperSize != number || !(devMode->dmFields & DM_PAPERSIZE)) {
    devMode->dmPaperSize = number;
    devMode->dmFields |= DM_PAPERSIZE;
    MarkChanged();
  }
  return true;
}

// Without known limits the range is 1 to 32767, the largest value the 16-bit settings can hold. A
// zero Y limit takes the X value, so a minimum of 500 by 0 becomes 500 by 500.
void TRPPrinterDevice::GetPaperExtents(TPoint& minimum, TPoint& maximum)
{
  GetPrinterIndex();
  const bool known = FSession.HasPrinter() && FSession.Capabilities().HasExtents;
  minimum = known ? FSession.Capabilities().MinExtent : TPoint{1, 1};
  maximum = known ? FSession.Capabilities().MaxExtent : TPoint{32767, 32767};
  if (minimum.Y == 0)
    minimum.Y = minimum.X;
  if (maximum.Y == 0)
    maximum.Y = maximum.X;
}

bool TRPPrinterDevice::SetPaperSize(int number, int width, int length)
{
  CheckNotPrinting();
  TDevMode* devMode = DevMode();
  if (!devMode)
    return false;
  constexpr uint32_t paperFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  // Changes are made on a copy, so a refused size leaves the current settings untouched.
  TDevMode wanted = *devMode;
  if (width != 0 && length != 0) {
    // The settings hold 16-bit lengths: a larger size is one the printer cannot be given.
    if (width > INT16_MAX || length > INT16_MAX)
      return false;
    // A custom size already in force is accepted without testing it against the printer's limits
    // again.
    const bool already = devMode->dmPaperSize == DMPAPER_USER && devMode->dmPaperWidth == width &&
                         devMode->dmPaperLength == length;
    if (!already) {
      TPoint minimum, maximum;
      GetPaperExtents(minimum, maximum);
      if (width < minimum.X || width > maximum.X || length < minimum.Y || length > maximum.Y)
        return false;
    }
    wanted.dmPaperSize = DMPAPER_USER;
    wanted.dmPaperWidth = static_cast<int16_t>(width);
    wanted.dmPaperLength = static_cast<int16_t>(length);
  } else {
    // By number only papers the printer lists are accepted, where the base device would fall back
    // to Letter.
    if (!SupportsPaper(number))
      return false;
    wanted.dmPaperSize = static_cast<int16_t>(number);
    // Clears the measurements of an earlier custom size so that only the paper number describes
    // the sheet.
    wanted.dmPaperWidth = 0;
    wanted.dmPaperLength = 0;
  }
  wanted.dmFields |= paperFields;
  // Marks a change only when something differs, so repeating the same size does not cause the
  // settings to be applied again.
  if (!(wanted == *devMode)) {
    *devMode = wanted;
    MarkChanged();
  }
  return true;
}

// Two conditions must hold: the settings carry the paper-source bit, and the printer lists this
// bin number.
bool TRPPrinterDevice::SupportsBin(int bin)
{
  TDevMode* devMode = DevMode();
  if (!devMode || !(devMode->dmFields & DM_DEFAULTSOURCE))
    return false;
  for (const TPrinterBin& b : FSession.Capabilities().Bins)
    if (b.Number == bin)
      return true;
  return false;
}

bool TRPPrinterDevice::SupportsPaper(int paper)
{
  TDevMode* devMode = DevMode();
  if (!devMode || !(devMode->dmFields & DM_PAPERSIZE))
    return false;
  for (const TPrinterPaper& p : FSession.Capabilities().Papers)
    if (p.Number == paper)
      return true;
  return false;
}

// The bit in dmFields stands for the ability itself; the current orientation value does not
// matter.
bool TRPPrinterDevice::SupportsOrientation()
{
  TDevMode* devMode = DevMode();
  return devMode && (devMode->dmFields & DM_ORIENTATION);
}

bool TRPPrinterDevice::SupportsDuplex()
{
  TDevMode* devMode = DevMode();
  return devMode && (devMode->dmFields & DM_DUPLEX);
}

bool TRPPrinterDevice::SupportsCollate()
{
  TDevMode* devMode = DevMode();
  return devMode && (devMode->dmFields & DM_COLLATE);
}

// ---- jobs and pages ----------------------------------------------------------------------------

void TRPPrinterDevice::FailJob()
{
  // The reason is read before AbortDoc, which could replace the backend's last error. The job
  // state is then cleared before raising, so a new job can be started afterwards; control does not
  // return to the caller.
  const std::string reason = PrinterBackend().LastError();
  FSession.AbortDoc();
  SetDeviceState(0);
  Printing = false;
  Aborted = false;
  FOutputFile.clear();
  RaiseReportError(Translate(reason.empty() ? "The printer reported an error." : AnsiString(reason)));
}

// The canvas is created and registered first, so the session has one when the page opens.
void TRPPrinterDevice::OpenPage()
{
  GetCanvas();
  if (!FSession.OpenPage())
    FailJob();
}

void TRPPrinterDevice::ClosePage()
{
  if (!FSession.ClosePage())
    FailJob();
}

// Pending settings are applied before the move to state 2, so the job opens with them. Printing is
// set before StartDoc, and FailJob clears it again if that fails.
void TRPPrinterDevice::StartJob()
{
  CheckNotPrinting();
  GetPrinterIndex();
  FSession.ApplyChanges();
  SetDeviceState(2);
  // Raises directly instead of through FailJob, because Printing is not set yet and no document
  // has been started.
  if (FSession.State() != 2)
    RaiseReportError(Translate(AnsiString(PrinterBackend().LastError())));
  Printing = true;
  Aborted = false;
  GetCanvas();
  // The canvas may date from an earlier printer or resolution, so it is brought in line before
  // drawing starts.
  FSession.UpdateCanvasResolution();
  if (!FSession.StartDoc(Title, FOutputFile))
    FailJob();
}

void TRPPrinterDevice::BeginDoc()
{
  StartJob();
  OpenPage();
}

// The order matters: the old page is closed under its own settings, then changes such as a new
// orientation are applied, and only then does the next page open.
void TRPPrinterDevice::NewPage()
{
  CheckPrinting();
  if (FSession.OnPage())
    ClosePage();
  FSession.ApplyChanges();
  OpenPage();
}

// Like NewPage, but can leave the job without an open page. NewPage and EndDoc both test OnPage,
// so either may follow.
void TRPPrinterDevice::FinishPage(bool startAnother)
{
  CheckPrinting();
  if (FSession.OnPage())
    ClosePage();
  FSession.ApplyChanges();
  if (startAnother)
    OpenPage();
}

// Closes an open page before ending the document, then resets the state, the flags and the output
// file, so a file name serves one job only.
void TRPPrinterDevice::EndDoc()
{
  CheckPrinting();
  if (FSession.OnPage())
    ClosePage();
  // An aborted job was dropped already.
  if (!Aborted && !FSession.EndDoc())
    FailJob();
  FSession.AbortDoc();
  SetDeviceState(0);
  Printing = false;
  Aborted = false;
  FOutputFile.clear();
}

// Setting Aborted makes EndDoc skip the normal end of the document and do just the cleanup, which
// clears the flag again.
void TRPPrinterDevice::AbortDoc()
{
  CheckPrinting();
  FSession.AbortDoc();
  Aborted = true;
  EndDoc();
}

// The view is built with an explicit length, so zero bytes in the data are passed on too. Null
// data is ignored.
void TRPPrinterDevice::SendPassThrough(const void* data, uint16_t count)
{
  if (!data)
    return;
  // A printer that refuses the bytes is not an error of the report.
  FSession.PassThrough(std::string_view(static_cast<const char*>(data), count));
}

// ---- globals -----------------------------------------------------------------------------------

TRPBaseDevice* GetGlobalDevice()
{
  // A printer device is made on the first call, and again on the first call after
  // FreeGlobalDevice.
  std::unique_ptr<TRPBaseDevice>& device = GlobalDevice();
  if (!device)
    device = std::make_unique<TRPPrinterDevice>();
  return device.get();
}

// Gives nullptr if the global device is of another type, so callers have to test the result.
TRPPrinterDevice* GetPrinterDevice() { return dynamic_cast<TRPPrinterDevice*>(GetGlobalDevice()); }

// Pointers obtained from GetGlobalDevice or GetPrinterDevice are invalid after this.
void FreeGlobalDevice() { GlobalDevice().reset(); }

bool NoPrinters()
{
  TRPPrinterDevice* device = GetPrinterDevice();
  return !device || device->NoPrinters();
}

int GetPrinterIndex()
{
  // This test also covers a missing printer device, so the pointer below can be used without
  // another check.
  if (NoPrinters())
    return -1;
  return GetPrinterDevice()->GetPrinterIndex();
}

namespace {

// The order must match the arguments of GetDeviceNames, because DeviceNamePart uses the value as
// an index into the three names.
enum class TDeviceNamePart { Device, Driver, Port };

// The preview's fixed name for kind 1, the printer device's name otherwise, "Render" without one.
AnsiString DeviceNamePart(int outputKind, TDeviceNamePart part, const char* previewName)
{
  if (outputKind == 1)
    return Translate(previewName);
  TRPPrinterDevice* device = GetPrinterDevice();
  if (!device)
    return Translate("Render");
  AnsiString names[3];
  device->GetDeviceNames(names[0], names[1], names[2]);
  return names[static_cast<int>(part)];
}

}  // namespace

AnsiString GetDeviceName(int outputKind) { return DeviceNamePart(outputKind, TDeviceNamePart::Device, "Preview"); }

AnsiString GetDriverName(int outputKind) { return DeviceNamePart(outputKind, TDeviceNamePart::Driver, "Preview"); }

AnsiString GetPort(int outputKind) { return DeviceNamePart(outputKind, TDeviceNamePart::Port, "Screen"); }

}  // namespace ampwise
