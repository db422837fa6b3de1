// Number and date conversion in the user's locale, and the checked float-to-integer helpers.
// None of these go through the C library's locale.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/AnsiString.h"

namespace ampwise {

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// Separators and formats of one locale. FormatSettings() is the locale object's record; callers that
// read or write fixed separators pass their own.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  AnsiString ShortDateFormat = "M/d/yyyy";
  AnsiString LongDateFormat = "dddd, MMMM d, yyyy";
  AnsiString ShortTimeFormat = "h:mm AMPM";
  AnsiString LongTimeFormat = "h:mm:ss AMPM";
  AnsiString TimeAMString = "AM";
  AnsiString TimePMString = "PM";
  AnsiString CurrencyString = "$";
  uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t NegCurrFormat = 0;  // 0 "($1)", 1 "-$1", 5 "-1$", 8 "-1 $", 9 "-$ 1", ... up to 15 "(1 $)"
  uint8_t CurrencyDecimals = 2;
  std::array<AnsiString, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<AnsiString, 12> LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
  // Sunday first.
  std::array<AnsiString, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<AnsiString, 7> LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // A two-digit year lands in the hundred years that begin this many years before the current one.
  int TwoDigitYearCenturyWindow = 50;
};

// The process locale's settings (see Locale.h).
const TFormatSettings& FormatSettings();

// The class library's number patterns: 0 # . , E+ E- "quoted" 'quoted' literals and ; sections.
// Rounds the value's 15-significant-digit decimal half away from zero; a result that rounds to zero
// has no minus sign.
AnsiString FormatFloat(std::string_view pattern, double value);
AnsiString FormatFloat(std::string_view pattern, double value, const TFormatSettings& settings);
AnsiString FormatCurr(std::string_view pattern, double value);
// Shortest general form with up to 15 significant digits ("0.1", "1E20").
AnsiString FloatToStr(double value);
AnsiString FloatToStr(double value, const TFormatSettings& settings);
// A currency amount as text: rounded to four decimals, then as FloatToStr (no currency sign).
AnsiString CurrToStr(double value);
AnsiString CurrToStr(double value, const TFormatSettings& settings);

// Blanks (spaces only, not tabs) at both ends, a sign, digits with at most one decimal separator
// (trailing allowed, "1,"), an optional exponent. Raises EConvertError naming the text for anything else.
double StrToFloat(std::string_view text);
double StrToFloat(std::string_view text, const TFormatSettings& settings);
bool TryStrToFloat(std::string_view text, double& value);
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings);

// Decimal or $hex, optional sign and edge blanks (spaces only); EConvertError when not an integer in
// range.
int StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
bool TryStrToInt(std::string_view text, int& value);
// As StrToInt, `fallback` for text that is not an integer in range.
int StrToIntDef(std::string_view text, int fallback);
// An amount as StrToFloat reads it, rounded to four decimals; EConvertError for other text and for
// amounts outside the currency range.
double StrToCurr(std::string_view text);

// Parses a date in the locale's short date order and separator; EConvertError when invalid.
TDateTime StrToDate(std::string_view text);
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings);
bool TryStrToDate(std::string_view text, TDateTime& value);
// A date as StrToDate reads it, a time of day after it (hours[:minutes[:seconds[.msec]]] with an
// optional AM/PM marker), or a time alone (on day 0); false for anything else.
bool TryStrToDateTime(std::string_view text, TDateTime& value);
TDateTime EncodeDate(int year, int month, int day);  // EConvertError when invalid
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
AnsiString FormatDateTime(std::string_view pattern, TDateTime value);
AnsiString FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& settings);
AnsiString DateToStr(TDateTime value);
AnsiString TimeToStr(TDateTime value);
// The locale's short date and long time; the time is left out at midnight.
AnsiString DateTimeToStr(TDateTime value);
// A date, a date with a time, or a time alone as TryStrToDateTime reads them; EConvertError otherwise.
TDateTime StrToDateTime(std::string_view text);
// A time of day (hours[:minutes[:seconds[.msec]]] with an optional AM/PM marker); EConvertError otherwise.
TDateTime StrToTime(std::string_view text);
// 1 for Sunday to 7 for Saturday; EConvertError outside years 1 to 9999.
int DayOfWeek(TDateTime value);

