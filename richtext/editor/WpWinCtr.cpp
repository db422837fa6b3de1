// The edit control itself: construction and destruction, the change bracket, the text as one
// string, clearing, window phases and messages, focus, and the engine's owner interface.
#include "richtext/editor/WpWinCtr.h"

#include <cctype>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/core/Streams.h"
#include "platform/gui/Caret.h"
#include "platform/gui/WidgetCanvas.h"
#include "richtext/engine/WPFrameObject.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

// Ties one editing engine to a platform window. Platform events arrive through WndProc and the
// virtual window handlers and become engine calls; the engine answers through the owner interface
// at the end, which leads to the caret functions and the application's events. Edits are framed by
// Changing, which may refuse, and Changed, which sets Modified and fires OnChange; LoadFromStream
// calls neither. The engine exists before the window and survives it: it waits in WPPaintModeWait
// until CreateWnd hands it WindowPaintMode, and DestroyWnd puts it back. The control keeps the
// scroll offsets in pixels and gives them to the engine again after a clear.
TList gl_all_WPCustomRtfEdit;
bool WP_Global_Disable = false;
TWPUseGlobalOptions gl_UseGlobalOptions;
bool gl_Ignore_UseGlobalOptions = false;

namespace {

// The edit options of a new control: table and object resizing, moving, selecting and deleting
// objects, spreadsheet cursor movement, undo with its hotkey, and cursor moves on page up and down.
constexpr TWPEditOptions NewControlEditOptions{
    wpTableResizing,        wpTableColumnResizing,   wpObjectMoving,
    wpObjectResizingWidth,  wpObjectResizingHeight,  wpObjectResizingKeepRatio,
    wpObjectSelecting,      wpObjectDeletion,        wpSpreadsheetCursorMovement,
    wpActivateUndo,         wpActivateUndoHotkey,    wpMoveCPOnPageUpDown};
// The header initialises FEditOptions from this same number, so the control's copy and the
// engine's set start equal. Whoever changes the list above must change both numbers.
static_assert(NewControlEditOptions.ToBits() == 550397);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction.

TWPCustomRtfEdit::TWPCustomRtfEdit(TComponent* owner) : TWPCustomRtfEditPrint(owner)
{
  TWPRTFTextInput& engine = *Engine();
  EnableCanvas();

  HyperLinkStyle = afsHyperLink;
  engine.EditBoxModes = TWPEditBoxModes();

  // The engine reaches the control through its owner interface; the collections it owns get the
  // control as owner through the engine.
  // The sizing frame is a window on this control.
  FTextObjects = std::make_unique<TWPObjectEnv>(&engine, this, &WPCreateFrameWindow);
  // The callbacks capture a bare this. That holds because the control owns FTextObjects and resets
  // it in its own destructor.
  FTextObjects->OnChanging = [this] { return Changing(); };
  FTextObjects->OnRefresh = [this] { Refresh(); };
  FTextObjects->OnMoveObjectToXY = [this](TTextObj* object, int x, int y) { MoveObjectToXY(object, x, y); };
  FTextObjects->OnMoveObjectTo = [this](TTextObj* object, TParagraph* par, int pos) { MoveObjectTo(object, par, pos); };

  // There is no window yet, so the engine must not paint. CreateWnd ends this state.
  engine.SetPaintMode(WPPaintModeWait);
  FPrintEngine->Text = &engine;
  WindowPaintMode = WPPaintMode();
  engine.SetCanvas(Canvas());
  engine.SetPaintMode(WPPaintModeWait);
  engine.SetScreenResMode(rmNormal);
  engine.Use256Colors = true;

  // While designing, these callbacks stay unset, so the background picture and the special
  // attributes do not report their changes through them.
  if (!Designing()) {
    FBackground->OnChange = [this](TObject* sender) { BackgroundChange(sender); };
    for (auto& attr : engine.SpecialAttrs)
      attr->OnChange = [this](WrtStyle styles, bool reformat) { CharAttrChanged(styles, reformat); };
  }

  FCaret = std::make_unique<TCaret>(this, &engine);
  FLines = std::make_unique<TWPRtfStrings>(&engine);

  SetColor(clWindow);
  engine.ControlColor = clWindow;
  SetCursor(crIBeam);
  FTextCursor = crIBeam;
  FWantTabs = true;
  SetTabStop(true);

  // Written straight to the engine, because SetEditOptions may pass the set on to the other
  // controls when wpSetEditOptions is in gl_UseGlobalOptions.
  engine.EditOptions = NewControlEditOptions;

  SetBounds(Left(), Top(), 100, 100);
  engine.WriteBitmapMode = wbmDIBBitmap;
  FPrintEngine->PrintHF = true;
  SetWYSIWYGMode(!WPWYSIWYG_GlobalDisable);

  // Comes last: if something above throws, the destructor of this class does not run, and an
  // earlier entry would stay in the list as a dangling pointer.
  gl_all_WPCustomRtfEdit.Add(this);
}

TWPCustomRtfEdit::~TWPCustomRtfEdit()
{
  // DestroyWnd of this class is not reached from the platform's destructor.
  DestroyHandle();
  // Leaves the list before the teardown below, so a walk over all controls no longer meets one
  // that is partly taken apart.
  gl_all_WPCustomRtfEdit.Remove(this);
  TWPRTFTextInput& engine = *Engine();
  // The engine is not a member of this class and is still used below, while these callbacks
  // capture this. Clearing them keeps a late attribute change from calling into a control that is
  // going away.
  for (auto& attr : engine.SpecialAttrs)
    attr->OnChange = nullptr;
  SetUndoStack(nullptr);
  SetStyleCollection(nullptr);
  engine.SetCanvas(nullptr);
  engine.SetWorkOnOptions(wpBody);
  FBackground->OnChange = nullptr;
  // All three were built with the engine's address, so they go while the engine is still there.
  FCaret.reset();
  FTextObjects.reset();
  FLines.reset();
}

// ---------------------------------------------------------------------------------------------
// The engine.

void TWPCustomRtfEdit::SetMemo(TWPRTFTextInput* value)
{
  Engine()->Assign(value);
}

// Unlike SetMemo, which copies silently, this marks the control as modified and fires OnChange.
void TWPCustomRtfEdit::SetRtfText(TWPRTFTextIo* value)
{
  Changing();
  Engine()->Assign(value);
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Changes.

bool TWPCustomRtfEdit::Changing()
{
  // The global switch is tested before any state is touched; a refusal for ReadOnly comes after
  // the scroll-event state has already ended.
  if (WP_Global_Disable)
    return false;
  SetWhileScrollEvent(false);
  TWPRTFTextInput& engine = *Engine();
  if (engine.ReadOnly)
    return false;
  // DiscardEditBoxSnapshot works once: the call that finds it set takes no snapshot and clears it,
  // so the next call may take one again. DeletingKey also prevents the snapshot, but stays set
  // until the key handling resets it.
  if (!DiscardEditBoxSnapshot) {
    if (engine.EditBoxSnapshot() && !DeletingKey) {
      // With the height limit on, a text more than 4 layout units taller than the visible area
      // refuses the change: for a visible height of 1000, 1004 still passes and 1005 does not.
      // Deleting by key skips this test, so an overfull box can still be shortened.
      if (engine.EditBoxModes.Contains(wpemLimitTextHeight) &&
          engine.TextHeightLayout > engine.VisibleHeightLayout + 4)
        return false;
      engine.SaveEditBoxSnapshot();
    }
  } else {
    DiscardEditBoxSnapshot = false;
  }
  FChangingForToolbar = true;
  return true;
}

void TWPCustomRtfEdit::Changed()
{
  // Set before the event, so an OnChange handler already finds the control modified.
  SetModified(true);
  if (OnChange)
    OnChange(this);
}

bool TWPCustomRtfEdit::SaveChanging()
{
  return Changing();
}

// ---------------------------------------------------------------------------------------------
// The text as a string.

AnsiString TWPCustomRtfEdit::GetAsString()
{
  return AsStringOf(false);
}

AnsiString TWPCustomRtfEdit::GetSelectionAsString()
{
  return AsStringOf(true);
}

AnsiString TWPCustomRtfEdit::AsStringOf(bool selectionOnly)
{
  TWPRTFTextInput& engine = *Engine();
  TTextHeader& header = engine.Header();
  // Header and footer texts count as absent when there are none or when the options leave out both
  // kinds; leaving out just one is not enough.
  const bool noSpecialText = engine.SpecialTextCount() == 0 ||
                             (header.StoreOptions.Contains(soNoHeaderText) &&
                              header.StoreOptions.Contains(soNoFooterText));
  // An empty text must still go through the writer when the style collection would be written, or
  // the styles would be lost from the string.
  const bool writesStyles = header.StoreOptions.Contains(soAllStylesInCollection) &&
                            !header.StoreOptions.Contains(soNoStyleTable) && WPStyleCollection();
  if (engine.Empty() && noSpecialText && !writesStyles)
    return AnsiString();
  if (selectionOnly && !engine.Selected())
    return AnsiString();

  // No terminating NUL, and embedded object data as hexadecimal (a string must survive being
  // handled as text): the binary form is switched off for the duration.
  TRestoreOnExit<bool> noNull(engine.IOSwitches.NoNULLChar, true);
  // Both guards put the old values back when the writer raises too, so a failed call leaves the
  // header's StoreOptions as they were.
  TRestoreOnExit<TStoreOptions> storeOptions(header.StoreOptions,
                                             header.StoreOptions - TStoreOptions{soWriteObjectsAsRTFBinary});
  AnsiString bytes;
  TStringStream stream(&bytes);
  if (selectionOnly)
    engine.SaveSelectionToStream(stream);
  else
    SaveToStream(&stream);
  return bytes;
}

void TWPCustomRtfEdit::SetAsString(const AnsiString& value)
{
  LoadAsString(value, false);
}

void TWPCustomRtfEdit::SetSelectionAsString(const AnsiString& value)
{
  LoadAsString(value, true);
}

// Four cases: a whole non-empty value clears and loads without an update bracket; a whole "" only
// clears; a non-empty selection value is loaded at the selection; a "" selection value deletes the
// selection. The last three run inside the bracket.
void TWPCustomRtfEdit::LoadAsString(const AnsiString& value, bool selectionOnly)
{
  TRestoreOnExit<bool> loadingValue(FLoadingValue, true);
  if (!selectionOnly && !value.empty()) {
    // A whole document: the load lays the new text out and paints it once. Inside an update
    // bracket the load would skip that, and the bracket's end would lay it all out again, with
    // every paragraph measured anew.
    Clear();
    TStringStream stream(value);
    LoadFromStream(&stream);
    return;
  }
  BeginUpdate();
  try {
    if (!selectionOnly)
      Clear();
    if (value.empty()) {
      if (selectionOnly)
        ClearSelection();
    } else {
      TStringStream stream(value);
      LoadFromStream(&stream);
    }
  } catch (...) {
    // Without this the update depth would stay raised after a failed load, and the control would
    // neither lay out nor paint from then on.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TWPCustomRtfEdit::SaveToStream(TStream* stream)
{
  Engine()->SaveToStream(*stream);
}

void TWPCustomRtfEdit::LoadFromStream(TStream* stream)
{
  TWPRTFTextInput& engine = *Engine();
  try {
    engine.LoadFromStream(*stream);
  } catch (...) {
    // Stored before the exception travels on, so a caller that catches it can read LastError.
    SetLastError(engine.LastResult);
    throw;
  }
  SetLastError(engine.LastResult);
  engine.GetCharAttr();
  engine.Set_TopOffset(nullptr);
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// Clearing.

void TWPCustomRtfEdit::Clear()
{
  TWPRTFTextInput& engine = *Engine();
  // The sizing frame may stand around an object that the clear is about to remove, so it is hidden
  // first.
  FTextObjects->ShowFrame(nullptr);
  // Read before the guard sets the lock, to tell a caller's lock from the one taken here.
  // FastClear relies on this to get no repaint.
  const bool lockedBefore = engine.UpdateLock;
  {
    TRestoreOnExit<bool> lock(engine.UpdateLock, true);
    try {
      engine.Clear();
    } catch (const Exception&) {
      // A second clear starts from an empty text.
      engine.Clear();
    }
    UpdateBackground();
    RestoreScrollOffsets();
  }
  // Stands outside the inner scope because the lock must be released first; under it Invalidate
  // returns at once.
  if (!lockedBefore)
    Repaint();
}

// Holds the update lock itself, so Clear finds it set and leaves out its repaint. The body is the
// text being worked on afterwards.
void TWPCustomRtfEdit::FastClear()
{
  TWPRTFTextInput& engine = *Engine();
  TRestoreOnExit<bool> lock(engine.UpdateLock, true);
  engine.SetWorkOnOptions(wpBody);
  Clear();
}

// Unlike Clear, this takes no lock: the embedded objects are placed and the text is laid out again
// before the repaint is asked for.
void TWPCustomRtfEdit::ClearBody()
{
  TWPRTFTextInput& engine = *Engine();
  FTextObjects->ShowFrame(nullptr);
  UpdateBackground();
  engine.ClearBody(true);
  engine.MoveObjects();
  engine.ReformatAll();
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// Painting requests.

void TWPCustomRtfEdit::Repaint()
{
  Engine()->Repaint();
}

void TWPCustomRtfEdit::Invalidate()
{
  if (Loading() || Engine()->UpdateLock)
    return;
  // The parent's pixels show through a transparent control, so the parent has to paint again as
  // well.
  if (GetTransparent() && Parent())
    Parent()->Invalidate();
  TControl::Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Copying, loading, notifications.

void TWPCustomRtfEdit::Assign(const TPersistent* source)
{
  auto* other = dynamic_cast<const TWPCustomRtfEdit*>(source);
  if (!other) {
    TWPCustomRtfEditPrint::Assign(source);
    return;
  }
  LockScreen();
  try {
    // Set before the text is loaded, so the reading below already runs in the source's mode.
    Engine()->DBCSMode = other->Engine()->DBCSMode;
    FPrintEngine->PrintHF = other->FPrintEngine->PrintHF;
    // The text travels as a string, so the copy receives what the source's writer puts out. The
    // string is complete before SetAsString clears anything, which matters when a control is
    // assigned to itself. The cast is needed because GetAsString switches options for the duration
    // of the call.
    SetAsString(const_cast<TWPCustomRtfEdit*>(other)->GetAsString());
    Engine()->RenumberText();
  } catch (...) {
    UnLockScreen(true);
    throw;
  }
  UnLockScreen(true);
}

void TWPCustomRtfEdit::Loaded()
{
  RestoreScrollOffsets();
  // FTextCursor starts as crIBeam; once the form's properties have been read it follows the Cursor
  // they set.
  FTextCursor = Cursor();
  Engine()->ApplyFont(Engine()->DefaultFont);
  // Paper names come from the printer only when the layout follows the printer.
  PaperDefs()->Init(GetWYSIWYGMode());
  TWPCustomRtfEditPrint::Loaded();
}

void TWPCustomRtfEdit::Notification(TComponent* component, TOperation operation)
{
  TWPCustomRtfEditPrint::Notification(component, operation);
  // An undo stack can belong to another component. When that one is removed, the engine must drop
  // its pointer. Both sides are cast to TObject so that the same base address is compared; nothing
  // is read from the component.
  if (operation == TOperation::opRemove && component &&
      static_cast<TObject*>(component) == static_cast<TObject*>(Engine()->WPUndoStack))
    Engine()->WPUndoStack = nullptr;
}

void TWPCustomRtfEdit::SetStyleCollection(TWPCustomStyleCollection* value)
{
  TWPCustomRtfEditPrint::SetStyleCollection(value);
  TWPRTFTextInput& engine = *Engine();
  // The order of the tests matters: ApplyStyleCollection works on the cursor paragraph first, and
  // StyleNr and EndAttr are then read as it left them. A paragraph with StyleNr 0 leaves the
  // current attribute alone.
  if (value && engine.CPPar && ApplyStyleCollection(engine.CPPar) && engine.CPPar->StyleNr != 0)
    engine.ActAttr = engine.CPPar->EndAttr;
}

void TWPCustomRtfEdit::_SaveRectToStream(int width, int height, TStream* stream, bool clear)
{
  {
    // The switch holds for the writing only; it is back at its old value before Clear runs.
    TRestoreOnExit<bool> ignore(Engine()->IOSwitches.IgnoreAssignedReaderWriter, true);
    SaveToStream(stream);
  }
  if (clear)
    Clear();
}

void TWPCustomRtfEdit::_SetFocusAndInput(bool toEnd, int position, char ch, TObject* source)
{
  if (position == 0 || toEnd)
    DoSetFocus();
  TWPRTFTextInput& engine = *Engine();
  // toEnd wins over position and is expressed as the very large flat position 16777215.
  engine.SetCPPosition(toEnd ? 0xFFFFFF : position);
  // A backspace has nothing to delete in an empty text. It becomes 0, which stands for no
  // character, so only the cursor is placed.
  if (ch == 8 && engine.Empty())
    ch = 0;
  if (ch != 0)
    InputString(AnsiString(1, ch));
}

void TWPCustomRtfEdit::DoChangePageSize()
{
  if (OnChangePageSize)
    OnChangePageSize(this);
}

void TWPCustomRtfEdit::ResizeWin()
{
  // A size change made while this runs can lead back here; the nested call returns at once instead
  // of recursing.
  if (FResizing)
    return;
  TRestoreOnExit<bool> running(FResizing, true);
  TWPRTFTextInput& engine = *Engine();
  engine.SetScreenHeight(ClientHeight());
  engine.SetScreenWidth(ClientWidth());
  engine.XBorder = 0;
  engine.YBorder = 0;
  engine.UpdateClipRect();
  if (GetTransparent()) {
    // The parent's pixels behind the new size become the background.
    UpdateBackground();
    Repaint();
  }
  // ClientWidth leaves out a shown scroll bar, so it may no longer be the width set above. Text
  // that wraps at the window needs the present value.
  if (engine.FitToWindowHorz && engine.VisibleWidth != ClientWidth())
    engine.SetScreenWidth(ClientWidth());
  engine.Set_TopOffset(nullptr);
  engine.MoveObjects();
}

// ---------------------------------------------------------------------------------------------
// Window and focus.

void TWPCustomRtfEdit::RestoreScrollOffsets()
{
  TWPRTFTextInput& engine = *Engine();
  // Pixels are the stored form and are converted at each call, so the engine gets values that fit
  // its present scale.
  engine.TopOffset = engine.ScreenToTwip(FTopOffsetPixels);
  engine.LeftOffset = engine.ScreenToTwip(FLeftOffsetPixels);
}

bool TWPCustomRtfEdit::GetFocused() const
{
  return Focused();
}

void TWPCustomRtfEdit::DoSetFocus()
{
  // Inside an update bracket, and while the rest of a mouse action is being discarded, the focus
  // is left alone.
  if (HandleAllocated() && FUpdateCount == 0 && !Destroying() && Visible() && Enabled() && !IgnoringMouse()) {
    try {
      SetFocus();
    } catch (const Exception&) {
      // A control that cannot take the focus now simply keeps it where it is.
    }
  }
  // Cleared even when the focus was not taken, so the next press acts as an ordinary one.
  FFocusOnNextPress = false;
}

void TWPCustomRtfEdit::SetTextCursor(TCursor value)
{
  FTextCursor = value;
}

void TWPCustomRtfEdit::SetAcceptFiles(bool value)
{
  if (FAcceptFiles == value)
    return;
  FAcceptFiles = value;
  // The file-drop style is given only in CreateParams, so the window has to be made again for a
  // new value to count.
  RecreateWnd();
}

void TWPCustomRtfEdit::SetWantTabs(bool value)
{
  FWantTabs = value;
}

int TWPCustomRtfEdit::GetACharset() const
{
  return Engine()->ACharset;
}

int TWPCustomRtfEdit::GetCurrCharset() const
{
  const TWPRTFTextInput& engine = *Engine();
  return engine.Header().Font(engine.ActAttr.Font).Charset;
}

void TWPCustomRtfEdit::SetACharset(int value)
{
  TWPRTFTextInput& engine = *Engine();
  if (engine.ACharset == value)
    return;
  engine.ACharset = value;
  if (!HandleAllocated())
    return;
  TTextHeader& header = engine.Header();
  const AnsiString name = header.Font(engine.ActAttr.Font).Name;
  const int index = header.AddFontNameCharset(name, value);
  header.SetFontCharset(index, value);
  engine.ActAttr.Font = static_cast<uint8_t>(index);
}

// ---------------------------------------------------------------------------------------------
// Window phases and messages.

void TWPCustomRtfEdit::CreateParams(TCreateParams& params)
{
  TWPCustomRtfEditPrint::CreateParams(params);
  if (GetTransparent())
    params.ExStyle |= WS_EX_TRANSPARENT;
  if (TabStop())
    params.Style |= WS_TABSTOP;
  else
    params.Style &= ~static_cast<uint32_t>(WS_TABSTOP);
  // Keeps painting of this window from drawing over child windows such as the sizing frame.
  params.Style |= WS_CLIPCHILDREN;
  if (FAcceptFiles)
    params.ExStyle |= WS_EX_ACCEPTFILES;
  if (GetBorderStyle() == bsSingle)
    params.Style |= WS_BORDER;
}

void TWPCustomRtfEdit::CreateWnd()
{
  TWPCustomRtfEditPrint::CreateWnd();
  TWPRTFTextInput& engine = *Engine();
  // A message posted to an earlier window is gone with it. If the flag stayed true, WMSize would
  // wait for that message and never post another.
  FZoomUpdatePosted = false;
  engine.PendingGUIUpdate = 0;

  PrimaryMouseButton = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? 2 : 1;

  if (!FWPPrinterCanvasHasHandle && engine.WYSIWYG && !Designing()) {
    try {
      WPPrinterOpen();
    } catch (const Exception&) {
      // Without a printer the layout uses the screen's metrics (below).
    }
    if (!FWPPrinterCanvasHasHandle)
      engine.WYSIWYG = false;
  }

  engine.SetScreenHeight(ClientHeight());
  engine.SetScreenWidth(ClientWidth());
  // A negative width counts as not set and is derived from the window: 600 visible pixels at 96
  // per inch give 600 * 1440 / 96 = 9000 twips. 96 is used when the engine reports no resolution.
  if (engine.TextWidthTwips < 0) {
    const int ppi = engine.GetXPixelsPerInch() > 0 ? engine.GetXPixelsPerInch() : 96;
    engine.TextWidthTwips = engine.VisibleWidth * 1440 / ppi;
  }
  engine.XBorder = 0;
  engine.YBorder = 0;
  engine.UpdateClipRect();

  // Painting is allowed only now, after the sizes and the clip rectangle are in place, so the
  // first paint works with the real window.
  engine.SetPaintMode(WindowPaintMode);
  engine.UpdateEditBoxMode();

  TakeCurrentAttributeAtCursor();
  // Must follow the call above, since the attribute taken there is what is handed on here.
  if (engine.MemoryFormat() == fmPlainText) {
    engine.ClearFontCache();
    engine.SetGlobalVar(&engine.ActAttr);
    engine.ReformatAll();
  }

  UpdateBackground();
  DoSetVScrollRange();
  if (OnWorkOnTextChanged)
    OnWorkOnTextChanged(this);

  engine.PendingGUIUpdate = 255;
  UpdateGUI(255);
  engine.ShowCursor();
}

void TWPCustomRtfEdit::TakeCurrentAttributeAtCursor()
{
  TWPRTFTextInput& engine = *Engine();
  TLine* line = engine.CPLine;
  // This covers a cursor that stands on a character. At the end of a 5-character line, position 5
  // fails the test, and the loop below takes the first attribute of that same line.
  if (line && line->Attrs && line->Length > 0 && engine.CPPosition < line->Length) {
    engine.ActAttr = line->Attrs[engine.CPPosition];
    return;
  }
  for (TParagraph* par = engine.CPPar; par; par = par->Next) {
    // The search starts at the cursor line in the cursor paragraph and at the first line in later
    // ones. When no line holds a character, the current attribute stays as it is.
    for (TLine* l = par == engine.CPPar ? line : par->FirstLine; l; l = l->Next) {
      if (l->Attrs && l->Length > 0) {
        engine.ActAttr = l->Attrs[0];
        return;
      }
    }
  }
}

void TWPCustomRtfEdit::DestroyWnd()
{
  // The engine outlives the window, so it has to stop painting before the window goes. A later
  // CreateWnd starts it again.
  Engine()->SetPaintMode(WPPaintModeWait);
  TWPCustomRtfEditPrint::DestroyWnd();
}

void TWPCustomRtfEdit::Resize()
{
  TWPCustomRtfEditPrint::Resize();
  WMSize();
}

void TWPCustomRtfEdit::WMSize()
{
  if (GetAutoZoom() == wpAutoZoomOff || Engine()->FitToWindowHorz) {
    ResizeWin();
  } else if (!FZoomUpdatePosted) {
    // The zoom is computed later, from the posted message, so a run of size changes costs one
    // computation. When posting fails the flag stays false and the next size change tries again.
    FZoomUpdatePosted = PostMessage(WM_WPZOOMUPDATE);
  }
}

void TWPCustomRtfEdit::WMWPZoomUpdate()
{
  if (GetAutoZoom() == wpAutoZoomWidth)
    ApplyAutoZoom(true, false);
  else if (GetAutoZoom() == wpAutoZoomFullPage)
    ApplyAutoZoom(true, true);
  // Cleared last, so size changes caused by the zoom itself, for example through a scroll bar, do
  // not post another message.
  FZoomUpdatePosted = false;
}

void TWPCustomRtfEdit::WMSetFocus()
{
  TWPCustomRtfEditPrint::WMSetFocus();
  if (!HandleAllocated() || Designing() || !Enabled())
    return;
  if (!Engine()->Empty())
    Engine()->CheckCursor();
  FCaret->SetVisible(true);
  FCaret->SetActive(true);
  DoEditState();
}

void TWPCustomRtfEdit::WMKillFocus()
{
  FCaret->SetActive(false);
  KillFocus();
  TWPCustomRtfEditPrint::WMKillFocus();
}

void TWPCustomRtfEdit::WMSetText(const AnsiString& text)
{
  if (HandleAllocated())
    SetTextBuf(text.c_str());
}

void TWPCustomRtfEdit::WMINPUTLANGCHANGE(int charset)
{
  if (!Engine()->EditOptions.Contains(wpDeactivateCharsetSwitching))
    SetACharset(charset & 0xFFFF);
}

void TWPCustomRtfEdit::DropFiles(const std::vector<AnsiString>& fullPaths, TPoint clientPos)
{
  WMDropFiles(fullPaths, clientPos.X, clientPos.Y);
}

void TWPCustomRtfEdit::WMDropFiles(const std::vector<AnsiString>& files, int x, int y)
{
  if (!FAcceptFiles || files.empty())
    return;
  // The whole path is used, however long it is.
  const AnsiString fileName = files.front();
  TWPRTFTextInput& engine = *Engine();
  // The undo level encloses the whole drop, and both the normal and the failing exit close it
  // before Changed, so an OnChange handler finds it finished.
  engine.NewUndolevel();
  engine.StartUndolevel();
  bool changed = false;
  try {
    // A refused change (read-only, globally disabled) takes nothing.
    if (Changing()) {
      // Set as soon as Changing agrees, so Changed also follows when OnDropFile declines or the
      // load raises.
      changed = true;
      engine.c_pos(x, y, true, false);
      bool proceed = true;
      if (OnDropFile)
        OnDropFile(this, fileName, proceed);
      if (proceed)
        LoadDroppedFile(fileName);
    }
  } catch (...) {
    engine.EndUndolevel();
    engine.NewUndolevel();
    if (changed)
      Changed();
    throw;
  }
  engine.EndUndolevel();
  engine.NewUndolevel();
  if (changed)
    Changed();
}

void TWPCustomRtfEdit::LoadDroppedFile(const AnsiString& fileName)
{
  // Of the name only the extension is read.
  AnsiString extension;
  const size_t dot = fileName.rfind('.');
  const size_t slash = fileName.rfind('/');
  // A dot counts only behind the last slash: "/a.b/readme" has its dot at 2 and its slash at 4 and
  // so no extension, while "/a/x.tar.rtf" gives ".RTF". The cast to unsigned char is needed
  // because toupper is undefined for negative values.
  if (dot != AnsiString::npos && (slash == AnsiString::npos || dot > slash))
    for (size_t i = dot; i < fileName.size(); ++i)
      extension += static_cast<char>(std::toupper(static_cast<unsigned char>(fileName[i])));
  TWPRTFTextInput& engine = *Engine();
  if (extension == ".RTF" || extension == ".HTM" || extension == ".HTML" || extension == ".TXT") {
    // A file no reader accepts (a binary file under a text name) is not taken; the drop comes
    // from the event loop, where nobody could handle the error.
    try {
      engine.LoadFromFile(fileName);
    } catch (const Exception&) {
    }
    return;
  }
  std::unique_ptr<TWPObject> object(WPLoadObjectFromFile(nullptr, fileName, false));
  if (!object)
    return;
  // A picture with its bytes keeps writing only its picture group (see InsertLoadedObject).
  if (object->WriteRTFMode != wobOnlyRTF)
    object->WriteRTFMode = wobBoth;
  // The object gets a plain font and colour of its own; otherwise later changes of its parent's
  // would reach it.
  object->Font().SetStyle(TFontStyles());
  object->SetParentColor(false);
  object->SetParentFont(false);
  // Ownership passes on here. Until this line the unique_ptr frees the object if a step raises.
  FTextObjects->Insert(std::unique_ptr<TObject>(object.release()));
}

void TWPCustomRtfEdit::CMMouseLeave()
{
  Engine()->ActivateHotStyle(nullptr, nullptr, 0);
}

void TWPCustomRtfEdit::MouseLeave()
{
  TWPCustomRtfEditPrint::MouseLeave();
  CMMouseLeave();
}

void TWPCustomRtfEdit::WndProc(TMessage& message)
{
  // Messages listed here are answered completely and do not reach the inherited handler; only the
  // default branch passes them on.
  switch (message.Msg) {
  case WM_SETTEXT:
    // The text pointer arrives as an integer, and 0 is taken as an empty text.
    WMSetText(message.LParam ? AnsiString(reinterpret_cast<const char*>(message.LParam)) : AnsiString());
    break;
  case WM_ERASEBKGND:
    message.Result = WMEraseBkgnd();
    break;
  case WM_INPUTLANGCHANGE:
    WMINPUTLANGCHANGE(static_cast<int>(message.WParam & 0xFFFF));
    break;
  case WM_GETDLGCODE:
    message.Result = WMGetDlgCode();
    break;
  case WM_CUT:
    WMCut();
    break;
  case WM_COPY:
    WMCopy();
    break;
  case WM_PASTE:
    WMPaste();
    break;
  case WM_CLEAR:
    WMClear();
    break;
  case WM_WPUPDATE:
    WMWPUPDATE();
    break;
  case WM_WPZOOMUPDATE:
    WMWPZoomUpdate();
    break;
  case CN_COMMAND:
    // The notification code sits in the upper 16 bits: 0x03000001 shifted by 16 gives 0x0300,
    // which is 768, EN_CHANGE.
    CNCommand(static_cast<int>((message.WParam >> 16) & 0xFFFF));
    break;
  default:
    TWPCustomRtfEditPrint::WndProc(message);
  }
}

// The flags add up as 1 + 4 + 128 = 133, and the Tab flag adds 2. Without it the dialog keeps Tab
// for moving the focus.
int TWPCustomRtfEdit::WMGetDlgCode() const
{
  // DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS, and DLGC_WANTTAB with WantTabs.
  return FWantTabs ? 135 : 133;
}

void TWPCustomRtfEdit::CNCommand(int notifyCode)
{
  if (notifyCode == 768)  // EN_CHANGE
    Changed();
}

// ---------------------------------------------------------------------------------------------
// The engine's owner interface.

bool TWPCustomRtfEdit::HasWindow() const
{
  return HandleAllocated();
}

void TWPCustomRtfEdit::CreateCaret(int width, int height)
{
  // The namespace is required: unqualified, the name would find this member itself. The same goes
  // for the other caret methods and PostMessage.
  ampwise::CreateCaret(this, width, height);
}

void TWPCustomRtfEdit::SetCaretPos(int x, int y)
{
  // The caret is shared, and another control may have taken it over by now, so only its present
  // owner may move it.
  if (CaretState().Owner == Widget())
    ampwise::SetCaretPos(x, y);
}

void TWPCustomRtfEdit::ShowCaret()
{
  ampwise::ShowCaret(this);
}

void TWPCustomRtfEdit::HideCaret()
{
  ampwise::HideCaret(this);
}

void TWPCustomRtfEdit::DestroyCaret()
{
  // Without the owner test, a control that lost the caret would destroy the one another control is
  // showing.
  if (CaretState().Owner == Widget())
    ampwise::DestroyCaret();
}

bool TWPCustomRtfEdit::PostMessage(unsigned message)
{
  return HandleAllocated() && ampwise::PostMessage(this, message);
}

bool TWPCustomRtfEdit::MergeObjectText(TObject* object, AnsiString& text)
{
  // Tested before TControl, because an edit control is one too and would otherwise deliver its
  // Text instead of its formatted string. For other objects the answer is false and text stays
  // untouched.
  if (auto* edit = dynamic_cast<TWPCustomRtfEdit*>(object)) {
    text = edit->GetAsString();
    return true;
  }
  if (auto* control = dynamic_cast<TControl*>(object)) {
    text = control->Text();
    return true;
  }
  return false;
}

void TWPCustomRtfEdit::SetControlSize(int width, int height)
{
  SetBounds(Left(), Top(), width, height);
}

// The result tells only whether a handler exists; what the handler decided comes back through the
// reference parameters. The four EditBox methods below follow the same rule.
bool TWPCustomRtfEdit::EditBoxChangeWidth(int& newWidth, int& newHeight, bool& change)
{
  if (!OnEditBoxChangeWidth)
    return false;
  OnEditBoxChangeWidth(this, newWidth, newHeight, change);
  return true;
}

bool TWPCustomRtfEdit::EditBoxChangeHeight(int& newWidth, int& newHeight, bool& change)
{
  if (!OnEditBoxChangeHeight)
    return false;
  OnEditBoxChangeHeight(this, newWidth, newHeight, change);
  return true;
}

bool TWPCustomRtfEdit::EditBoxCursorLeaves(bool up, TObject*& nextBox, char ch)
{
  if (!OnEditBoxCursorLeaves)
    return false;
  OnEditBoxCursorLeaves(this, up, nextBox, ch);
  return true;
}

bool TWPCustomRtfEdit::EditBoxTextFlowsOut(TMemoryStream& stream)
{
  if (!OnEditBoxTextFlowsOut)
    return false;
  OnEditBoxTextFlowsOut(this, stream);
  return true;
}

bool TWPCustomRtfEdit::EditBoxTextFlowsIn(TObject*& source)
{
  if (!OnEditBoxTextFlowsIn)
    return false;
  OnEditBoxTextFlowsIn(this, source);
  return true;
}

// True means that the paragraph was handed to a style collection, and SetStyleCollection depends
// on that answer. Without a collection or a paragraph nothing is touched.
bool TWPCustomRtfEdit::ApplyStyleCollection(TParagraph* par)
{
  TWPCustomStyleCollection* styles = WPStyleCollection();
  if (!styles || !par)
    return false;
  styles->_InternNewParagraph(this, par);
  return true;
}

void TWPCustomRtfEdit::HotStyleActivated(const TAttr& attr, TParagraph* par, TLine* line, int pos)
{
  if (OnActivateHotStyle)
    OnActivateHotStyle(this, attr, par, line, pos);
}

void TWPCustomRtfEdit::HotStyleDeactivated()
{
  if (OnDeactivateHotStyle)
    OnDeactivateHotStyle(this);
}

}  // namespace ampwise
