/*
 * Checks the binary component stream from the bottom up: the ten-byte extended float codec, then
 * single values written by TWriter and read by TReader, then whole component trees. Most tests
 * write into a TMemoryStream, rewind it and read it back, since reader and writer work at the
 * stream's current position. Others compare exact bytes or feed damaged input and expect a
 * particular exception.
 */
#include "platform/core/ComponentStream.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "SampleObjects.h"

namespace ampwise {
namespace {

using namespace test;

// Turns bytes into uppercase pairs parted by single spaces, so a failed comparison is readable.
// The loop variable is unsigned char so that a byte such as 0xC0 gives the indexes 12 and 0, not a
// negative one.
std::string Hex(std::string_view bytes)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty())
      out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Extended(double value)
{
  uint8_t b[10];
  EncodeExtended(value, b);
  return Hex(std::string_view(reinterpret_cast<char*>(b), 10));
}

TEST(ExtendedCodec, KnownBytes)
{
  // The first eight bytes are the mantissa, low byte first, with its leading 1 stored; the last
  // two hold the sign and an exponent biased by 16383. For example 8.5 is 1.0625 * 2^3, so the
  // exponent word is 0x4002 and the top mantissa byte 0x88. The smallest denormal, 2^-1074, is
  // stored normalised with exponent 16383 - 1074 = 0x3BCD.
  struct {
    double value;
    const char* bytes;
  } cases[] = {
    {1.0, "00 00 00 00 00 00 00 80 FF 3F"},
    {3.0, "00 00 00 00 00 00 00 C0 00 40"},
    {8.5, "00 00 00 00 00 00 00 88 02 40"},
    {11.0, "00 00 00 00 00 00 00 B0 02 40"},
    {-0.0, "00 00 00 00 00 00 00 00 00 80"},
    {0.0, "00 00 00 00 00 00 00 00 00 00"},
    {-2.5, "00 00 00 00 00 00 00 A0 00 C0"},
    {std::numeric_limits<double>::infinity(), "00 00 00 00 00 00 00 80 FF 7F"},
    {std::numeric_limits<double>::denorm_min(), "00 00 00 00 00 00 00 80 CD 3B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Extended(c.value), c.bytes) << c.value;
    uint8_t b[10];
    EncodeExtended(c.value, b);
    double back = DecodeExtended(b);
    EXPECT_EQ(back, c.value);
    // Needed besides the equality check, because -0.0 compares equal to 0.0.
    EXPECT_EQ(std::signbit(back), std::signbit(c.value));
  }
}

TEST(ExtendedCodec, DecodingRoundsAndSaturates)
{
  for (double v : {0.1, 1e308, -1e-310, 123456.789, std::numeric_limits<double>::max()}) {
    uint8_t b[10];
    EncodeExtended(v, b);
    EXPECT_EQ(DecodeExtended(b), v);
  }
  uint8_t nan[10];
  EncodeExtended(std::numeric_limits<double>::quiet_NaN(), nan);
  // NaN is unequal even to itself, so it needs isnan and cannot join the loop above.
  EXPECT_TRUE(std::isnan(DecodeExtended(nan)));
  // 1 + 2^-53 exactly halfway: rounds to even (1.0); one more low bit rounds up.
  uint8_t half[10] = {0x00, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  // The 0x04 in the second byte is mantissa bit 10; with the leading 1 at bit 63 it is worth
  // 2^-53, half the gap between 1.0 and the next double.
  EXPECT_EQ(DecodeExtended(half), 1.0);
  half[0] = 0x01;
  EXPECT_EQ(DecodeExtended(half), 1.0 + std::ldexp(1.0, -52));
  // Beyond the double range: infinity; below it: zero.
  uint8_t huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F};
  EXPECT_EQ(DecodeExtended(huge), std::numeric_limits<double>::infinity());
  // The exponent word 0x8001 is the sign bit plus exponent 1, about -2^-16382. It collapses to
  // zero but keeps its sign, giving -0.0.
  uint8_t tiny[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x80};
  EXPECT_EQ(DecodeExtended(tiny), 0.0);
  EXPECT_TRUE(std::signbit(DecodeExtended(tiny)));
}

TEST(ComponentStream, EveryValueKindRoundTrips)
{
  TMemoryStream m;
  TWriter w(m);
  w.WriteListBegin();
  // The values sit around the limits of the integer sizes: -128 still fits one byte, 128 needs
  // two, -32769 needs four and 2^40 needs the 64-bit kind. The kinds collected while reading prove
  // that the smallest fitting one was chosen.
  for (int64_t v : {int64_t{0}, int64_t{-128}, int64_t{128}, int64_t{-32769}, int64_t{INT32_MIN}, int64_t{1} << 40})
    w.WriteInteger(v);
  w.WriteFloat(8.5);
  w.WriteString(std::string(255, 's'));
  // One character more than a one-byte length can count, which forces the long string kind.
  w.WriteString(std::string(256, 'l'));
  w.WriteIdent("taCenter");
  w.WriteBoolean(false);
  w.WriteBoolean(true);
  // The explicit length keeps the leading zero byte from ending the string.
  w.WriteBinary(std::string("\0\1\2", 3));
  w.WriteSet(SampleStylesType(), (1 << ssItalic) | (1 << ssUnderline));
  w.WriteIdent("nil");
  w.WriteCollection(nullptr);
  w.WriteSingle(1.5f);
  w.WriteCurrency(12.3456);
  w.WriteDate(36526.5);
  w.WriteListEnd();
  w.WriteIdent("Null");  // the null value shares its kind byte with the list end
  // Kinds that only readers meet: a wide string and a UTF-8 string, both "é" (0xE9 in the ANSI page).
  m.WriteU8(18);
  // This length counts 16-bit units, while the UTF-8 one below counts bytes, so the same letter
  // has length 1 here and 2 there.
  m.WriteI32(1);
  m.WriteU16(0x00E9);
  m.WriteU8(20);
  m.WriteI32(2);
  m.WriteString("\xC3\xA9");

  std::string_view bytes = m.Bytes();
  std::vector<int> kinds;
  TMemoryStream copy;
  copy.WriteString(bytes);
  copy.SetPosition(0);
  TReader r(copy);
  r.ReadListBegin();
  for (int64_t v : {int64_t{0}, int64_t{-128}, int64_t{128}, int64_t{-32769}, int64_t{INT32_MIN}, int64_t{1} << 40}) {
    // NextValue only peeks: the kind byte is still there for ReadInt64 to consume.
    kinds.push_back(static_cast<int>(r.NextValue()));
    EXPECT_EQ(r.ReadInt64(), v);
  }
  EXPECT_EQ(kinds, (std::vector<int>{2, 2, 3, 4, 4, 19}));
  EXPECT_EQ(r.ReadFloat(), 8.5);
  EXPECT_EQ(r.NextValue(), TValueType::vaString);
  EXPECT_EQ(r.ReadString(), std::string(255, 's'));
  EXPECT_EQ(r.NextValue(), TValueType::vaLString);
  EXPECT_EQ(r.ReadString(), std::string(256, 'l'));
  EXPECT_EQ(r.ReadIdent(), "taCenter");
  EXPECT_FALSE(r.ReadBoolean());
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadBinary(), std::string("\0\1\2", 3));
  EXPECT_EQ(r.ReadSet(SampleStylesType()), (1 << ssItalic) | (1 << ssUnderline));
  EXPECT_EQ(r.ReadIdent(), "nil");
  EXPECT_EQ(r.NextValue(), TValueType::vaCollection);
  r.SkipValue();
  EXPECT_EQ(r.ReadSingle(), 1.5f);
  EXPECT_EQ(r.NextValue(), TValueType::vaCurrency);
  // Currency is compared with a small tolerance, unlike the float, single and date values, which
  // must come back exactly.
  EXPECT_DOUBLE_EQ(r.ReadCurrency(), 12.3456);
  EXPECT_EQ(r.ReadDate(), 36526.5);
  r.ReadListEnd();
  EXPECT_EQ(r.ReadIdent(), "Null");
  EXPECT_EQ(r.ReadString(), "\xE9");
  EXPECT_EQ(r.ReadString(), "\xE9");
  EXPECT_EQ(copy.Remaining(), 0);

  // The same bytes skip as one list, the null and two strings.
  copy.SetPosition(0);
  r.SkipValue();
  // What remains is 1 byte for the null and 7 for each string: a kind byte, a four-byte length and
  // two bytes of text.
  EXPECT_EQ(copy.Remaining(), 15);
  r.SkipValue();
  r.SkipValue();
  r.SkipValue();
  EXPECT_EQ(copy.Remaining(), 0);
}

TEST(ComponentStream, StringListsStreamAsAListOfStrings)
{
  TStringList lines;
  lines.SetText("a\r\nbc");
  TMemoryStream m;
  TWriter w(m);
  lines.DefineProperties(&w);
  // The property name is a bare length and text (07 "Strings") without a kind byte. Then 01 opens
  // the list, each 06 starts a short string with its length, and 00 closes the list.
  EXPECT_EQ(Hex(m.Bytes()), "07 53 74 72 69 6E 67 73 01 06 01 61 06 02 62 63 00");
}

void FillSample(TSample& s)
{
  s.SetCount(-1000);
  s.FBig = int64_t{1} << 40;
  s.FLetter = 'z';
  s.FAlign = TSampleAlign::saRight;
  s.FVisible = false;
  s.FStyles = 1 << ssUnderline;
  s.FRatio = 0.1;
  s.FWidth = 0.25f;
  s.FPrice = 19.99;
  s.FStamp = 45000.75;
  s.FCaption = std::string(300, 'c');
  s.FShort = "short";
  // The quotes keep the space inside one item, so this gives two lines, "one" and "two words".
  s.Lines()->SetCommaText("one,\"two words\"");
  s.Font()->FName = "Courier New";
  s.Font()->FSize = 12;
  auto* item = static_cast<TSampleItem*>(s.Items()->Add());
  item->FValue = 3;
  item->FText = "first";
  // The second item keeps its initial values, so the collection also holds an item nobody filled
  // in.
  s.Items()->Add();
  s.FBlob = std::string("\x00\xFF", 2);
  s.FLegacy = 77;
}

TEST(ComponentStream, ComponentsRoundTripThroughPropertyTables)
{
  // Set up before reading, when the reader has to create First and Second from the class names in
  // the stream.
  TSampleRegistration registration;
  TSample root(nullptr);
  root.SetName("Root");
  FillSample(root);
  auto* first = new TSample(&root);
  first->SetName("First");
  auto* second = new TSampleChild(&root);
  second->SetName("Second");
  second->FExtra = "extra";
  first->FBuddy = second;  // a reference to a component read later
  root.FBuddy = first;

  TMemoryStream m;
  TWriter(m).WriteRootComponent(&root);
  // The read-only property is left out of the stream, while the font's properties are stored under
  // dotted paths.
  EXPECT_EQ(m.Bytes().find("ReadOnlyValue"), std::string_view::npos);
  EXPECT_NE(m.Bytes().find("Font.Size"), std::string_view::npos);

  m.SetPosition(0);
  TSample copy(nullptr);
  TReader(m).ReadRootComponent(&copy);
  EXPECT_EQ(m.Remaining(), 0);
  EXPECT_EQ(copy.Name(), "Root");
  EXPECT_EQ(copy.Count(), -1000);
  EXPECT_EQ(copy.FBig, int64_t{1} << 40);
  EXPECT_EQ(copy.FLetter, 'z');
  EXPECT_EQ(copy.FAlign, TSampleAlign::saRight);
  EXPECT_FALSE(copy.FVisible);
  EXPECT_EQ(copy.FStyles, 1u << ssUnderline);
  EXPECT_EQ(copy.FRatio, 0.1);
  EXPECT_EQ(copy.FWidth, 0.25f);
  EXPECT_DOUBLE_EQ(copy.FPrice, 19.99);
  EXPECT_EQ(copy.FStamp, 45000.75);
  EXPECT_EQ(copy.FCaption, std::string(300, 'c'));
  EXPECT_EQ(copy.FShort, "short");
  EXPECT_EQ(copy.Lines()->Text(), "one\r\ntwo words\r\n");
  EXPECT_EQ(copy.Font()->FName, "Courier New");
  EXPECT_EQ(copy.Font()->FSize, 12);
  ASSERT_EQ(copy.Items()->Count(), 2);
  EXPECT_EQ(static_cast<TSampleItem*>(copy.Items()->Items(0))->FText, "first");
  EXPECT_EQ(static_cast<TSampleItem*>(copy.Items()->Items(0))->FValue, 3);
  EXPECT_EQ(copy.FBlob, std::string("\x00\xFF", 2));
  EXPECT_EQ(copy.FLegacy, 77);

  ASSERT_EQ(copy.ComponentCount(), 2);
  auto* copyFirst = As<TSample>(copy.FindComponent("First"));
  auto* copySecond = As<TSampleChild>(copy.FindComponent("Second"));
  // References must lead to the components inside the copy, not back to the originals.
  EXPECT_EQ(copy.FBuddy, copyFirst);
  EXPECT_EQ(copyFirst->FBuddy, copySecond);
  EXPECT_EQ(copySecond->FExtra, "extra");
  EXPECT_EQ(copySecond->Count(), 0);  // differs from the child class's default 5, so it was written
  // The loading state must have ended by the time the root has been read.
  EXPECT_FALSE(copySecond->Loading());
}

TEST(ComponentStream, UnknownPropertiesAreSkippedWhenHandled)
{
  TMemoryStream m;
  TWriter w(m);
  w.WriteStr("Bogus");
  // A list as the unknown property's value makes the reader skip a nested value up to its end, not
  // just one simple item.
  w.WriteListBegin();
  w.WriteString("x");
  w.WriteListEnd();
  // Count comes first with a value of the wrong kind and then with a good one. The final 9 shows
  // that the bad value was consumed whole and the next name was found in its place.
  w.WriteStr("Count");
  w.WriteString("not a number");
  w.WriteStr("Count");
  w.WriteInteger(9);
  // A name's length byte is no value kind: a name of 21 characters or more ("SystemPrinter.Copies"
  // and longer paths) is read like any other.
  w.WriteStr("Font.ALongerNameThanTwentyBytes");
  w.WriteInteger(1);
  w.WriteListEnd();

  TSample s(nullptr);
  m.SetPosition(0);
  // Without a handler the first error, at Bogus, ends the read, so Count is not reached.
  EXPECT_THROW(TReader(m).ReadProperties(&s), EReadError);

  m.SetPosition(0);
  TReader r(m);
  std::vector<std::string> errors;
  r.OnError = [&](TReader&, const AnsiString& message, bool& handled) {
    errors.push_back(message);
    // Setting handled lets the reader go on with the next property instead of throwing.
    handled = true;
  };
  r.ReadProperties(&s);
  EXPECT_EQ(s.Count(), 9);
  EXPECT_EQ(errors, (std::vector<std::string>{"Property Bogus does not exist", "Invalid property value",
                                              "Property Font.ALongerNameThanTwentyBytes does not exist"}));
}

TEST(ComponentStream, BadInputIsRefused)
{
  auto read = [](std::string bytes) {
    TMemoryStream m;
    m.WriteString(bytes);
    m.SetPosition(0);
    TReader r(m);
    r.SkipValue();
  };
  EXPECT_THROW(read("\x15"), EReadError);                        // no such value kind
  // The length reads as 0x7FFFFFFF, yet no data follows it.
  EXPECT_THROW(read(std::string("\x0C\xFF\xFF\xFF\x7F", 5)), EReadError);  // length beyond the data
  // As a signed number the length is -1.
  EXPECT_THROW(read(std::string("\x12\xFF\xFF\xFF\xFF", 5)), EReadError);  // negative wide length
  EXPECT_THROW(read("\x06\x05" "ab"), EReadError);               // truncated string
  EXPECT_THROW(read("\x05\x00\x00"), EReadError);                // truncated extended
  // Each 01 opens another list, so this is 100000 levels deep; it must end in an exception, not in
  // exhausted stack.
  EXPECT_THROW(read(std::string(100000, '\x01')), EReadError);   // nesting without end
  // A list opens, holds the one-byte integer 1, and then the data stops.
  EXPECT_THROW(read("\x01\x02\x01"), EReadError);                // list without its end

  TSampleRegistration registration;
  TMemoryStream m;
  m.WriteString("TPF0\x07TNowhere\x00\x00\x00");
  m.SetPosition(0);
  // With no root passed in, the class has to be found by the name in the stream, and a name that
  // is not registered has its own exception type.
  EXPECT_THROW(TReader(m).ReadRootComponent(nullptr), EClassNotFound);
  TMemoryStream bad;
  bad.WriteString("TPX0");
  bad.SetPosition(0);
  // A wrong signature is reported as a read error, before any class name is looked at.
  EXPECT_THROW(TReader(bad).ReadRootComponent(nullptr), EReadError);
}

}  // namespace
}  // namespace ampwise
