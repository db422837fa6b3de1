#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"

namespace ampwise {
namespace {

std::string AllBytes()
{
  std::string s;
  for (int b = 0; b < 256; ++b)
    s += static_cast<char>(b);
  return s;
}

TEST(CodePage, SingleBytePagesRoundTripEveryByte)
{
  const std::string bytes = AllBytes();
  for (int cp : {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874}) {
    std::string utf8 = AnsiToUtf8(bytes, cp);
    AnsiString back;
    EXPECT_TRUE(TryUtf8ToAnsi(utf8, back, cp)) << cp;
    EXPECT_EQ(back, bytes) << cp;
  }
}

TEST(CodePage, Windows1252Characters)
{
  EXPECT_EQ(AnsiToUtf8("\x80\xFC\xDF", 1252), "\xE2\x82\xAC\xC3\xBC\xC3\x9F");  // euro, u umlaut, sharp s
  // The five undefined bytes are their C1 controls both ways.
  EXPECT_EQ(AnsiToUtf8("\x81\x8D\x8F\x90\x9D", 1252), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
  EXPECT_EQ(Utf8ToAnsi("g\xC3\xBCltige Flie\xC3\x9Fkommazahl \xE2\x82\xAC", 1252), "g\xFCltige Flie\xDFkommazahl \x80");
  AnsiString out;
  EXPECT_FALSE(TryUtf8ToAnsi("a\xD0\x96z", out, 1252));  // Cyrillic Zhe
  EXPECT_EQ(out, "a?z");
  // Malformed UTF-8 (truncated, overlong, surrogate, stray continuation) becomes '?' per byte.
  EXPECT_EQ(Utf8ToAnsi("\xC3", 1252), "?");
  EXPECT_EQ(Utf8ToAnsi("\xC0\xAF", 1252), "??");
  EXPECT_EQ(Utf8ToAnsi("\xED\xA0\x80x", 1252), "???x");
  EXPECT_EQ(Utf8ToAnsi("\x80", 1252), "?");
  EXPECT_THROW(AnsiToUtf8("x", 1200), EConvertError);
  EXPECT_THROW(Utf8ToAnsi("x", 65001), EConvertError);
}

TEST(CodePage, OtherSingleBytePages)
{
  EXPECT_EQ(AnsiToUtf8("\xC6", 1251), "\xD0\x96");
  EXPECT_EQ(Utf8ToAnsi("\xD0\x96", 1251), "\xC6");
  EXPECT_EQ(AnsiToUtf8("\xB9", 1250), "\xC4\x85");  // a ogonek
  // Vietnamese: a precomposed letter goes out as base letter and tone mark, and the tone-mark bytes
  // come back one character each (no joining).
  EXPECT_EQ(Utf8ToAnsi("\xE1\xBB\x91", 1258), "\xF4\xEC");
  EXPECT_EQ(AnsiToUtf8("\xF4\xEC", 1258), "\xC3\xB4\xCC\x81");
  // The 1258 table agrees with the system converter byte by byte.
  iconv_t cd = iconv_open("UTF-8", "CP1258");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char* inPtr = &in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
      continue;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    EXPECT_EQ(AnsiToUtf8(std::string(1, in), 1258), std::string(out, outPtr)) << b;
  }
  iconv_close(cd);
}

// Mac Roman, which older word processors declare for their RTF: every byte round-trips and the
// table agrees with the system converter except for two bytes it reads otherwise: the increment
// sign (it gives the Greek capital delta) and the logo (another private-use code).
TEST(CodePage, MacRoman)
{
  EXPECT_TRUE(IsSupportedCodePage(10000));
  const std::string bytes = AllBytes();
  AnsiString back;
  EXPECT_TRUE(TryUtf8ToAnsi(AnsiToUtf8(bytes, 10000), back, 10000));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(AnsiToUtf8("don\xD5t \xD2x\xD3 caf\x8E \xDB", 10000),
            "don\xE2\x80\x99t \xE2\x80\x9Cx\xE2\x80\x9D caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x80\x99\xC3\xA9\xE2\x80\x94", 10000), "\xD5\x8E\xD1");
  iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0; b < 256; ++b) {
    if (b == 0xC6 || b == 0xF0)
      continue;
    char in = static_cast<char>(b);
    char out[8];
    char* inPtr = &in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << b;
    EXPECT_EQ(AnsiToUtf8(std::string(1, in), 10000), std::string(out, outPtr)) << b;
  }
  iconv_close(cd);
}

