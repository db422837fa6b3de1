// A temporary SQLite file behind the lookup alias "INTERN" for one test, with statements run on it
// through a connection of its own.
#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/core/Database.h"

namespace ampwise::test {

class TLookupDatabase {
public:
  TLookupDatabase()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "ampwise-lookup-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    FFolder = pattern;
    FPath = FFolder + "/intern.db";
    SetDatabaseAlias("INTERN", FPath);
  }
  ~TLookupDatabase()
  {
    SetDatabaseAlias("INTERN", "");
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
  TLookupDatabase(const TLookupDatabase&) = delete;
  TLookupDatabase& operator=(const TLookupDatabase&) = delete;

  const std::string& Path() const { return FPath; }

  // Runs UTF-8 statements on the file (created on first use); a failing one fails the test.
  void Execute(std::initializer_list<const char*> statements) const
  {
    const QString name = QStringLiteral("ampwise-test-setup");
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      db.setDatabaseName(QString::fromStdString(FPath));
      ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
      QSqlQuery query(db);
      for (const char* statement : statements)
        EXPECT_TRUE(query.exec(QString::fromUtf8(statement))) << statement << ": "
                                                              << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
  }

private:
  std::string FFolder;
  std::string FPath;
};

}  // namespace ampwise::test
