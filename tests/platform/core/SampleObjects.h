// Small test classes that publish a property of every kind, shared by the type and stream tests.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/ComponentStream.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"

namespace ampwise::test {

// Names are registered by position, so the enumerators and the name list below must keep the same
// order.
enum class TSampleAlign { saLeft, saCenter, saRight };
enum TSampleStyle { ssBold, ssItalic, ssUnderline };

// The function-local static gives every caller the same pointer, valid until the program ends.
inline const TTypeInfo* SampleAlignType()
{
  static const TTypeInfo t = EnumTypeInfo("TSampleAlign", {"saLeft", "saCenter", "saRight"});
  return &t;
}

inline const TTypeInfo* SampleStylesType()
{
  // The set type is built from this object's address, so the element type must be static too and
  // come first.
  static const TTypeInfo style = EnumTypeInfo("TSampleStyle", {"ssBold", "ssItalic", "ssUnderline"});
  static const TTypeInfo t = SetTypeInfo("TSampleStyles", &style);
  return &t;
}

// A nested persistent: streamed as "Font.Name", "Font.Size".
class TSampleFont : public TPersistent {
  AMPWISE_CLASS(TSampleFont)
  AnsiString FName = "Arial";
  // Repeats the Default(10) registered below; change both together.
  int FSize = 10;
  void Assign(const TPersistent* source) override
  {
    // The cast yields null for a null source as well as for another class, and both cases go to
    // the base class.
    if (auto* f = dynamic_cast<const TSampleFont*>(source)) {
      FName = f->FName;
      FSize = f->FSize;
      return;
    }
    TPersistent::Assign(source);
  }
};

inline TClass TSampleFont::StaticClass()
{
  // Of the two accessors given for a property, the first reads and the second writes. Naming the
  // field for both bypasses any setter.
  return DefineClass<TSampleFont, TPersistent>("TSampleFont", [](TPropertyBuilder<TSampleFont>& p) {
    p.Property("Name", TypeInfoAnsiString(), &TSampleFont::FName, &TSampleFont::FName);
    p.Property("Size", TypeInfoInteger(), &TSampleFont::FSize, &TSampleFont::FSize).Default(10);
  });
}

// Item class for collections, which create the items themselves from StaticClass() rather than
// from a constructor call in the tests.
class TSampleItem : public TCollectionItem {
  AMPWISE_CLASS(TSampleItem)
  using TCollectionItem::TCollectionItem;
  int FValue = 0;
  AnsiString FText;
};

inline TClass TSampleItem::StaticClass()
{
  return DefineClass<TSampleItem, TCollectionItem>("TSampleItem", [](TPropertyBuilder<TSampleItem>& p) {
    p.Property("Value", TypeInfoInteger(), &TSampleItem::FValue, &TSampleItem::FValue).Default(0);
    p.Property("Text", TypeInfoAnsiString(), &TSampleItem::FText, &TSampleItem::FText);
  });
}

// Publishes properties in several ways: through getter and setter, straight to a field, read-only,
// stored on a condition, and through DefineProperties for data that has no published property.
// Lines, Font and Items are objects it owns from construction on, and their setters copy content
// instead of taking the pointer.
class TSample : public TComponent {
  AMPWISE_CLASS(TSample)

  explicit TSample(TComponent* owner) : TComponent(owner) {}

  int Count() const { return FCount; }
  void SetCount(int value) { FCount = value; }
  // Compares with the initial caption, so even an empty caption counts as changed and is stored.
  bool IsCaptionStored() const { return FCaption != "(default)"; }
  TStrings* Lines() const { return FLines.get(); }
  // The caller keeps its own list, and the pointer from Lines() stays the same across assignments.
  void SetLines(TStrings* value) { FLines->Assign(value); }
  TSampleFont* Font() const { return FFont.get(); }
  void SetFont(TSampleFont* value) { FFont->Assign(value); }
  TCollection* Items() const { return FItems.get(); }
  int ReadOnlyValue() const { return 42; }

  // Adds two values outside the published list. Each call passes a reader, a writer and a flag
  // telling whether there is data, worked out at the time of the call. The lambdas capture this,
  // so the object must outlive their use.
  void DefineProperties(TFiler* filer) override
  {
    TComponent::DefineProperties(filer);
    // The reader takes the whole stream as the blob, so no length is stored in front of it.
    filer->DefineBinaryProperty(
      "Blob", [this](TStream& s) { FBlob = s.ReadString(s.Size()); }, [this](TStream& s) { s.WriteString(FBlob); },
      !FBlob.empty());
    // Zero means there is nothing to write.
    filer->DefineProperty(
      "Legacy", [this](TReader& r) { FLegacy = r.ReadInteger(); }, [this](TWriter& w) { w.WriteInteger(FLegacy); },
      FLegacy != 0);
  }

