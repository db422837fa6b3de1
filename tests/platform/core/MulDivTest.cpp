#include "platform/core/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>

namespace ampwise {
namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFlagsOverflow)
{
  struct Case {
    int32_t number, numerator, denominator, expected;
  } cases[] = {
      {720, 96, 1440, 48},
      {15, 1, 2, 8},       // 7.5 up
      {-15, 1, 2, -8},     // -7.5 away from zero
      {15, -1, 2, -8},
      {14, 1, 4, 4},       // 3.5 up
      {13, 1, 4, 3},       // 3.25 down
      {5, 3, -2, -8},      // -7.5
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // the 64-bit product does not overflow
      {INT_MIN, 1, 1, INT_MIN},
      {INT_MAX, 2, 1, -1},  // result beyond 32 bits
      {INT_MIN, -1, 1, -1},
      {100, 5, 0, -1},      // zero divisor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " * " << c.numerator << " / " << c.denominator);
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected);
  }
}

}  // namespace
}  // namespace ampwise
