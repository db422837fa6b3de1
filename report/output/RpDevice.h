// The output devices of the report engine: the printer (one per process), the printer-less render
// device at 600 pixels per inch, and the answers about the printer that reports give.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/DevMode.h"
#include "platform/core/Lists.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackend.h"
#include "report/output/RpDefine.h"

namespace ampwise {

// A device: resolution, page size and unprintable edges (device pixels), paper, bins, copies, duplex
// and collation, and the job and page calls. The base keeps the settings in fields and prints
// nothing.
class TRPBaseDevice : public TObject {
public:
  TRPBaseDevice();
  AnsiString ClassName() const override { return "TRPBaseDevice"; }

  AnsiString Title;  // the job's document name
  bool Printing = false;
  bool Aborted = false;

  virtual TCanvas* GetCanvas() = 0;
  virtual int GetXDPI() { return 96; }
  virtual int GetYDPI() { return 96; }
  // Unprintable edges of the page, pixels.
  virtual void GetWaste(TRect& waste) { waste = TRect{}; }
  // Lists owned by the device; nullptr when the device has none.
  virtual TStrings* GetBins() { return nullptr; }
  virtual TStrings* GetPapers() { return nullptr; }
  virtual TStrings* GetFonts() { return nullptr; }
  virtual TStrings* GetPrinters() { return nullptr; }
  virtual uint8_t GetOrientation() { return FOrientation; }
  virtual void SetOrientation(uint8_t value) { FOrientation = value; }
  virtual int32_t GetMaxCopies() { return 1; }
  virtual void SetCopies(int32_t value) { FCopies = value; }
  virtual int32_t GetCopies() { return FCopies; }
  virtual void SetDuplex(uint8_t value) { FDuplex = value; }
  virtual uint8_t GetDuplex() { return FDuplex; }
  virtual void SetCollate(bool value) { FCollate = value; }
  virtual bool GetCollate() { return FCollate; }
  virtual int32_t GetPageHeight() { return FPageHeight; }
  virtual int32_t GetPageWidth() { return FPageWidth; }
  virtual int32_t TextWidth(std::string_view text) { return 0; }
  // Width in pixels of `text` in a device font made for this device (its height and width, the
  // smaller height of sub- and superscript); 1 for an empty text or a zero width. The base measures
  // with TextWidth(text).
  virtual int32_t TextWidth(std::string_view text, const TSizedFont& deviceFont);
  // Bytes for the printer's own language, at this point of the job.
  virtual void SendPassThrough(const void* data, uint16_t count) {}
  virtual void BeginDoc() {}
  virtual void StartJob() {}
  virtual void EndDoc() {}
  virtual void AbortDoc() {}
  virtual void NewPage() {}
  virtual void FinishPage(bool startAnother) {}
  virtual bool SelectBin(const AnsiString& name, bool exact);
  virtual bool SelectPaper(const AnsiString& name, bool exact);
  // Smallest and largest paper of a size of its own, tenths of a millimetre.
  virtual void GetPaperExtents(TPoint& minimum, TPoint& maximum) {}
  // Paper by number or (width and length both non-zero) by size in tenths of a millimetre.
  virtual bool SetPaperSize(int number, int width, int length);
  virtual bool SupportsBin(int bin) { return true; }
  virtual bool SupportsPaper(int paper) { return true; }
  virtual bool SupportsOrientation() { return true; }
  virtual bool SupportsDuplex() { return true; }
  virtual bool SupportsCollate() { return true; }

  const AnsiString& BinName() const { return FBinName; }
  const AnsiString& PaperName() const { return FPaperName; }

protected:
  // The page size of a new device: 8.5 x 11 inches at the resolution of the class constructed.
  void InitPageSize();

  uint8_t FOrientation = poLandScape;
  int32_t FCopies = 1;
  uint8_t FDuplex = dupSimplex;
  bool FCollate = false;
  int32_t FPageHeight = 0;
  int32_t FPageWidth = 0;
  AnsiString FBinName;
  AnsiString FPaperName;
};

// Names of one printer: device, driver and output port.
using TRPDeviceItem = TPrinterDeviceItem;

class TRPPrinterDevice;

// The printer device's canvas: measures at the printer's resolution, and draws on the open page
// while a job prints.
class TRPPrinterCanvas : public TPrinterCanvas {
public:
  explicit TRPPrinterCanvas(TRPPrinterDevice& device);
  AnsiString ClassName() const override { return "TRPPrinterCanvas"; }
  TRPPrinterDevice& Device() const { return FDevice; }

private:
  TRPPrinterDevice& FDevice;
};

// The printer, through the printer backend. The printer is chosen lazily (the default one at the
// first query). Settings changed through the setters live in the printer's TDevMode and reach the
// page sizes at the next query (outside a job) or page break (in a job).
class TRPPrinterDevice : public TRPBaseDevice {
public:
  TRPPrinterDevice();
  ~TRPPrinterDevice() override;
  AnsiString ClassName() const override { return "TRPPrinterDevice"; }

