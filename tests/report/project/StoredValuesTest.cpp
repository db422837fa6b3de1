// Every setting of every report component class survives a save and a read: each ordinal property
// of a new component (and of the objects it holds, such as its font) is switched to another value
// and each text it starts with is emptied, the component is written and read back, and every
// published value must come back as it was. A property whose stored default differs from the value
// a new component starts with is the fault this looks for: the writer leaves the default out, and
// the reader must then take the default, not the new component's own value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Streams.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvClass.h"
#include "report/project/RvCsBars.h"
#include "report/project/RvCsData.h"
#include "report/project/RvCsRpt.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvData.h"
#include "report/project/RvProj.h"

namespace ampwise {
namespace {

// The component classes the units of the library register, in registration order.
std::vector<TClass> RegisteredComponentClasses()
{
  std::vector<TClass> classes;
  auto saved = RegisterClassesProc;
  RegisterClassesProc = [&classes](const AnsiString&, TDedaClassList list) {
    for (TClass cls : list)
      if (std::find(classes.begin(), classes.end(), cls) == classes.end())
        classes.push_back(cls);
  };
  RunRegistrationProcs("*");
  RegisterClassesProc = saved;
  RunRegistrationProcs("*");
  return classes;
}

bool IsOrdinal(TTypeKind kind)
{
  return kind == TTypeKind::tkInteger || kind == TTypeKind::tkChar || kind == TTypeKind::tkEnumeration ||
         kind == TTypeKind::tkSet;
}

bool IsText(TTypeKind kind) { return kind == TTypeKind::tkString || kind == TTypeKind::tkLString; }

// The objects whose properties travel in a component's record: the component and the persistent
// (non-component) objects its properties hold, by path.
void CollectObjects(TPersistent* object, const AnsiString& path, std::vector<std::pair<AnsiString, TPersistent*>>& out)
{
  out.emplace_back(path, object);
  if (path.find('.') != AnsiString::npos)
    return;  // one level of nesting is all the components use
  for (const TPropInfo* prop : object->ClassType()->Properties()) {
    if (prop->Kind() != TTypeKind::tkClass || !prop->GetObj)
      continue;
    TObject* held = prop->GetObj(*object);
    auto* nested = dynamic_cast<TPersistent*>(held);
    if (nested && !Is<TComponent>(held) && !Is<TDedaComponentList>(held) && !Is<TDedaPersistentList>(held) &&
        !Is<TDedaEvent>(held) && !Is<TStrings>(held))
      CollectObjects(nested, path + "." + prop->Name, out);
  }
}

// Every published ordinal, float and text value of the component and its nested objects.
std::map<std::string, std::string> Values(TDedaComponent* component)
{
  std::vector<std::pair<AnsiString, TPersistent*>> objects;
  CollectObjects(component, "", objects);
  std::map<std::string, std::string> values;
  for (const auto& [path, object] : objects)
    for (const TPropInfo* prop : object->ClassType()->Properties()) {
      const std::string key = std::string(path) + "." + std::string(prop->Name);
      if (IsOrdinal(prop->Kind()) && prop->GetOrd)
        values[key] = std::to_string(prop->GetOrd(*object));
      else if (prop->Kind() == TTypeKind::tkFloat && prop->GetFloat)
        values[key] = std::to_string(std::round(prop->GetFloat(*object) * 1e6) / 1e6);
      else if ((prop->Kind() == TTypeKind::tkString || prop->Kind() == TTypeKind::tkLString) && prop->GetStr)
        values[key] = std::string(prop->GetStr(*object));
    }
  return values;
}

// Another value of an ordinal property than `value`, within its type.
int64_t OtherValue(const TPropInfo* prop, int64_t value)
{
  const TTypeInfo* type = prop->PropType;
  switch (prop->Kind()) {
  case TTypeKind::tkEnumeration:
    return (value + 1) % static_cast<int64_t>(std::max<size_t>(type->EnumNames.size(), 1));
  case TTypeKind::tkSet:
    return value ^ 1;
  case TTypeKind::tkChar:
    return value == 'A' ? 'B' : 'A';
  default:
    return value == 3 ? 2 : 3;
  }
}

// A project with one report page that components are made on and a second one they are read into,
// each with a region and a data view for the classes that only live inside those.
class StoredValues : public testing::Test {
protected:
  StoredValues()
  {
    Classes = RegisteredComponentClasses();
    Project.NewProject();
    Source = Project.CurrentReport->FirstPage();
    Target = Project.CurrentReport->NewPage();
  }

