// Fuzz target: requests of the report data communication as a data connection finds them in the
// shared buffer. The input is copied to offset 8 of the main buffer (the command and its
// arguments) and the connection, which has declared its columns, handles it: filter items, sort
// names and every other command. Bad bytes must end in EDedaException, never in a read or write
// outside the buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/KernelObjects.h"
#include "report/project/RpCon.h"
#include "report/project/RpUtils.h"

using namespace ampwise;

namespace {

struct TProvider {
  TDataConsumerBuffer Consumer;
  TRvCustomConnection* Connection = nullptr;
  bool Ready = false;

  TProvider()
  {
    SetKernelObjectNamespace("fc" + std::to_string(getpid()) + "-");
    Ready = Consumer.Open();
    Connection = new TRvCustomConnection(nullptr);
    Connection->OnOpen = [](TRvCustomConnection* c) {
      c->RowIndex = 0;
      c->RowCount = 3;
    };
    Connection->OnGetCols = [](TRvCustomConnection* c) {
      c->WriteFieldDef("Name", dtString, 10, "", "");
      c->WriteFieldDef("Amount", dtFloat, 0, "", "");
      c->WriteFieldDef("Count", dtInteger, 0, "", "");
    };
    Connection->OnGetRow = [](TRvCustomConnection* c) {
      c->WriteStringValue("", c->RowIndex == 1 ? "B" : "A");
      c->WriteFloatValue("1", c->RowIndex * 1.5);
    };
    Connection->OnSetSort = [](TRvCustomConnection* c) {
      while (!c->ReadStr().empty()) {
      }
    };
    for (int32_t command : {int32_t(dcOpen), int32_t(dcGetCols)}) {
      Consumer.BeginRequest(command);
      Consumer.EndRequest();
      Connection->BeginReply();
      Ready = Ready && Connection->HandleRequest();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TProvider provider;
  if (!provider.Ready)
    __builtin_trap();
  uint8_t* main = provider.Consumer.MainData();
  std::memset(main, 0, DataBufferSize);
  std::memcpy(main + DataHeaderSize, data, std::min<size_t>(size, DataBufferSize - DataHeaderSize));
  TRvCustomConnection& connection = *provider.Connection;
  try {
    connection.BeginReply();
    connection.HandleRequest();
  } catch (const EDedaException&) {
  }
  return 0;
}
