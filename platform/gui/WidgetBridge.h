// The Qt side of the controls: widget classes that hand every event to their control (guarded), and
// the conversions of keys, colours, fonts and texts between Qt and the controls.
#pragma once

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

#include "platform/gui/Controls.h"

class QKeyEvent;

namespace ampwise {

// A press, release or double click of a mouse button: what a button whose Qt widget reports clicks
// through its clicked signal keeps from the control's own click detection.
inline bool IsMouseButtonEvent(QEvent::Type type)
{
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
}

// The part of a bridged widget that knows its control. Detached (nullptr) during teardown: events then
// take the widget class's own handling only.
class TWidgetBridge {
public:
  TControl* Control() const { return FControl; }
  void Detach() { FControl = nullptr; }

protected:
  explicit TWidgetBridge(TControl* control) : FControl(control) {}
  virtual ~TWidgetBridge() = default;
  TWidgetBridge(const TWidgetBridge&) = delete;
  TWidgetBridge& operator=(const TWidgetBridge&) = delete;

  // Hands `event` to the control inside Guarded; `base` is the widget class's own event().
  bool Dispatch(QEvent* event, const std::function<bool(QEvent*)>& base);

private:
  TControl* FControl;
};

// A Qt widget class whose events go to a control first.
template <class Base>
class TBridged : public Base, public TWidgetBridge {
public:
  template <class... Args>
  explicit TBridged(TControl* control, Args&&... args)
      : Base(std::forward<Args>(args)...), TWidgetBridge(control)
  {
  }

protected:
  bool event(QEvent* event) override
  {
    return Dispatch(event, [this](QEvent* e) { return Base::event(e); });
  }
};

// The bridge of a widget itself (not of an ancestor), or nullptr.
TWidgetBridge* BridgeOf(const QWidget* widget);

// The virtual key of a Qt key event (0 when it has none), and the shift state of modifiers and buttons.
uint16_t VirtualKeyOf(const QKeyEvent& event);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

QColor ToQColor(TColor color);
// The Qt cursor shape showing `cursor` (the arrow for values without one).
Qt::CursorShape CursorShapeOf(TCursor cursor);
// The Qt font showing `font` on screen: the face the font service resolves, at the em it measures.
QFont ToQFont(const TFont& font);

// Code-page text to and from Qt. FromQString drops characters the code page cannot hold.
QString ToQString(const AnsiString& text);
AnsiString FromQString(const QString& text);
// True when every character of `text` fits the ANSI code page.
bool FitsCodePage(const QString& text);
// `text` without the characters the code page cannot hold.
QString DropUnfitting(const QString& text);

}  // namespace ampwise
