#include "report/script/RvScriptModule.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RpUtils.h"
#include "report/project/RvProj.h"
#include "report/script/RvScriptCPU.h"
#include "report/script/RvScriptMemory.h"

namespace ampwise {

TScriptModuleManager* ScriptModuleManager = nullptr;

namespace {

// Names of the modules whose streams are being read, innermost last: a shared import met again
// while its own stream is still being read would read the two files in turn without end.
std::vector<AnsiString>& ModulesBeingRead()
{
  static std::vector<AnsiString> names;
  return names;
}

class TReadingModule {
public:
  explicit TReadingModule(const AnsiString& name) { ModulesBeingRead().push_back(name); }
  ~TReadingModule() { ModulesBeingRead().pop_back(); }
  TReadingModule(const TReadingModule&) = delete;
  TReadingModule& operator=(const TReadingModule&) = delete;
};

bool BeingRead(const AnsiString& name)
{
  for (const AnsiString& reading : ModulesBeingRead()) {
    if (SameTextLocale(reading, name))
      return true;
  }
  return false;
}

// The modules gone stale in the cascade that is running, in order; nil while none runs.
std::vector<TRCPUModule*>* StaleCascade = nullptr;

// A name that may be looked for as a file beside the program: no folder part, not "." or "..".
bool IsPlainFileName(const AnsiString& name)
{
  return name.find_first_of("/\\") == AnsiString::npos && name != "." && name != "..";
}

uint16_t ReadU16(TStreamHelper& helper)
{
  uint8_t bytes[2];
  helper.ReadBuf(bytes, 2);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

void WriteU16(TStreamHelper& helper, uint16_t value)
{
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  helper.WriteBuf(bytes, 2);
}

double ReadDouble(TStreamHelper& helper)
{
  uint8_t bytes[8];
  helper.ReadBuf(bytes, 8);
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = bits << 8 | bytes[i];
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

void WriteDouble(TStreamHelper& helper, double value)
{
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  helper.WriteBuf(bytes, 8);
}

int32_t ReadLimited(TStreamHelper& helper, int32_t limit, const char* what)
{
  const int32_t value = helper.ReadVarInt();
  if (value > limit)
    RaiseInvalidModule(AnsiString(what) + " " + IntToStr(value));
  return value;
}

// The file of that path, or, when it does not exist, the first file of its folder in byte order
// whose name equals it ignoring case; the path itself when there is none (opening it then fails
// with the file error).
std::string FindScriptFile(const std::string& path)
{
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path wanted(path);
  if (fs::exists(wanted, error))
    return path;
  const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
  const std::string name = wanted.filename().string();
  std::vector<std::string> matches;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string candidate = it->path().filename().string();
    if (SameText(candidate, name))
      matches.push_back(candidate);
  }
  if (matches.empty())
    return path;
  return (folder / *std::min_element(matches.begin(), matches.end())).string();
}

bool IsItem(TComponent* component)
{
  return dynamic_cast<TDedaProjectItem*>(component) != nullptr;
}

}  // namespace

TDedaProjectManager* ProjectManagerOf(TComponent* component)
{
  if (auto* project = dynamic_cast<TDedaProjectManager*>(component))
    return project;
  auto* deda = dynamic_cast<TDedaComponent*>(component);
  return deda ? deda->Project() : nullptr;
}

TRCPUModule* ItemModule(TComponent* component)
{
  auto* item = dynamic_cast<TDedaProjectItem*>(component);
  return item ? dynamic_cast<TRCPUModule*>(item->Module()) : nullptr;
}

// ---- type references ---------------------------------------------------------------------------

TBaseType* TModuleTypeHelper::GetType(int32_t moduleNumber, int32_t typeNumber)
{
  if (moduleNumber == 0 && typeNumber == 0)
    return nullptr;
  TRCPUModule* module = FModule->ImportModule(moduleNumber);
  if (!module)
    RaiseInvalidModule("type reference through empty import " + IntToStr(moduleNumber));
  if (module->Stale())
    RaiseInvalidModule("type reference into module " + module->Name() + ", which must be compiled again");
  return module->Scope().Types().GetType(typeNumber - 1);
}

void TModuleTypeHelper::GetTypeRef(const TBaseType* type, int32_t& moduleNumber, int32_t& typeNumber)
{
  moduleNumber = type->OwnerModule() == FModule ? 0 : FModule->IndexOfImport(type->OwnerModule());
  typeNumber = type->TypeNumber();
}

// ---- module ------------------------------------------------------------------------------------

TRCPUModule::TRCPUModule(TDedaProjectManager* projectManager, TDedaProjectItem* ownerItem)
    : FScope(std::make_unique<TScopeManager>(this, &FTypeHelper)),
      FOwnerItem(ownerItem),
      FProjectManager(projectManager),
      FModuleManager(projectManager ? projectManager->ModuleManagerRef() : std::weak_ptr<TDedaModuleManager>()),
      FHandle(RegisterScriptModuleHandle(this))
{
  FCreationTime = Now();
}

TRCPUModule::~TRCPUModule()
{
  // No other module may keep this one among its imports (a save writes their names) nor go on
  // naming its types.
  LeaveOtherModules();
  if (!FData.empty())
    ClearData();
  FScope.reset();
  UnregisterScriptModuleHandle(FHandle);
  ScriptStorageMoved();
}

void TRCPUModule::LeaveOtherModules()
{
  if (ScriptModuleManager) {
    if (FProjectManager)
      ScriptModuleManager->DropModule(FProjectManager, this);
  } else if (std::shared_ptr<TDedaModuleManager> manager = FModuleManager.lock()) {
    manager->DropModule(this);
  }
}

void TRCPUModule::MarkStale()
{
  if (FStale)
    return;
  // Written while every type it names exists: a save keeps the module as it was compiled, and a
  // later load binds it again by the names of its imports.
  try {
    TMemoryStream stream;
    WriteTo(stream);
    FStaleBytes = std::string(stream.Bytes());
  } catch (const std::exception&) {
    FStaleBytes.clear();
  }
  if (!FData.empty())
    ClearData();
  FStale = true;
  if (StaleCascade) {
    StaleCascade->push_back(this);
    return;
  }
  // Its importers name its types and call its code, and so on up the chains: all of them go stale
  // (written and cleared) while every type they name exists, and only then are the symbol tables
  // emptied. A loop, not recursion: a project file makes import chains as long as it likes.
  std::vector<TRCPUModule*> cascade{this};
  struct TCascade {
    explicit TCascade(std::vector<TRCPUModule*>* list) { StaleCascade = list; }
    ~TCascade() { StaleCascade = nullptr; }
  } running(&cascade);
  for (size_t i = 0; i < cascade.size(); ++i)
    cascade[i]->LeaveOtherModules();
  for (TRCPUModule* module : cascade) {
    module->FScope = std::make_unique<TScopeManager>(module, &module->FTypeHelper);
    if (module->FOwnerItem && module->FProjectManager && !module->FModuleManager.expired())
      module->FProjectManager->SetCompileNeeded(true);
  }
}

void TRCPUModule::CheckRunnable() const
{
  if (FStale)
    throw EDedaException(Format(
        Translate("Script module %s must be compiled again: a module it imports was removed or replaced."), {FName}));
}

std::unique_ptr<TRCPUModule> TRCPUModule::Create(TStream* stream, TComponent* projectComponent,
                                                 TDedaProjectItem* ownerItem)
{
  if (stream)
    return CreateFromStream(*stream, ownerItem, projectComponent);
  return std::make_unique<TRCPUModule>(ProjectManagerOf(projectComponent), ownerItem);
}

std::unique_ptr<TRCPUModule> TRCPUModule::CreateFromStream(TStream& stream, TDedaProjectItem* ownerItem,
                                                           TComponent* projectComponent)
{
  auto module = std::make_unique<TRCPUModule>(ProjectManagerOf(projectComponent), ownerItem);
  TStreamHelper helper(&stream);
  module->ReadFrom(helper);
  return module;
}

std::unique_ptr<TRCPUModule> TRCPUModule::CreateFromFile(const std::string& fileName, TComponent* projectComponent)
{
  TFileStream stream(FindScriptFile(fileName + ".rvc"), fmOpenRead | fmShareDenyWrite);
  return CreateFromStream(stream, nullptr, projectComponent);
}

void TRCPUModule::ReadFrom(TStreamHelper& helper)
{
  FName = helper.ReadString();
  TReadingModule reading(FName);
  helper.ReadByte();  // format byte, not checked
  FHeader1 = ReadU16(helper);
  FHeader2 = ReadU16(helper);
  FCreationTime = ReadDouble(helper);

  const int32_t importCount = helper.ReadVarInt();
  CheckRecordCount(helper, importCount, 1);
  for (int32_t i = 0; i < importCount; ++i) {
    const AnsiString name = helper.ReadString();
    if (!name.empty() && name[0] == '+') {
      FPending.emplace_back(ImportCount() + 1, name.substr(1));
      FImports.push_back(nullptr);
    } else if (name.empty()) {
      FImports.push_back(nullptr);
    } else if (TRCPUModule* found = ImportByName(name); found && found->FOwnerItem) {
      FPlainImports.push_back(found);
    }
  }

  FScope->LoadFromStream(helper);

  FDataSize = ReadLimited(helper, MaxScriptDataSize, "data size");
  FScope->SetDataSize(FDataSize);
  const int32_t codeSize = ReadLimited(helper, MaxScriptCodeSize, "code size");
  CheckRecordCount(helper, codeSize, 1);
  FCode.resize(static_cast<size_t>(codeSize));
  helper.ReadBuf(FCode.data(), codeSize);
  FStackSize = ReadLimited(helper, MaxScriptStackSize, "stack size");
  FEntryPosition = helper.ReadVarInt();
  FValue3 = helper.ReadVarInt();
  FValue4 = helper.ReadVarInt();

  const int32_t fixupCount = helper.ReadVarInt();
  CheckRecordCount(helper, fixupCount, 2);
  FFixups.reserve(static_cast<size_t>(fixupCount));
  for (int32_t i = 0; i < fixupCount; ++i) {
    const AnsiString name = helper.ReadString();
    const int32_t offset = helper.ReadVarInt();
    if (static_cast<int64_t>(offset) + 4 > codeSize)
      RaiseInvalidModule("fixup " + UpperCase(name) + " at " + IntToStr(offset));
    AddFixup(name, offset);
  }

  // Every own variable must lie inside the data area, or setting it would write outside.
  TIDManager& ids = FScope->IDs();
  for (int i = 0; i < ids.Count(); ++i) {
    const auto* variable = dynamic_cast<const TVarID*>(ids.Items(i));
    if (!variable)
      continue;
    const int64_t size = variable->Type() ? variable->Type()->GetSize() : 0;
    if (variable->Offset < 0 || variable->Offset + size > FDataSize)
      RaiseInvalidModule("variable " + variable->Name() + " at " + IntToStr(variable->Offset));
  }
}

void TRCPUModule::SaveToStream(TStream& stream)
{
  WriteTo(stream);
}

void TRCPUModule::WriteTo(TStream& stream) const
{
  if (FStale) {
    if (FStaleBytes.empty())
      CheckRunnable();
    stream.WriteBuffer(FStaleBytes.data(), static_cast<int64_t>(FStaleBytes.size()));
    return;
  }
  TStreamHelper helper(&stream);
  helper.WriteString(FName);
  helper.WriteByte(0x1A);
  WriteU16(helper, FHeader1);
  WriteU16(helper, FHeader2);
  WriteDouble(helper, FCreationTime);

  helper.WriteVarInt(ImportCount());
  for (int i = 0; i < ImportCount(); ++i) {
    const TRCPUModule* import = FImports[static_cast<size_t>(i)];
    AnsiString name;
    if (import) {
      // An item's module is named with "+" (bound after the project is read) unless it was read by
      // its plain name: the types this module takes from it are then read with the module itself.
      const bool plain = std::find(FPlainImports.begin(), FPlainImports.end(), import) != FPlainImports.end();
      name = import->FOwnerItem && !plain ? "+" + import->FName : import->FName;
    }
    else {
      // A "+" import not yet bound keeps its name, so saving before BindImports loses nothing.
      for (const auto& [position, pendingName] : FPending) {
        if (position == i + 1)
          name = "+" + pendingName;
      }
    }
    helper.WriteString(name);
  }

  FScope->SaveToStream(helper);

  helper.WriteVarInt(FDataSize);
  helper.WriteVarInt(static_cast<int32_t>(FCode.size()));
  std::vector<uint8_t> code = FCode;
  for (const TScriptFixup& fixup : FFixups) {
    if (fixup.Offset >= 0 && static_cast<size_t>(fixup.Offset) + 4 <= code.size())
      std::memset(code.data() + fixup.Offset, 0, 4);
  }
  helper.WriteBuf(code.data(), static_cast<int64_t>(code.size()));
  helper.WriteVarInt(FStackSize);
  helper.WriteVarInt(FEntryPosition);
  helper.WriteVarInt(FValue3);
  helper.WriteVarInt(FValue4);
  helper.WriteVarInt(static_cast<int32_t>(FFixups.size()));
  for (const TScriptFixup& fixup : FFixups) {
    helper.WriteString(fixup.Name);
    helper.WriteVarInt(fixup.Offset);
  }
}

void TRCPUModule::AddFixup(const AnsiString& name, int32_t offset)
{
  TScriptFixup fixup{UpperCase(name), offset};
  auto it = std::lower_bound(FFixups.begin(), FFixups.end(), fixup,
                             [](const TScriptFixup& a, const TScriptFixup& b) { return CompareText(a.Name, b.Name) < 0; });
  if (it != FFixups.end() && CompareText(it->Name, fixup.Name) == 0)
    return;
  FFixups.insert(it, std::move(fixup));
}

TRCPUModule* TRCPUModule::FindItemModule(const AnsiString& name) const
{
  if (!FOwnerItem)
    return nullptr;
  TComponent* current = dynamic_cast<TDedaProjectManager*>(FOwnerItem) || dynamic_cast<TDedaReport*>(FOwnerItem)
                            ? FOwnerItem
                            : FOwnerItem->Owner();
  while (current) {
    for (int i = 0; i < current->ComponentCount(); ++i) {
      TComponent* component = current->Components(i);
      TRCPUModule* module = ItemModule(component);
      if (module && SameTextLocale(module->FName, name))
        return module;
    }
    if (IsItem(current->Owner())) {
      current = current->Owner();
      continue;
    }
    TRCPUModule* own = ItemModule(current);
    return own && SameTextLocale(own->FName, name) ? own : nullptr;
  }
  return nullptr;
}

TRCPUModule* TRCPUModule::ImportByName(const AnsiString& name)
{
  TRCPUModule* found = FindItemModule(name);
  if (!found && !name.empty() && IsPlainFileName(name) && FProjectManager &&
      (ScriptModuleManager || FProjectManager->ModuleManager())) {
    if (BeingRead(name))
      throw EReadError("Circular import of script module " + name);
    // An installed manager first (tests install one); else the project's own.
    found = ScriptModuleManager ? ScriptModuleManager->LoadSharedModule(FProjectManager, name)
                                : dynamic_cast<TRCPUModule*>(FProjectManager->ModuleManager()->LoadModule(name));
  }
  // Nothing found still appends an empty entry: leaving it out would renumber the later imports
  // of a module read from a stream, whose code and types name them by number.
  FImports.push_back(found);
  return found;
}

void TRCPUModule::BindImports()
{
  for (const auto& [position, name] : FPending) {
    if (position >= 1 && position <= ImportCount())
      FImports[static_cast<size_t>(position - 1)] = FindItemModule(name);
  }
  FPending.clear();
}

void TRCPUModule::DropImport(TRCPUModule* module, int32_t flag)
{
  if (!module && flag == 0)
    return;
  if (std::find(FImports.begin(), FImports.end(), module) == FImports.end())
    return;
  MarkStale();
  // Looked up again: going stale drops the modules of a circle from each other's imports.
  auto it = std::find(FImports.begin(), FImports.end(), module);
  if (it != FImports.end())
    FImports.erase(it);
  if (std::find(FImports.begin(), FImports.end(), module) == FImports.end())
    std::erase(FPlainImports, module);
}

void TRCPUModule::DropImport(TDedaModule* module, TDedaModule* other)
{
  DropImport(dynamic_cast<TRCPUModule*>(module), other ? 1 : 0);
}

void TRCPUModule::PushParam(const TDedaModuleParam& param)
{
  FParams.push_back(param);
}

void TRCPUModule::Execute(int32_t position, std::unique_ptr<TDedaSuspendState>& state)
{
  FEntryPosition = position;
  // The run takes the list: a run that raises, or a native that runs this module again, leaves
  // no words behind for the next run.
  std::vector<TDedaModuleParam> params = std::move(FParams);
  FParams.clear();
  TRCPURunner runner;
  runner.StepLimit = StepLimit;
  runner.FastPath = FastPath;
  runner.Run(this, std::move(params), state);
}

TRCPUModule* TRCPUModule::ImportModule(int index) const
{
  if (index == 0)
    return const_cast<TRCPUModule*>(this);
  if (index < 1 || index > ImportCount())
    throw EListError("List index out of bounds (" + IntToStr(index - 1) + ")");
  return FImports[static_cast<size_t>(index - 1)];
}

int TRCPUModule::IndexOfImport(const TRCPUModule* module) const
{
  if (module == this || !module)
    return 0;
  auto it = std::find(FImports.begin(), FImports.end(), module);
  return it == FImports.end() ? 0 : static_cast<int>(it - FImports.begin()) + 1;
}

uint8_t* TRCPUModule::GetData()
{
  if (FData.size() != static_cast<size_t>(FDataSize)) {
    FData.assign(static_cast<size_t>(FDataSize), 0);
    ScriptStorageMoved();
  }
  return FData.data();
}

void TRCPUModule::SetDataSize(int32_t size)
{
  if (size < 0 || size > MaxScriptDataSize)
    RaiseReportError(Translate("Invalid data size ") + IntToStr(size));
  // The strings of the old data go with it.
  if (!FData.empty())
    ClearData();
  FDataSize = size;
  FData = std::vector<uint8_t>(static_cast<size_t>(size), 0);
  FDecoded.reset();
  ScriptStorageMoved();
}

TBaseID* TRCPUModule::FindID(const AnsiString& name)
{
  if (FStale)
    return nullptr;
  TRCPUModule* owner = this;
  TBaseID* id = FScope->FindID(name);
  if (!id) {
    if (name.find('.') == AnsiString::npos) {
      for (TRCPUModule* import : FImports) {
        if (import && (id = import->FScope->FindID(name))) {
          owner = import;
          break;
        }
      }
    } else {
      // Depth-first in import order, each module name once; an explicit stack keeps long import
      // chains off the call stack.
      std::vector<AnsiString> visited{FName};
      std::vector<TRCPUModule*> pending(FImports.rbegin(), FImports.rend());
      while (!pending.empty() && !id) {
        TRCPUModule* module = pending.back();
        pending.pop_back();
        if (!module)
          continue;
        if (std::any_of(visited.begin(), visited.end(),
                        [&](const AnsiString& seen) { return SameTextLocale(seen, module->FName); }))
          continue;
        visited.push_back(module->FName);
        if ((id = module->FScope->FindID(name))) {
          owner = module;
          break;
        }
        pending.insert(pending.end(), module->FImports.rbegin(), module->FImports.rend());
      }
    }
  }
  if (!id)
    return nullptr;
  if (owner == this) {
    id->SetModule(0);
  } else {
    int number = IndexOfImport(owner);
    if (number == 0) {
      FImports.push_back(owner);
      number = ImportCount();
    }
    id->SetModule(number);
  }
  return id;
}

uint8_t* TRCPUModule::VariableBytes(const AnsiString& name, int32_t width)
{
  auto* variable = dynamic_cast<TVarID*>(FindID(name));
  if (!variable)
    return nullptr;
  TRCPUModule* module = variable->Module() <= ImportCount() ? ImportModule(variable->Module()) : nullptr;
  if (!module || variable->Offset < 0 || static_cast<int64_t>(variable->Offset) + width > module->FDataSize)
    return nullptr;
  return module->GetData() + variable->Offset;
}

void TRCPUModule::SetStringVar(const AnsiString& name, const AnsiString& value)
{
  uint8_t* bytes = VariableBytes(name, 4);
  if (!bytes)
    return;
  const uint32_t handle = NewScriptString(value);
  ReleaseScriptString(LoadWord(bytes));
  StoreWord(bytes, handle);
}

AnsiString TRCPUModule::GetStringVar(const AnsiString& name)
{
  const uint8_t* bytes = VariableBytes(name, 4);
  return bytes ? ScriptStringText(LoadWord(bytes)) : AnsiString();
}

void TRCPUModule::SetPointerVar(const AnsiString& name, TObject* value)
{
  if (uint8_t* bytes = VariableBytes(name, 4))
    StoreWord(bytes, ScriptObjectHandle(value));
}

TObject* TRCPUModule::GetPointerVar(const AnsiString& name)
{
  const uint8_t* bytes = VariableBytes(name, 4);
  return bytes ? ScriptObjectOf(LoadWord(bytes)) : nullptr;
}

void TRCPUModule::SetFloatVar(const AnsiString& name, long double value)
{
  if (uint8_t* bytes = VariableBytes(name, 10))
    StoreExtended(bytes, value);
}

long double TRCPUModule::GetFloatVar(const AnsiString& name)
{
  const uint8_t* bytes = VariableBytes(name, 10);
  return bytes ? LoadExtended(bytes) : 0.0L;
}

void TRCPUModule::ClearData()
{
  uint8_t* data = GetData();
  // Overlapping variables could make the walks revisit the same bytes many times over; legal
  // layouts never walk more string slots than the data area holds, so that bounds the work.
  int64_t budget = FDataSize / 4 + FScope->IDs().Count() + 1;
  TIDManager& ids = FScope->IDs();
  for (int i = 0; i < ids.Count() && budget > 0; ++i) {
    const auto* variable = dynamic_cast<const TVarID*>(ids.Items(i));
    if (!variable || !variable->Type())
      continue;
    const TBaseType* type = variable->Type();
    // Class values are references to instances the module does not own.
    if (type->FormCode() == 5 || !type->NeedsFinalization())
      continue;
    const int64_t extent = type->FinalizeExtent();
    if (variable->Offset < 0 || variable->Offset + extent > FDataSize)
      continue;
    type->Finalize(data + variable->Offset);
    budget -= extent / 4 + 1;
  }
  std::fill(FData.begin(), FData.end(), 0);
}

// ---- project hooks -----------------------------------------------------------------------------

void InitModuleData(TDedaProjectItem* item)
{
  TRCPUModule* module = ItemModule(item);
  if (!module)
    return;
  module->ClearData();
  if (dynamic_cast<TDedaProjectManager*>(item))
    module->SetPointerVar(item->Name(), item);
  for (int i = 0; i < item->ComponentCount(); ++i) {
    TComponent* component = item->Components(i);
    module->SetPointerVar(component->Name(), component);
  }
}

}  // namespace ampwise
