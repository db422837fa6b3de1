/*
 * Exercises a report data connection as a provider, from the raw bytes of its replies up to a
 * consumer in another process. Most tests write a request into the consumer buffer, let the
 * connection handle it on the same thread and compare the reply, which is written over the request
 * in that same buffer. The later tests start the listening thread, so requests arrive through
 * named events and are run by a queue that the test pumps itself. The fixture holds the state both
 * ways share: the consumer buffer, the name prefix for kernel objects, and the hooks with their
 * queue. Within a test the calls build on one another, because open, columns, filter and current
 * row stay in the connection between commands.
 */
#include "report/project/RpCon.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/ComponentStream.h"
#include "platform/core/Hooks.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "report/project/RpUtils.h"

namespace ampwise {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Written byte by byte, low byte first, so the expected bytes do not depend on the host. The cast
// to unsigned keeps the shifts well defined for negative input: 12 gives 0C 00 00 00 and -1 gives
// four FF bytes.
Bytes Le32(int32_t value)
{
  const auto v = static_cast<uint32_t>(value);
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Strings travel as a 32-bit length and then the characters, with no terminator, so "N" is 01 00
// 00 00 4E. An empty string is four zero bytes, and that is what closes the lists in the replies
// below.
Bytes Str(const std::string& text)
{
  Bytes bytes = Le32(static_cast<int32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// A float value takes ten bytes in a row, whatever its size. The offsets worked out by hand in the
// tests count on that width.
Bytes Ext(double value)
{
  uint8_t bytes[10];
  EncodeExtended(value, bytes);
  return Bytes(bytes, bytes + 10);
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The header of a reply of `body`, then the body.
Bytes Reply(const Bytes& body) { return Cat({Le32(int32_t(8 + body.size())), Le32(0), body}); }

// A row reply: the offset table of `entries` (value, text), then `data`.
Bytes RowBody(std::initializer_list<std::pair<int32_t, int32_t>> entries, const Bytes& data)
{
  // The table comes first in the block and takes eight bytes per entry. Offsets count from the
  // start of the table, so with one entry the first data byte is at 8. A text offset of 0 says
  // that no separate text was written.
  Bytes table;
  for (auto [value, text] : entries)
    table = Cat({table, Le32(value), Le32(text)});
  const Bytes block = Cat({table, data});
  // The leading 0 byte says that a row follows; the end of the data is answered with a 1 there and
  // nothing after it. The length covers table and data but not the flag or itself.
  return Cat({{0}, Le32(int32_t(block.size())), block});
}

// A sheet-like provider: rows of a name and an amount.
struct TSheet {
  std::vector<std::pair<std::string, double>> Rows;

  // The handlers keep a pointer to this sheet, so it has to stay alive and in place while requests
  // are sent. Moving from row to row is left to the connection, which counts RowIndex up against
  // the RowCount set here.
  void Attach(TRvCustomConnection& connection)
  {
    connection.OnOpen = [this](TRvCustomConnection* c) {
      c->RowIndex = 0;
      c->RowCount = static_cast<int32_t>(Rows.size());
    };
    connection.OnGetCols = [](TRvCustomConnection* c) {
      c->WriteFieldDef("Name", dtString, 20, "", "");
      c->WriteFieldDef("Amount", dtFloat, 0, "Amount due", "Gross");
    };
    connection.OnGetRow = [this](TRvCustomConnection* c) {
      // A RowIndex outside the sheet makes at() throw, so a connection that steps too far shows up
      // as an exception and not as a read past the vector.
      const auto& [name, amount] = Rows.at(static_cast<size_t>(c->RowIndex));
      c->WriteStringValue(name, name);
      c->WriteFloatValue(FloatToTrimmedStr(amount, 2), amount);
    };
  }
};

class DataConnection : public testing::Test {
protected:
  // The process id in the prefix keeps test processes that run side by side from meeting in the
  // same kernel objects. It is set before the buffer is opened so that the buffer is created under
  // it, and a forked child inherits it, which lets both sides find the same objects.
  void SetUp() override
  {
    ASSERT_TRUE(SetKernelObjectNamespace("dc" + std::to_string(getpid()) + "-"));
    ASSERT_TRUE(Consumer.Open());
  }
  // The queue hook captures the fixture, so it is cleared before the fixture is destroyed. The
  // buffer is closed while the prefix it was opened with is still in force.
  void TearDown() override
  {
    Hooks().PostToMainThread = nullptr;
    Hooks().ProcessMessages = nullptr;
    Consumer.Close();
    SetKernelObjectNamespace("");
  }

  // The in-process path: the request written as a consumer does, the provider's handler called
  // directly; the reply's bytes from the start of the main buffer, `length` of them (0: the used
  // length).
  Bytes Call(TRvCustomConnection& connection, int32_t command,
             const std::function<void(TDataBufferCursor&)>& arguments = nullptr, size_t length = 0)
  {
    // The request has to be finished before BeginReply, because the connection reads its arguments
    // from the buffer that its reply will overwrite.
    TDataBufferCursor& request = Consumer.BeginRequest(command);
    if (arguments)
      arguments(request);
    Consumer.EndRequest();
    connection.BeginReply();
    EXPECT_TRUE(connection.HandleRequest());
    const uint8_t* data = Consumer.MainData();
    // The first header integer is the used length, header included. Some commands answer with a
    // header of zeros, so at least the eight header bytes are returned. Callers pass 8 when the
    // header is what matters or when the body lies in an overflow buffer.
    int32_t used = 0;
    std::memcpy(&used, data, 4);
    if (length == 0)
      length = static_cast<size_t>(std::max(used, 8));
    return Bytes(data, data + length);
  }

  // The rows from dcFirst on, as the consumer reads them.
  std::vector<std::string> Names(TRvCustomConnection& connection)
  {
    std::vector<std::string> names;
    // The first pass sends dcFirst and later ones dcNext, until the reply holds no row. The check
    // on the size stops a provider that does not reach its end: the list comes back with 11 names
    // and the comparison fails instead of looping on.
    for (int32_t command = dcFirst;; command = dcNext) {
      Call(connection, command);
      EXPECT_TRUE(Consumer.ReadReplyHeader());
      Bytes block;
      if (!ReadRowReply(Consumer.Cursor(), block) || names.size() > 10)
        return names;
      TDataRowView row(block.data(), uint32_t(block.size()));
      names.push_back(row.StringAt(row.ValueOffset(0)));
    }
  }

  // A stand-in for the user-interface thread's queue: calls posted from other threads wait until
  // this thread pumps them.
  void InstallMainThreadQueue()
  {
    const std::thread::id main = std::this_thread::get_id();
    Hooks().PostToMainThread = [this, main](std::function<void()> call) {
      // False tells the poster that nothing was queued. Queueing a call from the main thread
      // itself would leave it waiting for a pump that this same thread has yet to make.
      if (std::this_thread::get_id() == main)
        return false;
      std::lock_guard<std::mutex> lock(QueueLock);
      Queue.push_back(std::move(call));
      return true;
    };
  }
  int Pump()
  {
    std::deque<std::function<void()>> calls;
    {
      // The queue is emptied under the lock but the calls run outside it, so a call may post
      // another without locking against itself. Whatever is posted meanwhile waits for the next
      // pump and is not in the count returned.
      std::lock_guard<std::mutex> lock(QueueLock);
      calls.swap(Queue);
    }
    for (auto& call : calls)
      call();
    return static_cast<int>(calls.size());
  }
  size_t Queued()
  {
    std::lock_guard<std::mutex> lock(QueueLock);
    return Queue.size();
  }

  TDataConsumerBuffer Consumer;
  std::mutex QueueLock;
  std::deque<std::function<void()>> Queue;
};

TEST_F(DataConnection, DefaultsAnswerEveryCommandByteForByte)
{
  TRvCustomConnection connection(nullptr);
  connection.SetName("DefaultConnection");
  EXPECT_EQ(Call(connection, dcOpen, nullptr, 8), Cat({Le32(0), Le32(0)}));
  EXPECT_EQ(connection.RowCount, 1);
  // After the column count, a column is a run of tag and value strings closed by an empty string.
  // Without handlers the connection describes one column of its own.
  EXPECT_EQ(Call(connection, dcGetCols),
            Reply(Cat({Le32(1), Str("N"), Str("FieldName"), Str("W"), Str("30"), Str("L"), Str("FieldName"), Str("")})));
  const std::string inactive = "[Inactive at design-time]";
  // One table entry puts the value at offset 8. The text has 25 characters, so the string takes 29
  // bytes, the block 37, the body 42 with flag and length, and the header's used length is 50.
  EXPECT_EQ(Call(connection, dcFirst), Reply(RowBody({{8, 0}}, Str(inactive))));
  EXPECT_EQ(Call(connection, dcGetRow), Reply(RowBody({{8, 0}}, Str(inactive))));
  // The order of these calls matters: the connection still stands on its single row here, and it
  // reports the end only after dcNext has stepped beyond it.
  EXPECT_EQ(Call(connection, dcEOF), Reply({0}));
  EXPECT_EQ(Call(connection, dcNext), Reply({1}));  // the end-of-data reply: (9, 0) and byte 1
  EXPECT_EQ(Call(connection, dcEOF), Reply({1}));
  EXPECT_EQ(Call(connection, dcGetSorts), Reply(Str("")));
  EXPECT_EQ(Call(connection, dcRestore, nullptr, 8), Cat({Le32(0), Le32(0)}));
  EXPECT_EQ(Call(connection, dcSetSort, [](TDataBufferCursor& c) { WriteStringList(c, {"Name"}); }, 8),
            Cat({Le32(0), Le32(0)}));

  // The default row text passes through the translation procedure.
  const TTranslateProc saved = TranslateProc;
  // Only the words inside the square brackets go through the procedure, which is why the marks it
  // adds appear within them. The procedure is global, so the saved one is put back for the tests
  // that follow.
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = "<" + text + ">"; };
  Call(connection, dcOpen);
  EXPECT_EQ(Call(connection, dcGetRow), Reply(RowBody({{8, 0}}, Str("[<Inactive at design-time>]"))));
  TranslateProc = saved;

  // Commands without a handler here are refused and leave the buffer alone.
  for (int32_t command : {int(dcConnect), 13, 0, -1}) {
    SCOPED_TRACE(command);
    // The expected used length of 12 is the eight header bytes and this one integer.
    // BeginRequest(0) thus adds no command of its own, and the integer written here is what the
    // connection reads as the command.
    Consumer.BeginRequest(0).WriteInt(command);
    Consumer.EndRequest();
    connection.BeginReply();
    EXPECT_FALSE(connection.HandleRequest());
    EXPECT_EQ(Bytes(Consumer.MainData(), Consumer.MainData() + 8), Cat({Le32(12), Le32(0)}));
  }
}

TEST_F(DataConnection, EventsWriteColumnsAndValuesWithAliases)
{
  TRvCustomConnection connection(nullptr);
  TStringList aliases;
  // Blanks around both halves are dropped and the name is matched without regard to case, as the
  // lookup of "NAME" below shows. The next line, with nothing after its equals sign, takes the
  // column out of the replies.
  aliases.Add("  name = Customer ");
  aliases.Add("Total=");
  aliases.Add("no equals sign");
  connection.SetFieldAliasList(&aliases);
  aliases.Clear();  // the connection keeps its own copy
  EXPECT_EQ(connection.FieldAliasList()->Count(), 3);
  EXPECT_EQ(connection.FieldAlias("NAME"), "Customer");
  EXPECT_EQ(connection.FieldAlias("Other"), "Other");

  connection.OnOpen = [](TRvCustomConnection* c) { c->RowCount = 1; };
  connection.OnGetCols = [](TRvCustomConnection* c) {
    c->WriteFieldDef("Name", dtString, 0, "", "");
    c->WriteFieldDef("Total", dtFloat, 12, "", "");  // left out
    c->WriteFieldDef("Amount", dtFloat, 12, "Amount due", "Gross");
    c->WriteFieldDef("Code", dtString, 0, "", "");
    c->WriteFieldDef("Price", dtString, 0, "", "");
  };
  connection.OnGetRow = [](TRvCustomConnection* c) {
    // Values are matched to columns by position, not by name. The second one belongs to the
    // left-out Total and still has to be written, since without it 1234.5 would be taken for Total
    // and the later values would slide by one column.
    c->WriteStringValue("Miller", "Miller");      // equal text: value alone
    c->WriteStringValue("wrong kind", "skipped");  // left out: neither type-tested nor written
    c->WriteFloatValue("1.234,50", 1234.5);       // text and value
    c->WriteStringValue("", "A1");                // empty text: value alone
    c->WriteStringValue("1.234,50", "1234.50");   // differing text: both
  };
  Call(connection, dcOpen);
  // The count is 4 because Total is missing. A column sends only what differs from the defaults:
  // Customer has its name alone, while Amount also gives type, width 12 and its two texts.
  EXPECT_EQ(Call(connection, dcGetCols),
            Reply(Cat({Le32(4), Str("N"), Str("Customer"), Str(""), Str("N"), Str("Amount"), Str("T"), Str("dtFloat"),
                       Str("W"), Str("12"), Str("L"), Str("Amount due"), Str("D"), Str("Gross"), Str(""), Str("N"),
                       Str("Code"), Str(""), Str("N"), Str("Price"), Str("")})));
  const auto& defs = connection.FieldDefs();
  ASSERT_EQ(defs.size(), 5u);
  // The included columns are numbered 0 to 3 without a gap. The left-out Total holds 0 as well,
  // the same as Name, so FieldIndex means something only where Included is true.
  const int32_t indexes[] = {0, 0, 1, 2, 3};
  for (size_t i = 0; i < defs.size(); ++i) {
    EXPECT_EQ(defs[i]->FieldIndex, indexes[i]) << i;
    EXPECT_EQ(defs[i]->Included, i != 1) << i;
  }
  // The definition keeps the provider's own name; the alias "Customer" shows up in the reply.
  EXPECT_EQ(defs[0]->FieldName, "Name");

  // Table of four entries (32 bytes); the data follows it.
  const int32_t miller = 32, amountText = miller + 10, amount = amountText + 12, code = amount + 10,
                priceText = code + 6, price = priceText + 12;
  // Where a column has both, its text is written before its value. Miller starts at 32 and takes
  // 4+6 bytes, the text of Amount starts at 42 and takes 4+8, its float at 54 takes 10, A1 at 64
  // takes 6, the text of Price is at 70 and its value at 82.
  EXPECT_EQ(Call(connection, dcFirst),
            Reply(RowBody({{miller, 0}, {amount, amountText}, {code, 0}, {price, priceText}},
                          Cat({Str("Miller"), Str("1.234,50"), Ext(1234.5), Str("A1"), Str("1.234,50"), Str("1234.50")}))));

  // A provider without included columns answers the count 0 and rows of an empty table.
  TRvCustomConnection empty(nullptr);
  TStringList none;
  // With no OnGetCols the connection offers its one default column, named FieldName, and this line
  // takes it out. The row reply then still has its flag byte and a block length of 0.
  none.Add("FieldName=");
  empty.SetFieldAliasList(&none);
  Call(empty, dcOpen);
  EXPECT_EQ(Call(empty, dcGetCols), Reply(Le32(0)));
  EXPECT_EQ(Call(empty, dcFirst), Reply(RowBody({}, {})));
}

TEST_F(DataConnection, ProviderProgrammingErrorsRaiseReportErrors)
{
  struct Case {
    const char* what;
    std::function<void(TRvCustomConnection*)> row;
    const char* message;
  } cases[] = {
      {"too many values",
       [](TRvCustomConnection* c) {
         c->WriteStringValue("a", "a");
         c->WriteFloatValue("", 1);
         c->WriteStringValue("", "one too many");
       },
       "Attempt to write more fields than defined."},
      {"string for a float column",
       [](TRvCustomConnection* c) {
         c->WriteStringValue("a", "a");
         c->WriteStringValue("1", "1");
       },
       "Attempt to write different data type than defined (Column 2/2)."},
      {"float for a string column", [](TRvCustomConnection* c) { c->WriteFloatValue("1", 1); },
       "Attempt to write different data type than defined (Column 1/2)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRvCustomConnection connection(nullptr);
    TSheet sheet{{{"a", 1}}};
    sheet.Attach(connection);
    // Replaces the sheet's row handler while its columns stay: a string first, then a float. The
    // messages count columns from 1, so a string written to the second is reported as "Column
    // 2/2".
    connection.OnGetRow = c.row;
    Call(connection, dcOpen);
    Call(connection, dcGetCols);
    // The request is sent by hand because Call expects HandleRequest to return true, and here it
    // has to throw.
    Consumer.BeginRequest(dcFirst);
    Consumer.EndRequest();
    connection.BeginReply();
    try {
      connection.HandleRequest();
      ADD_FAILURE() << "no error";
    } catch (const EReportPrinter& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // The texts pass through the translation procedure.
  const TTranslateProc saved = TranslateProc;
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = text == "Attempt to write more fields than defined." ? "Zu viele Felder." : text; };
  TRvCustomConnection connection(nullptr);
  // No columns are defined by the test, so there is the one default string column. The first value
  // fills it and the second is already one too many.
  connection.OnGetRow = [](TRvCustomConnection* c) {
    c->WriteStringValue("", "x");
    c->WriteStringValue("", "y");
  };
  Call(connection, dcOpen);
  Call(connection, dcGetCols);
  Consumer.BeginRequest(dcGetRow);
  Consumer.EndRequest();
  connection.BeginReply();
  // The inner handler checks the message and throws again so that EXPECT_THROW can still see the
  // type. That macro catches what comes out, so the line restoring the procedure is reached either
  // way.
  EXPECT_THROW(
      try { connection.HandleRequest(); } catch (const EReportPrinter& e) {
        EXPECT_EQ(e.Message(), "Zu viele Felder.");
        throw;
      },
      EReportPrinter);
  TranslateProc = saved;
}

TEST_F(DataConnection, LocalFilterSkipsRowsThatDiffer)
{
  TRvCustomConnection connection(nullptr);
  // The first four rows are near misses of each other: another letter case, a trailing blank, and
  // an amount off by 0.0000000001.
  TSheet sheet{{{"Miller", 1.0}, {"miller", 2.0}, {"Miller ", 1.0}, {"Miller", 1.0000000001}, {"Smith", 1.0}}};
  sheet.Attach(connection);
  Call(connection, dcOpen);
  Call(connection, dcGetCols);
  // An item without a name closes the list. A new request replaces the filter set before, so
  // sending just the closing item removes it.
  auto filter = [&](std::vector<TDataFilterItem> items) {
    Call(connection, dcSetFilter, [&](TDataBufferCursor& c) {
      for (const TDataFilterItem& item : items)
        WriteFilterItem(c, item);
      WriteFilterItem(c, {});
    }, 8);
  };
  // Column names match in any letter case, but values have to be equal: "Miller" keeps rows 1 and
  // 4 and drops "miller" and the one with the trailing blank. The amount 1 drops row 4, so both
  // conditions together leave row 1. An item is ignored when its column is unknown or its type is
  // not the column's.
  struct Case {
    const char* what;
    std::vector<TDataFilterItem> items;
    std::vector<std::string> names;
  } cases[] = {
      {"none", {}, {"Miller", "miller", "Miller ", "Miller", "Smith"}},
      {"text in any character or letter case", {{"NAME", "=", "Miller", dtString, {}}}, {"Miller", "Miller"}},
      {"float exactly", {{"Amount", "=", "1", dtFloat, {dtFloat, 0, 1.0}}}, {"Miller", "Miller ", "Smith"}},
      {"both", {{"Name", "=", "Miller", dtString, {}}, {"Amount", "=", "1", dtFloat, {dtFloat, 0, 1.0}}}, {"Miller"}},
      {"unknown column and other type ignored",
       {{"Nobody", "=", "x", dtString, {}}, {"Name", "=", "7", dtInteger, {dtInteger, 7}}},
       {"Miller", "miller", "Miller ", "Miller", "Smith"}},
      {"no row passes", {{"Name", "=", "Jones", dtString, {}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    filter(c.items);
    EXPECT_EQ(Names(connection), c.names);
  }

  // OnValidateRow decides for the rows that pass the filter.
  filter({});
  connection.OnValidateRow = [](TRvCustomConnection* c, bool& valid) { valid = c->RowIndex % 2 == 0; };
  // RowIndex counts the rows of the source, rejected ones included, so the even indexes 0, 2 and 4
  // give these three names.
  EXPECT_EQ(Names(connection), (std::vector<std::string>{"Miller", "Miller ", "Smith"}));
  connection.OnValidateRow = nullptr;

  // Without the local filter the items go to OnSetFilter, which reads them itself.
  connection.SetLocalFilter(false);
  std::vector<std::string> read;
  connection.OnSetFilter = [&](TRvCustomConnection* c) {
    // An item is read in the order it was written: name, operator, text, type, typed value. The
    // handler has to consume all five parts, otherwise the next ReadStr would start in the middle
    // of an item. The empty name ends the loop.
    for (AnsiString name = c->ReadStr(); !name.empty(); name = c->ReadStr()) {
      const AnsiString op = c->ReadStr();
      read.push_back(name + op + c->ReadStr());
      EXPECT_EQ(c->ReadInt(), dtCurrency);
      EXPECT_EQ(c->ReadCurrency(), 12.5);
    }
  };
  // The currency value is an integer scaled by 10,000, so 125000 is read back as 12.5.
  filter({{"Amount", "=", "12,50", dtCurrency, {dtCurrency, 125000}}});
  EXPECT_EQ(read, std::vector<std::string>{"Amount=12,50"});
  // With the local filter off the connection drops no rows itself, and this handler only records
  // the items, so the full sheet comes back.
  EXPECT_EQ(Names(connection).size(), 5u);

  // A filter request cut short raises and leaves no request header to pass for a reply.
  connection.SetLocalFilter(true);
  Consumer.BeginRequest(dcSetFilter);
  // The integer stands where the length of the name is expected, and no such number of characters
  // follows.
  Consumer.Cursor().WriteInt(0x7FFFFFF0);  // a name longer than the buffer
  Consumer.EndRequest();
  connection.BeginReply();
  EXPECT_THROW(connection.HandleRequest(), EDedaException);
  EXPECT_EQ(Bytes(Consumer.MainData(), Consumer.MainData() + 8), Cat({Le32(0), Le32(0)}));
}

TEST_F(DataConnection, LargeRowsUseAnOverflowBufferAndSortsTravelRaw)
{
  TRvCustomConnection connection(nullptr);
  TSheet sheet{{{std::string(70000, 'x'), 1.5}, {"short", 2.5}}};
  sheet.Attach(connection);
  Call(connection, dcOpen);
  Call(connection, dcGetCols);
  for (int32_t command : {int(dcFirst), int(dcNext)}) {
    // Only the header is copied, because the body of the first row is not in the main buffer.
    // ReadReplyHeader then has to run before Cursor is used, as it finds out which buffer holds
    // the body.
    Call(connection, command, nullptr, 8);
    const bool large = command == dcFirst;
    ASSERT_TRUE(Consumer.ReadReplyHeader());
    // The 70000 character row goes through overflow buffer 1. The short row after it is back in
    // the main buffer with number 0, so the choice is made anew for each reply.
    EXPECT_EQ(Consumer.AltNumber(), large ? 1 : 0);
    Bytes block;
    ASSERT_TRUE(ReadRowReply(Consumer.Cursor(), block));
    TDataRowView row(block.data(), uint32_t(block.size()));
    EXPECT_EQ(row.StringAt(row.ValueOffset(0)).size(), large ? 70000u : 5u);
    EXPECT_EQ(row.ExtendedAt(row.ValueOffset(1)), large ? 1.5 : 2.5);
    EXPECT_EQ(row.StringAt(row.TextOffset(1)), large ? "1.5" : "2.5");
  }

  std::vector<std::string> sorts;
  connection.OnSetSort = [&](TRvCustomConnection* c) {
    for (AnsiString name = c->ReadStr(); !name.empty(); name = c->ReadStr())
      sorts.push_back(name);
  };
  // The handler writes the closing empty string itself; the reply carries exactly what it wrote.
  connection.OnGetSorts = [](TRvCustomConnection* c) {
    c->WriteStr("Name");
    c->WriteStr("");
  };
  EXPECT_EQ(Call(connection, dcSetSort, [](TDataBufferCursor& c) { WriteStringList(c, {"Amount", "Name"}); }, 8),
            Cat({Le32(0), Le32(0)}));
  EXPECT_EQ(sorts, (std::vector<std::string>{"Amount", "Name"}));
  EXPECT_EQ(Call(connection, dcGetSorts), Reply(Cat({Str("Name"), Str("")})));
}

// A reader that only hands the custom properties to the test.
class TCaptureFiler : public TFiler {
public:
  // The three lists grow together, so one index gives a property's name, its reader and whether it
  // would be written. The test can then run a reader on bytes of its own making.
  void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override
  {
    Names.push_back(name);
    Readers.push_back(readData);
    Written.push_back(hasData && writeData);
  }
  void DefineBinaryProperty(const AnsiString&, const TStreamProc&, const TStreamProc&, bool) override {}
  std::vector<AnsiString> Names;
  std::vector<TReaderProc> Readers;
  std::vector<bool> Written;
};

TEST_F(DataConnection, PublishedPropertiesManagerAndLegacyVisible)
{
  TClass cls = TRvCustomConnection::StaticClass();
  std::vector<std::string> names;
  for (const TPropInfo* prop : cls->Properties())
    names.push_back(prop->Name);
  // The comparison includes the order, so publishing, removing or moving a property means changing
  // this list too.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Version", "FieldAliasList", "LocalFilter",
                                             "RuntimeVisibility", "OnFirst", "OnNext", "OnEOF", "OnGetCols",
                                             "OnGetRow", "OnSetFilter", "OnGetSorts", "OnSetSort", "OnOpen",
                                             "OnRestore", "OnValidateRow"}));

  TRvCustomConnection connection(nullptr);
  connection.SetName("ManagedConnection");
  EXPECT_TRUE(connection.LocalFilter());
  EXPECT_EQ(connection.RuntimeVisibility(), rtDeveloper);
  EXPECT_FALSE(connection.Listening());  // the default does not start a thread
  EXPECT_TRUE(connection.RunTime());
  EXPECT_EQ(GetEnumProp(&connection, GetPropInfo(cls, "RuntimeVisibility")), "rtDeveloper");
  EXPECT_TRUE(IsStoredProp(&connection, GetPropInfo(cls, "RuntimeVisibility")));

  // Written through the component stream: RuntimeVisibility at its default, never "Visible".
  TMemoryStream stream;
  TWriter writer(stream);
  writer.WriteComponent(&connection);
  const std::string written(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  // A name is stored behind a length byte: 0x11 is 17 for "RuntimeVisibility" and 0x0B is 11 for
  // "rtDeveloper", with the byte for the kind of value between them. The search for "Visible"
  // includes its length 7 for the same reason.
  EXPECT_NE(written.find("\x11RuntimeVisibility\x07\x0B" "rtDeveloper"), std::string::npos);
  EXPECT_EQ(written.find("\x07Visible"), std::string::npos);

  // The alias lines are written and read back with the component; the property's path,
  // "FieldAliasList.Strings", is longer than any value type byte.
  {
    TRvCustomConnection aliased(nullptr);
    aliased.SetName("AliasedConnection");
    aliased.FieldAliasList()->Add("Total=");
    aliased.FieldAliasList()->Add("Name=Customer");
    TMemoryStream aliasStream;
    TWriter aliasWriter(aliasStream);
    aliasWriter.WriteComponent(&aliased);
    // Writing leaves the stream at its end, so it is rewound before the reader starts.
    aliasStream.Seek(0, TSeekOrigin::soBeginning);
    TRvCustomConnection read(nullptr);
    TReader reader(aliasStream);
    reader.ReadComponent(&read, nullptr);
    EXPECT_EQ(read.FieldAliasList()->Text(), aliased.FieldAliasList()->Text());
    EXPECT_EQ(read.RuntimeVisibility(), rtDeveloper);
  }

  // "Visible" is read: true makes the connection rtEndUser, false changes nothing.
  TCaptureFiler filer;
  connection.DefineProperties(&filer);
  ASSERT_EQ(filer.Names, std::vector<AnsiString>{"Visible"});
  EXPECT_FALSE(filer.Written[0]);
  // False comes first on purpose: the connection is still rtDeveloper then, which shows that false
  // leaves it alone. One type byte is the whole stored value of a boolean.
  for (auto [value, expected] : {std::pair{TValueType::vaFalse, rtDeveloper}, {TValueType::vaTrue, rtEndUser}}) {
    TMemoryStream data;
    const uint8_t byte = static_cast<uint8_t>(value);
    data.Write(&byte, 1);
    data.Seek(0, TSeekOrigin::soBeginning);
    TReader reader(data);
    filer.Readers[0](reader);
    EXPECT_EQ(connection.RuntimeVisibility(), expected);
  }
  // Reading the old property has the same effect as setting rtEndUser directly, including the
  // start of the thread.
  EXPECT_TRUE(connection.Listening());

  // The manager finds live connections by name, ignoring case.
  EXPECT_EQ(DataConnectManager().FindConnection("managedCONNECTION"), &connection);
  {
    TRvCustomConnection other(nullptr);
    other.SetName("OtherConnection");
    EXPECT_EQ(DataConnectManager().FindConnection("OtherConnection"), &other);
  }
  EXPECT_EQ(DataConnectManager().FindConnection("OtherConnection"), nullptr);
  EXPECT_EQ(DataConnectManager().FindConnection("Nobody"), nullptr);
}

// The listening thread answers another thread of this process; commands run on the thread that
// pumps the user-interface queue, and destroying the connection stops the thread in good time.
TEST_F(DataConnection, ListenerRunsCommandsOnTheMainThreadAndStops)
{
  InstallMainThreadQueue();
  const std::thread::id main = std::this_thread::get_id();
  TDataSharedObjects shared;
  ASSERT_TRUE(shared.Open());
  auto connection = std::make_unique<TRvCustomConnection>(nullptr);
  connection->SetName("ThreadConnection");
  // Kept without a lock, since OnOpen is expected on the pumping thread, the same one that reads
  // the list.
  std::vector<std::thread::id> openedOn;
  connection->OnOpen = [&](TRvCustomConnection* c) {
    openedOn.push_back(std::this_thread::get_id());
    c->RowCount = 0;
  };
  connection->SetRuntimeVisibility(rtEndUser);
  ASSERT_TRUE(connection->Listening());
  connection->SetRuntimeVisibility(rtNone);  // does not stop it
  EXPECT_TRUE(connection->Listening());

  // A consumer thread: binds, then sends dcOpen twice (its wait ends after at most 3 slices).
  std::atomic<int> stage{0};
  std::atomic<bool> bound{false}, firstAnswered{false}, secondAnswered{false};
  // A plain struct written by the consumer thread. It is filled before the atomic stage is set,
  // and this thread reads it after it has seen stage 2.
  TDataIdentification identification;
  std::thread consumer([&] {
    TDataConsumerBuffer buffer;
    if (!buffer.Open())
      return;
    TDataBinding binding;
    bound = BindProvider("ThreadConnection", shared, buffer, [](int32_t slice) { return slice >= 20; }, binding);
    identification = binding.Identification;
    stage = 1;
    if (!bound)
      return;
    buffer.BeginRequest(dcOpen);
    buffer.EndRequest();
    firstAnswered = AwaitReply(binding.CommandEvent, dcOpen, shared, [](int32_t slice) { return slice >= 30; });
    stage = 2;
    buffer.BeginRequest(dcOpen);
    buffer.EndRequest();
    secondAnswered = AwaitReply(binding.CommandEvent, dcOpen, shared, [](int32_t slice) { return slice >= 30; });
    CloseNamedEvent(binding.CommandEvent);
    stage = 3;
  });
  // Destroying a std::thread that is still joinable ends the program, and a failed ASSERT leaves
  // the test early. Being declared after the thread, this guard is destroyed first and joins it;
  // the consumer's waits are limited by slices, so the join comes to an end.
  struct JoinConsumer {
    std::thread& thread;
    ~JoinConsumer()
    {
      if (thread.joinable())
        thread.join();
    }
  } joinConsumer{consumer};

  // The first command runs when this thread pumps.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // Stage 2 is set after the wait for the first reply. Pumping stops there because the part below
  // needs the second command still in the queue.
  while (stage < 2 && Clock::now() < deadline) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(bound);
  EXPECT_EQ(identification.Name, "ThreadConnection");
  EXPECT_TRUE(identification.RunTime);
  EXPECT_EQ(identification.AppHandle, getpid());
  // The identification carries the current visibility, not the one that started the thread.
  EXPECT_EQ(identification.Visibility, rtNone);
  EXPECT_TRUE(firstAnswered);
  EXPECT_EQ(openedOn, std::vector<std::thread::id>{main});

  // The second command is queued but never pumped: destroying the connection gives it up.
  while (Queued() == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(Queued(), 1u);
  const auto before = Clock::now();
  connection.reset();
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(900));  // woken, not timed out
  // The flag for the second reply is set after the consumer's wait returns, so the thread is
  // joined before the flag is read.
  consumer.join();
  EXPECT_TRUE(secondAnswered);  // completed with an empty reply
  EXPECT_EQ(Pump(), 1);         // the abandoned call does nothing
  // A second entry would mean that the abandoned call had still reached OnOpen after the
  // connection was gone.
  EXPECT_EQ(openedOn.size(), 1u);
}

// Without a user-interface queue the thread answers at once on its own.
TEST_F(DataConnection, DestroyingAWaitingListenerReturnsAfterItEnded)
{
  for (TRuntimeVisibility visibility : {rtDeveloper, rtEndUser}) {
    SCOPED_TRACE(int(visibility));
    auto connection = std::make_unique<TRvCustomConnection>(nullptr);
    connection->SetName("WaitingConnection");
    connection->SetRuntimeVisibility(visibility);
    // Gives the thread time to settle into its wait, so that the destructor meets a sleeping
    // listener and not one that is still starting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto before = Clock::now();
    connection.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(900));
  }
  // The controller mutex held by another process: the thread is not woken but still ends with
  // its wait, before the connection's memory goes.
  TDataSharedObjects shared;
  ASSERT_TRUE(shared.Open());
  THandle held = CreateNamedEvent("ConHeld");
  THandle release = CreateNamedEvent("ConRelease");
  pid_t holder = fork();
  // The child opens the objects again by name, takes the mutex and reports that through the first
  // event. It leaves with _exit so that it does not run on into the rest of the tests, and code 2
  // tells the parent that it could not get the mutex.
  if (holder == 0) {
    TDataSharedObjects mine;
    THandle h = CreateNamedEvent("ConHeld"), r = CreateNamedEvent("ConRelease");
    if (!mine.Open() || WaitForKernelObject(mine.Mutex(), 5000) != WAIT_OBJECT_0)
      _exit(2);
    SetKernelEvent(h);
    WaitForKernelObject(r, 10000);
    ReleaseKernelMutex(mine.Mutex());
    _exit(0);
  }
  // The connection is created only once the mutex is known to be taken; otherwise its destructor
  // might find it free and the case would not be tested.
  ASSERT_EQ(WaitForKernelObject(held, 5000), WAIT_OBJECT_0);
  auto connection = std::make_unique<TRvCustomConnection>(nullptr);
  connection->SetRuntimeVisibility(rtEndUser);
  const auto before = Clock::now();
  connection.reset();
  // The limit is wider than the 900 milliseconds above because here the thread is not woken and
  // has to run out its own wait.
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(3000));
  SetKernelEvent(release);
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (waitpid(holder, &status, WNOHANG) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The child gives up by itself after 10 seconds, well within the 20 allowed. If it is still
  // there it is killed and then waited for, so that no process is left behind, and the exit check
  // below fails.
  if (Clock::now() >= deadline) {
    kill(holder, SIGKILL);
    waitpid(holder, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseNamedEvent(held);
  CloseNamedEvent(release);
}

// A listening thread sleeps without a time limit: renaming the connection wakes it, and it answers
// under the new name.
TEST_F(DataConnection, ARenamedListenerAnswersUnderItsNewName)
{
  TDataSharedObjects shared;
  ASSERT_TRUE(shared.Open());
  TRvCustomConnection connection(nullptr);
  connection.SetName("BeforeRename");
  connection.SetRuntimeVisibility(rtEndUser);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // waiting under the first name
  connection.SetName("AfterRename");
  TDataConsumerBuffer buffer;
  ASSERT_TRUE(buffer.Open());
  TDataBinding binding;
  // The bind gives up at slice 20, so a listener still waiting under its old name fails the test
  // and does not hang it.
  ASSERT_TRUE(BindProvider("AfterRename", shared, buffer, [](int32_t slice) { return slice >= 20; }, binding));
  EXPECT_EQ(binding.Identification.Name, "AfterRename");
  CloseNamedEvent(binding.CommandEvent);
}

// A consumer in another process: enumerates, binds and reads the rows of a listening connection.
int RunConsumer()
{
  // Runs in the forked child, where a failed test macro would not reach the parent. Each step
  // therefore returns its own number, which becomes the exit code and names the step that failed;
  // 0 means that the whole session worked.
  THandle ready = CreateNamedEvent("ConReady");
  if (WaitForKernelObject(ready, 10000) != WAIT_OBJECT_0)
    return 2;
  TDataSharedObjects shared;
  TDataConsumerBuffer buffer;
  // The mutex is held from here to the end of the session, across enumeration, binding and the
  // commands, and released after the last one.
  if (!shared.Open() || !buffer.Open() || WaitForKernelObject(shared.Mutex(), 5000) != WAIT_OBJECT_0)
    return 3;
  std::vector<TDataIdentification> found;
  EnumerateProviders(shared, buffer, [&](const TDataIdentification& id) { found.push_back(id); });
  // Exactly one provider is expected, which relies on the name prefix inherited from the parent.
  // Its AppHandle has to be the parent's process id.
  if (found.size() != 1 || found[0].Name != "ForkConnection" || found[0].Visibility != rtEndUser ||
      found[0].AppHandle != getppid())
    return 4;
  TDataBinding binding;
  auto stop = [](int32_t slice) { return slice >= 50; };
  if (!BindProvider("ForkConnection", shared, buffer, stop, binding))
    return 5;
  // The header is read only after the reply has arrived, as the && stops at a wait that gave up.
  // On success the cursor stands at the body, ready for the reading functions below.
  auto call = [&](int32_t command, const std::function<void(TDataBufferCursor&)>& arguments = nullptr) {
    TDataBufferCursor& request = buffer.BeginRequest(command);
    if (arguments)
      arguments(request);
    buffer.EndRequest();
    return AwaitReply(binding.CommandEvent, command, shared, stop) && buffer.ReadReplyHeader();
  };
  if (!call(dcOpen) || !call(dcGetCols))
    return 6;
  const std::vector<TDataColumnInfo> columns = ReadColumnReply(buffer.Cursor());
  if (columns.size() != 2 || columns[0].Name != "Name" || columns[1].DataType != dtFloat)
    return 7;
  // The parent sets no filter handler, so the connection applies the item itself: dcFirst skips
  // "First", and the dcNext below passes over "Third" and reports the end.
  if (!call(dcSetFilter, [](TDataBufferCursor& c) {
        WriteFilterItem(c, {"Name", "=", "Second", dtString, {}});
        WriteFilterItem(c, {});
      }))
    return 8;
  Bytes block;
  if (!call(dcFirst) || !ReadRowReply(buffer.Cursor(), block))
    return 9;
  TDataRowView row(block.data(), uint32_t(block.size()));
  // The amount comes from the float value, so the long text beside it does not matter. That text
  // is what moves the reply into overflow buffer 1.
  if (row.StringAt(row.ValueOffset(0)) != "Second" || row.ExtendedAt(row.ValueOffset(1)) != 2.25 ||
      buffer.AltNumber() != 1)
    return 10;
  if (!call(dcNext) || ReadRowReply(buffer.Cursor(), block))
    return 11;
  if (!call(dcRestore))
    return 12;
  CloseNamedEvent(binding.CommandEvent);
  ReleaseKernelMutex(shared.Mutex());
  return 0;
}

TEST_F(DataConnection, ConsumerInAnotherProcess)
{
  THandle ready = CreateNamedEvent("ConReady");
  // The child is made before the listening thread exists.
  pid_t child = fork();
  // The child must not return into the test, where it would set up a second provider and report
  // results of its own.
  if (child == 0)
    _exit(RunConsumer());

  InstallMainThreadQueue();
  TRvCustomConnection connection(nullptr);
  connection.SetName("ForkConnection");
  TSheet sheet{{{"First", 1.5}, {"Second", 2.25}, {"Third", 3.0}}};
  sheet.Attach(connection);
  int restored = 0;
  connection.OnRestore = [&](TRvCustomConnection*) { ++restored; };
  // The second row is large: it travels through an overflow buffer.
  connection.OnGetRow = [&](TRvCustomConnection* c) {
    const auto& [name, amount] = sheet.Rows.at(static_cast<size_t>(c->RowIndex));
    c->WriteStringValue(name, name);
    // Only the text is blown up, to 70000 characters for "Second" and one for the others; the
    // value stays the real amount.
    c->WriteFloatValue(std::string(name == "Second" ? 70000 : 1, '#'), amount);
  };
  // The thread is started before the event is set, so the child does not look for a provider that
  // is not listening yet.
  connection.SetRuntimeVisibility(rtEndUser);
  SetKernelEvent(ready);

  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // The commands run on this thread, so it has to keep pumping while it waits. A blocking waitpid
  // would leave the child's requests unanswered until its waits gave up.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Counts the single dcRestore the child sends last, so it also shows that the session got that
  // far.
  EXPECT_EQ(restored, 1);
  CloseNamedEvent(ready);
}

}  // namespace
}  // namespace ampwise
