// StrToFloat, StrToInt and the checked float-to-integer conversions.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

// Only the space character counts as a blank at the edges of a number; a tab is not one.
bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's text, and text of blanks alone comes back empty.
std::string_view StripBlanks(std::string_view s)
{
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

// Quoted text for a message: the code-page bytes as UTF-8.
std::string Quoted(std::string_view text)
{
  return '\'' + AnsiToUtf8(text) + '\'';  // chars: GCC 12 warns falsely (-Wrestrict)
}

// Rebuilds the number in `normal` with '.' as its separator and without a leading plus, the form
// std::from_chars takes whatever the locale. With ',' as separator, "+1,5" becomes "1.5".
// Malformed text and values too large for a double give nullopt.
std::optional<double> ParseFloat(std::string_view text, char decimalSeparator)
{
  std::string_view s = StripBlanks(text);
  size_t i = 0;
  std::string normal;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-')
      normal += '-';
    ++i;
  }
  int digitCount = 0;
  int integerDigits = 0;  // significant digits before the separator
  // Zeros between the separator and the first significant digit; with integerDigits they place the
  // number's decimal magnitude if the conversion runs out of range.
  int leadingFractionZeros = 0;
  bool separatorSeen = false;
  bool nonZeroSeen = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (IsDigit(c)) {
      ++digitCount;
      if (c != '0')
        nonZeroSeen = true;
      if (!separatorSeen && nonZeroSeen)
        ++integerDigits;
      if (separatorSeen && !nonZeroSeen)
        ++leadingFractionZeros;
      normal += c;
    } else if (c == decimalSeparator && !separatorSeen) {
      separatorSeen = true;
      normal += '.';
    } else {
      break;
    }
  }
  // One digit on either side of the separator is enough, so "5." and ".5" pass while a lone sign
  // or separator fails.
  if (digitCount == 0)
    return std::nullopt;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      negative = s[i] == '-';
      ++i;
    }
    size_t start = i;
    // Digits past the cap are consumed but not added, so the exponent stays at 999999 or less and
    // cannot overflow however long the text is.
    for (; i < s.size() && IsDigit(s[i]); ++i)
      if (exponent < 100000)
        exponent = exponent * 10 + (s[i] - '0');
    if (i == start)
      return std::nullopt;
    if (negative)
      exponent = -exponent;
    normal += 'e';
    normal += std::to_string(exponent);
  }
  // Whatever stopped the scan is still unread here, so an inner blank, a second separator or a
  // trailing letter refuses the whole text.
  if (i != s.size())
    return std::nullopt;
  // Zero returns before the conversion, so "0e999" cannot count as out of range and "-0" gives
  // plain 0.
  if (!nonZeroSeen)
    return 0.0;
  double value = 0;
  auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports too large and too small with the same error, so the magnitude decides:
    // "1e400" gives 400 + 1 and is refused, "0.001e-400" gives -400 - 2 and becomes zero.
    long long magnitude = exponent + (integerDigits > 0 ? integerDigits : -leadingFractionZeros);
    if (magnitude > 0)
      return std::nullopt;  // beyond the largest double
    return 0.0;             // below the smallest one: zero
  }
  if (ec != std::errc() || end != normal.data() + normal.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Reads the digits as an unsigned magnitude and applies the sign afterwards, so that the smallest
// value of T can be parsed too. A sign comes before the "$" or "0x" prefix; empty, malformed or
// overflowing text gives nullopt.
template <typename T>
std::optional<T> ParseInteger(std::string_view text)
{
  std::string_view s = StripBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  using U = std::make_unsigned_t<T>;
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Refuses a second sign and a sign or prefix with nothing after it, such as "-" or "$".
  if (s.empty() || s.front() == '+' || s.front() == '-')
    return std::nullopt;
  U magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size())
    return std::nullopt;
  if (base == 16) {
    // Hexadecimal digits give the bit pattern, so "$FFFFFFFF" is -1.
    T value = static_cast<T>(magnitude);
    // Negating in the unsigned type wraps instead of overflowing: "-$1" is -1, and for 32 bits
    // "-$80000000" stays the smallest value.
    return negative ? static_cast<T>(U(0) - static_cast<U>(value)) : value;
  }
  constexpr U maxPositive = static_cast<U>(std::numeric_limits<T>::max());
  if (negative) {
    if (magnitude > maxPositive + 1)
      return std::nullopt;
    // The smallest value is returned directly because its magnitude does not fit T and could not
    // be negated there.
    return magnitude == maxPositive + 1 ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<T>(magnitude));
  }
  if (magnitude > maxPositive)
    return std::nullopt;
  return static_cast<T>(magnitude);
}

