/*
 * Runs forms and frames on top of Qt widgets: their size, menu bar, window flags, showing,
 * closing, modal runs, keys and focus. Setters store a value and push it to the widget, while
 * WidgetEvent takes sizes, positions and close requests that come from outside back into the form.
 * A modal run lasts until SetModalResult stores a result and stops its event loop, after which
 * OnClose may still refuse. Focus changes arrive through FocusMovedTo, and SetFocusedControl turns
 * them into exit and enter calls.
 */
#include "platform/gui/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Services.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

// The loops of the modal forms showing now, innermost last.
std::vector<QEventLoop*> ModalLoops;

void FillBackground(QWidget* widget, TColor color)
{
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget->setPalette(palette);
  // Without this a child widget would not paint its palette's window colour.
  widget->setAutoFillBackground(true);
}

// The action lists owned by `owner` and by the frames it owns, depth first.
bool DispatchToActionLists(TComponent* owner, TShortCut shortCut)
{
  // The first list that takes the shortcut ends the search, so component order decides between two
  // lists with the same one. Of the other components just frames are entered, so a form owned by
  // this one keeps its shortcuts to itself.
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    TComponent* component = owner->Components(i);
    if (auto* list = dynamic_cast<TActionList*>(component)) {
      if (list->IsShortCut(shortCut))
        return true;
    } else if (dynamic_cast<TFrame*>(component)) {
      if (DispatchToActionLists(component, shortCut))
        return true;
    }
  }
  return false;
}

// Ancestors of `control` below its form, innermost first (the control itself included).
std::vector<TWinControl*> ChainBelowForm(TWinControl* control)
{
  // An edit in a panel on the form gives {edit, panel}. Null gives an empty chain, which
  // SetFocusedControl relies on when nothing was active.
  std::vector<TWinControl*> chain;
  for (TWinControl* c = control; c && !dynamic_cast<TCustomForm*>(c); c = c->Parent())
    chain.push_back(c);
  return chain;
}

}  // namespace

// --- TCustomForm ---

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner)
{
  auto* widget = new TBridged<QWidget>(this, nullptr, Qt::Window);
  // Keys reach a form without a focusable control, but a click on a control that takes no focus
  // (a speed button) leaves the keyboard where it was.
  widget->setFocusPolicy(Qt::TabFocus);
  FClient = new QWidget(widget);
  FillBackground(widget, Color());
  FillBackground(FClient, Color());
  FVisible = false;
  FWidth = 320;
  FHeight = 240;
  // ApplyWindowFlags uses Widget() without a test, so the widget must be attached first.
  AttachWidget(widget);
  ApplyWindowFlags();
}

TCustomForm::~TCustomForm()
{
  FActiveControl = nullptr;
  FPendingActive = nullptr;
  // The menu is a component of its own and may outlive the form, so it lets go of the bar that
  // dies with the form's widget.
  if (FMenu)
    FMenu->AttachToBar(nullptr);
  if (FModalLoop)
    FModalLoop->quit();
}

int TCustomForm::ClientHeight() const { return std::max(Height() - MenuHeight(), 0); }

int TCustomForm::MenuHeight() const { return FMenuBar ? FMenuBar->sizeHint().height() : 0; }

// Height() includes the menu bar. With a form of 320 by 240 and a bar 22 high, the bar gets the
// top 22 rows and FClient the 218 below. A bar taller than the form leaves a client height of 0.
void TCustomForm::LayoutClient()
{
  const int menuHeight = MenuHeight();
  if (FMenuBar)
    FMenuBar->setGeometry(0, 0, Width(), menuHeight);
  FClient->setGeometry(0, menuHeight, Width(), std::max(Height() - menuHeight, 0));
}

void TCustomForm::ApplyGeometry()
{
  QWidget* widget = Widget();
  if (!widget)
    return;
  const bool fixed = FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow;
  // Styles without a sizing border get equal limits: a bsDialog form of 320 by 240 has both
  // minimum and maximum 320 by 240. For the others a maximum of 0 means no limit.
  const QSize minimum = fixed ? QSize(Width(), Height()) : QSize(Constraints().MinWidth, Constraints().MinHeight);
  const QSize maximum = fixed ? minimum
                              : QSize(Constraints().MaxWidth > 0 ? Constraints().MaxWidth : QWIDGETSIZE_MAX,
                                      Constraints().MaxHeight > 0 ? Constraints().MaxHeight : QWIDGETSIZE_MAX);
  if (widget->minimumSize() != minimum)
    widget->setMinimumSize(minimum);
  if (widget->maximumSize() != maximum)
    widget->setMaximumSize(maximum);
  // Comes after the limits, because Qt clamps a geometry to them. A fixed form growing from 320 to
  // 400 would otherwise be held at 320.
  widget->setGeometry(Left(), Top(), Width(), Height());
  LayoutClient();
}

