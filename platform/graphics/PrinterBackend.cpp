/*
 * Keeps the process's one printer backend and turns printer settings into paper sizes and device
 * pixels. Installing and fetching a backend work on the same shared owner, which is filled with a
 * printerless backend when it is found empty, and a separate counter records each installation. On
 * the measuring side, PaperGeometry settles sheet and margins in tenths of a millimetre, already
 * turned for landscape, and its result is what MetricsOf scales by the resolution.
 */
#include "platform/graphics/PrinterBackend.h"

#include <algorithm>
#include <utility>

namespace ampwise {
namespace {

// Millimetre sizes are stored as the double nearest to millimetres / 25.4 (a division, not a
// multiplication by 1 / 25.4, which is one unit in the last place off for A4's 210 mm).
constexpr double MmPerInch = 25.4;

// PaperGeometry searches these rows by Number, so each number appears once. A row of width 0 has
// no size to offer and is passed over there.
const TPaperSizeEntry PaperSizes[PaperSizeCount] = {
    {"Default", -1, 0, 0},
    {"Custom", 256, 0, 0},
    {"Letter, 8 1/2- by 11-inches", 1, 8.5, 11},
    {"Legal, 8 1/2- by 14-inches", 5, 8.5, 14},
    {"A4 Sheet, 210- by 297-millimeters", 9, 210 / MmPerInch, 297 / MmPerInch},
    {"C Sheet, 17- by 22-inches", 24, 17, 22},
    {"D Sheet, 22- by 34-inches", 25, 22, 34},
    {"E Sheet, 34- by 44-inches", 26, 34, 44},
    {"Letter Small, 8 1/2- by 11-inches", 2, 8.5, 11},
    {"Tabloid, 11- by 17-inches", 3, 11, 17},
    {"Ledger, 17- by 11-inches", 4, 17, 11},
    {"Statement, 5 1/2- by 8 1/2-inches", 6, 5.5, 8.5},
    {"Executive, 7 1/4- by 10 1/2-inches", 7, 7.25, 10.5},
    {"A3 sheet, 297- by 420-millimeters", 8, 297 / MmPerInch, 420 / MmPerInch},
    {"A4 small sheet, 210- by 297-millimeters", 10, 210 / MmPerInch, 297 / MmPerInch},
    {"A5 sheet, 148- by 210-millimeters", 11, 148 / MmPerInch, 210 / MmPerInch},
    {"B4 sheet, 250- by 354-millimeters", 12, 250 / MmPerInch, 354 / MmPerInch},
    {"B5 sheet, 182- by 257-millimeter paper", 13, 182 / MmPerInch, 257 / MmPerInch},
    {"Folio, 8 1/2- by 13-inch paper", 14, 8.5, 13},
    {"Quarto, 215- by 275-millimeter paper", 15, 215 / MmPerInch, 275 / MmPerInch},
    {"10- by 14-inch sheet", 16, 10, 14},
    {"11- by 17-inch sheet", 17, 11, 17},
    {"Note, 8 1/2- by 11-inches", 18, 8.5, 11},
    {"#9 Envelope, 3 7/8- by 8 7/8-inches", 19, 3.875, 8.875},
    {"#10 Envelope, 4 1/8- by 9 1/2-inches", 20, 4.125, 9.5},
    {"#11 Envelope, 4 1/2- by 10 3/8-inches", 21, 4.5, 10.375},
    {"#12 Envelope, 4 3/4- by 11-inches", 22, 4.75, 11},
    {"#14 Envelope, 5- by 11 1/2-inches", 23, 5, 11.5},
    {"DL Envelope, 110- by 220-millimeters", 27, 110 / MmPerInch, 220 / MmPerInch},
    {"C5 Envelope, 162- by 229-millimeters", 28, 162 / MmPerInch, 229 / MmPerInch},
    {"C3 Envelope,  324- by 458-millimeters", 29, 324 / MmPerInch, 458 / MmPerInch},
    {"C4 Envelope,  229- by 324-millimeters", 30, 229 / MmPerInch, 324 / MmPerInch},
    {"C6 Envelope,  114- by 162-millimeters", 31, 114 / MmPerInch, 162 / MmPerInch},
    {"C65 Envelope, 114- by 229-millimeters", 32, 114 / MmPerInch, 229 / MmPerInch},
    {"B4 Envelope,  250- by 353-millimeters", 33, 250 / MmPerInch, 353 / MmPerInch},
    {"B5 Envelope,  176- by 250-millimeters", 34, 176 / MmPerInch, 250 / MmPerInch},
    {"B6 Envelope,  176- by 125-millimeters", 35, 176 / MmPerInch, 125 / MmPerInch},
    {"Italy Envelope, 110- by 230-millimeters", 36, 110 / MmPerInch, 230 / MmPerInch},
    {"Monarch Envelope, 3 7/8- by 7 1/2-inches", 37, 3.875, 7.5},
    {"6 3/4 Envelope, 3 5/8- by 6 1/2-inches", 38, 3.625, 6.5},
    {"US Std Fanfold, 14 7/8- by 11-inches", 39, 14.875, 11},
    {"German Std Fanfold, 8 1/2- by 12-inches", 40, 8.5, 12},
    {"German Legal Fanfold, 8 1/2- by 13-inches", 41, 8.5, 13},
};

// The backend before one is installed: no printers, every printer name invalid.
class TNoPrinterBackend final : public TPrinterBackend {
public:
  // Having no printers is an ordinary answer, not a failure, so this and DefaultPrinter leave
  // FLastError as it was.
  std::vector<AnsiString> Printers() override { return {}; }
  AnsiString DefaultPrinter() override { return ""; }
  bool Capabilities(const AnsiString&, TPrinterCapabilities&) override { return Invalid(); }
  bool DefaultDevMode(const AnsiString&, TDevMode&) override { return Invalid(); }
  bool Metrics(const AnsiString&, const TDevMode&, TDeviceMetrics&) override { return Invalid(); }
  std::unique_ptr<TPrintJob> StartDoc(const AnsiString&, const TDevMode&, const AnsiString&, const std::string&) override
  {
    Invalid();
    return nullptr;
  }
  std::unique_ptr<TRawPrinter> OpenRawPrinter(const AnsiString&) override
  {
    Invalid();
    return nullptr;
  }
  std::string LastError() override { return FLastError; }

private:
  // Returns false so that the bool calls can set the error and fail in one expression; their out
  // parameters stay untouched. The text is not cleared afterwards, so LastError is empty only
  // until the first failing call.
  bool Invalid()
  {
    FLastError = InvalidPrinterNameText;
    return false;
  }
  std::string FLastError;
};

// Returns the owner itself by reference, so callers can replace what it holds. It is null until a
// backend is installed or first asked for.
std::unique_ptr<TPrinterBackend>& Installed()
{
  static std::unique_ptr<TPrinterBackend> backend;
  return backend;
}

// Tenths of a millimetre to pixels, rounded half up (all values are non-negative).
int ToPixels(int tenths, int dpi) { return static_cast<int>((int64_t{tenths} * dpi + 127) / 254); }

// Inches to tenths of a millimetre, rounded half up.
int ToTenths(double inches) { return static_cast<int>(inches * 254 + 0.5); }

}  // namespace

// Returning a reference to the array, not a pointer, keeps the row count in the type, so callers
// can use a range-based for.
const TPaperSizeEntry (&PaperSizeTable())[PaperSizeCount] { return PaperSizes; }

TPrinterBackend& PrinterBackend()
{
  std::unique_ptr<TPrinterBackend>& backend = Installed();
  // Also covers a null backend passed to SetPrinterBackend. Filling the gap here does not advance
  // the generation.
  if (!backend)
    backend = std::make_unique<TNoPrinterBackend>();
  return *backend;
}

namespace {

unsigned& Generation()
{
  static unsigned generation = 0;
  return generation;
}

}  // namespace

std::unique_ptr<TPrinterBackend> SetPrinterBackend(std::unique_ptr<TPrinterBackend> backend)
{
  ++Generation();
  // Ownership of the old backend passes to the caller. If the result is dropped, that backend is
  // destroyed at once and references obtained from PrinterBackend() dangle.
  return std::exchange(Installed(), std::move(backend));
}

unsigned PrinterBackendGeneration() { return Generation(); }

TPrinterBackendGuard::TPrinterBackendGuard(std::unique_ptr<TPrinterBackend> backend)
    : FPrevious(SetPrinterBackend(std::move(backend)))
{
}

// This counts as an installation too: a guard entered at generation 4 leaves it at 6, so lists
// read inside the scope are still recognised as old. The scope's own backend is destroyed here.
// FPrevious may be null, in which case the next PrinterBackend() call makes a printerless one.
TPrinterBackendGuard::~TPrinterBackendGuard() { SetPrinterBackend(std::move(FPrevious)); }

TPaperGeometry PaperGeometry(const TDevMode& devMode, const std::vector<TPrinterPaper>& papers)
{
  TPaperGeometry geometry;
  // The first paper's margins serve whenever the size comes from somewhere other than `papers`;
  // with no papers at all the margins stay 0.
  const TPrinterPaper* margins = papers.empty() ? nullptr : &papers.front();
  bool found = false;
  // Both sides must be positive; otherwise the search goes on as for any other paper number.
  if (devMode.dmPaperSize == DMPAPER_USER && devMode.dmPaperWidth > 0 && devMode.dmPaperLength > 0) {
    geometry.Width = devMode.dmPaperWidth;
    geometry.Length = devMode.dmPaperLength;
    found = true;
  }
  // The first match with a known size wins. A paper listed with size 0 is skipped along with its
  // margins, so the table can still supply its dimensions.
  for (const TPrinterPaper& paper : papers)
    if (!found && paper.Number == devMode.dmPaperSize && paper.Width > 0 && paper.Length > 0) {
      geometry.Width = paper.Width;
      geometry.Length = paper.Length;
      margins = &paper;
      found = true;
    }
  for (const TPaperSizeEntry& entry : PaperSizes)
    if (!found && entry.Number == devMode.dmPaperSize && entry.Width > 0) {
      geometry.Width = ToTenths(entry.Width);
      geometry.Length = ToTenths(entry.Height);
      found = true;
    }
  // Reached, for example, by number 256 without a usable size, since its table row is 0 wide. The
  // result is 2159 by 2794 tenths.
  if (!found) {
    geometry.Width = ToTenths(8.5);
    geometry.Length = ToTenths(11);
  }
  if (margins) {
    geometry.MarginLeft = margins->MarginLeft;
    geometry.MarginTop = margins->MarginTop;
    geometry.MarginRight = margins->MarginRight;
    geometry.MarginBottom = margins->MarginBottom;
  }
  if (devMode.dmOrientation == DMORIENT_LANDSCAPE) {
    // The sheet turned a quarter counter-clockwise: its top edge becomes the left one.
    std::swap(geometry.Width, geometry.Length);
    // The braces build a complete new value before the assignment, so each old margin is read
    // before it is overwritten. Margins left 10, top 20, right 30, bottom 40 become left 20, top
    // 30, right 40, bottom 10.
    geometry = {geometry.Width, geometry.Length, geometry.MarginTop, geometry.MarginRight, geometry.MarginBottom,
                geometry.MarginLeft};
  }
  return geometry;
}

TDevMode StartingDevMode(const TPrinterCapabilities& capabilities, int paper, int resolution)
{
  TDevMode devMode;
  devMode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_PRINTQUALITY;
  devMode.dmOrientation = DMORIENT_PORTRAIT;
  devMode.dmPaperSize = static_cast<int16_t>(paper);
  devMode.dmCopies = 1;
  devMode.dmPrintQuality = static_cast<int16_t>(resolution);
  // For each optional feature the dmFields bit and its value are set together, so a missing bit
  // tells readers that the printer lacks the feature.
  if (!capabilities.Bins.empty()) {
    devMode.dmFields |= DM_DEFAULTSOURCE;
    devMode.dmDefaultSource = static_cast<int16_t>(capabilities.Bins.front().Number);
  }
  if (capabilities.Duplex) {
    devMode.dmFields |= DM_DUPLEX;
    devMode.dmDuplex = DMDUP_SIMPLEX;
  }
  if (capabilities.Collate) {
    devMode.dmFields |= DM_COLLATE;
    devMode.dmCollate = DMCOLLATE_FALSE;
  }
  return devMode;
}

TDeviceMetrics MetricsOf(const TPaperGeometry& geometry, int dpiX, int dpiY, bool color)
{
  TDeviceMetrics metrics;
  metrics.LogPixelsX = dpiX;
  metrics.LogPixelsY = dpiY;
  metrics.PhysicalWidth = ToPixels(geometry.Width, dpiX);
  metrics.PhysicalHeight = ToPixels(geometry.Length, dpiY);
  metrics.PhysicalOffsetX = ToPixels(geometry.MarginLeft, dpiX);
  metrics.PhysicalOffsetY = ToPixels(geometry.MarginTop, dpiY);
  // Each margin is rounded on its own and then subtracted, so offset, printable width and right
  // margin add up exactly to the sheet. Letter at 300 dpi is 2550 pixels wide; margins of 50
  // tenths take 59 each and leave 2432. Margins wider than the sheet give 0, not a negative width.
  metrics.HorzRes = std::max(0, metrics.PhysicalWidth - metrics.PhysicalOffsetX - ToPixels(geometry.MarginRight, dpiX));
  metrics.VertRes = std::max(0, metrics.PhysicalHeight - metrics.PhysicalOffsetY - ToPixels(geometry.MarginBottom, dpiY));
  metrics.NumColors = color ? -1 : 2;
  return metrics;
}

}  // namespace ampwise
