/*
 * Checks which changes of a combo box and a list box fire events, and how the text and the
 * selected line depend on each other. Both controls hold the same lines and write their events to
 * one log. Program calls must leave that log as it is, while keys sent to the focused control add
 * to it. A selected index of -1 stands for no line throughout.
 */
#include "platform/gui/ListControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "support/KeyInput.h"

namespace ampwise {
namespace {

using test::SendKey;

// A shown form with a combo box and a list box over the same three lines.
class ListControlsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 200);
    Combo = new TCustomComboBox(Form.get());
    Combo->SetParent(Form.get());
    Combo->SetBounds(10, 10, 150, 21);
    List = new TListBox(Form.get());
    List->SetParent(Form.get());
    List->SetBounds(200, 10, 150, 120);
    for (const char* line : {"Alpha", "Beta", "Gamma"}) {
      Combo->Items()->Add(line);
      List->Items()->Add(line);
    }
    // Logged as "change text index", so an entry shows whether the text still belongs to a line:
    // "change Gamm -1" does not.
    Combo->OnChange = [this](TObject*) { Log.push_back("change " + Combo->Text() + " " + std::to_string(Combo->ItemIndex())); };
    List->OnClick = [this](TObject*) { Log.push_back("click " + std::to_string(List->ItemIndex())); };
    Form->Show();
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
  }

  // The form frees both controls with it; what is still queued is handled before the next test
  // starts.
  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
  }

  std::unique_ptr<TForm> Form;
  TCustomComboBox* Combo = nullptr;
  TListBox* List = nullptr;
  std::vector<std::string> Log;
};

TEST_F(ListControlsTest, ComboBoxReportsTheUsersChoicesOnly)
{
  // Selects "Beta". Setting the text to "Gam" and adding a line afterwards must neither move the
  // index nor fire OnChange.
  Combo->SetItemIndex(1);
  Combo->SetText("Gam");
  Combo->Items()->Add("Delta");
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Combo->ItemIndex(), 1);  // the program's text keeps the line

  Combo->SetFocus();
  SendKey(Qt::Key_Down);
  EXPECT_EQ(Combo->Text(), "Gamma");
  // A typed text that is not the line's selects no line; a character outside the code page is dropped.
  SendKey(Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
  SendKey(Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x2192)));
  SendKey(Qt::Key_E, Qt::NoModifier, QStringLiteral("\u00e9"));
  // Three entries for four keys, as the dropped arrow character changes nothing and fires nothing.
  // The accented letter is stored as the single byte E9.
  const std::vector<std::string> expected = {"change Gamma 2", "change Gamm -1", "change Gamm\xE9 -1"};
  EXPECT_EQ(Log, expected);
  EXPECT_EQ(Combo->Text(), "Gamm\xE9");

  // With "Delta" added there are four lines, 0 to 3, so 5 selects none and empties the text.
  Combo->SetItemIndex(5);  // out of range: none
  EXPECT_EQ(Combo->ItemIndex(), -1);
  EXPECT_EQ(Combo->Text(), "");
}

TEST_F(ListControlsTest, PastedLineBreaksBecomeBlanksInTheComboBoxText)
{
  Combo->SetText("ab");
  Combo->SetFocus();
  // The caret goes between "a" and "b", so the pasted text has to land in the middle.
  SendKey(Qt::Key_Home);
  SendKey(Qt::Key_Right);
  QGuiApplication::clipboard()->setText("2 x 20\n=\r\nX");
  SendKey(Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
  EXPECT_EQ(Combo->Text(), "a2 x 20 = Xb");
  SendKey(Qt::Key_Exclam, Qt::NoModifier, QStringLiteral("!"));  // the caret stays after the pasted text
  EXPECT_EQ(Combo->Text(), "a2 x 20 = X!b");
  EXPECT_EQ(Log, (std::vector<std::string>{"change a2 x 20 = Xb -1", "change a2 x 20 = X!b -1"}));
}

TEST_F(ListControlsTest, DropDownListTextIsAlwaysTheSelectedLine)
{
  Combo->SetStyle(csDropDownList);
  Combo->SetText("Beta");
  EXPECT_EQ(Combo->ItemIndex(), 1);
  // In this style a text that matches no line is not kept: the selection and the text are both
  // cleared.
  Combo->SetText("none");
  EXPECT_EQ(Combo->ItemIndex(), -1);
  EXPECT_EQ(Combo->Text(), "");
}

TEST_F(ListControlsTest, ListBoxClicksFollowTheArrowKeysAndItemsKeepTheSelection)
{
  List->SetItemIndex(0);
  EXPECT_TRUE(Log.empty());
  List->SetFocus();
  SendKey(Qt::Key_Down);
  SendKey(Qt::Key_Down);
  EXPECT_EQ(Log, (std::vector<std::string>{"click 1", "click 2"}));
  List->Items()->Add("Delta");
  EXPECT_EQ(List->ItemIndex(), 2);
  List->Items()->Delete(3);
  List->Items()->Delete(2);
  EXPECT_EQ(List->ItemIndex(), -1);
  EXPECT_EQ(List->ItemAtPos(TPoint{5, 2}, true), 0);
  // Two lines are left, and y = 110 lies below them. With true the answer is -1, with false it is
  // the number of lines, 2.
  EXPECT_EQ(List->ItemAtPos(TPoint{5, 110}, true), -1);
  EXPECT_EQ(List->ItemAtPos(TPoint{5, 110}, false), 2);
  EXPECT_EQ(Log.size(), 2u);
}

}  // namespace
}  // namespace ampwise
