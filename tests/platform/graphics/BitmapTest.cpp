// TBitmap and the BMP reader and writer: header kinds, depths, RLE, round trips and every refusal.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include "BmpBuilder.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/PictureSupport.h"

namespace ampwise {
namespace {

using test::BmpFile;
using test::Bytes;
using test::Dib;
using test::DibSpec;

// Pixel (x, y) of the bitmap's top-down image as 0xRRGGBB.
uint32_t Rgb(const TBitmap& b, int x, int y)
{
  return b.Image().pixel(x, y) & 0xFFFFFF;
}

uint32_t Rgb(const std::unique_ptr<TBitmap>& b, int x, int y)
{
  return Rgb(*b, x, y);
}

std::unique_ptr<TBitmap> Load(const std::string& bytes)
{
  auto b = std::make_unique<TBitmap>();
  b->LoadFromBytes(bytes);
  return b;
}

TEST(Bitmap, ReadsEveryHeaderKind)
{
  // Two rows, bottom row first in the file unless top-down.
  {
    DibSpec core = Dib(12, 2, 2, 24);
    auto b = Load(BmpFile(core, Bytes({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0})));
    EXPECT_EQ(b->Width(), 2);
    EXPECT_EQ(Rgb(b, 0, 1), 0xFF0000u);
    EXPECT_EQ(Rgb(b, 1, 1), 0x00FF00u);
    EXPECT_EQ(Rgb(b, 0, 0), 0x0000FFu);
    EXPECT_EQ(Rgb(b, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(b->PixelFormat(), pf24bit);
  }
  {
    DibSpec topDown = Dib(40, 1, -2, 24);
    auto b = Load(BmpFile(topDown, Bytes({0, 0, 255, 0, 255, 0, 0, 0})));
    EXPECT_EQ(Rgb(b, 0, 0), 0xFF0000u);
    EXPECT_EQ(Rgb(b, 0, 1), 0x0000FFu);
  }
  {
    DibSpec v4 = Dib(108, 1, 1, 32, 3, {}, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF});
    auto b = Load(BmpFile(v4, Bytes({0x00, 0x33, 0x22, 0x11})));
    EXPECT_EQ(Rgb(b, 0, 0), 0x332211u);  // masks as declared: red in the second byte
  }
  {
    DibSpec v5 = Dib(124, 2, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F});
    auto b = Load(BmpFile(v5, Bytes({0x00, 0xF8, 0x1F, 0x00})));
    EXPECT_EQ(Rgb(b, 0, 0), 0xFF0000u);
    EXPECT_EQ(Rgb(b, 1, 0), 0x0000FFu);
    EXPECT_EQ(b->PixelFormat(), pf16bit);
  }
  {
    // 40-byte header with the three masks after it.
    DibSpec info = Dib(40, 1, 1, 16, 3, {}, {0x7C00, 0x03E0, 0x001F});
    auto b = Load(BmpFile(info, Bytes({0xE0, 0x03, 0, 0})));
    EXPECT_EQ(Rgb(b, 0, 0), 0x00FF00u);
  }
  {
    // 4 bits, indices past the palette are black.
    DibSpec indexed = Dib(40, 3, 1, 4, 0, {0xFF0000, 0x00FF00});
    auto b = Load(BmpFile(indexed, Bytes({0x01, 0x70, 0, 0})));
    EXPECT_EQ(Rgb(b, 0, 0), 0xFF0000u);
    EXPECT_EQ(Rgb(b, 1, 0), 0x00FF00u);
    EXPECT_EQ(Rgb(b, 2, 0), 0x000000u);
    EXPECT_EQ(b->Palette().size(), 2u);
  }
}

TEST(Bitmap, RunLengthCodesAreClippedAndGapsKeepIndexZero)
{
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // RLE8, 4 x 3: bottom row "1 1 2 3"; EOL; middle row: delta (2, 1) skips it and two pixels of the
  // top row, a run of 9 clipped at the edge; end.
  DibSpec rle8 = Dib(40, 4, 3, 8, 1, palette);
  auto a = Load(BmpFile(rle8, Bytes({2, 1, 0, 3, 2, 3, 0, 0, 0, 0, 0, 2, 2, 1, 9, 3, 0, 1})));
  EXPECT_EQ(Rgb(a, 0, 2), 0xFF0000u);
  EXPECT_EQ(Rgb(a, 1, 2), 0xFF0000u);
  EXPECT_EQ(Rgb(a, 2, 2), 0x00FF00u);
  EXPECT_EQ(Rgb(a, 3, 2), 0x0000FFu);
  EXPECT_EQ(Rgb(a, 0, 1), 0x000000u);  // a row with nothing written: index 0
  EXPECT_EQ(Rgb(a, 1, 0), 0x000000u);  // skipped by the delta
  EXPECT_EQ(Rgb(a, 2, 0), 0x0000FFu);
  EXPECT_EQ(Rgb(a, 3, 0), 0x0000FFu);

  // RLE4, 5 x 2: run of 5 nibbles alternating 1 and 2; EOL; absolute run of 3 nibbles "3 1 2"
  // (two bytes, padded to an even count); then the data ends early.
  DibSpec rle4 = Dib(40, 5, 2, 4, 2, palette);
  auto b = Load(BmpFile(rle4, Bytes({5, 0x12, 0, 0, 0, 3, 0x31, 0x20})));
  EXPECT_EQ(Rgb(b, 0, 1), 0xFF0000u);
  EXPECT_EQ(Rgb(b, 1, 1), 0x00FF00u);
  EXPECT_EQ(Rgb(b, 4, 1), 0xFF0000u);
  EXPECT_EQ(Rgb(b, 0, 0), 0x0000FFu);
  EXPECT_EQ(Rgb(b, 1, 0), 0xFF0000u);
  EXPECT_EQ(Rgb(b, 2, 0), 0x00FF00u);
  EXPECT_EQ(Rgb(b, 3, 0), 0x000000u);

  // Deltas and runs far outside the image, and a truncated absolute run, stay inside it.
  auto c = Load(BmpFile(rle8, Bytes({0, 2, 255, 255, 255, 1, 0, 0, 0, 200, 1})));
  EXPECT_EQ(c->Width(), 4);
}

TEST(Bitmap, RoundTripsEveryDepth)
{
  QImage image(5, 3, QImage::Format_RGB32);
  const QRgb colors[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0),
                         qRgb(0, 0, 255), qRgb(255, 255, 0)};
  struct Case {
    TPixelFormat format;
    int bitCount;
    int colorCount;
  } cases[] = {{pf1bit, 1, 2}, {pf4bit, 4, 6}, {pf8bit, 8, 6}, {pf15bit, 16, 6},
               {pf16bit, 16, 6}, {pf24bit, 24, 6}, {pf32bit, 32, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitCount);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        image.setPixel(x, y, colors[(x + 2 * y) % c.colorCount]);
    TBitmap bitmap;
    bitmap.SetImage(image);
    bitmap.SetPixelFormat(c.format);
    std::string bytes = bitmap.SaveToBytes();
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[28]), c.bitCount);
    auto back = Load(bytes);
    EXPECT_EQ(back->PixelFormat(), c.format);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(back->Image().pixel(x, y), image.pixel(x, y)) << x << "," << y;
    // Unchanged since loading: the very same bytes.
    EXPECT_EQ(back->SaveToBytes(), bytes);
  }
}

