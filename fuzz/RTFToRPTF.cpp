// Fuzz target: RTF documents that users paste into memos through the RTF reader, and the same bytes
// read as formatted-text runs (runs also come from snapshot files). The reader's own output must
// read back without a conversion error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "report/output/RpRPTF.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const char* bytes = reinterpret_cast<const char*>(data);
  TMemoryStream stream;
  RTFToRPTF(bytes, size, &stream);
  std::string_view out = stream.Bytes();
  if (out.size() > 200 * size)
    __builtin_trap();  // a run (at most a full one) per text token: linear in the input
  // Every run the reader writes is closed, and every command it writes reads back.
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == RPTFPrefix && out.find(RPTFSuffix, i) == std::string_view::npos)
      __builtin_trap();
  }
  TRPTFFormat format;
  ApplyRPTF(format, out);
  RPTFJustify(out, pjLeft);

  // The input itself as runs: bad numbers raise EConvertError, nothing else happens.
  std::string_view text(bytes, size);
  try {
    TRPTFFormat other;
    ApplyRPTF(other, text);
  } catch (const EConvertError&) {
  }
  int pos = 0;
  int steps = 0;
  AnsiString plain, runs;
  while (pos <= static_cast<int>(size)) {
    SplitRPTF(text, pos, plain, runs);
    if (++steps > static_cast<int>(size) + 1)
      __builtin_trap();  // every step moves on
  }
  if (PlainLength(text) > static_cast<int>(size))
    __builtin_trap();
  return 0;
}
