/*
 * Lets the user pick one record from a list filled by FListSQL, shown as a single display field
 * or, in search mode, as a list with three search fields. FillList loads the list, and
 * SearchChange runs the same SQL with an added condition and selects the first hit by its key.
 * UpdateSelection derives FItemKey and the display text from the list's item index.
 * SetSearching(true) notes the index in FStartIndex; OKAction replaces it, CancelAction returns to
 * it, and both then leave search mode and pass the focus on. UpdateVisibleState turns the mode
 * flags into visible children.
 */
#include "controls/qevSearchList.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <vector>

#include "controls/qevTypeInfo.h"
#include "platform/core/CodePage.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

// Counted from VK_F1, as the codes of the function keys are consecutive.
constexpr uint16_t VK_F3 = VK_F1 + 2;
constexpr uint16_t VK_F4 = VK_F1 + 3;
// The broken bar of the code page, between the search parts and the column headers.
const AnsiString BrokenBar = "\xA6";

// Keeps a typed quote inside the SQL literal: O'Neil becomes O''Neil. Percent and underscore pass
// unchanged and act as LIKE wildcards, which the % signs added by SearchChange depend on.
AnsiString DoubledQuotes(const AnsiString& text)
{
  AnsiString out;
  for (char c : text) {
    out += c;
    if (c == '\'')
      out += c;
  }
  return out;
}

}  // namespace

// The old condition goes into brackets because AND binds tighter than OR. With pattern A%, "SELECT
// * FROM T WHERE X=1 OR Y=2 ORDER BY Z" becomes "SELECT * FROM T WHERE Bezeichnung LIKE 'A%' AND (
// X=1 OR Y=2 )ORDER BY Z".
AnsiString SpliceSearchCondition(const AnsiString& listSQL, const AnsiString& pattern)
{
  const AnsiString condition = "Bezeichnung LIKE '" + DoubledQuotes(pattern) + "'";
  // Used only to find positions, which are then applied to listSQL itself, so that names and
  // literals keep their case. The upper-case copy must match it byte for byte in length.
  const AnsiString upper = AnsiUpperCase(listSQL);
  const size_t where = upper.find("WHERE");
  size_t end = listSQL.size();
  // A clause that is absent gives npos, the largest size_t, so min ignores it; with neither
  // present, `end` stays at the end of the text.
  for (const char* clause : {"ORDER BY", "GROUP BY"})
    end = std::min(end, upper.find(clause));
  AnsiString sql = listSQL;
  if (where == AnsiString::npos) {
    // Before the ORDER BY / GROUP BY, not after it: a condition after them is rejected by the engine.
    if (end == listSQL.size())
      return listSQL + " WHERE " + condition;
    // Relies on the blank before the clause: "FROM T ORDER BY Z" becomes "FROM T WHERE ... ORDER
    // BY Z".
    return sql.insert(end, "WHERE " + condition + " ");
  }
  // The bracket at the end goes in first, so that a WHERE standing before it keeps its position
  // for the second insertion.
  sql.insert(end, 1, ')');  // GCC 12 warns falsely (-Wrestrict) on ")"
  // A clause before the WHERE (inside a sub-select) has moved it by the bracket.
  const size_t after = where + 5 + (end < where + 5 ? 1 : 0);
  sql.insert(after, " " + condition + " AND (");
  return sql;
}

