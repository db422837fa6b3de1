// Resolution and zoom, font metrics, tab positions and line breaking of the layout engine.
#include <random>

#include "platform/core/SysUtils.h"
#include "platform/graphics/PrinterBackendRecording.h"

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/ViewTestSupport.h"
#include "richtext/model/WPObj.h"

namespace ampwise {
namespace {

using test::LayoutText;

// Both values are pinned as raw bits, so a change in what the named paint modes contain, or in the
// position of a member within the set, fails here even if the code still compiles.
TEST(WPRtfPAResolution, PaintModeValues)
{
  EXPECT_EQ(WPPaintModeWait.ToBits(), 1024u);
  EXPECT_EQ(WPPaintModePrinting.ToBits(), 0x100D03Eu);
  EXPECT_EQ(WPPaintModeDraw.ToBits(), 0x1011982u);
}

TEST(WPRtfPAResolution, ZoomAndModes)
{
  // TwipToScreen takes layout units, whatever the mode. In rmNormal one unit is one pixel at 100
  // percent, so 100 units at zoom 200 give 200 pixels. In rm1440 an inch is 1440 units and gives
  // 96 pixels at zoom 100.
  LayoutText normal(rmNormal, 200);
  normal.Text.UpdateResolution();
  EXPECT_EQ(normal.Text.TwipToScreen(100), 200);
  EXPECT_EQ(normal.Text.ScreenToTwip(200), 100);

  LayoutText twips(rm1440);
  EXPECT_EQ(twips.Text.Header().LayoutResX, 1440);
  EXPECT_EQ(twips.Text.TwipToScreen(1440), 96);

  // A zoom of 0 would make ScreenToTwip divide by nothing, so UpdateResolution raises it to 1. At
  // 1 percent the 96 pixels of an inch shrink to 0.96, which comes out as 1 and not as 0.
  twips.Text.Zoom = 0;
  twips.Text.UpdateResolution();
  EXPECT_EQ(twips.Text.Zoom, 1);
  EXPECT_EQ(twips.Text.TwipToScreen(1440), 1);
  twips.Check();
}

TEST(WPRtfPAResolution, TextWidthAndPageAreas)
{
  LayoutText normal(rmNormal);
  // The layout width is two pixels narrower than the text area. 9360 twips are 624 pixels at 15
  // twips each, less 2 gives 622. In rm1440 the same two pixels are 30 units, hence 9330, while
  // TextWidthTwips keeps the full 9360.
  EXPECT_EQ(normal.Text.TextWidthLayout, 622);
  LayoutText twips(rm1440);
  EXPECT_EQ(twips.Text.TextWidthLayout, 9330);
  EXPECT_EQ(twips.Text.TextWidthTwips, 9360);

  normal.Text.BaseLeftArea = 10;
  normal.AddPar("one paragraph");
  normal.Text.ReformatAll();
  // The counter is read after the explicit reformat, so the growth checked below comes from
  // SetLayoutMode alone: changing the view lays the text out again without a further call.
  const int broken = normal.Text.ParsBroken;
  normal.Text.SetLayoutMode(wplayLayout);
  EXPECT_EQ(normal.Text.LeftPageArea, 10 + 96);
  EXPECT_GT(normal.Text.ParsBroken, broken);
  normal.Check();
}

// A new text width re-breaks the lines at once (a narrowed fit-to-window editor), and the control
// hears of every change of the page values.
TEST(WPRtfPAResolution, ANewTextWidthBreaksTheLinesAgainAndTellsTheControl)
{
  test::RecordingOwner owner;
  test::InputText t(rmNormal, 100, &owner);
  TWPRTFTextInput& e = t.Text;
  e.FitToWindowHorz = true;
  e.SetScreenWidth(600);
  std::string words;
  for (int i = 0; i < 60; ++i)
    words += "word" + std::to_string(i) + " ";
  TParagraph* par = t.AddPar(words);
  e.ReformatAll();
  // Counts the lines the paragraph has at this moment, without causing a layout. Its value can
  // therefore differ before and after a reformat.
  auto lines = [&] {
    int n = 0;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      ++n;
    return n;
  };
  const int wide = lines();
  // 250 narrows the editor and 900 widens it again. The order matters for the comparison after the
  // loop, which sets the lines at 600 pixels against those left by the last pass at 900.
  for (const int pixels : {250, 900}) {
    SCOPED_TRACE(pixels);
    owner.Calls.clear();
    e.SetScreenWidth(pixels);
    // Taken before ReformatAll. If SetScreenWidth left the old lines in place, this count would
    // differ from the one after the full layout.
    const int kept = lines();
    EXPECT_EQ(e.TextWidthLayout, pixels - e.LeftPageArea - e.RightPageArea);
    e.ReformatAll();
    EXPECT_EQ(kept, lines());
    EXPECT_GT(owner.Count("DoChangePageSize"), 0);
    t.Check();
  }
  EXPECT_GT(wide, lines());
  // The calls are cleared so that the count below belongs to this last step: with the fit to the
  // window off, a changed margin in the header has to reach the control too.
  owner.Calls.clear();
  e.FitToWindowHorz = false;
  e.Header().SetLeftMargin(2000);
  EXPECT_GT(owner.Count("DoChangePageSize"), 0);
}

TEST(WPRtfPAResolution, NoCanvasWaitsAndDoesNothing)
{
  LayoutText t(rm1440);
  t.AddPar("text");
  // Taking the canvas away switches the engine to its waiting paint mode. Both reformat calls then
  // have to return without breaking a paragraph, which the unchanged ParsBroken shows.
  t.Text.SetCanvas(nullptr);
  EXPECT_EQ(t.Text.PaintMode.ToBits(), WPPaintModeWait.ToBits());
  const int broken = t.Text.ParsBroken;
  t.Text.ReformatAll();
  t.Text.ReformatText(true);
  EXPECT_EQ(t.Text.ParsBroken, broken);
  t.Check();
}

TEST(WPRtfPAResolution, DeviceTechnologyAndRefusedMetrics)
{
  TMeasureCanvas canvas(96);
  EXPECT_EQ(canvas.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
  canvas.Technology = DT_CHARSTREAM;
  EXPECT_EQ(canvas.GetDeviceCaps(TECHNOLOGY), DT_CHARSTREAM);

  // A character-stream device without metrics: widths one by one, the line as high as "A".
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  t.Canvas.Technology = DT_CHARSTREAM;
  t.Canvas.RefuseCharWidths = true;
  t.Canvas.RefuseTextMetrics = true;
  // The fixture has already attached the canvas, so it is detached and attached again now that the
  // device answers differently. Detaching sets the waiting paint mode, which is why PaintMode is
  // emptied before the canvas comes back.
  t.Text.SetCanvas(nullptr);
  t.Text.PaintMode = {};
  t.Text.SetCanvas(&t.Canvas);
  TAttr attr = t.Text.ActAttr;
  // SetGlobalVar selects the attribute whose font CurrentMetrics then describes, so it has to come
  // first.
  t.Text.SetGlobalVar(&attr);
  const TWPFontMetrics* m = t.Text.CurrentMetrics();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Widths['A'], 120);
  EXPECT_EQ(m->Height, 120);
  EXPECT_EQ(m->Base, 48);
  EXPECT_EQ(m->Widths[0], 0);
}

// Some widths are not taken from the device as they are. An italic Arial apostrophe (39) gets a
// quarter more, in integer arithmetic: a measured 50 would become 50 * 5 / 4 = 62. Code 160, the
// no-break space, is as wide as a space, and code 128 borrows the width of "C".
TEST(WPRtfPAMetrics, AdjustedWidths)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  TAttr attr = t.Text.ActAttr;
  attr.Font = static_cast<uint8_t>(t.Text.Header().AddFontName("Arial"));
  attr.Style.Include(afsItalic);
  t.Text.SetGlobalVar(&attr);
  // A copy of the metrics is kept, not the pointer, because the test goes on to use the canvas
  // itself for the expected value.
  const TWPFontMetrics plainItalic = *t.Text.CurrentMetrics();
  t.Canvas.Font().SetStyle(fsItalic);
  const int apostrophe = t.Canvas.TextWidth("'");
  EXPECT_EQ(plainItalic.Widths[39], apostrophe * 5 / 4);
  EXPECT_EQ(plainItalic.Widths[160], plainItalic.Widths[32]);
  EXPECT_EQ(plainItalic.Widths[128], plainItalic.Widths['C']);
}

TEST(WPRtfPAMetrics, CacheMeasuresEachKeyOnceAndReplacesTheLeastRecentlyUsed)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  // The numbers below hold only for 50 cache entries: the first loop has to fill the cache
  // exactly, so that one more size forces a replacement.
  ASSERT_EQ(t.Text.FontCacheCount(), 50);
  auto attrOfSize = [&](int size) {
    TAttr a = t.Text.ActAttr;
    a.Size = static_cast<uint8_t>(size);
    return a;
  };
  const int start = t.Text.FontMeasureCount;
  // The first round measures 50 sizes, the second finds them all in the cache. It also fixes the
  // order of use: afterwards size 1 has gone unused longest and size 50 is the most recent.
  for (int round = 0; round < 2; ++round)
    for (int size = 1; size <= 50; ++size) {
      TAttr a = attrOfSize(size);
      t.Text.SetGlobalVar(&a);
    }
  EXPECT_EQ(t.Text.FontMeasureCount - start, 50);
  TAttr a51 = attrOfSize(51);
  t.Text.SetGlobalVar(&a51);  // replaces size 1, the least recently used
  EXPECT_EQ(t.Text.FontMeasureCount - start, 51);
  // Sizes 2 to 51 must all still be present, so the count stays at 51. This shows that only one
  // entry gave way to size 51.
  for (int size = 2; size <= 51; ++size) {
    TAttr a = attrOfSize(size);
    t.Text.SetGlobalVar(&a);
  }
  EXPECT_EQ(t.Text.FontMeasureCount - start, 51);
  // Measuring size 1 again raises the count to 52, which proves that it was the entry replaced.
  TAttr a1 = attrOfSize(1);
  t.Text.SetGlobalVar(&a1);
  EXPECT_EQ(t.Text.FontMeasureCount - start, 52);
}

