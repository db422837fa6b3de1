// Reports as files hold them, the project manager with its project file, and the shared modules.
#include "report/project/RvProj.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "platform/core/ComponentStream.h"
#include "platform/core/Hooks.h"
#include "platform/core/SaveFile.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpBase.h"
#include "report/output/RpDefine.h"
#include "report/project/RpStreamHelper.h"

namespace ampwise {

namespace {

constexpr char FileMagic[4] = {'D', 'D', 'P', 0x1A};

// Item kinds of a project file.
enum : uint8_t { ikDataView = 2, ikPage = 3, ikReport = 4, ikDataObject = 6 };

const TTypeInfo* CollateType()
{
  // The description is static since callers get its address. A value is named by its place in the
  // list, so the names must stay in the order of the enum's values; the same goes for the three
  // functions below.
  static const TTypeInfo t = EnumTypeInfo("TDedaPrinterCollate", {"pcFalse", "pcTrue", "pcDefault"});
  return &t;
}

const TTypeInfo* DuplexType()
{
  static const TTypeInfo t = EnumTypeInfo("TDedaPrinterDuplex", {"pdSimplex", "pdHorizontal", "pdVertical", "pdDefault"});
  return &t;
}

const TTypeInfo* ResolutionType()
{
  static const TTypeInfo t =
      EnumTypeInfo("TDedaPrinterResolution", {"prDraft", "prLow", "prMedium", "prHigh", "prDefault"});
  return &t;
}

const TTypeInfo* PrintUnitsType()
{
  static const TTypeInfo t = EnumTypeInfo("TPrintUnits", {"unInch", "unMM", "unCM", "unPoint", "unUser"});
  return &t;
}

// A module name that may name a file beside the program: no folder part, not "." or "..".
bool IsPlainFileName(const AnsiString& name)
{
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == AnsiString::npos;
}

// Moves `item` within `list` by the container rule.
template <class T>
void ChangeOrder(std::vector<T*>& list, TDedaComponent* item, int mode)
{
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end())
    return;
  const int count = static_cast<int>(list.size());
  const int index = static_cast<int>(it - list.begin());
  // A mode not named here moves the item to the end. The target counts places after the item has
  // been taken out: in [A, B, C], moving A forward gives target 1, the erase leaves [B, C] and the
  // insert gives [B, A, C].
  const int target = mode == coSendToBack ? 0 : mode == coMoveBehind ? index - 1 : mode == coMoveForward ? index + 1 : count - 1;
  if (target < 0 || target >= count || target == index)
    return;
  T* moved = *it;
  list.erase(it);
  list.insert(list.begin() + target, moved);
}

// Visits `item` and, for the project manager and reports, every project item they own.
void VisitItems(TDedaProjectItem* item, const std::function<void(TDedaProjectItem*)>& visit)
{
  // The parent is visited before its children. Pages and data objects are visited but not entered.
  visit(item);
  if (!Is<TDedaProjectManager>(item) && !Is<TDedaReport>(item))
    return;
  // The children are gathered before the first of them is visited, so a visit that adds components
  // does not shift the indexes of this loop.
  std::vector<TDedaProjectItem*> owned;
  for (int i = 0; i < item->ComponentCount(); ++i)
    if (auto* child = dynamic_cast<TDedaProjectItem*>(item->Components(i)))
      owned.push_back(child);
  for (TDedaProjectItem* child : owned)
    VisitItems(child, visit);
}

}  // namespace

// ---- reports ----

TClass TDedaReport::StaticClass()
{
  return DefineDedaClass<TDedaReport, TDedaProjectItem>("TDedaReport", [](TPropertyBuilder<TDedaReport>& p) {
    p.Property("AlwaysGenerate", TypeInfoBoolean(), &TDedaReport::AlwaysGenerate, &TDedaReport::AlwaysGenerate)
        .Default(false);
    p.Property("Category", TypeInfoAnsiString(), &TDedaReport::Category, &TDedaReport::Category);
    p.Property("Copies", TypeInfoInteger(), &TDedaReport::Copies, &TDedaReport::Copies).Default(0);
    p.Property("FirstPage", ClassTypeInfo<TDedaPage>(), &TDedaReport::FirstPage, &TDedaReport::SetFirstPage).Default(0);
    p.Property("PageList", ClassTypeInfo<TDedaComponentList>(), &TDedaReport::PageList, &TDedaReport::SetPageList);
    p.Property("Collate", CollateType(), &TDedaReport::Collate, &TDedaReport::Collate).Default(pcDefault);
    p.Property("Duplex", DuplexType(), &TDedaReport::Duplex, &TDedaReport::Duplex).Default(pdDefault);
    p.Property("MaxPages", TypeInfoInteger(), &TDedaReport::MaxPages, &TDedaReport::MaxPages).Default(0);
    p.Property("Parameters", ClassTypeInfo<TStrings>(), &TDedaReport::Parameters, &TDedaReport::SetParameters);
    p.Property("PIVars", ClassTypeInfo<TStrings>(), &TDedaReport::PIVars, &TDedaReport::SetPIVars);
    p.Property("Printer", TypeInfoAnsiString(), &TDedaReport::Printer, &TDedaReport::Printer);
    p.Property("Resolution", ResolutionType(), &TDedaReport::Resolution, &TDedaReport::Resolution).Default(prDefault);
    p.Property("SecurityControl", ClassTypeInfo<TDedaDataObject>(), &TDedaReport::SecurityControl,
               &TDedaReport::SecurityControl);
  });
}

TDedaReport::TDedaReport(TComponent* owner) : TDedaProjectItem(owner) { FReport = this; }

TDedaReport::~TDedaReport()
{
  // The pages go here rather than in the base destructor: a page that leaves calls RemoveChild,
  // which touches FLoadedPages and FPageList, and both members are gone once the base destructor
  // runs.
  BeginDestroy();
  DestroyChildren();
}

