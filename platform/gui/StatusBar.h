// TStatusBar: a bar docked at the bottom of its parent, showing a row of text panels.
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/Controls.h"

namespace ampwise {

class TStatusBar;

// One panel: its text, width in pixels and alignment. Changes repaint the bar.
class TStatusPanel {
public:
  const AnsiString& Text() const { return FText; }
  void SetText(const AnsiString& value);
  int Width() const { return FWidth; }
  void SetWidth(int value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  int Index() const { return FIndex; }

private:
  friend class TStatusPanels;
  explicit TStatusPanel(TStatusBar* bar, int index) : FBar(bar), FIndex(index) {}

  TStatusBar* FBar;
  int FIndex;
  AnsiString FText;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels {
public:
  int Count() const { return static_cast<int>(FPanels.size()); }
  // EListError for an index out of range.
  TStatusPanel* Items(int index) const;
  TStatusPanel* Add();
  void Clear();

private:
  friend class TStatusBar;
  explicit TStatusPanels(TStatusBar* bar) : FBar(bar) {}

  TStatusBar* FBar;
  std::vector<std::unique_ptr<TStatusPanel>> FPanels;
};

// Docked at the bottom (alBottom), 19 pixels high. The last panel reaches the right edge.
class TStatusBar : public TWinControl {
public:
  explicit TStatusBar(TComponent* owner);
  ~TStatusBar() override;
  AnsiString ClassName() const override { return "TStatusBar"; }

  TStatusPanels* Panels() const { return FPanels.get(); }
  // One text over the whole bar in place of the panels.
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool value);
  const AnsiString& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const AnsiString& value);

  // The rectangle panel `index` takes, in client coordinates.
  TRect PanelRect(int index) const;

protected:
  void Paint() override;

private:
  std::unique_ptr<TStatusPanels> FPanels;
  bool FSimplePanel = false;
  AnsiString FSimpleText;
};

}  // namespace ampwise
