// The report component model: the base classes of a project's component tree, their script events,
// the script-module interface, the hook variables through which a designer and the script run time
// plug in, class registration by name, and the component record writer and reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/ComponentStream.h"
#include "platform/core/Lists.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Types.h"
#include "report/project/RpUtils.h"

namespace ampwise {

class TBaseReport;
class TStream;
class TMemoryStream;
class TStreamHelper;
class TDedaComponent;
class TDedaProjectItem;
class TDedaPage;
class TDedaReport;
class TDedaProjectManager;
class TDedaEvent;
class TDedaReader;
class TDedaWriter;
class TDedaFiler;
class TDedaControl;
class TDedaRegion;
class TDedaBand;
class TDedaIterateBand;
class TDedaBaseDataView;
class TCanvas;

// ---- script run time interface ----

// Raised by a script compiler; carries the compiler's three status numbers for the compile status.
class EDedaCompiler : public Exception {
public:
  explicit EDedaCompiler(std::string message, int32_t status1 = 0, int32_t status2 = 0, int32_t status3 = 0)
      : Exception(std::move(message)), Status1(status1), Status2(status2), Status3(status3)
  {
  }
  int32_t Status1;
  int32_t Status2;
  int32_t Status3;
};

// One compiler message handed to CompileStatusProc.
class TDedaCompileStatus : public TObject {
public:
  TDedaCompileStatus(int32_t status1, int32_t status2, int32_t status3, AnsiString message)
      : Status1(status1), Status2(status2), Status3(status3), Message(std::move(message))
  {
  }
  AnsiString ClassName() const override { return "TDedaCompileStatus"; }
  int32_t Status1;
  int32_t Status2;
  int32_t Status3;
  AnsiString Message;
};

// What a suspended script run keeps between two firings of its event. The run time derives its
// interpreter state from it; the event owns and frees it.
class TDedaSuspendState {
public:
  virtual ~TDedaSuspendState() = default;
};

// One parameter pushed before a module runs: the address of a component-reference field, of a
// text field or of an extended field (an event's Sender and Value), or a component value.
struct TDedaModuleParam {
  enum class TKind : uint8_t { ComponentRef, String, Extended, Component };
  TKind Kind = TKind::Component;
  TDedaComponent** ComponentRef = nullptr;
  AnsiString* String = nullptr;
  long double* Extended = nullptr;
  TComponent* Component = nullptr;

  static TDedaModuleParam OfComponentRef(TDedaComponent** field);
  static TDedaModuleParam OfString(AnsiString* field);
  static TDedaModuleParam OfExtended(long double* field);
  static TDedaModuleParam OfComponent(TComponent* value);
};

// A compiled script module held by a project item; the script run time implements it.
class TDedaModule : public TObject {
public:
  AnsiString ClassName() const override { return "TDedaModule"; }

