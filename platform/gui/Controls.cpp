/*
 * Connects the control tree of the class library to Qt widgets: a control holds one widget and
 * keeps position, visibility, font and text itself, pushing them to the widget when they change.
 * Events travel the other way, from the widget through DispatchWidgetEvent to the virtual
 * WidgetEvent, which turns them into the On... handlers and calls `base` for the widget's own
 * handling. Windowed controls add children, alignment and anchors, tab order, key handling and a
 * window state that CreateHandle and DestroyHandle switch on and off. Handlers may destroy the
 * control they run for, so code that goes on after one first checks a QPointer to the widget. The
 * mouse capture is a single pointer shared by the controls, and posted calls check that their
 * control still exists before they run.
 */
#include "platform/gui/Controls.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "platform/core/CodePage.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WidgetBridge.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

namespace {

// A limit of 0 or less means no limit. The minimum is applied after the maximum and so wins when
// the two conflict: value 50 with minimum 80 and maximum 60 gives 80. The result is never
// negative.
int Clamp(int value, int minimum, int maximum)
{
  if (maximum > 0)
    value = std::min(value, maximum);
  if (minimum > 0)
    value = std::max(value, minimum);
  return std::max(value, 0);
}

bool IsModifierKey(uint16_t key)
{
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
}

// Shortcuts of the popup menus of the focused control and its parents, then of its form.
bool DispatchShortCut(TWinControl* focused, TShortCut shortCut)
{
  // The search goes from the inside out, so the menu nearest to the focused control takes a
  // shortcut that several menus define.
  for (TControl* c = focused; c; c = c->Parent())
    if (c->PopupMenu() && c->PopupMenu()->IsShortCut(shortCut))
      return true;
  TCustomForm* form = GetParentForm(focused);
  return form && form->IsShortCut(shortCut);
}

// The control that receives mouse events wherever the pointer is, or null. It is not owned: hiding
// or destroying the control must clear it, or WidgetEvent would send events to a dead pointer.
TControl* CaptureControl = nullptr;

// Writes `result` only when it returns true; for other buttons the callers fire no handler.
bool MouseButtonOf(Qt::MouseButton button, TMouseButton& result)
{
  switch (button) {
    case Qt::LeftButton:
      result = mbLeft;
      return true;
    case Qt::RightButton:
      result = mbRight;
      return true;
    case Qt::MiddleButton:
      result = mbMiddle;
      return true;
    default:
      return false;
  }
}

// Characters of key text that take part in KeyPress: printable ones and Backspace, Tab, Enter, Esc.
bool IsTypedCharacter(char32_t c)
{
  // 0x7F is left out although it lies above 0x20, so the Delete character goes to the widget
  // without a KeyPress.
  return (c >= 0x20 && c != 0x7F) || c == 8 || c == 9 || c == 13 || c == 27;
}

}  // namespace

// --- TControl ---

