/*
 * Puts two Qt scroll bars on a widget's edges and keeps their range, page and position in FState,
 * which rules over what the Qt bars hold. A user's action arrives as a Qt signal and goes through
 * Report to OnHScroll or OnVScroll as an SB_ code; afterwards the bar takes the position in
 * FState, which the handler may have changed through SetScrollInfo. SetScrollInfo bounds the
 * values, Synchronize copies them into the Qt bar and Layout places both bars. FSynchronizing is
 * set while the code itself changes a bar, so that the signals this raises are not reported as the
 * user's.
 */
#include "platform/gui/ScrollBars.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "platform/gui/Application.h"
#include "platform/gui/Controls.h"

namespace ampwise {

// Keeps the bars on the window's edges when it is resized.
class TScrollBarsFilter : public QObject {
public:
  explicit TScrollBarsFilter(TScrollBars* bars) : FBars(bars) {}

  bool eventFilter(QObject*, QEvent* event) override
  {
    // StyleChange counts because the bars' thickness comes from the style.
    if (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange || event->type() == QEvent::Show)
      FBars->Layout();
    return false;
  }

private:
  TScrollBars* FBars;
};

// A Qt bar that ends every mouse action with SB_ENDSCROLL and hands the wheel to its window.
class TWindowScrollBar final : public QScrollBar {
public:
  TWindowScrollBar(Qt::Orientation orientation, QWidget* window, TScrollBars* owner, int bar)
      : QScrollBar(orientation, window), FOwner(owner), FBar(bar)
  {
  }

protected:
  void mousePressEvent(QMouseEvent* event) override
  {
    FPressed = true;
    QScrollBar::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override
  {
    // The base class goes first: it emits sliderReleased, so SB_THUMBPOSITION is reported before
    // SB_ENDSCROLL.
    QScrollBar::mouseReleaseEvent(event);
    // With several buttons held, only the release of the last one ends the action.
    if (FPressed && event->buttons() == Qt::NoButton) {
      FPressed = false;
      FOwner->Report(FBar, SB_ENDSCROLL, FOwner->FState[FBar].Pos);
    }
  }
  void wheelEvent(QWheelEvent* event) override
  {
    // The position is relative to the bar and has to be mapped to the window that receives the
    // copy.
    QWheelEvent forwarded(mapToParent(event->position()), event->globalPosition(), event->pixelDelta(),
                          event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
                          event->inverted(), event->source());
    QCoreApplication::sendEvent(parentWidget(), &forwarded);
    // Accepting stops Qt from passing the same turn on to the parent a second time.
    event->accept();
  }

private:
  TScrollBars* FOwner;
  int FBar;
  bool FPressed = false;
};

namespace {

// The largest position, at which the last page just fits: 0..99 with page 10 gives 90. Page 0
// counts like page 1, and a page longer than the range gives min. The sum is done in 64 bits
// because max - page can leave the int range.
int64_t Largest(int min, int max, int page) { return std::max<int64_t>(min, int64_t{max} - std::max(page - 1, 0)); }

}  // namespace

int ScrollCodeOfAction(int action)
{
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd:
      return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub:
      return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd:
      return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum:
      return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
      return SB_BOTTOM;
    default:
      return -1;
  }
}

TScrollBars::TScrollBars(QWidget* window) : FWindow(window), FFilter(std::make_unique<TScrollBarsFilter>(this))
{
  // Without a window both FBars stay null, which the other methods check for.
  if (!window)
    return;
  for (int bar : {SB_HORZ, SB_VERT}) {
    auto* q = new TWindowScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, window, this, bar);
    q->setFocusPolicy(Qt::NoFocus);
    // With tracking off Qt leaves the value alone during a drag and only emits sliderMoved.
    q->setTracking(false);
    q->hide();
    QObject::connect(q, &QAbstractSlider::actionTriggered, q, [this, bar](int action) { Action(bar, action); });
    QObject::connect(q, &QAbstractSlider::sliderPressed, q, [this, bar] {
      FState[bar].Tracking = true;
      // Set at the press already, so that a release without a move reports where the thumb stood.
      FState[bar].TrackPos = FBars[bar]->sliderPosition();
    });
    QObject::connect(q, &QAbstractSlider::sliderMoved, q, [this, bar](int position) {
      if (FSynchronizing)
        return;
      FState[bar].TrackPos = position;
      Report(bar, SB_THUMBTRACK, position);
    });
    QObject::connect(q, &QAbstractSlider::sliderReleased, q, [this, bar] {
      // Cleared before Synchronize, which leaves the thumb where it is while Tracking is set.
      FState[bar].Tracking = false;
      Report(bar, SB_THUMBPOSITION, FState[bar].TrackPos);
      Synchronize(bar);
    });
    // A value Qt set without an action (its menu's "scroll here") counts as a thumb placed there.
    QObject::connect(q, &QAbstractSlider::valueChanged, q, [this, bar](int value) {
      if (FSynchronizing || FState[bar].Tracking || value == FState[bar].Pos)
        return;
      Report(bar, SB_THUMBPOSITION, value);
      // Pos is read again here, since the handler of the line above may have set a new one.
      Report(bar, SB_ENDSCROLL, FState[bar].Pos);
      Synchronize(bar);
    });
    FBars[bar] = q;
  }
  window->installEventFilter(FFilter.get());
  Synchronize(SB_HORZ);
  Synchronize(SB_VERT);
  Layout();
}

