// Writes compiled script module streams field by field, independently of the module's own writer,
// and gives the listing that tests/tools/rvc_decode.py prints for them. Free of GoogleTest: the
// fuzz seed generators use it too.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Streams.h"
#include "report/project/RpStreamHelper.h"

namespace ampwise::test {

// A type reference: module number (0 the module itself, n import n) and type number from 1.
struct TypeRef {
  int32_t Module = 0;
  int32_t Number = 0;
};

// Kind decides what follows Type in the stream: 0 adds nothing, 1 adds Byte, 2 adds Byte and
// Byte2, 3 adds Byte, Value1 and Value2. A field set for a kind that does not carry it is silently
// left out of both the stream and the listing.
struct MemberSpec {
  std::string Name{};
  uint8_t Kind = 0;  // 0 plain, 1 class member, 2 method, 3 property
  TypeRef Type{};
  uint8_t Byte = 0;
  uint8_t Byte2 = 0;
  int32_t Value1 = 0;
  int32_t Value2 = 0;
};

struct DimensionSpec {
  int32_t Low = 0;
  int32_t High = 0;
  TypeRef Index{};
};

struct ParamSpec {
  std::string Name{};
  uint8_t Mode = 0;
  TypeRef Type{};
  int32_t Value1 = 0;
  int32_t Value2 = 0;
};

// One flat record serves every form, and Form picks the fields used after Size and Kind: 0 takes
// Value1 and Value2, 1 Byte, 2 Dimensions and Element, 3 Members, 4 Params and Result, 5 Members,
// Parent, NativeName and InstanceSize. The rest are ignored, so a test fills in just those of its
// form.
struct TypeSpec {
  uint8_t Form = 0;
  int32_t Size = 0;
  uint8_t Kind = 0;
  int32_t Value1 = 0;  // simple
  int32_t Value2 = 0;
  uint8_t Byte = 0;    // enumerated
  std::vector<DimensionSpec> Dimensions{};
  TypeRef Element{};
  std::vector<MemberSpec> Members{};  // record, class
  std::vector<ParamSpec> Params{};    // function
  TypeRef Result{};
  TypeRef Parent{};                   // class
  std::string NativeName{};
  int32_t InstanceSize = 0;
};

// Kind picks what follows the name and type: 0 takes Offset and Mode, 2 Data, 3 and 4 Entry and
// Code2, 5 Operator. Other kinds, 1 among them, end after the type.
struct IdSpec {
  uint8_t Kind = 0;
  std::string Name{};
  TypeRef Type{};
  int32_t Offset = 0;  // variable
  uint8_t Mode = 2;
  std::string Data{};    // constant
  int32_t Entry = 0;   // function, method
  int32_t Code2 = 0;
  uint8_t Operator = 0;
};

// Fill the public fields, directly or through the helpers, then call Bytes() for the stream and
// Listing() for the text expected from it. Nothing is validated, so inconsistent modules can be
// written as well. Each Write function has a List counterpart with the same order and the same
// conditions; a change to one must be made in the other, or the listing no longer describes the
// bytes.
class ModuleBuilder {
public:
  explicit ModuleBuilder(std::string name = "Module1") : Name(std::move(name)) {}

  std::string Name;
  uint8_t Format = 0x1A;
  uint16_t Header1 = 100;
  uint16_t Header2 = 1;
  double Created = 0;
  std::vector<std::string> Imports;
  std::vector<TypeSpec> Types;
  std::vector<IdSpec> Ids;
  int32_t DataSize = 0;
  std::string Code;
  int32_t StackSize = 16384;
  int32_t Entry = 0;
  int32_t Value3 = 0;
  int32_t Value4 = 0;
  // Pairs of name and offset, the same element type as ScriptAsm::Fixups, so an assembled
  // program's list can be assigned here beside its code.
  std::vector<std::pair<std::string, int32_t>> Fixups;

