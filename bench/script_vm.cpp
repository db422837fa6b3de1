// The script interpreter against lua5.4 on two kernels, best of three each: a sum loop of 1e8
// iterations (eleven opcodes each) and fib(32) by near calls. Ours is timed by thread CPU time
// around Execute, Lua by os.clock in bench/script/*.lua (run from the source tree, as scripts/bench
// does). Prints both times and the ratio ours / Lua;
// fails when Lua is more than 2.0x faster or the results differ.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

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
using ampwise::bench::Lua;
using ampwise::bench::ThreadSeconds;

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

double Ours(const A& code, uint32_t resultOffset, uint32_t& result)
{
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto module = Load(code);
    std::unique_ptr<TDedaSuspendState> slot;
    const double start = ThreadSeconds();
    module->Execute(0, slot);
    best = std::min(best, ThreadSeconds() - start);
    result = LoadWord(module->GetData() + resultOffset);
  }
  return best;
}

void Compare(benchmark::State& state, const A& code, uint32_t resultOffset, const char* script)
{
  for (auto _ : state) {
    uint32_t ours = 0;
    long long lua = 0;
    const double ourSeconds = Ours(code, resultOffset, ours);
    const double luaSeconds = Lua(script, lua);
    state.counters["ours_s"] = ourSeconds;
    state.counters["ours_result"] = ours;
    state.counters["lua_s"] = luaSeconds;
    state.counters["lua_result"] = static_cast<double>(lua);
    if (luaSeconds <= 0) {
      state.SkipWithError("lua5.4 did not run the anchor script: the bound cannot be checked");
      continue;
    }
    if (static_cast<long long>(ours) != lua) {
      state.SkipWithError("our result differs from Lua's");
      continue;
    }
    // The bound: Lua at most 2.0x faster.
    ampwise::bench::AtMost(state, "ratio", ourSeconds / luaSeconds, 2.0);
  }
}

void BM_SumLoop(benchmark::State& state)
{
  Compare(state, SumLoop(), 8, "bench/script/sum_loop.lua");
}
BENCHMARK(BM_SumLoop)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Fib32(benchmark::State& state)
{
  Compare(state, Fib(), 16, "bench/script/fib.lua");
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