void TDedaReport::SetPageList(TDedaComponentList* list)
{
  // FPageList is either null or holds at least one item; an empty list is stored as null, and
  // ReplaceReference keeps the same rule when it removes the last entry.
  if (list && list->Count() > 0) {
    if (!FPageList)
      FPageList = std::make_unique<TDedaComponentList>();
    if (list != FPageList.get())
      FPageList->AssignList(list);
  } else {
    FPageList.reset();
  }
}

TDedaPage* TDedaReport::NewPage()
{
  auto* page = new TDedaPage(this);
  page->SetName(FProject ? FProject->MakeUniqueName("Page", this, false) : AnsiString("Page1"));
  page->SetParent(this);
  AddPage(page);
  if (FProject)
    FProject->SetModified(true);
  return page;
}

void TDedaReport::AddPage(TDedaPage* page)
{
  // FLoadedPages points at pages but does not own them: a global page belongs to the project and
  // can be listed by several reports.
  FLoadedPages.push_back(page);
  page->Open();
  if (ampwise::Designing && FProject)
    FProject->SetModified(true);
}

void TDedaReport::RemovePage(TDedaPage* page)
{
  page->Close();
  std::erase(FLoadedPages, page);
  if (ampwise::Designing && FProject)
    FProject->SetModified(true);
}

void TDedaReport::RebuildLoadedPages()
{
  // LoadFromHelper only records names, because a listed page can be a global one outside this
  // report. Here they become pointers, once the project has read its items; a name that finds no
  // page is dropped. Taking the names out first makes a second call add nothing.
  std::vector<AnsiString> names = std::move(FStoredPageNames);
  FStoredPageNames.clear();
  if (!FProject)
    return;
  for (const AnsiString& name : names)
    if (auto* page = dynamic_cast<TDedaPage*>(FProject->FindDedaComponent(name, this)))
      FLoadedPages.push_back(page);
}

void TDedaReport::Open()
{
  if (!Active()) {
    TDedaProjectItem::Open();
    for (int i = 0; i < ChildCount(); ++i)
      if (auto* item = dynamic_cast<TDedaProjectItem*>(GetChild(i)))
        item->Open();
    // Global pages are children of the project, so the loop over the report's own children did not
    // reach them.
    for (TDedaPage* page : FLoadedPages)
      if (page->IsGlobal())
        page->Open();
  }
  if (FProject)
    FProject->ResolveForwardRefs();
}

void TDedaReport::Close()
{
  if (!Active())
    return;
  TDedaProjectItem::Close();
  for (TDedaPage* page : FLoadedPages)
    page->Close();
}

void TDedaReport::RemoveChild(TDedaComponent* child)
{
  TDedaProjectItem::RemoveChild(child);
  // A page that leaves the report leaves its lists too.
  ReplaceReference(child, nullptr);
}

void TDedaReport::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaProjectItem::ReplaceReference(oldComponent, newComponent);
  // Without this return, a null FFirstPage or SecurityControl would count as a match and take the
  // new component.
  if (!oldComponent)
    return;
  if (oldComponent == FFirstPage)
    FFirstPage = dynamic_cast<TDedaPage*>(newComponent);
  if (oldComponent == SecurityControl)
    SecurityControl = dynamic_cast<TDedaDataObject*>(newComponent);
  if (!newComponent)
    std::erase(FLoadedPages, oldComponent);
  if (FPageList) {
    // Walked from the end because Delete moves the later entries down by one.
    for (int i = FPageList->Count() - 1; i >= 0; --i)
      if (FPageList->Items(i) == oldComponent) {
        if (newComponent)
          FPageList->Put(i, newComponent);
        else
          FPageList->Delete(i);
      }
    if (FPageList->Count() == 0)
      FPageList.reset();
  }
}

// The page names come before the report's properties and the page contents last. LoadFromHelper
// can then create every page first, so a property such as FirstPage that names a page finds it
// already there. Each page sits in its own block, which tells the reader where it ends.
void TDedaReport::SaveToHelper(TStreamHelper* helper)
{
  helper->WriteString(ExtraText);
  std::vector<TDedaComponent*> pages;
  for (int i = 0; i < ChildCount(); ++i)
    pages.push_back(GetChild(i));
  helper->WriteVarInt(static_cast<int32_t>(pages.size()));
  for (TDedaComponent* page : pages) {
    helper->WriteByte(0);
    helper->WriteString(page->Name());
  }
  helper->WriteVarInt(static_cast<int32_t>(FLoadedPages.size()));
  for (TDedaPage* page : FLoadedPages)
    helper->WriteString(page->Name());
  TDedaWriter writer(helper);
  writer.WriteComponent(this, false);
  for (TDedaComponent* page : pages) {
    helper->BeginWriteBlock();
    if (auto* item = dynamic_cast<TDedaProjectItem*>(page))
      item->SaveToHelper(helper);
    else
      writer.WriteComponent(page, true);
    helper->EndWriteBlock();
  }
}

void TDedaReport::LoadFromHelper(TStreamHelper* helper)
{
  // Files up to version 30003 have no extra text: 30003 skips the read, 30004 makes it. A report
  // without a project is read in the newer form.
  if (!FProject || FProject->FileVersion > 30003)
    ExtraText = helper->ReadString();
  const int32_t count = helper->ReadVarInt();
  std::vector<TDedaPage*> pages;
  for (int32_t i = 0; i < count; ++i) {
    if (helper->ReadByte() != 0)
      throw EClassNotFound(Translate("TDedaProjectItem class not found"));
    auto* page = new TDedaPage(this);
    page->SetParent(this);
    pages.push_back(page);
    page->SetName(helper->ReadString());
  }
  const int32_t loaded = helper->ReadVarInt();
  for (int32_t i = 0; i < loaded; ++i)
    FStoredPageNames.push_back(helper->ReadString());
  for (TDedaPage* page : pages) {
    // A page of the report that the stored list misses is added at its end: with own pages Page1
    // and Page2 and the stored list Global1, Page1, the result is Global1, Page1, Page2.
    const bool listed = std::any_of(FStoredPageNames.begin(), FStoredPageNames.end(),
                                    [page](const AnsiString& name) { return SameText(name, page->Name()); });
    if (!listed)
      FStoredPageNames.push_back(page->Name());
  }
  TDedaReader reader(helper);
  reader.MasterProject = FProject ? FProject->MasterProject : nullptr;
  reader.ReadProjectItem(this);
  for (TDedaPage* page : pages) {
    helper->BeginReadBlock();
    page->LoadFromHelper(helper);
    helper->EndReadBlock();
  }
}

