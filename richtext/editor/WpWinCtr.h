// TWPCustomRtfEdit, the window of a rich-text editor: it owns one editing engine, turns window
// messages, keys and mouse actions into engine calls, answers the engine's questions as its owner
// and offers an editor's programming interface. Each group of members below is defined in the .cpp
// file its section names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Lists.h"
#include "platform/core/Sets.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScrollBars.h"
#include "richtext/editor/WPEditClass.h"
#include "richtext/editor/WPPrint.h"
#include "richtext/engine/WPObjectEnv.h"
#include "richtext/engine/WpRtfInp.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

class TGraphic;
class TMemoryStream;
class TStream;
class TWPCustomRtfEdit;

// ---- The control (WpWinCtr.cpp) ----
// Switches shared by every edit control of the process.

enum TWPUseGlobalOption : uint8_t { wpSetEditOptions, wpSetViewOptions };
using TWPUseGlobalOptions = TSet<TWPUseGlobalOption, uint8_t>;

// Every live edit control, in the order they were made.
extern TList gl_all_WPCustomRtfEdit;
// While true every control refuses changes, and its key, character and scroll handlers do nothing.
extern bool WP_Global_Disable;
// Setting EditOptions (ViewOptions) on one control sets it on all of them while its member is here;
// gl_Ignore_UseGlobalOptions is set while that runs.
extern TWPUseGlobalOptions gl_UseGlobalOptions;
extern bool gl_Ignore_UseGlobalOptions;

// A file dropped on the control: (sender, the file's full path, var proceed).
using TWPOnDropFileEvent = std::function<void(TObject* sender, const AnsiString& fileName, bool& proceed)>;

// Messages the control answers through WndProc (the desktop's numbers).
constexpr unsigned WM_SETTEXT = 0x000C;
constexpr unsigned WM_ERASEBKGND = 0x0014;
constexpr unsigned WM_INPUTLANGCHANGE = 0x0051;
constexpr unsigned WM_GETDLGCODE = 0x0087;
constexpr unsigned WM_CUT = 0x0300;
constexpr unsigned WM_COPY = 0x0301;
constexpr unsigned WM_PASTE = 0x0302;
constexpr unsigned WM_CLEAR = 0x0303;
// A control's own notification (CN_BASE + WM_COMMAND); its code EN_CHANGE reports a change.
constexpr unsigned CN_COMMAND = 0xBD11;
constexpr unsigned EN_CHANGE = 0x0300;
// Posted by the engine when tool bars and rulers must be updated, and by a resize for automatic zoom.
constexpr unsigned WM_WPUPDATE = WM_USER + 5;
constexpr unsigned WM_WPZOOMUPDATE = WM_USER + 6;

// (end of section)




// ---- Properties and events (WpWinCtrProps.cpp) ----
// The handler types of the control's events.

// (sender, button, shift, x, y, character position, length, var text, var attribute)
using TMouseDownRightEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x,
                                                int y, int pos, int len, AnsiString& text, TAttr& atr)>;
// (sender, var last character)
using TWPAfterCompleteWordEvent = std::function<void(TObject* sender, char& lastchar)>;
// (sender, text, stamp, line number)
using THyperLinkEvent =
    std::function<void(TObject* sender, const AnsiString& text, const AnsiString& stamp, int lineNumber)>;
// (sender, a selection is marked, the clipboard is not empty)
using TEditStateEvent = std::function<void(TObject* sender, bool selectionMarked, bool clipboardNotEmpty)>;
// (sender, var do it, var paragraph)
using TBeforePasteEvent = std::function<void(TObject* sender, bool& doIt, TParagraph*& par)>;
// (sender, var do it)
using TBeforeCopyEvent = std::function<void(TObject* sender, bool& doIt)>;
// (sender, object reference, object, button, shift, x, y)
using TTextObjectMouseEvent = std::function<void(TObject* sender, TTextObj* pobj, TWPObject* obj,
                                                 TMouseButton button, TShiftState shift, int x, int y)>;
// (sender, object reference, object, var ignore)
using TTextObjectClickEvent = std::function<void(TObject* sender, TTextObj* pobj, TWPObject* obj, bool& ignore)>;
// (sender, object reference, object)
using TTextObjectResizeEvent = std::function<void(TObject* sender, TTextObj* pobj, TWPObject* obj)>;
// (sender, var call again)
using TWPTextObjectCheckPropertiesEvent = std::function<void(TObject* sender, bool& callAgain)>;
// (sender, object reference, object, selected)
using TWPTextObjectSelectEvent =
    std::function<void(TObject* sender, TTextObj* pobj, TWPObjectBase* wpobject, bool selected)>;
// (sender, object reference, object, editing)
using TWPTextObjectEditEvent =
    std::function<void(TObject* sender, TTextObj* pobj, TWPObjectBase* wpobject, bool editing)>;
// (sender, source, var bitmap)
using THTMLBitmapRequestEvent = std::function<void(TObject* sender, const AnsiString& src, TGraphic*& bitmap)>;

// The engine's error handler: (sender, error).
using TWPErrorEvent = std::function<void(TObject* sender, TWPError error)>;
// A paragraph's attributes changed: (sender, paragraph).
using TWPUpdateParEvent = std::function<void(TObject* sender, TParagraph* par)>;
// Typing made a new paragraph: (sender).
using TNewParCreatedEvent = std::function<void(TObject* sender)>;

// (end of section)




// ---- Keyboard and typed input (WpWinCtrKeys.cpp) ----
// Types of keyboard and typed input.

// (end of section)




// ---- Mouse, objects, drag and drop (WpWinCtrMouse.cpp) ----
// Types of the mouse, embedded objects and drag and drop.

// (end of section)




// ---- Clipboard (WpWinCtrClip.cpp) ----
// Types of the clipboard.

// What cut, copy and paste leave out or carry over (stored in two bytes).
enum TWPClipboardOption : uint8_t {
  wpcoDontPasteRTF,
  wpcoDontPasteANSI,
  wpcoPasteHTMLWhenAvailable,
  wpcoDontPasteGraphics,
  wpcoDontCopyRTF,
  wpcoDontCopyANSI,
  wpcoPreserveBorders,
  wpcoPreserveShading,
  wpcoPreserveIndents,
  wpcoDontAutoAppendSpace
};
using TWPClipboardOptions = TSet<TWPClipboardOption, uint16_t>;

// (end of section)




// ---- Text and positions (WpWinCtrText.cpp) ----
// Types of text and position access.

// Where the hyperlink read last by InternReadHyperlink ends: the place after its last visible
// character, that character's reference number (0 for none) and the place's screen point.
struct TWPHyperlinkEnd {
  TParagraph* Par = nullptr;
  TLine* Line = nullptr;
  int Pos = 0;
  uint32_t Reference = 0;
  int X = 0;
  int Y = 0;
};
// Told of every successful move of the CP walk: (the new paragraph, an attribute or nil).
using TWPPositionChangeHook = std::function<void(TParagraph* par, TAttr* attr)>;

// (end of section)




// ---- Painting, scroll bars, zoom, background (WpWinCtrPaint.cpp) ----
// Types of painting, scroll bars, zoom and background.

// Which of the control's scroll bars may show.
enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// (end of section)




class TWPCustomRtfEdit : public TWPCustomRtfEditPrint, public TWPTextOwner {
public:
  // ---- The control (WpWinCtr.cpp) ----
  // Construction, the engine, changes, the text as a string, clearing, window and focus.

  AnsiString ClassName() const override { return "TWPCustomRtfEdit"; }
  explicit TWPCustomRtfEdit(TComponent* owner);
  ~TWPCustomRtfEdit() override;

  // The editing engine (never nil while the control lives).
  TWPRTFTextInput* Memo() const { return Engine(); }
  TWPRTFTextInput* GetMemo() override { return Engine(); }
  // Copies `value` into the engine.
  void SetMemo(TWPRTFTextInput* value);
  TWPRTFTextIo* RtfText() { return GetRtfText(); }
  virtual TWPRTFTextIo* GetRtfText() { return Engine(); }
  // Changing, then the engine copies `value`, then Changed.
  virtual void SetRtfText(TWPRTFTextIo* value);
  TTextHeader* GetHeader() override { return &Engine()->Header(); }
  TWPObjectEnv* TextObjects() const { return FTextObjects.get(); }
  TCaret* Caret() const { return FCaret.get(); }
  TWPRtfStrings* Lines() const { return FLines.get(); }