  // Resolves the imports that name other project items' modules.
  virtual void BindImports() = 0;
  // Writes the module in the format CreateModuleProc reads.
  virtual void SaveToStream(TStream& stream) = 0;
  // Removes `module` from the imports; `other` only takes part in the test that one is given.
  virtual void DropImport(TDedaModule* module, TDedaModule* other) = 0;
  // Generates the script source of the owner item's events.
  virtual void BuildSource() = 0;
  // Compiles the source; `firstPass` obtains a new compiler, false frees it afterwards.
  virtual void Compile(bool firstPass) = 0;
  // Gives every event of the module its entry position and module owner.
  virtual void BindEvents() = 0;
  // Appends a parameter for the next Execute.
  virtual void PushParam(const TDedaModuleParam& param) = 0;
  // Runs the code at `position` with the pushed parameters, then clears them. A suspending script
  // leaves its state in `state`; a completed one leaves it empty.
  virtual void Execute(int32_t position, std::unique_ptr<TDedaSuspendState>& state) = 0;
};

// The call object of a native function; defined by the script run time.
class TDedaNativeCall;
using TDedaNativeFunction = void (*)(TDedaNativeCall&);

// ---- hook variables: empty until a designer or the script run time assigns them ----

using TDedaClassList = std::span<const TClass>;

extern std::function<void(const AnsiString& page, const AnsiString& caption)> RegisterPageProc;
extern std::function<void(const AnsiString& page, TDedaClassList classes)> RegisterClassesProc;
extern std::function<void(const AnsiString& unitName, TDedaClassList classes)> RegisterScriptClassesProc;
extern std::function<void(const AnsiString& caption, TClass cls)> RegisterDataObjectProc;
extern std::function<void(const AnsiString& className, AnsiString& scriptClassName)> ScriptClassProc;
extern std::function<void(TDedaComponent* component, const AnsiString& name)> RenameProc;
extern std::function<void(TDedaComponent* component)> AddComponentProc;
extern std::function<void(TDedaComponent* component)> DeleteComponentProc;
extern std::function<void(TDedaProjectItem* item, bool active)> ActivateItemProc;
extern std::function<void(TDedaCompileStatus* status)> CompileStatusProc;
// The module factory: with a stream the module is read from it, without one it is empty. The module
// belongs to `ownerItem`; `item` gives the project.
extern std::function<std::unique_ptr<TDedaModule>(TStream* stream, TDedaProjectItem* item, TDedaProjectItem* ownerItem)>
    CreateModuleProc;
extern std::function<void(TDedaProjectItem* item)> InitModuleDataProc;
extern std::function<void(TDedaModule* module)> LinkModuleProc;
extern std::function<void(TDedaNativeFunction code, const AnsiString& name, const AnsiString& moduleName)>
    RegisterNativeProc;
extern std::function<void(const AnsiString& name, const AnsiString& moduleName)> UnregisterNativeProc;
extern std::function<void(TStrings* list)> EnumCompilersProc;

// ---- further globals ----

extern bool Designing;             // a designer would set it; never set in this program
extern TObject* CurrentDesigner;   // the designer's object
extern TDedaComponent* CurrentSplitBand;  // the band whose split continuation is printing
extern bool ReportRunning;         // while a report executes
extern TDedaProjectManager* CurrentProjectManager;  // the project a designer works on
extern TDedaModule* CompilingModule;  // the module the compile pass is compiling

// ---- registration ----

using TRegistrationProc = std::function<void()>;
// Appends (name, proc) to the process's registration list.
void AddRegistrationProc(const AnsiString& name, TRegistrationProc proc);
// Runs, in list order, every procedure registered under `name` ignoring case; "*" runs them all.
void RunRegistrationProcs(std::string_view name);
void RegisterDedaComponents(const AnsiString& page, const AnsiString& caption, const AnsiString& unitName,
                            TDedaClassList classes);
// RegisterClassesProc when assigned, else the class registry.
void RegisterComponentClasses(const AnsiString& page, TDedaClassList classes);
void RegisterScriptClasses(const AnsiString& unitName, TDedaClassList classes);
void RegisterDataObject(const AnsiString& caption, TClass cls);
// ScriptClassProc's answer, empty without it.
AnsiString ScriptClassLookup(const AnsiString& className);
// The name of `cls` or of its nearest ancestor that ScriptClassLookup knows; empty when none does.
AnsiString NearestScriptClassName(TClass cls);
void RegisterNativeFunction(TDedaNativeFunction code, const AnsiString& name, const AnsiString& moduleName);
// CreateModuleProc's module; nullptr without a factory.
std::unique_ptr<TDedaModule> CreateScriptModule(TStream* stream, TDedaProjectItem* item, TDedaProjectItem* ownerItem);
void LinkScriptModule(TDedaModule* module);
void InitScriptModuleData(TDedaProjectItem* item);
// The script module name of a component: owner name, "_" and name when the owner is a project item
// other than the project manager, else the name.
AnsiString ProjectItemModuleName(TComponent* component);

// Adds the "RVCL" procedure of this unit to the registration list (once).
void InitRvClassUnit();

// ---- class types with the class functions of report components ----

// The class type of report components: IsSharedClass and AcceptParent are class functions.
class TDedaClassInfo : public TClassInfo {
public:
  using TClassInfo::TClassInfo;
  virtual bool IsSharedClass() const = 0;
  virtual bool AcceptParent(TClass parentClass) const = 0;
};

template <class T>
class TDedaClassOf : public TDedaClassInfo {
public:
  using TDedaClassInfo::TDedaClassInfo;
  bool IsSharedClass() const override { return T::ClassIsShared(); }
  bool AcceptParent(TClass parentClass) const override { return T::ClassAcceptsParent(parentClass); }
};

// DefineClass for report components: T may hide the static ClassIsShared() and
// ClassAcceptsParent(TClass) of its ancestors.
template <class T, class Parent, class Define = std::nullptr_t>
TClass DefineDedaClass(const char* name, Define define = nullptr)
{
  return DefineClass<T, Parent, TDedaClassOf<T>>(name, define);
}

// The class functions through a class type; false / true for classes that are no report components.
bool ClassIsShared(TClass cls);
bool ClassAcceptsParent(TClass cls, TClass parentClass);

// ---- auxiliary classes ----

// A list of component references; owns nothing.
class TDedaComponentList : public TList {
  AMPWISE_CLASS(TDedaComponentList)
  TDedaComponentList() = default;
  TDedaComponent* Component(int index) const { return static_cast<TDedaComponent*>(Items(index)); }
  // Takes the entries of `source` (nil empties the list).
  void AssignList(const TDedaComponentList* source);
};

// A list of owned persistent objects.
class TDedaPersistentList : public TList {
  AMPWISE_CLASS(TDedaPersistentList)
  TDedaPersistentList() = default;
  ~TDedaPersistentList() override;
  TPersistent* Item(int index) const { return static_cast<TPersistent*>(Items(index)); }
  // Frees every item and empties the list.
  void Clear() override;
  // A new object of the registered class `className`: a component with `owner`, another persistent
  // without; nullptr for a class of neither kind or one that cannot be created by name. An
  // unregistered name raises EClassNotFound.
  virtual TPersistent* CreateItem(const AnsiString& className, TComponent* owner);
};

// A listener: a plain function called with the object it was registered for.
using TDedaListenerCode = void (*)(TObject* data, TObject* sender, TObject* parameter);
struct TDedaMethod {
  TDedaListenerCode Code = nullptr;
  TObject* Data = nullptr;
  bool operator==(const TDedaMethod&) const = default;
};

// A list of listeners, each held in an entry of its own.
class TDedaMethodList : public TList {
public:
  TDedaMethodList() = default;
  ~TDedaMethodList() override;
  AnsiString ClassName() const override { return "TDedaMethodList"; }
  TDedaMethod Method(int index) const { return *static_cast<TDedaMethod*>(Items(index)); }
  void AddMethod(const TDedaMethod& method);
  // Removes the last entry equal to `method`.
  void RemoveMethod(const TDedaMethod& method);
  // Removes every entry whose data is `object`.
  void RemoveObject(TObject* object);
  // Retargets every entry whose data is `oldObject`.
  void ReplaceObject(TObject* oldObject, TObject* newObject);
  void Clear() override;
};

// Calls every entry of `list` in order with (its data, sender, parameter); a nil list does nothing.
void NotifyListeners(TDedaMethodList* list, TObject* sender, TObject* parameter);

// The font of report components: Size is stored, Height never.
class TDedaFont : public TFont {
  AMPWISE_CLASS(TDedaFont)
  TDedaFont() = default;
};

// ---- script events ----

// A component's script event: names the compiled function that handles it.
class TDedaEvent : public TPersistent {
  AMPWISE_CLASS(TDedaEvent)

