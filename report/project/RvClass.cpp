/*
 * Implements the base of the report component tree and the seams through which a script run time
 * and a designer plug in. Components are linked twice: the owner chain, walked once in the
 * constructor, gives page, report and project, while the parent's child list drives print order,
 * run events, load steps and destruction. Events find their script through the project item that
 * holds the compiled module, push their parameters and run it at a stored position. Hooks are
 * global function variables tested at each use, so the code also runs without them. Container
 * destructors must free children themselves, before the base destructor runs.
 */
#include "report/project/RvClass.h"

#include <algorithm>
#include <utility>

#include "platform/core/Hooks.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/project/RpDeda.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvProj.h"

namespace ampwise {

// ---- hooks and globals ----

std::function<void(const AnsiString&, const AnsiString&)> RegisterPageProc;
std::function<void(const AnsiString&, TDedaClassList)> RegisterClassesProc;
std::function<void(const AnsiString&, TDedaClassList)> RegisterScriptClassesProc;
std::function<void(const AnsiString&, TClass)> RegisterDataObjectProc;
std::function<void(const AnsiString&, AnsiString&)> ScriptClassProc;
std::function<void(TDedaComponent*, const AnsiString&)> RenameProc;
std::function<void(TDedaComponent*)> AddComponentProc;
std::function<void(TDedaComponent*)> DeleteComponentProc;
std::function<void(TDedaProjectItem*, bool)> ActivateItemProc;
std::function<void(TDedaCompileStatus*)> CompileStatusProc;
std::function<std::unique_ptr<TDedaModule>(TStream*, TDedaProjectItem*, TDedaProjectItem*)> CreateModuleProc;
std::function<void(TDedaProjectItem*)> InitModuleDataProc;
std::function<void(TDedaModule*)> LinkModuleProc;
std::function<void(TDedaNativeFunction, const AnsiString&, const AnsiString&)> RegisterNativeProc;
std::function<void(const AnsiString&, const AnsiString&)> UnregisterNativeProc;
std::function<void(TStrings*)> EnumCompilersProc;

bool Designing = false;
TObject* CurrentDesigner = nullptr;
TDedaComponent* CurrentSplitBand = nullptr;
bool ReportRunning = false;
TDedaProjectManager* CurrentProjectManager = nullptr;
TDedaModule* CompilingModule = nullptr;

// The OfComponentRef, OfString and OfExtended parameters hold an address and not a value, so the
// field must stay alive until the module has run; a script can write back through it.
TDedaModuleParam TDedaModuleParam::OfComponentRef(TDedaComponent** field)
{
  TDedaModuleParam p;
  p.Kind = TKind::ComponentRef;
  p.ComponentRef = field;
  return p;
}

TDedaModuleParam TDedaModuleParam::OfString(AnsiString* field)
{
  TDedaModuleParam p;
  p.Kind = TKind::String;
  p.String = field;
  return p;
}

TDedaModuleParam TDedaModuleParam::OfExtended(long double* field)
{
  TDedaModuleParam p;
  p.Kind = TKind::Extended;
  p.Extended = field;
  return p;
}

TDedaModuleParam TDedaModuleParam::OfComponent(TComponent* value)
{
  TDedaModuleParam p;
  p.Kind = TKind::Component;
  p.Component = value;
  return p;
}

// ---- registration ----

namespace {

struct TRegistration {
  AnsiString Name;
  TRegistrationProc Proc;
};

// A function-local static is built on the first call, so units that register during static
// initialisation can use the list whatever their initialisation order.
std::vector<TRegistration>& RegistrationList()
{
  static std::vector<TRegistration> list;
  return list;
}

}  // namespace

void AddRegistrationProc(const AnsiString& name, TRegistrationProc proc)
{
  RegistrationList().push_back({name, std::move(proc)});
}

void RunRegistrationProcs(std::string_view name)
{
  // A procedure may register further ones; they run too when they match.
  auto& list = RegistrationList();
  // The loop goes by index because push_back in a called procedure may move the vector's storage,
  // which would invalidate iterators.
  for (size_t i = 0; i < list.size(); ++i)
    if (name == "*" || SameText(list[i].Name, name)) {
      // The procedure is copied before the call: if it registers another one, the vector may
      // reallocate and destroy the function object that is still running.
      TRegistrationProc proc = list[i].Proc;
      if (proc)
        proc();
    }
}

void RegisterDedaComponents(const AnsiString& page, const AnsiString& caption, const AnsiString& unitName,
                            TDedaClassList classes)
{
  if (RegisterPageProc)
    RegisterPageProc(page, caption);
  RegisterComponentClasses(page, classes);
  RegisterScriptClasses(unitName, classes);
}

void RegisterComponentClasses(const AnsiString& page, TDedaClassList classes)
{
  // The hook replaces the class registry instead of adding to it: while it is set, these classes
  // are not passed to RegisterClass here.
  if (RegisterClassesProc) {
    RegisterClassesProc(page, classes);
    return;
  }
  for (TClass cls : classes)
    RegisterClass(cls);
}

void RegisterScriptClasses(const AnsiString& unitName, TDedaClassList classes)
{
  // A registration made while the hook is empty is dropped and not queued, so the hook has to be
  // assigned before the registration procedures run.
  if (RegisterScriptClassesProc)
    RegisterScriptClassesProc(unitName, classes);
}

void RegisterDataObject(const AnsiString& caption, TClass cls)
{
  if (RegisterDataObjectProc)
    RegisterDataObjectProc(caption, cls);
}

AnsiString ScriptClassLookup(const AnsiString& className)
{
  AnsiString result;
  // The hook fills the result by reference; a result left empty means that the class is unknown to
  // the script side.
  if (ScriptClassProc)
    ScriptClassProc(className, result);
  return result;
}

// Climbs from the class itself to the root and returns the name of the first class with a
// non-empty lookup, not the text the lookup gave. A null class skips the loop and gives an empty
// name, which BuildHeader uses for an event without a sender.
AnsiString NearestScriptClassName(TClass cls)
{
  for (TClass c = cls; c; c = c->ClassParent())
    if (!ScriptClassLookup(c->ClassName()).empty())
      return c->ClassName();
  return "";
}

void RegisterNativeFunction(TDedaNativeFunction code, const AnsiString& name, const AnsiString& moduleName)
{
  if (RegisterNativeProc)
    RegisterNativeProc(code, name, moduleName);
}

std::unique_ptr<TDedaModule> CreateScriptModule(TStream* stream, TDedaProjectItem* item, TDedaProjectItem* ownerItem)
{
  if (!CreateModuleProc)
    return nullptr;
  return CreateModuleProc(stream, item, ownerItem);
}

void LinkScriptModule(TDedaModule* module)
{
  if (LinkModuleProc)
    LinkModuleProc(module);
}

void InitScriptModuleData(TDedaProjectItem* item)
{
  if (InitModuleDataProc)
    InitModuleDataProc(item);
}

// An item "Page1" owned by a report "Report1" gives "Report1_Page1", which keeps pages of the same
// name in two reports apart; owned by the project manager it gives plain "Page1".
AnsiString ProjectItemModuleName(TComponent* component)
{
  TComponent* owner = component->Owner();
  if (Is<TDedaProjectItem>(owner) && !Is<TDedaProjectManager>(owner))
    return owner->Name() + "_" + component->Name();
  return component->Name();
}

namespace {

void RegisterRvClassComponents()
{
  // The arrays are static, so the spans made from them stay valid even if a hook keeps them after
  // the call.
  static const TClass components[] = {TDedaPage::StaticClass()};
  static const TClass scriptClasses[] = {TDedaComponent::StaticClass(),          TDedaControl::StaticClass(),
                                         TDedaContainerControl::StaticClass(),   TDedaContainerComponent::StaticClass(),
                                         TDedaProjectItem::StaticClass(),        TDedaPage::StaticClass()};
  RegisterComponentClasses("", components);
  RegisterScriptClasses("RvClass", scriptClasses);
  // The report project object is read by class name from the forms that hold it.
  RegisterClass(TRvProject::StaticClass());
}

}  // namespace

void InitRvClassUnit()
{
  // Without the flag a second call would append the entry again, and RunRegistrationProcs would
  // run it twice. Nothing is registered with the hooks yet; that happens when the list is run.
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvClassComponents);
  }
}

