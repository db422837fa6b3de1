/*
 * Checks how menu items, actions and shortcuts work together on a shown form. The fixture binds
 * two actions to items of a main menu, and each action counts its runs, so a test presses keys in
 * the focused edit or triggers an item's QAction and then reads the counters. Keys that no
 * shortcut took arrive in KeysSeen, which tells a consumed key from one passed on. Further tests
 * cover the text form of shortcuts, separator lines, popup menus found through a parent and the
 * message shown for an exception.
 */
#include "platform/gui/Menus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <memory>

#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

TEST(ShortCuts, TextAndShortCutConvertBothWays)
{
  struct Case {
    TShortCut ShortCut;
    const char* Text;
  };
  // The text names Shift before Ctrl. Function keys count up from VK_F1, so VK_F1 + 4 is F5.
  const Case cases[] = {
      {ShortCut('D', ssCtrl), "Ctrl+D"},
      {ShortCut(VK_F1 + 4, TShiftState()), "F5"},
      {ShortCut(VK_F1 + 3, ssAlt), "Alt+F4"},
      {ShortCut(VK_TAB, ssShift | ssCtrl), "Shift+Ctrl+Tab"},
      {ShortCut(VK_DELETE, TShiftState()), "Del"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutToText(c.ShortCut), c.Text);
    EXPECT_EQ(TextToShortCut(c.Text), c.ShortCut) << c.Text;
  }
  // Parsing ignores case, and a modifier without a key gives scNone, whose own text is empty.
  EXPECT_EQ(TextToShortCut("ctrl+d"), ShortCut('D', ssCtrl));
  EXPECT_EQ(TextToShortCut("Ctrl+"), scNone);
  EXPECT_EQ(ShortCutToText(scNone), "");
}

// A form like the application's: a frame owning an action list and an edit, and a main menu whose
// items are bound to the frame's actions.
class MenusTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Frame = new TFrame(Form.get());
    Frame->SetParent(Form.get());
    ActionList = new TActionList(Frame);
    Calculate = AddAction("Kalkulieren", ShortCut(VK_F1 + 4, TShiftState()), CalculateRuns);
    DeleteLine = AddAction("Zeile l\xF6schen", ShortCut('L', ssCtrl), DeleteRuns);
    Edit = new TCustomEdit(Frame);
    Edit->SetParent(Frame);
    // QTest presses Ctrl as a key of its own before the letter, so it is left out here and
    // KeysSeen holds just the letters and function keys.
    Edit->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
      if (key != VK_CONTROL)
        KeysSeen.push_back(key);
    };

    Menu = new TMainMenu(Form.get());
    auto* editMenu = AddItem(Menu->Items(), "Edit");
    CalculateItem = AddItem(editMenu, "Calculate");
    CalculateItem->SetAction(Calculate);
    // The item is bound first and then given its own caption and shortcut. From then on Ctrl+D
    // (the item's) and Ctrl+L (the action's) both lead to DeleteLine.
    DeleteItem = new TMenuItem(Form.get());
    DeleteItem->SetAction(DeleteLine);
    DeleteItem->SetCaption("Delete Line");
    DeleteItem->SetShortCut(ShortCut('D', ssCtrl));
    editMenu->Add(DeleteItem);
    Form->SetMenu(Menu);
    Form->Show();
    // The focus comes after Show, and the tests rely on this edit having it when shortcuts and
    // plain keys compete.
    Edit->SetFocus();
  }

  // The handler keeps a reference to `runs`, so the counter must live as long as the action; the
  // fixture's own members are passed for that reason.
  TAction* AddAction(const AnsiString& caption, TShortCut shortCut, int& runs)
  {
    auto* action = new TAction(Frame);
    action->SetActionList(ActionList);
    action->SetCaption(caption);
    action->SetShortCut(shortCut);
    action->OnExecute = [&runs](TObject*) { ++runs; };
    return action;
  }

  TMenuItem* AddItem(TMenuItem* parent, const AnsiString& caption)
  {
    auto* item = new TMenuItem(Form.get());
    item->SetCaption(caption);
    parent->Add(item);
    return item;
  }

  // Sends the key to the edit's widget and not to the form, so a shortcut has to win over the
  // focused control.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QTest::keyClick(Edit->Widget(), key, modifiers);
  }

  // Owns the rest: the frame, the menu and its items are created with the form as owner, the
  // actions and the edit with the frame, so the raw pointers below are not deleted by the fixture.
  std::unique_ptr<TForm> Form;
  TFrame* Frame;
  TActionList* ActionList;
  TAction* Calculate;
  TAction* DeleteLine;
  TCustomEdit* Edit;
  TMainMenu* Menu;
  TMenuItem* CalculateItem;
  TMenuItem* DeleteItem;
  int CalculateRuns = 0;
  int DeleteRuns = 0;
  std::vector<uint16_t> KeysSeen;
};

