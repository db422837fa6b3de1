#include "report/project/RpDataProtocol.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "report/output/RpDefine.h"
#include "report/project/RpUtils.h"
#include "support/ForkedChild.h"

namespace ampwise {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Le32(int32_t value)
{
  const auto v = static_cast<uint32_t>(value);
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

Bytes Str(const std::string& text)
{
  Bytes bytes = Le32(static_cast<int32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes At(const uint8_t* data, size_t count) { return Bytes(data, data + count); }

TDataColumnInfo Column(const char* name, TRPDataType type = dtString, int32_t width = 0, const char* fullName = "",
                       const char* description = "")
{
  return {name, type, width, fullName, description};
}

class DataProtocol : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(SetKernelObjectNamespace("dp" + std::to_string(getpid()) + "-"));
    ASSERT_TRUE(Provider.Open());
    ASSERT_TRUE(Consumer.Open());
  }
  void TearDown() override
  {
    Provider.Close();
    Consumer.Close();
    SetKernelObjectNamespace("");
  }

  static pid_t Spawn(const std::function<int()>& body) { return test::SpawnChild(body); }
  static int Reap(pid_t pid, int seconds = 20) { return test::ReapChild(pid, seconds); }

  // The provider's side of a request made by the consumer in this process.
  int32_t ReceiveRequest()
  {
    Provider.BeginReply();
    return Provider.Cursor().ReadInt();
  }

  TDataProviderBuffer Provider;
  TDataConsumerBuffer Consumer;
};

// A provider's handlers for the exchange tests: two columns, one row whose text column holds
// `textBytes` bytes, then the end of the data.
void AnswerCommand(TDataProviderBuffer& buffer, int32_t command, size_t textBytes, int& rowsSent)
{
  TDataBufferCursor& cursor = buffer.Cursor();
  switch (command) {
  case dcGetCols:
    buffer.BeginReply();
    cursor.WriteInt(2);
    WriteColumnTokens(cursor, Column("Name"));
    WriteColumnTokens(cursor, Column("Amount", dtFloat, 12, "Amount due", "Gross"));
    buffer.EndReply();
    break;
  case dcFirst:
  case dcNext:
  case dcGetRow: {
    buffer.BeginReply();
    if (rowsSent > 0 && command != dcGetRow) {
      buffer.WriteEndOfData();
    } else {
      const AnsiString text = "1.234,50";
      buffer.BeginRow(2);
      buffer.WriteRowValue(0, nullptr, std::string(textBytes, 'x'));
      buffer.WriteRowValue(1, &text, 1234.5);
      buffer.EndRow();
      ++rowsSent;
    }
    buffer.EndReply();
    break;
  }
  default:
    buffer.BeginReply();
    buffer.ClearHeader();
    break;
  }
}

TEST_F(DataProtocol, EncodingsAndHeaderByteForByte)
{
  TDataBufferCursor& request = Consumer.BeginRequest(dcSetFilter);
  TDataFilterItem item{"Amount", "=", "8.5", dtFloat, {dtFloat, 0, 8.5}};
  WriteFilterItem(request, item);
  WriteFilterItem(request, {});
  Consumer.EndRequest();

  const Bytes extended85 = {0, 0, 0, 0, 0, 0, 0, 0x88, 0x02, 0x40};
  const Bytes expected = Cat({Le32(8 + 4 + 10 + 5 + 7 + 4 + 10 + 4), Le32(0), Le32(dcSetFilter), Str("Amount"), Str("="),
                              Str("8.5"), Le32(dtFloat), extended85, Str("")});
  EXPECT_EQ(At(Consumer.MainData(), expected.size()), expected);

  // Typed values by type, each read back through the provider's view of the same memory.
  struct Case {
    TDataTypedValue value;
    Bytes bytes;
  } cases[] = {
      {{dtInteger, -2}, Le32(-2)},
      {{dtBoolean, 1}, {1}},
      {{dtFloat, 0, 1.0}, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {{dtCurrency, 12345678}, {0x4E, 0x61, 0xBC, 0, 0, 0, 0, 0}},
      {{dtDateTime, 0, 1.5}, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {{dtInt64, -1}, Bytes(8, 0xFF)},
      {{dtMemo}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.value.DataType));
    TDataBufferCursor& out = Consumer.BeginRequest(0);
    WriteTypedValue(out, c.value);
    EXPECT_EQ(out.Position() - 8, c.bytes.size());
    EXPECT_EQ(At(Consumer.MainData() + 8, c.bytes.size()), c.bytes);
    EXPECT_EQ(c.bytes.size(), size_t(TypedValueSize(c.value.DataType)));
    Provider.BeginReply();
    EXPECT_EQ(ReadTypedValue(Provider.Cursor(), c.value.DataType), c.value);
  }

  // The provider reads the request where the consumer wrote it.
  Consumer.BeginRequest(dcSetFilter);
  WriteFilterItem(Consumer.Cursor(), item);
  WriteFilterItem(Consumer.Cursor(), {"Name", "=", "Miller", 0, {}});
  WriteFilterItem(Consumer.Cursor(), {});
  Consumer.EndRequest();
  ASSERT_EQ(ReceiveRequest(), dcSetFilter);
  TDataFilterItem read;
  ASSERT_TRUE(ReadFilterItem(Provider.Cursor(), read));
  EXPECT_EQ(read.FieldName, "Amount");
  EXPECT_EQ(read.Value.Float, 8.5);
  ASSERT_TRUE(ReadFilterItem(Provider.Cursor(), read));
  EXPECT_EQ(read.ValueText, "Miller");
  EXPECT_EQ(read.DataType, 0);
  EXPECT_FALSE(ReadFilterItem(Provider.Cursor(), read));

  // A reply without data.
  Provider.ClearHeader();
  EXPECT_EQ(At(Consumer.MainData(), 8), Cat({Le32(0), Le32(0)}));
}

TEST_F(DataProtocol, ColumnRepliesAndSortLists)
{
  Consumer.BeginRequest(dcGetCols);
  Consumer.EndRequest();
  ASSERT_EQ(ReceiveRequest(), dcGetCols);
  int rows = 0;
  AnswerCommand(Provider, dcGetCols, 0, rows);

  const Bytes tokens = Cat({Le32(2), Str("N"), Str("Name"), Str(""), Str("N"), Str("Amount"), Str("T"), Str("dtFloat"),
                            Str("W"), Str("12"), Str("L"), Str("Amount due"), Str("D"), Str("Gross"), Str("")});
  EXPECT_EQ(At(Consumer.MainData(), 8 + tokens.size()), Cat({Le32(int32_t(8 + tokens.size())), Le32(0), tokens}));
  ASSERT_TRUE(Consumer.ReadReplyHeader());
  const std::vector<TDataColumnInfo> columns = ReadColumnReply(Consumer.Cursor());
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0], Column("Name"));
  EXPECT_EQ(columns[1], Column("Amount", dtFloat, 12, "Amount due", "Gross"));