TEST(WPRtfPABreak, TwoHundredLettersWithoutSpace)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  TParagraph* par = t.AddPar(std::string(200, 'x'));
  t.Text.ReformatAll();
  // A word without a space is cut where the line is full. 77 characters of 120 units take 9240 of
  // the 9330 units, a 78th would need 9360. That leaves 200 - 2 * 77 = 46 for the last line.
  EXPECT_EQ(t.LineLengths(par), (std::vector<int>{77, 77, 46}));
  EXPECT_EQ(par->FirstLine->Attrs[0].Width, 120);
  t.Check();
}

TEST(WPRtfPABreak, EdgeCases)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // Courier New 10 pt in rm1440: 120 units a character, 9330 units a line (77 characters).
  struct Case {
    const char* Name;
    std::string Text;
    TParProp Props;
    std::vector<std::string> Lines;
  };
  const std::string word70(70, 'a');
  // In the first case 70 + 1 + 10 characters exceed 77, so the break falls after the space, which
  // stays on the upper line. In the second, 77 letters fill the line and the four spaces hang
  // beyond the margin without pushing anything down. A soft break belongs to the line it ends, and
  // at the end of the text it leaves an empty line behind it. Without word wrap 100 characters
  // stay together and only the soft break divides them.
  const std::vector<Case> cases = {
      {"word moves down", word70 + " " + std::string(10, 'b'), {}, {word70 + " ", std::string(10, 'b')}},
      {"spaces at the margin stay", std::string(77, 'c') + "    d", {}, {std::string(77, 'c') + "    ", "d"}},
      {"soft break ends the line", "ab\ncd", {}, {"ab\n", "cd"}},
      {"soft break at the end", "ab\n", {}, {"ab\n", ""}},
      {"no word wrap", std::string(100, 'e') + "\nf", {paprNoWordWrap}, {std::string(100, 'e') + "\n", "f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    LayoutText t(rm1440);
    TParagraph* par = t.AddPar(c.Text);
    // The case's properties are added to those the paragraph already has, so that whatever AddPar
    // set is kept.
    par->Prop = TParProp::FromBits(par->Prop.ToBits() | c.Props.ToBits());
    t.Text.ReformatAll();
    EXPECT_EQ(t.Lines(par), c.Lines);
    t.Check();
  }
}

TEST(WPRtfPABreak, DeletedCharactersGoAndJustifiedLastLineStaysUnstretched)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  TParagraph* par = t.AddPar(std::string(60, 'a') + " " + std::string(30, 'b') + " c");
  par->Align = paralBlock;
  // Only the first "a" is marked as deleted. The reformat removes it from the text, which leaves
  // 59 letters and the space on the first line and 30 + 2 characters on the second.
  par->FirstLine->Attrs[0].Style.Include(afsDelete);
  t.Text.ReformatAll();
  ASSERT_EQ(t.LineLengths(par), (std::vector<int>{60, 32}));
  const TLine* first = par->FirstLine;
  // 59 a + space = 60 characters: no stretchable space before the break, nothing to stretch.
  EXPECT_EQ(first->JustifyRest, 0);
  // The last line does have a space, before the "c", but being the last line of a justified
  // paragraph it is not stretched.
  EXPECT_EQ(first->Next->JustifyExtra, 0);
  t.Check();
}

TEST(WPRtfPABreak, SeventyThousandCharactersWithoutWrap)
{
  LayoutText t(rm1440);
  TParagraph* par = t.AddPar(std::string(70000, 'z'));
  // With wrapping off, the limit WPMaxLineChars is the only thing left that ends a line. The text
  // is longer than the 65535 an unsigned 16-bit number can hold, so the lengths are summed in an
  // int to show that no character is lost. The widths play no part, hence no pinned fonts.
  par->Prop.Include(paprNoWordWrap);
  t.Text.ReformatAll();
  int total = 0;
  for (int length : t.LineLengths(par)) {
    EXPECT_LE(length, WPMaxLineChars);
    total += length;
  }
  EXPECT_EQ(total, 70000);
  EXPECT_EQ(t.LineLengths(par).front(), WPMaxLineChars);
  t.Check();
}

