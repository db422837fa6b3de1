/*
 * Builds a real form with a memo, a radio group and two buttons, feeds it key events and checks
 * how the controls react. A key goes first to the focused control's widget, and what that control
 * leaves alone ends at the default or cancel button, whose click is written to Log and sets the
 * form's ModalResult. The radio group and memo tests compare the component's properties with the
 * Qt widget below, since both must show the same state. The fixture builds a new form for each
 * test.
 */
#include "platform/gui/DialogControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

// A shown form with an OK (default) and a Cancel button, a memo and a radio group.
class DialogControlsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Memo = new TMemo(Form.get());
    Memo->SetParent(Form.get());
    Memo->SetBounds(10, 10, 200, 80);
    Group = new TRadioGroup(Form.get());
    Group->SetParent(Form.get());
    Group->SetBounds(10, 100, 200, 90);
    Group->Items()->Add("one");
    Group->Items()->Add("two");
    Group->Items()->Add("three");
    Ok = AddButton("OK", mrOk);
    Ok->SetDefault(true);
    Cancel = AddButton("Cancel", mrCancel);
    Cancel->SetCancel(true);
    Form->Show();
    // Qt gives keyboard focus only within the active window, so without this the SetFocus call in
    // Key would have no effect.
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
  }

  // Frees the form while Log still exists. Left to member destruction, Log would go first, being
  // declared after Form, although the click handlers write to it.
  void TearDown() override { Form.reset(); }

  TButton* AddButton(const char* caption, TModalResult result)
  {
    auto* button = new TButton(Form.get());
    button->SetParent(Form.get());
    button->SetBounds(300, 10 + 30 * (Form->ControlCount() - 2), 75, 25);
    button->SetCaption(caption);
    button->SetModalResult(result);
    // The handler keeps the caption pointer, not a copy of the text, so callers must pass a string
    // that outlives the button, such as a literal.
    button->OnClick = [this, caption](TObject*) { Log += std::string(caption) + " "; };
    return button;
  }

  // Focuses the control, then sends press and release straight to its widget. sendEvent returns
  // only after handling, so a test can check results right after the call.
  void Key(TWinControl* at, int key, const QString& text = {})
  {
    at->SetFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(at->Widget(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(at->Widget(), &release);
  }

  std::unique_ptr<TForm> Form;
  TMemo* Memo = nullptr;
  TRadioGroup* Group = nullptr;
  TButton* Ok = nullptr;
  TButton* Cancel = nullptr;
  std::string Log;
};

TEST_F(DialogControlsTest, EnterAndEscapeReachTheRightButton)
{
  Key(Group->Buttons(0), Qt::Key_Return, "\r");
  EXPECT_EQ(Log, "OK ");
  EXPECT_EQ(Form->ModalResult(), mrOk);
  Key(Cancel, Qt::Key_Return, "\r");  // a focused button takes Enter itself
  EXPECT_EQ(Log, "OK Cancel ");
  // Focus is on OK here, yet Escape must click Cancel.
  Key(Ok, Qt::Key_Escape, QString(QChar(27)));
  EXPECT_EQ(Log, "OK Cancel Cancel ");
  EXPECT_EQ(Form->ModalResult(), mrCancel);

  // The memo keeps Enter for a new line unless it leaves it to the dialog.
  Log.clear();
  Key(Memo, Qt::Key_Return, "\r");
  EXPECT_EQ(Log, "");
  // One line break in the empty memo makes two lines.
  EXPECT_EQ(Memo->Lines()->Count(), 2);
  Memo->SetWantReturns(false);
  Key(Memo, Qt::Key_Return, "\r");
  EXPECT_EQ(Log, "OK ");

  Cancel->SetEnabled(false);
  Log.clear();
  Key(Memo, Qt::Key_Escape, QString(QChar(27)));
  EXPECT_EQ(Log, "") << "a disabled button takes no key";
}

TEST_F(DialogControlsTest, RadioGroupChoiceFromTheProgramAndTheUser)
{
  int clicks = 0;
  Group->OnClick = [&](TObject*) { ++clicks; };
  // Reads the state from the Qt button, so a test notices when ItemIndex and the visible check
  // mark disagree.
  auto checked = [&](int i) { return static_cast<QRadioButton*>(Group->Buttons(i)->Widget())->isChecked(); };
  EXPECT_EQ(Group->ItemIndex(), -1);
  EXPECT_TRUE(Group->Buttons(0)->TabStop()) << "with nothing checked the first button is the tab stop";
  // An index beyond the end is cut to the last button, here 7 to 2; a negative one such as -5
  // below becomes -1, which means nothing is checked.
  Group->SetItemIndex(7);
  EXPECT_EQ(Group->ItemIndex(), 2);
  EXPECT_TRUE(checked(2));
  EXPECT_FALSE(Group->Buttons(0)->TabStop());
  Group->SetItemIndex(-5);
  EXPECT_EQ(Group->ItemIndex(), -1);
  EXPECT_FALSE(checked(0) || checked(1) || checked(2));
  EXPECT_EQ(clicks, 0) << "the program's choice fires nothing";

  Group->SetItemIndex(0);
  // An arrow key counts as the user's choice: it moves check mark and focus from button 0 to 1 and
  // fires OnClick once.
  Key(Group->Buttons(0), Qt::Key_Down);
  EXPECT_EQ(Group->ItemIndex(), 1);
  EXPECT_EQ(Form->ActiveControl(), Group->Buttons(1));
  EXPECT_EQ(clicks, 1);

  Group->Items()->Delete(2);
  EXPECT_EQ(Group->ItemIndex(), 1) << "kept while the line exists";
  // Deleting the chosen last line moves the choice to the line that is now last, index 0.
  Group->Items()->Delete(1);
  EXPECT_EQ(Group->ItemIndex(), 0);
  EXPECT_EQ(Group->ControlCount(), 1);
}

TEST_F(DialogControlsTest, MemoLinesAndTextAreOneContents)
{
  int changes = 0;
  Memo->OnChange = [&](TObject*) { ++changes; };
  Memo->Lines()->Add("first");
  Memo->Lines()->Add("caf\xE9");
  EXPECT_EQ(static_cast<QPlainTextEdit*>(Memo->Widget())->toPlainText(), QString::fromUtf8("first\ncaf\xC3\xA9"));
  // Text ends each added line with CR LF and holds é as one code page byte, while the widget holds
  // Unicode with plain line feeds.
  EXPECT_EQ(Memo->Text(), "first\r\ncaf\xE9\r\n");
  Memo->SetText("a\r\nb");
  EXPECT_EQ(Memo->Lines()->Count(), 2);
  EXPECT_EQ(Memo->Lines()->Strings(1), "b");
  // Two Add calls and one SetText must each report a change; more reports are tolerated.
  EXPECT_GE(changes, 3);

  // Typed text reaches Lines; what the code page cannot hold is dropped.
  auto* edit = static_cast<QPlainTextEdit*>(Memo->Widget());
  edit->moveCursor(QTextCursor::End);
  edit->insertPlainText(QString::fromUtf8("c\xE2\x82\xAC\xE4\xB8\x80"));  // euro fits 1252, the ideograph not
  EXPECT_EQ(Memo->Lines()->Strings(1), "bc\x80");
  EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("a\nbc\xE2\x82\xAC"));
}

}  // namespace
}  // namespace ampwise
