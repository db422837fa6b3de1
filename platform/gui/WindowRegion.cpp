/*
 * Unites the region's rectangles into one QRegion and sets it as the mask of the form's widget, or
 * clears the mask when nothing remains.
 */
#include "platform/gui/WindowRegion.h"

#include <QRegion>
#include <QWidget>

#include "platform/gui/Forms.h"

namespace ampwise {

void SetWindowRegion(TCustomForm& form, const TRegion& region, bool redraw)
{
  QWidget* widget = form.Widget();
  QRegion mask;
  for (const TRect& r : region.Rects())
    mask += QRect(r.Left, r.Top, r.Width(), r.Height());
  if (mask.isEmpty())
    widget->clearMask();
  else
    widget->setMask(mask);
  if (redraw)
    widget->update();
}

}  // namespace ampwise