bool ClassIsShared(TClass cls)
{
  // The cast asks whether the class type was made by DefineDedaClass; a null class also fails it
  // and counts as not shared.
  auto* deda = dynamic_cast<const TDedaClassInfo*>(cls);
  return deda && deda->IsSharedClass();
}

bool ClassAcceptsParent(TClass cls, TClass parentClass)
{
  auto* deda = dynamic_cast<const TDedaClassInfo*>(cls);
  return !deda || deda->AcceptParent(parentClass);
}

// ---- auxiliary classes ----

TClass TDedaComponentList::StaticClass()
{
  return DefineClass<TDedaComponentList, TList>("TDedaComponentList");
}

void TDedaComponentList::AssignList(const TDedaComponentList* source)
{
  // Without this test, assigning a list to itself would clear the entries before they are copied.
  if (source == this)
    return;
  TList::Clear();
  if (source)
    for (int i = 0; i < source->Count(); ++i)
      Add(source->Items(i));
}

TClass TDedaPersistentList::StaticClass()
{
  return DefineClass<TDedaPersistentList, TList>("TDedaPersistentList");
}

// Clear has to be called here: once the base destructor runs, a virtual call no longer reaches
// this class's version and the items would leak.
TDedaPersistentList::~TDedaPersistentList() { Clear(); }

void TDedaPersistentList::Clear()
{
  // Each entry leaves the list before its object is freed, so an item's destructor never finds a
  // freed pointer in the list. Going from the end avoids shifting the remaining entries.
  while (Count() > 0) {
    auto* item = static_cast<TPersistent*>(Items(Count() - 1));
    Delete(Count() - 1);
    delete item;
  }
}

