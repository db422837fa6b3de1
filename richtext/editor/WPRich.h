// TWPCustomRichText, the full rich-text component: the edit control coupled to the companion
// controls an application places around it (rulers, gutter, tool bar, actions, external scroll
// bars), the current-attributes object and the text finders; TWPRichText publishes it. Also the
// process-wide environment component, the companion interfaces and the predefined field texts.
// Each group of members below is defined in the .cpp file its section names.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/AnsiString.h"
#include "platform/gui/Actions.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/FindDialogs.h"
#include "platform/gui/ScrollBar.h"
#include "richtext/editor/WpWinCtr.h"
#include "richtext/engine/Wpfinder.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

class TWPSetModeControl;  // WPRichAttr.h
class TWPCustomRichText;

// ---- The component (WPRich.cpp) ----
// Companion interfaces, the environment component and the unit's globals.

// A ruler beside an editor (horizontal or vertical). The component writes the public fields and
// calls the operations; an application derives the visible ruler from it.
class TWPBasicRulerType : public TCustomPanel {
public:
  explicit TWPBasicRulerType(TComponent* owner) : TCustomPanel(owner) {}
  AnsiString ClassName() const override { return "TWPBasicRulerType"; }

  virtual void SetRtfEdit(TObject* editor) = 0;
  // Logical pixels per inch of the values that follow.
  virtual void SetResolution(int resolution) = 0;
  // Twips; `extra` is the cell's table value inside a table, else 0.
  virtual void SetIndent(int first, int left, int right, int extra) = 0;
  virtual void SetMargin(int left, int right, int top, int bottom) = 0;
  // Pixels.
  virtual void SetOffset(int first, int second) = 0;
  virtual void UpdateIntervall() = 0;
  // The top of page 1 and the height of a page's text area, pixels; (0, 0) outside page views.
  virtual void SetVPageStart(int start, int height) = 0;
  virtual void DisableMargins(bool disable) = 0;

  // Written by the component (not owned).
  TWPCustomRichText* Editor = nullptr;
  TTextHeader* Header = nullptr;
  int LeftOrigin = 0;    // twips
  int IndentOffset = 0;  // pixels
  // The cursor paragraph's screen X and width as last given (pixels), to notice a change.
  int ParScreenX = 0;
  int ParScreenWidth = 0;
};

// A gutter beside an editor (line marks and the like).
class TWPCustomGutter : public TCustomPanel {
public:
  explicit TWPCustomGutter(TComponent* owner) : TCustomPanel(owner) {}
  AnsiString ClassName() const override { return "TWPCustomGutter"; }

  virtual void ChangeCurrentPar() = 0;
  virtual void ChangeDisplay() = 0;

  TWPCustomRichText* Editor = nullptr;  // not owned
};

// An action bound to an icon of the component's icon state: enabled and ticked follow the editor
// it is bound to (the one last focused).
class TZOZerizBasicCustomAction : public TCustomAction {
public:
  explicit TZOZerizBasicCustomAction(TComponent* owner) : TCustomAction(owner) {}
  ~TZOZerizBasicCustomAction() override;
  AnsiString ClassName() const override { return "TZOZerizBasicCustomAction"; }

  // Binds the action to `editor` (nil unbinds); the action forgets an editor that is freed.
  void SetEditor(TWPCustomRichText* editor);
  TWPCustomRichText* Editor() const { return FEditor; }
  // Saves the shortcut (restored while a group 0x300 action is enabled).
  void Loaded() override;
  // Enabled and ticked from the editor's icon state; false without an editor.
  bool Update() override;
  virtual void UpdateCaption() = 0;

  // The group code (0x100 .. 0xF00) and the icon number (1 .. 31).
  int IconGroup = 0;
  int IconNumber = 0;
  TShortCut SavedShortCut = scNone;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TWPCustomRichText* FEditor = nullptr;
};

// (sender, rich text, var abort)
using TZOZerizEnviromentEvent = std::function<void(TObject* sender, TWPCustomRichText* richText, bool& abort)>;
// (sender, rich text)
using TZOZerizSimpleEnviromentEvent = std::function<void(TObject* sender, TWPCustomRichText* richText)>;
// (sender, the text, the field's name, the contents to fill, var done)
using TZOZerizMailMergeGetTextEvent = std::function<void(TObject* sender, TWPRTFTextIo* rtfText,
                                                         const AnsiString& inspname,
                                                         TWPMMInsertTextContents* contents, bool& done)>;
// (sender, rich text, the dialog, its form, var abort): abort left true lets the dialog open.
using TZOZerizEnviromentDialogEvent = std::function<void(TObject* sender, TWPCustomRichText* richText,
                                                         TObject* dialogCtrl, TObject* form, bool& abort)>;

// The one environment of the process: file, print and dialog events of every editor. A second
// instance raises EWPEngineModeError "Only one FZOZerizEnviroment is allowed!".
class TZOZerizEnviroment : public TWPBasicToolsEnviroment {
public:
  explicit TZOZerizEnviroment(TComponent* owner);
  ~TZOZerizEnviroment() override;
  AnsiString ClassName() const override { return "TZOZerizEnviroment"; }
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }

  // The library's switches behind the published HideInsertPoints and IgnoreObjStreamNames.
  bool GetHideInsertPoints() const;
  void SetHideInsertPoints(bool value);
  bool GetIgnoreObjStreamNames() const;
  void SetIgnoreObjStreamNames(bool value);
  // The edit control unit's gl_UseGlobalOptions.
  TWPUseGlobalOptions GetUseGlobalOptions() const;
  void SetUseGlobalOptions(TWPUseGlobalOptions value);
  // Every live edit control of the process.
  int EditorCount() const;
  TWPCustomRtfEdit* EditorArray(int index) const;

  // Fires BeforeExecuteDialog with abort starting true; the dialog may open when it stays true.
  bool MayOpenDialog(TWPCustomRichText* editor, TObject* dialog, TObject* form);
  // Fires OnMailMergeGetText with done starting false; returns done.
  bool DoMailMergeGetTextEvent(TWPRTFTextIo* text, const AnsiString& name,
                               TWPMMInsertTextContents* contents) override;
  // A task-modal message box with the application's title as caption.
  void ShowMessage(const AnsiString& text);

  TZOZerizEnviromentEvent OnLoad;
  TZOZerizEnviromentEvent OnSaveAs;
  TZOZerizEnviromentEvent OnSave;
  TZOZerizSimpleEnviromentEvent OnClear;
  // Also published as OnPropertiesLoaded.
  TZOZerizSimpleEnviromentEvent OnLoaded;
  TZOZerizSimpleEnviromentEvent OnSetFocus;
  TZOZerizSimpleEnviromentEvent OnPrint;
  TZOZerizSimpleEnviromentEvent AfterCreate;
  TZOZerizMailMergeGetTextEvent OnMailMergeGetText;
  TZOZerizEnviromentDialogEvent BeforeExecuteDialog;
};

