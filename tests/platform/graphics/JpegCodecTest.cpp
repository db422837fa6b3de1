// The JPEG encoder: files that a JPEG reader decodes back to the picture at its size, the quality
// factor and its limits, and the library's failures as EJPEG.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <jerror.h>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/JpegCodec.h"

namespace ampwise {
namespace {

// Left half red, right half blue, with a diagonal of noise that makes the quality matter.
QImage TwoColourImage(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      QRgb colour = x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
      if (std::abs(x - y) < 4) {
        seed = seed * 1103515245u + 12345u;
        colour = qRgb((seed >> 16) & 0xFF, (seed >> 8) & 0xFF, seed & 0xFF);
      }
      image.setPixel(x, y, colour);
    }
  return image;
}

QImage Decode(const std::string& bytes)
{
  QImage image;
  EXPECT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "JPG"));
  return image;
}

// The largest difference of one colour channel between two pictures of the same size, away from
// the noisy diagonal and the colour edge.
int FlatAreaError(const QImage& a, const QImage& b)
{
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (std::abs(x - y) < 12 || std::abs(x - a.width() / 2) < 8)
        continue;
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

TEST(JpegCodec, DecodesBackAtItsSize)
{
  const QImage source = TwoColourImage(67, 41);
  const std::string bytes = EncodeJpeg(source);
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
  EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos) << "baseline frame header";
  const QImage back = Decode(bytes);
  ASSERT_EQ(back.size(), source.size());
  EXPECT_LE(FlatAreaError(source, back), 24);  // chroma is subsampled

  TBitmap bitmap;
  bitmap.SetImage(source);
  EXPECT_EQ(EncodeJpeg(bitmap), bytes);
  EXPECT_EQ(EncodeJpeg(bitmap, JpegDefaultQuality), bytes);
}

TEST(JpegCodec, QualityTradesSizeForFidelity)
{
  const QImage source = TwoColourImage(96, 96);
  const std::string low = EncodeJpeg(source, 10);
  const std::string high = EncodeJpeg(source, 95);
  EXPECT_LT(low.size(), high.size());
  EXPECT_GT(FlatAreaError(source, Decode(low)), FlatAreaError(source, Decode(high)));
  // Outside 1..100 the nearest end is taken.
  EXPECT_EQ(EncodeJpeg(source, 0), EncodeJpeg(source, 1));
  EXPECT_EQ(EncodeJpeg(source, -5), EncodeJpeg(source, 1));
  EXPECT_EQ(EncodeJpeg(source, 250), EncodeJpeg(source, 100));
  EXPECT_NE(EncodeJpeg(source, 1), EncodeJpeg(source, 100));
}

TEST(JpegCodec, OddSizesAndAlpha)
{
  for (const QSize size : {QSize(1, 1), QSize(1, 300), QSize(300, 1), QSize(17, 9)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(qRgba(0, 128, 0, 0));
    const QImage back = Decode(EncodeJpeg(image));
    ASSERT_EQ(back.size(), size);
    // The colour stays, the transparency is dropped.
    EXPECT_NEAR(qGreen(back.pixel(0, 0)), 128, 4);
    EXPECT_NEAR(qRed(back.pixel(0, 0)), 0, 4);
  }
}

TEST(JpegCodec, LibraryFailuresRaiseEJPEG)
{
  struct Case {
    QImage Image;
    int Code;
  };
  const Case cases[] = {
      {QImage(), JERR_EMPTY_IMAGE},
      {QImage(65501, 1, QImage::Format_RGB32), JERR_IMAGE_TOO_BIG},
      {QImage(1, 65501, QImage::Format_RGB32), JERR_IMAGE_TOO_BIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    try {
      (void)EncodeJpeg(c.Image);
      ADD_FAILURE() << "no error";
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.Message(), "JPEG error #" + std::to_string(c.Code));
    }
  }
  EXPECT_THROW((void)EncodeJpeg(TBitmap()), EInvalidGraphic);
  // The encoder is usable again after a failure.
  EXPECT_EQ(Decode(EncodeJpeg(TwoColourImage(8, 8))).size(), QSize(8, 8));
}

}  // namespace
}  // namespace ampwise
