// TScrollBox: a container whose children may reach beyond its client area, with scroll bars that
// show the rest.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/Controls.h"

class QScrollArea;
class QScrollBar;

namespace ampwise {

// The scroll bar requests of WM_HSCROLL and WM_VSCROLL.
enum : uint16_t {
  SB_LINEUP = 0,  // also SB_LINELEFT
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

class TScrollBoxFilter;

// The scroll range follows the children: a bar shows when a child reaches beyond the client area.
// Children keep their bounds; scrolling moves the area they sit in. ClientWidth and ClientHeight are
// the visible part, without the bars.
class TScrollBox : public TWinControl {
public:
  explicit TScrollBox(TComponent* owner);
  ~TScrollBox() override;
  AnsiString ClassName() const override { return "TScrollBox"; }

  int ClientWidth() const override;
  int ClientHeight() const override;

  // The position of a bar (the offset of the area shown) and its largest position.
  int ScrollPosition(TScrollBarKind kind) const;
  int ScrollRange(TScrollBarKind kind) const;

protected:
  // A scroll request of the user, before the bar carries it out: `code` is an SB_ value, `position`
  // the thumb's position for SB_THUMBPOSITION and SB_THUMBTRACK (else 0), `scrollBar` 0 for the box's
  // own bars. Mouse clicks on a bar give SB_LINE*, SB_PAGE*, SB_THUMBTRACK while dragging and
  // SB_THUMBPOSITION at the release, then SB_ENDSCROLL; the wheel gives SB_THUMBPOSITION.
  virtual void ScrollMessage(TScrollBarKind kind, uint16_t code, int16_t position, uintptr_t scrollBar) {}

  QWidget* ClientWidget() const override;

private:
  friend class TScrollBoxFilter;
  QScrollArea* Area() const;
  QScrollBar* Bar(TScrollBarKind kind) const;
  void BarAction(TScrollBarKind kind, int action);
  void BarReleased(TScrollBarKind kind);
  void UpdateContentSize();

  QWidget* FContent = nullptr;
  std::unique_ptr<TScrollBoxFilter> FFilter;
  bool FSizing = false;
};

}  // namespace ampwise
