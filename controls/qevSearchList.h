// TqevSearchList: picks one record of a lookup query like TqevComboBox, with a search mode in which
// three search fields filter the records by a LIKE condition on "Bezeichnung" spliced into the query.
// Outside search mode it shows the selected entry and a button that starts the search.
#pragma once

#include <array>
#include <memory>

#include "controls/qevComboBox.h"
#include "controls/qevEdit.h"
#include "platform/core/Database.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/ListControls.h"

namespace ampwise {

class TqevSearchList : public TWinControl {
  AMPWISE_CLASS(TqevSearchList)

  explicit TqevSearchList(TComponent* owner);
  ~TqevSearchList() override;

  // The texts of the three column headers; assigning copies them (nullptr is ignored).
  TStrings* Headers() const { return FHeaders.get(); }
  void SetHeaders(const TStrings* value);
  // A missing selection is invalid. Switching it on switches ShowNoSelection off.
  bool Mandatory() const { return FMandatory; }
  void SetMandatory(bool value);
  qevDatenForm NewForm() const { return FNewForm; }
  void SetNewForm(qevDatenForm value) { FNewForm = value; }
  // Only the display field is shown.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // Search mode: the search fields, the list and the OK and cancel buttons are shown.
  bool Searching() const { return FSearching; }
  void SetSearching(bool value);
  // The text between the search parts of a record's "Bezeichnung": a broken bar between two blanks
  // from the start.
  const AnsiString& SearchSeparator() const { return FSearchSeparator; }
  void SetSearchSeparator(const AnsiString& value);
  // The new and edit buttons and F3 / F4 work.
  bool ShowNew() const { return FShowNew; }
  void SetShowNew(bool value);
  // The list begins with "<keine Auswahl>" (key 0). Switching it on switches Mandatory off.
  bool ShowNoSelection() const { return FShowNoSelection; }
  void SetShowNoSelection(bool value);
  const AnsiString& NewFormCaption() const { return FNewFormCaption; }
  void SetNewFormCaption(const AnsiString& value) { FNewFormCaption = value; }

  // The unfiltered query that fills the list.
  const AnsiString& ListSQL() const { return FListSQL; }
  void SetListSQL(const AnsiString& value) { FListSQL = value; }
  // The key of the selected entry, -1 for none or the no-selection entry (read from the selection).
  // Setting the key last stored again does nothing; another key selects its first entry, or none.
  int ItemKey();
  void SetItemKey(int value);
  int ItemIndex() const { return FList->ItemIndex(); }
  void SetItemIndex(int value);
  void SelectItem(int index) { SetItemIndex(index); }
  // The selected entry's text, or "".
  AnsiString GetItemValue() const;
  // Entries without the no-selection entry.
  int ItemCount() const;
  // Reading validates the selection and colours the list.
  bool IsValid() { return DoValidate(true); }
  const AnsiString& ErrorText() const { return FErrorText; }

  void FillList();
  void ClearList();
  // Refills the list keeping the selected key.
  void RefreshList();
  // Selects nothing, empties the search and display fields, black on white, forgets the error.
  void Reset();

  // The actions of the buttons and keys.
  void SearchAction();  // F2: search mode, focus in the first search field
  void NewAction();     // F3
  void EditAction();    // F4
  void OKAction();
  void CancelAction();

  // The child controls, for tests.
  TLabel* HeaderLabel(int index) const { return FHeaderLabels.at(static_cast<size_t>(index)); }
  TLabel* SeparatorLabel(int index) const { return FSeparatorLabels.at(static_cast<size_t>(index)); }
  TqevEdit* SearchField(int index) const { return FSearchFields.at(static_cast<size_t>(index)); }
  TqevEdit* DisplayField() const { return FDisplay; }
  TButton* SearchButton() const { return FSearchButton; }
  TListBox* List() const { return FList; }
  TButton* OKButton() const { return FOKButton; }
  TButton* NewButton() const { return FNewButton; }
  TButton* EditButton() const { return FEditButton; }
  TButton* CancelButton() const { return FCancelButton; }
  TQuery* Query() const { return FQuery; }

  virtual void DoClick();
  virtual void DoEdit();
  virtual void DoNew();
  virtual bool DoValidate(bool showColors);

  TqevNewEvent OnEdit;
  TqevNewEvent OnNew;
  TqevValidateEvent OnValidate;
  TNotifyEvent OnOK;

protected:
  void Loaded() override;
  void Resize() override;
  void DoEnter() override;
  void DoExit() override;

private:
  void SearchChange();
  void FieldKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  void ListKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  void ListMouseMove(int x, int y);
  // What WM_NEXTDLGCTL to the parent does for the list: the focus goes to the control after it.
  void FocusNextControl();
  void UpdateSelection();
  void UpdateVisibleState();
  void FillHeaderLabels();
  void ArrangeChildren();
  bool NothingSelected() const;

  std::unique_ptr<TStringList> FHeaders;
  std::array<TLabel*, 3> FHeaderLabels{};
  std::array<TLabel*, 2> FSeparatorLabels{};
  std::array<TqevEdit*, 3> FSearchFields{};
  TqevEdit* FDisplay = nullptr;
  TButton* FSearchButton = nullptr;
  TListBox* FList = nullptr;
  TButton* FOKButton = nullptr;
  TButton* FNewButton = nullptr;
  TButton* FEditButton = nullptr;
  TButton* FCancelButton = nullptr;
  TQuery* FQuery = nullptr;

  bool FMandatory = false;
  qevDatenForm FNewForm = dfNone;
  bool FReadOnly = false;
  bool FSearching = false;
  AnsiString FSearchSeparator;
  bool FShowNew = false;
  bool FShowNoSelection = false;
  AnsiString FNewFormCaption;
  AnsiString FListSQL;
  int FItemKey = -1;
  bool FIsValid = false;
  AnsiString FErrorText;
  int FStartIndex = -1;
  bool FConfirmed = false;
  int FHintIndex = -1;
  bool FResetting = false;
};

// The list's statement with the search condition spliced in: `pattern` (quotes doubled) compared with
// "Bezeichnung" by LIKE, appended after a WHERE of its own when the statement has none, otherwise put
// first in the existing WHERE with the old condition bracketed up to ORDER BY or GROUP BY.
AnsiString SpliceSearchCondition(const AnsiString& listSQL, const AnsiString& pattern);

}  // namespace ampwise