  // Asked before every change the user or the program makes; true allows it.
  virtual bool Changing();
  // After a change: Modified becomes true and OnChange fires.
  virtual void Changed();
  // The engine's question before it saves a paragraph for undo: Changing.
  virtual bool SaveChanging();

  // The whole text as the writer of TextSaveFormat writes it, without a terminating NUL; "" for an
  // empty text. Raises what the writer raises. Neither fires change events nor records undo.
  virtual AnsiString GetAsString();
  // Clears the text and loads `value` with its format detected ("" leaves the text empty). Raises
  // what the reader raises. Neither fires change events nor records undo.
  virtual void SetAsString(const AnsiString& value);
  AnsiString AsString() { return GetAsString(); }
  // The same for the selection: "" without a selection; setting "" deletes the selection, another
  // string replaces it.
  virtual AnsiString GetSelectionAsString();
  virtual void SetSelectionAsString(const AnsiString& value);
  AnsiString SelectionAsString() { return GetSelectionAsString(); }

  void SaveToStream(TStream* stream) override;
  // Loads with the engine, then re-reads the attribute at the cursor, lays out and repaints. The
  // engine's result becomes LastError, also when the load raises.
  virtual void LoadFromStream(TStream* stream);

  // Empties the text; a failing engine clear is retried once from scratch.
  void Clear() override;
  // Clear of the body text without painting.
  void FastClear();
  // Empties the body paragraphs only (header and footer texts stay).
  void ClearBody();

  // The engine repaints.
  void Repaint() override;
  // Nothing while loading or under the engine's update lock.
  void Invalidate() override;

  // Copies the text and switches of another edit control; other sources go to the inherited Assign.
  void Assign(const TPersistent* source) override;
  void Loaded() override;
  void SetStyleCollection(TWPCustomStyleCollection* value) override;
  void _SetFocusAndInput(bool toEnd, int position, char ch, TObject* source) override;
  void _SaveRectToStream(int width, int height, TStream* stream, bool clear) override;
  void OnToolBarIconSelection(TObject* sender, TWpSelNr& typ, const AnsiString& str, int group, int num,
                              int index) override {}
  void OnToolBarSelection(TObject* sender, TWpSelNr& typ, const AnsiString& str, int num) override {}
  // Fires OnChangePageSize.
  void DoChangePageSize() override;
  void ResizeWin() override;

  // Places where the rich-text component attaches rulers, tool bars and dialogs; nothing here.
  virtual void KillFocus() {}
  virtual void DeleteFocusValues() {}
  virtual void UpdateVPosition() {}
  virtual void UpdateGUI(int flags) {}
  virtual void OnRulerSelection(TObject* sender, TWpSelNr& typ, int a, int b, bool flag) {}
  virtual void OnTabChange(TObject* sender, bool flag, TObject* tabData) {}
  virtual bool PrintDialog() { return false; }
  virtual bool PrinterSetup() { return false; }

  bool GetFocused() const;
  // Focuses the control when it can take the focus (a failure is ignored).
  void DoSetFocus();
  // The cursor shown over the text.
  void SetTextCursor(TCursor value);
  bool AcceptFiles() const { return FAcceptFiles; }
  void SetAcceptFiles(bool value);
  // Whether Tab is typed into the text (otherwise it moves the focus).
  bool WantTabs() const override { return FWantTabs; }
  void SetWantTabs(bool value);

  // The engine's keyboard character set, and the character set of the current attribute's font.
  int GetACharset() const;
  int GetCurrCharset() const;
  // Stores the keyboard character set; with a window the current font is registered with it in the
  // header and becomes the current attribute's font.
  void SetACharset(int value);

  // Window messages, reached from the platform's events and WndProc (tests may call them directly).
  // The window was resized: ResizeWin, or with AutoZoom one pending WM_USER+6.
  void WMSize();
  // Focus came (went): the caret is shown (hidden).
  void WMSetFocus() override;
  void WMKillFocus() override;
  // The text set through the window: SetTextBuf.
  void WMSetText(const AnsiString& text);
  // 1: the background is not erased.
  int WMEraseBkgnd() { return 1; }
  void WMINPUTLANGCHANGE(int charset);
  // 133, or 135 with WantTabs.
  int WMGetDlgCode() const;
  // Files dropped at (x, y), client pixels: the first one is loaded as text or inserted as an
  // object, unless Changing refuses or OnDropFile says no.
  void WMDropFiles(const std::vector<AnsiString>& files, int x, int y);
  void WMWPUPDATE() {}
  void WMWPZoomUpdate();
  void CMCtl3DChanged() { Invalidate(); }
  // The mouse left the control: the hot style ends.
  void CMMouseLeave();
  // A notification code from the window: EN_CHANGE (768) calls Changed.
  void CNCommand(int notifyCode);
  // Whether a WM_USER+6 is pending.
  bool ZoomUpdatePosted() const { return FZoomUpdatePosted; }

  // The owner interface of the engine.
  bool HasWindow() const override;
  TObject* StyleCollection() const override { return WPStyleCollection(); }
  void UndoChanged(TObject* sender) override { DoUndoChange(sender); }
  bool MergeObjectText(TObject* object, AnsiString& text) override;
  bool HasFocus() const override { return GetFocused(); }
  // The system caret of the control's window.
  void CreateCaret(int width, int height) override;
  void SetCaretPos(int x, int y) override;
  void ShowCaret() override;
  void HideCaret() override;
  void DestroyCaret() override;
  // Queues the message for the control; false without a window.
  bool PostMessage(unsigned message) override;
  bool Designing() const override { return TComponent::Designing(); }
  int ControlWidth() const override { return Width(); }
  int ControlHeight() const override { return Height(); }
  void SetControlSize(int width, int height) override;
  bool EditBoxChangeWidth(int& newWidth, int& newHeight, bool& change) override;
  bool EditBoxChangeHeight(int& newWidth, int& newHeight, bool& change) override;
  bool EditBoxCursorLeaves(bool up, TObject*& nextBox, char ch) override;
  bool EditBoxTextFlowsOut(TMemoryStream& stream) override;
  bool EditBoxTextFlowsIn(TObject*& source) override;
  bool ApplyStyleCollection(TParagraph* par) override;
  void HotStyleActivated(const TAttr& attr, TParagraph* par, TLine* line, int pos) override;
  void HotStyleDeactivated() override;

  // The virtual key of the primary mouse button (1 left, 2 right when swapped), read when the
  // window is made.
  uint16_t PrimaryMouseButton = 1;
  // The style bit that marks hyperlink characters.
  TOneWrtStyle HyperLinkStyle = afsHyperLink;
  // The paint modes handed to the engine when the window is made.
  WPPaintMode WindowPaintMode;
  // Set by the Delete key: the next Changing drops the edit-box snapshot instead of taking one.
  bool DiscardEditBoxSnapshot = false;

  // (end of section)




  // ---- Properties and events (WpWinCtrProps.cpp) ----
  // The control's events; accessors and property tables come with the properties.

