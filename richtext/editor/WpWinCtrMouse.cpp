// The edit control's mouse: cursor placement and selection, double-click ranges, hyperlinks, the
// word menu of the right button, table column borders, embedded objects and their events, and
// dragging text inside the control, between edit controls and from other controls.
#include <cstdlib>
#include <exception>

#include "platform/core/InputState.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Application.h"
#include "richtext/editor/WpWinCtr.h"
#include "richtext/engine/WPObjectEnv.h"

namespace ampwise {

namespace {

bool IsWordDelimiter(char c) { return WPWordDelimiterArray[static_cast<uint8_t>(c)]; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that end a number a double click selects.
bool EndsNumber(char c)
{
  // Full stop and comma are absent on purpose: DoubleClickRange decides about them by the
  // character that follows.
  return IsBlank(c) || c == '"' || c == ';' || c == '!' || c == '?' || c == ':';
}

// The offset of a line's position from its paragraph's start.
int OffsetInPar(const TParagraph* par, const TLine* line, int pos)
{
  // With lines of 20 and 15 characters, position 4 of the third line gives 4 + 20 + 15 = 39.
  for (const TLine* l = par->FirstLine; l && l != line; l = l->Next)
    pos += l->Length;
  return pos;
}

// A table cell's width in layout units.
int CellWidth(TWPRTFTextInput& e, TParagraph* cell)
{
  return e.ParBorderRight(cell, true) - e.ParBorderLeft(cell, true);
}

// Attribute values the word menu may change.
bool SameLook(const TAttr& a, const TAttr& b)
{
  // Other fields, such as Reference, are not compared, so a handler that changes only those
  // triggers no update of the text.
  return a.Style == b.Style && a.Size == b.Size && a.Font == b.Font && a.Color == b.Color &&
         a.Background == b.Background;
}

}  // namespace

// Wraps calls into inherited and application handlers. If the control had the focus and lost it
// during the call, for example to a dialog, the mouse events piled up meanwhile are discarded.
// Callers therefore check FIgnoreMouse and FFocusOnNextPress afterwards before they go on.
template <class Handler>
void TWPCustomRtfEdit::RunMouseHandler(Handler handler)
{
  const bool focusedBefore = Focused();
  {
    TRestoreOnExit<bool> running(FHandlerRunning, true);
    handler();
  }
  if (focusedBefore && !Focused() && !FIgnoreMouse)
    IgnoreAllMouseEvents();
}

// Lets the waiting messages run while FIgnoreMouse is set, so the mouse methods only pass them on
// or drop them. Afterwards a started selection or pending drag is given up, because its release
// may have been among those messages.
void TWPCustomRtfEdit::IgnoreAllMouseEvents()
{
  FIgnoreMouse = true;
  try {
    if (Application)
      Application->ProcessMessages();
  } catch (...) {
    // Left set, the flag would keep the control deaf to the mouse for good.
    FIgnoreMouse = false;
    throw;
  }
  FIgnoreMouse = false;
  FSelecting = false;
  FDragPending = false;
  if (GetCaptureControl() == this)
    SetCaptureControl(nullptr);
  // The next press then only brings the focus back and does not move the cursor.
  FFocusOnNextPress = true;
}

TTextObj* TWPCustomRtfEdit::TextObjectAtScreenXY(int x, int y)
{
  if (!TextObjects())
    return nullptr;
  TTextObj* found = TextObjects()->TextObjectAtXY(x, y);
  if (!found || !found->Obj)
    return nullptr;
  // A field object counts as a graphic object only with the matching option; otherwise the caller
  // treats the point as text.
  if (dynamic_cast<TWPObjectField*>(found->Obj) && !Memo()->EditOptions.Contains(wpFieldObjectsAsGraphicObjects))
    return nullptr;
  return found;
}

void TWPCustomRtfEdit::PlaceCursor(TParagraph* par, TLine* line, int pos)
{
  TWPRTFTextInput& e = *Memo();
  e.CPPar = par;
  e.CPLine = line;
  // The length itself is allowed: it is the place behind the last character. The line must not be
  // null.
  e.CPPosition = std::clamp(pos, 0, static_cast<int>(line->Length));
  e.ShowCursor();
}

// Takes layout units relative to the window and adds the scroll offsets itself. Without drag and
// drop support it reports false even over selected text.
bool TWPCustomRtfEdit::OverMarked(int x, int y)
{
  if (!DragAndDropSupport)
    return false;
  TWPRTFTextInput& e = *Memo();
  int start = 0, length = 0;
  if (!e.GetSelPosLen(start, length) || length < 1)
    return false;
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  e.Get_Lin_from_Y(par, line, x + e.LeftOffset, y + e.TopOffset);
  if (!par || !line || !line->State.Contains(listIsSelected))
    return false;
  const int pos = e.GetCpFrom_LogX(par, line, x + e.LeftOffset);
  int flat = 0, lineNr = 0, parNr = 0, posInPar = 0;
  e.InternGetPosition(flat, lineNr, parNr, posInPar, par, line, pos);
  // The end is exclusive: for a selection from 10 with length 5, positions 10 to 14 are inside and
  // 15 is not.
  return flat >= start && flat < start + length;
}

// The result is kept in FResizeCell, the cell left of the border. It is cleared first, so a miss
// also forgets an earlier hit.
bool TWPCustomRtfEdit::FindColumnBorder(int x, int y)
{
  TWPRTFTextInput& e = *Memo();
  FResizeCell = nullptr;
  if (!e.EditOptions.Contains(wpTableColumnResizing) && !e.EditOptions.Contains(wpTableOneCellResizing))
    return false;
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  e.Get_Lin_from_Y(par, line, x + e.LeftOffset, y + e.TopOffset);
  // A cell without a right neighbour is passed over, so a row's outer right border cannot be
  // dragged this way.
  if (!WPIsCell(par) || !WPRightCell(par))
    return false;
  // Within one pixel (at least 2 layout units) left of the border, up to the next cell's start.
  const int edge = e.ParBorderRight(par, true);
  const int reach = std::max(2, e.ScreenToTwip(1));
  const int textX = x + e.LeftOffset;
  // With the edge at 3000, a reach of 15 and the next cell starting at 3100, points from 2985 to
  // 3100 hit. If the next cell starts right at 3000, the right limit is 3015.
  if (textX < edge - reach || textX > std::max(edge + reach, e.ParBorderLeft(WPRightCell(par), true)))
    return false;
  FResizeCell = par;
  SetCursor(crHSplit);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Press, move, release.

void TWPCustomRtfEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
  // While IgnoreAllMouseEvents empties the queue, the press is passed on without touching cursor,
  // selection or columns.
  if (FIgnoreMouse) {
    TWPCustomRtfEditPrint::MouseDown(button, shift, x, y);
    return;
  }
  if (FFocusOnNextPress) {
    DoSetFocus();
    FFocusOnNextPress = false;
    return;
  }
  TWPRTFTextInput& e = *Memo();
  // The pointer is where it was pressed, also without a move before.
  FMouseX = FPressX = x;
  FMouseY = FPressY = y;
  FPressButton = button;
  // Kept for select_pos, which has no shift state of its own and needs to tell a double press from
  // a single one.
  FPressDouble = shift.Contains(ssDouble);

  // A press without a move before it finds the border at its own point.
  if (!FResizeCell && !FSelecting)
    FindColumnBorder(e.ScreenToTwip(x), e.ScreenToTwip(y));
  if (FResizeCell) {
    if (SaveChanging()) {
      FResizingActive = true;
      e.TableResizingActive = true;
      // Stays open while the border is dragged and is closed in MouseUp, so the widths set by the
      // moves in between fall into one level.
      e.StartUndolevel();
      FResizeX = e.ScreenToTwip(x);
      return;
    }
    FResizeCell = nullptr;
    SetCursor(FTextCursor);
    // After a refusal MouseMove searches again and may set FResizeCell anew, which is why
    // permission is asked a second time. If that fails too, the press continues below as an
    // ordinary one.
    MouseMove(shift, x, y);
    if (FResizeCell && SaveChanging()) {
      FResizingActive = true;
      e.TableResizingActive = true;
      e.StartUndolevel();
      FResizeX = e.ScreenToTwip(x);
      return;
    }
  }

  const int lx = e.ScreenToTwip(x);
  const int ly = e.ScreenToTwip(y);
  // A press on the selection must not place the cursor yet, as that would drop the text to be
  // dragged. MouseMove turns the pending state into a drag, or MouseUp into a click.
  if (DragAndDropSupport && button == mbLeft && !e.ReadOnly && OverMarked(lx, ly)) {
    FDragPending = true;
    FDragX = lx;
    FDragY = ly;
    RunMouseHandler([&] { TWPCustomRtfEditPrint::MouseDown(button, shift, lx, ly); });
    return;
  }

  TTextObj* object = e.EditOptions.Contains(wpObjectSelecting) ? TextObjectAtScreenXY(FMouseX, FMouseY) : nullptr;
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  e.Get_Lin_from_Y(par, line, lx + e.LeftOffset, ly + e.TopOffset);
  if (object && par) {
    auto* obj = dynamic_cast<TWPObject*>(object->Obj);
    if (OnTextObjectMouseDown && obj) {
      // The bounds are brought up to date first, because they are subtracted to give the handler
      // coordinates relative to the object.
      e.UpdateObjectBoundScreen(obj);
      OnTextObjectMouseDown(this, object, obj, button, shift, x - obj->Bounds.Left, y - obj->Bounds.Top);
    }
    return;
  }

  const bool hasText = !e.Empty() && par && line;
  if (button != mbLeft) {
    RunMouseHandler([&] { TWPCustomRtfEditPrint::MouseDown(button, shift, x, y); });
    // If the handler took the focus away, the press is over and the cursor stays.
    if (FIgnoreMouse || FFocusOnNextPress || !hasText)
      return;
    if (OnMouseDownRight)
      DoMouseDownRight(par, line, e.GetCpFrom_LogX(par, line, lx + e.LeftOffset), shift, lx, ly);
    else
      e.c_pos(lx, ly, false, false);
    return;
  }

  // Worked out before the handler runs, since the handler may change the text that par and line
  // point into. On the left-button path below only this flag and hasText are used.
  bool overLink = false;
  if (par && line && line->Attrs) {
    const int pos = e.GetCpFrom_LogX(par, line, lx + e.LeftOffset);
    overLink = pos < line->Length && line->Attrs[pos].Style.Contains(HyperLinkStyle);
  }
  RunMouseHandler([&] { TWPCustomRtfEditPrint::MouseDown(button, shift, lx, ly); });
  if (FFocusOnNextPress)
    return;
  DoSetFocus();
  if (!hasText)
    return;
  if (!shift.Contains(ssShift)) {
    // Both kinds of press go to select_pos, which either raises the link event or marks the
    // double-clicked range.
    if (!FSelecting && (FPressDouble || (OneClickHyperlink && overLink))) {
      select_pos(lx, ly);
      return;
    }
    if (Caret() && Caret()->GetDisabled())
      return;
    if (!FSelecting)
      e.Selecting = false;
    FSelecting = true;
    // A plain press places the cursor without selecting; it becomes the anchor that moves extend.
    e.Mark_Selection(nullptr, nullptr, 0, false, true);
    e.c_pos(lx, ly, false, true);
    SetCaptureControl(this);
    e.CheckCursor();
    e.NewUndolevel();
    // Later moves extend the block from its start, so one is set at the cursor if c_pos left none.
    if (!e.BlockStartPar)
      e.Mark_Selection(e.CPPar, e.CPLine, e.CPPosition, false, false);
  } else if (!(Caret() && Caret()->GetDisabled())) {
    // Shift+press extends an existing block; without a block start there is nothing to continue,
    // and Selecting is off before c_pos runs.
    e.Selecting = e.BlockStartPar != nullptr;
    FSelecting = true;
    SetCaptureControl(this);
    if (TextObjects())
      TextObjects()->HideFrame();
    e.c_pos(lx, ly, true, true);
    e.CheckCursor();
    e.NewUndolevel();
  }
}

void TWPCustomRtfEdit::MouseMove(TShiftState shift, int x, int y)
{
  if (FIgnoreMouse) {
    TWPCustomRtfEditPrint::MouseMove(shift, x, y);
    return;
  }
  TWPRTFTextInput& e = *Memo();
  // Click and DblClick receive no coordinates. Click uses these to find the object under the
  // pointer.
  FMouseX = x;
  FMouseY = y;
  FMouseShift = shift;
  const int lx = e.ScreenToTwip(x);
  const int ly = e.ScreenToTwip(y);

  // Beside the page of the page layouts the pointer is an arrow and only the application hears of it.
  if (GetLayoutMode() == wplayLayout || GetLayoutMode() == wplayFullLayout) {
    // Scrolled by 40 pixels with an X offset of 100, the page starts at -40 + 100 = 60. With a
    // text width of 600 and page areas of 50 each it ends at 60 + 600 + 50 + 25 - 3 = 732.
    const int pageLeft = -e.TwipToScreen(e.LeftOffset) + GetXOffset();
    const int pageRight = pageLeft + e.TextWidthScreen + e.LeftPageArea + e.RightPageArea / 2 - 3;
    if (x < pageLeft || x > pageRight) {
      SetCursor(crArrow);
      RunMouseHandler([&] { TWPCustomRtfEditPrint::MouseMove(shift, x, y); });
      return;
    }
  }

  TTextObj* object = e.EditOptions.Contains(wpObjectSelecting) ? TextObjectAtScreenXY(x, y) : nullptr;
  if (object && OnTextObjectMouseMove) {
    if (auto* obj = dynamic_cast<TWPObject*>(object->Obj)) {
      e.UpdateObjectBoundScreen(obj);
      OnTextObjectMouseMove(this, object, obj, mbLeft, shift, x - obj->Bounds.Left, y - obj->Bounds.Top);
    }
  }

  if (FResizingActive && FResizeCell) {
    // The current width plus the way the pointer went since FResizeX. From a width of 2000 with
    // FResizeX at 3000, a pointer at 3050 gives 2050.
    const int width = CellWidth(e, FResizeCell) + (lx - FResizeX);
    const int gap = e.LayoutX(e.TableList.GetItemGap(static_cast<int>(FResizeCell->Cell->TableNr)));
    // Keeps room for the gap on both sides of the cell; a narrower width is not applied, and
    // FResizeX stays as it was.
    if (width >= 2 * gap) {
      // By default the whole column follows; Ctrl or the one-cell option limits the change to this
      // cell.
      const bool column = !shift.Contains(ssCtrl) && !e.EditOptions.Contains(wpTableOneCellResizing);
      // The cell's width is read anew on each move, so the reference point has to advance with it,
      // or the same distance would be added twice.
      FResizeX += e.Set_CellWidth(FResizeCell, width, column);
    }
    return;
  }

  // While text is being selected or a drag is pending, passing over a column border must neither
  // record a cell nor change the pointer.
  if (!FSelecting && !FDragPending) {
    const bool wasOverBorder = FResizeCell != nullptr;
    if (FindColumnBorder(lx, ly))
      return;
    if (wasOverBorder)
      SetCursor(FTextCursor);
  }

  if (object && e.EditOptions.Contains(wpObjectSelecting) && TextObjectCursor != crDefault)
    SetCursor(TextObjectCursor);

  // The horizontal and vertical ways are added, in layout units: 4 and 2 make 6 and do not start a
  // drag yet, 4 and 3 do.
  if (FDragPending && std::abs(lx - FDragX) + std::abs(ly - FDragY) > 6) {
    // Cleared before BeginDrag, so further moves do not start another drag and MouseUp does not
    // take the release for a click.
    FDragPending = false;
    BeginDrag(true);
  }

  RunMouseHandler([&] { TWPCustomRtfEditPrint::MouseMove(shift, x, y); });
  if (GetWhileScrollEvent())
    SetWhileScrollEvent(false);

  TParagraph* par = nullptr;
  TLine* line = nullptr;
  e.Get_Lin_from_Y(par, line, lx + e.LeftOffset, ly + e.TopOffset);
  int pos = 0;
  if (par && line) {
    pos = e.GetCpFrom_LogX(par, line, lx + e.LeftOffset);
    e.ActivateHotStyle(par, line, pos);
  }
  if (FSelecting)
    e.c_pos(lx, ly, true, true);

  // The selection's arrow comes before the link pointer, and that before the text pointer. Over an
  // object that is neither, the pointer chosen above stays.
  if (DragAndDropSupport && OverMarked(lx, ly))
    SetCursor(crArrow);
  else if (HyperLinkCursor != crDefault && line && line->Attrs && pos < line->Length &&
           line->Attrs[pos].Style.Contains(HyperLinkStyle))
    SetCursor(HyperLinkCursor);
  else if (!object)
    SetCursor(FTextCursor);
}

void TWPCustomRtfEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
  if (FIgnoreMouse) {
    TWPCustomRtfEditPrint::MouseUp(button, shift, x, y);
    return;
  }
  TWPRTFTextInput& e = *Memo();
  const int lx = e.ScreenToTwip(x);
  const int ly = e.ScreenToTwip(y);
  // Closes the undo level opened at the press, reports the change and returns to the text pointer.
  // The rest of the method still runs for this release.
  if (FResizingActive) {
    e.EndUndolevel();
    Changed();
    FResizingActive = false;
    e.TableResizingActive = false;
    FResizeCell = nullptr;
    SetCursor(FTextCursor);
    if (GetCaptureControl() == this)
      SetCaptureControl(nullptr);
  }

