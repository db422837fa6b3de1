/*
 * Shows a calculation sheet in a grid and handles its editing, calculating, copying and pasting.
 * The frame is itself the sheet: the grid reads and writes the cells through TCellsView, so both
 * work on the same texts. Code that changes cells directly ends with CellsChanged, which refits
 * the result column and tells the grid to look again. Menu items and shortcuts run through the
 * three actions, and the destructor detaches the grid from the view and the handlers.
 */
#include "app/SumoraBasisFrameUnit.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <string_view>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/graphics/Canvas.h"
#include "platform/gui/Services.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

namespace {

// Function keys have consecutive codes, so F1 + 4 is F5.
constexpr uint16_t KeyF5 = VK_F1 + 4;

// The sheet's grid, whose drawing handler paints on the grid's own canvas.
class TSheetStringGrid final : public TStringGrid {
public:
  using TStringGrid::TStringGrid;
  using TControl::Canvas;
};

// Skips leading blanks only, not tabs: "  ab" starts with "a". An empty or all-blank text gives
// false, whatever the start is.
bool TrimmedStartsWith(std::string_view text, std::string_view start)
{
  const size_t first = text.find_first_not_of(' ');
  return first != std::string_view::npos && text.substr(first).starts_with(start);
}

}  // namespace

// The grid's view of the sheet's cells.
class TSumoraBasisFrame::TCellsView final : public TGridCellStore {
public:
  explicit TCellsView(TSumoraSheet& sheet) : FSheet(sheet) {}
  const AnsiString& Cell(int col, int row) const override { return FSheet.Cells(col, row); }
  void SetCell(int col, int row, const AnsiString& text) override { FSheet.SetCells(col, row, text); }

private:
  TSumoraSheet& FSheet;
};

TSumoraBasisFrame::TSumoraBasisFrame(TComponent* owner)
    : TFrame(owner), FCellsView(std::make_unique<TCellsView>(*this))
{
  auto engine = std::make_shared<std::mt19937>(static_cast<uint32_t>(std::time(nullptr)));
  // The engine is held by a shared pointer because a std::function must be copyable; copies of
  // NextRandom then advance one common sequence.
  NextRandom = [engine] { return static_cast<uint32_t>((*engine)()); };
  SetBounds(0, 0, 600, 400);

  StringGrid = new TSheetStringGrid(this);
  StringGrid->SetName("StringGrid");
  StringGrid->SetParent(this);
  StringGrid->SetBounds(0, 0, Width(), Height());
  StringGrid->SetAnchors(akLeft | akTop | akRight | akBottom);
  StringGrid->Font()->SetName("Courier New");
  StringGrid->Font()->SetHeight(-11);
  StringGrid->SetColCount(4);
  StringGrid->SetFixedCols(1);
  StringGrid->SetFixedRows(1);
  StringGrid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect |
                         goDrawFocusSelected | goColSizing | goEditing | goTabs | goThumbTracking);
  StringGrid->SetRowCount(RowCount);
  // The grid gets a plain pointer while FCellsView keeps ownership, which is why the destructor
  // must take it back.
  StringGrid->SetCellStore(FCellsView.get());
  StringGrid->OnDrawCell = [this](TObject* sender, int col, int row, const TRect& rect, TGridDrawState state) {
    StringGridDrawCell(sender, col, row, rect, state);
  };
  StringGrid->OnKeyDown = [this](TObject* sender, uint16_t& key, TShiftState shift) {
    StringGridKeyDown(sender, key, shift);
  };
  StringGrid->OnSelectCell = [this](TObject* sender, int col, int row, bool& canSelect) {
    StringGridSelectCell(sender, col, row, canSelect);
  };
  StringGrid->OnSetEditText = [this](TObject* sender, int col, int row, const AnsiString& value) {
    StringGridSetEditText(sender, col, row, value);
  };

  ActionList = new TActionList(this);
  ActionList->SetName("ActionList");
  auto makeAction = [this](const char* name, const AnsiString& caption, TShortCut shortCut,
                           void (TSumoraBasisFrame::*handler)(TObject*)) {
    auto* action = new TAction(this);
    action->SetName(name);
    action->SetActionList(ActionList);
    action->SetCaption(caption);
    action->SetShortCut(shortCut);
    action->OnExecute = [this, handler](TObject* sender) { (this->*handler)(sender); };
    return action;
  };
  KalkulierenAction = makeAction("KalkulierenAction", "Kalkulieren", ShortCut(KeyF5, TShiftState()),
                                 &TSumoraBasisFrame::KalkulierenActionExecute);
  // The escape is the single ANSI byte of the umlaut. A hex escape swallows every hex digit that
  // follows, so a caption going on with a letter from a to f would need a split literal.
  ZeileEinfuegenAction = makeAction("ZeileEinfuegenAction", "Zeile einf\xFCgen", ShortCut('I', ssCtrl),
                                    &TSumoraBasisFrame::ZeileEinfuegenActionExecute);
  ZeileLoeschenAction = makeAction("ZeileLoeschenAction", "Zeile l\xF6schen", ShortCut('L', ssCtrl),
                                   &TSumoraBasisFrame::ZeileLoeschenActionExecute);

  PopupMenu = new TPopupMenu(this);
  PopupMenu->SetName("PopupMenu");
  // A null action makes a separator, for which the caption "-" is the menu's convention.
  auto makeItem = [this](const char* name, TAction* action) {
    auto* item = new TMenuItem(this);
    item->SetName(name);
    if (action)
      item->SetAction(action);
    else
      item->SetCaption("-");
    PopupMenu->Items()->Add(item);
    return item;
  };
  Kalkulieren1 = makeItem("Kalkulieren1", KalkulierenAction);
  // The click goes through CalculateAndTell, which executes the action and then warns about unread
  // lines; the action's own handler calculates without a message.
  Kalkulieren1->OnClick = [this](TObject*) { CalculateAndTell(); };
  N1 = makeItem("N1", nullptr);
  Zeileeinfgen1 = makeItem("Zeileeinfgen1", ZeileEinfuegenAction);
  Zeilelschen1 = makeItem("Zeilelschen1", ZeileLoeschenAction);
  StringGrid->SetPopupMenu(PopupMenu);

  OnResize = [this](TObject* sender) { FrameResize(sender); };
  // Sets the first column widths at once, without waiting for a resize.
  FrameResize(this);
}

