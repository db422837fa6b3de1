/*
 * Checks Format, which fills % directives in a pattern from a list of typed arguments. One table
 * covers the directives under a fixed locale; the other tests cover refused patterns or arguments
 * and the source of the separators.
 */
#include <gtest/gtest.h>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

TEST(Format, Directives)
{
  TLocaleGuard locale("en_US");
  struct Case {
    const char* Format;
    std::initializer_list<TVarRec> Args;
    const char* Expected;
  };
  // An index moves the argument position, and plain directives go on from there: "%0:s%s%0:s" with
  // a and b gives aba. A star takes width or precision from the list before the value itself.
  // Precision means least digits for %d, the sign not counted, but significant digits for %e. %u
  // and %x read -1 as 32 bits, while %d prints the full 64-bit range.
  const Case cases[] = {
    {"%d items", {42}, "42 items"},
    {"%5d|", {42}, "   42|"},
    {"%-5d|", {42}, "42   |"},
    {"%.4d", {-42}, "-0042"},
    {"%d", {INT64_MIN}, "-9223372036854775808"},
    {"%u", {-1}, "4294967295"},
    {"%s-%s", {"a", "b"}, "a-b"},
    {"%1:s %0:s", {"a", "b"}, "b a"},
    {"%0:s%s%0:s", {"a", "b"}, "aba"},
    {"%.1s|%3s", {"abc", "x"}, "a|  x"},
    {"%x %.4x %X", {255, 255, -1}, "FF 00FF FFFFFFFF"},
    {"%p", {0x1234}, "00001234"},
    {"%f", {1.005}, "1.01"},
    {"%.3f", {2.5}, "2.500"},
    {"%.0f", {2.5}, "3"},
    {"%.2f", {-0.004}, "0.00"},
    {"%.2f", {-1.5}, "-1.50"},
    {"%8.2f|", {3.14159}, "    3.14|"},
    {"%f", {5}, "5.00"},
    {"%g", {0.1}, "0.1"},
    {"%g", {1e20}, "1E20"},
    {"%.3g", {1234.5}, "1.23E3"},
    {"%e", {1234.5}, "1.23450000000000E+003"},
    {"%.3e", {-0.000123}, "-1.23E-004"},
    {"%n", {1234567.891}, "1,234,567.89"},
    {"%.0n", {-999.5}, "-1,000"},
    {"%m", {1234.5}, "$1,234.50"},
    {"%m", {-5}, "($5.00)"},
    {"%*d|%-*d|", {4, 7, 3, 8}, "   7|8  |"},
    {"%.*f", {1, 2.25}, "2.3"},
    {"100%%", {}, "100%"},
    {"%f", {std::numeric_limits<double>::infinity()}, "INF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Format(c.Format, c.Args), c.Expected) << c.Format;
}

TEST(Format, Errors)
{
  TLocaleGuard locale("en_US");
  // Arguments are not converted to fit: a number fails for %s and a real for %d.
  EXPECT_THROW(Format("%s", {5}), EConvertError);
  EXPECT_THROW(Format("%d", {1.5}), EConvertError);
  EXPECT_THROW(Format("%f", {"x"}), EConvertError);
  EXPECT_THROW(Format("%d %d", {1}), EConvertError);
  EXPECT_THROW(Format("%k", {1}), EConvertError);
  EXPECT_THROW(Format("abc%", {1}), EConvertError);
  EXPECT_THROW(Format("%5:d", {1}), EConvertError);
  // A width taken from the list must not be negative, although a minus in the pattern itself means
  // left alignment.
  EXPECT_THROW(Format("%*d", {-1, 1}), EConvertError);
  // Honouring this width would build a text of nearly a gigabyte.
  EXPECT_THROW(Format("%999999999d", {1}), EConvertError);
  try {
    Format("%d", {});
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "No argument for format '%d'");
  }
  try {
    Format("%d", {"x"});
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
  }
}

TEST(Format, LocaleAndFixedSeparators)
{
  TLocaleGuard locale("de_DE");
  EXPECT_EQ(Format("%.2f", {1.5}), "1,50");
  EXPECT_EQ(Format("%n", {1234.5}), "1.234,50");
  // \x80 is the euro sign in Windows-1252.
  EXPECT_EQ(Format("%m", {-1234.5}), "-1.234,50 \x80");
  EXPECT_EQ(Format("%g", {0.25}), "0,25");
  // Default settings use point and comma whatever the locale.
  TFormatSettings fixed;
  EXPECT_EQ(Format("%.2f %n", {1.5, 1234.5}, fixed), "1.50 1,234.50");
}

}  // namespace
}  // namespace ampwise
