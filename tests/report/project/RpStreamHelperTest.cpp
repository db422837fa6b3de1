/*
 * Checks the binary layer under the project data: variable-length integers, length-prefixed
 * strings, size fields filled in afterwards, and nested blocks that carry a method byte and a
 * length. Most tests write through a TStreamHelper into a memory stream, compare the bytes as hex
 * text, then rewind and read them back. The helper works at the stream's own position, so that
 * rewind has to come between writing and reading. Some tests change process-wide settings such as
 * MaxBlockSize or the codec procedures and put them back, because later tests share them.
 */
#include "report/project/RpStreamHelper.h"

#include <string>

#include <gtest/gtest.h>

#include "report/output/RpDefine.h"
#include "report/project/RpUtils.h"

namespace ampwise {
namespace {

std::string Hex(std::string_view bytes)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Iterating as unsigned char keeps bytes from 0x80 up positive. With a signed char, b >> 4 would
  // be a negative index into digits.
  for (unsigned char b : bytes) {
    if (!out.empty())
      out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Replaces the content and rewinds, so the next read starts at the first byte. The result is the
// same stream, still owned by the caller, which lets a test fill it inside the TStreamHelper
// constructor call.
TMemoryStream* StreamOf(TMemoryStream& stream, std::string_view bytes)
{
  stream.Clear();
  stream.WriteString(bytes);
  stream.SetPosition(0);
  return &stream;
}

// The stack holds plain pointers and does not free them: the ints here are locals. Peek and Pop on
// an empty stack give null, whereas TStreamHelper::PopStream raises when only the base stream is
// left.
TEST(TDedaStackList, PushPeekPop)
{
  TDedaStackList stack;
  int a = 1, b = 2;
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(stack.Peek(), nullptr);
  EXPECT_EQ(stack.Pop(), nullptr);
  stack.Push(&a);
  stack.Push(&b);
  EXPECT_FALSE(stack.IsEmpty());
  EXPECT_EQ(stack.Peek(), &b);
  EXPECT_EQ(stack.Pop(), &b);
  EXPECT_EQ(stack.Pop(), &a);
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_TRUE(stack.IsEmpty());
}

// The leading bits of the first byte tell the length: 0 means one byte with 7 value bits, 10 two
// bytes with 14, 110 three with 21, and 111 four with 29. Value bits follow with the highest
// first. So 128 gives 80 80, and 0x12345678 gives F2 34 56 78, where F2 is E0 combined with 12.
TEST(TStreamHelper, VarInts)
{
  struct Case {
    int32_t Value;
    const char* Bytes;
  } cases[] = {
      {0, "00"},
      {127, "7F"},
      {128, "80 80"},
      {16383, "BF FF"},
      {16384, "C0 40 00"},
      {0x1FFFFF, "DF FF FF"},
      {0x200000, "E0 20 00 00"},
      {0x12345678, "F2 34 56 78"},
      {0x1FFFFFFF, "FF FF FF FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    TMemoryStream stream;
    TStreamHelper helper(&stream);
    helper.WriteVarInt(c.Value);
    EXPECT_EQ(Hex(stream.Bytes()), c.Bytes);
    stream.SetPosition(0);
    EXPECT_EQ(helper.ReadVarInt(), c.Value);
    // Reading must use up exactly the bytes written, or the next field in a real stream would
    // start at the wrong place.
    EXPECT_TRUE(helper.AtEnd());
  }
  // Longer forms than needed read as well.
  TMemoryStream stream;
  // The length 9 is passed because the literal contains zero bytes, where a plain C string would
  // end. The value 5 is stored here in two, three and four bytes.
  TStreamHelper helper(StreamOf(stream, std::string("\x80\x05\xC0\x00\x05\xE0\x00\x00\x05", 9)));
  EXPECT_EQ(helper.ReadVarInt(), 5);
  EXPECT_EQ(helper.ReadVarInt(), 5);
  EXPECT_EQ(helper.ReadVarInt(), 5);
}

// Four bytes leave 29 value bits, so the range is 0 to 0x1FFFFFFF and 0x20000000 is the first
// value too large.
TEST(TStreamHelper, VarIntsOutOfRangeAndCutShort)
{
  TMemoryStream stream;
  TStreamHelper helper(&stream);
  EXPECT_THROW(helper.WriteVarInt(-1), EDedaException);
  EXPECT_THROW(helper.WriteVarInt(0x20000000), EDedaException);
  // The range check comes before the first byte goes out, so a refused value leaves no partial
  // integer behind.
  EXPECT_EQ(stream.Size(), 0);
  // Each first byte promises more than follows: C0 announces three bytes, for instance, but only
  // two are there. The empty case lacks even the first byte.
  for (std::string_view cut : {"", "\x80", "\xC0\x01", "\xE0\x01\x02"}) {
    SCOPED_TRACE(Hex(cut));
    StreamOf(stream, cut);
    EXPECT_THROW(helper.ReadVarInt(), EReadError);
  }
}

TEST(TStreamHelper, StringsBytesAndBuffers)
{
  TMemoryStream stream;
  TStreamHelper helper(&stream);
  helper.WriteString("");
  helper.WriteString("abc");
  helper.WriteString(std::string(200, 'x'));
  helper.WriteByte(0xFE);
  helper.WriteBuf("\x01\x02", 2);
  // The empty string is just its length byte 00, then "abc" takes 03 and three characters. The
  // long string therefore starts at offset 5, with 200 as the two-byte length 80 C8.
  EXPECT_EQ(Hex(stream.Bytes().substr(0, 5)), "00 03 61 62 63");
  EXPECT_EQ(Hex(stream.Bytes().substr(5, 2)), "80 C8");
  stream.SetPosition(0);
  EXPECT_EQ(helper.ReadString(), "");
  EXPECT_EQ(stream.Position(), 1);
  EXPECT_EQ(helper.ReadString(), "abc");
  EXPECT_EQ(helper.ReadString(), std::string(200, 'x'));
  EXPECT_EQ(helper.ReadByte(), 0xFE);
  char buffer[2];
  helper.ReadBuf(buffer, 2);
  EXPECT_EQ(std::string(buffer, 2), "\x01\x02");
  EXPECT_TRUE(helper.AtEnd());
  EXPECT_THROW(helper.ReadByte(), EReadError);
  EXPECT_THROW(helper.ReadBuf(buffer, 1), EReadError);
}

TEST(TStreamHelper, StringLongerThanTheStreamIsRefused)
{
  // The largest length a varint holds, followed by three bytes: refused before anything is
  // allocated for it.
  TMemoryStream stream;
  // The literal is split because a, b and c are hex digits and would otherwise be taken into the
  // last \xFF escape.
  TStreamHelper helper(StreamOf(stream, "\xFF\xFF\xFF\xFF" "abc"));
  EXPECT_THROW(helper.ReadString(), EReadError);
  // One more than the three bytes left, the closest length that must still fail.
  StreamOf(stream, "\x04" "abc");
  EXPECT_THROW(helper.ReadString(), EReadError);
}

// BeginSizeField reserves four bytes and returns where they start. EndSizeField stores there,
// lowest byte first, the number of bytes written since. Here the empty field at offset 1 gets 0,
// and the one at offset 5 gets 4 for the length byte and "xyz".
TEST(TStreamHelper, SizeFieldsAndPositions)
{
  TMemoryStream stream;
  TStreamHelper helper(&stream);
  helper.WriteByte(9);
  int64_t empty = helper.BeginSizeField();
  helper.EndSizeField(empty);
  int64_t field = helper.BeginSizeField();
  helper.WriteString("xyz");
  helper.EndSizeField(field);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(Hex(stream.Bytes()), "09 00 00 00 00 04 00 00 00 03 78 79 7A");
  // After filling in the size the position must return to the end, or the next write would
  // overwrite the content.
  EXPECT_EQ(stream.Position(), stream.Size());

  stream.SetPosition(5);
  helper.SavePosition();
  helper.ReadByte();
  helper.ReadByte();
  helper.RestorePosition();
  EXPECT_EQ(stream.Position(), 5);
}

TEST(TStreamHelper, StoredBlocks)
{
  TMemoryStream stream;
  {
    TStreamHelper helper(&stream);
    EXPECT_EQ(helper.CompressMethod(), 2);
    helper.SetCompressMethod(cmStored);
    helper.BeginWriteBlock();
    // While a block is open, writes go to a separate stream. The header needs the final length, so
    // the enclosing stream receives the block only when EndWriteBlock runs.
    EXPECT_NE(helper.Stream(), &stream);
    helper.WriteString("ab");
    helper.EndWriteBlock();
    EXPECT_EQ(helper.Stream(), &stream);
    helper.BeginWriteBlock();
    helper.EndWriteBlock();
    helper.WriteByte(0x77);
  }
  // A stored block of n bytes takes 1 + 4 + n; an empty one just its header.
  EXPECT_EQ(Hex(stream.Bytes()), "00 03 00 00 00 02 61 62 00 00 00 00 00 77");

  stream.SetPosition(0);
  TStreamHelper helper(&stream);
  helper.BeginReadBlock();
  EXPECT_EQ(helper.Stream()->Position(), 0);
  EXPECT_EQ(helper.ReadString(), "ab");
  // AtEnd refers to the open block here, although the enclosing stream still holds the empty block
  // and the byte 0x77.
  EXPECT_TRUE(helper.AtEnd());
  helper.EndReadBlock();
  EXPECT_EQ(stream.Position(), 8);
  helper.BeginReadBlock();
  EXPECT_TRUE(helper.AtEnd());
  // BeginReadBlock already takes the whole block from the enclosing stream: the position is 13 (8
  // for the first block plus a 5-byte header) before EndReadBlock is called.
  EXPECT_EQ(stream.Position(), 13);
  helper.EndReadBlock();
  EXPECT_EQ(helper.ReadByte(), 0x77);
}

TEST(TStreamHelper, CompressedAndNestedBlocks)
{
  TMemoryStream stream;
  {
    TStreamHelper helper(&stream);
    helper.BeginWriteBlock();
    helper.WriteByte(0x41);
    helper.EndWriteBlock();
  }
  // Method 2, then the packed length 4, not the decoded length 1. The data is the 9-bit codes 256,
  // 0x41 and 257: 27 bits padded to four bytes.
  EXPECT_EQ(Hex(stream.Bytes()), "02 04 00 00 00 80 10 60 20");

  // A block in a block, each with content after it; the inner one stored, the outer compressed.
  stream.Clear();
  std::string long_text(5000, 'q');
  {
    TStreamHelper helper(&stream);
    helper.BeginWriteBlock();
    helper.WriteString(long_text);
    helper.SetCompressMethod(cmStored);
    helper.BeginWriteBlock();
    helper.WriteVarInt(300);
    helper.EndWriteBlock();
    // EndWriteBlock uses the method set at that moment, not the one set when the block began.
    // Without this line the outer block would be stored too and exceed the 200 bytes checked
    // below.
    helper.SetCompressMethod(cmLZW);
    helper.WriteString("after inner");
    helper.EndWriteBlock();
    helper.WriteString("after outer");
  }
  EXPECT_LT(stream.Size(), 200);
  stream.SetPosition(0);
  TStreamHelper helper(&stream);
  helper.BeginReadBlock();
  EXPECT_EQ(helper.ReadString(), long_text);
  helper.BeginReadBlock();
  EXPECT_EQ(helper.ReadVarInt(), 300);
  EXPECT_TRUE(helper.AtEnd());
  helper.EndReadBlock();
  EXPECT_EQ(helper.ReadString(), "after inner");
  EXPECT_TRUE(helper.AtEnd());
  helper.EndReadBlock();
  EXPECT_EQ(helper.ReadString(), "after outer");

  stream.SetPosition(0);
  // The inner block exists only inside the packed bytes of the outer one, so skipping the outer
  // passes both.
  helper.SkipBlock();
  EXPECT_EQ(helper.ReadString(), "after outer");
  EXPECT_TRUE(helper.AtEnd());
}

TEST(TStreamHelper, DecodedBlockSizeIsLimited)
{
  TMemoryStream stream;
  {
    TStreamHelper helper(&stream);
    helper.BeginWriteBlock();
    helper.WriteString(std::string(5000, 'z'));
    helper.EndWriteBlock();
  }
  const int64_t saved = MaxBlockSize;
  MaxBlockSize = 5002;  // the string's two length bytes and its 5000 bytes
  stream.SetPosition(0);
  {
    TStreamHelper helper(&stream);
    EXPECT_NO_THROW(helper.BeginReadBlock());
  }
  // The limit counts decoded bytes. The packed form of 5000 equal characters is far below 4000
  // bytes, so a check of the stored length alone would let this block through.
  MaxBlockSize = 4000;
  stream.SetPosition(0);
  TStreamHelper helper(&stream);
  try {
    helper.BeginReadBlock();
    ADD_FAILURE() << "a block past the limit must be refused";
  } catch (const EDedaException& e) {
    EXPECT_STREQ(e.what(), "Compressed block too large.");
  }
  MaxBlockSize = saved;
  EXPECT_EQ(helper.Stream(), &stream) << "no block was opened";
}

// A header or length the stream cannot satisfy is a read error, while a bad method or bad packed
// data raises EDedaException. In the last case, 80 40 80 holds the codes 256 and 258, and right
// after a clear code 258 is not yet defined.
TEST(TStreamHelper, DamagedBlocksLeaveTheStackAsItWas)
{
  struct Case {
    const char* Name;
    std::string Bytes;
    bool ReadError;  // else EDedaException
  } cases[] = {
      {"no header", "", true},
      {"header cut short", std::string("\x00\x05\x00", 3), true},
      {"length beyond the end", std::string("\x00\x05\x00\x00\x00" "abcd", 9), true},
      {"length of 4 GB", std::string("\x02\xFF\xFF\xFF\xFF" "abcd", 9), true},
      {"unknown method", std::string("\x01\x01\x00\x00\x00" "a", 6), false},
      {"undefined LZW code", std::string("\x02\x03\x00\x00\x00\x80\x40\x80", 8), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream;
    TStreamHelper helper(StreamOf(stream, c.Bytes));
    if (c.ReadError) {
      EXPECT_THROW(helper.BeginReadBlock(), EReadError);
    } else {
      EXPECT_THROW(helper.BeginReadBlock(), EDedaException);
    }
    // The failed call must not leave a half-opened block on top, or later reads would go to the
    // wrong stream.
    EXPECT_EQ(helper.Stream(), &stream);
    stream.SetPosition(0);
    if (c.ReadError) {
      EXPECT_THROW(helper.SkipBlock(), EReadError);
    }
  }
}

TEST(TStreamHelper, UnknownMethodMessagePassesTranslation)
{
  // The destructor restores the default translation even when an exception leaves the test early.
  struct TRestoreTranslation {
    ~TRestoreTranslation() { TranslateProc = DefaultTranslate; }
  } restore;
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = "[" + text + "]"; };
  TMemoryStream stream;
  TStreamHelper helper(&stream);
  // An unknown method is accepted here and raises only when the block is closed.
  helper.SetCompressMethod(7);
  helper.BeginWriteBlock();
  helper.WriteByte(1);
  try {
    helper.EndWriteBlock();
    ADD_FAILURE() << "no error";
  } catch (const EDedaException& e) {
    EXPECT_EQ(e.Message(), "[Unknown compression method 7]");
  }
  TranslateProc = DefaultTranslate;
  // Nothing reached the enclosing stream; the block is still open and can be closed properly.
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_NE(helper.Stream(), &stream);
  helper.SetCompressMethod(cmStored);
  helper.EndWriteBlock();
  EXPECT_EQ(Hex(stream.Bytes()), "00 01 00 00 00 01");

  // The block is empty, yet its method is still checked.
  StreamOf(stream, std::string("\x07\x00\x00\x00\x00", 5));
  try {
    helper.BeginReadBlock();
    ADD_FAILURE() << "no error";
  } catch (const EDedaException& e) {
    EXPECT_EQ(e.Message(), "Unknown compression method 7");
  }
}

TEST(TStreamHelper, StackOwnership)
{
  TMemoryStream stream;
  {
    // Blocks left open, written and read, are freed with the helper (the leak checker watches).
    TStreamHelper helper(&stream);
    helper.SetCompressMethod(cmStored);
    helper.BeginWriteBlock();
    helper.WriteString("open");
    helper.BeginWriteBlock();
    // PushStream hands the stream over to the helper, which frees whatever is still stacked when
    // it is destroyed. The base stream stays the caller's; here it is a local.
    helper.PushStream(new TMemoryStream);
  }
  {
    TStreamHelper helper(&stream);
    // With only the base stream left there is nothing to close or pop. All three calls raise and
    // leave that stream in place.
    EXPECT_THROW(helper.EndReadBlock(), EDedaException);
    EXPECT_THROW(helper.EndWriteBlock(), EDedaException);
    EXPECT_THROW(helper.PopStream(), EDedaException);
    EXPECT_EQ(helper.Stream(), &stream);
    auto* own = new TMemoryStream;
    helper.PushStream(own);
    EXPECT_EQ(helper.Stream(), own);
    EXPECT_EQ(helper.PopStream(), own);
    // PopStream gives ownership back, so the caller has to delete the stream.
    delete own;
    EXPECT_EQ(helper.Stream(), &stream);
  }
}

TEST(TStreamHelper, BlocksGoThroughTheCodecProcedures)
{
  // A host's codec: method 9 reverses the bytes.
  auto reverse = [](uint8_t method, TStream& source, TStream& destination) {
    ASSERT_EQ(method, 9);
    std::string bytes = source.ReadString(source.Remaining());
    destination.WriteString(std::string(bytes.rbegin(), bytes.rend()));
  };
  struct TRestoreCodec {
    ~TRestoreCodec()
    {
      CompressProc = CompressStream;
      DecompressProc = DecompressStream;
    }
  } restore;
  // Reversing twice restores the input, so one procedure serves both directions.
  CompressProc = reverse;
  DecompressProc = reverse;
  TMemoryStream stream;
  {
    TStreamHelper helper(&stream);
    helper.SetCompressMethod(9);
    helper.BeginWriteBlock();
    helper.WriteBuf("abc", 3);
    helper.EndWriteBlock();
    EXPECT_EQ(Hex(stream.Bytes()), "09 03 00 00 00 63 62 61");
    stream.SetPosition(0);
    helper.BeginReadBlock();
    char buffer[3];
    helper.ReadBuf(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
  }
}

// A helper copies DefaultCompressMethod when it is constructed. The later assignment does not
// change the first helper, and it leaves cmLZW in force for helpers created afterwards.
TEST(TStreamHelper, NewHelpersTakeTheDefaultMethod)
{
  TMemoryStream stream;
  DefaultCompressMethod = cmStored;
  TStreamHelper stored(&stream);
  DefaultCompressMethod = cmLZW;
  TStreamHelper compressed(&stream);
  EXPECT_EQ(stored.CompressMethod(), cmStored);
  EXPECT_EQ(compressed.CompressMethod(), cmLZW);
}

}  // namespace
}  // namespace ampwise
