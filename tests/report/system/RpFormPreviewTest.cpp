// The preview window inside a run: page and zoom commands with their keys and enabled states, the
// page and zoom boxes, Go to Page, Save As, Print from the preview, Open, and the modeless wait.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SystemFixtures.h"
#include "tests/support/FifoWatchdog.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/InputQuery.h"
#include "platform/gui/ScriptedServices.h"
#include "report/output/RpFormPreview.h"
#include "report/output/RpFormSetup.h"
#include "report/render/RpRenderHTML.h"
#include "report/render/RpRenderRTF.h"
#include "report/render/RpRenderText.h"

namespace ampwise {
namespace {

using test::PageTexts;
using test::ReadWholeFile;
using test::StreamBytes;

// Opens the real preview window through TRvSystem::Execute and works it as a user would, by keys,
// mouse clicks, actions and direct calls. RunPreview queues an answer with Modal, so when Execute
// brings up the modal window it is handed to the test's lambda, which runs while Execute is still
// on the stack. File, input and options dialogs get scripted answers too, and these must be queued
// before the command that asks for them. Results are read from the status bar, the edit boxes, the
// files written and the print jobs recorded by Backend. System outlives the window, so its
// snapshot can still be checked after the preview has closed.
class RpFormPreview : public test::SystemWindowsTest {
protected:
  // Runs a report of `pages` pages to the modal preview and hands the window to `act`.
  void Preview(int pages, const std::function<void(TDedaPreviewForm&)>& act)
  {
    System = MakeSystem(pages);
    System->TitlePreview = "Report Preview";
    RunPreview(act);
  }

  void RunPreview(const std::function<void(TDedaPreviewForm&)>& act)
  {
    // Has to be queued before Execute, which opens the window and returns only after the answer
    // has been given.
    Modal.Answer([&, act](TCustomForm& form) {
      // A cast to a reference throws when another form turns up first, so a wrong window cannot
      // pass unnoticed.
      auto& preview = dynamic_cast<TDedaPreviewForm&>(form);
      // The scripted answer stands in for the modal loop, so the window is shown and hidden by
      // hand here.
      preview.Show();
      // Focus changes and key presses need an active window, and the tests of the edit boxes
      // depend on focus moving.
      QApplication::setActiveWindow(preview.Widget());
      Application->ProcessMessages();
      act(preview);
      preview.Hide();
      return mrCancel;
    });
    System->Execute();
  }

  // Sends the key to the scroll box itself, whichever control has the focus.
  static void Key(TDedaPreviewForm& p, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QTest::keyClick(p.ScrollBox1->Widget(), static_cast<Qt::Key>(key), modifiers);
  }
  static void Char(TDedaPreviewForm& p, char c)
  {
    QTest::keyClick(p.ScrollBox1->Widget(), c);
  }

