// Run-time type information: class types with published property tables, and the class registry.
#pragma once

#include <any>
#include <climits>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"

namespace ampwise {

// Type kinds in the class library's order (stream writers test "every kind after long text").
enum class TTypeKind {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
  tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64, tkDynArray
};
enum class TOrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum class TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// The type of a property.
struct TTypeInfo {
  TTypeKind Kind = TTypeKind::tkUnknown;
  AnsiString Name;
  TOrdType OrdType = TOrdType::otSLong;  // ordinal kinds
  int64_t MinValue = INT32_MIN;          // ordinal kinds
  int64_t MaxValue = INT32_MAX;
  std::vector<AnsiString> EnumNames;     // tkEnumeration: the name of ordinal 0, 1, ...
  const TTypeInfo* CompType = nullptr;   // tkSet: the enumeration of its members
  TFloatType FloatType = TFloatType::ftDouble;  // tkFloat
  TClass (*ClassOf)() = nullptr;         // tkClass: the class's StaticClass, asked lazily

  // tkClass: the class of the objects the property holds.
  TClass ClassType() const { return ClassOf ? ClassOf() : nullptr; }
};

// The tkClass type of properties holding a T. It asks T::StaticClass only when used, so a class
// may publish properties of its own class, or of classes that refer back to it.
template <class T>
const TTypeInfo* ClassTypeInfo()
{
  static const TTypeInfo t = [] {
    TTypeInfo i;
    i.Kind = TTypeKind::tkClass;
    i.ClassOf = &T::StaticClass;
    return i;
  }();
  return &t;
}

// The standard types.
const TTypeInfo* TypeInfoInteger();
const TTypeInfo* TypeInfoCardinal();
const TTypeInfo* TypeInfoSmallInt();
const TTypeInfo* TypeInfoWord();
const TTypeInfo* TypeInfoShortInt();
const TTypeInfo* TypeInfoByte();
const TTypeInfo* TypeInfoInt64();
const TTypeInfo* TypeInfoBoolean();  // enumeration False, True
const TTypeInfo* TypeInfoChar();
const TTypeInfo* TypeInfoSingle();
const TTypeInfo* TypeInfoDouble();
const TTypeInfo* TypeInfoExtended();
const TTypeInfo* TypeInfoCurrency();
const TTypeInfo* TypeInfoDateTime();
const TTypeInfo* TypeInfoShortString();
const TTypeInfo* TypeInfoAnsiString();
const TTypeInfo* TypeInfoMethod();  // an event (std::function member)

// Builders for a unit's own types, kept in a static by the caller.
TTypeInfo EnumTypeInfo(AnsiString name, std::initializer_list<const char*> names);
TTypeInfo SetTypeInfo(AnsiString name, const TTypeInfo* memberEnum);
TTypeInfo OrdinalTypeInfo(AnsiString name, TOrdType ordType, int64_t minValue, int64_t maxValue);

// One published property. Ordinal kinds (integer, character, enumeration, set as a bit mask of
// member ordinals, 64-bit integer) go through GetOrd/SetOrd, floats through GetFloat/SetFloat,
// texts through GetStr/SetStr, objects through GetObj/SetObj and events through GetMethod/SetMethod
// (a std::any holding the event's std::function). A missing setter makes the property read-only.
struct TPropInfo {
  static constexpr int32_t NoDefault = INT32_MIN;

  AnsiString Name;
  const TTypeInfo* PropType = nullptr;
  int32_t Default = NoDefault;  // ordinal default; NoDefault when declared without one
  std::function<bool(TObject&)> Stored;  // empty: always stored
  TClass Owner = nullptr;        // the class that declares it
  int Index = 0;                 // position in the declaring class's full list

  std::function<int64_t(TObject&)> GetOrd;
  std::function<void(TObject&, int64_t)> SetOrd;
  std::function<double(TObject&)> GetFloat;
  std::function<void(TObject&, double)> SetFloat;
  std::function<AnsiString(TObject&)> GetStr;
  std::function<void(TObject&, const AnsiString&)> SetStr;
  std::function<TObject*(TObject&)> GetObj;
  std::function<void(TObject&, TObject*)> SetObj;
  std::function<std::any(TObject&)> GetMethod;
  std::function<void(TObject&, const std::any&)> SetMethod;

  TTypeKind Kind() const { return PropType->Kind; }
  bool HasSetter() const { return SetOrd || SetFloat || SetStr || SetObj || SetMethod; }
};

// Creates an instance of a class; a component gets `owner`, other classes ignore it.
using TFactory = std::function<TObject*(TComponent* owner)>;

// A class type. Class types are built once (a function-local static per class, see DefineClass) and
// live for the whole run. Subsystems that need class functions of their own derive from it.
class TClassInfo {
public:
  TClassInfo(AnsiString name, TClass parent, TFactory factory, const std::function<void(TClassInfo&)>& define = {});
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;
  virtual ~TClassInfo() = default;

  const AnsiString& ClassName() const { return FName; }
  TClass ClassParent() const { return FParent; }
  bool InheritsFrom(TClass cls) const;

