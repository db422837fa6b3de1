// RecordStretchedMetafile: the headers of both kinds, their picture played back, sizes and limits.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/graphics/LittleEndian.h"
#include "platform/graphics/MetafileWriter.h"

namespace ampwise {
namespace {

using le::I16;
using le::I32;
using le::U16;
using le::U32;

// A bitmap whose left half is blue and right half green.
TBitmap& TwoColours(TBitmap& bitmap)
{
  QImage image(4, 2, QImage::Format_RGB32);
  image.fill(qRgb(0, 0, 255));
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x)
      image.setPixel(x, y, qRgb(0, 255, 0));
  bitmap.SetImage(image);
  return bitmap;
}

// The colours at a quarter and three quarters across `metafile` drawn on a 40 x 20 bitmap.
std::pair<QRgb, QRgb> Played(const std::string& bytes)
{
  TMetafile metafile;
  metafile.LoadFromBytes(bytes);
  TBitmap target;
  target.SetSize(40, 20);
  metafile.Draw(target.Canvas(), TRect{0, 0, 40, 20});
  target.Canvas().Release();
  return {target.Image().pixel(10, 10) & 0xFFFFFF, target.Image().pixel(30, 10) & 0xFFFFFF};
}

TEST(MetafileWriter, WindowsMetafile)
{
  TBitmap bitmap;
  const TRecordedMetafile m = RecordStretchedMetafile(TwoColours(bitmap), 204, 109, TMetafileKind::Windows);
  const std::string_view d(m.Bytes);
  // 204 x 109 units at 96 per inch in hundredths of a millimetre (5397.5 rounds to even).
  EXPECT_EQ(m.MMWidth, 5398);
  EXPECT_EQ(m.MMHeight, 2884);
  ASSERT_GT(d.size(), 22u + 18u);
  EXPECT_EQ(U32(d, 0), 0x9AC6CDD7u);
  EXPECT_EQ(I16(d, 10), 204);
  EXPECT_EQ(I16(d, 12), 109);
  EXPECT_EQ(U16(d, 14), 96);
  uint16_t checksum = 0;
  for (size_t i = 0; i < 20; i += 2)
    checksum ^= U16(d, i);
  EXPECT_EQ(U16(d, 20), checksum);
  EXPECT_EQ(U32(d, 22 + 6) * 2, d.size() - 22) << "size in words";
  EXPECT_EQ(d.substr(d.size() - 6), std::string_view("\3\0\0\0\0\0", 6));

  TMetafile loaded;
  loaded.LoadFromBytes(m.Bytes);
  EXPECT_FALSE(loaded.Enhanced());
  EXPECT_EQ(loaded.Width(), 204);
  EXPECT_EQ(loaded.Height(), 109);
  EXPECT_EQ(Played(m.Bytes), std::make_pair(QRgb(0x0000FF), QRgb(0x00FF00)));
  // Without the placeable header the window extent frames the picture.
  EXPECT_EQ(Played(m.Bytes.substr(22)), std::make_pair(QRgb(0x0000FF), QRgb(0x00FF00)));
}

TEST(MetafileWriter, EnhancedMetafile)
{
  TBitmap bitmap;
  const TRecordedMetafile m = RecordStretchedMetafile(TwoColours(bitmap), 96, 48, TMetafileKind::Enhanced);
  const std::string_view d(m.Bytes);
  ASSERT_GE(d.size(), 88u);
  EXPECT_EQ(U32(d, 0), 1u);
  EXPECT_EQ(I32(d, 16), 95) << "inclusive bounds";
  EXPECT_EQ(I32(d, 32), 2540) << "frame in hundredths of a millimetre";
  EXPECT_EQ(I32(d, 36), 1270);
  EXPECT_EQ(U32(d, 48), d.size());
  EXPECT_EQ(U32(d, 52), 3u);
  EXPECT_EQ(d.size() % 4, 0u);
  TMetafile loaded;
  loaded.LoadFromBytes(m.Bytes);
  EXPECT_TRUE(loaded.Enhanced());
  EXPECT_EQ(loaded.Width(), 96);
  EXPECT_EQ(loaded.Height(), 48);
  EXPECT_EQ(Played(m.Bytes), std::make_pair(QRgb(0x0000FF), QRgb(0x00FF00)));
}

TEST(MetafileWriter, OtherPicturesEmptyPicturesAndLimits)
{
  // A metafile is drawn onto a bitmap of its own size first.
  TBitmap bitmap;
  const TRecordedMetafile inner = RecordStretchedMetafile(TwoColours(bitmap), 40, 20, TMetafileKind::Enhanced);
  TMetafile picture;
  picture.LoadFromBytes(inner.Bytes);
  for (TMetafileKind kind : {TMetafileKind::Windows, TMetafileKind::Enhanced}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(Played(RecordStretchedMetafile(picture, 100, 100, kind).Bytes),
              std::make_pair(QRgb(0x0000FF), QRgb(0x00FF00)));
    // An empty picture gives a metafile without a picture record, which draws nothing.
    const std::string empty = RecordStretchedMetafile(TBitmap(), 10, 10, kind).Bytes;
    EXPECT_EQ(Played(empty), std::make_pair(QRgb(0xFFFFFF), QRgb(0xFFFFFF)));
    // A zero extent is a valid, empty metafile.
    TMetafile zero;
    EXPECT_NO_THROW(zero.LoadFromBytes(RecordStretchedMetafile(bitmap, 0, 0, kind).Bytes));
    for (auto [w, h] : {std::pair{32768, 1}, std::pair{1, 32768}, std::pair{-1, 1}})
      EXPECT_THROW(RecordStretchedMetafile(bitmap, w, h, kind), EInvalidGraphic);
  }
}

}  // namespace
}  // namespace ampwise
