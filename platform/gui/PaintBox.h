// TPaintBox: a rectangle without a window of its own that the program paints in OnPaint, with the
// mouse handlers of every control.
#pragma once

#include "platform/gui/GraphicControl.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

class TPaintBox : public TGraphicControl {
public:
  // 105 x 105 pixels.
  explicit TPaintBox(TComponent* owner);
  AnsiString ClassName() const override { return "TPaintBox"; }

  // Draws in the box; its font is the box's Font (also outside OnPaint, for measuring).
  using TControl::Canvas;

  // Paints the box: the canvas gets the box's font and colour as brush, then OnPaint draws.
  TNotifyEvent OnPaint;
  // Fired by the second press of a double click.
  TNotifyEvent OnDblClick;

protected:
  void Paint() override;
  void FontChanged() override;
  void DblClick() override;
};

}  // namespace ampwise
