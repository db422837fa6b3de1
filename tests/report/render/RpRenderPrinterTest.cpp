// The printer renderer on the recording printer backend: jobs, pages, device settings, raw data
// and where the drawing lands on the printed page.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "RenderFixtures.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/PrinterBackendCups.h"
#include "platform/graphics/PrinterBackendFakeCups.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "tests/report/pdf/RpRenderPDFCheck.h"
#include "report/output/RpFiler.h"
#include "report/render/RpRenderPrinter.h"

namespace ampwise {
namespace {

using test::TSnapshotBuilder;

class RpRenderPrinter : public testing::Test {
protected:
  RpRenderPrinter() : FGuard(std::make_unique<TRecordingPrinterBackend>())
  {
    Backend = static_cast<TRecordingPrinterBackend*>(&PrinterBackend());
    TRecordedPrinter laser;
    laser.Name = "Laser";
    laser.DpiX = 600;
    laser.DpiY = 300;
    // Half an inch unprintable on the left and at the top: 300 and 150 pixels.
    laser.Papers = {{"Letter", 1, 2159, 2794, 127, 127, 64, 64}, {"A4", 9, 2100, 2970, 127, 127, 64, 64}};
    laser.Bins = {{"Upper", 1}, {"Lower", 2}};
    laser.Duplex = true;
    laser.Collate = true;
    Backend->AddPrinter(laser);
    FreeGlobalDevice();
  }
  ~RpRenderPrinter() override { FreeGlobalDevice(); }

  static void Play(TRPRender& render, const std::string& bytes)
  {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    render.RenderStream(&stream);
  }

  // A stream with this header and `pages` pages whose records `body` appends.
  static std::string Snapshot(NDRFileHeader header, int pages, const std::function<void(TNDREncoder&, int)>& body)
  {
    header.PageCount = pages;
    TSnapshotBuilder b;
    b.E().FileHeader(header);
    for (int page = 1; page <= pages; ++page) {
      b.Page(page);
      body(b.E(), page);
      b.EndPage();
    }
    return b.Bytes();
  }

  static NDRFileHeader Portrait()
  {
    NDRFileHeader header;
    header.Title = "Report";
    header.PageWidth = 8.5;
    header.PageHeight = 11;
    header.Orientation = poPortrait;
    header.PaperBin = 1;
    header.PaperSize = DMPAPER_LETTER;
    return header;
  }

