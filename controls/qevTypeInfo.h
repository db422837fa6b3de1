// Type information of the class-library types that the control library's property tables publish,
// and the groups of control properties that several of its tables share.
#pragma once

#include "platform/core/TypInfo.h"
#include "platform/gui/Controls.h"

namespace ampwise {

const TTypeInfo* TypeInfoTColor();
const TTypeInfo* TypeInfoTAlign();
const TTypeInfo* TypeInfoTAlignment();
const TTypeInfo* TypeInfoTFormBorderStyle();
// The set of TAnchorKind: member ordinal i is the bit 1 << i, as TAnchors holds it.
const TTypeInfo* TypeInfoTAnchors();
const TTypeInfo* TypeInfoTBevelCut();
// An event type by name (the value is the std::function member).
const TTypeInfo* MethodTypeInfo(const char* name);

// Left, Top, Width and Height.
template <class C>
void PublishBounds(TPropertyBuilder<C>& p)
{
  p.Property("Left", TypeInfoInteger(), &TControl::Left, &TControl::SetLeft);
  p.Property("Top", TypeInfoInteger(), &TControl::Top, &TControl::SetTop);
  p.Property("Width", TypeInfoInteger(), &TControl::Width, &TControl::SetWidth);
  p.Property("Height", TypeInfoInteger(), &TControl::Height, &TControl::SetHeight);
}

// Align, Color, Enabled and Visible.
template <class C>
void PublishAppearance(TPropertyBuilder<C>& p)
{
  p.Property("Align", TypeInfoTAlign(), &TControl::Align, &TControl::SetAlign).Default(alNone);
  p.Property("Color", TypeInfoTColor(), &TControl::Color, &TControl::SetColor).Default(clBtnFace);
  p.Property("Enabled", TypeInfoBoolean(), &TControl::Enabled, &TControl::SetEnabled).Default(1);
  p.Property("Visible", TypeInfoBoolean(), &TControl::Visible, &TControl::SetVisible).Default(1);
}

// TabOrder, TabStop, OnClick, OnEnter and OnExit of a windowed control.
template <class C>
void PublishFocus(TPropertyBuilder<C>& p)
{
  p.Property("TabOrder", TypeInfoInteger(), &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1);
  p.Property("TabStop", TypeInfoBoolean(), &TWinControl::TabStop, &TWinControl::SetTabStop).Default(0);
  p.Property("OnClick", TypeInfoMethod(), &TControl::OnClick, &TControl::OnClick);
  p.Property("OnEnter", TypeInfoMethod(), &TWinControl::OnEnter, &TWinControl::OnEnter);
  p.Property("OnExit", TypeInfoMethod(), &TWinControl::OnExit, &TWinControl::OnExit);
}

}  // namespace ampwise
