// TBaseReport: the cursor, margins and section, line heights and line movement, columns, and the
// position stack and slots. Everything is kept in inches; the public forms take user units.
#include "report/output/RpBase.h"

#include "report/output/RpBaseDetail.h"

namespace ampwise {

using namespace rpbase_detail;

// ---- Positions, margins and section -----------------------------------------------------------

void TBaseReport::SetYPos(double value)
{
  // Refreshes the ascent, descent and line height for the current font first. The value goes to
  // FYPos, which is the text baseline, not the line's top.
  ResetLineHeight();
  FYPos = UserToInch(value);
}

void TBaseReport::GotoXY(double x, double y)
{
  SetXPos(x);
  SetYPos(y);
}

void TBaseReport::SetMarginLeft(double value)
{
  FLeftEdge = UserToInch(value);
  SetSectionLeftInch(FLeftEdge);
  FMarginLeft = value;
}

void TBaseReport::SetMarginTop(double value)
{
  FTopEdge = UserToInch(value);
  SetSectionTopInch(FTopEdge);
  FMarginTop = value;
}

void TBaseReport::SetMarginRight(double value)
{
  // The device's page width covers only the printable area, so both waste strips are added back
  // and the margin counts from the paper's edge. With 2400 pixels at 300 DPI, 0.25 inch waste on
  // each side and a 1 inch margin, the edge is 8 + 0.5 - 1 = 7.5 inches.
  if (NoPrinters())
    FRightEdge = FNoPrinterPageWidth - UserToInch(value);
  else
    FRightEdge = Divide(GetDevice()->GetPageWidth(), FXDPI) + FLeftWaste + FRightWaste - UserToInch(value);
  SetSectionRightInch(FRightEdge);
  FMarginRight = value;
}

void TBaseReport::SetMarginBottom(double value)
{
  if (NoPrinters())
    FBottomEdge = FNoPrinterPageHeight - UserToInch(value);
  else
    FBottomEdge = Divide(GetDevice()->GetPageHeight(), FYDPI) + FTopWaste + FBottomWaste - UserToInch(value);
  SetSectionBottomInch(FBottomEdge);
  FMarginBottom = value;
}

void TBaseReport::SetSectionLeftInch(double value)
{
  FSectionLeft = value;
  // The cursor moves only when the new edge has passed it; a cursor already inside the section
  // stays put. The other three edges work alike.
  if (FXPos < value)
    FXPos = value;
}

void TBaseReport::SetSectionRightInch(double value)
{
  FSectionRight = value;
  if (FXPos > value)
    FXPos = value;
}

void TBaseReport::SetSectionTopInch(double value)
{
  FSectionTop = value;
  if (FYPos < value)
    FYPos = value;
}

void TBaseReport::SetSectionBottomInch(double value)
{
  FSectionBottom = value;
  if (FYPos > value)
    FYPos = value;
}

void TBaseReport::SetSectionLeft(double value)
{
  SetSectionLeftInch(UserToInch(value));
}

void TBaseReport::SetSectionRight(double value)
{
  SetSectionRightInch(UserToInch(value));
}

void TBaseReport::SetSectionTop(double value)
{
  SetSectionTopInch(UserToInch(value));
}

void TBaseReport::SetSectionBottom(double value)
{
  SetSectionBottomInch(UserToInch(value));
}

void TBaseReport::ResetSection()
{
  SetSectionLeftInch(FLeftEdge);
  SetSectionRightInch(FRightEdge);
  SetSectionTopInch(FTopEdge);
  SetSectionBottomInch(FBottomEdge);
}

// ---- Lines --------------------------------------------------------------------------------------

void TBaseReport::ResetLineHeight()
{
  // Outside printing the metrics and line height keep their last values.
  if (!FPrinting)
    return;
  // Must come before the copies below, because selecting a changed font is what fills in
  // FFont.Ascent and FFont.Descent.
  SelectFontIfChanged();
  FAscentHeight = FFont.Ascent;
  FDescentHeight = FFont.Descent;
  switch (FLineHeightMethod) {
  case lhmLinesPerInch:
    FLineHeight = 1.0 / FLinesPerInch;
    break;
  case lhmFont:
    // Size is in points, so dividing by 60 instead of 72 gives 1.2 times the font size: 12 points
    // make a 0.2 inch line.
    FLineHeight = FFont.Size / 60.0;
    break;
  case lhmUser:
    break;
  }
}

void TBaseReport::SetLineHeightMethod(TLineHeightMethod value)
{
  // Only stored here; FLineHeight follows at the next ResetLineHeight.
  FLineHeightMethod = value;
}

void TBaseReport::SetLinesPerInch(int value)
{
  if (value <= 0)
    return;
  FLinesPerInch = value;
  ResetLineHeight();
}

void TBaseReport::SetLineHeight(double value)
{
  FLineHeight = UserToInch(value);
  // Without this switch the next ResetLineHeight would overwrite the height just set.
  FLineHeightMethod = lhmUser;
}

void TBaseReport::CR()
{
  FXPos = ColumnStartInch();
}

void TBaseReport::LF()
{
  ResetLineHeight();
  ++FLineNum;
  FYPos += FLineHeight;
}

void TBaseReport::NewLine()
{
  SoftLine();
  NewLineHook();
}

void TBaseReport::SoftLine()
{
  // LinesLeft counts the current line too, so 1 means the cursor is on the column's last line. In
  // the last column the cursor simply goes on down, and the check below reports the end of the
  // section.
  if (FColumnNum < FColumns && LinesLeft() <= 1) {
    SetLineNum(1);
    SetColumnNum(FColumnNum + 1);
    NewColumnEvent();
  } else {
    CR();
    LF();
  }
  ResetTabs();
  if (!(GetSectionBottom() > GetLineBottom()))
    EndOfSectionEvent();
}

void TBaseReport::AdjustLine()
{
  if (FPrinting)
    SetLineTop(GetLineTop());
}

void TBaseReport::Home()
{
  SetColumnNum(1);
  SetLineNum(1);
}

void TBaseReport::SetLineNum(int value)
{
  FLineNum = value;
  ResetLineHeight();
  ResetTabs();
  FXPos = ColumnStartInch();
  FYPos = FSectionTop + value * FLineHeight - FDescentHeight;
}

void TBaseReport::GotoHeader()
{
  // Lands where SetLineNum(1) would, but leaves FLineNum and the tabs alone.
  ResetLineHeight();
  FXPos = ColumnStartInch();
  FYPos = FSectionTop + FLineHeight - FDescentHeight;
}

void TBaseReport::GotoFooter()
{
  ResetLineHeight();
  FXPos = ColumnStartInch();
  FYPos = FSectionBottom - FDescentHeight;
}

void TBaseReport::SetTopOfPage()
{
  SetSectionTopInch(FYPos + FDescentHeight);
  SetLineNum(0);
}

int TBaseReport::LinesLeft()
{
  double bottom = FYPos + FDescentHeight;
  if (bottom > FSectionBottom)
    return 0;
  // The added 1 is the current line. With 1 inch below it and a height of 0.25 the answer is 4 + 1
  // = 5; a line ending exactly on the section bottom still counts as 1.
  return CheckedInt32(Divide(FSectionBottom - bottom, FLineHeight)) + 1;
}

int TBaseReport::ColumnLinesLeft()
{
  double bottom = FYPos + FDescentHeight;
  if (bottom > FSectionBottom && FColumnNum >= FColumns)
    return 0;
  int64_t lines = LinesLeft();
  if (FColumns > FColumnNum) {
    int64_t perColumn = CheckedInt32(Divide(FSectionBottom - FSectionTop, FLineHeight));
    // Each later column adds a full column of lines: in column 1 of 3, with 5 lines left and 40
    // per column, the sum is 85. The 64-bit product cannot overflow before the final range check.
    lines += static_cast<int64_t>(FColumns - FColumnNum) * perColumn;
  }
  return CheckedInt32(static_cast<double>(lines));
}

void TBaseReport::SetFontTop(double value)
{
  ResetLineHeight();
  FYPos = UserToInch(value) + FAscentHeight;
}

void TBaseReport::SetFontBaseline(double value)
{
  ResetLineHeight();
  FYPos = UserToInch(value);
}

void TBaseReport::SetFontBottom(double value)
{
  ResetLineHeight();
  FYPos = UserToInch(value) - FDescentHeight;
}

void TBaseReport::SetLineTop(double value)
{
  ResetLineHeight();
  FYPos = UserToInch(value) + FLineHeight - FDescentHeight;
}

void TBaseReport::SetLineMiddle(double value)
{
  ResetLineHeight();
  // Half a line height below the middle is the line's bottom; the descent then leads up to the
  // baseline.
  FYPos = UserToInch(value) + FLineHeight / 2.0 - FDescentHeight;
}

// ---- Columns ----------------------------------------------------------------------------------

void TBaseReport::SetColumns(int count, double gap)
{
  if (count < 1)
    count = 1;
  FColumnGap = UserToInch(gap);
  // The width includes the gap. One gap is added to the section because the last column's gap
  // falls outside it: 6.5 inches, gap 0.5 and 2 columns give 3.5 each, 3 of them for text.
  FColumnWidth = (FColumnGap + FSectionRight - FSectionLeft) / count;
  FColumns = count;
  SetColumnNum(1);
  NewColumnEvent();
}

void TBaseReport::SetColumnWidth(double width, double gap)
{
  double sectionWidth = FSectionRight - FSectionLeft;
  double columnWidth = UserToInch(width) + UserToInch(gap);
  // A zero, negative or NaN sum falls back to the whole section width, which makes one column.
  if (!(columnWidth > 0.0))
    columnWidth = sectionWidth;
  int columns = CheckedInt32(Divide(sectionWidth, columnWidth));
  FColumnWidth = columnWidth;
  FColumnGap = UserToInch(gap);
  FColumns = columns;
  SetColumnNum(1);
  NewColumnEvent();
}

void TBaseReport::ClearColumns()
{
  FColumnWidth = FSectionRight - FSectionLeft;
  FColumnGap = 0.0;
  FColumns = 1;
  SetColumnNum(1);
}

void TBaseReport::SetColumnNum(int value)
{
  // Moves only sideways; callers that want the top of the column also call SetLineNum.
  FColumnNum = value;
  FXPos = ColumnStartInch();
  ResetTabs();
}

void TBaseReport::NewColumn()
{
  if (FColumnNum < FColumns) {
    SetLineNum(1);
    SetColumnNum(FColumnNum + 1);
    NewColumnEvent();
  } else {
    NewPage();
  }
}

// ---- Position stack and slots -------------------------------------------------------------------

bool TBaseReport::PushPos()
{
  FPosStack.emplace_back(FXPos, FYPos);
  return true;
}

bool TBaseReport::PopPos()
{
  if (FPosStack.empty())
    return false;
  // Written straight to the fields, so nothing is clamped to the section, and the line and column
  // numbers stay as they are.
  FXPos = FPosStack.back().first;
  FYPos = FPosStack.back().second;
  FPosStack.pop_back();
  return true;
}

bool TBaseReport::SavePos(int slot)
{
  if (slot < 1 || slot > 10)
    return false;
  FPosSlots[static_cast<size_t>(slot - 1)] = {FXPos, FYPos};
  return true;
}

bool TBaseReport::RestorePos(int slot)
{
  if (slot < 1 || slot > 10)
    return false;
  // The slot keeps its position and can be restored again.
  FXPos = FPosSlots[static_cast<size_t>(slot - 1)].first;
  FYPos = FPosSlots[static_cast<size_t>(slot - 1)].second;
  return true;
}

}  // namespace ampwise
