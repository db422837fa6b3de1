// Line buffers of long texts: the edits that move a line's characters, and the large blocks the
// model keeps line buffers and records of a long text in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "WPModelCheck.h"

namespace ampwise {
namespace {

using LineBlocksTest = TModelTest;

std::string LineBlocksLine(const TLine* line) { return std::string(line->Chars, line->Length); }

// Deleting through SetBufferAt passes no text: a null pointer with length 0 is never read.
TEST_F(LineBlocksTest, DeletingWithoutTextReadsNoText)
{
  Load(text, "abcdefgh");
  TParagraph* par = text.FirstPar();
  TLine* line = par->FirstLine;
  EXPECT_EQ(text.SetBufferAt(par, line, 1, 2, nullptr, 0, nullptr), -2);
  EXPECT_EQ(LineBlocksLine(line), "adefgh");
  EXPECT_EQ(text.SetBufferAt(par, line, 2, 0, nullptr, 5, nullptr), 0);
  EXPECT_EQ(LineBlocksLine(line), "adefgh");
  const char* empty = "";
  EXPECT_EQ(text.SetBufferAt(par, line, 0, 1, empty, 0, nullptr), -1);
  EXPECT_EQ(LineBlocksLine(line), "defgh");
}

// Lines of 0 to 450 characters with every line end, some bold runs and a page break: a text
// that takes lines of several sizes, continuation lines and a grown last line.
std::string LineBlocksSample()
{
  std::string out;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < 60; ++i) {
    for (int k = 0; k < (i * 37) % 451; ++k)
      out += static_cast<char>('a' + (i + k) % 26);
    out += ends[i % 3];
  }
  return out;
}

// A text kept in large blocks reads, edits, writes and frees as one kept on the heap.
TEST_F(LineBlocksTest, ATextInBlocksBehavesAsOneOnTheHeap)
{
  TWPRTFTextIo heap(nullptr);
  TCheckAtEnd heapCheck{heap};
  heap.LineBlocksFrom = SIZE_MAX;
  text.LineBlocksFrom = 0;
  for (TWPRTFTextIo* t : {&heap, &text}) {
    Load(*t, LineBlocksSample());
    TAttr bold = t->ActAttr;
    bold.Style.Include(afsBold);
    // Grows the last line of the text in place (blocks) and a line in the middle elsewhere.
    TParagraph* last = t->FirstPar();
    while (last->Next)
      last = last->Next;
    t->CPPar = last;
    t->CPLine = last->FirstLine;
    t->CPPosition = 0;
    t->InsertTextAtCP(std::string(300, 'x'), bold);
    TParagraph* middle = t->FirstPar()->Next->Next->Next;
    t->SetBufferAt(middle, middle->FirstLine, 1, 0, "inserted", 8, &bold);
    t->ChangeAttrAt(t->FirstPar()->Next, 2, 5, &bold);
    for (int i = 0; i < 5; ++i)
      t->NewParagraph(middle, 3);
  }
  EXPECT_TRUE(TWPLineBlocks::InBlock(text.FirstPar()->Next->FirstLine->Attrs));
  EXPECT_TRUE(TWPLineBlocks::InBlock(text.FirstPar()->Next));
  EXPECT_FALSE(TWPLineBlocks::InBlock(heap.FirstPar()->Next->FirstLine->Attrs));
  EXPECT_EQ(PlainText(text), PlainText(heap));
  EXPECT_EQ(Save(text, "RTF"), Save(heap, "RTF"));
  EXPECT_EQ(Save(text, "ANSI"), Save(heap, "ANSI"));
  // The RTF reader's paragraphs.
  const std::string rtf = Save(heap, "RTF");
  text.Clear();
  heap.Clear();
  Load(text, rtf, "RTF");
  Load(heap, rtf, "RTF");
  EXPECT_TRUE(TWPLineBlocks::InBlock(text.FirstPar()->Next->FirstLine->Attrs));
  EXPECT_EQ(Save(text, "RTF"), Save(heap, "RTF"));
}

// The last buffer of the open block grows and shrinks in place and keeps characters and slots;
// new slots and new character room read zero.
TEST_F(LineBlocksTest, TheLastBufferResizesInPlace)
{
  text.LineBlocksFrom = 0;
  TAttr bold = text.ActAttr;
  bold.Style.Include(afsBold);
  TLine* line = text.FirstPar()->FirstLine;
  text.NewLine(line, 20);
  ASSERT_TRUE(TWPLineBlocks::InBlock(line->Attrs));
  std::memcpy(line->Chars, "resized line", 13);
  line->Length = 12;
  for (int i = 0; i < 12; ++i)
    line->Attrs[i] = bold;
  const TAttr* where = line->Attrs;
  for (int size : {400, 14, 90, 2000}) {
    ASSERT_TRUE(text.ReAllocLine(line, size));
    EXPECT_EQ(line->Attrs, where) << size;
    EXPECT_EQ(LineBlocksLine(line), std::string("resized line").substr(0, std::min(12, size - 1)));
    EXPECT_TRUE(line->Attrs[line->Length - 1].Style.Contains(afsBold));
    EXPECT_FALSE(line->Attrs[line->Capacity - 1].Style.Contains(afsBold)) << size;
    EXPECT_EQ(line->Chars[line->Capacity - 1], 0) << size;
  }
  // A buffer that is no longer the last one moves to the heap when it grows.
  TLine* after = line;
  text.NewLine(after, 10);
  ASSERT_TRUE(text.ReAllocLine(line, 3000));
  EXPECT_FALSE(TWPLineBlocks::InBlock(line->Attrs));
  EXPECT_EQ(LineBlocksLine(line), "resized line");
  text.DelLine(text.FirstPar(), after);
  text.DelLine(text.FirstPar(), line);
}

// Paragraphs made by one text may be freed by another after the first is gone.
TEST_F(LineBlocksTest, PiecesOutliveTheirText)
{
  TParagraph* chain = nullptr;
  {
    TWPRTFTextIo source(nullptr);
    source.LineBlocksFrom = 0;
    Load(source, LineBlocksSample());
    TMemoryStream stream;
    stream.WriteString(Save(source, "RTF"));
    stream.Seek(0, TSeekOrigin::soBeginning);
    source.LoadParTreeFromStreamWithReader(&stream, chain, nullptr);
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(TWPLineBlocks::InBlock(chain));
  }
  int paragraphs = 0;
  for (TParagraph* p = chain; p; p = p->Next)
    ++paragraphs;
  EXPECT_EQ(paragraphs, 61);
  text.DestroyPar(chain);
}

// A block whose pieces are all gone serves the next long text as zero-filled as a fresh one.
TEST_F(LineBlocksTest, AFreedBlockComesBackEmpty)
{
  {
    TWPRTFTextIo used(nullptr);
    used.LineBlocksFrom = 0;
    std::string full;
    for (int i = 0; i < 3000; ++i)
      full += std::string(200, 'q') + "\r\n";
    Load(used, full);
  }
  text.LineBlocksFrom = 0;
  TLine* line = text.FirstPar()->FirstLine;
  for (int i = 0; i < 200; ++i) {
    text.NewLine(line, 2000);
    ASSERT_TRUE(TWPLineBlocks::InBlock(line->Attrs));
    // NewLine gives the first slot the current attribute.
    for (int k = 1; k < line->Capacity; ++k)
      ASSERT_TRUE(line->Chars[k] == 0 && line->Attrs[k].Style == WrtStyle() && line->Attrs[k].Reference == 0 &&
                  line->Attrs[k].Width == 0 && line->Attrs[k].Font == 0) << i << " " << k;
  }
}

// After a whole plain-text load the cursor sits at the end of the last paragraph, and numbering
// runs over the paragraphs when the first one was numbered (the reader's paragraphs inherit it).
TEST_F(LineBlocksTest, APlainLoadEndsAtItsLastParagraphAndNumbers)
{
  for (const bool numbered : {false, true}) {
    TWPRTFTextIo target(nullptr);
    TCheckAtEnd check{target};
    target.FirstPar()->NumberStyle = numbered ? 1 : 0;
    Load(target, "one\r\ntwo\nthree\rfour");
    std::vector<int> values;
    TParagraph* last = target.FirstPar();
    for (TParagraph* p = last; p; p = p->Next) {
      values.push_back(p->NumberValue);
      last = p;
    }
    const std::vector<int> expected = numbered ? std::vector<int>{1, 2, 3, 4} : std::vector<int>(4, 0);
    EXPECT_EQ(values, expected);
    EXPECT_EQ(target.CPPar, last);
    EXPECT_EQ(LineBlocksLine(last->FirstLine), "four");
  }
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// Editing a long text after its bulk building ends takes its new lines from the heap, which
// reuses what an edit frees; a piece in a block is never reused, so a thousand edits there
// would each leave their old line buffers behind. Clearing the text starts a new bulk building.
TEST_F(LineBlocksTest, EditsAfterTheBuildingEndsUseTheHeap)
{
  text.LineBlocksFrom = 0;
  Load(text, LineBlocksSample());
  EXPECT_TRUE(TWPLineBlocks::InBlock(text.FirstPar()->Next->FirstLine->Attrs));
  text.EndLineBlocks();
  TParagraph* par = text.FirstPar();
  text.NewParagraph(par, 10);
  EXPECT_FALSE(TWPLineBlocks::InBlock(par));
  EXPECT_FALSE(TWPLineBlocks::InBlock(par->FirstLine));
  text.Clear();
  Load(text, LineBlocksSample());
  EXPECT_TRUE(TWPLineBlocks::InBlock(text.FirstPar()->Next->FirstLine->Attrs));
}

}  // namespace
}  // namespace ampwise
