// TqevRadioGroup on an offscreen form: selection by value, a value set again after the user's choice,
// missing value lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <memory>

#include "controls/qevRadioGroup.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "support/KeyInput.h"

namespace ampwise {
namespace {

class QevRadioGroupTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 200, 150);
    Group = new TqevRadioGroup(Form.get());
    Group->SetParent(Form.get());
    Group->SetBounds(10, 10, 150, 100);
    Group->Items()->Add("Cash");
    Group->Items()->Add("Card");
    Group->Values()->Add("C");
    Group->Values()->Add("K");
    Form->Show();
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
  }

  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
  }

  // The user moves the choice with an arrow key from the focused button.
  void Arrow(int button, int key)
  {
    Group->Buttons(button)->SetFocus();
    test::SendKey(key);
  }

  std::unique_ptr<TForm> Form;
  TqevRadioGroup* Group = nullptr;
};

TEST_F(QevRadioGroupTest, ValueSelectsTheFirstButtonWithThatValueExactly)
{
  Group->SetValue("K");
  EXPECT_EQ(Group->ItemIndex(), 1);
  EXPECT_EQ(Group->Value(), "K");
  Group->SetValue("X");
  EXPECT_EQ(Group->ItemIndex(), -1);
  EXPECT_EQ(Group->Value(), "");
  Group->SetValue("k");
  EXPECT_EQ(Group->ItemIndex(), -1);

  Group->Values()->SetStrings(0, "K");
  Group->SetValue("C");
  Group->SetValue("K");
  EXPECT_EQ(Group->ItemIndex(), 0);
}

TEST_F(QevRadioGroupTest, SettingAValueAfterTheUsersPickSelectsItAgain)
{
  int clicks = 0;
  Group->OnClick = [&](TObject*) { ++clicks; };
  Group->SetValue("K");
  Arrow(1, Qt::Key_Up);
  ASSERT_EQ(Group->ItemIndex(), 0);
  EXPECT_EQ(clicks, 1);
  // The value set last is not what counts: the selected button's value is.
  Group->SetValue("K");
  EXPECT_EQ(Group->ItemIndex(), 1);
  Group->SetValue("K");
  EXPECT_EQ(Group->ItemIndex(), 1);
  EXPECT_EQ(clicks, 1);

  // A selected button's own value keeps it even when an earlier button carries the same value.
  Group->Values()->SetStrings(0, "K");
  Group->SetValue("K");
  EXPECT_EQ(Group->ItemIndex(), 1);
  Group->SetItemIndex(-1);
  Group->SetValue("");
  EXPECT_EQ(Group->ItemIndex(), -1);
}

TEST_F(QevRadioGroupTest, AButtonWithoutAValueLineRaisesOnRead)
{
  Group->Items()->Add("Voucher");
  Group->SetValue("K");
  Arrow(1, Qt::Key_Down);
  ASSERT_EQ(Group->ItemIndex(), 2);
  EXPECT_THROW(Group->Value(), EStringListError);
  Group->SetValue("K");  // the selected button has no value to compare: selecting goes on
  EXPECT_EQ(Group->ItemIndex(), 1);
}

TEST(QevRadioGroupClass, ValuesAreCopiedAndNilIsIgnored)
{
  TqevRadioGroup group(nullptr);
  TStringList values;
  values.Add("A");
  group.SetValues(&values);
  values.Add("B");
  EXPECT_EQ(group.Values()->Count(), 1);
  group.SetValues(nullptr);
  EXPECT_EQ(group.Values()->Count(), 1);
  const TClass cls = TqevRadioGroup::StaticClass();
  for (const char* name : {"Caption", "Items", "ItemIndex", "Values", "OnClick", "OnEnter", "OnExit"})
    EXPECT_NE(GetPropInfo(cls, name), nullptr) << name;
  EXPECT_EQ(group.ClassName(), "TqevRadioGroup");
}

}  // namespace
}  // namespace ampwise
