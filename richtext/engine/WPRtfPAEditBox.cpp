// Edit-box modes of TWPRTFTextPaint: character limits, boxes that size themselves to their text,
// refuse what does not fit or pass the overflow on to the next box of a chain and pull text back.
#include <algorithm>
#include <climits>

#include "platform/core/Streams.h"
#include "richtext/engine/WPRtfPA.h"

namespace ampwise {

// Keeps a text within the limits of its edit box. Turning the modes on creates a snapshot object
// and runs a first check; typing can be refused beforehand by character count, while size is
// judged after a change. Saving the snapshot also arms the size check, which may resize the box
// through its owner, pull text in from another box, pass overflowing lines on, or fall back to
// restoring the snapshot. The pending flag is cleared as each check starts, so a further check
// does nothing until it is set again.
bool WPTextIsFlowing = false;

namespace {

// Null when the owner does not implement the interface, so callers must test the result before
// use.
TWPTextOwner* OwnerInterface(const TWPRTFTextPaint& e)
{
  return dynamic_cast<TWPTextOwner*>(e.Owner());
}

TParagraph* LastParagraph(TWPRTFTextPaint& e)
{
  TParagraph* par = e.FirstPar();
  while (par && par->Next)
    par = par->Next;
  return par;
}

}  // namespace

// A mode set holding just the width limit or just the cursor check needs no snapshot, so on its
// own it leaves the size check off unless a character limit is set.
void TWPRTFTextPaint::UpdateEditBoxMode()
{
  TWPEditBoxModes onlyWidth;
  onlyWidth.Include(wpemLimitTextWidth);
  TWPEditBoxModes onlyCursor;
  onlyCursor.Include(wpemCheckCursorMovement);
  const bool modes = EditBoxModes != TWPEditBoxModes() && EditBoxModes != onlyWidth && EditBoxModes != onlyCursor;
  if (OwnerInterface(*this) && (modes || MaxCharsPerPar > 0 || MaxCharsPerText > 0)) {
    if (!FEditBoxSnapshot)
      FEditBoxSnapshot = std::make_unique<TWPRTFTextIo>(nullptr);
    EditBoxActive = true;
    // Must be set before the call, which otherwise returns at once.
    SizeCheckPending = true;
    TestNowTextSize();
  } else {
    FEditBoxSnapshot.reset();
    FEditBoxSnapshotValid = false;
    EditBoxActive = false;
  }
}

bool TWPRTFTextPaint::MayTypeCharacter(char ch, int count)
{
  // Backspace adds no text, so the limits do not apply to it.
  if (PaintMode.Contains(prOneLineOnly) || ch == 8)
    return true;
  const bool paragraphBreak = ch == 12 || ch == 13;
  const int64_t n = count;
  // A paragraph break is exempt here because it splits the paragraph instead of lengthening it.
  if (MaxCharsPerPar > 0 && !paragraphBreak && CPPar) {
    int64_t chars = 0;
    for (const TLine* l = CPPar->FirstLine; l; l = l->Next)
      chars += l->Length;
    if (!(chars < MaxCharsPerPar - n))
      return false;
  }
  if (MaxCharsPerText > 0) {
    // Each paragraph counts two beyond its characters, so paragraphs of 5 and 3 characters count
    // as 12, and a typed break starts the sum at 2 more.
    int64_t chars = paragraphBreak ? 2 : 0;
    for (const TParagraph* p = FirstPar(); p; p = p->Next) {
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        chars += l->Length;
      chars += 2;
    }
    if (!(chars < MaxCharsPerText - n))
      return false;
  }
  return true;
}

// Has to run before the change it guards: text, cursor, attributes and undo mark together describe
// the state to return to.
void TWPRTFTextPaint::SaveEditBoxSnapshot()
{
  if (!FEditBoxSnapshot)
    return;
  FEditBoxSnapshot->Assign(this);
  FSnapshotCursor = GetCPPosition();
  FSnapshotAttr = ActAttr;
  TWPUndoStack* stack = UndoStack();
  FSnapshotUndoMark = stack ? stack->SaveMark() : 0;
  FEditBoxSnapshotValid = true;
  SizeCheckPending = true;
}

void TWPRTFTextPaint::TakeBackLastChange()
{
  // The first check can come before a snapshot was saved; the text then stays as it is.
  if (!FEditBoxSnapshot || !FEditBoxSnapshotValid)
    return;
  {
    TWPSettingGuard<bool> updates(ScreenUpdatesOff, true);
    TWPSettingGuard<bool> keepUndo(KeepUndo, true);
    TWPSettingGuard<bool> suspended(UndoSuspended, true);
    Assign(FEditBoxSnapshot.get());
    // Set after the text, because the position refers to the restored content.
    SetCPPosition(FSnapshotCursor);
    ActAttr = FSnapshotAttr;
  }
  // The records the taken-back change saved would otherwise be undone onto the restored text.
  if (TWPUndoStack* stack = UndoStack())
    stack->FreeSavedAfter(UndoSource(), FSnapshotUndoMark);
  for (TParagraph* p = FirstPar(); p; p = p->Next)
    p->Prop.Include(paprMustReformat);
  Reformat(true);
  NotifyCursorMoved();
  UpdateGUI(3);
}

// Returns true when the text did not fit, including when the change was taken back for that
// reason. Nested calls, and calls made while the control is being resized, return false without
// measuring.
bool TWPRTFTextPaint::TestNowTextSize()
{
  if (FCheckingSize || !SizeCheckPending || !FEditBoxSnapshot || ResizingControl)
    return false;
  SizeCheckPending = false;
  TWPSettingGuard<bool> checking(FCheckingSize, true);
  TWPTextOwner* owner = OwnerInterface(*this);
  auto resize = [&](int width, int height) {
    TWPSettingGuard<bool> resizing(ResizingControl, true);
    owner->SetControlSize(width, height);
  };

  // Sizing the box to its text.
  if (owner && EditBoxModes.Contains(wpemAutoSizeWidth)) {
    int64_t widest = 0;
    for (TParagraph* p = FirstPar(); p; p = p->Next) {
      // Adding up the lines gives the width the paragraph would need unwrapped: lines of 3000 and
      // 1200 ask for 4200.
      int64_t width = 0;
      for (TLine* l = p->FirstLine; l; l = l->Next)
        width += Get_LineWidth(l);
      widest = std::max(widest, width);
    }
    int newWidth = TwipToScreen(static_cast<int>(std::min<int64_t>(widest, INT_MAX / 2))) + 16;
    int newHeight = owner->ControlHeight();
    if (newWidth != owner->ControlWidth()) {
      bool change = true;
      owner->EditBoxChangeWidth(newWidth, newHeight, change);
      if (change && !owner->Designing())
        resize(newWidth, newHeight);
    }
  }
  if (owner && EditBoxModes.Contains(wpemAutoSizeHeight)) {
    const int wanted = GetTextHeight() + 4;
    int newWidth = owner->ControlWidth();
    int newHeight = wanted;
    if (newHeight != owner->ControlHeight()) {
      bool change = true;
      owner->EditBoxChangeHeight(newWidth, newHeight, change);
      // The owner may alter the height or refuse the change. If 120 is wanted and 100 granted, the
      // height limit takes the change back; without that limit the box is resized to 100.
      const int granted = change ? newHeight : owner->ControlHeight();
      if (granted < wanted && EditBoxModes.Contains(wpemLimitTextHeight)) {
        TakeBackLastChange();
        return true;
      }
      if (change && !owner->Designing())
        resize(newWidth, newHeight);
    }
  }

  // In one-line mode a second line or paragraph is already overflow, whatever its height.
  auto overflows = [this] {
    if (PaintMode.Contains(prOneLineOnly)) {
      TParagraph* first = FirstPar();
      TLine* line = first ? first->FirstLine : nullptr;
      if (!line)
        return false;
      return first->Next || line->Next || (MaxCharsPerText > 0 && MaxCharsPerText < line->Length) ||
             (PaintMode.Contains(prLimitHorz) && Get_LineWidth(line) > VisibleWidthLayout);
    }
    return GetTextHeight() > VisibleHeight;
  };
  bool overflow = overflows();

  // Pulling text back from the box that took the overflow.
  if ((overflow || FlowInPending) && EditBoxModes.Contains(wpemCheckTextFlow) && owner) {
    TObject* sourceObject = nullptr;
    if (owner->EditBoxTextFlowsIn(sourceObject)) {
      if (auto* source = dynamic_cast<TWPTextOwner*>(sourceObject)) {
        TMemoryStream stream;
        source->_SaveRectToStream(VisibleWidth, std::max(0, VisibleHeight - GetTextHeight()), &stream, true);
        if (stream.Size() > 1) {
          // The text is loaded with the cursor at the end of the last line, so the user's position
          // is kept here and put back afterwards.
          const int cursor = GetCPPosition();
          TParagraph* last = LastParagraph(*this);
          CPPar = last;
          CPLine = last ? Get_LastLine(last) : nullptr;
          CPPosition = CPLine ? CPLine->Length : 0;
          ClearSelection();
          stream.Seek(0, TSeekOrigin::soBeginning);
          LoadFromStream(stream);
          SetCPPosition(cursor);
          FlowInPending = false;
          for (TParagraph* p = FirstPar(); p; p = p->Next)
            p->Prop.Include(paprMustReformat);
          Reformat(true);
          // The pulled text may itself be too tall, so the result is measured again before the
          // push below.
          overflow = overflows();
        }
        source->Invalidate();
      }
    }
  }

  // Passing the overflow on to the next box.
  if (overflow && !FlowInPending && EditBoxModes.Contains(wpemCheckTextFlow) && owner) {
    TParagraph* cutPar = nullptr;
    TLine* cutLine = nullptr;
    // Counts the cursor positions before the cut, with one per paragraph end: if a first paragraph
    // has lines of 10 and 5 and the cut falls on the next paragraph, this is 16.
    int kept = 0;
    for (TParagraph* p = FirstPar(); p && !cutLine; p = p->Next) {
      for (TLine* l = p->FirstLine; l; l = l->Next) {
        if (static_cast<int64_t>(l->Top) + l->Height >= VisibleHeightLayout) {
          cutPar = p;
          cutLine = l;
          break;
        }
        kept += l->Length;
      }
      if (!cutLine)
        ++kept;
    }
    if (cutLine) {
      const int cursor = GetCPPosition();
      // Read before the guard sets the flag, so a check that runs while another box is passing
      // text on leaves the focus alone.
      const bool wasFlowing = WPTextIsFlowing;
      {
        TWPSettingGuard<bool> flowing(WPTextIsFlowing, true);
        TParagraph* last = LastParagraph(*this);
        TLine* lastLine = Get_LastLine(last);
        TMemoryStream stream;
        SaveSectionToStream("RTF", cutPar, last, cutLine, lastLine, 0, lastLine->Length, &stream);
        stream.Seek(0, TSeekOrigin::soBeginning);
        // The lines are deleted here only once the owner has accepted the stream; a refusal leaves
        // them in this box.
        if (owner->EditBoxTextFlowsOut(stream)) {
          // A cut at a paragraph start takes the paragraph break before it as well.
          if (cutLine == cutPar->FirstLine && cutPar->Prev) {
            TParagraph* before = cutPar->Prev;
            TLine* beforeLine = Get_LastLine(before);
            DeleteSection(before, nullptr, beforeLine, nullptr, beforeLine->Length, 0);
          } else {
            DeleteSection(cutPar, nullptr, cutLine, nullptr, 0, 0);
          }
        }
        SetCPPosition(std::min(cursor, kept));
        if (TParagraph* p = LastParagraph(*this))
          p->Prop.Include(paprMustReformat);
        Reformat(false);
        TopOffset = 0;
        if (EditBoxModes.Contains(wpemAutoSizeHeight)) {
          int newWidth = -1;
          // With lines gone the text is shorter, so the height is requested again.
          int newHeight = GetTextHeight() + 4;
          bool change = true;
          owner->EditBoxChangeHeight(newWidth, newHeight, change);
          if (change && !owner->Designing())
            resize(owner->ControlWidth(), newHeight);
        }
        Repaint();
      }
      const bool cursorLeft =
          cursor >= kept || (CPLine && static_cast<int64_t>(CPLine->Top) + CPLine->Height > VisibleHeightLayout);
      if (cursorLeft && EditBoxModes.Contains(wpemCheckCursorMovement) && !wasFlowing) {
        TObject* nextObject = nullptr;
        if (owner->EditBoxCursorLeaves(false, nextObject, 0))
          if (auto* next = dynamic_cast<TWPTextOwner*>(nextObject))
            next->_SetFocusAndInput(false, std::max(0, cursor - kept), 0, Owner());
      }
      overflow = overflows();
    }
  } else if (overflow && EditBoxModes.Contains(wpemLimitTextHeight)) {
    // Without text flow the change is undone instead; the result stays true, so the caller learns
    // that it did not fit.
    TakeBackLastChange();
  }
  return overflow;
}

}  // namespace ampwise
