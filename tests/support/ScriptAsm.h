// Writes script byte code for tests, benchmarks and fuzz seeds: one method per opcode, the four
// address modes, labels patched at the end in the 4-byte varint form, and native call slots that
// record a fixup over four zero bytes. Free of GoogleTest.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ampwise::test {

class ScriptAsm {
public:
  // An address operand.
  struct Addr {
    std::string Bytes;
  };

  static uint32_t ZigZag(int32_t value)
  {
    return value >= 0 ? static_cast<uint32_t>(value) * 2 : static_cast<uint32_t>(-(value + 1)) * 2 + 1;
  }
  static std::string VarInt(uint32_t value)
  {
    std::string out;
    if (value < 0x80) {
      out += static_cast<char>(value);
    } else if (value < 0x4000) {
      out += static_cast<char>(0x80 | value >> 8);
      out += static_cast<char>(value);
    } else if (value < 0x200000) {
      out += static_cast<char>(0xC0 | value >> 16);
      out += static_cast<char>(value >> 8);
      out += static_cast<char>(value);
    } else {
      out += FourByteVarInt(value);
    }
    return out;
  }
  static std::string FourByteVarInt(uint32_t value)
  {
    std::string out;
    out += static_cast<char>(0xE0 | (value >> 24 & 0x1F));
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
    return out;
  }
  static Addr Mode(int mode, uint32_t value)
  {
    Addr a;
    if (value < 63) {
      a.Bytes += static_cast<char>(mode << 6 | value);
    } else {
      a.Bytes += static_cast<char>(mode << 6 | 63);
      a.Bytes += VarInt(value);
    }
    return a;
  }
  static Addr Frame(int32_t displacement) { return Mode(0, ZigZag(displacement)); }
  static Addr Stack(int32_t displacement) { return Mode(1, ZigZag(displacement)); }
  static Addr Data(uint32_t offset) { return Mode(2, offset); }
  static Addr ModuleData(uint32_t module, uint32_t offset)
  {
    Addr a = Mode(3, module);
    a.Bytes += VarInt(offset);
    return a;
  }

  std::string Code;
  std::vector<std::pair<std::string, int32_t>> Fixups;

  int32_t Here() const { return static_cast<int32_t>(Code.size()); }
  ScriptAsm& Byte(uint8_t value)
  {
    Code += static_cast<char>(value);
    return *this;
  }
  ScriptAsm& Raw(const std::string& bytes)
  {
    Code += bytes;
    return *this;
  }
  ScriptAsm& Op(uint8_t opcode, const Addr& a)
  {
    return Byte(opcode).Raw(a.Bytes);
  }
  ScriptAsm& OpN(uint8_t opcode, uint32_t n) { return Byte(opcode).Raw(VarInt(n)); }