TEST(CodePage, DoubleBytePages)
{
  // "日本表abc" in each page; 0x5C of 表 in 932 is a trail byte, not a backslash.
  const std::pair<int, const char*> samples[] = {
    {932, "\x93\xFA\x96\x7B\x95\x5C" "abc"},
    {936, "\xC8\xD5\xB1\xBE\xB1\xED" "abc"},
    {949, "\xEC\xED\xDC\xE2\xF8\xFA" "abc"},
    {950, "\xA4\xE9\xA5\xBB\xAA\xED" "abc"},
  };
  const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xA1\xA8" "abc";
  for (auto [cp, bytes] : samples) {
    EXPECT_TRUE(IsDoubleByteCodePage(cp));
    EXPECT_EQ(AnsiToUtf8(bytes, cp), utf8) << cp;
    EXPECT_EQ(Utf8ToAnsi(utf8, cp), bytes) << cp;
    EXPECT_EQ(CharCount(bytes, cp), 6) << cp;
    // Stepping with CharNext cuts the text only between characters: each piece is one character.
    std::string_view text(bytes);
    std::string joined;
    for (int i = 1; i <= Length(text);) {
      int next = CharNext(text, i, cp);
      std::string piece = AnsiToUtf8(text.substr(static_cast<size_t>(i - 1), static_cast<size_t>(next - i)), cp);
      EXPECT_EQ(piece.find("\xEF\xBF\xBD"), std::string::npos) << cp << " at " << i;
      joined += piece;
      i = next;
    }
    EXPECT_EQ(joined, utf8);
  }
  EXPECT_EQ(AnsiToUtf8("a\x81", 932), "a\xEF\xBF\xBD");  // lead byte without its trail byte
  EXPECT_EQ(Utf8ToAnsi("\xC3\xBC", 932), "?");
}

TEST(CodePage, ByteTypeAndCharNext)
{
  const std::string text = "a\x93\xFA" "b\x95\x5C\x95";  // a, 日, b, 表, lone lead byte
  const TMbcsByteType expected[] = {mbSingleByte, mbLeadByte, mbTrailByte, mbSingleByte,
                                    mbLeadByte,   mbTrailByte, mbLeadByte};
  for (int i = 1; i <= 7; ++i)
    EXPECT_EQ(ByteType(text, i, 932), expected[i - 1]) << i;
  EXPECT_EQ(ByteType(text, 0, 932), mbSingleByte);
  EXPECT_EQ(ByteType(text, 8, 932), mbSingleByte);
  const int steps[][2] = {{0, 2}, {1, 2}, {2, 4}, {4, 5}, {5, 7}, {7, 8}, {8, 8}, {99, 8}};
  for (auto [from, to] : steps)
    EXPECT_EQ(CharNext(text, from, 932), to) << from;
  // Single-byte pages have no lead bytes.
  EXPECT_EQ(ByteType(text, 2, 1252), mbSingleByte);
  EXPECT_EQ(CharNext(text, 2, 1252), 3);
  // The default is the locale object's code page.
  TLocaleGuard japanese("ja_JP");
  EXPECT_EQ(ByteType(text, 3), mbTrailByte);
  EXPECT_EQ(AnsiToUtf8("\x93\xFA"), "\xE6\x97\xA5");
}

}  // namespace
}  // namespace ampwise