  // Tokens in another order, one the reader does not know, and no columns at all.
  Provider.BeginReply();
  TDataBufferCursor& out = Provider.Cursor();
  out.WriteInt(1);
  for (const char* text : {"X", "skipped", "T", "dtInt64", "N", "Count", ""})
    out.WriteStr(text);
  Provider.EndReply();
  ASSERT_TRUE(Consumer.ReadReplyHeader());
  EXPECT_EQ(ReadColumnReply(Consumer.Cursor()), std::vector<TDataColumnInfo>{Column("Count", dtInt64)});

  Provider.BeginReply();
  Provider.Cursor().WriteInt(0);
  Provider.EndReply();
  EXPECT_EQ(At(Consumer.MainData(), 12), Cat({Le32(12), Le32(0), Le32(0)}));
  ASSERT_TRUE(Consumer.ReadReplyHeader());
  EXPECT_TRUE(ReadColumnReply(Consumer.Cursor()).empty());

  // Sort names one way, the sorts reply the other.
  WriteStringList(Consumer.BeginRequest(dcSetSort), {"Name", "Amount"});
  Consumer.EndRequest();
  ASSERT_EQ(ReceiveRequest(), dcSetSort);
  EXPECT_EQ(ReadStringList(Provider.Cursor()), (std::vector<AnsiString>{"Name", "Amount"}));
  Provider.BeginReply();
  WriteStringList(Provider.Cursor(), {});
  Provider.EndReply();
  ASSERT_TRUE(Consumer.ReadReplyHeader());
  EXPECT_TRUE(ReadStringList(Consumer.Cursor()).empty());

