// TScreen: the desktop as the program sees it: the primary screen's size, the mouse pointer's
// position and the application-wide cursor.
#pragma once

#include <optional>

#include "platform/graphics/Types.h"
#include "platform/gui/Controls.h"

namespace ampwise {

class TScreen {
public:
  // The primary screen's size in pixels (0 without a screen).
  int Width() const;
  int Height() const;
  // The mouse pointer on the screen.
  TPoint CursorPos() const;

  // The cursor shown over every window of the application; crDefault lets each control show its
  // own again. The hourglass hook of the core shows its cursor through this one.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor value);

private:
  friend class TFixedScreen;

  TCursor FCursor = crDefault;
  bool FOverridden = false;  // our cursor is on Qt's override stack
  std::optional<TSize> FFixedSize;
  std::optional<TPoint> FFixedCursorPos;
};

// The process's one screen object.
TScreen* Screen();

// Test double: while alive the screen reports the given size and pointer position.
class TFixedScreen {
public:
  TFixedScreen(int width, int height, TPoint cursorPos = {0, 0});
  ~TFixedScreen();
  TFixedScreen(const TFixedScreen&) = delete;
  TFixedScreen& operator=(const TFixedScreen&) = delete;

private:
  std::optional<TSize> FPreviousSize;
  std::optional<TPoint> FPreviousCursorPos;
};

}  // namespace ampwise
