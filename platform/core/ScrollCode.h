// The scroll actions of a scroll bar, in the order of the SB_ codes: shared by the scroll bar
// control and the rich-text engine's view, which must not see each other.
#pragma once

#include <cstdint>

namespace ampwise {

enum TScrollCode : uint8_t {
  scLineUp,
  scLineDown,
  scPageUp,
  scPageDown,
  scPosition,
  scTrack,
  scTop,
  scBottom,
  scEndScroll
};

}  // namespace ampwise