  // A column reply is written into the main buffer only; one that does not fit is refused.
  Provider.BeginReply();
  EXPECT_THROW(WriteColumnTokens(Provider.Cursor(), Column(std::string(DataBufferSize, 'n').c_str())), EDedaException);
}

TEST_F(DataProtocol, RowRepliesAndEndOfData)
{
  Consumer.BeginRequest(dcGetRow);
  Consumer.EndRequest();
  ASSERT_EQ(ReceiveRequest(), dcGetRow);
  int rows = 0;
  AnswerCommand(Provider, dcGetRow, 3, rows);
  EXPECT_EQ(Provider.AltNumber(), 0);

  // byte 0, block size, table (value, text) x 2, "xxx", text "1.234,50", extended 1234.5
  const Bytes block = Cat({Le32(16), Le32(0), Le32(16 + 7 + 12), Le32(16 + 7), Str("xxx"), Str("1.234,50"),
                           {0, 0, 0, 0, 0, 0, 0x50, 0x9A, 0x09, 0x40}});
  const Bytes reply = Cat({Le32(int32_t(8 + 5 + block.size())), Le32(0), {0}, Le32(int32_t(block.size())), block});
  EXPECT_EQ(At(Consumer.MainData(), reply.size()), reply);

  ASSERT_TRUE(Consumer.ReadReplyHeader());
  Bytes kept;
  ASSERT_TRUE(ReadRowReply(Consumer.Cursor(), kept));
  EXPECT_EQ(kept, block);
  TDataRowView row(kept.data(), uint32_t(kept.size()));
  EXPECT_EQ(row.TextOffset(0), 0);
  EXPECT_EQ(row.StringAt(row.ValueOffset(0)), "xxx");
  EXPECT_EQ(row.StringAt(row.TextOffset(1)), "1.234,50");
  EXPECT_EQ(row.ExtendedAt(row.ValueOffset(1)), 1234.5);

  // The end-of-data reply is the single byte 1 behind the header (9, 0).
  Consumer.BeginRequest(dcNext);
  Consumer.EndRequest();
  ASSERT_EQ(ReceiveRequest(), dcNext);
  AnswerCommand(Provider, dcNext, 3, rows);
  EXPECT_EQ(At(Consumer.MainData(), 9), Cat({Le32(9), Le32(0), {1}}));
  ASSERT_TRUE(Consumer.ReadReplyHeader());
  EXPECT_FALSE(ReadRowReply(Consumer.Cursor(), kept));
  EXPECT_TRUE(kept.empty());
}

TEST_F(DataProtocol, LargeRowsTravelThroughOverflowBuffers)
{
  int rows = 0;
  auto fetch = [&](size_t textBytes, int32_t expectedAlt) {
    SCOPED_TRACE(textBytes);
    Consumer.BeginRequest(dcGetRow);
    Consumer.EndRequest();
    ASSERT_EQ(ReceiveRequest(), dcGetRow);
    AnswerCommand(Provider, dcGetRow, textBytes, rows);
    EXPECT_EQ(Provider.AltNumber(), expectedAlt);
    if (expectedAlt != 0) {
      EXPECT_EQ(At(Consumer.MainData(), 8), Cat({Le32(0), Le32(expectedAlt)}));
    }
    ASSERT_TRUE(Consumer.ReadReplyHeader());
    EXPECT_EQ(Consumer.AltNumber(), expectedAlt);
    Bytes kept;
    ASSERT_TRUE(ReadRowReply(Consumer.Cursor(), kept));
    TDataRowView row(kept.data(), uint32_t(kept.size()));
    EXPECT_EQ(row.StringAt(row.ValueOffset(0)), std::string(textBytes, 'x'));
    EXPECT_EQ(row.ExtendedAt(row.ValueOffset(1)), 1234.5);
  };
  fetch(70000, 1);
  fetch(10, 0);
  fetch(65536 - 8 - 5 - 16 - 4 - 12 - 10, 0);  // fills the main buffer to its last byte
  fetch(70000, 2);
  fetch(200000, 1);

  // One reply outgrowing its first overflow buffer moves on to the other, taking what it holds.
  Provider.BeginReply();
  Provider.BeginRow(3);
  Provider.WriteRowValue(0, nullptr, std::string(70000, 'a'));
  EXPECT_EQ(Provider.AltNumber(), 2);
  Provider.WriteRowValue(1, nullptr, std::string(70000, 'b'));
  EXPECT_EQ(Provider.AltNumber(), 1);
  Provider.WriteRowValue(2, nullptr, std::string(10, 'c'));
  Provider.EndRow();
  Provider.EndReply();
  ASSERT_TRUE(Consumer.ReadReplyHeader());
  Bytes kept;
  ASSERT_TRUE(ReadRowReply(Consumer.Cursor(), kept));
  TDataRowView row(kept.data(), uint32_t(kept.size()));
  EXPECT_EQ(row.StringAt(row.ValueOffset(0)), std::string(70000, 'a'));
  EXPECT_EQ(row.StringAt(row.ValueOffset(1)), std::string(70000, 'b'));
  EXPECT_EQ(row.StringAt(row.ValueOffset(2)), "cccccccccc");

  // Releasing goes back to the main buffer; the overflow buffers vanish with their last user.
  Provider.ReleaseAlternate();
  Consumer.ReleaseAlternate();
  EXPECT_EQ(Provider.AltNumber(), 0);
  EXPECT_EQ(Provider.BufferSize(), DataBufferSize);
  TDataBuffer gone;
  EXPECT_FALSE(gone.OpenAlternate(1));
  EXPECT_FALSE(gone.OpenAlternate(2));
}

TEST_F(DataProtocol, IdentificationsOfOldAndNewProviders)
{
  TDataIdentification current{"MasterConnection", true, 4242, 7, DataProtocolVersion, rtDeveloper};
  WriteIdentification(Consumer.AtData(), current);
  EXPECT_EQ(At(Consumer.MainData() + 8, 37),
            Cat({Str("MasterConnection"), {1}, Le32(4242), Le32(7), Le32(30003), Le32(rtDeveloper)}));
  Provider.BeginReply();
  EXPECT_EQ(ReadIdentification(Provider.Cursor()), current);

  // An older provider sends no visibility and counts as rtEndUser; what follows is not read.
  TDataBufferCursor& out = Consumer.AtData();
  for (const Bytes& part : {Str("Old"), Bytes{0}, Le32(1), Le32(2), Le32(30002), Le32(99)})
    out.WriteBlock(part.data(), uint32_t(part.size()));
  TDataBufferCursor& in = Consumer.AtData();
  const TDataIdentification old = ReadIdentification(in);
  EXPECT_FALSE(old.RunTime);
  EXPECT_EQ(old.Version, 30002);
  EXPECT_EQ(old.Visibility, rtEndUser);
  EXPECT_EQ(in.ReadInt(), 99);

  // A current provider with a visibility outside the enumeration is refused.
  current.Visibility = static_cast<TRuntimeVisibility>(3);
  WriteIdentification(Consumer.AtData(), current);
  EXPECT_THROW(ReadIdentification(Consumer.AtData()), EDedaException);
}

TEST_F(DataProtocol, BadRepliesAreRefused)
{
  uint8_t* data = Consumer.MainData();
  auto put = [&](uint32_t offset, const Bytes& bytes) { std::memcpy(data + offset, bytes.data(), bytes.size()); };

  // Reply headers: used length and overflow number are checked, also those of the overflow buffer.
  struct HeaderCase {
    const char* what;
    int32_t used, alt;
  } headers[] = {
      {"used length beyond the buffer", 0x10001, 0}, {"used length inside the header", 4, 0},
      {"negative used length", -8, 0},               {"unknown overflow number", 0, 3},
      {"negative overflow number", 0, -1},           {"overflow buffer that does not exist", 0, 1},
  };
  for (const HeaderCase& c : headers) {
    SCOPED_TRACE(c.what);
    put(0, Cat({Le32(c.used), Le32(c.alt)}));
    EXPECT_FALSE(Consumer.ReadReplyHeader());
  }
  TDataBuffer alt;
  ASSERT_TRUE(alt.CreateAlternate(2, 64));
  alt.SetHeader({8, 1});  // names another buffer
  put(0, Cat({Le32(0), Le32(2)}));
  EXPECT_FALSE(Consumer.ReadReplyHeader());
  alt.SetHeader({65, 2});  // reaches past its end
  EXPECT_FALSE(Consumer.ReadReplyHeader());
  alt.SetHeader({12, 2});
  ASSERT_TRUE(Consumer.ReadReplyHeader());
  EXPECT_EQ(Consumer.Cursor().Size(), 12u);  // reads stop at the used length
  Consumer.Cursor().ReadInt();
  EXPECT_THROW(Consumer.Cursor().ReadByte(), EDedaException);

  // Reply contents: every length, count and type from the buffer is checked before it is used.
  struct BodyCase {
    const char* what;
    Bytes body;
    std::function<void(TDataBufferCursor&)> read;
  } bodies[] = {
      {"negative string length", Le32(-1), [](TDataBufferCursor& c) { c.ReadStr(); }},
      {"string longer than the reply", Cat({Le32(100), Bytes(10, 'a')}), [](TDataBufferCursor& c) { c.ReadStr(); }},
      {"huge column count", Le32(0x7FFFFFFF), [](TDataBufferCursor& c) { ReadColumnReply(c); }},
      {"negative column count", Le32(-1), [](TDataBufferCursor& c) { ReadColumnReply(c); }},
      {"unknown type name", Cat({Le32(1), Str("T"), Str("dtMoney"), Str("")}), [](TDataBufferCursor& c) { ReadColumnReply(c); }},
      {"width that is no number", Cat({Le32(1), Str("W"), Str("1x"), Str("")}), [](TDataBufferCursor& c) { ReadColumnReply(c); }},
      {"column without its end", Cat({Le32(1), Str("N"), Str("A")}), [](TDataBufferCursor& c) { ReadColumnReply(c); }},
      {"row flag neither 0 nor 1", Bytes{7}, [](TDataBufferCursor& c) { Bytes b; ReadRowReply(c, b); }},
      {"row block past the reply", Cat({{0}, Le32(1000), Bytes(8, 0)}), [](TDataBufferCursor& c) { Bytes b; ReadRowReply(c, b); }},
      {"negative row block", Cat({{0}, Le32(-4)}), [](TDataBufferCursor& c) { Bytes b; ReadRowReply(c, b); }},
      {"filter type out of range", Cat({Str("F"), Str("="), Str("1"), Le32(13)}), [](TDataBufferCursor& c) { TDataFilterItem i; ReadFilterItem(c, i); }},
      {"typed value cut short", Cat({Str("F"), Str("="), Str("1"), Le32(dtFloat), Bytes(4, 0)}), [](TDataBufferCursor& c) { TDataFilterItem i; ReadFilterItem(c, i); }},
      {"identification cut short", Cat({Str("A"), {1}, Le32(0)}), [](TDataBufferCursor& c) { ReadIdentification(c); }},
  };
  for (const BodyCase& c : bodies) {
    SCOPED_TRACE(c.what);
    put(0, Cat({Le32(int32_t(8 + c.body.size())), Le32(0), c.body}));
    ASSERT_TRUE(Consumer.ReadReplyHeader());
    const uint32_t before = Consumer.Cursor().Position();
    EXPECT_THROW(c.read(Consumer.Cursor()), EDedaException);
    if (std::string(c.what).find("string") != std::string::npos) {
      EXPECT_EQ(Consumer.Cursor().Position(), before);
    }
  }

  // Row blocks: entries and values must lie inside the block.
  const Bytes block = Cat({Le32(8), Le32(-3), Le32(0x7FFFFFF0)});
  TDataRowView row(block.data(), uint32_t(block.size()));
  EXPECT_EQ(row.ValueOffset(0), 8);
  EXPECT_THROW(row.ValueOffset(1), EDedaException);
  EXPECT_THROW(row.TextOffset(-1), EDedaException);
  EXPECT_THROW(row.StringAt(row.TextOffset(0)), EDedaException);  // negative offset
  EXPECT_THROW(row.StringAt(row.ValueOffset(0)), EDedaException);  // huge length at offset 8
  EXPECT_THROW(row.ExtendedAt(4), EDedaException);

  // The provider's side: writing outside the row's table or past the buffer is refused too.
  Provider.BeginReply();
  Provider.BeginRow(1);
  EXPECT_THROW(Provider.WriteRowValue(1, nullptr, "x"), EDedaException);
  EXPECT_THROW(Provider.Cursor().PatchInt(DataBufferSize - 3, 0), EDedaException);
  EXPECT_THROW(Provider.Cursor().SetPosition(DataBufferSize + 1), EDedaException);
}

TEST_F(DataProtocol, OverflowBufferTooSmallIsRefused)
{
  // A buffer of the next number still held elsewhere keeps its size; the reply does not write past it.
  TDataBuffer held;
  ASSERT_TRUE(held.CreateAlternate(1, 100));
  Provider.BeginReply();
  Provider.BeginRow(1);
  EXPECT_THROW(Provider.WriteRowValue(0, nullptr, std::string(70000, 'x')), EDedaException);
  EXPECT_EQ(At(Consumer.MainData(), 8), Cat({Le32(0), Le32(0)}));
  EXPECT_EQ(Provider.AltNumber(), 0);
}

// A listener in a thread of this process: the signalling after requests, discarded handler
// errors, and a wait that the slice procedure ends.
TEST_F(DataProtocol, ListenerSignalsEveryRequest)
{
  TDataSharedObjects providerShared, consumerShared;
  ASSERT_TRUE(providerShared.Open());
  ASSERT_TRUE(consumerShared.Open());
  const TDataIdentification names[] = {{"Local", true, getpid(), 1}, {"Renamed", false, getpid(), 1}};
  const TDataIdentification& me = names[0];
  std::atomic<int> current{0};
  std::atomic<bool> stop{false};
  std::vector<int32_t> handled;
  std::thread thread([&] {
    TDataListener listener(providerShared, Provider);
    while (!stop)
      listener.Listen(names[current], 50, [&](int32_t command) {
        handled.push_back(command);
        Provider.BeginReply();
        Provider.Cursor().WriteInt(77);
        Provider.EndReply();
        throw EDedaException("discarded");
      });
  });
  struct StopListener {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~StopListener()
    {
      stop = true;
      thread.join();
    }
  } stopListener{stop, thread};

  TDataBinding binding;
  ASSERT_TRUE(BindProvider("Local", consumerShared, Consumer, nullptr, binding));
  EXPECT_EQ(binding.Identification, me);
  for (int32_t command : std::vector<int32_t>{dcOpen, 42, dcReleaseBuffer}) {
    SCOPED_TRACE(command);
    Consumer.BeginRequest(command);
    Consumer.EndRequest();
    EXPECT_TRUE(AwaitReply(binding.CommandEvent, command, consumerShared, nullptr));
  }
  EXPECT_EQ(handled, std::vector<int32_t>{dcOpen});
  Consumer.BeginRequest(dcOpen);
  Consumer.EndRequest();
  ASSERT_TRUE(AwaitReply(binding.CommandEvent, dcOpen, consumerShared, nullptr));
  // What the handler wrote before it failed is dropped: the empty reply ends before a row reply's
  // first byte, so the command fails instead of reading the request as "end of data".
  ASSERT_TRUE(Consumer.ReadReplyHeader());
  EXPECT_EQ(Consumer.Cursor().Remaining(), 0u);
  std::vector<uint8_t> block;
  EXPECT_THROW(ReadRowReply(Consumer.Cursor(), block), EDedaException);
  Consumer.BeginRequest(dcFirst);
  Consumer.EndRequest();
  ASSERT_TRUE(AwaitReply(binding.CommandEvent, dcFirst, consumerShared, nullptr));
  ASSERT_TRUE(Consumer.ReadReplyHeader());
  EXPECT_THROW(ReadRowReply(Consumer.Cursor(), block), EDedaException);
  CloseNamedEvent(binding.CommandEvent);

  // A new name (here also a design-time one) is listened for from the next wait on; the old one
  // is no longer answered.
  current = 1;
  ASSERT_TRUE(BindProvider("Renamed", consumerShared, Consumer, nullptr, binding));
  EXPECT_EQ(binding.Identification, names[1]);
  CloseNamedEvent(binding.CommandEvent);
  EXPECT_FALSE(BindProvider("Local", consumerShared, Consumer, [](int32_t slice) { return slice == 3; }, binding));

  // Nobody listens any more: the slice procedure ends the wait, and a completion left over from
  // an earlier exchange does not pass for a reply.
  THandle nobody = CreateNamedEvent(DataEventName("Nobody", true));
  SetKernelEvent(consumerShared.Completed());
  std::vector<int32_t> slices;
  EXPECT_FALSE(AwaitReply(nobody, dcOpen, consumerShared, [&](int32_t slice) {
    slices.push_back(slice);
    return slice == 2;
  }));
  EXPECT_EQ(slices, (std::vector<int32_t>{1, 2}));
  CloseNamedEvent(nobody);
  EXPECT_FALSE(BindProvider("Nobody", consumerShared, Consumer, [](int32_t) { return true; }, binding));
  EXPECT_EQ(binding.CommandEvent, 0u);
}

TEST_F(DataProtocol, ListenerThatMissedTheEndOfAnEnumerationAnswersAgain)
{
  TDataSharedObjects shared;
  ASSERT_TRUE(shared.Open());
  TDataListener listener(shared, Provider);
  const TDataIdentification me{"Late", true, getpid(), 1, DataProtocolVersion, rtEndUser};
  EXPECT_EQ(listener.Listen(me, 0, nullptr), TDataListener::TResult::Timeout);
  THandle connect = CreateNamedEvent(DataConnectEventName);
  THandle disconnect = CreateNamedManualEvent(DataDisconnectEventName);
  SetKernelEvent(connect);
  EXPECT_EQ(listener.Listen(me, 100, nullptr), TDataListener::TResult::Identified);
  // The enumeration ends while the listener is not waiting; the next one begins.
  PulseKernelEvent(disconnect);
  SetKernelEvent(connect);
  EXPECT_EQ(listener.Listen(me, 100, nullptr), TDataListener::TResult::Timeout);
  const auto start = std::chrono::steady_clock::now();
  auto result = TDataListener::TResult::Timeout;
  while (result != TDataListener::TResult::Identified && std::chrono::steady_clock::now() - start < std::chrono::seconds(8))
    result = listener.Listen(me, 1000, nullptr);
  EXPECT_EQ(result, TDataListener::TResult::Identified);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
  CloseNamedEvent(connect);
  CloseNamedEvent(disconnect);
}

// A provider process: identifies itself to enumerations and answers commands until dcRestore.
int RunProvider(const TDataIdentification& me, size_t textBytes, const char* readyName)
{
  TDataSharedObjects shared;
  TDataProviderBuffer buffer;
  if (!shared.Open() || !buffer.Open())
    return 2;
  TDataListener listener(shared, buffer);
  listener.Listen(me, 0, nullptr);  // opens the events
  THandle ready = CreateNamedEvent(readyName);
  SetKernelEvent(ready);
  CloseNamedEvent(ready);
  int rows = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto result = listener.Listen(me, ListenWaitMilliseconds, [&](int32_t command) { AnswerCommand(buffer, command, textBytes, rows); });
    if (result == TDataListener::TResult::Request && listener.LastCommand() == dcRestore)
      return 0;
  }
  return 3;
}

