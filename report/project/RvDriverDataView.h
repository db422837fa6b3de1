// The data view that runs a query through a database's data-link driver.
#pragma once

#include <memory>

#include "platform/core/Lists.h"
#include "report/project/RvData.h"
#include "report/project/RvDatabase.h"

namespace ampwise {

class TDedaDriverDataView : public TDedaBaseDataView {
  AMPWISE_CLASS(TDedaDriverDataView)
  explicit TDedaDriverDataView(TComponent* owner);
  ~TDedaDriverDataView() override;

  TDedaDatabase* Database = nullptr;
  AnsiString Query;
  TStrings* QueryParams() const { return FQueryParams.get(); }
  void SetQueryParams(TStrings* value);
  AnsiString QueryStruct;

  // The query with every ":name" of QueryParams (and the identifier characters behind it)
  // replaced by the line's value evaluated as a data text.
  AnsiString ApplyQueryParams(const AnsiString& query);

  void Open() override;
  void Close() override;
  void FetchRow(int32_t command) override;
  void GetFields(std::vector<std::unique_ptr<TDedaDataFieldInfo>>& list) override;
  void SetFilter(const TDedaEntryList& list) override;
  void SetSort(const TDedaEntryList& list) override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  // Older projects store the query as "SQL" and the parameters as "Params".
  void OverrideProperties(TDedaFiler* filer) override;

private:
  std::unique_ptr<TStringList> FQueryParams;
  TDataConnection* FConnection = nullptr;
  std::unique_ptr<TDataResultSet> FResultSet;
};

// The name older projects store the class under.
class TDedaSQLDataView : public TDedaDriverDataView {
  AMPWISE_CLASS(TDedaSQLDataView)
  explicit TDedaSQLDataView(TComponent* owner) : TDedaDriverDataView(owner) {}
};

// Adds the "RVCL" procedure of the database units to the registration list (once).
void InitRvDatabaseUnit();

}  // namespace ampwise
