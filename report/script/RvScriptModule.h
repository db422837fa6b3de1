// The compiled script module: name, imports, symbol table, global data, byte code, fixups of
// native calls, its stream form, its variables, and the hooks through which the report project
// creates and prepares modules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "report/project/RvClass.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptTypes.h"

namespace ampwise {

class TStream;
class TStreamHelper;
class TRCPUModule;
class TDedaModuleManager;
struct TScriptModuleSource;
struct TScriptDecodedCode;

// Limits of a module read from a stream; each is refused with EReadError "Invalid script module: ...".
constexpr int32_t MaxScriptDataSize = 16 << 20;
constexpr int32_t MaxScriptCodeSize = 16 << 20;
constexpr int32_t MaxScriptStackSize = 16 << 20;

// Raises EDedaCompiler with `message` as it stands (callers translate it first).
[[noreturn]] void RaiseCompilerError(const AnsiString& message);

// The project's keeper of shared modules, as far as modules need it: loading a shared module by
// name and dropping a freed module from every other module's imports. The program installs one
// beside the project file's module list; without it imports by name find no shared module.
class TScriptModuleManager {
public:
  virtual ~TScriptModuleManager() = default;
  // The shared module of that name: a loaded one or one read from its ".RVC" file; the file error
  // of a missing one propagates.
  virtual TRCPUModule* LoadSharedModule(TDedaProjectManager* project, const AnsiString& name) = 0;
  // Removes `module` from the imports of every module of the project.
  virtual void DropModule(TDedaProjectManager* project, TRCPUModule* module) = 0;
};

// The installed module manager; nil until one is set. Tests set their own and put it back.
extern TScriptModuleManager* ScriptModuleManager;

// The project manager a project component belongs to (the component itself when it is one).
TDedaProjectManager* ProjectManagerOf(TComponent* component);
// The run time's module of a project item; nil for other components and items without one.
TRCPUModule* ItemModule(TComponent* component);

// Resolves type references against one module and its imports.
class TModuleTypeHelper : public TTypeHelper {
public:
  explicit TModuleTypeHelper(TRCPUModule* module) : FModule(module) {}
  // (0, 0) is nil; module n beyond the imports raises EListError, an empty import entry
  // EReadError "Invalid script module: type reference through empty import n"; type numbers
  // outside the module's types raise EListError.
  TBaseType* GetType(int32_t moduleNumber, int32_t typeNumber) override;
  void GetTypeRef(const TBaseType* type, int32_t& moduleNumber, int32_t& typeNumber) override;

private:
  TRCPUModule* FModule;
};

// One fixup: an upper-case native function name and the code offset of its 4-byte slot.
struct TScriptFixup {
  AnsiString Name;
  int32_t Offset = 0;
};

class TRCPUModule : public TDedaModule {
public:
  // A new empty module: "Module1", header values 100 and 1, created now, stack 16384 bytes.
  TRCPUModule(TDedaProjectManager* projectManager, TDedaProjectItem* ownerItem);
  // Asks the module manager to drop the module from every other module first, then releases the
  // strings of its variables.
  ~TRCPUModule() override;
  AnsiString ClassName() const override { return "TRCPUModule"; }

  // Reads a module stream. Structural errors raise EReadError "Invalid script module: ...",
  // truncation "Stream read error"; a shared import that cannot be found raises its file error.
  static std::unique_ptr<TRCPUModule> CreateFromStream(TStream& stream, TDedaProjectItem* ownerItem,
                                                       TComponent* projectComponent);
  // Reads the file `fileName` + ".rvc" as a shared module; the folder is searched ignoring the case
  // of the file name when the exact name does not exist.
  static std::unique_ptr<TRCPUModule> CreateFromFile(const std::string& fileName, TComponent* projectComponent);
  // The module factory of the project side: reads `stream`, or makes a new empty module whose
  // project is that of `projectComponent` and whose owner item is `ownerItem`.
  static std::unique_ptr<TRCPUModule> Create(TStream* stream, TComponent* projectComponent,
                                             TDedaProjectItem* ownerItem);

