/*
 * Answers size and pointer queries from Qt unless a TFixedScreen has stored fixed values in the
 * shared TScreen, which then take precedence. The cursor goes the other way: SetCursor remembers
 * the value and mirrors it onto Qt's override stack. The state lives in the one object Screen()
 * returns, so a fixed value holds for the whole process.
 */
#include "platform/gui/Screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

QSize PrimaryScreenSize()
{
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(0, 0);
}

}  // namespace

int TScreen::Width() const { return FFixedSize ? FFixedSize->cx : PrimaryScreenSize().width(); }

int TScreen::Height() const { return FFixedSize ? FFixedSize->cy : PrimaryScreenSize().height(); }

TPoint TScreen::CursorPos() const
{
  if (FFixedCursorPos)
    return *FFixedCursorPos;
  const QPoint pos = QCursor::pos();
  return {pos.x(), pos.y()};
}

void TScreen::SetCursor(TCursor value)
{
  if (value == FCursor)
    return;
  FCursor = value;
  // One override cursor of our own at most on Qt's stack: changed in place, removed for crDefault.
  if (value == crDefault) {
    if (FOverridden)
      QGuiApplication::restoreOverrideCursor();
    FOverridden = false;
  } else if (FOverridden) {
    QGuiApplication::changeOverrideCursor(QCursor(CursorShapeOf(value)));
  } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Without a GUI application object the value is only remembered; FOverridden stays false, so a
    // later crDefault pops nothing from Qt's stack.
    QGuiApplication::setOverrideCursor(QCursor(CursorShapeOf(value)));
    FOverridden = true;
  }
}

TScreen* Screen()
{
  static TScreen screen;
  return &screen;
}

TFixedScreen::TFixedScreen(int width, int height, TPoint cursorPos)
    : FPreviousSize(Screen()->FFixedSize), FPreviousCursorPos(Screen()->FFixedCursorPos)
{
  Screen()->FFixedSize = TSize{width, height};
  Screen()->FFixedCursorPos = cursorPos;
}

TFixedScreen::~TFixedScreen()
{
  // Restoring the saved values, not clearing them, lets instances nest when destroyed in reverse
  // order.
  Screen()->FFixedSize = FPreviousSize;
  Screen()->FFixedCursorPos = FPreviousCursorPos;
}

}  // namespace ampwise
