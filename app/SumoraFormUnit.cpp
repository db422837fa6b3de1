/*
 * Builds the main window around one calculation sheet and carries out its menu commands: new,
 * open, save, calculate, print, edit the report template, clipboard and help. The form holds the
 * file side of the state (name, remembered folder, what a load left out), while the frame holds
 * cells, amounts and the Modified flag. Commands that would discard the sheet go through AskToSave
 * first, and that can run the whole save path. Saving, printing and template editing execute the
 * frame's calculation before they use its results. The report engine pulls its data through
 * connection callbacks that read the frame directly.
 */
#include "app/SumoraFormUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <climits>
#include <string_view>

#include "app/InfoFormUnit.h"
#include "app/VorlageOeffnenFormUnit.h"
#include "platform/core/CodePage.h"
#include "platform/core/Settings.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Application.h"
#include "platform/gui/Services.h"
#include "report/output/RpSystem.h"
#include "report/project/RpCon.h"
#include "report/project/RpDeda.h"
#include "report/render/RpRenderHTML.h"
#include "report/render/RpRenderPDF.h"
#include "report/render/RpRenderRTF.h"
#include "report/render/RpRenderText.h"

namespace ampwise {

namespace {

// Sheets are saved as ".bxq" (templates ".bxw"); the Open dialog also lists the ".bxc" files that
// earlier versions saved.
const char* const OpenFilter = "Files|*.bxq;*.bxc|Templates|*.bxw";
const char* const SaveFilter = "Files|*.bxq|Templates|*.bxw";
const char* const StartCaption = "Ebrin Quenors Ampwise V1.0";
const char* const HelpFileName = "Ampwise.pdf";

// Falls back to the built-in title while no Application object exists, so a message can be shown
// at that stage too.
AnsiString ApplicationTitle() { return Application ? Application->Title() : AnsiString(AppTitle); }

// A message with one OK button; `text` is UTF-8, as paths are.
void Tell(const std::string& text, TMsgDlgType type)
{
  TMessageBoxRequest request;
  // Text goes in twice: as UTF-8, which can hold any path, and converted to the ANSI code page,
  // which may lack some of a path's characters.
  request.TextUtf8 = text;
  request.Text = Utf8ToAnsi(text);
  request.Caption = ApplicationTitle();
  request.Type = type;
  request.Buttons = mbOK;
  ampwise::MessageBox(request);
}

// The new item belongs to `owner` and is appended to `parent`, so the order of the calls is the
// order on screen. With scNone the shortcut is not touched at all.
TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const char* name, const AnsiString& caption,
                   TShortCut shortCut = scNone)
{
  auto* item = new TMenuItem(owner);
  item->SetName(name);
  item->SetCaption(caption);
  if (shortCut != scNone)
    item->SetShortCut(shortCut);
  parent->Add(item);
  return item;
}

TMenuItem* AddSeparator(TComponent* owner, TMenuItem* parent, const char* name)
{
  // A caption of a single hyphen is what makes a menu item a separator line.
  return AddItem(owner, parent, name, "-");
}

}  // namespace

