#include "report/project/RpLZW.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "report/project/RpUtils.h"

namespace ampwise {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs `codec` over `input`, delivering at most `chunk` bytes per read.
template <class Codec>
Bytes Run(Codec codec, const Bytes& input, uint16_t chunk = 1024)
{
  size_t position = 0;
  Bytes output;
  codec(
      8, 13,
      [&](uint8_t* buffer, uint16_t count) {
        uint16_t n = static_cast<uint16_t>(std::min<size_t>({count, chunk, input.size() - position}));
        if (n > 0)
          std::memcpy(buffer, input.data() + position, n);
        position += n;
        return n;
      },
      [&](const uint8_t* buffer, uint16_t count) {
        EXPECT_LE(count, 1024);
        output.insert(output.end(), buffer, buffer + count);
      });
  return output;
}

Bytes Compress(const Bytes& input, uint16_t chunk = 1024) { return Run(LZWCompress, input, chunk); }
Bytes Decompress(const Bytes& input, uint16_t chunk = 1024) { return Run(LZWDecompress, input, chunk); }

Bytes RandomBytes(size_t count, unsigned seed)
{
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (uint8_t& b : bytes)
    b = static_cast<uint8_t>(random());
  return bytes;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Codes packed most significant bit first, each at the width given.
class TCodeWriter {
public:
  void Put(int code, int width)
  {
    for (int bit = width - 1; bit >= 0; --bit) {
      if (FBits % 8 == 0)
        Bytes_.push_back(0);
      if (code >> bit & 1)
        Bytes_.back() |= static_cast<uint8_t>(0x80 >> (FBits % 8));
      ++FBits;
    }
  }
  Bytes Bytes_;

private:
  size_t FBits = 0;
};

// Lists the codes of a stream with the width each was read at, following the widths as a reader
// must: after a clear code 9 bits; every code but the first after a clear makes one entry, and the
// entry numbered 2^width - 1 widens the codes that follow.
std::vector<std::pair<int, int>> ListCodes(const Bytes& stream)
{
  std::vector<std::pair<int, int>> codes;
  size_t bit = 0;
  int width = 9, next = 258;
  bool first = true;
  while (bit + width <= stream.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit)
      code = code << 1 | (stream[bit / 8] >> (7 - bit % 8) & 1);
    codes.emplace_back(code, width);
    if (code == 257)
      break;
    if (code == 256) {
      width = 9, next = 258, first = true;
      continue;
    }
    if (!first && next++ == (1 << width) - 1)
      ++width;
    first = false;
  }
  return codes;
}

TEST(LZW, RoundTrips)
{
  Bytes alternating;
  for (int i = 0; i < 5000; ++i)
    alternating.push_back(i % 2 ? 'A' : 'B');
  Bytes everyByte;
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b)
      everyByte.push_back(static_cast<uint8_t>(b * 7 + round));
  Bytes textual;
  for (int i = 0; i < 3000; ++i) {
    std::string line = "Line " + std::to_string(i) + ": Summe " + std::to_string(i * 37 % 1000) + " EUR\r\n";
    textual.insert(textual.end(), line.begin(), line.end());
  }
  struct Case {
    const char* Name;
    Bytes Input;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two equal bytes", {0, 0}},
      {"three equal bytes (a code read while defined)", {7, 7, 7}},
      {"ABABABA", Text("ABABABA")},
      {"1000 equal bytes", Bytes(1000, 0xAA)},
      {"alternating", alternating},
      {"every byte value", everyByte},
      {"text lines", textual},
      {"random, several dictionary resets", RandomBytes(100000, 1)},
      {"one million zeros", Bytes(1000000, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes packed = Compress(c.Input);
    EXPECT_EQ(Decompress(packed), c.Input);
    // Reads of one byte at a time give the same stream and the same result.
    EXPECT_EQ(Compress(c.Input, 1), packed);
    EXPECT_EQ(Decompress(packed, 1), c.Input);
  }
}

TEST(LZW, ExactStreams)
{
  // Clear code, the byte, end code: three 9-bit codes in four bytes.
  EXPECT_EQ(Compress({0x41}), (Bytes{0x80, 0x10, 0x60, 0x20}));
  // An empty input is the clear code and the end code.
  EXPECT_EQ(Compress({}), (Bytes{0x80, 0x40, 0x40}));
  // "AAA": A, then the code defined by that very step (258).
  TCodeWriter w;
  for (int code : {256, int('A'), 258, 257})
    w.Put(code, 9);
  EXPECT_EQ(Compress(Text("AAA")), w.Bytes_);
}

TEST(LZW, RoundTripsAtEveryLength)
{
  // Every count of codes meets the end of the input once, the counts whose last entry widens the
  // codes among them.
  Bytes text;
  for (int i = 0; text.size() < 4000; ++i) {
    std::string line = "Line " + std::to_string(i) + ": Summe " + std::to_string(i * 37 % 1000) + " EUR\r\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  Bytes noise = RandomBytes(1200, 3);
  for (const Bytes* source : {&text, &noise}) {
    for (size_t length = 0; length <= source->size(); ++length) {
      Bytes input(source->begin(), source->begin() + static_cast<std::ptrdiff_t>(length));
      ASSERT_EQ(Decompress(Compress(input)), input) << length;
    }
  }
}

TEST(LZW, EndCodeAfterAWideningEntry)
{
  // 255 different bytes: 255 codes, the last of which makes the reader's entry 511 and widens its
  // codes to 10 bits, so the end code is written at 10 bits.
  Bytes input;
  for (int b = 0; b < 255; ++b)
    input.push_back(static_cast<uint8_t>(b));
  auto codes = ListCodes(Compress(input));
  ASSERT_EQ(codes.size(), 257u);
  EXPECT_EQ(codes.back(), std::make_pair(257, 10));
  // Streams that carry that end code at 9 bits, followed by padding only, read the same.
  TCodeWriter w;
  w.Put(256, 9);
  for (int b = 0; b < 255; ++b)
    w.Put(b, 9);
  w.Put(257, 9);
  EXPECT_EQ(Decompress(w.Bytes_), input);
  w.Put(0, 7);  // the end code then fills its last byte
  EXPECT_EQ(Decompress(w.Bytes_), input);
}

TEST(LZW, FullDictionaryClearsAtThirteenBits)
{
  Bytes input = RandomBytes(60000, 2);
  auto codes = ListCodes(Compress(input));
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), std::make_pair(256, 9));
  EXPECT_EQ(codes.back().first, 257);
  int clears = 0;
  for (size_t i = 1; i + 1 < codes.size(); ++i) {
    if (codes[i].first != 256)
      continue;
    ++clears;
    EXPECT_EQ(codes[i].second, 13);
    EXPECT_EQ(codes[i + 1].second, 9);
    // 7934 codes fill the entries 258 to 8191.
    EXPECT_EQ(i % 7935, 0u) << i;
  }
  EXPECT_GE(clears, 2);
}

TEST(LZW, TruncatedStreamDecodesWhatItHolds)
{
  Bytes input = Text("hello hello hello hello, said the report to the sheet");
  Bytes packed = Compress(input);
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    SCOPED_TRACE(cut);
    Bytes partial(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    Bytes decoded = Decompress(partial);
    ASSERT_LE(decoded.size(), input.size());
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), input.begin()));
  }
}