TControl::TControl(TComponent* owner) : TComponent(owner), FFont(std::make_unique<TFont>())
{
  // Changes made on the font object itself must reach the widget too, not just those made through
  // the control.
  FFont->OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl()
{
  // The order matters. Drag and capture let go while the widget still exists, since releasing the
  // capture calls into it. The bridge is cut before the parent removes the control, because hiding
  // and reparenting the widget there raise events that must not reach a half-destroyed object. The
  // canvas was built on the widget, so it goes before it.
  TDragManager::ControlGone(this);
  if (CaptureControl == this)
    SetCaptureControl(nullptr);
  DetachWidget();
  if (FParent)
    FParent->RemoveControl(this);
  FCanvas.reset();
  delete FWidget;
}

// The control takes ownership of the widget and deletes it in its destructor. The widget stays
// hidden until SetParent shows it inside a parent.
void TControl::AttachWidget(QWidget* widget)
{
  FWidget = widget;
  FWidget->hide();
  FWidget->setFont(ToQFont(*FFont));
  ApplyGeometry();
}

void TControl::DetachWidget()
{
  if (TWidgetBridge* bridge = BridgeOf(FWidget))
    bridge->Detach();
}

TControl* TControl::FromWidget(const QWidget* widget)
{
  // Widgets without a bridge, such as the inner parts of a native widget, resolve to the nearest
  // control around them.
  for (; widget; widget = widget->parentWidget())
    if (TWidgetBridge* bridge = BridgeOf(widget))
      return bridge->Control();
  return nullptr;
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParent(TWinControl* parent)
{
  if (parent == FParent)
    return;
  // The whole parent chain is checked before anything changes, so the exception leaves the tree as
  // it was.
  for (TControl* p = parent; p; p = p->FParent)
    if (p == this)
      throw EInvalidOperation("A control cannot have itself or a child as its parent");
  if (FParent) {
    // The window goes while the control is whole (a derived DestroyWnd still runs).
    if (auto* self = dynamic_cast<TWinControl*>(this))
      self->DestroyHandle();
    // This also clears FParent, so a null `parent` leaves the control without one.
    FParent->RemoveControl(this);
  }
  if (!parent)
    return;
  FParent = parent;
  parent->InsertControl(this);
  FWidget->setParent(parent->ClientWidget());
  ApplyGeometry();
  // Qt hides a widget when its parent changes, so the visibility has to be set again. For a
  // windowed control the Show event that follows is also what creates its window.
  FWidget->setVisible(FVisible);
  // Anchors measure from the size of the new parent, so the reference is taken again here.
  RecordAnchorOrigin();
  if (FAlign != alNone)
    parent->Realign();
}

void TControl::ApplyGeometry()
{
  if (!FWidget)
    return;
  // Inside a framed parent that places children in its own widget, the client area starts at the frame.
  TPoint offset{0, 0};
  if (FParent && FParent->ClientWidget() == FParent->Widget())
    offset = FParent->ClientOffset();
  // FLeft and FTop stay in client coordinates and only the widget is shifted: a child at 10 in a
  // parent with a frame of 1 gets its widget at 11.
  FWidget->setGeometry(FLeft + offset.X, FTop + offset.Y, FWidth, FHeight);
}

void TControl::SetClientInsets(const TRect& insets)
{
  if (insets == FClientInsets)
    return;
  FClientInsets = insets;
  if (FCanvas)
    FCanvas->SetInsets(insets);
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    // The children keep their FLeft and FTop while the client origin under them moves. Realign
    // alone would not shift them, because ApplyBounds returns early when the bounds are unchanged.
    for (TControl* child : self->FControls)
      child->ApplyGeometry();
    self->Realign();
  }
  Invalidate();
}

// The entry for a position chosen by the program: it becomes the new reference for the anchors.
// Realign calls ApplyBounds instead, so that layout does not overwrite that reference. For an
// aligned control the parent's layout runs afterwards and may replace the bounds given here.
void TControl::SetBounds(int left, int top, int width, int height)
{
  ApplyBounds(left, top, width, height);
  RecordAnchorOrigin();
  if (FParent && FAlign != alNone)
    FParent->Realign();
}

void TControl::ApplyBounds(int left, int top, int width, int height)
{
  width = Clamp(width, FConstraints.MinWidth, FConstraints.MaxWidth);
  height = Clamp(height, FConstraints.MinHeight, FConstraints.MaxHeight);
  // Unchanged bounds end here, which also keeps layout from running through the children and
  // firing OnResize for nothing.
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
    return;
  bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  ApplyGeometry();
  if (resized) {
    // The children are laid out before Resize, so an OnResize handler sees them in their new
    // places.
    if (auto* self = dynamic_cast<TWinControl*>(this))
      self->Realign();
    Resize();
  }
}

void TControl::RecordAnchorOrigin()
{
  // Bounds and parent size are stored together because Realign works from their difference.
  // Without a parent the size counts as 0, and SetParent records it anew.
  FOrigin = {FLeft, FTop, FWidth, FHeight, FParent ? FParent->ClientWidth() : 0,
             FParent ? FParent->ClientHeight() : 0};
}

void TControl::SetAlign(TAlign value)
{
  if (value == FAlign)
    return;
  FAlign = value;
  if (FParent)
    FParent->Realign();
}

void TControl::SetAnchors(TAnchors value)
{
  FAnchors = value;
  // The current position becomes the reference, so changing the anchors does not move the control;
  // it only decides how it follows later size changes of the parent.
  RecordAnchorOrigin();
}

void TControl::SetConstraints(const TSizeConstraints& value)
{
  FConstraints = value;
  ApplyBounds(FLeft, FTop, FWidth, FHeight);
  // ApplyBounds returns early when the size already meets the constraints; this pushes the
  // geometry to the widget in that case too.
  ApplyGeometry();
}

void TControl::SetVisible(bool value)
{
  if (value == FVisible)
    return;
  FVisible = value;
  // A hidden control must not go on taking the mouse events of the others.
  if (!value && CaptureControl == this)
    SetCaptureControl(nullptr);
  // Qt would open a widget without a parent as a window of its own, so showing waits for
  // SetParent.
  if (FWidget && FParent)
    FWidget->setVisible(value);
  // Realign skips hidden controls, so the strip this one takes has to be given back or claimed
  // again.
  if (FParent && FAlign != alNone)
    FParent->Realign();
}

void TControl::SetEnabled(bool value)
{
  if (value == FEnabled)
    return;
  FEnabled = value;
  if (FWidget)
    FWidget->setEnabled(value);
}

bool TControl::Showing() const
{
  if (!FVisible)
    return false;
  if (FParent)
    return FParent->Showing();
  // The chain must end in a form whose widget is on screen. A visible control in a tree without a
  // form does not count as showing.
  return dynamic_cast<const TCustomForm*>(this) && FWidget && FWidget->isVisible();
}

void TControl::SetText(const AnsiString& value)
{
  if (value == FText)
    return;
  FText = value;
  TextChanged();
}

void TControl::TextChanged() { Invalidate(); }

void TControl::SetColor(TColor value)
{
  if (value == FColor)
    return;
  FColor = value;
  ColorChanged();
}

void TControl::ColorChanged() { Invalidate(); }

void TControl::FontChanged()
{
  if (FWidget)
    FWidget->setFont(ToQFont(*FFont));
  Invalidate();
}

void TControl::SetCursor(TCursor value)
{
  FCursor = value;
  if (FWidget)
    FWidget->setCursor(QCursor(CursorShapeOf(value)));
}

void TControl::SetPopupMenu(TPopupMenu* value)
{
  if (value == FPopupMenu)
    return;
  // A stale free notification is harmless, and the menu may hold one of its own on this control.
  FPopupMenu = value;
  // Asks to be told when the menu is destroyed, so that Notification can clear the pointer before
  // a shortcut or a right click uses it.
  if (value)
    FreeNotification(value);
}

void TControl::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FPopupMenu)
    FPopupMenu = nullptr;
}