  TDedaEvent() = default;

  AnsiString Header;
  AnsiString Body;
  int32_t Position = 0;
  TDedaProjectItem* ModuleOwner = nullptr;
  TDedaComponent* Sender = nullptr;
  AnsiString Name;
  // Where the event's header text and its body start in the module's generated source (from 1).
  int32_t HeaderLine = 0;
  int32_t BodyLine = 0;

  // Runs the handler: nothing without a module; a suspended event resumes without new parameters.
  // Raises EDedaException "Suspend call not valid in this event." when the code suspends in an
  // event that cannot.
  void Execute();
  bool Suspended() const { return FSuspendState != nullptr; }
  void PushParam(const TDedaModuleParam& param);

  virtual AnsiString BuildHeader();
  virtual AnsiString BuildFooter();
  virtual bool CanSuspend() const { return false; }
  virtual void PushParams() {}
  virtual AnsiString GetParamDecl() const { return ""; }

protected:
  // Copies Header, Body and Position into another event.
  void AssignTo(TPersistent* dest) const override;

private:
  TDedaModule* OwnerModule() const;
  std::unique_ptr<TDedaSuspendState> FSuspendState;
};

class TDedaSimpleEvent : public TDedaEvent {
  AMPWISE_CLASS(TDedaSimpleEvent)
  TDedaSimpleEvent() = default;
};

class TDedaStringEvent : public TDedaSimpleEvent {
  AMPWISE_CLASS(TDedaStringEvent)
  TDedaStringEvent() = default;
  AnsiString Value;
  void PushParams() override;
  AnsiString GetParamDecl() const override { return "var Value: string"; }
};

class TDedaFloatEvent : public TDedaSimpleEvent {
  AMPWISE_CLASS(TDedaFloatEvent)
  TDedaFloatEvent() = default;
  long double Value = 0;
  void PushParams() override;
  AnsiString GetParamDecl() const override { return "var Value: extended"; }
};

// Publishes an owned event held in `field`: the property's setter frees the event it replaces.
template <class C, class E>
void PublishEvent(TPropertyBuilder<C>& builder, const char* name, std::unique_ptr<E> C::*field)
{
  builder.Property(
      name, ClassTypeInfo<E>(), [field](C& c) { return (c.*field).get(); },
      [field](C& c, E* event) {
        if ((c.*field).get() != event)
          (c.*field).reset(event);
      });
}

// ---- the component tree ----

enum : uint8_t { cfAcceptsChildren = 0x01, cfLoading = 0x04, cfReflecting = 0x08 };

// Modes of ChangeChildOrder.
enum : int { coSendToBack = 1, coMoveBehind = 2, coMoveForward = 3, coBringToFront = 4 };

// Base of every report component. A component is destroyed with its parent; its owner (the project
// item being read) destroys it at the latest.
class TDedaComponent : public TComponent {
  AMPWISE_CLASS(TDedaComponent)

  explicit TDedaComponent(TComponent* owner);
  ~TDedaComponent() override;

  // Class functions (see DefineDedaClass).
  static bool ClassIsShared() { return false; }
  static bool ClassAcceptsParent(TClass parentClass) { return true; }

  uint8_t ComponentFlags = 0;

  TDedaComponent* Parent() const { return FParent; }
  TDedaPage* Page() const { return FPage; }
  TDedaReport* Report() const { return FReport; }
  TDedaProjectManager* Project() const { return FProject; }
  bool Visible() const { return FVisible; }
  bool Locked() const { return FLocked; }
  bool DevLocked() const { return FDevLocked; }

