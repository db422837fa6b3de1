// Fuzz target: report project streams. The input is read twice: as a stream that tells the
// TStreamHelper what to read next (varints, strings, buffers, blocks of both methods, nested), and
// as an LZW code stream on its own. Bad bytes must end in EReadError or EDedaException, never in a
// read outside the input; whatever a code stream decodes to must compress and decode back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "report/project/RpLZW.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RpUtils.h"

using namespace ampwise;

namespace {

using Bytes = std::vector<uint8_t>;

template <class Codec>
Bytes Run(Codec codec, const uint8_t* data, size_t size)
{
  size_t position = 0;
  Bytes output;
  codec(
      8, 13,
      [&](uint8_t* buffer, uint16_t count) {
        size_t n = std::min<size_t>(count, size - position);
        if (n > 0)
          std::memcpy(buffer, data + position, n);
        position += n;
        return static_cast<uint16_t>(n);
      },
      [&](const uint8_t* buffer, uint16_t count) { output.insert(output.end(), buffer, buffer + count); });
  return output;
}

// Each byte read picks the next operation; inside a block the block's own bytes do.
void ReadAsDirected(const uint8_t* data, size_t size)
{
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  TStreamHelper helper(&stream);
  int depth = 0;
  for (int steps = 0; steps < 100000; ++steps) {
    while (depth > 0 && helper.AtEnd()) {
      helper.EndReadBlock();
      --depth;
    }
    if (helper.AtEnd())
      return;
    const uint8_t op = helper.ReadByte();
    switch (op % 7) {
    case 0:
      if (static_cast<uint32_t>(helper.ReadVarInt()) > 0x1FFFFFFF)
        __builtin_trap();
      break;
    case 1:
      helper.ReadString();
      break;
    case 2:
      helper.BeginReadBlock();
      if (helper.Stream()->Position() != 0)
        __builtin_trap();
      ++depth;
      break;
    case 3:
      if (depth > 0) {
        helper.EndReadBlock();
        --depth;
      }
      break;
    case 4:
      helper.SkipBlock();
      break;
    case 5: {
      uint8_t buffer[32];
      helper.ReadBuf(buffer, op / 7 % 32);
      break;
    }
    default:
      helper.SavePosition();
      helper.ReadByte();
      helper.RestorePosition();
      helper.ReadByte();
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  try {
    ReadAsDirected(data, size);
  } catch (const EReadError&) {
  } catch (const EDedaException&) {
  }

  Bytes decoded;
  try {
    decoded = Run(LZWDecompress, data, size);
  } catch (const EDedaException&) {
    return 0;
  }
  Bytes packed = Run(LZWCompress, decoded.data(), decoded.size());
  if (Run(LZWDecompress, packed.data(), packed.size()) != decoded)
    __builtin_trap();
  return 0;
}
