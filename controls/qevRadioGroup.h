// TqevRadioGroup: a radio group whose buttons each carry a stored value beside the caption, read and
// written through that value.
#pragma once

#include <memory>

#include "platform/gui/DialogControls.h"

namespace ampwise {

class TqevRadioGroup : public TRadioGroup {
  AMPWISE_CLASS(TqevRadioGroup)

  explicit TqevRadioGroup(TComponent* owner);
  ~TqevRadioGroup() override;

  // Line i is the value of the button of Items line i.
  TStrings* Values() const { return FValues.get(); }
  // Copies the lines; nullptr is ignored.
  void SetValues(const TStrings* value);

  // The selected button's value ("" with none selected); the result becomes the text Value last
  // held. A button without a value line raises EStringListError.
  AnsiString Value();
  // Selects the first button whose value equals `value` exactly (none when no line does) - unless
  // `value` is the text Value last held, which does nothing even if the user has picked another
  // button since.
  void SetValue(const AnsiString& value);

private:
  std::unique_ptr<TStringList> FValues;
  AnsiString FValue;
};

}  // namespace ampwise