// Each line fits unless it holds one overlong word; the next word would not have fitted; the
// lines join to the text; justified lines share out exactly their free width.
TEST(WPRtfPABreak, PropertiesOnRandomParagraphs)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // The fixed seed makes the generator deliver the same sequence in each run, so a failing round
  // can be repeated.
  std::mt19937 random(35);
  for (int round = 0; round < 40; ++round) {
    LayoutText t(round % 2 ? rm1440 : rmNormal);
    std::string text;
    const int words = 1 + static_cast<int>(random() % 60);
    for (int w = 0; w < words; ++w) {
      // In every fifth round words may have up to 90 letters, more than the 77 a full line takes,
      // so that overlong words occur as well. The other rounds stay at 12 letters.
      text += std::string(1 + random() % (round % 5 == 0 ? 90 : 12), static_cast<char>('a' + random() % 26));
      text += random() % 7 == 0 ? "  " : " ";
    }
    TParagraph* par = t.AddPar(text);
    par->Align = random() % 2 ? paralBlock : paralLeft;
    par->IndentLeft = static_cast<int16_t>(random() % 1440);
    t.Text.ReformatAll();
    SCOPED_TRACE(round);
    std::string joined;
    // The width open to text is what the borders and indents leave. IndentFirst is not set in this
    // test, so one value serves the first line as well as the others.
    const int width = t.Text.ParBorderRight(par, false) - t.Text.GetRightIndent(par) -
                      t.Text.ParBorderLeft(par, false) - t.Text.GetLeftIndent(par, nullptr);
    for (const TLine* l = par->FirstLine; l; l = l->Next) {
      const std::string s(l->Chars, l->Length);
      joined += s;
      // The content ends with the last visible character, the full width includes the trailing
      // spaces. The first decides whether a line fits, since spaces may hang over the margin; the
      // second is where the next word would have started.
      int content = 0, full = 0;
      size_t last = s.find_last_not_of(' ');
      for (int i = 0; i < l->Length; ++i) {
        full += l->Attrs[i].Width;
        if (last != std::string::npos && static_cast<size_t>(i) <= last)
          content += l->Attrs[i].Width;
      }
      // A line of nothing but spaces has last == npos. Adding 1 wraps it to 0, the substring is
      // empty, and the line counts as one word and skips the width checks.
      const bool oneWord = s.substr(0, last + 1).find(' ') == std::string::npos;
      if (!oneWord) {
        // Strictly less: content that exactly reaches the width counts as too wide. The check on
        // the next word uses the matching "greater or equal".
        EXPECT_LT(content, width) << s;
      }
      if (l->Next && !oneWord) {
        const std::string next(l->Next->Chars, l->Next->Length);
        // The line below may consist of a single word without a space. The search then returns
        // npos, and the minimum with the size stops the sum at the end of the line.
        const size_t wordEnd = next.find(' ');
        int nextWord = 0;
        for (size_t i = 0; i < std::min(wordEnd, next.size()); ++i)
          nextWord += l->Next->Attrs[i].Width;
        EXPECT_GE(full + nextWord, width) << s;
      }
      // JustifyExtra is the whole width of a stretched space, not an addition to it, so the
      // spaces' own widths are added back to the free room. With a width of 1000, a content of 840
      // and three spaces of 120, there are 160 + 360 = 520 units to share: 173 for each space and
      // a JustifyRest of 1.
      if (l->JustifyExtra > 0) {
        int spaces = 0, spaceWidth = 0;
        // Counting starts at JustifyFirst, since spaces before it are not stretched, and stops
        // before the last visible character, so that trailing spaces get no share.
        for (int i = l->JustifyFirst; last != std::string::npos && static_cast<size_t>(i) < last; ++i)
          if (s[static_cast<size_t>(i)] == ' ') {
            ++spaces;
            spaceWidth += l->Attrs[i].Width;
          }
        EXPECT_EQ(l->JustifyExtra * spaces + l->JustifyRest, width - content + spaceWidth) << s;
      }
    }
    EXPECT_EQ(joined, text);
    t.Check();
  }
}

TEST(WPRtfPABreak, HyphenationAndSpellingBuffersAreBounded)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  t.Text.EditOptions.Include(wpUseHyphenation);
  // The handler reports one usable position and otherwise breaks its contract: positions outside
  // the word and a count far above the capacity. The engine has to use the 5 and must not read
  // past its own 64 entries.
  t.Text.OnHyphenate = [](TObject*, const AnsiString& word, int, int* positions, int capacity, int& count) {
    EXPECT_EQ(capacity, 64);
    positions[0] = 5;
    positions[1] = 500;  // outside the word: ignored
    positions[2] = -3;
    count = 1000;  // beyond the buffer: ignored
  };
  TParagraph* par = t.AddPar(std::string(70, 'a') + " " + std::string(20, 'b'));
  t.Text.ReformatAll();
  // The 70 letters, the space and the five letters before the accepted position make 76
  // characters, and 15 of the 20 remain. Without hyphenation the word would move down whole,
  // giving 71 and 20. The hyphen is no character of the line; the line state records it.
  EXPECT_EQ(t.LineLengths(par), (std::vector<int>{76, 15}));
  EXPECT_TRUE(par->FirstLine->State.Contains(listHypenate));

  std::vector<std::string> checked;
  // Here too the handler returns a position and a count beyond the buffer of 8. It records each
  // word it gets, so that the checks below can tell what was passed to it.
  t.Text.OnSpellCheckWord = [&](TObject*, const AnsiString& word, TSpellCheckResult& result, int* hyphens, int capacity,
                                int& count) {
    checked.push_back(word);
    EXPECT_EQ(capacity, 8);
    EXPECT_NE(word, "www");
    if (word == "bad")
      result.Include(spMisSpelled);
    hyphens[0] = 99;
    count = 50;
  };
  // The two addresses must not reach the checker with their "@" or dots, nor may "www" arrive
  // alone. The ordinary words are expected exactly once for the layout that follows.
  TParagraph* words = t.AddPar("good bad www.example.com me@example.com");
  t.Text.ReformatAll();
  EXPECT_EQ(std::count(checked.begin(), checked.end(), "good"), 1);
  EXPECT_EQ(std::count(checked.begin(), checked.end(), "bad"), 1);
  for (const std::string& word : checked)
    EXPECT_EQ(word.find_first_of("@."), std::string::npos) << word;
  // Index 5 is the "b" of "bad", after the four letters of "good" and a space. Index 0 belongs to
  // "good" and has to stay unmarked.
  EXPECT_TRUE(words->FirstLine->Attrs[5].Style.Contains(afsMisSpelled));
  EXPECT_FALSE(words->FirstLine->Attrs[0].Style.Contains(afsMisSpelled));
  t.Check();
}