void TCustomForm::SetMenu(TMainMenu* menu)
{
  if (menu == FMenu)
    return;
  // The old menu leaves the bar before the bar is deleted.
  if (FMenu)
    FMenu->AttachToBar(nullptr);
  delete FMenuBar;
  FMenuBar = nullptr;
  FMenu = menu;
  if (menu) {
    // Asks to be told when the menu is destroyed, so that Notification can drop FMenu and the bar.
    FreeNotification(menu);
    FMenuBar = new QMenuBar(Widget());
    // Keeps the bar inside the window on platforms with a global menu bar, since LayoutClient
    // reserves room for it here.
    FMenuBar->setNativeMenuBar(false);
    menu->AttachToBar(FMenuBar);
    FMenuBar->show();
  }
  LayoutClient();
  Realign();
}

void TCustomForm::Notification(TComponent* component, TOperation operation)
{
  TWinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FMenu) {
    // The menu is being destroyed and has already left the bar.
    FMenu = nullptr;
    delete FMenuBar;
    FMenuBar = nullptr;
    LayoutClient();
    Realign();
  }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value)
{
  if (value == FBorderStyle)
    return;
  FBorderStyle = value;
  // The style decides both the buttons and whether the size is fixed, so flags and limits are both
  // renewed. SetBorderIcons needs the flags alone.
  ApplyWindowFlags();
  ApplyGeometry();
}

void TCustomForm::SetBorderIcons(TBorderIcons value)
{
  if (value == FBorderIcons)
    return;
  FBorderIcons = value;
  ApplyWindowFlags();
}

void TCustomForm::ApplyWindowFlags()
{
  Qt::WindowFlags flags = Qt::Window;
  switch (FBorderStyle) {
    case bsNone:
      flags |= Qt::FramelessWindowHint;
      break;
    case bsDialog:
      // Assigned, not added: the dialog and tool types take the place of Qt::Window.
      flags = Qt::Dialog;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      flags = Qt::Tool;
      break;
    default:
      break;
  }
  if (FBorderStyle != bsNone) {
    // CustomizeWindowHint switches off Qt's default decorations, so just the hints named here
    // appear.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (FBorderIcons & biSystemMenu)
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Minimize and maximize need the system menu and one of these two styles. A bsDialog form with
    // all three icons still shows just the close button.
    if ((FBorderIcons & biSystemMenu) && (FBorderStyle == bsSingle || FBorderStyle == bsSizeable)) {
      if (FBorderIcons & biMinimize)
        flags |= Qt::WindowMinimizeButtonHint;
      if (FBorderIcons & biMaximize)
        flags |= Qt::WindowMaximizeButtonHint;
    }
  }
  QWidget* widget = Widget();
  // setWindowFlags hides a visible window, so the state is read beforehand and the window shown
  // again afterwards.
  const bool shown = widget->isVisible();
  widget->setWindowFlags(flags);
  if (shown)
    widget->show();
}

void TCustomForm::TextChanged() { Widget()->setWindowTitle(ToQString(Text())); }

void TCustomForm::SetCaptionUtf8(const std::string& text)
{
  SetCaption(Utf8ToAnsi(text));
  // The title is written last and from the UTF-8 text, so characters the code-page caption can't
  // hold still show and CaptionUtf8 returns them. A later TextChanged replaces the title with the
  // converted text.
  Widget()->setWindowTitle(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string TCustomForm::CaptionUtf8() const { return Widget()->windowTitle().toStdString(); }

void TCustomForm::ColorChanged()
{
  FillBackground(Widget(), Color());
  FillBackground(FClient, Color());
}

void TCustomForm::PlaceOnFirstShow()
{
  if (FPlaced)
    return;
  // Set on the first showing whatever the position style, so a form that is hidden and shown again
  // stays where the user moved it.
  FPlaced = true;
  // Stays invalid for the other position styles, and the form then keeps its own Left and Top.
  QRect area;
  if (FPosition == poScreenCenter || FPosition == poDesktopCenter) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
      area = screen->availableGeometry();
  } else if (FPosition == poMainFormCenter || FPosition == poOwnerFormCenter) {
    // An owner that isn't a form falls back to the main form. If that is missing, hidden or this
    // form itself, the screen is used.
    TCustomForm* over = FPosition == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner()) : nullptr;
    if (!over && Application)
      over = Application->MainForm();
    if (over && over != this && over->Widget()->isVisible())
      area = over->Widget()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
      area = screen->availableGeometry();
  }
  // On an area of 1920 by 1040 at 0,0, a form of 320 by 240 lands at 800,400.
  if (area.isValid())
    SetBounds(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2, Width(), Height());
}

