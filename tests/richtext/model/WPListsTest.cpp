/*
 * Exercises the numbered lists that text refers to: insert points, tables, footnotes, strings and
 * object references. Items get growing numbers and form a chain with a current item, which
 * searches and deletions move, so many checks depend on the calls before them. Attributes in the
 * text hold such numbers, and the reference tests follow what happens to counts, flags and
 * selections when either side is removed. The last tests cover the objects themselves, with and
 * without a text around them.
 */
#include <gtest/gtest.h>

#include "TestText.h"
#include "platform/core/TempFolder.h"
#include "richtext/model/WPRtfIO.h"
#include "support/RichTextChecker.h"

namespace ampwise {
namespace {

using testing_support::CheckRichText;

// Gives the numbers in chain order, not sorted, so it shows where an item was put as well as that
// it exists.
std::vector<int> Numbers(const TWPCustomList& list)
{
  std::vector<int> numbers;
  for (const TWPListItem* item = list.FirstItem(); item; item = item->Next)
    numbers.push_back(item->Number);
  return numbers;
}

TEST(WPLists, NumbersGrowAboveTheHighestGiven)
{
  TWPTableList list;
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(list.Append(), i);
  list.Delete(3);
  // The gap left by 3 is not filled: Append goes one above the highest number, so an old reference
  // to 3 cannot meet a new item.
  EXPECT_EQ(list.Append(), 6);
  EXPECT_EQ(list.Insert(9)->Number, 9);  // above the highest: at the end
  EXPECT_EQ(list.Append(), 10);
  EXPECT_EQ(list.Insert(3)->Number, 3);  // a free lower number goes to the front
  EXPECT_EQ(Numbers(list), (std::vector<int>{3, 1, 2, 4, 5, 6, 9, 10}));
  EXPECT_EQ(list.Insert(4), list.Find(4));  // an existing number is returned
  EXPECT_EQ(list.Insert(0), nullptr);
  EXPECT_EQ(list.Find(-2), nullptr);
  // The failed search just before has left no item to stand on.
  EXPECT_TRUE(list.EndOfList());

  // Missing numbers change nothing.
  EXPECT_FALSE(list.GetMarked(77));
  list.SetMarked(77, true);
  list.Delete(77);
  EXPECT_EQ(list.IncRef(77), 0);
  EXPECT_EQ(list.GetAString(77), "");
  EXPECT_EQ(list.GetItemDataP(77), nullptr);

  // Pop frees the last item; KeepCurrent hands out the current one.
  EXPECT_EQ(list.Pop()->Number, 9);
  list.Move(2);
  list.KeepCurrent = true;
  // No item is added here; the result is the number that Move made current.
  EXPECT_EQ(list.Append(), 2);
}

TEST(WPLists, ClearWithAGroupKeepsTheOthers)
{
  TWPInsertpointList list;
  // Added before a group is chosen, so this item survives both group clears below and goes only
  // when everything is cleared.
  list.Add("a", "", "", 0);
  list.CurrentGroup = 2;
  list.Add("b", "", "", 0);
  list.Add("c", "", "", 0);
  list.CurrentGroup = 1;
  list.Add("d", "", "", 0);
  list.CurrentGroup = 2;
  list.Clear();
  EXPECT_EQ(Numbers(list), (std::vector<int>{1, 4}));
  // Clearing group 2 removes 2 and 3 but not the top item, so the highest number stays 4. Clearing
  // group 1 removes 4, the highest falls to 1 and the next number is 2.
  EXPECT_EQ(list.Highest(), 4);
  list.CurrentGroup = 1;
  list.Clear();
  EXPECT_EQ(list.Highest(), 1);
  EXPECT_EQ(list.Append(), 2);
  // Group 0 stands for all groups: Clear then empties the list and numbering starts again at 1.
  list.CurrentGroup = 0;
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Append(), 1);
}

TEST(WPLists, DeletingTheCurrentItemMovesWithinItsGroup)
{
  TWPTableList list;
  list.CurrentGroup = 1;
  list.Append();  // 1
  list.CurrentGroup = 2;
  list.Append();  // 2
  list.CurrentGroup = 1;
  list.Append();  // 3
  list.Append();  // 4
  // Item 3 is made current first, because the test is about deleting the item the list stands on.
  list.Move(3);
  list.Delete(3);
  EXPECT_EQ(list.Current()->Number, 4);
  list.Delete(4);  // at the end: back to the previous one of the group, past group 2's item
  EXPECT_EQ(list.Current()->Number, 1);
}

TEST(WPLists, StringsFlagsAndCopies)
{
  TWPInsertpointList list;
  const int a = list.Add("Name", "cmd", "shown", 7);
  const int b = list.Add("other", "", "", 0);
  const int c = list.Add("NAME", "", "", 0);
  EXPECT_EQ(list.GetItemCommand(a), "cmd");
  EXPECT_EQ(list.GetItemDisplay(a), "shown");
  EXPECT_EQ(list.GetItemFormat(a), 7);
  EXPECT_EQ(list.FindString("name"), a);
  // The search goes on after the item found last. Once it fails it returns 0 and there is no
  // current item.
  EXPECT_EQ(list.FindNextString("name"), c);
  EXPECT_EQ(list.FindNextString("name"), 0);
  EXPECT_EQ(list.Current(), nullptr);
  EXPECT_TRUE(list.FindStringList("name", nullptr));
  // Without a target list the finds are kept in the list's own ResultList, here Name and NAME.
  EXPECT_EQ(list.ResultList().Count(), 2);

  list.SetUsed(a, true);
  list.SetMarked(b, true);
  TStringList used;
  list.GetUsedStringList(&used);
  EXPECT_EQ(used.Text(), "Name\r\n");
  list.DeleteMarked(false);  // drops the marked one
  EXPECT_EQ(Numbers(list), (std::vector<int>{a, c}));
  // Only a was flagged as used, so c goes as well.
  list.DeleteUnused();
  EXPECT_EQ(Numbers(list), (std::vector<int>{a}));

  TWPListItem* source = list.Find(a);
  const int copy = list.AppendCopy(source);
  EXPECT_EQ(copy, c + 1);
  EXPECT_EQ(list.GetItemCommand(copy), "cmd");
  // The source remembers the number its copy received, so references to the old item can be turned
  // into references to the new one.
  EXPECT_EQ(list.AppendedCopyNr(source), copy);
  EXPECT_EQ(list.AppendCopy(nullptr), 0);

  TWPInsertpointList assigned;
  assigned.Append();
  assigned.Assign(&list);
  EXPECT_EQ(Numbers(assigned), Numbers(list));
  EXPECT_EQ(assigned.GetItemDisplay(a), "shown");
  // The item that was there before Assign is gone, and numbering goes on from the copied items:
  // the highest is c + 1, so the next is c + 2.
  EXPECT_EQ(assigned.Append(), c + 2);
}

TEST(WPLists, WrongItemSizesAreRefusedBeforeAnyChange)
{
  TWPTableList tables;
  TWPFootnoteList footnotes;
  footnotes.Add("note", '*', 1);
  // The two lists keep data of different sizes with their items, so copying between them is
  // refused.
  EXPECT_THROW(tables.Assign(&footnotes), EWPEngineModeError);
  // Raw data only goes into a list without a data part, and nothing is appended first.
  EXPECT_THROW(tables.AppendData(nullptr), EWPEngineModeError);
  EXPECT_TRUE(tables.Empty());
  TWPCustomList plain;
  EXPECT_EQ(plain.AppendData(nullptr), 1);
  EXPECT_EQ(tables.ItemSize(), 52);
  EXPECT_EQ(plain.ItemSize(), 32);
}

TEST(WPLists, SubclassData)
{
  TWPTableList tables;
  const int t = tables.Add("T1", "sum", 10, 20, 30);
  int left = -1, right = -1;
  EXPECT_TRUE(tables.GetLeftRight(t, left, right));
  EXPECT_EQ(std::pair(left, right), std::pair(10, 20));
  EXPECT_FALSE(tables.GetLeftRight(99, left, right));
  // A missing number does not leave the caller's values alone: both are set to 0.
  EXPECT_EQ(std::pair(left, right), std::pair(0, 0));
  EXPECT_EQ(tables.GetItemGap(t), 30);
  EXPECT_EQ(tables.GetAString(t), "T1");

  TWPFootnoteList notes;
  notes.Add("First", '1', 1);
  const int second = notes.Add("Second", '2', 2);
  // A number of 0 means unknown. The search goes by footnote 2 and fills in the item's number and
  // text.
  int number = 0, footnote = 2;
  AnsiString text;
  EXPECT_TRUE(notes.FindFootnote(number, footnote, text));
  EXPECT_EQ(number, second);
  EXPECT_EQ(text, "Second");
  // With both numbers 0 the text is the key, matched in any case, and the footnote number is
  // filled in.
  number = 0;
  footnote = 0;
  text = "FIRST";
  EXPECT_TRUE(notes.FindFootnote(number, footnote, text));
  EXPECT_EQ(footnote, 1);
  number = 0;
  footnote = 0;
  text = "none";
  EXPECT_FALSE(notes.FindFootnote(number, footnote, text));

  TWPList strings;
  strings.OwnsObjects = true;
  const int n = strings.AddUnique("Alpha");
  EXPECT_EQ(strings.AddUnique("ALPHA"), n);
  EXPECT_EQ(strings.AddUnique("beta"), n + 1);
  EXPECT_EQ(strings.AddUnique("alpha"), n);  // found by its text, not only the last one
  // An empty text gets no item, and 0 is no valid number.
  EXPECT_EQ(strings.AddUnique(""), 0);
  strings.AddObject("owned", new TObject());  // freed with the list
}

TEST(WPLists, ReferencesInTheText)
{
  TTestOwner owner;
  TTestText text(&owner);
  TWPInsertpointList& points = text.InsertpointList;
  const int a = points.Add("a", "", "", 0);
  const int b = points.Add("b", "", "", 0);
  TAttr field = text.ActAttr;
  field.Style += afsIsInsertpoint;
  // The characters carry the item's number in their attribute; this is the link that the list's
  // routines look for.
  field.Reference = static_cast<uint32_t>(a);
  text.InsertTextAtCP("xx", field);
  field.Reference = static_cast<uint32_t>(b);
  text.InsertTextAtCP("y", field);
  points.UpdateUsedFlags(text.FirstPar(), afsIsInsertpoint);
  EXPECT_TRUE(points.GetUsed(a));
  EXPECT_TRUE(points.GetUsed(b));

  points.FreeBelowZero = true;
  TLine* line = text.FirstPar()->FirstLine->Next;  // "xx"
  // The range starts at the second x and runs far past the line's end, so just one character is
  // released.
  EXPECT_EQ(points.DeleteAllInLin(line, 1, 100, afsIsInsertpoint), 1);
  EXPECT_EQ(line->Attrs[1].Reference, 0u);
  EXPECT_EQ(line->Attrs[0].Reference, static_cast<uint32_t>(a));
  EXPECT_EQ(points.Find(a)->RefCount, 0);
  // The remaining x and the y are released. The count of a was already 0, so this takes it below
  // 0, and FreeBelowZero has the item removed.
  EXPECT_EQ(points.DeleteAllInPar(text.FirstPar(), afsIsInsertpoint), 2);
  EXPECT_EQ(points.Find(a), nullptr);  // the count fell below 0
  EXPECT_EQ(CheckRichText(text), "");
}

class TCountedObject : public TWPObjectBase {
public:
  // The count is kept in the caller's variable, because a freed object can no longer be asked.
  TCountedObject(int& freed) : TWPObjectBase(nullptr), FFreed(freed) {}
  ~TCountedObject() override { ++FFreed; }
  void Paint() override { ++Paints; }
  int Paints = 0;

private:
  int& FFreed;
};

class TObjectOwner : public TTestOwner {
public:
  // Stores the pointers only to compare them; by the time a test looks at them the object may be
  // gone.
  void ObjectDestroying(TWPObjectBase* object) override { Destroying.push_back(object); }
  std::vector<TWPObjectBase*> Destroying;
};

TEST(WPLists, ObjectReferences)
{
  TObjectOwner owner;
  TTestText text(&owner);
  TWPObjReferenceList& refs = text.ObjReferenceList;
  int freed = 0;
  auto* shared = new TCountedObject(freed);
  shared->SetName("Pic");
  TTextObj* first = refs.Add(shared);
  const int firstNr = refs.Current()->Number;
  // Add makes a second item for the same object, so the object has two holders and the searches
  // below return the first.
  refs.Add(shared);
  const int secondNr = refs.Current()->Number;
  text.SelectedTextObj = first;
  EXPECT_EQ(refs.FindName("pic"), firstNr);
  EXPECT_EQ(refs.FindReference(shared), firstNr);
  EXPECT_EQ(refs.FindTag(first), firstNr);

  refs.Delete(firstNr);  // another item still holds the object
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(text.SelectedTextObj, nullptr);
  text.SelectedObject = shared;
  // With the last holder gone the owner is told, the object is freed and the selection that
  // pointed to it is cleared.
  refs.Delete(secondNr);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(owner.Destroying, std::vector<TWPObjectBase*>{shared});
  EXPECT_EQ(text.SelectedObject, nullptr);

  // A destroy notification may keep the object.
  TCountedObject kept(freed);
  // This object lives on the stack, so the list must not delete it. Setting allowFree to false
  // leaves it to the test.
  kept.OnDestroyNotify = [](TWPObjectBase*, bool& allowFree) { allowFree = false; };
  refs.Add(&kept);
  refs.Delete(refs.Current()->Number);
  EXPECT_EQ(freed, 1);

  // Codes are found by kind and name.
  const int bookmark = refs.AddUnique("Intro", wpcoBookMark);
  EXPECT_EQ(refs.AddUnique("INTRO", wpcoBookMark), bookmark);
  EXPECT_NE(refs.AddUnique("Intro", wpcoCommand), bookmark);
  EXPECT_EQ(refs.Find_CName("intro", wpcoBookMark), bookmark);
  EXPECT_EQ(refs.GetItemName(bookmark), "INTRO");  // the last call named it
  TStringList names;
  refs.Get_CNames(wpcoBookMark, &names, false);
  // The command of the same name is not listed, because names are collected for one kind.
  EXPECT_EQ(names.Count(), 1);
  TWPObjReferenceList copy(&text);
  copy.Assign(&refs);
  EXPECT_EQ(copy.GetItemName(bookmark), "INTRO");
}

TEST(WPLists, FindXYExcludesTheRightAndBottomEdges)
{
  TTestOwner owner;
  TTestText text(&owner);
  int freed = 0;
  TTextObj* obj = text.ObjReferenceList.Add(new TCountedObject(freed));
  const int n = text.ObjReferenceList.Current()->Number;
  obj->ScreenX = 10;
  obj->ScreenY = 20;
  obj->ScreenW = 30;
  obj->ScreenH = 40;
  EXPECT_EQ(text.ObjReferenceList.FindXY(10, 20), 0);  // not laid out yet
  obj->Painted = true;
  // The object covers x 10 to 39 and y 20 to 59. 10 + 30 = 40 and 20 + 40 = 60 are the first
  // places outside it.
  struct Case {
    int x, y, expected;
  } cases[] = {{10, 20, n}, {39, 59, n}, {40, 30, 0}, {20, 60, 0}, {9, 30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(text.ObjReferenceList.FindXY(c.x, c.y), c.expected);
  }
  text.ObjReferenceList.DecRef(n);
  EXPECT_FALSE(obj->Painted);  // a released reference must be laid out again
}

TEST(WPObjectBase, WithoutTextAndNested)
{
  int freed = 0;
  TCountedObject alone(freed);
  // Without a text these calls have nothing to work on and must simply return.
  alone.Update();
  alone.Select(true);
  alone.UpdateBoundScreen();
  EXPECT_EQ(alone.SavingPath(), "");
  EXPECT_EQ(alone.ContentsWidth(), 1001);
  EXPECT_EQ(alone.ContentsHeight(), 721);
  alone.PaintWindow();
  EXPECT_EQ(alone.Paints, 1);

  class TUpdatingText : public TTestText {
  public:
    using TTestText::TTestText;
    void UpdateObject(TWPObjectBase* object) override
    {
      ++Updates;
      // The text calls back into the object that is just asking it for an update. The object has
      // to ignore the inner call, or the two would call each other without end.
      object->Update();  // nested: nothing
    }
    void SelectTextObject(TTextObj* object) override { Selected = object; }
    int Updates = 0;
    // Starts at a value that is neither null nor a real object, so a call with nullptr can be told
    // from no call.
    TTextObj* Selected = reinterpret_cast<TTextObj*>(1);
  };
  TUpdatingText text(nullptr);
  text.FileName = "/data/letters/a.rtf";
  auto* object = new TCountedObject(freed);
  TWPObjectBase* slot = object;
  // The object clears the pointer registered here when it is destroyed, which the last check
  // confirms.
  object->BackPointer = &slot;
  object->RTFText = &text;
  // The item is made without an object, so the list holds no claim on the one this test deletes
  // itself.
  object->TextObj = text.ObjReferenceList.Add(nullptr);
  object->Update();
  EXPECT_EQ(text.Updates, 1);
  object->Select(true);
  EXPECT_EQ(text.Selected, object->TextObj);
  object->Select(false);
  EXPECT_EQ(text.Selected, nullptr);
  EXPECT_EQ(object->SavingPath(), "");  // the name shown is no save-file name
  delete object;
  EXPECT_EQ(slot, nullptr);
}

// An object that writes a file beside the document while it is saved finds the folder the
// document goes to, not the one of the name shown for it.
TEST(WPObjectBase, SavingPathIsTheFolderOfTheFileBeingSaved)
{
  class TSavingText : public TWPRTFTextIo {
  public:
    using TWPRTFTextIo::TWPRTFTextIo;
    void SaveToStream(TStream& stream) override
    {
      // SaveToFile writes through this method, so the path is taken while the save is running, the
      // only time it is set.
      Seen = Object->SavingPath();
      TWPRTFTextIo::SaveToStream(stream);
    }
    TWPObjectBase* Object = nullptr;
    // A value that no folder has, so the test fails if the save never comes through the override.
    AnsiString Seen = "none";
  };
  TSavingText text(nullptr);
  text.FileName = "/elsewhere/x.rtf";
  int freed = 0;
  TCountedObject object(freed);
  object.RTFText = &text;
  text.Object = &object;
  EXPECT_EQ(object.SavingPath(), "");  // no save running
  test::TTempFolder folder;
  text.TextSaveFormat = "ANSI";
  text.SaveToFile(folder.File("y.txt"));
  EXPECT_EQ(text.Seen, WPDirectoryOf(folder.File("y.txt")));
  EXPECT_EQ(object.SavingPath(), "");
  // The object was never entered in the text's reference list, so the link is cut by hand before
  // both are destroyed.
  object.RTFText = nullptr;
}

}  // namespace
}  // namespace ampwise
