// Pagination after edits in the page views, where lines carry page areas, and the page-end test
// of spaced lines.
#include <algorithm>
#include <string>
#include <vector>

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

// A text of many pages with keep-with-next groups (one over two pages long), kept paragraphs, two
// tables of uneven rows and a manual page break; odd pages are shorter, so a page's number decides
// its breaks.
void BuildPagedTextForEdits(test::InputText& t)
{
  for (int i = 0; i < 220; ++i) {
    if (i == 70 || i == 150) {
      for (int row = 0; row < 4; ++row)
        t.AddRow({0, 0, 0}, {std::string(static_cast<size_t>(10 + row * 45), 'r'), "cell", std::string(60, 'c')});
    }
    TParagraph* par = t.AddPar(std::string(static_cast<size_t>(20 + i * 37 % 200), static_cast<char>('a' + i % 26)) + " end");
    // Paragraphs inherit their predecessor's flags: each one is set here.
    par->Prop -= TParProp{paprKeepN, paprKeep, paprNewPage};
    if (i % 17 == 5 || i % 17 == 6 || (i >= 30 && i < 100))
      par->Prop.Include(paprKeepN);
    if (i % 29 == 11)
      par->Prop.Include(paprKeep);
    if (i == 110)
      par->Prop.Include(paprNewPage);
  }
  t.Text.OnMeasurePage = [](TObject*, int page, int&, int& top, int&) {
    if (page % 2 == 1)
      top += 720;
  };
}

// Places of the cursor where an edit moves page starts.
enum class TPagingEditPlace { PageFirstLine, PageLastLine, BeforeATable, InACell, BeforeAPageBreak, InAGroup };

// Puts the cursor at that place near the third page's start; false when the text has none.
bool PlaceCursorForPaging(TWPRTFTextInput& text, TPagingEditPlace place)
{
  TParagraph* startPar = nullptr;
  TLine* start = nullptr;
  for (TParagraph* p = text.FirstPar(); p && !start; p = p->Next)
    for (TLine* l = p->FirstLine; l && !start; l = l->Next)
      if (l->Page == 2 && (l->State.Contains(listAutoNewPage) || (l == p->FirstLine && p->Prop.Contains(paprNewPage)))) {
        startPar = p;
        start = l;
      }
  auto at = [&](TParagraph* par, TLine* line, int pos) {
    text.CPPar = par;
    text.CPLine = line;
    text.CPPosition = pos;
    return par != nullptr;
  };
  auto find = [&](auto test) -> TParagraph* {
    for (TParagraph* p = startPar ? startPar : text.FirstPar(); p; p = p->Next)
      if (test(p))
        return p;
    return nullptr;
  };
  switch (place) {
  case TPagingEditPlace::PageFirstLine:
    return start && at(startPar, start, 0);
  case TPagingEditPlace::PageLastLine: {
    if (!start)
      return false;
    TParagraph* par = start->Prev ? startPar : startPar->Prev;
    TLine* line = start->Prev ? start->Prev : par->FirstLine;
    while (!start->Prev && line->Next)
      line = line->Next;
    return at(par, line, line->Length);
  }
  case TPagingEditPlace::BeforeATable: {
    TParagraph* cell = find([](TParagraph* p) { return p->Next && p->Next->Prop.Contains(paprIsTable) && !p->Prop.Contains(paprIsTable); });
    return cell && at(cell, cell->FirstLine, 3);
  }
  case TPagingEditPlace::InACell: {
    TParagraph* cell = find([](TParagraph* p) { return p->Prop.Contains(paprIsTable) && p->FirstLine->Next; });
    return cell && at(cell, cell->FirstLine, 4);
  }
  case TPagingEditPlace::BeforeAPageBreak: {
    TParagraph* par = find([](TParagraph* p) { return p->Next && p->Next->Prop.Contains(paprNewPage); });
    return par && at(par, par->FirstLine, 2);
  }
  case TPagingEditPlace::InAGroup: {
    TParagraph* par = find([](TParagraph* p) { return p->Prop.Contains(paprKeepN) && p->Prev && p->Prev->Prop.Contains(paprKeepN); });
    return par && at(par, par->FirstLine, 6);
  }
  }
  return false;
}

// After each input the lines, pages and page areas are those a layout of the whole text gives, in
// the continuous view and the page views; edits at page starts and ends, around a table, a page
// break and a keep-with-next group, of one key and several.
TEST(WpRtfInpPagination, EditsLayOutAsAWholeRun)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  const std::string line(120, 'x');
  const std::vector<std::string> inputs{"\r", "\b", "q", "\b", "\r\r\r", line, "\b\b\b"};
  for (const TWPLayoutMode mode : {wplayNormal, wplayPageGap, wplayLayout}) {
    SCOPED_TRACE("layout mode " + std::to_string(static_cast<int>(mode)));
    test::InputText t;
    BuildPagedTextForEdits(t);
    t.Text.SetLayoutMode(mode);
    t.Text.EditOptions += wpActivateUndo;
    t.Text.ReformatAll();
    ASSERT_GT(t.Text.LayoutPageCount, 8);
    for (const TPagingEditPlace place : {TPagingEditPlace::PageFirstLine, TPagingEditPlace::PageLastLine, TPagingEditPlace::BeforeATable,
                                   TPagingEditPlace::InACell, TPagingEditPlace::BeforeAPageBreak, TPagingEditPlace::InAGroup}) {
      SCOPED_TRACE("place " + std::to_string(static_cast<int>(place)));
      ASSERT_TRUE(PlaceCursorForPaging(t.Text, place));
      t.Text.AlwaysNewUndolevel();
      for (const std::string& keys : inputs) {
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
      ASSERT_EQ(FirstDifference(incremental, PagedShape(t.Text)), "");
      t.Check();
    }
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
