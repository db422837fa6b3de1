/*
 * Builds menus as trees of items, where an item owns one QAction that UpdateQtAction keeps in step
 * with the item's state. A property comes from the bound action until the item sets its own. A
 * click reaches Click through the triggered signal, a key through TMenu::IsShortCut. An ordinary
 * item creates its QMenu when it first gets a child, while a menu's invisible root puts its
 * children into a bar or popup that the menu supplies. That container must be cleared from the
 * root before it dies, because removing items still uses it.
 */
#include "platform/gui/Menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "platform/gui/Application.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

// --- TMenuItem ---

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), FQtAction(new QAction())
{
  // The action is also the context object, so the connection ends when the destructor deletes it.
  QObject::connect(FQtAction, &QAction::triggered, FQtAction, [this] {
    Guarded([this] {
      UpdateQtAction();  // Qt toggled the check mark itself; the item's state decides
      Click();
    });
  });
  UpdateQtAction();
}

// A deleted child calls Remove on this item, which shrinks FItems and ends the loop. The submenu
// goes last because those calls still take actions out of it.
TMenuItem::~TMenuItem()
{
  if (FActionObject)
    FActionObject->RemoveClient(this);
  if (FParent)
    FParent->Remove(this);
  while (!FItems.empty())
    delete FItems.back();
  delete FQtAction;
  delete FSubMenu;
}

const AnsiString& TMenuItem::Caption() const
{
  return FActionObject && !FOwnCaption ? FActionObject->Caption() : FCaption;
}

TShortCut TMenuItem::ShortCut() const
{
  return FActionObject && !FOwnShortCut ? FActionObject->ShortCut() : FShortCut;
}

bool TMenuItem::Enabled() const
{
  return FActionObject && !FOwnEnabled ? FActionObject->Enabled() : FEnabled;
}

bool TMenuItem::Checked() const
{
  return FActionObject && !FOwnChecked ? FActionObject->Checked() : FChecked;
}

bool TMenuItem::Visible() const
{
  return FActionObject && !FOwnVisible ? FActionObject->Visible() : FVisible;
}

void TMenuItem::SetCaption(const AnsiString& value)
{
  FCaption = value;
  // From here on the action's caption is ignored, even when the value set equals it. The other
  // setters work the same way.
  FOwnCaption = true;
  UpdateQtAction();
}

void TMenuItem::SetShortCut(TShortCut value)
{
  FShortCut = value;
  FOwnShortCut = true;
  UpdateQtAction();
}

void TMenuItem::SetEnabled(bool value)
{
  FEnabled = value;
  FOwnEnabled = true;
  UpdateQtAction();
}

void TMenuItem::SetChecked(bool value)
{
  FChecked = value;
  FOwnChecked = true;
  UpdateQtAction();
}

void TMenuItem::SetVisible(bool value)
{
  FVisible = value;
  FOwnVisible = true;
  UpdateQtAction();
}

void TMenuItem::SetAction(TAction* action)
{
  if (action == FActionObject)
    return;
  if (FActionObject)
    FActionObject->RemoveClient(this);
  FActionObject = action;
  if (action) {
    action->AddClient(this);
    // Asks for the opRemove notice that lets Notification drop the pointer when the action is
    // destroyed.
    FreeNotification(action);
  }
  UpdateQtAction();
}

void TMenuItem::ActionChanged(TAction*) { UpdateQtAction(); }

void TMenuItem::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FActionObject) {
    FActionObject = nullptr;
    UpdateQtAction();
  }
}

void TMenuItem::UpdateQtAction()
{
  // A separator carries no text: some styles draw a separator's text at its left end.
  QString text;
  if (!IsLine()) {
    text = ToQString(Caption());
    // The shortcut is display text after a tab. The QAction gets no key of its own, so Qt does not
    // run the item a second time beside IsShortCut.
    if (TShortCut shortCut = ShortCut())
      text += QLatin1Char('\t') + ToQString(ShortCutToText(shortCut));
  }
  FQtAction->setText(text);
  FQtAction->setSeparator(IsLine());
  FQtAction->setEnabled(Enabled());
  FQtAction->setVisible(Visible());
  // An unchecked item is not checkable, so it shows no empty box. Qt therefore toggles just
  // checked items, which the triggered handler puts right.
  FQtAction->setCheckable(Checked());
  FQtAction->setChecked(Checked());
}