  void SaveToStream(TStream& stream) override;
  // A stale module writes the bytes it had when it went stale.
  void WriteTo(TStream& stream) const;
  // Resolves the pending "+" imports among the project items' modules (found or not) and drops
  // the pending names.
  void BindImports() override;
  // Removes the first occurrence of `module` from the imports when `module` or `flag` is given. The
  // code and types name imports by number and may name the removed module's types, so a module that
  // loses an import goes stale first (see Stale).
  void DropImport(TRCPUModule* module, int32_t flag);
  void DropImport(TDedaModule* module, TDedaModule* other) override;
  // Writes the owner item's script source (RvScriptCompiler); the text stays positioned at 0.
  void BuildSource() override;
  // Phase 1 (true) creates the compiler registered as ScriptCompilerName and runs its first phase;
  // phase 0 runs the second and frees it; both then give the module a fresh data area of the
  // scope's size, and the second ends a stale state. Without that compiler: EDedaException "No
  // script compiler is installed.".
  void Compile(bool firstPass) override;
  // Gives each generated event the entry position of its compiled function (when found) and the
  // owner item as its module owner.
  void BindEvents() override;
  // The generated source, its events and the compiler between the phases; made on first use.
  TScriptModuleSource& SourceState();
  void PushParam(const TDedaModuleParam& param) override;
  void Execute(int32_t position, std::unique_ptr<TDedaSuspendState>& state) override;
  // The parameters pushed for the next run.
  const std::vector<TDedaModuleParam>& Params() const { return FParams; }
  // Instructions one run may execute (0: no limit); the program sets none.
  uint64_t StepLimit = 0;
  // Whether runs use the code decoded for the fast path (on in the program); off runs one opcode
  // at a time from the byte code.
  bool FastPath = true;
  // The code decoded for the fast path; nil until a run decodes it. Taking the code for writing
  // and SetDataSize drop it (and count as moved storage, see ScriptStorageEpoch).
  const std::shared_ptr<const TScriptDecodedCode>& DecodedCode() const { return FDecoded; }
  void SetDecodedCode(std::shared_ptr<const TScriptDecodedCode> decoded) { FDecoded = std::move(decoded); }

  // Module variables by name; a name that is no variable, or a variable whose value does not fit
  // in its module's data area, is ignored by the setters and gives "", nil or 0.
  virtual void SetStringVar(const AnsiString& name, const AnsiString& value);
  virtual AnsiString GetStringVar(const AnsiString& name);
  virtual void SetPointerVar(const AnsiString& name, TObject* value);
  virtual TObject* GetPointerVar(const AnsiString& name);
  virtual void SetFloatVar(const AnsiString& name, long double value);
  virtual long double GetFloatVar(const AnsiString& name);

