/*
 * Multiplies two 32-bit integers in 64 bits, divides by the third and rounds halves away from
 * zero, so 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives -3; a zero denominator or an overflowing
 * quotient gives -1, which can also be a true result.
 */
#include <cstdint>
#include <limits>

#include "platform/core/SysUtils.h"

namespace ampwise {

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator)
{
  if (denominator == 0)
    return -1;
  const int64_t product = static_cast<int64_t>(number) * numerator;  // at most 2^62 in magnitude
  const bool negative = (product < 0) != (denominator < 0);
  const uint64_t p = product < 0 ? static_cast<uint64_t>(-(product + 1)) + 1 : static_cast<uint64_t>(product);
  const uint64_t d = denominator < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(denominator)) : static_cast<uint64_t>(denominator);
  const uint64_t q = (p + d / 2) / d;  // halves away from zero
  if (negative) {
    // The negative side reaches one further: a magnitude of 2147483648 still fits.
    if (q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + 1)
      return -1;
    return static_cast<int32_t>(-static_cast<int64_t>(q));
  }
  if (q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return -1;
  return static_cast<int32_t>(q);
}

}  // namespace ampwise