QWidget* TMenuItem::Container()
{
  if (FIsRoot)
    return FRootContainer;
  if (!FSubMenu) {
    FSubMenu = new QMenu();
    FQtAction->setMenu(FSubMenu);
  }
  return FSubMenu;
}

void TMenuItem::AttachChildren()
{
  if (QWidget* container = Container())
    for (TMenuItem* item : FItems)
      container->addAction(item->FQtAction);
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item)
{
  if (!item || item == this)
    return;
  if (item->FParent)
    item->FParent->Remove(item);
  // Clamped after the removal above, which may have shortened this very list: moving the first of
  // three items to index 3 leaves two, so it lands at 2, the end.
  index = std::clamp(index, 0, Count());
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
  if (QWidget* container = Container()) {
    // Qt inserts in front of a given action, so the next sibling's action is passed; nullptr
    // appends.
    QAction* before = static_cast<size_t>(index) + 1 < FItems.size() ? FItems[static_cast<size_t>(index) + 1]->FQtAction : nullptr;
    container->insertAction(before, item->FQtAction);
  }
}

void TMenuItem::Remove(TMenuItem* item)
{
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end())
    return;
  FItems.erase(it);
  item->FParent = nullptr;
  // Reads the fields directly, since Container() would create a submenu just to remove something
  // from it.
  QWidget* container = FIsRoot ? FRootContainer : FSubMenu;
  if (container)
    container->removeAction(item->FQtAction);
}

int TMenuItem::MenuIndex() const
{
  if (!FParent)
    return -1;
  auto& items = FParent->FItems;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TMenuItem::Click()
{
  if (!Enabled())
    return;
  if (OnClick)
    OnClick(this);
  else if (FActionObject)
    FActionObject->Execute();
}

TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut)
{
  // Items without a shortcut hold scNone, so a search for it would match the first of them.
  if (shortCut == scNone)
    return nullptr;
  for (TMenuItem* item : FItems) {
    if (item->ShortCut() == shortCut)
      return item;
    if (TMenuItem* found = item->FindShortCut(shortCut))
      return found;
  }
  return nullptr;
}

// --- TMenu ---

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(nullptr))
{
  FItems->FIsRoot = true;
}

TMenu::~TMenu() { delete FItems; }

bool TMenu::IsShortCut(TShortCut shortCut)
{
  // The first match decides: if it is disabled, no later item with the same shortcut is tried.
  TMenuItem* item = FItems->FindShortCut(shortCut);
  if (!item || !item->Enabled())
    return false;
  item->Click();
  return true;
}

// --- TMainMenu ---

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

// Clears the root's container before the base destructor deletes the items.
TMainMenu::~TMainMenu() { AttachToBar(nullptr); }

void TMainMenu::AttachToBar(QMenuBar* bar)
{
  if (bar == FBar)
    return;
  if (FBar)
    for (TMenuItem* item : FItems->FItems)
      FBar->removeAction(item->FQtAction);
  FBar = bar;
  FItems->FRootContainer = bar;
  FItems->AttachChildren();
}

// --- TPopupMenu ---

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner), FMenu(new QMenu())
{
  FItems->FRootContainer = FMenu;
}

TPopupMenu::~TPopupMenu()
{
  // The items are deleted later, in the base destructor, and would otherwise be removed from a
  // QMenu that is already gone.
  FItems->FRootContainer = nullptr;
  delete FMenu;
}

void TPopupMenu::Popup(int x, int y)
{
  // Runs before the menu opens, so the handler can still change the items shown.
  if (OnPopup)
    OnPopup(this);
  FMenu->popup(QPoint(x, y));
}

void TPopupMenu::SetPopupComponent(TComponent* component)
{
  if (component == FPopupComponent)
    return;
  FPopupComponent = component;
  if (component)
    FreeNotification(component);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation)
{
  TMenu::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FPopupComponent)
    FPopupComponent = nullptr;
}

}  // namespace ampwise
