// Fuzz target: compiled script module streams. The input is read as a module without a project;
// what was read is written, read and written again (both writes give the same bytes); every
// identifier is looked up, every variable set and read, and the data is finalised. Bad bytes must
// end in an Exception, never in a read or write outside the input, the data or the code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "report/project/RvUnits.h"
#include "report/script/RvScriptModule.h"
#include "report/script/RvScriptTypes.h"

using namespace ampwise;

namespace {

std::string Written(const TRCPUModule& module)
{
  TMemoryStream stream;
  module.WriteTo(stream);
  return std::string(stream.Bytes());
}

std::unique_ptr<TRCPUModule> Read(const void* data, size_t size)
{
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  return TRCPUModule::CreateFromStream(stream, nullptr, nullptr);
}

void Exercise(TRCPUModule& module)
{
  TIDManager& ids = module.Scope().IDs();
  std::vector<AnsiString> names;
  for (int i = 0; i < ids.Count(); ++i)
    names.push_back(ids.Items(i)->Name());
  for (const AnsiString& name : names) {
    TBaseID* id = module.FindID(name);
    if (!id || !dynamic_cast<TVarID*>(id))
      continue;
    module.SetFloatVar(name, 1.0L / 3.0L);
    module.GetFloatVar(name);
    module.SetPointerVar(name, nullptr);
    module.GetPointerVar(name);
    // Strings only into string variables: any other type would not release them.
    const TBaseType* type = id->Type();
    if (type && type->FormCode() == 0 && type->ValueKind() == vkString) {
      module.SetStringVar(name, "text");
      try {
        module.GetStringVar(name);
      } catch (const Exception&) {
        // Another variable overlapping this one may have left a stale handle.
      }
    }
  }
  module.ClearData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool initialised = [] {
    InitReportProjectUnits();
    InitScriptRuntime();
    return true;
  }();
  (void)initialised;
  try {
    auto module = Read(data, size);
    std::string first;
    try {
      first = Written(*module);
    } catch (const Exception&) {
      // A computed instance size may not fit the stream's integers; nothing else to compare.
    }
    if (!first.empty()) {
      auto again = Read(first.data(), first.size());
      if (Written(*again) != first)
        std::abort();
    }
    Exercise(*module);
  } catch (const Exception&) {
  }
  return 0;
}