// The order of construction matters. The status bar and the frame come before the menu because
// menu items take over the frame's actions, and the report components come before the lines at the
// end that set up RvSystem and RvProject. The handlers capture `this`, so they must not be called
// once the form is gone.
TSumoraForm::TSumoraForm(TComponent* owner) : TForm(owner)
{
  SetName("SumoraForm");
  SetCaption(StartCaption);
  SetPosition(poScreenCenter);
  TSizeConstraints constraints;
  constraints.MinWidth = 640;
  constraints.MinHeight = 400;
  SetConstraints(constraints);
  SetBounds(0, 0, 898, 607);

  StatusBar = new TStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alBottom);
  struct PanelLayout {
    int Width;
    TAlignment Alignment;
    const char* Text;
  };
  for (const PanelLayout& layout : {PanelLayout{50, taCenter, "1:1"}, PanelLayout{400, taLeftJustify, ""},
                                    PanelLayout{400, taRightJustify, "Ampwise"}, PanelLayout{50, taLeftJustify, ""}}) {
    TStatusPanel* panel = StatusBar->Panels()->Add();
    panel->SetWidth(layout.Width);
    panel->SetAlignment(layout.Alignment);
    panel->SetText(layout.Text);
  }

  SumoraFrame = new TSumoraExtendedFrame(this);
  SumoraFrame->SetName("SumoraFrame");
  SumoraFrame->SetParent(this);
  SumoraFrame->SetAlign(alClient);
  // In this window the frame's popup menu speaks English and deletes with Ctrl+D as well.
  SumoraFrame->Kalkulieren1->SetCaption("Calculate");
  SumoraFrame->Zeileeinfgen1->SetCaption("Insert Line");
  SumoraFrame->Zeilelschen1->SetCaption("Delete Line");
  SumoraFrame->Zeilelschen1->SetShortCut(ShortCut('D', ssCtrl));

  OpenDialog = new TOpenDialog(this);
  OpenDialog->SetName("OpenDialog");
  OpenDialog->SetFilter(OpenFilter);
  OpenDialog->SetOptions(ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing);
  SaveDialog = new TSaveDialog(this);
  SaveDialog->SetName("SaveDialog");
  SaveDialog->SetFilter(SaveFilter);
  SaveDialog->SetDefaultExt("bxq");
  SaveDialog->SetOptions(ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing);

  MainMenu = new TMainMenu(this);
  MainMenu->SetName("MainMenu");
  TMenuItem* root = MainMenu->Items();
  Datei1 = AddItem(this, root, "Datei1", "&File");
  NeuMenu = AddItem(this, Datei1, "NeuMenu", "New....", ShortCut('N', ssCtrl));
  OeffnenMenu = AddItem(this, Datei1, "OeffnenMenu", "Open...", ShortCut('O', ssCtrl));
  SpeichernMenu = AddItem(this, Datei1, "SpeichernMenu", "Save", ShortCut('S', ssCtrl));
  SpeichernUnterMenu = AddItem(this, Datei1, "SpeichernUnterMenu", "Save as....");
  AddSeparator(this, Datei1, "N1");
  KalkulierenMenu = AddItem(this, Datei1, "KalkulierenMenu", "Calculate");
  // The item's own click handler is assigned after the action, so that it is the later of the two
  // settings and the menu goes through KalkulierenMenuClick rather than straight to the action.
  KalkulierenMenu->SetAction(SumoraFrame->KalkulierenAction);
  // The menu's Calculate (and F5 through it) also says which lines could not be read.
  KalkulierenMenu->OnClick = [this](TObject* sender) { KalkulierenMenuClick(sender); };
  AddSeparator(this, Datei1, "N2");
  DruckenMenu = AddItem(this, Datei1, "DruckenMenu", "Print....", ShortCut('P', ssCtrl));
  VorlageMenu = AddItem(this, Datei1, "VorlageMenu", "Edit Template");
  AddSeparator(this, Datei1, "N3");
  ZwischenablageMenu = AddItem(this, Datei1, "ZwischenablageMenu", "Clipboard");
  AddSeparator(this, Datei1, "N4");
  // Function key codes are consecutive, so VK_F1 + 3 is F4 and the shortcut is Alt+F4.
  BeendenMenu = AddItem(this, Datei1, "BeendenMenu", "Close", ShortCut(VK_F1 + 3, ssAlt));
  Bearbeiten1 = AddItem(this, root, "Bearbeiten1", "&Edit");
  Zeileeinfgen1 = AddItem(this, Bearbeiten1, "Zeileeinfgen1", "Inset Line");
  Zeileeinfgen1->SetAction(SumoraFrame->ZeileEinfuegenAction);
  Zeilelschen1 = AddItem(this, Bearbeiten1, "Zeilelschen1", "Delete Line", ShortCut('D', ssCtrl));
  Zeilelschen1->SetAction(SumoraFrame->ZeileLoeschenAction);
  Sprache1 = AddItem(this, root, "Sprache1", "&Language");
  Englisch1 = AddItem(this, Sprache1, "Englisch1", "English");
  Englisch1->SetChecked(true);
  Hilfe1 = AddItem(this, root, "Hilfe1", "&Help");
  PDFMenu = AddItem(this, Hilfe1, "PDFMenu", "PDF-File....");
  Info1 = AddItem(this, root, "Info1", "&Info");
  InfoMenu = AddItem(this, Info1, "InfoMenu", "Info...");
  SetMenu(MainMenu);

  NeuMenu->OnClick = [this](TObject* sender) { NeuMenuClick(sender); };
  OeffnenMenu->OnClick = [this](TObject* sender) { OeffnenMenuClick(sender); };
  SpeichernMenu->OnClick = [this](TObject* sender) { SpeichernMenuClick(sender); };
  SpeichernUnterMenu->OnClick = [this](TObject* sender) { SpeichernUnterMenuClick(sender); };
  DruckenMenu->OnClick = [this](TObject* sender) { DruckenMenuClick(sender); };
  VorlageMenu->OnClick = [this](TObject* sender) { VorlageMenuClick(sender); };
  ZwischenablageMenu->OnClick = [this](TObject* sender) { ZwischenablageMenuClick(sender); };
  BeendenMenu->OnClick = [this](TObject* sender) { BeendenMenuClick(sender); };
  PDFMenu->OnClick = [this](TObject* sender) { PDFMenuClick(sender); };
  InfoMenu->OnClick = [this](TObject* sender) { InfoMenuClick(sender); };
  OnShow = [this](TObject* sender) { FormShow(sender); };
  // FormKeyDown depends on this: with key preview the form sees a key before the focused control
  // does, so F10 works while a cell or a percentage field is being edited.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject* sender, uint16_t& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };

  // Constructor steps: no file name, dialogs without a folder start in the current directory, the
  // frame shows its cell and hints in this window's status bar.
  FileName.clear();
  TOpenDialog::SetStartInCurrentDirectory(true);
  SumoraFrame->StatusBar = StatusBar;

  CreateReportComponents();
  // A report goes straight to the preview, without the output-options window; the layout is the
  // one beside the program, whatever the stored path said.
  RvSystem->SystemSetups &= static_cast<TSystemSetups>(~ssAllowSetup);
  RvProject->SetProjectFile(ProgramDirectory() + "/Report.ddp");
}