// The new object is not added to the list here; the caller has to add it or free it.
TPersistent* TDedaPersistentList::CreateItem(const AnsiString& className, TComponent* owner)
{
  TClass cls = FindClass(className);
  if (cls->Abstract())
    return nullptr;
  // Components are tested first because they are persistents too; the later branch would create
  // them without their owner.
  if (cls->InheritsFrom(TComponent::StaticClass())) {
    auto* component = As<TComponent>(cls->Create(owner));
    // The list owns its items: the owner must not free this one too.
    if (component->Owner())
      component->Owner()->RemoveComponent(component);
    return component;
  }
  if (cls->InheritsFrom(TPersistent::StaticClass()))
    return As<TPersistent>(cls->Create(nullptr));
  return nullptr;
}

TDedaMethodList::~TDedaMethodList() { Clear(); }

// The list owns a heap copy of the method. Duplicates are kept: a listener added twice is called
// twice and takes two RemoveMethod calls to go.
void TDedaMethodList::AddMethod(const TDedaMethod& method) { Add(new TDedaMethod(method)); }

void TDedaMethodList::RemoveMethod(const TDedaMethod& method)
{
  for (int i = Count() - 1; i >= 0; --i) {
    auto* entry = static_cast<TDedaMethod*>(Items(i));
    if (*entry == method) {
      Delete(i);
      delete entry;
      return;
    }
  }
}

void TDedaMethodList::RemoveObject(TObject* object)
{
  // Running backwards keeps the indexes of the entries still to be visited unchanged when one is
  // deleted.
  for (int i = Count() - 1; i >= 0; --i) {
    auto* entry = static_cast<TDedaMethod*>(Items(i));
    if (entry->Data == object) {
      Delete(i);
      delete entry;
    }
  }
}

void TDedaMethodList::ReplaceObject(TObject* oldObject, TObject* newObject)
{
  // Entries are changed in place, so the calling order stays the same. A null new object keeps the
  // listener, which is then called with null data.
  for (int i = 0; i < Count(); ++i) {
    auto* entry = static_cast<TDedaMethod*>(Items(i));
    if (entry->Data == oldObject)
      entry->Data = newObject;
  }
}

void TDedaMethodList::Clear()
{
  while (Count() > 0) {
    // The list stores untyped pointers, so the entry must be cast back to its real type before it
    // is deleted.
    auto* entry = static_cast<TDedaMethod*>(Items(Count() - 1));
    Delete(Count() - 1);
    delete entry;
  }
}

void NotifyListeners(TDedaMethodList* list, TObject* sender, TObject* parameter)
{
  if (!list)
    return;
  for (int i = 0; i < list->Count(); ++i) {
    // The entry is copied, so a listener that removes its own entry does not free what this call
    // is using. The count is read again on each pass, so listeners added meanwhile are called as
    // well.
    TDedaMethod method = list->Method(i);
    if (method.Code)
      method.Code(method.Data, sender, parameter);
  }
}

TClass TDedaFont::StaticClass()
{
  return DefineClass<TDedaFont, TFont>("TDedaFont", [](TPropertyBuilder<TDedaFont>& p) {
    p.Property("Height", TypeInfoInteger(), &TDedaFont::Height, &TDedaFont::SetHeight).Stored(false);
    p.Property("Size", TypeInfoInteger(), &TDedaFont::Size, &TDedaFont::SetSize);
  });
}

// ---- events ----

TClass TDedaEvent::StaticClass()
{
  return DefineClass<TDedaEvent, TPersistent>("TDedaEvent", [](TPropertyBuilder<TDedaEvent>& p) {
    p.Property("Body", TypeInfoAnsiString(), &TDedaEvent::Body, &TDedaEvent::Body);
    p.Property("Header", TypeInfoAnsiString(), &TDedaEvent::Header, &TDedaEvent::Header);
    p.Property("ModuleOwner", ClassTypeInfo<TDedaProjectItem>(), &TDedaEvent::ModuleOwner, &TDedaEvent::ModuleOwner);
    p.Property("Position", TypeInfoInteger(), &TDedaEvent::Position, &TDedaEvent::Position);
    p.Property("Name", TypeInfoAnsiString(), &TDedaEvent::Name, &TDedaEvent::Name);
  });
}

// The module is looked up at each use and not cached, so an event follows its item when SetModule
// replaces the module.
TDedaModule* TDedaEvent::OwnerModule() const { return ModuleOwner ? ModuleOwner->Module() : nullptr; }

void TDedaEvent::Execute()
{
  TDedaModule* module = OwnerModule();
  if (!module)
    return;
  // A suspended run still has the parameters of its first firing; only a fresh start pushes new
  // ones.
  if (!FSuspendState) {
    // Sender goes first because BuildHeader declares Self as the first parameter; PushParams then
    // adds the rest in declaration order.
    module->PushParam(TDedaModuleParam::OfComponentRef(&Sender));
    PushParams();
  }
  // The module fills or empties the suspend state through this reference, and the next firing
  // decides by it between a fresh start and a resumption.
  module->Execute(Position, FSuspendState);
  if (FSuspendState && !CanSuspend()) {
    // The state is dropped, so the next firing starts the code afresh.
    FSuspendState.reset();
    RaiseDedaError(Translate("Suspend call not valid in this event."));
  }
}

void TDedaEvent::PushParam(const TDedaModuleParam& param)
{
  if (TDedaModule* module = OwnerModule())
    module->PushParam(param);
}