void TControl::Click()
{
  if (OnClick)
    OnClick(this);
}

void TControl::Resize()
{
  if (OnResize)
    OnResize(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
  if (OnMouseDown)
    OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
  if (OnMouseMove)
    OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
  if (OnMouseUp)
    OnMouseUp(this, button, shift, x, y);
}

// The coordinates are passed in because with a capture the event belongs to another widget and its
// own position would be wrong. Returns true for the four mouse events it knows, even when the
// button has no counterpart and no handler ran.
bool TControl::DispatchMouse(QEvent* event, int x, int y)
{
  auto* mouse = static_cast<QMouseEvent*>(event);
  TShiftState shift = ShiftStateOf(mouse->modifiers(), mouse->buttons());
  TMouseButton button = mbLeft;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (MouseButtonOf(mouse->button(), button))
        MouseDown(button, shift, x, y);
      return true;
    case QEvent::MouseButtonDblClick: {
      if (!MouseButtonOf(mouse->button(), button))
        return true;
      // DblClick may destroy this control, for instance by closing its form; MouseDown must not
      // run then.
      QPointer<QWidget> alive(FWidget);
      if (button == mbLeft)
        DblClick();
      if (alive)
        MouseDown(button, shift | ssDouble, x, y);
      return true;
    }
    case QEvent::MouseMove:
      MouseMove(shift, x, y);
      return true;
    case QEvent::MouseButtonRelease:
      // The released button is no longer among the buttons held.
      shift = ShiftStateOf(mouse->modifiers(), mouse->buttons() & ~mouse->button());
      if (MouseButtonOf(mouse->button(), button))
        MouseUp(button, shift, x, y);
      return true;
    default:
      return false;
  }
}

// Qt queues the paint and merges several requests into one, whereas Repaint paints before it
// returns.
void TControl::Invalidate()
{
  if (FWidget)
    FWidget->update();
}

void TControl::Repaint()
{
  if (FWidget)
    FWidget->repaint();
}

TPoint TControl::ClientToScreen(TPoint point) const
{
  // Client coordinates start inside the insets: with a frame of 1, client point (0, 0) is pixel
  // (1, 1) of the widget. ScreenToClient subtracts the same amount, so the two undo each other.
  QPoint p = FWidget->mapToGlobal(QPoint(point.X + FClientInsets.Left, point.Y + FClientInsets.Top));
  return {p.x(), p.y()};
}

TPoint TControl::ScreenToClient(TPoint point) const
{
  QPoint p = FWidget->mapFromGlobal(QPoint(point.X, point.Y));
  return {p.x() - FClientInsets.Left, p.y() - FClientInsets.Top};
}

// Runs the message at once and returns its result, unlike PostMessage, which queues it.
intptr_t TControl::Perform(unsigned message, uintptr_t wParam, intptr_t lParam)
{
  TMessage m{message, wParam, lParam, 0};
  WndProc(m);
  return m.Result;
}

// Collects small wheel movements into whole steps. With WHEEL_DELTA at its Windows value of 120,
// three events of 50 give no step, no step, then one step up with 30 kept for later. When an event
// holds several steps, the answer of the last one counts.
bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos)
{
  QPointer<QWidget> alive(FWidget);
  bool handled = false;
  FWheelAccumulator += wheelDelta;
  while (std::abs(FWheelAccumulator) >= WHEEL_DELTA) {
    const bool down = FWheelAccumulator < 0;
    FWheelAccumulator += down ? WHEEL_DELTA : -WHEEL_DELTA;
    handled = down ? DoMouseWheelDown(shift, mousePos) : DoMouseWheelUp(shift, mousePos);
    // The loop condition reads a member, so it must not run again after a handler destroyed the
    // control. True keeps the caller from passing the event on to the dead widget.
    if (!alive)
      return true;
  }
  return handled;
}

bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
  bool handled = false;
  if (OnMouseWheelDown)
    OnMouseWheelDown(this, shift, mousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
  bool handled = false;
  if (OnMouseWheelUp)
    OnMouseWheelUp(this, shift, mousePos, handled);
  return handled;
}

void TControl::BeginDrag(bool immediate, int threshold) { TDragManager::Begin(this, immediate, threshold); }

void TControl::EndDrag(bool drop)
{
  // A control can end only the drag it started itself; otherwise the call does nothing.
  if (Dragging())
    TDragManager::End(drop);
}

