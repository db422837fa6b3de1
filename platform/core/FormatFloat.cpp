// FormatFloat, FormatCurr and FloatToStr: the number patterns of the class library.
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/DecimalDigits.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

using detail::TDecimal;

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Index just past the quoted text that starts at `i` (at the closing quote's successor, or the end).
size_t SkipQuoted(std::string_view s, size_t i)
{
  // Only the character that opened the text closes it, so an apostrophe inside double quotes is
  // plain text.
  size_t close = s.find(s[i], i + 1);
  return close == std::string_view::npos ? s.size() : close + 1;
}

bool IsExponentAt(std::string_view s, size_t i)
{
  // An E without a sign right after it is literal text. The caller must pass an `i` inside `s`.
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Semicolons in quoted text or in the second byte of a two-byte character do not split. The result
// has at least one section, and empty ones are kept: "0;;x" gives "0", "" and "x".
std::vector<std::string_view> SplitSections(std::string_view pattern)
{
  std::vector<std::string_view> sections;
  size_t start = 0;
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (IsQuote(c)) {
      i = SkipQuoted(pattern, i);
    } else if (IsLeadByte(static_cast<unsigned char>(c))) {
      i += 2;
    } else if (c == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = ++i;
    } else {
      ++i;
    }
  }
  sections.push_back(pattern.substr(std::min(start, pattern.size())));
  return sections;
}

// What one section asks for.
struct TSectionInfo {
  int IntPlaceholders = 0;
  // Counts from the first '0' to the last integer placeholder, so a '#' after a '0' also demands a
  // digit: "#0##" gives 3.
  int MinInt = 0;
  int FracPlaceholders = 0;
  // Counts up to the last '0' after the point, so "0.0#0#" gives 3 of its 4 placeholders.
  int MinFrac = 0;
  bool Thousands = false;
  bool Scientific = false;
};

TSectionInfo ScanSection(std::string_view s)
{
  TSectionInfo info;
  int firstIntZero = -1;
  bool inFraction = false;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (IsQuote(c)) {
      i = SkipQuoted(s, i);
      continue;
    }
    if (IsLeadByte(static_cast<unsigned char>(c))) {
      i += 2;
      continue;
    }
    if (c == '0' || c == '#') {
      if (inFraction) {
        ++info.FracPlaceholders;
        if (c == '0')
          info.MinFrac = info.FracPlaceholders;
      } else {
        if (c == '0' && firstIntZero < 0)
          firstIntZero = info.IntPlaceholders;
        ++info.IntPlaceholders;
      }
    } else if (c == '.') {
      inFraction = true;
    } else if (c == ',') {
      info.Thousands = true;
    } else if (IsExponentAt(s, i)) {
      info.Scientific = true;
      break;  // exponent digits and what follows are not mantissa placeholders
    }
    ++i;
  }
  info.MinInt = firstIntZero < 0 ? 0 : info.IntPlaceholders - firstIntZero;
  return info;
}

