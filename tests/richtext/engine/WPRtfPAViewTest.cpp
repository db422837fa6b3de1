// The view: scrolling against full repaints on an image, the cursor at a point, the caret
// rectangle and the system caret calls, GUI-update posting, selections by position and page, and
// the callers' bad values.
#include <QImage>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/ViewTestSupport.h"

namespace ampwise {
namespace {

using test::LayoutText;
using test::RecordingOwner;

// A text of `lines` numbered paragraphs on an ARGB32 image at 96 ppi in rmNormal.
struct ScrolledText {
  explicit ScrolledText(int lines, int width = 400, int height = 300) : Image(width, height, QImage::Format_ARGB32)
  {
    Image.fill(Qt::white);
    Canvas.SetPixelsPerInch(96);
    TWPRTFTextPaint& e = Layout.Text;
    e.SetCanvas(&Canvas);
    e.VisibleWidth = width;
    e.VisibleHeight = height;
    e.UpdateResolution();
    for (int i = 0; i < lines; ++i)
      Layout.AddPar("Line " + std::to_string(i) + " of a text that is wider than the view, so it scrolls sideways");
    e.ReformatAll();
    e.Paint();
  }
  // The image equals a full repaint at the current offsets.
  void ExpectLikeFullRepaint()
  {
    const QImage scrolled = Image.copy();
    Image.fill(Qt::white);
    Layout.Text.Paint();
    ASSERT_EQ(scrolled, Image) << "top " << Layout.Text.TopOffset << " left " << Layout.Text.LeftOffset;
  }

  RecordingOwner Owner;
  LayoutText Layout{rmNormal, 100, &Owner};
  QImage Image;
  TCanvas Canvas{&Image};
};

TEST(WPRtfPAView, ScrollingMovesPixelsLikeAFullRepaint)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  ScrolledText t(80);
  TWPRTFTextPaint& e = t.Layout.Text;
  ASSERT_GT(e.TextHeightLayout, 3 * e.VisibleHeightLayout);
  struct Step {
    bool vertical;
    TScrollCode code;
    int position;
  };
  const Step steps[] = {{true, scLineDown, 0},  {true, scLineDown, 0},   {true, scPageDown, 0}, {true, scLineUp, 0},
                        {true, scPosition, 37}, {true, scTrack, 500},    {true, scPageUp, 0},   {false, scLineDown, 0},
                        {false, scPageDown, 0}, {false, scLineUp, 0},    {false, scTrack, 50},  {false, scTop, 0},
                        {false, scBottom, 0},   {false, scPageUp, 0},    {false, scPosition, 30}, {true, scBottom, 0},
                        {true, scTop, 0},       {false, scTop, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.vertical << " " << static_cast<int>(s.code) << " " << s.position);
    if (s.vertical)
      e.VNowScroll(s.code, s.position);
    else
      e.HNowScroll(s.code, s.position);
    t.ExpectLikeFullRepaint();
    t.Layout.Check();
  }
  EXPECT_EQ(e.TopOffset, 0);
  EXPECT_EQ(e.LeftOffset, 0);
}

TEST(WPRtfPAView, ScrollLimits)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  ScrolledText t(80);
  TWPRTFTextPaint& e = t.Layout.Text;
  // Up at the top does nothing, not even a paint.
  t.Owner.Calls.clear();
  e.VNowScroll(scLineUp, 0);
  e.HNowScroll(scLineUp, 0);
  EXPECT_EQ(t.Owner.Calls, std::vector<std::string>{});
  // Lines of 16 pixels; an equal thumb position does nothing.
  e.VNowScroll(scLineDown, 0);
  EXPECT_EQ(e.TopOffset, 16);
  EXPECT_GE(t.Owner.Count("PaintStart"), 1);
  EXPECT_EQ(t.Owner.Count("VertRange"), 1);
  t.Owner.Calls.clear();
  e.VNowScroll(scPosition, 16);
  EXPECT_EQ(t.Owner.Calls, std::vector<std::string>{});
  // The end leaves the last line two thirds down; a line further does nothing there.
  e.VNowScroll(scBottom, 0);
  TParagraph* lastPar = e.FirstPar();
  while (lastPar->Next)
    lastPar = lastPar->Next;
  const TLine* last = e.Get_LastLine(lastPar);
  EXPECT_EQ(e.TopOffset, last->Top - 2 * e.VisibleHeightLayout / 3);
  // Horizontally the text's right end stops at the view's right edge.
  e.HNowScroll(scBottom, 0);
  EXPECT_EQ(e.LeftOffset, e.TextWidthLayout - e.VisibleWidthLayout);
  t.ExpectLikeFullRepaint();