  TNotifyEvent OnChange;
  TNotifyEvent OnChangeModified;
  TNotifyEvent OnChangeUndoStack;
  TNotifyEvent OnChangeZooming;
  TNotifyEvent OnChangePageSize;
  TNotifyEvent OnWorkOnTextChanged;
  TNotifyEvent OnDblClick;
  TMouseDownRightEvent OnMouseDownRight;
  TWPOnDropFileEvent OnDropFile;
  TNotifyEvent CtrlTabPressed;
  TNotifyEvent ShiftTabPressed;
  TWPAfterCompleteWordEvent AfterCompleteWordEvent;
  THyperLinkEvent HyperLinkEvent;
  TEditStateEvent EditStateEvent;
  TBeforePasteEvent OnBeforePasteEvent;
  TBeforeCopyEvent OnBeforeCopyEvent;
  TBeforeCopyEvent OnBeforeCutEvent;
  TTextObjectMouseEvent OnTextObjectMouseMove;
  TTextObjectMouseEvent OnTextObjectMouseDown;
  TTextObjectMouseEvent OnTextObjectMouseUp;
  TTextObjectClickEvent OnTextObjectClick;
  TTextObjectResizeEvent OnTextObjectMove;
  TWPTextObjectCheckPropertiesEvent OnTextObjectCheckProperties;
  TWPTextObjectLoadStreamEvent OnTextObjectLoadStreamEvent;
  TWPTextObjectSelectEvent OnTextObjectSelect;
  TWPTextObjectEditEvent OnTextObjectEdit;
  THTMLBitmapRequestEvent OnHTMLBitmapRequest;
  TWPPrintEvent PrintHeader;
  TWPPrintEvent PrintFooter;