// Writes a section with the digits ready: `integer` (padded to the section's minimum), `fraction`
// (padded to its minimum, no digit beyond its placeholders) and, when scientific, the exponent.
AnsiString RenderSection(std::string_view s, const TSectionInfo& info, const std::string& integer,
                         const std::string& fraction, int exponent, bool minus, const TFormatSettings& settings)
{
  // The minus sign goes ahead of any literal text, so -5 under "$0" becomes "-$5".
  AnsiString out = minus ? "-" : "";
  const size_t n = integer.size();
  const bool group = info.Thousands && !info.Scientific;
  auto putIntDigit = [&](size_t index) {
    out += integer[index];
    // Counts the integer digits still to come. In 1234567 it is 6 after the 1 and 3 after the 4,
    // which puts the separators in 1,234,567.
    size_t fromRight = n - index - 1;
    if (group && fromRight > 0 && fromRight % 3 == 0)
      out += settings.ThousandSeparator;
  };
  bool flushed = false;
  // Integer digits beyond the placeholders all go where the first placeholder stands.
  auto flushExcess = [&] {
    if (flushed)
      return;
    flushed = true;
    // With 12345 under "0-00" there are three placeholders for five digits: 1 and 2 are written
    // here, then the placeholders take 3, 4 and 5, giving "123-45".
    for (size_t k = 0; k + static_cast<size_t>(info.IntPlaceholders) < n; ++k)
      putIntDigit(k);
  };
  int intIndex = 0;
  size_t fracIndex = 0;
  bool inFraction = false;
  bool afterExponent = false;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (IsQuote(c)) {
      size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos)
        close = s.size();
      out.append(s.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    // A lead byte that ends the section has no partner and is copied below as a single character.
    if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < s.size()) {
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (afterExponent) {
      out += c;
    } else if (c == '0' || c == '#') {
      if (inFraction) {
        if (fracIndex < fraction.size())
          out += fraction[fracIndex];
        ++fracIndex;
      } else {
        flushExcess();
        size_t position = static_cast<size_t>(info.IntPlaceholders - intIndex);  // 1 = units
        ++intIndex;
        // A placeholder to the left of the number's first digit writes nothing: 12 under "###"
        // skips the first '#'. The '0' places always find a digit because the caller has padded
        // `integer`.
        if (position <= n)
          putIntDigit(n - position);
      }
    } else if (c == '.') {
      if (!inFraction) {
        // Needed for a pattern such as ".00", which has no integer placeholder to trigger the
        // flush: the integer digits of 12.5 are written here, before the separator.
        flushExcess();
        inFraction = true;
        // Without fraction digits the separator is dropped too, so 3 under "0.##" is "3" and not
        // "3.".
        if (!fraction.empty())
          out += settings.DecimalSeparator;
      }
    } else if (c == ',') {
      // grouping is applied to the integer digits as a whole
    } else if (info.Scientific && IsExponentAt(s, i)) {
      flushExcess();
      out += c;
      char sign = s[i + 1];
      // A negative exponent always shows its sign, while a positive one shows '+' only if the
      // pattern has "E+". Exponent 5 gives "E+5" under "E+0" and "E5" under "E-0".
      if (exponent < 0)
        out += '-';
      else if (sign == '+')
        out += '+';
      i += 2;
      int minDigits = 0;
      // Up to four zeros set the least number of exponent digits: "E+00" writes exponent 5 as
      // "E+05". Whatever follows them is copied as text.
      while (i < s.size() && s[i] == '0' && minDigits < 4) {
        ++minDigits;
        ++i;
      }
      std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
      if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
      out += digits;
      afterExponent = true;
      continue;
    } else {
      out += c;
    }
    ++i;
  }
  // A section without digit placeholders (a text for negatives, say) shows only its text.
  return out;
}

// Only lengthens: digits beyond the minimum are kept, so a large number is never cut to fit its
// pattern.
std::string PadLeftZeros(std::string digits, int minimum)
{
  if (static_cast<int>(digits.size()) < minimum)
    digits.insert(0, static_cast<size_t>(minimum) - digits.size(), '0');
  return digits;
}

std::string PadRightZeros(std::string digits, int minimum)
{
  if (static_cast<int>(digits.size()) < minimum)
    digits.append(static_cast<size_t>(minimum) - digits.size(), '0');
  return digits;
}

