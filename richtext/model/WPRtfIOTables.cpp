// Tables of the load and save layer: walking rows and columns, cell names and commands, computing
// cells through the formula callbacks of an add-on, balancing a row's text, cell borders and
// emptying or deleting selected cells.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/SysUtils.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

// Treats runs of table paragraphs as rows, joined by their left and right neighbour flags, and
// builds calculation, balancing and cell borders on walks along those flags. A recalculation hands
// the cell names to an add-on, then runs the formulas in document order with CalcPar marking the
// cell in work. The relative value getters start from CalcPar, so they yield 0 outside such a run.
// Results go back into the cells as text, which later formulas can read. Methods here that rewrite
// text, lines or borders mark the paragraphs with paprMustReformat before calling ReformatText.
TWPInitCalcFormulaEvent _WPInitCalcFormula;
TWPCalcFormulaEvent _WPCalcFormula;
TWPReadValueFromTextEvent _WPReadValueFromText;

namespace {

bool IsCell(const TParagraph* par)
{
  return par && par->Prop.Contains(paprIsTable);
}

// The flag tells the paragraph's own place: being the left one of a pair means that a cell follows
// on its right. HasLeftNeighbour mirrors this.
bool HasRightNeighbour(const TParagraph* par)
{
  return par->Prop.Contains(paprIsLeftPar);
}

bool HasLeftNeighbour(const TParagraph* par)
{
  return par->Prop.Contains(paprIsRightPar);
}

// Needs both the flag and a real cell before it, so a stale flag at the table's edge cannot lead
// the walk out of the table or onto null.
TParagraph* FirstCellOfRow(TParagraph* cell)
{
  while (HasLeftNeighbour(cell) && IsCell(cell->Prev))
    cell = cell->Prev;
  return cell;
}

TParagraph* LastCellOfRow(TParagraph* cell)
{
  while (HasRightNeighbour(cell) && IsCell(cell->Next))
    cell = cell->Next;
  return cell;
}

bool StartsPage(const TParagraph* par)
{
  if (par->Prop.Contains(paprNewPage))
    return true;
  for (const TLine* line = par->FirstLine; line; line = line->Next)
    if (line->State.Contains(listAutoNewPage))
      return true;
  return false;
}

// Lines are joined without a separator, so a number wrapped as "12" and "34" reads as "1234".
AnsiString ParagraphText(const TParagraph* par)
{
  AnsiString text;
  for (const TLine* line = par->FirstLine; line; line = line->Next)
    text.append(line->Chars, line->Length);
  return text;
}

// The cell's computed value lives in its two 32-bit value slots.
void StoreCellValue(TWPCell& cell, double value)
{
  // The copy below moves raw bytes, so the two slots together must be exactly as large as a
  // double; WPCellValue reads them back the same way.
  static_assert(sizeof(cell.Values) == sizeof(double));
  std::memcpy(cell.Values, &value, sizeof(double));
}

// Any state other than tsTRUE or tsFALSE, such as tsIgnore, leaves the side as it was.
void SetBorderLine(TBorderType& lines, TOneBorderType side, TThreeState state)
{
  if (state == tsTRUE)
    lines += side;
  else if (state == tsFALSE)
    lines -= side;
}

// Also true for an empty set, since removing absent members changes nothing.
bool OnlyEnabledLeft(const TBorderType& lines)
{
  TBorderType rest = lines;
  rest -= TBorderType{BlEnabled, BlFinish};
  return rest.Empty();
}

}  // namespace

double WPCellValue(const TWPCell& cell)
{
  double value = 0;
  std::memcpy(&value, cell.Values, sizeof(double));
  return value;
}

// ---------------------------------------------------------------------------------------------
// Walks

TParagraph* TWPRTFTextIo::MoveToPriorRow(TParagraph* cell)
{
  if (!IsCell(cell))
    return nullptr;
  TParagraph* before = FirstCellOfRow(cell)->Prev;
  return IsCell(before) ? FirstCellOfRow(before) : nullptr;
}

TParagraph* TWPRTFTextIo::MoveToNextRow(TParagraph* cell)
{
  if (!IsCell(cell))
    return nullptr;
  // The paragraph behind a row's last cell is already the first cell of the next row, so no walk
  // back to the left is needed.
  TParagraph* after = LastCellOfRow(cell)->Next;
  return IsCell(after) ? after : nullptr;
}

