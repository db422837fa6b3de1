#include "platform/core/Streams.h"
#include "tests/support/FifoWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.h"

namespace ampwise {
namespace {

using test::ReadWholeFile;
using test::TTempFolder;
using test::WriteWholeFile;

TEST(TMemoryStream, LittleEndianFieldsAndSeeking)
{
  TMemoryStream m;
  m.WriteU8(0x01);
  m.WriteU16(0x0302);
  m.WriteU32(0x07060504);
  m.WriteI64(-2);
  m.WriteDouble(1.0);
  m.WriteExtended(1.0);
  EXPECT_EQ(m.Size(), 33);
  EXPECT_EQ(m.Bytes().substr(0, 7), std::string_view("\x01\x02\x03\x04\x05\x06\x07", 7));
  EXPECT_EQ(m.Bytes().substr(15, 8), std::string_view("\0\0\0\0\0\0\xF0\x3F", 8));
  m.SetPosition(0);
  EXPECT_EQ(m.ReadU8(), 1);
  EXPECT_EQ(m.ReadU16(), 0x0302);
  EXPECT_EQ(m.ReadI32(), 0x07060504);
  EXPECT_EQ(m.ReadI64(), -2);
  EXPECT_EQ(m.ReadDouble(), 1.0);
  EXPECT_EQ(m.ReadExtended(), 1.0);
  EXPECT_EQ(m.Remaining(), 0);
  EXPECT_THROW(m.ReadU8(), EReadError);

  // A write past the end fills the gap with zeros; a seek before the start is refused.
  m.Seek(2, TSeekOrigin::soEnd);
  m.WriteU8(9);
  EXPECT_EQ(m.Size(), 36);
  EXPECT_EQ(m.Bytes().substr(33), std::string_view("\0\0\x09", 3));
  EXPECT_THROW(m.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  m.SetPosition(30);
  EXPECT_THROW(m.ReadString(10), EReadError);  // more than remains: refused before allocating
  m.SetSize(4);
  EXPECT_EQ(m.Position(), 4);
}

TEST(TMemoryStream, GrowingAfterShrinkingShowsZerosNotTheOldBytes)
{
  // Pieces across many growths keep their order; bytes cut off by SetSize do not come back when
  // the stream grows again, by SetSize or by a write past the end.
  TMemoryStream m;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string piece(static_cast<size_t>(i % 37 + 1), static_cast<char>('a' + i % 26));
    m.WriteString(piece);
    expected += piece;
  }
  EXPECT_EQ(m.Bytes(), expected);
  m.SetSize(10);
  m.SetSize(20);
  EXPECT_EQ(m.Bytes(), expected.substr(0, 10) + std::string(10, '\0'));
  m.SetSize(5);
  m.Seek(3, TSeekOrigin::soEnd);
  m.WriteU8('!');
  EXPECT_EQ(m.Bytes(), expected.substr(0, 5) + std::string(3, '\0') + "!");
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  m.WriteString("x");
  EXPECT_EQ(m.Bytes(), "x");
}

TEST(TMemoryStream, LargeStreamsKeepTheirBytesAcrossMegabytes)
{
  // Megabytes of odd-sized pieces, a gap after a seek past the end that spans a megabyte
  // boundary, and growth again after shrinking below one: the bytes are the ones written.
  TMemoryStream m;
  std::string expected;
  for (int i = 0; expected.size() < (size_t(3) << 20); ++i) {
    const std::string piece(static_cast<size_t>(i % 4093 + 1), static_cast<char>('a' + i % 26));
    m.WriteString(piece);
    expected += piece;
  }
  m.Seek((int64_t(1) << 20) + 17, TSeekOrigin::soEnd);
  m.WriteString("end");
  expected += std::string((size_t(1) << 20) + 17, '\0') + "end";
  ASSERT_EQ(m.Size(), static_cast<int64_t>(expected.size()));
  EXPECT_TRUE(m.Bytes() == expected);
  m.SetSize((int64_t(1) << 20) - 5);
  m.Seek(0, TSeekOrigin::soEnd);
  m.WriteString(std::string(100, 'z'));
  EXPECT_TRUE(m.Bytes() == expected.substr(0, (size_t(1) << 20) - 5) + std::string(100, 'z'));
}

TEST(TMemoryStream, SwapExchangesContentsAndPositions)
{
  // A block of megabytes and a small one change hands; each stream then grows, shrinks and is
  // freed as the owner of the block it got.
  TMemoryStream large, small;
  const std::string big((size_t(3) << 20) + 5, 'b');
  large.WriteString(big);
  large.SetPosition(7);
  small.WriteString("small");
  large.Swap(small);
  EXPECT_EQ(large.Bytes(), "small");
  EXPECT_EQ(large.Position(), 5);
  EXPECT_TRUE(small.Bytes() == big);
  EXPECT_EQ(small.Position(), 7);
  small.Seek(0, TSeekOrigin::soEnd);
  small.WriteString(std::string(size_t(2) << 20, 'c'));
  EXPECT_TRUE(small.Bytes() == big + std::string(size_t(2) << 20, 'c'));
  large.WriteString(std::string(size_t(1) << 21, 'd'));
  EXPECT_TRUE(large.Bytes() == "small" + std::string(size_t(1) << 21, 'd'));
  // Growing on by pieces of odd sizes, block after block, to tens of megabytes.
  std::string grown(small.Bytes().substr(0, 100));
  small.SetSize(100);
  const std::string piece(size_t(1) << 20 | 4093, 'e');
  while (grown.size() < (size_t(40) << 20)) {
    small.WriteString(piece);
    grown += piece;
  }
  ASSERT_EQ(small.Size(), static_cast<int64_t>(grown.size()));
  EXPECT_TRUE(small.Bytes() == grown);
  small.SetSize(3);
  small.SetSize(6);
  EXPECT_EQ(small.Bytes(), std::string("bbb\0\0\0", 6));
  small.Clear();
  small.WriteString("again");
  EXPECT_EQ(small.Bytes(), "again");
}

TEST(TFileStream, ModesAndErrorsNameTheFile)
{
  TTempFolder dir;
  std::string path = dir.File("data.bin");
  {
    TFileStream f(path, fmCreate);
    f.WriteString("hello");
  }
  {
    TFileStream f(path, fmOpenReadWrite | fmShareDenyWrite);
    f.Seek(0, TSeekOrigin::soEnd);
    f.WriteString("!");
    EXPECT_EQ(f.Size(), 6);
  }
  {
    TFileStream f(path, fmOpenRead);
    EXPECT_EQ(f.ReadString(6), "hello!");
    EXPECT_THROW(f.WriteU8(1), EWriteError);
  }
  {
    TFileStream f(path, fmOpenWrite);
    f.WriteString("J");
    EXPECT_THROW(f.ReadU8(), EReadError);
  }
  EXPECT_EQ(ReadWholeFile(path), "Jello!");
  {
    TFileStream f(path, fmCreate);  // truncates
  }
  EXPECT_EQ(ReadWholeFile(path), "");

  std::string missing = dir.File("missing.bin");
  try {
    TFileStream f(missing, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + missing + ": No such file or directory");
  }
  try {
    TFileStream f(dir.File("no/such/dir.bin"), fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + dir.File("no/such/dir.bin") + ": No such file or directory");
  }
  try {
    TFileStream f(dir.Path(), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + dir.Path() + ": Is a directory");
  }
}

// A FIFO, a link to one or a device is refused at once for reading and writing: nothing waits for a
// writer or a reader. Should an open wait all the same, a helper thread opens the FIFO after a few
// seconds, so that the test fails instead of hanging.
TEST(TFileStream, OnlyRegularFilesAreOpened)
{
  TTempFolder dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("pipe", dir.File("link").c_str()), 0);
  test::TFifoWatchdog watchdog(fifo);
  const struct {
    std::string Path;
    uint16_t Mode;
    std::string Message;
  } cases[] = {
      {fifo, fmOpenRead | fmShareDenyWrite, "Cannot open file " + fifo + ": Not a regular file"},
      {dir.File("link"), fmOpenRead, "Cannot open file " + dir.File("link") + ": Not a regular file"},
      {fifo, fmOpenWrite, "Cannot open file " + fifo + ": Not a regular file"},
      {fifo, fmCreate, "Cannot create file " + fifo + ": Not a regular file"},
      {"/dev/null", fmOpenRead, "Cannot open file /dev/null: Not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path + " mode " + std::to_string(c.Mode));
    try {
      TFileStream f(c.Path, c.Mode);
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  EXPECT_FALSE(watchdog.Stop()) << "an open waited for the other end of the FIFO";
}

TEST(TLineReader, BothLineEndsAndTheCap)
{
  TMemoryStream m;
  m.WriteString("first\r\nsecond\nthird\rstill third\r\n\nlast");
  m.SetPosition(0);
  TLineReader reader(m, 100);
  std::vector<std::string> lines;
  AnsiString line;
  while (reader.ReadLine(line))
    lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third\rstill third", "", "last"}));
  EXPECT_EQ(reader.LineNumber(), 5);

  // Exactly at the cap is fine (with either end); one byte more is refused.
  std::string atCap(10, 'x');
  for (const std::string& text : {atCap + "\r\n", atCap + "\n", atCap}) {
    TMemoryStream s;
    s.WriteString(text);
    s.SetPosition(0);
    TLineReader r(s, 10);
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, atCap);
    EXPECT_FALSE(r.ReadLine(line));
  }
  for (const std::string& text : {atCap + "y\r\n", atCap + "y", std::string(50000, 'z') + "\n"}) {
    TMemoryStream s;
    s.WriteString(text);
    s.SetPosition(0);
    TLineReader r(s, 10);
    EXPECT_THROW(r.ReadLine(line), EReadError);
  }

  // Long lines under a large cap cross the reader's buffer boundaries intact.
  TMemoryStream big;
  std::string longLine(100000, 'q');
  WriteLine(big, longLine);
  WriteLine(big, "tail");
  EXPECT_EQ(big.Bytes().substr(big.Size() - 6), "tail\r\n");
  big.SetPosition(0);
  TLineReader r(big, 1 << 20);
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, longLine);
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "tail");
}

TEST(TMemoryStream, FilesRoundTrip)
{
  TTempFolder dir;
  TMemoryStream m;
  m.WriteString(std::string("a\0b", 3));
  m.SaveToFile(dir.File("m.bin"));
  TMemoryStream back;
  back.LoadFromFile(dir.File("m.bin"));
  EXPECT_EQ(back.Bytes(), std::string_view("a\0b", 3));
  EXPECT_THROW(back.LoadFromFile(dir.File("none")), EFOpenError);
}

TEST(TStringStream, WritesIntoTheCallersStringAsAMemoryStreamWould)
{
  // The same steps on both streams: same results, same bytes.
  AnsiString bytes = "ab";
  TStringStream text(&bytes);
  TMemoryStream memory;
  memory.WriteString("ab");
  memory.SetPosition(0);
  for (TStream* s : {static_cast<TStream*>(&text), static_cast<TStream*>(&memory)}) {
    SCOPED_TRACE(s->ClassName());
    EXPECT_EQ(s->Size(), 2);
    EXPECT_EQ(s->ReadU8(), 'a');
    s->WriteString("XYZ");  // over the end of what was there
    EXPECT_EQ(s->Seek(2, TSeekOrigin::soEnd), 6);
    s->WriteU16(0x0201);  // past the end: a zero gap first
    EXPECT_EQ(s->Size(), 8);
    EXPECT_EQ(s->Seek(-3, TSeekOrigin::soCurrent), 5);
    EXPECT_EQ(s->ReadU8(), 0);
    EXPECT_THROW(s->Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_EQ(s->Position(), 6);
    s->SetSize(3);
    EXPECT_EQ(s->Position(), 3);
    EXPECT_EQ(s->Read(nullptr, 0), 0);
    char rest[4] = {};
    s->SetPosition(1);
    EXPECT_EQ(s->Read(rest, 4), 2);
    EXPECT_EQ(std::string_view(rest, 2), "XY");
    EXPECT_THROW(s->SetSize(-1), EOutOfMemory);
  }
  EXPECT_EQ(bytes, "aXY");
  EXPECT_EQ(memory.Bytes(), bytes);
}

TEST(TStringStream, AReadOnlyStreamReadsInPlaceAndRefusesChanges)
{
  const AnsiString bytes("{\\rtf1\0x}", 9);
  TStringStream s(bytes);
  EXPECT_EQ(s.Size(), 9);
  EXPECT_EQ(s.ReadString(9), bytes);
  EXPECT_EQ(s.Read(nullptr, 5), 0);  // at the end
  s.SetPosition(20);
  EXPECT_EQ(s.Remaining(), 0);
  EXPECT_THROW(s.ReadU8(), EReadError);
  EXPECT_THROW(s.WriteU8(1), EWriteError);
  EXPECT_EQ(s.Write("x", 0), 0);
  EXPECT_THROW(s.SetSize(0), EStreamError);
}

}  // namespace
}  // namespace ampwise
