// Dates and times: days since 1899-12-30, their calendar parts, FormatDateTime, StrToDate and the clock.
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

constexpr int64_t kMSecsPerDay = 86400000;

// Days from 1970-01-01 in the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
  // Years are counted from 1 March, which puts the leap day at the very end; January and February
  // therefore belong to the year before.
  y -= m <= 2;
  // The calendar repeats every 400 years. Subtracting 399 from a negative year makes the division
  // round down instead of towards zero.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, 719468 the days from 0000-03-01 to 1970-01-01. For
  // 1970-01-01: era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years. For z = 0: era 4, doe 135080, yoe
// 369, doy 306, mp 10, which gives 1 January 1970.
void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days gathered within the era before dividing, so that the last day of a
  // leap year doesn't spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Month numbers 1 and 2 close a March-based year, so their calendar year is one higher.
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

// -25569. Added to a TDateTime day it gives days since 1970; subtracted, it goes the other way.
constexpr int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(int year)
{
  // 1900 is not a leap year, 2000 is.
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
  // Indexed with month - 1, so the month must already be known to lie in 1 to 12.
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
  // The month is checked before DaysInMonth is called, as || stops at the first true test. On
  // failure `value` is left as it was.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  value = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset);
  return true;
}

// The calendar parts of a date-time. For negative values the fraction is still the time of that day.
struct TDateParts {
  int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;  // DayOfWeek: 0 Sunday
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
  bool HasTime = false;
};

// Splits day and time in one step, so every caller sees the same rounding: a value just short of
// midnight moves to the next day in its date and in its time alike.
TDateParts Split(TDateTime value)
{
  // Year 1 to 9999 spans these days; anything else is no date.
  if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0)
    throw EConvertError("Invalid date value");
  // Truncates towards zero, not down: -1.25 is day -1 (1899-12-29) at 06:00, and 0.25 is day 0 at
  // 06:00.
  double whole = std::trunc(value);
  int64_t day = static_cast<int64_t>(whole);
  // Rounds to the nearest millisecond, because most times of day have no exact binary fraction and
  // truncating could show one millisecond too few.
  int64_t ms = static_cast<int64_t>(std::llround(std::fabs(value - whole) * static_cast<double>(kMSecsPerDay)));
  if (ms >= kMSecsPerDay) {  // rounds up to the next midnight
    ms = 0;
    ++day;
  }
  TDateParts p;
  CivilFromDays(day + kEpochOffset, p.Year, p.Month, p.Day);
  // Day 0 gives 4, Thursday counted from Sunday. Before 1970 the remainder can be negative:
  // 1899-12-30 gives -25565 % 7 = -1, which the next line turns into 6, Saturday.
  int64_t dow = (day + kEpochOffset + 4) % 7;  // 1970-01-01 was a Thursday
  p.DayOfWeek = static_cast<int>(dow < 0 ? dow + 7 : dow);
  // Taken after rounding, so a time that rounds to midnight counts as none; the "c" format then
  // prints just the date.
  p.HasTime = ms != 0;
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MSec = static_cast<int>(ms % 1000);
  return p;
}

// `digits` is a minimum: shorter numbers get leading zeros, longer ones are not cut, so callers
// reduce the value themselves.
void AppendNumber(AnsiString& out, int value, int digits)
{
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < digits)
    out.append(static_cast<size_t>(digits) - text.size(), '0');
  out += text;
}

