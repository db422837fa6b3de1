// The report project object: the project file name, opening from disk or from the embedded image,
// failed loads that keep the project as it was, closing, saving and the designer library's errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <string>
#include <vector>

#include "platform/core/ComponentStream.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TempFolder.h"
#include "report/output/RpDefine.h"
#include "report/project/RpDeda.h"
#include "report/project/RpUtils.h"
#include "report/project/RvProj.h"

namespace ampwise {
namespace {

using test::ReadWholeFile;
using test::TTempFolder;
using test::WriteWholeFile;

// A project file of `reports` reports written by the project manager.
std::string ProjectImage(int reports)
{
  TDedaProjectManager project(nullptr);
  project.NewProject();
  // NewProject already makes one report, so the loop starts at 1: for 3 it adds two. A count of 0
  // would still give one report.
  for (int i = 1; i < reports; ++i)
    project.NewReport();
  TMemoryStream stream;
  project.SaveToStream(stream);
  return std::string(stream.Bytes());
}

// Records the project's open and close events in the order they fire. The handlers capture this
// object, so it has to live for as long as the project can still fire one.
struct Events {
  std::vector<std::string> Fired;
  void Attach(TRvProject& p)
  {
    p.OnBeforeOpen = [this](TObject*) { Fired.push_back("BeforeOpen"); };
    p.OnAfterOpen = [this](TObject*) { Fired.push_back("AfterOpen"); };
    p.OnBeforeClose = [this](TObject*) { Fired.push_back("BeforeClose"); };
    p.OnAfterClose = [this](TObject*) { Fired.push_back("AfterClose"); };
  }
};

TEST(RvProject, ProjectFileGetsItsExtension)
{
  TRvProject project(nullptr);
  // A name gets ".ddp" when its last part has no dot. A trailing dot counts as an extension, a dot
  // in a folder name does not, and an empty name stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"Report", "Report.ddp"}, {"Report.", "Report."}, {"", ""}, {"/a.b/Report", "/a.b/Report"}, {"x.ddp", "x.ddp"}};
  for (const auto& [in, out] : cases) {
    project.SetProjectFile(in);
    EXPECT_EQ(project.ProjectFile(), out) << in;
  }
}

TEST(RvProject, OpenCloseAndMissingFile)
{
  TTempFolder folder;
  TRvProject project(nullptr);
  Events events;
  events.Attach(project);
  project.Close();
  EXPECT_TRUE(events.Fired.empty());

  const std::string missing = folder.Path() + "/Report.ddp";
  project.SetProjectFile(missing);
  try {
    project.Open();
    ADD_FAILURE() << "no error";
  } catch (const EDedaException& error) {
    EXPECT_EQ(error.Message(), "The following reporting project does not exist:\r\"" + missing + "\"");
  }
  EXPECT_FALSE(project.IsOpen());
  // Nothing written while closed.
  project.Save();
  EXPECT_FALSE(FileExists(missing));

  WriteWholeFile(missing, ProjectImage(1));
  // Forgets what the failed Open may have fired, so that the list holds the good one alone.
  events.Fired.clear();
  project.Open();
  // On an open project Open returns without loading again, shown by a single pair of events.
  project.Open();
  EXPECT_EQ(events.Fired, (std::vector<std::string>{"BeforeOpen", "AfterOpen"}));
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 1u);
  project.Close();
  EXPECT_EQ(events.Fired.back(), "AfterClose");
  EXPECT_FALSE(project.IsOpen());
}

TEST(RvProject, DamagedFileThenGoodOneHoldsExactlyTheGoodProject)
{
  TTempFolder folder;
  TRvProject project(nullptr);
  const std::string path = folder.Path() + "/Report.ddp";
  project.SetProjectFile(path);
  std::string damaged = ProjectImage(3);
  // Cutting a three-report image to two thirds makes the load fail. The later count of exactly 2
  // then shows that no report of the broken load is left over.
  damaged.resize(damaged.size() * 2 / 3);
  WriteWholeFile(path, damaged);
  EXPECT_ANY_THROW(project.Open());
  EXPECT_FALSE(project.IsOpen());
  WriteWholeFile(path, ProjectImage(2));
  project.Open();
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 2u);
  EXPECT_EQ(project.GetProjectManager()->Name(), "DedaProject");
}

