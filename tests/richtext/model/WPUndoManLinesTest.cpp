// Paragraph records of typing: what undo and redo put back, slot for slot, when records of one
// paragraph follow each other key after key and share the lines they saved alike.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "TestText.h"
#include "WPModelCheck.h"
#include "richtext/model/WPUndoMan.h"

namespace ampwise {
namespace {

// Every slot of every line of a paragraph: the characters and attributes up to the capacity,
// the width caches included.
struct TLineImage {
  int Length = 0, Capacity = 0;
  std::string Chars;
  std::vector<std::tuple<uint32_t, uint32_t, int, int, int, int, int, int, int>> Attrs;
  bool operator==(const TLineImage&) const = default;
};

std::vector<TLineImage> Image(const TParagraph* par)
{
  std::vector<TLineImage> lines;
  for (const TLine* l = par->FirstLine; l; l = l->Next) {
    TLineImage& image = lines.emplace_back();
    image.Length = l->Length;
    image.Capacity = l->Capacity;
    image.Chars.assign(l->Chars, l->Capacity);
    for (int i = 0; l->Attrs && i < l->Capacity; ++i) {
      const TAttr& a = l->Attrs[i];
      image.Attrs.emplace_back(a.Style.ToBits(), a.Reference, a.Width, a.Base, a.Height, a.Color, a.Background,
                               a.Font, a.Size);
    }
  }
  return lines;
}

class TypingUndoTest : public TModelTest {
protected:
  void SetUp() override
  {
    text.EditOptions += wpActivateUndo;
    text.EditOptions += wpActivateRedo;
    Load(text, "first\r\nsecond");
    text.UndoClear();
    Object = text.ObjReferenceList.AddUnique("mark", wpcoBookMark);
    // Three lines: words in two attributes with their own widths and stale slots past the end;
    // an empty line whose one slot holds the attribute typing there takes; a short line.
    TParagraph* par = Par();
    TLine* line = par->FirstLine;
    text.NewLine(line, 2);
    text.NewLine(line, 0);
    Fill(par->FirstLine, "alpha \x01 beta gamma", 40);
    TAttr empty{};
    empty.Font = 2;
    empty.Size = 14;
    empty.Style.Include(afsItalic);
    par->FirstLine->Next->Attrs[0] = empty;
    Fill(par->FirstLine->Next->Next, "xy", 8);
    text.RenumberIndexes();
    Baseline = RefCount();
  }

  TParagraph* Par() { return text.FirstPar()->Next; }
  int RefCount() { return text.ObjReferenceList.Find(Object)->RefCount; }

  // Characters with two attributes, widths by position, an object character at \x01 and
  // leftovers in the slots after the terminator.
  void Fill(TLine* line, const std::string& chars, int capacity)
  {
    text.ReAllocLine(line, capacity);
    for (int i = 0; i < line->Capacity; ++i) {
      TAttr a{};
      a.Font = static_cast<uint8_t>(1 + i / 7);
      a.Size = 11;
      a.Height = 300;
      a.Base = 240;
      a.Width = static_cast<uint16_t>(90 + i % 5);
      if (i % 7 < 3)
        a.Style.Include(afsBold);
      line->Attrs[i] = a;
      line->Chars[i] = static_cast<char>('A' + i % 26);
    }
    std::copy(chars.begin(), chars.end(), line->Chars);
    line->Chars[chars.size()] = 0;
    line->Length = static_cast<uint16_t>(chars.size());
    for (size_t i = 0; i < chars.size(); ++i)
      if (chars[i] == '\x01') {
        line->Attrs[i].Style.Include(afsIsObject);
        line->Attrs[i].Reference = static_cast<uint32_t>(Object);
      }
  }