  // Refuses script keywords silently; the class library's rules otherwise.
  void SetName(const AnsiString& name) override;
  void SetVisible(bool value);
  void SetLocked(bool value) { FLocked = value; }
  void SetDevLocked(bool value) { FDevLocked = value; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;

  void MoveForward();
  void MoveBehind();
  void BringToFront();
  void SendToBack();
  double XU2I(double value) const;
  double YU2I(double value) const;
  double XI2U(double value) const;
  double YI2U(double value) const;
  void Invalidate();

  TDedaSimpleEvent* OnBeforeReport() const { return FOnBeforeReport.get(); }
  TDedaSimpleEvent* OnAfterReport() const { return FOnAfterReport.get(); }
  TDedaSimpleEvent* OnBeforePrint() const { return FOnBeforePrint.get(); }
  TDedaSimpleEvent* OnAfterPrint() const { return FOnAfterPrint.get(); }

  bool IsSharedClass() const;
  bool AcceptParent(TClass parentClass) const;
  virtual bool AcceptChild(TClass childClass) const;
  virtual void DestroyChildren();
  virtual void PostLoad();
  virtual void SetParent(TDedaComponent* parent);
  // Raises EDedaClass unless the component holds children.
  virtual void AddChild(TDedaComponent* child);
  virtual void RemoveChild(TDedaComponent* child) {}
  virtual TDedaComponent* GetChild(int index) const { return nullptr; }
  virtual int ChildCount() const { return 0; }
  int ChildIndex() const;
  // Downcasts for the band engine's inner loops: a dynamic_cast walks the class chain comparing
  // type names, several times a printed control. nullptr when the component is not of that class.
  virtual TDedaControl* AsControl() { return nullptr; }
  virtual TDedaRegion* AsRegion() { return nullptr; }
  virtual TDedaBand* AsBand() { return nullptr; }
  virtual TDedaIterateBand* AsIterateBand() { return nullptr; }
  virtual TDedaBaseDataView* AsDataView() { return nullptr; }
  virtual bool IsPage() const { return false; }
  virtual double PageLeft() { return 0; }
  virtual double PageTop() { return 0; }
  virtual double PageRight() { return 0; }
  virtual double PageBottom() { return 0; }
  // Registers the stream overrides of former property names.
  virtual void OverrideProperties(TDedaFiler* filer) {}
  virtual bool IsFinished();
  virtual void BeforeReport();
  virtual void AfterReport();
  virtual void BeforePrint();
  virtual void PrintSelf(TBaseReport* report) {}
  virtual void AfterPrint();
  virtual void InitData();
  virtual void DoneData();
  virtual void ChangeChildOrder(TDedaComponent* child, int mode) {}
  virtual void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent);
  virtual void SaveDesigned();
  virtual void RestoreDesigned();
  virtual void SaveAdjusted();
  virtual void RestoreAdjusted();
  virtual void Hide() { FVisible = false; }
  virtual void Show() { FVisible = true; }
  virtual bool IsVisible() { return FVisible; }
  // BeforePrint; when visible PrintSelf, the children's Print and AfterPrint.
  virtual void Print(TBaseReport* report);
  virtual bool ShowInDesigner(TDedaComponent* control);
  virtual void Reserved() {}
  virtual void AddListener(const AnsiString& name, const TDedaMethod& method) {}
  virtual void RemoveListener(const AnsiString& name, const TDedaMethod& method) {}
  virtual bool SupportsListener(const AnsiString& name) { return false; }

protected:
  // Fires an event when it is set.
  static void Fire(TDedaEvent* event);
  // The first steps of destruction (designer references, DeleteComponentProc), once; containers call
  // it before they free their children.
  void BeginDestroy();

  TDedaComponent* FParent = nullptr;
  TDedaPage* FPage = nullptr;
  TDedaReport* FReport = nullptr;
  TDedaProjectManager* FProject = nullptr;
  bool FVisible = true;
  bool FLocked = false;
  bool FDevLocked = false;
  bool FDestroyStarted = false;
  std::unique_ptr<TDedaSimpleEvent> FOnBeforeReport;
  std::unique_ptr<TDedaSimpleEvent> FOnAfterReport;
  std::unique_ptr<TDedaSimpleEvent> FOnBeforePrint;
  std::unique_ptr<TDedaSimpleEvent> FOnAfterPrint;
};

// What the two container classes share: the child list in print and z order.
class TDedaChildList {
public:
  int Count() const { return static_cast<int>(FChildren.size()); }
  TDedaComponent* Child(int index) const;
  void Add(TDedaComponent* child) { FChildren.push_back(child); }
  void Remove(TDedaComponent* child);
  // Moves `child` by the container rule; false when nothing moved.
  bool ChangeOrder(TDedaComponent* child, int mode);

private:
  std::vector<TDedaComponent*> FChildren;
};

// Where a control's output goes: doParent takes the parent's choice at the first print.
enum TDisplayOn : uint8_t { doParent, doAll, doPreviewOnly, doPrinterOnly };

// Design-time painting: a length in inches as pixels at `pixelsPerInch` (rounded; lengths beyond
// any canvas are held at +-10,000,000 pixels).
int InchesToPixels(double inches, int pixelsPerInch);
// The canvas's resolution across (LOGPIXELSX) and down (LOGPIXELSY).
int PaintPixelsPerInchX(TCanvas& canvas);
int PaintPixelsPerInchY(TCanvas& canvas);

// A positioned component: a rectangle in report units relative to its parent. It follows its
// parent's size through its anchors, can mirror another control (print that control's children at
// its own place and take over its properties) and keeps its designed and adjusted geometry around a
// run.
class TDedaControl : public TDedaComponent {
  AMPWISE_CLASS(TDedaControl)

