// The symbol table of a compiled script module: its types, its named identifiers, the lists that
// hold them, the scope that joins the two, and their byte form in a module stream.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"

namespace ampwise {

class TStreamHelper;
class TRCPUModule;
class TBaseType;
class TStructureType;

// Limits every reader of module streams holds to; each is refused with a clear error.
constexpr int MaxScriptTypeNesting = 64;
constexpr int64_t MaxScriptTypeSize = 0x7FFFFFFF;

// Raises EReadError "Invalid script module: " followed by `what`.
[[noreturn]] void RaiseInvalidModule(const AnsiString& what);
// A count of records that each take at least `minimumBytes` must fit in what is left of the
// stream; otherwise "Stream read error" before anything is allocated for them.
void CheckRecordCount(TStreamHelper& helper, int64_t count, int64_t minimumBytes);

// Value kinds of a type (the first byte after its size in the stream).
enum TScriptValueKind : uint8_t {
  vkString = 11,
  vkNoStorage = 13,
};
// The size a simple type of this kind takes when its stored size is 0; 0 above 13.
int32_t ValueKindSize(uint8_t valueKind);

// Resolves the (module number, type number) pairs of a stream: (0, 0) is no type, module 0 the
// module itself, n its import n; type numbers count from 1.
class TTypeHelper {
public:
  virtual ~TTypeHelper() = default;
  virtual TBaseType* GetType(int32_t moduleNumber, int32_t typeNumber) = 0;
  virtual void GetTypeRef(const TBaseType* type, int32_t& moduleNumber, int32_t& typeNumber) = 0;
};

// Reads and writes one type reference (two varints).
TBaseType* ReadTypeRef(TTypeHelper& resolver, TStreamHelper& helper);
void WriteTypeRef(TTypeHelper& resolver, TStreamHelper& helper, const TBaseType* type);

// ---- types -------------------------------------------------------------------------------------

// A script type. Sizes and finalisation needs are fixed when the type is read or finished (the
// types it names exist already), so nothing walks a chain of types later.
class TBaseType : public TObject {
public:
  AnsiString ClassName() const override { return "TBaseType"; }

  // Reads one type record: the form code picks the class. Unknown forms, sizes out of range and
  // nesting beyond 64 raise EReadError "Invalid script module: ...".
  static TBaseType* CreateFromStream(TTypeHelper& resolver, TStreamHelper& helper);
  virtual void SaveToStream(TTypeHelper& resolver, TStreamHelper& helper) const;

  // The byte size of a value of the type (the stored size stays as it was read).
  int32_t GetSize() const;
  // True when a value holds strings that Finalize must release.
  bool NeedsFinalization() const;
  // Releases the strings of the value at `address`, which holds FinalizeExtent() bytes, and sets
  // them to the empty string.
  virtual void Finalize(uint8_t* address) const;
  // Bytes that Finalize walks: the size, or the members of a class instance.
  virtual int64_t FinalizeExtent() const { return GetSize(); }

  uint8_t ValueKind() const { return FValueKind; }
  void SetValueKind(uint8_t value) { FValueKind = value; }
  uint8_t FormCode() const { return FFormCode; }
  int32_t StoredSize() const { return FSize; }
  void SetStoredSize(int32_t value) { FSize = value; }
  TRCPUModule* OwnerModule() const { return FOwnerModule; }
  void SetOwnerModule(TRCPUModule* module) { FOwnerModule = module; }
  int32_t TypeNumber() const { return FTypeNumber; }
  void SetTypeNumber(int32_t value) { FTypeNumber = value; }
  // Levels of types below and including this one.
  int Depth() const
  {
    Finish();
    return FDepth;
  }

  // Fixes size, finalisation need and depth from the parts (the named types are finished first);
  // EReadError when out of range. Types read from a stream are finished as they are read.
  void Finish() const;

protected:
  virtual void Compute() const;
  explicit TBaseType(uint8_t formCode) : FFormCode(formCode) {}
  virtual void LoadBody(TTypeHelper& resolver, TStreamHelper& helper) {}
  virtual void SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const {}
  // Depth of a named type; 0 for none.
  static int DepthOf(const TBaseType* type) { return type ? type->Depth() : 0; }

