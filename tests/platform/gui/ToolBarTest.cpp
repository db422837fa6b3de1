// The tool bar's buttons under the mouse: one click runs the button's action (or its OnClick) once,
// a press released outside the button or on a disabled one runs nothing.
#include "platform/gui/ToolBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

// Sets up a shown form whose bar has one button bound to an action and one with only an OnClick
// handler. The separate counters Runs and Clicks show which of the two paths a click took.
class ToolBar : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 120);
    // The raw pointers kept by the fixture belong to the form, which is passed as their owner, so
    // nothing here deletes them.
    auto* list = new TActionList(Form.get());
    Action = new TAction(Form.get());
    Action->SetActionList(list);
    Action->SetCaption("&Next");
    Action->OnExecute = [this](TObject*) { ++Runs; };
    Bar = new TToolBar(Form.get());
    Bar->SetParent(Form.get());
    ActionButton = Bar->AddButton(Action);
    Bar->AddSeparator();
    PlainButton = Bar->AddButton(nullptr);
    PlainButton->OnClick = [this](TObject*) { ++Clicks; };
    Form->Show();
    // Lets the events of the first showing run, so the buttons are laid out before a test takes
    // their centre.
    Application->ProcessMessages();
  }

  static void ClickOn(TToolButton* button)
  {
    QTest::mouseClick(button->Widget(), Qt::LeftButton, {}, button->Widget()->rect().center());
    Application->ProcessMessages();
  }

  std::unique_ptr<TForm> Form;
  TToolBar* Bar = nullptr;
  TAction* Action = nullptr;
  TToolButton* ActionButton = nullptr;
  TToolButton* PlainButton = nullptr;
  int Runs = 0;
  int Clicks = 0;
};

TEST_F(ToolBar, OneMouseClickActsOnce)
{
  // The ampersand in the caption marks the accelerator and does not appear in the text.
  EXPECT_EQ(ActionButton->Widget()->property("text").toString(), "Next");
  ClickOn(ActionButton);
  EXPECT_EQ(Runs, 1);
  ClickOn(ActionButton);
  EXPECT_EQ(Runs, 2);
  ClickOn(PlainButton);
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(Runs, 2);
}

TEST_F(ToolBar, NoActionWithoutAWholeClickOnAnEnabledButton)
{
  QWidget* widget = ActionButton->Widget();
  QTest::mousePress(widget, Qt::LeftButton, {}, widget->rect().center());
  // Released 40 pixels past the right edge, so press and release do not make a click.
  QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(widget->width() + 40, widget->height() / 2));
  Application->ProcessMessages();
  EXPECT_EQ(Runs, 0);

  Action->SetEnabled(false);
  EXPECT_FALSE(ActionButton->Enabled());
  ClickOn(ActionButton);
  EXPECT_EQ(Runs, 0);
  Action->SetEnabled(true);
  ClickOn(ActionButton);
  // Exactly one run also shows that the click made while disabled was not kept for later.
  EXPECT_EQ(Runs, 1);
}

}  // namespace
}  // namespace ampwise
