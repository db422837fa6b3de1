/*
 * Lays out up to four menu panels around a caption bar and shapes the surrounding form to their
 * outline. The four corner fields are the shared state: the setters fill them through SetCorner,
 * Notification empties them when a menu is freed, and CalculateWidth reads them to place the
 * panels, size the bar and rebuild FRegion. Activate runs that layout and then applies the region,
 * so a corner changed later alters the window's shape only after another Activate.
 */
#include "controls/qevPopupMenuGroup.h"

#include "controls/qevTypeInfo.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WidgetCanvas.h"
#include "platform/gui/WindowRegion.h"

namespace ampwise {

namespace {

// Starting width, which a top menu replaces but a bottom menu can only exceed: with just an
// 80-wide top-left menu the bar becomes 80, with just an 80-wide bottom-left one it stays 100.
constexpr int DefaultBarWidth = 100;

}  // namespace

TClass TqevPopupMenuGroup::StaticClass()
{
  return DefineClass<TqevPopupMenuGroup, TPanel>("TqevPopupMenuGroup", [](TPropertyBuilder<TqevPopupMenuGroup>& p) {
    using G = TqevPopupMenuGroup;
    PublishBounds(p);
    p.Property("TopLeftMenu", ClassTypeInfo<TqevPopupMenu>(), &G::TopLeftMenu, &G::SetTopLeftMenu);
    p.Property("TopRightMenu", ClassTypeInfo<TqevPopupMenu>(), &G::TopRightMenu, &G::SetTopRightMenu);
    p.Property("BottomLeftMenu", ClassTypeInfo<TqevPopupMenu>(), &G::BottomLeftMenu, &G::SetBottomLeftMenu);
    p.Property("BottomRightMenu", ClassTypeInfo<TqevPopupMenu>(), &G::BottomRightMenu, &G::SetBottomRightMenu);
    p.Property("Color", TypeInfoTColor(), &TControl::Color, &TControl::SetColor).Default(clBtnFace);
    p.Property("Caption", TypeInfoAnsiString(), &TControl::Caption, &TControl::SetCaption);
  });
}

TqevPopupMenuGroup::TqevPopupMenuGroup(TComponent* owner) : TPanel(owner) { SetHeight(24); }

// `corner` must refer to one of the four fields, because the loop below tells it from the others
// by address. Assigning the same menu again does not move it.
void TqevPopupMenuGroup::SetCorner(TqevPopupMenu*& corner, TqevPopupMenu* menu)
{
  if (corner && corner != menu) {
    if (TCustomForm* host = GetParentForm(this))
      corner->SetLeft(host->Width());
  }
  corner = menu;
  if (!menu)
    return;
  FreeNotification(menu);
  for (TqevPopupMenu** other : {&FTopLeftMenu, &FTopRightMenu, &FBottomLeftMenu, &FBottomRightMenu})
    if (other != &corner && *other == menu)
      *other = nullptr;
}

void TqevPopupMenuGroup::Notification(TComponent* component, TOperation operation)
{
  TPanel::Notification(component, operation);
  if (operation != TOperation::opRemove)
    return;
  for (TqevPopupMenu** corner : {&FTopLeftMenu, &FTopRightMenu, &FBottomLeftMenu, &FBottomRightMenu})
    if (*corner == component)
      *corner = nullptr;
}

void TqevPopupMenuGroup::CalculateWidth()
{
  // With the bar at (0, 130), 24 high, and top menus of 100 x 130 and 120 x 130, the menus land at
  // (0, 0) and (100, 0), the bar becomes 220 wide and the bottom row starts at 154.
  const int barLeft = Left();
  const int barTop = Top();
  const int barBottom = barTop + Height();
  int barWidth = DefaultBarWidth;

  // Top row: the bar is as wide as the row.
  if (FTopLeftMenu) {
    FTopLeftMenu->SetBounds(barLeft, barTop - FTopLeftMenu->Height(), FTopLeftMenu->Width(), FTopLeftMenu->Height());
    barWidth = FTopLeftMenu->Width();
  }
  if (FTopRightMenu) {
    TqevPopupMenu* menu = FTopRightMenu;
    if (FTopLeftMenu) {
      menu->SetBounds(FTopLeftMenu->Left() + FTopLeftMenu->Width(), barTop - menu->Height(), menu->Width(), menu->Height());
      barWidth = menu->Width() + barWidth;
    } else {
      menu->SetBounds(barLeft, barTop - menu->Height(), menu->Width(), menu->Height());
      barWidth = menu->Width();
    }
  }
  // Bottom row: the bar only grows, to the menu it is narrower than.
  if (FBottomLeftMenu) {
    FBottomLeftMenu->SetBounds(barLeft, barBottom, FBottomLeftMenu->Width(), FBottomLeftMenu->Height());
    if (barWidth < FBottomLeftMenu->Width())
      barWidth = FBottomLeftMenu->Width();
  }
  if (FBottomRightMenu) {
    TqevPopupMenu* menu = FBottomRightMenu;
    if (FBottomLeftMenu) {
      menu->SetBounds(FBottomLeftMenu->Left() + FBottomLeftMenu->Width(), barBottom, menu->Width(), menu->Height());
      if (barWidth < menu->Width())
        barWidth = menu->Width() + barWidth;
    } else {
      menu->SetBounds(barLeft, barBottom, menu->Width(), menu->Height());
      if (barWidth < menu->Width())
        barWidth = menu->Width();
    }
  }
  if (barWidth == 0)
    barWidth = DefaultBarWidth;
  SetWidth(barWidth);

  // Built after SetWidth, because BoundsRect must already hold the new width.
  FRegion = TRegion(BoundsRect());
  for (TqevPopupMenu* menu : {FTopLeftMenu, FTopRightMenu, FBottomLeftMenu, FBottomRightMenu})
    if (menu)
      FRegion.Unite(menu->BoundsRect());
}

void TqevPopupMenuGroup::Activate()
{
  TCustomForm* host = GetParentForm(this);
  // FRegion is in client coordinates, while a window region counts from the window's corner; the
  // two agree only once the frame is gone.
  if (host)
    host->SetBorderStyle(bsNone);
  CalculateWidth();
  if (host && !Designing())
    SetWindowRegion(*host, FRegion, true);
}

void TqevPopupMenuGroup::Paint()
{
  TCanvas& canvas = *Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  DrawMenuBorder(canvas, ClientWidth(), ClientHeight());
  canvas.Font().Assign(Font());
  // Set after Assign, which copies the colour of Font() as well.
  canvas.Font().SetColor(clWhite);
  DrawMenuText(canvas, ClientWidth(), ClientHeight(), Caption());
}

}  // namespace ampwise