TClass TqevSearchList::StaticClass()
{
  // TComponent is named as the parent although the C++ base is TWinControl, and inherited
  // properties such as Anchors and TabOrder are listed one by one.
  return DefineClass<TqevSearchList, TComponent>("TqevSearchList", [](TPropertyBuilder<TqevSearchList>& p) {
    PublishBounds(p);
    p.Property("Headers", ClassTypeInfo<TStrings>(), [](TqevSearchList& s) -> TStrings* { return s.Headers(); },
               [](TqevSearchList& s, TStrings* value) { s.SetHeaders(value); });
    p.Property("Mandatory", TypeInfoBoolean(), &TqevSearchList::Mandatory, &TqevSearchList::SetMandatory).Default(0);
    p.Property("NewForm", TypeInfoqevDatenForm(), &TqevSearchList::NewForm, &TqevSearchList::SetNewForm)
        .Default(dfNone);
    p.Property("OnEdit", MethodTypeInfo("TqevNewEvent"), &TqevSearchList::OnEdit, &TqevSearchList::OnEdit);
    p.Property("OnNew", MethodTypeInfo("TqevNewEvent"), &TqevSearchList::OnNew, &TqevSearchList::OnNew);
    p.Property("OnValidate", MethodTypeInfo("TqevValidateEvent"), &TqevSearchList::OnValidate,
               &TqevSearchList::OnValidate);
    p.Property("ReadOnly", TypeInfoBoolean(), &TqevSearchList::ReadOnly, &TqevSearchList::SetReadOnly).Default(0);
    p.Property("Searching", TypeInfoBoolean(), &TqevSearchList::Searching, &TqevSearchList::SetSearching).Default(0);
    // Set whenever the control is created, so a stored value would never show.
    p.Property("SearchSeparator", TypeInfoAnsiString(), &TqevSearchList::SearchSeparator,
               &TqevSearchList::SetSearchSeparator)
        .Stored(false);
    p.Property("ShowNew", TypeInfoBoolean(), &TqevSearchList::ShowNew, &TqevSearchList::SetShowNew).Default(0);
    p.Property("ShowNoSelection", TypeInfoBoolean(), &TqevSearchList::ShowNoSelection,
               &TqevSearchList::SetShowNoSelection)
        .Default(0);
    p.Property("OnOK", TypeInfoMethod(), &TqevSearchList::OnOK, &TqevSearchList::OnOK);
    p.Property("NewFormCaption", TypeInfoAnsiString(), &TqevSearchList::NewFormCaption,
               &TqevSearchList::SetNewFormCaption);
    p.Property("Anchors", TypeInfoInteger(), &TControl::Anchors, &TControl::SetAnchors).Default(akLeft | akTop);
    p.Property("Enabled", TypeInfoBoolean(), &TControl::Enabled, &TControl::SetEnabled).Default(1);
    p.Property("TabOrder", TypeInfoInteger(), &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1);
    p.Property("TabStop", TypeInfoBoolean(), &TWinControl::TabStop, &TWinControl::SetTabStop).Default(0);
    p.Property("Visible", TypeInfoBoolean(), &TControl::Visible, &TControl::SetVisible).Default(1);
  });
}