  // The identifier in this module or its imports (a dotted name at any depth); see FindID's rules.
  // Nil in a stale module.
  TBaseID* FindID(const AnsiString& name);
  // 0 is this module, n import n; EListError beyond the list; an empty entry gives nil.
  TRCPUModule* ImportModule(int index) const;
  // 0 for this module and for a module that is not imported; n for import n.
  int IndexOfImport(const TRCPUModule* module) const;
  // The data area, allocated zero-filled on first use.
  uint8_t* GetData();
  // A fresh zero-filled data area of `size` bytes replaces the old one.
  void SetDataSize(int32_t size);
  // Adds a fixup (the name upper-cased); a name present already keeps its first offset.
  void AddFixup(const AnsiString& name, int32_t offset);
  // The module of that name among the project items' modules or the module manager's, appended to
  // the imports; an empty entry is appended when nothing is found.
  TRCPUModule* ImportByName(const AnsiString& name);
  // Releases the strings of the module's own variables and zero-fills its data area.
  void ClearData();

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& name) { FName = name; }
  int ImportCount() const { return static_cast<int>(FImports.size()); }
  void AddImport(TRCPUModule* module) { FImports.push_back(module); }
  const std::vector<TScriptFixup>& Fixups() const { return FFixups; }
  // The positions (from 1) and names of "+" imports waiting for BindImports.
  const std::vector<std::pair<int, AnsiString>>& PendingImports() const { return FPending; }
  TScopeManager& Scope() { return *FScope; }
  TTypeHelper& TypeHelper() { return FTypeHelper; }
  std::vector<uint8_t>& Code()
  {
    FDecoded.reset();
    ScriptStorageMoved();
    return FCode;
  }
  const std::vector<uint8_t>& Code() const { return FCode; }
  int32_t DataSize() const { return FDataSize; }
  int32_t EntryPosition() const { return FEntryPosition; }
  void SetEntryPosition(int32_t value) { FEntryPosition = value; }
  int32_t StackSize() const { return FStackSize; }
  void SetStackSize(int32_t value) { FStackSize = value; }
  uint16_t HeaderValue1() const { return FHeader1; }
  uint16_t HeaderValue2() const { return FHeader2; }
  double CreationTime() const { return FCreationTime; }
  void SetCreationTime(double value) { FCreationTime = value; }
  int32_t Value3() const { return FValue3; }
  int32_t Value4() const { return FValue4; }
  TDedaProjectItem* OwnerItem() const { return FOwnerItem; }
  // True once an import was dropped (freed, replaced or removed by the project), or a module it
  // imports went stale: its compiled code and symbol table no longer match its imports. Its
  // strings were released and its symbol table emptied while every type it named existed; the
  // modules importing it went stale first. It keeps its bytes of that moment for saving, refuses
  // to run, finds no identifier, and marks the project as needing a compile when it is an item's.
  bool Stale() const { return FStale; }
  // Raises EDedaException "Script module NAME must be compiled again: a module it imports was
  // removed or replaced." for a stale module.
  void CheckRunnable() const;
  TDedaProjectManager* ProjectManager() const { return FProjectManager; }
  // The module's handle in script memory.
  uint32_t Handle() const { return FHandle; }

private:
  void ReadFrom(TStreamHelper& helper);
  // Searches the project items' modules from the owner item (never the module manager).
  TRCPUModule* FindItemModule(const AnsiString& name) const;
  // The data bytes of a variable whose value of `width` bytes fits in its module's data area.
  uint8_t* VariableBytes(const AnsiString& name, int32_t width);
  // Asks the module manager to drop this module from every other module's imports.
  void LeaveOtherModules();
  // See Stale; nothing when stale already.
  void MarkStale();

  AnsiString FName = "Module1";
  std::vector<TRCPUModule*> FImports;
  std::vector<TScriptFixup> FFixups;
  std::vector<std::pair<int, AnsiString>> FPending;
  // Items' modules that the stream imported by their plain name (not "+"); written the same way.
  std::vector<const TRCPUModule*> FPlainImports;
  uint16_t FHeader1 = 100;
  uint16_t FHeader2 = 1;
  double FCreationTime = 0;
  TModuleTypeHelper FTypeHelper{this};
  std::unique_ptr<TScopeManager> FScope;
  std::vector<uint8_t> FData;
  int32_t FDataSize = 0;
  std::vector<uint8_t> FCode;
  int32_t FEntryPosition = 0;
  int32_t FValue3 = 0;
  int32_t FValue4 = 0;
  int32_t FStackSize = 16384;
  TDedaProjectItem* FOwnerItem = nullptr;
  TDedaProjectManager* FProjectManager = nullptr;
  // The project's module manager, which the module leaves when it is freed.
  std::weak_ptr<TDedaModuleManager> FModuleManager;
  std::vector<TDedaModuleParam> FParams;
  uint32_t FHandle = 0;
  bool FStale = false;
  // The module stream written when the module went stale; empty when that write failed.
  std::string FStaleBytes;
  std::shared_ptr<TScriptModuleSource> FSourceState;
  std::shared_ptr<const TScriptDecodedCode> FDecoded;
};

// Prepares an item's module for a report run: releases and zero-fills its data, then binds the
// project manager (when the item is one) and each component the item owns to the variable of its
// name. Nothing for an item without a module.
void InitModuleData(TDedaProjectItem* item);

// Installs the run time's hooks into the report project. Called once at start-up by the program,
// the script tests and the script fuzz targets (a static library's self-registering objects would
// be dropped by the linker).
void InitScriptRuntime();

}  // namespace ampwise
