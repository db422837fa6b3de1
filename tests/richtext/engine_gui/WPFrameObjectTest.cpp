// The sizing frame window: handle drags (edges, corners with the ratio kept, floors), the stored
// twips at the zoom, the pause after a double-click, the handles shown, and the factory.
#include "richtext/engine/WPFrameObject.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphic.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "richtext/model/WPObj.h"

namespace ampwise {
namespace {

using test::DragBy;
using test::SendMouse;

constexpr int ObjectLeft = 50;
constexpr int ObjectTop = 40;

// Screen pixels at the zoom (96 pixels per inch) in twips, rounded.
int Twips(int pixels, int zoom) { return static_cast<int>(std::lround(pixels * 1440.0 * 100.0 / (96.0 * zoom))); }

class FrameTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 500, 400);
    Host = new test::EngineHost(Form.get(), Engine);
    Host->SetParent(Form.get());
    Host->SetBounds(0, 0, 500, 400);
    Engine.ScreenPixelsPerInch = 96;
    Site.Engine = &Engine;
    Site.Parent = Host;
    Frame = std::make_unique<TWPFrameObject>(nullptr, Site);
    Form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override { ResetTickCount(); }

  // An object of `width` x `height` pixels at the zoom, framed at (ObjectLeft, ObjectTop).
  void Place(TWPObject* object, int width, int height, int zoom, TTextObjType type = wpotChar)
  {
    Engine.Zoom = zoom;
    Object = object;
    TextObject = Engine.ObjReferenceList.Add(object);
    TextObject->Typ = type;
    object->SetWidthTW(width * 1440 * 100 / (96 * zoom));
    object->SetHeightTW(height * 1440 * 100 / (96 * zoom));
    Engine.VisibleWidthLayout = Engine.ScreenToTwip(500);
    Engine.VisibleHeightLayout = Engine.ScreenToTwip(400);
    Frame->SetObject(TextObject, object);
    const int m = Frame->Margin();
    Frame->SetBounds(ObjectLeft - m, ObjectTop - m, width + 2 * m, height + 2 * m);
    Frame->Show();
  }
  void Place(int width, int height, int zoom = 100, TTextObjType type = wpotChar)
  {
    Place(new TWPObject(nullptr), width, height, zoom, type);
  }

  // Drags a handle from its middle.
  void Drag(TWPObjectEnvIconType kind, int dx, int dy)
  {
    TWPFrameObjectIcon* icon = Frame->Icon(kind);
    DragBy(icon, icon->Widget()->mapToGlobal(QPoint(3, 3)), dx, dy);
  }

  int InnerWidth() const { return Frame->Width() - 2 * Frame->Margin(); }
  int InnerHeight() const { return Frame->Height() - 2 * Frame->Margin(); }

  std::unique_ptr<TForm> Form;
  test::EngineHost* Host = nullptr;
  TWPRTFTextInput Engine{nullptr};
  test::RecordingSite Site;
  std::unique_ptr<TWPFrameObject> Frame;
  TWPObject* Object = nullptr;
  TTextObj* TextObject = nullptr;
};

