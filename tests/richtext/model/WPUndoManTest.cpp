#include <gtest/gtest.h>

#include <random>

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
  TIntRecord(TObject* source, int* target, int value) : FTarget(target), FValue(value) { Source = source; }
  void Apply() override
  {
    const int current = *FTarget;
    *FTarget = FValue;
    Owner->Save(!RedoMark, new TIntRecord(Source, FTarget, current));
  }
  bool CanCombine(const TWPUndoObject*) const override { return false; }

private:
  int* FTarget;
  int FValue;
};

class UndoStackTest : public ::testing::Test {
protected:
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
  stack.StartUndoLevel();
  Change(3);
  Change(4);
  EXPECT_FALSE(stack.EndUndoLevel());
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
  Change(5);
  stack.Undo();
  EXPECT_EQ(state, 4);
  Change(6);  // a new record empties the redo list
  EXPECT_FALSE(stack.CanRedo());
}

TEST_F(UndoStackTest, TextInputAndDeletionContinueOnlyAtTheirEnd)
{
  stack.SaveTextInput(false, &a, nullptr, 10, 'a', true);
  stack.SaveTextInput(false, &a, nullptr, 11, 'b', true);
  stack.SaveTextInput(false, &a, nullptr, 11, 'c', true);  // not at 12: not continued
  ASSERT_EQ(stack.UndoCount(), 1);
  EXPECT_EQ(stack.UndoItem(0)->Text, "ab");
  stack.NewUndoBreak();
  stack.SaveTextInput(false, &a, nullptr, 11, 'c', true);
  ASSERT_EQ(stack.UndoCount(), 2);
  EXPECT_EQ(stack.UndoItem(1)->Text, "c");
  stack.NewUndoBreak();
  stack.SaveTextDelete(false, &a, nullptr, 5, 2, true);
  stack.SaveTextDelete(false, &a, nullptr, 7, 3, true);
  ASSERT_EQ(stack.UndoCount(), 3);
  EXPECT_EQ(stack.UndoItem(2)->Length, 5);
  stack.SaveTextDelete(false, &b, nullptr, 10, 1, true);  // another source
  EXPECT_EQ(stack.UndoCount(), 4);
}

TEST_F(UndoStackTest, MaxCountDropsTheOldestGroup)
{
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
  Hooks().SetScreenCursor = [&](int cursor) {
    cursors.push_back(cursor);
    return 0;
  };
  stack.StartUndoLevel();
  for (int i = 1; i <= 25; ++i)
    Change(i);
  stack.EndUndoLevel();
  Change(26);
  stack.Undo();  // a level-0 record: no hourglass
  EXPECT_TRUE(cursors.empty());
  stack.Undo();
  Hooks().SetScreenCursor = nullptr;
  EXPECT_EQ(state, 0);
  EXPECT_EQ(cursors, (std::vector<int>{-11, 0}));
}

TEST_F(UndoStackTest, UndoToCheckpointUndoesThroughTheOldestCheckpoint)
{
  Change(1);
  stack.SaveCheckpoint("first");
  Change(2);
  stack.SaveCheckpoint("second");
  Change(3);
  TStringList names;
  stack.GetCheckpoints(&names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "first");
  stack.UndoToCheckpoint(0);
  EXPECT_EQ(state, 1);
  stack.GetCheckpoints(&names);
  EXPECT_EQ(names.Count(), 0);
  EXPECT_TRUE(stack.CanUndo());
}

TEST_F(UndoStackTest, LocksAndSharedSources)
{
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
  stack.Save(false, new TIntRecord(&b, &other, 7));
  Change(1, &a);
  Change(2, &a);
  stack.UndoSource(&a);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(other, 0);  // b's record stays
  ASSERT_GT(stack.UndoCount(), 0);
  stack.ClearSource(&b);
  for (int i = 0; i < stack.UndoCount(); ++i)
    EXPECT_NE(stack.UndoItem(i)->Source, &b);
}

TEST_F(UndoStackTest, RecordFreedOutsideItsListDoesNotThrow)
{
  auto* record = new TWPUndoObject;
  record->Owner = &stack;  // claims a list it is not in
  EXPECT_NO_THROW(delete record);
}

TEST(UndoDescriptions, InputAndDeletionNameTheirAction)
{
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
  void SetText(TParagraph* par, std::string_view chars) { SetLineText(text, par->FirstLine, chars); }

protected:
  void SetUp() override
  {
    text.EditOptions += wpActivateUndo;
    text.EditOptions += wpActivateRedo;
    Load(text, "one\r\ntwo\r\nthree\r\nfour");
    text.UndoClear();
  }
  void TearDown() override
  {
    ResetTickCount();
    TModelTest::TearDown();
  }
  std::string Rtf()
  {
    std::string rtf = Save(text, "RTF");
    const size_t at = rtf.find("\\pard");
    return at == std::string::npos ? rtf : rtf.substr(at);
  }
  TParagraph* Par(int n) { return text.ParagraphByNumber(n, false); }
};

