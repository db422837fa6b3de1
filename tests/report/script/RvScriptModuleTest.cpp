// Compiled modules: the stream header, fixups, imports and their binding, identifier lookup across
// modules, module variables, preparing the data for a report run, the project hooks and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RpUtils.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"
#include "tests/report/script/ScriptTestSupport.h"

namespace ampwise::test {
namespace {

// Byte strings are compared as hex text, so a failed check prints readable digits in place of raw
// control characters.
std::string Hex(const std::string& bytes)
{
  return ModuleBuilder::Hex(bytes);
}

// A module named `name` with one 4-byte variable `variable` and the given imports.
ModuleBuilder WithVariable(const std::string& name, const std::string& variable, std::vector<std::string> imports = {})
{
  ModuleBuilder b(name);
  b.Imports = std::move(imports);
  b.DataSize = 4;
  // Simple adds the type to the builder and hands back the reference to it, so the variable names
  // a type of its own module and needs no import.
  b.Var(variable, b.Simple(5), 0);
  return b;
}

TEST(ScriptModule, ServicesTheModuleStreamsRelyOn)
{
  TMemoryStream stream;
  // The length is passed explicitly because the data ends in a zero byte. The two bytes after the
  // lead byte are taken high byte first, so 0x01 0x00 gives 256.
  stream.WriteBuffer("\xC0\x01\x00", 3);
  stream.SetPosition(0);
  TStreamHelper helper(&stream);
  EXPECT_EQ(helper.ReadVarInt(), 256);
  // An odd code n stands for -(n + 1) / 2 and an even one for n / 2, so 3 gives -2 and 4 gives 2.
  EXPECT_EQ(ZigZagDecode(3), -2);
  EXPECT_EQ(ZigZagDecode(4), 2);
}

TEST(ScriptModule, NewModuleWritesItsHeaderAndFactoryDefaults)
{
  // The clock is pinned because a new module takes its creation time from it, and the bytes
  // compared below include that time. It is released again as soon as the module exists.
  SetNowForTesting(46000.5);
  TDedaProjectManager project(nullptr);
  auto* report = new TDedaReport(&project);
  std::unique_ptr<TDedaModule> made = CreateScriptModule(nullptr, report, report);
  ResetNow();
  // The factory returns the base type, so the cast also proves which class it created.
  auto* module = dynamic_cast<TRCPUModule*>(made.get());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->ProjectManager(), &project);
  EXPECT_EQ(module->OwnerItem(), report);
  EXPECT_EQ(module->StackSize(), 16384);

