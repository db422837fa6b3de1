// TqevComponentPanel: a panel that loads its child controls from value objects or a dataset and
// stores them back to the value objects, each child bound to the field its name gives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/qevObjectUnit.h"
#include "platform/core/Database.h"
#include "platform/gui/BasicControls.h"

namespace ampwise {

class TqevComboBox;
class TqevDateTimePicker;
class TqevEdit;
class TqevLabel;
class TqevOptionLabel;
class TqevRadioGroup;
class TWPRichText;
class TCheckBox;

// What ControlIO does: 1 loads the controls, 2 stores them, 3 only marks the edits read-only (and
// is refused on a display-only panel), 0 as 3 without the refusal.
using eIOMode = uint8_t;

// Tints of a control bound to several value objects: they all agree, or they differ.
constexpr TColor qevTintAgrees = 0xF0FFF0;
constexpr TColor qevTintDiffers = 0xF0F0FF;

class TqevComponentPanel : public TCustomPanel {
  AMPWISE_CLASS(TqevComponentPanel)

  // With an empty object list of its own.
  explicit TqevComponentPanel(TComponent* owner);
  ~TqevComponentPanel() override;

  // When set, loading shows its current record in the panel's direct TqevLabel and TqevOptionLabel
  // children instead of the value objects. Not owned: the panel forgets a dataset that is destroyed.
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* value);
  // A display-only panel refuses to store and keeps its edits read-only. A change also sets the
  // look: white with a raised inner bevel, or clBtnFace without one; the outer bevel lowered.
  bool DisplayOnly() const { return FDisplayOnly; }
  void SetDisplayOnly(bool value);
  // The panel owns its list. SetObjectList takes `value` (which may be empty) and hands the list it
  // held back to the caller.
  TqevObjectList* ObjectList() const { return FObjectList.get(); }
  std::unique_ptr<TqevObjectList> SetObjectList(std::unique_ptr<TqevObjectList> value);

  // ControlIO(this, mode).
  bool IO(eIOMode mode);
  // Binds the children of `container` (nested windowed controls of other classes through
  // ControlIO again, with this panel's settings): false without an object list and, on a
  // display-only panel, for modes 2 and 3; true otherwise. Mode 1 fires OnUpdate first, at every
  // level. A store converts the values of all children before it writes any: a child whose text
  // does not convert raises and nothing is written. Conversion errors of a load raise too, and the
  // children before that one keep what they got. An empty value (unassigned, null or an empty text,
  // which is also what differing objects give) loads without conversion: an empty edit, key -1 in a
  // combo box or option label, a grayed check box (its AllowGrayed on for that load only), an empty
  // label, day zero in a date-time picker.
  virtual bool ControlIO(TWinControl* container, eIOMode mode);

  // The part of `name` before the first occurrence of `typeWord` (case-sensitive); "" when it does
  // not occur or `name` begins with it.
  static AnsiString ExtractFieldName(const AnsiString& name, const AnsiString& typeWord);

  TNotifyEvent OnUpdate;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  // A value a store will write once every child has converted.
  struct TPendingWrite {
    AnsiString FieldName;
    TVariant Value;
    bool SkipWhenDiffering = false;  // write nothing while the objects differ, whatever the value
  };

  void LoadFromDataSet();
  // The child's binding when its class has one; false for a child of no bound class.
  bool BindChild(TControl* child, eIOMode mode);
  void BindEdit(TqevEdit& edit, eIOMode mode);
  void BindComboBox(TqevComboBox& box, eIOMode mode);
  void BindLabel(TqevLabel& label, eIOMode mode);
  void BindOptionLabel(TqevOptionLabel& label, eIOMode mode);
  void BindRadioGroup(TqevRadioGroup& group, eIOMode mode);
  void BindCheckBox(TCheckBox& box, eIOMode mode);
  void BindDateTimePicker(TqevDateTimePicker& picker, eIOMode mode);
  void BindRichText(TWPRichText& richText, eIOMode mode);
  void Store(const AnsiString& fieldName, TVariant value, bool skipWhenDiffering = false);

  std::unique_ptr<TqevObjectList> FObjectList;
  TDataSet* FDataSet = nullptr;
  bool FDisplayOnly = false;
  // The writes of the walk in progress; null outside one.
  std::vector<TPendingWrite>* FPending = nullptr;
  // Set by the walk just before it hands a nested container to ControlIO.
  bool FNestedCall = false;
};

}  // namespace ampwise