TEST_F(FrameTest, HandleDragsSizeTheFrameAndStoreTwipsAtTheZoom)
{
  const struct {
    const char* Name;
    TWPObjectEnvIconType Handle;
    int Width, Height;
    bool Line;
    int Dx, Dy;
    int Left, Top;  // the object's corner afterwards
    int NewWidth, NewHeight;
  } cases[] = {
      {"left edge inwards", ohLeftMiddle, 100, 50, false, 10, 0, 60, 40, 90, 50},
      {"corner keeps a square", ohBottomRight, 100, 100, false, 20, 5, 50, 40, 105, 105},
      {"corner keeps 2:1", ohBottomRight, 200, 100, false, 20, 5, 50, 40, 210, 105},
      {"top-left corner keeps the far edges", ohTopLeft, 100, 100, false, -20, -5, 45, 35, 105, 105},
      {"one pixel is no move", ohBottomRight, 100, 100, false, 1, 1, 50, 40, 100, 100},
      {"width floor", ohLeftMiddle, 100, 50, false, 500, 0, 134, 40, 16, 50},
      {"height floor", ohBottomMiddle, 100, 50, false, 0, -500, 50, 40, 100, 16},
      {"height floor of a line", ohBottomMiddle, 100, 50, true, 0, -500, 50, 40, 100, 8},
  };
  for (int zoom : {100, 200}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " at zoom " + std::to_string(zoom));
      Site.Calls.clear();
      Place(c.Line ? new TWPOHorzLine(nullptr) : new TWPObject(nullptr), c.Width, c.Height, zoom);
      Drag(c.Handle, c.Dx, c.Dy);
      EXPECT_EQ(Frame->Left() + Frame->Margin(), c.Left);
      EXPECT_EQ(Frame->Top() + Frame->Margin(), c.Top);
      EXPECT_EQ(InnerWidth(), c.NewWidth);
      EXPECT_EQ(InnerHeight(), c.NewHeight);
      // A corner keeps the ratio of the stored twips: the width follows the rounded height.
      const int height = Twips(c.NewHeight, zoom);
      const bool corner = c.Handle == ohTopLeft || c.Handle == ohBottomRight;
      const int width = corner ? height * c.Width / c.Height : Twips(c.NewWidth, zoom);
      // A line's width is its own (it spans the text); its height is stored.
      const std::string stored = c.Line ? "x" + std::to_string(height)
                                        : "bounds " + std::to_string(width) + "x" + std::to_string(height);
      ASSERT_EQ(Site.With("bounds").size(), 1u);
      EXPECT_TRUE(Site.With("bounds")[0].ends_with(stored)) << Site.With("bounds")[0];
      EXPECT_FALSE(Frame->Visible());
      EXPECT_FALSE(Frame->SizeDragging());
      EXPECT_EQ(GetCaptureControl(), nullptr);
      EXPECT_FALSE(Site.Suspended);
    }
  }
}

TEST_F(FrameTest, StoredSizeIsTheInnerSizeAtTheZoomAndAtLeastTenTwips)
{
  const struct {
    int Zoom;
    int Pixels;
    int Twips;
  } cases[] = {{100, 96, 1440}, {200, 96, 720}, {50, 96, 2880}, {100, 0, 10}, {200, 1, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Pixels) + " pixels at zoom " + std::to_string(c.Zoom));
    Site.Calls.clear();
    Place(c.Pixels, c.Pixels, c.Zoom);
    Drag(ohBottomMiddle, 0, 0);
    EXPECT_EQ(Site.With("bounds"),
              std::vector<std::string>{"bounds " + std::to_string(c.Twips) + "x" + std::to_string(c.Twips)});
  }
}

TEST_F(FrameTest, LeftEdgeOfAPositionedObjectMovesItToTheObjectCorner)
{
  Place(100, 50, 100, wpotPar);
  Engine.XBorder = 5;
  Drag(ohLeftMiddle, 10, 0);
  // Suspended while the edge moved, the new corner (60 - 5 border, 40) told, then the size stored.
  EXPECT_EQ(Site.Calls, (std::vector<std::string>{"suspend 1", "xy 55,40", "bounds 1350x750", "suspend 0"}));

  // An object in the text flow stays where its character is.
  Site.Calls.clear();
  Place(100, 50, 100, wpotChar);
  Drag(ohLeftMiddle, 10, 0);
  EXPECT_TRUE(Site.With("xy").empty());
}

TEST_F(FrameTest, MouseUpShortlyAfterADoubleClickDoesNotMoveTheObject)
{
  Engine.EditOptions.Include(wpObjectMoving);
  Place(100, 50, 100, wpotPar);
  const QPoint inside = Frame->Widget()->mapToGlobal(QPoint(20, 20));
  SetTickCountForTesting(1000);
  SendMouse(Frame.get(), QEvent::MouseButtonDblClick, inside);
  // The double-click opens the object, hides the frame and reaches the control as a double press.
  EXPECT_EQ(Site.Calls, (std::vector<std::string>{"edit", "control down 66,56 double"}));
  EXPECT_FALSE(Frame->Visible());

  Frame->Show();
  Site.Calls.clear();
  SetTickCountForTesting(1299);
  DragBy(Frame.get(), inside, 30, 0);
  EXPECT_TRUE(Site.With("xy").empty());
  EXPECT_FALSE(Frame->MoveDragging());
  EXPECT_EQ(GetCaptureControl(), nullptr);

  SetTickCountForTesting(1300);
  DragBy(Frame.get(), Frame->Widget()->mapToGlobal(QPoint(20, 20)), 30, 0);
  // At 100 %: the frame's corner after both drags (50 + 60) and the margin, no border.
  EXPECT_EQ(Site.With("xy"), std::vector<std::string>{"xy 110,40"});

  // At 200 % the position is given at 100 %; a refused change moves nothing.
  Engine.Zoom = 200;
  Site.Calls.clear();
  DragBy(Frame.get(), Frame->Widget()->mapToGlobal(QPoint(20, 20)), 10, 0);
  EXPECT_EQ(Site.With("xy"), std::vector<std::string>{"xy 60,20"});
  Site.MayChange = false;
  Site.Calls.clear();
  DragBy(Frame.get(), Frame->Widget()->mapToGlobal(QPoint(20, 20)), 10, 0);
  EXPECT_TRUE(Site.With("xy").empty());
}

