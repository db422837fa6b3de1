/*
 * Shows text cells in a scrolling grid with fixed leading columns and rows, and lets the user
 * select, size columns and edit in place. Text lives in a cell store, the grid's own sparse one or
 * one the program supplies, and painting and the editor both read it from there. Keys and mouse
 * clicks end in MoveTo, which asks OnSelectCell, closes the editor, moves the current cell and
 * scrolls it into view. A single editor is laid over the current cell and writes what is typed
 * straight to the store. Changes to dimensions run LayoutScrollBars before PlaceEditor, since the
 * editor's place depends on the scroll position.
 */
#include "platform/gui/Grids.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WidgetBridge.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

namespace {

// The grid line lies to the right of and below a cell and adds to its size: rows 24 pixels high
// start 25 pixels apart.
constexpr int LineWidth = 1;
// How near a column border the mouse must be for sizing, pixels.
constexpr int SizingMargin = 3;
// Function key codes are consecutive.
constexpr uint16_t KeyF2 = VK_F1 + 1;

[[noreturn]] void RaiseGridIndex()
{
  throw ERangeError("Grid index out of range");
}

}  // namespace

// --- TStringGridCells ---

const AnsiString& TStringGridCells::Cell(int col, int row) const
{
  // A reference is returned, so the empty text must outlive the call.
  static const AnsiString Empty;
  if (col < 0 || row < 0)
    RaiseGridIndex();
  // Rows are stored only as far as text was written, and each row has its own length; whatever
  // lies beyond reads as empty text instead of raising.
  if (static_cast<size_t>(row) >= FRows.size())
    return Empty;
  const std::vector<AnsiString>& cells = FRows[static_cast<size_t>(row)];
  return static_cast<size_t>(col) < cells.size() ? cells[static_cast<size_t>(col)] : Empty;
}

void TStringGridCells::SetCell(int col, int row, const AnsiString& text)
{
  if (col < 0 || row < 0)
    RaiseGridIndex();
  if (static_cast<size_t>(row) >= FRows.size()) {
    // Empty text outside the stored part needs no room, because Cell reads it as empty anyway.
    if (text.empty())
      return;
    FRows.resize(static_cast<size_t>(row) + 1);
  }
  std::vector<AnsiString>& cells = FRows[static_cast<size_t>(row)];
  if (static_cast<size_t>(col) >= cells.size()) {
    if (text.empty())
      return;
    // Only this row is widened: writing cell (3, 2) into an empty store makes three rows, of which
    // the last holds four cells and the others none.
    cells.resize(static_cast<size_t>(col) + 1);
  }
  cells[static_cast<size_t>(col)] = text;
}

// --- TInplaceEdit ---

TInplaceEdit::TInplaceEdit(TStringGrid* grid) : TCustomEdit(grid), FGrid(grid)
{
  // The grid decides when the editor takes the focus, and it stays hidden until PlaceEditor gives
  // it a cell.
  SetTabStop(false);
  SetVisible(false);
  static_cast<QLineEdit*>(Widget())->setFrame(false);
  SetParent(grid);
}

void TInplaceEdit::Change()
{
  TCustomEdit::Change();
  // Text the grid itself puts into the editor must not come back as a user's edit, which would
  // write the store and fire OnSetEditText.
  if (!FGrid->FWritingEditor)
    FGrid->EditorChanged(Text());
}

// Keys that move between rows, end the edit or tab between cells belong to the grid even while the
// editor has the focus. Left, Right, Home and End are not among them and move the caret in the
// text.
void TInplaceEdit::KeyDown(uint16_t& key, TShiftState shift)
{
  const bool toGrid = key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_RETURN ||
                      key == VK_ESCAPE || (key == VK_TAB && !shift.Contains(ssAlt) && FGrid->WantTabs());
  if (toGrid) {
    FGrid->KeyDown(key, shift);
    // Cleared whatever the grid did with it, so that the key has no second effect in the editor.
    key = 0;
    return;
  }
  // A handler on the grid sees the remaining keys too while the editor is open, and can swallow
  // one by setting it to 0.
  if (FGrid->OnKeyDown)
    FGrid->OnKeyDown(FGrid, key, shift);
  if (key != 0)
    TCustomEdit::KeyDown(key, shift);
}

// --- TStringGrid ---