bool TControl::Dragging() const { return TDragManager::Source() == this; }

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
  // A control without an OnDragOver handler refuses the drag. With one, acceptance is preset to
  // true, so a handler that leaves `accept` alone accepts.
  accept = static_cast<bool>(OnDragOver);
  if (OnDragOver)
    OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y)
{
  if (OnDragDrop)
    OnDragDrop(this, source, x, y);
}

void TControl::DoEndDrag(TObject* target, int x, int y)
{
  if (OnEndDrag)
    OnEndDrag(this, target, x, y);
}

// Needs the widget, so AttachWidget comes first. Having a canvas is what makes WidgetEvent call
// Paint() instead of the widget's own painting, and what allows a border in ApplyParams.
void TControl::EnableCanvas()
{
  if (!FCanvas)
    FCanvas = std::make_unique<TWidgetCanvas>(FWidget);
}

bool TControl::DispatchWidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  return WidgetEvent(event, base);
}

bool TControl::WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  switch (event->type()) {
    case QEvent::Paint:
      if (FCanvas) {
        // The destructor brings the canvas to the widget when the case is left, also when Paint()
        // throws. The frame is drawn last, so it lies on top of the content.
        struct Present {
          TWidgetCanvas* Canvas;
          QWidget* Widget;
          QPaintEvent* Event;
          bool Framed;
          ~Present()
          {
            QPainter painter(Widget);
            Canvas->EndPaint(painter, Event);
            if (Framed) {
              painter.setPen(ToQColor(clWindowFrame));
              painter.setBrush(Qt::NoBrush);
              // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's
              // size, so it is shrunk by 1 to stay inside the widget.
              painter.drawRect(Widget->rect().adjusted(0, 0, -1, -1));
            }
          }
        };
        FCanvas->BeginPaint();
        const bool framed = FClientInsets.Left > 0 || FClientInsets.Top > 0;
        Present present{FCanvas.get(), FWidget, static_cast<QPaintEvent*>(event), framed};
        Paint();
        return true;
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint screen = mouse->globalPosition().toPoint();
      // The drag manager learns the position before a capture can divert the event.
      TDragManager::MouseSeenAt({screen.x(), screen.y()});
      // The capture takes the event wherever the pointer is, in its own client coordinates.
      if (TControl* capture = CaptureControl; capture && capture != this && capture->FWidget) {
        const TPoint at = capture->ScreenToClient({screen.x(), screen.y()});
        capture->DispatchMouse(event, at.X, at.Y);
        event->accept();
        return true;
      }
      // The position in the widget decides whether a release is a click; the handlers get the
      // position less the insets.
      const QPoint inWidget = mouse->position().toPoint();
      const QPoint at = inWidget - QPoint(FClientInsets.Left, FClientInsets.Top);
      QPointer<QWidget> alive(FWidget);
      if (event->type() == QEvent::MouseButtonRelease) {
        // A click needs a left press seen by this control before. In a double click the first
        // release fires Click and clears the flag, and the double-click event does not set it
        // again, so the second release fires no second Click.
        const bool click = mouse->button() == Qt::LeftButton && FMousePressed;
        FMousePressed = FMousePressed && !click;
        // On release the widget handles the event first, then Click runs, then MouseUp. On press
        // and move the handlers run before the widget.
        base(event);
        if (alive && click && FWidget->rect().contains(inWidget))
          Click();
        if (alive)
          DispatchMouse(event, at.x(), at.y());
      } else {
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
          FMousePressed = true;
          // A drag already under way is left alone, so a second press does not start another.
          if (FDragMode == dmAutomatic && !TDragManager::Source())
            BeginDrag(false);
        }
        DispatchMouse(event, at.x(), at.y());
        if (alive)
          base(event);
      }
      // Handled here: the parent widgets do not see it again.
      event->accept();
      return true;
    }
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      const int delta = wheel->angleDelta().y();
      const QPoint screen = wheel->globalPosition().toPoint();
      // Horizontal movement and steps that no handler took go on to the widget's own wheel
      // handling.
      if (delta != 0 &&
          DoMouseWheel(ShiftStateOf(wheel->modifiers(), wheel->buttons()), delta, {screen.x(), screen.y()})) {
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::Enter:
      MouseEnter();
      break;
    case QEvent::Leave:
      MouseLeave();
      break;
    case QEvent::ContextMenu:
      if (FPopupMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        FPopupMenu->SetPopupComponent(this);
        FPopupMenu->Popup(menuEvent->globalPos().x(), menuEvent->globalPos().y());
        event->accept();
        return true;
      }
      break;
    default:
      break;
  }
  return base(event);
}

