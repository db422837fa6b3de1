// TDateTimePicker: an edit box for a date or a time of day, holding one date-time value.
#pragma once

#include <cstdint>

#include "platform/core/SysUtils.h"
#include "platform/gui/Controls.h"

class QDateTimeEdit;

namespace ampwise {

// What the picker shows and edits: the date (locale short date format, with a calendar to drop
// down) or the time (hours, minutes and seconds).
enum TDateTimeKind : uint8_t { dtkDate, dtkTime };

// The value is a TDateTime that the picker keeps whole: its Date is the integral part, its Time the
// fractional one, whichever part it shows. OnChange fires when the user changes the value (before
// the change returns); setting the value from the program fires nothing.
class TDateTimePicker : public TWinControl {
public:
  explicit TDateTimePicker(TComponent* owner);
  AnsiString ClassName() const override { return "TDateTimePicker"; }

  TDateTimeKind Kind() const { return FKind; }
  void SetKind(TDateTimeKind value);

  TDateTime DateTime() const { return FDateTime; }
  void SetDateTime(TDateTime value);
  // The integral part of DateTime (toward zero); setting it keeps the time of day.
  TDateTime Date() const;
  void SetDate(TDateTime value);
  // The fractional part of DateTime; setting it keeps the day.
  TDateTime Time() const;
  void SetTime(TDateTime value);

  TNotifyEvent OnChange;

protected:
  // The user changed the value (already stored): fires OnChange.
  virtual void Change();

  void ColorChanged() override;
  void FontChanged() override;

private:
  QDateTimeEdit* Edit() const;
  void ShowValue();
  void UpdatePalette();
  void TakeUserEdit();

  TDateTimeKind FKind = dtkDate;
  TDateTime FDateTime = 0;
  bool FUpdating = false;
};

}  // namespace ampwise