  std::unique_ptr<TRvSystem> System;
  TScriptedModalForms Modal;
};

TEST_F(RpFormPreview, PageAndZoomCommandsByKey)
{
  struct Step {
    const char* Name;
    std::function<void(TDedaPreviewForm&)> Do;
    const char* Status;
    const char* Zoom;
  };
  TScriptedInputQuery query;
  // The answers are used in order: the first Ctrl+G step gets 3 and the second gets x, which is no
  // number and leaves the page as it is.
  query.Answer("3");
  query.Answer("x");
  // The steps form a chain, each starting from the page and zoom the one before it left. Moving or
  // adding a step changes what the later ones expect.
  const std::vector<Step> steps = {
      {"start", [](TDedaPreviewForm&) {}, "Page 1 of 5", "100.0"},
      {"Ctrl+End", [](TDedaPreviewForm& p) { Key(p, Qt::Key_End, Qt::ControlModifier); }, "Page 5 of 5", "100.0"},
      {"n on the last", [](TDedaPreviewForm& p) { Char(p, 'n'); }, "Page 5 of 5", "100.0"},
      {"p", [](TDedaPreviewForm& p) { Char(p, 'p'); }, "Page 4 of 5", "100.0"},
      {"Ctrl+Home", [](TDedaPreviewForm& p) { Key(p, Qt::Key_Home, Qt::ControlModifier); }, "Page 1 of 5", "100.0"},
      {"p on the first", [](TDedaPreviewForm& p) { Char(p, 'p'); }, "Page 1 of 5", "100.0"},
      {"n", [](TDedaPreviewForm& p) { Char(p, 'n'); }, "Page 2 of 5", "100.0"},
      {"+", [](TDedaPreviewForm& p) { Char(p, '+'); }, "Page 2 of 5", "110.0"},
      {"-", [](TDedaPreviewForm& p) { Char(p, '-'); }, "Page 2 of 5", "100.0"},
      {"e", [](TDedaPreviewForm& p) { Char(p, 'E'); }, "Page 5 of 5", "100.0"},
      {"b", [](TDedaPreviewForm& p) { Char(p, 'b'); }, "Page 1 of 5", "100.0"},
      {"q is swallowed", [](TDedaPreviewForm& p) { Char(p, 'q'); }, "Page 1 of 5", "100.0"},
      {"Ctrl+PgDn", [](TDedaPreviewForm& p) { Key(p, Qt::Key_PageDown, Qt::ControlModifier); }, "Page 2 of 5", "100.0"},
      {"Ctrl+G 3", [](TDedaPreviewForm& p) { Key(p, Qt::Key_G, Qt::ControlModifier); }, "Page 3 of 5", "100.0"},
      {"Ctrl+G no number", [](TDedaPreviewForm& p) { Key(p, Qt::Key_G, Qt::ControlModifier); }, "Page 3 of 5", "100.0"},
      {"Ctrl+PgUp", [](TDedaPreviewForm& p) { Key(p, Qt::Key_PageUp, Qt::ControlModifier); }, "Page 2 of 5", "100.0"},
  };
  Preview(5, [&](TDedaPreviewForm& p) {
    EXPECT_EQ(p.Caption(), "Report Preview");
    for (const Step& step : steps) {
      SCOPED_TRACE(step.Name);
      step.Do(p);
      Application->ProcessMessages();
      EXPECT_EQ(p.sbarMain->SimpleText(), step.Status);
      EXPECT_EQ(p.ZoomEdit->Text(), step.Zoom);
      const int page = p.RvRenderPreview()->CurrentPage();
      EXPECT_EQ(p.PageEdit->Text(), std::to_string(page));
      EXPECT_EQ(p.PageLabel->Caption(), "of 5");
      // On page 1 the two backward actions are off and on page 5 the two forward ones; on the
      // pages between, all four are on.
      EXPECT_EQ(p.actnPage_First->Enabled(), page > 1);
      EXPECT_EQ(p.actnPage_Previous->Enabled(), page > 1);
      EXPECT_EQ(p.actnPage_Next->Enabled(), page < 5);
      EXPECT_EQ(p.actnPage_Last->Enabled(), page < 5);
    }
    ASSERT_EQ(query.Shown().size(), 2u);
    EXPECT_EQ(query.Shown()[0].Caption, "Go to Page");
    EXPECT_EQ(query.Shown()[0].Prompt, "Enter page to move to:");
    // The prompt offers the current page: the Ctrl+PgDn step before the first Ctrl+G had moved to
    // page 2.
    EXPECT_EQ(query.Shown()[0].Value, "2");
  });
}

TEST_F(RpFormPreview, OnePageReportStaysPut)
{
  Preview(1, [&](TDedaPreviewForm& p) {
    // Every lambda has a type of its own, so they are wrapped in std::function to share one list.
    for (auto act : {std::function<void()>([&] { Char(p, 'n'); }), std::function<void()>([&] { Char(p, 'p'); }),
                     std::function<void()>([&] { p.actnPage_Next->Execute(); }),
                     std::function<void()>([&] { p.actnPage_Previous->Execute(); }),
                     std::function<void()>([&] { Key(p, Qt::Key_PageDown); })}) {
      act();
      EXPECT_EQ(p.sbarMain->SimpleText(), "Page 1 of 1");
    }
  });
}

TEST_F(RpFormPreview, ScrollKeysMoveTheBarAndCrossPages)
{
  Preview(3, [&](TDedaPreviewForm& p) {
    // Enlarges the page beyond the window; without a scroll range the keys below would have
    // nothing to move.
    p.RvRenderPreview()->SetZoomFactor(200);
    Application->ProcessMessages();
    TScrollBox& box = *p.ScrollBox1;
    const int range = box.ScrollRange(sbVertical);
    ASSERT_GT(range, 0);
    auto y = [&] { return box.ScrollPosition(sbVertical); };
    auto page = [&] { return p.RvRenderPreview()->CurrentPage(); };

    // Without Ctrl, End and Home move within the page; with Ctrl they change the page.
    Key(p, Qt::Key_End);
    EXPECT_EQ(y(), range);
    EXPECT_EQ(page(), 1);
    Key(p, Qt::Key_Home);
    EXPECT_EQ(y(), 0);
    Key(p, Qt::Key_Down);
    EXPECT_GT(y(), 0);
    Key(p, Qt::Key_Up);
    EXPECT_EQ(y(), 0);
    // Page Down until the page ends moves on to the next page's top.
    int presses = 0;
    // The number of presses depends on the window's height, so it is not fixed; the limit of 100
    // ends the loop if the page never changes.
    while (page() == 1 && presses++ < 100)
      Key(p, Qt::Key_PageDown);
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(y(), 0);
    // Page Up at the top goes back to the previous page's end.
    Key(p, Qt::Key_PageUp);
    EXPECT_EQ(page(), 1);
    // The range is asked for again because it belongs to the page now shown.
    EXPECT_EQ(y(), box.ScrollRange(sbVertical));
    // With Alt the keys do nothing.
    Key(p, Qt::Key_Home, Qt::AltModifier);
    EXPECT_EQ(y(), box.ScrollRange(sbVertical));
    // On the last page Page Down stops at its end.
    Key(p, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End leads to the last page, and Home then makes sure that there is a way to scroll
    // down.
    Key(p, Qt::Key_Home);
    for (int i = 0; i < 100 && y() < box.ScrollRange(sbVertical); ++i)
      Key(p, Qt::Key_PageDown);
    // One press more at the very end, where there is no next page to go to.
    Key(p, Qt::Key_PageDown);
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(y(), box.ScrollRange(sbVertical));
  });
}

TEST_F(RpFormPreview, ZoomAndPageBoxes)
{
  Preview(5, [&](TDedaPreviewForm& p) {
    struct Case {
      const char* Typed;
      const char* Shown;
      double Zoom;
    };
    // The cases run in order on one window. 250 is cut to 200 and 5 raised to 10; abc stays in the
    // box as typed while the zoom keeps the 10 of the case before.
    for (const Case& c : {Case{"250", "200.0", 200}, Case{"5", "10.0", 10}, Case{"abc", "abc", 10}, Case{"55.5", "55.5", 55.5}}) {
      SCOPED_TRACE(c.Typed);
      // The box is applied when it loses the focus, so it must have it first.
      p.ZoomEdit->SetFocus();
      p.ZoomEdit->SetText(c.Typed);
      p.PageEdit->SetFocus();  // leaving the zoom box applies it; what is no number is ignored
      EXPECT_EQ(p.ZoomEdit->Text(), c.Shown);
      EXPECT_EQ(p.RvRenderPreview()->ZoomFactor(), c.Zoom);
    }
    // One decimal place at most, a point in every locale; digits reach the page box.
    p.ZoomEdit->SetFocus();
    p.ZoomEdit->SetText("");
    // Typed key by key, since the filter works on key presses: the 5 would be a second decimal and
    // is refused.
    QTest::keyClicks(p.ZoomEdit->Widget(), "1.25");
    EXPECT_EQ(p.ZoomEdit->Text(), "1.2");
    p.PageEdit->SetFocus();
    p.PageEdit->SetText("");
    QTest::keyClicks(p.PageEdit->Widget(), "4.");
    EXPECT_EQ(p.PageEdit->Text(), "4");
    // Return applies the page without leaving the box.
    QTest::keyClick(p.PageEdit->Widget(), Qt::Key_Return);
    EXPECT_EQ(p.sbarMain->SimpleText(), "Page 4 of 5");
    // The box then selects its whole text, here the single character 4, so the next digit typed
    // replaces it.
    EXPECT_EQ(p.PageEdit->SelLength(), 1);
    // SetText gets past the key filter, so this reaches the check made on leaving the box, which
    // keeps page 4.
    p.PageEdit->SetText("x");
    p.ZoomEdit->SetFocus();
    EXPECT_EQ(p.RvRenderPreview()->CurrentPage(), 4);
  });
}

TEST_F(RpFormPreview, SystemSettingsOverTheWindowsDefaults)
{
  // Made here and not through Preview, because the settings and handlers must be in place before
  // the report runs.
  System = MakeSystem(2);
  System->SystemPreview()->SetZoomFactor(150);
  System->SystemPreview()->MarginPercent = 1;
  TObject* setupSender = nullptr;
  TObject* showSender = nullptr;
  System->OnPreviewSetup = [&](TObject* sender) { setupSender = sender; };
  System->OnPreviewShow = [&](TObject* sender) { showSender = sender; };
  RunPreview([&](TDedaPreviewForm& p) {
    EXPECT_EQ(p.RvRenderPreview()->ShadowDepth(), 0);
    EXPECT_EQ(p.RvRenderPreview()->MarginPercent, 1);
    EXPECT_EQ(p.ZoomEdit->Text(), "150.0");
    // The handlers were set on System but receive the window's own renderer as sender.
    EXPECT_EQ(setupSender, p.RvRenderPreview());
    EXPECT_EQ(showSender, p.RvRenderPreview());
    EXPECT_EQ(p.Width(), 615);
    EXPECT_EQ(p.Height(), 450);
  });
}

TEST_F(RpFormPreview, SaveAsCopiesTheSnapshotOrExports)
{
  // The renderer has to exist before the dialog opens, as the list of renderers and the filter
  // text are made from the active ones.
  TRvRenderText text(nullptr);
  TScriptedFileDialogs dialogs;
  Preview(3, [&](TDedaPreviewForm& p) {
    // Leaves the first page, so that the check of the status below can show that saving does not
    // move the preview.
    Char(p, 'n');
    TStringList renderers;
    ListActiveRenderers(renderers);
    const int textIndex = renderers.IndexOfObject(&text);
    ASSERT_GE(textIndex, 0);
    dialogs.Answer(Temp.File("copy.ndr"), 1);
    // Filter entries count from 1 and the first is the snapshot format, so the renderer at index 0
    // is entry 2.
    dialogs.Answer(Temp.File("copy.txt"), textIndex + 2);
    p.actnFile_Save->Execute();
    p.actnFile_Save->Execute();
    EXPECT_EQ(dialogs.Shown()[0].Filter, "Deda Snapshot Files (*.ndr)|*.ndr|" + BuildRenderFilter());
    EXPECT_EQ(ReadWholeFile(Temp.File("copy.ndr")), StreamBytes(*System->SystemFiler()->Stream()));
    EXPECT_EQ(p.sbarMain->SimpleText(), "Page 2 of 3");

    // A second renderer exports the same snapshot directly, which gives the text that Save As
    // should have written.
    TRvRenderText again(nullptr);
    TStream& snapshot = *System->SystemFiler()->Stream();
    // Reading the snapshot for the comparison above moves its position, so rendering is set back
    // to the start.
    snapshot.SetPosition(0);
    again.RenderToFile(&snapshot, Temp.File("again.txt"));
    EXPECT_EQ(ReadWholeFile(Temp.File("copy.txt")), ReadWholeFile(Temp.File("again.txt")));
  });
}

// The button of the tool bar that runs `action`.
TToolButton* ButtonOf(TDedaPreviewForm& p, TAction* action)
{
  // Controls that are not tool buttons are passed over; an action without a button gives null,
  // which the caller checks.
  for (int i = 0; i < p.ToolBar1->ControlCount(); ++i)
    if (auto* button = dynamic_cast<TToolButton*>(p.ToolBar1->Controls(i)); button && button->Action() == action)
      return button;
  return nullptr;
}

TEST_F(RpFormPreview, ToolBarButtonsActOncePerMouseClick)
{
  struct Step {
    const char* Name;
    // A pointer to member lets the table name an action before any window exists; it is joined to
    // the window in the loop below.
    TAction* TDedaPreviewForm::*Action;
    const char* Status;
    const char* Zoom;
  };
  // Next stands here twice because a click that acted twice would already show page 3 at the first
  // step.
  const Step steps[] = {
      {"Next", &TDedaPreviewForm::actnPage_Next, "Page 2 of 5", "100.0"},
      {"Next", &TDedaPreviewForm::actnPage_Next, "Page 3 of 5", "100.0"},
      {"Last", &TDedaPreviewForm::actnPage_Last, "Page 5 of 5", "100.0"},
      {"Previous", &TDedaPreviewForm::actnPage_Previous, "Page 4 of 5", "100.0"},
      {"First", &TDedaPreviewForm::actnPage_First, "Page 1 of 5", "100.0"},
      {"Zoom In", &TDedaPreviewForm::actnZoom_In, "Page 1 of 5", "110.0"},
      {"Zoom Out", &TDedaPreviewForm::actnZoom_Out, "Page 1 of 5", "100.0"},
  };
  TScriptedFileDialogs dialogs;
  TScriptedMessageBox boxes;
  Preview(5, [&](TDedaPreviewForm& p) {
    auto click = [&p](TAction* action) {
      TToolButton* button = ButtonOf(p, action);
      // ASSERT leaves only this lambda, not the test, so the steps that follow still run.
      ASSERT_NE(button, nullptr) << action->Name();
      QWidget* widget = button->Widget();
      QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
      Application->ProcessMessages();
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.Name);
      click(p.*step.Action);
      EXPECT_EQ(p.sbarMain->SimpleText(), step.Status);
      EXPECT_EQ(p.ZoomEdit->Text(), step.Zoom);
    }

    // The dialogs are cancelled: each shows once.
    click(p.actnFile_Save);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    click(p.actnFile_Open);
    // The list of shown dialogs keeps growing, so 2 means one from Save and one from Open.
    EXPECT_EQ(dialogs.Shown().size(), 2u);

    // A backend with no printers, in place until the guard goes at the end of the lambda. The
    // global device is freed before the click so that it is made anew from this backend, and again
    // afterwards so that none made from it outlives the guard.
    TPrinterBackendGuard none(std::make_unique<TRecordingPrinterBackend>());
    FreeGlobalDevice();
    click(p.actnFile_Print);
    FreeGlobalDevice();
    EXPECT_EQ(boxes.Shown().size(), 1u);
  });
}

TEST_F(RpFormPreview, SaveAsNamesTheFileAfterItsFormat)
{
  TRvRenderHTML html(nullptr);
  TRvRenderRTF rtf(nullptr);
  TRvRenderText text(nullptr);
  TScriptedFileDialogs dialogs;
  Preview(2, [&](TDedaPreviewForm& p) {
    TStringList renderers;
    ListActiveRenderers(renderers);
    // IndexOfObject gives -1 for a renderer that is not listed, which becomes 1 here, so the
    // checks for at least 2 catch it.
    const int htmlEntry = renderers.IndexOfObject(&html) + 2;
    const int textEntry = renderers.IndexOfObject(&text) + 2;
    ASSERT_GE(htmlEntry, 2);
    ASSERT_GE(textEntry, 2);
    // The HTML exporter writes one file per page, numbered before the extension.
    dialogs.Answer(Temp.File("hotel"), htmlEntry);
    // The extension typed wins over the chosen filter entry: this file becomes RTF although the
    // entry says HTML.
    dialogs.Answer(Temp.File("hotel-ext.rtf"), htmlEntry);
    // The same the other way: the snapshot entry is chosen, but the extension asks for text, in
    // any case of letters.
    dialogs.Answer(Temp.File("notes.TXT"), 1);
    dialogs.Answer(Temp.File("copy.ndr"), textEntry);
    for (int i = 0; i < 4; ++i)
      p.actnFile_Save->Execute();
    // A name without an extension takes that of the chosen format, and the page number goes before
    // it. rfind at position 0 tests how the file begins.
    EXPECT_EQ(ReadWholeFile(Temp.File("hotel1.html")).rfind("<HTML>", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(Temp.File("hotel2.html")));
    EXPECT_EQ(ReadWholeFile(Temp.File("hotel-ext.rtf")).rfind("{\\rtf", 0), 0u);
    EXPECT_NE(ReadWholeFile(Temp.File("notes.TXT")).find("page2"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(Temp.File("copy.ndr")), StreamBytes(*System->SystemFiler()->Stream()));
    std::vector<std::string> files;
    // Entries whose names begin with RV are left out, so the list holds just what the four saves
    // wrote.
    for (const auto& entry : std::filesystem::directory_iterator(Temp.Path()))
      if (entry.path().filename().string().find("RV") != 0)
        files.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"copy.ndr", "hotel-ext.rtf", "hotel1.html", "hotel2.html", "notes.TXT"}));
  });
}

TEST_F(RpFormPreview, PrintFromThePreview)
{
  // The device makes one copy at a time, so the two copies asked for below have to come out as two
  // jobs.
  SetMaxCopies(1);
  TObject* printedBy = nullptr;
  Preview(5, [&](TDedaPreviewForm& p) {
    System->OnAfterPreviewPrint = [&](TObject* sender) { printedBy = sender; };
    // The window is already open when the handler is set on System, so it is passed on to the
    // window by hand.
    p.AfterPreviewPrintEvent = System->OnAfterPreviewPrint;
    // Queued while the preview's own answer is still running; the next modal form is the options
    // window.
    Modal.Answer([](TCustomForm& form) {
      auto& setup = dynamic_cast<TRPSetupForm&>(form);
      setup.Show();
      // The selection starts out as the whole report.
      EXPECT_EQ(setup.SelectionED->Text(), "1-5");
      setup.PagesRB->Click();
      setup.FromED->SetText("2");
      setup.ToED->SetText("3");
      setup.CopiesED->SetText("2");
      setup.bbtnOK->Click();
      setup.Hide();
      // The click on OK has set the modal result, which goes back as if the modal loop had ended.
      return setup.ModalResult();
    });
    Key(p, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(printedBy, p.RvRenderPrinter());
    EXPECT_TRUE(p.RvRenderPrinter()->UseOwnSettings);

    // Cancelled: nothing more.
    printedBy = nullptr;
    Modal.Answer(mrCancel);
    p.FilePrint();
    EXPECT_EQ(printedBy, nullptr);
  });
  ASSERT_EQ(Backend->Jobs().size(), 2u);
  for (const TRecordedJob& job : Backend->Jobs()) {
    // Pages 2 to 3 in each of the two copies.
    EXPECT_EQ(job.Pages.size(), 2u);
    // A job must not ask the driver for copies as well, or two jobs of two copies would print
    // four.
    EXPECT_TRUE(!(job.DevMode.dmFields & DM_COPIES) || job.DevMode.dmCopies == 1);
  }
}

TEST_F(RpFormPreview, PrintRefusals)
{
  TScriptedMessageBox boxes;
  bool printed = false;
  Preview(2, [&](TDedaPreviewForm& p) {
    // Shared by all the cases below; none of them may reach the event that follows a finished
    // print.
    p.AfterPreviewPrintEvent = [&](TObject*) { printed = true; };
    // Not allowed from the preview: nothing at all.
    System->SystemOptions &= ~soAllowPrintFromPreview;
    p.FilePrint();
    System->SystemOptions |= soAllowPrintFromPreview;

    // A selection beyond the integer range: its error, and no job left open.
    Modal.Answer([](TCustomForm& form) {
      auto& setup = dynamic_cast<TRPSetupForm&>(form);
      setup.Show();
      setup.SelectionRB->Click();
      // Larger than 2147483647, the largest 32-bit integer, so the conversion raises.
      setup.SelectionED->SetText("99999999999");
      setup.bbtnOK->Click();
      setup.Hide();
      return setup.ModalResult();
    });
    EXPECT_THROW(p.FilePrint(), EConvertError);
    for (const TRecordedJob& job : Backend->Jobs())
      EXPECT_TRUE(job.Aborted || job.Ended);

    // A job failing at its second page prints nothing.
    Modal.Answer([](TCustomForm& form) {
      auto& setup = dynamic_cast<TRPSetupForm&>(form);
      setup.Show();
      setup.AllRB->Click();
      setup.bbtnOK->Click();
      setup.Hide();
      return setup.ModalResult();
    });
    // Counted afresh because the refused selection above may have left an aborted job in the list.
    const size_t before = Backend->Jobs().size();
    Backend->FailNext(TPrinterStep::EndPage, "paper jam");
    EXPECT_ANY_THROW(p.FilePrint());
    ASSERT_EQ(Backend->Jobs().size(), before + 1);
    // The failed pass must not leave its page selection behind for the next print.
    EXPECT_EQ(p.RvRenderPrinter()->Selection, "");
    EXPECT_TRUE(Backend->Jobs().back().Aborted);
    EXPECT_FALSE(Backend->Jobs().back().Ended);

    // No printer installed.
    TPrinterBackendGuard none(std::make_unique<TRecordingPrinterBackend>());
    FreeGlobalDevice();
    p.FilePrint();
    FreeGlobalDevice();
  });
  EXPECT_FALSE(printed);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].Text, "No printers installed!");
  // So neither the print that was not allowed nor the one without a printer opened an options
  // window.
  EXPECT_EQ(Modal.Shown().size(), 3u);  // the preview and two options windows
}

