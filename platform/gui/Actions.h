// Actions: commands with a caption, shortcut, enabled and checked state (TCustomAction), the ones
// shared by the menu items and tool buttons bound to them (TAction), and their lists.
#pragma once

#include <vector>

#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"
#include "platform/gui/Keys.h"

namespace ampwise {

class TAction;
class TCustomActionList;

// Something that shows an action's properties (a menu item): told after every change of them.
class IActionClient {
public:
  virtual void ActionChanged(TAction* action) = 0;

protected:
  ~IActionClient() = default;
};

// A command with a caption, shortcut, hint, enabled, checked and visible state, in a list of
// actions: the base of the program's actions and of those that compute their state themselves.
class TCustomAction : public TComponent {
public:
  explicit TCustomAction(TComponent* owner);
  ~TCustomAction() override;
  AnsiString ClassName() const override { return "TCustomAction"; }

  // The list the action belongs to (not its owner); the list destroys its actions.
  TCustomActionList* ActionList() const { return FActionList; }
  void SetActionList(TCustomActionList* list);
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
  TNotifyEvent OnUpdate;

  // Runs OnExecute when the action is enabled; true when it ran.
  virtual bool Execute();
  // Brings the action's state up to date: runs OnUpdate; true when something did.
  virtual bool Update();

protected:
  // After every change of a property (caption, shortcut, states, hint).
  virtual void Change() {}

private:
  TCustomActionList* FActionList = nullptr;
  AnsiString FCaption;
  TShortCut FShortCut = scNone;
  bool FEnabled = true;
  bool FChecked = false;
  bool FVisible = true;
  AnsiString FHint;
};

// An action shown by clients (menu items, tool buttons), which are told of every change.
class TAction : public TCustomAction {
public:
  explicit TAction(TComponent* owner) : TCustomAction(owner) {}
  AnsiString ClassName() const override { return "TAction"; }

  void AddClient(IActionClient* client);
  void RemoveClient(IActionClient* client);

protected:
  void Change() override;

private:
  std::vector<IActionClient*> FClients;
};

// The actions of a form, in the order they joined; it destroys them.
class TCustomActionList : public TComponent {
public:
  explicit TCustomActionList(TComponent* owner);
  ~TCustomActionList() override;
  AnsiString ClassName() const override { return "TCustomActionList"; }

  int ActionCount() const { return static_cast<int>(FActions.size()); }
  TCustomAction* Actions(int index) const { return FActions.at(static_cast<size_t>(index)); }

  // The first action whose shortcut is `shortCut` runs; true when it ran (a disabled one does not).
  bool IsShortCut(TShortCut shortCut);

private:
  friend class TCustomAction;
  std::vector<TCustomAction*> FActions;
};

class TActionList : public TCustomActionList {
public:
  explicit TActionList(TComponent* owner) : TCustomActionList(owner) {}
  AnsiString ClassName() const override { return "TActionList"; }

  // The action at `index` when it is a TAction, else nullptr.
  TAction* Actions(int index) const { return dynamic_cast<TAction*>(TCustomActionList::Actions(index)); }
};

}  // namespace ampwise
