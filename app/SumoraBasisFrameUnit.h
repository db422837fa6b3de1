// TSumoraBasisFrame: the calculation sheet's grid frame, with its actions, popup menu, status hints
// and row numbers, showing the sheet's cell store in a string grid.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/SumoraCalculation.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Grids.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StatusBar.h"

namespace ampwise {

// The sheet on screen: the grid shows columns 0 to 3 of the sheet's cells (row numbers, line, mark,
// result); columns 4 and 5 stay in the store. The sheet's state (Total, ResultsShown, Modified) and
// operations are the frame's own through TSumoraSheet.
class TSumoraBasisFrame : public TFrame, public TSumoraSheet {
public:
  explicit TSumoraBasisFrame(TComponent* owner);
  ~TSumoraBasisFrame() override;
  AnsiString ClassName() const override { return "TSumoraBasisFrame"; }

  // The frame's components (owned by the frame).
  TStringGrid* StringGrid;
  TActionList* ActionList;
  TAction* KalkulierenAction;     // F5
  TAction* ZeileEinfuegenAction;  // Ctrl+I
  TAction* ZeileLoeschenAction;   // Ctrl+L
  TPopupMenu* PopupMenu;
  TMenuItem* Kalkulieren1;
  TMenuItem* N1;
  TMenuItem* Zeileeinfgen1;
  TMenuItem* Zeilelschen1;

  // The owner's status bar (not owned; empty until the owner sets it): panel 0 shows the current
  // cell as "row:column", panel 1 a hint for its column.
  TStatusBar* StatusBar = nullptr;
  // The pseudo-random source that picks one of the three hints of column 1 (value modulo 3);
  // seeded with the time. Tests replace it.
  std::function<uint32_t()> NextRandom;

  // Calculates the sheet. A frame that extends the calculation overrides this and calls it first.
  virtual void KalkulierenActionExecute(TObject* sender);
  // The Calculate command of the menus and F5 in the main window: calculates, and when lines
  // could not be read, says how many and which is the first.
  void CalculateAndTell();
  // Ctrl+C and Ctrl+V on the grid while no cell is edited: the selected cells to the clipboard
  // (TAB between columns, LF between rows), and the clipboard's text into the cells from the
  // current one on, as typing it would (the results of the last calculation go).
  void CopyCells();
  void PasteCells();
  void ZeileEinfuegenActionExecute(TObject* sender);
  void ZeileLoeschenActionExecute(TObject* sender);

  // Empties the sheet (TSumoraSheet::ClearGrid) and makes row 1, column 1 the current cell.
  void ClearGrid() override;
  // Insert or delete a line at the grid's current row.
  void InsertLine();
  void DeleteLine();
  using TSumoraSheet::DeleteLine;
  using TSumoraSheet::InsertLine;

  void StringGridSetEditText(TObject* sender, int col, int row, const AnsiString& value);
  void StringGridSelectCell(TObject* sender, int col, int row, bool& canSelect);
  void StringGridDrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);
  void StringGridKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  void FrameResize(TObject* sender);

  // Width of the result column: 120 pixels, or wider when a result would not fit whole (column 1
  // gives up what column 3 takes).
  int ResultColumnWidth() const { return FResultColumnWidth; }

protected:
  void CellsChanged() override;

private:
  // Widens the result column to its widest text, or back to 120 pixels.
  void FitResultColumn();
  int FResultColumnWidth = 120;

  class TCellsView;
  std::unique_ptr<TCellsView> FCellsView;
};

}  // namespace ampwise
