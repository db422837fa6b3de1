// A form's OnCreate and OnDestroy: run once the form is whole and before any of it is taken apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Hooks.h"
#include "platform/gui/Application.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

// Global, so that a form's destructor can still write to it after the test's own pointer is done
// with. The tests share it, so each sequence begins with clear().
std::vector<std::string> gSteps;

// Its events are set in the constructor, as a form designer would; OnDestroy notes whether the
// form's label was still there.
class TStepForm : public TForm {
public:
  // The constructor only sets the handlers; "create" is logged later, by whoever creates the form.
  // That is why failOnCreate is captured by value: the parameter is gone when OnCreate runs.
  explicit TStepForm(TComponent* owner, bool failOnCreate = false) : TForm(owner)
  {
    FLabel = new TLabel(this);
    FLabel->SetParent(this);
    FLabel->SetName("Label1");
    FLabel->SetCaption("Discount:");
    OnCreate = [this, failOnCreate](TObject* sender) {
      EXPECT_EQ(sender, this);
      gSteps.push_back("create");
      if (failOnCreate)
        throw EInvalidOperation("refused");
    };
    OnDestroy = [this](TObject*) {
      // Reads the label and the owner, so the step becomes "destroy Discount: owned" only while
      // both are still in place.
      gSteps.push_back("destroy " + FLabel->Caption() + (Owner() ? " owned" : ""));
    };
  }
  ~TStepForm() override { gSteps.push_back("deleted"); }

private:
  // Owned by the form through its constructor argument, so it is not deleted here.
  TLabel* FLabel;
};

TEST(FormLifetime, CreationRunsOnCreateOnceTheFormIsWhole)
{
  gSteps.clear();
  auto* viaApplication = Application->CreateForm<TStepForm>();
  EXPECT_EQ(gSteps, std::vector<std::string>{"create"});
  viaApplication->Free();

  gSteps.clear();
  TComponent owner(nullptr);
  // The extra argument goes on to the constructor as failOnCreate. The exception has to reach the
  // caller, and the half-made form must leave its owner's list.
  EXPECT_THROW(CreateComponent<TStepForm>(&owner, true), EInvalidOperation);
  EXPECT_EQ(gSteps, (std::vector<std::string>{"create", "deleted"}))
      << "a form whose OnCreate raised is deleted again, without OnDestroy";
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(FormLifetime, EveryWayOfFreeingRunsOnDestroyFirst)
{
  const std::vector<std::string> expected{"destroy Discount: owned", "deleted"};

  gSteps.clear();
  TComponent owner(nullptr);
  CreateComponent<TStepForm>(&owner)->Free();
  EXPECT_EQ(gSteps, (std::vector<std::string>{"create", "destroy Discount: owned", "deleted"}));

  gSteps.clear();
  auto* released = CreateComponent<TStepForm>(&owner);
  // Release() only queues the freeing: the steps still end at "create" until ProcessMessages()
  // runs.
  released->Release();
  EXPECT_EQ(gSteps, std::vector<std::string>{"create"});
  Application->ProcessMessages();
  EXPECT_EQ(gSteps, (std::vector<std::string>{"create", "destroy Discount: owned", "deleted"}));

  gSteps.clear();
  {
    // Both forms are left to the owner's destructor at the end of the block. Each one's "destroy"
    // and "deleted" come as a pair, so one form is finished before the next is begun.
    TComponent scope(nullptr);
    CreateComponent<TStepForm>(&scope);
    CreateComponent<TStepForm>(&scope);
  }
  EXPECT_EQ(gSteps, (std::vector<std::string>{"create", "create", "destroy Discount: owned", "deleted",
                                              "destroy Discount: owned", "deleted"}))
      << "the owner frees each form whole, and still as its owner";
}

TEST(FormLifetime, WhatOnDestroyRaisesIsShownAndTheFormGoesAllTheSame)
{
  // Catches the message box, so the exception's text can be read from Shown().
  TScriptedMessageBox boxes;
  TComponent owner(nullptr);
  auto* form = CreateComponent<TForm>(&owner);
  form->OnDestroy = [](TObject*) { throw EInvalidOperation("refused"); };
  // The exception must not leave this call, or the form would stay in the owner's list and the
  // count below would not be 0.
  owner.DestroyComponents();
  EXPECT_EQ(owner.ComponentCount(), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].Text, "refused");
}

}  // namespace
}  // namespace ampwise