  explicit TDedaControl(TComponent* owner) : TDedaComponent(owner) {}
  ~TDedaControl() override;
  TDedaControl* AsControl() override { return this; }

  TDedaControl* Mirror() const { return FMirror; }
  // Ignores a control of an unrelated class and one whose mirror chain leads back to this one.
  void SetMirror(TDedaControl* control);
  const std::vector<TDedaControl*>& MirrorClients() const { return FMirrorClients; }
  double MirrorShiftX = 0;
  double MirrorShiftY = 0;
  TDisplayOn DisplayOn = doParent;
  bool UpdatingBounds = false;

  // Low four bits: horizontal anchor, high four bits: vertical anchor.
  uint8_t Anchor() const { return FAnchor; }
  void SetAnchor(uint8_t value) { FAnchor = value; }
  int HAnchor() const { return FAnchor & 0x0F; }
  int VAnchor() const { return FAnchor >> 4; }

  virtual void AddMirrorClient(TDedaControl* control);
  virtual void RemoveMirrorClient(TDedaControl* control);
  virtual void SetFontAttribute(int kind, TFont* font) {}
  virtual TFont* GetEditFont() { return nullptr; }
  virtual void SetText(const AnsiString& value) {}
  virtual AnsiString GetText() { return ""; }
  virtual void SetFontJustify(uint8_t value) {}
  virtual uint8_t GetFontJustify() { return 1; }
  virtual void SetForeColor(TColor value) {}
  virtual TColor GetForeColor() { return 0x1FFFFFFF; }
  virtual void SetBackColor(TColor value) {}
  virtual TColor GetBackColor() { return 0x1FFFFFFF; }
  virtual void SetFillStyle(int value) {}
  virtual int GetFillStyle() { return 8; }
  virtual void SetLineWidth(double value) {}
  virtual double GetLineWidth() { return -1; }
  virtual void SetLineWidthType(int value) {}
  virtual int GetLineWidthType() { return 1; }
  virtual void SetLineStyle(int value) {}
  virtual int GetLineStyle() { return 0; }
  // Applies the anchors to a change of the parent's size; a mirroring control passes it on.
  virtual void AnchorAdjust(bool horizontal, bool vertical, double oldWidth, double newWidth, double oldHeight,
                            double newHeight);
  // AnchorAdjust of every child control, unless UpdatingBounds.
  virtual void ParentResized(bool horizontal, bool vertical, double oldWidth, double newWidth, double oldHeight,
                             double newHeight);
  virtual double GetLeft() const { return FLeft; }
  virtual void SetLeft(double value);
  virtual double GetTop() const { return FTop; }
  virtual void SetTop(double value);
  virtual double GetWidth() const { return FWidth; }
  virtual void SetWidth(double value);
  virtual double GetHeight() const { return FHeight; }
  virtual void SetHeight(double value);
  // Design time. All points and rectangles are in page coordinates; edges count as inside. The
  // sizing handles are numbered 0-7 from top left to bottom right (0 1 2 / 3 4 / 5 6 7); the
  // handle objects themselves belong to a designer, so creating and moving them does nothing here.
  virtual void CreateHandles() {}
  virtual void UpdateHandles() {}
  // Moves the edges that `handle` controls to the point and ends in SetBoundsRect. An edge dragged
  // across the opposite one swaps with it; the result is the handle's number after the swap.
  virtual int DragHandle(int handle, double x, double y);
  // A visible control (that its parent shows in the designer) containing the point or meeting the
  // rectangle, whose corners may come in any order.
  virtual bool HitTest(double x, double y);
  virtual bool HitTestRect(double left, double top, double right, double bottom);
  virtual void ConstrainPoint(double& x, double& y) {}
  virtual void ConstrainRect(double& left, double& top, double& right, double& bottom) {}
  // The rectangle spanned by two corner points in any order.
  virtual void SetBoundsFromPoints(double x1, double y1, double x2, double y2);
  // In design mode, while the project is not printing: repaint. Nothing else without a designer.
  virtual void DesignerRefresh();
  // Design-time painting. The canvas's resolution (LOGPIXELSX/Y) is the zoom: page coordinates in
  // inches from the page's top left corner become pixels from the canvas origin. Paint draws a
  // visible control: PaintSelf, the children of its mirror at its place, and its own children,
  // both clipped to its box; the canvas's clip region is the same afterwards.
  virtual void Paint(TCanvas* canvas);
  // The control's own look in a designer; nothing in the base.
  virtual void PaintSelf(TCanvas* canvas) {}
  // Whether a designer gives the control sizing handle 0-7; all eight in the base.
  virtual bool HasHandle(int handle) const { return handle >= 0 && handle <= 7; }
  virtual double ContentHeight();

  double PageLeft() override;
  double PageTop() override;
  double PageRight() override { return PageLeft() + FWidth; }
  double PageBottom() override { return PageTop() + FHeight; }
  bool IsFinished() override;
  void InitData() override;
  void DoneData() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  void SaveDesigned() override;
  void RestoreDesigned() override;
  void SaveAdjusted() override;
  void RestoreAdjusted() override;
  bool IsVisible() override;
  void Print(TBaseReport* report) override;

