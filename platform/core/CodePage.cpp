/*
 * Converts text between ANSI code pages and UTF-8, and compares, counts and case-maps text in
 * those pages. Single-byte pages go through a table built on first use, from constants or by
 * asking iconv about each byte; the double-byte pages 932, 936, 949 and 950 go through iconv
 * descriptors cached per thread. Comparison and case mapping build on these conversions: they turn
 * bytes into UTF-16, ask text_tables, and keep the answers in per-page tables behind a mutex.
 * CP_ACP has to be resolved to a real page number before a table or descriptor is chosen.
 */
#include "platform/core/CodePage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/TextTables.h"

namespace ampwise {
namespace {

// Lies outside the Unicode range, so it cannot be mistaken for a character. It marks both
// undefined bytes in a table under construction and malformed input reported by DecodeUtf8.
constexpr char32_t kUndefined = 0xFFFFFFFF;
constexpr char32_t kReplacement = 0xFFFD;

int ResolveCodePage(int codePage)
{
  return codePage == CP_ACP ? GetACP() : codePage;
}

// Bytes 0x80-0x9F of Windows-1252; the five the page leaves undefined are marked.
constexpr std::array<char32_t, 32> k1252High = {
  0x20AC, kUndefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
  kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178};

// One single-byte code page both ways.
struct SingleByteTable {
  std::array<char32_t, 256> ToUnicode{};
  // Holds only characters with a byte of their own; EncodeSingleByte handles the others by
  // decomposition.
  std::unordered_map<char32_t, unsigned char> FromUnicode;
};

// Runs from 255 down so that the lowest byte wins when two bytes share a character. Call it after
// MapUndefined, or kUndefined itself would become a key and the undefined bytes would not convert
// back.
void FillReverse(SingleByteTable& table)
{
  for (int b = 255; b >= 0; --b)
    table.FromUnicode[table.ToUnicode[static_cast<size_t>(b)]] = static_cast<unsigned char>(b);
}

// Undefined bytes keep their value: C1 controls for 0x80-0x9F, private-use characters above.
void MapUndefined(SingleByteTable& table)
{
  // Gives every byte a character, so that text survives the trip to UTF-8 and back. In 1252 the
  // byte 0x81 becomes U+0081; an undefined 0xD9 in another page would become U+F0D9.
  for (size_t b = 0; b < 256; ++b)
    if (table.ToUnicode[b] == kUndefined)
      table.ToUnicode[b] = b < 0xA0 ? static_cast<char32_t>(b) : static_cast<char32_t>(0xF000 + b);
}

// Latin-1 with the 1252 characters at 0x80-0x9F, undefined bytes still marked.
SingleByteTable Latin1With1252High()
{
  SingleByteTable t;
  for (size_t b = 0; b < 256; ++b)
    t.ToUnicode[b] = b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : static_cast<char32_t>(b);
  return t;
}

SingleByteTable Build1252()
{
  // The order matters: marks are replaced first, then the reverse map is made from the finished
  // table.
  SingleByteTable t = Latin1With1252High();
  MapUndefined(t);
  FillReverse(t);
  return t;
}

// Windows-1258 by table: the system converter joins a letter with a following tone mark, which would
// make the byte count of a text differ from its character count.
SingleByteTable Build1258()
{
  SingleByteTable t = Latin1With1252High();
  // These four hold letters in 1252 but nothing in 1258. Marked here, they end up as the controls
  // U+008A, U+008E, U+009A and U+009E.
  for (size_t b : {0x8A, 0x8E, 0x9A, 0x9E})
    t.ToUnicode[b] = kUndefined;
  // 0xCC, 0xD2, 0xDE, 0xEC and 0xF2 become combining tone marks, which EncodeSingleByte needs to
  // write a composed Vietnamese letter as base letter plus mark.
  const std::pair<size_t, char32_t> changes[] = {
    {0xC3, 0x0102}, {0xCC, 0x0300}, {0xD0, 0x0110}, {0xD2, 0x0309}, {0xD5, 0x01A0}, {0xDD, 0x01AF},
    {0xDE, 0x0303}, {0xE3, 0x0103}, {0xEC, 0x0301}, {0xF0, 0x0111}, {0xF2, 0x0323}, {0xF5, 0x01A1},
    {0xFD, 0x01B0}, {0xFE, 0x20AB}};
  for (auto [b, u] : changes)
    t.ToUnicode[b] = u;
  MapUndefined(t);
  FillReverse(t);
  return t;
}

// Mac Roman (code page 10000), bytes 0x80-0xFF; 0xF0 is a logo character kept in the private-use area.
constexpr std::array<char32_t, 128> kMacRomanHigh = {
  0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
  0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
  0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
  0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
  0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
  0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
  0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
  0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
  0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
  0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
  0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
  0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
  0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
  0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
  0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
  0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7
};

SingleByteTable BuildMacRoman()
{
  SingleByteTable t;
  for (size_t b = 0; b < 128; ++b)
    t.ToUnicode[b] = static_cast<char32_t>(b);
  for (size_t b = 128; b < 256; ++b)
    t.ToUnicode[b] = kMacRomanHigh[b - 128];
  // No MapUndefined here, since the two loops give every byte a character.
  FillReverse(t);
  return t;
}

// Names the pages that depend on iconv. nullptr means a page built from constants or one that is
// not supported, so callers must rule both out before passing the result to iconv_open.
const char* IconvName(int codePage)
{
  switch (codePage) {
  case 874: return "CP874";
  case 932: return "CP932";
  case 936: return "CP936";
  case 949: return "CP949";
  case 950: return "CP950";
  case 1250: return "CP1250";
  case 1251: return "CP1251";
  case 1253: return "CP1253";
  case 1254: return "CP1254";
  case 1255: return "CP1255";
  case 1256: return "CP1256";
  case 1257: return "CP1257";
  default: return nullptr;
  }
}

[[noreturn]] void ThrowUnsupported(int codePage)
{
  throw EConvertError("Code page " + std::to_string(codePage) + " is not supported");
}

// Converts each byte on its own, so no converter state joins neighbouring bytes.
SingleByteTable BuildByIconv(int codePage)
{
  // The explicit little-endian form keeps iconv from writing a byte order mark, which would upset
  // the four-byte test below.
  iconv_t cd = iconv_open("UTF-32LE", IconvName(codePage));
  if (cd == reinterpret_cast<iconv_t>(-1))
    ThrowUnsupported(codePage);
  SingleByteTable t;
  for (size_t b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[16];
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    // Back to the initial state, so that a byte which failed or was held back cannot affect the
    // next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Flushes the converter: it may hold back a letter in case a combining mark follows, and the
    // letter would otherwise look as if it produced nothing.
    if (r != static_cast<size_t>(-1))
      iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    size_t produced = sizeof out - outLeft;
    // One UTF-32 character is exactly four bytes. A failure, no output or several characters all
    // count as undefined.
    if (r == static_cast<size_t>(-1) || produced != 4)
      t.ToUnicode[b] = kUndefined;
    else
      t.ToUnicode[b] = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
                       static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
  }
  iconv_close(cd);
  MapUndefined(t);
  FillReverse(t);
  return t;
}

// Returns nullptr for double-byte and unsupported pages, which callers tell apart with
// IsDoubleByteCodePage. Each table is a function-local static: built once, on the first request
// even with several threads, and valid for as long as the program runs, so the pointer may be
// kept. If a build throws, the next request tries again.
const SingleByteTable* SingleTable(int codePage)
{
  switch (codePage) {
  case 1252: { static const SingleByteTable t = Build1252(); return &t; }
  case 1258: { static const SingleByteTable t = Build1258(); return &t; }
  case 10000: { static const SingleByteTable t = BuildMacRoman(); return &t; }
  case 874: { static const SingleByteTable t = BuildByIconv(874); return &t; }
  case 1250: { static const SingleByteTable t = BuildByIconv(1250); return &t; }
  case 1251: { static const SingleByteTable t = BuildByIconv(1251); return &t; }
  case 1253: { static const SingleByteTable t = BuildByIconv(1253); return &t; }
  case 1254: { static const SingleByteTable t = BuildByIconv(1254); return &t; }
  case 1255: { static const SingleByteTable t = BuildByIconv(1255); return &t; }
  case 1256: { static const SingleByteTable t = BuildByIconv(1256); return &t; }
  case 1257: { static const SingleByteTable t = BuildByIconv(1257); return &t; }
  default: return nullptr;
  }
}

// Decodes one UTF-8 character at `pos`; a malformed sequence yields kUndefined and consumes one byte.
char32_t DecodeUtf8(std::string_view s, size_t& pos)
{
  // `pos` must be below s.size(); the loops that call this check it.
  unsigned char b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra;
  char32_t c;
  // Smallest value that needs this many bytes. E0 80 80 would decode to 0, below 0x800, and is
  // refused as an overlong form.
  char32_t minimum;
  // C0 and C1 are left out because they could only begin overlong forms; 80 to BF are continuation
  // bytes and cannot start a character.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, c = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, c = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, c = b0 & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kUndefined;
  }
  // The last byte needed is at pos + extra, so a sequence cut off by the end of the text is
  // malformed.
  if (pos + static_cast<size_t>(extra) >= s.size()) {
    ++pos;
    return kUndefined;
  }
  for (int i = 1; i <= extra; ++i) {
    unsigned char b = static_cast<unsigned char>(s[pos + static_cast<size_t>(i)]);
    if ((b & 0xC0) != 0x80) {
      // Only the first byte is given up, so decoding resumes at the next one: E2 82 41 yields two
      // kUndefined and then "A".
      ++pos;
      return kUndefined;
    }
    // Each continuation byte adds six bits. For E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC, the
    // euro sign.
    c = (c << 6) | (b & 0x3F);
  }
  // The surrogate range is refused too, since those values are halves of UTF-16 pairs and not
  // characters.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kUndefined;
  }
  pos += static_cast<size_t>(extra) + 1;
  return c;
}