  if (OnTextObjectMouseUp) {
    if (TTextObj* object = TextObjectAtScreenXY(x, y))
      if (auto* obj = dynamic_cast<TWPObject*>(object->Obj)) {
        e.UpdateObjectBoundScreen(obj);
        OnTextObjectMouseUp(this, object, obj, button, shift, x - obj->Bounds.Left, y - obj->Bounds.Top);
      }
  }

  bool pressAtPoint = x == FPressX && y == FPressY;
  bool selecting = FSelecting;
  if (DragAndDropSupport && button == mbLeft && FDragPending) {
    FDragPending = false;
    RunMouseHandler([&] { TWPCustomRtfEditPrint::MouseDown(button, shift, lx, ly); });
    // The press on the selection never became a drag: it places the cursor as a click does.
    pressAtPoint = true;
    selecting = true;
  }

  RunMouseHandler([&] { TWPCustomRtfEditPrint::MouseUp(button, shift, x, y); });
  if (FIgnoreMouse || FFocusOnNextPress)
    return;

  // Only a release that ends selecting places the cursor: a double click's range and a press that
  // only focused the control stay as they are.
  if (button == mbLeft && !e.Empty() && selecting) {
    FSelecting = false;
    // A release where the press happened is a click, not a selection, so the highlighted text is
    // given up unless Shift is held.
    if (pressAtPoint && !shift.Contains(ssShift))
      HideSelection();
    if (!(Caret() && Caret()->GetDisabled())) {
      // Released elsewhere the selection follows to the point; at the press point only the cursor
      // moves.
      if (!shift.Contains(ssShift))
        e.c_pos(lx, ly, !pressAtPoint, false);
      e.CheckCursor();
    }
    if (GetCaptureControl() == this)
      SetCaptureControl(nullptr);
  }
  DoEditState();
}

void TWPCustomRtfEdit::Click()
{
  if (FIgnoreMouse)
    return;
  TWPRTFTextInput& e = *Memo();
  TTextObj* textObject =
      e.EditOptions.Contains(wpObjectSelecting) ? TextObjectAtScreenXY(FMouseX, FMouseY) : nullptr;
  auto* obj = textObject ? dynamic_cast<TWPObject*>(textObject->Obj) : nullptr;
  if (!obj) {
    RunMouseHandler([&] { TWPCustomRtfEditPrint::Click(); });
    return;
  }
  FObjectConcerned = obj;
  obj->TextObj = textObject;
  obj->RTFText = &e;
  bool editRequest = false;
  // GetAsyncKeyState is negative while the button is down. The wait starts only after the release;
  // otherwise the first press would be taken for the second.
  if (OnTextObjectEdit && GetAsyncKeyState(PrimaryMouseButton) >= 0) {
    // A second press within 200 ms asks for editing; the wait keeps handling events meanwhile.
    try {
      const uint32_t start = GetTickCount();
      auto waiting = [&] {
        if (GetAsyncKeyState(PrimaryMouseButton) < 0) {
          editRequest = true;
          return false;
        }
        // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
        // 0x10 is 32 ms.
        return GetTickCount() - start < 200;
      };
      if (Application)
        Application->WaitWhile(waiting);
      else
        while (waiting()) {
        }
    } catch (const std::exception&) {
      editRequest = false;
    }
  }
  // An edit request replaces the click event. A click handler that sets ignore ends the method, so
  // the object's own click and the select event do not follow and the double-click limit is not
  // renewed.
  if (editRequest) {
    OnTextObjectEdit(this, textObject, obj, obj->GetEditing());
  } else if (OnTextObjectClick) {
    bool ignore = false;
    OnTextObjectClick(this, textObject, obj, ignore);
    if (ignore)
      return;
  }
  const uint32_t now = GetTickCount();
  // The limit lies 500 ms after the previous object click. With a limit of 10500 and now at 10300
  // the difference is 200 and counts as a double click. The signed cast keeps this right across a
  // counter wrap.
  if (editRequest || static_cast<int32_t>(FObjectDblClickLimit - now) > 0)
    obj->DblClick();
  else
    obj->Click();
  if (OnTextObjectSelect)
    OnTextObjectSelect(this, textObject, obj, e.SelectedObject == obj);
  FObjectDblClickLimit = GetTickCount() + 500;
  FObjectEditing = obj;
}

void TWPCustomRtfEdit::DblClick()
{
  if (FIgnoreMouse)
    return;
  RunMouseHandler([&] {
    TWPCustomRtfEditPrint::DblClick();
    if (OnDblClick)
      OnDblClick(this);
  });
}

// ---------------------------------------------------------------------------------------------
// Word and hyperlink clicks.

void TWPCustomRtfEdit::DoubleClickRange(TLine* line, int pos, int& from, int& to)
{
  // Finds the range [from, to) a double click selects, always within one line. The clicked
  // character decides, tested in this order: object, protected text, field or automatic text,
  // number, and finally a run of word or delimiter characters.
  const char* chars = line->Chars;
  const int n = line->Length;
  const TAttr* attrs = line->Attrs;
  // A click behind the text counts for the last character. An empty line gives 0 to 0, and the
  // return below keeps the arrays from being read.
  pos = std::clamp(pos, 0, std::max(0, n - 1));
  from = pos;
  to = std::min(pos + 1, n);
  if (n == 0)
    return;
  const TAttr* a = attrs ? &attrs[pos] : nullptr;
  if (a && a->Style.Contains(afsIsObject)) {
    return;
  }
  // Within protected text the range still ends at blanks, so a single word is marked and not the
  // whole protected stretch.
  if (a && a->Style.Contains(afsProtected)) {
    auto protectedAt = [&](int i) { return attrs[i].Style.Contains(afsProtected); };
    while (from > 0 && protectedAt(from - 1) && !IsBlank(chars[from - 1]))
      --from;
    while (to < n && protectedAt(to) && !IsBlank(chars[to]))
      ++to;
    return;
  }
  if (a && (a->Style.Contains(afsIsInsertpoint) || a->Style.Contains(afsAutomatic))) {
    // Automatic text joins the run whatever its reference; insert points join only with the
    // clicked character's reference, or all of them when that is 0.
    auto inRun = [&](int i) {
      return attrs[i].Style.Contains(afsAutomatic) ||
             (attrs[i].Style.Contains(afsIsInsertpoint) && (a->Reference == 0 || attrs[i].Reference == a->Reference));
    };
    while (from > 0 && inRun(from - 1))
      --from;
    while (to < n && inRun(to))
      ++to;
    // When only field contents may be edited, the bounding insert points are left out. A run from
    // 5 to 10 with one at each end becomes 6 to 9.
    if (Memo()->ProtectedProp.Contains(ppAllExceptForEditFields)) {
      if (from < to && attrs[from].Style.Contains(afsIsInsertpoint))
        ++from;
      if (to > from && attrs[to - 1].Style.Contains(afsIsInsertpoint))
        --to;
    }
    return;
  }
  // To the left everything up to a blank is taken, so signs before the number come along. A click
  // on a digit in "$1,234.50." gives 0 to 9: the comma and first full stop have digits behind
  // them, the last full stop does not.
  if (IsDigit(chars[pos])) {
    while (from > 0 && !IsBlank(chars[from - 1]))
      --from;
    to = pos;
    while (to < n && !EndsNumber(chars[to])) {
      // A full stop or comma belongs to the number only when a digit follows it.
      if ((chars[to] == '.' || chars[to] == ',') && !(to + 1 < n && IsDigit(chars[to + 1])))
        break;
      ++to;
    }
    return;
  }
  const bool delimiter = IsWordDelimiter(chars[pos]);
  // Blanks and other delimiters form separate runs. In "end.  Next", with both counted as
  // delimiters, a click on the first space marks 4 to 6, the two spaces, without the full stop.
  while (from > 0 && IsWordDelimiter(chars[from - 1]) == delimiter && !(delimiter && !IsBlank(chars[from - 1]) != !IsBlank(chars[pos])))
    --from;
  while (to < n && IsWordDelimiter(chars[to]) == delimiter && !(delimiter && !IsBlank(chars[to]) != !IsBlank(chars[pos])))
    ++to;
}

bool TWPCustomRtfEdit::select_pos(int x, int y)
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  // The return value is true only if a link event was raised. On the other ways out the method has
  // placed the cursor, marked a range or merely taken the capture, and returns false.
  e.Get_Lin_from_Y(par, line, x + e.LeftOffset, y + e.TopOffset);
  if (!par || !line)
    return false;
  const int c = e.GetCpFrom_LogX(par, line, x + e.LeftOffset);
  if (c < line->Length && line->Attrs && line->Attrs[c].Style.Contains(HyperLinkStyle)) {
    AnsiString text, target;
    if (InternReadHyperlink(c, par, line, text, target)) {
      // The link's place is stored before the event, while par and line still match the click; the
      // handler may change the text.
      FLinkPar = par;
      FLinkLine = line;
      FLinkPos = c;
      FLinkReference = line->Attrs[c].Reference;
      FLinkX = x;
      FLinkY = y;
      DoHyperLinkEvent(text, target, e.GetLineNumber());
      return true;
    }
  }
  const bool outsideEditArea =
      e.ProtectedProp.Contains(ppAllExceptForEditFields) && e.c_PosInEditArea(par, line, c) == 0;
  // A single press behind the line's end, after an earlier link click, takes the capture and
  // begins selecting but leaves the cursor and the block marks alone.
  if (c >= line->Length && OneClickHyperlink && FLinkPar && !FPressDouble) {
    FSelecting = true;
    SetCaptureControl(this);
    return false;
  }
  // No range is marked for a single press, with block marking off, or outside the editable fields;
  // it then works like a plain press and sets the anchor for a selection.
  if (e.NoBlockMarking || !FPressDouble || outsideEditArea) {
    e.Mark_Selection(nullptr, nullptr, 0, false, true);
    e.c_pos(x, y, false, true);
    e.Mark_Selection(e.CPPar, e.CPLine, e.CPPosition, false, false);
    FSelecting = true;
    SetCaptureControl(this);
    if (FObjectEditing)
      FObjectEditing->OnExit();
    return false;
  }
  int from = 0, to = 0;
  DoubleClickRange(line, c, from, to);
  // The block runs from the range's start to its end, and the cursor goes to the end. FSelecting
  // is not set here, so the following release leaves the range marked.
  e.Mark_Selection(par, line, from, false, true);
  e.Mark_Selection(par, line, to, true, true);
  PlaceCursor(par, line, to);
  return false;
}