TSumoraBasisFrame::~TSumoraBasisFrame()
{
  // The grid outlives this part of the frame (the owner destroys it later): it must no longer reach
  // the sheet's cells or these handlers.
  StringGrid->OnDrawCell = nullptr;
  StringGrid->OnKeyDown = nullptr;
  StringGrid->OnSelectCell = nullptr;
  StringGrid->OnSetEditText = nullptr;
  StringGrid->SetCellStore(nullptr);
  OnResize = nullptr;
}

void TSumoraBasisFrame::CellsChanged()
{
  FitResultColumn();
  StringGrid->StoreChanged();
}

// Finds the longest result, measures just that one and widens column 3 if it needs more than the
// design width. A text measuring 140 pixels gives max(120, 140 + 6) = 146; once the long result is
// gone, the width falls back to 120.
void TSumoraBasisFrame::FitResultColumn()
{
  constexpr int DesignWidth = 120;
  constexpr int TextMargin = 6;  // the grid draws a cell's text 2 pixels in; room on both sides
  // The grid's font is fixed-pitch: the longest text is the widest.
  size_t longest = 0;
  int longestRow = -1;
  for (int row = 1; row < RowCount; ++row) {
    const size_t length = Cells(3, row).size();
    if (length > longest) {
      longest = length;
      longestRow = row;
    }
  }
  int width = DesignWidth;
  // Results of up to 15 characters keep the design width, so usually no canvas is needed.
  if (longestRow > 0 && longest > 15) {
    TMeasureCanvas canvas;
    canvas.Font().Assign(StringGrid->Font());
    width = std::max(DesignWidth, canvas.TextWidth(Cells(3, longestRow)) + TextMargin);
  }
  // The columns are laid out again only when the width really changed.
  if (width != FResultColumnWidth) {
    FResultColumnWidth = width;
    FrameResize(this);
  }
}

void TSumoraBasisFrame::KalkulierenActionExecute(TObject* sender)
{
  Calculate();
}

