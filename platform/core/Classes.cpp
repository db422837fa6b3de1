/*
 * Links components into an ownership tree and takes it apart again, on top of a class-type chain
 * that answers names and inheritance tests. Ownership is kept on both sides, in the owner's
 * FComponents and the child's FOwner, and free notifications sit in the FFreeNotifies lists of
 * both partners, so a change has to update both ends. Destruction first tells the notification
 * partners, then destroys the children, then leaves the owner.
 */
#include "platform/core/Classes.h"

#include <algorithm>

#include "platform/core/TypInfo.h"

namespace ampwise {

TClass TObject::StaticClass()
{
  // Root of the chain: it has no parent, and it is made on first use, so other static initialisers
  // can already ask for it.
  static const TClassInfo info("TObject", nullptr, FactoryOf<TObject>());
  return &info;
}

TClass TObject::ClassType() const
{
  return StaticClass();
}

AnsiString TObject::ClassName() const
{
  return ClassType()->ClassName();
}

bool TObject::InheritsFrom(TClass cls) const
{
  return ClassType()->InheritsFrom(cls);
}

TClass TPersistent::StaticClass()
{
  return DefineClass<TPersistent, TObject>("TPersistent");
}

void TPersistent::Assign(const TPersistent* source)
{
  if (source) {
    source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) const
{
  // `this` is the source here. A class that can copy itself into `dest` overrides AssignTo;
  // without an override the call ends in this error.
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest->ClassName());
}

TClass TComponent::StaticClass()
{
  return DefineClass<TComponent, TPersistent>("TComponent", [](TPropertyBuilder<TComponent>& p) {
    p.Property("Name", TypeInfoAnsiString(), &TComponent::Name, &TComponent::SetName).Stored(false);
    p.Property("Tag", TypeInfoInteger(), &TComponent::Tag, &TComponent::SetTag).Default(0);
  });
}

TComponent::TComponent(TComponent* owner)
{
  if (owner)
    owner->InsertComponent(this);
}

TComponent::~TComponent()
{
  FDestroying = true;
  // Tell everyone who asked, then forget them (they remove themselves from our list as they go).
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // Unlinked on both sides before the call, so the default Notification finds nothing left to
    // remove. The derived destructors have already run: a receiver can compare this pointer but
    // must not use it as its derived class.
    auto& theirs = other->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    other->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (FOwner)
    FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents()
{
  while (!FComponents.empty()) {
    TComponent* child = FComponents.back();
    // Still owned while its last step runs, so that it sees its owner and its siblings.
    child->BeforeDestruction();
    // BeforeDestruction may have moved or removed the child, so only its address is compared until
    // it is found again.
    auto at = std::find(FComponents.begin(), FComponents.end(), child);
    if (at == FComponents.end())
      continue;  // it left this owner meanwhile
    FComponents.erase(at);
    // Cleared first, or the child's destructor would call RemoveComponent on this owner.
    child->FOwner = nullptr;
    delete child;
  }
}

void TComponent::Free()
{
  BeforeDestruction();
  delete this;
}

bool IsValidIdent(std::string_view name)
{
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !alpha(name[0]))
    return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

void TComponent::SetName(const AnsiString& name)
{
  if (name == FName)
    return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("\"" + name + "\" is not a valid component name");
  if (FOwner && !name.empty()) {
    TComponent* other = FOwner->FindComponent(name);
    // Renaming "button1" to "Button1" finds the component itself, which is allowed.
    if (other && other != this)
      throw EComponentError("A component named " + name + " already exists");
  }
  FName = name;
}

int TComponent::ComponentIndex() const
{
  if (!FOwner)
    return -1;
  auto& list = FOwner->FComponents;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const
{
  if (name.empty())
    return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, name))
      return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
  if (component->FOwner)
    component->FOwner->RemoveComponent(component);
  FComponents.push_back(component);
  component->FOwner = this;
  // When this comes from the TComponent constructor, the derived part of the component does not
  // exist yet and its name is still empty.
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  if (it == FComponents.end())
    return;
  Notification(component, TOperation::opRemove);
  // Searched again, since Notification may have changed FComponents and made `it` invalid.
  FComponents.erase(std::find(FComponents.begin(), FComponents.end(), component));
  component->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* component)
{
  if (!component || component == this)
    return;
  // One entry per pair, however often it is asked for.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
    FFreeNotifies.push_back(component);
  auto& theirs = component->FFreeNotifies;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end())
    theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
  if (!component)
    return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component), FFreeNotifies.end());
  auto& theirs = component->FFreeNotifies;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
  // Reached through RemoveComponent, this also ends the free notification between owner and
  // component, though the component may live on.
  if (operation == TOperation::opRemove)
    RemoveFreeNotification(component);
}

}  // namespace ampwise