  const std::string bytes = SaveModule(*module);
  const double created = 46000.5;
  std::string time(8, '\0');
  std::memcpy(time.data(), &created, 8);
  // The header starts with a length byte and the seven letters of "Module1" (8 bytes), then the
  // format byte (1) and two two-byte fields (4). That makes 13 bytes, so the time begins at offset
  // 13.
  EXPECT_EQ(Hex(bytes.substr(0, 13)), "074d6f64756c6531" "1a" "6400" "0100");
  // The time is stored as the eight raw bytes of the double, in the machine's own byte order.
  EXPECT_EQ(bytes.substr(13, 8), time);
  ModuleBuilder expected;
  expected.Created = created;
  EXPECT_EQ(Hex(bytes), Hex(expected.Bytes()));
  DumpForDecoder("new-module", bytes, expected.Listing());
}

// Two streams that differ in nothing but the format byte must load alike and save to the same
// bytes, so the value read is not carried over into the saved stream.
TEST(ScriptModule, FormatByteIsIgnoredAndWrittenAs1A)
{
  ModuleBuilder b = WithVariable("Fmt", "V");
  b.Format = 0;
  const std::string zero = b.Bytes();
  b.Format = 0x1A;
  const std::string usual = b.Bytes();
  EXPECT_EQ(SaveModule(*ReadModule(zero)), usual);
  EXPECT_EQ(SaveModule(*ReadModule(usual)), usual);
}

// Names are compared without case, stored in upper case and kept sorted. Of the two showMessage
// entries the one at 10 stays and the one at 20 is dropped; BEEP comes first in the list although
// it was given last.
TEST(ScriptModule, FixupsKeepTheFirstOffsetPerNameAndWriteZeroSlots)
{
  ModuleBuilder b("Fix");
  b.Code = std::string(32, '\x5A');
  b.Fixups = {{"showMessage", 10}, {"SHOWMESSAGE", 20}, {"beep", 0}};
  auto module = ReadModule(b.Bytes());
  ASSERT_EQ(module->Fixups().size(), 2u);
  EXPECT_EQ(module->Fixups()[0].Name, "BEEP");
  EXPECT_EQ(module->Fixups()[1].Name, "SHOWMESSAGE");
  EXPECT_EQ(module->Fixups()[1].Offset, 10);

  const std::string written = SaveModule(*module);
  ModuleBuilder expected = b;
  expected.Fixups = {{"BEEP", 0}, {"SHOWMESSAGE", 10}};
  // Each kept fixup marks a four-byte slot in the code. Saving zeroes bytes 0 to 3 for BEEP and 10
  // to 13 for SHOWMESSAGE; bytes 20 to 23 stay as they were, since the second offset was dropped.
  expected.Code.replace(0, 4, 4, '\0');
  expected.Code.replace(10, 4, 4, '\0');
  EXPECT_EQ(Hex(written), Hex(expected.Bytes()));
  DumpForDecoder("fixups", written, expected.Listing());
  // The zeroing happens in the written copy alone: the code held by the loaded module must still
  // have its original bytes after a save.
  EXPECT_EQ(std::string(module->Code().begin(), module->Code().end()), b.Code);
}

// An import's number is its place in the list, counted from 1, and type references use that
// number. An entry that cannot be filled therefore has to stay as an empty one, or the later
// imports would shift.
TEST(ScriptModule, ImportsKeepTheirPositionsUntilBound)
{
  TestModuleManager manager;
  manager.Files["X"] = WithVariable("X", "XVAR").Bytes();
  TDedaProjectManager project(nullptr);
  auto* report = new TDedaReport(&project);
  auto* other = new TDedaReport(&project);
  GiveModule(report, ModuleBuilder("Rep").Bytes());
  GiveModule(other, ModuleBuilder("Other").Bytes());

  // The five entries cover each case: an empty name, an item's module, a shared module, an item
  // that does not exist, and an item named in another case.
  const ModuleBuilder b = WithVariable("Main", "V", {"", "+Rep", "X", "+Missing", "+other"});
  TRCPUModule* module = GiveModule(&project, b.Bytes());
  ASSERT_EQ(module->ImportCount(), 5);
  EXPECT_EQ(module->ImportModule(1), nullptr);
  // A name with "+" is an item's module and is left unfilled by the read. The plain name X at
  // position 3 is already loaded through the manager.
  EXPECT_EQ(module->ImportModule(2), nullptr);
  ASSERT_NE(module->ImportModule(3), nullptr);
  EXPECT_EQ(module->ImportModule(3)->Name(), "X");
  EXPECT_EQ(SaveModule(*module), b.Bytes()) << "unbound imports keep their names";

  // Binding looks up the waiting "+" names among the project's items. "+other" finds the module
  // named Other, while "+Missing" finds nothing and stops being pending, so its name is lost.
  module->BindImports();
  EXPECT_EQ(module->ImportModule(2), ItemModule(report));
  EXPECT_EQ(module->ImportModule(4), nullptr);
  EXPECT_EQ(module->ImportModule(5), ItemModule(other));
  EXPECT_TRUE(module->PendingImports().empty());
  EXPECT_THROW(module->ImportModule(6), EListError);
  EXPECT_EQ(module->IndexOfImport(ItemModule(other)), 5);
  // Number 0 means the module itself, which is why imports are counted from 1.
  EXPECT_EQ(module->IndexOfImport(module), 0);

  // Bound, an item's module is written with "+", a shared one plainly, a missing one empty.
  ModuleBuilder expected = b;
  expected.Imports = {"", "+Rep", "X", "", "+Other"};
  const std::string written = SaveModule(*module);
  EXPECT_EQ(Hex(written), Hex(expected.Bytes()));
  DumpForDecoder("imports", written, expected.Listing());

  // Unlike a failed binding, dropping removes the entry and closes the gap: X moves from position
  // 3 to 2.
  module->DropImport(ItemModule(report), 0);
  EXPECT_EQ(module->ImportCount(), 4);
  EXPECT_EQ(module->ImportModule(2)->Name(), "X");
  // With a null module and 0 nothing is removed, so empty entries survive. They go only when the
  // second argument names one of them, as 1 does below.
  module->DropImport(static_cast<TRCPUModule*>(nullptr), 0);
  EXPECT_EQ(module->ImportCount(), 4);
  module->DropImport(static_cast<TRCPUModule*>(nullptr), 1);  // the first empty entry
  EXPECT_EQ(module->ImportCount(), 3);
  EXPECT_EQ(module->ImportModule(1)->Name(), "X");
}

TEST(ScriptModule, ATypeReferenceThroughAnImportNeedsAFilledEntry)
{
  TestModuleManager manager;
  ModuleBuilder shared("Lib");
  shared.Simple(8);
  manager.Files["Lib"] = shared.Bytes();
  TDedaProjectManager project(nullptr);

  ModuleBuilder b("Main");
  b.Imports = {"Lib"};
  // The ten bytes match the extended type taken from Lib; a smaller data area would make the read
  // fail on the variable and not reach the case meant here.
  b.DataSize = 10;
  // The reference means type 1 of import 1, so the import must be resolved before the identifiers
  // are read.
  b.Var("E", TypeRef{1, 1}, 0);
  auto module = ReadModule(b.Bytes(), nullptr, &project);
  auto* variable = dynamic_cast<TVarID*>(module->FindID("E"));
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->Type()->OwnerModule()->Name(), "Lib");
  const std::string written = SaveModule(*module);
  EXPECT_EQ(written, b.Bytes());
  DumpForDecoder("type-through-import", written, b.Listing());

