// The edit control itself: construction and destruction, the change bracket, the text as one
// string, clearing, window phases and messages, focus, and the engine's owner interface.
#include "richtext/editor/WpWinCtr.h"

#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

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
static_assert(NewControlEditOptions.ToBits() == 550397);

// Sets a flag for the life of the guard and clears it again, also when an exception passes.
class TFlagGuard {
public:
  explicit TFlagGuard(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
  bool& FFlag;
};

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
  FTextObjects = std::make_unique<TWPObjectEnv>(&engine, this);
  FTextObjects->OnChanging = [this] { return Changing(); };
  FTextObjects->OnRefresh = [this] { Refresh(); };

  engine.SetPaintMode(WPPaintModeWait);
  FPrintEngine->Text = &engine;
  WindowPaintMode = WPPaintMode();
  engine.SetCanvas(Canvas());
  engine.SetPaintMode(WPPaintModeWait);
  engine.SetScreenResMode(rmNormal);
  engine.Use256Colors = true;

  FCaret = std::make_unique<TCaret>(this, &engine);
  FLines = std::make_unique<TWPRtfStrings>(&engine);

  SetColor(clWindow);
  engine.ControlColor = clWindow;
  SetCursor(crIBeam);
  FTextCursor = crIBeam;
  FWantTabs = true;
  SetTabStop(true);

  engine.EditOptions = NewControlEditOptions;

  SetBounds(Left(), Top(), 100, 100);
  engine.WriteBitmapMode = wbmDIBBitmap;
  FPrintEngine->PrintHF = true;
  engine.WYSIWYG = !WPWYSIWYG_GlobalDisable;

  gl_all_WPCustomRtfEdit.Add(this);
}

