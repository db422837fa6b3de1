/*
 * Checks how forms close, show themselves, keep their size limits, carry a menu and run modally.
 * The tests drive a form by program calls or by close events sent to its Qt widget, then read its
 * state and what its handlers noted. They share the run's one Application object, so queued frees
 * need ProcessMessages() and a terminated flag has to be cleared again. Real modal loops are ended
 * by zero-delay timers started in OnShow, while the last test answers ShowModal() from a scripted
 * queue.
 */
#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "platform/gui/Application.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/Menus.h"
#include "platform/gui/ScriptedServices.h"

namespace ampwise {
namespace {

TEST(Forms, CloseActionDecidesWhatClosingDoes)
{
  auto form = std::make_unique<TForm>(nullptr);
  TCloseAction answer = caNone;
  int asked = 0;
  form->OnClose = [&](TObject*, TCloseAction& action) {
    // The handler is handed caHide as the default, so a handler that leaves the action alone hides
    // the form.
    EXPECT_EQ(action, caHide);
    ++asked;
    action = answer;
  };
  form->Show();
  form->Close();
  EXPECT_TRUE(form->Visible()) << "caNone keeps the form open";
  answer = caHide;
  QCloseEvent fromTitleBar;
  // A close event from the window takes the same path as Close(), so the handler is asked a second
  // time.
  QApplication::sendEvent(form->Widget(), &fromTitleBar);
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(asked, 2);

  answer = caFree;
  form->Show();
  QPointer<QWidget> widget(form->Widget());
  // With caFree the form deletes itself, so the unique_ptr has to give it up first or it would be
  // deleted twice. The QPointer turns null once the widget is gone.
  form.release()->Close();
  EXPECT_TRUE(widget) << "freed at the next loop turn, not inside its own handler";
  Application->ProcessMessages();
  EXPECT_FALSE(widget);
}

TEST(Forms, ClosingTheMainFormTerminatesTheApplication)
{
  TForm* main = Application->CreateForm<TForm>();
  ASSERT_EQ(Application->MainForm(), main);
  main->Show();
  main->Close();
  EXPECT_TRUE(Application->Terminated());
  // Closing the main form asks the application to end and leaves the window showing.
  EXPECT_TRUE(main->Visible());
  // Later tests use the same application object and must not find it terminated.
  Application->ClearTerminated();
  delete main;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(Forms, ShowFiresOnShowFirstAndPlacesAndLimitsTheWindow)
{
  TForm form(nullptr);
  form.SetCaption("Ebrin Quenors Ampwise V1.0");
  // The first two values are the least width and height. The zeros set no upper limit, so 898 x
  // 607 passes, while 100 x 100 below becomes 640 x 400.
  form.SetConstraints({640, 400, 0, 0});
  form.SetBounds(0, 0, 898, 607);
  form.SetPosition(poScreenCenter);
  // Starts as true, so the test also fails if OnShow never runs.
  bool visibleInOnShow = true;
  form.OnShow = [&](TObject*) { visibleInOnShow = form.Widget()->isVisible(); };
  form.Show();
  EXPECT_FALSE(visibleInOnShow);
  EXPECT_EQ(form.Widget()->windowTitle().toStdString(), "Ebrin Quenors Ampwise V1.0");
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  // Centred in the available area: on a screen 1920 wide starting at 0, Left is (1920 - 898) / 2 =
  // 511.
  EXPECT_EQ(form.Left(), screen.x() + (screen.width() - 898) / 2);
  form.SetBounds(form.Left(), form.Top(), 100, 100);
  EXPECT_EQ(form.Width(), 640);
  EXPECT_EQ(form.Height(), 400);
}

TEST(Forms, MenuBarTakesItsHeightFromTheClientArea)
{
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* menu = new TMainMenu(&form);
  auto* file = new TMenuItem(&form);
  file->SetCaption("File");
  menu->Items()->Add(file);
  form.SetMenu(menu);
  ASSERT_NE(menu->Bar(), nullptr);
  const int barHeight = menu->Bar()->sizeHint().height();
  EXPECT_GT(barHeight, 0);
  EXPECT_EQ(form.ClientHeight(), 300 - barHeight);
  // Deleting the menu has to clear the form's pointer to it and give the bar's height back to the
  // client area.
  delete menu;
  EXPECT_EQ(form.Menu(), nullptr);
  EXPECT_EQ(form.ClientHeight(), 300);
}

TEST(Forms, ModalLoopEndsWithTheModalResultOnceOnCloseAllows)
{
  TForm dialog(nullptr);
  int closes = 0;
  // The second result is set only after the first was refused: two timers due in the same pass
  // would let the second overwrite the first before the loop looks, and nothing would end it.
  dialog.OnClose = [&](TObject*, TCloseAction& action) {
    if (++closes == 1) {
      action = caNone;  // refuse once: the loop goes on
      QTimer::singleShot(0, [&] { dialog.SetModalResult(mrYes); });
    }
  };
  dialog.OnShow = [&](TObject*) { QTimer::singleShot(0, [&] { dialog.SetModalResult(mrOk); }); };
  // mrOk asks OnClose, which refuses; the timer started there sets mrYes, the second OnClose lets
  // it pass, and mrYes is returned.
  EXPECT_EQ(dialog.ShowModal(), mrYes);
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(dialog.Visible());
  EXPECT_FALSE(dialog.Modal());

  dialog.OnClose = nullptr;
  dialog.OnShow = [&](TObject*) {
    QTimer::singleShot(0, [&] {
      QCloseEvent fromTitleBar;
      QApplication::sendEvent(dialog.Widget(), &fromTitleBar);
    });
  };
  // Closed by its window without a result being set, the dialog answers mrCancel.
  EXPECT_EQ(dialog.ShowModal(), mrCancel);

  dialog.OnShow = nullptr;
  dialog.Show();
  // A form that is already showing cannot be run modally.
  EXPECT_THROW(dialog.ExecuteModal(), EInvalidOperation);
}

TEST(Forms, ScriptedModalFormsRecordAndAnswer)
{
  TScriptedModalForms modal;
  TForm question(nullptr);
  question.SetName("VorlageOeffnenForm");
  question.SetCaption("Open File");
  auto* choice = new TCustomEdit(&question);
  choice->SetParent(&question);
  // The answer runs while ShowModal() is under way, so it can fill in controls as a user would;
  // what it returns becomes the modal result.
  modal.Answer([&](TCustomForm&) {
    choice->SetText("1");
    return mrOk;
  });
  EXPECT_EQ(question.ShowModal(), mrOk);
  EXPECT_EQ(question.ModalResult(), mrOk);
  EXPECT_EQ(choice->Text(), "1");
  EXPECT_EQ(question.ShowModal(), mrCancel) << "an empty queue cancels";
  ASSERT_EQ(modal.Shown().size(), 2u);
  EXPECT_EQ(modal.Shown()[0].ClassName, "TForm");
  EXPECT_EQ(modal.Shown()[0].Name, "VorlageOeffnenForm");
  EXPECT_EQ(modal.Shown()[0].Caption, "Open File");
}

}  // namespace
}  // namespace ampwise