// One iconv descriptor per thread, code page and direction.
class IconvCache {
public:
  // Runs when the owning thread ends, as the cache in Converter is thread_local.
  ~IconvCache()
  {
    for (auto& [key, cd] : FHandles)
      iconv_close(cd);
  }
  // The cache keeps ownership, so callers must not close the descriptor. The page must have an
  // IconvName, which the callers ensure by coming here only with double-byte pages.
  iconv_t Get(int codePage, bool toUtf8)
  {
    // Two keys per page: 932 gives 1864 for encoding and 1865 for decoding.
    int key = codePage * 2 + (toUtf8 ? 1 : 0);
    auto it = FHandles.find(key);
    if (it == FHandles.end()) {
      iconv_t cd = toUtf8 ? iconv_open("UTF-8", IconvName(codePage)) : iconv_open(IconvName(codePage), "UTF-32LE");
      if (cd == reinterpret_cast<iconv_t>(-1))
        ThrowUnsupported(codePage);
      it = FHandles.emplace(key, cd).first;
    }
    // A cached descriptor may still carry state from an earlier text that failed halfway, so each
    // use starts from the initial state.
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }

private:
  std::map<int, iconv_t> FHandles;
};

iconv_t Converter(int codePage, bool toUtf8)
{
  // A descriptor holds conversion state and must not be used by two threads at once; one cache per
  // thread avoids a lock.
  thread_local IconvCache cache;
  return cache.Get(codePage, toUtf8);
}