  uint8_t FValueKind = 0;
  uint8_t FFormCode;
  int32_t FSize = 0;
  TRCPUModule* FOwnerModule = nullptr;
  int32_t FTypeNumber = 0;
  mutable int32_t FComputedSize = 0;
  mutable int FDepth = 1;
  mutable bool FNeedsFinalization = false;
  mutable bool FFinished = false;
};

class TSimpleType : public TBaseType {
public:
  TSimpleType() : TBaseType(0) {}
  AnsiString ClassName() const override { return "TSimpleType"; }
  int32_t Value1 = 0;
  int32_t Value2 = 0;
  void Compute() const override;

protected:
  void LoadBody(TTypeHelper& resolver, TStreamHelper& helper) override;
  void SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const override;
};

class TEnumeratedType : public TBaseType {
public:
  TEnumeratedType() : TBaseType(1) {}
  AnsiString ClassName() const override { return "TEnumeratedType"; }
  uint8_t Value = 0;
  void Compute() const override;

protected:
  void LoadBody(TTypeHelper& resolver, TStreamHelper& helper) override;
  void SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const override;
};

struct TArrayDimension {
  int32_t Low = 0;
  int32_t High = 0;
  TBaseType* IndexType = nullptr;
};

class TArrayType : public TBaseType {
public:
  TArrayType() : TBaseType(2) {}
  AnsiString ClassName() const override { return "TArrayType"; }

  void AddDimension(int32_t low, int32_t high, TBaseType* indexType = nullptr);
  int DimensionCount() const { return static_cast<int>(FDimensions.size()); }
  // 0 for an index outside the dimensions.
  int32_t LowBound(int index) const;
  int32_t HighBound(int index) const;
  // High - low + 1, in 64 bits (an empty dimension gives 0).
  int64_t ElementCount(int index) const;
  TBaseType* ElementType() const { return FElementType; }
  void SetElementType(TBaseType* type) { FElementType = type; }

  void Compute() const override;
  void Finalize(uint8_t* address) const override;

protected:
  void LoadBody(TTypeHelper& resolver, TStreamHelper& helper) override;
  void SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const override;

private:
  std::vector<TArrayDimension> FDimensions;
  TBaseType* FElementType = nullptr;
  mutable int64_t FElements = 0;
};

// A member of a record or class: kind 0 plain, 1 class member (one byte), 2 method (two bytes),
// 3 property (two values).
class TStructureMember : public TObject {
public:
  AnsiString ClassName() const override { return "TStructureMember"; }
  static TStructureMember* CreateFromStream(TTypeHelper& resolver, TStructureType* owner, TStreamHelper& helper);
  virtual void SaveToStream(TTypeHelper& resolver, TStreamHelper& helper) const;

  uint8_t MemberKind() const { return FMemberKind; }
  TBaseType* MemberType() const { return FType; }
  void SetMemberType(TBaseType* type) { FType = type; }
  TStructureType* Owner() const { return FOwner; }

  explicit TStructureMember(TStructureType* owner, uint8_t kind = 0) : FMemberKind(kind), FOwner(owner) {}

protected:
  virtual void LoadBody(TStreamHelper& helper) {}
  virtual void SaveBody(TStreamHelper& helper) const {}

  uint8_t FMemberKind;
  TBaseType* FType = nullptr;
  TStructureType* FOwner;
};

class TClassMember : public TStructureMember {
public:
  explicit TClassMember(TStructureType* owner, uint8_t kind = 1) : TStructureMember(owner, kind) {}
  AnsiString ClassName() const override { return "TClassMember"; }
  uint8_t Value = 0;

protected:
  void LoadBody(TStreamHelper& helper) override;
  void SaveBody(TStreamHelper& helper) const override;
};

class TMethodMember : public TClassMember {
public:
  explicit TMethodMember(TStructureType* owner) : TClassMember(owner, 2) {}
  AnsiString ClassName() const override { return "TMethodMember"; }
  uint8_t MethodValue = 0;

protected:
  void LoadBody(TStreamHelper& helper) override;
  void SaveBody(TStreamHelper& helper) const override;
};

class TPropertyMember : public TClassMember {
public:
  explicit TPropertyMember(TStructureType* owner) : TClassMember(owner, 3) {}
  AnsiString ClassName() const override { return "TPropertyMember"; }
  int32_t Value1 = 0;
  int32_t Value2 = 0;

protected:
  void LoadBody(TStreamHelper& helper) override;
  void SaveBody(TStreamHelper& helper) const override;
};

// Records and classes: members in declaration order, lying end to end.
class TStructureType : public TBaseType {
public:
  ~TStructureType() override;

  // Appends a member (owned) under `name`.
  void AddMember(const AnsiString& name, TStructureMember* member);
  int MemberCount() const { return static_cast<int>(FMembers.size()); }
  const AnsiString& MemberName(int index) const { return FMembers[static_cast<size_t>(index)].first; }
  TStructureMember* Member(int index) const { return FMembers[static_cast<size_t>(index)].second; }