  // The published properties and events of the class.
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }

  // Option sets and modes. EditOptions is kept by the control and the engine; with wpSetEditOptions
  // in gl_UseGlobalOptions setting it first sets it on every other control (ViewOptions likewise
  // with wpSetViewOptions).
  TWPEditOptions GetEditOptions() const { return FEditOptions; }
  void SetEditOptions(TWPEditOptions value);
  TWPViewOptions GetViewOptions() const;
  // Reformats when an option that changes line widths changed; repaints always.
  void SetViewOptions(TWPViewOptions value);
  TWPEditBoxModes GetEditBoxModes() const { return FEditBoxModes; }
  // wpemLimitTextHeight and wpemCheckTextFlow exclude each other: the one newly switched on stays
  // (the height limit when both are).
  void SetEditBoxModes(TWPEditBoxModes value);
  TWPDBCSMode GetDBCSMode() const { return FDBCSMode; }
  // The engine takes the refinements only together with wpdb_Enabled.
  void SetDBCSMode(TWPDBCSMode value);
  // While designing the stored value; otherwise what the engine's header says.
  TWPMemoryFormat GetMemoryFormat() const;
  void SetMemoryFormat(TWPMemoryFormat value);
  TProtectProp GetProtectedProp() const;
  void SetProtectedProp(TProtectProp value);
  TStoreHTMLComment GetHTMLStoreComment() const;
  void SetHTMLStoreComment(TStoreHTMLComment value);
  TWPHTMLCreateImages GetHTMLCreateImages() const;
  void SetHTMLCreateImages(TWPHTMLCreateImages value);
  TWPWriteBitmapMode GetWriteBitmapMode() const;
  void SetWriteBitmapMode(TWPWriteBitmapMode value);
  TWPObjectWriteRTFModeGlobal GetWriteObjectMode() const;
  void SetWriteObjectMode(TWPObjectWriteRTFModeGlobal value);

  // Values. Those of the engine have no copy in the control.
  virtual bool GetReadOnly();
  virtual void SetReadOnly(bool value);
  bool GetInserting() const;
  // Raises OnSetStatusString (stInsert, "INS" or "", "INS") when it is set.
  void SetInserting(bool value);
  bool GetModified() const;
  // A change raises OnChangeModified, which may set Modified again without being raised anew.
  void SetModified(bool value);
  // Character limits; negative values count as 0 (no limit).
  int GetMaxTextLength() const;
  void SetMaxTextLength(int value);
  int GetMaxParMustLength() const;
  void SetMaxParMustLength(int value);
  int GetMaxLineLength() const;
  void SetMaxLineLength(int value);
  AnsiString GetSaveFormat() const;
  void SetSaveFormat(const AnsiString& value);
  AnsiString GetLoadFormat() const;
  void SetLoadFormat(const AnsiString& value);
  AnsiString GetHTMLPath() const;
  void SetHTMLPath(const AnsiString& value);
  AnsiString GetBackgroundPath() const;
  void SetBackgroundPath(const AnsiString& value);
  ecErrCode GetLastError() const;
  void SetLastError(ecErrCode value);
  int GetPageNumberOffset() const;
  void SetPageNumberOffset(int value);
  // The paper colour the engine paints with; setting it sets the control's colour too.
  TColor GetColor() const;
  void SetColor(TColor value);
  TColor GetColorDesktop() const;
  void SetColorDesktop(TColor value);
  // Entries of the header's colour table.
  TColor GetTextColor(int index) const;
  void SetTextColor(int index, TColor value);
  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool value);
  bool GetCaretDisabled() const;
  void SetCaretDisabled(bool value);
  bool GetUse256Colors() const { return FUse256Colors; }
  void SetUse256Colors(bool value);
  bool GetHideInsertpoints() const;
  void SetHideInsertpoints(bool value);
  bool GetHideAutomatic() const;
  void SetHideAutomatic(bool value);
  bool GetNoBlockMarking() const { return FNoBlockMarking; }
  // Switching it off hides the selection first.
  void SetNoBlockMarking(bool value);
  void SetVisible(bool value) override;

  // Object-valued properties: each setter assigns into the object the getter returns.
  void SetHeader(const TTextHeader* value);
  void SetTextObjects(const TPersistent* value);
  TWPRTFExtraDataCollection* GetRTFVariables() const;
  void SetRTFVariables(const TWPRTFExtraDataCollection* value);
  TWPRTFNumberingStyleCollection* GetNumberStyles() const;
  void SetNumberStyles(const TWPRTFNumberingStyleCollection* value);
  // True when a numbering style is locked: only then the form stores the collection.
  bool NumberStylesIsStored() const;
  TWPUndoStack* GetUndoStack() const;
  TWPPrinterEngine* GetPrintEngine() const;
  void SetPrintEngine(const TWPPrinterEngine* value);
  TWPFont* GetDefaultFont() const;
  void SetDefaultFont(const TWPFont* value);
  TWPFont* GetTextFont() const;
  void SetTextFont(const TWPFont* value);
  TWPErrorEvent GetWPErrorEvent() const;
  void SetWPErrorEvent(const TWPErrorEvent& value);

  // Events of the engine that reach the control through its owner interface.
  TNotifyEvent OnXPosChanged;
  TNotifyEvent OnYPosChanged;
  TWPUpdateParEvent OnUpdateParAttr;
  TNewParCreatedEvent OnNewParCreatedEvent;
  void XPosChanged(int x) override;
  void YPosChanged(int y) override;
  void UpdateParAttr(TParagraph* par) override;
  void NewParCreated(TParagraph* par) override;

  // (end of section)




  // ---- Keyboard and typed input (WpWinCtrKeys.cpp) ----
  // Keys, typed characters and the dialog keys.

  // A key went down: cursor movement, deleting, clipboard and undo keys. Nothing while
  // WP_Global_Disable is set or the control is unfocused or hidden; setting `key` to 0 consumes it.
  void KeyDown(uint16_t& key, TShiftState shift) override;
  // A character was typed: Ctrl+A, C, V, X, Y, Z and Escape as commands, 13 and 32 and above typed
  // into the text (Enter with Shift held as a line break, 10).
  void KeyPress(char& key) override;
  // Types the text as if the user did (inside BeginUpdate only inserted, without layout). Typing
  // keeps the hidden and hyperlink styles of the current attribute.
  void InputText(const char* text);
  // As InputText; inside BeginUpdate the selection is replaced by the text.
  void InputString(const AnsiString& text);
  // The visible text as a hyperlink, followed at once by its hidden target.
  void InputHyperlink(const AnsiString& text, const AnsiString& target);
  // Types `count` paragraph breaks.
  void InputLines(int count);
  // Inserts the text at the cursor with `attr` (the current attribute for nil); no layout.
  void InsertTextAtCP(const char* text, const TAttr* attr);
  // Deletes `count` characters at the cursor; no layout.
  void DeleteTextAtCP(int count);
  // Empties the cursor paragraph's lines; outside BeginUpdate it lays out and repaints.
  void DeleteParagraphText();
  // Removes the characters marked afsDelete from the cursor paragraph (from every paragraph).
  void DeleteMarkedCharInPar();
  void DeleteMarkedCharInAllPar();
  // Fires AfterCompleteWordEvent; CompletingWord is true meanwhile.
  virtual void DoAfterCompleteWordEvent(char lastchar);
  // The engine's question for the writing attribute at the cursor: the attribute of the character
  // before it (of the nearest one in the paragraph, or the paragraph's end attribute), without
  // the styles that typing must not continue.
  void GetCharAttr() override;
  // Set while Backspace or Delete is handled: Changing then takes no edit-box snapshot.
  bool DeletingKey = false;

  // (end of section)




  // ---- Mouse, objects, drag and drop (WpWinCtrMouse.cpp) ----
  // Mouse actions, embedded objects, hyperlinks and drag and drop.

  // The mouse handlers (x, y client pixels). A left press places the cursor and starts selecting, a
  // double click selects a word, number or special-text run, a press on selected text may drag it,
  // the right button opens the word menu (OnMouseDownRight). The application's OnMouseDown gets
  // layout units for the left button, pixels for the others.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  // A click on an embedded object selects or edits it; elsewhere OnClick fires.
  void Click() override;
  // Fires OnDblClick (the word selection itself happens in MouseDown).
  void DblClick() override;
  // The text object at a client point (pixels), nil when there is none or it is not selectable.
  TTextObj* TextObjectAtScreenXY(int x, int y);
  // Drops the rest of the running mouse action: the queued mouse messages are discarded and the next
  // press only focuses the control.
  void IgnoreAllMouseEvents();
  // The click at a point (layout units relative to the view): a hyperlink fires its event (true);
  // a double click selects the range around the character; otherwise the cursor is placed there.
  bool select_pos(int x, int y);
  // The word menu at a place: fires OnMouseDownRight with the word there; a handler's new text
  // replaces the word (whole), a new attribute is applied to it. False without a handler.
  bool DoMouseDownRight(TParagraph* par, TLine* line, int pos, TShiftState shift, int x, int y);
  // With DragAndDropSupport: whether the point (layout units) lies on selected text.
  bool OverMarked(int x, int y);
  // The control's own drag handlers (x, y client pixels); they fire OnDragOver and OnDragDrop for
  // other sources. A drop of this control's selection moves it (copies it with Ctrl held); a drop
  // from another edit control copies it (moves it with wpMDIDragAndDrop); another control's text is
  // read as RTF when it starts with "{\rtf", else as plain text.
  void DoDragOver(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept);
  void DoDragDrop(TObject* sender, TObject* source, int x, int y);
  // The sizing frame's moves of an object: to a point (pixels at 100 %, anchored to the paragraph
  // there) and to a character offset of a paragraph. Each is one undo level and fires
  // OnTextObjectMove.
  void MoveObjectToXY(TTextObj* textObject, int x, int y);
  void MoveObjectTo(TTextObj* textObject, TParagraph* par, int pos);
  // Connects an object the engine made or loaded to the control: its events, a linked picture
  // loaded (OnHTMLBitmapRequest, OnTextObjectLoadStreamEvent or the file), then
  // OnTextObjectCheckProperties.
  virtual void TextObjectCheckProperties(TObject*& obj, bool& callAgain);
  bool CheckObjectProperties(TWPObjectBase*& object, bool& callAgain) override;
  void ObjectDestroying(TWPObjectBase* object) override;
  // Relays of the mouse events of an object's own window control (`sender`).
  virtual void DoTxtObjMouseMove(TObject* sender, TShiftState shift, int x, int y);
  virtual void DoTxtObjMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoTxtObjMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoTxtObjClick(TObject* sender);
  // Whether the mouse handlers discard what comes (the rest of an action whose handler took the
  // focus away), and whether the next press only focuses the control.
  bool IgnoringMouse() const { return FIgnoreMouse; }
  bool FocusOnNextPress() const { return FFocusOnNextPress; }

  bool DragAndDropSupport = true;
  // A single click on a hyperlink fires HyperLinkEvent (otherwise only a double click does).
  bool OneClickHyperlink = false;
  // Cursors over hyperlink characters and over embedded objects; 0 keeps the text cursor.
  TCursor HyperLinkCursor = crDefault;
  TCursor TextObjectCursor = crArrow;

  // (end of section)




  // ---- Clipboard (WpWinCtrClip.cpp) ----
  // Cut, copy, paste and the edit state.

  TWPClipboardOptions ClipboardOptions;
  // Copies the selection (or the selected object) to the clipboard as RTF and plain text; without a
  // selection the clipboard keeps what it holds. The before-copy event may refuse.
  virtual void CopyToClipboard();
  // As CopyToClipboard; with `wholeText` the whole text, whatever is selected.
  void CopyTextToClipboard(bool wholeText);
  // Copies the selection and deletes it (as one undo level) when the text may change; the
  // before-cut event (else the before-copy event) may refuse both.
  virtual void CutToClipboard();
  // Inserts the clipboard's HTML (when asked for and readable), RTF or plain text at the cursor,
  // replacing the selection, as one undo level; else its component or picture as an embedded object.
  // Nothing while read-only. A missing reader class raises Exception after the clean-up.
  virtual void PasteFromClipboard();
  // Reports whether something is selected and whether the clipboard holds something to paste.
  void DoEditState();
  // Fires EditStateEvent.
  virtual void DoEditStateEvent(TObject* sender, bool marked, bool notEmpty);
  // WM_CUT and WM_PASTE when Changing allows, WM_COPY, WM_CLEAR.
  void WMCut();
  void WMCopy();
  void WMPaste();
  void WMClear();

  // (end of section)




  // ---- Text and positions (WpWinCtrText.cpp) ----
  // The text as characters, positions, selection and work-on text.

  // Cursor and positions. Flat positions count every character and 1 per paragraph end; line and
  // paragraph numbers count from 0. The setters drop a half-given SelStart/SelLength pair.
  void GetPosition(int& flat, int& line, int& par, int& posInPar);
  // The first scheme that is not 0 decides (see the engine's SetPosition); shows the cursor.
  void SetPosition(int flat, int line, int par, int posInPar);
  void MovePosition(TWPMoveMode mode, bool select);
  int GetCPPosition();
  // Negative positions count as 0.
  void SetCPPosition(int value);
  int GetCPLineNr();
  int GetCPParNr();
  void SetCPLineNr(int value);
  void SetCPParNr(int value);
  // The position in the cursor line; negative values are ignored, larger ones stop at the line end.
  int GetCursorCol();
  void SetCursorCol(int value);
  // The position in the cursor paragraph over its lines.
  int GetCPosInPar();
  void SetCPosInPar(int value);
  // The flat position of position `pos` of line `line`; -1 when there is no such line.
  int GetPositionOf(int line, int pos);
  // Pixels of the place the four numbers name; all 0 when it does not exist.
  void GetXYFromPosition(int& x, int& y, int& h, int flat, int line, int par, int posInPar);
  // The place at a point of the control (pixels); the numbers stay when no paragraph is there.
  void GetPositionFromXY(int x, int y, int& flat, int& line, int& par, int& posInPar);
  void GetLineFromXY(int x, int y, int& pos, TLine*& line, TParagraph*& par);
  // The attribute of the character at the point, or a scratch attribute of the control (holding
  // the current attribute) at or after a line end, where pos becomes the line length.
  TAttr* GetParLinFromXY(int x, int y, TParagraph*& par, TLine*& line, int& pos);
  TAttr* GetAttrAtXY(int x, int y);
  // The character's point in the control (pixels, scroll offsets applied); 0, 0 without place.
  void GetPointFromParLin(TParagraph* par, TLine* line, int pos, TPoint& pt);
  // The line's rectangle in layout units between the paragraph's border edges.
  void GetLinRect(TParagraph* par, TLine* line, TRect& r);
  // The cursor's x in twips from the paragraph's left edge, and its y in twips from its page's top.
  int GetXPositionTw();
  int GetYPositionTw();
  // The cursor's point in the control (pixels).
  int GetCPXpos();
  int GetCPYpos();
  // The page the cursor line is on (unless `any`, the nearest page start above it whose line ends
  // within the visible area): its top relative to the scroll offset and its height, pixels.
  void GetYHFromPage(bool any, int& y, int& h);
  // The engine's offset of the line (the cursor line for none) from its page's top.
  int GetOffsetToPageStart(TParagraph* par, TLine* line, bool withAreaAbove);
  int GetPageStartParLin(int page, TParagraph*& par, TLine*& line);
  int GetPageStart(int page);
  int GetPageNumber();
  int GetLineNumber();
  // The cursor to the start of the page (from 0); nothing when the page does not exist.
  void SetPageNumber(int page);
  bool GetIsLastLine();
  void ShowCursor();

  // Logical paragraphs: runs of paragraphs between empty ones.
  bool IsLogicalParagraphStart(TParagraph* par);
  int CPLogicalParagraphStart();
  int CPLogicalParagraphEnd();

  // CP walking: the cursor moves without painting; a move that succeeds marks its paragraph for
  // reformatting and tells PositionChangeHook. Each move answers false at the end of the text.
  TAttr* CPAttr();
  // The character at the cursor; 13 at a line end.
  char* CPChar();
  bool CPMoveNext();
  bool CPMoveBack();
  bool CPMoveDownLine();
  bool CPMoveUpLine();
  bool CPMoveDownPar();
  bool CPMoveUpPar();
  TWPPositionChangeHook PositionChangeHook;

  // The cursor paragraph, line and word as strings.
  AnsiString GetCPPar();
  void SetCPPar(const AnsiString& value);
  AnsiString GetCPLine();
  // Replaces the characters of the cursor line.
  void SetCPLine(const AnsiString& value);
  // The word at the cursor (up to the cursor while CompletingWord is set); remembers where it
  // starts for SetCPWord.
  AnsiString GetCPWord();
  // Replaces the word at the cursor by `value`; "" also deletes the delimiter before the word.
  void SetCPWord(const AnsiString& value);
  // Set while AfterCompleteWordEvent runs.
  bool CompletingWord = false;

  // The whole text and the selection as strings and buffers. Buffers are zero-terminated and never
  // written beyond `size` bytes.
  AnsiString GetText();
  void SetText(const AnsiString& value);
  int GetTextLen();
  int GetTextBuf(char* buffer, int size);
  // Clears and loads the text with its format detected; Changed and Repaint follow in any case.
  void SetTextBuf(const char* text);
  void LoadFromBuffer(const char* buffer, int length);
  // The pages from .. to - 1 (from 0) written in `format`; "" when there are none.
  AnsiString GetPagesAsString(int fromPage, int toPage, const AnsiString& format);
  AnsiString GetSelText();
  int GetSelTextBuf(char* buffer, int size);
  // Replaces the selection (or inserts at the cursor) with the whole string, which ends selected;
  // "" deletes the selection. Nothing when Changing refuses or the selection cannot be deleted.
  void SetSelText(const AnsiString& value);
  // Loads the text (format detected) in place of the selection; LastError is ecNoChangeAllowed
  // when Changing refuses.
  void SetSelTextBuf(const char* text);
  // 0 without a selection.
  int GetSelStart();
  int GetSelLength();
  bool GetSelPosLen(int& start, int& length);
  void SetSelStart(int value);
  // A length of 0 or less hides the selection.
  void SetSelLength(int value);
  void SetSelPosLen(int start, int length);
  bool IsSelected();
  virtual void ClearSelection();
  virtual void HideSelection();
  // Empties the selected paragraphs (the engine's way of deleting selected table cells).
  bool DeleteParSelection() override;
  void GetWritingMode(TAttr& attr);
  // Inside BeginUpdate only the current attribute; else, when Changing allows, applied to the
  // selection or the cursor and Changed.
  void SetWritingMode(const TAttr& attr);

  // Counters and measures.
  int CountLines();
  int CountWords();
  int CountPages();
  int CountParagraphs();
  bool IsEmpty();
  bool IsPlainText();
  bool IsPlainParProps();
  // Pixels.
  int GetMaxParWidth();
  int GetMaxParLength();
  int GetMaxCharHeight();
  int GetMinCharHeight();
  int GetVertTextSize();

  // Paragraph text by number (from 0): zero-terminated into at most `max` bytes.
  int GetParText(int nr, char* buffer, int max);
  void PutParText(int nr, const char* text, int length);
  void InsertParText(int nr, const char* text, int length);
  TWPRtfStrings* GetLines() const;
  void SetLines(const TStrings* value);

  // Hyperlinks: the visible text of the link at the place and its target (the hidden characters
  // right after it). False when the character there is no hyperlink character.
  bool ReadHyperlink(AnsiString& text, AnsiString& target);
  bool InternReadHyperlink(int pos, TParagraph* par, TLine* line, AnsiString& text, AnsiString& target);
  virtual void DoHyperLinkEvent(const AnsiString& text, const AnsiString& target, int lineNr);
  TWPHyperlinkEnd HyperlinkEnd;

  // Body, headers and footers.
  TWPWorkOnOptions GetWorkOnText() const;
  void SetWorkOnText(TWPWorkOnOptions value);
  void WorkOnTextChanged(TWPRTFText* sender) override;
  void DoWorkOnTextChanged();
  TWPPagePropertyRange GetHeaderFooterTextRange() const;
  void SetHeaderFooterTextRange(TWPPagePropertyRange value);
  // Whether the point (pixels) lies in a page's header or footer area while the body is edited,
  // and which text and range it belongs to.
  bool GetTextAreaOfXY(int x, int y, TWPWorkOnOptions& area, TWPPagePropertyRange& range);
  bool CheckForHeader(TWPPagePropertyRange range);
  bool CheckForFooter(TWPPagePropertyRange range);
  bool CheckForHeaderFooter(bool header, TWPPagePropertyRange range);
  void ClearHeaderFooter();
  TWPHeaderFooterCollection* GetHeaderFooter() const;
  void SetHeaderFooter(const TWPHeaderFooterCollection* value);
  void LoadHeaderFromStream(TStream* stream);
  void LoadFooterFromStream(TStream* stream);
  void SaveHeaderToStream(TStream* stream);
  void SaveFooterToStream(TStream* stream);
  // These four raise EWPEngineModeError unless the body is being edited.
  void AssignToHeader(TWPRTFTextIo* source);
  void AssignToFooter(TWPRTFTextIo* source);
  void AssignHeaderTo(TWPRTFTextIo* target);
  void AssignFooterTo(TWPRTFTextIo* target);

  // (end of section)




  // ---- Painting, scroll bars, zoom, background (WpWinCtrPaint.cpp) ----
  // Painting, scroll bars, zoom, layout modes and the background picture.

  // The engine paints into the control's backing image; a paint of the window shows that image and
  // lets the engine paint again only what the image does not hold yet (the first paint, a new size,
  // an Invalidate). A transparent control first takes what its parent paints below it as the
  // engine's background. `updateRect` (client pixels; none: the whole client area) limits the paint.
  void WMPaint(const TRect* updateRect = nullptr);
  // The engine's paint hooks: the caret is hidden while the engine paints and shown again after it
  // when the control has the focus and nothing is selected. DoPaintStart answers whether the caret
  // was shown.
  bool DoPaintStart();
  void DoPaintEnd();
  // The cursor moved: the caret follows it.
  void DoCPChanged();
  // A special-text attribute changed: with `reformat` the paragraphs holding characters of those
  // styles are laid out again, otherwise the text is repainted.
  void CharAttrChanged(WrtStyle styles, bool reformat);
  // Paints of the window handled so far.
  int PaintCount() const { return FPaintCount; }

  // Scroll ranges for the engine's layout. The vertical bar works in layout units shifted right
  // by VScrollShift bits, so that a long text keeps within the bar's 16-bit thumb positions.
  // DoSetVScrollRange answers whether the vertical bar appeared or went; DoSetHScrollRange whether
  // the horizontal one did.
  virtual bool DoSetHScrollRange();
  virtual bool DoSetVScrollRange();
  // Hands a bar (SB_HORZ with `horizontal`, else SB_VERT) its range, page and position: nMax is
  // range + page and nPage page + 1, so the largest position is `range`. Nothing while the engine
  // has its screen output off.
  void SetScrollBarSize(bool horizontal, int range, int page, int position);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle value);
  // A scroll action of the horizontal (vertical) bar: an SB_ code 0..8 (others are ignored) and the
  // thumb position in bar units. Nothing while WP_Global_Disable is set.
  void WMHScroll(int code, int position);
  void WMVScroll(int code, int position);
  // Set while a scroll message is handled; ends at the next paint, mouse move or change.
  bool GetWhileScrollEvent() const { return FWhileScrollEvent; }
  void SetWhileScrollEvent(bool value);
  // The scroll offsets in screen pixels (both at least 0). Setting one scrolls by the difference.
  int GetTopOffset() const;
  void SetTopOffset(int pixels);
  int GetLeftOffset() const;
  void SetLeftOffset(int pixels);
  // Room left and right of the text (pixels), and half the gap between pages (twips).
  int GetXOffset() const { return FXOffset; }
  void SetXOffset(int value);
  int GetYOffset() const;
  void SetYOffset(int value);
  // The state of the bars as last handed over: the vertical shift, ranges and whether the vertical
  // bar shows, and the SCROLLINFO given to SB_HORZ (0) and SB_VERT (1).
  int VScrollShift() const { return FVScrollShift; }
  int VScrollRange() const { return FVScrollRange; }
  int HScrollRange() const { return FHScrollRange; }
  bool VScrollShown() const { return FVScrollShown; }
  const SCROLLINFO& LastScrollInfo(int bar) const { return FScrollInfo[bar == SB_VERT ? 1 : 0]; }

  // Zoom in percent (at least 10) and the extra scaling of Resizing (10 and more, 100 for 0 and
  // less). Zooming by hand switches AutoZoom off.
  int GetZooming() const;
  virtual void SetZooming(int value);
  int GetResizing() const;
  virtual void SetResizing(int value);
  // Zooms the page's width (and height) into the window, now and after every size change.
  TWPAutoZoom GetAutoZoom() const { return FAutoZoom; }
  void SetAutoZoom(TWPAutoZoom value);
  void ApplyAutoZoom(bool width, bool height);
  // The text wraps at the window's width (the WordWrap property).
  bool GetFitToWindowHorz() const;
  void SetFitToWindowHorz(bool value) override;
  TWPScreenResMode GetScreenResMode() const;
  void SetScreenResMode(TWPScreenResMode value);
  // Page views; a value out of range becomes wplayNormal.
  TWPLayoutMode GetLayoutMode() const { return FLayoutMode; }
  void SetLayoutMode(TWPLayoutMode value);

  // The background picture; only bitmaps are taken (a metafile raises "Please use only bitmaps"),
  // nil clears it.
  TPicture* GetBackground() const { return BackgroundPicture(); }
  void SetBackground(const TPicture* value);
  // Hands the picture (or, when Transparent, the parent's pixels) to the engine.
  void UpdateBackground();
  void ClearBackgroundImage();
  void BackgroundChange(TObject* sender) override;
  bool GetBackgroundScrolling() const { return FBackgroundScrolling; }
  void SetBackgroundScrolling(bool value);
  // The parent shows behind the text.
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool value);
  bool BackgroundLoadFromFile = false;
  bool BackgroundSaveToFile = false;
  // Layout with the printer's metrics (off while WPWYSIWYG_GlobalDisable is set).
  bool GetWYSIWYGMode() const { return FWYSIWYG; }
  void SetWYSIWYGMode(bool value);
  // Lays out and repaints everything (nothing inside BeginUpdate or without a window).
  void ReformatAll();

  // The engine's view hooks through the owner interface.
  void PaintStart() override { DoPaintStart(); }
  void PaintEnd() override { DoPaintEnd(); }
  void CursorMoved() override { DoCPChanged(); }
  bool VertRangeChanged(int) override { return DoSetVScrollRange(); }
  void HorzRangeChanged(int) override { DoSetHScrollRange(); }
  // The client area less the shown scroll bars.
  int ClientWidth() const override;
  int ClientHeight() const override;

  // (end of section)




  // ---- Editor operations (WpWinCtrOps.cpp) ----
  // Locks, refreshing, undo, mail merge, building a text in bulk, tables, drawing onto a canvas,
  // printing, fonts and tabs.

  // Update bracket: while open the engine neither lays out nor paints (paint mode prWait, update
  // lock and fast mode set); the last EndUpdate reformats what is pending and refreshes. An
  // EndUpdate without BeginUpdate does the same and leaves the depth at 0. Returns the new depth.
  int SetFastMode(bool value);
  void BeginUpdate() { SetFastMode(true); }
  void EndUpdate() { SetFastMode(false); }
  int UpdateDepth() const { return FUpdateCount; }
  // Screen lock: nothing reaches the screen until the last UnLockScreen, which puts the scroll
  // offsets of the first LockScreen back with `restorePosition`. An UnLockScreen without a lock
  // does nothing.
  void LockScreen();
  void UnLockScreen(bool restorePosition);
  int ScreenLockDepth() const { return FLockScreenCount; }
  // No screen output and no scroll-bar updates while set. Setting it ends any screen lock; true
  // remembers the scroll offsets, false puts them back, lays out the pages and repaints.
  bool GetNoScreenOutput() const;
  void SetNoScreenOutput(bool value);
  // Renumbers, asks the embedded objects about themselves, reformats and repaints under a screen
  // lock; nothing inside an update bracket.
  void Refresh() { RefreshExt(false); }
  void RefreshExt(bool noFullReformat);
  // Lays out again the paragraphs that hold fields and repaints.
  void RefreshFields();
  // Computes the table formulas; false when a cell failed.
  bool RecalcText();

  // Undo and redo of the engine; the sizing frame is hidden and the control focused. Undo is on
  // (wpActivateUndo); redo is off until wpActivateRedo is in EditOptions: without it Undo keeps
  // nothing to redo and Redo does nothing.
  void Undo();
  void Redo();
  // The engine's undo stack changed: fires OnChangeUndoStack with the stack as sender.
  virtual void DoUndoChange(TObject* sender);
  // While suspended the stack keeps nothing of this control (a snapshot is taken when it starts).
  void SuspendUndo(bool suspend);
  void ClearUNDOBuffer();
  // Shares an undo stack with other controls (nil: the engine's own stack again). The previous
  // stack forgets this control's records.
  void SetUndoStack(TWPUndoStack* stack);

  // Mail merge. MergeText merges every field and refreshes; the Fast versions neither refresh nor
  // (FastMergeText) fire change events. `kind` and `number` limit a merge to insert points of that
  // character and reference (0: any). The cursor ends at the text's start, except in MergeTextFor
  // and MergeTextForName, which keep its paragraph and position.
  TWPInsertpointList* MergeFields();
  // Shows the fields of that name (all for "") to the merge handlers without changing the text;
  // always 0.
  int MergeEnumFields(const AnsiString& name);
  void MergeText();
  void FastMergeText();
  void FastMergeTextFor(char kind, unsigned short number);
  void MergeTextFor(char kind, unsigned short number);
  void FastMergeTextForName(const AnsiString& name);
  void MergeTextForName(const AnsiString& name);
  // A merge handler switches copying without merging on (false) and off again (true).
  void MergeCopyText(bool done);

  // Building a text in bulk: neither painting nor undo; the caller lays out at the end (EndUpdate
  // or Refresh). The cursor paragraph is where each works.
  void FastInputText(TParProps& props);
  void FastAddText(TParProps& props);
  void FastAddTable(int count, TParProps* cells);
  // The current attribute becomes DefaultFont at DefaultFontSize.
  void FastResetAttr();
  // The cursor paragraph loses every value (its lines stay).
  void FastResetParagraph();
  void FastSetPageBreak(bool value);
  bool FastMoveParagraph(TParagraph* target, bool after);
  bool FastDeleteParagraph();
  bool FastDeleteLine();
  // A new paragraph after the cursor paragraph (in a table row: the next cell, emptied); its first
  // line, which the cursor takes.
  TLine* FastInputParagraph();
  // Splits the cursor paragraph at the cursor; false in a table cell.
  bool FastInsertParagraph();
  // Takes numbering styles, page layout and the font, tab and colour maps from another edit control,
  // a storage component or a text; any source recomputes the tab positions.
  void FastCopyProperties(TObject* source);
  // Append the other control's text (its cursor line; its paragraphs with that ParID). Appending
  // the control to itself raises Exception (FastAppendText) or EWPEngineModeError (the others)
  // with "cannot append text to <self>".
  void FastAppendText(TWPCustomRtfEdit* other);
  bool FastAppendActiveLine(TWPCustomRtfEdit* other);
  void FastAppendTextWithParID(TWPCustomRtfEdit* other, unsigned short id);
  // The ParID (negative: the source's) and protection appended paragraphs get.
  void FastAppendTextParID(int id, bool protect);
  // Character stream through the cursor (see the engine); ReadChar is false at the text's end.
  bool ReadChar(TAttr& attr, char& ch, TParagraph& par);
  void WriteChar(TAttr& attr, char& ch, TParagraph& par);

  // Tables.
  int NewTable(const AnsiString& name, int gap, int left, int right);
  // The table number of a cell (0 outside tables), which becomes the table list's current entry.
  int UseTable(TParagraph* par);
  // The cursor paragraph becomes a table of `rows` x `columns` (see the engine's Set_Table), when
  // Changing allows.
  void CreateTable(int rows, int columns, int* widths, bool borders);
  // As CreateTable; the cells' border colours become `color` and their border spacing `spacing`
  // twips (stored in points, rounded, at most 255), which is also the space before.
  void CreateExtTable(int rows, int columns, int* widths, bool borders, int spacing, int unused, int color);
  void GetCellNames(TStrings* list);
  void GetCellCommands(TStrings* list);

  // Draws the lines fromLine .. toLine - 1 (counted over the whole text from 0; toLine 0: to the
  // end) onto a canvas at (x, y) twips, stopping before a line that would end below maxHeight
  // (layout units, when above 0). The number of the next line to draw, 0 when the text ended, -1
  // when there is no line fromLine or a draw is running. Only in the rm1440 screen mode:
  // otherwise EWPEngineModeError "Wrong ScreenResMode in object " + Name.
  int Draw(TCanvas* canvas, int x, int y, int maxHeight, int fromLine, int toLine);
  // The engine's visible height, and the largest x a line ends at (layout units).
  int DrawHeight();
  int DrawWidth();
  void SetCompatibleViewport(TCanvas* canvas);
  void SetNormalViewport(TCanvas* canvas);
  // A point size as a font height in layout units: -(points x 1440 / screen ppi).
  int GetCompatibleFontSize(int points) const;
  void SetCompatibleFontSize(TCanvas* canvas, int points);

  // Prints the pages from .. to (from 1; 0 means 1) as one job through the printer engine, in the
  // rm1440 screen mode page by page as PrintPageOnCanvas paints them. A printer failure reaches
  // the caller as EPrinter once the view is back.
  void Print() { PrintPages(0, 16777215); }
  void PrintPages(int from, int to);
  // Paints page `page` (from 0) into `rect` of the canvas as the printer engine prints it; false
  // while the engine is busy. The canvas keeps its map mode.
  bool PrintPageOnCanvas(TCanvas* canvas, const TRect& rect, int page, TWPPrintPageModes modes, int zoom);
  // What the last PrintPageOnCanvas computed: the zoom and the text area's size in pixels.
  int PageOnCanvasZoom = 0;
  int PageOnCanvasTextWidth = 0, PageOnCanvasTextHeight = 0;
  TWPPrint_XYWH_Mode GetPrint_xywh_Mode() const { return Print_xywh_Mode; }
  void SetPrint_xywh_Mode(TWPPrint_XYWH_Mode value) { Print_xywh_Mode = value; }

  // Fonts and styles. GetFontNr registers a missing name; GetFontName is "" outside the table.
  int GetFontNr(const AnsiString& name);
  AnsiString GetFontName(int nr);
  int GetStyleNrForName(const AnsiString& name);
  AnsiString GetStyleNameForNr(int nr);
  // The control's Font takes the current attribute (colour, name, size, the four styles).
  TFont* UpdateFontValues();
  // The font's name, size (1 .. 255), four styles and colour go to the selection or the cursor.
  void ApplyFont(TFont* font);

  // Adds a tab stop at `pos` twips to the cursor paragraph (or the selection); tkAll removes every
  // tab stop from them. A position outside the writing width changes nothing. Changed follows in
  // any case; true when tabs were set or removed.
  bool SetTabPos(int pos, TTabKind kind, bool forAll);

  // (end of section)




