/*
 * Checks the keyboard and cursor queries, which report nothing pressed until a scripted double
 * takes over for its scope. Doubles nest, and each keeps its own script.
 */
#include "platform/core/InputState.h"

#include <gtest/gtest.h>

namespace ampwise {
namespace {

TEST(InputState, NothingPressedWithoutGuiAndTheDoubleIsScriptedAndRestored)
{
  EXPECT_EQ(GetAsyncKeyState(EscapeKeyCode), 0);
  EXPECT_EQ(GetKeyState(0x10), 0);
  EXPECT_FALSE(SetCursorPos(10, 20));
  EXPECT_FALSE(EscapePressed());
  {
    TScriptedInputState script;
    // The first two queries report the key as up; from the third on it is down.
    script.PressAfter(EscapeKeyCode, 2);
    script.SetKeyState(0x10, KeyDownBit);
    script.SetKeyState(0x14, 1);  // Caps Lock on, not down
    EXPECT_FALSE(EscapePressed());
    EXPECT_FALSE(EscapePressed());
    EXPECT_TRUE(EscapePressed());
    EXPECT_TRUE(EscapePressed());
    // Each EscapePressed call asks for the key once.
    EXPECT_EQ(script.Queries(EscapeKeyCode), 4);
    EXPECT_EQ(GetKeyState(0x10), KeyDownBit);
    EXPECT_EQ(GetAsyncKeyState(0x10), KeyDownBit);
    EXPECT_EQ(GetKeyState(0x14), 1);
    EXPECT_EQ(GetKeyState(0x11), 0);
    EXPECT_TRUE(SetCursorPos(10, 20));
    EXPECT_TRUE(SetCursorPos(-5, 7));
    using Move = TScriptedInputState::TCursorMove;
    EXPECT_EQ(script.CursorMoves(), (std::vector<Move>{{10, 20}, {-5, 7}}));
    {
      // A nested double takes over and hands back to the outer one.
      TScriptedInputState inner;
      EXPECT_FALSE(EscapePressed());
    }
    // The outer script goes on from its own query count, already past the two calls.
    EXPECT_TRUE(EscapePressed());
  }
  EXPECT_FALSE(EscapePressed());
  EXPECT_FALSE(SetCursorPos(1, 1));
}

}  // namespace
}  // namespace ampwise