TEST(Bitmap, UnchangedBitmapSavesItsOriginalBytes)
{
  DibSpec core = Dib(12, 1, 1, 8, 0, std::vector<uint32_t>(256, 0x123456));
  std::string original = BmpFile(core, Bytes({7, 0, 0, 0})) + "trailing";
  auto loaded = Load(original);
  TBitmap& b = *loaded;
  EXPECT_EQ(b.SaveToBytes(), original);
  TMemoryStream stream;
  b.SaveToStream(stream);
  EXPECT_EQ(stream.Bytes(), original);

  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  b.Canvas().SetPixel(0, 0, clRed);
  EXPECT_GT(changes, 0);
  std::string changed = b.SaveToBytes();
  EXPECT_NE(changed, original);
  EXPECT_EQ(Rgb(Load(changed), 0, 0), 0x123456u);  // red is not in the palette: nearest entry
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(Rgb(Load(b.SaveToBytes()), 0, 0), 0xFF0000u);

  // An empty bitmap saves nothing and loads from nothing.
  TBitmap empty;
  EXPECT_TRUE(empty.SaveToBytes().empty());
  empty.LoadFromBytes("");
  EXPECT_TRUE(empty.Empty());
}

TEST(Bitmap, RefusesEveryBrokenHeader)
{
  const DibSpec good = Dib(40, 4, 2, 8, 0, {0, 0xFFFFFF});
  const std::string pixels(8, '\1');
  ASSERT_NO_THROW(Load(BmpFile(good, pixels)));

  auto with = [&](auto change) {
    DibSpec d = good;
    change(d);
    return BmpFile(d, pixels);
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
    {"signature", "BN" + BmpFile(good, pixels).substr(2)},
    {"too short", BmpFile(good, pixels).substr(0, 20)},
    {"header size", with([](DibSpec& d) { d.HeaderSize = 20; })},
    {"header past the end", BmpFile(good, pixels).substr(0, 14 + 30)},
    {"offset past the end", [&] { std::string s = BmpFile(good, pixels); test::Set32(s, 10, 5000); return s; }()},
    {"offset inside the header", [&] { std::string s = BmpFile(good, pixels); test::Set32(s, 10, 20); return s; }()},
    {"palette past the end", with([](DibSpec& d) { d.ClrUsed = 100000; })},
    {"planes", with([](DibSpec& d) { d.Planes = 2; })},
    {"bit count", with([](DibSpec& d) { d.BitCount = 7; })},
    {"RLE8 with 4 bits", with([](DibSpec& d) { d.BitCount = 4; d.Compression = 1; })},
    {"RLE4 with 8 bits", with([](DibSpec& d) { d.Compression = 2; })},
    {"bit fields with 24 bits", with([](DibSpec& d) { d.BitCount = 24; d.Compression = 3; d.Masks = {1, 2, 4}; })},
    {"unknown compression", with([](DibSpec& d) { d.Compression = 4; })},
    {"core header with 16 bits", with([](DibSpec& d) { d.HeaderSize = 12; d.BitCount = 16; })},
    {"width 0", with([](DibSpec& d) { d.Width = 0; })},
    {"width 32768", with([](DibSpec& d) { d.Width = 32768; })},
    {"height 0", with([](DibSpec& d) { d.Height = 0; })},
    {"height -32768", with([](DibSpec& d) { d.Height = -32768; })},
    {"over 2^27 pixels", with([](DibSpec& d) { d.Width = 32767; d.Height = 4097; d.BitCount = 1; d.Compression = 0; })},
    {"stride x height past the end", BmpFile(good, pixels).substr(0, BmpFile(good, pixels).size() - 1)},
    {"top-down RLE", with([](DibSpec& d) { d.Height = -2; d.Compression = 1; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    b.SetSize(3, 3);
    try {
      b.LoadFromBytes(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Invalid bitmap data");
    }
    EXPECT_EQ(b.Width(), 3);  // the bitmap is left as it was
  }
}

TEST(Bitmap, SizeCanvasAndAssign)
{
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  b.SetSize(10, 5);
  EXPECT_EQ(Rgb(b, 9, 4), 0xFFFFFFu);
  b.Canvas().Brush().SetColor(clBlue);
  b.Canvas().FillRect(Rect(0, 0, 2, 2));
  b.SetSize(20, 20);
  EXPECT_EQ(Rgb(b, 1, 1), 0x0000FFu);
  EXPECT_EQ(Rgb(b, 15, 15), 0xFFFFFFu);
  EXPECT_THROW(b.SetSize(40000, 1), EInvalidGraphic);
  TBitmap copy;
  copy.Assign(&b);
  EXPECT_EQ(copy.Width(), 20);
  EXPECT_EQ(Rgb(copy, 0, 0), 0x0000FFu);
  TMetafile metafile;
  EXPECT_THROW(copy.Assign(&metafile), EConvertError);
}

// A bitmap keeps the transparency of its pixels: drawing blends it with what lies below, the
// lossless samples of a document carry it as an alpha plane (also when scaled), and a BMP, which
// holds none here, gets the pixels as they stand on white. Opaque pixels stay as before.
TEST(Bitmap, PixelsWithTransparencyStay)
{
  // 4 x 2: a transparent black column pair, then red at alpha 128.
  QImage translucent(4, 2, QImage::Format_ARGB32);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y)
      translucent.setPixel(x, y, x < 2 ? qRgba(0, 0, 0, 0) : qRgba(255, 0, 0, 128));
  QImage opaque = translucent.copy();
  opaque.fill(qRgba(0, 128, 0, 255));

  TBitmap plain;
  plain.SetImage(opaque);
  EXPECT_EQ(plain.Image().format(), QImage::Format_RGB32);
  EXPECT_TRUE(PictureSupport().BitmapImage(plain, 4, 2, 90).Alpha.empty());

  TBitmap b;
  b.SetImage(translucent);
  ASSERT_EQ(b.Image().format(), QImage::Format_ARGB32);
  EXPECT_EQ(b.Image().pixel(3, 1), qRgba(255, 0, 0, 128));

  // Drawn onto blue: blue through the transparent half, a blend in the other.
  TBitmap page;
  page.SetSize(4, 2);
  page.Canvas().Brush().SetColor(clBlue);
  page.Canvas().FillRect(Rect(0, 0, 4, 2));
  b.Draw(page.Canvas(), Rect(0, 0, 4, 2));
  EXPECT_EQ(Rgb(page, 0, 0), 0x0000FFu);
  EXPECT_NEAR(qRed(page.Image().pixel(3, 0)), 128, 2);
  EXPECT_NEAR(qBlue(page.Image().pixel(3, 0)), 127, 2);

  // The samples: colour as stored, alpha beside it; at half the width the alpha is still there.
  auto unpack = [](const std::string& zlib, int size) {
    QByteArray sized(4, '\0');
    sized[2] = static_cast<char>(size >> 8);
    sized[3] = static_cast<char>(size & 0xFF);
    return qUncompress(sized + QByteArray(zlib.data(), static_cast<qsizetype>(zlib.size())));
  };
  const TImageSamples samples = PictureSupport().BitmapImage(b, 4, 2, 90);
  EXPECT_FALSE(samples.Jpeg);
  ASSERT_EQ(samples.Components, 3);
  EXPECT_EQ(unpack(samples.Data, 24).toHex(), "000000000000ff0000ff0000000000000000ff0000ff0000");
  EXPECT_EQ(unpack(samples.Alpha, 8).toHex(), "0000808000008080");
  const TImageSamples half = PictureSupport().BitmapImage(b, 2, 1, 90);
  EXPECT_EQ(unpack(half.Alpha, 2).toHex(), "0080");

  // Saved as BMP: on white. Resized: the old pixels keep their alpha, the new ones are white.
  const auto saved = Load(b.SaveToBytes());
  EXPECT_EQ(Rgb(saved, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Rgb(saved, 3, 0), 0xFF7F7Fu);
  b.SetSize(6, 2);
  EXPECT_EQ(b.Image().pixel(0, 0), qRgba(0, 0, 0, 0));
  EXPECT_EQ(b.Image().pixel(5, 1), qRgba(255, 255, 255, 255));
}

}  // namespace
}  // namespace ampwise