TScrollBars::TScrollBars(TControl* control) : TScrollBars(control ? control->Widget() : nullptr) {}

TScrollBars::~TScrollBars()
{
  if (FWindow)
    FWindow->removeEventFilter(FFilter.get());
  // The bars are children of the window. If it was destroyed first, the QPointers are null and the
  // delete does nothing.
  for (QPointer<QScrollBar>& bar : FBars)
    delete bar.data();
}

QScrollBar* TScrollBars::Bar(int bar) const { return Valid(bar) ? FBars[bar].data() : nullptr; }

void TScrollBars::Report(int bar, uint16_t code, int position)
{
  const auto& handler = bar == SB_HORZ ? OnHScroll : OnVScroll;
  if (handler)
    Guarded([&] { handler(code, position); });
}

// Qt emits actionTriggered after moving the slider position but before taking it over as the
// value, so a position set here replaces Qt's step. With Pos 10, a line down puts the slider at
// 11; if the handler sets 13 the bar ends at 13, and if it sets nothing the bar returns to 10.
void TScrollBars::Action(int bar, int action)
{
  if (FSynchronizing)
    return;
  const int code = ScrollCodeOfAction(action);
  if (code >= 0)
    Report(bar, static_cast<uint16_t>(code), FState[bar].Pos);
  // Qt would now move the bar by the action: it keeps the position the control gave it instead.
  QScrollBar* q = FBars[bar];
  if (q && !q->isSliderDown()) {
    FSynchronizing = true;
    q->setSliderPosition(FState[bar].Pos);
    FSynchronizing = false;
  }
}

void TScrollBars::Synchronize(int bar)
{
  QScrollBar* q = FBars[bar];
  if (!q)
    return;
  const State& s = FState[bar];
  FSynchronizing = true;
  // The range comes before the value because Qt clamps a value to the current range: with an old
  // range of 0..0, a position of 50 would become 0.
  q->setRange(s.Min, static_cast<int>(Largest(s.Min, s.Max, s.Page)));
  q->setPageStep(s.Page);
  q->setSingleStep(1);
  // A dragged thumb stays under the pointer; it takes the position at the release.
  if (!s.Tracking) {
    q->setValue(s.Pos);
    q->setSliderPosition(s.Pos);
  }
  q->setEnabled(s.Enabled);
  FSynchronizing = false;
}

int TScrollBars::SetScrollInfo(int bar, const SCROLLINFO& info, bool)
{
  if (!Valid(bar) || info.cbSize != sizeof(SCROLLINFO))
    return 0;
  State& s = FState[bar];
  if (info.fMask & SIF_RANGE) {
    s.Min = info.nMin;
    // A reversed range becomes an empty one at nMin.
    s.Max = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE)
    s.Page = static_cast<int>(std::min<uint32_t>(info.nPage, INT_MAX));
  if (info.fMask & SIF_POS)
    s.Pos = info.nPos;
  // A page is at most the whole range: for 0..99 a page of 150 becomes 100. The length is computed
  // in 64 bits as it can exceed an int.
  s.Page = static_cast<int>(std::min<int64_t>(s.Page, int64_t{s.Max} - s.Min + 1));
  const int64_t largest = Largest(s.Min, s.Max, s.Page);
  // Done on each call, so a smaller range or a larger page also pulls back a position set earlier:
  // 95 in 0..99 with page 10 becomes 90.
  s.Pos = static_cast<int>(std::clamp<int64_t>(s.Pos, s.Min, largest));
  // A call that sets only the position leaves the bar shown or hidden as it was.
  if (info.fMask & (SIF_RANGE | SIF_PAGE)) {
    const bool scrollable = largest > s.Min;
    s.Shown = scrollable || (info.fMask & SIF_DISABLENOSCROLL);
    // False only for a bar that stays shown with nothing to scroll. A hidden one is left enabled
    // for a later ShowScrollBar.
    s.Enabled = scrollable || !s.Shown;
  }
  Synchronize(bar);
  Layout();
  return s.Pos;
}