  // The same name with "+" waits for BindImports, which runs after the read. Entry 1 is still
  // empty when the variable's type is resolved, so the read must fail instead of leaving a
  // variable without a type.
  b.Imports = {"+Lib"};
  try {
    ReadModule(b.Bytes(), nullptr, &project);
    ADD_FAILURE() << "read";
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message(), "Invalid script module: type reference through empty import 1");
  }
}

TEST(ScriptModule, FindIDSearchesImportsByTheRules)
{
  TestModuleManager manager;
  ModuleBuilder c("C");
  c.DataSize = 8;
  // C holds both a plain name and one that contains a dot, the second reusing the module's own
  // type 1. The lookup from A below should reach the dotted one.
  c.Var("DEEP", c.Simple(5), 0).Var("C.DEEP", TypeRef{0, 1}, 4);
  manager.Files["C"] = c.Bytes();
  manager.Files["B"] = WithVariable("B", "NEAR", {"C"}).Bytes();
  TDedaProjectManager project(nullptr);
  auto module = ReadModule(WithVariable("A", "OWN", {"B"}).Bytes(), nullptr, &project);
  ASSERT_EQ(module->ImportCount(), 1);

  EXPECT_EQ(module->FindID("own")->Module(), 0);
  TBaseID* near = module->FindID("near");
  ASSERT_NE(near, nullptr);
  // The identifier belongs to B, but the module number it reports is B's position in A's import
  // list, so it is meaningful relative to the module that was asked.
  EXPECT_EQ(near->Module(), 1);
  EXPECT_EQ(dynamic_cast<TVarID*>(near)->AddressModule, 1);
  EXPECT_EQ(module->FindID("deep"), nullptr) << "an import's import only with a dotted name";
  EXPECT_EQ(module->ImportCount(), 1);

  // This lookup changes the module: C, so far reachable only through B, is appended to A's imports
  // as number 2, so that the result has a module number. Code that holds an import count across
  // FindID must allow for this.
  TBaseID* deep = module->FindID("c.deep");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(module->ImportCount(), 2);
  EXPECT_EQ(module->ImportModule(2)->Name(), "C");
  EXPECT_EQ(deep->Module(), 2);
  EXPECT_EQ(module->FindID("x.nothing"), nullptr);
}

