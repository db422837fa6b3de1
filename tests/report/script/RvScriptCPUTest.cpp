// The byte-code interpreter and the native function registry: runs of small programs written with
// ScriptAsm, native calls through recording test natives, suspension and the run's parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include "platform/core/Exceptions.h"
#include "report/output/RpDefine.h"
#include "report/output/RpFiler.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvProj.h"
#include "report/script/RvScriptCPU.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"
#include "report/script/RvScriptNative.h"
#include "support/ScriptAsm.h"
#include "tests/report/script/ScriptTestSupport.h"

namespace ampwise::test {
namespace {

using A = ScriptAsm;

std::vector<std::vector<uint32_t>>& Recorded()
{
  static std::vector<std::vector<uint32_t>> calls;
  return calls;
}

// Records its words in append order and answers 0x1234 (or 2.5 as a float).
void RecordNative(TDedaNativeCall& call)
{
  call.Expect(call.Count());
  std::vector<uint32_t> words;
  for (int i = 0; i < call.Count(); ++i)
    words.push_back(call.WordAt(i));
  Recorded().push_back(words);
  call.SetResult(int64_t{0x1234});
  call.SetResult(2.5L);
}

void UpperNative(TDedaNativeCall& call)
{
  AnsiString text = call.String();
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  call.SetStringResult(text);
}

// A module named "TESTVM" of `data` bytes of data, linked to the test natives.
std::unique_ptr<TRCPUModule> Program(const ScriptAsm& a, int32_t data = 64, int32_t entry = 0, int32_t stack = 1024)
{
  static const bool registered = [] {
    RegisterNative(RecordNative, "record", "TestVm");
    // One fixup per name: a program that calls a native twice uses a second name.
    RegisterNative(RecordNative, "RecordToo", "TestVm");
    RegisterNative(UpperNative, "Upper", "testvm");
    return true;
  }();
  (void)registered;
  ModuleBuilder b("TESTVM");
  b.Code = a.Finish();
  b.DataSize = data;
  b.Entry = entry;
  b.StackSize = stack;
  b.Fixups = a.Fixups;
  auto module = ReadModule(b.Bytes());
  LinkModule(module.get());
  return module;
}

struct Runs {
  std::unique_ptr<TDedaSuspendState> Slot;
  void operator()(TRCPUModule& module, int32_t entry = 0) { module.Execute(entry, Slot); }
};

std::string ErrorOf(TRCPUModule& module, int32_t entry = 0)
{
  Runs run;
  try {
    run(module, entry);
  } catch (const Exception& error) {
    return error.Message();
  }
  return "";
}

TEST(ScriptCPU, EnterAndReturnEndTheRunAfterTwoInstructions)
{
  A a;
  a.Enter(0).Return(0);
  auto module = Program(a);
  TRCPURunner runner;
  std::unique_ptr<TDedaSuspendState> slot;
  runner.Run(module.get(), {}, slot);
  EXPECT_EQ(runner.Steps(), 2u);
  EXPECT_EQ(slot, nullptr);
  EXPECT_TRUE(runner.Stack().empty()) << "the stack block is freed";
}

TEST(ScriptCPU, OperandEncodings)
{
  // A displacement varint 03 lands two bytes before the byte after the opcode: at the end opcode.
  A back;
  back.End().Byte(31).Byte(3);
  auto module = Program(back, 64, 1);
  TRCPURunner runner;
  std::unique_ptr<TDedaSuspendState> slot;
  runner.Run(module.get(), {}, slot);
  EXPECT_EQ(runner.Steps(), 2u);

  // 3F 80 C8 is frame pointer + 100; C0 01 00 is 256. The outer frame stores 0x77 at fp - 112,
  // which is the inner frame's fp + 100 after a call.
  A a;
  a.Enter(200)
      .PushAddr(A::Frame(-112))
      .PushConst(std::string("\x77\x00\x00\x00", 4))
      .CopyTo(4)
      .Call("inner")
      .Return(0)
      .Label("inner")
      .Enter(0)
      .Byte(3).Byte(0x3F).Byte(0x80).Byte(0xC8)
      .Arg(A::Stack(0))
      .Byte(17).Byte(0xBF).Byte(0xC0).Byte(0x01).Byte(0x00)  // mode 2, offset 256
      .CallNative("RECORD")
      .Return(0);
  module = Program(a, 260);
  StoreWord(module->GetData() + 256, 0xABCD);
  Recorded().clear();
  Runs()(*module);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0], (std::vector<uint32_t>{0x77, 0xABCD}));
}

TEST(ScriptCPU, FlagAndConditionalJumps)
{
  // 139 on a byte 5: the flag is 0, so 25 jumps, 26 does not, 27 never jumps.
  struct Case {
    uint8_t Jump;
    bool Jumps;
  };
  for (const Case& c : {Case{25, true}, Case{26, false}, Case{27, false}, Case{28, true}, Case{30, true}}) {
    A a;
    a.PushAddr(A::Data(0)).TestByte().Jump(c.Jump, "taken").CallNative("RECORD").End().Label("taken").End();
    auto module = Program(a);
    module->GetData()[0] = 5;
    Recorded().clear();
    Runs()(*module);
    EXPECT_EQ(Recorded().empty(), c.Jumps) << int(c.Jump);
  }
}

TEST(ScriptCPU, ErrorTexts)
{
  struct Case {
    std::string Code;
    const char* Message;
  };
  const Case cases[] = {
      {"\x8E", "Cannot execute command (8E)"},
      {std::string("\x00", 1), "Cannot execute command (00)"},
      {"\x09\x7F", "Stack Underflow"},
      {"\x0A\xDF\xFF\xFF\xFF", "Stack Overflow"},
      {"\x1F\x40", "Invalid code position 33"},
      {"\x03\x81", "Invalid address mode"},  // four bytes at data + 1 of two
      {"\x8D", "Invalid code position 1"},
  };
  for (const Case& c : cases) {
    A a;
    a.Raw(c.Code);
    auto module = Program(a, 2);
    SCOPED_TRACE(ModuleBuilder::Hex(c.Code));
    EXPECT_EQ(ErrorOf(*module), c.Message);
  }
  // A module-data operand beyond the imports: the list's index error.
  A beyond;
  beyond.Raw(std::string("\x03\xFF\x05\x00", 4));
  auto module = Program(beyond, 2);
  EXPECT_THROW(Runs()(*module), EListError);
}

TEST(ScriptCPU, CurrencyAndIntegerArithmetic)
{
  struct Case {
    uint8_t Op;
    int64_t A;
    int64_t B;
    int64_t Result;
  };
  for (const Case& c : {Case{88, 15000, 25000, 37500}, Case{88, 1, 5000, 0}, Case{88, 3, 5000, 2},
                        Case{89, 10000, 30000, 3333}, Case{86, 5, -7, -2}}) {
    A a;
    a.PushAddr(A::Data(0)).PushAddr(A::Data(8)).Operation(c.Op, A::Data(16)).End();
    auto module = Program(a);
    std::memcpy(module->GetData(), &c.A, 8);
    std::memcpy(module->GetData() + 8, &c.B, 8);
    Runs()(*module);
    int64_t result;
    std::memcpy(&result, module->GetData() + 16, 8);
    EXPECT_EQ(result, c.Result) << int(c.Op) << " " << c.A << " " << c.B;
  }
  struct Fault {
    uint8_t Op;
    int32_t A;
    int32_t B;
  };
  for (const Fault& f : {Fault{75, 1, 0}, Fault{76, 1, 0}, Fault{75, INT32_MIN, -1}}) {
    A a;
    a.PushAddr(A::Data(0)).PushAddr(A::Data(4)).Operation(f.Op, A::Data(8)).End();
    auto module = Program(a);
    StoreWord(module->GetData(), static_cast<uint32_t>(f.A));
    StoreWord(module->GetData() + 4, static_cast<uint32_t>(f.B));
    EXPECT_THROW(Runs()(*module), EIntError) << int(f.Op);
  }
}

TEST(ScriptCPU, NativeCallingForm)
{
  // A double argument goes high word first; a string argument and a string result through the
  // hidden slot.
  A a;
  a.PushAddr(A::Data(0))
      .ArgBytes(A::Stack(0), 8)
      .CallNative("record")
      .Arg(A::Data(8))
      .PushAddr(A::Data(12))
      .CallNative(vkString, A::Stack(0), "UPPER")
      .PushAddr(A::Data(16))
      .CallNative(5, A::Stack(0), "RECORDTOO")
      .End();
  auto module = Program(a);
  const double value = 1.5;
  std::memcpy(module->GetData(), &value, 8);
  const uint32_t strings = LiveScriptStringCount();
  StoreWord(module->GetData() + 8, NewScriptString("abc"));
  Recorded().clear();
  Runs()(*module);
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0], (std::vector<uint32_t>{static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits)}));
  EXPECT_TRUE(Recorded()[1].empty()) << "the argument list is empty after each call";
  EXPECT_EQ(ScriptStringText(LoadWord(module->GetData() + 12)), "ABC");
  EXPECT_EQ(LoadWord(module->GetData() + 16), 0x1234u);
  ReleaseScriptString(LoadWord(module->GetData() + 8));
  ReleaseScriptString(LoadWord(module->GetData() + 12));
  EXPECT_EQ(LiveScriptStringCount(), strings);
}

