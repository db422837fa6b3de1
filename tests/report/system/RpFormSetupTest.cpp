// The output-options window: what it offers for the system's setups, the file name and format
// rules, the from-preview page range, the key filters and the printer label.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "SystemFixtures.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/ScriptedServices.h"
#include "report/output/RpFormSetup.h"
#include "report/render/RpRenderPrinter.h"
#include "report/render/RpRenderRTF.h"
#include "report/render/RpRenderText.h"

namespace ampwise {
namespace {

// Drives the output window through its own controls and reads the outcome from the form, from the
// report system and, in preview mode, from a printer renderer. Each test works on a form bound to
// the fixture's System. Settings that decide what the window first shows must be in place before
// ShowForm. After that the tests click radio buttons and fill boxes, and the OK click carries the
// choices over to System or to the renderer. A test that needs a fresh start replaces the form,
// while System stays the same for the whole test.
class RpFormSetup : public test::SystemTest {
protected:
  RpFormSetup() : Form(std::make_unique<TRPSetupForm>(nullptr)) { Form->ReportSystem = &System; }
  ~RpFormSetup() override
  {
    // The window is destroyed first and the message queue run after it, so events still pending
    // from it are handled here and not during the next test.
    Form.reset();
    Application->ProcessMessages();
  }

  void ShowForm()
  {
    Form->Show();
    // SetFocus gives a widget the keyboard focus only in the active window, so the form is made
    // active by hand. The message loop then delivers the show and activation events before a test
    // looks at the controls.
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
  }

  static void Type(TCustomEdit* edit, const char* text)
  {
    // The box is emptied first, so that what it holds afterwards is exactly what its key filter
    // let through. Real key events are sent because SetText puts text in without any keystroke for
    // the filter to see.
    edit->SetText("");
    edit->SetFocus();
    QTest::keyClicks(edit->Widget(), text);
  }

