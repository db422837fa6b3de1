// Fuzz target: a calculation line through the line normaliser in de_DE and en_US, then the evaluator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/SumoraCalculation.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const TLocaleInfo locales[] = {LocaleByName("de_DE"), LocaleByName("en_US")};
  std::string_view line(reinterpret_cast<const char*>(data), size);
  for (const TLocaleInfo& locale : locales) {
    // Only a percentage that is not a number, and the arithmetic faults, may leave.
    try {
      AnsiString text = NormalizeLine(line, locale.Settings);
      if (text.size() > MaxNormalizedLength)
        std::abort();
      double value = 0;
      (void)EvaluateExpression(text, AngleRadians, value);
    } catch (const EConvertError&) {
    } catch (const EZeroDivide&) {
    } catch (const EInvalidOp&) {
    } catch (const EOverflow&) {
    }
  }
  return 0;
}