TEST(ScriptModule, VariablesByName)
{
  ModuleBuilder b("Vars");
  const TypeRef string = b.Simple(11);
  const TypeRef pointer = b.Simple(12);
  const TypeRef extended = b.Simple(8);
  // S takes bytes 0 to 3, P bytes 4 to 7 and E bytes 8 to 17, so 20 bytes hold them all.
  b.DataSize = 20;
  b.Var("S", string, 0).Var("P", pointer, 4).Var("E", extended, 8);
  IdSpec type;
  // This identifier names a type, not a variable. Reading it as a string gives an empty result and
  // writing to it changes nothing, with no string left allocated.
  type.Kind = 1;
  type.Name = "TSTRING";
  type.Type = string;
  b.Id(type);
  auto module = ReadModule(b.Bytes());

  const uint32_t strings = LiveScriptStringCount();
  module->SetStringVar("s", "hello");
  EXPECT_EQ(module->GetStringVar("S"), "hello");
  module->SetStringVar("S", "again");
  // The second assignment must release "hello": one variable accounts for one live string however
  // often it is set.
  EXPECT_EQ(LiveScriptStringCount(), strings + 1);
  EXPECT_EQ(module->GetStringVar("TSTRING"), "");
  module->SetStringVar("TSTRING", "ignored");
  EXPECT_EQ(LiveScriptStringCount(), strings + 1);

  TComponent component(nullptr);
  module->SetPointerVar("P", &component);
  EXPECT_EQ(module->GetPointerVar("p"), &component);
  EXPECT_EQ(module->GetPointerVar("NOPE"), nullptr);

  const long double third = 1.0L / 3.0L;
  module->SetFloatVar("E", third);
  const long double back = module->GetFloatVar("E");
  // Ten bytes are compared and not the whole long double, because its remaining storage bytes are
  // padding with no defined content.
  EXPECT_EQ(std::memcmp(&back, &third, 10), 0) << "all ten bytes kept";
  // A third has no exact double, so this shows that the value did not pass through a double on its
  // way in or out.
  EXPECT_NE(static_cast<long double>(static_cast<double>(third)), back);

  // After the data area shrinks, a variable that no longer fits is no variable.
  module->SetDataSize(8);
  // S at offset 0 would still fit in eight bytes, yet its string is gone too: resizing starts with
  // fresh data and keeps no old values.
  EXPECT_EQ(LiveScriptStringCount(), strings) << "the old data's strings are released";
  // E would need bytes 8 to 17 of an eight-byte area, so the write is dropped and the read gives
  // zero. Neither one throws.
  module->SetFloatVar("E", 2.0L);
  EXPECT_EQ(module->GetFloatVar("E"), 0.0L);
}

TEST(ScriptModule, InitModuleDataReleasesStringsAndBindsComponents)
{
  TDedaProjectManager project(nullptr);
  project.SetName("Project1");
  auto* report = new TDedaReport(&project);
  report->SetName("Report1");

  ModuleBuilder b("Project1");
  const TypeRef string = b.Simple(11);
  const TypeRef pointer = b.Simple(12);
  TypeSpec record;
  record.Form = 3;
  // The record is two string slots, eight bytes in all. With R at 4, member A lies at 4 and B at
  // 8, which is where the strings are stored by hand below.
  record.Members = {{"A", 0, string}, {"B", 0, string}};
  const TypeRef recordRef = b.AddType(record);
  TypeSpec klass;
  klass.Form = 5;
  klass.Members = {{"INNER", 0, string}, {"MORE", 0, string}};
  klass.InstanceSize = 8;
  const TypeRef classRef = b.AddType(klass);
  b.DataSize = 24;
  b.Var("S", string, 0).Var("R", recordRef, 4).Var("PROJECT1", pointer, 12).Var("REPORT1", pointer, 16);
  b.Var("OBJ", classRef, 20);
  TRCPUModule* module = GiveModule(&project, b.Bytes());

  const uint32_t strings = LiveScriptStringCount();
  module->SetStringVar("S", "one");
  uint8_t* data = module->GetData();
  StoreWord(data + 4, NewScriptString("two"));
  StoreWord(data + 8, NewScriptString("three"));
  // OBJ is of a class type, so its slot is treated as a reference to an instance. The string put
  // there is a marker that must not be released, unlike those in the record.
  const uint32_t reference = NewScriptString("a class value is a reference, not released");
  StoreWord(data + 20, reference);
  ASSERT_EQ(LiveScriptStringCount(), strings + 4);

  // Of the four strings, the one in S and the two in the record are released and the marker
  // survives. All slots are cleared, then the pointer variables named after the project and its
  // report are filled with those objects.
  InitScriptModuleData(&project);
  EXPECT_EQ(LiveScriptStringCount(), strings + 1);
  EXPECT_EQ(module->GetStringVar("S"), "");
  EXPECT_EQ(module->GetPointerVar("Project1"), &project);
  EXPECT_EQ(module->GetPointerVar("Report1"), report);
  EXPECT_EQ(LoadWord(module->GetData() + 20), 0u);
  // The slot that held this reference was zeroed without releasing it, so the test has to give it
  // back itself for the count to balance.
  ReleaseScriptString(reference);
  EXPECT_EQ(LiveScriptStringCount(), strings);

  // An item without a module, and the data of a report's module, zero-filled on every run.
  GiveModule(report, WithVariable("Report1", "N").Bytes());
  StoreWord(ItemModule(report)->GetData(), 77);
  InitScriptModuleData(report);
  EXPECT_EQ(LoadWord(ItemModule(report)->GetData()), 0u);
}