TqevSearchList::TqevSearchList(TComponent* owner) : TWinControl(owner), FHeaders(std::make_unique<TStringList>())
{
  FWidth = 241;
  FHeight = 125;
  auto* widget = new TBridged<QWidget>(this);
  AttachWidget(widget);

  auto child = [this](TControl* control, int left, int top, int width, int height) {
    control->SetParent(this);
    control->SetBounds(left, top, width, height);
  };
  // Columns of 75 pixels in steps of 83 leave 8 for each separator, and 2 * 83 + 75 gives the full
  // width of 241.
  const TAlignment alignments[3] = {taLeftJustify, taCenter, taRightJustify};
  for (int i = 0; i < 3; ++i) {
    auto* label = new TLabel(this);
    label->SetAutoSize(false);
    label->SetAlignment(alignments[i]);
    child(label, 83 * i, 0, 75, label->Height());
    FHeaderLabels[static_cast<size_t>(i)] = label;
  }
  for (int i = 0; i < 2; ++i) {
    auto* label = new TLabel(this);
    label->SetAutoSize(false);
    label->SetAlignment(taCenter);
    label->SetCaption(BrokenBar);
    child(label, 75 + 83 * i, 0, 8, label->Height());
    FSeparatorLabels[static_cast<size_t>(i)] = label;
  }
  for (int i = 0; i < 3; ++i) {
    auto* field = new TqevEdit(this);
    child(field, 83 * i, 14, 75, field->Height());
    field->OnChange = [this](TObject*) { SearchChange(); };
    field->OnKeyDown = [this](TObject* sender, uint16_t& key, TShiftState shift) { FieldKeyDown(sender, key, shift); };
    FSearchFields[static_cast<size_t>(i)] = field;
  }
  // Shares its place with the search fields, as the search button below does with the list;
  // UpdateVisibleState shows one or the other.
  FDisplay = new TqevEdit(this);
  child(FDisplay, 0, 14, 241, FDisplay->Height());
  FDisplay->SetReadOnly(true);

  auto button = [&](const char* caption, int left, int top, int width, std::function<void()> action) {
    auto* b = new TButton(this);
    b->SetCaption(caption);
    child(b, left, top, width, 17);
    // `action` is captured by copy, because the parameter is gone by the time the button is
    // clicked.
    b->OnClick = [action](TObject*) { action(); };
    return b;
  };
  FSearchButton = button("Suchen/Ausw\xE4hlen", 0, 35, 241, [this] { SearchAction(); });
  FList = new TListBox(this);
  child(FList, 0, 35, 241, 73);
  FList->OnClick = [this](TObject*) { DoClick(); };
  FList->OnDblClick = [this](TObject*) { OKAction(); };
  FList->OnKeyDown = [this](TObject* sender, uint16_t& key, TShiftState shift) { ListKeyDown(sender, key, shift); };
  FList->OnMouseMove = [this](TObject*, TShiftState, int x, int y) { ListMouseMove(x, y); };
  FOKButton = button("OK", 0, 108, 60, [this] { OKAction(); });
  FNewButton = button("Neu", 60, 108, 60, [this] { NewAction(); });
  FEditButton = button("Bearb.", 120, 108, 60, [this] { EditAction(); });
  FCancelButton = button("Abbr.", 180, 108, 61, [this] { CancelAction(); });

  FQuery = new TQuery(this);
  FQuery->SetDatabaseName(qevLookupDatabase);

  // The control's window exists from here on.
  FSearchSeparator = " " + BrokenBar + " ";
  ArrangeChildren();
  UpdateVisibleState();
}

TqevSearchList::~TqevSearchList() = default;

// --- properties ---

void TqevSearchList::SetHeaders(const TStrings* value)
{
  if (!value)
    return;
  FHeaders->Assign(value);
  FillHeaderLabels();
}

void TqevSearchList::FillHeaderLabels()
{
  // Labels without a header line keep their captions, and a separator takes FSearchSeparator only
  // when the header to its right exists.
  const int count = FHeaders->Count();
  if (count >= 1)
    FHeaderLabels[0]->SetCaption(FHeaders->Strings(0));
  if (count >= 2) {
    FHeaderLabels[1]->SetCaption(FHeaders->Strings(1));
    FSeparatorLabels[0]->SetCaption(FSearchSeparator);
  }
  if (count >= 3) {
    FHeaderLabels[2]->SetCaption(FHeaders->Strings(2));
    FSeparatorLabels[1]->SetCaption(FSearchSeparator);
  }
}

void TqevSearchList::SetSearchSeparator(const AnsiString& value)
{
  // SearchChange puts this text into its pattern too, so it must be what separates the parts in
  // Bezeichnung, or no record matches.
  FSearchSeparator = value;
  FillHeaderLabels();
}

void TqevSearchList::SetMandatory(bool value)
{
  FMandatory = value;
  // Mandatory and ShowNoSelection exclude each other, and the one set to true last wins. The field
  // is written directly, as the two setters would otherwise have to call each other.
  if (value)
    FShowNoSelection = false;
  UpdateVisibleState();
}

void TqevSearchList::SetShowNoSelection(bool value)
{
  // The extra line itself appears or goes only when ClearList next rebuilds the list.
  FShowNoSelection = value;
  if (value)
    FMandatory = false;
  UpdateVisibleState();
}

void TqevSearchList::SetShowNew(bool value)
{
  FShowNew = value;
  UpdateVisibleState();
}

