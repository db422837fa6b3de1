// Report component classes for tests of the component model and its streams: together they publish
// every property kind a record can carry, custom and binary entries, events and an override for a
// former property name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/ComponentStream.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "report/project/RvClass.h"

namespace ampwise::test {

enum TTestKind : uint8_t { tkOne, tkTwo, tkThree };
enum TTestOption : uint8_t { toBold, toWide, toTall };

inline const TTypeInfo* TestKindType()
{
  static const TTypeInfo t = EnumTypeInfo("TTestKind", {"tkOne", "tkTwo", "tkThree"});
  return &t;
}

inline const TTypeInfo* TestOptionsType()
{
  static const TTypeInfo member = EnumTypeInfo("TTestOption", {"toBold", "toWide", "toTall"});
  static const TTypeInfo t = SetTypeInfo("TTestOptions", &member);
  return &t;
}

// An item of an object list.
class TTestItem : public TPersistent {
  AMPWISE_CLASS(TTestItem)
  TTestItem() = default;
  AnsiString Caption;
  int Weight = 0;
  TDedaComponent* Buddy = nullptr;
};

inline TClass TTestItem::StaticClass()
{
  return DefineClass<TTestItem, TPersistent>("TTestItem", [](TPropertyBuilder<TTestItem>& p) {
    p.Property("Caption", TypeInfoAnsiString(), &TTestItem::Caption, &TTestItem::Caption);
    p.Property("Weight", TypeInfoInteger(), &TTestItem::Weight, &TTestItem::Weight).Default(0);
    p.Property("Buddy", ClassTypeInfo<TDedaComponent>(), &TTestItem::Buddy, &TTestItem::Buddy);
  });
}

// A positioned component with one property of every kind.
class TTestControl : public TDedaControl {
  AMPWISE_CLASS(TTestControl)

  explicit TTestControl(TComponent* owner) : TDedaControl(owner), Lines(std::make_unique<TStringList>()) {}

  int32_t Count = 0;    // default 0
  int32_t Plain = 0;    // no default: always written
  uint32_t Mask = 0;    // unsigned, default 0
  char Letter = 'A';
  TTestKind Kind = tkOne;
  uint8_t Options = 0;
  AnsiString Caption;
  TDedaFont Font;
  TTestControl* Buddy = nullptr;
  TDedaComponentList Items;
  TDedaPersistentList Entries;
  std::unique_ptr<TStrings> Lines;
  std::unique_ptr<TDedaStringEvent> OnGetText;
  std::unique_ptr<TDedaFloatEvent> OnGetValue;
  // Custom entries: a text through the class library's writer, bytes through the binary one, and a
  // custom "Left" that the reader must never offer an entry to.
  AnsiString Extra;
  std::string Blob;
  int LeftOffered = 0;

  TDedaFont* GetFont() { return &Font; }
  void SetFont(TDedaFont* value)
  {
    if (value)
      Font.Assign(value);
  }
  TDedaComponentList* GetItems() { return &Items; }
  void SetItems(TDedaComponentList* value) { Items.AssignList(value); }
  TDedaPersistentList* GetEntries() { return &Entries; }
  void SetEntries(TDedaPersistentList* value) {}
  TStrings* GetLines() { return Lines.get(); }
  void SetLines(TStrings* value) { Lines->Assign(value); }

  void DefineProperties(TFiler* filer) override
  {
    TDedaControl::DefineProperties(filer);
    filer->DefineProperty(
        "Extra", [this](TReader& r) { Extra = r.ReadString(); }, [this](TWriter& w) { w.WriteString(Extra); },
        !Extra.empty());
    filer->DefineBinaryProperty(
        "Blob", [this](TStream& s) { Blob = s.ReadString(s.Remaining()); }, [this](TStream& s) { s.WriteString(Blob); },
        !Blob.empty());
    filer->DefineProperty(
        "Left", [this](TReader& r) { ++LeftOffered; r.SkipValue(); }, [](TWriter&) {}, false);
  }

