// The painter on an offscreen image: ink inside the character cells, alignment and justification
// through the draw-text hook, selection and printing backgrounds, the misspelling line.
#include <map>

#include <QBuffer>
#include <QImage>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/model/WPPicture.h"
#include "support/PictureBytes.h"

namespace ampwise {
namespace {

using test::LayoutText;

using test::PaintedText;

// One call of the draw-text hook as the tests see it: the run's mode, its cell, a copy of its
// characters and the height its text is drawn at.
struct HookRun {
  TWPDrawTextEventMode Mode;
  TRect Cell;
  std::string Text;
  int Y = 0;
};

// Paints the whole text once with a recording hook installed and returns the calls in paint order,
// so a test can check positions without looking at pixels.
std::vector<HookRun> RecordRuns(TWPRTFTextPaint& text)
{
  std::vector<HookRun> runs;
  // The handler keeps a reference to the local vector, so it may stay installed only as long as
  // this function runs.
  text.OnDrawText = [&runs](TWPRTFTextPaint*, const TWPDrawTextEventPar& p, const TRect& r, int, int length,
                            const char* chars) {
    // A call may come without characters. Building a string from a null pointer is undefined, so
    // such a call is stored with an empty text.
    runs.push_back({p.Mode, r, chars ? std::string(chars, static_cast<size_t>(length)) : std::string(), p.Y});
  };
  text.Paint();
  // Taken out before the return, since a later Paint() would otherwise append to a vector that no
  // longer exists.
  text.OnDrawText = nullptr;
  return runs;
}

// Pictures on the screen go through one off-screen bitmap that keeps the largest size drawn so
// far: each picture shows only itself, a smaller one after a large one, a picture with
// transparent parts after an opaque one, and every picture again after zooming out.
TEST(WPRtfPAPaint, EachPictureShowsItselfWhateverWasDrawnBefore)
{
  // Encodes a plain rectangle of one colour as PNG bytes in memory. The ARGB format keeps the
  // alpha channel, which the transparent picture depends on.
  auto png = [](int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(data.constData(), static_cast<size_t>(data.size()));
  };
  for (const int zoom : {100, 50}) {
    SCOPED_TRACE(zoom);
    test::PaintedText t(zoom, 700, 300);
    TWPRTFTextPaint& text = t.Layout.Text;
    text.ScreenPixelsPerInch = 96;
    // At 96 pixels per inch the sizes in twips match the bitmaps: 1800 * 96 / 1440 = 120 and 1350
    // * 96 / 1440 = 90. The transparent picture is expected to show white, the page behind it. Ref
    // is filled in by the loop below.
    struct Shown {
      std::string Bytes;
      int Width, Height;  // twips
      QRgb Inside;
      TTextObj* Ref = nullptr;
    } shown[] = {{png(120, 90, Qt::red), 1800, 1350, qRgb(255, 0, 0)},
                 {png(40, 30, Qt::blue), 600, 450, qRgb(0, 0, 255)},
                 {png(40, 30, Qt::transparent), 600, 450, qRgb(255, 255, 255)}};
    std::string chars;
    for (Shown& s : shown) {
      auto* picture = new TWPOPicture(nullptr);
      ASSERT_TRUE(picture->SetData(s.Bytes));
      picture->SetWidthTW(s.Width);
      picture->SetHeightTW(s.Height);
      s.Ref = text.ObjReferenceList.Add(picture);
      s.Ref->Typ = wpotChar;
      // Every picture takes two characters, a letter and its placeholder, so the placeholders
      // stand at the odd positions 1, 3 and 5; the loop after AddPar() relies on this.
      chars += "x\x01";
    }
    t.Layout.AddPar("above");
    TParagraph* par = t.Layout.AddPar(chars);
    for (size_t i = 0; i < std::size(shown); ++i) {
      TAttr& a = par->FirstLine->Attrs[2 * i + 1];
      // The style flag turns the placeholder into an object and Reference says which one. Both
      // have to be set before Layouted(), so that the line is measured with the pictures in it.
      a.Style.Include(afsIsObject);
      a.Reference = static_cast<uint32_t>(text.ObjReferenceList.FindReference(shown[i].Ref));
    }
    t.Layouted();
    text.Paint();
    for (const Shown& s : shown) {
      // The pixel loops leave out the outermost pixel at each side. A picture of no size would
      // give them nothing to compare and pass unseen, hence the lower limits.
      ASSERT_GT(s.Ref->ScreenW, 4);
      ASSERT_GT(s.Ref->ScreenH, 4);
      int wrong = 0;
      QRgb seen = 0;
      for (int y = s.Ref->ScreenY + 1; y < s.Ref->ScreenY + s.Ref->ScreenH - 1; ++y)
        for (int x = s.Ref->ScreenX + 1; x < s.Ref->ScreenX + s.Ref->ScreenW - 1; ++x)
          if ((t.Image.pixel(x, y) & 0xFFFFFF) != (s.Inside & 0xFFFFFF)) {
            // Keeps the last wrong colour for the failure message; the alpha byte takes no part in
            // the comparison.
            seen = t.Image.pixel(x, y);
            ++wrong;
          }
      EXPECT_EQ(wrong, 0) << "a picture of " << s.Ref->ScreenW << " x " << s.Ref->ScreenH << " pixels shows "
                          << std::hex << seen << " instead of " << s.Inside;
    }
  }
}

// Walks the line cell by cell, adding up the widths the layout stored, and compares each cell with
// the columns that hold ink. This ties the painter's horizontal positions to the layout's.
TEST(WPRtfPAPaint, WordInkLiesInItsCells)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  TParagraph* par = t.Layout.AddPar("Hello brave world");
  t.Layouted();
  t.Layout.Text.Paint();
  TLine* line = par->FirstLine;
  const std::vector<bool> ink = t.InkColumns(line);
  int x = t.TextLeft(par, line);
  for (int i = 0; i < line->Length; ++i) {
    const int w = line->Attrs[i].Width;
    SCOPED_TRACE(i);
    bool any = false;
    for (int k = x; k < x + w; ++k)
      any = any || ink[static_cast<size_t>(k)];
    if (line->Chars[i] == ' ') {
      // Nothing between words (one pixel of slack each side).
      for (int k = x + 1; k < x + w - 1; ++k)
        EXPECT_FALSE(ink[static_cast<size_t>(k)]) << k;
    } else {
      EXPECT_TRUE(any);
    }
    // After the last character x is the right edge of the last cell, where the check for stray ink
    // behind the text begins.
    x += w;
  }
  // No ink after the last cell nor before the first.
  for (int k = x + 1; k < t.Image.width(); ++k)
    ASSERT_FALSE(ink[static_cast<size_t>(k)]) << k;
  for (int k = 0; k < t.TextLeft(par, line) - 1; ++k)
    ASSERT_FALSE(ink[static_cast<size_t>(k)]) << k;
  // Upright: from baseline - ascent to baseline + descent.
  const int baseline = line->Top + line->Base;
  // The line has one face and size, so the first character's ascent and height hold for all of it.
  const TAttr& a = line->Attrs[0];
  int outside = 0, inside = 0;
  for (int y = 0; y < t.Image.height(); ++y)
    for (int k = 0; k < t.Image.width(); ++k)
      if (t.Ink(k, y))
        ++(y >= baseline - a.Base && y < baseline + a.Height - a.Base ? inside : outside);
  EXPECT_EQ(outside, 0);
  // Without a minimum of ink inside, an empty image would also satisfy the check that nothing lies
  // outside.
  EXPECT_GT(inside, 50);
  t.Layout.Check();
}

// Reads alignment from the hook's cells: the start-of-line call carries the whole text area, the
// character run only the width of its text, and the difference is the free space to be shared out.
TEST(WPRtfPAPaint, AlignmentAndJustifiedGaps)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  for (TParAlign align : {paralLeft, paralCenter, paralRight}) {
    SCOPED_TRACE(static_cast<int>(align));
    PaintedText t;
    TParagraph* par = t.Layout.AddPar("one two");
    par->Align = align;
    t.Layouted();
    const auto runs = RecordRuns(t.Layout.Text);
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs.front().Mode, wdtStartLine);
    EXPECT_EQ(runs.back().Mode, wdtEndLine);
    const TRect text = runs.front().Cell;
    const TRect chars = runs[1].Cell;
    EXPECT_EQ(runs[1].Text, "one two");
    const int free = text.Width() - chars.Width();
    // Centring halves the free width in whole pixels, so 101 free pixels put the text 50 from the
    // left.
    const int expected = align == paralLeft ? 0 : align == paralCenter ? free / 2 : free;
    EXPECT_EQ(chars.Left - text.Left, expected);
  }

  // Justified: every stretchable blank is a run of its own, width per space, the first
  // remainder ones one more.
  PaintedText t;
  std::string words;
  // 280 characters, enough to wrap. The line under test needs a successor, because the last line
  // of a justified paragraph keeps its natural gaps.
  for (int i = 0; i < 40; ++i)
    words += "ab cde ";
  TParagraph* par = t.Layout.AddPar(words);
  par->Align = paralBlock;
  t.Layouted();
  TLine* line = par->FirstLine;
  ASSERT_NE(line->Next, nullptr);
  ASSERT_GT(line->JustifyExtra + line->JustifyRest, 0);
  // Position 2 is the first blank of "ab cde ", so this is the width of a blank before stretching.
  const int space = line->Attrs[2].Width;
  const auto runs = RecordRuns(t.Layout.Text);
  // Counts down the pixels left over by the even division. With a blank of 5, JustifyExtra 3 and
  // JustifyRest 2, the first two blanks are 9 wide and the later ones 8.
  int rest = line->JustifyRest;
  int seen = 0;
  for (const HookRun& r : runs) {
    // Extra and rest belong to the first line alone, so the comparison stops at its end.
    if (r.Mode == wdtEndLine)
      break;
    if (r.Mode != wdtChar)
      continue;
    if (r.Text == " ") {
      const int expected = space + line->JustifyExtra + (rest > 0 ? 1 : 0);
      if (rest > 0)
        --rest;
      EXPECT_EQ(r.Cell.Width(), expected) << seen;
      ++seen;
    } else {
      // A blank inside a longer run would be drawn at its natural width and miss its share of the
      // free space.
      EXPECT_EQ(r.Text.find(' '), std::string::npos);
    }
  }
  EXPECT_GT(seen, 5);
  t.Layout.Check();
}