void TqevSearchList::SetReadOnly(bool value)
{
  FReadOnly = value;
  UpdateVisibleState();
}

void TqevSearchList::SetSearching(bool value)
{
  if (value == FSearching)
    return;
  if (Designing() && value && FReadOnly) {
    if (Application)
      Application->MessageBox(Name() + " ist ReadOnly. Kann nicht auf Searching gesetzt werden.", "");
    return;
  }
  FSearching = value;
  FConfirmed = false;
  // The control takes the focus itself before UpdateVisibleState hides the child that may hold it;
  // otherwise the focus could jump to some other control.
  if (CanFocus())
    SetFocus();
  UpdateVisibleState();
  if (value)
    FStartIndex = ItemIndex();
}

void TqevSearchList::UpdateVisibleState()
{
  // ReadOnly overrides Searching: with both set, only the display field is visible, without even
  // the search button.
  const bool searching = FSearching && !FReadOnly;
  FSearchButton->SetVisible(!FReadOnly && !searching);
  FNewButton->SetVisible(searching && FShowNew);
  FEditButton->SetVisible(searching && FShowNew);
  FOKButton->SetVisible(searching);
  FCancelButton->SetVisible(searching);
  FDisplay->SetVisible(!searching);
  for (TqevEdit* field : FSearchFields)
    field->SetVisible(searching);
  FList->SetVisible(searching);
}

void TqevSearchList::Loaded()
{
  TWinControl::Loaded();
  if (FHeaderLabels[0]->Caption().empty()) {
    FillHeaderLabels();
    UpdateVisibleState();
  }
}

void TqevSearchList::ArrangeChildren()
{
  const int width = Width();
  const int height = Height();
  // The list gets what is left between its top at 35 and the button row of 17, so a height of 125
  // gives 73. The third search field takes the width beyond the first two columns of 83: 241 - 166
  // = 75.
  FList->SetBounds(0, 35, width, height - 52);
  FSearchFields[2]->SetWidth(width - 166);
  FDisplay->SetWidth(width);
  FSearchButton->SetWidth(width);
  for (TButton* b : {FOKButton, FNewButton, FEditButton, FCancelButton})
    b->SetTop(height - 17);
}

void TqevSearchList::Resize()
{
  // Resizing can happen before the children exist. FCancelButton is the last one created that
  // ArrangeChildren touches, so once it is set the others are too.
  if (FCancelButton)
    ArrangeChildren();
  TWinControl::Resize();
}

// --- the list and the selection ---

int TqevSearchList::ItemKey()
{
  // Worked out from the selected line each time, as SetItemKey can leave a key in FItemKey that
  // the list does not hold.
  FItemKey = NothingSelected() ? -1 : ObjectItemKey(FList->Items()->Objects(ItemIndex()));
  return FItemKey;
}

int TqevSearchList::ItemCount() const
{
  return FList->Items()->Count() - (IsNoSelectionLine(*FList->Items(), 0) ? 1 : 0);
}

bool TqevSearchList::NothingSelected() const
{
  return ItemIndex() < 0 || IsNoSelectionLine(*FList->Items(), ItemIndex());
}

AnsiString TqevSearchList::GetItemValue() const
{
  return ItemIndex() < 0 ? AnsiString() : FList->Items()->Strings(ItemIndex());
}

void TqevSearchList::UpdateSelection()
{
  if (NothingSelected()) {
    FItemKey = -1;
    FDisplay->SetText("");
  } else {
    FItemKey = ObjectItemKey(FList->Items()->Objects(ItemIndex()));
    FDisplay->SetText(GetItemValue());
  }
  FDisplay->Hint = FDisplay->Text();
}

void TqevSearchList::SetItemIndex(int value)
{
  if (value == ItemIndex())
    return;
  FList->SetItemIndex(value);
  UpdateSelection();
}

