/*
 * Maps aliases to SQLite paths in one mutex-guarded table and opens a named Qt SQL connection for
 * an alias when a query first needs it. Opening a query copies its whole result into memory;
 * cursor moves and field reads then work on that copy and not on the connection. The field objects
 * hold just a column index and ask their dataset for the value under the cursor, so they follow
 * each move. Changing the SQL or the database name closes the query, which drops fields, column
 * names and records together.
 */
#include "platform/core/Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

namespace {

// Held while the map from Aliases() is in use; the path is copied out under it, so opening a file
// never happens with the lock held.
std::mutex AliasMutex;

// The map is a function-local static, so it exists from the first call, even one made while other
// static objects are still being set up.
std::map<AnsiString, std::string>& Aliases()
{
  static std::map<AnsiString, std::string> aliases;
  return aliases;
}

// Expects the upper-cased alias, so "Sales" and "SALES" share one connection. The prefix keeps the
// names apart from other Qt connections in the process.
QString ConnectionName(const AnsiString& upperAlias)
{
  return QString::fromUtf8("ampwise-alias-") + QString::fromStdString(AnsiToUtf8(upperAlias));
}

// The open connection of an alias, opened read-only on first use: lookups never change the file, and
// a missing file is an error instead of a new empty database.
QSqlDatabase AliasConnection(const AnsiString& alias)
{
  const AnsiString upper = UpperCase(alias);
  std::string path;
  {
    std::lock_guard lock(AliasMutex);
    auto it = Aliases().find(upper);
    if (it == Aliases().end())
      throw EDatabaseError("Unknown database alias: " + MessageText(alias));
    path = it->second;
  }
  const QString name = ConnectionName(upper);
  // The false keeps database() from opening the connection by itself, before the path and the
  // read-only option below are set.
  QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                 : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  if (!db.isValid())
    throw EDatabaseError("The SQLite driver is not available");
  if (!db.isOpen()) {
    // A connection whose open failed stays registered but closed, so the next call comes through
    // here again and retries with the path the alias has then.
    db.setDatabaseName(QString::fromStdString(path));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
      throw EDatabaseError("Cannot open database " + MessageText(alias) + " (" + path +
                           "): " + db.lastError().text().toStdString());
  }
  return db;
}

}  // namespace

void SetDatabaseAlias(const AnsiString& alias, const std::string& path)
{
  const AnsiString upper = UpperCase(alias);
  {
    std::lock_guard lock(AliasMutex);
    if (path.empty())
      Aliases().erase(upper);
    else
      Aliases()[upper] = path;
  }
  const QString name = ConnectionName(upper);
  // AliasConnection takes an open connection as it is, without comparing paths, so the old one has
  // to go for a new path to take effect.
  if (QSqlDatabase::contains(name))
    QSqlDatabase::removeDatabase(name);
}

std::string DatabaseAliasPath(const AnsiString& alias)
{
  std::lock_guard lock(AliasMutex);
  auto it = Aliases().find(UpperCase(alias));
  return it == Aliases().end() ? std::string() : it->second;
}

// --- TField and TDataSet ---

TVariant TField::AsVariant() const { return FDataSet.FieldValue(FIndex); }

bool TField::IsNull() const { return AsVariant().VarType() == varNull; }

int TField::AsInteger() const
{
  // Fetched once, so the null test and the conversion see the same value.
  const TVariant value = AsVariant();
  return value.VarType() == varNull ? 0 : value.AsInteger();
}

TClass TDataSet::StaticClass() { return DefineClass<TDataSet, TComponent>("TDataSet"); }

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() = default;

TField* TDataSet::FindField(const AnsiString& name) const
{
  // When a result has two columns of the same name, the first one is found; the later one can't be
  // reached by name.
  for (const auto& field : FFields)
    if (SameText(field->FieldName(), name))
      return field.get();
  return nullptr;
}

TField* TDataSet::FieldByName(const AnsiString& name) const
{
  if (TField* field = FindField(name))
    return field;
  throw EDatabaseError("Field '" + MessageText(name) + "' not found");
}

void TDataSet::CreateFields(const std::vector<AnsiString>& names)
{
  DestroyFields();
  // The position in `names` becomes the index that the field later hands back to FieldValue, so
  // the names must be in column order.
  for (size_t i = 0; i < names.size(); ++i)
    FFields.push_back(std::make_unique<TField>(*this, static_cast<int>(i), names[i]));
}

// Destroys the field objects, so pointers handed out by FindField or FieldByName dangle from here
// on.
void TDataSet::DestroyFields() { FFields.clear(); }

// --- TQuery ---

struct TQuery::TRecord {
  // One value per column, parallel to FFieldNames; FieldOf relies on both having the same order
  // and length.
  std::vector<QVariant> Values;
};

TClass TQuery::StaticClass() { return DefineClass<TQuery, TDataSet>("TQuery"); }

TQuery::TQuery(TComponent* owner) : TDataSet(owner) {}

// Defined here, where TRecord is complete: destroying the unique_ptr records needs the full type.
TQuery::~TQuery() = default;

void TQuery::SetDatabaseName(const AnsiString& value)
{
  // The kept records belong to the old name, so they go first; setting the same name again closes
  // the query too.
  Close();
  FDatabaseName = value;
}

