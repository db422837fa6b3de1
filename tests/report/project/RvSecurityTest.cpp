/*
 * Checks user names and passwords against two kinds of security controller. The first holds its
 * users in a list of name=value lines and is asked the same questions with CaseMatters off and on.
 * The second looks them up through a data view, whose rows come from a connection that callbacks
 * fill from a small array; it refuses everyone until the view and both field names are set.
 */
#include "report/project/RvSecurity.h"

#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "report/project/RpCon.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"

namespace ampwise {
namespace {

TEST(Security, SimpleControllerChecksTheUserList)
{
  TDedaProjectManager project(nullptr);
  auto* security = new TDedaSimpleSecurity(&project);
  security->UserList()->Add("Bob=Secret");
  struct {
    const char* User;
    const char* Password;
    bool Loose;
    bool Strict;
  } const cases[] = {
      {"bob", "Secret", true, true}, {"bob", "secret", true, false}, {"eve", "", false, false},
      {"Bob", "", false, false},     {"eve", "Secret", false, false},
  };
  // The user name ignores case in both modes, so CaseMatters only decides about the password. An
  // unknown user with an empty password must fail, although a lookup of a missing name may also
  // yield an empty text.
  for (const auto& c : cases) {
    security->CaseMatters = false;
    EXPECT_EQ(security->IsValidUser(c.User, c.Password), c.Loose) << c.User << "/" << c.Password;
    security->CaseMatters = true;
    EXPECT_EQ(security->IsValidUser(c.User, c.Password), c.Strict) << c.User << "/" << c.Password;
  }
}

TEST(Security, LookupControllerTakesTheFirstMatchingRow)
{
  ASSERT_TRUE(SetKernelObjectNamespace("sec" + std::to_string(getpid()) + "-"));
  // The connection and the project live in the inner block, so they are gone before FreeDataSystem
  // is called.
  CreateDataSystem();
  {
    const std::pair<const char*, const char*> users[] = {{"ann", "one"}, {"bob", "two"}, {"bob", "three"}};
    TRvCustomConnection provider(nullptr);
    provider.SetName("UsersCon");
    provider.OnOpen = [](TRvCustomConnection* c) {
      c->RowIndex = 0;
      c->RowCount = 3;
    };
    provider.OnGetCols = [](TRvCustomConnection* c) {
      c->WriteFieldDef("User", dtString, 10, "", "");
      c->WriteFieldDef("Pass", dtString, 10, "", "");
    };
    provider.OnGetRow = [&](TRvCustomConnection* c) {
      const auto& [user, pass] = users[c->RowIndex];
      c->WriteStringValue(user, user);
      c->WriteStringValue(pass, pass);
    };

    TDedaProjectManager project(nullptr);
    auto* view = new TDedaDataView(&project);
    view->SetName("Users");
    view->SetConnectionName("UsersCon");
    for (const char* name : {"User", "Pass"}) {
      auto* field = new TDedaStringField(view);
      field->SetParent(view);
      field->SetFieldName(name);
    }
    auto* security = new TDedaLookupSecurity(&project);
    EXPECT_FALSE(security->IsValidUser("bob", "two"));  // no view
    security->DataView = view;
    security->UserField = "User";
    EXPECT_FALSE(security->IsValidUser("bob", "two"));  // no password field
    security->PasswordField = "Pass";
    EXPECT_TRUE(security->IsValidUser("bob", "two"));
    // Only the first row for bob counts, so the password of his second row is refused.
    EXPECT_FALSE(security->IsValidUser("bob", "three"));
    EXPECT_FALSE(security->IsValidUser("bob", "Two"));
    EXPECT_TRUE(security->IsValidUser("ann", "one"));
    EXPECT_FALSE(security->IsValidUser("eve", ""));
    EXPECT_FALSE(security->IsValidUser("", "one"));
  }
  FreeDataSystem();
  SetKernelObjectNamespace("");
}

}  // namespace
}  // namespace ampwise