// ---- shared modules ----

TDedaModuleManager::~TDedaModuleManager() = default;

int TDedaModuleManager::IndexOfModule(const AnsiString& name) const
{
  // FIndex holds upper-cased names and positions in FEntries. The positions stay right because
  // entries are added at the end, replaced in place by Store or dropped from the end by Clear;
  // code that removes one from the middle would have to renumber the index.
  auto it = FIndex.find(UpperCase(name));
  return it == FIndex.end() ? -1 : it->second;
}

int TDedaModuleManager::Append(TEntry entry)
{
  const int index = static_cast<int>(FEntries.size());
  // The first entry of a name is the one found.
  FIndex.emplace(UpperCase(entry.Name), index);
  FEntries.push_back(std::move(entry));
  return index;
}

TDedaModule* TDedaModuleManager::FindModule(const AnsiString& name) const
{
  // Loads nothing: null comes back for an unknown name and also for an entry that holds raw bytes
  // instead of a module.
  const int index = IndexOfModule(name);
  return index < 0 ? nullptr : FEntries[static_cast<size_t>(index)].Module.get();
}

int TDedaModuleManager::Store(TEntry entry)
{
  const int index = IndexOfModule(entry.Name);
  if (index >= 0) {
    // The old module is kept alive until the new entry is in place, so a lookup made while it is
    // destroyed finds the new one.
    std::unique_ptr<TDedaModule> replaced = std::move(FEntries[static_cast<size_t>(index)].Module);
    FEntries[static_cast<size_t>(index)] = std::move(entry);
    replaced.reset();
    return index;
  }
  return Append(std::move(entry));
}

int TDedaModuleManager::LoadModuleFile(const AnsiString& name)
{
  // Only a plain file name is looked for beside the program, never a path.
  if (!IsPlainFileName(name))
    return -1;
  const std::string folder = ProgramDirectory();
  std::string path = FindFileIgnoringCase(folder, name + ".RVC");
  if (path.empty())
    path = folder + "/" + name + ".RVC";
  TMemoryStream data;
  {
    TFileStream file(path, fmOpenRead);
    data.CopyFrom(file, file.Size());
  }
  data.SetPosition(0);
  TEntry entry{name, CreateScriptModule(&data, ProjectManager, nullptr), {}};
  // Without a module the file's bytes are kept, so that WriteModules can write them back
  // unchanged.
  if (!entry.Module)
    entry.Bytes = std::string(data.Bytes());
  // Taken before the move, which leaves entry.Module null; the module itself stays at the same
  // address.
  TDedaModule* module = entry.Module.get();
  const int index = Append(std::move(entry));
  // Linked after Append, so a lookup of this name during linking finds the entry instead of
  // loading the file a second time.
  if (module)
    LinkScriptModule(module);
  return index;
}

TDedaModule* TDedaModuleManager::LoadModule(const AnsiString& name)
{
  int index = IndexOfModule(name);
  if (index < 0)
    index = LoadModuleFile(name);
  if (index < 0)
    RaiseDedaError(Format(Translate("Could not load module [%s]"), {name}));
  return FEntries[static_cast<size_t>(index)].Module.get();
}

namespace {

// The names in `folder`, upper-cased (ASCII); none when it cannot be listed.
std::unordered_set<std::string> UpperCaseNames(const std::string& folder)
{
  std::unordered_set<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.insert(UpperCase(it->path().filename().string()));
  return names;
}

}  // namespace

void TDedaModuleManager::ReadModules(TStreamHelper* helper)
{
  const int32_t count = helper->ReadVarInt();
  // The program's folder is listed once for the whole list; only a name found there is looked at.
  const std::string folder = ProgramDirectory();
  const std::unordered_set<std::string> besideProgram = count > 0 ? UpperCaseNames(folder) : std::unordered_set<std::string>{};
  for (int32_t i = 0; i < count; ++i) {
    const AnsiString name = helper->ReadString();
    // A module file beside the program wins over the copy in the project.
    if (IsPlainFileName(name) && besideProgram.contains(UpperCase(name + ".RVC")) &&
        !FindFileIgnoringCase(folder, name + ".RVC").empty()) {
      // The copy must still be passed over, or the next name would be read out of its bytes.
      helper->SkipBlock();
      if (IndexOfModule(name) < 0)
        LoadModuleFile(name);
      continue;
    }
    helper->BeginReadBlock();
    TMemoryStream data;
    data.CopyFrom(*helper->Stream(), helper->Stream()->Remaining());
    data.SetPosition(0);
    TEntry entry{name, CreateScriptModule(&data, ProjectManager, nullptr), {}};
    if (!entry.Module)
      entry.Bytes = std::string(data.Bytes());
    TDedaModule* module = entry.Module.get();
    // Store, not Append: a module read from the project replaces an entry of the same name, where
    // Append would add one that lookups do not find.
    Store(std::move(entry));
    helper->EndReadBlock();
    if (module)
      LinkScriptModule(module);
  }
}

