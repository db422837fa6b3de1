/*
 * Checks how numbers become text through patterns (FormatFloat, FormatCurr) and in the short
 * general form (FloatToStr). Each test sets a locale first, because separators come from it unless
 * a TFormatSettings is passed. Most cases sit in tables of pattern, value and expected text,
 * grouped by the rule they pin down.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

struct FloatCase {
  const char* Pattern;
  double Value;
  const char* Expected;
};

// A pattern holds up to three sections, for positive, negative and zero values, and the rounded
// value picks the section: -0.004 under "0.00;(0.00)" gives 0.00, not (0.00). An empty negative
// section falls back to the first one with a minus sign. A semicolon inside quotes does not split.
TEST(FormatFloat, EnglishPatterns)
{
  TLocaleGuard locale("en_US");
  const double inf = std::numeric_limits<double>::infinity();
  // 1.005 is stored slightly below that value, so rounding the binary number would give 1.00. It
  // is first taken to 15 significant digits, where the half is exact, and then rounds to 1.01.
  // Literals keep their place among digits filled from the right, so "#-##" turns 12345 into
  // 123-45. E+ writes the exponent's sign in both directions, E- only when negative.
  const FloatCase cases[] = {
    // rounding of the 15-digit decimal, halves away from zero
    {"0.00", 1.005, "1.01"},
    {"0.00", 2.675, "2.68"},
    {"0.00", 1.0049999, "1.00"},
    {"0", 0.5, "1"},
    {"0", 2.5, "3"},
    {"0", -2.5, "-3"},
    {"#,##0", 999.5, "1,000"},
    {"0.00", 0.995, "1.00"},
    // negative zero and values that round to zero carry no minus sign
    {"0.00", -0.004, "0.00"},
    {"0.00", -0.0, "0.00"},
    {"#,##0.00", -0.001, "0.00"},
    // grouping
    {"#,##0.00", 1234567.891, "1,234,567.89"},
    {"#,##0.00", -1234.5, "-1,234.50"},
    {"#,##0.00", 0, "0.00"},
    {"#,##0.00", 999.999, "1,000.00"},
    {"#,##0", 1e20, "100,000,000,000,000,000,000"},
    {"#,##0", 123, "123"},
    // # and 0 mixes
    {"#.##", 0, ""},
    {"#.##", 0.5, ".5"},
    {"#.##", 3, "3"},
    {"0.##", 1.5, "1.5"},
    {"0.00##", 1.23456, "1.2346"},
    {"0.00##", 2, "2.00"},
    {"00000", 42, "00042"},
    {"#", 1234, "1234"},
    {".00", 12.5, "12.50"},
    {"#.00", 12, "12.00"},
    // sections
    {"0.00;(0.00)", -5, "(5.00)"},
    {"0.00;(0.00)", 5, "5.00"},
    {"0.00;(0.00)", -0.004, "0.00"},
    {"0.00;(0.00);'zero'", 0, "zero"},
    {"0.00;(0.00);zero", -0.001, "zero"},
    {"0.00;;zero", -1, "-1.00"},
    {"0.00;\"neg\"", -3, "neg"},
    // literals, quoted text
    {"\"$\"#,##0.00", 5, "$5.00"},
    {"$#,##0.00", -5, "-$5.00"},
    {"#,##0.00 EUR", 3, "3.00 EUR"},
    {"'#'0", 7, "#7"},
    {"'0;0'0", 7, "0;07"},
    {"#-##", 12345, "123-45"},
    {"0 %", 50, "50 %"},
    {"0 \"unterminated", 1, "1 unterminated"},
    {"\"text only\"", 5, "text only"},
    // scientific
    {"0.00E+00", 1234.5, "1.23E+03"},
    {"0.00E-00", 0.000123, "1.23E-04"},
    {"0.00E-0", 1234.5, "1.23E3"},
    {"0.0E+0", 0, "0.0E+0"},
    {"0.###E+000", -98765, "-9.877E+004"},
    // special values and the empty pattern
    {"0.00", inf, "INF"},
    {"0.00", -inf, "-INF"},
    {"0.00", std::nan(""), "NAN"},
    {"", 1.5, "1.5"},
  };
  for (const FloatCase& c : cases)
    EXPECT_EQ(FormatFloat(c.Pattern, c.Value), c.Expected) << c.Pattern << " " << c.Value;
}

TEST(FormatFloat, GermanSeparatorsAndExplicitSettings)
{
  TLocaleGuard locale("de_DE");
  // Comma and point in a pattern are fixed placeholders; only the output takes the locale's
  // characters.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
  EXPECT_EQ(FormatFloat("#.00", 12), "12,00");
  EXPECT_EQ(FormatFloat("0.00", -0.004), "0,00");
  EXPECT_EQ(FormatFloat("#,##0.00", -1234567.891), "-1.234.567,89");
  EXPECT_EQ(FloatToStr(2.25), "2,25");
  TFormatSettings fixed;
  fixed.DecimalSeparator = '.';
  fixed.ThousandSeparator = ',';
  // Explicit settings win over the active German locale.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fixed), "1,234.50");
  EXPECT_EQ(FloatToStr(2.25, fixed), "2.25");
}

TEST(FormatFloat, Currency)
{
  TLocaleGuard locale("en_US");
  EXPECT_EQ(FormatCurr("#,##0.00", 1234.565), "1,234.57");
  // Currency is held to four decimals before the pattern applies, so the two optional places stay
  // empty.
  EXPECT_EQ(FormatCurr("0.0000##", 1.23456789), "1.2346");
}

TEST(FloatToStr, ShortestGeneralForm)
{
  TLocaleGuard locale("en_US");
  // Values are cut to 15 significant digits, which turns 0.1 + 0.2 into 0.3. Plain notation
  // reaches up to 1e14 and down to 0.0001 here; 1e15 and 1e-5 already take an exponent, written
  // without plus sign or padding.
  const std::pair<double, const char*> cases[] = {
    {0.1, "0.1"},
    {2.25, "2.25"},
    {-1.5, "-1.5"},
    {0, "0"},
    {-0.0, "0"},
    {1.0 / 3, "0.333333333333333"},
    {1e14, "100000000000000"},
    {1e15, "1E15"},
    {1e20, "1E20"},
    {123456789012345678.0, "1.23456789012346E17"},
    {0.0001, "0.0001"},
    {1e-5, "1E-5"},
    {-1.25e-7, "-1.25E-7"},
    {0.1 + 0.2, "0.3"},
    {std::numeric_limits<double>::infinity(), "INF"},
  };
  for (auto [value, expected] : cases)
    EXPECT_EQ(FloatToStr(value), expected) << value;
}

}  // namespace
}  // namespace ampwise