// After random model edits the incremental reformat gives what a full one gives, and one edit
// measures and breaks one paragraph.
TEST(WPRtfPABreak, IncrementalMatchesFull)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  std::mt19937 random(3500);
  LayoutText t(rm1440);
  for (int i = 0; i < 60; ++i) {
    TParagraph* par = t.AddPar(std::string(1 + random() % 300, 'k') + " word " + std::string(random() % 200, 'm'));
    const TOneParProp props[] = {paprKeepN, paprKeep, paprNewPage};
    if (random() % 4 == 0)
      par->Prop.Include(props[random() % 3]);
    // Rows stand at i = 5, 15, 25 and so on. The second cell counts as a paragraph of its own, so
    // i is advanced once more and the document still has 60 paragraphs.
    if (i % 10 == 5) {
      // A row of two cells.
      TParagraph* right = t.AddPar(std::string(1 + random() % 200, 'r'));
      for (TParagraph* cell : {par, right}) {
        cell->Prop.Include(paprIsTable);
        cell->Cell = new TWPCell();
        cell->Cell->Width = 127;
      }
      // The right cell starts where the left one ends, at 127. The left and right marks set below
      // delimit the row, so the two paragraphs lie side by side.
      right->Cell->Start = 127;
      par->Prop.Include(paprIsLeftPar);
      right->Prop.Include(paprIsRightPar);
      ++i;
    }
  }
  t.Text.ReformatAll();
  struct Snapshot {
    std::string Chars;
    int Top, Height, Page;
    uint16_t State;
    bool operator==(const Snapshot&) const = default;
  };
  auto snapshot = [&] {
    std::vector<Snapshot> out;
    for (const TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        out.push_back({std::string(l->Chars, l->Length), l->Top, l->Height, l->Page,
                        static_cast<uint16_t>(l->State.ToBits() & ~1u)});  // without the repaint mark
    return out;
  };
  for (int edit = 0; edit < 60; ++edit) {
    TParagraph* par = t.Text.ParagraphByNumber(static_cast<int>(random() % t.Text.GetParCount()), true);
    // Both counters only grow, so the work of one edit is the difference from the values taken
    // here.
    const int measured = t.Text.ParsMeasured;
    const int broken = t.Text.ParsBroken;
    // Every edit is made at the start of a paragraph. A deletion may ask for up to 80 characters,
    // while a paragraph can be as short as 7, so requests beyond its end occur too.
    if (random() % 3 == 0)
      t.Text.DeleteTextAt(par, 0, 1 + static_cast<int>(random() % 80));
    else
      t.Text.InsertTextAt(par, 0, std::string(1 + random() % 90, 'q').c_str(), &t.Text.ActAttr);
    // The incremental reformat finds its work by this mark. Once the edited paragraph is measured
    // and broken, the others only have to be moved and paged again, which the two counts of 1
    // assert.
    par->Prop.Include(paprMustReformat);
    t.Text.ReformatText(true);
    EXPECT_EQ(t.Text.ParsMeasured - measured, 1);
    EXPECT_EQ(t.Text.ParsBroken - broken, 1);
    // The results are saved first, because ReformatAll below lays out the same document and
    // overwrites them.
    const auto incremental = snapshot();
    const int pages = t.Text.LayoutPageCount, height = t.Text.TextHeightLayout;
    t.Text.ReformatAll();
    EXPECT_TRUE(incremental == snapshot()) << edit;
    EXPECT_EQ(pages, t.Text.LayoutPageCount);
    EXPECT_EQ(height, t.Text.TextHeightLayout);
    // A fatal check: the next edit builds on this state, and a damaged structure would make later
    // failures meaningless.
    ASSERT_EQ(testing_support::CheckRichText(t.Text), "");
  }
  t.Check();
}


// An object that raises as soon as the engine asks for the width of its contents. It takes the
// layout down the path where an object cannot be measured.
class TRaisingObject : public TWPObjectBase {
public:
  TRaisingObject() : TWPObjectBase(nullptr) {}
  int ContentsWidth() override { throw Exception("cannot examine"); }
};

// A paragraph of one object character and `count` letters; the object floats in the paragraph.
TParagraph* AddFloating(LayoutText& t, TWPObjectBase* object, TTextObjWrap wrap, int width, int height, int count)
{
  TTextObj* ref = t.Text.ObjReferenceList.Add(object);
  ref->Typ = wpotPar;
  ref->Mode = wrap;
  ref->Width = width;
  ref->Height = height;
  // The code 1 at index 0 stands for the object in the text. The code alone is not enough: the
  // afsIsObject style marks the character as an object, and its Reference holds the number under
  // which the list knows the entry.
  TParagraph* par = t.AddPar("\x01" + std::string(static_cast<size_t>(count), 'x'));
  par->FirstLine->Attrs[0].Style.Include(afsIsObject);
  par->FirstLine->Attrs[0].Reference = static_cast<uint32_t>(t.Text.ObjReferenceList.FindReference(ref));
  return par;
}

TEST(WPRtfIOPictures, FloatingPicturesTakeRoomBesideThem)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  // 1390 twips wide at the left: the text keeps 1440 twips free beside it for 1000 twips.
  TParagraph* left = AddFloating(t, new TWPObjectBase(nullptr), wpwrLeft, 1390, 1000, 1000);
  t.Text.ReformatAll();
  const std::vector<int> lengths = t.LineLengths(left);
  ASSERT_GT(lengths.size(), 7u);
  // Beside the picture 9330 - 1440 = 7890 units remain, enough for 65 letters. The first line has
  // 66 characters because the object's own character takes no width. The seventh line lies below
  // the picture and has the full 77 again.
  EXPECT_EQ(lengths[0], 66);
  EXPECT_EQ(lengths[1], 65);
  EXPECT_EQ(lengths[6], 77);
  EXPECT_TRUE(left->Prop.Contains(paprHasGraphics));
  t.Check();
}

TEST(WPRtfIOPictures, ObjectThatRaisesKeepsItsCharacterAndTakesNoRoom)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  // The reference itself gives no size, both values being 0, and asking the object raises. The
  // exception must not leave ReformatAll.
  TParagraph* par = AddFloating(t, new TRaisingObject(), wpwrLeft, 0, 0, 200);
  EXPECT_NO_THROW(t.Text.ReformatAll());
  EXPECT_TRUE(par->FirstLine->Attrs[0].Style.Contains(afsIsObject));
  // The object's character stays in the text with width 0, so the first line holds it and 77
  // letters. All 201 characters are accounted for: 78 + 77 + 46.
  EXPECT_EQ(t.LineLengths(par), (std::vector<int>{78, 77, 46}));
  t.Check();
}

// One paragraph with its indents and tab stops, all in twips. In rm1440 a twip is one layout unit,
// so the expected width can be computed from them directly.
struct TabCase {
  const char* Name;
  std::string Text;
  int IndentFirst, IndentLeft, IndentRight;
  std::vector<std::pair<int, TTabKind>> Stops;
  int Index;           // the tab character measured
  int ExpectedWidth;   // its width in layout units
};

// For aligned stops the tab shrinks by the text that has to end at the stop. Before 2880 a decimal
// stop takes off the two digits in front of the point (240), or "(12" in front of the closing
// bracket (360). A right stop takes off all three letters, a centre stop half of four. After 32
// letters at 3840 only 160 units remain before the stop at 4000, too few for the text, and the tab
// gets width 0.
TEST(WPRtfIOTabs, Positions)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // Six letters end at 720, exactly on a default stop, so the tab goes on to the next one, 720
  // further. With the hanging indent the line starts at 720 - 360 = 360, and the left indent acts
  // as the first stop, 360 away. After "x" the second tab starts at 840 and reaches 1800. A stop
  // at 5000 lies outside a line shortened by 7000, so that tab has no width.
  const std::vector<TabCase> cases = {
      {"default stop from 0", "\tx", 0, 0, 0, {}, 0, 720},
      {"default stop from 720", std::string(6, 'a') + "\tx", 0, 0, 0, {}, 6, 720},
      {"hanging indent tab", "\tx\ty", -360, 720, 0, {{1800, tkLeft}}, 0, 360},
      {"second tab to the stop", "\tx\ty", -360, 720, 0, {{1800, tkLeft}}, 2, 1800 - 720 - 120},
      {"decimal aligns the point", "\t12.50", 0, 0, 0, {{2880, tkDecimal}}, 0, 2640},
      {"decimal aligns a bracket", "\t(12)", 0, 0, 0, {{2880, tkDecimal}}, 0, 2520},
      {"right stop", "\tabc", 0, 0, 0, {{2880, tkRight}}, 0, 2880 - 360},
      {"centre stop", "\tabcd", 0, 0, 0, {{2880, tkCenter}}, 0, 2880 - 240},
      {"right text too wide", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\tbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 0, 0, 0, {{4000, tkRight}}, 32, 0},
      {"stop beyond the right indent", "\tx", 0, 0, 7000, {{5000, tkLeft}}, 0, 0},
  };
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LayoutText t(rm1440);
    TTextHeader& h = t.Text.Header();
    // Rounding is switched off so that the stops stay exactly where the cases put them.
    h.RoundTabs = false;
    TParagraph* par = t.AddPar(c.Text);
    par->IndentFirst = static_cast<int16_t>(c.IndentFirst);
    par->IndentLeft = static_cast<int16_t>(c.IndentLeft);
    par->IndentRight = static_cast<int16_t>(c.IndentRight);
    for (const auto& [pos, kind] : c.Stops) {
      // The stops live in a table in the header, and a paragraph selects its own by setting the
      // bit of the table index. The 1 has to be 64 bits wide, since shifting a plain int would not
      // reach the upper half of TabBits.
      const int index = h.AddTab(pos, kind);
      par->TabBits |= uint64_t{1} << index;
    }
    // Has to follow the last AddTab and come before the layout, which works with the recalculated
    // table.
    h.ReCalculateTabs();
    t.Text.ReformatAll();
    EXPECT_EQ(par->FirstLine->Attrs[c.Index].Width, c.ExpectedWidth);
    t.Check();
  }
}