TEST(ScriptModule, ModulePropertyIsReadThroughTheFactory)
{
  RunRegistrationProcs("RVCL");
  TDedaProjectManager project(nullptr);
  auto* report = new TDedaPage(&project);
  report->SetName("Page1");
  GiveModule(report, WithVariable("Page1", "N").Bytes());
  TMemoryStream stream;
  {
    // The helper's scope ends before the stream is rewound, so whatever it does on destruction
    // cannot move the position afterwards.
    TStreamHelper helper(&stream);
    report->SaveToHelper(&helper);  // the "Module" property through the module's SaveToStream
  }
  stream.SetPosition(0);
  TDedaProjectManager copy(nullptr);
  auto* read = new TDedaPage(&copy);
  {
    TStreamHelper helper(&stream);
    read->LoadFromHelper(&helper);
  }
  ASSERT_NE(ItemModule(read), nullptr);
  EXPECT_EQ(ItemModule(read)->Name(), "Page1");
  EXPECT_EQ(ItemModule(read)->OwnerItem(), read);
  // A module that came with the page counts as its compiled script, so loading must not ask for
  // another compile.
  EXPECT_FALSE(read->CompileNeeded());
}

TEST(ScriptModule, SharedImportsThatFindNothingLeaveAnEmptyEntry)
{
  // Without a project, and for a name that is no plain file name, nothing is looked for; the
  // later imports keep their numbers.
  TDedaProjectManager project(nullptr);
  {
    auto module = ReadModule(WithVariable("A", "V", {"Lib", "+Item"}).Bytes());
    EXPECT_EQ(module->ImportCount(), 2);
    // The pending entry carries its position, 2, so a later binding can put the module in the
    // right place although the first entry is empty.
    EXPECT_EQ(module->PendingImports().at(0).first, 2);
  }
  TestModuleManager manager;
  manager.Files["Lib"] = ModuleBuilder("Lib").Bytes();
  auto module = ReadModule(WithVariable("A", "V", {"../Lib", ".", "Lib"}).Bytes(), nullptr, &project);
  ASSERT_EQ(module->ImportCount(), 3);
  EXPECT_EQ(module->ImportModule(1), nullptr);
  EXPECT_EQ(module->ImportModule(2), nullptr);
  EXPECT_EQ(module->ImportModule(3)->Name(), "Lib");
  // "../Lib" and "." are turned down before the manager is asked, so a name with a path in it
  // never becomes a file lookup.
  EXPECT_EQ(manager.Asked, std::vector<AnsiString>{"Lib"});

  // A shared module the manager cannot find ends the read with its file error.
  EXPECT_THROW(ReadModule(WithVariable("A", "V", {"Nope"}).Bytes(), nullptr, &project), EFOpenError);
}

