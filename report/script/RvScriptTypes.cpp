/*
 * Reads, measures, finalises and writes the symbol table of a script module. A load runs from a
 * scope to its type list, then to its identifier list; factories read a code byte, build the
 * matching class and let its body reader take the rest. Types point to one another and identifiers
 * point to types through bare pointers obtained from a resolver, while the lists own the objects.
 * A type's size, depth and finalisation need are computed once and cached, so it must be complete
 * before they are first asked for. Save methods write fields in the order the loaders read them,
 * and both sides must change together.
 */
#include "report/script/RvScriptTypes.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "report/output/RpDefine.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RpUtils.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"

namespace ampwise {
namespace {

// Reads a fixed four-byte field. Type sizes and the two values of a simple type use this form,
// whereas counts, bounds and references are varints; the two encodings are not interchangeable in
// the stream.
int32_t ReadInt32(TStreamHelper& helper)
{
  uint8_t bytes[4];
  helper.ReadBuf(bytes, 4);
  return static_cast<int32_t>(LoadWord(bytes));
}

void WriteInt32(TStreamHelper& helper, int32_t value)
{
  uint8_t bytes[4];
  StoreWord(bytes, static_cast<uint32_t>(value));
  helper.WriteBuf(bytes, 4);
}

// Takes 64 bits so that callers can add or multiply first and test the result before narrowing it
// to int32_t. Zero and MaxScriptTypeSize itself both pass.
void CheckSize(int64_t size)
{
  if (size < 0 || size > MaxScriptTypeSize)
    RaiseInvalidModule("type size " + IntToStr(size));
}

// Depth 64 is still accepted and 65 is refused. The bound also limits how deep the recursive
// Finalize calls and the parent chains of classes can go.
void CheckDepth(int depth)
{
  if (depth > MaxScriptTypeNesting)
    RaiseInvalidModule("type nesting " + IntToStr(depth));
}

// Class values are 4-byte references: a walk over a value never goes into the instance.
bool WalkedInline(const TBaseType* type)
{
  // A null type gives false, so array elements and members without a type need no test of their
  // own in the callers.
  return type && type->NeedsFinalization() && type->FormCode() != 5;
}

}  // namespace

void RaiseInvalidModule(const AnsiString& what)
{
  throw EReadError("Invalid script module: " + what);
}

// Limits what a bad count can make the loaders reserve. With 300 bytes left, a count of 1000
// records of at least 4 bytes needs 4000 and is refused. The minimum must never exceed the
// smallest real record, or valid streams would fail.
void CheckRecordCount(TStreamHelper& helper, int64_t count, int64_t minimumBytes)
{
  TStream* stream = helper.Stream();
  // A position beyond the end would give a negative remainder, so it is taken as 0 bytes left.
  if (count * minimumBytes > std::max<int64_t>(0, stream->Size() - stream->Position()))
    throw EReadError("Stream read error");
}

int32_t ValueKindSize(uint8_t valueKind)
{
  // Indexed by value kind: vkString (11) gives 4, the width of a string reference, and vkNoStorage
  // (13) gives 0. A new kind needs an entry here, otherwise it falls back to size 0.
  static constexpr int32_t sizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 10, 8, 1, 4, 4, 0};
  return valueKind < std::size(sizes) ? sizes[valueKind] : 0;
}

TBaseType* ReadTypeRef(TTypeHelper& resolver, TStreamHelper& helper)
{
  // The two numbers are read into locals because C++ does not fix the order in which call
  // arguments are evaluated; reading them inside the call could swap module and type.
  const int32_t moduleNumber = helper.ReadVarInt();
  const int32_t typeNumber = helper.ReadVarInt();
  return resolver.GetType(moduleNumber, typeNumber);
}

