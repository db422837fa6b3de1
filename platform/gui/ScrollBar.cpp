/*
 * Keeps range, position and steps in the control and treats the QScrollBar as a display and a
 * source of user actions. Qt's signals are turned into scroll codes and pass through DoScroll,
 * which computes a position, lets OnScroll alter it and stores it with SetPosition. Position
 * changes from user and program alike end in MoveTo, which clamps, updates the widget and then
 * fires OnChange.
 */
#include "platform/gui/ScrollBar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner)
{
  FWidth = 121;
  FHeight = 16;
  SetTabStop(true);
  auto* bar = new TBridged<QScrollBar>(this, Qt::Horizontal);
  bar->setFocusPolicy(Qt::StrongFocus);
  // The position changes only through the control, which reports each action first.
  bar->setTracking(false);
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this](int action) {
    if (FSynchronizing)
      return;
    const int code = ScrollCodeOfAction(action);
    if (code < 0)
      return;
    Guarded([this, code] { DoScroll(static_cast<TScrollCode>(code)); });
    // The action's own step gives way to the position the control took.
    Bar()->setSliderPosition(FPosition);
  });
  QObject::connect(bar, &QAbstractSlider::sliderMoved, bar, [this](int position) {
    if (!FSynchronizing)
      Guarded([this, position] { DoScroll(scTrack, position); });
  });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [this] {
    if (!FSynchronizing)
      Guarded([this] { DoScroll(scPosition, Bar()->sliderPosition()); });
    // By now the slider is no longer down, so the widget takes the position the control settled
    // on, which OnScroll may have changed.
    Synchronize();
  });
  AttachWidget(bar);
  Synchronize();
}

QScrollBar* TScrollBar::Bar() const { return static_cast<QScrollBar*>(Widget()); }

void TScrollBar::Synchronize()
{
  QScrollBar* bar = Bar();
  if (!bar)
    return;
  // Updating the widget can make it emit signals; the flag makes the connected handlers ignore
  // them, so they aren't taken for user actions.
  FSynchronizing = true;
  bar->setOrientation(FKind == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
  bar->setRange(FMin, LargestPosition());
  bar->setSingleStep(FSmallChange);
  bar->setPageStep(FPageSize > 0 ? FPageSize : FLargeChange);
  // While the user drags, the thumb stays under the pointer; its value is set after the release.
  if (!bar->isSliderDown())
    bar->setValue(FPosition);
  FSynchronizing = false;
}

void TScrollBar::SetKind(TScrollBarKind value)
{
  if (value == FKind)
    return;
  FKind = value;
  SetBounds(FLeft, FTop, FHeight, FWidth);
  Synchronize();
}

int TScrollBar::LargestPosition() const
{
  // With Min 0, Max 100 and PageSize 10 the result is 91, the page 91 to 100 being the last. The
  // 64-bit arithmetic keeps extreme ranges from overflowing.
  return static_cast<int>(std::max<int64_t>(FMin, int64_t{FMax} - std::max(FPageSize - 1, 0)));
}

void TScrollBar::SetParams(int position, int min, int max)
{
  // Both ends count: 0 to 100 holds 101 positions, so a PageSize of 101 passes and 102 throws. The
  // check comes before the assignments, so a failed call changes nothing.
  if (max < min || int64_t{max} - min + 1 < FPageSize)
    throw EInvalidOperation("Scrollbar property out of range");
  FMin = min;
  FMax = max;
  MoveTo(position);
}

void TScrollBar::MoveTo(int position)
{
  position = std::clamp(position, FMin, LargestPosition());
  const bool changed = position != FPosition;
  FPosition = position;
  // Field and widget are both updated before OnChange, so a handler reads the new position.
  Synchronize();
  if (changed)
    Change();
}

void TScrollBar::SetPageSize(int value)
{
  value = static_cast<int>(std::clamp<int64_t>(value, 0, int64_t{FMax} - FMin + 1));
  if (value == FPageSize)
    return;
  FPageSize = value;
  // A larger page lowers the largest position and may move the current one: at 95 of 0 to 100, a
  // page of 10 moves it to 91 and fires OnChange.
  MoveTo(FPosition);
}

void TScrollBar::SetLargeChange(int value)
{
  FLargeChange = std::clamp(value, 1, 32767);
  Synchronize();
}

void TScrollBar::SetSmallChange(int value)
{
  FSmallChange = std::clamp(value, 1, 32767);
  Synchronize();
}

void TScrollBar::DoScroll(TScrollCode code, int trackPosition)
{
  int64_t position = FPosition;
  switch (code) {
  case scLineUp: position -= FSmallChange; break;
  case scLineDown: position += FSmallChange; break;
  case scPageUp: position -= FLargeChange; break;
  case scPageDown: position += FLargeChange; break;
  case scPosition:
  case scTrack: position = trackPosition; break;
  case scTop: position = FMin; break;
  case scBottom: position = FMax; break;
  case scEndScroll: break;
  }
  // The sum is clamped in 64 bits before narrowing, so a step near the integer limits can't wrap.
  // scBottom starts from Max and is brought down to LargestPosition here.
  int scrollPos = static_cast<int>(std::clamp<int64_t>(position, FMin, LargestPosition()));
  Scroll(code, scrollPos);
  // Clamps again, since OnScroll may have left a value outside the range.
  SetPosition(scrollPos);
}

void TScrollBar::Change()
{
  if (OnChange)
    OnChange(this);
}

void TScrollBar::Scroll(TScrollCode code, int& position)
{
  if (OnScroll)
    OnScroll(this, code, position);
}

bool TScrollBar::WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  if (event->type() == QEvent::MouseButtonPress)
    FPressed = true;
  // The base handling goes first so that the scroll actions the release causes are reported before
  // scEndScroll.
  const bool handled = TWinControl::WidgetEvent(event, base);
  // Every mouse action on the bar ends with scEndScroll once the last button is up.
  if (event->type() == QEvent::MouseButtonRelease && FPressed &&
      static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
    FPressed = false;
    DoScroll(scEndScroll);
  }
  return handled;
}

}  // namespace ampwise
