// Keyboard input for widget tests: key presses and releases delivered to the focused widget, as the
// keyboard delivers them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <string>

namespace ampwise::test {

// A press and a release of `key` at the focused widget; `text` is what the key types.
inline void SendKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "no widget has the focus";
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

// Types each byte of `text` (ASCII) as its key; "\b" is Backspace.
inline void TypeKeys(const std::string& text)
{
  for (char c : text) {
    if (c == '\b')
      SendKey(Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
    else
      SendKey(QChar(c).toUpper().unicode(), Qt::NoModifier, QString(QChar(c)));
  }
}

}  // namespace ampwise::test