[[noreturn]] void ThrowInvalidOp()
{
  throw EInvalidOp("Invalid floating point operation");
}

}  // namespace

double StrToFloat(std::string_view text)
{
  return StrToFloat(text, FormatSettings());
}

// Of the settings only DecimalSeparator matters; a thousands separator in the text makes it
// invalid.
double StrToFloat(std::string_view text, const TFormatSettings& settings)
{
  std::optional<double> value = ParseFloat(text, settings.DecimalSeparator);
  if (!value)
    throw EConvertError(Quoted(text) + " is not a valid floating point value");
  return *value;
}

bool TryStrToFloat(std::string_view text, double& value)
{
  return TryStrToFloat(text, value, FormatSettings());
}

// On failure `value` keeps what it held.
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings)
{
  std::optional<double> parsed = ParseFloat(text, settings.DecimalSeparator);
  if (!parsed)
    return false;
  value = *parsed;
  return true;
}

int StrToInt(std::string_view text)
{
  std::optional<int32_t> value = ParseInteger<int32_t>(text);
  if (!value)
    throw EConvertError(Quoted(text) + " is not a valid integer value");
  return *value;
}

int64_t StrToInt64(std::string_view text)
{
  std::optional<int64_t> value = ParseInteger<int64_t>(text);
  if (!value)
    throw EConvertError(Quoted(text) + " is not a valid integer value");
  return *value;
}

bool TryStrToInt(std::string_view text, int& value)
{
  std::optional<int32_t> parsed = ParseInteger<int32_t>(text);
  if (!parsed)
    return false;
  value = *parsed;
  return true;
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has the odd floor -3 and so
// gives -2. The range check is left to Trunc.
int64_t Round(double value)
{
  if (!std::isfinite(value))
    ThrowInvalidOp();
  double floor = std::floor(value);
  double diff = value - floor;
  double rounded = floor;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0))
    rounded = floor + 1;
  return Trunc(rounded);
}

int64_t Trunc(double value)
{
  // 2^63 is exactly representable; every double below it in magnitude fits.
  constexpr double limit = 9223372036854775808.0;
  // The check must precede the cast, which is undefined for values that do not fit. The lower
  // bound itself is accepted, since -2^63 is a valid int64_t.
  if (!std::isfinite(value) || value >= limit || value < -limit)
    ThrowInvalidOp();
  return static_cast<int64_t>(value);
}

// The same half-to-even rule as Round, carried out in long double so that the argument is not
// first rounded to a double.
int64_t RoundExtended(long double value)
{
  if (!std::isfinite(value))
    ThrowInvalidOp();
  const long double floor = std::floor(value);
  const long double diff = value - floor;  // exact: both lie within one binade step
  long double rounded = floor;
  if (diff > 0.5L || (diff == 0.5L && std::fmod(floor, 2.0L) != 0))
    rounded = floor + 1;
  return TruncExtended(rounded);
}

int64_t TruncExtended(long double value)
{
  constexpr long double limit = 9223372036854775808.0L;
  if (!std::isfinite(value) || value >= limit || value < -limit)
    ThrowInvalidOp();
  return static_cast<int64_t>(value);
}

// The fallback also replaces a number that is well formed but outside 32 bits.
int StrToIntDef(std::string_view text, int fallback)
{
  std::optional<int32_t> value = ParseInteger<int32_t>(text);
  return value ? *value : fallback;
}

double StrToCurr(std::string_view text)
{
  std::optional<double> value = ParseFloat(text, FormatSettings().DecimalSeparator);
  // The currency range: a 64-bit count of ten-thousandths.
  if (!value || !(std::fabs(*value) < 922337203685477.5807))
    throw EConvertError(Quoted(text) + " is not a valid floating point value");
  // Rounds to four decimals in the current rounding mode, by default half to even: 1.23456 becomes
  // 12345.6, then 12346, then 1.2346.
  return std::nearbyint(*value * 10000.0) / 10000.0;
}

int32_t CheckedInt32(double value)
{
  // The bounds lie one beyond the int32 range because the cast drops the fraction: 2147483647.9
  // still gives 2147483647, and -2147483648.9 gives -2147483648.
  if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0)
    ThrowInvalidOp();
  return static_cast<int32_t>(value);
}

}  // namespace ampwise