TEST(WPRtfPAPaint, SelectionFillsExactlyTheSelectedCells)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  TParagraph* par = t.Layout.AddPar("abcdefgh");
  t.Layouted();
  TLine* line = par->FirstLine;
  TWPRTFTextPaint& e = t.Layout.Text;
  // Start and end are in the same line with the start behind the end, so the painter has to put
  // the two positions in order itself.
  e.BlockStartPar = e.BlockEndPar = par;
  e.BlockStartLine = e.BlockEndLine = line;
  e.BlockStartPos = 5;  // selected backwards: 2..5
  e.BlockEndPos = 2;
  e.Paint();
  const TColor highlight = ColorToRGB(clHighlight);
  const int left = t.TextLeft(par, line);
  // Left edge of cell 2. The right edge below is exclusive and follows cell 4, since the selection
  // from 2 to 5 covers the characters 2, 3 and 4.
  const int from = left + line->Attrs[0].Width + line->Attrs[1].Width;
  const int to = from + line->Attrs[2].Width + line->Attrs[3].Width + line->Attrs[4].Width;
  const int y = line->Top + 1;
  EXPECT_NE(t.At(from - 1, y), highlight);
  EXPECT_EQ(t.At(from, y), highlight);
  EXPECT_EQ(t.At(to - 1, y), highlight);
  EXPECT_NE(t.At(to, y), highlight);

  // Printing: white, no selection, no misspelling line.
  line->Attrs[6].Style.Include(afsMisSpelled);
  line->Attrs[7].Style.Include(afsMisSpelled);
  // Counts pure red pixels in the line's band and four rows below it, where the misspelling line
  // may reach. A TColor holds red in its lowest byte, so 255 is full red.
  auto countRed = [&] {
    int red = 0;
    for (int x = 0; x < t.Image.width(); ++x)
      for (int yy = line->Top; yy < line->Top + line->Height + 4; ++yy)
        if (t.At(x, yy) == 255)
          ++red;
    return red;
  };
  t.Image.fill(Qt::white);
  e.Paint();
  EXPECT_GT(countRed(), 2);

  t.Image.fill(Qt::white);
  e.PaintMode = WPPaintModePrinting;
  // Paints this one line directly, the way a print run does, onto an image just cleared of the
  // screen's selection and red line.
  e.Paint_line(par, line);
  int highlighted = 0;
  for (int x = 0; x < t.Image.width(); ++x)
    if (t.At(x, y) == highlight)
      ++highlighted;
  EXPECT_EQ(highlighted, 0);
  EXPECT_EQ(countRed(), 0);
  // The letters themselves must still be printed; otherwise a line that painted nothing would pass
  // the two checks above.
  EXPECT_TRUE(t.Ink(left + line->Attrs[0].Width / 2, line->Top + line->Base - 3) ||
              t.InkColumns(line)[static_cast<size_t>(left + 2)]);
  t.Layout.Check();
}

