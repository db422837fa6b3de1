// The edit control's text and position interface: cursor positions in the four numbering schemes
// and as screen points, walking the text character by character, the cursor's paragraph, line and
// word as strings, the whole text and the selection as strings and buffers, counters and measures,
// hyperlinks, and switching between the body and the header and footer texts.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/core/RestoreOnExit.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "richtext/editor/WPPrintPos.h"
#include "richtext/editor/WPRichScopes.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise {

namespace {

// The cast keeps bytes above 127 from turning into a negative index where char is signed.
bool IsDelimiter(char c) { return WPWordDelimiterArray[static_cast<unsigned char>(c)]; }

// A line that starts a page: the text's first, a forced page start or a page break of pagination.
bool BeginsPageOrText(const TParagraph* par, const TLine* line)
{
  // Only a paragraph's first line can start the text or a forced page. A break made by pagination
  // can fall on any line, so the flag is tested for every line that gets past this check.
  if (line == par->FirstLine && (!par->Prev || par->Prop.Contains(paprNewPage)))
    return true;
  return line->State.Contains(listAutoNewPage);
}

// Twips from layout units along x (a layout resolution of 0 counts as 96).
int LayoutToTwipsX(const TWPRTFTextIo& engine, int value)
{
  // An inch has 1440 twips, so at a resolution of 96 a value of 48 gives 48 * 1440 / 96 = 720. The
  // fallback also keeps MulDiv from dividing by zero before a resolution is set.
  const int res = engine.Header().LayoutResX > 0 ? engine.Header().LayoutResX : 96;
  return MulDiv(value, 1440, res);
}

int LayoutToTwipsY(const TWPRTFTextIo& engine, int value)
{
  const int res = engine.Header().LayoutResY > 0 ? engine.Header().LayoutResY : 96;
  return MulDiv(value, 1440, res);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cursor and positions

void TWPCustomRtfEdit::GetPosition(int& flat, int& line, int& par, int& posInPar)
{
  Memo()->GetPosition(flat, line, par, posInPar);
}

void TWPCustomRtfEdit::SetPosition(int flat, int line, int par, int posInPar)
{
  // The pending selection is dropped before the move, as in the other cursor setters here, so that
  // it is not left over from the old cursor place.
  Memo()->DropPendingSelPosLen();
  Memo()->SetPosition(flat, line, par, posInPar);
  ShowCursor();
}

void TWPCustomRtfEdit::MovePosition(TWPMoveMode mode, bool select)
{
  Memo()->DropPendingSelPosLen();
  Memo()->c_move(mode, select);
}

int TWPCustomRtfEdit::GetCPPosition() { return Memo()->GetCpPosition(); }

// Negative values count as 0. The writing attributes are read only after the engine has the new
// position, and the cursor is shown before the scroll range is set.
void TWPCustomRtfEdit::SetCPPosition(int value)
{
  TWPRTFTextInput& engine = *Memo();
  engine.DropPendingSelPosLen();
  engine.SetCPPosition(std::max(value, 0));
  engine.GetCharAttr();
  ShowCursor();
  DoSetVScrollRange();
}

int TWPCustomRtfEdit::GetCPLineNr()
{
  int flat, line, par, posInPar;
  GetPosition(flat, line, par, posInPar);
  return line;
}

int TWPCustomRtfEdit::GetCPParNr()
{
  int flat, line, par, posInPar;
  GetPosition(flat, line, par, posInPar);
  return par;
}

void TWPCustomRtfEdit::SetCPLineNr(int value) { SetPosition(0, value, 0, 0); }
void TWPCustomRtfEdit::SetCPParNr(int value) { SetPosition(0, 0, value, 0); }

int TWPCustomRtfEdit::GetCursorCol() { return Memo()->CPPosition; }

// The column counts within the cursor's line, not its paragraph. A negative value is ignored,
// while one past the end is cut to the line's length. The view does not follow, because ShowCursor
// is not called here.
void TWPCustomRtfEdit::SetCursorCol(int value)
{
  TWPRTFTextInput& engine = *Memo();
  engine.DropPendingSelPosLen();
  if (value < 0 || !engine.CPLine)
    return;
  engine.CPPosition = std::min(value, static_cast<int>(engine.CPLine->Length));
}

int TWPCustomRtfEdit::GetCPosInPar()
{
  const TWPRTFTextInput& engine = *Memo();
  if (!engine.CPPar)
    return 0;
  // Adds up the lines before the cursor's line, then the column. With lines of 10 and 8 characters
  // and the cursor at column 3 of the second, the result is 10 + 3 = 13.
  int pos = 0;
  for (const TLine* line = engine.CPPar->FirstLine; line && line != engine.CPLine; line = line->Next)
    pos += line->Length;
  return pos + engine.CPPosition;
}

void TWPCustomRtfEdit::SetCPosInPar(int value)
{
  TWPRTFTextInput& engine = *Memo();
  engine.DropPendingSelPosLen();
  if (!engine.CPPar)
    return;
  value = std::max(value, 0);
  TLine* line = engine.CPPar->FirstLine;
  // The reverse of GetCPosInPar: with lines of 10 and 8 characters, 13 becomes column 3 of the
  // second line. The test is > and not >=, so 10 stays at the end of the first line. On the last
  // line the rest is cut to its length.
  while (line->Next && value > line->Length) {
    value -= line->Length;
    line = line->Next;
  }
  engine.CPLine = line;
  engine.CPPosition = std::min(value, static_cast<int>(line->Length));
  ShowCursor();
}

// Lines are numbered from 0 through the whole text. A negative number or one past the last line
// gives -1, and pos is added without being checked against the line's length.
int TWPCustomRtfEdit::GetPositionOf(int line, int pos)
{
  if (line < 0)
    return -1;
  int flat = 0, n = 0;
  for (const TParagraph* par = Memo()->FirstPar(); par; par = par->Next) {
    for (const TLine* l = par->FirstLine; l; l = l->Next, ++n) {
      if (n == line)
        return flat + pos;
      flat += l->Length;
    }
    // A paragraph's end takes one position, a line's end within it none. After a paragraph with
    // lines of 10 and 8 characters, the next one starts at 19.
    ++flat;
  }
  return -1;
}

void TWPCustomRtfEdit::GetXYFromPosition(int& x, int& y, int& h, int flat, int line, int par, int posInPar)
{
  // All three results stay 0 when the engine finds no such position, so a caller can tell a
  // missing place by a height of 0.
  x = y = h = 0;
  TWPRTFTextInput& engine = *Memo();
  TParagraph* p = nullptr;
  TLine* l = nullptr;
  int pos = 0;
  if (!engine.InternSetPosition(flat, line, par, posInPar, p, l, pos) || !p || !l)
    return;
  x = engine.Get_X_from_Cp(p, l, pos);
  // The vertical result is the line's top in the text as a whole. GetPointFromParLin takes off
  // TopOffset and so gives it relative to the view.
  y = engine.TwipToScreen(l->Top);
  h = engine.TwipToScreen(l->Height);
}

void TWPCustomRtfEdit::GetPositionFromXY(int x, int y, int& flat, int& line, int& par, int& posInPar)
{
  int pos = 0;
  TLine* l = nullptr;
  TParagraph* p = nullptr;
  GetLineFromXY(x, y, pos, l, p);
  // If no line lies at the point, the four results keep what the caller put in them, so they
  // should be set beforehand.
  if (p && l)
    Memo()->InternGetPosition(flat, line, par, posInPar, p, l, pos);
}

void TWPCustomRtfEdit::GetLineFromXY(int x, int y, int& pos, TLine*& line, TParagraph*& par)
{
  TWPRTFTextInput& engine = *Memo();
  // The point is turned into layout units first and the scroll offsets are added afterwards,
  // because the offsets are kept in layout units. GetPointFromParLin goes the opposite way and
  // subtracts before converting.
  const int textX = engine.ScreenToTwip(x) + engine.LeftOffset;
  const int textY = engine.ScreenToTwip(y) + engine.TopOffset - 1;
  TParagraph* p = nullptr;
  TLine* l = nullptr;
  engine.Get_Lin_from_Y(p, l, textX, textY);
  // Without a hit the results are left untouched. GetParLinFromXY depends on this: it clears them
  // first and then tests line.
  if (!p || !l)
    return;
  par = p;
  line = l;
  pos = engine.GetCpFrom_LogX(p, l, textX);
}

// The result is never null. It points either at the attribute of the character hit or at
// FScratchAttr, a copy of the writing attributes, so a write through the latter does not reach the
// text. The next call overwrites that copy.
TAttr* TWPCustomRtfEdit::GetParLinFromXY(int x, int y, TParagraph*& par, TLine*& line, int& pos)
{
  par = nullptr;
  line = nullptr;
  pos = 0;
  GetLineFromXY(x, y, pos, line, par);
  FScratchAttr = Memo()->ActAttr;
  if (!line)
    return &FScratchAttr;
  // Beyond the last character there is no attribute to point at, so pos is set to the line's end
  // and the scratch copy is returned.
  if (pos >= line->Length) {
    pos = line->Length;
    return &FScratchAttr;
  }
  return line->Attrs ? &line->Attrs[pos] : &FScratchAttr;
}

TAttr* TWPCustomRtfEdit::GetAttrAtXY(int x, int y)
{
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  int pos = 0;
  return GetParLinFromXY(x, y, par, line, pos);
}

void TWPCustomRtfEdit::GetPointFromParLin(TParagraph* par, TLine* line, int pos, TPoint& pt)
{
  pt = TPoint{0, 0};
  if (!par || !line)
    return;
  TWPRTFTextInput& engine = *Memo();
  pt.X = engine.TwipToScreen(engine.GetXFromCP_Log(par, line, pos) - engine.LeftOffset);
  pt.Y = engine.TwipToScreen(line->Top - engine.TopOffset);
}

void TWPCustomRtfEdit::GetLinRect(TParagraph* par, TLine* line, TRect& r)
{
  r = TRect{};
  if (!par || !line)
    return;
  TWPRTFTextInput& engine = *Memo();
  // LeftPageArea is 0 while the borders are asked for, so the page's left area does not shift the
  // rectangle, and it is put back on leaving. The result is in layout units, not screen points.
  TRestoreOnExit<int> margin(engine.LeftPageArea, 0);
  r.Left = engine.ParBorderLeft(par, false);
  r.Right = engine.ParBorderRight(par, false);
  r.Top = line->Top;
  r.Bottom = line->Top + line->Height;
}

int TWPCustomRtfEdit::GetXPositionTw()
{
  TWPRTFTextInput& engine = *Memo();
  if (!engine.CPPar || !engine.CPLine)
    return 0;
  TRestoreOnExit<int> margin(engine.LeftPageArea, 0);
  // The distance is taken from the paragraph's left border, again with the page's left area
  // switched off, and then changed from layout units to twips.
  const int x = engine.GetXFromCP_Log(engine.CPPar, engine.CPLine, engine.CPPosition) -
                engine.ParBorderLeft(engine.CPPar, true);
  return LayoutToTwipsX(engine, x);
}

int TWPCustomRtfEdit::GetYPositionTw()
{
  TWPRTFTextInput& engine = *Memo();
  if (!engine.CPPar || !engine.CPLine)
    return 0;
  return LayoutToTwipsY(engine, engine.GetOffsetToPageStart(engine.CPPar, engine.CPLine, true));
}

int TWPCustomRtfEdit::GetCPXpos()
{
  TWPRTFTextInput& engine = *Memo();
  if (!engine.CPPar || !engine.CPLine)
    return 0;
  return engine.TwipToScreen(engine.GetXFromCP_Log(engine.CPPar, engine.CPLine, engine.CPPosition) - engine.LeftOffset);
}

int TWPCustomRtfEdit::GetCPYpos()
{
  TWPRTFTextInput& engine = *Memo();
  if (!engine.CPLine)
    return 0;
  return engine.TwipToScreen(engine.CPLine->Top - engine.TopOffset);
}

// Walks back from the cursor's line to the nearest line that starts a page. Without any, a page
// whose first line ends below the visible area is passed over and an earlier one is taken. If none
// fits, both results stay 0.
void TWPCustomRtfEdit::GetYHFromPage(bool any, int& y, int& h)
{
  y = h = 0;
  TWPRTFTextInput& engine = *Memo();
  TParagraph* par = engine.CPPar;
  TLine* line = engine.CPLine;
  while (par && line) {
    // The first operand is widened so that the whole sum is done in 64 bits; the top of a line far
    // down a long text plus its height could exceed an int.
    const bool bottomVisible =
        static_cast<int64_t>(line->Top) + line->Height - engine.TopOffset <= engine.VisibleHeightLayout;
    if (BeginsPageOrText(par, line) && (any || bottomVisible)) {
      // LayoutValues[0] is the room above the page's first line, so taking it off leads from the
      // line up to the top of the page.
      y = engine.TwipToScreen(line->Top - line->LayoutValues[0] + engine.HalfPageGap - engine.TopOffset);
      h = engine.TwipToScreen(engine.LayoutY(engine.Header().PageHeight()));
      return;
    }
    if (line->Prev) {
      line = line->Prev;
    } else {
      // Going back over a paragraph start continues at the last line of the one before. At the
      // start of the text both pointers become null, which ends the loop.
      par = par->Prev;
      line = par ? engine.Get_LastLine(par) : nullptr;
    }
  }
}

int TWPCustomRtfEdit::GetOffsetToPageStart(TParagraph* par, TLine* line, bool withAreaAbove)
{
  TWPRTFTextInput& engine = *Memo();
  // If either argument is missing, both are replaced by the cursor's, since a line must belong to
  // the paragraph it is passed with.
  if (!par || !line) {
    par = engine.CPPar;
    line = engine.CPLine;
  }
  return engine.GetOffsetToPageStart(par, line, withAreaAbove);
}

int TWPCustomRtfEdit::GetPageStartParLin(int page, TParagraph*& par, TLine*& line)
{
  int flat = 0;
  return Memo()->GetPageStart(page, par, line, flat);
}

int TWPCustomRtfEdit::GetPageStart(int page)
{
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  int flat = 0;
  Memo()->GetPageStart(page, par, line, flat);
  return flat;
}

int TWPCustomRtfEdit::GetPageNumber() { return Memo()->GetPageNumber(); }
int TWPCustomRtfEdit::GetLineNumber() { return Memo()->GetLineNumber(); }

// Puts the cursor at the first character of the page. A negative number, or a page for which the
// engine returns no line, leaves the cursor where it is.
void TWPCustomRtfEdit::SetPageNumber(int page)
{
  TWPRTFTextInput& engine = *Memo();
  engine.DropPendingSelPosLen();
  if (page < 0)
    return;
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  int flat = 0;
  engine.GetPageStart(page, par, line, flat);
  if (!par || !line)
    return;
  engine.CPPar = par;
  engine.CPLine = line;
  engine.CPPosition = 0;
  ShowCursor();
}

bool TWPCustomRtfEdit::GetIsLastLine()
{
  const TWPRTFTextInput& engine = *Memo();
  return engine.CPPar && engine.CPLine && !engine.CPLine->Next && !engine.CPPar->Next;
}

void TWPCustomRtfEdit::ShowCursor() { Memo()->ShowCursor(); }

// ---------------------------------------------------------------------------------------------
// Logical paragraphs

bool TWPCustomRtfEdit::IsLogicalParagraphStart(TParagraph* par)
{
  // The first paragraph and null both count as a start. The backward search in
  // CPLogicalParagraphStart therefore ends at the first paragraph at the latest and cannot run off
  // the list.
  if (!par || !par->Prev)
    return true;
  TWPRTFTextInput& engine = *Memo();
  // A logical paragraph is a run of paragraphs that begins after an empty one. With
  // WPLogicalParagraphStartWithSpaces it must in addition open with two characters of code 32 or
  // below, such as two spaces or tabs.
  if (engine.GetParLength(par->Prev) != 0)
    return false;
  if (!WPLogicalParagraphStartWithSpaces)
    return true;
  // Room for the two characters and a closing zero.
  char first[3] = {};
  if (engine.GetTextAt(par, 0, 2, first) < 2)
    return false;
  return static_cast<unsigned char>(first[0]) <= 32 && static_cast<unsigned char>(first[1]) <= 32;
}

int TWPCustomRtfEdit::CPLogicalParagraphStart()
{
  TWPRTFTextInput& engine = *Memo();
  TParagraph* par = engine.CPPar;
  if (!par)
    return 0;
  while (!IsLogicalParagraphStart(par))
    par = par->Prev;
  int flat, line, parNr, posInPar;
  engine.InternGetPosition(flat, line, parNr, posInPar, par, par->FirstLine, 0);
  return flat;
}

int TWPCustomRtfEdit::CPLogicalParagraphEnd()
{
  TWPRTFTextInput& engine = *Memo();
  if (!engine.CPPar)
    return 0;
  // The search begins after the cursor's paragraph, since that one may itself be a start and would
  // end the search at once. The end is the position where the next logical paragraph starts, so
  // the empty paragraph between them is included.
  TParagraph* par = engine.CPPar->Next;
  while (par && !IsLogicalParagraphStart(par))
    par = par->Next;
  int flat, line, parNr, posInPar;
  if (par) {
    engine.InternGetPosition(flat, line, parNr, posInPar, par, par->FirstLine, 0);
    return flat;
  }
  // No later start exists, so the end is the position after the last character of the whole text.
  TParagraph* last = engine.CPPar;
  while (last->Next)
    last = last->Next;
  TLine* lastLine = engine.Get_LastLine(last);
  engine.InternGetPosition(flat, line, parNr, posInPar, last, lastLine, lastLine->Length);
  return flat;
}

// ---------------------------------------------------------------------------------------------
// CP walking

TAttr* TWPCustomRtfEdit::CPAttr()
{
  TWPRTFTextInput& engine = *Memo();
  // A negative position is corrected in the engine itself, not just for this call.
  if (engine.CPPosition < 0)
    engine.CPPosition = 0;
  TLine* line = engine.CPLine;
  if (line && line->Attrs && engine.CPPosition < line->Length)
    return &line->Attrs[engine.CPPosition];
  // At a line's end, or in a line without attributes, the result is the live writing attribute. A
  // change made through the pointer then affects what is typed next instead of a character in the
  // text.
  return &engine.ActAttr;
}

char* TWPCustomRtfEdit::CPChar()
{
  TWPRTFTextInput& engine = *Memo();
  TLine* line = engine.CPLine;
  if (line && engine.CPPosition >= 0 && engine.CPPosition < line->Length)
    return &line->Chars[engine.CPPosition];
  // The end of any line reads as 13, not just that of a paragraph. The value is set again on each
  // call because the caller gets a writable pointer to it and may have changed it.
  FCPLineEnd = 13;
  return &FCPLineEnd;
}

// The common last step of the CP moves. It sets the cursor fields without checking them, so par
// must not be null and line must belong to it. It does not scroll or show the cursor. The constant
// true lets callers chain it with && after their own test.
bool TWPCustomRtfEdit::CPMoveTo(TParagraph* par, TLine* line, int pos)
{
  TWPRTFTextInput& engine = *Memo();
  engine.CPPar = par;
  engine.CPLine = line;
  engine.CPPosition = pos;
  // The paragraph arrived at is marked for reformatting, even if the move stays inside it, because
  // CPChar and CPAttr hand out pointers through which its text can be changed in place.
  par->Prop.Include(paprMustReformat);
  if (PositionChangeHook)
    PositionChangeHook(par, nullptr);
  return true;
}

bool TWPCustomRtfEdit::CPStep(bool (*step)(TParagraph*& par, TLine*& line, int& pos))
{
  const TWPRTFTextInput& engine = *Memo();
  TParagraph* par = engine.CPPar;
  TLine* line = engine.CPLine;
  int pos = engine.CPPosition;
  // The step works on copies of the cursor fields, so a step that fails at either end of the text
  // leaves the cursor unchanged.
  return step(par, line, pos) && CPMoveTo(par, line, pos);
}

bool TWPCustomRtfEdit::CPMoveNext() { return CPStep(WPIncPos); }
bool TWPCustomRtfEdit::CPMoveBack() { return CPStep(WPDecPos); }

bool TWPCustomRtfEdit::CPMoveDownLine()
{
  const TWPRTFTextInput& engine = *Memo();
  if (!engine.CPPar || !engine.CPLine)
    return false;
  // The cursor lands in column 0, whatever column it came from. After a paragraph's last line the
  // move goes on to the next paragraph, and it returns false without moving if there is none.
  if (engine.CPLine->Next)
    return CPMoveTo(engine.CPPar, engine.CPLine->Next, 0);
  return CPMoveDownPar();
}

bool TWPCustomRtfEdit::CPMoveUpLine()
{
  const TWPRTFTextInput& engine = *Memo();
  if (!engine.CPPar || !engine.CPLine)
    return false;
  if (engine.CPLine->Prev)
    return CPMoveTo(engine.CPPar, engine.CPLine->Prev, 0);
  // Going up line by line enters the previous paragraph at its last line, whereas CPMoveUpPar goes
  // to that paragraph's first line.
  TParagraph* prev = engine.CPPar->Prev;
  return prev && CPMoveTo(prev, engine.Get_LastLine(prev), 0);
}

bool TWPCustomRtfEdit::CPMoveDownPar()
{
  const TWPRTFTextInput& engine = *Memo();
  TParagraph* next = engine.CPPar ? engine.CPPar->Next : nullptr;
  return next && CPMoveTo(next, next->FirstLine, 0);
}

bool TWPCustomRtfEdit::CPMoveUpPar()
{
  const TWPRTFTextInput& engine = *Memo();
  TParagraph* prev = engine.CPPar ? engine.CPPar->Prev : nullptr;
  return prev && CPMoveTo(prev, prev->FirstLine, 0);
}

// ---------------------------------------------------------------------------------------------
// Paragraph, line and word strings

AnsiString TWPCustomRtfEdit::GetCPPar()
{
  AnsiString text;
  if (Memo()->CPPar)
    Memo()->GetParText(Memo()->CPPar, text);
  return text;
}

void TWPCustomRtfEdit::SetCPPar(const AnsiString& value)
{
  TWPRTFTextInput& engine = *Memo();
  if (!engine.CPPar)
    return;
  // Every line is emptied first, so it makes no difference which of them holds the cursor when
  // SetCPLine then writes the new text into that line. The qualified name selects TWPRTFText's own
  // SetBufferAt, whatever a derived engine class defines under that name.
  for (TLine* line = engine.CPPar->FirstLine; line; line = line->Next)
    engine.TWPRTFText::SetBufferAt(engine.CPPar, line, 0, line->Length, nullptr, 0, nullptr);
  SetCPLine(value);
}

AnsiString TWPCustomRtfEdit::GetCPLine()
{
  const TLine* line = Memo()->CPLine;
  return line ? AnsiString(line->Chars, line->Length) : AnsiString();
}

void TWPCustomRtfEdit::SetCPLine(const AnsiString& value)
{
  TWPRTFTextInput& engine = *Memo();
  engine.DropPendingSelPosLen();
  if (!engine.CPPar || !engine.CPLine)
    return;
  engine.SetStringAt(engine.CPPar, engine.CPLine, 0, engine.CPLine->Length, value);
}

AnsiString TWPCustomRtfEdit::GetCPWord()
{
  TWPRTFTextInput& engine = *Memo();
  // The stored word start is reset before anything else, so a call without a cursor line leaves it
  // invalid and not pointing at an earlier word.
  FWordStart = TWordStart{};
  TLine* line = engine.CPLine;
  if (!engine.CPPar || !line)
    return AnsiString();
  const int length = line->Length;
  const int cursor = std::clamp(engine.CPPosition, 0, length);
  int pos = cursor;
  // On a delimiter the search starts one character back, which finds the word the cursor has just
  // passed. In "one two" with the cursor on the space at 3, pos becomes 2, then runs back to 0,
  // and the result is "one".
  if (pos < length && IsDelimiter(line->Chars[pos]))
    pos = std::max(pos - 1, 0);
  while (pos > 0 && !IsDelimiter(line->Chars[pos - 1]))
    --pos;
  // An insertpoint character at the word's start is skipped, so it is neither returned nor
  // replaced by SetCPWord.
  if (pos < length && line->Attrs && line->Attrs[pos].Style.Contains(afsIsInsertpoint))
    ++pos;
  const int start = pos;
  // While a word is being completed, just the part before the cursor counts: with the cursor at 3
  // in "onetwo" the result is "one". Otherwise the word runs to the next delimiter or the end of
  // the line, and is not continued on the next line.
  const int stop = CompletingWord ? cursor : length;
  while (pos < stop && !IsDelimiter(line->Chars[pos]))
    ++pos;
  // Besides the place, both engine stamps are kept. WordStartValid compares them later to see
  // whether the pointers can still be used.
  FWordStart.Par = engine.CPPar;
  FWordStart.Line = line;
  FWordStart.Pos = start;
  FWordStart.Length = std::max(pos - start, 0);
  FWordStart.AfterDelimiter = start > 0 && IsDelimiter(line->Chars[start - 1]);
  FWordStart.ChainStamp = engine.ParChainStamp;
  FWordStart.TextStamp = engine.TextChangeStamp;
  FWordStart.Valid = true;
  return AnsiString(line->Chars + start, static_cast<size_t>(FWordStart.Length));
}

bool TWPCustomRtfEdit::WordStartValid() const
{
  const TWPRTFTextInput& engine = *Memo();
  // The stamps must be compared before Par is touched. If paragraphs or text changed since, Par
  // and Line may point at objects that no longer exist.
  if (!FWordStart.Valid || FWordStart.ChainStamp != engine.ParChainStamp ||
      FWordStart.TextStamp != engine.TextChangeStamp)
    return false;
  // The line is looked up in its paragraph by address only, so Line is not read until it is known
  // to belong there. The word must also still fit into the line's length.
  for (const TLine* line = FWordStart.Par->FirstLine; line; line = line->Next)
    if (line == FWordStart.Line)
      return FWordStart.Pos + FWordStart.Length <= line->Length;
  return false;
}

void TWPCustomRtfEdit::SetCPWord(const AnsiString& value)
{
  // GetCPWord renews this control's word start at the cursor, so the word replaced is always the
  // one compared, whatever other controls or changes did since an earlier GetCPWord.
  if (value == GetCPWord() || !WordStartValid())
    return;
  TWPRTFTextInput& engine = *Memo();
  // A copy is needed, because CPAttr may point into the line whose characters are about to be
  // deleted.
  const TAttr before = *CPAttr();
  TLine* line = FWordStart.Line;
  // The replacement takes the look of the old word's first character, not the one at the cursor.
  const TAttr wordAttr = line->Attrs && FWordStart.Pos < line->Length ? line->Attrs[FWordStart.Pos] : engine.ActAttr;
  int from = FWordStart.Pos;
  int count = FWordStart.Length;
  // Removing a word also removes the delimiter before it, so that no double space is left. In "one
  // two three" the word "two" at 4 with length 3 becomes position 3 with count 4, which leaves
  // "one three". AfterDelimiter implies a start above 0, so from cannot become negative.
  if (value.empty() && FWordStart.AfterDelimiter) {
    --from;
    ++count;
  }
  engine.CPPar = FWordStart.Par;
  engine.CPLine = line;
  engine.CPPosition = from;
  if (count > 0) {
    // The old word is removed by sending the engine one delete character for each character, from
    // the word's start onwards.
    const std::string deletes(static_cast<size_t>(count), '\x7f');
    engine.SetChar(deletes.c_str());
  }
  engine.ActAttr = wordAttr;
  if (!value.empty())
    engine.ExInput(value.c_str(), true);
  else
    engine.Repaint();
  engine.ActAttr = before;
  // The stored start describes the word just replaced and must not be used again.
  FWordStart.Valid = false;
}

// ---------------------------------------------------------------------------------------------
// Whole text and selection as strings and buffers

AnsiString TWPCustomRtfEdit::GetText()
{
  // The first pass only measures, the second copies. The string is built from the number actually
  // copied, which may be lower than the measured length.
  const int length = GetTextLen();
  if (length < 1)
    return AnsiString();
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  const int copied = GetTextBuf(buffer.data(), length + 1);
  return AnsiString(buffer.data(), static_cast<size_t>(std::max(copied, 0)));
}

void TWPCustomRtfEdit::SetText(const AnsiString& value) { SetTextBuf(value.c_str()); }

// Without buffers GetBuf just counts. The cap leaves room for the extra byte that GetText adds for
// the closing zero.
int TWPCustomRtfEdit::GetTextLen() { return std::min(Memo()->GetBuf(nullptr, nullptr, 0xFFF0000), 0xFFF0000); }

int TWPCustomRtfEdit::GetTextBuf(char* buffer, int size)
{
  if (!buffer || size <= 0)
    return 0;
  // The size includes the closing zero: a buffer of 10 receives at most 9 characters, and the zero
  // goes right after the last one copied.
  const int copied = Memo()->GetBuf(buffer, nullptr, size - 1);
  buffer[copied] = 0;
  return copied;
}

void TWPCustomRtfEdit::SetTextBuf(const char* text)
{
  Clear();
  TWPRTFTextInput& engine = *Memo();
  // The destructor reports the change and repaints on every way out, including an empty text and
  // an exception. Being declared before the format guard and the stream, it runs after them, so
  // the load format is already restored when Changed is called.
  struct TAfterLoad {
    TWPCustomRtfEdit* Control;
    ~TAfterLoad()
    {
      Control->Changed();
      Control->Repaint();
    }
  } after{this};
  if (!text || !*text)
    return;
  TRestoreOnExit<AnsiString> format(engine.TextLoadFormat, "AUTO");
  TMemoryStream stream;
  stream.WriteBuffer(text, static_cast<int>(std::strlen(text)));
  // Writing leaves the stream at its end, so it must be rewound or the loader would find nothing
  // to read.
  stream.SetPosition(0);
  LoadFromStream(&stream);
}

void TWPCustomRtfEdit::LoadFromBuffer(const char* buffer, int length)
{
  TWPRTFTextInput& engine = *Memo();
  // In insert mode the present text is kept; otherwise it is cleared, even if the buffer then
  // turns out to be empty.
  if (!engine.IOSwitches.InsertMode)
    Clear();
  struct TAfterLoad {
    TWPCustomRtfEdit* Control;
    ~TAfterLoad() { Control->Repaint(); }
  } after{this};
  if (!buffer || length <= 0)
    return;
  TMemoryStream stream;
  stream.WriteBuffer(buffer, length);
  // The buffer need not end in a zero, because the length is given, so one is added behind the
  // data. Unlike SetTextBuf, this leaves TextLoadFormat as it is and does not call Changed.
  const char zero = 0;
  stream.WriteBuffer(&zero, 1);
  stream.SetPosition(0);
  engine.LoadFromStream(stream);
}

AnsiString TWPCustomRtfEdit::GetPagesAsString(int fromPage, int toPage, const AnsiString& format)
{
  TWPRTFTextInput& engine = *Memo();
  TRestoreOnExit<bool> noNul(engine.IOSwitches.NoNULLChar, true);
  int start = 0, end = 0;
  engine.GetSectionPages(fromPage, toPage, start, end);
  // What gets saved is the range in the engine's block fields as they stand after GetSectionPages,
  // not the numbers in start and end. If either block paragraph is missing, the result is empty.
  if (!engine.BlockStartPar || !engine.BlockEndPar)
    return AnsiString();
  TMemoryStream stream;
  engine.SaveSectionToStream(format, engine.BlockStartPar, engine.BlockEndPar, engine.BlockStartLine,
                             engine.BlockEndLine, engine.BlockStartPos, engine.BlockEndPos, &stream);
  return AnsiString(stream.Bytes());
}

AnsiString TWPCustomRtfEdit::GetSelText()
{
  std::string chars;
  Memo()->GetSelectionBuf(&chars, nullptr, INT_MAX);
  return AnsiString(chars);
}

int TWPCustomRtfEdit::GetSelTextBuf(char* buffer, int size)
{
  if (!buffer || size <= 0)
    return 0;
  std::string chars;
  Memo()->GetSelectionBuf(&chars, nullptr, size - 1);
  // The length is limited a second time, so the copy and its closing zero fit the buffer whatever
  // amount the engine delivered.
  const int copied = std::min(static_cast<int>(chars.size()), size - 1);
  std::memcpy(buffer, chars.data(), static_cast<size_t>(copied));
  buffer[copied] = 0;
  return copied;
}

int TWPCustomRtfEdit::SelectionStartForInput()
{
  TWPRTFTextInput& engine = *Memo();
  int start = 0, length = 0;
  // This does more than report the start: with a selection it also moves the cursor there, so that
  // the text put in later lands where the old text began.
  if (engine.GetSelPosLen(start, length)) {
    engine.SetCPPosition(start);
    return start;
  }
  // Without a selection the text goes in at the cursor.
  return engine.GetCpPosition();
}

void TWPCustomRtfEdit::SetSelText(const AnsiString& value)
{
  if (!Changing())
    return;
  // A change is reported last, as every other editing path does.
  if (value.empty()) {
    // ClearSelection may refuse to delete, for example outside a table under wpNoEditOutsideTable.
    // A change is reported only if there was a selection and it is gone afterwards.
    const bool selected = IsSelected();
    ClearSelection();
    if (selected && !IsSelected())
      Changed();
    return;
  }
  TWPRTFTextInput& engine = *Memo();
  // The start must be taken, and the cursor moved to it, before the deletion. The attribute copied
  // next is then that of the first selected character, and it is given to the new text.
  const int start = SelectionStartForInput();
  const TAttr attr = *CPAttr();
  {
    // Deleting the selection and typing the new text are undone and redone together.
    TUndoLevel level(engine);
    // If the engine refuses the deletion, nothing is typed and no change is reported.
    if (IsSelected() && !engine.DeleteSelection(false))
      return;
    SetWritingMode(attr);
    // During the input the switch that turns protection off is itself off, and the input is marked
    // as coming from the program. Both flags return to their old values when the block is left.
    TRestoreOnExit<bool> protection(engine.ProtectionOff, false);
    TRestoreOnExit<bool> programmatic(engine.ProgrammaticInput, true);
    engine.ExInput(value.c_str(), false);
  }
  // The inserted text ends up selected: "abc" put in at 5 gives a selection that starts at 5 with
  // length 3.
  engine.SetSelPosLen(start, static_cast<int>(value.size()));
  engine.Repaint();
  Changed();
}

void TWPCustomRtfEdit::SetSelTextBuf(const char* text)
{
  TWPRTFTextInput& engine = *Memo();
  if (!Changing()) {
    engine.LastError = ecNoChangeAllowed;
    return;
  }
  // From here on Changed runs on every way out, even if the text is empty and nothing but the
  // deletion took place. The refusal above comes before this and so reports no change.
  struct TAfterLoad {
    TWPCustomRtfEdit* Control;
    ~TAfterLoad() { Control->Changed(); }
  } after{this};
  TRestoreOnExit<AnsiString> format(engine.TextLoadFormat, "AUTO");
  SelectionStartForInput();
  // ClearSelection reads the character attributes anew, so the writing attributes are saved before
  // it and put back for the text that follows.
  const TAttr attr = engine.ActAttr;
  ClearSelection();
  engine.ActAttr = attr;
  if (!text || !*text)
    return;
  TMemoryStream stream;
  stream.WriteBuffer(text, static_cast<int>(std::strlen(text)));
  stream.SetPosition(0);
  engine.LoadFromStream(stream);
}

int TWPCustomRtfEdit::GetSelStart()
{
  int start = 0, length = 0;
  // 0 stands both for a selection at the start of the text and for none at all; GetSelPosLen tells
  // the two apart.
  return Memo()->GetSelPosLen(start, length) ? start : 0;
}

int TWPCustomRtfEdit::GetSelLength()
{
  int start = 0, length = 0;
  return Memo()->GetSelPosLen(start, length) ? length : 0;
}

bool TWPCustomRtfEdit::GetSelPosLen(int& start, int& length)
{
  if (Memo()->GetSelPosLen(start, length))
    return true;
  start = length = 0;
  return false;
}

void TWPCustomRtfEdit::SetSelStart(int value) { Memo()->SetSelPos(value); }

void TWPCustomRtfEdit::SetSelLength(int value)
{
  // A length of 0 or less removes the selection and does not extend it backwards.
  if (value <= 0) {
    HideSelection();
    return;
  }
  HideCaret();
  // The caret comes back through the destructor, so it is shown again even if setting the
  // selection throws.
  struct TShow {
    TWPCustomRtfEdit* Control;
    ~TShow() { Control->ShowCaret(); }
  } show{this};
  Memo()->SetSelLen(value);
}

void TWPCustomRtfEdit::SetSelPosLen(int start, int length)
{
  Memo()->SetSelPosLen(start, length);
  Repaint();
}

bool TWPCustomRtfEdit::IsSelected()
{
  const TWPRTFTextInput& engine = *Memo();
  return engine.BlockStartPar && engine.BlockEndPar;
}

void TWPCustomRtfEdit::ClearSelection()
{
  TWPRTFTextInput& engine = *Memo();
  // With wpNoEditOutsideTable the deletion goes ahead only if the cursor's paragraph belongs to a
  // table. The refusal is silent, so callers compare IsSelected before and after.
  if (engine.EditOptions.Contains(wpNoEditOutsideTable) && !(engine.CPPar && engine.CPPar->Prop.Contains(paprIsTable)))
    return;
  engine.GetCharAttr();
  engine.DeleteSelection(false);
  engine.ShowCursor();
}

void TWPCustomRtfEdit::HideSelection()
{
  TWPRTFTextInput& engine = *Memo();
  HideCaret();
  struct TShow {
    TWPCustomRtfEdit* Control;
    ~TShow() { Control->ShowCaret(); }
  } show{this};
  if ((engine.SelectedObject || engine.SelectedTextObj) && TextObjects())
    TextObjects()->HideFrame();
  engine.Mark_Selection(nullptr, nullptr, 0, false, true);
}

bool TWPCustomRtfEdit::DeleteParSelection()
{
  TWPRTFTextInput& engine = *Memo();
  engine.EmptySelectedParagraphs();
  engine.ClearAllSelectionFlags();
  // The block fields are reset before the text is laid out again, so that they do not go on
  // referring to the lines of the emptied paragraphs during the reformat.
  engine.BlockStartPar = engine.BlockEndPar = nullptr;
  engine.BlockStartLine = engine.BlockEndLine = nullptr;
  engine.BlockStartPos = engine.BlockEndPos = 0;
  engine.ReformatText(true);
  Repaint();
  return true;
}

void TWPCustomRtfEdit::GetWritingMode(TAttr& attr) { attr = Memo()->ActAttr; }

void TWPCustomRtfEdit::SetWritingMode(const TAttr& attr)
{
  TWPRTFTextInput& engine = *Memo();
  // Inside an update the attribute is just stored, without asking Changing and without applying it
  // to the text or reporting a change.
  if (FUpdateCount > 0) {
    engine.ActAttr = attr;
    return;
  }
  if (!Changing())
    return;
  engine.ActAttr = attr;
  // Font, size, colours, the style set (added, replaced or taken away) and the cached sizes.
  engine.SetActAttr(attr, TAttrWhat::FromBits(7667));
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Counters and measures

int TWPCustomRtfEdit::CountLines() { return Memo()->GetLineCount(); }
int TWPCustomRtfEdit::CountWords() { return Memo()->GetWordCount(); }
int TWPCustomRtfEdit::CountPages() { return Memo()->GetPageCount(); }
int TWPCustomRtfEdit::CountParagraphs() { return Memo()->GetParCount(); }

bool TWPCustomRtfEdit::IsEmpty()
{
  const TWPRTFTextInput& engine = *Memo();
  // A text with an empty body still counts as filled if it has a header or footer.
  return engine.Empty() && !engine.HasHeaderOrFooter();
}

bool TWPCustomRtfEdit::IsPlainText() { return GetMemoryFormat() == fmPlainText || Memo()->IsPlainText(); }

bool TWPCustomRtfEdit::IsPlainParProps()
{
  for (const TParagraph* par = Memo()->FirstPar(); par; par = par->Next) {
    // One value that differs from 0, or a single border line, in any paragraph is enough to end
    // the search with false.
    if (par->IndentFirst || par->IndentLeft || par->IndentRight || par->SpaceBefore || par->SpaceAfter ||
        par->SpaceBetween || par->Color || par->Align || par->NumberStyle || par->NumberLevel || par->OutlineLevel ||
        !par->Border.Lines.Empty())
      return false;
  }
  return true;
}

// Measures how wide the paragraphs would be without wrapping. The width runs on from line to line
// and restarts at the indent only after a character 10. An indent of 100 with lines of 300 and 200
// gives 600.
int TWPCustomRtfEdit::GetMaxParWidth()
{
  TWPRTFTextInput& engine = *Memo();
  int64_t widest = 0;
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next) {
    const int64_t indent = engine.LayoutX(par->IndentLeft + par->IndentFirst);
    int64_t width = indent;
    widest = std::max(widest, width);
    // Table paragraphs count with their indent alone; their text is not measured.
    if (par->Prop.Contains(paprIsTable))
      continue;
    for (const TLine* line = par->FirstLine; line; line = line->Next) {
      for (int i = 0; i < line->Length; ++i) {
        if (line->Chars[i] == 10) {
          width = indent;
          continue;
        }
        width += line->Attrs ? line->Attrs[i].Width : engine.TextWidth(nullptr, std::string_view(line->Chars + i, 1));
        widest = std::max(widest, width);
      }
    }
  }
  // The sum is kept in 64 bits and capped at half the int range, so the cast to int cannot
  // overflow.
  return engine.TwipToScreen(static_cast<int>(std::min<int64_t>(widest, INT_MAX / 2)));
}

int TWPCustomRtfEdit::GetMaxParLength()
{
  const TWPRTFTextInput& engine = *Memo();
  int longest = 0;
  for (const TParagraph* par = engine.FirstPar(); par; par = par->Next)
    longest = std::max(longest, engine.GetParLength(par));
  return longest;
}

int TWPCustomRtfEdit::GetMaxCharHeight()
{
  int highest = 0;
  for (const TParagraph* par = Memo()->FirstPar(); par; par = par->Next)
    for (const TLine* line = par->FirstLine; line; line = line->Next)
      if (line->Attrs)
        for (int i = 0; i < line->Length; ++i)
          highest = std::max(highest, static_cast<int>(line->Attrs[i].Height));
  return highest;
}

int TWPCustomRtfEdit::GetMinCharHeight()
{
  int lowest = INT_MAX;
  // Characters of width 0 are left out, so they cannot lower the result. INT_MAX marks that
  // nothing has been measured yet and is returned as 0.
  for (const TParagraph* par = Memo()->FirstPar(); par; par = par->Next)
    for (const TLine* line = par->FirstLine; line; line = line->Next)
      if (line->Attrs)
        for (int i = 0; i < line->Length; ++i)
          if (line->Attrs[i].Width > 0)
            lowest = std::min(lowest, static_cast<int>(line->Attrs[i].Height));
  return lowest == INT_MAX ? 0 : lowest;
}

int TWPCustomRtfEdit::GetVertTextSize() { return Memo()->GetAllTextHeight(); }

// ---------------------------------------------------------------------------------------------
// Paragraph text by number and the strings view

int TWPCustomRtfEdit::GetParText(int nr, char* buffer, int max) { return Memo()->GetPar(nr, buffer, max); }

void TWPCustomRtfEdit::PutParText(int nr, const char* text, int length)
{
  TWPRTFTextInput& engine = *Memo();
  // The engine gets the address of a copy, so the attributes passed in stay fixed even if ActAttr
  // changes during the call.
  const TAttr attr = engine.ActAttr;
  engine.PutPar(nr, text, length, &attr);
  engine.ReformatAll();
}

void TWPCustomRtfEdit::InsertParText(int nr, const char* text, int length)
{
  TWPRTFTextInput& engine = *Memo();
  const TAttr attr = engine.ActAttr;
  engine.InsertPar(nr, text, length, &attr);
  engine.ReformatAll();
}

TWPRtfStrings* TWPCustomRtfEdit::GetLines() const { return Lines(); }

void TWPCustomRtfEdit::SetLines(const TStrings* value)
{
  (void)Changing();
  Lines()->Assign(value);
}

// ---------------------------------------------------------------------------------------------
// Hyperlinks

bool TWPCustomRtfEdit::ReadHyperlink(AnsiString& text, AnsiString& target)
{
  const TWPRTFTextInput& engine = *Memo();
  return InternReadHyperlink(engine.CPPosition, engine.CPPar, engine.CPLine, text, target);
}

bool TWPCustomRtfEdit::InternReadHyperlink(int pos, TParagraph* par, TLine* line, AnsiString& text,
                                           AnsiString& target)
{
  // Both strings are cleared before any test, so a false result never leaves text of an earlier
  // link in them.
  text.clear();
  target.clear();
  auto linkChar = [this](const TLine* l, int p) {
    return l->Attrs && p >= 0 && p < l->Length && l->Attrs[p].Style.Contains(HyperLinkStyle) &&
           !l->Attrs[p].Style.Contains(afsHidden);
  };
  // The starting character must carry the link style but may be hidden; the search back can then
  // still reach visible link text before it.
  if (!par || !line || pos < 0 || pos >= line->Length || !line->Attrs ||
      !line->Attrs[pos].Style.Contains(HyperLinkStyle))
    return false;
  // Back to the link's first character, over link characters and paragraph ends.
  TParagraph* firstPar = par;
  TLine* firstLine = line;
  int firstPos = pos;
  // Each step is tried on copies and accepted only if it lands on a visible link character or a
  // paragraph end. The search may therefore stop on paragraph ends that lie before the link; the
  // forward pass ignores those, as endPar is still null there.
  for (;;) {
    TParagraph* p = firstPar;
    TLine* l = firstLine;
    int x = firstPos;
    if (!WPDecPos(p, l, x))
      break;
    const bool parEnd = x >= l->Length && !l->Next;
    if (!parEnd && !linkChar(l, x))
      break;
    firstPar = p;
    firstLine = l;
    firstPos = x;
  }
  // Forward: the visible link characters; paragraph ends count only between two of them.
  TParagraph* p = firstPar;
  TLine* l = firstLine;
  int x = firstPos;
  TParagraph* endPar = nullptr;
  TLine* endLine = nullptr;
  int endPos = 0;
  uint32_t endReference = 0;
  int pendingEnds = 0;
  bool more = true;
  while (more) {
    if (x >= l->Length) {
      if (!l->Next && endPar)
        ++pendingEnds;
    } else if (linkChar(l, x)) {
      // Paragraph ends are held back until another link character follows. "ab" and "cd" in two
      // paragraphs give "ab\rcd", while an end after "cd" is never added.
      text.append(static_cast<size_t>(pendingEnds), '\r');
      pendingEnds = 0;
      text.push_back(l->Chars[x]);
      // The end is moved along with each visible character, so after the loop it lies right behind
      // the last one.
      endPar = p;
      endLine = l;
      endPos = x + 1;
      endReference = l->Attrs[x].Reference;
    } else {
      break;
    }
    more = WPIncPos(p, l, x);
  }
  // No visible link character was found from the start position on, so there is no link to report.
  if (!endPar)
    return false;
  // The hidden characters right after the visible text hold the target.
  p = endPar;
  l = endLine;
  x = endPos;
  for (;;) {
    // The target may continue on the next line of the same paragraph, but the paragraph's end
    // closes it. So does the first character that is not hidden.
    if (x >= l->Length) {
      if (!l->Next)
        break;
      l = l->Next;
      x = 0;
      continue;
    }
    if (!l->Attrs || !l->Attrs[x].Style.Contains(afsHidden))
      break;
    target.push_back(l->Chars[x]);
    ++x;
  }
  // The end of the link is kept in the control together with its screen point. This happens only
  // on success, so after a false result HyperlinkEnd still describes the last link found.
  HyperlinkEnd.Par = endPar;
  HyperlinkEnd.Line = endLine;
  HyperlinkEnd.Pos = endPos;
  HyperlinkEnd.Reference = endReference;
  TPoint pt;
  GetPointFromParLin(endPar, endLine, endPos, pt);
  HyperlinkEnd.X = pt.X;
  HyperlinkEnd.Y = pt.Y;
  return true;
}

void TWPCustomRtfEdit::DoHyperLinkEvent(const AnsiString& text, const AnsiString& target, int lineNr)
{
  if (HyperLinkEvent)
    HyperLinkEvent(this, text, target, lineNr);
}

// ---------------------------------------------------------------------------------------------
// Body, headers and footers

TWPWorkOnOptions TWPCustomRtfEdit::GetWorkOnText() const { return Memo()->WorkOnOptions(); }

void TWPCustomRtfEdit::SetWorkOnText(TWPWorkOnOptions value)
{
  // Choosing the text already being edited does nothing. Otherwise the frame around a selected
  // object is hidden first, while the text it belongs to is still current.
  if (value == Memo()->WorkOnOptions())
    return;
  if (TextObjects())
    TextObjects()->HideFrame();
  Memo()->SetWorkOnOptions(value);
}

void TWPCustomRtfEdit::WorkOnTextChanged(TWPRTFText* sender) { DoWorkOnTextChanged(); }

void TWPCustomRtfEdit::DoWorkOnTextChanged()
{
  TWPRTFTextInput& engine = *Memo();
  if (engine.WorkOnOptions() == wpBody)
    engine.Set_TopOffset(nullptr);
  Repaint();
  ShowCursor();
  if (OnWorkOnTextChanged)
    OnWorkOnTextChanged(this);
}

TWPPagePropertyRange TWPCustomRtfEdit::GetHeaderFooterTextRange() const { return Memo()->WorkOnRange; }

void TWPCustomRtfEdit::SetHeaderFooterTextRange(TWPPagePropertyRange value)
{
  TWPRTFTextInput& engine = *Memo();
  if (value == engine.WorkOnRange)
    return;
  LockScreen();
  struct TUnlock {
    TWPCustomRtfEdit* Control;
    ~TUnlock() { Control->UnLockScreen(true); }
  } unlock{this};
  const TWPWorkOnOptions editing = engine.WorkOnOptions();
  // The engine goes back to the body before the range changes and then returns to the kind of text
  // edited before, so a header or footer is entered anew under the new range. The screen stays
  // locked throughout and is unlocked on every way out.
  engine.SetWorkOnOptions(wpBody);
  engine.WorkOnRange = value;
  engine.SetWorkOnOptions(editing);
  if (editing != wpBody && OnWorkOnTextChanged)
    OnWorkOnTextChanged(this);
}

bool TWPCustomRtfEdit::GetTextAreaOfXY(int x, int y, TWPWorkOnOptions& area, TWPPagePropertyRange& range)
{
  TWPRTFTextInput& engine = *Memo();
  // The results start with the text now being edited, so they hold valid values when the function
  // returns false. The point is examined only while the body is edited.
  area = engine.WorkOnOptions();
  range = engine.WorkOnRange;
  if (area != wpBody)
    return false;
  const int textX = engine.ScreenToTwip(x) + engine.LeftOffset;
  const int textY = engine.ScreenToTwip(y) + engine.TopOffset;
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  if (!engine.Get_Lin_from_Y(par, line, textX, textY) || !par || !line)
    return false;
  TWPPagePropertyKind kind;
  // A point above the line's top belongs to the header if room is kept above the line and the
  // header is shown. The footer is tested the same way with the room below the line.
  if (line->LayoutValues[0] > 0 && engine.LayoutMargins.Contains(wpmaHeader) && textY < line->Top) {
    area = wpHeader;
    kind = wpIsHeader;
  } else if (line->LayoutValues[1] > 0 && engine.LayoutMargins.Contains(wpmaFooter) &&
             textY >= line->Top + line->Height) {
    area = wpFooter;
    kind = wpIsFooter;
  } else {
    return false;
  }
  const int page = line->Page;
  // Pages count from 0, so index 0 is the first page, index 1 is page 2 and therefore even, and
  // index 2 is page 3 and odd.
  range = page == 0 ? wpraOnFirstPage : (page % 2 == 1 ? wpraOnEvenPages : wpraOnOddPages);
  // If there is no text for that particular range, the one for all pages is reported. It is not
  // checked whether that one exists.
  if (!engine.FindSpecialTextRange(range, kind))
    range = wpraOnAllPages;
  return true;
}

bool TWPCustomRtfEdit::CheckForHeader(TWPPagePropertyRange range) { return CheckForHeaderFooter(true, range); }
bool TWPCustomRtfEdit::CheckForFooter(TWPPagePropertyRange range) { return CheckForHeaderFooter(false, range); }

bool TWPCustomRtfEdit::CheckForHeaderFooter(bool header, TWPPagePropertyRange range)
{
  return Memo()->FindSpecialTextRange(range, header ? wpIsHeader : wpIsFooter) != nullptr;
}

void TWPCustomRtfEdit::ClearHeaderFooter()
{
  Memo()->FreeSpecialTexts();
  // The pages are laid out again after the texts are freed, since their header and footer room
  // entered the old layout.
  Memo()->ReformatAll();
}

// The collection belongs to the engine, so the caller must not delete it. The setter copies into
// it with Assign and does not take over the object passed.
TWPHeaderFooterCollection* TWPCustomRtfEdit::GetHeaderFooter() const { return &Memo()->HeaderFooter(); }
void TWPCustomRtfEdit::SetHeaderFooter(const TWPHeaderFooterCollection* value) { Memo()->HeaderFooter().Assign(value); }

void TWPCustomRtfEdit::LoadHeaderFromStream(TStream* stream)
{
  // WorkOnRange decides which header is meant, here and in the footer, save and assign methods
  // below, so SetHeaderFooterTextRange has to be called first to reach another one.
  Memo()->LoadExtraFromStream(Memo()->WorkOnRange, wpIsHeader, stream);
}

void TWPCustomRtfEdit::LoadFooterFromStream(TStream* stream)
{
  Memo()->LoadExtraFromStream(Memo()->WorkOnRange, wpIsFooter, stream);
}

void TWPCustomRtfEdit::SaveHeaderToStream(TStream* stream)
{
  Memo()->SaveExtraToStream(Memo()->WorkOnRange, wpIsHeader, stream);
}

void TWPCustomRtfEdit::SaveFooterToStream(TStream* stream)
{
  Memo()->SaveExtraToStream(Memo()->WorkOnRange, wpIsFooter, stream);
}

void TWPCustomRtfEdit::CheckEditingBody() const
{
  // The Assign methods below call this before anything else, so with a header or footer being
  // edited they throw and leave both texts as they were.
  if (Memo()->WorkOnOptions() != wpBody)
    throw EWPEngineModeError("Currently not editing the text body!");
}

void TWPCustomRtfEdit::AssignToHeader(TWPRTFTextIo* source)
{
  CheckEditingBody();
  Memo()->AssignToExtra(Memo()->WorkOnRange, wpIsHeader, source);
}

void TWPCustomRtfEdit::AssignToFooter(TWPRTFTextIo* source)
{
  CheckEditingBody();
  Memo()->AssignToExtra(Memo()->WorkOnRange, wpIsFooter, source);
}

void TWPCustomRtfEdit::AssignHeaderTo(TWPRTFTextIo* target)
{
  CheckEditingBody();
  Memo()->AssignFromExtra(Memo()->WorkOnRange, wpIsHeader, target);
}

void TWPCustomRtfEdit::AssignFooterTo(TWPRTFTextIo* target)
{
  CheckEditingBody();
  Memo()->AssignFromExtra(Memo()->WorkOnRange, wpIsFooter, target);
}

}  // namespace ampwise