TStringGrid::TStringGrid(TComponent* owner) : TWinControl(owner), FColWidths(5, 64)
{
  FWidth = 320;
  FHeight = 120;
  FColor = clWindow;
  SetTabStop(true);
  auto* widget = new TBridged<QWidget>(this);
  widget->setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves would arrive only while a button is down, and the sizing cursor could
  // not appear over a column border.
  widget->setMouseTracking(true);
  AttachWidget(widget);
  EnableCanvas();

  FVertScroll = new QScrollBar(Qt::Vertical, widget);
  FHorzScroll = new QScrollBar(Qt::Horizontal, widget);
  // Clicking a bar must leave the focus where it is. Tracking starts off, so a dragged thumb
  // scrolls on release, until SetOptions sees goThumbTracking.
  for (QScrollBar* bar : {FVertScroll, FHorzScroll}) {
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setTracking(false);
    bar->hide();
  }
  // The bars count from the first scrolling row or column: with one fixed row, value 0 means top
  // row 1.
  QObject::connect(FVertScroll, &QScrollBar::valueChanged, FVertScroll,
                   [this](int value) { Guarded([&] { SetTopRow(FFixedRows + value); }); });
  QObject::connect(FHorzScroll, &QScrollBar::valueChanged, FHorzScroll,
                   [this](int value) { Guarded([&] { SetLeftCol(FFixedCols + value); }); });
  LayoutScrollBars();
}

TStringGrid::~TStringGrid()
{
  // The editor is a child control owned by the grid; it goes first, while the grid is whole.
  delete FEditor;
  // HasFocusWithin and FontChanged test this pointer before they use the editor.
  FEditor = nullptr;
}

// --- dimensions ---

void TStringGrid::SetColCount(int value)
{
  // At least one scrolling column remains: with two fixed columns, asking for one gives three. The
  // clamp of FLeftCol below relies on it, as its lower bound must not exceed its upper.
  value = std::max(value, FFixedCols + 1);
  if (value == ColCount())
    return;
  HideEditor();
  // Existing columns keep their widths and new ones get the default. The store is not touched, so
  // text in removed columns shows again if the count grows back.
  FColWidths.resize(static_cast<size_t>(value), FDefaultColWidth);
  FCol = std::min(FCol, value - 1);
  FAnchorCol = std::min(FAnchorCol, value - 1);
  FLeftCol = std::clamp(FLeftCol, FFixedCols, value - 1);
  LayoutScrollBars();
  Invalidate();
}

void TStringGrid::SetRowCount(int value)
{
  // As for columns, one scrolling row is left, which keeps the clamp of FTopRow valid.
  value = std::max(value, FFixedRows + 1);
  if (value == FRowCount)
    return;
  HideEditor();
  FRowCount = value;
  FRow = std::min(FRow, value - 1);
  FAnchorRow = std::min(FAnchorRow, value - 1);
  FTopRow = std::clamp(FTopRow, FFixedRows, value - 1);
  LayoutScrollBars();
  Invalidate();
}

void TStringGrid::SetFixedCols(int value)
{
  // Unlike the counts, which are adjusted, a fixed part that leaves no scrolling column is refused
  // with ERangeError.
  if (value < 0 || value >= ColCount())
    RaiseGridIndex();
  HideEditor();
  FFixedCols = value;
  // The current cell may not lie in the fixed part, so it is pushed out of it; the selection
  // shrinks to one column at the same time.
  FCol = FAnchorCol = std::max(FCol, value);
  FLeftCol = std::max(FLeftCol, value);
  LayoutScrollBars();
  Invalidate();
}

void TStringGrid::SetFixedRows(int value)
{
  if (value < 0 || value >= FRowCount)
    RaiseGridIndex();
  HideEditor();
  FFixedRows = value;
  FRow = FAnchorRow = std::max(FRow, value);
  FTopRow = std::max(FTopRow, value);
  LayoutScrollBars();
  Invalidate();
}

void TStringGrid::SetDefaultColWidth(int value)
{
  FDefaultColWidth = std::max(value, 0);
  // Widths set one by one through SetColWidths are overwritten as well.
  std::fill(FColWidths.begin(), FColWidths.end(), FDefaultColWidth);
  LayoutScrollBars();
  PlaceEditor();
  Invalidate();
}

void TStringGrid::SetDefaultRowHeight(int value)
{
  FDefaultRowHeight = std::max(value, 1);
  LayoutScrollBars();
  PlaceEditor();
  Invalidate();
}

int TStringGrid::ColWidths(int col) const
{
  if (col < 0 || col >= ColCount())
    RaiseGridIndex();
  return FColWidths[static_cast<size_t>(col)];
}

