// The file dialog components: the extension a save dialog gives a typed name, through the scripted
// double and through Qt's dialog.
#include "platform/gui/FileDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <string>
#include <utility>

#include "platform/gui/ScriptedServices.h"

namespace ampwise {
namespace {

// Titles and patterns alternate, and entries count from 1: index 1 is *.bxq, index 2 is *.bxw.
const char* const SheetFilter = "Files|*.bxq|Templates|*.bxw";

TEST(FileDialogs, DefaultExtensionComesFromAPlainFilterOrTheDefault)
{
  struct Case {
    const char* Filter;
    int Index;
    const char* DefaultExt;
    const char* Expected;
  };
  // The chosen entry's first pattern decides. A plain extension there wins over DefaultExt, while
  // a wildcard in it falls back to DefaultExt, even if a plain pattern follows as in "*.*;*.txt".
  // An index of 0 or past the last entry and an empty filter fall back too.
  const Case cases[] = {
      {SheetFilter, 1, "bxq", "bxq"},
      {SheetFilter, 2, "bxq", "bxw"},
      {SheetFilter, 2, "", "bxw"},
      {"Files|*.bxq;*.bxc|Templates|*.bxw", 1, "ndr", "bxq"},  // two patterns: the first
      {"Web Page|*.html;*.htm", 1, "ndr", "html"},
      {"Any|*.*;*.txt", 1, "ndr", "ndr"},
      {"All|*.*|Text|*.txt", 1, "bxq", "bxq"},
      {"All|*|Text|*.t?t", 2, "txt", "txt"},
      {"Text|*.txt", 3, "bxq", "bxq"},  // no such entry
      {"Text|*.txt", 0, "bxq", "bxq"},
      {"", 1, "bxq", "bxq"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultExtensionFor(c.Filter, c.Index, c.DefaultExt), c.Expected) << c.Filter << " " << c.Index;

  // Only a dot in the last part of the path counts as an extension, so the one in u.v2 doesn't
  // stop the addition. An empty default adds nothing, not even a dot.
  EXPECT_EQ(WithDefaultExtension("/home/u/hotel", "bxq"), "/home/u/hotel.bxq");
  EXPECT_EQ(WithDefaultExtension("/home/u/hotel.bxc", "bxq"), "/home/u/hotel.bxc");
  EXPECT_EQ(WithDefaultExtension("/home/u.v2/hotel", "bxq"), "/home/u.v2/hotel.bxq");
  EXPECT_EQ(WithDefaultExtension("/home/u/hotel", ""), "/home/u/hotel");
}

TEST(FileDialogs, SaveNameAndEntryFollowTheTypedExtension)
{
  // Entries 1 to 4 stand for ndr, pdf, html with htm, and rtf; the indexes in the table refer to
  // them.
  const char* const filter = "Snapshots (*.ndr)|*.ndr|Adobe (PDF)|*.pdf|Web Page (HTML)|*.html;*.htm|Rich Text|*.rtf";
  struct Case {
    const char* Typed;
    int Index;
    const char* FileName;
    int Chosen;
  };
  // A typed extension is never replaced. If the chosen entry or another one lists it, that entry
  // becomes the index; if none does, the index stays. A name ending in a bare dot is also left as
  // typed.
  const Case cases[] = {
      {"/h/hotel", 3, "/h/hotel.html", 3},              // no extension: the entry's first
      {"/h/hotel", 2, "/h/hotel.pdf", 2},
      {"/h/hotel", 1, "/h/hotel.ndr", 1},
      {"/h/hotel-ext.rtf", 3, "/h/hotel-ext.rtf", 4},   // another entry's extension: that entry
      {"/h/hotel.PDF", 1, "/h/hotel.PDF", 2},           // without regard to case
      {"/h/hotel.htm", 3, "/h/hotel.htm", 3},           // the entry's second pattern
      {"/h/hotel.htm", 2, "/h/hotel.htm", 3},
      {"/h/hotel.ndr", 3, "/h/hotel.ndr", 1},
      {"/h/hotel.2026", 2, "/h/hotel.2026", 2},         // an unknown extension stays with the entry
      {"/h/my.dir/hotel", 2, "/h/my.dir/hotel.pdf", 2}, // a dot in a folder is no extension
      {"/h/rtf", 2, "/h/rtf.pdf", 2},
      {"/h/hotel.", 2, "/h/hotel.", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Typed) + " " + std::to_string(c.Index));
    const TSaveChoice choice = ChooseSaveName(filter, c.Index, c.Typed, "ndr");
    EXPECT_EQ(choice.FileName, c.FileName);
    EXPECT_EQ(choice.FilterIndex, c.Chosen);
  }
  EXPECT_EQ(FilterIndexOfExtension(filter, "/h/a.HTML"), 3);
  // 0 means that no entry fits; here the only dot is in the folder name.
  EXPECT_EQ(FilterIndexOfExtension(filter, "/h.rtf/a"), 0);
  EXPECT_EQ(FilterIndexOfExtension("", "/h/a.rtf"), 0);
}

TEST(FileDialogs, SaveDialogGivesATypedNameTheChosenFiltersExtension)
{
  TScriptedFileDialogs dialogs;
  TSaveDialog save(nullptr);
  save.SetFilter(SheetFilter);
  save.SetDefaultExt("bxq");
  // Answers are used up in order, one for each Execute, so the four here must line up with the
  // four expected pairs.
  dialogs.Answer("/home/u/hotel", 1);
  dialogs.Answer("/home/u/hotel", 2);
  dialogs.Answer("/home/u/hotel.old", 2);
  dialogs.Answer("/home/u/hotel.bxq", 2);
  const std::pair<const char*, int> expected[] = {
      {"/home/u/hotel.bxq", 1}, {"/home/u/hotel.bxw", 2}, {"/home/u/hotel.old", 2}, {"/home/u/hotel.bxq", 1}};
  // The same dialog object runs each time, so a name or index left from the previous run would
  // show up as a mismatch. The last answer picks entry 2 but types .bxq, which brings the index
  // back to 1.
  for (const auto& [name, index] : expected) {
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName(), name);
    EXPECT_EQ(save.FilterIndex(), index);
  }
  // An open dialog takes the name as chosen.
  TOpenDialog open(nullptr);
  open.SetFilter(SheetFilter);
  open.SetDefaultExt("bxq");
  dialogs.Answer("/home/u/hotel", 1);
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName(), "/home/u/hotel");
}

