// The painter's page work and objects on an offscreen image: glyph cells of codes and bookmarks,
// the gap below a page with its number, the desktop around pages, the page-background cache,
// border lines through the draw-text hook, an object that fails to paint, the "WingDings" face.
#include <map>
#include <stdexcept>

#include <QImage>

#include "platform/core/Streams.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/FontTestSupport.h"
#include "platform/graphics/Region.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WpReader.h"

namespace ampwise {
namespace {

using test::PaintedText;

// How often the 10 x 16 glyph cell appears in the image, pixel for pixel.
int CellMatches(const QImage& image, int cell)
{
  const QImage& glyphs = WPEngineGlyphs().Image();
  int count = 0;
  for (int y = 0; y + WPGlyphHeight <= image.height(); ++y)
    for (int x = 0; x + WPGlyphWidth <= image.width(); ++x) {
      bool same = true;
      for (int gy = 0; gy < WPGlyphHeight && same; ++gy)
        for (int gx = 0; gx < WPGlyphWidth && same; ++gx)
          same = (image.pixel(x + gx, y + gy) & 0xFFFFFF) ==
                 (glyphs.pixel(gx, cell * WPGlyphHeight + gy) & 0xFFFFFF);
      count += same ? 1 : 0;
    }
  return count;
}

// Marks the object characters of `par` at `positions` as codes of item `number`.
void MakeCodes(TParagraph* par, std::initializer_list<int> positions, int number)
{
  for (int pos : positions) {
    TAttr& a = par->FirstLine->Attrs[pos];
    a.Style.Include(afsIsObject);
    a.Reference = static_cast<uint32_t>(number);
  }
  par->Prop.Include(paprMustReformat);
}

TEST(WPRtfPAPaintPage, CodeStartEndAndBookmarkShowTheirGlyphCells)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t(100, 400, 60);
  TWPRTFTextPaint& text = t.Layout.Text;
  const int code = text.ObjReferenceList.AddUnique("CMD", wpcoCommand);
  const int mark = text.ObjReferenceList.AddUnique("Mark", wpcoBookMark);
  // 12 pt: the line is taller than a cell.
  TAttr big = text.ActAttr;
  big.Size = 12;
  TParagraph* par = t.Layout.AddPar(std::string_view("a\x02" "b\x03" "c\x02" "d\x03", 8), &big);
  MakeCodes(par, {1, 3}, code);
  MakeCodes(par, {5, 7}, mark);
  t.Layouted();
  text.Paint();
  for (int cell : {1, 2, 4, 5})
    EXPECT_EQ(CellMatches(t.Image, cell), 0) << cell;

  text.ViewOptions.Include(wpShowEmbeddedCodes);
  text.ViewOptions.Include(wpShowBookmarkCodes);
  text.ReformatAll();
  text.Paint();
  EXPECT_EQ(CellMatches(t.Image, 5), 1);
  EXPECT_EQ(CellMatches(t.Image, 4), 1);
  EXPECT_EQ(CellMatches(t.Image, 2), 2);
  EXPECT_EQ(CellMatches(t.Image, 1), 0);
  t.Layout.Check();
}

// Two pages split by a manual break, painted in a gap layout mode.
struct TwoPages {
  explicit TwoPages(TWPLayoutMode mode, int width = 700, int height = 300) : T(100, width, height)
  {
    First = T.Layout.AddPar("one");
    Second = T.Layout.AddPar("two");
    Second->Prop.Include(paprNewPage);
    T.Layout.Text.SetLayoutMode(mode);
    T.Layouted();
  }
  int InkRows(int fromY, int toY) const
  {
    int ink = 0;
    for (int y = fromY; y < toY; ++y)
      for (int x = 0; x < T.Image.width(); ++x)
        ink += T.Ink(x, y) ? 1 : 0;
    return ink;
  }
  PaintedText T;
  TParagraph* First;
  TParagraph* Second;
};

TEST(WPRtfPAPaintPage, TheGapAfterPageOneShowsItsNumberUnlessOnlyManualBreaksShow)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  for (TWPLayoutMode mode : {wplayPageGap, wplayShowManualPageBreaks}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TwoPages p(mode);
    p.T.Layout.Text.ViewOptions.Include(wpShowPageNRinGap);
    p.T.Layout.Text.Paint();
    const TLine* line = p.First->FirstLine;
    const int gapTop = line->Top + line->Height;
    const int gap = line->LayoutValues[1];
    ASSERT_GT(gap, 10);
    // The marker runs through the middle; the number sits on the gap's lower part.
    EXPECT_GT(p.InkRows(gapTop + gap / 2, gapTop + gap / 2 + 1), 100);
    const int below = p.InkRows(gapTop + gap / 2 + 1, gapTop + gap);
    if (mode == wplayPageGap)
      EXPECT_GT(below, 5);
    else
      EXPECT_EQ(below, 0);
    // The second page's text lies below the gap.
    EXPECT_GE(p.Second->FirstLine->Top, gapTop + gap);
    EXPECT_GT(p.InkRows(p.Second->FirstLine->Top, p.Second->FirstLine->Top + p.Second->FirstLine->Height), 10);
  }

