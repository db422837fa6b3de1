// Table commands of the rich-text component: rows, columns, cells, whole tables, building tables
// with borders and a header row, and the quick sum over selected cells.
#include <algorithm>
#include <vector>

#include "platform/core/SysUtils.h"
#include "richtext/editor/WPRich.h"
#include "richtext/editor/WPRichScopes.h"

namespace ampwise {

namespace {

bool HasLeftNeighbour(const TParagraph* cell) { return cell->Prop.Contains(paprIsRightPar); }

TParagraph* FirstCellOfRow(TParagraph* cell)
{
  while (HasLeftNeighbour(cell) && WPIsCell(cell->Prev))
    cell = cell->Prev;
  return cell;
}

TParagraph* LastCellOfRow(TParagraph* cell)
{
  while (TParagraph* right = WPRightCell(cell))
    cell = right;
  return cell;
}

bool HasBottomLine(const TParagraph* cell)
{
  return cell->Border.Lines.Contains(BlEnabled) && cell->Border.Lines.Contains(BLBottom);
}

// Sets or clears BLBottom on every cell of the row, each saved for undo first.
void SetRowBottomLine(TWPRTFTextInput& e, TParagraph* anyCell, bool on)
{
  for (TParagraph* cell = FirstCellOfRow(anyCell); cell; cell = WPRightCell(cell)) {
    e.UndoBufferSaveTo(cell, wpuSetParBorder, wputChangeBorder);
    if (on)
      cell->Border.Lines.Include(BLBottom);
    else
      cell->Border.Lines.Exclude(BLBottom);
    cell->Prop.Include(paprMustReformat);
  }
}

// A paragraph of the text is a table cell whose text holds no character of code 64 or above.
bool IsNumericCell(const TParagraph* par)
{
  for (const TLine* line = par->FirstLine; line; line = line->Next)
    for (int i = 0; i < line->Length; ++i)
      if (static_cast<uint8_t>(line->Chars[i]) >= 64)
        return false;
  return true;
}

}  // namespace

bool TWPCustomRichText::InTable()
{
  TParagraph* par = Memo()->CPPar;
  return par && par->Prop.Contains(paprIsTable);
}

bool TWPCustomRichText::InsertRow()
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* cell = e.CPPar;
  if (!WPIsCell(cell) || !Changing())
    return false;
  const bool lastRow = HasBottomLine(cell);
  {
    TUndoLevel level(e);
    TScreenLock lock(*this, false);
    e.InsertRow(cell);
    // The row that was the last one is no longer the table's bottom edge.
    if (lastRow)
      SetRowBottomLine(e, cell, false);
  }
  Changed();
  return true;
}

bool TWPCustomRichText::DeleteRow()
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* cell = e.CPPar;
  if (!WPIsCell(cell) || !Changing())
    return false;
  bool deleted = false;
  {
    TUndoLevel level(e);
    TScreenLock lock(*this, false);
    HideSelection();
    cell = e.CPPar;
    if (HasBottomLine(cell)) {
      TParagraph* after = LastCellOfRow(cell)->Next;
      TParagraph* above = FirstCellOfRow(cell)->Prev;
      // The last row goes: the row above becomes the bottom edge.
      if ((!after || !after->Prop.Contains(paprIsTable)) && WPIsCell(above))
        SetRowBottomLine(e, above, true);
    }
    e.SelectThisRow(cell, 1);
    deleted = e.DeleteSelectedRow();
    if (deleted) {
      e.input("\x7f");
      if (TWPBasicRulerType* ruler = WPRuler())
        ruler->Invalidate();
      Changed();
    }
  }
  return deleted;
}

// The commands below change the text like InsertRow: they ask Changing first (the engine itself
// would change a read-only text) and report the change, so that closing asks to save it.

bool TWPCustomRichText::DeleteTable()
{
  TWPRTFTextInput& e = *Memo();
  if (!WPIsCell(e.CPPar) || !Changing())
    return false;
  {
    TUndoLevel level(e);
    TScreenLock lock(*this, false);
    SelectTable();
    e.DeleteSelection(false);
    if (e.CPPar)
      e.CPPar->Border.Lines = TBorderType();
    e.input("\x7f");
  }
  ShowCursor();
  Changed();
  return true;
}

