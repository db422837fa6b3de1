/*
 * Builds a scrolling container from a QScrollArea and one content widget that holds the children.
 * An event filter watches the viewport, the content and its direct children, and calls
 * UpdateContentSize when one of them changes, which sizes the content and so gives the bars their
 * range. The user's actions on the bars go through BarAction and BarReleased to the virtual
 * ScrollMessage as SB_ codes, while Qt does the scrolling itself. FSizing keeps the content's own
 * resize from starting another round.
 */
#include "platform/gui/ScrollBox.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "platform/gui/Application.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

// Watches the viewport's size, the children's bounds and the bars' mouse releases.
class TScrollBoxFilter : public QObject {
public:
  explicit TScrollBoxFilter(TScrollBox* box) : FBox(box) {}

  bool eventFilter(QObject* watched, QEvent* event) override
  {
    switch (event->type()) {
      case QEvent::ChildAdded:
        // The viewport is watched too, but only children of the content widget get the filter.
        // Widgets nested deeper are not watched.
        if (watched == FBox->FContent)
          static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        FBox->UpdateContentSize();
        break;
      case QEvent::ChildRemoved:
        if (watched == FBox->FContent)
          static_cast<QChildEvent*>(event)->child()->removeEventFilter(this);
        FBox->UpdateContentSize();
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        // The bars are watched for their mouse releases alone; their own moves and resizes say
        // nothing about the children.
        if (watched != FBox->Bar(sbHorizontal) && watched != FBox->Bar(sbVertical))
          FBox->UpdateContentSize();
        break;
      // The filter runs before the bar handles the release, so BarReleased can still see whether
      // the thumb was held.
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          if (watched == FBox->Bar(sbHorizontal))
            Guarded([this] { FBox->BarReleased(sbHorizontal); });
          else if (watched == FBox->Bar(sbVertical))
            Guarded([this] { FBox->BarReleased(sbVertical); });
        }
        break;
      default:
        break;
    }
    return false;
  }

private:
  TScrollBox* FBox;
};

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner), FFilter(std::make_unique<TScrollBoxFilter>(this))
{
  FWidth = 185;
  FHeight = 41;
  auto* area = new TBridged<QScrollArea>(this);
  // Qt must not fit the content to the viewport, as UpdateContentSize decides its size.
  area->setWidgetResizable(false);
  area->setFocusPolicy(Qt::NoFocus);
  FContent = new QWidget;
  FContent->setAutoFillBackground(false);
  // The scroll area takes ownership of the content widget here; FContent only refers to it.
  area->setWidget(FContent);
  FContent->installEventFilter(FFilter.get());
  area->viewport()->installEventFilter(FFilter.get());
  for (TScrollBarKind kind : {sbHorizontal, sbVertical}) {
    QScrollBar* bar = kind == sbHorizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
    bar->installEventFilter(FFilter.get());
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar,
                     [this, kind](int action) { Guarded([&] { BarAction(kind, action); }); });
  }
  AttachWidget(area);
  UpdateContentSize();
}

TScrollBox::~TScrollBox()
{
  // The filter goes before the widgets it watches: stop it reaching this half-destroyed control.
  if (Area()) {
    Area()->viewport()->removeEventFilter(FFilter.get());
    FContent->removeEventFilter(FFilter.get());
    for (QObject* child : FContent->children())
      child->removeEventFilter(FFilter.get());
    Bar(sbHorizontal)->removeEventFilter(FFilter.get());
    Bar(sbVertical)->removeEventFilter(FFilter.get());
  }
}

// The cast holds because the constructor attaches a QScrollArea as this control's widget.
QScrollArea* TScrollBox::Area() const { return static_cast<QScrollArea*>(Widget()); }

// Needs an attached widget, which is used without a check.
QScrollBar* TScrollBox::Bar(TScrollBarKind kind) const
{
  return kind == sbHorizontal ? Area()->horizontalScrollBar() : Area()->verticalScrollBar();
}

// The content and not the scroll area itself, so that what is placed in it moves when the bars do.
QWidget* TScrollBox::ClientWidget() const { return FContent; }

int TScrollBox::ClientWidth() const { return Area() ? Area()->viewport()->width() : Width(); }

int TScrollBox::ClientHeight() const { return Area() ? Area()->viewport()->height() : Height(); }

int TScrollBox::ScrollPosition(TScrollBarKind kind) const { return Bar(kind)->value(); }

// What the content has beyond the viewport: 500 pixels of content in a viewport of 300 give 200.
int TScrollBox::ScrollRange(TScrollBarKind kind) const { return Bar(kind)->maximum(); }

// Takes the furthest right and bottom edge of the children, but at least the viewport. In a
// viewport 300 wide, a child reaching to 420 makes the content 420 wide and leaves 120 to scroll;
// one reaching to 200 leaves it at 300 with nothing to scroll.
void TScrollBox::UpdateContentSize()
{
  if (FSizing || !FContent || !Widget())
    return;
  // The content is watched by the filter, so resizing it leads back into this method.
  FSizing = true;
  QWidget* viewport = Area()->viewport();
  int width = 0;
  int height = 0;
  for (QObject* object : FContent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    // isHidden looks at the child's own state, so children count even while the box itself is not
    // on screen.
    if (!child || child->isHidden())
      continue;
    // QRect's right() is left + width - 1: a child at 10 that is 50 wide gives 59, and its edge is
    // 60.
    width = std::max(width, child->geometry().right() + 1);
    height = std::max(height, child->geometry().bottom() + 1);
  }
  // Whatever reaches beyond the viewport scrolls; the rest of the area is the viewport itself.
  FContent->resize(std::max(width, viewport->width()), std::max(height, viewport->height()));
  FSizing = false;
}

// Runs while Qt has moved the slider position but not yet the value, so ScrollPosition still gives
// the old place during ScrollMessage. Only a slider move carries a position; the other codes pass
// 0.
void TScrollBox::BarAction(TScrollBarKind kind, int action)
{
  QScrollBar* bar = Bar(kind);
  uint16_t code = 0;
  int position = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      code = SB_LINEUP;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      code = SB_LINEDOWN;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = SB_PAGEUP;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = SB_PAGEDOWN;
      break;
    case QAbstractSlider::SliderToMinimum:
      code = SB_TOP;
      break;
    case QAbstractSlider::SliderToMaximum:
      code = SB_BOTTOM;
      break;
    case QAbstractSlider::SliderMove:
      // A move without the thumb held, such as one by the wheel, is a finished placement and not a
      // drag.
      code = bar->isSliderDown() ? SB_THUMBTRACK : SB_THUMBPOSITION;
      position = bar->sliderPosition();
      break;
    default:
      return;
  }
  ScrollMessage(kind, code, static_cast<int16_t>(position), 0);
}

void TScrollBox::BarReleased(TScrollBarKind kind)
{
  QScrollBar* bar = Bar(kind);
  // True only after a drag; a release on an arrow or the page area sends SB_ENDSCROLL alone.
  if (bar->isSliderDown())
    ScrollMessage(kind, SB_THUMBPOSITION, static_cast<int16_t>(bar->sliderPosition()), 0);
  ScrollMessage(kind, SB_ENDSCROLL, 0, 0);
}

}  // namespace ampwise
