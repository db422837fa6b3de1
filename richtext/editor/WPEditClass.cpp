// The bases of the edit control and of a tool bar bound to an editor.
#include "richtext/editor/WPEditClass.h"

#include <cstdint>

#include "platform/gui/ListControls.h"

namespace ampwise {

TWPCustomRtfEditClass::~TWPCustomRtfEditClass()
{
  // Takes this editor off the attached collection's editor list, so that the collection keeps no
  // pointer to an editor that is gone.
  WPSetStyleCollection(this, FWPStyleCollection, nullptr);
}

void TWPCustomRtfEditClass::SetStyleCollection(TWPCustomStyleCollection* value)
{
  WPSetStyleCollection(this, FWPStyleCollection, value);
}

void TWPCustomRtfEditClass::Notification(TComponent* component, TOperation operation)
{
  TCustomControl::Notification(component, operation);
  // The pointer is merely dropped here, because detaching through SetStyleCollection would work on
  // a collection already being freed.
  if (operation == TOperation::opRemove && component && component == FWPStyleCollection)
    FWPStyleCollection = nullptr;
}

void TWPCustomToolCtrl::SetRTFedit(TWPCustomRtfEditClass* editor)
{
  // The editor being left must no longer report its end to this tool bar; setting the same editor
  // again skips this step but still raises RTFEditChanged below.
  if (FRTFEdit && FRTFEdit != editor)
    FRTFEdit->RemoveFreeNotification(this);
  FRTFEdit = editor;
  if (editor) {
    editor->FreeNotification(this);
    if (RTFEditChanged)
      RTFEditChanged(this, editor);
  }
}

void TWPCustomToolCtrl::Notification(TComponent* component, TOperation operation)
{
  TCustomControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component && component == FRTFEdit)
    FRTFEdit = nullptr;
}

void TWPCustomToolCtrl::OnColorDropDown(TObject* sender)
{
  auto* combo = dynamic_cast<TCustomComboBox*>(sender);
  if (!FPaletteEntries || !combo)
    return;
  TStringList* items = combo->Items();
  items->BeginUpdate();
  items->Clear();
  // An item's index can differ from its number: if just entry 20 is flagged, the seventeenth item
  // is "20" and its object holds 20.
  for (int i = 0; i < 256; ++i)
    if (i < 16 || (*FPaletteEntries)[static_cast<size_t>(i)].Used)
      items->AddObject(IntToStr(i), reinterpret_cast<TObject*>(static_cast<intptr_t>(i)));
  items->EndUpdate();
}

}  // namespace ampwise