  // A parent in `page` that takes a component of `cls`: none, the page, a region or a data view.
  TDedaComponent* ParentFor(TClass cls, TDedaPage* page)
  {
    auto* probe = As<TDedaComponent>(cls->Create(nullptr));
    std::unique_ptr<TDedaComponent> holder(probe);
    auto& containers = Containers[page];
    if (containers.empty()) {
      auto* region = new TDedaRegion(page);
      region->SetParent(page);
      containers = {region, new TDedaDataView(page)};
    }
    std::vector<TDedaComponent*> candidates{nullptr, page, containers[0], containers[1]};
    for (TDedaComponent* parent : candidates)
      if (probe->AcceptParent(parent ? parent->ClassType() : nullptr) && (!parent || parent->AcceptChild(cls)))
        return parent;
    return nullptr;
  }

  // A new component of `cls` on the source page, or a new project item of the source project.
  TDedaComponent* Make(TClass cls)
  {
    if (cls == TDedaProjectManager::StaticClass())
      return Keep(As<TDedaComponent>(cls->Create(nullptr)));
    if (cls->InheritsFrom(TDedaProjectItem::StaticClass()))
      return As<TDedaComponent>(cls->Create(&Project));
    auto* component = As<TDedaComponent>(cls->Create(Source));
    if (TDedaComponent* parent = ParentFor(cls, Source))
      component->SetParent(parent);
    return component;
  }

  TDedaComponent* Keep(TDedaComponent* component)
  {
    Kept.emplace_back(component);
    return component;
  }

  // Writes `component` and reads it back: a component into the target page, a project item into a
  // new item of its class in another project (items are read into the item the loader made);
  // nil when the reader drops it.
  TDedaComponent* Reread(TDedaComponent* component, TClass cls)
  {
    TMemoryStream stream;
    {
      TStreamHelper helper(&stream);
      TDedaWriter writer(&helper);
      writer.WriteComponent(component, false);
    }
    stream.SetPosition(0);
    TStreamHelper helper(&stream);
    TDedaReader reader(&helper);
    TDedaComponent* copy = nullptr;
    if (auto* item = dynamic_cast<TDedaProjectItem*>(component)) {
      auto* fresh = As<TDedaProjectItem>(cls->Create(Is<TDedaProjectManager>(item) ? nullptr : &Other));
      if (Is<TDedaProjectManager>(fresh))
        Keep(fresh);
      reader.ReadProjectItem(fresh);
      copy = fresh;
    } else {
      copy = reader.ReadComponent(Target, ParentFor(cls, Target));
    }
    EXPECT_TRUE(helper.AtEnd());
    return copy;
  }

