// Project blocks through TStreamHelper: 1 MB written into an LZW block and read back, on text like a
// report's component records and on random bytes (the codec's worst case). Reports MB per second
// and the compressed size.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "report/project/RpStreamHelper.h"

namespace {

using namespace ampwise;

constexpr size_t Megabyte = 1 << 20;

// The fixed seed gives the same text in each run, so sizes and times stay comparable. The running
// number and the random values keep the records from being exact repeats.
std::string RecordText()
{
  std::string text;
  std::mt19937 random(7);
  for (int i = 0; text.size() < Megabyte; ++i) {
    text += "TDedaDataText\x05Text" + std::to_string(i) + "\x08" + "DataField\x06Amount" +
            std::to_string(random() % 100000) + "\x04Left\x05" + std::to_string(random() % 800) + ".25\r\n";
  }
  // The loop ends past the limit, inside or after a record; the cut makes the payload exactly
  // 1,048,576 bytes.
  text.resize(Megabyte);
  return text;
}

// Also seeded with a constant; each byte is the low eight bits of one generator value.
std::string RandomBytes()
{
  std::string bytes(Megabyte, '\0');
  std::mt19937 random(11);
  for (char& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

// Clearing first lets a caller reuse one stream: afterwards it holds this block alone, not a row
// of blocks.
void WriteBlock(const std::string& payload, TMemoryStream& out)
{
  out.Clear();
  TStreamHelper helper(&out);
  helper.BeginWriteBlock();
  helper.WriteBuf(payload.data(), static_cast<int64_t>(payload.size()));
  helper.EndWriteBlock();
}

// The rate is based on the uncompressed payload. The size counter comes from the last pass, which
// stands for all of them because each writes the same payload.
void Compress(benchmark::State& state, const std::string& payload)
{
  TMemoryStream out;
  for (auto _ : state)
    WriteBlock(payload, out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
  state.counters["compressed_bytes"] = static_cast<double>(out.Size());
}

// The block is written once, outside the timed loop, and rewound for each pass. The rate again
// counts uncompressed bytes, so it compares directly with Compress.
void Decompress(benchmark::State& state, const std::string& payload)
{
  TMemoryStream block;
  WriteBlock(payload, block);
  for (auto _ : state) {
    block.SetPosition(0);
    TStreamHelper helper(&block);
    helper.BeginReadBlock();
    // The unpacked stream is examined between BeginReadBlock and EndReadBlock. Only its length is
    // compared, not its content.
    if (helper.Stream()->Size() != static_cast<int64_t>(payload.size()))
      state.SkipWithError("wrong size");
    helper.EndReadBlock();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}

// The payload is built as an argument, before the timed loop starts.
void CompressText(benchmark::State& state) { Compress(state, RecordText()); }
void DecompressText(benchmark::State& state) { Decompress(state, RecordText()); }
void CompressRandom(benchmark::State& state) { Compress(state, RandomBytes()); }
void DecompressRandom(benchmark::State& state) { Decompress(state, RandomBytes()); }

BENCHMARK(CompressText)->Unit(benchmark::kMillisecond);
BENCHMARK(DecompressText)->Unit(benchmark::kMillisecond);
BENCHMARK(CompressRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(DecompressRandom)->Unit(benchmark::kMillisecond);

}  // namespace
