/*
 * Keeps actions, their lists and their clients in step. Setters ignore an equal value; a real
 * change goes to Change, which in TAction tells the bound clients. Joining or leaving a list goes
 * through SetActionList, so an action's list pointer and the list's contents agree. A shortcut
 * travels from the list to the first matching action's Execute.
 */
#include "platform/gui/Actions.h"

#include <algorithm>

namespace ampwise {

TCustomAction::TCustomAction(TComponent* owner) : TComponent(owner) {}

TCustomAction::~TCustomAction() { SetActionList(nullptr); }

void TCustomAction::SetActionList(TCustomActionList* list)
{
  if (list == FActionList)
    return;
  if (FActionList) {
    // The old list is left before the new one is joined, so an action is in one list at most.
    auto& actions = FActionList->FActions;
    actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
  }
  FActionList = list;
  if (list)
    list->FActions.push_back(this);
}

int TCustomAction::Index() const
{
  if (!FActionList)
    return -1;
  auto& actions = FActionList->FActions;
  return static_cast<int>(std::find(actions.begin(), actions.end(), this) - actions.begin());
}

void TCustomAction::SetCaption(const AnsiString& value)
{
  if (value == FCaption)
    return;
  FCaption = value;
  Change();
}

void TCustomAction::SetShortCut(TShortCut value)
{
  if (value == FShortCut)
    return;
  FShortCut = value;
  Change();
}

void TCustomAction::SetEnabled(bool value)
{
  if (value == FEnabled)
    return;
  FEnabled = value;
  Change();
}

void TCustomAction::SetChecked(bool value)
{
  if (value == FChecked)
    return;
  FChecked = value;
  Change();
}

void TCustomAction::SetVisible(bool value)
{
  if (value == FVisible)
    return;
  FVisible = value;
  Change();
}

void TCustomAction::SetHint(const AnsiString& value)
{
  if (value == FHint)
    return;
  FHint = value;
  Change();
}

bool TCustomAction::Execute()
{
  if (!FEnabled || !OnExecute)
    return false;
  OnExecute(this);
  return true;
}

bool TCustomAction::Update()
{
  if (!OnUpdate)
    return false;
  OnUpdate(this);
  return true;
}

void TAction::AddClient(IActionClient* client)
{
  // A client bound twice would be told twice of one change.
  if (std::find(FClients.begin(), FClients.end(), client) == FClients.end())
    FClients.push_back(client);
}

void TAction::RemoveClient(IActionClient* client)
{
  FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
}

void TAction::Change()
{
  // A client may unbind itself while told; walk a copy.
  std::vector<IActionClient*> clients = FClients;
  for (IActionClient* client : clients)
    client->ActionChanged(this);
}

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {}

TCustomActionList::~TCustomActionList()
{
  // The action's destructor removes it from FActions, which is what ends this loop.
  while (!FActions.empty())
    delete FActions.back();
}

bool TCustomActionList::IsShortCut(TShortCut shortCut)
{
  if (shortCut == scNone)
    return false;
  // The first match decides: if its Execute returns false, a later action with the same shortcut
  // is not tried.
  for (TCustomAction* action : FActions)
    if (action->ShortCut() == shortCut)
      return action->Execute();
  return false;
}

}  // namespace ampwise