TEST(LZW, DamagedStreamsRaise)
{
  auto expectError = [](const Bytes& stream, const char* message) {
    try {
      Decompress(stream);
      ADD_FAILURE() << "no error for " << message;
    } catch (const EDedaException& e) {
      EXPECT_EQ(e.Message(), message);
    }
  };
  {
    // Right after a clear code only the single bytes are defined.
    TCodeWriter w;
    for (int code : {256, 258, 257})
      w.Put(code, 9);
    expectError(w.Bytes_, "Invalid code in compressed data.");
  }
  {
    // A code beyond the one being defined.
    TCodeWriter w;
    for (int code : {256, int('A'), int('B'), 300, 257})
      w.Put(code, 9);
    expectError(w.Bytes_, "Invalid code in compressed data.");
  }
  {
    // Entries up to 8190 without a clear code, then one more.
    TCodeWriter w;
    w.Put(256, 9);
    w.Put('A', 9);
    int width = 9;
    for (int entry = 258; entry <= 8191; ++entry) {
      w.Put('A', width);
      if (entry == (1 << width) - 1 && width < 13)
        ++width;
    }
    w.Put(257, 13);
    expectError(w.Bytes_, "Hash Table overflow.");
  }
}

// Runs a command with a time limit; its exit status, stdout into `output`.
int RunCommand(const std::string& command, std::string& output)
{
  output.clear();
  FILE* pipe = popen(("timeout 60 " + command).c_str(), "r");
  if (!pipe)
    return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A minimal PDF holding each payload as an LZW stream object (numbers 3, 4, ...), with a correct
// cross-reference table.
std::string PdfWithStreams(const std::vector<Bytes>& payloads)
{
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [] /Count 0 >>");
  for (const Bytes& payload : payloads)
    object("<< /Length " + std::to_string(payload.size()) +
           " /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> >>\nstream\n" +
           std::string(payload.begin(), payload.end()) + "\nendstream");
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST(LZW, ThirdPartyDecoderReadsOurStreams)
{
  std::string found;
  if (RunCommand("sh -c 'command -v qpdf'", found) != 0) {
    const char* ci = std::getenv("CI");
    if (ci && *ci)
      FAIL() << "qpdf is missing (scripts/install-deps installs it)";
    GTEST_SKIP() << "qpdf is not installed";
  }
  Bytes all(256);
  for (int i = 0; i < 256; ++i)
    all[i] = static_cast<uint8_t>(i);
  Bytes random(3000);
  std::mt19937 generator(20);
  for (uint8_t& b : random)
    b = static_cast<uint8_t>(generator());
  const std::vector<Bytes> inputs = {{'A'}, {'A', 'B', 'A', 'B', 'A', 'B', 'A'}, all, Bytes(1000, 'A'), random};
  std::vector<Bytes> payloads;
  for (const Bytes& input : inputs)
    payloads.push_back(Compress(input));
  const auto path = std::filesystem::temp_directory_path() / ("lzw-" + std::to_string(getpid()) + ".pdf");
  {
    std::ofstream out(path, std::ios::binary);
    out << PdfWithStreams(payloads);
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    std::string output;
    ASSERT_EQ(RunCommand("qpdf --show-object=" + std::to_string(i + 3) + " --filtered-stream-data '" +
                             path.string() + "' 2>/dev/null",
                         output),
              0);
    EXPECT_TRUE(output == std::string(inputs[i].begin(), inputs[i].end())) << "decoded " << output.size() << " bytes";
  }
  std::filesystem::remove(path);
}

TEST(LZW, UnsupportedWidthsRaise)
{
  auto none = [](uint8_t*, uint16_t) -> uint16_t { return 0; };
  auto drop = [](const uint8_t*, uint16_t) {};
  EXPECT_THROW(LZWCompress(8, 14, none, drop), EDedaException);
  EXPECT_THROW(LZWDecompress(7, 13, none, drop), EDedaException);
}

}  // namespace
}  // namespace ampwise
