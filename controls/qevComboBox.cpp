/*
 * A combo box whose lines each carry an integer key, stored in the line's object slot. FillList
 * clears the list, optionally puts a no-selection line on top and appends the rows of a lookup
 * query; the key is then derived from the selected index. Leaving the box completes typed text to
 * a line, validates it and reports a changed text. Creating or editing an entry goes through event
 * handlers, after which the list is reloaded and the key selected again.
 */
#include "controls/qevComboBox.h"

#include <cstdint>

#include "controls/qevTypeInfo.h"
#include "platform/core/CodePage.h"
#include "platform/core/Database.h"

namespace ampwise {

namespace {

// Red, since a TColor holds its red part in the lowest byte.
constexpr TColor ErrorColor = 0x0000FF;
constexpr uint16_t VK_F3 = VK_F1 + 2;
constexpr uint16_t VK_F4 = VK_F1 + 3;

const TTypeInfo* TypeInfoTComboBoxStyle()
{
  static const TTypeInfo t = EnumTypeInfo("TComboBoxStyle", {"csDropDown", "csSimple", "csDropDownList"});
  return &t;
}

}  // namespace

// The key itself is stored as the pointer value, so the result must never be dereferenced or
// freed. Key 0 becomes a null pointer, and negative keys survive the way back through
// ObjectItemKey.
TObject* ItemKeyObject(int key) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(key)); }

int ObjectItemKey(const TObject* object) { return static_cast<int>(reinterpret_cast<intptr_t>(object)); }

bool IsNoSelectionLine(const TStrings& items, int index)
{
  return index == 0 && items.Count() > 0 && items.Strings(0) == qevNoSelectionText && ObjectItemKey(items.Objects(0)) == 0;
}

// Appends to the list without clearing it. The SQL must deliver the columns Bezeichnung and ID.
void FillLookupItems(TComponent* owner, const AnsiString& sql, TStrings& items)
{
  auto* query = new TQuery(owner);
  // Frees the query on every way out, including an exception, instead of leaving it to the owner.
  std::unique_ptr<TQuery> holder(query);
  query->SetDatabaseName(qevLookupDatabase);
  query->SetSQL(sql);
  query->Open();
  items.BeginUpdate();
  try {
    for (query->First(); !query->Eof(); query->Next())
      items.AddObject(query->FieldAsString("Bezeichnung"), ItemKeyObject(query->FieldAsInteger("ID")));
  } catch (...) {
    // Each BeginUpdate needs its EndUpdate, even when reading a row fails.
    items.EndUpdate();
    throw;
  }
  items.EndUpdate();
  query->Close();
}