// A null type leaves both numbers at 0 and is written as the pair (0, 0), without asking the
// resolver.
void WriteTypeRef(TTypeHelper& resolver, TStreamHelper& helper, const TBaseType* type)
{
  int32_t moduleNumber = 0;
  int32_t typeNumber = 0;
  if (type)
    resolver.GetTypeRef(type, moduleNumber, typeNumber);
  helper.WriteVarInt(moduleNumber);
  helper.WriteVarInt(typeNumber);
}

// ---- types -------------------------------------------------------------------------------------

TBaseType* TBaseType::CreateFromStream(TTypeHelper& resolver, TStreamHelper& helper)
{
  const uint8_t form = helper.ReadByte();
  // Holds the object until the end, so that an exception from the body reader or from Finish frees
  // it. The caller owns the pointer that is returned.
  std::unique_ptr<TBaseType> type;
  switch (form) {
  case 0: type = std::make_unique<TSimpleType>(); break;
  case 1: type = std::make_unique<TEnumeratedType>(); break;
  case 2: type = std::make_unique<TArrayType>(); break;
  case 3: type = std::make_unique<TRecordType>(); break;
  case 4: type = std::make_unique<TFuncType>(); break;
  case 5: type = std::make_unique<TClassType>(); break;
  default: RaiseInvalidModule("type form " + IntToStr(form));
  }
  type->FSize = ReadInt32(helper);
  type->FValueKind = helper.ReadByte();
  type->LoadBody(resolver, helper);
  // Finishing here makes a bad size or nesting fail during the load. It must follow LoadBody,
  // which supplies the dimensions, members and references that Compute works from.
  type->Finish();
  return type.release();
}

void TBaseType::SaveToStream(TTypeHelper& resolver, TStreamHelper& helper) const
{
  helper.WriteByte(FFormCode);
  // Writes the stored size, not the computed one. A type read with size 0 is therefore written
  // with 0 again and is measured afresh on the next load.
  WriteInt32(helper, FSize);
  helper.WriteByte(FValueKind);
  SaveBody(resolver, helper);
}

int32_t TBaseType::GetSize() const
{
  Finish();
  return FComputedSize;
}

bool TBaseType::NeedsFinalization() const
{
  Finish();
  return FNeedsFinalization;
}

// Runs Compute at most once with success. The flag is set last, so a Compute that throws leaves
// the type unfinished and the next call tries again. Setters do not reset the flag: changes made
// to the parts afterwards do not reach the cached size, depth or finalisation need.
void TBaseType::Finish() const
{
  if (FFinished)
    return;
  Compute();
  FFinished = true;
}

// Handles a single string slot; arrays and structures override this to reach the slots inside
// them. Storing 0 after the release leaves an empty string instead of a reference that has been
// given up.
void TBaseType::Finalize(uint8_t* address) const
{
  if (FValueKind != vkString)
    return;
  ReleaseScriptString(LoadWord(address));
  StoreWord(address, 0);
}

void TBaseType::Compute() const
{
  CheckSize(FSize);
  FComputedSize = FSize;
  FNeedsFinalization = FValueKind == vkString;
}

void TSimpleType::Compute() const
{
  // A stored size of 0 means the size follows from the kind. A vkString type stored with 0 gets 4
  // and passes the test below, while one stored with 8 is refused.
  const int32_t size = FSize == 0 ? ValueKindSize(FValueKind) : FSize;
  CheckSize(size);
  // A string is a 4-byte reference; any other size would make finalising read past the value.
  if (FValueKind == vkString && size != 4)
    RaiseInvalidModule("string type size " + IntToStr(size));
  FComputedSize = size;
  FNeedsFinalization = FValueKind == vkString;
}

void TSimpleType::LoadBody(TTypeHelper&, TStreamHelper& helper)
{
  Value1 = ReadInt32(helper);
  Value2 = ReadInt32(helper);
}

void TSimpleType::SaveBody(TTypeHelper&, TStreamHelper& helper) const
{
  WriteInt32(helper, Value1);
  WriteInt32(helper, Value2);
}

