/*
 * Checks component ownership, removal notices, naming rules and class casts through a small
 * component that writes what happens to it into a shared string log. Tests build a few of these
 * watchers, delete one, and compare the log or the surviving pointers with what is expected. The
 * log is borrowed, so it has to outlive the watchers that write to it.
 */
#include "platform/core/Classes.h"

#include <gtest/gtest.h>
#include <vector>

#include "platform/core/Lists.h"

namespace ampwise {
namespace {

// Records the notifications it receives and its own destruction.
class TWatcher : public TComponent {
public:
  TWatcher(TComponent* owner, std::vector<std::string>* log) : TComponent(owner), FLog(log) {}
  // Name() is still usable here because the TComponent part is destroyed after this body.
  ~TWatcher() override { FLog->push_back("destroy " + Name()); }
  TComponent* FTarget = nullptr;

protected:
  void Notification(TComponent* component, TOperation operation) override
  {
    TComponent::Notification(component, operation);
    // Dropping the pointer on removal keeps FTarget from dangling once the other component is
    // deleted.
    if (operation == TOperation::opRemove && component == FTarget)
      FTarget = nullptr;
    FLog->push_back(Name() + (operation == TOperation::opInsert ? " insert " : " remove ") + component->Name());
  }

private:
  std::vector<std::string>* FLog;
};

TEST(Classes, OwnerDestroysChildrenLastFirst)
{
  std::vector<std::string> log;
  auto* owner = new TWatcher(nullptr, &log);
  owner->SetName("Owner");
  auto* a = new TWatcher(owner, &log);
  a->SetName("A");
  auto* b = new TWatcher(owner, &log);
  b->SetName("B");
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(owner->FindComponent("a"), a);
  // Discards the entries made while building the tree, so the comparison sees the deletion alone.
  log.clear();
  delete owner;
  // The owner's own destructor body runs first, then its children go, last created first.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy Owner", "destroy B", "destroy A"}));
}

TEST(Classes, ChildDeletedFirstLeavesOwnersList)
{
  std::vector<std::string> log;
  TWatcher owner(nullptr, &log);
  owner.SetName("Owner");
  auto* a = new TWatcher(&owner, &log);
  a->SetName("A");
  delete a;
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_EQ(owner.FindComponent("A"), nullptr);
  // The owner is told after the child's own "destroy A" entry, while the child's name can still be
  // read.
  EXPECT_EQ(log.back(), "Owner remove A");
}

TEST(Classes, FreeNotificationBothWays)
{
  std::vector<std::string> log;
  auto* x = new TWatcher(nullptr, &log);
  x->SetName("X");
  auto* y = new TWatcher(nullptr, &log);
  y->SetName("Y");
  x->FTarget = y;
  y->FTarget = x;
  x->FreeNotification(y);  // the request holds both ways

  delete y;
  EXPECT_EQ(x->FTarget, nullptr);
  EXPECT_NE(std::find(log.begin(), log.end(), "X remove Y"), log.end());

  // The other way round, and nothing is sent to a component that has gone.
  auto* z = new TWatcher(nullptr, &log);
  z->SetName("Z");
  z->FTarget = x;
  z->FreeNotification(x);
  delete z;
  // Deleting z may log a notice at x; clearing leaves just what deleting x produces.
  log.clear();
  delete x;
  EXPECT_EQ(log, (std::vector<std::string>{"destroy X"}));
}

TEST(Classes, NamesAreIdentifiersUniqueInTheOwner)
{
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Label1");
  // Names are compared without regard to case, so LABEL1 clashes with Label1.
  EXPECT_THROW(b->SetName("LABEL1"), EComponentError);
  for (const char* bad : {"1abc", "a b", "a-b", "ä"})
    EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
  b->SetName("_x2");
  a->SetName("label1");  // renaming itself in another case is fine
  // An empty name is accepted although it is no identifier.
  b->SetName("");
  EXPECT_EQ(b->Name(), "");
  EXPECT_FALSE(owner.Designing());
}

TEST(Classes, ClassTypesAndCasts)
{
  TComponent c(nullptr);
  TStringList list;
  EXPECT_EQ(c.ClassName(), "TComponent");
  EXPECT_EQ(list.ClassName(), "TStringList");
  EXPECT_TRUE(list.InheritsFrom(TPersistent::StaticClass()));
  EXPECT_FALSE(list.InheritsFrom(TComponent::StaticClass()));
  EXPECT_TRUE(Is<TStrings>(&list));
  EXPECT_EQ(As<TStrings>(&list), &list);
  // A null pointer passes through the cast, whereas a wrong class throws.
  EXPECT_EQ(As<TStrings>(nullptr), nullptr);
  EXPECT_THROW(As<TComponent>(&list), EInvalidCast);
  try {
    c.Assign(&list);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TStringList to a TComponent");
  }
}

}  // namespace
}  // namespace ampwise
