// Report execution: the engines a report runs on, the page loop, the printer settings and the
// execution copy.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/core/Hooks.h"
#include "platform/core/KernelObjects.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/NdrListing.h"
#include "report/output/RpDevice.h"
#include "report/output/RpSystem.h"
#include "report/project/RvCsRptFixtures.h"
#include "report/project/RvDatabase.h"
#include "support/DedaTestClasses.h"

namespace ampwise {
namespace {

using test::TBandReport;
using test::TColumn;
using test::TRowsProvider;

const std::vector<TColumn> RowColumns = {{"No", true}, {"Grp", false}};

// Numbers the rows from 1, so Rows(2) gives {"1", "X"} and {"2", "X"}; the values stand in the
// order of RowColumns.
std::vector<std::vector<std::string>> Rows(int n)
{
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({std::to_string(i), "X"});
  return rows;
}

// A file that cannot be opened gives an empty string and no error, so a missing output shows up as
// missing pages.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two results can be compared byte for byte to see whether a run changed the project.
std::string SaveProject(TDedaProjectManager& project)
{
  TMemoryStream stream;
  project.SaveToStream(stream);
  return std::string(stream.Bytes());
}

// A page component that keeps its page unfinished for a number of prints.
class TCountdown : public TDedaComponent {
public:
  explicit TCountdown(TComponent* owner) : TDedaComponent(owner) {}
  // Prints left until the component counts as finished. The default 0 means finished from the
  // start, and a page printed again may take it below zero, which IsFinished accepts too.
  int Remaining = 0;
  bool IsFinished() override { return Remaining <= 0; }
  void PrintSelf(TBaseReport*) override { --Remaining; }
};

// The preview step of a report system made by the run itself: it reads the snapshot and the
// settings the system was made with.
class TPreviewKit : public TReportWindowKit {
public:
  // Copied while the preview step runs, so the test can read the pages after the run has ended.
  std::string Snapshot;
  TRvSystem* Seen = nullptr;
  int Shown = 0;
  // Setup and status do nothing, so no window opens and the run goes straight on to the preview.
  void SetupHandler(TRvSystem&, TOverrideMode, TForm*&) override {}
  void StatusHandler(TRvSystem&, TOverrideMode, TForm*&) override {}
  void PreviewHandler(TRvSystem& system, TOverrideMode mode, TForm*&) override
  {
    // The handler is called with other modes as well; returning here keeps Shown a count of the
    // mode 1 calls.
    if (mode != 1)
      return;
    ++Shown;
    Seen = &system;
    Snapshot = ReadFile(system.RunSnapshotFile());
    EXPECT_EQ(system.DefaultDest, rdPreview);
    EXPECT_EQ(system.TitleSetup, "Output Options");
    EXPECT_EQ(system.TitleStatus, "Report Status");
    EXPECT_EQ(system.TitlePreview, "Report Preview");
    EXPECT_TRUE(system.SystemSetups & ssAllowSetup);
    TSystemPreview& preview = *system.SystemPreview();
    EXPECT_EQ(preview.GridHoriz, 0);
    EXPECT_EQ(preview.GridVert, 0);
    EXPECT_EQ(preview.GridPen()->Color(), static_cast<TColor>(0x00FFFF00));
    EXPECT_EQ(preview.GridPen()->Style(), psSolid);
    EXPECT_EQ(preview.RulerType, TRulerType::rtNone);
    EXPECT_EQ(preview.MarginPercent, 2.5);
    EXPECT_EQ(preview.ShadowDepth(), 5);
    EXPECT_EQ(preview.ZoomInc, 10);
    EXPECT_EQ(preview.ZoomFactor(), 100);
    EXPECT_EQ(preview.FormState, wsNormal);
    EXPECT_FALSE(preview.Monochrome());
    EXPECT_EQ(system.SystemPrinter()->Orientation, poDefault);
    EXPECT_EQ(system.SystemFiler()->AccuracyMethod, amAppearance);
    EXPECT_EQ(system.SystemFiler()->StreamMode, smTempFile);
    // The test switches AlwaysGenerate on before the run, and this option bit is where the system
    // shows it.
    EXPECT_TRUE(system.SystemOptions & soUseFiler) << "the report generates always";
  }
};

// Gives each test a band run environment and a folder of its own for output files. TearDown undoes
// the steps of SetUp in reverse, so the environment goes last.
class ReportExecution : public testing::Test {
protected:
  void SetUp() override
  {
    // The process id in the names keeps test processes that run at the same time out of each
    // other's files.
    Environment = std::make_unique<test::TBandRunEnvironment>("rx" + std::to_string(getpid()) + "-");
    Folder = std::filesystem::temp_directory_path() / ("rx" + std::to_string(getpid()));
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override
  {
    std::filesystem::remove_all(Folder);
    Environment.reset();
  }

  // Pages of the snapshot a writer in memory gets from `act` (which runs the report on it).
  static std::string WriterPages(const std::function<void(TRvNDRWriter&)>& act)
  {
    // The stream is declared outside the inner block because it has to outlive the writer, and the
    // writer must be gone before the bytes are read.
    TMemoryStream stream;
    {
      TRvNDRWriter writer(nullptr);
      writer.SetStreamMode(smUser);
      writer.SetStream(&stream);
      act(writer);
    }
    const std::string bytes = test::StreamText(stream);
    // A run may print nothing, as with a report that has no page to start on; there is nothing to
    // dump then, but the summary is still made.
    if (!bytes.empty())
      test::DumpStream(bytes);
    return test::PageSummary(test::ReadPages(bytes));
  }

  std::unique_ptr<test::TBandRunEnvironment> Environment;
  std::filesystem::path Folder;
};

// The report of the first scenario: a data band D of 12 rows under a header that prints again on
// each page and above a footer.
struct THeaderReport {
  TBandReport R;
  TDedaDataView* View = nullptr;
  THeaderReport()
  {
    View = test::AddView(R.Project, "Rows", RowColumns);
    auto* d = R.AddBand<TDedaDataBand>("D");
    d->DataView = View;
    R.AddLabel(d, "No", View);
    TDedaBand* header = R.AddControlled("HDR", d, plBodyHeader);
    // Both bits are needed: poFirst puts the header above the first row, poNewPage repeats it at
    // the top of pages 2 and 3.
    header->BandStyle()->PrintOcc = BandSetBit(poFirst) | BandSetBit(poNewPage);
    R.AddLabel(header, "'HDR'");
    R.AddLabel(R.AddControlled("END", d, plBodyFooter), "'END'");
  }
};

// Runs one report in five ways and expects the same three pages: on a writer, inside the OnPrint
// of a running writer, on a report system, inside the OnPrint of a running system, and with no
// engine given. Five rows fit under a header, so 12 rows make pages of 5, 5 and 2, and the footer
// END follows row 12.
TEST_F(ReportExecution, EveryEnginePrintsTheSamePages)
{
  const std::string expected = "HDR 1 2 3 4 5 / HDR 6 7 8 9 10 / HDR 11 12 END";
  TRowsProvider provider("Rows", RowColumns, Rows(12));
  THeaderReport h;
  TDedaReport* report = h.R.Report;

  EXPECT_EQ(WriterPages([&](TRvNDRWriter& writer) { report->Execute(&writer); }), expected);
  EXPECT_EQ(WriterPages([&](TRvNDRWriter& writer) {
              // Here the writer is already running when the report is executed, so the report has
              // to add its pages to that run and not start another.
              writer.OnPrint = [&](TObject*) { report->Execute(&writer); };
              writer.Execute();
            }),
            expected);

  for (bool generating : {false, true}) {
    SCOPED_TRACE(generating ? "system already generating" : "system");
    const std::string file = (Folder / (generating ? "generating.ndr" : "system.ndr")).string();
    TRvSystem system(nullptr);
    system.DefaultDest = rdFile;
    // With native output off, the file receives the snapshot format that ReadPages can parse.
    system.SetDoNativeOutput(false);
    system.SetOutputFileName(file);
    // Millimetres are set so that the check after the run can tell restored units from units the
    // report left behind.
    system.SystemPrinter()->SetUnits(unMM);
    if (generating)
      system.OnPrint = [&](TObject*) { report->Execute(&system); };
    else
      report->Execute(&system);
    if (generating)
      system.Execute();
    const std::string bytes = ReadFile(file);
    if (!bytes.empty())
      test::DumpStream(bytes);
    EXPECT_EQ(test::PageSummary(test::ReadPages(bytes)), expected);
    EXPECT_EQ(system.SystemPrinter()->Units(), unMM) << "the units come back after the run";
    // The handler must be as it was before: still the test's own if there was one, otherwise
    // empty.
    EXPECT_EQ(static_cast<bool>(system.OnPrint), generating);
  }

  TPreviewKit kit;
  // The window kit is global and this one lives on the stack, so the previous kit has to be put
  // back before the test ends.
  TReportWindowKit* previous = SetReportWindowKit(&kit);
  report->AlwaysGenerate = true;
  // Without an engine the run makes its own report system, whose destination is the preview; the
  // pages therefore arrive in TPreviewKit.
  report->Execute(nullptr);
  SetReportWindowKit(previous);
  EXPECT_EQ(kit.Shown, 1);
  EXPECT_EQ(test::PageSummary(test::ReadPages(kit.Snapshot)), expected);
  EXPECT_FALSE(ReportRunning);
  EXPECT_EQ(report->ExecProject, nullptr);
}

// Tests which page comes next. Each case changes a fresh report with the pages A and B, where A is
// the first page, and names the expected order of sheets; an empty string means that nothing
// prints.
TEST_F(ReportExecution, PageLoop)
{
  struct Case {
    const char* Name;
    std::function<void(TBandReport&, TDedaPage* a, TDedaPage* b)> Build;
    std::string Pages;
  };
  const Case cases[] = {
      {"first page, then its goto page", [](TBandReport&, TDedaPage* a, TDedaPage* b) { a->SetGotoPage(b); }, "A / B"},
      {"no first page and no list", [](TBandReport& r, TDedaPage*, TDedaPage*) { r.Report->SetFirstPage(nullptr); },
       ""},
      {"an unfinished page again",
       [](TBandReport& r, TDedaPage* a, TDedaPage*) {
         auto* countdown = new TCountdown(a);
         countdown->SetParent(a);
         // The prints leave 2, 1 and 0, so the page is finished after its third sheet.
         countdown->Remaining = 3;
       },
       "A / A / A"},
      {"called page, then the unfinished one",
       [](TBandReport&, TDedaPage* a, TDedaPage* b) {
         auto* countdown = new TCountdown(a);
         countdown->SetParent(a);
         // A leaves 1 and is unfinished, B is called, A prints again and leaves 0. gmCallEach
         // calls B after that sheet too, which gives the second B.
         countdown->Remaining = 2;
         a->GotoMode = gmCallEach;
         a->SetGotoPage(b);
       },
       "A / B / A / B"},
      {"goto chain without end, three sheets",
       [](TBandReport& r, TDedaPage* a, TDedaPage*) {
         a->SetGotoPage(a);
         // A leads back to itself, so without this limit the run would not end.
         r.Report->MaxPages = 3;
       },
       "A / A / A"},
      {"not done goes to the goto page",
       [](TBandReport&, TDedaPage* a, TDedaPage* b) {
         auto* countdown = new TCountdown(a);
         countdown->SetParent(a);
         countdown->Remaining = 2;
         // A leaves 1 after its first sheet, so it is not done and the run goes to B. Unlike a
         // called page, B does not lead back, and A stays unfinished.
         a->GotoMode = gmGotoNotDone;
         a->SetGotoPage(b);
       },
       "A / B"},
      {"page list with entries that are no pages",
       [](TBandReport& r, TDedaPage* a, TDedaPage* b) {
         // The null entry and the region are passed over. The list also wins over the first page,
         // which is still A here, so B prints first.
         TDedaComponentList list;
         list.Add(b);
         list.Add(nullptr);
         list.Add(r.Region);
         list.Add(a);
         r.Report->SetPageList(&list);
       },
       "B / A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBandReport r;
    TDedaPage* a = r.Page;
    TDedaPage* b = r.Report->NewPage();
    r.AddLabel(a, "'A'");
    test::TBandLabel* label = r.AddLabel(b, "'B'");
    label->SetTop(1);
    c.Build(r, a, b);
    // RunReport works on the report itself and not on an execution copy, so the components a case
    // has just set up are the ones that print.
    EXPECT_EQ(WriterPages([&](TRvNDRWriter& writer) { r.Report->RunReport(&writer); }), c.Pages);
  }
}

TEST_F(ReportExecution, PrinterSettingsAndHandlers)
{
  TBandReport r;
  test::TBandLabel* label = r.AddLabel(r.Page, "'right'");
  // On the page of 8.5 inches the right edge of the label is 0.5 inches from the paper's edge, the
  // distance that the anchor keeps.
  label->SetBoundsRect(7.0, 1.0, 8.0, 1.2);
  label->SetAnchor(1);  // keeps its distance to the right edge

  int before = 0, after = 0;
  WriterPages([&](TRvNDRWriter& writer) {
    writer.SetCopies(3);
    writer.SetPaperSize(9, 0, 0);  // A4, narrower than the page's letter size
    writer.OnBeforePrint = [&](TObject* sender) {
      // The second call is made by the test itself after the run, when ReportOutput is no longer
      // set, so the checks below would fail then.
      if (++before > 1)
        return;
      auto* output = static_cast<TBaseReport*>(sender);
      EXPECT_EQ(r.Project.ReportOutput, output) << "the report's handler ran first";
      EXPECT_EQ(output->Copies(), 3) << "Copies 0 leaves the output's";
      EXPECT_EQ(output->GetDeviceName(), "Laser") << "an empty printer name leaves the output's";
    };
    writer.OnAfterPrint = [&](TObject*) {
      ++after;
      // The report has let go of the output before the caller's handler is called.
      EXPECT_EQ(r.Project.ReportOutput, nullptr);
    };
    r.Report->RunReport(&writer);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(writer.OnPrint) << "the engine's handlers are back";
    ASSERT_TRUE(writer.OnBeforePrint);
    // Calling the handler by hand shows that it is the test's own again: the count goes from 1 to
    // 2.
    writer.OnBeforePrint(&writer);
    EXPECT_EQ(before, 2);
  });
  // A second run on A4 paper measures the page. The lambda returns a value, so it can use EXPECT
  // but not ASSERT, which needs a void function.
  const test::TPlacedPages placed = [&] {
    TMemoryStream stream;
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    writer.SetPaperSize(9, 0, 0);
    double width = 0;
    writer.OnAfterPrint = [&](TObject* sender) { width = static_cast<TBaseReport*>(sender)->GetPageWidth(); };
    r.Report->RunReport(&writer);
    // A4 is 2100 tenths of a millimetre wide and an inch has 254 of them, which gives about 8.27
    // inches.
    EXPECT_NEAR(width, 2100 / 254.0, 0.01);
    EXPECT_NEAR(r.Page->PageWidth(), width, 1e-6) << "the page takes the output's size";
    return test::ReadPages(test::StreamText(stream));
  }();
  // The sizes are asserted first because the next check indexes into both lists.
  ASSERT_EQ(placed.size(), 1u);
  ASSERT_EQ(placed[0].size(), 1u);
  // The page is 8.5 - 8.27 = 0.23 inches narrower, so the label moves left by that much, from 7.0
  // to about 6.77.
  EXPECT_NEAR(placed[0][0].X, 7.0 + 2100 / 254.0 - 8.5, 0.01) << "the right-anchored control follows";

  // Copies, printer, collation and duplex of the report reach the output; pdHorizontal by ordinal.
  r.Report->Copies = 2;
  r.Report->Printer = "Other";
  r.Report->Collate = pcTrue;
  r.Report->Duplex = pdHorizontal;
  WriterPages([&](TRvNDRWriter& writer) {
    writer.OnBeforePrint = [&](TObject* sender) {
      auto* output = static_cast<TBaseReport*>(sender);
      EXPECT_EQ(output->Copies(), 2);
      EXPECT_EQ(output->GetDeviceName(), "Other");
      EXPECT_TRUE(output->GetCollate());
      EXPECT_EQ(output->GetDuplex(), dupVertical);
    };
    r.Report->RunReport(&writer);
  });
}

// Chooses the bin of the first page by name and that of the second by number. The first reaches
// the printer settings before printing starts, the second is recorded in the stream between the
// pages.
TEST_F(ReportExecution, BinsOfPagesAndResolution)
{
  TBandReport r;
  TDedaPage* b = r.Report->NewPage();
  r.Page->SetGotoPage(b);
  r.Page->BinCustom = "Lower";
  b->Bin = 1;  // "Upper" among the printer's bins
  r.Report->Resolution = prMedium;
  // Both values start at 0, which neither check accepts, so the test fails if the handler does not
  // run or gets no device mode.
  int16_t quality = 0;
  int16_t firstBin = 0;
  TMemoryStream stream;
  {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    writer.OnBeforePrint = [&](TObject* sender) {
      if (TDevMode* mode = static_cast<TBaseReport*>(sender)->GetDevMode()) {
        quality = mode->dmPrintQuality;
        firstBin = mode->dmDefaultSource;
      }
    };
    r.Report->RunReport(&writer);
  }
  std::vector<std::string> bins;
  EXPECT_EQ(test::ReadPages(test::StreamText(stream), &bins).size(), 2u);
  EXPECT_EQ(firstBin, 2) << "the first page's bin (\"Lower\") is chosen before the run starts";
  EXPECT_EQ(bins, std::vector<std::string>{"Upper"}) << "the second page's bin by its number";
  // -3 is DMRES_MEDIUM, the Windows print quality for prMedium.
  EXPECT_EQ(quality, -3);
}

// Execute prints from a copy of the project, found in ExecProject during the run. The handler
// looks into that copy while it exists; afterwards the test checks that the real project is
// unchanged and that the global state is cleared, after a good run and after a failed one.
TEST_F(ReportExecution, ExecutionCopy)
{
  TRowsProvider provider("Rows", RowColumns, Rows(2));
  TRowsProvider others("Other", {{"Name", false}}, {{"x"}});
  TBandReport r;
  TDedaDataView* view = test::AddView(r.Project, "Rows", RowColumns);
  test::AddView(r.Project, "Other", {{"Name", false}});
  auto* d = r.AddBand<TDedaDataBand>("D");
  d->DataView = view;
  // The view Other is named in the text alone and no component refers to it, so it does not get
  // into the copy and its part prints as (invalid).
  r.AddLabel(d, "No & Other.Name", view);
  auto* database = new TDedaDatabase(&r.Project);
  database->SetName("Db");
  // The parent is the project and not the report, which makes the database a shared item.
  database->SetParent(&r.Project);
  auto* holder = new test::TTestControl(r.Page);
  holder->SetName("Holder");
  holder->SetParent(r.Page);
  // This reference leads from the report to an item that is not copied, so the copy has to find
  // the database elsewhere.
  holder->Items.Add(database);

  const std::string saved = SaveProject(r.Project);
  // No count can be -1, so the later check also fails if the handler was not called.
  int controlDuring = -1;
  TDedaComponent* databaseInCopy = nullptr;
  const std::string pages = WriterPages([&](TRvNDRWriter& writer) {
    writer.OnBeforePrint = [&](TObject*) {
      controlDuring = DataSystem->ControlCount();
      TDedaProjectManager* copy = r.Report->ExecProject;
      ASSERT_NE(copy, nullptr);
      EXPECT_NE(copy, &r.Project);
      EXPECT_EQ(copy->FindComponent("Other"), nullptr) << "a view named only in a data text stays out";
      EXPECT_EQ(copy->FindComponent("Db"), nullptr) << "shared items stay out";
      auto* copied = dynamic_cast<test::TTestControl*>(copy->CurrentReport->FirstPage()->FindComponent("Holder"));
      ASSERT_NE(copied, nullptr);
      ASSERT_EQ(copied->Items.Count(), 1);
      // Only the pointer is kept, to be compared after the run, when the copy is gone.
      databaseInCopy = copied->Items.Component(0);
    };
    r.Report->Execute(&writer);
  });
  EXPECT_EQ(pages, "1 (invalid) 2 (invalid)");
  EXPECT_EQ(controlDuring, 1);
  EXPECT_EQ(databaseInCopy, database) << "a \"*\" reference resolves in the real project";
  EXPECT_EQ(DataSystem->ControlCount(), 0);
  EXPECT_EQ(SaveProject(r.Project), saved) << "a run leaves the project as it was";
  EXPECT_FALSE(r.Project.Modified());

  // An error of the run passes on after the clean-up.
  WriterPages([&](TRvNDRWriter& writer) {
    writer.OnBeforePrint = [&](TObject*) { throw Exception("engine failed"); };
    // The exception is caught here, inside the callback, so WriterPages can still finish and the
    // checks below see the state after the error.
    EXPECT_THROW(r.Report->Execute(&writer), Exception);
  });
  EXPECT_EQ(DataSystem->ControlCount(), 0);
  EXPECT_FALSE(ReportRunning);
  EXPECT_EQ(r.Report->ExecProject, nullptr);
  EXPECT_EQ(SaveProject(r.Project), saved);
}

// A project that must be compiled cannot run without a script run time. The failure reaches the
// user as a message box and not as an exception, and the output stays empty.
TEST_F(ReportExecution, CompileFailureIsShownAndPrintsNothing)
{
  TBandReport r;
  r.AddLabel(r.Page, "'text'");
  r.Project.SetCompileNeeded(true);
  std::vector<TMessageBoxRequest> shown;
  auto previous = Hooks().MessageBox;
  // The hook is global and captures the local list, so it must be put back before the test ends.
  // It answers mrOk at once, and no real dialog waits for a click.
  Hooks().MessageBox = [&](const TMessageBoxRequest& request) {
    shown.push_back(request);
    return mrOk;
  };
  TMemoryStream stream;
  {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    EXPECT_NO_THROW(r.Report->Execute(&writer));
  }
  Hooks().MessageBox = previous;
  // Not even the start of a snapshot is written, so the compile step comes before the writer is
  // started.
  EXPECT_EQ(stream.Size(), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "General Compiler Error - No script run time is installed.");
  EXPECT_EQ(shown[0].Type, TMsgDlgType::mtError);
  EXPECT_FALSE(ReportRunning);
}

}  // namespace
}  // namespace ampwise
