// TObject, TPersistent and TComponent: the object model every subsystem stands on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Exceptions.h"

namespace ampwise {

// The class type of an object: its name, parent, factory and published properties (TypInfo.h).
class TClassInfo;
using TClass = const TClassInfo*;

class TFiler;

// Declares the class-type members of a class that has its own class information; put it first in
// the class body (it leaves the access public) and define StaticClass with DefineClass (TypInfo.h).
// A class without it reports the class type of its nearest ancestor that has one.
#define AMPWISE_CLASS(Name)                                          \
public:                                                              \
  static ::ampwise::TClass StaticClass();                            \
  ::ampwise::TClass ClassType() const override { return StaticClass(); } \
  ::ampwise::AnsiString ClassName() const override { return #Name; }

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static TClass StaticClass();
  virtual TClass ClassType() const;
  // The class name as the class library spells it ("TComponent").
  virtual AnsiString ClassName() const;
  bool InheritsFrom(TClass cls) const;
};

// "as" cast: raises EInvalidCast when `object` is not a T (nil stays nil).
template <class T>
T* As(TObject* object)
{
  if (!object)
    return nullptr;
  if (T* t = dynamic_cast<T*>(object))
    return t;
  throw EInvalidCast("Invalid class typecast");
}

// "is" test.
template <class T>
bool Is(const TObject* object)
{
  return dynamic_cast<const T*>(object) != nullptr;
}

class TPersistent : public TObject {
  AMPWISE_CLASS(TPersistent)

  // Copies `source` into this object. The default asks the source to AssignTo this one, and
  // that raises EConvertError ("Cannot assign a X to a Y") when neither knows the other.
  virtual void Assign(const TPersistent* source);

  // Declares custom (non-published) stream properties through filer->DefineProperty.
  virtual void DefineProperties(TFiler* filer) {}

protected:
  virtual void AssignTo(TPersistent* dest) const;
};

enum class TOperation { opInsert, opRemove };

// A component with an owner: an owner destroys the components it owns when it is destroyed.
// Published: Name, Tag.
class TComponent : public TPersistent {
  AMPWISE_CLASS(TComponent)

  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  const AnsiString& Name() const { return FName; }
  // Empty, or an identifier (letter or "_", then letters, digits, "_") unique among the owner's
  // components ignoring case; raises EComponentError otherwise.
  virtual void SetName(const AnsiString& name);
  int Tag() const { return FTag; }
  void SetTag(int value) { FTag = value; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }
  // Position in the owner's list, -1 without an owner.
  int ComponentIndex() const;
  // The owned component with this name (case-insensitive), or nullptr.
  TComponent* FindComponent(std::string_view name) const;

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Destroys every owned component, last created first, each after its BeforeDestruction.
  void DestroyComponents();

  // Steps that a constructor or a destructor cannot run, since they must reach the overrides of
  // derived classes. AfterConstruction runs once the last constructor has finished (CreateComponent);
  // BeforeDestruction runs before the first destructor, while the whole object still exists (Free,
  // a form's Release, the owner's DestroyComponents). A plain delete skips it.
  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}
  // BeforeDestruction, then delete this.
  void Free();

  // Asks `component` to tell this one (through Notification(opRemove)) when it is destroyed; the
  // request holds both ways.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // True only inside a designer; this program never sets it.
  bool Designing() const { return FDesigning; }
  void SetDesigning(bool value) { FDesigning = value; }
  bool Destroying() const { return FDestroying; }
  // True while a stream reader fills the component's properties.
  bool Loading() const { return FLoading; }
  void SetLoading(bool value) { FLoading = value; }

  // Called by stream readers once all properties of the component have been read.
  virtual void Loaded() { FLoading = false; }
  // The class library's parent hooks for streaming; a component without a parent has none.
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* parent) {}

protected:
  virtual void Notification(TComponent* component, TOperation operation);

private:
  TComponent* FOwner = nullptr;
  AnsiString FName;
  int FTag = 0;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  bool FDesigning = false;
  bool FDestroying = false;
  bool FLoading = false;
};

// Constructs a T from `args` and runs its AfterConstruction; when that raises, the object is deleted
// again (without BeforeDestruction) and the exception goes on.
template <class T, class... Args>
T* CreateComponent(Args&&... args)
{
  T* component = new T(std::forward<Args>(args)...);
  try {
    component->AfterConstruction();
  } catch (...) {
    delete component;
    throw;
  }
  return component;
}

// True for a valid identifier: a letter or "_" first, then letters, digits and "_".
bool IsValidIdent(std::string_view name);

}  // namespace ampwise