// The printer renderer keeps no pointer to the window's snapshot, which Open frees.
TEST_F(RpFormPreview, PrinterRendererLetsGoOfTheSnapshotAfterPrinting)
{
  test::WriteWholeFile(Temp.File("other.ndr"), test::PagedStream(4));
  TScriptedFileDialogs dialogs;
  dialogs.Answer(Temp.File("other.ndr"));
  System = MakeSystem(3);
  System->SystemFiler()->StreamMode = smTempFile;  // the window plays its own file stream
  // FilePrint then prints without the options window, which is why no answer is queued for one.
  System->SystemSetups &= ~ssAllowPreviewSetup;
  TStream* seenBySender = nullptr;
  RunPreview([&](TDedaPreviewForm& p) {
    TRvRenderPrinter& printer = *p.RvRenderPrinter();
    // Looks at the stream while the event runs, when the renderer still holds it; afterwards the
    // pointer is only compared with null.
    p.AfterPreviewPrintEvent = [&](TObject* sender) { seenBySender = static_cast<TRvRenderPrinter*>(sender)->InputStream(); };
    p.FilePrint();
    EXPECT_NE(seenBySender, nullptr);
    EXPECT_EQ(printer.InputStream(), nullptr);

    // Also when a pass fails.
    Backend->FailNext(TPrinterStep::EndPage, "paper jam");
    // The stream has to be let go on the way out of an exception too, not just after a finished
    // job.
    EXPECT_ANY_THROW(p.FilePrint());
    EXPECT_EQ(printer.InputStream(), nullptr);

    p.actnFile_Open->Execute();
    EXPECT_EQ(p.sbarMain->SimpleText(), "Page 1 of 4");
    const size_t jobs = Backend->Jobs().size();
    // With no stream to read from, the call must start no job, even though the snapshot it once
    // printed has been replaced.
    printer.RenderPage(0);
    EXPECT_EQ(Backend->Jobs().size(), jobs);
  });
  // The finished print and the one that failed; RenderPage added none.
  EXPECT_EQ(Backend->Jobs().size(), 2u);
}

