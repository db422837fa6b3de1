/*
 * Builds run-time descriptions of types and classes, reads and writes object properties through
 * them, and keeps a table of classes by name. The builder functions fill TTypeInfo values; a
 * TClassInfo copies its parent's property list and then lets its define callback add TPropInfo
 * records to it. The generic accessors check such a record against the kind they handle and call
 * the std::function stored in it. Enumeration and set accessors translate between names and
 * ordinals and pass the number on to GetOrdProp and SetOrdProp. The class table is shared state
 * behind a mutex, and a class must be registered before GetClass can find it.
 */
#include "platform/core/TypInfo.h"

#include <map>
#include <mutex>

namespace ampwise {

namespace {

TTypeInfo MakeType(TTypeKind kind, const char* name)
{
  TTypeInfo t;
  t.Kind = kind;
  t.Name = name;
  return t;
}

TTypeInfo MakeFloat(const char* name, TFloatType floatType)
{
  TTypeInfo t = MakeType(TTypeKind::tkFloat, name);
  t.FloatType = floatType;
  return t;
}

[[noreturn]] void WrongKind(const TPropInfo* prop)
{
  throw EPropertyError("Invalid property type: " + prop->Name);
}

[[noreturn]] void ReadOnly(const TPropInfo* prop)
{
  throw EPropertyError("Property " + prop->Name + " is read-only");
}

bool IsOrdinal(TTypeKind kind)
{
  switch (kind) {
  case TTypeKind::tkInteger:
  case TTypeKind::tkChar:
  case TTypeKind::tkWChar:
  case TTypeKind::tkEnumeration:
  case TTypeKind::tkSet:
  case TTypeKind::tkInt64:
    return true;
  default:
    return false;
  }
}

// Null is tested first because WrongKind reads prop->Name. Callers therefore start their condition
// with "prop &&", so a null property yields false without being dereferenced and is reported as
// not found.
void CheckKind(const TPropInfo* prop, bool fits)
{
  if (!prop)
    throw EPropertyError("Property not found");
  if (!fits)
    WrongKind(prop);
}

}  // namespace

namespace typinfo_detail {

// Has external linkage because the Property template in the header calls it. The type's kind is a
// run-time value there, so a mismatch with the getter's C++ type can only be raised when the class
// is defined.
void BadPropertyType(const AnsiString& name)
{
  throw EPropertyError("Invalid property type: " + name);
}

}  // namespace typinfo_detail

// ---- standard types ----

const TTypeInfo* TypeInfoInteger()
{
  // The local static is built once, on the first call, and keeps its address for the rest of the
  // run, so a TPropInfo can hold the returned pointer without owning it. The other standard types
  // work the same way.
  static const TTypeInfo t = OrdinalTypeInfo("Integer", TOrdType::otSLong, INT32_MIN, INT32_MAX);
  return &t;
}

const TTypeInfo* TypeInfoCardinal()
{
  static const TTypeInfo t = OrdinalTypeInfo("Cardinal", TOrdType::otULong, 0, UINT32_MAX);
  return &t;
}

const TTypeInfo* TypeInfoSmallInt()
{
  static const TTypeInfo t = OrdinalTypeInfo("SmallInt", TOrdType::otSWord, INT16_MIN, INT16_MAX);
  return &t;
}

const TTypeInfo* TypeInfoWord()
{
  static const TTypeInfo t = OrdinalTypeInfo("Word", TOrdType::otUWord, 0, UINT16_MAX);
  return &t;
}

const TTypeInfo* TypeInfoShortInt()
{
  static const TTypeInfo t = OrdinalTypeInfo("ShortInt", TOrdType::otSByte, INT8_MIN, INT8_MAX);
  return &t;
}

const TTypeInfo* TypeInfoByte()
{
  static const TTypeInfo t = OrdinalTypeInfo("Byte", TOrdType::otUByte, 0, UINT8_MAX);
  return &t;
}

const TTypeInfo* TypeInfoInt64()
{
  static const TTypeInfo t = [] {
    TTypeInfo i = MakeType(TTypeKind::tkInt64, "Int64");
    i.MinValue = INT64_MIN;
    i.MaxValue = INT64_MAX;
    return i;
  }();
  return &t;
}

const TTypeInfo* TypeInfoBoolean()
{
  static const TTypeInfo t = EnumTypeInfo("Boolean", {"False", "True"});
  return &t;
}

const TTypeInfo* TypeInfoChar()
{
  static const TTypeInfo t = [] {
    // OrdinalTypeInfo sets tkInteger, so the kind is replaced afterwards. The range 0 to 255
    // agrees with the property getter, which reads a char as unsigned: byte 0xE9 gives 233, not
    // -23.
    TTypeInfo c = OrdinalTypeInfo("Char", TOrdType::otUByte, 0, 255);
    c.Kind = TTypeKind::tkChar;
    return c;
  }();
  return &t;
}

const TTypeInfo* TypeInfoSingle()
{
  static const TTypeInfo t = MakeFloat("Single", TFloatType::ftSingle);
  return &t;
}

const TTypeInfo* TypeInfoDouble()
{
  static const TTypeInfo t = MakeFloat("Double", TFloatType::ftDouble);
  return &t;
}

const TTypeInfo* TypeInfoExtended()
{
  static const TTypeInfo t = MakeFloat("Extended", TFloatType::ftExtended);
  return &t;
}

const TTypeInfo* TypeInfoCurrency()
{
  static const TTypeInfo t = MakeFloat("Currency", TFloatType::ftCurr);
  return &t;
}

const TTypeInfo* TypeInfoDateTime()
{
  static const TTypeInfo t = MakeFloat("TDateTime", TFloatType::ftDouble);
  return &t;
}

const TTypeInfo* TypeInfoShortString()
{
  static const TTypeInfo t = MakeType(TTypeKind::tkString, "ShortString");
  return &t;
}

const TTypeInfo* TypeInfoAnsiString()
{
  static const TTypeInfo t = MakeType(TTypeKind::tkLString, "AnsiString");
  return &t;
}

const TTypeInfo* TypeInfoMethod()
{
  static const TTypeInfo t = MakeType(TTypeKind::tkMethod, "TNotifyEvent");
  return &t;
}

// A name's position in the list is its ordinal. With 256 names the highest ordinal is 255 and
// still fits a byte; 257 names need a word. An empty list gives MaxValue -1, a range that holds
// nothing.
TTypeInfo EnumTypeInfo(AnsiString name, std::initializer_list<const char*> names)
{
  TTypeInfo t;
  t.Kind = TTypeKind::tkEnumeration;
  t.Name = std::move(name);
  t.OrdType = names.size() <= 256 ? TOrdType::otUByte : TOrdType::otUWord;
  t.MinValue = 0;
  t.MaxValue = static_cast<int64_t>(names.size()) - 1;
  for (const char* n : names)
    t.EnumNames.emplace_back(n);
  return t;
}

// Keeps only the pointer to memberEnum, so that enumeration must outlive the set type. The value
// is a 32-bit mask in which bit n stands for the member with ordinal n.
TTypeInfo SetTypeInfo(AnsiString name, const TTypeInfo* memberEnum)
{
  TTypeInfo t;
  t.Kind = TTypeKind::tkSet;
  t.Name = std::move(name);
  t.CompType = memberEnum;
  t.OrdType = TOrdType::otULong;
  t.MinValue = 0;
  t.MaxValue = UINT32_MAX;
  return t;
}

TTypeInfo OrdinalTypeInfo(AnsiString name, TOrdType ordType, int64_t minValue, int64_t maxValue)
{
  TTypeInfo t;
  t.Kind = TTypeKind::tkInteger;
  t.Name = std::move(name);
  t.OrdType = ordType;
  t.MinValue = minValue;
  t.MaxValue = maxValue;
  return t;
}

// ---- class types ----

TClassInfo::TClassInfo(AnsiString name, TClass parent, TFactory factory, const std::function<void(TClassInfo&)>& define)
  : FName(std::move(name)), FParent(parent), FFactory(std::move(factory))
{
  // Only pointers are copied; the parent still owns the records and must outlive this class. The
  // copy has to come before define, so that inherited properties stand first and AddProperty can
  // recognise a redeclaration.
  if (parent)
    FProperties = parent->FProperties;
  if (define)
    define(*this);
}

// A class counts as inheriting from itself. A null cls gives false, because the walk ends at null
// before comparing it.
bool TClassInfo::InheritsFrom(TClass cls) const
{
  for (TClass c = this; c; c = c->FParent)
    if (c == cls)
      return true;
  return false;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const
{
  // A descendant may redeclare an inherited property; the latest declaration wins.
  for (auto it = FProperties.rbegin(); it != FProperties.rend(); ++it)
    if (SameText((*it)->Name, name))
      return *it;
  return nullptr;
}

TObject* TClassInfo::Create(TComponent* owner) const
{
  // FactoryOf returns an empty factory for abstract classes and for those it has no way to
  // construct, and they end here.
  if (!FFactory)
    throw EComponentError("Cannot create an instance of class " + FName);
  return FFactory(owner);
}

// Records are held by unique_ptr, so the returned reference and the pointers in FProperties stay
// valid while FOwnProperties grows.
TPropInfo& TClassInfo::AddProperty(TPropInfo info)
{
  info.Owner = this;
  // A redeclared property keeps its inherited place in the order.
  for (auto& p : FProperties)
    if (SameText(p->Name, info.Name)) {
      // Only this class's list is redirected to the new record; the parent's list still shows its
      // own. If the parent has Name and Tag and this class redeclares Tag, the new Tag takes index
      // 1 and the list keeps two entries.
      info.Index = p->Index;
      FOwnProperties.push_back(std::make_unique<TPropInfo>(std::move(info)));
      p = FOwnProperties.back().get();
      return *FOwnProperties.back();
    }
  info.Index = static_cast<int>(FProperties.size());
  FOwnProperties.push_back(std::make_unique<TPropInfo>(std::move(info)));
  FProperties.push_back(FOwnProperties.back().get());
  return *FOwnProperties.back();
}

// ---- generic access ----

const TPropInfo* GetPropInfo(TClass cls, std::string_view name)
{
  return cls ? cls->FindProperty(name) : nullptr;
}

const TPropInfo* GetPropInfo(const TObject* instance, std::string_view name)
{
  return instance ? GetPropInfo(instance->ClassType(), name) : nullptr;
}

// An empty Stored function means the property is stored. Unlike the accessors below, this reads
// prop without a check, so it must not be null.
bool IsStoredProp(TObject* instance, const TPropInfo* prop)
{
  return !prop->Stored || prop->Stored(*instance);
}

int64_t GetOrdProp(TObject* instance, const TPropInfo* prop)
{
  CheckKind(prop, prop && IsOrdinal(prop->Kind()) && prop->GetOrd);
  return prop->GetOrd(*instance);
}

void SetOrdProp(TObject* instance, const TPropInfo* prop, int64_t value)
{
  // The setters test the kind and not the setter itself, so that a missing setter is reported as
  // read-only instead of as a wrong type.
  CheckKind(prop, prop && IsOrdinal(prop->Kind()));
  if (!prop->SetOrd)
    ReadOnly(prop);
  prop->SetOrd(*instance, value);
}

double GetFloatProp(TObject* instance, const TPropInfo* prop)
{
  CheckKind(prop, prop && prop->GetFloat);
  return prop->GetFloat(*instance);
}

void SetFloatProp(TObject* instance, const TPropInfo* prop, double value)
{
  CheckKind(prop, prop && prop->Kind() == TTypeKind::tkFloat);
  if (!prop->SetFloat)
    ReadOnly(prop);
  prop->SetFloat(*instance, value);
}

AnsiString GetStrProp(TObject* instance, const TPropInfo* prop)
{
  CheckKind(prop, prop && prop->GetStr);
  return prop->GetStr(*instance);
}

void SetStrProp(TObject* instance, const TPropInfo* prop, const AnsiString& value)
{
  // Three kinds carry text, so having a text getter or setter stands in for a test of the kind.
  CheckKind(prop, prop && (prop->GetStr || prop->SetStr));
  if (!prop->SetStr)
    ReadOnly(prop);
  prop->SetStr(*instance, value);
}

TObject* GetObjectProp(TObject* instance, const TPropInfo* prop)
{
  CheckKind(prop, prop && prop->GetObj);
  return prop->GetObj(*instance);
}

void SetObjectProp(TObject* instance, const TPropInfo* prop, TObject* value)
{
  CheckKind(prop, prop && prop->Kind() == TTypeKind::tkClass);
  if (!prop->SetObj)
    ReadOnly(prop);
  prop->SetObj(*instance, value);
}

std::any GetMethodProp(TObject* instance, const TPropInfo* prop)
{
  CheckKind(prop, prop && prop->GetMethod);
  return prop->GetMethod(*instance);
}

void SetMethodProp(TObject* instance, const TPropInfo* prop, const std::any& value)
{
  // This checks only that the property is an event. A std::any holding another function type
  // passes and is refused by the property's own setter with EInvalidCast.
  CheckKind(prop, prop && prop->Kind() == TTypeKind::tkMethod);
  if (!prop->SetMethod)
    ReadOnly(prop);
  prop->SetMethod(*instance, value);
}

AnsiString GetEnumProp(TObject* instance, const TPropInfo* prop)
{
  CheckKind(prop, prop && prop->Kind() == TTypeKind::tkEnumeration);
  return GetEnumName(prop->PropType, GetOrdProp(instance, prop));
}

void SetEnumProp(TObject* instance, const TPropInfo* prop, std::string_view name)
{
  CheckKind(prop, prop && prop->Kind() == TTypeKind::tkEnumeration);
  // The name is resolved before anything is written, so an unknown one leaves the property as it
  // was.
  int value = GetEnumValue(prop->PropType, name);
  if (value < 0)
    throw EPropertyError("Invalid property element: " + AnsiString(name));
  SetOrdProp(instance, prop, value);
}

AnsiString GetSetProp(TObject* instance, const TPropInfo* prop)
{
  CheckKind(prop, prop && prop->Kind() == TTypeKind::tkSet);
  return SetToString(prop->PropType, GetOrdProp(instance, prop));
}

void SetSetProp(TObject* instance, const TPropInfo* prop, std::string_view names)
{
  CheckKind(prop, prop && prop->Kind() == TTypeKind::tkSet);
  // StringToSet runs to its end before SetOrdProp is called, so one bad name in the list means
  // that no member is changed.
  SetOrdProp(instance, prop, StringToSet(prop->PropType, names));
}

AnsiString GetEnumName(const TTypeInfo* type, int64_t value)
{
  // The range is checked on the 64-bit value, before the cast to size_t could turn a negative
  // ordinal into a huge index. Types without names have an empty list and always give an empty
  // string.
  if (!type || value < 0 || value >= static_cast<int64_t>(type->EnumNames.size()))
    return {};
  return type->EnumNames[static_cast<size_t>(value)];
}

int GetEnumValue(const TTypeInfo* type, std::string_view name)
{
  if (!type)
    return -1;
  for (size_t i = 0; i < type->EnumNames.size(); ++i)
    if (SameText(type->EnumNames[i], name))
      return static_cast<int>(i);
  return -1;
}

// With members a, b and c, the value 5 has bits 0 and 2 set and gives "a,c". Bits above 31 are
// ignored, and no brackets are added.
AnsiString SetToString(const TTypeInfo* setType, int64_t value)
{
  AnsiString result;
  const TTypeInfo* members = setType ? setType->CompType : nullptr;
  for (int bit = 0; bit < 32; ++bit) {
    if (!(value & (int64_t{1} << bit)))
      continue;
    if (!result.empty())
      result += ',';
    // A set bit without a member name is written as its number, so it still shows in the text.
    AnsiString name = GetEnumName(members, bit);
    result += name.empty() ? IntToStr(bit) : name;
  }
  return result;
}

// Brackets are optional, names may have spaces around them, and empty pieces are skipped. With
// members a, b and c, "[a, c]" gives 1 | 4 = 5; a repeated name sets the same bit again.
int64_t StringToSet(const TTypeInfo* setType, std::string_view names)
{
  std::string_view text = names;
  if (!text.empty() && text.front() == '[')
    text.remove_prefix(1);
  if (!text.empty() && text.back() == ']')
    text.remove_suffix(1);
  int64_t result = 0;
  while (!text.empty()) {
    size_t comma = text.find(',');
    AnsiString name = Trim(text.substr(0, comma));
    // After the last name the text must become empty to end the loop. npos + 1 would wrap to 0 and
    // yield the same text again.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (name.empty())
      continue;
    int bit = GetEnumValue(setType ? setType->CompType : nullptr, name);
    if (bit < 0 || bit > 31)
      throw EPropertyError("Invalid property element: " + name);
    result |= int64_t{1} << bit;
  }
  return result;
}

// ---- registry ----

namespace {

// Mutex guards Classes. The map does not own the class types it points to.
struct TRegistry {
  std::mutex Mutex;
  std::map<AnsiString, TClass> Classes;  // upper-case name -> class
};

// Created on first use, so classes can be registered from static initialisers in any order.
TRegistry& Registry()
{
  static TRegistry registry;
  return registry;
}

}  // namespace

void RegisterClass(TClass cls)
{
  TRegistry& r = Registry();
  std::lock_guard lock(r.Mutex);
  // On a taken name emplace leaves the old entry alone and returns it, which lets the same class
  // pass and another one raise. Upper-case keys make the lookup ignore case.
  auto [it, inserted] = r.Classes.emplace(UpperCase(cls->ClassName()), cls);
  if (!inserted && it->second != cls)
    throw EFilerError("A class named " + cls->ClassName() + " already exists");
}

// Each class is registered under its own lock. If one raises, those before it stay registered.
void RegisterClasses(std::initializer_list<TClass> classes)
{
  for (TClass cls : classes)
    RegisterClass(cls);
}

void UnRegisterClass(TClass cls)
{
  TRegistry& r = Registry();
  std::lock_guard lock(r.Mutex);
  auto it = r.Classes.find(UpperCase(cls->ClassName()));
  // The entry goes only if it holds this very class, so another class under the same name stays
  // registered.
  if (it != r.Classes.end() && it->second == cls)
    r.Classes.erase(it);
}

TClass GetClass(std::string_view name)
{
  TRegistry& r = Registry();
  std::lock_guard lock(r.Mutex);
  auto it = r.Classes.find(UpperCase(name));
  return it == r.Classes.end() ? nullptr : it->second;
}

TClass FindClass(std::string_view name)
{
  TClass cls = GetClass(name);
  if (!cls)
    throw EClassNotFound("Class " + AnsiString(name) + " not found");
  return cls;
}

}  // namespace ampwise