// A value takes one byte whatever size was stored, and it never needs finalising.
void TEnumeratedType::Compute() const
{
  FComputedSize = 1;
  FNeedsFinalization = false;
}

void TEnumeratedType::LoadBody(TTypeHelper&, TStreamHelper& helper)
{
  Value = helper.ReadByte();
}

void TEnumeratedType::SaveBody(TTypeHelper&, TStreamHelper& helper) const
{
  helper.WriteByte(Value);
}

void TArrayType::AddDimension(int32_t low, int32_t high, TBaseType* indexType)
{
  FDimensions.push_back(TArrayDimension{low, high, indexType});
}

int32_t TArrayType::LowBound(int index) const
{
  return index >= 0 && index < DimensionCount() ? FDimensions[static_cast<size_t>(index)].Low : 0;
}

int32_t TArrayType::HighBound(int index) const
{
  return index >= 0 && index < DimensionCount() ? FDimensions[static_cast<size_t>(index)].High : 0;
}

// Widened before subtracting, because the full int32_t range has 2^32 elements. Bounds 1..3 give 3
// and 1..0 gives 0. An index outside the dimensions gives 1, since both bounds then read as 0.
int64_t TArrayType::ElementCount(int index) const
{
  return static_cast<int64_t>(HighBound(index)) - LowBound(index) + 1;
}

// Multiplies the dimension counts by the element size: bounds 0..9 and 1..3 with 4-byte elements
// give 10 * 3 * 4 = 120 bytes. No dimensions at all means one element. Bounds such as 5..3 give a
// count of -1, which CheckSize refuses.
void TArrayType::Compute() const
{
  int depth = DepthOf(FElementType);
  // Kept in 64 bits and capped after each dimension at 2^31. Both the next count and the element
  // size are below 2^31, so no product can overflow int64_t.
  int64_t elements = 1;
  for (int i = 0; i < DimensionCount(); ++i) {
    const int64_t count = ElementCount(i);
    CheckSize(count);
    // Past the size limit the product only matters for elements of size 0.
    elements = std::min<int64_t>(elements * count, MaxScriptTypeSize + 1);
    depth = std::max(depth, DepthOf(FDimensions[static_cast<size_t>(i)].IndexType));
  }
  FDepth = depth + 1;
  CheckDepth(FDepth);
  const int64_t elementSize = FElementType ? FElementType->GetSize() : 0;
  const int64_t size = elementSize == 0 ? 0 : elements * elementSize;
  CheckSize(size);
  // A stored size that differs from the computed one is refused rather than trusted: the data area
  // and the finalisation walks are laid out by the computed sizes.
  if (FSize != 0 && FSize != size)
    RaiseInvalidModule("array size " + IntToStr(FSize) + " for " + IntToStr(size));
  FComputedSize = static_cast<int32_t>(size);
  // Elements of size 0 occupy nothing, so the count is dropped to 0; Finalize would otherwise loop
  // over a possibly huge number of elements at one address.
  FElements = elementSize == 0 ? 0 : elements;
  FNeedsFinalization = WalkedInline(FElementType);
}

void TArrayType::Finalize(uint8_t* address) const
{
  // This test also covers a missing element type, because WalkedInline is false for null; the
  // pointer can be used below without another check.
  if (!FNeedsFinalization)
    return;
  const int32_t step = FElementType->GetSize();
  for (int64_t i = 0; i < FElements; ++i, address += step)
    FElementType->Finalize(address);
}

void TArrayType::LoadBody(TTypeHelper& resolver, TStreamHelper& helper)
{
  const int32_t count = helper.ReadVarInt();
  // A dimension is four varints, two bounds and a two-part type reference, hence at least 4 bytes.
  CheckRecordCount(helper, count, 4);
  FDimensions.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TArrayDimension dimension;
    dimension.Low = helper.ReadVarInt();
    dimension.High = helper.ReadVarInt();
    dimension.IndexType = ReadTypeRef(resolver, helper);
    FDimensions.push_back(dimension);
  }
  FElementType = ReadTypeRef(resolver, helper);
}