bool TWPCustomRichText::InsertColumn()
{
  TWPRTFTextInput& e = *Memo();
  // SplitCells reports the change.
  if (!WPIsCell(e.CPPar) || !Changing())
    return false;
  {
    TUndoLevel level(e);
    TScreenLock lock(*this, false);
    e.SelectThisColumn(e.CPPar);
    SplitCells();
    HideSelection();
  }
  ShowCursor();
  return true;
}

bool TWPCustomRichText::DeleteColumn()
{
  TWPRTFTextInput& e = *Memo();
  // DeleteCells reports the change.
  if (!WPIsCell(e.CPPar) || !Changing())
    return false;
  {
    TUndoLevel level(e);
    TScreenLock lock(*this, false);
    HideSelection();
    e.SelectThisColumn(e.CPPar);
    DeleteCells();
    HideSelection();
  }
  e.Repaint();
  ShowCursor();
  return true;
}

void TWPCustomRichText::SplitCells()
{
  TWPRTFTextInput& e = *Memo();
  if (!e.CPPar || !Changing())
    return;
  {
    TUndoLevel level(e);
    if (!e.CPPar->Next) {
      // A text must not end in a cell that is split. A typed carriage return would only break
      // the cell's line, so the paragraph after the table is made directly.
      TParagraph* par = e.CPPar;
      e.NewParagraph(par, 0);
      par->EndAttr = e.ActAttr;
      par->Prop.Include(paprMustReformat);
      e.UndoBufferSaveTo(par, wpuDeletePar, wputChangeTable);
    }
    e.SplitCells();
  }
  Changed();
}

void TWPCustomRichText::CombineCells()
{
  TWPRTFTextInput& e = *Memo();
  if (!Changing())
    return;
  {
    TUndoLevel level(e);
    e.CombineCells();
  }
  Changed();
}

void TWPCustomRichText::DeleteCells()
{
  TWPRTFTextInput& e = *Memo();
  if (!Changing())
    return;
  {
    TUndoLevel level(e);
    e.DeleteCells();
  }
  Changed();
}

void TWPCustomRichText::SelectThisRow()
{
  TWPRTFTextInput& e = *Memo();
  if (WPIsCell(e.CPPar))
    e.SelectThisRow(e.CPPar, 1);
}

void TWPCustomRichText::SelectThisColumn()
{
  TWPRTFTextInput& e = *Memo();
  e.SelectThisColumn(e.CPPar);
}

void TWPCustomRichText::DeleteThisRow()
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* cell = e.CPPar;
  if (!WPIsCell(cell) || !Changing())
    return;
  {
    TUpdateBracket update(*this);
    e.SelectThisRow(cell, 1);
    e.DeleteSelectedRow();
    if (e.CPPar)
      e.CPPar->Border.Lines = TBorderType();
  }
  e.input("\x7f");
  Changed();
}

void TWPCustomRichText::AddTable(int Cols, int Rows, bool Borders)
{
  AddTableWithHeader(Cols, Rows, {AnsiString()}, Borders);
}

namespace {

constexpr int16_t NewTableCellPadding = 108;  // twips
constexpr uint8_t NewTableBorderSpacing = 3;  // units of 20 twips

}  // namespace