  // The first member named `name` (ignoring case; empty matches only empty): its position from 1,
  // the member and its byte offset from the start of the members. False, 0, nil, 0 otherwise.
  virtual bool FindMember(const AnsiString& name, int& position, TStructureMember*& member, int32_t& offset) const;

  void Finalize(uint8_t* address) const override;

protected:
  explicit TStructureType(uint8_t formCode) : TBaseType(formCode) {}
  void LoadBody(TTypeHelper& resolver, TStreamHelper& helper) override;
  void SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const override;
  // Sums the members' sizes, notes the ones to finalise and the depth; EReadError past the limits.
  int64_t FinishMembers() const;

  std::vector<std::pair<AnsiString, TStructureMember*>> FMembers;
  // Members whose values Finalize walks (offset, type); class-typed members are references and
  // are not walked.
  mutable std::vector<std::pair<int32_t, const TBaseType*>> FFinalized;
  mutable int64_t FMemberBytes = 0;
};

class TRecordType : public TStructureType {
public:
  TRecordType() : TStructureType(3) {}
  AnsiString ClassName() const override { return "TRecordType"; }
  void Compute() const override;
};

class TClassType : public TStructureType {
public:
  TClassType() : TStructureType(5) {}
  AnsiString ClassName() const override { return "TClassType"; }

  // The parent's instance size (0 without one) plus the members' sizes, when not yet known (-1).
  int32_t InstanceSize() const;
  void SetInstanceSize(int32_t value) { FInstanceSize = value; }
  TClassType* ParentClass() const { return FParent; }
  void SetParentClass(TClassType* parent) { FParent = parent; }
  const AnsiString& NativeClassName() const { return FNativeClassName; }
  void SetNativeClassName(const AnsiString& name) { FNativeClassName = name; }

  // Own members first, then the parent's, up the chain.
  bool FindMember(const AnsiString& name, int& position, TStructureMember*& member, int32_t& offset) const override;
  void Compute() const override;
  int64_t FinalizeExtent() const override;

protected:
  void LoadBody(TTypeHelper& resolver, TStreamHelper& helper) override;
  void SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const override;

private:
  mutable int32_t FInstanceSize = -1;
  TClassType* FParent = nullptr;
  AnsiString FNativeClassName;
};

struct TFuncParam {
  AnsiString Name;
  TBaseType* Type = nullptr;
  uint8_t Mode = 0;
  int32_t Value1 = 0;
  int32_t Value2 = 0;
};

class TFuncType : public TBaseType {
public:
  TFuncType() : TBaseType(4) {}
  AnsiString ClassName() const override { return "TFuncType"; }

  // Appends a parameter with no type and both values 0.
  TFuncParam* AddParam(const AnsiString& name, uint8_t mode);
  // Nil outside the list.
  TFuncParam* Param(int index);
  uint16_t ParamCount() const { return static_cast<uint16_t>(FParams.size()); }
  TBaseType* ResultType() const { return FResult; }
  void SetResultType(TBaseType* type) { FResult = type; }
  void Compute() const override;

protected:
  void LoadBody(TTypeHelper& resolver, TStreamHelper& helper) override;
  void SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const override;

private:
  std::vector<std::unique_ptr<TFuncParam>> FParams;
  TBaseType* FResult = nullptr;
};

// ---- identifiers -------------------------------------------------------------------------------

// A named entry of a scope. The module number says where it lives as seen from the module that
// looked it up last: 0 that module, n its import n.
class TBaseID : public TObject {
public:
  AnsiString ClassName() const override { return "TBaseID"; }
  // Reads one identifier record; the kind code picks the class (EReadError beyond 5).
  static TBaseID* CreateFromStream(TTypeHelper& resolver, TStreamHelper& helper);
  virtual void SaveToStream(TTypeHelper& resolver, TStreamHelper& helper) const;
  virtual void SetModule(int32_t moduleNumber) { FModule = moduleNumber; }

  TBaseType* Type() const { return FType; }
  void SetType(TBaseType* type) { FType = type; }
  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& name) { FName = name; }
  uint8_t Kind() const { return FKind; }
  int32_t Module() const { return FModule; }

protected:
  explicit TBaseID(uint8_t kind) : FKind(kind) {}
  virtual void LoadBody(TStreamHelper& helper) {}
  virtual void SaveBody(TStreamHelper& helper) const {}

  TBaseType* FType = nullptr;
  AnsiString FName;
  uint8_t FKind;
  int32_t FModule = 0;
};

