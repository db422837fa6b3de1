// The edit control's properties: option sets and modes, values, object-valued properties, and the
// published property table of the class.
#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/RestoreOnExit.h"
#include "platform/core/TypInfo.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Option sets and modes

void TWPCustomRtfEdit::SetEditOptions(TWPEditOptions value)
{
  // With wpSetEditOptions in gl_UseGlobalOptions, setting one control sets every control in
  // gl_all_WPCustomRtfEdit. gl_Ignore_UseGlobalOptions breaks the recursion: each nested
  // SetEditOptions finds it true, skips this block and stores the value for itself alone. With
  // three controls A, B and C, a call on A makes one nested call on B and one on C, and neither
  // starts a loop of its own.
  if (gl_UseGlobalOptions.Contains(wpSetEditOptions) && !gl_Ignore_UseGlobalOptions) {
    TRestoreOnExit<bool> restore(gl_Ignore_UseGlobalOptions, true);
    for (int i = 0; i < gl_all_WPCustomRtfEdit.Count(); ++i) {
      auto* other = static_cast<TWPCustomRtfEdit*>(gl_all_WPCustomRtfEdit.Items(i));
      // This control is left out of the loop because it takes the value itself below, after the
      // flag has been restored.
      if (other != this)
        other->SetEditOptions(value);
    }
  }
  // The engine reads its scrolling switches (wpNoVertScrolling, wpNoHorzScrolling) from this set.
  Memo()->EditOptions = value;
  // The control keeps its own copy beside the engine's. Both must be written together, or the two
  // would disagree about the options in force.
  FEditOptions = value;
}

// View options have no copy in the control, unlike the edit options. The engine's set is the
// single source, so a change made directly on the engine shows up here too.
TWPViewOptions TWPCustomRtfEdit::GetViewOptions() const { return Memo()->ViewOptions; }

// Applies the set and then does just the work the difference between the old and the new set calls
// for: page background, line layout, and in every case a repaint.
void TWPCustomRtfEdit::SetViewOptions(TWPViewOptions value)
{
  // Same broadcast as in SetEditOptions, under its own switch wpSetViewOptions. The ignore flag is
  // shared by both setters, so while one of them is broadcasting, a nested call of the other stays
  // local as well.
  if (gl_UseGlobalOptions.Contains(wpSetViewOptions) && !gl_Ignore_UseGlobalOptions) {
    TRestoreOnExit<bool> restore(gl_Ignore_UseGlobalOptions, true);
    for (int i = 0; i < gl_all_WPCustomRtfEdit.Count(); ++i) {
      // The cast is unchecked, so the global list may hold nothing but TWPCustomRtfEdit objects.
      auto* other = static_cast<TWPCustomRtfEdit*>(gl_all_WPCustomRtfEdit.Items(i));
      if (other != this)
        other->SetViewOptions(value);
    }
  }
  TWPRTFTextInput& engine = *Memo();
  // Taken by value before the assignment below. Read afterwards, it would equal the new set, and
  // both comparisons would find no change.
  const TWPViewOptions previous = engine.ViewOptions;
  // Grey tables and watermarks are read by the painting layer from the set itself.
  engine.ViewOptions = value;
  if (previous.Contains(wpUseWatermark) != value.Contains(wpUseWatermark))
    engine.UpdatePageBackground(-1);
  // These options change the width of lines.
  const TWPViewOptions widths{wpShowObjectAnchors, wpShowBookmarkCodes, wpShowEmbeddedCodes, wpShowInvisibleText};
  // The XOR leaves the options that differ, and the mask keeps those that affect line width. Going
  // from {wpShowCR} to {wpShowCR, wpShowBookmarkCodes} leaves wpShowBookmarkCodes, so the text is
  // reformatted. Going from {} to {wpGrayTables} leaves a bit outside the mask, and the costly
  // reformat is skipped.
  if ((previous.ToBits() ^ value.ToBits()) & widths.ToBits())
    engine.ReformatAll();
  // Runs even when nothing was reformatted, since the remaining options can still change what is
  // drawn. It comes last so that the painting uses the new layout.
  Repaint();
}

// Of the two exclusive modes the newly switched on one wins. From {wpemCheckTextFlow}, a value
// with both ends as {wpemLimitTextHeight}; from {wpemLimitTextHeight}, a value with both ends as
// {wpemCheckTextFlow}. So the stored set can differ from the one passed in. A new mode should be
// added with this rule in mind, because the result depends on the previous set.
void TWPCustomRtfEdit::SetEditBoxModes(TWPEditBoxModes value)
{
  // The height limit and the text flow exclude each other; switched on together the limit wins.
  if (value.Contains(wpemLimitTextHeight) && !FEditBoxModes.Contains(wpemLimitTextHeight))
    value.Exclude(wpemCheckTextFlow);
  else if (value.Contains(wpemCheckTextFlow) && !FEditBoxModes.Contains(wpemCheckTextFlow))
    value.Exclude(wpemLimitTextHeight);
  // Stored only after the exclusion above, which needs the previous set to tell which mode is new.
  FEditBoxModes = value;
  TWPRTFTextInput& engine = *Memo();
  engine.EditBoxModes = value;
  // Overwrites the setting published as WordWrap on every call, also when the width mode did not
  // change: a value without wpemLimitTextWidth turns it off. It has to precede the scroll bar
  // step, which tests the engine's FitToWindowHorz.
  SetFitToWindowHorz(value.Contains(wpemLimitTextWidth));
  engine.UpdateEditBoxMode();
  // A limited height leaves no use for a vertical bar. ssVertical becomes ssNone and ssBoth
  // becomes ssHorizontal, unless the text is also fitted to the window width, in which case no bar
  // remains at all. Clearing the mode later does not bring the former bars back here.
  if (value.Contains(wpemLimitTextHeight)) {
    if (ScrollBars() == ssVertical || engine.FitToWindowHorz)
      SetScrollBars(ssNone);
    else if (ScrollBars() == ssBoth)
      SetScrollBars(ssHorizontal);
  }
}

void TWPCustomRtfEdit::SetDBCSMode(TWPDBCSMode value)
{
  // An equal value returns early and so avoids reformatting the whole text.
  if (value == FDBCSMode)
    return;
  // The control keeps the set exactly as given, while the engine may receive an empty one. With
  // {wpdb_CalcCharWidth} alone the engine gets {}, but the choice is remembered in the field.
  // Passing {wpdb_Enabled, wpdb_CalcCharWidth} hands both to the engine.
  FDBCSMode = value;
  // The three refinements count only together with wpdb_Enabled.
  Memo()->DBCSMode = value.Contains(wpdb_Enabled) ? value : TWPDBCSMode();
  // The layout is rebuilt before the repaint; in the other order the old lines would be painted
  // first.
  Memo()->ReformatAll();
  Repaint();
}

// The answer has two sources. In the designer it is the value last set, and at run time it is
// derived from the RichMemoryFormat flag in the engine's header, so it follows the engine even
// when the format was changed without SetMemoryFormat.
TWPMemoryFormat TWPCustomRtfEdit::GetMemoryFormat() const
{
  if (TComponent::Designing())
    return FMemoryFormat;
  return Memo()->Header().RichMemoryFormat ? fmRichText : fmPlainText;
}

