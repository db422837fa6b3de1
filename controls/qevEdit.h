// TqevEdit: the control library's single-line edit with a typed value, key filter, validation
// with German messages, an exit-with-change event and a greyed read-only mode.
#pragma once

#include <functional>

#include "controls/qevComponents.h"
#include "platform/gui/BasicControls.h"

namespace ampwise {

// A further check after the built-in one: clear `isValid` and set `errorText` to refuse the text.
using TqevValidateEvent = std::function<void(TObject* sender, bool& isValid, AnsiString& errorText)>;

class TqevEdit : public TCustomEdit {
  AMPWISE_CLASS(TqevEdit)

  explicit TqevEdit(TComponent* owner);

  // Read by the data-binding panel; the edit itself does not use it.
  bool AllowMulti() const { return FAllowMulti; }
  void SetAllowMulti(bool value) { FAllowMulti = value; }
  // What the text must be; numeric types also filter the typed keys.
  qevDataType DataType() const { return FDataType; }
  void SetDataType(qevDataType value) { FDataType = value; }
  // An empty text is invalid.
  bool Mandatory() const { return FMandatory; }
  void SetMandatory(bool value) { FMandatory = value; }
  // Greyed (clBtnFace), takes no keys and is no tab stop. Switching it on saves the colour, font
  // colour, tab stop and tab order; switching it off restores them.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // What Value gives for an empty box that is not mandatory.
  const AnsiString& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const AnsiString& value) { FDefaultValue = value; }
  // The text, or DefaultValue for an empty box that is not mandatory. Setting it sets a different text.
  AnsiString Value() const;
  void SetValue(const AnsiString& value);

  // Reading validates the text and colours the box (white with black text, or red with white text).
  bool IsValid() { return DoValidate(true); }
  void SetIsValid(bool value) { FIsValid = value; }
  // The message of the last failed check; an empty box that is not mandatory keeps an earlier one.
  const AnsiString& ErrorText() const { return FErrorText; }
  // The text when the box last received the focus.
  const AnsiString& OldText() const { return FOldText; }
  void SetOldText(const AnsiString& value) { FOldText = value; }

  // Empties the text and OldText and shows black on white (grey again when read-only).
  void Reset();

  // Validates the text, stores and returns the result; with `showColors` also colours the box.
  virtual bool DoValidate(bool showColors);

  // Fired when the focus leaves the box with a text that differs from the one it had on entry.
  TNotifyEvent OnExitChange;
  TqevValidateEvent OnValidate;

protected:
  // Beside the published properties: the colour and tab stop a read-only box returns to.
  void DefineProperties(TFiler* filer) override;
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void Change() override;
  bool AcceptsUserText(const AnsiString& text) const override;

private:
  // The text the box would hold if `key` replaced the selection.
  AnsiString TextWithKey(char key) const;
  void ApplyReadOnlyLook();

  bool FAllowMulti = false;
  qevDataType FDataType = qevNone;
  bool FMandatory = false;
  bool FReadOnly = false;
  AnsiString FDefaultValue;
  bool FIsValid = false;
  AnsiString FErrorText;
  AnsiString FOldText;

  // What ReadOnly saved when it was switched on.
  TColor FSavedColor = clWindow;
  TColor FSavedFontColor = clBlack;
  bool FSavedTabStop = true;
  int FSavedTabOrder = -1;
};

}  // namespace ampwise
