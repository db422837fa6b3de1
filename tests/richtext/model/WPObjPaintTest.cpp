// Embedded objects of an application's own class: the canvas and place PaintTo hands to Paint, the
// object's font at the output's resolution, a double-click on an object that wraps a control, and
// the picture files an HTML export writes.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/WmfBuilder.h"
#include "richtext/model/WPObj.h"

namespace ampwise {
namespace {

// Draws only through Paint, as the class's extension point allows, and records what it was given.
class TPaintingObject : public TWPObject {
public:
  using TWPObject::TWPObject;
  void Paint() override
  {
    PaintedOn = Canvas;
    PaintedIn = Bounds;
    if (!Canvas)
      return;
    FontHeight = Canvas->Font().Height();
    Canvas->Brush().SetStyle(bsSolid);
    Canvas->Brush().SetColor(clRed);
    Canvas->FillRect(Bounds);
  }
  void Show() override { ++Shown; }
  TComponent* GetControl() override { return Control; }

  TCanvas* PaintedOn = nullptr;
  TRect PaintedIn;
  int FontHeight = 0;
  int Shown = 0;
  TComponent* Control = nullptr;
};

TEST(WPObjPaint, PaintToHandsItsCanvasAndPlaceToPaint)
{
  TBitmap bitmap;
  bitmap.SetSize(40, 20);
  TPaintingObject object(nullptr);
  object.Bounds = Rect(1, 2, 3, 4);
  object.PaintTo(&bitmap.Canvas(), Rect(5, 5, 15, 10));
  EXPECT_EQ(object.PaintedOn, &bitmap.Canvas());
  EXPECT_EQ(object.PaintedIn, Rect(5, 5, 15, 10));
  EXPECT_EQ(bitmap.Canvas().Pixel(6, 6), clRed);
  EXPECT_NE(bitmap.Canvas().Pixel(20, 6), clRed);
  // Its own canvas and rectangle come back.
  EXPECT_EQ(object.Canvas, nullptr);
  EXPECT_EQ(object.Bounds, Rect(1, 2, 3, 4));
}

TEST(WPObjPaint, AnObjectPaintsWithItsFontAtTheOutputResolution)
{
  struct Case {
    int points;  // 0: no size
    int pixelsPerInch;
    int height;
  } cases[] = {{12, 96, -16}, {12, 600, -100}, {0, 96, -13}, {0, 1200, -167}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " pt at " + std::to_string(c.pixelsPerInch));
    TBitmap bitmap;
    bitmap.SetSize(40, 20);
    bitmap.Canvas().SetPixelsPerInch(c.pixelsPerInch);
    bitmap.Canvas().Font().SetHeight(-7);
    TPaintingObject object(nullptr);
    object.Font().SetName("Arial");
    if (c.points)
      object.Font().SetSize(c.points);
    else
      object.Font().SetHeight(0);
    object.PaintObject(&bitmap.Canvas(), Rect(0, 0, 10, 10));
    EXPECT_EQ(object.PaintedOn, &bitmap.Canvas());
    EXPECT_EQ(object.FontHeight, c.height);
    // The canvas keeps its own font.
    EXPECT_EQ(bitmap.Canvas().Font().Height(), -7);
  }
}

TEST(WPObjPaint, ADoubleClickShowsAnObjectThatWrapsAControlForEditing)
{
  TComponent control(nullptr);
  struct Case {
    const char* name;
    bool wraps;
    TRect bounds;
    bool shown;
  } cases[] = {{"no control", false, Rect(0, 0, 10, 10), false},
               {"not on the screen", true, Rect(0, 0, 0, 0), false},
               {"on the screen", true, Rect(0, 0, 10, 10), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPaintingObject object(nullptr);
    object.Control = c.wraps ? &control : nullptr;
    object.Bounds = c.bounds;
    object.DblClick();
    EXPECT_EQ(object.Shown, c.shown ? 1 : 0);
    EXPECT_EQ(object.GetEditing(), c.shown);
    object.OnExit();
    EXPECT_FALSE(object.GetEditing());
  }
}

// A picture object as an application adds one: it holds the graphic it is given.
class THtmlPicture : public TWPOImageObject {
public:
  using TWPOImageObject::TWPOImageObject;
  TGraphic* GetPicture() override { return Picture.get(); }
  std::unique_ptr<TGraphic> Picture;
};

std::string FileBytes(const AnsiString& name)
{
  TFileStream stream(name, fmOpenRead);
  return stream.ReadString(stream.Remaining());
}

TEST(WPObjPaint, HtmlExportWritesEachPictureUnderItsOwnKindOfFile)
{
  const std::string folder = ::testing::TempDir();
  auto metafile = std::make_unique<TMetafile>();
  metafile->LoadFromBytes(test::PlainWmf(2880, 1440));
  const std::string wmf = metafile->SaveToBytes();
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(4, 3);

  THtmlPicture drawing(nullptr);
  drawing.Picture = std::move(metafile);
  drawing.PrepareHTMLCode(folder);
  ASSERT_FALSE(drawing.HTMLFileName.empty());
  EXPECT_EQ(drawing.HTMLFileName.substr(drawing.HTMLFileName.size() - 4), ".WMF");
  EXPECT_EQ(FileBytes(drawing.HTMLFileName), wmf);
  DeleteFile(drawing.HTMLFileName);

  THtmlPicture photo(nullptr);
  photo.Picture = std::move(bitmap);
  photo.PrepareHTMLCode(folder);
  ASSERT_FALSE(photo.HTMLFileName.empty());
  EXPECT_EQ(photo.HTMLFileName.substr(photo.HTMLFileName.size() - 4), ".BMP");
  EXPECT_EQ(FileBytes(photo.HTMLFileName).substr(0, 2), "BM");
  DeleteFile(photo.HTMLFileName);

  // A converter gets a metafile drawn into a bitmap, for ".GIF"; a bitmap as it is, for the
  // object's preferred format.
  struct Handed {
    bool bitmap;
    AnsiString ext;
  };
  std::vector<Handed> handed;
  WPGLHTMLCreateImageEvent = [&](TWPOImageObject*, TGraphic* graphic, const AnsiString& ext, AnsiString& name) {
    handed.push_back({dynamic_cast<TBitmap*>(graphic) != nullptr, ext});
    name = "converted";
    return true;
  };
  drawing.HTMLFileName.clear();
  drawing.PrepareHTMLCode(folder);
  photo.FPreferredFormat = ".PNG";
  photo.HTMLFileName.clear();
  photo.PrepareHTMLCode(folder);
  WPGLHTMLCreateImageEvent = nullptr;
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_TRUE(handed[0].bitmap);
  EXPECT_EQ(handed[0].ext, ".GIF");
  EXPECT_TRUE(handed[1].bitmap);
  EXPECT_EQ(handed[1].ext, ".PNG");
  EXPECT_EQ(drawing.HTMLFileName, "converted");
}

}  // namespace
}  // namespace ampwise
