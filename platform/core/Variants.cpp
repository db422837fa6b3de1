/*
 * Converts a tagged value to text, number, date or boolean, and compares two such values. FType
 * decides which field counts: FInteger for integers and booleans, FDouble for doubles and dates,
 * FString for text. An Empty variant converts to an empty string, zero or false, while Null makes
 * each conversion raise through CastError. AsInteger and AsDateTime hand the types they do not
 * treat themselves to AsDouble.
 */
#include "platform/core/Variants.h"

#include <cmath>
#include <limits>

namespace ampwise {

namespace {

const char* TypeName(TVarType type)
{
  switch (type) {
    case varEmpty:
      return "Empty";
    case varNull:
      return "Null";
    case varInteger:
      return "Integer";
    case varDouble:
      return "Double";
    case varDate:
      return "Date";
    case varBoolean:
      return "Boolean";
    case varString:
      return "String";
  }
  return "Unknown";
}

}  // namespace

TVariant TVariant::Null()
{
  TVariant v;
  v.FType = varNull;
  return v;
}

TVariant TVariant::FromDateTime(TDateTime value)
{
  TVariant v(value);
  v.FType = varDate;
  return v;
}

void TVariant::CastError(std::string_view target) const
{
  throw EVariantTypeCastError(std::string("Could not convert variant of type (") + TypeName(FType) +
                              ") into type (" + std::string(target) + ")");
}

AnsiString TVariant::AsString() const
{
  switch (FType) {
    case varEmpty:
      return {};
    case varInteger:
      return IntToStr(FInteger);
    case varDouble:
      return FloatToStr(FDouble);
    case varDate:
      return FormatDateTime("c", FDouble);
    case varBoolean:
      return FInteger ? "True" : "False";
    case varString:
      return FString;
    default:
      CastError("String");
  }
}

double TVariant::AsDouble() const
{
  switch (FType) {
    case varEmpty:
      return 0;
    case varInteger:
      return static_cast<double>(FInteger);
    case varDouble:
    case varDate:
      return FDouble;
    case varBoolean:
      // AsInteger also comes through here for booleans, so True becomes -1 there too.
      return FInteger ? -1 : 0;  // the class library's True
    case varString: {
      double value = 0;
      if (TryStrToFloat(FString, value))
        return value;
      CastError("Double");
    }
    default:
      CastError("Double");
  }
}

int32_t TVariant::AsInteger() const
{
  double value = 0;
  switch (FType) {
    case varInteger:
      if (FInteger < std::numeric_limits<int32_t>::min() || FInteger > std::numeric_limits<int32_t>::max())
        CastError("Integer");
      return static_cast<int32_t>(FInteger);
    case varString: {
      // Integer text is taken directly; other numeric text leaves the switch and is rounded below.
      int integer = 0;
      if (TryStrToInt(FString, integer))
        return integer;
      if (!TryStrToFloat(FString, value))
        CastError("Integer");
      break;
    }
    case varNull:
      // AsDouble would raise as well, but its message would name Double as the target. AsDateTime
      // tests for Null for the same reason.
      CastError("Integer");
    default:
      value = AsDouble();
      break;
  }
  // Keeps NaN, infinities and huge values away from Round. The half-unit margin admits
  // 2147483647.4, which can still round to the maximum; the check after rounding settles
  // borderline values such as 2147483647.5.
  if (!std::isfinite(value) || value < -2147483648.5 || value > 2147483647.5)
    CastError("Integer");
  const int64_t rounded = Round(value);
  if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
    CastError("Integer");
  return static_cast<int32_t>(rounded);
}

TDateTime TVariant::AsDateTime() const
{
  if (FType == varString) {
    TDateTime value = 0;
    if (TryStrToDateTime(FString, value))
      return value;
    CastError("Date");
  }
  if (FType == varNull)
    CastError("Date");
  return AsDouble();
}

bool TVariant::AsBoolean() const
{
  switch (FType) {
    case varEmpty:
      return false;
    case varInteger:
    case varBoolean:
      return FInteger != 0;
    case varDouble:
    case varDate:
      return FDouble != 0;
    case varString: {
      // The two words are tried first, ignoring case; other text must be a number, where zero is
      // false.
      if (SameText(FString, "True"))
        return true;
      if (SameText(FString, "False"))
        return false;
      double value = 0;
      if (TryStrToFloat(FString, value))
        return value != 0;
      CastError("Boolean");
    }
    default:
      CastError("Boolean");
  }
}

bool TVariant::IsEmpty() const { return IsClear() || (FType == varString && FString.empty()); }

bool SameVariantValue(const TVariant& a, const TVariant& b)
{
  // Empty text equals a clear variant, but neither equals zero or False.
  if (a.IsEmpty() || b.IsEmpty())
    return a.IsEmpty() && b.IsEmpty();
  // Text equals only identical text, case included: the string "1" differs from the integer 1.
  if (a.FType == varString || b.FType == varString)
    return a.FType == b.FType && a.FString == b.FString;
  // Both are numbers: integers and booleans exactly, doubles and dates as doubles.
  const auto whole = [](const TVariant& v) { return v.FType == varInteger || v.FType == varBoolean; };
  // A true held as 1 counts as -1, in line with AsDouble, so it equals the integer -1 and not 1.
  const auto integer = [](const TVariant& v) { return v.FType == varBoolean ? -v.FInteger : v.FInteger; };
  if (whole(a) && whole(b))
    return integer(a) == integer(b);
  if (!whole(a) && !whole(b))
    return a.FDouble == b.FDouble;
  const int64_t n = whole(a) ? integer(a) : integer(b);
  const double d = whole(a) ? b.FDouble : a.FDouble;
  // Beyond 2^53 a double cannot hold every integer: compare in the integer's range instead.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::trunc(d))
    return false;
  // The cast is exact, since d is now whole and in range. The integer 9007199254740993 thus
  // differs from the double 9007199254740992, though converting it to double would make them
  // equal.
  return static_cast<int64_t>(d) == n;
}

}  // namespace ampwise
