/*
 * Tests driver-backed data views with a fake driver that keeps its rows in memory. The fixture
 * builds a project holding a database and a view on it; the tests register drivers, set the query
 * and its parameters, and read rows with First, Eof and Next. The list of drivers is global, so it
 * is made anew before a test and freed after it. The last test writes a view to a stream, puts
 * older names into the bytes and reads the component back.
 */
#include "report/project/RvDatabase.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/ComponentStream.h"
#include "platform/core/Streams.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RpUtils.h"
#include "report/project/RvDataField.h"
#include "report/project/RvDriverDataView.h"
#include "report/project/RvProj.h"

namespace ampwise {
namespace {

using Bytes = std::vector<uint8_t>;

void Append32(Bytes& bytes, int32_t value)
{
  uint8_t raw[4];
  std::memcpy(raw, &value, 4);
  bytes.insert(bytes.end(), raw, raw + 4);
}

// A driver over rows of a name and an amount, in the row block layout of a row reply.
class TFakeDriver : public TDedaDriver {
public:
  std::vector<std::pair<std::string, double>> Rows{{"Anna", 1.5}, {"Ben", 2}};
  std::vector<std::string>* Commands = nullptr;
  // Position of the cursor; it equals Rows.size() once the rows are used up.
  size_t Index = 0;
  // ResultSetGetRow hands out a pointer into this buffer, so the bytes of a row hold until the
  // next call refills it.
  Bytes Row;

  int32_t Information(TDriverInformation& info) override
  {
    info = {true, 1, 0, "FAKE", "Fake driver"};
    return 0;
  }
  int32_t ConnectionOpen(const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&,
                         int32_t& connection) override
  {
    connection = 7;
    return 0;
  }
  int32_t ConnectionClose(int32_t) override { return 0; }
  int32_t ErrorText(int32_t, AnsiString& text) override
  {
    text = "fake error";
    return 0;
  }
  int32_t ResultSetOpen(int32_t, const AnsiString& command, int32_t& resultSet,
                        std::vector<TDriverFieldDesc>& fields) override
  {
    if (Commands)
      Commands->push_back(command);
    // The handles 7 and 9 are arbitrary, since the other methods ignore the ones they are given.
    resultSet = 9;
    // The order and types of the columns must match the bytes that ResultSetGetRow builds.
    fields = {{"Name", dtString, 10, "", ""}, {"Amount", dtFloat, 0, "", ""}};
    return 0;
  }
  int32_t ResultSetClose(int32_t) override { return 0; }
  int32_t ResultSetFirst(int32_t) override
  {
    Index = 0;
    return 0;
  }
  int32_t ResultSetNext(int32_t) override
  {
    ++Index;
    return 0;
  }
  int32_t ResultSetEOF(int32_t, bool& eof) override
  {
    eof = Index >= Rows.size();
    return 0;
  }
  int32_t ResultSetGetRow(int32_t, int32_t, const uint8_t*, const uint8_t*& row, int32_t& rowSize) override
  {
    const auto& [name, amount] = Rows.at(Index);
    Row.clear();
    // The row starts with two pairs of an offset and a zero, 16 bytes together, so the name's
    // length begins at 16. The amount follows that 4-byte length and the characters: for Anna at
    // 20 + 4 = 24, which makes the whole row 24 + 10 = 34 bytes.
    Append32(Row, 16);  // name value
    Append32(Row, 0);
    Append32(Row, static_cast<int32_t>(20 + name.size()));  // amount value
    Append32(Row, 0);
    Append32(Row, static_cast<int32_t>(name.size()));
    Row.insert(Row.end(), name.begin(), name.end());
    uint8_t extended[10];
    EncodeExtended(amount, extended);
    Row.insert(Row.end(), extended, extended + 10);
    row = Row.data();
    rowSize = static_cast<int32_t>(Row.size());
    return 0;
  }
};

class DriverViews : public testing::Test {
protected:
  void SetUp() override
  {
    // Drivers left by an earlier test would upset the count of registered links, so the old list
    // goes first.
    FreeDataLinks();
    CreateDataLinks();
    Database = new TDedaDatabase(&Project);
    Database->SetName("Db");
    // No test registers a driver of this name, so a view can open only after LinkType is changed.
    Database->LinkType = "ADO";
    View = new TDedaDriverDataView(&Project);
    View->SetName("V");
    View->Database = Database;
    View->Query = "select";
  }
  void TearDown() override { FreeDataLinks(); }

