// TRvSystem without windows: the order of the window steps, the destinations, the temporary
// snapshot, re-entry, and the settings objects.
#include <gtest/gtest.h>

#include "SystemFixtures.h"
#include "platform/core/ComponentStream.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/TypInfo.h"
#include "report/output/RpBaseTestReport.h"
#include "report/render/RpRenderText.h"

namespace ampwise {
namespace {

using test::PageTexts;
using test::ReadWholeFile;
using test::StreamBytes;
using test::TempSnapshots;

using RpSystem = test::SystemTest;

// Every step of the three window handlers as "<handler><mode>".
struct StepLog {
  // Letter and mode number are simply appended, so "S0S1T0" means setup with modes 0 and 1, then
  // status with mode 0. A test clears it between runs.
  std::string Steps;
  // The handlers capture this log, so it must live as long as the system may still call them. They
  // leave the form reference untouched, so a step creates no window and only leaves its mark.
  void Install(TRvSystem& system)
  {
    system.OverrideSetup = [this](TRvSystem*, TOverrideMode mode, TForm*&) { Steps += "S" + std::to_string(mode); };
    system.OverrideStatus = [this](TRvSystem*, TOverrideMode mode, TForm*&) { Steps += "T" + std::to_string(mode); };
    system.OverridePreview = [this](TRvSystem*, TOverrideMode mode, TForm*&) { Steps += "P" + std::to_string(mode); };
  }
};

TEST_F(RpSystem, WindowStepsRunInOrderAndAlwaysEndWithMode3)
{
  auto system = MakeSystem();
  system->SystemSetups |= ssAllowSetup;
  StepLog log;
  log.Install(*system);
  system->Execute();
  // Setup finishes before status begins, and the preview comes last. The status handler gets no
  // mode 2, unlike the other two.
  EXPECT_EQ(log.Steps, "S0S1S2S3T0T1T3P0P1P2P3");
  EXPECT_FALSE(system->Aborted());
  EXPECT_EQ(system->CurrentWriter(), nullptr);

  // A failing report: the status window is still freed, the caller gets the error, aborted stays.
  log.Steps.clear();
  system->OnPrint = [](TObject*) { throw Exception("broken report"); };
  EXPECT_THROW(system->Execute(), Exception);
  // There are no P steps, since a failed run does not reach the preview.
  EXPECT_EQ(log.Steps, "S0S1S2S3T0T1T3");
  EXPECT_TRUE(system->Aborted());
  EXPECT_EQ(system->CurrentWriter(), nullptr);

  // Cancel in the setup step: nothing is generated.
  log.Steps.clear();
  bool printed = false;
  system->OnPrint = [&](TObject*) { printed = true; };
  system->OverrideSetup = [&](TRvSystem* s, TOverrideMode mode, TForm*&) {
    log.Steps += "S" + std::to_string(mode);
    // The cancel comes in mode 1, yet setup still gets its modes 2 and 3; only the status and
    // preview steps are left out.
    if (mode == 1)
      s->SetAborted(true);
  };
  system->Execute();
  EXPECT_EQ(log.Steps, "S0S1S2S3");
  EXPECT_FALSE(printed);
}

TEST_F(RpSystem, DefaultHandlersAreInstalledOnFirstUseAndDoNothingWithoutTheWindows)
{
  auto system = MakeSystem();
  system->SystemSetups |= ssAllowSetup;
  // Empty before the first run. Execute fills in the handlers the application has not set, as the
  // checks after it show.
  EXPECT_FALSE(system->OverrideSetup);
  system->Execute();
  EXPECT_TRUE(system->OverrideSetup);
  EXPECT_TRUE(system->OverrideStatus);
  EXPECT_TRUE(system->OverridePreview);
  EXPECT_FALSE(system->Aborted());
  // The snapshot is still in the filer's stream after the run, so the pages can be read without
  // any window.
  EXPECT_EQ(PageTexts(*system->SystemFiler()->Stream()), (std::vector<std::string>{"page1", "page2", "page3"}));
}

TEST_F(RpSystem, SnapshotFileEqualsWhatThePreviewPlays)
{
  auto system = MakeSystem();
  std::string previewed;
  system->OverridePreview = [&](TRvSystem* s, TOverrideMode mode, TForm*&) {
    // Copied while the preview step is active, when the run's snapshot is available, and compared
    // after a second run has written its file.
    if (mode == 1)
      previewed = StreamBytes(*s->RunSnapshotStream());
  };
  system->Execute();
  ASSERT_FALSE(previewed.empty());

  system->DefaultDest = rdFile;
  // With native output off and no renderer set, the file destination writes the snapshot itself.
  system->SetDoNativeOutput(false);
  system->SetOutputFileName(Temp.File("out.ndr"));
  bool previewShown = false;
  system->OverridePreview = [&](TRvSystem*, TOverrideMode, TForm*&) { previewShown = true; };
  system->Execute();
  EXPECT_FALSE(previewShown);
  // The page texts are compared and not the bytes, since the two snapshots come from separate
  // runs.
  EXPECT_EQ(PageTexts(ReadWholeFile(Temp.File("out.ndr"))), PageTexts(previewed));
  EXPECT_TRUE(Backend->Jobs().empty());
}

TEST_F(RpSystem, ExportWritesWhatTheExporterWrites)
{
  auto system = MakeSystem();
  TRvRenderText text(nullptr);
  system->DefaultDest = rdFile;
  system->SetFileRenderer(&text);
  system->SetOutputFileName(Temp.File("out.txt"));
  system->Execute();

  TRvRenderText again(nullptr);
  TStream* snapshot = system->SystemFiler()->Stream();
  // The run's own export has already read this stream, so it is rewound before it is rendered a
  // second time.
  snapshot->SetPosition(0);
  again.RenderToFile(snapshot, Temp.File("again.txt"));
  const std::string written = ReadWholeFile(Temp.File("out.txt"));
  // Without this check two empty files would pass as equal.
  EXPECT_NE(written.find("page3"), std::string::npos);
  EXPECT_EQ(written, ReadWholeFile(Temp.File("again.txt")));
}

TEST_F(RpSystem, PrinterDriverOutputIsAJobToTheFile)
{
  auto system = MakeSystem();
  system->DefaultDest = rdFile;
  // The native flag is left at its default and no renderer is set, which sends the output through
  // the printer driver. The file name travels with the job.
  system->SetOutputFileName(Temp.File("out.prn"));
  system->Execute();
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  EXPECT_EQ(Backend->Jobs()[0].OutputFile, Temp.File("out.prn"));
  EXPECT_EQ(Backend->Jobs()[0].Pages.size(), 3u);
  EXPECT_TRUE(Backend->Jobs()[0].Ended);
}

TEST_F(RpSystem, CopiesThePrinterCannotMakeArePrintedOneJobEach)
{
  struct Case {
    int MaxCopies;
    size_t Jobs;
    int CopiesPerJob;
  };
  // Three copies of a two-page report. A printer limited to 1 copy gets three jobs of one copy
  // each, and one that can make 99 gets a single job asking for 3.
  for (const Case& c : {Case{1, 3, 1}, Case{99, 1, 3}}) {
    SCOPED_TRACE(c.MaxCopies);
    SetMaxCopies(c.MaxCopies);
    // Both cases record into the same backend, so only the jobs added from here on are counted.
    const size_t before = Backend->Jobs().size();
    auto system = MakeSystem(2);
    system->DefaultDest = rdPrinter;
    system->SystemPrinter()->Copies = 3;
    system->Execute();
    ASSERT_EQ(Backend->Jobs().size() - before, c.Jobs);
    for (size_t i = before; i < Backend->Jobs().size(); ++i) {
      const TRecordedJob& job = Backend->Jobs()[i];
      EXPECT_EQ(job.Pages.size(), 2u);
      // dmCopies counts only if DM_COPIES is set in dmFields; without the flag the job stands for
      // one copy.
      EXPECT_EQ((job.DevMode.dmFields & DM_COPIES) ? job.DevMode.dmCopies : 1, c.CopiesPerJob);
    }
  }
}

TEST_F(RpSystem, TemporarySnapshotIsRemovedWhateverTheDestination)
{
  TRvRenderText text(nullptr);
  struct Case {
    const char* Name;
    TReportDest Dest;
    bool Renderer;
    bool Native;
    TSystemOptions Extra;
  };
  // The cases cover each way out of a run. For rdFile a renderer means an export, the native flag
  // means driver output, and neither of them means a snapshot file.
  for (const Case& c : {Case{"preview", rdPreview, false, false, 0}, Case{"printer", rdPrinter, false, false, 0},
                        Case{"export", rdFile, true, false, 0}, Case{"driver", rdFile, false, true, 0},
                        Case{"snapshot file", rdFile, false, false, soUseFiler}}) {
    SCOPED_TRACE(c.Name);
    auto system = MakeSystem();
    system->SystemFiler()->StreamMode = smTempFile;
    system->SystemOptions |= c.Extra;
    system->DefaultDest = c.Dest;
    system->SetFileRenderer(c.Renderer ? &text : nullptr);
    system->SetDoNativeOutput(c.Native);
    system->SetOutputFileName(Temp.File(std::string("out-") + c.Name + ".out"));
    std::vector<std::string> previewed;
    system->OverridePreview = [&](TRvSystem* s, TOverrideMode mode, TForm*&) {
      if (mode == 1) {
        // The temporary file can be opened by name only during the run, so its pages are read here
        // and counted after Execute.
        TFileStream file(s->RunSnapshotFile(), fmOpenRead);
        previewed = PageTexts(file);
      }
    };
    system->Execute();
    EXPECT_TRUE(TempSnapshots(Temp.Path()).empty());
    if (c.Dest == rdPreview) {
      EXPECT_EQ(previewed.size(), 3u);
    }
    // The driver case is left out because its output goes to the printer backend as a job.
    if (c.Dest == rdFile && !c.Native) {
      EXPECT_TRUE(std::filesystem::exists(Temp.File(std::string("out-") + c.Name + ".out")));
    }
  }

  // Also after an abort and after an error.
  for (bool fail : {false, true}) {
    auto system = MakeSystem();
    system->SystemFiler()->StreamMode = smTempFile;
    system->OnPrint = [fail](TObject* sender) {
      auto& report = *static_cast<TBaseReport*>(sender);
      // Something is printed first, so that the run breaks off after output has begun.
      report.PrintLn("text");
      if (fail)
        throw Exception("broken");
      report.Abort();
    };
    // An abort ends Execute quietly, while an error from the report reaches the caller. Both must
    // leave Aborted set and no temporary file.
    if (fail)
      EXPECT_THROW(system->Execute(), Exception);
    else
      system->Execute();
    EXPECT_TRUE(system->Aborted());
    EXPECT_TRUE(TempSnapshots(Temp.Path()).empty());
  }
}

TEST_F(RpSystem, DeletedTemporarySnapshotIsNotPlayedAgain)
{
  auto system = MakeSystem(2);
  system->SystemFiler()->StreamMode = smTempFile;
  system->DefaultDest = rdPrinter;
  system->Execute();
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  EXPECT_TRUE(TempSnapshots(Temp.Path()).empty());
  // The name is cleared along with the file, so that a later run has no stale name to open.
  EXPECT_EQ(system->SystemFiler()->FileName, "");

  // A run without generation finds no snapshot instead of a file that is gone.
  system->SystemOptions |= soNoGenerate;
  try {
    system->Execute();
    // FAIL leaves the test with a return and not with an exception, so the catch below cannot
    // mistake it for the expected error.
    FAIL() << "no report";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No report has been generated.");
  }
  EXPECT_EQ(Backend->Jobs().size(), 1u);
}

TEST_F(RpSystem, UsersSnapshotFileSurvivesAndLaterRunsPlayTheirOwnSnapshot)
{
  // A snapshot file written with soUseFiler: the user's file stays.
  auto system = MakeSystem(2);
  system->SystemFiler()->StreamMode = smTempFile;
  // With this option the snapshot goes to the file the user named, even in smTempFile mode, and
  // the removal of temporary snapshots must leave that file alone.
  system->SystemOptions |= soUseFiler;
  system->DefaultDest = rdFile;
  system->SetDoNativeOutput(false);
  system->SetOutputFileName(Temp.File("mine.ndr"));
  system->Execute();
  ASSERT_TRUE(std::filesystem::exists(Temp.File("mine.ndr")));
  EXPECT_EQ(PageTexts(ReadWholeFile(Temp.File("mine.ndr"))).size(), 2u);

  // The next run goes to memory and the preview: it shows the new report, not the old file.
  system->SystemFiler()->StreamMode = smMemory;
  system->DefaultDest = rdPreview;
  // Four pages now against two in the old file, so the page counts below tell which snapshot was
  // played.
  PrintPages(*system, 4);
  std::vector<std::string> previewed;
  system->OverridePreview = [&](TRvSystem* s, TOverrideMode mode, TForm*&) {
    if (mode == 1) {
      // A run in memory has no snapshot file; a name here would be left over from the run before.
      EXPECT_TRUE(s->RunSnapshotFile().empty());
      previewed = PageTexts(*s->RunSnapshotStream());
    }
  };
  system->Execute();
  EXPECT_EQ(previewed.size(), 4u);

  // And the printer prints the new report too.
  system->DefaultDest = rdPrinter;
  system->Execute();
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  EXPECT_EQ(Backend->Jobs()[0].Pages.size(), 4u);
  EXPECT_TRUE(std::filesystem::exists(Temp.File("mine.ndr")));
}

TEST_F(RpSystem, ExecuteDuringARunIsRefusedAndChangesNothing)
{
  auto system = MakeSystem(2);
  std::string refusal;
  system->OnPrint = [&](TObject* sender) {
    auto& report = *static_cast<TBaseReport*>(sender);
    report.PrintLn("outer");
    try {
      // The destination is changed before the refused call, while the outer run is under way. That
      // run must keep the preview it started with, which is why no job may exist at the end.
      system->DefaultDest = rdPrinter;
      system->Execute();
    } catch (const Exception& e) {
      // Caught inside the print handler, so the outer report goes on and prints its second page.
      refusal = e.Message();
    }
    report.NewPage();
    report.PrintLn("outer2");
  };
  std::vector<std::string> previewed;
  system->OverridePreview = [&](TRvSystem* s, TOverrideMode mode, TForm*&) {
    if (mode == 1)
      previewed = PageTexts(*s->RunSnapshotStream());
  };
  system->DefaultDest = rdPreview;
  system->Execute();
  EXPECT_EQ(refusal, "Invalid method call.  Report engine already printing.");
  EXPECT_EQ(previewed, (std::vector<std::string>{"outer", "outer2"}));
  EXPECT_TRUE(Backend->Jobs().empty());
  EXPECT_FALSE(system->Running());
}

TEST_F(RpSystem, WithoutGenerationTheOutputsPlayTheFilersStream)
{
  auto system = MakeSystem(2);
  system->SystemOptions |= soNoGenerate;
  system->DefaultDest = rdPrinter;
  try {
    system->Execute();
    FAIL() << "no report";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No report has been generated.");
  }

  // In this mode the snapshot has to come from a stream the application supplies. None is set yet,
  // so the run stops with an error that says so.
  system->SystemFiler()->StreamMode = smUser;
  TRvRenderText text(nullptr);
  system->DefaultDest = rdFile;
  system->SetFileRenderer(&text);
  system->SetOutputFileName(Temp.File("x.txt"));
  try {
    system->Execute();
    FAIL() << "no stream";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "StreamMode is smUser but Stream is nil");
  }

