// TqevComboBox: a drop-down list filled from an SQL query on the lookup database "INTERN", each line a
// record's "Bezeichnung" keyed by its "ID", with an optional no-selection line, mandatory validation,
// completion of the typed text on leaving, and F3 / F4 requests for a new or edited record.
#pragma once

#include <functional>

#include "controls/qevComponents.h"
#include "controls/qevEdit.h"
#include "platform/gui/ListControls.h"

namespace ampwise {

// The owner creates (`newflag` true) or edits the record of data form `newForm` and returns its key in
// `id`; an id of 0 or below means nothing was stored.
using TqevNewEvent =
    std::function<void(TObject* sender, qevDatenForm newForm, int& id, bool newflag, const AnsiString& newFormCaption)>;

// The line that stands for no selection, keyed 0.
inline const AnsiString qevNoSelectionText = "<keine Auswahl>";
// The database alias the lookup lists are read from.
inline const AnsiString qevLookupDatabase = "INTERN";

// Keys travel as the objects of their lines, as integers; they are never dereferenced.
TObject* ItemKeyObject(int key);
int ObjectItemKey(const TObject* object);

// Empties `items` and appends one line per record of `sql` run on the lookup database, in result order:
// field "Bezeichnung" as the text, field "ID" as the key. The query is owned by `owner` while it runs.
// The database classes' EDatabaseError passes out (unknown alias, rejected statement, missing field).
void FillLookupItems(TComponent* owner, const AnsiString& sql, TStrings& items);

// Whether line `index` of a lookup list is the no-selection line: the first line, "<keine Auswahl>"
// keyed 0. The line itself decides, not ShowNoSelection: a list filled with the line keeps it when
// Mandatory later switches ShowNoSelection off, and one filled without it has a record first.
bool IsNoSelectionLine(const TStrings& items, int index);

// The check of a lookup control's selection: nothing selected in a mandatory control fails with
// "keine gültige Auswahl" (and clears the error text otherwise); a valid selection then goes to
// `onValidate`. With a `colorTarget` the result is shown there: white with black text, or red with
// white text. Returns the result; `errorText` keeps an earlier message when nothing sets it.
bool ValidateLookupSelection(TObject* sender, bool nothingSelected, bool mandatory, const TqevValidateEvent& onValidate,
                             AnsiString& errorText, TControl* colorTarget);

class TqevComboBox : public TCustomComboBox {
  AMPWISE_CLASS(TqevComboBox)

  explicit TqevComboBox(TComponent* owner);

  // Stored for the data-binding panel; the box does not use it.
  qevDataType DataType() const { return FDataType; }
  void SetDataType(qevDataType value) { FDataType = value; }
  // F3 and F4 raise OnNew and OnEdit.
  bool ShowNew() const { return FShowNew; }
  void SetShowNew(bool value) { FShowNew = value; }
  // The list begins with "<keine Auswahl>" (key 0). Switching it on switches Mandatory off.
  bool ShowNoSelection() const { return FShowNoSelection; }
  void SetShowNoSelection(bool value);
  bool DropDownOnEnter() const { return FDropDownOnEnter; }
  void SetDropDownOnEnter(bool value) { FDropDownOnEnter = value; }
  // A missing selection is invalid. Switching it on switches ShowNoSelection off.
  bool Mandatory() const { return FMandatory; }
  void SetMandatory(bool value);
  qevDatenForm NewForm() const { return FNewForm; }
  void SetNewForm(qevDatenForm value) { FNewForm = value; }

  // The query that fills the list (FillList runs it).
  const AnsiString& ListSQL() const { return FListSQL; }
  void SetListSQL(const AnsiString& value) { FListSQL = value; }
  // The key of the selected line, -1 for none or the no-selection line. Setting it selects the first
  // line with that key, or no line when none has it.
  int ItemKey();
  void SetItemKey(int value);
  const AnsiString& OldText() const { return FOldText; }
  void SetOldText(const AnsiString& value) { FOldText = value; }
  // Reading validates the selection and colours the box.
  bool IsValid() { return DoValidate(true); }
  void SetIsValid(bool value) { FIsValid = value; }
  const AnsiString& ErrorText() const { return FErrorText; }
  // Lines without the no-selection line.
  int ListCount() const { return ItemCount(); }
  int ItemCount() const;

  // Refills the list from ListSQL; nothing is selected afterwards but the no-selection line.
  void FillList();
  // Empties the list (keeping only the no-selection line) and forgets the selection and the error.
  void ClearList();
  void SelectItem(int index);
  // Selects nothing, empties the text and OldText, black on white.
  void Reset();

  virtual void DoNew();
  virtual bool DoValidate(bool showColors);
  virtual void DoEdit();

  TNotifyEvent OnExitChange;
  TqevNewEvent OnNew;
  TqevNewEvent OnEdit;
  TqevValidateEvent OnValidate;

protected:
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void Change() override;

private:
  void UpdateItemKey();
  bool NothingSelected() const;

  qevDataType FDataType = qevNone;
  bool FShowNew = false;
  bool FShowNoSelection = false;
  bool FDropDownOnEnter = false;
  bool FMandatory = false;
  qevDatenForm FNewForm = dfNone;
  AnsiString FListSQL;
  int FItemKey = -1;
  AnsiString FOldText;
  bool FIsValid = false;
  AnsiString FErrorText;
};

}  // namespace ampwise
