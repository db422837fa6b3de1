#include "app/SheetFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "platform/core/SaveFile.h"
#include "platform/core/SingleLine.h"
#include "platform/core/SysUtils.h"

namespace ampwise {

namespace {

constexpr int HeaderLines = 13;
constexpr int ReservedLines = 8;
constexpr int ColumnsStored = 5;

// A line of the file with the writer's blank: every line but the end marker ends with one.
void WriteValueLine(TStream& stream, std::string_view value)
{
  AnsiString line(value);
  line += ' ';
  WriteLine(stream, line);
}

// The line as stored, without the one blank its writer put after the value.
AnsiString WithoutWritersBlank(AnsiString line)
{
  if (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line;
}

// Reads lines; past the end every line reads empty.
class TSheetLines {
public:
  explicit TSheetLines(TLineReader& reader) : FReader(reader) {}

  AnsiString Next()
  {
    AnsiString line;
    if (!FAtEnd && !FReader.ReadLine(line)) {
      FAtEnd = true;
      line.clear();
    }
    return line;
  }
  bool AtEnd() const { return FAtEnd; }

private:
  TLineReader& FReader;
  bool FAtEnd = false;
};

std::vector<TSheetRow> ReadRowLines(TSheetLines& lines, int* rowsNotLoaded = nullptr, bool* endedEarly = nullptr)
{
  const AnsiString marker = EndMarker();
  std::vector<TSheetRow> rows;
  for (int row = 1; row <= TSumoraSheet::LastRow; ++row) {
    AnsiString first = lines.Next();
    // Past the end every row reads empty, as ClearGrid leaves it.
    if (lines.AtEnd() || first == marker) {
      if (endedEarly)
        *endedEarly = lines.AtEnd();
      return rows;
    }
    TSheetRow& cells = rows.emplace_back();
    cells[0] = WithoutWritersBlank(std::move(first));
    for (int col = 1; col < ColumnsStored; ++col)
      cells[static_cast<size_t>(col)] = WithoutWritersBlank(lines.Next());
  }
  if (rowsNotLoaded) {
    // The rows that did not fit, counted so that the reader can tell the user.
    int64_t extraLines = 0;
    for (;;) {
      AnsiString line = lines.Next();
      if (lines.AtEnd() || line == marker)
        break;
      ++extraLines;
    }
    *rowsNotLoaded = static_cast<int>((extraLines + ColumnsStored - 1) / ColumnsStored);
    if (endedEarly)
      *endedEarly = lines.AtEnd();
  }
  return rows;
}

// A header line as the writer puts it: the value with or without its blank.
bool IsHeaderLine(const AnsiString& line, std::string_view value)
{
  return line == value || (line.size() == value.size() + 1 && line.back() == ' ' && line.compare(0, value.size(), value) == 0);
}

[[noreturn]] void NotASheet()
{
  throw EReadError("Not a sheet file");
}

// A percentage written where the decimal separator was `separator`, shown in the locale; texts
// that are not such a number stay as they are.
AnsiString ConvertPercentText(const AnsiString& text, char separator)
{
  // Blanks only: a tab or another control character keeps the text as it is, as the calculation
  // reads it.
  if (text.find_first_not_of(' ') == AnsiString::npos)
    return text;
  TFormatSettings written = FormatSettings();
  written.DecimalSeparator = separator;
  double value = 0;
  if (!TryStrToFloat(text, value, written) || !std::isfinite(value))
    return text;
  return FormatFloat("0.00", value);
}

// The separators a file records in its lines 2 and 3, each one character and the writer's blank:
// a decimal separator "," or ".", a thousands separator ",", ".", "'", a blank or a no-break space
// that is not the decimal one. What a file does not record is the reader's (the other of "," and
// "." where the reader's thousands separator is the file's decimal one).
TFormatSettings WrittenSeparators(const AnsiString& decimalLine, const AnsiString& thousandsLine,
                                  const TFormatSettings& reading)
{
  TFormatSettings written = reading;
  auto recorded = [](const AnsiString& line) { return line.size() == 2 && line[1] == ' ' ? line[0] : '\0'; };
  const char decimal = recorded(decimalLine);
  if (decimal == ',' || decimal == '.')
    written.DecimalSeparator = decimal;
  const char thousands = recorded(thousandsLine);
  if (thousands != '\0' && std::string_view(",.' \xA0").find(thousands) != std::string_view::npos &&
      thousands != written.DecimalSeparator)
    written.ThousandSeparator = thousands;
  else if (written.ThousandSeparator == written.DecimalSeparator)
    written.ThousandSeparator = written.DecimalSeparator == ',' ? '.' : ',';
  return written;
}

[[noreturn]] void CannotOpen(const std::string& path, const std::string& reason)
{
  throw EFOpenError("Cannot open file " + path + ": " + reason);
}

// The whole of a regular file of at most MaxSheetFileSize bytes.
AnsiString ReadWholeFile(const std::string& path)
{
  // Non-blocking, so that opening a FIFO returns at once; it is refused below.
  int handle;
  do
    handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (handle < 0 && errno == EINTR);
  if (handle < 0)
    CannotOpen(path, SystemErrorText(errno));
  struct Closer {
    int Handle;
    ~Closer() { ::close(Handle); }
  } closer{handle};

  struct stat status;
  if (::fstat(handle, &status) != 0)
    CannotOpen(path, SystemErrorText(errno));
  if (!S_ISREG(status.st_mode))
    CannotOpen(path, "Not a regular file");
  if (status.st_size > MaxSheetFileSize)
    CannotOpen(path, "Larger than 16 MiB");

  // One byte more than the limit shows a file that grew since it was measured.
  AnsiString bytes(static_cast<size_t>(status.st_size) + 1, '\0');
  size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (bytes.size() > static_cast<size_t>(MaxSheetFileSize))
        CannotOpen(path, "Larger than 16 MiB");
      bytes.resize(std::min(bytes.size() * 2, static_cast<size_t>(MaxSheetFileSize) + 1));
    }
    ssize_t n = ::read(handle, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      CannotOpen(path, SystemErrorText(errno));
    }
    if (n == 0)
      break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

AnsiString EndMarker() { return "---------EOF------------"; }

void WriteRows(TStream& stream, TSumoraSheet& sheet)
{
  const int used = sheet.UsedRows();
  for (int row = 1; row < used; ++row)
    for (int col = 1; col <= ColumnsStored; ++col)
      // A cell is one line of the file: a line break in it would shift every later cell on reading.
      WriteValueLine(stream, LineBreaksToBlanks(sheet.Cells(col, row)));
  WriteLine(stream, EndMarker());
  sheet.Modified = false;
}

void WriteSheet(TStream& stream, TSumoraSheet& sheet, double discountPercent, double vatPercent)
{
  sheet.ResultsShown = true;
  const TFormatSettings& settings = FormatSettings();
  WriteValueLine(stream, "1");
  WriteValueLine(stream, std::string_view(&settings.DecimalSeparator, 1));
  WriteValueLine(stream, std::string_view(&settings.ThousandSeparator, 1));
  WriteValueLine(stream, FormatFloat("0.00", discountPercent));
  WriteValueLine(stream, FormatFloat("0.00", vatPercent));
  for (int i = 0; i < ReservedLines; ++i)
    WriteValueLine(stream, "RESERVED");
  WriteRows(stream, sheet);
  sheet.Modified = false;
}

std::vector<TSheetRow> ReadRows(TLineReader& reader)
{
  TSheetLines lines(reader);
  return ReadRowLines(lines);
}

std::vector<TSheetRow> ReadRows(TStream& stream)
{
  TLineReader reader(stream, static_cast<size_t>(MaxSheetFileSize));
  return ReadRows(reader);
}

TSheetRecord ReadSheet(TStream& stream)
{
  TLineReader reader(stream, static_cast<size_t>(MaxSheetFileSize));
  TSheetLines lines(reader);
  TSheetRecord record;
  // Lines 1 and 6 to 13 are fixed: a file that lacks one of the thirteen header lines, or whose
  // lines differ, is no sheet and changes nothing.
  const AnsiString version = lines.Next();
  if (lines.AtEnd() || !IsHeaderLine(version, "1"))
    NotASheet();
  const AnsiString decimalLine = lines.Next();
  const AnsiString thousandsLine = lines.Next();
  record.DiscountText = WithoutWritersBlank(lines.Next());
  record.VATText = WithoutWritersBlank(lines.Next());
  for (int line = 6; line <= HeaderLines; ++line) {
    const AnsiString reserved = lines.Next();
    if (lines.AtEnd() || !IsHeaderLine(reserved, "RESERVED"))
      NotASheet();
  }
  record.Rows = ReadRowLines(lines, &record.RowsNotLoaded, &record.EndedEarly);

  // The file names its separators; what was written with others is read with them and shown with
  // the locale's, so that the sheet gives the amounts it gave its writer and saves them correctly.
  const TFormatSettings& reading = FormatSettings();
  const TFormatSettings written = WrittenSeparators(decimalLine, thousandsLine, reading);
  if (written.DecimalSeparator != reading.DecimalSeparator) {
    record.DiscountText = ConvertPercentText(record.DiscountText, written.DecimalSeparator);
    record.VATText = ConvertPercentText(record.VATText, written.DecimalSeparator);
  }
  for (TSheetRow& row : record.Rows)
    row[0] = ConvertLineSeparators(row[0], written, reading);
  return record;
}

TSheetRecord ReadSheetFile(const std::string& path)
{
  const AnsiString bytes = ReadWholeFile(path);
  TMemoryStream stream;
  stream.WriteString(bytes);
  stream.SetPosition(0);
  try {
    return ReadSheet(stream);
  } catch (const EReadError& error) {
    CannotOpen(path, error.Message());
  }
}

void ApplyRows(TSumoraSheet& sheet, const std::vector<TSheetRow>& rows)
{
  sheet.ClearGrid();
  const size_t count = std::min(rows.size(), static_cast<size_t>(TSumoraSheet::LastRow));
  for (size_t i = 0; i < count; ++i)
    for (int col = 1; col <= ColumnsStored; ++col)
      sheet.SetCells(col, static_cast<int>(i) + 1, rows[i][static_cast<size_t>(col - 1)]);
  sheet.Modified = false;
}

void ApplySheet(TSumoraSheet& sheet, const TSheetRecord& record, const TSetFieldTexts& setFieldTexts)
{
  if (setFieldTexts)
    setFieldTexts(record.DiscountText, record.VATText);
  ApplyRows(sheet, record.Rows);
}

void WriteSheetFile(const std::string& path, TSumoraSheet& sheet, double discountPercent, double vatPercent)
{
  const bool modified = sheet.Modified;
  const bool resultsShown = sheet.ResultsShown;
  try {
    TMemoryStream stream;
    WriteSheet(stream, sheet, discountPercent, vatPercent);
    SaveFile(path, stream.Bytes());
  } catch (...) {
    sheet.Modified = modified;
    sheet.ResultsShown = resultsShown;
    throw;
  }
}

}  // namespace ampwise
