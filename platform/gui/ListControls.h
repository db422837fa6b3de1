// The list controls: the combo box TCustomComboBox (an edit with a drop-down list) and the list box
// TListBox, both showing the lines of a string list whose objects travel with the lines.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/Lists.h"
#include "platform/gui/Controls.h"

class QComboBox;
class QListWidget;

namespace ampwise {

// csDropDown: the text can be typed; csDropDownList: the text is always the selected line.
enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList };

// ItemIndex is the selected line (-1: none) and Text what the edit part shows. The user's choices
// (picking a line with the mouse or the arrow keys, typing) fire Change (OnChange) before the signal
// handler returns; typing a text that is not the selected line's text selects no line. Changes from
// the program (ItemIndex, Text, Items) fire nothing. Characters the code page cannot hold are dropped.
class TCustomComboBox : public TWinControl {
public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;
  AnsiString ClassName() const override { return "TCustomComboBox"; }

  // The lines; their objects belong to the caller. Editing them keeps ItemIndex while it still exists.
  TStringList* Items() const { return FItems.get(); }
  int ItemIndex() const { return FItemIndex; }
  // Values outside -1 .. Items count - 1 select nothing; the text becomes the line's text ("" for none).
  void SetItemIndex(int value);

  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle value);
  bool Sorted() const { return FItems->Sorted(); }
  void SetSorted(bool value) { FItems->SetSorted(value); }
  // Lines the open list shows without scrolling.
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int value);
  // Whether the list is open; opening it fires OnDropDown.
  bool DroppedDown() const;
  void SetDroppedDown(bool value);

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;

protected:
  // The user changed the selection or the text; fires OnChange.
  virtual void Change();
  virtual void DropDown();

  void TextChanged() override;
  void FontChanged() override;
  void ColorChanged() override;

private:
  QComboBox* Combo() const;
  void ShowItems();
  void UpdatePalette();
  // Takes the widget's text and line into Text and ItemIndex; fires Change when either differs.
  void TakeUserState();

  std::unique_ptr<TStringList> FItems;
  int FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  int FDropDownCount = 8;
  bool FUpdating = false;
};

using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

// A list of lines with one selected line (ItemIndex, -1: none). The user's choice (a click, the arrow
// keys) selects the line and fires OnClick; a double click fires OnDblClick after it; setting ItemIndex
// from the program fires nothing. OnMouseMove reports the pointer in client coordinates.
class TListBox : public TWinControl {
public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;
  AnsiString ClassName() const override { return "TListBox"; }

  TStringList* Items() const { return FItems.get(); }
  int ItemIndex() const { return FItemIndex; }
  // Values outside -1 .. Items count - 1 select nothing.
  void SetItemIndex(int value);
  // The line under a client point, or -1 (with `existing` false: Items count below the last line).
  int ItemAtPos(TPoint point, bool existing) const;

  TNotifyEvent OnDblClick;
  TMouseMoveEvent OnMouseMove;

protected:
  void ColorChanged() override;
  void FontChanged() override;

private:
  QListWidget* List() const;
  void ShowItems();
  void UpdatePalette();

  std::unique_ptr<TStringList> FItems;
  int FItemIndex = -1;
  bool FUpdating = false;
};

}  // namespace ampwise
