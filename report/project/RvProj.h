// Reports and the project manager: the root of a report project, its report units and the
// references a stream reader leaves waiting until their targets are loaded.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include <string_view>
#include <unordered_map>

#include "platform/graphics/Graphics.h"
#include "report/project/RvClass.h"

namespace ampwise {

enum TDedaPrinterCollate : uint8_t { pcFalse, pcTrue, pcDefault };
enum TDedaPrinterDuplex : uint8_t { pdSimplex, pdHorizontal, pdVertical, pdDefault };
enum TDedaPrinterResolution : uint8_t { prDraft, prLow, prMedium, prHigh, prDefault };

// A report of a project: the pages it prints and the printer settings of its run. Its own pages are
// its children; LoadedPages adds the global pages it lists.
class TDedaReport : public TDedaProjectItem {
  AMPWISE_CLASS(TDedaReport)
  explicit TDedaReport(TComponent* owner);
  ~TDedaReport() override;

  AnsiString Category;
  AnsiString ExtraText;
  int32_t Copies = 0;
  bool AlwaysGenerate = false;
  TDedaPrinterCollate Collate = pcDefault;
  TDedaPrinterDuplex Duplex = pdDefault;
  AnsiString Printer;
  TDedaPrinterResolution Resolution = prDefault;
  int32_t MaxPages = 0;
  TDedaDataObject* SecurityControl = nullptr;
  TDedaProjectManager* ExecProject = nullptr;

  const std::vector<TDedaPage*>& LoadedPages() const { return FLoadedPages; }
  TDedaPage* FirstPage() const { return FFirstPage; }
  void SetFirstPage(TDedaPage* page) { FFirstPage = page; }
  // nullptr while empty.
  TDedaComponentList* PageList() const { return FPageList.get(); }
  // Copies a non-empty list; an empty or nil one frees PageList.
  void SetPageList(TDedaComponentList* list);

  // A new own page named "Page<n>", opened and listed.
  TDedaPage* NewPage();
  void AddPage(TDedaPage* page);
  void RemovePage(TDedaPage* page);
  // LoadedPages from the names stored while reading; the names are dropped.
  void RebuildLoadedPages();

  // Runs the report on an execution copy of its project through `engine`: a TRvSystem, a
  // TBaseReport, or nil for a report system with default settings. A project that needs compiling
  // and does not compile prints nothing. Errors of the run pass on after the copy is freed.
  void Execute(TComponent* engine);
  // Runs this report (the execution copy) on `engine`.
  void RunReport(TComponent* engine);
  // The page loop, installed as the engine's OnPrint.
  void HandlePrint(TBaseReport* output);
  // Applies the report's printer settings and the first page's paper and bin; then the engine's own
  // handler.
  void HandleBeforePrint(TBaseReport* output);
  void HandleAfterPrint(TBaseReport* output);

  void Open() override;
  void Close() override;
  void RemoveChild(TDedaComponent* child) override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  // Extra text, own page names, loaded page names, the report's record, then a block per own page.
  void SaveToHelper(TStreamHelper* helper) override;
  void LoadFromHelper(TStreamHelper* helper) override;

private:
  // Puts the report's three handlers in place of the engine's, keeping these to chain and restore.
  void InstallHandlers(TNotifyEvent& onPrint, TNotifyEvent& onBeforePrint, TNotifyEvent& onAfterPrint);
  void RestoreHandlers(TNotifyEvent& onPrint, TNotifyEvent& onBeforePrint, TNotifyEvent& onAfterPrint);
  // The page's bin on the output: BinCustom by name, else every printer bin numbered Bin.
  void SelectPageBin(TBaseReport* output, TDedaPage* page);

  TNotifyEvent FSavedOnPrint;
  TNotifyEvent FSavedOnBeforePrint;
  TNotifyEvent FSavedOnAfterPrint;
  std::vector<TDedaPage*> FLoadedPages;
  std::vector<AnsiString> FStoredPageNames;
  TDedaPage* FFirstPage = nullptr;
  std::unique_ptr<TDedaComponentList> FPageList;
};

// The compiled script modules that project items share: from the project file or from ".RVC" files
// beside the program. A module that could not be built for lack of a script run time keeps its
// bytes and is written back unchanged.
class TDedaModuleManager : public TObject {
public:
  explicit TDedaModuleManager(TDedaProjectManager* owner) : ProjectManager(owner) {}
  ~TDedaModuleManager() override;
  AnsiString ClassName() const override { return "TDedaModuleManager"; }