TEST(RvProject, ProjectItSavedOpensAgain)
{
  // A project object saves its manager under the manager's name, "DedaProject"; reading that file
  // (or image) back must not meet the manager it replaces.
  TTempFolder folder;
  const std::string path = folder.Path() + "/Report.ddp";
  WriteWholeFile(path, ProjectImage(2));
  TRvProject project(nullptr);
  project.SetProjectFile(path);
  project.Open();
  project.Save();
  project.Close();
  project.Open();
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 2u);
  EXPECT_EQ(project.GetProjectManager()->Name(), "DedaProject");

  const std::string saved = ReadWholeFile(path);
  TDedaMemoryStream stream;
  // The stream gets a pointer and a length; the string is a named variable so that the bytes stay
  // valid through the reload.
  stream.SetPointer(saved.data(), static_cast<int64_t>(saved.size()));
  project.ReloadFromStream(stream);
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 2u);
  // A failed reload keeps the manager with its name.
  const std::string bad = "not a project";
  stream.SetPointer(bad.data(), static_cast<int64_t>(bad.size()));
  EXPECT_ANY_THROW(project.ReloadFromStream(stream));
  EXPECT_EQ(project.GetProjectManager()->Name(), "DedaProject");
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 2u);
}

TEST(RvProject, ReloadThatFailsKeepsTheProject)
{
  TTempFolder folder;
  TRvProject project(nullptr);
  project.SetProjectFile(folder.Path() + "/Report.ddp");
  WriteWholeFile(folder.Path() + "/Report.ddp", ProjectImage(2));
  project.Open();
  const std::string bad = "not a project";
  TDedaMemoryStream stream;
  stream.SetPointer(bad.data(), static_cast<int64_t>(bad.size()));
  EXPECT_ANY_THROW(project.ReloadFromStream(stream));
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 2u);
  EXPECT_TRUE(project.IsOpen());
  // A failing save callback shows its error and keeps the project.
  TScriptedMessageBox boxes;
  bool fired = false;
  project.OnDesignerSave = [&](TObject*) { fired = true; };
  // The project is handed over as the last argument because the callback is static. Errors end in
  // a message box here and do not reach the caller: one box for bytes that are no project, one for
  // a null pointer with size 5.
  TRvProject::DesignerSaveCallback(bad.data(), static_cast<int32_t>(bad.size()), &project);
  TRvProject::DesignerSaveCallback(nullptr, 5, &project);
  EXPECT_EQ(boxes.Shown().size(), 2u);
  EXPECT_FALSE(fired);
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 2u);
  const std::string good = ProjectImage(1);
  TRvProject::DesignerSaveCallback(good.data(), static_cast<int32_t>(good.size()), &project);
  EXPECT_TRUE(fired);
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 1u);
}

TEST(RvProject, EmbeddedProjectAndNewerDiskFile)
{
  TTempFolder folder;
  const std::string path = folder.Path() + "/Report.ddp";
  TRvProject project(nullptr);
  project.SetProjectFile(path);
  // The date is low enough that a file written now counts as newer. Until there is a file on disk,
  // Open takes the embedded image without asking.
  project.SetEmbeddedProject(ProjectImage(2), 1.0);
  TScriptedMessageBox boxes;
  project.Open();
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 2u);
  project.Close();

  WriteWholeFile(path, ProjectImage(1));
  // Yes loads the disk file with its 1 report, No the embedded image with 2. Closing at the end of
  // each pass makes the next Open load and ask again.
  for (TModalResult answer : {mrYes, mrNo}) {
    boxes.Answer(answer);
    project.Open();
    ASSERT_FALSE(boxes.Shown().empty());
    EXPECT_EQ(boxes.Shown().back().Text, "The report project stored in the executable is older than the disk file\r\"" +
                                             path + "\"\rDo you want to use the file on disk?");
    EXPECT_EQ(project.GetProjectManager()->Reports().size(), answer == mrYes ? 1u : 2u);
    project.Close();
  }
}

TEST(RvProject, ExecuteWithoutReportAndDesignerNotLoadable)
{
  TTempFolder folder;
  TRvProject project(nullptr);
  const std::string path = folder.Path() + "/Empty.ddp";
  {
    // Without NewProject the manager holds no report, which makes a file that opens but has
    // nothing to execute.
    TDedaProjectManager empty(nullptr);
    TMemoryStream stream;
    empty.SaveToStream(stream);
    WriteWholeFile(path, std::string(stream.Bytes()));
  }
  project.SetProjectFile(path);
  try {
    project.Execute();
    ADD_FAILURE() << "no error";
  } catch (const EDedaException& error) {
    EXPECT_EQ(error.Message(), "The report project holds no report.");
  }
  // Execute may have left the project open; closing it lets the last check speak for Design alone.
  project.Close();

  project.DLLFile = folder.Path() + "/DedaSolo.dll";
  // The file exists, so the error comes from loading it as a library and not from a missing path.
  WriteWholeFile(project.DLLFile, "not a library");
  try {
    project.Design();
    ADD_FAILURE() << "no error";
  } catch (const EReportPrinter& error) {
    EXPECT_EQ(error.Message(), "Error loading " + project.DLLFile);
  }
  EXPECT_FALSE(project.IsOpen());
}

