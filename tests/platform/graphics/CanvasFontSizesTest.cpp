// Text drawn at a size the canvas has not drawn before, when it has drawn the same face at other
// sizes: the pixels must be those of a canvas that draws that size first.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <string>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "tests/support/GuiApplication.h"

namespace ampwise {
namespace {

QImage FontSizesDrawn(const std::vector<int>& heights)
{
  QImage image(160, 60, QImage::Format_RGB32);
  {
    TCanvas canvas(&image);
    canvas.Font().SetName("Arial");
    canvas.Brush().SetStyle(bsClear);
    for (int height : heights) {
      image.fill(Qt::white);
      canvas.Font().SetHeight(height);
      canvas.TextOut(3, 5, "Hello, Wij");
    }
    canvas.Release();
  }
  return image;
}

TEST(CanvasFontSizes, ASizeAfterOthersDrawsAsWhenItCameFirst)
{
  const auto application = test::GuiApplicationIfNone();
  for (int height : {-9, -13, -20, -37}) {
    SCOPED_TRACE("height " + std::to_string(height));
    const QImage alone = FontSizesDrawn({height});
    EXPECT_EQ(FontSizesDrawn({-31, -11, height}), alone);
    int dark = 0;
    for (int y = 0; y < alone.height(); ++y)
      for (int x = 0; x < alone.width(); ++x)
        dark += qGray(alone.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
  }
}

}  // namespace
}  // namespace ampwise
