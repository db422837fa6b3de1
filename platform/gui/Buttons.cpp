/*
 * Runs a push button that can stay down as one of a group. A click goes through SetDown, which
 * raises the other members; the group is not stored, so ForGroup finds them among the parent's
 * controls each time. The mouse handlers track FPressed and FHot and ask for repaints, and Paint
 * works out the look from these, FDown and FFlat.
 */
#include "platform/gui/Buttons.h"

#include "platform/gui/ControlPainting.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner)
{
  SetBounds(0, 0, 23, 22);
}

template <class F>
void TSpeedButton::ForGroup(F f)
{
  if (FGroupIndex == 0 || !Parent())
    return;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
    if (other && other != this && other->FGroupIndex == FGroupIndex)
      f(*other);
  }
}

void TSpeedButton::SetFlat(bool value)
{
  if (value == FFlat)
    return;
  FFlat = value;
  Invalidate();
}

void TSpeedButton::SetGroupIndex(int value)
{
  if (value == FGroupIndex)
    return;
  FGroupIndex = value;
  if (FGroupIndex == 0) {
    SetDown(false);
    return;
  }
  // A button that joins a group while down wins, and the others go up.
  if (FDown)
    ForGroup([](TSpeedButton& other) {
      other.FDown = false;
      other.Invalidate();
    });
}

void TSpeedButton::SetAllowAllUp(bool value)
{
  FAllowAllUp = value;
  ForGroup([value](TSpeedButton& other) { other.FAllowAllUp = value; });
}

void TSpeedButton::SetDown(bool value)
{
  if (FGroupIndex == 0)
    value = false;
  if (value == FDown)
    return;
  if (FDown && !FAllowAllUp)
    return;
  FDown = value;
  if (FDown)
    ForGroup([](TSpeedButton& other) {
      // Written directly, because SetDown(false) on the other button would be refused without
      // AllowAllUp.
      if (other.FDown) {
        other.FDown = false;
        other.Invalidate();
      }
    });
  Invalidate();
}

void TSpeedButton::Click()
{
  // The state changes before the inherited Click, which runs even when SetDown refused to raise
  // the button.
  if (FGroupIndex != 0)
    SetDown(!FDown);
  TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
  if (button == mbLeft && Enabled()) {
    FPressed = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
  if (button == mbLeft && FPressed) {
    FPressed = false;
    Invalidate();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::MouseEnter()
{
  FHot = true;
  if (FFlat)
    Invalidate();
}

void TSpeedButton::MouseLeave()
{
  FHot = false;
  if (FFlat)
    Invalidate();
}

void TSpeedButton::Paint()
{
  TWidgetCanvas& canvas = *Canvas();
  TRect rect = ClientRect();
  const bool sunken = FPressed || FDown;
  FillBackground(canvas, rect, sunken && !FPressed ? clBtnHighlight : Color());
  if (sunken)
    Frame3D(canvas, rect, clBtnShadow, clBtnHighlight, 1);
  else if (!FFlat || (FHot && Enabled()))
    Frame3D(canvas, rect, clBtnHighlight, clBtnShadow, 1);
  // Shifts the caption one pixel right and down with the sunken face: (1, 1, 22, 21) left by the
  // frame becomes (2, 2, 23, 22).
  if (sunken)
    rect = Rect(rect.Left + 1, rect.Top + 1, rect.Right + 1, rect.Bottom + 1);
  DrawCaption(canvas, *Font(), rect, DisplayCaption(Text()), taCenter);
}

}  // namespace ampwise
