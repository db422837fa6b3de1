// Fuzz target: arbitrary bytes as a page snapshot stream, drawn by the canvas renderer on a small
// image and printed by the printer renderer on a recording printer.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QImage>

#include "platform/core/Streams.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/render/RpRenderCanvas.h"
#include "report/render/RpRenderPrinter.h"

using namespace ampwise;

namespace {

class TImageRender : public TRvRenderCanvas {
public:
  TImageRender() : TRvRenderCanvas(nullptr), FImage(64, 64, QImage::Format_RGB32)
  {
    FImage.fill(Qt::white);
    FCanvas.SetDevice(&FImage);
  }
  ~TImageRender() override { FCanvas.SetDevice(nullptr); }
  TCanvas* GetCanvas() override { return &FCanvas; }
  double GetXDPI() override { return 8; }
  double GetYDPI() override { return 8; }

private:
  QImage FImage;
  TCanvas FCanvas;
};

void Play(TRPRender& render, TMemoryStream& input)
{
  input.SetPosition(0);
  try {
    render.RenderStream(&input);
  } catch (const Exception&) {
    // Damaged input is refused with an error; anything else is a finding.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TMemoryStream input;
  input.WriteBuffer(data, static_cast<int64_t>(size));
  {
    TImageRender render;
    Play(render, input);
  }
  {
    auto backend = std::make_unique<TRecordingPrinterBackend>();
    TRecordedPrinter printer;
    printer.Name = "Fuzz";
    printer.DpiX = 8;
    printer.DpiY = 8;
    printer.Bins = {{"Upper", 1}, {"Lower", 2}};
    printer.Duplex = true;
    printer.Collate = true;
    backend->AddPrinter(printer);
    TPrinterBackendGuard guard(std::move(backend));
    FreeGlobalDevice();
    {
      TRvRenderPrinter render(nullptr);
      Play(render, input);
    }
    FreeGlobalDevice();
  }
  return 0;
}