  TPrinterBackendGuard FGuard;
  TRecordingPrinterBackend* Backend;
};

TEST_F(RpRenderPrinter, WrittenSettingsOrTheRenderersOwnReachTheJob)
{
  // A two-page report written on the printer with 3 collated copies, duplex and landscape.
  TMemoryStream snapshot;
  {
    TRvNDRWriter writer(nullptr);
    writer.SetTitle("Invoice");
    writer.SetCopies(3);
    writer.SetCollate(true);
    writer.SetDuplex(dupVertical);
    writer.SetOrientation(poLandScape);
    writer.SetStreamMode(smUser);
    writer.SetStream(&snapshot);
    writer.OnPrint = [&](TObject*) {
      writer.PrintXY(1, 1, "first");
      writer.NewPage();
      writer.PrintXY(1, 1, "second");
    };
    writer.Execute();
  }
  // The printer is back at its own settings before the snapshot is printed.
  TRPPrinterDevice* device = GetPrinterDevice();
  device->SetCopies(1);
  device->SetCollate(false);
  device->SetDuplex(dupSimplex);
  device->SetOrientation(poPortrait);

  TRvRenderPrinter printer(nullptr);
  EXPECT_FALSE(printer.Active());  // not offered as an export format
  const TPropInfo* active = GetPropInfo(&printer, "Active");
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->Default, 0);
  EXPECT_NE(GetPropInfo(&printer, "OutputFileName"), nullptr);
  snapshot.SetPosition(0);
  printer.RenderStream(&snapshot);
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  const TRecordedJob& job = Backend->Jobs()[0];
  EXPECT_EQ(job.Printer, "Laser");
  EXPECT_EQ(job.Title, "Invoice");
  EXPECT_EQ(job.OutputFile, "");
  EXPECT_EQ(job.DevMode.dmCopies, 3);
  EXPECT_EQ(job.DevMode.dmCollate, DMCOLLATE_TRUE);
  EXPECT_EQ(job.DevMode.dmDuplex, DMDUP_VERTICAL);
  EXPECT_EQ(job.DevMode.dmOrientation, DMORIENT_LANDSCAPE);
  ASSERT_EQ(job.Pages.size(), 2u);
  EXPECT_EQ(job.Pages[1].DevMode.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_FALSE(job.Pages[0].Picture.boundingRect().isEmpty());
  EXPECT_TRUE(job.Ended);
  EXPECT_FALSE(device->Printing);

  // Printed again from the preview after its options chose one copy, uncollated, the other side,
  // into a file.
  printer.UseOwnSettings = true;
  printer.Copies = 1;
  printer.Collate = false;
  printer.Duplex = dupHorizontal;
  printer.OutputFileName = "/tmp/invoice.prn";
  snapshot.SetPosition(0);
  printer.RenderStream(&snapshot);
  ASSERT_EQ(Backend->Jobs().size(), 2u);
  const TRecordedJob& again = Backend->Jobs()[1];
  EXPECT_EQ(again.DevMode.dmCopies, 1);
  EXPECT_EQ(again.DevMode.dmCollate, DMCOLLATE_FALSE);
  EXPECT_EQ(again.DevMode.dmDuplex, DMDUP_HORIZONTAL);
  EXPECT_EQ(again.OutputFile, "/tmp/invoice.prn");
  EXPECT_EQ(again.Pages.size(), 2u);
  EXPECT_TRUE(again.Ended);
}

TEST_F(RpRenderPrinter, DrawingIsPlacedFromThePrintableCorner)
{
  TRvRenderPrinter printer(nullptr);
  EXPECT_EQ(printer.GetXDPI(), 600);
  EXPECT_EQ(printer.GetYDPI(), 300);
  EXPECT_EQ(printer.XToDevice(1), 300);
  EXPECT_EQ(printer.YToDevice(1), 150);

  // A borderless black box from (1, 1) inch lands at pixel (300, 150) of the printed page.
  Play(printer, Snapshot(Portrait(), 1, [](TNDREncoder& e, int) {
    e.Byte(ndrPenStyle);
    e.Byte(psClear);
    e.Byte(ndrBrushColor);
    e.Int32(clBlack);
    e.Byte(ndrRectangle);
    e.Point(1, 1);
    e.Point(1.5, 1.5);
  }));
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  ASSERT_EQ(Backend->Jobs()[0].Pages.size(), 1u);
  const TPagePicture& picture = Backend->Jobs()[0].Pages[0].Picture;
  QImage page(picture.Metrics().HorzRes, picture.Metrics().VertRes, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    painter.drawPicture(0, 0, picture);
  }
  auto black = [&](int x, int y) { return (page.pixel(x, y) & 0xFFFFFF) == 0; };
  EXPECT_TRUE(black(300, 150));
  EXPECT_TRUE(black(600, 300));
  EXPECT_FALSE(black(299, 150));
  EXPECT_FALSE(black(300, 149));
  EXPECT_FALSE(black(601, 300));
  EXPECT_FALSE(black(600, 301));
}

TEST_F(RpRenderPrinter, RawDataPassesThroughInPieces)
{
  const std::string bytes10000(10000, 'x');
  const std::string bytes8192(8192, 'y');
  TRvRenderPrinter printer(nullptr);
  Play(printer, Snapshot(Portrait(), 2, [&](TNDREncoder& e, int page) {
    if (page == 1) {
      e.Byte(ndrPrintData);
      e.String("\x1b" "E");
      e.Byte(ndrPrintDataStream);
      e.Int32(10000);
      e.Raw(bytes10000);
      e.Byte(ndrPrintDataStream);
      e.Int32(0);  // no data: nothing is sent, not the rest of the snapshot
    } else {
      e.Byte(ndrPrintDataStream);
      e.Int32(8192);
      e.Raw(bytes8192);
    }
  }));
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  std::vector<std::pair<int, size_t>> pieces;  // pages started before it, its size
  for (const auto& [pages, data] : Backend->Jobs()[0].PassThrough)
    pieces.emplace_back(pages, data.size());
  EXPECT_EQ(pieces, (std::vector<std::pair<int, size_t>>{{1, 2}, {1, 4096}, {1, 4096}, {1, 1808}, {2, 4096}, {2, 4096}}));
  EXPECT_EQ(Backend->Jobs()[0].PassThrough[0].second, "\x1b" "E");
  EXPECT_EQ(Backend->Jobs()[0].PassThrough[3].second, std::string(1808, 'x'));

  // Called directly, a count of 0 takes the rest of the stream.
  TMemoryStream stream;
  stream.WriteBuffer("abcdef", 6);
  stream.SetPosition(2);
  GetGlobalDevice()->StartJob();
  printer.PrintDataStream(stream, 0);
  GetGlobalDevice()->EndDoc();
  EXPECT_EQ(Backend->Jobs().back().PassThrough.back().second, "cdef");
}

TEST_F(RpRenderPrinter, PagesTakeTheSnapshotsBinAndOrientation)
{
  // The header asks for the upper bin; page 1 turns the paper and chooses the lower bin for what
  // follows; page 3 turns it back.
  NDRFileHeader header = Portrait();
  header.PaperBin = 1;
  TRvRenderPrinter printer(nullptr);
  Play(printer, Snapshot(header, 3, [](TNDREncoder& e, int page) {
    if (page == 1) {
      e.Byte(ndrSetOrientation);
      e.Byte(poLandScape);
      e.Byte(ndrSelectBin);
      e.String("Lower");
    } else if (page == 3) {
      e.Byte(ndrSetOrientation);
      e.Byte(poPortrait);
    }
  }));
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  const auto& pages = Backend->Jobs()[0].Pages;
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].DevMode.dmDefaultSource, 1);
  EXPECT_EQ(pages[1].DevMode.dmDefaultSource, 2);
  EXPECT_EQ(pages[2].DevMode.dmDefaultSource, 2);
  EXPECT_EQ(pages[0].DevMode.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(pages[1].DevMode.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(pages[2].DevMode.dmOrientation, DMORIENT_LANDSCAPE);  // page 3's change counts from page 4

  // A new rendering starts again from the header's bin.
  Play(printer, Snapshot(header, 1, [](TNDREncoder&, int) {}));
  ASSERT_EQ(Backend->Jobs().size(), 2u);
  EXPECT_EQ(Backend->Jobs()[1].Pages[0].DevMode.dmDefaultSource, 1);
}

TEST_F(RpRenderPrinter, FailuresDropTheJobAndReachTheCaller)
{
  TRvRenderPrinter printer(nullptr);
  // A damaged record on page 2: nothing is printed.
  std::string damaged = Snapshot(Portrait(), 2, [](TNDREncoder& e, int page) {
    if (page == 2)
      e.Byte(200);
  });
  EXPECT_THROW(Play(printer, damaged), EReportPrinter);
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  EXPECT_TRUE(Backend->Jobs()[0].Aborted);
  EXPECT_FALSE(Backend->Jobs()[0].Ended);
  EXPECT_FALSE(GetGlobalDevice()->Printing);

  // The printer refuses a page: its message reaches the caller.
  Backend->FailNext(TPrinterStep::StartPage, "Paper jam");
  try {
    Play(printer, Snapshot(Portrait(), 1, [](TNDREncoder&, int) {}));
    ADD_FAILURE() << "no error";
  } catch (const EReportPrinter& e) {
    EXPECT_EQ(e.Message(), "Paper jam");
  }
  EXPECT_FALSE(GetGlobalDevice()->Printing);

  // The renderer is ready for the next snapshot.
  Play(printer, Snapshot(Portrait(), 1, [](TNDREncoder&, int) {}));
  EXPECT_TRUE(Backend->Jobs().back().Ended);

  // Without a printer the rendering says so.
  {
    TPrinterBackendGuard none(std::make_unique<TRecordingPrinterBackend>());
    FreeGlobalDevice();
    try {
      Play(printer, Snapshot(Portrait(), 1, [](TNDREncoder&, int) {}));
      ADD_FAILURE() << "no error";
    } catch (const EReportPrinter& e) {
      EXPECT_EQ(e.Message(), "No printers installed!");
    }
    FreeGlobalDevice();
  }
}

// Superscript is printed raised by a third of the full size, subscript lowered by a fifth, as the
// PDF exporter places them: printed through the spooler's backend into a PDF file.
TEST_F(RpRenderPrinter, SubAndSuperscriptLeaveTheBaseline)
{
  AMPWISE_REQUIRE_TOOL("pdftoppm");
  fakecups::Reset();
  TPrinterBackendGuard guard(CreateCupsPrinterBackend(fakecups::Api()));
  FreeGlobalDevice();
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("ampwise-script-" + std::to_string(getpid()) + ".pdf");
  {
    TRvRenderPrinter printer(nullptr);
    printer.OutputFileName = file.string();
    Play(printer, Snapshot(Portrait(), 1, [](TNDREncoder& e, int) {
      auto text = [&](const char* t, double x) {
        e.Byte(ndrLeftText);
        e.Single(2);
        e.String(t);
        e.Single(x);
      };
      e.Byte(ndrFontName);
      e.String("Arial");
      e.Byte(ndrFontHeight);
      e.Single(18 / 72.0);
      e.Single(0);
      text("x", 1);
      e.Byte(ndrFontSuperscript);
      e.Byte(1);
      text("2", 2);
      e.Byte(ndrFontSuperscript);
      e.Byte(0);
      e.Byte(ndrFontSubscript);
      e.Byte(1);
      text("i", 3);
    }));
  }
  FreeGlobalDevice();
  // Drawn by poppler at 144 pixels per inch: the lowest inked row under each character is its
  // baseline ("x", "2" and "i" have no descender).
  const std::string root = file.string() + "-page";
  std::string output;
  ASSERT_EQ(test::RunCommand("pdftoppm -r 144 -gray -singlefile '" + file.string() + "' '" + root + "'", output), 0)
      << output;
  std::filesystem::remove(file);
  std::ifstream in(root + ".pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  in >> magic >> width >> height >> depth;
  in.get();
  std::string pixels(static_cast<size_t>(width) * static_cast<size_t>(height), '\0');
  in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  std::filesystem::remove(root + ".pgm");
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(width, 1224);
  auto lowestInk = [&](int left) {
    for (int y = height - 1; y >= 0; --y)
      for (int x = left; x < left + 40; ++x)
        if (static_cast<uint8_t>(pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]) < 128)
          return y + 1;
    return -1;
  };
  // The baseline 2 inches down; superscript a third of 18 points higher, subscript a fifth lower.
  EXPECT_NEAR(lowestInk(144), 288, 1.5);
  EXPECT_NEAR(lowestInk(288), 288 - 12, 1.5);
  EXPECT_NEAR(lowestInk(432), 288 + 7.2, 1.5);
}

}  // namespace
}  // namespace ampwise