  ScriptAsm& PushAddr(const Addr& a) { return Op(1, a); }
  ScriptAsm& PushBelow(const Addr& a) { return Op(2, a); }
  ScriptAsm& PushValue(const Addr& a) { return Op(3, a); }
  ScriptAsm& PushBytes(uint32_t n, const Addr& a) { return OpN(4, n).Raw(a.Bytes); }
  // Opcode 5: the address of `bytes` placed in the code.
  ScriptAsm& PushConst(const std::string& bytes) { return OpN(5, static_cast<uint32_t>(bytes.size())).Raw(bytes); }
  ScriptAsm& PushText(const Addr& a, const std::string& text)
  {
    return OpN(6, static_cast<uint32_t>(text.size() + 1)).Raw(a.Bytes).Raw(text).Byte(0);
  }
  ScriptAsm& PushZero() { return Byte(8); }
  ScriptAsm& DropBytes(uint32_t n) { return OpN(9, n); }
  ScriptAsm& Enter(uint32_t n) { return OpN(10, n); }
  ScriptAsm& ReleaseString(const Addr& a) { return Op(15, a); }
  ScriptAsm& Arg(const Addr& a) { return Op(17, a); }
  ScriptAsm& ArgBytes(const Addr& pointer, uint32_t n) { return Op(18, pointer).Raw(VarInt(n)); }
  ScriptAsm& Return(uint32_t n) { return OpN(19, n); }
  ScriptAsm& Call(const std::string& label)
  {
    Byte(21);
    FPatches.push_back({Here(), -1, label});
    return Raw(FourByteVarInt(0));
  }
  // Opcode 24: a call of `label` in import `module` (0 is this module; the label is this code's).
  ScriptAsm& FarCall(uint32_t module, const std::string& label)
  {
    Byte(24).Raw(VarInt(module));
    FPatches.push_back({Here(), -1, label});
    return Raw(FourByteVarInt(0));
  }
  // Opcode 22 with result kind `kind` stored at the address held at `a`, or 23 without a result.
  ScriptAsm& CallNative(uint8_t kind, const Addr& a, const std::string& name)
  {
    Byte(22).Byte(kind).Raw(a.Bytes);
    return NativeSlot(name);
  }
  ScriptAsm& CallNative(const std::string& name)
  {
    Byte(23);
    return NativeSlot(name);
  }
  // A module keeps one fixup per native name (the first): a second slot of one name would never
  // be linked, so it is refused here.
  ScriptAsm& NativeSlot(const std::string& name)
  {
    for (const auto& fixup : Fixups) {
      if (Upper(fixup.first) == Upper(name))
        throw std::runtime_error("native " + name + " has a slot already");
    }
    Fixups.emplace_back(name, Here());
    return Raw(std::string(4, '\0'));
  }
  // Opcodes 25-31: conditional jumps by the flag, 31 always.
  ScriptAsm& Jump(uint8_t opcode, const std::string& label)
  {
    const int32_t at = Here();
    Byte(opcode);
    FPatches.push_back({Here(), at, label});
    return Raw(FourByteVarInt(0));
  }
  ScriptAsm& JumpIfZero(const std::string& label) { return Jump(25, label); }
  ScriptAsm& JumpIfNotZero(const std::string& label) { return Jump(26, label); }
  ScriptAsm& Goto(const std::string& label) { return Jump(31, label); }
  ScriptAsm& Operation(uint8_t opcode, const Addr& destination) { return Op(opcode, destination); }
  ScriptAsm& CopyTo(uint32_t n) { return OpN(119, n); }
  ScriptAsm& AddInPlace() { return Byte(125); }
  ScriptAsm& End() { return Byte(137); }
  ScriptAsm& TestByte() { return Byte(139); }
  ScriptAsm& Suspend() { return Byte(140); }
  ScriptAsm& Label(const std::string& name)
  {
    FLabels[name] = Here();
    return *this;
  }

  // The code with every label patched.
  std::string Finish() const
  {
    std::string code = Code;
    for (const Patch& patch : FPatches) {
      auto label = FLabels.find(patch.Label);
      if (label == FLabels.end())
        throw std::runtime_error("label " + patch.Label + " not placed");
      const uint32_t value =
          patch.OpcodeAt < 0 ? static_cast<uint32_t>(label->second) : ZigZag(label->second - patch.OpcodeAt - 1);
      code.replace(static_cast<size_t>(patch.At), 4, FourByteVarInt(value));
    }
    return code;
  }

private:
  static std::string Upper(std::string text)
  {
    for (char& c : text)
      c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return text;
  }
  struct Patch {
    int32_t At;
    int32_t OpcodeAt;  // -1 for an absolute code position
    std::string Label;
  };
  std::vector<Patch> FPatches;
  std::map<std::string, int32_t> FLabels;
};

// Appends fib at the label "fib", as the benchmark and the fuzz seeds run it: called by near call
// with n's value and the result's address pushed; the constants 2 and 1 lie at data 0 and 4.
inline void AppendFib(ScriptAsm& a)
{
  using A = ScriptAsm;
  a.Label("fib")
      .Enter(16)
      .PushAddr(A::Frame(16)).PushAddr(A::Data(0)).Operation(41, A::Frame(-12)).TestByte().JumpIfNotZero("recurse")
      .PushValue(A::Frame(12)).PushAddr(A::Frame(16)).CopyTo(4)
      .Return(8)
      .Label("recurse");
  for (auto [constant, local] : {std::pair{4u, -4}, std::pair{0u, -8}}) {
    a.PushAddr(A::Frame(16)).PushAddr(A::Data(constant)).Operation(73, A::Frame(-16)).DropBytes(4)
        .PushValue(A::Frame(-16)).PushAddr(A::Frame(local)).Call("fib");
  }
  a.PushValue(A::Frame(12)).PushAddr(A::Frame(-4)).PushAddr(A::Frame(-8)).Operation(72, A::Frame(-16)).CopyTo(4)
      .Return(8);
}

}  // namespace ampwise::test