TEST(ScriptCPU, NativeLimitsAndUnlinkedSlots)
{
  A many;
  for (int i = 0; i < 257; ++i)
    many.Arg(A::Data(0));
  many.CallNative("RECORD").End();
  auto module = Program(many);
  EXPECT_EQ(ErrorOf(*module), "Too many native arguments");

  A unlinked;
  unlinked.CallNative("NOTREGISTERED").End();
  module = Program(unlinked);
  EXPECT_EQ(ErrorOf(*module), "Native function not linked: NOTREGISTERED");
}

TEST(ScriptCPU, RegistryLinksRegisteredFixupsOnly)
{
  RegisterNative(RecordNative, "showMessage", "sysFunc");
  RegisterNative(UpperNative, "SHOWMESSAGE", "SYSFUNC");  // the first registration wins
  ModuleBuilder b("SysFunc");
  b.Code = std::string(12, '\x01');
  b.Fixups = {{"ShowMessage", 0}, {"Other", 8}};
  auto module = ReadModule(b.Bytes());
  LinkModule(module.get());
  const uint32_t slot = LoadWord(module->Code().data());
  EXPECT_EQ(NativeOfSlot(slot), &RecordNative);
  EXPECT_EQ(LoadWord(module->Code().data() + 4), 0x01010101u);
  EXPECT_EQ(LoadWord(module->Code().data() + 8), 0x01010101u);
  UnregisterNative("SHOWMESSAGE", "sysfunc");
  EXPECT_FALSE(NativeModuleRegistered("SYSFUNC"));

  ModuleBuilder plain("TESTVM");
  plain.Code = "abcd";
  auto unchanged = ReadModule(plain.Bytes());
  Program(A().End());  // registers the test natives
  LinkModule(unchanged.get());
  EXPECT_EQ(std::string(unchanged->Code().begin(), unchanged->Code().end()), "abcd");
}

TEST(ScriptCPU, SuspendInsideANestedCallAndResume)
{
  // The string parameter's cell lies at fp + 24 in the called frame. "one" is assigned to it
  // before the suspension and "two" after; a native call after resuming sees no arguments.
  auto assign = [](A& a, const std::string& text) {
    a.ReleaseString(A::Frame(-4))
        .PushText(A::Frame(-4), text)
        .DropBytes(4)
        .PushValue(A::Frame(24))
        .PushAddr(A::Frame(-4))
        .Byte(122);
  };
  A a;
  a.Enter(0).Call("body").Return(0).Label("body").Enter(4);
  assign(a, "one");
  a.Suspend().CallNative("RECORD");
  assign(a, "two");
  a.ReleaseString(A::Frame(-4)).Return(0);
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast path" : "one opcode at a time");
    auto module = Program(a);
    module->FastPath = fast;

    const uint32_t strings = LiveScriptStringCount();
    AnsiString value = "start";
    Recorded().clear();
    Runs run;
    module->PushParam(TDedaModuleParam::OfString(&value));
    run(*module);
    ASSERT_NE(run.Slot, nullptr);
    EXPECT_NE(dynamic_cast<TRCPUSuspendState*>(run.Slot.get()), nullptr);
    EXPECT_EQ(value, "one");
    EXPECT_TRUE(Recorded().empty());
    EXPECT_TRUE(module->Params().empty());

    run(*module);
    EXPECT_EQ(run.Slot, nullptr);
    EXPECT_EQ(value, "two");
    ASSERT_EQ(Recorded().size(), 1u);
    EXPECT_TRUE(Recorded()[0].empty());
    EXPECT_EQ(LiveScriptStringCount(), strings);
  }
}

TEST(ScriptCPU, AFailedRunLeavesNoParametersForTheNext)
{
  A a;
  a.Byte(0x8E);
  auto module = Program(a);
  long double value = 0;
  module->PushParam(TDedaModuleParam::OfExtended(&value));
  EXPECT_EQ(ErrorOf(*module), "Cannot execute command (8E)");
  EXPECT_TRUE(module->Params().empty());
  // The next run pushes only its own words: its return words lie at the top of the stack.
  A count;
  count.PushAddr(A::Frame(0)).Arg(A::Stack(0)).CallNative("RECORD").End();
  auto counted = Program(count);
  Recorded().clear();
  Runs()(*counted);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].size(), 1u);
}

// One operation on the values at data 0 (and 16 for binary ones) into data 32.
struct OpCase {
  uint8_t Op;
  std::string First;
  std::string Second;  // empty for unary operations and conversions
  std::string Result;  // the bytes expected at data 32
};

std::string Bytes(const void* value, size_t size)
{
  return std::string(static_cast<const char*>(value), size);
}
template <class T>
std::string Of(T value)
{
  return Bytes(&value, sizeof value);
}
std::string Ext(long double value)
{
  return Bytes(&value, 10);
}

// ---- both ways: the decoded fast path against one opcode at a time ------------------------------

// What one run leaves: the error text, the data area, the stack block (dead words included), the
// registers and the steps.
struct Outcome {
  std::string Error;
  std::string Data;
  std::string Stack;
  int32_t StackPointer = 0;
  int32_t FramePointer = 0;
  int Flag = 0;
  uint64_t Steps = 0;
};

Outcome RunOneWay(TRCPUModule& module, const std::string& data, bool fast, uint64_t stepLimit = 0)
{
  std::memset(module.GetData(), 0, 64);
  std::memcpy(module.GetData(), data.data(), std::min<size_t>(data.size(), 64));
  TRCPURunner runner;
  runner.FastPath = fast;
  runner.KeepStack = true;
  runner.StepLimit = stepLimit;
  std::unique_ptr<TDedaSuspendState> slot;
  Outcome out;
  try {
    runner.Run(&module, {}, slot);
  } catch (const Exception& error) {
    out.Error = error.Message();
  }
  out.Data = Bytes(module.GetData(), 64);
  out.Stack = Bytes(runner.Stack().data(), runner.Stack().size());
  out.StackPointer = runner.StackPointer();
  out.FramePointer = runner.FramePointer();
  out.Flag = runner.Flag();
  out.Steps = runner.Steps();
  return out;
}

// Runs the program both ways and expects the same of both; `memory` off for programs whose
// memory holds string handles (each run makes its own).
Outcome RunBothWays(const A& a, const std::string& data, bool memory = true, uint64_t stepLimit = 0)
{
  // One module for both runs: return words hold its handle.
  auto module = Program(a, 64);
  const Outcome plain = RunOneWay(*module, data, false, stepLimit);
  const Outcome fast = RunOneWay(*module, data, true, stepLimit);
  EXPECT_EQ(fast.Error, plain.Error);
  EXPECT_EQ(fast.StackPointer, plain.StackPointer);
  EXPECT_EQ(fast.FramePointer, plain.FramePointer);
  EXPECT_EQ(fast.Flag, plain.Flag);
  EXPECT_EQ(fast.Steps, plain.Steps);
  if (memory) {
    EXPECT_EQ(ModuleBuilder::Hex(fast.Data), ModuleBuilder::Hex(plain.Data));
    EXPECT_EQ(ModuleBuilder::Hex(fast.Stack), ModuleBuilder::Hex(plain.Stack));
  }
  return plain;
}

A OperationCode(const OpCase& c)
{
  A a;
  a.PushAddr(A::Data(0));
  if (!c.Second.empty())
    a.PushAddr(A::Data(16));
  a.Operation(c.Op, A::Data(32)).End();
  return a;
}

std::string OperationData(const OpCase& c)
{
  std::string data = c.First;
  data.resize(16, '\0');
  return data + c.Second;
}

std::unique_ptr<TRCPUModule> OperationProgram(const OpCase& c)
{
  auto module = Program(OperationCode(c), 48);
  const std::string data = OperationData(c);
  std::memcpy(module->GetData(), data.data(), data.size());
  return module;
}

TEST(ScriptCPU, OperationTable)
{
  const OpCase cases[] = {
      {39, Of<int32_t>(-3), Of<int32_t>(-3), "\x01"},
      {41, Of<int32_t>(-3), Of<int32_t>(2), "\x01"},
      {42, Of<int32_t>(-3), Of<int32_t>(2), std::string(1, '\0')},
      {35, "\xFF", "\x01", std::string(1, '\0')},  // bytes compare unsigned
      {47, Ext(1.5L), Ext(2.5L), "\x01"},
      {53, Of<int64_t>(-1), Of<int64_t>(1), "\x01"},
      {69, std::string(1, '\0'), "\x07", "\x01"},
      {71, "\x02", std::string(1, '\0'), std::string(1, '\0')},
      {72, Of<int32_t>(INT32_MAX), Of<int32_t>(1), Of<int32_t>(INT32_MIN)},
      {75, Of<int32_t>(-7), Of<int32_t>(2), Of<int32_t>(-3)},
      {76, Of<int32_t>(-7), Of<int32_t>(2), Of<int32_t>(-1)},
      {80, Of<uint32_t>(1), Of<uint32_t>(33), Of<uint32_t>(2)},
      {81, Of<uint32_t>(0x80000000u), Of<uint32_t>(31), Of<uint32_t>(1)},
      {85, Ext(1.0L), Ext(3.0L), Ext(1.0L / 3.0L)},
      {90, "\x01", "", std::string(1, '\0')},
      {92, Of<int32_t>(INT32_MIN), "", Of<int32_t>(INT32_MIN)},
      {93, Ext(2.0L), "", Ext(-2.0L)},
      {95, "\xFF", "", Of<int32_t>(-1)},
      {98, "\xFF\xFF", "", Of<int32_t>(65535)},
      {99, Of<int32_t>(0x1234), "", "\x34"},
      {105, Of<int32_t>(-5), "", Ext(-5.0L)},
      {106, Of<int32_t>(3), "", Of<int64_t>(30000)},
      {113, Of<int64_t>(15000), "", Ext(1.5L)},
      {116, Ext(2.50005L), "", Of<int64_t>(25000)},
      {116, Ext(0.00005L), "", Of<int64_t>(0)},  // ties to even
      {115, Ext(0.5L), "", Of<double>(0.5)},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << int(c.Op));
    RunBothWays(OperationCode(c), OperationData(c));
    auto module = OperationProgram(c);
    ASSERT_EQ(ErrorOf(*module), "") << "opcode " << int(c.Op);
    EXPECT_EQ(ModuleBuilder::Hex(Bytes(module->GetData() + 32, c.Result.size())), ModuleBuilder::Hex(c.Result))
        << "opcode " << int(c.Op);
  }
}

