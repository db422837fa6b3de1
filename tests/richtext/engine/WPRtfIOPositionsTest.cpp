// Flat positions through the kept paragraph starts: they follow edits made with and without a
// layout, and a selection by position finds and marks the same lines as a walk over the text.
#include <climits>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

// The flat position of a place, counted from the text's start.
int WalkedFlat(const TWPRTFText& text, const TParagraph* par, const TLine* line, int pos)
{
  int flat = 0;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
      if (l == line)
        return flat + pos;
      flat += l->Length;
    }
    ++flat;
  }
  return -1;
}

std::string Marked(const TWPRTFText& text)
{
  std::string out;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      out += l->State.Contains(listIsSelected) ? '1' : '0';
  return out;
}

// Lines of 20 to 70 characters in paragraphs of one to three lines.
void Fill(test::InputText& t)
{
  for (int i = 0; i < 30; ++i)
    t.AddPar(std::string(static_cast<size_t>(10 + i * 53 % 140), static_cast<char>('a' + i % 26)));
  t.Text.ReformatAll();
}

TEST(WPRtfIOPositions, PositionsFollowEditsWithAndWithoutALayout)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::InputText t;
  Fill(t);
  TWPRTFTextInput& text = t.Text;
  auto expectAllPlaces = [&] {
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      for (TLine* l = p->FirstLine; l; l = l->Next) {
        int flat = 0, line = 0, par = 0, inPar = 0;
        text.InternGetPosition(flat, line, par, inPar, p, l, 1);
        ASSERT_EQ(flat, WalkedFlat(text, p, l, 1));
      }
  };
  expectAllPlaces();
  // Typed at the cursor, laid out.
  text.CPPar = text.ParagraphByNumber(12, true);
  text.CPLine = text.CPPar->FirstLine;
  text.CPPosition = 3;
  text.input("xyz\r");
  expectAllPlaces();
  // Changed while the updates are locked: no layout follows.
  text.UpdateLock = true;
  text.input("more");
  text.SetCPPosition(text.GetCPPosition());
  expectAllPlaces();
  text.UpdateLock = false;
  text.ReformatAll();
  expectAllPlaces();
  t.Check();
}

TEST(WPRtfIOPositions, SelectionByPositionFindsAndMarksTheLinesAWalkFinds)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::InputText t;
  Fill(t);
  TWPRTFTextInput& text = t.Text;
  int length = 0;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      length += l->Length;
    ++length;
  }
  // Line ends, paragraph ends, an empty selection, reversed and past the end.
  const TParagraph* second = text.FirstPar()->Next;
  const int lineEnd = WalkedFlat(text, text.FirstPar(), text.FirstPar()->FirstLine, text.FirstPar()->FirstLine->Length);
  const int parStart = WalkedFlat(text, second, second->FirstLine, 0);
  struct Case {
    int Position, Length;
  };
  for (const Case c : {Case{0, 5}, Case{lineEnd, 3}, Case{lineEnd - 2, 2}, Case{parStart - 1, 1}, Case{parStart, 0},
                       Case{200, 400}, Case{900, -150}, Case{length - 20, 20}, Case{length - 3, 50}, Case{length + 5, 3},
                       Case{0, INT_MAX}}) {
    SCOPED_TRACE(std::to_string(c.Position) + " " + std::to_string(c.Length));
    text.SetSelPosLen(c.Position, c.Length);
    const std::string marks = Marked(text);
    int from = std::max(0, c.Position), to = from + c.Length;
    if (c.Length < 0)
      std::swap(from, to);
    from = std::max(0, from);
    // What a walk from the start finds: the first line reaching each end (a range's start at a
    // line end goes on to the next line of its paragraph); the lines between are marked.
    std::string expected;
    const TLine* startLine = nullptr;
    const TLine* endLine = nullptr;
    int count = 0;
    for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
      for (const TLine* l = p->FirstLine; l; l = l->Next) {
        const int end = count + l->Length;
        if (!startLine && end >= from && !(end == from && l->Next && from != to))
          startLine = l;
        const bool inside = startLine && !endLine && from != to;
        if (startLine && !endLine && end >= to)
          endLine = l;
        expected += inside ? '1' : '0';
        count = end;
      }
      ++count;
    }
    if (from < to && from < length && startLine) {
      EXPECT_EQ(marks, expected);
      int a = 0, b = 0;
      ASSERT_TRUE(text.GetSelPosLen(a, b));
      EXPECT_EQ(a, from);
      EXPECT_EQ(b, std::min(to, length - 1) - from);
    } else {
      EXPECT_EQ(marks.find('1'), std::string::npos);
      EXPECT_EQ(text.BlockStartPar, nullptr);
    }
  }
  t.Check();
}

}  // namespace
}  // namespace ampwise
