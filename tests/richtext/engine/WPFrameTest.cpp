// The sizing frame that stands in when no frame windows are installed.
#include <gtest/gtest.h>

#include "richtext/engine/WPFrame.h"

namespace ampwise {
namespace {

// Typing hides the frame for every character: a long session must not grow the stand-in's log.
TEST(RecordingFrameTest, LogKeepsOnlyTheLatestRequests)
{
  TWPRecordingFrame frame;
  for (int i = 0; i < 10000; ++i) {
    frame.SetFrameObject(nullptr, nullptr);
    frame.SetFrameVisible(false);
  }
  frame.SetMargin(7);
  EXPECT_LE(frame.Calls.size(), TWPRecordingFrame::MaxCalls);
  EXPECT_LE(frame.Calls.capacity(), TWPRecordingFrame::MaxCalls);
  ASSERT_GE(frame.Calls.size(), 3u);
  const auto last = frame.Calls.end();
  EXPECT_EQ((std::vector<AnsiString>(last - 3, last)), (std::vector<AnsiString>{"object none", "hide", "margin 7"}));
  EXPECT_EQ(frame.Margin(), 7);
  EXPECT_FALSE(frame.FrameVisible());
}

}  // namespace
}  // namespace ampwise