void TStringGrid::SetColWidths(int col, int width)
{
  if (col < 0 || col >= ColCount())
    RaiseGridIndex();
  width = std::max(width, 0);
  if (FColWidths[static_cast<size_t>(col)] == width)
    return;
  FColWidths[static_cast<size_t>(col)] = width;
  LayoutScrollBars();
  // Follows the layout, which may have scrolled the grid; the editor then moves with its cell or
  // closes.
  PlaceEditor();
  Invalidate();
}

void TStringGrid::SetOptions(TGridOptions value)
{
  FOptions = value;
  FVertScroll->setTracking((value & goThumbTracking) != 0);
  FHorzScroll->setTracking((value & goThumbTracking) != 0);
  if (!(value & goEditing))
    HideEditor();
  // Without range selection the anchor must coincide with the current cell, or Selection would go
  // on reporting the old range.
  if (!(value & goRangeSelect)) {
    FAnchorCol = FCol;
    FAnchorRow = FRow;
  }
  Invalidate();
}

// --- cells ---

void TStringGrid::SetCells(int col, int row, const AnsiString& text)
{
  FStore->SetCell(col, row, text);
  // An open editor on this cell would otherwise go on showing the old text. SetEditorText keeps
  // this from counting as a user's edit.
  if (FEditorOpen && col == FCol && row == FRow)
    SetEditorText(text);
  Invalidate();
}

void TStringGrid::SetCellStore(TGridCellStore* store)
{
  // Null goes back to the grid's own cells. The grid keeps just the pointer and does not delete
  // the store, so a supplied one must live as long as it is set.
  FStore = store ? store : &FOwnCells;
  StoreChanged();
}

void TStringGrid::StoreChanged()
{
  if (FEditorOpen)
    SetEditorText(Cells(FCol, FRow));
  Invalidate();
}

// --- geometry ---

int TStringGrid::FixedWidth() const
{
  int width = 0;
  for (int c = 0; c < FFixedCols; ++c)
    width += FColWidths[static_cast<size_t>(c)] + LineWidth;
  return width;
}

int TStringGrid::FixedHeight() const
{
  return FFixedRows * (FDefaultRowHeight + LineWidth);
}

int TStringGrid::DataWidth() const
{
  // isVisibleTo tells whether the bar would show once the grid does, so the result also holds
  // while the grid is still hidden.
  return std::max(ClientWidth() - (FVertScroll->isVisibleTo(Widget()) ? FVertScroll->width() : 0), 0);
}

int TStringGrid::DataHeight() const
{
  return std::max(ClientHeight() - (FHorzScroll->isVisibleTo(Widget()) ? FHorzScroll->height() : 0), 0);
}

int TStringGrid::VisibleRowCount() const
{
  // Counts rows that fit whole: with a data height of 120, one fixed row and a pitch of 25, (120 -
  // 25) / 25 gives 3.
  return std::max((DataHeight() - FixedHeight()) / (FDefaultRowHeight + LineWidth), 0);
}

int TStringGrid::VisibleColCount() const
{
  int x = FixedWidth();
  int count = 0;
  for (int c = FLeftCol; c < ColCount(); ++c) {
    x += FColWidths[static_cast<size_t>(c)] + LineWidth;
    // The line after the last column may fall off the edge: two columns of 64 need 64 + 1 + 64 =
    // 129 pixels, not 130.
    if (x > DataWidth() + LineWidth)
      break;
    ++count;
  }
  return count;
}

int TStringGrid::MaxTopRow() const
{
  // The top row at which the last row is still shown: of 10 rows with 3 visible it is 7, showing
  // 7, 8 and 9. Counting at least one visible row keeps the last one reachable in a very low grid.
  return std::max(FRowCount - std::max(VisibleRowCount(), 1), FFixedRows);
}

int TStringGrid::MaxLeftCol() const
{
  // The first column from which the last one is still wholly shown.
  int x = DataWidth() - FixedWidth() + LineWidth;
  int col = ColCount() - 1;
  // The last column is taken even if it is wider than the room. The loop then adds columns to its
  // left while they fit: at 129 pixels, columns of 64 and no fixed ones, x goes 130, 65, 0 and the
  // last two are shown.
  x -= FColWidths[static_cast<size_t>(col)] + LineWidth;
  while (col > FFixedCols && x - (FColWidths[static_cast<size_t>(col - 1)] + LineWidth) >= 0) {
    --col;
    x -= FColWidths[static_cast<size_t>(col)] + LineWidth;
  }
  return std::max(col, FFixedCols);
}

