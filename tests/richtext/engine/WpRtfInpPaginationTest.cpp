// Pagination after edits in the page views, where lines carry page areas, and the page-end test
// of spaced lines.
#include <algorithm>
#include <functional>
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

// A small generator with a fixed sequence on every platform.
class TPagingRandom {
public:
  explicit TPagingRandom(uint32_t seed) : FState(seed) {}
  int Below(int n)
  {
    FState = FState * 1103515245u + 12345u;
    return static_cast<int>((FState >> 8) % static_cast<uint32_t>(n));
  }

private:
  uint32_t FState;
};

// A text of several pages drawn from `random`: paragraphs of one to several lines with words in
// larger sizes, runs that keep with the next one, kept paragraphs, page breaks before, empty
// paragraphs and two tables of uneven rows; odd pages are shorter. With `headers` a header and a
// footer of their own heights on every page and a taller header on the first.
void BuildRandomPagedText(test::InputText& t, TPagingRandom& random, bool headers)
{
  for (int i = 0; i < 110; ++i) {
    if (i == 25 || i == 80) {
      for (int row = 0; row < 3; ++row)
        t.AddRow({0, 0}, {std::string(static_cast<size_t>(10 + random.Below(300)), 'r'), std::string(static_cast<size_t>(random.Below(90)), 'c')});
    }
    std::string chars;
    const int words = random.Below(8) == 0 ? 0 : 1 + random.Below(60);
    for (int w = 0; w < words; ++w)
      chars += std::string(static_cast<size_t>(1 + random.Below(9)), static_cast<char>('a' + (i + w) % 26)) + " ";
    TParagraph* par = t.AddPar(chars);
    // Paragraphs inherit their predecessor's flags: each one is set here.
    par->Prop -= TParProp{paprKeepN, paprKeep, paprNewPage, paprHidden};
    // A word in a larger size makes its line taller.
    if (words > 3 && random.Below(3) == 0) {
      const int at = random.Below(static_cast<int>(chars.size()) - 4);
      for (int k = at; k < at + 4; ++k)
        par->FirstLine->Attrs[k].Size = static_cast<uint8_t>(14 + random.Below(3) * 6);
    }
    const int flags = random.Below(40);
    if (flags < 5)
      par->Prop.Include(paprKeepN);
    else if (flags < 8)
      par->Prop.Include(paprKeep);
    else if (flags < 9 && i > 0)
      par->Prop.Include(paprNewPage);
    else if (flags < 10 && i > 0)
      par->Prop.Include(paprHidden);
    else if (flags < 11 && i > 0)
      par->Prop += TParProp{paprHidden, paprNewPage};
    // Spacing around and between the lines; a spaced line's spacing may run past the page bottom.
    par->SpaceBefore = par->SpaceAfter = par->SpaceBetween = 0;
    par->Prop.Exclude(paprMultSpacing);
    if (random.Below(6) == 0) {
      par->SpaceBefore = static_cast<int16_t>(120 * random.Below(4));
      par->SpaceAfter = static_cast<int16_t>(120 * random.Below(4));
    }
    if (random.Below(8) == 0) {
      par->SpaceBetween = static_cast<int16_t>(random.Below(2) == 0 ? 360 : 300 + random.Below(300));
      if (par->SpaceBetween == 360)
        par->Prop.Include(paprMultSpacing);
    }
  }
  t.Text.OnMeasurePage = [](TObject*, int page, int&, int& top, int&) {
    if (page % 2 == 1)
      top += 720;
  };
  if (headers) {
    const struct {
      TWPPagePropertyRange Range;
      TWPPagePropertyKind Kind;
      const char* Text;
    } texts[] = {{wpraOnAllPages, wpIsHeader, "header"}, {wpraOnAllPages, wpIsFooter, "footer\r\nsecond line"},
                 {wpraOnFirstPage, wpIsHeader, "first\r\npage\r\nheader"}};
    for (const auto& text : texts) {
      TWPSpecialTextProperty* item = t.Text.CreateSpecialText(text.Range, text.Kind);
      item->SetWorkOnText(true);
      t.Text.SetStringAt(t.Text.FirstPar(), t.Text.FirstPar()->FirstLine, 0, 0, text.Text);
      item->SetWorkOnText(false);
    }
  }
}

enum class TPagingEdit { Type, Enter, Backspace, Delete, DeleteRange, KeepNext, KeepTogether, BreakBefore, FontSize, TableRow, PageBreak, Undo, Count };