// In the designer the value is only noted in the field and the engine's text is not touched. At
// run time both are updated, though GetMemoryFormat then reads the engine and not the field.
void TWPCustomRtfEdit::SetMemoryFormat(TWPMemoryFormat value)
{
  FMemoryFormat = value;
  if (!TComponent::Designing())
    Memo()->SetMemoryFormat(value);
}

// This pair and the ones down to WriteObjectMode keep nothing in the control. They read and write
// the engine's fields directly and trigger neither a reformat nor a repaint. The engine must
// therefore exist before any of these properties is used.
TProtectProp TWPCustomRtfEdit::GetProtectedProp() const { return Memo()->ProtectedProp; }
void TWPCustomRtfEdit::SetProtectedProp(TProtectProp value) { Memo()->ProtectedProp = value; }
TStoreHTMLComment TWPCustomRtfEdit::GetHTMLStoreComment() const { return Memo()->HTMLStoreComment; }
void TWPCustomRtfEdit::SetHTMLStoreComment(TStoreHTMLComment value) { Memo()->HTMLStoreComment = value; }
TWPHTMLCreateImages TWPCustomRtfEdit::GetHTMLCreateImages() const { return Memo()->HTMLCreateImages; }
void TWPCustomRtfEdit::SetHTMLCreateImages(TWPHTMLCreateImages value) { Memo()->HTMLCreateImages = value; }
TWPWriteBitmapMode TWPCustomRtfEdit::GetWriteBitmapMode() const { return Memo()->WriteBitmapMode; }
void TWPCustomRtfEdit::SetWriteBitmapMode(TWPWriteBitmapMode value) { Memo()->WriteBitmapMode = value; }
TWPObjectWriteRTFModeGlobal TWPCustomRtfEdit::GetWriteObjectMode() const { return Memo()->WriteObjectMode; }
void TWPCustomRtfEdit::SetWriteObjectMode(TWPObjectWriteRTFModeGlobal value) { Memo()->WriteObjectMode = value; }

// ---------------------------------------------------------------------------------------------
// Values

bool TWPCustomRtfEdit::GetReadOnly() { return Memo()->ReadOnly; }
void TWPCustomRtfEdit::SetReadOnly(bool value) { Memo()->ReadOnly = value; }

bool TWPCustomRtfEdit::GetInserting() const { return Memo()->Inserting; }

// Each call reports to the status handler, even when the mode stays the same. True sends "INS" as
// the text and false sends an empty text; the last argument is "INS" both times. The control, not
// the engine, is passed as the sender.
void TWPCustomRtfEdit::SetInserting(bool value)
{
  TWPRTFTextInput& engine = *Memo();
  engine.Inserting = value;
  if (engine.OnSetStatusString)
    engine.OnSetStatusString(this, stInsert, value ? "INS" : "", "INS");
}

bool TWPCustomRtfEdit::GetModified() const { return Memo()->Modified; }

// Raises OnChangeModified only on a real change of the flag. Setting true twice in a row raises it
// once.
void TWPCustomRtfEdit::SetModified(bool value)
{
  if (Memo()->Modified == value)
    return;
  // Written before the event, so a handler that asks GetModified already sees the new value.
  Memo()->Modified = value;
  if (OnChangeModified && !FInChangeModified) {
    // Lets the handler call SetModified without being entered again. If a handler reacting to true
    // sets the flag back to false, that value is stored, but no second event follows, and the flag
    // ends as false.
    TRestoreOnExit<bool> guard(FInChangeModified, true);
    OnChangeModified(this);
  }
}

int TWPCustomRtfEdit::GetMaxTextLength() const { return Memo()->MaxCharsPerText; }

void TWPCustomRtfEdit::SetMaxTextLength(int value)
{
  // Negative input is stored as 0, so -5 reads back as 0. The engine then reevaluates the edit box
  // mode, even if the number did not change.
  Memo()->MaxCharsPerText = std::max(value, 0);
  Memo()->UpdateEditBoxMode();
}

int TWPCustomRtfEdit::GetMaxParMustLength() const { return Memo()->MaxCharsPerPar; }

void TWPCustomRtfEdit::SetMaxParMustLength(int value)
{
  // Same clamping as for the text length, but for the engine's limit per paragraph. No reformat is
  // requested here, in contrast to the line length below.
  Memo()->MaxCharsPerPar = std::max(value, 0);
  Memo()->UpdateEditBoxMode();
}

int TWPCustomRtfEdit::GetMaxLineLength() const { return Memo()->MaxCharsPerLine; }

void TWPCustomRtfEdit::SetMaxLineLength(int value)
{
  // Clamped before the comparison, so the test sees the value that would really be stored. With a
  // current length of 0, passing -5 becomes 0, compares equal and costs no reformat.
  value = std::max(value, 0);
  if (value == Memo()->MaxCharsPerLine)
    return;
  Memo()->MaxCharsPerLine = value;
  // The limit per line affects where lines break, so the layout is rebuilt first and painted
  // afterwards.
  Memo()->ReformatAll();
  Repaint();
}

// The string, path and number accessors from here to PageNumberOffset pass straight through to the
// engine. Some C++ names differ from the engine's: SaveFormat is TextSaveFormat there, and
// HTMLPath is HTMLFilePath. The property table publishes the engine's names.
AnsiString TWPCustomRtfEdit::GetSaveFormat() const { return Memo()->TextSaveFormat; }
void TWPCustomRtfEdit::SetSaveFormat(const AnsiString& value) { Memo()->TextSaveFormat = value; }
AnsiString TWPCustomRtfEdit::GetLoadFormat() const { return Memo()->TextLoadFormat; }
void TWPCustomRtfEdit::SetLoadFormat(const AnsiString& value) { Memo()->TextLoadFormat = value; }
AnsiString TWPCustomRtfEdit::GetHTMLPath() const { return Memo()->HTMLFilePath; }
void TWPCustomRtfEdit::SetHTMLPath(const AnsiString& value) { Memo()->HTMLFilePath = value; }
AnsiString TWPCustomRtfEdit::GetBackgroundPath() const { return Memo()->BackgroundPath; }
void TWPCustomRtfEdit::SetBackgroundPath(const AnsiString& value) { Memo()->BackgroundPath = value; }
ecErrCode TWPCustomRtfEdit::GetLastError() const { return Memo()->LastError; }
void TWPCustomRtfEdit::SetLastError(ecErrCode value) { Memo()->LastError = value; }
int TWPCustomRtfEdit::GetPageNumberOffset() const { return Memo()->PageNumberOffset; }
void TWPCustomRtfEdit::SetPageNumberOffset(int value) { Memo()->PageNumberOffset = value; }

TColor TWPCustomRtfEdit::GetColor() const { return Memo()->Color(); }

// The color lives in two places, the platform control and the engine's ControlColor, and both must
// be set. GetColor asks the engine, so leaving out the second assignment would let a read disagree
// with what was set on the control.
void TWPCustomRtfEdit::SetColor(TColor value)
{
  TControl::SetColor(value);
  Memo()->ControlColor = value;
}

TColor TWPCustomRtfEdit::GetColorDesktop() const { return Memo()->DesktopColor; }

void TWPCustomRtfEdit::SetColorDesktop(TColor value)
{
  Memo()->DesktopColor = value;
  // The desktop color takes no part in the layout, so a repaint without a reformat is enough.
  Repaint();
}

TColor TWPCustomRtfEdit::GetTextColor(int index) const { return Memo()->GetColorTable(index); }
void TWPCustomRtfEdit::SetTextColor(int index, TColor value) { Memo()->SetColorTable(index, value); }

