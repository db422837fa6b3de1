/*
 * Pins which texts the number parsers accept, which they refuse, and how floating point values are
 * rounded or narrowed to integers. Float parsing follows the decimal separator of the current
 * locale, so those tests install a locale guard first, while the integer tests run without one.
 * Texts in the rejected tables go through both the throwing and the Try form, which keeps the two
 * in agreement.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

TEST(StrToFloat, AcceptedAndRejectedTexts)
{
  TLocaleGuard locale("en_US");
  // Digits on one side of the point suffice and outer spaces are ignored. A value too small for a
  // double becomes 0, whereas one too large, "1e999", is refused below.
  const std::pair<const char*, double> accepted[] = {
    {"1.5", 1.5},      {" 1.5 ", 1.5},   {"  -2  ", -2},  {"+1.5", 1.5},   {"-1.5", -1.5},
    {"1.", 1},         {".5", 0.5},      {"1e3", 1000},   {"1E-3", 0.001}, {"1.5e+2", 150},
    {"00012", 12},     {"-0", 0},        {"1e-999", 0},   {"0e999", 0},    {"1.7976931348623157e308", 1.7976931348623157e308},
    {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (auto [text, expected] : accepted)
    EXPECT_DOUBLE_EQ(StrToFloat(text), expected) << text;
  // Only spaces are trimmed, so tabs fail, as do thousand separators, hex, infinities and NaN.
  const char* rejected[] = {"",    " ",   ".",   "1,000", "1,5",   "1.2.3", "inf", "nan",  "INF",  "1e999",
                            "1e",  "e5",  "1 5", "--1",   "+-1",   "1.5x",  "0x10", "1e+", "- 1",  "1e5.5",
                            "1.5 e3", "\xFC", "\t1", "1\t", "1 \t", "\t-2\t"};
  for (const char* text : rejected) {
    EXPECT_THROW(StrToFloat(text), EConvertError) << text;
    // The 42 is a marker: a failed Try call must leave the output untouched.
    double value = 42;
    EXPECT_FALSE(TryStrToFloat(text, value)) << text;
    EXPECT_EQ(value, 42);
  }
  // The explicit length keeps the embedded null in the view; a parser that stopped there would
  // accept "1".
  EXPECT_THROW(StrToFloat(std::string_view("1\0", 2)), EConvertError);
}

TEST(StrToFloat, GermanSeparatorAndFixedSettings)
{
  TLocaleGuard locale("de_DE");
  EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloat("1,"), 1);
  EXPECT_DOUBLE_EQ(StrToFloat(",25"), 0.25);
  EXPECT_DOUBLE_EQ(StrToFloat("-1,5E2"), -150);
  // The German thousand separator is refused even in correct grouping, so "1.000" is neither 1000
  // nor 1.
  for (const char* text : {"1.5", "1.000,5", ",", "1,5,", "1.000"})
    EXPECT_THROW(StrToFloat(text), EConvertError) << text;
  TFormatSettings fixed;
  fixed.DecimalSeparator = '.';
  // Settings passed in take precedence over the German locale still in force.
  EXPECT_DOUBLE_EQ(StrToFloat("1.5", fixed), 1.5);
  EXPECT_THROW(StrToFloat("1,5", fixed), EConvertError);
}

TEST(StrToFloat, MessageNamesTheTextAsUtf8)
{
  TLocaleGuard locale("de_DE");
  try {
    // FC and DF are ü and ß in code page 1252; the message carries them as two UTF-8 bytes each.
    StrToFloat("gr\xFC\xDF");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'gr\xC3\xBC\xC3\x9F' is not a valid floating point value");
  }
}

TEST(StrToInt, AcceptedAndRejectedTexts)
{
  // Hex may fill all 32 bits, so "$FFFFFFFF" wraps to -1, while "$1FFFFFFFF" below needs 33 and
  // fails.
  const std::pair<const char*, int> accepted[] = {
    {"42", 42},         {" -17 ", -17},         {"+5", 5},          {"$FF", 255},  {"0x1f", 31},
    {"$FFFFFFFF", -1},  {"-$10", -16},          {"2147483647", INT32_MAX},         {"-2147483648", INT32_MIN},
    {"007", 7},
  };
  for (auto [text, expected] : accepted)
    EXPECT_EQ(StrToInt(text), expected) << text;
  const char* rejected[] = {"", " ", "2147483648", "-2147483649", "1.0", "12a", "$", "$G", "- 5",
                            "1 2", "$1FFFFFFFF", "+-1", "0x", "1e3", "\xFC", "\t5", "5\t", " 5 \t"};
  for (const char* text : rejected) {
    EXPECT_THROW(StrToInt(text), EConvertError) << text;
    int value = 9;
    EXPECT_FALSE(TryStrToInt(text, value)) << text;
  }
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  try {
    StrToInt("12a");
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12a' is not a valid integer value");
  }
}

TEST(Round, HalvesToEven)
{
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4. A double can still hold a half at
  // 1e15, so that case is a true tie.
  const std::pair<double, int64_t> cases[] = {
    {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
    {2.4999999, 2}, {2.5000001, 3}, {-2.5000001, -3}, {1e15 + 0.5, 1000000000000000}, {7, 7},
  };
  for (auto [value, expected] : cases)
    EXPECT_EQ(Round(value), expected) << value;
}

TEST(Round, CheckedConversions)
{
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // The last value is 2^63, one more than INT64_MAX.
  for (double bad : {nan, inf, -inf, 1e300, -1e300, 9223372036854775808.0}) {
    EXPECT_THROW(Round(bad), EInvalidOp) << bad;
    EXPECT_THROW(Trunc(bad), EInvalidOp) << bad;
    EXPECT_THROW(CheckedInt32(bad), EInvalidOp) << bad;
  }
  EXPECT_EQ(Trunc(-1.7), -1);
  EXPECT_EQ(Trunc(-9223372036854775808.0), INT64_MIN);
  // The fraction is dropped before the range check, so 2147483647.9 fits and 2147483648.0 does
  // not.
  EXPECT_EQ(CheckedInt32(2147483647.9), 2147483647);
  EXPECT_EQ(CheckedInt32(-2147483648.9), INT32_MIN);
  EXPECT_THROW(CheckedInt32(2147483648.0), EInvalidOp);
  EXPECT_THROW(CheckedInt32(-2147483649.0), EInvalidOp);
  try {
    CheckedInt32(nan);
  } catch (const EInvalidOp& e) {
    EXPECT_EQ(e.Message(), "Invalid floating point operation");
  }
}

}  // namespace
}  // namespace ampwise