// Columns count from 0. A row with too few cells gives null instead of its last cell.
TParagraph* TWPRTFTextIo::MoveToColInRow(TParagraph* cell, int n)
{
  if (!IsCell(cell) || n < 0)
    return nullptr;
  cell = FirstCellOfRow(cell);
  for (; n > 0; --n) {
    if (!HasRightNeighbour(cell) || !IsCell(cell->Next))
      return nullptr;
    cell = cell->Next;
  }
  return cell;
}

int TWPRTFTextIo::GetColNumberInRow(TParagraph* par)
{
  if (!IsCell(par))
    return -1;
  int n = 0;
  while (HasLeftNeighbour(par) && IsCell(par->Prev)) {
    par = par->Prev;
    ++n;
  }
  return n;
}

// newPage is only ever set to true, so the caller must clear it first. It can be set even when the
// result is null, because the next row may start a page and yet have no such column.
TParagraph* TWPRTFTextIo::MoveToCellNextRow(TParagraph* cell, bool& newPage)
{
  const int column = GetColNumberInRow(cell);
  TParagraph* next = MoveToNextRow(cell);
  if (!next)
    return nullptr;
  if (StartsPage(next))
    newPage = true;
  return MoveToColInRow(next, column);
}

// Counts the cells of this one row; other rows of the table may have more or fewer.
int TWPRTFTextIo::GetTableColCount(TParagraph* par)
{
  return IsCell(par) ? GetColNumberInRow(LastCellOfRow(par)) + 1 : 0;
}

int TWPRTFTextIo::GetTableRowCount(TParagraph* par)
{
  if (!IsCell(par))
    return 0;
  int rows = GetRowNumberInTable(par) + 1;
  for (TParagraph* row = MoveToNextRow(par); row; row = MoveToNextRow(row))
    ++rows;
  return rows;
}

int TWPRTFTextIo::GetRowNumberInTable(TParagraph* par)
{
  if (!IsCell(par))
    return -1;
  int n = 0;
  for (TParagraph* row = MoveToPriorRow(par); row; row = MoveToPriorRow(row))
    ++n;
  return n;
}

// Climbs to the top row first, then goes down n rows and returns that row's first cell. A zero or
// negative n gives the top row, an n past the end gives null.
TParagraph* TWPRTFTextIo::MoveToRowInTable(TParagraph* par, int n)
{
  if (!IsCell(par))
    return nullptr;
  TParagraph* row = FirstCellOfRow(par);
  for (TParagraph* prior = MoveToPriorRow(row); prior; prior = MoveToPriorRow(prior))
    row = prior;
  for (; row && n > 0; --n)
    row = MoveToNextRow(row);
  return row;
}

// Appends to whatever the list already holds and skips values found in it, so names shared by
// several cells appear once.
void TWPRTFTextIo::GetCellCommandNames(bool commands, TStrings* list)
{
  if (!list)
    return;
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    if (!IsCell(par) || !par->Cell)
      continue;
    const AnsiString& value = commands ? par->Cell->Command : par->Cell->Name;
    if (!value.empty() && list->IndexOf(value) < 0)
      list->Add(value);
  }
}

// ---------------------------------------------------------------------------------------------
// Calculation