TEST(WPRtfPAPaint, AreaPaintSkipsLinesOutsideAndFillsBelow)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  for (int i = 0; i < 40; ++i)
    t.Layout.AddPar("line");
  t.Layouted();
  TWPRTFTextPaint& e = t.Layout.Text;
  e.Paint();
  const int visibleLines = e.PaintedLines;
  EXPECT_GT(visibleLines, 5);
  EXPECT_LT(visibleLines, 40);
  // A narrow strip can touch at most two lines, so the counter shows that the others were skipped
  // and not merely clipped.
  e.Paint_lRec(0, 0, 16, 600);
  EXPECT_LE(e.PaintedLines, 2);
  // Below the last paragraph: the control colour.
  e.TopOffset = t.Layout.Text.FirstPar()->FirstLine->Top + 100000;
  // Starting from black proves that the window colour read below was painted by this call and not
  // left over.
  t.Image.fill(Qt::black);
  e.Paint();
  EXPECT_EQ(e.PaintedLines, 0);
  EXPECT_EQ(t.At(10, 10), ColorToRGB(clWindow));
  // Painting off, waiting or empty areas draw nothing.
  e.PaintMode.Include(prWait);
  t.Image.fill(Qt::black);
  e.Paint();
  EXPECT_EQ(t.At(10, 10), RGB(0, 0, 0));
  t.Layout.Check();
}