void TSumoraBasisFrame::CalculateAndTell()
{
  KalkulierenAction->Execute();
  // Both values are read after the calculation has run; without an unread line the user gets no
  // message.
  if (UnreadLines <= 0 || FirstUnreadRow <= 0)
    return;
  const bool one = UnreadLines == 1;
  std::string text = one ? std::string("1 line could not be read; it counts as 0 in the total. It is line ")
                         : std::to_string(UnreadLines) +
                               " lines could not be read; each counts as 0 in the total. The first is line ";
  text += std::to_string(FirstUnreadRow) + ":\n" + MessageText(LineForMessage(Cells(1, FirstUnreadRow))) + "\n\n";
  text += one ? "Its result reads \"" : "Their results read \"";
  text += MessageText(Trim(UnreadResult(FormatSettings()))) + "\". Help, PDF-File tells how a line is read.";
  TMessageBoxRequest request;
  request.TextUtf8 = text;
  // The request carries the same message twice, as UTF-8 and converted to the ANSI code page.
  request.Text = Utf8ToAnsi(text);
  request.Type = TMsgDlgType::mtWarning;
  request.Buttons = mbOK;
  request.Owner = this;
  ampwise::MessageBox(request);
}

// Puts the selected rectangle on the clipboard in the form PasteCells reads: TAB between columns,
// a line feed between rows and none after the last. Two rows of two cells become "a\tb\nc\td".
void TSumoraBasisFrame::CopyCells()
{
  const TGridRect selection = StringGrid->Selection();
  AnsiString text;
  for (int row = selection.Top; row <= selection.Bottom; ++row) {
    if (row > selection.Top)
      text += '\n';
    for (int col = selection.Left; col <= selection.Right; ++col) {
      if (col > selection.Left)
        text += '\t';
      text += Cells(col, row);
    }
  }
  Clipboard()->Clear();
  Clipboard()->SetAsText(text);
}

void TSumoraBasisFrame::PasteCells()
{
  AnsiString text = Clipboard()->AsText();
  // Without carriage returns, CR LF and LF texts split alike.
  std::erase(text, '\r');
  // Just one final line feed is dropped, as it ends the last line rather than starting another.
  // "a\n\n" therefore still holds an empty second line, which empties the cell below.
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  if (text.empty())
    return;
  // Results of the last calculation go first, as when a cell is typed into; then the block lands
  // from the current cell on, one line of the text per row and one TAB-separated field per column,
  // as far as the sheet reaches.
  CellEdited();
  const int firstCol = StringGrid->Col();
  int row = StringGrid->Row();
  size_t lineStart = 0;
  while (lineStart <= text.size() && row <= LastRow) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == AnsiString::npos)
      lineEnd = text.size();
    int col = firstCol;
    size_t fieldStart = lineStart;
    // The "<=" lets an empty field through: "a\t\tb" pasted at column 1 empties column 2 and puts
    // "b" in column 3. Fields beyond column 3 are dropped.
    while (fieldStart <= lineEnd && col <= 3) {
      size_t fieldEnd = text.find('\t', fieldStart);
      // A TAB found after the line's end belongs to a later line, so this field stops at the line
      // end.
      if (fieldEnd == AnsiString::npos || fieldEnd > lineEnd)
        fieldEnd = lineEnd;
      SetCells(col, row, text.substr(fieldStart, fieldEnd - fieldStart));
      ++col;
      fieldStart = fieldEnd + 1;
    }
    ++row;
    lineStart = lineEnd + 1;
  }
  // The loop wrote to the sheet and not through the grid, which is therefore told once, after the
  // last cell.
  CellsChanged();
}

void TSumoraBasisFrame::ZeileEinfuegenActionExecute(TObject* sender)
{
  InsertLine();
}

void TSumoraBasisFrame::ZeileLoeschenActionExecute(TObject* sender)
{
  DeleteLine();
}

void TSumoraBasisFrame::ClearGrid()
{
  TSumoraSheet::ClearGrid();
  // The current cell goes back to the first one outside the fixed row and column.
  StringGrid->SetRow(1);
  StringGrid->SetCol(1);
}

void TSumoraBasisFrame::InsertLine()
{
  // The variant without a row works on the grid's current row, so the action needs no argument.
  InsertLine(StringGrid->Row());
}

void TSumoraBasisFrame::DeleteLine()
{
  DeleteLine(StringGrid->Row());
}

void TSumoraBasisFrame::StringGridSetEditText(TObject* sender, int col, int row, const AnsiString& value)
{
  // The value is not used here; the sheet is merely told of an edit, with the same call PasteCells
  // makes before it fills cells.
  CellEdited();
}

