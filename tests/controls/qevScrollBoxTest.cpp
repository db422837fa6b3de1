// TqevScrollBox on an offscreen form: the scroll range follows the children, and the user's scroll
// requests reach OnVScroll and OnHScroll before the box scrolls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "controls/qevScrollBox.h"
#include "platform/gui/Application.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

// One recorded scroll event. The defaulted comparison covers all four fields, so a test can check
// a whole event at once.
struct Message {
  int code;
  int pos;
  uintptr_t bar;
  int positionBefore;  // the box's position when the event fired
  friend bool operator==(const Message&, const Message&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so it has to
// stay in the namespace of Message.
void PrintTo(const Message& m, std::ostream* os) { *os << "{" << m.code << ", " << m.pos << ", " << m.positionBefore << "}"; }

class QevScrollBoxTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 300, 300);
    Box = new TqevScrollBox(Form.get());
    Box->SetParent(Form.get());
    Box->SetBounds(10, 10, 150, 150);
    Child = new TPanel(Form.get());
    Child->SetParent(Box);
    // The child is taller than the 150-high box but narrower than it, so at first there is only
    // vertical scrolling.
    Child->SetBounds(0, 0, 100, 600);
    Form->Show();
    Application->ProcessMessages();
    // The handlers are attached after the form is shown, so the vectors start with the events a
    // test causes. Each handler reads the box's position while the event is running, which later
    // shows whether the box had already moved.
    Box->OnVScroll = [this](TObject* sender, int16_t code, int16_t pos, uintptr_t bar) {
      EXPECT_EQ(sender, Box);
      Vertical.push_back({code, pos, bar, Box->ScrollPosition(sbVertical)});
    };
    Box->OnHScroll = [this](TObject*, int16_t code, int16_t pos, uintptr_t bar) {
      Horizontal.push_back({code, pos, bar, Box->ScrollPosition(sbHorizontal)});
    };
  }

  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
  }

  // The cast is unchecked and relies on the box's widget being a QScrollArea.
  QScrollBar* Bar(Qt::Orientation orientation) const
  {
    auto* area = static_cast<QScrollArea*>(Box->Widget());
    return orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
  }

  // `buttons` is the state after the event, so a release passes Qt::NoButton.
  static void Mouse(QWidget* at, QEvent::Type type, QPoint point, Qt::MouseButtons buttons)
  {
    QMouseEvent event(type, point, at->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(at, &event);
  }

  std::unique_ptr<TForm> Form;
  TqevScrollBox* Box = nullptr;
  TPanel* Child = nullptr;
  std::vector<Message> Vertical;
  std::vector<Message> Horizontal;
};

TEST_F(QevScrollBoxTest, RangeFollowsTheChildren)
{
  // The range is the child's extent minus the visible client area, and 0 where the child fits.
  // Reshaping the child to 400 x 100 moves the overflow from one axis to the other.
  EXPECT_EQ(Box->ScrollRange(sbVertical), 600 - Box->ClientHeight());
  EXPECT_EQ(Box->ScrollRange(sbHorizontal), 0);
  Child->SetBounds(0, 0, 400, 100);
  EXPECT_EQ(Box->ScrollRange(sbVertical), 0);
  EXPECT_EQ(Box->ScrollRange(sbHorizontal), 400 - Box->ClientWidth());
}

TEST_F(QevScrollBoxTest, ClickingTheBarReportsTheRequestBeforeScrolling)
{
  QScrollBar* bar = Bar(Qt::Vertical);
  ASSERT_TRUE(bar->isVisible());
  // Below the handle, above the bottom arrow: a page down.
  const QPoint page(bar->width() / 2, bar->height() - bar->width() - 4);
  Mouse(bar, QEvent::MouseButtonPress, page, Qt::LeftButton);
  Mouse(bar, QEvent::MouseButtonRelease, page, Qt::NoButton);
  ASSERT_EQ(Vertical.size(), 2u);
  // A page request carries no target, hence position 0. The last 0 shows that the box had not
  // moved yet when the handler ran.
  EXPECT_EQ(Vertical[0], (Message{SB_PAGEDOWN, 0, 0, 0}));
  EXPECT_EQ(Vertical[1].code, SB_ENDSCROLL);
  EXPECT_GT(Vertical[1].positionBefore, 0) << "the box scrolled after the event";
  // The end message comes after the scrolling, and nothing moves after it.
  EXPECT_EQ(Box->ScrollPosition(sbVertical), Vertical[1].positionBefore);
  EXPECT_TRUE(Horizontal.empty());
}

TEST_F(QevScrollBoxTest, DraggingTheThumbTracksThenGivesTheFinalPosition)
{
  QScrollBar* bar = Bar(Qt::Vertical);
  const QPoint start(bar->width() / 2, bar->width() + 5);  // on the handle, just below the top arrow
  const QPoint end(start.x(), start.y() + 30);
  Mouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
  Mouse(bar, QEvent::MouseMove, end, Qt::LeftButton);
  Mouse(bar, QEvent::MouseButtonRelease, end, Qt::NoButton);
  // The number of tracking events may vary, so the checks count back from the end: track, final
  // position, end of scrolling.
  ASSERT_GE(Vertical.size(), 3u);
  const int final = Box->ScrollPosition(sbVertical);
  EXPECT_GT(final, 0);
  EXPECT_EQ(Vertical[Vertical.size() - 3].code, SB_THUMBTRACK);
  EXPECT_EQ(Vertical[Vertical.size() - 3].pos, final);
  // Here the position before the event is already the final one, because the box followed the
  // thumb during tracking.
  EXPECT_EQ(Vertical[Vertical.size() - 2], (Message{SB_THUMBPOSITION, final, 0, final}));
  EXPECT_EQ(Vertical.back().code, SB_ENDSCROLL);
}

TEST_F(QevScrollBoxTest, TheWheelGivesThePositionItScrollsTo)
{
  // Wheel events go to the viewport, the widget under the pointer in a scroll area. A delta of
  // -120 is one notch downwards.
  QWidget* viewport = static_cast<QScrollArea*>(Box->Widget())->viewport();
  const QPointF at(20, 20);
  QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  ASSERT_EQ(Vertical.size(), 1u);
  const int position = Box->ScrollPosition(sbVertical);
  EXPECT_GT(position, 0);
  // Unlike a page click, the wheel reports where it is going: the target in pos, while the box is
  // still at 0. No end message follows, so there is just one event.
  EXPECT_EQ(Vertical[0], (Message{SB_THUMBPOSITION, position, 0, 0}));
}

TEST_F(QevScrollBoxTest, HorizontalBarFiresOnHScroll)
{
  Child->SetBounds(0, 0, 400, 100);
  Application->ProcessMessages();  // the area shows its bars at the next turn
  QScrollBar* bar = Bar(Qt::Horizontal);
  ASSERT_TRUE(bar->isVisible());
  // The vertical page click with its axes swapped: the end button is taken to be as wide as the
  // bar is high.
  const QPoint page(bar->width() - bar->height() - 4, bar->height() / 2);
  Mouse(bar, QEvent::MouseButtonPress, page, Qt::LeftButton);
  Mouse(bar, QEvent::MouseButtonRelease, page, Qt::NoButton);
  ASSERT_FALSE(Horizontal.empty());
  EXPECT_EQ(Horizontal[0], (Message{SB_PAGEDOWN, 0, 0, 0}));
  EXPECT_TRUE(Vertical.empty());
}

}  // namespace
}  // namespace ampwise
