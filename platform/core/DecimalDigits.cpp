/*
 * Turns a double into a string of decimal digits with an exponent, rounds that string as text, and
 * cuts it into the pieces number formatting needs. ToDecimal makes the value, the rounding
 * functions change it in place, and the others only read it. Rounding works on the 15 decimal
 * digits, not on the binary value, so 1.005 at two fraction digits gives 1.01. Trailing zeros are
 * stripped again after each rounding that drops digits, so an empty digit string stays the one
 * form of zero.
 */
#include "platform/core/DecimalDigits.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ampwise::detail {
namespace {

void StripTrailingZeros(TDecimal& d)
{
  // An empty string and one of zeros alone both give npos. Clearing the sign there keeps -0.001,
  // once rounded to two digits, from showing as "-0.00".
  size_t end = d.Digits.find_last_not_of('0');
  if (end == std::string::npos) {
    d.Digits.clear();
    d.Exponent = 0;
    d.Negative = false;
  } else {
    d.Digits.resize(end + 1);
  }
}

// Keeps the first `keep` digits, rounding half away from zero on the digit after them.
void RoundAtDigit(TDecimal& d, int keep)
{
  if (d.IsZero() || keep >= static_cast<int>(d.Digits.size()))
    return;
  // The rounding place lies left of even the first leading zero: 0.004 (Exponent -2) at one
  // fraction digit gives keep -1, so the result is zero.
  if (keep < 0) {
    d = TDecimal{};
    return;
  }
  // With keep 0 the first digit still decides: 0.6 at no fraction digits loses its only digit,
  // then the carry below makes it 1.
  bool up = d.Digits[static_cast<size_t>(keep)] >= '5';
  d.Digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.Digits[static_cast<size_t>(i)] == '9') {
      d.Digits[static_cast<size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.Digits[static_cast<size_t>(i)];
    } else {
      // The carry ran through all kept digits: 9.99 at one fraction digit goes from "99" to "00"
      // to "100", and Exponent rises from 1 to 2, giving 10.
      d.Digits.insert(d.Digits.begin(), '1');
      ++d.Exponent;
    }
  }
  StripTrailingZeros(d);
}

}  // namespace

TDecimal ToDecimal(double value)
{
  TDecimal d;
  if (!std::isfinite(value) || value == 0)
    return d;
  char buffer[64];
  // In scientific form the precision counts digits after the point, so 14 gives 15 significant
  // digits.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  const char* p = buffer;
  const char* end = result.ptr;
  if (*p == '-') {
    d.Negative = true;
    ++p;
  }
  while (p < end && *p != 'e') {
    if (*p != '.')
      d.Digits += *p;
    ++p;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but no plus sign, so a plus is stepped over.
  if (p < end)
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
  // The text has one digit before the point, TDecimal has none: 1234.5 is 1.2345e+03 and gets
  // Exponent 4.
  d.Exponent = exponent + 1;
  StripTrailingZeros(d);
  return d;
}

void RoundFraction(TDecimal& d, int fractionDigits)
{
  RoundAtDigit(d, d.Exponent + fractionDigits);
}

void RoundSignificant(TDecimal& d, int significant)
{
  RoundAtDigit(d, significant < 1 ? 1 : significant);
}

std::string IntegerDigits(const TDecimal& d)
{
  if (d.IsZero() || d.Exponent <= 0)
    return {};
  std::string s = d.Digits.substr(0, static_cast<size_t>(d.Exponent));
  // Puts back the stripped zeros: 1200 is held as "12" with Exponent 4.
  s.resize(static_cast<size_t>(d.Exponent), '0');
  return s;
}

std::string FractionDigits(const TDecimal& d)
{
  if (d.IsZero())
    return {};
  if (d.Exponent >= 0)
    return static_cast<int>(d.Digits.size()) > d.Exponent ? d.Digits.substr(static_cast<size_t>(d.Exponent)) : std::string();
  return std::string(static_cast<size_t>(-d.Exponent), '0') + d.Digits;
}

std::string GroupThousands(const std::string& digits, char separator)
{
  std::string out;
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out += digits[i];
    size_t remaining = n - i - 1;
    if (remaining > 0 && remaining % 3 == 0)
      out += separator;
  }
  return out;
}

std::string GeneralText(const TDecimal& value, int precision, char decimalSeparator)
{
  TDecimal d = value;
  RoundSignificant(d, precision);
  if (d.IsZero())
    return "0";
  std::string out = d.Negative ? "-" : "";
  // Tested after rounding, which can add an integer digit: 999.6 at precision 3 becomes 1000 with
  // Exponent 4 and shows as "1E3".
  if (d.Exponent > precision || d.Exponent < -3) {
    out += d.Digits[0];
    if (d.Digits.size() > 1) {
      out += decimalSeparator;
      out += d.Digits.substr(1);
    }
    out += 'E';
    out += std::to_string(d.Exponent - 1);
    return out;
  }
  std::string integer = IntegerDigits(d);
  out += integer.empty() ? "0" : integer;
  std::string fraction = FractionDigits(d);
  if (!fraction.empty()) {
    out += decimalSeparator;
    out += fraction;
  }
  return out;
}

std::string NonFiniteText(double value)
{
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "INF";
  return {};
}

}  // namespace ampwise::detail