void TArrayType::SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const
{
  helper.WriteVarInt(static_cast<int32_t>(FDimensions.size()));
  for (const TArrayDimension& dimension : FDimensions) {
    helper.WriteVarInt(dimension.Low);
    helper.WriteVarInt(dimension.High);
    WriteTypeRef(resolver, helper, dimension.IndexType);
  }
  WriteTypeRef(resolver, helper, FElementType);
}

// ---- members -----------------------------------------------------------------------------------

TStructureMember* TStructureMember::CreateFromStream(TTypeHelper& resolver, TStructureType* owner, TStreamHelper& helper)
{
  const uint8_t kind = helper.ReadByte();
  std::unique_ptr<TStructureMember> member;
  switch (kind) {
  case 0: member = std::make_unique<TStructureMember>(owner); break;
  case 1: member = std::make_unique<TClassMember>(owner); break;
  case 2: member = std::make_unique<TMethodMember>(owner); break;
  case 3: member = std::make_unique<TPropertyMember>(owner); break;
  default: RaiseInvalidModule("member kind " + IntToStr(kind));
  }
  member->FType = ReadTypeRef(resolver, helper);
  member->LoadBody(helper);
  return member.release();
}

void TStructureMember::SaveToStream(TTypeHelper& resolver, TStreamHelper& helper) const
{
  helper.WriteByte(FMemberKind);
  WriteTypeRef(resolver, helper, FType);
  SaveBody(helper);
}

void TClassMember::LoadBody(TStreamHelper& helper)
{
  Value = helper.ReadByte();
}

void TClassMember::SaveBody(TStreamHelper& helper) const
{
  helper.WriteByte(Value);
}

// The inherited byte comes first, then the method's own. Property members follow the same pattern,
// so a change to the TClassMember body alters the layout of all three kinds.
void TMethodMember::LoadBody(TStreamHelper& helper)
{
  TClassMember::LoadBody(helper);
  MethodValue = helper.ReadByte();
}

void TMethodMember::SaveBody(TStreamHelper& helper) const
{
  TClassMember::SaveBody(helper);
  helper.WriteByte(MethodValue);
}

void TPropertyMember::LoadBody(TStreamHelper& helper)
{
  TClassMember::LoadBody(helper);
  Value1 = helper.ReadVarInt();
  Value2 = helper.ReadVarInt();
}

void TPropertyMember::SaveBody(TStreamHelper& helper) const
{
  TClassMember::SaveBody(helper);
  helper.WriteVarInt(Value1);
  helper.WriteVarInt(Value2);
}

// ---- structures --------------------------------------------------------------------------------

TStructureType::~TStructureType()
{
  for (auto it = FMembers.rbegin(); it != FMembers.rend(); ++it)
    delete it->second;
}

void TStructureType::AddMember(const AnsiString& name, TStructureMember* member)
{
  FMembers.emplace_back(name, member);
}

// The offset is the sum of the sizes before the match, without padding: after members of 4 and 1
// bytes, the third has position 3 and offset 5. Members with no type add 0. Of equal names the
// first wins, since AddMember accepts duplicates.
bool TStructureType::FindMember(const AnsiString& name, int& position, TStructureMember*& member, int32_t& offset) const
{
  int64_t running = 0;
  for (size_t i = 0; i < FMembers.size(); ++i) {
    if (SameTextLocale(FMembers[i].first, name)) {
      position = static_cast<int>(i) + 1;
      member = FMembers[i].second;
      offset = static_cast<int32_t>(running);
      return true;
    }
    const TBaseType* type = FMembers[i].second->MemberType();
    running += type ? type->GetSize() : 0;
  }
  position = 0;
  member = nullptr;
  offset = 0;
  return false;
}

void TStructureType::Finalize(uint8_t* address) const
{
  for (const auto& [offset, type] : FFinalized)
    type->Finalize(address + offset);
}

