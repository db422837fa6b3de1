// Line buffers of long texts: the edits that move a line's characters, and the large blocks the
// model keeps line buffers and records of a long text in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "WPModelCheck.h"

#if defined(__SANITIZE_ADDRESS__)
#define AMPWISE_BLOCKS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AMPWISE_BLOCKS_TEST_ASAN 1
#endif
#endif
#ifdef AMPWISE_BLOCKS_TEST_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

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
  // Free blocks are kept only while some text uses blocks.
  TWPLineBlocks user;
  void* held = user.Allocate(16);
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
  TWPLineBlocks::Release(held);
}

// The free blocks wait for the next long text only while a text uses blocks, 64 of them at most;
// when the last such text is cleared or goes, every block goes back to the system.
TEST_F(LineBlocksTest, FreeBlocksGoBackWithTheLastTextThatUsedThem)
{
  const size_t before = TWPLineBlocks::HeldBytes();
  ASSERT_EQ(TWPLineBlocks::KeptBytes(), 0u);
  std::string full;
  for (int i = 0; i < 3000; ++i)
    full += std::string(200, 'r') + "\r\n";
  {
    TWPRTFTextIo other(nullptr);
    Load(other, full);
    ASSERT_GT(TWPLineBlocks::HeldBytes(), before) << "the text is long enough for blocks";
    {
      TWPRTFTextIo first(nullptr);
      Load(first, full);
    }
    EXPECT_GT(TWPLineBlocks::KeptBytes(), 0u) << "the first text's blocks wait while the other text lives";
    other.Clear();
    EXPECT_EQ(TWPLineBlocks::KeptBytes(), 0u) << "the last text using blocks was cleared";
    EXPECT_EQ(TWPLineBlocks::HeldBytes(), before);
    Load(other, full);
    EXPECT_GT(TWPLineBlocks::HeldBytes(), before);
  }
  EXPECT_EQ(TWPLineBlocks::KeptBytes(), 0u) << "the last text using blocks is gone";
  EXPECT_EQ(TWPLineBlocks::HeldBytes(), before);

  // The bound: 80 blocks freed while a text uses blocks keep 64.
  TWPLineBlocks user;
  void* held = user.Allocate(16);
  {
    TWPLineBlocks big;
    std::vector<void*> pieces;
    while (TWPLineBlocks::HeldBytes() < before + 81 * TWPLineBlocks::BlockSize)
      pieces.push_back(big.Allocate(TWPLineBlocks::LargestPiece));
    big.Finish();
    for (void* piece : pieces)
      TWPLineBlocks::Release(piece);
  }
  EXPECT_EQ(TWPLineBlocks::KeptBytes(), 64 * TWPLineBlocks::BlockSize);
  TWPLineBlocks::Release(held);
  user.Finish();
  EXPECT_EQ(TWPLineBlocks::KeptBytes(), 0u);
  EXPECT_EQ(TWPLineBlocks::HeldBytes(), before);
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

namespace ampwise {
namespace {

// Whether the sanitizer build would report a touch of the byte.
bool BlocksPoisoned(const void* at)
{
#ifdef AMPWISE_BLOCKS_TEST_ASAN
  return __asan_address_is_poisoned(at) != 0;
#else
  (void)at;
  return false;
#endif
}

// Bytes of a rich line's joint buffers of that capacity: the slots, then the characters.
size_t BlocksJointBytes(int capacity)
{
  return (static_cast<size_t>(capacity) + (static_cast<size_t>(capacity) + sizeof(TAttr) - 1) / sizeof(TAttr)) *
         sizeof(TAttr);
}

// In the sanitizer build a piece of a block is as guarded as a heap allocation: a touch behind its
// end or after it was freed is reported, also when the next piece of the block is live.
TEST_F(LineBlocksTest, ThePiecesOfABlockAreGuardedAsHeapMemoryIs)
{
#ifndef AMPWISE_BLOCKS_TEST_ASAN
  GTEST_SKIP() << "needs the sanitizer build";
#endif
  text.LineBlocksFrom = 0;
  Load(text, LineBlocksSample());
  TParagraph* par = text.FirstPar()->Next->Next;
  ASSERT_NE(par->FirstLine->Next, nullptr);
  TLine* line = par->FirstLine;
  ASSERT_TRUE(TWPLineBlocks::InBlock(par) && TWPLineBlocks::InBlock(line) && TWPLineBlocks::InBlock(line->Attrs));
  const char* attrs = reinterpret_cast<const char*>(line->Attrs);
  const size_t bytes = BlocksJointBytes(line->Capacity);
  const char* ends[] = {reinterpret_cast<const char*>(par) + sizeof(TParagraph),
                        reinterpret_cast<const char*>(line) + sizeof(TLine), attrs + bytes};
  for (const char* end : ends) {
    EXPECT_FALSE(BlocksPoisoned(end - 1));
    EXPECT_TRUE(BlocksPoisoned(end)) << "behind a piece";
  }
  // A buffer grown and shrunk in place keeps its end guarded.
  TLine* last = text.FirstPar()->FirstLine;
  text.NewLine(last, 20);
  for (int size : {400, 30}) {
    ASSERT_TRUE(text.ReAllocLine(last, size));
    const char* end = reinterpret_cast<const char*>(last->Attrs) + BlocksJointBytes(last->Capacity);
    EXPECT_FALSE(BlocksPoisoned(end - 1)) << size;
    EXPECT_TRUE(BlocksPoisoned(end)) << size;
  }
  text.DelLine(text.FirstPar(), last);
  // Freed pieces, their block still open and its other pieces live.
  const TLine* second = line->Next;
  text.CPPar = text.FirstPar();
  text.CPLine = text.CPPar->FirstLine;
  text.CPPosition = 0;
  text.FreeParagraph(par);
  for (const void* freed : {static_cast<const void*>(second), static_cast<const void*>(line),
                            static_cast<const void*>(attrs), static_cast<const void*>(attrs + bytes - 1)})
    EXPECT_TRUE(BlocksPoisoned(freed)) << "a freed piece";
  EXPECT_FALSE(BlocksPoisoned(text.FirstPar()->Next->FirstLine->Attrs));
  text.RenumberIndexes();
  // A piece released twice is reported, as a heap block freed twice is.
  TWPLineBlocks blocks;
  void* piece = blocks.Allocate(48);
  ASSERT_TRUE(TWPLineBlocks::Release(piece));
  EXPECT_DEATH(TWPLineBlocks::Release(piece), "use-after-poison");
}

// Clearing a text starts it anew: a short text made after it keeps to the heap, as in a new text.
TEST_F(LineBlocksTest, ClearingStartsTheCountTowardsTheBlocksAgain)
{
  std::string full;
  for (int i = 0; i < 1500; ++i)
    full += std::string(150, 'k') + "\r\n";
  Load(text, full);
  ASSERT_TRUE(TWPLineBlocks::InBlock(text.Get_LastLine(text.ParagraphByNumber(1400, false))));
  text.EndLineBlocks();
  text.Clear();
  Load(text, "one\r\ntwo");
  TParagraph* par = text.FirstPar();
  text.NewParagraph(par, 10);
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    EXPECT_FALSE(TWPLineBlocks::InBlock(p) || TWPLineBlocks::InBlock(p->FirstLine) ||
                 TWPLineBlocks::InBlock(p->FirstLine->Attrs));
  text.RenumberIndexes();
}

// A builder that makes empty lines and gives them their text afterwards (growing each) reaches the
// blocks after as many bytes of buffers as one that makes lines of their size.
TEST_F(LineBlocksTest, LinesGrownAfterTheyWereMadeCountTowardsTheBlocks)
{
  std::vector<TParagraph*> pars;
  TParagraph* par = text.FirstPar();
  for (int i = 0; i < 40; ++i) {
    if (i > 0)
      text.NewParagraph(par, 0);
    ASSERT_TRUE(text.ReAllocLine(par->FirstLine, 1004));
    pars.push_back(par);
  }
  // About 21 kB a line: the blocks begin after the twelfth.
  EXPECT_FALSE(TWPLineBlocks::InBlock(pars[3]->FirstLine->Attrs));
  for (int i = 16; i < 40; ++i)
    EXPECT_TRUE(TWPLineBlocks::InBlock(pars[static_cast<size_t>(i)]) &&
                TWPLineBlocks::InBlock(pars[static_cast<size_t>(i)]->FirstLine->Attrs))
        << i;
}

// The line holding paragraph position `pos` (a position at a line's end stays in it); `pos` comes
// back inside that line.
TLine* BlocksLineAt(TParagraph* par, int& pos)
{
  TLine* line = par->FirstLine;
  while (line->Next && pos > line->Length) {
    pos -= line->Length;
    line = line->Next;
  }
  return line;
}

std::string BlocksJoined(const std::vector<std::string>& pars, const char* between)
{
  std::string out;
  for (size_t i = 0; i < pars.size(); ++i)
    out += (i ? between : "") + pars[i];
  return out;
}

// Random edits of a long text kept in blocks and of the same text kept on the heap: both keep the
// text a string mirror keeps and save the same RTF. Lines grow in place and elsewhere, paragraphs
// split and join, undo restores saved lines, copies take the text, and paragraphs made by a text
// that is gone by then come into it.
TEST_F(LineBlocksTest, RandomEditsKeepTheTextOfAMirror)
{
  constexpr unsigned seed = 20261214;
  std::mt19937 random(seed);
  TWPRTFTextIo heap(nullptr);
  TCheckAtEnd heapCheck{heap};
  text.LineBlocksFrom = 0;
  heap.LineBlocksFrom = SIZE_MAX;
  std::vector<std::string> pars;
  auto letters = [&](size_t n) {
    std::string s;
    for (size_t k = 0; k < n; ++k)
      s += static_cast<char>('a' + random() % 26);
    return s;
  };
  for (int i = 0; i < 500; ++i)
    pars.push_back(letters(random() % 5 == 0 ? 0 : random() % 451));
  TWPRTFTextIo* twins[] = {&text, &heap};
  for (TWPRTFTextIo* t : twins) {
    t->EditOptions += wpActivateUndo;
    t->EditOptions += wpActivateRedo;
    Load(*t, BlocksJoined(pars, "\r\n"));
  }
  TAttr bold = text.ActAttr;
  bold.Style.Include(afsBold);
  std::unique_ptr<TWPRTFTextIo> copy;
  const auto start = std::chrono::steady_clock::now();
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    const int i = static_cast<int>(random() % pars.size());
    const int length = static_cast<int>(pars[static_cast<size_t>(i)].size());
    const int at = static_cast<int>(random() % static_cast<unsigned>(length + 1));
    std::string& mirror = pars[static_cast<size_t>(i)];
    const TAttr attr = random() % 2 ? bold : text.ActAttr;
    const unsigned op = random() % 12;
    switch (op) {
    case 0: {  // text as lines of their own
      const std::string s = letters(1 + random() % (random() % 3 ? 30 : 400));
      for (TWPRTFTextIo* t : twins)
        t->InsertTextAt(t->ParagraphByNumber(i, false), at, s.c_str(), &attr);
      mirror.insert(static_cast<size_t>(at), s);
      break;
    }
    case 1: {  // typing: the line grows a few slots at a time
      const std::string s = letters(1 + random() % 40);
      for (TWPRTFTextIo* t : twins)
        for (size_t k = 0; k < s.size(); ++k)
          ASSERT_TRUE(t->PutCharAt(t->ParagraphByNumber(i, false), nullptr, at + static_cast<int>(k), s[k], &attr));
      mirror.insert(static_cast<size_t>(at), s);
      break;
    }
    case 2: {
      const int count = 1 + static_cast<int>(random() % 60);
      for (TWPRTFTextIo* t : twins)
        t->DeleteTextAt(t->ParagraphByNumber(i, false), at, count);
      mirror.erase(static_cast<size_t>(at), static_cast<size_t>(count));
      break;
    }
    case 3:  // split
      for (TWPRTFTextIo* t : twins) {
        TParagraph* par = t->ParagraphByNumber(i, false);
        int pos = at;
        TLine* line = BlocksLineAt(par, pos);
        ASSERT_TRUE(t->BreakParagraphAt(par, line, pos));
        t->RenumberIndexes();
      }
      pars.insert(pars.begin() + i + 1, mirror.substr(static_cast<size_t>(at)));
      pars[static_cast<size_t>(i)].resize(static_cast<size_t>(at));
      break;
    case 4:  // join with the next paragraph
      if (static_cast<size_t>(i) + 1 < pars.size()) {
        for (TWPRTFTextIo* t : twins) {
          TParagraph* par = t->ParagraphByNumber(i, false);
          TLine* last = t->Get_LastLine(par);
          t->DeleteCharAt(par, last, last->Length);
        }
        pars[static_cast<size_t>(i)] += pars[static_cast<size_t>(i) + 1];
        pars.erase(pars.begin() + i + 1);
      }
      break;
    case 5: {  // an edit undone, sometimes redone
      const std::string before = mirror;
      const std::string s = letters(1 + random() % 300);
      const bool redo = random() % 2;
      for (TWPRTFTextIo* t : twins) {
        TParagraph* par = t->ParagraphByNumber(i, false);
        t->NewUndolevel();
        t->UndoBufferSaveTo(par, wpuReplacePar, wputInput);
        t->InsertTextAt(par, at, s.c_str(), &attr);
        t->DeleteTextAt(par, 0, at / 2);
        t->Undo();
        if (redo)
          t->Redo();
      }
      if (redo) {
        mirror.insert(static_cast<size_t>(at), s);
        mirror.erase(0, static_cast<size_t>(at / 2));
      }
      break;
    }
    case 6: {  // a section over up to four paragraph ends
      const int j = std::min<int>(i + static_cast<int>(random() % 5), static_cast<int>(pars.size()) - 1);
      const std::string& other = pars[static_cast<size_t>(j)];
      const int to = j == i ? at + static_cast<int>(random() % static_cast<unsigned>(length - at + 1))
                            : static_cast<int>(random() % (other.size() + 1));
      for (TWPRTFTextIo* t : twins) {
        TParagraph* p1 = t->ParagraphByNumber(i, false);
        TParagraph* p2 = t->ParagraphByNumber(j, false);
        int pos1 = at, pos2 = to;
        TLine* l1 = BlocksLineAt(p1, pos1);
        TLine* l2 = BlocksLineAt(p2, pos2);
        t->DeleteSection(p1, p2, l1, l2, pos1, pos2);
      }
      const std::string joined = mirror.substr(0, static_cast<size_t>(at)) + other.substr(static_cast<size_t>(to));
      pars.erase(pars.begin() + i + 1, pars.begin() + j + 1);
      pars[static_cast<size_t>(i)] = joined;
      break;
    }
    case 7:  // a copy takes the text; an older copy may live on
      if (!copy || random() % 3 == 0)
        copy = std::make_unique<TWPRTFTextIo>(nullptr);
      copy->LineBlocksFrom = 0;
      copy->Assign(&text);
      ASSERT_EQ(PlainText(*copy), BlocksJoined(pars, "|"));
      ASSERT_EQ(CheckModel(*copy), "");
      break;
    case 8: {  // paragraphs read by another text, which is gone before they are freed
      std::vector<std::string> chainPars;
      for (int k = 0, n = 1 + static_cast<int>(random() % 4); k < n; ++k)
        chainPars.push_back(letters(random() % 300));
      const std::string rtf = "{\\rtf1\\ansi " + BlocksJoined(chainPars, "\\par ") + "}";
      std::vector<std::string> read;
      for (TWPRTFTextIo* t : twins) {
        TParagraph* chain = nullptr;
        {
          TWPRTFTextIo source(nullptr);
          source.LineBlocksFrom = t->LineBlocksFrom;
          TMemoryStream stream;
          stream.WriteString(rtf);
          stream.Seek(0, TSeekOrigin::soBeginning);
          source.LoadParTreeFromStreamWithReader(&stream, chain, nullptr);
        }
        ASSERT_NE(chain, nullptr);
        read.clear();
        for (TParagraph* c = chain; c; c = c->Next) {
          read.emplace_back();
          for (TLine* l = c->FirstLine; l; l = l->Next)
            read.back().append(l->Chars, l->Length);
        }
        TParagraph* par = t->ParagraphByNumber(i, false);
        int pos = at;
        TLine* line = BlocksLineAt(par, pos);
        t->InsertParAt(par, line, pos, chain);
        t->RenumberIndexes();
      }
      const std::string rest = mirror.substr(static_cast<size_t>(at));
      mirror.resize(static_cast<size_t>(at));
      mirror += read.front();
      pars.insert(pars.begin() + i + 1, read.begin() + 1, read.end());
      pars[static_cast<size_t>(i) + read.size() - 1] += rest;
      break;
    }
    case 9:  // cleared and loaded again
      if (random() % 4 == 0)
        for (TWPRTFTextIo* t : twins) {
          t->Clear();
          t->LineBlocksFrom = t == &text ? 0 : SIZE_MAX;
          Load(*t, BlocksJoined(pars, "\r\n"));
        }
      break;
    case 10:  // the building ends (a whole layout)
      for (TWPRTFTextIo* t : twins)
        t->EndLineBlocks();
      break;
    default: {  // a line grows by a run: in place when it is the last piece, elsewhere when not
      const std::string s = letters(1 + random() % 500);
      for (TWPRTFTextIo* t : twins) {
        TParagraph* par = t->ParagraphByNumber(i, false);
        int pos = at;
        TLine* line = BlocksLineAt(par, pos);
        t->SetBufferAt(par, line, pos, 0, s.data(), static_cast<int>(s.size()), &attr);
      }
      mirror.insert(static_cast<size_t>(at), s);
      break;
    }
    }
    const std::string expected = BlocksJoined(pars, "|");
    ASSERT_EQ(PlainText(text), expected) << "operation " << op;
    ASSERT_EQ(PlainText(heap), expected) << "operation " << op;
    if (step % 25 == 0) {
      ASSERT_EQ(CheckModel(text), "") << "operation " << op;
      ASSERT_EQ(Save(text, "RTF"), Save(heap, "RTF")) << "operation " << op;
    }
  }
  EXPECT_EQ(Save(text, "RTF"), Save(heap, "RTF"));
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// Heap memory that only a block points to (a line buffer that grew elsewhere, its record in a
// block) is reachable: the leak check looks into the blocks as into the heap.
TEST_F(LineBlocksTest, HeapMemoryOnlyABlockPointsToIsNoLeak)
{
#ifndef AMPWISE_BLOCKS_TEST_ASAN
  GTEST_SKIP() << "needs the sanitizer build";
#else
  text.LineBlocksFrom = 0;
  Load(text, LineBlocksSample());
  TLine* line = text.FirstPar()->Next->FirstLine;
  ASSERT_TRUE(TWPLineBlocks::InBlock(line));
  ASSERT_TRUE(text.ReAllocLine(line, line->Capacity + 100));
  ASSERT_FALSE(TWPLineBlocks::InBlock(line->Attrs));
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  // A released piece points nowhere any more, or memory leaked through it would pass the check.
  TLine* freed = line;
  text.NewLine(freed, 10);
  text.DelLine(text.FirstPar()->Next, freed);
  ASSERT_TRUE(BlocksPoisoned(freed));
  __asan_unpoison_memory_region(freed, sizeof(TLine));
  const TLine seen = *freed;
  __asan_poison_memory_region(freed, sizeof(TLine));
  EXPECT_TRUE(!seen.Next && !seen.Prev && !seen.Attrs && !seen.Chars);
#endif
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// Paragraphs made by a text go to another thread, which frees them while the text goes on taking
// pieces of the same open block: the block lives on until its last piece is gone and serves the
// text all along (the sanitizer build reports a piece freed too early when it is touched).
TEST_F(LineBlocksTest, PiecesReleasedOnAnotherThread)
{
  text.LineBlocksFrom = 0;
  Load(text, LineBlocksSample());
  const std::string rtf = Save(text, "RTF");
  TWPRTFTextIo freeing(nullptr);
  std::mutex lock;
  std::condition_variable ready;
  std::deque<TParagraph*> chains;
  bool done = false;
  std::thread freer([&] {
    for (;;) {
      std::unique_lock<std::mutex> hold(lock);
      ready.wait(hold, [&] { return done || !chains.empty(); });
      if (chains.empty())
        return;
      TParagraph* chain = chains.front();
      chains.pop_front();
      hold.unlock();
      freeing.DestroyPar(chain);
    }
  });
  TParagraph* last = text.FirstPar();
  for (int i = 0; i < 30; ++i) {
    TParagraph* chain = nullptr;
    TMemoryStream stream;
    stream.WriteString(rtf);
    stream.Seek(0, TSeekOrigin::soBeginning);
    text.LoadParTreeFromStreamWithReader(&stream, chain, nullptr);
    ASSERT_TRUE(TWPLineBlocks::InBlock(chain));
    {
      std::lock_guard<std::mutex> hold(lock);
      chains.push_back(chain);
    }
    ready.notify_one();
    for (int k = 0; k < 20; ++k) {
      text.NewParagraph(last, 30);
      std::memcpy(last->FirstLine->Chars, "made meanwhile", 14);
      last->FirstLine->Length = 14;
    }
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  ready.notify_one();
  freer.join();
  int made = 0;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    made += LineBlocksLine(p->FirstLine) == "made meanwhile";
  EXPECT_EQ(made, 600);
}

}  // namespace
}  // namespace ampwise
