// Sheet files on the cell store: the bytes written, what reading makes of files written here and
// elsewhere, and the file functions' refusals and failures.
#include "app/SheetFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <random>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/SaveFile.h"
#include "platform/core/TempFolder.h"
#include "platform/gui/Application.h"
#include "app/SumoraExtendedFrameUnit.h"

namespace ampwise {
namespace {

using test::TTempFolder;

// The lines of a file, each ended by CR LF.
std::string Crlf(const std::vector<std::string>& lines)
{
  std::string bytes;
  for (const std::string& line : lines)
    bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> Header(const std::string& decimal, const std::string& thousands, const std::string& discount,
                                const std::string& vat)
{
  // The thirteen header lines: a 1, the two separators, the two percentages, eight reserved lines.
  // The separators get the writer's trailing blank here, whereas discount and vat are taken as
  // given, so that a test can leave the blank out or put something else in its place.
  std::vector<std::string> lines = {"1 ", decimal + " ", thousands + " ", discount, vat};
  for (int i = 0; i < 8; ++i)
    lines.push_back("RESERVED ");
  return lines;
}

// The sheet is taken by a non-const reference because writing changes its state: WriteSheet clears
// Modified and sets ResultsShown.
std::string Saved(TSumoraSheet& sheet, double discount = 0, double vat = 0)
{
  TMemoryStream stream;
  WriteSheet(stream, sheet, discount, vat);
  return std::string(stream.Bytes());
}

TSheetRecord Read(const std::string& bytes)
{
  TMemoryStream stream;
  stream.WriteString(bytes);
  stream.SetPosition(0);
  return ReadSheet(stream);
}

// Applies a record to `sheet`, keeping the field texts it sets.
struct TFields {
  // Differs from an empty text, so a test can tell an empty percentage set by ApplySheet from one
  // that was not set.
  AnsiString Discount = "unset";
  AnsiString VAT = "unset";
  void Apply(TSumoraSheet& sheet, const TSheetRecord& record)
  {
    ApplySheet(sheet, record, [this](const AnsiString& discount, const AnsiString& vat) {
      Discount = discount;
      VAT = vat;
    });
  }
};

TEST(SheetFile, EmptySheetIsWrittenInTheLocale)
{
  struct Case {
    const char* Locale;
    std::string Expected;
  };
  const std::string marker = "---------EOF------------";
  std::vector<std::string> de = Header(",", ".", "0,00 ", "0,00 ");
  de.push_back(marker);
  std::vector<std::string> en = Header(".", ",", "0.00 ", "0.00 ");
  en.push_back(marker);
  for (const Case& c : {Case{"de_DE", Crlf(de)}, Case{"en_US", Crlf(en)}}) {
    SCOPED_TRACE(c.Locale);
    TLocaleGuard guard(c.Locale);
    TSumoraSheet sheet;
    // Both flags start opposite to what saving leaves, so the checks below see the change.
    sheet.Modified = true;
    sheet.ResultsShown = false;
    const std::string bytes = Saved(sheet);
    EXPECT_EQ(bytes, c.Expected);
    // Three lines of 4 bytes, two percentages of 7, eight reserved lines of 11 and the marker's 26
    // give 12 + 14 + 88 + 26 = 140, line ends included.
    EXPECT_EQ(bytes.size(), 140u);
    EXPECT_FALSE(sheet.Modified);
    EXPECT_TRUE(sheet.ResultsShown);
  }
  EXPECT_EQ(EndMarker(), marker);
}

TEST(SheetFile, RowsAreWrittenFiveLinesEachWithColumnsFourAndFive)
{
  TLocaleGuard guard("de_DE");
  TSumoraSheet sheet;
  // Row 1 is left empty on purpose: rows are written from 1 to the last used one, so it still
  // takes its five lines.
  sheet.SetCells(1, 2, "2 x 20");
  sheet.SetCells(2, 2, "=");
  sheet.SetCells(4, 2, "four");
  sheet.SetCells(5, 2, "five");
  sheet.Calculate();
  std::vector<std::string> lines = Header(",", ".", "10,00 ", "19,00 ");
  for (const char* line : {" ", " ", " ", " ", " "})  // row 1: empty above a used row
    lines.push_back(line);
  // Column 3 holds the amount right-aligned in 15 characters, ten blanks and "40,00"; the writer's
  // blank follows it.
  for (const char* line : {"2 x 20 ", "= ", "          40,00 ", "four ", "five "})
    lines.push_back(line);
  lines.push_back("---------EOF------------");
  EXPECT_EQ(Saved(sheet, 10, 19), Crlf(lines));

  // Reading gives the cells back without the writer's blank, columns 4 and 5 included.
  const TSheetRecord record = Read(Crlf(lines));
  ASSERT_EQ(record.Rows.size(), 2u);
  EXPECT_EQ(record.Rows[0], (TSheetRow{"", "", "", "", ""}));
  // Just the one trailing blank is taken off; the leading blanks of the amount belong to the cell.
  EXPECT_EQ(record.Rows[1], (TSheetRow{"2 x 20", "=", "          40,00", "four", "five"}));
  EXPECT_EQ(record.DiscountText, "10,00");
  EXPECT_EQ(record.VATText, "19,00");
}

TEST(SheetFile, SaveLoadSaveGivesTheSameBytes)
{
  TLocaleGuard guard("de_DE");
  TSumoraSheet sheet;
  sheet.SetCells(1, 1, "Rooms");
  sheet.SetCells(1, 3, "2 Nights x 4 Persons x 40 EUR");
  sheet.SetCells(2, 3, "=");
  // Saved with two blanks at its end; reading takes one off and the cell's own stays.
  sheet.SetCells(1, 4, " trailing blank ");
  sheet.SetCells(2, 5, "Sum");
  sheet.SetCells(1, 6, std::string(1000, 'x'));  // longer than any line buffer of old
  sheet.SetCells(5, 6, "\xE4\xF6\xFC");          // code-page bytes stay bytes
  sheet.Calculate();
  const std::string first = Saved(sheet, 12.5, 19);

  TSumoraSheet loaded;
  TFields fields;
  fields.Apply(loaded, Read(first));
  EXPECT_EQ(fields.Discount, "12,50");
  EXPECT_EQ(fields.VAT, "19,00");
  EXPECT_EQ(loaded.Cells(1, 6), std::string(1000, 'x'));
  EXPECT_EQ(loaded.Cells(1, 4), " trailing blank ");
  // Column 3 is worked out anew and must give the texts read, or the second file would differ.
  loaded.Calculate();
  EXPECT_EQ(Saved(loaded, 12.5, 19), first);
}

TEST(SheetFile, ALineBreakInACellIsSavedAsABlankAndMovesNoOtherCell)
{
  TLocaleGuard guard("de_DE");
  TSumoraSheet sheet;
  sheet.SetCells(1, 1, "2 x 20\n=");
  sheet.SetCells(2, 1, "=");
  // CR LF is one break and gives one blank, a lone CR gives one as well, hence "a b c". Left as
  // they are, the breaks would add lines and push the following cells out of their columns, as a
  // row is nothing but five lines in a fixed order.
  sheet.SetCells(4, 1, "a\r\nb\rc");
  sheet.SetCells(1, 2, "Sum");
  sheet.SetCells(5, 2, "five");
  TSumoraSheet loaded;
  TFields fields;
  fields.Apply(loaded, Read(Saved(sheet)));
  EXPECT_EQ(loaded.Cells(1, 1), "2 x 20 =");
  EXPECT_EQ(loaded.Cells(2, 1), "=");
  EXPECT_EQ(loaded.Cells(4, 1), "a b c");
  EXPECT_EQ(loaded.Cells(1, 2), "Sum");
  EXPECT_EQ(loaded.Cells(5, 2), "five");
  EXPECT_EQ(loaded.UsedRows(), sheet.UsedRows());
}

TEST(SheetFile, FilesWrittenElsewhereLoadAsFarAsTheyGo)
{
  TLocaleGuard guard("de_DE");
  const std::string marker = "---------EOF------------";
  struct Case {
    const char* Name;
    std::string Bytes;
    AnsiString Discount;
    AnsiString VAT;
    std::vector<TSheetRow> Rows;
    bool EndedEarly = false;
  };
  std::vector<std::string> full = Header(",", ".", "5,00 ", "7,00 ");
  for (const char* line : {"1 + 1 ", "= ", "", "a", "b "})
    full.push_back(line);
  full.push_back(marker);
  std::string lf;
  for (const std::string& line : full)
    lf += line + "\n";
  std::string cut = Crlf(full);
  // Takes off the marker (24), its line end (2) and "b " with its line end (4), 30 bytes together,
  // so the file stops in the middle of the row behind "a".
  cut.resize(cut.size() - marker.size() - 2 - std::string("b \r\n").size());  // ends after "a"

  std::string manyRows = Crlf(Header(",", ".", "", ""));
  for (int row = 1; row <= 600; ++row)
    manyRows += Crlf({std::to_string(row) + " ", " ", " ", " ", " "});
  manyRows += marker + "\r\n";

  // A row cut short is filled up with empty cells and EndedEarly is set, as no marker was met in
  // place of a row's first line. In the last case "1 \r" followed by CR LF loses one CR, and since
  // the blank is then not the last character it stays too.
  const std::vector<Case> cases = {
      {"LF line ends", lf, "5,00", "7,00", {{"1 + 1", "=", "", "a", "b"}}},
      {"cut before the end marker, last line without LF", cut.substr(0, cut.size() - 2), "5,00", "7,00",
       {{"1 + 1", "=", "", "a", ""}}, true},
      {"cut after the header", Crlf(Header(",", ".", "3,00 ", "")), "3,00", "", {}, true},
      {"end marker with a blank is a cell", Crlf(Header(",", ".", "", "")) + marker + " \r\n", "", "",
       {{"---------EOF------------", "", "", "", ""}}, true},
      // The marker ends the rows only in place of a row's first line.
      {"one CR before LF is dropped, others stay", Crlf(Header(",", ".", "1 \r", "")) + "x\r\r\n" + marker, "1 \r",
       "", {{"x\r", "---------EOF------------", "", "", ""}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSheetRecord record = Read(c.Bytes);
    EXPECT_EQ(record.DiscountText, c.Discount);
    EXPECT_EQ(record.VATText, c.VAT);
    EXPECT_EQ(record.Rows, c.Rows);
    EXPECT_EQ(record.EndedEarly, c.EndedEarly);
  }

  const TSheetRecord many = Read(manyRows);
  ASSERT_EQ(many.Rows.size(), 499u);
  EXPECT_EQ(many.Rows[498][0], "499");
  TSumoraSheet sheet;
  sheet.SetCells(1, 1, "old");
  sheet.Modified = true;
  TFields fields;
  fields.Apply(sheet, many);
  EXPECT_EQ(sheet.Cells(1, 1), "1");
  EXPECT_EQ(sheet.Cells(1, 499), "499");
  EXPECT_FALSE(sheet.Modified);
}

TEST(SheetFile, HeaderLinesTellASheetFromOtherFiles)
{
  const std::string marker = "---------EOF------------";
  auto withLine = [&](size_t index, const std::string& text) {
    std::vector<std::string> lines = Header(",", ".", "", "");
    lines[index] = text;
    return Crlf(lines) + marker;
  };
  // A fixed seed makes the bytes the same in each run, so a failure can be repeated.
  std::mt19937 generator(16);
  std::string noise(4000, '\0');
  for (char& c : noise)
    c = static_cast<char>(generator());
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Sheet;
  };
  const Case cases[] = {
      {"as written", withLine(0, "1 "), true},
      {"without the writer's blanks", Crlf({"1", ",", ".", "", "", "RESERVED", "RESERVED", "RESERVED", "RESERVED",
                                            "RESERVED", "RESERVED", "RESERVED", "RESERVED"}) + marker, true},
      {"reserved line without its blank", withLine(12, "RESERVED"), true},
      {"header without end marker", Crlf(Header(",", ".", "", "")), true},
      // A sheet file starts with all thirteen header lines.
      {"empty", "", false},
      {"one blank line", "\r\n", false},
      {"ends after line 1", "1 ", false},
      {"cut inside the header", "1 \r\n, \r\n. \r\n3,00 ", false},
      {"ends inside the reserved lines", "1 \r\n, \r\n. \r\n\r\n\r\nRESERVED \r\nRESERVED", false},
      {"line 1 is 2", withLine(0, "2 "), false},
      {"line 1 is empty", withLine(0, ""), false},
      {"line 1 with two blanks", withLine(0, "1  "), false},
      {"line 1 with a tab", withLine(0, "1\t"), false},
      {"line 1 alone, not 1", "x", false},
      {"line 6 differs", withLine(5, "RESERVE "), false},
      {"line 13 in lower case", withLine(12, "reserved "), false},
      {"random bytes", noise, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Sheet) {
      EXPECT_NO_THROW(Read(c.Bytes));
    } else {
      try {
        Read(c.Bytes);
        ADD_FAILURE() << "read as a sheet";
      } catch (const EReadError& error) {
        EXPECT_EQ(std::string(error.Message()), "Not a sheet file");
      }
    }
  }
}

TEST(SheetFile, RowsAfterTheLastLineAreCounted)
{
  const std::string marker = "---------EOF------------";
  auto rows = [](int count) {
    std::string bytes;
    for (int row = 1; row <= count; ++row)
      bytes += Crlf({std::to_string(row) + " ", "= ", " ", " ", " "});
    return bytes;
  };
  const std::string header = Crlf(Header(".", ",", "", ""));
  struct Case {
    const char* Name;
    std::string Bytes;
    int NotLoaded;
    bool EndedEarly;
  };
  // NotLoaded counts the rows beyond 499, and a row begun counts as one: 502 whole rows and a cut
  // one are 503, so 4 are left out. Counting stops at the marker: 501 rows before it give 2,
  // whatever follows.
  const Case cases[] = {
      {"499 rows", header + rows(499) + marker, 0, false},
      {"499 rows, no end marker", header + rows(499), 0, true},
      {"500 rows", header + rows(500) + marker, 1, false},
      {"600 rows", header + rows(600) + marker + "\r\n", 101, false},
      {"600 rows, no end marker", header + rows(600), 101, true},
      {"a last row cut short", header + rows(502) + "x \r\n= \r\n", 4, true},
      {"lines after the end marker do not count", header + rows(501) + marker + "\r\n" + rows(3), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSheetRecord record = Read(c.Bytes);
    EXPECT_EQ(record.RowsNotLoaded, c.NotLoaded);
    EXPECT_EQ(record.EndedEarly, c.EndedEarly);
  }
}

TEST(SheetFile, LoadingReplacesEveryRow)
{
  TSumoraSheet sheet;
  // Fills column 5 of ten rows, while the file below brings one row. Row 1 loses the text to an
  // empty cell in the file, rows 2 to 10 because loading clears what the file does not reach.
  for (int row = 1; row <= 10; ++row)
    sheet.SetCells(5, row, "old");
  TFields fields;
  fields.Apply(sheet, Read(Crlf(Header(".", ",", "", "")) + Crlf({"new ", " ", " ", " ", " "})));
  EXPECT_EQ(sheet.Cells(1, 1), "new");
  EXPECT_EQ(sheet.Cells(5, 1), "");
  EXPECT_EQ(sheet.Cells(5, 10), "");
  // Empty and not "unset": the percentage texts are set even when the file leaves them empty.
  EXPECT_EQ(fields.Discount, "");
}

TEST(SheetFile, PercentagesOfTheOtherDecimalSeparatorAreConverted)
{
  struct Case {
    const char* Locale;
    const char* Decimal;
    const char* Thousands;
    const char* Line4;
    const char* Line5;
    AnsiString Discount;
    AnsiString VAT;
  };
  // A percentage is converted when the file's decimal separator differs from the locale's and the
  // text is a number written with it: "10,00" becomes "10.00". The result has two decimals, so
  // "12,345" is rounded to "12.35". What does not fit, such as a text with a thousands separator,
  // is passed on unchanged.
  const Case cases[] = {
      {"en_US", ",", ".", "10,00 ", "19,00 ", "10.00", "19.00"},
      {"de_DE", ".", ",", "10.00 ", "19.00 ", "10,00", "19,00"},
      {"en_US", ",", ".", "12,345 ", " ", "12.35", ""},  // the blank is the writer's: empty stays empty
      {"en_US", ",", ".", "abc ", "1.000,00 ", "abc", "1.000,00"},  // not numbers there: kept
      {"en_US", ".", ",", "10.00 ", "1,5 ", "10.00", "1,5"},        // the locale's own separator: unchanged
      {"en_US", ";", ".", "10,00 ", "", "10,00", ""},                // not a separator line
      {"en_US", ",", ".", "10,00\t ", "\t19,00 ", "10,00\t", "\t19,00"},  // a tab is no blank: kept
      {"en_US", ",x", ".", "10,00 ", "", "10,00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Locale) + " " + c.Line4 + "|" + c.Line5);
    TLocaleGuard guard(c.Locale);
    const TSheetRecord record = Read(Crlf(Header(c.Decimal, c.Thousands, c.Line4, c.Line5)));
    EXPECT_EQ(record.DiscountText, c.Discount);
    EXPECT_EQ(record.VATText, c.VAT);
  }
}

TEST(SheetFile, LinesAreReadWithTheSeparatorsTheFileRecords)
{
  // Typed with D for the writer's decimal separator and T for its thousands separator.
  const std::vector<std::string> typed = {"3 x 2 x 89D50", "1T234D50 + 16%", "12D- x 3", "Room, 1 x 450 EUR",
                                          "0D5 x 1T000", "", "2 Nights x 4 Persons x 40 EUR"};
  const std::vector<std::string> marks = {"=", "=", "=", "=", "=", "Sum", "="};
  // The result of every row, then the total.
  using Amounts = std::vector<double>;
  // Column 3 is text in the current locale, padded with blanks, so it is trimmed and parsed; as
  // numbers, the amounts of two locales can be compared. The sheet's total goes last.
  auto amounts = [&](TSumoraSheet& sheet) {
    sheet.Calculate();
    Amounts result;
    for (size_t row = 1; row <= typed.size(); ++row)
      result.push_back(ParseAmount(Trim(sheet.Cells(3, static_cast<int>(row)))));
    result.push_back(sheet.GetTotal());
    return result;
  };
  auto load = [](TSumoraSheet& sheet, const std::string& bytes) {
    TFields fields;
    fields.Apply(sheet, Read(bytes));
    return fields;
  };
  const std::pair<const char*, const char*> pairs[] = {
      {"de_DE", "en_US"}, {"en_US", "de_DE"}, {"ru_RU", "en_US"}, {"de_DE", "ru_RU"}, {"de_DE", "de_DE"}};
  for (const auto& [writerName, readerName] : pairs) {
    SCOPED_TRACE(std::string(writerName) + " -> " + readerName);
    std::string bytes;
    std::vector<std::string> lines;
    Amounts written;
    {
      TLocaleGuard writer(writerName);
      TSumoraSheet sheet;
      for (size_t i = 0; i < typed.size(); ++i) {
        std::string line = typed[i];
        // Puts in the writer's own separators: under de_DE "1T234D50" becomes "1.234,50". This
        // works as long as the typed lines hold no other capital D or T.
        for (char& c : line)
          c = c == 'D' ? FormatSettings().DecimalSeparator : c == 'T' ? FormatSettings().ThousandSeparator : c;
        lines.push_back(line);
        sheet.SetCells(1, static_cast<int>(i) + 1, line);
        sheet.SetCells(2, static_cast<int>(i) + 1, marks[i]);
      }
      // Must run under the writer's locale and before Saved: it parses in that locale, and it
      // fills column 3, which goes into the file.
      written = amounts(sheet);
      bytes = Saved(sheet, 10, 19);
    }
    std::string saved;
    {
      TLocaleGuard reader(readerName);
      TSumoraSheet sheet;
      const TFields fields = load(sheet, bytes);
      // Compared without a tolerance: conversion changes separators, not values.
      EXPECT_EQ(amounts(sheet), written);
      EXPECT_EQ(ParseAmount(fields.Discount), 10);
      EXPECT_EQ(ParseAmount(fields.VAT), 19);
      // Between different locales the cell texts change their separators, so the texts are
      // compared just for equal ones.
      if (std::string_view(writerName) == readerName) {
        for (size_t i = 0; i < lines.size(); ++i)
          EXPECT_EQ(sheet.Cells(1, static_cast<int>(i) + 1), lines[i]);
      }
      saved = Saved(sheet, 10, 19);
    }
    // Saved again by the reader and opened where it was written: the same amounts.
    TLocaleGuard writer(writerName);
    TSumoraSheet sheet;
    load(sheet, saved);
    EXPECT_EQ(amounts(sheet), written);
  }

  // The case: a line saved with a decimal comma, read where the comma groups thousands.
  std::string bytes;
  {
    TLocaleGuard writer("de_DE");
    TSumoraSheet sheet;
    sheet.SetCells(1, 1, "3 x 2 x 89,50");
    sheet.SetCells(2, 1, "=");
    bytes = Saved(sheet);
  }
  TLocaleGuard reader("en_US");
  TSumoraSheet sheet;
  load(sheet, bytes);
  sheet.Calculate();
  // The comma has become a point, so the product is 3 x 2 x 89.50 = 537.00, as it was for the
  // writer.
  EXPECT_EQ(sheet.Cells(1, 1), "3 x 2 x 89.50");
  EXPECT_EQ(Trim(sheet.Cells(3, 1)), "537.00");
}

TEST(SheetFile, ReadingAFileRefusesWhatIsNoSheetAndNeverWrites)
{
  TTempFolder folder;
  // Opening a FIFO for reading normally waits until there is a writer, so ReadSheetFile has to
  // refuse it without waiting; if it did wait, this test would hang.
  const std::string fifo = folder.File("fifo.bxq");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = folder.File("sparse.bxq");
  test::WriteWholeFile(sparse, "");
  // Lengthens the empty file to 17 MiB, one above the limit, without writing that much data.
  ASSERT_EQ(::truncate(sparse.c_str(), 17 * 1024 * 1024), 0);
  struct Case {
    std::string Path;
    std::string Reason;
  };
  const Case cases[] = {
      {folder.File("missing.bxq"), "No such file or directory"},
      {folder.Path(), "Not a regular file"},
      {fifo, "Not a regular file"},
      {sparse, "Larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    try {
      ReadSheetFile(c.Path);
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
      EXPECT_EQ(std::string(error.Message()), "Cannot open file " + c.Path + ": " + c.Reason);
    }
  }

  // A sheet file is read, not touched: same bytes, same modification time.
  const std::string path = folder.File("sheet.bxq");
  const std::string bytes = Crlf(Header(",", ".", "1,00 ", "2,00 ")) + "---------EOF------------";
  test::WriteWholeFile(path, bytes);
  // Access and modification time, in that order, set long ago: a write during the read would move
  // the second to the present.
  const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimes(path.c_str(), past), 0);
  // The file records a comma, and de_DE uses it too, so "1,00" comes back unconverted.
  TLocaleGuard guard("de_DE");
  EXPECT_EQ(ReadSheetFile(path).DiscountText, "1,00");
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(test::ReadWholeFile(path), bytes);
}

TEST(SheetFile, AFailedSaveKeepsTheOldFileAndTheSheetsState)
{
  TLocaleGuard guard("en_US");
  TTempFolder folder;
  const std::string path = folder.File("sheet.bxq");
  test::WriteWholeFile(path, "old sheet");
  TSumoraSheet sheet;
  sheet.SetCells(1, 1, "1");
  sheet.Modified = true;
  sheet.ResultsShown = false;
  // The hook is asked with the step a save has reached; an errno value makes the step fail, 0 lets
  // it go on. ENOSPC is where the text "No space left on device" comes from.
  SetSaveFaultHook([](TSaveStep step) { return step == TSaveStep::Write ? ENOSPC : 0; });
  try {
    WriteSheetFile(path, sheet, 0, 0);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.Message()), "Cannot save file " + path + ": No space left on device");
  }
  // The hook is global state: left in place it would fail the second save below and those of later
  // tests.
  SetSaveFaultHook({});
  EXPECT_EQ(test::ReadWholeFile(path), "old sheet");
  EXPECT_TRUE(sheet.Modified);
  EXPECT_FALSE(sheet.ResultsShown);

  WriteSheetFile(path, sheet, 0, 0);
  EXPECT_EQ(test::ReadWholeFile(path), Saved(sheet));
  EXPECT_FALSE(sheet.Modified);
}

// The totals frame on a shown form, with every calculation logged by the text of row 1, column 1
// at that moment.
class SheetFileFrameTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 820, 440);
    // The form is given as owner and frees the frame, so Frame is a plain pointer that ends with
    // Form.
    Frame = new TSumoraExtendedFrame(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetBounds(0, 0, 800, 420);
    Form->Show();
    Application->ProcessMessages();
    // The action's own handler is kept and called from the new one. The cell is logged first, so
    // the log shows the grid a calculation started with. Wrapping comes after Show, so
    // calculations during set-up are not logged.
    TNotifyEvent calculate = Frame->KalkulierenAction->OnExecute;
    Frame->KalkulierenAction->OnExecute = [this, calculate](TObject* sender) {
      Calculations.push_back(Frame->Cells(1, 1));
      calculate(sender);
    };
  }

