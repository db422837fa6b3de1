/*
 * Switches between the sheets that are children of a page control. No separate page list exists:
 * counting, indexing, activating and resizing walk the child controls and pick out the sheets, so
 * a page's index follows child order. Hidden sheets are resized along with the active one.
 */
#include "platform/gui/PageControl.h"

#include "platform/gui/WidgetBridge.h"

namespace ampwise {

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner)
{
  auto* widget = new TBridged<QWidget>(this);
  AttachWidget(widget);
  FVisible = false;
  widget->hide();
}

void TTabSheet::SetPageControl(TPageControl* control)
{
  FPageControl = control;
  SetParent(control);
  if (control) {
    SetBounds(0, 0, control->ClientWidth(), control->ClientHeight());
    SetVisible(control->ActivePage() == this);
  }
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner)
{
  FWidth = 289;
  FHeight = 193;
  auto* widget = new TBridged<QWidget>(this);
  AttachWidget(widget);
}

int TPageControl::PageCount() const
{
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i)
    n += dynamic_cast<TTabSheet*>(Controls(i)) ? 1 : 0;
  return n;
}

// The index counts down at sheets alone: with the children sheet, button, sheet, index 1 gives the
// second sheet. A negative or too large index gives nullptr.
TTabSheet* TPageControl::Pages(int index) const
{
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* sheet = dynamic_cast<TTabSheet*>(Controls(i)); sheet && index-- == 0)
      return sheet;
  return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page)
{
  // A sheet of another page control is ignored and the current page stays.
  if (page && page->PageControl() != this)
    return;
  FActivePage = page;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* sheet = dynamic_cast<TTabSheet*>(Controls(i))) {
      sheet->SetBounds(0, 0, ClientWidth(), ClientHeight());
      sheet->SetVisible(sheet == page);
    }
}

void TPageControl::Resize()
{
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* sheet = dynamic_cast<TTabSheet*>(Controls(i)))
      sheet->SetBounds(0, 0, ClientWidth(), ClientHeight());
  TWinControl::Resize();
}

}  // namespace ampwise
