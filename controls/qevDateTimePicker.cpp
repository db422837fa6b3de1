/*
 * Joins a date picker and a time picker into one control whose value is a single TDateTime.
 * Setters split a value into whole days and time of day and give each picker its part; DateTime
 * puts the parts together again. Kind decides which pickers are visible, and Resize lays them out
 * from the current width. Changes in either picker reach the owner through MyChange and OnChange.
 */
#include "controls/qevDateTimePicker.h"

#include <cmath>

#include "controls/qevTypeInfo.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

const TTypeInfo* TypeInfoeqevDateTimeKind()
{
  static const TTypeInfo t = EnumTypeInfo("eqevDateTimeKind", {"tdtkDate", "tdtkDateTime", "tdtkTime"});
  return &t;
}

TClass TqevDateTimePicker::StaticClass()
{
  return DefineClass<TqevDateTimePicker, TComponent>("TqevDateTimePicker", [](TPropertyBuilder<TqevDateTimePicker>& p) {
    PublishBounds(p);
    p.Property("Enabled", TypeInfoBoolean(), &TControl::Enabled, &TControl::SetEnabled).Default(1);
    p.Property("TabOrder", TypeInfoInteger(), &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1);
    p.Property("Visible", TypeInfoBoolean(), &TControl::Visible, &TControl::SetVisible).Default(1);
    p.Property("Kind", TypeInfoeqevDateTimeKind(), &TqevDateTimePicker::Kind, &TqevDateTimePicker::SetKind)
        .Default(tdtkDate);
    // The value starts as the current date and time: a form does not store it.
    p.Property("Date", TypeInfoDateTime(), &TqevDateTimePicker::Date, &TqevDateTimePicker::SetDate).Stored(false);
    // Date, Time and DateTime are views of the same two pickers, so setting one changes what the
    // others return.
    p.Property("Time", TypeInfoDateTime(), &TqevDateTimePicker::Time, &TqevDateTimePicker::SetTime).Stored(false);
    p.Property("DateTime", TypeInfoDateTime(), &TqevDateTimePicker::DateTime, &TqevDateTimePicker::SetDateTime)
        .Stored(false);
    p.Property("Color", TypeInfoTColor(), &TqevDateTimePicker::Color, &TqevDateTimePicker::SetColor);
    p.Property("OnChange", TypeInfoMethod(), &TqevDateTimePicker::OnChange, &TqevDateTimePicker::OnChange);
  });
}

TqevDateTimePicker::TqevDateTimePicker(TComponent* owner) : TWinControl(owner)
{
  AttachWidget(new TBridged<QWidget>(this));
  // The pickers are still missing here, which is why Resize has to tolerate null pointers.
  SetWidth(81);
  // The pickers are children: the control base deletes them.
  FDatePicker = new TDateTimePicker(nullptr);
  FDatePicker->SetKind(dtkDate);
  FDatePicker->SetWidth(81);
  FDatePicker->SetParent(this);
  FTimePicker = new TDateTimePicker(nullptr);
  FTimePicker->SetKind(dtkTime);
  FTimePicker->SetWidth(73);
  FTimePicker->SetParent(this);
  SetHeight(FDatePicker->Height());
  OnChange = nullptr;
  FDatePicker->OnChange = [this](TObject* sender) { MyChange(sender); };
  FTimePicker->OnChange = [this](TObject* sender) { MyChange(sender); };
  // SetKind returns early for an unchanged kind, so the first layout has to be requested here.
  Resize();
  SetDateTime(Now());
}

void TqevDateTimePicker::SetKind(eqevDateTimeKind value)
{
  if (value == FKind)
    return;
  // Stored before the width changes, because Resize reads FKind. With the initial widths,
  // tdtkDateTime makes the control 81 + 73 = 154 wide.
  FKind = value;
  switch (value) {
    case tdtkDate:
      SetWidth(FDatePicker->Width());
      break;
    case tdtkDateTime:
      SetWidth(FDatePicker->Width() + FTimePicker->Width());
      break;
    case tdtkTime:
      SetWidth(FTimePicker->Width());
      break;
  }
  Resize();
}

void TqevDateTimePicker::Resize()
{
  TWinControl::Resize();
  if (!FDatePicker || !FTimePicker)
    return;  // sized during construction, before the pickers exist
  const int height = Height();
  switch (FKind) {
    case tdtkDate:
      FDatePicker->SetVisible(true);
      FDatePicker->SetBounds(0, 0, Width(), height);
      FTimePicker->SetVisible(false);
      // The hidden picker keeps its own width, since SetKind takes the control's new width from it
      // when the kind changes.
      FTimePicker->SetBounds(Width(), 0, FTimePicker->Width(), height);
      break;
    case tdtkDateTime:
      FDatePicker->SetVisible(true);
      // The time picker keeps its width and the date picker takes the rest: at 200 wide with a
      // time picker of 73, the date gets 127. The date must be placed first, as the time picker
      // starts at its new width.
      FDatePicker->SetBounds(0, 0, Width() - FTimePicker->Width(), height);
      FTimePicker->SetVisible(true);
      FTimePicker->SetBounds(FDatePicker->Width(), 0, FTimePicker->Width(), height);
      break;
    case tdtkTime:
      FDatePicker->SetVisible(false);
      FDatePicker->SetBounds(FDatePicker->Left(), 0, FDatePicker->Width(), height);
      FTimePicker->SetVisible(true);
      FTimePicker->SetBounds(0, 0, Width(), height);
      break;
  }
}

TDateTime TqevDateTimePicker::Date() const { return FDatePicker->Date(); }

void TqevDateTimePicker::SetDate(TDateTime value)
{
  // Cuts the time off towards zero, so -1.25 gives day -1. An unchanged day is not set again.
  const TDateTime day = std::trunc(value);
  if (day != FDatePicker->Date())
    FDatePicker->SetDateTime(day);
}

TDateTime TqevDateTimePicker::Time() const { return FTimePicker->Time(); }

void TqevDateTimePicker::SetTime(TDateTime value)
{
  // The time of day: before day zero a date-time counts its time away from zero as well.
  const TDateTime time = std::fabs(value - std::trunc(value));
  if (time != FTimePicker->Time())
    FTimePicker->SetDateTime(time);
}

TDateTime TqevDateTimePicker::DateTime() const
{
  const TDateTime day = Date();
  // Mirrors SetTime: for -1.25 the parts are -1 and 0.25, and below zero the time is subtracted,
  // giving -1.25 again. Adding it would give -0.75.
  return day < 0 ? day - Time() : day + Time();
}

void TqevDateTimePicker::SetDateTime(TDateTime value)
{
  // Both setters get the full value and each takes its own part, so a change of time alone leaves
  // the date picker untouched.
  if (DateTime() == value)
    return;
  SetDate(value);
  SetTime(value);
}

TColor TqevDateTimePicker::Color() const { return FDatePicker->Color(); }

void TqevDateTimePicker::SetColor(TColor value)
{
  // The date picker's colour stands for the whole control, as in Color; a change goes to the base
  // and both pickers to keep them alike.
  if (value == FDatePicker->Color())
    return;
  TWinControl::SetColor(value);
  FDatePicker->SetColor(value);
  FTimePicker->SetColor(value);
}

// Passes the sender on as received and does not put this control in its place. Without a handler
// the change is dropped.
void TqevDateTimePicker::MyChange(TObject* sender)
{
  if (OnChange)
    OnChange(sender);
}

}  // namespace ampwise
