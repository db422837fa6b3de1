// GCC 12 reports members of std::function inside std::regex as maybe uninitialized when it
// inlines the pattern compiler at -O2; the warning is a known false positive of that compiler.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>

#include "TestText.h"
#include "WPModelCheck.h"
#include "platform/core/Hooks.h"
#include "platform/core/SysUtils.h"
#include "richtext/model/WPUndoMan.h"

namespace ampwise {
namespace {

// ---------------------------------------------------------------------------------------------
// The shared stack.

struct TSource : TObject {};

// A record that writes its value into a variable when applied, and records the old value into
// the other list, as a real source does.
class TIntRecord : public TWPUndoObject {
public:
  // The record keeps the variable's address, so the variable has to live as long as the record can
  // still be applied. `value` is what applying writes back, the state before the change.
  TIntRecord(TObject* source, int* target, int value) : FTarget(target), FValue(value) { Source = source; }
  void Apply() override
  {
    // The present value has to be read before it is overwritten, because it is what the opposite
    // record gives back.
    const int current = *FTarget;
    *FTarget = FValue;
    // The flag is inverted so that a record applied from the undo list saves its counterpart for
    // redo, and one applied from the redo list saves it for undo. Source and target are passed on,
    // so the pair can go back and forth any number of times.
    Owner->Save(!RedoMark, new TIntRecord(Source, FTarget, current));
  }
  // Refusing to combine keeps one record per change. The tests that count records and step through
  // values depend on that.
  bool CanCombine(const TWPUndoObject*) const override { return false; }

private:
  int* FTarget;
  int FValue;
};

// Gives the stack tests a history without a text: one integer stands for the document, and two
// sources stand for two users of the stack. The number in `state` shows which records have been
// applied.
class UndoStackTest : public ::testing::Test {
protected:
  // Records the old value first and then changes the state, the order a real source has to keep as
  // well. Without a source the record belongs to `a`.
  void Change(int value, TObject* source = nullptr)
  {
    stack.Save(false, new TIntRecord(source ? source : &a, &state, state));
    state = value;
  }
  TWPUndoStack stack{nullptr};
  TSource a, b;
  int state = 0;
};

TEST_F(UndoStackTest, UndoAndRedoOfSingleAndGroupedRecords)
{
  Change(1);
  Change(2);
  // The records now hold 0 and 1, and the group adds 2 and 3. Undoing the group must apply the
  // newer one first: 4 becomes 3, then 2. The other order would end at 3.
  stack.StartUndoLevel();
  Change(3);
  Change(4);
  EXPECT_FALSE(stack.EndUndoLevel());
  // A group counts as one entry here: two single records and one group give 3, although four
  // records were saved.
  EXPECT_EQ(stack.Count(), 3);
  EXPECT_TRUE(stack.Undo());  // the group
  EXPECT_EQ(state, 2);
  EXPECT_TRUE(stack.Undo());  // one level-0 record alone
  EXPECT_EQ(state, 1);
  EXPECT_TRUE(stack.CanRedo());
  stack.Redo();
  EXPECT_EQ(state, 2);
  stack.Redo();
  EXPECT_EQ(state, 4);
  EXPECT_FALSE(stack.CanRedo());
  // Records 4 as the old value, so the undo that follows returns to 4 and leaves something to
  // redo. That redo entry is what the next change has to remove.
  Change(5);
  stack.Undo();
  EXPECT_EQ(state, 4);
  Change(6);  // a new record empties the redo list
  EXPECT_FALSE(stack.CanRedo());
}

TEST_F(UndoStackTest, TextInputAndDeletionContinueOnlyAtTheirEnd)
{
  // The record starts at 10 and grows with each character typed at its end: after 'a' the end is
  // 11, after 'b' it is 12. The third call comes at 11 and changes neither the joined text nor the
  // count.
  stack.SaveTextInput(false, &a, nullptr, 10, 'a', true);
  stack.SaveTextInput(false, &a, nullptr, 11, 'b', true);
  stack.SaveTextInput(false, &a, nullptr, 11, 'c', true);  // not at 12: not continued
  ASSERT_EQ(stack.UndoCount(), 1);
  EXPECT_EQ(stack.UndoItem(0)->Text, "ab");
  // After the break the same call that was not continued before starts a record of its own.
  stack.NewUndoBreak();
  stack.SaveTextInput(false, &a, nullptr, 11, 'c', true);
  ASSERT_EQ(stack.UndoCount(), 2);
  EXPECT_EQ(stack.UndoItem(1)->Text, "c");
  stack.NewUndoBreak();
  // A deletion of 2 at 5 ends at 7, where the second call begins, so both become one record of
  // length 2 + 3 = 5.
  stack.SaveTextDelete(false, &a, nullptr, 5, 2, true);
  stack.SaveTextDelete(false, &a, nullptr, 7, 3, true);
  ASSERT_EQ(stack.UndoCount(), 3);
  EXPECT_EQ(stack.UndoItem(2)->Length, 5);
  // Position 10 is just where the joined deletion ends (5 + 5), so only the different source can
  // be the reason for a new record.
  stack.SaveTextDelete(false, &b, nullptr, 10, 1, true);  // another source
  EXPECT_EQ(stack.UndoCount(), 4);
}

TEST_F(UndoStackTest, MaxCountDropsTheOldestGroup)
{
  // The three changes record 0, 1 and 2. With room for two, the record holding 0 goes, so two
  // undos lead from 3 to 2 to 1 and the first state can't be reached any more.
  stack.SetMaxCount(2);
  Change(1);
  Change(2);
  Change(3);
  EXPECT_EQ(stack.Count(), 2);
  stack.Undo();
  stack.Undo();
  EXPECT_EQ(state, 1);
  EXPECT_FALSE(stack.CanUndo());
}

TEST_F(UndoStackTest, LargeGroupShowsTheHourglassWhileUndone)
{
  std::vector<int> cursors;
  // The hook notes each cursor it is asked for. It refers to the local `cursors`, so it has to be
  // taken out again before the test ends.
  Hooks().SetScreenCursor = [&](int cursor) {
    cursors.push_back(cursor);
    return 0;
  };
  // 25 records in one level make the group large. They hold 0 to 24, so undoing the group ends at
  // 0.
  stack.StartUndoLevel();
  for (int i = 1; i <= 25; ++i)
    Change(i);
  stack.EndUndoLevel();
  // Saved outside the level, so it is undone alone first and shows that a single record leaves the
  // cursor untouched.
  Change(26);
  stack.Undo();  // a level-0 record: no hourglass
  EXPECT_TRUE(cursors.empty());
  stack.Undo();
  Hooks().SetScreenCursor = nullptr;
  EXPECT_EQ(state, 0);
  // One change of cursor before the group is undone and one back to 0 after it, not one per
  // record.
  EXPECT_EQ(cursors, (std::vector<int>{-11, 0}));
}

TEST_F(UndoStackTest, UndoToCheckpointUndoesThroughTheOldestCheckpoint)
{
  // The checkpoints split the history: the first comes after state 1, the second after state 2.
  Change(1);
  stack.SaveCheckpoint("first");
  Change(2);
  stack.SaveCheckpoint("second");
  Change(3);
  TStringList names;
  stack.GetCheckpoints(&names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "first");
  // Index 0 is the oldest checkpoint, as in the list of names. The changes to 3 and 2 are undone,
  // both checkpoints disappear with them, and the record of the first change stays on the stack.
  stack.UndoToCheckpoint(0);
  EXPECT_EQ(state, 1);
  stack.GetCheckpoints(&names);
  EXPECT_EQ(names.Count(), 0);
  EXPECT_TRUE(stack.CanUndo());
}

TEST_F(UndoStackTest, LocksAndSharedSources)
{
  // A lock for one source stops only that source: the input of `a` is dropped while the same input
  // of `b` is recorded. A lock for nullptr then stops `b` too. Each lock is released with the
  // argument it was set with.
  stack.LockSaving(&a, false);
  stack.SaveTextInput(false, &a, nullptr, 0, 'x', true);
  EXPECT_EQ(stack.UndoCount(), 0);
  stack.SaveTextInput(false, &b, nullptr, 0, 'x', true);
  EXPECT_EQ(stack.UndoCount(), 1);
  stack.UnlockSaving(&a);
  stack.LockSaving(nullptr, false);
  stack.SaveTextInput(false, &b, nullptr, 5, 'y', true);
  EXPECT_EQ(stack.UndoCount(), 1);
  stack.UnlockSaving(nullptr);

  int other = 0;
  // Applying this record would set `other` to 7, so a value still at 0 shows that it was not
  // undone. It lies below the two records of `a`.
  stack.Save(false, new TIntRecord(&b, &other, 7));
  Change(1, &a);
  Change(2, &a);
  // One call takes back both changes of `a`, 2 to 1 to 0, although they were saved as separate
  // records.
  stack.UndoSource(&a);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(other, 0);  // b's record stays
  // Makes sure that `b` still has records at this point, so that clearing its source has something
  // to remove.
  ASSERT_GT(stack.UndoCount(), 0);
  stack.ClearSource(&b);
  for (int i = 0; i < stack.UndoCount(); ++i)
    EXPECT_NE(stack.UndoItem(i)->Source, &b);
}

TEST_F(UndoStackTest, RecordFreedOutsideItsListDoesNotThrow)
{
  // The record was not saved to the stack, so its deletion has to cope with an owner whose lists
  // don't contain it.
  auto* record = new TWPUndoObject;
  record->Owner = &stack;  // claims a list it is not in
  EXPECT_NO_THROW(delete record);
}

TEST(UndoDescriptions, InputAndDeletionNameTheirAction)
{
  // The record belongs to no stack and has no source: the description follows from the operation
  // alone.
  TWPUndoObject record;
  record.Operation = undoCharInput;
  EXPECT_EQ(record.GetDescription(), "Input");
  record.Operation = undoCharDelete;
  EXPECT_EQ(record.GetDescription(), "Deletion");
  record.Operation = undoReplaceString;
  EXPECT_EQ(record.GetDescription(), "Text Change");
}

// ---------------------------------------------------------------------------------------------
// The document's records.

class TextUndoTest : public TModelTest {
public:
  // Public because the lambdas in ParagraphRecordsRoundTrip call it through a TextUndoTest
  // reference, where C++ doesn't let a derived test class reach a protected member. It only
  // changes the characters of the first line; the caller records the paragraph beforehand.
  void SetText(TParagraph* par, std::string_view chars) { SetLineText(text, par->FirstLine, chars); }

protected:
  void SetUp() override
  {
    text.EditOptions += wpActivateUndo;
    text.EditOptions += wpActivateRedo;
    Load(text, "one\r\ntwo\r\nthree\r\nfour");
    // Loading takes place with undo active, so the history is emptied to let the tests count from
    // zero.
    text.UndoClear();
  }
  void TearDown() override
  {
    // Some tests set the tick count by hand; it is reset here so that the next test doesn't run on
    // a frozen clock.
    ResetTickCount();
    TModelTest::TearDown();
  }
  // Cuts off what stands before the first "\pard", so changes to the header of the RTF don't take
  // part in the comparison. A text without "\pard" is returned whole.
  std::string Rtf()
  {
    std::string rtf = Save(text, "RTF");
    const size_t at = rtf.find("\\pard");
    return at == std::string::npos ? rtf : rtf.substr(at);
  }
  // Counts from 0, so Par(1) is "two". The paragraph is looked up again on each call, which
  // matters after an undo that may have put a new paragraph object in place of the old one.
  TParagraph* Par(int n) { return text.ParagraphByNumber(n, false); }
};

TEST_F(TextUndoTest, TwoIndentChangesGiveOneRecord)
{
  const std::string before = Rtf();
  text.UndoBufferSaveTo(Par(1), wpuSetParIndent, wputChangeIndent);
  Par(1)->IndentLeft = 720;
  // Same paragraph, same type and no break in between, so this call adds no record. The first one,
  // with indent 0, stays in force, and undo goes from 1440 straight to 0 without stopping at 720.
  text.UndoBufferSaveTo(Par(1), wpuSetParIndent, wputChangeIndent);
  Par(1)->IndentLeft = 1440;
  EXPECT_EQ(text.UndoStack()->UndoCount(), 1);
  const std::string after = Rtf();
  text.Undo();
  EXPECT_EQ(Par(1)->IndentLeft, 0);
  EXPECT_EQ(Rtf(), before);
  text.Redo();
  EXPECT_EQ(Rtf(), after);
}

TEST_F(TextUndoTest, ChangesInTwoGroupsAreUndoneOneGroupAtATime)
{
  for (int16_t indent : {720, 1440}) {
    // Closing the level after each change keeps the second call from merging with the first. The
    // records hold 0 and 720, so undo needs two steps.
    text.StartUndolevel();
    text.UndoBufferSaveTo(Par(1), wpuSetParIndent, wputChangeIndent);
    Par(1)->IndentLeft = indent;
    text.EndUndolevel();
  }
  EXPECT_EQ(text.UndoStack()->UndoCount(), 2);
  text.Undo();
  EXPECT_EQ(Par(1)->IndentLeft, 720);
  text.Undo();
  EXPECT_EQ(Par(1)->IndentLeft, 0);
}

// Each paragraph type: record, change, undo gives the text before, redo the one after.
TEST_F(TextUndoTest, ParagraphRecordsRoundTrip)
{
  struct Case {
    TWPUndoType type;
    // Takes the fixture as an argument because the lambdas capture nothing.
    std::function<void(TextUndoTest&, TParagraph*)> change;
  };
  const std::vector<Case> cases = {
      {wpuReplacePar, [](TextUndoTest& t, TParagraph* p) { t.SetText(p, "changed"); p->IndentLeft = 360; }},
      {wpuReplaceParText, [](TextUndoTest& t, TParagraph* p) { t.SetText(p, "text only"); }},
      {wpuSetParIndent, [](TextUndoTest&, TParagraph* p) { p->IndentFirst = 200; p->IndentRight = 100; }},
      {wpuSetParSpacing, [](TextUndoTest&, TParagraph* p) { p->SpaceBefore = 240; p->SpaceAfter = 120; }},
      {wpuSetParAlignment, [](TextUndoTest&, TParagraph* p) { p->Align = 2; }},
      {wpuSetParBorder, [](TextUndoTest&, TParagraph* p) { p->Border.Lines += BlEnabled; p->Border.Lines += BlLeft; p->Border.Width = 3; p->Border.Spacing = 2; }},
      {wpuSetParProps, [](TextUndoTest&, TParagraph* p) { p->IndentLeft = 500; p->Align = 1; p->SpaceAfter = 60; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    const std::string before = Rtf();
    // Without this break a case could join the records of the case before it.
    text.NewUndolevel();
    text.UndoBufferSaveTo(Par(2), c.type, wputAny);
    c.change(*this, Par(2));
    const std::string after = Rtf();
    // A change that doesn't show in the RTF would let the comparisons below pass without testing
    // anything.
    ASSERT_NE(before, after);
    text.Undo();
    EXPECT_EQ(Rtf(), before);
    EXPECT_EQ(CheckModel(text), "");
    text.Redo();
    EXPECT_EQ(Rtf(), after);
    // A second undo, now of the redone change, also leaves the original text for the next case.
    text.Undo();
    EXPECT_EQ(Rtf(), before);
  }
}

TEST_F(TextUndoTest, InsertedAndDeletedParagraphsRecordEachOther)
{
  const std::string before = Rtf();
  // A paragraph the editor deletes is recorded with wpuInsertPar.
  TParagraph* victim = Par(1);
  // The type names what undo will do, not what the editor is doing: a deletion is recorded as an
  // insertion. This has to happen while the paragraph still exists, as its contents are needed to
  // build it again.
  text.UndoBufferSaveTo(victim, wpuInsertPar, wputDeleteText);
  // The cursor is moved to a paragraph that stays, since after FreeParagraph it would otherwise
  // point at freed memory.
  text.CPPar = Par(0);
  text.CPLine = Par(0)->FirstLine;
  text.CPPosition = 0;
  text.FreeParagraph(victim);
  text.RenumberIndexes();
  EXPECT_EQ(PlainText(text), "one|three|four");
  const std::string after = Rtf();
  text.Undo();
  EXPECT_EQ(PlainText(text), "one|two|three|four");
  EXPECT_EQ(Rtf(), before);
  text.Redo();  // through the wpuDeletePar that undo recorded
  EXPECT_EQ(Rtf(), after);
  text.Undo();
  EXPECT_EQ(Rtf(), before);

  // The first paragraph deleted and put back.
  text.NewUndolevel();
  // The first paragraph is a case of its own: there is no paragraph before it to insert behind,
  // and the start of the text itself has to change.
  TParagraph* first = Par(0);
  text.UndoBufferSaveTo(first, wpuInsertPar, wputDeleteText);
  text.CPPar = Par(1);
  text.CPLine = Par(1)->FirstLine;
  text.FreeParagraph(first);
  text.RenumberIndexes();
  text.Undo();
  EXPECT_EQ(PlainText(text), "one|two|three|four");
}

TEST_F(TextUndoTest, MarginAndAttributeRecords)
{
  const int left = text.Header().LeftMargin();
  // One record covers the margin and the landscape flag: both are changed after this single call,
  // and both are back after a single undo.
  text.UndoBufferSaveTo(Par(0), wpuSetMargin, wputMargin);
  text.Header().SetLeftMargin(left + 500);
  text.Header().SetLandscape(true);
  text.NewUndolevel();
  // A copy, because ActAttr itself changes below.
  TAttr attr = text.ActAttr;
  text.UndoBufferSaveTo(Par(0), wpuSetAttr, wputChangeAttributes);
  text.ActAttr.Size = 30;
  text.Undo();
  EXPECT_EQ(text.ActAttr.Size, attr.Size);
  text.Undo();
  EXPECT_EQ(text.Header().LeftMargin(), left);
  EXPECT_FALSE(text.Header().Landscape());
  // The margin was undone last, so it is the first to be redone; the attribute would need a second
  // redo.
  text.Redo();
  EXPECT_EQ(text.Header().LeftMargin(), left + 500);
}

TEST_F(TextUndoTest, StaleIndexesStillFindTheParagraph)
{
  // A paragraph whose index is wrong, as after linking a chain in without renumbering.
  Par(3)->Index = 1;
  // Recorded while the index says 1, although this is the fourth paragraph. Undo has to find it
  // all the same instead of writing "four" into another one.
  text.UndoBufferSaveTo(Par(3), wpuReplaceParText, wputInput);
  // Reached through the links, which don't depend on the index that was just falsified.
  SetText(text.FirstPar()->Next->Next->Next, "FOUR");
  text.Undo();
  EXPECT_EQ(PlainText(text), "one|two|three|four");
}

TEST_F(TextUndoTest, EditAfterInsertedChainIsUndoneInItsOwnParagraph)
{
  // A chain linked in at the end of "one" without renumbering what follows.
  TParagraph* head = nullptr;
  TParagraph* last = nullptr;
  for (const char* p : {"A", "B", "C"}) {
    // `last` moves on to the paragraph just made, so the next round appends behind it, while
    // `head` keeps the start of the chain that InsertParAt needs.
    text.NewParagraph(last, 10);
    if (!head)
      head = last;
    SetLineText(text, last->FirstLine, p);
  }
  TParagraph* par = Par(0);
  TLine* line = par->FirstLine;
  int pos = line->Length;
  ASSERT_TRUE(text.InsertParAt(par, line, pos, head));
  // Taken after the insertion, because only the edit that follows is recorded and undone.
  const std::string before = PlainText(text);
  // Searched by its text, since the numbers of the paragraphs behind the inserted chain can't be
  // relied on here.
  TParagraph* three = text.FirstPar();
  while (std::string_view(three->FirstLine->Chars, three->FirstLine->Length) != "three")
    three = three->Next;
  text.UndoBufferSaveTo(three, wpuReplaceParText, wputInput);
  SetText(three, "THREE");
  text.Undo();
  EXPECT_EQ(PlainText(text), before);
}

TEST_F(TextUndoTest, StyleAndTabRecordsRoundTrip)
{
  // These starting values are set without a record. They differ from each other and from the new
  // ones, so a record that restores the wrong field is noticed.
  Par(1)->StyleNr = 2;
  Par(1)->TabBits = 5;
  text.UndoBufferSaveTo(Par(1), wpuSetParStyle, wputChangeStyleSheet);
  Par(1)->StyleNr = 7;
  text.NewUndolevel();
  text.UndoBufferSaveTo(Par(1), wpuSetParTabs, wputChangeTabs);
  Par(1)->TabBits = 0x30;
  text.Undo();
  EXPECT_EQ(Par(1)->TabBits, 5u);
  // The tab record must put back the tabs only: the style set before it stays at 7 until its own
  // record is undone.
  EXPECT_EQ(Par(1)->StyleNr, 7);
  text.Undo();
  EXPECT_EQ(Par(1)->StyleNr, 2);
  text.Redo();
  EXPECT_EQ(Par(1)->StyleNr, 7);
  text.Redo();
  EXPECT_EQ(Par(1)->TabBits, 0x30u);
}

TEST_F(TextUndoTest, SnapshotsWithTheStreamOption)
{
  text.EditOptions += wpStreamUndoOperation;
  // The clock is set by hand because the time since the last snapshot decides whether a new one is
  // taken.
  SetTickCountForTesting(1000);
  const std::string before = Rtf();
  text.UndoBufferSaveTo(Par(0), wpuReplacePar, wputInput);
  SetText(Par(0), "ONE");
  // 499 ms after the snapshot no new one is taken, even though another paragraph is being changed.
  // The first snapshot covers both edits.
  SetTickCountForTesting(1499);
  text.UndoBufferSaveTo(Par(1), wpuReplacePar, wputInput);
  SetText(Par(1), "TWO");
  EXPECT_EQ(text.UndoStack()->UndoCount(), 1);
  // 501 ms after the snapshot, but only 2 ms after the previous call. A new snapshot is taken, so
  // the time runs from the last snapshot and not from the last attempt to record.
  SetTickCountForTesting(1501);
  const std::string middle = Rtf();
  text.UndoBufferSaveTo(Par(2), wpuReplacePar, wputInput);
  SetText(Par(2), "THREE");
  EXPECT_EQ(text.UndoStack()->UndoCount(), 2);
  // Takes back only "THREE". The next undo takes back "ONE" and "TWO" together, because they share
  // a snapshot.
  text.Undo();
  EXPECT_EQ(Rtf(), middle);
  text.Undo();
  EXPECT_EQ(Rtf(), before);
  EXPECT_EQ(CheckModel(text), "");
}

// Undo scrolls the view back to where it was when the change was recorded, for paragraph records
// and whole-text snapshots alike.
class TScrolledText : public TWPRTFTextIo {
public:
  using TWPRTFTextIo::TWPRTFTextIo;
  // The view is reduced to one number, which the test can move and read without a control on the
  // screen.
  int ViewTopOffset() const override { return Offset; }
  void SetViewTopOffset(int offset) override { Offset = offset; }
  int Offset = 0;
};

TEST(TextUndoView, UndoRestoresTheTopOffset)
{
  for (bool snapshot : {false, true}) {
    SCOPED_TRACE(snapshot);
    TScrolledText text(nullptr);
    text.EditOptions += wpActivateUndo;
    text.InsertTextAtCP("one", text.ActAttr);
    // The offset has to be set before recording, since it is stored with the record. Setting it to
    // 0 later plays the user scrolling away before the undo.
    text.Offset = 1234;
    if (snapshot)
      text.UndoStack()->SaveSnapShot(false, text.UndoSource());
    else
      text.UndoBufferSaveTo(text.FirstPar(), wpuSetParIndent, wputChangeIndent);
    text.FirstPar()->IndentLeft = 720;
    text.Offset = 0;
    text.Undo();
    EXPECT_EQ(text.Offset, 1234);
  }
}

// Replacing a style used by several paragraphs is one step to undo.
TEST_F(TextUndoTest, StyleReplaceIsUndoneInOneStep)
{
  const int heading = text.GetStyleNrForName("heading");
  for (int i = 0; i < 3; ++i)
    Par(i)->StyleNr = heading;
  // Nothing is recorded by the test: StyleReplace does it itself. Three paragraphs change, yet one
  // undo must restore them and leave the stack empty.
  text.StyleReplace("heading", "body");
  const int body = text.GetStyleNrForName("body");
  EXPECT_EQ(Par(2)->StyleNr, body);
  text.Undo();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Par(i)->StyleNr, heading) << i;
  EXPECT_FALSE(text.UndoStack()->CanUndo());
}

// Editor operations give the text back on undo, with and without whole-text snapshots.
TEST_F(TextUndoTest, DeletedFirstParagraphAndCreatedTableAreUndone)
{
  // The stream option is only added, not removed, so the round without snapshots has to come
  // first. Each round undoes what it did, so both start from the same text.
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream);
    if (stream)
      text.EditOptions += wpStreamUndoOperation;
    const std::string before = Rtf();
    text.NewUndolevel();
    text.CPPar = Par(0);
    text.CPLine = Par(0)->FirstLine;
    text.CPPosition = 0;
    EXPECT_TRUE(text.DeleteParagraph());
    EXPECT_EQ(PlainText(text), "two|three|four");
    text.Undo();
    EXPECT_EQ(PlainText(text), "one|two|three|four");
    EXPECT_EQ(Rtf(), before);

    text.NewUndolevel();
    // The level holds together whatever records creating the table makes, so that one undo is
    // enough.
    text.StartUndolevel();
    TParagraph* par = Par(1);
    text.CreateTableCWidth(par, 2, 1, nullptr, true);
    text.EndUndolevel();
    // Proves that a table was there before the undo is credited with removing it.
    ASSERT_TRUE(Par(1)->Prop.Contains(paprIsTable));
    text.Undo();
    EXPECT_FALSE(Par(1)->Prop.Contains(paprIsTable));
    EXPECT_EQ(PlainText(text), "one|two|three|four");
    EXPECT_EQ(Rtf(), before);
    EXPECT_EQ(CheckModel(text), "");
  }
}

TEST_F(TextUndoTest, StreamStartAndEndUndoInOneStep)
{
  text.EditOptions += wpStreamUndoOperation;
  const std::string before = Rtf();
  // Saves the whole text before the edits and suspends recording until UndoStreamEnd. The two
  // edits below are not recorded on their own; the snapshot brings them back.
  text.UndoStreamStart(wputPaste);
  SetText(Par(0), "a");
  SetText(Par(3), "b");
  text.UndoBufferSaveTo(Par(1), wpuReplacePar, wputPaste);  // suspended: nothing
  text.UndoStreamEnd();
  EXPECT_EQ(text.UndoStack()->UndoCount(), 1);
  text.Undo();
  EXPECT_EQ(Rtf(), before);
}

TEST_F(TextUndoTest, NothingRecordedWithoutUndoOrWhileLocked)
{
  text.EditOptions -= wpActivateUndo;
  text.UndoBufferSaveTo(Par(0), wpuReplacePar, wputInput);
  EXPECT_EQ(text.UndoStack()->UndoCount(), 0);
  text.EditOptions += wpActivateUndo;
  // Undo is active again here, so the lock alone has to keep the stack empty. The last call, after
  // unlocking, shows that recording resumes.
  text.UndoStack()->LockSaving(text.UndoSource(), false);
  text.UndoBufferSaveTo(Par(0), wpuReplacePar, wputInput);
  EXPECT_EQ(text.UndoStack()->UndoCount(), 0);
  text.UndoStack()->UnlockSaving(text.UndoSource());
  text.UndoBufferSaveTo(Par(0), wpuReplacePar, wputInput);
  EXPECT_EQ(text.UndoStack()->UndoCount(), 1);
}

// The object records, the style collection of the owner control and the cell records: undo puts
// the old values back, redo the new ones.
TEST(TextUndoRecords, ObjectsStyleCollectionAndCells)
{
  // The smallest style collection a record can work with: its whole state is the string Sheet,
  // which is saved to and loaded from a stream. The other overrides do nothing.
  struct TStyles : TWPCustomStyleCollection {
    TStyles() : TWPCustomStyleCollection(nullptr) {}
    TObject* _InternFind(const AnsiString&) override { return nullptr; }
    void _InternModify(TObject*, const TWPStyleBinValues&, bool, bool) override {}
    void _InternUpdateStart(TObject*) override {}
    void _InternUpdate(TParagraph*, int) override {}
    void _InternNewParagraph(TObject*, TParagraph*) override {}
    void GetStyleList(TStrings*) override {}
    void SaveToStream(TStream& stream) override { stream.WriteString(Sheet); }
    void LoadFromStream(TStream& stream) override
    {
      // The length isn't stored; everything from the stream's position to its end is the sheet.
      // The string is sized first because Read fills it in place.
      Sheet.assign(static_cast<size_t>(stream.Size() - stream.Position()), ' ');
      stream.Read(Sheet.data(), static_cast<int64_t>(Sheet.size()));
    }
    std::string Sheet = "body";
  } styles;
  struct TOwner : TTestOwner {
    TObject* StyleCollection() const override { return Styles; }
    TObject* Styles = nullptr;
  } owner;
  owner.Styles = &styles;
  // Declared after the collection and the owner, so it is destroyed before them and doesn't
  // outlive the objects it refers to.
  TWPRTFTextIo text(&owner);
  TCheckAtEnd check{text};
  text.EditOptions += wpActivateUndo;
  text.EditOptions += wpActivateRedo;

  text.UndoBufferObjSaveTo(&styles, nullptr, wpuSetStyleCollection, wputChangeStyleSheet);
  styles.Sheet = "body, heading";
  text.NewUndolevel();
  TTextObj* object = text.ObjReferenceList.GetData(text.ObjReferenceList.AddUnique("picture", wpcoBookMark));
  object->Width = 100;
  object->Height = 50;
  object->PositionX = 7;
  // Bounds and position are recorded by separate types with a level break between them, so each
  // can be undone without the other.
  text.UndoBufferObjSaveTo(object, nullptr, wpuSetObjectBounds, wputChangeObject);
  object->Width = 300;
  object->Height = 150;
  text.NewUndolevel();
  text.UndoBufferObjSaveTo(object, nullptr, wpuSetObjectPosMode, wputChangeObject);
  object->PositionX = 900;
  text.NewUndolevel();
  TParagraph* row = text.FirstPar();
  std::vector<TParProps> cells(2);
  // Building the table leaves nothing on the stack: the five undos below belong to the five
  // explicit records, and after them nothing is left to undo.
  text.FastAddTable(row, 2, cells.data());
  text.RenumberIndexes();
  TParagraph* cell = text.FirstPar();
  // A copy of the values, because the records change the cell in place and `cell` is still used
  // after undo and redo.
  const TWPCell before = *cell->Cell;
  text.UndoBufferSaveTo(cell, wpuSetCellData, wputChangeTable);
  cell->Cell->Width = 40;
  text.NewUndolevel();
  text.UndoBufferSaveTo(cell, wpuSetTableData, wputChangeTable);
  cell->Cell->Start = 3;

  // Undo runs against the order of recording: first Start, with Width still at 40, then Width,
  // position, bounds and finally the style sheet.
  text.Undo();
  EXPECT_EQ(cell->Cell->Start, before.Start);
  EXPECT_EQ(cell->Cell->Width, 40);
  text.Undo();
  EXPECT_EQ(cell->Cell->Width, before.Width);
  text.Undo();
  EXPECT_EQ(object->PositionX, 7);
  text.Undo();
  EXPECT_EQ(object->Width, 100);
  EXPECT_EQ(object->Height, 50);
  text.Undo();
  EXPECT_EQ(styles.Sheet, "body");
  EXPECT_FALSE(text.UndoStack()->CanUndo());

  text.Redo();
  EXPECT_EQ(styles.Sheet, "body, heading");
  text.Redo();
  EXPECT_EQ(object->Width, 300);
  text.Redo();
  EXPECT_EQ(object->PositionX, 900);
  // These two steps redo the cell width and then the table data. Only after both are the two cell
  // values checked.
  text.Redo();
  text.Redo();
  EXPECT_EQ(cell->Cell->Width, 40);
  EXPECT_EQ(cell->Cell->Start, 3);
}

// Two texts on one external stack: undoing or clearing one text's records leaves the other's.
TEST_F(TextUndoTest, TwoTextsOnOneExternalStack)
{
  TWPUndoStack shared(nullptr);
  TWPRTFTextIo other(nullptr);
  TCheckAtEnd checkOther{other};
  other.EditOptions += wpActivateUndo;
  other.EditOptions += wpActivateRedo;
  Load(other, "alpha\r\nbeta");
  // Both texts are loaded before the stack is attached, so loading leaves nothing on it and the
  // count below is exactly that of the four edits.
  text.WPUndoStack = &shared;
  other.WPUndoStack = &shared;
  ASSERT_EQ(text.UndoStack(), &shared);
  ASSERT_EQ(other.UndoStack(), &shared);
  auto edit = [](TWPRTFText& t, TParagraph* par, const char* chars) {
    t.NewUndolevel();
    t.UndoBufferSaveTo(par, wpuReplaceParText, wputInput);
    SetLineText(t, par->FirstLine, chars);
  };
  // The edits alternate, so each text's records have those of the other between them, and undoing
  // by source has to skip over them.
  edit(text, Par(0), "ONE");
  edit(other, other.FirstPar(), "ALPHA");
  edit(text, Par(1), "TWO");
  edit(other, other.FirstPar()->Next, "BETA");
  ASSERT_EQ(shared.UndoCount(), 4);

  shared.UndoSource(text.UndoSource());
  EXPECT_EQ(PlainText(text), "one|two|three|four");
  EXPECT_EQ(PlainText(other), "ALPHA|BETA");
  ASSERT_EQ(shared.UndoCount(), 2);
  for (int i = 0; i < shared.UndoCount(); ++i)
    EXPECT_EQ(shared.UndoItem(i)->Source, other.UndoSource());

  edit(text, Par(2), "THREE");
  // Clearing removes the text's own records without applying them: "THREE" stays in the text, and
  // the two records of the other one are still there.
  text.UndoClear();
  EXPECT_EQ(shared.UndoCount(), 2);
  for (int i = 0; i < shared.RedoCount(); ++i)
    EXPECT_NE(shared.RedoItem(i)->Source, text.UndoSource());
  other.Undo();
  other.Undo();
  EXPECT_EQ(PlainText(other), "alpha|beta");
  EXPECT_EQ(PlainText(text), "one|two|THREE|four");
  other.UndoClear();  // the records go before the text does
  EXPECT_EQ(shared.UndoCount() + shared.RedoCount(), 0);
  // The fixture's text outlives the local stack, so it must let go of it before the test returns.
  text.WPUndoStack = nullptr;
  other.WPUndoStack = nullptr;
}

// Random paragraph edits, each in its own level: undo gives the text before each edit, redo the
// one after; undoing everything gives the first text.
TEST_F(TextUndoTest, RandomEditsUndoAndRedo)
{
  // A fixed seed gives the same sequence of numbers in each run, so a failing step can be
  // repeated.
  std::mt19937 random(34);
  std::vector<std::string> states{Rtf()};
  for (int step = 0; step < 40; ++step) {
    text.NewUndolevel();
    TParagraph* par = Par(static_cast<int>(random() % text.GetParCount()));
    switch (random() % 4) {
    case 0:
      text.UndoBufferSaveTo(par, wpuReplacePar, wputInput);
      SetText(par, "edit " + std::to_string(step));
      break;
    case 1:
      text.UndoBufferSaveTo(par, wpuSetParIndent, wputChangeIndent);
      // Grows with the step, from 10 to 400, so it differs from whatever indent an earlier step
      // gave the paragraph.
      par->IndentLeft = static_cast<int16_t>(step * 10 + 10);
      break;
    case 2: {
      TParagraph* p = par;
      text.NewParagraph(p, 10);
      SetText(p, "new " + std::to_string(step));
      // The new paragraph is numbered first and recorded afterwards, so the record is made with
      // its proper index. Unlike a deletion, an insertion is recorded after it has happened,
      // because undo only has to remove the paragraph.
      text.RenumberIndexes();
      text.UndoBufferSaveTo(p, wpuDeletePar, wputInput);
      break;
    }
    default:
      if (text.GetParCount() > 1) {
        text.UndoBufferSaveTo(par, wpuInsertPar, wputDeleteText);
        // Chosen before the paragraph is freed, as par->Next can't be read afterwards. Deleting
        // the first paragraph sends the cursor to the second, any other deletion to the first.
        text.CPPar = text.FirstPar() == par ? par->Next : text.FirstPar();
        text.CPLine = text.CPPar->FirstLine;
        text.CPPosition = 0;
        text.FreeParagraph(par);
        text.RenumberIndexes();
      } else {
        text.UndoBufferSaveTo(par, wpuSetParAlignment, wputChangeAlignment);
        par->Align = static_cast<uint8_t>(1 + step % 3);
      }
      break;
    }
    states.push_back(Rtf());
  }
  // Each step is undone, redone and undone again, which tests the change in both directions and
  // leaves the text at state i - 1 for the next round.
  for (size_t i = states.size() - 1; i > 0; --i) {
    text.Undo();
    ASSERT_EQ(Rtf(), states[i - 1]) << "undo to state " << i - 1;
    text.Redo();
    ASSERT_EQ(Rtf(), states[i]) << "redo to state " << i;
    text.Undo();
  }
  EXPECT_EQ(Rtf(), states[0]);
}

// Font and colour numbers replaced by the table entries they name, from the first "\pard" on: an
// undone edit may leave the entries it added in the tables.
std::string NormalRtf(const std::string& rtf)
{
  std::map<std::string, std::string> fonts;
  const size_t fontTable = rtf.find("{\\fonttbl");
  if (fontTable != std::string::npos) {
    // Group 1 is the font's number, group 2 the rest of its entry. Entries with nested braces
    // don't match; a number without an entry shows up as "?" further down.
    static const std::regex entry(R"(\{\\f(\d+)([^{}]*)\})");
    // The first "}}" closes the last entry and the table together; the 2 added below keeps both
    // braces in the part that is searched.
    const size_t end = rtf.find("}}", fontTable);
    const std::string table = rtf.substr(fontTable, end == std::string::npos ? std::string::npos : end - fontTable + 2);
    for (std::sregex_iterator it(table.begin(), table.end(), entry), none; it != none; ++it)
      fonts[(*it)[1]] = (*it)[2];
  }
  std::vector<std::string> colors;
  const size_t colorTable = rtf.find("{\\colortbl");
  if (colorTable != std::string::npos) {
    const size_t end = rtf.find('}', colorTable);
    // 10 is the length of "{\colortbl", and the closing brace is left out.
    std::string table = rtf.substr(colorTable + 10, end - colorTable - 10);
    // Each semicolon ends an entry, so the position in the list is the colour's number.
    // ";\red200\green0\blue0;" gives an empty entry 0 and the red as entry 1, and "\cf1" later
    // becomes "\cf<\red200\green0\blue0>".
    for (size_t at = 0, semicolon; (semicolon = table.find(';', at)) != std::string::npos; at = semicolon + 1)
      colors.push_back(table.substr(at, semicolon - at));
  }
  const size_t body = rtf.find("\\pard");
  const std::string text = body == std::string::npos ? rtf : rtf.substr(body);
  // A digit must follow the word directly, so "\fs20" isn't taken for a font number, and "\cfpat3"
  // is matched as "cfpat" after "cf" has failed.
  static const std::regex number(R"(\\(f|cf|cb|highlight|chcbpat|chcfpat|cbpat|cfpat|brdrcf|clcbpat|clcfpat)(\d+))");
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), number), none; it != none; ++it) {
    out.append(last, (*it)[0].first);
    const std::string word = (*it)[1];
    const std::string n = (*it)[2];
    // A number the table doesn't have is kept with a question mark, such as "\f<?9>", so it can't
    // pass for a real entry.
    if (word == "f")
      out += "\\f<" + (fonts.count(n) ? fonts[n] : "?" + n) + ">";
    else {
      const size_t i = std::stoul(n);
      out += "\\" + word + "<" + (i < colors.size() ? colors[i] : "?" + n) + ">";
    }
    last = (*it)[0].second;
  }
  out.append(last, text.cend());
  return out;
}