// The environment when one exists, else nil.
TZOZerizEnviroment* ZOZerizEnviroment();

// The rich-text component that last received the focus (nil when none or when it was freed).
extern TWPCustomRichText* FLastActiveRTFEdit;
// `editor`, or FLastActiveRTFEdit for nil.
TWPCustomRichText* ActiveRTFEdit(TWPCustomRichText* editor);
bool AssignedActiveRTFEdit(TWPCustomRichText* editor);

// Converter hooks of an add-on (empty unless one sets them): (editor, insert, ask, initial folder)
// -> loaded (saved).
using TWPConverterHook =
    std::function<bool(TWPCustomRichText* editor, bool insert, bool ask, const AnsiString& initialDir)>;
extern TWPConverterHook WPLoadWithConverter;
extern TWPConverterHook WPSaveWithConverter;

// (sender, the current-attributes object)
using TWPNotifyAttrEvent = std::function<void(TObject* sender, TWPSetModeControl* attribute)>;
// (sender, mode)
using TWPStartSpellcheckEvent = std::function<void(TObject* sender, TWPStartSpellcheckMode mode)>;

// Number of icon groups of the icon state (group codes 0x000 .. 0xF00).
constexpr int WPIconGroupCount = 16;

// (end of section)




// ---- Files and streams (WPRichFiles.cpp) ----
// Types of file and stream operations.

// Joins the paragraphs of `Source` into `Dest` (cleared first): a paragraph end stays only where a
// paragraph is followed by an empty one and a paragraph indented by three blanks (with bit 0 of
// `Options`: where the paragraph has paprNoRTF) or where the next paragraph has paprNoRTF; then
// leading and repeated blanks are deleted. The int and bool arguments are not read. Nothing when
// either editor is missing; the writer hook WPWriterCheckEndOfPar is empty again afterwards,
// also after an exception.
void WPCompressRTFText(TWPCustomRichText* Source, TWPCustomRichText* Dest, int unused1, bool unused2, int Options,
                       int unused3);

// (end of section)




// ---- Commands and dispatch (WPRichCommands.cpp) ----
// The tool bar's icon dispatch as data.

// What a command of the icon dispatch is given besides the editor.
struct TWPIconReport {
  TObject* Sender = nullptr;  // the tool bar, or the button it reports with
  AnsiString Text;
  // Group 0x800: tsTRUE for a press, tsFALSE for a release; tsIgnore elsewhere.
  TThreeState Pressed = tsIgnore;
};

// One row of the icon dispatch: the press (wptIconSel) or the release (wptIconDeSel) of icon
// `Number` (1 .. 31) of group `Group` (0x100 .. 0xA00).
struct TWPIconCommand {
  uint32_t Group;
  uint32_t Number;
  bool Press;
  // Unticked again after the command, also when it raises.
  bool Pops;
  // The report's kind becomes wptNone.
  bool Resets;
  // Changes the text: Changing first (nothing more when it refuses), Changed last.
  bool Edits;
  void (*Run)(TWPCustomRichText& rich, const TWPIconReport& report);
};

// The rows of the dispatch in table order; one row per (group, number, press or release).
const std::vector<TWPIconCommand>& WPIconCommands();
// The row of that report; nil when there is none (group 0x800 has press rows only).
const TWPIconCommand* WPFindIconCommand(uint32_t group, uint32_t number, bool press);

// (end of section)



// ---- Setters, dialogs and selection (WPRichSetters.cpp) ----

// (end of section)



// ---- Table commands (WPRichTables.cpp) ----

// (end of section)



// ---- Find, replace, spell check and hyperlinks (WPRichFind.cpp) ----
// The shared find and replace dialogs and the hyperlink enumeration.

// The find and replace dialogs every component shares: made on first use with the application as
// owner; their events point at the focused component. Each destructor clears its global.
class TWPFindDialog : public TFindDialog {
public:
  explicit TWPFindDialog(TComponent* owner) : TFindDialog(owner) {}
  ~TWPFindDialog() override;
  AnsiString ClassName() const override { return "TWPFindDialog"; }
  // The component the events point at (nil: none).
  TWPCustomRichText* Editor = nullptr;
};

class TWPReplaceDialog : public TReplaceDialog {
public:
  explicit TWPReplaceDialog(TComponent* owner) : TReplaceDialog(owner) {}
  ~TWPReplaceDialog() override;
  AnsiString ClassName() const override { return "TWPReplaceDialog"; }
  TWPCustomRichText* Editor = nullptr;
};

extern TWPFindDialog* FFindDialog;
extern TWPReplaceDialog* FReplaceDialog;

// One hyperlink of the text: its visible text, its stamp (the hidden address after it), the flat
// position of its first character and the number of characters it takes (text and stamp).
using TWPEnumHyperlinks = std::function<void(const AnsiString& link, const AnsiString& url, int pos, int len)>;

// (end of section)



// ---- Fields, contents, bookmarks and footnotes (WPRichFields.cpp) ----

// Options of CreateTableOfContents: wptocDeleteTOCBookmarks removes the "_TOC" bookmarks of the
// headings before they are marked again.
enum TWPTableOfContentsOption : uint8_t { wptocDeleteTOCBookmarks };
using TWPTableOfContentsOptions = TSet<TWPTableOfContentsOption, uint8_t>;
// Called by CallForCurrentChars: (editor, s, n, paragraph, line, position in the line, character,
// attribute); paragraph, line and character are nil for the writing attribute alone.
using TWPCharacterProc = std::function<void(TWPCustomRichText* editor, const AnsiString& s, int n, TParagraph* par,
                                            TLine* line, int pos, char* ch, TAttr* attr)>;