// Gives the left edge in pixels, or -1 for a column scrolled out behind the fixed ones. A column
// beyond the right edge still gets its true position.
int TStringGrid::ColumnLeft(int col) const
{
  int x = 0;
  if (col < FFixedCols) {
    for (int c = 0; c < col; ++c)
      x += FColWidths[static_cast<size_t>(c)] + LineWidth;
    return x;
  }
  if (col < FLeftCol)
    return -1;
  x = FixedWidth();
  for (int c = FLeftCol; c < col; ++c)
    x += FColWidths[static_cast<size_t>(c)] + LineWidth;
  return x;
}

int TStringGrid::RowTop(int row) const
{
  if (row < FFixedRows)
    return row * (FDefaultRowHeight + LineWidth);
  if (row < FTopRow)
    return -1;
  return FixedHeight() + (row - FTopRow) * (FDefaultRowHeight + LineWidth);
}

// The part of the cell that shows, without its grid lines. It is cut off at the data area's edge,
// and empty for a cell that is out of range or scrolled out of view.
TRect TStringGrid::CellRect(int col, int row) const
{
  if (col < 0 || col >= ColCount() || row < 0 || row >= FRowCount)
    return {};
  const int x = ColumnLeft(col);
  const int y = RowTop(row);
  if (x < 0 || y < 0 || x >= DataWidth() || y >= DataHeight())
    return {};
  return Rect(x, y, std::min(x + FColWidths[static_cast<size_t>(col)], DataWidth()),
              std::min(y + FDefaultRowHeight, DataHeight()));
}

// Use col and row only when this returns true; row may have been written before a false result. A
// grid line counts as part of the cell to its left or above it.
bool TStringGrid::MouseToCell(int x, int y, int& col, int& row) const
{
  if (x < 0 || y < 0 || x >= DataWidth() || y >= DataHeight())
    return false;
  const int pitch = FDefaultRowHeight + LineWidth;
  if (y < FixedHeight())
    row = y / pitch;
  else
    row = FTopRow + (y - FixedHeight()) / pitch;
  if (row >= FRowCount)
    return false;
  int left = 0;
  for (int c = 0; c < ColCount(); ++c) {
    // Columns scrolled out take no space, so the walk goes from the last fixed column straight to
    // FLeftCol.
    if (c >= FFixedCols && c < FLeftCol)
      continue;
    const int right = left + FColWidths[static_cast<size_t>(c)] + LineWidth;
    if (x < right) {
      col = c;
      return true;
    }
    left = right;
  }
  return false;
}

void TStringGrid::LayoutScrollBars()
{
  if (!FVertScroll)
    return;
  const QStyle* style = Widget()->style();
  const int extent = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Widget());
  const int pitch = FDefaultRowHeight + LineWidth;
  int totalWidth = 0;
  for (int width : FColWidths)
    totalWidth += width + LineWidth;
  const int totalHeight = FRowCount * pitch;
  // Each bar takes room that may make the other necessary, hence the second look at the vertical
  // one. With bars 17 thick, content of 310 by 190 in 300 by 200 needs the horizontal bar, which
  // leaves 183 pixels of height, so the vertical one is needed too.
  bool vertical = totalHeight > ClientHeight();
  bool horizontal = totalWidth > ClientWidth() - (vertical ? extent : 0);
  vertical = totalHeight > ClientHeight() - (horizontal ? extent : 0);

  // The bars are shown and sized before the scroll limits are worked out, because DataWidth and
  // DataHeight read both from them.
  FVertScroll->setVisible(vertical);
  FHorzScroll->setVisible(horizontal);
  FVertScroll->setGeometry(ClientWidth() - extent, 0, extent, ClientHeight() - (horizontal ? extent : 0));
  FHorzScroll->setGeometry(0, ClientHeight() - extent, ClientWidth() - (vertical ? extent : 0), extent);

  FTopRow = std::clamp(FTopRow, FFixedRows, MaxTopRow());
  FLeftCol = std::clamp(FLeftCol, FFixedCols, MaxLeftCol());
  // Setting range and value would otherwise call back into SetTopRow and SetLeftCol in the middle
  // of the layout.
  const QSignalBlocker blockVertical(FVertScroll);
  const QSignalBlocker blockHorizontal(FHorzScroll);
  FVertScroll->setRange(0, MaxTopRow() - FFixedRows);
  FVertScroll->setPageStep(std::max(VisibleRowCount(), 1));
  FVertScroll->setValue(FTopRow - FFixedRows);
  FHorzScroll->setRange(0, MaxLeftCol() - FFixedCols);
  FHorzScroll->setPageStep(std::max(VisibleColCount(), 1));
  FHorzScroll->setValue(FLeftCol - FFixedCols);
}

