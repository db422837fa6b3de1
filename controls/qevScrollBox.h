// TqevScrollBox: a scroll box that reports the user's horizontal and vertical scroll requests as
// events before it scrolls.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/ScrollBox.h"

namespace ampwise {

// `scrollCode` is an SB_ value, `pos` the thumb position (SB_THUMBPOSITION, SB_THUMBTRACK; else 0),
// `hScrollBar` 0 for the box's own bars.
using TqevScrollEvent = std::function<void(TObject* sender, int16_t scrollCode, int16_t pos, uintptr_t hScrollBar)>;

class TqevScrollBox : public TScrollBox {
  AMPWISE_CLASS(TqevScrollBox)

  explicit TqevScrollBox(TComponent* owner);

  TqevScrollEvent OnHScroll;
  TqevScrollEvent OnVScroll;

protected:
  // Fire OnHScroll and OnVScroll.
  void DoHScroll(int16_t scrollCode, int16_t pos, uintptr_t hScrollBar);
  void DoVScroll(int16_t scrollCode, int16_t pos, uintptr_t hScrollBar);

  // The event first, then the box scrolls.
  void ScrollMessage(TScrollBarKind kind, uint16_t code, int16_t position, uintptr_t scrollBar) override;
};

}  // namespace ampwise
