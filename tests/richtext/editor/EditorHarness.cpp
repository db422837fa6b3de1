// The edit-control test harness: a focused control on an offscreen form driven by Qt events.
#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/core/SysUtils.h"
#include "platform/gui/QtInputState.h"
#include "platform/gui/Services.h"
#include "platform/gui/WidgetBridge.h"
#include "support/RichTextChecker.h"

namespace ampwise::test {

namespace {

// Turns scripted typing, clicks, drags and wheel turns into Qt events, sends them straight to a
// widget, and reads text, selection and scroll offsets back from the editor. The helpers first
// translate virtual keys, characters, modifiers and buttons to their Qt values. A keyboard or
// mouse action sets the scripted key states before its events go out, releases the modifiers, and
// ends in pump, which handles posted events and checks the document. Time is a counter the harness
// owns, moved only by advance.
struct KeyOfVk {
  uint16_t Vk;
  int QtKey;
};

// Only keys without a computable code are listed; letters, digits and function keys are worked out
// in QtKeyOf. Punctuation maps to the unshifted character of a US keyboard.
constexpr KeyOfVk QtKeys[] = {
    {VK_BACK, Qt::Key_Backspace}, {VK_TAB, Qt::Key_Tab},       {VK_RETURN, Qt::Key_Return},
    {VK_ESCAPE, Qt::Key_Escape},  {VK_SPACE, Qt::Key_Space},   {VK_PRIOR, Qt::Key_PageUp},
    {VK_NEXT, Qt::Key_PageDown},  {VK_END, Qt::Key_End},       {VK_HOME, Qt::Key_Home},
    {VK_LEFT, Qt::Key_Left},      {VK_UP, Qt::Key_Up},         {VK_RIGHT, Qt::Key_Right},
    {VK_DOWN, Qt::Key_Down},      {VK_INSERT, Qt::Key_Insert}, {VK_DELETE, Qt::Key_Delete},
    {VK_OEM_1, Qt::Key_Semicolon}, {VK_OEM_PLUS, Qt::Key_Equal}, {VK_OEM_COMMA, Qt::Key_Comma},
    {VK_OEM_MINUS, Qt::Key_Minus}, {VK_OEM_PERIOD, Qt::Key_Period}, {VK_OEM_2, Qt::Key_Slash},
    {VK_OEM_3, Qt::Key_QuoteLeft}, {VK_OEM_4, Qt::Key_BracketLeft}, {VK_OEM_5, Qt::Key_Backslash},
    {VK_OEM_6, Qt::Key_BracketRight}, {VK_OEM_7, Qt::Key_Apostrophe},
};

int QtKeyOf(uint16_t vk)
{
  // Virtual keys and Qt keys both use the ASCII code here, so 'A' (65) passes through unchanged.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
    return vk;
  // Both ranges are consecutive, so the offset carries over: VK_F5 is VK_F1 + 4 and gives Key_F5.
  if (vk >= VK_F1 && vk <= VK_F24)
    return Qt::Key_F1 + (vk - VK_F1);
  for (const KeyOfVk& k : QtKeys)
    if (k.Vk == vk)
      return k.QtKey;
  return 0;
}

// The key that types `c` on a US keyboard, with Shift when it needs it; 0 for characters no key
// has (they arrive as text only).
uint16_t VirtualKeyOfChar(unsigned char c, bool& shift)
{
  // Written on every call, so a value left from the previous character cannot leak into this one.
  shift = false;
  if (c >= 'a' && c <= 'z')
    return static_cast<uint16_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') {
    shift = true;
    return c;
  }
  if (c >= '0' && c <= '9')
    return c;
  switch (c) {
  // Enter is the carriage return alone; a line feed has no case and falls through to 0.
  case '\r': return VK_RETURN;
  case '\b': return VK_BACK;
  case '\t': return VK_TAB;
  case ' ': return VK_SPACE;
  case '-': return VK_OEM_MINUS;
  case '.': return VK_OEM_PERIOD;
  case ',': return VK_OEM_COMMA;
  case ';': return VK_OEM_1;
  case '/': return VK_OEM_2;
  default: return 0;
  }
}

// These flags travel inside the event, while HoldModifiers sets the polled key states. Senders
// derive both from the same set, so the two views agree.
Qt::KeyboardModifiers QtModifiers(TShiftState shift)
{
  Qt::KeyboardModifiers m = Qt::NoModifier;
  if (shift.Contains(ssShift))
    m |= Qt::ShiftModifier;
  if (shift.Contains(ssCtrl))
    m |= Qt::ControlModifier;
  if (shift.Contains(ssAlt))
    m |= Qt::AltModifier;
  return m;
}

Qt::MouseButton QtButton(TMouseButton button)
{
  switch (button) {
  case mbRight: return Qt::RightButton;
  case mbMiddle: return Qt::MiddleButton;
  default: return Qt::LeftButton;
  }
}

int ButtonKey(TMouseButton button)
{
  switch (button) {
  case mbRight: return VK_RBUTTON;
  case mbMiddle: return VK_MBUTTON;
  default: return VK_LBUTTON;
  }
}

}  // namespace

