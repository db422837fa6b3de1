// The modeless find and replace dialogs: what the user's actions report, the scripted double, and
// the Qt window (titles, accelerators, tab order, buttons reaching the events).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <vector>

#include "platform/gui/FindDialogs.h"

namespace ampwise {
namespace {

// One dialog goes through find, replace all, single replace and close, so each step also checks
// that flags left by the step before are gone.
TEST(FindDialogs, UserActionsSetTheirFlagAndFireTheirEvent)
{
  // The double has to exist before Execute(), since the showing checked below is read from its
  // Shown() list.
  TScriptedFindDialogs double_;
  TReplaceDialog dialog(nullptr);
  std::vector<const char*> fired;
  dialog.OnFind = [&](TObject* sender) {
    EXPECT_EQ(sender, &dialog);
    fired.push_back("find");
  };
  dialog.OnReplace = [&](TObject*) { fired.push_back("replace"); };
  dialog.OnClose = [&](TObject*) { fired.push_back("close"); };

  EXPECT_TRUE(dialog.Execute());
  ASSERT_EQ(double_.Shown().size(), 1u);
  EXPECT_EQ(double_.Shown()[0].Title, "Replace");
  EXPECT_TRUE(dialog.Visible());

  // frReplaceAll is passed in on purpose: UserFind() has to drop it and add frFindNext, while
  // frMatchCase passes through.
  dialog.UserFind("cat", {frDown, frMatchCase, frReplaceAll});
  EXPECT_EQ(dialog.FindText, "cat");
  EXPECT_TRUE(dialog.Options.Contains(frFindNext));
  EXPECT_TRUE(dialog.Options.Contains(frMatchCase));
  EXPECT_FALSE(dialog.Options.Contains(frReplaceAll));  // a find is no replace

  // The last argument picks the flag: true sets frReplaceAll, false in the next call sets
  // frReplace. The set is rebuilt, not merged, so frFindNext and frDown from the find must be
  // gone.
  dialog.UserReplace("cat", "dog", {frWholeWord}, true);
  EXPECT_EQ(dialog.ReplaceText, "dog");
  EXPECT_TRUE(dialog.Options.Contains(frReplaceAll));
  EXPECT_FALSE(dialog.Options.Contains(frFindNext));
  EXPECT_FALSE(dialog.Options.Contains(frDown));  // the user's options replace the old ones

  dialog.UserReplace("cat", "dog", {}, false);
  EXPECT_TRUE(dialog.Options.Contains(frReplace));
  EXPECT_FALSE(dialog.Options.Contains(frReplaceAll));

  dialog.CloseDialog();
  EXPECT_FALSE(dialog.Visible());
  dialog.CloseDialog();  // not showing: no second close event
  EXPECT_EQ(fired, (std::vector<const char*>{"find", "replace", "replace", "close"}));
  // Two CloseDialog() calls make one hide, because the second finds the dialog already hidden.
  EXPECT_EQ(double_.HideCount(), 1);
}

TEST(FindDialogs, AWindowOfAGoneDoubleIsMadeAnewByTheNextService)
{
  // Declared outside the block, so the dialog lives on when the first double goes.
  TFindDialog dialog(nullptr);
  {
    TScriptedFindDialogs first;
    dialog.Execute();
    EXPECT_EQ(first.Shown().size(), 1u);
  }
  dialog.CloseDialog();  // the window outlives its double harmlessly
  TScriptedFindDialogs second;
  dialog.FindText = "again";
  dialog.Execute();
  // The second Execute() has to reach the new double, with the text set since, and not the window
  // of the first.
  ASSERT_EQ(second.Shown().size(), 1u);
  EXPECT_EQ(second.Shown()[0].FindText, "again");
}

// The whole text is compared, ampersand included, so a button with a missing or moved accelerator
// counts as not found. The result is nullptr when no button matches.
QPushButton* ButtonNamed(QWidget* window, const QString& text)
{
  for (QPushButton* button : window->findChildren<QPushButton*>())
    if (button->text() == text)
      return button;
  return nullptr;
}

TEST(FindDialogs, QtWindowsCarryTheirTitlesAcceleratorsAndTabOrder)
{
  TReplaceDialog dialog(nullptr);
  dialog.FindText = "Hello";
  dialog.ReplaceText = "Goodbye";
  bool replaced = false;
  dialog.OnReplace = [&](TObject*) { replaced = true; };
  // No scripted double is alive here, so Widget() has a real Qt window to return. The texts are
  // set beforehand because the edits are expected to open with them.
  dialog.Execute();
  QWidget* window = dialog.Widget();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Replace");
  for (const char* text : {"&Find Next", "&Replace", "Replace &All", "Cancel"})
    EXPECT_NE(ButtonNamed(window, text), nullptr) << text;
  const QList<QLineEdit*> edits = window->findChildren<QLineEdit*>();
  ASSERT_EQ(edits.size(), 2);
  // The two edits are told apart by their content, so the test does not depend on the order of
  // findChildren().
  QLineEdit* find = edits[0]->text() == "Hello" ? edits[0] : edits[1];
  QLineEdit* replace = find == edits[0] ? edits[1] : edits[0];
  EXPECT_EQ(replace->text(), "Goodbye");
  QWidget* next = find->nextInFocusChain();
  // Qt's focus chain also holds widgets that Tab does not stop at, such as labels; they are
  // skipped. Coming back to the find edit ends the loop even if there is no other tab stop.
  while (next != find && !(next->focusPolicy() & Qt::TabFocus))
    next = next->nextInFocusChain();
  EXPECT_EQ(next, replace);  // Tab goes from the find text to the replace text

  find->setText("world");
  // Only the edit was changed, so FindText can be "world" afterwards only if the click carries the
  // window's text into the dialog.
  ButtonNamed(window, "Replace &All")->click();
  EXPECT_TRUE(replaced);
  EXPECT_EQ(dialog.FindText, "world");
  EXPECT_TRUE(dialog.Options.Contains(frReplaceAll));

  bool closed = false;
  dialog.OnClose = [&](TObject*) { closed = true; };
  ButtonNamed(window, "Cancel")->click();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(dialog.Visible());

  TFindDialog find_(nullptr);
  find_.Execute();
  ASSERT_NE(find_.Widget(), nullptr);
  EXPECT_EQ(find_.Widget()->windowTitle(), "Find");
  EXPECT_NE(ButtonNamed(find_.Widget(), "&Find Next"), nullptr);
  EXPECT_EQ(ButtonNamed(find_.Widget(), "&Replace"), nullptr);
}

}  // namespace
}  // namespace ampwise
