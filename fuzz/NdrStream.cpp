// Fuzz target: page snapshot streams through the shared field decoder. Any bytes must either walk
// to the end or stop with EReadError, never read outside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "report/output/RpSnapshotFormat.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TNDRDecoder decoder(bytes);
  try {
    NDRFileHeader header = decoder.FileHeader();
    (void)header;
    while (!decoder.AtEnd()) {
      size_t start = decoder.Position();
      uint8_t code = decoder.Byte();
      if (code == ndrPageHeader) {
        decoder.Seek(start);
        decoder.PageHeader();
        continue;
      }
      if (code == ndrVariable) {
        decoder.String();
        NDRValueRecord value = decoder.ValueRecord();
        if (value.Kind == NDRValueKind::Value && value.Text.size() > value.Capacity)
          __builtin_trap();
        continue;
      }
      decoder.SkipRecord(code);
    }
  } catch (const EReadError&) {
    return 0;
  }
  return 0;
}
