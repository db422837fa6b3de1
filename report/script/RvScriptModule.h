// The compiled script module: name, imports, symbol table, global data, byte code, fixups of
// native calls, its stream form, its variables, and the hooks through which the report project
// creates and prepares modules.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "report/script/RvScriptTypes.h"

namespace ampwise {

class TStream;
class TStreamHelper;
class TRCPUModule;

// Limits of a module read from a stream; each is refused with EReadError "Invalid script module: ...".
constexpr int32_t MaxScriptDataSize = 16 << 20;
constexpr int32_t MaxScriptCodeSize = 16 << 20;
constexpr int32_t MaxScriptStackSize = 16 << 20;

// Raises EDedaCompiler with `message` as it stands (callers translate it first).
[[noreturn]] void RaiseCompilerError(const AnsiString& message);

// What a module needs of the report project it belongs to: the kinds of project items, their
// modules and the project's module manager. The project side installs one; without it a module
// has no project (imports by name find nothing, no item is bound).
class TScriptProjectLink {
public:
  enum class TItemKind { NotAnItem, Item, Report, ProjectManager };

  virtual ~TScriptProjectLink() = default;
  virtual TItemKind ItemKind(TComponent* component) = 0;
  // The project item's module; nil for another component or an item without one.
  virtual TRCPUModule* ItemModule(TComponent* item) = 0;
  // The project manager a project component belongs to; nil when there is none.
  virtual TComponent* ProjectManagerOf(TComponent* component) = 0;
  // The module manager's shared module of that name: a loaded one or one read from its ".RVC"
  // file; the file error of a missing one propagates. Nil when the project has no module manager.
  virtual TRCPUModule* LoadSharedModule(TComponent* projectManager, const AnsiString& name) = 0;
  // Removes `module` from the imports of every module of the project.
  virtual void DropModule(TComponent* projectManager, TRCPUModule* module) = 0;
};

// The installed link; nil until the project side sets it. Tests set their own and put it back.
extern TScriptProjectLink* ScriptProjectLink;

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

class TRCPUModule : public TObject {
public:
  // A new empty module: "Module1", header values 100 and 1, created now, stack 16384 bytes.
  TRCPUModule(TComponent* projectManager, TComponent* ownerItem);
  // Asks the module manager to drop the module from every other module first, then releases the
  // strings of its variables.
  ~TRCPUModule() override;
  AnsiString ClassName() const override { return "TRCPUModule"; }

  // Reads a module stream. Structural errors raise EReadError "Invalid script module: ...",
  // truncation "Stream read error"; a shared import that cannot be found raises its file error.
  static TRCPUModule* CreateFromStream(TStream& stream, TComponent* ownerItem, TComponent* projectComponent);
  // Reads the file `fileName` + ".rvc" as a shared module.
  static TRCPUModule* CreateFromFile(const std::string& fileName, TComponent* projectComponent);
  // The module factory of the project side: reads `stream`, or makes a new empty module whose
  // project is that of `projectComponent` and whose owner item is `ownerItem`.
  static TRCPUModule* Create(TStream* stream, TComponent* projectComponent, TComponent* ownerItem);

  void SaveToStream(TStream& stream) const;
  // Resolves the pending "+" imports among the project items' modules (found or not) and drops
  // the pending names.
  void BindImports();
  // Removes the first occurrence of `module` from the imports when `module` or `flag` is given.
  void DropImport(TRCPUModule* module, int32_t flag);

  // Module variables by name; a name that is no variable, or a variable whose value does not fit
  // in its module's data area, is ignored by the setters and gives "", nil or 0.
  virtual void SetStringVar(const AnsiString& name, const AnsiString& value);
  virtual AnsiString GetStringVar(const AnsiString& name);
  virtual void SetPointerVar(const AnsiString& name, TObject* value);
  virtual TObject* GetPointerVar(const AnsiString& name);
  virtual void SetFloatVar(const AnsiString& name, long double value);
  virtual long double GetFloatVar(const AnsiString& name);

  // The identifier in this module or its imports (a dotted name at any depth); see FindID's rules.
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
  std::vector<uint8_t>& Code() { return FCode; }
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
  TComponent* OwnerItem() const { return FOwnerItem; }
  TComponent* ProjectManager() const { return FProjectManager; }
  // The module's handle in script memory.
  uint32_t Handle() const { return FHandle; }

private:
  void ReadFrom(TStreamHelper& helper);
  // Searches the project items' modules from the owner item (never the module manager).
  TRCPUModule* FindItemModule(const AnsiString& name) const;
  // The data bytes of a variable whose value of `width` bytes fits in its module's data area.
  uint8_t* VariableBytes(const AnsiString& name, int32_t width);

  AnsiString FName = "Module1";
  std::vector<TRCPUModule*> FImports;
  std::vector<TScriptFixup> FFixups;
  std::vector<std::pair<int, AnsiString>> FPending;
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
  TComponent* FOwnerItem = nullptr;
  TComponent* FProjectManager = nullptr;
  uint32_t FHandle = 0;
};

// Prepares an item's module for a report run: releases and zero-fills its data, then binds the
// project manager (when the item is one) and each component the item owns to the variable of its
// name. Nothing for an item without a module.
void InitModuleData(TComponent* item);

// Installs the run time's hooks into the report project. Called once at start-up by the program,
// the script tests and the script fuzz targets (a static library's self-registering objects would
// be dropped by the linker).
void InitScriptRuntime();

}  // namespace ampwise