  // A stream the application supplies.
  TMemoryStream stream;
  const std::string bytes = test::PagedStream(2);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Handed over as it stands after writing, with the position at the end. Both pages are still
  // printed, so the caller need not rewind it.
  system->SetFilerStream(&stream);
  system->DefaultDest = rdPrinter;
  system->Execute();
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  EXPECT_EQ(Backend->Jobs()[0].Pages.size(), 2u);
  // The stream is declared after the system and so is destroyed before it; the system must let go
  // of it first.
  system->SetFilerStream(nullptr);
}

TEST_F(RpSystem, SettingsDefaultsLimitsAndRefusals)
{
  TRvSystem system(nullptr);
  EXPECT_EQ(system.SystemSetups, AllSystemSetups);
  EXPECT_EQ(system.SystemOptions, soShowStatus | soAllowPrintFromPreview | soPreviewModal);
  EXPECT_EQ(system.SystemPrinter()->StatusFormat, "Printing page %p");
  EXPECT_EQ(system.SystemPrinter()->Title, "Report Engine Report");
  EXPECT_EQ(system.SystemFiler()->StatusFormat, "Generating page %p");
  TSystemPreview& preview = *system.SystemPreview();
  // The zoom is held between 10 and 200: 5 is raised to 10, 500 is cut to 200, and 75 is stored as
  // given.
  for (auto [given, stored] : {std::pair{5.0, 10.0}, {500.0, 200.0}, {75.0, 75.0}}) {
    preview.SetZoomFactor(given);
    EXPECT_EQ(preview.ZoomFactor(), stored);
  }
  system.SystemPrinter()->SetTabShade(150);
  EXPECT_EQ(system.SystemPrinter()->TabShade(), 100);

  // Has to exist before the refused calls below, because they report through a message box and not
  // by an exception.
  TScriptedMessageBox boxes;
  // Shadows and monochrome exclude each other, and the one already in effect wins. With depth 2
  // monochrome stays false; once the depth is 0 it is accepted, and then a depth of 3 is refused
  // and stays 0.
  preview.SetShadowDepth(2);
  preview.SetMonochrome(true);
  EXPECT_FALSE(preview.Monochrome());
  preview.SetShadowDepth(0);
  preview.SetMonochrome(true);
  preview.SetShadowDepth(3);
  EXPECT_EQ(preview.ShadowDepth(), 0);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].Text, "Monochrome not allowed while shadows are in effect.\rChange ShadowDepth to 0 first");
  EXPECT_EQ(boxes.Shown()[1].Text, "Shadows not allowed while monochrome in effect.\rChange Monochrome to false first");
}