// Creates the engine, the project that uses it, the four output formats and the two data sources,
// all owned by the form. Each connection works by three callbacks: OnOpen sets the number of rows,
// OnGetCols declares the fields and OnGetRow writes the values of one row. MasterConnection
// supplies the sheet's name and totals, KalkulationConnection its lines.
void TSumoraForm::CreateReportComponents()
{
  RvSystem = new TRvSystem(this);
  RvSystem->SetName("RvSystem");
  RvSystem->TitleSetup = "Output Options";
  RvSystem->TitleStatus = "Report Status";
  RvSystem->TitlePreview = "Report Preview";
  RvSystem->SystemFiler()->StatusFormat = "Generating page %p";
  RvSystem->SystemPreview()->FormState = wsMaximized;
  RvSystem->SystemPreview()->SetZoomFactor(100);
  RvSystem->SystemPrinter()->ScaleX = 100;
  RvSystem->SystemPrinter()->ScaleY = 100;
  RvSystem->SystemPrinter()->StatusFormat = "Printing page %p";
  RvSystem->SystemPrinter()->Title = "Report Engine Report";
  RvSystem->SystemPrinter()->SetUnitsFactor(1);

  RvProject = new TRvProject(this);
  RvProject->SetName("RvProject");
  RvProject->DLLFile = "DedaSolo.dll";
  RvProject->SetEngine(RvSystem);

  RvRenderPDF = new TRvRenderPDF(this);
  RvRenderPDF->SetName("RvRenderPDF");
  RvRenderPDF->SetDisplayName("Adobe Acrobat (PDF)");
  RvRenderPDF->SetFileExtension("*.pdf");
  RvRenderPDF->EmbedFonts = false;
  RvRenderPDF->ImageQuality = 90;
  RvRenderPDF->MetafileDPI = 300;
  RvRenderPDF->FontEncoding = feWinAnsiEncoding;
  RvRenderPDF->DocInfo()->Producer = "Dalquin Designs";
  RvRenderPDF->DocInfo()->Creator = "Ampwise report engine (https://ampwise.example.org)";
  RvRenderRTF = new TRvRenderRTF(this);
  RvRenderRTF->SetName("RvRenderRTF");
  RvRenderRTF->SetDisplayName("Rich Text Format (RTF)");
  RvRenderRTF->SetFileExtension("*.rtf");
  RvRenderHTML = new TRvRenderHTML(this);
  RvRenderHTML->SetName("RvRenderHTML");
  RvRenderHTML->SetDisplayName("Web Page (HTML)");
  RvRenderHTML->SetFileExtension("*.html;*.htm");
  RvRenderHTML->ServerMode = false;
  RvRenderText = new TRvRenderText(this);
  RvRenderText->SetName("RvRenderText");
  RvRenderText->SetDisplayName("Plain Text (TXT)");
  RvRenderText->SetFileExtension("*.txt");
  RvRenderText->CPI = 10;
  RvRenderText->LPI = 6;

  MasterConnection = new TRvCustomConnection(this);
  MasterConnection->SetName("MasterConnection");
  MasterConnection->SetRuntimeVisibility(rtDeveloper);
  MasterConnection->OnGetCols = [this](TRvCustomConnection* c) { MasterConnectionGetCols(c); };
  MasterConnection->OnGetRow = [this](TRvCustomConnection* c) { MasterConnectionGetRow(c); };
  MasterConnection->OnOpen = [this](TRvCustomConnection* c) { MasterConnectionOpen(c); };
  KalkulationConnection = new TRvCustomConnection(this);
  KalkulationConnection->SetName("KalkulationConnection");
  KalkulationConnection->SetRuntimeVisibility(rtDeveloper);
  KalkulationConnection->OnGetCols = [this](TRvCustomConnection* c) { KalkulationConnectionGetCols(c); };
  KalkulationConnection->OnGetRow = [this](TRvCustomConnection* c) { KalkulationConnectionGetRow(c); };
  KalkulationConnection->OnOpen = [this](TRvCustomConnection* c) { KalkulationConnectionOpen(c); };
}

