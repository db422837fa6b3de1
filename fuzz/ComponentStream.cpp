// Fuzz target: component streams (the class library's value encoding, property records of
// registered classes, the report project object with its embedded project). The first byte picks
// the reader.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/ProjectFuzz.h"
#include "platform/core/ComponentStream.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "report/project/RpDeda.h"

using namespace ampwise;

namespace {

const TTypeInfo* FuzzEnum()
{
  static const TTypeInfo t = EnumTypeInfo("TFuzzEnum", {"feA", "feB", "feC"});
  return &t;
}

const TTypeInfo* FuzzSet()
{
  // The call to FuzzEnum() finishes the element type before the set type is built on it.
  static const TTypeInfo t = SetTypeInfo("TFuzzSet", FuzzEnum());
  return &t;
}

class TFuzzItem : public TCollectionItem {
  AMPWISE_CLASS(TFuzzItem)
  int FValue = 0;
};

TClass TFuzzItem::StaticClass()
{
  return DefineClass<TFuzzItem, TCollectionItem>("TFuzzItem", [](TPropertyBuilder<TFuzzItem>& p) {
    p.Property("Value", TypeInfoInteger(), &TFuzzItem::FValue, &TFuzzItem::FValue).Default(0);
  });
}

// Sample root with one property for each kind of value: ordinals, floats, text, a component
// reference, owned objects and a binary block. FRef is a plain pointer and owns nothing, while
// FLines and FItems belong to the sample.
class TFuzzSample : public TComponent {
  AMPWISE_CLASS(TFuzzSample)
  using TComponent::TComponent;
  int FInt = 0;
  int64_t FBig = 0;
  char FChar = 0;
  int FEnum = 0;
  uint32_t FSet = 0;
  double FFloat = 0;
  double FDate = 0;
  AnsiString FText;
  TFuzzSample* FRef = nullptr;
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  // The collection is given its item class up front, which is what lets it create TFuzzItem
  // entries while reading.
  std::unique_ptr<TCollection> FItems = std::make_unique<TCollection>(TFuzzItem::StaticClass());
  std::string FBlob;

  void DefineProperties(TFiler* filer) override
  {
    // The reading callback takes the whole block as the value, whatever its length. The last
    // argument says whether there is data to write, so an empty blob leaves no entry.
    filer->DefineBinaryProperty(
      "Blob", [this](TStream& s) { FBlob = s.ReadString(s.Size()); }, [this](TStream& s) { s.WriteString(FBlob); },
      !FBlob.empty());
  }
};

TClass TFuzzSample::StaticClass()
{
  return DefineClass<TFuzzSample, TComponent>("TFuzzSample", [](TPropertyBuilder<TFuzzSample>& p) {
    p.Property("Int", TypeInfoInteger(), &TFuzzSample::FInt, &TFuzzSample::FInt).Default(0);
    p.Property("Big", TypeInfoInt64(), &TFuzzSample::FBig, &TFuzzSample::FBig);
    p.Property("Char", TypeInfoChar(), &TFuzzSample::FChar, &TFuzzSample::FChar);
    p.Property("Enum", FuzzEnum(), &TFuzzSample::FEnum, &TFuzzSample::FEnum);
    p.Property("Set", FuzzSet(), &TFuzzSample::FSet, &TFuzzSample::FSet);
    p.Property("Float", TypeInfoExtended(), &TFuzzSample::FFloat, &TFuzzSample::FFloat);
    p.Property("Date", TypeInfoDateTime(), &TFuzzSample::FDate, &TFuzzSample::FDate);
    p.Property("Text", TypeInfoAnsiString(), &TFuzzSample::FText, &TFuzzSample::FText);
    p.Property("Ref", ClassTypeInfo<TFuzzSample>(), &TFuzzSample::FRef, &TFuzzSample::FRef);
    // Lines and Items hand out the owned object, and their setters copy with Assign instead of
    // storing the pointer, so ownership stays with the unique_ptr members.
    p.Property("Lines", ClassTypeInfo<TStringList>(), [](TFuzzSample& s) { return s.FLines.get(); },
               [](TFuzzSample& s, TStringList* v) { s.FLines->Assign(v); });
    p.Property("Items", ClassTypeInfo<TCollection>(), [](TFuzzSample& s) { return s.FItems.get(); },
               [](TFuzzSample& s, TCollection* v) { s.FItems->Assign(v); });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  // The entry point runs once per input, but the static initialiser registers the classes only
  // once per process, before the first reader looks up a class by name.
  static const bool registered = [] {
    RegisterClasses({TFuzzSample::StaticClass(), TFuzzItem::StaticClass()});
    // The report classes, TRvProject among them, as the report units register them.
    fuzz::RegisterProjectClasses();
    return true;
  }();
  (void)registered;
  TMemoryStream stream;
  stream.WriteBuffer(data + 1, static_cast<int64_t>(size - 1));
  // Writing leaves the position at the end, so it goes back to the start for the reader. An input
  // of one byte gives an empty stream.
  stream.SetPosition(0);
  TReader reader(stream);
  try {
    // The remainder picks the case: a first byte of 6 gives 6 % 4 = 2, the TFuzzSample round trip.
    switch (data[0] % 4) {
    case 0:
      // An input may hold several values in a row, so skipping goes on until the stream is used up
      // or a value raises an exception.
      while (stream.Remaining() > 0)
        reader.SkipValue();
      break;
    case 1: {
      // With no root passed in, the reader creates one from the class named in the stream, and the
      // unique_ptr frees it.
      std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
      break;
    }
    case 2: {
      TFuzzSample root(nullptr);
      // Marking errors as handled lets reading continue past a bad property, so partly damaged
      // records still reach the writer below.
      reader.OnError = [](TReader&, const AnsiString&, bool& handled) { handled = true; };
      reader.ReadRootComponent(&root);
      TMemoryStream out;
      TWriter(out).WriteRootComponent(&root);
      break;
    }
    case 3: {
      // A form's report project object: "DedaBlobNew" and "DedaBlob" carry an embedded project;
      // what was read is written back.
      TRvProject root(nullptr);
      reader.ReadRootComponent(&root);
      TMemoryStream out;
      TWriter(out).WriteRootComponent(&root);
      break;
    }
    }
  } catch (const Exception& e) {
    // Arbitrary bytes are expected to fail this way, so the exception is only reported. One not
    // derived from Exception would escape and end the run.
    fuzz::Verbose(e);
  }
  return 0;
}