TEST_F(RpFormPreview, OpenShowsAnotherFileAndKeepsTheSystemsSnapshot)
{
  const std::string other = test::PagedStream(7);
  test::WriteWholeFile(Temp.File("other.ndr"), other);
  TScriptedFileDialogs dialogs;
  dialogs.Answer(Temp.File("other.ndr"));
  // The caption after Open is made of the application title and the file name without its folder.
  Application->SetTitle("Ampwise");
  Preview(2, [&](TDedaPreviewForm& p) {
    p.actnFile_Open->Execute();
    EXPECT_EQ(p.Caption(), "Ampwise - [ other.ndr ]");
    EXPECT_EQ(p.sbarMain->SimpleText(), "Page 1 of 7");
  });
  // Open changes only what the window shows: the system still holds the two pages of its own
  // report.
  EXPECT_EQ(PageTexts(*System->SystemFiler()->Stream()), (std::vector<std::string>{"page1", "page2"}));
}

// Open of a FIFO is refused at once and the window keeps its pages. Should it wait for a writer all
// the same, a helper thread opens the FIFO after a few seconds, so that the test fails instead of
// hanging.
TEST_F(RpFormPreview, OpenRefusesAFifoWithoutWaiting)
{
  const std::string fifo = Temp.File("pipe.ndr");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TScriptedFileDialogs dialogs;
  dialogs.Answer(fifo);
  // Has to be running before the open starts, since a blocked open would leave no chance to start
  // it.
  test::TFifoWatchdog watchdog(fifo);
  Preview(2, [&](TDedaPreviewForm& p) {
    try {
      // Called directly and not through the action, so that the exception arrives at the catch
      // below.
      p.FileOpen();
      ADD_FAILURE() << "opened";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file " + fifo + ": Not a regular file");
    }
    watchdog.Stop();  // the open is over: closing the preview may take its time
    EXPECT_EQ(p.sbarMain->SimpleText(), "Page 1 of 2");
  });
  // The call inside the preview has already ended the watch; this one asks whether the helper had
  // to open the FIFO.
  EXPECT_FALSE(watchdog.Stop()) << "Open waited for a writer";
}