void TStringGrid::SetTopRow(int value)
{
  // Callers may pass values beyond either end, as the wheel does; they stop at the limit.
  value = std::clamp(value, FFixedRows, MaxTopRow());
  if (value == FTopRow)
    return;
  FTopRow = value;
  {
    // The bar follows the grid here, and its signal would only lead back into this method.
    const QSignalBlocker block(FVertScroll);
    FVertScroll->setValue(FTopRow - FFixedRows);
  }
  PlaceEditor();
  Invalidate();
}

void TStringGrid::SetLeftCol(int value)
{
  value = std::clamp(value, FFixedCols, MaxLeftCol());
  if (value == FLeftCol)
    return;
  FLeftCol = value;
  {
    const QSignalBlocker block(FHorzScroll);
    FHorzScroll->setValue(FLeftCol - FFixedCols);
  }
  PlaceEditor();
  Invalidate();
}

void TStringGrid::ScrollIntoView()
{
  const int rows = std::max(VisibleRowCount(), 1);
  if (FRow < FTopRow)
    SetTopRow(FRow);
  else if (FRow >= FTopRow + rows)
    SetTopRow(FRow - rows + 1);
  if (FCol < FLeftCol) {
    SetLeftCol(FCol);
  } else {
    int left = FLeftCol;
    // Tells whether the current column would fit whole if `left` came first after the fixed
    // columns. The loop drops columns from the left until it does, and stops at the column itself
    // when that is wider than the room.
    auto shown = [&] {
      int x = FixedWidth();
      for (int c = left; c <= FCol; ++c)
        x += FColWidths[static_cast<size_t>(c)] + LineWidth;
      return x <= DataWidth() + LineWidth;
    };
    while (left < FCol && !shown())
      ++left;
    SetLeftCol(left);
  }
}

// --- current cell and selection ---

void TStringGrid::CheckCell(int col, int row) const
{
  // Fixed cells cannot become current. SetCol and SetRow raise for them, whereas MoveTo on its own
  // would clamp.
  if (col < FFixedCols || col >= ColCount() || row < FFixedRows || row >= FRowCount)
    RaiseGridIndex();
}

void TStringGrid::SetCol(int value)
{
  CheckCell(value, FRow);
  MoveTo(value, FRow, false);
}

void TStringGrid::SetRow(int value)
{
  CheckCell(FCol, value);
  MoveTo(FCol, value, false);
}

TGridRect TStringGrid::Selection() const
{
  // The anchor may lie on any side of the current cell: anchor (3, 5) and current cell (1, 2) give
  // left 1, top 2, right 3, bottom 5.
  return {std::min(FCol, FAnchorCol), std::min(FRow, FAnchorRow), std::max(FCol, FAnchorCol),
          std::max(FRow, FAnchorRow)};
}

bool TStringGrid::MoveTo(int col, int row, bool extend)
{
  // Lets key handling ask for a cell past the edge, such as FRow - page, and land on the nearest
  // one.
  col = std::clamp(col, FFixedCols, ColCount() - 1);
  row = std::clamp(row, FFixedRows, FRowCount - 1);
  // OnSelectCell is asked only when the cell really changes; a refusal leaves current cell,
  // selection and scroll position as they were.
  if (col != FCol || row != FRow) {
    bool canSelect = true;
    if (OnSelectCell)
      OnSelectCell(this, col, row, canSelect);
    if (!canSelect)
      return false;
    // Must come before the move: EditorChanged and CancelEdit write to FCol and FRow, which have
    // to be the edited cell's while the editor is open.
    HideEditor();
    FCol = col;
    FRow = row;
  }
  // Extending leaves the anchor where it is, so the selection spans from there to the new cell.
  if (!extend || !(FOptions & goRangeSelect)) {
    FAnchorCol = FCol;
    FAnchorRow = FRow;
  }
  ScrollIntoView();
  Invalidate();
  return true;
}

// --- the in-place editor ---

bool TStringGrid::EditorMode() const
{
  return FEditorOpen;
}

void TStringGrid::SetEditorMode(bool value)
{
  if (value)
    ShowEditor();
  else
    HideEditor();
}

bool TStringGrid::HasFocusWithin() const
{
  // Focus in the editor counts as the grid's own, so that painting still marks the current cell as
  // focused.
  return Focused() || (FEditor && FEditor->Focused());
}

void TStringGrid::SetEditorText(const AnsiString& text)
{
  FWritingEditor = true;
  try {
    FEditor->SetText(text);
  } catch (...) {
    // If the flag stayed set, later typing would no longer reach the store.
    FWritingEditor = false;
    throw;
  }
  FWritingEditor = false;
}

