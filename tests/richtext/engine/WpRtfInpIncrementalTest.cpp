// Typing, Enter, Backspace and Delete keep the paragraph indexes and the paint walk's remembered
// state up to date without walking the whole text: after random edits the indexes are the chain
// positions whenever they are declared current, and a repaint with what the engine kept equals a
// repaint that looks everything up again.
#include <random>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

// An editing engine on a white image at 96 ppi, undo on.
struct ScreenText {
  ScreenText() : Image(400, 160, QImage::Format_ARGB32), Layout(rmNormal)
  {
    Image.fill(Qt::white);
    Canvas.SetPixelsPerInch(96);
    Layout.Text.SetCanvas(&Canvas);
    Layout.Text.VisibleWidth = Image.width();
    Layout.Text.VisibleHeight = Image.height();
    Layout.Text.UpdateResolution();
    Layout.Text.EditOptions += wpActivateUndo;
  }
  // The whole screen painted again, with what the engine remembers or with nothing remembered
  // (renumbering counts as a change of the chain).
  QImage Repainted(bool forget)
  {
    if (forget)
      Layout.Text.RenumberIndexes();
    Image.fill(Qt::white);
    Layout.Text.Paint();
    return Image.copy();
  }

  QImage Image;
  TCanvas Canvas{&Image};
  test::InputText Layout;
};

// A paragraph of one floating object character followed by `count` letters.
TParagraph* AddFloating(test::InputText& t, int count)
{
  TTextObj* ref = t.Text.ObjReferenceList.Add(new TWPObjectBase(nullptr));
  ref->Typ = wpotPar;
  ref->Mode = wpwrLeft;
  ref->Width = 600;
  ref->Height = 400;
  TParagraph* par = t.AddPar("\x01" + std::string(static_cast<size_t>(count), 'o'));
  par->FirstLine->Attrs[0].Style.Include(afsIsObject);
  par->FirstLine->Attrs[0].Reference = static_cast<uint32_t>(t.Text.ObjReferenceList.FindReference(ref));
  return par;
}

std::string IndexProblems(const TWPRTFText& text)
{
  int place = 0;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next, ++place)
    if (p->Index != place)
      return "paragraph " + std::to_string(place) + " has index " + std::to_string(p->Index);
  return "";
}

TEST(WpRtfInpIncremental, EditsKeepIndexesAndPaintAsWithNothingRemembered)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  for (const unsigned seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScreenText s;
    TWPRTFTextInput& text = s.Layout.Text;
    std::mt19937 random(seed);
    for (int i = 0; i < 40; ++i) {
      if (i == 12)
        AddFloating(s.Layout, 120);
      else
        s.Layout.AddPar(std::string(static_cast<size_t>(5 + random() % 150), static_cast<char>('a' + i % 26)));
    }
    text.ReformatAll();
    // Scrolled down, so that the paint walk starts inside the text, where the edits happen.
    text.TopOffset = text.ParagraphByNumber(10, true)->FirstLine->Top;
    text.Paint();
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      // On the screen, around the paragraph the paint walk starts at and the floating object.
      TParagraph* par = text.ParagraphByNumber(static_cast<int>(8 + random() % 6), true);
      TLine* last = par->FirstLine;
      while (last->Next)
        last = last->Next;
      auto place = [&](TLine* line, int pos) {
        text.CPPar = par;
        text.CPLine = line;
        text.CPPosition = pos;
      };
      text.AlwaysNewUndolevel();
      switch (random() % 6) {
      case 0:  // joins with the paragraph before
        place(par->FirstLine, 0);
        text.input("\b");
        break;
      case 1:  // joins with the next paragraph
        place(last, last->Length);
        text.input("\x7f");
        break;
      case 2:
        place(par->FirstLine, static_cast<int>(random() % (par->FirstLine->Length + 1u)));
        text.input("\r");
        break;
      case 3:
        place(last, static_cast<int>(random() % (last->Length + 1u)));
        text.input("x");
        break;
      case 4:
        text.input(" ");
        break;
      default:
        text.Undo();
        break;
      }
      if (text.IndexesCurrent()) {
        ASSERT_EQ(IndexProblems(text), "");
      }
      const QImage kept = s.Repainted(false);
      ASSERT_TRUE(kept == s.Repainted(true));
      s.Layout.Check();
    }
  }
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// Enter, Backspace and a growing line near the start of a text of many pages (one with a page
// break of its own): the pages are laid out from the changed paragraph and the rest moves, and
// every line ends where a full layout puts it.
TEST(WpRtfInpIncremental, PagesAfterALocalChangeEqualAFullLayout)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::InputText t;
  for (int i = 0; i < 400; ++i) {
    TParagraph* par = t.AddPar(std::string(static_cast<size_t>(20 + i % 90), static_cast<char>('a' + i % 26)) + " end");
    if (i == 250)
      par->Prop.Include(paprNewPage);
  }
  t.Text.EditOptions += wpActivateUndo;
  t.Text.ReformatAll();
  ASSERT_GT(t.Text.LayoutPageCount, 5);
  t.Text.CPPar = t.Text.ParagraphByNumber(30, true);
  t.Text.CPLine = t.Text.CPPar->FirstLine;
  t.Text.CPPosition = 10;
  const std::string line(120, 'x');
  for (const std::string& keys : {std::string("\r"), std::string("\b"), std::string("\r\r"), std::string("\b"), line,
                                  std::string("\b\b\b")}) {
    SCOPED_TRACE("keys " + keys);
    t.Text.input(keys.c_str());
    const std::string incremental = edit_script::LayoutShape(t.Text);
    const int pages = t.Text.LayoutPageCount;
    t.Text.ReformatAll();
    ASSERT_EQ(incremental, edit_script::LayoutShape(t.Text));
    EXPECT_EQ(pages, t.Text.LayoutPageCount);
  }
  t.Check();
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// A text of several pages whose paragraphs hold a few words each.
void FillPages(test::InputText& t, int paragraphs)
{
  for (int i = 0; i < paragraphs; ++i)
    t.AddPar(std::string(static_cast<size_t>(20 + i % 50), static_cast<char>('a' + i % 26)) + " word end");
  t.Text.ReformatAll();
}