// Operations that record themselves, mixed with edits recorded as the editing engine records them,
// each in its own level: undo gives the text before each step, redo the one after, undoing
// everything the first text. Run with paragraph records and with whole-text snapshots.
class SelfRecordingUndoTest : public TextUndoTest, public ::testing::WithParamInterface<bool> {
protected:
  void TearDown() override
  {
    // Both hooks are global and are set by the test, so they are cleared before another test can
    // run into them.
    _WPInitCalcFormula = nullptr;
    _WPCalcFormula = nullptr;
    TextUndoTest::TearDown();
  }
  // A snapshot is the text written and read again as RTF; with snapshots the states are compared
  // after one such round (what RTF cannot hold, such as a lone border group, is not undo's).
  std::string State()
  {
    std::string rtf = Save(text, "RTF");
    if (GetParam()) {
      // A fresh text takes part in the round trip, so taking a state leaves the tested text, its
      // switches and its history alone.
      TWPRTFTextIo copy(nullptr);
      Load(copy, rtf, "RTF");
      rtf = Save(copy, "RTF");
    }
    return NormalRtf(rtf);
  }
  // Collected anew in each step, because edits and undo free paragraphs and older pointers may no
  // longer be valid.
  std::vector<TParagraph*> Pars(bool cells)
  {
    std::vector<TParagraph*> out;
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      if (p->Prop.Contains(paprIsTable) == cells)
        out.push_back(p);
    return out;
  }
  void CursorTo(TParagraph* par)
  {
    text.CPPar = par;
    text.CPLine = par->FirstLine;
    text.CPPosition = 0;
  }
};