void TStringGrid::ShowEditor()
{
  if (!(FOptions & goEditing) || FEditorOpen)
    return;
  // PlaceEditor closes the editor again when its cell is out of view, so the cell is scrolled in
  // first.
  ScrollIntoView();
  if (!FEditor)
    FEditor = new TInplaceEdit(this);
  FEditor->SetFont(Font());
  // Kept for CancelEdit, since typing overwrites the stored text at once.
  FEditStartText = Cells(FCol, FRow);
  SetEditorText(FEditStartText);
  // Set before PlaceEditor, which does nothing for a closed editor.
  FEditorOpen = true;
  PlaceEditor();
  FEditor->SelectAll();
  // The focus moves to the editor only from the grid, so a program that opens it does not pull the
  // focus from another control.
  if (Focused() && FEditor->CanFocus())
    FEditor->SetFocus();
}

void TStringGrid::HideEditor()
{
  if (!FEditorOpen)
    return;
  // Cleared first, so a call that comes back here during the focus change returns at once. No text
  // is saved at this point, because EditorChanged has already stored it.
  FEditorOpen = false;
  // The grid takes the focus before the editor is hidden; hiding a focused widget makes Qt pass
  // the focus on by itself.
  if (FEditor->Focused() && CanFocus())
    SetFocus();
  FEditor->SetVisible(false);
  Invalidate();
}

void TStringGrid::CancelEdit()
{
  if (!FEditorOpen)
    return;
  // The cell gets back the text it had when the edit began; OnSetEditText is not told, as for
  // any text the program writes.
  if (Cells(FCol, FRow) != FEditStartText) {
    FStore->SetCell(FCol, FRow, FEditStartText);
    SetEditorText(FEditStartText);
  }
  HideEditor();
}

void TStringGrid::PlaceEditor()
{
  if (!FEditorOpen)
    return;
  const TRect rect = CellRect(FCol, FRow);
  if (rect.IsEmpty()) {
    HideEditor();  // scrolled away
    return;
  }
  FEditor->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
  FEditor->SetVisible(true);
}

void TStringGrid::EditorChanged(const AnsiString& text)
{
  // Runs at every change of the text, not when the edit ends; the handler therefore finds the
  // store up to date.
  FStore->SetCell(FCol, FRow, text);
  Invalidate();
  if (OnSetEditText)
    OnSetEditText(this, FCol, FRow, text);
}

// --- keys ---

void TStringGrid::KeyDown(uint16_t& key, TShiftState shift)
{
  TWinControl::KeyDown(key, shift);
  // The inherited step may consume the key by setting it to 0, and the grid then leaves it alone.
  if (key == 0)
    return;
  const bool ctrl = shift.Contains(ssCtrl);
  const bool extend = shift.Contains(ssShift) && (FOptions & goRangeSelect);
  const int page = std::max(VisibleRowCount(), 1);
  switch (key) {
    case VK_UP: MoveTo(FCol, FRow - 1, extend); break;
    case VK_DOWN: MoveTo(FCol, FRow + 1, extend); break;
    case VK_LEFT: MoveTo(FCol - 1, FRow, extend); break;
    case VK_RIGHT: MoveTo(FCol + 1, FRow, extend); break;
    case VK_PRIOR: MoveTo(FCol, FRow - page, extend); break;
    case VK_NEXT: MoveTo(FCol, FRow + page, extend); break;
    case VK_HOME: ctrl ? MoveTo(FCol, FFixedRows, extend) : MoveTo(FFixedCols, FRow, extend); break;
    case VK_END: ctrl ? MoveTo(FCol, FRowCount - 1, extend) : MoveTo(ColCount() - 1, FRow, extend); break;
    case VK_TAB:
      // Returning with the key unchanged marks it as not handled, unlike the cases that reach the
      // end of the method.
      if (!(FOptions & goTabs) || ctrl || shift.Contains(ssAlt))
        return;
      // Tab runs along the row and wraps: from the last column to the first scrolling one of the
      // next row, and backwards with Shift. At the very first or last cell nothing moves, yet the
      // key is still consumed.
      if (shift.Contains(ssShift)) {
        if (FCol > FFixedCols)
          MoveTo(FCol - 1, FRow, false);
        else if (FRow > FFixedRows)
          MoveTo(ColCount() - 1, FRow - 1, false);
      } else if (FCol < ColCount() - 1) {
        MoveTo(FCol + 1, FRow, false);
      } else if (FRow < FRowCount - 1) {
        MoveTo(FFixedCols, FRow + 1, false);
      }
      break;
    case KeyF2: ShowEditor(); break;
    // Return closes an open editor and keeps the text; Escape puts back the text from before the
    // edit.
    case VK_RETURN: FEditorOpen ? HideEditor() : ShowEditor(); break;
    case VK_ESCAPE: CancelEdit(); break;
    default: return;
  }
  key = 0;
}