// --- TWinControl ---

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl()
{
  // A derived DestroyWnd cannot run any more (see DestroyHandle): the window is only forgotten.
  FHandleAllocated = false;
  // No event may reach a control of this subtree while it is taken apart.
  FTearingDown = true;
  // The whole subtree is cut off before the first child is deleted, since removing and deleting
  // widgets raises events.
  DetachTree();
  if (TCustomForm* form = GetParentForm(this))
    form->ForgetActiveControlIn(this);
  while (!FControls.empty()) {
    TControl* child = FControls.back();
    // Taking the child out first clears its FParent, so its destructor does not touch this list
    // again and the loop moves on.
    RemoveControl(child);
    delete child;
  }
  // Leave the parent while still a windowed control, so that its tab list forgets this one too.
  if (Parent())
    Parent()->RemoveControl(this);
}

// Describes the state at the moment the window is made. Later changes of these properties do not
// alter the stored FParams until RecreateWnd builds them again.
void TWinControl::CreateParams(TCreateParams& params)
{
  params.Style = WS_CLIPSIBLINGS;
  if (Parent())
    params.Style |= WS_CHILD;
  if (Visible())
    params.Style |= WS_VISIBLE;
  if (!Enabled())
    params.Style |= WS_DISABLED;
  if (FTabStop)
    params.Style |= WS_TABSTOP;
  params.ExStyle = 0;
}

void TWinControl::CreateWnd()
{
  TCreateParams params;
  CreateParams(params);
  // Kept because file drops and DestroyWnd must go by the styles the window was made with.
  FParams = params;
  ApplyParams();
  FHandleAllocated = true;
}

void TWinControl::DestroyWnd()
{
  // Only what the window itself took: a native widget's own drop handling is left as it was.
  if ((FParams.ExStyle & WS_EX_ACCEPTFILES) && Widget())
    Widget()->setAcceptDrops(false);
  FHandleAllocated = false;
}

void TWinControl::ApplyParams()
{
  // The frame is painted together with the canvas content, so a control without a canvas gets no
  // room for one.
  const int frame = (FParams.Style & WS_BORDER) && Canvas() ? 1 : 0;
  SetClientInsets({frame, frame, frame, frame});
  if ((FParams.ExStyle & WS_EX_ACCEPTFILES) && Widget())
    Widget()->setAcceptDrops(true);
}

void TWinControl::CreateHandle()
{
  // Does nothing for a window that exists, is just being made (CreateWnd may lead back here
  // through events), or belongs to a control being destroyed.
  if (FHandleAllocated || FCreatingHandle || FTearingDown)
    return;
  // A parent's window comes before its children's (Qt shows the children first).
  if (Parent() && !Parent()->HandleAllocated())
    Parent()->CreateHandle();
  FCreatingHandle = true;
  // Clears the flag also when CreateWnd throws; otherwise the window could never be made later.
  struct Reset {
    bool& Flag;
    ~Reset() { Flag = false; }
  } reset{FCreatingHandle};
  CreateWnd();
}

void TWinControl::DestroyHandle()
{
  if (FTearingDown)
    return;
  // The children's windows go before the parent's, the reverse of CreateHandle. The copy keeps the
  // loop valid if the list changes meanwhile.
  const std::vector<TControl*> children = FControls;
  for (TControl* child : children)
    if (auto* win = dynamic_cast<TWinControl*>(child))
      win->DestroyHandle();
  if (FHandleAllocated)
    DestroyWnd();
}

void TWinControl::RecreateWnd()
{
  // Without a window there is nothing to renew; the first CreateHandle reads the current settings
  // anyway.
  if (!FHandleAllocated)
    return;
  DestroyWnd();
  CreateHandle();
}

// Returns true in either case, so the widget's own drop handling does not see the event. A drag
// without local files is ignored, which shows the user that it cannot be dropped here.
bool TWinControl::FileDropEvent(QEvent* event)
{
  auto* drop = static_cast<QDropEvent*>(event);
  std::vector<AnsiString> paths;
  if ((FParams.ExStyle & WS_EX_ACCEPTFILES) && drop->mimeData()) {
    for (const QUrl& url : drop->mimeData()->urls())
      if (url.isLocalFile())
        paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  if (paths.empty()) {
    event->ignore();
    return true;
  }
  // Qt delivers the drop only after the enter and move events were accepted, so they are accepted
  // here as well; the paths are handed over on the drop itself.
  drop->acceptProposedAction();
  if (event->type() == QEvent::Drop) {
    const QPoint at = drop->position().toPoint();
    DropFiles(paths, {at.x() - ClientOffset().X, at.y() - ClientOffset().Y});
  }
  return true;
}

void TWinControl::DetachTree()
{
  DetachWidget();
  for (TControl* child : FControls) {
    if (auto* win = dynamic_cast<TWinControl*>(child))
      win->DetachTree();
    else
      child->DetachWidget();
  }
}

void TWinControl::InsertControl(TControl* control)
{
  FControls.push_back(control);
  if (auto* win = dynamic_cast<TWinControl*>(control))
    FTabList.push_back(win);
}

void TWinControl::RemoveControl(TControl* control)
{
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    // The form must not keep the leaving control, or one inside it, as its active control.
    if (TCustomForm* form = GetParentForm(this))
      form->ForgetActiveControlIn(win);
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), win), FTabList.end());
  }
  FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
  control->FParent = nullptr;
  if (control->FWidget) {
    control->FWidget->hide();
    // Qt deletes child widgets together with their parent widget. Cutting the tie leaves the
    // deletion to the control that owns this one.
    control->FWidget->setParent(nullptr);
  }
  // The remaining aligned controls take over the free space, except while the parent is being
  // destroyed.
  if (control->FAlign != alNone && !FTearingDown)
    Realign();
}

