// TqevPopupMenuGroup: the captioned bar of a shaped popup menu window, with up to four menu panels
// placed above-left, above-right, below-left and below-right of it; activated, it takes its window's
// frame and caption away and cuts the window to the bar and the panels.
#pragma once

#include "controls/qevPopupMenu.h"
#include "platform/graphics/Region.h"

namespace ampwise {

class TqevPopupMenuGroup : public TPanel {
  AMPWISE_CLASS(TqevPopupMenuGroup)

  // 24 pixels high, all four corners empty.
  explicit TqevPopupMenuGroup(TComponent* owner);

  // The four corners (menus not owned; a corner is emptied when its menu is freed). A menu sits in one
  // corner at most: assigning it to a corner empties any other corner that held it. The menu a corner
  // held before is moved out of sight, to the right of its window (left := the window's width); without
  // a window it stays where it is.
  TqevPopupMenu* TopLeftMenu() const { return FTopLeftMenu; }
  void SetTopLeftMenu(TqevPopupMenu* value) { SetCorner(FTopLeftMenu, value); }
  TqevPopupMenu* TopRightMenu() const { return FTopRightMenu; }
  void SetTopRightMenu(TqevPopupMenu* value) { SetCorner(FTopRightMenu, value); }
  TqevPopupMenu* BottomLeftMenu() const { return FBottomLeftMenu; }
  void SetBottomLeftMenu(TqevPopupMenu* value) { SetCorner(FBottomLeftMenu, value); }
  TqevPopupMenu* BottomRightMenu() const { return FBottomRightMenu; }
  void SetBottomRightMenu(TqevPopupMenu* value) { SetCorner(FBottomRightMenu, value); }

  // Places the menus around the bar (coordinates of the parent's client area), sets the bar's width
  // and builds the region of the bar and the menus. A right-hand menu sits against the left-hand menu
  // of its row; without one it takes the left-hand place and the left-hand width rule of its row.
  void CalculateWidth();
  // The region the last CalculateWidth built: the bar, then the top-left, top-right, bottom-left and
  // bottom-right menus that are assigned.
  const TRegion& Region() const { return FRegion; }
  // Takes frame and caption from the form that holds the group, calls CalculateWidth and, except while
  // designing, cuts the form to the region.
  void Activate();

protected:
  // Color inside the menus' black border, Caption in white at (5, 2).
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  void SetCorner(TqevPopupMenu*& corner, TqevPopupMenu* menu);

  TqevPopupMenu* FTopLeftMenu = nullptr;
  TqevPopupMenu* FTopRightMenu = nullptr;
  TqevPopupMenu* FBottomLeftMenu = nullptr;
  TqevPopupMenu* FBottomRightMenu = nullptr;
  TRegion FRegion;
};

}  // namespace ampwise
