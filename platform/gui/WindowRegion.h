// Window regions: a form cut down to an area of its own, so that only that area shows on the screen
// and takes the mouse (a shaped window).
#pragma once

#include "platform/graphics/Region.h"

namespace ampwise {

class TCustomForm;

// Cuts `form`'s window to `region`, given in the window's coordinates (those of its client area when
// it has neither frame nor menu bar); an empty region gives the whole window back. With `redraw` the
// window repaints at once. The cut holds across hiding and showing; under X11 it is the window's
// shape, and on the offscreen platform it stays on the form's widget (QWidget::mask) for tests.
void SetWindowRegion(TCustomForm& form, const TRegion& region, bool redraw);

}  // namespace ampwise
