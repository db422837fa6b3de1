/*
 * Ties stored values to radio buttons by line number, so that the selection can be read and set by
 * value. ItemIndex is the only record of the selection: Value looks its line up in FValues, and
 * SetValue searches FValues and then sets ItemIndex. Items and Values must therefore keep the same
 * order.
 */
#include "controls/qevRadioGroup.h"

#include "controls/qevTypeInfo.h"

namespace ampwise {

TClass TqevRadioGroup::StaticClass()
{
  return DefineClass<TqevRadioGroup, TComponent>("TqevRadioGroup", [](TPropertyBuilder<TqevRadioGroup>& p) {
    PublishBounds(p);
    PublishAppearance(p);
    PublishFocus(p);
    p.Property("Caption", TypeInfoAnsiString(), &TControl::Caption, &TControl::SetCaption);
    p.Property("Font", ClassTypeInfo<TFont>(), &TControl::Font, [](TqevRadioGroup& g, TFont* f) { g.SetFont(f); });
    p.Property("Items", ClassTypeInfo<TStrings>(), [](TqevRadioGroup& g) -> TStrings* { return g.Items(); },
               [](TqevRadioGroup& g, TStrings* s) { g.Items()->Assign(s); });
    p.Property("ItemIndex", TypeInfoInteger(), &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex).Default(-1);
    p.Property("Values", ClassTypeInfo<TStrings>(), &TqevRadioGroup::Values, &TqevRadioGroup::SetValues);
  });
}

TqevRadioGroup::TqevRadioGroup(TComponent* owner) : TRadioGroup(owner), FValues(std::make_unique<TStringList>()) {}

TqevRadioGroup::~TqevRadioGroup() = default;

void TqevRadioGroup::SetValues(const TStrings* value)
{
  if (value)
    FValues->Assign(value);
}

AnsiString TqevRadioGroup::Value() const
{
  return ItemIndex() == -1 ? AnsiString() : FValues->Strings(ItemIndex());
}

void TqevRadioGroup::SetValue(const AnsiString& value)
{
  // Compared with the selected button's value, not the last value set: after the user picked another
  // button, the program setting the old value again must select it again, not be ignored.
  const int selected = ItemIndex();
  // With nothing selected only "" counts as already set. A selected button without a value line
  // counts as different; the Count test keeps Strings from raising for it.
  if (selected == -1 ? value.empty() : selected < FValues->Count() && FValues->Strings(selected) == value)
    return;
  // Cleared first, so that an unknown value leaves no button selected.
  SetItemIndex(-1);
  for (int i = 0; i < FValues->Count(); ++i) {
    if (FValues->Strings(i) == value) {
      SetItemIndex(i);
      break;
    }
  }
}

}  // namespace ampwise
