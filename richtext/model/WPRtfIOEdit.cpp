// Editing services of the load and save layer: cell widths by value, selecting whole columns and
// rows, moving the cursor by rows, inserting a row, changing one character attribute and copying
// the selection out with its attributes.
#include <algorithm>
#include <climits>
#include <vector>

#include "platform/core/SysUtils.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Cell widths

int TWPRTFTextIo::GetTableCellWidth(TParagraph* par)
{
  if (!WPIsCell(par))
    return TextWidthTwips;
  int left = 0, right = 0;
  TableList.GetLeftRight(static_cast<int>(par->Cell->TableNr), left, right);
  // Cell->Width is a share in 255ths of what the insets leave: 9000 twips less 100 on each side is
  // 8800, and a Width of 51 makes 1760 of it.
  const int64_t usable = static_cast<int64_t>(TextWidthTwips) - left - right;
  // Insets that reach the text width leave no width to take a share of (as SetTableCellWidth
  // treats them): the cell is 0 wide, never negative.
  return MulDiv(static_cast<int32_t>(std::clamp<int64_t>(usable, 0, INT32_MAX)), par->Cell->Width, 255);
}

// Sets the cell's share, then rebuilds the row so that its cells again follow each other from 0 to
// 255. With widths 85, 85, 85 and the first cell raised to 125, the second pays 40 and falls to
// 45, the Start values become 0, 125 and 170, and the last cell keeps 85.
void TWPRTFTextIo::SetTableCellWidth(TParagraph* par, int width)
{
  if (!WPIsCell(par))
    return;
  int left = 0, right = 0;
  TableList.GetLeftRight(static_cast<int>(par->Cell->TableNr), left, right);
  const int64_t usable = static_cast<int64_t>(TextWidthTwips) - left - right;
  // Insets that reach the text width leave no width to take a share of.
  if (usable <= 0)
    return;
  TParagraph* first = MoveToColInRow(par, 0);
  if (!first)
    return;
  int before = 0;
  for (TParagraph* c = first; c && c != par; c = WPRightCell(c))
    before += c->Cell->Width;
  // A row whose widths add up to more than 255 would otherwise give the clamp below an upper bound
  // under 0, which std::clamp doesn't allow.
  before = std::min(before, 255);
  // Twips to 255ths: 2200 of 8800 usable twips is 63.75, which becomes 64.
  const int64_t wanted = Round(static_cast<double>(width) * 255.0 / static_cast<double>(usable));
  const int newWidth = static_cast<int>(std::clamp<int64_t>(wanted, 0, 255 - before));
  // The whole row is saved before the first change, because paying for the growth and moving Start
  // can alter the other cells too.
  StartUndolevel();
  for (TParagraph* c = first; c; c = WPRightCell(c))
    UndoBufferSaveTo(c, wpuSetCellData, wputChangeTable);

  // A wider cell takes its growth from the row's cells from the second on (each down to 0); a
  // narrower one leaves the room to the last cell when the row is closed below. The changed cell
  // is skipped: taking from every cell from the second on would let it pay for its own growth and
  // would narrow its neighbours when it shrinks.
  int growth = newWidth - par->Cell->Width;
  par->Cell->Width = static_cast<uint8_t>(newWidth);
  for (TParagraph* c = WPRightCell(first); c && growth > 0; c = WPRightCell(c)) {
    if (c == par)
      continue;
    const int take = std::min<int>(growth, c->Cell->Width);
    c->Cell->Width = static_cast<uint8_t>(c->Cell->Width - take);
    growth -= take;
  }
  int start = 0;
  for (TParagraph* c = first; c; c = WPRightCell(c)) {
    c->Cell->Start = static_cast<uint8_t>(std::min(start, 255));
    // The last cell takes whatever remains up to 255, so a width asked for that cell itself is
    // replaced here.
    if (!WPRightCell(c))
      c->Cell->Width = static_cast<uint8_t>(255 - c->Cell->Start);
    start += c->Cell->Width;
    // The layout isn't redone here; each cell is only marked for a later reformat.
    c->Prop += paprMustReformat;
  }
  EndUndolevel();
}

// ---------------------------------------------------------------------------------------------
// Selecting columns and rows

