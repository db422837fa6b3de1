/*
 * Appends non-empty rectangles as they come, without merging overlaps or duplicates.
 */
#include "platform/graphics/Region.h"

namespace ampwise {

TRegion& TRegion::Unite(const TRect& rect)
{
  if (!rect.IsEmpty())
    FRects.push_back(rect);
  return *this;
}

}  // namespace ampwise
