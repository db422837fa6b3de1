/*
 * Runs a query through a database's driver connection and feeds the rows to the base data view.
 * Open takes the calling thread's connection, puts the parameter values into the query, opens the
 * result set and ties its columns to the view's child fields; FetchRow then moves that result set
 * and stores the row it stands on. Close gives everything back, result set before connection,
 * because the result set holds a plain pointer to the connection. GetFields and SetFilter are
 * built on the same Open and Close pair.
 */
#include "report/project/RvDriverDataView.h"

#include <cctype>

#include "report/output/RpDefine.h"
#include "report/project/RvDataField.h"

namespace ampwise {

TClass TDedaDriverDataView::StaticClass()
{
  return DefineDedaClass<TDedaDriverDataView, TDedaBaseDataView>(
      "TDedaDriverDataView", [](TPropertyBuilder<TDedaDriverDataView>& p) {
        p.Property("Database", ClassTypeInfo<TDedaDatabase>(), &TDedaDriverDataView::Database,
                   &TDedaDriverDataView::Database);
        p.Property("Query", TypeInfoAnsiString(), &TDedaDriverDataView::Query, &TDedaDriverDataView::Query);
        p.Property("QueryParams", ClassTypeInfo<TStrings>(), &TDedaDriverDataView::QueryParams,
                   &TDedaDriverDataView::SetQueryParams);
        p.Property("QueryStruct", TypeInfoAnsiString(), &TDedaDriverDataView::QueryStruct,
                   &TDedaDriverDataView::QueryStruct);
      });
}

TClass TDedaSQLDataView::StaticClass()
{
  return DefineDedaClass<TDedaSQLDataView, TDedaDriverDataView>("TDedaSQLDataView");
}

TDedaDriverDataView::TDedaDriverDataView(TComponent* owner)
    : TDedaBaseDataView(owner), FQueryParams(std::make_unique<TStringList>())
{
}

TDedaDriverDataView::~TDedaDriverDataView()
{
  FResultSet.reset();
  if (FConnection && Database)
    Database->ReleaseLink(FConnection);
}

void TDedaDriverDataView::SetQueryParams(TStrings* value)
{
  if (value != FQueryParams.get())
    FQueryParams->Assign(value);
}

void TDedaDriverDataView::OverrideProperties(TDedaFiler* filer)
{
  TDedaBaseDataView::OverrideProperties(filer);
  filer->AddOverride(
      "SQL", [this](TDedaReader& reader) { reader.ReadValue(this, GetPropInfo(ClassType(), "Query")); }, nullptr);
  filer->AddOverride(
      "Params", [this](TDedaReader& reader) { reader.ReadValue(this, GetPropInfo(ClassType(), "QueryParams")); },
      nullptr);
}

// Lines are applied in list order, each to the text the former ones left, and names match without
// regard to case. With a line "Id=7" whose text evaluates to 7, "a=:ID or b=:IdX" becomes "a=7 or
// b=7": the match ends after the last letter, digit or underscore behind the name.
AnsiString TDedaDriverDataView::ApplyQueryParams(const AnsiString& query)
{
  AnsiString result = query;
  for (int i = 0; i < FQueryParams->Count(); ++i) {
    const AnsiString line = FQueryParams->Strings(i);
    const size_t equals = line.find('=');
    const AnsiString name = Trim(equals == AnsiString::npos ? line : line.substr(0, equals));
    // A nameless line would make the key a lone ":" and replace the text after every colon in the
    // query.
    if (name.empty())
      continue;
    const AnsiString value =
        EvaluateDataText(this, nullptr, equals == AnsiString::npos ? AnsiString() : line.substr(equals + 1));
    const AnsiString key = UpperCase(":" + name);
    AnsiString out;
    size_t at = 0;
    while (at < result.size()) {
      if (result[at] == ':' && at + key.size() <= result.size() && UpperCase(result.substr(at, key.size())) == key) {
        size_t end = at + key.size();
        while (end < result.size() && (std::isalnum(static_cast<unsigned char>(result[end])) || result[end] == '_'))
          ++end;
        out += value;
        at = end;
      } else {
        out += result[at++];
      }
    }
    result = out;
  }
  return result;
}

void TDedaDriverDataView::Open()
{
  // GetLink counts its callers, so a second Open must not reach it.
  if (FOpened)
    return;
  if (!Database)
    throw Exception("Database is nil.");
  Database->Open();
  FConnection = Database->GetLink();
  FResultSet = std::make_unique<TDataResultSet>(FConnection);
  FResultSet->CommandText = ApplyQueryParams(Query);
  FResultSet->Open();
  ClearColumns();
  for (int32_t index = 0; index < FResultSet->FieldCount(); ++index) {
    const TResultSetField& column = *FResultSet->Fields[static_cast<size_t>(index)];
    TDedaDataField* field = FindChildField(QuoteName(column.Name));
    if (!field)
      continue;
    if (field->DataType() != column.DataType)
      throw EDedaException(Format(Translate("Field %0:s:%1:s.  Datatype expected: %2:s  Datatype found: %3:s"),
                                  {Name(), column.Name, DataTypeName(field->DataType()), DataTypeName(column.DataType)}));
    // The index counts result set columns, not entries of Columns(): with columns A, B, C and no
    // child field for B, field C gets 2 while it is entry 1 of Columns().
    field->ColumnIndex = index;
    Columns()->AddObject(column.Name, field);
  }
  // FetchRow aborts the report while this flag is false, so it is set before the base class opens.
  FOpened = true;
  TDedaBaseDataView::Open();
}

void TDedaDriverDataView::Close()
{
  FResultSet.reset();
  if (FConnection && Database)
    Database->ReleaseLink(FConnection);
  // Cleared so that the destructor does not release the same connection again.
  FConnection = nullptr;
  if (Database)
    Database->Close();
  FOpened = false;
  TDedaBaseDataView::Close();
}

void TDedaDriverDataView::FetchRow(int32_t command)
{
  if (!FOpened || !FResultSet) {
    FEof = true;
    AbortReport(this);
    return;
  }
  // Any other command leaves the cursor where it is and stores the current row.
  if (command == dcFirst)
    FResultSet->First();
  else if (command == dcNext)
    FResultSet->Next();
  if (FResultSet->Eof()) {
    StoreEndOfData(command);
    return;
  }
  const uint8_t* row = nullptr;
  int32_t size = 0;
  if (FResultSet->GetRow(row, size))
    StoreRow(command, row, static_cast<uint32_t>(size));
  else
    StoreRow(command, nullptr, 0);
}

void TDedaDriverDataView::GetFields(std::vector<std::unique_ptr<TDedaDataFieldInfo>>& list)
{
  // The driver describes the columns when the result set is opened, so listing them needs a real
  // open.
  Open();
  try {
    for (const auto& column : FResultSet->Fields) {
      auto info = std::make_unique<TDedaDataFieldInfo>();
      info->Name = column->Name;
      info->DataType = column->DataType;
      info->Width = column->Width;
      info->FullName = column->FullName;
      info->Description = column->Description;
      list.push_back(std::move(info));
    }
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void TDedaDriverDataView::SetFilter(const TDedaEntryList& list)
{
  // The filter list is not read here; reopening evaluates the parameter texts anew and runs the
  // query with the current values.
  Close();
  Open();
}

void TDedaDriverDataView::SetSort(const TDedaEntryList& list) { throw Exception("SetRemoteSort not supported."); }

void TDedaDriverDataView::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaBaseDataView::ReplaceReference(oldComponent, newComponent);
  // A replacement that is no database leaves Database null, and opening the view then raises.
  if (Database && Database == oldComponent)
    Database = dynamic_cast<TDedaDatabase*>(newComponent);
}

namespace {

void RegisterRvDatabaseComponents()
{
  static const TClass classes[] = {TDedaDatabase::StaticClass(), TDedaDriverDataView::StaticClass(),
                                   TDedaSQLDataView::StaticClass()};
  static const TClass scriptClasses[] = {TDedaDatabase::StaticClass(), TDedaDriverDataView::StaticClass()};
  RegisterClass(TDedaDBAuth::StaticClass());
  RegisterComponentClasses("", classes);
  RegisterScriptClasses("RvData", scriptClasses);
  RegisterDataObject(Translate("Database Connection"), TDedaDatabase::StaticClass());
  RegisterDataObject(Translate("Driver Data View"), TDedaDriverDataView::StaticClass());
}

}  // namespace

void InitRvDatabaseUnit()
{
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvDatabaseComponents);
  }
}

}  // namespace ampwise
