// TStringGrid: a grid of text cells with fixed header rows and columns, scrolling, range selection,
// column sizing and an in-place editor; its texts live in its own store or in one the caller keeps.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/BasicControls.h"

class QScrollBar;

namespace ampwise {

class TStringGrid;

enum TGridOption : uint16_t {
  goFixedVertLine = 0x001,
  goFixedHorzLine = 0x002,
  goVertLine = 0x004,
  goHorzLine = 0x008,
  goRangeSelect = 0x010,      // Shift with the arrows or a mouse drag selects a block of cells
  goDrawFocusSelected = 0x020,  // the current cell is drawn selected, not just framed
  goColSizing = 0x040,        // column widths are dragged at the fixed rows' column borders
  goEditing = 0x080,          // typing, F2, Enter or a click on the current cell edits it
  goTabs = 0x100,             // Tab and Shift+Tab move between cells
  goThumbTracking = 0x200,    // the grid scrolls while a scroll bar's thumb is dragged
};
using TGridOptions = uint16_t;  // or-ed TGridOption values

enum TGridDrawStateFlag : uint8_t { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = uint8_t;  // or-ed TGridDrawStateFlag values

// A block of cells, both corners included.
struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

// After a cell was drawn (the handler may draw over it).
using TDrawCellEvent =
    std::function<void(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state)>;
// Before a cell becomes current; clearing `canSelect` keeps the current cell.
using TSelectCellEvent = std::function<void(TObject* sender, int col, int row, bool& canSelect)>;
// The user changed the text of the cell being edited (each change, already stored).
using TSetEditEvent = std::function<void(TObject* sender, int col, int row, const AnsiString& value)>;

// Where a grid's texts live. A store may hold more columns than the grid shows.
class TGridCellStore {
public:
  virtual const AnsiString& Cell(int col, int row) const = 0;
  virtual void SetCell(int col, int row, const AnsiString& text) = 0;

protected:
  ~TGridCellStore() = default;
};

// The grid's own store: any cell may be written; one never written reads as empty. Negative
// indexes raise ERangeError.
class TStringGridCells final : public TGridCellStore {
public:
  const AnsiString& Cell(int col, int row) const override;
  void SetCell(int col, int row, const AnsiString& text) override;

private:
  std::vector<std::vector<AnsiString>> FRows;
};

// The edit box over the current cell while it is edited. Its user changes go into the cell and
// the grid's OnSetEditText; the navigation keys (up, down, page up and down, Enter, Esc, and Tab
// when the grid takes tabs) go to the grid, every other key also to the grid's OnKeyDown. Escape
// ends the edit with the cell's text as it was when the edit began.
class TInplaceEdit : public TCustomEdit {
public:
  explicit TInplaceEdit(TStringGrid* grid);
  AnsiString ClassName() const override { return "TInplaceEdit"; }

protected:
  void Change() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

private:
  TStringGrid* FGrid;
};

// A string grid as the class library has it: ColCount x RowCount cells of DefaultRowHeight pixels
// and their own widths, with one line between cells; FixedCols and FixedRows header cells that do
// not scroll; the current cell (Col, Row) and a selection. Writing a cell from the program never
// fires OnSetEditText; only the user's edits in the in-place editor do.
class TStringGrid : public TWinControl {
public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;
  AnsiString ClassName() const override { return "TStringGrid"; }

  int ColCount() const { return static_cast<int>(FColWidths.size()); }
  void SetColCount(int value);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int value);
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int value);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int value);
  int DefaultColWidth() const { return FDefaultColWidth; }
  // Sets every column to this width.
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int value);
  // ERangeError outside 0..ColCount-1.
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions value);

  // A cell's text (through the store; columns beyond ColCount are the store's).
  const AnsiString& Cells(int col, int row) const { return FStore->Cell(col, row); }
  void SetCells(int col, int row, const AnsiString& text);
  // Shows `store` (not owned) instead of the grid's own texts; nullptr goes back to them.
  void SetCellStore(TGridCellStore* store);
  // The store's texts changed behind the grid's back: repaints, and an open editor shows its
  // cell's text again.
  void StoreChanged();

  // The current cell. Setting it asks OnSelectCell and selects the cell alone; ERangeError for a
  // fixed or missing cell. A right click on a scrolling cell makes it current (asking OnSelectCell)
  // before the popup menu opens.
  int Col() const { return FCol; }
  void SetCol(int value);
  int Row() const { return FRow; }
  void SetRow(int value);
  TGridRect Selection() const;

  // The first scrolled row and column shown.
  int TopRow() const { return FTopRow; }
  void SetTopRow(int value);
  int LeftCol() const { return FLeftCol; }
  void SetLeftCol(int value);
  // Scrolled rows and columns wholly shown.
  int VisibleRowCount() const;
  int VisibleColCount() const;

  // Where a cell is drawn, client coordinates; empty when it is scrolled out of view.
  TRect CellRect(int col, int row) const;
  // The cell under a client point; false when there is none.
  bool MouseToCell(int x, int y, int& col, int& row) const;

  // The in-place editor is open.
  bool EditorMode() const;
  void SetEditorMode(bool value);
  // The in-place editor (made when first opened), or nullptr.
  TInplaceEdit* InplaceEditor() const { return FEditor; }

  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;
  TSetEditEvent OnSetEditText;

protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  bool WantTabs() const override { return (FOptions & goTabs) != 0; }
  void Paint() override;
  void Resize() override;
  void FontChanged() override;
  void DoEnter() override;
  void DoExit() override;
  bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

private:
  friend class TInplaceEdit;

  int FixedWidth() const;
  int FixedHeight() const;
  int DataWidth() const;
  int DataHeight() const;
  int MaxTopRow() const;
  int MaxLeftCol() const;
  int ColumnLeft(int col) const;
  int RowTop(int row) const;
  void LayoutScrollBars();
  void ScrollIntoView();
  // Moves the current cell (asking OnSelectCell); with `extend` the selection's anchor stays.
  bool MoveTo(int col, int row, bool extend);
  void CheckCell(int col, int row) const;
  void ShowEditor();
  void HideEditor();
  // Escape while editing: the cell gets back its text from when the edit began, and the editor
  // closes.
  void CancelEdit();
  void PlaceEditor();
  void SetEditorText(const AnsiString& text);
  // The user changed the editor's text.
  void EditorChanged(const AnsiString& text);
  bool HasFocusWithin() const;
  int SizingBorderAt(int x, int y) const;

  TStringGridCells FOwnCells;
  TGridCellStore* FStore = &FOwnCells;
  std::vector<int> FColWidths;
  int FRowCount = 5;
  int FFixedCols = 1;
  int FFixedRows = 1;
  int FDefaultColWidth = 64;
  int FDefaultRowHeight = 24;
  TGridOptions FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
  int FCol = 1;
  int FRow = 1;
  int FAnchorCol = 1;
  int FAnchorRow = 1;
  int FTopRow = 1;
  int FLeftCol = 1;
  QScrollBar* FVertScroll = nullptr;
  QScrollBar* FHorzScroll = nullptr;
  TInplaceEdit* FEditor = nullptr;
  bool FEditorOpen = false;
  AnsiString FEditStartText;  // the edited cell's text when the editor opened
  bool FWritingEditor = false;
  int FSizingCol = -1;
  int FSizingStartX = 0;
  int FSizingStartWidth = 0;
  bool FSelecting = false;
};

}  // namespace ampwise
