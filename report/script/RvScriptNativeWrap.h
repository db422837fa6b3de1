// The templates that make native functions out of plain functions and class members: each reads
// its argument words by the C++ parameter types, resolves and checks its object, calls, and gives
// the result in the calling form of native functions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include "report/output/RpBars.h"
#include "report/output/RpBase.h"
#include "report/output/RpDefine.h"
#include "report/project/RvClass.h"
#include "report/project/RvCsData.h"
#include "report/project/RvCsRpt.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvProj.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptNative.h"

namespace ampwise {

// A native's script name as a template argument.
template <size_t N>
struct TNativeName {
  char Text[N];
  constexpr TNativeName(const char (&text)[N]) { std::copy_n(text, N, Text); }
};

// "Access violation in NAME": the object of a member native is nil or freed.
[[noreturn]] void RaiseNativeAccessViolation(const char* name);
// "Invalid class typecast": an object of another class than the member's.
[[noreturn]] void RaiseNativeInvalidCast();
// "Native function not available: NAME": the stand-in of a member whose class is not built.
[[noreturn]] void RaiseNativeNotAvailable(const char* name);
// The class library's range error, for an enumeration value beyond the enumeration.
[[noreturn]] void RaiseNativeRangeError();

// A currency amount in ten-thousandths: two words as a parameter, the floating value of the scaled
// integer as a result.
struct TScriptCurrency {
  int64_t Scaled = 0;
};

// The highest value of an enumeration that a native accepts; the whole underlying range unless a
// specialisation says less (members index tables with them).
template <class T>
struct TScriptEnumLimit {
  static constexpr int64_t Max = static_cast<int64_t>(std::numeric_limits<std::underlying_type_t<T>>::max());
};

template <>
struct TScriptEnumLimit<TPrintJustify> {
  static constexpr int64_t Max = pjBlock;
};
template <>
struct TScriptEnumLimit<TBrushStyle> {
  static constexpr int64_t Max = bsDiagCross;
};
template <>
struct TScriptEnumLimit<TPenStyle> {
  static constexpr int64_t Max = psInsideFrame;
};
template <>
struct TScriptEnumLimit<TPenMode> {
  static constexpr int64_t Max = pmNotXor;
};
template <>
struct TScriptEnumLimit<TFontPitch> {
  static constexpr int64_t Max = fpFixed;
};
template <>
struct TScriptEnumLimit<TOrientation> {
  static constexpr int64_t Max = poDefault;
};
template <>
struct TScriptEnumLimit<TBKMode> {
  static constexpr int64_t Max = bkOpaque;
};
template <>
struct TScriptEnumLimit<TLineHeightMethod> {
  static constexpr int64_t Max = lhmUser;
};
template <>
struct TScriptEnumLimit<TPrintUnits> {
  static constexpr int64_t Max = unUser;
};
template <>
struct TScriptEnumLimit<TGotoMode> {
  static constexpr int64_t Max = gmCallEach;
};
template <>
struct TScriptEnumLimit<TDisplayOn> {
  static constexpr int64_t Max = doPrinterOnly;
};
template <>
struct TScriptEnumLimit<TDedaPrinterCollate> {
  static constexpr int64_t Max = pcDefault;
};
template <>
struct TScriptEnumLimit<TDedaPrinterDuplex> {
  static constexpr int64_t Max = pdDefault;
};
template <>
struct TScriptEnumLimit<TDedaPrinterResolution> {
  static constexpr int64_t Max = prDefault;
};
template <>
struct TScriptEnumLimit<TMatchSide> {
  static constexpr int64_t Max = msInside;
};
template <>
struct TScriptEnumLimit<TBandPositionMode> {
  static constexpr int64_t Max = pmAbsolute;
};
template <>
struct TScriptEnumLimit<TBarCodeRotation> {
  static constexpr int64_t Max = Rot270;
};
template <>
struct TScriptEnumLimit<TCodePage128> {
  static constexpr int64_t Max = cpCodeC;
};
template <>
struct TScriptEnumLimit<TDedaCalcType> {
  static constexpr int64_t Max = ctAverage;
};
template <>
struct TScriptEnumLimit<TDedaDisplayType> {
  static constexpr int64_t Max = dtDateTimeFormat;
};
template <>
struct TScriptEnumLimit<TDedaCalcOperator> {
  static constexpr int64_t Max = coAverage;
};
template <>
struct TScriptEnumLimit<TDedaCalcFunction> {
  static constexpr int64_t Max = cfPercent;
};

namespace native_detail {

template <class T>
using Stored = std::remove_cvref_t<T>;

// The 32-bit words a parameter of type T occupies.
template <class T>
constexpr int WordsOf()
{
  using U = Stored<T>;
  if constexpr (std::is_same_v<U, long double>)
    return 3;
  else if constexpr (std::is_same_v<U, double> || std::is_same_v<U, TScriptCurrency>)
    return 2;
  else
    return 1;
}

// The object of a handle as a T (a pointer to a class): nil for 0; a stale or forged handle is an
// access violation, an object of another class an invalid cast.
template <class T>
T ResolveObject(uint32_t handle, const char* name)
{
  using C = std::remove_pointer_t<T>;
  if (handle == 0)
    return nullptr;
  TObject* object = ScriptObjectOf(handle);
  if (!object)
    RaiseNativeAccessViolation(name);
  auto* typed = dynamic_cast<C*>(object);
  if (!typed)
    RaiseNativeInvalidCast();
  return typed;
}

template <class T>
Stored<T> Read(TDedaNativeCall& call, const char* name)
{
  using U = Stored<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return (call.Word() & 0xFF) != 0;
  } else if constexpr (std::is_same_v<U, AnsiString>) {
    return call.String();
  } else if constexpr (std::is_same_v<U, std::string_view>) {
    return call.Text();
  } else if constexpr (std::is_same_v<U, long double>) {
    return call.Extended();
  } else if constexpr (std::is_same_v<U, double>) {
    return call.Double();
  } else if constexpr (std::is_same_v<U, TScriptCurrency>) {
    return TScriptCurrency{call.Currency()};
  } else if constexpr (std::is_enum_v<U>) {
    const auto value = static_cast<std::underlying_type_t<U>>(call.Word());
    if (static_cast<int64_t>(value) < 0 || static_cast<int64_t>(value) > TScriptEnumLimit<U>::Max)
      RaiseNativeRangeError();
    return static_cast<U>(value);
  } else if constexpr (std::is_pointer_v<U>) {
    return ResolveObject<U>(call.Word(), name);
  } else {
    static_assert(std::is_integral_v<U>, "no word reader for this parameter type");
    return static_cast<U>(call.Word());
  }
}

// Gives `value` as the native's result; an object becomes a handle (one that is no component lives
// as long as `owner`).
template <class R>
void Give(TDedaNativeCall& call, R&& value, TComponent* owner)
{
  using U = Stored<R>;
  if constexpr (std::is_same_v<U, AnsiString> || std::is_same_v<U, std::string_view>) {
    call.SetStringResult(value);
  } else if constexpr (std::is_floating_point_v<U>) {
    call.SetResult(static_cast<long double>(value));
  } else if constexpr (std::is_same_v<U, TScriptCurrency>) {
    call.SetResult(static_cast<long double>(value.Scaled));
  } else if constexpr (std::is_pointer_v<U>) {
    auto* component = dynamic_cast<TComponent*>(static_cast<TObject*>(value));
    call.SetResult(static_cast<int64_t>(ScriptObjectHandle(value, component ? nullptr : owner)));
  } else {
    call.SetResult(static_cast<int64_t>(value));
  }
}

template <class... A>
struct TList {};

// What a callable takes and gives: a member function of B, or a free function whose first
// parameter is the object.
template <class M>
struct TCallable;
template <class R, class B, class... A>
struct TCallable<R (B::*)(A...)> {
  using Result = R;
  using Params = TList<A...>;
};
template <class R, class B, class... A>
struct TCallable<R (B::*)(A...) const> {
  using Result = R;
  using Params = TList<A...>;
};
template <class R, class B, class... A>
struct TCallable<R (*)(B*, A...)> {
  using Result = R;
  using Params = TList<A...>;
};

template <auto M, class C, class... A>
decltype(auto) Invoke(C* self, A&&... args)
{
  if constexpr (std::is_member_function_pointer_v<decltype(M)>)
    return (self->*M)(std::forward<A>(args)...);
  else
    return M(self, std::forward<A>(args)...);
}

// Reads the parameters A... from the words: the last one first.
template <class... A, size_t... I>
std::tuple<Stored<A>...> ReadAll([[maybe_unused]] TDedaNativeCall& call, [[maybe_unused]] const char* name,
                                 std::index_sequence<I...>)
{
  std::tuple<Stored<A>...> values;
  constexpr size_t n = sizeof...(A);
  ((std::get<n - 1 - I>(values) = Read<std::tuple_element_t<n - 1 - I, std::tuple<A...>>>(call, name)), ...);
  return values;
}

// Checks the word count, then resolves the object (the first word appended) before anything else.
template <class C>
C* Self(TDedaNativeCall& call, int words, const char* name)
{
  call.Expect(words);
  TObject* object = ScriptObjectOf(call.WordAt(0));
  if (!object)
    RaiseNativeAccessViolation(name);
  auto* self = dynamic_cast<C*>(object);
  if (!self)
    RaiseNativeInvalidCast();
  return self;
}

template <TNativeName Name, class C, auto M, class R, class... A>
void CallMember(TDedaNativeCall& call, TList<A...>)
{
  C* self = Self<C>(call, 1 + (0 + ... + WordsOf<A>()), Name.Text);
  auto args = ReadAll<A...>(call, Name.Text, std::index_sequence_for<A...>{});
  call.Word();  // the object's word
  if constexpr (std::is_void_v<R>) {
    std::apply([self](auto&&... a) { Invoke<M>(self, std::forward<decltype(a)>(a)...); }, std::move(args));
  } else {
    decltype(auto) result = std::apply(
        [self](auto&&... a) -> decltype(auto) { return Invoke<M>(self, std::forward<decltype(a)>(a)...); },
        std::move(args));
    Give(call, result, dynamic_cast<TComponent*>(static_cast<TObject*>(self)));
  }
}

template <TNativeName Name, auto F, class R, class... A>
void CallPlain(TDedaNativeCall& call, R (*)(A...))
{
  call.Expect((0 + ... + WordsOf<A>()));
  auto args = ReadAll<A...>(call, Name.Text, std::index_sequence_for<A...>{});
  if constexpr (std::is_void_v<R>)
    std::apply(F, std::move(args));
  else
    Give(call, std::apply(F, std::move(args)), nullptr);
}

}  // namespace native_detail