TEST(ScriptCPU, ArithmeticFaults)
{
  struct Fault {
    OpCase Case;
    const char* Kind;
  };
  const Fault faults[] = {
      {{85, Ext(1.0L), Ext(0.0L), ""}, "EZeroDivide"},
      {{85, Ext(0.0L), Ext(0.0L), ""}, "EInvalidOp"},
      {{84, Ext(1e4000L), Ext(1e4000L), ""}, "EOverflow"},
      {{83, Ext(INFINITY), Ext(INFINITY), ""}, "EInvalidOp"},
      {{114, Ext(1e300L), "", ""}, "EOverflow"},
      {{89, Of<int64_t>(1), Of<int64_t>(0), ""}, "EZeroDivide"},
      {{88, Of<int64_t>(INT64_MAX), Of<int64_t>(20000), ""}, "EInvalidOp"},
      {{116, Ext(1e30L), "", ""}, "EInvalidOp"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(testing::Message() << "opcode " << int(f.Case.Op));
    RunBothWays(OperationCode(f.Case), OperationData(f.Case));
    auto module = OperationProgram(f.Case);
    std::string kind = "none";
    try {
      Runs()(*module);
    } catch (const EZeroDivide&) {
      kind = "EZeroDivide";
    } catch (const EInvalidOp&) {
      kind = "EInvalidOp";
    } catch (const EOverflow&) {
      kind = "EOverflow";
    }
    EXPECT_EQ(kind, f.Kind) << "opcode " << int(f.Case.Op);
  }
}

TEST(ScriptCPU, EventsRunOnTheRunTime)
{
  TDedaProjectManager project(nullptr);
  auto* sender = new TDedaReport(&project);
  TRCPUModule* module = nullptr;
  {
    // Position 0: Value := Value + "!" for a string event. Position 40: record the Sender cell's
    // address, suspend, end.
    A a;
    a.Enter(8)
        .PushValue(A::Frame(12))
        .PushText(A::Frame(-4), "!")
        .Operation(138, A::Frame(-8))
        .PushValue(A::Frame(12))
        .PushAddr(A::Frame(-8))
        .Byte(122)
        .ReleaseString(A::Frame(-4))
        .ReleaseString(A::Frame(-8))
        .Return(0);
    while (a.Here() < 40)
      a.Byte(141);
    a.Arg(A::Stack(8)).CallNative("RECORD").Suspend().End();
    ModuleBuilder b("TESTVM");
    b.Code = a.Finish();
    b.Fixups = a.Fixups;
    b.DataSize = 4;
    module = GiveModule(&project, b.Bytes());
    Program(A().End());  // the natives
    LinkModule(module);
  }
  const uint32_t strings = LiveScriptStringCount();
  TDedaStringEvent text;
  text.ModuleOwner = &project;
  text.Sender = sender;
  text.Value = "value";
  text.Execute();
  EXPECT_EQ(text.Value, "value!");
  EXPECT_EQ(text.Sender, sender);
  EXPECT_EQ(LiveScriptStringCount(), strings);

  // A simple event may not suspend: the firing raises, and the next one starts afresh.
  TDedaSimpleEvent simple;
  simple.ModuleOwner = &project;
  simple.Sender = sender;
  simple.Position = 40;
  Recorded().clear();
  for (int firing = 0; firing < 2; ++firing) {
    try {
      simple.Execute();
      ADD_FAILURE() << "no error";
    } catch (const EDedaException& error) {
      EXPECT_EQ(error.Message(), "Suspend call not valid in this event.");
    }
    EXPECT_FALSE(simple.Suspended());
  }
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[1], Recorded()[0]);
  EXPECT_NE(Recorded()[0].at(0), 0u);
}


// The stack is 1024 bytes; a fresh run starts with sp 1016 and fp 1024. Stack offset x is the
// address 0x01000000 + x, the module's data offset x 0x03000000 + x.
constexpr uint32_t StackAt = 0x01000000;
constexpr uint32_t DataAt = 0x03000000;

// One program of an opcode group: the data before, then the data after (its first bytes), the
// word at sp, sp, fp and the flag after, or the error.
struct GroupCase {
  const char* Name;
  A Code;
  std::string Before;
  std::string After;
  int64_t Top;  // -1: not checked
  int32_t StackPointer;
  int32_t FramePointer;
  int Flag;
  std::string Error;
};

void RunGroup(const std::vector<GroupCase>& cases)
{
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Outcome out = RunBothWays(c.Code, c.Before);
    EXPECT_EQ(out.Error, c.Error);
    if (!c.Error.empty())
      continue;
    EXPECT_EQ(ModuleBuilder::Hex(out.Data.substr(0, c.After.size())), ModuleBuilder::Hex(c.After));
    EXPECT_EQ(out.StackPointer, c.StackPointer);
    EXPECT_EQ(out.FramePointer, c.FramePointer);
    EXPECT_EQ(out.Flag, c.Flag);
    if (c.Top >= 0 && out.StackPointer >= 0 && out.StackPointer + 4 <= static_cast<int32_t>(out.Stack.size())) {
      EXPECT_EQ(LoadWord(reinterpret_cast<const uint8_t*>(out.Stack.data()) + out.StackPointer), c.Top);
    }
  }
}

TEST(ScriptCPU, StackGroup)
{
  const std::string word("\x11\x22\x33\x44", 4);
  RunGroup({
      {"push frame address", A().PushAddr(A::Frame(-4)).End(), "", "", StackAt + 1020, 1012, 1024, 0, ""},
      {"push data address", A().PushAddr(A::Data(8)).End(), "", "", DataAt + 8, 1012, 1024, 0, ""},
      {"push value", A().PushValue(A::Data(0)).End(), word, word, 0x44332211, 1012, 1024, 0, ""},
      {"push below", A().PushValue(A::Data(0)).PushBelow(A::Data(4)).End(), word, "", 0x44332211, 1008, 1024, 0, ""},
      {"push bytes", A().PushBytes(6, A::Data(0)).End(), word, "", 0x44332211, 1010, 1024, 0, ""},
      {"push zero", A().PushValue(A::Data(0)).PushZero().End(), word, "", 0, 1008, 1024, 0, ""},
      {"enter", A().Enter(8).End(), "", "", 0, 1004, 1012, 0, ""},
      {"drop", A().DropBytes(8).End(), "", "", -1, 1024, 1024, 0, ""},
      {"drop past the block", A().DropBytes(12).End(), "", "", -1, 0, 0, 0, "Stack Underflow"},
      {"enter past the block", A().Enter(1020).End(), "", "", -1, 0, 0, 0, "Stack Overflow"},
      {"frame address past the block", A().PushAddr(A::Frame(1)).End(), "", "", -1, 0, 0, 0, "Invalid address mode"},
      {"value crossing the block's end", A().PushValue(A::Frame(-2)).End(), "", "", -1, 0, 0, 0, "Invalid address mode"},
      {"value crossing the data's end", A().PushValue(A::Data(62)).End(), "", "", -1, 0, 0, 0, "Invalid address mode"},
      {"stack-relative value", A().PushValue(A::Data(0)).PushValue(A::Stack(0)).End(), word, "", 0x44332211, 1008, 1024, 0, ""},
  });
}

TEST(ScriptCPU, CopyGroup)
{
  RunGroup({
      {"119", A().PushAddr(A::Data(8)).PushAddr(A::Data(0)).CopyTo(4).End(), "abcd", "abcd\0\0\0\0abcd", -1, 1016, 1024, 0, ""},
      {"120 pushes the target", A().PushAddr(A::Data(8)).PushAddr(A::Data(0)).OpN(120, 2).End(), "ab", std::string("ab\0\0\0\0\0\0ab", 10), DataAt + 8, 1012, 1024, 0, ""},
      {"121 pops the target first", A().PushAddr(A::Data(0)).PushAddr(A::Data(4)).OpN(121, 2).End(), "ab", std::string("ab\0\0ab", 6), DataAt + 4, 1012, 1024, 0, ""},
      {"120 pushes after copying", A().PushAddr(A::Stack(-4)).PushAddr(A::Data(0)).OpN(120, 8).End(), "abcdefgh", "", StackAt + 1012, 1012, 1024, 0, ""},
      {"overlapping", A().PushAddr(A::Data(1)).PushAddr(A::Data(0)).CopyTo(4).End(), "abcde", "aabcd", -1, 1016, 1024, 0, ""},
      {"from the code", A().PushAddr(A::Data(0)).PushConst("wxyz").CopyTo(4).End(), "", "wxyz", -1, 1016, 1024, 0, ""},
      {"11 through a pointer", A().OpN(11, 4).Raw(A::Data(0).Bytes).Raw(A::Data(8).Bytes).End(), std::string("\x04\x00\x00\x03wxyz", 8), std::string("\x04\x00\x00\x03wxyzwxyz", 12), -1, 1016, 1024, 0, ""},
      {"into the code", A().PushConst("wxyz").PushAddr(A::Data(0)).CopyTo(4).End(), "", "", -1, 0, 0, 0, "Invalid address mode"},
      {"past the data's end", A().PushAddr(A::Data(60)).PushAddr(A::Data(0)).CopyTo(8).End(), "", "", -1, 0, 0, 0, "Invalid address mode"},
      {"nil pointer", A().PushZero().PushAddr(A::Data(0)).CopyTo(4).End(), "", "", -1, 0, 0, 0, "Invalid address mode"},
      {"too few addresses", A().PushAddr(A::Data(0)).DropBytes(4).DropBytes(4).CopyTo(4).End(), "", "", -1, 0, 0, 0, "Stack Underflow"},
  });
}