void TDedaModuleManager::WriteModules(TStreamHelper* helper)
{
  // An entry with neither module nor bytes still gets its empty block, because ReadModules expects
  // one block for each name.
  helper->WriteVarInt(static_cast<int32_t>(FEntries.size()));
  for (const TEntry& entry : FEntries) {
    helper->WriteString(entry.Name);
    helper->BeginWriteBlock();
    if (entry.Module)
      entry.Module->SaveToStream(*helper->Stream());
    else if (!entry.Bytes.empty())
      helper->WriteBuf(entry.Bytes.data(), static_cast<int64_t>(entry.Bytes.size()));
    helper->EndWriteBlock();
  }
}

void TDedaModuleManager::Clear()
{
  while (!FEntries.empty()) {
    // The module is destroyed at the end of the pass, when its entry has left the table.
    std::unique_ptr<TDedaModule> module = std::move(FEntries.back().Module);
    auto it = FIndex.find(UpperCase(FEntries.back().Name));
    // With one name at places 0 and 2, FIndex holds 0. Dropping place 2 must leave that record,
    // and dropping place 0 removes it.
    if (it != FIndex.end() && it->second == static_cast<int>(FEntries.size()) - 1)
      FIndex.erase(it);
    FEntries.pop_back();
  }
}

void TDedaModuleManager::DropModule(TDedaModule* module)
{
  // During teardown the importing modules go as well, and a walk through half-destroyed items must
  // not start.
  if (!module || FTeardown)
    return;
  // Other modules may still import this one, both the shared ones and those of the project's
  // items, and are told to forget it.
  for (const TEntry& entry : FEntries)
    if (entry.Module && entry.Module.get() != module)
      entry.Module->DropImport(module, nullptr);
  if (ProjectManager)
    VisitItems(ProjectManager, [module](TDedaProjectItem* item) {
      if (item->Module() && item->Module() != module)
        item->Module()->DropImport(module, nullptr);
    });
}

// ---- the project manager ----

TClass TDedaProjectManager::StaticClass()
{
  return DefineDedaClass<TDedaProjectManager, TDedaProjectItem>(
      "TDedaProjectManager", [](TPropertyBuilder<TDedaProjectManager>& p) {
        p.Property("AdminPassword", TypeInfoAnsiString(), &TDedaProjectManager::AdminPassword,
                   &TDedaProjectManager::AdminPassword);
        p.Property("Categories", ClassTypeInfo<TStrings>(), &TDedaProjectManager::Categories,
                   &TDedaProjectManager::SetCategories);
        p.Property("Parameters", ClassTypeInfo<TStrings>(), &TDedaProjectManager::Parameters,
                   &TDedaProjectManager::SetParameters);
        p.Property("PIVars", ClassTypeInfo<TStrings>(), &TDedaProjectManager::PIVars, &TDedaProjectManager::SetPIVars);
        p.Property("SecurityControl", ClassTypeInfo<TDedaDataObject>(), &TDedaProjectManager::SecurityControl,
                   &TDedaProjectManager::SecurityControl);
        // Only UnitsFactor goes into the file; reading it back through SetUnitsFactor sets Units
        // as well.
        p.Property("Units", PrintUnitsType(), &TDedaProjectManager::Units, &TDedaProjectManager::SetUnits)
            .Stored(false);
        p.Property("UnitsFactor", TypeInfoDouble(), &TDedaProjectManager::UnitsFactor,
                   &TDedaProjectManager::SetUnitsFactor);
      });
}

TDedaProjectManager::TDedaProjectManager(TComponent* owner)
    : TDedaProjectItem(owner), FCategories(std::make_unique<TStringList>()), FParams(std::make_unique<TStringList>()),
      FModuleManager(std::make_shared<TDedaModuleManager>(this))
{
  FProject = this;
}

TDedaProjectManager::~TDedaProjectManager()
{
  // Waiting references point at objects about to be destroyed, and the list does not delete them
  // itself, so they go first.
  DropForwardRefs([](TObject*) { return true; });
  BeginDestroy();
  CurrentReport = nullptr;
  // Every module of the project goes while the module manager still exists.
  FModuleManager->BeginTeardown();
  // The items' modules go here and the project's own next, before Clear drops the shared ones they
  // may import.
  DestroyChildren();
  SetModule(nullptr);
  // The manager is held by a shared pointer, so reset alone would not empty it while another
  // holder remains.
  FModuleManager->Clear();
  FModuleManager.reset();
}

void TDedaProjectManager::SetUnitsFactor(double value)
{
  // Written this way round, the test also rejects NaN, for which value <= 0 would be false.
  if (!(value > 0))
    return;
  FUnitsFactor = value;
  // unUser stands until a known factor matches: 25.4 gives unMM, 10.0 stays unUser.
  FUnits = unUser;
  const std::pair<double, uint8_t> known[] = {{1.0, unInch}, {25.4, unMM}, {2.54, unCM}, {72.0, unPoint}};
  for (const auto& [factor, unit] : known)
    if (std::fabs(value - factor) <= DedaTolerance)
      FUnits = unit;
}

void TDedaProjectManager::SetUnits(uint8_t value)
{
  FUnits = value;
  switch (value) {
  case unInch: FUnitsFactor = 1.0; break;
  case unMM: FUnitsFactor = 25.4; break;
  case unCM: FUnitsFactor = 2.54; break;
  case unPoint: FUnitsFactor = 72.0; break;
  default: break;
  }
}

void TDedaProjectManager::AddChild(TDedaComponent* child)
{
  // The three lists hold plain pointers, and an item enters one of them at most. RemoveChild takes
  // it out again when it goes, which keeps them from dangling.
  TDedaProjectItem::AddChild(child);
  // The typed lists group the items by kind, in the order they were added.
  if (auto* report = dynamic_cast<TDedaReport*>(child))
    FReports.push_back(report);
  else if (auto* page = dynamic_cast<TDedaPage*>(child))
    FGlobalPages.push_back(page);
  else if (auto* data = dynamic_cast<TDedaDataObject*>(child))
    FDataObjects.push_back(data);
}

