// Fuzz target: number and date texts typed by users or read from files, and the patterns that
// format them (display formats come from report files). The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

using namespace ampwise;

// The low four bits of the first byte pick the case and bits 0x10 and 0x20 the locale; 0x35 gives
// German and case 5, since 0x10 is tested first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  // Static, so the three locales are looked up once and not for every input.
  static const TLocaleInfo english = LocaleByName("en_US");
  static const TLocaleInfo german = LocaleByName("de_DE");
  static const TLocaleInfo japanese = LocaleByName("ja_JP");
  const uint8_t selector = data[0];
  const TLocaleInfo& locale = selector & 0x10 ? german : (selector & 0x20 ? japanese : english);
  TLocaleGuard guard(locale);
  // A fixed clock keeps a repeated input from depending on the day it runs.
  SetNowForTesting(37685.5);
  // A one-byte input gives an empty text, which still goes to the chosen reader.
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (selector & 0x0F) {
    case 0: StrToFloat(text); break;
    case 1: StrToInt(text); break;
    case 2: StrToInt64(text); break;
    case 3: StrToDate(text); break;
    case 4: FormatFloat(text, -1234.5678); break;
    case 5: FormatFloat(text, 1e300); break;
    case 6: FormatFloat(text, 0.0); break;
    case 7: FormatCurr(text, 5e-5); break;
    case 8: FormatDateTime(text, 37685.604988); break;
    case 9: FormatDateTime(text, -693593.5); break;
    case 10: Format(text, {int64_t{42}, 2.5, AnsiString("text"), int64_t{-7}, 1e20}); break;
    case 11: Format(text, {AnsiString("a"), int64_t{3}, int64_t{2}, -0.004}); break;
    // Selectors 12 to 15 swap the roles: the input is the number, the pattern is fixed.
    default: {
      double value = 0;
      if (TryStrToFloat(text, value))
        FormatFloat("#,##0.00;(#,##0.00);zero", value);
      break;
    }
    }
  } catch (const EConvertError&) {
  } catch (const EInvalidOp&) {
  }
  // Reached after a caught error too, because both handlers fall through.
  ResetNow();
  return 0;
}