std::string DoubleByteToUtf8(std::string_view text, int codePage)
{
  iconv_t cd = Converter(codePage, true);
  std::string out;
  out.reserve(text.size() * 2);
  // iconv takes a non-const input pointer, so it works on a copy of the text.
  std::vector<char> in(text.begin(), text.end());
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    // E2BIG only means that the 256-byte buffer is full: what was written is already appended, and
    // the next round goes on from inPtr.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte the page does not define, or a lead byte without its trail byte.
      AppendUtf8(out, kReplacement);
      if (inLeft > 0) {  // glibc's CP949 consumes some invalid pairs (A2 E8) before it fails
        // Skipping one byte guarantees progress. The byte after it is then read as the start of a
        // character.
        ++inPtr;
        --inLeft;
      }
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // Collects output that the converter still holds back after the last input byte.
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  return out;
}

// Encodes one character into a double-byte page; false when the page cannot hold it.
bool EncodeDoubleByte(char32_t c, int codePage, AnsiString& out)
{
  // Written out low byte first to match UTF-32LE whatever the byte order of the machine.
  unsigned char in[4] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>((c >> 8) & 0xFF),
                         static_cast<unsigned char>((c >> 16) & 0xFF), static_cast<unsigned char>(c >> 24)};
  iconv_t cd = Converter(codePage, false);
  char* inPtr = reinterpret_cast<char*>(in);
  size_t inLeft = 4;
  char buffer[16];
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  // `out` is touched only after a successful conversion, so the caller can append its own
  // substitute on false.
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
    return false;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  return true;
}

