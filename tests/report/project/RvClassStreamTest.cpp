// Component records: the bytes TDedaWriter writes, what TDedaReader makes of them, references
// between components, and records that are skipped, refused or malformed.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Hooks.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"
#include "support/DedaTestClasses.h"

namespace ampwise {
namespace {

using test::TTestContainer;
using test::TTestControl;
using test::TTestItem;
using test::TTestLeaf;

// A string as a record stores it (texts shorter than 128 bytes).
std::string S(std::string_view text) { return std::string(1, static_cast<char>(text.size())) + std::string(text); }

// One published entry: name, tag, value bytes.
std::string P(std::string_view name, uint8_t tag, std::string_view value)
{
  // No length follows the tag, so a reader must know the tag to find the next entry. In these
  // tests 0 is followed by a name, 1 by a varint, 2 by the size of a negative number, 3 by four
  // raw bytes, 5 by a ten-byte float and 6 by a string.
  return S(name) + std::string(1, static_cast<char>(tag)) + std::string(value);
}

// A component record with its property entries and child records (fewer than 128).
std::string Record(std::string_view cls, std::string_view name, std::string_view entries = "",
                   const std::vector<std::string>& children = {})
{
  // Byte 08 opens the property entries, and a zero byte, which reads as an empty name, closes
  // them. The zeros are built with std::string(1, '\0') because a "\0" literal would add nothing.
  std::string r = std::string(1, '\0') + S(cls) + S(name) + "\x08" + std::string(entries) + std::string(1, '\0');
  // The child count is a varint, which is a single byte only below 128.
  r += static_cast<char>(children.size());
  for (const std::string& child : children)
    r += child;
  return r;
}

// A project with a page "Page1" that records are read into.
class Records : public testing::Test {
protected:
  Records()
  {
    // The reader finds classes by the name in the record, so they have to be registered before a
    // test reads one.
    RunRegistrationProcs("*");
    test::RegisterDedaTestClasses();
    FPage = NewPage(FProject, "Page1");
  }

  // Takes the project as a parameter because tests also build a second page in FProject and a page
  // in a separate source project.
  static TDedaPage* NewPage(TDedaProjectManager& project, const AnsiString& name)
  {
    auto* page = new TDedaPage(&project);
    page->SetName(name);
    page->SetParent(&project);
    return page;
  }

  // Reads the page record holding `children` into Page1, then resolves the waiting references.
  void ReadPage(const std::vector<std::string>& children, std::string_view pageEntries = "")
  {
    TMemoryStream stream;
    stream.WriteString(Record("TDedaPage", "Page1", pageEntries, children));
    stream.SetPosition(0);
    TStreamHelper helper(&stream);
    TDedaReader reader(&helper);
    // Fills the existing page instead of creating one. The record's class fits FPage, which is
    // what makes its properties apply.
    reader.ReadProjectItem(FPage);
    // Holds for skipped and refused records as well: the reader must use up their bytes
    // completely.
    EXPECT_TRUE(helper.AtEnd());
    FProject.ResolveForwardRefs();
  }

  template <class T = TDedaComponent>
  T* Find(std::string_view name)
  {
    // Null means either that no component has this name or that it has another class.
    return dynamic_cast<T*>(FPage->FindComponent(name));
  }

  static std::string Write(const std::function<void(TDedaWriter&)>& write)
  {
    TMemoryStream stream;
    TStreamHelper helper(&stream);
    TDedaWriter writer(&helper);
    write(writer);
    // The bytes are copied because the stream is destroyed on return.
    return std::string(stream.Bytes());
  }