void TDedaProjectManager::RemoveChild(TDedaComponent* child)
{
  TDedaProjectItem::RemoveChild(child);
  std::erase(FReports, child);
  std::erase(FGlobalPages, child);
  std::erase(FDataObjects, child);
  if (CurrentReport == child)
    CurrentReport = nullptr;
  // Reports forget a global page that goes.
  if (Is<TDedaPage>(child))
    for (TDedaReport* report : FReports)
      report->ReplaceReference(child, nullptr);
}

void TDedaProjectManager::ChangeChildOrder(TDedaComponent* child, int mode)
{
  // ChangeOrder ignores a list that lacks the item, so the three calls move it in its own list,
  // and reports, pages and data objects are ordered among their own kind.
  ChangeOrder(FReports, child, mode);
  ChangeOrder(FGlobalPages, child, mode);
  ChangeOrder(FDataObjects, child, mode);
}

void TDedaProjectManager::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaProjectItem::ReplaceReference(oldComponent, newComponent);
  if (oldComponent && oldComponent == SecurityControl)
    SecurityControl = dynamic_cast<TDedaDataObject*>(newComponent);
}

void TDedaProjectManager::DefineProperties(TFiler* filer)
{
  TDedaProjectItem::DefineProperties(filer);
  filer->DefineProperty(
      "Params", [this](TReader& reader) { ReadParams(reader); }, [this](TWriter& writer) { WriteParams(writer); },
      StoreParams && FParams->Count() > 0);
}

void TDedaProjectManager::WriteParams(TWriter& writer)
{
  AnsiString text;
  for (int i = 0; i < FParams->Count(); ++i) {
    const AnsiString name = FParams->Names(i);
    // A quote inside a name or value is doubled, so it cannot be mistaken for the end of the text:
    // Year=2024 and Title=A"B give "Year","2024";"Title","A""B";
    text += AnsiQuotedStr(name, '"') + "," + AnsiQuotedStr(FParams->Values(name), '"') + ";";
  }
  writer.WriteString(text);
}

void TDedaProjectManager::ReadParams(TReader& reader)
{
  const AnsiString text = reader.ReadString();
  // "name","value"; pairs; text that breaks the pattern ends the list.
  size_t position = 0;
  while (position < text.size() && text[position] == '"') {
    const AnsiString name = AnsiExtractQuotedStr(text, position, '"');
    if (position >= text.size() || text[position] != ',')
      break;
    ++position;
    if (position >= text.size() || text[position] != '"')
      break;
    const AnsiString value = AnsiExtractQuotedStr(text, position, '"');
    // The closing semicolon is required before the pair counts: in "Year","2024";"Title","A" the
    // text ends after A, so Year is set and Title is not.
    if (position >= text.size() || text[position] != ';')
      break;
    ++position;
    SetParam(name, value);
  }
}

void TDedaProjectManager::SetParam(const AnsiString& name, const AnsiString& value) { FParams->SetValue(name, value); }

AnsiString TDedaProjectManager::GetParam(const AnsiString& name) const { return FParams->Values(name); }

void TDedaProjectManager::SetModified(bool value)
{
  if (!value)
    return;
  // Tested only until FModified is set, so the warning shows on the first change and not on the
  // later ones.
  if (!FModified && !Loading && FileLoaded && FileExists(FileName) && FileIsReadOnly(FileName))
    MessageBox(Translate("The report project file you are modifying is marked read only.  You will be prompted for "
                         "another file name when saving."),
               "", TMsgDlgType::mtWarning, mbOK);
  FModified = true;
}

void TDedaProjectManager::ActivateReport(TDedaReport* report)
{
  DeactivateReport();
  // Set before Open, because opening the report resolves waiting references and FindDedaComponent
  // looks for page names in CurrentReport.
  CurrentReport = report;
  report->Open();
  CurrentReportName = report->Name();
  if (ampwise::Designing)
    SetModified(true);
}

void TDedaProjectManager::DeactivateReport()
{
  if (CurrentReport)
    CurrentReport->Close();
  // CurrentReportName is left alone, so a save made with no active report still records the last
  // one.
  CurrentReport = nullptr;
  CurrentDesigner = nullptr;
}

TDedaReport* TDedaProjectManager::FindReport(const AnsiString& name, bool fullName) const
{
  for (TDedaReport* report : FReports)
    if ((fullName && SameText(report->FullName(), name)) || SameText(report->Name(), name))
      return report;
  return nullptr;
}

TDedaReport* TDedaProjectManager::NewReport()
{
  auto* report = new TDedaReport(this);
  report->SetName(MakeUniqueName("Report", this, false));
  report->SetParent(this);
  if (AddComponentProc && !ReportRunning)
    AddComponentProc(report);
  ActivateReport(report);
  TDedaPage* page = report->NewPage();
  if (!report->FirstPage())
    report->SetFirstPage(page);
  SetModified(true);
  return report;
}

void TDedaProjectManager::NewProject()
{
  const bool wasLoading = Loading;
  // Loading suppresses the read-only warning of SetModified while the report is made. TEnd puts
  // the former value back on every way out, exceptions included.
  Loading = true;
  struct TEnd {
    bool& Flag;
    bool Value;
    ~TEnd() { Flag = Value; }
  } end{Loading, wasLoading};
  FileName = "Project1.ddp";
  NewReport();
  ClearModified();
  FileLoaded = false;
}

void TDedaProjectManager::Clear()
{
  DeactivateReport();
  // Copied first, because deleting an item makes RemoveChild erase it from the list being walked.
  std::vector<TDedaProjectItem*> items(FDataObjects.begin(), FDataObjects.end());
  items.insert(items.end(), FGlobalPages.begin(), FGlobalPages.end());
  items.insert(items.end(), FReports.begin(), FReports.end());
  for (TDedaProjectItem* item : items)
    delete item;
}

