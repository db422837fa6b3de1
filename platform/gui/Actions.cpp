#include "platform/gui/Actions.h"

#include <algorithm>

namespace ampwise {

TAction::TAction(TComponent* owner) : TComponent(owner) {}

TAction::~TAction() { SetActionList(nullptr); }

void TAction::SetActionList(TActionList* list)
{
  if (list == FActionList)
    return;
  if (FActionList) {
    auto& actions = FActionList->FActions;
    actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
  }
  FActionList = list;
  if (list)
    list->FActions.push_back(this);
}

int TAction::Index() const
{
  if (!FActionList)
    return -1;
  auto& actions = FActionList->FActions;
  return static_cast<int>(std::find(actions.begin(), actions.end(), this) - actions.begin());
}

void TAction::SetCaption(const AnsiString& value)
{
  if (value == FCaption)
    return;
  FCaption = value;
  Changed();
}

void TAction::SetShortCut(TShortCut value)
{
  if (value == FShortCut)
    return;
  FShortCut = value;
  Changed();
}

void TAction::SetEnabled(bool value)
{
  if (value == FEnabled)
    return;
  FEnabled = value;
  Changed();
}

void TAction::SetChecked(bool value)
{
  if (value == FChecked)
    return;
  FChecked = value;
  Changed();
}

void TAction::SetVisible(bool value)
{
  if (value == FVisible)
    return;
  FVisible = value;
  Changed();
}

void TAction::SetHint(const AnsiString& value)
{
  if (value == FHint)
    return;
  FHint = value;
  Changed();
}

bool TAction::Execute()
{
  if (!FEnabled || !OnExecute)
    return false;
  OnExecute(this);
  return true;
}

void TAction::AddClient(IActionClient* client)
{
  if (std::find(FClients.begin(), FClients.end(), client) == FClients.end())
    FClients.push_back(client);
}

void TAction::RemoveClient(IActionClient* client)
{
  FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
}

void TAction::Changed()
{
  // A client may unbind itself while told; walk a copy.
  std::vector<IActionClient*> clients = FClients;
  for (IActionClient* client : clients)
    client->ActionChanged(this);
}

TActionList::TActionList(TComponent* owner) : TComponent(owner) {}

TActionList::~TActionList()
{
  while (!FActions.empty())
    delete FActions.back();
}

bool TActionList::IsShortCut(TShortCut shortCut)
{
  if (shortCut == scNone)
    return false;
  for (TAction* action : FActions)
    if (action->ShortCut() == shortCut)
      return action->Execute();
  return false;
}

}  // namespace ampwise
