// Format: the printf-like formatting of the class library, with its own digit handling.
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/DecimalDigits.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

using detail::TDecimal;

// Upper limit for a width, precision or argument index. ReadCount checks it after each digit,
// which also keeps its int from overflowing on a long run of digits.
constexpr int kMaxWidth = 100000;

[[noreturn]] void ThrowInvalid(std::string_view format)
{
  throw EConvertError("Format '" + AnsiToUtf8(format) + "' invalid or incompatible with argument");
}

[[noreturn]] void ThrowNoArgument(std::string_view format)
{
  throw EConvertError("No argument for format '" + AnsiToUtf8(format) + "'");
}

std::string PadDigits(std::string digits, int minimum)
{
  // A minimum of -1, meaning no precision was given, adds nothing.
  if (static_cast<int>(digits.size()) < minimum)
    digits.insert(0, static_cast<size_t>(minimum) - digits.size(), '0');
  return digits;
}

// Negative values of the 32-bit range show their 32-bit pattern, as an int argument would.
uint64_t UnsignedPattern(int64_t value)
{
  // -1 becomes 4294967295, or FFFFFFFF in hex; values below the 32-bit range keep their 64-bit
  // pattern.
  if (value < 0 && value >= INT32_MIN)
    return static_cast<uint32_t>(value);
  return static_cast<uint64_t>(value);
}

std::string Hex(uint64_t value)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The body runs at least once, so zero gives "0" and not an empty text.
  do {
    out.insert(out.begin(), digits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return out;
}

// Fixed notation with `decimals` digits after the separator, optionally grouped; no sign.
std::string FixedText(TDecimal d, int decimals, bool group, const TFormatSettings& s)
{
  detail::RoundFraction(d, decimals);
  std::string integer = detail::IntegerDigits(d);
  if (integer.empty())
    integer.push_back('0');  // GCC 12 warns falsely (-Wrestrict) on = "0"
  std::string out = group ? detail::GroupThousands(integer, s.ThousandSeparator) : integer;
  if (decimals > 0) {
    std::string fraction = detail::FractionDigits(d);
    // After rounding, the fraction has at most `decimals` digits, so this only puts back stripped
    // zeros: 1.5 at two decimals shows "50".
    fraction.resize(static_cast<size_t>(decimals), '0');
    out += s.DecimalSeparator;
    out += fraction;
  }
  return out;
}

// "d.ddd...E+ddd" with `precision` significant digits; no sign.
std::string ExponentText(TDecimal d, int precision, const TFormatSettings& s)
{
  // `precision` must be at least 1, since the first digit is read below; FloatText sees to that.
  // 1234 at precision 3 gives "1.23E+003".
  detail::RoundSignificant(d, precision);
  std::string digits = d.Digits;
  // For zero the digit string is empty, so this fills it with zeros.
  digits.resize(static_cast<size_t>(precision), '0');
  int exponent = d.IsZero() ? 0 : d.Exponent - 1;
  std::string out(1, digits[0]);
  if (precision > 1) {
    out += s.DecimalSeparator;
    out += digits.substr(1);
  }
  out += exponent < 0 ? "E-" : "E+";
  out += PadDigits(std::to_string(exponent < 0 ? -exponent : exponent), 3);
  return out;
}

std::string CurrencyText(const TDecimal& value, int decimals, const TFormatSettings& s)
{
  TDecimal d = value;
  // Rounding comes before the sign is looked at: -0.004 at two decimals becomes zero, loses its
  // sign and takes a positive shape.
  detail::RoundFraction(d, decimals);
  std::string number = FixedText(d, decimals, true, s);
  // In each shape "$" stands for the currency string and "1" for the number; other characters are
  // copied. The negative shapes carry their own minus or parentheses, so the number itself has no
  // sign. A setting beyond the table falls back to the first shape.
  static const char* const positive[] = {"$1", "1$", "$ 1", "1 $"};
  static const char* const negative[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                         "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
  const char* shape = d.Negative ? negative[s.NegCurrFormat < 16 ? s.NegCurrFormat : 0]
                                 : positive[s.CurrencyFormat < 4 ? s.CurrencyFormat : 0];
  std::string out;
  for (const char* p = shape; *p != '\0'; ++p) {
    if (*p == '$')
      out += s.CurrencyString;
    else if (*p == '1')
      out += number;
    else
      out += *p;
  }
  return out;
}

std::string FloatText(char type, double value, int precision, const TFormatSettings& s)
{
  std::string special = detail::NonFiniteText(value);
  if (!special.empty())
    return special;
  TDecimal d = detail::ToDecimal(value);
  std::string body;
  // Rounded only to learn the final sign, as FixedText and ExponentText return none. It must be
  // rounded the same way as the body, so that -0.004 at two decimals shows "0.00" without a minus.
  TDecimal rounded = d;
  switch (type) {
  case 'E': {
    // A negative precision means none was given. ToDecimal supplies at most 15 digits, so a
    // precision of 16 to 18 only adds zeros.
    int p = precision < 0 ? 15 : (precision < 1 ? 1 : (precision > 18 ? 18 : precision));
    detail::RoundSignificant(rounded, p);
    body = ExponentText(d, p, s);
    break;
  }
  case 'F':
  case 'N': {
    int p = precision < 0 ? 2 : (precision > 18 ? 18 : precision);
    detail::RoundFraction(rounded, p);
    body = FixedText(d, p, type == 'N', s);
    break;
  }
  case 'G': {
    int p = precision < 0 ? 15 : (precision < 1 ? 1 : (precision > 18 ? 18 : precision));
    // Returns directly because GeneralText writes the sign itself; adding it below would double
    // it. The currency case does the same.
    return detail::GeneralText(d, p, s.DecimalSeparator);
  }
  default: {  // 'M'
    int p = precision < 0 ? s.CurrencyDecimals : (precision > 18 ? 18 : precision);
    return CurrencyText(d, p, s);
  }
  }
  return rounded.Negative ? "-" + body : body;
}

// Reads a decimal count or "*" (taken from the arguments); -1 when there is neither.
int ReadCount(std::string_view f, size_t& i, const std::vector<TVarRec>& args, size_t& argIndex)
{
  if (i < f.size() && f[i] == '*') {
    ++i;
    if (argIndex >= args.size())
      ThrowNoArgument(f);
    const int64_t* n = std::get_if<int64_t>(&args[argIndex++]);
    // An argument for "*" must be an integer from 0 to kMaxWidth; a negative one is refused and
    // does not mean left alignment.
    if (n == nullptr || *n < 0 || *n > kMaxWidth)
      ThrowInvalid(f);
    return static_cast<int>(*n);
  }
  if (i >= f.size() || f[i] < '0' || f[i] > '9')
    return -1;
  int value = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    value = value * 10 + (f[i] - '0');
    if (value > kMaxWidth)
      ThrowInvalid(f);
    ++i;
  }
  return value;
}

}  // namespace