void TCustomForm::SetVisible(bool value)
{
  if (value == Visible())
    return;
  if (!value) {
    FVisible = false;
    Widget()->hide();
    return;
  }
  // OnShow runs while the form is still hidden, so its handler can change the size, the window
  // state or the active control and have that count in the steps below. SetActiveControl goes to
  // FPendingActive at this point.
  DoShow();
  FVisible = true;
  PlaceOnFirstShow();
  ShowInWindowState();
  Widget()->activateWindow();
  TWinControl* target = FActiveControl ? FActiveControl : FPendingActive;
  FPendingActive = nullptr;
  if (target && target->CanFocus()) {
    // Made active before Qt's focus moves, so that when FocusMovedTo reports the same control
    // SetFocusedControl returns early and DoEnter doesn't run twice.
    if (target != FActiveControl)
      SetFocusedControl(target);
    target->Widget()->setFocus(Qt::ActiveWindowFocusReason);
  } else if (!FActiveControl) {
    // Reached when no control is active and the pending one, if there was one, can't take the
    // focus.
    SelectNext(nullptr, true, true);
  }
}

void TCustomForm::ShowInWindowState()
{
  QWidget* widget = Widget();
  switch (FWindowState) {
    case wsMaximized:
      // Without a window manager nothing would size a maximised window: it takes the area itself.
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        SetBounds(area.x(), area.y(), area.width(), area.height());
      }
      widget->showMaximized();
      break;
    case wsMinimized:
      widget->showMinimized();
      break;
    case wsNormal:
      widget->show();
      break;
  }
}

void TCustomForm::SetWindowState(TWindowState value)
{
  if (value == FWindowState)
    return;
  FWindowState = value;
  // On a hidden form the state is just stored, and SetVisible applies it later.
  if (Visible())
    ShowInWindowState();
}

void TCustomForm::SetKeyPreview(bool value) { FKeyPreview = value; }

void TCustomForm::ShowBlocking()
{
  // Qt applies a changed modality only when a window is shown anew, so it is set beforehand.
  // Unlike ExecuteModal, this runs no loop and returns at once.
  if (!Visible())
    Widget()->setWindowModality(Qt::ApplicationModal);
  Show();
}

void TCustomForm::UpdateActions()
{
  if (OnUpdateActions)
    OnUpdateActions(this);
}

// True means the key is used up, or the form is gone, and the control must not get it.
bool TCustomForm::PreviewKey(QKeyEvent& event, TControl& control)
{
  if (!FKeyPreview || &control == this)
    return false;
  const uint16_t virtualKey = VirtualKeyOf(event);
  const TShiftState shift = ShiftStateOf(event.modifiers());
  // A shortcut or key handler may destroy the form. This turns null then, and the members must not
  // be touched any more.
  QPointer<QWidget> alive(Widget());
  // Shortcuts come before the preview, as they come before a control's own keys.
  if (virtualKey != 0 && virtualKey != VK_SHIFT && virtualKey != VK_CONTROL && virtualKey != VK_MENU && IsShortCut(ShortCut(virtualKey, shift)))
    return true;
  if (!alive)
    return true;
  uint16_t key = virtualKey;
  if (key != 0) {
    KeyDown(key, shift);
    // A handler swallows the key by setting it to 0.
    if (key == 0 || !alive)
      return true;
  }
  // Keys with Ctrl or Alt, and those without text, cause no KeyPress.
  if (shift.Contains(ssCtrl) || shift.Contains(ssAlt) || event.text().isEmpty())
    return false;
  const AnsiString typed = FromQString(event.text().left(1));
  // A character that doesn't convert to exactly one byte skips KeyPress and goes on to the
  // control.
  if (typed.size() != 1)
    return false;
  char c = typed[0];
  KeyPress(c);
  return c == 0 || !alive;
}

void TCustomForm::DoShow()
{
  if (OnShow)
    OnShow(this);
}

