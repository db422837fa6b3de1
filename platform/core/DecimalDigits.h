// Decimal digit strings of doubles, shared by the number formatting routines of platform/core.
#pragma once

#include <string>

namespace ampwise::detail {

// value = 0.Digits x 10^Exponent: Exponent counts the integer digits (negative for leading fraction
// zeros). Digits carry no trailing zeros; an empty Digits is zero, which is never Negative.
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;

  bool IsZero() const { return Digits.empty(); }
};

// The value's decimal at 15 significant digits (correctly rounded from the binary value). The value
// must be finite.
TDecimal ToDecimal(double value);

// Rounds half away from zero, keeping `fractionDigits` digits after the decimal point.
void RoundFraction(TDecimal& d, int fractionDigits);
// Rounds half away from zero to at most `significant` digits (at least 1).
void RoundSignificant(TDecimal& d, int significant);

// The integer part as digit text ("" when below 1) and the fraction part digit text (no trailing zeros).
std::string IntegerDigits(const TDecimal& d);
std::string FractionDigits(const TDecimal& d);

// Inserts `separator` between groups of three digits, counted from the right.
std::string GroupThousands(const std::string& digits, char separator);

// General form at `precision` significant digits: fixed notation unless the value has more than
// `precision` integer digits or more than three leading fraction zeros, then "d.dddE[-]x"; "0" for zero.
std::string GeneralText(const TDecimal& d, int precision, char decimalSeparator);

// Uppercase "NAN", "INF", "-INF" for the non-finite values; empty for finite ones.
std::string NonFiniteText(double value);

}  // namespace ampwise::detail
