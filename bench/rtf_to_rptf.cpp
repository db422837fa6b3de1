// The RTF reader over 1 MB of generated RTF: a document with font and colour tables and a format
// change every 20 characters, one of nested braces, and one of a single long parameter.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/Streams.h"
#include "report/output/RpRPTF.h"

namespace {

constexpr size_t Megabyte = 1 << 20;

// Each pass adds one format change and the same short text until the string reaches 1 MB. Entry 9
// of the table opens a brace group, and pass 4 of the next ten closes it after its text: opened at
// i = 9, closed at i = 14, so the depth never passes one.
std::string Document()
{
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}{\\f2\\froman Times New Roman;}}"
                    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;}\n";
  static const char* const changes[] = {"\\b ", "\\b0\\i ", "\\i0\\f1\\fs20 ", "\\cf1 ", "\\f2\\cf0\\fs28 ",
                                        "\\plain ", "\\ul ", "\\ulnone\\qc ", "\\par\\pard ", "{\\b\\cf3 "};
  int group = 0;
  for (size_t i = 0; rtf.size() < Megabyte; ++i) {
    rtf += changes[i % 10];
    if (i % 10 == 9)
      ++group;
    rtf += "Quick brown fox \\'e9x ";
    if (group > 0 && i % 10 == 4) {
      rtf += "}";
      --group;
    }
  }
  // The size limit can stop the loop inside a group, so the open one is closed here before the
  // document's own brace.
  rtf.append(static_cast<size_t>(group), '}');
  return rtf + "}";
}

// Each pass converts into a fresh stream, whose setup and release are timed too. The rate counts
// RTF bytes read, not bytes produced.
void Read(benchmark::State& state, const std::string& rtf)
{
  for (auto _ : state) {
    ampwise::TMemoryStream stream;
    ampwise::RTFToRPTF(rtf.data(), rtf.size(), &stream);
    benchmark::DoNotOptimize(stream.Size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
}

void FormattedDocument(benchmark::State& state)
{
  Read(state, Document());
}
BENCHMARK(FormattedDocument)->Unit(benchmark::kMillisecond);

// 524,288 opening braces, a bold x at the deepest level, then as many closing braces.
void NestedBraces(benchmark::State& state)
{
  std::string rtf(Megabyte / 2, '{');
  rtf += "\\b x";
  rtf.append(Megabyte / 2, '}');
  Read(state, rtf);
}
BENCHMARK(NestedBraces)->Unit(benchmark::kMillisecond);

// One control word with 1,048,576 digits, a number no integer type can hold.
void LongParameter(benchmark::State& state)
{
  std::string rtf = "\\fs";
  rtf.append(Megabyte, '7');
  rtf += " x";
  Read(state, rtf);
}
BENCHMARK(LongParameter)->Unit(benchmark::kMillisecond);

}  // namespace