void TWPRTFTextIo::SelectThisColumn(TParagraph* par)
{
  if (WPIsCell(par)) {
    if (SelectedCellCount != 0)
      ClearAllSelectionFlags();
    const int column = GetColNumberInRow(par);
    const uint8_t start = par->Cell->Start, width = par->Cell->Width;
    // Flag and count have to change together: GetSelectionBuf looks at SelectedCellCount alone to
    // decide whether cells or a run of text are selected.
    auto select = [&](TParagraph* cell) {
      cell->Prop += paprIsSelected;
      ++SelectedCellCount;
    };
    // A row belongs to the column only if its cell at the same index has the same Start and Width.
    // The first row that differs ends the run in that direction, so the selection has no holes.
    auto sameColumn = [&](TParagraph* row) {
      TParagraph* cell = MoveToColInRow(row, column);
      return WPIsCell(cell) && cell->Cell->Start == start && cell->Cell->Width == width ? cell : nullptr;
    };
    TParagraph* top = par;
    TParagraph* bottom = par;
    for (TParagraph* row = MoveToPriorRow(par); row; row = MoveToPriorRow(row)) {
      TParagraph* cell = sameColumn(row);
      if (!cell)
        break;
      select(cell);
      top = cell;
    }
    for (TParagraph* row = MoveToNextRow(par); row; row = MoveToNextRow(row)) {
      TParagraph* cell = sameColumn(row);
      if (!cell)
        break;
      select(cell);
      bottom = cell;
    }
    // Both loops begin at a neighbouring row, so par is flagged and counted here, once.
    select(par);
    BlockStartPar = top;
    BlockStartLine = top->FirstLine;
    BlockStartPos = 0;
    BlockEndPar = bottom;
    BlockEndLine = Get_LastLine(bottom);
    BlockEndPos = BlockEndLine ? BlockEndLine->Length : 0;
    BlockOrder = true;
    Repaint();
  } else if (SelectedCellCount > 0) {
    ClearAllSelectionFlags();
    Repaint();
  }
  EditState();
  CheckSelectionEvent();
}

// Flags up to count whole rows, starting with the row that holds par, whichever of its cells par
// is. The block start is set by the first row and the block end moves on with each row. With no
// row to take, old cell flags are still cleared but the block ends stay as they were.
void TWPRTFTextIo::SelectThisRow(TParagraph* par, int count)
{
  if (SelectedCellCount > 0)
    ClearAllSelectionFlags();
  bool firstRow = true;
  for (int i = 0; i < count && WPIsCell(par); ++i) {
    TParagraph* cell = MoveToColInRow(par, 0);
    if (firstRow) {
      BlockStartPar = cell;
      BlockStartLine = cell->FirstLine;
      BlockStartPos = 0;
      BlockOrder = true;
      firstRow = false;
    }
    TParagraph* last = cell;
    for (; cell; cell = WPRightCell(cell)) {
      cell->Prop += paprIsSelected;
      ++SelectedCellCount;
      last = cell;
    }
    BlockEndPar = last;
    BlockEndLine = Get_LastLine(last);
    BlockEndPos = BlockEndLine ? BlockEndLine->Length : 0;
    // The paragraph after the last cell leads into the next row; if it isn't a cell, the table is
    // over and the loop ends before count is reached.
    par = last->Next;
  }
  Repaint();
  EditState();
  CheckSelectionEvent();
}

// ---------------------------------------------------------------------------------------------
// Rows

bool TWPRTFTextIo::MoveOneRow(bool up)
{
  TParagraph* target = nullptr;
  if (WPIsCell(CPPar)) {
    // The target is the cell whose span holds the left edge of the current one: from Start 85, a
    // row with widths 127 and 128 gives its first cell, as 85 lies within 0 to 126.
    const int s = CPPar->Cell->Start;
    for (TParagraph* cell = up ? MoveToPriorRow(CPPar) : MoveToNextRow(CPPar); cell; cell = WPRightCell(cell))
      if (s >= cell->Cell->Start && s < cell->Cell->Start + cell->Cell->Width) {
        target = cell;
        break;
      }
  } else if (up && CPPar && WPIsCell(CPPar->Prev)) {
    // From a paragraph right below a table, moving up enters the row above at its first cell.
    // Moving down from outside a table finds no target.
    target = MoveToColInRow(CPPar->Prev, 0);
  }
  if (!target)
    return false;
  TLine* line = up ? Get_LastLine(target) : target->FirstLine;
  if (!line)
    return false;
  // The cursor is written only once cell and line are both known, so a false result leaves it
  // untouched.
  CPPar = target;
  CPLine = line;
  CPPosition = std::clamp(CPPosition, 0, static_cast<int>(line->Length));
  return true;
}

