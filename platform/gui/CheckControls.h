// The check box TCheckBox (with its grayed state) and the radio button TRadioButton, grouped with
// the radio buttons of the same parent.
#pragma once

#include "platform/gui/Controls.h"

class QAbstractButton;

namespace ampwise {

enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };

// A click of the user steps the state (unchecked, checked, and grayed when AllowGrayed) and fires
// OnClick; setting Checked or State from the program fires OnClick too when the state changes, as
// the class library's check box does.
class TCheckBox : public TWinControl {
public:
  explicit TCheckBox(TComponent* owner);
  AnsiString ClassName() const override { return "TCheckBox"; }

  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool value);
  TCheckBoxState State() const { return FState; }
  // cbGrayed is accepted also without AllowGrayed (the program may show a mixed value).
  void SetState(TCheckBoxState value);

  // Clicks the box as the user would (when enabled).
  void Click() override;

protected:
  void TextChanged() override;
  void ColorChanged() override;
  bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

private:
  QAbstractButton* Button() const;
  void ShowState();

  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  bool FShowing = false;
};

// Checking one unchecks the other radio buttons of its parent. A click of the user checks it and
// fires OnClick; checking from the program fires OnClick when it was not checked.
class TRadioButton : public TWinControl {
public:
  explicit TRadioButton(TComponent* owner);
  AnsiString ClassName() const override { return "TRadioButton"; }

  bool Checked() const { return FChecked; }
  void SetChecked(bool value);

  void Click() override;

protected:
  void TextChanged() override;
  bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

private:
  QAbstractButton* Button() const;

  bool FChecked = false;
};

}  // namespace ampwise