  TDedaProjectManager Project{nullptr};
  TDedaDatabase* Database = nullptr;
  TDedaDriverDataView* View = nullptr;
};

TEST_F(DriverViews, MessagesWithoutDriversDatabaseOrSorting)
{
  try {
    View->First();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No DataLink drivers have been loaded.  Use the DataLinkADO.RVD driver file for the "
                           "Deda server/IDE or include the unit RvDLADO for applications.");
  }
  try {
    View->SetSort({{""}});
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "SetRemoteSort not supported.");
  }
  // This case comes last because the view does not get its database back.
  View->Database = nullptr;
  try {
    View->First();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Database is nil.");
  }
}

TEST_F(DriverViews, QueryParametersReplaceWholeIdentifiers)
{
  // The quotes around the value are dropped. :CustID becomes 5 and not 5ID, because the identifier
  // is replaced up to its end although it merely begins with Cust.
  View->QueryParams()->Add("Cust='5'");
  EXPECT_EQ(View->ApplyQueryParams("select * from t where a=:Cust and b=:CustID"),
            "select * from t where a=5 and b=5");
  // Blanks around the name are ignored and its letter case does not matter; in the value, & joins
  // the two parts with a blank.
  View->QueryParams()->Add(" other = 'x' & 'y'");
  EXPECT_EQ(View->ApplyQueryParams(":OTHER,:cust"), "x y,5");
}

TEST_F(DriverViews, RowsOfAFakeDriverPrintAndTypesAreChecked)
{
  std::vector<std::string> commands;
  DataLinks->RegisterLink([&] {
    auto driver = std::make_unique<TFakeDriver>();
    driver->Commands = &commands;
    return driver;
  });
  DataLinks->RegisterLink([] { return std::make_unique<TFakeDriver>(); });  // same name: dropped
  EXPECT_EQ(DataLinks->Count(), 1);
  Database->LinkType = "FAKE";
  auto* name = new TDedaStringField(View);
  name->SetParent(View);
  name->SetFieldName("Name");
  auto* amount = new TDedaFloatField(View);
  amount->SetParent(View);
  amount->SetFieldName("Amount");
  View->QueryParams()->Add("P='1'");
  View->Query = "select :P";

  std::string printed;
  for (View->First(); !View->Eof(); View->Next())
    printed += EvaluateDataText(View, View, "Name & Amount") + ";";
  EXPECT_EQ(printed, "Anna 1.5;Ben 2;");
  // The command goes out once for the whole pass, with :P already replaced.
  EXPECT_EQ(commands, std::vector<std::string>{"select 1"});
  View->Close();

  // The float field has to go before a string field can claim the Amount column, which the driver
  // reports as dtFloat. The mismatch then comes up in First, not when the name is set.
  amount->SetParent(nullptr);
  delete amount;
  auto* wrong = new TDedaStringField(View);
  wrong->SetParent(View);
  wrong->SetFieldName("Amount");
  try {
    View->First();
    FAIL();
  } catch (const EDedaException& e) {
    EXPECT_STREQ(e.what(), "Field V:Amount.  Datatype expected: dtString  Datatype found: dtFloat");
  }
  View->Close();
}

TEST_F(DriverViews, OldPropertyAndClassNamesLoad)
{
  View->Query = "select 1";
  View->QueryParams()->Add("A=1");
  TMemoryStream stream;
  {
    TStreamHelper helper(&stream);
    TDedaWriter writer(&helper);
    writer.WriteComponent(View, true);
  }
  std::string bytes(stream.Bytes());
  // Encodes a text the way the stream stores a string, so that a search finds the complete stored
  // name and a replacement of another length still reads back.
  auto encoded = [](const std::string& text) {
    TMemoryStream s;
    TStreamHelper h(&s);
    h.WriteString(text);
    return std::string(s.Bytes());
  };
  auto rename = [&](const std::string& from, const std::string& to) {
    const size_t at = bytes.find(encoded(from));
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, encoded(from).size(), encoded(to));
  };
  rename("TDedaDriverDataView", "TDedaSQLDataView");
  rename("QueryParams", "Params");
  rename("Query", "SQL");
  // Query is also the start of QueryParams, so this one search covers both new property names.
  ASSERT_EQ(bytes.find("Query"), std::string::npos);

  TDedaProjectManager other(nullptr);
  TMemoryStream input;
  input.WriteString(bytes);
  input.SetPosition(0);
  TStreamHelper helper(&input);
  TDedaReader reader(&helper);
  auto* loaded = dynamic_cast<TDedaDriverDataView*>(reader.ReadComponent(&other, &other));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Query, "select 1");
  ASSERT_EQ(loaded->QueryParams()->Count(), 1);
  EXPECT_EQ(loaded->QueryParams()->Strings(0), "A=1");
}

}  // namespace
}  // namespace ampwise
