// Pictures in the rich-text component: a PNG and a JPEG read from RTF are printed as images (read
// back by pdfimages), and InsertGraphicObject inserts a picture file or refuses a bad one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "PrinterGuard.h"
#include "RichHarness.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackendFakeCups.h"
#include "platform/gui/ScriptedServices.h"
#include "richtext/editor/WPPrint.h"
#include "richtext/engine/WPFrameObject.h"
#include "richtext/engine/WPObjectEnv.h"
#include "richtext/model/WPPicture.h"
#include "support/PictureBytes.h"
#include "tests/report/pdf/RpRenderPDFCheck.h"

namespace ampwise {
namespace {

using testing_support::PatternImage;
using testing_support::PngBytes;
using testing_support::RtfPictureHex;

class PictureFileTest : public ::testing::Test {
protected:
  void SetUp() override { fakecups::Reset(); }
  void TearDown() override
  {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
  std::string Write(const std::string& name, const std::string& bytes)
  {
    std::filesystem::create_directories(FDir);
    const std::string path = (FDir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  test::TTestPrinterBackend FGuard{CreateCupsPrinterBackend(fakecups::Api())};
  test::RichHarness H;
  std::filesystem::path FDir =
      std::filesystem::temp_directory_path() / ("wppicture-" + std::to_string(getpid()));
};

TEST_F(PictureFileTest, PngAndJpegFromRtfArePrintedAsImages)
{
  AMPWISE_REQUIRE_TOOL("pdfimages");
  H.Rich().SetAsString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Before "
                       "{\\pict\\pngblip\\picwgoal1200\\pichgoal900 " + RtfPictureHex(PngBytes(40, 30)) +
                       "} middle {\\pict\\jpegblip\\picwgoal900\\pichgoal600 " + RtfPictureHex(EncodeJpeg(PatternImage(36, 24))) +
                       "} after\\par}");
  H.pump();
  const std::string pdf = (FDir / "pictures.pdf").string();
  std::filesystem::create_directories(FDir);
  Printer().SetOutputFileName(pdf);
  H.Rich().Print();
  std::string list;
  ASSERT_EQ(test::RunCommand("pdfimages -list '" + pdf + "'", list), 0) << list;
  // A header of two lines, then one line per image with its pixel size.
  std::istringstream lines(list);
  int images = 0;
  bool png = false, jpeg = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int page = 0, num = 0, width = 0, height = 0;
    std::string type;
    if (!(fields >> page >> num >> type >> width >> height))
      continue;
    ++images;
    png = png || (width == 40 && height == 30);
    jpeg = jpeg || (width == 36 && height == 24);
  }
  EXPECT_EQ(images, 2) << list;
  EXPECT_TRUE(png) << list;
  EXPECT_TRUE(jpeg) << list;
}

TEST_F(PictureFileTest, ScreenBoundsArePaintedSize)
{
  // An inch wide and half an inch high, at 100 % and 200 %.
  H.Rich().SetAsString("{\\rtf1 a{\\pict\\pngblip\\picwgoal1440\\pichgoal720 " + RtfPictureHex(PngBytes(20, 10)) + "}b\\par}");
  H.pump();
  ASSERT_EQ(H.Rich().TextObjects()->Count(), 1);
  TWPObject* picture = H.Rich().TextObjects()->GetTextObject(0);
  TWPRTFTextInput& e = H.Engine();
  for (const int zoom : {100, 200}) {
    SCOPED_TRACE(zoom);
    H.Rich().SetZooming(zoom);
    H.Rich().Invalidate();
    H.pump();
    ASSERT_TRUE(e.ObjectBoundScreen(picture));
    const int inch = e.TwipToScreen(e.LayoutX(1440));
    EXPECT_NEAR(inch, e.ScreenPixelsPerInch * zoom / 100, 2);
    EXPECT_EQ(picture->Bounds.Right - picture->Bounds.Left, inch);
    EXPECT_EQ(picture->Bounds.Bottom - picture->Bounds.Top, e.TwipToScreen(e.LayoutY(720)));
    EXPECT_EQ(picture->Bounds.Right - picture->Bounds.Left, picture->TextObj->ScreenW);
  }
}

TEST_F(PictureFileTest, InsertGraphicObjectOfGoodAndBadFiles)
{
  H.Rich().SetAsString("{\\rtf1 x\\par}");
  H.pump();
  const std::string png = PngBytes(16, 8);
  TWPObject* object = H.Rich().InsertGraphicObject(Write("a.png", png), 0, 0);
  ASSERT_NE(object, nullptr);
  auto* picture = dynamic_cast<TWPOPicture*>(object);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Data(), png);
  EXPECT_EQ(picture->PixelWidth(), 16);
  EXPECT_EQ(H.Rich().GetLastError(), ecOK);
  // Saved and read again: the same bytes.
  const AnsiString saved = H.Rich().AsString();
  EXPECT_NE(saved.find("\\pngblip"), AnsiString::npos);
  H.Rich().SetAsString(saved);
  H.pump();
  ASSERT_EQ(H.Rich().TextObjects()->Count(), 1);
  auto* again = dynamic_cast<TWPOPicture*>(H.Rich().TextObjects()->GetTextObject(0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Data(), png);

  for (const std::string& bad : {Write("text.png", "no picture at all"), Write("cut.bmp", "BM\x10"),
                                 (FDir / "missing.jpg").string(), Write("unknown.xyz", "x")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(H.Rich().InsertGraphicObject(bad, 0, 0), nullptr);
    EXPECT_EQ(H.Rich().GetLastError(), ecInvalidFile);
  }
}

// A picture clicked shows the sizing frame; a corner dragged gives the picture its new size on the
// screen at once (the line is laid out and painted again), and a click on the same picture shows
// the frame again.
TEST_F(PictureFileTest, ACornerDragShowsTheNewSizeAndTheNextClickTheFrame)
{
  H.Rich().SetAsString("{\\rtf1 a{\\pict\\pngblip\\picwgoal1440\\pichgoal720 " + RtfPictureHex(PngBytes(20, 10)) +
                       "}b\\par second\\par}");
  H.pump();
  ASSERT_EQ(H.Rich().TextObjects()->Count(), 1);
  TWPObject* picture = H.Rich().TextObjects()->GetTextObject(0);
  TWPRTFTextInput& e = H.Engine();
  ASSERT_TRUE(e.ObjectBoundScreen(picture));
  const TRect before = picture->Bounds;
  H.click((before.Left + before.Right) / 2, (before.Top + before.Bottom) / 2);
  ASSERT_TRUE(H.Rich().TextObjects()->FrameShown());
  TWPFrameObject* frame = nullptr;
  for (int i = 0; i < H.Rich().ControlCount() && !frame; ++i)
    frame = dynamic_cast<TWPFrameObject*>(H.Rich().Controls(i));
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->Visible());

  // The bottom-right handle 24 pixels down (and the ratio kept).
  QWidget* handle = frame->Icon(ohBottomRight)->Widget();
  const QPoint from = handle->mapToGlobal(QPoint(3, 3)), to = from + QPoint(24, 24);
  auto send = [handle](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(frame->Visible());
  EXPECT_GT(picture->GetHeightTW(), 720);
  // Painted at the new size with no further edit: the character and the painted bounds.
  H.Rich().Repaint();
  H.pump();
  ASSERT_TRUE(e.ObjectBoundScreen(picture));
  EXPECT_EQ(picture->Bounds.Bottom - picture->Bounds.Top, e.TwipToScreen(e.LayoutY(picture->GetHeightTW())));
  EXPECT_EQ(picture->TextObj->ScreenH, picture->Bounds.Bottom - picture->Bounds.Top);
  EXPECT_GT(picture->TextObj->ScreenH, before.Bottom - before.Top + 10);

  H.advance(2000);  // no double-click
  H.click((picture->Bounds.Left + picture->Bounds.Right) / 2, (picture->Bounds.Top + picture->Bounds.Bottom) / 2);
  EXPECT_TRUE(H.Rich().TextObjects()->FrameShown());
  EXPECT_TRUE(frame->Visible());
}

// An inserted picture is stored once: as its picture group, which other programs read too, and
// it comes back from it at its size. The picture dialog offers the kinds that can be inserted.
TEST_F(PictureFileTest, AnInsertedPictureIsStoredOnceAndTheDialogOffersPngAndJpeg)
{
  H.Rich().SetAsString("{\\rtf1 x\\par}");
  H.pump();
  const std::string jpeg = EncodeJpeg(PatternImage(300, 200));
  ASSERT_GT(jpeg.size(), 4000u);
  TScriptedFileDialogs dialogs;
  dialogs.Answer(Write("photo.jpg", jpeg));
  TWPObject* object = H.Rich().InsertGraphicDialog("");
  ASSERT_NE(object, nullptr);
  const AnsiString filter = dialogs.Shown().back().Filter;
  for (const char* kind : {"*.PNG", "*.JPG", "*.BMP", "*.WMF"})
    EXPECT_NE(filter.find(kind), AnsiString::npos) << kind << " in " << filter;
  EXPECT_EQ(filter.rfind("Graphic Files (", 0), 0u) << filter;
  object->SetWidthTW(2880);
  object->SetHeightTW(1920);
  H.Rich().TextObjects()->UpdateBounds(object);
  const AnsiString saved = H.Rich().AsString();
  // Hex digits take two bytes per byte; the rest of the file is small.
  EXPECT_LT(saved.size(), 2 * jpeg.size() + jpeg.size() / 16 + 2000) << "the bytes are stored more than once";
  EXPECT_EQ(saved.find("zozeriz"), AnsiString::npos);
  H.Rich().SetAsString(saved);
  H.pump();
  ASSERT_EQ(H.Rich().TextObjects()->Count(), 1);
  auto* again = dynamic_cast<TWPOPicture*>(H.Rich().TextObjects()->GetTextObject(0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Data(), jpeg);
  EXPECT_EQ(again->GetWidthTW(), 2880);
  EXPECT_EQ(again->GetHeightTW(), 1920);

  // LibreOffice reads the one picture group: its document holds the photo once, byte for byte.
  std::filesystem::create_directories(FDir / "lo");
  const std::string rtf = Write("saved.rtf", saved);
  std::string output;
  const int status = test::RunCommand(std::string(AMPWISE_SOURCE_DIR) + "/tests/tools/office-convert.sh soffice odt '" +
                                          (FDir / "lo").string() + "' '" + rtf + "'",
                                      output);
  if (status == 77)
    GTEST_SKIP() << "LibreOffice is not installed; the file was checked by our own reader only";
  ASSERT_EQ(status, 0) << output;
  std::string listing;
  ASSERT_EQ(test::RunCommand("python3 -c \"import sys, zipfile; "
                             "print(' '.join(str(i.file_size) for i in zipfile.ZipFile(sys.argv[1]).infolist() "
                             "if i.filename.startswith('Pictures/')))\" '" +
                                 (FDir / "lo" / "saved.odt").string() + "'",
                             listing),
            0)
      << listing;
  while (!listing.empty() && (listing.back() == '\n' || listing.back() == '\r'))
    listing.pop_back();
  EXPECT_EQ(listing, std::to_string(jpeg.size()));
}

}  // namespace
}  // namespace ampwise