bool TWPRTFTextIo::RecalcText()
{
  if (!_WPInitCalcFormula)
    return true;
  TStringList variables;
  // Each named cell is announced to the add-on with a start value, for instance "Sum:=0.0", before
  // any formula runs.
  for (TParagraph* par = FirstPar(); par; par = par->Next)
    if (IsCell(par) && par->Cell && !par->Cell->Name.empty())
      variables.Add(par->Cell->Name + ":=0.0");
  _WPInitCalcFormula(this, &variables);

  bool result = true;
  // The destructor clears CalcPar even when an exception other than the one caught below leaves
  // the loop, so the value getters never start from a leftover cell.
  struct TClearCalcPar {
    TParagraph*& Par;
    ~TClearCalcPar() { Par = nullptr; }
  } clear{CalcPar};
  // Document order matters: a formula that reads an earlier cell sees its new result, while one
  // that reads a later cell still sees the old text.
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    if (!IsCell(par) || !par->Cell || par->Cell->Command.empty() || !_WPCalcFormula)
      continue;
    CalcPar = par;
    AnsiString text;
    double value = 0;
    bool computed = false;
    try {
      computed = _WPCalcFormula(this, par->Cell->Command, text, value, static_cast<int>(par->Cell->Format));
    } catch (const Exception&) {
      // A failing formula puts the cursor into its cell and selects it, but the loop goes on with
      // the other cells. With several failures the cursor ends in the last of them.
      CPPar = par;
      CPLine = par->FirstLine;
      CPPosition = 0;
      par->Prop += paprIsSelected;
      SelectedCellCount = 1;
      result = false;
      continue;
    }
    if (!computed)
      continue;
    // Both the stored value and the text must be saved before the lines below overwrite them.
    UndoBufferSaveTo(par, wpuSetCellData, wputChangeTable);
    UndoBufferSaveTo(par, wpuReplaceParText, wputChangeTable);
    StoreCellValue(*par->Cell, value);
    // The result takes its look from the first old character, which has to be picked up before the
    // lines are emptied.
    if (par->FirstLine->Attrs && par->FirstLine->Length > 0)
      par->EndAttr = par->FirstLine->Attrs[0];
    DecListRefs(par->FirstLine);
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      line->Length = 0;
      line->Chars[0] = 0;
      ClampPositionsIn(line);
    }
    // The result goes into the last line; one longer than a line holds goes on in further lines of
    // the cell instead of being cut (or, at the line's limit, leaving the cell empty).
    TLine* last = Get_LastLine(par);
    // A local copy, so the attribute passed by pointer and used again afterwards does not depend
    // on the paragraph while its text is being changed.
    const TAttr endAttr = par->EndAttr;
    SetBufferAt(par, last, 0, last->Length, text.data(), static_cast<int>(text.size()), &endAttr);
    if (last->Attrs)
      last->Attrs[last->Length] = endAttr;
    // The cursor may have stood behind text that is now gone, so it returns to the start of the
    // cell.
    if (CPPar == par) {
      CPLine = par->FirstLine;
      CPPosition = 0;
    }
    par->Prop += paprMustReformat;
  }
  CalcPar = nullptr;
  ReformatText(false);
  if (!result)
    ShowCursor();
  return result;
}

// On failure the result is 0 and ok is false, which keeps an unreadable text apart from a real 0.
// CalcValueCount rises on success alone.
double TWPRTFTextIo::GetParValue(TParagraph* par, bool& ok)
{
  ok = false;
  if (!par)
    return 0;
  const AnsiString text = ParagraphText(par);
  double value = 0;
  if (_WPReadValueFromText) {
    const int format = IsCell(par) && par->Cell ? static_cast<int>(par->Cell->Format) : 0;
    ok = _WPReadValueFromText(this, text, value, format);
  } else {
    ok = TryStrToFloat(text, value, FormatSettings());
  }
  if (!ok)
    return 0;
  ++CalcValueCount;
  return value;
}

// Positive n goes left, negative n goes right, 0 reads the cell itself: from column 3, n = 2 reads
// column 1 and n = -1 reads column 4. Leaving the row gives 0, and CalcValueCount then stays
// unchanged.
double TWPRTFTextIo::GetLeftParValue(int n)
{
  TParagraph* par = CalcPar;
  if (!IsCell(par))
    return 0;
  for (; n > 0; --n) {
    if (!HasLeftNeighbour(par) || !IsCell(par->Prev))
      return 0;
    par = par->Prev;
  }
  for (; n < 0; ++n) {
    if (!HasRightNeighbour(par) || !IsCell(par->Next))
      return 0;
    par = par->Next;
  }
  bool ok = false;
  return GetParValue(par, ok);
}