TWPCustomRtfEdit::~TWPCustomRtfEdit()
{
  gl_all_WPCustomRtfEdit.Remove(this);
  TWPRTFTextInput& engine = *Engine();
  engine.WPUndoStack = nullptr;
  SetStyleCollection(nullptr);
  engine.SetCanvas(nullptr);
  engine.SetWorkOnOptions(wpBody);
  FBackground->OnChange = nullptr;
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
  if (WP_Global_Disable)
    return false;
  TWPRTFTextInput& engine = *Engine();
  if (engine.ReadOnly)
    return false;
  if (!DiscardEditBoxSnapshot) {
    if (engine.EditBoxSnapshot()) {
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
  const bool noSpecialText = engine.SpecialTextCount() == 0 ||
                             (header.StoreOptions.Contains(soNoHeaderText) &&
                              header.StoreOptions.Contains(soNoFooterText));
  const bool writesStyles = header.StoreOptions.Contains(soAllStylesInCollection) &&
                            !header.StoreOptions.Contains(soNoStyleTable) && WPStyleCollection();
  if (engine.Empty() && noSpecialText && !writesStyles)
    return AnsiString();
  if (selectionOnly && !engine.Selected())
    return AnsiString();

  // No terminating NUL, and embedded object data as hexadecimal (a string must survive being
  // handled as text): the binary form is switched off for the duration.
  const bool oldNoNull = engine.IOSwitches.NoNULLChar;
  const bool binaryObjects = header.StoreOptions.Contains(soWriteObjectsAsRTFBinary);
  engine.IOSwitches.NoNULLChar = true;
  header.StoreOptions.Exclude(soWriteObjectsAsRTFBinary);
  auto restore = [&] {
    engine.IOSwitches.NoNULLChar = oldNoNull;
    if (binaryObjects)
      header.StoreOptions.Include(soWriteObjectsAsRTFBinary);
  };
  TMemoryStream stream;
  try {
    if (selectionOnly)
      engine.SaveSelectionToStream(stream);
    else
      SaveToStream(&stream);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return AnsiString(stream.Bytes());
}

void TWPCustomRtfEdit::SetAsString(const AnsiString& value)
{
  LoadAsString(value, false);
}

void TWPCustomRtfEdit::SetSelectionAsString(const AnsiString& value)
{
  LoadAsString(value, true);
}

void TWPCustomRtfEdit::LoadAsString(const AnsiString& value, bool selectionOnly)
{
  BeginUpdate();
  try {
    if (!selectionOnly)
      Clear();
    if (value.empty()) {
      if (selectionOnly)
        Engine()->DeleteSelection(false);
    } else {
      TMemoryStream stream;
      stream.Write(value.data(), static_cast<int64_t>(value.size()));
      stream.Seek(0, TSeekOrigin::soBeginning);
      LoadFromStream(&stream);
    }
  } catch (...) {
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
  engine.LoadFromStream(*stream);
  engine.GetCharAttr();
  engine.Set_TopOffset(nullptr);
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// Clearing.

void TWPCustomRtfEdit::Clear()
{
  TWPRTFTextInput& engine = *Engine();
  FTextObjects->ShowFrame(nullptr);
  const bool lockBefore = engine.UpdateLock;
  engine.UpdateLock = true;
  try {
    engine.Clear();
  } catch (...) {
    // A damaged chain: drop it and start from an empty text.
    engine.Clear();
  }
  engine.UpdateLock = lockBefore;
  if (!lockBefore)
    Repaint();
}

void TWPCustomRtfEdit::FastClear()
{
  TWPRTFTextInput& engine = *Engine();
  const bool lockBefore = engine.UpdateLock;
  engine.UpdateLock = true;
  try {
    engine.SetWorkOnOptions(wpBody);
    Clear();
  } catch (...) {
    engine.UpdateLock = lockBefore;
    throw;
  }
  engine.UpdateLock = lockBefore;
}

void TWPCustomRtfEdit::ClearBody()
{
  TWPRTFTextInput& engine = *Engine();
  FTextObjects->ShowFrame(nullptr);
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
    Engine()->DBCSMode = other->Engine()->DBCSMode;
    FPrintEngine->PrintHF = other->FPrintEngine->PrintHF;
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
  FTextCursor = Cursor();
  Engine()->ApplyFont(Engine()->DefaultFont);
  TWPCustomRtfEditPrint::Loaded();
}

void TWPCustomRtfEdit::Notification(TComponent* component, TOperation operation)
{
  TWPCustomRtfEditPrint::Notification(component, operation);
  if (operation == TOperation::opRemove && component &&
      static_cast<TObject*>(component) == static_cast<TObject*>(Engine()->WPUndoStack))
    Engine()->WPUndoStack = nullptr;
}

void TWPCustomRtfEdit::SetStyleCollection(TWPCustomStyleCollection* value)
{
  TWPCustomRtfEditPrint::SetStyleCollection(value);
  TWPRTFTextInput& engine = *Engine();
  if (value && engine.CPPar && ApplyStyleCollection(engine.CPPar) && engine.CPPar->StyleNr != 0)
    engine.ActAttr = engine.CPPar->EndAttr;
}

void TWPCustomRtfEdit::_SaveRectToStream(int width, int height, TStream* stream, bool clear)
{
  TWPRTFTextInput& engine = *Engine();
  const bool old = engine.IOSwitches.IgnoreAssignedReaderWriter;
  engine.IOSwitches.IgnoreAssignedReaderWriter = true;
  try {
    SaveToStream(stream);
  } catch (...) {
    engine.IOSwitches.IgnoreAssignedReaderWriter = old;
    throw;
  }
  engine.IOSwitches.IgnoreAssignedReaderWriter = old;
  if (clear)
    Clear();
}

void TWPCustomRtfEdit::_SetFocusAndInput(bool toEnd, int position, char ch, TObject* source)
{
  if (position == 0 || toEnd)
    DoSetFocus();
  TWPRTFTextInput& engine = *Engine();
  engine.SetCPPosition(toEnd ? 0xFFFFFF : position);
  if (ch == 8 && engine.Empty())
    ch = 0;
  if (ch != 0) {
    const char text[2] = {ch, 0};
    engine.input(text);
  }
}

void TWPCustomRtfEdit::DoChangePageSize()
{
  if (OnChangePageSize)
    OnChangePageSize(this);
}

void TWPCustomRtfEdit::ResizeWin()
{
  if (FResizing)
    return;
  TFlagGuard running(FResizing);
  TWPRTFTextInput& engine = *Engine();
  engine.SetScreenHeight(ClientHeight());
  engine.SetScreenWidth(ClientWidth());
  engine.UpdateClipRect();
  engine.Set_TopOffset(nullptr);
  engine.MoveObjects();
}

void TWPCustomRtfEdit::DoUndoChange(TObject* sender)
{
  if (OnChangeUndoStack)
    OnChangeUndoStack(Engine()->UndoStack());
}

// ---------------------------------------------------------------------------------------------
// Update bracket, screen lock and refresh.

int TWPCustomRtfEdit::SetFastMode(bool value)
{
  TWPRTFTextInput& engine = *Engine();
  if (value) {
    if (FUpdateCount == 0)
      FUpdateLockBefore = engine.UpdateLock;
    ++FUpdateCount;
    engine.PaintMode.Include(prWait);
    engine.UpdateLock = true;
    engine.FastMode = true;
  } else {
    --FUpdateCount;
    if (FUpdateCount <= 0) {
      FUpdateCount = 0;
      if (HasWindow())
        engine.PaintMode.Exclude(prWait);
      engine.UpdateLock = FUpdateLockBefore;
      engine.FastMode = false;
      engine.ReformatSpecial();
      Refresh();
    }
  }
  return FUpdateCount;
}

void TWPCustomRtfEdit::LockScreen()
{
  TWPRTFTextInput& engine = *Engine();
  if (FLockScreenCount == 0) {
    FLockedTopOffset = engine.TopOffset;
    FLockedLeftOffset = engine.LeftOffset;
    FLockedNoScreenOutput = engine.ScreenUpdatesOff;
  }
  ++FLockScreenCount;
  engine.ScreenUpdatesOff = true;
}

void TWPCustomRtfEdit::UnLockScreen(bool restorePosition)
{
  TWPRTFTextInput& engine = *Engine();
  if (--FLockScreenCount > 0)
    return;
  FLockScreenCount = 0;
  if (restorePosition) {
    engine.TopOffset = FLockedTopOffset;
    engine.LeftOffset = FLockedLeftOffset;
    engine.Set_TopOffset(nullptr);
  }
  if (!FLockedNoScreenOutput) {
    engine.ScreenUpdatesOff = false;
    engine.Set_TopOffset(nullptr);
    engine.Repaint();
  }
}

void TWPCustomRtfEdit::Refresh()
{
  if (FUpdateCount > 0)
    return;
  TWPRTFTextInput& engine = *Engine();
  LockScreen();
  try {
    engine.RenumberText();
    engine.Reformat(true);
  } catch (...) {
    UnLockScreen(false);
    throw;
  }
  UnLockScreen(false);
  engine.Set_TopOffset(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Window and focus.

bool TWPCustomRtfEdit::GetFocused() const
{
  return Focused();
}

void TWPCustomRtfEdit::DoSetFocus()
{
  if (HasWindow() && FUpdateCount == 0 && !Destroying() && Visible() && Enabled()) {
    try {
      SetFocus();
    } catch (const Exception&) {
      // A control that cannot take the focus now simply keeps it where it is.
    }
  }
}

void TWPCustomRtfEdit::SetTextCursor(TCursor value)
{
  FTextCursor = value;
}

void TWPCustomRtfEdit::SetAcceptFiles(bool value)
{
  FAcceptFiles = value;
}

void TWPCustomRtfEdit::SetWantTabs(bool value)
{
  FWantTabs = value;
}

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
  return Widget() != nullptr && Parent() != nullptr;
}

bool TWPCustomRtfEdit::MergeObjectText(TObject* object, AnsiString& text)
{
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
