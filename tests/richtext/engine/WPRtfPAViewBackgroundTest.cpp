// Scrolling over a background picture: a picture fixed to the window must look the same after
// every scroll as after a full repaint (its pixels cannot be moved with the text), and one that
// scrolls with the text keeps moving its pixels.
#include <QImage>

#include "platform/graphics/FontTestSupport.h"
#include "platform/graphics/Graphic.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/ViewTestSupport.h"

namespace ampwise {
namespace {

using test::LayoutText;
using test::RecordingOwner;

TEST(WPRtfPAViewBackground, ScrollingLooksLikeAFullRepaintOverAFixedOrScrollingPicture)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // A tile of odd size: no scroll step of the test is a multiple of it.
  TBitmap tile;
  tile.SetSize(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      tile.Canvas().SetPixel(x, y, (x + 2 * y) % 3 == 0 ? RGB(200, 230, 255) : RGB(255, 250, 220));
  tile.Canvas().Release();
  for (bool scrolls : {false, true}) {
    SCOPED_TRACE(scrolls ? "scrolling picture" : "fixed picture");
    RecordingOwner owner;
    LayoutText layout{rmNormal, 100, &owner};
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    canvas.SetPixelsPerInch(96);
    TWPRTFTextPaint& e = layout.Text;
    e.SetCanvas(&canvas);
    e.VisibleWidth = image.width();
    e.VisibleHeight = image.height();
    e.UpdateResolution();
    for (int i = 0; i < 60; ++i)
      layout.AddPar("Line " + std::to_string(i) + " of a text that is wider than the view, so it scrolls sideways");
    e.ReformatAll();
    e.BackgroundPicture = &tile;
    e.BackgroundScrolls = scrolls;
    e.Paint();
    const struct {
      bool vertical;
      TScrollCode code;
    } steps[] = {{true, scLineDown}, {true, scLineDown}, {true, scLineUp}, {false, scLineDown}, {false, scLineUp}};
    for (const auto& s : steps) {
      SCOPED_TRACE(testing::Message() << s.vertical << " " << static_cast<int>(s.code));
      if (s.vertical)
        e.VNowScroll(s.code, 0);
      else
        e.HNowScroll(s.code, 0);
      const QImage scrolled = image.copy();
      image.fill(Qt::white);
      e.Paint();
      ASSERT_EQ(scrolled, image) << "top " << e.TopOffset << " left " << e.LeftOffset;
    }
    EXPECT_EQ(e.TopOffset, 16);
  }
}

}  // namespace
}  // namespace ampwise
