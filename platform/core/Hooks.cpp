/*
 * Forwards requests for dialogs, beeps and queued calls to functions in one process-wide table,
 * and falls back to a fixed result when a slot is empty. The slot is looked up at every call, so a
 * replacement takes effect at once. The two test doubles swap a slot in their constructor and put
 * the old function back in their destructor, so doubles on the same slot must be destroyed in
 * reverse order of creation.
 */
#include "platform/core/Hooks.h"

namespace ampwise {

THooks& Hooks()
{
  // Built on the first call, so static initialisers elsewhere can already fill slots.
  static THooks hooks;
  return hooks;
}

void ProcessMessages()
{
  if (Hooks().ProcessMessages)
    Hooks().ProcessMessages();
}

void SetCaption(TComponent* label, const AnsiString& caption)
{
  if (Hooks().SetCaption)
    Hooks().SetCaption(label, caption);
}

TModalResult DefaultMessageBoxAnswer(TMsgDlgButtons buttons)
{
  // The order decides when several buttons are offered: Yes with No gives `mrNo`, and adding
  // Cancel gives `mrCancel`.
  if (buttons & mbCancel)
    return mrCancel;
  if (buttons & mbNo)
    return mrNo;
  if (buttons & mbAbort)
    return mrAbort;
  return mrOk;
}

TModalResult MessageBox(const TMessageBoxRequest& request)
{
  if (Hooks().MessageBox)
    return Hooks().MessageBox(request);
  return DefaultMessageBoxAnswer(request.Buttons);
}

TModalResult MessageBox(const AnsiString& text, const AnsiString& caption, TMsgDlgType type, TMsgDlgButtons buttons)
{
  TMessageBoxRequest request;
  request.Text = text;
  request.Caption = caption;
  request.Type = type;
  request.Buttons = buttons;
  return MessageBox(request);
}

void MessageBeep(uint32_t sound)
{
  if (Hooks().Beep)
    Hooks().Beep(sound);
}

TRecordingBeep::TRecordingBeep() : FPrevious(Hooks().Beep)
{
  Hooks().Beep = [this](uint32_t sound) { FSounds.push_back(sound); };
}

TRecordingBeep::~TRecordingBeep()
{
  Hooks().Beep = FPrevious;
}

bool ExecutePrintDialog(TObject& dialog)
{
  return Hooks().PrintDialog ? Hooks().PrintDialog(dialog) : false;
}

bool ExecutePrinterSetupDialog(TObject& dialog)
{
  return Hooks().PrinterSetupDialog ? Hooks().PrinterSetupDialog(dialog) : false;
}

bool PostToMainThread(std::function<void()> call)
{
  // `call` is taken by value, so a caller that has to run it after a false result needs its own
  // copy.
  return Hooks().PostToMainThread ? Hooks().PostToMainThread(std::move(call)) : false;
}

bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value)
{
  return Hooks().InputQuery ? Hooks().InputQuery(caption, prompt, value) : false;
}

TScriptedMessageBox::TScriptedMessageBox() : FPrevious(Hooks().MessageBox)
{
  Hooks().MessageBox = [this](const TMessageBoxRequest& request) {
    // Recorded before the answer is chosen, so requests answered by default are listed too. Queued
    // answers are not checked against the offered buttons.
    FShown.push_back(request);
    if (FAnswers.empty())
      return DefaultMessageBoxAnswer(request.Buttons);
    TModalResult answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
  };
}

TScriptedMessageBox::~TScriptedMessageBox()
{
  Hooks().MessageBox = FPrevious;
}

}  // namespace ampwise