// Called by CallForCurrentParagraphs: (editor, s, n, paragraph).
using TWPParagraphProc =
    std::function<void(TWPCustomRichText* editor, const AnsiString& s, int n, TParagraph* par)>;

// (end of section)



class TWPCustomRichText : public TWPCustomRtfEdit {
public:
  // ---- The component (WPRich.cpp) ----
  // Construction, companions, focus values, GUI updates, icon state, rulers and scroll bars.

  AnsiString ClassName() const override { return "TWPCustomRichText"; }
  explicit TWPCustomRichText(TComponent* owner);
  ~TWPCustomRichText() override;
  void Loaded() override;

  // The current-attributes object (never nil while the component lives). Setting assigns the
  // values of `value` into it.
  TWPSetModeControl* CurrAttr() const { return FCurrAttr.get(); }
  void SetCurrAttr(const TWPSetModeControl* value);

  // Companions (not owned; each is forgotten when it is freed).
  TWPCustomToolCtrl* WPToolBar() const { return FToolBar; }
  void SetToolBar(TWPCustomToolCtrl* value);
  TCustomActionList* ActionList() const { return FActionList; }
  void SetActionList(TCustomActionList* value);
  TWPBasicRulerType* WPRuler() const { return FRuler; }
  void SetRuler(TWPBasicRulerType* value);
  TWPBasicRulerType* WPVertRuler() const { return FVertRuler; }
  void SetVRuler(TWPBasicRulerType* value);
  TWPCustomGutter* WPGutter() const { return FGutter; }
  void SetGutter(TWPCustomGutter* value);
  // External scroll bars: assigning one takes its OnScroll and sets its range to 0..10000.
  TScrollBar* ExternVerScrollBar() const { return FExternVerScrollBar; }
  void SetExternVerScrollBar(TScrollBar* value);
  TScrollBar* ExternHorScrollBar() const { return FExternHorScrollBar; }
  void SetExternHorScrollBar(TScrollBar* value);

  // The start folder of file dialogs.
  AnsiString InitialDir;
  // The engine's file name; setting it reports the name and path as status items and fires
  // OnChangeLastFilename.
  AnsiString GetLastFilename() const;
  void SetLastFilename(const AnsiString& value);
  // Selection colours, kept by the engine.
  TColor GetHighLightColor() const;
  void SetHighLightColor(TColor value);
  TColor GetHighLightTextColor() const;
  void SetHighLightTextColor(TColor value);

  // The cursor paragraph and line. Setting nil means the first paragraph (its first line); a
  // paragraph puts the cursor at its start without showing it; a line moves the cursor there only
  // when the line belongs to the text.
  TParagraph* GetActivePar() const;
  void SetActivePar(TParagraph* value);
  TLine* GetActiveLine() const;
  void SetActiveLine(TLine* value);
  TParagraph* FirstPar() const;
  // The cursor paragraph's number from 1, where all cells of a table row count once. Setting it
  // moves the cursor to that paragraph's start and shows it. (The control's own GetCPParNr counts
  // every paragraph from 0.)
  int GetCPParNr();
  void SetCPParNr(int value);
  // Set while the component lets the application process messages.
  bool ProcessEvents = false;

  // The search finder: SetFinder frees an owned one and takes `finder` without owning it;
  // GetFinder binds it to the engine and its start and returns it.
  void SetFinder(TWPTextFinder* finder);
  TWPTextFinder* GetFinder();
  // The spell-check finder, bound to the engine.
  TWPTextFinder* SpellFinder() const { return FSpellFinder.get(); }
  // What FindNext searches again, and in which direction.
  AnsiString LastFindText;
  bool LastFindBackward = false;
  // The spell check continues from the cursor.
  bool SpellContinueFromCursor = false;

  TWPStartSpellcheckEvent OnStartSpellCheck;
  TWPNotifyAttrEvent OnParagraphAttrChange;
  TWPNotifyAttrEvent OnCharacterAttrChange;
  TNotifyEvent OnChangeLastFilename;

  // Icon state: per group (code shr 8, 0..15) a disabled and a ticked word; icon n is bit 1 shl n.
  // A number of 0 or below works on bits 1-31 of the group. Both tell the tool bar.
  void UpdateIcon(int group, int number, bool enabled);
  void UpdateIconCheck(int group, int number, bool ticked);
  uint32_t IconDisabled(int groupIndex) const;
  uint32_t IconTicked(int groupIndex) const;
  // The hidden-text state the current attributes remember for the hide icon.
  bool HiddenTextState = false;

  // Focus values: the companions and the actions follow the focused editor.
  void SetFocusValues(bool value) override;
  void DeleteFocusValues() override;
  void KillFocus() override;
  // Tool bar, current attributes, actions and rulers after the engine's pending flags (1 character
  // attributes, 2 paragraph, 4 edit state, 8 horizontal offset).
  void UpdateGUI(int flags) override;
  void UpdateVPosition() override;
  // The cursor paragraph's indents and the page's margins to the rulers.
  void UpdateRulerValues();
  void SetRulerXOffset();

  // Overrides of the control.
  void DoChangePageSize() override;
  void ResizeWin() override;
  void SetFitToWindowHorz(bool value) override;
  void SetZooming(int value) override;
  void SetResizing(int value) override;
  void DoAfterCompleteWordEvent(char lastchar) override;
  void DoEditStateEvent(TObject* sender, bool marked, bool notEmpty) override;
  void DoUndoChange(TObject* sender) override;
  bool DoSetHScrollRange() override;
  bool DoSetVScrollRange() override;
  // Tab in the last cell of a table adds a row with wpAutoInsertRow.
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void WMSetFocus() override;

  // (end of section)




  // ---- Files and streams (WPRichFiles.cpp) ----
  // Loading, saving and the file dialogs. Results are left in LastError: ecOK, ecUserBreak (a
  // dialog or the question cancelled), ecNoChangeAllowed (read-only or Changing refused),
  // ecEndOfFile (an exception while saving) or the code of the load and save layer.