// Looks for a byte of its own first, then tries the canonical decomposition part by part. In 1258,
// U+1EA1 has no byte, but its parts U+0061 and U+0323 give 61 F2, so one character can become two
// bytes.
bool EncodeSingleByte(char32_t c, const SingleByteTable& table, AnsiString& out, int depth = 0)
{
  auto it = table.FromUnicode.find(c);
  if (it != table.FromUnicode.end()) {
    out += static_cast<char>(it->second);
    return true;
  }
  char32_t parts[4];
  // A part may itself need decomposing. `depth` ends the recursion after three levels, and
  // characters beyond the basic plane are not looked up.
  const size_t count = depth > 2 || c > 0xFFFF ? 0 : text_tables::CanonicalDecomposition(c, parts);
  if (count == 0)
    return false;
  // Gathered apart from `out`, so that a part which cannot be encoded leaves no half-written
  // character behind.
  AnsiString encoded;
  for (size_t i = 0; i < count; ++i)
    if (!EncodeSingleByte(parts[i], table, encoded, depth + 1))
      return false;
  out += encoded;
  return true;
}

// Does the work of Utf8ToAnsi and TryUtf8ToAnsi. The result is false when at least one "?" was put
// in, but `out` still holds the whole converted text. An unsupported page throws before `out` is
// changed.
bool ConvertFromUtf8(std::string_view utf8, AnsiString& out, int codePage)
{
  int cp = ResolveCodePage(codePage);
  const SingleByteTable* table = SingleTable(cp);
  if (table == nullptr && !IsDoubleByteCodePage(cp))
    ThrowUnsupported(cp);
  // `utf8` must not be a view into `out`, which is emptied here before the input is read.
  out.clear();
  out.reserve(utf8.size());
  bool complete = true;
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = DecodeUtf8(utf8, pos);
    bool ok;
    if (c == kUndefined)
      ok = false;
    else if (table != nullptr)
      ok = EncodeSingleByte(c, *table, out);
    else if (c < 0x80) {
      // ASCII keeps its byte value in the double-byte pages here, with no call to iconv.
      out += static_cast<char>(c);
      ok = true;
    } else
      ok = EncodeDoubleByte(c, cp, out);
    if (!ok) {
      // DecodeUtf8 gives up one byte at a time, so a malformed sequence can leave several of
      // these.
      out += '?';
      complete = false;
    }
  }
  return complete;
}

}  // namespace