// Adds a row below the one holding par, with the same number of cells. The records carry widths,
// names, commands and formatting of the old cells, but not their text.
void TWPRTFTextIo::InsertRow(TParagraph* par)
{
  if (!WPIsCell(par))
    return;
  TableList.Move(static_cast<int>(par->Cell->TableNr));
  TParagraph* first = MoveToColInRow(par, 0);
  if (!first)
    return;
  // One record per cell, however long the row is.
  std::vector<TParProps> props;
  TParagraph* lastOld = first;
  for (TParagraph* c = first; c; c = WPRightCell(c)) {
    lastOld = c;
    // This reference is good only within the pass: the next emplace_back may move the records.
    TParProps& p = props.emplace_back();
    TParagraphProperty& prop = p.Prop;
    p.CellWidth = c->Cell->Width;
    p.CellName = c->Cell->Name;
    p.CellCommand = c->Cell->Command;
    p.CellFormat = c->Cell->Format;
    prop.Options = TParPropsOptions{ppoEnabled, ppoIndentfirst, ppoIndentleft, ppoIndentright, ppoBorderType, ppoTabs,
                                    ppoColor,   ppoShading,     ppoAlign,      ppoAttr,        ppoParProtected, ppoParID,
                                    ppoCellAlign};
    prop.VertCenter = c->Prop.Contains(paprVertAlCenter);
    prop.VertBottom = c->Prop.Contains(paprVertAlBottom);
    prop.Border = c->Border;
    prop.Attr = c->EndAttr;
    prop.IndentFirst = c->IndentFirst;
    prop.IndentLeft = c->IndentLeft;
    prop.IndentRight = c->IndentRight;
    prop.Color = c->Color;
    prop.Shading = c->Shading;
    prop.Protected = c->Prop.Contains(parIsProtected);
    prop.Align = c->Align;
    prop.TabBits = c->TabBits;
    prop.ParID = c->ParID;
  }
  const bool cursorInCell = CPPar == par;
  NewUndolevel();
  StartUndolevel();
  // The old FastBuildUndo is put back on both ways out, and the handler also closes the undo
  // level, so a failed insertion doesn't leave the mode switched on or the level open.
  const bool fastUndo = FastBuildUndo;
  FastBuildUndo = true;
  try {
    TParagraph* at = lastOld;
    FastAddTable(at, static_cast<int>(props.size()), props.data());
  } catch (...) {
    FastBuildUndo = fastUndo;
    EndUndolevel();
    throw;
  }
  FastBuildUndo = fastUndo;
  // The new row starts right after lastOld. The cursor follows into it only if it stood in par
  // itself, not in another cell of the row.
  if (cursorInCell && lastOld->Next) {
    CPPar = lastOld->Next;
    CPLine = CPPar->FirstLine;
    CPPosition = 0;
  }
  ReformatText(true);
  Repaint();
  EndUndolevel();
}

// ---------------------------------------------------------------------------------------------
// Character attributes