  double GetRight() const { return FLeft + FWidth; }
  void SetRight(double value);
  double GetBottom() const { return FTop + FHeight; }
  void SetBottom(double value);
  // Copies this control's properties into every mirror client.
  void Reflect();
  void SetBoundsRect(double left, double top, double right, double bottom);
  // Unless UpdatingBounds: DesignerRefresh, Changed of every child control, Reflect.
  void Changed();
  // Where handle 0-7 sits (a corner or an edge's midpoint of the page rectangle), and its cursor
  // code: -8 and -6 diagonal, -7 vertical, -9 horizontal; 0 for another number.
  TDedaPoint HandlePoint(int handle);
  static int HandleCursor(int handle);
  // The handles of a selected control: a black square of HandlePixels on a side, centred on each
  // handle it has (HandlePoint), drawn over whatever is there.
  static constexpr int HandlePixels = 5;
  void PaintHandles(TCanvas* canvas);
  // The control's page rectangle in the canvas's pixels (see Paint).
  TRect PaintRect(TCanvas* canvas);
  double AdjLeft() const { return FAdjLeft; }
  double AdjTop() const { return FAdjTop; }
  double AdjWidth() const { return FAdjWidth; }
  double AdjHeight() const { return FAdjHeight; }

protected:
  // Copies the published properties of the less derived of the two classes, but not the position,
  // Name, the lock flags, Mirror and events.
  void AssignTo(TPersistent* dest) const override;

  double FLeft = 0;
  double FTop = 0;
  double FWidth = 0;
  double FHeight = 0;

private:
  // Calls `each` for the children of `mirror` (and first for those of the control it mirrors), each
  // shifted to this control's place while it is called.
  void ForMirrorChildren(TDedaControl* mirror, const std::function<void(TDedaComponent*)>& each);

  TDedaControl* FMirror = nullptr;
  std::vector<TDedaControl*> FMirrorClients;
  uint8_t FAnchor = 0;
  double FDesignLeft = 0, FDesignTop = 0, FDesignWidth = 0, FDesignHeight = 0;
  double FAdjLeft = 0, FAdjTop = 0, FAdjWidth = 0, FAdjHeight = 0;
};

// A positioned component with children.
class TDedaContainerControl : public TDedaControl {
  AMPWISE_CLASS(TDedaContainerControl)

  explicit TDedaContainerControl(TComponent* owner);
  ~TDedaContainerControl() override;

  void DestroyChildren() override;
  void AddChild(TDedaComponent* child) override;
  void RemoveChild(TDedaComponent* child) override;
  TDedaComponent* GetChild(int index) const override;
  int ChildCount() const override;
  void ChangeChildOrder(TDedaComponent* child, int mode) override;

private:
  std::unique_ptr<TDedaChildList> FChildren;
};

// A component with children and no position.
class TDedaContainerComponent : public TDedaComponent {
  AMPWISE_CLASS(TDedaContainerComponent)

  explicit TDedaContainerComponent(TComponent* owner);
  ~TDedaContainerComponent() override;

  void DestroyChildren() override;
  void AddChild(TDedaComponent* child) override;
  void RemoveChild(TDedaComponent* child) override;
  TDedaComponent* GetChild(int index) const override;
  int ChildCount() const override;
  void ChangeChildOrder(TDedaComponent* child, int mode) override;

private:
  std::unique_ptr<TDedaChildList> FChildren;
};

// An item of a project: a report, a page, a data object or the project manager. It owns every
// component of its tree.
class TDedaProjectItem : public TDedaContainerComponent {
  AMPWISE_CLASS(TDedaProjectItem)

  explicit TDedaProjectItem(TComponent* owner);
  ~TDedaProjectItem() override;

  bool Active() const { return FActive; }
  const AnsiString& Description() const { return FDescription; }
  void SetDescription(const AnsiString& value) { FDescription = value; }
  const AnsiString& FullName() const { return FFullName; }
  void SetFullName(const AnsiString& value) { FFullName = value; }
  TStrings* Parameters() const { return FParameters.get(); }
  // Copies the lines; "<" and ">" become "_".
  void SetParameters(TStrings* value);
  TStrings* PIVars() const { return FPIVars.get(); }
  void SetPIVars(TStrings* value);
  TDedaModule* Module() const { return FModule.get(); }
  void SetModule(std::unique_ptr<TDedaModule> module);
  bool CompileNeeded() const { return FCompileNeeded; }
  // True also marks the project manager.
  void SetCompileNeeded(bool value);
  bool ExecMark = false;

  // FullName follows the name when it equalled it.
  void SetName(const AnsiString& name) override;
  void SetActive(bool value);
  void PostLoad() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  // The inherited definitions, then "Module".
  void DefineProperties(TFiler* filer) override;

  // Writes the item's record with its children.
  virtual void SaveToHelper(TStreamHelper* helper);
  // Reads the item's own record, announcing new components.
  virtual void LoadFromHelper(TStreamHelper* helper);
  virtual void Open();
  virtual void Close();
  virtual void InitModuleData();

private:
  void ReadModule(TStream& stream);
  void WriteModule(TStream& stream);