// Lays the members end to end in declaration order, as FindMember does, and records where values
// with strings begin. Both must use the same layout, or Finalize would release words that are not
// strings.
int64_t TStructureType::FinishMembers() const
{
  int depth = 0;
  int64_t bytes = 0;
  // An earlier attempt may have thrown halfway through; without clearing, a repeat would list the
  // same members twice and release their strings twice.
  FFinalized.clear();
  for (const auto& [name, member] : FMembers) {
    TBaseType* type = member->MemberType();
    depth = std::max(depth, DepthOf(type));
    if (WalkedInline(type))
      FFinalized.emplace_back(static_cast<int32_t>(bytes), type);
    bytes += type ? type->GetSize() : 0;
    // Checked after each member, so the running total still fits int32_t when the next member's
    // offset is taken from it.
    CheckSize(bytes);
  }
  // Takes the larger value because TClassType::Compute has already put the parent's depth plus 1
  // here. With a parent of depth 3 and members of depth 1, the class stays at 4.
  FDepth = std::max(FDepth, depth + 1);
  CheckDepth(FDepth);
  FMemberBytes = bytes;
  FNeedsFinalization = !FFinalized.empty();
  return bytes;
}

void TStructureType::LoadBody(TTypeHelper& resolver, TStreamHelper& helper)
{
  const int32_t count = helper.ReadVarInt();
  CheckRecordCount(helper, count, 4);
  FMembers.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    AnsiString name = helper.ReadString();
    AddMember(name, TStructureMember::CreateFromStream(resolver, this, helper));
  }
}

void TStructureType::SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const
{
  helper.WriteVarInt(static_cast<int32_t>(FMembers.size()));
  for (const auto& [name, member] : FMembers) {
    helper.WriteString(name);
    member->SaveToStream(resolver, helper);
  }
}

void TRecordType::Compute() const
{
  const int64_t size = FinishMembers();
  // A stored size of 0 asks for the computed one. Any other value must equal the sum of the
  // members, since offsets are derived from that sum.
  if (FSize != 0 && FSize != size)
    RaiseInvalidModule("record size " + IntToStr(FSize) + " for " + IntToStr(size));
  FComputedSize = static_cast<int32_t>(size);
}

int32_t TClassType::InstanceSize() const
{
  Finish();
  return FInstanceSize;
}

// Counts the members declared by this class itself; the parent's bytes are not included, and
// GetSize would give only the 4 bytes of the reference.
int64_t TClassType::FinalizeExtent() const
{
  Finish();
  return FMemberBytes;
}

// A member of a derived class hides one of the same name in its parent. The position and offset
// count from the start of the members of the class where the name was found, not from the start of
// the instance. After a miss they hold 0, as set by the last class searched.
bool TClassType::FindMember(const AnsiString& name, int& position, TStructureMember*& member, int32_t& offset) const
{
  // Class chains are at most 64 deep (the nesting limit), so this walk is short.
  for (const TClassType* type = this; type; type = type->FParent) {
    if (type->TStructureType::FindMember(name, position, member, offset))
      return true;
  }
  return false;
}

void TClassType::Compute() const
{
  FDepth = DepthOf(FParent) + 1;
  FinishMembers();
  if (FSize != 0 && FSize != 4)
    RaiseInvalidModule("class size " + IntToStr(FSize));
  FComputedSize = 4;
  // Only -1 asks for a computed instance size; any other value, read or set, is kept. A parent
  // instance of 12 bytes and 8 bytes of own members give 20. FinishMembers must have run first to
  // supply FMemberBytes.
  if (FInstanceSize == -1) {
    const int64_t size = (FParent ? FParent->InstanceSize() : 0) + FMemberBytes;
    CheckSize(size);
    FInstanceSize = static_cast<int32_t>(size);
  }
}

