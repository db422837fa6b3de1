// TVariant: the class library's variant as the controls exchange values: unassigned, null, an
// integer, a double, a date-time, a boolean or a text, with the conversions between them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/core/AnsiString.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"

namespace ampwise {

AMPWISE_EXCEPTION(EVariantError, Exception);
// A variant whose value does not convert to the type asked for.
AMPWISE_EXCEPTION(EVariantTypeCastError, EVariantError);

enum TVarType : uint8_t { varEmpty, varNull, varInteger, varDouble, varDate, varBoolean, varString };

class TVariant {
public:
  // Unassigned.
  TVariant() = default;
  TVariant(int value) : FType(varInteger), FInteger(value) {}
  TVariant(int64_t value) : FType(varInteger), FInteger(value) {}
  TVariant(double value) : FType(varDouble), FDouble(value) {}
  TVariant(bool value) : FType(varBoolean), FInteger(value ? 1 : 0) {}
  TVariant(const AnsiString& value) : FType(varString), FString(value) {}
  TVariant(AnsiString&& value) : FType(varString), FString(std::move(value)) {}
  TVariant(const char* value) : FType(varString), FString(value) {}
  static TVariant Null();
  static TVariant FromDateTime(TDateTime value);

  TVarType VarType() const { return FType; }
  // Unassigned or null: the variant holds no value.
  bool IsClear() const { return FType == varEmpty || FType == varNull; }

  // The conversions raise EVariantTypeCastError naming both types when the value does not convert;
  // null converts to nothing, unassigned to "" and 0. Texts are read and written in the locale.
  AnsiString AsString() const;
  double AsDouble() const;
  // Doubles and texts with a fraction round halves to even; out-of-range values do not convert.
  int32_t AsInteger() const;
  TDateTime AsDateTime() const;
  // Numbers are true when not zero; texts read "True" and "False" (ignoring case, as AsString writes
  // them) or a number; unassigned is false.
  bool AsBoolean() const;
  // Unassigned, null or an empty text.
  bool IsEmpty() const;

  friend bool operator==(const TVariant&, const TVariant&) = default;
  // Equality of values as the controls compare them; never raises. Every empty value (IsEmpty)
  // equals every other; integers, doubles, dates and booleans compare as numbers (10 equals 10.0,
  // True is -1 as AsDouble gives it); texts compare byte for byte; a text never equals a number.
  friend bool SameVariantValue(const TVariant& a, const TVariant& b);

private:
  [[noreturn]] void CastError(std::string_view target) const;

  TVarType FType = varEmpty;
  int64_t FInteger = 0;  // varInteger, varBoolean (0 or 1)
  double FDouble = 0;    // varDouble, varDate
  AnsiString FString;
};

}  // namespace ampwise