  // The save dialog (format by filter index, RTF by default); the file name when it was saved,
  // else "". LastFilename and Modified change only when the save succeeded; an exception while
  // saving sets ecEndOfFile and goes on to the caller.
  AnsiString SaveAs();
  // Saves to LastFilename, or through SaveAs when there is none.
  void Save();
  // The open dialog, then LoadFromFileWithClear; true when a file was loaded. A file that cannot
  // be read leaves the text, LastFilename and Modified as they were.
  bool Load();
  // Asks "Save changed text?" when the text is modified: Yes saves, No drops the changes' mark,
  // Cancel gives ecUserBreak. True when the editor may close: a save that fails (its message is
  // shown) or does not happen keeps it open.
  bool CanClose();
  // The open dialog, then the file is inserted at the cursor; 0 when read-only, else 1.
  int Insert();
  // A picture dialog; the picture chosen is inserted as an object (linked by name after
  // InsertGraphicAsLinkDialog). Nil when nothing was inserted.
  TWPObject* InsertGraphicDialog(const AnsiString& filter);
  TWPObject* InsertGraphicAsLinkDialog(const AnsiString& filter);
  // The object class registered for the file's extension, loaded from the file; sizes in twips,
  // 0 or less for the picture's own. Nil when no class is registered or it was not inserted.
  TWPObject* InsertGraphicObject(const AnsiString& fileName, int width, int height);
  // The engine's SaveToFile (through the save helper: the old file stays whole on failure); on
  // ecOK the name becomes LastFilename.
  virtual void SaveToFile(const AnsiString& fileName);
  // Loads the file into an empty text; into a text that is not empty (or with the engine's insert
  // switch) the file is inserted at the cursor, by design: LoadFromFileWithClear replaces the
  // text. The file becomes LastFilename only when it replaced the text. The reader follows the
  // load format ("AUTO": the extension, then the first bytes). A file that cannot be opened, or
  // that no reader takes (neither RTF nor text: a picture, a zip package), raises (for the latter
  // EWPIOClassError "File has wrong format!") with LastError ecInvalidFile and the text unchanged.
  virtual void LoadFromFile(const AnsiString& fileName);
  void InsertFile(const AnsiString& fileName);
  // Clears the text and loads the file; a file that cannot be opened or that no reader takes is
  // refused before the text is cleared, as in LoadFromFile.
  virtual void LoadFromFileWithClear(const AnsiString& fileName);
  void LoadFromStream(TStream* stream) override;
  // Loads text flowing in from another edit box; true when the text now overflows the box.
  int LoadFlowTextFromStream(TStream* stream);
  // With an explicit writer or reader; the selection variants do nothing without a selection.
  void SaveToStreamWithWriter(TStream* stream, TWPCustomTextWriter* writer);
  void SaveSelectionToStreamWithWriter(TStream* stream, TWPCustomTextWriter* writer);
  virtual void SaveSelectionToStream(TStream* stream);
  void LoadFromStreamWithReader(TStream* stream, TWPCustomTextReader* reader);
  // Empties the document, forgets LastFilename and loads the template; not modified afterwards.
  void Clear() override;
  // Loads TemplateFileName when that file exists.
  void LoadTemplate();
  // The engine's sequential-access end and start tests.
  bool Eof() const;
  bool Bof() const;
  // The text as lines of characters ending in CR LF, blanks standing for indents, alignment,
  // tabs and cell positions at `charsPerInch` (below 1: measured with "Courier New" at the current
  // size; 10 when that measures nothing).
  AnsiString AsAnsiString(int charsPerInch);

  // The template loaded by every Clear ("" for none).
  AnsiString TemplateFileName;
  // Set by InsertGraphicAsLinkDialog for one InsertGraphicDialog.
  bool InsertGraphicAsLink = false;

  // (end of section)




  // ---- Commands and dispatch (WPRichCommands.cpp) ----
  // The tool bar's and the ruler's reports. Nothing happens while ToolBarLockCount is above 0.

  // An icon pressed (wptIconSel) or released (wptIconDeSel): the icon's ticked bit is toggled and
  // the row of WPIconCommands runs. A group above 0xFFF or a number outside 1 .. 31 is ignored;
  // `index` is not read.
  void OnToolBarIconSelection(TObject* sender, TWpSelNr& typ, const AnsiString& str, int group, int num,
                              int index) override;
  // A list choice (font name, size, colours, paragraph colour and alignment, style name) applied
  // through CurrAttr; read-only or a refused Changing sets LastError to ecNoChangeAllowed.
  void OnToolBarSelection(TObject* sender, TWpSelNr& typ, const AnsiString& str, int num) override;
  // Both focus the editor first when it can take the focus; the rest only when it has it.
  void OnRulerSelection(TObject* sender, TWpSelNr& typ, int a, int b, bool flag) override;
  // `tabData` is the header whose TabBitsScratch holds the stops the ruler changed; they are set on
  // (with `clear`: taken from) the affected paragraphs.
  void OnTabChange(TObject* sender, bool clear, TObject* tabData) override;
  // While above 0 the tool bar's reports and the edit-state event are not handled.
  int ToolBarLockCount = 0;

  // (end of section)



  // ---- Setters, dialogs and selection (WPRichSetters.cpp) ----
  // Paragraph and page setters. Each asks Changing first, does nothing when it refuses, and ends
  // with Changed; lengths are twips, and -1000 keeps a value.

  // The page's margins and paper size (the engine's order), laid out again and repainted.
  virtual void Set_PageSize(int left, int right, int top, int bottom, int width, int height);
  void Set_ParAlign(TParAlign align);
  // Space before, between and after the lines, absolute (Set_) or added to the values (Change_).
  // Set_ParSpacing switches multiple line spacing off where it sets the space between.
  void Set_ParSpacing(int before, int between, int after);
  void Change_ParSpacing(int before, int between, int after);
  // First-line, left and right indent (both names do the same).
  void Set_ParMargin(int first, int left, int right);
  void Set_ParIndent(int first, int left, int right);
  // The cursor paragraph closes its group of bordered paragraphs.
  void Set_ParBorderFinish();
  // Paragraph shading (percent) and colour (palette index) as one change.
  void Set_ParShading(int shading, int color);
  // Numbering of the selected paragraphs: the style as an outline style, the level taken modulo 9,
  // numbering starting anew.
  void Set_ParNumber(TParNumStyle style, int level);
  // Borders (BlEnabled added to a non-empty set) of `width` points in one colour (palette index) on
  // all four sides; the engine gets `distance` x 254 / 10 twips as the border spacing.
  void Set_ParBorder(TBorderType borders, int width, int color, int distance);