TEST(ScriptCPU, JumpAndCallGroup)
{
  // Data 8 is set to 1 where the jump is not taken.
  auto jump = [](uint8_t opcode) {
    A a;
    a.PushAddr(A::Data(0)).TestByte().Jump(opcode, "taken");
    a.PushAddr(A::Data(8)).PushConst("\x01").CopyTo(1).Label("taken").End();
    return a;
  };
  A call;
  call.PushZero().PushZero().Call("f").End().Label("f").Enter(4).PushAddr(A::Frame(-4)).DropBytes(4).Return(8);
  A far;
  far.FarCall(0, "f").End().Label("f").Enter(0).Return(0);
  A outer;
  outer.Enter(0).OpN(20, 0);
  RunGroup({
      {"25 jumps after 139 on 5", jump(25), "\x05", std::string("\x05\0\0\0\0\0\0\0\0", 9), -1, 1016, 1024, 0, ""},
      {"26 does not", jump(26), "\x05", std::string("\x05\0\0\0\0\0\0\0\x01", 9), -1, 1016, 1024, 0, ""},
      {"27 never after 139", jump(27), std::string(1, '\0'), std::string(8, '\0') + "\x01", -1, 1016, 1024, 1, ""},
      {"26 on 0", jump(26), std::string(1, '\0'), std::string(9, '\0'), -1, 1016, 1024, 1, ""},
      {"near call and return", call, "", "", -1, 1016, 1024, 0, ""},
      {"far call into this module", far, "", "", -1, 1016, 1024, 0, ""},
      {"20 does not end the run", outer, "", "", -1, 0, 0, 0, "Invalid module reference -1"},
      {"jump out of the code", A().Byte(31).Byte(0x40), "", "", -1, 0, 0, 0, "Invalid code position 33"},
      {"call out of the code", A().OpN(21, 500), "", "", -1, 0, 0, 0, "Invalid code position 500"},
      {"far call beyond the imports", A().FarCall(3, "x").Label("x").End(), "", "", -1, 0, 0, 0, "List index out of bounds (2)"},
  });
}

