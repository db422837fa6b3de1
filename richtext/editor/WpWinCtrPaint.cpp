// The edit control's painting, caret around painting, scroll bars, zoom, layout modes, background
// picture, transparency and WYSIWYG layout.
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/PrinterBackend.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/WidgetCanvas.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise {

namespace {

// SCROLLINFO as the control hands it over: 28 bytes, range, page, position and track position.
constexpr uint32_t ScrollInfoMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;  // 0x17

// The scroll bar keeps its positions within 16 bits: an extent e of layout units is shown shifted
// right by s bits, s = round(log2(e)) - 14 when that is above 0 (e below 1 counts as 2).
int VerticalShift(int64_t extent)
{
  // Rounding the logarithm keeps the shifted extent at about 2^14.5 at most, 23170, which fits in
  // 16 signed bits. An extent of 100000 has log2 16.6, so k is 17, the shift is 3 and the bar sees
  // 12500.
  const int k = extent < 1 ? 1 : static_cast<int>(std::lround(std::log2(static_cast<double>(extent))));
  return k > 14 ? k - 14 : 0;
}

int ClampToInt(int64_t value)
{
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Scrolls so that an offset of `current` pixels becomes `pixels` (negative as 0): `back` by the
// difference when the new offset is smaller, `forward` when it is larger. The clip region goes first.
template <class Back, class Forward>
void ScrollOffsetTo(TWidgetCanvas* canvas, int current, int pixels, Back back, Forward forward)
{
  pixels = std::max(0, pixels);
  if (canvas)
    canvas->SelectClipRect(nullptr);
  if (current > pixels)
    back(current - pixels);
  else if (pixels > current)
    forward(pixels - current);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Painting and the caret.

void TWPCustomRtfEdit::WMPaint(const TRect* updateRect)
{
  ++FPaintCount;
  // Whether the engine painted into the backing image since the last paint; painting below sets the
  // flag again, which must not count for the next paint.
  const bool enginePainted = std::exchange(FEnginePainted, false);
  // The exchange above has already cleared the flag, so the value put back on every way out is
  // false, even after DoPaintStart has set it during this paint.
  TRestoreOnExit<bool> forget(FEnginePainted, false);
  TWPRTFTextInput& e = *Memo();
  if (!HandleAllocated() || FUpdateCount > 0)
    return;
  const int width = ClientWidth(), height = ClientHeight();
  // The backing image keeps what the engine painted outside the paint event (typing, scrolling); a
  // paint the engine did not cause (the first one, a new size, an Invalidate) needs the engine.
  const bool sizeChanged = width != FPaintedWidth || height != FPaintedHeight;
  // Transparent mode never takes this shortcut: the parent's pixels may have changed although the
  // engine's own image is current.
  if (!updateRect && !sizeChanged && enginePainted && !FTransparent)
    return;
  TRect area = Rect(0, 0, width, height);
  // A partial area is used only when the size is unchanged and the background is the control's
  // own; otherwise the whole client area is painted. The rectangle is clipped to the client area,
  // which can leave it empty.
  if (updateRect && !sizeChanged && !FTransparent)
    area = Rect(std::max(0, updateRect->Left), std::max(0, updateRect->Top), std::min(width, updateRect->Right),
                std::min(height, updateRect->Bottom));
  if (area.Right <= area.Left || area.Bottom <= area.Top)
    return;
  if (FTransparent && Parent() && Parent()->Widget()) {
    // The parent alone (without its children) rendered under the control becomes the engine's
    // background, which does not scroll with the text.
    QWidget* parent = Parent()->Widget();
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    image.fill(Qt::white);
    const TPoint origin = ClientOffset();
    const QPoint topLeft = Widget()->mapTo(parent, QPoint(origin.X, origin.Y));
    // Paired with DoPaintEnd below, which runs only if this call reports a visible caret.
    const bool caretShown = DoPaintStart();
    // The source region is given in the parent's coordinates, so the part lying under the control
    // lands at the image's top left corner.
    parent->render(&image, QPoint(0, 0), QRegion(topLeft.x(), topLeft.y(), width, height),
                   QWidget::DrawWindowBackground);
    FEngineBackground.SetImage(image);
    e.BackgroundPicture = &FEngineBackground;
    e.BackgroundScrolls = false;
    if (caretShown)
      DoPaintEnd();
  }
  if (e.UpdateLock || e.Loading)
    return;
  // Painting ends the scroll event. If DoSetHScrollRange postponed hiding the horizontal bar
  // during that event, the bar is hidden here.
  SetWhileScrollEvent(false);
  if (Visible() || Designing()) {
    e.SetScreenHeight(height);
    e.ClipRect = ClientRect();
    e.UpdateClipRect();
    // Only a full repaint records the painted size. A changed size always widens the area to the
    // full client area, so a partial paint never leaves a stale size behind.
    if (area == Rect(0, 0, width, height)) {
      e.Repaint();
      FPaintedWidth = width;
      FPaintedHeight = height;
    } else {
      // The edges are converted first and then subtracted, so the far edges keep their own
      // rounding. Paint_lRec takes the height before the width.
      const int left = e.ScreenToTwip(area.Left), top = e.ScreenToTwip(area.Top);
      e.Paint_lRec(left, top, e.ScreenToTwip(area.Bottom) - top, e.ScreenToTwip(area.Right) - left);
    }
  }
  if (GetFocused())
    DoPaintEnd();
}

// Hides the caret before the engine paints and returns whether it was showing. A nested call finds
// FCaretHiddenForPaint set and returns false, so HideCaret is not called twice for one ShowCaret.
// It also marks the backing image as painted, which WMPaint uses to skip needless work.
bool TWPCustomRtfEdit::DoPaintStart()
{
  FEnginePainted = true;
  if (!HandleAllocated() || !FCaret)
    return false;
  // A caret that does not exist cannot still be hidden; a flag left from an earlier caret would
  // make the new one count as hidden.
  if (!FCaret->GetMade())
    FCaretHiddenForPaint = false;
  const bool shown = FCaret->GetActive() && FCaret->GetMade() && !FCaretHiddenForPaint;
  if (shown && GetFocused()) {
    HideCaret();
    FCaretHiddenForPaint = true;
  }
  return shown;
}

// Brings the caret back after painting, or activates it if it was not active. While text or an
// object is selected it returns early and leaves FCaretHiddenForPaint set, so the caret stays
// hidden until a later call finds no selection.
void TWPCustomRtfEdit::DoPaintEnd()
{
  TWPRTFTextInput& e = *Memo();
  if (!HandleAllocated() || !FCaret || e.Painting)
    return;
  // (Not through the flat selection positions: they walk the text from its start.)
  const bool selection = e.BlockStartPar && e.BlockEndPar &&
                         (e.BlockStartPar != e.BlockEndPar || e.BlockStartLine != e.BlockEndLine ||
                          e.BlockStartPos != e.BlockEndPos);
  if (!GetFocused() || selection || e.SelectedTextObj)
    return;
  if (!FCaret->GetMade())
    FCaretHiddenForPaint = false;
  // The caret is moved before it is shown, so it does not appear at its old place first.
  FCaret->UpdatePos();
  if (FCaretHiddenForPaint) {
    FCaretHiddenForPaint = false;
    // Balances the one HideCaret from DoPaintStart; the flag is cleared first so a second call
    // does not show it again.
    ShowCaret();
  } else if (!FCaret->GetActive() || !FCaret->GetMade()) {
    FCaret->SetActive(true);
  }
}

void TWPCustomRtfEdit::DoCPChanged()
{
  if (FCaret)
    FCaret->UpdatePos();
}

void TWPCustomRtfEdit::CharAttrChanged(WrtStyle styles, bool reformat)
{
  if (!HandleAllocated())
    return;
  // With reformat, the text using these styles is marked before the refresh; without it the layout
  // stands and only the picture is drawn again.
  if (reformat) {
    Memo()->MarkTextWithAttr(styles);
    Refresh();
  } else {
    Memo()->Repaint();
  }
}

// ---------------------------------------------------------------------------------------------
// Scroll bars.

TScrollBars* TWPCustomRtfEdit::WindowScrollBars()
{
  // Created on first use and only once a widget exists. Until then the result is null, which is
  // why callers test the pointer.
  if (!FWindowScrollBars && Widget()) {
    FWindowScrollBars = std::make_unique<TScrollBars>(this);
    FWindowScrollBars->OnHScroll = [this](uint16_t code, int position) { WMHScroll(code, position); };
    FWindowScrollBars->OnVScroll = [this](uint16_t code, int position) { WMVScroll(code, position); };
  }
  return FWindowScrollBars.get();
}

int TWPCustomRtfEdit::ClientWidth() const
{
  const int width = TWPCustomRtfEditPrint::ClientWidth();
  if (!FWindowScrollBars || !Widget() || !FWindowScrollBars->Shown(SB_VERT))
    return width;
  // The space taken by the vertical bar is the widget's width less the width the bars leave free.
  // With a widget of 400 and 384 left free, 16 pixels come off the inherited client width.
  return std::max(0, width - (Widget()->width() - FWindowScrollBars->ClientWidth()));
}

int TWPCustomRtfEdit::ClientHeight() const
{
  const int height = TWPCustomRtfEditPrint::ClientHeight();
  if (!FWindowScrollBars || !Widget() || !FWindowScrollBars->Shown(SB_HORZ))
    return height;
  return std::max(0, height - (Widget()->height() - FWindowScrollBars->ClientHeight()));
}

void TWPCustomRtfEdit::SetScrollBarSize(bool horizontal, int range, int page, int position)
{
  if (Memo()->ScreenUpdatesOff)
    return;
  SCROLLINFO info;
  info.cbSize = sizeof(SCROLLINFO);
  info.fMask = ScrollInfoMask;
  info.nMin = 0;
  // A scroll bar's highest reachable position is nMax - nPage + 1, so both values are enlarged to
  // make that exactly the range. For range 1000 and page 200, nMax is 1200 and nPage 201, and the
  // thumb stops at 1000. The sum is made in 64 bits so it cannot overflow before clamping.
  info.nMax = ClampToInt(static_cast<int64_t>(range) + page);
  info.nPage = static_cast<uint32_t>(std::max(0, page) + 1);
  info.nPos = position;
  const int bar = horizontal ? SB_HORZ : SB_VERT;
  FScrollInfo[horizontal ? 0 : 1] = info;
  if (TScrollBars* bars = WindowScrollBars())
    bars->SetScrollInfo(bar, info, true);
}

void TWPCustomRtfEdit::SetScrollBars(TScrollStyle value)
{
  if (value == FScrollBars)
    return;
  FScrollBars = value;
  if (TScrollBars* bars = WindowScrollBars()) {
    // Bars the new style no longer has get an empty range before the window is recreated; the two
    // range methods at the end then leave them alone.
    if (value != ssHorizontal && value != ssBoth)
      bars->SetScrollRange(SB_HORZ, 0, 0, true);
    if (value != ssVertical && value != ssBoth) {
      bars->SetScrollRange(SB_VERT, 0, 0, true);
      FVScrollShown = false;
    }
  }
  RecreateWnd();
  DoSetVScrollRange();
  DoSetHScrollRange();
}

// Works in pixels and returns whether the bar appeared or disappeared. FHScrollRange is updated
// even when the style has no horizontal bar, since WMHScroll reads it.
bool TWPCustomRtfEdit::DoSetHScrollRange()
{
  TWPRTFTextInput& e = *Memo();
  if (!HandleAllocated() || e.UpdateLock || FLockScreenCount > 0)
    return false;
  const int position = e.TwipToScreen(e.LeftOffset);
  const int64_t textWidth = e.TwipToScreen(e.TextWidthLayout);
  // The range is what does not fit: a text of 900 pixels with page areas of 20 on each side in a
  // view of 600 gives 340. A negative result means everything fits.
  const int range = ClampToInt(textWidth + e.LeftPageArea + e.RightPageArea - e.VisibleWidth);
  FHScrollRange = std::max(0, range);
  if (FScrollBars != ssHorizontal && FScrollBars != ssBoth)
    return false;
  TScrollBars* bars = WindowScrollBars();
  const bool wasShown = bars && bars->Shown(SB_HORZ);
  if (!e.FitToWindowHorz && range >= 1) {
    FHideHScrollAfterScroll = false;
    SetScrollBarSize(true, range, e.VisibleWidth, position);
  } else if (FWhileScrollEvent) {
    FHideHScrollAfterScroll = true;
  } else if (bars) {
    bars->SetScrollRange(SB_HORZ, 0, 0, true);
  }
  const bool changed = bars && bars->Shown(SB_HORZ) != wasShown;
  // A bar that comes or goes changes the client area, so the engine must be resized. The guard
  // stops a nested call from starting another resize.
  if (changed && !FInScrollRange) {
    TRestoreOnExit<bool> guard(FInScrollRange, true);
    ResizeWin();
  }
  return changed;
}

// Works in layout units, scaled down by a shift the bar can hold, and returns whether the bar
// appeared or disappeared. The shift is kept in FVScrollShift because WMVScroll must undo exactly
// the one used here.
bool TWPCustomRtfEdit::DoSetVScrollRange()
{
  TWPRTFTextInput& e = *Memo();
  if (!HandleAllocated() || e.UpdateLock || FLockScreenCount > 0)
    return false;
  int64_t extent = e.TextHeightLayout;
  if (e.LayoutMargins.Contains(wpmaBottom)) {
    // The page views show whole pages with their gaps.
    extent = static_cast<int64_t>(e.LayoutY(e.Header().PageHeight() + e.PageGap)) * std::max(1, e.LayoutPageCount);
    e.TextHeightLayout = ClampToInt(extent);
  }
  const int64_t visible = e.ScreenToTwip(e.VisibleHeight);
  const int64_t over = extent - visible;
  // With an extent of 300000 and 12000 visible, 288000 units are left over. The shift is 4, giving
  // a range of 18000 and a page of 750; a top offset of 144000 is shown as position 9000.
  const int shift = VerticalShift(over);
  int range = ClampToInt(over >> shift);
  int position = e.TopOffset >> shift;
  const int page = std::max(1, ClampToInt(visible >> shift));
  // When all the text fits, the leftover is zero or negative and must not reach the bar as a
  // range.
  if (visible >= extent) {
    range = 0;
    position = 0;
  }
  FVScrollShift = shift;
  FVScrollRange = std::max(0, range);
  bool changed = false;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
    const bool wasShown = FVScrollShown;
    if (visible < extent) {
      {
        // Showing the bar can lead back into this class. Under the update lock the range methods
        // return at once and WMPaint does not paint.
        TRestoreOnExit<bool> lock(e.UpdateLock, true);
        SetScrollBarSize(false, range, page, position);
      }
      FVScrollShown = true;
    } else {
      if (TScrollBars* bars = WindowScrollBars())
        bars->SetScrollRange(SB_VERT, 0, 0, true);
      FVScrollShown = false;
      // Without the bar the engine gets the full width back. In fit-to-window mode the check at
      // the end of this method does that instead.
      if (!e.FitToWindowHorz)
        e.SetScreenWidth(ClientWidth());
      // Nothing is left to scroll, so a remaining offset would hide the start of the text with no
      // bar to bring it back.
      if (e.TopOffset > 0) {
        e.TopOffset = 0;
        e.Repaint();
      }
    }
    changed = FVScrollShown != wasShown;
    // The client area changed with the bar: the engine takes the new size (a resize on the desktop).
    if (changed && !FInScrollRange) {
      TRestoreOnExit<bool> guard(FInScrollRange, true);
      ResizeWin();
    }
  }
  // Done after the bar has been settled, because the bar decides the client width to which the
  // text is fitted.
  if (e.FitToWindowHorz && e.VisibleWidth != ClientWidth())
    e.SetScreenWidth(ClientWidth());
  return changed;
}

void TWPCustomRtfEdit::WMHScroll(int code, int position)
{
  if (WP_Global_Disable)
    return;
  SetWhileScrollEvent(true);
  // The code is checked before it is cast to TScrollCode, so no value outside the range reaches
  // the engine.
  if (code < 0 || code > SB_ENDSCROLL)
    return;
  TWPRTFTextInput& e = *Memo();
  // Horizontal positions are plain pixels and need only the conversion to layout units; there is
  // no shift as in WMVScroll.
  e.HNowScroll(static_cast<TScrollCode>(code), FHScrollRange > 0 ? e.ScreenToTwip(position) : 0);
  XPosChanged(e.CaretX);
}

void TWPCustomRtfEdit::WMVScroll(int code, int position)
{
  if (WP_Global_Disable)
    return;
  SetWhileScrollEvent(true);
  if (code < 0 || code > SB_ENDSCROLL)
    return;
  TWPRTFTextInput& e = *Memo();
  // Undoes the shift from DoSetVScrollRange: position 9000 with shift 4 becomes 144000. The bits
  // lost in shifting do not return, so with that shift a dragged thumb moves in steps of 16 units.
  // The 64-bit value is clamped afterwards.
  const int64_t layout = FVScrollRange > 0 ? static_cast<int64_t>(position) << FVScrollShift : 0;
  e.VNowScroll(static_cast<TScrollCode>(code), ClampToInt(layout));
  YPosChanged(e.CaretY);
  UpdateVPosition();
}

void TWPCustomRtfEdit::SetWhileScrollEvent(bool value)
{
  FWhileScrollEvent = value;
  if (!value && FHideHScrollAfterScroll) {
    FHideHScrollAfterScroll = false;
    if (TScrollBars* bars = WindowScrollBars())
      bars->SetScrollRange(SB_HORZ, 0, 0, true);
  }
}

bool TWPCustomRtfEdit::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
  // A wheel step that the base class has handled is not scrolled a second time here.
  if (TWPCustomRtfEditPrint::DoMouseWheelDown(shift, mousePos))
    return true;
  TWPRTFTextInput& e = *Memo();
  e.VNowScroll(scLineDown, 0);
  UpdateVPosition();
  YPosChanged(e.CaretY);
  return false;
}

bool TWPCustomRtfEdit::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
  if (TWPCustomRtfEditPrint::DoMouseWheelUp(shift, mousePos))
    return true;
  TWPRTFTextInput& e = *Memo();
  e.VNowScroll(scLineUp, 0);
  UpdateVPosition();
  YPosChanged(e.CaretY);
  return false;
}

int TWPCustomRtfEdit::GetTopOffset() const
{
  return Memo()->TwipToScreen(Memo()->TopOffset);
}

void TWPCustomRtfEdit::SetTopOffset(int pixels)
{
  TWPRTFTextInput& e = *Memo();
  // A smaller offset moves the contents down: going from 300 to 100 pixels calls scroll_down(200).
  ScrollOffsetTo(
      Canvas(), GetTopOffset(), pixels, [&](int by) { e.scroll_down(by); }, [&](int by) { e.scroll_up(by); });
  // Read back from the engine, so the field holds the offset really reached and not the one asked
  // for.
  FTopOffsetPixels = GetTopOffset();
}

int TWPCustomRtfEdit::GetLeftOffset() const
{
  return Memo()->TwipToScreen(Memo()->LeftOffset);
}

void TWPCustomRtfEdit::SetLeftOffset(int pixels)
{
  TWPRTFTextInput& e = *Memo();
  // Reducing the left offset moves the contents to the right, hence scroll_right for the way back.
  ScrollOffsetTo(
      Canvas(), GetLeftOffset(), pixels, [&](int by) { e.scroll_right(by); }, [&](int by) { e.scroll_left(by); });
  FLeftOffsetPixels = GetLeftOffset();
}

void TWPCustomRtfEdit::SetXOffset(int value)
{
  if (value == FXOffset)
    return;
  FXOffset = value;
  TWPRTFTextInput& e = *Memo();
  e.BaseLeftArea = value;
  e.BaseRightArea = value;
  e.UpdatePageInfo(false);
  Repaint();
}

int TWPCustomRtfEdit::GetYOffset() const
{
  return Memo()->PageGap / 2;
}

void TWPCustomRtfEdit::SetYOffset(int value)
{
  TWPRTFTextInput& e = *Memo();
  // Compared doubled, not through GetYOffset, which rounds: with a gap of 15 the getter gives 7,
  // yet setting 7 still changes the gap to 14.
  if (static_cast<int64_t>(value) * 2 == e.PageGap)
    return;
  e.PageGap = ClampToInt(static_cast<int64_t>(value) * 2);
  ReformatAll();
}

// ---------------------------------------------------------------------------------------------
// Zoom and layout.

int TWPCustomRtfEdit::GetZooming() const
{
  return Memo()->Zoom;
}

void TWPCustomRtfEdit::SetZooming(int value)
{
  // Zoom has a lower limit of 10 percent; there is no upper limit here.
  value = std::max(value, 10);
  TWPRTFTextInput& e = *Memo();
  if (value == e.Zoom)
    return;
  {
    // Only what lays nothing out runs under the update lock: the engine does not lay out under it.
    TRestoreOnExit<bool> lock(e.UpdateLock, true);
    e.UpdateObjectFrame(nullptr);
    // A zoom set from anywhere but ApplyAutoZoom ends automatic zooming.
    if (!FAutoZoomRunning)
      FAutoZoom = wpAutoZoomOff;
    if (!e.Rm1440 && !e.ZoomOff)
      e.ClearMetricsCache();
  }
  if (HandleAllocated()) {
    // Zooming out goes back to the left edge. This must come before the engine takes the new zoom,
    // because it compares with the old one.
    if (value < e.Zoom && e.LeftOffset > 0)
      e.LeftOffset = 0;
    e.SetZooming(value);
    // At 100 % the engine draws without a mapping and leaves the canvas's as it finds it: the
    // mapping of the earlier zoom goes, or the page would be drawn at that zoom.
    if (value == 100 && !e.Rm1440 && e.Canvas())
      e.SetNormalViewPort(e.Canvas());
    DoSetVScrollRange();
    SetFocusValues(false);
    e.Set_TopOffset(nullptr);
    // The range is set again because Set_TopOffset may have changed the offset the thumb has to
    // show.
    DoSetVScrollRange();
    XPosChanged(e.CaretX);
    YPosChanged(e.CaretY);
  } else {
    // Without a window the value is only stored; there is no layout or scroll range to adjust yet.
    e.Zoom = value;
  }
  Invalidate();
  Memo()->ShowCursor();
  if (OnChangeZooming)
    OnChangeZooming(this);
}

int TWPCustomRtfEdit::GetResizing() const
{
  return Memo()->Resizing();
}

void TWPCustomRtfEdit::SetResizing(int value)
{
  // Zero and negative values mean 100, while 1 to 9 are raised to 10.
  if (value <= 0)
    value = 100;
  else if (value < 10)
    value = 10;
  TWPRTFTextInput& e = *Memo();
  if (value == e.Resizing())
    return;
  e.SetResizing(value);
  if (HandleAllocated()) {
    DoSetVScrollRange();
    Memo()->ShowCursor();
    Repaint();
  }
  e.Repaint();
}

void TWPCustomRtfEdit::SetAutoZoom(TWPAutoZoom value)
{
  if (value == FAutoZoom)
    return;
  FAutoZoom = value;
  if (value == wpAutoZoomWidth)
    ApplyAutoZoom(true, false);
  else if (value == wpAutoZoomFullPage)
    ApplyAutoZoom(true, true);
  UpdateGUI(0);
  Invalidate();
  Memo()->ShowCursor();
  // SetZooming may already have called the handler, but it returns early if the factor stays the
  // same; this call reports the changed mode in that case too.
  if (OnChangeZooming)
    OnChangeZooming(this);
}

void TWPCustomRtfEdit::ApplyAutoZoom(bool width, bool height)
{
  // Tells SetZooming that the factor comes from here, so it keeps FAutoZoom instead of switching
  // it off.
  TRestoreOnExit<bool> running(FAutoZoomRunning, true);
  TWPRTFTextInput& e = *Memo();
  const TTextHeader& h = e.Header();
  // Page views fit the whole sheet; the other modes fit only the area within the margins.
  const bool pageView = FLayoutMode == wplayLayout || FLayoutMode == wplayFullLayout;
  const int pageWidth = pageView ? h.PageWidth() : h.PageWidth() - h.LeftMargin() - h.RightMargin();
  const int pageHeight = pageView ? h.PageHeight() : h.PageHeight() - h.TopMargin() - h.BottomMargin();
  const int ppi = std::max(1, e.ScreenPixelsPerInch);
  const int64_t room = 2 * static_cast<int64_t>(FXOffset) + 10;
  const int64_t widthPixels = std::max<int64_t>(1, MulDiv(pageWidth, ppi, 1440) + room);
  const int64_t heightPixels = std::max<int64_t>(1, MulDiv(pageHeight, ppi, 1440) + room);
  // A page 12240 twips wide at 96 pixels per inch is 816 pixels, or 826 with the room when
  // FXOffset is 0. A client width of 1000 then gives 121 percent, rounded down so that the page
  // still fits.
  const int zw = ClampToInt(static_cast<int64_t>(ClientWidth()) * 100 / widthPixels);
  const int zh = ClampToInt(static_cast<int64_t>(ClientHeight()) * 100 / heightPixels);
  if (width && height) {
    // The smaller factor is the one at which both directions fit.
    SetZooming(std::min(zh, zw));
  } else if (width) {
    e.LeftOffset = 0;
    SetZooming(zw);
  } else if (height) {
    if (e.TextHeightLayout < e.LayoutY(h.PageHeight()))
      e.TopOffset = 0;
    SetZooming(zh);
  }
  e.CheckCursor();
  Memo()->ShowCursor();
}

bool TWPCustomRtfEdit::GetFitToWindowHorz() const
{
  return Memo()->FitToWindowHorz;
}

void TWPCustomRtfEdit::SetFitToWindowHorz(bool value)
{
  TWPRTFTextInput& e = *Memo();
  e.SetFitToWindowHorz(value);
  // The edit box mode is kept in step with the engine's fit flag.
  if (value)
    e.EditBoxModes.Include(wpemLimitTextWidth);
  else
    e.EditBoxModes.Exclude(wpemLimitTextWidth);
  if (GetFocused())
    SetFocusValues(true);
  Repaint();
}

TWPScreenResMode TWPCustomRtfEdit::GetScreenResMode() const
{
  return Memo()->ScreenResMode();
}

void TWPCustomRtfEdit::SetScreenResMode(TWPScreenResMode value)
{
  TWPRTFTextInput& e = *Memo();
  if (value == e.ScreenResMode())
    return;
  e.ClearMetricsCache();
  e.SetScreenResMode(value);
  e.Calc_CursorYH();
  if (value == rmNormal && e.FitToWindowHorz) {
    // No real client width is -1, so the width comparison in DoSetVScrollRange is sure to see a
    // difference and set the width again.
    e.VisibleWidth = -1;
    ResizeWin();
  } else {
    e.UpdatePageInfo(false);
  }
  Memo()->ShowCursor();
  Invalidate();
}

void TWPCustomRtfEdit::SetLayoutMode(TWPLayoutMode value)
{
  if (value == FLayoutMode)
    return;
  TWPRTFTextInput& e = *Memo();
  e.UpdateObjectFrame(nullptr);
  // Modes beyond the last supported one fall back to the normal view.
  if (value > wplayShowManualPageBreaks)
    value = wplayNormal;
  FLayoutMode = value;
  e.SetLayoutMode(value);
  e.UpdatePageInfo(false);
  e.Set_TopOffset(nullptr);
  Invalidate();
  e.UpdateAllParRects();
  Memo()->ShowCursor();
}

// ---------------------------------------------------------------------------------------------
// Background, transparency and WYSIWYG.

void TWPCustomRtfEdit::SetBackground(const TPicture* value)
{
  if (!value) {
    ClearBackgroundImage();
    return;
  }
  // Metafiles are refused before anything is assigned, so the present background survives the
  // exception.
  if (dynamic_cast<const TMetafile*>(value->Graphic()))
    throw Exception(WPLoadStr(meUseOnlyBitmaps));
  FBackground->Assign(value);
  UpdateBackground();
  Repaint();
}

void TWPCustomRtfEdit::UpdateBackground()
{
  TWPRTFTextInput& e = *Memo();
  if (FTransparent) {
    // WMPaint fills the bitmap with the parent's pixels before every paint.
    e.BackgroundPicture = &FEngineBackground;
    e.BackgroundScrolls = false;
    return;
  }
  // Only a bitmap can serve as background; another kind of graphic gives null here and is treated
  // like no picture.
  const auto* bitmap = dynamic_cast<const TBitmap*>(FBackground ? FBackground->Graphic() : nullptr);
  if (bitmap && !bitmap->Empty()) {
    // The engine is given a pointer to the control's own bitmap, filled from FBackground, so that
    // member has to stay valid while the engine uses it.
    FEngineBackground.Assign(bitmap);
    e.BackgroundPicture = &FEngineBackground;
    e.BackgroundScrolls = FBackgroundScrolling;
  } else if (e.BackgroundPicture) {
    FEngineBackground.SetSize(0, 0);
    e.BackgroundPicture = nullptr;
    e.BackgroundScrolls = FBackgroundScrolling;
  } else {
    // There was no picture and there is none now, so only the scroll setting is passed on and no
    // repaint is needed.
    e.BackgroundScrolls = FBackgroundScrolling;
    return;
  }
  if (e.ViewOptions.Contains(wpUseWatermark))
    e.UpdatePageBackground(-1);
  e.Repaint();
}

void TWPCustomRtfEdit::ClearBackgroundImage()
{
  if (!FBackground || !FBackground->Graphic())
    return;
  // The change handler is carried over to the new picture; without it later changes would no
  // longer reach BackgroundChange.
  TNotifyEvent handler = FBackground->OnChange;
  FBackground = std::make_unique<TPicture>();
  FBackground->OnChange = handler;
  TWPRTFTextInput& e = *Memo();
  FEngineBackground.SetSize(0, 0);
  // In transparent mode the engine keeps its pointer, as WMPaint refills that bitmap with the
  // parent's pixels.
  if (!FTransparent)
    e.BackgroundPicture = nullptr;
  if (e.ViewOptions.Contains(wpUseWatermark))
    e.UpdatePageBackground(-1);
  Repaint();
}

void TWPCustomRtfEdit::BackgroundChange(TObject* sender)
{
  UpdateBackground();
}

void TWPCustomRtfEdit::SetBackgroundScrolling(bool value)
{
  if (value == FBackgroundScrolling)
    return;
  FBackgroundScrolling = value;
  // A transparent background must not scroll, so the setting is only remembered; UpdateBackground
  // applies it once transparency ends.
  if (!FTransparent) {
    Memo()->BackgroundScrolls = value;
    Memo()->Repaint();
  }
}

void TWPCustomRtfEdit::SetTransparent(bool value)
{
  if (value == FTransparent)
    return;
  FTransparent = value;
  // Drops the parent's pixels; UpdateBackground then loads the control's own picture again, if it
  // has one.
  if (!value)
    FEngineBackground.SetSize(0, 0);
  RecreateWnd();
  UpdateBackground();
  DoSetVScrollRange();
  // UpdateBackground does not repaint when there was no picture to remove, so the repaint is made
  // here.
  if (!value && !Memo()->BackgroundPicture)
    Memo()->Repaint();
}

void TWPCustomRtfEdit::SetWYSIWYGMode(bool value)
{
  if (WPWYSIWYG_GlobalDisable)
    value = false;
  FWYSIWYG = value;
  TWPRTFTextInput& e = *Memo();
  if (value == e.WYSIWYG)
    return;
  e.WYSIWYG = value;
  try {
    // If the layout fails, both flags go back to off together and the exception goes no further.
    ReformatAll();
  } catch (const std::exception&) {
    FWYSIWYG = false;
    e.WYSIWYG = false;
  }
}

void TWPCustomRtfEdit::ReformatAll()
{
  // Does nothing during an update or without a window, so callers may change settings freely
  // beforehand.
  if (FUpdateCount > 0 || !HandleAllocated())
    return;
  TWPRTFTextInput& e = *Memo();
  e.ClearMetricsCache();
  if (e.WYSIWYG) {
    // The library's printer follows the desktop's current (default) printer.
    try {
      // An exception in this block is swallowed, so trouble with the printers does not keep the
      // text from being laid out below.
      TPrinterBackend& backend = PrinterBackend();
      const std::vector<AnsiString> printers = backend.Printers();
      const AnsiString current = backend.DefaultPrinter();
      const auto at = std::find(printers.begin(), printers.end(), current);
      // The printer is reopened only when the default one is in the list and is not the one
      // already selected.
      if (!printers.empty() && at != printers.end() && at - printers.begin() != WPTPrinter.Index) {
        WPTPrinter.Index = static_cast<int>(at - printers.begin());
        WPTPrinter.Name = current;
        WPPrinterOpen();
      }
    } catch (const std::exception&) {
    }
  }
  e.ReformatAll();
  e.Repaint();
}

}  // namespace ampwise
