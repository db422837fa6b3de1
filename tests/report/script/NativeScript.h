// Calls one native function through the real call path: a module named after the native's module
// whose byte code appends the arguments (words, 8- and 10-byte values, strings, `var` addresses,
// objects) and calls the native through a linked fixup slot. Free of GoogleTest: the fuzz target
// and the benchmark use it too.
#pragma once

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "report/project/RvClass.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"
#include "report/script/RvScriptNative.h"
#include "tests/support/ModuleBuilder.h"
#include "tests/support/ScriptAsm.h"

namespace ampwise::test {

struct NativeArg {
  enum class TKind { Word, Double, Extended, Currency, String, Var, VarString, Bytes };
  TKind Kind = TKind::Word;
  uint32_t Word = 0;
  double Double = 0;
  long double Extended = 0;
  int64_t Currency = 0;
  std::string Text;      // String, VarString; the raw value of Bytes
  uint32_t VarSize = 0;  // Var
};

inline NativeArg W(int64_t value)
{
  NativeArg a;
  a.Word = static_cast<uint32_t>(value);
  return a;
}
inline NativeArg D(double value)
{
  NativeArg a;
  a.Kind = NativeArg::TKind::Double;
  a.Double = value;
  return a;
}
inline NativeArg E(long double value)
{
  NativeArg a;
  a.Kind = NativeArg::TKind::Extended;
  a.Extended = value;
  return a;
}
inline NativeArg C(int64_t scaled)
{
  NativeArg a;
  a.Kind = NativeArg::TKind::Currency;
  a.Currency = scaled;
  return a;
}
inline NativeArg S(std::string text)
{
  NativeArg a;
  a.Kind = NativeArg::TKind::String;
  a.Text = std::move(text);
  return a;
}
// A `var` parameter of `size` zero bytes.
inline NativeArg Var(uint32_t size)
{
  NativeArg a;
  a.Kind = NativeArg::TKind::Var;
  a.VarSize = size;
  return a;
}
// A `var` string parameter holding `text`.
inline NativeArg VarS(std::string text)
{
  NativeArg a;
  a.Kind = NativeArg::TKind::VarString;
  a.Text = std::move(text);
  return a;
}
// A value of several words passed by value (a record), in memory order.
inline NativeArg Bytes(std::string bytes)
{
  NativeArg a;
  a.Kind = NativeArg::TKind::Bytes;
  a.Text = std::move(bytes);
  return a;
}
inline NativeArg Obj(TObject* object)
{
  return W(ScriptObjectHandle(object));
}

// What one call left: the error it raised (rethrown by Rethrow), the 16 result bytes and what the
// `var` parameters hold afterwards (the text for a string).
struct NativeOutcome {
  std::exception_ptr Error;
  std::string Message;
  uint8_t Result[16] = {};
  std::string ResultText;
  std::vector<std::string> Vars;

