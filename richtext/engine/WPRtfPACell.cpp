// Moving the border between two table cells by a width in layout units, for one row or for the
// whole column.
#include <algorithm>
#include <cmath>
#include <vector>

#include "richtext/engine/WPRtfPA.h"

namespace ampwise {


int TWPRTFTextPaint::Set_CellWidth(TParagraph* par, int width, bool column)
{
  if (!WPIsCell(par) || !WPRightCell(par))
    return 0;
  // The cell's width in layout units, from its rectangle.
  auto cellWidth = [this](TParagraph* cell) { return ParBorderRight(cell, true) - ParBorderLeft(cell, true); };
  const int w = cellWidth(par);
  const int d = width - w;
  const double unit = par->Cell->Width > 0 && w > 0 ? static_cast<double>(w) / par->Cell->Width : 1.0;
  // Shares of 1/255 the border moves: a narrower cell rounds to the nearest share, a wider one
  // takes whole shares only.
  int n = 0;
  if (d < 0)
    n = -static_cast<int>(std::lround(-d / unit));
  else if (d > 0)
    n = static_cast<int>(std::floor(d / unit));
  if (n == 0)
    return 0;

  std::vector<TParagraph*> cells;
  if (column) {
    const int col = GetColNumberInRow(par);
    int left = 0, right = 0;
    TableList.GetLeftRight(static_cast<int>(par->Cell->TableNr), left, right);
    auto same = [&](TParagraph* row) -> TParagraph* {
      TParagraph* cell = MoveToColInRow(row, col);
      if (!WPIsCell(cell) || cell->Cell->Start != par->Cell->Start || cell->Cell->Width != par->Cell->Width)
        return nullptr;
      int l = 0, r = 0;
      TableList.GetLeftRight(static_cast<int>(cell->Cell->TableNr), l, r);
      return l == left && r == right ? cell : nullptr;
    };
    for (TParagraph* row = MoveToPriorRow(par); row; row = MoveToPriorRow(row)) {
      TParagraph* cell = same(row);
      if (!cell)
        break;
      cells.push_back(cell);
    }
    for (TParagraph* row = MoveToNextRow(par); row; row = MoveToNextRow(row)) {
      TParagraph* cell = same(row);
      if (!cell)
        break;
      cells.push_back(cell);
    }
  }
  cells.push_back(par);

  // Scrolling stays off and the resizing flag on only while the widths change, however that ends.
  struct TRestore {
    TWPRTFTextPaint& Text;
    TWPEditOptions Options;
    ~TRestore()
    {
      Text.TableResizingActive = false;
      Text.EditOptions = Options;
    }
  } restore{*this, EditOptions};
  EditOptions += TWPEditOptions{wpNoHorzScrolling, wpNoVertScrolling};
  TableResizingActive = true;
  StartUndolevel();
  for (TParagraph* cell : cells) {
    TParagraph* next = WPRightCell(cell);
    if (!next)
      continue;
    TWPCell& a = *cell->Cell;
    TWPCell& b = *next->Cell;
    // A border moves only within the two cells: neither may lose its whole width.
    if (n < 0 ? -n >= a.Width : n >= b.Width)
      continue;
    UndoBufferSaveTo(cell, wpuSetCellData, wputChangeTable);
    UndoBufferSaveTo(next, wpuSetCellData, wputChangeTable);
    a.Width = static_cast<uint8_t>(a.Width + n);
    b.Width = static_cast<uint8_t>(b.Width - n);
    b.Start = static_cast<uint8_t>(b.Start + n);
    cell->Prop += paprMustReformat;
    next->Prop += paprMustReformat;
    if (cell->Prev)
      cell->Prev->Prop += paprMustReformat;
  }
  EndUndolevel();
  Reformat(true);
  Repaint();
  return cellWidth(par) - w;
}

}  // namespace ampwise