  // Appends a type and returns its reference in this module.
  TypeRef AddType(TypeSpec type)
  {
    Types.push_back(std::move(type));
    // The size after the append is the 1-based number: the first type gets 0:1, the second 0:2.
    // References are plain positions, so inserting or removing an earlier entry of Types makes
    // those already handed out point at another type.
    return TypeRef{0, static_cast<int32_t>(Types.size())};
  }
  // Form keeps its default 0, so the type goes out with Value1 and Value2 as zeros.
  TypeRef Simple(uint8_t kind, int32_t size = 0)
  {
    TypeSpec type;
    type.Kind = kind;
    type.Size = size;
    return AddType(type);
  }
  // Returns the builder for chaining, where AddType returns a reference for later ids and types to
  // use.
  ModuleBuilder& Id(IdSpec id)
  {
    Ids.push_back(std::move(id));
    return *this;
  }
  // Relies on the IdSpec defaults Kind 0 and Mode 2; an id with another mode has to go through
  // Id().
  ModuleBuilder& Var(const std::string& name, TypeRef type, int32_t offset)
  {
    IdSpec id;
    id.Name = name;
    id.Type = type;
    id.Offset = offset;
    return Id(id);
  }

  std::string Bytes() const
  {
    TMemoryStream stream;
    TStreamHelper h(&stream);
    h.WriteString(Name);
    h.WriteByte(Format);
    WriteLE(h, Header1, 2);
    WriteLE(h, Header2, 2);
    uint64_t bits;
    // Copies the bit pattern of the double; a cast would convert the number and lose its fraction.
    std::memcpy(&bits, &Created, 8);
    WriteLE(h, bits, 8);
    // Each list is preceded by its element count, and the order of the sections from here on is
    // the format itself.
    h.WriteVarInt(static_cast<int32_t>(Imports.size()));
    for (const std::string& import : Imports)
      h.WriteString(import);
    h.WriteVarInt(static_cast<int32_t>(Types.size()));
    for (const TypeSpec& type : Types)
      WriteType(h, type);
    h.WriteVarInt(static_cast<int32_t>(Ids.size()));
    for (const IdSpec& id : Ids)
      WriteId(h, id);
    h.WriteVarInt(DataSize);
    h.WriteVarInt(static_cast<int32_t>(Code.size()));
    // The length goes first and the bytes follow raw, so code may contain zero bytes.
    h.WriteBuf(Code.data(), static_cast<int64_t>(Code.size()));
    h.WriteVarInt(StackSize);
    h.WriteVarInt(Entry);
    h.WriteVarInt(Value3);
    h.WriteVarInt(Value4);
    h.WriteVarInt(static_cast<int32_t>(Fixups.size()));
    for (const auto& [name, offset] : Fixups) {
      h.WriteString(name);
      h.WriteVarInt(offset);
    }
    std::string bytes(static_cast<size_t>(stream.Size()), '\0');
    // Writing leaves the position at the end of the stream; without going back to 0 the read would
    // find nothing to copy.
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), stream.Size());
    return bytes;
  }

  // The listing rvc_decode.py prints for Bytes(), one field per line. With `code` given, that code
  // is listed instead of Code (a writer zeroes the fixup slots).
  std::string Listing() const { return Listing(Code); }
  // Replaces the code line alone: the fixups and all other fields still come from the builder.
  std::string Listing(const std::string& code) const
  {
    std::string out;
    out += "name " + Name + "\n";
    out += "format " + std::to_string(Format) + "\n";
    out += "header " + std::to_string(Header1) + " " + std::to_string(Header2) + "\n";
    uint64_t bits;
    std::memcpy(&bits, &Created, 8);
    // Prints the double's bytes in memory order, which equals the low-byte-first order of the
    // stream on a little-endian host: 1.0 gives 000000000000f03f.
    out += "created " + Hex(std::string(reinterpret_cast<const char*>(&bits), 8)) + "\n";
    out += "imports " + std::to_string(Imports.size()) + "\n";
    for (const std::string& import : Imports)
      out += "import [" + import + "]\n";
    out += "types " + std::to_string(Types.size()) + "\n";
    int number = 0;
    // Numbers are incremented before use, so they start at 1 and match TypeRef::Number.
    for (const TypeSpec& type : Types)
      ListType(out, ++number, type);
    out += "ids " + std::to_string(Ids.size()) + "\n";
    for (const IdSpec& id : Ids)
      ListId(out, id);
    out += "data " + std::to_string(DataSize) + "\n";
    out += "code " + Hex(code) + "\n";
    out += "stack " + std::to_string(StackSize) + "\n";
    out += "entry " + std::to_string(Entry) + "\n";
    out += "values " + std::to_string(Value3) + " " + std::to_string(Value4) + "\n";
    out += "fixups " + std::to_string(Fixups.size()) + "\n";
    for (const auto& [name, offset] : Fixups)
      out += "fixup " + name + " " + std::to_string(offset) + "\n";
    return out;
  }

  // Two lower-case digits per byte: the bytes 15 and 160 give "0fa0". Empty input gives "-", so
  // the field is still present on its line.
  static std::string Hex(const std::string& bytes)
  {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, because a negative char would shift to a negative index into the digits.
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
  }