protected:
  // ---- The control (WpWinCtr.cpp) ----
  // Window phases and notifications.

  void Notification(TComponent* component, TOperation operation) override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Resize() override;
  void MouseLeave() override;
  void DropFiles(const std::vector<AnsiString>& fullPaths, TPoint clientPos) override;
  // The messages of the table above, by number.
  void WndProc(TMessage& message) override;

  // (end of section)




  // ---- Properties and events (WpWinCtrProps.cpp) ----
  // Protected members of properties and events.

  // (end of section)




  // ---- Keyboard and typed input (WpWinCtrKeys.cpp) ----
  // Protected members of keyboard and typed input.

  // Enter and Escape are the control's own keys, not the dialog's.
  bool WantDialogKey(uint16_t key) const override { return true; }

  // (end of section)




  // ---- Mouse, objects, drag and drop (WpWinCtrMouse.cpp) ----
  // Protected members of the mouse, objects and drag and drop.

  // The drag manager's calls go to DoDragOver and DoDragDrop.
  void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
  void DragDrop(TObject* source, int x, int y) override;

  // (end of section)




  // ---- Clipboard (WpWinCtrClip.cpp) ----
  // Protected members of the clipboard.

  // (end of section)




  // ---- Text and positions (WpWinCtrText.cpp) ----
  // Protected members of text and positions.

  // (end of section)




  // ---- Painting, scroll bars, zoom, background (WpWinCtrPaint.cpp) ----
  // Protected members of painting, scroll bars, zoom and background.

  void Paint() override { WMPaint(); }
  // A notch of the wheel scrolls one line unless OnMouseWheelDown (Up) handles it; the cursor stays.
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;

  // (end of section)




  // ---- Editor operations (WpWinCtrOps.cpp) ----
  // Protected members of the editor operations.

  // (end of section)


  // Set while a value replaces the text (AsString, SetText, WM_SETTEXT, Assign, LoadFromBuffer):
  // the component's Clear then loads no template and neither its Clear nor its LoadFromStream
  // reports a change; a loaded value is not a new document of the user's.
  bool FLoadingValue = false;


