/*
 * Tests the platform services both through scripted doubles and through the Qt implementations. A
 * scripted double answers from a queue and records each request it is shown, and it is reached
 * through the ordinary entry points, such as Execute, Clipboard() or ExecutePrintDialog, while the
 * double is alive. The Qt dialogs block in their own event loop, so a DialogDriver has to be
 * constructed before the call: its timer then fires inside that loop and closes the dialog.
 */
#include "platform/gui/Services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <unistd.h>

#include "platform/gui/Application.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/ScriptedServices.h"

namespace ampwise {
namespace {

// Hands the next modal dialog of type T that comes up to `act`, from the loop the dialog runs.
template <class T>
class DialogDriver {
public:
  explicit DialogDriver(std::function<void(T&)> act)
  {
    // The connection ends when FTimer is destroyed with the driver, so the captured this cannot
    // dangle.
    QObject::connect(&FTimer, &QTimer::timeout, [this, act] {
      // The cast gives null both when no modal widget is up and when it is of another type, so
      // early ticks do nothing and the timer tries again.
      if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
        // Stopped before act runs, so that an event loop entered by act cannot hand it the same
        // dialog a second time.
        FTimer.stop();
        Seen = true;
        act(*dialog);
      }
    });
    FTimer.start(10);
  }
  // Stays false when no dialog of type T came up, which lets a test tell an accepted dialog from
  // one that was never shown.
  bool Seen = false;

private:
  QTimer FTimer;
};

TEST(FileDialogs, RequestCarriesTheOptionsAndTheAnswerComesBack)
{
  TScriptedFileDialogs dialogs;
  TSaveDialog save(nullptr);
  save.SetFilter("Files|*.bxq|Templates|*.bxw");
  save.SetDefaultExt("bxc");
  save.SetOptions(ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing);
  // One answer is queued for four Execute calls; the three that follow find the queue empty and
  // return false.
  dialogs.Answer("/home/user/Angebot.bxw", 2);
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), "/home/user/Angebot.bxw");
  EXPECT_EQ(save.FilterIndex(), 2);

  TOpenDialog open(nullptr);
  open.SetFileName("previous.bxq");
  EXPECT_FALSE(open.Execute()) << "an empty queue cancels";
  EXPECT_EQ(open.FileName(), "previous.bxq");
  // The switch is static and so shared by all open dialogs; it is set back below, or later tests
  // would start in the current directory too.
  TOpenDialog::SetStartInCurrentDirectory(true);
  EXPECT_FALSE(open.Execute());
  open.SetInitialDir("/srv/sheets");
  EXPECT_FALSE(open.Execute());
  TOpenDialog::SetStartInCurrentDirectory(false);

  // Cancelled requests are recorded as well: one answered and three cancelled make four. The
  // assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(dialogs.Shown().size(), 4u);
  const TFileDialogRequest& first = dialogs.Shown()[0];
  EXPECT_EQ(first.Kind, TFileDialogRequest::fdSave);
  EXPECT_EQ(first.Filter, "Files|*.bxq|Templates|*.bxw");
  EXPECT_EQ(first.DefaultExt, "bxc");
  EXPECT_TRUE(first.Options & ofOverwritePrompt);
  EXPECT_EQ(dialogs.Shown()[1].Kind, TFileDialogRequest::fdOpen);
  EXPECT_EQ(dialogs.Shown()[1].InitialDir, "");
  EXPECT_EQ(dialogs.Shown()[2].InitialDir, QDir::currentPath().toStdString());
  // An explicit initial directory wins over the current-directory switch, which is still on for
  // this request.
  EXPECT_EQ(dialogs.Shown()[3].InitialDir, "/srv/sheets");
}

TEST(FileDialogs, QtDialogShowsTheFiltersAndAddsTheChosenEntrysExtension)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TFileDialogRequest request;
  request.Kind = TFileDialogRequest::fdSave;
  request.Filter = "Files|*.bxq|Templates|*.bxw;*.bxt";
  request.FilterIndex = 2;
  request.DefaultExt = "bxc";
  request.InitialDir = folder.path().toStdString();
  QStringList filters;
  QString selected;
  // The lambda may capture locals by reference because it runs inside the Execute call below,
  // while they are all alive.
  DialogDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    selected = dialog.selectedNameFilter();
    dialog.selectFile(folder.filePath("Angebot"));
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so
    // QFileDialog's own accept still runs.
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(QtFileDialogService().Execute(request));
  // Each pair of caption and patterns becomes one Qt filter, with the semicolons between patterns
  // turned into spaces.
  EXPECT_EQ(filters, (QStringList{"Files (*.bxq)", "Templates (*.bxw *.bxt)"}));
  EXPECT_EQ(selected, "Templates (*.bxw *.bxt)");
  // The first pattern of the chosen entry, not the default extension.
  EXPECT_EQ(request.FileName, folder.filePath("Angebot.bxw").toStdString());
  EXPECT_EQ(request.FilterIndex, 2);
}