double TWPRTFTextIo::GetPreviousRowValue(int n)
{
  TParagraph* par = CalcPar;
  if (!IsCell(par))
    return 0;
  // Rows count from 0, so in row 4 an n of 1 reads row 3, and an n of -1 reads row 5. A row below
  // the table or without this column makes the lookup return null, and the result is 0.
  const int row = GetRowNumberInTable(par) - n;
  if (row < 0)
    return 0;
  TParagraph* cell = MoveToColInRow(MoveToRowInTable(par, row), GetColNumberInRow(par));
  bool ok = false;
  return cell ? GetParValue(cell, ok) : 0;
}

// Adds up all cells of that name, ignoring case. Cells whose text cannot be read are left out of
// sum and count: "10", "abc" and "5" give 15 with a count of 2.
double TWPRTFTextIo::GetValueForVar(const AnsiString& name, int& count)
{
  count = 0;
  double sum = 0;
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    if (!IsCell(par) || !par->Cell || !SameText(par->Cell->Name, name))
      continue;
    bool ok = false;
    const double value = GetParValue(par, ok);
    if (ok) {
      ++count;
      sum += value;
    }
  }
  return sum;
}

// ---------------------------------------------------------------------------------------------
// Balancing a row

void TWPRTFTextIo::TableBalanceText(TParagraph* cell)
{
  if (!IsCell(cell))
    return;
  std::vector<TParagraph*> cells{cell};
  while (HasRightNeighbour(cells.back()) && IsCell(cells.back()->Next))
    cells.push_back(cells.back()->Next);

  // Where the cursor and the selection stand, by line, so that they follow their lines.
  std::vector<TLine*> lines;
  int64_t total = 0;
  for (TParagraph* p : cells) {
    TLine* first = p->FirstLine;
    // A cell's only, empty line is dropped rather than kept in the sequence with height 0: kept, it
    // would stand as a stray empty line in the middle of a balanced cell.
    if (first && !first->Next && first->Length == 0) {
      // CPLine is cleared because the line is about to be deleted; CPPar stays, and the last loop
      // uses that pair to find a new line for the cursor.
      if (CPLine == first)
        CPLine = nullptr;
      // A selection that ends in this line would be left pointing at freed memory.
      if (BlockStartLine == first || BlockEndLine == first)
        ClearSelection();
      DestroyLineData(first);
      delete first;
    } else {
      for (TLine* line = first; line; line = line->Next) {
        lines.push_back(line);
        total += line->Height;
      }
    }
    // From here the vector alone holds the lines, until the loop below links them into cells
    // again.
    p->FirstLine = nullptr;
  }
  const int64_t target = total / static_cast<int64_t>(cells.size());

  size_t next = 0;
  for (size_t c = 0; c < cells.size(); ++c) {
    TParagraph* p = cells[c];
    const size_t cellsAfter = cells.size() - c - 1;
    size_t end = next;
    if (cellsAfter == 0) {
      end = lines.size();
    } else {
      int64_t taken = 0;
      // A cell takes lines until it reaches the target, its first one regardless of height, but
      // leaves at least one for each cell after it. Five lines of height 10 in two cells give a
      // target of 25: the first cell takes three (30), the second gets the other two.
      while (end < lines.size() && lines.size() - end > cellsAfter && (end == next || taken < target)) {
        taken += lines[end]->Height;
        ++end;
      }
    }
    TLine* prev = nullptr;
    for (size_t i = next; i < end; ++i) {
      TLine* line = lines[i];
      line->Prev = prev;
      line->Next = nullptr;
      if (prev)
        prev->Next = line;
      else
        p->FirstLine = line;
      prev = line;
      // The cursor and selection ends keep their line and position; just the owning paragraph has
      // to be updated.
      if (CPLine == line)
        CPPar = p;
      if (BlockStartLine == line)
        BlockStartPar = p;
      if (BlockEndLine == line)
        BlockEndPar = p;
    }
    next = end;
    // A cell must own at least one line, as other code here reads FirstLine without checking it.
    if (!p->FirstLine) {
      TLine* line = nullptr;
      NewLine(line, 8);
      p->FirstLine = line;
    }
    p->Prop += paprMustReformat;
  }
  for (TParagraph* p : cells)
    if (CPPar == p && !CPLine) {
      CPLine = p->FirstLine;
      CPPosition = 0;
    }
  ReformatText(false);
}

// ---------------------------------------------------------------------------------------------
// Borders

