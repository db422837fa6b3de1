// The byte-code interpreter and the native function registry: runs of small programs written with
// ScriptAsm, native calls through recording test natives, suspension and the run's parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/core/Exceptions.h"
#include "report/output/RpDefine.h"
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
  auto module = Program(a);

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

std::unique_ptr<TRCPUModule> OperationProgram(const OpCase& c)
{
  A a;
  a.PushAddr(A::Data(0));
  if (!c.Second.empty())
    a.PushAddr(A::Data(16));
  a.Operation(c.Op, A::Data(32)).End();
  auto module = Program(a, 48);
  std::memcpy(module->GetData(), c.First.data(), c.First.size());
  std::memcpy(module->GetData() + 16, c.Second.data(), c.Second.size());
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

}  // namespace
}  // namespace ampwise::test

namespace ampwise::test {
namespace {

// Writes the seed corpus of the byte-code fuzz target into AMPWISE_WRITE_RUN_SEEDS_DIR: programs
// after four native stubs ("enter 0, call, return 0" at 0, 8, 16 and 24), starting at 32.
TEST(ScriptSeeds, WriteRunSeeds)
{
  const char* folder = std::getenv("AMPWISE_WRITE_RUN_SEEDS_DIR");
  if (!folder)
    GTEST_SKIP() << "AMPWISE_WRITE_RUN_SEEDS_DIR is not set";
  auto stubs = [] {
    A a;
    for (const char* name : {"NINT", "NFLOAT", "NSTRING", "NVAR"})
      a.Enter(0).CallNative(name).Return(0);
    a.Label("nint");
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
        .Byte(21).Raw(A::FourByteVarInt(0))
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
        .Byte(21).Raw(A::FourByteVarInt(16))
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
        .Byte(21).Raw(A::FourByteVarInt(24))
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
}

}  // namespace
}  // namespace ampwise::test
