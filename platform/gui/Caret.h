// The system caret: one per application, owned by one window, drawn as an inverting block over the
// window's own painting and blinking at the desktop's rate.
#pragma once

class QWidget;

namespace ampwise {

class TControl;

// Gives `window` (a control's widget, or the control's) the caret, a solid `width` x `height` block
// (sizes below 1 become 1) at (0, 0), hidden once. The caret another window owned goes first; a
// second call for the owner replaces its shape. False for a null window.
bool CreateCaret(QWidget* window, int width, int height);
bool CreateCaret(TControl* control, int width, int height);
// Destroys the caret wherever it is; false when there is none.
bool DestroyCaret();
// Places the caret's top-left corner at (x, y), client coordinates of its window; a shown caret is
// drawn there at once and its blink starts over. False without a caret.
bool SetCaretPos(int x, int y);
// Hides and shows nest: each HideCaret hides it once more, each ShowCaret takes one hide back, and it
// is drawn while no hide is left; ShowCaret on a caret without hides does nothing. A null window
// means the caret's owner; both fail (changing nothing) without a caret or for another window.
bool ShowCaret(QWidget* window);
bool ShowCaret(TControl* control);
bool HideCaret(QWidget* window);
bool HideCaret(TControl* control);

// Blinking for the whole application (on at start); while off a shown caret is always drawn.
void SetCaretBlinking(bool value);
bool CaretBlinking();

// What the caret is now.
struct TCaretState {
  QWidget* Owner = nullptr;  // nullptr: there is no caret (also after its window went)
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  int Hides = 0;
  bool Visible = false;  // no hide left
  bool Drawn = false;    // visible and in the lit half of its blink
};
TCaretState CaretState();

}  // namespace ampwise