AnsiString FormatDecimal(std::string_view pattern, const TDecimal& value, const TFormatSettings& settings)
{
  if (pattern.empty())
    return detail::GeneralText(value, 15, settings.DecimalSeparator);
  std::vector<std::string_view> sections = SplitSections(pattern);
  // Chooses the section by sign: 0 is the general one, 1 is for negatives, 2 is for zero. A
  // missing or empty section falls through to the next test, and finally to section 0.
  auto pick = [&](const TDecimal& d) {
    if (d.IsZero() && sections.size() >= 3 && !sections[2].empty())
      return 2;
    if (d.Negative && sections.size() >= 2 && !sections[1].empty())
      return 1;
    return 0;
  };
  int index = pick(value);
  // Rounding depends on the section, and the section depends on the rounded value. Under
  // "0.0;(0.0);nil", -0.01 starts in section 1, rounds to zero at one decimal and goes round again
  // with section 2, giving "nil".
  for (;;) {
    std::string_view section = sections[static_cast<size_t>(index)];
    TSectionInfo info = ScanSection(section);
    // Each pass starts from the unrounded value, so a second section rounds the original digits
    // and not the result of the first.
    TDecimal d = value;
    std::string integer;
    std::string fraction;
    int exponent = 0;
    if (info.Scientific) {
      detail::RoundSignificant(d, info.IntPlaceholders + info.FracPlaceholders);
      if (!d.IsZero()) {
        // `Exponent` places the point relative to the start of the digits, and the mantissa takes
        // `IntPlaceholders` of them before its own point. For 1234 under "0.00E+00" the digits
        // become 123 and the exponent 4 - 1 = 3, giving "1.23E+03".
        exponent = d.Exponent - info.IntPlaceholders;
        // Fills short digit strings so that both `substr` calls stay in range: 5 under "000E+0"
        // becomes 500 with exponent -2.
        std::string digits = PadRightZeros(d.Digits, info.IntPlaceholders);
        integer = digits.substr(0, static_cast<size_t>(info.IntPlaceholders));
        fraction = digits.substr(static_cast<size_t>(info.IntPlaceholders));
        // Trailing zeros are removed so that '#' places stay blank; the padding to `MinFrac` below
        // puts back those a '0' demands.
        size_t last = fraction.find_last_not_of('0');
        fraction.resize(last == std::string::npos ? 0 : last + 1);
      }
    } else {
      detail::RoundFraction(d, info.FracPlaceholders);
      integer = detail::IntegerDigits(d);
      fraction = detail::FractionDigits(d);
    }
    // A value that rounds to zero is formatted as zero: zero section, or no minus sign.
    if (d.IsZero() && !value.IsZero()) {
      int zeroIndex = pick(d);
      if (zeroIndex != index) {
        index = zeroIndex;
        continue;
      }
    }
    integer = PadLeftZeros(integer, info.MinInt);
    fraction = PadRightZeros(fraction, info.MinFrac);
    // Only section 0 gets an automatic minus sign. The negative section must carry its own mark,
    // as in "0;(0)", where -5 becomes "(5)".
    return RenderSection(section, info, integer, fraction, exponent, d.Negative && index == 0, settings);
  }
}

}  // namespace

AnsiString FormatFloat(std::string_view pattern, double value)
{
  return FormatFloat(pattern, value, FormatSettings());
}

AnsiString FormatFloat(std::string_view pattern, double value, const TFormatSettings& settings)
{
  // Infinities and NaN have no digits to lay out, so their text is returned and the pattern is
  // ignored.
  std::string special = detail::NonFiniteText(value);
  if (!special.empty())
    return special;
  return FormatDecimal(pattern, detail::ToDecimal(value), settings);
}

AnsiString FormatCurr(std::string_view pattern, double value)
{
  std::string special = detail::NonFiniteText(value);
  if (!special.empty())
    return special;
  // A currency value holds four decimals.
  TDecimal d = detail::ToDecimal(value);
  // Rounding comes before the pattern is applied, so more placeholders cannot bring back lost
  // digits: 1.23456 under "0.000000" gives "1.234600".
  detail::RoundFraction(d, 4);
  return FormatDecimal(pattern, d, FormatSettings());
}

AnsiString FloatToStr(double value)
{
  return FloatToStr(value, FormatSettings());
}

AnsiString FloatToStr(double value, const TFormatSettings& settings)
{
  std::string special = detail::NonFiniteText(value);
  if (!special.empty())
    return special;
  // Uses the same 15 digits as an empty pattern in FormatDecimal, so both give the same text for a
  // value under the same settings.
  return detail::GeneralText(detail::ToDecimal(value), 15, settings.DecimalSeparator);
}

AnsiString CurrToStr(double value)
{
  return CurrToStr(value, FormatSettings());
}

AnsiString CurrToStr(double value, const TFormatSettings& settings)
{
  // Rounds to four decimals by scaling: 1.23456 becomes 12346 and then 1.2346. From 1e15 on,
  // neighbouring doubles are at least 0.125 apart and hold no such decimals, so the value is left
  // alone. NaN and infinities pass through to FloatToStr.
  if (std::isfinite(value) && std::fabs(value) < 1e15)
    value = std::round(value * 10000.0) / 10000.0;
  return FloatToStr(value, settings);
}

}  // namespace ampwise
