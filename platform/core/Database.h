// Database aliases, datasets with their fields, and the read-only query of the control library's
// lookups and data-binding panel: an alias names an SQLite file, opened through Qt SQL on first use.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variants.h"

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

class TDataSet;

// One column of a dataset, read in the dataset's current record. While the dataset is past its last
// record (Eof after Next) the field reads the last record; an empty result reads null. A field lives
// while its dataset stays open.
class TField {
public:
  TField(const TDataSet& dataSet, int index, AnsiString fieldName)
      : FDataSet(dataSet), FIndex(index), FFieldName(std::move(fieldName)) {}
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const AnsiString& FieldName() const { return FFieldName; }
  bool IsNull() const;
  TVariant AsVariant() const;
  // Null gives 0; other values convert as TVariant::AsInteger does (EVariantTypeCastError).
  int AsInteger() const;

private:
  const TDataSet& FDataSet;
  int FIndex;
  AnsiString FFieldName;
};

// A set of records read through a cursor, with its fields by name.
class TDataSet : public TComponent {
  AMPWISE_CLASS(TDataSet)

  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  virtual bool Active() const = 0;
  // True on a closed or empty dataset and after Next past the last record.
  virtual bool Eof() const = 0;

  // The field of that name (compared ignoring ASCII case); EDatabaseError "Field 'NAME' not found"
  // when the open dataset has none, and on a closed dataset, which has no fields.
  TField* FieldByName(const AnsiString& name) const;
  // nullptr instead of the error.
  TField* FindField(const AnsiString& name) const;

protected:
  // The value of column `index` in the record the fields read (see TField).
  virtual TVariant FieldValue(int index) const = 0;
  // The fields of an opened result, in column order; DestroyFields drops them on closing.
  void CreateFields(const std::vector<AnsiString>& names);
  void DestroyFields();

private:
  friend class TField;
  std::vector<std::unique_ptr<TField>> FFields;
};

// A query on a database alias. Open runs the statement and keeps the whole result; the cursor then
// stands on the first record (Eof when there is none). Texts travel in the ANSI code page: the
// statement is converted to UTF-8 for the engine, and text fields back (a character the code page
// cannot hold becomes '?').
class TQuery : public TDataSet {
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
  bool Active() const override { return FActive; }

  // Cursor moves over the kept result; Next past the last record sets Eof.
  void First();
  void Next();
  bool Eof() const override;
  int RecordCount() const { return static_cast<int>(FRecords.size()); }

  // The field of the current record. EDatabaseError when the query is closed, at Eof, or when no field
  // has that name (compared ignoring ASCII case): "Field 'NAME' not found".
  AnsiString FieldAsString(const AnsiString& name) const;
  // An integer field, or a text holding a 32-bit integer; NULL gives 0. EDatabaseError for other values.
  int FieldAsInteger(const AnsiString& name) const;

protected:
  TVariant FieldValue(int index) const override;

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