// The printer, preview and snapshot settings are published with the system: a component stream
// keeps them, an emptied title and status line included.
TEST_F(RpSystem, SettingsObjectsSurviveASaveAndLoad)
{
  TRvSystem saved(nullptr);
  saved.SetName("System1");
  saved.SystemPrinter()->Copies = 3;
  saved.SystemPrinter()->Orientation = poLandScape;
  saved.SystemPrinter()->SetUnits(unMM);
  // An empty text differs from the default here, "Report Engine Report". If the writer left it out
  // as nothing to save, loading would bring the default back.
  saved.SystemPrinter()->Title = "";
  saved.SystemPrinter()->StatusFormat = "";
  saved.SystemPreview()->SetZoomFactor(150);
  saved.SystemPreview()->SetMonochrome(true);
  saved.SystemFiler()->StreamMode = smTempFile;
  saved.SystemFiler()->StatusFormat = "";
  TMemoryStream stream;
  {
    // The block destroys the writer before the stream is read, so nothing can still be held back
    // in it.
    TWriter writer(stream);
    writer.WriteRootComponent(&saved);
  }
  // Writing has left the position at the end, and the reader has to start at the beginning.
  stream.SetPosition(0);
  TRvSystem loaded(nullptr);
  {
    TReader reader(stream);
    reader.ReadRootComponent(&loaded);
  }
  EXPECT_EQ(loaded.SystemPrinter()->Copies, 3);
  EXPECT_EQ(loaded.SystemPrinter()->Orientation, poLandScape);
  EXPECT_EQ(loaded.SystemPrinter()->Units(), unMM);
  EXPECT_EQ(loaded.SystemPrinter()->Title, "");
  EXPECT_EQ(loaded.SystemPrinter()->StatusFormat, "");
  EXPECT_EQ(loaded.SystemPreview()->ZoomFactor(), 150.0);
  EXPECT_TRUE(loaded.SystemPreview()->Monochrome());
  EXPECT_EQ(loaded.SystemFiler()->StreamMode, smTempFile);
  EXPECT_EQ(loaded.SystemFiler()->StatusFormat, "");

  // Assigned through the property, a settings object is copied into the system's own.
  TRvSystem copy(nullptr);
  SetObjectProp(&copy, GetPropInfo(&copy, "SystemPrinter"), saved.SystemPrinter());
  EXPECT_EQ(copy.SystemPrinter()->Copies, 3);
  // Different pointers show that the values were copied, so each system still has a settings
  // object of its own.
  EXPECT_NE(copy.SystemPrinter(), saved.SystemPrinter());
}

// The snapshot settings reach a snapshot writer; any other report takes only the formatting flag.
TEST_F(RpSystem, FilerSettingsGoToSnapshotWritersOnly)
{
  TSystemFiler filer;
  filer.IgnoreRPTF = true;
  filer.StatusFormat = "Generating %p";
  test::TTestReport report;
  // The report gets a format of its own, so that an overwrite with the filer's "Generating %p"
  // would be noticed.
  report.SetStatusFormat("Printing %p");
  EXPECT_NO_THROW(filer.CopyTo(report));
  EXPECT_TRUE(report.IgnoreRPTF());
  EXPECT_EQ(report.StatusFormat(), "Printing %p");
}

}  // namespace
}  // namespace ampwise