void TWPCustomRtfEdit::SetBorderStyle(TFormBorderStyle value)
{
  if (value == FBorderStyle)
    return;
  // The field is set before RecreateWnd so that the window is built anew after the change. The
  // equality test above matters because recreating a window is expensive and gives the control a
  // new handle.
  FBorderStyle = value;
  RecreateWnd();
}

// Stores the property and recreates the window on a change. It is not to be confused with the
// HideSelection() method without arguments, which SetNoBlockMarking calls as an action.
void TWPCustomRtfEdit::SetHideSelection(bool value)
{
  if (value == FHideSelection)
    return;
  FHideSelection = value;
  RecreateWnd();
}

// The switch is held by the caret object, not by the control or the engine.
bool TWPCustomRtfEdit::GetCaretDisabled() const { return Caret()->GetDisabled(); }
void TWPCustomRtfEdit::SetCaretDisabled(bool value) { Caret()->SetDisabled(value); }

// Keeps the control's field and the engine's field in step. Nothing is redrawn here, so the change
// becomes visible with the next painting.
void TWPCustomRtfEdit::SetUse256Colors(bool value)
{
  FUse256Colors = value;
  Memo()->Use256Colors = value;
}

bool TWPCustomRtfEdit::GetHideInsertpoints() const { return Memo()->HideInsertpoints; }

void TWPCustomRtfEdit::SetHideInsertpoints(bool value)
{
  if (value == Memo()->HideInsertpoints)
    return;
  Memo()->HideInsertpoints = value;
  // The flag is changed before the text is marked, so the marking runs under the new setting.
  // MarkTextWithAttr looks for the afsIsInsertpoint style, and its result decides whether the
  // control is refreshed.
  if (Memo()->MarkTextWithAttr(WrtStyle{afsIsInsertpoint}))
    Refresh();
}

bool TWPCustomRtfEdit::GetHideAutomatic() const { return Memo()->HideAutomatic; }

// Works like SetHideInsertpoints, with the engine's HideAutomatic flag and the afsAutomatic style
// in place of the insert point ones.
void TWPCustomRtfEdit::SetHideAutomatic(bool value)
{
  if (value == Memo()->HideAutomatic)
    return;
  Memo()->HideAutomatic = value;
  if (Memo()->MarkTextWithAttr(WrtStyle{afsAutomatic}))
    Refresh();
}

void TWPCustomRtfEdit::SetNoBlockMarking(bool value)
{
  // Applies only to the step from true to false, when block marking comes back. HideSelection()
  // has to run before the two assignments below, while the old setting is still in force. Setting
  // true, or false over false, skips it.
  if (FNoBlockMarking && !value)
    HideSelection();
  FNoBlockMarking = value;
  Memo()->NoBlockMarking = value;
}

// In the designer the engine's Visible flag is left as it was, while the control itself still
// records the value. The copy in FVisibleCopy is updated before the base class is called, so code
// reached from there already finds the new value.
void TWPCustomRtfEdit::SetVisible(bool value)
{
  if (!TComponent::Designing())
    Memo()->Visible = value;
  FVisibleCopy = value;
  TWPCustomRtfEditPrint::SetVisible(value);
}

// ---------------------------------------------------------------------------------------------
// Object-valued properties

void TWPCustomRtfEdit::SetHeader(const TTextHeader* value) { Memo()->Header().Assign(value); }
// The setters of object-valued properties assign into the object that is already there and do not
// replace it. Pointers obtained earlier from a getter stay valid, and the object passed in remains
// the caller's to free.
void TWPCustomRtfEdit::SetTextObjects(const TPersistent* value) { TextObjects()->Assign(value); }
// Returns the address of a member of the engine. The caller must not delete it and may not use it
// longer than the engine lives.
TWPRTFExtraDataCollection* TWPCustomRtfEdit::GetRTFVariables() const { return &Memo()->RTFVariables; }
void TWPCustomRtfEdit::SetRTFVariables(const TWPRTFExtraDataCollection* value) { Memo()->RTFVariables.Assign(value); }
TWPRTFNumberingStyleCollection* TWPCustomRtfEdit::GetNumberStyles() const { return &Memo()->NumberStyles(); }
void TWPCustomRtfEdit::SetNumberStyles(const TWPRTFNumberingStyleCollection* value) { Memo()->NumberStyles().Assign(value); }

// Decides whether the NumberStyles property counts as stored. One style with the lowest bit of
// Locked set is enough: Locked 1 or 3 qualifies, 0 or 2 does not. An empty collection gives false.
bool TWPCustomRtfEdit::NumberStylesIsStored() const
{
  const TWPRTFNumberingStyleCollection& styles = Memo()->NumberStyles();
  for (int i = 0; i < styles.Count(); ++i)
    if (styles.GetItem(i)->Locked & 1)
      return true;
  return false;
}

// There is no matching setter, and the property table accordingly publishes the stack for reading
// only.
TWPUndoStack* TWPCustomRtfEdit::GetUndoStack() const { return Memo()->UndoStack(); }
TWPPrinterEngine* TWPCustomRtfEdit::GetPrintEngine() const { return PrintEngine(); }
void TWPCustomRtfEdit::SetPrintEngine(const TWPPrinterEngine* value) { PrintEngine()->Assign(value); }
// The font object belongs to the engine, and changes made through the returned pointer act on it
// directly. SetDefaultFont copies into the same object.
TWPFont* TWPCustomRtfEdit::GetDefaultFont() const { return &Memo()->DefaultFont; }
void TWPCustomRtfEdit::SetDefaultFont(const TWPFont* value) { Memo()->DefaultFont.Assign(value); }
TWPFont* TWPCustomRtfEdit::GetTextFont() const { return &Memo()->TextFont; }
void TWPCustomRtfEdit::SetTextFont(const TWPFont* value) { Memo()->TextFont.Assign(value); }

TWPErrorEvent TWPCustomRtfEdit::GetWPErrorEvent() const { return Memo()->OnError; }
void TWPCustomRtfEdit::SetWPErrorEvent(const TWPErrorEvent& value) { Memo()->OnError = value; }

// ---------------------------------------------------------------------------------------------
// Events of the engine

void TWPCustomRtfEdit::XPosChanged(int x)
{
  // The handler receives only the control. It is not given x and has to ask the control for the
  // position, for instance through GetXOffset.
  if (OnXPosChanged)
    OnXPosChanged(this);
}

void TWPCustomRtfEdit::YPosChanged(int y)
{
  if (OnYPosChanged)
    OnYPosChanged(this);
}

void TWPCustomRtfEdit::UpdateParAttr(TParagraph* par)
{
  // Here the paragraph is passed on, in contrast to NewParCreated, whose handler gets just the
  // sender.
  if (OnUpdateParAttr)
    OnUpdateParAttr(this, par);
}

void TWPCustomRtfEdit::NewParCreated(TParagraph* par)
{
  if (OnNewParCreatedEvent)
    OnNewParCreatedEvent(this);
}

// ---------------------------------------------------------------------------------------------
// The property table

