// The application object: the Qt application, the message loop, the title and the exception display.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "platform/core/Classes.h"
#include "platform/core/Hooks.h"

class QApplication;

namespace ampwise {

class TCustomForm;

class TApplication : public TComponent {
public:
  // Constructs the Qt application (argc and argv must outlive this object), sets LC_NUMERIC and
  // LC_MESSAGES back to "C", installs the Qt services and fills the core hooks. One per process;
  // it becomes `Application`.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  AnsiString ClassName() const override { return "TApplication"; }

  // The caption of message boxes that name none; the program's file name until set.
  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& title) { FTitle = title; }

  // Creates a form owned by the application (through CreateComponent, so its OnCreate runs); the
  // first one created becomes the main form.
  template <class T>
  T* CreateForm()
  {
    T* form = CreateComponent<T>(this);
    if (!FMainForm)
      SetMainForm(form);
    return form;
  }
  TCustomForm* MainForm() const { return FMainForm; }

  // Shows the main form and runs the message loop until Terminate.
  void Run();
  // Handles the events waiting in the loop, then returns.
  void ProcessMessages();
  // Handles events as they come while `condition` holds and the application is not terminated,
  // asking it again after each event and at least every 250 milliseconds; idle in between.
  void WaitWhile(const std::function<bool()>& condition);
  // Ends Run (and any modal loop) at the next loop turn.
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Forgets an earlier Terminate, for tests that run more than one session in a process.
  void ClearTerminated() { FTerminated = false; }

  // Shows the exception being handled; call it only inside a catch block. An Exception shows its
  // message, EAbort nothing, another C++ exception its what(), anything else "Unknown error.".
  void HandleException(TObject* sender);

  // A message box captioned with `caption` (the title when empty).
  TModalResult MessageBox(const AnsiString& text, const AnsiString& caption,
                          TMsgDlgType type = TMsgDlgType::mtInformation, TMsgDlgButtons buttons = mbOK);

  // Runs `call` at the next turn of the loop, guarded.
  void Post(std::function<void()> call);

  QApplication* QtApplication() const { return FQtApplication.get(); }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void SetMainForm(TCustomForm* form);

  std::unique_ptr<QApplication> FQtApplication;
  THooks FSavedHooks;
  AnsiString FTitle;
  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FRunning = false;
};

// The one application object, or nullptr before it is made.
extern TApplication* Application;

// Runs `call`; whatever it raises is shown as HandleException describes and goes no further. Every
// entry from Qt into the program's code (event overrides, slots, timers, queued calls) goes through it.
// Returns false when `call` raised.
bool Guarded(const std::function<void()>& call) noexcept;

// The text HandleException shows for an exception pointer, or "" for EAbort (shown never).
std::string ExceptionDisplayText(const std::exception_ptr& error);

}  // namespace ampwise
