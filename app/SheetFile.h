// Sheet files: the line-oriented text format of a stored sheet, read whole into a record before the
// sheet changes, applied to the cell store and the percentage fields, and written as bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/SumoraCalculation.h"
#include "platform/core/AnsiString.h"
#include "platform/core/Streams.h"

namespace ampwise {

// The layout, each line ended by CR LF and, but for the end marker, by one blank before it:
//   1 "1"; 2 decimal separator; 3 thousands separator; 4 discount percent; 5 VAT percent (both
//   FormatFloat "0.00" in the writer's locale); 6 to 13 "RESERVED"; then five lines (columns 1 to
//   5) per used row; the end marker.
// Text is bytes of the ANSI code page. A reader takes LF or CR LF; lines past the end read empty.

// Columns 1 to 5 of one row, as stored.
using TSheetRow = std::array<AnsiString, 5>;

// Everything a sheet file gives, ready to apply: the field texts (writer's blank dropped, numbers
// converted to the reader's decimal separator) and at most TSumoraSheet::LastRow rows.
struct TSheetRecord {
  AnsiString DiscountText;
  AnsiString VATText;
  std::vector<TSheetRow> Rows;
  // Rows the file holds after row TSumoraSheet::LastRow, up to the end marker or the end of the
  // file (a last row cut short counts as one); they are not loaded.
  int RowsNotLoaded = 0;
  // The file ends before its end marker: it may have been cut short, and holds no more than the
  // rows read.
  bool EndedEarly = false;
};

// Sets the discount and VAT fields' texts without calculating.
using TSetFieldTexts = std::function<void(const AnsiString& discount, const AnsiString& vat)>;

// The largest sheet file ReadSheetFile accepts, and the longest line any sheet reader accepts.
inline constexpr int64_t MaxSheetFileSize = int64_t{16} * 1024 * 1024;

// "---------EOF------------": the line after the last row.
AnsiString EndMarker();

// Writes the rows 1 .. UsedRows - 1 (five lines each) and the end marker; Modified := false.
void WriteRows(TStream& stream, TSumoraSheet& sheet);
// Writes the whole file with the two percentages: ResultsShown := true, lines 1 to 13, the rows,
// Modified := false. The caller calculates first, so the percentages and rows are current.
void WriteSheet(TStream& stream, TSumoraSheet& sheet, double discountPercent, double vatPercent);

// Reads rows from the reader's position up to the end marker (compared with the line as read) or
// TSumoraSheet::LastRow rows, whichever comes first; the rest of the stream is not read. Each cell
// loses one trailing blank, when it has one. A line longer than MaxSheetFileSize raises EReadError.
std::vector<TSheetRow> ReadRows(TLineReader& reader);
std::vector<TSheetRow> ReadRows(TStream& stream);
// Reads lines 1 to 13 and the rows. Raises EReadError "Not a sheet file" when one of lines 1 to 13
// is missing (an empty file among them), line 1 is not "1", or one of lines 6 to 13 is not
// "RESERVED" (each with or without the writer's blank); a file that ends after its header but
// before its end marker passes with EndedEarly. Lines 4 and 5 lose one trailing blank. Lines 2
// and 3 name the writer's decimal separator ("," or ".") and thousands separator (",", ".", "'", a
// blank or a no-break space), each followed by a blank; what they do not name is the locale's.
// Where the writer's decimal separator is not the locale's, a field that reads as a number with it
// becomes FormatFloat("0.00", value) in the locale; where either separator differs, every
// calculation line (column 1) is rewritten by ConvertLineSeparators, so that it gives the amount
// it gave its writer.
TSheetRecord ReadSheet(TStream& stream);
// Reads the file at `path` whole and then as ReadSheet. Raises EFOpenError "Cannot open file
// <path>: <reason>" when it cannot be opened or read, is not a regular file ("Not a regular file";
// a FIFO is not waited on), is larger than MaxSheetFileSize ("Larger than 16 MiB") or is not a sheet
// file ("Not a sheet file"). Never writes.
TSheetRecord ReadSheetFile(const std::string& path);

// ClearGrid, then the rows into rows 1 onward; later rows stay empty. Nothing is calculated;
// afterwards Modified is false.
void ApplyRows(TSumoraSheet& sheet, const std::vector<TSheetRow>& rows);
// The field texts through `setFieldTexts`, then ApplyRows. Nothing is calculated.
void ApplySheet(TSumoraSheet& sheet, const TSheetRecord& record, const TSetFieldTexts& setFieldTexts);

// WriteSheet into memory, then replaces the file through the save helper. On failure the helper's
// EFCreateError ("Cannot save file <path>: <reason>") leaves, the old file stays whole and Modified
// and ResultsShown keep the values they had before.
void WriteSheetFile(const std::string& path, TSumoraSheet& sheet, double discountPercent, double vatPercent);

}  // namespace ampwise
