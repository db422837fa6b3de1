// Fuzz target: arbitrary bytes as a sheet file, refused or read into a record and applied to a sheet in de_DE and
// en_US, then the rows calculated and both field texts read as amounts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/SheetFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"

using namespace ampwise;

namespace {

// Only a text that is not a number and the arithmetic faults may leave a calculation.
template <class Call>
void Calculating(Call call)
{
  try {
    call();
  } catch (const EConvertError&) {
  } catch (const EZeroDivide&) {
  } catch (const EInvalidOp&) {
  } catch (const EOverflow&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const TLocaleInfo locales[] = {LocaleByName("de_DE"), LocaleByName("en_US")};
  for (const TLocaleInfo& locale : locales) {
    TLocaleGuard guard(locale);
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    TSheetRecord record;
    try {
      record = ReadSheet(stream);
    } catch (const EReadError&) {
      // Refused as no sheet (or a line too long): the one way a reader may fail.
      return 0;
    }
    if (record.Rows.size() > static_cast<size_t>(TSumoraSheet::LastRow))
      std::abort();
    TSumoraSheet sheet;
    AnsiString discount, vat;
    ApplySheet(sheet, record, [&](const AnsiString& d, const AnsiString& v) {
      discount = d;
      vat = v;
    });
    Calculating([&] { sheet.Calculate(); });
    Calculating([&] { (void)ParseAmount(discount); });
    Calculating([&] { (void)ParseAmount(vat); });
  }
  return 0;
}
