/*
 * Checks the key and button state that is kept from the Qt events seen so far. Each test shows a
 * window, installs a fresh service and sends events, then asks through the free functions
 * GetAsyncKeyState, GetKeyState and EscapePressed. The asking itself changes state:
 * GetAsyncKeyState and EscapePressed use up the "pressed since the last query" bit, so the order
 * of the checks matters. The last test covers nested services, where the one before comes back
 * when the inner one goes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <memory>

#include "platform/gui/Application.h"
#include "platform/gui/Keys.h"
#include "platform/gui/QtInputState.h"

namespace ampwise {
namespace {

// Combining these two gives an int, which is why the checks cast the result back to int16_t.
constexpr int16_t Down = KeyDownBit;
constexpr int16_t Pressed = 1;

class QtInputStateTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Window = std::make_unique<QWidget>();
    Window->resize(100, 80);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    // Created once the window is exposed, so the events of showing it come before the service.
    Service = std::make_unique<TQtInputState>(QCoreApplication::instance());
  }

  std::unique_ptr<QWidget> Window;
  std::unique_ptr<TQtInputState> Service;
};

TEST_F(QtInputStateTest, ButtonsFollowTheLastMouseEvents)
{
  const struct {
    Qt::MouseButton Button;
    int Key;
  } cases[] = {{Qt::LeftButton, VK_LBUTTON}, {Qt::RightButton, VK_RBUTTON}, {Qt::MiddleButton, VK_MBUTTON}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    // Also shows that the case before left neither a held button nor an unread press.
    EXPECT_EQ(GetAsyncKeyState(c.Key), 0);
    QTest::mousePress(Window.get(), c.Button, {}, QPoint(10, 10));
    // Down, and pressed since the last query once.
    EXPECT_EQ(GetAsyncKeyState(c.Key), static_cast<int16_t>(Down | Pressed));
    EXPECT_EQ(GetAsyncKeyState(c.Key), Down);
    QTest::mouseRelease(Window.get(), c.Button, {}, QPoint(10, 10));
    EXPECT_EQ(GetAsyncKeyState(c.Key), 0);
  }
  // A click between two queries still shows as pressed once.
  QTest::mouseClick(Window.get(), Qt::LeftButton, {}, QPoint(10, 10));
  // The button is up again, so just the pressed bit is left, and this query takes it.
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), Pressed);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
}

TEST_F(QtInputStateTest, KeysFollowTheKeyEventsSeen)
{
  EXPECT_FALSE(EscapePressed());
  QTest::keyPress(Window.get(), Qt::Key_Escape);
  EXPECT_TRUE(EscapePressed());
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), Down);  // the query above took the pressed bit
  // Repeats are no new press and no release.
  QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(), true);
  // A held key sends pairs of release and press marked as repeats. This release must not make the
  // key look up.
  QApplication::sendEvent(Window.get(), &repeatRelease);
  QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(Window.get(), &repeatPress);
  // The repeated press sets the pressed bit of GetAsyncKeyState again, after the query above had
  // taken it. The low bit of GetKeyState stays 1, as it counts the one real press.
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), static_cast<int16_t>(Down | Pressed));
  EXPECT_EQ(GetKeyState(VK_ESCAPE), static_cast<int16_t>(Down | 1));
  QTest::keyRelease(Window.get(), Qt::Key_Escape);
  EXPECT_FALSE(EscapePressed());

  // GetKeyState's low bit turns with each press.
  const int16_t before = GetKeyState('A');
  QTest::keyClick(Window.get(), Qt::Key_A);
  EXPECT_EQ(GetKeyState('A'), static_cast<int16_t>(before ^ 1));
  QTest::keyPress(Window.get(), Qt::Key_A);
  // The second press turns the low bit back: with 0 before, the click makes it 1 and this press
  // makes it 0 again, now with the key down.
  EXPECT_EQ(GetKeyState('A'), static_cast<int16_t>(Down | before));
  QTest::keyRelease(Window.get(), Qt::Key_A);
  EXPECT_EQ(GetKeyState(VK_ESCAPE) & Down, 0);
  // Codes that stand for no tracked key, here 0 and 999, read as up.
  EXPECT_EQ(GetKeyState(0), 0);
  EXPECT_EQ(GetAsyncKeyState(999), 0);
}

TEST_F(QtInputStateTest, ModifiersAsTheLastEventCarriedThemAndAsQtReportsThemNow)
{
  // Keys sent to the QWindow pass through Qt's window system layer, which updates Qt's own
  // modifier state; events sent to the widget do not.
  QWindow* window = Window->windowHandle();
  ASSERT_NE(window, nullptr);
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifier Modifier;
    int Vk;
  } cases[] = {{Qt::Key_Shift, Qt::ShiftModifier, VK_SHIFT},
               {Qt::Key_Control, Qt::ControlModifier, VK_CONTROL},
               {Qt::Key_Alt, Qt::AltModifier, VK_MENU}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Vk);
    // An event delivered to a widget carries the modifier for the one being handled.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_B, c.Modifier);
    QApplication::sendEvent(Window.get(), &letter);
    EXPECT_EQ(GetKeyState(c.Vk) & Down, Down);
    // A later event without the modifier clears it, though no release of the modifier key was
    // seen.
    QTest::mouseClick(Window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(GetKeyState(c.Vk) & Down, 0);

    // The key itself through the window system: both ways of asking see it until its release.
    QTest::keyPress(window, c.Key, c.Modifier);
    EXPECT_EQ(GetKeyState(c.Vk) & Down, Down);
    EXPECT_EQ(GetAsyncKeyState(c.Vk), static_cast<int16_t>(Down | Pressed));
    QTest::keyRelease(window, c.Key, Qt::NoModifier);
    EXPECT_EQ(GetKeyState(c.Vk) & Down, 0);
    EXPECT_EQ(GetAsyncKeyState(c.Vk), 0);
  }
}

TEST_F(QtInputStateTest, GoingRestoresTheServiceBeforeAndCursorMovesThroughQt)
{
  {
    TScriptedInputState scripted;
    scripted.SetKeyState(VK_ESCAPE, Down);
    EXPECT_TRUE(EscapePressed());
    {
      // The newest service answers, and it knows nothing of the scripted Escape. The scopes end in
      // reverse order, which brings back first the scripted service and then the fixture's.
      TQtInputState inner(nullptr);
      EXPECT_FALSE(EscapePressed());
    }
    EXPECT_TRUE(EscapePressed());
  }
  EXPECT_TRUE(SetCursorPos(31, 17));
  EXPECT_EQ(QCursor::pos(), QPoint(31, 17));
}

}  // namespace
}  // namespace ampwise
