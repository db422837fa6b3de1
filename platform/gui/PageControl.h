// TPageControl with its pages TTabSheet; the tabs may be hidden, so the program alone chooses the
// page shown.
#pragma once

#include "platform/gui/Controls.h"

namespace ampwise {

class TPageControl;

// One page: a container filling the page control's client area while it is the active page.
class TTabSheet : public TWinControl {
public:
  explicit TTabSheet(TComponent* owner);
  AnsiString ClassName() const override { return "TTabSheet"; }

  TPageControl* PageControl() const { return FPageControl; }
  // Makes the sheet a page of `control` (its child), hidden until active.
  void SetPageControl(TPageControl* control);

private:
  TPageControl* FPageControl = nullptr;
};

// Shows its active page only (none at first). Without tabs (ShowTabs false, the "button style with
// hidden tabs" of a wizard) nothing but the program changes the page.
class TPageControl : public TWinControl {
public:
  explicit TPageControl(TComponent* owner);
  AnsiString ClassName() const override { return "TPageControl"; }

  TTabSheet* ActivePage() const { return FActivePage; }
  // nullptr shows no page.
  void SetActivePage(TTabSheet* page);
  int PageCount() const;
  TTabSheet* Pages(int index) const;

protected:
  void Resize() override;

private:
  friend class TTabSheet;
  TTabSheet* FActivePage = nullptr;
};

}  // namespace ampwise