TEST(ScriptCPU, StringGroup)
{
  // Strings at data 0, 4 and 8, a comparison's byte at 12; each program runs both ways.
  auto text = [](uint8_t op) {
    A a;
    a.PushText(A::Data(0), "abc").PushText(A::Data(4), "abd").Operation(op, A::Data(12)).End();
    return a;
  };
  A assign;
  assign.PushText(A::Data(0), "one").PushAddr(A::Data(4)).PushAddr(A::Data(0)).Byte(122).DropBytes(4).End();
  A concat;
  concat.PushText(A::Data(0), "ab").PushText(A::Data(4), "cd").Operation(138, A::Data(8)).End();
  A self;
  self.PushText(A::Data(0), "ab").PushAddr(A::Data(0)).Operation(138, A::Data(0)).End();
  A character;
  character.Op(117, A::Data(16)).Raw(A::Data(8).Bytes).End();
  A release;
  release.PushText(A::Data(0), "gone").ReleaseString(A::Data(0)).End();
  A fromCode;  // 14 with a nil pointer: the text at the code offset held at data 20
  fromCode.Op(14, A::Data(16)).Raw(A::Data(0).Bytes).Raw(A::Data(20).Bytes).End().Label("t").Raw(std::string("coded\0", 6));
  struct Case {
    const char* Name;
    A Code;
    std::string Data;
    std::string Texts[3];
    int Byte;  // at 12; -1 not checked
  };
  // Data 16: the address of data 24, which holds "x".
  const std::string pointer = std::string(16, '\0') + std::string("\x18\x00\x00\x03\0\0\0\0x", 9);
  const std::string offset = std::string(20, '\0') + std::string(1, static_cast<char>(fromCode.Code.size() - 6));
  const Case cases[] = {
      {"63 equal", text(63), "", {"abc", "abd", ""}, 0},
      {"65 less", text(65), "", {"abc", "abd", ""}, 1},
      {"66 greater", text(66), "", {"abc", "abd", ""}, 0},
      {"122 assigns", assign, "", {"one", "one", ""}, -1},
      {"138 joins", concat, "", {"ab", "cd", "abcd"}, -1},
      {"138 into its own operand", self, "", {"abab", "", ""}, -1},
      {"117 one character", character, pointer, {"", "", "x"}, -1},
      {"15 releases", release, "", {"", "", ""}, -1},
      {"14 from the code", fromCode, offset, {"coded", "", ""}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RunBothWays(c.Code, c.Data, false);
    for (bool fast : {false, true}) {
      auto module = Program(c.Code, 64);
      module->FastPath = fast;
      std::memcpy(module->GetData(), c.Data.data(), c.Data.size());
      EXPECT_EQ(ErrorOf(*module), "");
      for (int k = 0; k < 3; ++k) {
        const uint32_t handle = LoadWord(module->GetData() + 4 * k);
        EXPECT_EQ(ScriptStringText(handle), c.Texts[k]) << "string " << k;
        ReleaseScriptString(handle);
      }
      if (c.Byte >= 0) {
        EXPECT_EQ(module->GetData()[12], c.Byte);
      }
    }
  }
}

TEST(ScriptCPU, ComparisonGroup)
{
  // The fused form (two pushes, the comparison, 139, a jump) and the comparison alone; data 12
  // is set to 1 where the jump is not taken.
  struct Case {
    uint8_t Op;
    std::string First;
    std::string Second;
    bool Result;
  };
  const Case cases[] = {
      {39, Of<int32_t>(-3), Of<int32_t>(-3), true},  {40, Of<int32_t>(-3), Of<int32_t>(-3), false},
      {41, Of<int32_t>(-3), Of<int32_t>(2), true},   {42, Of<int32_t>(-3), Of<int32_t>(2), false},
      {43, Of<int32_t>(2), Of<int32_t>(2), true},    {44, Of<int32_t>(1), Of<int32_t>(2), false},
      {35, "\xFF", "\x01", false},                   {36, "\xFF", "\x01", true},
      {61, "\x01", "\x01", true},                    {33, "\x01", "\x02", false},
  };
  for (const Case& c : cases) {
    for (uint8_t jump : {25, 26}) {
      A a;
      a.PushAddr(A::Data(0)).PushAddr(A::Data(4)).Operation(c.Op, A::Data(8)).TestByte().Jump(jump, "t");
      a.PushAddr(A::Data(12)).PushConst("\x01").CopyTo(1).Label("t").End();
      SCOPED_TRACE(testing::Message() << "opcode " << int(c.Op) << " jump " << int(jump));
      std::string data = c.First;
      data.resize(4, '\0');
      data += c.Second;
      data.resize(8, '\0');
      const Outcome out = RunBothWays(a, data);
      EXPECT_EQ(out.Error, "");
      EXPECT_EQ(out.Data[8], c.Result ? 1 : 0);
      EXPECT_EQ(out.Flag, c.Result ? 0 : 1);
      const bool taken = jump == 25 ? c.Result : !c.Result;
      EXPECT_EQ(out.Data[12], taken ? 0 : 1);
      EXPECT_EQ(out.StackPointer, 1016);
    }
  }
}


int Pick(std::mt19937& random, int n)
{
  return static_cast<int>(random() % static_cast<uint32_t>(n));
}

// An address operand of a random program: in the frame's arguments or locals, on the stack, in
// the data (now and then crossing its end), or far outside the stack block.
A::Addr RandomAddress(std::mt19937& random)
{
  switch (Pick(random, 8)) {
  case 0: return A::Frame(12 + 4 * Pick(random, 2));
  case 1: return A::Stack(4 * Pick(random, 3));
  case 2: return A::Data(4 * Pick(random, 17) - Pick(random, 2));
  case 3: return A::Frame(2000);
  default: return Pick(random, 2) ? A::Frame(-4 * (1 + Pick(random, 4))) : A::Data(4 * Pick(random, 16));
  }
}

TEST(ScriptCPU, FastPathMatchesThePlainDecoderOnRandomPrograms)
{
  // Random programs over the opcodes the fast path covers (and some it leaves to the plain
  // decoder), with operands that sometimes lie outside their regions: both ways must leave the
  // same memory, registers, steps and error.
  std::mt19937 random(28);
  auto pick = [&](int n) { return Pick(random, n); };
  auto address = [&]() { return RandomAddress(random); };
  const uint8_t operations[] = {33, 35, 39, 41, 43, 44, 57, 69, 70, 72, 73, 74, 75, 78, 80, 81, 92};
  for (int program = 0; program < 2000; ++program) {
    A a;
    std::string labels[4] = {"a", "b", "c", "d"};
    std::vector<int> at;
    for (int k = 0; k < 4; ++k)
      at.push_back(pick(30));
    a.Enter(16);
    for (int k = 0; k < 30; ++k) {
      for (int l = 0; l < 4; ++l) {
        if (at[static_cast<size_t>(l)] == k)
          a.Label(labels[l]);
      }
      switch (pick(12)) {
      case 0: a.PushAddr(address()); break;
      case 1: a.PushValue(address()); break;
      case 2: a.PushZero(); break;
      case 3: a.DropBytes(4 * static_cast<uint32_t>(pick(3))); break;
      case 4: a.PushAddr(address()).PushAddr(address()).Byte(static_cast<uint8_t>(125 + pick(3))); break;
      case 5: a.PushAddr(address()).PushAddr(address()).Operation(operations[pick(17)], address()); break;
      case 6:
        a.PushAddr(address()).PushAddr(address()).Operation(operations[pick(7)], address()).TestByte();
        a.Jump(static_cast<uint8_t>(25 + pick(2)), labels[pick(4)]);
        break;
      case 7: a.Jump(static_cast<uint8_t>(25 + pick(7)), labels[pick(4)]); break;
      case 8: a.PushAddr(address()).PushAddr(address()).OpN(static_cast<uint8_t>(119 + pick(3)), 4 * static_cast<uint32_t>(pick(3))); break;
      case 9: a.PushZero().Call("f"); break;
      case 10: a.TestByte(); break;
      default: a.Byte(pick(2) ? 136 : 141); break;
      }
    }
    a.Return(0);
    a.Label("f").Enter(4).PushAddr(A::Frame(-4)).PushAddr(A::Frame(12)).AddInPlace().Return(static_cast<uint32_t>(4 * pick(2)));
    std::string data(64, '\0');
    for (char& c : data)
      c = static_cast<char>(pick(3));
    SCOPED_TRACE(testing::Message() << "program " << program << ": " << ModuleBuilder::Hex(a.Finish()) << " data " << ModuleBuilder::Hex(data));
    RunBothWays(a, data, true, 3000);
    if (testing::Test::HasFailure())
      break;
  }
}

TEST(ScriptCPU, FastPathMatchesThePlainDecoderOnPairedRunsUnderAnyStepLimit)
{
  // Random programs made of the runs the fast path takes two at a time (an operation and a drop,
  // two pushes and a call or a copy, an in-place step and a compare-and-jump), with jumps that may
  // land between the two, run under step limits that may fall inside a pair: both ways must stop
  // at the same opcode with the same memory, registers, steps and error.
  std::mt19937 random(31);
  auto pick = [&](int n) { return Pick(random, n); };
  auto address = [&]() { return RandomAddress(random); };
  auto push = [&](A& a) {
    if (pick(2))
      a.PushValue(address());
    else
      a.PushAddr(address());
  };
  const uint8_t compares[] = {33, 39, 41, 43, 44, 57};
  for (int program = 0; program < 1000; ++program) {
    A a;
    const std::string labels[3] = {"a", "b", "c"};
    int placed = 0;
    a.Enter(16);
    for (int k = 0; k < 16; ++k) {
      // A label here or, in the middle of a pair, below.
      const bool labelInside = placed < 3 && pick(4) == 0;
      if (placed < 3 && !labelInside && pick(4) == 0)
        a.Label(labels[placed++]);
      auto middle = [&] {
        if (labelInside)
          a.Label(labels[placed++]);
      };
      switch (pick(5)) {
      case 0:
        a.PushAddr(address()).PushAddr(address()).Operation(pick(2) ? 72 : 73, address());
        middle();
        a.DropBytes(4 * static_cast<uint32_t>(pick(3)) + (pick(8) == 0 ? 2000 : 0));
        break;
      case 1:
        push(a);
        push(a);
        middle();
        a.Call("f");
        break;
      case 2:
        push(a);
        push(a);
        middle();
        a.OpN(static_cast<uint8_t>(119 + pick(3)), 4 * static_cast<uint32_t>(pick(2)));
        break;
      default:
        a.PushAddr(pick(3) ? A::Frame(-4) : address()).PushAddr(pick(2) ? A::Data(4) : address()).Byte(static_cast<uint8_t>(125 + pick(3)));
        middle();
        a.PushAddr(pick(3) ? A::Frame(-4) : address()).PushAddr(address()).Operation(compares[pick(6)], pick(2) ? A::Frame(-12) : address()).TestByte();
        a.Jump(static_cast<uint8_t>(25 + pick(2)), labels[pick(3)]);
        break;
      }
    }
    while (placed < 3)
      a.Label(labels[placed++]);
    a.Return(0);
    a.Label("f").Enter(4).PushAddr(A::Frame(-4)).PushAddr(A::Frame(12)).AddInPlace().Return(static_cast<uint32_t>(4 * pick(3)));
    std::string data(64, '\0');
    for (char& c : data)
      c = static_cast<char>(pick(3));
    SCOPED_TRACE(testing::Message() << "program " << program << ": " << ModuleBuilder::Hex(a.Finish()) << " data " << ModuleBuilder::Hex(data));
    const Outcome whole = RunBothWays(a, data, true, 3000);
    for (int limit = 0; limit < 4 && whole.Steps > 1; ++limit) {
      const uint64_t steps = 1 + static_cast<uint64_t>(pick(static_cast<int>(whole.Steps)));
      SCOPED_TRACE(testing::Message() << "step limit " << steps);
      RunBothWays(a, data, true, steps);
    }
    if (testing::Test::HasFailure())
      break;
  }
}

TEST(ScriptCPU, FastPathMatchesThePlainDecoderOnTightLoops)
{
  // Loops of one in-place statement, an in-place step and a compare-and-jump back (the fast path
  // runs them checking the operands once), with operands that alias the words the pushes leave
  // below the stack pointer, the compare's result slot or each other, or lie outside their
  // regions; jumps from before that land inside the loop; step limits anywhere in it.
  std::mt19937 random(37);
  auto pick = [&](int n) { return Pick(random, n); };
  auto address = [&]() {
    switch (pick(6)) {
    case 0: return A::Frame(-20 - 4 * pick(2));  // the dead words below the stack pointer
    case 1: return A::Frame(-24 + pick(8));       // unaligned, overlapping
    default: return RandomAddress(random);
    }
  };
  const uint8_t compares[] = {33, 35, 39, 41, 42, 43, 44, 57};
  for (int program = 0; program < 1500; ++program) {
    A a;
    a.Enter(16);
    const int entry = pick(4);  // 1: into the step, 2: into the compare
    if (entry == 1 || entry == 2)
      a.Jump(static_cast<uint8_t>(25 + pick(2)), "inside");
    a.Label("top");
    a.PushAddr(pick(2) ? A::Frame(-8) : address()).PushAddr(pick(2) ? A::Frame(-4) : address());
    a.Byte(static_cast<uint8_t>(pick(4) ? 125 : 126 + pick(2)));
    if (entry == 1)
      a.Label("inside");
    a.PushAddr(pick(2) ? A::Frame(-4) : address()).PushAddr(pick(2) ? A::Data(4) : address());
    a.Byte(static_cast<uint8_t>(pick(4) ? 125 : 126 + pick(2)));
    if (entry == 2)
      a.Label("inside");
    a.PushAddr(pick(2) ? A::Frame(-4) : address()).PushAddr(pick(2) ? A::Data(20) : address());
    a.Operation(compares[pick(8)], pick(3) ? A::Frame(-12) : address()).TestByte();
    a.Jump(static_cast<uint8_t>(25 + pick(2)), "top");
    a.PushAddr(A::Data(8)).PushAddr(A::Frame(-8)).CopyTo(4).Return(0);
    std::string data(64, '\0');
    for (char& c : data)
      c = static_cast<char>(pick(3));
    data[20] = static_cast<char>(pick(40));
    SCOPED_TRACE(testing::Message() << "program " << program << ": " << ModuleBuilder::Hex(a.Finish()) << " data " << ModuleBuilder::Hex(data));
    const Outcome whole = RunBothWays(a, data, true, 2000);
    for (int limit = 0; limit < 3 && whole.Steps > 1; ++limit) {
      const uint64_t steps = 1 + static_cast<uint64_t>(pick(static_cast<int>(whole.Steps)));
      SCOPED_TRACE(testing::Message() << "step limit " << steps);
      RunBothWays(a, data, true, steps);
    }
    if (testing::Test::HasFailure())
      break;
  }
}

TEST(ScriptCPU, FastPathMatchesThePlainDecoderOnCallsAndReturns)
{
  // Random functions in the shape compiled code gives them (arguments pushed as a value and a
  // result address, frames of any size entered over dead words left by earlier pushes, results
  // copied through the result address before the return), with operands that may lie outside
  // their regions, frame words overwritten before the return and step limits anywhere: both ways
  // must leave the same memory, registers, steps and error.
  std::mt19937 random(41);
  auto pick = [&](int n) { return Pick(random, n); };
  auto address = [&]() {
    switch (pick(6)) {
    case 0: return A::Frame(pick(2) ? -4 * (1 + pick(10)) : 12 + 4 * pick(2));
    case 1: return A::Frame(pick(12) - 6);  // the frame's own words, and unaligned
    default: return RandomAddress(random);
    }
  };
  const uint8_t operations[] = {72, 72, 73, 74, 41, 43, 69};
  for (int program = 0; program < 1500; ++program) {
    A a;
    a.Enter(8);
    // Dead words under the first frame.
    for (int k = 0; k < 10; ++k)
      a.PushValue(A::Data(4 * static_cast<uint32_t>(pick(4))));
    a.DropBytes(40);
    a.PushValue(A::Data(0)).PushAddr(pick(8) ? A::Frame(-4) : address()).Call("f0");
    a.PushValue(A::Data(4)).PushAddr(A::Frame(-8)).Call(pick(2) ? "f1" : "f2");
    a.Return(0);
    for (int f = 0; f < 3; ++f) {
      // Now and then a function that does not start with its enter.
      a.Label("f" + std::to_string(f));
      if (pick(8) == 0)
        a.Byte(141);
      a.Enter(static_cast<uint32_t>(pick(41)));
      for (int k = pick(4); k > 0; --k) {
        switch (pick(6)) {
        case 0:
          a.PushAddr(A::Frame(16)).PushAddr(A::Data(4)).Operation(73, pick(4) ? A::Frame(-4) : address()).DropBytes(4);
          break;
        case 1:
          // Mostly a later function; an earlier one or itself recurses until the stack runs out.
          if (f < 2 || pick(3) == 0) {
            const int callee = f < 2 && pick(4) ? f + 1 + pick(2 - f) : pick(3);
            a.PushValue(pick(4) ? A::Frame(-4) : address()).PushAddr(pick(4) ? A::Frame(-8) : address()).Call("f" + std::to_string(callee));
          }
          break;
        case 2:
          // Overwrites the saved frame pointer, return position or module of the frame.
          a.PushAddr(A::Frame(4 * pick(3))).PushAddr(A::Data(4 * static_cast<uint32_t>(pick(16)))).CopyTo(4);
          break;
        case 3: a.PushAddr(address()).PushAddr(address()).Operation(operations[pick(7)], address()).DropBytes(4); break;
        case 4:
          // A store through a pointer, or the result of an operation copied.
          if (pick(2))
            a.PushValue(pick(2) ? A::Frame(12) : address()).PushAddr(address()).CopyTo(4);
          else
            a.PushAddr(address()).PushAddr(address()).PushAddr(address()).Operation(operations[pick(7)], address()).OpN(static_cast<uint8_t>(pick(3) ? 119 : 120 + pick(2)), pick(4) ? 4 : 2);
          break;
        default: a.PushZero().DropBytes(4); break;
        }
      }
      const uint32_t n = pick(6) ? 4 : static_cast<uint32_t>(pick(3)) * 4;
      const uint32_t drop = pick(6) ? 8 : static_cast<uint32_t>(pick(10)) * 4;  // past the block now and then
      const uint8_t ret = pick(8) ? 19 : 20;
      switch (pick(3)) {
      case 0:
        a.PushValue(pick(6) ? A::Frame(12) : address()).PushAddr(pick(4) ? A::Frame(16) : address()).CopyTo(n).OpN(ret, drop);
        break;
      case 1:
        a.PushValue(pick(6) ? A::Frame(12) : address()).PushAddr(pick(3) ? A::Frame(-4) : address());
        a.PushAddr(pick(3) ? A::Frame(-8) : address()).Operation(operations[pick(7)], pick(3) ? A::Frame(-12) : address());
        a.CopyTo(n).OpN(ret, drop);
        break;
      default: a.OpN(ret, drop); break;
      }
    }
    std::string data(64, '\0');
    for (char& c : data)
      c = static_cast<char>(pick(3));
    data[0] = static_cast<char>(pick(6));
    SCOPED_TRACE(testing::Message() << "program " << program << ": " << ModuleBuilder::Hex(a.Finish()) << " data " << ModuleBuilder::Hex(data));
    const Outcome whole = RunBothWays(a, data, true, 3000);
    for (int limit = 0; limit < 2 && whole.Steps > 1; ++limit) {
      const uint64_t steps = 1 + static_cast<uint64_t>(pick(static_cast<int>(whole.Steps)));
      SCOPED_TRACE(testing::Message() << "step limit " << steps);
      RunBothWays(a, data, true, steps);
    }
    if (testing::Test::HasFailure())
      break;
  }
}

// The module a test's native replaces the data area of, while a run of it stands in the call.
TRCPUModule*& MovedModule()
{
  static TRCPUModule* module = nullptr;
  return module;
}

// Takes any number of words, records them and gives a mix of them (as an integer and a float).
void MixNative(TDedaNativeCall& call)
{
  call.Expect(call.Count());
  uint32_t mix = static_cast<uint32_t>(call.Count());
  std::vector<uint32_t> words;
  for (int i = 0; i < call.Count(); ++i) {
    words.push_back(call.WordAt(i));
    mix = mix * 31 + call.WordAt(i);
  }
  Recorded().push_back(words);
  call.SetResult(int64_t{mix});
  call.SetResult(static_cast<long double>(mix) / 8);
}

// Gives the module a fresh data area (zero-filled, at another place): the runner must not keep
// the old one.
void MoveDataNative(TDedaNativeCall& call)
{
  call.Expect(call.Count());
  if (MovedModule())
    MovedModule()->SetDataSize(64);
}

TEST(ScriptCPU, FastPathMatchesThePlainDecoderAroundNativeCalls)
{
  // Random programs of argument words (17, 18), string releases, native calls with and without a
  // result and a native that moves the data area; operands now and then outside their regions.
  // Both ways must leave the same memory, registers, steps, error and native arguments.
  static const char* const names[] = {"MIX0", "MIX1", "MIX2", "MIX3", "MIX4", "MIX5", "MIX6", "MIX7"};
  static const bool registered = [] {
    for (const char* name : names)
      RegisterNative(MixNative, name, "TESTVM");
    RegisterNative(MoveDataNative, "MOVEDATA", "TESTVM");
    return true;
  }();
  (void)registered;
  std::mt19937 random(29);
  auto pick = [&](int n) { return Pick(random, n); };
  auto address = [&]() { return RandomAddress(random); };
  const uint8_t kinds[] = {2, 4, 5, 7, 8, 9, 14, 11, 13};
  auto runBoth = [&](const A& a, const std::string& data, uint64_t stepLimit = 3000) {
    auto module = Program(a, 64);
    MovedModule() = module.get();
    Recorded().clear();
    const Outcome plain = RunOneWay(*module, data, false, stepLimit);
    const auto plainCalls = Recorded();
    Recorded().clear();
    const Outcome fast = RunOneWay(*module, data, true, stepLimit);
    MovedModule() = nullptr;
    EXPECT_EQ(fast.Error, plain.Error);
    EXPECT_EQ(fast.StackPointer, plain.StackPointer);
    EXPECT_EQ(fast.Steps, plain.Steps);
    EXPECT_EQ(ModuleBuilder::Hex(fast.Data), ModuleBuilder::Hex(plain.Data));
    EXPECT_EQ(ModuleBuilder::Hex(fast.Stack), ModuleBuilder::Hex(plain.Stack));
    EXPECT_EQ(Recorded(), plainCalls);
    return plain;
  };
  for (int program = 0; program < 1500; ++program) {
    A a;
    a.Enter(16);
    size_t next = 0;
    bool moved = false;
    for (int k = 0; k < 24; ++k) {
      switch (pick(10)) {
      case 0:
      case 1: a.Arg(address()); break;
      case 9:
        // A call's usual shape: the result's address pushed, the call, the address dropped.
        if (next < std::size(names))
          a.PushAddr(address()).CallNative(kinds[pick(9)], A::Stack(0), names[next++]).DropBytes(4);
        break;
      case 2: a.PushAddr(address()).ArgBytes(A::Stack(0), static_cast<uint32_t>(pick(11))).DropBytes(4); break;
      case 3: a.PushAddr(address()); break;
      case 4: a.ReleaseString(address()); break;
      case 5:
        if (next < std::size(names))
          a.CallNative(names[next++]);
        break;
      case 6:
        if (next < std::size(names))
          a.PushAddr(address()).CallNative(kinds[pick(9)], pick(3) ? A::Stack(0) : address(), names[next++]);
        break;
      case 7:
        if (!moved)
          a.CallNative("MOVEDATA");
        moved = true;
        break;
      default: a.PushAddr(address()).PushAddr(address()).AddInPlace(); break;
      }
    }
    a.Return(0);
    std::string data(64, '\0');
    for (char& c : data)
      c = static_cast<char>(pick(3));
    SCOPED_TRACE(testing::Message() << "program " << program << ": " << ModuleBuilder::Hex(a.Finish()) << " data " << ModuleBuilder::Hex(data));
    const Outcome whole = runBoth(a, data);
    // Step limits that may fall inside a fused push-call-drop stop both ways at the same step.
    for (int limit = 0; limit < 2 && whole.Steps > 1; ++limit) {
      const uint64_t steps = 1 + static_cast<uint64_t>(pick(static_cast<int>(whole.Steps)));
      SCOPED_TRACE(testing::Message() << "step limit " << steps);
      runBoth(a, data, steps);
    }
    if (testing::Test::HasFailure())
      break;
  }
  // The 257th argument word fails both ways, and a moved data area takes the result.
  A many;
  for (int k = 0; k < 257; ++k)
    many.Arg(A::Data(0));
  many.CallNative("MIX0").End();
  EXPECT_EQ(runBoth(many, "").Error, "Too many native arguments");
  A after;
  after.Arg(A::Data(8)).CallNative("MOVEDATA").PushAddr(A::Data(4)).CallNative(5, A::Stack(0), "MIX0").End();
  const Outcome out = runBoth(after, "\x07\x00\x00\x00\x00\x00\x00\x00\x05");
  EXPECT_EQ(out.Error, "");
  EXPECT_EQ(LoadWord(reinterpret_cast<const uint8_t*>(out.Data.data()) + 4), 0u) << "MIX0 without words gives 0";
  EXPECT_EQ(out.Data[0], 0) << "the fresh area is zero-filled";
}

TEST(ScriptCPU, ANativeThatMovedTheDataAreaWritesItsResultsIntoTheFreshArea)
{
  // MOVETEXT gives a string result, MOVEVAR writes 77 through its `var` parameter; both after
  // giving the module a fresh data area.
  static const bool registered = [] {
    RegisterNative(
        [](TDedaNativeCall& call) {
          call.Expect(0);
          if (MovedModule())
            MovedModule()->SetDataSize(64);
          call.SetStringResult("moved");
        },
        "MOVETEXT", "TESTVM");
    RegisterNative(
        [](TDedaNativeCall& call) {
          call.Expect(1);
          if (MovedModule())
            MovedModule()->SetDataSize(64);
          StoreWord(call.Var(4), 77);
        },
        "MOVEVAR", "TESTVM");
    return true;
  }();
  (void)registered;
  A text;
  text.PushAddr(A::Data(4)).CallNative(vkString, A::Stack(0), "MOVETEXT").End();
  A var;
  var.PushAddr(A::Data(8)).Arg(A::Stack(0)).CallNative("MOVEVAR").End();
  auto textModule = Program(text, 64);
  auto varModule = Program(var, 64);
  const uint32_t strings = LiveScriptStringCount();
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast path" : "plain decoder");
    for (TRCPUModule* module : {textModule.get(), varModule.get()}) {
      MovedModule() = module;
      EXPECT_EQ(RunOneWay(*module, "", fast).Error, "");
      MovedModule() = nullptr;
    }
    const uint32_t handle = LoadWord(textModule->GetData() + 4);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(ScriptStringText(handle), "moved");
    ReleaseScriptString(handle);
    EXPECT_EQ(LoadWord(varModule->GetData() + 8), 77u);
  }
  EXPECT_EQ(LiveScriptStringCount(), strings);
}

