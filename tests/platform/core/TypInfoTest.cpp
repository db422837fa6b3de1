/*
 * Exercises run-time access to published properties and the registry that maps class names to
 * classes. The tests go from the property tables of a class, through typed reads and writes on a
 * live object, to whether a property would be stored, and last to creating objects by registered
 * name. Properties are found by name first, and the resulting TPropInfo is passed to the accessor
 * along with the object. The registry is shared by the whole process, so tests that need TSample
 * registered hold a TSampleRegistration for just that long.
 */
#include "platform/core/TypInfo.h"

#include <gtest/gtest.h>

#include "SampleObjects.h"

namespace ampwise {
namespace {

using namespace test;

// Keeps the order of the table, so comparing the result checks order as well as content.
std::vector<std::string> PropertyNames(TClass cls)
{
  std::vector<std::string> names;
  for (const TPropInfo* p : cls->Properties())
    names.push_back(p->Name);
  return names;
}

TEST(TypInfo, TablesInheritInDeclarationOrder)
{
  std::vector<std::string> sample = {"Name", "Tag", "Count", "Big", "Letter", "Align", "Visible", "Styles", "Ratio",
                                     "Width", "Price", "Stamp", "Caption", "Short", "Lines", "Font", "Items", "Buddy",
                                     "ReadOnlyValue", "OnChange"};
  EXPECT_EQ(PropertyNames(TSample::StaticClass()), sample);
  // A redeclared property keeps its inherited place; new ones follow the inherited ones.
  sample.push_back("Extra");
  EXPECT_EQ(PropertyNames(TSampleChild::StaticClass()), sample);

  // The lower-case "count" must still find Count. The child's redeclaration has its own entry with
  // default 5 and itself as owner, while the base entry keeps default 0.
  const TPropInfo* count = GetPropInfo(TSample::StaticClass(), "count");
  const TPropInfo* childCount = GetPropInfo(TSampleChild::StaticClass(), "Count");
  EXPECT_EQ(count->Default, 0);
  EXPECT_EQ(childCount->Default, 5);
  EXPECT_EQ(childCount->Owner, TSampleChild::StaticClass());
  EXPECT_EQ(GetPropInfo(TSample::StaticClass(), "Ratio")->Default, TPropInfo::NoDefault);
  EXPECT_EQ(GetPropInfo(TSample::StaticClass(), "Visible")->Default, 1);
  EXPECT_EQ(GetPropInfo(TSample::StaticClass(), "Nope"), nullptr);
  EXPECT_EQ(GetPropInfo(TSample::StaticClass(), "Font")->PropType->ClassType(), TSampleFont::StaticClass());
  EXPECT_EQ(GetPropInfo(TSample::StaticClass(), "Buddy")->PropType->ClassType(), TSample::StaticClass());
}

TEST(TypInfo, AccessEveryKind)
{
  TSample s(nullptr);
  auto prop = [&](const char* name) { return GetPropInfo(&s, name); };

  SetOrdProp(&s, prop("Count"), 7);
  EXPECT_EQ(s.Count(), 7);
  // 2^40 does not fit in 32 bits, so any narrowing on the way in or out would show.
  SetOrdProp(&s, prop("Big"), int64_t{1} << 40);
  EXPECT_EQ(GetOrdProp(&s, prop("Big")), int64_t{1} << 40);
  // Where char is signed this letter is negative (-23), yet its ordinal must come back as 233.
  s.FLetter = '\xE9';
  EXPECT_EQ(GetOrdProp(&s, prop("Letter")), 0xE9);

  EXPECT_EQ(GetEnumProp(&s, prop("Align")), "saLeft");
  SetEnumProp(&s, prop("Align"), "SACENTER");
  EXPECT_EQ(s.FAlign, TSampleAlign::saCenter);
  EXPECT_THROW(SetEnumProp(&s, prop("Align"), "saTop"), EPropertyError);
  EXPECT_EQ(GetEnumProp(&s, prop("Visible")), "True");

  // Set text is accepted with brackets and blanks but is returned without either. The field holds
  // one bit per element, at the position of its enum value.
  SetSetProp(&s, prop("Styles"), "[ssBold, ssUnderline]");
  EXPECT_EQ(s.FStyles, (1u << ssBold) | (1u << ssUnderline));
  EXPECT_EQ(GetSetProp(&s, prop("Styles")), "ssBold,ssUnderline");
  EXPECT_THROW(SetSetProp(&s, prop("Styles"), "ssStrike"), EPropertyError);

  SetFloatProp(&s, prop("Width"), 2.5);
  EXPECT_EQ(s.FWidth, 2.5f);
  SetStrProp(&s, prop("Caption"), "Hello");
  EXPECT_EQ(GetStrProp(&s, prop("Caption")), "Hello");

  TSample buddy(nullptr);
  SetObjectProp(&s, prop("Buddy"), &buddy);
  EXPECT_EQ(s.FBuddy, &buddy);
  // An object property checks the class of what it is given, so a TStringList cannot end up in a
  // TSample reference.
  TStringList notASample;
  EXPECT_THROW(SetObjectProp(&s, prop("Buddy"), &notASample), EInvalidCast);
  EXPECT_EQ(GetObjectProp(&s, prop("Lines")), s.Lines());

  int calls = 0;
  // The lambda is wrapped in the exact std::function type because std::any remembers the precise
  // type put into it. An int inside the std::any is refused below.
  SetMethodProp(&s, prop("OnChange"), std::any(std::function<void(TObject*)>([&](TObject*) { ++calls; })));
  s.FOnChange(&s);
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(SetMethodProp(&s, prop("OnChange"), std::any(3)), EInvalidCast);

  EXPECT_EQ(GetOrdProp(&s, prop("ReadOnlyValue")), 42);
  EXPECT_FALSE(prop("ReadOnlyValue")->HasSetter());
  EXPECT_THROW(SetOrdProp(&s, prop("ReadOnlyValue"), 1), EPropertyError);
  // An accessor of the wrong kind raises an error instead of converting the ordinal to text.
  EXPECT_THROW(GetStrProp(&s, prop("Count")), EPropertyError);
}

TEST(TypInfo, StoredPredicates)
{
  TSample s(nullptr);
  // The answer depends on the instance: the same property turns from not stored to stored once its
  // field is set.
  EXPECT_FALSE(IsStoredProp(&s, GetPropInfo(&s, "Caption")));
  s.FCaption = "x";
  EXPECT_TRUE(IsStoredProp(&s, GetPropInfo(&s, "Caption")));
  EXPECT_FALSE(IsStoredProp(&s, GetPropInfo(&s, "Name")));
  EXPECT_TRUE(IsStoredProp(&s, GetPropInfo(&s, "Tag")));
}

TEST(TypInfo, RegistryCreatesByName)
{
  // Must run before the registration below. GetClass reports an unknown name with a null pointer,
  // FindClass with an exception.
  EXPECT_EQ(GetClass("TSample"), nullptr);
  EXPECT_THROW(FindClass("TSample"), EClassNotFound);
  {
    TSampleRegistration registration;
    RegisterClass(TSample::StaticClass());  // again: no effect
    EXPECT_EQ(FindClass("tsamplechild"), TSampleChild::StaticClass());

    TComponent owner(nullptr);
    // The child is created with an owner and is not deleted here, whereas the item below has none
    // and is held by a unique_ptr.
    TObject* object = FindClass("TSampleChild")->Create(&owner);
    auto* child = As<TSampleChild>(object);
    EXPECT_EQ(child->Owner(), &owner);
    EXPECT_EQ(child->ClassName(), "TSampleChild");

    std::unique_ptr<TObject> item(FindClass("TSampleItem")->Create());
    EXPECT_TRUE(Is<TSampleItem>(item.get()));
    EXPECT_TRUE(TStrings::StaticClass()->Abstract());
    EXPECT_THROW(TStrings::StaticClass()->Create(), EComponentError);
  }
  EXPECT_EQ(GetClass("TSample"), nullptr);
}

TEST(TypInfo, NameClashInTheRegistry)
{
  // Same name as TSample but a different TClassInfo, which is what makes it a clash; registering
  // the identical class twice is accepted in the test above.
  static const TClassInfo impostor("TSample", TComponent::StaticClass(), FactoryOf<TComponent>());
  TSampleRegistration registration;
  EXPECT_THROW(RegisterClass(&impostor), EFilerError);
  UnRegisterClass(&impostor);  // not the registered one: nothing happens
  EXPECT_EQ(GetClass("TSample"), TSample::StaticClass());
}

}  // namespace
}  // namespace ampwise