TClass TqevComboBox::StaticClass()
{
  return DefineClass<TqevComboBox, TComponent>("TqevComboBox", [](TPropertyBuilder<TqevComboBox>& p) {
    PublishBounds(p);
    p.Property("Color", TypeInfoTColor(), &TControl::Color, &TControl::SetColor).Default(clWindow);
    p.Property("Enabled", TypeInfoBoolean(), &TControl::Enabled, &TControl::SetEnabled).Default(1);
    p.Property("Visible", TypeInfoBoolean(), &TControl::Visible, &TControl::SetVisible).Default(1);
    // A combo box is a tab stop from the start, so only a false TabStop is stored.
    p.Property("TabOrder", TypeInfoInteger(), &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1);
    p.Property("TabStop", TypeInfoBoolean(), &TWinControl::TabStop, &TWinControl::SetTabStop).Default(1);
    p.Property("OnEnter", TypeInfoMethod(), &TWinControl::OnEnter, &TWinControl::OnEnter);
    p.Property("OnExit", TypeInfoMethod(), &TWinControl::OnExit, &TWinControl::OnExit);
    p.Property("Font", ClassTypeInfo<TFont>(), &TControl::Font, [](TqevComboBox& c, TFont* f) { c.SetFont(f); });
    // Assigning copies the lines into the box's own list; the list object is not replaced.
    p.Property("Items", ClassTypeInfo<TStrings>(), [](TqevComboBox& c) -> TStrings* { return c.Items(); },
               [](TqevComboBox& c, TStrings* s) { c.Items()->Assign(s); });
    p.Property("Sorted", TypeInfoBoolean(), &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted).Default(0);
    p.Property("Style", TypeInfoTComboBoxStyle(), &TCustomComboBox::Style, &TCustomComboBox::SetStyle)
        .Default(csDropDown);
    p.Property("DropDownCount", TypeInfoInteger(), &TCustomComboBox::DropDownCount,
               &TCustomComboBox::SetDropDownCount)
        .Default(8);
    p.Property("Text", TypeInfoAnsiString(), &TControl::Text, &TControl::SetText);
    p.Property("OnChange", TypeInfoMethod(), &TCustomComboBox::OnChange, &TCustomComboBox::OnChange);
    p.Property("OnDropDown", TypeInfoMethod(), &TCustomComboBox::OnDropDown, &TCustomComboBox::OnDropDown);
    p.Property("OnKeyDown", MethodTypeInfo("TKeyEvent"), &TWinControl::OnKeyDown, &TWinControl::OnKeyDown);
    p.Property("DataType", TypeInfoqevDataType(), &TqevComboBox::DataType, &TqevComboBox::SetDataType)
        .Default(qevNone);
    p.Property("ShowNew", TypeInfoBoolean(), &TqevComboBox::ShowNew, &TqevComboBox::SetShowNew).Default(0);
    p.Property("ShowNoSelection", TypeInfoBoolean(), &TqevComboBox::ShowNoSelection,
               &TqevComboBox::SetShowNoSelection)
        .Default(0);
    p.Property("DropDownOnEnter", TypeInfoBoolean(), &TqevComboBox::DropDownOnEnter,
               &TqevComboBox::SetDropDownOnEnter)
        .Default(0);
    p.Property("Mandatory", TypeInfoBoolean(), &TqevComboBox::Mandatory, &TqevComboBox::SetMandatory).Default(0);
    p.Property("NewForm", TypeInfoqevDatenForm(), &TqevComboBox::NewForm, &TqevComboBox::SetNewForm).Default(dfNone);
    p.Property("OnExitChange", TypeInfoMethod(), &TqevComboBox::OnExitChange, &TqevComboBox::OnExitChange);
    p.Property("OnNew", MethodTypeInfo("TqevNewEvent"), &TqevComboBox::OnNew, &TqevComboBox::OnNew);
    p.Property("OnEdit", MethodTypeInfo("TqevNewEvent"), &TqevComboBox::OnEdit, &TqevComboBox::OnEdit);
    p.Property("OnValidate", MethodTypeInfo("TqevValidateEvent"), &TqevComboBox::OnValidate,
               &TqevComboBox::OnValidate);
  });
}

TqevComboBox::TqevComboBox(TComponent* owner) : TCustomComboBox(owner) {}

// Excludes SetMandatory: turning one on turns the other off, while both may be off. The list
// itself changes only at the next ClearList.
void TqevComboBox::SetShowNoSelection(bool value)
{
  FShowNoSelection = value;
  if (value)
    FMandatory = false;
}

void TqevComboBox::SetMandatory(bool value)
{
  FMandatory = value;
  if (value)
    FShowNoSelection = false;
}

// Leaves out the no-selection line: six lines including it count as five.
int TqevComboBox::ItemCount() const { return Items()->Count() - (IsNoSelectionLine(*Items(), 0) ? 1 : 0); }

bool TqevComboBox::NothingSelected() const { return ItemIndex() < 0 || IsNoSelectionLine(*Items(), ItemIndex()); }

void TqevComboBox::UpdateItemKey()
{
  FItemKey = NothingSelected() ? -1 : ObjectItemKey(Items()->Objects(ItemIndex()));
}

// Derived afresh from the selected line, so a key given to SetItemKey that is not in the list
// reads back as -1.
int TqevComboBox::ItemKey()
{
  UpdateItemKey();
  return FItemKey;
}

// Selects the first line with this key, or none (index -1) if it is missing. Key 0 finds the
// no-selection line when that is shown.
void TqevComboBox::SetItemKey(int value)
{
  FItemKey = value;
  int found = -1;
  for (int i = 0; i < Items()->Count() && found < 0; ++i)
    if (ObjectItemKey(Items()->Objects(i)) == value)
      found = i;
  SetItemIndex(found);
}

void TqevComboBox::SelectItem(int index)
{
  if (index == ItemIndex())
    return;
  SetItemIndex(index);
  UpdateItemKey();
}

void TqevComboBox::ClearList()
{
  FIsValid = false;
  FItemKey = -1;
  FErrorText.clear();
  Items()->Clear();
  if (FShowNoSelection)
    Items()->AddObject(qevNoSelectionText, ItemKeyObject(0));
  // Runs before FillList adds any rows, so a shown no-selection line becomes the selection.
  SetItemIndex(0);
}

