/*
 * Sets up Qt, the services and the core hooks for the program, runs its event loop and takes the
 * whole down again. Calls from Qt into program code go through Guarded here, which shows an
 * exception instead of letting it pass into Qt. The constructor saves the hooks and four of the
 * services it replaces, and the destructor puts them back. Run, WaitWhile and Terminate share
 * FTerminated, while FRunning tells Terminate whether Run's loop is there to end.
 */
#include "platform/gui/Application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <clocale>
#include <optional>

#include "platform/core/CodePage.h"
#include "platform/gui/Controls.h"
#include "platform/gui/FontDialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/InputQuery.h"
#include "platform/gui/QtInputState.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Services.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

TApplication* Application = nullptr;

namespace {

// The services the application object replaced, put back when it goes.
struct SavedServices {
  IFileDialogService* FileDialogs;
  IModalFormService* ModalForms;
  IClipboardService* Clipboard;
  IShellService* Shell;
};
SavedServices Saved{};

// No value means show nothing, which differs from an empty message. EAbort is a kind of Exception,
// so its handler has to come first.
std::optional<std::string> DisplayText(const std::exception_ptr& error)
{
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return std::nullopt;
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::string("Unknown error.");
  }
}

void ShowCurrentException()
{
  // Needs an exception being handled: outside a catch block current_exception gives null, which
  // must not be rethrown.
  std::optional<std::string> text = DisplayText(std::current_exception());
  if (!text)
    return;
  TMessageBoxRequest request;
  request.Text = Utf8ToAnsi(*text);
  request.TextUtf8 = *text;
  request.Caption = Application ? Application->Title() : AnsiString();
  request.Type = TMsgDlgType::mtError;
  request.Buttons = mbOK;
  MessageBox(request);
}

// Key preview: a key event reaching a control's own widget goes to its form first.
class TKeyPreviewFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
      return false;
    auto* widget = static_cast<QWidget*>(watched);
    TControl* control = TControl::FromWidget(widget);
    // Skips inner widgets of a control, so only the control's own widget starts a preview.
    if (!control || control->Widget() != widget)
      return false;
    TCustomForm* form = GetParentForm(control);
    if (!form || !form->KeyPreview() || form == control)
      return false;
    bool consumed = false;
    // A preview that raised counts as consumed, so the key does not also reach the control.
    if (!Guarded([&] { consumed = form->PreviewKey(*static_cast<QKeyEvent*>(event), *control); }))
      consumed = true;
    return consumed;
  }
};

// The forms shown on the screen refresh their actions whenever the loop goes idle.
void UpdateShownForms()
{
  // Refreshing may run an event loop, for instance that of an error box; when that loop goes idle
  // it would come back here.
  static bool updating = false;
  if (updating)
    return;
  updating = true;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible())
      continue;
    if (auto* form = dynamic_cast<TCustomForm*>(TControl::FromWidget(widget)))
      Guarded([form] { form->UpdateActions(); });
  }
  updating = false;
}

}  // namespace

std::string ExceptionDisplayText(const std::exception_ptr& error) { return DisplayText(error).value_or(""); }

