// The view half of TWPRTFTextPaint: scrolling with minimal repainting, placing the cursor at a
// point, the caret rectangle, GUI-update notification and selections by flat position and page.
#include <algorithm>
#include <climits>

#include "platform/core/SysUtils.h"
#include "richtext/engine/WPRtfPA.h"

namespace ampwise {

namespace {

// Scroll amounts reach 0xFFFFFF pixels, which in layout units can exceed 32 bits (twips at a small
// zoom): conversions run in 64 bits, rounding halves away from zero, and callers clamp.
int64_t MulDiv64(int64_t value, int64_t numerator, int64_t denominator)
{
  // Guards the division; the value then comes back unscaled.
  if (denominator <= 0)
    return value;
  const int64_t product = value * numerator;
  // Half the denominator is added to the magnitude, so both signs round alike: 5 * 1 / 2 gives 3
  // and -5 * 1 / 2 gives -3.
  return product >= 0 ? (product + denominator / 2) / denominator : -((-product + denominator / 2) / denominator);
}

int ClampToInt(int64_t value)
{
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Offsets stay far enough from the int range that adding a line height or a visible size is safe.
constexpr int64_t MaxOffset = INT_MAX / 2;

// The text's last line.
TLine* LastTextLine(TWPRTFTextPaint& e)
{
  // Walks the whole paragraph list, so the cost grows with the text. An empty text gives null.
  TParagraph* par = e.FirstPar();
  while (par && par->Next)
    par = par->Next;
  return par ? e.Get_LastLine(par) : nullptr;
}

}  // namespace

// Layout units from screen pixels and back, in 64 bits.
static int64_t LayoutFromPixels(const TWPRTFTextPaint& e, int64_t pixels)
{
  // In the 1440 mode 16 pixels are 240 units at 96 pixels per inch if TwipsPer1440 is 1440.
  // Otherwise the zoom decides: at 50 percent 16 pixels cover 32 units, and with zoom off or not
  // positive a unit is a pixel.
  if (e.Rm1440)
    return MulDiv64(pixels, e.TwipsPer1440, std::max(1, e.ScreenPixelsPerInch));
  if (e.Zoom == 100 || e.ZoomOff || e.Zoom <= 0)
    return pixels;
  return MulDiv64(pixels, 100, e.Zoom);
}

// Screen pixels of a layout distance; `exact` tells whether the distance is a whole number of pixels
// (only then can the pixels already on the canvas be moved instead of painted again).
static int64_t PixelsFromLayout(const TWPRTFTextPaint& e, int64_t layout, bool* exact = nullptr)
{
  // The same ratio as in LayoutFromPixels, turned round. At zoom 150 a distance of 10 is exactly
  // 15 pixels, while 5 is 7.5, rounded to 8 and reported as not exact.
  int64_t numerator = 1, denominator = 1;
  if (e.Rm1440) {
    numerator = std::max(1, e.ScreenPixelsPerInch);
    denominator = std::max(1, e.TwipsPer1440);
  } else if (!(e.Zoom == 100 || e.ZoomOff || e.Zoom <= 0)) {
    numerator = e.Zoom;
    denominator = 100;
  }
  if (exact)
    *exact = (layout * numerator) % denominator == 0;
  return MulDiv64(layout, numerator, denominator);
}

// ---- Callbacks into the control -----------------------------------------------------------

void TWPRTFTextPaint::NotifyPaintStart()
{
  // An event handler takes the place of the control's own method; the two are not both called. The
  // other notifications follow the same rule.
  if (OnPaintStart)
    OnPaintStart(Owner());
  else
    OwnerControl().PaintStart();
}

void TWPRTFTextPaint::NotifyPaintEnd()
{
  if (OnPaintEnd)
    OnPaintEnd(Owner());
  else
    OwnerControl().PaintEnd();
}

void TWPRTFTextPaint::NotifyCursorMoved()
{
  if (OnCursorMoved)
    OnCursorMoved(Owner());
  else
    OwnerControl().CursorMoved();
}

// Reports the text's size in screen units, not in layout units.
void TWPRTFTextPaint::NotifyRanges(bool vertical, bool horizontal)
{
  if (vertical) {
    if (OnVertRange)
      OnVertRange(Owner(), TextHeightScreen);
    else
      OwnerControl().VertRangeChanged(TextHeightScreen);
  }
  if (horizontal) {
    if (OnHorzRange)
      OnHorzRange(Owner(), TextWidthScreen);
    else
      OwnerControl().HorzRangeChanged(TextWidthScreen);
  }
}

// Gathers the requested flags and posts one message for all of them. While flags are pending,
// further calls only add theirs, unless the last post failed, in which case posting is tried
// again. The result is true only for the call that posted.
bool TWPRTFTextPaint::UpdateGUI(int what)
{
  if (PaintMode.Contains(prOnlyPaintLine))
    return false;
  const bool wasEmpty = PendingGUIUpdate == 0;
  PendingGUIUpdate |= what;
  if (!wasEmpty && !GUIPostFailed)
    return false;
  const bool posted = OwnerControl().PostMessage(WPUpdateGUIMessage);
  GUIPostFailed = !posted;
  return posted;
}

// ---- Scrolling ----------------------------------------------------------------------------

void TWPRTFTextPaint::VNowScroll(TScrollCode code, int position)
{
  if (PaintMode.Contains(prOnlyPaintLine))
    return;
  // Needed because scroll_up does not stop at the end of the text itself; the offset is added in
  // 64 bits so that it cannot overflow.
  const bool atEnd = static_cast<int64_t>(TopOffset) + VisibleHeightLayout >= TextHeightLayout;
  switch (code) {
    case scLineUp:
      scroll_down(16);
      break;
    case scLineDown:
      if (!atEnd)
        scroll_up(16);
      break;
    case scPageUp:
      scroll_down(VisibleHeight);
      break;
    case scPageDown:
      if (!atEnd)
        scroll_up(VisibleHeight);
      break;
    case scPosition:
    case scTrack: {
      // The position is an absolute offset in layout units, and the scroll methods take a distance
      // in pixels. A distance that rounds to 0 pixels is ignored.
      const int64_t pixels = PixelsFromLayout(*this, static_cast<int64_t>(position) - TopOffset);
      if (pixels > 0)
        scroll_up(ClampToInt(pixels));
      else if (pixels < 0)
        scroll_down(ClampToInt(-pixels));
      break;
    }
    case scTop:  // one pixel more than the rounded offset reaches 0 at every zoom
      scroll_down(ClampToInt(PixelsFromLayout(*this, TopOffset) + 1));
      break;
    case scBottom:
      // Larger than any window, so scroll_up takes its big-jump branch and settles on the last
      // line.
      scroll_up(0xFFFFFF);
      break;
    default:
      break;
  }
}

void TWPRTFTextPaint::HNowScroll(TScrollCode code, int position)
{
  if (PaintMode.Contains(prOnlyPaintLine))
    return;
  // Three quarters of the width, so a quarter of the old view stays in sight: 800 pixels move by
  // 600.
  const int page = VisibleWidth - VisibleWidth / 4;
  switch (code) {
    case scLineUp:
      // The scroll methods are named after the way the text moves. Going towards the line start
      // moves the text right and makes LeftOffset smaller.
      scroll_right(16);
      break;
    case scLineDown:
      scroll_left(16);
      break;
    case scPageUp:
      scroll_right(page);
      break;
    case scPageDown:
      scroll_left(page);
      break;
    case scPosition:
    case scTrack: {
      const int64_t pixels = PixelsFromLayout(*this, static_cast<int64_t>(position) - LeftOffset);
      if (pixels > 0)
        scroll_left(ClampToInt(pixels));
      else if (pixels < 0)
        scroll_right(ClampToInt(-pixels));
      break;
    }
    case scTop:
      scroll_right(ClampToInt(PixelsFromLayout(*this, LeftOffset) + 1));
      break;
    case scBottom:
      // scroll_left itself stops at the text's right end, so an excessive distance does no harm.
      scroll_left(0xFFFFFF);
      break;
    default:
      break;
  }
}

// Moves what the canvas shows by (dx, dy) pixels and paints the uncovered part, or everything.
void TWPRTFTextPaint::ScrollPixels(int dx, int dy, bool fullRepaint)
{
  ScrollFrame(dx, dy);
  // A picture fixed to the window stays where it is while the text moves over it: moved pixels
  // would carry it along.
  const bool fixedBackground = BackgroundPicture && !BackgroundScrolls;
  // The caller has already changed the offsets, so a full repaint shows the new position. It is
  // used wherever the pixels on the canvas are missing, may not be moved or are not being kept up
  // to date.
  if (fullRepaint || !FCanvas || PaintMode.Contains(prTransparent) || fixedBackground || PaintingOff ||
      ScreenUpdatesOff || LockedUpdates || FastMode || PaintMode.Contains(prWait)) {
    MoveObjects();
    Repaint();
    return;
  }
  TRect client{0, 0, VisibleWidth, VisibleHeight};
  TRect clip = client;
  if (ClipActive)
    clip = TRect{std::max(clip.Left, ClipRect.Left), std::max(clip.Top, ClipRect.Top),
                 std::min(clip.Right, ClipRect.Right), std::min(clip.Bottom, ClipRect.Bottom)};
  // The scrolled area is limited to the active clip, and the part returned is the one that has no
  // valid pixels yet. Objects move first, before that strip is painted.
  const TRect uncovered = FCanvas->ScrollDC(dx, dy, client, clip);
  MoveObjects();
  PaintStrip(uncovered);
}

void TWPRTFTextPaint::PaintStrip(const TRect& strip)
{
  // An empty strip is accepted, so callers need not test what a scroll has uncovered.
  if (!FCanvas || strip.Right <= strip.Left || strip.Bottom <= strip.Top)
    return;
  // Lines reaching out of the strip must not be drawn twice over the pixels beside it.
  TCanvas& c = *FCanvas;
  // The strip is in pixels, so the clip is set while one unit is one pixel. The former mapping
  // mode must be back before Paint_Rec, which paints in it.
  const int mapMode = c.SetMapMode(MM_TEXT);
  const bool hadClip = c.HasClipRegion();
  const TRect oldClip = c.ClipRect();
  c.IntersectClipRect(strip);
  c.SetMapMode(mapMode);
  // Takes the height before the width.
  Paint_Rec(strip.Left, strip.Top, strip.Bottom - strip.Top, strip.Right - strip.Left);
  c.SetMapMode(MM_TEXT);
  // The old clip was read in pixels, so it is also set in pixels; without one, clipping is
  // removed.
  c.SelectClipRect(hadClip ? &oldClip : nullptr);
  c.SetMapMode(mapMode);
}

// Tries to show a layout change by moving pixels and painting the changed lines. False means that
// nothing was painted and the caller must repaint; true means that the screen is up to date.
bool TWPRTFTextPaint::PaintLayoutChange()
{
  const TLayoutChange& change = LayoutChange;
  if (!change.Any || change.Whole || !change.Confined)
    return false;
  // Only where a layout unit is a pixel, the text lies on plain ground and nothing floats over
  // the lines or marks them across paragraphs.
  const bool pixels = !Rm1440 && (Zoom == 100 || ZoomOff || Zoom <= 0);
  if (!pixels || !FCanvas || PaintingOff || ScreenUpdatesOff || LockedUpdates || FastMode || InFullReformat ||
      PaintMode.Contains(prWait) || PaintMode.Contains(prOnlyPaintLine) || PaintMode.Contains(prTransparent) ||
      PaintMode.Contains(prWhiteIsTransparent) || PaintMode.Contains(prUsePageBreaks) || !LayoutMargins.Empty() ||
      BlockStartPar || HighlightRect.Width() > 0 || FloatingObjectsPresent())
    return false;
  // A change that begins above the window is left to a full repaint.
  const int64_t top = static_cast<int64_t>(change.From) - TopOffset;
  if (top < 0)
    return false;
  const int bottom = VisibleHeight;
  if (top >= bottom)
    return true;  // nothing on the screen changed
  TRect client{0, 0, VisibleWidth, bottom};
  if (ClipActive)
    client = TRect{std::max(client.Left, ClipRect.Left), std::max(client.Top, ClipRect.Top),
                   std::min(client.Right, ClipRect.Right), std::min(client.Bottom, ClipRect.Bottom)};
  // INT_MAX means that no lines below were merely moved. `moved` is where such lines stand now and
  // `movedOld` where they stood on the canvas. If the text grew by 20 and they now begin at 160,
  // they were at 140, and everything from 140 down is moved by 20.
  const int64_t moved = change.MovedFrom == INT_MAX ? bottom : static_cast<int64_t>(change.MovedFrom) - TopOffset;
  const int64_t movedOld = moved - change.Shift;
  int laidOutBottom = bottom;
  TRect uncovered;
  if (moved < bottom && movedOld < bottom && change.Shift != 0) {
    // The lines below the laid-out ones keep their pixels, moved by the shift.
    const int scrollTop = static_cast<int>(std::min(moved, movedOld));
    uncovered = FCanvas->ScrollDC(0, change.Shift, TRect{client.Left, scrollTop, client.Right, bottom}, client);
    laidOutBottom = static_cast<int>(moved);
  } else if (moved < bottom && change.Shift == 0) {
    // Without a shift the lines below are still right, and painting stops above them.
    laidOutBottom = static_cast<int>(moved);
  }
  PaintStrip(TRect{client.Left, static_cast<int>(top), client.Right, laidOutBottom});
  // What the move uncovered below the laid-out lines (a strip at the bottom when the text moved up).
  if (uncovered.Top < laidOutBottom)
    uncovered.Top = laidOutBottom;
  // When the text grew, the uncovered part lies among the lines just painted and is now empty.
  // When it shrank by 20 in a window 600 high, the strip from 580 to 600 remains.
  PaintStrip(uncovered);
  return true;
}

// Moves the text up, so TopOffset grows. A negative amount goes the other way, limited to the
// current offset. The offset is set first, then the canvas follows between the paint
// notifications, and the cursor is checked last.
void TWPRTFTextPaint::scroll_up(int pixels)
{
  if (PaintMode.Contains(prNoScrolling) || EditOptions.Contains(wpNoVertScrolling) ||
      EditBoxModes.Contains(wpemLimitTextHeight) || EditBoxModes.Contains(wpemCheckTextFlow))
    return;
  int64_t amount = pixels;
  if (amount < 0)
    amount = std::max<int64_t>(amount, -PixelsFromLayout(*this, TopOffset));
  const int oldTop = TopOffset;
  int64_t top = std::clamp<int64_t>(oldTop + LayoutFromPixels(*this, amount), 0, MaxOffset);
  if (amount > VisibleHeight) {
    // A big jump lands on a line start; at the end the last line stays two thirds down.
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    Get_Lin_from_Y(par, line, 0, static_cast<int>(top));
    if (line && line == LastTextLine(*this))
      top = std::max<int64_t>(0, static_cast<int64_t>(line->Top) - line->LayoutValues[0] - 2 * VisibleHeightLayout / 3);
    else if (line)
      top = line->Top;
  }
  if (top == oldTop)
    return;
  TopOffset = static_cast<int>(top);
  bool exact = true;
  const int64_t moved = PixelsFromLayout(*this, top - oldTop, &exact);
  NotifyPaintStart();
  // A distance that is not a whole number of pixels would leave the moved text beside its true
  // place, so everything is painted then, as it is when nothing of the old view remains.
  ScrollPixels(0, ClampToInt(-moved), !exact || std::abs(moved) >= VisibleHeight);
  NotifyRanges(true, false);
  NotifyPaintEnd();
  CheckCursor();
}

void TWPRTFTextPaint::scroll_down(int pixels)
{
  if (TopOffset <= 0 || PaintMode.Contains(prNoScrolling) || EditOptions.Contains(wpNoVertScrolling) ||
      EditBoxModes.Contains(wpemLimitTextHeight) || EditBoxModes.Contains(wpemCheckTextFlow))
    return;
  const int oldTop = TopOffset;
  // Limited at both ends: the text cannot go below its top, and a negative amount has no effect.
  const int64_t top = std::clamp<int64_t>(oldTop - LayoutFromPixels(*this, pixels), 0, oldTop);
  if (top == oldTop)
    return;
  TopOffset = static_cast<int>(top);
  bool exact = true;
  const int64_t moved = PixelsFromLayout(*this, oldTop - top, &exact);
  NotifyPaintStart();
  ScrollPixels(0, ClampToInt(moved), !exact || moved >= VisibleHeight);
  NotifyRanges(true, false);
  NotifyPaintEnd();
  CheckCursor();
}

void TWPRTFTextPaint::scroll_left(int pixels)
{
  if (PaintMode.Contains(prNoScrolling) || EditOptions.Contains(wpNoHorzScrolling) ||
      EditBoxModes.Contains(wpemLimitTextWidth))
    return;
  // The text's right end may not come left of the visible width.
  const int64_t rightEnd = LayoutFromPixels(*this, LeftPageArea) - LeftOffset + static_cast<int64_t>(TextWidthLayout);
  const int64_t delta = std::min(LayoutFromPixels(*this, pixels), rightEnd - VisibleWidthLayout);
  if (delta <= 0)
    return;
  const int oldLeft = LeftOffset;
  LeftOffset = static_cast<int>(std::min<int64_t>(oldLeft + delta, MaxOffset));
  bool exact = true;
  // Measured from the offset actually set, since the limits may have shortened the request.
  const int64_t moved = PixelsFromLayout(*this, LeftOffset - oldLeft, &exact);
  NotifyPaintStart();
  ScrollPixels(ClampToInt(-moved), 0, !exact || moved >= VisibleWidth);
  NotifyPaintEnd();
  NotifyRanges(false, true);
  UpdateGUI(8);
  CheckCursor();
}

void TWPRTFTextPaint::scroll_right(int pixels)
{
  if (PaintMode.Contains(prNoScrolling) || EditOptions.Contains(wpNoHorzScrolling) ||
      EditBoxModes.Contains(wpemLimitTextWidth))
    return;
  // Cannot take LeftOffset below 0; at 0 the method ends without notifications.
  const int64_t delta = std::min<int64_t>(LayoutFromPixels(*this, pixels), LeftOffset);
  if (delta <= 0)
    return;
  const int oldLeft = LeftOffset;
  LeftOffset = static_cast<int>(oldLeft - delta);
  bool exact = true;
  const int64_t moved = PixelsFromLayout(*this, delta, &exact);
  NotifyPaintStart();
  ScrollPixels(ClampToInt(moved), 0, !exact || moved >= static_cast<int64_t>(VisibleWidth) + RightPageArea);
  NotifyPaintEnd();
  NotifyRanges(false, true);
  UpdateGUI(8);
  CheckCursor();
}

// ---- Cursor and caret ---------------------------------------------------------------------

bool TWPRTFTextPaint::c_pos(int x, int y, bool scroll, bool deselectObjects)
{
  // Happens before the early returns, so objects lose their selection even when the cursor does
  // not move.
  if (deselectObjects) {
    SelectedObject = nullptr;
    SelectedTextObj = nullptr;
  }
  if (PaintMode.Contains(prOnlyPaintLine))
    return false;
  if (PaintMode.Contains(prNoCursor))
    return true;
  auto visible = [this](const TLine* line) {
    return line && static_cast<int64_t>(line->Top) + line->Height > TopOffset &&
           static_cast<int64_t>(line->Top) < static_cast<int64_t>(TopOffset) + VisibleHeightLayout;
  };
  // Taken before the cursor moves. The view follows only if the old cursor line was in sight, so a
  // user who has scrolled away is not pulled along.
  const bool oldVisible = visible(CPLine);
  const int textX = ClampToInt(std::clamp<int64_t>(static_cast<int64_t>(x) + LeftOffset, -MaxOffset, MaxOffset));
  const int textY = ClampToInt(std::clamp<int64_t>(static_cast<int64_t>(y) + TopOffset, -MaxOffset, MaxOffset));
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  Get_Lin_from_Y(par, line, textX, textY);
  // True does not mean that a line was found: an empty text leaves the cursor where it was and
  // still gives true. False comes only from prOnlyPaintLine.
  if (!par || !line)
    return true;
  int pos = GetCpFrom_LogX(par, line, textX);
  // The cursor may not stand between the two halves of a double-byte character. It goes behind the
  // character when the selection runs forwards and before it when it runs backwards.
  if (line->Attrs && pos < line->Length && line->Attrs[pos].Style.Contains(afsDBCSTwo))
    pos = BlockOrder ? pos + 1 : std::max(0, pos - 1);
  CPPar = par;
  CPLine = line;
  CPPosition = std::min<int>(pos, line->Length);
  if (scroll && oldVisible) {
    // How far the line reaches out below the window. At least one pixel is scrolled, since a small
    // remainder could round to 0.
    const int64_t below = static_cast<int64_t>(line->Top) + line->Height - TopOffset - VisibleHeightLayout;
    if (below > 0)
      scroll_up(ClampToInt(std::max<int64_t>(1, PixelsFromLayout(*this, below))));
  }
  return true;
}

void TWPRTFTextPaint::c_update()
{
  if (!CPLine || !CPLine->Attrs)
    return;
  // Steps over characters without width, where the cursor would seem to stand still. It may end
  // behind the line's last character.
  while (CPPosition < CPLine->Length && CPLine->Attrs[CPPosition].Width == 0)
    ++CPPosition;
}

void TWPRTFTextPaint::Calc_CursorYH()
{
  if (ScreenUpdatesOff || !CPPar || !CPLine)
    return;
  TParagraph* par = CPPar;
  TLine* line = CPLine;
  // The caret covers the whole line in these paragraphs, whatever the cursor position is.
  if (par->Prop.Contains(paprIsMergeCommandStart) || par->Prop.Contains(paprIsMergeCommandEnd)) {
    CaretX = ScreenToTwip(LeftPageArea);
    CaretY = line->Top;
    CaretHeight = line->Height;
    CaretWidth = VisibleWidthLayout;
    return;
  }
  const int pos = std::clamp(CPPosition, 0, static_cast<int>(line->Length));
  int x = GetXFromCP_Log(par, line, pos);
  const int caretWidth = CaretPixelWidth > 0 ? std::max(1, ScreenToTwip(CaretPixelWidth)) : 1;
  // Starts from the last height, which stays in force when the character at the cursor has no
  // width.
  int height = CaretHeight;
  int width = caretWidth;
  if (line->Attrs && pos < line->Length) {
    // A copy, because SetGlobalVar takes a pointer to it. It must run before the CurrentFont
    // values are read.
    TAttr attr = line->Attrs[pos];
    if (attr.Style.Contains(afsIsObject)) {
      height = line->Base;
      width = std::max(1, ScreenToTwip(2));
      x -= PixelUnit;
    } else if (attr.Width != 0) {
      SetGlobalVar(&attr);
      // The part above the baseline plus a share for the size, limited to the font's height. A
      // size of 12 at a resolution of 96 adds 12, as 11.52 is rounded.
      height = std::min(CurrentFontBase + MulDiv(attr.Size, Header().LayoutResY > 0 ? Header().LayoutResY : 96, 100),
                        CurrentFontHeight);
      // In overwrite mode the caret covers the character it would replace.
      width = Inserting ? caretWidth : attr.Width;
    }
  } else {
    // Behind the last character, or in a line without attributes, the attribute for new text sets
    // the height.
    TAttr attr = ActAttr;
    SetGlobalVar(&attr);
    height = CurrentFontBase;
    if (line->Base != 0 && line->Base < height)
      height = line->Base;
  }
  CaretX = x;
  CaretHeight = height;
  CaretWidth = width;
  // The caret stands on the baseline but does not rise above the line. With a top of 100 and a
  // base of 20, a height of 15 gives 105, while 25 would give 95 and is raised to 100.
  CaretY = std::max(line->Top + line->Base - height, line->Top);
}

void TWPRTFTextPaint::CheckCursor()
{
  if (LockedUpdates || ScreenUpdatesOff || PaintMode.Contains(prOnlyPaintLine) || PaintMode.Contains(prWait) ||
      FastMode)
    return;
  Calc_CursorYH();
  const bool lineVisible = CPLine && static_cast<int64_t>(CPLine->Top) + CPLine->Height > TopOffset &&
                           static_cast<int64_t>(CPLine->Top) < static_cast<int64_t>(TopOffset) + VisibleHeightLayout;
  const bool xVisible =
      CaretX >= LeftOffset && static_cast<int64_t>(CaretX) <= static_cast<int64_t>(LeftOffset) + VisibleWidthLayout + 4;
  // Start and end do not come in pairs here: a cursor in view sends an end without a start, one
  // out of view a start without an end. A control that counts them must allow for that.
  if (lineVisible && xVisible) {
    NotifyCursorMoved();
    NotifyPaintEnd();
  } else {
    NotifyPaintStart();
  }
}

void TWPRTFTextPaint::ShowCursor()
{
  if (PaintMode.Contains(prOnlyPaintLine) || ScreenUpdatesOff || PaintingOff || PaintMode.Contains(prWait) ||
      FastMode || !CPLine)
    return;
  TLine* line = CPLine;
  const bool canScroll = !PaintMode.Contains(prNoScrolling) && !EditOptions.Contains(wpNoVertScrolling) &&
                         !EditBoxModes.Contains(wpemLimitTextHeight) && !EditBoxModes.Contains(wpemCheckTextFlow);
  // The area above a line is brought into view with it, so the first line of a page shows its page
  // gap too.
  const int64_t above = line->LayoutValues[0];
  const int64_t lineTop = static_cast<int64_t>(line->Top) - above;
  const int64_t lineHeight = static_cast<int64_t>(line->Height) + above;
  if (canScroll && lineHeight <= VisibleHeightLayout && !CursorToTopRequest) {
    if (lineTop < TopOffset) {
      const int64_t d = TopOffset - lineTop;
      const int64_t pixels = PixelsFromLayout(*this, d);
      // A distance of a window or more leaves no pixels to reuse, so the offset is set directly.
      // Shorter ones go through scroll_down, which moves the canvas and sends its own
      // notifications.
      if (pixels >= VisibleHeight) {
        TopOffset = static_cast<int>(std::max<int64_t>(0, TopOffset - d));
        Repaint();
      } else {
        scroll_down(ClampToInt(pixels));
      }
    } else if (static_cast<int64_t>(line->Top) + line->Height > static_cast<int64_t>(TopOffset) + VisibleHeightLayout) {
      // Goes one line height and a little more beyond what is needed, so typing on does not scroll
      // again at once. With a top of 1000, a height of 20, an offset of 400 and 600 visible, it
      // moves by 42 plus the small term.
      const int64_t d = static_cast<int64_t>(line->Top) + 2 * static_cast<int64_t>(line->Height) - TopOffset -
                        VisibleHeightLayout + 2 + TwipToScreen(4);
      const int64_t pixels = PixelsFromLayout(*this, d);
      if (pixels >= VisibleHeight) {
        TopOffset = static_cast<int>(std::clamp<int64_t>(TopOffset + d, 0, MaxOffset));
        Repaint();
      } else {
        scroll_up(ClampToInt(pixels));
      }
    }
  } else if (canScroll) {
    // A line taller than the window (or a request) goes to the top.
    const int64_t top = std::max<int64_t>(0, CursorToTopRequest ? lineTop : line->Top);
    // A request counts once. It shows the area above the line too, while a line that is merely too
    // tall starts at its own top.
    CursorToTopRequest = false;
    if (top != TopOffset) {
      TopOffset = static_cast<int>(top);
      Repaint();
    }
  }
  // The caret's place must be current before the horizontal test reads CaretX.
  Calc_CursorYH();
  const int64_t x = static_cast<int64_t>(CaretX) - LeftOffset;
  // Brings the caret a third of the width inside the edge it had crossed, as far as the scroll
  // limits allow. With 900 visible, a caret at -50 moves the text by 350 and ends at 300; one at
  // 1000 moves it by 400 and ends at 600.
  if (x < 0)
    scroll_right(ClampToInt(PixelsFromLayout(*this, VisibleWidthLayout / 3 - x)));
  else if (x > VisibleWidthLayout - 4 && !FitToWindowHorz)
    scroll_left(ClampToInt(PixelsFromLayout(*this, VisibleWidthLayout / 3 + x - VisibleWidthLayout)));
  NotifyCursorMoved();
  NotifyRanges(true, true);
  UpdateGUI(3);
  if (!LockedUpdates) {
    // The control hears of a position only when it differs from the one last reported.
    if (CaretY != LastCaretY) {
      LastCaretY = CaretY;
      OwnerControl().YPosChanged(CaretY);
    }
    if (CaretX != LastCaretX) {
      LastCaretX = CaretX;
      OwnerControl().XPosChanged(CaretX);
    }
  }
}

void TWPRTFTextPaint::SetCursorRect(TParagraph* par, TLine* line, TColor color, int pos)
{
  // Missing arguments or a negative position take the mark away. While a mark exists,
  // PaintLayoutChange refuses to move pixels.
  if (!par || !line || pos < 0) {
    HighlightRect = TRect{};
    return;
  }
  const int x = GetXFromCP_Log(par, line, std::min(pos, static_cast<int>(line->Length)));
  // In text coordinates, without the scroll offset.
  HighlightRect = TRect{x, line->Top, x + std::max(1, ScreenToTwip(2)), line->Top + line->Height};
  HighlightRectColor = color;
}

// ---- Selection by flat position and by page ---------------------------------------------------

void TWPRTFTextPaint::SetSelPosLen(int position, int length)
{
  int64_t from = std::max(0, position);
  // A negative length selects backwards: position 10 with length -4 gives 6 to 10. Position 2 with
  // -5 gives -3 to 2, which the limit below turns into 0 to 2.
  int64_t to = from + static_cast<int64_t>(length);
  if (from > to)
    std::swap(from, to);
  from = std::max<int64_t>(from, 0);
  // The marks of the old selection go: the lines from its first end to its last.
  if (BlockStartPar && BlockEndPar && BlockStartLine && BlockEndLine) {
    int a = 0, b = 0, dummy = 0;
    InternGetPosition(a, dummy, dummy, dummy, BlockStartPar, BlockStartLine, BlockStartPos);
    InternGetPosition(b, dummy, dummy, dummy, BlockEndPar, BlockEndLine, BlockEndPos);
    // The block's ends may be stored in either order, so their flat positions tell where the walk
    // has to begin.
    TParagraph* p = a <= b ? BlockStartPar : BlockEndPar;
    TLine* l = a <= b ? BlockStartLine : BlockEndLine;
    const TLine* last = a <= b ? BlockEndLine : BlockStartLine;
    while (l) {
      l->State -= TLinState{listIsSelected, listIsInverted};
      if (l == last)
        break;
      if (!NextTextLine(p, l))
        break;
    }
  }
  if (CPLine)
    CPLine->State -= TLinState{listIsSelected, listIsInverted};
  BlockStartPar = BlockEndPar = nullptr;
  BlockStartLine = BlockEndLine = nullptr;
  BlockStartPos = BlockEndPos = 0;
  BlockOrder = true;
  // The start found through the positions of the paragraph starts, then the lines up to the end
  // marked.
  TParagraph* startPar = nullptr;
  TLine* startLine = nullptr;
  int startPos = 0;
  int64_t startFlat = 0;  // of the start line
  LineAtFlat(from, from != to, startPar, startLine, startPos, startFlat);
  // The old selection is gone by now, but the cursor stays where it was.
  if (!startLine)
    return;
  TParagraph* endPar = startPar;
  TLine* endLine = startLine;
  int endPos = startPos;
  if (from != to) {
    TParagraph* par = startPar;
    TLine* line = startLine;
    // The flat position at which `line` begins. Lines of one paragraph follow without a gap, and
    // each paragraph end counts as one. With "abc" and "defg" as paragraphs, 1 to 6 passes the
    // first line, whose end is 3; the second begins at 4 and the end falls at 2 in it.
    int64_t count = startFlat;
    while (true) {
      line->State.Include(listIsSelected);
      const int64_t end = count + line->Length;
      endPar = par;
      endLine = line;
      endPos = line->Length;
      if (end >= to) {
        endPos = static_cast<int>(to - count);
        break;
      }
      count = end;
      if (line->Next) {
        line = line->Next;
        continue;
      }
      TParagraph* next = par->Next;
      ++count;  // the paragraph end
      // Paragraphs without lines still count one each, or later positions would be off.
      while (next && !next->FirstLine) {
        next = next->Next;
        ++count;
      }
      // An end beyond the text stops at the end of the last line, which the variables already
      // hold.
      if (!next)
        break;
      par = next;
      line = next->FirstLine;
    }
  }
  // Both ends can meet although from and to differ, for instance at the end of the text. That
  // counts as no selection, and the mark set in the loop is taken back.
  if (from != to && !(startLine == endLine && startPos == endPos)) {
    BlockStartPar = startPar;
    BlockStartLine = startLine;
    BlockStartPos = startPos;
    BlockEndPar = endPar;
    BlockEndLine = endLine;
    BlockEndPos = endPos;
    if (startPar == endPar && FCanvas && !PaintingOff && !ScreenUpdatesOff && !LockedUpdates &&
        !PaintMode.Contains(prOnlyPaintLine) && !PaintMode.Contains(prWait)) {
      // The painter need not count the line's flat position again.
      TWPSettingGuard<int> flat(FLineFlat, ClampToInt(startFlat));
      Paint_line(startPar, startLine);
    }
  } else {
    startLine->State.Exclude(listIsSelected);
    endPar = startPar;
    endLine = startLine;
    endPos = startPos;
  }
  // The cursor goes to the end of the range, also when the length was negative.
  CPPar = endPar;
  CPLine = endLine;
  CPPosition = endPos;
  EditState();
}

bool TWPRTFTextPaint::GetSelPosLen(int& position, int& length)
{
  position = 0;
  length = 0;
  if (!BlockStartPar || !BlockEndPar) {
    // Without a selection the cursor's position is returned with length 0, and the result is
    // false.
    position = GetCpPosition();
    return false;
  }
  int a = 0, b = 0, dummy = 0;
  InternGetPosition(a, dummy, dummy, dummy, BlockStartPar, BlockStartLine, BlockStartPos);
  InternGetPosition(b, dummy, dummy, dummy, BlockEndPar, BlockEndLine, BlockEndPos);
  // The smaller end is the position and the length is not negative, so the direction of the
  // selection is not passed on.
  position = std::min(a, b);
  length = std::abs(b - a);
  return true;
}

void TWPRTFTextPaint::SetSelPos(int position)
{
  FSelPos = position;
  FSelPosGiven = true;
  // Position and length arrive separately, and nothing is selected until both have been given
  // once. From then on each call applies at once with the last value of the other.
  if (!FSelLenGiven)
    return;
  SetSelPosLen(FSelPos, FSelLen);
  // New text takes over the look of the first selected character.
  if (BlockStartLine && BlockStartLine->Attrs && BlockStartPos < BlockStartLine->Length)
    ActAttr = BlockStartLine->Attrs[BlockStartPos];
}

void TWPRTFTextPaint::SetSelLen(int length)
{
  FSelLen = length;
  FSelLenGiven = true;
  if (FSelPosGiven)
    SetSelPosLen(FSelPos, FSelLen);
}

void TWPRTFTextPaint::SelStart()
{
  // Makes an empty block at the cursor, which SelEnd then extends.
  BlockStartPar = BlockEndPar = CPPar;
  BlockStartLine = BlockEndLine = CPLine;
  BlockStartPos = BlockEndPos = CPPosition;
  BlockOrder = true;
}

void TWPRTFTextPaint::SelEnd()
{
  if (!BlockStartPar) {
    SelStart();
    return;
  }
  // The start stays fixed and the end follows the cursor, so the end can come to lie before the
  // start. BlockOrder records which is the case.
  BlockEndPar = CPPar;
  BlockEndLine = CPLine;
  BlockEndPos = CPPosition;
  int a = 0, b = 0, dummy = 0;
  InternGetPosition(a, dummy, dummy, dummy, BlockStartPar, BlockStartLine, BlockStartPos);
  InternGetPosition(b, dummy, dummy, dummy, BlockEndPar, BlockEndLine, BlockEndPos);
  BlockOrder = a <= b;
}

// Selects the pages from `from` up to but not including `to`, counted from 0, and gives the flat
// positions of both ends. The arguments 2 and 2 mean page 2 alone; 3 and 1 mean pages 1 and 2.
bool TWPRTFTextPaint::GetSectionPages(int from, int to, int& start, int& end)
{
  from = std::max(0, from);
  to = std::max(0, to);
  if (from > to)
    std::swap(from, to);
  // At INT_MAX adding 1 would overflow.
  if (from == to)
    to = from == INT_MAX ? INT_MAX : from + 1;
  start = end = 0;
  BlockStartPar = BlockEndPar = nullptr;
  BlockStartLine = BlockEndLine = nullptr;
  BlockStartPos = BlockEndPos = 0;
  BlockOrder = true;
  int page = 0;
  bool first = true;
  int64_t count = 0;
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      // Pages are counted from the break marks, not read from line->Page. A break on the text's
      // very first line does not count, as page 0 begins there.
      if (!first && (line->State.Contains(listAutoNewPage) || (line == par->FirstLine && par->Prop.Contains(paprNewPage))))
        ++page;
      first = false;
      // The walk covers all lines and sets or clears the marks of each, so no trace of an earlier
      // selection remains.
      line->State.Exclude(listIsInverted);
      if (page >= from && page < to) {
        line->State.Include(listIsSelected);
        if (!BlockStartPar) {
          BlockStartPar = par;
          BlockStartLine = line;
          BlockStartPos = 0;
          start = ClampToInt(count);
        }
        // Moved on with every selected line, so the last one leaves the block's end.
        BlockEndPar = par;
        BlockEndLine = line;
        BlockEndPos = line->Length;
        end = ClampToInt(count + line->Length);
      } else {
        line->State.Exclude(listIsSelected);
      }
      count += line->Length;
    }
    ++count;
  }
  // No page in the range: the block is empty, both positions are 0 and the cursor has not moved.
  if (!BlockStartPar)
    return false;
  CPPar = BlockEndPar;
  CPLine = BlockEndLine;
  CPPosition = BlockEndPos;
  return true;
}

void TWPRTFTextPaint::SetSelectedPages(int from, int to)
{
  int start = 0, end = 0;
  // The result is not needed: without such pages the selection is simply cleared, and EditState
  // has to run in both cases.
  GetSectionPages(from, to, start, end);
  EditState();
}

}  // namespace ampwise