// Puts the cursor on a line of the text: half of the time on a page's first line or the line
// before it, where edits move page starts.
void PlaceCursorRandomly(TWPRTFTextInput& text, TPagingRandom& random)
{
  std::vector<std::pair<TParagraph*, TLine*>> all, nearStarts;
  std::pair<TParagraph*, TLine*> previous{nullptr, nullptr};
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (TLine* l = p->FirstLine; l && !WPParIsHidden(p); l = l->Next) {
      all.emplace_back(p, l);
      if (l->State.Contains(listAutoNewPage) || (l == p->FirstLine && p->Prop.Contains(paprNewPage) && p->Prev)) {
        nearStarts.emplace_back(p, l);
        if (previous.first)
          nearStarts.push_back(previous);
      }
      previous = {p, l};
    }
  const auto& from = !nearStarts.empty() && random.Below(2) == 0 ? nearStarts : all;
  const auto [par, line] = from[static_cast<size_t>(random.Below(static_cast<int>(from.size())))];
  text.ClearSelection();
  text.CPPar = par;
  text.CPLine = line;
  text.CPPosition = random.Below(line->Length + 1);
}

// Runs one edit at the cursor as the edit control runs it; a change of paragraph flags is laid out
// by the reformat that follows a model change.
void RunPagingEdit(TWPRTFTextInput& text, TPagingEdit edit, TPagingRandom& random)
{
  auto changeFlag = [&](TOneParProp flag) {
    TParagraph* par = text.CPPar;
    if (par->Prop.Contains(flag))
      par->Prop.Exclude(flag);
    else
      par->Prop.Include(flag);
    par->Prop.Include(paprMustReformat);
    text.ReformatText(true);
  };
  switch (edit) {
  case TPagingEdit::Type: {
    std::string keys;
    for (int n = 1 + random.Below(3); n > 0; --n)
      keys += random.Below(4) == 0 ? ' ' : static_cast<char>('k' + random.Below(8));
    text.input(keys.c_str());
    break;
  }
  case TPagingEdit::Enter:
    text.input(random.Below(3) == 0 ? "\rnew" : "\r");
    break;
  case TPagingEdit::Backspace:
    text.input(random.Below(3) == 0 ? "\bq" : "\b");
    break;
  case TPagingEdit::Delete:
    text.input("\x7f");
    break;
  case TPagingEdit::DeleteRange:
    text.SetSelPosLen(text.GetCPPosition(), 1 + random.Below(400));
    text.DeleteSelection(true);
    break;
  case TPagingEdit::KeepNext:
    changeFlag(paprKeepN);
    break;
  case TPagingEdit::KeepTogether:
    changeFlag(paprKeep);
    break;
  case TPagingEdit::BreakBefore:
    if (text.CPPar != text.FirstPar())
      changeFlag(paprNewPage);
    break;
  case TPagingEdit::FontSize: {
    text.SetSelPosLen(text.GetCPPosition(), 1 + random.Below(60));
    TAttr attr = text.ActAttr;
    attr.Size = static_cast<uint8_t>(6 + random.Below(20));
    text.SetActAttr(attr, TAttrWhat{awFontSize});
    text.ClearSelection();
    break;
  }
  case TPagingEdit::TableRow: {
    std::vector<TParagraph*> cells;
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      if (p->Prop.Contains(paprIsTable))
        cells.push_back(p);
    if (cells.empty())
      break;
    TParagraph* cell = cells[static_cast<size_t>(random.Below(static_cast<int>(cells.size())))];
    text.CPPar = cell;
    text.CPLine = cell->FirstLine;
    text.CPPosition = 0;
    text.InsertRow(cell);
    text.ReformatText(true);
    break;
  }
  case TPagingEdit::PageBreak:
    text.input("\f");
    break;
  case TPagingEdit::Undo:
    text.Undo();
    break;
  case TPagingEdit::Count:
    break;
  }
}

// After each of many random edits in the continuous view and the page views, with and without
// headers and footers, at another zoom and with manual page breaks only, every line's page, place,
// height and break, and the page count, are those a layout of the whole text gives.
TEST(WpRtfInpPagination, RandomEditsLayOutAsAWholeRun)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  const struct {
    TWPLayoutMode Mode;
    bool Headers;
    TWPScreenResMode Resolution;
    int Zoom;
  } configs[] = {{wplayNormal, false, rm1440, 100},         {wplayNormal, true, rm1440, 100},
                 {wplayPageGap, true, rm1440, 100},         {wplayLayout, false, rm1440, 100},
                 {wplayFullLayout, true, rm1440, 100},      {wplayFullLayout, true, rmNormal, 125},
                 {wplayShowManualPageBreaks, true, rm1440, 100}};
  constexpr int Steps = 70;
  for (size_t c = 0; c < std::size(configs); ++c) {
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE("configuration " + std::to_string(c) + ", seed " + std::to_string(seed));
      TPagingRandom random(seed * 7919u + static_cast<uint32_t>(c));
      test::InputText t(configs[c].Resolution, configs[c].Zoom);
      BuildRandomPagedText(t, random, configs[c].Headers);
      t.Text.SetLayoutMode(configs[c].Mode);
      t.Text.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
      t.Text.ReformatAll();
      ASSERT_GT(t.Text.LayoutPageCount, 1);
      for (int step = 1; step <= Steps; ++step) {
        PlaceCursorRandomly(t.Text, random);
        const auto edit = static_cast<TPagingEdit>(random.Below(static_cast<int>(TPagingEdit::Count)));
        SCOPED_TRACE("step " + std::to_string(step) + ", edit " + std::to_string(static_cast<int>(edit)) + " at paragraph " +
                     std::to_string(t.Text.CPPar->Index) + " offset " + std::to_string(t.Text.GetCPPosition()));
        t.Text.AlwaysNewUndolevel();
        RunPagingEdit(t.Text, edit, random);
        const std::string incremental = PagedShape(t.Text);
        t.Text.ReformatAll();
        ASSERT_EQ(FirstDifference(incremental, PagedShape(t.Text)), "");
      }
      t.Check();
    }
  }
}