TEST(RvProject, EmbeddedProjectWrittenAndReadWithItsForm)
{
  const std::string image = ProjectImage(2);
  TRvProject source(nullptr);
  source.SetName("RvProject");
  source.SetEmbeddedProject(image, 2.5);
  TMemoryStream stream;
  TWriter(stream).WriteRootComponent(&source);
  const std::string bytes(stream.Bytes());
  ASSERT_NE(bytes.find("DedaBlobNew"), std::string::npos);

  const auto read = [](const std::string& data, TRvProject& into) {
    TMemoryStream in;
    in.WriteString(data);
    in.SetPosition(0);
    TReader(in).ReadRootComponent(&into);
  };
  TRvProject copy(nullptr);
  read(bytes, copy);
  ASSERT_TRUE(copy.HasEmbeddedProject());
  EXPECT_EQ(copy.EmbeddedProject()->Bytes(), image);
  EXPECT_EQ(copy.EmbeddedDate(), 2.5);
  {
    // Made by class name, as a form's components are.
    TMemoryStream in;
    in.WriteString(bytes);
    in.SetPosition(0);
    // With no root given the reader creates the component from the class name in the stream; the
    // caller owns the result, held here by the unique_ptr.
    std::unique_ptr<TComponent> made(TReader(in).ReadRootComponent(nullptr));
    auto* byName = dynamic_cast<TRvProject*>(made.get());
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->EmbeddedProject()->Bytes(), image);
  }

  // The size inside the property beyond its data, and below 0.
  const size_t sizeAt = bytes.find("DedaBlobNew") + 11 + 1 + 4;
  // The name is 11 bytes long and the size starts 5 bytes behind it: with the name at 40 it is at
  // 56. The sizes tried are one byte more than there is, the largest signed 32-bit number, and a
  // pattern that reads as -1.
  for (uint32_t size : {uint32_t(image.size() + 1), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    std::string damaged = bytes;
    // Overwrites the four size bytes in place; the rest of the form stays as written, so the error
    // can come from the size alone.
    std::memcpy(damaged.data() + sizeAt, &size, 4);
    TRvProject target(nullptr);
    EXPECT_THROW(read(damaged, target), EReadError) << size;
    EXPECT_FALSE(target.HasEmbeddedProject());
  }
}

// A form of an older version: the embedded project as "DedaBlob".
class TOldRvProject : public TRvProject {
public:
  using TRvProject::TRvProject;
  std::string Image;
  void DefineProperties(TFiler* filer) override
  {
    // The base method is not called, so the new property is missing from what this class writes.
    // The reader is null because objects of this class are just written here.
    filer->DefineProperty(
        "DedaBlob", nullptr,
        [this](TWriter& writer) {
          // Size, then date, then the raw bytes: the order in which the reading side has to take
          // them.
          writer.WriteInteger(static_cast<int64_t>(Image.size()));
          writer.WriteFloat(3.25);
          writer.Stream().WriteString(Image);
        },
        true);
  }
};

TEST(RvProject, OldFormsEmbeddedProjectIsReadAndWrittenAnew)
{
  TOldRvProject old(nullptr);
  old.SetName("RvProject");
  old.Image = ProjectImage(2);
  TMemoryStream stream;
  TWriter(stream).WriteRootComponent(&old);
  stream.SetPosition(0);
  TRvProject project(nullptr);
  TReader(stream).ReadRootComponent(&project);
  ASSERT_TRUE(project.HasEmbeddedProject());
  EXPECT_EQ(project.EmbeddedProject()->Bytes(), old.Image);
  EXPECT_EQ(project.EmbeddedDate(), 3.25);
  TMemoryStream again;
  TWriter(again).WriteRootComponent(&project);
  const std::string bytes(again.Bytes());
  EXPECT_NE(bytes.find("DedaBlobNew"), std::string::npos);
  // Only the new property: "DedaBlob" appears once, as the start of "DedaBlobNew".
  EXPECT_EQ(bytes.find("DedaBlob"), bytes.find("DedaBlobNew"));
  // The search starts one past the first hit, so a second "DedaBlob" later in the form would be
  // found.
  EXPECT_EQ(bytes.find("DedaBlob", bytes.find("DedaBlob") + 1), std::string::npos);
}

