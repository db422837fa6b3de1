// Hooks through which model code reaches the GUI: empty without one, scripted in tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"

namespace ampwise {

// Message box kinds, buttons and results, as the class library's message dialogs number them.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : uint16_t {
  mbYes = 0x01,
  mbNo = 0x02,
  mbOK = 0x04,
  mbCancel = 0x08,
  mbAbort = 0x10,
  mbRetry = 0x20,
  mbIgnore = 0x40,
};
using TMsgDlgButtons = uint16_t;  // or-ed TMsgDlgBtn values

using TModalResult = int;
enum : TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// How a window shows: in its own size, minimised or maximised.
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

struct TMessageBoxRequest {
  AnsiString Text;
  // The text as UTF-8 when it came as UTF-8 (an error message naming a path the code page cannot
  // hold): shown instead of Text when not empty.
  std::string TextUtf8;
  AnsiString Caption;  // empty: the application's title, unless CaptionAsGiven
  // Caption stands as given, also when empty (a box without a title).
  bool CaptionAsGiven = false;
  // The window the box belongs to (a control, a form or a modeless dialog); nil: the active one.
  TComponent* Owner = nullptr;
  TMsgDlgType Type = TMsgDlgType::mtInformation;
  TMsgDlgButtons Buttons = mbOK;
  TMsgDlgButtons DefaultButton = 0;  // 0: the first of Buttons
};

// What the GUI layer fills at start-up. A new slot is one more member here.
struct THooks {
  // Runs pending events of the message loop (a status window stays responsive).
  std::function<void()> ProcessMessages;
  // Shows `caption` on a label control (the status label of a running report).
  std::function<void(TComponent* label, const AnsiString& caption)> SetCaption;
  // Shows a modal message box and returns the button pressed.
  std::function<TModalResult(const TMessageBoxRequest& request)> MessageBox;
  // The print dialog and the printer-setup dialog. `dialog` carries the options in and the
  // choices out (its class belongs to the caller and the GUI layer); true when confirmed.
  std::function<bool(TObject& dialog)> PrintDialog;
  std::function<bool(TObject& dialog)> PrinterSetupDialog;
  // Queues `call` to the user-interface thread's message loop and returns at once (the call must
  // not throw). False, with nothing queued, when the caller is that thread itself.
  std::function<bool(std::function<void()> call)> PostToMainThread;
  // Asks for a line of text in a dialog with `caption` and `prompt`, starting with `value`; true
  // with `value` changed when confirmed.
  std::function<bool(const AnsiString& caption, const AnsiString& prompt, AnsiString& value)> InputQuery;
  // Puts a component on the clipboard in the component-stream format; false when it could not.
  std::function<bool(TComponent* component)> CopyComponentToClipboard;
  // Sounds the desktop's beep; `sound` is the Win32 sound number (0xFFFF the simple beep).
  std::function<void(uint32_t sound)> Beep;
  // Shows a screen cursor (-11 the hourglass, 0 the default) and returns the one shown before.
  std::function<int(int cursor)> SetScreenCursor;
};

// The process's one hook table.
THooks& Hooks();

// Callers go through these: each does nothing (or gives the default answer) when its hook is empty.
void ProcessMessages();
void SetCaption(TComponent* label, const AnsiString& caption);
// Without a hook the answer is the cautious one: Cancel when offered, else No, else Abort, else OK.
TModalResult MessageBox(const TMessageBoxRequest& request);
TModalResult MessageBox(const AnsiString& text, const AnsiString& caption, TMsgDlgType type, TMsgDlgButtons buttons);
bool ExecutePrintDialog(TObject& dialog);
bool ExecutePrinterSetupDialog(TObject& dialog);
// Queues `call` to the user-interface thread; false when there is no GUI or the caller is that
// thread, and the caller then runs the call itself.
bool PostToMainThread(std::function<void()> call);
// False (cancelled) without a hook.
bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value);
// Beeps through the hook; nothing without a GUI.
void MessageBeep(uint32_t sound);
TModalResult DefaultMessageBoxAnswer(TMsgDlgButtons buttons);

// Test double: while alive, answers message boxes from a queue (the cautious default when the
// queue is empty) and records every request; restores the previous hook when destroyed.
class TScriptedMessageBox {
public:
  TScriptedMessageBox();
  ~TScriptedMessageBox();
  TScriptedMessageBox(const TScriptedMessageBox&) = delete;
  TScriptedMessageBox& operator=(const TScriptedMessageBox&) = delete;

  void Answer(TModalResult result) { FAnswers.push_back(result); }
  const std::vector<TMessageBoxRequest>& Shown() const { return FShown; }

private:
  std::function<TModalResult(const TMessageBoxRequest&)> FPrevious;
  std::deque<TModalResult> FAnswers;
  std::vector<TMessageBoxRequest> FShown;
};

// Test double: while alive, records every beep instead of sounding it; restores the previous hook
// when destroyed.
class TRecordingBeep {
public:
  TRecordingBeep();
  ~TRecordingBeep();
  TRecordingBeep(const TRecordingBeep&) = delete;
  TRecordingBeep& operator=(const TRecordingBeep&) = delete;

  const std::vector<uint32_t>& Sounds() const { return FSounds; }

private:
  std::function<void(uint32_t)> FPrevious;
  std::vector<uint32_t> FSounds;
};

}  // namespace ampwise
