// The status window of a run: its live text, Cancel, the "Ok" wait, and the input it blocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "SystemFixtures.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/Application.h"
#include "report/output/RpFormStatus.h"

namespace ampwise {
namespace {

using RpFormStatus = test::SystemWindowsTest;

// The status form exists only during a run that shows it, so it is looked up anew each time. The
// result is null outside such a run, and also if the form is of another type.
TRpStatusForm* StatusOf(TRvSystem& system) { return dynamic_cast<TRpStatusForm*>(system.StatusForm()); }

TEST_F(RpFormStatus, ShowsTheLivePageAndBlocksTheOtherWindows)
{
  TForm main(nullptr);
  main.SetBounds(0, 0, 300, 200);
  auto* button = new TButton(&main);
  button->SetParent(&main);
  button->SetBounds(10, 10, 100, 30);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  main.Show();
  Application->ProcessMessages();
  auto clickMain = [&] {
    // The point (50, 25) is inside the button, which spans 10 to 110 across and 10 to 40 down. The
    // click goes to the window handle so that it passes through Qt's window input handling, where
    // a modal window blocks it.
    QTest::mouseClick(main.Widget()->windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
    Application->ProcessMessages();
  };

  auto system = MakeSystem(4);
  system->TitleStatus = "Report Status";
  bool previewed = false;
  // Takes the place of the preview window, so that none has to be closed, and records that the run
  // got that far.
  system->OverridePreview = [&](TRvSystem*, TOverrideMode, TForm*&) { previewed = true; };
  std::string caption, label;
  bool modal = false, visible = false;
  PrintPages(*system, 4, [&](TBaseReport&, int page) {
    if (page != 3)
      return;
    TRpStatusForm* status = StatusOf(*system);
    ASSERT_NE(status, nullptr);
    // The values are copied out while page 3 is being printed, because the form is gone when
    // Execute returns.
    caption = status->Caption();
    label = status->StatusLabel->Caption();
    visible = status->Visible();
    modal = status->Widget()->windowModality() == Qt::ApplicationModal;
    clickMain();
  });
  system->Execute();
  EXPECT_EQ(caption, "Report Status");
  EXPECT_EQ(label, "Generating page 3");
  EXPECT_TRUE(visible);
  EXPECT_TRUE(modal);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(previewed);
  EXPECT_EQ(StatusOf(*system), nullptr);
  // The same click reaches the main window once the run is over.
  clickMain();
  EXPECT_EQ(clicks, 1);
}

TEST_F(RpFormStatus, CancelAtPage3EndsTheRunWithoutOutput)
{
  auto system = MakeSystem(5);
  system->DefaultDest = rdPrinter;
  PrintPages(*system, 5, [&](TBaseReport&, int page) {
    if (page == 3)
      StatusOf(*system)->CancelButton->Click();
  });
  // The run may end by a plain return or by EAbort; the test accepts both and checks the state
  // left behind.
  try {
    system->Execute();
  } catch (const EAbort&) {
  }
  EXPECT_TRUE(system->Aborted());
  EXPECT_TRUE(Backend->Jobs().empty());
  EXPECT_EQ(system->CurrentWriter(), nullptr);
}

TEST_F(RpFormStatus, WaitForOkShowsOkUntilPressed)
{
  auto system = MakeSystem(1);
  system->SystemOptions |= soWaitForOK;
  system->DefaultDest = rdPrinter;
  std::string buttonText;
  bool jobWhileWaiting = true;
  // Execute does not return while it waits for Ok, so the press is arranged beforehand. The first
  // function tells when the button has turned into Ok, and the second then runs inside the wait.
  test::WhenReady([&] { return StatusOf(*system) && StatusOf(*system)->CancelButton->ModalResult() == mrOk; }, [&] {
    TRpStatusForm* status = StatusOf(*system);
    ASSERT_NE(status, nullptr);
    buttonText = status->CancelButton->Caption();
    // No job exists yet at this point and one exists after Execute, so printing starts only once
    // Ok is pressed.
    jobWhileWaiting = !Backend->Jobs().empty();
    status->CancelButton->Click();
  });
  system->Execute();
  EXPECT_EQ(buttonText, "Ok");
  EXPECT_FALSE(jobWhileWaiting);
  EXPECT_EQ(Backend->Jobs().size(), 1u);

  // Without soShowStatus there is no window to wait in.
  system->SystemOptions &= ~soShowStatus;
  bool seen = false;
  PrintPages(*system, 1, [&](TBaseReport&, int) { seen = StatusOf(*system) != nullptr; });
  // soWaitForOK is still set. If the run waited regardless, nobody would press Ok and this call
  // would not return.
  system->Execute();
  EXPECT_FALSE(seen);
  EXPECT_EQ(Backend->Jobs().size(), 2u);
}

}  // namespace
}  // namespace ampwise