// Drops the current selection; DoNew and DoEdit therefore set the key again afterwards. Without
// SQL the list stays as ClearList left it.
void TqevComboBox::FillList()
{
  ClearList();
  if (FListSQL.empty())
    return;
  FillLookupItems(this, FListSQL, *Items());
}

// Clears selection, text and error colours but keeps the lines.
void TqevComboBox::Reset()
{
  SetItemIndex(-1);
  FOldText.clear();
  SetText("");
  SetColor(clWhite);
  Font()->SetColor(clBlack);
}

// The mandatory check comes first; the handler is asked only if that passed, and can then reject
// the choice and set the error text. A null colorTarget leaves the colours alone.
bool ValidateLookupSelection(TObject* sender, bool nothingSelected, bool mandatory, const TqevValidateEvent& onValidate,
                             AnsiString& errorText, TControl* colorTarget)
{
  bool valid = true;
  if (nothingSelected) {
    if (mandatory) {
      valid = false;
      // The escape is the single byte for u-umlaut in Windows-1252.
      errorText = "keine g\xFCltige Auswahl";
    } else {
      errorText.clear();
    }
  }
  if (valid && onValidate)
    onValidate(sender, valid, errorText);
  if (colorTarget) {
    colorTarget->SetColor(valid ? clWhite : ErrorColor);
    colorTarget->Font()->SetColor(valid ? clBlack : clWhite);
  }
  return valid;
}

bool TqevComboBox::DoValidate(bool showColors)
{
  FIsValid = ValidateLookupSelection(this, NothingSelected(), FMandatory, OnValidate, FErrorText,
                                     showColors ? this : nullptr);
  return FIsValid;
}

// The handler reports the new entry through id. Only a positive id reloads the list, which must
// happen before SetItemKey so that the new line can be found. An id left at -1 deselects.
void TqevComboBox::DoNew()
{
  int id = -1;
  if (OnNew)
    OnNew(this, FNewForm, id, true, AnsiString());
  if (id > 0)
    FillList();
  SetItemKey(id);
  Repaint();
}

void TqevComboBox::DoEdit()
{
  int id = ItemKey();
  // No line, or the no-selection line, is selected: there is nothing to edit.
  if (id < 0)
    return;
  if (OnEdit)
    OnEdit(this, FNewForm, id, false, AnsiString());
  if (id > 0)
    FillList();
  SetItemKey(id);
  Repaint();
}

void TqevComboBox::DoEnter()
{
  // Kept for the comparison in DoExit, and taken before the base class's enter handling can change
  // the text.
  FOldText = Text();
  TCustomComboBox::DoEnter();
  if (FDropDownOnEnter)
    SetDroppedDown(true);
}

void TqevComboBox::Change()
{
  UpdateItemKey();
  TCustomComboBox::Change();
}

// Completes the typed text to the first line that starts with it, ignoring case: "ber" picks
// "Berlin" if that is the first such line. Validation follows, then the change event, and the base
// class's exit handling comes last.
void TqevComboBox::DoExit()
{
  const AnsiString text = Text();
  if (!text.empty()) {
    const AnsiString wanted = AnsiUpperCase(text);
    for (int i = 0; i < Items()->Count(); ++i) {
      const AnsiString line = Items()->Strings(i);
      if (line.size() >= text.size() && AnsiUpperCase(line.substr(0, text.size())) == wanted) {
        SelectItem(i);
        break;
      }
    }
  }
  DoValidate(false);
  // Compared after the completion, so the handler runs with the final selection and validity.
  if (OnExitChange && Text() != FOldText)
    OnExitChange(this);
  TCustomComboBox::DoExit();
}

void TqevComboBox::KeyDown(uint16_t& key, TShiftState shift)
{
  // Tab and Return move the focus on, or back with Shift. Setting the key to 0 and returning early
  // keeps the base class from handling it too.
  if (Parent() && (key == VK_TAB || key == VK_RETURN)) {
    PostSelectNext(Parent(), !shift.Contains(ssShift));
    key = 0;
    return;
  }
  TCustomComboBox::KeyDown(key, shift);
  // Tested after the base call, which takes the key by reference and may have changed it.
  if (FShowNew && key == VK_F3)
    DoNew();
  else if (FShowNew && key == VK_F4)
    DoEdit();
}

}  // namespace ampwise