// Changes ASCII letters only, whatever the C locale is.
char Upper(char c)
{
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `what` must be in upper case, since only the text is converted. `at` must not exceed the size of
// `s`, or the subtraction would wrap around.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view what)
{
  if (s.size() - at < what.size())
    return false;
  for (size_t k = 0; k < what.size(); ++k)
    if (Upper(s[at + k]) != what[k])
      return false;
  return true;
}

// True when an AM/PM specifier follows (outside quotes), so hours count from 1 to 12.
bool HasAmPmAfter(std::string_view f, size_t from)
{
  for (size_t i = from; i < f.size(); ++i) {
    char c = f[i];
    if (c == '"' || c == '\'') {
      size_t close = f.find(c, i + 1);
      if (close == std::string_view::npos)
        return false;
      // Stops on the closing quote; the loop's increment then steps past it.
      i = close;
    } else if (StartsWithNoCase(f, i, "AM/PM") || StartsWithNoCase(f, i, "A/P") || StartsWithNoCase(f, i, "AMPM")) {
      return true;
    }
  }
  return false;
}

// Appends `t` to `out` as the pattern says. The locale's own formats may again contain "ddddd",
// "t" or "c", so `level` counts the nesting and no format is expanded from level 2 on, which ends
// a format that refers to itself.
void AppendFormat(AnsiString& out, std::string_view f, const TDateParts& t, const TFormatSettings& s, int level)
{
  char lastToken = ' ';
  size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    // A double-byte character is copied whole, since its second byte can have the value of a
    // pattern letter.
    if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < f.size()) {
      out.append(f.substr(i, 2));
      i += 2;
      continue;
    }
    char token = Upper(c);
    if (token >= 'A' && token <= 'Z') {
      // An "m" whose preceding pattern letter was an "h" means minutes: in "hh:mm dd/mm" the first
      // "mm" is minutes and the second the month. Separators and quoted text leave lastToken
      // alone.
      if (token == 'M' && lastToken == 'H')
        token = 'N';
      lastToken = token;
    }
    size_t count = 1;
    // Compares with the character itself and not with `token`, which may have been changed from M
    // to N above.
    while (i + count < f.size() && Upper(f[i + count]) == Upper(c))
      ++count;
    switch (token) {
    case 'Y':
      // One or two letters give the last two digits, 2024 as "24"; three or more give four digits.
      if (count <= 2)
        AppendNumber(out, t.Year % 100, 2);
      else
        AppendNumber(out, t.Year, 4);
      i += count;
      break;
    case 'M':
      if (count <= 2)
        AppendNumber(out, t.Month, static_cast<int>(count));
      else
        out += (count == 3 ? s.ShortMonthNames : s.LongMonthNames)[static_cast<size_t>(t.Month - 1)];
      i += count;
      break;
    case 'D':
      // The run length selects the form: 1 or 2 the day number, 3 and 4 the day names, 5 the short
      // date format, 6 and more the long one.
      if (count <= 2)
        AppendNumber(out, t.Day, static_cast<int>(count));
      else if (count == 3)
        out += s.ShortDayNames[static_cast<size_t>(t.DayOfWeek)];
      else if (count == 4)
        out += s.LongDayNames[static_cast<size_t>(t.DayOfWeek)];
      else if (level < 2)
        AppendFormat(out, count == 5 ? s.ShortDateFormat : s.LongDateFormat, t, s, level + 1);
      i += count;
      break;
    case 'H': {
      int hour = t.Hour;
      // Looks only at the pattern after this run. On the 12-hour clock 0 becomes 12 and 13 becomes
      // 1.
      if (HasAmPmAfter(f, i + count)) {
        hour %= 12;
        if (hour == 0)
          hour = 12;
      }
      AppendNumber(out, hour, count >= 2 ? 2 : 1);
      i += count;
      break;
    }
    case 'N':
      AppendNumber(out, t.Minute, count >= 2 ? 2 : 1);
      i += count;
      break;
    case 'S':
      AppendNumber(out, t.Second, count >= 2 ? 2 : 1);
      i += count;
      break;
    case 'Z':
      // "z" and "zz" print without leading zeros, 7 ms as "7"; "zzz" gives "007".
      AppendNumber(out, t.MSec, count >= 3 ? 3 : 1);
      i += count;
      break;
    case 'T':
      if (level < 2)
        AppendFormat(out, count == 1 ? s.ShortTimeFormat : s.LongTimeFormat, t, s, level + 1);
      i += count;
      break;
    case 'C':
      if (level < 2) {
        AppendFormat(out, s.ShortDateFormat, t, s, level + 1);
        if (t.HasTime) {
          out += ' ';
          AppendFormat(out, s.LongTimeFormat, t, s, level + 1);
        }
      }
      // Consumes a single letter, unlike the runs above, so each "c" is expanded on its own.
      i += 1;
      break;
    case 'A':
      // "AMPM" prints the locale's strings, whereas the two forms below copy their letters from
      // the pattern itself.
      if (StartsWithNoCase(f, i, "AMPM")) {
        out += t.Hour < 12 ? s.TimeAMString : s.TimePMString;
        i += 4;
      } else if (StartsWithNoCase(f, i, "AM/PM")) {
        out.append(f.substr(t.Hour < 12 ? i : i + 3, 2));  // in the letter case of the pattern
        i += 5;
      } else if (StartsWithNoCase(f, i, "A/P")) {
        out += f[t.Hour < 12 ? i : i + 2];
        i += 3;
      } else {
        out += c;
        i += 1;
      }
      break;
    case '/':
      // A separator of '\0' stands for none, so nothing is printed.
      if (s.DateSeparator != '\0')
        out += s.DateSeparator;
      i += 1;
      break;
    case ':':
      if (s.TimeSeparator != '\0')
        out += s.TimeSeparator;
      i += 1;
      break;
    case '"':
    case '\'': {
      // An unclosed quote takes the rest of the pattern; `i` then lands beyond the end and the
      // loop stops.
      size_t close = f.find(c, i + 1);
      if (close == std::string_view::npos)
        close = f.size();
      out.append(f.substr(i + 1, close - i - 1));
      i = close + 1;
      break;
    }
    default:
      out += c;
      i += 1;
      break;
    }
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads up to four digits (after blanks); returns the number and how many digits it had.
bool ScanNumber(std::string_view s, size_t& pos, int& value, int& digits)
{
  while (pos < s.size() && IsBlank(s[pos]))
    ++pos;
  value = 0;
  digits = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    // A fifth digit fails the whole scan, so the value never exceeds 9999 and can't overflow.
    if (digits == 4)
      return false;
    value = value * 10 + (s[pos] - '0');
    ++digits;
    ++pos;
  }
  return digits > 0;
}