TEST(ScriptCPU, FrameOperandsJustBelowTheStackBlockRaise)
{
  // A near call whose callee writes 0 over its saved frame pointer returns with the frame at the
  // start of the stack block; a frame operand a few bytes below it lies outside the block: it
  // raises as one opcode at a time does, and is never read or written.
  const std::function<void(A&)> uses[] = {
      [](A& a) { a.PushValue(A::Frame(-2)); },
      [](A& a) { a.PushValue(A::Frame(-4)); },
      [](A& a) { a.PushValue(A::Frame(4)).PushValue(A::Frame(-1)); },
      [](A& a) { a.PushAddr(A::Frame(-4)).PushAddr(A::Data(4)).AddInPlace(); },
      [](A& a) { a.PushAddr(A::Frame(-3)).PushAddr(A::Data(4)).Operation(72, A::Data(8)); },
      [](A& a) { a.PushAddr(A::Data(4)).PushAddr(A::Frame(-2)).Operation(41, A::Data(8)).TestByte(); },
      [](A& a) { a.PushAddr(A::Data(4)).PushAddr(A::Data(0)).Operation(72, A::Frame(-4)).DropBytes(4); },
  };
  for (size_t k = 0; k < std::size(uses); ++k) {
    SCOPED_TRACE(testing::Message() << "case " << k);
    A a;
    a.Call("f");
    uses[k](a);
    a.End();
    a.Label("f").Enter(0).PushAddr(A::Frame(0)).PushAddr(A::Data(0)).CopyTo(4).Return(0);
    const Outcome out = RunBothWays(a, std::string(64, '\0'));
    EXPECT_FALSE(out.Error.empty());
  }
}