  bool FActive = false;
  AnsiString FDescription;
  AnsiString FFullName;
  std::unique_ptr<TStrings> FParameters;
  std::unique_ptr<TStrings> FPIVars;
  std::unique_ptr<TDedaModule> FModule;
  // The stored module of an item whose module could not be built for lack of a factory; written
  // back unchanged.
  std::unique_ptr<std::string> FModuleBytes;
  bool FCompileNeeded = false;
  // The last "Module" entry read could not be made into a module.
  bool FModuleFailed = false;
};

// Base of data views, databases and security controllers.
class TDedaDataObject : public TDedaProjectItem {
  AMPWISE_CLASS(TDedaDataObject)
  explicit TDedaDataObject(TComponent* owner) : TDedaProjectItem(owner) {}
};

// What follows a printed page.
enum TGotoMode : uint8_t { gmGotoDone, gmGotoNotDone, gmCallEach };

// A page definition: paper, orientation, bin, its size, and the components that lie on it. A page
// owned by the project manager is global: several reports can list it.
class TDedaPage : public TDedaProjectItem {
  AMPWISE_CLASS(TDedaPage)
  explicit TDedaPage(TComponent* owner);
  bool IsPage() const override { return true; }

  static constexpr int CustomPaper = 256;
  static constexpr int DefaultPaper = -1;

  TObject* DesignerLink = nullptr;
  bool IsGlobal() const { return FIsGlobal; }
  int PaperSize() const { return FPaperSize; }
  double PageWidth() const { return FPageWidth; }
  double PageHeight() const { return FPageHeight; }
  uint8_t Orientation() const { return FOrientation; }
  double GridSpacing() const { return FGridSpacing; }
  int GridLines() const { return FGridLines; }
  TGotoMode GotoMode = gmGotoDone;
  TDedaPage* GotoPage() const { return FGotoPage; }
  void SetGotoPage(TDedaPage* page) { FGotoPage = page; }
  int Bin = -1;
  AnsiString BinCustom;
  bool WasteFit = false;

  // Takes the size of a paper of the paper table in the page's orientation; an unknown number keeps
  // the size. The number is stored either way.
  void SetPaperSize(int value);
  // Swaps width and height when the old or the new orientation is landscape.
  void SetOrientation(uint8_t value);
  // Ignored below 0.0001; the paper becomes custom.
  void SetPageWidth(double value);
  void SetPageHeight(double value);
  // Adopts an output's page size for the rest of a run, keeping the anchored result as the designed
  // geometry.
  void SetPageSize(double width, double height);
  void SetGridLines(int value);
  void SetGridSpacing(double value);
  bool IsPageHeightStored() const { return FPaperSize == CustomPaper || FPaperSize == DefaultPaper; }
  // AnchorAdjust of every child control.
  void ResizeChildren(bool horizontal, bool vertical, double oldWidth, double newWidth, double oldHeight,
                      double newHeight);

  void LoadFromHelper(TStreamHelper* helper) override;
  void InitModuleData() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  // RestoreDesigned, the waste fit, SaveAdjusted, then every child with all outputs allowed.
  void Print(TBaseReport* report) override;

protected:
  // Moves the page's name to the destination page and copies Tag and the size.
  void AssignTo(TPersistent* dest) const override;

private:
  // ResizeChildren from the old size to the current one, each axis marked when it changed.
  void ResizedFrom(double oldWidth, double oldHeight);

  bool FIsGlobal = false;
  int FPaperSize = DefaultPaper;
  double FPageWidth = 8.5;
  double FPageHeight = 11;
  uint8_t FOrientation = 2;  // poDefault
  double FGridSpacing = 0.1;
  int FGridLines = 5;
  TDedaPage* FGotoPage = nullptr;
};

// ---- component streaming ----

class TPropertyOverride : public TObject {
public:
  AnsiString ClassName() const override { return "TPropertyOverride"; }
  AnsiString Name;
  std::function<void(TDedaReader& reader)> ReadProc;
  std::function<void(TDedaWriter& writer)> WriteProc;
};

// A reference waiting for its target: a property of Instance, or entry Index of the component list
// Instance when PropInfo is nil.
class TDedaForwardRef : public TObject {
public:
  TDedaForwardRef(TObject* instance, int index, const TPropInfo* propInfo)
      : Instance(instance), Index(index), PropInfo(propInfo)
  {
  }
  AnsiString ClassName() const override { return "TDedaForwardRef"; }
  TObject* Instance;
  int Index;
  const TPropInfo* PropInfo;
  // Assigns `target` when it is of the class the reference takes; false otherwise.
  bool Satisfy(TDedaComponent* target) const;
};

// Component records go through a TStreamHelper. Overrides map former property names to procedures
// that read or write them.
class TDedaFiler : public TFiler {
public:
  TDedaFiler(TStreamHelper* helper, bool isReader) : StreamHelper(helper), IsReader(isReader) {}
  ~TDedaFiler() override;
  AnsiString ClassName() const override { return "TDedaFiler"; }

  TStreamHelper* StreamHelper;
  TComponent* RootOwner = nullptr;
  const bool IsReader;