void TSumoraForm::MasterConnectionOpen(TRvCustomConnection* connection)
{
  // The totals form a single record, so the report sees exactly one master row even when the sheet
  // is empty.
  connection->RowIndex = 0;
  connection->RowCount = 1;
}

void TSumoraForm::MasterConnectionGetCols(TRvCustomConnection* connection)
{
  // The fields are declared in the order in which MasterConnectionGetRow writes its values. The
  // value calls carry no field name, so a field added or moved here needs the same change there.
  connection->WriteFieldDef("Filename", dtString, 255, "", "");
  for (const char* name : {"Total", "DiscountPercent", "DiscountPrice", "VATPercent", "VAT", "GrandTotal"})
    connection->WriteFieldDef(name, dtFloat, 8, "", "");
}

void TSumoraForm::MasterConnectionGetRow(TRvCustomConnection* connection)
{
  // Each value is written twice, as display text and as raw data. An amount of 1234.5 gives the
  // text 1,234.50 where the locale uses English separators, while the number beside it stays
  // 1234.5.
  const AnsiString fileName = Utf8ToAnsi(FileName);
  connection->WriteStringValue(fileName, fileName);
  for (double amount : {SumoraFrame->GetTotal(), SumoraFrame->DiscountPercent(), SumoraFrame->DiscountPrice(),
                        SumoraFrame->VATPercent(), SumoraFrame->VAT(), SumoraFrame->GrandTotal()})
    connection->WriteFloatValue(FormatFloat("#,##0.00", amount), amount);
}

void TSumoraForm::KalkulationConnectionOpen(TRvCustomConnection* connection)
{
  connection->RowIndex = 0;
  // Row 0 of the grid is not data, and UsedRows counts it. With UsedRows at 4 the report gets 3
  // rows, grid rows 1 to 3, the same range ClipboardText copies.
  connection->RowCount = SumoraFrame->UsedRows() - 1;
}

void TSumoraForm::KalkulationConnectionGetCols(TRvCustomConnection* connection)
{
  for (const char* name : {"Filename", "Column1", "Column2", "Column3"})
    connection->WriteFieldDef(name, dtString, 255, "", "");
}

void TSumoraForm::KalkulationConnectionGetRow(TRvCustomConnection* connection)
{
  // The connection counts from 0 and the grid's data from 1, so RowIndex 0 reads grid row 1 and,
  // with a RowCount of 3, RowIndex 2 reads grid row 3.
  const int row = connection->RowIndex + 1;
  const AnsiString fileName = Utf8ToAnsi(FileName);
  connection->WriteStringValue(fileName, fileName);
  for (int col = 1; col <= 3; ++col) {
    const AnsiString& text = SumoraFrame->Cells(col, row);
    connection->WriteStringValue(text, text);
  }
}

TSumoraForm::~TSumoraForm()
{
  // The handlers call methods of this class through the captured `this`. Clearing them first keeps
  // the base class's teardown from calling into a form whose own part is already destroyed.
  OnShow = nullptr;
  OnClose = nullptr;
}

