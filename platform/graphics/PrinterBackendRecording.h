// The recording printer backend: configurable printers that record every job, page and byte, with
// failures injected on request. The backend of tests and of a system without a print spooler.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/PrinterBackend.h"
#include "platform/graphics/PrinterBackendPage.h"

namespace ampwise {

// One configured printer. Its settings at start: portrait, its first paper, one copy, its first
// bin, simplex and not collated where supported.
struct TRecordedPrinter {
  AnsiString Name;
  int DpiX = 600;
  int DpiY = 600;
  // Papers with their sizes and unprintable edges (tenths of a millimetre); the sheet and offsets of
  // the device metrics follow from the selected paper.
  std::vector<TPrinterPaper> Papers = {{"Letter", 1, 2159, 2794, 64, 64, 64, 64}, {"A4", 9, 2100, 2970, 64, 64, 64, 64}};
  std::vector<TPrinterBin> Bins;
  bool HasExtents = true;
  TPoint MinExtent{254, 254};
  TPoint MaxExtent{4318, 5588};
  int MaxCopies = 99;
  // False for a driver that makes no copies itself: its settings lack DM_COPIES, so the program
  // prints each copy.
  bool DriverCopies = true;
  bool Duplex = false;
  bool Collate = false;
  bool Color = true;
  // No device context can be made for it (a broken driver).
  bool Broken = false;
  // A raw queue that takes characters, not drawings.
  bool CharacterStream = false;
};

struct TRecordedPage {
  TDevMode DevMode;      // the settings the page was started with
  TPagePicture Picture;  // what was drawn on it
};

struct TRecordedJob {
  AnsiString Printer;
  AnsiString Title;
  std::string OutputFile;
  TDevMode DevMode;  // the settings the document was started with
  std::deque<TRecordedPage> Pages;
  // Each pass-through call's bytes with the number of pages started before it.
  std::vector<std::pair<int, std::string>> PassThrough;
  bool Ended = false;
  bool Aborted = false;
};

struct TRecordedRawJob {
  AnsiString Printer;
  AnsiString DocumentName;
  std::string Bytes;
  int PagesStarted = 0;
  int PagesEnded = 0;
  bool Ended = false;
  bool Closed = false;
};

// The steps at which a failure can be injected.
enum class TPrinterStep { Open, Metrics, StartDoc, StartPage, EndPage, PassThrough, EndDoc, Write, Close };

class TRecordingPrinterBackend : public TPrinterBackend {
public:
  TRecordingPrinterBackend() = default;

  void AddPrinter(const TRecordedPrinter& printer) { FPrinters.push_back(printer); }
  TRecordedPrinter* FindPrinter(const AnsiString& name);
  void SetDefaultPrinter(const AnsiString& name) { FDefault = name; }

  // The next call at `step` fails, and LastError gives `text`.
  void FailNext(TPrinterStep step, const std::string& text) { FFailures[step] = text; }
  // The next raw write takes only `count` bytes and still reports success.
  void ShortWriteNext(size_t count) { FShortWrite = count; }

  const std::deque<TRecordedJob>& Jobs() const { return FJobs; }
  const std::deque<TRecordedRawJob>& RawJobs() const { return FRawJobs; }

  std::vector<AnsiString> Printers() override;
  AnsiString DefaultPrinter() override { return FDefault; }
  bool Capabilities(const AnsiString& printer, TPrinterCapabilities& out) override;
  bool DefaultDevMode(const AnsiString& printer, TDevMode& out) override;
  bool Metrics(const AnsiString& printer, const TDevMode& devMode, TDeviceMetrics& out) override;
  std::unique_ptr<TPrintJob> StartDoc(const AnsiString& printer, const TDevMode& devMode, const AnsiString& title,
                                      const std::string& outputFile) override;
  std::unique_ptr<TRawPrinter> OpenRawPrinter(const AnsiString& printer) override;
  std::string LastError() override { return FLastError; }

  // For the jobs: true when the step is to fail (the failure is then used up and LastError set).
  bool Failing(TPrinterStep step);
  void SetLastError(const std::string& text) { FLastError = text; }
  TRecordedJob& AddJob() { return FJobs.emplace_back(); }
  TRecordedRawJob& AddRawJob() { return FRawJobs.emplace_back(); }
  size_t TakeShortWrite(size_t asked);

private:
  // The printer of that name, unless a failure is injected at `step` or there is none.
  TRecordedPrinter* Open(const AnsiString& name, TPrinterStep step);

  std::vector<TRecordedPrinter> FPrinters;
  AnsiString FDefault;
  std::map<TPrinterStep, std::string> FFailures;
  size_t FShortWrite = SIZE_MAX;
  std::deque<TRecordedJob> FJobs;
  std::deque<TRecordedRawJob> FRawJobs;
  std::string FLastError;
};

// The text of a printer name that names no printer.

}  // namespace ampwise