// Writes six bits per continuation byte: U+20AC becomes E2 82 AC. The value is not checked, so
// callers must replace kUndefined before they come here.
void AppendUtf8(std::string& out, char32_t c)
{
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsSupportedCodePage(int codePage)
{
  return codePage == 1252 || codePage == 1258 || codePage == 10000 || IconvName(codePage) != nullptr;
}

// Expects a page number that has already been resolved; CP_ACP is not looked up here.
bool IsDoubleByteCodePage(int codePage)
{
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// Judges the value alone. A trail byte can have the same value as a lead byte, so ask only about a
// byte known to start a character.
bool IsLeadByte(unsigned char byte, int codePage)
{
  switch (ResolveCodePage(codePage)) {
  case 932:
    // The gap from 0xA0 to 0xDF is left out because 932 keeps its single-byte half-width katakana
    // there.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  case 936:
  case 949:
  case 950:
    return byte >= 0x81 && byte <= 0xFE;
  default:
    return false;
  }
}

std::string AnsiToUtf8(std::string_view text, int codePage)
{
  int cp = ResolveCodePage(codePage);
  if (const SingleByteTable* table = SingleTable(cp)) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    // Every byte has an entry in the table, so this path has no failure case. The unsigned cast
    // keeps bytes from 0x80 up from becoming negative indexes.
    for (char ch : text)
      AppendUtf8(out, table->ToUnicode[static_cast<unsigned char>(ch)]);
    return out;
  }
  if (!IsDoubleByteCodePage(cp))
    ThrowUnsupported(cp);
  return DoubleByteToUtf8(text, cp);
}

AnsiString Utf8ToAnsi(std::string_view utf8, int codePage)
{
  AnsiString out;
  ConvertFromUtf8(utf8, out, codePage);
  return out;
}

bool TryUtf8ToAnsi(std::string_view utf8, AnsiString& out, int codePage)
{
  return ConvertFromUtf8(utf8, out, codePage);
}

TMbcsByteType ByteType(std::string_view text, int index, int codePage)
{
  if (index < 1 || index > Length(text))
    return mbSingleByte;
  int cp = ResolveCodePage(codePage);
  if (!IsDoubleByteCodePage(cp))
    return mbSingleByte;
  // Walks from the start, since a byte's value does not tell its role. With 83 5C 41 in page 932,
  // index 2 is reported as the trail byte of 83, while for index 3 the walk steps from 1 to 3 and
  // finds a single byte.
  int i = 1;
  while (i < index) {
    if (IsLeadByte(static_cast<unsigned char>(text[static_cast<size_t>(i - 1)]), cp)) {
      if (i + 1 == index)
        return mbTrailByte;
      i += 2;
    } else {
      ++i;
    }
  }
  // A lead byte at the very end is still reported as mbLeadByte, although CharNext steps over it
  // as one byte.
  return IsLeadByte(static_cast<unsigned char>(text[static_cast<size_t>(index - 1)]), cp) ? mbLeadByte : mbSingleByte;
}

// `index` must be at the start of a character, or a trail byte may be taken for a lead byte. The
// result goes no further than Length(text) + 1, which is where loops stop.
int CharNext(std::string_view text, int index, int codePage)
{
  int length = Length(text);
  if (index < 1)
    index = 1;
  if (index > length)
    return length + 1;
  if (index < length && IsLeadByte(static_cast<unsigned char>(text[static_cast<size_t>(index - 1)]), codePage))
    return index + 2;
  return index + 1;
}

namespace {

// A code-page text as UTF-16.
std::u16string ToUtf16(std::string_view text, int codePage)
{
  const std::string utf8 = AnsiToUtf8(text, codePage);
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t c = DecodeUtf8(utf8, pos);
    // kUndefined does not fit the surrogate arithmetic below.
    if (c == kUndefined)
      c = kReplacement;
    if (c >= 0x10000) {
      // Surrogate pair for characters beyond the basic plane: U+20000 leaves 0x10000, which splits
      // into D840 and DC00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace

bool AnsiSameText(std::string_view a, std::string_view b, int codePage)
{
  // Identical bytes need no conversion, and the page is not even looked at.
  if (a == b)
    return true;
  return text_tables::CompareFolded(ToUtf16(a, codePage), ToUtf16(b, codePage)) == 0;
}

int AnsiCompareText(std::string_view a, std::string_view b, int codePage)
{
  const int cp = ResolveCodePage(codePage);
  if (IsDoubleByteCodePage(cp)) {
    const int result = text_tables::CompareFolded(ToUtf16(a, cp), ToUtf16(b, cp));
    // Reduces the result to -1, 0 or 1, as the single-byte path returns.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
  }
  // A single-byte page maps every byte to one character of the basic plane, so comparing the
  // folded characters of a table gives what AnsiSameText's comparison of the converted texts gives.
  static std::mutex mutex;
  static std::map<int, std::array<char16_t, 256>> tables;
  const std::array<char16_t, 256>* folded = nullptr;
  {
    // Covers lookup and building; the comparison runs without the lock, since a stored table is
    // not changed again. An unsupported page throws from ToUtf16 before anything is stored.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = tables.find(cp);
    if (it == tables.end()) {
      std::array<char16_t, 256> table{};
      for (int byte = 0; byte < 256; ++byte) {
        const std::u16string character = ToUtf16(std::string(1, static_cast<char>(byte)), cp);
        table[static_cast<size_t>(byte)] = character.size() == 1
                                               ? static_cast<char16_t>(text_tables::CaseFolded(character[0]))
                                               : static_cast<char16_t>(byte);
      }
      it = tables.emplace(cp, table).first;
    }
    folded = &it->second;  // entries of a std::map stay where they are
  }
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const char16_t x = (*folded)[static_cast<unsigned char>(a[i])];
    const char16_t y = (*folded)[static_cast<unsigned char>(b[i])];
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CharCount(std::string_view text, int codePage)
{
  int cp = ResolveCodePage(codePage);
  int count = 0;
  // Starts at 1 and moves only by CharNext, so it stays on character starts: 83 5C 41 in page 932
  // counts as 2. A lone lead byte at the end counts as one.
  for (int i = 1; i <= Length(text); i = CharNext(text, i, cp))
    ++count;
  return count;
}

namespace {

// Maps every single-byte letter to its other case where the code page holds that form as one byte.
AnsiString MapCase(std::string_view text, int codePage, bool toUpper)
{
  // The result has as many bytes as `text`, since a byte is replaced by exactly one byte or left
  // alone. The 256-entry table is worked out once per page and direction.
  const int cp = ResolveCodePage(codePage);
  static std::mutex mutex;
  static std::map<std::pair<int, bool>, std::array<unsigned char, 256>> tables;
  std::array<unsigned char, 256> mapped;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = tables.find({cp, toUpper});
    if (it == tables.end()) {
      std::array<unsigned char, 256> table;
      const bool doubleByte = IsDoubleByteCodePage(cp);
      for (int b = 0; b < 256; ++b) {
        table[static_cast<size_t>(b)] = static_cast<unsigned char>(b);
        if (b < 0x80) {
          if (toUpper && b >= 'a' && b <= 'z')
            table[static_cast<size_t>(b)] = static_cast<unsigned char>(b - 'a' + 'A');
          if (!toUpper && b >= 'A' && b <= 'Z')
            table[static_cast<size_t>(b)] = static_cast<unsigned char>(b - 'A' + 'a');
          continue;
        }
        if (doubleByte)
          continue;  // only ASCII letters are single-byte letters there
        const std::u16string original = ToUtf16(std::string(1, static_cast<char>(b)), cp);
        if (original.size() != 1)
          continue;
        const char16_t changed = toUpper ? text_tables::UpperCaseOf(original[0]) : text_tables::LowerCaseOf(original[0]);
        std::string changedUtf8;
        AppendUtf8(changedUtf8, changed);
        AnsiString encoded;
        // In 1252, 0xFF has the capital U+0178, which the page holds at 0x9F. A form that the page
        // lacks, or can only write as letter plus mark, fails these tests and the byte stays as it
        // is.
        if (changed != original[0] && TryUtf8ToAnsi(changedUtf8, encoded, cp) && encoded.size() == 1)
          table[static_cast<size_t>(b)] = static_cast<unsigned char>(encoded[0]);
      }
      it = tables.emplace(std::make_pair(cp, toUpper), table).first;
    }
    // Copied while the lock is held, so the text can be mapped without it.
    mapped = it->second;
  }
  AnsiString out(text);
  const bool doubleByte = IsDoubleByteCodePage(cp);
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(out[i]);
    // Both bytes of a pair are passed over, because a trail byte may look like a letter: in 83 61,
    // changing 61 to 41 would make another character. A lone lead byte at the end goes through the
    // table, which leaves it unchanged.
    if (doubleByte && i + 1 < out.size() && IsLeadByte(byte, cp)) {
      ++i;
      continue;
    }
    out[i] = static_cast<char>(mapped[byte]);
  }
  return out;
}

}  // namespace

AnsiString AnsiUpperCase(std::string_view text, int codePage)
{
  return MapCase(text, codePage, true);
}

AnsiString AnsiLowerCase(std::string_view text, int codePage)
{
  return MapCase(text, codePage, false);
}

}  // namespace ampwise
