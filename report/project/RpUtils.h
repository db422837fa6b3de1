// Shared routines of the report project side: its exceptions, tolerant comparison of report lengths,
// rectangles and points in report units, text-to-number conversions with defaults, list cleanup.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/AnsiString.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"

namespace ampwise {

class TList;
class TStrings;

// Errors of the project side; the message is already translated.
AMPWISE_EXCEPTION(EDedaException, Exception);
// A component refused a child.
AMPWISE_EXCEPTION(EDedaClass, Exception);

// Raises EDedaException with `message` as it stands (callers translate it first).
[[noreturn]] void RaiseDedaError(const AnsiString& message);

// Two report lengths closer than this are equal; one exceeds another by at least this much.
constexpr double DedaTolerance = 0.0001;

bool FEqual(double a, double b);
bool FNotEqual(double a, double b);
bool FGreater(double a, double b);
bool FLess(double a, double b);
bool FLessOrEqual(double a, double b);
bool FGreaterOrEqual(double a, double b);
// B when A > B, else A.
double FMin(double a, double b);
// The larger; A when they are equal.
double FMax(double a, double b);

// A rectangle and a point in report units.
struct TDedaRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};
struct TDedaPoint {
  double X = 0;
  double Y = 0;
};

TDedaRect MakeRect(double left, double top, double right, double bottom);
TDedaPoint MakePoint(double x, double y);
// Within the tolerance; points on an edge are inside.
bool PointInRect(const TDedaRect& rect, const TDedaPoint& point);
// `result` is the overlap of the two rectangles; true when it is not empty within the tolerance
// (rectangles that only touch intersect).
bool IntersectRects(TDedaRect& result, const TDedaRect& rect1, const TDedaRect& rect2);

// `value` in fixed notation with `digits` decimals (0 to 18) and the locale's decimal separator;
// when the text holds a "." the trailing zeros and then a trailing "." are removed.
AnsiString FloatToTrimmedStr(double value, int digits);
// The digits of `text`, the first locale decimal separator and a "-" that would come first.
AnsiString NumericFilter(std::string_view text);
// `text` as a number, its first locale decimal separator read as "."; `defaultValue` when it is
// not a number.
double StrToFloatDot(std::string_view text, double defaultValue);
// The locale's currency conversion (four decimals); `defaultValue` when it fails.
double StrToCurrDef(std::string_view text, double defaultValue);
// The locale's date-time conversion; `defaultValue` when it fails.
TDateTime StrToDateTimeDef(std::string_view text, TDateTime defaultValue);
// Equal ignoring case by the locale's letters; two empty texts are equal, an empty and a
// non-empty one are not.
bool SameTextLocale(std::string_view a, std::string_view b);
// Decodes a zig-zag integer: 0, 1, 2, 3, 4 give 0, -1, 1, -2, 2.
int32_t ZigZagDecode(int32_t n);

// Free every non-nil item (a list of TObject pointers) or every string's object, then clear the
// list; a nil list is ignored.
void FreeListObjects(TList* list);
void FreeStringListObjects(TStrings* list);
// `target` holds the pointers of `source` in the same order.
void CopyList(const TList& source, TList& target);

}  // namespace ampwise
