// The file dialog components: the extension a save dialog gives a typed name, through the scripted
// double and through Qt's dialog.
#include "platform/gui/FileDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/gui/ScriptedServices.h"

namespace ampwise {
namespace {

const char* const SheetFilter = "Files|*.bxq|Templates|*.bxw";

TEST(FileDialogs, DefaultExtensionComesFromAPlainFilterOrTheDefault)
{
  struct Case {
    const char* Filter;
    int Index;
    const char* DefaultExt;
    const char* Expected;
  };
  const Case cases[] = {
      {SheetFilter, 1, "bxq", "bxq"},
      {SheetFilter, 2, "bxq", "bxw"},
      {SheetFilter, 2, "", "bxw"},
      {"Files|*.bxq;*.bxc|Templates|*.bxw", 1, "bxq", "bxq"},  // two patterns: the default
      {"Files|*.bxq;*.bxc|Templates|*.bxw", 1, "", ""},
      {"All|*.*|Text|*.txt", 1, "bxq", "bxq"},
      {"All|*|Text|*.t?t", 2, "txt", "txt"},
      {"Text|*.txt", 3, "bxq", "bxq"},  // no such entry
      {"Text|*.txt", 0, "bxq", "bxq"},
      {"", 1, "bxq", "bxq"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultExtensionFor(c.Filter, c.Index, c.DefaultExt), c.Expected) << c.Filter << " " << c.Index;

  EXPECT_EQ(WithDefaultExtension("/home/u/hotel", "bxq"), "/home/u/hotel.bxq");
  EXPECT_EQ(WithDefaultExtension("/home/u/hotel.bxc", "bxq"), "/home/u/hotel.bxc");
  EXPECT_EQ(WithDefaultExtension("/home/u.v2/hotel", "bxq"), "/home/u.v2/hotel.bxq");
  EXPECT_EQ(WithDefaultExtension("/home/u/hotel", ""), "/home/u/hotel");
}

TEST(FileDialogs, SaveDialogGivesATypedNameTheChosenFiltersExtension)
{
  TScriptedFileDialogs dialogs;
  TSaveDialog save(nullptr);
  save.SetFilter(SheetFilter);
  save.SetDefaultExt("bxq");
  dialogs.Answer("/home/u/hotel", 1);
  dialogs.Answer("/home/u/hotel", 2);
  dialogs.Answer("/home/u/hotel.old", 2);
  const char* expected[] = {"/home/u/hotel.bxq", "/home/u/hotel.bxw", "/home/u/hotel.old"};
  for (const char* name : expected) {
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName(), name);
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
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (int chosen : {1, 2}) {
    SCOPED_TRACE(chosen);
    TFileDialogRequest request;
    request.Kind = TFileDialogRequest::fdSave;
    request.Filter = SheetFilter;
    request.FilterIndex = 1;
    request.DefaultExt = "bxq";
    request.InitialDir = folder.path().toStdString();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog)
        return;
      timer.stop();
      dialog->selectNameFilter(dialog->nameFilters().at(chosen - 1));
      emit dialog->filterSelected(dialog->nameFilters().at(chosen - 1));
      dialog->selectFile(folder.filePath("hotel"));
      static_cast<QDialog*>(dialog)->accept();
    });
    timer.start(10);
    ASSERT_TRUE(QtFileDialogService().Execute(request));
    EXPECT_EQ(request.FileName, folder.filePath(chosen == 1 ? "hotel.bxq" : "hotel.bxw").toStdString());
  }
}

}  // namespace
}  // namespace ampwise