  // Published properties, inherited ones first, each class's in declaration order.
  const std::vector<const TPropInfo*>& Properties() const { return FProperties; }
  // Case-insensitive; nullptr when the class has no such property.
  const TPropInfo* FindProperty(std::string_view name) const;

  bool Abstract() const { return !FFactory; }
  // A new instance; raises EComponentError for a class that cannot be created by name.
  TObject* Create(TComponent* owner = nullptr) const;

  // Appends a property declared by this class (during the define step of the constructor).
  TPropInfo& AddProperty(TPropInfo info);

private:
  AnsiString FName;
  TClass FParent;
  TFactory FFactory;
  std::vector<std::unique_ptr<TPropInfo>> FOwnProperties;
  std::vector<const TPropInfo*> FProperties;
};

// The factory for T: new T(owner) for components, new T() for other default-constructible
// classes, none for abstract classes.
template <class T>
TFactory FactoryOf()
{
  if constexpr (std::is_abstract_v<T>)
    return {};
  else if constexpr (std::is_constructible_v<T, TComponent*>)
    return [](TComponent* owner) -> TObject* { return new T(owner); };
  else if constexpr (std::is_default_constructible_v<T>)
    return [](TComponent*) -> TObject* { return new T(); };
  else
    return {};
}

namespace typinfo_detail {

template <class C, class G>
decltype(auto) Get(G get, C& object)
{
  if constexpr (std::is_member_pointer_v<G>)
    return std::invoke(get, object);
  else
    return get(object);
}

template <class C, class V, class S>
void Set(S set, C& object, V&& value)
{
  if constexpr (std::is_member_function_pointer_v<S>)
    (object.*set)(std::forward<V>(value));
  else if constexpr (std::is_member_object_pointer_v<S>)
    object.*set = std::forward<V>(value);
  else
    set(object, std::forward<V>(value));
}

[[noreturn]] void BadPropertyType(const AnsiString& name);

}  // namespace typinfo_detail

// Returned by TPropertyBuilder::Property to add the optional parts of a declaration.
template <class C>
class TPropertyRef {
public:
  explicit TPropertyRef(TPropInfo& info) : FInfo(info) {}
  TPropertyRef& Default(int64_t value)
  {
    FInfo.Default = static_cast<int32_t>(value);
    return *this;
  }
  // `stored` is a bool constant, a member function of C returning bool or a callable on C&.
  template <class P>
  TPropertyRef& Stored(P stored)
  {
    if constexpr (std::is_same_v<P, bool>)
      FInfo.Stored = [stored](TObject&) { return stored; };
    else
      FInfo.Stored = [stored](TObject& o) { return static_cast<bool>(typinfo_detail::Get(stored, static_cast<C&>(o))); };
    return *this;
  }
  TPropInfo& Info() { return FInfo; }

private:
  TPropInfo& FInfo;
};

// Declares the published properties of class C. A getter is a member function, a data member or a
// callable on C&; a setter is a member function, a data member, a callable (C&, value) or nullptr
// for a read-only property. The value type is the getter's: integral and enumeration types for
// ordinal kinds (a set as its member bit mask), arithmetic types for tkFloat, AnsiString for texts,
// a pointer to a TObject descendant for tkClass and a std::function for tkMethod.
template <class C>
class TPropertyBuilder {
public:
  explicit TPropertyBuilder(TClassInfo& info) : FInfo(info) {}