void TWPRTFTextIo::SetCellBorders(TThreeState left, TThreeState top, TThreeState right, TThreeState bottom,
                                  TThreeState inner)
{
  StartUndolevel();
  const TWPStyleElementsPar borderMark{wpseBrdLines};
  if (SelectedCellCount <= 0) {
    TParagraph* first = CPPar;
    TParagraph* last = CPPar;
    if (BlockStartPar && BlockEndPar) {
      // BlockOrder tells which end comes first in the text, so first and last are in document
      // order whichever way the selection was made.
      first = BlockOrder ? BlockStartPar : BlockEndPar;
      last = BlockOrder ? BlockEndPar : BlockStartPar;
      const TLine* endLine = BlockOrder ? BlockEndLine : BlockStartLine;
      const int endPos = BlockOrder ? BlockEndPos : BlockStartPos;
      // A selection that ends before the first character of a paragraph covers nothing of it, so
      // that paragraph gets no border.
      if (last != first && endPos == 0 && (!endLine || endLine == last->FirstLine))
        last = last->Prev;
    }
    for (TParagraph* par = first; par; par = par->Next) {
      UndoBufferSaveTo(par, wpuSetParBorder, wputChangeBorder);
      TBorderType& lines = par->Border.Lines;
      lines -= BLBox;
      SetBorderLine(lines, BlLeft, left);
      SetBorderLine(lines, BlTop, top);
      SetBorderLine(lines, BlRight, right);
      SetBorderLine(lines, BLBottom, bottom);
      lines += BlEnabled;
      lines -= BlFinish;
      // Without any side left the whole set is emptied, BlEnabled included; otherwise the last
      // paragraph of the range carries BlFinish.
      if (OnlyEnabledLeft(lines))
        lines = TBorderType();
      else if (par == last)
        lines += BlFinish;
      par->StyleElements += borderMark;
      par->Prop += paprMustReformat;
      if (par == last)
        break;
    }
  } else {
    const bool anyTrue = left == tsTRUE || top == tsTRUE || right == tsTRUE || bottom == tsTRUE || inner == tsTRUE;
    // First pass: saves each selected cell for undo and clears the sides about to be set, so the
    // second pass adds lines to a clean state. Sides given as tsIgnore are kept.
    auto prepare = [&](TParagraph* par) {
      UndoBufferSaveTo(par, wpuSetParBorder, wputChangeBorder);
      TBorderType& lines = par->Border.Lines;
      if (anyTrue)
        lines += BlEnabled;
      lines -= BLBox;
      if (left != tsIgnore)
        lines -= BlLeft;
      if (top != tsIgnore)
        lines -= BlTop;
      if (right != tsIgnore)
        lines -= BlRight;
      if (bottom != tsIgnore)
        lines -= BLBottom;
      par->Prop += paprMustReformat;
      par->StyleElements += borderMark;
    };
    auto selected = [](const TParagraph* par) {
      return IsCell(par) && par->Prop.Contains(paprIsSelected);
    };
    for (TParagraph* par = FirstPar(); par; par = par->Next)
      if (selected(par))
        prepare(par);

    // The rows of the block, each by its first selected cell.
    std::vector<TParagraph*> rows;
    for (TParagraph* par = FirstPar(); par; par = par->Next) {
      if (!selected(par))
        continue;
      rows.push_back(par);
      // Jumping to the end of the row keeps it to one entry, however many of its cells are
      // selected.
      par = LastCellOfRow(par);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      const bool firstRow = r == 0;
      const bool lastRow = r + 1 == rows.size();
      TParagraph* rowEnd = LastCellOfRow(rows[r]);
      bool firstInRow = true;
      for (TParagraph* par = rows[r];; par = par->Next) {
        if (selected(par)) {
          TBorderType& lines = par->Border.Lines;
          // The line between two rows is held as the top of the lower one, so rows above the last
          // lose their bottom line. In a block of three rows, row 0 gets top, rows 1 and 2 get
          // inner as their top, and row 2 alone gets bottom.
          SetBorderLine(lines, BlTop, firstRow ? top : inner);
          if (lastRow)
            SetBorderLine(lines, BLBottom, bottom);
          else
            lines -= BLBottom;
          if (firstInRow) {
            SetBorderLine(lines, BlLeft, left);
            // The shared edge now belongs to the selected cell's left side; a right line kept on
            // the unselected neighbour would compete with it. The neighbour was not part of the
            // first pass, so it needs its own undo entry.
            if (HasLeftNeighbour(par) && IsCell(par->Prev) && !selected(par->Prev)) {
              UndoBufferSaveTo(par->Prev, wpuSetParBorder, wputChangeBorder);
              par->Prev->Border.Lines -= BlRight;
              par->Prev->Prop += paprMustReformat;
            }
          } else {
            SetBorderLine(lines, BlLeft, inner);
          }
          firstInRow = false;
          const bool neighbour = par != rowEnd && IsCell(par->Next);
          // Between two selected cells the line is the left side of the right-hand one, set from
          // inner on the next turn.
          if (neighbour && selected(par->Next)) {
            lines -= BlRight;
          } else {
            SetBorderLine(lines, BlRight, right);
            // At the block's right edge inside a table row, the line is handed to the unselected
            // neighbour as its left side, following the same rule. A cell at the end of its row
            // keeps the line itself.
            if (neighbour) {
              lines -= BlRight;
              UndoBufferSaveTo(par->Next, wpuSetParBorder, wputChangeBorder);
              SetBorderLine(par->Next->Border.Lines, BlLeft, right);
              par->Next->Prop += paprMustReformat;
            }
          }
          if (par != rowEnd && lines.ToBits() == TBorderType{BlEnabled}.ToBits())
            lines = TBorderType();
        }
        if (par == rowEnd)
          break;
      }
    }
  }
  ReformatText(true);
  EndUndolevel();
  ReformatText(true);
}