EditorHarness::EditorHarness(int width, int height)
    : EditorHarness([](TComponent* owner) { return new THarnessEdit(owner); }, width, height)
{
}

EditorHarness::EditorHarness(const TEditFactory& makeEdit, int width, int height) : FBlinkBefore(CaretBlinking())
{
  // The old blink setting was already saved in the initialiser list. Blinking and the clock are
  // fixed before the form exists, so its creation and first display already run under them.
  SetCaretBlinking(false);
  SetTickCountForTesting(FClock);
  FForm = std::make_unique<TForm>(nullptr);
  // With the control at (10, 10), the extra 40 leaves 30 pixels free at its right and bottom: 400
  // x 300 gives a 440 x 340 form.
  FForm->SetBounds(0, 0, width + 40, height + 40);
  FEdit = makeEdit(FForm.get());
  FEdit->SetParent(FForm.get());
  FEdit->SetBounds(10, 10, width, height);
  FForm->Show();
  FEdit->SetFocus();
  pump();
}

EditorHarness::~EditorHarness()
{
  // The scripted clipboard and key states put back what was installed before them: harnesses that
  // end out of the order they started in would leave the process on a freed double.
  if (&ClipboardService() != &FClipboard)
    ADD_FAILURE() << "an editor harness ends while one started after it is still alive";
  // The form takes the control with it while the scripted clock, key states and clipboard are
  // still in place; those two doubles are members and go only after this body.
  FForm.reset();
  QApplication::processEvents();
  ResetTickCount();
  SetCaretBlinking(FBlinkBefore);
}

// An empty result means the document is consistent. A problem is recorded as a non-fatal failure,
// so the test runs on and may report later steps too.
void EditorHarness::check(const char* where) const
{
  const std::string problems = testing_support::CheckRichText(*FEdit->Memo(), {.ConsecutiveIndexes = false});
  if (!problems.empty())
    ADD_FAILURE() << "model check after " << where << ":\n" << problems;
}

void EditorHarness::pump()
{
  // Handling one event can post another, so the queue is worked through repeatedly before the
  // check looks at the document.
  QApplication::processEvents();
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  check("pump");
}

// Only the tick count moves; no event is processed here, and Qt's own timers keep running on real
// time.
void EditorHarness::advance(uint32_t milliseconds)
{
  FClock += milliseconds;
  SetTickCountForTesting(FClock);
}