TEST(ScriptCPU, FrameOperandsAtTheStackBlocksEndRaiseWhenTheyRunPastIt)
{
  // Under the outermost frame lie the two words of its return: the enter puts the frame 12 bytes
  // below the end of the stack block. A word at frame +8 lies inside, one at +9 to +11 runs past
  // the end and raises as one opcode at a time does.
  const struct {
    std::function<void(A&)> Use;
    bool Raises;
  } cases[] = {
      {[](A& a) { a.PushValue(A::Frame(8)); }, false},
      {[](A& a) { a.PushValue(A::Frame(9)); }, true},
      {[](A& a) { a.PushValue(A::Frame(0)).PushValue(A::Frame(10)); }, true},
      {[](A& a) { a.PushAddr(A::Frame(8)).PushAddr(A::Data(4)).AddInPlace(); }, false},
      {[](A& a) { a.PushAddr(A::Frame(10)).PushAddr(A::Data(4)).AddInPlace(); }, true},
      {[](A& a) { a.PushAddr(A::Data(4)).PushAddr(A::Frame(11)).Operation(41, A::Data(8)).TestByte(); }, true},
      {[](A& a) { a.PushAddr(A::Data(4)).PushAddr(A::Data(0)).Operation(72, A::Frame(9)).DropBytes(4); }, true},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(testing::Message() << "case " << k);
    A a;
    a.Enter(0);
    cases[k].Use(a);
    a.End();
    const Outcome out = RunBothWays(a, std::string(64, '\0'));
    EXPECT_EQ(!out.Error.empty(), cases[k].Raises) << out.Error;
  }
}

TEST(ScriptCPU, DecodedCodeIsDroppedWhenTheModuleChanges)
{
  A a;
  a.PushAddr(A::Data(0)).PushConst("\x07").CopyTo(1).End();
  auto module = Program(a);
  Runs()(*module);
  EXPECT_EQ(module->GetData()[0], 7);
  ASSERT_NE(module->DecodedCode(), nullptr);
  // New code: the constant becomes 9.
  std::vector<uint8_t>& code = module->Code();
  EXPECT_EQ(module->DecodedCode(), nullptr);
  *std::find(code.begin(), code.end(), 7) = 9;
  Runs()(*module);
  EXPECT_EQ(module->GetData()[0], 9);
  module->SetDataSize(8);
  EXPECT_EQ(module->DecodedCode(), nullptr);
  Runs()(*module);
  LinkModule(module.get());
  EXPECT_EQ(module->DecodedCode(), nullptr);

  // Code above the decoding limit runs one opcode at a time.
  A big;
  big.Enter(0).PushAddr(A::Data(0)).PushAddr(A::Data(4)).AddInPlace().Goto("end");
  big.Raw(std::string((1 << 20) + 1, '\0')).Label("end").Return(0);
  module = Program(big);
  StoreWord(module->GetData(), 5);
  StoreWord(module->GetData() + 4, 6);
  TRCPURunner runner;
  std::unique_ptr<TDedaSuspendState> slot;
  runner.Run(module.get(), {}, slot);
  EXPECT_EQ(LoadWord(module->GetData()), 11u);
  EXPECT_EQ(runner.Steps(), 6u);
}

// Gives 0x1234ABCD as an integer, 1234.56789 as a floating value and "text" as a string; takes
// one word.
void KindsNative(TDedaNativeCall& call)
{
  call.Expect(1);
  call.SetResult(int64_t{0x1234ABCD});
  call.SetResult(1234.56789L);
  call.SetStringResult("text");
}

// Reads one extended argument and gives it back.
void ExtendedNative(TDedaNativeCall& call)
{
  call.SetResult(call.Extended());
}

TEST(ScriptCPU, NativeResultsByValueKind)
{
  RegisterNative(KindsNative, "KINDS", "TESTVM");
  const std::string untouched(16, '\xEE');
  auto bytes = [&](std::string value) { return value + untouched.substr(value.size()); };
  struct Case {
    uint8_t Kind;
    std::string Stored;  // the 16 bytes at the destination after the call
  };
  const Case cases[] = {
      {0, bytes("\xCD")}, {1, bytes("\xCD")}, {2, bytes("\xCD")}, {10, bytes("\xCD")},
      {3, bytes("\xCD\xAB")}, {4, bytes("\xCD\xAB")},
      {5, bytes("\xCD\xAB\x34\x12")}, {12, bytes("\xCD\xAB\x34\x12")}, {13, bytes("\xCD\xAB\x34\x12")},
      {6, bytes(Of<float>(static_cast<float>(1234.56789L)))}, {7, bytes(Of<double>(static_cast<double>(1234.56789L)))}, {8, bytes(Ext(1234.56789L))},
      {9, bytes(Of<int64_t>(1235))},
      {14, untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.Kind));
    A a;
    a.Arg(A::Data(60)).PushAddr(A::Data(16)).CallNative(c.Kind, A::Stack(0), "KINDS").CallNative("RECORD").End();
    auto module = Program(a);
    std::memset(module->GetData() + 16, 0xEE, 16);
    Recorded().clear();
    EXPECT_EQ(ErrorOf(*module), "");
    EXPECT_EQ(ModuleBuilder::Hex(Bytes(module->GetData() + 16, 16)), ModuleBuilder::Hex(c.Stored));
    ASSERT_EQ(Recorded().size(), 1u);
    EXPECT_TRUE(Recorded()[0].empty()) << "the list is empty after the call, and after a kind with no call";
  }
  // Kind 11: the slot is taken as empty and the native's string stored in it.
  A a;
  a.Arg(A::Data(60)).PushAddr(A::Data(16)).CallNative(vkString, A::Stack(0), "KINDS").End();
  auto module = Program(a);
  Runs()(*module);
  EXPECT_EQ(ScriptStringText(LoadWord(module->GetData() + 16)), "text");
  ReleaseScriptString(LoadWord(module->GetData() + 16));
  // A native that gives no result stores zero of the kind, never stale bytes.
  RegisterNative([](TDedaNativeCall& call) { call.Expect(1); }, "NORESULT", "TESTVM");
  for (const auto& [kind, stored] : {std::pair{uint8_t{5}, bytes(std::string(4, '\0'))},
                                     std::pair{uint8_t{7}, bytes(Of<double>(0.0))},
                                     std::pair{uint8_t{8}, bytes(Ext(0.0L))},
                                     std::pair{uint8_t{9}, bytes(Of<int64_t>(0))}}) {
    SCOPED_TRACE(testing::Message() << "no result, kind " << int(kind));
    A none;
    none.Arg(A::Data(60)).PushAddr(A::Data(16)).CallNative(kind, A::Stack(0), "NORESULT").End();
    auto noResult = Program(none);
    std::memset(noResult->GetData() + 16, 0xEE, 16);
    EXPECT_EQ(ErrorOf(*noResult), "");
    EXPECT_EQ(ModuleBuilder::Hex(Bytes(noResult->GetData() + 16, 16)), ModuleBuilder::Hex(stored));
  }
}