void TWPCustomRichText::AddTableWithHeader(int Cols, int Rows, const std::vector<AnsiString>& Header, bool Borders)
{
  // No column or no row is no table (and would divide by zero below).
  if (Cols < 1 || Rows < 1)
    return;
  const int cols = std::min(Cols, 100);
  TWPRTFTextInput& e = *Memo();
  if (!e.CPPar || !Changing())
    return;
  e.AlwaysNewUndolevel();
  e.StartUndolevel();
  const bool keepCurrent = e.TableList.KeepCurrent;
  auto finish = [&] {
    e.TableList.KeepCurrent = keepCurrent;
    e.EndUndolevel();
  };
  try {
    // The table goes after the table the cursor is in.
    if (e.CPPar->Prop.Contains(paprIsTable)) {
      TParagraph* par = e.CPPar;
      while (par && par->Prop.Contains(paprIsTable))
        par = par->Next;
      if (!par || !par->FirstLine) {
        finish();
        return;
      }
      e.CPPar = par;
      e.CPLine = par->FirstLine;
      e.CPPosition = 0;
    }
    HideSelection();
    // A paragraph follows the new table.
    if (!e.CPPar->Next) {
      e.input("\r");
      e.c_left(1, false, false);
    }
    e.TableList.KeepCurrent = true;
    TParagraph* par = e.CPPar;
    e.UndoBufferSaveTo(par, wpuReplacePar, wputChangeTable);
    TParagraph* const following = par->Next;

    const bool emptyPar = par->FirstLine && !par->FirstLine->Next && par->FirstLine->Length == 0;
    if (emptyPar && WPIsCell(par->Prev)) {
      UseTable(par->Prev);
      if (Borders)
        SetRowBottomLine(e, par->Prev, false);
    } else {
      NewTable(AnsiString(), 0, 0, 0);
    }

    std::vector<TParProps> cells(static_cast<size_t>(cols));
    for (int row = 1; row <= Rows; ++row) {
      for (int i = 0; i < cols; ++i) {
        TParProps& p = cells[static_cast<size_t>(i)];
        p = TParProps();
        p.Prop.Attr = e.ActAttr;
        p.CellWidth = 255 / cols + (i < 255 % cols ? 1 : 0);
        if (Borders) {
          TBorderType& lines = p.Prop.Border.Lines;
          lines = TBorderType{BlEnabled, BlTop, BlLeft};
          if (row == Rows)
            lines.Include(BLBottom);
          if (i == cols - 1)
            lines.Include(BlRight);
        }
        if (row == 1 && i < static_cast<int>(Header.size()))
          p.Text = Header[static_cast<size_t>(i)];
      }
      FastAddTable(cols, cells.data());
    }
    cells.clear();
    // The text keeps a distance from the cell's left and right border lines, as in other word
    // processors' new tables (0.075 inch), and from the lines above and below it (60 twips, about
    // 0.1 cm), so that descenders do not sit on the line under them.
    for (TParagraph* cell = par; cell && cell != following; cell = cell->Next)
      if (WPIsCell(cell) && cell->Cell) {
        cell->Cell->PaddingLeft = NewTableCellPadding;
        cell->Cell->PaddingRight = NewTableCellPadding;
        cell->Border.Spacing = NewTableBorderSpacing;
      }
    // The new paragraphs are saved for undo once the chain stands: saved while it grows, every
    // record would number the whole chain again.
    for (TParagraph* added = par->Next; added && added != following; added = added->Next)
      e.UndoBufferSaveTo(added, wpuDeletePar, wputChangeTable);
    if (UpdateDepth() == 0)
      e.Reformat(true);
    e.c_move(wpmCRight, false);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (UpdateDepth() == 0)
    e.Repaint();
  Changed();
}

void TWPCustomRichText::BeginTable(const AnsiString& Name, int a, int b, int c)
{
  TWPRTFTextInput& e = *Memo();
  e.TableList.KeepCurrent = false;
  NewTable(Name, a, b, c);
  e.TableList.KeepCurrent = true;
}

void TWPCustomRichText::EndTable() { Memo()->TableList.KeepCurrent = false; }

bool TWPCustomRichText::MoveToTable(const AnsiString& Name)
{
  TWPRTFTextInput& e = *Memo();
  for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
    if (!WPIsCell(par))
      continue;
    TWPTableData* table = e.TableList.FindTable(static_cast<int>(par->Cell->TableNr));
    if (table && SameText(table->Name, Name) && par->FirstLine) {
      e.DropPendingSelPosLen();
      e.CPPar = par;
      e.CPLine = par->FirstLine;
      e.CPPosition = 0;
      e.ShowCursor();
      return true;
    }
  }
  return false;
}

void TWPCustomRichText::BalanceCells(bool FromFirstColumn)
{
  TWPRTFTextInput& e = *Memo();
  if (!WPIsCell(e.CPPar) || !Changing())
    return;
  if (FromFirstColumn)
    SetTableColNumber(0);
  e.TableBalanceText(e.CPPar);
  Changed();
}