  // Dialogs. FontSelect starts with the current font (a face or size that varies over the selection
  // left unchosen) and applies the font chosen; true when it was confirmed.
  bool FontSelect();
  // Prints the pages, copies and collation chosen in the print dialog; false when cancelled.
  // NumberOfCopies is the same afterwards, also when printing fails.
  bool PrintDialog() override;
  // The printer-setup dialog for the document's paper; afterwards the paper list and the page size
  // follow the printer. False when cancelled.
  bool PrinterSetup() override;
  // The page size becomes the printer's paper: a user-defined paper by its size, else the paper
  // list's entry of the printer's paper code. Nothing without a printer or a matching entry.
  void ReadPaperSizeFromPrinter();

  // Selection commands.
  void SelectAll();
  // The cursor paragraph, from its start to the end of its last line.
  void SelectParagraph();
  void SelectLine();
  // From just after the previous carriage return, ".", "!" or "?" (or the text's start) up to just
  // after the next one (or the text's end); with a selection the walk starts one character after
  // its end.
  void SelectSentence();
  void SelectLogicalParagraph();
  // Pages from .. to - 1, from 0.
  void SelectPages(int from, int to);
  // The cursor's table row or column (as SelectThisRow and SelectThisColumn).
  void SelectRow();
  void SelectColumn();
  // In a table: the cursor cell and up to `count` cells right of it in its row.
  void SelectCells(int count);
  // All cells of the cursor's table, as a whole-table selection.
  void SelectTable();
  // Moves the end of a forward selection back over blanks and control characters, leaving at least
  // one character of its line.
  void UnselectLastSpace();

  // Adds `delta` to every stored character size. Allowed only when every changed size stays within
  // 1 .. 255; `minSize` receives the smallest size (before the change, or after it when it was
  // made). Changed follows in any case; the result says whether the change was allowed.
  bool ChangeFontSize(int delta, int& minSize);
  // The parts of `attr` that `what` names go to the selection or the cursor.
  void ChangeAttr(const TAttr& attr, TWhatToChange what);
  // The same for every whole-word occurrence of `word` (compared without case) in the text.
  void ChangeAttrOfWord(const AnsiString& word, const TAttr& attr, TWhatToChange what);
  // Pixels: the line's top and height (without a line: the paragraph's first line and the sum of its
  // line heights) and the view's top scroll offset.
  void GetLineYH(TParagraph* par, TLine* line, int& y, int& height, int& topOffset);
  // The rectangle the text covers, in screen pixels.
  TRect TextBounds();

  // (end of section)



  // ---- Table commands (WPRichTables.cpp) ----
  // Commands on the table at the cursor: they do nothing (false) when the cursor paragraph is not a
  // table cell, unless said otherwise. InsertRow and DeleteRow ask Changing first and do nothing
  // when it refuses. A table made with borders keeps BLBottom only on the cells of its last row;
  // the row commands keep it so, each changed cell saved for undo first.

  bool InTable();
  // Inserts a copy of the cursor row's cell definitions after it (one undo level).
  bool InsertRow();
  // Deletes the cursor row (one undo level); true when it was deleted.
  bool DeleteRow();
  // Deletes the whole table at the cursor (one undo level).
  bool DeleteTable();
  // Splits every cell of the cursor's column (InsertColumn) or deletes them (DeleteColumn).
  bool InsertColumn();
  bool DeleteColumn();
  // The model's operations on the selected cells (else the cursor cell), one undo level each,
  // then Changed. SplitCells first gives a cell that ends the text an empty paragraph after it.
  void SplitCells();
  void CombineCells();
  void DeleteCells();
  void SelectThisRow();
  void SelectThisColumn();
  // Deletes the cursor row inside an update bracket, then Changed.
  void DeleteThisRow();
  // A table of Cols x Rows (at most 100 columns) after the cursor's paragraph (after the table
  // the cursor is in), or appended to the table right above an empty cursor paragraph. Widths
  // are equal shares of 255 (the first 255 mod Cols cells one more); with Borders every cell has
  // a left and a top line, the last column a right one, the last row a bottom one. Row 1 takes
  // the texts of Header. Below one column or one row nothing is added. One undo level. The cursor
  // ends after the table, not in its first cell.
  void AddTable(int Cols, int Rows, bool Borders);
  void AddTableWithHeader(int Cols, int Rows, const std::vector<AnsiString>& Header, bool Borders);
  // The rows added between BeginTable and EndTable join the table BeginTable starts.
  void BeginTable(const AnsiString& Name, int a, int b, int c);
  void EndTable();
  // The cursor to the first cell of the first table named Name (without regard to case).
  bool MoveToTable(const AnsiString& Name);
  void BalanceCells(bool FromFirstColumn);
  // Turns the selected cells into a sum: the numeric cells (no character code of 64 or above)
  // but the last are named, the last gets the name as its command and the computed sum. The name
  // is the cells' common one with ReuseName, else "QUICKSUM" and the smallest free number. False
  // (nothing changed) without selected cells.
  bool QuickSum(bool ReuseName);
  int TableColCount();
  int TableRowCount();
  // From 0; setting a value moves the cursor to that cell (row) when it exists.
  int GetTableColNumber();
  void SetTableColNumber(int value);
  int GetTableRowNumber();
  void SetTableRowNumber(int value);
  // 1/255 of the row; setting it changes the selected cells, else the cursor cell.
  int GetTableCellWidth();
  void SetTableCellWidth(int value);

  // (end of section)



  // ---- Find, replace, spell check and hyperlinks (WPRichFind.cpp) ----
  // Search and replace through the shared dialogs or by program, the word walk of a spell
  // checker, and reading and changing hyperlinks (visible afsHyperLink text followed directly by
  // its hidden stamp).

