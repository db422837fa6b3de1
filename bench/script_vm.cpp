// The script interpreter against lua5.4 on two kernels, best of three each taken in turns: a sum
// loop of 1e8 iterations (eleven opcodes each) and fib(32) by near calls. Ours is timed by thread
// CPU time around Execute, Lua by os.clock in bench/script/*.lua (run from the source tree, as scripts/bench
// does). Prints both times and the ratio ours / Lua, and the time per operation of each: our
// opcodes (the run's step count) against the Lua instructions the same work executes (counted
// from `luac5.4 -l` of the scripts). Fails when the results differ, or when ours is slower than
// Lua's, unless our code executes more operations than Lua's (a gap the compiled code's shape
// imposes) and our time per operation is at most 1.3x Lua's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "report/script/RvScriptCPU.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"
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

std::unique_ptr<TRCPUModule> Load(const A& a)
{
  ModuleBuilder b("BENCH");
  b.Code = a.Finish();
  b.DataSize = 32;
  TMemoryStream stream;
  const std::string bytes = b.Bytes();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  auto module = TRCPUModule::CreateFromStream(stream, nullptr, nullptr);
  uint8_t* data = module->GetData();
  StoreWord(data, 2);
  StoreWord(data + 4, 1);
  StoreWord(data + 12, 32);
  StoreWord(data + 20, 100000000);
  return module;
}

A SumLoop()
{
  A a;
  a.Enter(12)
      .Label("loop")
      .PushAddr(A::Frame(-8)).PushAddr(A::Frame(-4)).AddInPlace()
      .PushAddr(A::Frame(-4)).PushAddr(A::Data(4)).AddInPlace()
      .PushAddr(A::Frame(-4)).PushAddr(A::Data(20)).Operation(43, A::Frame(-12)).TestByte().JumpIfZero("loop")
      .PushAddr(A::Data(8)).PushAddr(A::Frame(-8)).CopyTo(4)
      .Return(0);
  return a;
}

A Fib()
{
  A a;
  a.PushValue(A::Data(12)).PushAddr(A::Data(16)).Call("fib").End();
  ampwise::test::AppendFib(a);
  return a;
}

// The opcodes a run executes, from a runner of our own (Execute keeps its runner).
uint64_t Steps(const A& code)
{
  auto module = Load(code);
  std::unique_ptr<TDedaSuspendState> slot;
  TRCPURunner runner;
  runner.Run(module.get(), {}, slot);
  return runner.Steps();
}

// `luaInstructions`: the Lua instructions the anchor script's timed part executes.
void Compare(benchmark::State& state, const A& code, uint32_t resultOffset, const char* script, double luaInstructions)
{
  for (auto _ : state) {
    long long ours = 0;
    double ourSeconds = 0;
    const double luaSeconds = InterleavedAnchorSeconds(
        state, script,
        [&](long long& result) {
          auto module = Load(code);
          const double seconds = ExecuteSeconds(*module);
          result = LoadWord(module->GetData() + resultOffset);
          return seconds;
        },
        ourSeconds, ours);
    const uint64_t steps = Steps(code);
    if (luaSeconds <= 0)
      continue;
    const double ourOperation = ourSeconds / static_cast<double>(steps);
    const double luaOperation = luaSeconds / luaInstructions;
    state.counters["ours_ns_op"] = ourOperation * 1e9;
    state.counters["lua_ns_op"] = luaOperation * 1e9;
    state.counters["ops_per_lua_op"] = static_cast<double>(steps) / luaInstructions;
    // The bound: ours at most as slow as Lua; where our code executes more operations than Lua's,
    // our time per operation at most 1.3x Lua's.
    const double ratio = ourSeconds / luaSeconds;
    if (ratio > 1.0 && static_cast<double>(steps) > luaInstructions) {
      state.counters["ratio"] = ratio;
      ampwise::bench::AtMost(state, "ratio_per_op", ourOperation / luaOperation, 1.3);
    } else {
      ampwise::bench::AtMost(state, "ratio", ratio, 1.0);
    }
  }
}

void BM_SumLoop(benchmark::State& state)
{
  // Lua: ADD and FORLOOP an iteration.
  Compare(state, SumLoop(), 8, "bench/script/sum_loop.lua", 2e8);
}
BENCHMARK(BM_SumLoop)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Fib32(benchmark::State& state)
{
  // Lua: 10 instructions a call with n >= 2 (LTI, JMP, GETUPVAL, ADDI, CALL twice, ADD, RETURN1),
  // 2 at a leaf (LTI, RETURN1); fib(32) makes 3,524,577 of the first and 3,524,578 leaves.
  Compare(state, Fib(), 16, "bench/script/fib.lua", 10.0 * 3524577 + 2.0 * 3524578);
}
BENCHMARK(BM_Fib32)->Iterations(1)->Unit(benchmark::kSecond);

// Resident memory of the process in bytes.
double ResidentBytes()
{
  long pages = 0, resident = 0;
  if (FILE* file = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(file);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void BM_StringEventMemory(benchmark::State& state)
{
  // 100,000 runs of a string event's code that builds a string, assigns it to the event's Value
  // and releases its own.
  A a;
  a.Enter(4)
      .PushText(A::Frame(-4), "built and released")
      .DropBytes(4)
      .PushValue(A::Frame(12))
      .PushAddr(A::Frame(-4))
      .Byte(122)
      .ReleaseString(A::Frame(-4))
      .Return(0);
  auto module = Load(a);
  std::unique_ptr<TDedaSuspendState> slot;
  AnsiString value;
  auto fire = [&] {
    module->PushParam(TDedaModuleParam::OfString(&value));
    module->Execute(0, slot);
  };
  fire();
  const uint32_t strings = LiveScriptStringCount();
  const double resident = ResidentBytes();
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i)
      fire();
  }
  state.counters["strings_delta"] = static_cast<double>(LiveScriptStringCount()) - strings;
  state.counters["resident_delta_KiB"] = (ResidentBytes() - resident) / 1024;
}
BENCHMARK(BM_StringEventMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
