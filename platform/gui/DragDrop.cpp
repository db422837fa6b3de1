/*
 * Runs the application's single drag, held in the file-level Drag record, by filtering the
 * application's mouse and key events. Begin records the source and the start point; the filter
 * starts the run once the threshold is passed, feeds positions to MoveTo and calls End on release
 * or Escape. The controls' handlers may end the drag or destroy controls, so targets are paired
 * with a QPointer to their widget and Drag.Source is compared again after a drag-over call.
 * ControlGone drops the raw pointers of a control that goes away.
 */
#include "platform/gui/DragDrop.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <cstdlib>

#include "platform/gui/Application.h"
#include "platform/gui/Controls.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

struct DragRun {
  TControl* Source = nullptr;
  bool Running = false;
  TPoint Start{};
  int Threshold = DefaultDragThreshold;
  // The control under the pointer at the last move; its widget tells whether it still exists.
  TControl* Target = nullptr;
  QPointer<QWidget> TargetWidget;
  bool Accepted = false;
  TPoint Last{};
  bool CursorShown = false;
};

DragRun Drag;
TPoint LastMouse{};
bool LastMouseKnown = false;

TControl* CurrentTarget() { return Drag.TargetWidget ? Drag.Target : nullptr; }

// The enabled control under `screen`: the pointer over a disabled one belongs to its parent.
TControl* ControlAt(TPoint screen)
{
  const QPoint at(screen.X, screen.Y);
  QWidget* widget = QApplication::widgetAt(at);
  if (!widget) {
    // When Qt finds no widget at the point, the visible top-level windows are searched by
    // geometry; a spot with no child counts as the window itself.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible() || !top->geometry().contains(at))
        continue;
      QWidget* child = top->childAt(top->mapFromGlobal(at));
      widget = child ? child : top;
      break;
    }
  }
  TControl* control = TControl::FromWidget(widget);
  while (control && !control->Enabled())
    control = control->Parent();
  return control;
}

void ShowDragCursor(TCursor cursor)
{
  const QCursor shape(CursorShapeOf(cursor));
  // Qt stacks override cursors. Only the first call pushes one and later calls replace it, so the
  // single restore in Reset is enough.
  if (Drag.CursorShown) {
    QGuiApplication::changeOverrideCursor(shape);
  } else {
    QGuiApplication::setOverrideCursor(shape);
    Drag.CursorShown = true;
  }
}

void StartRunning()
{
  Drag.Running = true;
  ShowDragCursor(crNoDrop);
  SetCaptureControl(Drag.Source);
}

// Forgets the drag and puts the cursor and the capture back; returns what it was.
DragRun Reset()
{
  // The copy lets End go on working with the old drag while the global record is already empty.
  DragRun ended = Drag;
  Drag = DragRun{};
  if (ended.CursorShown)
    QGuiApplication::restoreOverrideCursor();
  // A capture that another control has taken in the meantime is left alone.
  if (ended.Source && GetCaptureControl() == ended.Source)
    SetCaptureControl(nullptr);
  return ended;
}

// Watches the application's events while a drag is begun: once it runs, the mouse and Escape belong
// to it. Only events for widgets count (the window-level copy of an event is left to Qt).
class TDragFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    // The filter stays installed after the first drag, so this test makes it pass everything
    // through while no drag is begun.
    if (!Drag.Source || !watched->isWidgetType())
      return false;
    bool consumed = false;
    if (!Guarded([&] { consumed = Handle(event); })) {
      // When Guarded reports failure the drag is dropped without an end-drag call to the source,
      // and the event is swallowed.
      if (Drag.Source)
        Reset();
      consumed = true;
    }
    return consumed;
  }

private:
  static bool Handle(QEvent* event)
  {
    switch (event->type()) {
      case QEvent::KeyPress:
        // Escape also cancels a drag still waiting for its threshold; other keys are blocked only
        // once the drag runs.
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
          return Drag.Running;
        TDragManager::End(false);
        return true;
      case QEvent::MouseMove: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const TPoint screen{global.x(), global.y()};
        TDragManager::MouseSeenAt(screen);
        if (!Drag.Running) {
          // Either axis is enough: with threshold 5 a move of (4, 4) does not start the drag, but
          // (5, 0) does.
          if (std::abs(screen.X - Drag.Start.X) < Drag.Threshold && std::abs(screen.Y - Drag.Start.Y) < Drag.Threshold)
            return false;
          StartRunning();
        }
        // A repeated event at the same spot sends no second dsDragMove, but while there is no
        // target the spot is looked up again.
        if (screen.X != Drag.Last.X || screen.Y != Drag.Last.Y || !CurrentTarget())
          TDragManager::MoveTo(screen);
        return true;
      }
      case QEvent::MouseButtonRelease: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const TPoint screen{global.x(), global.y()};
        TDragManager::MouseSeenAt(screen);
        if (!Drag.Running) {
          // Released before the threshold: no drag, and the release is the control's as usual.
          TDragManager::End(false);
          return false;
        }
        TControl* source = Drag.Source;
        // Acceptance is brought up to date at the release point before the drop is decided.
        if (screen.X != Drag.Last.X || screen.Y != Drag.Last.Y)
          TDragManager::MoveTo(screen);
        // A handler called by MoveTo may have ended the drag already.
        if (Drag.Source == source)
          TDragManager::End(true);
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        return Drag.Running;
      default:
        return false;
    }
  }
};