  struct TEntry {
    AnsiString Name;
    std::unique_ptr<TDedaModule> Module;
    std::string Bytes;  // the stored module while Module is nil
  };

  TDedaProjectManager* ProjectManager;

  int Count() const { return static_cast<int>(FEntries.size()); }
  const TEntry& Entry(int index) const { return FEntries[static_cast<size_t>(index)]; }
  // First entry whose name equals `name` ignoring case; -1 when none.
  int IndexOfModule(const AnsiString& name) const;
  TDedaModule* FindModule(const AnsiString& name) const;
  // Reads "<name>.RVC" beside the program (found ignoring case), builds and links its module, appends
  // it and returns its index. A file that cannot be opened raises the class library's file error;
  // -1 for a name that is no plain file name.
  int LoadModuleFile(const AnsiString& name);
  // A loaded module of that name, else LoadModuleFile; raises "Could not load module [<name>]"
  // when that fails.
  TDedaModule* LoadModule(const AnsiString& name);
  void ReadModules(TStreamHelper* helper);
  void WriteModules(TStreamHelper* helper);
  // Removes `module` from the imports of every shared module and every item's module. The script
  // run time calls it from a module's destructor; nothing happens while the project is going.
  void DropModule(TDedaModule* module);
  // Frees the shared modules, the last loaded first: a module is read after those it imports.
  void Clear();
  // Set by the project manager's destructor: every module goes, so none is dropped from the others.
  void BeginTeardown() { FTeardown = true; }

private:
  // Replaces the entry of the same name (the old module is freed after the new one is in place,
  // so its drop reaches every other module) or appends.
  int Store(TEntry entry);
  // Appends and indexes the entry; its index.
  int Append(TEntry entry);
  std::vector<TEntry> FEntries;
  // Upper-case name -> index of the first entry of that name.
  std::unordered_map<AnsiString, int> FIndex;
  bool FTeardown = false;
};

// The root of a report project: its reports, global pages and data objects, the project file and
// the report units. Lengths are stored in inches; UnitsFactor (report units per inch) converts only
// for display and input.
class TDedaProjectManager : public TDedaProjectItem {
  AMPWISE_CLASS(TDedaProjectManager)

  explicit TDedaProjectManager(TComponent* owner);
  ~TDedaProjectManager() override;

  static constexpr int32_t CurrentFileVersion = 40005;

  AnsiString CurrentReportName;
  TDedaReport* CurrentReport = nullptr;
  bool FileLoaded = false;
  AnsiString FileName;
  // True while one of the project's reports runs.
  bool Printing = false;
  int32_t FileVersion = 0;
  bool StoreParams = true;
  bool Loading = false;
  // The real project while an execution copy is read; "*" references are looked up there.
  TDedaProjectManager* MasterProject = nullptr;
  TDedaDataObject* SecurityControl = nullptr;
  AnsiString AdminPassword;
  TBaseReport* ReportOutput = nullptr;

  const std::vector<TDedaReport*>& Reports() const { return FReports; }
  const std::vector<TDedaPage*>& GlobalPages() const { return FGlobalPages; }
  const std::vector<TDedaDataObject*>& DataObjects() const { return FDataObjects; }
  TDedaModuleManager* ModuleManager() const { return FModuleManager.get(); }
  // Expires when the project manager is gone: a module may be freed after its project (an item
  // owned but not parented is freed by the component base), and then has nothing to drop from.
  std::weak_ptr<TDedaModuleManager> ModuleManagerRef() const { return FModuleManager; }
  TStrings* Categories() const { return FCategories.get(); }
  void SetCategories(TStrings* value) { FCategories->Assign(value); }
  TStringList* Params() const { return FParams.get(); }
  bool Modified() const { return FModified; }