void TDedaProjectManager::DeleteItem(TDedaProjectItem* item)
{
  if (auto* report = dynamic_cast<TDedaReport*>(item)) {
    // The replacement comes first, so the project is not left without a report. NewReport also
    // activates it, so the block below is skipped in that case.
    if (FReports.size() == 1 && FReports[0] == report)
      NewReport();
    if (CurrentReport == report) {
      DeactivateReport();
      for (TDedaReport* other : FReports)
        if (other != report) {
          ActivateReport(other);
          break;
        }
    }
  } else if (auto* page = dynamic_cast<TDedaPage*>(item)) {
    if (CurrentReport)
      CurrentReport->RemovePage(page);
  }
  if (DeleteComponentProc && !ReportRunning)
    DeleteComponentProc(item);
  delete item;
  // The new page of a report left without pages is also the one it prints first: the deleted page
  // was its first page, and a report with neither a page list nor a first page prints nothing.
  if (auto* report = CurrentReport; report && report->ChildCount() == 0 && report->LoadedPages().empty()) {
    TDedaPage* page = report->NewPage();
    if (!report->FirstPage())
      report->SetFirstPage(page);
  }
}

// ---- the project file ----

void TDedaProjectManager::SaveToHelper(TStreamHelper* helper)
{
  helper->WriteBuf(FileMagic, 4);
  FileVersion = CurrentFileVersion;
  helper->Stream()->WriteI32(FileVersion);
  helper->WriteByte(0);
  FModuleManager->WriteModules(helper);
  helper->WriteString(CurrentReportName);
  TDedaWriter writer(helper);
  writer.WriteComponent(this, false);
  // Only data objects carry a class name, since the kind alone is enough for CreateItem to make a
  // page or a report. The block holds the contents, and the fields before it must keep the order
  // LoadFromHelper reads: kind, name, class.
  auto entry = [helper](uint8_t kind, TDedaProjectItem* item, bool withClass) {
    helper->WriteByte(kind);
    helper->WriteString(item->Name());
    if (withClass)
      helper->WriteString(item->ClassName());
    helper->BeginWriteBlock();
    item->SaveToHelper(helper);
    helper->EndWriteBlock();
  };
  // An execution copy holds only its own items and is no save of the project.
  auto listed = [this](TDedaProjectItem* item) {
    return !ExecItems || std::find(ExecItems->begin(), ExecItems->end(), item) != ExecItems->end();
  };
  for (TDedaDataObject* item : FDataObjects)
    if (listed(item))
      entry(ikDataObject, item, true);
  for (TDedaPage* item : FGlobalPages)
    if (listed(item))
      entry(ikPage, item, false);
  for (TDedaReport* item : FReports)
    if (listed(item))
      entry(ikReport, item, false);
  if (ExecItems)
    return;
  ClearModified();
  FileLoaded = true;
}

TDedaProjectItem* TDedaProjectManager::CreateItem(uint8_t kind, TStreamHelper* helper)
{
  if (kind == ikDataView || kind == ikDataObject) {
    // A data view entry has no class name in the file, so its class is fixed. Reading one for it
    // would take bytes of the block that follows.
    const AnsiString className = kind == ikDataView ? AnsiString("TDedaDataView") : helper->ReadString();
    TClass cls = FindClass(className);
    // Only a data object that can be made by name; any other class reads as one not found.
    if (!cls->InheritsFrom(TDedaDataObject::StaticClass()) || cls->Abstract())
      throw EClassNotFound(Format("Class %s not found", {className}));
    auto* item = As<TDedaDataObject>(cls->Create(this));
    item->SetParent(this);
    return item;
  }
  if (kind == ikPage) {
    auto* page = new TDedaPage(this);
    page->SetParent(this);
    return page;
  }
  auto* report = new TDedaReport(this);
  report->SetParent(this);
  return report;
}

void TDedaProjectManager::LoadFromHelper(TStreamHelper* helper)
{
  char magic[4];
  helper->ReadBuf(magic, 4);
  if (std::memcmp(magic, FileMagic, 4) != 0)
    RaiseDedaError(Translate("Invalid Project Format"));
  FileVersion = helper->Stream()->ReadI32();
  if (helper->ReadByte() != 0)
    RaiseDedaError(Translate("Invalid Project Header Code"));
  // The module list exists from version 40005 on; 40004 and older go straight to the report name.
  if (FileVersion > 40004)
    FModuleManager->ReadModules(helper);
  CurrentReportName = helper->ReadString();
  {
    TDedaReader reader(helper);
    reader.MasterProject = MasterProject;
    reader.ReadProjectItem(this);
  }
  // An empty item list ends the file at once: a project without items is written that way.
  while (!helper->AtEnd()) {
    const uint8_t kind = helper->ReadByte();
    const AnsiString name = helper->ReadString();
    TDedaProjectItem* item = CreateItem(kind, helper);
    if (!name.empty())
      item->SetName(name);
    if (AddComponentProc && !ReportRunning)
      AddComponentProc(item);
    // References of the form Page.Component are looked up in the pages of CurrentReport, so the
    // report being read takes that place for now. It is not opened yet.
    if (auto* report = dynamic_cast<TDedaReport*>(item))
      CurrentReport = report;
    helper->BeginReadBlock();
    item->LoadFromHelper(helper);
    helper->EndReadBlock();
  }
  ResolveForwardRefs();
  TDedaReport* current = nullptr;
  for (TDedaReport* report : FReports) {
    report->RebuildLoadedPages();
    if (!current && report->Name() == CurrentReportName)
      current = report;
  }
  // CurrentReport still points at the last report read. It is cleared so that ActivateReport does
  // not try to close it as the one that was active.
  CurrentReport = nullptr;
  // A stored name that fits no report falls back to the first one; a project without reports
  // activates none.
  if (!current && !FReports.empty())
    current = FReports.front();
  if (current)
    ActivateReport(current);
  ResolveForwardRefs();
  PostLoad();
  // Activation marks the project as modified in a design environment, though nothing has changed
  // since the file was read.
  ClearModified();
  FileLoaded = true;
}

