/*
 * Answers key-state queries from what an application-wide event filter has seen. The filter
 * records presses and releases in bit sets indexed by virtual key and keeps the last event's
 * modifiers apart; the queries read both. The constructor installs the service and remembers the
 * previous one, so nested instances must be destroyed in reverse order.
 */
#include "platform/gui/QtInputState.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/gui/Keys.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

// Keeps keys within the 256-entry bit sets, whose test, set and reset throw beyond the end.
constexpr bool InRange(int key) { return key > 0 && key < 256; }

// The virtual keys of the buttons, in the order of Qt's button bits.
constexpr struct {
  Qt::MouseButton Button;
  int Key;
} Buttons[] = {{Qt::LeftButton, VK_LBUTTON}, {Qt::RightButton, VK_RBUTTON}, {Qt::MiddleButton, VK_MBUTTON}};

// NoModifier doubles as the answer for a key that is no modifier.
Qt::KeyboardModifier ModifierOf(int key)
{
  switch (key) {
    case VK_SHIFT:
      return Qt::ShiftModifier;
    case VK_CONTROL:
      return Qt::ControlModifier;
    case VK_MENU:
      return Qt::AltModifier;
    default:
      return Qt::NoModifier;
  }
}

}  // namespace

TQtInputState::TQtInputState(QCoreApplication* application) : FPrevious(SetInputState(this))
{
  if (application)
    application->installEventFilter(this);
}

TQtInputState::~TQtInputState() { SetInputState(FPrevious); }

bool TQtInputState::Down(int key, bool now) const
{
  const Qt::KeyboardModifier modifier = ModifierOf(key);
  if (modifier == Qt::NoModifier)
    return FDown.test(static_cast<size_t>(key));
  // Without a GUI application the desktop cannot be asked, so the last event's modifiers answer
  // instead.
  if (now && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return QGuiApplication::queryKeyboardModifiers() & modifier;
  return FModifiers & modifier;
}

void TQtInputState::Press(int key)
{
  const auto bit = static_cast<size_t>(key);
  // An auto-repeated press is no new one.
  if (!FDown.test(bit))
    FToggled.flip(bit);
  FDown.set(bit);
  FPressedSinceQuery.set(bit);
}

int16_t TQtInputState::GetAsyncKeyState(int key)
{
  if (!InRange(key))
    return 0;
  const auto bit = static_cast<size_t>(key);
  int16_t state = Down(key, true) ? KeyDownBit : 0;
  if (FPressedSinceQuery.test(bit))
    state = static_cast<int16_t>(state | 1);
  // Reading uses the bit up: after a tap between two queries, the first returns 1 and the next 0.
  FPressedSinceQuery.reset(bit);
  return state;
}

int16_t TQtInputState::GetKeyState(int key)
{
  if (!InRange(key))
    return 0;
  int16_t state = Down(key, false) ? KeyDownBit : 0;
  if (FToggled.test(static_cast<size_t>(key)))
    state = static_cast<int16_t>(state | 1);
  return state;
}

bool TQtInputState::SetCursorPos(int x, int y)
{
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return false;
  QCursor::setPos(x, y);
  // The position is read back because a platform may ignore the move or stop the pointer at the
  // screen's edge.
  return QCursor::pos() == QPoint(x, y);
}

bool TQtInputState::eventFilter(QObject*, QEvent* event)
{
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Taken before the range check, so a key without a usable virtual key still refreshes the
      // modifiers.
      FModifiers = key->modifiers();
      const int vk = VirtualKeyOf(*key);
      if (!InRange(vk))
        break;
      // Some platforms send a release before each auto-repeated press. Such releases are skipped,
      // so a held key stays down.
      const bool press = event->type() == QEvent::KeyPress;
      if (press)
        Press(vk);
      else if (!key->isAutoRepeat())
        Release(vk);
      // Platforms differ on whether a modifier key's own event carries it: its press and release tell.
      if (const Qt::KeyboardModifier modifier = ModifierOf(vk); modifier != Qt::NoModifier)
        FModifiers.setFlag(modifier, press || key->isAutoRepeat());
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      // The same event reaches the filter once per widget it is offered to; its buttons are the state
      // after it, so seeing it again changes nothing.
      auto* mouse = static_cast<QMouseEvent*>(event);
      FModifiers = mouse->modifiers();
      // Every button in the table is compared with the event. The FDown test keeps a button still
      // held from counting as newly pressed when another one changes.
      for (const auto& b : Buttons) {
        const bool down = mouse->buttons() & b.Button;
        if (down && !FDown.test(static_cast<size_t>(b.Key)))
          Press(b.Key);
        else if (!down)
          Release(b.Key);
      }
      break;
    }
    case QEvent::MouseMove:
    case QEvent::Wheel:
      FModifiers = static_cast<QInputEvent*>(event)->modifiers();
      break;
    case QEvent::ApplicationDeactivate:
      // Toggle states and presses not yet queried are kept.
      FDown.reset();
      FModifiers = Qt::NoModifier;
      break;
    default:
      break;
  }
  // The filter just watches; false lets the event go on to its target.
  return false;
}

void InstallQtInputState(QCoreApplication* application) { (new TQtInputState(application))->setParent(application); }

}  // namespace ampwise
