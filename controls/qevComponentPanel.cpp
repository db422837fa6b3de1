/*
 * Moves values between a panel's child controls and a list of value objects, finding each child's
 * field from the part of its name before a type word. ControlIO walks the children and passes each
 * to BindChild, whose binders read the object list directly on a load but on a store only queue a
 * converted value through Store. The outermost walk writes the queue at the end, so a failed
 * conversion leaves the objects untouched. Nested containers share that queue through FPending. A
 * dataset, when set, replaces the object list as the source.
 */
#include "controls/qevComponentPanel.h"

#include <utility>

#include "controls/qevComboBox.h"
#include "controls/qevDateTimePicker.h"
#include "controls/qevEdit.h"
#include "controls/qevLabel.h"
#include "controls/qevOptionLabel.h"
#include "controls/qevRadioGroup.h"
#include "controls/qevTypeInfo.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/CheckControls.h"
#include "richtext/editor/WPRich.h"

namespace ampwise {

namespace {

// Colours a control only when the value comes from several objects; any other value leaves the
// colour as it is.
template <class C>
void Tint(C& control, const MVV& value)
{
  if (value.Multi)
    control.SetColor(value.Differs ? qevTintDiffers : qevTintAgrees);
}

// The text an edit of `type` shows for a value that is not empty.
AnsiString EditText(qevDataType type, const TVariant& value)
{
  // Percentages are held as fractions and discounts as remaining factors: 0.19 shows as 19 and a
  // discount of 0.97 as 3, both with two decimals. A float shows two to four decimals, so 1.5 gets
  // two and 1.23456 is rounded to four.
  switch (type) {
    case qevPercent:
      return FormatFloat("0.00", value.AsDouble() * 100);
    case qevDiscount:
      return FormatFloat("0.00", (1 - value.AsDouble()) * 100);
    case qevFloat:
      return FormatFloat("0.00##", value.AsDouble());
    default:
      return value.AsString();
  }
}

// The value an edit's text stores: an empty text stores an empty text whatever the type, so that
// it leaves differing objects alone.
TVariant EditValue(qevDataType type, const AnsiString& text)
{
  if (text.empty())
    return TVariant(text);
  // Reverses EditText: a percent text of 19 gives 0.19, a discount text of 3 gives 0.97. The
  // remaining types, qevFloat among them, pass the text on unparsed, so here only percent and
  // discount can raise a conversion error.
  switch (type) {
    case qevPercent:
      return TVariant(StrToFloat(text) * 0.01);
    case qevDiscount:
      return TVariant(1 - StrToFloat(text) * 0.01);
    default:
      return TVariant(text);
  }
}

}  // namespace

// The object list is not published, so code has to supply it through SetObjectList. The setter of
// DisplayOnly overwrites Color and both bevels, so where it runs after theirs its look wins.
TClass TqevComponentPanel::StaticClass()
{
  return DefineClass<TqevComponentPanel, TCustomPanel>("TqevComponentPanel", [](TPropertyBuilder<TqevComponentPanel>& p) {
    using P = TqevComponentPanel;
    PublishBounds(p);
    p.Property("Align", TypeInfoTAlign(), &TControl::Align, &TControl::SetAlign).Default(alNone);
    p.Property("Alignment", TypeInfoTAlignment(), &TCustomPanel::Alignment, &TCustomPanel::SetAlignment).Default(taCenter);
    p.Property("Anchors", TypeInfoTAnchors(), &TControl::Anchors, &TControl::SetAnchors).Default(akLeft | akTop);
    p.Property("BevelInner", TypeInfoTBevelCut(), &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
    p.Property("BevelOuter", TypeInfoTBevelCut(), &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
    p.Property("BevelWidth", TypeInfoInteger(), &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    p.Property("Color", TypeInfoTColor(), &TControl::Color, &TControl::SetColor).Default(clBtnFace);
    p.Property("Visible", TypeInfoBoolean(), &TControl::Visible, &TControl::SetVisible).Default(1);
    p.Property("DataSet", ClassTypeInfo<TDataSet>(), &P::DataSet, &P::SetDataSet);
    p.Property("DisplayOnly", TypeInfoBoolean(), &P::DisplayOnly, &P::SetDisplayOnly).Default(0);
    p.Property("OnUpdate", TypeInfoMethod(), &P::OnUpdate, &P::OnUpdate);
  });
}

TqevComponentPanel::TqevComponentPanel(TComponent* owner)
    : TCustomPanel(owner), FObjectList(std::make_unique<TqevObjectList>())
{
}

TqevComponentPanel::~TqevComponentPanel() = default;

void TqevComponentPanel::SetDataSet(TDataSet* value)
{
  // Setting the same dataset again must not register a second notification. On a change the old
  // dataset is released before the new one is registered, so a notification is held for the
  // current dataset alone.
  if (value == FDataSet)
    return;
  if (FDataSet)
    FDataSet->RemoveFreeNotification(this);
  FDataSet = value;
  if (FDataSet)
    FDataSet->FreeNotification(this);
}

void TqevComponentPanel::Notification(TComponent* component, TOperation operation)
{
  TCustomPanel::Notification(component, operation);
  // Without this, the next ControlIO would read through a pointer to a destroyed dataset.
  if (operation == TOperation::opRemove && component == FDataSet)
    FDataSet = nullptr;
}

void TqevComponentPanel::SetDisplayOnly(bool value)
{
  // Setting the current value changes nothing, so a panel that was never display-only keeps the
  // colour and bevels it was given. Switching back applies the fixed look and does not bring
  // earlier settings back.
  if (value == FDisplayOnly)
    return;
  FDisplayOnly = value;
  SetColor(value ? clWhite : clBtnFace);
  SetBevelInner(value ? bvRaised : bvNone);
  SetBevelOuter(bvLowered);
}

std::unique_ptr<TqevObjectList> TqevComponentPanel::SetObjectList(std::unique_ptr<TqevObjectList> value)
{
  // After the swap `value` holds the previous list, which the return hands to the caller.
  FObjectList.swap(value);
  return value;
}

AnsiString TqevComponentPanel::ExtractFieldName(const AnsiString& name, const AnsiString& typeWord)
{
  // "PriceEdit" with "Edit" gives "Price". The first match counts, so "EditorNameEdit" gives an
  // empty name, while "CreditEdit" gives "Credit" because the lower-case "edit" inside it does not
  // match.
  const size_t at = name.find(typeWord);
  return at == AnsiString::npos ? AnsiString() : name.substr(0, at);
}

bool TqevComponentPanel::IO(eIOMode mode) { return ControlIO(this, mode); }

// The flag that marks a nested call is consumed first, before OnUpdate can run, so a handler that
// calls ControlIO itself is not mistaken for part of this walk.
bool TqevComponentPanel::ControlIO(TWinControl* container, eIOMode mode)
{
  // A container reached by the walk below adds to the writes of the walk that reached it; any
  // other call (an OnUpdate handler's, say) is a walk of its own.
  const bool nested = std::exchange(FNestedCall, false) && FPending;
  if (!FObjectList)
    return false;
  if (mode == 1) {
    if (OnUpdate)
      OnUpdate(this);
    // Checked again because the handler may have replaced the list with an empty pointer.
    if (!FObjectList)
      return false;
  } else if ((mode == 2 || mode == 3) && FDisplayOnly) {
    return false;
  }
  // The mode and the container play no part from here on: the panel's own direct children are
  // refreshed from the current record, and no value object is read or written.
  if (FDataSet) {
    LoadFromDataSet();
    return true;
  }

  // The destructor of `restore` puts the previous queue back on every way out, exceptions
  // included. Otherwise FPending would point to a local vector that is gone.
  std::vector<TPendingWrite> writes;
  struct Restore {
    std::vector<TPendingWrite>*& Pending;
    std::vector<TPendingWrite>* Saved;
    ~Restore() { Pending = Saved; }
  } restore{FPending, FPending};
  // A nested walk leaves FPending on the outer queue. Its own `writes` stays empty, so the write
  // loop below does nothing until the outermost walk reaches it.
  if (!nested)
    FPending = &writes;
  // A handler may take the list away at any level (OnUpdate) or while writing (a value object).
  for (int i = 0; i < container->ControlCount() && FObjectList; ++i) {
    TControl* child = container->Controls(i);
    if (!BindChild(child, mode)) {
      if (auto* windowed = dynamic_cast<TWinControl*>(child)) {
        // Must be set right before the call, since ControlIO clears it on entry and a stale flag
        // would attach a foreign call to this queue.
        FNestedCall = true;
        ControlIO(windowed, mode);
      }
    }
  }
  if (!FObjectList)
    return false;
  FPending = restore.Saved;  // a value object that calls back in starts a walk of its own
  for (TPendingWrite& write : writes) {
    if (!FObjectList)
      return false;
    // Asked at write time rather than when queued, so writes made earlier in this loop count.
    if (write.SkipWhenDiffering && FObjectList->ReadValue(write.FieldName).Differs)
      continue;
    FObjectList->WriteValue(write.FieldName, std::move(write.Value));
  }
  return true;
}

void TqevComponentPanel::LoadFromDataSet()
{
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    if (auto* label = dynamic_cast<TqevLabel*>(child)) {
      const AnsiString field = ExtractFieldName(label->Name(), "Label");
      // The order matters: a closed or exhausted dataset is ruled out before its field is asked
      // for a value. The field comes from the label's name here; Fieldname is not consulted.
      if (!FDataSet->Active() || FDataSet->Eof() || FDataSet->FieldByName(field)->IsNull())
        label->SetVariantValue(TVariant());
      else
        label->SetVariantValue(FDataSet->FieldByName(field)->AsVariant());
    } else if (auto* option = dynamic_cast<TqevOptionLabel*>(child)) {
      // While the dataset is closed the option label is disabled and keeps its last key.
      option->SetEnabled(FDataSet->Active());
      if (FDataSet->Active())
        option->SetItemKey(FDataSet->FieldByName(ExtractFieldName(option->Name(), "OptionLabel"))->AsInteger());
    }
  }
}

// True means the child is dealt with, even if its binder did nothing in this mode. ControlIO then
// does not descend into it, so the inner controls of a radio group, for instance, are not bound
// one by one.
bool TqevComponentPanel::BindChild(TControl* child, eIOMode mode)
{
  if (auto* edit = dynamic_cast<TqevEdit*>(child))
    BindEdit(*edit, mode);
  else if (auto* comboBox = dynamic_cast<TqevComboBox*>(child))
    BindComboBox(*comboBox, mode);
  else if (auto* label = dynamic_cast<TqevLabel*>(child))
    BindLabel(*label, mode);
  else if (auto* optionLabel = dynamic_cast<TqevOptionLabel*>(child))
    BindOptionLabel(*optionLabel, mode);
  else if (auto* radioGroup = dynamic_cast<TqevRadioGroup*>(child))
    BindRadioGroup(*radioGroup, mode);
  else if (auto* checkBox = dynamic_cast<TCheckBox*>(child))
    BindCheckBox(*checkBox, mode);
  else if (auto* picker = dynamic_cast<TqevDateTimePicker*>(child))
    BindDateTimePicker(*picker, mode);
  else if (auto* richText = dynamic_cast<TWPRichText*>(child))
    BindRichText(*richText, mode);
  else
    return false;
  return true;
}

// Callable only during a walk, as FPending is null outside one.
void TqevComponentPanel::Store(const AnsiString& fieldName, TVariant value, bool skipWhenDiffering)
{
  FPending->push_back({fieldName, std::move(value), skipWhenDiffering});
}

// An empty value (unassigned, null or an empty text: what differing objects give) is never
// converted: each control shows its no-value state instead.

void TqevComponentPanel::BindEdit(TqevEdit& edit, eIOMode mode)
{
  const AnsiString field = ExtractFieldName(edit.Name(), "Edit");
  // Runs in every mode, which is all that modes 0 and 3 do to an edit. It comes before the load
  // branch, which may still lock the edit.
  edit.SetReadOnly(FDisplayOnly);
  if (mode == 1) {
    const MVV v = FObjectList->ReadValue(field);
    if (v.Multi) {
      // An edit that does not allow several objects is locked instead of tinted.
      if (edit.AllowMulti())
        Tint(edit, v);
      else
        edit.SetReadOnly(true);
    }
    edit.SetText(v.Value.IsEmpty() ? AnsiString() : EditText(edit.DataType(), v.Value));
  } else if (mode == 2) {
    Store(field, EditValue(edit.DataType(), edit.Text()));
  }
}

void TqevComponentPanel::BindComboBox(TqevComboBox& box, eIOMode mode)
{
  const AnsiString field = ExtractFieldName(box.Name(), "ComboBox");
  // A box whose name yields no field is left alone in both directions.
  if (field.empty())
    return;
  if (mode == 1) {
    const MVV v = FObjectList->ReadValue(field);
    box.SetItemKey(v.Value.IsEmpty() ? -1 : v.Value.AsInteger());
  } else if (mode == 2) {
    const int key = box.ItemKey();
    // Key -1 is held back only while the objects differ. With keys 3 and 7 the box shows no
    // selection and a store leaves both; if both hold 3 and the user clears the box, -1 is
    // written.
    Store(field, TVariant(key), key == -1);
  }
}

void TqevComponentPanel::BindLabel(TqevLabel& label, eIOMode mode)
{
  if (mode != 1)
    return;
  // An explicit Fieldname takes precedence over the name of the control.
  const MVV v = FObjectList->ReadValue(label.Fieldname().empty() ? ExtractFieldName(label.Name(), "Label") : label.Fieldname());
  Tint(label, v);
  label.SetVariantValue(v.Value.IsEmpty() ? TVariant() : v.Value);
}

void TqevComponentPanel::BindOptionLabel(TqevOptionLabel& label, eIOMode mode)
{
  if (mode != 1)
    return;
  const MVV v = FObjectList->ReadValue(ExtractFieldName(label.Name(), "OptionLabel"));
  Tint(label, v);
  // Key -1 stands for no value, as in the combo box.
  label.SetItemKey(v.Value.IsEmpty() ? -1 : v.Value.AsInteger());
}

void TqevComponentPanel::BindRadioGroup(TqevRadioGroup& group, eIOMode mode)
{
  const AnsiString field = ExtractFieldName(group.Name(), "RadioGroup");
  if (mode == 1) {
    const MVV v = FObjectList->ReadValue(field);
    Tint(group, v);
    group.SetValue(v.Value.IsEmpty() ? AnsiString() : v.Value.AsString());
  } else if (mode == 2) {
    // The group's value is stored as it stands, without the differing check the combo box uses.
    Store(field, TVariant(group.Value()));
  }
}

// The panel decides AllowGrayed at each load: on while the box shows no value (grayed), so that the
// user can return to leaving the objects alone; grayed stores an empty text.
void TqevComponentPanel::BindCheckBox(TCheckBox& box, eIOMode mode)
{
  const AnsiString field = ExtractFieldName(box.Name(), "CheckBox");
  if (mode == 1) {
    const MVV v = FObjectList->ReadValue(field);
    Tint(box, v);
    const bool empty = v.Value.IsEmpty();
    // Set before the state, so that graying is already allowed when the box is grayed.
    box.SetAllowGrayed(empty);
    box.SetState(empty ? cbGrayed : v.Value.AsBoolean() ? cbChecked : cbUnchecked);
  } else if (mode == 2) {
    Store(field, box.State() == cbGrayed ? TVariant(AnsiString()) : TVariant(box.Checked()));
  }
}

void TqevComponentPanel::BindDateTimePicker(TqevDateTimePicker& picker, eIOMode mode)
{
  const AnsiString field = ExtractFieldName(picker.Name(), "DateTimePicker");
  if (mode == 1) {
    const MVV v = FObjectList->ReadValue(field);
    Tint(picker, v);
    picker.SetDateTime(v.Value.IsEmpty() ? 0 : v.Value.AsDateTime());
  } else if (mode == 2) {
    const TDateTime value = picker.DateTime();
    // Zero doubles as the no-value state: a load shows an empty value as 0, and a picker at
    // exactly 0 stores an empty text.
    Store(field, value != 0 ? TVariant::FromDateTime(value) : TVariant(AnsiString()));
  }
}

// The whole document as one string: the control recognises the format of what it loads, so a
// plain-text field shows as text and comes back as RTF. No tint. Loading replaces the document
// without an undo step; the control fires no OnChange for a value it loads.
void TqevComponentPanel::BindRichText(TWPRichText& richText, eIOMode mode)
{
  const AnsiString field = ExtractFieldName(richText.Name(), "RichText");
  if (mode == 1) {
    const MVV v = FObjectList->ReadValue(field);
    richText.SetAsString(v.Value.IsEmpty() ? AnsiString() : v.Value.AsString());
  } else if (mode == 2) {
    Store(field, TVariant(richText.GetAsString()));
  }
}

}  // namespace ampwise
