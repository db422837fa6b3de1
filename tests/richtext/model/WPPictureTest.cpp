// Pictures read from RTF are kept by the library's picture class: their bytes survive a save and a
// second reading, bitmaps and PNG/JPEG are decoded to their pixel size, and bad data is refused.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/JpegCodec.h"
#include "richtext/model/WPPicture.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "support/PictureBytes.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

using testing_support::LoadRtf;

using testing_support::PatternImage;
using testing_support::PngBytes;
using testing_support::RtfPictureHex;

class PictureTest : public ::testing::Test {
protected:
  PictureTest()
  {
    InitWpReaderUnit();
    InitWPwrtRTFUnit();
  }
  static std::string SaveRtf(TWPRTFTextIo& text)
  {
    TMemoryStream stream;
    text.TextSaveFormat = "RTF";
    text.SaveToStream(stream);
    return std::string(stream.Bytes());
  }
  static std::vector<TWPOPicture*> Pictures(TWPRTFTextIo& text)
  {
    std::vector<TWPOPicture*> found;
    for (int n = 0; n < 1000; ++n)
      if (auto* p = dynamic_cast<TWPOPicture*>(text.ObjReferenceList.GetItemObject(n)))
        found.push_back(p);
    return found;
  }
};

TEST_F(PictureTest, PngJpegAndBitmapSurviveSaveAndReadAgain)
{
  const std::string png = PngBytes(7, 5);
  const std::string jpeg = EncodeJpeg(PatternImage(9, 4));
  TBitmap bitmap;
  bitmap.SetImage(PatternImage(3, 2));
  const std::string dib = bitmap.SaveToBytes().substr(14);
  TWPRTFTextIo text(nullptr);
  LoadRtf(text, "{\\rtf1 a{\\pict\\pngblip\\picw7\\pich5\\picwgoal1050\\pichgoal750 " + RtfPictureHex(png) +
                    "}b{\\pict\\jpegblip\\picwgoal600\\pichgoal300\r\n" + RtfPictureHex(jpeg) + "}c{\\pict\\dibitmap0 " +
                    RtfPictureHex(dib) + "}d}");
  auto first = Pictures(text);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0]->Data(), png);
  EXPECT_EQ(first[0]->PixelWidth(), 7);
  EXPECT_EQ(first[0]->PixelHeight(), 5);
  EXPECT_EQ(first[1]->Data(), jpeg);
  EXPECT_EQ(first[1]->PixelWidth(), 9);
  EXPECT_EQ(first[2]->Kind(), wppkDIB);
  EXPECT_EQ(first[2]->PixelWidth(), 3);
  EXPECT_EQ(first[2]->PixelHeight(), 2);
  // Without a goal size a picture takes its own: 3 x 2 pixels at 96 pixels an inch.
  EXPECT_EQ(first[2]->GetWidthTW(), 45);
  EXPECT_EQ(first[2]->GetHeightTW(), 30);
  EXPECT_EQ(first[0]->GetWidthTW(), 1050);

  const std::string saved = SaveRtf(text);
  EXPECT_NE(saved.find("\\pngblip"), std::string::npos);
  EXPECT_NE(saved.find("\\jpegblip"), std::string::npos);
  EXPECT_NE(saved.find("\\picwgoal1050"), std::string::npos);
  EXPECT_NE(saved.find("\\pichgoal300"), std::string::npos);
  EXPECT_EQ(saved.find("zozeriz"), std::string::npos) << "no object stream beside the picture group";

  TWPRTFTextIo again(nullptr);
  LoadRtf(again, saved);
  auto second = Pictures(again);
  ASSERT_EQ(second.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(second[i]->Data(), first[i]->Data()) << i;
}

TEST_F(PictureTest, PictureWithAnAlternativeForOlderReadersGivesTheModernOne)
{
  // The form other word processors write: the PNG, then a metafile of the same picture.
  const std::string png = PngBytes(6, 4);
  const std::string wmf("\x01\x00\x09\x00\x00\x03\x0c\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00"
                        "\x03\x00\x00\x00\x00\x00", 24);
  TWPRTFTextIo text(nullptr);
  LoadRtf(text, "{\\rtf1 a{\\*\\shppict{\\pict\\picscalex189\\picscaley189\\picw6\\pich4\\picwgoal900\\pichgoal600\\pngblip\r\n" + RtfPictureHex(png) +
                    "}}{\\nonshppict{\\pict\\picwgoal900\\pichgoal600\\wmetafile8\r\n" + RtfPictureHex(wmf) + "}}b\\par}");
  auto pictures = Pictures(text);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0]->Kind(), wppkPNG);
  EXPECT_EQ(pictures[0]->Data(), png);
  // Laid out at the goal size times the scale.
  EXPECT_EQ(pictures[0]->GetWidthTW(), 900 * 189 / 100);
  EXPECT_EQ(pictures[0]->GetHeightTW(), 600 * 189 / 100);
}

TEST_F(PictureTest, MetafilesAreKeptAsTheirBytes)
{
  // A Windows metafile header and its end record; an enhanced metafile's header record.
  const std::string wmf("\x01\x00\x09\x00\x00\x03\x0c\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00"
                        "\x03\x00\x00\x00\x00\x00", 24);
  std::string emf(88, '\0');
  emf[0] = 1;
  emf[4] = 88;
  emf.replace(40, 4, " EMF");
  TWPRTFTextIo text(nullptr);
  LoadRtf(text, "{\\rtf1 {\\pict\\wmetafile8\\picwgoal200\\pichgoal100 " + RtfPictureHex(wmf) + "}{\\pict\\emfblip " +
                    RtfPictureHex(emf) + "}}");
  auto first = Pictures(text);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]->Kind(), wppkWMF);
  EXPECT_EQ(first[1]->Data(), emf);
  TWPRTFTextIo again(nullptr);
  const std::string saved = SaveRtf(text);
  EXPECT_NE(saved.find("\\wmetafile8"), std::string::npos);
  LoadRtf(again, saved);
  auto second = Pictures(again);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0]->Data(), first[0]->Data());
  EXPECT_EQ(second[1]->Data(), emf);
}

TEST_F(PictureTest, DataThatIsNoPictureIsDropped)
{
  for (const char* rtf : {"{\\rtf1 a{\\pict\\pngblip 0102}b}", "{\\rtf1 a{\\pict\\jpegblip ffd8ff00}b}",
                          "{\\rtf1 a{\\pict\\dibitmap0 28000000ffffff7fffffff7f0100}b}"}) {
    TWPRTFTextIo text(nullptr);
    LoadRtf(text, rtf);
    // A truncated JPEG or bitmap is kept as bytes but not drawn; anything else is dropped.
    for (TWPOPicture* p : Pictures(text))
      EXPECT_EQ(p->GetPicture(), nullptr) << rtf;
  }
  TWPOPicture picture(nullptr);
  EXPECT_FALSE(picture.SetData("GIF89a"));
  EXPECT_EQ(picture.Kind(), wppkNone);
}

}  // namespace
}  // namespace ampwise