void TStringGrid::KeyPress(char& key)
{
  TWinControl::KeyPress(key);
  // Codes below 0x20 are control characters such as Return and Backspace. The cast matters where
  // char is signed: code-page characters from 0x80 up would be negative and be taken for control
  // codes.
  if (static_cast<unsigned char>(key) < 0x20 || !(FOptions & goEditing) || FEditorOpen)
    return;
  // A typed character opens the editor and replaces the cell's text, as typing into it would.
  const char typed = key;
  key = 0;
  ShowEditor();
  // ShowEditor has selected the whole text, so this replaces it. The flag is tested again because
  // the editor closes at once when its cell has no visible area.
  if (FEditorOpen)
    FEditor->SetSelText(AnsiString(1, typed));
}

// --- mouse ---

int TStringGrid::SizingBorderAt(int x, int y) const
{
  // Columns are sized in the fixed rows alone, so a grid without fixed rows offers no sizing.
  if (!(FOptions & goColSizing) || y < 0 || y >= FixedHeight())
    return -1;
  for (int c = 0; c < ColCount(); ++c) {
    const int left = ColumnLeft(c);
    if (left < 0)
      continue;
    const int border = left + FColWidths[static_cast<size_t>(c)];
    // A first column 64 pixels wide is caught from x = 61 to 67. Where borders lie closer together
    // than that, the leftmost match wins.
    if (std::abs(x - border) <= SizingMargin)
      return c;
  }
  return -1;
}

bool TStringGrid::WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton)
        break;
      const QPoint at = mouse->position().toPoint();
      const int border = SizingBorderAt(at.x(), at.y());
      // A press on a border starts sizing and must not select a cell as well; the start values
      // serve the moves that follow.
      if (border >= 0) {
        FSizingCol = border;
        FSizingStartX = at.x();
        FSizingStartWidth = FColWidths[static_cast<size_t>(border)];
        break;
      }
      int col = 0;
      int row = 0;
      if (!MouseToCell(at.x(), at.y(), col, row) || col < FFixedCols || row < FFixedRows)
        break;
      const bool shift = mouse->modifiers().testFlag(Qt::ShiftModifier);
      // Clicking the current cell again opens the editor; with Shift the click goes to MoveTo
      // instead.
      if (col == FCol && row == FRow && !shift && (FOptions & goEditing)) {
        ShowEditor();
        break;
      }
      // Dragging extends the selection only if OnSelectCell let the first cell become current.
      if (MoveTo(col, row, shift))
        FSelecting = (FOptions & goRangeSelect) != 0;
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      if (FSizingCol >= 0) {
        // Worked out from the press and not from the last move, so a width held at 0 does not
        // shift the border from the mouse. Pressed at 65 with width 64, a move to 85 gives 84.
        SetColWidths(FSizingCol, FSizingStartWidth + at.x() - FSizingStartX);
      } else if (FSelecting && (mouse->buttons() & Qt::LeftButton)) {
        int col = 0;
        int row = 0;
        if (MouseToCell(at.x(), at.y(), col, row))
          MoveTo(col, row, true);
      }
      if (SizingBorderAt(at.x(), at.y()) >= 0 || FSizingCol >= 0)
        Widget()->setCursor(Qt::SplitHCursor);
      else
        Widget()->unsetCursor();
      break;
    }
    case QEvent::ContextMenu: {
      // A right click on a scrolling cell makes it current before the popup menu shows, as a left
      // click would; anywhere else the current cell stays.
      auto* menu = static_cast<QContextMenuEvent*>(event);
      int col = 0;
      int row = 0;
      if (menu->reason() == QContextMenuEvent::Mouse && MouseToCell(menu->pos().x(), menu->pos().y(), col, row) &&
          col >= FFixedCols && row >= FFixedRows) {
        if (!HasFocusWithin() && CanFocus())
          SetFocus();
        MoveTo(col, row, false);
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      FSizingCol = -1;
      FSelecting = false;
      break;
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      int col = 0;
      int row = 0;
      const QPoint at = mouse->position().toPoint();
      // The first click of the pair has normally made the cell current. If OnSelectCell refused
      // it, the cells differ and no editor opens.
      if (mouse->button() == Qt::LeftButton && MouseToCell(at.x(), at.y(), col, row) && col == FCol && row == FRow)
        ShowEditor();
      break;
    }
    case QEvent::Wheel: {
      // Qt reports 120 units for a notch of an ordinary wheel, and each notch scrolls three rows;
      // a positive delta scrolls up.
      const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
      SetTopRow(FTopRow - 3 * steps);
      // Consumed even when the grid is already at its limit, so the event goes no further.
      event->accept();
      return true;
    }
    default:
      break;
  }
  return TWinControl::WidgetEvent(event, base);
}

