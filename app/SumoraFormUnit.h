// TSumoraForm: the main window: the sheet frame, the file commands, the remembered folder, the save
// question, help, information and the clipboard export.
#pragma once

#include <cstdint>
#include <string>

#include "app/SumoraExtendedFrameUnit.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StatusBar.h"

namespace ampwise {

class TInfoForm;
class TVorlageOeffnenForm;
class TRvProject;
class TRvSystem;
class TRvRenderPDF;
class TRvRenderRTF;
class TRvRenderHTML;
class TRvRenderText;
class TRvCustomConnection;

// The application's title: the caption of message boxes that name none.
inline constexpr const char* AppTitle = "Ebrin Quenors Ampwise";

// The settings key and value that remember the folder of the last file opened or saved.
inline constexpr const char* SettingsKey = "SOFTWARE\\Quenor\\Ampwise\\";
inline constexpr const char* InitialDirValue = "InitialDir";

class TSumoraForm : public TForm {
public:
  explicit TSumoraForm(TComponent* owner);
  ~TSumoraForm() override;
  AnsiString ClassName() const override { return "TSumoraForm"; }

  // Full path of the current sheet file as native bytes (UTF-8); empty while the sheet has no name.
  std::string FileName;
  // The folder of the last file opened or saved through a dialog, native bytes ending with "/".
  std::string InitialDir;

  // The window's components (owned by the window).
  TSumoraExtendedFrame* SumoraFrame;
  TStatusBar* StatusBar;
  TOpenDialog* OpenDialog;
  TSaveDialog* SaveDialog;
  TMainMenu* MainMenu;
  TMenuItem* Datei1;
  TMenuItem* NeuMenu;
  TMenuItem* OeffnenMenu;
  TMenuItem* SpeichernMenu;
  TMenuItem* SpeichernUnterMenu;
  TMenuItem* KalkulierenMenu;
  TMenuItem* DruckenMenu;
  TMenuItem* VorlageMenu;
  TMenuItem* ZwischenablageMenu;
  TMenuItem* BeendenMenu;
  TMenuItem* Bearbeiten1;
  TMenuItem* Zeileeinfgen1;
  TMenuItem* Zeilelschen1;
  TMenuItem* Sprache1;
  TMenuItem* Englisch1;
  TMenuItem* Hilfe1;
  TMenuItem* PDFMenu;
  TMenuItem* Info1;
  TMenuItem* InfoMenu;
  // The report side: the project that prints the sheet, its report system, the exporters the preview
  // offers and the two connections the report's data views read.
  TRvProject* RvProject;
  TRvSystem* RvSystem;
  TRvRenderPDF* RvRenderPDF;
  TRvRenderRTF* RvRenderRTF;
  TRvRenderHTML* RvRenderHTML;
  TRvRenderText* RvRenderText;
  TRvCustomConnection* MasterConnection;
  TRvCustomConnection* KalkulationConnection;

  // The dialogs the commands show; the main procedure creates them after this window. Not owned.
  TVorlageOeffnenForm* VorlageOeffnenForm = nullptr;
  TInfoForm* InfoForm = nullptr;

  void NeuMenuClick(TObject* sender);
  void OeffnenMenuClick(TObject* sender);
  void SpeichernMenuClick(TObject* sender);
  void SpeichernUnterMenuClick(TObject* sender);
  void BeendenMenuClick(TObject* sender);
  void InfoMenuClick(TObject* sender);
  void PDFMenuClick(TObject* sender);
  void ZwischenablageMenuClick(TObject* sender);
  void DruckenMenuClick(TObject* sender);
  void VorlageMenuClick(TObject* sender);
  void FormShow(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  // F10 opens the File menu (the menus' letters open each with Alt).
  void FormKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  // Forward to the frame's insert and delete variants that blank the totals, and to the calculation
  // that says which lines could not be read (the menu's Calculate and F5).
  void Zeileeinfgen1Click(TObject* sender);
  void Zeilelschen1Click(TObject* sender);
  void KalkulierenMenuClick(TObject* sender);
  // The connections' events: one master row of the file name and the six amounts, one Kalkulation
  // row per grid line before UsedRows.
  void MasterConnectionOpen(TRvCustomConnection* connection);
  void MasterConnectionGetCols(TRvCustomConnection* connection);
  void MasterConnectionGetRow(TRvCustomConnection* connection);
  void KalkulationConnectionOpen(TRvCustomConnection* connection);
  void KalkulationConnectionGetCols(TRvCustomConnection* connection);
  void KalkulationConnectionGetRow(TRvCustomConnection* connection);

  // Writes the sheet to FileName, asking for a name first when it has none. When that file is one
  // that was opened with rows after row 499, asks first whether to save over it (and lose them),
  // to save under another name, or to cancel. False when the user cancelled (nothing written); a
  // failed calculation or save raises and writes nothing.
  bool SaveSheetFile();

  // The clipboard text of the sheet: one line per row before UsedRows (three cells joined by TAB),
  // then the six totals, each line ended by LF.
  AnsiString ClipboardText() const;

private:
  // The report project, its system, exporters and connections, with the window's settings.
  void CreateReportComponents();
  // The save question when the sheet is modified: true when the command may go on (No, or Yes and
  // the sheet was written), false when it ends (Cancel, or Yes without a write).
  bool AskToSave();
  // The Close command; false when the program goes on (the save question ended it).
  bool CloseCommand();
  // "Ampwise - " and the file's path, or the start caption while the sheet has no name.
  void ShowFileCaption();
  // A dialog chose `path`: both dialogs start in its folder from now on.
  void DialogChose(const std::string& path);
  // The save dialog, proposing the sheet's own file name (none while it has none) and its type:
  // "Templates" for a template's name, else "Files". True with a name chosen.
  bool RunSaveDialog();
  // Opens a menu of the menu bar with its first item highlighted.
  void OpenMenu(TMenuItem* menu);
  // "Ampwise.pdf" in the current folder, else beside the program; empty when in neither.
  static std::string HelpFilePath();
  static std::string DirectoryOf(const std::string& path);
  // Whether writing to `path` would lose what the file opened last held and the sheet lacks (rows
  // after row 499), or replace a file that ended before its end marker: the same path, or another
  // name of the same file.
  bool LosesRowsNotLoaded(const std::string& path) const;
  // The question before such a file is written over: Yes writes over it, No asks for another
  // name (FileName changes), Cancel gives up.
  TModalResult AskToSaveOverRowsNotLoaded() const;

  // The file opened last when it held rows after row 499 or ended before its end marker, with its
  // device and inode, how many rows it holds that the sheet lacks, and whether it ended early; both
  // are cleared once the file holds the sheet.
  std::string FTruncatedFile;
  uint64_t FTruncatedDevice = 0;
  uint64_t FTruncatedInode = 0;
  int FRowsNotLoaded = 0;
  bool FEndedEarly = false;
};

}  // namespace ampwise