  int FCount = 0;
  int64_t FBig = 0;
  char FLetter = 'A';
  TSampleAlign FAlign = TSampleAlign::saLeft;
  bool FVisible = true;
  // Kept as a plain integer, while the registration gives it the set type.
  uint32_t FStyles = 0;
  double FRatio = 0;
  float FWidth = 0;
  double FPrice = 0;
  double FStamp = 0;
  AnsiString FCaption = "(default)";
  AnsiString FShort;
  // Not owned: a plain reference to another sample, which this class does not delete.
  TSample* FBuddy = nullptr;
  std::function<void(TObject*)> FOnChange;
  std::string FBlob;
  int FLegacy = 0;
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  std::unique_ptr<TSampleFont> FFont = std::make_unique<TSampleFont>();
  // The item class is fixed here, so Items creates TSampleItem objects.
  std::unique_ptr<TCollection> FItems = std::make_unique<TCollection>(TSampleItem::StaticClass());
};

inline TClass TSample::StaticClass()
{
  return DefineClass<TSample, TComponent>("TSample", [](TPropertyBuilder<TSample>& p) {
    p.Property("Count", TypeInfoInteger(), &TSample::Count, &TSample::SetCount).Default(0);
    p.Property("Big", TypeInfoInt64(), &TSample::FBig, &TSample::FBig).Default(0);
    p.Property("Letter", TypeInfoChar(), &TSample::FLetter, &TSample::FLetter).Default('A');
    // Defaults are given as ordinals: 0 is saLeft here, and 1 is true for Visible.
    p.Property("Align", SampleAlignType(), &TSample::FAlign, &TSample::FAlign).Default(0);
    p.Property("Visible", TypeInfoBoolean(), &TSample::FVisible, &TSample::FVisible).Default(1);
    p.Property("Styles", SampleStylesType(), &TSample::FStyles, &TSample::FStyles).Default(0);
    p.Property("Ratio", TypeInfoDouble(), &TSample::FRatio, &TSample::FRatio);
    p.Property("Width", TypeInfoSingle(), &TSample::FWidth, &TSample::FWidth);
    // Price and Stamp are both double fields; only the type info marks one as currency and the
    // other as a date and time.
    p.Property("Price", TypeInfoCurrency(), &TSample::FPrice, &TSample::FPrice);
    p.Property("Stamp", TypeInfoDateTime(), &TSample::FStamp, &TSample::FStamp);
    // The predicate, not a default value, decides whether the caption is stored.
    p.Property("Caption", TypeInfoAnsiString(), &TSample::FCaption, &TSample::FCaption).Stored(&TSample::IsCaptionStored);
    p.Property("Short", TypeInfoShortString(), &TSample::FShort, &TSample::FShort);
    p.Property("Lines", ClassTypeInfo<TStrings>(), &TSample::Lines, &TSample::SetLines);
    p.Property("Font", ClassTypeInfo<TSampleFont>(), &TSample::Font, &TSample::SetFont);
    // A lambda serves as the setter because the class has no SetItems; it copies the items like
    // the other object setters.
    p.Property("Items", ClassTypeInfo<TCollection>(), &TSample::Items, [](TSample& s, TCollection* c) {
      s.FItems->Assign(c);
    });
    p.Property("Buddy", ClassTypeInfo<TSample>(), &TSample::FBuddy, &TSample::FBuddy);
    // With no second accessor the property is read-only.
    p.Property("ReadOnlyValue", TypeInfoInteger(), &TSample::ReadOnlyValue);
    p.Property("OnChange", TypeInfoMethod(), &TSample::FOnChange, &TSample::FOnChange);
  });
}

// A descendant adds its own property after the inherited ones and changes an inherited default.
class TSampleChild : public TSample {
  AMPWISE_CLASS(TSampleChild)
  using TSample::TSample;
  AnsiString FExtra;
};

inline TClass TSampleChild::StaticClass()
{
  return DefineClass<TSampleChild, TSample>("TSampleChild", [](TPropertyBuilder<TSampleChild>& p) {
    // Registers the inherited name again with its own default. The field is still initialised by
    // TSample, so a new child starts with Count 0, not 5.
    p.Property("Count", TypeInfoInteger(), &TSampleChild::Count, &TSampleChild::SetCount).Default(5);
    p.Property("Extra", TypeInfoAnsiString(), &TSampleChild::FExtra, &TSampleChild::FExtra);
  });
}

// Registers the sample classes for the lifetime of a test.
struct TSampleRegistration {
  // A class added here must also be removed in the destructor, or it stays registered after the
  // test. TSampleFont is not listed, since TSample creates its font itself.
  TSampleRegistration() { RegisterClasses({TSample::StaticClass(), TSampleChild::StaticClass(), TSampleItem::StaticClass()}); }
  ~TSampleRegistration()
  {
    UnRegisterClass(TSample::StaticClass());
    UnRegisterClass(TSampleChild::StaticClass());
    UnRegisterClass(TSampleItem::StaticClass());
  }
};

}  // namespace ampwise::test
