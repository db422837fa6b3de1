// Security controllers: data objects of a project that tell whether a user name and password belong
// to a valid user of the reports.
#pragma once

#include <memory>

#include "platform/core/Lists.h"
#include "report/project/RvClass.h"

namespace ampwise {

class TDedaBaseDataView;

class TDedaBaseSecurity : public TDedaDataObject {
  AMPWISE_CLASS(TDedaBaseSecurity)
  explicit TDedaBaseSecurity(TComponent* owner) : TDedaDataObject(owner) {}
  virtual bool IsValidUser(const AnsiString& userName, const AnsiString& password) = 0;
};

// Users kept in the project: one "name=password" line each.
class TDedaSimpleSecurity : public TDedaBaseSecurity {
  AMPWISE_CLASS(TDedaSimpleSecurity)
  explicit TDedaSimpleSecurity(TComponent* owner);
  ~TDedaSimpleSecurity() override;

  TStrings* UserList() const { return FUserList.get(); }
  void SetUserList(TStrings* value);
  bool CaseMatters = false;

  bool IsValidUser(const AnsiString& userName, const AnsiString& password) override;

private:
  std::unique_ptr<TStringList> FUserList;
};

// Passwords looked up in a data view: the first row whose user field equals the user name.
class TDedaLookupSecurity : public TDedaBaseSecurity {
  AMPWISE_CLASS(TDedaLookupSecurity)
  explicit TDedaLookupSecurity(TComponent* owner) : TDedaBaseSecurity(owner) {}

  TDedaBaseDataView* DataView = nullptr;
  AnsiString UserField;
  AnsiString PasswordField;

  bool IsValidUser(const AnsiString& userName, const AnsiString& password) override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
};

// Adds the "RVCL" procedure of this unit to the registration list (once).
void InitRvSecurityUnit();

}  // namespace ampwise