void TWPRTFTextIo::SetThisAttr(TLine* line, TAttr& a, TAttrWhat what, const TAttr& t, int charIndex)
{
  if (what.Contains(awFontNr)) {
    // Taking the font also sets a flag of its own in a.Style; the size does the same, and so do
    // both colours when Use256Colors is on.
    a.Font = t.Font;
    a.Style += afsParStyleFont;
  }
  if (what.Contains(awFontSize) || what.Contains(awFontIncSize) || what.Contains(awFontDecSize)) {
    // The size is a byte: sums beyond 255 stop there, and a decrease never goes below 1.
    int size = a.Size;
    // Several size flags may come together and apply in this order: t.Size 10 with set and
    // increase gives 20.
    if (what.Contains(awFontSize))
      size = t.Size;
    if (what.Contains(awFontIncSize))
      size = std::min(size + t.Size, 255);
    if (what.Contains(awFontDecSize))
      size = size - t.Size > 0 ? size - t.Size : 1;
    a.Size = static_cast<uint8_t>(size);
    a.Style += afsParStyleSize;
  }
  if (what.Contains(awFontColor)) {
    if (Use256Colors) {
      a.Color = t.Color;
      a.Style += afsParStyleColor;
    } else {
      // Without Use256Colors one byte holds both colours, text in the low four bits and background
      // in the high four: 0x21 given text colour 0x04 becomes 0x24. The background branch below
      // keeps the low half in the same way.
      a.Color = static_cast<uint8_t>((a.Color & 0xF0) | (t.Color & 0x0F));
    }
  }
  if (what.Contains(awFontBKColor)) {
    if (Use256Colors) {
      a.Background = t.Background;
      a.Style += afsParStyleBGColor;
    } else {
      a.Color = static_cast<uint8_t>((a.Color & 0x0F) | (t.Color & 0xF0));
    }
  }
  // Read only now, so that the flags added above are part of the bits and survive the write back.
  const uint32_t bits = a.Style.ToBits();
  const uint32_t given = t.Style.ToBits();
  uint32_t result = bits;
  if (what.Contains(awFontStyleAdd))
    result |= given;
  if (what.Contains(awFontStyleSub))
    result &= ~given;
  if (what.Contains(awFontStyleReplace))
    result = (result & ~0x9E1Fu) | (given & 0x9E1Fu);
  // Unlike the plain replace, this clears fewer bits than it may set: those in 0x1800 can be added
  // from t, but ones already present in a stay.
  if (what.Contains(awFontStyleReplaceNormal))
    result = (result & ~0x861Fu) | (given & 0x9E1Fu);
  if (what.Contains(awSetStandardFontStyle)) {
    result &= ~WrtStyle{afsBold, afsItalic, afsUnderline, afsStrikeOut}.ToBits();
    result |= given;
  }
  a.Style = WrtStyle::FromBits(result);
  // Removing a style sets its flag just as adding one does.
  if (what.Contains(awFontStyleAdd) || what.Contains(awFontStyleSub)) {
    if (t.Style.Contains(afsBold))
      a.Style += afsParStyleBold;
    if (t.Style.Contains(afsItalic))
      a.Style += afsParStyleItalic;
    if (t.Style.Contains(afsUnderline))
      a.Style += afsParStyleUnderline;
  }
  // Raised and lowered text exclude each other; the style set just given wins.
  if (t.Style.Contains(afsSub) && a.Style.Contains(afsSub) && !t.Style.Contains(afsSuper))
    a.Style -= afsSuper;
  else if (a.Style.Contains(afsSuper) || a.Style.Contains(afsIsFootnote))
    a.Style -= afsSub;

  // An object character, code 1 to 3 with afsIsObject, has no glyph to measure, so the font
  // metrics below are skipped for it.
  const bool objectChar = line && charIndex >= 0 && charIndex < line->Length && a.Style.Contains(afsIsObject) &&
                          line->Chars[charIndex] >= 1 && line->Chars[charIndex] <= 3;
  if (line && charIndex >= 0 && charIndex < line->Length && !objectChar) {
    // This has to follow the font, size and style changes above, and come before FontCacheRecord,
    // so that the record fits the new attribute.
    SetGlobalVar(&a);
    const int32_t* record = FontCacheRecord();
    // Without the unsigned type, codes above 127 could become negative indexes into the record.
    const unsigned char ch = static_cast<unsigned char>(line->Chars[charIndex]);
    int width = record[ch == 9 ? 9 : ch];
    if (a.Style.Contains(afsHidden) && !PaintMode.Contains(prShowHidden))
      width = 0;
    a.Width = WPSaturate16(width);
    a.Height = WPSaturate16(record[257]);
    a.Base = WPSaturate16(record[260]);
    // The line only grows here: a smaller character leaves Height and Base as they are until the
    // line is laid out again.
    line->Height = std::max(line->Height, a.Height);
    line->Base = std::max(line->Base, a.Base);
  }
  if (t.Reference != 0 && !a.Style.Contains(afsIsObject) && !a.Style.Contains(afsIsFootnote) &&
      !a.Style.Contains(afsIsInsertpoint) && !a.Style.Contains(afsAutomatic))
    a.Reference = t.Reference;
  // This comes last and overrides the reference chosen above, even for the kinds of character that
  // the test above excludes.
  if (CopyReference) {
    a.Reference = ActAttr.Reference;
    if (objectChar) {
      a.Width = a.Style.Contains(afsHidden) && !PaintMode.Contains(prShowHidden) ? 0 : ActAttr.Width;
      a.Height = ActAttr.Height;
      a.Base = ActAttr.Height;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Selection buffer

int TWPRTFTextIo::GetSelectionBuf(std::string* chars, std::vector<TAttr>* attrs, int max)
{
  if (chars)
    chars->clear();
  if (attrs)
    attrs->clear();
  if (!BlockStartPar || !BlockEndPar || !BlockStartLine || !BlockEndLine)
    return 0;
  // A selection made backwards has its ends swapped, so the walk below always runs forward through
  // the text.
  TParagraph* par = BlockOrder ? BlockStartPar : BlockEndPar;
  TLine* line = BlockOrder ? BlockStartLine : BlockEndLine;
  int pos = std::max(0, BlockOrder ? BlockStartPos : BlockEndPos);
  const TParagraph* endPar = BlockOrder ? BlockEndPar : BlockStartPar;
  const TLine* endLine = BlockOrder ? BlockEndLine : BlockStartLine;
  const int endPos = std::max(0, BlockOrder ? BlockEndPos : BlockStartPos);
  // With both outputs null the call only counts and max is ignored. With either one given, a max
  // of 0 or less yields nothing.
  const bool limited = chars || attrs;
  int count = 0;
  auto full = [&] { return limited && count >= max; };
  // Both outputs grow in the same step, so chars and attrs match index by index when both are
  // asked for.
  auto put = [&](char c, const TAttr& a) {
    if (chars)
      chars->push_back(c);
    if (attrs)
      attrs->push_back(a);
    ++count;
  };
  // Selected cells are what is selected (and what a deletion empties or a copy takes), whatever
  // text lies between the two ends: their texts, each cell ending with a carriage return.
  if (SelectedCellCount > 0) {
    const TAttr* lastAttr = nullptr;
    for (TParagraph* p = FirstPar(); p && !full(); p = p->Next) {
      if (!p->Prop.Contains(paprIsSelected) || !p->Prop.Contains(paprIsTable))
        continue;
      // The return is written when the next selected cell is reached, so none follows the last
      // one: cells "ab" and "cd" give five characters. An empty cell lends its EndAttr to the
      // return.
      if (lastAttr)
        put(13, *lastAttr);
      lastAttr = &p->EndAttr;
      for (TLine* l = p->FirstLine; l && !full(); l = l->Next)
        for (int i = 0; i < l->Length && !full(); ++i)
          if (l->Chars[i] != 0) {
            lastAttr = l->Attrs ? &l->Attrs[i] : &ActAttr;
            put(l->Chars[i], *lastAttr);
          }
    }
    return count;
  }
  while (par && line && !full()) {
    const bool atEndLine = line == endLine && par == endPar;
    // An end position beyond the line is cut to its length, so a stale one can't read past Chars.
    const int stop = atEndLine ? std::min<int>(endPos, line->Length) : line->Length;
    for (; pos < stop && !full(); ++pos)
      if (line->Chars[pos] != 0)
        put(line->Chars[pos], line->Attrs ? line->Attrs[pos] : ActAttr);
    if (atEndLine || full())
      break;
    // The start position applies to the first line only; later ones are read from their beginning.
    pos = 0;
    if (line->Next) {
      line = line->Next;
      continue;
    }
    // The paragraph end: a carriage return with the attribute of the last character.
    const TAttr* lastAttr = &par->EndAttr;
    if (line->Attrs && line->Length > 0)
      lastAttr = &line->Attrs[line->Length - 1];
    else if (!line->Attrs)
      lastAttr = &ActAttr;
    // The end of the last paragraph adds no return, since there is no text after it to separate.
    if (!par->Next)
      break;
    put(13, *lastAttr);
    par = par->Next;
    line = par->FirstLine;
  }
  return count;
}

}  // namespace ampwise