TEST_F(FrameTest, OnlyTheChosenHandlesShow)
{
  const struct {
    TWPObjectEnvIcons Icons;
    std::vector<TWPObjectEnvIconType> Shown;
  } cases[] = {{WPWidthIcons, {ohRightMiddle, ohLeftMiddle}},
               {WPHeightIcons, {ohTopMiddle, ohBottomMiddle}},
               {WPCornerIcons, {ohTopLeft, ohTopRight, ohBottomRight, ohBottomLeft}},
               {TWPObjectEnvIcons(), {}}};
  Place(100, 50);
  for (const auto& c : cases) {
    Frame->SetIcons(c.Icons);
    std::vector<TWPObjectEnvIconType> shown;
    for (int i = 0; i < 8; ++i)
      if (Frame->Icon(static_cast<TWPObjectEnvIconType>(i))->Widget()->isVisible())
        shown.push_back(static_cast<TWPObjectEnvIconType>(i));
    EXPECT_EQ(shown, c.Shown) << int(c.Icons.ToBits());
  }
  // The handles sit on the corners and edge middles of a 108 x 58 frame.
  EXPECT_EQ(Frame->Icon(ohBottomRight)->BoundsRect(), Rect(101, 51, 108, 58));
  EXPECT_EQ(Frame->Icon(ohLeftMiddle)->BoundsRect(), Rect(0, 25, 7, 32));
}

TEST_F(FrameTest, InstalledFactoryMakesAHiddenWindowOnTheControl)
{
  std::unique_ptr<TWPFrame> frame = WPCreateFrame(Site, Host);
  ASSERT_EQ(dynamic_cast<TWPRecordingFrame*>(frame.get()), nullptr);
  EXPECT_FALSE(frame->FrameVisible());
  EXPECT_EQ(frame->Margin(), 4);
  EXPECT_EQ(frame->FrameBounds(), Bounds(-1000, -1000, 8, 8));
  TWPFrameObject* window = nullptr;
  for (int i = 0; i < Host->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWPFrameObject*>(Host->Controls(i)))
      window = w;
  ASSERT_NE(window, nullptr);
  frame->SetFrameBounds(Rect(10, 10, 12, 12));
  EXPECT_EQ(frame->FrameBounds(), Bounds(10, 10, 8, 8));

  // The control may free the window first; the frame then answers as an empty one.
  delete window;
  EXPECT_FALSE(frame->FrameVisible());
  frame->ShowFrame();
  frame.reset();

  // Without a factory the stand-in records.
  TWPFrameFactory installed = WPSetFrameFactory(nullptr);
  std::unique_ptr<TWPFrame> standIn = WPCreateFrame(Site, Host);
  WPSetFrameFactory(installed);
  auto* recording = dynamic_cast<TWPRecordingFrame*>(standIn.get());
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->FrameBounds(), Bounds(-1000, -1000, 8, 8));
  recording->SetIcons(WPCornerIcons);
  recording->ShowFrame();
  EXPECT_EQ(recording->Calls, (std::vector<AnsiString>{"icons 85", "show"}));
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// A laid-out text under the frame: moving an object in the text flow targets the character under
// the object's corner, counted from its paragraph's start across the lines before.
TEST(FrameMoveTest, ObjectInTheTextFlowMovesToTheCharacterUnderItsCorner)
{
  TForm form(nullptr);
  form.SetBounds(0, 0, 500, 400);
  test::InputText layout{rmNormal, 100};
  TWPRTFTextInput& engine = layout.Text;
  engine.VisibleWidth = 400;
  engine.VisibleHeight = 300;
  engine.UpdateResolution();
  engine.ScreenPixelsPerInch = 96;
  engine.EditOptions.Include(wpObjectMoving);
  layout.AddPar("First paragraph");
  TParagraph* wrapped =
      layout.AddPar("A paragraph long enough to wrap over several lines of the text area at this width, "
                    "so that the object lands on its second line and the offset counts the first one too");
  layout.AddPar("Last paragraph");
  engine.ReformatAll();
  TLine* second = wrapped->FirstLine->Next;
  ASSERT_NE(second, nullptr);

  auto* host = new test::EngineHost(&form, engine);
  host->SetParent(&form);
  host->SetBounds(0, 0, 400, 300);
  test::RecordingSite site;
  site.Engine = &engine;
  site.Parent = host;
  TWPFrameObject frame(nullptr, site);
  TTextObj* textObject = engine.ObjReferenceList.Add(new TWPObject(nullptr));
  textObject->Typ = wpotChar;
  frame.SetObject(textObject, static_cast<TWPObject*>(textObject->Obj));
  frame.SetBounds(200, 250, 40, 30);
  frame.Show();
  form.Show();
  Application->ProcessMessages();

  // The object's corner onto the fifth character of the second line.
  const int x = engine.XBorder + engine.Get_X_from_Cp(wrapped, second, 5);
  const int y = engine.YBorder + engine.TwipToScreen(second->Top - engine.TopOffset) + 1;
  const QPoint grip = frame.Widget()->mapToGlobal(QPoint(10, 1));
  DragBy(&frame, grip, x - (frame.Left() + frame.Margin()), y - (frame.Top() + frame.Margin()));
  EXPECT_EQ(site.With("to"), std::vector<std::string>{"to " + std::to_string(wrapped->FirstLine->Length + 5)});
  EXPECT_EQ(site.MovedTo, wrapped);
  EXPECT_EQ(engine.CPPar, wrapped);
  EXPECT_TRUE(site.With("xy").empty());
}

