// Enter, Backspace, Delete and typing that changes a paragraph's height paint only the lines laid
// out again and move the pixels of the lines below: the screen they leave equals a repaint of the
// whole screen.
#include <random>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/model/WPObj.h"

namespace ampwise {
namespace {

// An editing engine on a white image at 96 ppi, undo on, showing a part of `pars` paragraphs of
// random lengths (two bordered ones among them, framed together).
struct RepaintScreen {
  explicit RepaintScreen(unsigned seed) : Image(420, 260, QImage::Format_ARGB32), Layout(rmNormal), Random(seed)
  {
    Image.fill(Qt::white);
    Canvas.SetPixelsPerInch(96);
    TWPRTFTextInput& text = Layout.Text;
    text.SetCanvas(&Canvas);
    text.VisibleWidth = Image.width();
    text.VisibleHeight = Image.height();
    text.UpdateResolution();
    text.EditOptions += wpActivateUndo;
    for (int i = 0; i < 30; ++i) {
      TParagraph* par =
          Layout.AddPar(std::string(static_cast<size_t>(1 + Random() % 140), static_cast<char>('a' + i % 26)) + " z");
      if (i == 9 || i == 10) {
        for (TOneBorderType line : {BlEnabled, BlLeft, BlTop, BlRight, BLBottom})
          par->Border.Lines += line;
        par->SpaceBefore = 120;
      }
    }
    text.ReformatAll();
  }
  // The whole screen painted again.
  QImage Repainted()
  {
    Image.fill(Qt::white);
    Layout.Text.Paint();
    return Image.copy();
  }

  QImage Image;
  TCanvas Canvas{&Image};
  test::InputText Layout;
  std::mt19937 Random;
};

TEST(WpRtfInpRepaint, ChangedLinesPaintedAndTheRestMovedEqualAWholeRepaint)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  int partial = 0;
  for (const unsigned seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RepaintScreen s(seed);
    TWPRTFTextInput& text = s.Layout.Text;
    // The rest of the text reaches below the screen.
    const int first = 5;
    text.TopOffset = text.ParagraphByNumber(first, true)->FirstLine->Top;
    s.Repainted();
    for (int step = 0; step < 50; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      TParagraph* par = text.ParagraphByNumber(first + static_cast<int>(s.Random() % 6), true);
      TLine* last = par->FirstLine;
      while (last->Next)
        last = last->Next;
      auto place = [&](TLine* line, int pos) {
        text.CPPar = par;
        text.CPLine = line;
        text.CPPosition = pos;
      };
      text.AlwaysNewUndolevel();
      text.PaintedLines = -1;
      switch (s.Random() % 5) {
      case 0:
        place(par->FirstLine, 0);
        text.input("\b");
        break;
      case 1:
        place(last, last->Length);
        text.input("\x7f");
        break;
      case 2:
        place(par->FirstLine, static_cast<int>(s.Random() % (par->FirstLine->Length + 1u)));
        text.input("\r");
        break;
      case 3:
        place(last, last->Length);
        for (int i = 0; i < 12; ++i)
          text.input(i % 5 == 4 ? " " : "w");
        break;
      default:
        place(last, last->Length);
        text.input("\r");
        text.input("\b");
        break;
      }
      const QImage painted = s.Image.copy();
      const int paintedLines = text.PaintedLines;
      ASSERT_TRUE(painted == s.Repainted());
      if (paintedLines >= 0 && paintedLines < text.PaintedLines)
        ++partial;
      s.Layout.Check();
    }
  }
  // The steps took the narrow path, not only the whole repaint.
  EXPECT_GT(partial, 15);
}

// A scroll, a selection or a renumbered list still repaint the whole screen; nothing is left of
// the screen before.
TEST(WpRtfInpRepaint, WholeRepaintWhereTheNarrowOneDoesNotApply)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  RepaintScreen s(4);
  TWPRTFTextInput& text = s.Layout.Text;
  text.TopOffset = text.ParagraphByNumber(5, true)->FirstLine->Top;
  s.Repainted();
  TParagraph* par = text.ParagraphByNumber(7, true);
  // A selection deleted by Enter.
  text.CPPar = par;
  text.CPLine = par->FirstLine;
  text.CPPosition = 0;
  text.BlockStartPar = text.BlockEndPar = par;
  text.BlockStartLine = text.BlockEndLine = par->FirstLine;
  text.BlockStartPos = 0;
  text.BlockEndPos = 1;
  text.PaintedLines = -1;
  text.input("\r");
  QImage painted = s.Image.copy();
  EXPECT_TRUE(painted == s.Repainted());
  // Enter on the last line of the screen scrolls.
  TParagraph* bottom = nullptr;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    if (p->FirstLine->Top < text.TopOffset + text.VisibleHeightLayout)
      bottom = p;
  TLine* last = bottom->FirstLine;
  while (last->Next)
    last = last->Next;
  text.CPPar = bottom;
  text.CPLine = last;
  text.CPPosition = last->Length;
  const int top = text.TopOffset;
  text.input("\r");
  text.input("\r");
  EXPECT_NE(text.TopOffset, top);
  painted = s.Image.copy();
  EXPECT_TRUE(painted == s.Repainted());
  s.Layout.Check();
}

// While the lines a keystroke changed are painted, a floating object over them is cut out of the
// clip and painted again afterwards: an object that draws nothing itself keeps what was beneath it.
TEST(WpRtfInpRepaint, ChangedLinesArePaintedAroundAFloatingObject)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  QImage image(420, 200, QImage::Format_ARGB32);
  image.fill(Qt::white);
  TCanvas canvas(&image);
  canvas.SetPixelsPerInch(96);
  test::InputText t(rmNormal);
  TWPRTFTextInput& text = t.Text;
  text.SetCanvas(&canvas);
  text.VisibleWidth = image.width();
  text.VisibleHeight = image.height();
  text.UpdateResolution();
  TTextObj* ref = text.ObjReferenceList.Add(new TWPObject(nullptr));
  ref->Typ = wpotPar;
  ref->Mode = wpwrNone;
  ref->Width = 1440;
  ref->Height = 720;
  TParagraph* par = t.AddPar("\x01" + std::string(20, 'x'));
  par->FirstLine->Attrs[0].Style.Include(afsIsObject);
  par->FirstLine->Attrs[0].Reference = static_cast<uint32_t>(text.ObjReferenceList.FindReference(ref));
  text.ReformatAll();
  text.Paint();
  TLine* line = par->FirstLine;
  ASSERT_EQ(line->Next, nullptr);
  const QRgb magenta = qRgb(255, 0, 255);
  auto magentaInLine = [&] {
    int n = 0;
    for (int y = line->Top; y < line->Top + line->Height; ++y)
      for (int x = 0; x < image.width(); ++x)
        n += image.pixel(x, y) == magenta ? 1 : 0;
    return n;
  };
  for (int y = line->Top; y < line->Top + line->Height; ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, magenta);
  text.CPPar = par;
  text.CPLine = line;
  text.CPPosition = line->Length;
  text.input("y");
  line = par->FirstLine;  // broken again
  ASSERT_EQ(line->Next, nullptr);
  ASSERT_EQ(line->Length, 22);
  // The object is an inch wide (96 pixels); the rest of the line was painted.
  const int kept = magentaInLine();
  EXPECT_GT(kept, 0);
  EXPECT_LE(kept, 96 * line->Height);
  t.Check();
}

}  // namespace
}  // namespace ampwise
