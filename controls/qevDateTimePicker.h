// TqevDateTimePicker: a date picker and a time picker side by side holding one date-time value;
// it shows the date, the time or both.
#pragma once

#include <cstdint>

#include "platform/core/TypInfo.h"
#include "platform/gui/DateTimePicker.h"

namespace ampwise {

enum eqevDateTimeKind : uint8_t { tdtkDate, tdtkDateTime, tdtkTime };

const TTypeInfo* TypeInfoeqevDateTimeKind();

class TqevDateTimePicker : public TWinControl {
  AMPWISE_CLASS(TqevDateTimePicker)

  // 81 pixels wide with the date shown, holding the current date and time.
  explicit TqevDateTimePicker(TComponent* owner);

  eqevDateTimeKind Kind() const { return FKind; }
  // Sizes the control to the pickers shown: 81, 81 + 73 or 73 pixels with the initial widths.
  void SetKind(eqevDateTimeKind value);

  // The date picker's day; setting it takes the integral part (toward zero).
  TDateTime Date() const;
  void SetDate(TDateTime value);
  // The time picker's time of day; setting it takes the fraction.
  TDateTime Time() const;
  void SetTime(TDateTime value);
  // Date and Time together, also for the part that is hidden.
  TDateTime DateTime() const;
  void SetDateTime(TDateTime value);
  // The date picker's colour; setting it colours both pickers.
  TColor Color() const;
  void SetColor(TColor value);

  TDateTimePicker* DatePicker() const { return FDatePicker; }
  TDateTimePicker* TimePicker() const { return FTimePicker; }

  // Fired when either picker changes, with that picker as the sender.
  TNotifyEvent OnChange;

protected:
  void Resize() override;
  void MyChange(TObject* sender);

private:
  TDateTimePicker* FDatePicker = nullptr;
  TDateTimePicker* FTimePicker = nullptr;
  eqevDateTimeKind FKind = tdtkDate;
};

}  // namespace ampwise
