/*
 * Generates the script text of a project item's module, has a registered compiler translate it in
 * two phases, and ties the compiled functions back to the item's event objects. BuildSource fills
 * the module's shared source state with text, event names and line numbers; Compile reads that
 * text, and BindEvents looks the recorded names up in the compiled module. The calls therefore run
 * in that order, with Compile's first pass before its second, because the first pass creates the
 * compiler object that the second one uses and then releases.
 */
#include "report/script/RvScriptCompiler.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "platform/core/Lists.h"
#include "platform/core/TypInfo.h"
#include "report/output/RpDefine.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"
#include "report/script/RvScriptModule.h"
#include "report/script/RvScriptTypes.h"

namespace ampwise {
namespace {

struct TCompilerClass {
  AnsiString Name;
  TScriptCompilerFactory Factory;
};

std::vector<TCompilerClass>& Compilers()
{
  // Created on first use and never deleted, so add-ons can register or unregister during static
  // initialization and shutdown whatever the order.
  static auto* compilers = new std::vector<TCompilerClass>;
  return *compilers;
}

// Sorted, without duplicates; the comparison ignores ASCII case.
struct TNameLess {
  bool operator()(const AnsiString& a, const AnsiString& b) const { return CompareText(a, b) < 0; }
};
using TNameSet = std::set<AnsiString, TNameLess>;

class TSourceWriter {
public:
  explicit TSourceWriter(TScriptModuleSource& source) : FSource(source) {}

  // Appends the text and CR LF; the line counter moves by one plus the CRs inside the text.
  void Line(const AnsiString& text = AnsiString())
  {
    FSource.Text.Write(text.data(), static_cast<int64_t>(text.size()));
    FSource.Text.Write("\r\n", 2);
    FSource.LineCount += 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), '\r'));
  }

  // "import" and the entries, two blanks in, "," after each but the last, which ends in ";".
  void Imports(const TNameSet& names)
  {
    Line();
    Line("import");
    // Counts down to pick the separator: with four names it reads 3, 2, 1, 0, and the zero gives
    // the ";". An empty set would leave "import" without a terminator, so callers pass at least
    // one name.
    size_t left = names.size();
    for (const AnsiString& name : names)
      Line("  " + name + (--left ? "," : ";"));
  }

private:
  TScriptModuleSource& FSource;
};

bool IsProjectItem(TComponent* component)
{
  return dynamic_cast<TDedaProjectItem*>(component) != nullptr;
}

// The event objects held by the published properties of `component`, in declaration order, with
// the property names.
std::vector<std::pair<AnsiString, TDedaEvent*>> EventsOf(TComponent* component)
{
  std::vector<std::pair<AnsiString, TDedaEvent*>> events;
  for (const TPropInfo* prop : component->ClassType()->Properties()) {
    if (prop->Kind() != TTypeKind::tkClass || !prop->GetObj)
      continue;
    // The cast gives null for an unset property as well as for an object of another class, so
    // neither is listed.
    if (auto* event = dynamic_cast<TDedaEvent*>(GetObjectProp(component, prop)))
      events.emplace_back(prop->Name, event);
  }
  return events;
}

}  // namespace

void RegisterScriptCompiler(const AnsiString& name, TScriptCompilerFactory factory)
{
  // Duplicate names are accepted; Compile takes the first match, so the earlier registration wins
  // until it is removed.
  Compilers().push_back({name, std::move(factory)});
}

void UnregisterScriptCompiler(const AnsiString& name)
{
  auto& compilers = Compilers();
  auto found = std::find_if(compilers.begin(), compilers.end(),
                            [&](const TCompilerClass& compiler) { return SameTextLocale(compiler.Name, name); });
  if (found != compilers.end())
    compilers.erase(found);
}

void EnumCompilers(TStrings* list)
{
  list->Clear();
  for (const TCompilerClass& compiler : Compilers())
    list->Add(compiler.Name);
}

TScriptModuleSource& TRCPUModule::SourceState()
{
  // Created on demand, so a null FSourceState tells BindEvents that there is nothing to bind.
  if (!FSourceState)
    FSourceState = std::make_shared<TScriptModuleSource>();
  return *FSourceState;
}