  void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override
  {
  }
  void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override
  {
  }
  void AddOverride(const AnsiString& name, std::function<void(TDedaReader&)> readProc,
                   std::function<void(TDedaWriter&)> writeProc);
  // nullptr when no override has that name.
  TPropertyOverride* FindOverride(std::string_view name) const;

protected:
  // The overrides of the object whose block is being written or read; a nested block keeps its own.
  std::unique_ptr<TStringList> FOverrides;
};

// Writes component records.
class TDedaWriter : public TDedaFiler {
public:
  explicit TDedaWriter(TStreamHelper* helper) : TDedaFiler(helper, false) {}
  AnsiString ClassName() const override { return "TDedaWriter"; }

  void WriteComponent(TDedaComponent* component, bool withChildren);
  void WriteChildren(TDedaComponent* component);
  void WriteProperties(TPersistent* object);
  void WriteProperty(TPersistent* object, const TPropInfo* prop);
  // The name a reference to `component` is written as.
  AnsiString ReferenceName(TComponent* component) const;

  void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override;

private:
  // Name, size and the bytes of a custom entry.
  void WriteCustomEntry(const AnsiString& name, TMemoryStream& data);
  // Whether a new component of `object`'s class starts `prop` with another value than its declared
  // default: such a value is written even when it equals the default.
  bool StartsOtherwise(TPersistent* object, const TPropInfo* prop);
  // Whether a new component of `object`'s class starts the text property `prop` non-empty: an
  // emptied text is then written, since leaving it out would bring the start text back.
  bool StartsWithText(TPersistent* object, const TPropInfo* prop);

  // A new component of each class met, for StartsOtherwise and StartsWithText.
  std::unordered_map<TClass, std::unique_ptr<TDedaComponent>> FNewComponents;
};

// Nesting of child records and nested blocks beyond which a stream is refused.
constexpr int MaxComponentNesting = 256;

// Reads component records. Bad input raises EReadError "Stream read error", EDedaException or the
// class library's class and name errors; it never reads outside the stream.
class TDedaReader : public TDedaFiler {
public:
  explicit TDedaReader(TStreamHelper* helper) : TDedaFiler(helper, true) {}
  AnsiString ClassName() const override { return "TDedaReader"; }

  TDedaProjectManager* MasterProject = nullptr;
  bool AnnounceComponents = false;
  bool RenameMode = false;

  TDedaComponent* CurrentParent() const { return FCurrentParent; }
  TDedaComponent* CurrentComponent() const { return FCurrentComponent; }
  const AnsiString& ReadPropertyName() const { return FReadPropertyName; }
  bool PropertyClaimed() const { return FPropertyClaimed; }
  // Values are read and dropped while above 0.
  int DiscardDepth() const { return FDiscard; }

  // Reads one record and its children; nullptr for a class that is not found or that the parent
  // refuses.
  TDedaComponent* ReadComponent(TComponent* root, TDedaComponent* parent);
  // Reads the record of an existing item into it; a record of another class leaves it unchanged.
  void ReadProjectItem(TDedaProjectItem* item);
  // Reads one property block; the block byte has been read. `object` nil drops the values.
  void ReadProperties(TPersistent* object);
  // Reads one tag and value and assigns it to `prop` of `object` when both are given and it fits.
  void ReadValue(TPersistent* object, const TPropInfo* prop);

  void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override;

private:
  class TNesting;
  TDedaProjectManager* RootProject() const;
  // Resolves a reference name, or nullptr; `project` is where an unresolved one waits.
  TDedaComponent* FindReference(AnsiString name, TDedaProjectManager*& project) const;
  void ReadReference(TPersistent* object, const TPropInfo* prop, bool assign);
  void ReadComponentList(TPersistent* object, const TPropInfo* prop, bool assign);
  void ReadObjectList(TPersistent* object, const TPropInfo* prop, bool assign);
  void ReadNested(TPersistent* object, const TPropInfo* prop, bool assign);
  // The loop of ReadProperties.
  void ReadPropertyBlock(TPersistent* object);
  // Sets each ordinal property that the block did not give (`given`) and whose value differs from
  // its declared default to that default: what a block that leaves the property out means.
  void TakeStoredDefaults(TPersistent* object, const std::vector<const TPropInfo*>& given);
  // Reads the rest of a record whose component is not made.
  void SkipRecord();
  // Reads a custom entry's bytes into `data`.
  void ReadCustomData(TMemoryStream& data);
  // Drops waiting references whose instance is `object` or was read inside it.
  void ForgetInstance(TObject* object);

  TDedaComponent* FCurrentParent = nullptr;
  TDedaComponent* FCurrentComponent = nullptr;
  AnsiString FReadPropertyName;
  bool FPropertyClaimed = false;
  int FDiscard = 0;
  int FNesting = 0;
  // The object whose block is being read and the properties the block gave it so far.
  TPersistent* FGivenObject = nullptr;
  std::vector<const TPropInfo*>* FGiven = nullptr;
  // Objects read inside another one (nested blocks, list items), for ForgetInstance.
  std::unordered_map<TObject*, TObject*> FContainerOf;
};

}  // namespace ampwise