  TRvSystem System{nullptr};
  // Declared after System because the form is given a pointer to it: members are destroyed in
  // reverse order, so the form goes first.
  std::unique_ptr<TRPSetupForm> Form;
};

TEST_F(RpFormSetup, DestinationsFollowTheSystemsSetups)
{
  struct Case {
    TSystemSetups Setups;
    TReportDest Default;
    bool Printer, Preview, File;
    // A pointer to member and not a button, because each case builds a new form; it is resolved
    // against the current form in the check below.
    TRadioButton* TRPSetupForm::*Checked;
  };
  const Case cases[] = {
      {AllSystemSetups, rdPreview, true, true, true, &TRPSetupForm::PreviewRB},
      {AllSystemSetups, rdFile, true, true, true, &TRPSetupForm::FileRB},
      {AllSystemSetups & ~(ssAllowDestPrinter | ssAllowDestFile), rdPreview, false, true, false, &TRPSetupForm::PreviewRB},
      {AllSystemSetups & ~ssAllowDestPreview, rdPrinter, true, false, true, &TRPSetupForm::PrinterRB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Setups);
    // The previous form has already been shown with other setups, so each case starts with a new
    // one.
    Form = std::make_unique<TRPSetupForm>(nullptr);
    Form->ReportSystem = &System;
    // Both fields are set before ShowForm, which is when the window takes them up. With
    // ssAllowDestPrinter and ssAllowDestFile masked out, as in the third case, only Preview stays
    // enabled.
    System.SystemSetups = c.Setups;
    System.DefaultDest = c.Default;
    ShowForm();
    EXPECT_EQ(Form->PageControl1->ActivePage(), Form->TabSheet1);
    EXPECT_EQ(Form->PrinterRB->Enabled(), c.Printer);
    EXPECT_EQ(Form->PreviewRB->Enabled(), c.Preview);
    EXPECT_EQ(Form->FileRB->Enabled(), c.File);
    EXPECT_TRUE((Form.get()->*c.Checked)->Checked());
    // The printer's name is shown even in the case where the Printer destination is disabled.
    EXPECT_EQ(Form->PrinterLabel->Caption(), "Laser");
  }
}

TEST_F(RpFormSetup, WithoutPrintersOnlyThePreviewIsOffered)
{
  auto empty = std::make_unique<TRecordingPrinterBackend>();
  TPrinterBackendGuard none(std::move(empty));
  // Frees a global device that may have been made from the fixture's backend, so that the window
  // meets the backend without printers.
  FreeGlobalDevice();
  // Set to 2 to show below that a disabled copies box is still filled from the system's printer
  // settings.
  System.SystemPrinter()->Copies = 2;
  ShowForm();
  EXPECT_EQ(Form->PrinterLabel->Caption(), "No printers installed!");
  EXPECT_FALSE(Form->PrinterRB->Enabled());
  EXPECT_FALSE(Form->FileRB->Enabled());
  EXPECT_TRUE(Form->PreviewRB->Checked());
  EXPECT_FALSE(Form->CopiesED->Enabled());
  EXPECT_FALSE(Form->CollateCK->Enabled());
  EXPECT_FALSE(Form->SetupBB->Enabled());
  EXPECT_EQ(Form->CopiesED->Text(), "2");
  // The form and the device go before the guard leaves its scope, so neither outlives the empty
  // backend. Left to the fixture, the form would be destroyed only after it.
  Form.reset();
  FreeGlobalDevice();
}

// Choosing a destination enables only the options the system's setups allow.
TEST_F(RpFormSetup, DestinationClicksKeepTheSetupsLimits)
{
  struct Case {
    const char* Name;
    TSystemSetups Setups;
    bool Setup, Copies, Collate, Duplex;  // expected after a click on Printer
  };
  const Case cases[] = {
      {"all", AllSystemSetups, true, true, true, true},
      {"no setup, no copies", AllSystemSetups & ~(ssAllowPrinterSetup | ssAllowCopies), false, false, true, true},
      {"no collate, no duplex", AllSystemSetups & ~(ssAllowCollate | ssAllowDuplex), true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Form = std::make_unique<TRPSetupForm>(nullptr);
    Form->ReportSystem = &System;
    System.SystemSetups = c.Setups;
    // Starting on File makes both clicks below a real change of destination; with Preview as the
    // default the first click would hit a button that is already checked.
    System.DefaultDest = rdFile;
    ShowForm();
    Form->PreviewRB->Click();
    // Preview keeps the setup button if it is allowed, but turns copies, collate and duplex off in
    // every case. The click on Printer must then bring back only what the setups allow: with "no
    // setup, no copies", collate and duplex return while the other two stay off.
    EXPECT_EQ(Form->SetupBB->Enabled(), c.Setup);
    EXPECT_FALSE(Form->CopiesED->Enabled());
    EXPECT_FALSE(Form->CollateCK->Enabled());
    EXPECT_FALSE(Form->DuplexCK->Enabled());
    Form->PrinterRB->Click();
    EXPECT_EQ(Form->SetupBB->Enabled(), c.Setup);
    EXPECT_EQ(Form->CopiesED->Enabled(), c.Copies);
    EXPECT_EQ(Form->CopiesLabel->Enabled(), c.Copies);
    EXPECT_EQ(Form->CollateCK->Enabled(), c.Collate);
    EXPECT_EQ(Form->DuplexCK->Enabled(), c.Duplex);
  }
}

TEST_F(RpFormSetup, FormatListAndFileNameRules)
{
  // Constructing the renderer is enough to get it into the format list; it is never handed to the
  // form.
  TRvRenderRTF rtf(nullptr);
  ShowForm();
  ASSERT_GE(Form->cboxFormat->Items()->Count(), 3);
  EXPECT_EQ(Form->cboxFormat->Items()->Strings(0), "Deda Snapshot File (NDR)");
  EXPECT_EQ(Form->cboxFormat->Items()->Strings(1), "Native Printer Output (PRN)");
  EXPECT_EQ(Form->dlogSave->Filter(),
            "Deda Snapshot File (NDR)|*.NDR|Native Printer Output (PRN)|*.PRN|" + BuildRenderFilter());
  // The two fixed formats hold indexes 0 and 1. The place of a renderer after them depends on
  // which others are registered, so it is looked up by object.
  const int rtfIndex = Form->cboxFormat->Items()->IndexOfObject(&rtf);
  ASSERT_GE(rtfIndex, 2);

  Form->FileRB->Click();
  // OK stays disabled while there is no file name, and a name of spaces alone counts as none.
  EXPECT_FALSE(Form->bbtnOK->Enabled());
  Form->editFileName->SetText("   ");
  EXPECT_FALSE(Form->bbtnOK->Enabled());
  EXPECT_FALSE(Form->SetupBB->Enabled());

  struct Case {
    const char* Typed;
    int Format;
    std::string Expected;
    bool Native;
    TRPRender* Renderer;
  };
  // An extension is added on OK when the name has none, and it follows the format: "report" with
  // format 0 becomes "report.ndr", and " out " with format 1 is trimmed and becomes "out.prn". A
  // typed extension wins over the format, so "out.doc" stays as it is although RTF is chosen.
  const Case cases[] = {
      {"report", 0, "report.ndr", false, nullptr},
      {"c:\\my.dir\\report", 0, "c:\\my.dir\\report", false, nullptr},
      {"my.dir/report", 0, "my.dir/report.ndr", false, nullptr},  // a folder's dot is no extension
      {" out ", 1, "out.prn", true, nullptr},
      {"out", rtfIndex, "out.rtf", false, &rtf},
      {"out.doc", rtfIndex, "out.doc", false, &rtf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    Form->editFileName->SetText(c.Typed);
    EXPECT_TRUE(Form->bbtnOK->Enabled());
    Form->cboxFormat->SetItemIndex(c.Format);
    Form->bbtnOK->Click();
    EXPECT_EQ(Form->ModalResult(), mrOk);
    EXPECT_EQ(System.ReportDest(), rdFile);
    EXPECT_EQ(System.OutputFileName(), c.Expected);
    // The cases share one form and one system, so each OK must also undo what the last one set:
    // after the "out.prn" case the native flag has to be false again for RTF.
    EXPECT_EQ(System.DoNativeOutput(), c.Native);
    EXPECT_EQ(System.FileRenderer(), c.Renderer);
  }

  // Without a file destination the name no longer matters: OK is enabled and the system's file
  // name is emptied, although "out.doc" was accepted just before.
  Form->PrinterRB->Click();
  EXPECT_TRUE(Form->bbtnOK->Enabled());
  EXPECT_FALSE(Form->editFileName->Enabled());
  Form->bbtnOK->Click();
  EXPECT_EQ(System.ReportDest(), rdPrinter);
  EXPECT_EQ(System.OutputFileName(), "");
}

TEST_F(RpFormSetup, FromPreviewThePageRangeReachesThePrinterRenderer)
{
  TRvRenderPrinter printer(nullptr);
  printer.PageCount = 12;
  // FirstPage 4 and Selection "7" play the part of an earlier choice. The window must ignore them
  // and offer the whole report, with "1-12" built from PageCount.
  printer.FirstPage = 4;
  printer.Selection = "7";
  Form->FromPreview = true;
  Form->PrinterRender = &printer;
  ShowForm();
  EXPECT_EQ(Form->PageControl1->ActivePage(), Form->TabSheet2);
  EXPECT_EQ(Form->SelectionED->Text(), "1-12");
  EXPECT_EQ(Form->ToED->Text(), "12");
  EXPECT_EQ(Form->FromED->Text(), "1");
  EXPECT_FALSE(Form->FromED->Visible());

  // All: the range is reset whatever it was.
  Form->bbtnOK->Click();
  EXPECT_EQ(printer.FirstPage, 1);
  EXPECT_EQ(printer.LastPage, 9999);
  EXPECT_EQ(printer.Selection, "");

  Form->PagesRB->Click();
  EXPECT_TRUE(Form->FromED->Visible());
  EXPECT_FALSE(Form->SelectionED->Visible());
  Form->FromED->SetText("3");
  Form->ToED->SetText("5");
  Form->CopiesED->SetText("2");
  Form->CollateCK->SetChecked(true);
  Form->DuplexCK->SetChecked(true);
  Form->bbtnOK->Click();
  EXPECT_EQ(printer.FirstPage, 3);
  // With Pages chosen, the two boxes replace the 1 and 9999 that the All choice wrote before.
  EXPECT_EQ(printer.LastPage, 5);
  EXPECT_EQ(printer.Copies, 2);
  EXPECT_TRUE(printer.Collate);
  // The check box knows only on and off, and on arrives as dupVertical. The copies go to two
  // places, the renderer and the system's printer settings.
  EXPECT_EQ(printer.Duplex, dupVertical);
  EXPECT_EQ(System.SystemPrinter()->Copies, 2);

  // A to-box that is no integer: the conversion error, and the window stays open.
  Form->SetModalResult(mrNone);
  Form->ToED->SetText("");
  EXPECT_THROW(Form->bbtnOK->Click(), EConvertError);
  // The earlier OK clicks left a result in the form, which is why it was set back before this one.
  // Still finding mrNone shows that the failed click accepted nothing.
  EXPECT_EQ(Form->ModalResult(), mrNone);

  // The To box was left empty above, and now OK does not object: with Selection chosen the range
  // goes back to 1 and 9999 and the typed text alone picks the pages.
  Form->SelectionRB->Click();
  EXPECT_TRUE(Form->SelectionED->Visible());
  EXPECT_TRUE(Form->SelectionED->Enabled());
  Form->SelectionED->SetText("2,4-5");
  Form->bbtnOK->Click();
  EXPECT_EQ(printer.Selection, "2,4-5");
  EXPECT_EQ(printer.FirstPage, 1);
  EXPECT_EQ(printer.LastPage, 9999);
}

TEST_F(RpFormSetup, SetupRunsThePrinterSetupDialogAndRefreshesTheLabel)
{
  TRecordedPrinter ink;
  ink.Name = "Ink";
  Backend->AddPrinter(ink);
  // The device is freed after the printer is added, so that none made before "Ink" existed stays
  // in use. "Laser" remains the default, as the label shows.
  FreeGlobalDevice();
  ShowForm();
  EXPECT_EQ(Form->PrinterLabel->Caption(), "Laser");
  TScriptedPrinterSetup dialog;
  TDevMode devMode;
  ASSERT_TRUE(Backend->DefaultDevMode("Ink", devMode));
  // The answer is queued before the click that opens the dialog, one answer for each time it is
  // shown.
  dialog.Answer("Ink", devMode);
  Form->SetupBB->Click();
  EXPECT_EQ(dialog.Shown().size(), 1u);
  EXPECT_EQ(Form->PrinterLabel->Caption(), "Ink");
  // Before a report runs the paper may be chosen; from the preview the pages are laid out and
  // print on their own paper, so the dialog shows it and offers none.
  EXPECT_TRUE(dialog.Shown()[0].FixedPaper.empty());
  // Changed while the window is already open: the flag is looked at when the setup button is
  // clicked, so the form need not be shown again.
  Form->FromPreview = true;
  dialog.Answer("Ink", devMode);
  Form->SetupBB->Click();
  ASSERT_EQ(dialog.Shown().size(), 2u);
  EXPECT_FALSE(dialog.Shown()[1].FixedPaper.empty());
  // Keeps a device set up here, with "Ink" chosen, from being met by a later test.
  FreeGlobalDevice();
}

TEST_F(RpFormSetup, NumberBoxesDropWhatTheyDoNotTake)
{
  Form->FromPreview = true;
  TRvRenderPrinter printer(nullptr);
  Form->PrinterRender = &printer;
  ShowForm();
  Form->PagesRB->Click();
  // Unwanted keys are dropped one at a time and the rest stay in order. Copies and From take
  // digits, so "1a2.-" leaves "12". The selection box takes commas and hyphens too, so "1-3,x5;7"
  // loses only the x and the semicolon.
  Type(Form->CopiesED, "1a2.-");
  EXPECT_EQ(Form->CopiesED->Text(), "12");
  Type(Form->FromED, "x3,");
  EXPECT_EQ(Form->FromED->Text(), "3");
  Form->SelectionRB->Click();
  Type(Form->SelectionED, "1-3,x5;7");
  EXPECT_EQ(Form->SelectionED->Text(), "1-3,57");

  // Ctrl+A selects what a box holds, so that typing replaces it.
  Form->PagesRB->Click();
  for (TCustomEdit* edit : {Form->CopiesED, Form->FromED, Form->ToED}) {
    edit->SetText("1");
    edit->SetFocus();
    // If the key filter swallowed Ctrl+A, the 3 would join the 1 already there and the box would
    // hold two digits.
    QTest::keyClick(edit->Widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit->Widget(), "3");
    EXPECT_EQ(edit->Text(), "3") << edit->Name();
  }
}

// Pages the report does not have are refused before a print job is made, with the window left
// open for a better choice; a range that starts inside the report is taken.
TEST_F(RpFormSetup, APageChoiceOutsideTheReportIsRefused)
{
  TRvRenderPrinter printer(nullptr);
  printer.PageCount = 3;
  Form->FromPreview = true;
  Form->PrinterRender = &printer;
  ShowForm();
  // From doubles as the selection text when Selection is true. With 3 pages, 4-6 starts past the
  // end, 0-2 starts before page 1 and 3-2 runs backwards, so all are refused, while 2-9 starts
  // inside and is taken. "7,9" names no page of the report, but "2,8" and "even" both include page
  // 2.
  struct Case {
    bool Selection;
    const char* From;
    const char* To;
    bool Refused;
  } cases[] = {
      {false, "4", "6", true}, {false, "0", "2", true}, {false, "3", "2", true}, {false, "2", "9", false},
      {true, "5-9", "", true}, {true, "7,9", "", true}, {true, "2,8", "", false}, {true, "even", "", false},
  };
  for (const Case& c : cases) {
    // The renderer and the modal result are reset for each case, so that the checks after a
    // refusal speak of this click and not of an accepted case before it.
    printer.FirstPage = 1;
    printer.LastPage = 9999;
    printer.Selection = "";
    Form->SetModalResult(mrNone);
    if (c.Selection) {
      Form->SelectionRB->Click();
      Form->SelectionED->SetText(c.From);
    } else {
      Form->PagesRB->Click();
      Form->FromED->SetText(c.From);
      Form->ToED->SetText(c.To);
    }
    if (c.Refused) {
      // Caught by hand because the message is checked too: it has to tell the user how many pages
      // there are. Getting as far as ADD_FAILURE means that OK took the range.
      try {
        Form->bbtnOK->Click();
        ADD_FAILURE() << c.From << "-" << c.To << " was taken";
      } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("it has 3 pages"), AnsiString::npos) << e.Message();
      }
      EXPECT_EQ(Form->ModalResult(), mrNone);
      EXPECT_EQ(printer.Selection, "");
      EXPECT_EQ(printer.FirstPage, 1);
    } else {
      EXPECT_NO_THROW(Form->bbtnOK->Click()) << c.From << "-" << c.To;
    }
  }
}

}  // namespace
}  // namespace ampwise