// Builds the comment and declaration that open the handler. For a sender Page1 of class TDedaPage,
// known to the script side, OnBeforePrint gives "function Page1_OnBeforePrint(Self: TDedaPage);".
// A string event appends its declaration, as in "(Self: TDedaPage; var Value: string);".
AnsiString TDedaEvent::BuildHeader()
{
  const AnsiString sender = Sender ? Sender->Name() : AnsiString();
  AnsiString header = "\r\n{ Event for " + sender + "." + Name + " }\r\n\r\nfunction " + sender + "_" + Name +
                      "(Self: " + NearestScriptClassName(Sender ? Sender->ClassType() : nullptr);
  const AnsiString decl = GetParamDecl();
  if (!decl.empty())
    header += "; " + decl;
  return header + ");";
}

AnsiString TDedaEvent::BuildFooter()
{
  // The name is put together as in BuildHeader, so both must change together: "end
  // Page1_OnBeforePrint;" closes the function above.
  return "end " + (Sender ? Sender->Name() : AnsiString()) + "_" + Name + ";";
}

// Sender, Name and ModuleOwner are left alone, so the target event stays tied to its own
// component; a suspended run is not copied either.
void TDedaEvent::AssignTo(TPersistent* dest) const
{
  if (auto* event = dynamic_cast<TDedaEvent*>(dest)) {
    event->Header = Header;
    event->Body = Body;
    event->Position = Position;
    return;
  }
  TPersistent::AssignTo(dest);
}

TClass TDedaSimpleEvent::StaticClass()
{
  return DefineClass<TDedaSimpleEvent, TDedaEvent>("TDedaSimpleEvent", [](TPropertyBuilder<TDedaSimpleEvent>& p) {
    p.Property("Sender", ClassTypeInfo<TDedaComponent>(), &TDedaSimpleEvent::Sender, &TDedaSimpleEvent::Sender);
  });
}

TClass TDedaStringEvent::StaticClass()
{
  return DefineClass<TDedaStringEvent, TDedaSimpleEvent>("TDedaStringEvent", [](TPropertyBuilder<TDedaStringEvent>& p) {
    p.Property("Value", TypeInfoAnsiString(), &TDedaStringEvent::Value, &TDedaStringEvent::Value);
  });
}

// The address of Value is passed, matching "var Value" in the declaration: what the script assigns
// is in the field once Execute returns.
void TDedaStringEvent::PushParams() { PushParam(TDedaModuleParam::OfString(&Value)); }

TClass TDedaFloatEvent::StaticClass()
{
  return DefineClass<TDedaFloatEvent, TDedaSimpleEvent>("TDedaFloatEvent", [](TPropertyBuilder<TDedaFloatEvent>& p) {
    p.Property("Value", TypeInfoExtended(), &TDedaFloatEvent::Value, &TDedaFloatEvent::Value);
  });
}

void TDedaFloatEvent::PushParams() { PushParam(TDedaModuleParam::OfExtended(&Value)); }

// ---- TDedaComponent ----

TClass TDedaComponent::StaticClass()
{
  return DefineDedaClass<TDedaComponent, TComponent>("TDedaComponent", [](TPropertyBuilder<TDedaComponent>& p) {
    p.Property("Locked", TypeInfoBoolean(), &TDedaComponent::Locked, &TDedaComponent::SetLocked).Default(false);
    p.Property("DevLocked", TypeInfoBoolean(), &TDedaComponent::DevLocked, &TDedaComponent::SetDevLocked)
        .Default(false);
    p.Property("Visible", TypeInfoBoolean(), &TDedaComponent::Visible, &TDedaComponent::SetVisible).Default(true);
    PublishEvent(p, "OnBeforeReport", &TDedaComponent::FOnBeforeReport);
    PublishEvent(p, "OnAfterReport", &TDedaComponent::FOnAfterReport);
    PublishEvent(p, "OnBeforePrint", &TDedaComponent::FOnBeforePrint);
    PublishEvent(p, "OnAfterPrint", &TDedaComponent::FOnAfterPrint);
  });
}

TDedaComponent::TDedaComponent(TComponent* owner) : TComponent(owner)
{
  // Only a direct owner counts as the page; an owner further up the chain is not searched for one.
  FPage = dynamic_cast<TDedaPage*>(owner);
  // The search starts at the owner itself and stops at the nearest match. A page owned by a report
  // in a project thus gives its components all three links, while a component without an owner
  // gets none.
  for (TComponent* c = owner; c; c = c->Owner())
    if (auto* project = dynamic_cast<TDedaProjectManager*>(c)) {
      FProject = project;
      break;
    }
  for (TComponent* c = owner; c; c = c->Owner())
    if (auto* report = dynamic_cast<TDedaReport*>(c)) {
      FReport = report;
      break;
    }
  // A null old component announces a new one. The object is still under construction here, so a
  // receiver that casts it sees a TDedaComponent and not its final class.
  if (ampwise::Designing && CurrentProjectManager)
    CurrentProjectManager->ReplaceReference(nullptr, this);
}

TDedaComponent::~TDedaComponent()
{
  BeginDestroy();
  // Containers free their children in their own destructors, while their child lists exist.
  SetParent(nullptr);
}

