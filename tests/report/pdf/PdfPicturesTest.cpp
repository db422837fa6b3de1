// Pictures and page resources: a picture drawn on many pages is one image object, each page lists
// only the fonts, patterns and images its content uses, and a picture is encoded at no more pixels
// than the exporter's resolution gives the area it covers (a large bitmap drawn twenty times costs
// one decode and one small image); one larger than its page holds is refused.
// GCC 12 reports members of std::function inside std::regex as maybe uninitialized when it
// inlines the pattern compiler at -O2; the warning is a known false positive of that compiler.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "RpRenderPDFFixtures.h"

namespace ampwise::test {
namespace {

// A 100 x 60 bitmap of coloured noise: its JPEG is some kilobytes.
std::string Logo()
{
  TBitmap bitmap;
  bitmap.SetSize(100, 60);
  uint32_t seed = 12345;
  for (int y = 0; y < 60; y += 2)
    for (int x = 0; x < 100; x += 2) {
      seed = seed * 1103515245u + 12345u;
      bitmap.Canvas().Brush().SetColor(static_cast<TColor>(seed >> 8 & 0xFFFFFF));
      bitmap.Canvas().FillRect(TRect{x, y, x + 2, y + 2});
    }
  bitmap.Canvas().Release();
  return bitmap.SaveToBytes();
}

// A book of `pages` pages with the logo in the page header: drawn from its record on page 1 and by
// reference to that record on the others, as the writer stores a repeated graphic, or (`each`)
// stored again on every page, as a report's page header band prints it.
std::string LogoBook(int pages, bool each = false)
{
  const std::string logo = Logo();
  int32_t logoAt = 0;
  return PdfPages(pages, [&](TSnapshotBuilder& b, int page) {
    b.E().Byte(ndrPrintBitmapRect);
    if (page == 1 || each) {
      b.E().Byte(gkBitmap);
      logoAt = static_cast<int32_t>(b.E().Size());
      b.E().Int32(static_cast<int32_t>(logo.size()));
      b.E().Raw(logo);
    } else {
      b.E().Byte(gkBitmap | NDRGraphicReference);
      b.E().Int32(logoAt);
    }
    for (double v : {0.5, 0.5, 1.5, 1.1})
      b.E().Single(v);
    b.Left("Page " + std::to_string(page), 1, 2);
  });
}

int Count(const std::string& text, const std::string& what)
{
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST(PdfPictures, PagesListTheirOwnResources)
{
  const std::string snapshot = PdfPages(3, [](TSnapshotBuilder& b, int page) {
    if (page == 2)
      PdfFont(b, "Times New Roman", 10);
    if (page != 3) {
      b.Left("text", 1, 1);
    } else {
      ByteRecord(b, ndrBrushStyle, bsCross);
      Floats(b, ndrRectangle, {1, 1, 2, 2});
    }
  });
  const std::string pdf = ExportPdf(snapshot);
  // Pages are objects 4, 6 and 8; fonts F1 (Helvetica) and F2 (Times-Roman), pattern P1.
  const std::string first = PdfObject(pdf, 4), second = PdfObject(pdf, 6), third = PdfObject(pdf, 8);
  EXPECT_NE(first.find("/Font <<\r\n/F1 "), std::string::npos) << first;
  EXPECT_EQ(first.find("/F2"), std::string::npos) << first;
  EXPECT_NE(second.find("/Font <<\r\n/F2 "), std::string::npos) << second;
  EXPECT_EQ(second.find("/F1"), std::string::npos) << second;
  EXPECT_EQ(third.find("/Font"), std::string::npos) << third;
  EXPECT_NE(third.find("/Pattern <<\r\n/P1 "), std::string::npos) << third;
  EXPECT_EQ(first.find("/Pattern"), std::string::npos) << first;
}

TEST(PdfPictures, ALogoOnEveryPageIsWrittenOnce)
{
  for (bool each : {false, true}) {
    SCOPED_TRACE(each ? "stored on every page" : "stored once, then referenced");
    const std::string ten = ExportPdf(LogoBook(10, each));
    EXPECT_EQ(Count(ten, "/Subtype /Image"), 1);
    EXPECT_EQ(Count(ten, "/XObject <<\r\n/G1 "), 10);
    // Ten more pages add their content and nothing of the picture.
    const std::string twenty = ExportPdf(LogoBook(20, each));
    EXPECT_LT(twenty.size() - ten.size(), 10 * 700u) << "per page " << (twenty.size() - ten.size()) / 10;

    AMPWISE_REQUIRE_TOOL("pdfimages");
    const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("ampwise-logo-" + std::to_string(getpid()) + ".pdf");
    std::ofstream(file, std::ios::binary) << twenty;
    std::string list;
    ASSERT_EQ(RunCommand("pdfimages -list " + file.string(), list), 0) << list;
    std::filesystem::remove(file);
    // One row per page, every one naming the same object.
    std::set<std::string> objects;
    int rows = 0;
    const std::regex row("\\n +\\d+ +\\d+ +image +100 +60 +rgb +3 +8 +image +no +(\\d+) +0 ");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it, ++rows)
      objects.insert((*it)[1].str());
    EXPECT_EQ(rows, 20) << list;
    EXPECT_EQ(objects.size(), 1u) << list;
  }
}

// A bitmap declaring `side` x `side` pixels (11,585 x 11,585, just within the bitmap readers'
// limit of 2^27 pixels, by default) of an empty RLE body (about 600 bytes), drawn `draws` times
// (the later ones by reference) into one square inch each.
std::string BitmapBomb(int draws, uint32_t side = 11585)
{
  std::string bmp;
  auto u16 = [&](uint32_t v) { bmp += static_cast<char>(v & 0xFF), bmp += static_cast<char>(v >> 8 & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  bmp += "BM";
  u32(14 + 40 + 8 + 2);
  u32(0);
  u32(14 + 40 + 8);
  u32(40);
  u32(side);
  u32(side);
  u16(1);
  u16(8);
  u32(1);  // BI_RLE8
  u32(2);
  u32(0);
  u32(0);
  u32(2);
  u32(0);
  u32(0x00FFFFFF);
  u32(0x00000000);
  bmp += std::string("\0\1", 2);  // end of bitmap
  int32_t at = 0;
  return PdfPage([&](TSnapshotBuilder& b) {
    for (int i = 0; i < draws; ++i) {
      b.E().Byte(ndrPrintBitmapRect);
      if (i == 0) {
        b.E().Byte(gkBitmap);
        at = static_cast<int32_t>(b.E().Size());
        b.E().Int32(static_cast<int32_t>(bmp.size()));
        b.E().Raw(bmp);
      } else {
        b.E().Byte(gkBitmap | NDRGraphicReference);
        b.E().Int32(at);
      }
      const double x = 1 + (i % 5) * 1.5, y = 1 + (i / 5) * 1.5;
      for (double v : {x, y, x + 1.0, y + 1.0})
        b.E().Single(v);
    }
  });
}

TEST(PdfPictures, AHugeBitmapIsDecodedOnceAndEncodedAtTheExportResolution)
{
  // 2048 x 2048 pixels: as large as a picture may be on any page.
  const std::string large = BitmapBomb(20, 2048);
  auto timed = [](const std::string& snapshot, std::string& pdf) {
    const auto start = std::chrono::steady_clock::now();
    pdf = ExportPdf(snapshot);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::string once, twenty;
  const double one = timed(BitmapBomb(1, 2048), once);
  const double all = timed(large, twenty);
  // Twenty drawings cost about what one does: one decode, one image of 300 x 300 pixels. A decode
  // per drawing would take twenty times as long; the margin is for a machine busy with other work.
  EXPECT_LT(all, 5 * one + 3) << one << " s for one drawing";
  EXPECT_EQ(Count(twenty, "/Subtype /Image"), 1);
  EXPECT_NE(twenty.find("/Width 300 /Height 300 "), std::string::npos);
  EXPECT_LT(twenty.size(), once.size() + 20 * 100u);
}

// 11,585 x 11,585 pixels in 620 bytes are more than a letter page holds at the export's 300 dpi:
// the picture is refused with its size named, before it is decoded, and the export ends at once.
TEST(PdfPictures, ABitmapBeyondItsPageIsRefused)
{
  const std::string bomb = BitmapBomb(20);
  EXPECT_LT(bomb.size(), 700u);
  if (const char* seedDir = std::getenv("AMPWISE_PDF_SEEDS"))
    std::ofstream(std::filesystem::path(seedDir) / "bitmap_bomb.ndr", std::ios::binary) << bomb;
  const auto start = std::chrono::steady_clock::now();
  std::string message;
  try {
    ExportPdf(bomb);
  } catch (const Exception& e) {
    message = e.Message();
  }
  EXPECT_NE(message.find("11585 x 11585"), std::string::npos) << message;
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3);
}

// A picture whose header claims more than the bitmap readers take is refused by the reader before
// anything is allocated, and the export fails with its message instead of running out of memory.
TEST(PdfPictures, ABitmapHeaderBeyondTheLimitIsRefused)
{
  for (uint32_t side : {11586u, 32768u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(side);
    const std::string snapshot = BitmapBomb(2, side);
    if (const char* seedDir = std::getenv("AMPWISE_PDF_SEEDS"); seedDir && side == 32768u)
      std::ofstream(std::filesystem::path(seedDir) / "bitmap_header_too_large.ndr", std::ios::binary) << snapshot;
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    try {
      ExportPdf(snapshot);
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, "Invalid bitmap data");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5);
  }
}

}  // namespace
}  // namespace ampwise::test