namespace {

// The type descriptions below share one pattern: a function-local static, built on the first call
// and kept until the program ends. Each call returns the same address, which SetTypeOf relies on
// when it compares pointers.
const TTypeInfo* TypeInfoTWPEditOption()
{
  // EnumTypeInfo is given names without values, so the position in the list is all that ties a
  // name to its enumerator. The order must match the enumeration: a new member inserted in one
  // place only would shift the meaning of every name after it.
  static const TTypeInfo t = EnumTypeInfo(
      "TWPEditOption",
      {"wpTableResizing", "wpTableOneCellResizing", "wpTableColumnResizing", "wpObjectMoving",
       "wpObjectResizingWidth", "wpObjectResizingHeight", "wpObjectResizingKeepRatio", "wpObjectSelecting",
       "wpObjectDeletion", "wpFieldObjectsAsGraphicObjects", "wpSpreadsheetCursorMovement",
       "wpAutoInsertRow", "wpNoEditOutsideTable", "wpActivateUndo", "wpActivateUndoHotkey",
       "wpActivateRedo", "wpActivateRedoHotkey", "wpAlwaysInsert", "wpDeactivateCharsetSwitching",
       "wpMoveCPOnPageUpDown", "wpAutoDetectHyperlinks", "wpNoHorzScrolling", "wpNoVertScrolling",
       "wpDontJoinParsWithDifferentStyles", "wpNoAutomaticHangingBulletsAndNumbers", "wpMDIDragAndDrop",
       "wpDontDeleteExtraSpace", "wpUseHyphenation", "wpStreamUndoOperation"});
  return &t;
}

const TTypeInfo* TypeInfoTWPViewOption()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPViewOption",
      {"wpUseDoubleBuffer", "wpGrayTables", "wpShowGridlines", "wpShowCR", "wpShowNL", "wpShowSPC",
       "wpShowHardSPC", "wpShowTAB", "wpHideObjectFrame", "wpShowObjectAnchors", "wpShowBookmarkCodes",
       "wpShowEmbeddedCodes", "wpShowReferenceObjects", "wpShowInvisibleText", "wpShowPageNRinGap",
       "wpDrawFineUnderlines", "wpCenterLinesVertically", "wpUseAbsoluteFontHeight",
       "wpDontGrayHeaderFooterInLayout", "wpThinObjectFrames", "wpNoTransparentFloatingObjects",
       "wpNoEndOfDocumentLine", "wpHideSelection", "wpDontIgnoreTabsInRightMargin", "wpUseWatermark"});
  return &t;
}

const TTypeInfo* TypeInfoTWPEditBoxMode()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPEditBoxMode",
      {"wpemLimitTextHeight", "wpemLimitTextWidth", "wpemAutoSizeWidth", "wpemAutoSizeHeight",
       "wpemCheckCursorMovement", "wpemCheckTextFlow"});
  return &t;
}

const TTypeInfo* TypeInfoTWPDBCSOneMode()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPDBCSOneMode", {"wpdb_Enabled", "wpdb_OnlyNotANSIChar", "wpdb_CalcCharWidth", "wpdb_NoWordWrapAtSpace"});
  return &t;
}

// TProtectProps names the single member and TProtectProp, used in the table below, names the set.
// The plural is on the enumeration here, the reverse of the other pairs.
const TTypeInfo* TypeInfoTProtectProps()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TProtectProps",
      {"ppProtected", "ppHidden", "ppIsInsertpoint", "ppAutomatic", "ppIsInvisible", "ppParProtected",
       "ppProtectSelectedTextToo", "ppDontCopyProtectedAttribute", "ppDontUseAttrOfProtected",
       "ppNoEditAfterProtection", "ppInsertBetweenProtectedPar", "ppAllowEditAtTextEnd",
       "ppAllExceptForEditFields"});
  return &t;
}

const TTypeInfo* TypeInfoTWPMemoryFormat()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPMemoryFormat", {"fmRichText", "fmPlainText"});
  return &t;
}

const TTypeInfo* TypeInfoTStoreHTMLComment()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TStoreHTMLComment", {"shcFootnote", "shcHiddenFootnote", "shcField", "shcOFF"});
  return &t;
}

const TTypeInfo* TypeInfoTWPHTMLCreateImages()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPHTMLCreateImages", {"wpciDontCreateImages", "wpciCreateImages", "wpciCreateImageEvent"});
  return &t;
}

const TTypeInfo* TypeInfoTWPWriteBitmapMode()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPWriteBitmapMode", {"wbmBMPFile", "wbmWBitmap", "wbmDIBBitmap"});
  return &t;
}

const TTypeInfo* TypeInfoTWPObjectWriteRTFModeGlobal()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPObjectWriteRTFModeGlobal", {"wobDependingOnObject", "wobStandard", "wobRTF", "wobStandardAndRTF"});
  return &t;
}

const TTypeInfo* TypeInfoecErrCode()
{
  static const TTypeInfo t = EnumTypeInfo(
      "ecErrCode",
      {"ecOK", "ecUserBreak", "ecInvalidFile", "ecInternError", "ecNoChangeAllowed", "ecEndOfFile",
       "ecWrongArgument"});
  return &t;
}

const TTypeInfo* TypeInfoTFormBorderStyle()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
  return &t;
}

const TTypeInfo* TypeInfoTWPPrint_XYWH_ModeItem()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPPrint_XYWH_ModeItem", {"pmUsePaper", "pmWhiteTransparent", "pmAllTransparent", "pmUseBKColor",
                                 "pmIgnoreZooming", "pmUsePageBreaks", "pmUseParagraphNumbers",
                                 "pmUseCharacterPosition", "pmSkipBlankLines"});
  return &t;
}

const TTypeInfo* TypeInfoTWPLayoutMode()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPLayoutMode", {"wplayNormal", "wplayPageGap", "wplayLayout", "wplayFullLayout", "wplayShowManualPageBreaks"});
  return &t;
}

const TTypeInfo* TypeInfoTWPScreenResMode()
{
  static const TTypeInfo t = EnumTypeInfo("TWPScreenResMode", {"rmNormal", "rm1440"});
  return &t;
}

const TTypeInfo* TypeInfoTWPAutoZoom()
{
  static const TTypeInfo t = EnumTypeInfo("TWPAutoZoom", {"wpAutoZoomOff", "wpAutoZoomWidth", "wpAutoZoomFullPage"});
  return &t;
}

const TTypeInfo* TypeInfoTScrollStyle()
{
  static const TTypeInfo t = EnumTypeInfo("TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"});
  return &t;
}

const TTypeInfo* TypeInfoTWPClipboardOption()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPClipboardOption",
      {"wpcoDontPasteRTF", "wpcoDontPasteANSI", "wpcoPasteHTMLWhenAvailable", "wpcoDontPasteGraphics",
       "wpcoDontCopyRTF", "wpcoDontCopyANSI", "wpcoPreserveBorders", "wpcoPreserveShading", "wpcoPreserveIndents",
       "wpcoDontAutoAppendSpace"});
  return &t;
}

const TTypeInfo* TypeInfoTCursor()
{
  // Cursor numbers are described as signed 16-bit values, from -32768 to 32767, so negative cursor
  // constants fit.
  static const TTypeInfo t = OrdinalTypeInfo("TCursor", TOrdType::otSWord, INT16_MIN, INT16_MAX);
  return &t;
}