// The folder of the running program (/proc/self/exe) without a trailing "/", as native bytes; empty
// when it cannot be read. Tests fix it with SetProgramDirectoryForTesting and reset it with
// ResetProgramDirectory.
std::string ProgramDirectory();
void SetProgramDirectoryForTesting(const std::string& folder);
void ResetProgramDirectory();

// File names and files (native bytes; "/" separates folders).
// True only for a regular file (links followed): a folder, FIFO or device is no file.
bool FileExists(const std::string& path);
// The file's modification time as a local date-time; -1 when it cannot be read.
TDateTime FileAge(const std::string& path);
// The name with its extension (from the last "." after the last "/") replaced by `extension`.
std::string ChangeFileExt(const std::string& path, const std::string& extension);
// An absolute, normalised name ("." and ".." folded) relative to the current folder.
std::string ExpandFileName(const std::string& path);
// The folder part including its trailing "/"; empty without one.
std::string ExtractFilePath(const std::string& path);
// The extension with its "."; empty without one.
std::string ExtractFileExt(const std::string& path);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& oldPath, const std::string& newPath);
// True when the file's mode carries no write bit (what a root process could still write).
bool FileIsReadOnly(const std::string& path);
// In `folder`, the file named `name` exactly, else the first name in byte order that matches it
// ignoring ASCII case; the full path, empty when none.
std::string FindFileIgnoringCase(const std::string& folder, const std::string& name);

// The text in `quote` characters, a quote inside doubled.
AnsiString AnsiQuotedStr(std::string_view text, char quote);
// Reads a quoted text at `position` (a quote inside doubled) and moves `position` past it; a text
// that does not start with `quote` gives "" and stays; an unterminated one runs to the end.
AnsiString AnsiExtractQuotedStr(std::string_view text, size_t& position, char quote);

// The one clock: local date-time now. Tests fix it with SetNowForTesting and reset it with ResetNow.
TDateTime Now();
void SetNowForTesting(TDateTime value);
void ResetNow();
// Milliseconds since an arbitrary start, 32 bits: compare two ticks by their unsigned difference,
// so a wrap is harmless. Tests fix it with SetTickCountForTesting and reset it with ResetTickCount.
uint32_t GetTickCount();
void SetTickCountForTesting(uint32_t value);
void ResetTickCount();
// The same clock in UTC: a fixed clock's value is read as local time and converted.
TDateTime NowUTC();
// The class library's generator: one program-wide seed, 0 at start. Each draw sets
// seed := seed * 134775813 + 1 (mod 2^32); Random(n) is then the high 32 bits of seed * n (0 to n - 1
// for n > 0), Random() the seed / 2^32.
extern uint32_t RandSeed;
int32_t Random(int32_t range);
double Random();
// The seed becomes the milliseconds since midnight of NowUTC().
void Randomize();
// Test guard: sets the seed and puts the previous one back when destroyed.
class TRandSeedGuard {
public:
  explicit TRandSeedGuard(uint32_t seed = 0) : FSaved(RandSeed) { RandSeed = seed; }
  ~TRandSeedGuard() { RandSeed = FSaved; }
  TRandSeedGuard(const TRandSeedGuard&) = delete;
  TRandSeedGuard& operator=(const TRandSeedGuard&) = delete;

private:
  uint32_t FSaved;
};

// printf-like formatting: %d %u %s %f %g %e %n %m %x %p, width, precision, "-" and index ("%0:s").
using TVarRec = std::variant<int64_t, double, AnsiString>;
AnsiString Format(std::string_view format, std::initializer_list<TVarRec> args);
AnsiString Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& settings);

// Rounds halves to even and checks the range; EInvalidOp for NaN, infinities and out of range.
int64_t Round(double value);
// Truncates toward zero with the same checks.
int64_t Trunc(double value);
// Round and Trunc of an 80-bit value, exact above 2^53 and next to halves; EInvalidOp beyond 64 bits.
int64_t RoundExtended(long double value);
int64_t TruncExtended(long double value);
// Checked conversion to a 32-bit int (truncating); EInvalidOp when not representable.
int32_t CheckedInt32(double value);

// number x numerator / denominator through a 64-bit product, rounded half away from zero; -1 when
// the denominator is 0 or the result does not fit 32 bits (the Win32 rules).
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);

}  // namespace ampwise