  TDedaProjectManager FProject{nullptr};
  TDedaPage* FPage = nullptr;
};

// Tag 1 holds values up to 0x0FFFFFFF as a varint, tag 2 the size of negatives down to
// -0x0FFFFFFF, and tag 3 everything else as four bytes, lowest first. A varint could hold twice
// that range, but the writer changes to tag 3 at 0x10000000. The value 0 is the declared default
// of Count and is not written.
TEST_F(Records, IntegersTakeTheShortestTag)
{
  struct Case {
    int32_t value;
    std::string bytes;  // after the name; empty: not written
  };
  const Case cases[] = {
      {0, ""},
      {0x7F, std::string("\x01\x7F", 2)},
      {0x0FFFFFFF, std::string("\x01\xEF\xFF\xFF\xFF", 5)},
      {0x10000000, std::string("\x03\x00\x00\x00\x10", 5)},
      {-1, std::string("\x02\x01", 2)},
      {-0x0FFFFFFF, std::string("\x02\xEF\xFF\xFF\xFF", 5)},
      {-0x10000000, std::string("\x03\x00\x00\x00\xF0", 5)},
      {INT32_MIN, std::string("\x03\x00\x00\x00\x80", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto* control = new TTestControl(FPage);
    control->Count = c.value;
    const std::string bytes = Write([&](TDedaWriter& w) { w.WriteProperties(control); });
    if (c.bytes.empty()) {
      EXPECT_EQ(bytes.find(S("Count")), std::string::npos);
    } else {
      EXPECT_NE(bytes.find(S("Count") + c.bytes), std::string::npos);
      auto* copy = new TTestControl(FPage);
      TMemoryStream stream;
      // ReadProperties starts at the first entry name, so the single byte that WriteProperties
      // puts in front of the entries is dropped.
      stream.WriteString(bytes.substr(1));
      stream.SetPosition(0);
      TStreamHelper helper(&stream);
      TDedaReader reader(&helper);
      reader.RootOwner = FPage;
      reader.ReadProperties(copy);
      EXPECT_EQ(copy->Count, c.value);
      delete copy;
    }
    delete control;
  }
  // Without a declared default only the marker value itself counts as the default.
  TTestControl plain(FPage);
  // Plain has no declared default, so even 0 is written, as tag 1 and a zero byte.
  EXPECT_NE(Write([&](TDedaWriter& w) { w.WriteProperties(&plain); }).find(P("Plain", 1, std::string(1, '\0'))),
            std::string::npos);
  // INT32_MIN marks "no default". A property declared that way therefore cannot store this value:
  // it is left out of the record. Count, with its default of 0, does store it.
  plain.Plain = INT32_MIN;
  EXPECT_EQ(Write([&](TDedaWriter& w) { w.WriteProperties(&plain); }).find(S("Plain")), std::string::npos);
}

TEST_F(Records, DefaultsWriteNothingAndFloatsAreExtended)
{
  auto* leaf = new TTestLeaf(FPage);
  leaf->SetName("Leaf1");
  // The smallest record: class, name, an empty property list and no children.
  EXPECT_EQ(Write([&](TDedaWriter& w) { w.WriteComponent(leaf, true); }),
            std::string("\x00", 1) + S("TTestLeaf") + S("Leaf1") + std::string("\x08\x00\x00", 3));

  auto* control = new TTestControl(FPage);
  control->SetHeight(1.0);
  // A floating-point property keeps tag 5 even for a whole number. In the ten bytes, lowest first,
  // 1.0 is the mantissa 80 00 00 00 00 00 00 00 and the exponent 3FFF, which stands for 2 to the
  // power 0.
  EXPECT_NE(Write([&](TDedaWriter& w) { w.WriteProperties(control); })
                .find(P("Height", 5, std::string("\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x3F", 10))),
            std::string::npos);

  TDedaFont font;
  font.SetSize(12);
  const std::string fontBytes = Write([&](TDedaWriter& w) { w.WriteProperties(&font); });
  EXPECT_NE(fontBytes.find(P("Size", 1, "\x0C")), std::string::npos);
  // The font's Size is enough; no Height entry is written beside it.
  EXPECT_EQ(fontBytes.find(S("Height")), std::string::npos);
}

TEST_F(Records, EveryTestClassRoundTrips)
{
  // A separate project lets the source page have the same name as the page it is read into.
  TDedaProjectManager source(nullptr);
  TDedaPage* page = NewPage(source, "Page1");
  auto* box = new TTestContainer(page);
  box->SetName("Box");
  box->SetParent(page);
  box->SetWidth(4.5);
  auto* first = new TTestControl(page);
  // Components are created with the page but placed in the container by SetParent. Nested ones can
  // therefore still be found by name through the page, as Find does below.
  first->SetName("First");
  first->SetParent(box);
  auto* second = new TTestControl(page);
  second->SetName("Second");
  second->SetParent(box);
  auto* leaf = new TTestLeaf(page);
  leaf->SetName("Leaf");
  leaf->SetParent(page);
  leaf->SetVisible(false);
  leaf->SetLocked(true);

  first->Count = -5;
  first->Plain = 77;
  // All 32 bits are set, a value with no positive int32 form, so an unsigned property that lost
  // its top bit on the way would show up here.
  first->Mask = 0xFFFFFFFFu;
  first->Letter = 'z';
  first->Kind = test::tkThree;
  first->Options = (1 << test::toBold) | (1 << test::toTall);
  first->Caption = "Hello";
  first->Font.SetName("Arial");
  first->Font.SetSize(14);
  first->Font.SetStyle(fsBold);
  // Second comes after First in the stream, so this reference has no target yet when it is read
  // and must wait.
  first->Buddy = second;  // a later component
  first->Items.Add(second);
  first->Items.Add(leaf);
  auto* item = new TTestItem;
  item->Caption = "entry";
  item->Weight = 3;
  item->Buddy = leaf;
  first->Entries.Add(item);
  first->Lines->Add("one");
  first->Lines->Add("two");
  first->SetLeft(1.25);
  first->SetTop(2.5);
  first->Extra = "custom text";
  // The explicit length keeps the zero byte at the front, so the test also shows that binary data
  // is not cut at a zero.
  first->Blob = std::string("\x00\x01\x02", 3);
  first->OnGetText = std::make_unique<TDedaStringEvent>();
  first->OnGetText->Body = "Value := 'x';";
  first->OnGetText->Name = "OnGetText";
  first->OnGetText->Position = 12;

  TMemoryStream stream;
  {
    TStreamHelper helper(&stream);
    page->SaveToHelper(&helper);
  }
  const std::string bytes(stream.Bytes());
  // Custom entries come before the published ones in the record of First.
  const size_t record = bytes.find(S("First"));
  ASSERT_NE(record, std::string::npos);
  // The search starts at First's record, so matches in earlier components do not count.
  EXPECT_LT(bytes.find(S("Extra"), record), bytes.find(S("Buddy"), record));
  EXPECT_LT(bytes.find(S("Blob"), record), bytes.find(S("Buddy"), record));

  stream.SetPosition(0);
  {
    TStreamHelper helper(&stream);
    TDedaReader reader(&helper);
    reader.ReadProjectItem(FPage);
  }
  FProject.ResolveForwardRefs();
  auto* box2 = Find<TTestContainer>("Box");
  auto* first2 = Find<TTestControl>("First");
  auto* second2 = Find<TTestControl>("Second");
  auto* leaf2 = Find<TTestLeaf>("Leaf");
  // The checks below dereference these pointers, so the test stops here if one is missing.
  ASSERT_TRUE(box2 && first2 && second2 && leaf2);
  EXPECT_EQ(box2->GetWidth(), 4.5);
  ASSERT_EQ(box2->ChildCount(), 2);
  // The order of the children is kept: First was added to the box before Second.
  EXPECT_EQ(box2->GetChild(0), first2);
  EXPECT_EQ(leaf2->Parent(), FPage);
  EXPECT_FALSE(leaf2->Visible());
  EXPECT_TRUE(leaf2->Locked());
  EXPECT_EQ(first2->Count, -5);
  EXPECT_EQ(first2->Plain, 77);
  EXPECT_EQ(first2->Mask, 0xFFFFFFFFu);
  EXPECT_EQ(first2->Letter, 'z');
  EXPECT_EQ(first2->Kind, test::tkThree);
  EXPECT_EQ(first2->Options, first->Options);
  EXPECT_EQ(first2->Caption, "Hello");
  EXPECT_EQ(first2->Font.Name(), "Arial");
  EXPECT_EQ(first2->Font.Size(), 14);
  EXPECT_EQ(first2->Font.Style(), fsBold);
  EXPECT_EQ(first2->Buddy, second2);
  ASSERT_EQ(first2->Items.Count(), 2);
  EXPECT_EQ(first2->Items.Component(0), second2);
  EXPECT_EQ(first2->Items.Component(1), leaf2);
  ASSERT_EQ(first2->Entries.Count(), 1);
  auto* item2 = dynamic_cast<TTestItem*>(first2->Entries.Item(0));
  ASSERT_NE(item2, nullptr);
  EXPECT_EQ(item2->Caption, "entry");
  EXPECT_EQ(item2->Weight, 3);
  EXPECT_EQ(item2->Buddy, leaf2);
  // Text ends each line with CR LF, the last one included.
  EXPECT_EQ(first2->Lines->Text(), "one\r\ntwo\r\n");
  EXPECT_EQ(first2->GetLeft(), 1.25);
  EXPECT_EQ(first2->GetTop(), 2.5);
  EXPECT_EQ(first2->LeftOffered, 0) << "\"Left\" is never offered to the custom definitions";
  EXPECT_EQ(first2->Extra, "custom text");
  EXPECT_EQ(first2->Blob, std::string("\x00\x01\x02", 3));
  ASSERT_NE(first2->OnGetText, nullptr);
  EXPECT_EQ(first2->OnGetText->Body, "Value := 'x';");
  EXPECT_EQ(first2->OnGetText->Position, 12);
  // The test sets no Sender on the source event, so it is the reader that connects the event to
  // the component it belongs to.
  EXPECT_EQ(first2->OnGetText->Sender, first2);
  // An event that was not assigned stays null instead of becoming an empty object.
  EXPECT_EQ(first2->OnGetValue, nullptr);
  EXPECT_EQ(FProject.ForwardRefCount(), 0);
}

TEST_F(Records, OverrideReadsAFormerName)
{
  // The record uses the name OldCaption, and the class passes the value on to Caption. Projects
  // saved under the old property name stay readable this way.
  ReadPage({Record("TTestControl", "C", P("OldCaption", 6, S("from an old file")))});
  ASSERT_NE(Find<TTestControl>("C"), nullptr);
  EXPECT_EQ(Find<TTestControl>("C")->Caption, "from an old file");
}

TEST_F(Records, ReferencesBareQualifiedSharedAndForward)
{
  // A component of another page and a shared one of the master project exist beforehand.
  TDedaPage* page2 = NewPage(FProject, "Page2");
  auto* other = new TTestControl(page2);
  other->SetName("Other");
  TDedaProjectManager master(nullptr);
  auto* database = new test::TTestShared(&master);
  database->SetName("Db");

  EXPECT_EQ(Write([&](TDedaWriter& w) {
              // Reference names are relative to this page. A component of another page gets its
              // page name in front, and a shared component of another project gets a star.
              w.RootOwner = FPage;
              w.StreamHelper->WriteString(w.ReferenceName(other));
              w.StreamHelper->WriteString(w.ReferenceName(database));
            }),
            S("Page2.Other") + S("*Db"));

  // A component list is tag 9 followed by names, and an empty name ends it. No count is stored.
  const std::string items = std::string(1, '\x09') + S("Later") + S("Missing") + S("Page2.Other") + std::string(1, '\0');
  // A collection is tag 0A and then, for each item, its class name and property list. The first
  // zero byte closes the item's properties; the second is an empty class name that ends the
  // collection.
  const std::string entries = std::string(1, '\x0A') + S("TTestItem") + "\x08" + P("Buddy", 0, S("*Db")) +
                              std::string(1, '\0') + std::string(1, '\0');
  // ReadPage is not used here because the reader needs MasterProject set before it starts, or
  // "*Db" could not be found.
  TMemoryStream stream;
  stream.WriteString(Record(
      "TDedaPage", "Page1", "",
      {Record("TTestControl", "Early", P("Buddy", 0, S("Later")) + S("Items") + items + S("Entries") + entries),
       Record("TTestControl", "Qualified", P("Buddy", 0, S("Page2.Other"))),
       Record("TTestControl", "Lost", P("Buddy", 0, S("Nowhere"))), Record("TTestControl", "Later")}));
  stream.SetPosition(0);
  TStreamHelper helper(&stream);
  TDedaReader reader(&helper);
  reader.MasterProject = &master;
  reader.ReadProjectItem(FPage);
  FProject.ResolveForwardRefs();

  auto* early = Find<TTestControl>("Early");
  auto* later = Find<TTestControl>("Later");
  ASSERT_TRUE(early && later);
  EXPECT_EQ(early->Buddy, later) << "a reference to a later component is filled when it is read";
  ASSERT_EQ(early->Items.Count(), 3);
  EXPECT_EQ(early->Items.Component(0), later);
  // A missing entry keeps its place, so Page2.Other is still at index 2 as in the record.
  EXPECT_EQ(early->Items.Component(1), nullptr) << "unresolved entries stay nil";
  EXPECT_EQ(early->Items.Component(2), other);
  ASSERT_EQ(early->Entries.Count(), 1);
  EXPECT_EQ(static_cast<TTestItem*>(early->Entries.Item(0))->Buddy, database);
  EXPECT_EQ(Find<TTestControl>("Qualified")->Buddy, other);
  EXPECT_EQ(Find<TTestControl>("Lost")->Buddy, nullptr);
  // "Nowhere" and "Missing" have no target, yet ResolveForwardRefs drops them too, so nothing is
  // left waiting.
  EXPECT_EQ(FProject.ForwardRefCount(), 0);
}

TEST_F(Records, UnknownAndRefusedRecordsAreSkipped)
{
  TScriptedMessageBox messages;
  const std::string inner = Record("TTestControl", "Inner", P("Caption", 6, S("inner")));
  // The unknown record has two properties and two children. All of them must be read past, or the
  // reader would take their bytes for the start of the next record.
  ReadPage({Record("TNoSuchThing", "X", P("Caption", 6, S("x")) + P("Count", 1, "\x05"), {inner, inner}),
            Record("TTestItem", "NotAComponent"), Record("test::TTestOrphan", "Y"), Record("TTestOrphan", "Orphan"),
            Record("TTestControl", "Next", P("Caption", 6, S("next")))});
  // One message each for TNoSuchThing, TTestItem and the name with "test::" in front, which
  // matches no registered class. The nested records of the unknown class add none.
  ASSERT_EQ(messages.Shown().size(), 3u);
  EXPECT_EQ(messages.Shown()[0].Text,
            "Unknown class \"TNoSuchThing\" found.  You will need to include the unit containing this component to "
            "your uses clause.");
  EXPECT_NE(messages.Shown()[1].Text.find("\"TTestItem\""), std::string::npos) << "a class that is no component";
  EXPECT_EQ(Find("Inner"), nullptr);
  EXPECT_EQ(Find("Orphan"), nullptr) << "a refused component is dropped without a message";
  ASSERT_NE(Find<TTestControl>("Next"), nullptr);
  EXPECT_EQ(Find<TTestControl>("Next")->Caption, "next");
  // Only Next was accepted.
  EXPECT_EQ(FPage->ChildCount(), 1);
}

TEST_F(Records, ChildrenOfARefusedContainerLeaveNoDanglingReferences)
{
  // Early refers to a child of the refused container, and that child refers to a later component.
  ReadPage({Record("TTestControl", "Early", P("Buddy", 0, S("Kid")) + S("Items") + "\x09" + S("Kid") + std::string(1, '\0')),
            Record("TTestOrphan", "Orphan", "",
                   {Record("TTestControl", "Kid", P("Buddy", 0, S("Late"))),
                    Record("TTestContainer", "KidBox", "", {Record("TTestControl", "Grandchild")})}),
            Record("TTestControl", "Late")});
  auto* early = Find<TTestControl>("Early");
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->Buddy, nullptr);
  // The list keeps an empty entry for Kid, just as it does for a name that was not found.
  ASSERT_EQ(early->Items.Count(), 1);
  EXPECT_EQ(early->Items.Component(0), nullptr);
  EXPECT_EQ(Find("Kid"), nullptr);
  EXPECT_EQ(Find("Grandchild"), nullptr);
  // Late is read after the refused container. Kid is no longer on the page by the end, so a
  // reference still waiting on its behalf would have no valid object to be written to.
  EXPECT_NE(Find("Late"), nullptr);
  for (int i = 0; i < FPage->ComponentCount(); ++i)
    EXPECT_FALSE(FPage->Components(i)->Name().empty()) << "no temporary component stays behind";
  early->Print(nullptr);
}

TEST_F(Records, ValuesThatDoNotFitAreReadAndDropped)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  uint8_t nanBytes[10];
  EncodeExtended(nan, nanBytes);
  // A value that cannot be used is still read to the length its tag gives, and the property keeps
  // what it had. Caption stands last to show this: one byte too many or too few in an earlier
  // entry would spoil it.
  ReadPage({Record("TTestLeaf", "Leaf"),
            Record("TTestControl", "C",
                   P("Buddy", 1, "\x05") +             // a number is no object
                       P("Lines", 1, std::string(1, '\0')) +  // an owned list is never nil
                       P("Count", 6, S("12")) +        // a text for an integer
                       P("Kind", 0, S("tkNine")) +     // an unknown enumeration name
                       P("Height", 5, std::string(reinterpret_cast<const char*>(nanBytes), 10)) +
                       P("Width", 11, "") +            // an unknown tag reads nothing more
                       P("Caption", 6, S("after"))),
            Record("TTestControl", "D", P("Buddy", 0, S("Leaf")))});  // a component of another class
  auto* c = Find<TTestControl>("C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Buddy, nullptr);
  EXPECT_EQ(c->Count, 0);
  EXPECT_EQ(c->Kind, test::tkOne);
  // The NaN was dropped. Had it been stored, this comparison would fail, since NaN equals nothing.
  EXPECT_EQ(c->GetHeight(), 0);
  EXPECT_EQ(c->Caption, "after");
  EXPECT_NE(c->Lines, nullptr);
  // Leaf exists, but its class does not fit Buddy, so the reference stays null instead of pointing
  // to an object of the wrong type.
  EXPECT_EQ(Find<TTestControl>("D")->Buddy, nullptr);
}

TEST_F(Records, DeepNestingIsRefused)
{
  // Builds the records from the inside out: nest(3) wraps the innermost container twice.
  auto nest = [](int depth) {
    std::string record = Record("TTestContainer", "");
    for (int i = 1; i < depth; ++i)
      record = Record("TTestContainer", "", "", {record});
    return record;
  };
  // The test fixes only that 40 levels pass and 300 do not; the limit itself lies somewhere
  // between.
  EXPECT_NO_THROW(ReadPage({nest(40)}));
  try {
    ReadPage({nest(300)});
    FAIL() << "300 levels must be refused";
  } catch (const EDedaException& e) {
    EXPECT_STREQ(e.what(), "Component stream nested too deeply.");
  }
}

TEST_F(Records, ProjectItemOfAnotherClassKeepsItsDefaults)
{
  TMemoryStream stream;
  stream.WriteString(Record("TDedaReport", "Report1", P("Description", 6, S("x"))));
  stream.SetPosition(0);
  TStreamHelper helper(&stream);
  TDedaReader reader(&helper);
  // TDedaReport is a known class but not the class of FPage. The call does not raise, and neither
  // the name nor the description from the record is applied.
  reader.ReadProjectItem(FPage);
  EXPECT_EQ(FPage->Name(), "Page1");
  EXPECT_EQ(FPage->Description(), "");

  TMemoryStream unknown;
  unknown.WriteString(Record("TNoSuchItem", "X"));
  unknown.SetPosition(0);
  TStreamHelper unknownHelper(&unknown);
  TDedaReader unknownReader(&unknownHelper);
  // An unknown class raises when it is the project item itself. As a child it is only reported in
  // a message and skipped.
  EXPECT_THROW(unknownReader.ReadProjectItem(FPage), EClassNotFound);
}

}  // namespace
}  // namespace ampwise
