// The shared module list of a project file: 10, 100 and 1,000 small modules, each importing the one
// before it by name, read into a new project. Reports the time per module; the last benchmark reads
// 100 and 5,000 modules side by side and holds the time per module of the long list within twice
// that of the short one (where each module is looked up among those before it, the long list
// takes several times as long per module).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench/BoundCheck.h"
#include "platform/core/Streams.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvProj.h"
#include "report/project/RvUnits.h"
#include "report/script/RvScriptModule.h"
#include "tests/support/ModuleBuilder.h"

namespace {

using namespace ampwise;
using ampwise::test::ModuleBuilder;

void Prepare()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  InitReportProjectUnits();
  RunRegistrationProcs("*");
  InitScriptRuntime();
}

// A project file's module list of `count` modules M0, M1, ..., each importing the one before.
std::string ModuleList(int count)
{
  TMemoryStream list;
  TStreamHelper helper(&list);
  helper.WriteVarInt(count);
  for (int i = 0; i < count; ++i) {
    ModuleBuilder module("M" + std::to_string(i));
    if (i > 0)
      module.Imports = {"M" + std::to_string(i - 1)};
    module.Simple(11);
    module.DataSize = 4;
    module.Var("V" + std::to_string(i), {0, 1}, 0);
    helper.WriteString(module.Name);
    helper.BeginWriteBlock();
    const std::string bytes = module.Bytes();
    helper.WriteBuf(bytes.data(), static_cast<int64_t>(bytes.size()));
    helper.EndWriteBlock();
  }
  return std::string(list.Bytes());
}

// Seconds to read `list` into a new project (the project's teardown not counted).
double ReadSeconds(const std::string& list)
{
  TDedaProjectManager project(nullptr);
  TMemoryStream stream;
  stream.WriteString(list);
  stream.SetPosition(0);
  TStreamHelper helper(&stream);
  const auto start = std::chrono::steady_clock::now();
  project.ModuleManager()->ReadModules(&helper);
  const double seconds = bench::Seconds(start);
  benchmark::DoNotOptimize(project.ModuleManager()->Count());
  return seconds;
}

void BM_ReadModuleList(benchmark::State& state)
{
  Prepare();
  const int count = static_cast<int>(state.range(0));
  const std::string list = ModuleList(count);
  for (auto _ : state) {
    state.PauseTiming();
    auto project = std::make_unique<TDedaProjectManager>(nullptr);
    TMemoryStream stream;
    stream.WriteString(list);
    stream.SetPosition(0);
    TStreamHelper helper(&stream);
    state.ResumeTiming();
    project->ModuleManager()->ReadModules(&helper);
    state.PauseTiming();
    benchmark::DoNotOptimize(project->ModuleManager()->Count());
    project.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_ModuleListGrowsLinearly(benchmark::State& state)
{
  Prepare();
  const std::string small = ModuleList(100);
  const std::string large = ModuleList(5000);
  double perSmall = 0;
  double perLarge = 0;
  for (auto _ : state) {
    // The best of several reads: a preemption lengthens one read, never shortens one.
    double bestSmall = 1e9;
    double bestLarge = 1e9;
    for (int i = 0; i < 5; ++i) {
      bestSmall = std::min(bestSmall, ReadSeconds(small));
      bestLarge = std::min(bestLarge, ReadSeconds(large));
    }
    perSmall = bestSmall / 100;
    perLarge = bestLarge / 5000;
  }
  state.counters["us_per_module_100"] = perSmall * 1e6;
  state.counters["us_per_module_5000"] = perLarge * 1e6;
  bench::AtMost(state, "per_module_5000_over_100", perLarge / perSmall, 2.0);
}

BENCHMARK(BM_ReadModuleList)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleListGrowsLinearly)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
