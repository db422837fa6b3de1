// The controls of dialogs: the push button TButton (default, cancel, modal result), the radio group
// TRadioGroup and the multi-line edit TMemo.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Hooks.h"
#include "platform/core/Lists.h"
#include "platform/gui/BasicControls.h"

class QAbstractButton;
class QPlainTextEdit;

namespace ampwise {

// A push button. A click sets its form's ModalResult to the button's (when not mrNone), then fires
// OnClick. Enter clicks the focused button, or else the default button; Escape clicks the cancel
// button (both only without Shift, Ctrl or Alt, and only when the button can be focused).
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* owner);
  AnsiString ClassName() const override { return "TButton"; }

  bool Default() const { return FDefault; }
  void SetDefault(bool value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }

  // Clicks the button as the user would.
  void Click() override;
  bool DialogKey(uint16_t key, TShiftState shift) override;

protected:
  void TextChanged() override;
  bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

private:
  QAbstractButton* Button() const;

  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
};

class TGroupButton;

// A group box with one radio button per line of Items, stacked in one column. ItemIndex is the
// checked line (-1: none). The user's choice (a click, or the arrow keys among the buttons) sets
// ItemIndex and fires OnClick; setting ItemIndex from the program fires nothing. Only the checked
// button is a tab stop.
class TRadioGroup : public TGroupBox {
public:
  explicit TRadioGroup(TComponent* owner);
  ~TRadioGroup() override;
  AnsiString ClassName() const override { return "TRadioGroup"; }

  // The lines; changing them rebuilds the buttons and keeps ItemIndex where it still exists.
  TStringList* Items() const { return FItems.get(); }
  int ItemIndex() const { return FItemIndex; }
  // Values outside -1 .. Items count - 1 are limited to that range.
  void SetItemIndex(int value);
  // The button of line `index` (a child control), for tests and focus.
  TWinControl* Buttons(int index) const;

protected:
  void Resize() override;
  void FontChanged() override;

private:
  friend class TGroupButton;
  void RebuildButtons();
  void ArrangeButtons();
  void UpdateButtons();
  void ButtonChosen(TGroupButton* button);

  std::unique_ptr<TStringList> FItems;
  std::vector<TGroupButton*> FButtons;
  int FItemIndex = -1;
  bool FUpdating = false;
};

// A multi-line edit box; Lines holds its text, one entry per line, in code-page bytes. Enter starts
// a new line unless WantReturns is false (then it goes to the dialog's default button).
class TMemo : public TWinControl {
public:
  explicit TMemo(TComponent* owner);
  ~TMemo() override;
  AnsiString ClassName() const override { return "TMemo"; }

  TStringList* Lines() const { return FLines.get(); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool value) { FWantReturns = value; }

  TNotifyEvent OnChange;

protected:
  void TextChanged() override;
  void ColorChanged() override;
  void FontChanged() override;
  bool WantDialogKey(uint16_t key) const override { return key == VK_RETURN && FWantReturns; }

private:
  QPlainTextEdit* Edit() const;
  void LinesChanged();
  void ShowLines();
  void TakeUserEdit();
  void UpdatePalette();

  std::unique_ptr<TStringList> FLines;
  bool FReadOnly = false;
  bool FWordWrap = true;
  bool FWantReturns = true;
  bool FUpdating = false;
};

}  // namespace ampwise
