// TToolBar: a bar docked at the top of its parent holding, left to right, action buttons with hints,
// separators and other controls (label panels, edit boxes); TToolButton: one button of it.
#pragma once

#include "platform/gui/Actions.h"
#include "platform/gui/Controls.h"

class QToolButton;

namespace ampwise {

enum TToolButtonStyle : uint8_t { tbsButton, tbsSeparator };

// A flat button bound to an action: it shows the action's caption (without "&") and enabled state,
// its hint as tool tip, and a click executes the action. A separator is a gap of 8 pixels.
class TToolButton : public TWinControl, public IActionClient {
public:
  explicit TToolButton(TComponent* owner);
  ~TToolButton() override;
  AnsiString ClassName() const override { return "TToolButton"; }

  TAction* Action() const { return FAction; }
  void SetAction(TAction* action);
  TToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TToolButtonStyle value);

  void Click() override;
  void ActionChanged(TAction* action) override;

protected:
  void Notification(TComponent* component, TOperation operation) override;
  bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

private:
  QToolButton* Button() const;

  TAction* FAction = nullptr;
  TToolButtonStyle FStyle = tbsButton;
};

// Children are placed left to right in the order they joined, each keeping its width and centred
// vertically; ShowHint lets the buttons show their hints.
class TToolBar : public TWinControl {
public:
  explicit TToolBar(TComponent* owner);
  AnsiString ClassName() const override { return "TToolBar"; }

  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value) { FShowHint = value; }

  // Appends a button of `action`, a separator, or another control (made a child of the bar).
  TToolButton* AddButton(TAction* action);
  TToolButton* AddSeparator();
  void AddControl(TControl* control);
  // Places the children again (after one changed its width).
  void Arrange();

protected:
  void Resize() override;

private:
  bool FShowHint = true;
};

}  // namespace ampwise
