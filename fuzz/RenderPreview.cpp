// Fuzz target: arbitrary bytes as a page snapshot stream shown by the preview renderer at a low
// resolution, with shadow, rulers, grid and margin, stepped through its pages and zooms.
#include <cstddef>
#include <cstdint>

#include "platform/core/Streams.h"
#include "report/render/RpRenderPreview.h"

using namespace ampwise;

namespace {

class TFuzzView : public TRvPreviewView {
public:
  TFuzzView() : TRvPreviewView(nullptr) {}
  int Width() override { return 120; }
  int Height() override { return 90; }
  TColor Color() override { return clBtnFace; }
  int PixelsPerInch() override { return 8; }
  int VertScrollBarWidth() override { return 3; }
  int HorzScrollBarHeight() override { return 3; }
  int BorderWidth() override { return 2; }
  int BorderHeight() override { return 2; }
  TPoint ScrollPosition() override { return FScroll; }
  void SetScrollPosition(TPoint position) override { FScroll = position; }
  void PlacePage(const TBitmap&, int, int, int, int) override {}
  void PageDrawn(const TBitmap&) override {}

private:
  TPoint FScroll{0, 0};
};

template <class F>
void Guarded(F step)
{
  try {
    step();
  } catch (const Exception&) {
    // Damaged input is refused with an error; anything else is a finding.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TMemoryStream input;
  input.WriteBuffer(data, static_cast<int64_t>(size));
  input.SetPosition(0);
  TFuzzView view;
  TRvRenderPreview render(nullptr);
  render.SetView(&view);
  render.SetShadowDepth(size > 0 ? data[0] % 8 : 2);
  render.RulerType = size > 1 ? static_cast<TRulerType>(data[1] % 7) : TRulerType::rtBothIn;
  render.MarginMethod = size > 2 && (data[2] & 1) ? mmScaled : mmFixed;
  render.MarginPercent = 5;
  render.GridHoriz = 0.5;
  render.GridVert = 0.75;
  Guarded([&] { render.RenderStream(&input); });
  Guarded([&] { render.NextPage(); });
  Guarded([&] { render.PrevPage(); });
  Guarded([&] { render.RenderPage(1 << 30); });
  Guarded([&] { render.SetZoomFactor(-1); });
  Guarded([&] { render.SetZoomFactor(-2); });
  Guarded([&] { render.SetZoomFactor(200); });
  return 0;
}
