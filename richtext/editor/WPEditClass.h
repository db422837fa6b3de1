// The bases of the rich-text edit control and of a tool bar bound to one: the operations through
// which the model, the readers and the tool bars reach an editor without knowing its class.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/core/AnsiString.h"
#include "platform/gui/Controls.h"
#include "richtext/model/WPDefs.h"

namespace ampwise {

class TMemoryStream;
class TStream;
class TTextHeader;
class TWPRTFTextInput;
class TWPCustomRtfEditClass;
struct TParagraph;
struct TLine;

// A tool bar's icon selection: (sender, var type, text, group, number, index).
using TWPIconSelectEvent =
    std::function<void(TObject* sender, TWpSelNr& typ, const AnsiString& str, int group, int num, int index)>;
// A tool bar's list selection: (sender, var type, text, number).
using TWPSelectEvent = std::function<void(TObject* sender, TWpSelNr& typ, const AnsiString& str, int num)>;

// The edit-box events (auto-sized and linked edit boxes) and the hot-style events of an editor.
using TWPChangeBoxEvent = std::function<void(TObject* sender, int& newWidth, int& newHeight, bool& change)>;
using TWPCursorLeavesBoxEvent = std::function<void(TObject* sender, bool up, TObject*& nextBox, char ch)>;
using TWPFlowTextOutOfBox = std::function<void(TObject* sender, TMemoryStream& stream)>;
using TWPFlowTextIntoBox = std::function<void(TObject* sender, TObject*& source)>;
using TWPActivateHotStyle =
    std::function<void(TObject* sender, const TAttr& pa, TParagraph* par, TLine* lin, int cp)>;
using TWPDeactivateHotStyle = std::function<void(TObject* sender)>;

// The base of the edit control. It keeps the attached style collection (nil when none) and leaves
// the editor's operations to the control.
class TWPCustomRtfEditClass : public TCustomControl {
public:
  AnsiString ClassName() const override { return "TWPCustomRtfEditClass"; }
  ~TWPCustomRtfEditClass() override;

  TWPCustomStyleCollection* WPStyleCollection() const { return FWPStyleCollection; }
  // Nothing when `value` is the attached collection; otherwise the editor leaves the attached one's
  // editor list, takes `value`, asks to be told when it is freed and joins its list.
  virtual void SetStyleCollection(TWPCustomStyleCollection* value);
  // Text flowing between linked edit boxes: focus this editor and put the cursor at the end or the
  // position; `ch` (when not 0) is typed there.
  virtual void _SetFocusAndInput(bool toEnd, int position, char ch, TObject* source) = 0;
  // Writes the text that fits `width` x `height` to `stream` (and clears it with `clear`).
  virtual void _SaveRectToStream(int width, int height, TStream* stream, bool clear) = 0;
  virtual void OnToolBarIconSelection(TObject* sender, TWpSelNr& typ, const AnsiString& str, int group, int num,
                                      int index) = 0;
  virtual void DoChangePageSize() = 0;
  virtual void OnToolBarSelection(TObject* sender, TWpSelNr& typ, const AnsiString& str, int num) = 0;
  virtual void SaveToStream(TStream* stream) = 0;
  virtual void ResizeWin() = 0;
  virtual void Clear() = 0;
  virtual TTextHeader* GetHeader() = 0;
  virtual TWPRTFTextInput* GetMemo() = 0;
  virtual void SetFocusValues(bool value) {}

  // The editor's edit-box and hot-style events.
  TWPChangeBoxEvent OnEditBoxChangeWidth;
  TWPChangeBoxEvent OnEditBoxChangeHeight;
  TWPCursorLeavesBoxEvent OnEditBoxCursorLeaves;
  TWPFlowTextOutOfBox OnEditBoxTextFlowsOut;
  TWPFlowTextIntoBox OnEditBoxTextFlowsIn;
  TWPActivateHotStyle OnActivateHotStyle;
  TWPDeactivateHotStyle OnDeactivateHotStyle;

protected:
  explicit TWPCustomRtfEditClass(TComponent* owner) : TCustomControl(owner) {}
  // Forgets an attached style collection that is being freed.
  void Notification(TComponent* component, TOperation operation) override;

private:
  TWPCustomStyleCollection* FWPStyleCollection = nullptr;
};

// A tool bar's palette (an entry's Used is its flag byte).
using TWPPaletteEntries = std::array<TWPPaletteEntry, 256>;

// (sender, the editor the tool bar is bound to now)
using TNotifyRTFEditChangedEvent = std::function<void(TObject* sender, TWPCustomRtfEditClass* editor)>;

// The base of a tool bar bound to an editor.
class TWPCustomToolCtrl : public TCustomControl {
public:
  AnsiString ClassName() const override { return "TWPCustomToolCtrl"; }

  // Binds the tool bar to `editor`; when one is set, RTFEditChanged hears of it.
  virtual void SetRTFedit(TWPCustomRtfEditClass* editor);
  TWPCustomRtfEditClass* RTFEdit() const { return FRTFEdit; }
  // The palette the colour lists show (not owned; nil for none).
  virtual void SetFPPaletteEntries(const TWPPaletteEntries* entries) = 0;
  const TWPPaletteEntries* PaletteEntries() const { return FPaletteEntries; }
  virtual void SelectIcon(int a, int b, int c) = 0;
  virtual void UpdateEnabledState() {}
  virtual void SetPreviewButtons() {}
  virtual void DeselectIcon(int a, int b, int c) = 0;
  virtual void EnableIcon(int a, int b, int c, bool enabled) = 0;
  virtual void UpdateSelection(TWpSelNr typ, const AnsiString& str, int num) = 0;
  virtual void PerformAll(unsigned command, int a, int b) = 0;

  // A colour list drops down: with a palette, the items of a combo box `sender` become the numbers
  // of the palette entries below 16 or with their flag byte set, each with its number as the
  // item's object. Anything else is left alone.
  void OnColorDropDown(TObject* sender);

  TNotifyRTFEditChangedEvent RTFEditChanged;
  // How many editors use the tool bar as theirs.
  int UseCount = 0;

protected:
  explicit TWPCustomToolCtrl(TComponent* owner) : TCustomControl(owner) {}
  void Notification(TComponent* component, TOperation operation) override;

  const TWPPaletteEntries* FPaletteEntries = nullptr;

private:
  TWPCustomRtfEditClass* FRTFEdit = nullptr;
};

}  // namespace ampwise