TEST(WPRtfPAPaint, AreaPaintsAfterScrollingEqualFreshOnes)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // The area walk starts near where the last paint started; a text painted at other offsets
  // before must look like one painted there first, selection included.
  auto make = [](PaintedText& t) {
    for (int i = 0; i < 80; ++i)
      t.Layout.AddPar("line " + std::to_string(i) + (i % 3 ? " with more words" : ""));
    t.Layouted();
    TParagraph* from = t.Layout.Text.FirstPar();
    for (int i = 0; i < 40; ++i)
      from = from->Next;
    TWPRTFTextPaint& e = t.Layout.Text;
    e.BlockStartPar = from;
    e.BlockStartLine = from->FirstLine;
    e.BlockStartPos = 2;
    e.BlockEndPar = from->Next->Next;
    e.BlockEndLine = e.BlockEndPar->FirstLine;
    e.BlockEndPos = 3;
    return from->FirstLine->Top;
  };
  PaintedText scrolled;
  const int selected = make(scrolled);
  // The offsets jump both ways, so the line remembered from the last paint lies sometimes above
  // and sometimes below the new area.
  for (int top : {selected - 100, 0, selected + 150, selected - 37, 5}) {
    SCOPED_TRACE(top);
    scrolled.Layout.Text.TopOffset = top;
    scrolled.Layout.Text.Paint();
    // A new text for each offset has no earlier paint to start from and so gives the reference
    // image.
    PaintedText once;
    make(once);
    once.Layout.Text.TopOffset = top;
    once.Layout.Text.Paint();
    EXPECT_TRUE(scrolled.Image == once.Image);
    // Equal pixels could hide lines painted needlessly outside the image; equal counts rule that
    // out.
    EXPECT_EQ(scrolled.Layout.Text.PaintedLines, once.Layout.Text.PaintedLines);
  }
  scrolled.Layout.Check();
}

TEST(WPRtfPAPaint, ShortStringsAreCut)
{
  // One more than the longest string, for the closing zero.
  char dest[WPPaintShortString + 1];
  const std::string longText(300, 'n');
  WPCopyShortString(dest, longText);
  EXPECT_EQ(std::string(dest), longText.substr(0, 128));
  // The buffer still holds the long text, so this also shows that a shorter copy ends with its own
  // zero instead of running on into the old characters.
  WPCopyShortString(dest, "abc");
  EXPECT_EQ(std::string(dest), "abc");
}

