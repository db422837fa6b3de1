// TqevPopupMenuItem: one entry of a shaped popup menu panel, bound to an action: painted on its panel
// across the panel's width, highlighted while the mouse is over it, and on a click it hides its window
// and then runs the action.
#pragma once

#include "platform/gui/Actions.h"
#include "platform/gui/GraphicControl.h"

namespace ampwise {

class TqevPopupMenuItem : public TGraphicControl {
  AMPWISE_CLASS(TqevPopupMenuItem)

  // Owned by a designing owner, a new entry is a clickable menu item, enabled, without bar, captioned
  // with its name (see SetName) and 17 pixels high. At run time the form sets these: until then the
  // entry is no menu item and has an empty caption.
  explicit TqevPopupMenuItem(TComponent* owner);

  // The command behind the entry (not owned; forgotten when it is freed). Setting one takes its
  // caption; setting none keeps the caption.
  TAction* Action() const { return FAction; }
  void SetAction(TAction* value);
  // A black separator line along the entry's bottom row, shown at the next paint.
  bool Bar() const { return FBar; }
  void SetBar(bool value);
  // True for a clickable entry; false for a heading or a plain line of text.
  bool IsMenuItem() const { return FIsMenuItem; }
  void SetIsMenuItem(bool value);
  // Whether the mouse is over the clickable entry now.
  bool Hover() const { return FHover; }

  // While designing, a caption that shows the old name follows the new one.
  void SetName(const AnsiString& name) override;

  // Placed on a parent, the entry spans the parent's client width from its left edge, and keeps doing
  // so when the parent is resized.
  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;

protected:
  // Not for a plain line nor while the action is disabled. Otherwise hides the form that holds the
  // entry (if any), lets the pending events run so that it leaves the screen, then executes the action.
  void Click() override;
  void MouseEnter() override;
  void MouseLeave() override;
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  // Draws the entry: Enabled follows the action first, then the caption in the colours of its state.
  void PaintMe();

private:
  TAction* FAction = nullptr;
  bool FBar = false;
  bool FIsMenuItem = false;
  bool FHover = false;
};

}  // namespace ampwise