// Blanks are skipped even when `c` doesn't follow; callers that treat the character as optional go
// on from behind them.
bool ScanChar(std::string_view s, size_t& pos, char c)
{
  while (pos < s.size() && IsBlank(s[pos]))
    ++pos;
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

enum class TDateOrder { MDY, DMY, YMD };

// The order of the short date format: the first of the letters d, m and y decides.
TDateOrder DateOrder(std::string_view format)
{
  // "yyyy-mm-dd" gives YMD, "d.m.yyyy" DMY. A format with none of these letters counts as MDY.
  for (char c : format) {
    switch (Upper(c)) {
    case 'D': return TDateOrder::DMY;
    case 'M': return TDateOrder::MDY;
    case 'Y': return TDateOrder::YMD;
    default: break;
    }
  }
  return TDateOrder::MDY;
}

std::optional<TDateTime> ParseDate(std::string_view text, const TFormatSettings& s)
{
  size_t pos = 0;
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!ScanNumber(text, pos, n1, l1) || !ScanChar(text, pos, s.DateSeparator) || !ScanNumber(text, pos, n2, l2))
    return std::nullopt;
  // The third number is optional, but a second separator must be followed by one.
  bool hasThird = ScanChar(text, pos, s.DateSeparator);
  if (hasThird && !ScanNumber(text, pos, n3, l3))
    return std::nullopt;
  // Formats that end in the separator ("yyyy. MM. dd.") may carry it after the last number.
  if (hasThird && !s.ShortDateFormat.empty() && s.ShortDateFormat.back() == s.DateSeparator)
    ScanChar(text, pos, s.DateSeparator);
  while (pos < text.size() && IsBlank(text[pos]))
    ++pos;
  if (pos != text.size())
    return std::nullopt;
  int year, month, day, yearDigits;
  TDateOrder order = DateOrder(s.ShortDateFormat);
  // Two numbers are a day and a month of the current year; YMD order reads them as month, then
  // day. Now() supplies the year, so a fixed clock applies here too.
  if (!hasThird) {
    TDateParts today = Split(Now());
    year = today.Year;
    yearDigits = 4;
    if (order == TDateOrder::DMY) {
      day = n1, month = n2;
    } else {
      month = n1, day = n2;
    }
  } else if (order == TDateOrder::DMY) {
    day = n1, month = n2, year = n3, yearDigits = l3;
  } else if (order == TDateOrder::MDY) {
    month = n1, day = n2, year = n3, yearDigits = l3;
  } else {
    year = n1, month = n2, day = n3, yearDigits = l1;
  }
  // Only a year typed with one or two digits is moved into a century; "0030" stays the year 30.
  if (year <= 99 && yearDigits <= 2) {
    int first = Split(Now()).Year - s.TwoDigitYearCenturyWindow;
    // Picks the century so that the year falls in the 100 years starting at `first`. In 2024 with
    // a window of 50, `first` is 1974: 80 becomes 1980, and 30 becomes 1930, then 2030. A window
    // of 0 keeps the century of the current year.
    year += first - first % 100;
    if (s.TwoDigitYearCenturyWindow > 0 && year < first)
      year += 100;
  }
  TDateTime value;
  // Rejects what the scan lets through, such as month 13 or 30 February.
  if (!TryEncodeDate(year, month, day, value))
    return std::nullopt;
  return value;
}

