// Rendering an invisible engine into canvas rectangles: flowing lines over calls, turning, the
// restored hook and canvas, and cutting a text into sections.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/RecordingCanvas.h"
#include "richtext/engine/WpRtfInp.h"
#include "richtext/model/WPModelCheck.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"

namespace ampwise {
namespace {

// An engine made by WPFOnCreateRTFObject from the bytes, and a recording canvas to draw on.
struct RenderedText {
  // The readers must be registered before the engine is made, since making it reads the bytes.
  // Writing leaves the stream at its end, hence the rewind.
  explicit RenderedText(std::string_view bytes)
  {
    InitWpReaderUnit();
    InitWPwrtRTFUnit();
    WPRegisterReadersAndWriters();
    TMemoryStream stream;
    stream.WriteString(bytes);
    stream.SetPosition(0);
    Engine.reset(WPFOnCreateRTFObject(nullptr, &stream, nullptr));
  }
  // Lays the text out for the rectangle at 100 percent. The tests call it before they compute
  // expected positions from line tops, heights and baselines.
  void Prepare(const TRect& rect, int angle = 0) { WPFOnCanvasToRTFObject(Engine.get(), &Canvas, rect, angle, 100, 0, true); }
  // All lines in text order, so an index matches the line counter of WPRenderRTFRotated. The
  // pointers belong to the engine and are good only as long as its lines are kept.
  std::vector<TLine*> Lines() const
  {
    std::vector<TLine*> lines;
    for (TParagraph* p = Engine->FirstPar(); p; p = p->Next)
      for (TLine* l = p->FirstLine; l; l = l->Next)
        lines.push_back(l);
    return lines;
  }
  // Where the layout puts the first run of the first line: its left edge and baseline.
  TPoint FirstRunPoint() const
  {
    TWPPaintLineOpt opt;
    TParagraph* par = Engine->FirstPar();
    Engine->CalcLeftRightArea(opt, 0, par->FirstLine, par, 0);
    // Base is used without the line's Top, so this way of finding the point suits the first line
    // only.
    return Point(opt.Text.Left, par->FirstLine->Base);
  }
  std::vector<std::string> Texts() const
  {
    std::vector<std::string> out;
    for (const TRecordedText& t : Canvas.Texts)
      out.push_back(t.Text);
    return out;
  }