void TClassType::LoadBody(TTypeHelper& resolver, TStreamHelper& helper)
{
  TStructureType::LoadBody(resolver, helper);
  TBaseType* parent = ReadTypeRef(resolver, helper);
  // The static_cast below checks nothing at run time, so the form code has to be tested first. A
  // null parent is valid and marks the top of a chain.
  if (parent && parent->FormCode() != 5)
    RaiseInvalidModule("parent class of form " + IntToStr(parent->FormCode()));
  FParent = static_cast<TClassType*>(parent);
  FNativeClassName = helper.ReadString();
  FInstanceSize = helper.ReadVarInt();
}

void TClassType::SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const
{
  TStructureType::SaveBody(resolver, helper);
  WriteTypeRef(resolver, helper, FParent);
  helper.WriteString(FNativeClassName);
  // Goes through InstanceSize rather than the field, so that a pending -1 is replaced by the
  // computed size before it is written.
  helper.WriteVarInt(InstanceSize());
}

// ---- function types ----------------------------------------------------------------------------

TFuncParam* TFuncType::AddParam(const AnsiString& name, uint8_t mode)
{
  auto param = std::make_unique<TFuncParam>();
  param->Name = name;
  param->Mode = mode;
  FParams.push_back(std::move(param));
  return FParams.back().get();
}

TFuncParam* TFuncType::Param(int index)
{
  return index >= 0 && index < static_cast<int>(FParams.size()) ? FParams[static_cast<size_t>(index)].get() : nullptr;
}

// Parameters and result affect only the depth: a result of depth 1 and a parameter of depth 3 give
// 4. The value size is the stored one, and a stored 0 stays 0.
void TFuncType::Compute() const
{
  CheckSize(FSize);
  int depth = DepthOf(FResult);
  for (const auto& param : FParams)
    depth = std::max(depth, DepthOf(param->Type));
  FDepth = depth + 1;
  CheckDepth(FDepth);
  FComputedSize = FSize;
  // Only a value wide enough for a string reference can hold one.
  FNeedsFinalization = FValueKind == vkString && FSize >= 4;
}

void TFuncType::LoadBody(TTypeHelper& resolver, TStreamHelper& helper)
{
  const int32_t count = helper.ReadVarInt();
  // The stream keeps the low 16 bits of the count; more would not come back.
  if (count > 0xFFFF)
    RaiseInvalidModule("parameter count " + IntToStr(count));
  CheckRecordCount(helper, count, 6);
  FParams.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto param = std::make_unique<TFuncParam>();
    param->Name = helper.ReadString();
    param->Mode = helper.ReadByte();
    param->Type = ReadTypeRef(resolver, helper);
    param->Value1 = helper.ReadVarInt();
    param->Value2 = helper.ReadVarInt();
    FParams.push_back(std::move(param));
  }
  FResult = ReadTypeRef(resolver, helper);
}

void TFuncType::SaveBody(TTypeHelper& resolver, TStreamHelper& helper) const
{
  helper.WriteVarInt(ParamCount());
  for (const auto& param : FParams) {
    helper.WriteString(param->Name);
    helper.WriteByte(param->Mode);
    WriteTypeRef(resolver, helper, param->Type);
    helper.WriteVarInt(param->Value1);
    helper.WriteVarInt(param->Value2);
  }
  WriteTypeRef(resolver, helper, FResult);
}

// ---- identifiers -------------------------------------------------------------------------------

TBaseID* TBaseID::CreateFromStream(TTypeHelper& resolver, TStreamHelper& helper)
{
  const uint8_t kind = helper.ReadByte();
  std::unique_ptr<TBaseID> id;
  switch (kind) {
  case 0: id = std::make_unique<TVarID>(); break;
  case 1: id = std::make_unique<TTypeID>(); break;
  case 2: id = std::make_unique<TConstID>(); break;
  case 3: id = std::make_unique<TFuncID>(); break;
  case 4: id = std::make_unique<TMethodID>(); break;
  case 5: id = std::make_unique<TOpID>(); break;
  default: RaiseInvalidModule("identifier kind " + IntToStr(kind));
  }
  id->FName = helper.ReadString();
  id->FType = ReadTypeRef(resolver, helper);
  id->LoadBody(helper);
  return id.release();
}