TEST(WPRtfIOTabs, DefaultTabOfZero)
{
  LayoutText t(rm1440);
  TParagraph* par = t.AddPar("\ta\tb");
  t.Text.Header().SetTabDefault(0);
  t.Text.Header().ReCalculateTabs();
  // With a distance of 0 there are no default stops to step through. The searches must still
  // return: the first stop is the position itself, the previous one is reported as -1, and the
  // next tab gets 0.
  EXPECT_EQ(t.Text.GetFirstTabPos(500, par), 500);
  EXPECT_EQ(t.Text.GetPrevTabPos(500, par), -1);
  EXPECT_EQ(t.Text.GetNextTabPos(par, par->FirstLine, 0, 100), 0);
  t.Text.ReformatAll();
  // The layout has to end as well, with all four characters on one line.
  EXPECT_EQ(t.LineLengths(par), (std::vector<int>{4}));
  t.Text.Header().SetTabDefault(720);
  // With the distance restored, the first multiple of 720 after 500 is 720, and the last one
  // before 1500 is 2 * 720 = 1440.
  EXPECT_EQ(t.Text.GetFirstTabPos(500, par), 720);
  EXPECT_EQ(t.Text.GetPrevTabPos(1500, par), 1440);
  t.Check();
}

TEST(WPRtfIOTabs, IgnoredParagraphFormat)
{
  LayoutText t(rm1440);
  TParagraph* par = t.AddPar("x");
  par->IndentLeft = 1000;
  par->Border.Lines.Include(BlEnabled);
  par->Border.Spacing = 3;
  EXPECT_EQ(t.Text.ParBorderLeft(par, false) - t.Text.ParBorderLeft(par, true), 60);  // 3 x 20 twips
  // From here on the indent of 1000 and the border no longer count. The left side falls to 0 and
  // the right border becomes INT_MAX, so there is no right limit for the text.
  t.Text.PaintMode.Include(prIgnoreParagraphFormat);
  EXPECT_EQ(t.Text.GetLeftIndent(par, par->FirstLine), 0);
  EXPECT_EQ(t.Text.ParBorderLeft(par, false), 0);
  EXPECT_EQ(t.Text.ParBorderRight(par, false), INT_MAX);
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

TEST(WPRtfPASpelling, CheckedAgainAfterACursorMove)
{
  test::LayoutText t;
  int calls = 0;
  bool wrong = true;
  t.Text.OnSpellCheckWord = [&](TObject*, const AnsiString& word, TSpellCheckResult& result, int*, int, int&) {
    ++calls;
    if (wrong)
      result.Include(spMisSpelled);
  };
  TParagraph* par = t.AddPar("teh cat");
  t.Text.ReformatAll();
  EXPECT_TRUE(par->FirstLine->Attrs[0].Style.Contains(afsMisSpelled));
  // The checker now accepts every word, so marks left by the first layout can only disappear if
  // the words are really checked again.
  wrong = false;
  int painted = 0;
  // Installed after the layout, so that it counts only the painting caused by the new check.
  t.Text.OnPaintStart = [&](TObject*) { ++painted; };
  // The cursor is put at the end of "teh cat", position 7, before the paragraph is checked again
  // from there.
  t.Text.CPPar = par;
  t.Text.CPLine = par->FirstLine;
  t.Text.CPPosition = 7;
  calls = 0;
  t.Text.ReSpellCheckPar(true);
  // Both words are asked about again, not just the one at the cursor. The outdated mark goes, and
  // one repaint covers the whole change.
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(par->FirstLine->Attrs[0].Style.Contains(afsMisSpelled));
  EXPECT_EQ(painted, 1);
  t.Check();
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// WYSIWYG measures with the shared printer context and scales to the layout resolution.
TEST(WPRtfPAMetrics, WysiwygMeasuresOnThePrinter)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // These guards hold global printer settings and restore them at the end. Locals are destroyed in
  // reverse order: first the text, then the backend guard, then TClose closes the printer, and the
  // settings come back last.
  TWPSettingGuard<bool> noPrinter(FNoPrinterInstalled);
  TWPSettingGuard<int> px(PrinterCanvasPX), py(PrinterCanvasPY);
  TWPSettingGuard<TWPTPrinter> current(WPTPrinter);
  struct TClose {
    ~TClose() { WPPrinterClose(); }
  } close;
  auto backend = std::make_unique<TRecordingPrinterBackend>();
  TRecordedPrinter office;
  office.Name = "Office";
  // The printer has to be added before the backend is moved into the guard, after which the local
  // pointer is empty.
  backend->AddPrinter(office);
  TPrinterBackendGuard guard(std::move(backend));
  WPPrinterOpenName("Office");
  ASSERT_NE(WPPrinterHDC, 0);

  LayoutText t(rmNormal);
  // WYSIWYG is set before the attribute is selected, because it decides which device SetGlobalVar
  // measures on.
  t.Text.WYSIWYG = true;
  TAttr attr = t.Text.ActAttr;
  attr.Font = static_cast<uint8_t>(t.Text.Header().AddFontName("Arial"));
  attr.Size = 9;
  t.Text.SetGlobalVar(&attr);
  // Copied before the test touches the shared printer canvas and changes the font on it.
  const TWPFontMetrics wysiwyg = *t.Text.CurrentMetrics();

  TCanvas& printer = WPPrinterCanvas();
  printer.Font().SetName("Arial");
  printer.Font().SetStyle(0);
  // A negative height means the character height in pixels, without the internal leading. On a
  // printer with 600 pixels an inch, 9 points would give 9 * 600 / 72 = 75, passed as -75.
  printer.Font().SetHeight(-MulDiv(9, PrinterCanvasPY, 72));
  for (char c : std::string("iWm1 ")) {
    SCOPED_TRACE(c);
    // The printer's width is scaled to 96 units an inch with integer division: 50 pixels at 600 an
    // inch would give 8. The cast keeps the index from going negative where char is signed.
    EXPECT_EQ(wysiwyg.Widths[static_cast<unsigned char>(c)], printer.TextWidth(std::string(1, c)) * 96 / PrinterCanvasPX);
  }
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// A re-break that leaves a line's characters and height but changes a tab's width reports that
// line as changed, so that a caller painting only changed lines paints it; an unchanged one is not.
TEST(WPRtfPABreak, ALineWhoseTabChangedItsWidthIsReportedChanged)
{
  LayoutText t(rm1440);
  TParagraph* par = t.AddPar("a\tb");
  t.Text.Header().SetTabDefault(720);
  t.Text.Header().ReCalculateTabs();
  t.Text.ReformatAll();
  // The value put in is deliberately the wrong one: reformat_par has to replace it with
  // refreshNone, as nothing in the paragraph has changed.
  TDoRefresh refresh = refreshAll;
  t.Text.reformat_par(par, true, refresh);
  EXPECT_EQ(refresh, refreshNone);
  EXPECT_FALSE(par->FirstLine->State.Contains(listMustPaint));

  // The "b" stays at the first stop; the tab before it gets shorter.
  const int before = par->FirstLine->Attrs[1].Width;
  // The first-line indent moves "a" to the right by 360, still short of the stop at 720. The tab
  // gives up the same 360 and "b" stays in place, so neither the characters nor the height reveal
  // the change; only the tab's width does.
  par->IndentFirst = 360;
  t.Text.reformat_par(par, true, refresh);
  EXPECT_EQ(par->FirstLine->Attrs[1].Width, before - 360);
  ASSERT_EQ(t.LineLengths(par), (std::vector<int>{3}));
  EXPECT_EQ(refresh, refreshSomeLin);
  EXPECT_TRUE(par->FirstLine->State.Contains(listMustPaint));
  t.Check();
}

// Places kept in a paragraph follow it through a re-break: the body cursor saved while a header
// is edited and the places a swapped-in special text saved, besides cursor and selection.
TEST(WPRtfPABreak, KeptPlacesFollowARebreak)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t;
  TParagraph* par = t.AddPar(std::string(200, 'x'));
  t.Text.ReformatAll();
  ASSERT_EQ(t.LineLengths(par), (std::vector<int>{77, 77, 46}));
  // Line and position are meaningful only for the present line breaks. The offset within the
  // paragraph, 77 + 23 = 100, is what has to survive a re-break.
  auto placeCursor = [&] {
    t.Text.CPPar = par;
    t.Text.CPLine = par->FirstLine->Next;
    t.Text.CPPosition = 23;  // offset 100
  };
  // Narrower lines: 65 characters each, offset 100 is the second line's 35th.
  auto rebreak = [&](int indent) {
    par->IndentLeft = static_cast<int16_t>(indent);
    TDoRefresh refresh = refreshNone;
    t.Text.reformat_par(par, false, refresh);
  };
  // Walks to the expected line in the new chain and compares pointers, so a cursor still pointing
  // at a line from before the re-break fails. If there are too few lines, the walk ends at null
  // and fails as well.
  auto expectCursorAt = [&](int line, int pos) {
    EXPECT_EQ(t.Text.CPPar, par);
    const TLine* l = par->FirstLine;
    for (int i = 0; i < line && l; ++i)
      l = l->Next;
    EXPECT_EQ(t.Text.CPLine, l);
    EXPECT_EQ(t.Text.CPPosition, pos);
  };

  placeCursor();
  // The re-break has to happen while the header is being edited: the body cursor is then held in
  // the saved copy, and only an adjustment there brings back 100 = 65 + 35 on return.
  t.Text.SetWorkOnOptions(wpHeader);
  rebreak(1440);
  t.Text.SetWorkOnOptions(wpBody);
  expectCursorAt(1, 35);
  t.Check();

  placeCursor();  // offset 65 + 23 = 88: the second of the 77-character lines, its 11th
  // The same by the other route: the special text keeps the places while its own text is swapped
  // in. The re-break to 77 characters turns offset 88 into 77 + 11.
  TWPSpecialTextProperty* header = t.Text.CreateSpecialText(wpraOnAllPages, wpIsHeader);
  header->SetWorkOnText(true);
  rebreak(0);
  header->SetWorkOnText(false);
  expectCursorAt(1, 11);
  t.Check();
}

// Characters between two paragraphs' bookmark codes are marked even when a paragraph inside is
// measured alone; nesting counts.
TEST(WPRtfPAMeasure, BookmarkNestingCarriesAcrossParagraphs)
{
  LayoutText t;
  const int number = t.Text.ObjReferenceList.AddUnique("mark", wpcoBookMark);
  TTextObj* ref = t.Text.ObjReferenceList.GetItemReference(number);
  ASSERT_NE(ref, nullptr);
  ref->Typ = wpotCode;
  ref->CodeKind = wpcoBookMark;
  // Code 2 opens the bookmark and code 3 closes it. Both get the object style and the number of
  // the same reference, by which the engine recognises them as bookmark codes.
  auto addPar = [&](std::string_view text) {
    TParagraph* par = t.AddPar(text);
    for (int i = 0; i < par->FirstLine->Length; ++i)
      if (par->FirstLine->Chars[i] == 2 || par->FirstLine->Chars[i] == 3) {
        par->FirstLine->Attrs[i].Style.Include(afsIsObject);
        par->FirstLine->Attrs[i].Reference = static_cast<uint32_t>(number);
      }
    return par;
  };
  // The literals are split because a hex escape takes in all hex digits that follow: "\x02b" would
  // be the single character 0x2B. Two opening codes bring the depth to 2; it falls to 1 in
  // closeOne and to 0 in closeTwo.
  TParagraph* open = addPar("a\x02\x02" "b");
  TParagraph* inside = addPar("cd");
  TParagraph* closeOne = addPar("e\x03" "f");
  TParagraph* after = addPar("g");
  TParagraph* closeTwo = addPar("\x03" "h");
  auto marked = [](const TParagraph* p, int i) { return p->FirstLine->Attrs[i].Style.Contains(afsBookmark); };
  // The letter before the opening code stays unmarked, while the closing code itself still counts
  // as inside, and the mark ends with the character after it.
  auto expectMarks = [&] {
    EXPECT_FALSE(marked(open, 0));
    EXPECT_TRUE(marked(open, 3));
    EXPECT_TRUE(marked(inside, 0));
    EXPECT_TRUE(marked(inside, 1));
    EXPECT_TRUE(marked(closeOne, 2));  // one of two still open
    EXPECT_TRUE(marked(after, 0));
    EXPECT_TRUE(marked(closeTwo, 0));
    EXPECT_FALSE(marked(closeTwo, 1));
  };
  t.Text.ReformatAll();
  expectMarks();
  // Measured alone: by an edit with the incremental reformat, and directly.
  t.Text.InsertTextAt(inside, 0, "z", &inside->FirstLine->Attrs[0]);
  inside->Prop.Include(paprMustReformat);
  t.Text.ReformatText(true);
  expectMarks();
  t.Text.InitializePar(after);
  expectMarks();

  // Hidden bookmarks measure by the nesting of the same walk: a letter typed after the closing code
  // with the mark of its neighbour takes its width at once, and a letter inside measures 0.
  t.Text.BookmarkTextAttr().SetHidden(true);
  // A copy of the closing code's attribute without the object style still has the bookmark mark.
  // For a letter typed after the code that mark is wrong, and measuring has to remove it.
  TAttr stale = closeTwo->FirstLine->Attrs[0];
  stale.Style.Exclude(afsIsObject);
  ASSERT_TRUE(stale.Style.Contains(afsBookmark));
  t.Text.InsertTextAt(closeTwo, 2, "i", &stale);
  // The opposite case: the attribute comes from the "h" outside the bookmark, so the letter
  // arrives unmarked and must gain both the mark and, being hidden, the width 0.
  t.Text.InsertTextAt(inside, 0, "y", &closeTwo->FirstLine->Attrs[1]);
  closeTwo->Prop.Include(paprMustReformat);
  inside->Prop.Include(paprMustReformat);
  t.Text.ReformatText(true);
  EXPECT_GT(closeTwo->FirstLine->Attrs[2].Width, 0);
  EXPECT_FALSE(marked(closeTwo, 2));
  EXPECT_EQ(inside->FirstLine->Attrs[0].Width, 0);
  EXPECT_TRUE(marked(inside, 0));
  t.Check();
}

// A character taller than the band of its line brings the picture beside it into reach.
TEST(WPRtfIOPictures, TallCharacterWidensTheBand)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  TParagraph* par = AddFloating(t, new TWPObjectBase(nullptr), wpwrLeft, 1390, 1000, 77);
  TAttr big = t.Text.ActAttr;
  big.Size = 30;
  // The object character and 77 letters fill the first line, so the tall "B" at index 78 begins
  // the second.
  t.Text.InsertTextAt(par, 78, "B", &big);
  t.Text.InsertTextAt(par, 79, std::string(200, 'x').c_str(), &t.Text.ActAttr);
  t.Text.ReformatAll();
  const int lineHeight = par->FirstLine->Height;
  // The picture starts two normal lines below the paragraph's top: the first line misses it, the
  // second only with its tall letter.
  TTextObj* ref = t.Text.ObjReferenceList.GetItemReference(static_cast<int>(par->FirstLine->Attrs[0].Reference));
  ref->PositionY = 2 * lineHeight;
  t.Text.ReformatAll();
  t.Text.ReformatAll();
  ASSERT_GE(t.LineLengths(par).size(), 3u);
  // The first line is untouched by the picture: 77 letters and the object character without width.
  // On the second, 9330 - 1440 - 360 = 7530 units take 62 letters after the "B"; without the
  // picture 8970 units would take 74.
  EXPECT_EQ(t.LineLengths(par)[0], 78);
  // "B" (360 units) and 62 letters beside the picture's 1440 units, not 74.
  EXPECT_EQ(t.LineLengths(par)[1], 63);
  t.Check();
}

