// TMenuItem, TMainMenu and TPopupMenu: menus over Qt menus, with items that may be bound to actions.
#pragma once

#include <vector>

#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Keys.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace ampwise {

class TMenu;

// One menu entry; a caption of "-" makes a separator. An item bound to an action takes the action's
// caption, shortcut, enabled, checked and visible state, except those the item sets itself; both the
// item's own shortcut and the action's work (the action's through its list).
class TMenuItem : public TComponent, public IActionClient {
public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  AnsiString ClassName() const override { return "TMenuItem"; }

  const AnsiString& Caption() const;
  void SetCaption(const AnsiString& value);
  TShortCut ShortCut() const;
  void SetShortCut(TShortCut value);
  bool Enabled() const;
  void SetEnabled(bool value);
  bool Checked() const;
  void SetChecked(bool value);
  bool Visible() const;
  void SetVisible(bool value);
  bool IsLine() const { return Caption() == "-"; }

  TAction* Action() const { return FActionObject; }
  void SetAction(TAction* action);

  TNotifyEvent OnClick;

  // Child items, in menu order. Add and Insert take an item out of any other parent first.
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  TMenuItem* Parent() const { return FParent; }
  int MenuIndex() const;

  // What choosing the item does: OnClick when assigned, else the action's Execute; nothing while the
  // item is disabled.
  virtual void Click();

  // The item (this one or below) whose shortcut is `shortCut`, in menu order, or nullptr.
  TMenuItem* FindShortCut(TShortCut shortCut);

  void ActionChanged(TAction* action) override;

  // The Qt action showing the item (owned by the item).
  QAction* QtAction() const { return FQtAction; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TMenu;
  friend class TMainMenu;
  friend class TPopupMenu;

  void UpdateQtAction();
  // The widget children's Qt actions go into: a submenu made on demand, or the menu's bar or popup.
  QWidget* Container();
  void AttachChildren();

  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
  TAction* FActionObject = nullptr;
  QAction* FQtAction = nullptr;
  QMenu* FSubMenu = nullptr;
  QWidget* FRootContainer = nullptr;  // set on a menu's root item only
  bool FIsRoot = false;

  AnsiString FCaption;
  TShortCut FShortCut = scNone;
  bool FEnabled = true;
  bool FChecked = false;
  bool FVisible = true;
  // Properties set on the item itself, which an action does not override.
  bool FOwnCaption = false;
  bool FOwnShortCut = false;
  bool FOwnEnabled = false;
  bool FOwnChecked = false;
  bool FOwnVisible = false;
};

class TMenu : public TComponent {
public:
  ~TMenu() override;
  AnsiString ClassName() const override { return "TMenu"; }

  // The invisible root whose children are the menu's entries.
  TMenuItem* Items() const { return FItems; }

  // Runs the enabled item whose shortcut is `shortCut`; true when one ran.
  bool IsShortCut(TShortCut shortCut);

protected:
  explicit TMenu(TComponent* owner);

  TMenuItem* FItems;
};

// The menu bar of a form (assign it with the form's SetMenu).
class TMainMenu : public TMenu {
public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;
  AnsiString ClassName() const override { return "TMainMenu"; }

  // Shows the entries in `bar` (owned by the form), or nowhere with nullptr.
  void AttachToBar(QMenuBar* bar);
  QMenuBar* Bar() const { return FBar; }

private:
  QMenuBar* FBar = nullptr;
};

class TPopupMenu : public TMenu {
public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;
  AnsiString ClassName() const override { return "TPopupMenu"; }

  // Fires OnPopup, then opens the menu at a screen position; returns at once, a chosen item runs
  // from the message loop.
  virtual void Popup(int x, int y);
  // The control whose right click opened the menu last.
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* component);

  TNotifyEvent OnPopup;

  QMenu* QtMenu() const { return FMenu; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  QMenu* FMenu;
  TComponent* FPopupComponent = nullptr;
};

}  // namespace ampwise
