/*
 * Runs the pointer list, the string list and the collection on small fixed inputs and pins exact
 * indexes, texts and exception types. Tests build their own containers on the stack, so nothing
 * passes from one to the next. Inside a test the steps depend on each other: an expected index
 * holds only after the inserts, moves and setting changes above it. String lists are mostly
 * compared through a helper that joins the items with bars.
 */
#include "platform/core/Lists.h"

#include <gtest/gtest.h>

#include "SampleObjects.h"

namespace ampwise {
namespace {

// One comparison covers order and text, with empty items showing as "a||b" or "a|". An empty list
// and a list holding one empty item both give "", so that difference needs a Count check.
std::string Joined(const TStrings& s)
{
  std::string out;
  for (int i = 0; i < s.Count(); ++i)
    out += (i ? "|" : "") + s.Strings(i);
  return out;
}

TEST(TList, IndexingAndErrors)
{
  int a = 1, b = 2, c = 3;
  TList list;
  list.Add(&a);
  list.Add(&c);
  list.Insert(1, &b);
  list.Add(nullptr);
  EXPECT_EQ(list.Count(), 4);
  // The null sits last, so c stays at 2. That it is gone shows below, where Items(2) is out of
  // range after one removal.
  list.Pack();
  EXPECT_EQ(list.IndexOf(&c), 2);
  list.Move(2, 0);
  EXPECT_EQ(list.First(), &c);
  // The comparator dereferences both pointers, so nulls must be packed away first. Subtraction
  // cannot overflow with values 1 to 3.
  list.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
  EXPECT_EQ(ListItem<int>(list, 2), &c);
  // Remove returns the index the entry had, or -1 when it is absent.
  EXPECT_EQ(list.Remove(&a), 0);
  EXPECT_EQ(list.Remove(&a), -1);
  try {
    list.Items(2);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (2)");
  }
  EXPECT_THROW(list.Insert(-1, &a), EListError);
}

TEST(TStringList, SortedInsertAndDuplicates)
{
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"pear", "Apple", "fig", "apple"})
    list.Add(s);
  EXPECT_EQ(Joined(list), "Apple|fig|pear");  // dupIgnore, compared ignoring case
  // A refused duplicate yields the index of the item already there.
  EXPECT_EQ(list.Add("PEAR"), 2);
  // A caller-chosen position could break the sort order, so Insert is refused while the list is
  // sorted.
  EXPECT_THROW(list.Insert(0, "x"), EStringListError);

  list.SetDuplicates(TDuplicates::dupAccept);
  EXPECT_EQ(list.Add("FIG"), 1);  // before the equal one
  EXPECT_EQ(Joined(list), "Apple|FIG|fig|pear");
  int index = -1;
  EXPECT_TRUE(list.Find("fig", index));
  EXPECT_EQ(index, 1);
  // On a miss the index becomes the insertion point: "grape" belongs after "fig" at 2 and before
  // "pear", so 3.
  EXPECT_FALSE(list.Find("grape", index));
  EXPECT_EQ(index, 3);

  list.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(list.Add("apple"), EStringListError);

  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("apple"), -1);
  EXPECT_EQ(list.IndexOf("Apple"), 0);
}

TEST(TStringList, UnsortedFindObjectsAndValues)
{
  TStringList list;
  TStringList marker;
  list.Add("b=2");
  list.AddObject("A=1", &marker);
  list.Add("b=3");
  EXPECT_EQ(list.IndexOf("a=1"), 1);
  EXPECT_EQ(list.IndexOfObject(&marker), 1);
  // Names match ignoring case and the first match wins, so "b=2" hides "b=3".
  EXPECT_EQ(list.Values("B"), "2");
  EXPECT_EQ(list.Names(1), "A");
  // The item is rewritten in place with the name as passed, and its object stays attached.
  list.SetValue("a", "9");
  EXPECT_EQ(list.Strings(1), "a=9");
  EXPECT_EQ(list.Objects(1), &marker);
  // An empty value deletes the first item of that name; "b=3" remains.
  list.SetValue("b", "");
  EXPECT_EQ(Joined(list), "a=9|b=3");
  list.SetSorted(true);
  EXPECT_EQ(Joined(list), "a=9|b=3");
  EXPECT_THROW(list.Strings(5), EStringListError);
}