TEST_F(RpFormPreview, ModelessPreviewIsWaitedForUntilClosed)
{
  System = MakeSystem(2);
  // Without this flag the window does not pass through Modal, so RunPreview cannot be used and the
  // test has to find the window itself.
  System->SystemOptions &= ~soPreviewModal;
  System->SystemPreview()->FormState = wsMaximized;
  bool shown = false;
  // Goes through the top-level widgets of the application and returns null until a preview is
  // visible.
  auto shownPreview = []() -> TDedaPreviewForm* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<TDedaPreviewForm*>(TControl::FromWidget(w)); form && w->isVisible())
        return form;
    return nullptr;
  };
  // Set up before Execute, which does not return until the window is closed; the action runs from
  // inside that wait.
  test::WhenReady([&] { return shownPreview() != nullptr; }, [&] {
    TDedaPreviewForm* p = shownPreview();
    ASSERT_NE(p, nullptr);
    shown = p->WindowState() == wsMaximized;
    // 27 is the Escape character.
    Char(*p, 27);
    // A preview the key did not close is closed anyway, so the run cannot hang.
    if (p->Visible())
      p->Close();
  });
  System->Execute();
  // False as well if the action never ran, so this also shows that the window was found.
  EXPECT_TRUE(shown);
  EXPECT_TRUE(Modal.Shown().empty());
}

}  // namespace
}  // namespace ampwise
