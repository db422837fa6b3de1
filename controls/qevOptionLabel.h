// TqevOptionLabel: a read-only display of which of a few named options an integer key selects: a
// column of rows with the selected one lit, the selected option's name alone, or, for one option, a
// lit or unlit flag.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/Lists.h"
#include "platform/graphics/Canvas.h"
#include "platform/gui/Controls.h"

namespace ampwise {

// Lets the owner supply the key before each paint and read.
using TqevGetItemKeyEvent = std::function<void(TObject* sender, int& itemKey)>;

class TqevOptionLabel : public TControl {
  AMPWISE_CLASS(TqevOptionLabel)

  explicit TqevOptionLabel(TComponent* owner);
  ~TqevOptionLabel() override;

  // One option per line, "Name=Value", the value a key in decimal. An option is selected when its
  // value text equals the decimal text of ItemKey exactly (" 1" or "01" never match).
  TStrings* Items() const { return FItems.get(); }
  // Copies the lines.
  void SetItems(const TStrings* value);
  // Fires OnGetItemKey, then returns the key.
  int GetItemKey();
  void SetItemKey(int value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  // With two or more options, only the selected one's name shows.
  bool SingleLine() const { return FSingleLine; }
  void SetSingleLine(bool value);

  TqevGetItemKeyEvent OnGetItemKey;

  // The setters above repaint at once.
  void Paint() override;

protected:
  void PaintMultiLine();
  void PaintSingleLine();
  void PaintBool();

private:
  bool IsSelected(int index) const;
  int TextX(TCanvas& canvas, const TRect& rect, const AnsiString& text, int leftX) const;

  std::unique_ptr<TStringList> FItems;
  int FItemKey = 0;
  TAlignment FAlignment = taLeftJustify;
  bool FSingleLine = false;
};

}  // namespace ampwise
