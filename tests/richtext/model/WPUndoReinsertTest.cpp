// Undoing the removal of many paragraphs: the re-inserted paragraphs are renumbered with the rest
// once, and records and cursors that name paragraphs past them still find theirs.
#include <gtest/gtest.h>

#include <string>

#include "TestText.h"
#include "WPModelCheck.h"
#include "richtext/model/WPUndoMan.h"

namespace ampwise {
namespace {

class UndoReinsertTest : public TModelTest {
protected:
  // Twelve paragraphs "p0" to "p11", undo on.
  void Fill(bool redo)
  {
    text.EditOptions += wpActivateUndo;
    if (redo)
      text.EditOptions += wpActivateRedo;
    else
      text.EditOptions -= wpActivateRedo;
    std::string lines;
    for (int i = 0; i < 12; ++i)
      lines += (i ? "\r\n" : "") + std::string("p") + std::to_string(i);
    text.Clear();
    Load(text, lines);
    text.UndoClear();
  }
  TParagraph* Par(int n) { return text.ParagraphByNumber(n, false); }
  void PutCursor(TParagraph* par, int pos)
  {
    text.CPPar = par;
    text.CPLine = par->FirstLine;
    text.CPPosition = pos;
  }
  // Removes the paragraph at `index` as the editor does: recorded first, then freed.
  void Remove(int index)
  {
    TParagraph* victim = Par(index);
    text.UndoBufferSaveTo(victim, wpuInsertPar, wputDeleteText);
    text.FreeParagraph(victim);
    text.RenumberIndexes();
  }
};

TEST_F(UndoReinsertTest, ManyRemovedParagraphsComeBackInPlace)
{
  struct Case {
    const char* name;
    bool fromTheEnd;     // removed p8, p7, ... p3 instead of p3 six times
    int editedAfter;     // a paragraph after the range changed in the same group (-1: none)
    int cursorAt;        // paragraph of the cursor while recording
  };
  const Case cases[] = {
      {"front to back", false, -1, 2},
      {"back to front", true, -1, 2},
      {"edit after the range undone last", false, 10, 2},
      {"cursor after the range", true, -1, 11},
      {"both", false, 11, 9},
  };
  for (const bool redo : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (redo ? ", redo on" : ""));
    Fill(redo);
    ASSERT_EQ(text.GetParCount(), 12);
    const std::string before = PlainText(text);
    const std::string rtf = Save(text, "RTF");
    PutCursor(Par(c.cursorAt), 1);
    text.NewUndolevel();
    text.StartUndolevel();
    if (c.editedAfter >= 0) {
      text.UndoBufferSaveTo(Par(c.editedAfter), wpuReplaceParText, wputInput);
      SetLineText(text, Par(c.editedAfter)->FirstLine, "edited");
    }
    PutCursor(Par(c.cursorAt), 1);
    for (int i = 0; i < 6; ++i)
      Remove(c.fromTheEnd ? 8 - i : 3);
    text.EndUndolevel();
    const std::string after = Save(text, "RTF");
    ASSERT_EQ(text.GetParCount(), 6);

    text.Undo();
    EXPECT_EQ(PlainText(text), before);
    EXPECT_EQ(Save(text, "RTF"), rtf);
    EXPECT_EQ(CheckModel(text), "");
    EXPECT_EQ(text.CPPar, Par(c.cursorAt));
    EXPECT_EQ(text.CPPosition, 1);
    if (!redo)
      continue;
    text.Redo();
    EXPECT_EQ(Save(text, "RTF"), after);
    EXPECT_EQ(CheckModel(text), "");
    text.Undo();
    EXPECT_EQ(Save(text, "RTF"), rtf);
    EXPECT_EQ(CheckModel(text), "");
  }
}

}  // namespace
}  // namespace ampwise