TEST(ScriptModule, SharedImportsComeFromTheProjectsModuleFiles)
{
  // The process id in the folder name keeps test runs that overlap from sharing files.
  const auto folder = std::filesystem::temp_directory_path() / ("rvc-shared-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "LIB.RVC", std::ios::binary) << WithVariable("Lib", "LIBVAR").Bytes();
  SetProgramDirectoryForTesting(folder.string());
  {
    TDedaProjectManager project(nullptr);
    // The import says "lib", the file is LIB.RVC and the stream inside says "Lib": the file is
    // found without regard to case, and the module's name comes from its stream.
    auto module = ReadModule(WithVariable("A", "V", {"lib"}).Bytes(), nullptr, &project);
    ASSERT_NE(module->ImportModule(1), nullptr);
    EXPECT_EQ(module->ImportModule(1)->Name(), "Lib");
    EXPECT_EQ(module->FindID("libvar")->Module(), 1);
    EXPECT_ANY_THROW(ReadModule(WithVariable("B", "V", {"Missing"}).Bytes(), nullptr, &project));
  }
  ResetProgramDirectory();
  std::filesystem::remove_all(folder);
}

TEST(ScriptModule, CircularSharedImportsEndTheRead)
{
  TestModuleManager manager;
  manager.Files["A"] = WithVariable("A", "V", {"B"}).Bytes();
  manager.Files["B"] = WithVariable("B", "W", {"A"}).Bytes();
  TDedaProjectManager project(nullptr);
  try {
    // Loading A starts B, which asks for A again while A is still being read. That second request
    // must end the whole load, or the two would recurse without end. Afterwards neither half-read
    // module may remain in the manager's list.
    manager.LoadSharedModule(&project, "A");
    ADD_FAILURE() << "loaded";
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message(), "Circular import of script module A");
  }
  EXPECT_TRUE(manager.Shared.empty());
}

TEST(ScriptModule, FreeingAModuleAsksTheManagerToDropIt)
{
  TestModuleManager manager;
  manager.Files["Lib"] = ModuleBuilder("Lib").Bytes();
  manager.Files["User"] = WithVariable("User", "V", {"Lib"}).Bytes();
  TDedaProjectManager project(nullptr);
  TRCPUModule* user = manager.LoadSharedModule(&project, "User");
  ASSERT_EQ(user->ImportCount(), 1);
  // Lib is first in the list because it was finished while User was still being read. The pointer
  // is moved out and its slot erased before the reset, so the destructor, which calls back into
  // the manager, does not run in the middle of a change to the list.
  auto lib = std::move(manager.Shared.front());
  manager.Shared.erase(manager.Shared.begin());
  lib.reset();
  EXPECT_EQ(manager.Drops, 2) << "Lib's, then User's, which lost its import";
  EXPECT_EQ(user->ImportCount(), 0);
  // User's code was compiled against an import that is now gone, so the module is marked stale and
  // no longer counts as usable as it stands.
  EXPECT_TRUE(user->Stale());
}

// The program installs no module manager of its own: a module that the project frees leaves the
// imports of the project's other modules through the project's module manager.
TEST(ScriptModule, AModuleFreedByTheProjectLeavesTheOtherModulesImports)
{
  ASSERT_EQ(ScriptModuleManager, nullptr);
  TDedaProjectManager project(nullptr);
  // A module list naming "Lib" twice with "User" (importing the first "Lib") in between: the
  // second block replaces and frees the first.
  TMemoryStream list;
  {
    TStreamHelper helper(&list);
    helper.WriteVarInt(3);
    // Each entry is a name followed by a block holding the module stream. User lies between the
    // two Libs so that it is bound to the first one at the moment the second replaces it.
    for (const ModuleBuilder& module : {WithVariable("Lib", "V"), WithVariable("User", "W", {"Lib"}),
                                        WithVariable("Lib", "V2")}) {
      helper.WriteString(module.Name);
      helper.BeginWriteBlock();
      const std::string bytes = module.Bytes();
      helper.WriteBuf(bytes.data(), static_cast<int64_t>(bytes.size()));
      helper.EndWriteBlock();
    }
  }
  list.SetPosition(0);
  TStreamHelper reader(&list);
  project.ModuleManager()->ReadModules(&reader);
  ASSERT_EQ(project.ModuleManager()->Count(), 2);
  auto* user = dynamic_cast<TRCPUModule*>(project.ModuleManager()->FindModule("User"));
  ASSERT_NE(user, nullptr);
  // The import is removed and not pointed at the new Lib, which may have other contents under the
  // same name.
  EXPECT_EQ(user->ImportCount(), 0);
  TMemoryStream saved;
  TStreamHelper writer(&saved);
  project.ModuleManager()->WriteModules(&writer);  // read the freed module before
  EXPECT_GT(saved.Size(), 0);

  // An item's module freed by deleting the item leaves a sibling's imports too.
  TDedaReport* report = project.NewReport();
  TDedaReport* other = project.NewReport();
  GiveModule(other, WithVariable("Other", "D").Bytes());
  TRCPUModule* reportModule = GiveModule(report, WithVariable("Rep", "R", {"+Other"}).Bytes());
  // A "+" import is empty until bound, so without this call there would be no link for the
  // deletion to break.
  reportModule->BindImports();
  ASSERT_NE(reportModule->ImportModule(1), nullptr);
  project.DeleteItem(other);
  EXPECT_EQ(reportModule->ImportCount(), 0);
  // Stale: written as it was compiled, against the import it named.
  EXPECT_EQ(SaveModule(*reportModule), WithVariable("Rep", "R", {"+Other"}).Bytes());
}