// Container destructors call this while the children still exist, and the base destructor calls it
// again; the flag lets the notifications go out only once.
void TDedaComponent::BeginDestroy()
{
  if (FDestroyStarted)
    return;
  FDestroyStarted = true;
  // The manager is not asked to update references while it is itself the object being destroyed.
  if (ampwise::Designing && CurrentProjectManager && CurrentProjectManager != this)
    CurrentProjectManager->ReplaceReference(this, nullptr);
  if (DeleteComponentProc && !ReportRunning)
    DeleteComponentProc(this);
}

namespace {

// Each word stands between backquotes so that only whole names match: "End" is searched as "`END`"
// and found, "Ending" as "`ENDING`" and not found.
constexpr std::string_view ScriptKeywords = "`IMPORT`CONST`TYPE`VAR`FUNCTION`IMPLEMENTATION`END`CREATION`DESTRUCTION`";

}  // namespace

// A refused name leaves the old one in place without an error, so a caller that depends on the
// change must compare Name() afterwards, as TDedaProjectItem::SetName does. The rename hook is
// called after the base class has taken the name.
void TDedaComponent::SetName(const AnsiString& name)
{
  if (ampwise::Designing && name.empty())
    return;
  if (Pos('`' + UpperCase(name) + '`', ScriptKeywords) > 0)  // chars: GCC 12 warns falsely (-Wrestrict)
    return;
  TComponent::SetName(name);
  if (RenameProc)
    RenameProc(this, name);
  Invalidate();
}

void TDedaComponent::SetVisible(bool value)
{
  if (value == FVisible)
    return;
  // The change goes through the virtual Show and Hide, so a derived class can react to it; setting
  // FVisible directly would bypass that.
  if (value)
    Show();
  else
    Hide();
}

TComponent* TDedaComponent::GetParentComponent() const { return FParent; }

void TDedaComponent::SetParentComponent(TComponent* parent)
{
  // A null parent or one that is no report component is ignored, so this call cannot detach a
  // component; SetParent(nullptr) does.
  if (auto* deda = dynamic_cast<TDedaComponent*>(parent))
    SetParent(deda);
}

// The four order methods only pass a mode to the parent, and without a parent they do nothing. The
// front is the end of the child list, which is also printed last.
void TDedaComponent::MoveForward()
{
  if (FParent)
    FParent->ChangeChildOrder(this, coMoveForward);
}

void TDedaComponent::MoveBehind()
{
  if (FParent)
    FParent->ChangeChildOrder(this, coMoveBehind);
}

void TDedaComponent::BringToFront()
{
  if (FParent)
    FParent->ChangeChildOrder(this, coBringToFront);
}

void TDedaComponent::SendToBack()
{
  if (FParent)
    FParent->ChangeChildOrder(this, coSendToBack);
}

// Lengths are kept in inches; without a project there is no unit to convert to, and they stay inches.
double TDedaComponent::XU2I(double value) const { return FProject ? value / FProject->UnitsFactor() : value; }
// With a factor of 2.54, 5.08 units become 2 inches here, and XI2U and YI2U turn 2 inches back
// into 5.08 units.
double TDedaComponent::YU2I(double value) const { return FProject ? value / FProject->UnitsFactor() : value; }
double TDedaComponent::XI2U(double value) const { return FProject ? value * FProject->UnitsFactor() : value; }
double TDedaComponent::YI2U(double value) const { return FProject ? value * FProject->UnitsFactor() : value; }

void TDedaComponent::Invalidate()
{
  // Only a designer repaints; this program has none.
}

// The qualified name is needed here and in AcceptParent: unqualified, the lookup would stop at the
// static member of the same name, which takes no class to ask about.
bool TDedaComponent::IsSharedClass() const { return ampwise::ClassIsShared(ClassType()); }

bool TDedaComponent::AcceptParent(TClass parentClass) const { return ampwise::ClassAcceptsParent(ClassType(), parentClass); }

// The base looks only at the flag that containers set in their constructors; the class of the
// child plays no part.
bool TDedaComponent::AcceptChild(TClass childClass) const { return (ComponentFlags & cfAcceptsChildren) != 0; }

void TDedaComponent::DestroyChildren()
{
  // The child is unlisted before it is freed, which makes the loop end. Its destructor asks the
  // parent to remove it once more, so RemoveChild must accept a child that is no longer listed.
  while (ChildCount() > 0) {
    TDedaComponent* child = GetChild(ChildCount() - 1);
    RemoveChild(child);
    delete child;
  }
}

void TDedaComponent::PostLoad()
{
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->PostLoad();
}

void TDedaComponent::SetParent(TDedaComponent* parent)
{
  // The old link is cut first, so giving the current parent again moves the component to the end
  // of the child list. If the new parent refuses by raising, the component is left without a
  // parent.
  if (FParent)
    FParent->RemoveChild(this);
  FParent = nullptr;
  if (parent) {
    // The parent is taken only once it has listed the child, so a refusing parent is never left
    // referred to.
    parent->AddChild(this);
    FParent = parent;
  }
}

void TDedaComponent::AddChild(TDedaComponent* child)
{
  throw EDedaClass(Format(Translate("Class cannot accept children classes: \"%s\""), {ClassName()}));
}

