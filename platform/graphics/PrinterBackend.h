// The printer backend: printers, their capabilities and device metrics, drawn and raw print jobs,
// and the paper-size table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/DevMode.h"
#include "platform/graphics/Types.h"

class QPaintDevice;

namespace ampwise {

// One row of the paper-size table: display name (double blanks kept), paper number as in
// TDevMode::dmPaperSize, and the size in inches (0 x 0 for "Default" and "Custom").
struct TPaperSizeEntry {
  const char* Name;
  int Number;
  double Width;
  double Height;
};
constexpr int PaperSizeCount = 43;
const TPaperSizeEntry (&PaperSizeTable())[PaperSizeCount];

// A numbered bin or paper of a printer. Paper sizes are tenths of a millimetre (0 when unknown).
struct TPrinterBin {
  AnsiString Name;
  int Number = 0;
};
struct TPrinterPaper {
  AnsiString Name;
  int Number = 0;
  int Width = 0;
  int Length = 0;
  // Unprintable edges of this paper in tenths of a millimetre, portrait.
  int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
};

// What a printer can do, asked once per selected printer.
struct TPrinterCapabilities {
  std::vector<TPrinterBin> Bins;
  std::vector<TPrinterPaper> Papers;
  // Smallest and largest paper of a size of its own (tenths of a millimetre); false when the
  // printer does not say.
  bool HasExtents = false;
  TPoint MinExtent;
  TPoint MaxExtent;
  int MaxCopies = 1;
  bool Duplex = false;
  bool Collate = false;
  bool Color = true;
};

// What a device context reports for a printer set up with a TDevMode: pixels per inch, the
// printable area (HORZRES, VERTRES) and the whole sheet with its offsets, in device pixels.
struct TDeviceMetrics {
  int LogPixelsX = 0;
  int LogPixelsY = 0;
  int HorzRes = 0;
  int VertRes = 0;
  int PhysicalWidth = 0;
  int PhysicalHeight = 0;
  int PhysicalOffsetX = 0;
  int PhysicalOffsetY = 0;
  int NumColors = -1;  // 2 for a printer without colour
  // A queue that takes characters as they are (a raw queue), not drawings.
  bool CharacterStream = false;
};

// An open drawn document. Each page is drawn on its own paint device, in device pixels from the
// top-left of the printable area; a painter on it must have ended before EndPage.
class TPrintJob {
public:
  virtual ~TPrintJob() = default;
  // Starts a page laid out by `devMode` (orientation and paper); false with LastError on failure.
  virtual bool StartPage(const TDevMode& devMode) = 0;
  // The paint device of the open page; nullptr between pages.
  virtual QPaintDevice* PageDevice() = 0;
  virtual bool EndPage() = 0;
  // Bytes for the printer's own language, placed at this point of the document.
  virtual bool PassThrough(std::string_view bytes) = 0;
  // Ends the document and hands it to the printer (or the print-to-file name).
  virtual bool EndDoc() = 0;
  // Drops the document; nothing is printed.
  virtual void AbortDoc() = 0;
};

// An open printer for raw output: bytes go to the printer as they are.
class TRawPrinter {
public:
  virtual ~TRawPrinter() = default;
  virtual bool StartDoc(const AnsiString& documentName) = 0;
  virtual bool StartPage() = 0;
  virtual bool EndPage() = 0;
  // Passes `bytes`; `written` is the count taken (less than asked on a partial write).
  virtual bool Write(std::string_view bytes, size_t& written) = 0;
  virtual bool EndDoc() = 0;
  // Closes the printer; an unfinished document is cancelled.
  virtual bool Close() = 0;
};

class TPrinterBackend {
public:
  virtual ~TPrinterBackend() = default;
  // The printers in the system's order.
  virtual std::vector<AnsiString> Printers() = 0;
  // The default printer's name, "" when there is none.
  virtual AnsiString DefaultPrinter() = 0;
  // False (LastError set) when the printer cannot be opened.
  virtual bool Capabilities(const AnsiString& printer, TPrinterCapabilities& out) = 0;
  // The printer's settings as it starts; dmFields marks what it supports.
  virtual bool DefaultDevMode(const AnsiString& printer, TDevMode& out) = 0;
  // The metrics a device context of the printer has with these settings.
  virtual bool Metrics(const AnsiString& printer, const TDevMode& devMode, TDeviceMetrics& out) = 0;
  // Starts a drawn document; `outputFile` non-empty prints to that file. nullptr with LastError.
  virtual std::unique_ptr<TPrintJob> StartDoc(const AnsiString& printer, const TDevMode& devMode,
                                              const AnsiString& title, const std::string& outputFile) = 0;
  // Opens a printer for raw output; nullptr with LastError.
  virtual std::unique_ptr<TRawPrinter> OpenRawPrinter(const AnsiString& printer) = 0;
  // The text of the last failure of this backend (UTF-8).
  virtual std::string LastError() = 0;
};

// The process's backend: a backend without printers until one is installed (the program installs
// the CUPS backend at start-up; tests a recording backend). It answers as a recording backend
// without printers does, without linking the painting part. Installing returns the previous backend.
// The error text of a printer name no printer has.
constexpr const char* InvalidPrinterNameText = "The printer name is invalid.";

TPrinterBackend& PrinterBackend();
std::unique_ptr<TPrinterBackend> SetPrinterBackend(std::unique_ptr<TPrinterBackend> backend);
// Counts the installations, so that a printer object can tell its printer list is of another backend.
unsigned PrinterBackendGeneration();

// Installs a backend for a scope (tests) and puts the previous one back on leaving it.
class TPrinterBackendGuard {
public:
  explicit TPrinterBackendGuard(std::unique_ptr<TPrinterBackend> backend);
  ~TPrinterBackendGuard();
  TPrinterBackendGuard(const TPrinterBackendGuard&) = delete;
  TPrinterBackendGuard& operator=(const TPrinterBackendGuard&) = delete;

private:
  std::unique_ptr<TPrinterBackend> FPrevious;
};

// Paper and margins of a TDevMode on a printer: the paper of dmPaperSize from `papers`, the
// user size for DMPAPER_USER, else the table's size for the number, else Letter; landscape
// turns it. Sizes and margins in tenths of a millimetre.
struct TPaperGeometry {
  int Width = 0;
  int Length = 0;
  int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
};
TPaperGeometry PaperGeometry(const TDevMode& devMode, const std::vector<TPrinterPaper>& papers);
// The settings a printer starts with: portrait, `paper`, one copy, quality `resolution`, its first
// bin, simplex and not collated where it supports them; dmFields marks what it supports.
TDevMode StartingDevMode(const TPrinterCapabilities& capabilities, int paper, int resolution);
// The device metrics of that geometry at a resolution.
TDeviceMetrics MetricsOf(const TPaperGeometry& geometry, int dpiX, int dpiY, bool color);

}  // namespace ampwise
