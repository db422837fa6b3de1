// Fuzz target: bytes straight into the expression evaluator, in the three angle modes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/SumoraCalculation.h"
#include "platform/core/Exceptions.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (AngleMode mode : {AngleRadians, AngleDegrees, AngleGrads}) {
    // Only the arithmetic faults may leave.
    try {
      double value = 0;
      (void)EvaluateExpression(text, mode, value);
    } catch (const EZeroDivide&) {
    } catch (const EInvalidOp&) {
    } catch (const EOverflow&) {
    }
  }
  return 0;
}