void TDedaProjectManager::LoadFromStream(TStream& stream)
{
  TStreamHelper helper(&stream);
  LoadFromHelper(&helper);
}

void TDedaProjectManager::SaveToStream(TStream& stream)
{
  TStreamHelper helper(&stream);
  SaveToHelper(&helper);
}

void TDedaProjectManager::LoadFromFile()
{
  const bool wasLoading = Loading;
  Loading = true;
  struct TEnd {
    bool& Flag;
    bool Value;
    ~TEnd() { Flag = Value; }
  } end{Loading, wasLoading};
  if (!FileExists(FileName)) {
    NewProject();
    return;
  }
  // The file is read whole and closed before parsing starts, so it is not held open while items
  // load.
  TMemoryStream data;
  {
    TFileStream file(FileName, fmOpenRead);
    data.CopyFrom(file, file.Size());
  }
  if (data.Size() == 0) {
    NewProject();
    return;
  }
  data.SetPosition(0);
  LoadFromStream(data);
}

void TDedaProjectManager::SaveToFile()
{
  const bool wasModified = FModified;
  const bool wasLoaded = FileLoaded;
  TMemoryStream data;
  // The project is first written to memory. If that raises, neither the file nor the two saved
  // flags have been touched.
  SaveToStream(data);
  try {
    // The previous file is kept as "<name>.~dd"; that copy failing does not stop the save.
    if (FileExists(FileName)) {
      try {
        TMemoryStream previous;
        {
          TFileStream file(FileName, fmOpenRead);
          previous.CopyFrom(file, file.Size());
        }
        SaveFile(ChangeFileExt(FileName, ".~dd"), previous.Bytes());
      } catch (const Exception&) {
      }
    }
    SaveFile(FileName, data.Bytes());
  } catch (...) {
    // SaveToStream has already marked the project as saved; the write to disk failed, so the
    // earlier state returns.
    FModified = wasModified;
    FileLoaded = wasLoaded;
    throw;
  }
}

bool TDedaProjectManager::CompileProject()
{
  auto report = [](int32_t s1, int32_t s2, int32_t s3, const AnsiString& message) {
    TDedaCompileStatus status(s1, s2, s3, message);
    // Without a status hook the failure would go unseen and Print would silently do nothing.
    if (CompileStatusProc)
      CompileStatusProc(&status);
    else
      MessageBox(status.Message, "", TMsgDlgType::mtError, mbOK);
  };
  try {
    // Each step runs over all items before the next begins: sources are built, Compile(true) runs
    // everywhere, then Compile(false), then events are bound. Compile(false) of one item can thus
    // rely on Compile(true) having run for the others, whatever their order.
    VisitItems(this, [this](TDedaProjectItem* item) {
      item->SetModule(nullptr);
      std::unique_ptr<TDedaModule> module = CreateScriptModule(nullptr, this, item);
      // Without a script run time there is no compiler either.
      if (!module)
        throw Exception("No script run time is installed.");
      item->SetModule(std::move(module));
      item->Module()->BuildSource();
    });
    VisitItems(this, [](TDedaProjectItem* item) {
      CompilingModule = item->Module();
      item->Module()->Compile(true);
    });
    VisitItems(this, [](TDedaProjectItem* item) {
      CompilingModule = item->Module();
      item->Module()->Compile(false);
    });
    VisitItems(this, [](TDedaProjectItem* item) { item->Module()->BindEvents(); });
  } catch (const EDedaCompiler& e) {
    // This handler stands before the general one, which would lose the three status numbers.
    CompilingModule = nullptr;
    report(e.Status1, e.Status2, e.Status3, e.what());
    return false;
  } catch (const std::exception& e) {
    CompilingModule = nullptr;
    report(0, 0, 0, AnsiString("General Compiler Error - ") + e.what());
    return false;
  }
  CompilingModule = nullptr;
  // Every item now has the module of its current source.
  VisitItems(this, [](TDedaProjectItem* item) { item->SetCompileNeeded(false); });
  SetCompileNeeded(false);
  // Success is reported by a null status; failures pass a filled one.
  if (CompileStatusProc)
    CompileStatusProc(nullptr);
  return true;
}

namespace {

AnsiString OwnerKey(TComponent* component, const AnsiString& name)
{
  // Text1 on Page1 gives "Page1.Text1"; a component without an owner gives ".Text1".
  return (component->Owner() ? component->Owner()->Name() : AnsiString()) + "." + name;
}

}  // namespace

void TDedaProjectManager::AddForwardRef(const AnsiString& name, TComponent* root, int index, const TPropInfo* prop,
                                        TObject* instance)
{
  // With root Page1, "Text3" becomes "Page1.Text3", while "Page2.Text3" is kept. The result has
  // the form of OwnerKey, which ComponentLoaded uses to search.
  const AnsiString key = Pos(".", name) > 0 ? name : (root ? root->Name() : AnsiString()) + "." + name;
  if (!FForwardRefs) {
    FForwardRefs = std::make_unique<TStringList>();
    // Find needs a sorted list, and duplicates are accepted because several properties can wait
    // for the same component.
    FForwardRefs->SetSorted(true);
    FForwardRefs->SetDuplicates(TDuplicates::dupAccept);
  }
  // The list holds plain pointers, so whoever takes an entry out also deletes its reference.
  FForwardRefs->AddObject(key, new TDedaForwardRef(instance, index, prop));
}

