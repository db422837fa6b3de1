/*
 * Checks a pair of scroll bars laid along the edges of a plain window and driven by SCROLLINFO
 * calls. A bar keeps range, page and position, clips what it is given, and hides when there is
 * nothing to scroll, which gives its strip back to the client area. User actions on the Qt bar
 * arrive as a code and a position in the handler of that bar. The bar itself does not move until
 * the handler sets a new position, so the fixture logs each call and, with Follow on, answers like
 * a scrolling control.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/ScrollBars.h"

namespace ampwise {
namespace {

// Fills the fields whether or not the mask names them, which lets a test show that unnamed ones
// are ignored. cbSize keeps the value the struct starts with.
SCROLLINFO Info(uint32_t mask, int min, int max, uint32_t page, int pos)
{
  SCROLLINFO info;
  info.fMask = mask;
  info.nMin = min;
  info.nMax = max;
  info.nPage = page;
  info.nPos = pos;
  return info;
}

class ScrollBarsTest : public ::testing::Test {
protected:
  // The bars are created after the window is shown, so they have to lay themselves out in a window
  // already visible.
  void SetUp() override
  {
    Window = std::make_unique<CountingWindow>();
    Window->resize(200, 150);
    Window->show();
    Bars = std::make_unique<TScrollBars>(Window.get());
    Bars->OnVScroll = [this](uint16_t code, int position) { Log("v", code, position); };
    Bars->OnHScroll = [this](uint16_t code, int position) { Log("h", code, position); };
  }

  void Log(const char* bar, uint16_t code, int position)
  {
    // With Follow on, the position is written back moved by FollowBy, as a control would do while
    // scrolling. The end code is left out, since it closes an action and would move the bar a
    // second time.
    Calls.push_back(std::string(bar) + " " + std::to_string(code) + " " + std::to_string(position));
    if (Follow && code != SB_ENDSCROLL)
      Bars->SetScrollInfo(bar[0] == 'v' ? SB_VERT : SB_HORZ, Info(SIF_POS, 0, 0, 0, position + FollowBy), true);
  }

  SCROLLINFO Get(int bar)
  {
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    EXPECT_TRUE(Bars->GetScrollInfo(bar, info));
    return info;
  }

  // The centre of one part of the Qt bar, as its style places it.
  static QPoint Centre(QScrollBar* bar, QStyle::SubControl part)
  {
    // The option is filled by hand because QScrollBar's own method for it is protected. The
    // orientation and State_Horizontal must both fit the bar, or the style places the parts along
    // the wrong axis.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
      option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
  }

  // A window that counts the wheel events reaching it.
  class CountingWindow : public QWidget {
  public:
    int Wheels = 0;

  protected:
    void wheelEvent(QWheelEvent* event) override
    {
      // Accepting the event keeps it from going on to a parent.
      ++Wheels;
      event->accept();
    }
  };

  std::unique_ptr<CountingWindow> Window;
  // Declared after Window, so it is destroyed first; the last test turns that order round on
  // purpose.
  std::unique_ptr<TScrollBars> Bars;
  std::vector<std::string> Calls;
  bool Follow = false;
  int FollowBy = 0;
};

TEST_F(ScrollBarsTest, ScrollInfoRoundTripsWithinItsBounds)
{
  // The largest position is Max - Page + 1: with 0 to 100 and a page of 10 it is 91, so 500 ends
  // there. A page of 50 on ten positions is cut to 10, leaves just position 0 and hides the bar,
  // unless SIF_DISABLENOSCROLL keeps it shown but disabled.
  const struct Case {
    const char* Name;
    SCROLLINFO Set;
    int Min, Max, Page, Pos;
    bool Shown, Enabled;
  } cases[] = {
      // What the edit control hands over: nMax range + page, nPage page + 1; the largest position is the range.
      {"control", Info(0x17, 0, 21000, 1001, 20000), 0, 21000, 1001, 20000, true, true},
      {"position past the end", Info(SIF_ALL, 0, 100, 10, 500), 0, 100, 10, 91, true, true},
      {"position before the start", Info(SIF_ALL, 5, 100, 0, -3), 5, 100, 0, 5, true, true},
      {"page wider than the range", Info(SIF_ALL, 0, 9, 50, 4), 0, 9, 10, 0, false, true},
      {"nothing to scroll, kept disabled", Info(SIF_ALL | SIF_DISABLENOSCROLL, 0, 9, 10, 0), 0, 9, 10, 0, true, false},
      {"one position more than a page", Info(SIF_ALL, 0, 10, 10, 7), 0, 10, 10, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The call returns the position after clipping, not the one asked for.
    EXPECT_EQ(Bars->SetScrollInfo(SB_VERT, c.Set, true), c.Pos);
    const SCROLLINFO got = Get(SB_VERT);
    // With no drag going on, the track position equals the position.
    EXPECT_EQ((std::vector<int>{got.nMin, got.nMax, static_cast<int>(got.nPage), got.nPos, got.nTrackPos}),
              (std::vector<int>{c.Min, c.Max, c.Page, c.Pos, c.Pos}));
    EXPECT_EQ(Bars->Shown(SB_VERT), c.Shown);
    QScrollBar* bar = Bars->Bar(SB_VERT);
    EXPECT_EQ(bar->isVisible(), c.Shown);
    EXPECT_EQ(bar->isEnabled(), c.Enabled);
    EXPECT_EQ(bar->value(), c.Pos);
    // A page of 0 counts like a page of 1 here, so Qt's maximum is then the full Max.
    EXPECT_EQ(bar->maximum(), std::max(c.Min, c.Max - std::max(c.Page - 1, 0)));
  }

  // A position alone keeps range and visibility; only the named members are read back.
  Bars->SetScrollInfo(SB_HORZ, Info(SIF_ALL, 0, 300, 100, 50), true);
  // The mask names just the position, so the three 99s must leave the range of 0 to 300 and the
  // page of 100 as they are.
  EXPECT_EQ(Bars->SetScrollInfo(SB_HORZ, Info(SIF_POS, 99, 99, 99, 120), false), 120);
  SCROLLINFO pos;
  pos.fMask = SIF_POS;
  pos.nMin = -1;
  ASSERT_TRUE(Bars->GetScrollInfo(SB_HORZ, pos));
  EXPECT_EQ(pos.nPos, 120);
  // The -1 put in beforehand is still there, as the minimum was not asked for.
  EXPECT_EQ(pos.nMin, -1);
  EXPECT_TRUE(Bars->Shown(SB_HORZ));

  // Bad calls change nothing.
  SCROLLINFO small = Info(SIF_ALL, 0, 5, 0, 0);
  // A struct of another size is refused; the call returns 0 and the range stays, as does a call
  // for a bar number that does not name one bar.
  small.cbSize = 24;
  EXPECT_EQ(Bars->SetScrollInfo(SB_HORZ, small, true), 0);
  EXPECT_EQ(Bars->SetScrollInfo(2, Info(SIF_ALL, 0, 5, 0, 0), true), 0);
  EXPECT_EQ(Get(SB_HORZ).nMax, 300);
  SCROLLINFO none;
  // Reading fails when the mask asks for nothing, and also for SB_BOTH, since one struct can
  // describe just one bar.
  EXPECT_FALSE(Bars->GetScrollInfo(SB_HORZ, none));
  none.fMask = SIF_POS;
  EXPECT_FALSE(Bars->GetScrollInfo(SB_BOTH, none));
}

TEST_F(ScrollBarsTest, EmptyRangeHidesTheBarAndGivesTheClientAreaBack)
{
  // The thickness depends on the Qt style, so it is asked for and the expected sizes are built
  // from it.
  const int extent = Window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  EXPECT_EQ(Bars->ClientWidth(), 200);
  EXPECT_EQ(Bars->ClientHeight(), 150);

  ASSERT_TRUE(Bars->SetScrollRange(SB_VERT, 0, 500, true));
  ASSERT_TRUE(Bars->SetScrollRange(SB_HORZ, 0, 80, true));
  EXPECT_EQ(Bars->ClientWidth(), 200 - extent);
  EXPECT_EQ(Bars->ClientHeight(), 150 - extent);
  // Along the right and bottom edges, meeting without overlap.
  EXPECT_EQ(Bars->Bar(SB_VERT)->geometry(), QRect(200 - extent, 0, extent, 150 - extent));
  EXPECT_EQ(Bars->Bar(SB_HORZ)->geometry(), QRect(0, 150 - extent, 200 - extent, extent));
  // The bars follow the window's resize by themselves; no call to Bars comes between.
  Window->resize(300, 100);
  EXPECT_EQ(Bars->Bar(SB_VERT)->geometry(), QRect(300 - extent, 0, extent, 100 - extent));
  EXPECT_EQ(Bars->ClientWidth(), 300 - extent);

  // An empty range hides the vertical bar, and the horizontal one grows into the free corner, from
  // 300 - extent to 300.
  ASSERT_TRUE(Bars->SetScrollRange(SB_VERT, 0, 0, true));
  EXPECT_FALSE(Bars->Shown(SB_VERT));
  EXPECT_FALSE(Bars->Bar(SB_VERT)->isVisible());
  EXPECT_EQ(Bars->ClientWidth(), 300);
  EXPECT_EQ(Bars->Bar(SB_HORZ)->width(), 300);

  // The span from -2 to INT_MAX does not fit an int, so the range is refused and the bar stays
  // hidden.
  EXPECT_FALSE(Bars->SetScrollRange(SB_VERT, -2, INT_MAX, true));
  EXPECT_FALSE(Bars->Shown(SB_VERT));

  // Hiding by this call leaves the range alone: the horizontal bar still has its maximum of 80.
  ASSERT_TRUE(Bars->ShowScrollBar(SB_BOTH, false));
  EXPECT_EQ(Bars->ClientHeight(), 100);
  EXPECT_EQ(Get(SB_HORZ).nMax, 80);
  // Asked for by name, the bar shows even though its range is still 0 to 0.
  ASSERT_TRUE(Bars->ShowScrollBar(SB_VERT, true));
  EXPECT_TRUE(Bars->Bar(SB_VERT)->isVisible());
}

TEST_F(ScrollBarsTest, UserActionsArriveAsScrollCodes)
{
  Bars->SetScrollInfo(SB_VERT, Info(SIF_ALL, 0, 1000, 100, 400), true);
  QScrollBar* bar = Bars->Bar(SB_VERT);
  const struct {
    QStyle::SubControl Part;
    uint16_t Code;
  } clicks[] = {{QStyle::SC_ScrollBarAddLine, SB_LINEDOWN},
                {QStyle::SC_ScrollBarSubLine, SB_LINEUP},
                {QStyle::SC_ScrollBarAddPage, SB_PAGEDOWN},
                {QStyle::SC_ScrollBarSubPage, SB_PAGEUP}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.Code);
    Calls.clear();
    QTest::mouseClick(bar, Qt::LeftButton, {}, Centre(bar, c.Part));
    // The first call carries the action's code and the second, code 8, the end of it. Both give
    // the unchanged 400, because Follow is off.
    EXPECT_EQ(Calls, (std::vector<std::string>{"v " + std::to_string(c.Code) + " 400", "v 8 400"}));
    // The bar does not move by itself.
    EXPECT_EQ(bar->value(), 400);
    EXPECT_EQ(bar->sliderPosition(), 400);
  }

  // Home and End on the bar itself.
  Calls.clear();
  QTest::keyClick(bar, Qt::Key_Home);
  QTest::keyClick(bar, Qt::Key_End);
  // Keys report one code each, with no end code after them.
  EXPECT_EQ(Calls, (std::vector<std::string>{"v 6 400", "v 7 400"}));

  // Dragging the thumb: its place while moving, then at the release, then the end.
  Calls.clear();
  const QPoint thumb = Centre(bar, QStyle::SC_ScrollBarSlider);
  QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
  QTest::mouseMove(bar, thumb + QPoint(0, 20));
  // The press on the thumb reports nothing; the one call comes from the move.
  ASSERT_EQ(Calls.size(), 1u);
  // How far 20 pixels carry the thumb depends on the style, so the value is read from the bar
  // instead of being fixed.
  const int track = bar->sliderPosition();
  EXPECT_GT(track, 400);
  EXPECT_EQ(Calls[0], "v 5 " + std::to_string(track));
  SCROLLINFO during = Get(SB_VERT);
  EXPECT_EQ(during.nTrackPos, track);
  // During a drag the thumb's place shows in nTrackPos alone, and nPos waits for the handler to
  // set it.
  EXPECT_EQ(during.nPos, 400);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(0, 20));
  // Moving and letting go carry the thumb's place, while the end code already gives the kept
  // position of 400.
  EXPECT_EQ(Calls, (std::vector<std::string>{"v 5 " + std::to_string(track), "v 4 " + std::to_string(track), "v 8 400"}));
  // Nobody took the position: the thumb goes back.
  EXPECT_EQ(bar->value(), 400);
  EXPECT_EQ(Get(SB_VERT).nTrackPos, 400);

  // A control that sets the position it is handed moves the bar.
  Follow = true;
  FollowBy = 25;
  QTest::mouseClick(bar, Qt::LeftButton, {}, Centre(bar, QStyle::SC_ScrollBarAddLine));
  // The handler was given 400 and set 425; a step added by Qt itself would show up as another
  // value.
  EXPECT_EQ(bar->value(), 425);
  EXPECT_EQ(Get(SB_VERT).nPos, 425);

  // The horizontal bar reports through its own handler.
  Follow = false;
  Bars->SetScrollInfo(SB_HORZ, Info(SIF_ALL, 0, 300, 50, 10), true);
  Calls.clear();
  QScrollBar* horizontal = Bars->Bar(SB_HORZ);
  QTest::mouseClick(horizontal, Qt::LeftButton, {}, Centre(horizontal, QStyle::SC_ScrollBarAddLine));
  EXPECT_EQ(Calls, (std::vector<std::string>{"h 1 10", "h 8 10"}));

  // The wheel over a bar is the window's.
  Calls.clear();
  const QPoint over = Centre(bar, QStyle::SC_ScrollBarAddPage);
  QWheelEvent wheel(QPointF(over), QPointF(bar->mapToGlobal(over)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // QScrollBar would scroll by itself on a wheel event, so the count in Window and the unchanged
  // 425 show that the event was passed on.
  QApplication::sendEvent(bar, &wheel);
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Window->Wheels, 1);
  EXPECT_EQ(bar->value(), 425);
}

TEST_F(ScrollBarsTest, BarsGoWithTheirWindow)
{
  Bars->SetScrollRange(SB_VERT, 0, 100, true);
  // Destroys the Qt bars, as children of the window, while Bars lives on. It has to notice this:
  // Bar() gives null and the client width is 0, yet positions are still kept and returned, so a
  // control may go on calling it while its window is being taken down.
  Window.reset();
  EXPECT_EQ(Bars->Bar(SB_VERT), nullptr);
  EXPECT_EQ(Bars->ClientWidth(), 0);
  EXPECT_EQ(Bars->SetScrollInfo(SB_VERT, Info(SIF_POS, 0, 0, 0, 30), true), 30);
  EXPECT_TRUE(Bars->ShowScrollBar(SB_BOTH, true));
}

}  // namespace
}  // namespace ampwise