void TqevSearchList::SetItemKey(int value)
{
  // FItemKey must be reset before a refilled list is searched for the same key, or this test ends
  // the call; ClearList does that.
  if (value == FItemKey)
    return;
  FItemKey = value;
  int found = -1;
  for (int i = 0; i < FList->Items()->Count() && found < 0; ++i)
    if (ObjectItemKey(FList->Items()->Objects(i)) == value)
      found = i;
  // A key not in the list gives -1, which clears the selection. UpdateSelection then runs only if
  // the index changes.
  SetItemIndex(found);
}

void TqevSearchList::ClearList()
{
  FIsValid = false;
  FItemKey = -1;
  FErrorText.clear();
  FList->Items()->Clear();
  if (FShowNoSelection)
    FList->Items()->AddObject(qevNoSelectionText, ItemKeyObject(0));
  FList->SetItemIndex(0);
}

void TqevSearchList::FillList()
{
  ClearList();
  if (FListSQL.empty())
    return;
  FillLookupItems(this, FListSQL, *FList->Items());
}

void TqevSearchList::RefreshList()
{
  // Kept in a local because FillList resets FItemKey to -1.
  const int key = FItemKey;
  FillList();
  SetItemKey(key);
}

void TqevSearchList::Reset()
{
  if (!Designing())
    SetItemIndex(-1);
  // Emptying the fields is no search: it would select the first record again.
  FResetting = true;
  for (TqevEdit* field : FSearchFields)
    field->SetText("");
  FResetting = false;
  // Emptied here as well, since SetItemIndex(-1) does nothing when no line is selected and is not
  // called while designing.
  FDisplay->SetText("");
  FList->SetColor(clWhite);
  FList->Font()->SetColor(clBlack);
  FErrorText.clear();
  FIsValid = false;
  FStartIndex = -1;
  UpdateVisibleState();
}

void TqevSearchList::DoClick() { UpdateSelection(); }

bool TqevSearchList::DoValidate(bool showColors)
{
  FIsValid = ValidateLookupSelection(this, NothingSelected(), FMandatory, OnValidate, FErrorText,
                                     showColors ? FList : nullptr);
  return FIsValid;
}

void TqevSearchList::DoNew()
{
  int id = -1;
  if (OnNew)
    OnNew(this, FNewForm, id, true, FNewFormCaption);
  // Only an id above 0 from the handler reloads the list, so that the new record can be found in
  // it. Without a handler the id stays -1, which selects nothing.
  if (id > 0)
    FillList();
  SetItemKey(id);
  Repaint();
}

void TqevSearchList::DoEdit()
{
  int id = ItemKey();
  // Covers both no selection, where ItemKey returns -1, and a line whose key is 0.
  if (id <= 0)
    return;
  if (OnEdit)
    OnEdit(this, FNewForm, id, false, FNewFormCaption);
  if (id > 0)
    FillList();
  SetItemKey(id);
  Repaint();
}

// --- search ---

void TqevSearchList::SearchChange()
{
  if (FResetting || FListSQL.empty())
    return;
  // Each field matches the start of its part: with "Ab", "" and "x" and " | " as separator, the
  // pattern is "Ab% | % | x%".
  const AnsiString pattern = FSearchFields[0]->Text() + "%" + FSearchSeparator + FSearchFields[1]->Text() + "%" +
                             FSearchSeparator + FSearchFields[2]->Text() + "%";
  FQuery->SetSQL(SpliceSearchCondition(FListSQL, pattern));
  FQuery->Close();
  FQuery->Open();
  FQuery->First();
  // Without a hit the key is 0, the key of the no-selection line; if the list has no such line,
  // nothing is selected.
  SetItemKey(FQuery->Eof() ? 0 : FQuery->FieldAsInteger("ID"));
}

// --- actions ---

void TqevSearchList::SearchAction()
{
  SetSearching(true);
  // Has to wait for SetSearching, which makes the field visible. With ReadOnly it stays hidden and
  // CanFocus prevents the call.
  if (FSearchFields[0]->CanFocus())
    FSearchFields[0]->SetFocus();
}

