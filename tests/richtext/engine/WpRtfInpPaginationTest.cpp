// Pagination after edits in the page views, where lines carry page areas, and the page-end test
// of spaced lines.
#include <algorithm>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

// Every line's place, height, page, page areas and page-start mark, with its paragraph's index.
std::string PagedShape(const TWPRTFTextPaint& text)
{
  std::string out;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      out += std::to_string(p->Index) + " \"" + std::string(l->Chars, l->Length) + "\" top " + std::to_string(l->Top) +
             " height " + std::to_string(l->Height) + " page " + std::to_string(l->Page) + " areas " +
             std::to_string(l->LayoutValues[0]) + "/" + std::to_string(l->LayoutValues[1]) + " state " +
             std::to_string(l->State.ToBits() & edit_script::LayoutStateBits) + "\n";
  return out + "pages " + std::to_string(text.LayoutPageCount) + " height " + std::to_string(text.TextHeightLayout) + "\n";
}

// The first line where two shapes differ, with both versions; empty when equal.
std::string FirstDifference(const std::string& a, const std::string& b)
{
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at])
    ++at;
  if (at == a.size() && at == b.size())
    return "";
  const size_t start = a.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  return "line " + std::to_string(std::count(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(from), '\n')) + ":\n" +
         a.substr(from, a.find('\n', from) - from) + "\n" + b.substr(from, b.find('\n', from) - from);
}

TEST(WpRtfInpPagination, EditsInThePageViewsLayOutAsAWholeRun)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  for (const TWPLayoutMode mode : {wplayPageGap, wplayLayout}) {
    SCOPED_TRACE("layout mode " + std::to_string(static_cast<int>(mode)));
    test::InputText t;
    for (int i = 0; i < 300; ++i) {
      TParagraph* par = t.AddPar(std::string(static_cast<size_t>(20 + i * 37 % 200), static_cast<char>('a' + i % 26)) + " end");
      if (i == 150)
        par->Prop.Include(paprNewPage);
      if (i % 40 == 7)
        par->Prop.Include(paprKeepN);
    }
    t.Text.SetLayoutMode(mode);
    t.Text.EditOptions += wpActivateUndo;
    t.Text.ReformatAll();
    ASSERT_GT(t.Text.LayoutPageCount, 5);
    // The cursor in the paragraph that holds the third page's start.
    TParagraph* at = nullptr;
    for (TParagraph* p = t.Text.FirstPar(); p && !at; p = p->Next)
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        if (l->State.Contains(listAutoNewPage) && l->Page == 2)
          at = p;
    ASSERT_NE(at, nullptr);
    t.Text.CPPar = at;
    t.Text.CPLine = at->FirstLine;
    t.Text.CPPosition = 5;
    const std::string line(120, 'x');
    for (const std::string& keys : {std::string("q"), std::string("\r"), std::string("\b"), std::string("\r\r\r"), line,
                                    std::string("\b\b\b"), std::string("w")}) {
      SCOPED_TRACE("keys " + std::to_string(keys.size()) + " from " + std::to_string(static_cast<int>(keys[0])));
      t.Text.input(keys.c_str());
      const std::string incremental = PagedShape(t.Text);
      t.Text.ReformatAll();
      ASSERT_EQ(FirstDifference(incremental, PagedShape(t.Text)), "");
    }
    // Undo puts the paragraphs back, laid out as a whole run would.
    t.Text.Undo();
    const std::string incremental = PagedShape(t.Text);
    t.Text.ReformatAll();
    EXPECT_EQ(FirstDifference(incremental, PagedShape(t.Text)), "");
    t.Check();
  }
}

TEST(WpRtfInpPagination, LineSpacingMayRunPastThePageBottom)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::LayoutText t;
  for (int i = 0; i < 60; ++i)
    t.AddPar("line")->SpaceBetween = 600;  // at least 30 points
  t.Text.ReformatAll();
  const TParagraph* first = t.Text.FirstPar();
  const int spaced = first->FirstLine->Height;
  int unspaced = 0;
  {
    test::LayoutText probe;
    probe.AddPar("line");
    probe.Text.ReformatAll();
    unspaced = probe.Text.FirstPar()->FirstLine->Height;
  }
  ASSERT_EQ(spaced, 600);
  ASSERT_LT(unspaced, spaced);
  // 15840 - 2 x 1440 twips of page: the last line's text must fit, its spacing need not.
  const int usable = 12960;
  const int perPage = 1 + (usable - unspaced) / spaced;
  ASSERT_NE(perPage, usable / spaced);  // the case tells the two rules apart
  int onFirst = 0;
  for (const TParagraph* p = first; p; p = p->Next)
    onFirst += p->FirstLine->Page == 0;
  EXPECT_EQ(onFirst, perPage);
  t.Check();
}

}  // namespace
}  // namespace ampwise