  // One key in its own level: the paragraph is recorded, then `ch` typed into the line at `pos`.
  void Type(int lineNr, int pos, char ch)
  {
    text.StartUndolevel();
    text.UndoBufferSaveTo(Par(), wpuReplaceParText, wputInput);
    TLine* line = Par()->FirstLine;
    for (int i = 0; i < lineNr; ++i)
      line = line->Next;
    if (line->Length + 2 > line->Capacity)
      text.ReAllocLine(line, line->Length + 6);
    std::copy_backward(line->Chars + pos, line->Chars + line->Length + 1, line->Chars + line->Length + 2);
    std::copy_backward(line->Attrs + pos, line->Attrs + line->Length + 1, line->Attrs + line->Length + 2);
    line->Chars[pos] = ch;
    line->Attrs[pos].Width = static_cast<uint16_t>(ch);
    ++line->Length;
    text.EndUndolevel();
  }

  int Object = 0;
  int Baseline = 0;
};

// Keys into different lines, each recorded alone: undo steps back through every state slot for
// slot (the empty line's attribute, the widths and the stale slots included), redo forward, and
// each record counts the object character once.
TEST_F(TypingUndoTest, EveryKeyIsUndoneAndRedoneSlotForSlot)
{
  std::vector<std::vector<TLineImage>> states{Image(Par())};
  const std::tuple<int, int, char> keys[] = {{0, 3, 'q'}, {0, 4, 'r'}, {2, 1, 's'}, {1, 0, 't'},
                                             {0, 0, 'u'}, {2, 3, 'v'}, {0, 21, 'w'}, {1, 1, 'x'}};
  for (const auto& [lineNr, pos, ch] : keys) {
    Type(lineNr, pos, ch);
    states.push_back(Image(Par()));
  }
  ASSERT_EQ(text.UndoStack()->UndoCount(), 8);
  EXPECT_EQ(RefCount(), Baseline + 8);
  for (size_t i = states.size() - 1; i > 0; --i) {
    text.Undo();
    ASSERT_EQ(Image(Par()), states[i - 1]) << "undo to state " << i - 1;
  }
  for (size_t i = 1; i < states.size(); ++i) {
    text.Redo();
    ASSERT_EQ(Image(Par()), states[i]) << "redo to state " << i;
  }
  text.UndoClear();
  EXPECT_EQ(RefCount(), Baseline);
}

// Trimming frees the oldest records first, whose lines the newer ones share: the newer ones
// still put their states back, and the references of the freed ones are given back.
TEST_F(TypingUndoTest, NewerRecordsOutliveTheOlderOnesTheyShareLinesWith)
{
  std::vector<std::vector<TLineImage>> states{Image(Par())};
  for (int i = 0; i < 6; ++i) {
    Type(i % 2 == 0 ? 0 : 2, 1, static_cast<char>('a' + i));
    states.push_back(Image(Par()));
  }
  // Trimming makes room for one more group: three keep two.
  text.UndoStack()->SetMaxCount(3);
  ASSERT_EQ(text.UndoStack()->UndoCount(), 2);
  EXPECT_EQ(RefCount(), Baseline + 2);
  text.Undo();
  EXPECT_EQ(Image(Par()), states[5]);
  text.Undo();
  EXPECT_EQ(Image(Par()), states[4]);
  EXPECT_FALSE(text.UndoStack()->CanUndo());
  text.UndoClear();
  EXPECT_EQ(RefCount(), Baseline);
}

// The delete mark is not saved, and a line with fewer than 8 slots comes back with 8.
TEST_F(TypingUndoTest, RestoredLinesDropTheDeleteMarkAndHoldEightSlots)
{
  TLine* line = Par()->FirstLine;
  line->Attrs[2].Style.Include(afsDelete);
  TLine* small = line->Next;
  text.MakeNewChars(small, 4);
  text.MakeNewAttrs(small, 4);
  small->Chars[0] = 'z';
  small->Length = 1;
  Type(0, 0, 'k');
  text.Undo();
  EXPECT_FALSE(Par()->FirstLine->Attrs[2].Style.Contains(afsDelete));
  EXPECT_EQ(Par()->FirstLine->Length, 18);
  EXPECT_EQ(Par()->FirstLine->Next->Capacity, 8);
  EXPECT_EQ(std::string(Par()->FirstLine->Next->Chars), "z");
}

}  // namespace
}  // namespace ampwise