void EditorHarness::HoldModifiers(TShiftState shift)
{
  // All three states are written each time, so a modifier absent from the set is released and an
  // empty set releases them all.
  FInputState.SetKeyState(VK_SHIFT, shift.Contains(ssShift) ? KeyDownBit : 0);
  FInputState.SetKeyState(VK_CONTROL, shift.Contains(ssCtrl) ? KeyDownBit : 0);
  FInputState.SetKeyState(VK_MENU, shift.Contains(ssAlt) ? KeyDownBit : 0);
}

void EditorHarness::SendKeyEvent(uint16_t virtualKey, TShiftState shift, const std::string& typed)
{
  // Keys follow the real focus, so a window that has taken it receives them; the edit control is
  // the fallback when nothing is focused.
  QWidget* target = QApplication::focusWidget();
  if (!target)
    target = FEdit->Widget();
  HoldModifiers(shift);
  const QString text = ToQString(AnsiString(typed));
  const int qtKey = QtKeyOf(virtualKey);
  QKeyEvent press(QEvent::KeyPress, qtKey, QtModifiers(shift), text);
  // sendEvent returns after the handler has run, so the modifiers are still down while the key is
  // handled.
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, QtModifiers(shift), text);
  QApplication::sendEvent(target, &release);
  HoldModifiers(TShiftState());
}

void EditorHarness::type(const std::string& text)
{
  // Typing "aB" sends key A plain, then key B with Shift. Events are pumped and the document
  // checked once, after the last character.
  for (char c : text) {
    bool shift = false;
    const uint16_t vk = VirtualKeyOfChar(static_cast<unsigned char>(c), shift);
    SendKeyEvent(vk, shift ? TShiftState(ssShift) : TShiftState(), std::string(1, c));
  }
  pump();
}

void EditorHarness::key(uint16_t virtualKey, TShiftState shift)
{
  // Stays empty for keys outside the branches below, so key('A') without Ctrl carries no text; use
  // type for that. Ctrl+C gives 'C' - 'A' + 1 = 3.
  std::string typed;
  // Control combinations with letters type the control character, as the keyboard does.
  if (shift.Contains(ssCtrl) && virtualKey >= 'A' && virtualKey <= 'Z')
    typed = std::string(1, static_cast<char>(virtualKey - 'A' + 1));
  else if (virtualKey == VK_RETURN)
    typed = "\r";
  else if (virtualKey == VK_BACK)
    typed = "\b";
  else if (virtualKey == VK_TAB)
    typed = "\t";
  else if (virtualKey == VK_ESCAPE)
    typed = "\x1b";
  SendKeyEvent(virtualKey, shift, typed);
  pump();
}

void EditorHarness::SendMouse(int type, int x, int y, TMouseButton button, bool buttonDown, TShiftState shift)
{
  QWidget* widget = FEdit->Widget();
  const QPoint pos(x, y);
  HoldModifiers(shift);
  FInputState.SetKeyState(ButtonKey(button), buttonDown ? KeyDownBit : 0);
  // Qt names no changing button for a move and reports the pressed one only among the held
  // buttons. A release likewise no longer lists its button as held.
  const Qt::MouseButton qtButton = type == QEvent::MouseMove ? Qt::NoButton : QtButton(button);
  const Qt::MouseButtons held = buttonDown ? Qt::MouseButtons(QtButton(button)) : Qt::MouseButtons(Qt::NoButton);
  QMouseEvent event(static_cast<QEvent::Type>(type), QPointF(pos), QPointF(widget->mapToGlobal(pos)), qtButton,
                    held, QtModifiers(shift));
  QApplication::sendEvent(widget, &event);
}

void EditorHarness::click(int x, int y, TShiftState shift, TMouseButton button)
{
  SendMouse(QEvent::MouseButtonPress, x, y, button, true, shift);
  advance(50);
  SendMouse(QEvent::MouseButtonRelease, x, y, button, false, shift);
  HoldModifiers(TShiftState());
  pump();
}