class TVarID : public TBaseID {
public:
  TVarID() : TBaseID(0) {}
  AnsiString ClassName() const override { return "TVarID"; }
  void SetModule(int32_t moduleNumber) override;
  uint8_t AddressMode = 0;
  uint16_t AddressModule = 0;
  int32_t Offset = 0;

protected:
  void LoadBody(TStreamHelper& helper) override;
  void SaveBody(TStreamHelper& helper) const override;
};

class TTypeID : public TBaseID {
public:
  TTypeID() : TBaseID(1) {}
  AnsiString ClassName() const override { return "TTypeID"; }
};

class TConstID : public TBaseID {
public:
  TConstID() : TBaseID(2) {}
  AnsiString ClassName() const override { return "TConstID"; }
  std::vector<uint8_t> Data;

protected:
  void LoadBody(TStreamHelper& helper) override;
  void SaveBody(TStreamHelper& helper) const override;
};

class TFuncID : public TBaseID {
public:
  TFuncID() : TBaseID(3) {}
  AnsiString ClassName() const override { return "TFuncID"; }
  int32_t Code2 = 0;
  int32_t EntryPosition = 0;

protected:
  explicit TFuncID(uint8_t kind) : TBaseID(kind) {}
  void LoadBody(TStreamHelper& helper) override;
  void SaveBody(TStreamHelper& helper) const override;
};

class TMethodID : public TFuncID {
public:
  TMethodID() : TFuncID(4) {}
  AnsiString ClassName() const override { return "TMethodID"; }
};

class TOpID : public TBaseID {
public:
  TOpID() : TBaseID(5) {}
  AnsiString ClassName() const override { return "TOpID"; }
  uint8_t OperatorCode = 0;

protected:
  void LoadBody(TStreamHelper& helper) override;
  void SaveBody(TStreamHelper& helper) const override;
};

// ---- lists -------------------------------------------------------------------------------------

// The identifiers of one scope, owned and sorted by name (ignoring case in the user's locale).
class TIDManager : public TObject {
public:
  explicit TIDManager(TTypeHelper* resolver) : FResolver(resolver) {}
  ~TIDManager() override { Clear(); }
  AnsiString ClassName() const override { return "TIDManager"; }

  // Binary search; leaves the insertion position for Add.
  TBaseID* Find(const AnsiString& name);
  // Inserts `id` and returns it; frees it and returns nil when the name is present already.
  TBaseID* Add(TBaseID* id);
  void LoadFromStream(TStreamHelper& helper);
  void SaveToStream(TStreamHelper& helper) const;
  // Frees the entries, last first.
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TBaseID* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  int InsertPosition() const { return FInsertPosition; }

private:
  TTypeHelper* FResolver;
  std::vector<TBaseID*> FItems;
  int FInsertPosition = 0;
};

// The types of one module in declaration order, owned.
class TTypeManager : public TObject {
public:
  TTypeManager(TRCPUModule* owner, TTypeHelper* resolver) : FOwner(owner), FResolver(resolver) {}
  ~TTypeManager() override { Clear(); }
  AnsiString ClassName() const override { return "TTypeManager"; }

  // Sets the owner module when the type has none, numbers it count + 1 and appends it.
  TBaseType* Add(TBaseType* type);
  // Index from 0; EListError "List index out of bounds (<index>)" outside.
  TBaseType* GetType(int index) const;
  void LoadFromStream(TStreamHelper& helper);
  void SaveToStream(TStreamHelper& helper) const;
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  TRCPUModule* FOwner;
  TTypeHelper* FResolver;
  std::vector<TBaseType*> FItems;
};

// One scope: the types and identifiers of a module (or a nested scope of the compiler).
class TScopeManager : public TObject {
public:
  TScopeManager(TRCPUModule* owner, TTypeHelper* resolver, TScopeManager* parent = nullptr);
  AnsiString ClassName() const override { return "TScopeManager"; }

  void LoadFromStream(TStreamHelper& helper);
  // Types, then identifiers. A nested scope raises EDedaCompiler "Cannot save a nested module
  // state." (translated) and writes nothing.
  void SaveToStream(TStreamHelper& helper) const;
  // This scope's identifiers, then the parent's, up the chain.
  TBaseID* FindID(const AnsiString& name);

  int32_t DataSize() const { return FDataSize; }
  void SetDataSize(int32_t value) { FDataSize = value; }
  TRCPUModule* OwnerModule() const { return FOwner; }
  TScopeManager* Parent() const { return FParent; }
  TTypeManager& Types() { return FTypes; }
  TIDManager& IDs() { return FIDs; }

private:
  int32_t FDataSize = 0;
  TRCPUModule* FOwner;
  TScopeManager* FParent;
  TTypeManager FTypes;
  TIDManager FIDs;
};

}  // namespace ampwise
