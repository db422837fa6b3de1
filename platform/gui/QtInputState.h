// The input-state service on the desktop: modifier keys as Qt reports them, mouse buttons and the other
// keys as the events the application has seen left them.
#pragma once

#include <QObject>
#include <bitset>
#include <cstdint>

#include "platform/core/InputState.h"

class QCoreApplication;

namespace ampwise {

// The mouse buttons' virtual keys (the primary button is the left one: buttons are never swapped).
enum : uint16_t { VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04 };

// While alive it watches every event of `application` and is the installed input-state service; the
// one installed before comes back when it goes. Key states: the high bit while down; for
// GetAsyncKeyState the low bit when the key went down since the last query of that key, for
// GetKeyState the low bit toggled by every press. Shift, Ctrl and Alt: GetKeyState as the input event
// being handled (the last one seen) carries them, GetAsyncKeyState as Qt reports them now. Losing the
// activation forgets keys and buttons held, whose release goes elsewhere.
class TQtInputState : public QObject, public TInputState {
public:
  explicit TQtInputState(QCoreApplication* application);
  ~TQtInputState() override;

  int16_t GetAsyncKeyState(int key) override;
  int16_t GetKeyState(int key) override;
  // Moves the pointer through Qt; false when the platform left it elsewhere.
  bool SetCursorPos(int x, int y) override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Press(int key);
  void Release(int key) { FDown.reset(static_cast<size_t>(key)); }
  // `now`: the desktop's modifier state at this moment rather than that of the last event.
  bool Down(int key, bool now) const;

  TInputState* FPrevious = nullptr;
  std::bitset<256> FDown;
  std::bitset<256> FPressedSinceQuery;
  std::bitset<256> FToggled;
  Qt::KeyboardModifiers FModifiers;
};

// Makes a TQtInputState owned by `application` (it goes with it).
void InstallQtInputState(QCoreApplication* application);

}  // namespace ampwise