  // A page right of 750 on a 1000-pixel view does not scroll sideways.
  ScrolledText wide(3, 1000, 200);
  ASSERT_LT(wide.Layout.Text.TextWidthLayout, 750);
  wide.Layout.Text.HNowScroll(scLineDown, 0);
  wide.Layout.Text.HNowScroll(scBottom, 0);
  EXPECT_EQ(wide.Layout.Text.LeftOffset, 0);

  // Boxes that limit their height and views without scrolling never scroll vertically.
  e.VNowScroll(scTop, 0);
  e.EditBoxModes.Include(wpemLimitTextHeight);
  e.VNowScroll(scPageDown, 0);
  e.VNowScroll(scBottom, 0);
  EXPECT_EQ(e.TopOffset, 0);
  e.EditBoxModes = TWPEditBoxModes();
  e.EditOptions.Include(wpNoVertScrolling);
  e.VNowScroll(scBottom, 0);
  EXPECT_EQ(e.TopOffset, 0);
  e.EditOptions.Exclude(wpNoVertScrolling);
  e.PaintMode.Include(prOnlyPaintLine);
  e.VNowScroll(scBottom, 0);
  EXPECT_EQ(e.TopOffset, 0);
}

TEST(WPRtfPAView, BottomAtTenPercentInTwipsReachesTheEnd)
{
  // 0xFFFFFF pixels at 10 % are about 2.5 billion twips: the view still ends at the last line.
  LayoutText t(rm1440, 10);
  TWPRTFTextPaint& e = t.Text;
  e.VisibleWidth = 200;
  e.VisibleHeight = 100;
  e.UpdateResolution();
  TParagraph* last = nullptr;
  for (int i = 0; i < 400; ++i)
    last = t.AddPar("line " + std::to_string(i));
  e.ReformatAll();
  e.VNowScroll(scBottom, 0);
  const TLine* line = e.Get_LastLine(last);
  EXPECT_GT(e.TopOffset, 0);
  EXPECT_EQ(e.TopOffset, line->Top - line->LayoutValues[0] - 2 * e.VisibleHeightLayout / 3);
  e.VNowScroll(scTop, 0);
  EXPECT_EQ(e.TopOffset, 0);
  t.Check();
}

TEST(WPRtfPAView, CursorAtAPointAndIntoView)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  ScrolledText t(80);
  TWPRTFTextPaint& e = t.Layout.Text;
  TParagraph* second = e.FirstPar()->Next;
  // The point is relative to the visible area; the offsets are added.
  ASSERT_TRUE(e.c_pos(e.GetXFromCP_Log(second, second->FirstLine, 3), second->FirstLine->Top + 1, false, false));
  EXPECT_EQ(e.CPPar, second);
  EXPECT_EQ(e.CPPosition, 3);
  e.VNowScroll(scLineDown, 0);
  ASSERT_TRUE(e.c_pos(e.GetXFromCP_Log(second, second->FirstLine, 3), second->FirstLine->Top + 1 - 16, false, false));
  EXPECT_EQ(e.CPPar, second);
  // Clicking the line cut at the bottom scrolls it into view.
  const int bottomY = e.VisibleHeightLayout - 2;
  ASSERT_TRUE(e.c_pos(10, bottomY, true, false));
  EXPECT_GE(e.TopOffset + e.VisibleHeightLayout, e.CPLine->Top + e.CPLine->Height);
  t.ExpectLikeFullRepaint();
  EXPECT_FALSE([&] {
    e.PaintMode.Include(prOnlyPaintLine);
    const bool r = e.c_pos(0, 0, false, false);
    e.PaintMode.Exclude(prOnlyPaintLine);
    return r;
  }());

  // ShowCursor brings a line far below into view and reports the cursor.
  TParagraph* far = e.FirstPar();
  for (int i = 0; i < 60; ++i)
    far = far->Next;
  e.CPPar = far;
  e.CPLine = far->FirstLine;
  e.CPPosition = 0;
  t.Owner.Calls.clear();
  e.ShowCursor();
  EXPECT_GE(e.TopOffset + e.VisibleHeightLayout, far->FirstLine->Top + far->FirstLine->Height);
  EXPECT_LE(e.TopOffset, far->FirstLine->Top);
  EXPECT_GE(t.Owner.Count("CursorMoved"), 1);
  t.ExpectLikeFullRepaint();
  // And back up to the first line.
  e.CPPar = e.FirstPar();
  e.CPLine = e.CPPar->FirstLine;
  e.ShowCursor();
  EXPECT_EQ(e.TopOffset, 0);
  t.ExpectLikeFullRepaint();
  // The caret far right scrolls the view so that it ends a third inside.
  e.CPPosition = e.CPLine->Length;
  e.ShowCursor();
  EXPECT_GT(e.LeftOffset, 0);
  EXPECT_LE(e.CaretX - e.LeftOffset, e.VisibleWidthLayout);
  t.ExpectLikeFullRepaint();
}

