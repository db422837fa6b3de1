// The page-list parser: pieces, ranges, pieces that are not numbers, and the element limit.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "richtext/engine/WpRtfInp.h"

namespace ampwise {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

TEST(WpRtfInpPages, ListsGivePairsFollowedByZeros)
{
  const struct {
    const char* list;
    Pairs expected;  // the filled elements; the rest must be (0, 0)
  } cases[] = {
      {"1,3,5-8", {{1, 0}, {3, 0}, {5, 8}}},
      {"2,x,4", {{2, 0}, {4, 0}}},
      {"-5", {{0, 5}}},
      {"7-", {{7, 0}}},
      {"x-y", {{0, 0}}},  // a range always fills its element
      {"1, 3", {{1, 0}, {3, 0}}},
      {" 2 - 4 ,$10", {{2, 4}, {16, 0}}},
      {"1,,3", {{1, 0}, {3, 0}}},
      {"", {}},
      {",", {}},
      {"3-5-7", {{3, 0}}},  // split at the first minus; "5-7" is not a number
      {"1-123456789012345678901234", {{1, 0}}},  // the upper side is read from 20 characters
      {"1-12345678901234567890123", {{1, 0}}},
      {"1-  000000000000000042", {{1, 42}}},
  };
  for (const auto& c : cases) {
    std::array<TWPNumberStringElement, 8> elements;
    for (auto& e : elements)
      e = {99, 99};
    WPBreakNumbersStringUp(c.list, elements.data(), static_cast<int>(elements.size()));
    for (size_t i = 0; i < elements.size(); ++i) {
      const std::pair<int, int> want = i < c.expected.size() ? c.expected[i] : std::pair<int, int>{0, 0};
      EXPECT_EQ(std::make_pair(int(elements[i].From), int(elements[i].To)), want) << '"' << c.list << "\" element " << i;
    }
  }
}

TEST(WpRtfInpPages, NothingIsWrittenPastCount)
{
  std::string list;
  for (int i = 1; i <= 25; ++i)
    list += (i > 1 ? "," : "") + std::to_string(i) + "-" + std::to_string(i + 100);
  std::array<TWPNumberStringElement, 22> guarded;
  for (auto& e : guarded)
    e = {-7, -7};
  WPBreakNumbersStringUp(list, guarded.data() + 1, 20);
  EXPECT_EQ(guarded[0].From, -7);
  EXPECT_EQ(guarded[21].From, -7);
  EXPECT_EQ(guarded[21].To, -7);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(guarded[i + 1].From, i + 1);
    EXPECT_EQ(guarded[i + 1].To, i + 101);
  }
  WPBreakNumbersStringUp(list, guarded.data() + 1, 0);  // no elements: nothing touched
  EXPECT_EQ(guarded[1].From, 1);
}

}  // namespace
}  // namespace ampwise