TEST(ScriptModule, CreateFromFileFindsTheFileIgnoringCase)
{
  const auto folder = std::filesystem::temp_directory_path() / ("rvc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    // The names in this test differ only in case, so it needs a file system that tells them apart.
    // Each stream holds a different module name, which shows which file was opened.
    std::ofstream(folder / "Shared.RVC", std::ios::binary) << ModuleBuilder("Shared").Bytes();
    std::ofstream(folder / "shared.rVc", std::ios::binary) << ModuleBuilder("Later").Bytes();
  }
  auto module = TRCPUModule::CreateFromFile((folder / "shared").string(), nullptr);
  // "S" (0x53) sorts before "s" (0x73), so Shared.RVC wins over shared.rVc. Once the exact name
  // shared.rvc exists, it is preferred to both.
  EXPECT_EQ(module->Name(), "Shared") << "the first match in byte order";
  std::ofstream(folder / "shared.rvc", std::ios::binary) << ModuleBuilder("Exact").Bytes();
  EXPECT_EQ(TRCPUModule::CreateFromFile((folder / "shared").string(), nullptr)->Name(), "Exact");
  EXPECT_THROW(TRCPUModule::CreateFromFile((folder / "none").string(), nullptr), EFOpenError);
  std::filesystem::remove_all(folder);
}

struct BadModule {
  const char* Name;
  // Applied to a fresh builder for each case, so one case cannot affect the next.
  std::function<void(ModuleBuilder&)> Change;
  const char* Message;  // nullptr for an EListError
};