  double UnitsFactor() const { return FUnitsFactor; }
  // Ignored unless above 0; Units follows (a factor within 0.0001 of 1, 25.4, 2.54 or 72 names its unit).
  void SetUnitsFactor(double value);
  uint8_t Units() const { return FUnits; }
  // unUser keeps the factor.
  void SetUnits(uint8_t value);

  // The project file: a missing or empty file gives a new project.
  void LoadFromFile();
  // The whole project is written into memory first; the current file becomes "<name>.~dd" and is
  // then replaced through the save helper. A failure raises and leaves the file as it was.
  void SaveToFile();
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  void LoadFromHelper(TStreamHelper* helper) override;
  void SaveToHelper(TStreamHelper* helper) override;
  void NewProject();
  TDedaReport* NewReport();
  void Clear();
  void DeleteItem(TDedaProjectItem* item);
  void ActivateReport(TDedaReport* report);
  void DeactivateReport();
  TDedaReport* FindReport(const AnsiString& name, bool fullName) const;
  void SetParam(const AnsiString& name, const AnsiString& value);
  AnsiString GetParam(const AnsiString& name) const;
  void SetModified(bool value);
  void ClearModified() { FModified = false; }
  // Rebuilds, compiles and binds every item's module; reports a failure through CompileStatusProc
  // (without one, as an error message box) and returns false.
  bool CompileProject();

  // Writes `report` with only the global pages and data objects its object properties reach, in
  // the project file format with stored blocks. The project itself is left as it was.
  void WriteExecutionCopy(TDedaReport* report, TStream& stream);
  // The items a project stream holds while an execution copy is written; nullptr otherwise.
  const std::vector<TDedaProjectItem*>* ExecItems = nullptr;

  // Waiting references of a load. The key is `name` when it holds a ".", else root's name, "."
  // and `name`.
  void AddForwardRef(const AnsiString& name, TComponent* root, int index, const TPropInfo* prop, TObject* instance);
  // Satisfies the references waiting for `component` (key: its owner's name, "." and its name).
  void ComponentLoaded(TDedaComponent* component);
  void AddRename(const AnsiString& oldName, TDedaComponent* component);
  // Assigns what can be found now and drops the rest, then frees the lists.
  void ResolveForwardRefs();
  // Drops the waiting references whose instance `drop` selects (an object about to be freed).
  void DropForwardRefs(const std::function<bool(TObject* instance)>& drop);
  int ForwardRefCount() const;

  // "Owner.Name" or "Name" (owned by `defaultOwner`, or the project manager without one); owners
  // are the current report's pages, then the project's items; nullptr when not found.
  TDedaComponent* FindDedaComponent(const AnsiString& name, TComponent* defaultOwner);
  // The base name and the first number 1..9999 free within `owner`. In the class-name form `name`
  // is "wanted|ShortClass": the wanted name itself when it is free, else the short class name as base.
  AnsiString MakeUniqueName(const AnsiString& name, TComponent* owner, bool classNameForm);

  // Items join the list of their kind too.
  void AddChild(TDedaComponent* child) override;
  void RemoveChild(TDedaComponent* child) override;
  void ChangeChildOrder(TDedaComponent* child, int mode) override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  void DefineProperties(TFiler* filer) override;

private:
  void ReadParams(TReader& reader);
  void WriteParams(TWriter& writer);
  // Creates the item of an entry of the given kind.
  TDedaProjectItem* CreateItem(uint8_t kind, TStreamHelper* helper);

  double FUnitsFactor = 1.0;
  uint8_t FUnits = 0;
  bool FModified = false;
  std::vector<TDedaReport*> FReports;
  std::vector<TDedaPage*> FGlobalPages;
  std::vector<TDedaDataObject*> FDataObjects;
  std::unique_ptr<TStrings> FCategories;
  std::unique_ptr<TStringList> FParams;
  std::shared_ptr<TDedaModuleManager> FModuleManager;
  std::unique_ptr<TStringList> FForwardRefs;
  std::unique_ptr<TStringList> FRenames;
};

// Adds the "RVCL" procedure of this unit to the registration list (once).
void InitRvProjUnit();

}  // namespace ampwise
