// Database aliases and the read-only query of the control library's lookups: an alias names an
// SQLite file, opened through Qt SQL on first use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"

namespace ampwise {

// Failures of the database engine: an unknown alias, a file that cannot be opened, a statement the
// engine rejects, a missing field or a field value of the wrong kind.
AMPWISE_EXCEPTION(EDatabaseError, Exception);

// Maps `alias` (compared ignoring ASCII case) to the SQLite file at `path` (native bytes, not
// converted); an empty path removes the alias. A connection already open under the alias is closed,
// so the next query opens the new file.
void SetDatabaseAlias(const AnsiString& alias, const std::string& path);
// The file of an alias, or "" when it is not defined.
std::string DatabaseAliasPath(const AnsiString& alias);

// A query on a database alias. Open runs the statement and keeps the whole result; the cursor then
// stands on the first record (Eof when there is none). Texts travel in the ANSI code page: the
// statement is converted to UTF-8 for the engine, and text fields back (a character the code page
// cannot hold becomes '?').
class TQuery : public TComponent {
  AMPWISE_CLASS(TQuery)

  explicit TQuery(TComponent* owner);
  ~TQuery() override;

  const AnsiString& DatabaseName() const { return FDatabaseName; }
  // Closes the query when it is open.
  void SetDatabaseName(const AnsiString& value);
  const AnsiString& SQL() const { return FSQL; }
  // Closes the query when it is open.
  void SetSQL(const AnsiString& value);

  // Runs the statement; EDatabaseError when the alias is unknown, its file cannot be opened or the
  // engine rejects the statement (the query stays closed then).
  void Open();
  void Close();
  bool Active() const { return FActive; }

  // Cursor moves over the kept result; Next past the last record sets Eof.
  void First();
  void Next();
  bool Eof() const;
  int RecordCount() const { return static_cast<int>(FRecords.size()); }

  // The field of the current record. EDatabaseError when the query is closed, at Eof, or when no field
  // has that name (compared ignoring ASCII case): "Field 'NAME' not found".
  AnsiString FieldAsString(const AnsiString& name) const;
  // An integer field, or a text holding a 32-bit integer; NULL gives 0. EDatabaseError for other values.
  int FieldAsInteger(const AnsiString& name) const;

private:
  struct TRecord;

  AnsiString FDatabaseName;
  AnsiString FSQL;
  bool FActive = false;
  std::vector<AnsiString> FFieldNames;
  std::vector<std::unique_ptr<TRecord>> FRecords;
  int FCurrent = 0;
};

}  // namespace ampwise
