// Cursor movement, selection marking and edit areas of the editing engine.
#include <algorithm>
#include <climits>

#include "platform/graphics/Region.h"
#include "richtext/engine/WpRtfInp.h"

namespace ampwise {

namespace {

// Moves the cursor of the editing engine through lines, words, pages and table rows, keeps it
// inside edit areas when those are on, and marks the selection. Most moves share one frame:
// BeginMove stores the starting place, c_block_marking fixes the selection's start before the
// cursor leaves it, the move changes CPPar, CPLine and CPPosition, and FinishMove checks the edit
// areas, extends the selection and refreshes the display. DesiredX carries the wanted column
// between vertical moves, and horizontal moves renew it. When the cursor ends outside an edit
// area, the check either moves it into a neighbouring area or puts it back where the move began.
// Mark_Selection holds the two block ends, their order and the selected flag of the lines.
bool IsBlank(char c)
{
  return c == ' ' || c == 9;
}

// The cast keeps the index from going negative for characters above 127 where plain char is
// signed.
bool WordClass(char c)
{
  return WPWordDelimiterArray[static_cast<uint8_t>(c)];
}

// Skips hidden paragraphs, so the cursor does not stop in one. A null argument gives null, as does
// a paragraph with nothing visible before it.
TParagraph* PrevVisible(TParagraph* par)
{
  for (par = par ? par->Prev : nullptr; par && WPParIsHidden(par); par = par->Prev) {
  }
  return par;
}

TParagraph* NextVisible(TParagraph* par)
{
  for (par = par ? par->Next : nullptr; par && WPParIsHidden(par); par = par->Next) {
  }
  return par;
}

// Marks a move as running inside another one for its scope and gives the flag back after it.
class TNestedMove {
public:
  explicit TNestedMove(bool& flag) : FFlag(flag), FWas(flag) { FFlag = true; }
  ~TNestedMove() { FFlag = FWas; }
  TNestedMove(const TNestedMove&) = delete;
  TNestedMove& operator=(const TNestedMove&) = delete;

private:
  bool& FFlag;
  // The earlier value is restored rather than false, so an inner guard that ends does not switch
  // off the flag of a move still running around it.
  bool FWas;
};

// A place in the text that walks character by character over lines and paragraphs. The end of a
// line that has a following line is the same place as that line's start.
struct TPlace {
  TParagraph* Par = nullptr;
  TLine* Line = nullptr;
  // Runs from 0 to Line->Length. At Length there is no character to read, so At returns false
  // there.
  int Pos = 0;