// The position among the windowed controls of the same parent, from 0; -1 without a parent.
int TWinControl::TabOrder() const
{
  if (!Parent())
    return -1;
  auto& list = Parent()->FTabList;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int value)
{
  if (!Parent())
    return;
  auto& list = Parent()->FTabList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The control is already out of the list, so the size is the last valid place: with three
  // siblings in all, any value above 2 becomes 2. Negative values become 0.
  value = std::clamp(value, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + value, this);
}

// Each child is followed directly by its own descendants: a panel with two edits and then a button
// gives panel, edit, edit, button. Controls that cannot take the focus are included; SelectNext
// skips them.
std::vector<TWinControl*> TWinControl::TabOrderList() const
{
  std::vector<TWinControl*> result;
  for (TWinControl* child : FTabList) {
    result.push_back(child);
    std::vector<TWinControl*> inner = child->TabOrderList();
    result.insert(result.end(), inner.begin(), inner.end());
  }
  return result;
}

// One hidden or disabled parent is enough to refuse, and the form must be on screen.
bool TWinControl::CanFocus() const
{
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled())
      return false;
  const TCustomForm* form = GetParentForm(this);
  return form && form->Widget()->isVisible();
}

bool TWinControl::Focused() const
{
  const TCustomForm* form = GetParentForm(this);
  // Goes by the form's record, so it can be true while the application itself has no keyboard
  // focus.
  return form && form->ActiveControl() == this;
}

void TWinControl::SetFocus()
{
  TCustomForm* form = GetParentForm(this);
  if (!form || !CanFocus())
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (form == this) {
    Widget()->activateWindow();
    return;
  }
  form->SetFocusedControl(this);
  // The Qt focus moves only if the form really made this control the active one; the call above
  // may have ended with another.
  if (form->ActiveControl() == this)
    Widget()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop)
{
  std::vector<TWinControl*> list = TabOrderList();
  if (list.empty())
    return;
  const int count = static_cast<int>(list.size());
  int start = static_cast<int>(std::find(list.begin(), list.end(), current) - list.begin());
  // `current` is not in the list. Starting at the far end makes the first step wrap to the natural
  // beginning: with 4 entries, forward goes from 3 to 0 and backward from 0 to 3.
  if (start == count)
    start = goForward ? count - 1 : 0;
  int i = start;
  for (int step = 0; step < count; ++step) {
    i = goForward ? (i + 1) % count : (i + count - 1) % count;
    TWinControl* candidate = list[static_cast<size_t>(i)];
    // Once round without finding another control: the focus stays where it is.
    if (candidate == current)
      return;
    if ((!checkTabStop || candidate->TabStop()) && candidate->CanFocus()) {
      candidate->SetFocus();
      return;
    }
  }
}

// First the aligned controls cut strips off the area, kind by kind and within a kind in the order
// of FControls. In a 200 by 100 area, a top control of height 20 and a left one of width 50 leave
// the client control 150 by 80 at (50, 20). After that the unaligned controls follow their
// anchors.
void TWinControl::Realign()
{
  TRect area = AlignRect();
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : FControls) {
      if (c->FAlign != kind || !c->FVisible)
        continue;
      switch (kind) {
        case alTop:
          c->ApplyBounds(area.Left, area.Top, area.Width(), c->FHeight);
          // Reads the height after ApplyBounds, because the constraints may have changed it.
          area.Top += c->FHeight;
          break;
        case alBottom:
          c->ApplyBounds(area.Left, area.Bottom - c->FHeight, area.Width(), c->FHeight);
          area.Bottom -= c->FHeight;
          break;
        case alLeft:
          c->ApplyBounds(area.Left, area.Top, c->FWidth, std::max(area.Height(), 0));
          area.Left += c->FWidth;
          break;
        case alRight:
          c->ApplyBounds(area.Right - c->FWidth, area.Top, c->FWidth, std::max(area.Height(), 0));
          area.Right -= c->FWidth;
          break;
        default:
          c->ApplyBounds(area.Left, area.Top, std::max(area.Width(), 0), std::max(area.Height(), 0));
          break;
      }
    }
  }
  const int dx = ClientWidth();
  const int dy = ClientHeight();
  for (TControl* c : FControls) {
    if (c->FAlign != alNone)
      continue;
    // Starts from the recorded bounds, not the current ones, so repeated resizing adds up no
    // error. A control of width 80 recorded in a parent of 100, anchored left and right, becomes
    // 130 wide in a parent of 150. In a parent of 10 it would be -10 and is held at 0, yet at 100
    // it is 80 again.
    const AnchorOrigin& o = c->FOrigin;
    int left = o.Left;
    int top = o.Top;
    int width = o.Width;
    int height = o.Height;
    if (c->FAnchors & akRight) {
      if (c->FAnchors & akLeft)
        width += dx - o.ParentWidth;
      else
        left += dx - o.ParentWidth;
    }
    if (c->FAnchors & akBottom) {
      if (c->FAnchors & akTop)
        height += dy - o.ParentHeight;
      else
        top += dy - o.ParentHeight;
    }
    c->ApplyBounds(left, top, width, height);
  }
}

