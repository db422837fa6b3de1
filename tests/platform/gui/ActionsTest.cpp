/*
 * Checks how an action list treats actions of mixed classes and how state changes reach shortcuts
 * and clients. One custom action and one plain action join the same list; the test changes their
 * state, sends shortcuts through the list and counts the notifications. Deleting an action must
 * take it out of the list.
 */
#include "platform/gui/Actions.h"

#include <gtest/gtest.h>

namespace ampwise {
namespace {

// An action that computes its state itself, as the editors' actions do.
class TCountingAction : public TCustomAction {
public:
  explicit TCountingAction(TComponent* owner) : TCustomAction(owner) {}
  bool Update() override
  {
    // The state comes from a field the test flips, so a call notifies only when that flip really
    // changed Enabled.
    SetEnabled(!Disabled);
    return true;
  }
  bool Disabled = false;
  int Changes = 0;

protected:
  void Change() override { ++Changes; }
};

class RecordingClient : public IActionClient {
public:
  void ActionChanged(TAction* action) override { Seen.push_back(action); }
  std::vector<TAction*> Seen;
};

TEST(Actions, CustomActionsShareTheListWithActions)
{
  TComponent owner(nullptr);
  auto* list = new TActionList(&owner);
  auto* custom = new TCountingAction(&owner);
  auto* action = new TAction(&owner);
  custom->SetActionList(list);
  action->SetActionList(list);
  ASSERT_EQ(list->ActionCount(), 2);
  // The cast picks the base list's lookup, which returns the custom action; the derived list's own
  // lookup gives null for it but keeps its index occupied.
  EXPECT_EQ(static_cast<TCustomActionList*>(list)->Actions(0), custom);
  EXPECT_EQ(list->Actions(0), nullptr);  // not a TAction
  EXPECT_EQ(list->Actions(1), action);
  EXPECT_EQ(action->Index(), 1);

  int runs = 0;
  custom->OnExecute = [&runs](TObject*) { ++runs; };
  custom->SetShortCut(ShortCut('K', ssCtrl));
  custom->Disabled = true;
  EXPECT_TRUE(custom->Update());
  EXPECT_FALSE(list->IsShortCut(ShortCut('K', ssCtrl)));
  custom->Disabled = false;
  custom->Update();
  // A match also runs the action: runs reaches 1 here, as the disabled action neither matched nor
  // ran above.
  EXPECT_TRUE(list->IsShortCut(ShortCut('K', ssCtrl)));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(custom->Changes, 3);  // shortcut, disabled, enabled again
  custom->SetEnabled(true);       // no change
  EXPECT_EQ(custom->Changes, 3);

  // A plain action runs OnUpdate, and tells its clients of changes.
  int updates = 0;
  EXPECT_FALSE(action->Update());
  action->OnUpdate = [&updates](TObject*) { ++updates; };
  EXPECT_TRUE(action->Update());
  EXPECT_EQ(updates, 1);
  RecordingClient client;
  action->AddClient(&client);
  action->SetCaption("Save");
  action->SetChecked(true);
  EXPECT_EQ(client.Seen, (std::vector<TAction*>{action, action}));
  // The client is a local declared after owner, so it dies before the action; left registered, it
  // would leave a dangling pointer behind.
  action->RemoveClient(&client);

  delete custom;  // leaves the list
  EXPECT_EQ(list->ActionCount(), 1);
  EXPECT_EQ(action->Index(), 0);
}

}  // namespace
}  // namespace ampwise