TEST(WPRtfPAPaint, RaisedAndLoweredRunsThroughTheHook)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // (text, raised positions, lowered positions)
  struct Case {
    const char* Text;
    int Up, Down;  // the first raised and lowered position (-1: none)
  };
  // The second case starts with the raised run, which has no normal run before it to take its
  // height from, and has no lowered run.
  for (const Case& k : {Case{"aaSSbbLL", 2, 6}, Case{"SSaa", 0, -1}}) {
    SCOPED_TRACE(k.Text);
    PaintedText t;
    TParagraph* par = t.Layout.AddPar(k.Text);
    TLine* line = par->FirstLine;
    for (int i = 0; i < line->Length; ++i) {
      if (line->Chars[i] == 'S')
        line->Attrs[i].Style.Include(afsSuper);
      if (line->Chars[i] == 'L')
        line->Attrs[i].Style.Include(afsSub);
    }
    t.Layouted();
    // The line is fetched again, since the layout may have replaced it.
    line = par->FirstLine;
    const int baseline = line->Top + line->Base;
    const int normal = line->Attrs[k.Up == 0 ? 2 : 0].Base;
    // With a normal base of 12 and a raised base of 8, the raised run sits 12 - 8 = 4 above the
    // baseline after a normal run, but 8 / 3 = 2 above it at the line start.
    const int up = line->Attrs[k.Up].Base;
    ASSERT_LT(up, normal);
    // Keyed by the run's text, which works because no two runs of a case have the same characters.
    std::map<std::string, int> y;
    for (const HookRun& r : RecordRuns(t.Layout.Text))
      if (r.Mode == wdtChar)
        y[r.Text] = r.Y;
    // After a normal run a raised run sits on that run's ascent; at the line start one third of
    // its own base up. A lowered run goes down by a fifth of its base.
    EXPECT_EQ(y["SS"], k.Up == 0 ? baseline - up / 3 : baseline - (normal - up));
    if (k.Down >= 0) {
      EXPECT_EQ(y["aa"], baseline);
      EXPECT_EQ(y["LL"], baseline + line->Attrs[k.Down].Base / 5);
    }
    t.Layout.Check();
  }
}

TEST(WPRtfPAPaint, RunsHoldAtMost300Characters)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  // A page wide enough for 350 characters on one line.
  t.Layout.Text.Header().SetLogPageWidth(12240 * 4);
  t.Layout.Text.UpdateResolution();
  const std::string chars(350, 'x');
  TParagraph* par = t.Layout.AddPar(chars);
  t.Layouted();
  // All characters must share one line, so that the split seen below comes from the run limit and
  // not from wrapping.
  ASSERT_EQ(par->FirstLine->Length, 350);
  std::vector<std::string> runs;
  for (const HookRun& r : RecordRuns(t.Layout.Text))
    if (r.Mode == wdtChar)
      runs.push_back(r.Text);
  // 350 characters give a full run of 300 and a second one of 50, with none lost or repeated at
  // the seam.
  EXPECT_EQ(runs, (std::vector<std::string>{chars.substr(0, 300), chars.substr(300)}));
  t.Layout.Check();
}

TEST(WPRtfPAPaint, SelectedLineEndAndShading)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  TParagraph* first = t.Layout.AddPar("abc");
  TParagraph* second = t.Layout.AddPar("def");
  second->Color = 2;
  second->Shading = 50;
  t.Layouted();
  TWPRTFTextPaint& e = t.Layout.Text;
  // From "b" to after "d": the first line's end is selected, a space wide.
  e.BlockStartPar = first;
  e.BlockStartLine = first->FirstLine;
  e.BlockStartPos = 1;
  e.BlockEndPar = second;
  e.BlockEndLine = second->FirstLine;
  e.BlockEndPos = 1;
  e.Paint();
  const TColor highlight = ColorToRGB(clHighlight);
  const TLine* a = first->FirstLine;
  // One width serves for every character here, the selected line end included, so the positions
  // below are plain multiples of it. This holds only with a face whose characters are equally
  // wide.
  const int w = a->Attrs[0].Width;
  const int end = t.TextLeft(first, first->FirstLine) + 3 * w;
  EXPECT_EQ(t.At(end - 1, a->Top + 1), highlight);
  EXPECT_EQ(t.At(end + w - 1, a->Top + 1), highlight);
  EXPECT_NE(t.At(end + w, a->Top + 1), highlight);
  // The shaded paragraph: its selected "d" highlighted, the rest of its text area shaded.
  const TLine* b = second->FirstLine;
  const int left = t.TextLeft(second, second->FirstLine);
  const TColor shaded = ColorToRGB(e.ShadedColor(2, 50));
  // If the shade equalled the window colour, the checks below would also pass on an unshaded
  // paragraph.
  ASSERT_NE(shaded, ColorToRGB(clWindow));
  EXPECT_EQ(t.At(left, b->Top + 1), highlight);
  EXPECT_EQ(t.At(left + w, b->Top + 1), shaded);
  EXPECT_EQ(t.At(left + 10 * w, b->Top + 1), shaded);
  EXPECT_NE(t.At(left - 2, b->Top + 1), shaded);
  // Printing keeps the shading and drops the selection.
  t.Image.fill(Qt::white);
  e.PaintMode = WPPaintModePrinting;
  e.Paint_line(second, second->FirstLine);
  EXPECT_EQ(t.At(left, b->Top + 1), shaded);
  EXPECT_EQ(t.At(left + 10 * w, b->Top + 1), shaded);
  t.Layout.Check();
}

