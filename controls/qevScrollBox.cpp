/*
 * Sorts scroll requests by direction, hands them to OnHScroll or OnVScroll, and then lets the base
 * class scroll.
 */
#include "controls/qevScrollBox.h"

#include "controls/qevTypeInfo.h"

namespace ampwise {

TClass TqevScrollBox::StaticClass()
{
  return DefineClass<TqevScrollBox, TComponent>("TqevScrollBox", [](TPropertyBuilder<TqevScrollBox>& p) {
    PublishBounds(p);
    PublishAppearance(p);
    PublishFocus(p);
    p.Property("Font", ClassTypeInfo<TFont>(), &TControl::Font, [](TqevScrollBox& b, TFont* f) { b.SetFont(f); });
    p.Property("OnResize", TypeInfoMethod(), &TControl::OnResize, &TControl::OnResize);
    p.Property("OnHScroll", MethodTypeInfo("TqevScrollEvent"), &TqevScrollBox::OnHScroll, &TqevScrollBox::OnHScroll);
    p.Property("OnVScroll", MethodTypeInfo("TqevScrollEvent"), &TqevScrollBox::OnVScroll, &TqevScrollBox::OnVScroll);
  });
}

TqevScrollBox::TqevScrollBox(TComponent* owner) : TScrollBox(owner) {}

void TqevScrollBox::DoHScroll(int16_t scrollCode, int16_t pos, uintptr_t hScrollBar)
{
  // Calling an empty std::function throws, so a box without a handler must skip the call.
  if (OnHScroll)
    OnHScroll(this, scrollCode, pos, hScrollBar);
}

void TqevScrollBox::DoVScroll(int16_t scrollCode, int16_t pos, uintptr_t hScrollBar)
{
  if (OnVScroll)
    OnVScroll(this, scrollCode, pos, hScrollBar);
}

void TqevScrollBox::ScrollMessage(TScrollBarKind kind, uint16_t code, int16_t position, uintptr_t scrollBar)
{
  // A kind other than sbHorizontal is reported as vertical. The handler runs before the base call
  // and so still finds the old scroll position; it gets copies of the values and returns nothing,
  // so it cannot alter what the base class receives.
  if (kind == sbHorizontal)
    DoHScroll(static_cast<int16_t>(code), position, scrollBar);
  else
    DoVScroll(static_cast<int16_t>(code), position, scrollBar);
  TScrollBox::ScrollMessage(kind, code, position, scrollBar);
}

}  // namespace ampwise
