// The printer objects over the printer backend: the selection of a printer with its settings, device
// metrics, open document and page canvas (TPrinterSession, shared by every printer object), and the
// process's printer object TPrinter (Printer()).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/DevMode.h"
#include "platform/core/Lists.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/PrinterBackend.h"

namespace ampwise {

// GetDeviceCaps indexes of the whole sheet and its unprintable offsets (device pixels).
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// Names of one printer: device, driver and output port.
class TPrinterDeviceItem : public TObject {
public:
  TPrinterDeviceItem(AnsiString device, AnsiString driver, AnsiString output)
      : FDevice(std::move(device)), FDriver(std::move(driver)), FOutput(std::move(output))
  {
  }
  AnsiString ClassName() const override { return "TPrinterDeviceItem"; }
  const AnsiString& Device() const { return FDevice; }
  const AnsiString& Driver() const { return FDriver; }
  const AnsiString& Output() const { return FOutput; }

private:
  AnsiString FDevice;
  AnsiString FDriver;
  AnsiString FOutput;
};

// A canvas on a printer: measures at the printer's resolution and draws on the open page. Besides
// the canvas's own capabilities it answers PHYSICALWIDTH/HEIGHT and PHYSICALOFFSETX/Y from the
// metrics of the session it belongs to.
class TPrinterCanvas : public TCanvas {
public:
  TPrinterCanvas() = default;
  AnsiString ClassName() const override { return "TPrinterCanvas"; }
  int GetDeviceCaps(int index) const override;
  void SetMetrics(const TDeviceMetrics* metrics) { FMetrics = metrics; }

private:
  const TDeviceMetrics* FMetrics = nullptr;
};

// The printer a printer object works with: the list of printers and the selected one with its
// capabilities and settings, the device context and its metrics, and the open document with the
// canvas that draws on its page. Operations that can fail return false; the owner raises its own
// error with the backend's text (PrinterBackend().LastError()).
class TPrinterSession {
public:
  TPrinterSession() = default;
  // Drops an open document.
  ~TPrinterSession();
  TPrinterSession(const TPrinterSession&) = delete;
  TPrinterSession& operator=(const TPrinterSession&) = delete;

  // The backend's printers, read once; each entry's object is a TPrinterDeviceItem.
  TStringList* Printers();
  // Forgets the list and the selection (the backend changed).
  void Reset();

  // The selected index; -2 while none has been selected yet, -1 when the default could not be.
  int Index() const { return FIndex; }
  // -1 selects the default printer (the last one when there is no default or it is not listed);
  // an index that is selected already or not below the printer count changes nothing.
  void Select(int index);
  // Loads printer `index` (in range) afresh: capabilities and its starting settings, or the ones
  // kept by KeepDevMode.
  void Load(int index);
  // The first printer whose device name is `name` (exact, case-sensitive) or contains it ignoring
  // case; with " on " in the name the device and port ("device on port") are matched. -1 if none.
  int Find(const AnsiString& name, bool exact);
  // The next Load takes these settings instead of the printer's own.
  void KeepDevMode(const TDevMode& devMode)
  {
    FDevMode = devMode;
    FKeepDevMode = true;
  }
  // Does not keep settings stored by KeepDevMode for the next printer loaded.
  void ForgetKeptDevMode() { FKeepDevMode = false; }
  // Counts the loads, so that lists made from a printer's capabilities can tell they are old.
  unsigned LoadCount() const { return FLoads; }

  const AnsiString& DeviceName() const { return FDeviceName; }
  const AnsiString& DriverName() const { return FDriverName; }
  const AnsiString& PortName() const { return FPortName; }
  bool HasPrinter() const { return FHasPrinter; }
  bool ValidPrinter() const { return FHasPrinter && FDevMode.has_value(); }
  const TPrinterCapabilities& Capabilities() const { return FCapabilities; }
  // The selected printer's settings, nullptr without one.
  TDevMode* DevMode() { return FDevMode ? &*FDevMode : nullptr; }

  // Settings changed since they last reached the metrics.
  bool DevModeChanged() const { return FDevModeChanged; }
  void MarkChanged() { FDevModeChanged = true; }
  // A printer whose device context could not be made, until the next selection.
  bool Invalid() const { return FInvalid; }
  void SetInvalid() { FInvalid = true; }

  // The canvas that measures with the metrics and draws on the open page (not owned).
  void SetCanvas(TPrinterCanvas* canvas);
  TPrinterCanvas* Canvas() const { return FCanvas; }
  // 0 none, 1 information context (queries), 2 device context (printing). A state that cannot be
  // reached leaves it at 0.
  void SetState(int state);
  int State() const { return FState; }
  const TDeviceMetrics& Metrics() const { return FMetrics; }
  // Reads the metrics of the current settings; false (Invalid set, metrics cleared) on failure.
  bool FetchMetrics();
  // Brings the metrics up to changed settings (in a context) and clears the changed mark.
  void ApplyChanges();
  // The canvas's resolution becomes the metrics' vertical one (100 when unknown).
  void UpdateCanvasResolution();

