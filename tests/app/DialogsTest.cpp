// The template question and the information dialog, offscreen: layout, keys in the modal loop, links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/InfoFormUnit.h"
#include "app/VorlageOeffnenFormUnit.h"
#include "platform/gui/Application.h"
#include "platform/gui/ScriptedServices.h"

namespace ampwise {
namespace {

// A key press and release at the control that has the focus in `form`.
void Key(TCustomForm& form, int key)
{
  // Makes the form the active window first, so that the focus is settled before the key is aimed
  // at a control.
  QApplication::setActiveWindow(form.Widget());
  // A failed ASSERT leaves only this helper; the calling step runs on after it.
  ASSERT_NE(form.ActiveControl(), nullptr);
  // The widget is looked up once, so the release goes where the press went even if the press moves
  // the focus, as Key_Down does between the radio buttons.
  QWidget* target = form.ActiveControl()->Widget();
  // Return and Escape carry the control character a keyboard would send with them; other keys,
  // such as Down and Space, go out with empty text.
  const QString text = key == Qt::Key_Return ? QString("\r") : key == Qt::Key_Escape ? QString(QChar(27)) : QString();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

// Runs `steps` one per loop turn while `form` shows modally; a form still open two seconds later is
// ended with mrAbort so that a fault fails the test instead of hanging it.
TModalResult RunModal(TCustomForm& form, std::vector<std::function<void()>> steps)
{
  // The function captures the shared pointer that holds it, so it can queue itself again from a
  // timer. That makes an ownership cycle, which the assignment of nullptr after the modal loop
  // breaks.
  auto next = std::make_shared<std::function<void(size_t)>>();
  *next = [&, steps, next](size_t i) {
    // Ends the chain: with two steps the calls come with i = 0, 1 and 2, and the last one queues
    // nothing.
    if (i >= steps.size())
      return;
    // The first timer is queued before ShowModal and can fire only once its loop runs. Each later
    // step is queued after the one before it has returned, so the loop gets a turn in between.
    QTimer::singleShot(0, [&, steps, next, i] {
      steps[i]();
      (*next)(i + 1);
    });
  };
  (*next)(0);
  // A local timer, so it stops when the function returns and cannot touch a form that has gone. It
  // must be started before ShowModal, which blocks until the form ends.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&form] { form.SetModalResult(mrAbort); });
  guard.start(2000);
  // The steps and the guard all run inside this call. The callers expect mrOk, so the guard's
  // mrAbort shows up as a wrong result.
  TModalResult result = form.ShowModal();
  *next = nullptr;
  return result;
}

// The form is never shown here; the values are those it has straight after construction.
TEST(VorlageOeffnenForm, LayoutAndInitialChoice)
{
  TVorlageOeffnenForm form(nullptr);
  EXPECT_EQ(form.Caption(), "Open File");
  EXPECT_EQ(form.ClientWidth(), 443);
  EXPECT_EQ(form.ClientHeight(), 113);
  EXPECT_EQ(form.BorderStyle(), bsDialog);
  EXPECT_EQ(form.BorderIcons(), 0) << "no close button";
  EXPECT_EQ(form.Position(), poScreenCenter);
  // The empty set of border icons must also reach the Qt window, whose flags decide whether a
  // close button appears.
  EXPECT_FALSE(form.Widget()->windowFlags() & Qt::WindowCloseButtonHint);

  EXPECT_EQ(form.RadioGroup->Caption(), "Datei");
  ASSERT_EQ(form.RadioGroup->Items()->Count(), 2);
  EXPECT_EQ(form.RadioGroup->Items()->Strings(0), "Open new calculation");
  EXPECT_EQ(form.RadioGroup->Items()->Strings(1), "Open template");
  EXPECT_EQ(form.RadioGroup->ItemIndex(), 0);
  EXPECT_EQ(form.OKButton->Caption(), "Ok");
  EXPECT_TRUE(form.OKButton->Default());
  EXPECT_EQ(form.OKButton->ModalResult(), mrOk);
  // The buttons lie inside the group, below its caption, one above the other.
  const TRect first = form.RadioGroup->Buttons(0)->BoundsRect();
  const TRect second = form.RadioGroup->Buttons(1)->BoundsRect();
  EXPECT_GT(first.Top, 0);
  EXPECT_LE(first.Bottom, second.Top);
  EXPECT_LE(second.Bottom, form.RadioGroup->Height());
}

// Both shows use one form object, so the second starts with the state the first left behind.
TEST(VorlageOeffnenForm, OnlyOkEndsItAndTheChoiceStaysForTheNextShow)
{
  TVorlageOeffnenForm form(nullptr);
  int clicks = 0;
  form.RadioGroup->OnClick = [&](TObject*) { ++clicks; };

  const TModalResult first = RunModal(form, {
      [&] {
        EXPECT_EQ(form.ActiveControl(), form.RadioGroup->Buttons(0)) << "the checked choice has the focus";
        Key(form, Qt::Key_Escape);
        // Delivered straight to the widget, as Qt does when the user closes a window from outside
        // the program.
        QCloseEvent fromWindowManager;
        QApplication::sendEvent(form.Widget(), &fromWindowManager);
      },
      [&] {
        // Checked one loop turn after the two attempts, so that a close which only takes effect
        // back in the loop would be seen as well.
        EXPECT_TRUE(form.Modal()) << "Escape and the window manager's close are ignored";
        EXPECT_TRUE(form.Visible());
        EXPECT_EQ(form.ModalResult(), mrNone);
        Key(form, Qt::Key_Down);
        EXPECT_EQ(form.RadioGroup->ItemIndex(), 1);
        // The focus is on a radio button here; Return ends the form through the default button,
        // hence mrOk.
        Key(form, Qt::Key_Return);
      },
  });
  EXPECT_EQ(first, mrOk);
  EXPECT_EQ(form.RadioGroup->ItemIndex(), 1);
  // The one click comes from the Down key changing the choice; confirming with Return adds none.
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(form.Visible());

  const TModalResult second = RunModal(form, {
      [&] {
        EXPECT_EQ(form.RadioGroup->ItemIndex(), 1) << "\"Open template\" is preselected";
        Key(form, Qt::Key_Return);
      },
  });
  EXPECT_EQ(second, mrOk);
  EXPECT_EQ(form.RadioGroup->ItemIndex(), 1);
}

TEST(InfoForm, LayoutAndTexts)
{
  TInfoForm form(nullptr);
  EXPECT_EQ(form.Caption(), "Info");
  EXPECT_EQ(form.ClientWidth(), 547);
  EXPECT_EQ(form.ClientHeight(), 300);
  EXPECT_EQ(form.BorderStyle(), bsSingle);
  EXPECT_EQ(form.BorderIcons(), biSystemMenu);
  EXPECT_EQ(form.Position(), poOwnerFormCenter);
  EXPECT_EQ(form.Label1->Caption(), "Ampwise V1.0");
  // Style is a set of bits, so the test asks for bold alone and leaves other styles open.
  EXPECT_TRUE(form.Label1->Font()->Style() & fsBold);
  EXPECT_EQ(form.Label5->Caption(), "Web:");
  EXPECT_EQ(form.Label7->Caption(), "Contact:");
  EXPECT_EQ(form.Label6->Caption(), "Report Errors:");
  EXPECT_GT(form.Memo->Lines()->Count(), 0);
  EXPECT_FALSE(form.Label2->Caption().empty());
  // Every part lies inside the client area.
  for (TControl* control : std::vector<TControl*>{form.Label1, form.Memo, form.Label5, form.Label7, form.Label6,
                                                  form.Label3, form.Label8, form.Label4, form.Label2}) {
    // Names the control in the failure message, since the checks below are the same for each one.
    SCOPED_TRACE(control->Name());
    EXPECT_GE(control->Left(), 0);
    EXPECT_LE(control->Left() + control->Width(), form.ClientWidth());
    EXPECT_LE(control->Top() + control->Height(), form.ClientHeight());
  }
}

// The dialog has a button that has the focus; Escape, Enter and the button each close it.
TEST(InfoForm, EscapeEnterAndTheButtonCloseIt)
{
  TInfoForm form(nullptr);
  EXPECT_EQ(form.OKButton->Caption(), "OK");
  EXPECT_TRUE(form.OKButton->Default());
  EXPECT_TRUE(form.OKButton->Cancel());
  const TRect button = form.OKButton->BoundsRect();
  EXPECT_LE(button.Right, form.ClientWidth());
  EXPECT_LE(button.Bottom, form.ClientHeight());
  // The three keys take different ways to the same button: Escape through Cancel, Return through
  // Default, and Space by pressing the button that has the focus. The form is shown again for each
  // key, so closing must leave it reusable.
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    const TModalResult result = RunModal(form, {
        [&] {
          EXPECT_EQ(form.ActiveControl(), form.OKButton);
          Key(form, key);
        },
    });
    // Escape also gives mrOk, because it acts through the OK button.
    EXPECT_EQ(result, mrOk);
    EXPECT_FALSE(form.Visible());
  }
}

TEST(InfoForm, LinksOpenTheirTargetsThroughTheShell)
{
  // Declared before the form, so it is in place before a link is clicked and outlives the form.
  TScriptedShell shell;
  TInfoForm form(nullptr);
  // Shown without a modal loop; the mouse events below are sent directly and handled at once.
  form.Show();
  struct Case {
    TLabel* Link;
    std::string Target;
  };
  const Case cases[] = {
      {form.Label3, "https://ampwise.example.org/"},
      {form.Label8, "mailto:contact@ampwise.example.org?Subject=Ampwise%20V1.0"},
      {form.Label4, "mailto:bugs@ampwise.example.org?Subject=Ampwise%20V1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Target);
    EXPECT_EQ(c.Link->Font()->Color(), clBlue);
    EXPECT_TRUE(c.Link->Font()->Style() & fsUnderline);
    EXPECT_EQ(c.Link->Cursor(), crHandPoint);
    const QPointF centre(c.Link->Width() / 2.0, c.Link->Height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c.Link->Widget(), &press);
    // For a release, Qt reports the buttons still held afterwards, hence NoButton here where the
    // press has LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(c.Link->Widget(), &release);
    // Guards the call of back(), which is undefined on an empty container.
    ASSERT_FALSE(shell.Opened().empty());
    EXPECT_EQ(shell.Opened().back(), c.Target);
  }
  // Three links and three entries: a click that opened its target twice would pass the check in
  // the loop but fail here.
  EXPECT_EQ(shell.Opened().size(), 3u);
  form.Hide();
}

}  // namespace
}  // namespace ampwise