AnsiString Format(std::string_view format, std::initializer_list<TVarRec> args)
{
  return Format(format, args, FormatSettings());
}

// Copies plain text and replaces each specifier, read in the order
// %[index:][-][width][.precision]type. Arguments are taken from left to right unless an index
// moves the position, and later specifiers continue from there: after "%1:d" a plain "%d" takes
// argument 2. "%%" gives one percent sign and uses no argument.
AnsiString Format(std::string_view format, std::initializer_list<TVarRec> argList, const TFormatSettings& settings)
{
  const std::vector<TVarRec> args(argList);
  AnsiString out;
  size_t argIndex = 0;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // This number may be an index or a width; only a colon after it tells. "%5d" has width 5,
    // while "%5:d" takes argument 5, and its width is reset to -1 so that the real one can still
    // be read.
    int width = ReadCount(format, i, args, argIndex);
    if (i < format.size() && format[i] == ':') {
      if (width < 0)
        ThrowInvalid(format);
      argIndex = static_cast<size_t>(width);
      ++i;
      width = -1;
    }
    bool left = false;
    // The minus must come before the width. In "%5-d" it is read as the type and refused.
    if (width < 0 && i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    if (width < 0)
      width = ReadCount(format, i, args, argIndex);
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      precision = ReadCount(format, i, args, argIndex);
      // A point without digits means precision 0, so "%.s" gives an empty text.
      if (precision < 0)
        precision = 0;
    }
    if (i >= format.size())
      ThrowInvalid(format);
    char type = format[i++];
    if (type >= 'a' && type <= 'z')
      type = static_cast<char>(type - 'a' + 'A');
    // An index past the last argument is also caught here, before the array is read.
    if (argIndex >= args.size())
      ThrowNoArgument(format);
    const TVarRec& arg = args[argIndex++];
    // Each pointer is null unless the argument holds that type; the cases below use this to refuse
    // a mismatch.
    const int64_t* integer = std::get_if<int64_t>(&arg);
    const double* real = std::get_if<double>(&arg);
    const AnsiString* text = std::get_if<AnsiString>(&arg);
    std::string piece;
    switch (type) {
    case 'D':
      if (integer == nullptr)
        ThrowInvalid(format);
      // Subtracting in unsigned arithmetic gives the magnitude even of the smallest 64-bit value,
      // whose negation would overflow int64_t.
      piece = PadDigits(std::to_string(*integer < 0 ? 0 - static_cast<uint64_t>(*integer) : static_cast<uint64_t>(*integer)),
                        precision);
      // The sign goes on after padding, so precision counts digits only: -5 with "%.3d" gives
      // "-005".
      if (*integer < 0)
        piece.insert(0, 1, '-');
      break;
    case 'U':
      if (integer == nullptr)
        ThrowInvalid(format);
      piece = PadDigits(std::to_string(UnsignedPattern(*integer)), precision);
      break;
    case 'X':
      if (integer == nullptr)
        ThrowInvalid(format);
      piece = PadDigits(Hex(UnsignedPattern(*integer)), precision);
      break;
    case 'P':
      if (integer == nullptr)
        ThrowInvalid(format);
      // Unlike X, this keeps the full 64-bit pattern, so -1 gives sixteen F's and not eight. It
      // pads to 8 digits and ignores the precision.
      piece = PadDigits(Hex(static_cast<uint64_t>(*integer)), 8);
      break;
    case 'S':
      if (text == nullptr)
        ThrowInvalid(format);
      // For text the precision is a maximum length: it cuts but does not pad.
      piece = precision >= 0 && static_cast<size_t>(precision) < text->size() ? text->substr(0, static_cast<size_t>(precision))
                                                                             : *text;
      break;
    case 'E':
    case 'F':
    case 'G':
    case 'N':
    case 'M':
      // An integer argument is taken as its floating-point value.
      if (text != nullptr)
        ThrowInvalid(format);
      piece = FloatText(type, real != nullptr ? *real : static_cast<double>(*integer), precision, settings);
      break;
    default:
      ThrowInvalid(format);
    }
    // Width is a minimum that counts the sign and separators too; a longer piece is kept whole,
    // and -1 means no padding.
    if (width > static_cast<int>(piece.size())) {
      std::string pad(static_cast<size_t>(width) - piece.size(), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

}  // namespace ampwise