TEST(WPRtfPAPaint, HotStyleColoursAndEffectOnTheHotParagraphOnly)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  TWPRTFTextPaint& e = t.Layout.Text;
  // A reference to the engine's own attributes, so colours changed here, even between two paints,
  // show at the next Paint().
  TCharacterAttr& hotText = e.ProtectedTextAttr();
  hotText.SetHotEffect(wpeffPopup);
  hotText.SetHotEffectColor(clRed);
  hotText.SetHotTextColor(clBlue);
  TAttr attr = e.ActAttr;
  // Large bold letters give broad strokes, so enough pixels reach the full colour to be counted
  // despite smoothed edges.
  attr.Size = 20;
  attr.Style.Include(afsBold);
  TParagraph* par = t.Layout.AddPar("MMMM", &attr);
  for (int i = 0; i < 4; ++i) {
    par->FirstLine->Attrs[i].Style.Include(afsProtected);
    par->FirstLine->Attrs[i].Style.Include(afsHotStyle);
  }
  t.Layouted();
  auto count = [&](auto pick) {
    int n = 0;
    for (int y = 0; y < t.Image.height(); ++y)
      for (int x = 0; x < t.Image.width(); ++x) {
        const QRgb c = t.Image.pixel(x, y);
        n += pick(qRed(c), qGreen(c), qBlue(c)) ? 1 : 0;
      }
    return n;
  };
  auto red = [](int r, int g, int b) { return r > 180 && g < 90 && b < 90; };
  auto blue = [](int r, int g, int b) { return b > 180 && r < 90 && g < 90; };
  e.Paint();
  EXPECT_EQ(count(red), 0);
  EXPECT_EQ(count(blue), 0);
  // Nothing but HotPar changes between the two paints, so the colours must come from the paragraph
  // being hot; no new layout is needed.
  e.HotPar = par;
  e.Paint();
  EXPECT_GT(count(red), 10);
  EXPECT_GT(count(blue), 20);
  // A hot background fills the cells.
  hotText.SetHotBackgroundColor(clYellow);
  e.Paint();
  const TLine* line = par->FirstLine;
  EXPECT_EQ(t.At(t.TextLeft(par, par->FirstLine) + 1, line->Top), ColorToRGB(clYellow));
  e.HotPar = nullptr;
  e.Paint();
  EXPECT_NE(t.At(t.TextLeft(par, par->FirstLine) + 1, line->Top), ColorToRGB(clYellow));
  t.Layout.Check();
}