  // "OldCaption" is the name older streams stored Caption under.
  void OverrideProperties(TDedaFiler* filer) override
  {
    filer->AddOverride(
        "OldCaption",
        [this](TDedaReader& reader) { reader.ReadValue(this, ClassType()->FindProperty("Caption")); }, nullptr);
  }
};

inline TClass TTestControl::StaticClass()
{
  return DefineDedaClass<TTestControl, TDedaControl>("TTestControl", [](TPropertyBuilder<TTestControl>& p) {
    p.Property("Buddy", ClassTypeInfo<TTestControl>(), &TTestControl::Buddy, &TTestControl::Buddy);
    p.Property("Caption", TypeInfoAnsiString(), &TTestControl::Caption, &TTestControl::Caption);
    p.Property("Count", TypeInfoInteger(), &TTestControl::Count, &TTestControl::Count).Default(0);
    p.Property("Entries", ClassTypeInfo<TDedaPersistentList>(), &TTestControl::GetEntries, &TTestControl::SetEntries);
    p.Property("Font", ClassTypeInfo<TDedaFont>(), &TTestControl::GetFont, &TTestControl::SetFont);
    p.Property("Height", TypeInfoExtended(), &TTestControl::GetHeight, &TTestControl::SetHeight);
    p.Property("Items", ClassTypeInfo<TDedaComponentList>(), &TTestControl::GetItems, &TTestControl::SetItems);
    p.Property("Kind", TestKindType(), &TTestControl::Kind, &TTestControl::Kind).Default(tkOne);
    p.Property("Left", TypeInfoExtended(), &TTestControl::GetLeft, &TTestControl::SetLeft);
    p.Property("Letter", TypeInfoChar(), &TTestControl::Letter, &TTestControl::Letter).Default('A');
    p.Property("Lines", ClassTypeInfo<TStrings>(), &TTestControl::GetLines, &TTestControl::SetLines);
    p.Property("Mask", TypeInfoCardinal(), &TTestControl::Mask, &TTestControl::Mask).Default(0);
    p.Property("Options", TestOptionsType(), &TTestControl::Options, &TTestControl::Options).Default(0);
    p.Property("Plain", TypeInfoInteger(), &TTestControl::Plain, &TTestControl::Plain);
    p.Property("Top", TypeInfoExtended(), &TTestControl::GetTop, &TTestControl::SetTop);
    p.Property("Width", TypeInfoExtended(), &TTestControl::GetWidth, &TTestControl::SetWidth);
    PublishEvent(p, "OnGetText", &TTestControl::OnGetText);
    PublishEvent(p, "OnGetValue", &TTestControl::OnGetValue);
  });
}

// A positioned container.
class TTestContainer : public TDedaContainerControl {
  AMPWISE_CLASS(TTestContainer)
  explicit TTestContainer(TComponent* owner) : TDedaContainerControl(owner) {}
};

inline TClass TTestContainer::StaticClass()
{
  return DefineDedaClass<TTestContainer, TDedaContainerControl>("TTestContainer", [](TPropertyBuilder<TTestContainer>& p) {
    p.Property("Height", TypeInfoExtended(), &TTestContainer::GetHeight, &TTestContainer::SetHeight);
    p.Property("Left", TypeInfoExtended(), &TTestContainer::GetLeft, &TTestContainer::SetLeft);
    p.Property("Top", TypeInfoExtended(), &TTestContainer::GetTop, &TTestContainer::SetTop);
    p.Property("Width", TypeInfoExtended(), &TTestContainer::GetWidth, &TTestContainer::SetWidth);
  });
}

// A container that no parent may hold: read into a project, it is refused with its children.
class TTestOrphan : public TDedaContainerControl {
  AMPWISE_CLASS(TTestOrphan)
  explicit TTestOrphan(TComponent* owner) : TDedaContainerControl(owner) {}
  static bool ClassAcceptsParent(TClass) { return false; }
};

inline TClass TTestOrphan::StaticClass() { return DefineDedaClass<TTestOrphan, TDedaContainerControl>("TTestOrphan"); }

// A component without children and without floating-point properties.
class TTestLeaf : public TDedaComponent {
  AMPWISE_CLASS(TTestLeaf)
  explicit TTestLeaf(TComponent* owner) : TDedaComponent(owner) {}
};

inline TClass TTestLeaf::StaticClass() { return DefineDedaClass<TTestLeaf, TDedaComponent>("TTestLeaf"); }

// A component class that is shared between projects ("*" references).
class TTestShared : public TDedaComponent {
  AMPWISE_CLASS(TTestShared)
  explicit TTestShared(TComponent* owner) : TDedaComponent(owner) {}
  static bool ClassIsShared() { return true; }
};

inline TClass TTestShared::StaticClass() { return DefineDedaClass<TTestShared, TDedaComponent>("TTestShared"); }

// A data object of a project (item kind 6).
class TTestDataObject : public TDedaDataObject {
  AMPWISE_CLASS(TTestDataObject)
  explicit TTestDataObject(TComponent* owner) : TDedaDataObject(owner) {}
  AnsiString Source;
};

inline TClass TTestDataObject::StaticClass()
{
  return DefineDedaClass<TTestDataObject, TDedaDataObject>("TTestDataObject", [](TPropertyBuilder<TTestDataObject>& p) {
    p.Property("Source", TypeInfoAnsiString(), &TTestDataObject::Source, &TTestDataObject::Source);
  });
}

// Registers the test classes (once; the registry ignores a class registered again).
inline void RegisterDedaTestClasses()
{
  RegisterClasses({TTestItem::StaticClass(), TTestControl::StaticClass(), TTestContainer::StaticClass(),
                   TTestOrphan::StaticClass(), TTestLeaf::StaticClass(), TTestShared::StaticClass(),
                   TTestDataObject::StaticClass()});
}

}  // namespace ampwise::test