  TCanvas* GetCanvas() override;
  int GetXDPI() override;
  int GetYDPI() override;
  void GetWaste(TRect& waste) override;
  TStrings* GetBins() override;
  TStrings* GetPapers() override;
  TStrings* GetFonts() override;
  TStrings* GetPrinters() override;
  uint8_t GetOrientation() override;
  void SetOrientation(uint8_t value) override;
  int32_t GetMaxCopies() override;
  void SetCopies(int32_t value) override;
  int32_t GetCopies() override;
  void SetDuplex(uint8_t value) override;
  uint8_t GetDuplex() override;
  void SetCollate(bool value) override;
  bool GetCollate() override;
  int32_t GetPageHeight() override;
  int32_t GetPageWidth() override;
  // 1 for an empty text or a zero width.
  int32_t TextWidth(std::string_view text) override;
  // With the device font's own glyph advances.
  int32_t TextWidth(std::string_view text, const TSizedFont& deviceFont) override;
  void SendPassThrough(const void* data, uint16_t count) override;
  void BeginDoc() override;
  void StartJob() override;
  void EndDoc() override;
  void AbortDoc() override;
  void NewPage() override;
  void FinishPage(bool startAnother) override;
  bool SelectBin(const AnsiString& name, bool exact) override;
  bool SelectPaper(const AnsiString& name, bool exact) override;
  void GetPaperExtents(TPoint& minimum, TPoint& maximum) override;
  bool SetPaperSize(int number, int width, int length) override;
  bool SupportsBin(int bin) override;
  bool SupportsPaper(int paper) override;
  bool SupportsOrientation() override;
  bool SupportsDuplex() override;
  bool SupportsCollate() override;

  // The selected printer's index, selecting the default printer first when none is; -1 when there
  // is no printer to select.
  int GetPrinterIndex();
  // -1 selects the default printer (the last one when there is no default or it is not listed);
  // an index that is selected already or not below the printer count changes nothing.
  void SetPrinterIndex(int index);
  // Exact: the device name equal (case-sensitive); loose: contained, ignoring case.
  bool SelectPrinter(const AnsiString& name, bool exact);
  // The selected printer's settings, nullptr without one.
  TDevMode* GetDevMode();
  // The print-to-file name of the next job ("" prints to the printer).
  void SetOutputFile(const AnsiString& name);
  bool NoPrinters();
  // The printer-setup dialog (through the core hook; without a GUI it is cancelled).
  // `fixedPaper`, when not empty, names the paper of pages laid out already: the dialog shows it
  // and offers no paper or orientation of its own.
  bool PrinterSetupDialog(const std::string& fixedPaper = {});
  // 0 none, 1 information context (queries), 2 device context (printing).
  void SetDeviceState(int state);
  int DeviceState() const { return FSession.State(); }
  void GetDeviceNames(AnsiString& device, AnsiString& driver, AnsiString& port);
  // The numbers of GetBins and GetPapers entries.
  int BinNumber(int index) const;
  int PaperNumber(int index) const;
  // True while settings changed since they last reached the page size.
  bool DevModeChanged() const { return FSession.DevModeChanged(); }

private:
  friend class TRPPrinterCanvas;
  void CheckNotPrinting() const;
  void CheckPrinting() const;
  // The printer list, the selection, the settings, the context and the open job.
  TStringList* LoadPrinterList() { return FSession.Printers(); }
  bool ValidPrinter() const { return FSession.ValidPrinter(); }
  // A selected printer's settings, loading the default printer on first use.
  TDevMode* DevMode();
  // Makes sure an information context exists and holds the current settings.
  void EnsureContext();
  void MarkChanged() { FSession.MarkChanged(); }
  // Drops the lists made from the capabilities of a printer loaded since.
  void DropOldLists();
  void OpenPage();
  void ClosePage();
  [[noreturn]] void FailJob();

  TPrinterSession FSession;
  unsigned FListsLoad = 0;
  std::unique_ptr<TRPPrinterCanvas> FCanvas;
  std::unique_ptr<TStringList> FFonts;
  std::unique_ptr<TStringList> FBins;
  std::unique_ptr<TStringList> FPapers;
  AnsiString FOutputFile;
};

// A device without a printer at 600 pixels per inch: measures through the font metrics cache and
// prints nothing. As constructed (landscape) its page is 6600 x 5100 pixels.
class TRPRenderDevice : public TRPBaseDevice {
public:
  TRPRenderDevice();
  ~TRPRenderDevice() override;
  AnsiString ClassName() const override { return "TRPRenderDevice"; }

  TCanvas* GetCanvas() override { return FCanvas.get(); }
  int GetXDPI() override { return 600; }
  int GetYDPI() override { return 600; }
  int32_t GetPageHeight() override { return FOrientation == poLandScape ? FPageWidth : FPageHeight; }
  int32_t GetPageWidth() override { return FOrientation == poLandScape ? FPageHeight : FPageWidth; }
  int32_t TextWidth(std::string_view text) override;
  // Through the font metrics cache of the canvas font's face, at the device font's em and width.
  int32_t TextWidth(std::string_view text, const TSizedFont& deviceFont) override;

private:
  std::unique_ptr<TMeasureCanvas> FCanvas;
};

// The process's device: a printer device, made on first use.
TRPBaseDevice* GetGlobalDevice();
// The global device when it is a printer device, else nullptr.
TRPPrinterDevice* GetPrinterDevice();
// Frees the global device; the next GetGlobalDevice makes a new one (after the printer backend
// changed, for instance).
void FreeGlobalDevice();

// What a report answers about its printer, over the global device. An output kind of 1 is the
// preview; the fixed names pass through TranslateProc.
bool NoPrinters();
int GetPrinterIndex();
AnsiString GetDeviceName(int outputKind);
AnsiString GetDriverName(int outputKind);
AnsiString GetPort(int outputKind);

}  // namespace ampwise
