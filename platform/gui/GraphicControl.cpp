/*
 * Gives a graphic control a plain bridged widget that refuses the keyboard focus, and a canvas
 * marked transparent for painting.
 */
#include "platform/gui/GraphicControl.h"

#include <QWidget>

#include "platform/gui/WidgetBridge.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner)
{
  auto* widget = new TBridged<QWidget>(this);
  widget->setFocusPolicy(Qt::NoFocus);
  AttachWidget(widget);
  EnableCanvas();
  Canvas()->SetTransparent(true);
}

}  // namespace ampwise
