/*
 * Checks a user name and password against a list kept in the project or against a data view. Both
 * controllers answer through IsValidUser and refuse an empty password before they look anything
 * up, since a failed lookup yields an empty text that would otherwise match. The registration code
 * makes the two concrete classes available as components and data objects, and scripts also get
 * the abstract base.
 */
#include "report/project/RvSecurity.h"

#include "platform/core/CodePage.h"
#include "report/output/RpDefine.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"

namespace ampwise {

TClass TDedaBaseSecurity::StaticClass()
{
  return DefineDedaClass<TDedaBaseSecurity, TDedaDataObject>("TDedaBaseSecurity");
}

TClass TDedaSimpleSecurity::StaticClass()
{
  return DefineDedaClass<TDedaSimpleSecurity, TDedaBaseSecurity>(
      "TDedaSimpleSecurity", [](TPropertyBuilder<TDedaSimpleSecurity>& p) {
        p.Property("UserList", ClassTypeInfo<TStrings>(), &TDedaSimpleSecurity::UserList,
                   &TDedaSimpleSecurity::SetUserList);
        p.Property("CaseMatters", TypeInfoBoolean(), &TDedaSimpleSecurity::CaseMatters,
                   &TDedaSimpleSecurity::CaseMatters)
            .Default(false);
      });
}

TDedaSimpleSecurity::TDedaSimpleSecurity(TComponent* owner)
    : TDedaBaseSecurity(owner), FUserList(std::make_unique<TStringList>())
{
}

TDedaSimpleSecurity::~TDedaSimpleSecurity() = default;

void TDedaSimpleSecurity::SetUserList(TStrings* value)
{
  // The list is filled, not replaced, so pointers handed out by UserList stay valid. Assigning the
  // list to itself is skipped.
  if (value != FUserList.get())
    FUserList->Assign(value);
}

bool TDedaSimpleSecurity::IsValidUser(const AnsiString& userName, const AnsiString& password)
{
  if (password.empty())
    return false;
  const AnsiString stored = FUserList->Values(userName);
  // CaseMatters governs only the password comparison: with the line "ann=Secret", the password
  // "SECRET" is accepted while it is false and refused while it is true.
  return CaseMatters ? stored == password : AnsiSameText(stored, password);
}

TClass TDedaLookupSecurity::StaticClass()
{
  return DefineDedaClass<TDedaLookupSecurity, TDedaBaseSecurity>(
      "TDedaLookupSecurity", [](TPropertyBuilder<TDedaLookupSecurity>& p) {
        p.Property("DataView", ClassTypeInfo<TDedaBaseDataView>(), &TDedaLookupSecurity::DataView,
                   &TDedaLookupSecurity::DataView);
        p.Property("UserField", TypeInfoAnsiString(), &TDedaLookupSecurity::UserField,
                   &TDedaLookupSecurity::UserField);
        p.Property("PasswordField", TypeInfoAnsiString(), &TDedaLookupSecurity::PasswordField,
                   &TDedaLookupSecurity::PasswordField);
      });
}

bool TDedaLookupSecurity::IsValidUser(const AnsiString& userName, const AnsiString& password)
{
  // A controller without a view or field names refuses everyone.
  if (password.empty() || userName.empty() || UserField.empty() || PasswordField.empty() || !DataView)
    return false;
  TDedaDataField* userField = DataView->FieldByName(UserField);
  // Starts empty; as an empty password was refused above, a value left empty cannot match. The
  // comparison below is always case-sensitive.
  AnsiString stored;
  DataView->Lookup(userName, userField, UserField, PasswordField, "", stored);
  return stored == password;
}

void TDedaLookupSecurity::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaBaseSecurity::ReplaceReference(oldComponent, newComponent);
  // If the replacement is null or no data view, DataView becomes null and IsValidUser refuses from
  // then on.
  if (DataView && DataView == oldComponent)
    DataView = dynamic_cast<TDedaBaseDataView*>(newComponent);
}

namespace {

void RegisterRvSecurityComponents()
{
  // The abstract base is missing here because it cannot be created; scripts only need to know its
  // type.
  static const TClass classes[] = {TDedaSimpleSecurity::StaticClass(), TDedaLookupSecurity::StaticClass()};
  static const TClass scriptClasses[] = {TDedaBaseSecurity::StaticClass(), TDedaSimpleSecurity::StaticClass(),
                                         TDedaLookupSecurity::StaticClass()};
  RegisterComponentClasses("", classes);
  RegisterScriptClasses("RvData", scriptClasses);
  RegisterDataObject(Translate("Simple Security Controller"), TDedaSimpleSecurity::StaticClass());
  RegisterDataObject(Translate("Data Lookup Security Controller"), TDedaLookupSecurity::StaticClass());
}

}  // namespace

void InitRvSecurityUnit()
{
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvSecurityComponents);
  }
}

}  // namespace ampwise