void EditorHarness::dblclick(int x, int y, TShiftState shift)
{
  SendMouse(QEvent::MouseButtonPress, x, y, mbLeft, true, shift);
  SendMouse(QEvent::MouseButtonRelease, x, y, mbLeft, false, shift);
  advance(100);
  // Qt delivers a double click in place of the second press. Events sent directly are not combined
  // into one, so it is sent explicitly.
  SendMouse(QEvent::MouseButtonDblClick, x, y, mbLeft, true, shift);
  SendMouse(QEvent::MouseButtonRelease, x, y, mbLeft, false, shift);
  HoldModifiers(TShiftState());
  pump();
}

void EditorHarness::drag(int x1, int y1, int x2, int y2, int steps)
{
  // Guards the division below; zero or negative steps become a single move to the end point.
  if (steps < 1)
    steps = 1;
  SendMouse(QEvent::MouseButtonPress, x1, y1, mbLeft, true, TShiftState());
  for (int i = 1; i <= steps; ++i) {
    advance(20);
    // Multiplying before dividing keeps the fractions and lands the last move exactly on the end:
    // from 10 to 20 in 4 steps gives 12, 15, 17, 20.
    SendMouse(QEvent::MouseMove, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps, mbLeft, true,
              TShiftState());
  }
  SendMouse(QEvent::MouseButtonRelease, x2, y2, mbLeft, false, TShiftState());
  pump();
}

void EditorHarness::wheel(int notches, TShiftState shift)
{
  QWidget* widget = FEdit->Widget();
  const QPoint pos(FEdit->ClientWidth() / 2, FEdit->ClientHeight() / 2);
  HoldModifiers(shift);
  // Qt counts 120 angle units per notch, so -2 notches arrive as one event of -240.
  QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, notches * 120),
                    Qt::NoButton, QtModifiers(shift), Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
  HoldModifiers(TShiftState());
  pump();
}

void EditorHarness::resize(int width, int height)
{
  // Keeps the margin the constructor gave, so the control still fits inside the form.
  FForm->SetBounds(FForm->Left(), FForm->Top(), width + 40, height + 40);
  FEdit->SetBounds(FEdit->Left(), FEdit->Top(), width, height);
  pump();
}

std::string EditorHarness::text() const
{
  std::string result;
  TWPRtfStrings& lines = *FEdit->Lines();
  for (int i = 0; i < lines.Count(); ++i) {
    // The break goes before every entry but the first: "a" and "b" give "a\r\nb", and no entries
    // give an empty string.
    if (i > 0)
      result += "\r\n";
    result += std::string(lines.Strings(i));
  }
  return result;
}

std::string EditorHarness::rtf() const
{
  TWPRTFTextInput& engine = *FEdit->Memo();
  // The save format belongs to the engine, so it is put back on success and on an exception alike;
  // otherwise reading the RTF would alter later saves.
  const AnsiString before = engine.TextSaveFormat;
  engine.TextSaveFormat = "RTF";
  std::string result;
  try {
    result = std::string(FEdit->GetAsString());
  } catch (...) {
    engine.TextSaveFormat = before;
    throw;
  }
  engine.TextSaveFormat = before;
  return result;
}

int EditorHarness::selStart() const
{
  // Without a selection the cursor position stands in as the start, and selLength returns 0 for
  // the same case.
  int position = 0, length = 0;
  if (!FEdit->Memo()->GetSelPosLen(position, length))
    return FEdit->Memo()->GetCPPosition();
  return position;
}

int EditorHarness::selLength() const
{
  int position = 0, length = 0;
  if (!FEdit->Memo()->GetSelPosLen(position, length))
    return 0;
  return length;
}

int EditorHarness::cursor() const
{
  return FEdit->Memo()->GetCPPosition();
}

int EditorHarness::topOffset() const
{
  return FEdit->Memo()->TopOffset;
}

int EditorHarness::leftOffset() const
{
  return FEdit->Memo()->LeftOffset;
}

}  // namespace ampwise::test
