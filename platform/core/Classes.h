// TObject, TPersistent and TComponent: the object model every subsystem stands on.
#pragma once

#include <string>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Exceptions.h"

namespace ampwise {

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // The class name as the class library spells it ("TComponent").
  virtual AnsiString ClassName() const { return "TObject"; }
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
public:
  AnsiString ClassName() const override { return "TPersistent"; }

  // Copies `source` into this object. The default asks the source to AssignTo this one, and
  // that raises EConvertError ("Cannot assign a X to a Y") when neither knows the other.
  virtual void Assign(const TPersistent* source);

protected:
  virtual void AssignTo(TPersistent* dest) const;
};

enum class TOperation { opInsert, opRemove };

// A component with an owner: an owner destroys the components it owns when it is destroyed.
class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  AnsiString ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return FOwner; }
  const AnsiString& Name() const { return FName; }
  virtual void SetName(const AnsiString& name);

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }
  // The owned component with this name (case-insensitive), or nullptr.
  TComponent* FindComponent(std::string_view name) const;

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  // Asks `component` to tell this one (through Notification(opRemove)) when it is destroyed.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // True only inside a designer; this program never sets it.
  bool Designing() const { return FDesigning; }
  void SetDesigning(bool value) { FDesigning = value; }
  bool Destroying() const { return FDestroying; }

protected:
  virtual void Notification(TComponent* component, TOperation operation);

private:
  TComponent* FOwner = nullptr;
  AnsiString FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  bool FDesigning = false;
  bool FDestroying = false;
};

}  // namespace ampwise
