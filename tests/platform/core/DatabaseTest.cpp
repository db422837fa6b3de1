// Database aliases and TQuery over a temporary SQLite file: results in order, code-page texts, field
// conversions, and the failures of the engine as EDatabaseError.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "platform/core/Database.h"

namespace ampwise {
namespace {

// Runs each statement on a fresh SQLite file.
void MakeDatabase(const std::string& path, std::initializer_list<const char*> statements)
{
  {
    // The inner block ends the life of db and query before removeDatabase runs; Qt warns and
    // leaves queries invalid when a connection is removed while still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-setup"));
    db.setDatabaseName(QString::fromStdString(path));
    ASSERT_TRUE(db.open());
    QSqlQuery query(db);
    for (const char* statement : statements)
      ASSERT_TRUE(query.exec(QString::fromUtf8(statement))) << statement;
  }
  // Frees the connection name, so a test can call the helper again for a second file.
  QSqlDatabase::removeDatabase(QStringLiteral("test-setup"));
}

class DatabaseTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Wert has no declared type, so SQLite keeps each value as written: texts '17' and 'x', reals
    // 2.0 and 2.5. An INTEGER column would turn '17' and 2.0 into integers and spoil the
    // conversion cases. The statements are UTF-8.
    MakeDatabase(Folder.File("lookup.db"),
                 {"CREATE TABLE T (ID INTEGER, Bezeichnung TEXT, Wert)",
                  "INSERT INTO T VALUES (3, 'Berlin', '17')", "INSERT INTO T VALUES (1, 'M\xC3\xBCnchen', 2.0)",
                  "INSERT INTO T VALUES (2, NULL, 'x')", "INSERT INTO T VALUES (4, '\xE2\x82\xAC \xE2\x86\x92', 2.5)"});
    SetDatabaseAlias("INTERN", Folder.File("lookup.db"));
  }
  // Aliases are set through a free function and outlive the fixture object, so this one is reset
  // before Folder goes.
  void TearDown() override { SetDatabaseAlias("INTERN", ""); }

  test::TTempFolder Folder;
};

TEST_F(DatabaseTest, ReadsRecordsInResultOrderWithCodePageTexts)
{
  TQuery query(nullptr);
  query.SetDatabaseName("intern");  // aliases ignore case
  // The SQL is code-page text: \xFC must reach SQLite as UTF-8 to equal the stored name, otherwise
  // row 1 would pass the <> test and four records would come back. The IS NULL part is needed
  // because NULL <> 'x' is not true in SQL and would drop row 2.
  query.SetSQL("SELECT ID, Bezeichnung FROM T WHERE Bezeichnung <> 'M\xFCnchen' OR Bezeichnung IS NULL ORDER BY ID");
  query.Open();
  ASSERT_TRUE(query.Active());
  EXPECT_EQ(query.RecordCount(), 3);
  std::vector<std::pair<int, AnsiString>> rows;
  for (query.First(); !query.Eof(); query.Next())
    rows.emplace_back(query.FieldAsInteger("id"), query.FieldAsString("BEZEICHNUNG"));
  // The euro sign fits Windows-1252, the arrow does not; NULL is an empty text.
  const std::vector<std::pair<int, AnsiString>> expected = {{2, ""}, {3, "Berlin"}, {4, "\x80 ?"}};
  EXPECT_EQ(rows, expected);
  // The loop left no current record, so reading throws even though the field exists.
  EXPECT_THROW(query.FieldAsString("ID"), EDatabaseError);  // at Eof
  query.Close();
  EXPECT_TRUE(query.Eof());
}

// The value decides, not its storage type: text '17' gives 17 and real 2.0 gives 2, while 'x' and
// 2.5 throw instead of being read as 0 or rounded.
TEST_F(DatabaseTest, IntegerFieldsAcceptIntegralValuesOnly)
{
  struct Case {
    int id;
    bool valid;
    int expected;
  };
  // Wert holds the text '17', the real 2.0, the text 'x' and the real 2.5.
  for (const Case& c : {Case{3, true, 17}, Case{1, true, 2}, Case{2, false, 0}, Case{4, false, 0}}) {
    SCOPED_TRACE(c.id);
    TQuery query(nullptr);
    query.SetDatabaseName("INTERN");
    query.SetSQL("SELECT Wert FROM T WHERE ID = " + std::to_string(c.id));
    query.Open();
    if (c.valid)
      EXPECT_EQ(query.FieldAsInteger("Wert"), c.expected);
    else
      EXPECT_THROW(query.FieldAsInteger("Wert"), EDatabaseError);
  }
}

TEST_F(DatabaseTest, FailuresOfTheEngineRaiseDatabaseErrors)
{
  TQuery query(nullptr);
  query.SetDatabaseName("INTERN");
  query.SetSQL("SELECT ID FROM Missing");
  EXPECT_THROW(query.Open(), EDatabaseError);
  EXPECT_FALSE(query.Active());

  query.SetSQL("SELECT ID FROM T");
  query.Open();
  try {
    // Bezeichnung is a column of T but not of this result; fields are looked up in the select
    // list.
    query.FieldAsString("Bezeichnung");
    FAIL() << "no error for a missing field";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'Bezeichnung' not found");
  }

  // The lookup database is opened read-only.
  query.SetSQL("DELETE FROM T");
  EXPECT_THROW(query.Open(), EDatabaseError);

  // No alias OTHER exists yet, and SELECT 1 needs no table, so only the unknown name can cause the
  // failure.
  query.SetDatabaseName("OTHER");
  query.SetSQL("SELECT 1");
  EXPECT_THROW(query.Open(), EDatabaseError);

  // A missing file is not created.
  SetDatabaseAlias("OTHER", Folder.File("none.db"));
  // SQLite by default creates a missing file when it opens one, hence the check that none
  // appeared.
  EXPECT_THROW(query.Open(), EDatabaseError);
  EXPECT_FALSE(std::filesystem::exists(Folder.File("none.db")));
  SetDatabaseAlias("OTHER", "");
  EXPECT_EQ(DatabaseAliasPath("OTHER"), "");
}

TEST_F(DatabaseTest, ChangingTheAliasOpensTheNewFile)
{
  TQuery query(nullptr);
  query.SetDatabaseName("INTERN");
  query.SetSQL("SELECT COUNT(*) AS N FROM T");
  query.Open();
  EXPECT_EQ(query.FieldAsInteger("N"), 4);

  MakeDatabase(Folder.File("second.db"), {"CREATE TABLE T (ID INTEGER)", "INSERT INTO T VALUES (9)"});
  SetDatabaseAlias("INTERN", Folder.File("second.db"));
  // Opening the same query again looks the alias up anew: the count goes from 4 rows to 1. A
  // connection kept by alias name alone would still answer 4.
  query.Open();
  EXPECT_EQ(query.FieldAsInteger("N"), 1);
}

}  // namespace
}  // namespace ampwise
