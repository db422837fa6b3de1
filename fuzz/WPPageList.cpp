// Fuzz target: a page list as a user types it into the print dialog ("1,3,5-8"). The first byte
// gives the number of pairs wanted; the pairs land in a heap array of exactly that size with a
// guard pair on each side, which must stay untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "richtext/engine/WpRtfInp.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const int count = data[0] % 64;
  const AnsiString list(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr int32_t Guard = 0x5A5A5A5A;
  std::vector<TWPNumberStringElement> elements(static_cast<size_t>(count) + 2, TWPNumberStringElement{Guard, Guard});
  WPBreakNumbersStringUp(list, elements.data() + 1, count);
  const TWPNumberStringElement& before = elements.front();
  const TWPNumberStringElement& after = elements.back();
  if (before.From != Guard || before.To != Guard || after.From != Guard || after.To != Guard)
    abort();
  return 0;
}