  // Starts a document on the selected printer with its settings.
  bool StartDoc(const AnsiString& title, const std::string& outputFile);
  bool DocOpen() const { return FJob != nullptr; }
  // Starts a page with the current settings; the canvas draws on it.
  bool OpenPage();
  // Ends the open page; the canvas no longer draws.
  bool ClosePage();
  bool OnPage() const { return FOnPage; }
  // Hands the document to the printer; the document is closed also when that fails.
  bool EndDoc();
  // Drops the document; nothing is printed.
  void AbortDoc();
  // Bytes for the printer's own language at this point of the document.
  bool PassThrough(std::string_view bytes);

private:
  void ReleasePrinter();
  void DetachCanvas();

  std::unique_ptr<TStringList> FPrinters;
  std::vector<std::unique_ptr<TPrinterDeviceItem>> FItems;
  int FIndex = -2;
  unsigned FLoads = 0;
  AnsiString FDeviceName;
  AnsiString FDriverName;
  AnsiString FPortName;
  bool FHasPrinter = false;
  TPrinterCapabilities FCapabilities;
  std::optional<TDevMode> FDevMode;
  bool FDevModeChanged = false;
  bool FKeepDevMode = false;
  bool FInvalid = false;
  int FState = 0;
  TDeviceMetrics FMetrics;
  TPrinterCanvas* FCanvas = nullptr;
  std::unique_ptr<TPrintJob> FJob;
  bool FOnPage = false;
};

enum class TPrinterOrientation : uint8_t { poPortrait, poLandscape };

// The process's printer object. The printer is chosen lazily (the default one at the first
// query); settings live in the printer's TDevMode and reach the metrics at the next query outside a
// document, or the next page inside one. Every failure raises EPrinter with the backend's text.
class TPrinter : public TObject {
public:
  TPrinter();
  ~TPrinter() override;
  AnsiString ClassName() const override { return "TPrinter"; }

  // The printers' names (objects: TPrinterDeviceItem).
  TStrings* Printers();
  // Reads the printer list again and forgets the selection (not while printing).
  void Refresh();
  // The selected printer, selecting the default one first; EPrinter when there is no printer.
  int PrinterIndex();
  // -1 selects the default printer; an index outside the list raises EPrinter.
  void SetPrinterIndex(int index);

  // The selected printer's names and its live settings (nullptr without a printer): a caller may
  // change them in place and hand them back through SetPrinter or ResetDevMode.
  void GetPrinter(AnsiString& device, AnsiString& driver, AnsiString& port, TDevMode*& devMode);
  // Selects the printer named `device` (exactly) with `devMode`, or with its own starting settings
  // when devMode is nullptr. EPrinter when no printer has that name, or while printing.
  void SetPrinter(const AnsiString& device, const AnsiString& driver, const AnsiString& port,
                  const TDevMode* devMode);
  // Takes `devMode` as the printer's settings. On an open page the page ends and the next one
  // starts with them (true); otherwise they apply to the next document or query (false).
  bool ResetDevMode(const TDevMode& devMode);
  // What the selected printer offers: bins (names of at most 24 characters), papers (names of at
  // most 64), extents, copies; empty without a printer.
  TPrinterCapabilities Capabilities();

  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& value) { FTitle = value; }
  // The next document goes to this file instead of the printer ("" prints); cleared after it, also
  // when it fails.
  const AnsiString& OutputFileName() const { return FOutputFileName; }
  void SetOutputFileName(const AnsiString& value);
  // dmCopies (1 when unset). Whether the driver makes the copies shows in dmFields (DM_COPIES).
  int Copies();
  void SetCopies(int value);
  TPrinterOrientation Orientation();
  void SetOrientation(TPrinterOrientation value);

  void BeginDoc();
  void NewPage();
  // Ends the document. After Abort it does nothing.
  void EndDoc();
  // Drops the document: nothing is printed, Printing is false and Aborted true until the next
  // BeginDoc.
  void Abort();
  bool Aborted() const { return FAborted; }
  bool Printing() const { return FPrinting; }
  // The page being drawn, 1-based; 0 outside a document.
  int PageNumber() const { return FPageNumber; }

  // Measures at the printer's resolution; draws on the open page while printing.
  TCanvas* Canvas();
  // The printable area in device pixels (HORZRES, VERTRES).
  int PageWidth();
  int PageHeight();
  // LOGPIXELSX/Y, HORZRES, VERTRES, PHYSICALWIDTH/HEIGHT, PHYSICALOFFSETX/Y, NUMCOLORS, TECHNOLOGY
  // of the selected printer with its current settings.
  int GetDeviceCaps(int index);

private:
  void CheckPrinting(bool printing) const;
  // Selects the default printer when none is and makes sure the metrics hold the current settings.
  void EnsureContext();
  [[noreturn]] void Fail();
  void EndJob();

  TPrinterSession FSession;
  std::unique_ptr<TPrinterCanvas> FCanvas;
  AnsiString FTitle;
  AnsiString FOutputFileName;
  bool FPrinting = false;
  bool FAborted = false;
  int FPageNumber = 0;
};

// The process's printer object, made on first use. When another printer backend was installed
// since the last call, it reads the new backend's printers (unless a document is open).
TPrinter& Printer();

}  // namespace ampwise
