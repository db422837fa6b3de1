/*
 * Drives speed buttons and focus-taking controls with simulated mouse and key input, and checks
 * which button stays down, which click handlers run and who has the keyboard. The fixture shows a
 * form with three buttons and logs clicks by index; the later tests build their own forms. Forms
 * are shown and the message loop is run before input is sent, because the widgets need a window
 * and, for the focus checks, an active one.
 */
#include "platform/gui/Buttons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Keys.h"

namespace ampwise {
namespace {

// The form owns the buttons, so the pointers in Buttons are borrowed and valid only as long as
// Form lives. The buttons start at x = 0, 30 and 60, and Clicks holds the index of each one
// clicked, in order.
class SpeedButtons : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 200, 100);
    for (int i = 0; i < 3; ++i) {
      auto* b = new TSpeedButton(Form.get());
      b->SetParent(Form.get());
      b->SetLeft(i * 30);
      // i is captured by value; a reference would dangle once the loop ends.
      b->OnClick = [this, i](TObject*) { Clicks.push_back(i); };
      Buttons.push_back(b);
    }
    Form->Show();
    Application->ProcessMessages();
  }
  void ClickOn(TSpeedButton* b) { QTest::mouseClick(b->Widget(), Qt::LeftButton, {}, QPoint(5, 5)); }
  std::vector<bool> DownStates() const
  {
    std::vector<bool> states;
    for (TSpeedButton* b : Buttons)
      states.push_back(b->Down());
    return states;
  }

  std::unique_ptr<TForm> Form;
  std::vector<TSpeedButton*> Buttons;
  std::vector<int> Clicks;
};

TEST_F(SpeedButtons, PlainButtonNeverStaysDown)
{
  Buttons[0]->SetDown(true);
  // Without a group index, setting Down is ignored, while the click below still fires OnClick.
  EXPECT_FALSE(Buttons[0]->Down());
  ClickOn(Buttons[0]);
  EXPECT_FALSE(Buttons[0]->Down());
  EXPECT_EQ(Clicks, std::vector<int>{0});
}

TEST_F(SpeedButtons, GroupKeepsOneDownAndClicksFire)
{
  for (TSpeedButton* b : Buttons)
    b->SetGroupIndex(1);
  ClickOn(Buttons[0]);
  EXPECT_EQ(DownStates(), (std::vector<bool>{true, false, false}));
  ClickOn(Buttons[2]);
  EXPECT_EQ(DownStates(), (std::vector<bool>{false, false, true}));
  // Without AllowAllUp the down button stays down, by click and by program.
  ClickOn(Buttons[2]);
  Buttons[2]->SetDown(false);
  EXPECT_EQ(DownStates(), (std::vector<bool>{false, false, true}));
  // The second click on button 2 fired although its state didn't change, and SetDown(false) added
  // no entry.
  EXPECT_EQ(Clicks, (std::vector<int>{0, 2, 2}));
}

TEST_F(SpeedButtons, AllowAllUpIsSharedAndLetsTheLastOneUp)
{
  Buttons[0]->SetGroupIndex(4);
  Buttons[1]->SetGroupIndex(4);
  Buttons[2]->SetGroupIndex(5);
  // Set on button 1, the flag reaches button 0 because both are in group 4; button 2 in group 5
  // keeps its own.
  Buttons[1]->SetAllowAllUp(true);
  EXPECT_TRUE(Buttons[0]->AllowAllUp());
  EXPECT_FALSE(Buttons[2]->AllowAllUp()) << "another group";
  Buttons[0]->SetDown(true);
  Buttons[2]->SetDown(true);
  EXPECT_EQ(DownStates(), (std::vector<bool>{true, false, true}));
  ClickOn(Buttons[0]);
  EXPECT_EQ(DownStates(), (std::vector<bool>{false, false, true}));
  // A toggle of its own: a group of one button that may be released.
  ClickOn(Buttons[0]);
  // Button 0 was released by the click before these two, so they take it down and up again, and it
  // ends released.
  ClickOn(Buttons[0]);
  EXPECT_FALSE(Buttons[0]->Down());
}

TEST_F(SpeedButtons, RightButtonDoesNotClick)
{
  Buttons[1]->SetGroupIndex(1);
  QTest::mouseClick(Buttons[1]->Widget(), Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_FALSE(Buttons[1]->Down());
  EXPECT_TRUE(Clicks.empty());
}

// Keys typed into a window whose controls take no focus (panels, speed buttons) reach the form.
TEST(SpeedButtonForm, KeysReachTheFormWhoseControlsTakeNoFocus)
{
  TForm form(nullptr);
  form.SetBounds(0, 0, 150, 120);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetAlign(alLeft);
  auto* button = new TSpeedButton(&form);
  button->SetParent(panel);
  std::string keys;
  form.OnKeyPress = [&](TObject*, char& key) { keys += std::to_string(static_cast<int>(key)) + " "; };
  form.Show();
  Application->ProcessMessages();
  // Keys go to the native window and not to a widget, so Qt picks the receiver as it does for real
  // typing. The handle exists only once the window has been created, hence Show above.
  QWindow* window = form.Widget()->windowHandle();
  ASSERT_NE(window, nullptr);
  QTest::keyClick(window, Qt::Key_Return);
  QTest::keyClick(window, Qt::Key_Escape);
  QTest::keyClick(window, Qt::Key_A);
  // Return and Escape arrive as characters 13 and 27, and the A key without Shift as 'a', 97.
  EXPECT_EQ(keys, "13 27 97 ");
}


// A control that takes focus and wants Tab, counting the Tabs it gets.
class TTabTaker : public TCustomControl {
public:
  explicit TTabTaker(TComponent* owner) : TCustomControl(owner) { Widget()->setFocusPolicy(Qt::StrongFocus); }
  bool WantTabs() const override { return true; }
  void KeyDown(uint16_t& key, TShiftState shift) override
  {
    if (key == VK_TAB)
      ++Tabs;
    // The base class still gets the key after the count, so its own handling isn't cut off.
    TCustomControl::KeyDown(key, shift);
  }
  int Tabs = 0;
};

// Clicking a speed button leaves the keyboard with the focused control, and a control that wants
// Tab keeps the focus when Tab is pressed: the form itself is never a stop of either.
TEST(SpeedButtonForm, FocusStaysWithTheControlThroughButtonClicksAndTabs)
{
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 120);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetAlign(alTop);
  auto* button = new TSpeedButton(&form);
  button->SetParent(panel);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  auto* taker = new TTabTaker(&form);
  taker->SetParent(&form);
  taker->SetAlign(alClient);
  // A second control that accepts focus gives Tab somewhere to go; without it, focus staying put
  // would prove little.
  auto* other = new TTabTaker(&form);
  other->SetParent(&form);
  other->SetAlign(alBottom);
  form.Show();
  // Qt reports a focus widget only while one of its windows is active, so this has to come before
  // the focus checks.
  QApplication::setActiveWindow(form.Widget());
  taker->SetFocus();
  Application->ProcessMessages();
  ASSERT_EQ(QApplication::focusWidget(), taker->Widget());

  QTest::mouseClick(button->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(QApplication::focusWidget(), taker->Widget());

  QTest::keyClick(taker->Widget(), Qt::Key_Tab);
  QTest::keyClick(taker->Widget(), Qt::Key_Tab);
  EXPECT_EQ(taker->Tabs, 2);
  EXPECT_EQ(QApplication::focusWidget(), taker->Widget());
}

}  // namespace
}  // namespace ampwise