TEST_F(DataProtocol, ProvidersInOtherProcesses)
{
  // One event each: sets of one auto-reset event by both would not add up.
  THandle ready[] = {CreateNamedEvent("TestReady1"), CreateNamedEvent("TestReady2")};
  const TDataIdentification designer{"Designer", false, 11, 21, DataProtocolVersion, rtEndUser};
  const TDataIdentification application{"Kalkulation", true, 12, 22, 30002, rtDeveloper};
  pid_t first = Spawn([&] { return RunProvider(designer, 10, "TestReady1"); });
  pid_t second = Spawn([&] { return RunProvider(application, 100000, "TestReady2"); });
  for (THandle event : ready)
    EXPECT_EQ(WaitForKernelObject(event, 5000), WAIT_OBJECT_0);

  TDataSharedObjects shared;
  ASSERT_TRUE(shared.Open());
  ASSERT_EQ(WaitForKernelObject(shared.Mutex(), 5000), WAIT_OBJECT_0);

  // Each set of the connect event wakes one listener, and each answers one enumeration once; the
  // older one counts as rtEndUser. A second enumeration finds both again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<TDataIdentification> found;
    EnumerateProviders(shared, Consumer, [&](const TDataIdentification& id) { found.push_back(id); });
    ASSERT_EQ(found.size(), 2u);
    if (found[0].Name != "Designer")
      std::swap(found[0], found[1]);
    EXPECT_EQ(found[0], designer);
    EXPECT_EQ(found[1].Name, "Kalkulation");
    EXPECT_EQ(found[1].Visibility, rtEndUser);
  }

  // Binding: the run-time events answer at once, the design-time ones after the first wait.
  for (const TDataIdentification* provider : {&application, &designer}) {
    SCOPED_TRACE(provider->Name);
    const bool large = provider == &application;
    TDataBinding binding;
    ASSERT_TRUE(BindProvider(provider->Name, shared, Consumer, nullptr, binding));
    EXPECT_EQ(binding.Identification.RunTime, provider->RunTime);
    EXPECT_EQ(binding.Identification.AppHandle, provider->AppHandle);

    Consumer.BeginRequest(dcGetCols);
    Consumer.EndRequest();
    ASSERT_TRUE(AwaitReply(binding.CommandEvent, dcGetCols, shared, nullptr));
    ASSERT_TRUE(Consumer.ReadReplyHeader());
    EXPECT_EQ(ReadColumnReply(Consumer.Cursor()).size(), 2u);

    for (int32_t command : {dcFirst, dcNext}) {
      Consumer.BeginRequest(command);
      Consumer.EndRequest();
      ASSERT_TRUE(AwaitReply(binding.CommandEvent, command, shared, nullptr));
      ASSERT_TRUE(Consumer.ReadReplyHeader());
      Bytes kept;
      if (command == dcNext) {
        EXPECT_FALSE(ReadRowReply(Consumer.Cursor(), kept));
        continue;
      }
      EXPECT_EQ(Consumer.AltNumber(), large ? 1 : 0);
      ASSERT_TRUE(ReadRowReply(Consumer.Cursor(), kept));
      TDataRowView row(kept.data(), uint32_t(kept.size()));
      EXPECT_EQ(row.StringAt(row.ValueOffset(0)).size(), large ? 100000u : 10u);
      EXPECT_EQ(row.ExtendedAt(row.ValueOffset(1)), 1234.5);
    }
    Consumer.BeginRequest(dcRestore);
    Consumer.EndRequest();
    EXPECT_TRUE(AwaitReply(binding.CommandEvent, dcRestore, shared, nullptr));
    CloseNamedEvent(binding.CommandEvent);
  }
  EXPECT_EQ(Reap(first), 0);
  EXPECT_EQ(Reap(second), 0);
  EXPECT_TRUE(ReleaseKernelMutex(shared.Mutex()));
  for (THandle event : ready)
    CloseNamedEvent(event);
}

TEST_F(DataProtocol, ControllerMutexAcrossProcesses)
{
  TDataSharedObjects shared;
  ASSERT_TRUE(shared.Open());
  // Takes by one holder nest.
  ASSERT_EQ(WaitForKernelObject(shared.Mutex(), 0), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForKernelObject(shared.Mutex(), 0), WAIT_OBJECT_0);
  pid_t other = Spawn([] {
    TDataSharedObjects mine;
    if (!mine.Open())
      return 2;
    if (WaitForKernelObject(mine.Mutex(), 100) != WAIT_TIMEOUT)
      return 3;
    // Granted once the parent has given up both takes.
    return WaitForKernelObject(mine.Mutex(), 5000) == WAIT_OBJECT_0 && ReleaseKernelMutex(mine.Mutex()) ? 0 : 4;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(ReleaseKernelMutex(shared.Mutex()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ReleaseKernelMutex(shared.Mutex()));
  EXPECT_EQ(Reap(other), 0);
}

}  // namespace
}  // namespace ampwise