  template <class G, class S = std::nullptr_t>
  TPropertyRef<C> Property(AnsiString name, const TTypeInfo* type, G get, S set = nullptr)
  {
    using V = std::decay_t<decltype(typinfo_detail::Get(get, std::declval<C&>()))>;
    constexpr bool readOnly = std::is_null_pointer_v<S>;
    TPropInfo p;
    p.Name = std::move(name);
    p.PropType = type;
    switch (type->Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkInt64:
      if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        p.GetOrd = [get](TObject& o) -> int64_t {
          V v = typinfo_detail::Get(get, static_cast<C&>(o));
          if constexpr (std::is_same_v<V, char>)
            return static_cast<unsigned char>(v);
          else
            return static_cast<int64_t>(v);
        };
        if constexpr (!readOnly)
          p.SetOrd = [set](TObject& o, int64_t v) { typinfo_detail::Set(set, static_cast<C&>(o), static_cast<V>(v)); };
      } else {
        typinfo_detail::BadPropertyType(p.Name);
      }
      break;
    case TTypeKind::tkFloat:
      if constexpr (std::is_arithmetic_v<V>) {
        p.GetFloat = [get](TObject& o) { return static_cast<double>(typinfo_detail::Get(get, static_cast<C&>(o))); };
        if constexpr (!readOnly)
          p.SetFloat = [set](TObject& o, double v) { typinfo_detail::Set(set, static_cast<C&>(o), static_cast<V>(v)); };
      } else {
        typinfo_detail::BadPropertyType(p.Name);
      }
      break;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
      if constexpr (std::is_convertible_v<V, AnsiString>) {
        p.GetStr = [get](TObject& o) { return AnsiString(typinfo_detail::Get(get, static_cast<C&>(o))); };
        if constexpr (!readOnly)
          p.SetStr = [set](TObject& o, const AnsiString& v) { typinfo_detail::Set(set, static_cast<C&>(o), V(v)); };
      } else {
        typinfo_detail::BadPropertyType(p.Name);
      }
      break;
    case TTypeKind::tkClass:
      if constexpr (std::is_pointer_v<V> && std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<V>>>) {
        using T = std::remove_cv_t<std::remove_pointer_t<V>>;
        p.GetObj = [get](TObject& o) -> TObject* { return const_cast<T*>(typinfo_detail::Get(get, static_cast<C&>(o))); };
        if constexpr (!readOnly)
          p.SetObj = [set](TObject& o, TObject* v) { typinfo_detail::Set(set, static_cast<C&>(o), As<T>(v)); };
      } else {
        typinfo_detail::BadPropertyType(p.Name);
      }
      break;
    case TTypeKind::tkMethod:
      if constexpr (std::is_copy_constructible_v<V>) {
        p.GetMethod = [get](TObject& o) { return std::any(V(typinfo_detail::Get(get, static_cast<C&>(o)))); };
        if constexpr (!readOnly)
          p.SetMethod = [set](TObject& o, const std::any& v) {
            const V* f = std::any_cast<V>(&v);
            if (!f)
              throw EInvalidCast("Invalid class typecast");
            typinfo_detail::Set(set, static_cast<C&>(o), V(*f));
          };
      }
      break;
    default:
      typinfo_detail::BadPropertyType(p.Name);
    }
    return TPropertyRef<C>(FInfo.AddProperty(std::move(p)));
  }

private:
  TClassInfo& FInfo;
};

// Builds the class type of T (parent Parent) once and returns it: the body of T::StaticClass().
//   TClass TExample::StaticClass()
//   {
//     return DefineClass<TExample, TComponent>("TExample", [](TPropertyBuilder<TExample>& p) {
//       p.Property("Count", TypeInfoInteger(), &TExample::Count, &TExample::SetCount).Default(0);
//     });
//   }
// Meta is the class-type class (TClassInfo or a descendant with the same constructor).
template <class T, class Parent, class Meta = TClassInfo, class Define = std::nullptr_t>
TClass DefineClass(const char* name, Define define = nullptr)
{
  static const Meta info(name, Parent::StaticClass(), FactoryOf<T>(), [&define](TClassInfo& c) {
    if constexpr (!std::is_null_pointer_v<Define>) {
      TPropertyBuilder<T> builder(c);
      define(builder);
    }
  });
  return &info;
}

// Generic property access. Each raises EPropertyError when the property is not of a fitting kind
// and, for the setters, when it is read-only.
const TPropInfo* GetPropInfo(TClass cls, std::string_view name);
const TPropInfo* GetPropInfo(const TObject* instance, std::string_view name);
bool IsStoredProp(TObject* instance, const TPropInfo* prop);
int64_t GetOrdProp(TObject* instance, const TPropInfo* prop);
void SetOrdProp(TObject* instance, const TPropInfo* prop, int64_t value);
double GetFloatProp(TObject* instance, const TPropInfo* prop);
void SetFloatProp(TObject* instance, const TPropInfo* prop, double value);
AnsiString GetStrProp(TObject* instance, const TPropInfo* prop);
void SetStrProp(TObject* instance, const TPropInfo* prop, const AnsiString& value);
TObject* GetObjectProp(TObject* instance, const TPropInfo* prop);
void SetObjectProp(TObject* instance, const TPropInfo* prop, TObject* value);
std::any GetMethodProp(TObject* instance, const TPropInfo* prop);
void SetMethodProp(TObject* instance, const TPropInfo* prop, const std::any& value);
// Enumeration values by name; SetEnumProp raises EPropertyError for an unknown name.
AnsiString GetEnumProp(TObject* instance, const TPropInfo* prop);
void SetEnumProp(TObject* instance, const TPropInfo* prop, std::string_view name);
// Sets as "a,b" (member names in ascending ordinal order); unknown names raise EPropertyError.
AnsiString GetSetProp(TObject* instance, const TPropInfo* prop);
void SetSetProp(TObject* instance, const TPropInfo* prop, std::string_view names);

// The name of an enumeration's ordinal ("" when out of range) and the ordinal of a name (ignoring
// case; -1 when unknown).
AnsiString GetEnumName(const TTypeInfo* type, int64_t value);
int GetEnumValue(const TTypeInfo* type, std::string_view name);
AnsiString SetToString(const TTypeInfo* setType, int64_t value);
int64_t StringToSet(const TTypeInfo* setType, std::string_view names);

// The class registry: class types by name (ignoring case) for creation from streams. Registering
// the same class again does nothing; another class under a taken name raises EFilerError.
AMPWISE_EXCEPTION(EFilerError, EStreamError);
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// nullptr when not registered.
TClass GetClass(std::string_view name);
// Raises EClassNotFound "Class <name> not found" when not registered.
TClass FindClass(std::string_view name);

}  // namespace ampwise