TEST(WPRtfPAView, ALineTallerThanTheWindowGoesToTheTop)
{
  LayoutText t(rmNormal);
  TWPRTFTextPaint& e = t.Text;
  e.VisibleWidth = 300;
  e.VisibleHeight = 60;
  e.UpdateResolution();
  for (int i = 0; i < 10; ++i)
    t.AddPar("small");
  TAttr big = e.ActAttr;
  big.Size = 120;
  TParagraph* tall = t.AddPar("Big", &big);
  e.ReformatAll();
  ASSERT_GT(tall->FirstLine->Height, e.VisibleHeightLayout);
  e.CPPar = tall;
  e.CPLine = tall->FirstLine;
  e.CPPosition = 1;
  e.ShowCursor();
  EXPECT_EQ(e.TopOffset, tall->FirstLine->Top);
  t.Check();
}

TEST(WPRtfPAView, CaretRectangle)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  TWPRTFTextPaint& e = t.Text;
  e.VisibleWidth = 600;
  e.VisibleHeight = 400;
  e.UpdateResolution();
  TParagraph* par = t.AddPar("abc");
  TParagraph* merge = t.AddPar("merge");
  e.ReformatAll();
  TLine* line = par->FirstLine;
  e.CPPar = par;
  e.CPLine = line;
  e.CPPosition = 1;
  e.Calc_CursorYH();
  // A character: insert-mode width, on the baseline, inside the line.
  EXPECT_EQ(e.CaretX, e.GetXFromCP_Log(par, line, 1));
  EXPECT_EQ(e.CaretWidth, 1);
  EXPECT_GT(e.CaretHeight, 0);
  EXPECT_LE(e.CaretHeight, line->Height);
  EXPECT_EQ(e.CaretY, std::max(line->Top, line->Top + line->Base - e.CaretHeight));
  const int charHeight = e.CaretHeight;
  // Overwrite mode covers the character.
  e.Inserting = false;
  e.Calc_CursorYH();
  EXPECT_EQ(e.CaretWidth, line->Attrs[1].Width);
  e.Inserting = true;
  // A caret width set by the control, in pixels.
  e.CaretPixelWidth = 2;
  e.Calc_CursorYH();
  EXPECT_EQ(e.CaretWidth, e.ScreenToTwip(2));
  e.CaretPixelWidth = 0;
  // A line end: the font's base at most, so never below the baseline.
  e.CPPosition = line->Length;
  e.Calc_CursorYH();
  EXPECT_EQ(e.CaretX, e.GetXFromCP_Log(par, line, line->Length));
  EXPECT_LE(e.CaretHeight, line->Base);
  EXPECT_EQ(e.CaretY + e.CaretHeight, line->Top + line->Base);
  // A character of width 0 keeps the height before it.
  e.CaretHeight = 77;
  line->Attrs[2].Width = 0;
  e.CPPosition = 2;
  e.Calc_CursorYH();
  EXPECT_EQ(e.CaretHeight, 77);
  line->Attrs[2].Width = line->Attrs[1].Width;
  // An object: two pixels wide, one pixel to the left, as high as the line's base.
  line->Attrs[0].Style.Include(afsIsObject);
  e.CPPosition = 0;
  e.Calc_CursorYH();
  EXPECT_EQ(e.CaretWidth, e.ScreenToTwip(2));
  EXPECT_EQ(e.CaretX, e.GetXFromCP_Log(par, line, 0) - e.PixelUnit);
  EXPECT_EQ(e.CaretHeight, line->Base);
  line->Attrs[0].Style.Exclude(afsIsObject);
  EXPECT_NE(charHeight, 0);
  // A merge-command paragraph: the whole line across the visible width.
  merge->Prop.Include(paprIsMergeCommandStart);
  e.CPPar = merge;
  e.CPLine = merge->FirstLine;
  e.CPPosition = 0;
  e.Calc_CursorYH();
  EXPECT_EQ(e.CaretX, e.ScreenToTwip(e.LeftPageArea));
  EXPECT_EQ(e.CaretY, merge->FirstLine->Top);
  EXPECT_EQ(e.CaretHeight, merge->FirstLine->Height);
  EXPECT_EQ(e.CaretWidth, e.VisibleWidthLayout);
}