bool TScrollBars::GetScrollInfo(int bar, SCROLLINFO& info) const
{
  if (!Valid(bar) || info.cbSize != sizeof(SCROLLINFO) || !(info.fMask & SIF_ALL))
    return false;
  const State& s = FState[bar];
  if (info.fMask & SIF_RANGE) {
    info.nMin = s.Min;
    info.nMax = s.Max;
  }
  if (info.fMask & SIF_PAGE)
    info.nPage = static_cast<uint32_t>(s.Page);
  if (info.fMask & SIF_POS)
    info.nPos = s.Pos;
  if (info.fMask & SIF_TRACKPOS)
    info.nTrackPos = s.Tracking ? s.TrackPos : s.Pos;
  return true;
}

bool TScrollBars::SetScrollRange(int bar, int min, int max, bool redraw)
{
  // The width is taken in 64 bits: -2147483648..0 is 2147483648 wide and refused. A reversed range
  // passes and SetScrollInfo makes it empty.
  if (!Valid(bar) || int64_t{max} - min > INT_MAX)
    return false;
  SCROLLINFO info;
  info.fMask = SIF_RANGE;
  info.nMin = min;
  info.nMax = max;
  SetScrollInfo(bar, info, redraw);
  return true;
}

bool TScrollBars::ShowScrollBar(int bar, bool show)
{
  if (!Valid(bar) && bar != SB_BOTH)
    return false;
  // SB_BOTH is 3 and no index into FState, hence the loop over the two real bars.
  for (int b : {SB_HORZ, SB_VERT})
    if (bar == b || bar == SB_BOTH)
      FState[b].Shown = show;
  Layout();
  return true;
}

bool TScrollBars::Shown(int bar) const { return Valid(bar) && FState[bar].Shown; }

int TScrollBars::ClientWidth() const
{
  if (!FWindow)
    return 0;
  // Goes by the state and not by the Qt bar's visibility, which is false as long as the window
  // itself is not shown.
  const int extent = Shown(SB_VERT) && FBars[SB_VERT] ? FBars[SB_VERT]->width() : 0;
  return std::max(0, FWindow->width() - extent);
}

int TScrollBars::ClientHeight() const
{
  if (!FWindow)
    return 0;
  const int extent = Shown(SB_HORZ) && FBars[SB_HORZ] ? FBars[SB_HORZ]->height() : 0;
  return std::max(0, FWindow->height() - extent);
}

void TScrollBars::Layout()
{
  QScrollBar* horizontal = FBars[SB_HORZ];
  QScrollBar* vertical = FBars[SB_VERT];
  if (!FWindow || !horizontal || !vertical)
    return;
  const int extent = vertical->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vertical);
  // The bars sit inside the frame of a control that has one, along the client area's edges.
  TRect frame{0, 0, 0, 0};
  if (const TControl* control = TControl::FromWidget(FWindow); control && control->Widget() == FWindow)
    frame = control->ClientInsets();
  const int right = FWindow->width() - frame.Right;
  const int bottom = FWindow->height() - frame.Bottom;
  const bool showH = FState[SB_HORZ].Shown;
  const bool showV = FState[SB_VERT].Shown;
  // Each bar stops short of the other, so the corner stays free. In a 300 x 200 window without a
  // frame and with an extent of 16, the vertical bar is at x 284 and 184 high, the horizontal one
  // at y 184 and 284 wide.
  vertical->setGeometry(right - extent, frame.Top, extent,
                        std::max(0, bottom - frame.Top - (showH ? extent : 0)));
  horizontal->setGeometry(frame.Left, bottom - extent, std::max(0, right - frame.Left - (showV ? extent : 0)),
                          extent);
  vertical->setVisible(showV);
  horizontal->setVisible(showH);
}

}  // namespace ampwise
