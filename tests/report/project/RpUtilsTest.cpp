/*
 * Checks the small functions the report code shares: comparisons with a tolerance, rectangle
 * geometry, conversion between text and numbers or dates, zigzag decoding, and lists of objects.
 * Tables of inputs and expected results cover the edge cases. Where the result depends on the
 * locale, a TLocaleGuard stays in scope during the checks, because the same text reads differently
 * under en_US and de_DE.
 */
#include "report/project/RpUtils.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/core/Lists.h"
#include "platform/core/Locale.h"

namespace ampwise {
namespace {

TEST(RpUtils, TolerantComparisons)
{
  struct Case {
    double A, B;
    bool Equal, Greater, Less;
  } cases[] = {
      {1.0, 1.0, true, false, false},
      {1.0, 1.0001, true, false, false},   // the difference rounds just below the tolerance
      {1.0, 1.0002, false, false, true},
      {1.0002, 1.0, false, true, false},
      {1.00005, 1.0, true, false, false},
      {-3.0, 2.0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.A << " vs " << c.B);
    EXPECT_EQ(FEqual(c.A, c.B), c.Equal);
    EXPECT_EQ(FNotEqual(c.A, c.B), !c.Equal);
    EXPECT_EQ(FGreater(c.A, c.B), c.Greater);
    EXPECT_EQ(FLess(c.A, c.B), c.Less);
    // The inclusive comparisons are the exact opposites of the strict ones, so the tolerance
    // applies to them too: 1.00005 counts as less than or equal to 1.0.
    EXPECT_EQ(FLessOrEqual(c.A, c.B), !c.Greater);
    EXPECT_EQ(FGreaterOrEqual(c.A, c.B), !c.Less);
  }
  EXPECT_EQ(FMin(2.0, 1.0), 1.0);
  EXPECT_EQ(FMax(2.0, 1.0), 2.0);
  // Equal values: the first argument, told apart by the sign of zero.
  EXPECT_TRUE(std::signbit(FMin(-0.0, 0.0)));
  EXPECT_TRUE(std::signbit(FMax(-0.0, 0.0)));
}

TEST(RpUtils, PointsAndRectangles)
{
  TDedaRect rect = MakeRect(1.0, 1.0, 3.0, 2.0);
  EXPECT_TRUE(PointInRect(rect, MakePoint(1.0, 2.0)));      // on a corner
  EXPECT_TRUE(PointInRect(rect, MakePoint(3.00005, 1.5)));  // within the tolerance outside
  EXPECT_FALSE(PointInRect(rect, MakePoint(3.001, 1.5)));
  EXPECT_FALSE(PointInRect(rect, MakePoint(2.0, 0.5)));

  TDedaRect result;
  // The result takes the larger left and top and the smaller right and bottom: left is 2 from 1
  // and 2, bottom is 1.5 from 2 and 1.5.
  ASSERT_TRUE(IntersectRects(result, rect, MakeRect(2.0, 0.0, 5.0, 1.5)));
  EXPECT_EQ(result.Left, 2.0);
  EXPECT_EQ(result.Top, 1.0);
  EXPECT_EQ(result.Right, 3.0);
  EXPECT_EQ(result.Bottom, 1.5);
  // Sharing an edge is an intersection of width 0.
  EXPECT_TRUE(IntersectRects(result, rect, MakeRect(3.0, 1.0, 4.0, 2.0)));
  EXPECT_EQ(result.Left, result.Right);
  EXPECT_FALSE(IntersectRects(result, rect, MakeRect(3.01, 1.0, 4.0, 2.0)));
}

TEST(RpUtils, NumbersAsText)
{
  {
    TLocaleGuard locale("en_US");
    EXPECT_EQ(FloatToTrimmedStr(2.5, 4), "2.5");
    EXPECT_EQ(FloatToTrimmedStr(3.0, 2), "3");
    EXPECT_EQ(FloatToTrimmedStr(100.0, 0), "100");
    EXPECT_EQ(FloatToTrimmedStr(1.23456, 3), "1.235");
    // Digits and the first decimal separator are kept, and a minus only while nothing has been
    // kept before it. That is why "x-5" keeps its sign and "12-3" loses it.
    EXPECT_EQ(NumericFilter("-12a.3.4-"), "-12.34");
    EXPECT_EQ(NumericFilter("12-3"), "123");
    EXPECT_EQ(NumericFilter("x-5"), "-5");
    EXPECT_EQ(StrToFloatDot("1.5", 9.0), 1.5);
    EXPECT_EQ(StrToFloatDot("", 9.0), 9.0);
    EXPECT_EQ(StrToFloatDot("1,5", 9.0), 9.0);
    // Currency values are rounded to four decimals. The next line, 1e300, is a valid number but
    // beyond the currency range, so it gives the default.
    EXPECT_EQ(StrToCurrDef("12.34567", 0.0), 12.3457);
    EXPECT_EQ(StrToCurrDef("1e300", -1.0), -1.0);
    EXPECT_EQ(StrToCurrDef("abc", -1.0), -1.0);
  }
  {
    TLocaleGuard locale("de_DE");
    EXPECT_EQ(FloatToTrimmedStr(2.5, 4), "2,5000");  // only "." is trimmed after
    EXPECT_EQ(NumericFilter("1.234,5,6"), "1234,56");
    EXPECT_EQ(StrToFloatDot("1,5", 9.0), 1.5);
    // The dot is accepted besides the locale's own comma. Under en_US the comma is not accepted in
    // return.
    EXPECT_EQ(StrToFloatDot("1.5", 9.0), 1.5);
    EXPECT_EQ(StrToFloatDot("1,5,5", 9.0), 9.0);
    EXPECT_EQ(StrToCurrDef("2,25", 0.0), 2.25);
  }
}

// A TDateTime counts days from 12/30/1899, with the time as a fraction. Before that day the
// fraction points away from zero: 12/29/1899 6:00 is day -1 and a quarter, hence -1.25 and not
// -0.75. In "30.5" the part after the dot is a count of milliseconds, 5, not half a second.
TEST(RpUtils, DateTimesWithDefault)
{
  const TDateTime day = EncodeDate(2020, 1, 2);
  const TDateTime afternoon = EncodeTime(13, 45, 0, 0);
  struct Case {
    const char* Locale;
    const char* Text;
    TDateTime Expected;
  } cases[] = {
      {"en_US", "1/2/2020", day},
      {"en_US", "1/2/2020 13:45", day + afternoon},
      {"en_US", " 1/2/2020  1:45 pm ", day + afternoon},
      {"en_US", "1:45:30.5 PM", EncodeTime(13, 45, 30, 5)},
      {"en_US", "1/2/2020 25:00", -1.0},
      {"en_US", "1/2/2020 13:45 x", -1.0},
      {"en_US", "", -1.0},
      {"de_DE", "02.01.2020 13:45", day + afternoon},
      {"de_DE", "1/2/2020", -1.0},
      {"en_US", "12/30/1899 6:00", 0.25},
      {"en_US", "12/29/1899 6:00", -1.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Locale << " '" << c.Text << "'");
    TLocaleGuard locale(c.Locale);
    EXPECT_DOUBLE_EQ(StrToDateTimeDef(c.Text, -1.0), c.Expected);
  }
}

TEST(RpUtils, SameTextLocale)
{
  TLocaleGuard locale("en_US");
  EXPECT_TRUE(SameTextLocale("", ""));
  EXPECT_FALSE(SameTextLocale("", "a"));
  EXPECT_FALSE(SameTextLocale("a", ""));
  EXPECT_TRUE(SameTextLocale("Summe", "sUMME"));
  EXPECT_TRUE(SameTextLocale("\xC4pfel", "\xE4PFEL"));  // letters beyond ASCII of code page 1252
  EXPECT_FALSE(SameTextLocale("abc", "abd"));
}

// Even codes give n / 2 and odd codes -(n + 1) / 2, so 4 becomes 2 and 5 becomes -3. The two large
// values are the ends of the range for non-negative codes.
TEST(RpUtils, ZigZagDecode)
{
  const int32_t expected[] = {0, -1, 1, -2, 2, -3};
  for (int32_t n = 0; n < 6; ++n)
    EXPECT_EQ(ZigZagDecode(n), expected[n]) << n;
  EXPECT_EQ(ZigZagDecode(0x7FFFFFFF), -0x40000000);
  EXPECT_EQ(ZigZagDecode(0x7FFFFFFE), 0x3FFFFFFF);
}

// Counts living instances in an int of the test, which shows whether a list really destroyed its
// objects.
class TCounted : public TObject {
public:
  explicit TCounted(int& alive) : FAlive(alive) { ++FAlive; }
  ~TCounted() override { --FAlive; }

private:
  int& FAlive;
};

TEST(RpUtils, Lists)
{
  int alive = 0;
  TList list;
  list.Add(new TCounted(alive));
  list.Add(nullptr);
  list.Add(new TCounted(alive));
  TList copy;
  // This entry must disappear: CopyList replaces the target's content, so the count below is 3 and
  // not 4.
  copy.Add(&alive);
  CopyList(list, copy);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Items(0), list.Items(0));
  EXPECT_EQ(copy.Items(1), nullptr);
  // CopyList copied only the pointers, so from here on the entries of copy point to destroyed
  // objects and must not be used.
  FreeListObjects(&list);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(list.Count(), 0);

  TStringList strings;
  strings.AddObject("a", new TCounted(alive));
  strings.Add("b");
  FreeStringListObjects(&strings);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(strings.Count(), 0);
  // A null list is accepted and ignored.
  FreeListObjects(nullptr);
  FreeStringListObjects(nullptr);
}

TEST(RpUtils, RaiseDedaErrorKeepsTheMessage)
{
  try {
    RaiseDedaError("Message as given");
  } catch (const EDedaException& e) {
    EXPECT_EQ(e.Message(), "Message as given");
  }
}

}  // namespace
}  // namespace ampwise