QPointer<QObject> Filter;

}  // namespace

void TDragManager::Begin(TControl* source, bool immediate, int threshold)
{
  if (Drag.Source || !source || !source->Widget())
    return;
  if (!Filter && QCoreApplication::instance()) {
    // The application owns the filter; if it is destroyed the QPointer becomes null, and a later
    // Begin installs a new one.
    Filter = new TDragFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(Filter);
  }
  Drag.Source = source;
  Drag.Threshold = threshold < 0 ? DefaultDragThreshold : threshold;
  if (LastMouseKnown) {
    Drag.Start = LastMouse;
  } else {
    const QPoint pos = QCursor::pos();
    Drag.Start = {pos.x(), pos.y()};
  }
  Drag.Last = Drag.Start;
  if (immediate) {
    StartRunning();
    TDragManager::MoveTo(Drag.Start);
  }
}

void TDragManager::End(bool drop)
{
  if (!Drag.Source)
    return;
  // The record is cleared before any handler runs, so handlers see no drag in progress and may
  // begin a new one.
  const DragRun ended = Reset();
  TControl* source = ended.Source;
  // A drag that never passed its threshold has no target, so no control gets a leave call, yet the
  // source is still told of the end with nullptr.
  TControl* target = ended.Running && ended.TargetWidget ? ended.Target : nullptr;
  const bool dropping = drop && ended.Accepted && target;
  const TPoint at = target ? target->ScreenToClient(ended.Last) : TPoint{0, 0};
  QPointer<QWidget> sourceAlive(source->Widget());
  QPointer<QWidget> targetAlive(target ? target->Widget() : nullptr);
  if (target && !dropping) {
    bool ignored = false;
    target->DragOver(source, at.X, at.Y, dsDragLeave, ignored);
  }
  if (dropping)
    target->DragDrop(source, at.X, at.Y);
  // The drop handler may have destroyed the source. Its widget must still exist and still belong
  // to it before it is called.
  if (!sourceAlive || TControl::FromWidget(sourceAlive) != source)
    return;
  // A target destroyed by its own drop handler is reported to the source as nullptr.
  if (dropping && targetAlive && TControl::FromWidget(targetAlive) == target)
    source->DoEndDrag(target, at.X, at.Y);
  else
    source->DoEndDrag(nullptr, 0, 0);
}

void TDragManager::MoveTo(TPoint screen)
{
  if (!Running())
    return;
  Drag.Last = screen;
  TControl* source = Drag.Source;
  TControl* target = ControlAt(screen);
  TDragState state = dsDragMove;
  if (target != CurrentTarget()) {
    if (TControl* old = CurrentTarget()) {
      const TPoint at = old->ScreenToClient(screen);
      bool ignored = false;
      // Cleared before the leave call, so that a handler ending the drag does not make End send
      // the same control a second dsDragLeave.
      Drag.Target = nullptr;
      Drag.TargetWidget = nullptr;
      old->DragOver(source, at.X, at.Y, dsDragLeave, ignored);
      if (Drag.Source != source)
        return;  // the handler ended the drag
    }
    Drag.Target = target;
    Drag.TargetWidget = target ? target->Widget() : nullptr;
    state = dsDragEnter;
  }
  bool accept = false;
  if (target) {
    const TPoint at = target->ScreenToClient(screen);
    target->DragOver(source, at.X, at.Y, state, accept);
    if (Drag.Source != source)
      return;
  }
  // The handler may have made the target go away, so its acceptance counts only while it is still
  // the current target.
  Drag.Accepted = accept && CurrentTarget() == target && target;
  ShowDragCursor(Drag.Accepted ? source->DragCursor() : crNoDrop);
}

TControl* TDragManager::Source() { return Drag.Source; }

bool TDragManager::Running() { return Drag.Source && Drag.Running; }

void TDragManager::ControlGone(TControl* control)
{
  if (!control)
    return;
  if (control == Drag.Source) {
    Reset();
    return;
  }
  // Compares the raw pointer, not CurrentTarget(), because the widget may already be gone when the
  // control reports this.
  if (control == Drag.Target) {
    Drag.Target = nullptr;
    Drag.TargetWidget = nullptr;
    Drag.Accepted = false;
  }
}

void TDragManager::MouseSeenAt(TPoint screen)
{
  LastMouse = screen;
  LastMouseKnown = true;
}

}  // namespace ampwise
