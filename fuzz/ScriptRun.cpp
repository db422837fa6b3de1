// Fuzz target: script byte code. The input is the code of a module with a fixed symbol table, data
// area and stack, linked to recording natives (integer, float, string, var) called from four stubs
// "enter 0, call, return 0" of nine bytes each at the start; the run starts at 36 under a step limit, and a suspended run is resumed once; all
// of it once through the decoded fast path and once one opcode at a time.
// Every run must end normally, suspended or with an Exception, never touching memory outside its
// regions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvUnits.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"
#include "report/script/RvScriptNative.h"

using namespace ampwise;

namespace {

void IntNative(TDedaNativeCall& call)
{
  call.SetResult(int64_t{call.Count() > 0 ? call.Int() : 0});
}

void FloatNative(TDedaNativeCall& call)
{
  call.SetResult(call.Count() >= 3 ? call.Extended() : 1.5L);
}

void StringNative(TDedaNativeCall& call)
{
  call.SetStringResult(call.Count() >= 1 ? call.String() + "!" : AnsiString("empty"));
}

void VarNative(TDedaNativeCall& call)
{
  if (call.Count() >= 1)
    *call.Var(1) += 1;
}

// The module stream around `code`: one 4-byte variable, 64 bytes of data, a 4 KiB stack.
std::string ModuleBytes(const uint8_t* code, size_t size)
{
  TMemoryStream stream;
  TStreamHelper h(&stream);
  h.WriteString("FUZZRUN");
  h.WriteByte(0x1A);
  const uint8_t header[12] = {100, 0, 1, 0};
  h.WriteBuf(header, sizeof header);
  h.WriteVarInt(0);  // imports
  h.WriteVarInt(1);  // types: a string
  h.WriteByte(0);
  const uint8_t simple[13] = {0, 0, 0, 0, 11};
  h.WriteBuf(simple, sizeof simple);
  h.WriteVarInt(1);  // identifiers
  h.WriteByte(0);
  h.WriteString("S");
  h.WriteVarInt(0);
  h.WriteVarInt(1);
  h.WriteVarInt(0);
  h.WriteByte(2);
  h.WriteVarInt(64);
  h.WriteVarInt(static_cast<int32_t>(size));
  h.WriteBuf(code, static_cast<int64_t>(size));
  h.WriteVarInt(4096);
  h.WriteVarInt(36);
  h.WriteVarInt(0);
  h.WriteVarInt(0);
  const char* names[] = {"NINT", "NFLOAT", "NSTRING", "NVAR"};
  const int fixups = 4;
  h.WriteVarInt(fixups);
  for (int i = 0; i < fixups; ++i) {
    h.WriteString(names[i]);
    h.WriteVarInt(9 * i + 3);
  }
  return std::string(stream.Bytes());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool initialised = [] {
    InitReportProjectUnits();
    InitScriptRuntime();
    RegisterNative(IntNative, "NINT", "FUZZRUN");
    RegisterNative(FloatNative, "NFLOAT", "FUZZRUN");
    RegisterNative(StringNative, "NSTRING", "FUZZRUN");
    RegisterNative(VarNative, "NVAR", "FUZZRUN");
    return true;
  }();
  (void)initialised;
  if (size < 37 || size > 65536)
    return 0;
  const std::string bytes = ModuleBytes(data, size);
  // Once through the decoded fast path and once one opcode at a time.
  for (bool fast : {true, false}) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    std::unique_ptr<TRCPUModule> module;
    try {
      module = TRCPUModule::CreateFromStream(stream, nullptr, nullptr);
    } catch (const Exception&) {
      return 0;
    }
    LinkModule(module.get());
    module->StepLimit = 20000;
    module->FastPath = fast;
    AnsiString value = "value";
    long double number = 1;
    std::unique_ptr<TDedaSuspendState> slot;
    for (int run = 0; run < 2; ++run) {
      try {
        if (!slot) {
          module->PushParam(TDedaModuleParam::OfString(&value));
          module->PushParam(TDedaModuleParam::OfExtended(&number));
        }
        module->Execute(36, slot);
      } catch (const Exception&) {
      }
      if (!slot)
        break;
    }
    slot.reset();
    try {
      module->ClearData();
    } catch (const Exception&) {
    }
  }
  return 0;
}
