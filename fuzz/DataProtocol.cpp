// Fuzz target: replies of the report data communication as a consumer finds them in the shared
// buffer. The input is copied to the start of the main buffer and of overflow buffer 1; the reply
// header is checked and then every reader runs over the reply it names: columns, a row and each
// entry of its offset table, an identification, filter items and a string list. Bad bytes must end
// in a refused header or EDedaException, never in a read outside the buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/KernelObjects.h"
#include "report/project/RpDataProtocol.h"
#include "report/project/RpUtils.h"

using namespace ampwise;

namespace {

constexpr uint32_t AltSize = 0x2000;

struct TBuffers {
  TDataConsumerBuffer Consumer;
  TDataBuffer Alt;
  bool Ready = false;

  TBuffers()
  {
    SetKernelObjectNamespace("fz" + std::to_string(getpid()) + "-");
    Ready = Consumer.Open() && Alt.CreateAlternate(1, AltSize);
  }
};

template <class Read>
void Try(const TDataBufferCursor& reply, Read read)
{
  TDataBufferCursor cursor = reply;
  try {
    read(cursor);
  } catch (const EDedaException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TBuffers buffers;
  if (!buffers.Ready)
    __builtin_trap();
  uint8_t* main = buffers.Consumer.MainData();
  std::memset(main, 0, DataBufferSize);
  std::memset(buffers.Alt.Data(), 0, AltSize);
  std::memcpy(main, data, std::min<size_t>(size, DataBufferSize));
  std::memcpy(buffers.Alt.Data(), data, std::min<size_t>(size, AltSize));

  if (!buffers.Consumer.ReadReplyHeader())
    return 0;
  const TDataBufferCursor reply = buffers.Consumer.Cursor();
  if (reply.Position() != DataHeaderSize || reply.Size() > (buffers.Consumer.AltNumber() ? AltSize : DataBufferSize))
    __builtin_trap();

  Try(reply, [](TDataBufferCursor& c) { ReadColumnReply(c); });
  Try(reply, [](TDataBufferCursor& c) {
    std::vector<uint8_t> block;
    if (!ReadRowReply(c, block))
      return;
    TDataRowView row(block.data(), static_cast<uint32_t>(block.size()));
    for (int32_t column = 0; column <= static_cast<int32_t>(block.size() / 8); ++column) {
      for (int32_t offset : {row.ValueOffset(column), row.TextOffset(column)}) {
        try {
          row.StringAt(offset);
        } catch (const EDedaException&) {
        }
        try {
          row.ExtendedAt(offset);
        } catch (const EDedaException&) {
        }
      }
    }
  });
  Try(reply, [](TDataBufferCursor& c) { ReadIdentification(c); });
  Try(reply, [](TDataBufferCursor& c) {
    TDataFilterItem item;
    while (ReadFilterItem(c, item)) {
    }
  });
  Try(reply, [](TDataBufferCursor& c) { ReadStringList(c); });
  // Identifications stand at offset 8 without a header.
  Try(buffers.Consumer.AtData(), [](TDataBufferCursor& c) { ReadIdentification(c); });
  return 0;
}