TEST_F(MenusTest, ItemAndActionShortCutsBothWinOverTheFocusedEdit)
{
  Press(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(DeleteRuns, 1) << "the item's own shortcut";
  Press(Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(DeleteRuns, 2) << "the action's shortcut";
  Press(Qt::Key_F5);
  EXPECT_EQ(CalculateRuns, 1) << "an item without its own shortcut takes the action's";
  EXPECT_TRUE(KeysSeen.empty()) << "shortcuts never reach the edit";

  // Disabling the action switches off both of its shortcuts: the count stays at 2, and L and D
  // reach the edit in the order they were pressed.
  DeleteLine->SetEnabled(false);
  Press(Qt::Key_L, Qt::ControlModifier);
  Press(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(DeleteRuns, 2);
  EXPECT_EQ(KeysSeen, (std::vector<uint16_t>{'L', 'D'})) << "a disabled command leaves the key to the edit";
}

TEST_F(MenusTest, BoundItemsShowTheActionUnlessTheySetTheirOwn)
{
  EXPECT_EQ(DeleteItem->QtAction()->text().toStdString(), "Delete Line\tCtrl+D");
  EXPECT_EQ(CalculateItem->QtAction()->text().toStdString(), "Calculate\tF5");

  // This item sets nothing itself, so it follows later changes of the action, while DeleteItem
  // keeps the caption and shortcut it was given in SetUp.
  auto* popupItem = new TMenuItem(Form.get());
  popupItem->SetAction(DeleteLine);
  EXPECT_EQ(popupItem->Caption(), "Zeile l\xF6schen");
  DeleteLine->SetCaption("Remove");
  DeleteLine->SetShortCut(ShortCut('R', ssCtrl));
  DeleteLine->SetEnabled(false);
  EXPECT_EQ(popupItem->QtAction()->text().toStdString(), "Remove\tCtrl+R");
  EXPECT_FALSE(popupItem->QtAction()->isEnabled());
  EXPECT_EQ(DeleteItem->Caption(), "Delete Line");
  EXPECT_EQ(DeleteItem->ShortCut(), ShortCut('D', ssCtrl));

  DeleteLine->SetEnabled(true);
  DeleteItem->QtAction()->trigger();  // chosen from the menu
  EXPECT_EQ(DeleteRuns, 1);

  // A freed action unbinds its items. The caption borrowed from it becomes empty, and a click on
  // the item runs nothing, so the count stays at 1.
  delete DeleteLine;
  EXPECT_EQ(DeleteItem->Action(), nullptr);
  EXPECT_EQ(popupItem->Caption(), "");
  DeleteItem->Click();
  EXPECT_EQ(DeleteRuns, 1);
}

TEST_F(MenusTest, SeparatorIsAPlainLine)
{
  auto* popup = new TPopupMenu(Form.get());
  auto* line = new TMenuItem(Form.get());
  // The caption "-" alone makes the separator. The shortcut set next is kept but not shown, and
  // appears as "Quit\tCtrl+Q" once the caption changes.
  line->SetCaption("-");
  line->SetShortCut(ShortCut('Q', ssCtrl));
  popup->Items()->Add(line);
  // The second line goes into the main menu's Edit menu, so the loop covers both kinds of menu.
  TMenuItem* barLine = AddItem(Menu->Items()->Items(0), "-");
  for (TMenuItem* item : {line, barLine}) {
    EXPECT_TRUE(item->IsLine());
    EXPECT_TRUE(item->QtAction()->isSeparator());
    EXPECT_EQ(item->QtAction()->text().toStdString(), "") << "a separator shows no text";
  }
  line->SetCaption("Quit");
  EXPECT_FALSE(line->QtAction()->isSeparator());
  EXPECT_EQ(line->QtAction()->text().toStdString(), "Quit\tCtrl+Q");
}

TEST_F(MenusTest, PopupMenuWorksForItsControlOnly)
{
  auto* popup = new TPopupMenu(Form.get());
  int runs = 0;
  auto* item = new TMenuItem(Form.get());
  item->SetCaption("Copy");
  item->SetShortCut(ShortCut('K', ssCtrl));
  item->OnClick = [&](TObject*) { ++runs; };
  popup->Items()->Add(item);
  int popups = 0;
  popup->OnPopup = [&](TObject*) { ++popups; };
  Frame->SetPopupMenu(popup);

  Press(Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(runs, 1) << "the focused edit sits in the frame that has the menu";

  auto* label = new TLabel(Form.get());
  label->SetParent(Frame);
  label->SetTop(50);
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), label->Widget()->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(label->Widget(), &click);
  EXPECT_EQ(popups, 1) << "a control without a menu of its own opens its parent's";
  EXPECT_EQ(popup->PopupComponent(), Frame);
  // Closed before the next key check, because Qt treats keys and shortcuts differently while a
  // popup is open.
  popup->QtMenu()->hide();

  // This edit sits directly on the form, outside the frame with the menu, so Ctrl+K finds no item
  // and the count stays at 1.
  auto* other = new TCustomEdit(Form.get());
  other->SetParent(Form.get());
  other->SetTop(100);
  other->SetFocus();
  QTest::keyClick(other->Widget(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(runs, 1);
}

TEST_F(MenusTest, ExceptionOfAChosenItemIsShown)
{
  // Must exist before the item is triggered, so that the message is recorded in it.
  TScriptedMessageBox boxes;
  DeleteLine->OnExecute = [](TObject*) { throw Exception("Cannot delete the header"); };
  // The exception must not leave trigger(); it ends as the one recorded message.
  DeleteItem->QtAction()->trigger();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].Text, "Cannot delete the header");
}

}  // namespace
}  // namespace ampwise