// Returns false for EAbort too, though nothing is shown. Showing has a try of its own because an
// exception leaving a noexcept function ends the program.
bool Guarded(const std::function<void()>& call) noexcept
{
  try {
    call();
    return true;
  } catch (...) {
    try {
      ShowCurrentException();
    } catch (...) {
      // Showing failed as well; the loop goes on regardless.
    }
    return false;
  }
}

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr)
{
  // Checked before QApplication is made, since Qt allows only one; throwing leaves the first
  // object in place.
  if (Application)
    throw EInvalidOperation("Only one application object may exist");
  FQtApplication = std::make_unique<QApplication>(argc, argv);
  // Qt set the whole C locale from the environment; numbers and system messages stay in "C".
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_MESSAGES, "C");
  FQtApplication->setQuitOnLastWindowClosed(false);
  FTitle = FromQString(QCoreApplication::applicationName());
  Application = this;

  QObject::connect(FQtApplication.get(), &QApplication::focusChanged, FQtApplication.get(),
                   [](QWidget*, QWidget* now) {
                     if (now)
                       Guarded([now] { FocusMovedTo(now); });
                   });

  // Copied whole before the first hook is replaced. The ProcessMessages hook captures this object,
  // so the destructor has to put the old hooks back.
  FSavedHooks = Hooks();
  Hooks().ProcessMessages = [this] { ProcessMessages(); };
  Hooks().SetCaption = [](TComponent* label, const AnsiString& caption) {
    if (auto* control = dynamic_cast<TControl*>(label))
      control->SetCaption(caption);
  };
  Hooks().MessageBox = QtMessageBox;
  Hooks().PrintDialog = QtPrintDialog;
  Hooks().PrinterSetupDialog = QtPrinterSetupDialog;
  Hooks().PostToMainThread = [](std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    // False tells the caller that nothing was queued: it is already on the main thread, or there
    // is no Qt application.
    if (!app || QThread::currentThread() == app->thread())
      return false;
    QMetaObject::invokeMethod(app, [call = std::move(call)] { Guarded(call); }, Qt::QueuedConnection);
    return true;
  };

  Hooks().InputQuery = [](const AnsiString& caption, const AnsiString& prompt, AnsiString& value) {
    return InputQueryService().InputQuery(caption, prompt, value);
  };
  SetInputQueryService(&QtInputQueryService());
  SetFontDialogService(&QtFontDialogService());
  // An embedded object copies itself to the clipboard in the component format.
  Hooks().CopyComponentToClipboard = [](TComponent* component) { return CopyComponentToClipboard(component); };
  Hooks().SetScreenCursor = [](int cursor) {
    const TCursor previous = Screen()->Cursor();
    Screen()->SetCursor(static_cast<TCursor>(cursor));
    return static_cast<int>(previous);
  };
  // The Qt application owns the filter as its parent; installed there, the filter sees events
  // before their receivers do.
  FQtApplication->installEventFilter(new TKeyPreviewFilter(FQtApplication.get()));
  InstallQtInputState(FQtApplication.get());
  // aboutToBlock comes just before the loop waits for events, which is the idle moment for
  // refreshing actions.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, FQtApplication.get(), UpdateShownForms);

  Saved.FileDialogs = SetFileDialogService(&QtFileDialogService());
  Saved.ModalForms = SetModalFormService(&QtModalFormService());
  Saved.Clipboard = SetClipboardService(&QtClipboardService());
  Saved.Shell = SetShellService(&QtShellService());
}

TApplication::~TApplication()
{
  // Forms are widgets: they go while the Qt application still exists.
  DestroyComponents();
  FMainForm = nullptr;
  SetFileDialogService(Saved.FileDialogs);
  SetModalFormService(Saved.ModalForms);
  SetClipboardService(Saved.Clipboard);
  SetShellService(Saved.Shell);
  // The constructor kept no former value for these two, so they go back to none.
  SetInputQueryService(nullptr);
  SetFontDialogService(nullptr);
  Hooks() = FSavedHooks;
  Application = nullptr;
  FQtApplication.reset();
}

void TApplication::SetMainForm(TCustomForm* form)
{
  FMainForm = form;
  // Asks to be told of the form's destruction, so that Notification can clear the pointer.
  FreeNotification(form);
}

void TApplication::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FMainForm)
    FMainForm = nullptr;
}

void TApplication::Run()
{
  if (FMainForm && !FTerminated)
    Guarded([this] { FMainForm->Show(); });
  // Showing the form may already have led to Terminate; the loop must not start then.
  if (FTerminated)
    return;
  FRunning = true;
  QApplication::exec();
  FRunning = false;
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::WaitWhile(const std::function<bool()>& condition)
{
  // Woken by every event, and by the timer at least every 250 milliseconds to look again.
  QTimer timer;
  timer.start(250);
  // Blocks until an event arrives; a timer tick counts as one, so a condition that changed without
  // an event is still noticed.
  while (!FTerminated && condition())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Terminate()
{
  FTerminated = true;
  // Qt's exit() would also stop every loop started later until the next exec(): only the loops
  // running now end.
  EndModalLoops();
  if (FRunning)
    QCoreApplication::exit(0);
}

void TApplication::HandleException(TObject*) { ShowCurrentException(); }

TModalResult TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, TMsgDlgType type,
                                      TMsgDlgButtons buttons)
{
  // The qualified name is needed: inside the class, plain MessageBox finds the member, which hides
  // the namespace's function.
  return ampwise::MessageBox(text, caption.empty() ? FTitle : caption, type, buttons);
}

void TApplication::Post(std::function<void()> call)
{
  // Queued even from the main thread, so the call never runs inside Post itself.
  QMetaObject::invokeMethod(
      FQtApplication.get(), [call = std::move(call)] { Guarded(call); }, Qt::QueuedConnection);
}

}  // namespace ampwise
