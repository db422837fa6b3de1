// A module freed while other modules import it: the project replaces a shared module while a file
// is read, deletes an item whose module a sibling imports, or recompiles its items. The importers
// name the freed module's types in their variables and records; afterwards nothing may read them.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvProj.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"
#include "support/ScriptAsm.h"
#include "tests/report/script/ScriptTestSupport.h"

namespace ampwise::test {
namespace {

// A module whose first type is a string and whose variable `variable` holds one.
ModuleBuilder StringOwner(const std::string& name, const std::string& variable)
{
  ModuleBuilder b(name);
  const TypeRef string = b.Simple(11);
  b.DataSize = 4;
  b.Var(variable, string, 0);
  return b;
}

// A module importing `imported` whose variables are typed from it: S a string of the import, R a
// record of its own with a string member of the import's type and an integer. Its own first type
// is a string too, so that it can be imported the same way.
ModuleBuilder StringBorrower(const std::string& name, const std::string& imported)
{
  ModuleBuilder b(name);
  b.Imports = {imported};
  b.Simple(11);
  const TypeRef integer = b.Simple(5);
  TypeSpec record;
  record.Form = 3;
  record.Members = {{"A", 0, TypeRef{1, 1}}, {"N", 0, integer}};
  const TypeRef recordRef = b.AddType(record);
  b.DataSize = 12;
  b.Var("R", recordRef, 4).Var("S", TypeRef{1, 1}, 0);  // in the order a module writes them
  return b;
}

// The module list of a project file holding `modules` in order.
std::string ModuleList(const std::vector<ModuleBuilder>& modules)
{
  TMemoryStream list;
  TStreamHelper helper(&list);
  helper.WriteVarInt(static_cast<int32_t>(modules.size()));
  for (const ModuleBuilder& module : modules) {
    helper.WriteString(module.Name);
    helper.BeginWriteBlock();
    const std::string bytes = module.Bytes();
    helper.WriteBuf(bytes.data(), static_cast<int64_t>(bytes.size()));
    helper.EndWriteBlock();
  }
  return StreamBytes(list);
}

bool Holds(const std::string& bytes, const std::string& part)
{
  return bytes.find(part) != std::string::npos;
}

std::string ExecutionCopy(TDedaProjectManager& project, TDedaReport* report)
{
  TMemoryStream stream;
  project.WriteExecutionCopy(report, stream);
  return StreamBytes(stream);
}

// Running `module` is refused with the message that names the stale module it meets.
void ExpectRefusedRun(TRCPUModule& module, const AnsiString& stale)
{
  std::unique_ptr<TDedaSuspendState> slot;
  try {
    module.Execute(0, slot);
    ADD_FAILURE() << "ran";
  } catch (const EDedaException& error) {
    EXPECT_EQ(error.Message(),
              "Script module " + stale + " must be compiled again: a module it imports was removed or replaced.");
  }
}

TEST(ScriptImports, ASharedModuleReplacedWhileAFileIsReadLeavesItsImporterAsItWasRead)
{
  ASSERT_EQ(ScriptModuleManager, nullptr);
  RunRegistrationProcs("RVCL");  // the classes a project file names
  // A project file whose module list names "Lib" twice, with "User" (typed from the first) between.
  const ModuleBuilder user = StringBorrower("User", "Lib");
  std::string file;
  {
    TDedaProjectManager fresh(nullptr);
    fresh.NewProject();
    TMemoryStream stream;
    fresh.SaveToStream(stream);
    file = StreamBytes(stream);
  }
  ASSERT_EQ(file[9], '\0') << "an empty module list";
  file = file.substr(0, 9) + ModuleList({StringOwner("Lib", "FIRST"), user, StringOwner("Lib", "SECOND")}) +
         file.substr(10);

  const uint32_t strings = LiveScriptStringCount();
  {
    TDedaProjectManager project(nullptr);
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    stream.SetPosition(0);
    project.LoadFromStream(stream);
    auto* loaded = dynamic_cast<TRCPUModule*>(project.ModuleManager()->FindModule("User"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->Stale());
    EXPECT_EQ(loaded->FindID("S"), nullptr);

    // Printing writes an execution copy, saving the project file: both write "User" as it was read.
    ASSERT_NE(project.CurrentReport, nullptr);
    EXPECT_TRUE(Holds(ExecutionCopy(project, project.CurrentReport), user.Bytes()));
    TMemoryStream saved;
    project.SaveToStream(saved);
    // The saved list holds the second "Lib" only: read again, "User" binds to it.
    TDedaProjectManager again(nullptr);
    saved.SetPosition(0);
    again.LoadFromStream(saved);
    auto* reread = dynamic_cast<TRCPUModule*>(again.ModuleManager()->FindModule("User"));
    ASSERT_NE(reread, nullptr);
    EXPECT_FALSE(reread->Stale());
    ASSERT_NE(reread->FindID("S"), nullptr);
    EXPECT_NE(reread->ImportModule(1)->FindID("SECOND"), nullptr);

    loaded->SetStringVar("S", "nowhere");
    EXPECT_EQ(loaded->GetStringVar("S"), "");
    ExpectRefusedRun(*loaded, "User");

    // A module read afterwards finds the stale one by its name; its code may not reach into it.
    ModuleBuilder caller("Caller");
    caller.Imports = {"User"};
    caller.Code = ScriptAsm().PushAddr(ScriptAsm::ModuleData(1, 0)).End().Finish();
    auto late = ReadModule(caller.Bytes(), nullptr, &project);
    ASSERT_EQ(late->ImportModule(1), loaded);
    ExpectRefusedRun(*late, "User");
    try {
      ReadModule(StringBorrower("Typed", "User").Bytes(), nullptr, &project);
      ADD_FAILURE() << "read a type of a stale module";
    } catch (const EReadError& error) {
      EXPECT_EQ(error.Message(), "Invalid script module: type reference into module User, which must be compiled again");
    }
  }
  EXPECT_EQ(LiveScriptStringCount(), strings);
}

TEST(ScriptImports, DeletingAReportWhoseModuleASiblingImportsLeavesTheSiblingStale)
{
  const uint32_t strings = LiveScriptStringCount();
  {
    TDedaProjectManager project(nullptr);
    project.NewProject();
    TDedaReport* other = project.CurrentReport;
    TDedaReport* report = project.NewReport();
    GiveModule(other, StringOwner("Other", "TEXT").Bytes());
    TRCPUModule* module = GiveModule(report, StringBorrower("Rep", "Other").Bytes());
    ASSERT_EQ(module->ImportModule(1), ItemModule(other)) << "a plain name finds a sibling's module";
    const std::string compiled = SaveModule(*module);

    // A run leaves strings in both the variable and the record member typed from "Other".
    InitScriptModuleData(&project);
    module->SetStringVar("S", "outer");
    StoreWord(module->GetData() + 4, NewScriptString("inner"));
    ASSERT_EQ(LiveScriptStringCount(), strings + 2);

    project.DeleteItem(other);
    EXPECT_TRUE(module->Stale());
    EXPECT_EQ(LiveScriptStringCount(), strings) << "released while their types existed";
    EXPECT_TRUE(project.CompileNeeded());

    // The next run, save and print of the project.
    InitScriptModuleData(&project);
    EXPECT_EQ(SaveModule(*module), compiled);
    EXPECT_TRUE(Holds(ExecutionCopy(project, report), compiled));
    TMemoryStream saved;
    project.SaveToStream(saved);
    ExpectRefusedRun(*module, "Rep");
  }
  EXPECT_EQ(LiveScriptStringCount(), strings);
}

TEST(ScriptImports, RecompilingFreesTheModulesThatOthersImportSafely)
{
  const uint32_t strings = LiveScriptStringCount();
  {
    TDedaProjectManager project(nullptr);
    project.NewProject();
    project.SetName("Project1");
    GiveModule(&project, StringOwner("Project1", "TEXT").Bytes());
    // A page's module and one of a shared module typed from the project's module, and one that
    // imports the page's: all of them go before the compiler is asked for.
    TDedaPage* page = project.CurrentReport->FirstPage();
    ASSERT_NE(page, nullptr);
    TRCPUModule* pageModule = GiveModule(page, StringBorrower("Page", "Project1").Bytes());
    ASSERT_NE(pageModule->ImportModule(1), nullptr);
    GiveModule(project.CurrentReport, StringBorrower("Rep", "Page").Bytes());
    ASSERT_NE(ItemModule(project.CurrentReport)->ImportModule(1), nullptr);
    InitScriptModuleData(&project);
    pageModule->SetStringVar("S", "kept until the page's module goes");
    ItemModule(project.CurrentReport)->SetStringVar("S", "and this one");

    std::vector<std::string> messages;
    auto saved = CompileStatusProc;
    CompileStatusProc = [&](TDedaCompileStatus* status) {
      if (status)
        messages.push_back(status->Message);
    };
    const bool compiled = project.CompileProject();
    CompileStatusProc = saved;
    EXPECT_FALSE(compiled);
    EXPECT_EQ(messages, std::vector<std::string>{"General Compiler Error - No script compiler is installed."});
    EXPECT_EQ(LiveScriptStringCount(), strings);
    EXPECT_FALSE(ItemModule(page)->Stale()) << "a fresh module";
  }
  EXPECT_EQ(LiveScriptStringCount(), strings);
}

TEST(ScriptImports, AnImportChainOfThousandsGoesStaleWhole)
{
  // Each module imports the one before; replacing the first makes every other one stale, each
  // from the drop of the one before it (deep enough to overflow the stack if done by recursion).
  const int length = 3000;
  std::vector<ModuleBuilder> chain{StringOwner("M0", "V")};
  for (int i = 1; i < length; ++i)
    chain.push_back(StringBorrower("M" + std::to_string(i), "M" + std::to_string(i - 1)));
  chain.push_back(StringOwner("M0", "W"));
  TDedaProjectManager project(nullptr);
  TMemoryStream list;
  const std::string bytes = ModuleList(chain);
  list.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  list.SetPosition(0);
  TStreamHelper reader(&list);
  project.ModuleManager()->ReadModules(&reader);
  auto* last = dynamic_cast<TRCPUModule*>(project.ModuleManager()->FindModule("M" + std::to_string(length - 1)));
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->Stale());
  EXPECT_EQ(last->FindID("S"), nullptr);
}

TEST(ScriptImports, ItemsImportingEachOtherByBothFormsReadSaveAndReadAgainToTheSameModules)
{
  RunRegistrationProcs("RVCL");  // the classes a project file names
  // A file holds the project's record first, then global pages, then reports. Each module takes
  // the modules read before it by their plain name, typed from them, and those read after it by
  // "+": the project's takes the page's and the report's by "+"; the page's the project's by name
  // and the report's by "+"; the report's the page's and the project's by name.
  ModuleBuilder project1 = StringOwner("Project1", "TEXT");
  project1.Imports = {"+Page1", "+Report1"};
  ModuleBuilder page1 = StringBorrower("Page1", "Project1");
  page1.Imports = {"Project1", "+Report1"};
  ModuleBuilder report1 = StringBorrower("Report1", "Page1");
  report1.Imports = {"Page1", "Project1"};

  auto save = [](TDedaProjectManager& project) {
    TMemoryStream stream;
    project.SaveToStream(stream);
    return StreamBytes(stream);
  };
  std::string first;
  {
    TDedaProjectManager project(nullptr);
    project.NewProject();
    project.SetName("Project1");
    auto* page = new TDedaPage(&project);
    page->SetName("Page1");
    page->SetParent(&project);
    GiveModule(&project, project1.Bytes());
    GiveModule(page, page1.Bytes());
    GiveModule(project.CurrentReport, report1.Bytes());
    // Each module is written as it was read.
    EXPECT_EQ(SaveModule(*ItemModule(page)), page1.Bytes());
    EXPECT_EQ(SaveModule(*ItemModule(project.CurrentReport)), report1.Bytes());
    first = save(project);
  }

  TDedaProjectManager project(nullptr);
  TMemoryStream stream;
  stream.WriteBuffer(first.data(), static_cast<int64_t>(first.size()));
  stream.SetPosition(0);
  project.LoadFromStream(stream);
  EXPECT_FALSE(project.CompileNeeded());
  ASSERT_EQ(project.GlobalPages().size(), 1u);
  ASSERT_NE(project.CurrentReport, nullptr);
  TRCPUModule* projectModule = ItemModule(&project);
  TRCPUModule* pageModule = ItemModule(project.GlobalPages()[0]);
  TRCPUModule* reportModule = ItemModule(project.CurrentReport);
  ASSERT_NE(projectModule, nullptr);
  ASSERT_NE(pageModule, nullptr);
  ASSERT_NE(reportModule, nullptr);
  EXPECT_EQ(projectModule->ImportModule(1), pageModule);
  EXPECT_EQ(projectModule->ImportModule(2), reportModule);
  EXPECT_EQ(pageModule->ImportModule(1), projectModule);
  EXPECT_EQ(pageModule->ImportModule(2), reportModule);
  EXPECT_EQ(reportModule->ImportModule(1), pageModule);
  EXPECT_EQ(reportModule->ImportModule(2), projectModule);
  EXPECT_NE(pageModule->FindID("S"), nullptr);
  EXPECT_NE(reportModule->FindID("S"), nullptr);
  EXPECT_EQ(SaveModule(*pageModule), page1.Bytes());
  EXPECT_EQ(SaveModule(*reportModule), report1.Bytes());
  EXPECT_EQ(save(project), first);
}

}  // namespace
}  // namespace ampwise::test
