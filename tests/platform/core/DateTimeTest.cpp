/*
 * Checks the conversions between day numbers, calendar parts and text. A TDateTime counts days
 * from 1899-12-30 with the time of day as its fraction, so the encoding tests compare plain
 * numbers, and the text tests build their values with EncodeDate and EncodeTime. Formatting and
 * parsing run as tables of cases, each case under its own locale. Now() can be fixed for the whole
 * process, which the fixture does so that results depending on the current year stay the same.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

// Fixes the clock at 2024-06-15 10:30 for one test.
class DateTimeText : public testing::Test {
protected:
  void SetUp() override { SetNowForTesting(EncodeDate(2024, 6, 15) + EncodeTime(10, 30, 0, 0)); }
  // The fixed clock is global and would otherwise leak into later tests.
  void TearDown() override { ResetNow(); }
};

TEST(DateTime, EncodeAndDecode)
{
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  // Day 0 is 30 December 1899, day 1 the 31st, so New Year 1900 is day 2.
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  EXPECT_EQ(EncodeDate(2004, 2, 29), EncodeDate(2004, 3, 1) - 1);
  EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0, 0), 0.75);
  // Years run from 1 to 9999 and months from 1 to 12. 1900 is divisible by 100 but not by 400, so
  // it has no 29 February.
  for (auto [y, m, d] : {std::tuple{2003, 2, 29}, {2003, 13, 1}, {2003, 0, 1}, {0, 1, 1}, {10000, 1, 1}, {1900, 2, 29}})
    EXPECT_THROW(EncodeDate(y, m, d), EConvertError) << y << "-" << m << "-" << d;
  // Parts out of range are refused, not carried into the next hour or second.
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);

  int y, m, d, h, n, s, ms;
  DecodeDate(EncodeDate(1, 1, 1), y, m, d);
  // Packs the three parts into one number: 1-1-1 becomes 10000 + 100 + 1 = 10101.
  EXPECT_EQ(y * 10000 + m * 100 + d, 10101);
  DecodeDate(EncodeDate(9999, 12, 31) + 0.5, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 99991231);
  // Before the epoch the fraction is still the time of the day itself.
  DecodeDate(-1.25, y, m, d);
  // The whole part -1 names 29 December 1899 and .25 counts forward from its midnight, giving
  // 06:00. A plain floor would give day -2 and 18:00.
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  // A time that rounds to the next midnight moves to the next day.
  DecodeDate(0.9999999999, y, m, d);
  // The value lies about 9 microseconds before midnight, which rounds to 24:00 in milliseconds.
  // Both functions must round alike, or the old date would appear with time 00:00.
  DecodeTime(0.9999999999, h, n, s, ms);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991231);
  EXPECT_EQ(h * 1000 + n + s + ms, 0);
  // The last two values lie one day outside the range: 1-1-1 is day -693593 and 9999-12-31 is day
  // 2958465.
  for (double bad : {std::nan(""), 1e300, -693594.0, 2958466.0})
    EXPECT_THROW(DecodeDate(bad, y, m, d), EConvertError) << bad;
}

TEST_F(DateTimeText, FormatDateTimePatterns)
{
  // Single-digit parts tell padded from unpadded output, and hour 14 tells the 12-hour from the
  // 24-hour clock.
  const TDateTime t = EncodeDate(2003, 3, 5) + EncodeTime(14, 7, 9, 45);
  const TDateTime morning = EncodeDate(2003, 3, 5) + EncodeTime(0, 5, 0, 0);
  struct Case {
    const char* Locale;
    const char* Pattern;
    TDateTime Value;
    const char* Expected;
  };
  // mm means the month, but minutes after hh, as in "dd.mm.yyyy hh:mm:ss". A slash stands for the
  // locale's date separator, so mm/dd/yy gives 03.05.03 in German. An am/pm mark switches the
  // hours before it to the 12-hour clock, where 00:05 is 12:05 AM. The pattern c drops the time
  // for a value at midnight.
  const Case cases[] = {
    {"en_US", "ddddd", t, "3/5/2003"},
    {"en_US", "dddddd", t, "Wednesday, March 5, 2003"},
    {"en_US", "mm/dd/yy", t, "03/05/03"},
    {"en_US", "dd/mm/yy", t, "05/03/03"},
    {"en_US", "t", t, "2:07 PM"},
    {"en_US", "tt", t, "2:07:09 PM"},
    {"en_US", "hh:nn ampm", t, "02:07 PM"},
    {"en_US", "hh:nn ampm", morning, "12:05 AM"},
    {"en_US", "hh:nn", t, "14:07"},
    {"en_US", "dd.mm.yyyy hh:mm:ss", t, "05.03.2003 14:07:09"},
    {"en_US", "h:n:s.zzz", t, "14:7:9.045"},
    {"en_US", "h am/pm", t, "2 pm"},
    {"en_US", "h A/P", morning, "12 A"},
    {"en_US", "ddd mmm d", t, "Wed Mar 5"},
    {"en_US", "'d' \"m\" d", t, "d m 5"},
    {"en_US", "yyyy-mm-dd", t, "2003-03-05"},
    {"en_US", "c", t, "3/5/2003 2:07:09 PM"},
    {"en_US", "c", EncodeDate(2003, 3, 5), "3/5/2003"},
    {"en_US", "", EncodeDate(2003, 3, 5), "3/5/2003"},
    {"en_US", "yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
    {"de_DE", "ddddd", t, "05.03.2003"},
    {"de_DE", "dddddd", t, "Mittwoch, 5. M\xE4rz 2003"},
    {"de_DE", "mm/dd/yy", t, "03.05.03"},
    {"de_DE", "t", t, "14:07"},
    {"de_DE", "tt", t, "14:07:09"},
    {"de_DE", "hh:nn", t, "14:07"},
    {"de_DE", "c", t, "05.03.2003 14:07:09"},
  };
  for (const Case& c : cases) {
    TLocaleGuard locale(c.Locale);
    EXPECT_EQ(FormatDateTime(c.Pattern, c.Value), c.Expected) << c.Locale << " " << c.Pattern;
  }
  TLocaleGuard locale("en_US");
  EXPECT_EQ(DateToStr(t), "3/5/2003");
  EXPECT_EQ(TimeToStr(t), "2:07:09 PM");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", Now()), "15/06/2024");
  EXPECT_THROW(FormatDateTime("c", std::nan("")), EConvertError);
}

TEST_F(DateTimeText, StrToDateTexts)
{
  struct Case {
    const char* Locale;
    const char* Text;
    int Year, Month, Day;  // 0: rejected
  };
  // With the clock in 2024, two-digit years fall into 1974 to 2073: 74 gives 1974 and 73 gives
  // 2073. Four digits are taken as they stand, so 0099 is year 99, and a missing year is the
  // current one. Order and separator come from the locale, which is why 3/5/2003 fails in German.
  const Case cases[] = {
    {"en_US", "3/5/2003", 2003, 3, 5},
    {"en_US", " 3/5/2003 ", 2003, 3, 5},
    {"en_US", "2/29/2004", 2004, 2, 29},
    {"en_US", "3/5", 2024, 3, 5},
    {"en_US", "3/5/03", 2003, 3, 5},
    {"en_US", "12/31/74", 1974, 12, 31},
    {"en_US", "12/31/73", 2073, 12, 31},
    {"en_US", "1/1/0099", 99, 1, 1},
    {"en_US", "2/29/2003", 0, 0, 0},
    {"en_US", "13/1/2003", 0, 0, 0},
    {"en_US", "3-5-2003", 0, 0, 0},
    {"en_US", "", 0, 0, 0},
    {"en_US", "3/5/2003 10:00", 0, 0, 0},
    {"en_US", "a/b/c", 0, 0, 0},
    {"en_US", "3/5/12345", 0, 0, 0},
    {"en_US", "3//2003", 0, 0, 0},
    {"en_US", "3/5/", 0, 0, 0},
    {"de_DE", "31.12.2003", 2003, 12, 31},
    {"de_DE", "1.2.2003", 2003, 2, 1},
    {"de_DE", "05.03.03", 2003, 3, 5},
    {"de_DE", "31.02.2003", 0, 0, 0},
    {"de_DE", "0.1.2003", 0, 0, 0},
    {"de_DE", "3/5/2003", 0, 0, 0},
    {"ja_JP", "2003/03/05", 2003, 3, 5},
  };
  for (const Case& c : cases) {
    TLocaleGuard locale(c.Locale);
    TDateTime value = -7;
    // The throwing and the Try form must agree on each text.
    if (c.Year == 0) {
      EXPECT_THROW(StrToDate(c.Text), EConvertError) << c.Locale << " " << c.Text;
      EXPECT_FALSE(TryStrToDate(c.Text, value));
    } else {
      EXPECT_EQ(StrToDate(c.Text), EncodeDate(c.Year, c.Month, c.Day)) << c.Locale << " " << c.Text;
      EXPECT_TRUE(TryStrToDate(c.Text, value));
    }
  }
  TLocaleGuard locale("de_DE");
  try {
    StrToDate("31.02.2003");
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'31.02.2003' is not a valid date");
  }
}

TEST(DateTime, ClockCanBeFixedAndReset)
{
  SetNowForTesting(1234.5);
  EXPECT_EQ(Now(), 1234.5);
  ResetNow();
  // Day 1234.5 lies in 1903, so this fails if the fixed time is still in force.
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

}  // namespace
}  // namespace ampwise
