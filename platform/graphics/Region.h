// TRegion: an area made of rectangles united one after another (the RGN_OR combination of the
// class library's region calls), held by value.
#pragma once

#include <vector>

#include "platform/graphics/Types.h"

namespace ampwise {

class TRegion {
public:
  TRegion() = default;
  explicit TRegion(const TRect& rect) { Unite(rect); }

  // Adds `rect` to the area (RGN_OR). An empty rectangle adds nothing.
  TRegion& Unite(const TRect& rect);

  // The rectangles in the order they were united; they may overlap.
  const std::vector<TRect>& Rects() const { return FRects; }
  bool IsEmpty() const { return FRects.empty(); }

  friend bool operator==(const TRegion&, const TRegion&) = default;

private:
  std::vector<TRect> FRects;
};

}  // namespace ampwise