  // Shows the shared find (replace) dialog, closing the other one first; the find dialog starts
  // searching down, the replace dialog with no options. Both report to the focused component.
  void FindDialog();
  void ReplaceDialog();
  // The dialogs' events. A search without a hit shows "Text not found" in a box owned by the
  // dialog, without caption. Replace replaces the selection only when it is the finder's last hit;
  // otherwise it searches from the cursor first.
  void OnFind(TObject* sender);
  void OnReplace(TObject* sender);
  void OnFindClose(TObject* sender);
  // A task-modal message box with the application's title as caption and an OK button.
  void ShowMessage(const AnsiString& text);
  // Searches the whole text from its start (end, when backwards) and selects the hit, the cursor
  // at its end (start); false without a hit or without a search finder. FindNext goes on from the
  // cursor in the same direction.
  bool Find(const AnsiString& text, bool backwards);
  bool FindNext();

  // Clears the spelling marks for wpStopSpellAsYouGo, then fires OnStartSpellCheck (else the
  // library's WPONStartSpellcheck); wpStartSpellAsYouGo then lays out and repaints everything.
  void StartSpellCheck(TWPStartSpellcheckMode mode);
  // The word walk: from the start, or from the cursor once; each Spell_GetNextWord gives the next
  // word after the last one ("" at the end of the text).
  virtual void Spell_FromStart();
  virtual void Spell_FromCursorPos();
  virtual AnsiString Spell_GetNextWord();
  // Selects the last word (cursor after it); the walk then goes on from the cursor.
  virtual void Spell_SelectWord();
  // As Spell_SelectWord; x and y (pixels in, screen pixels out) become the point just below the
  // cursor line.
  virtual void Spell_SelectWordXY(int& x, int& y);
  // The screen y of the bottom of the line holding the selection's end; 0 without a selection.
  virtual int Spell_TopPosition();
  // Replaces the last word (not after Spell_SelectWord); the walk goes on after the new word.
  virtual void Spell_ReplaceWord(const AnsiString& word);

  // Marks typed addresses ("http://", "www.", "mailto:" and e-mail addresses with a full stop
  // after the pattern) as hyperlinks, in the whole text or in one paragraph (one line of it when
  // `line` is given). Only attributes change.
  void CreateHyperlinkFromURL();
  void CreateHyperlinkFromURLInPar(TParagraph* par, TLine* line);
  // Every hyperlink of the text in order; flat positions count 1 per paragraph end.
  void EnumHyperlinks(const TWPEnumHyperlinks& callback);
  // The link at a point of the control (pixels); false when the character there is none.
  bool ReadHyperLinkFromXY(int x, int y, AnsiString& text, AnsiString& stamp);
  // The stamp (visible text) of the link at the character; "" when it is no link character.
  AnsiString ReadHyperLinkURL(TParagraph* par, TLine* line, int pos);
  AnsiString ReadHyperLinkText(TParagraph* par, TLine* line, int pos);
  // Asks for the address ("Hyperlink", "URL") preset with the stamp at the cursor and sets it.
  void EditHyperlink();
  // The link at the cursor gets a new text and stamp (stamp only; with its text's styles changed).
  // True when the cursor character is a hyperlink character; otherwise nothing changes.
  bool ModifyHyperlink(const AnsiString& text, const AnsiString& stamp);
  bool ModifyHyperlinkStamp(const AnsiString& stamp);
  bool ModifyHyperlinkStyle(const AnsiString& text, const AnsiString& stamp, WrtStyle add, WrtStyle remove);
  // The same for the hyperlink last activated in the control (else the cursor's). Each works from
  // the link's first visible character, wherever inside the link it starts.
  void ModifyThisHyperlink(const AnsiString& text, const AnsiString& stamp);
  void ModifyThisHyperlinkStamp(const AnsiString& stamp);
  void ModifyThisHyperlinkStyle(const AnsiString& text, const AnsiString& stamp, WrtStyle add, WrtStyle remove);
  // The link at the cursor becomes plain text and loses its stamp; with `withText` both go.
  void DeleteHyperlink(bool withText);
  // Remembers the activated link as the one the "This" operations work on.
  void DoHyperLinkEvent(const AnsiString& text, const AnsiString& target, int lineNr) override;

  // (end of section)



  // ---- Fields, contents, bookmarks and footnotes (WPRichFields.cpp) ----
  // Mail-merge fields (insert points with their automatic text), edit fields, field objects, tag
  // fields, bookmarks and other codes, footnotes and a table of contents. Every command that
  // changes the text asks Changing first, does nothing when it refuses and ends with Changed.

  // A field at the cursor: `code` as insert point of the entry `name` followed by `text` as its
  // automatic text. The entry's number; 0 when refused or at a protected position.
  int InputField(char code, const AnsiString& text, const AnsiString& name);
  // As InputField; the entry also gets `text` as display text, `command` and `format`.
  int InputFieldEx(char code, const AnsiString& text, const AnsiString& name, const AnsiString& command, int format);
  // An edit field (the two edit-field delimiters around `text`) as one undo level; with `select`
  // the text ends selected.
  void InputEditField(const AnsiString& name, const AnsiString& text, bool select);

  // Turns every token open + text + close into a field named by the text ("name~display" gives the
  // display text after the first "~"). Blank tokens, tokens over an existing field and empty names
  // stay; the search goes on right after each field or token. Nothing for an empty marker.
  void ReplaceTokens(const AnsiString& open, const AnsiString& close);
  // Fields become plain text: the automatic text stays, the insert points go (one undo level).
  void DeleteFields();
  // Walks every character (those having all styles of a non-empty `filter`): c1 becomes new1 and
  // c2 new2, each with style (style + add) - remove; a new character 0 deletes it. Nothing for c1 0.
  void ReplaceCharacters(char c1, char new1, char c2, char new2, WrtStyle filter, WrtStyle add, WrtStyle remove);
  // The names of the insert points that occur in the text.
  void GetFields(TStrings* list);
  AnsiString GetFieldName(int number);
  // The name of the nearest insert point at or before the place; "" when none.
  AnsiString GetPreviousFieldName(TParagraph* par, TLine* line, int pos);
  // The cursor to the first insert point of that name (ignoring case) at or after the cursor, or
  // from the text's start; false (the cursor stays) when there is none.
  bool MoveToField(const AnsiString& name, bool fromStart);
  // The cursor to the next insert point with a name (from the first paragraph, or after the
  // cursor); its name, or "" with the cursor where it was.
  AnsiString MoveToNextField(bool fromStart);
  // At an insert point or its automatic text, without a selection: selects (deletes) the whole
  // field. False elsewhere.
  bool SelectFieldAtCP();
  bool DeleteFieldAtCP();
  // At an insert point or its automatic text: its name and current text.
  bool ReadFieldAtCP(AnsiString& name, AnsiString& text);
  AnsiString ReadInsertpointText(char code, int number);
  // The automatic text of the first insert point of that name; "" when none.
  AnsiString ReadFieldText(const AnsiString& name);

