/*
 * Plays the part of a print spooler in memory: a configured printer is looked up by name, and the
 * job objects handed out write pages, bytes and end states into records the backend keeps. Steps
 * that can fail first ask Failing, which uses up an injected failure and sets the text LastError
 * returns. Jobs refer to the backend and to their record, so the backend must outlive them. The
 * records sit in deques because appending to a deque leaves references to earlier elements valid.
 */
#include "platform/graphics/PrinterBackendRecording.h"


namespace ampwise {
namespace {

class TRecordingPrintJob : public TPrintJob {
public:
  TRecordingPrintJob(TRecordingPrinterBackend& backend, TRecordedJob& job, const TRecordedPrinter& printer)
      : FBackend(backend), FJob(job), FPrinter(printer)
  {
  }
  bool StartPage(const TDevMode& devMode) override
  {
    if (FBackend.Failing(TPrinterStep::StartPage))
      return false;
    TRecordedPage& page = FJob.Pages.emplace_back();
    page.DevMode = devMode;
    // Sized from this page's settings, not the document's, so the paper may change between pages.
    page.Picture = TPagePicture(
        MetricsOf(PaperGeometry(devMode, FPrinter.Papers), FPrinter.DpiX, FPrinter.DpiY, FPrinter.Color));
    FPage = &page.Picture;
    return true;
  }

  QPaintDevice* PageDevice() override { return FPage; }

  bool EndPage() override
  {
    // Cleared before the failure check, so PageDevice gives nullptr even after a failed EndPage.
    FPage = nullptr;
    return !FBackend.Failing(TPrinterStep::EndPage);
  }

  bool PassThrough(std::string_view bytes) override
  {
    if (FBackend.Failing(TPrinterStep::PassThrough))
      return false;
    // The count includes the page in progress: bytes sent during the second page get 2, bytes
    // before the first get 0.
    FJob.PassThrough.emplace_back(static_cast<int>(FJob.Pages.size()), std::string(bytes));
    return true;
  }

  bool EndDoc() override
  {
    FPage = nullptr;
    if (FBackend.Failing(TPrinterStep::EndDoc))
      return false;
    FJob.Ended = true;
    return true;
  }

  void AbortDoc() override
  {
    FPage = nullptr;
    FJob.Aborted = true;
  }

private:
  TRecordingPrinterBackend& FBackend;
  TRecordedJob& FJob;
  // A copy, because FPrinters is a vector and AddPrinter may move its elements during the job.
  TRecordedPrinter FPrinter;
  TPagePicture* FPage = nullptr;
};

class TRecordingRawPrinter : public TRawPrinter {
public:
  TRecordingRawPrinter(TRecordingPrinterBackend& backend, const AnsiString& printer)
      : FBackend(backend), FPrinter(printer)
  {
  }

  bool StartDoc(const AnsiString& documentName) override
  {
    if (FBackend.Failing(TPrinterStep::StartDoc))
      return false;
    FJob = &FBackend.AddRawJob();
    FJob->Printer = FPrinter;
    FJob->DocumentName = documentName;
    return true;
  }

  bool StartPage() override
  {
    // Open comes first, so a call without a document leaves an injected failure waiting.
    if (!Open() || FBackend.Failing(TPrinterStep::StartPage))
      return false;
    ++FJob->PagesStarted;
    return true;
  }

  bool EndPage() override
  {
    if (!Open() || FBackend.Failing(TPrinterStep::EndPage))
      return false;
    ++FJob->PagesEnded;
    return true;
  }

  bool Write(std::string_view bytes, size_t& written) override
  {
    // Set before the checks so that a failed call reports no bytes.
    written = 0;
    if (!Open() || FBackend.Failing(TPrinterStep::Write))
      return false;
    written = FBackend.TakeShortWrite(bytes.size());
    FJob->Bytes.append(bytes.substr(0, written));
    return true;
  }

  bool EndDoc() override
  {
    if (!Open() || FBackend.Failing(TPrinterStep::EndDoc))
      return false;
    FJob->Ended = true;
    FJob = nullptr;
    return true;
  }

  bool Close() override
  {
    if (FBackend.Failing(TPrinterStep::Close))
      return false;
    if (FJob)
      FJob->Closed = true;
    FJob = nullptr;
    return true;
  }

private:
  bool Open()
  {
    if (FJob)
      return true;
    FBackend.SetLastError("The handle is invalid.");
    return false;
  }