TEST(WPRtfPAView, SystemCaretCalls)
{
  RecordingOwner owner;
  LayoutText t(rmNormal, 100, &owner);
  TWPRTFTextPaint& e = t.Text;
  e.CaretX = 20;
  e.CaretY = 30;
  e.CaretWidth = 1;
  e.CaretHeight = 12;
  e.XBorder = 2;
  e.YBorder = 3;
  e.LeftOffset = 5;
  e.TopOffset = 10;
  TCaret caret(&owner, &e);
  owner.Calls.clear();
  // Not visible yet: nothing.
  caret.SetActive(true);
  EXPECT_EQ(owner.Calls, std::vector<std::string>{});
  caret.SetActive(false);
  caret.SetVisible(true);
  caret.SetActive(true);
  EXPECT_EQ(owner.Calls, (std::vector<std::string>{"CreateCaret 3x16", "SetCaretPos 0,0", "ShowCaret"}));
  owner.Calls.clear();
  // The engine's caret: place with offsets and borders; a new size re-creates it.
  caret.UpdatePos();
  EXPECT_EQ(owner.Calls,
            (std::vector<std::string>{"DestroyCaret", "CreateCaret 1x12", "ShowCaret", "SetCaretPos 17,23"}));
  owner.Calls.clear();
  // A height of 3 becomes 4.
  e.CaretHeight = 3;
  caret.UpdatePos();
  EXPECT_EQ(owner.Calls,
            (std::vector<std::string>{"DestroyCaret", "CreateCaret 1x4", "ShowCaret", "SetCaretPos 17,23"}));
  owner.Calls.clear();
  // Without the focus the caret is made but not created, moved or shown.
  owner.Focus = false;
  caret.SetActive(false);
  caret.SetActive(true);
  caret.UpdatePos();
  EXPECT_EQ(owner.Calls, (std::vector<std::string>{"DestroyCaret", "DestroyCaret"}));
  EXPECT_TRUE(caret.GetMade());
  owner.Calls.clear();
  // Disabled destroys it and keeps it away.
  owner.Focus = true;
  caret.SetDisabled(true);
  caret.SetActive(true);
  EXPECT_EQ(owner.Calls, std::vector<std::string>{"DestroyCaret"});
  EXPECT_FALSE(caret.GetMade());
}

TEST(WPRtfPAView, UpdateGUIPostsOnce)
{
  RecordingOwner owner;
  LayoutText t(rmNormal, 100, &owner);
  TWPRTFTextPaint& e = t.Text;
  e.PendingGUIUpdate = 0;
  e.GUIPostFailed = false;
  owner.Calls.clear();
  EXPECT_TRUE(e.UpdateGUI(1));
  EXPECT_FALSE(e.UpdateGUI(3));
  EXPECT_FALSE(e.UpdateGUI(8));
  e.EditState();
  EXPECT_EQ(owner.Calls, std::vector<std::string>{"Post 1029"});
  EXPECT_EQ(e.PendingGUIUpdate, 15);
  // The control read and cleared the set: the next flag posts again.
  e.PendingGUIUpdate = 0;
  EXPECT_TRUE(e.UpdateGUI(4));
  EXPECT_EQ(owner.Count("Post"), 2);
  // Without a window the post fails and is tried again with the next flag.
  owner.Window = false;
  e.PendingGUIUpdate = 0;
  EXPECT_FALSE(e.UpdateGUI(1));
  EXPECT_FALSE(e.UpdateGUI(1));
  EXPECT_EQ(owner.Count("Post"), 4);
  owner.Window = true;
  EXPECT_TRUE(e.UpdateGUI(2));
  EXPECT_FALSE(e.UpdateGUI(2));
  EXPECT_EQ(owner.Count("Post"), 5);
  // Printing posts nothing.
  e.PendingGUIUpdate = 0;
  e.PaintMode.Include(prOnlyPaintLine);
  EXPECT_FALSE(e.UpdateGUI(1));
  EXPECT_EQ(owner.Count("Post"), 5);
}