// Records the font that is current on the canvas it paints on.
class FontRecordingObject : public TWPObject {
public:
  using TWPObject::TWPObject;
  void PaintTo(TCanvas* canvas, const TRect& rect) override
  {
    FontName = canvas->Font().Name();
    FontSize = canvas->Font().Size();
  }
  AnsiString FontName;
  int FontSize = 0;
};

// The frame's preview of an object stands on the text's background and paints the object with
// the font of its character, as the text itself does.
TEST(FramePreviewTest, ShowsTheTextBackgroundAndTheFontOfTheObjectsCharacter)
{
  TForm form(nullptr);
  form.SetBounds(0, 0, 500, 400);
  test::InputText layout{rmNormal, 100};
  TWPRTFTextInput& engine = layout.Text;
  engine.VisibleWidth = 400;
  engine.VisibleHeight = 300;
  engine.UpdateResolution();
  engine.ScreenPixelsPerInch = 96;
  TBitmap paper;
  paper.SetSize(8, 8);
  paper.Canvas().Brush().SetStyle(bsSolid);
  paper.Canvas().Brush().SetColor(0x00FF00);
  paper.Canvas().FillRect(Rect(0, 0, 8, 8));
  paper.Canvas().Release();
  engine.BackgroundPicture = &paper;
  engine.ControlColor = clWhite;

  auto* object = new FontRecordingObject(nullptr);
  TTextObj* textObject = engine.ObjReferenceList.Add(object);
  textObject->Typ = wpotChar;
  TAttr attr = engine.ActAttr;
  attr.Font = static_cast<uint8_t>(engine.Header().AddFontName("Times New Roman"));
  attr.Size = 17;
  layout.AddPar("First paragraph");
  TParagraph* par = layout.AddPar("a\x01", &attr);
  par->FirstLine->Attrs[1].Style.Include(afsIsObject);
  par->FirstLine->Attrs[1].Reference = static_cast<uint32_t>(engine.ObjReferenceList.FindReference(textObject));
  engine.ReformatAll();

  auto* host = new test::EngineHost(&form, engine);
  host->SetParent(&form);
  host->SetBounds(0, 0, 400, 300);
  test::RecordingSite site;
  site.Engine = &engine;
  site.Parent = host;
  TWPFrameObject frame(nullptr, site);
  frame.SetObject(textObject, object);
  const int m = frame.Margin();
  frame.SetBounds(100, 100, 40 + 2 * m, 30 + 2 * m);
  frame.Show();
  form.Show();
  Application->ProcessMessages();

  const QImage shot = frame.Widget()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(m + 20, m + 15)), QColor(0, 255, 0));
  EXPECT_EQ(object->FontName, "Times New Roman");
  EXPECT_EQ(object->FontSize, 17);
}

}  // namespace
}  // namespace ampwise