  // The edit control's text replaces the number; it gets the page counted from 1.
  TwoPages p(wplayPageGap);
  std::vector<int> pages;
  p.T.Layout.Text.ViewOptions.Include(wpShowPageNRinGap);
  p.T.Layout.Text.OnGetPageGapText = [&](TObject*, int page, AnsiString& gapText) {
    pages.push_back(page);
    gapText = "";
  };
  p.T.Layout.Text.Paint();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front(), 1);
  p.T.Layout.Check();
}

TEST(WPRtfPAPaintPage, PageViewsShowTheDesktopAroundPages)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  TwoPages p(wplayLayout, 900, 1300);
  TWPRTFTextPaint& text = p.T.Layout.Text;
  text.Paint();
  const TColor desktop = ColorToRGB(clBtnShadow);
  const TLine* first = p.First->FirstLine;
  const TLine* second = p.Second->FirstLine;
  const int pageBottom = first->Top + first->Height + first->LayoutValues[1] - text.HalfPageGap;
  // Right of the paper, in the gap between the pages, and below the last page.
  EXPECT_EQ(p.T.At(880, first->Top + 2), desktop);
  EXPECT_EQ(p.T.At(300, pageBottom + 5), desktop);
  // The frame: a double line at the paper's bottom edge.
  EXPECT_EQ(p.T.At(300, pageBottom), ColorToRGB(wpClWindowText));
  EXPECT_EQ(p.T.At(300, pageBottom + 1), ColorToRGB(wpClWindowText));
  EXPECT_EQ(p.T.At(300, second->Top - second->LayoutValues[0] + 1), desktop);
  // Paper in the margins of both pages.
  EXPECT_EQ(p.T.At(300, pageBottom - 5), ColorToRGB(clWindow));
  EXPECT_EQ(p.T.At(30, second->Top - 5), ColorToRGB(clWindow));
  EXPECT_GT(second->Top, pageBottom);
  EXPECT_GT(p.InkRows(second->Top, second->Top + second->Height), 10);
  p.T.Layout.Check();
}

// The full-page view puts the header where the print puts it: the header margin below the
// paper's top edge (headers in the page margins), or at the top margin when they push the text.
TEST(WPRtfPAPaintPage, TheHeaderStandsAtTheHeaderMarginLikeInPrint)
{
  for (const bool inMargins : {true, false}) {
    SCOPED_TRACE(inMargins);
    test::PaintedText t(100, 900, 700);
    TWPRTFTextPaint& text = t.Layout.Text;
    text.Header().PrintHeaderFooterInPageMargins = inMargins;
    text.Header().SetMarginHeader(835);  // 0.58 inch
    TWPSpecialTextProperty* header = text.CreateSpecialText(wpraOnAllPages, wpIsHeader);
    header->SetWorkOnText(true);
    text.SetStringAt(text.FirstPar(), text.FirstPar()->FirstLine, 0, 0, "Head");
    header->SetWorkOnText(false);
    TParagraph* body = t.Layout.AddPar("Body");
    text.SetLayoutMode(wplayFullLayout);
    t.Layouted();
    text.Paint();
    const TLine* first = body->FirstLine;
    const int paperTop = first->Top - first->LayoutValues[0] + text.HalfPageGap - text.TopOffset;
    const int expected = paperTop + text.LayoutY(inMargins ? 835 : text.Header().TopMargin());
    // The header's ink: its first row lies in its line, which starts where the print starts it.
    const TLine* headerLine = header->FirstPar()->FirstLine;
    int inkTop = -1;
    for (int y = paperTop + 2; y < first->Top - text.TopOffset && inkTop < 0; ++y)
      for (int x = 100; x < 400 && inkTop < 0; ++x)
        if (t.Ink(x, y))
          inkTop = y;
    ASSERT_GE(inkTop, 0) << "no header painted";
    EXPECT_GE(inkTop, expected) << "paper top " << paperTop;
    EXPECT_LT(inkTop, expected + headerLine->Height) << "paper top " << paperTop;
  }
}

