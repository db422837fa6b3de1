// TqevPopupMenu: one panel of a shaped popup menu, a framed area in the menu colour that holds the
// menu's entries (TqevPopupMenuItem) as child controls.
#pragma once

#include "platform/gui/BasicControls.h"

namespace ampwise {

class TqevPopupMenu : public TPanel {
  AMPWISE_CLASS(TqevPopupMenu)

  // 100 x 130 pixels in clMenu, no caption.
  explicit TqevPopupMenu(TComponent* owner);

protected:
  // Fills the client area with Color inside a black 1-pixel border.
  void Paint() override;
};

class TCanvas;

// The black 1-pixel border along the edges of `canvas`'s `width` x `height` area, which the menu
// panels and the menu group share.
void DrawMenuBorder(TCanvas& canvas, int width, int height);
// `text` at (5, 2), clipped to the area inside the outermost ring of pixels and filling it with the
// brush: the caption of the bar and of each entry.
void DrawMenuText(TCanvas& canvas, int width, int height, const AnsiString& text);

}  // namespace ampwise
