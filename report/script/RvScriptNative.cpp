/*
 * Keeps a process-wide table of native functions by module and name, patches their slot numbers
 * into script code, and decodes the arguments and string results of native calls. Registration has
 * to come before linking, because LinkModule fills just the slots whose names are known at that
 * moment. NativeOfSlot turns a linked number back into a function pointer. During a call the
 * readers consume words from the last appended to the first, so multi-word values arrive low word
 * first.
 */
#include "report/script/RvScriptNative.h"

#include <map>

#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/script/RvScriptCPU.h"
#include "report/script/RvScriptLibrary.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"

namespace ampwise {
namespace {

struct TNameLess {
  bool operator()(const AnsiString& a, const AnsiString& b) const { return CompareText(a, b) < 0; }
};

using TFunctionList = std::map<AnsiString, uint32_t, TNameLess>;

struct TRegistry {
  std::map<AnsiString, TFunctionList, TNameLess> Modules;
  // Slot values are indexes + 1 into this list; entries stay for the process's life.
  std::vector<TDedaNativeFunction> Functions;
};

TRegistry& Registry()
{
  // Never deleted, so the tables remain usable even while static objects are being destroyed at
  // exit.
  static TRegistry* registry = new TRegistry;
  return *registry;
}

}  // namespace

void TDedaNativeCall::FailCount(int wanted) const
{
  RaiseReportError(Format(Translate("Native argument count %d for %d"), {FCount, wanted}));
}

double TDedaNativeCall::Double()
{
  // The low half comes off first: 1.0, whose bits are 0x3FF0000000000000, is read as 0 and then
  // 0x3FF00000.
  const uint64_t low = Word();
  const uint64_t high = Word();
  const uint64_t bits = high << 32 | low;
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

int64_t TDedaNativeCall::Currency()
{
  const uint64_t low = Word();
  const uint64_t high = Word();
  return static_cast<int64_t>(high << 32 | low);
}

long double TDedaNativeCall::Extended()
{
  uint8_t bytes[12];
  StoreWord(bytes, Word());
  StoreWord(bytes + 4, Word());
  StoreWord(bytes + 8, Word());
  return LoadExtended(bytes);
}

AnsiString TDedaNativeCall::String()
{
  return ScriptStringText(Word());
}

TObject* TDedaNativeCall::Object()
{
  return ScriptObjectOf(Word());
}

uint8_t* TDedaNativeCall::ScriptBytes(uint32_t address, uint32_t size)
{
  if (ScriptStorageEpoch() != FEpoch) {
    FRunner.RefreshViews();
    FEpoch = ScriptStorageEpoch();
    // The cached pointer belongs to the old epoch and may point into moved storage; without it,
    // SetStringResult finds the slot again by its script address.
    FResultBytes = nullptr;
  }
  return FRunner.Access(address, size, true);
}

uint8_t* TDedaNativeCall::Var(int32_t size)
{
  return ScriptBytes(Word(), static_cast<uint32_t>(size));
}

void TDedaNativeCall::SetStringResult(std::string_view value)
{
  if (FResultKind != vkString)
    return;
  uint8_t* slot =
      FResultBytes && ScriptStorageEpoch() == FEpoch ? FResultBytes : ScriptBytes(FResultSlot, 4);
  // The new string is made before the old one is released, since value may view the old string's
  // own text.
  const uint32_t handle = NewScriptString(value);
  ReleaseScriptString(LoadWord(slot));
  StoreWord(slot, handle);
}

void RegisterNative(TDedaNativeFunction code, const AnsiString& name, const AnsiString& moduleName)
{
  TRegistry& registry = Registry();
  TFunctionList& list = registry.Modules[UpperCase(moduleName)];
  if (list.count(name))
    return;
  registry.Functions.push_back(code);
  // The size after the push is the index plus one, so the first function gets 1 and 0 stays free
  // to mean no function.
  list.emplace(UpperCase(name), static_cast<uint32_t>(registry.Functions.size()));
}

void UnregisterNative(const AnsiString& name, const AnsiString& moduleName)
{
  TRegistry& registry = Registry();
  auto module = registry.Modules.find(moduleName);
  if (module == registry.Modules.end())
    return;
  // The entry in Functions stays, so slots already linked still reach the function; registering
  // the name again gives it a new number.
  module->second.erase(name);
  if (module->second.empty())
    registry.Modules.erase(module);
}

bool NativeModuleRegistered(const AnsiString& moduleName)
{
  return Registry().Modules.count(moduleName) != 0;
}

void LinkModule(TDedaModule* deda)
{
  auto* module = dynamic_cast<TRCPUModule*>(deda);
  if (!module)
    return;
  TRegistry& registry = Registry();
  auto found = registry.Modules.find(module->Name());
  if (found == registry.Modules.end())
    return;
  std::vector<uint8_t>& code = module->Code();
  for (const TScriptFixup& fixup : module->Fixups()) {
    auto function = found->second.find(fixup.Name);
    // An unregistered name leaves its slot bytes as they were, so linking again after registration
    // can still fill them.
    if (function == found->second.end())
      continue;
    // Offsets were checked when the module was read; the test keeps a slot inside the code anyway.
    if (fixup.Offset >= 0 && static_cast<size_t>(fixup.Offset) + 4 <= code.size())
      StoreWord(code.data() + fixup.Offset, function->second);
  }
}

void RegisterNativeTable()
{
  for (const TDedaFuncItem& item : NativeFunctionTable())
    RegisterNativeFunction(item.Code, item.Name, item.ModuleName);
}

TDedaNativeFunction NativeOfSlot(uint32_t slot)
{
  const std::vector<TDedaNativeFunction>& functions = Registry().Functions;
  return slot >= 1 && slot <= functions.size() ? functions[slot - 1] : nullptr;
}

}  // namespace ampwise
