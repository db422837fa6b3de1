// TAction and TActionList: commands with a caption, shortcut, enabled and checked state, shared by the
// menu items bound to them.
#pragma once

#include <vector>

#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"
#include "platform/gui/Keys.h"

namespace ampwise {

class TAction;
class TActionList;

// Something that shows an action's properties (a menu item): told after every change of them.
class IActionClient {
public:
  virtual void ActionChanged(TAction* action) = 0;

protected:
  ~IActionClient() = default;
};

class TAction : public TComponent {
public:
  explicit TAction(TComponent* owner);
  ~TAction() override;
  AnsiString ClassName() const override { return "TAction"; }

  // The list the action belongs to (not its owner); the list destroys its actions.
  TActionList* ActionList() const { return FActionList; }
  void SetActionList(TActionList* list);
  int Index() const;

  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  const AnsiString& Hint() const { return FHint; }
  void SetHint(const AnsiString& value);

  TNotifyEvent OnExecute;

  // Runs OnExecute when the action is enabled; true when it ran.
  virtual bool Execute();

  void AddClient(IActionClient* client);
  void RemoveClient(IActionClient* client);

private:
  void Changed();

  TActionList* FActionList = nullptr;
  AnsiString FCaption;
  TShortCut FShortCut = scNone;
  bool FEnabled = true;
  bool FChecked = false;
  bool FVisible = true;
  AnsiString FHint;
  std::vector<IActionClient*> FClients;
};

class TActionList : public TComponent {
public:
  explicit TActionList(TComponent* owner);
  ~TActionList() override;
  AnsiString ClassName() const override { return "TActionList"; }

  int ActionCount() const { return static_cast<int>(FActions.size()); }
  TAction* Actions(int index) const { return FActions.at(static_cast<size_t>(index)); }

  // The first action whose shortcut is `shortCut` runs; true when it ran (a disabled one does not).
  bool IsShortCut(TShortCut shortCut);

private:
  friend class TAction;
  std::vector<TAction*> FActions;
};

}  // namespace ampwise
