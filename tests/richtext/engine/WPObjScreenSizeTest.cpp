// An embedded object's size in screen pixels follows the text's resolution, screen mode and zoom:
// its twips are layout units only in the 1440 mode.
#include <gtest/gtest.h>

#include "richtext/engine/EngineTestSupport.h"
#include "richtext/model/WPObj.h"

namespace ampwise {
namespace {

TEST(WPObjScreenSize, OneInchIsOneScreenInch)
{
  const struct Case {
    TWPScreenResMode mode;
    int zoom;
    int canvasPixelsPerInch;  // the layout resolution in the normal mode
    int width, height;        // of 1440 x 720 twips
  } cases[] = {
      {rmNormal, 100, 96, 96, 48},
      {rmNormal, 100, 120, 120, 60},
      {rmNormal, 200, 96, 192, 96},
      {rm1440, 100, 96, 96, 48},
      {rm1440, 50, 96, 48, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " zoom " << c.zoom << " ppi " << c.canvasPixelsPerInch);
    test::InputText t(c.mode, c.zoom);
    t.Text.ScreenPixelsPerInch = 96;
    t.Canvas.SetPixelsPerInch(c.canvasPixelsPerInch);
    t.Text.UpdateResolution();
    TWPObject object(nullptr);
    object.SetWidthTW(1440);
    object.SetHeightTW(720);
    EXPECT_EQ(object.GetWidth(), 16) << "without a text";
    object.RTFText = &t.Text;
    EXPECT_EQ(object.GetWidth(), c.width);
    EXPECT_EQ(object.GetHeight(), c.height);
  }
}

}  // namespace
}  // namespace ampwise