bool TWPCustomRichText::QuickSum(bool ReuseName)
{
  TWPRTFTextInput& e = *Memo();
  std::vector<TParagraph*> selected;
  for (TParagraph* par = e.FirstPar(); par; par = par->Next)
    if (WPIsCell(par) && par->Prop.Contains(paprIsSelected))
      selected.push_back(par);
  if (selected.empty() || !Changing())
    return false;

  {
    TUndoLevel level(e);
    AnsiString name;
    bool conflict = false;
    if (ReuseName)
      for (TParagraph* cell : selected) {
        const AnsiString& own = cell->Cell->Name.empty() ? cell->Cell->Command : cell->Cell->Name;
        if (own.empty())
          continue;
        if (name.empty())
          name = own;
        else if (!cell->Cell->Name.empty() && !SameText(cell->Cell->Name, name))
          conflict = true;
      }
    if (!ReuseName || conflict || name.empty()) {
      auto taken = [&](const AnsiString& candidate) {
        for (TParagraph* par = e.FirstPar(); par; par = par->Next)
          if (WPIsCell(par) && SameText(par->Cell->Name, candidate))
            return true;
        return false;
      };
      for (int n = 0;; ++n) {
        name = "QUICKSUM" + IntToStr(n);
        if (!taken(name))
          break;
      }
    }

    std::vector<TParagraph*> numeric;
    for (TParagraph* cell : selected)
      if (IsNumericCell(cell))
        numeric.push_back(cell);
    for (size_t i = 0; i < numeric.size(); ++i) {
      TParagraph* cell = numeric[i];
      TWPCell& data = *cell->Cell;
      e.UndoBufferSaveTo(cell, wpuSetCellData, wputChangeTable);
      if (i + 1 < numeric.size()) {
        data.Name = name;
        if (SameText(data.Command, name))
          data.Command.clear();
      } else {
        data.Command = name;
        if (SameText(data.Name, name))
          data.Name.clear();
        e.UndoBufferSaveTo(cell, wpuReplaceParText, wputChangeTable);
        e.DeleteTextAt(cell, 0, e.GetParLength(cell));
      }
      cell->Prop.Include(paprMustReformat);
    }
    RecalcText();
  }
  Changed();
  return true;
}

int TWPCustomRichText::TableColCount()
{
  TWPRTFTextInput& e = *Memo();
  return WPIsCell(e.CPPar) ? e.GetTableColCount(e.CPPar) : 0;
}

int TWPCustomRichText::TableRowCount()
{
  TWPRTFTextInput& e = *Memo();
  return WPIsCell(e.CPPar) ? e.GetTableRowCount(e.CPPar) : 0;
}

int TWPCustomRichText::GetTableColNumber()
{
  TWPRTFTextInput& e = *Memo();
  return WPIsCell(e.CPPar) ? e.GetColNumberInRow(e.CPPar) : -1;
}

void TWPCustomRichText::SetTableColNumber(int value)
{
  TWPRTFTextInput& e = *Memo();
  if (value < 0 || !WPIsCell(e.CPPar))
    return;
  TParagraph* cell = e.MoveToColInRow(e.CPPar, value);
  if (!cell || !cell->FirstLine)
    return;
  e.DropPendingSelPosLen();
  e.CPPar = cell;
  e.CPLine = cell->FirstLine;
  e.CPPosition = 0;
  e.ShowCursor();
}

int TWPCustomRichText::GetTableRowNumber()
{
  TWPRTFTextInput& e = *Memo();
  return WPIsCell(e.CPPar) ? e.GetRowNumberInTable(e.CPPar) : -1;
}

void TWPCustomRichText::SetTableRowNumber(int value)
{
  TWPRTFTextInput& e = *Memo();
  if (value < 0 || !WPIsCell(e.CPPar))
    return;
  TParagraph* row = e.MoveToRowInTable(e.CPPar, value);
  if (!row || !row->FirstLine)
    return;
  e.DropPendingSelPosLen();
  e.CPPar = row;
  e.CPLine = row->FirstLine;
  e.CPPosition = 0;
  e.ShowCursor();
}

int TWPCustomRichText::GetTableCellWidth()
{
  TParagraph* cell = Memo()->CPPar;
  return WPIsCell(cell) ? cell->Cell->Width : 0;
}

void TWPCustomRichText::SetTableCellWidth(int value)
{
  TWPRTFTextInput& e = *Memo();
  std::vector<TParagraph*> cells;
  for (TParagraph* par = e.FirstPar(); par; par = par->Next)
    if (WPIsCell(par) && par->Prop.Contains(paprIsSelected))
      cells.push_back(par);
  if (cells.empty() && WPIsCell(e.CPPar))
    cells.push_back(e.CPPar);
  if (cells.empty() || !Changing())
    return;
  const int share = std::clamp(value, 0, 255);
  for (TParagraph* cell : cells) {
    // The engine takes twips of the table's usable width (the text width without its insets).
    int left = 0, right = 0;
    e.TableList.GetLeftRight(static_cast<int>(cell->Cell->TableNr), left, right);
    e.SetTableCellWidth(cell, MulDiv(e.TextWidthTwips - left - right, share, 255));
  }
  e.Reformat(true);
  e.Repaint();
  Changed();
}

}  // namespace ampwise