// A time of day: hours, optionally ":" minutes, ":" seconds and "." milliseconds, and an AM or PM
// marker after it (the locale's strings or "AM"/"PM", ignoring case) that takes hours 1 to 12.
std::optional<TDateTime> ParseTime(std::string_view text, const TFormatSettings& s)
{
  size_t pos = 0;
  int hour, minute = 0, second = 0, msec = 0, digits;
  if (!ScanNumber(text, pos, hour, digits))
    return std::nullopt;
  if (ScanChar(text, pos, s.TimeSeparator)) {
    if (!ScanNumber(text, pos, minute, digits))
      return std::nullopt;
    if (ScanChar(text, pos, s.TimeSeparator)) {
      if (!ScanNumber(text, pos, second, digits))
        return std::nullopt;
      // The digits after the point are a count of milliseconds, not a decimal fraction:
      // "12:00:01.5" is 5 ms past the second.
      if (ScanChar(text, pos, '.') && !ScanNumber(text, pos, msec, digits))
        return std::nullopt;
    }
  }
  while (pos < text.size() && IsBlank(text[pos]))
    ++pos;
  auto startsWith = [&](std::string_view word) {
    // An empty marker string must not match, or it would set a marker for a text that has none.
    if (word.empty() || text.size() - pos < word.size())
      return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (Upper(text[pos + k]) != Upper(word[k]))
        return false;
    return true;
  };
  int marker = 0;  // 1 AM, 2 PM
  // The first match wins and later words are skipped, so the locale's strings take precedence over
  // the fixed "AM" and "PM".
  for (const auto& [word, kind] : {std::pair<std::string_view, int>(s.TimeAMString, 1), {s.TimePMString, 2}, {"AM", 1}, {"PM", 2}}) {
    if (marker == 0 && startsWith(word)) {
      marker = kind;
      pos += word.size();
    }
  }
  while (pos < text.size() && IsBlank(text[pos]))
    ++pos;
  if (pos != text.size())
    return std::nullopt;
  if (marker != 0) {
    if (hour < 1 || hour > 12)
      return std::nullopt;
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    hour = hour % 12 + (marker == 2 ? 12 : 0);
  }
  if (hour > 23 || minute > 59 || second > 59 || msec > 999)
    return std::nullopt;
  // At most 86399999 ms, which fits an int, so the result stays below 1.
  return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / static_cast<double>(kMSecsPerDay);
}

std::mutex gClockLock;
// Empty while the system clock is in use. Read and written under gClockLock.
std::optional<TDateTime> gFixedNow;

}  // namespace

TDateTime EncodeDate(int year, int month, int day)
{
  TDateTime value;
  if (!TryEncodeDate(year, month, day, value))
    throw EConvertError("Invalid argument to date encode");
  return value;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw EConvertError("Invalid argument to time encode");
  // The time as a fraction of a day: 18:00 is 64800000 / 86400000 = 0.75.
  return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / static_cast<double>(kMSecsPerDay);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
  TDateParts p = Split(value);
  year = p.Year;
  month = p.Month;
  day = p.Day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
  TDateParts p = Split(value);
  hour = p.Hour;
  minute = p.Minute;
  second = p.Second;
  msec = p.MSec;
}

AnsiString FormatDateTime(std::string_view pattern, TDateTime value)
{
  return FormatDateTime(pattern, value, FormatSettings());
}

AnsiString FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& settings)
{
  TDateParts parts = Split(value);
  AnsiString out;
  // An empty pattern means "c", the short date with the time when there is one.
  AppendFormat(out, pattern.empty() ? std::string_view("c") : pattern, parts, settings, 0);
  return out;
}

AnsiString DateToStr(TDateTime value)
{
  // Five d's expand to the locale's short date format.
  return FormatDateTime("ddddd", value);
}

AnsiString TimeToStr(TDateTime value)
{
  // Two t's select the long time format, a single one the short.
  return FormatDateTime("tt", value);
}

AnsiString DateTimeToStr(TDateTime value)
{
  return FormatDateTime("c", value);
}