TEST(WPRtfPAView, SelectionHalvesAndMarks)
{
  LayoutText t(rm1440);
  TWPRTFTextPaint& e = t.Text;
  TParagraph* first = t.AddPar("abc");
  TParagraph* second = t.AddPar("defg");
  e.ReformatAll();
  e.SetSelPos(1);
  EXPECT_FALSE(e.Selected());
  e.SetSelLen(4);
  ASSERT_TRUE(e.Selected());
  int pos = 0, len = 0;
  EXPECT_TRUE(e.GetSelPosLen(pos, len));
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(len, 4);
  EXPECT_TRUE(first->FirstLine->State.Contains(listIsSelected));
  EXPECT_TRUE(second->FirstLine->State.Contains(listIsSelected));
  EXPECT_EQ(e.CPPar, second);
  EXPECT_EQ(e.CPPosition, 1);
  // Once both were given, each half applies at once.
  e.SetSelPos(5);
  EXPECT_TRUE(e.GetSelPosLen(pos, len));
  EXPECT_EQ(pos, 5);
  EXPECT_FALSE(first->FirstLine->State.Contains(listIsSelected));
  // (0, 0) clears; past the end selects to the end.
  e.SetSelPosLen(0, 0);
  EXPECT_FALSE(e.Selected());
  EXPECT_FALSE(second->FirstLine->State.Contains(listIsSelected));
  e.SetSelPosLen(6, 1000);
  EXPECT_TRUE(e.GetSelPosLen(pos, len));
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(len, 2);
  t.Check();
}

TEST(WPRtfPAView, SectionPages)
{
  LayoutText t(rm1440);
  TWPRTFTextPaint& e = t.Text;
  for (int i = 0; i < 150; ++i)
    t.AddPar("page line " + std::to_string(i));
  e.ReformatAll();
  ASSERT_GE(t.PageStarts(), 3);
  // The lines of page 1, and the flat range they cover.
  std::vector<const TLine*> page1;
  int page = 0, flat = 0, from = -1, to = -1;
  for (TParagraph* p = e.FirstPar(); p; p = p->Next) {
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      if (l->State.Contains(listAutoNewPage) && p != e.FirstPar())
        ++page;
      if (page == 1) {
        page1.push_back(l);
        if (from < 0)
          from = flat;
        to = flat + l->Length;
      }
      flat += l->Length;
    }
    ++flat;
  }
  ASSERT_FALSE(page1.empty());
  for (auto [a, b] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{1, 1}}) {
    SCOPED_TRACE(testing::Message() << a << " " << b);
    int start = 0, end = 0;
    ASSERT_TRUE(e.GetSectionPages(a, b, start, end));
    EXPECT_EQ(start, from);
    EXPECT_EQ(end, to);
    EXPECT_EQ(e.BlockStartLine, page1.front());
    EXPECT_EQ(e.BlockEndLine, page1.back());
    EXPECT_EQ(e.CPLine, page1.back());
    EXPECT_FALSE(e.FirstPar()->FirstLine->State.Contains(listIsSelected));
    EXPECT_TRUE(page1.front()->State.Contains(listIsSelected));
    t.Check();
  }
  int start = 0, end = 0;
  EXPECT_FALSE(e.GetSectionPages(1000, 2000, start, end));
  EXPECT_FALSE(e.Selected());
}

// Points, positions and pages come from callers: extremes are clamped, nothing breaks.
TEST(WPRtfPAView, BadValuesFromCallers)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  ScrolledText t(40);
  TWPRTFTextPaint& e = t.Layout.Text;
  const int values[] = {INT_MIN, -1, 0, 1, INT_MAX};
  for (int a : values) {
    for (int b : values) {
      SCOPED_TRACE(testing::Message() << a << " " << b);
      e.c_pos(a, b, true, false);
      TParagraph* par = nullptr;
      TLine* line = nullptr;
      e.Get_Lin_from_Y(par, line, a, b);
      ASSERT_NE(line, nullptr);
      const int pos = e.GetCpFrom_LogX(par, line, a);
      ASSERT_GE(pos, 0);
      ASSERT_LE(pos, line->Length);
      e.SetSelPosLen(a, b);
      e.SetSelectedPages(a, b);
      for (int code = 0; code <= 9; ++code) {
        e.VNowScroll(static_cast<TScrollCode>(code), a);
        e.HNowScroll(static_cast<TScrollCode>(code), b);
      }
      ASSERT_GE(e.TopOffset, 0);
      ASSERT_GE(e.LeftOffset, 0);
      ASSERT_LE(e.TopOffset, std::max(0, e.TextHeightLayout));
      ASSERT_LE(e.LeftOffset, std::max(0, e.TextWidthLayout));
      t.Layout.Check();
    }
  }
  t.ExpectLikeFullRepaint();
}

}  // namespace
}  // namespace ampwise