void TCustomForm::DoClose(TCloseAction& action)
{
  if (OnClose)
    OnClose(this, action);
}

void TCustomForm::Close()
{
  // A modal form only gets a result here. ExecuteModal then calls DoClose itself, so OnClose isn't
  // asked twice.
  if (FModal) {
    SetModalResult(mrCancel);
    return;
  }
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone)
    return;
  // Closing the main form ends the application for any action but caNone, even caMinimize.
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      Widget()->showMinimized();
      break;
    case caFree:
      Release();
      break;
    default:
      break;
  }
}

void TCustomForm::Release()
{
  if (!Application)
    return;
  // Posted instead of freed here, because the call may come from the form's own code, as with
  // caFree in Close. The lambda holds the guarded widget, not the form, so a form freed in the
  // meantime is left alone.
  QPointer<QWidget> widget(Widget());
  Application->Post([widget] {
    if (!widget)
      return;
    if (auto* form = dynamic_cast<TCustomForm*>(TControl::FromWidget(widget)))
      form->Free();
  });
}

void TCustomForm::AfterConstruction()
{
  TWinControl::AfterConstruction();
  DoCreate();
}

void TCustomForm::BeforeDestruction()
{
  Guarded([this] { DoDestroy(); });
  TWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate()
{
  if (OnCreate)
    OnCreate(this);
}

void TCustomForm::DoDestroy()
{
  if (OnDestroy)
    OnDestroy(this);
}

void TCustomForm::SetModalResult(TModalResult value)
{
  // Stored before the loop is stopped, because ExecuteModal reads it as soon as exec returns.
  // mrNone doesn't stop the loop.
  FModalResult = value;
  if (FModalLoop && value != mrNone)
    FModalLoop->quit();
}

TModalResult TCustomForm::ShowModal() { return ModalFormService().ShowModal(*this); }

TModalResult TCustomForm::ExecuteModal()
{
  if (Visible() || FModal)
    throw EInvalidOperation("Cannot make a visible window modal");
  QWidget* widget = Widget();
  // Cleared before Show, so a result set in OnShow counts: the loop is then not entered and the
  // form goes straight to DoClose.
  FModalResult = mrNone;
  FModal = true;
  widget->setWindowModality(Qt::ApplicationModal);
  // The window and the control that had the focus get it back when this one closes: without a
  // window manager nothing else would give it to them.
  struct Restore {
    TCustomForm* Form;
    // Both are read when `restore` is made, before Show moves the focus. The destructor also runs
    // when a handler throws.
    QPointer<QWidget> PreviousWindow = QApplication::activeWindow();
    QPointer<QWidget> PreviousFocus = QApplication::focusWidget();
    ~Restore()
    {
      // The loop object is already destroyed by now, so the pointer is cleared before Hide can run
      // other code.
      Form->FModalLoop = nullptr;
      Form->FModal = false;
      Form->Hide();
      Form->Widget()->setWindowModality(Qt::NonModal);
      if (PreviousWindow && PreviousWindow->isVisible() && PreviousWindow != Form->Widget()) {
        PreviousWindow->activateWindow();
        if (PreviousFocus && PreviousFocus->isVisible() && PreviousFocus->window() == PreviousWindow)
          PreviousFocus->setFocus(Qt::ActiveWindowFocusReason);
      }
    }
  } restore{this};
  Show();
  QEventLoop loop;
  // Each pass either waits for a result or asks OnClose about the one it has. If OnClose answers
  // caNone, the result goes back to mrNone and the next pass waits again.
  for (;;) {
    if (FModalResult == mrNone && Application && Application->Terminated())
      FModalResult = mrCancel;
    if (FModalResult == mrNone) {
      FModalLoop = &loop;
      // Listed while it runs so that EndModalLoops can reach it.
      ModalLoops.push_back(&loop);
      const int code = loop.exec();
      ModalLoops.erase(std::find(ModalLoops.begin(), ModalLoops.end(), &loop));
      FModalLoop = nullptr;
      // A negative code: Qt's application is quitting and no loop can run.
      if (code < 0 && FModalResult == mrNone)
        FModalResult = mrCancel;
      continue;
    }
    TCloseAction action = caHide;
    DoClose(action);
    // Once the application is terminating, caNone can no longer keep the form open.
    if (action != caNone || (Application && Application->Terminated()))
      break;
    FModalResult = mrNone;
  }
  return FModalResult;
}

bool TCustomForm::IsShortCut(TShortCut shortCut)
{
  if (shortCut == scNone)
    return false;
  if (FMenu && FMenu->IsShortCut(shortCut))
    return true;
  return DispatchToActionLists(this, shortCut);
}

void TCustomForm::SetActiveControl(TWinControl* control)
{
  if (control && GetParentForm(control) != this)
    throw EInvalidOperation("Invalid active control");
  // On a visible form the focus moves at once. Otherwise the control is remembered until
  // SetVisible. Null only clears what was remembered and leaves the current focus alone.
  if (Widget()->isVisible() && control) {
    control->SetFocus();
    return;
  }
  FPendingActive = control;
}

void TCustomForm::SetFocusedControl(TWinControl* control)
{
  if (control == FActiveControl || control == this)
    return;
  // Moving from an edit in panel A to one in panel B exits the first edit and A, then enters B and
  // the second edit. Between two edits in the same panel, the panel is told nothing.
  std::vector<TWinControl*> leaving = ChainBelowForm(FActiveControl);
  std::vector<TWinControl*> entering = ChainBelowForm(control);
  auto inside = [](const std::vector<TWinControl*>& chain, TWinControl* c) {
    return std::find(chain.begin(), chain.end(), c) != chain.end();
  };
  for (TWinControl* c : leaving) {
    if (inside(entering, c))
      break;
    // May throw to refuse the change. FActiveControl still names the old control then, which
    // FocusMovedTo counts on.
    c->DoExit();
  }
  FActiveControl = control;
  for (auto it = entering.rbegin(); it != entering.rend(); ++it)
    if (!inside(leaving, *it))
      (*it)->DoEnter();
}

void TCustomForm::ForgetActiveControlIn(TWinControl* control)
{
  // Covers controls nested at any depth inside `control`, as well as itself. The pointers are just
  // cleared and no DoExit runs.
  auto within = [control](TWinControl* c) {
    for (; c; c = c->Parent())
      if (c == control)
        return true;
    return false;
  };
  if (within(FActiveControl))
    FActiveControl = nullptr;
  if (within(FPendingActive))
    FPendingActive = nullptr;
}

bool TCustomForm::WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  QWidget* widget = Widget();
  switch (event->type()) {
    case QEvent::Close:
      // Ignored so that Qt doesn't hide the window by itself: Close decides, and OnClose may
      // refuse.
      event->ignore();
      Close();
      return true;
    case QEvent::Resize: {
      const QSize size = widget->size();
      bool result = base(event);
      // A resize that ApplyGeometry caused already matches the stored size and stops here.
      // Otherwise the fields are written directly, so the size isn't pushed back to the widget.
      if (size.width() != Width() || size.height() != Height()) {
        // The window manager or the user resized the window.
        FWidth = size.width();
        FHeight = size.height();
        LayoutClient();
        Realign();
        Resize();
      }
      return result;
    }
    case QEvent::Move:
      FLeft = widget->geometry().x();
      FTop = widget->geometry().y();
      return base(event);
    default:
      return TWinControl::WidgetEvent(event, base);
  }
}

