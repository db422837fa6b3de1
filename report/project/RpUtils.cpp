/*
 * Small helpers without state of their own: tolerant comparison of lengths and the rectangle tests
 * built on it, conversions between text and numbers, and list cleanup. The conversions that follow
 * the locale read it from the global format settings at each call, so the same text can give
 * different results after those settings change.
 */
#include "report/project/RpUtils.h"

#include <algorithm>
#include <cmath>

#include "platform/core/CodePage.h"
#include "platform/core/Lists.h"

namespace ampwise {

void RaiseDedaError(const AnsiString& message) { throw EDedaException(message); }

bool FEqual(double a, double b) { return std::fabs(a - b) <= DedaTolerance; }
bool FNotEqual(double a, double b) { return !FEqual(a, b); }
bool FGreater(double a, double b) { return a - b >= DedaTolerance; }
bool FLess(double a, double b) { return b - a >= DedaTolerance; }
// The two inclusive tests negate the strict ones, so values within the tolerance satisfy both:
// 10.00005 against 10 is neither greater nor less, hence both "less or equal" and "greater or
// equal".
bool FLessOrEqual(double a, double b) { return !FGreater(a, b); }
bool FGreaterOrEqual(double a, double b) { return !FLess(a, b); }
// FMin and FMax compare exactly, without the tolerance.
double FMin(double a, double b) { return a > b ? b : a; }
double FMax(double a, double b) { return b > a ? b : a; }

TDedaRect MakeRect(double left, double top, double right, double bottom) { return {left, top, right, bottom}; }

TDedaPoint MakePoint(double x, double y) { return {x, y}; }

bool PointInRect(const TDedaRect& rect, const TDedaPoint& point)
{
  return FGreaterOrEqual(point.X, rect.Left) && FLessOrEqual(point.X, rect.Right) &&
         FGreaterOrEqual(point.Y, rect.Top) && FLessOrEqual(point.Y, rect.Bottom);
}

bool IntersectRects(TDedaRect& result, const TDedaRect& rect1, const TDedaRect& rect2)
{
  // The result is filled in even when the function returns false, and is then inverted: spans 0 to
  // 10 and 20 to 30 give Left 20 and Right 10.
  result = {FMax(rect1.Left, rect2.Left), FMax(rect1.Top, rect2.Top), FMin(rect1.Right, rect2.Right),
            FMin(rect1.Bottom, rect2.Bottom)};
  return FLessOrEqual(result.Left, result.Right) && FLessOrEqual(result.Top, result.Bottom);
}

AnsiString FloatToTrimmedStr(double value, int digits)
{
  digits = std::clamp(digits, 0, 18);
  AnsiString pattern = digits > 0 ? "0." + AnsiString(static_cast<size_t>(digits), '0') : AnsiString("0");
  AnsiString text = FormatFloat(pattern, value);
  // Without this test a whole number such as "100" would lose its zeros. With three digits,
  // "1.500" becomes "1.5" and "2.000" becomes "2".
  if (text.find('.') != AnsiString::npos) {
    while (!text.empty() && text.back() == '0')
      text.pop_back();
    if (!text.empty() && text.back() == '.')
      text.pop_back();
  }
  return text;
}

AnsiString NumericFilter(std::string_view text)
{
  const char separator = FormatSettings().DecimalSeparator;
  AnsiString result;
  bool separatorSeen = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      result += c;
    } else if (c == separator && !separatorSeen) {
      result += c;
      // Later separators are dropped while their digits stay: with "." as separator, "x-1.2.3-4"
      // gives "-1.234". The result can also be empty or a lone "-".
      separatorSeen = true;
    } else if (c == '-' && result.empty()) {
      result += c;
    }
  }
  return result;
}

double StrToFloatDot(std::string_view text, double defaultValue)
{
  AnsiString dotted(text);
  const char separator = FormatSettings().DecimalSeparator;
  if (separator != '.') {
    size_t at = dotted.find(separator);
    if (at != AnsiString::npos)
      dotted[at] = '.';
  }
  // Parsing with a fixed "." makes the result independent of the locale, so under a comma locale
  // both "2,5" and "2.5" are read as 2.5.
  TFormatSettings plain;
  plain.DecimalSeparator = '.';
  double value;
  return TryStrToFloat(dotted, value, plain) ? value : defaultValue;
}

double StrToCurrDef(std::string_view text, double defaultValue)
{
  // A currency holds four decimals within the range of a 64-bit count of ten-thousandths.
  constexpr double MaxCurrency = 922337203685477.5807;
  double value;
  // NaN needs the isfinite test, because its comparison with the limit is false.
  if (!TryStrToFloat(text, value) || !std::isfinite(value) || std::fabs(value) > MaxCurrency)
    return defaultValue;
  // Rounds to four decimals by way of a whole number: 1.23456 becomes 12345.6, then 12346, then
  // 1.2346.
  return static_cast<double>(Round(value * 10000.0)) / 10000.0;
}

TDateTime StrToDateTimeDef(std::string_view text, TDateTime defaultValue)
{
  TDateTime value;
  return TryStrToDateTime(text, value) ? value : defaultValue;
}

bool SameTextLocale(std::string_view a, std::string_view b)
{
  if (!a.empty() && !b.empty())
    return AnsiSameText(a, b);
  return a.empty() && b.empty();
}

int32_t ZigZagDecode(int32_t n)
{
  // Division truncates, so an odd input needs one more before the sign changes: 7 gives quotient 3
  // and result -4.
  const int32_t quotient = n / 2;
  return n % 2 != 0 ? -(quotient + 1) : quotient;
}

void FreeListObjects(TList* list)
{
  if (!list)
    return;
  // The items are cast back from untyped pointers, so each must have been added as a TObject
  // pointer, and none twice, or it would be deleted twice.
  for (int i = 0; i < list->Count(); ++i)
    delete static_cast<TObject*>(list->Items(i));
  list->Clear();
}

void FreeStringListObjects(TStrings* list)
{
  if (!list)
    return;
  for (int i = 0; i < list->Count(); ++i)
    delete list->Objects(i);
  list->Clear();
}

void CopyList(const TList& source, TList& target)
{
  // The source must be another list, since this would empty it before the loop. Afterwards both
  // lists hold the same pointers, so only one of them may free the objects.
  target.Clear();
  for (int i = 0; i < source.Count(); ++i)
    target.Add(source.Items(i));
}

}  // namespace ampwise
