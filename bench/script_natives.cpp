// Native calls against lua5.4, best of three each taken in turns: 10,000,000 calls of ABS added
// into a local, and 5,000,000 calls of COPY ("abcdef", 2, 3) into a local string released after each call. Ours is
// timed by thread CPU time around Execute, Lua by os.clock in bench/script/*.lua (run from the
// source tree, as scripts/bench does). Prints both times, the ratio ours / Lua and the change of
// the live script string count.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <string>

#include "report/project/RvClass.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"
#include "report/script/RvScriptNative.h"
#include "bench/BoundCheck.h"
#include "bench/ScriptTiming.h"
#include "tests/support/ModuleBuilder.h"
#include "tests/support/ScriptAsm.h"

namespace {

using namespace ampwise;
using ampwise::test::ModuleBuilder;
using A = ampwise::test::ScriptAsm;
using ampwise::bench::InterleavedAnchorSeconds;
using ampwise::bench::ExecuteSeconds;

// Data: 4 the step 1, 20 the iteration count, 24 the string "abcdef", 28 and 32 the numbers 2, 3.
std::unique_ptr<TRCPUModule> Load(const A& a, uint32_t count)
{
  static const bool registered = [] {
    InitScriptRuntime();
    RunRegistrationProcs("RVCL");
    return true;
  }();
  (void)registered;
  ModuleBuilder b("SYSFUNC");
  b.Code = a.Finish();
  b.DataSize = 40;
  b.Fixups = a.Fixups;
  TMemoryStream stream;
  const std::string bytes = b.Bytes();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  auto module = TRCPUModule::CreateFromStream(stream, nullptr, nullptr);
  LinkModule(module.get());
  uint8_t* data = module->GetData();
  StoreWord(data + 4, 1);
  StoreWord(data + 20, count);
  StoreWord(data + 24, NewScriptString("abcdef"));
  StoreWord(data + 28, 2);
  StoreWord(data + 32, 3);
  return module;
}

// The loop of the interpreter's sum benchmark around one native call; the sum lands at data 8.
A AbsLoop()
{
  A a;
  a.Enter(16)
      .Label("loop")
      .Arg(A::Frame(-4)).PushAddr(A::Frame(-16)).CallNative(5, A::Stack(0), "ABS").DropBytes(4)
      .PushAddr(A::Frame(-8)).PushAddr(A::Frame(-16)).AddInPlace()
      .PushAddr(A::Frame(-4)).PushAddr(A::Data(4)).AddInPlace()
      .PushAddr(A::Frame(-4)).PushAddr(A::Data(20)).Operation(43, A::Frame(-12)).TestByte().JumpIfZero("loop")
      .PushAddr(A::Data(8)).PushAddr(A::Frame(-8)).CopyTo(4)
      .Return(0);
  return a;
}

// Each copy lands in a local that releases the one before; the last one moves to data 12.
A CopyLoop()
{
  A a;
  a.Enter(20)
      .Label("loop")
      .ReleaseString(A::Frame(-20))
      .Arg(A::Data(24)).Arg(A::Data(28)).Arg(A::Data(32))
      .PushAddr(A::Frame(-20)).CallNative(11, A::Stack(0), "COPY").DropBytes(4)
      .PushAddr(A::Frame(-4)).PushAddr(A::Data(4)).AddInPlace()
      .PushAddr(A::Frame(-4)).PushAddr(A::Data(20)).Operation(43, A::Frame(-12)).TestByte().JumpIfZero("loop")
      .PushAddr(A::Data(12)).PushAddr(A::Frame(-20)).CopyTo(4)
      .Return(0);
  return a;
}

// One run of ours: its seconds; `result` the sum of ABS, or the length of the last COPY.
double OursOnce(const A& code, uint32_t count, long long& result, double& stringsDelta)
{
  auto module = Load(code, count);
  const uint32_t strings = LiveScriptStringCount();
  const double seconds = ExecuteSeconds(*module);
  const uint32_t copy = LoadWord(module->GetData() + 12);
  result = copy ? static_cast<long long>(ScriptStringText(copy).size()) : LoadWord(module->GetData() + 8);
  ReleaseScriptString(copy);
  stringsDelta = static_cast<double>(LiveScriptStringCount()) - strings;
  ReleaseScriptString(LoadWord(module->GetData() + 24));
  return seconds;
}

void Compare(benchmark::State& state, const A& code, uint32_t count, const char* script)
{
  for (auto _ : state) {
    long long ours = 0;
    double stringsDelta = 0;
    double ourSeconds = 0;
    auto run = [&](long long& result) { return OursOnce(code, count, result, stringsDelta); };
    const double luaSeconds = InterleavedAnchorSeconds(state, script, run, ourSeconds, ours);
    if (luaSeconds <= 0)
      continue;
    // The bound: a native call as fast as Lua's.
    ampwise::bench::AtMost(state, "ratio", ourSeconds / luaSeconds, 1.0);
    state.counters["strings_delta"] = stringsDelta;
  }
}

void BM_AbsCalls(benchmark::State& state)
{
  Compare(state, AbsLoop(), 10000000, "bench/script/abs_calls.lua");
}
BENCHMARK(BM_AbsCalls)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CopyCalls(benchmark::State& state)
{
  Compare(state, CopyLoop(), 5000000, "bench/script/copy_calls.lua");
}
BENCHMARK(BM_CopyCalls)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