// Finds or creates the set type for a member enumeration. The key is the address of the member
// type and not the name: a second call with the same member returns the first entry, even if
// another name is passed.
const TTypeInfo* SetTypeOf(const char* name, const TTypeInfo* member)
{
  // One set type per member enumeration, built on first use.
  static std::vector<std::unique_ptr<TTypeInfo>> sets;
  // A linear search is enough for the handful of set types, and it runs only while the table is
  // being built.
  for (const auto& t : sets)
    if (t->CompType == member)
      return t.get();
  // Each description is allocated on its own. When the vector grows, it moves the unique_ptr
  // objects but not the descriptions, so pointers handed out earlier stay valid.
  sets.push_back(std::make_unique<TTypeInfo>(SetTypeInfo(name, member)));
  return sets.back().get();
}

const TTypeInfo* TypeInfoTColor()
{
  // Colors are described as signed 32-bit numbers over the whole range, so a color with the top
  // bit set appears as a negative number.
  static const TTypeInfo t = OrdinalTypeInfo("TColor", TOrdType::otSLong, INT32_MIN, INT32_MAX);
  return &t;
}

using TEdit = TWPCustomRtfEdit;

// A set property through a getter and setter of the set type, as its member bit mask.
template <class TS>
void SetProperty(TPropertyBuilder<TEdit>& p, const char* name, const TTypeInfo* type, TS (TEdit::*get)() const,
                 void (TEdit::*set)(TS), int64_t defaultBits)
{
  // The mask travels as int64_t whatever the width of the set. On the way back it is narrowed to
  // the type ToBits returns, then rebuilt by FromBits. Writing calls the control's own setter, so
  // broadcasts, exclusions and reformatting happen exactly as for a call from code.
  p.Property(
       name, type, [get](TEdit& c) { return static_cast<int64_t>((c.*get)().ToBits()); },
       [set](TEdit& c, int64_t bits) { (c.*set)(TS::FromBits(static_cast<decltype(TS().ToBits())>(bits))); })
      .Default(defaultBits);
}

// A set property kept in a plain field of the control.
template <class TS, class TLevel>
void SetField(TPropertyBuilder<TEdit>& p, const char* name, const TTypeInfo* type, TS TLevel::*field)
{
  // Writes the field directly, so nothing is repainted or checked. TLevel is deduced separately
  // because a pointer to an inherited member has the type of the class that declares it, not of
  // TEdit. The default is the empty set.
  p.Property(
       name, type, [field](TEdit& c) { return static_cast<int64_t>((c.*field).ToBits()); },
       [field](TEdit& c, int64_t bits) { c.*field = TS::FromBits(static_cast<decltype(TS().ToBits())>(bits)); })
      .Default(0);
}

// An event the engine keeps: read and written in the engine's field.
template <class F, class TLevel>
void EngineEvent(TPropertyBuilder<TEdit>& p, const char* name, F TLevel::*field)
{
  // The engine is looked up through Memo() on each access and not captured, since the table
  // belongs to the class and serves all its controls. The control keeps no second copy of the
  // handler that could go out of step.
  p.Property(
      name, TypeInfoMethod(), [field](TEdit& c) { return c.Memo()->*field; },
      [field](TEdit& c, const F& value) { c.Memo()->*field = value; });
}

}  // namespace

