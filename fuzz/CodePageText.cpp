// Fuzz target: 8-bit texts of every code page and UTF-8 texts from widgets and files through the
// codecs, and character stepping over double-byte texts. The first byte picks the code page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/CodePage.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  static const int pages[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950};
  const int cp = pages[data[0] % (sizeof pages / sizeof pages[0])];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string utf8 = AnsiToUtf8(text, cp);
  AnsiString back = Utf8ToAnsi(utf8, cp);
  if (!IsDoubleByteCodePage(cp) && back != text)
    __builtin_trap();  // single-byte pages keep every byte
  Utf8ToAnsi(text, cp);
  int steps = 0;
  for (int i = 1; i <= Length(text); i = CharNext(text, i, cp)) {
    if (ByteType(text, i, cp) == mbTrailByte)
      __builtin_trap();  // stepping never lands inside a character
    if (++steps > Length(text))
      __builtin_trap();
  }
  return 0;
}
