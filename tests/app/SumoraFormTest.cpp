// The main window with the service doubles: the file commands and the save question, the remembered
// folder, templates, errors, the clipboard text, paths outside the code page and the shortcuts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/InfoFormUnit.h"
#include "app/SumoraFormUnit.h"
#include "app/VorlageOeffnenFormUnit.h"
#include "controls/qevEdit.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/Locale.h"
#include "platform/core/Settings.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Application.h"
#include "platform/gui/ScriptedServices.h"
#include "report/project/RpDeda.h"
#include "platform/core/TempFolder.h"
#include "support/KeyInput.h"

namespace ampwise {
namespace {

using test::SendKey;

using test::ReadWholeFile;
using test::TTempFolder;
using test::WriteWholeFile;

// Points the settings store at a folder of the test and restores the environment afterwards.
class TConfigHomeGuard {
public:
  explicit TConfigHomeGuard(const std::string& folder)
  {
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
      FSaved = old, FHadOld = true;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~TConfigHomeGuard()
  {
    if (FHadOld)
      ::setenv("XDG_CONFIG_HOME", FSaved.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

private:
  std::string FSaved;
  bool FHadOld = false;
};

class SumoraFormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Application->ClearTerminated();
    Form = std::make_unique<TSumoraForm>(nullptr);
    Vorlage = std::make_unique<TVorlageOeffnenForm>(nullptr);
    Info = std::make_unique<TInfoForm>(nullptr);
    Form->VorlageOeffnenForm = Vorlage.get();
    Form->InfoForm = Info.get();
    Form->Show();
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
    Form->SumoraFrame->StringGrid->SetFocus();
  }

  void TearDown() override
  {
    Form->OnClose = nullptr;
    Form.reset();
    Vorlage.reset();
    Info.reset();
    Application->ClearTerminated();
    Application->ProcessMessages();
  }

  // Runs a command as the loop would: what it raises is shown, not passed on.
  static void Run(TMenuItem* item) { Guarded([item] { item->Click(); }); }

  void Edit(const char* line, const char* mark = "=")
  {
    Form->SumoraFrame->SetCells(1, 1, line);
    Form->SumoraFrame->SetCells(2, 1, mark);
    Form->SumoraFrame->Modified = true;
  }

  std::string SettingsValue()
  {
    TRegistry registry;
    if (!registry.OpenKey(SettingsKey, false))
      return "<no key>";
    return registry.ValueExists(InitialDirValue) ? registry.ReadString(InitialDirValue) : "<no value>";
  }

  TTempFolder Folder;
  TTempFolder Config;
  TConfigHomeGuard ConfigHome{Config.Path()};
  TLocaleGuard Locale{"en_US"};
  TScriptedMessageBox Boxes;
  TScriptedFileDialogs Dialogs;
  TScriptedModalForms Modal;
  TScriptedClipboard Clip;
  TScriptedShell Shell;
  std::unique_ptr<TSumoraForm> Form;
  std::unique_ptr<TVorlageOeffnenForm> Vorlage;
  std::unique_ptr<TInfoForm> Info;
};

TEST_F(SumoraFormTest, WindowLayoutMenusAndPopup)
{
  EXPECT_EQ(Form->Caption(), "Ebrin Quenors Ampwise V1.0");
  EXPECT_EQ(Form->Width(), 898);
  EXPECT_EQ(Form->Height(), 607);
  EXPECT_EQ(Form->Constraints().MinWidth, 640);
  EXPECT_EQ(Form->Constraints().MinHeight, 400);
  ASSERT_EQ(Form->StatusBar->Panels()->Count(), 4);
  EXPECT_EQ(Form->StatusBar->Panels()->Items(2)->Text(), "Ampwise");
  EXPECT_EQ(Form->SumoraFrame->Top() + Form->SumoraFrame->Height(), Form->StatusBar->Top());
  EXPECT_EQ(Form->SumoraFrame->StatusBar, Form->StatusBar);

  const char* file[] = {"New....", "Open...", "Save", "Save as....", "-", "Calculate", "-", "Print....",
                        "Edit Template", "-", "Clipboard", "-", "Close"};
  ASSERT_EQ(Form->Datei1->Count(), 13);
  for (int i = 0; i < 13; ++i)
    EXPECT_EQ(Form->Datei1->Items(i)->Caption(), file[i]) << i;
  EXPECT_EQ(ShortCutToText(Form->BeendenMenu->ShortCut()), "Alt+F4");
  EXPECT_EQ(ShortCutToText(Form->KalkulierenMenu->ShortCut()), "F5");
  EXPECT_EQ(Form->Zeileeinfgen1->Caption(), "Inset Line");
  EXPECT_EQ(ShortCutToText(Form->Zeileeinfgen1->ShortCut()), "Ctrl+I");
  EXPECT_EQ(ShortCutToText(Form->Zeilelschen1->ShortCut()), "Ctrl+D");
  EXPECT_TRUE(Form->Englisch1->Checked());

  TSumoraExtendedFrame* frame = Form->SumoraFrame;
  EXPECT_EQ(frame->Kalkulieren1->Caption(), "Calculate");
  EXPECT_EQ(frame->Zeileeinfgen1->Caption(), "Insert Line");
  EXPECT_EQ(frame->Zeilelschen1->Caption(), "Delete Line");
  EXPECT_EQ(frame->ZeileLoeschenAction->Caption(), "Zeile l\xF6schen");
}

TEST_F(SumoraFormTest, EachShortcutRunsItsActionOnceFromTheGridAndFromTheField)
{
  TSumoraExtendedFrame* frame = Form->SumoraFrame;
  int calculate = 0, insert = 0, remove = 0;
  auto count = [](TAction* action, int& counter) {
    TNotifyEvent previous = action->OnExecute;
    action->OnExecute = [previous, &counter](TObject* sender) {
      ++counter;
      if (previous)
        previous(sender);
    };
  };
  count(frame->KalkulierenAction, calculate);
  count(frame->ZeileEinfuegenAction, insert);
  count(frame->ZeileLoeschenAction, remove);
  for (TWinControl* focused : {static_cast<TWinControl*>(frame->StringGrid), static_cast<TWinControl*>(frame->RabattEdit)}) {
    SCOPED_TRACE(focused->Name());
    focused->SetFocus();
    Application->ProcessMessages();
    calculate = insert = remove = 0;
    SendKey(Qt::Key_F5);
    EXPECT_EQ(calculate, 1);
    SendKey(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(insert, 1);
    SendKey(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(remove, 1);
    SendKey(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(remove, 2);
  }
}

// New, Open, Close and closing the window, each after an edit, with each answer to the save question.
TEST_F(SumoraFormTest, SaveQuestionAnswersForEveryCommand)
{
  const std::string other = Folder.File("other.bxq");
  {
    TSumoraForm scratch(nullptr);
    scratch.SumoraFrame->SetCells(1, 1, "7");
    scratch.SumoraFrame->SetCells(2, 1, "=");
    scratch.SumoraFrame->SaveSheetToFile(other);
  }
  enum TAnswer { Cancel, No, YesSaved, YesDialogCancelled };
  enum TCommand { New, Open, Close, WindowClose };
  for (TCommand command : {New, Open, Close, WindowClose}) {
    for (TAnswer answer : {Cancel, No, YesSaved, YesDialogCancelled}) {
      SCOPED_TRACE("command " + std::to_string(command) + ", answer " + std::to_string(answer));
      Application->ClearTerminated();
      Form->SumoraFrame->NewSheet();
      Form->FileName.clear();
      Form->InitialDir = Folder.Path() + "/";
      Form->SetCaption("Ebrin Quenors Ampwise V1.0");
      Edit("2 x 20");
      const std::string saved = Folder.File("saved" + std::to_string(command) + std::to_string(answer) + ".bxq");
      Boxes.Answer(answer == Cancel ? mrCancel : answer == No ? mrNo : mrYes);
      if (answer == YesSaved)
        Dialogs.Answer(saved);
      if (answer == YesDialogCancelled)
        Dialogs.Cancel();
      if (command == Open && answer != Cancel && answer != YesDialogCancelled)
        Dialogs.Answer(other);
      const size_t boxesBefore = Boxes.Shown().size();

      bool windowStays = true;
      switch (command) {
      case New: Run(Form->NeuMenu); break;
      case Open: Run(Form->OeffnenMenu); break;
      case Close: Run(Form->BeendenMenu); break;
      case WindowClose: {
        TCloseAction action = caHide;
        Guarded([&] { Form->FormClose(Form.get(), action); });
        windowStays = action == caNone;
        break;
      }
      }
      ASSERT_EQ(Boxes.Shown().size(), boxesBefore + 1);
      EXPECT_EQ(Boxes.Shown().back().Text, "Data has changed. Save?");
      EXPECT_EQ(Boxes.Shown().back().Caption, "Save File");

      const bool goesOn = answer == No || answer == YesSaved;
      EXPECT_EQ(std::filesystem::exists(saved), answer == YesSaved);
      if (command == Close || command == WindowClose) {
        EXPECT_EQ(Application->Terminated(), goesOn);
        EXPECT_EQ(SettingsValue(), Folder.Path() + "/");  // written before the question
        if (command == WindowClose) {
          EXPECT_EQ(windowStays, !goesOn);
        }
      }
      if (!goesOn) {
        EXPECT_EQ(Form->SumoraFrame->Cells(1, 1), "2 x 20");
        EXPECT_TRUE(Form->SumoraFrame->Modified);
        EXPECT_EQ(Form->FileName, "");
        EXPECT_EQ(Form->Caption(), "Ebrin Quenors Ampwise V1.0");
      } else if (command == New) {
        EXPECT_EQ(Form->SumoraFrame->Cells(1, 1), "");
        EXPECT_EQ(Form->FileName, "");
        EXPECT_FALSE(Form->SumoraFrame->Modified);
      } else if (command == Open) {
        EXPECT_EQ(Form->SumoraFrame->Cells(1, 1), "7");
        EXPECT_EQ(Form->FileName, other);
        EXPECT_EQ(Form->CaptionUtf8(), "Ampwise - " + other);
      }
    }
  }
}

TEST_F(SumoraFormTest, TemplateOpenedAsNewCalculationAsksForANameOnSave)
{
  const std::string sub = Folder.Path() + "/templates";
  std::filesystem::create_directory(sub);
  const std::string path = sub + "/T.BXW";
  Form->SumoraFrame->SetCells(1, 1, "3 x 10");
  Form->SumoraFrame->SetCells(2, 1, "=");
  Form->SumoraFrame->SaveSheetToFile(path);
  Form->SumoraFrame->NewSheet();

  Dialogs.Answer(path);
  Modal.Answer([](TCustomForm& form) {
    auto& question = dynamic_cast<TVorlageOeffnenForm&>(form);
    question.RadioGroup->SetItemIndex(0);
    return mrOk;
  });
  Run(Form->OeffnenMenu);
  ASSERT_EQ(Modal.Shown().size(), 1u);
  EXPECT_EQ(Form->FileName, "");
  EXPECT_EQ(Form->Caption(), "Ebrin Quenors Ampwise V1.0");  // no name, no name in the title
  EXPECT_EQ(Form->SumoraFrame->Cells(3, 1), "          30.00");

  // Save asks for a name; Save as then Close leaves the folder of the last Open or dialog Save.
  const std::string saved = Folder.File("calc.bxq");
  Dialogs.Answer(saved);
  Run(Form->SpeichernMenu);
  EXPECT_EQ(Dialogs.Shown().back().Kind, TFileDialogRequest::fdSave);
  EXPECT_EQ(Form->FileName, saved);
  EXPECT_TRUE(std::filesystem::exists(saved));
  Dialogs.Answer(sub + "/copy.bxq");
  Run(Form->SpeichernUnterMenu);
  Run(Form->BeendenMenu);
  EXPECT_EQ(SettingsValue(), Folder.Path() + "/");
}

TEST_F(SumoraFormTest, SavedSheetsAreFoundAgainByOpen)
{
  const std::string first = Folder.Path() + "/first", second = Folder.Path() + "/second";
  std::filesystem::create_directory(first);
  std::filesystem::create_directory(second);
  Edit("2 x 20");

  // A typed name gets the chosen filter's extension: a sheet, then a template.
  Dialogs.Answer(first + "/hotel", 1);
  Run(Form->SpeichernMenu);
  EXPECT_EQ(Form->FileName, first + "/hotel.bxq");
  EXPECT_TRUE(std::filesystem::exists(first + "/hotel.bxq"));
  EXPECT_EQ(Form->CaptionUtf8(), "Ampwise - " + first + "/hotel.bxq");
  Dialogs.Answer(second + "/hotel", 2);
  Run(Form->SpeichernUnterMenu);
  EXPECT_TRUE(std::filesystem::exists(second + "/hotel.bxw"));
  const TFileDialogRequest& save = Dialogs.Shown().back();
  EXPECT_EQ(save.Filter, "Files|*.bxq|Templates|*.bxw");
  EXPECT_EQ(save.DefaultExt, "bxq");

  // The Open dialog lists both sheet extensions and starts where the last dialog ended; a sheet an
  // earlier version saved as ".bxc" opens.
  std::filesystem::copy_file(first + "/hotel.bxq", first + "/old.bxc");
  Dialogs.Answer(first + "/old.bxc");
  Run(Form->OeffnenMenu);
  const TFileDialogRequest& open = Dialogs.Shown().back();
  EXPECT_EQ(open.Filter, "Files|*.bxq;*.bxc|Templates|*.bxw");
  EXPECT_EQ(open.InitialDir, second + "/");
  EXPECT_EQ(Form->FileName, first + "/old.bxc");
  EXPECT_EQ(Form->SumoraFrame->Cells(3, 1), "          40.00");

  // And the next Save starts where Open ended; the remembered folder follows Open and Save only.
  Form->FileName.clear();
  Dialogs.Cancel();
  Run(Form->SpeichernMenu);
  EXPECT_EQ(Dialogs.Shown().back().InitialDir, first + "/");
  EXPECT_EQ(Form->InitialDir, first + "/");

  // New names nothing: the start caption comes back.
  Form->SumoraFrame->Modified = false;
  Run(Form->NeuMenu);
  EXPECT_EQ(Form->Caption(), "Ebrin Quenors Ampwise V1.0");
}

TEST_F(SumoraFormTest, OpenRefusesWhatIsNoSheetAndTellsOfRowsLeftOut)
{
  const std::string sheet = Folder.File("sheet.bxq");
  Edit("2 x 20");
  Form->SumoraFrame->SetPercentTexts("10", "");
  Dialogs.Answer(sheet);
  Run(Form->SpeichernMenu);
  ASSERT_EQ(Boxes.Shown().size(), 0u);
  const AnsiString caption = Form->Caption();

  // Random bytes: refused with the file's name; sheet, name, folder and caption stay.
  const std::string noise = Folder.Path() + "/other/noise.bxq";
  std::filesystem::create_directory(Folder.Path() + "/other");
  std::string bytes(4000, '\0');
  unsigned seed = 7;
  for (char& c : bytes)
    c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  WriteWholeFile(noise, bytes);
  Dialogs.Answer(noise);
  Run(Form->OeffnenMenu);
  ASSERT_EQ(Boxes.Shown().size(), 1u);
  EXPECT_EQ(Boxes.Shown()[0].TextUtf8, "Cannot open file " + noise + ": Not a sheet file");
  EXPECT_EQ(Form->FileName, sheet);
  EXPECT_EQ(Form->InitialDir, Folder.Path() + "/");
  EXPECT_EQ(Form->Caption(), caption);
  EXPECT_EQ(Form->SumoraFrame->Cells(1, 1), "2 x 20");
  EXPECT_EQ(Form->SumoraFrame->RabattEdit->Text(), "10");

  // 600 rows: the first 499 load, and one message says how many did not.
  const std::string many = Folder.File("many.bxq");
  std::string text = "1 \r\n. \r\n, \r\n0.00 \r\n0.00 \r\n";
  for (int line = 6; line <= 13; ++line)
    text += "RESERVED \r\n";
  for (int row = 1; row <= 600; ++row)
    text += std::to_string(row) + " \r\n= \r\n \r\n \r\n \r\n";
  WriteWholeFile(many, text + "---------EOF------------\r\n");
  Dialogs.Answer(many);
  Run(Form->OeffnenMenu);
  ASSERT_EQ(Boxes.Shown().size(), 2u);
  EXPECT_EQ(Boxes.Shown()[1].TextUtf8, many + ": 101 rows after row 499 could not be loaded. Saving the sheet "
                                              "under this name would lose them.");
  EXPECT_EQ(Form->SumoraFrame->Cells(1, 499), "499");
  EXPECT_EQ(Form->FileName, many);

  // A percentage that cannot be read: the sheet loads, the panels show nothing of the last one.
  const std::string nul = Folder.File("nul.bxq");
  WriteWholeFile(nul, std::string("1 \r\n. \r\n, \r\n1\0 \r\n19 \r\n", 22) +
                          "RESERVED \r\nRESERVED \r\nRESERVED \r\nRESERVED \r\nRESERVED \r\nRESERVED \r\n"
                          "RESERVED \r\nRESERVED \r\n5 \r\n= \r\n \r\n \r\n \r\n---------EOF------------\r\n");
  Dialogs.Answer(nul);
  Run(Form->OeffnenMenu);
  ASSERT_EQ(Boxes.Shown().size(), 3u);
  TSumoraExtendedFrame* frame = Form->SumoraFrame;
  EXPECT_EQ(Form->FileName, nul);
  EXPECT_EQ(frame->Cells(1, 1), "5");
  EXPECT_EQ(frame->SummePanel->Caption(), "5.00");
  for (const TPanel* panel : {frame->RabattPreisPanel, frame->MwStPanel, frame->GesamtPanel})
    EXPECT_EQ(panel->Caption(), "") << panel->Name();
}

TEST_F(SumoraFormTest, SaveAsksBeforeWritingOverRowsThatWereNotLoaded)
{
  // 503 rows: the first 499 load, 4 stay in the file only.
  const std::string many = Folder.File("many.bxq");
  std::string text = "1 \r\n. \r\n, \r\n0.00 \r\n0.00 \r\n";
  for (int line = 6; line <= 13; ++line)
    text += "RESERVED \r\n";
  for (int row = 1; row <= 503; ++row)
    text += std::to_string(row) + " \r\n= \r\n \r\n \r\n \r\n";
  text += "---------EOF------------\r\n";
  WriteWholeFile(many, text);
  const std::string hardLink = Folder.File("same.bxq");
  std::filesystem::create_hard_link(many, hardLink);
  Dialogs.Answer(many);
  Run(Form->OeffnenMenu);
  ASSERT_EQ(Boxes.Shown().size(), 1u);  // the warning at load
  const std::string question = many + ": 4 rows after row 499 were not loaded. Saving over this file loses these 4 "
                                      "rows.\n\nSave over it anyway? Choose No to save the sheet under another name.";

  // Save: asked, and Cancel writes nothing.
  Boxes.Answer(mrCancel);
  Run(Form->SpeichernMenu);
  ASSERT_EQ(Boxes.Shown().size(), 2u);
  EXPECT_EQ(Boxes.Shown()[1].TextUtf8, question);
  EXPECT_EQ(Boxes.Shown()[1].Caption, "Save File");
  EXPECT_EQ(Boxes.Shown()[1].Buttons, mbYes | mbNo | mbCancel);
  EXPECT_EQ(Boxes.Shown()[1].DefaultButton, mbCancel);
  EXPECT_EQ(ReadWholeFile(many), text);

  // No: saved under another name; the file keeps its rows and is still guarded, under either name.
  const std::string copy = Folder.File("copy.bxq");
  Boxes.Answer(mrNo);
  Dialogs.Answer(copy);
  Run(Form->SpeichernMenu);
  EXPECT_EQ(Form->FileName, copy);
  EXPECT_NE(ReadWholeFile(copy).find("499 \r\n= \r\n"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(many), text);
  Run(Form->SpeichernMenu);
  EXPECT_EQ(Boxes.Shown().size(), 3u);  // the copy is saved over without a question
  for (const std::string& name : {many, hardLink}) {
    SCOPED_TRACE(name);
    const size_t shown = Boxes.Shown().size();
    Boxes.Answer(mrCancel);
    Dialogs.Answer(name);
    Run(Form->SpeichernUnterMenu);
    ASSERT_EQ(Boxes.Shown().size(), shown + 1);
    EXPECT_EQ(Boxes.Shown().back().TextUtf8, question);
    EXPECT_EQ(ReadWholeFile(many), text);
  }

  // The save question of a command leads to the same question.
  Form->SumoraFrame->Modified = true;
  Form->FileName = many;
  Boxes.Answer(mrYes);
  Boxes.Answer(mrCancel);
  Run(Form->NeuMenu);
  EXPECT_EQ(Boxes.Shown().back().TextUtf8, question);
  EXPECT_EQ(ReadWholeFile(many), text);
  EXPECT_EQ(Form->SumoraFrame->Cells(1, 1), "1");

  // Yes writes over it; after that nothing is left to lose and Save asks no more.
  const size_t shown = Boxes.Shown().size();
  Boxes.Answer(mrYes);
  Run(Form->SpeichernMenu);
  ASSERT_EQ(Boxes.Shown().size(), shown + 1);
  EXPECT_EQ(ReadWholeFile(many).find("500 \r\n"), std::string::npos);
  Run(Form->SpeichernMenu);
  EXPECT_EQ(Boxes.Shown().size(), shown + 1);
}

TEST_F(SumoraFormTest, RememberedFolderIsGivenUntrimmedAndWrittenBackTrimmed)
{
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    registry.WriteString(InitialDirValue, "  /tmp/x/  ");
  }
  Form->FormShow(Form.get());
  EXPECT_EQ(Form->InitialDir, "  /tmp/x/  ");
  Dialogs.Cancel();
  Run(Form->OeffnenMenu);
  Dialogs.Cancel();
  Run(Form->SpeichernUnterMenu);
  ASSERT_EQ(Dialogs.Shown().size(), 2u);
  EXPECT_EQ(Dialogs.Shown()[0].InitialDir, "  /tmp/x/  ");
  EXPECT_EQ(Dialogs.Shown()[1].InitialDir, "  /tmp/x/  ");
  Run(Form->BeendenMenu);
  EXPECT_EQ(SettingsValue(), "/tmp/x/");

  // A damaged value: long, with control characters; nothing breaks.
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    registry.WriteString(InitialDirValue, std::string(10000, 'a') + "\x01\x02\x1b");
  }
  Form->FormShow(Form.get());
  EXPECT_EQ(Form->InitialDir.size(), 10003u);
}

TEST_F(SumoraFormTest, EmptyRememberedFolderStartsTheDialogsInTheCurrentDirectory)
{
  TSumoraForm fresh(nullptr);
  fresh.FormShow(&fresh);
  EXPECT_EQ(fresh.InitialDir, "");
  Dialogs.Cancel();
  Guarded([&] { fresh.OeffnenMenu->Click(); });
  ASSERT_EQ(Dialogs.Shown().size(), 1u);
  EXPECT_EQ(Dialogs.Shown()[0].InitialDir, std::filesystem::current_path().string());
}

TEST_F(SumoraFormTest, OpenErrors)
{
  // A file that cannot be read: the error names it and nothing changes.
  const std::string folder = Folder.Path() + "/\xD0\xA0\xD0\xB0\xD1\x81\xD1\x87\xD1\x91\xD1\x82";  // "Расчёт"
  std::filesystem::create_directory(folder);
  const std::string missing = folder + "/Kalkulation \xC3\x84rger \xE2\x82\xAC.bxq";
  Edit("2 x 20");
  Form->SumoraFrame->Modified = false;
  Dialogs.Answer(missing);
  Run(Form->OeffnenMenu);
  ASSERT_EQ(Boxes.Shown().size(), 1u);
  EXPECT_EQ(Boxes.Shown()[0].TextUtf8, "Cannot open file " + missing + ": No such file or directory");
  EXPECT_EQ(Form->FileName, "");
  EXPECT_EQ(Form->Caption(), "Ebrin Quenors Ampwise V1.0");
  EXPECT_EQ(Form->SumoraFrame->Cells(1, 1), "2 x 20");

  // A sheet whose calculation fails opens with its name; a template still asks its question.
  for (const char* name : {"faulty.bxq", "faulty.bxw"}) {
    SCOPED_TRACE(name);
    const std::string path = Folder.File(name);
    Form->SumoraFrame->NewSheet();
    Form->SumoraFrame->SetCells(1, 1, "5/0");
    Form->SumoraFrame->SetCells(2, 1, "=");
    Form->SumoraFrame->SaveSheetToFile(path);
    Form->SumoraFrame->NewSheet();
    const size_t boxes = Boxes.Shown().size();
    const size_t questions = Modal.Shown().size();
    Modal.Answer(mrOk);
    Dialogs.Answer(path);
    Run(Form->OeffnenMenu);
    ASSERT_EQ(Boxes.Shown().size(), boxes + 1);
    EXPECT_EQ(Form->SumoraFrame->Cells(1, 1), "5/0");
    // The template question chose a new calculation: the sheet has no name then.
    EXPECT_EQ(Form->CaptionUtf8(), std::string(name).ends_with(".bxw") ? "Ebrin Quenors Ampwise V1.0" : "Ampwise - " + path);
    EXPECT_EQ(Modal.Shown().size(), questions + (std::string(name).ends_with(".bxw") ? 1 : 0));
  }
}

TEST_F(SumoraFormTest, PathOutsideTheCodePageSavesAndReopens)
{
  TLocaleGuard german("de_DE");
  const std::string folder = Folder.Path() + "/\xD0\xA0\xD0\xB0\xD1\x81\xD1\x87\xD1\x91\xD1\x82";
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/Kalkulation \xC3\x84rger \xE2\x82\xAC.bxq";
  Edit("2 x 20");
  Dialogs.Answer(path);
  Run(Form->SpeichernMenu);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(Form->CaptionUtf8(), "Ampwise - " + path);
  const std::string bytes = ReadWholeFile(path);

  Form->SumoraFrame->NewSheet();
  Dialogs.Answer(path);
  Run(Form->OeffnenMenu);
  EXPECT_EQ(Form->SumoraFrame->Cells(1, 1), "2 x 20");
  EXPECT_EQ(Form->InitialDir, folder + "/");
  Form->SumoraFrame->Modified = false;
  Run(Form->SpeichernMenu);
  EXPECT_EQ(ReadWholeFile(path), bytes);
  Run(Form->BeendenMenu);
  EXPECT_EQ(SettingsValue(), folder + "/");
}

TEST_F(SumoraFormTest, ClipboardText)
{
  Run(Form->ZwischenablageMenu);
  ASSERT_EQ(Clip.Written().size(), 1u);
  EXPECT_EQ(Clip.Written()[0],
            "\tSumme\t0.00\n\tProzent Rabatt\t0.00\n\tRabatt. Preis\t0.00\n\tProzent MwSt\t0.00\n\tMwSt\t0.00\n"
            "\tGesamt\t0.00\n");

  TLocaleGuard german("de_DE");
  Form->SumoraFrame->SetCells(1, 1, "2 Nights x 4 Persons x 40 EUR");
  Form->SumoraFrame->SetCells(2, 1, "=");
  Form->SumoraFrame->SetPercentTexts("10", "19");
  Form->SumoraFrame->KalkulierenAction->Execute();
  Run(Form->ZwischenablageMenu);
  EXPECT_EQ(Clip.Written().back(),
            "2 Nights x 4 Persons x 40 EUR\t=\t         320,00\n\tSumme\t320,00\n\tProzent Rabatt\t10,00\n"
            "\tRabatt. Preis\t288,00\n\tProzent MwSt\t19,00\n\tMwSt\t54,72\n\tGesamt\t342,72\n");
}

TEST_F(SumoraFormTest, CharacterOutsideTheCodePageIsDroppedWhereTyped)
{
  Form->SumoraFrame->StringGrid->SetFocus();
  SendKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  SendKey(0x0416, Qt::NoModifier, QString::fromUtf8("\xD0\x96"));  // Cyrillic Zhe: not in Windows-1252
  SendKey(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
  EXPECT_EQ(Form->SumoraFrame->Cells(1, 1), "ab");
}

TEST_F(SumoraFormTest, ClipboardCarriesUnicode)
{
  // The real clipboard of the platform: the code-page text arrives as Unicode.
  IClipboardService* double_ = SetClipboardService(&QtClipboardService());
  Form->SumoraFrame->SetCells(1, 1, "5 \x80 x 2");
  Run(Form->ZwischenablageMenu);
  SetClipboardService(double_);
  const std::string text = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(text.substr(0, text.find('\t')), "5 \xE2\x82\xAC x 2");
}

TEST_F(SumoraFormTest, HelpFindsTheGuideHereOrBesideTheProgramAndSaysWhenItCannot)
{
  TTempFolder here;
  TTempFolder program;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(here.Path());
  SetProgramDirectoryForTesting(program.Path());
  const std::string message = "The help guide could not be opened: ";

  // In neither folder: the message names where the guide belongs.
  Run(Form->PDFMenu);
  EXPECT_TRUE(Shell.Opened().empty());
  ASSERT_EQ(Boxes.Shown().size(), 1u);
  EXPECT_EQ(Boxes.Shown()[0].TextUtf8, message + program.File("Ampwise.pdf"));

  // Beside the program, then the current folder first.
  WriteWholeFile(program.File("Ampwise.pdf"), "%PDF-1.4\n");
  Run(Form->PDFMenu);
  WriteWholeFile(here.File("Ampwise.pdf"), "%PDF-1.4\n");
  Run(Form->PDFMenu);
  EXPECT_EQ(Shell.Opened(), (std::vector<std::string>{program.File("Ampwise.pdf"), here.File("Ampwise.pdf")}));
  EXPECT_EQ(Boxes.Shown().size(), 1u);

  // The opener fails: the message gives the guide's full path.
  Shell.SetFailing(true);
  Run(Form->PDFMenu);
  ASSERT_EQ(Boxes.Shown().size(), 2u);
  EXPECT_EQ(Boxes.Shown()[1].TextUtf8, message + here.File("Ampwise.pdf"));

  ResetProgramDirectory();
  std::filesystem::current_path(previous);
}

TEST_F(SumoraFormTest, FocusComesBackAfterTheInformationDialog)
{
  // The real modal dialog, closed from the loop it runs; typing then reaches the control again.
  IModalFormService* double_ = SetModalFormService(&QtModalFormService());
  struct Case {
    TWinControl* Control;
    std::function<AnsiString()> Text;
  };
  TSumoraExtendedFrame* frame = Form->SumoraFrame;
  for (const Case& c : {Case{frame->MwStEdit, [frame] { return frame->MwStEdit->Text(); }},
                        Case{frame->StringGrid, [frame] { return frame->Cells(1, 1); }}}) {
    SCOPED_TRACE(c.Control->Name());
    c.Control->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(c.Control->Focused());
    QTimer::singleShot(50, [this] { Info->SetModalResult(mrOk); });
    Run(Form->InfoMenu);
    Application->ProcessMessages();
    EXPECT_TRUE(c.Control->Focused());
    SendKey(Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    EXPECT_EQ(c.Text(), "7");
  }
  SetModalFormService(double_);
}

TEST_F(SumoraFormTest, InfoPrintAndTemplateCommands)
{
  Modal.Answer(mrOk);
  Run(Form->InfoMenu);
  ASSERT_EQ(Modal.Shown().size(), 1u);
  EXPECT_EQ(Modal.Shown()[0].ClassName, "TInfoForm");

  // Without a layout Print says which file it missed; with the built one Edit Template finds no
  // designer beside the program, and the layout file stays as it was.
  // Both commands calculate the sheet first.
  const std::string missing = Folder.Path() + "/Report.ddp";
  Form->RvProject->SetProjectFile(missing);
  Edit("2 x 3");
  Run(Form->DruckenMenu);
  EXPECT_EQ(Trim(Form->SumoraFrame->Cells(3, 1)), "6.00");
  EXPECT_FALSE(Form->RvProject->IsOpen());
  const std::string layout = ReadWholeFile(AMPWISE_REPORT_DDP);
  Form->RvProject->SetProjectFile(AMPWISE_REPORT_DDP);
  Edit("4 x 3");
  Run(Form->VorlageMenu);
  EXPECT_EQ(Trim(Form->SumoraFrame->Cells(3, 1)), "12.00");
  ASSERT_EQ(Boxes.Shown().size(), 2u);
  EXPECT_EQ(Boxes.Shown()[0].Text, "The following reporting project does not exist:\r\"" + missing + "\"");
  EXPECT_EQ(Boxes.Shown()[1].Text, "Error loading DedaSolo.dll");
  EXPECT_TRUE(Boxes.Shown()[1].Caption.empty() || Boxes.Shown()[1].Caption == Application->Title());
  EXPECT_EQ(Modal.Shown().size(), 1u);
  EXPECT_EQ(ReadWholeFile(AMPWISE_REPORT_DDP), layout);
}

// Lines as people write them on bills: F5 (through the menu's shortcut), the menu and the popup say
// how many lines could not be read and which is the first; the results say it on each line, and
// the clipboard carries it.
TEST_F(SumoraFormTest, CalculateSaysWhichLinesCouldNotBeRead)
{
  TSumoraExtendedFrame* frame = Form->SumoraFrame;
  const char* lines[] = {"Room 12 2 Nights x 80 EUR", "Dinner 2 x 35 EUR for a friend", "",
                         "Hotel 3 x 80 EUR, a nice room"};
  for (int row = 1; row <= 4; ++row) {
    frame->SetCells(1, row, lines[row - 1]);
    frame->SetCells(2, row, "=");
  }
  const std::string two = "2 lines could not be read; each counts as 0 in the total. The first is line 2:\n"
                          "Dinner 2 x 35 EUR for a friend\n\nTheir results read \"(not read) 0.00\". Help, PDF-File "
                          "tells how a line is read.";
  frame->StringGrid->SetFocus();
  Application->ProcessMessages();
  SendKey(Qt::Key_F5);
  ASSERT_EQ(Boxes.Shown().size(), 1u);
  EXPECT_EQ(Boxes.Shown()[0].TextUtf8, two);
  EXPECT_EQ(Boxes.Shown()[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(frame->Cells(3, 1), "       9,760.00");
  EXPECT_EQ(frame->Cells(3, 2), "(not read) 0.00");
  EXPECT_EQ(frame->Cells(3, 3), "           0.00");
  EXPECT_EQ(frame->Cells(3, 4), "(not read) 0.00");
  EXPECT_EQ(frame->SummePanel->Caption(), "9,760.00");
  Run(Form->KalkulierenMenu);
  Guarded([&] { frame->Kalkulieren1->Click(); });
  ASSERT_EQ(Boxes.Shown().size(), 3u);
  EXPECT_EQ(Boxes.Shown()[2].TextUtf8, two);
  Run(Form->ZwischenablageMenu);
  EXPECT_NE(Clip.Written().back().find("Dinner 2 x 35 EUR for a friend\t=\t(not read) 0.00\n"), std::string::npos);
  // On the screen its result is red, a result that was read is not.
  frame->StringGrid->SetRow(3);
  Application->ProcessMessages();
  const QImage shot = frame->StringGrid->Widget()->grab().toImage();
  auto redPixels = [&](int row) {
    const TRect cell = frame->StringGrid->CellRect(3, row);
    int red = 0;
    for (int y = cell.Top; y < cell.Bottom; ++y)
      for (int x = cell.Left; x < cell.Right; ++x) {
        const QColor colour = shot.pixelColor(x, y);
        red += colour.red() > 180 && colour.green() < 80 && colour.blue() < 80;
      }
    return red;
  };
  EXPECT_GT(redPixels(2), 20);
  EXPECT_GT(redPixels(4), 20);
  EXPECT_EQ(redPixels(1), 0);

  // Calculations of the program's own (a percentage typed) say nothing; one line left, then none.
  frame->MwStEdit->SetText("19");
  EXPECT_EQ(Boxes.Shown().size(), 3u);
  EXPECT_EQ(frame->Cells(3, 2), "(not read) 0.00");
  frame->SetCells(1, 2, "Dinner for one friend: 2 x 35 EUR");
  Run(Form->KalkulierenMenu);
  ASSERT_EQ(Boxes.Shown().size(), 4u);
  EXPECT_EQ(Boxes.Shown()[3].TextUtf8, "1 line could not be read; it counts as 0 in the total. It is line 4:\n"
                                        "Hotel 3 x 80 EUR, a nice room\n\nIts result reads \"(not read) 0.00\". "
                                        "Help, PDF-File tells how a line is read.");
  frame->SetCells(1, 4, "Hotel 3 x 80 EUR");
  Run(Form->KalkulierenMenu);
  EXPECT_EQ(Boxes.Shown().size(), 4u);
  EXPECT_EQ(frame->SummePanel->Caption(), "10,070.00");
}

TEST_F(SumoraFormTest, DivisionByZeroNamesTheLine)
{
  Form->SumoraFrame->SetCells(1, 1, "2 x 20");
  Form->SumoraFrame->SetCells(2, 1, "=");
  Form->SumoraFrame->SetCells(1, 3, "Taxi 12 / 0");
  Form->SumoraFrame->SetCells(2, 3, "=");
  Run(Form->KalkulierenMenu);
  ASSERT_EQ(Boxes.Shown().size(), 1u);
  EXPECT_EQ(Boxes.Shown()[0].TextUtf8, "Floating point division by zero in line 3: Taxi 12 / 0");
}

// After a template saved as a template, Save as proposes the current sheet's own name and type,
// in the folder of the file last opened or saved; Open proposes no name of its own.
TEST_F(SumoraFormTest, SaveAsProposesTheSheetsOwnNameAndType)
{
  const std::string a = Folder.Path() + "/a", b = Folder.Path() + "/b";
  std::filesystem::create_directory(a);
  std::filesystem::create_directory(b);
  Edit("2 x 20");
  Dialogs.Answer(a + "/tmpl", 2);
  Run(Form->SpeichernUnterMenu);
  ASSERT_EQ(Form->FileName, a + "/tmpl.bxw");

  // A new sheet: no name, the sheet type; a typed name gives a sheet.
  Run(Form->NeuMenu);
  Edit("3 x 10");
  Dialogs.Answer(a + "/hotel");
  Run(Form->SpeichernUnterMenu);
  EXPECT_EQ(Dialogs.Shown().back().FileName, "");
  EXPECT_EQ(Dialogs.Shown().back().FilterIndex, 1);
  EXPECT_EQ(Form->FileName, a + "/hotel.bxq");

  // A sheet opened from another folder: its name, in its folder.
  std::filesystem::copy_file(a + "/hotel.bxq", b + "/trip.bxq");
  Dialogs.Answer(b + "/trip.bxq");
  Run(Form->OeffnenMenu);
  EXPECT_EQ(Dialogs.Shown().back().FileName, "");
  EXPECT_EQ(Dialogs.Shown().back().InitialDir, a + "/");
  Dialogs.Cancel();
  Run(Form->SpeichernUnterMenu);
  EXPECT_EQ(Dialogs.Shown().back().FileName, "trip.bxq");
  EXPECT_EQ(Dialogs.Shown().back().FilterIndex, 1);
  EXPECT_EQ(Dialogs.Shown().back().InitialDir, b + "/");

  // The template, opened to be edited: its name and type.
  Dialogs.Answer(a + "/tmpl.bxw");
  Modal.Answer([](TCustomForm& form) {
    dynamic_cast<TVorlageOeffnenForm&>(form).RadioGroup->SetItemIndex(1);
    return mrOk;
  });
  Run(Form->OeffnenMenu);
  EXPECT_EQ(Dialogs.Shown().back().FileName, "");
  EXPECT_EQ(Dialogs.Shown().back().InitialDir, b + "/");
  Dialogs.Cancel();
  Run(Form->SpeichernUnterMenu);
  EXPECT_EQ(Dialogs.Shown().back().FileName, "tmpl.bxw");
  EXPECT_EQ(Dialogs.Shown().back().FilterIndex, 2);
  EXPECT_EQ(Dialogs.Shown().back().InitialDir, a + "/");
}

// An empty file is no sheet; a file cut before its end marker loads as far as it goes with a word,
// and Save asks before writing over it, as over a file with rows after row 499.
TEST_F(SumoraFormTest, EmptyFileIsRefusedAndACutFileIsToldAndGuarded)
{
  Edit("2 x 20");
  Form->SumoraFrame->Modified = false;
  const std::string empty = Folder.File("empty.bxq");
  WriteWholeFile(empty, "");
  Dialogs.Answer(empty);
  Run(Form->OeffnenMenu);
  ASSERT_EQ(Boxes.Shown().size(), 1u);
  EXPECT_EQ(Boxes.Shown()[0].TextUtf8, "Cannot open file " + empty + ": Not a sheet file");
  EXPECT_EQ(Form->SumoraFrame->Cells(1, 1), "2 x 20");
  EXPECT_EQ(Form->FileName, "");

  const std::string cut = Folder.File("cut.bxq");
  std::string text = "1 \r\n. \r\n, \r\n0.00 \r\n0.00 \r\n";
  for (int line = 6; line <= 13; ++line)
    text += "RESERVED \r\n";
  text += "1 x 5 \r\n= \r\n \r\n \r\n \r\n7 x 3 \r\n= \r\n";
  WriteWholeFile(cut, text);
  Dialogs.Answer(cut);
  Run(Form->OeffnenMenu);
  ASSERT_EQ(Boxes.Shown().size(), 2u);
  EXPECT_EQ(Boxes.Shown()[1].TextUtf8, cut + ": the file ends before its end marker, so it may have been cut short. The "
                                             "rows up to its end were loaded. Saving the sheet under this name replaces "
                                             "the file with them.");
  EXPECT_EQ(Form->FileName, cut);
  EXPECT_EQ(Form->SumoraFrame->Cells(1, 2), "7 x 3");
  EXPECT_EQ(Form->SumoraFrame->Cells(3, 2), "          21.00");

  Boxes.Answer(mrCancel);
  Run(Form->SpeichernMenu);
  ASSERT_EQ(Boxes.Shown().size(), 3u);
  EXPECT_EQ(Boxes.Shown()[2].TextUtf8, cut + ": the file ended before its end marker when it was opened, so it may "
                                             "have been cut short. Saving over it replaces it with the rows the sheet "
                                             "holds.\n\nSave over it anyway? Choose No to save the sheet under "
                                             "another name.");
  EXPECT_EQ(Boxes.Shown()[2].DefaultButton, mbCancel);
  EXPECT_EQ(ReadWholeFile(cut), text);
  Boxes.Answer(mrYes);
  Run(Form->SpeichernMenu);
  EXPECT_TRUE(
      ReadWholeFile(cut).ends_with("7 x 3 \r\n= \r\n          21.00 \r\n \r\n \r\n---------EOF------------\r\n"));
  Run(Form->SpeichernMenu);
  EXPECT_EQ(Boxes.Shown().size(), 4u);
}

// Typed letters (also the "f" of Alt+F) are refused in the percentage fields, as other keys that
// make no number; nothing is reported.
TEST_F(SumoraFormTest, PercentageFieldsRefuseLetters)
{
  for (TqevEdit* field : {Form->SumoraFrame->RabattEdit, Form->SumoraFrame->MwStEdit}) {
    SCOPED_TRACE(field->Name());
    field->SetFocus();
    Application->ProcessMessages();
    field->SetText("");
    SendKey(Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    SendKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    SendKey(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    SendKey(Qt::Key_Percent, Qt::NoModifier, QStringLiteral("%"));
    SendKey(Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    EXPECT_EQ(field->Text(), "15");
  }
  EXPECT_EQ(Form->SumoraFrame->GesamtPanel->Caption(), "0.00 ");
  EXPECT_TRUE(Boxes.Shown().empty());
}

// The results and the totals of one calculation go together: on an edit, an insert and a delete.
TEST_F(SumoraFormTest, ResultsAndTotalsAreEmptiedTogether)
{
  TSumoraExtendedFrame* frame = Form->SumoraFrame;
  auto panels = [frame] {
    return std::vector<AnsiString>{frame->SummePanel->Caption(), frame->RabattPreisPanel->Caption(),
                                   frame->MwStPanel->Caption(), frame->GesamtPanel->Caption()};
  };
  const std::vector<AnsiString> blank(4, "");
  Edit("2 x 20");
  frame->StringGrid->SetFocus();
  Application->ProcessMessages();
  struct Step {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    QString Text;
  };
  for (const Step& step : {Step{"insert", Qt::Key_I, Qt::ControlModifier, {}},
                           Step{"delete", Qt::Key_D, Qt::ControlModifier, {}},
                           Step{"typing", Qt::Key_7, Qt::NoModifier, QStringLiteral("7")}}) {
    SCOPED_TRACE(step.Name);
    frame->StringGrid->SetEditorMode(false);
    frame->StringGrid->SetRow(1);
    frame->KalkulierenAction->Execute();
    ASSERT_EQ(frame->SummePanel->Caption(), "40.00");
    SendKey(step.Key, step.Modifiers, step.Text);
    EXPECT_EQ(frame->Cells(3, 1) + frame->Cells(3, 2), "");
    EXPECT_EQ(panels(), blank);
  }
}

// Keys of the grid when no cell is being edited: Ctrl+C copies the selected cells, Ctrl+V pastes
// from the current cell on; Enter ends an edit and moves to the next line.
TEST_F(SumoraFormTest, GridKeysCopyPasteAndEnter)
{
  TSumoraExtendedFrame* frame = Form->SumoraFrame;
  frame->SetCells(1, 1, "2 x 20");
  frame->SetCells(2, 1, "=");
  frame->KalkulierenAction->Execute();
  frame->Modified = false;
  frame->StringGrid->SetFocus();
  Application->ProcessMessages();
  SendKey(Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(Clip.Written().size(), 1u);
  EXPECT_EQ(Clip.Written()[0], "2 x 20");
  SendKey(Qt::Key_Down);
  SendKey(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(frame->Cells(1, 2), "2 x 20");
  EXPECT_TRUE(frame->Modified);
  EXPECT_EQ(frame->Cells(3, 1), "") << "a paste is an edit: the results go";
  // A block: TAB to the next column, a line end to the next line.
  SendKey(Qt::Key_Right, Qt::ShiftModifier);
  SendKey(Qt::Key_Up, Qt::ShiftModifier);
  SendKey(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clip.Written().back(), "2 x 20\t=\n2 x 20\t");
  Clip.SetAsText("3 x 4\t=\r\n5\t=\r\n");
  frame->StringGrid->SetRow(5);
  frame->StringGrid->SetCol(1);
  SendKey(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(frame->Cells(1, 5), "3 x 4");
  EXPECT_EQ(frame->Cells(2, 5), "=");
  EXPECT_EQ(frame->Cells(1, 6), "5");
  EXPECT_EQ(frame->Cells(2, 6), "=");
  EXPECT_EQ(frame->Cells(1, 7), "");

  // Enter after typing: the text stays and the next line is current; Enter again goes on.
  frame->StringGrid->SetRow(8);
  test::TypeKeys("7");
  ASSERT_TRUE(frame->StringGrid->EditorMode());
  SendKey(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_FALSE(frame->StringGrid->EditorMode());
  EXPECT_EQ(frame->Cells(1, 8), "7");
  EXPECT_EQ(frame->StringGrid->Row(), 9);
  SendKey(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(frame->StringGrid->Row(), 10);
  EXPECT_EQ(frame->StringGrid->Col(), 1);
  // While a cell is edited, Ctrl+V is the editor's own.
  test::TypeKeys("8");
  SendKey(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(frame->Cells(2, 10), "");
}

TEST_F(SumoraFormTest, CommandErrorsAreShownAndAbortIsNot)
{
  Form->SumoraFrame->SetPercentTexts("abc", "");
  Run(Form->KalkulierenMenu);
  ASSERT_EQ(Boxes.Shown().size(), 1u);
  Form->NeuMenu->OnClick = [](TObject*) { throw EAbort("silent"); };
  Run(Form->NeuMenu);
  EXPECT_EQ(Boxes.Shown().size(), 1u);
}

}  // namespace
}  // namespace ampwise
