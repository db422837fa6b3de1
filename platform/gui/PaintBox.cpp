/*
 * Gives the program a canvas to paint on and forwards double clicks to its handler.
 */
#include "platform/gui/PaintBox.h"

#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner)
{
  SetBounds(0, 0, 105, 105);
  Canvas()->Font().Assign(Font());
}

void TPaintBox::FontChanged()
{
  Canvas()->Font().Assign(Font());
  TGraphicControl::FontChanged();
}

void TPaintBox::Paint()
{
  TWidgetCanvas& canvas = *Canvas();
  // Set again before each OnPaint, so changes an earlier handler made to these do not carry over.
  canvas.Font().Assign(Font());
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  if (OnPaint)
    OnPaint(this);
}

void TPaintBox::DblClick()
{
  if (OnDblClick)
    OnDblClick(this);
}

}  // namespace ampwise