  // Clean-ups after a merge. DeleteLeadingSpace removes the characters up to 32 at the text's
  // start. DeleteTrailingSpace removes trailing paragraphs of blanks and control characters (with
  // `ignoreInsertPoints` insert points count as blanks) and the trailing blanks of the last one;
  // true when something changed. DeleteParWithEmptyFields removes paragraphs that hold insert
  // points and nothing but blanks. Both walk back from the end and stop at a table.
  void DeleteLeadingSpace();
  bool DeleteTrailingSpace(bool ignoreInsertPoints);
  void DeleteParWithEmptyFields();

  // Field objects at the cursor, inserted through the object environment as characters: a field
  // named `name` (with a mask), a predefined page or date field, and a tag field showing
  // "<" + name + ">" in a frame with corners on the sides `first` (right) and `second` (left).
  void InputTextFieldName(const AnsiString& name);
  void InputTextFieldNameMask(const AnsiString& name, const AnsiString& mask);
  void InputTextField(TWPTextFieldType type);
  void InputTagField(const AnsiString& tag, const AnsiString& name, bool first, bool second);

  // A table of contents inside the bookmark `bookmark` at the cursor (replacing the one there): one
  // entry per outline paragraph after the cursor paragraph up to `stop` (nil: the end), each the
  // heading's text, a tab and a reference code to a "_TOC" bookmark around the heading; `title`
  // first when given. The number of entries; nothing (0) with the cursor in a table cell.
  int CreateTableOfContents(const AnsiString& bookmark, TWPTableOfContentsOptions options, TParagraph* stop,
                            const AnsiString& title);
  // A bookmark around the selection (an empty one at the cursor), one undo level.
  void BookmarkInput(const AnsiString& name);
  // Selects the bookmark with its codes, or only its inner text; false when it is not in the text.
  bool BookmarkSelect(const AnsiString& name, bool inner);
  bool BookmarkMoveTo(const AnsiString& name);
  // With `text` the bookmark's text goes (with its codes unless `codes`); else with `codes` only
  // the codes.
  void BookmarkDelete(const AnsiString& name, bool codes, bool text);
  // Removes the bookmark codes of the paragraph whose name begins with `prefix` (all for "").
  void BookmarkDeleteInPar(const AnsiString& prefix, TParagraph* par);
  // The names of the bookmarks used in the text.
  void BookmarkGetList(TStrings* list);
  // The innermost bookmark around the character at (x, y), twips of the document.
  bool BookmarkAtXY(int x, int y, AnsiString& name, int& number);
  AnsiString BookmarkAtCP();
  int BookmarkAtParLin(TParagraph* par, TLine* line, int pos);
  AnsiString BookmarkFirstInPar(TParagraph* par);
  // The name of the paragraph's bookmark; a paragraph without one is enclosed in a new bookmark
  // named by `format` with the item's number ("_TOC%d").
  AnsiString BookmarkForceInPar(TParagraph* par, const AnsiString& format);
  // The codes of that kind open at the place (innermost first) into the list; without a list the
  // innermost's number, with one 0 (as the document's InsideCodeNr answers).
  int OpenCodes(TParagraph* par, TLine* line, int pos, TList* list, TTextObjCodes kind);
  int OpenCodesAtCP(TList* list, TTextObjCodes kind);
  bool GetCodeTags(TList* list, TTextObjCodes kind, const AnsiString& name);
  // The document's code walks.
  TAttr* FindCode(bool forward, TParagraph*& par, TLine*& line, int& pos, int reference);
  int FindCodesFromTagList(TList* pars, TList* lines, TList* positions, TList* references, TList* filter);
  void DeleteCode(bool forward, TParagraph* par, TLine* line, int pos, int reference);
  int FindCodeFromTagList(TParagraph*& par, TLine*& line, int& pos, TList* references);
  void RefreshCodes();
  // Selects from the code's opening to its closing code (only the text between with `inner`).
  bool SelectCode(const AnsiString& name, TTextObjCodes kind, bool inner);
  // A code pair (a single code) of that kind around the selection or at the cursor; the value is
  // kept as the entry's Tag. One undo level.
  void InputCode(TTextObjCodes kind, const AnsiString& codeName, const AnsiString& name, int value);
  void InputSingleCode(TTextObjCodes kind, const AnsiString& codeName, const AnsiString& name, int value);

  // Footnotes: `mark` at the cursor for a new footnote entry; its number (0: nothing inserted).
  int FootNoteInsert(char mark, int n, const AnsiString& text);
  bool FootNoteGet(int& number, int& footnoteNumber, AnsiString& text);
  // Adds each footnote's text (with "n) " and the mark before it when asked) with its entry number
  // as object.
  void FootnoteGetList(TStrings* list, bool withNumbers, bool withMark);
  // The footnote entry's data at the cursor; nil when the character there is none.
  void* FootNoteAtCP();
  // The next (previous) footnote character of entry `number` (any for 0) after (before) the flat
  // `position` (the cursor for a negative one); number and position then describe it.
  bool FootnoteFindNext(int& number, int& position);
  bool FootnoteFindPrior(int& number, int& position);

  // Calls the procedure for every selected character (of selected cells, or of the selection),
  // else once with the writing attribute; the number of calls.
  int CallForCurrentChars(const AnsiString& s, int n, const TWPCharacterProc& procedure);
  // For every selected cell, every paragraph of the selection, or the cursor paragraph.
  int CallForCurrentParagraphs(const AnsiString& s, int n, const TWPParagraphProc& procedure);
  // The cursor to the flat position, scrolled so that it shows at (x, y) client pixels.
  void ScrollToPosition(int position, int x, int y);
  // Moves the cursor over paragraphs that are one empty line.
  void SkipEmptyLines();