private:
  // Writes the low `count` bytes of the value, lowest first: 100 in two bytes is 64 00 in hex. The
  // count must not exceed 8, the size of the local buffer.
  static void WriteLE(TStreamHelper& h, uint64_t value, int count)
  {
    uint8_t bytes[8];
    for (int i = 0; i < count; ++i)
      bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    h.WriteBuf(bytes, count);
  }
  static void WriteRef(TStreamHelper& h, TypeRef ref)
  {
    h.WriteVarInt(ref.Module);
    h.WriteVarInt(ref.Number);
  }
  static std::string Ref(TypeRef ref) { return std::to_string(ref.Module) + ":" + std::to_string(ref.Number); }

  // Shared by forms 3 and 5; in form 5 the parent, native name and instance size come after the
  // members.
  static void WriteMembers(TStreamHelper& h, const TypeSpec& type)
  {
    h.WriteVarInt(static_cast<int32_t>(type.Members.size()));
    for (const MemberSpec& member : type.Members) {
      h.WriteString(member.Name);
      h.WriteByte(member.Kind);
      WriteRef(h, member.Type);
      // The conditions add up: kind 2 passes this one and the next, kind 3 this one and the last.
      if (member.Kind >= 1)
        h.WriteByte(member.Byte);
      if (member.Kind == 2)
        h.WriteByte(member.Byte2);
      if (member.Kind == 3) {
        h.WriteVarInt(member.Value1);
        h.WriteVarInt(member.Value2);
      }
    }
  }

  static void WriteType(TStreamHelper& h, const TypeSpec& type)
  {
    h.WriteByte(type.Form);
    // Size takes a fixed four bytes, unlike the varint counts and bounds; -1 goes out as ff ff ff
    // ff.
    WriteLE(h, static_cast<uint32_t>(type.Size), 4);
    h.WriteByte(type.Kind);
    switch (type.Form) {
    case 0:
      WriteLE(h, static_cast<uint32_t>(type.Value1), 4);
      WriteLE(h, static_cast<uint32_t>(type.Value2), 4);
      break;
    case 1:
      h.WriteByte(type.Byte);
      break;
    case 2:
      // The element type follows the last dimension, so an array without dimensions is a zero
      // count and then the element reference.
      h.WriteVarInt(static_cast<int32_t>(type.Dimensions.size()));
      for (const DimensionSpec& dimension : type.Dimensions) {
        h.WriteVarInt(dimension.Low);
        h.WriteVarInt(dimension.High);
        WriteRef(h, dimension.Index);
      }
      WriteRef(h, type.Element);
      break;
    case 3:
      WriteMembers(h, type);
      break;
    case 4:
      h.WriteVarInt(static_cast<int32_t>(type.Params.size()));
      for (const ParamSpec& param : type.Params) {
        h.WriteString(param.Name);
        h.WriteByte(param.Mode);
        WriteRef(h, param.Type);
        h.WriteVarInt(param.Value1);
        h.WriteVarInt(param.Value2);
      }
      WriteRef(h, type.Result);
      break;
    case 5:
      WriteMembers(h, type);
      WriteRef(h, type.Parent);
      h.WriteString(type.NativeName);
      h.WriteVarInt(type.InstanceSize);
      break;
    // An unknown form ends after Size and Kind, and ListType prints just its first line for it.
    default:
      break;
    }
  }

  static void WriteId(TStreamHelper& h, const IdSpec& id)
  {
    h.WriteByte(id.Kind);
    h.WriteString(id.Name);
    WriteRef(h, id.Type);
    switch (id.Kind) {
    case 0:
      h.WriteVarInt(id.Offset);
      h.WriteByte(id.Mode);
      break;
    case 2:
      // Counts bytes and not characters, so the data may hold any values, zeros included.
      h.WriteVarInt(static_cast<int32_t>(id.Data.size()));
      h.WriteBuf(id.Data.data(), static_cast<int64_t>(id.Data.size()));
      break;
    case 3:
    case 4:
      h.WriteVarInt(id.Entry);
      h.WriteVarInt(id.Code2);
      break;
    case 5:
      h.WriteByte(id.Operator);
      break;
    default:
      break;
    }
  }

  // Repeats the kind conditions of WriteMembers, so a member's line shows exactly the fields its
  // bytes carry.
  static void ListMembers(std::string& out, const TypeSpec& type)
  {
    out += "  members " + std::to_string(type.Members.size()) + "\n";
    for (const MemberSpec& member : type.Members) {
      out += "  member " + member.Name + " kind " + std::to_string(member.Kind) + " ref " + Ref(member.Type);
      if (member.Kind >= 1)
        out += " byte " + std::to_string(member.Byte);
      if (member.Kind == 2)
        out += " byte2 " + std::to_string(member.Byte2);
      if (member.Kind == 3)
        out += " values " + std::to_string(member.Value1) + " " + std::to_string(member.Value2);
      out += "\n";
    }
  }

  static void ListType(std::string& out, int number, const TypeSpec& type)
  {
    // The form's own fields follow on lines indented by two spaces.
    out += "type " + std::to_string(number) + " form " + std::to_string(type.Form) + " size " +
           std::to_string(type.Size) + " kind " + std::to_string(type.Kind) + "\n";
    switch (type.Form) {
    case 0:
      out += "  values " + std::to_string(type.Value1) + " " + std::to_string(type.Value2) + "\n";
      break;
    case 1:
      out += "  value " + std::to_string(type.Byte) + "\n";
      break;
    case 2:
      out += "  dims " + std::to_string(type.Dimensions.size()) + "\n";
      for (const DimensionSpec& dimension : type.Dimensions)
        out += "  dim " + std::to_string(dimension.Low) + " " + std::to_string(dimension.High) + " ref " +
               Ref(dimension.Index) + "\n";
      out += "  element ref " + Ref(type.Element) + "\n";
      break;
    case 3:
      ListMembers(out, type);
      break;
    case 4:
      out += "  params " + std::to_string(type.Params.size()) + "\n";
      for (const ParamSpec& param : type.Params)
        out += "  param " + param.Name + " mode " + std::to_string(param.Mode) + " ref " + Ref(param.Type) +
               " values " + std::to_string(param.Value1) + " " + std::to_string(param.Value2) + "\n";
      out += "  result ref " + Ref(type.Result) + "\n";
      break;
    case 5:
      ListMembers(out, type);
      out += "  parent ref " + Ref(type.Parent) + "\n";
      out += "  native " + type.NativeName + "\n";
      out += "  instance " + std::to_string(type.InstanceSize) + "\n";
      break;
    default:
      break;
    }
  }

  // Keeps the whole id on one line: a variable x of type 0:1 at offset 8 gives "id 0 x ref 0:1
  // offset 8 mode 2".
  static void ListId(std::string& out, const IdSpec& id)
  {
    out += "id " + std::to_string(id.Kind) + " " + id.Name + " ref " + Ref(id.Type);
    switch (id.Kind) {
    case 0:
      out += " offset " + std::to_string(id.Offset) + " mode " + std::to_string(id.Mode);
      break;
    case 2:
      out += " data " + Hex(id.Data);
      break;
    case 3:
    case 4:
      out += " entry " + std::to_string(id.Entry) + " code2 " + std::to_string(id.Code2);
      break;
    case 5:
      out += " op " + std::to_string(id.Operator);
      break;
    default:
      break;
    }
    // Ends the line after the switch, so kinds without extra fields get their line break too.
    out += "\n";
  }
};

}  // namespace ampwise::test
