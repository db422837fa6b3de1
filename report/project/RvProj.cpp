#include "report/project/RvProj.h"

#include <climits>

namespace ampwise {

TClass TDedaReport::StaticClass()
{
  return DefineDedaClass<TDedaReport, TDedaProjectItem>("TDedaReport", [](TPropertyBuilder<TDedaReport>& p) {
    p.Property("Parameters", ClassTypeInfo<TStrings>(), &TDedaReport::Parameters, &TDedaReport::SetParameters);
    p.Property("PIVars", ClassTypeInfo<TStrings>(), &TDedaReport::PIVars, &TDedaReport::SetPIVars);
  });
}

TDedaReport::TDedaReport(TComponent* owner) : TDedaProjectItem(owner) { FReport = this; }

TClass TDedaProjectManager::StaticClass()
{
  return DefineDedaClass<TDedaProjectManager, TDedaProjectItem>(
      "TDedaProjectManager", [](TPropertyBuilder<TDedaProjectManager>& p) {
        p.Property("Parameters", ClassTypeInfo<TStrings>(), &TDedaProjectManager::Parameters,
                   &TDedaProjectManager::SetParameters);
        p.Property("PIVars", ClassTypeInfo<TStrings>(), &TDedaProjectManager::PIVars, &TDedaProjectManager::SetPIVars);
        p.Property("UnitsFactor", TypeInfoDouble(), &TDedaProjectManager::UnitsFactor,
                   &TDedaProjectManager::SetUnitsFactor);
      });
}

TDedaProjectManager::TDedaProjectManager(TComponent* owner) : TDedaProjectItem(owner) { FProject = this; }

TDedaProjectManager::~TDedaProjectManager()
{
  DropForwardRefs([](TObject*) { return true; });
}

void TDedaProjectManager::SetUnitsFactor(double value)
{
  if (value > 0)
    FUnitsFactor = value;
}

namespace {

AnsiString OwnerKey(TComponent* component, const AnsiString& name)
{
  return (component->Owner() ? component->Owner()->Name() : AnsiString()) + "." + name;
}

}  // namespace

void TDedaProjectManager::AddForwardRef(const AnsiString& name, TComponent* root, int index, const TPropInfo* prop,
                                        TObject* instance)
{
  const AnsiString key = Pos(".", name) > 0 ? name : (root ? root->Name() : AnsiString()) + "." + name;
  if (!FForwardRefs) {
    FForwardRefs = std::make_unique<TStringList>();
    FForwardRefs->SetSorted(true);
    FForwardRefs->SetDuplicates(TDuplicates::dupAccept);
  }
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
  if (const int dot = Pos(".", name); dot > 0) {
    const AnsiString ownerName = Copy(name, 1, dot - 1);
    componentName = Copy(name, dot + 1, INT_MAX);
    owner = nullptr;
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
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvProjComponents);
  }
}

}  // namespace ampwise