// The result is 0 for the first child and also for a component without a parent; check Parent()
// where the difference matters.
int TDedaComponent::ChildIndex() const
{
  if (FParent)
    for (int i = 0; i < FParent->ChildCount(); ++i)
      if (FParent->GetChild(i) == this)
        return i;
  return 0;
}

// A component without children counts as finished; the search stops at the first child that is
// not.
bool TDedaComponent::IsFinished()
{
  for (int i = 0; i < ChildCount(); ++i)
    if (!GetChild(i)->IsFinished())
      return false;
  return true;
}

void TDedaComponent::Fire(TDedaEvent* event)
{
  if (event)
    event->Execute();
}

// The component's own event comes before those of its children, and AfterReport reverses this, so
// a parent's pair of events encloses everything that its children do.
void TDedaComponent::BeforeReport()
{
  Fire(FOnBeforeReport.get());
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->BeforeReport();
}

void TDedaComponent::AfterReport()
{
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->AfterReport();
  Fire(FOnAfterReport.get());
}

void TDedaComponent::BeforePrint() { Fire(FOnBeforePrint.get()); }

void TDedaComponent::AfterPrint() { Fire(FOnAfterPrint.get()); }

void TDedaComponent::InitData()
{
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->InitData();
}

void TDedaComponent::DoneData()
{
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->DoneData();
}

// The base holds no references to update and only passes the call down. A null old component
// stands for an addition, a null new one for a removal.
void TDedaComponent::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->ReplaceReference(oldComponent, newComponent);
}

void TDedaComponent::SaveDesigned()
{
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->SaveDesigned();
}

void TDedaComponent::RestoreDesigned()
{
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->RestoreDesigned();
}

void TDedaComponent::SaveAdjusted()
{
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->SaveAdjusted();
}

void TDedaComponent::RestoreAdjusted()
{
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->RestoreAdjusted();
}

void TDedaComponent::Print(TBaseReport* report)
{
  // The event runs before the visibility test, so its script can still show or hide the component
  // for this print. A hidden one skips its children and OnAfterPrint as well.
  BeforePrint();
  if (!IsVisible())
    return;
  PrintSelf(report);
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->Print(report);
  AfterPrint();
}

bool TDedaComponent::ShowInDesigner(TDedaComponent* control)
{
  // The question climbs the parent chain; unless an override answers on the way, the topmost
  // component says yes.
  return FParent ? FParent->ShowInDesigner(control) : true;
}

// ---- containers ----

TDedaComponent* TDedaChildList::Child(int index) const
{
  // An index out of range gives null instead of reading outside the vector.
  return index >= 0 && index < Count() ? FChildren[static_cast<size_t>(index)] : nullptr;
}

void TDedaChildList::Remove(TDedaComponent* child)
{
  auto it = std::find(FChildren.begin(), FChildren.end(), child);
  if (it != FChildren.end())
    FChildren.erase(it);
}

// Finds the child's index, works out a target and moves it there. In A B C, moving A forward gives
// target 1 and B A C; bringing A to the front gives target 2 and B C A.
bool TDedaChildList::ChangeOrder(TDedaComponent* child, int mode)
{
  auto it = std::find(FChildren.begin(), FChildren.end(), child);
  const int index = it == FChildren.end() ? -1 : static_cast<int>(it - FChildren.begin());
  int target;
  switch (mode) {
  case coSendToBack: target = 0; break;
  case coMoveBehind: target = index - 1; break;
  case coMoveForward: target = index + 1; break;
  // Any mode not listed above acts as coBringToFront.
  default: target = Count() - 1; break;
  }
  // An absent child has index -1, for which coMoveForward would compute the valid-looking target
  // 0, so the index needs its own test. Moving the last child forward or the first one behind ends
  // here too.
  if (index < 0 || target < 0 || target >= Count() || target == index)
    return false;
  FChildren.erase(FChildren.begin() + index);
  // The target is an index in the list after the erase; for the last place it equals the shortened
  // size, which insert accepts as the end.
  FChildren.insert(FChildren.begin() + target, child);
  return true;
}

TClass TDedaContainerControl::StaticClass()
{
  return DefineDedaClass<TDedaContainerControl, TDedaControl>("TDedaContainerControl");
}

TDedaContainerControl::TDedaContainerControl(TComponent* owner) : TDedaControl(owner)
{
  ComponentFlags |= cfAcceptsChildren;
}

TDedaContainerControl::~TDedaContainerControl()
{
  BeginDestroy();
  // This has to happen here: in the base destructor the virtual ChildCount already answers 0, and
  // the children would be missed.
  DestroyChildren();
}

void TDedaContainerControl::DestroyChildren()
{
  TDedaComponent::DestroyChildren();
  // The list object goes only after the last child, since each child's destructor still calls
  // RemoveChild on it.
  FChildren.reset();
}

// Creates the list at the first child, so elsewhere a null list means no children. It neither
// checks for duplicates nor sets the child's parent; SetParent is the call that keeps both sides
// in step.
void TDedaContainerControl::AddChild(TDedaComponent* child)
{
  if (!FChildren)
    FChildren = std::make_unique<TDedaChildList>();
  FChildren->Add(child);
}