// ---------------------------------------------------------------------------------------------
// Emptying and deleting selected cells

bool TWPRTFTextIo::EmptySelectedParagraphs()
{
  // Protected paragraphs are spared only when both options are set; with one of them alone they
  // are emptied too.
  const bool keepProtected =
      ProtectedProp.Contains(ppParProtected) && ProtectedProp.Contains(ppProtectSelectedTextToo);
  // These styles belonged to the removed text. Left on the end or first attribute, or on the
  // cursor's current one, they would pass to whatever is typed next, for instance making it hidden
  // or a link.
  const WrtStyle dropped{afsHyperLink, afsProtected, afsIsInsertpoint, afsAutomatic, afsHidden, afsBookmark};
  bool any = false;
  StartUndolevel();
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    if (!par->Prop.Contains(paprIsSelected) || (keepProtected && par->Prop.Contains(parIsProtected)))
      continue;
    UndoBufferSaveTo(par, wpuReplaceParText, wputDeleteText);
    DecListRefs(par->FirstLine);
    // The paragraph keeps its lines, now empty, so the cell itself stays in the table.
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      line->Length = 0;
      line->Chars[0] = 0;
      ClampPositionsIn(line);
    }
    if (CPPar == par) {
      CPLine = par->FirstLine;
      CPPosition = 0;
    }
    par->Prop += paprMustReformat;
    par->EndAttr.Style -= dropped;
    if (par->FirstLine->Attrs)
      par->FirstLine->Attrs[0].Style -= dropped;
    if (par == CPPar)
      ActAttr.Style -= dropped;
    any = true;
  }
  SelectedCellCount = 0;
  EndUndolevel();
  if (any)
    ReformatText(true);
  CheckSelectionEvent();
  return any;
}

bool TWPRTFTextIo::DeleteSelectedRow()
{
  // Resets DeletingRows on every way out, exceptions included. The flag is therefore still set
  // while CheckSelectionEvent runs.
  struct TSwitch {
    bool& Flag;
    ~TSwitch() { Flag = false; }
  } deleting{DeletingRows};
  DeletingRows = true;
  bool deleted = false;
  // Without selected cells nothing is deleted and the result is false, though the selection event
  // is still checked.
  if (SelectedCellCount > 0) {
    // Flags and count both: with a cell count left the selection would be taken for selected
    // cells to be emptied, and the rows would stay.
    ClearAllSelectionFlags();
    deleted = DeleteSelection(false);
  }
  CheckSelectionEvent();
  return deleted;
}

}  // namespace ampwise