TDateTime StrToDateTime(std::string_view text)
{
  TDateTime value;
  if (!TryStrToDateTime(text, value))
    throw EConvertError("'" + AnsiToUtf8(text) + "' is not a valid date and time");
  return value;
}

TDateTime StrToTime(std::string_view text)
{
  std::optional<TDateTime> value = ParseTime(text, FormatSettings());
  if (!value)
    throw EConvertError("'" + AnsiToUtf8(text) + "' is not a valid time");
  return *value;
}

int DayOfWeek(TDateTime value)
{
  // Split counts from 0 for Sunday, callers get 1 for Sunday to 7 for Saturday.
  return Split(value).DayOfWeek + 1;
}

TDateTime StrToDate(std::string_view text)
{
  return StrToDate(text, FormatSettings());
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings)
{
  std::optional<TDateTime> value = ParseDate(text, settings);
  if (!value)
    throw EConvertError("'" + AnsiToUtf8(text) + "' is not a valid date");
  return *value;
}

bool TryStrToDate(std::string_view text, TDateTime& value)
{
  std::optional<TDateTime> parsed = ParseDate(text, FormatSettings());
  if (!parsed)
    return false;
  value = *parsed;
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value)
{
  const TFormatSettings& settings = FormatSettings();
  // The whole text is tried as a date first, so a date containing blanks, such as "2024. 05. 06.",
  // is not cut apart.
  std::optional<TDateTime> date = ParseDate(text, settings);
  std::optional<TDateTime> time;
  // The date ends at one of the blanks; everything after it is the time.
  for (size_t i = text.size(); !date && i-- > 0;) {
    // Goes from the last blank to the left until both halves parse. In "5/6/2024 3:30 PM" the tail
    // "PM" is no time, so the next blank is tried and "3:30 PM" is split off.
    if (IsBlank(text[i]) && (time = ParseTime(text.substr(i), settings)))
      date = ParseDate(text.substr(0, i), settings);
  }
  if (!date) {
    time = ParseTime(text, settings);
    if (!time)
      return false;
    // A time alone belongs to day 0, so the value is just its fraction.
    date = 0.0;
  }
  const double fraction = time.value_or(0.0);
  // Before day 0 the time counts away from zero, as Split reads it: day -1 at 06:00 is -1.25, not
  // -0.75.
  value = *date >= 0 ? *date + fraction : *date - fraction;
  return true;
}

TDateTime Now()
{
  {
    std::lock_guard<std::mutex> lock(gClockLock);
    if (gFixedNow)
      return *gFixedNow;
  }
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  TDateTime date = static_cast<double>(
    DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday)) -
    kEpochOffset);
  // A leap second can show up as 60, which EncodeTime would reject with an exception.
  int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
  return date + EncodeTime(local.tm_hour, local.tm_min, sec, static_cast<int>(ms % 1000));
}

TDateTime NowUTC()
{
  std::optional<TDateTime> fixed;
  {
    std::lock_guard<std::mutex> lock(gClockLock);
    fixed = gFixedNow;
  }
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  if (fixed) {
    // The fixed local value as seconds since 1970 read in UTC, then moved by the zone's offset.
    const double local = (*fixed + static_cast<double>(kEpochOffset) - static_cast<double>(DaysFromCivil(1970, 1, 1))) * 86400.0;
    std::time_t seconds = static_cast<std::time_t>(std::floor(local));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // -1 lets mktime work out whether daylight saving time applies at that moment.
    parts.tm_isdst = -1;
    // mktime reads the parts as local time, so utc - seconds is the zone's shift: two hours east
    // of UTC it is -7200, and the result is two hours earlier than the fixed value.
    const std::time_t utc = mktime(&parts);
    return *fixed + static_cast<double>(utc - seconds) / 86400.0;
  }
  const int64_t days = ms / kMSecsPerDay;
  return static_cast<double>(days + DaysFromCivil(1970, 1, 1) - kEpochOffset) +
         static_cast<double>(ms % kMSecsPerDay) / static_cast<double>(kMSecsPerDay);
}

// From here on Now() returns this value and NowUTC() derives from it, in all threads, until
// ResetNow; the year that ParseDate fills in follows as well.
void SetNowForTesting(TDateTime value)
{
  std::lock_guard<std::mutex> lock(gClockLock);
  gFixedNow = value;
}

void ResetNow()
{
  std::lock_guard<std::mutex> lock(gClockLock);
  gFixedNow.reset();
}

}  // namespace ampwise