void TSumoraBasisFrame::StringGridSelectCell(TObject* sender, int col, int row, bool& canSelect)
{
  // The status bar is optional. canSelect is left as it came, so this handler refuses no cell.
  if (!StatusBar)
    return;
  // Row first, then column: row 12, column 3 shows "12:3".
  StatusBar->Panels()->Items(0)->SetText(IntToStr(row) + ":" + IntToStr(col));
  TStatusPanel* hint = StatusBar->Panels()->Items(1);
  switch (col) {
    case 1:
      // One of three examples is picked at random. Their amounts go through FormatFloat, so they
      // show the decimal separator the user has to type.
      switch (NextRandom() % 3) {
        case 0:
          hint->SetText("Calculation (ie. 5 Persons x " + FormatFloat("#.00", 12) + " EUR x 8 Hrs)");
          break;
        case 1:
          hint->SetText("Calculation (ie. 2 Nights x 4 Persons x " + FormatFloat("#.00", 40) + " EUR)");
          break;
        default:
          hint->SetText("Calculation (ie. 2 Tickets x 4 Persons x " + FormatFloat("#.00", 20) + " EUR)");
          break;
      }
      break;
    case 2:
      hint->SetText("'=' or 'Sum' ");
      break;
    case 3:
      hint->SetText("Here you can see the Result");
      break;
    // Other columns leave the previous hint standing.
    default:
      break;
  }
}

void TSumoraBasisFrame::StringGridDrawCell(TObject* sender, int col, int row, const TRect& rect,
                                           TGridDrawState state)
{
  // Row numbers are filled in when their cell is first drawn; a text already there is kept.
  if (col == 0 && row >= 1 && StringGrid->Cells(0, row).empty())
    StringGrid->SetCells(0, row, FormatPadded("##0", row, 3));
  // The result of a line that could not be read stands out in red (a selected cell keeps the
  // selection's colours).
  if (col == 3 && row >= 1 && !(state & gdSelected) && TrimmedStartsWith(Cells(3, row), UnreadMark)) {
    // The cast holds because the constructor creates the grid as TSheetStringGrid, the class that
    // makes Canvas accessible.
    TWidgetCanvas& canvas = *static_cast<TSheetStringGrid*>(StringGrid)->Canvas();
    canvas.Brush().SetColor(StringGrid->Color());
    // Clears the cell first, so that the red text does not land on top of what was painted there.
    canvas.FillRect(rect);
    canvas.Font().Assign(StringGrid->Font());
    canvas.Font().SetColor(clRed);
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(3, row));
  }
}

void TSumoraBasisFrame::StringGridKeyDown(TObject* sender, uint16_t& key, TShiftState shift)
{
  // With goTabs the grid uses Tab to move between cells, so Ctrl+Tab is the key that leads out of
  // it.
  if (key == VK_TAB && shift.Contains(ssCtrl)) {
    if (TWinControl* parent = Parent())
      PostSelectNext(parent, true);
    return;
  }
  const bool ctrl = shift.Contains(ssCtrl), alt = shift.Contains(ssAlt), shifted = shift.Contains(ssShift);
  if (key == VK_RETURN && !ctrl && !alt && !shifted) {
    // Enter ends an edit and goes on to the next line, in the same column.
    StringGrid->SetEditorMode(false);
    // In the last row Enter just ends the edit and the selection stays.
    if (StringGrid->Row() < LastRow)
      StringGrid->SetRow(StringGrid->Row() + 1);
    key = 0;
    return;
  }
  // While a cell is edited, its editor copies and pastes text of its own.
  if (ctrl && !alt && !shifted && !StringGrid->EditorMode() && (key == 'C' || key == 'V')) {
    if (key == 'C')
      CopyCells();
    else
      PasteCells();
    // A key set to 0 counts as handled, so the grid does not act on it again.
    key = 0;
  }
}

void TSumoraBasisFrame::FrameResize(TObject* sender)
{
  StringGrid->SetColWidths(0, 40);
  // Column 1 takes what the others leave. At a grid width of 600 and a result column of 120 it
  // gets 600 - 124 - 120 = 356; the four columns then add up to 576, with 24 pixels to spare.
  StringGrid->SetColWidths(1, StringGrid->Width() - 124 - FResultColumnWidth);
  StringGrid->SetColWidths(2, 60);
  StringGrid->SetColWidths(3, FResultColumnWidth);
}

}  // namespace ampwise