  // The character after the place and its attribute (none on a line without attributes); false at
  // a paragraph's end.
  bool At(uint8_t& ch, const TAttr*& attr) const
  {
    if (Pos >= Line->Length)
      return false;
    ch = static_cast<uint8_t>(Line->Chars[Pos]);
    attr = Line->Attrs ? &Line->Attrs[Pos] : nullptr;
    return true;
  }
  // Steps over the next character (a paragraph end counts as one step); false at the text's end.
  bool Forward()
  {
    // With lines of 5 and 3 characters, a step from position 4 of the first line lands on position
    // 0 of the second, not on position 5 of the first. Code that compares places relies on this
    // single form.
    if (Pos < Line->Length) {
      ++Pos;
      if (Pos >= Line->Length && Line->Next) {
        Line = Line->Next;
        Pos = 0;
      }
      return true;
    }
    // Reached when the place stands at a line's end although lines follow, or on an empty line.
    // Empty lines are passed, as they hold no character to step over.
    for (TLine* l = Line->Next; l; l = l->Next)
      if (l->Length > 0) {
        Line = l;
        Pos = 0;
        return true;
      }
    if (!Par->Next)
      return false;
    Par = Par->Next;
    Line = Par->FirstLine;
    Pos = 0;
    return true;
  }
  // Steps back over the character before the place; false at the text's start.
  bool Backward()
  {
    if (Pos > 0) {
      --Pos;
      return true;
    }
    // Position 0 is the same place as the end of the line above, so the step goes over that line's
    // last character: from the start of a line that follows one of 5 characters, the result is
    // position 4.
    for (TLine* l = Line->Prev; l; l = l->Prev)
      if (l->Length > 0) {
        Line = l;
        Pos = l->Length - 1;
        return true;
      }
    if (!Par->Prev)
      return false;
    Par = Par->Prev;
    Line = Par->FirstLine;
    while (Line->Next)
      Line = Line->Next;
    // Stepping over a paragraph boundary lands behind the last character, where At returns false.
    // Loops that search backward must go on in that case rather than stop.
    Pos = Line->Length;
    return true;
  }
  // The character before the place, in the same paragraph.
  bool Before(uint8_t& ch, const TAttr*& attr) const
  {
    // Works on a copy, so looking back does not move the place itself.
    TPlace p = *this;
    if (p.Pos == 0) {
      TLine* l = p.Line->Prev;
      while (l && l->Length == 0)
        l = l->Prev;
      if (!l)
        return false;
      p.Line = l;
      p.Pos = l->Length;
    }
    --p.Pos;
    return p.At(ch, attr);
  }
};

bool IsDelimiter(uint8_t ch, const TAttr* attr, uint8_t delimiter)
{
  // A delimiter byte counts only when it has an attribute, so on a line without attributes the
  // same byte is plain text.
  return attr && ch == delimiter;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Edit areas.

int TWPRTFTextInput::c_PosInEditArea(TParagraph* par, TLine* line, int pos)
{
  if (!par || !line)
    return 0;
  TPlace place{par, line, std::clamp(pos, 0, static_cast<int>(line->Length))};
  uint8_t ch = 0;
  const TAttr* attr = nullptr;
  const bool hasChar = place.At(ch, attr);
  EditAreaReference = hasChar && attr ? attr->Reference : 0;
  FEditAreaInsertpoint = false;
  // Directly before an opening delimiter the place is still outside that area, so the backward
  // search is not needed.
  if (hasChar && IsDelimiter(ch, attr, WPEditFieldStart))
    return 0;
  // Back to the opening delimiter without meeting a closing one.
  TPlace back = place;
  bool inside = false;
  bool first = true;
  bool rightAfterStart = false;
  while (back.Backward()) {
    uint8_t c = 0;
    const TAttr* a = nullptr;
    if (!back.At(c, a)) {
      first = false;
      continue;
    }
    // Meeting a closing delimiter first means that the nearest area behind the place has already
    // ended.
    if (IsDelimiter(c, a, WPEditFieldEnd))
      break;
    if (IsDelimiter(c, a, WPEditFieldStart)) {
      inside = true;
      // first is still true only if the very first step back met the opening delimiter, with no
      // character or paragraph end between.
      rightAfterStart = first;
      EditAreaReference = a->Reference;
      FEditAreaInsertpoint = a->Style.Contains(afsIsInsertpoint);
      break;
    }
    first = false;
  }
  if (!inside)
    return 0;
  int result = rightAfterStart ? 1 : 4;
  if (hasChar && IsDelimiter(ch, attr, WPEditFieldEnd)) {
    result |= 2;
    // The closing delimiter is never overwritten.
    Inserting = true;
  }
  return result;
}

int TWPRTFTextInput::c_InEditArea()
{
  return c_PosInEditArea(CPPar, CPLine, CPPosition);
}

// Returns 1 when the selection's start and the cursor lie between the same pair of delimiters.
// Without a block start it falls back to testing the cursor alone.
int TWPRTFTextInput::c_BlockInEditArea()
{
  if (!BlockStartPar || !BlockStartLine || !CPPar)
    return c_InEditArea() != 0 ? 1 : 0;
  TPlace place{BlockStartPar, BlockStartLine, std::clamp(BlockStartPos, 0, static_cast<int>(BlockStartLine->Length))};
  uint8_t c = 0;
  const TAttr* a = nullptr;
  // Back to the opening delimiter.
  bool found = false;
  while (place.Backward()) {
    if (!place.At(c, a))
      continue;
    if (IsDelimiter(c, a, WPEditFieldEnd))
      return 0;
    if (IsDelimiter(c, a, WPEditFieldStart)) {
      found = true;
      place.Forward();
      break;
    }
  }
  if (!found)
    return 0;
  // On to the next delimiter; the cursor must come on the way.
  TPlace cursor{CPPar, CPLine, CPPosition};
  // Forward leaves a line's end for the start of the next line, so a cursor kept at the end of a
  // line with a successor would not be matched by the walk below. Position 5 of a 5 character line
  // becomes position 0 of the next.
  if (cursor.Line->Next && cursor.Pos >= cursor.Line->Length && cursor.Line->Length > 0) {
    cursor.Line = cursor.Line->Next;
    cursor.Pos = 0;
  }
  while (true) {
    // The cursor is compared before the delimiter is tested, so a cursor directly before the
    // closing delimiter still counts as inside.
    if (place.Par == cursor.Par && place.Line == cursor.Line && place.Pos == cursor.Pos)
      return 1;
    if (place.At(c, a) && (IsDelimiter(c, a, WPEditFieldEnd) || IsDelimiter(c, a, WPEditFieldStart)))
      return 0;
    if (!place.Forward())
      return 0;
  }
}

// Remembers where a move begins. With check set, a move that leaves the areas may go on to a
// neighbouring one in the given direction; without it, the cursor is simply put back.
void TWPRTFTextInput::c_EditAreaStore(bool forward, bool check)
{
  FStorePar = CPPar;
  FStoreLine = CPLine;
  FStorePos = CPPosition;
  FStoreForward = forward;
  FStoreCheck = check;
}

// True means the cursor may stay where the move left it. False means that this method has already
// moved it, either into another area or back to the stored place, so the caller must not extend
// the selection to the place it had aimed for.
bool TWPRTFTextInput::c_EditAreaCheck()
{
  if (!EditAreasOn())
    return true;
  const bool selecting = Selecting && BlockStartPar && BlockEndPar;
  if (selecting ? c_BlockInEditArea() != 0 : c_InEditArea() != 0)
    return true;
  // The search begins at the stored place, not at the place the move reached, so the area found is
  // the next one seen from where the move started.
  if (FStoreCheck) {
    const int found = FStoreForward ? c_NextEditArea(FStorePar, FStoreLine, FStorePos)
                                    : c_PrevEditArea(FStorePar, FStoreLine, FStorePos);
    if (found > 0)
      return false;
  }
  if (FStorePar && FStoreLine) {
    CPPar = FStorePar;
    CPLine = FStoreLine;
    CPPosition = std::clamp(FStorePos, 0, static_cast<int>(FStoreLine->Length));
  }
  return false;
}

// Puts the cursor directly behind the next opening delimiter and returns 1, or returns -1 and
// leaves the cursor alone. A null paragraph starts the search at the beginning of the text.
int TWPRTFTextInput::c_NextEditArea(TParagraph* par, TLine* line, int pos)
{
  if (!par) {
    par = FirstPar();
    line = par ? par->FirstLine : nullptr;
    pos = 0;
  }
  if (!par || !line)
    return -1;
  TPlace place{par, line, std::clamp(pos, 0, static_cast<int>(line->Length))};
  uint8_t c = 0;
  const TAttr* a = nullptr;
  // From inside an area the walk first goes to that area's closing delimiter, so the search for an
  // opening one begins after the current area's content.
  if (c_PosInEditArea(par, line, place.Pos) != 0) {
    while (!(place.At(c, a) && IsDelimiter(c, a, WPEditFieldEnd)))
      if (!place.Forward())
        return -1;
  }
  while (!(place.At(c, a) && IsDelimiter(c, a, WPEditFieldStart)))
    if (!place.Forward())
      return -1;
  // Only the position is raised, so the cursor stays on the delimiter's line even when the
  // delimiter is the last character there.
  ++place.Pos;
  CPPar = place.Par;
  CPLine = place.Line;
  CPPosition = place.Pos;
  ShowCursor();
  return 1;
}

// The counterpart of c_NextEditArea: it searches backward, from the end of the text for a null
// paragraph, and leaves the cursor directly before the closing delimiter, that is at the end of
// the area found.
int TWPRTFTextInput::c_PrevEditArea(TParagraph* par, TLine* line, int pos)
{
  if (!par) {
    par = FirstPar();
    while (par && par->Next)
      par = par->Next;
    line = par ? Get_LastLine(par) : nullptr;
    pos = line ? line->Length : 0;
  }
  if (!par || !line)
    return -1;
  TPlace place{par, line, std::clamp(pos, 0, static_cast<int>(line->Length))};
  uint8_t c = 0;
  const TAttr* a = nullptr;
  if (c_PosInEditArea(par, line, place.Pos) != 0) {
    do {
      if (!place.Backward())
        return -1;
    } while (!(place.At(c, a) && IsDelimiter(c, a, WPEditFieldStart)));
  }
  // Steps before it tests, because the character after the starting place lies ahead of the cursor
  // and must not count as an area behind it.
  do {
    if (!place.Backward())
      return -1;
  } while (!(place.At(c, a) && IsDelimiter(c, a, WPEditFieldEnd)));
  CPPar = place.Par;
  CPLine = place.Line;
  CPPosition = place.Pos;
  ShowCursor();
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The frame of every movement.

bool TWPRTFTextInput::BeginMove(bool forward)
{
  // c_left, c_right and the word moves call c_up or c_down part of the way through. Storing again
  // there would replace the place and direction of the outer move, and a failed check would then
  // put the cursor back to a halfway place.
  if (!FNestedMove)
    c_EditAreaStore(forward, true);
  InputRunning = false;
  if (PaintMode.Contains(prNoCursor) || !CPPar || !CPLine)
    return false;
  ReSpellCheckPar(true);
  return true;
}

void TWPRTFTextInput::FinishMove(bool extend, bool showCursor)
{
  // A vertical move finds its position by x and can land between the two bytes of a double byte
  // character; going back one puts the cursor before the whole character.
  if (CPLine && CPLine->Attrs && CPPosition > 0 && CPPosition < CPLine->Length &&
      CPLine->Attrs[CPPosition].Style.Contains(afsDBCSTwo))
    --CPPosition;
  if (!c_EditAreaCheck()) {
    ShowCursor();
    return;
  }
  // Comes after the area check, so the selection's end is set to a cursor place that has been
  // accepted.
  if (extend)
    Mark_Selection(CPPar, CPLine, CPPosition, true, true);
  GetCharAttr();
  if (showCursor) {
    ShowCursor();
  } else {
    Calc_CursorYH();
    NotifyCursorMoved();
  }
  UpdateGUI(2);
}

// Must run before the cursor moves, as the current cursor becomes the start of a new selection. If
// the cursor stands at the existing block end, that selection is continued: with 3 to 7 marked and
// the cursor at 7, a step right extends it to 3 to 8. Otherwise marking starts anew at the cursor.
void TWPRTFTextInput::c_block_marking(bool extend)
{
  if (!extend) {
    Selecting = false;
    return;
  }
  if (BlockEndPar == CPPar && BlockEndLine == CPLine && BlockEndPos == CPPosition)
    Selecting = true;
  if (!Selecting) {
    Mark_Selection(CPPar, CPLine, CPPosition, false, true);
    Selecting = true;
  }
}

bool TWPRTFTextInput::IsFirstLineOfText() const
{
  return CPLine == CPPar->FirstLine && !PrevVisible(CPPar);
}

bool TWPRTFTextInput::IsLastLineOfText() const
{
  return !CPLine->Next && !NextVisible(CPPar);
}

// Gives the last position on the line before a step right changes lines. With a following line,
// position Length is that line's start, so a line of 10 characters gives 9; a paragraph's last
// line gives 10.
int TWPRTFTextInput::LineEnd(const TLine* line) const
{
  return line->Next && line->Length > 0 ? line->Length - 1 : line->Length;
}

bool TWPRTFTextInput::ZeroWidthAt(const TLine* line, int pos) const
{
  if (!line->Attrs || pos < 0 || pos >= line->Length)
    return false;
  return line->Attrs[pos].Width == 0 || (DBCSMode.Contains(wpdb_Enabled) && line->Attrs[pos].Style.Contains(afsDBCSTwo));
}

// Changes CPPar and CPLine but not CPPosition, which may then lie beyond the new line's length, so
// callers set or limit it afterwards. At the first visible line it returns false and moves
// nothing.
bool TWPRTFTextInput::StepUp()
{
  if (CPLine->Prev) {
    CPLine = CPLine->Prev;
    return true;
  }
  TParagraph* prev = PrevVisible(CPPar);
  if (!prev)
    return false;
  CPPar = prev;
  CPLine = Get_LastLine(prev);
  return true;
}

bool TWPRTFTextInput::StepDown()
{
  if (CPLine->Next) {
    CPLine = CPLine->Next;
    return true;
  }
  TParagraph* next = NextVisible(CPPar);
  if (!next)
    return false;
  CPPar = next;
  CPLine = next->FirstLine;
  return true;
}

bool TWPRTFTextInput::HandOverAllowed() const
{
  return EditBoxModes.Contains(wpemCheckCursorMovement);
}

// ---------------------------------------------------------------------------------------------
// Single movements.

bool TWPRTFTextInput::RowMove(bool up, bool tableRows)
{
  if (!tableRows || !EditOptions.Contains(wpSpreadsheetCursorMovement) || !CPPar->Prop.Contains(paprIsTable))
    return false;
  if (up ? CPLine != CPPar->FirstLine : CPLine->Next != nullptr)
    return false;
  return MoveOneRow(up);
}

void TWPRTFTextInput::c_up(int count, bool extend, bool showCursor, bool tableRows)
{
  if (!BeginMove(false))
    return;
  c_block_marking(extend);
  for (int i = 0; i < count; ++i) {
    // A true result from HandOver ends the whole move at once, without FinishMove.
    if (HandOverAllowed() && IsFirstLineOfText() && HandOver(true, 0))
      return;
    if (RowMove(true, tableRows))
      continue;
    if (!StepUp())
      break;
  }
  // DesiredX is read but not changed, so moving through a short line and on to a longer one
  // returns to the wanted column.
  CPPosition = std::clamp(GetCpFrom_LogX(CPPar, CPLine, DesiredX), 0, static_cast<int>(CPLine->Length));
  FinishMove(extend, showCursor);
}

void TWPRTFTextInput::c_down(int count, bool extend, bool showCursor, bool tableRows)
{
  if (!BeginMove(true))
    return;
  c_block_marking(extend);
  TLine* before = CPLine;
  // Taken before the move: the view is scrolled below only if some part of the old line was in it.
  // With TopOffset 1000, a line at 900 of height 300 counts, as it ends at 1200.
  const bool wasVisible = static_cast<int64_t>(before->Top) + before->Height > TopOffset &&
                          before->Top < static_cast<int64_t>(TopOffset) + VisibleHeightLayout;
  bool rowMoved = false;
  for (int i = 0; i < count; ++i) {
    if (HandOverAllowed() && IsLastLineOfText() && HandOver(false, 0))
      return;
    rowMoved = RowMove(false, tableRows);
    if (rowMoved)
      continue;
    if (!StepDown())
      break;
  }
  // A row move down keeps the place it chose in the cell.
  if (!rowMoved)
    CPPosition = std::clamp(GetCpFrom_LogX(CPPar, CPLine, DesiredX), 0, static_cast<int>(CPLine->Length));
  if (showCursor && wasVisible && VisibleHeightLayout > 0) {
    // In the page views the area below a page's last line is the rest of the page with its bottom
    // margin: showing it would scroll the lines above the cursor out of the view.
    const int below = LayoutMargins.Contains(wpmaBottom) ? 0 : CPLine->LayoutValues[1];
    // Scrolls by just what is missing. With below 0, a line at 5000 of height 300 in a view from 0
    // to 5100 hangs over by 200, so TopOffset becomes 200. The sums use 64 bits so that large
    // layout values do not overflow.
    const int64_t overhang = static_cast<int64_t>(CPLine->Top) + CPLine->Height + below -
                             (static_cast<int64_t>(TopOffset) + VisibleHeightLayout);
    if (overhang > 0) {
      TopOffset = static_cast<int>(std::min<int64_t>(INT_MAX / 2, TopOffset + overhang));
      Repaint();
    }
  }
  FinishMove(extend, showCursor);
}

void TWPRTFTextInput::c_left(int count, bool extend, bool showCursor)
{
  if (!BeginMove(false))
    return;
  TNestedMove nested(FNestedMove);
  c_block_marking(extend);
  for (int i = 0; i < count; ++i) {
    if (CPPosition == 0 && IsFirstLineOfText() && HandOverAllowed() && HandOver(true, 0))
      return;
    if (CPPosition == 0 && !IsFirstLineOfText()) {
      // At the start of a cell the cursor goes to the end of the paragraph before it, set directly
      // rather than found through DesiredX.
      if (CPPar->Prop.Contains(paprIsTable) && CPLine == CPPar->FirstLine && CPPar->Prev) {
        CPPar = CPPar->Prev;
        CPLine = Get_LastLine(CPPar);
        CPPosition = CPLine->Length;
        if (showCursor)
          ShowCursor();
      } else {
        // The largest x makes c_up look for the far right of the line above. The real column is
        // worked out again before FinishMove.
        DesiredX = INT_MAX;
        c_up(1, extend, showCursor, false);
      }
      // Changing lines ends the move, whatever is left of count.
      break;
    }
    // At the very start of the text there is nowhere to go back to, so the cursor moves forward
    // past leading characters without width and stands at the first one with width.
    if (CPPosition == 0) {
      while (CPPosition < CPLine->Length && ZeroWidthAt(CPLine, CPPosition))
        ++CPPosition;
      break;
    }
    --CPPosition;
    // Characters without width are passed in the same step.
    if (!ProgrammaticInput)
      while (CPPosition > 0 && ZeroWidthAt(CPLine, CPPosition))
        --CPPosition;
  }
  DesiredX = GetXFromCP_Log(CPPar, CPLine, CPPosition);
  FinishMove(extend, showCursor);
}

void TWPRTFTextInput::c_right(int count, bool extend, bool showCursor)
{
  if (!BeginMove(true))
    return;
  TNestedMove nested(FNestedMove);
  c_block_marking(extend);
  for (int i = 0; i < count; ++i) {
    const bool lastOfText = IsLastLineOfText();
    if (lastOfText && CPPosition >= CPLine->Length && HandOverAllowed() && HandOver(false, 0))
      return;
    const int end = LineEnd(CPLine);
    // A hyphenated line has one more stop, behind its last character. On such a line of 8
    // characters a step from 7 goes to 8, and the next step goes to the line below.
    if (CPPosition == end && CPLine->Next && CPLine->State.Contains(listHypenate)) {
      CPPosition = CPLine->Length;
    } else if (CPPosition < end || lastOfText) {
      CPPosition = std::min<int>(CPPosition + 1, CPLine->Length);
      // Characters without width are passed in the same step (trail bytes not while typing).
      while (CPPosition < CPLine->Length && CPLine->Attrs && !ProgrammaticInput &&
             (CPLine->Attrs[CPPosition - 1].Width == 0 ||
              (!InputRunning && DBCSMode.Contains(wpdb_Enabled) &&
               CPLine->Attrs[CPPosition].Style.Contains(afsDBCSTwo))))
        ++CPPosition;
    } else {
      if (!(CPPar->Prop.Contains(paprIsLeftPar) && !CPLine->Next))
        DesiredX = 0;
      c_down(1, extend, showCursor, false);
      // c_down chose a position from DesiredX; a step right over a line's end must arrive at the
      // start of the new line.
      CPPosition = 0;
    }
    if (showCursor)
      ShowCursor();
  }
  // At the start of a line that continues a paragraph DesiredX keeps the value it had, instead of
  // being measured from the cursor.
  if (CPPosition > 0 || !CPLine->Prev)
    DesiredX = GetXFromCP_Log(CPPar, CPLine, CPPosition);
  FinishMove(extend, showCursor);
}

void TWPRTFTextInput::c_wordleft(int count, bool extend, bool showCursor)
{
  // Leaves before BeginMove, so at the start of the text neither the stored place nor the
  // selection state changes.
  if (CPPar && CPPosition == 0 && IsFirstLineOfText())
    return;
  if (!BeginMove(false))
    return;
  TNestedMove nested(FNestedMove);
  c_block_marking(extend);
  for (int i = 0; i < count; ++i) {
    if (CPPosition > 0 || IsFirstLineOfText()) {
      const char* chars = CPLine->Chars;
      // Passes the blanks first and then one run of characters of the same class. In "foo bar  "
      // from the end, the blanks bring the cursor to 7 and the run "bar" to 4. A change of class
      // inside a word also ends the run.
      while (CPPosition > 0 && IsBlank(chars[CPPosition - 1]))
        --CPPosition;
      if (CPPosition > 0) {
        const bool cls = WordClass(chars[CPPosition - 1]);
        while (CPPosition > 0 && !IsBlank(chars[CPPosition - 1]) && WordClass(chars[CPPosition - 1]) == cls)
          --CPPosition;
      }
    } else {
      // From a line's start the word move goes to the end of the line above, and that uses up one
      // of count.
      DesiredX = INT_MAX;
      c_up(1, extend, showCursor, false);
    }
  }
  DesiredX = GetXFromCP_Log(CPPar, CPLine, CPPosition);
  FinishMove(extend, showCursor);
}

void TWPRTFTextInput::c_wordright(int count, bool extend, bool showCursor)
{
  if (!BeginMove(true))
    return;
  TNestedMove nested(FNestedMove);
  c_block_marking(extend);
  for (int i = 0; i < count; ++i) {
    // At a line's end the move goes to the start of the next line and stops there, even if count
    // is not used up.
    if (CPPosition >= LineEnd(CPLine) && !IsLastLineOfText() && (CPLine->Next || CPPosition >= CPLine->Length)) {
      CPPosition = 0;
      DesiredX = 0;
      c_down(1, extend, showCursor, false);
      CPPosition = 0;
      break;
    }
    const char* chars = CPLine->Chars;
    const int length = CPLine->Length;
    // Leading blanks, one run of a class and the blanks after it are passed together. In "foo
    // bar" a move from 0 lands on 5, the start of the next word, while a move from 3 passes the
    // blanks and "bar" and lands on 8.
    while (CPPosition < length && IsBlank(chars[CPPosition]))
      ++CPPosition;
    if (CPPosition < length) {
      const bool cls = WordClass(chars[CPPosition]);
      while (CPPosition < length && !IsBlank(chars[CPPosition]) && WordClass(chars[CPPosition]) == cls)
        ++CPPosition;
    }
    while (CPPosition < length && IsBlank(chars[CPPosition]))
      ++CPPosition;
    if (showCursor)
      ShowCursor();
  }
  DesiredX = GetXFromCP_Log(CPPar, CPLine, CPPosition);
  FinishMove(extend, showCursor);
}

// ---------------------------------------------------------------------------------------------
// c_move.

void TWPRTFTextInput::MoveToEditAreaBoundary(bool forward)
{
  TPlace place{CPPar, CPLine, std::clamp(CPPosition, 0, static_cast<int>(CPLine->Length))};
  uint8_t c = 0;
  const TAttr* a = nullptr;
  if (forward) {
    while (!(place.At(c, a) && IsDelimiter(c, a, WPEditFieldEnd)))
      if (!place.Forward())
        return;
  } else {
    while (true) {
      uint8_t b = 0;
      const TAttr* ba = nullptr;
      if (place.Before(b, ba) && IsDelimiter(b, ba, WPEditFieldStart))
        break;
      if (!place.Backward())
        return;
    }
  }
  CPPar = place.Par;
  CPLine = place.Line;
  CPPosition = place.Pos;
}

void TWPRTFTextInput::c_move(TWPMoveMode mode, bool extend)
{
  if (!CPPar || !CPLine)
    return;
  switch (mode) {
  case wpmStartOfSelection:
  case wpmEndOfSelection: {
    if (!BlockStartPar || !BlockEndPar)
      return;
    // BlockOrder is false when the block end lies earlier in the text than the block start. Then
    // the start of the selection is the block end, so the two are swapped. This case sets the
    // cursor fields only, without drawing or any check.
    const bool first = (mode == wpmStartOfSelection) == BlockOrder;
    CPPar = first ? BlockStartPar : BlockEndPar;
    CPLine = first ? BlockStartLine : BlockEndLine;
    CPPosition = first ? BlockStartPos : BlockEndPos;
    return;
  }
  // These moves bring their own BeginMove and FinishMove, so they return here instead of running
  // through the frame below.
  case wpmCLeft: c_left(1, extend, true); return;
  case wpmCRight: c_right(1, extend, true); return;
  case wpmCUp: c_up(1, extend, true, true); return;
  case wpmCDown: c_down(1, extend, true, true); return;
  case wpmWLeft: c_wordleft(1, extend, true); return;
  case wpmWRight: c_wordright(1, extend, true); return;
  default: break;
  }
  // Sets the direction in which c_EditAreaCheck looks for another area when the target lies
  // outside one.
  const bool backward = mode == wpmLStart || mode == wpmTopLine || mode == wpmPagUp || mode == wpmFieldStart ||
                        mode == wpmEnd;
  if (!BeginMove(!backward))
    return;
  c_block_marking(extend);
  const bool areas = EditAreasOn();
  int scrollBy = 0;  // layout units the view follows the cursor by (+ down the text)
  switch (mode) {
  case wpmLStart:
  case wpmFieldStart:
    if (areas || mode == wpmFieldStart) {
      MoveToEditAreaBoundary(false);
    } else {
      CPPosition = 0;
    }
    DesiredX = 0;
    break;
  case wpmLEnd:
  case wpmFieldEnd:
    if (areas || mode == wpmFieldEnd) {
      MoveToEditAreaBoundary(true);
    } else {
      CPPosition = CPLine->Length;
      // A line feed that ends the line stays behind the cursor, so text typed there comes before
      // the break.
      if (CPPosition > 0 && CPLine->Chars[CPPosition - 1] == 10)
        --CPPosition;
    }
    DesiredX = INT_MAX;
    break;
  case wpmHome:
    CPPar = FirstPar();
    CPLine = CPPar->FirstLine;
    CPPosition = 0;
    DesiredX = 0;
    break;
  case wpmEnd:
    while (CPPar->Next)
      CPPar = CPPar->Next;
    CPLine = Get_LastLine(CPPar);
    CPPosition = CPLine->Length;
    DesiredX = 9999;
    break;
  case wpmPagUp:
  case wpmPagDown: {
    const bool down = mode == wpmPagDown;
    // Without this option a page move scrolls the view and skips the shared ending below. Going up
    // is limited by TopOffset: at 300 with a view of 1000 it scrolls by 300 and stops at 0.
    if (!EditOptions.Contains(wpMoveCPOnPageUpDown)) {
      if (down) {
        if (static_cast<int64_t>(TopOffset) + VisibleHeightLayout < TextHeightLayout)
          scrollBy = VisibleHeightLayout;
      } else {
        scrollBy = -std::min(TopOffset, VisibleHeightLayout);
      }
      TopOffset = std::max(0, TopOffset + scrollBy);
      if (scrollBy != 0)
        Repaint();
      if (down)
        CheckCursor();
      Selecting = extend && Selecting;
      return;
    }
    const int startY = CPLine->Top;
    int sum = 0;
    // Walks line by line until their heights fill the view, so the distance fits lines of
    // different height.
    while (sum < VisibleHeightLayout) {
      const bool pageStart = CPLine->State.Contains(listAutoNewPage) ||
                             (CPLine == CPPar->FirstLine && CPPar->Prop.Contains(paprNewPage));
      if (down) {
        if (!StepDown()) {
          CPPosition = CPLine->Length;
          break;
        }
      } else {
        // Going up stops at the line that begins a page, but not before a line has been passed.
        // Otherwise a second page up from that line would not move at all.
        if (pageStart && sum > 0)
          break;
        if (!StepUp()) {
          CPPosition = 0;
          break;
        }
      }
      sum += CPLine->Height;
      if (down && CPLine->State.Contains(listAutoNewPage))
        break;
    }
    CPPosition = std::clamp(std::min(CPPosition, static_cast<int>(CPLine->Length)), 0, static_cast<int>(CPLine->Length));
    // The view moves by the same distance as the cursor line, so the cursor keeps its height on
    // the screen: from a line at 2000 to one at 5000 it scrolls by 3000. Going up gives a negative
    // value.
    scrollBy = CPLine->Top - startY;
    break;
  }
  case wpmTopLine:
    while (true) {
      TParagraph* par = CPPar;
      TLine* line = CPLine;
      if (!StepUp())
        break;
      // Goes one line too far and then takes that step back, which leaves the topmost line that
      // still begins in the view. One unit of tolerance is allowed: with TopOffset 1000 a line at
      // 999 is accepted and one at 998 is not.
      if (CPLine->Top < TopOffset - 1) {
        CPPar = par;
        CPLine = line;
        break;
      }
    }
    CPPosition = std::min<int>(CPPosition, CPLine->Length);
    break;
  case wpmBottomLine:
    while (true) {
      TParagraph* par = CPPar;
      TLine* line = CPLine;
      if (!StepDown())
        break;
      // The bottom edge of the line is tested, so a line that is cut off by the view's lower
      // border is not chosen.
      if (static_cast<int64_t>(CPLine->Top) + CPLine->Height > static_cast<int64_t>(TopOffset) + VisibleHeightLayout) {
        CPPar = par;
        CPLine = line;
        break;
      }
    }
    CPPosition = std::min<int>(CPPosition, CPLine->Length);
    break;
  default:
    break;
  }
  if (!c_EditAreaCheck()) {
    ShowCursor();
    return;
  }
  if (extend)
    Mark_Selection(CPPar, CPLine, CPPosition, true, true);
  // Scrolling waits until the area check has passed, so a refused move leaves the view where it
  // was.
  if (scrollBy != 0) {
    TopOffset = std::max(0, TopOffset + scrollBy);
    Repaint();
  }
  GetCharAttr();
  ShowCursor();
  CheckCursor();
  UpdateGUI(2);
}

// ---------------------------------------------------------------------------------------------
// Positioning.

bool TWPRTFTextInput::c_pos(int x, int y, bool extend, bool showCursor)
{
  // Stored without a search, so a click that finds no edit area puts the cursor back instead of
  // sending it to a neighbouring area.
  c_EditAreaStore(true, false);
  InputRunning = false;
  TParagraph* oldPar = CPPar;
  TLine* oldLine = CPLine;
  const int oldPos = CPPosition;
  // The base class only places the cursor here; extending is passed as false because the selection
  // is handled below, once the edit areas have been checked.
  const bool result = TWPRTFTextPaint::c_pos(x, y, false, false);
  if (!CPPar || !CPLine)
    return result;
  if (EditAreasOn() && c_InEditArea() == 0) {
    int start = -1;
    for (int i = 0; i < CPLine->Length; ++i)
      if (CPLine->Attrs && static_cast<uint8_t>(CPLine->Chars[i]) == WPEditFieldStart) {
        start = i + 1;
        break;
      }
    // A click outside the areas goes to the first area that opens on the line, whatever the x.
    // Without one, the line's end is tried, and c_EditAreaCheck below decides whether the cursor
    // may stay there.
    CPPosition = start >= 0 ? start : CPLine->Length;
    if (BlockStartPar && !BlockEndPar)
      ClearSelection();
  }
  if (c_EditAreaCheck()) {
    const bool moved = oldPar != CPPar || oldLine != CPLine || oldPos != CPPosition;
    if (extend && moved) {
      // When nothing is marked yet, the place the cursor had before the click becomes the start of
      // the selection.
      if (!BlockStartPar)
        Mark_Selection(oldPar, oldLine, oldPos, false, true);
      Mark_Selection(CPPar, CPLine, CPPosition, true, true);
      Selecting = true;
    } else {
      Selecting = false;
    }
  }
  DesiredX = GetXFromCP_Log(CPPar, CPLine, CPPosition);
  GetCharAttr();
  if (showCursor) {
    ShowCursor();
  } else {
    Calc_CursorYH();
    NotifyCursorMoved();
  }
  UpdateGUI(2);
  return result;
}

void TWPRTFTextInput::SetPosition(int flat, int line, int par, int posInPar)
{
  TWPRTFTextPaint::SetPosition(flat, line, par, posInPar);
  // Turns the end of a line that has a successor into the start of that successor, the form the
  // walking code here uses for the same place.
  if (CPLine && CPLine->Next && CPPosition >= CPLine->Length && CPLine->Length > 0) {
    CPLine = CPLine->Next;
    CPPosition = 0;
  }
  if (!InsertingCode && !FastMode) {
    GetCharAttr();
    UpdateGUI(3);
  }
}

// ---------------------------------------------------------------------------------------------
// Selection marking.

void TWPRTFTextInput::PaintMarkedLine(TParagraph* par, TLine* line)
{
  // Counts the line even when painting is not possible at the moment.
  ++MarkedLinesPainted;
  if (CanPaintMarks())
    Paint_line(par, line);
}

bool TWPRTFTextInput::CanPaintMarks() const
{
  return Canvas() && !PaintingOff && !ScreenUpdatesOff && !LockedUpdates && !FastMode &&
         !PaintMode.Contains(prOnlyPaintLine) && !PaintMode.Contains(prWait);
}

// Without extend it drops the old block and sets a new start; with extend it moves the end and
// works out order and line flags again. Extending with no start set acts like setting a start, and
// a null paragraph clears the selection. NotifyPaintStart has to be matched by NotifyPaintEnd, so
// the early returns after it call that themselves.
void TWPRTFTextInput::Mark_Selection(TParagraph* par, TLine* line, int pos, bool extend, bool paint)
{
  // A locked selection can still be cleared, since a null paragraph passes this test.
  if (SelectionLocked && par)
    return;
  SelectionChanged = true;
  NotifyPaintStart();
  // Floating objects are cut out of the clip while marked lines are painted, then painted on top.
  struct TObjectClip {
    // Stays null until the clip has been changed, so the destructor does nothing when there is
    // nothing to restore. The destructor covers the early returns as well.
    TWPRTFTextInput* Text = nullptr;
    TRegion Saved;
    bool HadClip = false;
    ~TObjectClip()
    {
      if (!Text)
        return;
      Text->Canvas()->SetClipRegion(HadClip ? &Saved : nullptr);
      Text->PaintObjStack(false);
    }
  } objectClip;
  if (paint && CanPaintMarks() && FloatingObjectsPresent()) {
    objectClip.HadClip = Canvas()->GetClipRegion(objectClip.Saved);
    Canvas()->IntersectClipRect(Rect(0, 0, std::max(VisibleWidthLayout, 0), std::max(VisibleHeightLayout, 0)));
    PaintObjStack(true);
    objectClip.Text = this;
  }
  try {
    if (!extend) {
      if (SelectedCellCount > 0) {
        ClearAllSelectionFlags();
        if (paint)
          Repaint();
      }
      BlockOrder = true;
    }
    if (line)
      pos = std::clamp(pos, 0, static_cast<int>(line->Length));
    if (extend && par && line && BlockStartPar && BlockStartLine) {
      // An end that has not moved needs no new marks, and the update calls at the bottom are
      // skipped too.
      if (BlockEndPar == par && BlockEndLine == line && BlockEndPos == pos) {
        NotifyPaintEnd();
        return;
      }
      // Kept because the line that held the old end may stay selected while the marked part of it
      // changes.
      TLine* oldEnd = BlockEndLine;
      BlockEndPar = par;
      BlockEndLine = line;
      BlockEndPos = pos;
      // A selection that covers a cell's whole last line is a selection of that cell.
      auto coversLastLine = [&] {
        if (BlockStartPar != BlockEndPar || !BlockStartPar->Prop.Contains(paprIsTable))
          return false;
        bool endLater = BlockEndPos > BlockStartPos;
        if (BlockStartLine != BlockEndLine) {
          endLater = false;
          for (TLine* l = BlockStartLine->Next; l; l = l->Next)
            endLater = endLater || l == BlockEndLine;
        }
        const TLine* lastLine = endLater ? BlockEndLine : BlockStartLine;
        const TLine* firstLine = endLater ? BlockStartLine : BlockEndLine;
        const int lastPos = endLater ? BlockEndPos : BlockStartPos;
        const int firstPos = endLater ? BlockStartPos : BlockEndPos;
        // On a single line of 5 characters, 0 to 5 covers it but 2 to 5 does not. If the selection
        // begins on an earlier line of the cell, any start position will do.
        return !lastLine->Next && lastLine->Length > 0 && lastPos >= lastLine->Length &&
               (firstLine != lastLine || firstPos == 0);
      };
      if (!CellSelectionLocked && (BlockStartPar != BlockEndPar || coversLastLine())) {
        TParagraph* from = BlockOrder ? BlockStartPar : BlockEndPar;
        TParagraph* to = BlockOrder ? BlockEndPar : BlockStartPar;
        // If SelectCells takes the selection over, the marking of single lines below is skipped;
        // if not, the selection goes on as ordinary text.
        if (SelectCells(from, to)) {
          if (!FastMode)
            Repaint();
          NotifyPaintEnd();
          EditState();
          CheckSelectionEvent();
          return;
        }
      }
      // Order of the two ends.
      bool reversed;
      if (BlockStartLine == BlockEndLine) {
        reversed = BlockEndPos < BlockStartPos;
      } else if (BlockStartPar == BlockEndPar) {
        // Lines within a paragraph have to be followed to learn their order: the end comes first
        // if the start line is found after it.
        reversed = false;
        for (TLine* l = BlockEndLine->Next; l; l = l->Next)
          if (l == BlockStartLine) {
            reversed = true;
            break;
          }
      } else {
        // Paragraphs are compared by height. With equal tops height cannot decide, and while the
        // order was forward the paragraph index does.
        const int endY = BlockEndPar->FirstLine->Top, startY = BlockStartPar->FirstLine->Top;
        reversed = endY < startY || (!BlockOrder && endY == startY);
        if (endY == startY && BlockOrder)
          reversed = BlockEndPar->Index < BlockStartPar->Index;
      }
      BlockOrder = !reversed;
      TLine* firstLine = reversed ? BlockEndLine : BlockStartLine;
      TLine* lastLine = reversed ? BlockStartLine : BlockEndLine;
      BlockStartLine->State.Exclude(listIsInverted);
      BlockEndLine->State.Exclude(listIsInverted);
      bool inside = false;
      for (TParagraph* p = FirstPar(); p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
          if (l == firstLine)
            inside = true;
          const bool was = l->State.Contains(listIsSelected);
          if (was != inside) {
            if (inside)
              l->State.Include(listIsSelected);
            else
              l->State -= TLinState{listIsSelected, listIsInverted};
            if (paint || !inside)
              PaintMarkedLine(p, l);
          } else if (inside && paint && (l == oldEnd || l == BlockEndLine)) {
            PaintMarkedLine(p, l);
          }
          // Tested after the line was marked, so the last line is included, also when it is the
          // first line too.
          if (l == lastLine)
            inside = false;
        }
    } else {
      // Without a block the walk over the whole text and the repaint are saved.
      if (BlockStartPar || BlockEndPar) {
        for (TParagraph* p = FirstPar(); p; p = p->Next)
          for (TLine* l = p->FirstLine; l; l = l->Next)
            l->State -= TLinState{listIsSelected, listIsInverted};
        BlockStartPar = BlockEndPar = nullptr;
        BlockStartLine = BlockEndLine = nullptr;
        BlockStartPos = BlockEndPos = 0;
        if (!FastMode)
          Repaint();
      }
      if (par && line) {
        BlockStartPar = par;
        BlockStartLine = line;
        BlockStartPos = pos;
      }
    }
    if (!par) {
      Selecting = false;
      ClearSelection();
    }
  } catch (...) {
    // A failure halfway could leave flags that do not match the block ends, so the selection is
    // dropped. The exception ends here, and the calls below still run.
    ClearSelection();
  }
  NotifyPaintEnd();
  EditState();
  CheckSelectionEvent();
}

}  // namespace ampwise