private:
  // ---- The control (WpWinCtr.cpp) ----
  // State of the control itself.

  // The text (of the selection with `selectionOnly`) as a string, and loading one.
  AnsiString AsStringOf(bool selectionOnly);
  void LoadAsString(const AnsiString& value, bool selectionOnly);
  // The attribute at the cursor (or of the first character from the cursor line on) becomes the
  // current attribute.
  void TakeCurrentAttributeAtCursor();
  // A dropped file: text formats are loaded, anything else inserted as an object when a class
  // takes it.
  void LoadDroppedFile(const AnsiString& fileName);
  // Gives the engine the scroll offsets last set through TopOffset and LeftOffset (pixels) again.
  void RestoreScrollOffsets();

  std::unique_ptr<TWPObjectEnv> FTextObjects;
  std::unique_ptr<TCaret> FCaret;
  std::unique_ptr<TWPRtfStrings> FLines;
  bool FAcceptFiles = false;
  bool FWantTabs = true;
  bool FResizing = false;           // ResizeWin runs
  bool FZoomUpdatePosted = false;   // a WM_USER+6 is pending
  bool FChangingForToolbar = false; // a change was allowed since the tool bar last looked
  TCursor FTextCursor = crIBeam;

  // (end of section)




  // ---- Properties and events (WpWinCtrProps.cpp) ----
  // Private members of properties and events.

  TWPEditOptions FEditOptions = TWPEditOptions::FromBits(550397);
  TWPEditBoxModes FEditBoxModes;
  TWPDBCSMode FDBCSMode;
  TWPMemoryFormat FMemoryFormat = fmRichText;
  TFormBorderStyle FBorderStyle = bsSingle;
  bool FHideSelection = true;
  bool FUse256Colors = true;
  bool FNoBlockMarking = false;
  bool FVisibleCopy = true;
  bool FInChangeModified = false;  // OnChangeModified runs

  // (end of section)




  // ---- Keyboard and typed input (WpWinCtrKeys.cpp) ----
  // Private members of keyboard and typed input.

  // One typed character with its checks, the word-completion event and painting.
  void TypeCharacter(char c);
  // InputText and InputString outside BeginUpdate: the engine types with programmatic input on.
  void TypeProgrammatically(const char* text);
  // Ctrl+Backspace and Ctrl+Delete: selects a word left (right) of the cursor and deletes it.
  void DeleteWordByKey(bool right);
  void PlaceCursorAtParStart(TParagraph* par);
  // Ctrl+minus: a manual hyphenation point at the cursor's character.
  void ToggleHyphenAtCursor();

  // (end of section)




  // ---- Mouse, objects, drag and drop (WpWinCtrMouse.cpp) ----
  // Private members of the mouse, objects and drag and drop.

  // Runs an inherited handler (which fires an application event) with the handler-running flag
  // set; when the handler took the focus away, the rest of the mouse action is ignored.
  template <class Handler>
  void RunMouseHandler(Handler handler);
  // The range a double click at `pos` of the line selects: [from, to).
  void DoubleClickRange(TLine* line, int pos, int& from, int& to);
  // Moves the cursor to the place and shows it.
  void PlaceCursor(TParagraph* par, TLine* line, int pos);
  // Whether the point (layout units) lies on the right border of a table cell that has a right
  // neighbour, with column resizing on; the cell is remembered and the cursor splits.
  bool FindColumnBorder(int x, int y);
  // Loads a linked picture of an object not loaded yet.
  void LoadLinkedObject(TWPObject* obj);
  // Reads `data` at the cursor with the RTF or the plain-text reader; false without the reader.
  bool ReadAtCursor(const AnsiString& data, bool rtf);
  // A drop of this control's selection at the cursor.
  void DropOwnSelection(bool copy);
  // Relays an event of an object's window control (`sender`): the text object at the control's
  // client point (1, 1) becomes the object concerned and `fire` gets it; exceptions are swallowed.
  template <class Fire>
  void RelayObjectEvent(TObject* sender, Fire fire);

  int FMouseX = 0, FMouseY = 0;  // last move, pixels
  TShiftState FMouseShift;
  int FPressX = 0, FPressY = 0;  // last press, pixels
  TMouseButton FPressButton = mbLeft;
  bool FPressDouble = false;
  bool FSelecting = false;       // the button is down and moves extend the selection
  bool FDragPending = false;     // a press on selected text waits for a move
  int FDragX = 0, FDragY = 0;    // layout units
  TParagraph* FResizeCell = nullptr;  // the cell whose right border the mouse is over
  bool FResizingActive = false;
  int FResizeX = 0;                   // layout units
  TWPObject* FObjectConcerned = nullptr;
  uint32_t FObjectDblClickLimit = 0;  // tick count
  TWPObject* FObjectEditing = nullptr;
  // The hyperlink last activated.
  TParagraph* FLinkPar = nullptr;
  TLine* FLinkLine = nullptr;
  int FLinkPos = 0;
  uint32_t FLinkReference = 0;
  int FLinkX = 0, FLinkY = 0;
  bool FHandlerRunning = false;
  bool FIgnoreMouse = false;
  bool FFocusOnNextPress = false;
  bool FDragOverAccepted = false;

  // (end of section)




  // ---- Clipboard (WpWinCtrClip.cpp) ----
  // Private members of the clipboard.

  // Inserts the clipboard's picture at its size, or scaled into the page's text area; a picture
  // that cannot be read or inserted is left out.
  void PastePicture();
  bool FClipboardProceed = true;  // the answer of the last before-copy or before-cut event
  bool FCutting = false;          // CutToClipboard runs

  // (end of section)




  // ---- Text and positions (WpWinCtrText.cpp) ----
  // Private members of text and positions.

  // Where the word GetCPWord read last starts, valid while its paragraph and lines stay as they
  // were (the chain and layout stamps of the engine).
  struct TWordStart {
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int Pos = 0;
    int Length = 0;
    bool AfterDelimiter = false;
    uint32_t ChainStamp = 0;
    uint32_t TextStamp = 0;
    bool Valid = false;
  };
  bool WordStartValid() const;
  bool CPMoveTo(TParagraph* par, TLine* line, int pos);
  bool CPStep(bool (*step)(TParagraph*& par, TLine*& line, int& pos));
  // Puts the cursor at the selection's start (when there is one) and returns that flat position.
  int SelectionStartForInput();
  void CheckEditingBody() const;

  TWordStart FWordStart;
  TAttr FScratchAttr;
  char FCPLineEnd = 13;

  // (end of section)




  // ---- Painting, scroll bars, zoom, background (WpWinCtrPaint.cpp) ----
  // Private members of painting, scroll bars, zoom and background.

  // The window's scroll bars, made with the first range handed over.
  TScrollBars* WindowScrollBars();
  std::unique_ptr<TScrollBars> FWindowScrollBars;
  SCROLLINFO FScrollInfo[2];
  TScrollStyle FScrollBars = ssNone;
  int FHScrollRange = 0;
  int FVScrollShift = 0, FVScrollRange = 0;
  bool FVScrollShown = false;
  bool FWhileScrollEvent = false;
  bool FHideHScrollAfterScroll = false;
  bool FInScrollRange = false;
  int FTopOffsetPixels = 0, FLeftOffsetPixels = 0;  // as last set through TopOffset and LeftOffset
  int FXOffset = 0;
  TWPAutoZoom FAutoZoom = wpAutoZoomOff;
  bool FAutoZoomRunning = false;
  TWPLayoutMode FLayoutMode = wplayNormal;
  bool FBackgroundScrolling = true;
  bool FTransparent = false;
  bool FWYSIWYG = !WPWYSIWYG_GlobalDisable;
  // The bitmap the engine paints behind the text: a copy of the picture, or the parent's pixels.
  TBitmap FEngineBackground;
  // What the backing image holds: the client size the engine last painted whole, and whether the
  // engine painted since the last paint of the window.
  int FPaintedWidth = -1, FPaintedHeight = -1;
  bool FEnginePainted = false;
  bool FCaretHiddenForPaint = false;
  int FPaintCount = 0;

  // (end of section)




  // ---- Editor operations (WpWinCtrOps.cpp) ----
  // State of locks and drawing.

  // Builds the table at the cursor and shows it (CreateTable without asking Changing).
  void MakeTable(int rows, int columns, int* widths, bool borders);
  // Raises EWPEngineModeError "cannot append text to <self>" when `other` is this control.
  void CheckAppendSource(const TWPCustomRtfEdit* other) const;
  // The cursor goes to the text's first paragraph at 0.
  void CursorToTextStart();
  // Hands the printer engine what it prints: the text, the header and footer events and the
  // control's name.
  void PreparePrintEngine();

  int FUpdateCount = 0;             // BeginUpdate depth
  bool FUpdateLockBefore = false;   // the engine's update lock at the first BeginUpdate
  int FLockScreenCount = 0;
  int FLockedTopOffset = 0;         // scroll offsets at the first LockScreen (layout units)
  int FLockedLeftOffset = 0;
  bool FLockedNoScreenOutput = false;
  int FNoOutputTopOffset = 0;       // scroll offsets when NoScreenOutput was set
  int FNoOutputLeftOffset = 0;
  bool FDrawing = false;            // Draw runs

  // (end of section)
};

}  // namespace ampwise