// Describes the class for access by property name, with TComponent as the registered parent. The
// table is built for the class with no control at hand, so Default only records a value and sets
// nothing. A default changed here has to be changed where the control gets its initial value as
// well.
TClass TWPCustomRtfEdit::StaticClass()
{
  return DefineClass<TEdit, TComponent>("TWPCustomRtfEdit", [](TPropertyBuilder<TEdit>& p) {
    // The whole text, as the data-binding panel reads and writes it.
    p.Property(
        "AsString", TypeInfoAnsiString(), [](TEdit& c) { return c.GetAsString(); },
        [](TEdit& c, const AnsiString& v) { c.SetAsString(v); });

    // Option sets and modes.
    SetProperty(p, "EditOptions", SetTypeOf("TWPEditOptions", TypeInfoTWPEditOption()), &TEdit::GetEditOptions,
                &TEdit::SetEditOptions, 550397);
    // Setting this by name goes through SetViewOptions, so it can reach the other controls and
    // reformat the text.
    SetProperty(p, "ViewOptions", SetTypeOf("TWPViewOptions", TypeInfoTWPViewOption()), &TEdit::GetViewOptions,
                &TEdit::SetViewOptions, 0);
    // Also writes the setting published below as WordWrap and can reduce ScrollBars. Whoever sets
    // several properties in a row should set this one first, or values given to those two may be
    // overwritten.
    SetProperty(p, "EditBoxModes", SetTypeOf("TWPEditBoxModes", TypeInfoTWPEditBoxMode()), &TEdit::GetEditBoxModes,
                &TEdit::SetEditBoxModes, 0);
    SetProperty(p, "ProtectedProp", SetTypeOf("TProtectProp", TypeInfoTProtectProps()), &TEdit::GetProtectedProp,
                &TEdit::SetProtectedProp, 0);
    // The default 0 is the empty set, in which wpdb_Enabled is absent and the engine gets no
    // refinements.
    SetProperty(p, "DBCSMode", SetTypeOf("TWPDBCSMode", TypeInfoTWPDBCSOneMode()), &TEdit::GetDBCSMode,
                &TEdit::SetDBCSMode, 0);
    // What is read by name depends on the mode: the remembered value in the designer, the engine's
    // actual format at run time.
    p.Property("MemoryFormat", TypeInfoTWPMemoryFormat(), &TEdit::GetMemoryFormat, &TEdit::SetMemoryFormat)
        .Default(fmRichText);
    p.Property("HTMLStoreComment", TypeInfoTStoreHTMLComment(), &TEdit::GetHTMLStoreComment,
               &TEdit::SetHTMLStoreComment)
        .Default(shcFootnote);
    p.Property("HTMLCreateImages", TypeInfoTWPHTMLCreateImages(), &TEdit::GetHTMLCreateImages,
               &TEdit::SetHTMLCreateImages)
        .Default(wpciDontCreateImages);
    p.Property("WriteBitmapMode", TypeInfoTWPWriteBitmapMode(), &TEdit::GetWriteBitmapMode, &TEdit::SetWriteBitmapMode)
        .Default(wbmDIBBitmap);
    p.Property("WriteObjectMode", TypeInfoTWPObjectWriteRTFModeGlobal(), &TEdit::GetWriteObjectMode,
               &TEdit::SetWriteObjectMode)
        .Default(wobDependingOnObject);

    // Values.
    p.Property(
         "ReadOnly", TypeInfoBoolean(), [](TEdit& c) { return c.GetReadOnly(); },
         [](TEdit& c, bool v) { c.SetReadOnly(v); })
        .Default(0);
    p.Property("Inserting", TypeInfoBoolean(), &TEdit::GetInserting, &TEdit::SetInserting).Default(1);
    p.Property("Modified", TypeInfoBoolean(), &TEdit::GetModified, &TEdit::SetModified).Default(0);
    // Published as MaxLength, although the accessors speak of the text length and the engine of
    // MaxCharsPerText. Code that looks properties up by name must use the published form.
    p.Property("MaxLength", TypeInfoInteger(), &TEdit::GetMaxTextLength, &TEdit::SetMaxTextLength).Default(0);
    p.Property("MaxParMustLength", TypeInfoInteger(), &TEdit::GetMaxParMustLength, &TEdit::SetMaxParMustLength)
        .Default(0);
    p.Property("MaxLineLength", TypeInfoInteger(), &TEdit::GetMaxLineLength, &TEdit::SetMaxLineLength).Default(0);
    p.Property("TextSaveFormat", TypeInfoAnsiString(), &TEdit::GetSaveFormat, &TEdit::SetSaveFormat);
    p.Property("TextLoadFormat", TypeInfoAnsiString(), &TEdit::GetLoadFormat, &TEdit::SetLoadFormat);
    p.Property("HTMLFilePath", TypeInfoAnsiString(), &TEdit::GetHTMLPath, &TEdit::SetHTMLPath);
    p.Property("BackgroundPath", TypeInfoAnsiString(), &TEdit::GetBackgroundPath, &TEdit::SetBackgroundPath);
    p.Property("LastError", TypeInfoecErrCode(), &TEdit::GetLastError, &TEdit::SetLastError).Default(ecOK);
    p.Property("PageNumberOffset", TypeInfoInteger(), &TEdit::GetPageNumberOffset, &TEdit::SetPageNumberOffset)
        .Default(0);
    p.Property("Color", TypeInfoTColor(), &TEdit::GetColor, &TEdit::SetColor).Default(clWindow);
    p.Property("ColorDesktop", TypeInfoTColor(), &TEdit::GetColorDesktop, &TEdit::SetColorDesktop)
        .Default(clBtnShadow);
    p.Property("BorderStyle", TypeInfoTFormBorderStyle(), &TEdit::GetBorderStyle, &TEdit::SetBorderStyle)
        .Default(bsSingle);
    // The two accessors are named explicitly here. The plain HideSelection of the class is the
    // action that SetNoBlockMarking calls.
    p.Property("HideSelection", TypeInfoBoolean(), &TEdit::GetHideSelection, &TEdit::SetHideSelection).Default(1);
    p.Property("CaretDisabled", TypeInfoBoolean(), &TEdit::GetCaretDisabled, &TEdit::SetCaretDisabled).Default(0);
    p.Property("Use256Colors", TypeInfoBoolean(), &TEdit::GetUse256Colors, &TEdit::SetUse256Colors).Default(1);
    p.Property("HideInsertpoints", TypeInfoBoolean(), &TEdit::GetHideInsertpoints, &TEdit::SetHideInsertpoints)
        .Default(0);
    p.Property("HideAutomatic", TypeInfoBoolean(), &TEdit::GetHideAutomatic, &TEdit::SetHideAutomatic).Default(0);
    p.Property("NoBlockMarking", TypeInfoBoolean(), &TEdit::GetNoBlockMarking, &TEdit::SetNoBlockMarking)
        .Default(0);
    p.Property(
         "Visible", TypeInfoBoolean(), [](TEdit& c) { return c.Visible(); },
         [](TEdit& c, bool v) { c.SetVisible(v); })
        .Default(1);
    p.Property("AcceptFiles", TypeInfoBoolean(), &TEdit::AcceptFiles, &TEdit::SetAcceptFiles).Default(0);
    p.Property("WantTabs", TypeInfoBoolean(), &TEdit::WantTabs, &TEdit::SetWantTabs).Default(1);
    // The set has no setter to go through, so SetField works on the member itself.
    SetField(p, "Print_xywh_Mode", SetTypeOf("TWPPrint_XYWH_Mode", TypeInfoTWPPrint_XYWH_ModeItem()),
             &TEdit::Print_xywh_Mode);

    // Painting, scroll bars and zoom.
    p.Property("LayoutMode", TypeInfoTWPLayoutMode(), &TEdit::GetLayoutMode, &TEdit::SetLayoutMode)
        .Default(wplayNormal);
    p.Property("ScreenResMode", TypeInfoTWPScreenResMode(), &TEdit::GetScreenResMode, &TEdit::SetScreenResMode)
        .Default(rmNormal);
    p.Property("AutoZoom", TypeInfoTWPAutoZoom(), &TEdit::GetAutoZoom, &TEdit::SetAutoZoom).Default(wpAutoZoomOff);
    // The same switch that SetEditBoxModes derives from wpemLimitTextWidth. Whichever of the two
    // is called last decides.
    p.Property("WordWrap", TypeInfoBoolean(), &TEdit::GetFitToWindowHorz, [](TEdit& c, bool v) {
       c.SetFitToWindowHorz(v);
     }).Default(0);
    p.Property("ScrollBars", TypeInfoTScrollStyle(), &TEdit::ScrollBars, &TEdit::SetScrollBars).Default(ssNone);
    p.Property("XOffset", TypeInfoInteger(), &TEdit::GetXOffset, &TEdit::SetXOffset).Default(0);
    // No default is recorded for this one, unlike XOffset. The same holds for Zooming, Resizing
    // and WYSIWYG below.
    p.Property("YOffset", TypeInfoInteger(), &TEdit::GetYOffset, &TEdit::SetYOffset);
    p.Property(
        "Zooming", TypeInfoInteger(), &TEdit::GetZooming, [](TEdit& c, int v) { c.SetZooming(v); });
    p.Property(
        "Resizing", TypeInfoInteger(), &TEdit::GetResizing, [](TEdit& c, int v) { c.SetResizing(v); });
    p.Property("WYSIWYG", TypeInfoBoolean(), &TEdit::GetWYSIWYGMode, &TEdit::SetWYSIWYGMode);
    p.Property("Transparent", TypeInfoBoolean(), &TEdit::GetTransparent, &TEdit::SetTransparent).Default(0);
    p.Property("BackgroundScrolling", TypeInfoBoolean(), &TEdit::GetBackgroundScrolling,
               &TEdit::SetBackgroundScrolling)
        .Default(1);
    // The same member is named twice, once for reading and once for writing. The shorter form is
    // used where no separate getter and setter are involved.
    p.Property("BackgroundLoadFromFile", TypeInfoBoolean(), &TEdit::BackgroundLoadFromFile,
               &TEdit::BackgroundLoadFromFile)
        .Default(0);
    p.Property("BackgroundSaveToFile", TypeInfoBoolean(), &TEdit::BackgroundSaveToFile, &TEdit::BackgroundSaveToFile)
        .Default(0);
    p.Property("WhileScrollEvent", TypeInfoBoolean(), &TEdit::GetWhileScrollEvent, &TEdit::SetWhileScrollEvent)
        .Default(0);
    p.Property(
        "BackgroundImage", ClassTypeInfo<TPicture>(), &TEdit::GetBackground,
        [](TEdit& c, TPicture* v) { c.SetBackground(v); });

    // The mouse, drag and drop, and the clipboard.
    p.Property("DragAndDropSupport", TypeInfoBoolean(), &TEdit::DragAndDropSupport, &TEdit::DragAndDropSupport)
        .Default(1);
    p.Property("OneClickHyperlink", TypeInfoBoolean(), &TEdit::OneClickHyperlink, &TEdit::OneClickHyperlink)
        .Default(0);
    p.Property("HyperLinkCursor", TypeInfoTCursor(), &TEdit::HyperLinkCursor, &TEdit::HyperLinkCursor)
        .Default(crDefault);
    p.Property("TextObjectCursor", TypeInfoTCursor(), &TEdit::TextObjectCursor, &TEdit::TextObjectCursor)
        .Default(crArrow);
    SetField(p, "ClipboardOptions", SetTypeOf("TWPClipboardOptions", TypeInfoTWPClipboardOption()),
             &TEdit::ClipboardOptions);

    // Object-valued properties.
    p.Property(
        "Header", ClassTypeInfo<TPersistent>(), [](TEdit& c) -> TPersistent* { return c.GetHeader(); },
        [](TEdit& c, TPersistent* v) { c.GetHeader()->Assign(v); });
    // The table passes the general TPersistent type, so the object has to be cast to the type
    // SetRtfText expects.
    p.Property(
        "RtfText", ClassTypeInfo<TPersistent>(), [](TEdit& c) -> TPersistent* { return c.GetRtfText(); },
        [](TEdit& c, TPersistent* v) { c.SetRtfText(As<TWPRTFTextIo>(v)); });
    p.Property(
        "Memo", ClassTypeInfo<TPersistent>(), [](TEdit& c) -> TPersistent* { return c.GetMemo(); },
        [](TEdit& c, TPersistent* v) { c.SetMemo(As<TWPRTFTextInput>(v)); });
    p.Property(
        "TextObjects", ClassTypeInfo<TPersistent>(), [](TEdit& c) -> TPersistent* { return c.TextObjects(); },
        [](TEdit& c, TPersistent* v) { c.SetTextObjects(v); });
    // Assigns through the getter instead of calling SetRTFVariables, because v is a plain
    // TCollection and that setter wants the derived collection type.
    p.Property(
        "RTFVariables", ClassTypeInfo<TCollection>(), [](TEdit& c) -> TCollection* { return c.GetRTFVariables(); },
        [](TEdit& c, TCollection* v) { c.GetRTFVariables()->Assign(v); });
    // Stored is bound to NumberStylesIsStored, which is asked per control and answers from the
    // current styles, not from a fixed default.
    p.Property(
         "NumberStyles", ClassTypeInfo<TCollection>(), [](TEdit& c) -> TCollection* { return c.GetNumberStyles(); },
         [](TEdit& c, TCollection* v) { c.GetNumberStyles()->Assign(v); })
        .Stored(&TEdit::NumberStylesIsStored);
    // Given a getter only, so the undo stack can be inspected by name but not replaced or
    // assigned.
    p.Property(
        "WPUndoStack", ClassTypeInfo<TComponent>(), [](TEdit& c) -> TComponent* { return c.GetUndoStack(); });
    p.Property("PrintParameter", ClassTypeInfo<TWPPrinterEngine>(), &TEdit::GetPrintEngine,
               [](TEdit& c, TWPPrinterEngine* v) { c.SetPrintEngine(v); });
    p.Property(
         "PaperDefs", ClassTypeInfo<TCollection>(), [](TEdit& c) -> TCollection* { return c.PaperDefs(); },
         [](TEdit& c, TCollection* v) { c.PaperDefs()->Assign(v); })
        .Stored([](TEdit& c) { return c.StorePaperDefs(); });
    p.Property("DefaultFont", ClassTypeInfo<TWPFont>(), &TEdit::GetDefaultFont,
               [](TEdit& c, TWPFont* v) { c.SetDefaultFont(v); });
    p.Property("TextFont", ClassTypeInfo<TWPFont>(), &TEdit::GetTextFont,
               [](TEdit& c, TWPFont* v) { c.SetTextFont(v); });
    // Seven attribute objects of the engine differ only in name and accessor, so they are
    // published by one loop. To publish a further one, it is enough to add a pair here.
    static const std::pair<const char*, TCharacterAttr& (TWPRTFText::*)() const> special[] = {
        {"InsertPointAttr", &TWPRTFText::InsertPointAttr},     {"HiddenTextAttr", &TWPRTFText::HiddenTextAttr},
        {"AutomaticTextAttr", &TWPRTFText::AutomaticTextAttr}, {"HyperlinkTextAttr", &TWPRTFText::HyperlinkTextAttr},
        {"ProtectedTextAttr", &TWPRTFText::ProtectedTextAttr}, {"BookmarkTextAttr", &TWPRTFText::BookmarkTextAttr},
        {"FieldObjectTextAttr", &TWPRTFText::FieldObjectTextAttr}};
    for (const auto& [name, attr] : special) {
      // A plain copy is needed because a structured binding cannot be captured by a lambda before
      // C++20. The lambdas then hold the member pointer by value, as they are still called long
      // after the loop has ended.
      const auto get = attr;
      p.Property(
          name, ClassTypeInfo<TPersistent>(), [get](TEdit& c) -> TPersistent* { return &(c.Memo()->*get)(); },
          [get](TEdit& c, TPersistent* v) { (c.Memo()->*get)().Assign(v); });
    }
    // Here the given object itself is passed to SetStyleCollection, while most object-valued
    // properties above copy the contents with Assign.
    p.Property(
        "WPStyleCollection", ClassTypeInfo<TComponent>(),
        [](TEdit& c) -> TComponent* { return c.WPStyleCollection(); },
        [](TEdit& c, TComponent* v) { c.SetStyleCollection(As<TWPCustomStyleCollection>(v)); });
    p.Property("Lines", ClassTypeInfo<TStrings>(), [](TEdit& c) -> TStrings* { return c.GetLines(); },
               [](TEdit& c, TStrings* v) { c.SetLines(v); });

    // Events of the platform's control.
    p.Property("OnClick", TypeInfoMethod(), &TEdit::OnClick, &TEdit::OnClick);
    // Event properties name the handler member for both directions. Writing one just replaces the
    // handler and has no further effect.
    p.Property("OnMouseDown", TypeInfoMethod(), &TEdit::OnMouseDown, &TEdit::OnMouseDown);
    p.Property("OnMouseMove", TypeInfoMethod(), &TEdit::OnMouseMove, &TEdit::OnMouseMove);
    p.Property("OnMouseUp", TypeInfoMethod(), &TEdit::OnMouseUp, &TEdit::OnMouseUp);
    p.Property("OnDragOver", TypeInfoMethod(), &TEdit::OnDragOver, &TEdit::OnDragOver);
    p.Property("OnDragDrop", TypeInfoMethod(), &TEdit::OnDragDrop, &TEdit::OnDragDrop);
    p.Property("OnEndDrag", TypeInfoMethod(), &TEdit::OnEndDrag, &TEdit::OnEndDrag);
    p.Property("OnEnter", TypeInfoMethod(), &TEdit::OnEnter, &TEdit::OnEnter);
    p.Property("OnExit", TypeInfoMethod(), &TEdit::OnExit, &TEdit::OnExit);
    p.Property("OnKeyDown", TypeInfoMethod(), &TEdit::OnKeyDown, &TEdit::OnKeyDown);
    p.Property("OnKeyPress", TypeInfoMethod(), &TEdit::OnKeyPress, &TEdit::OnKeyPress);

    // Events of the control.
    p.Property("OnChange", TypeInfoMethod(), &TEdit::OnChange, &TEdit::OnChange);
    // Raised by SetModified, which keeps a handler from being entered again by its own change of
    // the flag.
    p.Property("OnChangeModified", TypeInfoMethod(), &TEdit::OnChangeModified, &TEdit::OnChangeModified);
    p.Property("OnChangeUndoStack", TypeInfoMethod(), &TEdit::OnChangeUndoStack, &TEdit::OnChangeUndoStack);
    p.Property("OnChangeZooming", TypeInfoMethod(), &TEdit::OnChangeZooming, &TEdit::OnChangeZooming);
    p.Property("OnChangePageSize", TypeInfoMethod(), &TEdit::OnChangePageSize, &TEdit::OnChangePageSize);
    p.Property("OnWorkOnTextChanged", TypeInfoMethod(), &TEdit::OnWorkOnTextChanged, &TEdit::OnWorkOnTextChanged);
    p.Property("OnDblClick", TypeInfoMethod(), &TEdit::OnDblClick, &TEdit::OnDblClick);
    p.Property("OnMouseDownRight", TypeInfoMethod(), &TEdit::OnMouseDownRight, &TEdit::OnMouseDownRight);
    p.Property("OnDropFile", TypeInfoMethod(), &TEdit::OnDropFile, &TEdit::OnDropFile);
    p.Property("CtrlTabPressed", TypeInfoMethod(), &TEdit::CtrlTabPressed, &TEdit::CtrlTabPressed);
    p.Property("ShiftTabPressed", TypeInfoMethod(), &TEdit::ShiftTabPressed, &TEdit::ShiftTabPressed);
    p.Property("AfterCompleteWordEvent", TypeInfoMethod(), &TEdit::AfterCompleteWordEvent,
               &TEdit::AfterCompleteWordEvent);
    p.Property("HyperLinkEvent", TypeInfoMethod(), &TEdit::HyperLinkEvent, &TEdit::HyperLinkEvent);
    p.Property("EditStateEvent", TypeInfoMethod(), &TEdit::EditStateEvent, &TEdit::EditStateEvent);
    p.Property("OnBeforePasteEvent", TypeInfoMethod(), &TEdit::OnBeforePasteEvent, &TEdit::OnBeforePasteEvent);
    p.Property("OnBeforeCopyEvent", TypeInfoMethod(), &TEdit::OnBeforeCopyEvent, &TEdit::OnBeforeCopyEvent);
    p.Property("OnBeforeCutEvent", TypeInfoMethod(), &TEdit::OnBeforeCutEvent, &TEdit::OnBeforeCutEvent);
    p.Property("OnTextObjectMouseMove", TypeInfoMethod(), &TEdit::OnTextObjectMouseMove,
               &TEdit::OnTextObjectMouseMove);
    p.Property("OnTextObjectMouseDown", TypeInfoMethod(), &TEdit::OnTextObjectMouseDown,
               &TEdit::OnTextObjectMouseDown);
    p.Property("OnTextObjectMouseUp", TypeInfoMethod(), &TEdit::OnTextObjectMouseUp, &TEdit::OnTextObjectMouseUp);
    p.Property("OnTextObjectClick", TypeInfoMethod(), &TEdit::OnTextObjectClick, &TEdit::OnTextObjectClick);
    p.Property("OnTextObjectMove", TypeInfoMethod(), &TEdit::OnTextObjectMove, &TEdit::OnTextObjectMove);
    p.Property("OnTextObjectCheckProperties", TypeInfoMethod(), &TEdit::OnTextObjectCheckProperties,
               &TEdit::OnTextObjectCheckProperties);
    p.Property("OnTextObjectSelect", TypeInfoMethod(), &TEdit::OnTextObjectSelect, &TEdit::OnTextObjectSelect);
    p.Property("OnTextObjectEdit", TypeInfoMethod(), &TEdit::OnTextObjectEdit, &TEdit::OnTextObjectEdit);
    p.Property("OnHTMLBitmapRequest", TypeInfoMethod(), &TEdit::OnHTMLBitmapRequest, &TEdit::OnHTMLBitmapRequest);
    p.Property("PrintHeader", TypeInfoMethod(), &TEdit::PrintHeader, &TEdit::PrintHeader);
    p.Property("PrintFooter", TypeInfoMethod(), &TEdit::PrintFooter, &TEdit::PrintFooter);
    p.Property("OnEditBoxChangeWidth", TypeInfoMethod(), &TEdit::OnEditBoxChangeWidth, &TEdit::OnEditBoxChangeWidth);
    p.Property("OnEditBoxChangeHeight", TypeInfoMethod(), &TEdit::OnEditBoxChangeHeight,
               &TEdit::OnEditBoxChangeHeight);
    p.Property("OnEditBoxCursorLeaves", TypeInfoMethod(), &TEdit::OnEditBoxCursorLeaves,
               &TEdit::OnEditBoxCursorLeaves);
    p.Property("OnEditBoxTextFlowsOut", TypeInfoMethod(), &TEdit::OnEditBoxTextFlowsOut,
               &TEdit::OnEditBoxTextFlowsOut);
    p.Property("OnEditBoxTextFlowsIn", TypeInfoMethod(), &TEdit::OnEditBoxTextFlowsIn, &TEdit::OnEditBoxTextFlowsIn);
    p.Property("OnActivateHotStyle", TypeInfoMethod(), &TEdit::OnActivateHotStyle, &TEdit::OnActivateHotStyle);
    p.Property("OnDeactivateHotStyle", TypeInfoMethod(), &TEdit::OnDeactivateHotStyle, &TEdit::OnDeactivateHotStyle);

    // Events the engine keeps and raises with the control as sender.
    EngineEvent(p, "OnProtectedChange", &TWPRTFTextInput::OnProtectedChange);
    // The engine calls these handlers itself. A handler set by name here and one set directly on
    // the engine are the same, and the later assignment replaces the earlier one.
    EngineEvent(p, "OnChangeSelection", &TWPRTFTextInput::OnChangeSelection);
    EngineEvent(p, "OnSpellCheckWord", &TWPRTFTextInput::OnSpellCheckWord);
    EngineEvent(p, "OnHyphenate", &TWPRTFTextInput::OnHyphenate);
    EngineEvent(p, "OnMeasureChar", &TWPRTFTextInput::OnMeasureChar);
    EngineEvent(p, "OnMeasurePage", &TWPRTFTextInput::OnMeasurePage);
    EngineEvent(p, "OnPaintPage", &TWPRTFTextInput::OnPaintPage);
    EngineEvent(p, "OnGetPageGapText", &TWPRTFTextInput::OnGetPageGapText);
    EngineEvent(p, "OnCodeGetText", &TWPRTFTextInput::OnCodeGetText);
    EngineEvent(p, "OnReferenceGetText", &TWPRTFTextInput::OnReferenceGetText);
    EngineEvent(p, "OnMailMergeGetText", &TWPRTFTextInput::OnMailMergeGetText);
    EngineEvent(p, "OnSetGaugeValue", &TWPRTFTextInput::OnSetGaugeValue);
    // SetInserting calls this handler too, so a status display connected here learns of the insert
    // mode as well as of what the engine reports.
    EngineEvent(p, "OnSetStatusString", &TWPRTFTextInput::OnSetStatusString);
    // Back to members of the control: this and the three below are raised by the small forwarding
    // methods XPosChanged, YPosChanged, UpdateParAttr and NewParCreated, and therefore do not go
    // through EngineEvent.
    p.Property("OnXPosChanged", TypeInfoMethod(), &TEdit::OnXPosChanged, &TEdit::OnXPosChanged);
    p.Property("OnYPosChanged", TypeInfoMethod(), &TEdit::OnYPosChanged, &TEdit::OnYPosChanged);
    p.Property("OnUpdateParAttr", TypeInfoMethod(), &TEdit::OnUpdateParAttr, &TEdit::OnUpdateParAttr);
    p.Property("OnNewParCreatedEvent", TypeInfoMethod(), &TEdit::OnNewParCreatedEvent, &TEdit::OnNewParCreatedEvent);
  });
}

}  // namespace ampwise
