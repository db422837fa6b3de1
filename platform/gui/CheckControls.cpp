/*
 * Wraps Qt's check box and radio button so that the control, not the widget, decides the state. A
 * user's click arrives by the clicked signal, the widget's own step is undone, and the control's
 * Click picks the next state. The state setters store it, show it in the widget and then run
 * TControl::Click, so a change by the program takes the same path.
 */
#include "platform/gui/CheckControls.h"

#include <QCheckBox>
#include <QEvent>
#include <QRadioButton>

#include "platform/gui/Application.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

Qt::CheckState ToQtState(TCheckBoxState state)
{
  switch (state) {
  case cbChecked: return Qt::Checked;
  case cbGrayed: return Qt::PartiallyChecked;
  default: return Qt::Unchecked;
  }
}

}  // namespace

// --- TCheckBox ---

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner)
{
  FWidth = 97;
  FHeight = 17;
  SetTabStop(true);
  auto* widget = new TBridged<QCheckBox>(this);
  widget->setFocusPolicy(Qt::StrongFocus);
  // The widget's own toggling is replaced by the control's: the click decides the next state.
  QObject::connect(widget, &QAbstractButton::clicked, widget, [this] {
    // Qt emits clicked for user clicks but not for setCheckState, so ShowState cannot start this
    // handler again.
    Guarded([this] {
      ShowState();  // undo the widget's own step
      Click();
    });
  });
  AttachWidget(widget);
}

QAbstractButton* TCheckBox::Button() const { return static_cast<QAbstractButton*>(Widget()); }

void TCheckBox::ShowState()
{
  FShowing = true;
  auto* box = static_cast<QCheckBox*>(Widget());
  // A grayed state set by the program has to show even when AllowGrayed is off, so the widget gets
  // its third state then too.
  box->setTristate(FAllowGrayed || FState == cbGrayed);
  box->setCheckState(ToQtState(FState));
  FShowing = false;
}

void TCheckBox::SetAllowGrayed(bool value)
{
  FAllowGrayed = value;
  ShowState();
}

void TCheckBox::SetState(TCheckBoxState value)
{
  if (value == FState)
    return;
  FState = value;
  ShowState();
  // Calls the base version by name: the virtual Click would step the state once more.
  TControl::Click();
}

void TCheckBox::Click()
{
  if (!Enabled())
    return;
  switch (FState) {
  case cbUnchecked: SetState(cbChecked); break;
  case cbChecked: SetState(FAllowGrayed ? cbGrayed : cbUnchecked); break;
  case cbGrayed: SetState(cbUnchecked); break;
  }
}

void TCheckBox::TextChanged() { Button()->setText(ToQString(Text())); }

void TCheckBox::ColorChanged()
{
  QPalette palette = Widget()->palette();
  palette.setColor(QPalette::Window, ToQColor(Color()));
  Widget()->setPalette(palette);
  // Without this Qt would not fill the widget with the Window colour set above.
  Widget()->setAutoFillBackground(true);
}

bool TCheckBox::WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  // Mouse buttons bypass TWinControl's handling, since the click already comes through the clicked
  // signal.
  if (IsMouseButtonEvent(event->type()))
    return base(event);
  return TWinControl::WidgetEvent(event, base);
}

// --- TRadioButton ---

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner)
{
  FWidth = 113;
  FHeight = 17;
  SetTabStop(true);
  auto* widget = new TBridged<QRadioButton>(this);
  widget->setFocusPolicy(Qt::StrongFocus);
  // Each button is its own group for Qt; the control keeps the parent's buttons exclusive.
  widget->setAutoExclusive(false);
  QObject::connect(widget, &QAbstractButton::clicked, widget, [this] {
    Guarded([this] {
      // Qt has toggled the widget by now, so a click on a checked button would show it unchecked;
      // this puts FChecked back.
      Button()->setChecked(FChecked);
      Click();
    });
  });
  AttachWidget(widget);
}

QAbstractButton* TRadioButton::Button() const { return static_cast<QAbstractButton*>(Widget()); }

void TRadioButton::SetChecked(bool value)
{
  if (value == FChecked)
    return;
  FChecked = value;
  Button()->setChecked(value);
  // A button going up stops here, so the calls below neither run its Click nor go through the
  // siblings again.
  if (!value)
    return;
  if (TWinControl* parent = Parent())
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(parent->Controls(i)); other && other != this)
        other->SetChecked(false);
  TControl::Click();
}

void TRadioButton::Click()
{
  if (Enabled())
    SetChecked(true);
}

void TRadioButton::TextChanged() { Button()->setText(ToQString(Text())); }

bool TRadioButton::WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  if (IsMouseButtonEvent(event->type()))
    return base(event);
  return TWinControl::WidgetEvent(event, base);
}

}  // namespace ampwise