  TRecordingPrinterBackend& FBackend;
  AnsiString FPrinter;
  TRecordedRawJob* FJob = nullptr;
};

}  // namespace

TRecordedPrinter* TRecordingPrinterBackend::FindPrinter(const AnsiString& name)
{
  for (TRecordedPrinter& printer : FPrinters)
    if (printer.Name == name)
      return &printer;
  return nullptr;
}

// The text is copied before the entry is erased; the step then succeeds again until the next
// FailNext.
bool TRecordingPrinterBackend::Failing(TPrinterStep step)
{
  auto it = FFailures.find(step);
  if (it == FFailures.end())
    return false;
  FLastError = it->second;
  FFailures.erase(it);
  return true;
}

// SIZE_MAX means no limit. After ShortWriteNext(4), a write of 10 takes 4 and the next write of 10
// takes all 10; a write of 3 takes 3 and still uses up the limit.
size_t TRecordingPrinterBackend::TakeShortWrite(size_t asked)
{
  size_t taken = std::min(asked, FShortWrite);
  FShortWrite = SIZE_MAX;
  return taken;
}

std::vector<AnsiString> TRecordingPrinterBackend::Printers()
{
  std::vector<AnsiString> names;
  for (const TRecordedPrinter& printer : FPrinters)
    names.push_back(printer.Name);
  return names;
}

// An injected failure wins over an unknown name, so its text is not replaced by the invalid-name
// one. The pointer leads into FPrinters and holds only until a printer is added.
TRecordedPrinter* TRecordingPrinterBackend::Open(const AnsiString& name, TPrinterStep step)
{
  TRecordedPrinter* printer = FindPrinter(name);
  if (Failing(step))
    return nullptr;
  if (!printer)
    FLastError = InvalidPrinterNameText;
  return printer;
}

bool TRecordingPrinterBackend::Capabilities(const AnsiString& name, TPrinterCapabilities& out)
{
  TRecordedPrinter* printer = Open(name, TPrinterStep::Open);
  if (!printer)
    return false;
  out = TPrinterCapabilities{};
  out.Bins = printer->Bins;
  out.Papers = printer->Papers;
  out.HasExtents = printer->HasExtents;
  out.MinExtent = printer->MinExtent;
  out.MaxExtent = printer->MaxExtent;
  out.MaxCopies = printer->MaxCopies;
  out.Duplex = printer->Duplex;
  out.Collate = printer->Collate;
  out.Color = printer->Color;
  return true;
}

bool TRecordingPrinterBackend::DefaultDevMode(const AnsiString& name, TDevMode& out)
{
  TPrinterCapabilities capabilities;
  // Goes through Capabilities, so a failure injected at Open also fails this call. Success also
  // proves that the name exists, so FindPrinter below cannot return nullptr.
  if (!Capabilities(name, capabilities))
    return false;
  const TRecordedPrinter& printer = *FindPrinter(name);
  out = StartingDevMode(capabilities, printer.Papers.empty() ? DMPAPER_LETTER : printer.Papers.front().Number,
                        printer.DpiX);
  if (!printer.DriverCopies)
    out.dmFields &= ~DM_COPIES;
  return true;
}

bool TRecordingPrinterBackend::Metrics(const AnsiString& name, const TDevMode& devMode, TDeviceMetrics& out)
{
  TRecordedPrinter* printer = Open(name, TPrinterStep::Metrics);
  if (!printer)
    return false;
  // Broken stops Metrics and StartDoc but not Capabilities, so such a printer can still be listed
  // and queried.
  if (printer->Broken) {
    FLastError = "The printer driver is unknown.";
    return false;
  }
  out = MetricsOf(PaperGeometry(devMode, printer->Papers), printer->DpiX, printer->DpiY, printer->Color);
  out.CharacterStream = printer->CharacterStream;
  return true;
}

std::unique_ptr<TPrintJob> TRecordingPrinterBackend::StartDoc(const AnsiString& name, const TDevMode& devMode,
                                                             const AnsiString& title, const std::string& outputFile)
{
  TRecordedPrinter* printer = Open(name, TPrinterStep::StartDoc);
  if (!printer)
    return nullptr;
  if (printer->Broken) {
    FLastError = "The printer driver is unknown.";
    return nullptr;
  }
  // Added only once the checks have passed, so a failed start leaves no record.
  TRecordedJob& job = AddJob();
  job.Printer = name;
  job.Title = title;
  job.OutputFile = outputFile;
  job.DevMode = devMode;
  return std::make_unique<TRecordingPrintJob>(*this, job, *printer);
}

std::unique_ptr<TRawPrinter> TRecordingPrinterBackend::OpenRawPrinter(const AnsiString& name)
{
  // No raw record exists yet; StartDoc on the returned object adds it.
  if (!Open(name, TPrinterStep::Open))
    return nullptr;
  return std::make_unique<TRecordingRawPrinter>(*this, name);
}

}  // namespace ampwise