  bool Failed() const { return Error != nullptr; }
  void Rethrow() const
  {
    if (Error)
      std::rethrow_exception(Error);
  }
  int32_t Int() const
  {
    int32_t value;
    std::memcpy(&value, Result, 4);
    return value;
  }
  int64_t Int64() const
  {
    int64_t value;
    std::memcpy(&value, Result, 8);
    return value;
  }
  double Double() const
  {
    double value;
    std::memcpy(&value, Result, 8);
    return value;
  }
  long double Extended() const { return LoadExtended(Result); }
};

// Result kinds of opcode 22 (the value kinds): -1 calls without a result.
enum : int { NoResult = -1, ByteResult = 2, IntResult = 5, DoubleResult = 7, ExtendedResult = 8, CurrencyResult = 9,
             StringResult = 11 };

// Calls `name` of `module` with `args` in script order; every string the call made is released.
inline NativeOutcome CallScriptNative(const std::string& module, const std::string& name,
                                      const std::vector<NativeArg>& args, int kind = NoResult,
                                      uint64_t stepLimit = 0)
{
  using A = ScriptAsm;
  A a;
  std::vector<uint32_t> offsets;
  uint32_t size = 16;
  for (const NativeArg& arg : args) {
    offsets.push_back(size);
    const uint32_t bytes = arg.Kind == NativeArg::TKind::Var     ? arg.VarSize
                           : arg.Kind == NativeArg::TKind::Bytes ? static_cast<uint32_t>(arg.Text.size())
                                                                 : 12;
    size += (bytes + 15) / 16 * 16;
    switch (arg.Kind) {
    case NativeArg::TKind::Word:
    case NativeArg::TKind::String:
      a.Arg(A::Data(offsets.back()));
      break;
    case NativeArg::TKind::Double:
    case NativeArg::TKind::Currency:
      a.PushAddr(A::Data(offsets.back())).ArgBytes(A::Stack(0), 8).DropBytes(4);
      break;
    case NativeArg::TKind::Extended:
      a.PushAddr(A::Data(offsets.back())).ArgBytes(A::Stack(0), 10).DropBytes(4);
      break;
    case NativeArg::TKind::Bytes:
      a.PushAddr(A::Data(offsets.back())).ArgBytes(A::Stack(0), static_cast<uint32_t>(arg.Text.size())).DropBytes(4);
      break;
    case NativeArg::TKind::Var:
    case NativeArg::TKind::VarString:
      a.PushAddr(A::Data(offsets.back())).Arg(A::Stack(0)).DropBytes(4);
      break;
    }
  }
  if (kind == NoResult)
    a.CallNative(name);
  else
    a.PushAddr(A::Data(0)).CallNative(static_cast<uint8_t>(kind), A::Stack(0), name).DropBytes(4);
  a.End();

  ModuleBuilder b(module);
  b.Code = a.Finish();
  b.DataSize = static_cast<int32_t>(size);
  b.StackSize = 1024;
  b.Fixups = a.Fixups;
  TMemoryStream stream;
  const std::string bytes = b.Bytes();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  std::unique_ptr<TRCPUModule> program = TRCPUModule::CreateFromStream(stream, nullptr, nullptr);
  LinkModule(program.get());
  program->StepLimit = stepLimit;
  uint8_t* data = program->GetData();
  std::vector<uint32_t> strings;
  for (size_t i = 0; i < args.size(); ++i) {
    const NativeArg& arg = args[i];
    uint8_t* at = data + offsets[i];
    switch (arg.Kind) {
    case NativeArg::TKind::Word:
      StoreWord(at, arg.Word);
      break;
    case NativeArg::TKind::Double:
      std::memcpy(at, &arg.Double, 8);
      break;
    case NativeArg::TKind::Currency:
      std::memcpy(at, &arg.Currency, 8);
      break;
    case NativeArg::TKind::Extended:
      StoreExtended(at, arg.Extended);
      break;
    case NativeArg::TKind::String:
    case NativeArg::TKind::VarString:
      StoreWord(at, NewScriptString(arg.Text));
      if (arg.Kind == NativeArg::TKind::String)
        strings.push_back(LoadWord(at));
      break;
    case NativeArg::TKind::Bytes:
      std::memcpy(at, arg.Text.data(), arg.Text.size());
      break;
    case NativeArg::TKind::Var:
      break;
    }
  }

  NativeOutcome outcome;
  std::unique_ptr<TDedaSuspendState> slot;
  try {
    program->Execute(0, slot);
  } catch (const Exception& error) {
    outcome.Error = std::current_exception();
    outcome.Message = error.Message();
  }
  data = program->GetData();
  std::memcpy(outcome.Result, data, 16);
  if (kind == StringResult && !outcome.Error) {
    outcome.ResultText = ScriptStringText(LoadWord(data));
    ReleaseScriptString(LoadWord(data));
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const NativeArg& arg = args[i];
    const uint8_t* at = data + offsets[i];
    if (arg.Kind == NativeArg::TKind::Var) {
      outcome.Vars.emplace_back(reinterpret_cast<const char*>(at), arg.VarSize);
    } else if (arg.Kind == NativeArg::TKind::VarString) {
      outcome.Vars.push_back(ScriptStringText(LoadWord(at)));
      ReleaseScriptString(LoadWord(at));
    }
  }
  for (uint32_t handle : strings)
    ReleaseScriptString(handle);
  return outcome;
}

}  // namespace ampwise::test