  void TearDown() override
  {
    // Destroying the form also destroys the frame; messages still waiting are then worked off so
    // that they do not run into the next test.
    Form.reset();
    Application->ProcessMessages();
  }

  void Load(const std::string& bytes)
  {
    TMemoryStream stream;
    stream.WriteString(bytes);
    stream.SetPosition(0);
    Frame->LoadSheet(stream);
  }

  std::unique_ptr<TForm> Form;
  TSumoraExtendedFrame* Frame = nullptr;
  std::vector<AnsiString> Calculations;
};

TEST_F(SheetFileFrameTest, LoadSheetConvertsTheOtherSeparatorAndCalculatesOnceTheRowsAreIn)
{
  struct Case {
    const char* Writer;
    const char* Reader;
    std::vector<AnsiString> Expected;  // fields, then the four panels
  };
  // The VAT is taken on the discounted sum: 1000 less 10 percent is 900, 19 percent of that is
  // 171, together 1071.
  const Case cases[] = {
      {"de_DE", "en_US", {"10.00", "19.00", "1,000.00", "900.00 ", "171.00 ", "1,071.00 "}},
      {"en_US", "de_DE", {"10,00", "19,00", "1.000,00", "900,00 ", "171,00 ", "1.071,00 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Writer);
    std::string bytes;
    {
      TLocaleGuard writer(c.Writer);
      TSumoraSheet sheet;
      sheet.SetCells(1, 1, "1000");
      sheet.SetCells(2, 1, "=");
      sheet.Calculate();
      TMemoryStream stream;
      WriteSheet(stream, sheet, 10, 19);
      bytes = stream.Bytes();
    }
    TLocaleGuard reader(c.Reader);
    Frame->SetCells(1, 1, "old");
    Calculations.clear();
    Load(bytes);
    // One entry, holding the new text: a calculation before the rows are in would log "old", and
    // one for each field set would add entries.
    EXPECT_EQ(Calculations, std::vector<AnsiString>{"1000"});
    EXPECT_EQ((std::vector<AnsiString>{Frame->RabattEdit->Text(), Frame->MwStEdit->Text(), Frame->SummePanel->Caption(),
                                       Frame->RabattPreisPanel->Caption(), Frame->MwStPanel->Caption(),
                                       Frame->GesamtPanel->Caption()}),
              c.Expected);
    EXPECT_FALSE(Frame->Modified);
  }
}

TEST_F(SheetFileFrameTest, APercentageThatIsNoNumberFailsAfterTheRowsAreIn)
{
  TLocaleGuard guard("en_US");
  Frame->SetCells(1, 1, "old");
  Frame->SetCells(2, 1, "=");
  Calculations.clear();
  // The rows are in and summed before the discount is parsed: the grid shows 7, the field keeps
  // "abc" and the sum panel reads 7.00 although the load throws.
  EXPECT_THROW(Load(Crlf(Header(".", ",", "abc ", "")) + Crlf({"7 ", "= ", " ", " ", " "})), EConvertError);
  EXPECT_EQ(Calculations, std::vector<AnsiString>{"7"}) << "no calculation of the old grid";
  EXPECT_EQ(Frame->Cells(1, 1), "7");
  EXPECT_EQ(Frame->RabattEdit->Text(), "abc");
  EXPECT_EQ(Frame->SummePanel->Caption(), "7.00");
}

TEST_F(SheetFileFrameTest, FileFunctionsLeaveTheSheetAloneOnFailureAndDoNotCalculate)
{
  TLocaleGuard guard("en_US");
  TTempFolder folder;
  Frame->SetCells(1, 1, "kept");
  Frame->RabattEdit->SetText("5");
  Frame->Modified = true;
  Calculations.clear();
  EXPECT_THROW(Frame->LoadSheetFromFile(folder.File("missing.bxq")), EFOpenError);
  EXPECT_EQ(Frame->Cells(1, 1), "kept");
  EXPECT_EQ(Frame->RabattEdit->Text(), "5");
  EXPECT_TRUE(Frame->Modified);

  const std::string path = folder.File("sheet.bxq");
  test::WriteWholeFile(path, Crlf(Header(".", ",", "2.00 ", "3.00 ")) + Crlf({"6 ", "= ", " ", " ", " "}));
  Frame->LoadSheetFromFile(path);
  EXPECT_TRUE(Calculations.empty());
  EXPECT_EQ(Frame->Cells(1, 1), "6");
  // Stays empty because the file has a blank there and loading from a file leaves the calculation
  // to the caller.
  EXPECT_EQ(Frame->Cells(3, 1), "");
  EXPECT_EQ(Frame->RabattEdit->Text(), "2.00");
  EXPECT_EQ(Frame->MwStEdit->Text(), "3.00");
  EXPECT_FALSE(Frame->Modified);
  EXPECT_EQ(Frame->StringGrid->Row(), 1);
  EXPECT_EQ(Frame->StringGrid->Col(), 1);

  // Saving writes what a fresh calculation gives; LoadRows replaces the rows and calculates.
  Frame->KalkulierenAction->Execute();
  Frame->SaveSheetToFile(path);
  TMemoryStream expected;
  Frame->SaveSheet(expected);
  EXPECT_EQ(test::ReadWholeFile(path), std::string(expected.Bytes()));
  TMemoryStream rows;
  // A rows stream has no header, just five lines a row and the marker, so the percentages in the
  // fields stay as they were.
  rows.WriteString(Crlf({"8 ", "= ", " ", " ", " ", "---------EOF------------"}));
  rows.SetPosition(0);
  Calculations.clear();
  Frame->LoadRows(rows);
  EXPECT_EQ(Calculations, std::vector<AnsiString>{"8"});
  EXPECT_EQ(Frame->RabattEdit->Text(), "2.00");
  TMemoryStream rowsOut;
  Frame->SaveRows(rowsOut);
  // LoadRows has calculated, so the third line now holds 8.00, right-aligned in 15 characters,
  // where the input had a blank.
  EXPECT_EQ(rowsOut.Bytes(), Crlf({"8 ", "= ", "           8.00 ", " ", " ", "---------EOF------------"}));
}

}  // namespace
}  // namespace ampwise
