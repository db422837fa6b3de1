/*
 * Checks the calls the core makes towards a user interface: each goes to a replaceable function in
 * Hooks(), and without one a harmless default applies. The test doubles install themselves for a
 * scope and give back the previous hook at its end.
 */
#include "platform/core/Hooks.h"

#include <gtest/gtest.h>

namespace ampwise {
namespace {

TEST(Hooks, EmptyByDefaultAndScripted)
{
  // Without a GUI: nothing happens and message boxes take the cautious answer.
  ProcessMessages();
  SetCaption(nullptr, "Printing page 1");
  TObject dialog;
  EXPECT_FALSE(ExecutePrintDialog(dialog));
  EXPECT_FALSE(ExecutePrinterSetupDialog(dialog));
  // The buttons offered decide: Cancel comes before No, No is taken where Cancel is missing, Abort
  // for the retry set, and OK when it stands alone.
  EXPECT_EQ(MessageBox("Save?", "Save File", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel), mrCancel);
  EXPECT_EQ(MessageBox("Use disk file?", "", TMsgDlgType::mtWarning, mbYes | mbNo), mrNo);
  EXPECT_EQ(MessageBox("Retry?", "", TMsgDlgType::mtError, mbAbort | mbRetry | mbIgnore), mrAbort);
  EXPECT_EQ(MessageBox("Done", "", TMsgDlgType::mtInformation, mbOK), mrOk);

  {
    TScriptedMessageBox script;
    script.Answer(mrYes);
    EXPECT_EQ(MessageBox("Data has changed. Save?", "Save File", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel),
              mrYes);
    // With no answer queued, the double falls back to the cautious choice.
    EXPECT_EQ(MessageBox("Again?", "", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);  // queue empty
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].Text, "Data has changed. Save?");
    EXPECT_EQ(script.Shown()[0].Caption, "Save File");
  }
  EXPECT_FALSE(Hooks().MessageBox);

  std::vector<std::string> captions;
  // The lambda refers to the local captions, so the hook must be cleared before the test returns.
  Hooks().SetCaption = [&](TComponent*, const AnsiString& caption) { captions.push_back(caption); };
  SetCaption(nullptr, "Printing page 2");
  Hooks().SetCaption = nullptr;
  EXPECT_EQ(captions, std::vector<std::string>{"Printing page 2"});
}

TEST(Hooks, BeepIsSilentWithoutGuiAndRecordedByTheDouble)
{
  MessageBeep(0xFFFF);  // no hook: nothing happens
  {
    TRecordingBeep beeps;
    MessageBeep(0xFFFF);
    MessageBeep(0x30);
    EXPECT_EQ(beeps.Sounds(), (std::vector<uint32_t>{0xFFFF, 0x30}));
  }
  EXPECT_FALSE(Hooks().Beep);  // the double put the empty hook back
}

}  // namespace
}  // namespace ampwise