// --- painting ---

void TStringGrid::Resize()
{
  // Bars and scroll position come first, since PlaceEditor asks CellRect, which depends on both.
  LayoutScrollBars();
  PlaceEditor();
  TWinControl::Resize();
}

void TStringGrid::FontChanged()
{
  TWinControl::FontChanged();
  if (FEditor)
    FEditor->SetFont(Font());
}

void TStringGrid::DoEnter()
{
  // The current cell looks different with and without the focus.
  Invalidate();
  TWinControl::DoEnter();
}

void TStringGrid::DoExit()
{
  Invalidate();
  TWinControl::DoExit();
}

void TStringGrid::Paint()
{
  TWidgetCanvas& canvas = *Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  // Covers the area to the right of and below the cells too, which the loops do not reach.
  canvas.FillRect(ClientRect());
  canvas.SetBkMode(TRANSPARENT);

  const TGridRect selection = Selection();
  const bool focused = HasFocusWithin();
  std::vector<int> rows;
  for (int r = 0; r < FFixedRows; ++r)
    rows.push_back(r);
  // Goes on to the last row that shows even in part, whereas VisibleRowCount counts whole ones.
  for (int r = FTopRow; r < FRowCount && RowTop(r) < DataHeight(); ++r)
    rows.push_back(r);
  std::vector<int> cols;
  for (int c = 0; c < FFixedCols; ++c)
    cols.push_back(c);
  for (int c = FLeftCol; c < ColCount() && ColumnLeft(c) < DataWidth(); ++c)
    cols.push_back(c);

  for (int r : rows) {
    for (int c : cols) {
      const TRect rect = CellRect(c, r);
      // Columns of width 0 end here as well: they get no lines and no OnDrawCell.
      if (rect.IsEmpty())
        continue;
      const bool fixed = c < FFixedCols || r < FFixedRows;
      TGridDrawState state = 0;
      if (fixed)
        state |= gdFixed;
      if (!fixed && c >= selection.Left && c <= selection.Right && r >= selection.Top && r <= selection.Bottom)
        state |= gdSelected;
      const bool current = !fixed && c == FCol && r == FRow;
      if (current && focused)
        state |= gdFocused;
      // The focused cell normally keeps plain colours and gets a focus rectangle below;
      // goDrawFocusSelected highlights it like the rest of the selection.
      const bool highlighted =
          (state & gdSelected) && (!(state & gdFocused) || (FOptions & goDrawFocusSelected));

      canvas.Brush().SetColor(fixed ? clBtnFace : highlighted ? clHighlight : Color());
      canvas.FillRect(rect);
      // Set afresh for each cell, because the highlight colour or an OnDrawCell handler may have
      // changed the canvas font.
      canvas.Font().Assign(Font());
      if (highlighted)
        canvas.Font().SetColor(clHighlightText);
      canvas.TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(c, r));
      if ((state & gdFocused) && !(FOptions & goDrawFocusSelected))
        canvas.DrawFocusRect(rect);

      const bool vertical = (FOptions & (fixed ? goFixedVertLine : goVertLine)) != 0;
      const bool horizontal = (FOptions & (fixed ? goFixedHorzLine : goHorzLine)) != 0;
      canvas.Pen().SetColor(fixed ? clBtnShadow : clSilver);
      if (vertical) {
        // Uses the column's full width, not rect.Right: for a column cut off at the edge the line
        // belongs outside the visible part.
        canvas.MoveTo(rect.Left + FColWidths[static_cast<size_t>(c)], rect.Top);
        canvas.LineTo(rect.Left + FColWidths[static_cast<size_t>(c)], rect.Top + FDefaultRowHeight + LineWidth);
      }
      if (horizontal) {
        canvas.MoveTo(rect.Left, rect.Top + FDefaultRowHeight);
        // One LineWidth longer than the cell, to fill the corner where the two lines meet.
        canvas.LineTo(rect.Left + FColWidths[static_cast<size_t>(c)] + LineWidth, rect.Top + FDefaultRowHeight);
      }
      // Comes last, so what the handler draws lies over the standard text and lines.
      if (OnDrawCell)
        OnDrawCell(this, c, r, rect, state);
    }
  }
}

}  // namespace ampwise