TEST(Clipboard, QtClipboardConvertsAtTheEdgeAndDropsWhatTheCodePageLacks)
{
  IClipboardService& clipboard = QtClipboardService();
  // The byte 0x80 is the euro sign in Windows code page 1252, so Qt must hold U+20AC, which is E2
  // 82 AC in UTF-8.
  clipboard.SetAsText("Summe\t1.234,50 \x80\n");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Summe\t1.234,50 \xE2\x82\xAC\n"));
  // The literal is split because a b directly after \xA9 would be read as another hex digit.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("a\xCE\xA9" "b\xC3\xA9"));  // a Ω b é
  // The omega has no place in the code page and is dropped without a substitute, while é becomes
  // the single byte E9: four characters give three bytes.
  EXPECT_EQ(clipboard.AsText(), "ab\xE9");
  clipboard.Clear();
  EXPECT_FALSE(clipboard.HasText());

  // From here Clipboard() reaches the scripted object. Clear is counted separately and leaves no
  // entry among the written texts.
  TScriptedClipboard scripted;
  Clipboard()->Clear();
  Clipboard()->SetAsText("line\n");
  EXPECT_EQ(scripted.Written(), std::vector<AnsiString>{"line\n"});
  EXPECT_EQ(scripted.ClearCount(), 1);
  EXPECT_EQ(Clipboard()->AsText(), "line\n");
}

TEST(Shell, ScriptedShellRecordsTargets)
{
  TScriptedShell shell;
  ShellService().Open("Ampwise.pdf");
  ShellService().Open("mailto:support@example.org?Subject=Ampwise");
  EXPECT_EQ(shell.Opened(), (std::vector<std::string>{"Ampwise.pdf", "mailto:support@example.org?Subject=Ampwise"}));
}

TEST(PrintDialogs, ScriptedDoublesAnswerTheCoreHooks)
{
  TScriptedPrintDialog print;
  print.Answer("Label printer");
  // An answer with an output file turns on PrintToFile; the first answer, which has none, leaves
  // it off.
  print.Answer("", "/tmp/out.pdf");
  print.Cancel();
  TPrintDialogRequest request;
  request.PrinterName = "Office";
  EXPECT_TRUE(ExecutePrintDialog(request));
  EXPECT_EQ(request.PrinterName, "Label printer");
  EXPECT_FALSE(request.PrintToFile);
  EXPECT_TRUE(ExecutePrintDialog(request));
  EXPECT_TRUE(request.PrintToFile);
  EXPECT_EQ(request.OutputFileName, "/tmp/out.pdf");
  EXPECT_FALSE(ExecutePrintDialog(request));
  ASSERT_EQ(print.Shown().size(), 3u);
  // The record holds the request as it came in. The caller's own request has been overwritten with
  // the answers by now.
  EXPECT_EQ(print.Shown()[0].PrinterName, "Office");

  TScriptedPrinterSetup setup;
  TDevMode landscape;
  landscape.dmFields = DM_ORIENTATION;
  landscape.dmOrientation = DMORIENT_LANDSCAPE;
  setup.Answer("Label printer", landscape);
  TPrinterSetupRequest setupRequest;
  // The refusal must not use up the queued setup answer, since the next call still receives it.
  EXPECT_FALSE(ExecutePrintDialog(setupRequest)) << "a print dialog refuses another request";
  EXPECT_TRUE(ExecutePrinterSetupDialog(setupRequest));
  EXPECT_EQ(setupRequest.PrinterName, "Label printer");
  EXPECT_EQ(setupRequest.DevMode, landscape);
  EXPECT_FALSE(ExecutePrinterSetupDialog(setupRequest));
}

TEST(PrintDialogs, QtPrinterSetupGivesTheSettingsBackAsDevMode)
{
  TPrinterSetupRequest request;
  request.DevMode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX;
  request.DevMode.dmOrientation = DMORIENT_LANDSCAPE;
  request.DevMode.dmPaperSize = DMPAPER_A4;
  request.DevMode.dmCopies = 2;
  request.DevMode.dmDuplex = DMDUP_VERTICAL;
  // Set without its flag in dmFields, to show that the value survives the round trip.
  request.DevMode.dmDefaultSource = DMBIN_FORMSOURCE;
  // T is the base class QDialog here, so whichever modal dialog comes up is accepted.
  DialogDriver<QDialog> driver([](QDialog& dialog) { dialog.accept(); });
  ASSERT_TRUE(QtPrinterSetupDialog(request));
  EXPECT_TRUE(driver.Seen);
  const TDevMode& out = request.DevMode;
  EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(out.dmPaperSize, DMPAPER_A4);
  // Sizes are in tenths of a millimetre: A4 is 210 x 297 mm. Width and length stay those of the
  // upright sheet although the orientation is landscape.
  EXPECT_EQ(out.dmPaperWidth, 2100);
  EXPECT_EQ(out.dmPaperLength, 2970);
  EXPECT_EQ(out.dmCopies, 2);
  EXPECT_EQ(out.dmDefaultSource, DMBIN_FORMSOURCE) << "fields the dialog does not show pass through";
  EXPECT_EQ(out.dmFields & 0xE, 0xEu);

  DialogDriver<QDialog> cancel([](QDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(QtPrinterSetupDialog(request));
  // No driver is waiting any more, so the refusal has to come without a dialog, which would block
  // the test.
  TPrintDialogRequest wrongKind;
  EXPECT_FALSE(QtPrinterSetupDialog(wrongKind));
}

}  // namespace
}  // namespace ampwise