// The module number is not written, because it depends on which module did the looking up. A
// loaded identifier starts with 0 until SetModule is called.
void TBaseID::SaveToStream(TTypeHelper& resolver, TStreamHelper& helper) const
{
  helper.WriteByte(FKind);
  helper.WriteString(FName);
  WriteTypeRef(resolver, helper, FType);
  SaveBody(helper);
}

// Keeps a 16-bit copy of the module number beside the offset and address mode. Setting the number
// through this override is what keeps the two in step; neither is part of the stream.
void TVarID::SetModule(int32_t moduleNumber)
{
  TBaseID::SetModule(moduleNumber);
  AddressModule = static_cast<uint16_t>(moduleNumber);
}

void TVarID::LoadBody(TStreamHelper& helper)
{
  Offset = helper.ReadVarInt();
  AddressMode = helper.ReadByte();
}

void TVarID::SaveBody(TStreamHelper& helper) const
{
  helper.WriteVarInt(Offset);
  helper.WriteByte(AddressMode);
}

void TConstID::LoadBody(TStreamHelper& helper)
{
  const int32_t size = helper.ReadVarInt();
  // The size is compared with what is left of the stream before the buffer is allocated.
  CheckRecordCount(helper, size, 1);
  Data.resize(static_cast<size_t>(size));
  helper.ReadBuf(Data.data(), size);
}

void TConstID::SaveBody(TStreamHelper& helper) const
{
  helper.WriteVarInt(static_cast<int32_t>(Data.size()));
  helper.WriteBuf(Data.data(), static_cast<int64_t>(Data.size()));
}

void TFuncID::LoadBody(TStreamHelper& helper)
{
  // The entry position comes first in the stream, the reverse of the order in which the class
  // declares the two fields. TMethodID shares this body.
  EntryPosition = helper.ReadVarInt();
  Code2 = helper.ReadVarInt();
}

void TFuncID::SaveBody(TStreamHelper& helper) const
{
  helper.WriteVarInt(EntryPosition);
  helper.WriteVarInt(Code2);
}

void TOpID::LoadBody(TStreamHelper& helper)
{
  OperatorCode = helper.ReadByte();
}

void TOpID::SaveBody(TStreamHelper& helper) const
{
  helper.WriteByte(OperatorCode);
}

// ---- lists -------------------------------------------------------------------------------------