  // Declared before Engine so that it is destroyed after it: the engine is handed a pointer to
  // this canvas in Prepare.
  TRecordingCanvas Canvas{600, 600};
  std::unique_ptr<TWPRTFTextInput> Engine;
};

// Replaces the engine's text with the stream's and returns it with "|" between paragraphs. The
// rewind lets a stream be passed that was just written.
std::string Load(TWPRTFTextInput& engine, TMemoryStream& stream)
{
  stream.SetPosition(0);
  engine.Clear();
  engine.LoadFromStream(stream);
  return PlainText(engine);
}

TEST(WpRtfInpRender, RotatedFlowsLinesOverCallsAndTheLastLineComesNext)
{
  RenderedText t("one\r\ntwo\r\nthree");
  t.Prepare(Rect(0, 0, 300, 300));
  const std::vector<TLine*> lines = t.Lines();
  ASSERT_EQ(lines.size(), 3u);
  // Room for two lines: the third line alone does not fit.
  const int height = lines[1]->Top + lines[1]->Height + 4;
  // Guards the setup: the height is the second line's bottom plus 4, and the third line must end
  // at least one pixel below that bottom, or all three might fit.
  ASSERT_GE(lines[2]->Top + lines[2]->Height, height - 3);
  const TRect rect = Rect(20, 30, 320, 30 + height);
  // Goes in as the index of the first line to draw and comes back as the next one. The return
  // value tells whether lines remain.
  int line = 0;
  EXPECT_TRUE(WPRenderRTFRotated(t.Engine.get(), &t.Canvas, rect, 0, 100, line, true, 0, 0, nullptr));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(t.Texts(), (std::vector<std::string>{"one", "two"}));
  t.Canvas.ClearRecords();
  EXPECT_FALSE(WPRenderRTFRotated(t.Engine.get(), &t.Canvas, rect, 0, 100, line, true, 0, 0, nullptr));
  EXPECT_EQ(line, 3);
  EXPECT_EQ(t.Texts(), (std::vector<std::string>{"three"}));
  // The third line starts at the rectangle's top again.
  ASSERT_EQ(t.Canvas.Texts.size(), 1u);
  // Its own Top is left out: the first line drawn in a call begins at the rectangle's top,
  // wherever it stood in the layout.
  EXPECT_EQ(t.Canvas.Texts[0].Start.Y, rect.Top + lines[2]->Base);
  // Past the end nothing is drawn.
  t.Canvas.ClearRecords();
  EXPECT_FALSE(WPRenderRTFRotated(t.Engine.get(), &t.Canvas, rect, 0, 100, line, true, 0, 0, nullptr));
  EXPECT_TRUE(t.Canvas.Texts.empty());
  EXPECT_EQ(CheckModel(*t.Engine), "");
}

TEST(WpRtfInpRender, RotatedPaintsALineTallerThanTheRectangleSoThatLoopsEnd)
{
  RenderedText t("first\r\nsecond\r\nthird");
  t.Prepare(Rect(0, 0, 300, 300));
  // Five pixels hold none of the lines. Each call must still draw one and move on, or a caller
  // looping until nothing remains would not end.
  const TRect rect = Rect(0, 0, 300, 5);
  int line = 0;
  int calls = 0;
  std::vector<std::string> drawn;
  bool remains = true;
  // The limit of ten turns an endless loop into a failed check.
  while (remains && calls < 10) {
    t.Canvas.ClearRecords();
    remains = WPRenderRTFRotated(t.Engine.get(), &t.Canvas, rect, 0, 100, line, true, 0, 0, nullptr);
    ++calls;
    ASSERT_EQ(t.Canvas.Texts.size(), 1u) << calls;
    drawn.push_back(t.Canvas.Texts[0].Text);
  }
  EXPECT_FALSE(remains);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(drawn, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(WpRtfInpRender, AnglesAreWholeDegreesFromOneTo360)
{
  struct Case {
    float angle;
    int escapement;
  };
  // Escapements are tenths of a degree, and a full turn is given as 3600, not 0. -90 becomes 270
  // and so 2700. -0.6 must give 359 degrees; cutting off its fraction first would have made it 0
  // and then 3600.
  const Case cases[] = {{0, 3600}, {360, 3600}, {720, 3600}, {-360, 3600}, {90, 900}, {450, 900},
                        {-90, 2700}, {90.4f, 900}, {-0.6f, 3590}, {1, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    RenderedText t("x");
    t.Prepare(Rect(0, 0, 200, 200));
    int line = 0;
    WPRenderRTFRotated(t.Engine.get(), &t.Canvas, Rect(0, 0, 200, 200), c.angle, 100, line, true, 0, 0, nullptr);
    ASSERT_EQ(t.Canvas.Texts.size(), 1u);
    EXPECT_EQ(t.Canvas.Texts[0].Escapement, c.escapement);
  }
}

TEST(WpRtfInpRender, AngleZeroDrawsUnturnedAtTheRectangleWithTheRunsFont)
{
  RenderedText t("Hello");
  t.Prepare(Rect(0, 0, 300, 300));
  const TPoint run = t.FirstRunPoint();
  const TRect rect = Rect(40, 70, 340, 370);
  int line = 0;
  EXPECT_FALSE(WPRenderRTFRotated(t.Engine.get(), &t.Canvas, rect, 0, 100, line, true, 0, 0, nullptr));
  ASSERT_EQ(t.Canvas.Texts.size(), 1u);
  const TRecordedText& r = t.Canvas.Texts[0];
  EXPECT_EQ(r.Text, "Hello");
  EXPECT_EQ(r.Escapement, 3600);
  EXPECT_EQ(r.Start, Point(rect.Left + run.X, rect.Top + run.Y));
  // With this alignment Start.Y is the baseline, not the top of the glyphs, which is why it is
  // compared with the line's Base.
  EXPECT_EQ(r.Align, TA_BASELINE | TA_UPDATECP);
  EXPECT_EQ(r.BkMode, TRANSPARENT);
  // The face the painter reports for the run, its point size taken as the height.
  const TAttr& attr = t.Engine->FirstPar()->FirstLine->Attrs[0];
  EXPECT_EQ(r.Face, "Arial");
  // A negative height asks for the character height without internal leading. An attribute size of
  // 0 stands for the default size.
  EXPECT_EQ(r.FontHeight, -(attr.Size ? attr.Size : DefaultFontSize));
  // The alignment is reset afterwards.
  EXPECT_EQ(t.Canvas.TextAlign(), 0u);
}

TEST(WpRtfInpRender, TurnedRunsStartWhereTheTurnPutsTheirStart)
{
  RenderedText t("Hello");
  t.Prepare(Rect(0, 0, 300, 300));
  const TPoint run = t.FirstRunPoint();
  const TRect rect = Rect(50, 60, 350, 360);
  struct Case {
    float angle;
    TPoint origin;
    TPoint expected;  // rotation of the run's start about the origin, counter-clockwise on screen
  };
  // The run's offset from the origin (10, 5). With Y growing downwards, a quarter turn to the left
  // maps (dx, dy) to (dy, -dx): an offset of (3, 10) becomes (10, -3). Half a turn negates both.
  const int dx = run.X - 10, dy = run.Y - 5;
  const Case cases[] = {
      {90, Point(10, 5), Point(10 + rect.Left + dy, 5 + rect.Top - dx)},
      {270, Point(10, 5), Point(10 + rect.Left - dy, 5 + rect.Top + dx)},
      {180, Point(10, 5), Point(10 + rect.Left - dx, 5 + rect.Top - dy)},
      // An origin on the baseline right of the run: the run stays left of it.
      {0, Point(run.X + 20, run.Y), Point(rect.Left + run.X, rect.Top + run.Y)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    // The rows share one canvas, so the records of the row before must go or the count of one text
    // fails.
    t.Canvas.ClearRecords();
    int line = 0;
    WPRenderRTFRotated(t.Engine.get(), &t.Canvas, rect, c.angle, 100, line, true, c.origin.X, c.origin.Y, nullptr);
    ASSERT_EQ(t.Canvas.Texts.size(), 1u);
    EXPECT_EQ(t.Canvas.Texts[0].Start, c.expected);
  }
}

// The caret before each character stands where the painter starts that character: in a bordered
// cell and a boxed paragraph, with spacing inside the border and without. Every character is a run
// of its own (bold and plain alternate), so each recorded run start is one glyph position.
TEST(WpRtfInpRender, CaretStandsWhereEachCharacterIsPainted)
{
  // In order: a bordered table cell, a box without spacing, a box with 120 twips (6 points) of
  // spacing, and a centred box, where the line does not start at the left edge.
  const char* cases[] = {
      R"({\rtf1\trowd\clbrdrl\brdrs\brdrw20\clbrdrt\brdrs\clbrdrr\brdrs\clbrdrb\brdrs\cellx4000)"
      R"(\pard\intbl{\b a}b{\b c}d{\b e}\cell\row\pard\par})",
      R"({\rtf1\pard\box\brdrs\brdrw20 {\b a}b{\b c}d{\b e}\par})",
      R"({\rtf1\pard\box\brdrs\brdrw20\brsp120 {\b a}b{\b c}d{\b e}\par})",
      R"({\rtf1\pard\qc\box\brdrs {\b a}b{\b c}d{\b e}\par})",
  };
  for (const char* rtf : cases) {
    SCOPED_TRACE(rtf);
    RenderedText t(rtf);
    t.Prepare(Rect(0, 0, 400, 300));
    int line = 0;
    WPRenderRTFRotated(t.Engine.get(), &t.Canvas, Rect(0, 0, 400, 300), 0, 100, line, true, 0, 0, nullptr);
    TParagraph* par = t.Engine->FirstPar();
    // All five letters must be in one line, since the index below serves both as the position in
    // the line and as the painted run. The length is passed along instead of relying on an ending
    // zero.
    ASSERT_EQ(std::string(par->FirstLine->Chars, par->FirstLine->Length), "abcde");
    std::vector<int> painted;
    // Keeps the five single letters and passes over anything else that was drawn.
    for (const TRecordedText& r : t.Canvas.Texts)
      if (r.Text.size() == 1 && r.Text[0] >= 'a' && r.Text[0] <= 'e')
        painted.push_back(r.Start.X);
    ASSERT_EQ(painted.size(), 5u);
    // A line painted at the area's very edge has its carets one pixel in.
    const int in = std::max(0, std::max(1, t.Engine->PixelUnit) - painted[0]);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(t.Engine->GetXFromCP_Log(par, par->FirstLine, i), painted[static_cast<size_t>(i)] + in)
          << "before " << i;
    // The hit test is the caret's inverse.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(t.Engine->GetCpFrom_LogX(par, par->FirstLine, painted[static_cast<size_t>(i)] + 1), i);
  }
}

TEST(WpRtfInpRender, BorderLinesArePolylinesWithTheBordersPen)
{
  RenderedText t("{\\rtf1\\pard\\box\\brdrs\\brdrw30 framed\\par}");
  t.Prepare(Rect(0, 0, 300, 300));
  int line = 0;
  WPRenderRTFRotated(t.Engine.get(), &t.Canvas, Rect(10, 10, 310, 310), 0, 100, line, true, 0, 0, nullptr);
  // One polyline of two points for each side of the box. The top side is drawn first, which the
  // last check relies on.
  ASSERT_EQ(t.Canvas.Polylines.size(), 4u);
  for (const TRecordedPolyline& p : t.Canvas.Polylines) {
    ASSERT_EQ(p.Points.size(), 2u);
    EXPECT_EQ(p.PenStyle, psSolid);
    EXPECT_GT(p.PenWidth, 0);
    // Unturned: every side is horizontal or vertical.
    EXPECT_TRUE(p.Points[0].X == p.Points[1].X || p.Points[0].Y == p.Points[1].Y);
  }
  // The top line lies above the text's baseline.
  ASSERT_EQ(t.Canvas.Texts.size(), 1u);
  EXPECT_LT(t.Canvas.Polylines[0].Points[0].Y, t.Canvas.Texts[0].Start.Y);
}

TEST(WpRtfInpRender, RenderObjectTurnsAboutTheTextCornerAndStopsAtTheBottom)
{
  RenderedText t("one\r\ntwo\r\nthree");
  const TRect rect = Rect(100, 100, 400, 400);
  t.Prepare(rect, 90);
  const TPoint run = t.FirstRunPoint();
  EXPECT_EQ(WPFOnRenderRTFObject(t.Engine.get(), &t.Canvas, rect, 90, 100, 0, true, nullptr), 0);
  ASSERT_EQ(t.Texts(), (std::vector<std::string>{"one", "two", "three"}));
  // At 90 degrees the text's top-left sits at the rectangle's bottom-left.
  EXPECT_EQ(t.Canvas.Texts[0].Start, Point(rect.Left + run.Y, rect.Bottom - run.X));
  EXPECT_EQ(t.Canvas.Texts[0].Escapement, 900);

  // A rectangle two lines high stops after the line that reaches its bottom.
  const std::vector<TLine*> lines = t.Lines();
  // Two pixels below the second line's bottom, so the third line has no room.
  const TRect low = Rect(0, 0, 300, lines[1]->Top + lines[1]->Height + 2);
  t.Canvas.ClearRecords();
  WPFOnRenderRTFObject(t.Engine.get(), &t.Canvas, low, 360, 100, 0, true, nullptr);
  EXPECT_EQ(t.Texts(), (std::vector<std::string>{"one", "two"}));
}

TEST(WpRtfInpRender, RenderObjectScalesByTheZoomUnlessFullSize)
{
  RenderedText t("{\\rtf1\\pard\\box\\brdrs\\brdrw30 framed\\par}");
  const TRect rect = Rect(10, 20, 610, 620);
  t.Prepare(rect);
  // Taken from the layout at 100 percent; the zoom of 200 must double it only while drawing.
  const TPoint run = t.FirstRunPoint();
  WPFOnRenderRTFObject(t.Engine.get(), &t.Canvas, rect, 0, 200, 0, false, nullptr);
  ASSERT_EQ(t.Canvas.Texts.size(), 1u);
  const TAttr& attr = t.Engine->FirstPar()->FirstLine->Attrs[0];
  EXPECT_EQ(t.Canvas.Texts[0].FontHeight, -2 * (attr.Size ? attr.Size : DefaultFontSize));
  EXPECT_EQ(t.Canvas.Texts[0].Start, Point(rect.Left + 2 * run.X, rect.Top + 2 * run.Y));
  // Unturned border lines: each corner scaled, the left line one pixel right of its edge.
  ASSERT_EQ(t.Canvas.Polylines.size(), 4u);
  // The painter's order is top, then left; both indexes depend on it.
  const TRecordedPolyline& top = t.Canvas.Polylines[0];
  const TRecordedPolyline& left = t.Canvas.Polylines[1];
  EXPECT_EQ(top.Points[0].Y, top.Points[1].Y);
  EXPECT_EQ(left.Points[0].X, top.Points[0].X + 1);
  // Doubling makes each corner's distance from the rectangle even. An odd one would mean that the
  // pen's shift of one pixel had been added to the top line too.
  EXPECT_EQ((top.Points[0].X - rect.Left) % 2, 0);
}

TEST(WpRtfInpRender, SectionKeepsAFirstLineTallerThanTheBox)
{
  RenderedText t("");
  // No line fits into five pixels. The section must take the first line all the same, or a text
  // flowing from box to box would not advance.
  t.Prepare(Rect(0, 0, 300, 5));
  TMemoryStream source, overflow;
  source.WriteString("first\r\nsecond");
  int start = 0, used = 0;
  EXPECT_TRUE(WPFOnLoadRTFSection(t.Engine.get(), nullptr, &overflow, start, &source, used));
  EXPECT_EQ(PlainText(*t.Engine), "first");
  // Five letters and the paragraph end.
  EXPECT_EQ(start, 6);
  // The height reported is that of the line, which may be more than the box offers.
  EXPECT_GT(used, 5);
  RenderedText back("");
  EXPECT_EQ(Load(*back.Engine, overflow), "second");
  EXPECT_EQ(CheckModel(*t.Engine), "");
}

TEST(WpRtfInpRender, HookCanvasAndScrollComeBackAfterAThrow)
{
  RenderedText t("one\r\ntwo");
  t.Prepare(Rect(0, 0, 300, 300));
  // Counts calls of the test's own hook, to tell it from the one that rendering puts in its place
  // for a while.
  int ownHookCalls = 0;
  t.Engine->OnDrawText = [&](TWPRTFTextPaint*, const TWPDrawTextEventPar&, const TRect&, int, int, const char*) {
    ++ownHookCalls;
  };
  t.Engine->TopOffset = 7;
  TCanvas* const canvasBefore = t.Engine->Canvas();
  // Throws as soon as drawing changes the target canvas, so the engine is left in the middle of
  // painting with the hook, canvas and scroll offset replaced.
  t.Canvas.OnChanging = [](TObject*) { throw Exception("target failed"); };
  int line = 0;
  EXPECT_THROW(WPRenderRTFRotated(t.Engine.get(), &t.Canvas, Rect(0, 0, 300, 300), 0, 100, line, true, 0, 0, nullptr),
               Exception);
  // The second renderer runs on the same engine, so what the first throw left behind would show
  // here as well.
  EXPECT_THROW(WPFOnRenderRTFObject(t.Engine.get(), &t.Canvas, Rect(0, 0, 300, 300), 0, 100, 0, true, nullptr),
               Exception);
  // Taken off before the checks, so that later changes to the canvas do not throw.
  t.Canvas.OnChanging = nullptr;
  EXPECT_EQ(t.Engine->Canvas(), canvasBefore);
  EXPECT_EQ(t.Engine->TopOffset, 7);
  ASSERT_TRUE(t.Engine->OnDrawText);
  // Called by hand to prove which function is installed. The count of exactly 1 also shows that
  // neither rendering reached this hook.
  t.Engine->OnDrawText(t.Engine.get(), TWPDrawTextEventPar{}, TRect{}, 0, 0, nullptr);
  EXPECT_EQ(ownHookCalls, 1);
}

TEST(WpRtfInpRender, NestedRenderingKeepsTheOuterCallsTarget)
{
  RenderedText outer("outer one\r\nouter two");
  RenderedText inner("inner");
  outer.Prepare(Rect(0, 0, 300, 300));
  inner.Prepare(Rect(0, 0, 300, 300));
  bool nested = false;
  // Fires while the outer text is being drawn, so the inner rendering starts and ends in the
  // middle of the outer one.
  outer.Canvas.OnChanging = [&](TObject*) {
    if (nested)
      return;
    // Set before the inner call, so that only the first change starts one.
    nested = true;
    int line = 0;
    WPRenderRTFRotated(inner.Engine.get(), &inner.Canvas, Rect(0, 0, 300, 300), 90, 100, line, true, 0, 0, nullptr);
  };
  int line = 0;
  WPRenderRTFRotated(outer.Engine.get(), &outer.Canvas, Rect(5, 5, 305, 305), 0, 100, line, true, 0, 0, nullptr);
  outer.Canvas.OnChanging = nullptr;
  EXPECT_EQ(outer.Texts(), (std::vector<std::string>{"outer one", "outer two"}));
  // The inner text is turned by 90 degrees; had its target or angle stayed in force, outer runs
  // would be missing or show 900.
  for (const TRecordedText& r : outer.Canvas.Texts)
    EXPECT_EQ(r.Escapement, 3600);
  EXPECT_EQ(inner.Texts(), (std::vector<std::string>{"inner"}));
  EXPECT_EQ(line, 2);
}

TEST(WpRtfInpRender, NothingHappensForWhatIsNoEngine)
{
  TMemoryStream stream;
  TRecordingCanvas canvas;
  // used starts at 5 so that the 0 expected below must have been written by the call.
  int start = 0, used = 5, line = 0;
  // The stream stands where the engine belongs: objects of another class are to be turned away
  // without a throw, and so is the null further down.
  EXPECT_FALSE(WPFOnLoadRTFSection(&stream, nullptr, nullptr, start, &stream, used));
  EXPECT_EQ(used, 0);
  EXPECT_EQ(WPFOnRenderRTFObject(&canvas, &canvas, Rect(0, 0, 10, 10), 0, 100, 0, true, nullptr), 0);
  EXPECT_FALSE(WPRenderRTFRotated(nullptr, &canvas, Rect(0, 0, 10, 10), 0, 100, line, true, 0, 0, nullptr));
  WPFOnCanvasToRTFObject(&stream, &canvas, Rect(0, 0, 10, 10), 0, 100, 0, true);
  WPFOnUpdateRTFObject(&canvas, &stream, nullptr);
  EXPECT_TRUE(canvas.Texts.empty());
}

TEST(WpRtfInpRender, WithoutACanvasDeviceNothingIsDrawn)
{
  RenderedText t("text");
  // A plain canvas with no device behind it. The line counter must stay at 0, so that the same
  // lines can still be drawn by a later call.
  TCanvas noDevice;
  int line = 0;
  EXPECT_FALSE(WPRenderRTFRotated(t.Engine.get(), &noDevice, Rect(0, 0, 100, 100), 0, 100, line, true, 0, 0, nullptr));
  EXPECT_TRUE(t.Engine->PaintMode.Contains(prWait));
  EXPECT_EQ(line, 0);
}

TEST(WpRtfInpRender, SectionThatFitsWritesNoOverflow)
{
  RenderedText t("");
  t.Prepare(Rect(0, 0, 300, 300));
  TMemoryStream source, section, overflow;
  source.WriteString("alpha\r\nbeta");
  int start = 0, used = 0;
  EXPECT_FALSE(WPFOnLoadRTFSection(t.Engine.get(), &section, &overflow, start, &source, used));
  EXPECT_EQ(overflow.Size(), 0);
  EXPECT_EQ(start, 10);  // "alpha", its paragraph end, "beta"
  const std::vector<TLine*> lines = t.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The height used is the bottom of the last line, not the height of the box.
  EXPECT_EQ(used, lines[1]->Top + lines[1]->Height);
  EXPECT_GT(used, 0);
  RenderedText back("");
  EXPECT_EQ(Load(*back.Engine, section), "alpha|beta");
  EXPECT_EQ(CheckModel(*t.Engine), "");
}

TEST(WpRtfInpRender, SectionsCutWhereTheBoxEndsAndFlowOn)
{
  const char* const text = "first\r\nsecond\r\nthird\r\nfourth\r\nfifth";
  // The lines as a box of any height lays them out.
  RenderedText probe("");
  // Measures the lines in a box tall enough for all five, so that the cut can be placed from real
  // heights instead of fixed pixels.
  probe.Prepare(Rect(0, 0, 300, 300));
  TMemoryStream all;
  all.WriteString(text);
  int probeStart = 0, probeUsed = 0;
  // Both output streams may be null when only the layout is wanted.
  WPFOnLoadRTFSection(probe.Engine.get(), nullptr, nullptr, probeStart, &all, probeUsed);
  const std::vector<TLine*> probeLines = probe.Lines();
  ASSERT_EQ(probeLines.size(), 5u);
  // The bottom of the second line plus 4 pixels, too little for the third.
  const int twoLines = probeLines[1]->Top + probeLines[1]->Height + 4;
  RenderedText t("");
  t.Prepare(Rect(0, 0, 300, twoLines));

  TMemoryStream source, section, overflow;
  source.WriteString(text);
  int start = 0, used = 0;
  EXPECT_TRUE(WPFOnLoadRTFSection(t.Engine.get(), &section, &overflow, start, &source, used));
  // 5 + 1 + 6 + 1: the end of the last paragraph kept counts as well when text follows it.
  EXPECT_EQ(start, 13);  // "first", "second" and their paragraph ends
  EXPECT_EQ(PlainText(*t.Engine), "first|second");
  EXPECT_EQ(CheckModel(*t.Engine), "");
  RenderedText back("");
  EXPECT_EQ(Load(*back.Engine, section), "first|second");
  EXPECT_EQ(Load(*back.Engine, overflow), "third|fourth|fifth");

  // The overflow flows into the next box.
  TMemoryStream section2, overflow2;
  // start still holds 13 here, yet the section must begin with "third": a stream is taken from its
  // beginning, and the position does not skip into it. Reading the overflow above has not used it
  // up either.
  EXPECT_TRUE(WPFOnLoadRTFSection(t.Engine.get(), &section2, &overflow2, start, &overflow, used));
  EXPECT_EQ(PlainText(*t.Engine), "third|fourth");
  EXPECT_EQ(Load(*back.Engine, overflow2), "fifth");
  EXPECT_EQ(CheckModel(*t.Engine), "");
}

TEST(WpRtfInpRender, SectionFromAnotherEngineStartsAtItsPosition)
{
  RenderedText source("first\r\nsecond\r\nthird");
  source.Prepare(Rect(0, 0, 300, 300));
  RenderedText t("");
  t.Prepare(Rect(0, 0, 300, 300));
  // "first" and its end take 6 positions, and two more letters lead to 8. An engine as the source
  // is read from this position on.
  int start = 8, used = 0;  // "co" of "second"
  TMemoryStream section;
  EXPECT_FALSE(WPFOnLoadRTFSection(t.Engine.get(), &section, nullptr, start, source.Engine.get(), used));
  EXPECT_EQ(PlainText(*t.Engine), "cond|third");
  // "cond", one paragraph end and "third" make 4 + 1 + 5 = 10, added to the position passed in.
  EXPECT_EQ(start, 8 + 10);
  EXPECT_EQ(CheckModel(*t.Engine), "");
  // The source engine is only read from and must still be sound afterwards.
  EXPECT_EQ(CheckModel(*source.Engine), "");
}

}  // namespace
}  // namespace ampwise