void TDedaContainerControl::RemoveChild(TDedaComponent* child)
{
  if (FChildren)
    FChildren->Remove(child);
}

TDedaComponent* TDedaContainerControl::GetChild(int index) const { return FChildren ? FChildren->Child(index) : nullptr; }

int TDedaContainerControl::ChildCount() const { return FChildren ? FChildren->Count() : 0; }

void TDedaContainerControl::ChangeChildOrder(TDedaComponent* child, int mode)
{
  // Repaints the container after a real move of a control; children without a position have no
  // place in the z order to redraw.
  if (FChildren && FChildren->ChangeOrder(child, mode) && Is<TDedaControl>(child))
    Invalidate();
}

TClass TDedaContainerComponent::StaticClass()
{
  return DefineDedaClass<TDedaContainerComponent, TDedaComponent>("TDedaContainerComponent");
}

TDedaContainerComponent::TDedaContainerComponent(TComponent* owner) : TDedaComponent(owner)
{
  ComponentFlags |= cfAcceptsChildren;
}

TDedaContainerComponent::~TDedaContainerComponent()
{
  BeginDestroy();
  // As in the container control, the children must be freed while this class's overrides are still
  // in force.
  DestroyChildren();
}

void TDedaContainerComponent::DestroyChildren()
{
  TDedaComponent::DestroyChildren();
  FChildren.reset();
}

void TDedaContainerComponent::AddChild(TDedaComponent* child)
{
  if (!FChildren)
    FChildren = std::make_unique<TDedaChildList>();
  FChildren->Add(child);
}

void TDedaContainerComponent::RemoveChild(TDedaComponent* child)
{
  if (FChildren)
    FChildren->Remove(child);
}

TDedaComponent* TDedaContainerComponent::GetChild(int index) const
{
  return FChildren ? FChildren->Child(index) : nullptr;
}

int TDedaContainerComponent::ChildCount() const { return FChildren ? FChildren->Count() : 0; }

void TDedaContainerComponent::ChangeChildOrder(TDedaComponent* child, int mode)
{
  // This container has no area of its own, so the moved control is repainted instead.
  if (FChildren && FChildren->ChangeOrder(child, mode))
    if (auto* control = dynamic_cast<TDedaControl*>(child))
      control->Invalidate();
}

// ---- project items ----

TClass TDedaProjectItem::StaticClass()
{
  return DefineDedaClass<TDedaProjectItem, TDedaContainerComponent>(
      "TDedaProjectItem", [](TPropertyBuilder<TDedaProjectItem>& p) {
        p.Property("CompileNeeded", TypeInfoBoolean(), &TDedaProjectItem::CompileNeeded,
                   &TDedaProjectItem::SetCompileNeeded);
        p.Property("Description", TypeInfoAnsiString(), &TDedaProjectItem::Description,
                   &TDedaProjectItem::SetDescription);
        // The display name takes the item's name when the record is read: an emptied one is
        // written, or it would come back as the name.
        StoreEmptyText(p.Property("FullName", TypeInfoAnsiString(), &TDedaProjectItem::FullName,
                                  &TDedaProjectItem::SetFullName)
                           .Stored([](TDedaProjectItem& item) { return !item.FullName().empty() || !item.Name().empty(); })
                           .Info());
      });
}

TDedaProjectItem::TDedaProjectItem(TComponent* owner)
    : TDedaContainerComponent(owner), FParameters(std::make_unique<TStringList>()),
      FPIVars(std::make_unique<TStringList>())
{
}

TDedaProjectItem::~TDedaProjectItem()
{
  // The children go while the item's module and lists still exist; the module goes while the item
  // is whole, since its drop from the other modules' imports visits every item of the project.
  BeginDestroy();
  // The base container destructor repeats both calls; by then the flag is set and no children are
  // left, so they do nothing.
  DestroyChildren();
  FModule.reset();
}

// Copies the lines and then cleans them: "<Date>=1" becomes "_Date_=1". Only lines that changed
// are written back.
void TDedaProjectItem::SetParameters(TStrings* value)
{
  if (value == FParameters.get())
    return;
  FParameters->Assign(value);
  for (int i = 0; i < FParameters->Count(); ++i) {
    AnsiString line = FParameters->Strings(i);
    std::replace(line.begin(), line.end(), '<', '_');
    std::replace(line.begin(), line.end(), '>', '_');
    if (line != FParameters->Strings(i))
      FParameters->SetStrings(i, line);
  }
}

void TDedaProjectItem::SetPIVars(TStrings* value)
{
  if (value != FPIVars.get())
    FPIVars->Assign(value);
}

void TDedaProjectItem::SetModule(std::unique_ptr<TDedaModule> module)
{
  // The previous module is freed here. The stored bytes go with it, so after a null module is set
  // DefineProperties reports no data and no stale module is saved.
  FModule = std::move(module);
  FModuleBytes.reset();
}

void TDedaProjectItem::SetCompileNeeded(bool value)
{
  // The stored flag follows the "Module" entry in a record; a module that could not be read has
  // marked the item already, and that mark holds.
  if (!value && FModuleFailed && (ComponentFlags & cfLoading))
    return;
  FCompileNeeded = value;
  // Only true is passed up, since other items may still need compiling when this one no longer
  // does. The comparison with this keeps a project manager that is its own project from calling
  // itself without end.
  if (value && FProject && FProject != this)
    FProject->SetCompileNeeded(true);
}

