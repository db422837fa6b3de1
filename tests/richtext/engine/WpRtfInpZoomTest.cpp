// Zooming in rmNormal, where the view port applies the zoom: after every zoom the lines are what a
// full layout at that zoom gives (breaks, heights, tops, pages), in the plain, page and
// fit-to-window layouts, and a zoom that changes no size the layout measures lays out no paragraph
// but those it must.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

using test::InputText;

// Every line of the text: paragraph index, length, top, height, base and page.
std::vector<std::vector<int>> Lines(TWPRTFTextInput& e)
{
  std::vector<std::vector<int>> lines;
  int index = 0;
  for (const TParagraph* p = e.FirstPar(); p; p = p->Next, ++index)
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      lines.push_back({index, l->Length, l->Top, l->Height, l->Base, l->Page});
  return lines;
}

struct ZoomText {
  explicit ZoomText(TWPLayoutMode mode, bool fit)
  {
    TWPRTFTextInput& e = T.Text;
    e.VisibleWidth = 500;
    e.VisibleHeight = 400;
    e.UpdateResolution();
    e.SetLayoutMode(mode);
    const std::string words = "a paragraph of words that is long enough to break into a few lines at any width ";
    for (int i = 0; i < 40; ++i)
      T.AddPar(std::to_string(i) + " " + words + (i % 3 == 0 ? words + words : ""));
    TParagraph* boxed = T.AddPar("a paragraph in a box " + words);
    boxed->Border.Lines = TBorderType{BlEnabled, BLBox};
    T.AddRow({100, 155}, {words, "cell"});
    T.AddPar("after the table " + words);
    e.ReformatAll();
    if (fit)
      e.SetFitToWindowHorz(true);
    T.Check();
  }
  InputText T{rmNormal, 100};
};

TEST(WpRtfInpZoom, EveryZoomLeavesTheLinesOfAFullLayout)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  const struct {
    TWPLayoutMode mode;
    bool fit;
  } cases[] = {{wplayNormal, false}, {wplayLayout, false}, {wplayPageGap, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " fit " << c.fit);
    ZoomText z(c.mode, c.fit);
    TWPRTFTextInput& e = z.T.Text;
    for (int zoom : {120, 100, 140, 160, 200, 250, 400, 60, 30, 100}) {
      SCOPED_TRACE(zoom);
      e.SetZooming(zoom);
      ASSERT_EQ(e.Zoom, zoom);
      const auto zoomed = Lines(e);
      const int height = e.TextHeightLayout;
      e.ReformatAll();
      ASSERT_EQ(zoomed, Lines(e));
      EXPECT_EQ(height, e.TextHeightLayout);
      z.T.Check();
    }
  }
}

TEST(WpRtfInpZoom, AZoomThatChangesNoMeasuredSizeLaysOutNothing)
{
  // From 100 % to 120 % and back a pixel stays one layout unit (rounded) and the text width stays;
  // with the window's width the text is laid out again at each zoom.
  for (bool fit : {false, true}) {
    SCOPED_TRACE(fit);
    ZoomText z(wplayNormal, fit);
    TWPRTFTextInput& e = z.T.Text;
    int paragraphs = 0;
    for (const TParagraph* p = e.FirstPar(); p; p = p->Next)
      ++paragraphs;
    for (int zoom : {120, 100}) {
      const int before = e.ParsBroken;
      e.SetZooming(zoom);
      const int measured = e.ParsBroken - before;
      if (fit)
        EXPECT_GE(measured, paragraphs) << zoom;
      else
        EXPECT_EQ(measured, 0) << zoom;
    }
  }
}

}  // namespace
}  // namespace ampwise