  std::vector<TClass> Classes;
  std::map<TDedaPage*, std::vector<TDedaComponent*>> Containers;
  std::vector<std::unique_ptr<TDedaComponent>> Kept;
  TDedaProjectManager Other{nullptr};
  TDedaProjectManager Project{nullptr};
  TDedaPage* Source = nullptr;
  TDedaPage* Target = nullptr;
  int Serial = 0;
};

TEST_F(StoredValues, EverySettingOfEveryComponentClassComesBackAfterASaveAndARead)
{
  ASSERT_GT(Classes.size(), 30u);
  int checked = 0;
  for (TClass cls : Classes) {
    // The properties to switch: every ordinal one of the component and its nested objects, and every
    // text one that starts non-empty.
    std::vector<std::pair<AnsiString, AnsiString>> switches{{"", ""}};  // first: the new component as it is
    {
      std::unique_ptr<TDedaComponent> probe(As<TDedaComponent>(cls->Create(nullptr)));
      // Named as the components below are: a text that follows the name (a display name) counts.
      probe->SetName("Probe");
      std::vector<std::pair<AnsiString, TPersistent*>> objects;
      CollectObjects(probe.get(), "", objects);
      for (const auto& [path, object] : objects)
        for (const TPropInfo* prop : object->ClassType()->Properties())
          if ((IsOrdinal(prop->Kind()) && prop->SetOrd) ||
              (IsText(prop->Kind()) && prop->SetStr && prop->GetStr && !prop->GetStr(*object).empty()))
            switches.emplace_back(path, prop->Name);
    }
    for (const auto& [path, name] : switches) {
      SCOPED_TRACE(std::string(cls->ClassName()) + " " + std::string(path) + "." + std::string(name));
      TDedaComponent* component = Make(cls);
      component->SetName("C" + IntToStr(++Serial));
      if (!name.empty()) {
        std::vector<std::pair<AnsiString, TPersistent*>> objects;
        CollectObjects(component, "", objects);
        for (const auto& [objectPath, object] : objects) {
          if (objectPath != path)
            continue;
          const TPropInfo* prop = object->ClassType()->FindProperty(name);
          if (IsText(prop->Kind())) {
            // A text a new component starts with is emptied.
            prop->SetStr(*object, "");
            continue;
          }
          const int64_t start = prop->GetOrd(*object);
          prop->SetOrd(*object, OtherValue(prop, start));
          // A property that is only written when it differs from its start is switched back too.
          if (prop->GetOrd(*object) == start)
            continue;
        }
      }
      const std::map<std::string, std::string> before = Values(component);
      TDedaComponent* copy = Reread(component, cls);
      ASSERT_NE(copy, nullptr);
      const std::map<std::string, std::string> after = Values(copy);
      for (const auto& [key, value] : before)
        EXPECT_EQ(after.at(key), value) << key;
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
}

TEST_F(StoredValues, AnEmptiedFieldLongNameStaysEmpty)
{
  // A field's long name follows its FieldName as the record is read.
  auto* view = new TDedaDataView(Source);
  auto* field = new TDedaFloatField(Source);
  field->SetName("AmountField");
  field->SetParent(view);
  field->SetFieldName("Amount");
  field->SetFullName("");
  TDedaComponent* copy = Reread(field, TDedaFloatField::StaticClass());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(As<TDedaFloatField>(copy)->FieldName(), "Amount");
  EXPECT_EQ(As<TDedaFloatField>(copy)->FullName(), "");
}

// A string as a record stores it (shorter than 128 bytes).
std::string S(std::string_view text) { return std::string(1, static_cast<char>(text.size())) + std::string(text); }

TEST_F(StoredValues, ARecordWithoutASettingMeansItsStoredDefaultAndSuchAValueIsWrittenAnyway)
{
  // Records as files hold them: no entries, or one Boolean entry.
  auto record = [](std::string_view cls, std::string_view name, std::string_view entry) {
    return std::string(1, '\0') + S(cls) + S(name) + "\x08" + std::string(entry) + std::string(2, '\0');
  };
  auto boolean = [](std::string_view prop, bool value) { return S(prop) + '\0' + S(value ? "True" : "False"); };
  auto read = [&](const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteString(bytes);
    stream.SetPosition(0);
    TStreamHelper helper(&stream);
    TDedaReader reader(&helper);
    TDedaComponent* component = reader.ReadComponent(Target, Target);
    EXPECT_TRUE(helper.AtEnd());
    return component;
  };
  auto written = [](TDedaComponent* component) {
    TMemoryStream stream;
    TStreamHelper helper(&stream);
    TDedaWriter writer(&helper);
    writer.WriteComponent(component, false);
    return std::string(stream.Bytes());
  };
  struct Case {
    const char* Class;
    const char* Property;
    bool Default;  // the stored default: what a record without the property means
    bool Start;    // what a new component starts with
  } cases[] = {
      {"TDedaPostNetBarCode", "UseChecksum", false, true},
      {"TDedaCode128BarCode", "UseChecksum", false, true},
      {"TDedaCode39BarCode", "UseChecksum", false, false},
      {"TDedaDataText", "Truncate", true, true},
      {"TDedaText", "Truncate", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Class) + "." + c.Property);
    const std::string name = "R" + std::to_string(++Serial);
    TDedaComponent* bare = read(record(c.Class, name, ""));
    ASSERT_NE(bare, nullptr);
    const TPropInfo* prop = bare->ClassType()->FindProperty(c.Property);
    EXPECT_EQ(prop->GetOrd(*bare), c.Default);
    for (bool value : {false, true}) {
      TDedaComponent* given = read(record(c.Class, name + (value ? "T" : "F"), boolean(c.Property, value)));
      ASSERT_NE(given, nullptr);
      EXPECT_EQ(prop->GetOrd(*given), value);
      // Written when it differs from the stored default or from a new component's value, so that a
      // reader taking either for a missing entry reads it right.
      const bool entry = written(given).find(boolean(c.Property, value)) != std::string::npos;
      EXPECT_EQ(entry, value != c.Default || value != c.Start) << value;
    }
  }
}

}  // namespace
}  // namespace ampwise