void TQuery::SetSQL(const AnsiString& value)
{
  Close();
  FSQL = value;
}

void TQuery::Open()
{
  // Starts from the closed state, so that an exception below leaves the query closed and without
  // old rows.
  Close();
  {
    // The enclosing block ends the statement and the connection handle as soon as the rows are
    // copied, so an open dataset holds nothing on the connection.
    QSqlQuery query(AliasConnection(FDatabaseName));
    // The rows are read once, front to back, so Qt need not cache them for moving backwards.
    query.setForwardOnly(true);
    if (!query.exec(QString::fromStdString(AnsiToUtf8(FSQL))))
      throw EDatabaseError(query.lastError().text().toStdString());
    const QSqlRecord columns = query.record();
    for (int i = 0; i < columns.count(); ++i)
      FFieldNames.push_back(Utf8ToAnsi(columns.fieldName(i).toStdString()));
    while (query.next()) {
      auto record = std::make_unique<TRecord>();
      record->Values.reserve(FFieldNames.size());
      for (int i = 0; i < columns.count(); ++i)
        record->Values.push_back(query.value(i));
      FRecords.push_back(std::move(record));
    }
    // next() returns false at the end of the rows and on an error alike; this tells them apart and
    // drops the rows read so far rather than showing a partial result.
    if (query.lastError().isValid()) {
      const std::string message = query.lastError().text().toStdString();
      FFieldNames.clear();
      FRecords.clear();
      throw EDatabaseError(message);
    }
  }
  // Reached only with the complete result in place, so fields and FActive never stand for a failed
  // statement.
  CreateFields(FFieldNames);
  FActive = true;
  FCurrent = 0;
}

void TQuery::Close()
{
  DestroyFields();
  FActive = false;
  FFieldNames.clear();
  FRecords.clear();
  FCurrent = 0;
}

void TQuery::First() { FCurrent = 0; }

void TQuery::Next()
{
  // The cursor stops one past the last record: with three records it goes 0, 1, 2, 3 and stays at
  // 3, where Eof is true.
  if (FCurrent < RecordCount())
    ++FCurrent;
}

bool TQuery::Eof() const { return !FActive || FCurrent >= RecordCount(); }

namespace {

// Returns a reference into `values`, valid while the record is kept.
const QVariant& FieldOf(const std::vector<AnsiString>& names, const std::vector<QVariant>& values,
                        const AnsiString& name)
{
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name))
      return values[i];
  throw EDatabaseError("Field '" + MessageText(name) + "' not found");
}

}  // namespace

TVariant TQuery::FieldValue(int index) const
{
  if (FRecords.empty())
    return TVariant::Null();
  // Past the end, the last record is read: with three records and the cursor at 3, the index
  // becomes 2.
  const size_t record = std::min(static_cast<size_t>(FCurrent), FRecords.size() - 1);
  const QVariant& value = FRecords[record]->Values.at(static_cast<size_t>(index));
  if (value.isNull())
    return TVariant::Null();
  switch (value.typeId()) {
    case QMetaType::Bool:
      return TVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
      return TVariant(static_cast<int64_t>(value.toLongLong()));
    case QMetaType::Double:
      return TVariant(value.toDouble());
    // Blob bytes are passed on unchanged, without the code page conversion that texts get.
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      return TVariant(AnsiString(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    default:
      return TVariant(Utf8ToAnsi(value.toString().toStdString()));
  }
}

AnsiString TQuery::FieldAsString(const AnsiString& name) const
{
  // Stricter than FieldValue, which falls back to the last record at Eof.
  if (Eof())
    throw EDatabaseError(FActive ? "No current record" : "The query is not open");
  const QVariant& value = FieldOf(FFieldNames, FRecords[static_cast<size_t>(FCurrent)]->Values, name);
  if (value.isNull())
    return AnsiString();
  return Utf8ToAnsi(value.toString().toStdString());
}

int TQuery::FieldAsInteger(const AnsiString& name) const
{
  if (Eof())
    throw EDatabaseError(FActive ? "No current record" : "The query is not open");
  const QVariant& value = FieldOf(FFieldNames, FRecords[static_cast<size_t>(FCurrent)]->Values, name);
  if (value.isNull())
    return 0;
  // Always throws; the int return type just lets the callers below write `return fail()`.
  const auto fail = [&]() -> int {
    throw EDatabaseError("Field '" + MessageText(name) + "' is not a valid integer: " + value.toString().toStdString());
  };
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
      bool ok = false;
      const qlonglong n = value.toLongLong(&ok);
      // The engine's integers have 64 bits: 3000000000 is refused here instead of being cut to 32
      // bits.
      if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return fail();
      return static_cast<int>(n);
    }
    case QMetaType::Double: {
      const double d = value.toDouble();
      // Only whole numbers pass: 7.0 gives 7, 7.5 fails. The range is tested before the cast
      // because converting a double outside the int range is undefined.
      if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min() ||
          d > std::numeric_limits<int>::max())
        return fail();
      return static_cast<int>(d);
    }
    default: {
      int n = 0;
      if (!TryStrToInt(Utf8ToAnsi(value.toString().toStdString()), n))
        return fail();
      return n;
    }
  }
}

}  // namespace ampwise
