#include "controls/qevPopupMenu.h"

#include "controls/qevTypeInfo.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

TClass TqevPopupMenu::StaticClass()
{
  return DefineClass<TqevPopupMenu, TPanel>("TqevPopupMenu", [](TPropertyBuilder<TqevPopupMenu>& p) {
    PublishBounds(p);
    p.Property("Color", TypeInfoTColor(), &TControl::Color, &TControl::SetColor).Default(clMenu);
  });
}

TqevPopupMenu::TqevPopupMenu(TComponent* owner) : TPanel(owner)
{
  SetBounds(Left(), Top(), 100, 130);
  SetColor(clMenu);
  SetCaption("");
}

void TqevPopupMenu::Paint()
{
  TCanvas& canvas = *Canvas();
  canvas.Brush().SetColor(Color());
  canvas.Brush().SetStyle(bsSolid);
  canvas.FillRect(ClientRect());
  DrawMenuBorder(canvas, ClientWidth(), ClientHeight());
}

void DrawMenuBorder(TCanvas& canvas, int width, int height)
{
  canvas.Pen().SetColor(clBlack);
  canvas.Pen().SetWidth(1);
  canvas.Pen().SetStyle(psSolid);
  // The outline of the rectangle with its four corners: a frame in the pen, leaving the inside and
  // the brush as they are.
  const TBrushStyle fill = canvas.Brush().Style();
  canvas.Brush().SetStyle(bsClear);
  canvas.Rectangle(0, 0, width, height);
  canvas.Brush().SetStyle(fill);
}

void DrawMenuText(TCanvas& canvas, int width, int height, const AnsiString& text)
{
  canvas.TextRect(Rect(1, 1, width - 1, height - 1), 5, 2, text);
}

}  // namespace ampwise