// After an edit above a picture the lines beside it are broken again where they now stand.
TEST(WPRtfIOPictures, EditAboveAPictureMatchesAFullLayout)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  AddFloating(t, new TWPObjectBase(nullptr), wpwrLeft, 1390, 1500, 10);
  TParagraph* edited = t.AddPar("short");
  for (int i = 0; i < 6; ++i)
    t.AddPar(std::string(150, 'y'));
  TTextObj* ref = t.Text.ObjReferenceList.GetItemReference(
      static_cast<int>(t.Text.FirstPar()->FirstLine->Attrs[0].Reference));
  t.Text.ReformatAll();
  // Four lines down, the picture reaches beside the later paragraphs, not beside its own single
  // line. The lines of other paragraphs thus depend on where those paragraphs stand.
  ref->PositionY = 4 * t.Text.FirstPar()->FirstLine->Height;
  t.Text.ReformatAll();
  auto lengths = [&] {
    std::vector<int> out;
    for (const TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        out.push_back(l->Length);
    return out;
  };
  // The short paragraph grows from one line to three, as 165 = 77 + 77 + 11. Everything below
  // moves down, so other lines now stand beside the picture, and merely shifting them would keep
  // breaks that no longer fit.
  t.Text.InsertTextAt(edited, 0, std::string(160, 'q').c_str(), &t.Text.ActAttr);
  edited->Prop.Include(paprMustReformat);
  t.Text.ReformatText(true);
  const std::vector<int> incremental = lengths();
  t.Text.ReformatAll();
  EXPECT_EQ(incremental, lengths());
  t.Check();
}