// Bulk input breaks a cursor line grown past 300 characters again: the lines after it move and
// the pages are laid out again, as a whole pagination of the same lines lays them out.
TEST(WpRtfInpIncremental, BulkInputBreakingALongLineLaysOutThePagesAgain)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::InputText t;
  FillPages(t, 300);
  ASSERT_GT(t.Text.LayoutPageCount, 2);
  t.Text.CPPar = t.Text.ParagraphByNumber(5, false);
  t.Text.CPLine = t.Text.CPPar->FirstLine;
  t.Text.CPPosition = 0;
  const TAttr measured = t.Text.CPPar->FirstLine->Attrs[0];
  for (int i = 0; i < 400; ++i)
    t.Text.PutAttrChar(i % 6 == 5 ? ' ' : 'w', &measured);
  ASSERT_NE(t.Text.ParagraphByNumber(5, false)->FirstLine->Next, nullptr);
  const std::string incremental = edit_script::LayoutShape(t.Text);
  t.Text.Set_TopOffset(nullptr);
  EXPECT_EQ(incremental, edit_script::LayoutShape(t.Text));
  t.Check();
}

// Undoing the insertion of the text's only paragraph leaves it with an empty line, measured as a
// layout measures it.
TEST(WpRtfInpIncremental, UndoingTheOnlyParagraphMeasuresItsNewLine)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::InputText t;
  TAttr large = t.Text.ActAttr;
  large.Size = 36;
  t.AddPar("large letters", &large);
  t.Text.EditOptions += wpActivateUndo;
  t.Text.ReformatAll();
  t.Text.UndoBufferSaveTo(t.Text.FirstPar(), wpuDeletePar, wputInput);
  t.Text.Undo();
  ASSERT_EQ(t.Text.FirstPar()->Next, nullptr);
  ASSERT_EQ(t.Text.FirstPar()->FirstLine->Length, 0);
  const std::string undone = edit_script::LayoutShape(t.Text);
  t.Text.ReformatAll();
  EXPECT_EQ(undone, edit_script::LayoutShape(t.Text));
  t.Check();
}

// Typing into a paragraph that holds a page start (on a later line, on its first line, or its own
// page break), so that it gains a line, lays out the pages once, in the continuous view and in
// the page views.
TEST(WpRtfInpIncremental, TypingAtAPageStartParagraphPaginatesOnce)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  enum Start { LaterLine, FirstLine, OwnBreak };
  for (const TWPLayoutMode mode : {wplayNormal, wplayPageGap, wplayLayout})
    for (const Start start : {LaterLine, FirstLine, OwnBreak}) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " start " << static_cast<int>(start));
      test::InputText t;
      for (int i = 0; i < 120; ++i)
        t.AddPar(std::string(static_cast<size_t>(150 + i % 40), static_cast<char>('a' + i % 26)) + " end");
      if (start == OwnBreak)
        t.Text.ParagraphByNumber(40, false)->Prop.Include(paprNewPage);
      t.Text.SetLayoutMode(mode);
      t.Text.ReformatAll();
      TParagraph* at = start == OwnBreak ? t.Text.ParagraphByNumber(40, false) : nullptr;
      for (TParagraph* p = t.Text.FirstPar(); p && !at; p = p->Next)
        for (TLine* l = start == FirstLine ? p->FirstLine : p->FirstLine->Next; l && !at; l = l->Next)
          if (l->State.Contains(listAutoNewPage) && (start == LaterLine || l == p->FirstLine))
            at = p;
      ASSERT_NE(at, nullptr);
      int paginations = 0;
      t.Text.OnPaginate = [&paginations](int state) { paginations += state == 1 ? 1 : 0; };
      t.Text.CPPar = at;
      t.Text.CPLine = t.Text.Get_LastLine(at);
      t.Text.CPPosition = t.Text.CPLine->Length;
      auto lineCount = [at] {
        int lines = 0;
        for (const TLine* l = at->FirstLine; l; l = l->Next)
          ++lines;
        return lines;
      };
      int grown = 0;
      for (int i = 0; i < 200 && grown < 2; ++i) {
        const int before = lineCount();
        paginations = 0;
        t.Text.input(i % 5 == 4 ? " " : "q");
        EXPECT_LE(paginations, 1) << "key " << i;
        if (lineCount() != before) {
          ++grown;
          EXPECT_EQ(paginations, 1) << "key " << i;
        }
      }
      EXPECT_EQ(grown, 2);
      t.Text.OnPaginate = nullptr;
      const std::string incremental = edit_script::LayoutShape(t.Text);
      t.Text.ReformatAll();
      EXPECT_EQ(incremental, edit_script::LayoutShape(t.Text));
      t.Check();
    }
}

}  // namespace
}  // namespace ampwise