TEST(WPRtfPAPaint, ScrolledSidewaysALineShowsTheSamePixels)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // A justified line with a raised character in its middle, painted on a wide image and on a
  // narrow one scrolled so that the raised character is its first: the runs left and right of the
  // narrow image are skipped, and what shows lands on the same pixels.
  std::string words;
  for (int i = 0; i < 10; ++i)
    words += "abc ";
  // Ten words of four characters and the four letters of "word" come first: 40 + 4 = 44, the
  // position of the digit in "word2".
  const int raised = static_cast<int>(words.size()) + 4;
  words += "word2";
  for (int i = 0; i < 40; ++i)
    words += " de";
  struct Painted {
    QImage Image;
    int RaisedX = 0;
    TRect Band;
  };
  // Lays out and paints the same line on an image of the given width. A negative left scrolls to
  // the raised character, whose position is the sum of the advances before it, stretched blanks
  // included.
  auto paint = [&](int width, int left) {
    PaintedText t(100, width, 60);
    TParagraph* par = t.Layout.AddPar(words);
    par->Align = paralBlock;
    par->FirstLine->Attrs[raised].Style.Include(afsSuper);
    t.Layouted();
    TLine* line = par->FirstLine;
    EXPECT_NE(line->Next, nullptr);
    EXPECT_GT(line->Length, raised);
    EXPECT_GT(line->JustifyExtra + line->JustifyRest, 0);
    TWPLineAdvance advance{line, true, 0};
    int x = t.TextLeft(par, line);
    for (int i = 0; i < raised; ++i)
      x += advance.Next(i);
    t.Layout.Text.LeftOffset = left < 0 ? x : left;
    t.Layout.Text.Paint();
    t.Layout.Check();
    return Painted{t.Image, x, Rect(0, line->Top, width, line->Top + line->Height)};
  };
  const Painted wide = paint(800, 0);
  const Painted narrow = paint(200, -1);
  // The raised character must lie beyond the narrow image's width, so that scrolling really moves
  // other text out of view.
  ASSERT_GT(wide.RaisedX, 200);
  int ink = 0;
  for (int y = narrow.Band.Top; y < narrow.Band.Bottom; ++y)
    for (int x = 0; x < 200; ++x) {
      ASSERT_EQ(narrow.Image.pixel(x, y), wide.Image.pixel(x + wide.RaisedX, y)) << x << "," << y;
      ink += qRed(narrow.Image.pixel(x, y)) < 160 ? 1 : 0;
    }
  // Two blank areas would be equal as well, so the compared part has to contain dark pixels.
  EXPECT_GT(ink, 20);
}