TEST(FileDialogs, QtSaveDialogAddsTheExtensionOfTheFilterChosenInIt)
{
  // A new, empty folder, so the save dialog finds no existing file and has no reason to ask about
  // overwriting.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (int chosen : {1, 2}) {
    SCOPED_TRACE(chosen);
    TFileDialogRequest request;
    request.Kind = TFileDialogRequest::fdSave;
    request.Filter = SheetFilter;
    // Stays 1 in both rounds, so in the second one the extension can only come from the filter
    // picked inside the dialog.
    request.FilterIndex = 1;
    request.DefaultExt = "bxq";
    request.InitialDir = folder.path().toStdString();
    QTimer timer;
    // Execute blocks while the dialog is open, so the timer works it from inside the modal loop.
    // It keeps firing until the dialog is there.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog)
        return;
      // Stopped before anything else, so that it can't fire again while the dialog is being
      // closed.
      timer.stop();
      dialog->selectNameFilter(dialog->nameFilters().at(chosen - 1));
      // Selecting a filter from code doesn't send this signal as a user's choice would, so it is
      // sent by hand.
      emit dialog->filterSelected(dialog->nameFilters().at(chosen - 1));
      dialog->selectFile(folder.filePath("hotel"));
      // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
      // dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();
    });
    timer.start(10);
    ASSERT_TRUE(QtFileDialogService().Execute(request));
    EXPECT_EQ(request.FileName, folder.filePath(chosen == 1 ? "hotel.bxq" : "hotel.bxw").toStdString());
  }
}

TEST(FileDialogs, QtDialogShowsEachPatternOnce)
{
  TFileDialogRequest request;
  request.Kind = TFileDialogRequest::fdSave;
  request.Filter = "Snapshot Files (*.ndr)|*.ndr|Web Page (HTML)|*.html;*.htm|Text (*.TXT)|*.txt";
  request.FilterIndex = 2;
  QStringList shown;
  QString selected;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog)
      return;
    timer.stop();
    // Copied while the dialog is open, as it can't be asked once Execute has returned.
    shown = dialog->nameFilters();
    selected = dialog->selectedNameFilter();
    static_cast<QDialog*>(dialog)->reject();
  });
  timer.start(10);
  EXPECT_FALSE(QtFileDialogService().Execute(request));
  // Patterns are added to a title only if it doesn't show them yet: "(HTML)" is no pattern, so
  // that entry gets both of its own, while "(*.TXT)" matches *.txt regardless of case and stays as
  // it is.
  EXPECT_EQ(shown.join(" | ").toStdString(), "Snapshot Files (*.ndr) | Web Page (HTML) (*.html *.htm) | Text (*.TXT)");
  EXPECT_EQ(selected.toStdString(), "Web Page (HTML) (*.html *.htm)");
}

}  // namespace
}  // namespace ampwise