// Random documents with bookmarks, floating pictures, rows and kept paragraphs, in the continuous
// and the page view, built twice: after each random edit the incremental reformat of one gives the
// lines of a full layout of the other.
TEST(WPRtfPABreak, IncrementalMatchesAFullLayoutOfACopy)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // What is compared for each line. The summed width is included because hidden bookmark text can
  // change it while characters and position stay the same.
  struct Shape {
    std::string Chars;
    int Top, Height, Page, Width;
    uint16_t State;
    bool operator==(const Shape&) const = default;
  };
  auto shape = [](const TWPRTFTextPaint& text) {
    std::vector<Shape> out;
    for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
      for (const TLine* l = p->FirstLine; l; l = l->Next) {
        int width = 0;
        for (int i = 0; l->Attrs && i < l->Length; ++i)
          width += l->Attrs[i].Width;
        out.push_back({std::string(l->Chars, l->Length), l->Top, l->Height, l->Page, width,
                       static_cast<uint16_t>(l->State.ToBits() & ~1u)});
      }
    return out;
  };
  auto words = [](std::mt19937& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
      out += std::string(1 + random() % 12, static_cast<char>('a' + random() % 26)) + " ";
    return out;
  };
  // Each call starts its own generator from the seed, so two calls with the same arguments draw
  // the same numbers in the same order and produce equal documents.
  auto build = [&](LayoutText& t, TWPLayoutMode mode, unsigned seed) {
    std::mt19937 random(seed);
    const int mark = t.Text.ObjReferenceList.AddUnique("mark", wpcoBookMark);
    TTextObj* markRef = t.Text.ObjReferenceList.GetItemReference(mark);
    markRef->Typ = wpotCode;
    markRef->CodeKind = wpcoBookMark;
    t.Text.BookmarkTextAttr().SetHidden(mode == wplayLayout);
    std::vector<TTextObj*> pictures;
    for (int i = 0; i < 40; ++i) {
      const unsigned kind = random() % 8;
      TParagraph* par;
      if (kind == 0) {
        par = AddFloating(t, new TWPObjectBase(nullptr), random() % 2 ? wpwrLeft : wpwrRight, 1390,
                          600 + static_cast<int>(random() % 2400), 0);
        // The references are remembered, because the pictures are moved only after the first
        // layout below.
        pictures.push_back(t.Text.ObjReferenceList.GetItemReference(static_cast<int>(par->FirstLine->Attrs[0].Reference)));
        t.Text.InsertTextAt(par, 1, words(random, 5 + random() % 60).c_str(), &t.Text.ActAttr);
      } else if (kind == 1) {
        // A bookmark code that opens or closes, between words.
        par = t.AddPar(words(random, 1 + random() % 30) + (random() % 2 ? "\x02" : "\x03") + words(random, random() % 30));
        for (TLine* l = par->FirstLine; l; l = l->Next)
          for (int c = 0; c < l->Length; ++c)
            if (l->Chars[c] == 2 || l->Chars[c] == 3) {
              l->Attrs[c].Style.Include(afsIsObject);
              l->Attrs[c].Reference = static_cast<uint32_t>(mark);
            }
      } else if (kind == 2) {
        // A row of two cells.
        par = t.AddPar(words(random, 1 + random() % 25));
        TParagraph* right = t.AddPar(words(random, 1 + random() % 25));
        for (TParagraph* cell : {par, right}) {
          cell->Prop.Include(paprIsTable);
          cell->Cell = new TWPCell();
          cell->Cell->Width = 127;
        }
        right->Cell->Start = 127;
        par->Prop.Include(paprIsLeftPar);
        right->Prop.Include(paprIsRightPar);
        // Cells skip the random keep and page-break properties that the other paragraphs may
        // receive.
        continue;
      } else {
        par = t.AddPar(words(random, 1 + random() % 80));
      }
      const TOneParProp props[] = {paprKeepN, paprKeep, paprNewPage};
      if (random() % 5 == 0)
        par->Prop.Include(props[random() % 3]);
    }
    t.Text.SetLayoutMode(mode);
    t.Text.ReformatAll();
    // The pictures stand a few lines below their paragraphs' tops.
    for (TTextObj* ref : pictures)
      ref->PositionY = static_cast<int>(random() % 4) * 240;
    t.Text.ReformatAll();
  };
  for (TWPLayoutMode mode : {wplayNormal, wplayLayout}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const unsigned seed = mode == wplayNormal ? 45u : 48u;
    // The copy is laid out in full after each edit. Unlike the reformatted text it carries nothing
    // over from earlier incremental passes, so errors that build up over several edits show as
    // well.
    LayoutText t(rm1440), copy(rm1440);
    build(t, mode, seed);
    build(copy, mode, seed);
    std::mt19937 random(seed + 100);
    for (int edit = 0; edit < 40; ++edit) {
      const int number = static_cast<int>(random() % t.Text.GetParCount());
      TParagraph* par = t.Text.ParagraphByNumber(number, true);
      TParagraph* copyPar = copy.Text.ParagraphByNumber(number, true);
      int length = 0;
      for (const TLine* l = par->FirstLine; l; l = l->Next)
        length += l->Length;
      // The position may equal the length, which means appending. Deleting needs at least one
      // character after it, so that case always inserts. An edit can also remove a picture's
      // character or a bookmark code and thereby change lines in other paragraphs.
      const int at = static_cast<int>(random() % (length + 1));
      if (random() % 3 == 0 && at < length) {
        const int count = 1 + static_cast<int>(random() % std::min(length - at, 60));
        t.Text.DeleteTextAt(par, at, count);
        copy.Text.DeleteTextAt(copyPar, at, count);
      } else {
        const std::string inserted = words(random, 1 + random() % 12);
        t.Text.InsertTextAt(par, at, inserted.c_str(), &t.Text.ActAttr);
        copy.Text.InsertTextAt(copyPar, at, inserted.c_str(), &copy.Text.ActAttr);
      }
      // Only the incremental side needs the mark; the copy is laid out completely anyway.
      par->Prop.Include(paprMustReformat);
      t.Text.ReformatText(true);
      copy.Text.ReformatAll();
      const std::vector<Shape> incremental = shape(t.Text), full = shape(copy.Text);
      // The sizes have to agree before the loop indexes both vectors with the same i.
      ASSERT_EQ(incremental.size(), full.size()) << edit;
      for (size_t i = 0; i < full.size(); ++i)
        ASSERT_TRUE(incremental[i] == full[i]) << "edit " << edit << " line " << i << ": \"" << incremental[i].Chars
                                               << "\" top " << incremental[i].Top << " / " << full[i].Top << ", height "
                                               << incremental[i].Height << " / " << full[i].Height << ", page "
                                               << incremental[i].Page << " / " << full[i].Page;
      ASSERT_EQ(t.Text.LayoutPageCount, copy.Text.LayoutPageCount);
      ASSERT_EQ(testing_support::CheckRichText(t.Text), "");
    }
    t.Check();
  }
}

