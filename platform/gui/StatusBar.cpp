/*
 * Draws a status bar as a row of framed text panels, or as one text across the whole bar. Each
 * panel points back to its bar; a setter stores the value and invalidates the bar, so the change
 * shows at the next Paint. Paint takes positions from PanelRect, which adds up the widths afresh.
 */
#include "platform/gui/StatusBar.h"

#include <QWidget>
#include <algorithm>

#include "platform/gui/WidgetBridge.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

void TStatusPanel::SetText(const AnsiString& value)
{
  // Equal text returns early, so repeating the same status costs no repaint.
  if (value == FText)
    return;
  FText = value;
  FBar->Invalidate();
}

void TStatusPanel::SetWidth(int value)
{
  FWidth = std::max(value, 0);
  FBar->Invalidate();
}

void TStatusPanel::SetAlignment(TAlignment value)
{
  FAlignment = value;
  FBar->Invalidate();
}

TStatusPanel* TStatusPanels::Items(int index) const
{
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FPanels[static_cast<size_t>(index)].get();
}

TStatusPanel* TStatusPanels::Add()
{
  // Count() is read before the panel joins the vector, so the index equals its position there.
  FPanels.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(FBar, Count())));
  FBar->Invalidate();
  return FPanels.back().get();
}

void TStatusPanels::Clear()
{
  // Destroys the panels: pointers obtained from Items or Add dangle afterwards.
  FPanels.clear();
  FBar->Invalidate();
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner), FPanels(new TStatusPanels(this))
{
  FWidth = 200;
  FHeight = 19;
  AttachWidget(new TBridged<QWidget>(this));
  EnableCanvas();
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool value)
{
  FSimplePanel = value;
  Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& value)
{
  FSimpleText = value;
  Invalidate();
}

TRect TStatusBar::PanelRect(int index) const
{
  int left = 0;
  for (int i = 0; i < index; ++i)
    left += FPanels->Items(i)->Width();
  const bool last = index == FPanels->Count() - 1;
  // With widths 50, 80 and 50 in a bar 200 wide, panel 1 spans 50 to 130 and the last 130 to 200.
  // In a bar 100 wide the last starts at 130 and gets zero width, not a negative one.
  const int right = last ? std::max(Width(), left) : left + FPanels->Items(index)->Width();
  return Rect(left, 0, right, Height());
}

void TStatusBar::Paint()
{
  TWidgetCanvas& canvas = *Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  canvas.Font().Assign(Font());
  canvas.SetBkMode(TRANSPARENT);
  auto panel = [&](TRect rect, const AnsiString& text, TAlignment alignment) {
    // A sunken frame one pixel wide, the text inside it with two pixels to spare.
    canvas.Pen().SetColor(clBtnShadow);
    canvas.MoveTo(rect.Left, rect.Bottom - 1);
    canvas.LineTo(rect.Left, rect.Top);
    canvas.LineTo(rect.Right - 1, rect.Top);
    canvas.Pen().SetColor(clBtnHighlight);
    canvas.LineTo(rect.Right - 1, rect.Bottom - 1);
    canvas.LineTo(rect.Left, rect.Bottom - 1);
    const TRect inner = Rect(rect.Left + 2, rect.Top + 1, rect.Right - 2, rect.Bottom - 1);
    if (text.empty() || inner.IsEmpty())
      return;
    const TSize extent = canvas.TextExtent(text);
    int x = inner.Left;
    if (alignment == taRightJustify)
      x = inner.Right - extent.cx;
    else if (alignment == taCenter)
      x = inner.Left + (inner.Width() - extent.cx) / 2;
    canvas.TextRect(inner, x, inner.Top + (inner.Height() - extent.cy) / 2, text);
  };
  if (FSimplePanel) {
    panel(ClientRect(), FSimpleText, taLeftJustify);
    return;
  }
  for (int i = 0; i < FPanels->Count(); ++i) {
    const TStatusPanel* item = FPanels->Items(i);
    panel(PanelRect(i), item->Text(), item->Alignment());
  }
}

}  // namespace ampwise
