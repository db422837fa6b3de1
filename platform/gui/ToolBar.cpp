/*
 * Keeps tool buttons in step with their actions and lines up a bar's children. An action reports
 * changes through ActionChanged, which copies its state into the Qt button and has the bar arrange
 * again when the width changed. Clicks travel the other way, from Qt's clicked signal through
 * Click to the action.
 */
#include "platform/gui/ToolBar.h"

#include <QToolButton>

#include "platform/gui/Application.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

QString WithoutAccelerator(const AnsiString& caption)
{
  QString text = ToQString(caption);
  // Doubled ampersands are parked as a control character while the single ones are removed, so
  // "&Save && Close" becomes "Save & Close".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

}  // namespace

// --- TToolButton ---

TToolButton::TToolButton(TComponent* owner) : TWinControl(owner)
{
  FWidth = 23;
  FHeight = 22;
  auto* widget = new TBridged<QToolButton>(this);
  widget->setFocusPolicy(Qt::NoFocus);
  widget->setAutoRaise(true);
  QObject::connect(widget, &QAbstractButton::clicked, widget, [this] { Guarded([this] { Click(); }); });
  AttachWidget(widget);
}

TToolButton::~TToolButton()
{
  // Unregisters from the action, which would otherwise keep a pointer to a destroyed client.
  if (FAction)
    FAction->RemoveClient(this);
}

QToolButton* TToolButton::Button() const { return static_cast<QToolButton*>(Widget()); }

void TToolButton::SetAction(TAction* action)
{
  if (action == FAction)
    return;
  if (FAction)
    FAction->RemoveClient(this);
  FAction = action;
  if (FAction) {
    FAction->AddClient(this);
    // Asks to be told when the action is destroyed, so that Notification can clear FAction.
    FreeNotification(FAction);
    ActionChanged(FAction);
  }
}

void TToolButton::SetStyle(TToolButtonStyle value)
{
  FStyle = value;
  if (value == tbsSeparator) {
    SetWidth(8);
    Button()->setEnabled(false);
    Button()->setText(QString());
  }
}

void TToolButton::ActionChanged(TAction* action)
{
  if (action != FAction || FStyle == tbsSeparator)
    return;
  Button()->setText(WithoutAccelerator(action->Caption()));
  Hint = action->Hint();
  Button()->setToolTip(ToQString(Hint));
  SetEnabled(action->Enabled());
  SetVisible(action->Visible());
  const int width = std::max(23, Button()->sizeHint().width());
  if (width != Width()) {
    SetWidth(width);
    if (auto* bar = dynamic_cast<TToolBar*>(Parent()))
      bar->Arrange();
  }
}

void TToolButton::Click()
{
  if (FStyle == tbsSeparator || !Enabled())
    return;
  if (FAction)
    FAction->Execute();
  else
    TControl::Click();
}

bool TToolButton::WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  // The widget's clicked signal reports mouse clicks; the control's own click detection stays out.
  if (IsMouseButtonEvent(event->type()))
    return base(event);
  return TWinControl::WidgetEvent(event, base);
}

void TToolButton::Notification(TComponent* component, TOperation operation)
{
  TWinControl::Notification(component, operation);
  // Without this the destructor would call RemoveClient on an action that is gone.
  if (operation == TOperation::opRemove && component == FAction)
    FAction = nullptr;
}

// --- TToolBar ---

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner)
{
  FHeight = 29;
  auto* widget = new TBridged<QWidget>(this);
  widget->setAutoFillBackground(true);
  AttachWidget(widget);
  SetAlign(alTop);
}

TToolButton* TToolBar::AddButton(TAction* action)
{
  auto* button = new TToolButton(Owner());
  // The parent is set before the action, so that ActionChanged already finds the bar.
  button->SetParent(this);
  button->SetAction(action);
  button->Widget()->setToolTip(FShowHint ? ToQString(button->Hint) : QString());
  Arrange();
  return button;
}

TToolButton* TToolBar::AddSeparator()
{
  auto* button = new TToolButton(Owner());
  button->SetStyle(tbsSeparator);
  button->SetParent(this);
  Arrange();
  return button;
}

void TToolBar::AddControl(TControl* control)
{
  control->SetParent(this);
  Arrange();
}

void TToolBar::Arrange()
{
  int x = 2;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible())
      continue;
    // In a client height of 29 a button 22 high sits at y = 3; one taller than the bar starts at
    // 0. Hidden children take no space, so after a first button 23 wide the next starts at 25.
    c->SetBounds(x, std::max(0, (ClientHeight() - c->Height()) / 2), c->Width(), c->Height());
    x += c->Width();
  }
}

void TToolBar::Resize()
{
  Arrange();
  TWinControl::Resize();
}

}  // namespace ampwise