TBaseID* TIDManager::Find(const AnsiString& name)
{
  int low = 0;
  int high = Count() - 1;
  FInsertPosition = 0;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    FInsertPosition = middle;
    const int order = AnsiCompareText(FItems[static_cast<size_t>(middle)]->Name(), name);
    if (order == 0)
      return FItems[static_cast<size_t>(middle)];
    if (order < 0) {
      low = middle + 1;
      FInsertPosition = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return nullptr;
}

// Takes ownership in either case: after a null result the identifier has been freed and must not
// be used. The Find call is needed for more than the duplicate test, as it sets the position for
// the insertion.
TBaseID* TIDManager::Add(TBaseID* id)
{
  if (Find(id->Name())) {
    delete id;
    return nullptr;
  }
  FItems.insert(FItems.begin() + FInsertPosition, id);
  return id;
}

void TIDManager::LoadFromStream(TStreamHelper& helper)
{
  const int32_t count = helper.ReadVarInt();
  CheckRecordCount(helper, count, 4);
  // Entries are read completely before the list is touched. If a record fails, those already read
  // are freed and the list stays as it was.
  std::vector<std::unique_ptr<TBaseID>> read;
  read.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    read.emplace_back(TBaseID::CreateFromStream(*FResolver, helper));
  // A list that already has entries takes the new ones singly, so an existing name wins over one
  // from the stream.
  if (!FItems.empty()) {
    for (auto& id : read)
      Add(id.release());
    return;
  }
  // One sort instead of one insertion per entry: a stable sort keeps equal names in stream order,
  // so the first of them stays, as adding them one by one would keep it.
  std::stable_sort(read.begin(), read.end(),
                   [](const auto& a, const auto& b) { return AnsiCompareText(a->Name(), b->Name()) < 0; });
  // With the room reserved, push_back cannot fail to allocate after release() has given up
  // ownership, which would leak the identifier.
  FItems.reserve(read.size());
  for (auto& id : read) {
    // Equal names are neighbours after the sort, so comparing with the last kept entry finds every
    // duplicate.
    if (!FItems.empty() && AnsiCompareText(FItems.back()->Name(), id->Name()) == 0)
      continue;  // the unique_ptr frees the later duplicate
    FItems.push_back(id.release());
  }
}

void TIDManager::SaveToStream(TStreamHelper& helper) const
{
  helper.WriteVarInt(Count());
  for (const TBaseID* id : FItems)
    id->SaveToStream(*FResolver, helper);
}

void TIDManager::Clear()
{
  while (!FItems.empty()) {
    delete FItems.back();
    FItems.pop_back();
  }
  FInsertPosition = 0;
}

// Takes ownership and assigns numbers from 1, leaving 0 for no type. Type number n therefore sits
// at index n - 1, which is the index GetType expects.
TBaseType* TTypeManager::Add(TBaseType* type)
{
  if (!type->OwnerModule())
    type->SetOwnerModule(FOwner);
  type->SetTypeNumber(Count() + 1);
  FItems.push_back(type);
  return type;
}

TBaseType* TTypeManager::GetType(int index) const
{
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FItems[static_cast<size_t>(index)];
}

// Each type is added before the next record is read, so a record can refer to types earlier in the
// stream. If a later record fails, the types already added stay in the list, unlike in the
// identifier list.
void TTypeManager::LoadFromStream(TStreamHelper& helper)
{
  const int32_t count = helper.ReadVarInt();
  CheckRecordCount(helper, count, 6);
  FItems.reserve(FItems.size() + static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    Add(TBaseType::CreateFromStream(*FResolver, helper));
}

void TTypeManager::SaveToStream(TStreamHelper& helper) const
{
  helper.WriteVarInt(Count());
  for (const TBaseType* type : FItems)
    type->SaveToStream(*FResolver, helper);
}

void TTypeManager::Clear()
{
  while (!FItems.empty()) {
    delete FItems.back();
    FItems.pop_back();
  }
}

// The owner, resolver and parent are borrowed and must outlive their use here. FIDs is declared
// after FTypes and so is destroyed first, while the types its entries point to still exist.
TScopeManager::TScopeManager(TRCPUModule* owner, TTypeHelper* resolver, TScopeManager* parent)
    : FOwner(owner), FParent(parent), FTypes(owner, resolver), FIDs(resolver)
{
}

// Types must come first, since the identifier records refer to them by number. The data size is
// not in the stream and has to be set separately.
void TScopeManager::LoadFromStream(TStreamHelper& helper)
{
  FTypes.LoadFromStream(helper);
  FIDs.LoadFromStream(helper);
}

void TScopeManager::SaveToStream(TStreamHelper& helper) const
{
  // Tested before the first write, so a refused save leaves the stream untouched.
  if (FParent)
    RaiseCompilerError(Translate("Cannot save a nested module state."));
  FTypes.SaveToStream(helper);
  FIDs.SaveToStream(helper);
}

// The nearest scope wins, so a name in a nested scope hides the same name further out. Null means
// that no scope in the chain has it.
TBaseID* TScopeManager::FindID(const AnsiString& name)
{
  for (TScopeManager* scope = this; scope; scope = scope->FParent) {
    if (TBaseID* id = scope->FIDs.Find(name))
      return id;
  }
  return nullptr;
}

}  // namespace ampwise