TEST(ScriptCPU, NativeArgumentWords)
{
  RegisterNative(ExtendedNative, "EXTENDED", "TESTVM");
  // Opcode 18 zero-extends a byte and a 16-bit value into one word each and appends an extended
  // value in three, the high part first; the reader takes it back whole.
  A a;
  a.PushAddr(A::Data(0)).ArgBytes(A::Stack(0), 1).PushAddr(A::Data(4)).ArgBytes(A::Stack(0), 2);
  a.PushAddr(A::Data(16)).ArgBytes(A::Stack(0), 10).CallNative("RECORD");
  a.PushAddr(A::Data(16)).ArgBytes(A::Stack(0), 10).PushAddr(A::Data(32)).CallNative(8, A::Stack(0), "EXTENDED").End();
  auto module = Program(a);
  module->GetData()[0] = 0xFF;
  module->GetData()[4] = 0xFF;
  module->GetData()[5] = 0xFF;
  const long double value = -3.25e-7L;
  StoreExtended(module->GetData() + 16, value);
  Recorded().clear();
  EXPECT_EQ(ErrorOf(*module), "");
  const uint8_t* x = module->GetData() + 16;
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0], (std::vector<uint32_t>{0xFFu, 0xFFFFu, static_cast<uint32_t>(x[8] | x[9] << 8), LoadWord(x + 4), LoadWord(x)}));
  EXPECT_EQ(LoadExtended(module->GetData() + 32), value);

  // A word count other than the native's raises, whether it reads too many or leaves some.
  A many;
  many.Arg(A::Data(0)).Arg(A::Data(0)).PushAddr(A::Data(32)).CallNative(8, A::Stack(0), "EXTENDED").End();
  EXPECT_EQ(ErrorOf(*Program(many)), "Native argument count 2 for 3");
  A few;
  few.Arg(A::Data(0)).Arg(A::Data(0)).Arg(A::Data(0)).Arg(A::Data(0)).PushAddr(A::Data(32));
  few.CallNative(8, A::Stack(0), "EXTENDED").End();
  EXPECT_EQ(ErrorOf(*Program(few)), "Native argument count 4 for 3");
  // A slot that no fixup names and linking left empty.
  A stray;
  stray.Byte(23).Raw(std::string(4, '\0')).End();
  EXPECT_EQ(ErrorOf(*Program(stray)), "Native function not linked: ?");
}


TEST(ScriptCPU, PrintEventPushesItsReportAfterTheSender)
{
  TDedaProjectManager project(nullptr);
  auto* sender = new TDedaReport(&project);
  TRvNDRWriter report(nullptr);
  A a;
  a.Enter(0).Arg(A::Frame(12)).Arg(A::Frame(16)).CallNative("RECORD").Suspend().Return(0);
  ModuleBuilder b("TESTVM");
  b.Code = a.Finish();
  b.Fixups = a.Fixups;
  b.DataSize = 4;
  TRCPUModule* module = GiveModule(&project, b.Bytes());
  Program(A().End());  // the natives
  LinkModule(module);

  TDedaPrintEvent event;
  event.ModuleOwner = &project;
  event.Sender = sender;
  event.Report = &report;
  Recorded().clear();
  event.Execute();
  EXPECT_TRUE(event.Suspended()) << "a print event may suspend";
  ASSERT_EQ(Recorded().size(), 1u);
  ASSERT_EQ(Recorded()[0].size(), 2u);
  EXPECT_EQ(Recorded()[0][0], ScriptObjectHandle(&report)) << "the report as a component value, nearest the frame";
  EXPECT_EQ(Recorded()[0][1] >> ScriptRegionShift, 2u) << "the sender through its parameter cell";
  event.Execute();
  EXPECT_FALSE(event.Suspended());
  EXPECT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(event.Sender, sender);
}

}  // namespace
}  // namespace ampwise::test

namespace ampwise::test {
namespace {

// Writes the seed corpus of the byte-code fuzz target into AMPWISE_WRITE_RUN_SEEDS_DIR: programs
// after four native stubs ("enter 0, call, return 0", nine bytes each), starting at 36.
TEST(ScriptSeeds, WriteRunSeeds)
{
  const char* folder = std::getenv("AMPWISE_WRITE_RUN_SEEDS_DIR");
  if (!folder)
    GTEST_SKIP() << "AMPWISE_WRITE_RUN_SEEDS_DIR is not set";
  auto stubs = [] {
    A a;
    for (const char* name : {"NINT", "NFLOAT", "NSTRING", "NVAR"})
      a.Label(name).Enter(0).CallNative(name).Return(0);
    return a;
  };
  auto write = [&](const std::string& name, const A& a) {
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << a.Finish();
  };
  {
    A a = stubs();
    a.Enter(0).Return(0);
    write("enter-return", a);
  }
  {
    // A counting loop: i at fp - 4 from 0 while i <= 20, calling the integer native each time.
    A a = stubs();
    a.Enter(8)
        .Label("loop")
        .PushAddr(A::Frame(-4)).PushConst(std::string("\x01\x00\x00\x00", 4)).AddInPlace()
        .Arg(A::Frame(-4))
        .Call("NINT")
        .PushAddr(A::Frame(-4)).PushConst(std::string("\x14\x00\x00\x00", 4)).Operation(43, A::Frame(-8))
        .TestByte().JumpIfZero("loop")
        .Return(0);
    write("counting-loop", a);
  }
  {
    // Strings: a text into the data's string, passed to the string native, concatenated.
    A a = stubs();
    a.Enter(8)
        .PushText(A::Data(0), "abc").DropBytes(4)
        .Arg(A::Data(0))
        .Call("NSTRING")
        .PushAddr(A::Data(0)).PushAddr(A::Data(0)).Operation(138, A::Data(0)).DropBytes(4)
        .PushValue(A::Frame(12)).PushAddr(A::Data(0)).Byte(122)
        .ReleaseString(A::Data(0))
        .Return(0);
    write("strings", a);
  }
  {
    // Extended arithmetic on the float parameter, a var native, then a suspension.
    A a = stubs();
    a.Enter(16)
        .PushValue(A::Frame(12)).PushValue(A::Frame(12)).Operation(84, A::Frame(-12)).DropBytes(4)
        .PushAddr(A::Data(8)).Arg(A::Stack(0))
        .Call("NVAR")
        .Suspend()
        .PushValue(A::Frame(12)).PushValue(A::Frame(12)).Byte(131)
        .Return(0);
    write("extended-var-suspend", a);
  }
  {
    A a = stubs();
    a.Raw(std::string("\x8E", 1));
    write("bad-opcode", a);
  }
  auto constant = [](A& a, const A::Addr& at, uint8_t value) {
    a.PushAddr(at).PushConst(std::string(1, static_cast<char>(value)) + std::string(3, '\0')).CopyTo(4);
  };
  {
    // The loop the fast path fuses: s += i, i += 1 and i <= 20 with its jump back.
    A a = stubs();
    a.Enter(16);
    constant(a, A::Frame(-12), 1);
    constant(a, A::Frame(-16), 20);
    a.Label("loop")
        .PushAddr(A::Frame(-8)).PushAddr(A::Frame(-4)).AddInPlace()
        .PushAddr(A::Frame(-4)).PushAddr(A::Frame(-12)).AddInPlace()
        .PushAddr(A::Frame(-4)).PushAddr(A::Frame(-16)).Operation(43, A::Data(0)).TestByte().JumpIfZero("loop")
        .PushAddr(A::Data(4)).PushAddr(A::Frame(-8)).CopyTo(4)
        .Return(0);
    write("fused-loop", a);
  }
  {
    // fib(8) by near calls, the result's address passed with the value.
    A a = stubs();
    constant(a, A::Data(0), 2);
    constant(a, A::Data(4), 1);
    constant(a, A::Data(12), 8);
    a.PushValue(A::Data(12)).PushAddr(A::Data(16)).Call("fib").End();
    AppendFib(a);
    write("fib", a);
  }
  {
    // A callee that writes 0 over its saved frame pointer: back in the caller the frame starts
    // the stack block, and a frame operand two bytes below it lies outside.
    A a = stubs();
    a.Call("f").PushValue(A::Frame(-2)).End();
    a.Label("f").Enter(0).PushAddr(A::Frame(0)).PushAddr(A::Data(60)).CopyTo(4).Return(0);
    write("frame-below-stack", a);
  }
}

}  // namespace
}  // namespace ampwise::test