TEST_P(SelfRecordingUndoTest, RandomOperationsUndoAndRedo)
{
  if (GetParam())
    text.EditOptions += wpStreamUndoOperation;
  // A row of named cells and a sum, a paragraph with a named style.
  _WPInitCalcFormula = [](TWPRTFTextIo*, TStrings*) {};
  // Adds the cells named "a" and "b" and accepts only the command "a+b". With the starting
  // contents 1 and 2 the sum is 3, while its cell begins with "0", so the first recalculation has
  // something to change.
  _WPCalcFormula = [](TWPRTFTextIo* t, const AnsiString& command, AnsiString& result, double& value, int) {
    int count = 0;
    value = t->GetValueForVar("a", count) + t->GetValueForVar("b", count);
    result = FloatToStr(value);
    return command == "a+b";
  };
  TParagraph* last = Par(3);
  std::vector<TParProps> cells(3);
  cells[0].Text = "1";
  cells[0].CellName = "a";
  cells[1].Text = "2";
  cells[1].CellName = "b";
  cells[2].Text = "0";
  cells[2].CellCommand = "a+b";
  text.FastAddTable(last, 3, cells.data());
  TParProps after;
  after.Text = "after";
  // A plain paragraph behind the table, so that edits also take place after it and not only in
  // front.
  text.FastAddText(last, after);
  Par(1)->StyleNr = text.GetStyleNrForName("heading");
  text.RenumberIndexes();
  // The setup can't be undone, so the first state is the text with the table already in it.
  text.UndoClear();

  std::mt19937 random(GetParam() ? 4 : 3);
  // The list must not be empty, as the remainder of a division by its size is taken. Cells are
  // therefore checked first; a plain paragraph remains because the deletion below requires more
  // than one.
  auto pick = [&](const std::vector<TParagraph*>& list) { return list[random() % list.size()]; };
  std::vector<std::string> states{State()};
  // The leading 0 only fills the place of the starting state, so that operations[i] belongs to
  // states[i].
  std::vector<unsigned> operations{0};  // what made each state
  for (int step = 0; step < 60; ++step) {
    // Each step is 1000 ms after the one before, long enough for a step to get its own snapshot
    // instead of sharing the previous one.
    SetTickCountForTesting(10000 + 1000 * static_cast<uint32_t>(step));
    // Compared after the step to tell whether it recorded anything.
    const int records = text.UndoStack()->UndoCount();
    const std::vector<TParagraph*> plain = Pars(false);
    const std::vector<TParagraph*> cellPars = Pars(true);
    TParagraph* par = pick(plain);
    CursorTo(par);
    const unsigned op = random() % 9;
    SCOPED_TRACE("step " + std::to_string(step) + " operation " + std::to_string(op));
    text.StartUndolevel();
    switch (op) {
    case 0: {  // the engine replaces a paragraph's text (cells get numbers)
      TParagraph* target = random() % 2 && !cellPars.empty() ? pick(cellPars) : par;
      text.UndoBufferSaveTo(target, wpuReplacePar, wputInput);
      SetText(target, std::to_string(step));
      break;
    }
    case 1:  // DeleteParagraph, the first one included
      // Deletion is tried only where a plain paragraph follows and no table stands directly
      // before, and where at least one other plain paragraph is left.
      if (plain.size() > 1 && par->Next && !par->Next->Prop.Contains(paprIsTable) &&
          (!par->Prev || !par->Prev->Prop.Contains(paprIsTable)))
        text.DeleteParagraph();
      break;
    case 2:
      if (random() % 2)
        text.StyleReplace("heading", "quote");
      else
        text.StyleReplace("quote", "heading");
      break;
    case 3:
      text.RecalcText();
      break;
    case 4: {  // borders of a selected cell, or of the cursor paragraph
      const auto state = [&] { return static_cast<TThreeState>(random() % 3); };
      if (!cellPars.empty() && random() % 2)
        text.SelectCells(pick(cellPars), pick(cellPars));
      text.SetCellBorders(state(), state(), state(), state(), state());
      // Also runs when nothing was selected; a selection left over would steer the operations of
      // later steps.
      text.ClearAllSelectionFlags();
      break;
    }
    case 5:
      if (!cellPars.empty()) {
        TParagraph* cell = pick(cellPars);
        text.SelectCells(cell, cell);
        text.EmptySelectedParagraphs();
        text.ClearAllSelectionFlags();
      }
      break;
    case 6: {  // a loaded text inserted at the cursor
      // Any position from the start to the end of the line, both included. Adding 1 also keeps the
      // divisor above zero for an empty line.
      text.CPPosition = static_cast<int>(random() % (par->FirstLine->Length + 1u));
      text.UndoKind = wputPaste;
      text.IOSwitches.InsertMode = true;
      // The inserted text brings its own font and colour, so the tables can grow and numbers can
      // shift. States are therefore compared by entry and not by number.
      Load(text, "{\\rtf1{\\fonttbl{\\f0 Courier New;}}{\\colortbl;\\red200\\green0\\blue0;}\\f0\\cf1 in" +
                     std::to_string(step) + "\\par {\\b more}}",
           "RTF");
      // Both switches are put back, so that later steps are not treated as insertions or as
      // pasting.
      text.IOSwitches.InsertMode = false;
      text.UndoKind = wputNone;
      break;
    }
    case 7:
      if (!cellPars.empty())
        text.SplitCell(pick(cellPars), false);
      break;
    default:  // the engine changes an indent
      text.UndoBufferSaveTo(par, wpuSetParIndent, wputChangeIndent);
      par->IndentLeft = static_cast<int16_t>(10 * step + 10);
      break;
    }
    text.EndUndolevel();
    text.RenumberIndexes();
    ASSERT_EQ(CheckModel(text), "");
    // A step may do nothing, as when the deletion above is refused. Then the text must equal the
    // last state, and none is added, so that one state stays matched to one undo.
    if (text.UndoStack()->UndoCount() == records) {
      ASSERT_EQ(State(), states.back()) << "changed without a record";
      continue;
    }
    states.push_back(State());
    operations.push_back(op);
  }
  // Guards against a run in which most steps did nothing and the loop below would test little.
  ASSERT_GT(states.size(), 20u);
  for (size_t i = states.size() - 1; i > 0; --i) {
    text.Undo();
    ASSERT_EQ(State(), states[i - 1]) << "undo of operation " << operations[i] << " to state " << i - 1;
    ASSERT_EQ(CheckModel(text), "");
    text.Redo();
    ASSERT_EQ(State(), states[i]) << "redo to state " << i;
    text.Undo();
  }
  EXPECT_EQ(State(), states[0]);
}

// Runs the test twice: with false for paragraph records and with true for whole-text snapshots.
INSTANTIATE_TEST_SUITE_P(ParagraphsAndSnapshots, SelfRecordingUndoTest, ::testing::Bool());

}  // namespace
}  // namespace ampwise