// The partial mode breaks what reaches the visible area and stops a third of a screen below it
// (four screens for a full layout).
TEST(WPRtfPABreak, PartialModeStopsBelowTheVisibleArea)
{
  LayoutText t(rm1440);
  for (int i = 0; i < 100; ++i) {
    TParagraph* par = t.AddPar("x");
    // A negative value fixes the line height, here at 300 units, so the counts below follow from
    // simple multiples and do not depend on the font.
    par->SpaceBetween = -300;
  }
  t.Text.ReformatAll();
  t.Text.VisibleHeight = 96;  // 1440 layout units
  t.Text.UpdateResolution();
  ASSERT_EQ(t.Text.VisibleHeightLayout, 1440);
  t.Text.PartialMode = true;
  int broken = t.Text.ParsBroken;
  t.Text.ReformatAll();
  // 19 paragraphs reach 5700, still within the 5760; the 20th reaches 6000 and is the last one
  // broken.
  EXPECT_EQ(t.Text.ParsBroken - broken, 20);  // 4 x 1440 = 5760 exceeded by the 20th
  broken = t.Text.ParsBroken;
  t.Text.Reformat(false);
  // A third of 1440 is 480, so the limit is 1920. Six paragraphs reach 1800, the seventh reaches
  // 2100.
  EXPECT_EQ(t.Text.ParsBroken - broken, 7);  // 1440 + 480 exceeded by the 7th
  t.Text.TopOffset = 3000;
  broken = t.Text.ParsBroken;
  t.Text.Reformat(false);
  // The 10th paragraph ends at 3000 and is the first to reach the view. The limit is 3000 + 1440 +
  // 480 = 4920, which the 17th passes at 5100. The 10th to the 17th make 8.
  EXPECT_EQ(t.Text.ParsBroken - broken, 8);  // from the one that reaches 3000 until 4920
  t.Check();
}

TEST(WPRtfPABreak, ReformatVisibleMeasuresTheParagraphsOnScreen)
{
  LayoutText t(rm1440);
  for (int i = 0; i < 100; ++i)
    t.AddPar("x");
  t.Text.VisibleHeight = 96;  // 1440 layout units
  t.Text.UpdateResolution();
  t.Text.ReformatAll();
  TParagraph* last = t.Text.FirstPar();
  while (last->Next)
    last = last->Next;
  // The view starts 200 units above the last paragraph, which is therefore on screen, while the
  // first paragraph lies far outside it.
  t.Text.TopOffset = last->FirstLine->Top - 200;
  // A size changed behind the engine's back shows only once the paragraph is measured again.
  TParagraph* top = t.Text.FirstPar();
  const int before = last->FirstLine->Height;
  last->FirstLine->Attrs[0].Size = 40;
  top->FirstLine->Attrs[0].Size = 40;
  t.Text.ReformatVisible();
  EXPECT_GT(last->FirstLine->Height, before);
  EXPECT_EQ(top->FirstLine->Height, before);  // far above the view, left alone
}

// Measuring tells each object where its character stands: a paragraph-number field shows the
// number of the paragraph it is in, and an object's background is drawn for its own line.
TEST(WPRtfPAMeasure, ObjectsLearnTheirParagraphAndLine)
{
  LayoutText t(rm1440);
  auto* field = new TWPObjectField(nullptr);
  field->FieldName = "PARNUM";
  auto* object = new TWPObject(nullptr);
  const int fieldRef = t.Text.ObjReferenceList.FindReference(t.Text.ObjReferenceList.Add(field));
  const int objectRef = t.Text.ObjReferenceList.FindReference(t.Text.ObjReferenceList.Add(object));
  t.AddPar("one");
  t.AddPar("two");
  // Split before the "c" because it is a hex digit and would otherwise join the escape. The
  // objects then stand at index 2 and 4.
  TParagraph* third = t.AddPar("ab\x01" "c\x01");
  TLine* line = third->FirstLine;
  line->Attrs[2].Style.Include(afsIsObject);
  line->Attrs[2].Reference = static_cast<uint32_t>(fieldRef);
  line->Attrs[4].Style.Include(afsIsObject);
  line->Attrs[4].Reference = static_cast<uint32_t>(objectRef);
  t.Text.ReformatAll();
  // Compared with the paragraph's line after the layout, not with the pointer taken before it,
  // since a reformat may replace lines. CharCounter counts from 0 within the line, whereas the
  // paragraph number shown by the field counts from 1, hence "3".
  EXPECT_EQ(field->Par, third);
  EXPECT_EQ(field->Line, third->FirstLine);
  EXPECT_EQ(field->CharCounter, 2);
  EXPECT_EQ(field->GetText(), "3");
  EXPECT_EQ(field->BackgroundPar, third);
  EXPECT_EQ(object->BackgroundPar, third);
  EXPECT_EQ(object->BackgroundLine, third->FirstLine);
}

}  // namespace
}  // namespace ampwise