  // (end of section)



protected:
  // ---- The component (WPRich.cpp) ----
  // Notifications and messages.

  void Notification(TComponent* component, TOperation operation) override;
  // WM_USER+5: UpdateGUI with the engine's pending flags.
  void WndProc(TMessage& message) override;

  // (end of section)




  // ---- Files and streams (WPRichFiles.cpp) ----
  // Protected members of file and stream operations.

  // (end of section)




  // ---- Commands and dispatch (WPRichCommands.cpp) ----

  // (end of section)



  // ---- Setters, dialogs and selection (WPRichSetters.cpp) ----

  // (end of section)



  // ---- Table commands (WPRichTables.cpp) ----

  // (end of section)



  // ---- Find, replace, spell check and hyperlinks (WPRichFind.cpp) ----
  // The shared dialogs follow the focus.

  // Points the shared dialogs' events at this component.
  void PointFindDialogsHere();
  // Clears the shared dialogs' events that point at this component.
  void ForgetFindDialogs();

  // (end of section)



  // ---- Fields, contents, bookmarks and footnotes (WPRichFields.cpp) ----

  // (end of section)



private:
  // ---- The component (WPRich.cpp) ----
  // State of the component.

  // Scroll actions of the external bars.
  void ExternHorScroll(TObject* sender, TScrollCode code, int& position);
  void ExternVerScroll(TObject* sender, TScrollCode code, int& position);
  // Binds (nil: unbinds) every icon action of the list.
  void BindActions(TCustomActionList* list, TWPCustomRichText* editor);
  // Re-runs Update of the icon actions of the list (only those of `group` when it is not 0).
  void UpdateActions(int group);

  std::unique_ptr<TWPSetModeControl> FCurrAttr;
  std::unique_ptr<TWPTextFinder> FOwnedFinder;
  TWPTextFinder* FFinder = nullptr;
  std::unique_ptr<TWPTextFinder> FSpellFinder;
  TWPCustomToolCtrl* FToolBar = nullptr;
  TCustomActionList* FActionList = nullptr;
  TWPBasicRulerType* FRuler = nullptr;
  TWPBasicRulerType* FVertRuler = nullptr;
  TWPCustomGutter* FGutter = nullptr;
  TScrollBar* FExternVerScrollBar = nullptr;
  TScrollBar* FExternHorScrollBar = nullptr;
  std::array<uint32_t, WPIconGroupCount> FIconDisabled{};
  std::array<uint32_t, WPIconGroupCount> FIconTicked{};
  bool FDestroyingRich = false;  // the destructor runs

  // (end of section)




  // ---- Files and streams (WPRichFiles.cpp) ----
  // Private members of file and stream operations.

  // Runs the open dialog (filter by the load format); true with `fileName` set when confirmed.
  bool ExecuteOpenDialog(AnsiString& fileName);
  // The object is inserted through the object environment; nil when it was refused.
  TWPObject* InsertLoadedObject(std::unique_ptr<TWPObject> object);
  bool FLoadDialogOpen = false;

  // (end of section)



  // ---- Commands and dispatch (WPRichCommands.cpp) ----

  // (end of section)



  // ---- Setters, dialogs and selection (WPRichSetters.cpp) ----

  // (end of section)



  // ---- Table commands (WPRichTables.cpp) ----

  // (end of section)



  // ---- Find, replace, spell check and hyperlinks (WPRichFind.cpp) ----
  // State of search, replace and hyperlink work.

  // A hyperlink's place in its paragraph; Par nil for none.
  struct TLinkPlace {
    TParagraph* Par = nullptr;
    int Pos = 0;  // in the paragraph
  };
  // The finder bound to this engine (binding anew only when it was bound elsewhere, so a hit stays).
  TWPTextFinder* BoundFinder();
  // Where a search from the cursor starts: with a selection (a hit) its end, or its start when
  // searching backwards, so that the same hit is not found again.
  int SearchStart(bool backwards);
  // Selects the flat range; the cursor at its start or end; shown.
  void SelectFound(int pos, int length, bool cursorAtStart);
  // "Text not found", owned by `dialog`; then the closing click's mouse events are dropped.
  void ShowTextNotFound(TObject* dialog);
  // The link place the "This" operations use: the activated link when it is still in the text,
  // else the cursor character.
  TLinkPlace ThisLinkPlace();
  TLinkPlace CursorPlace();
  // The link's first visible character from a place inside it (text or stamp), never walking into
  // another link's stamp; Par nil when the place is no link character.
  TLinkPlace LinkStart(TLinkPlace place);
  // The work of the Modify operations at a link's first visible character.
  enum class TLinkChange { TextAndStamp, Stamp };
  void ChangeLinkAt(TLinkPlace start, TLinkChange change, const AnsiString& text, const AnsiString& stamp,
                    const WrtStyle* add, const WrtStyle* remove);

  TParagraph* FWorkLinkPar = nullptr;  // the activated link (checked before use)
  int FWorkLinkPos = 0;
  // Where Replace continues when the cursor is still where the last replacement left it.
  int FReplaceCursor = -1;
  int FReplaceContinue = 0;

  // (end of section)



  // ---- Fields, contents, bookmarks and footnotes (WPRichFields.cpp) ----

  // (end of section)
};

// The component with its properties published.
class TWPRichText : public TWPCustomRichText {
public:
  explicit TWPRichText(TComponent* owner) : TWPCustomRichText(owner) {}
  AnsiString ClassName() const override { return "TWPRichText"; }
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }
};




// ---- The one-line editor (WPRichEdit.cpp) ----

// The rich-text component as a one-line input field of 150 x 22 pixels: the text does not wrap into
// a second line and stays within the box's height (input that would need more is refused); the
// formats of LoadFromStream and SaveToStream are "AUTO". Publishes a reduced set of properties.
class TWPEdit : public TWPCustomRichText {
public:
  explicit TWPEdit(TComponent* owner);
  AnsiString ClassName() const override { return "TWPEdit"; }
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }

  // True: the text does not scroll either and stays within the box's width (a character that would
  // widen the line past the box is refused); the text is fitted to the window's width.
  bool NoScrolling() const { return FNoScrolling; }
  void SetNoScrolling(bool value);

private:
  bool FNoScrolling = false;
};

// (end of section)

}  // namespace ampwise
