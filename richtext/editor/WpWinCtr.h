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

// (end of section)




// ---- Keyboard and typed input (WpWinCtrKeys.cpp) ----
// Types of keyboard and typed input.

// (end of section)




// ---- Mouse, objects, drag and drop (WpWinCtrMouse.cpp) ----
// Types of the mouse, embedded objects and drag and drop.

// (end of section)




// ---- Clipboard (WpWinCtrClip.cpp) ----
// Types of the clipboard.

// (end of section)




// ---- Text and positions (WpWinCtrText.cpp) ----
// Types of text and position access.

// (end of section)




// ---- Painting, scroll bars, zoom, background (WpWinCtrPaint.cpp) ----
// Types of painting, scroll bars, zoom and background.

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
  // Loads with the engine, then re-reads the attribute at the cursor, lays out and repaints.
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
  virtual void PrintDialog() {}
  virtual void PrinterSetup() {}
  // The engine's undo stack changed: fires OnChangeUndoStack with the stack as sender.
  virtual void DoUndoChange(TObject* sender);

  // Update bracket: while open the engine neither lays out nor paints; the last EndUpdate reformats
  // what is pending and refreshes. Returns the new depth.
  int SetFastMode(bool value);
  void BeginUpdate() { SetFastMode(true); }
  void EndUpdate() { SetFastMode(false); }
  // Screen lock: nothing reaches the screen until the last UnLockScreen, which puts the remembered
  // scroll offsets back with `restorePosition`.
  void LockScreen();
  void UnLockScreen(bool restorePosition);
  // Reformats and repaints everything (nothing inside an update bracket).
  void Refresh();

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

  // Window messages, reached from the platform's events (tests may call them directly).
  // 1: the background is not erased.
  int WMEraseBkgnd() { return 1; }
  // 133, or 135 with WantTabs.
  int WMGetDlgCode() const;
  void WMWPUPDATE() {}
  void CMCtl3DChanged() { Invalidate(); }
  // A notification code from the window: EN_CHANGE (768) calls Changed.
  void CNCommand(int notifyCode);

  // The owner interface of the engine.
  bool HasWindow() const override;
  TObject* StyleCollection() const override { return WPStyleCollection(); }
  void UndoChanged(TObject* sender) override { DoUndoChange(sender); }
  bool MergeObjectText(TObject* object, AnsiString& text) override;
  bool HasFocus() const override { return GetFocused(); }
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

  // (end of section)




  // ---- Keyboard and typed input (WpWinCtrKeys.cpp) ----
  // Keys, typed characters and the dialog keys.

  // (end of section)




  // ---- Mouse, objects, drag and drop (WpWinCtrMouse.cpp) ----
  // Mouse actions, embedded objects, hyperlinks and drag and drop.

  // (end of section)




  // ---- Clipboard (WpWinCtrClip.cpp) ----
  // Cut, copy, paste and the edit state.

  // (end of section)




  // ---- Text and positions (WpWinCtrText.cpp) ----
  // The text as characters, positions, selection and work-on text.

  // (end of section)




  // ---- Painting, scroll bars, zoom, background (WpWinCtrPaint.cpp) ----
  // Painting, scroll bars, zoom, layout modes and the background picture.

  // (end of section)




protected:
  // ---- The control (WpWinCtr.cpp) ----
  // Window phases and notifications.

  void Notification(TComponent* component, TOperation operation) override;

  // (end of section)




  // ---- Properties and events (WpWinCtrProps.cpp) ----
  // Protected members of properties and events.

  // (end of section)




  // ---- Keyboard and typed input (WpWinCtrKeys.cpp) ----
  // Protected members of keyboard and typed input.

  // (end of section)




  // ---- Mouse, objects, drag and drop (WpWinCtrMouse.cpp) ----
  // Protected members of the mouse, objects and drag and drop.

  // (end of section)




  // ---- Clipboard (WpWinCtrClip.cpp) ----
  // Protected members of the clipboard.

  // (end of section)




  // ---- Text and positions (WpWinCtrText.cpp) ----
  // Protected members of text and positions.

  // (end of section)




  // ---- Painting, scroll bars, zoom, background (WpWinCtrPaint.cpp) ----
  // Protected members of painting, scroll bars, zoom and background.

  // (end of section)




private:
  // ---- The control (WpWinCtr.cpp) ----
  // State of the control itself.

  // The text (of the selection with `selectionOnly`) as a string, and loading one.
  AnsiString AsStringOf(bool selectionOnly);
  void LoadAsString(const AnsiString& value, bool selectionOnly);

  std::unique_ptr<TWPObjectEnv> FTextObjects;
  std::unique_ptr<TCaret> FCaret;
  std::unique_ptr<TWPRtfStrings> FLines;
  bool FAcceptFiles = false;
  bool FWantTabs = true;
  bool FResizing = false;           // ResizeWin runs
  bool FZoomUpdatePosted = false;   // a WM_USER+6 is pending
  bool FChangingForToolbar = false; // a change was allowed since the tool bar last looked
  TCursor FTextCursor = crIBeam;
  int FUpdateCount = 0;             // BeginUpdate depth
  bool FUpdateLockBefore = false;   // the engine's update lock at the first BeginUpdate
  int FLockScreenCount = 0;
  int FLockedTopOffset = 0;         // scroll offsets at the first LockScreen
  int FLockedLeftOffset = 0;
  bool FLockedNoScreenOutput = false;

  // (end of section)




  // ---- Properties and events (WpWinCtrProps.cpp) ----
  // Private members of properties and events.

  // (end of section)




  // ---- Keyboard and typed input (WpWinCtrKeys.cpp) ----
  // Private members of keyboard and typed input.

  // (end of section)




  // ---- Mouse, objects, drag and drop (WpWinCtrMouse.cpp) ----
  // Private members of the mouse, objects and drag and drop.

  // (end of section)




  // ---- Clipboard (WpWinCtrClip.cpp) ----
  // Private members of the clipboard.

  // (end of section)




  // ---- Text and positions (WpWinCtrText.cpp) ----
  // Private members of text and positions.

  // (end of section)




  // ---- Painting, scroll bars, zoom, background (WpWinCtrPaint.cpp) ----
  // Private members of painting, scroll bars, zoom and background.

  // (end of section)
};

}  // namespace ampwise