// Runs Design with the stub library of `variant`; the stub's log comes back line by line.
struct TStubRun {
  // Declared before Log, whose initial value uses the folder's path.
  TTempFolder Folder;
  std::string Log = Folder.Path() + "/calls.log";
  // The stub is steered through environment variables. The destructor removes them again so that
  // they do not reach the next test.
  TStubRun() { ::setenv("DEDA_STUB_LOG", Log.c_str(), 1); }
  ~TStubRun()
  {
    ::unsetenv("DEDA_STUB_LOG");
    ::unsetenv("DEDA_STUB_IMAGE");
    ::unsetenv("DEDA_STUB_CALLBACK");
  }
  // Returns the calls logged since the last time and empties the log, so one run of Design can be
  // checked by itself. A last line without a line feed would be dropped.
  std::vector<std::string> Calls()
  {
    std::vector<std::string> lines;
    std::string line;
    for (char c : ReadWholeFile(Log)) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    WriteWholeFile(Log, "");
    return lines;
  }
};

TEST(RvProject, DesignerCallOrderReloadAndMend)
{
  TStubRun run;
  const std::string path = run.Folder.Path() + "/Report.ddp";
  WriteWholeFile(path, ProjectImage(1));
  WriteWholeFile(run.Log, "");
  TRvProject project(nullptr);
  project.SetProjectFile(path);
  project.DLLFile = std::string(AMPWISE_DEDA_STUB_DIR) + "/whole/DedaSolo.dll";
  std::vector<std::string> order;
  project.OnDesignerShow = [&](TObject*) { order.push_back("OnDesignerShow"); };

  // Not saved: no events given to the designer.
  EXPECT_FALSE(project.Design());
  // What is created last is freed first. DesignerSave is called here too; Design returns false
  // because no changed image comes back from it.
  EXPECT_EQ(run.Calls(), (std::vector<std::string>{"DedaCreate nil", "DesignerCreate nil nil nil", "DesignerLoad image",
                                                   "DesignerShow", "DesignerSave", "DesignerFree", "DedaFree"}));
  EXPECT_EQ(order, std::vector<std::string>{"OnDesignerShow"});

  // Saved: the project is the designer's image; the callback given with the save event.
  const std::string changed = run.Folder.Path() + "/changed.ddp";
  WriteWholeFile(changed, ProjectImage(3));
  ::setenv("DEDA_STUB_IMAGE", changed.c_str(), 1);
  ::setenv("DEDA_STUB_CALLBACK", "1", 1);
  int saves = 0;
  // Setting this handler is what turns the first two nil arguments of DesignerCreate into the
  // project and the save callback.
  project.OnDesignerSave = [&](TObject*) { ++saves; };
  EXPECT_TRUE(project.Design());
  EXPECT_EQ(run.Calls(), (std::vector<std::string>{"DedaCreate nil", "DesignerCreate project save nil",
                                                   "DesignerLoad image", "DesignerShow", "DesignerSave", "DesignerFree",
                                                   "DedaFree"}));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 3u);

  // A damaged image: the error passes on, the library is freed, project and file stay.
  const std::string fileBytes = ReadWholeFile(path);
  // The callback is turned off as well: it shows errors in a message box, whereas a bad image
  // fetched through DesignerSave makes Design throw.
  WriteWholeFile(changed, "damaged");
  ::unsetenv("DEDA_STUB_CALLBACK");
  EXPECT_ANY_THROW(project.Design());
  EXPECT_EQ(run.Calls().back(), "DedaFree");
  EXPECT_EQ(project.GetProjectManager()->Reports().size(), 3u);
  EXPECT_EQ(ReadWholeFile(path), fileBytes);
}

TEST(RvProject, DesignerWithoutAnEntryPointIsNotCalled)
{
  TStubRun run;
  const std::string path = run.Folder.Path() + "/Report.ddp";
  WriteWholeFile(path, ProjectImage(1));
  // Makes an empty log, since the stub is expected to write nothing and Calls still reads the
  // file.
  WriteWholeFile(run.Log, "");
  TRvProject project(nullptr);
  project.SetProjectFile(path);
  project.DLLFile = std::string(AMPWISE_DEDA_STUB_DIR) + "/noshow/DedaSolo.dll";
  try {
    project.Design();
    ADD_FAILURE() << "no error";
  } catch (const EReportPrinter& error) {
    EXPECT_EQ(error.Message(), "Error loading " + project.DLLFile + ": DesignerShow not found");
  }
  // The empty log shows that the entry points are looked up before the first of them is called;
  // otherwise DedaCreate would stand in it.
  EXPECT_TRUE(run.Calls().empty());
  EXPECT_FALSE(project.IsOpen());
}

}  // namespace
}  // namespace ampwise
