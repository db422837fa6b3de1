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

  // The selected button's value ("" with none selected). A button without a value line raises
  // EStringListError.
  AnsiString Value() const;
  // Selects the first button whose value equals `value` exactly (none when no line does). Nothing
  // happens when the selected button already carries `value` (or none is selected and `value` is
  // ""), so the button the user picked last is what counts, not the value set last.
  void SetValue(const AnsiString& value);

private:
  std::unique_ptr<TStringList> FValues;
};

}  // namespace ampwise
