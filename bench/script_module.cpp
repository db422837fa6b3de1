// Compiled script modules: a module of 10,000 identifiers written in descending name order, 2,000
// record types of four members and 1,000 fixups, read and freed (target: under 25 ms). A second run
// reads and frees it 1,000 times and reports the live string, object and module handles against
// their start and the growth of resident memory (target: under 1 MiB).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/core/Streams.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"
#include "tests/support/ModuleBuilder.h"

namespace {

using namespace ampwise;
using ampwise::test::ModuleBuilder;
using ampwise::test::TypeRef;
using ampwise::test::TypeSpec;

std::string BigModule()
{
  ModuleBuilder b("Big");
  const TypeRef integer = b.Simple(5);
  const TypeRef string = b.Simple(11);
  for (int i = 0; i < 2000; ++i) {
    TypeSpec record;
    record.Form = 3;
    record.Members = {{"A", 0, integer}, {"B", 0, string}, {"C", 0, integer}, {"D", 0, string}};
    b.AddType(record);
  }
  b.DataSize = 4 * 10000;
  for (int i = 9999; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "VAR%05d", i);
    b.Var(name, i % 2 ? integer : string, 4 * i);
  }
  b.Code = std::string(4000, '\0');
  for (int i = 0; i < 1000; ++i)
    b.Fixups.emplace_back("NATIVE" + std::to_string(i), 4 * i);
  return b.Bytes();
}

void ReadAndFree(const std::string& bytes)
{
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  auto module = TRCPUModule::CreateFromStream(stream, nullptr, nullptr);
  benchmark::DoNotOptimize(module.get());
}

long ResidentKilobytes()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  }
  return 0;
}

void BM_ReadBigModule(benchmark::State& state)
{
  const std::string bytes = BigModule();
  for (auto _ : state)
    ReadAndFree(bytes);
  state.counters["stream_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadBigModule)->Unit(benchmark::kMillisecond);

void BM_ThousandCycles(benchmark::State& state)
{
  const std::string bytes = BigModule();
  ReadAndFree(bytes);  // first use of the tables and the allocator's pools
  const uint32_t strings = LiveScriptStringCount();
  const uint32_t objects = LiveScriptObjectCount();
  const uint32_t modules = LiveScriptModuleCount();
  const long before = ResidentKilobytes();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i)
      ReadAndFree(bytes);
  }
  state.counters["rss_growth_kib"] = static_cast<double>(ResidentKilobytes() - before);
  state.counters["strings_delta"] = static_cast<double>(LiveScriptStringCount()) - strings;
  state.counters["objects_delta"] = static_cast<double>(LiveScriptObjectCount()) - objects;
  state.counters["modules_delta"] = static_cast<double>(LiveScriptModuleCount()) - modules;
}
BENCHMARK(BM_ThousandCycles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