void TDedaProjectItem::SetName(const AnsiString& name)
{
  // FullName follows only a rename that took place.
  const AnsiString oldName = Name();
  TDedaComponent::SetName(name);
  // An item "Report1" whose FullName is also "Report1" carries it along when renamed to "Sales"; a
  // FullName of "Year sales" stays. A new item has both empty, so its first name fills FullName
  // too.
  if (Name() != oldName && FFullName == oldName)
    FFullName = Name();
}

void TDedaProjectItem::Open()
{
  if (FActive)
    return;
  // The flag is set before the hook runs, so a hook that calls Open again returns at once; Close
  // works the same way.
  FActive = true;
  if (ActivateItemProc)
    ActivateItemProc(this, true);
}

void TDedaProjectItem::Close()
{
  if (!FActive)
    return;
  FActive = false;
  if (ActivateItemProc)
    ActivateItemProc(this, false);
}

void TDedaProjectItem::SetActive(bool value)
{
  if (value == FActive)
    return;
  if (value)
    Open();
  else
    Close();
}

void TDedaProjectItem::InitModuleData()
{
  InitScriptModuleData(this);
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* item = dynamic_cast<TDedaProjectItem*>(GetChild(i)))
      item->InitModuleData();
}

void TDedaProjectItem::PostLoad()
{
  // Imports name the modules of other items, which may not have been read yet while ReadModule
  // runs, so they are bound in this later pass.
  if (FModule)
    FModule->BindImports();
  TDedaContainerComponent::PostLoad();
}

void TDedaProjectItem::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaContainerComponent::ReplaceReference(oldComponent, newComponent);
  auto* oldItem = dynamic_cast<TDedaProjectItem*>(oldComponent);
  // Imports are touched only when an item is replaced by another component; a plain removal passes
  // a null new component and skips this step.
  if (FModule && oldItem && newComponent) {
    auto* newItem = dynamic_cast<TDedaProjectItem*>(newComponent);
    FModule->DropImport(oldItem->Module(), newItem ? newItem->Module() : nullptr);
  }
}

void TDedaProjectItem::DefineProperties(TFiler* filer)
{
  TDedaContainerComponent::DefineProperties(filer);
  // One definition serves both directions. The last argument tells a writer that there is
  // something to save, either a built module or the bytes kept from an earlier read.
  filer->DefineBinaryProperty(
      "Module", [this](TStream& stream) { ReadModule(stream); }, [this](TStream& stream) { WriteModule(stream); },
      FModule != nullptr || FModuleBytes != nullptr);
}

// The entry is a 32-bit byte count followed by that many bytes, the layout WriteModule produces.
// Old state is cleared first, so a failed read cannot leave the former module in place.
void TDedaProjectItem::ReadModule(TStream& stream)
{
  FModule.reset();
  FModuleBytes.reset();
  FModuleFailed = false;
  try {
    const uint32_t count = stream.ReadU32();
    AnsiString bytes = stream.ReadString(count);
    if (!CreateModuleProc) {
      // Kept for the next save, so the compiled scripts survive a run without the script run time.
      FModuleBytes = std::make_unique<std::string>(std::move(bytes));
      return;
    }
    // The factory gets a stream holding just this entry, so it cannot read on into the data that
    // follows. Writing leaves the position at the end, hence the reset to 0.
    TMemoryStream module;
    module.WriteString(bytes);
    module.SetPosition(0);
    FModule = CreateScriptModule(&module, this, this);
  } catch (const std::exception&) {
    // The error stops here so that the rest of the item still loads; the item has no module and is
    // marked for compiling. The failure flag then keeps a stored CompileNeeded of false from
    // undoing the mark during loading.
    FModule.reset();
    SetCompileNeeded(true);
    FModuleFailed = true;
  }
}

void TDedaProjectItem::WriteModule(TStream& stream)
{
  if (FModule) {
    // The module is written to memory first because its size has to precede its bytes in the
    // stream.
    TMemoryStream module;
    FModule->SaveToStream(module);
    stream.WriteU32(static_cast<uint32_t>(module.Size()));
    stream.WriteString(module.Bytes());
  } else if (FModuleBytes) {
    stream.WriteU32(static_cast<uint32_t>(FModuleBytes->size()));
    stream.WriteString(*FModuleBytes);
  }
}

void TDedaProjectItem::SaveToHelper(TStreamHelper* helper)
{
  TDedaWriter writer(helper);
  writer.WriteComponent(this, true);
}

void TDedaProjectItem::LoadFromHelper(TStreamHelper* helper)
{
  TDedaReader reader(helper);
  // An item outside a project has no master project to hand on, so the reader gets null.
  reader.MasterProject = FProject ? FProject->MasterProject : nullptr;
  reader.AnnounceComponents = true;
  reader.ReadProjectItem(this);
}

TClass TDedaDataObject::StaticClass() { return DefineDedaClass<TDedaDataObject, TDedaProjectItem>("TDedaDataObject"); }



}  // namespace ampwise