void TqevSearchList::NewAction()
{
  // Tested here as well as in UpdateVisibleState, because F3 reaches this method without the
  // button.
  if (FShowNew)
    DoNew();
}

void TqevSearchList::EditAction()
{
  if (FShowNew)
    DoEdit();
}

void TqevSearchList::OKAction()
{
  if (ItemIndex() != FStartIndex) {
    FStartIndex = ItemIndex();
    FConfirmed = true;
  }
  // The handler runs while Searching is still true, with FStartIndex already holding the accepted
  // line.
  if (OnOK)
    OnOK(this);
  SetSearching(false);
  FocusNextControl();
}

void TqevSearchList::CancelAction()
{
  FConfirmed = false;
  // FStartIndex is the line selected when the search began or last accepted with OK.
  SelectItem(FStartIndex);
  SetSearching(false);
  FocusNextControl();
}

void TqevSearchList::FocusNextControl()
{
  // The focus sits on the list itself or one of its parts by now; the next control is the one after
  // the whole list, not one of its buttons.
  TCustomForm* form = GetParentForm(this);
  if (!form || !Parent())
    return;
  // Going on from the last part in tab order leaves the whole control; with no parts, the control
  // itself is the starting point.
  const std::vector<TWinControl*> parts = TabOrderList();
  form->SelectNext(parts.empty() ? this : parts.back(), true, true);
}

void TqevSearchList::FieldKeyDown(TObject* sender, uint16_t& key, TShiftState shift)
{
  if (!FSearching)
    return;
  ListKeyDown(sender, key, shift);
  // ListKeyDown sets the key to 0 for Return and Escape, so after those nothing is forwarded.
  if ((key == VK_UP || key == VK_DOWN) && sender != FList && FList->CanFocus()) {
    // The list takes the arrow over: it gets the focus and the key again.
    const int qtKey = key == VK_UP ? Qt::Key_Up : Qt::Key_Down;
    // Cleared only after qtKey was derived from it; 0 keeps the field from handling the arrow as
    // well.
    key = 0;
    FList->SetFocus();
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(FList->Widget(), &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QApplication::sendEvent(FList->Widget(), &release);
  }
}

void TqevSearchList::ListKeyDown(TObject* sender, uint16_t& key, TShiftState shift)
{
  if (!FSearching)
    return;
  switch (key) {
    case VK_F3:
      NewAction();
      break;
    case VK_F4:
      EditAction();
      break;
    case VK_ESCAPE:
      // Zero marks the key as used up, both for the control that sent it and for the test in
      // FieldKeyDown.
      key = 0;
      CancelAction();
      break;
    case VK_RETURN:
      key = 0;
      OKAction();
      break;
    default:
      break;
  }
}

void TqevSearchList::ListMouseMove(int x, int y)
{
  const int index = FList->ItemAtPos(TPoint{x, y}, true);
  // The hint is rewritten only when the mouse reaches another line, and keeps its text below the
  // last one.
  if (index < 0 || index == FHintIndex)
    return;
  FHintIndex = index;
  FList->Hint = FList->Items()->Strings(index);
}

// --- focus ---

void TqevSearchList::DoEnter()
{
  TWinControl::DoEnter();
  // Return and Escape belong to these buttons only while the focus is inside the control; DoExit
  // gives them up so that other controls on the form can use them.
  if (FSearching) {
    FOKButton->SetDefault(true);
    FCancelButton->SetCancel(true);
  } else {
    FSearchButton->SetDefault(true);
  }
}

void TqevSearchList::DoExit()
{
  FSearchButton->SetDefault(false);
  FOKButton->SetDefault(false);
  FCancelButton->SetCancel(false);
  // In this state the base DoExit is skipped, after the default and cancel buttons have already
  // been released.
  if (FSearching && FConfirmed) {
    if (Application)
      Application->MessageBox("Bitte die " + Name() + " mit OK (Return) oder Abbr. (ESC) best\xE4tigen!", "");
    return;
  }
  TWinControl::DoExit();
}

}  // namespace ampwise