// A member native: the object is the first script argument, checked against C; M is a member
// function of C (or of a base) or a free function taking C* first.
template <TNativeName Name, class C, auto M>
void NativeMethod(TDedaNativeCall& call)
{
  using Traits = native_detail::TCallable<decltype(M)>;
  native_detail::CallMember<Name, C, M, typename Traits::Result>(call, typename Traits::Params{});
}

// GET and SET of a field read and written directly.
template <TNativeName Name, class C, auto F>
void NativeGetField(TDedaNativeCall& call)
{
  C* self = native_detail::Self<C>(call, 1, Name.Text);
  call.Word();
  native_detail::Give(call, self->*F, dynamic_cast<TComponent*>(static_cast<TObject*>(self)));
}

template <TNativeName Name, class C, auto F>
void NativeSetField(TDedaNativeCall& call)
{
  using T = std::remove_cvref_t<decltype(std::declval<C&>().*F)>;
  C* self = native_detail::Self<C>(call, 1 + native_detail::WordsOf<T>(), Name.Text);
  T value = native_detail::Read<T>(call, Name.Text);
  call.Word();
  self->*F = value;
}

// GET and SET of a field of a record the object holds (its total, a calculation source).
template <TNativeName Name, class C, auto Outer, auto Inner>
void NativeGetNested(TDedaNativeCall& call)
{
  C* self = native_detail::Self<C>(call, 1, Name.Text);
  call.Word();
  native_detail::Give(call, (self->*Outer).*Inner, dynamic_cast<TComponent*>(static_cast<TObject*>(self)));
}

template <TNativeName Name, class C, auto Outer, auto Inner>
void NativeSetNested(TDedaNativeCall& call)
{
  using T = std::remove_cvref_t<decltype(std::declval<C&>().*Outer.*Inner)>;
  C* self = native_detail::Self<C>(call, 1 + native_detail::WordsOf<T>(), Name.Text);
  T value = native_detail::Read<T>(call, Name.Text);
  call.Word();
  (self->*Outer).*Inner = value;
}

// A built-in function without an object.
template <TNativeName Name, auto F>
void NativeFunction(TDedaNativeCall& call)
{
  native_detail::CallPlain<Name, F>(call, F);
}

// The stand-in of a member whose class is not part of the program yet.
template <TNativeName Name>
void NativeStandIn(TDedaNativeCall&)
{
  RaiseNativeNotAvailable(Name.Text);
}

}  // namespace ampwise