// A hidden paragraph that ends a page carries the page's bottom margin and the gap: they are
// painted, where an earlier picture would otherwise stay.
TEST(WPRtfPAPaintPage, AHiddenParagraphEndingAPageShowsThePagesBottom)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t(100, 900, 1300);
  TWPRTFTextPaint& text = t.Layout.Text;
  t.Layout.AddPar("one");
  TParagraph* hidden = t.Layout.AddPar("hidden");
  hidden->Prop.Include(paprHidden);
  TParagraph* second = t.Layout.AddPar("two");
  second->Prop.Exclude(paprHidden);  // taken over from the paragraph before
  second->Prop.Include(paprNewPage);
  text.SetLayoutMode(wplayLayout);
  t.Layouted();
  const TLine* line = hidden->FirstLine;
  ASSERT_GT(line->LayoutValues[1], text.HalfPageGap + 10);
  t.Image.fill(Qt::green);
  text.Paint();
  const int pageBottom = line->Top + line->Height + line->LayoutValues[1] - text.HalfPageGap;
  EXPECT_EQ(t.At(300, pageBottom - 5), ColorToRGB(clWindow));
  EXPECT_EQ(t.At(300, pageBottom + 5), ColorToRGB(clBtnShadow));
  t.Layout.Check();
}

TEST(WPRtfPAPaintPage, PageBackgroundsAreCachedForThreePages)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t(100, 700, 400);
  TWPRTFTextPaint& text = t.Layout.Text;
  for (int i = 0; i < 4; ++i) {
    TParagraph* par = t.Layout.AddPar("page");
    if (i > 0)
      par->Prop.Include(paprNewPage);
  }
  text.SetLayoutMode(wplayLayout);
  text.ViewOptions.Include(wpUseWatermark);
  t.Layouted();
  std::map<int, int> calls;
  text.OnPaintPage = [&](TObject*, TCanvas* canvas, const TRect& page, int, int, int nr, TParagraph*, TLine*, TBitmap*) {
    ++calls[nr];
    canvas->Brush().SetColor(clRed);
    canvas->FillRect(page);
  };
  // A paint of the first page asks for its background once and shows it on the paper.
  text.Paint();
  EXPECT_EQ(calls, (std::map<int, int>{{1, 1}}));
  const TLine* line = text.FirstPar()->FirstLine;
  EXPECT_EQ(t.At(300, line->Top - 10), ColorToRGB(clRed));
  text.Paint();
  EXPECT_EQ(calls[1], 1);

  // Three buffers; a fourth page takes the least recently used.
  for (int page : {2, 3, 1, 2, 3})
    text.InternUpdatePageBackground(page, false);
  EXPECT_EQ(calls, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(text.PageBackgroundCount(), 3);
  text.InternUpdatePageBackground(4, false);
  EXPECT_FALSE(text.PageBackgroundCheck(1));
  EXPECT_TRUE(text.PageBackgroundCheck(2));
  EXPECT_TRUE(text.PageBackgroundCheck(4));
  text.InternUpdatePageBackground(1, false);
  EXPECT_EQ(calls[1], 2);
  EXPECT_FALSE(text.PageBackgroundCheck(2));
  EXPECT_EQ(text.PageBackgroundCount(), 3);

  text.UpdatePageBackground(-1);
  for (int page : {1, 3, 4})
    EXPECT_FALSE(text.PageBackgroundCheck(page));
  text.InternUpdatePageBackground(3, false);
  EXPECT_EQ(calls[3], 2);

  // Without wpUseWatermark the buffers go.
  text.ViewOptions.Exclude(wpUseWatermark);
  text.Paint();
  EXPECT_EQ(text.PageBackgroundCount(), 0);
  t.Layout.Check();
}

struct HookLine {
  TWPDrawTextEventMode Mode;
  int Length, Width;
  TColor Color;
};

TEST(WPRtfPAPaintPage, BorderLinesOfAFrameOfTwoParagraphs)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  TParagraph* a = t.Layout.AddPar("first");
  TParagraph* b = t.Layout.AddPar("second");
  for (TParagraph* par : {a, b}) {
    par->Border.Lines.Include(BlEnabled);
    par->Border.Lines.Include(BLBox);
    par->Border.Width = 30;
  }
  t.Layouted();
  std::map<const TParagraph*, std::vector<HookLine>> lines;
  t.Layout.Text.OnDrawText = [&](TWPRTFTextPaint*, const TWPDrawTextEventPar& p, const TRect&, int, int, const char*) {
    if (p.Mode >= wdtHLine && p.Mode <= wdtVRLine)
      lines[p.Par].push_back({p.Mode, p.Length, p.LineWidth, p.Color});
  };
  t.Layout.Text.Paint();
  auto modes = [&](const TParagraph* par) {
    std::vector<TWPDrawTextEventMode> out;
    for (const HookLine& l : lines[par]) {
      EXPECT_EQ(l.Width, 2);
      EXPECT_EQ(l.Color, wpClWindowText);
      EXPECT_GT(l.Length, 0);
      out.push_back(l.Mode);
    }
    return out;
  };
  // One frame: the top above the first paragraph, the bottom below the second.
  EXPECT_EQ(modes(a), (std::vector<TWPDrawTextEventMode>{wdtHLine, wdtVLine, wdtVRLine}));
  EXPECT_EQ(modes(b), (std::vector<TWPDrawTextEventMode>{wdtVLine, wdtHBLine, wdtVRLine}));
  EXPECT_EQ(lines[a][1].Length, a->FirstLine->Height);

  // BlFinish on the first splits them into two frames.
  a->Border.Lines.Include(BlFinish);
  lines.clear();
  t.Layout.Text.Paint();
  EXPECT_EQ(modes(a).size(), 4u);
  EXPECT_EQ(modes(b).size(), 4u);
  t.Layout.Text.OnDrawText = nullptr;
  t.Layout.Check();
}

