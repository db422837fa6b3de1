// TSpeedButton: a button without a window of its own, as tool bars and small pop-ups use it: it
// may stay down, and the buttons of one parent that share a GroupIndex are down one at a time.
#pragma once

#include "platform/gui/GraphicControl.h"

namespace ampwise {

class TSpeedButton : public TGraphicControl {
public:
  // 23 x 22 pixels, raised, not in a group.
  explicit TSpeedButton(TComponent* owner);
  AnsiString ClassName() const override { return "TSpeedButton"; }

  // A flat button shows its frame only while the pointer is over it or while it is down.
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  // 0: a plain button that comes up again after each click. Otherwise the button stays down when
  // clicked, and the other buttons of its parent with the same index go up.
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value);
  // Whether a click on the down button of a group raises it, leaving all of the group up. Shared by
  // the whole group: setting it on one button sets it on the others.
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value);
  // Always false without a group. Raising the down button of a group that must keep one down is
  // refused (the button stays down).
  bool Down() const { return FDown; }
  void SetDown(bool value);

  // What a click with the left button does: a grouped button goes down (or, with AllowAllUp, up
  // when it was down), then OnClick fires.
  void Click() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseEnter() override;
  void MouseLeave() override;

private:
  // The other buttons of the parent in this button's group.
  template <class F>
  void ForGroup(F f);

  bool FFlat = false;
  int FGroupIndex = 0;
  bool FAllowAllUp = false;
  bool FDown = false;
  bool FPressed = false;  // the left button went down on it and is held
  bool FHot = false;      // the pointer is over it
};

}  // namespace ampwise