std::string TSumoraForm::DirectoryOf(const std::string& path)
{
  // The trailing slash stays in the result: "/work/plan.bxq" gives "/work/" and "/plan.bxq" gives
  // "/", not an empty string. A bare name without a slash gives an empty string.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void TSumoraForm::ShowFileCaption()
{
  // The caption is derived from FileName alone and does not follow it by itself, so code that
  // changes the name has to call this when the title should change. The named form uses the UTF-8
  // setter because FileName is UTF-8.
  if (FileName.empty())
    SetCaption(StartCaption);
  else
    SetCaptionUtf8("Ampwise - " + FileName);
}

void TSumoraForm::DialogChose(const std::string& path)
{
  // While the program runs, both dialogs start where the last one ended.
  const std::string folder = DirectoryOf(path);
  OpenDialog->SetInitialDir(folder);
  SaveDialog->SetInitialDir(folder);
}

// True means the caller may go on and drop or replace the sheet: nothing had changed, the user
// chose No, or the save went through. False means stop. Yes passes on the result of SaveSheetFile,
// so cancelling the file dialog during that save also cancels the command that asked. A save that
// fails raises instead of returning.
bool TSumoraForm::AskToSave()
{
  if (!SumoraFrame->Modified)
    return true;
  switch (MessageBox("Data has changed. Save?", "Save File", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel)) {
  case mrYes:
    return SaveSheetFile();
  case mrNo:
    return true;
  default:
    return false;
  }
}

void TSumoraForm::FormShow(TObject*)
{
  // A stored folder is a convenience, so an exception while reading the settings is swallowed and
  // counts as no folder. With a blank value both dialogs keep the starting folder they already
  // had.
  InitialDir.clear();
  try {
    TRegistry registry;
    if (registry.OpenKey(SettingsKey, true)) {
      InitialDir = registry.ReadString(InitialDirValue, "");
      registry.CloseKey();
    }
  } catch (const Exception&) {
    InitialDir.clear();
  }
  if (!Trim(InitialDir).empty()) {
    OpenDialog->SetInitialDir(InitialDir);
    SaveDialog->SetInitialDir(InitialDir);
  }
}

void TSumoraForm::NeuMenuClick(TObject*)
{
  if (!AskToSave())
    return;
  FileName.clear();
  // The warning state goes with the file it described. FTruncatedDevice and FTruncatedInode can
  // keep old values, because LosesRowsNotLoaded returns false before looking at them once the row
  // count is 0 and the early-end flag is off.
  FRowsNotLoaded = 0;
  FEndedEarly = false;
  FTruncatedFile.clear();
  // The caption loses the old file's name too: a new sheet showing it would look saved under that name.
  ShowFileCaption();
  SumoraFrame->NewSheet();
}

void TSumoraForm::OeffnenMenuClick(TObject*)
{
  if (!AskToSave())
    return;
  // The dialog starts in the folder of the file last opened or saved, not at a name it gave before.
  OpenDialog->SetFileName("");
  if (!OpenDialog->Execute())
    return;
  const std::string path = OpenDialog->FileName();
  // The dialogs move to the chosen folder even if the load below raises. InitialDir, the folder
  // that CloseCommand stores, changes only after a successful load.
  DialogChose(path);
  // Read and apply first: a file that cannot be read, or is no sheet, leaves sheet, name, remembered
  // folder and caption as they were.
  const TSumoraExtendedFrame::TLoadedFile loaded = SumoraFrame->LoadSheetFromFile(path);
  const int rowsNotLoaded = loaded.RowsNotLoaded;
  FileName = path;
  InitialDir = DirectoryOf(path);
  ShowFileCaption();
  FRowsNotLoaded = rowsNotLoaded;
  FEndedEarly = loaded.EndedEarly;
  const bool guarded = rowsNotLoaded > 0 || loaded.EndedEarly;
  FTruncatedFile = guarded ? path : std::string();
  // Device and inode identify the file itself, so it is recognised later under another spelling of
  // its path or through a link. An inode of 0 means unknown, as when nothing was left out or stat
  // failed, and then only the path text is compared.
  FTruncatedDevice = FTruncatedInode = 0;
  if (struct stat status; guarded && ::stat(path.c_str(), &status) == 0) {
    FTruncatedDevice = static_cast<uint64_t>(status.st_dev);
    FTruncatedInode = static_cast<uint64_t>(status.st_ino);
  }
  if (rowsNotLoaded > 0) {
    // Told before anything can be saved over the file.
    Tell(path + ": " + std::to_string(rowsNotLoaded) + (rowsNotLoaded == 1 ? " row" : " rows") +
             " after row 499 could not be loaded. Saving the sheet under this name would lose " +
             (rowsNotLoaded == 1 ? "it." : "them."),
         TMsgDlgType::mtWarning);
  }
  if (loaded.EndedEarly) {
    Tell(path + ": the file ends before its end marker, so it may have been cut short. The rows up to "
                "its end were loaded. Saving the sheet under this name replaces the file with them.",
         TMsgDlgType::mtWarning);
  }
  // The template question comes before the calculation, so a failing calculation cannot skip it.
  const size_t dot = path.find_last_of("./");
  if (VorlageOeffnenForm && dot != std::string::npos && path[dot] == '.' && LowerCase(path.substr(dot)) == ".bxw") {
    VorlageOeffnenForm->ShowModal();
    if (VorlageOeffnenForm->RadioGroup->ItemIndex() == 0) {
      // Without a name the next Save asks for one. FRowsNotLoaded, FEndedEarly and FTruncatedFile
      // stay set, so choosing the template's own path in that dialog still brings up the warning
      // about what was not loaded.
      FileName.clear();
      // Unnamed now, so the caption must not name the template a Save would no longer write to.
      ShowFileCaption();
    }
  }
  // LoadSheetFromFile only puts rows and percentages in place, so the amounts have to be
  // calculated here. By now name, caption and warning state are settled, and an exception from the
  // calculation leaves them consistent with the loaded rows.
  SumoraFrame->KalkulierenAction->Execute();
}

bool TSumoraForm::LosesRowsNotLoaded(const std::string& path) const
{
  // Answers whether writing to `path` would overwrite the file that was loaded incompletely. The
  // text comparison comes first because it works without the file system. The stat comparison then
  // catches the same file under another name, for example a symbolic link to it. A path where
  // nothing exists yet fails stat and so gives false.
  if (FRowsNotLoaded <= 0 && !FEndedEarly)
    return false;
  if (path == FTruncatedFile)
    return true;
  struct stat status;
  return FTruncatedInode != 0 && ::stat(path.c_str(), &status) == 0 &&
         static_cast<uint64_t>(status.st_dev) == FTruncatedDevice && static_cast<uint64_t>(status.st_ino) == FTruncatedInode;
}

TModalResult TSumoraForm::AskToSaveOverRowsNotLoaded() const
{
  const std::string count = std::to_string(FRowsNotLoaded);
  const bool one = FRowsNotLoaded == 1;
  TMessageBoxRequest request;
  // The count of rows takes precedence when both conditions hold, since it states the certain
  // loss. The text names FTruncatedFile, the path that was opened, which can differ from the path
  // now being saved to when both lead to the same file.
  if (FRowsNotLoaded > 0)
    request.TextUtf8 = FTruncatedFile + ": " + count + (one ? " row after row 499 was" : " rows after row 499 were") +
                       " not loaded. Saving over this file loses " + (one ? "this row." : "these " + count + " rows.");
  else
    request.TextUtf8 = FTruncatedFile + ": the file ended before its end marker when it was opened, so it may have been "
                                        "cut short. Saving over it replaces it with the rows the sheet holds.";
  request.TextUtf8 += "\n\nSave over it anyway? Choose No to save the sheet under another name.";
  request.Text = Utf8ToAnsi(request.TextUtf8);
  request.Caption = "Save File";
  request.Type = TMsgDlgType::mtWarning;
  request.Buttons = mbYes | mbNo | mbCancel;
  // Cancel is the choice that loses nothing.
  request.DefaultButton = mbCancel;
  return ampwise::MessageBox(request);
}

bool TSumoraForm::RunSaveDialog()
{
  const size_t slash = FileName.find_last_of('/');
  SaveDialog->SetFileName(slash == std::string::npos ? FileName : FileName.substr(slash + 1));
  // Filter entries count from 1, so a sheet named "plan.bxw" preselects entry 2, the templates. An
  // unnamed sheet, or a type the save filter does not list such as ".bxc", gets entry 1. The
  // dialog only proposes a name: callers copy the chosen one into FileName themselves.
  const int type = FileName.empty() ? 0 : FilterIndexOfExtension(SaveDialog->Filter(), FileName);
  SaveDialog->SetFilterIndex(type > 0 ? type : 1);
  return SaveDialog->Execute();
}

// Returns false only when the user backs out of a dialog or the warning, and true once the file is
// written. Errors from the calculation or the write leave as exceptions, so the caption and the
// warning state are updated only after a successful write.
bool TSumoraForm::SaveSheetFile()
{
  if (FileName.empty()) {
    if (!RunSaveDialog())
      return false;
    FileName = SaveDialog->FileName();
    InitialDir = DirectoryOf(FileName);
    DialogChose(FileName);
  }
  // The file still holds rows the sheet lacks: writing over it loses them unless the user says so.
  while (LosesRowsNotLoaded(FileName)) {
    const TModalResult answer = AskToSaveOverRowsNotLoaded();
    if (answer == mrYes)
      break;
    // No means another name, and the loop then tests that name too, so picking the same file again
    // asks again. Cancel, or leaving the file dialog, ends the save with nothing written.
    if (answer != mrNo || !RunSaveDialog())
      return false;
    FileName = SaveDialog->FileName();
    InitialDir = DirectoryOf(FileName);
    DialogChose(FileName);
  }
  // SaveSheetToFile does not calculate by itself; the caller has to do it, so that the file gets
  // current results. If the calculation raises, the write below is not reached.
  SumoraFrame->KalkulierenAction->Execute();
  // Tested before the write, while the file at that path is still the one that was opened. A save
  // that puts a new file in its place would change the inode and the comparison could miss it.
  const bool overTruncated = LosesRowsNotLoaded(FileName);
  SumoraFrame->SaveSheetToFile(FileName);
  // The warning is lifted only when the incomplete file itself was overwritten. After a save under
  // a different name the original still holds more than the sheet, so a later save back onto it
  // must ask again.
  if (overTruncated) {
    // The file now holds what the sheet holds.
    FRowsNotLoaded = 0;
    FEndedEarly = false;
  }
  ShowFileCaption();
  return true;
}

void TSumoraForm::SpeichernMenuClick(TObject*) { SaveSheetFile(); }

// The new name is set first, so SaveSheetFile finds FileName filled and does not ask a second
// time, but still checks whether that name is the incompletely loaded file.
void TSumoraForm::SpeichernUnterMenuClick(TObject*)
{
  if (!RunSaveDialog())
    return;
  FileName = SaveDialog->FileName();
  DialogChose(FileName);
  SaveSheetFile();
}

bool TSumoraForm::CloseCommand()
{
  // The folder is stored before the save question, so it is remembered even if the user then
  // cancels closing. An empty InitialDir leaves the stored value alone instead of erasing it.
  if (!InitialDir.empty()) {
    TRegistry registry;
    if (registry.OpenKey(SettingsKey, true)) {
      registry.WriteString(InitialDirValue, Trim(InitialDir));
      registry.CloseKey();
    }
  }
  if (!AskToSave())
    return false;
  if (Application)
    Application->Terminate();
  return true;
}

void TSumoraForm::BeendenMenuClick(TObject*) { CloseCommand(); }

void TSumoraForm::FormClose(TObject*, TCloseAction& action)
{
  bool closes = false;
  try {
    closes = CloseCommand();
  } catch (...) {
    // A save that failed keeps the window open; the error is shown as any command's.
    action = caNone;
    throw;
  }
  // Closing goes ahead with the action the form passed in. Only a refusal in AskToSave changes it,
  // to caNone, which keeps the window open.
  if (!closes)
    action = caNone;
}

void TSumoraForm::InfoMenuClick(TObject*)
{
  if (InfoForm)
    InfoForm->ShowModal();
}

std::string TSumoraForm::HelpFilePath()
{
  // Only a regular file counts, so a folder that happens to have the guide's name is passed over.
  // An empty result means that neither place has the file.
  auto isFile = [](const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  };
  char buffer[PATH_MAX];
  if (const char* cwd = ::getcwd(buffer, sizeof buffer)) {
    // In the root folder getcwd already returns "/", so no second slash is added: the result is
    // "/Ampwise.pdf", while "/work" gives "/work/Ampwise.pdf".
    const std::string here = std::string(cwd) + (std::string_view(cwd) == "/" ? "" : "/") + HelpFileName;
    if (isFile(here))
      return here;
  }
  const std::string beside = ProgramDirectory() + "/" + HelpFileName;
  return isFile(beside) ? beside : std::string();
}

void TSumoraForm::PDFMenuClick(TObject*)
{
  // The guide is looked for in the current folder, then beside the program. The opener runs on its
  // own; when it cannot start or fails, the user is told later, from the message loop.
  const std::string path = HelpFilePath();
  // The callback can run after this method has returned, so it keeps its own copy of the path
  // instead of a reference to the local. When no guide was found, it names the place beside the
  // program, where the file was expected.
  auto tell = [path = path.empty() ? ProgramDirectory() + "/" + HelpFileName : path] {
    Tell("The help guide could not be opened: " + path, TMsgDlgType::mtError);
  };
  if (path.empty()) {
    tell();
    return;
  }
  ShellService().OpenWatched(path, tell);
}

// Produces tab-separated lines that a spreadsheet can paste as columns. Grid rows fill columns 1
// to 3; each total starts with an empty column, so its label lands in column 2 and its amount in
// column 3, as in an empty cell, "Gesamt", "119.00". With UsedRows at 1 the row loop does nothing
// and only the six totals are copied.
AnsiString TSumoraForm::ClipboardText() const
{
  AnsiString text;
  const int used = SumoraFrame->UsedRows();
  for (int row = 1; row < used; ++row) {
    text += SumoraFrame->Cells(1, row);
    text += '\t';
    text += SumoraFrame->Cells(2, row);
    text += '\t';
    text += SumoraFrame->Cells(3, row);
    text += '\n';
  }
  const struct {
    const char* Label;
    double Amount;
  } totals[] = {
      {"Summe", SumoraFrame->Total},
      {"Prozent Rabatt", SumoraFrame->DiscountPercent()},
      {"Rabatt. Preis", SumoraFrame->DiscountPrice()},
      {"Prozent MwSt", SumoraFrame->VATPercent()},
      {"MwSt", SumoraFrame->VAT()},
      {"Gesamt", SumoraFrame->GrandTotal()},
  };
  for (const auto& line : totals) {
    text += '\t';
    text += line.Label;
    text += '\t';
    text += FormatFloat("#,##0.00", line.Amount);
    text += '\n';
  }
  return text;
}

void TSumoraForm::ZwischenablageMenuClick(TObject*)
{
  Clipboard()->Clear();
  Clipboard()->SetAsText(ClipboardText());
}

void TSumoraForm::DruckenMenuClick(TObject*)
{
  // The connection callbacks read cells and amounts from the frame while the report runs, so the
  // calculation has to be finished before the project opens.
  SumoraFrame->KalkulierenAction->Execute();
  RvProject->Open();
  RvProject->Execute();
  RvProject->Close();
}

void TSumoraForm::VorlageMenuClick(TObject*)
{
  SumoraFrame->KalkulierenAction->Execute();
  RvProject->Open();
  RvProject->Design();
  // Save stands between Design and Close so that the edited layout is stored while the project is
  // still open. It belongs to the project file chosen in the constructor, the one DruckenMenuClick
  // prints from.
  RvProject->Save();
  RvProject->Close();
}

void TSumoraForm::Zeileeinfgen1Click(TObject*) { SumoraFrame->InsertLineClearTotals(); }

void TSumoraForm::Zeilelschen1Click(TObject*) { SumoraFrame->DeleteLineClearTotals(); }

void TSumoraForm::KalkulierenMenuClick(TObject*) { SumoraFrame->CalculateAndTell(); }

void TSumoraForm::FormKeyDown(TObject*, uint16_t& key, TShiftState shift)
{
  // F10 opens the first menu, as Alt and a menu's letter open that menu.
  if (key == VK_F1 + 9 && !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
    OpenMenu(Datei1);
    // A key set to 0 counts as handled, so the focused control does not receive the F10 as well.
    // VK_F1 + 9 is F10, and with Shift, Ctrl or Alt held the key passes through unchanged.
    key = 0;
  }
}

void TSumoraForm::OpenMenu(TMenuItem* menu)
{
  // The menu item does not know its menu bar, so the bar is found among the Qt objects the action
  // was added to. Without a Qt action, or when no menu bar shows it, nothing happens.
  QAction* action = menu->QtAction();
  if (!action)
    return;
  for (QObject* object : action->associatedObjects()) {
    auto* bar = qobject_cast<QMenuBar*>(object);
    if (!bar)
      continue;
    // Making the action active on the bar opens its popup. Separators and disabled or hidden
    // entries are skipped when the first item is picked, as Enter could do nothing on them.
    bar->setActiveAction(action);
    // Its first item is highlighted, so that Enter and the arrow keys work at once.
    if (QMenu* popup = action->menu())
      for (QAction* item : popup->actions())
        if (!item->isSeparator() && item->isEnabled() && item->isVisible()) {
          popup->setActiveAction(item);
          break;
        }
    return;
  }
}

}  // namespace ampwise