// An object whose painting fails.
class TFailingObject : public TWPObject {
public:
  explicit TFailingObject(TComponent* owner) : TWPObject(owner) {}
  void PaintTo(TCanvas*, const TRect&) override
  {
    ++Attempts;
    throw std::runtime_error("broken picture");
  }
  int Attempts = 0;
};

std::string SavedRtf(TWPRTFTextIo& text)
{
  TMemoryStream stream;
  text.TextSaveFormat = "RTF";
  text.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

TEST(WPRtfPAPaintPage, AnObjectThatFailsToPaintShowsAPlaceholderAndStays)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InitWpReaderUnit();
  WPRegisterReadersAndWriters();
  PaintedText t;
  TWPRTFTextPaint& text = t.Layout.Text;
  t.Layout.AddPar("ab");
  auto* object = new TFailingObject(nullptr);
  object->ObjName = "Picture";
  TTextObj* ref = text.ObjReferenceList.Add(object);
  object->TextObj = ref;
  object->RTFText = &text;
  TAttr attr = text.ActAttr;
  attr.Style.Include(afsIsObject);
  attr.Reference = static_cast<uint32_t>(text.ObjReferenceList.FindReference(ref));
  TParagraph* par = text.FirstPar();
  text.CPPar = par;
  text.CPLine = par->FirstLine;
  text.CPPosition = 2;
  text.InsertTextAtCP(std::string(1, '\1'), attr);
  t.Layouted();
  const std::string before = SavedRtf(text);

  // The canvas's own clip comes back after the object.
  const TRect clip = Rect(0, 0, 500, 200);
  t.Canvas.SelectClipRect(&clip);
  TRegion clipBefore, clipAfter;
  ASSERT_TRUE(t.Canvas.GetClipRegion(clipBefore));
  text.Paint();
  text.Paint();
  ASSERT_TRUE(t.Canvas.GetClipRegion(clipAfter));
  EXPECT_EQ(clipBefore, clipAfter);

  EXPECT_EQ(object->Attempts, 2);
  EXPECT_EQ(text.ObjReferenceList.GetItemObject(static_cast<int>(attr.Reference)), object);
  EXPECT_EQ(SavedRtf(text), before);
  // The placeholder: a frame around the object's place.
  const TLine* line = par->FirstLine;
  const int left = t.TextLeft(par, const_cast<TLine*>(line)) + line->Attrs[0].Width + line->Attrs[1].Width;
  int framed = 0;
  for (int y = line->Top; y < line->Top + line->Height; ++y)
    framed += t.Ink(left, y) ? 1 : 0;
  EXPECT_GT(framed, line->Attrs[2].Height / 2);
  t.Layout.Check();
}

TEST(WPRtfPAPaintPage, WingDingsDrawsItsOwnMarksWithDejaVuSans)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  TFontSpec spec;
  spec.Name = "WingDings";
  spec.Charset = SYMBOL_CHARSET;
  auto font = TFontService::Instance().Font(spec, 16);
  EXPECT_EQ(font->Face().FamilyName(), "DejaVu Sans");
  const TSizedFont::Run run = font->Layout(std::string_view("\xC3\x6C\x41\x42", 4));
  ASSERT_EQ(run.Glyphs.size(), 4u);
  EXPECT_NE(run.Glyphs[0], 0u);  // 195: the line-break arrow
  EXPECT_NE(run.Glyphs[1], 0u);  // 108: the bullet
  EXPECT_NE(run.Glyphs[0], run.Glyphs[1]);
  EXPECT_NE(run.Glyphs[2], run.Glyphs[1]);
  EXPECT_EQ(run.Glyphs[2], run.Glyphs[3]);  // every other byte: the box
  // The face keeps its own code page for its other names.
  spec.Name = "MS Sans Serif";
  spec.Charset = ANSI_CHARSET;
  auto plain = TFontService::Instance().Font(spec, 16);
  EXPECT_NE(plain->Layout("A").Glyphs[0], run.Glyphs[2]);
}

}  // namespace
}  // namespace ampwise
