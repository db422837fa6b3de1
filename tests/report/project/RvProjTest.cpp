// The project file: its header, items, module list and parameters, loading and saving through
// files, and the project manager's lookups and units.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Hooks.h"
#include "platform/core/SaveFile.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TempFolder.h"
#include "report/output/RpBase.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"
#include "report/project/RvSecurity.h"
#include "support/DedaTestClasses.h"
#include "support/TestDedaModule.h"

namespace ampwise {
namespace {

using test::TTempFolder;
using test::TTestControl;
using test::TTestModule;
using test::TTestModuleFactory;

// Returns the project's saved form as raw bytes, zero bytes included, so that the tests can
// compare whole files or change one byte by its offset.
std::string Save(TDedaProjectManager& project)
{
  TMemoryStream stream;
  project.SaveToStream(stream);
  return std::string(stream.Bytes());
}

void Load(TDedaProjectManager& project, const std::string& bytes)
{
  TMemoryStream stream;
  stream.WriteString(bytes);
  // Writing leaves the position behind the last byte; without the step back to 0 the project would
  // find nothing to read, not even the header.
  stream.SetPosition(0);
  project.LoadFromStream(stream);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
  // Opening the file this way replaces what it held, and the stream is closed when the function
  // returns, so a caller can read the bytes back at once.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::vector<std::string> Listing(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no set order; sorted names can be compared with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// A project with a report of two pages, a global page, controls that refer across pages,
// parameters and non-default settings.
void Populate(TDedaProjectManager& project)
{
  project.NewProject();
  TDedaReport* report = project.CurrentReport;
  report->Category = "Sales";
  report->Copies = 2;
  report->Duplex = pdVertical;
  TDedaPage* page1 = report->FirstPage();
  TDedaPage* page2 = report->NewPage();
  page2->SetOrientation(poLandScape);
  auto* global = new TDedaPage(&project);
  global->SetName("Cover");
  global->SetParent(&project);
  auto* text = new TTestControl(page1);
  text->SetName("Text1");
  text->SetParent(page1);
  text->Caption = "a \"quoted\" caption";
  auto* other = new TTestControl(page2);
  // The control on page1 has the same name, so the bare name does not identify the Buddy set
  // below: the stored reference has to tell the two pages apart.
  other->SetName("Text1");
  other->SetParent(page2);
  text->Buddy = other;
  TDedaComponentList pages;
  // The list runs against the order of the children, page2 before page1, so a reader that rebuilt
  // it from the child order would fail the test.
  pages.Add(page2);
  pages.Add(page1);
  report->SetPageList(&pages);
  project.SetUnitsFactor(25.4);
  // The value holds the quotes and the comma that the stored parameter text uses as its own marks,
  // and the next name holds an equals sign; all of them must come back as plain characters.
  project.SetParam("Title", "He said \"yes\", twice");
  project.SetParam("Empty=ish", "1");
}

TEST(ProjectFile, NewProjectHeaderAndRoundTrip)
{
  TDedaProjectManager project(nullptr);
  project.NewProject();
  EXPECT_EQ(project.FileName, "Project1.ddp");
  const std::string bytes = Save(project);
  // Four signature bytes, then the version as a little-endian 32-bit number, 45 9C 00 00 = 0x9C45
  // = 40005, then a byte 0. The length 9 is given because a string built from the literal alone
  // would end at the first zero byte.
  EXPECT_EQ(bytes.substr(0, 9), std::string("\x44\x44\x50\x1A\x45\x9C\x00\x00\x00", 9));

  TDedaProjectManager copy(nullptr);
  Load(copy, bytes);
  ASSERT_EQ(copy.Reports().size(), 1u);
  EXPECT_EQ(copy.CurrentReport, copy.Reports()[0]);
  EXPECT_EQ(copy.CurrentReport->Name(), "Report1");
  ASSERT_NE(copy.CurrentReport->FirstPage(), nullptr);
  EXPECT_EQ(copy.CurrentReport->FirstPage()->Name(), "Page1");
  EXPECT_EQ(copy.UnitsFactor(), 1.0);
  EXPECT_FALSE(copy.Modified());
  EXPECT_EQ(Save(copy), bytes) << "a project the writer wrote saves to the same bytes";
}

TEST(ProjectFile, EverythingRoundTrips)
{
  TDedaProjectManager project(nullptr);
  Populate(project);
  const std::string bytes = Save(project);
  TDedaProjectManager copy(nullptr);
  Load(copy, bytes);
  ASSERT_EQ(copy.Reports().size(), 1u);
  ASSERT_EQ(copy.GlobalPages().size(), 1u);
  TDedaReport* report = copy.Reports()[0];
  EXPECT_EQ(report->Category, "Sales");
  EXPECT_EQ(report->Copies, 2);
  EXPECT_EQ(report->Duplex, pdVertical);
  ASSERT_EQ(report->ChildCount(), 2);
  auto* page1 = static_cast<TDedaPage*>(report->GetChild(0));
  auto* page2 = static_cast<TDedaPage*>(report->GetChild(1));
  EXPECT_EQ(page2->Orientation(), poLandScape);
  ASSERT_NE(report->PageList(), nullptr);
  EXPECT_EQ(report->PageList()->Component(0), page2);
  EXPECT_EQ(report->PageList()->Component(1), page1);
  EXPECT_EQ(report->LoadedPages().size(), 2u);
  auto* text = dynamic_cast<TTestControl*>(page1->FindComponent("Text1"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Caption, "a \"quoted\" caption");
  EXPECT_EQ(text->Buddy, page2->FindComponent("Text1")) << "a reference to another page";
  // Populate sets only the factor 25.4 and no unit; unMM follows from the factor.
  EXPECT_EQ(copy.Units(), unMM);
  EXPECT_EQ(copy.GetParam("Title"), "He said \"yes\", twice");
  EXPECT_EQ(copy.Params()->Count(), 2);
  EXPECT_EQ(Save(copy), bytes);
}

TEST(ProjectFile, BadHeadersAndOwnPageEntries)
{
  TDedaProjectManager source(nullptr);
  source.NewProject();
  const std::string good = Save(source);
  struct Case {
    std::string bytes;
    const char* message;
  };
  std::string header = good;
  // Offset 8 is the byte after the four signature bytes and the four version bytes. The signature
  // stays good here, so this case gets past the format check and reaches the header code check.
  header[8] = 1;
  const Case cases[] = {{"DDQ" + good.substr(3), "Invalid Project Format"}, {header, "Invalid Project Header Code"}};
  for (const Case& c : cases) {
    TDedaProjectManager project(nullptr);
    try {
      Load(project, c.bytes);
      // Reached only when Load returns without an exception. One of another type is not caught
      // here and fails the test by itself.
      ADD_FAILURE() << c.message;
    } catch (const EDedaException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }

  // A report block whose own-page entry does not start with 0.
  TMemoryStream block;
  {
    TStreamHelper helper(&block);
    helper.WriteString("");
    helper.WriteVarInt(1);
    helper.WriteByte(1);
    helper.WriteString("Page1");
  }
  TDedaProjectManager project(nullptr);
  // The report's loader is called directly, so no file header is read that would set the version;
  // it has to be set by hand first.
  project.FileVersion = TDedaProjectManager::CurrentFileVersion;
  auto* report = new TDedaReport(&project);
  block.SetPosition(0);
  TStreamHelper helper(&block);
  try {
    report->LoadFromHelper(&helper);
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "TDedaProjectItem class not found");
  }
}

// A file as the writer's predecessors wrote it: version 40004, no module list.
std::string OldFile(const std::string& currentReportName)
{
  TDedaProjectManager project(nullptr);
  project.NewProject();
  TDedaReport* second = project.NewReport();
  second->SetName("Second");
  project.CurrentReportName = currentReportName;
  std::string bytes = Save(project);
  // 40004 is 0x9C44, so 0x44 goes to offset 4 and 0x9C to offset 5; offsets 6 and 7 are 0 in both
  // versions and stay as they are.
  bytes[4] = static_cast<char>(40004 & 0xFF);
  bytes[5] = static_cast<char>(40004 >> 8);
  // The module list of a project without shared modules is the one byte 0 after the header byte.
  EXPECT_EQ(bytes[9], '\0');
  // The check above must come first, since erasing a byte other than the empty list's count would
  // damage the file. If the byte stayed, a reader that expects no list in version 40004 would take
  // it for the start of the next part.
  bytes.erase(9, 1);
  return bytes;
}

TEST(ProjectFile, OldVersionAndCurrentReport)
{
  TDedaProjectManager project(nullptr);
  Load(project, OldFile("Second"));
  EXPECT_EQ(project.FileVersion, 40004);
  ASSERT_EQ(project.Reports().size(), 2u);
  EXPECT_EQ(project.CurrentReport->Name(), "Second");

  // The stored name has to match exactly, unlike the FindReport call in the lookup test below,
  // which finds Report1 by REPORT1.
  TDedaProjectManager caseOnly(nullptr);
  Load(caseOnly, OldFile("second"));
  EXPECT_EQ(caseOnly.CurrentReport, caseOnly.Reports()[0]) << "a name matching only in case activates the first";
}

// The manager's record comes before the data objects, so its reference to one waits for it; the
// program's manager sits in a container and has a name, a bare one has neither.
TEST(ProjectFile, ManagerReferenceToALaterDataObjectSurvives)
{
  for (const bool contained : {false, true}) {
    SCOPED_TRACE(contained ? "in a container" : "bare");
    // Declared before the managers and therefore destroyed after them, so neither container goes
    // away while a manager that it owns still exists.
    TComponent container(nullptr), copyContainer(nullptr);
    TDedaProjectManager project(contained ? &container : nullptr);
    TDedaProjectManager copy(contained ? &copyContainer : nullptr);
    if (contained) {
      project.SetName("ProjectManager");
      copy.SetName("ProjectManager");
    }
    project.NewProject();
    auto* security = new TDedaSimpleSecurity(&project);
    security->SetName("Sec1");
    security->SetParent(&project);
    project.SecurityControl = security;
    project.CurrentReport->SecurityControl = security;
    const std::string bytes = Save(project);
    Load(copy, bytes);
    ASSERT_EQ(copy.DataObjects().size(), 1u);
    EXPECT_EQ(copy.SecurityControl, copy.DataObjects()[0]);
    EXPECT_EQ(copy.Reports()[0]->SecurityControl, copy.DataObjects()[0]);
    // Counts the references still waiting for their target; 0 after the load means that none was
    // left unresolved.
    EXPECT_EQ(copy.ForwardRefCount(), 0);
    EXPECT_TRUE(Save(copy) == bytes) << "the reference is written again";
  }
}

TEST(ProjectFile, ProjectWithoutItemsSavesAndLoads)
{
  TDedaProjectManager project(nullptr);
  project.NewProject();
  // NewProject has made Report1 with its Page1; Clear takes them out again, so the saved project
  // has no report. After loading it CurrentReport is null, which callers have to allow for.
  project.Clear();
  const std::string bytes = Save(project);
  TDedaProjectManager copy(nullptr);
  EXPECT_NO_THROW(Load(copy, bytes));
  EXPECT_TRUE(copy.Reports().empty());
  EXPECT_EQ(copy.CurrentReport, nullptr);
}

TEST(ProjectManager, DeletingTheOnlyPageLeavesANewFirstPage)
{
  TDedaProjectManager project(nullptr);
  project.NewProject();
  TDedaReport* report = project.CurrentReport;
  // Deleting the page must also replace it: the report ends with one child again, and FirstPage
  // has to point at that child and not at the deleted page.
  project.DeleteItem(report->FirstPage());
  ASSERT_EQ(report->ChildCount(), 1);
  EXPECT_NE(report->FirstPage(), nullptr) << "a report with neither a page list nor a first page prints nothing";
  EXPECT_EQ(report->FirstPage(), report->GetChild(0));
}

TEST(ProjectManager, UnitsLookupsAndUniqueNames)
{
  TDedaProjectManager project(nullptr);
  struct Case {
    double factor;
    uint8_t units;
    double stored;
  };
  // 25.40005 is close enough to 25.4 to count as millimetres, yet it is stored unrounded. The rows
  // share one project, so their order matters: 0 and -1 are no usable factors, and the last two
  // rows expect the 10 that the third one set.
  const Case cases[] = {{25.4, unMM, 25.4}, {25.40005, unMM, 25.40005}, {10, unUser, 10}, {0, unUser, 10}, {-1, unUser, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    project.SetUnitsFactor(c.factor);
    EXPECT_EQ(project.Units(), c.units);
    EXPECT_EQ(project.UnitsFactor(), c.stored);
  }

  project.NewProject();
  TDedaReport* report = project.CurrentReport;
  auto* page3 = new TDedaPage(report);
  page3->SetName("Page3");
  // Page1 and Page3 are taken, so the lowest free number is 2, not the one after the highest.
  EXPECT_EQ(project.MakeUniqueName("Page", report, false), "Page2");
  EXPECT_EQ(project.MakeUniqueName("Total|DedaText", report, true), "Total");
  // The text before the bar is wanted as it stands, which works for Total above. Page1 is taken,
  // so the name is built from the part after the bar with the first free number. Page2 is still
  // free because the earlier call returned the name without reserving it.
  EXPECT_EQ(project.MakeUniqueName("Page1|Page", report, true), "Page2");

  auto* text = new TTestControl(report);
  text->SetName("Text1");
  // The control has the report as its owner but was given no parent, so the lookup goes by
  // ownership. An unknown report name in front of the dot gives null, even though a Text1 exists.
  EXPECT_EQ(project.FindDedaComponent("Report1.Text1", nullptr), text);
  EXPECT_EQ(project.FindDedaComponent("Nope.Text1", nullptr), nullptr);
  EXPECT_EQ(project.FindReport("REPORT1", false), report);
}

TEST(ProjectFile, LoadFromFileSaveToFileAndFaults)
{
  TTempFolder folder;
  // A file of 0 bytes is a new project.
  {
    TDedaProjectManager project(nullptr);
    project.FileName = folder.File("empty.ddp");
    WriteFile(project.FileName, "");
    project.LoadFromFile();
    // The name the empty file was loaded under is dropped in favour of the default one, just as
    // after NewProject.
    EXPECT_EQ(project.FileName, "Project1.ddp");
    ASSERT_EQ(project.Reports().size(), 1u);
    EXPECT_EQ(project.Reports()[0]->FirstPage()->Name(), "Page1");
  }

  const std::string path = folder.File("sales.ddp");
  TDedaProjectManager project(nullptr);
  Populate(project);
  project.FileName = path;
  project.SaveToFile();
  const std::string first = test::ReadWholeFile(path);
  project.SetParam("Title", "second");
  // This save finds the file of the first one and keeps its bytes under the same name with the
  // extension .~dd.
  project.SaveToFile();
  EXPECT_EQ(test::ReadWholeFile(folder.File("sales.~dd")), first) << "the previous file is kept";
  const std::string second = test::ReadWholeFile(path);
  TDedaProjectManager loaded(nullptr);
  loaded.FileName = path;
  loaded.LoadFromFile();
  EXPECT_EQ(loaded.GetParam("Title"), "second");
  EXPECT_TRUE(loaded.FileLoaded);

  // A fault in the project file's save raises and leaves the file and the project's state; one in
  // the backup's save is ignored.
  for (int which : {0, 1})
    for (TSaveStep step : {TSaveStep::Create, TSaveStep::Write, TSaveStep::Fsync, TSaveStep::Rename}) {
      SCOPED_TRACE(which * 10 + static_cast<int>(step));
      // Each save starts with a Create step, so the hook numbers the saves of one SaveToFile call
      // from 0: the backup is 0 and the project file is 1.
      int saves = -1;
      SetSaveFaultHook([&](TSaveStep at) {
        if (at == TSaveStep::Create)
          ++saves;
        // A result other than 0 makes the step fail. With which = 1 and step = Write, the backup
        // passes all its steps and the project file then fails while its bytes are written.
        return saves == which && at == step ? 5 : 0;
      });
      project.SetParam("Title", "third");
      // Set again in each round, so that the check after a failed save can tell whether the mark
      // was kept.
      project.SetModified(true);
      if (which == 1) {
        EXPECT_THROW(project.SaveToFile(), EFCreateError);
        EXPECT_EQ(test::ReadWholeFile(path), second);
        EXPECT_TRUE(project.Modified());
      } else {
        EXPECT_NO_THROW(project.SaveToFile());
        EXPECT_NE(test::ReadWholeFile(path), second);
        // The save went through and wrote the third title, so the old bytes are put back for the
        // comparisons of the next round. WriteFile uses a plain stream and does not pass through
        // the hook, which is still set.
        WriteFile(path, second);
      }
      // The hook holds references to `saves`, `which` and `step`, so it must be removed before
      // they go out of scope.
      SetSaveFaultHook({});
      // A temporary file left behind by a failed step would show up as a fourth name; the list
      // also shows that the earlier backup outlives a failed one.
      EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"empty.ddp", "sales.ddp", "sales.~dd"}));
    }
}

TEST(ProjectFile, ParamsThatBreakThePatternEndTheList)
{
  // "Params" holds one class-library string; its text is read pair by pair.
  auto paramsEntry = [](const std::string& text) {
    TMemoryStream data;
    {
      // The inner scope ends the writer before the size of `data` is taken, so bytes it might
      // still hold are counted too.
      TWriter writer(data);
      writer.WriteString(text);
    }
    TMemoryStream stream;
    TStreamHelper helper(&stream);
    // An entry is the property's name, the byte count of its value and then the value itself.
    helper.WriteString("Params");
    helper.WriteVarInt(static_cast<int32_t>(data.Size()));
    helper.WriteBuf(data.Memory(), data.Size());
    return std::string(stream.Bytes());
  };
  TDedaProjectManager source(nullptr);
  source.NewProject();
  std::string bytes = Save(source);
  // 0x13 is 19, the length of the class name, so the first part has 20 bytes. The zero after it is
  // the empty name of a manager that was never named, and the entries begin right behind the byte
  // 8.
  const std::string record = std::string("\x13TDedaProjectManager", 20) + std::string(1, '\0') + "\x08";
  const size_t at = bytes.find(record);
  ASSERT_NE(at, std::string::npos);
  // The first pair is complete. "b" is followed by a semicolon where a comma and a value belong,
  // so reading stops there and the well-formed pair "c" is not taken either: the count is 1.
  bytes.insert(at + record.size(), paramsEntry("\"a\",\"1\";\"b\";\"c\",\"2\";"));
  TDedaProjectManager project(nullptr);
  Load(project, bytes);
  EXPECT_EQ(project.GetParam("a"), "1");
  EXPECT_EQ(project.Params()->Count(), 1);
}

TEST(ModuleList, StoredModulesFilesBesideTheProgramAndNoRunTime)
{
  TTempFolder folder;
  SetProgramDirectoryForTesting(folder.Path());
  struct TReset {
    // Runs on every way out, a failed ASSERT included, and before `folder` is destroyed, so the
    // program directory does not stay set to a deleted folder.
    ~TReset() { ResetProgramDirectory(); }
  } reset;
  // Two shared modules in a file: "Shared" and "../x".
  auto file = [] {
    TTestModuleFactory factory;
    TDedaProjectManager project(nullptr);
    project.NewProject();
    TMemoryStream stream;
    TStreamHelper helper(&stream);
    helper.WriteBuf("DDP\x1A", 4);
    helper.Stream()->WriteI32(40005);
    helper.WriteByte(0);
    helper.WriteVarInt(2);
    for (const char* name : {"Shared", "../x"}) {
      helper.WriteString(name);
      helper.BeginWriteBlock();
      helper.WriteString(std::string("stored ") + name);
      helper.EndWriteBlock();
    }
    // The first 10 bytes of the saved project are its nine-byte header and the 0 of its empty
    // module list; the lines above have written their own header, a count of 2 and the two entries
    // in their place.
    const std::string rest = Save(project).substr(10);
    helper.WriteBuf(rest.data(), static_cast<int64_t>(rest.size()));
    return std::string(stream.Bytes());
  }();

  {
    // Without a script run time the entries keep their names and bytes.
    TDedaProjectManager project(nullptr);
    Load(project, file);
    ASSERT_EQ(project.ModuleManager()->Count(), 2);
    EXPECT_EQ(project.ModuleManager()->FindModule("Shared"), nullptr);
    // The stored blocks must be written back byte for byte, or opening and saving a project
    // without a run time would lose its modules.
    EXPECT_EQ(Save(project), file);
  }
  {
    // Declared before the project, so the factory outlives the modules the project holds.
    TTestModuleFactory factory;
    TDedaProjectManager project(nullptr);
    Load(project, file);
    auto* shared = dynamic_cast<TTestModule*>(project.ModuleManager()->FindModule("shared"));
    ASSERT_NE(shared, nullptr);
    // The block's content was written as a string, so the module receives its length byte as well:
    // "stored Shared" has 13 characters, 0x0D.
    EXPECT_EQ(shared->Bytes, std::string("\x0Dstored Shared"));
    try {
      project.ModuleManager()->LoadModule("../y");
      ADD_FAILURE();
    } catch (const EDedaException& e) {
      EXPECT_STREQ(e.what(), "Could not load module [../y]");
    }
  }
  // A module file beside the program wins, found ignoring case; its stored block is not read.
  WriteFile(folder.File("shared.rvc"), "from the file");
  // This is the file "../x" would lead to if only the last part of the name were used, so its text
  // would turn up below if such a lookup took place.
  WriteFile(folder.File("x.RVC"), "never read");
  std::string damaged = file;
  // Header, the count and the name "Shared" come before the first block's method byte.
  ASSERT_EQ(damaged.substr(10, 7), "\x06Shared");
  // Nine header bytes and one count byte put the name at offset 10; its length byte and six
  // letters end at 16, which makes 17 the method byte. The load has to step over the block without
  // unpacking it and still find the entry that follows.
  damaged[17] = 9;  // an unknown block method
  {
    TTestModuleFactory factory;
    TDedaProjectManager project(nullptr);
    Load(project, damaged);
    auto* shared = dynamic_cast<TTestModule*>(project.ModuleManager()->FindModule("Shared"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Bytes, "from the file");
    auto* other = dynamic_cast<TTestModule*>(project.ModuleManager()->FindModule("../x"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Bytes, std::string("\x0Bstored ../x")) << "a path is never looked up beside the program";
  }
}

TEST(ProjectFile, DataObjectEntriesNeedADataObjectClass)
{
  TDedaProjectManager source(nullptr);
  source.NewProject();
  // With the report gone, the entry appended below is the first item the loader meets after the
  // project's own data.
  source.Clear();
  std::string bytes = Save(source);
  TMemoryStream entry;
  {
    TStreamHelper helper(&entry);
    helper.WriteByte(6);
    helper.WriteString("Thing");
    helper.WriteString("TTestControl");
    helper.BeginWriteBlock();
    helper.EndWriteBlock();
  }
  TDedaProjectManager project(nullptr);
  try {
    // The loader goes on reading entries until the bytes end, so one added at the end is read as
    // part of the project. Its class exists but is no data object class, and it is refused with
    // the same message as an unknown one.
    Load(project, bytes + std::string(entry.Bytes()));
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TTestControl not found");
  }
}

TEST(ProjectManager, CompileProjectWithoutAndWithAModule)
{
  std::vector<std::string> statuses;
  auto saved = CompileStatusProc;
  CompileStatusProc = [&](TDedaCompileStatus* status) {
    statuses.push_back(status ? std::to_string(status->Status1) + " " + status->Message : "done");
  };
  struct TRestore {
    // A reference to `saved`, which is declared earlier and so still exists when the destructor
    // puts the old callback back. That has to happen before `statuses` is gone, since the test's
    // callback writes to it.
    decltype(saved)& Saved;
    ~TRestore() { CompileStatusProc = Saved; }
  } restore{saved};

  TDedaProjectManager project(nullptr);
  project.NewProject();
  project.SetCompileNeeded(true);
  {
    auto previous = std::move(CreateModuleProc);
    // A moved-from function object may hold anything, so it is emptied explicitly to stand for a
    // missing run time.
    CreateModuleProc = nullptr;
    EXPECT_FALSE(project.CompileProject());
    CreateModuleProc = std::move(previous);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"0 General Compiler Error - No script run time is installed."}));

  statuses.clear();
  // Made only after the block above has put CreateModuleProc back, as that assignment would
  // otherwise replace what the factory installs.
  TTestModuleFactory factory;
  TDedaReport* report = project.CurrentReport;
  TDedaPage* page = report->FirstPage();
  report->SetCompileNeeded(true);
  page->SetCompileNeeded(true);
  EXPECT_TRUE(project.CompileProject());
  EXPECT_FALSE(project.CompileNeeded());
  EXPECT_FALSE(report->CompileNeeded()) << "every item has the module of its source now";
  EXPECT_FALSE(page->CompileNeeded());
  EXPECT_EQ(statuses, (std::vector<std::string>{"done"}));
  ASSERT_EQ(factory.Made.size(), 3u) << "the project, its report and the report's page";
  // The order is part of the check: the source is built before it is compiled, and the events are
  // bound only after the second compile.
  EXPECT_EQ(factory.Made[0]->Calls,
            (std::vector<std::string>{"BuildSource", "Compile 1", "Compile 0", "BindEvents"}));

  statuses.clear();
  factory.Raise = true;
  // The successful compile cleared the marks, so one is set again to see whether it survives. The
  // exception raised in the module comes out as a status text and a false result, not as an
  // exception.
  page->SetCompileNeeded(true);
  EXPECT_FALSE(project.CompileProject());
  EXPECT_EQ(statuses, (std::vector<std::string>{"0 General Compiler Error - Stream read error"}));
  EXPECT_TRUE(page->CompileNeeded()) << "a failed compile leaves the marks";
}


TEST(FileNames, FilesFoundQuotedTextsAndNameParts)
{
  TTempFolder folder;
  WriteFile(folder.File("b.RVC"), "");
  WriteFile(folder.File("B.rvc"), "");
  std::filesystem::create_directory(folder.File("dir.rvc"));
  // Opening a FIFO for reading normally waits for a writer, so a lookup that took it for a module
  // file could hang the program.
  ASSERT_EQ(::mkfifo(folder.File("pipe.rvc").c_str(), 0600), 0);
  EXPECT_TRUE(FileExists(folder.File("b.RVC")));
  EXPECT_FALSE(FileExists(folder.File("dir.rvc"))) << "a folder is no file";
  EXPECT_FALSE(FileExists(folder.File("pipe.rvc"))) << "a FIFO is no file";
  // Both names match when case is ignored; 'B' (0x42) sorts before 'b' (0x62).
  EXPECT_EQ(FindFileIgnoringCase(folder.Path(), "b.rvc"), folder.File("B.rvc")) << "the first in byte order";
  EXPECT_EQ(FindFileIgnoringCase(folder.Path(), "b.RVC"), folder.File("b.RVC")) << "the exact name first";
  EXPECT_EQ(FindFileIgnoringCase(folder.Path(), "DIR.RVC"), "");
  EXPECT_EQ(FindFileIgnoringCase(folder.Path(), "PIPE.rvc"), "");

  // The call replaces all permission bits, which leaves the file without any write permission.
  std::filesystem::permissions(folder.File("b.RVC"), std::filesystem::perms::owner_read);
  EXPECT_TRUE(FileIsReadOnly(folder.File("b.RVC")));
  EXPECT_FALSE(FileIsReadOnly(folder.File("B.rvc")));

  // The dot in the folder name must not be taken for the start of an extension, which matters most
  // for the next path, whose file has none: there the new extension is appended.
  EXPECT_EQ(ChangeFileExt("/a.b/c.ddp", ".~dd"), "/a.b/c.~dd");
  EXPECT_EQ(ChangeFileExt("/a.b/c", ".$$$"), "/a.b/c.$$$");
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(ExtractFilePath("/a/c.ddp"), "/a/");
  EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");

  const AnsiString quoted = AnsiQuotedStr("say \"hi\"", '"');
  EXPECT_EQ(quoted, "\"say \"\"hi\"\"\"");
  size_t position = 0;
  EXPECT_EQ(AnsiExtractQuotedStr(quoted + ",", position, '"'), "say \"hi\"");
  // The eight characters become ten with the inner quotes doubled and twelve with the outer ones,
  // so the position stops at 12, on the comma, ready for the next part of a list.
  EXPECT_EQ(position, quoted.size());
}

}  // namespace
}  // namespace ampwise
