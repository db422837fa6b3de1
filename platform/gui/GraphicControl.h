// TGraphicControl: a control without a window of its own in the class library's sense: it draws
// through its parent (what its Paint leaves untouched shows the parent beneath) and never takes the
// keyboard focus.
#pragma once

#include "platform/gui/Controls.h"

namespace ampwise {

class TGraphicControl : public TControl {
public:
  AnsiString ClassName() const override { return "TGraphicControl"; }

protected:
  // The canvas starts clear at every paint; Paint draws the control's whole appearance.
  explicit TGraphicControl(TComponent* owner);
};

}  // namespace ampwise