TEST(TStringList, TextAndCommaText)
{
  TStringList list;
  // CRLF, LF and CR each end one line, and CRLF counts once. Text() writes CRLF after every item,
  // the last included.
  list.SetText("one\r\ntwo\nthree\rfour\r\n\r\nsix");
  EXPECT_EQ(Joined(list), "one|two|three|four||six");
  EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n\r\nsix\r\n");
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);

  // Spaces outside quotes separate like commas and vanish around them. "a," ends in an empty item
  // but "a, " does not, a doubled quote stands for one, and an unclosed quote runs to the end.
  struct {
    const char* text;
    const char* items;
  } reads[] = {
    {"a,b,c", "a|b|c"},
    {"  a , b  ", "a|b"},
    {"a b", "a|b"},
    {"a,,b", "a||b"},
    {"a,", "a|"},
    {"a, ", "a"},
    {",", "|"},
    {"\"x, y\",\"say \"\"hi\"\"\"", "x, y|say \"hi\""},
    {"\"open", "open"},
    {"", ""},
  };
  for (const auto& r : reads) {
    list.SetCommaText(r.text);
    EXPECT_EQ(Joined(list), r.items) << r.text;
  }

  list.Clear();
  for (const char* s : {"plain", "two words", "comma,inside", "quote\"d", ""})
    list.Add(s);
  EXPECT_EQ(list.CommaText(), "plain,\"two words\",\"comma,inside\",\"quote\"\"d\",");
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_EQ(Joined(back), "plain|two words|comma,inside|quote\"d|");
  EXPECT_TRUE(back.Equals(list));

  // A single empty item survives the round trip.
  list.Clear();
  // Bare empty text would read back as no items, hence the quotes.
  list.Add("");
  EXPECT_EQ(list.CommaText(), "\"\"");
  back.SetCommaText(list.CommaText());
  EXPECT_EQ(back.Count(), 1);
}

TEST(TStringList, ChangeEventsOncePerUpdate)
{
  TStringList list;
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.Add("a");
  EXPECT_EQ(changes, 1);
  // Replacing one item by three raises a single event, so the counter goes from 1 to 2.
  list.SetCommaText("x,y,z");
  EXPECT_EQ(changes, 2);
  TStringList other;
  other.Assign(&list);
  EXPECT_TRUE(other.Equals(list));
}

TEST(TCollection, ItemsBelongToTheirCollection)
{
  using test::TSampleItem;
  TCollection items(TSampleItem::StaticClass());
  auto* a = static_cast<TSampleItem*>(items.Add());
  auto* b = static_cast<TSampleItem*>(items.Add());
  auto* c = static_cast<TSampleItem*>(items.Insert(0));
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(c->Index(), 0);
  EXPECT_EQ(items.FindItemID(b->ID()), b);
  // The order was c, a, b and becomes b, c, a.
  b->SetIndex(0);
  EXPECT_EQ(items.Items(0), b);
  // Deleting an item also takes it out of its collection, which leaves b, c.
  delete a;
  EXPECT_EQ(items.Count(), 2);
  TCollection other(TSampleItem::StaticClass());
  // The item changes owner, so only b stays behind and index 1 is out of range.
  c->SetCollection(&other);
  EXPECT_EQ(other.Items(0), c);
  EXPECT_EQ(items.Count(), 1);
  EXPECT_THROW(items.Items(1), EListError);
  EXPECT_THROW(TCollection(TStringList::StaticClass()), EInvalidCast);
}

}  // namespace
}  // namespace ampwise
