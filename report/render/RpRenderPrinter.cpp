/*
 * Plays a rendering onto the global output device as one print job. DocBegin hands the converter's
 * settings to the device and starts the job, PageBegin moves the device to a new page, and DocEnd
 * ends or aborts the job. In between, coordinates are turned into device pixels from the
 * resolution and unprintable edge, which are cached while the device prints and dropped at each of
 * those three steps. Raw data bypasses the canvas and goes straight to the device in bounded
 * pieces.
 */
#include "report/render/RpRenderPrinter.h"

#include <algorithm>

#include "platform/core/TypInfo.h"
#include "report/output/RpSnapshotFormat.h"

namespace ampwise {

namespace {

// Raw data goes to the printer in pieces of this size.
constexpr int64_t DataPiece = 4096;
// The most bytes one pass-through call carries.
constexpr size_t MaxPassThrough = 0xFFFF;

}  // namespace

TClass TRvRenderPrinter::StaticClass()
{
  return DefineClass<TRvRenderPrinter, TRvRenderCanvas>("TRvRenderPrinter", [](TPropertyBuilder<TRvRenderPrinter>& p) {
    p.Property("Active", TypeInfoBoolean(), &TRvRenderPrinter::Active, &TRvRenderPrinter::SetActive).Default(0);
    p.Property("OutputFileName", TypeInfoAnsiString(), &TRvRenderPrinter::OutputFileName,
               &TRvRenderPrinter::OutputFileName);
  });
}

// Starts inactive, matching the default of 0 that StaticClass declares for Active.
TRvRenderPrinter::TRvRenderPrinter(TComponent* owner) : TRvRenderCanvas(owner) { SetActive(false); }

// Looked up on every call and not kept, so the renderer follows whichever device is global at that
// moment.
TRPBaseDevice& TRvRenderPrinter::Device() { return *GetGlobalDevice(); }

int32_t TRvRenderPrinter::GetPages()
{
  if (Converter && Converter->PageCount > 0)
    return Converter->PageCount;
  return PageCount;
}

int32_t TRvRenderPrinter::GetMaxCopies() { return Device().GetMaxCopies(); }

TCanvas* TRvRenderPrinter::GetCanvas() { return Device().GetCanvas(); }

// ---- resolution and coordinates ----------------------------------------------------------------

void TRvRenderPrinter::ForgetMetrics()
{
  FWaste.reset();
  FXDPI = 0.0;
  FYDPI = 0.0;
}

// While a job prints, the device's metrics change only at page breaks: they are asked once a page.
double TRvRenderPrinter::GetXDPI()
{
  TRPBaseDevice& device = Device();
  if (!device.Printing)
    return device.GetXDPI();
  // Zero marks a value not yet asked for; ForgetMetrics puts it back to zero.
  if (FXDPI <= 0.0)
    FXDPI = device.GetXDPI();
  return FXDPI;
}

double TRvRenderPrinter::GetYDPI()
{
  TRPBaseDevice& device = Device();
  if (!device.Printing)
    return device.GetYDPI();
  if (FYDPI <= 0.0)
    FYDPI = device.GetYDPI();
  return FYDPI;
}

const TRect& TRvRenderPrinter::Waste()
{
  TRPBaseDevice& device = Device();
  // Outside a job the edges are read afresh on every call, because nothing would tell the cache
  // that the settings changed.
  if (!FWaste || !device.Printing) {
    TRect waste;
    device.GetWaste(waste);
    FWaste = waste;
  }
  return *FWaste;
}

int TRvRenderPrinter::XToDevice(double x)
{
  const double dpi = GetXDPI();
  // With 600 dpi and a left edge of 150 pixels, x = 1 inch gives 600 * (1 - 0.25) = 450.
  return DeviceUnits(dpi * (x - Waste().Left / dpi));
}

int TRvRenderPrinter::YToDevice(double y)
{
  const double dpi = GetYDPI();
  return DeviceUnits(dpi * (y - Waste().Top / dpi));
}

// ---- bins and raw data -------------------------------------------------------------------------

void TRvRenderPrinter::SelectBin(const AnsiString& binName)
{
  TRPBaseDevice& device = Device();
  // The second attempt runs only when the first returns false. If both fail, FBinChosen stays as
  // it was.
  if (device.SelectBin(binName, true) || device.SelectBin(binName, false))
    FBinChosen = true;
}

void TRvRenderPrinter::SelectBinNumber(int16_t binNumber)
{
  // Only a TRPPrinterDevice offers bins here; with another kind of device the call does nothing.
  auto* printer = dynamic_cast<TRPPrinterDevice*>(&Device());
  TStrings* bins = printer ? printer->GetBins() : nullptr;
  if (!bins)
    return;
  for (int i = 0; i < bins->Count(); ++i)
    if (printer->BinNumber(i) == binNumber)
      printer->SelectBin(bins->Strings(i), true);
}

void TRvRenderPrinter::PrintData(const AnsiString& text)
{
  for (size_t at = 0; at < text.size(); at += MaxPassThrough) {
    // The cap keeps the count within the 16-bit parameter: 70000 bytes go out as 65535 and then
    // 4465.
    const size_t count = std::min(MaxPassThrough, text.size() - at);
    Device().SendPassThrough(text.data() + at, static_cast<uint16_t>(count));
  }
}

void TRvRenderPrinter::PrintDataStream(TStream& stream, int64_t count)
{
  // A record's count is exact: 0 is no data, not the rest of the snapshot after it.
  if (count == 0 && !Converter)
    count = stream.Remaining();
  if (count <= 0)
    return;
  // Checked before the first piece, so a record that is too short sends nothing at all.
  if (count > stream.Remaining())
    throw EReadError("Stream read error");
  char piece[DataPiece];
  while (count > 0) {
    const int64_t n = std::min(count, DataPiece);
    stream.ReadBuffer(piece, n);
    Device().SendPassThrough(piece, static_cast<uint16_t>(n));
    count -= n;
  }
}

// ---- job and pages -----------------------------------------------------------------------------

void TRvRenderPrinter::DocBegin()
{
  TRvRenderCanvas::DocBegin();
  ForgetMetrics();
  FBinChosen = false;
  TRPBaseDevice& device = Device();
  auto* printer = dynamic_cast<TRPPrinterDevice*>(&device);
  // Raised before any setting is applied or a job started.
  if (printer && printer->NoPrinters())
    RaiseReportError(Translate("No printers installed!"));
  if (TRPConverter* converter = Converter) {
    device.Title = converter->Title;
    device.SetOrientation(converter->Orientation);
    device.SetPaperSize(converter->PaperSize, converter->PaperWidth, converter->PaperLength);
    // UseOwnSettings switches copies, collation and duplex together; the other settings still come
    // from the converter.
    const int32_t copies = UseOwnSettings ? Copies : converter->Copies;
    const bool collate = UseOwnSettings ? Collate : converter->Collate != 0;
    const uint8_t duplex = UseOwnSettings ? static_cast<uint8_t>(Duplex) : converter->Duplex;
    device.SetCopies(copies);
    device.SetCollate(collate);
    // A value beyond the last duplex mode is skipped, and the device keeps the mode it has.
    if (duplex <= dupHorizontal)
      device.SetDuplex(duplex);
  }
  // Set for every job, so that a file name from an earlier one does not linger.
  if (printer)
    printer->SetOutputFile(OutputFileName);
  device.StartJob();
}

void TRvRenderPrinter::PageBegin()
{
  TRvRenderCanvas::PageBegin();
  TRPBaseDevice& device = Device();
  if (TRPConverter* converter = Converter) {
    device.SetOrientation(converter->Orientation);
    // The snapshot's bin, unless the snapshot chose one since: that one applies from the page
    // after its choice on.
    auto* printer = dynamic_cast<TRPPrinterDevice*>(&device);
    TDevMode* devMode = printer ? printer->GetDevMode() : nullptr;
    // Written straight into the device mode, and so before FinishPage. Older snapshot versions
    // leave the bin alone.
    if (devMode && !FBinChosen && converter->Version >= NDRVersionPageSize)
      devMode->dmDefaultSource = converter->PaperBin;
  }
  device.FinishPage(true);
  // Must follow the page change: values cached earlier belong to the page before.
  ForgetMetrics();
}

void TRvRenderPrinter::DocEnd()
{
  TRvRenderCanvas::DocEnd();
  ForgetMetrics();
  TRPBaseDevice& device = Device();
  if (!device.Printing)
    return;  // the device already dropped the job after its own failure
  // The whole job is dropped, including pages already drawn before the failure.
  if (RenderFailed)
    device.AbortDoc();
  else
    device.EndDoc();
}

}  // namespace ampwise