bool TWinControl::DialogKey(uint16_t key, TShiftState shift)
{
  // A copy: a button's click may change the children.
  const std::vector<TControl*> children = FControls;
  for (TControl* child : children)
    if (child->DialogKey(key, shift))
      return true;
  return false;
}

void TWinControl::DoEnter()
{
  if (OnEnter)
    OnEnter(this);
}

void TWinControl::DoExit()
{
  if (OnExit)
    OnExit(this);
}

void TWinControl::KeyDown(uint16_t& key, TShiftState shift)
{
  if (OnKeyDown)
    OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(char& key)
{
  if (OnKeyPress)
    OnKeyPress(this, key);
}

bool TWinControl::WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  switch (event->type()) {
    case QEvent::KeyPress:
      HandleKey(event, base);
      // Qt offers ignored key events to the parent widget, which would run the key through the
      // parent control's handlers as well.
      event->accept();
      return true;
    case QEvent::KeyRelease:
      base(event);
      event->accept();
      return true;
    case QEvent::Show:
      // The first showing with a parent makes the window (a form: its first showing).
      if (Parent() || GetParentForm(this) == this)
        CreateHandle();
      return TControl::WidgetEvent(event, base);
    case QEvent::FocusIn: {
      // Focus handlers may destroy the control; the event then ends here instead of reaching the
      // widget.
      QPointer<QWidget> alive(Widget());
      WMSetFocus();
      return alive ? TControl::WidgetEvent(event, base) : true;
    }
    case QEvent::FocusOut: {
      QPointer<QWidget> alive(Widget());
      WMKillFocus();
      return alive ? TControl::WidgetEvent(event, base) : true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      if (FParams.ExStyle & WS_EX_ACCEPTFILES)
        return FileDropEvent(event);
      return TControl::WidgetEvent(event, base);
    default:
      return TControl::WidgetEvent(event, base);
  }
}

// A key passes through fixed stages, and each may end it: shortcuts, the dialog's Enter and
// Escape, KeyDown, focus movement by Tab, then KeyPress for characters. What is left goes to the
// widget through `base`. True without a call of `base` means the widget does not see the key.
bool TWinControl::HandleKey(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  const uint16_t virtualKey = VirtualKeyOf(*keyEvent);
  const TShiftState shift = ShiftStateOf(keyEvent->modifiers());
  const bool ctrl = shift.Contains(ssCtrl);
  const bool alt = shift.Contains(ssAlt);

  // A handler below may destroy this control (a shortcut closing the form); stop touching it then.
  QPointer<QWidget> alive(Widget());

  // A modifier pressed alone is no shortcut, but it still reaches KeyDown below.
  if (virtualKey != 0 && !IsModifierKey(virtualKey) && DispatchShortCut(this, ShortCut(virtualKey, shift)))
    return true;
  if (!alive)
    return true;

  // Enter and Escape reach the dialog's default and cancel buttons before the control's own handling.
  if ((virtualKey == VK_RETURN || virtualKey == VK_ESCAPE) && !WantDialogKey(virtualKey)) {
    TCustomForm* form = GetParentForm(this);
    if (form && form->DialogKey(virtualKey, shift))
      return true;
    if (!alive)
      return true;
  }

  // KeyDown gets a copy it may change. Setting it to 0 swallows the key; a changed value counts
  // for the Tab test below, while the Ctrl+letter test uses the key that was pressed.
  uint16_t key = virtualKey;
  if (key != 0) {
    KeyDown(key, shift);
    if (key == 0 || !alive)
      return true;
  }

  if (key == VK_TAB && !ctrl && !alt && !WantTabs()) {
    if (TCustomForm* form = GetParentForm(this))
      form->SelectNext(form->ActiveControl() ? form->ActiveControl() : this, !shift.Contains(ssShift), true);
    return true;
  }

  // Ctrl+letter types the control character 1..26, whatever text the platform attached.
  if (ctrl && !alt && virtualKey >= 'A' && virtualKey <= 'Z') {
    // Ctrl+C, for example, gives 67 - 65 + 1 = 3.
    char c = static_cast<char>(virtualKey - 'A' + 1);
    KeyPress(c);
    if (c == 0 || !alive)
      return true;
    return base(event);
  }
  // Keys without text, such as the arrows, and combinations with Ctrl or Alt fire no KeyPress.
  if (ctrl || alt || keyEvent->text().isEmpty())
    return base(event);

  // Each typed character passes KeyPress as one code-page byte; what the code page cannot hold, or
  // what KeyPress drops, never reaches the widget.
  const QString text = keyEvent->text();
  // Collects the text the widget may have. `typed` says that a character was subject to KeyPress,
  // `changed` that the text no longer equals that of the event.
  QString passed;
  bool typed = false;
  bool changed = false;
  // Going by code points keeps a character outside the basic plane, two units in a QString, in one
  // piece.
  for (char32_t c : text.toUcs4()) {
    QString one = QString::fromUcs4(&c, 1);
    if (!IsTypedCharacter(c)) {
      passed += one;
      continue;
    }
    typed = true;
    AnsiString bytes;
    if (!TryUtf8ToAnsi(one.toStdString(), bytes) || bytes.empty()) {
      changed = true;
      continue;
    }
    if (bytes.size() != 1) {  // a double-byte character passes whole
      passed += one;
      continue;
    }
    char byte = bytes[0];
    KeyPress(byte);
    if (!alive)
      return true;
    if (byte == 0) {
      changed = true;
      continue;
    }
    // The handler put another character in place, say 'A' for 'a'; the new byte is converted back
    // to Unicode.
    if (byte != bytes[0]) {
      changed = true;
      passed += ToQString(AnsiString(1, byte));
    } else {
      passed += one;
    }
  }
  // A control that takes Tab has had it in KeyDown and KeyPress: Qt's focus chain must not move on.
  if (virtualKey == VK_TAB && WantTabs() && !changed)
    return true;
  // With the text untouched the widget gets the event itself rather than a rebuilt one.
  if (!typed || !changed)
    return base(event);
  if (passed.isEmpty())
    return true;
  // Same key and modifiers with the filtered text. The event lives on the stack, so `base` has to
  // finish with it before returning.
  QKeyEvent replacement(keyEvent->type(), keyEvent->key(), keyEvent->modifiers(), passed,
                        keyEvent->isAutoRepeat(), static_cast<quint16>(keyEvent->count()));
  return base(&replacement);
}

// --- TCustomControl ---

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner)
{
  auto* widget = new TBridged<QWidget>(this);
  // Without tracking, Qt reports moves only while a button is held, and OnMouseMove would miss the
  // rest.
  widget->setMouseTracking(true);
  AttachWidget(widget);
  // Comes after AttachWidget, because the canvas is built on the attached widget.
  EnableCanvas();
}