void TRCPUModule::BuildSource()
{
  TScriptModuleSource& source = SourceState();
  source.Text.Clear();
  source.EventNames.clear();
  source.Events.clear();
  source.LineCount = 0;
  TSourceWriter out(source);
  TDedaProjectItem* item = FOwnerItem;
  // A copy, because FName is cleared further down while the closing "end" line still needs the
  // name.
  const AnsiString moduleName = item ? ProjectItemModuleName(item) : FName;

  out.Line("module " + moduleName + ";");
  out.Line();
  out.Line("definition");

  // The set sorts and merges, so these come out as RVBASE, RVCLASS, RVDATA, SYSFUNC, and a
  // component's unit already among them is not imported twice.
  TNameSet imports = {"SYSFUNC", "RVCLASS", "RVDATA", "RVBASE"};
  const int owned = item ? item->ComponentCount() : 0;
  for (int i = 0; i < owned; ++i) {
    const AnsiString unit = ScriptClassLookup(item->Components(i)->ClassName());
    if (!unit.empty())
      imports.insert(UpperCase(unit));
  }
  out.Imports(imports);

  // The "var" heading waits for the first declaration, so an item without named components gets no
  // empty section.
  bool varWritten = false;
  auto declare = [&](TComponent* component) {
    if (!varWritten) {
      out.Line();
      out.Line("var");
      varWritten = true;
    }
    out.Line("  " + component->Name() + ": " + NearestScriptClassName(component->ClassType()) + ";");
  };
  for (int i = 0; i < owned; ++i) {
    if (!item->Components(i)->Name().empty())
      declare(item->Components(i));
  }
  if (dynamic_cast<TDedaProjectManager*>(item))
    declare(item);

  out.Line();
  out.Line("implementation");
  FName.clear();

  TNameSet items;
  if (item) {
    // A manager or report starts with its own children, any other item with its siblings. Each
    // round adds the project items at one level and climbs to the owner. For an item inside a
    // report, that gives its siblings, then the manager's items including the report, then the
    // manager.
    TComponent* start = dynamic_cast<TDedaProjectManager*>(item) || dynamic_cast<TDedaReport*>(item)
                            ? static_cast<TComponent*>(item)
                            : item->Owner();
    while (start) {
      for (int i = 0; i < start->ComponentCount(); ++i) {
        TComponent* child = start->Components(i);
        if (child != item && IsProjectItem(child))
          items.insert(ProjectItemModuleName(child));
      }
      // A null owner fails this test too, which ends the climb; the topmost level then adds its
      // own name, as no child loop reaches it.
      if (IsProjectItem(start->Owner())) {
        start = start->Owner();
      } else {
        items.insert(ProjectItemModuleName(start));
        break;
      }
    }
  }
  if (!items.empty())
    out.Imports(items);

  for (int i = 0; i < owned; ++i) {
    TComponent* component = item->Components(i);
    if (component->Name().empty())
      continue;
    for (const auto& [property, event] : EventsOf(component)) {
      event->Name = property;
      source.Events.push_back(event);
      out.Line();
      // BindEvents passes this exact string to FindID: property OnPrint of component Text1 becomes
      // Text1_OnPrint.
      source.EventNames.emplace_back(component->Name() + "_" + property, event);
      out.Line(event->BuildHeader());
      // LineCount holds finished lines, so the next one is LineCount + 1. After 20 lines
      // HeaderLine is 21; a one-line header and "begin" fill 21 and 22, and BodyLine becomes 23.
      event->HeaderLine = source.LineCount + 1;
      out.Line(event->Header);
      out.Line("begin");
      event->BodyLine = source.LineCount + 1;
      out.Line(event->Body);
      out.Line(event->BuildFooter());
    }
  }

  out.Line();
  out.Line("end " + moduleName + ";");
  source.Text.SetPosition(0);
}

void TRCPUModule::Compile(bool firstPass)
{
  TScriptModuleSource& source = SourceState();
  if (firstPass) {
    source.Compiler.reset();
    for (const TCompilerClass& compiler : Compilers()) {
      if (SameTextLocale(compiler.Name, ScriptCompilerName)) {
        // A factory that returns null ends at the same exception as a missing compiler.
        source.Compiler = compiler.Factory();
        break;
      }
    }
  }
  // Also the second phase after a first one that found no compiler.
  if (!source.Compiler)
    throw EDedaException(Translate("No script compiler is installed."));
  const AnsiString moduleName = FOwnerItem ? ProjectItemModuleName(FOwnerItem) : FName;
  // Both phases read the same stream, so each must rewind it first.
  source.Text.SetPosition(0);
  source.Compiler->Compile(source.Text, moduleName, firstPass ? 1 : 0, *this);
  // An exception from Compile skips everything from here on, so the stale mark is not cleared; the
  // next first pass replaces the compiler left behind.
  if (!firstPass)
    source.Compiler.reset();
  SetDataSize(FScope->DataSize());
  if (!firstPass) {
    // Compiled again against the imports it has now.
    FStale = false;
    FStaleBytes.clear();
  }
}

void TRCPUModule::BindEvents()
{
  if (!FSourceState)
    return;
  // Only events still held by a component of the owner item: a component freed since the source
  // was built took its events with it.
  std::unordered_set<TDedaEvent*> live;
  for (int i = 0; FOwnerItem && i < FOwnerItem->ComponentCount(); ++i) {
    for (const auto& entry : EventsOf(FOwnerItem->Components(i)))
      live.insert(entry.second);
  }
  // Recorded pointers may outlive their events, so they are compared by address and dereferenced
  // only once found in the live set. Without an owner item that set is empty and nothing is bound.
  for (const auto& [name, event] : FSourceState->EventNames) {
    if (!live.count(event))
      continue;
    // When the module has no function of that name, Position keeps its old value, but the owner is
    // still set.
    if (auto* function = dynamic_cast<TFuncID*>(FindID(name)))
      event->Position = function->EntryPosition;
    event->ModuleOwner = FOwnerItem;
  }
}

}  // namespace ampwise