bool TWPCustomRtfEdit::DoMouseDownRight(TParagraph* par, TLine* line, int pos, TShiftState shift, int x, int y)
{
  // Offers the word at the position to the OnMouseDownRight handler and applies what it changed.
  // True means the handler was called, not that anything changed; KeyDown uses this to mark the
  // menu key as used.
  if (!OnMouseDownRight || !par || !line)
    return false;
  TWPRTFTextInput& e = *Memo();
  const int n = line->Length;
  int start = std::clamp(pos, 0, n);
  // In "see the cat" position 5 gives start 4 and end 7, the word "the". Between two delimiters
  // start and end coincide, and the handler gets an empty word.
  while (start > 0 && !IsWordDelimiter(line->Chars[start - 1]))
    --start;
  // An insert point in front of the word is not part of it and must not be replaced with it.
  if (start < n && line->Attrs && line->Attrs[start].Style.Contains(afsIsInsertpoint))
    ++start;
  int end = start;
  while (end < n && !IsWordDelimiter(line->Chars[end]))
    ++end;
  const int len = end - start;
  const AnsiString word(line->Chars + start, static_cast<size_t>(len));
  const TAttr attr = line->Attrs && start < n ? line->Attrs[start] : e.ActAttr;
  int flat = 0, lineNr = 0, parNr = 0, posInPar = 0;
  e.InternGetPosition(flat, lineNr, parNr, posInPar, par, line, start);
  // The handler works on copies, and comparing them with the originals afterwards shows what it
  // changed. It must leave par and line in place, as both are used again.
  AnsiString text = word;
  TAttr atr = attr;
  OnMouseDownRight(this, mbRight, shift, x, y, flat, len, text, atr);
  const int offset = OffsetInPar(par, line, start);
  if (text != word) {
    SetModified(true);
    // The block marks hold positions in this paragraph that the replacement would make wrong.
    if (e.BlockStartPar == par || e.BlockEndPar == par)
      e.Mark_Selection(nullptr, nullptr, 0, false, true);
    // The old word goes first, so the new one can take the same offset. An empty replacement
    // simply deletes the word, and a changed attribute travels with the inserted text.
    e.DeleteTextAt(par, offset, len);
    // The handler's whole text goes in; cut at 255 characters, a longer replacement would lose its end.
    if (!text.empty())
      e.InsertTextAt(par, offset, text.c_str(), &atr);
    e.InitializePar(par);
    e.ReformatPar(par);
    e.Set_TopOffset(nullptr);
    e.Repaint();
  } else if (!SameLook(atr, attr) && len > 0) {
    // Reached when the word itself is unchanged but its look is not; an empty word has no
    // characters to carry the attribute.
    e.ChangeAttrAt(par, offset, len, &atr);
    par->Prop.Include(paprMustReformat);
    Refresh();
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Drag and drop.

void TWPCustomRtfEdit::DoDragOver(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept)
{
  TWPRTFTextInput& e = *Memo();
  const int lx = e.ScreenToTwip(x);
  const int ly = e.ScreenToTwip(y);
  if (DragAndDropSupport) {
    accept = !e.ReadOnly && Changing();
    // Moves the cursor along with the pointer, so the protection test that follows concerns the
    // place where the drop would land.
    if (accept)
      accept = e.c_pos(lx, ly, false, false);
    if (accept && e.CPPar && e.CPLine)
      accept = !e.IsProtected(e.CPPar, e.CPLine, e.CPPosition);
  }
  // Runs last and gets accept by reference, so the handler has the final word. With drag and drop
  // support off, it alone can alter what the caller passed in.
  if (OnDragOver)
    OnDragOver(sender, source, lx, ly, state, accept);
  FDragOverAccepted = accept && state != dsDragLeave;
  if (FDragOverAccepted)
    DoPaintEnd();
}

void TWPCustomRtfEdit::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
  DoDragOver(this, source, x, y, state, accept);
}

void TWPCustomRtfEdit::DragDrop(TObject* source, int x, int y)
{
  DoDragDrop(this, source, x, y);
}

bool TWPCustomRtfEdit::ReadAtCursor(const AnsiString& data, bool rtf)
{
  TWPRTFTextInput& e = *Memo();
  WPRegisterReadersAndWriters();
  const AnsiString className = rtf ? DefaultReaderWriter.RTFReader : DefaultReaderWriter.TextReader;
  // The class is looked up by name, hence the registration before it. If it is not found or is not
  // a text reader, nothing is read and the result is false.
  TClass cls = GetClass(className);
  if (!cls || !cls->InheritsFrom(TWPCustomTextReader::StaticClass()))
    return false;
  TMemoryStream stream;
  stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  // The reader finds four zero bytes behind the data, so the stream is four bytes longer than the
  // text.
  const char zeros[4] = {};
  stream.WriteBuffer(zeros, 4);
  stream.SetPosition(0);
  // These three settings hold for this one load and are restored even if it throws.
  TRestoreOnExit<AnsiString> format(e.TextLoadFormat, rtf ? "RTF" : "ANSI");
  TRestoreOnExit<bool> insert(e.IOSwitches.InsertMode, true);
  TRestoreOnExit<bool> ignoreAssigned(e.IOSwitches.IgnoreAssignedReaderWriter, true);
  e.LoadFromStream(stream);
  return true;
}

void TWPCustomRtfEdit::DropOwnSelection(bool copy)
{
  TWPRTFTextInput& e = *Memo();
  int selStart = 0, selLength = 0;
  if (!e.GetSelPosLen(selStart, selLength) || selLength <= 0)
    return;
  bool doIt = true;
  // The copy handler can veto the whole drop before anything has changed.
  if (OnBeforeCopyEvent)
    OnBeforeCopyEvent(this, doIt);
  if (!doIt || !e.CPPar || !e.CPLine || e.IsProtected(e.CPPar, e.CPLine, e.CPPosition))
    return;
  WPRegisterReadersAndWriters();
  // Checked before the selection is deleted: without this reader ReadAtCursor would insert
  // nothing, and the moved text would be lost.
  if (!GetClass(DefaultReaderWriter.RTFReader))
    return;
  // Kept as a flat position, because the deletion can invalidate the cursor's line and offset.
  int drop = e.GetCPPosition();
  const bool fromCell = WPIsCell(e.BlockOrder ? e.BlockStartPar : e.BlockEndPar);
  TRestoreOnExit<bool> locked(e.UpdateLock, true);
  e.StartUndolevel();
  try {
    TRestoreOnExit<TWPUndoKind> kind(e.UndoKind, wputDragAndDrop);
    TRestoreOnExit<AnsiString> saveFormat(e.TextSaveFormat, "RTF");
    TMemoryStream stream;
    e.SaveSelectionToStream(stream);
    AnsiString data(static_cast<size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    if (!data.empty())
      stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
    // For the length of this insertion the dropped text is announced through OnBeforePasteEvent,
    // as pasted text is; the former callback returns at the end.
    TRestoreOnExit<std::function<void(TObject*, bool&, TParagraph*&)>> inserted(
        e.OnInsertedText, [this](TObject*, bool& accept, TParagraph*& first) {
          if (OnBeforePasteEvent)
            OnBeforePasteEvent(this, accept, first);
        });
    // In overwrite mode the dropped text would otherwise replace the characters at the drop point.
    TRestoreOnExit<bool> inserting(e.Inserting, true);
    if (copy) {
      e.Mark_Selection(nullptr, nullptr, 0, false, true);
    } else {
      // With a selection from 10 and length 5, a drop at 20 moves to 15, one at 12, inside the
      // selection, to 10, and one at 8 stays.
      e.DeleteSelection(false);
      // A drop behind the selection lands where the same text stood before the deletion.
      if (drop >= selStart + selLength)
        drop -= selLength;
      else if (drop > selStart)
        drop = selStart;
    }
    e.SetCPPosition(drop);
    TRestoreOnExit<int> cells(e.ReaderOption, fromCell && !WPIsCell(e.CPPar) ? 1 : e.ReaderOption);
    // Dropped in front of a word, the text gets a separating blank.
    auto whitespace = [](const char* c) {
      // No character at the cursor is treated like a carriage return, so a drop at the text's end
      // gets no blank.
      const auto b = static_cast<uint8_t>(c ? *c : '\r');
      return b == 9 || b == 10 || b == 13 || b == 32 || b == 160;
    };
    // Asked before the insertion, while the cursor still stands in front of the character that
    // will follow the dropped text.
    const bool blankWanted = !ClipboardOptions.Contains(wpcoDontAutoAppendSpace) && !whitespace(CPChar());
    ReadAtCursor(data, true);
    // Steps back to see how the inserted text ends, then forward again. "big" dropped in front of
    // "cat" becomes "big cat", while "big " gets no second blank.
    if (blankWanted && CPMoveBack()) {
      const char* last = CPChar();
      const bool lastIsWhitespace = whitespace(last);
      CPMoveNext();
      if (!lastIsWhitespace)
        InputString(" ");
    }
  } catch (...) {
    // Without this the undo level opened above would stay open after a failure.
    e.Repaint();
    e.EndUndolevel();
    throw;
  }
  e.Repaint();
  e.EndUndolevel();
}

void TWPCustomRtfEdit::DoDragDrop(TObject* sender, TObject* source, int x, int y)
{
  TWPRTFTextInput& e = *Memo();
  const int lx = e.ScreenToTwip(x);
  const int ly = e.ScreenToTwip(y);
  // The cursor goes to the drop point first, because the branches below insert at the cursor.
  e.c_pos(lx, ly, false, false);
  SaveForUNDO();
  // Ctrl counts at the moment of the drop, not when the drag began.
  const bool copy = GetKeyState(VK_CONTROL) < 0;
  auto* otherEdit = dynamic_cast<TWPCustomRtfEdit*>(source);
  if (source == this && DragAndDropSupport) {
    DropOwnSelection(copy);
  } else if (otherEdit && DragAndDropSupport && Changing()) {
    TRestoreOnExit<TWPUndoKind> kind(e.UndoKind, wputDragAndDrop);
    e.StartUndolevel();
    try {
      bool doIt = true;
      if (otherEdit->OnBeforeCopyEvent)
        otherEdit->OnBeforeCopyEvent(otherEdit, doIt);
      TWPRTFTextInput& s = *otherEdit->Memo();
      if (doIt && s.Selected()) {
        TMemoryStream stream;
        {
          // The selection is written before the source may delete it, and the source control gets
          // its own save format back as soon as that is done.
          TRestoreOnExit<AnsiString> saveFormat(s.TextSaveFormat, "RTF");
          s.SaveSelectionToStream(stream);
        }
        // The text leaves the other control only with the target's wpMDIDragAndDrop option and
        // without Ctrl. Otherwise it is copied, and only the source's highlight is removed.
        if (e.EditOptions.Contains(wpMDIDragAndDrop) && !copy) {
          s.DeleteSelection(false);
          s.Repaint();
          otherEdit->Changed();
        } else {
          otherEdit->HideSelection();
        }
        AnsiString data(static_cast<size_t>(stream.Size()), '\0');
        stream.SetPosition(0);
        if (!data.empty())
          stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
        ReadAtCursor(data, true);
      }
    } catch (...) {
      e.EndUndolevel();
      throw;
    }
    e.EndUndolevel();
  } else if (auto* control = dynamic_cast<TControl*>(source); control && source != this && DragAndDropSupport &&
                                                             Changing()) {
    const AnsiString& text = control->Text();
    // With a start of 0, rfind compares only the beginning, so text counts as RTF only if it opens
    // with {\rtf.
    ReadAtCursor(text, text.rfind("{\\rtf", 0) == 0);
  } else if (OnDragDrop) {
    // Reached when none of the built-in drops applies, for instance with support switched off or
    // Changing refusing.
    OnDragDrop(sender, source, lx, ly);
  }
  EndDrag(true);
  FDragOverAccepted = false;
  Changed();
  e.ShowCursor();
}

// ---------------------------------------------------------------------------------------------
// Objects.

void TWPCustomRtfEdit::MoveObjectToXY(TTextObj* textObject, int x, int y)
{
  if (!textObject)
    return;
  TWPRTFTextInput& e = *Memo();
  auto* obj = dynamic_cast<TWPObject*>(textObject->Obj);
  e.StartUndolevel();
  try {
    LockScreen();
    try {
      // The old bounds are saved before the new position overwrites them.
      e.UndoBufferObjSaveTo(textObject, e.CPPar, wpuSetObjectBounds, wputChangeObject);
      const int ppi = e.ScreenPixelsPerInch > 0 ? e.ScreenPixelsPerInch : 96;
      // There are 1440 twips to an inch, so at 96 pixels per inch 100 pixels become 1500 twips.
      // Negative coordinates are placed at 0.
      textObject->PositionX = MulDiv(std::max(0, x), 1440, ppi);
      textObject->PositionY = MulDiv(std::max(0, y), 1440, ppi);
      // The anchor goes to the paragraph at the object's height.
      const int objectY = e.LayoutY(textObject->PositionY);
      TParagraph* anchor = e.FirstPar();
      // Stops at the last paragraph that begins at or above the object. With tops at 0, 300 and
      // 800, an object at 500 is anchored in the second.
      while (anchor && anchor->Next && anchor->Next->FirstLine && anchor->Next->FirstLine->Top <= objectY)
        anchor = anchor->Next;
      if (anchor && TextObjects()) {
        const int number = e.ObjReferenceList.FindReference(textObject);
        // If the object is known and the anchor does not hold its reference yet, the reference is
        // removed from the other paragraphs and set at the anchor's start, so that it is not
        // anchored twice.
        if (number > 0 && TextObjects()->ReferenceCheckInPar(anchor, number) < 0) {
          for (TParagraph* p = e.FirstPar(); p; p = p->Next)
            if (p != anchor && TextObjects()->ReferenceCheckInPar(p, number) >= 0)
              TextObjects()->ReferenceDeleteInPar(p, number);
          TextObjects()->ReferenceSetInPar(anchor, number, 0, false, false);
        }
        // Until here PositionY is measured from the top of the document; now it becomes the
        // distance from the anchor paragraph.
        if (anchor->FirstLine)
          textObject->PositionY -= e.ScreenToTwip(0) + MulDiv(anchor->FirstLine->Top, 1440, ppi);
      }
      Refresh();
      e.ReformatVisible();
    } catch (...) {
      // The screen lock is undone first, then the outer handler reports the move and closes the
      // undo level, the reverse of the order in which they were opened.
      UnLockScreen(false);
      throw;
    }
    UnLockScreen(false);
  } catch (...) {
    if (OnTextObjectMove)
      OnTextObjectMove(this, textObject, obj);
    e.EndUndolevel();
    throw;
  }
  if (OnTextObjectMove)
    OnTextObjectMove(this, textObject, obj);
  e.Repaint();
  Changed();
  e.EndUndolevel();
}

void TWPCustomRtfEdit::MoveObjectTo(TTextObj* textObject, TParagraph* par, int pos)
{
  if (!textObject || !par || !TextObjects())
    return;
  TWPRTFTextInput& e = *Memo();
  e.StartUndolevel();
  const int number = e.ObjReferenceList.FindReference(textObject);
  if (number > 0) {
    // Negative when the reference is not in this paragraph. It then has to be removed from the
    // paragraph that holds it before it can be set here.
    const int at = TextObjects()->ReferenceCheckInPar(par, number);
    if (at != pos) {
      if (at < 0) {
        for (TParagraph* p = e.FirstPar(); p; p = p->Next)
          if (p != par && TextObjects()->ReferenceCheckInPar(p, number) >= 0) {
            TextObjects()->ReferenceDeleteInPar(p, number);
            break;
          }
        TextObjects()->ReferenceSetInPar(par, number, pos, false, false);
      } else {
        TextObjects()->ReferenceDeleteInPar(par, number);
        // Removing the reference shifts what follows it by one. From 3 to 8 it is therefore set at
        // 7, while from 8 to 3 the target stays 3.
        TextObjects()->ReferenceSetInPar(par, number, at < pos ? pos - 1 : pos, false, false);
      }
      e.InitializePar(par);
      e.ReformatPar(par);
      Refresh();
    }
  }
  if (OnTextObjectMove)
    OnTextObjectMove(this, textObject, dynamic_cast<TWPObject*>(textObject->Obj));
  e.EndUndolevel();
}

void TWPCustomRtfEdit::LoadLinkedObject(TWPObject* obj)
{
  TWPRTFTextInput& e = *Memo();
  bool loaded = false;
  auto* image = dynamic_cast<TWPOImageObject*>(obj);
  // The sources are tried in order: the bitmap handler for images, the stream event, then files.
  // If either handler took part, no file is searched, even when it delivered nothing.
  if (OnHTMLBitmapRequest && image) {
    TGraphic* graphic = nullptr;
    try {
      OnHTMLBitmapRequest(this, obj->StreamName, graphic);
      if (graphic) {
        // The handler gives the graphic away: it is deleted at the end of this block, also when
        // the throw below leaves it.
        std::unique_ptr<TGraphic> owned(graphic);
        // The exception is caught just below, so a picture of another kind leads on to the stream
        // event instead of ending the load.
        if (!dynamic_cast<TBitmap*>(graphic))
          throw Exception(WPLoadStr(meUseOnlyBitmaps));
        image->SetPicture(graphic);
        loaded = true;
      }
    } catch (const Exception&) {
      // A picture of another kind is not used.
    }
    if (!loaded && OnTextObjectLoadStreamEvent) {
      bool done = false;
      OnTextObjectLoadStreamEvent(obj, obj->StreamName, wobLoading, done);
    }
    return;
  }
  if (OnTextObjectLoadStreamEvent) {
    bool done = false;
    OnTextObjectLoadStreamEvent(obj, obj->StreamName, wobLoading, done);
    return;
  }
  try {
    AnsiString found;
    // The first existing file wins: the name as given, then below the HTML path, then beside the
    // last file. The HTML path is joined without a separator, so it must end with one.
    for (const AnsiString& candidate :
         {obj->StreamName, e.HTMLFilePath + obj->StreamName, WPDirectoryOf(e.LastFilePath) + obj->StreamName})
      if (!candidate.empty() && FileExists(candidate)) {
        found = candidate;
        break;
      }
    if (found.empty())
      return;
    obj->LoadFromFile(found);
    // Sizes already set are kept. If either is 0, both are taken from the contents, which keeps
    // width and height in proportion.
    if (obj->GetWidthTW() == 0 || obj->GetHeightTW() == 0) {
      obj->SetWidthTW(obj->ContentsWidth());
      obj->SetHeightTW(obj->ContentsHeight());
      if (TextObjects())
        TextObjects()->UpdateBounds(obj);
    }
  } catch (const std::exception&) {
    // A linked picture that cannot be read stays empty.
  }
}

void TWPCustomRtfEdit::TextObjectCheckProperties(TObject*& obj, bool& callAgain)
{
  // The object knows the variable that holds it: freed meanwhile, it clears it.
  TWPObjectBase* held = dynamic_cast<TWPObjectBase*>(obj);
  // Remembered separately, because held itself becomes null if the object is freed during the
  // calls below.
  const bool isObject = held != nullptr;
  if (held)
    held->BackPointer = &held;
  if (auto* wpobj = dynamic_cast<TWPObject*>(held)) {
    wpobj->OnLoadStream = OnTextObjectLoadStreamEvent;
    FObjectConcerned = wpobj;
    if (!wpobj->DataLoaded() && !wpobj->StreamName.empty())
      LoadLinkedObject(wpobj);
  }
  if (OnTextObjectCheckProperties)
    OnTextObjectCheckProperties(isObject ? held : obj, callAgain);
  // BackPointer refers to a local variable and must be cleared before the method returns. If the
  // object was freed, the caller's pointer becomes null.
  if (isObject) {
    if (held)
      held->BackPointer = nullptr;
    obj = held;
  }
}

bool TWPCustomRtfEdit::CheckObjectProperties(TWPObjectBase*& object, bool& callAgain)
{
  // A TWPObjectBase pointer cannot bind to a TObject*& parameter, so a local one stands in. The
  // caller's pointer comes back null if the object was freed.
  TObject* obj = object;
  TextObjectCheckProperties(obj, callAgain);
  object = dynamic_cast<TWPObjectBase*>(obj);
  return true;
}

// Clears the remembered pointers, which select_pos, for one, would call through later. Only
// addresses are compared, so the object's state does not matter here.
void TWPCustomRtfEdit::ObjectDestroying(TWPObjectBase* object)
{
  if (object == FObjectConcerned)
    FObjectConcerned = nullptr;
  if (object == FObjectEditing)
    FObjectEditing = nullptr;
}

// Translates an event of an object's own control into an editor event: the control's place on the
// screen leads to the text object beneath it. If no object lies there, nothing is fired.
template <class Fire>
void TWPCustomRtfEdit::RelayObjectEvent(TObject* sender, Fire fire)
{
  try {
    auto* control = dynamic_cast<TControl*>(sender);
    if (!control)
      return;
    // The point (1, 1) lies just inside the sender's top left corner, so the search does not
    // depend on where in the control the pointer is.
    const TPoint at = ScreenToClient(control->ClientToScreen(TPoint{1, 1}));
    TTextObj* textObject = TextObjectAtScreenXY(at.X, at.Y);
    auto* object = textObject ? dynamic_cast<TWPObject*>(textObject->Obj) : nullptr;
    if (!object)
      return;
    FObjectConcerned = object;
    fire(textObject, object);
  } catch (const std::exception&) {
    // An object's own events never disturb the editor.
  }
}

// The coordinates are passed on as they came, relative to the sender, while MouseMove works them
// out from the object's bounds.
void TWPCustomRtfEdit::DoTxtObjMouseMove(TObject* sender, TShiftState shift, int x, int y)
{
  if (OnTextObjectMouseMove)
    RelayObjectEvent(sender, [&](TTextObj* textObject, TWPObject* object) {
      OnTextObjectMouseMove(this, textObject, object, mbLeft, shift, x, y);
    });
}

void TWPCustomRtfEdit::DoTxtObjMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)
{
  if (OnTextObjectMouseDown)
    RelayObjectEvent(sender, [&](TTextObj* textObject, TWPObject* object) {
      OnTextObjectMouseDown(this, textObject, object, button, shift, x, y);
    });
}

void TWPCustomRtfEdit::DoTxtObjMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)
{
  if (OnTextObjectMouseUp)
    RelayObjectEvent(sender, [&](TTextObj* textObject, TWPObject* object) {
      OnTextObjectMouseUp(this, textObject, object, button, shift, x, y);
    });
}

void TWPCustomRtfEdit::DoTxtObjClick(TObject* sender)
{
  if (OnTextObjectClick)
    RelayObjectEvent(sender, [&](TTextObj* textObject, TWPObject* object) {
      // The handler's answer is not read here, unlike in Click, where it stops the object's own
      // click.
      bool ignore = true;
      OnTextObjectClick(this, textObject, object, ignore);
    });
}

}  // namespace ampwise
