// Fuzz target: the rich-text library's routines that read outside text: the RTF stripper (files and
// the clipboard), OLE object headers, hexadecimal object data and colour names. The first byte
// picks the routine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "richtext/model/WPDefs.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const uint8_t selector = data[0];
  const uint8_t* bytes = data + 1;
  const size_t length = size - 1;
  const std::string_view text(reinterpret_cast<const char*>(bytes), length);
  switch (selector % 4) {
  case 0: {
    const AnsiString plain = ZOZerizRTFToANSI(text);
    if (plain.size() > length || plain.find('\0') != AnsiString::npos)
      abort();
    break;
  }
  case 1: {
    // An exact copy on the heap, so that a read past the data is caught.
    const std::vector<uint8_t> copy(bytes, bytes + length);
    TWPRTFOLEHeader header;
    const uint8_t* end = WPLoadOLEHead(header, copy.data(), copy.size());
    if (end && (end < copy.data() || end > copy.data() + copy.size()))
      abort();
    break;
  }
  case 2: {
    const std::string zeroTerminated(text);
    const int count = length > 0 ? bytes[0] : 0;
    std::vector<uint8_t> out(static_cast<size_t>(count));
    const int stored = WPHexToBin2(zeroTerminated.c_str(), out.data(), count);
    if (stored < 0 || stored > count)
      abort();
    WPBufferToHex(zeroTerminated.c_str());
    break;
  }
  default:
    WPStringToColor(text);
    break;
  }
  return 0;
}