// Edits the random run first found wrong, each on a text of one-line paragraphs over three pages:
// after the edit the lines are those a whole layout gives.
TEST(WpRtfInpPagination, SmallEditsLayOutAsAWholeRun)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  struct TCase {
    const char* Name;
    TWPLayoutMode Mode;
    std::function<void(test::InputText&)> Prepare;  // before the first layout
    std::function<void(test::InputText&)> Edit;
  };
  auto paragraph = [](test::InputText& t, int index) {
    TParagraph* par = t.Text.FirstPar();
    for (; index > 0; --index)
      par = par->Next;
    return par;
  };
  // The cursor at the end of the first page's last line.
  auto toFirstPageEnd = [](test::InputText& t) {
    TParagraph* last = t.Text.FirstPar();
    while (last->Next && !last->Next->FirstLine->State.Contains(listAutoNewPage))
      last = last->Next;
    t.Text.CPPar = last;
    t.Text.CPLine = last->FirstLine;
    t.Text.CPPosition = last->FirstLine->Length;
  };
  const std::string word(70, 'w');
  const TCase cases[] = {
      // The new paragraph starts the next page; typing breaks it again.
      {"typing after Enter at a page end", wplayNormal, nullptr,
       [&](test::InputText& t) {
         toFirstPageEnd(t);
         t.Text.input("\rnew");
       }},
      {"typing after Enter at a page end, page views", wplayLayout, nullptr,
       [&](test::InputText& t) {
         toFirstPageEnd(t);
         t.Text.input("\rnew");
       }},
      // A larger letter typed into a line's last word: measured there it makes the line taller,
      // broken again the word goes to the next line, as tall already. The paragraph keeps its
      // height; its lines lost their pages.
      {"a larger letter wrapping its word", wplayLayout,
       [&](test::InputText& t) {
         TParagraph* par = paragraph(t, 120);
         t.Text.SetStringAt(par, par->FirstLine, 0, par->FirstLine->Length, word + " dddddd LLL");
         for (TLine* l = par->FirstLine; l; l = l->Next)
           for (int i = 0; i < l->Length; ++i)
             if (l->Chars[i] == 'L')
               l->Attrs[i].Size = 20;
       },
       [&](test::InputText& t) {
         TParagraph* par = paragraph(t, 120);
         ASSERT_EQ(t.LineLengths(par), (std::vector<int>{78, 3}));
         t.Text.CPPar = par;
         t.Text.CPLine = par->FirstLine;
         t.Text.CPPosition = 74;
         t.Text.ActAttr.Size = 20;
         t.Text.input("q");
       }},
      // A two-line paragraph that keeps with the next moved to the second page with it; a page
      // break before the next one lets it go back, and the second page starts later.
      {"a page break after a group that had moved", wplayNormal,
       [&](test::InputText& t) {
         TParagraph* par = paragraph(t, 55);
         t.Text.SetStringAt(par, par->FirstLine, 0, par->FirstLine->Length, word + " " + word);
         par->Prop.Include(paprKeepN);
       },
       [&](test::InputText& t) {
         ASSERT_TRUE(paragraph(t, 55)->FirstLine->State.Contains(listAutoNewPage));
         paragraph(t, 56)->Prop += TParProp{paprNewPage, paprMustReformat};
         t.Text.ReformatText(true);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::InputText t;
    for (int i = 0; i < 180; ++i)
      t.AddPar("line " + std::to_string(i));
    if (c.Prepare)
      c.Prepare(t);
    t.Text.SetLayoutMode(c.Mode);
    t.Text.ReformatAll();
    c.Edit(t);
    const std::string incremental = PagedShape(t.Text);
    t.Text.ReformatAll();
    EXPECT_EQ(FirstDifference(incremental, PagedShape(t.Text)), "");
    t.Check();
  }
}

// A line of spaces takes the height of its own font, however the text was laid out before.
TEST(WpRtfInpPagination, ALineOfSpacesTakesItsFontsHeight)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::InputText t;
  t.AddPar("some words");
  TAttr large = t.Text.ActAttr;
  large.Size = 12;
  TParagraph* spaces = t.AddPar(" ", &large);
  spaces->EndAttr = t.Text.ActAttr;
  TParagraph* empty = t.AddPar("");
  t.AddPar("after");
  t.Text.ReformatAll();
  const int whole = spaces->FirstLine->Height;
  // Joining the empty paragraph measures its empty line, in the paragraph's end font, last.
  t.Text.CPPar = empty;
  t.Text.CPLine = empty->FirstLine;
  t.Text.CPPosition = 0;
  t.Text.input("\b");
  EXPECT_EQ(spaces->FirstLine->Height, whole);
  t.Text.ReformatAll();
  EXPECT_EQ(spaces->FirstLine->Height, whole);
  t.Check();
}