// --- mouse capture ---

void SetCaptureControl(TControl* control)
{
  if (control == CaptureControl)
    return;
  // The old grab ends before the pointer changes hands, as this is the last moment the old control
  // is known. Passing null just releases.
  if (CaptureControl && CaptureControl->Widget())
    CaptureControl->Widget()->releaseMouse();  // a no-op unless it grabbed
  CaptureControl = control;
  // A shown widget grabs the pointer, so the window system sends it the moves outside the windows
  // of the application as well.
  // (The offscreen platform has no pointer to grab.)
  if (control && control->Widget() && control->Widget()->isVisible() &&
      QGuiApplication::platformName() != QLatin1String("offscreen"))
    control->Widget()->grabMouse();
}

TControl* GetCaptureControl() { return CaptureControl; }

// --- focus moves ---

TCustomForm* GetParentForm(const TControl* control)
{
  const TControl* top = control;
  while (top && top->Parent())
    top = top->Parent();
  // Climbs to the outermost parent and returns it only if it is a form; a null control or a tree
  // not yet placed in a form gives null, which callers must check.
  return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(top));
}

void SendSelectNext(TWinControl* window, bool forward)
{
  TCustomForm* form = GetParentForm(window);
  if (!form)
    return;
  // Moves on from the control that has the focus at this moment; `window` serves mainly to find
  // the form and is the start only when nothing is active.
  TWinControl* from = form->ActiveControl() ? form->ActiveControl() : window;
  form->SelectNext(from, forward, true);
}

int GetSystemMetrics(int) { return 0; }

namespace {

// Runs `call` at the next turn of the message loop unless `control` is gone, or being taken apart (its
// widget no longer leads to it), by then. False without a control or an application object.
bool PostToControl(TControl* control, std::function<void()> call)
{
  if (!Application || !control || !control->Widget())
    return false;
  // The plain `control` pointer may be dead by the time the call runs. The guarded widget is
  // tested first and the control is merely compared with the one the widget leads to, so nothing
  // reads it before it is known to exist.
  QPointer<QWidget> widget(control->Widget());
  Application->Post([widget, control, call = std::move(call)] {
    if (widget && TControl::FromWidget(widget) == control)
      call();
  });
  // True means the call was queued; it may still be dropped if the control goes away first.
  return true;
}

}  // namespace

// Lets the handling of the current event finish before the focus moves; the active control is
// looked up when the call runs, not now.
void PostSelectNext(TWinControl* window, bool forward)
{
  PostToControl(window, [window, forward] { SendSelectNext(window, forward); });
}

// Returns before the message is handled, so the result of Perform is lost. Pointers carried in the
// parameters must stay valid until then.
bool PostMessage(TControl* control, unsigned message, uintptr_t wParam, intptr_t lParam)
{
  return PostToControl(control, [control, message, wParam, lParam] { control->Perform(message, wParam, lParam); });
}

}  // namespace ampwise
