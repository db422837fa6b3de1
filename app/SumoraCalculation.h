// The sheet's calculation: line normaliser, expression evaluator, cent rounding and the cell store.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/SysUtils.h"

namespace ampwise {

// Unit of the evaluator's trigonometric functions: 'g' degrees, 'n' grads, any other value radians.
using AngleMode = int;
inline constexpr AngleMode AngleRadians = 'r';
inline constexpr AngleMode AngleDegrees = 'g';
inline constexpr AngleMode AngleGrads = 'n';

// Longest line, and longest percentage expansion, that NormalizeLine works on (bytes, blanks
// included). Each percentage copies the text before its sign, so repeated ones grow the text
// exponentially; beyond this length the line counts as rejected.
inline constexpr size_t MaxNormalizedLength = 65536;

// Turns a calculation line as typed ("2 Nights x 4 Persons x 40 EUR", "1.234,50 + 16%", "12,-")
// into an expression for EvaluateExpression, reading the decimal and thousands separators of
// `settings` (the locale's by default). A percentage p% after "A+" or "A-" becomes a share of A,
// bracketed when A holds an operator. Raises EConvertError when a percentage's operand is not a
// number. A line or percentage expansion longer than MaxNormalizedLength gives the empty text.
AnsiString NormalizeLine(std::string_view line);
AnsiString NormalizeLine(std::string_view line, const TFormatSettings& settings);

// A line typed where the separators were those of `written`, rewritten for the separators of
// `reading`: NormalizeLine with `reading` makes of the result the expression NormalizeLine with
// `written` makes of the line. Separators between digits take the reader's form ("1.234,50" under
// de_DE becomes "1,234.50" under en_US); a "," or "." that the writer dropped and the reader would
// read as a decimal point becomes the reader's thousands separator; every other character stays.
// One kind of line can still differ: a decimal point that the writer did not take for its
// decimal separator, followed by "-" and a digit ("1.-5" typed under ru_RU). Gives the line
// unchanged when both have the same two separators.
AnsiString ConvertLineSeparators(std::string_view line, const TFormatSettings& written, const TFormatSettings& reading);

// Evaluates an expression with a point as decimal separator: numbers, + - * / ^ (left to right),
// brackets, signs, the functions sin cos tan exp ln log asin acos atan sqrt (binding tighter than
// every operator), pi and the variable x (which reads as 0). The text ends at its first NUL byte;
// letters are read case-insensitively. Returns 0 and writes `result`, or 2 for a malformed
// expression, leaving `result` untouched. Raises EZeroDivide, EInvalidOp or EOverflow for an
// arithmetic fault (the first one met, in the order the groups are evaluated). Runs in time
// linear in the length of the text; texts of a gigabyte and more are rejected.
[[nodiscard]] int EvaluateExpression(std::string_view expression, AngleMode angleMode, double& result);

// Rounds an amount to cents, halves away from zero; the constant 0.5000000001 makes the double
// nearest to 1.005 round up to 1.01. Raises EOverflow when the cent count is not finite or
// reaches 2^53 in magnitude.
double RoundCents(double value);

// Reads an amount in the locale (thousands separators removed) and rounds it to cents; raises
// EConvertError when the text is not a number.
double ParseAmount(std::string_view text);

// FormatFloat(format, value) with blanks put in front up to `width` characters; a longer text
// stays as it is.
AnsiString FormatPadded(std::string_view format, double value, int width);

// The text FormatFloat("#,##0.00", value, settings) gives (grouped), or FormatFloat("0.00", value,
// settings), without reading a pattern: the amounts of every line take this path. When `shown` is
// given it receives what ParseAmount reads back from the text, or NaN where that is not known
// without reading it (a value that is not finite, or of 2^48 cents and more).
AnsiString FormatCents(double value, bool grouped, const TFormatSettings& settings, double* shown = nullptr);

// What a line marked "=" that cannot be read shows in front of its 0 in the result column.
inline constexpr const char* UnreadMark = "(not read)";
// The result text of such a line: "(not read) 0.00" in the locale's format, 15 characters wide
// like every result.
AnsiString UnreadResult(const TFormatSettings& settings);

// A calculation line as messages quote it: without blanks at its ends, at most 60 characters.
std::string_view LineForMessage(std::string_view line);

// The calculation sheet without its window: 500 rows of six texts each. Row 0 is the header,
// rows 1 to 499 hold lines. Column 0 holds the row number, 1 the calculation line, 2 the mark
// ("=" evaluates the line, "Sum" or "summe" in any case adds up the block of "=" rows above), 3 the
// result; columns 4 and 5 are never shown but are saved and moved with their row.
class TSumoraSheet {
public:
  static constexpr int RowCount = 500;
  static constexpr int ColCount = 6;
  static constexpr int LastRow = RowCount - 1;

  TSumoraSheet();
  TSumoraSheet(const TSumoraSheet&) = delete;
  TSumoraSheet& operator=(const TSumoraSheet&) = delete;
  virtual ~TSumoraSheet() = default;

  // Sum of the cent-rounded results of the "=" lines of the last calculation (partial when the
  // calculation stopped at a fault).
  double Total = 0;
  // The result column shows the results of the last calculation.
  bool ResultsShown = false;
  // The sheet was edited since it was emptied, loaded or saved.
  bool Modified = false;
  // The lines marked "=" that the last calculation could not read (not empty, rejected by the
  // evaluator): each counted 0 and shows UnreadResult. FirstUnreadRow is the first of their rows,
  // 0 when there is none.
  int UnreadLines = 0;
  int FirstUnreadRow = 0;

  // The text of a cell; raises ERangeError outside 0..ColCount-1, 0..RowCount-1. Writing a cell
  // changes neither ResultsShown nor Modified.
  const AnsiString& Cells(int col, int row) const;
  void SetCells(int col, int row, const AnsiString& text);

  // Evaluates every "=" line into its result cell and Total, then fills the "Sum" rows. An
  // arithmetic or conversion fault of a line propagates, its message ending with " in line N: "
  // and the line: the rows before it keep their new results, Total holds the partial sum and
  // ResultsShown keeps its value.
  void Calculate();
  // RoundCents(Total).
  double GetTotal() const;
  // One more than the last row whose column 1, 2 or 3 holds text other than blanks; 0 when none.
  int UsedRows() const;
  // Empties columns 1 to 5 of rows 1 to 499; Total 0, ResultsShown true, Modified false.
  virtual void ClearGrid();
  // Inserts an empty line at `row` (1..499), moving columns 1 to 5 of the rows below down. Raises
  // Exception, changing nothing, when row 499 is in use.
  void InsertLine(int row);
  // Deletes the line at `row` (1..499), moving columns 1 to 5 of the rows below up.
  void DeleteLine(int row);
  // The user changed a cell: the results are no longer current (columns 3 and 5 emptied once),
  // and the sheet is modified.
  void CellEdited();

protected:
  // Called after Calculate, ClearGrid, InsertLine, DeleteLine or CellEdited changed cells, so that a
  // view can repaint; also when Calculate stops at a fault.
  virtual void CellsChanged() {}
  // Called when the result column was emptied (an edit, an insert or a delete after a
  // calculation), so that a view can drop what came from the same calculation.
  virtual void ResultsCleared() {}

private:
  void CalculateRows();
  void CheckCell(int col, int row) const;
  void ClearResults();
  void MoveLines(int row, int direction);

  std::vector<AnsiString> FCells;
};

}  // namespace ampwise