// A hidden paragraph takes no room, and its page break starts no page, in either walk of a whole
// layout: the page numbers and the page heights count the same pages.
TEST(WpRtfInpPagination, AHiddenPageBreakStartsNoPage)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  for (const TWPLayoutMode mode : {wplayNormal, wplayLayout}) {
    SCOPED_TRACE("layout mode " + std::to_string(static_cast<int>(mode)));
    test::InputText t;
    for (int i = 0; i < 40; ++i)
      t.AddPar("before " + std::to_string(i));
    t.AddPar("hidden")->Prop += TParProp{paprHidden, paprNewPage};
    TParagraph* after = nullptr;
    for (int i = 0; i < 60; ++i) {
      TParagraph* par = t.AddPar("after " + std::to_string(i));
      par->Prop -= TParProp{paprHidden, paprNewPage};
      after = after ? after : par;
    }
    t.Text.SetLayoutMode(mode);
    t.Text.ReformatAll();
    EXPECT_EQ(t.Text.LayoutPageCount, 2);
    EXPECT_EQ(after->FirstLine->Page, 0);
    // The first page is full: 57 lines of 227 twips in 12960.
    int onFirst = 0;
    for (const TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
      onFirst += !WPParIsHidden(p) && p->FirstLine->Page == 0;
    EXPECT_EQ(onFirst, 57);
    // The page positions count the pages pagination made: the last line is on the second page.
    TParagraph* last = t.Text.FirstPar();
    TLine* secondPage = nullptr;
    for (; last->Next; last = last->Next)
      if (!secondPage && last->Next->FirstLine->Page == 1)
        secondPage = last->Next->FirstLine;
    t.Text.CPPar = last;
    t.Text.CPLine = last->FirstLine;
    t.Text.CPPosition = 0;
    EXPECT_EQ(t.Text.GetPageNumber(), last->FirstLine->Page);
    TParagraph* startPar = nullptr;
    TLine* startLine = nullptr;
    int flat = 0;
    t.Text.GetPageStart(1, startPar, startLine, flat);
    EXPECT_EQ(startLine, secondPage);
    t.Check();
  }
}

// The spacing of a page's last line runs past its bottom, so a hidden line after it starts the next
// page; a page break before the paragraph after that, at the same place, starts no second, empty
// page: the page numbers count the pages the page heights were taken for.
TEST(WpRtfInpPagination, APageBreakWhereAHiddenLineStartedThePage)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  for (const TWPLayoutMode mode : {wplayNormal, wplayLayout}) {
    SCOPED_TRACE("layout mode " + std::to_string(static_cast<int>(mode)));
    test::InputText t;
    std::vector<TParagraph*> pars;
    for (int i = 0; i < 60; ++i) {
      pars.push_back(t.AddPar("line"));
      pars.back()->SpaceBetween = 600;  // at least 30 points: 22 lines a page
    }
    pars[22]->Prop.Include(paprHidden);
    pars[23]->Prop -= paprHidden;
    pars[23]->Prop += paprNewPage;
    for (size_t i = 24; i < pars.size(); ++i)
      pars[i]->Prop -= paprHidden;
    t.Text.SetLayoutMode(mode);
    t.Text.ReformatAll();
    ASSERT_EQ(pars[21]->FirstLine->Page, 0);
    ASSERT_TRUE(pars[22]->FirstLine->State.Contains(listAutoNewPage));
    EXPECT_EQ(pars[23]->FirstLine->Page, 1);
    EXPECT_EQ(pars[23 + 22]->FirstLine->Page, 2);
    EXPECT_EQ(t.Text.LayoutPageCount, 3);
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
