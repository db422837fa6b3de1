// Deleting the selection as one undo level (whole paragraphs, parts of tables, the objects in the
// removed text), and cutting the text off from a paragraph on.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "richtext/engine/WpRtfInp.h"

namespace ampwise {

namespace {

struct TPlace {
  TParagraph* Par = nullptr;
  TLine* Line = nullptr;
  int Pos = 0;
};

bool IsTable(const TParagraph* par)
{
  return par && par->Prop.Contains(paprIsTable);
}

bool IsCodeChar(const TLine* line, int pos)
{
  return line->Attrs && line->Attrs[pos].Style.Contains(afsIsObject) && (line->Chars[pos] == 2 || line->Chars[pos] == 3);
}

// The place of the character before `place`, across lines and paragraphs; false at the text's start.
bool PlaceBefore(TPlace& place)
{
  if (place.Pos > 0) {
    --place.Pos;
    return true;
  }
  TLine* line = place.Line->Prev;
  TParagraph* par = place.Par;
  if (!line) {
    par = par->Prev;
    if (!par)
      return false;
    line = par->FirstLine;
    while (line->Next)
      line = line->Next;
  }
  place = {par, line, std::max(0, line->Length - 1)};
  return true;
}

// The position of a place in its paragraph.
int ParPos(const TPlace& place)
{
  int n = place.Pos;
  for (const TLine* l = place.Par->FirstLine; l && l != place.Line; l = l->Next)
    n += l->Length;
  return n;
}

// The flat position of `to` minus that of `from`, whose paragraph is `to`'s or comes before it.
int64_t Distance(const TWPRTFText& text, const TPlace& from, const TPlace& to)
{
  int64_t d = -ParPos(from);
  for (const TParagraph* p = from.Par; p && p != to.Par; p = p->Next)
    d += text.GetParLength(p) + 1;
  return d + ParPos(to);
}

// Whether `end` lies at or after `start` in text order (by flat position). Only the paragraphs
// between the two are walked: the walk goes on from both at once, so that a reversed pair costs
// no more than a forward one.
bool InTextOrder(const TWPRTFText& text, const TPlace& start, const TPlace& end)
{
  bool endFollows = true;
  for (const TParagraph *a = start.Par, *b = end.Par; a != b;) {
    a = a ? a->Next : nullptr;
    b = b ? b->Next : nullptr;
    if (a == end.Par || !b)
      break;
    if (b == start.Par || !a) {
      endFollows = false;
      break;
    }
  }
  return endFollows ? Distance(text, start, end) >= 0 : Distance(text, end, start) <= 0;
}

// Walks the selected characters of [from, to) in text order; `visit` answers false to stop.
template <class Visit>
void ForSelected(const TPlace& from, const TPlace& to, Visit visit)
{
  TParagraph* par = from.Par;
  TLine* line = from.Line;
  int pos = from.Pos;
  while (par) {
    const bool last = par == to.Par && line == to.Line;
    const int stop = last ? std::min<int>(to.Pos, line->Length) : line->Length;
    for (; pos < stop; ++pos)
      if (!visit(par, line, pos))
        return;
    if (last)
      return;
    pos = 0;
    if (line->Next) {
      line = line->Next;
    } else {
      par = par->Next;
      line = par ? par->FirstLine : nullptr;
    }
  }
}

}  // namespace

void TWPRTFTextInput::CutLineRange(TParagraph* par, TLine* line, int from, int to)
{
  from = std::clamp(from, 0, static_cast<int>(line->Length));
  to = std::clamp(to, from, static_cast<int>(line->Length));
  if (to <= from)
    return;
  ObjReferenceList.DeleteAllInLin(line, from, to, afsIsObject);
  const int rest = line->Length - to;
  std::memmove(line->Chars + from, line->Chars + to, static_cast<size_t>(rest) + 1);
  AttribCopy(line->Attrs, from, line->Attrs, to, rest + 1);
  line->Length = static_cast<uint16_t>(line->Length - (to - from));
  line->Chars[line->Length] = 0;
  ClampPositionsIn(line);
  par->Prop += paprMustReformat;
}

bool TWPRTFTextInput::DeleteSelection(bool byKey) { return DeleteSelection(byKey, false); }

bool TWPRTFTextInput::DeleteSelection(bool byKey, bool marksInside)
{
  ExtraBlanksRemoved = 0;
  const bool complete = BlockStartPar && BlockEndPar && BlockStartLine && BlockEndLine;
  // Whether the selection runs forward; asked only of a complete one.
  int forward = -1;
  auto later = [&]() -> bool {
    if (forward < 0)
      forward = InTextOrder(*this, {BlockStartPar, BlockStartLine, BlockStartPos}, {BlockEndPar, BlockEndLine, BlockEndPos});
    return forward != 0;
  };
  // 1. A blank after a selected word goes with it when a key deletes.
  if (byKey && complete && SelectedCellCount == 0 && !EditOptions.Contains(wpDontDeleteExtraSpace) &&
      !(BlockStartLine == BlockEndLine && BlockStartPos == BlockEndPos)) {
    TLine* line = later() ? BlockEndLine : BlockStartLine;
    int& pos = later() ? BlockEndPos : BlockStartPos;
    if (pos >= 0 && pos < line->Length && line->Chars[pos] == ' ') {
      ++pos;
      ++ExtraBlanksRemoved;
    }
  }
  NewUndolevel();
  StartUndolevel();
  struct TLevel {
    TWPRTFTextInput* Text;
    ~TLevel() { Text->EndUndolevel(); }
  } level{this};

  if (SelectedCellCount > 0 && !WholeTableSelected) {
    OwnerControl().DeleteParSelection();
    return true;
  }
  if (!complete || Busy)
    return false;
  TPlace s{BlockStartPar, BlockStartLine, std::max(0, BlockStartPos)};
  TPlace e{BlockEndPar, BlockEndLine, std::max(0, BlockEndPos)};
  if (!later())
    std::swap(s, e);
  s.Pos = std::min<int>(s.Pos, s.Line->Length);
  e.Pos = std::min<int>(e.Pos, e.Line->Length);
  if (s.Par == e.Par && s.Line == e.Line && s.Pos == e.Pos)
    return false;

  // 5. Protected text.
  auto protectedAt = [&](TPlace p) { return IsProtected(p.Par, p.Line, p.Pos); };
  TPlace lastSelected = e;
  PlaceBefore(lastSelected);
  TPlace before = s;
  const bool hasBefore = PlaceBefore(before);
  if (((protectedAt(s) || protectedAt(lastSelected)) && ((hasBefore && protectedAt(before)) || protectedAt(e))) ||
      ProtectedProp.Contains(ppProtectSelectedTextToo)) {
    bool hit = false;
    ForSelected(s, e, [&](TParagraph* par, TLine* line, int pos) {
      if (!IsProtected(par, line, pos))
        return true;
      CPPar = par;
      CPLine = line;
      CPPosition = pos;
      hit = true;
      return false;
    });
    if (hit)
      return false;
  }

  Busy = true;
  const bool ignoreProtection = IgnoreProtection;
  IgnoreProtection = true;
  struct TRestore {
    TWPRTFTextInput* Text;
    bool Ignore;
    ~TRestore()
    {
      Text->Busy = false;
      Text->IgnoreProtection = Ignore;
    }
  } restore{this, ignoreProtection};

  // 6. The cursor goes to the start.
  CPPar = s.Par;
  CPLine = s.Line;
  CPPosition = s.Pos;
  const bool startsAtZero = s.Pos == 0 && s.Line == s.Par->FirstLine;
  const bool endsAtZero = e.Pos == 0 && e.Line == e.Par->FirstLine;

  // The partners of code characters in the selection are marked for removal, so that no code
  // start or end is left alone; the paragraphs that hold them outside the selection are cleaned
  // at the end.
  std::vector<TParagraph*> partners;
  // The paragraph after the selection stays whatever goes: the selected lines that remain lie
  // before it.
  TParagraph* after = e.Par->Next;
  ForSelected(s, e, [&](TParagraph* par, TLine* line, int pos) {
    if (IsCodeChar(line, pos))
      if (TParagraph* p = DeleteCode(line->Chars[pos] == 2, par, line, pos, line->Attrs[pos].Reference))
        partners.push_back(p);
    return true;
  });

  if (s.Par == e.Par) {
    const bool wholeCellRow = IsTable(s.Par) && !s.Par->Prop.Contains(paprIsLeftPar) &&
                              !s.Par->Prop.Contains(paprIsRightPar) && !s.Par->FirstLine->Next && s.Pos == 0 &&
                              e.Pos >= s.Line->Length && s.Par->Next;
    if (wholeCellRow) {
      // 7. A one-cell row of one line goes as a whole.
      TParagraph* next = s.Par->Next;
      UndoBufferSaveTo(s.Par, wpuInsertPar, wputDeleteSelection);
      ObjReferenceList.DeleteAllInPar(s.Par, afsIsObject);
      ClearSelection();
      MovePositionsToParagraph(s.Par, next, next->FirstLine, 0);
      ForgetParagraph(s.Par);
      TParagraph* doomed = s.Par;
      FreeParagraph(doomed);
      RenumberIndexes();
      CPPar = next;
      CPLine = next->FirstLine;
      CPPosition = 0;
      s.Par = e.Par = next;
    } else {
      UndoBufferSaveTo(s.Par, wpuReplaceParText, wputDeleteSelection);
      if (startsAtZero)
        s.Par->EndAttr.Style = WrtStyle();
      if (s.Line == e.Line) {
        CutLineRange(s.Par, s.Line, s.Pos, e.Pos);
      } else {
        CutLineRange(s.Par, s.Line, s.Pos, s.Line->Length);
        for (TLine* l = s.Line->Next; l && l != e.Line; l = l->Next)
          CutLineRange(s.Par, l, 0, l->Length);
        CutLineRange(s.Par, e.Line, 0, e.Pos);
      }
    }
  } else {
    s.Par = DeleteParagraphRange(s.Par, s.Line, s.Pos, e.Par, e.Line, e.Pos, startsAtZero, endsAtZero);
  }

  if (partners.empty()) {
    if (CPPar)
      DeleteMarkedChar(CPPar);
  } else {
    // A partner may have gone with the removed paragraphs: only those still in the text.
    for (TParagraph* p = FirstPar(); p; p = p->Next)
      if (p == CPPar || std::find(partners.begin(), partners.end(), p) != partners.end())
        DeleteMarkedChar(p);
  }

  // 9. End.
  ClearSelection();
  TParagraph* const marksEnd = marksInside ? after : nullptr;
  for (TParagraph* p = marksInside ? s.Par : FirstPar(); p && p != marksEnd; p = p->Next)
    for (TLine* l = p->FirstLine; l; l = l->Next)
      l->State -= TLinState{listIsSelected, listIsInverted};
  if (CPPar)
    CPPar->Prop += paprMustReformat;
  Busy = false;
  IgnoreProtection = ignoreProtection;
  OwnerControl().CursorMoved();
  Reformat(true);
  CheckSelectionEvent();
  return true;
}

TParagraph* TWPRTFTextInput::DeleteParagraphRange(TParagraph* sPar, TLine* sLine, int sPos, TParagraph* ePar,
                                                  TLine* eLine, int ePos, bool startsAtZero, bool endsAtZero)
{
  // Decide the shape first: the undo records depend on which paragraphs stay. A cell at the end
  // paragraph counts as a table in between too, so a selection into a row's first cell never
  // joins that cell to the start paragraph (the row would lose a cell).
  bool cellInvolved = false;
  for (TParagraph* p = sPar; p; p = p->Next) {
    cellInvolved = cellInvolved || IsTable(p);
    if (p == ePar)
      break;
  }
  const bool endLineLast = !eLine->Next;
  // A table goes with the text when whole rows are selected: the selection starts outside the
  // table or at the start of a row's first cell, and ends outside it or at the end of a row's last
  // cell.
  const bool rowStart = !IsTable(sPar) || (startsAtZero && !sPar->Prop.Contains(paprIsRightPar));
  const bool rowEnd = !IsTable(ePar) || (endLineLast && ePos >= eLine->Length - 1 && !ePar->Prop.Contains(paprIsLeftPar));
  const bool byRows = DeletingRows;
  const bool joins = !cellInvolved || byRows || (rowStart && rowEnd);

  // Whole paragraphs and rows up to the start of a row's first cell (Shift+Down from a row's start):
  // they go, and the row at the end stays in place (joining would take its first cell out of it).
  if (startsAtZero && endsAtZero && IsTable(ePar) && !ePar->Prop.Contains(paprIsRightPar) &&
      !sPar->Prop.Contains(paprIsRightPar)) {
    std::vector<TParagraph*> removed;
    for (TParagraph* p = sPar; p && p != ePar; p = p->Next)
      removed.push_back(p);
    // The row that stays may become the text's first paragraph, whose page break the layout
    // drops: its properties are saved first, so that Undo gives them back last, in place.
    UndoBufferSaveTo(ePar, wpuSetParProps, wputDeleteSelection);
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
      UndoBufferSaveTo(*it, wpuInsertPar, wputDeleteSelection);
    for (TParagraph* doomed : removed) {
      ObjReferenceList.DeleteAllInPar(doomed, afsIsObject);
      MovePositionsToParagraph(doomed, ePar, ePar->FirstLine, 0);
      ForgetParagraph(doomed);
      FreeParagraph(doomed);
    }
    RenumberIndexes();
    ePar->Prop += paprMustReformat;
    CPPar = ePar;
    CPLine = ePar->FirstLine;
    CPPosition = 0;
    return ePar;
  }

  // 8.1 Undo. Both ends at a paragraph start hand the end paragraph's properties to the start
  // paragraph: only a whole copy gives them back.
  UndoBufferSaveTo(sPar, wpuSetParIndent, wputDeleteSelection);
  UndoBufferSaveTo(sPar, wpuSetParSpacing, wputDeleteSelection);
  UndoBufferSaveTo(sPar, wpuSetParAlignment, wputDeleteSelection);
  UndoBufferSaveTo(sPar, wpuSetParBorder, wputDeleteSelection);
  const bool wholeStart = IsTable(sPar) || (startsAtZero && endsAtZero);
  if (joins) {
    std::vector<TParagraph*> removed;
    for (TParagraph* p = sPar->Next; p; p = p->Next) {
      removed.push_back(p);
      if (p == ePar)
        break;
    }
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
      UndoBufferSaveTo(*it, wpuInsertPar, wputDeleteSelection);
  } else {
    // Paragraphs that stay are saved for their text: an insert record would give Undo copies
    // beside paragraphs that were never removed.
    for (TParagraph* p = sPar->Next; p; p = p->Next) {
      UndoBufferSaveTo(p, wpuReplaceParText, wputDeleteSelection);
      if (p == ePar)
        break;
    }
  }
  UndoBufferSaveTo(sPar, wholeStart ? wpuReplacePar : wpuReplaceParText, wputDeleteSelection);
  if (startsAtZero)
    sPar->EndAttr.Style = WrtStyle();

  // 8.2 From one paragraph start to another: the remaining paragraph is formatted like the end one.
  if (startsAtZero && endsAtZero) {
    sPar->IndentFirst = ePar->IndentFirst;
    sPar->IndentLeft = ePar->IndentLeft;
    sPar->IndentRight = ePar->IndentRight;
    sPar->SpaceBefore = ePar->SpaceBefore;
    sPar->SpaceAfter = ePar->SpaceAfter;
    sPar->SpaceBetween = ePar->SpaceBetween;
    sPar->Border = ePar->Border;
    sPar->Align = ePar->Align;
    sPar->NumberStyle = ePar->NumberStyle;
    sPar->StyleNr = ePar->StyleNr;
    sPar->Color = ePar->Color;
    sPar->Shading = ePar->Shading;
    sPar->TabBits = ePar->TabBits;
  }

  // 8.3 The start paragraph loses the text after the start.
  CutLineRange(sPar, sLine, sPos, sLine->Length);
  for (TLine* l = sLine->Next; l; l = l->Next)
    CutLineRange(sPar, l, 0, l->Length);
  // The end paragraph loses the text before the end.
  for (TLine* l = ePar->FirstLine; l && l != eLine; l = l->Next)
    CutLineRange(ePar, l, 0, l->Length);
  CutLineRange(ePar, eLine, 0, ePos);

  if (!joins) {
    // 8.4 A table that is not wholly selected keeps its structure: the paragraphs between are
    // emptied (a line keeps only its page start).
    for (TParagraph* p = sPar->Next; p && p != ePar; p = p->Next) {
      for (TLine* l = p->FirstLine; l; l = l->Next) {
        CutLineRange(p, l, 0, l->Length);
        l->State *= TLinState{listAutoNewPage};
      }
      p->Prop += paprMustReformat;
    }
    ePar->Prop += paprMustReformat;
    return sPar;
  }

  // 8.4/8.5 The paragraphs between go, the end paragraph's lines join the start paragraph.
  const bool cellStart = IsTable(sPar);
  while (sPar->Next && sPar->Next != ePar) {
    TParagraph* doomed = sPar->Next;
    ObjReferenceList.DeleteAllInPar(doomed, afsIsObject);
    MovePositionsToParagraph(doomed, sPar, sLine, sPos);
    ForgetParagraph(doomed);
    FreeParagraph(doomed);
  }
  TLine* tail = Get_LastLine(sPar);
  tail->Next = ePar->FirstLine;
  ePar->FirstLine->Prev = tail;
  ePar->FirstLine = nullptr;
  MovePositionsToParagraph(ePar, sPar, sLine, sPos);
  ForgetParagraph(ePar);
  if (cellStart || IsTable(ePar)) {
    // The rows went with the text; what remains is an ordinary paragraph.
    sPar->Prop -= TParProp{paprIsTable, paprIsLeftPar, paprIsRightPar, paprIsSelected};
    delete sPar->Cell;
    sPar->Cell = nullptr;
  }
  FreeParagraph(ePar);
  RenumberIndexes();
  if (cellInvolved && !byRows)
    sPar->Border.Lines = TBorderType();
  sPar->Prop += paprMustReformat;
  CPPar = sPar;
  CPLine = sLine;
  CPPosition = std::min<int>(sPos, sLine->Length);
  return sPar;
}

void TWPRTFTextInput::DeleteFromPar(TParagraph* par)
{
  if (!par)
    return;
  par->Border = TParBorder();
  par->Prop = TParProp();
  par->Color = 0;
  par->Shading = 0;
  ObjReferenceList.DeleteAllInPar(par, afsIsObject);
  while (par->FirstLine->Next)
    DelLine(par, par->FirstLine->Next);
  CutLineRange(par, par->FirstLine, 0, par->FirstLine->Length);
  ClearSelection();
  while (par->Next) {
    TParagraph* doomed = par->Next;
    ObjReferenceList.DeleteAllInPar(doomed, afsIsObject);
    ForgetParagraph(doomed);
    FreeParagraph(doomed);
  }
  delete par->Cell;
  par->Cell = nullptr;
  RenumberIndexes();
  CPPar = par;
  CPLine = par->FirstLine;
  CPPosition = 0;
}

}  // namespace ampwise
