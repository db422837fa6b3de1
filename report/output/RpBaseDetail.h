// Helpers shared by the RpBase*.cpp files: translated report errors and checked arithmetic.
#pragma once

#include <string_view>

#include "platform/core/AnsiString.h"

namespace ampwise::rpbase_detail {

// Raises EReportPrinter with the translated text.
[[noreturn]] void RaiseTranslated(std::string_view text);
// dividend / divisor; a zero divisor raises EZeroDivide, or EInvalidOp for 0 / 0 (and NaN / 0).
double Divide(double dividend, double divisor);
// The nearest 32-bit integer, halves to even; EInvalidOp for NaN, infinities and out of range.
int RoundInt(double value);

}  // namespace ampwise::rpbase_detail
