// TMetafile and TIcon: sizes, bytes carried unchanged, drawing of their images, refusals.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "BmpBuilder.h"
#include "platform/graphics/Graphic.h"

namespace ampwise {
namespace {

using test::Bytes;
using test::DibSpec;
using test::Put16;
using test::Put32;

// 2 x 2 pixels, top row red and green, bottom row blue and white (24-bit, bottom-up).
const std::string QuadBits = Bytes({255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0});
// A 24-bit row is padded to a multiple of four bytes, so two pixels take 6 + 2 bytes and the two
// rows fill the 16 bytes of QuadBits.
const DibSpec QuadInfo = test::Dib(40, 2, 2, 24);

// The picture and end records are built before the header because the header stores the total size
// and the record count. The header takes 88 bytes, so the next record starts at 88 and its size
// field is at 92, the offset that the refusal test patches.
std::string Emf(bool withPicture = true)
{
  std::string dib = test::DibInfo(QuadInfo);
  std::string picture;
  if (withPicture) {
    Put32(picture, 81);  // EMR_STRETCHDIBITS
    Put32(picture, static_cast<uint32_t>(80 + dib.size() + QuadBits.size()));
    for (int v : {0, 0, 99, 49})  // bounds
      Put32(picture, static_cast<uint32_t>(v));
    for (int v : {0, 0, 0, 0, 2, 2})  // xDest, yDest, xSrc, ySrc, cxSrc, cySrc
      Put32(picture, static_cast<uint32_t>(v));
    // Offsets count from the start of the record: its fixed part is 80 bytes, the DIB header
    // follows at 80 and the pixels come straight after it.
    Put32(picture, 80);
    Put32(picture, static_cast<uint32_t>(dib.size()));
    Put32(picture, static_cast<uint32_t>(80 + dib.size()));
    Put32(picture, static_cast<uint32_t>(QuadBits.size()));
    Put32(picture, 0);  // DIB_RGB_COLORS
    Put32(picture, 0x00CC0020);  // SRCCOPY
    Put32(picture, 100);  // cxDest
    Put32(picture, 50);   // cyDest
    picture += dib + QuadBits;
  }
  std::string eof;
  // Five 32-bit values make the 20 bytes that the record states as its size, and the last value
  // repeats that size.
  for (int v : {14, 20, 0, 16, 20})
    Put32(eof, static_cast<uint32_t>(v));
  std::string header;
  Put32(header, 1);
  Put32(header, 88);
  // The frame sets the size: 2540 hundredths of a millimetre are one inch, hence the expected 96 x
  // 48 pixels.
  for (int v : {0, 0, 99, 49, 0, 0, 2540, 1270})  // bounds (pixels), frame (0.01 mm)
    Put32(header, static_cast<uint32_t>(v));
  Put32(header, 0x464D4520);
  Put32(header, 0x10000);
  Put32(header, static_cast<uint32_t>(88 + picture.size() + eof.size()));
  Put32(header, withPicture ? 3 : 2);
  Put16(header, 1);
  Put16(header, 0);
  // A reference device of 100 pixels an inch: the frame is 100 x 50 of its pixels.
  for (int v : {0, 0, 0, 1000, 1000, 254, 254})
    Put32(header, static_cast<uint32_t>(v));
  return header + picture + eof;
}

// Sizes inside a Windows metafile count 16-bit words, so the byte lengths are halved. Only the
// placeable prefix gives units per inch; without it the loaded metafile reports a size of 0 x 0.
std::string Wmf(bool placeable)
{
  std::string dib = test::DibInfo(QuadInfo) + QuadBits;
  std::string record;
  // The fixed part is 4 + 2 + 4 + 2 + 16 = 28 bytes; with 40 bytes of DIB header and 16 of pixels
  // the record is 84 bytes, or 42 words.
  Put32(record, static_cast<uint32_t>((28 + dib.size()) / 2));
  Put16(record, 0x0F43);  // META_STRETCHDIB
  Put32(record, 0x00CC0020);
  Put16(record, 0);
  for (int v : {2, 2, 0, 0, 720, 1440, 0, 0})  // src h, w, y, x; dest h, w, y, x
    Put16(record, static_cast<uint32_t>(v));
  record += dib;
  std::string end;
  Put32(end, 3);
  Put16(end, 0);
  std::string header;
  Put16(header, 1);
  Put16(header, 9);
  Put16(header, 0x300);
  // The total covers this 18-byte header and both records but not the placeable prefix: (18 + 84 +
  // 6) / 2 = 54 words.
  Put32(header, static_cast<uint32_t>((18 + record.size() + end.size()) / 2));
  Put16(header, 0);
  // This field holds the size of the largest record, which is the picture and not the 3-word end
  // record.
  Put32(header, static_cast<uint32_t>(record.size() / 2));
  Put16(header, 0);
  std::string prefix;
  if (placeable) {
    Put32(prefix, 0x9AC6CDD7);
    Put16(prefix, 0);
    // 1440 x 720 units at 1440 per inch are 1 x 0.5 inch, which gives 96 x 48 pixels.
    for (int v : {0, 0, 1440, 720, 1440})  // bounding box, units per inch
      Put16(prefix, static_cast<uint32_t>(v));
    Put32(prefix, 0);
    Put16(prefix, 0);
  }
  return prefix + header + record + end;
}

// Image must stay declared before Canvas: members are built in that order and Canvas takes the
// address of Image, and on destruction Canvas goes first.
struct Page {
  QImage Image{40, 40, QImage::Format_RGB32};
  TCanvas Canvas{&Image};
  Page() { Image.fill(Qt::black); }
  ~Page() { Canvas.Release(); }
  uint32_t At(int x, int y)
  {
    // The canvas lets go of the image before the pixel is read. The mask then drops the alpha
    // byte, so results compare as 0xRRGGBB.
    Canvas.Release();
    return Image.pixel(x, y) & 0xFFFFFF;
  }
};

TEST(Metafile, SizesBytesAndStretchedDibs)
{
  struct Case {
    const char* name;
    std::string bytes;
    bool enhanced;
    int width, height;
  } cases[] = {
    {"enhanced", Emf(), true, 96, 48},
    {"placeable", Wmf(true), false, 96, 48},
    {"plain", Wmf(false), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMetafile metafile;
    metafile.LoadFromBytes(c.bytes);
    EXPECT_EQ(metafile.Enhanced(), c.enhanced);
    EXPECT_EQ(metafile.Width(), c.width);
    EXPECT_EQ(metafile.Height(), c.height);
    EXPECT_EQ(metafile.SaveToBytes(), c.bytes);

    Page page;
    page.Canvas.StretchDraw(Rect(0, 0, 40, 40), metafile);
    // Each source pixel is stretched to a 20 x 20 block, so the four samples lie well inside the
    // blocks, away from blended edges.
    EXPECT_EQ(page.At(5, 5), 0xFF0000u);
    EXPECT_EQ(page.At(35, 5), 0x00FF00u);
    EXPECT_EQ(page.At(5, 35), 0x0000FFu);
    EXPECT_EQ(page.At(35, 35), 0xFFFFFFu);
  }
}

TEST(Metafile, RefusesRecordsOutsideTheData)
{
  std::string emf = Emf(false);
  std::string wmf = Wmf(false);
  // The string is taken by value, so each case alters its own copy and the good original stays
  // usable for the others.
  auto patched = [](std::string s, size_t at, uint32_t value) {
    test::Set32(s, at, value);
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
    {"garbage", "not a metafile at all"},
    {"EMF record past the end", patched(emf, 92, 24)},
    {"EMF record below 8 bytes", patched(emf, 92, 4)},
    {"EMF header record too short", patched(emf, 4, 40)},
    {"truncated EMF", emf.substr(0, emf.size() - 2)},
    {"WMF header size", [&] { std::string s = wmf; s[2] = 8; return s; }()},
    {"WMF record below 3 words", patched(wmf, 18, 2)},
    {"WMF record past the end", patched(wmf, 18, 0x10000)},
    {"placeable header alone", Wmf(true).substr(0, 22)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMetafile metafile;
    // Valid data goes in first so that the last check can show that a refused load leaves the
    // earlier content in place.
    metafile.LoadFromBytes(emf);
    try {
      metafile.LoadFromBytes(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Invalid metafile data");
    }
    EXPECT_EQ(metafile.SaveToBytes(), emf);
  }
}

// An icon directory over the given images (each with its width, height and bit count).
struct IconImage {
  int width, height, bits;
  std::string data;
};

std::string Ico(const std::vector<IconImage>& images, uint16_t type = 1)
{
  std::string s;
  Put16(s, 0);
  Put16(s, type);
  Put16(s, static_cast<uint32_t>(images.size()));
  // Image data starts after the 6-byte directory header and one 16-byte entry per image; with one
  // image that is offset 22.
  size_t offset = 6 + 16 * images.size();
  std::string data;
  for (const IconImage& i : images) {
    // Sizes are stored in a single byte, so 256 is written as 0, which the icon format reads as
    // 256.
    s.push_back(static_cast<char>(i.width & 0xFF));
    s.push_back(static_cast<char>(i.height & 0xFF));
    s.push_back(0);
    s.push_back(0);
    Put16(s, 1);
    Put16(s, static_cast<uint32_t>(i.bits));
    Put32(s, static_cast<uint32_t>(i.data.size()));
    Put32(s, static_cast<uint32_t>(offset + data.size()));
    data += i.data;
  }
  return s + data;
}

// The quad as an icon image: header height doubled, AND mask making the top-left pixel transparent.
std::string QuadIconImage()
{
  DibSpec info = QuadInfo;
  // The colour rows and the mask rows are counted together, so a 2-pixel-high icon states a height
  // of 4.
  info.Height = 4;
  // Mask rows are one bit per pixel, padded to four bytes and stored bottom-up; 0x80 therefore
  // opens the top row and marks its left pixel.
  return test::DibInfo(info) + QuadBits + Bytes({0, 0, 0, 0, 0x80, 0, 0, 0});
}

std::string PngImage(int size, QRgb color)
{
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

TEST(Icon, DrawsTheLargestImageWithItsMask)
{
  std::string bytes = Ico({{2, 2, 24, QuadIconImage()}});
  TIcon icon;
  icon.LoadFromBytes(bytes);
  EXPECT_EQ(icon.Width(), 2);
  EXPECT_EQ(icon.SaveToBytes(), bytes);
  Page page;
  page.Canvas.StretchDraw(Rect(0, 0, 40, 40), icon);
  EXPECT_EQ(page.At(5, 5), 0x000000u);  // transparent: the page shows through
  EXPECT_EQ(page.At(35, 5), 0x00FF00u);
  EXPECT_EQ(page.At(5, 35), 0x0000FFu);

  // The larger image comes second and in PNG form, so a width of 3 shows that size decides and not
  // the place in the directory.
  std::string both = Ico({{2, 2, 24, QuadIconImage()}, {3, 3, 32, PngImage(3, qRgb(0, 0, 255))}});
  icon.LoadFromBytes(both);
  EXPECT_EQ(icon.Width(), 3);
  EXPECT_EQ(icon.SaveToBytes(), both);
  Page other;
  // Draw keeps the natural size: the icon covers pixels 10 to 12 each way, so (13, 13) is still
  // the black page.
  other.Canvas.Draw(10, 10, icon);
  EXPECT_EQ(other.At(11, 11), 0x0000FFu);
  EXPECT_EQ(other.At(13, 13), 0x000000u);
}

TEST(Icon, RefusesBrokenDirectoriesAndImages)
{
  const std::string good = Ico({{2, 2, 24, QuadIconImage()}});
  std::string pastEnd = good;
  // Byte 12 of the entry is the image offset; set to the file length, it leaves no room for the
  // data.
  test::Set32(pastEnd, 6 + 12, static_cast<uint32_t>(good.size()));
  std::string zeroSize = good;
  // Byte 8 of the entry is the image's byte count.
  test::Set32(zeroSize, 6 + 8, 0);
  std::string hugePng = PngImage(2, qRgb(1, 2, 3));
  // The width follows the 8-byte signature and the chunk's length and type, 4 bytes each. Set32
  // writes little-endian, so the value is byte-swapped to store 00 00 9C 40, which is 40000.
  test::Set32(hugePng, 16, 0x409C0000);  // IHDR width 40000, big-endian
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
    {"cursor", Ico({{2, 2, 24, QuadIconImage()}}, 2)},
    {"no images", Ico({})},
    {"directory past the end", good.substr(0, 6 + 10)},
    {"image past the end", pastEnd},
    {"empty image", zeroSize},
    {"broken DIB", Ico({{2, 2, 24, "\x63\0\0\0" + QuadIconImage().substr(4)}})},
    {"mask missing", Ico({{2, 2, 24, QuadIconImage().substr(0, 40 + 16)}})},
    {"oversized PNG", Ico({{2, 2, 32, hugePng}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIcon icon;
    icon.LoadFromBytes(good);
    try {
      icon.LoadFromBytes(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Invalid icon data");
    }
    EXPECT_EQ(icon.SaveToBytes(), good);
  }
}

TEST(Graphic, StreamAndFileLoadAndSave)
{
  TMetafile metafile;
  TMemoryStream stream;
  stream.WriteString("prefix");
  std::string emf = Emf();
  stream.WriteString(emf);
  // Six is the length of "prefix", so loading starts at the first byte of the metafile.
  stream.SetPosition(6);
  metafile.LoadFromStream(stream);  // from the position to the end
  EXPECT_EQ(metafile.SaveToBytes(), emf);

  std::string path = testing::TempDir() + "/ampwise_graphic_test.emf";
  metafile.SaveToFile(path);
  TMetafile back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.SaveToBytes(), emf);
  // With the file removed, the same path now serves to test the error on opening.
  std::remove(path.c_str());
  EXPECT_THROW(back.LoadFromFile(path), EFOpenError);
}

}  // namespace
}  // namespace ampwise
