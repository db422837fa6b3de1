// TRvRenderPrinter: plays page snapshots onto the printer, as one print job with the snapshot's
// title, orientation, paper, bin, copies, collation and duplex.
#pragma once

#include <optional>

#include "report/output/RpDevice.h"
#include "report/render/RpRenderCanvas.h"

namespace ampwise {

// True when the page selection `selection` (as the printer renderer reads it: "1-3,5", "even",
// "7-") takes at least one of pages 1 to `pageCount`; raises EConvertError for a bad piece.
bool SelectionHasPage(const AnsiString& selection, int64_t pageCount);

// A canvas renderer on the printer device's canvas. The snapshot's document start opens a job
// (to OutputFileName through the printer driver when it is set), each page start a printer page;
// raw printer data passes through unchanged. Coordinates are measured from the printable area's
// top-left corner. A rendering that fails drops the job instead of printing part of it.
class TRvRenderPrinter : public TRvRenderCanvas {
  AMPWISE_CLASS(TRvRenderPrinter)

  explicit TRvRenderPrinter(TComponent* owner);

  // Copies, collation and duplex asked for instead of the snapshot's when UseOwnSettings is set
  // (the output-options window sets them).
  int32_t Copies = 0;
  bool Collate = false;
  TDuplex Duplex = dupSimplex;
  bool UseOwnSettings = false;
  // The page count known before a converter runs (the preview's).
  int32_t PageCount = 0;

  // The converter's page count while it runs and knows one, else PageCount.
  int32_t GetPages();
  // The copies the printer makes by itself.
  int32_t GetMaxCopies();

  TCanvas* GetCanvas() override;
  double GetXDPI() override;
  double GetYDPI() override;
  // Pixels from the printable area's edge: the device's unprintable edge is taken off.
  int XToDevice(double x) override;
  int YToDevice(double y) override;

  // The bin of that name on the printer.
  void SelectBin(const AnsiString& binName) override;
  // Every bin of the printer's list with this number, by name.
  void SelectBinNumber(int16_t binNumber) override;
  // Bytes for the printer's own language, passed at this point of the job.
  void PrintData(const AnsiString& text) override;
  // Sends `count` bytes of the stream in pieces of 4096 bytes. Outside a rendering a count of 0
  // means the rest of the stream; a snapshot record of 0 bytes sends nothing.
  void PrintDataStream(TStream& stream, int64_t count) override;
  void DocBegin() override;
  void DocEnd() override;
  void PageBegin() override;
  void PageEnd() override {}

private:
  TRPBaseDevice& Device();
  // The unprintable left and top edges, pixels (kept for the open page).
  const TRect& Waste();
  void ForgetMetrics();

  std::optional<TRect> FWaste;
  double FXDPI = 0.0;
  double FYDPI = 0.0;
  // A bin chosen by the snapshot during this rendering stays chosen for the pages that follow.
  bool FBinChosen = false;
};

}  // namespace ampwise
