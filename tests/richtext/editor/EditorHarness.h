// A rich-text edit control on an offscreen form for tests: focused, caret blink off, the clock,
// the key and button states and the clipboard scripted. Actions go through Qt events as the window
// system delivers them; after each the document is checked for consistency.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/InputState.h"
#include "platform/gui/Caret.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ScriptedServices.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise::test {

// The edit control class the harness shows; later levels of the editor derive their own harness
// control from it.
class THarnessEdit : public TWPCustomRtfEdit {
public:
  explicit THarnessEdit(TComponent* owner) : TWPCustomRtfEdit(owner) {}
};

class EditorHarness {
public:
  // A form with one control of `width` x `height` client pixels at (10, 10), shown and focused.
  explicit EditorHarness(int width = 400, int height = 300);
  // The same form with the control `makeEdit` makes (owned by the form it is given).
  using TEditFactory = std::function<TWPCustomRtfEdit*(TComponent* owner)>;
  explicit EditorHarness(const TEditFactory& makeEdit, int width = 400, int height = 300);
  ~EditorHarness();
  EditorHarness(const EditorHarness&) = delete;
  EditorHarness& operator=(const EditorHarness&) = delete;

  TForm& Form() const { return *FForm; }
  TWPCustomRtfEdit& Edit() const { return *FEdit; }
  TWPRTFTextInput& Engine() const { return *FEdit->Memo(); }
  TScriptedInputState& InputState() { return FInputState; }
  TScriptedClipboard& ClipboardDouble() { return FClipboard; }

  // ---- Actions; each ends with the events posted meanwhile processed and the model checked. ----
  // Types the bytes of `text` (code page 1252) as key presses; "\r" is Enter, "\b" Backspace,
  // "\t" Tab.
  void type(const std::string& text);
  // A press and a release of the virtual key with the modifiers in `shift` held (their key states
  // are down meanwhile).
  void key(uint16_t virtualKey, TShiftState shift = TShiftState());
  // A press and a release of the button at the client point.
  void click(int x, int y, TShiftState shift = TShiftState(), TMouseButton button = mbLeft);
  // Two clicks, the second a double click.
  void dblclick(int x, int y, TShiftState shift = TShiftState());
  // Press at (x1, y1), moves in `steps` steps to (x2, y2) with the button down, release there.
  void drag(int x1, int y1, int x2, int y2, int steps = 4);
  // Wheel notches at the centre of the control: positive away from the user (up).
  void wheel(int notches, TShiftState shift = TShiftState());
  // New client size of the control.
  void resize(int width, int height);
  // Processes pending events (posted messages, timers that are due) and checks the model.
  void pump();
  // Moves the scripted clock on.
  void advance(uint32_t milliseconds);

  // ---- Observables ----
  // The text as plain characters, paragraphs ended by CR LF (the last one without).
  std::string text() const;
  // The text as the control writes it in RTF.
  std::string rtf() const;
  // The selection as (flat start, length); length 0 without one.
  int selStart() const;
  int selLength() const;
  // The cursor's flat position.
  int cursor() const;
  TCaretState caret() const { return CaretState(); }
  // The engine's scroll offsets (layout units).
  int topOffset() const;
  int leftOffset() const;
  // The plain text on the scripted clipboard.
  std::string clipboardText() { return FClipboard.AsText(); }

  // Runs the model checker now; adds a test failure naming `where` when the document is unsound.
  void check(const char* where) const;

private:
  void SendKeyEvent(uint16_t virtualKey, TShiftState shift, const std::string& typed);
  void SendMouse(int type, int x, int y, TMouseButton button, bool buttonDown, TShiftState shift);
  void HoldModifiers(TShiftState shift);

  TScriptedInputState FInputState;
  TScriptedClipboard FClipboard;
  bool FBlinkBefore;
  std::unique_ptr<TForm> FForm;
  TWPCustomRtfEdit* FEdit = nullptr;  // owned by the form
  uint32_t FClock = 1000000;
};

}  // namespace ampwise::test