void TDedaProjectManager::ComponentLoaded(TDedaComponent* component)
{
  if (!FForwardRefs)
    return;
  const AnsiString key = OwnerKey(component, component->Name());
  int index;
  if (!FForwardRefs->Find(key, index))
    return;
  // Deleting an entry moves the next one to the same index, so index does not advance. The entry
  // leaves the list before Satisfy runs, so a setter called there cannot meet it again.
  while (index < FForwardRefs->Count() && SameText(FForwardRefs->Strings(index), key)) {
    auto* ref = static_cast<TDedaForwardRef*>(FForwardRefs->Objects(index));
    FForwardRefs->Delete(index);
    ref->Satisfy(component);
    delete ref;
  }
}

void TDedaProjectManager::AddRename(const AnsiString& oldName, TDedaComponent* component)
{
  if (!FRenames) {
    FRenames = std::make_unique<TStringList>();
    FRenames->SetSorted(true);
    FRenames->SetDuplicates(TDuplicates::dupIgnore);
  }
  // The key is built from the former name, under which references in the stream still point to the
  // component. With dupIgnore the first component recorded under a key stays.
  FRenames->AddObject(OwnerKey(component, oldName), component);
}

void TDedaProjectManager::ResolveForwardRefs()
{
  if (FForwardRefs) {
    // Taken out first: a setter that reads a stream could not add to a list being walked.
    std::unique_ptr<TStringList> refs = std::move(FForwardRefs);
    for (int i = 0; i < refs->Count(); ++i) {
      auto* ref = static_cast<TDedaForwardRef*>(refs->Objects(i));
      const AnsiString key = refs->Strings(i);
      TDedaComponent* target = nullptr;
      int found;
      // A rename is tried first: after it, the old name may belong to a different component, which
      // a search by name would pick.
      if (FRenames && FRenames->Find(key, found))
        target = static_cast<TDedaComponent*>(FRenames->Objects(found));
      else
        target = FindDedaComponent(key, nullptr);
      if (target)
        ref->Satisfy(target);
      delete ref;
    }
  }
  FRenames.reset();
}

void TDedaProjectManager::DropForwardRefs(const std::function<bool(TObject*)>& drop)
{
  if (!FForwardRefs)
    return;
  // Walked from the end, since Delete shifts the entries behind. The test gets the object whose
  // property waits, not the one it waits for.
  for (int i = FForwardRefs->Count() - 1; i >= 0; --i) {
    auto* ref = static_cast<TDedaForwardRef*>(FForwardRefs->Objects(i));
    if (drop(ref->Instance)) {
      FForwardRefs->Delete(i);
      delete ref;
    }
  }
}

int TDedaProjectManager::ForwardRefCount() const { return FForwardRefs ? FForwardRefs->Count() : 0; }

TDedaComponent* TDedaProjectManager::FindDedaComponent(const AnsiString& name, TComponent* defaultOwner)
{
  TComponent* owner = defaultOwner ? defaultOwner : this;
  AnsiString componentName = name;
  // Pos and Copy count from 1: in "Page1.Text3" the dot is at 6, so the owner is the 5 characters
  // "Page1" and the component is "Text3". A dotted name ignores defaultOwner.
  if (const int dot = Pos(".", name); dot > 0) {
    const AnsiString ownerName = Copy(name, 1, dot - 1);
    componentName = Copy(name, dot + 1, INT_MAX);
    owner = nullptr;
    // The current report's pages go first, because NewPage makes names unique only within one
    // report and another report may have a page of the same name.
    if (CurrentReport)
      for (int i = 0; i < CurrentReport->ChildCount() && !owner; ++i) {
        TDedaComponent* child = CurrentReport->GetChild(i);
        if (Is<TDedaPage>(child) && SameText(child->Name(), ownerName))
          owner = child;
      }
    for (int i = 0; i < ChildCount() && !owner; ++i)
      if (SameText(GetChild(i)->Name(), ownerName))
        owner = GetChild(i);
    if (!owner)
      return nullptr;
  }
  TComponent* found = owner->FindComponent(componentName);
  if (!found)
    found = FindComponent(componentName);
  return dynamic_cast<TDedaComponent*>(found);
}

AnsiString TDedaProjectManager::MakeUniqueName(const AnsiString& name, TComponent* owner, bool classNameForm)
{
  AnsiString base = name;
  if (classNameForm) {
    size_t bar = AnsiString::npos;
    int depth = 0;
    // Splits "wanted|base" at the first bar outside angle brackets: "TList<A|B>|List" gives
    // "TList<A|B>" and "List". The first is used if free, else the second is numbered from List1.
    for (size_t i = 0; i < name.size() && bar == AnsiString::npos; ++i) {
      if (name[i] == '<')
        ++depth;
      else if (name[i] == '>' && depth > 0)
        --depth;
      else if (name[i] == '|' && depth == 0)
        bar = i;
    }
    const AnsiString wanted = Trim(name.substr(0, bar));
    base = bar == AnsiString::npos ? AnsiString() : Trim(name.substr(bar + 1));
    if (!owner->FindComponent(wanted))
      return wanted;
  }
  // The lowest free number is taken: with Page1 and Page3 in use the result is Page2.
  for (int n = 1; n <= 9999; ++n) {
    const AnsiString candidate = base + IntToStr(n);
    if (!owner->FindComponent(candidate))
      return candidate;
  }
  return base + "9999";
}

namespace {

void RegisterRvProjComponents()
{
  static const TClass classes[] = {TDedaReport::StaticClass(), TDedaProjectManager::StaticClass()};
  RegisterComponentClasses("", classes);
  RegisterScriptClasses("RvProj", classes);
}

}  // namespace

void InitRvProjUnit()
{
  // A second call would otherwise put the same procedure on the registration list again.
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvProjComponents);
  }
}

}  // namespace ampwise
