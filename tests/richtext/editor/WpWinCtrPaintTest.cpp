// The edit control's painting, scroll bars, zoom, layout modes and background.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Picture.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/WidgetCanvas.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise {
namespace {

// `count` paragraphs "line N".
AnsiString Lines(int count)
{
  AnsiString text;
  for (int i = 0; i < count; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// A shown form holding one edit control of `width` x `height`.
class PaintTest : public ::testing::Test {
protected:
  void Open(int width = 400, int height = 300, TWinControl* parent = nullptr)
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, width + 40, height + 40);
    Edit = new TWPCustomRtfEdit(Form.get());
    Edit->SetParent(parent ? parent : Form.get());
    Edit->SetBounds(10, 10, width, height);
    Form->Show();
    Edit->SetFocus();
    Pump();
  }
  void Pump() { Application->ProcessMessages(); }
  TWPRTFTextInput& Engine() { return *Edit->Memo(); }

  std::unique_ptr<TForm> Form;
  TWPCustomRtfEdit* Edit = nullptr;
};

TEST_F(PaintTest, HorizontalScrollInfoAndOffsets)
{
  Open(300, 200);
  Edit->SetScrollBars(ssBoth);
  Engine().Header().SetLogPageWidth(14400);  // 10 inches: wider than the window
  Edit->SetAsString(AnsiString(300, 'w'));
  Pump();
  TWPRTFTextInput& e = Engine();
  ASSERT_GT(Edit->HScrollRange(), 0);
  const SCROLLINFO& info = Edit->LastScrollInfo(SB_HORZ);
  EXPECT_EQ(info.cbSize, 28u);
  EXPECT_EQ(info.fMask, 0x17u);
  EXPECT_EQ(info.nMax, Edit->HScrollRange() + e.VisibleWidth);
  EXPECT_EQ(info.nPage, static_cast<uint32_t>(e.VisibleWidth + 1));
  // Back to a smaller offset by exactly the difference.
  Edit->SetLeftOffset(120);
  EXPECT_EQ(Edit->GetLeftOffset(), 120);
  Edit->SetLeftOffset(50);
  EXPECT_EQ(Edit->GetLeftOffset(), 50);
  Edit->SetLeftOffset(-5);
  EXPECT_EQ(Edit->GetLeftOffset(), 0);
  // A thumb position in pixels reaches the engine as layout units.
  Edit->WMHScroll(SB_THUMBPOSITION, 40);
  EXPECT_EQ(Edit->GetLeftOffset(), 40);
  // Codes beyond SB_ENDSCROLL do nothing; nothing at all while every control is disabled.
  Edit->WMHScroll(9, 0);
  EXPECT_EQ(Edit->GetLeftOffset(), 40);
  WP_Global_Disable = true;
  Edit->WMHScroll(SB_LEFT, 0);
  WP_Global_Disable = false;
  EXPECT_EQ(Edit->GetLeftOffset(), 40);
}

TEST_F(PaintTest, TextThatFitsHidesTheBarAndScrollsToTheTop)
{
  Open(300, 200);
  Edit->SetScrollBars(ssVertical);
  Edit->SetAsString(Lines(100));
  Pump();
  ASSERT_TRUE(Edit->VScrollShown());
  Edit->SetTopOffset(150);
  ASSERT_EQ(Edit->GetTopOffset(), 150);
  // The control is resized so that the text fits.
  Edit->SetHeight(Engine().TextHeightLayout + 200);
  Pump();
  Edit->DoSetVScrollRange();
  EXPECT_FALSE(Edit->VScrollShown());
  EXPECT_EQ(Engine().TopOffset, 0);
}

TEST_F(PaintTest, ZoomAndResizingLimits)
{
  Open();
  struct Case {
    bool zoom;
    int set, expected;
  } cases[] = {{true, 5, 10}, {true, 250, 250}, {true, 10, 10}, {false, 0, 100}, {false, 7, 10}, {false, 150, 150},
               {false, -3, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.set));
    if (c.zoom) {
      Edit->SetZooming(c.set);
      EXPECT_EQ(Edit->GetZooming(), c.expected);
    } else {
      Edit->SetResizing(c.set);
      EXPECT_EQ(Edit->GetResizing(), c.expected);
    }
  }
}

TEST_F(PaintTest, LayoutModesSetTheEngineMargins)
{
  Open();
  struct Case {
    int mode;
    TWPLayoutMode read;
    TWPLayoutMargins margins;
  } cases[] = {
      {wplayPageGap, wplayPageGap, {wpmaPageGap}},
      {wplayLayout, wplayLayout, {wpmaTop, wpmaBottom, wpmaLeft, wpmaRight, wpmaDrawFrame}},
      {wplayFullLayout, wplayFullLayout, {wpmaTop, wpmaBottom, wpmaLeft, wpmaRight, wpmaHeader, wpmaFooter, wpmaDrawFrame}},
      {wplayShowManualPageBreaks, wplayShowManualPageBreaks, {wpmaPageGap, wpmaOnlyManualPBreaks}},
      {7, wplayNormal, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Edit->SetLayoutMode(static_cast<TWPLayoutMode>(c.mode));
    EXPECT_EQ(Edit->GetLayoutMode(), c.read);
    EXPECT_EQ(Engine().LayoutMargins, c.margins);
  }
}

TEST_F(PaintTest, BackgroundTakesOnlyBitmaps)
{
  Open();
  TPicture metafile;
  metafile.Metafile();
  try {
    Edit->SetBackground(&metafile);
    FAIL() << "a metafile was taken";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Please use only bitmaps");
  }
  EXPECT_EQ(Engine().BackgroundPicture, nullptr);
  TPicture picture;
  picture.Bitmap().SetSize(8, 8);
  Edit->SetBackground(&picture);
  ASSERT_NE(Engine().BackgroundPicture, nullptr);
  EXPECT_EQ(Engine().BackgroundPicture->Width(), 8);
  EXPECT_TRUE(Engine().BackgroundScrolls);
  Edit->SetBackgroundScrolling(false);
  EXPECT_FALSE(Engine().BackgroundScrolls);
  Edit->SetBackground(nullptr);
  EXPECT_EQ(Engine().BackgroundPicture, nullptr);
  EXPECT_EQ(Edit->GetBackground()->Graphic(), nullptr);
}

TEST_F(PaintTest, WheelScrollsOneLinePerNotchUnlessHandled)
{
  Open(300, 200);
  Edit->SetAsString(Lines(200));
  Pump();
  TWPRTFTextInput& e = Engine();
  const int cursor = e.GetCpPosition();
  auto wheel = [&](int delta) {
    const QPoint at(50, 50);
    QWheelEvent event(at, Edit->Widget()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Edit->Widget(), &event);
  };
  wheel(-2 * WHEEL_DELTA);
  EXPECT_EQ(e.TopOffset, 32);
  EXPECT_EQ(e.GetCpPosition(), cursor);
  wheel(WHEEL_DELTA);
  EXPECT_EQ(e.TopOffset, 16);
  Edit->OnMouseWheelUp = [](TObject*, TShiftState, TPoint, bool& handled) { handled = true; };
  wheel(WHEEL_DELTA);
  EXPECT_EQ(e.TopOffset, 16);
}

}  // namespace
}  // namespace ampwise
