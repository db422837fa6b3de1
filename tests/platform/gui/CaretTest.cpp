/*
 * Checks the single caret that the whole application shares: who owns it, how hides are counted,
 * how it is painted and how it blinks. The fixture opens two white windows and switches blinking
 * off, so that drawing depends on the hide count and not on time. Tests then read either the
 * caret's state or the pixels of a grabbed window. Caret and blink setting are global, so TearDown
 * resets both.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <memory>

#include "platform/gui/Application.h"
#include "platform/gui/Caret.h"

namespace ampwise {
namespace {

// A window that paints itself white and counts the presses that reach it.
class PaintedWindow : public QWidget {
public:
  int Presses = 0;

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
  void mousePressEvent(QMouseEvent*) override { ++Presses; }
};

class CaretTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    for (auto& window : Windows) {
      window = std::make_unique<PaintedWindow>();
      window->resize(60, 40);
      window->show();
    }
    SetCaretBlinking(false);
  }
  void TearDown() override
  {
    // The caret goes first, while its window still exists; then blinking is switched back on for
    // later tests.
    DestroyCaret();
    SetCaretBlinking(true);
  }

  QImage Shot(QWidget* window) { return window->grab().toImage(); }

  std::unique_ptr<PaintedWindow> Windows[2];
};

TEST_F(CaretTest, HidesNestAndOneCaretServesTheApplication)
{
  QWidget* a = Windows[0].get();
  QWidget* b = Windows[1].get();
  // With no caret created, moving and showing fail, and so does creating one without a window.
  EXPECT_FALSE(SetCaretPos(1, 1));
  EXPECT_FALSE(ShowCaret(a));
  EXPECT_FALSE(CreateCaret(static_cast<QWidget*>(nullptr), 2, 10));

  ASSERT_TRUE(CreateCaret(a, 2, 10));
  TCaretState s = CaretState();
  EXPECT_EQ(s.Owner, a);
  EXPECT_EQ(s.Hides, 1);  // created hidden
  EXPECT_FALSE(s.Drawn);
  EXPECT_TRUE(SetCaretPos(7, 3));
  EXPECT_TRUE(ShowCaret(a));
  s = CaretState();
  EXPECT_TRUE(s.Visible);
  EXPECT_TRUE(s.Drawn);
  EXPECT_EQ((std::vector<int>{s.X, s.Y, s.Width, s.Height}), (std::vector<int>{7, 3, 2, 10}));

  // Two hides need two shows; a show without a hide left changes nothing.
  EXPECT_TRUE(HideCaret(a));
  // A null window means the current caret, whoever owns it. The count goes 1, 2 with the hides,
  // then 1, 0 with the shows, and the surplus show leaves it at 0.
  EXPECT_TRUE(HideCaret(static_cast<QWidget*>(nullptr)));
  EXPECT_TRUE(ShowCaret(a));
  EXPECT_FALSE(CaretState().Visible);
  EXPECT_TRUE(ShowCaret(a));
  EXPECT_TRUE(ShowCaret(a));
  EXPECT_EQ(CaretState().Hides, 0);
  // One hide is enough again, so the surplus show was not saved up as credit.
  EXPECT_TRUE(HideCaret(a));
  EXPECT_FALSE(CaretState().Visible);
  EXPECT_TRUE(ShowCaret(a));

  // Another window cannot touch it, and creating one there takes it away from a.
  EXPECT_FALSE(HideCaret(b));
  EXPECT_TRUE(CaretState().Visible);
  // Width 0 and height -3 are both raised to 1. The position starts over at 0, 0, not at the old
  // caret's 7, 3, and the hide count is 1 again.
  ASSERT_TRUE(CreateCaret(b, 0, -3));
  s = CaretState();
  EXPECT_EQ(s.Owner, b);
  EXPECT_EQ((std::vector<int>{s.X, s.Y, s.Width, s.Height, s.Hides}), (std::vector<int>{0, 0, 1, 1, 1}));
  EXPECT_FALSE(ShowCaret(a));

  EXPECT_TRUE(DestroyCaret());
  EXPECT_EQ(CaretState().Owner, nullptr);
  EXPECT_FALSE(DestroyCaret());

  // The caret goes with its window.
  ASSERT_TRUE(CreateCaret(b, 2, 10));
  Windows[1].reset();
  EXPECT_EQ(CaretState().Owner, nullptr);
  EXPECT_FALSE(SetCaretPos(1, 1));
  EXPECT_FALSE(DestroyCaret());
}

TEST_F(CaretTest, InvertsTheWindowsPaintingAndLetsTheMouseThrough)
{
  PaintedWindow* a = Windows[0].get();
  ASSERT_TRUE(CreateCaret(a, 2, 10));
  SetCaretPos(5, 4);
  ShowCaret(a);
  QImage shot = Shot(a);
  // At 5, 4 with size 2 x 10 the caret covers x 5 to 6 and y 4 to 13. The first two points are its
  // opposite corners, the next two lie just outside.
  EXPECT_EQ(shot.pixelColor(5, 4), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(6, 13), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(7, 4), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(5, 14), QColor(Qt::white));

  // The point is inside the caret, so the press would be lost if the caret took mouse input.
  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 6));
  EXPECT_EQ(a->Presses, 1);

  // Hidden, the window's own pixels are back; moved, they are back where it was.
  HideCaret(a);
  EXPECT_EQ(Shot(a).pixelColor(5, 4), QColor(Qt::white));
  ShowCaret(a);
  SetCaretPos(20, 20);
  shot = Shot(a);
  EXPECT_EQ(shot.pixelColor(5, 4), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(20, 20), QColor(Qt::black));
}

TEST_F(CaretTest, BlinksByTimerUnlessSwitchedOff)
{
  QStyleHints* hints = QGuiApplication::styleHints();
  // The flash time belongs to the whole application, so it is saved here and put back at the end.
  const int flashTime = hints->cursorFlashTime();
  hints->setCursorFlashTime(80);
  SetCaretBlinking(true);
  ASSERT_TRUE(CreateCaret(Windows[0].get(), 2, 10));
  ShowCaret(Windows[0].get());
  EXPECT_TRUE(CaretState().Drawn);
  EXPECT_TRUE(QTest::qWaitFor([] { return !CaretState().Drawn; }, 2000));
  // Blinking changes Drawn only; Visible follows the hide count and stays true through the dark
  // phase.
  EXPECT_TRUE(CaretState().Visible);
  // Moving it lights it at once.
  SetCaretPos(3, 3);
  EXPECT_TRUE(CaretState().Drawn);

  SetCaretBlinking(false);
  EXPECT_TRUE(CaretState().Drawn);
  // This is longer than one 80 ms flash cycle, time enough for a blink timer still running to turn
  // the caret off.
  QTest::qWait(150);
  EXPECT_TRUE(CaretState().Drawn);
  hints->setCursorFlashTime(flashTime);
}

}  // namespace
}  // namespace ampwise