TEST(WPRtfPAPaint, RunsThroughTheOffscreenBitmapLookTheSame)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // A background picture of odd size, so that tiles meet runs at every offset.
  TBitmap tile;
  tile.SetSize(7, 5);
  // Neither 7 nor 5 is a multiple of 3, so the diagonal pattern breaks at every tile seam and a
  // tile set one pixel off changes the picture. Neither colour is pure white, which the last check
  // uses.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      tile.Canvas().SetPixel(x, y, (x + y) % 3 == 0 ? RGB(200, 230, 255) : RGB(255, 250, 220));
  tile.Canvas().Release();
  for (int zoom : {100, 200}) {
    SCOPED_TRACE(zoom);
    auto paint = [&](bool buffered) {
      PaintedText t(zoom, 400, 80);
      t.Layout.AddPar("Hello brave world, in runs");
      t.Layouted();
      TWPRTFTextPaint& e = t.Layout.Text;
      e.BackgroundPicture = &tile;
      // Shifts the text against the image edge, so that runs do not start where a tile starts.
      e.LeftOffset = 3;
      if (buffered)
        e.ViewOptions.Include(wpUseDoubleBuffer);
      e.Paint();
      // The bitmap grew to a run's size only when runs went through it.
      EXPECT_EQ(e.OffscreenBitmap().Width() > 16, buffered);
      t.Layout.Check();
      return t.Image;
    };
    const QImage direct = paint(false);
    const QImage buffered = paint(true);
    EXPECT_TRUE(direct == buffered);
    // The picture shows behind the runs: the line's top row holds nothing but tile colours.
    int white = 0;
    for (int x = 0; x < direct.width(); ++x)
      white += (direct.pixel(x, 0) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
    EXPECT_EQ(white, 0);
  }
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

TEST(WPRtfPAPaintMarks, ParagraphEndMarkOnTheScreenOnly)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  // An empty paragraph draws no text, so any ink found later belongs to the mark.
  t.Layout.AddPar("");
  TParagraph* par = t.Layout.Text.FirstPar();
  t.Layouted();
  TLine* line = par->FirstLine;
  auto inkCount = [&] {
    int count = 0;
    for (bool b : t.InkColumns(line))
      count += b ? 1 : 0;
    return count;
  };
  t.Layout.Text.Paint();
  EXPECT_EQ(inkCount(), 0);
  t.Layout.Text.ViewOptions.Include(wpShowCR);
  t.Layout.Text.Paint();
  const std::vector<bool> ink = t.InkColumns(line);
  const int left = t.TextLeft(par, line);
  // Index of the first column with ink. If there is none it equals the number of columns, which
  // the upper limit below rejects.
  const auto first = std::find(ink.begin(), ink.end(), true) - ink.begin();
  EXPECT_GT(inkCount(), 2);
  EXPECT_GE(first, left - 1);
  EXPECT_LE(first, left + 3);
  // Printing shows no mark.
  t.Image.fill(Qt::white);
  t.Layout.Text.PaintMode = WPPaintModePrinting;
  t.Layout.Text.Paint_line(par, line);
  EXPECT_EQ(inkCount(), 0);
  t.Layout.Check();
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

TEST(WPRtfPAPaintMarks, TabSpaceAndSoftBreakMarksOnTheScreenOnly)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  struct Case {
    std::string Text;
    TWPViewOption Option;
    int Pos;  // the marked character; -1: after the first line's last cell
  };
  // The hard space is written as two adjacent literals, because a hex escape would otherwise take
  // in the following "b" as another digit.
  const Case cases[] = {{"a\tb", wpShowTAB, 1},
                        {"a b", wpShowSPC, 1},
                        {"a\xA0" "b", wpShowHardSPC, 1},
                        {"ab\ncd", wpShowNL, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.Option));
    PaintedText t;
    TParagraph* par = t.Layout.AddPar(k.Text);
    t.Layouted();
    TLine* line = par->FirstLine;
    // Ink columns of the marked cell (one pixel of slack at each side).
    auto inkInCell = [&] {
      TWPLineAdvance advance{line, false, 0};
      int x = t.TextLeft(par, line);
      const int upTo = k.Pos < 0 ? line->Length : k.Pos;
      for (int i = 0; i < upTo; ++i)
        x += advance.Next(i);
      const int w = k.Pos < 0 ? 12 : advance.Next(k.Pos);
      const std::vector<bool> ink = t.InkColumns(line);
      int count = 0;
      for (int c = x + 1; c < x + w - 1; ++c)
        count += ink[static_cast<size_t>(c)] ? 1 : 0;
      return count;
    };
    if (k.Pos < 0) {
      ASSERT_NE(line->Next, nullptr);
      // The break character stays in the line as its last one, so the cells added up above include
      // its own.
      ASSERT_EQ(line->Chars[line->Length - 1], 10);
    }
    TWPRTFTextPaint& e = t.Layout.Text;
    e.Paint();
    EXPECT_EQ(inkInCell(), 0);
    e.ViewOptions.Include(k.Option);
    // The option is followed by a new layout here, and the line has to be fetched again before it
    // is measured or painted.
    e.ReformatAll();
    line = par->FirstLine;
    e.Paint();
    EXPECT_GT(inkInCell(), 0);
    // Printing shows none of them.
    t.Image.fill(Qt::white);
    e.PaintMode = WPPaintModePrinting;
    e.Paint_line(par, line);
    EXPECT_EQ(inkInCell(), 0);
    t.Layout.Check();
  }
}

TEST(WPRtfPAPaintMarks, DoubleZoomDoublesTheInk)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // Returns where the ink starts, relative to the text's left edge, and how wide it is, both in
  // image pixels at the given zoom.
  auto firstAndLastInk = [](int zoom) {
    PaintedText t(zoom);
    TParagraph* par = t.Layout.AddPar("Wide words");
    t.Layouted();
    t.Layout.Text.Paint();
    int first = -1, last = -1;
    for (int x = 0; x < t.Image.width(); ++x)
      for (int y = 0; y < t.Image.height(); ++y)
        if (t.Ink(x, y)) {
          if (first < 0)
            first = x;
          last = x;
          break;
        }
    // The left edge comes in unzoomed pixels and is scaled before it is subtracted: 20 becomes
    // image column 40 at zoom 200.
    const int left = t.TextLeft(par, par->FirstLine);
    return std::make_pair(first - left * zoom / 100, last - first);
  };
  const auto normal = firstAndLastInk(100);
  const auto doubled = firstAndLastInk(200);
  // A few pixels of tolerance, since glyph edges are rounded to whole pixels separately at each
  // size and do not double exactly.
  EXPECT_NEAR(doubled.first, normal.first * 2, 2);
  EXPECT_NEAR(doubled.second, normal.second * 2, 3);
}

}  // namespace
}  // namespace ampwise
