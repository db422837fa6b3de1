#include "platform/gui/Screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include "platform/core/Hooks.h"

namespace ampwise {
namespace {

TEST(Screen, ReportsItsSizeAndFixedPointerForTests)
{
  // Kept to show that the real size returns when the fixed screen goes out of scope.
  const int width = Screen()->Width();
  EXPECT_GT(width, 0);
  EXPECT_GT(Screen()->Height(), 0);
  {
    TFixedScreen fixed(1280, 1024, {17, 23});
    EXPECT_EQ(Screen()->Width(), 1280);
    EXPECT_EQ(Screen()->Height(), 1024);
    EXPECT_EQ(Screen()->CursorPos(), (TPoint{17, 23}));
  }
  EXPECT_EQ(Screen()->Width(), width) << "the desktop's size again";
}

TEST(Screen, CursorIsTheApplicationOverrideAndTheHourglassHook)
{
  // The checks for null below hold only if no override cursor is set at the start.
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  Screen()->SetCursor(crHourGlass);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // Replaces the hourglass and does not stack on it, so a single crDefault later leaves no
  // override.
  Screen()->SetCursor(crHandPoint);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
  Screen()->SetCursor(crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "nothing of ours left on the stack";

  ASSERT_TRUE(Hooks().SetScreenCursor);
  // The hook returns the cursor that was set before, so a caller can put it back afterwards.
  EXPECT_EQ(Hooks().SetScreenCursor(crHourGlass), crDefault);
  EXPECT_EQ(Screen()->Cursor(), crHourGlass);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(Hooks().SetScreenCursor(crDefault), crHourGlass);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace ampwise