TEST_F(TextUndoTest, TwoIndentChangesGiveOneRecord)
{
  const std::string before = Rtf();
  text.UndoBufferSaveTo(Par(1), wpuSetParIndent, wputChangeIndent);
  Par(1)->IndentLeft = 720;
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
    text.NewUndolevel();
    text.UndoBufferSaveTo(Par(2), c.type, wputAny);
    c.change(*this, Par(2));
    const std::string after = Rtf();
    ASSERT_NE(before, after);
    text.Undo();
    EXPECT_EQ(Rtf(), before);
    EXPECT_EQ(CheckModel(text), "");
    text.Redo();
    EXPECT_EQ(Rtf(), after);
    text.Undo();
    EXPECT_EQ(Rtf(), before);
  }
}

TEST_F(TextUndoTest, InsertedAndDeletedParagraphsRecordEachOther)
{
  const std::string before = Rtf();
  // A paragraph the editor deletes is recorded with wpuInsertPar.
  TParagraph* victim = Par(1);
  text.UndoBufferSaveTo(victim, wpuInsertPar, wputDeleteText);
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
  text.UndoBufferSaveTo(Par(0), wpuSetMargin, wputMargin);
  text.Header().SetLeftMargin(left + 500);
  text.Header().SetLandscape(true);
  text.NewUndolevel();
  TAttr attr = text.ActAttr;
  text.UndoBufferSaveTo(Par(0), wpuSetAttr, wputChangeAttributes);
  text.ActAttr.Size = 30;
  text.Undo();
  EXPECT_EQ(text.ActAttr.Size, attr.Size);
  text.Undo();
  EXPECT_EQ(text.Header().LeftMargin(), left);
  EXPECT_FALSE(text.Header().Landscape());
  text.Redo();
  EXPECT_EQ(text.Header().LeftMargin(), left + 500);
}

TEST_F(TextUndoTest, StaleIndexesStillFindTheParagraph)
{
  // A paragraph whose index is wrong, as after linking a chain in without renumbering.
  Par(3)->Index = 1;
  text.UndoBufferSaveTo(Par(3), wpuReplaceParText, wputInput);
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
    text.NewParagraph(last, 10);
    if (!head)
      head = last;
    SetLineText(text, last->FirstLine, p);
  }
  TParagraph* par = Par(0);
  TLine* line = par->FirstLine;
  int pos = line->Length;
  ASSERT_TRUE(text.InsertParAt(par, line, pos, head));
  const std::string before = PlainText(text);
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
  Par(1)->StyleNr = 2;
  Par(1)->TabBits = 5;
  text.UndoBufferSaveTo(Par(1), wpuSetParStyle, wputChangeStyleSheet);
  Par(1)->StyleNr = 7;
  text.NewUndolevel();
  text.UndoBufferSaveTo(Par(1), wpuSetParTabs, wputChangeTabs);
  Par(1)->TabBits = 0x30;
  text.Undo();
  EXPECT_EQ(Par(1)->TabBits, 5u);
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
  SetTickCountForTesting(1000);
  const std::string before = Rtf();
  text.UndoBufferSaveTo(Par(0), wpuReplacePar, wputInput);
  SetText(Par(0), "ONE");
  SetTickCountForTesting(1499);
  text.UndoBufferSaveTo(Par(1), wpuReplacePar, wputInput);
  SetText(Par(1), "TWO");
  EXPECT_EQ(text.UndoStack()->UndoCount(), 1);
  SetTickCountForTesting(1501);
  const std::string middle = Rtf();
  text.UndoBufferSaveTo(Par(2), wpuReplacePar, wputInput);
  SetText(Par(2), "THREE");
  EXPECT_EQ(text.UndoStack()->UndoCount(), 2);
  text.Undo();
  EXPECT_EQ(Rtf(), middle);
  text.Undo();
  EXPECT_EQ(Rtf(), before);
  EXPECT_EQ(CheckModel(text), "");
}

TEST_F(TextUndoTest, StreamStartAndEndUndoInOneStep)
{
  text.EditOptions += wpStreamUndoOperation;
  const std::string before = Rtf();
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
  text.UndoStack()->LockSaving(text.UndoSource(), false);
  text.UndoBufferSaveTo(Par(0), wpuReplacePar, wputInput);
  EXPECT_EQ(text.UndoStack()->UndoCount(), 0);
  text.UndoStack()->UnlockSaving(text.UndoSource());
  text.UndoBufferSaveTo(Par(0), wpuReplacePar, wputInput);
  EXPECT_EQ(text.UndoStack()->UndoCount(), 1);
}

// Random paragraph edits, each in its own level: undo gives the text before each edit, redo the
// one after; undoing everything gives the first text.
TEST_F(TextUndoTest, RandomEditsUndoAndRedo)
{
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
      par->IndentLeft = static_cast<int16_t>(step * 10 + 10);
      break;
    case 2: {
      TParagraph* p = par;
      text.NewParagraph(p, 10);
      SetText(p, "new " + std::to_string(step));
      text.RenumberIndexes();
      text.UndoBufferSaveTo(p, wpuDeletePar, wputInput);
      break;
    }
    default:
      if (text.GetParCount() > 1) {
        text.UndoBufferSaveTo(par, wpuInsertPar, wputDeleteText);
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
  for (size_t i = states.size() - 1; i > 0; --i) {
    text.Undo();
    ASSERT_EQ(Rtf(), states[i - 1]) << "undo to state " << i - 1;
    text.Redo();
    ASSERT_EQ(Rtf(), states[i]) << "redo to state " << i;
    text.Undo();
  }
  EXPECT_EQ(Rtf(), states[0]);
}

}  // namespace
}  // namespace ampwise