// --- TFrame ---

TFrame::TFrame(TComponent* owner) : TWinControl(owner)
{
  auto* widget = new TBridged<QWidget>(this);
  FillBackground(widget, Color());
  FWidth = 320;
  FHeight = 240;
  AttachWidget(widget);
}

void TFrame::ColorChanged() { FillBackground(Widget(), Color()); }

void EndModalLoops()
{
  // Stopping a loop isn't enough to end its form: while the result is mrNone, ExecuteModal starts
  // the loop again unless the application reports Terminated, which gives mrCancel.
  for (QEventLoop* loop : ModalLoops)
    loop->quit();
}

// --- focus tracking ---

void FocusMovedTo(QWidget* widget)
{
  TControl* control = TControl::FromWidget(widget);
  // Climbs to the nearest TWinControl, since only those can be a form's active control.
  while (control && !dynamic_cast<TWinControl*>(control))
    control = control->Parent();
  auto* target = static_cast<TWinControl*>(control);
  TCustomForm* form = GetParentForm(target);
  if (!form || target == form)
    return;
  // Guarded, because an exit or enter handler may destroy the control that had the focus.
  QPointer<QWidget> previous(form->ActiveControl() ? form->ActiveControl()->Widget() : nullptr);
  try {
    form->SetFocusedControl(target);
  } catch (...) {
    // The focus stays where OnExit refused to let it go.
    if (previous)
      previous->setFocus(Qt::OtherFocusReason);
    throw;
  }
}

}  // namespace ampwise