TEST(ScriptModule, BadInputIsRejectedWithAClearError)
{
  const BadModule cases[] = {
      {"identifier kind", [](ModuleBuilder& b) { b.Ids.push_back(IdSpec{.Kind = 9, .Name = "X"}); },
       "Invalid script module: identifier kind 9"},
      {"type form", [](ModuleBuilder& b) { b.AddType(TypeSpec{.Form = 6}); }, "Invalid script module: type form 6"},
      {"member kind",
       [](ModuleBuilder& b) {
         b.AddType(TypeSpec{.Form = 3, .Members = {MemberSpec{.Name = "M", .Kind = 4}}});
       },
       "Invalid script module: member kind 4"},
      {"fixup outside the code",
       [](ModuleBuilder& b) {
         b.Code = std::string(1024, '\0');
         // The four-byte slot would cover 1022 to 1025, while the code ends at 1023. Checking the
         // start offset alone would let it through.
         b.Fixups = {{"showMessage", 1022}};
       },
       "Invalid script module: fixup SHOWMESSAGE at 1022"},
      {"data size", [](ModuleBuilder& b) { b.DataSize = 33554432; }, "Invalid script module: data size 33554432"},
      {"stack size", [](ModuleBuilder& b) { b.StackSize = 0x1FFFFFFF; }, "Invalid script module: stack size 536870911"},
      {"variable outside the data",
       [](ModuleBuilder& b) {
         b.DataSize = 6;
         // The variable starts inside the data, but its four bytes end at 8 and the data at 6.
         b.Var("V", b.Simple(5), 4);
       },
       "Invalid script module: variable V at 4"},
      {"type through an empty import",
       [](ModuleBuilder& b) {
         b.Imports = {"A", ""};
         b.Var("V", TypeRef{2, 1}, 0);
       },
       "Invalid script module: type reference through empty import 2"},
      {"type beyond the imports", [](ModuleBuilder& b) { b.Var("V", TypeRef{3, 1}, 0); }, nullptr},
      {"type beyond the types", [](ModuleBuilder& b) { b.Var("V", TypeRef{0, 1}, 0); }, nullptr},
      {"array too large",
       [](ModuleBuilder& b) {
         // 536870912 elements of ten bytes make 5368709120, which does not fit in 32 bits. The
         // full number in the message shows that the size is worked out in a wider type and does
         // not wrap round to a small one.
         b.AddType(TypeSpec{.Form = 2, .Dimensions = {{0, 0x1FFFFFFF, {}}}, .Element = b.Simple(8)});
       },
       "Invalid script module: type size 5368709120"},
      {"array with high below low - 1",
       [](ModuleBuilder& b) {
         // 2 - 5 + 1 gives -2 elements, and the message shows that count without the element size.
         // A high bound of low - 1 would give 0, an empty array.
         b.AddType(TypeSpec{.Form = 2, .Dimensions = {{5, 2, {}}}, .Element = b.Simple(5)});
       },
       "Invalid script module: type size -2"},
      {"string of two bytes", [](ModuleBuilder& b) { b.Simple(11, 2); }, "Invalid script module: string type size 2"},
      {"nesting beyond 64",
       [](ModuleBuilder& b) {
         TypeRef inner = b.Simple(5);
         // The simple type is level 1 and each wrap adds one, so 64 wraps give 65. The bounds 0 to
         // 0 keep every array at one element, so the size check cannot fire first.
         for (int i = 0; i < 64; ++i)
           inner = b.AddType(TypeSpec{.Form = 2, .Dimensions = {{0, 0, {}}}, .Element = inner});
       },
       "Invalid script module: type nesting 65"},
  };
  TDedaProjectManager project(nullptr);
  for (const BadModule& bad : cases) {
    ModuleBuilder b("Bad");
    bad.Change(b);
    SCOPED_TRACE(bad.Name);
    try {
      // No project is passed, so the named imports in these cases stay empty and no file is looked
      // for.
      ReadModule(b.Bytes());
      ADD_FAILURE() << "read";
    } catch (const EListError& error) {
      EXPECT_EQ(bad.Message, nullptr) << error.Message();
      // Only the start of the text is compared, because the index in the brackets differs from
      // case to case.
      EXPECT_EQ(error.Message().rfind("List index out of bounds (", 0), 0u);
    } catch (const EReadError& error) {
      ASSERT_NE(bad.Message, nullptr) << error.Message();
      EXPECT_EQ(error.Message(), bad.Message);
    }
  }

  // Counts far beyond what is left, truncations at every length: "Stream read error".
  const std::string header = ModuleBuilder("Big").Bytes().substr(0, 17);
  // Lengths are given explicitly because a leading zero byte would otherwise end the literal. The
  // zeros are empty sections that lead the read to the count under test.
  const std::string hugeCounts[] = {
      header + std::string("\xDF\xFF\xFF\xFF", 4),                  // imports
      header + std::string("\x00\xDF\xFF\xFF\xFF", 5),              // types
      header + std::string("\x00\x00\xDF\xFF\xFF\xFF", 6),          // identifiers
      header + std::string("\x00\x00\x00\x00\xDF\xFF\xFF\xFF", 8),  // code size beyond the limit
      header + std::string("\x00\x00\x00\x00\x10\x00", 6),          // code beyond the stream
  };
  for (const std::string& bytes : hugeCounts) {
    SCOPED_TRACE(Hex(bytes));
    EXPECT_THROW(ReadModule(bytes, nullptr, &project), EReadError);
  }
  ModuleBuilder full = [] {
    ModuleBuilder b("Full");
    b.Imports = {""};
    b.Simple(5);
    b.DataSize = 4;
    b.Var("V", TypeRef{0, 1}, 0);
    b.Code = "abcd";
    // The slot covers the four bytes of code exactly, the smallest code that can hold a fixup.
    b.Fixups = {{"F", 0}};
    return b;
  }();
  const std::string bytes = full.Bytes();
  // Starts with an empty stream and stops one byte short of the full one. As the builder fills
  // each section, the cuts fall inside every part of the format, and the last byte must prove to
  // be needed too.
  for (size_t keep = 0; keep < bytes.size(); ++keep) {
    try {
      ReadModule(bytes.substr(0, keep), nullptr, &project);
      ADD_FAILURE() << "read " << keep;
    } catch (const EReadError& error) {
      EXPECT_EQ(error.Message(), "Stream read error") << keep;
    }
  }
  // The uncut stream must load, which shows that the failures above came from the cuts and not
  // from the contents.
  EXPECT_NO_THROW(ReadModule(bytes, nullptr, &project));
}

}  // namespace
}  // namespace ampwise::test
