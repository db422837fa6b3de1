// The standard page components: texts, memos with mail merge, sections and their print event,
// images and page numbering.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphic.h"
#include "report/output/RpFiler.h"
#include "report/output/RpMemo.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"
#include "support/TestDedaModule.h"
#include "report/project/RvCsData.h"
#include "tests/report/project/RvCsRptFixtures.h"
#include "tests/report/project/RvCsTestReport.h"

namespace ampwise {
namespace {

using test::TRecordingRender;
using test::TTestModule;

// One event is executed twice: the first call leaves a suspend state behind, the second finds it
// and finishes.
TEST(RvCsStd, PrintEventPushesItsReportAndMaySuspend)
{
  TDedaProjectManager project(nullptr);
  auto module = std::make_unique<TTestModule>();
  TTestModule* m = module.get();
  // The project takes over the module, so the raw pointer taken before the move is the way to
  // reach its code table afterwards.
  project.SetModule(std::move(module));
  TRvNDRWriter report(nullptr);

  TDedaPrintEvent event;
  EXPECT_EQ(event.GetParamDecl(), "Report: TBaseReport");
  EXPECT_TRUE(event.CanSuspend());
  EXPECT_NE(TDedaPrintEvent::StaticClass()->FindProperty("Report"), nullptr);
  // The event finds its script through the module of its owner, and Position is the index into the
  // module's code table, here Code[3].
  event.ModuleOwner = &project;
  event.Position = 3;
  event.Report = &report;
  std::vector<size_t> seen;
  m->Code[3] = [&](std::vector<TDedaModuleParam>& params, std::unique_ptr<TDedaSuspendState>& state) {
    seen.push_back(params.size());
    // The resumed call comes with an empty parameter list, so the list may be indexed only on the
    // first call.
    if (params.size() == 2) {
      EXPECT_EQ(params[0].Kind, TDedaModuleParam::TKind::ComponentRef);
      EXPECT_EQ(params[1].Kind, TDedaModuleParam::TKind::Component);
      EXPECT_EQ(params[1].Component, &report);
    }
    // A state on entry means the call resumes, and clearing it ends the script. Leaving a new one
    // behind is what makes the event count as suspended.
    if (state)
      state.reset();
    else
      state = std::make_unique<test::TTestSuspendState>(1);
  };
  EXPECT_NO_THROW(event.Execute());
  EXPECT_TRUE(event.Suspended());
  EXPECT_NO_THROW(event.Execute());
  EXPECT_FALSE(event.Suspended());
  EXPECT_EQ(seen, (std::vector<size_t>{2, 0})) << "the resumed run gets no parameters";
}

// A project with a test module, printing to a snapshot in memory.
class StdComponents : public testing::Test {
protected:
  // `Module` does not own the module; it stays valid as long as the project keeps it.
  StdComponents()
  {
    auto module = std::make_unique<TTestModule>();
    Module = module.get();
    Project.SetModule(std::move(module));
  }

  // Plays what `print` writes on one run and returns the recording.
  std::vector<std::string> Run(const std::function<void()>& print)
  {
    // The stream is emptied and the recorder made anew, so the returned log belongs to this run
    // alone. `Render` stays alive afterwards for checks on state that is not in the log, such as
    // the font name.
    Stream.Clear();
    test::RunWriter(Writer, Stream, print, &Project);
    Render = std::make_unique<TRecordingRender>();
    Render->Play(Stream);
    return Render->Log;
  }

  // Declared first, so it is set up before the project and the writer and taken down after them.
  test::TReportTestGuard Guard;
  TDedaProjectManager Project{nullptr};
  TTestModule* Module = nullptr;
  TRvNDRWriter Writer{nullptr};
  TMemoryStream Stream;
  std::unique_ptr<TRecordingRender> Render;
};

TEST_F(StdComponents, TextHeightTruncationScriptAndFontMaster)
{
  auto* text = new TDedaText(&Project);
  text->Font()->SetSize(12);
  // The height follows from the font at 1.2 times its size: 12 × 1.2 / 72 = 0.2 inch. Size 30
  // gives the 0.5 expected further down.
  EXPECT_DOUBLE_EQ(text->GetHeight(), 0.2);
  text->SetBoundsRect(1, 1, 1.6, 1.2);
  text->SetText("A rather long line of text");
  auto whole = Run([&] { text->PrintSelf(&Writer); });
  ASSERT_EQ(whole.size(), 2u);
  // A log line is the alignment, the text and two coordinates; rfind with position 0 tests for a
  // prefix. Entry 0 is the page itself. The box is 0.6 inch wide, yet without Truncate the whole
  // text prints.
  EXPECT_EQ(whole[1].rfind("Left A rather long line of text 1 ", 0), 0u) << whole[1];
  text->Truncate = true;
  auto shortened = Run([&] { text->PrintSelf(&Writer); });
  ASSERT_EQ(shortened.size(), 2u);
  EXPECT_EQ(shortened[1].rfind("Left A rather", 0), 0u) << shortened[1];
  EXPECT_LT(shortened[1].size(), whole[1].size()) << shortened[1];

  // The script's Value replaces the text.
  text->Truncate = false;
  Run([] {});
  auto* event = new TDedaStringEvent();
  event->ModuleOwner = &Project;
  event->Position = 5;
  text->ClassType()->FindProperty("OnGetText")->SetObj(*text, event);
  // The second parameter points at the event's text, so the script answers by writing through it.
  // The handler stays attached for the last print below, where it again expects the original text,
  // so the answer must not replace the component's own text.
  Module->Code[5] = [](std::vector<TDedaModuleParam>& params, std::unique_ptr<TDedaSuspendState>&) {
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(*params[1].String, "A rather long line of text");
    *params[1].String = "From the script";
  };
  auto scripted = Run([&] { text->PrintSelf(&Writer); });
  ASSERT_EQ(scripted.size(), 2u);
  EXPECT_EQ(scripted[1].rfind("Left From the script 1 ", 0), 0u) << scripted[1];

  auto* master = new TDedaFontMaster(&Project);
  master->Font()->SetName("Courier New");
  master->Font()->SetSize(30);
  // With a font mirror the master decides: the text has no font of its own to edit, and its height
  // comes from the master's 30 points.
  text->SetFontMirror(master);
  EXPECT_EQ(text->GetForeColor(), 0x1FFFFFFF);
  EXPECT_EQ(text->GetEditFont(), nullptr);
  EXPECT_DOUBLE_EQ(text->GetHeight(), 0.5);
  Run([&] { text->PrintSelf(&Writer); });
  EXPECT_EQ(Render->FontName, "Courier New");
}

// The lines a memo printed, page by page.
std::vector<std::string> PageTexts(const std::vector<std::string>& log)
{
  std::vector<std::string> pages;
  for (const std::string& line : log) {
    if (line == "page")
      pages.emplace_back();
    else if (!pages.empty() && line.rfind("Left ", 0) == 0)
      pages.back() += line.substr(5, line.rfind(' ', line.rfind(' ') - 1) - 5) + "|";
  }
  return pages;
}

TEST_F(StdComponents, MemoLoadsRtfByItsHeaderAndMergesTokens)
{
  auto* memo = new TDedaMemo(&Project);
  memo->SetBoundsRect(1, 1, 6, 3);
  // Leading blanks and capital letters must not hide the RTF header.
  memo->SetText("  {\\RTF1\\ansi {\\b Bold} plain\\par}");
  std::vector<std::string> log = Run([&] {
    // InitData fills the buffer, so it has to come before the buffer is looked at or printed. It
    // runs inside the print callback, while the writer has a job open.
    memo->InitData();
    ASSERT_NE(memo->MemoBuf(), nullptr);
    EXPECT_TRUE(memo->MemoBuf()->HasCodes()) << "read as RTF";
    EXPECT_EQ(memo->MemoBuf()->Text().find("RTF1"), std::string::npos);
    memo->PrintSelf(&Writer);
  });
  EXPECT_TRUE(memo->IsFinished());

  auto* merged = new TDedaMemo(&Project);
  merged->SetBoundsRect(1, 1, 6, 3);
  merged->SetText("Dear [NAME], [name] and [Name].");
  TDedaMailMergeList list;
  auto* item = new TDedaMailMergeItem();
  item->SearchToken = "[NAME]";
  // The replacement is an expression and not plain text: it evaluates to Anna.
  item->ReplaceString = "'Ann' + 'a'";
  list.Add(item);
  merged->SetMailMergeItems(&list);
  // The memo keeps its own list, so emptying the caller's leaves it with one item.
  list.Clear();
  ASSERT_EQ(merged->MailMergeItems()->Count(), 1);
  Run([&] {
    merged->InitData();
    EXPECT_EQ(merged->MemoBuf()->Text(), "Dear Anna, Anna and Anna.");
    merged->PrintSelf(&Writer);
  });
  // By default the token matches in any case and all three are replaced; now only the exact [NAME]
  // is. InitData starts again from the memo's text, so tokens merged in the run before are there
  // once more.
  merged->MailMergeItems()->MergeItem(0)->CaseMatters = true;
  Run([&] {
    merged->InitData();
    EXPECT_EQ(merged->MemoBuf()->Text(), "Dear Anna, [name] and [Name].");
    merged->PrintSelf(&Writer);
  });
}

TEST_F(StdComponents, MemoGrowsContinuesAndTruncates)
{
  auto* memo = new TDedaMemo(&Project);
  memo->SetBoundsRect(1, 1, 6, 3);  // 2 in high
  std::string text;
  // Numbers padded to two digits make each line distinct, so a lost, repeated or misplaced line
  // shows up in the comparison.
  for (int i = 1; i <= 60; ++i)
    text += std::string("Line ") + (i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
  memo->SetText(text);
  memo->BeforeReport();
  EXPECT_EQ(memo->VAnchor(), 3) << "an expanding memo stretches with its parent";
  std::vector<std::string> log = Run([&] {
    memo->InitData();
    const double all = memo->ContentHeight();
    EXPECT_GT(all, 5);
    EXPECT_DOUBLE_EQ(memo->ContentHeight(), all) << "measured once while nothing printed";
    int pages = 0;
    // Each print takes the lines that fit into the box and remembers where it stopped, so the loop
    // changes page before each further call. The limit of 20 ends the test if the memo makes no
    // progress.
    while (!memo->IsFinished()) {
      if (pages++)
        Writer.NewPage();
      memo->PrintSelf(&Writer);
      if (!memo->IsFinished()) {
        const double left = memo->ContentHeight();
        EXPECT_LT(left, all);
        EXPECT_NEAR(left, memo->MemoBuf()->GetRemainingHeight(), 1e-9) << "kept equals measured";
      }
      ASSERT_LT(pages, 20);
    }
    // A memo that may not expand its parent reports its own height, however much text it holds.
    memo->ExpandParent = false;
    memo->InitData();
    EXPECT_DOUBLE_EQ(memo->ContentHeight(), memo->AdjHeight());
  });
  // BeforeReport changed the anchor for the run, and AfterReport has to put the old one back.
  memo->AfterReport();
  EXPECT_EQ(memo->Anchor(), 0);
  std::vector<std::string> pages = PageTexts(log);
  // More than five inches of text in a box two inches high need at least three pages.
  ASSERT_GT(pages.size(), 2u);
  std::string all;
  for (const std::string& page : pages)
    all += page;
  std::string expected;
  for (int i = 1; i <= 60; ++i)
    expected += std::string("Line ") + (i < 10 ? "0" : "") + std::to_string(i) + "|";
  EXPECT_EQ(all, expected) << "every line once, in order";

  // Truncate wins over expanding: one print finishes the memo, and what does not fit is dropped.
  // The lines that did print match the first page of the run above.
  memo->Truncate = true;
  memo->ExpandParent = true;
  auto truncated = Run([&] {
    memo->InitData();
    memo->PrintSelf(&Writer);
    EXPECT_TRUE(memo->IsFinished());
  });
  EXPECT_EQ(PageTexts(truncated).front(), pages.front());
}

TEST_F(StdComponents, SectionWasteFitAndSuspendingPrint)
{
  auto* inside = new TDedaSection(&Project);
  inside->WasteFit = true;
  inside->SetBoundsRect(1, 1, 3, 3);
  auto* outside = new TDedaSection(&Project);
  outside->WasteFit = true;
  // Left and top lie off the sheet while right and bottom lie on it, so only the first two should
  // move.
  outside->SetBoundsRect(-1, -1, 1, 1);
  auto* event = new TDedaPrintEvent();
  event->ModuleOwner = &Project;
  event->Position = 8;
  outside->ClassType()->FindProperty("OnPrint")->SetObj(*outside, event);
  int runs = 0;
  // `state` is looked at before it is changed, so the text shows whether the call starts the
  // script or resumes it.
  Module->Code[8] = [&](std::vector<TDedaModuleParam>& params, std::unique_ptr<TDedaSuspendState>& state) {
    ++runs;
    event->Report->PrintXY(0.5, 0.5, state ? "resumed" : "started");
    if (state)
      state.reset();
    else
      state = std::make_unique<test::TTestSuspendState>(1);
  };
  auto log = Run([&] {
    inside->Print(&Writer);
    outside->Print(&Writer);
    // A section whose script is suspended is not finished; the caller has to print it again, here
    // on the next page.
    EXPECT_FALSE(outside->IsFinished());
    EXPECT_TRUE(inside->IsFinished());
    Writer.NewPage();
    outside->Print(&Writer);
    EXPECT_TRUE(outside->IsFinished());
    // The section moves the origin while it prints and must put it back, or all later output would
    // be shifted.
    EXPECT_DOUBLE_EQ(Writer.GetOriginX(), 0);
  });
  EXPECT_EQ(runs, 2);
  EXPECT_DOUBLE_EQ(inside->GetLeft(), 1);
  EXPECT_DOUBLE_EQ(inside->GetRight(), 3);
  // Sides outside the printable area are pulled in to the waste margin plus 0.01 inch. Sides
  // within it stay as they are, as the other section shows.
  const double left = Writer.LeftWaste() + 0.01;
  EXPECT_NEAR(outside->GetLeft(), left, 1e-9);
  EXPECT_NEAR(outside->GetTop(), Writer.TopWaste() + 0.01, 1e-9);
  EXPECT_DOUBLE_EQ(outside->GetRight(), 1);
  // The script prints in the section's frame.
  ASSERT_EQ(log.size(), 4u);
  // The script printed at 0.5, which lands at the moved left side plus 0.5.
  EXPECT_EQ(log[1].rfind("Left started " + test::Num(left + 0.5) + " ", 0), 0u) << log[1];
  EXPECT_EQ(log[3].rfind("Left resumed ", 0), 0u) << log[3];
}

// Writes an empty bitmap and returns its path; the test that asks for it removes the file.
std::string BitmapFile(int width, int height)
{
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  // Tests run side by side: each writes its own file.
  const std::string path = testing::TempDir() + "/ampwise_rvcsstd_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(width) + ".bmp";
  bitmap.SaveToFile(path);
  return path;
}

TEST_F(StdComponents, ImagesMatchSidesPlaceholderAndStoredPicture)
{
  const std::string path = BitmapFile(200, 100);
  struct Case {
    TMatchSide Side;
    // The picture is twice as wide as high and the box is 2 by 2 inches. Matching the width gives
    // 2 by 1, matching the height 4 by 2, which goes beyond the box. Both sides stretch the
    // picture to 2 by 2, and inside picks the larger size that still fits, 2 by 1.
    std::string Printed;
  } cases[] = {{msWidth, "Bitmap 1 1 3 2"}, {msHeight, "Bitmap 1 1 5 3"}, {msBoth, "Bitmap 1 1 3 3"},
               {msInside, "Bitmap 1 1 3 2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Printed);
    auto* image = new TDedaBitmap(&Project);
    image->SetBoundsRect(1, 1, 3, 3);
    // Blanks around the file name are ignored.
    image->SetFileLink("  " + path + " ");
    image->SetMatchSide(c.Side);
    auto log = Run([&] { image->PrintSelf(&Writer); });
    EXPECT_EQ(log, (std::vector<std::string>{"page", c.Printed}));
    EXPECT_FALSE(image->IsLoaded()) << "unloaded after the print";
  }

  auto* missing = new TDedaBitmap(&Project);
  missing->SetBoundsRect(1, 1, 3, 3);
  // A file that does not exist is no error: a box with both diagonals is drawn in the picture's
  // place.
  missing->SetFileLink(path + ".none");
  auto placeholder = Run([&] { missing->PrintSelf(&Writer); });
  EXPECT_EQ(placeholder, (std::vector<std::string>{"page", "Rectangle 1 1 3 3", "MoveTo 1 1", "LineTo 3 3",
                                                   "MoveTo 1 3", "LineTo 3 1"}));
  EXPECT_EQ(Render->PenColor, 0x808080);

  // A file that is no picture raises, and nothing stays loaded.
  const std::string junk = testing::TempDir() + "/ampwise_rvcsstd_junk.bmp";
  {
    TFileStream file(junk, fmCreate);
    file.WriteString("no picture");
  }
  missing->SetFileLink(junk);
  // The exception is caught inside the callback, so the writer can still finish its job normally.
  Run([&] { EXPECT_THROW(missing->PrintSelf(&Writer), Exception); });
  EXPECT_FALSE(missing->IsLoaded());

  auto* stored = new TDedaBitmap(&Project);
  stored->SetBoundsRect(1, 1, 3, 3);
  stored->SetMatchSide(msBoth);
  TBitmap picture;
  picture.LoadFromFile(path);
  // A picture set directly is not reloaded from a file, so unlike a linked one it must stay loaded
  // after the print.
  stored->SetImage(&picture);
  EXPECT_EQ(Run([&] { stored->PrintSelf(&Writer); }), (std::vector<std::string>{"page", "Bitmap 1 1 3 3"}));
  EXPECT_TRUE(stored->IsLoaded()) << "the stored picture stays";

  // The stored picture goes into the project file and comes back.
  TDedaProjectManager saved(nullptr);
  saved.NewProject();
  auto* onPage = new TDedaBitmap(saved.CurrentReport->FirstPage());
  onPage->SetName("Stored");
  onPage->SetParent(saved.CurrentReport->FirstPage());
  onPage->SetImage(&picture);
  TMemoryStream file;
  saved.SaveToStream(file);
  TDedaProjectManager loaded(nullptr);
  // Saving leaves the position at the end of the stream, so it goes back to the start before
  // loading.
  file.SetPosition(0);
  loaded.LoadFromStream(file);
  ASSERT_NE(loaded.CurrentReport, nullptr);
  auto* back = dynamic_cast<TDedaBitmap*>(loaded.CurrentReport->FirstPage()->FindComponent("Stored"));
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->IsLoaded());
  EXPECT_EQ(back->ImageWidth(), 200);
  // Comparing the encoded bytes checks the pixels as well as the size.
  EXPECT_EQ(back->Image()->SaveToBytes(), picture.SaveToBytes());
  std::remove(path.c_str());
  std::remove(junk.c_str());
}

TEST_F(StdComponents, ImagesFromDataFields)
{
  const std::string path = BitmapFile(200, 100);
  TBitmap picture;
  picture.LoadFromFile(path);
  const std::string bmp = picture.SaveToBytes();
  // Built against the current folder, the folder from which the image has to resolve a relative
  // name.
  const std::string relative = std::filesystem::relative(path).string();
  ASSERT_NE(relative.front(), '/');

  // A picture field and a file name field; a row per case.
  auto* view = new test::TValueRowsView(&Project);
  view->AddField<TDedaGraphicField>("Picture");
  view->AddField<TDedaStringField>("Path");
  // The four rows are a good picture with its full path, two nulls, bytes that are no picture with
  // a relative path, and an empty blob with a path to no file.
  view->AddRow({bmp, path});
  view->AddRow({std::nullopt, std::nullopt});
  view->AddRow({std::string("no picture"), relative});
  view->AddRow({std::string(), path + ".none"});
  auto* fromBlob = new TDedaBitmap(&Project);
  fromBlob->SetBoundsRect(1, 1, 3, 3);
  fromBlob->SetDataView(view);
  fromBlob->SetDataField("Picture");
  // The link names a good file, so if it were used by mistake, the null row would print a bitmap
  // instead of nothing.
  fromBlob->SetFileLink(path);  // not used while the data field is given
  auto* fromName = new TDedaBitmap(&Project);
  fromName->SetBoundsRect(1, 1, 3, 3);
  fromName->SetDataView(view);
  fromName->SetDataField("Path");

  const std::vector<std::string> bitmap = {"page", "Bitmap 1 1 3 2"};
  const std::vector<std::string> placeholder = {"page",       "Rectangle 1 1 3 3", "MoveTo 1 1", "LineTo 3 3",
                                                "MoveTo 1 3", "LineTo 3 1"};
  const std::vector<std::string> nothing = {"page"};
  view->Open();
  view->First();
  EXPECT_EQ(Run([&] { fromBlob->PrintSelf(&Writer); }), bitmap) << "the bytes of a blob";
  EXPECT_EQ(Run([&] { fromName->PrintSelf(&Writer); }), bitmap) << "the file a text names";
  EXPECT_FALSE(fromBlob->IsLoaded());
  EXPECT_FALSE(fromName->IsLoaded());

  view->Next();
  // Null and empty differ: a null value prints nothing at all, while the empty blob in the last
  // row draws the placeholder.
  EXPECT_EQ(Run([&] { fromBlob->PrintSelf(&Writer); }), nothing) << "a null picture prints nothing";
  EXPECT_EQ(Run([&] { fromName->PrintSelf(&Writer); }), nothing) << "a null file name prints nothing";

  view->Next();
  Run([&] { EXPECT_THROW(fromBlob->PrintSelf(&Writer), Exception) << "bytes that are no picture"; });
  EXPECT_FALSE(fromBlob->IsLoaded());
  EXPECT_EQ(Run([&] { fromName->PrintSelf(&Writer); }), bitmap) << "a relative name from the current folder";

  view->Next();
  EXPECT_EQ(Run([&] { fromBlob->PrintSelf(&Writer); }), placeholder) << "an empty blob loads no picture";
  EXPECT_EQ(Run([&] { fromName->PrintSelf(&Writer); }), placeholder) << "a file that does not exist";
  std::remove(path.c_str());
}

TEST_F(StdComponents, PageNumberInitialiserSetsTheRelativePage)
{
  TDedaPageNumInit init(&Project);
  EXPECT_EQ(init.InitValue, 1);
  Run([&] {
    Writer.NewPage();
    Writer.NewPage();
    Writer.NewPage();
    // Three page changes have gone by, yet the current page becomes number 1 and counting goes on
    // from there.
    init.PrintSelf(&Writer);
    EXPECT_EQ(Writer.GetRelativePage(), 1);
    Writer.NewPage();
    EXPECT_EQ(Writer.GetRelativePage(), 2);
    // The data field takes the place of InitValue. Only the number at the start of the text counts
    // and its fraction is cut off towards zero, so -7.9 gives -7 and not -8.
    init.InitDataField = "'-7.9 pages'";
    init.PrintSelf(&Writer);
    EXPECT_EQ(Writer.GetRelativePage(), -7);
  });
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// Runs `report` into a snapshot in memory; a run that would not end stops at 50 sheets.
std::string RunReport(TDedaReport* report)
{
  // The stream outlives the writer, and the returned string is a copy, so it does not depend on
  // the stream either.
  TMemoryStream stream;
  {
    TRvNDRWriter writer(nullptr);
    writer.OnNewPage = [&writer](TObject*) {
      if (writer.CurrentPage() > 50)
        writer.Abort();
    };
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    report->RunReport(&writer);
  }
  return std::string(stream.Bytes());
}

// The same surroundings as the band tests, with a name prefix of its own.
class StdInBands : public testing::Test {
protected:
  void SetUp() override { Environment = std::make_unique<test::TBandRunEnvironment>("sb" + std::to_string(getpid()) + "-"); }
  void TearDown() override { Environment.reset(); }
  std::unique_ptr<test::TBandRunEnvironment> Environment;
};

TEST_F(StdInBands, MemoGrowsItsBandAndSplitsOverPages)
{
  test::TBandReport r;
  TDedaBand* band = nullptr;
  TDedaMemo* memo = r.AddSplitMemo("S", 1.0, 6, 0.5, &band);
  std::string text;
  for (int i = 1; i <= 60; ++i)
    text += std::string("Line ") + (i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
  memo->SetText(text);

  // The band's content height: its own height plus what the memo's text needs beyond the memo.
  {
    TRvNDRWriter writer(nullptr);
    TMemoryStream stream;
    test::RunWriter(
        writer, stream,
        [&] {
          band->SaveAdjusted();
          memo->InitData();
          const double needed = memo->ContentHeight();
          EXPECT_GT(needed, 5);
          // The band is 1 inch high and the memo 0.5, so the band has to grow by what the text
          // needs beyond that half inch.
          EXPECT_NEAR(band->ContentHeight(), 1 + needed - 0.5, 1e-9);
          memo->BeforeReport();
          memo->AfterReport();
        },
        &r.Project);
  }

  // The memo fills its band, so it stretches to the region's bottom on every part.
  memo->SetHeight(1.0);
  const test::TPlacedPages pages = test::ReadPages(RunReport(r.Report));
  ASSERT_GT(pages.size(), 2u);
  std::string all;
  for (const auto& page : pages)
    for (const test::TPlaced& placed : page)
      all += placed.Text + "|";
  std::string expected;
  for (int i = 1; i <= 60; ++i)
    expected += std::string("Line ") + (i < 10 ? "0" : "") + std::to_string(i) + "|";
  EXPECT_EQ(all, expected) << "each line once, in order";
  // Page 1 is filled to within one line of the region's bottom (3.5 in).
  ASSERT_GE(pages[0].size(), 2u);
  // The distance between the first two baselines is the line height. The check allows two of them
  // because a baseline lies above the bottom of its line.
  const double step = pages[0][1].Y - pages[0][0].Y;
  EXPECT_GT(pages[0].back().Y, 3.5 - 2 * step);
  EXPECT_LE(pages[0].back().Y, 3.5);
}

TEST_F(StdInBands, PageNumberInitialiserOnACoverPage)
{
  test::TBandReport r;
  TDedaPage* cover = r.Page;
  auto* init = new TDedaPageNumInit(cover);
  init->SetParent(cover);
  // The cover page counts as relative page 0, so the first sheet of the body becomes 1 while the
  // writer's own count is already at 2.
  init->InitValue = 0;
  TDedaPage* body = r.Report->NewPage();
  auto* region = new TDedaRegion(body);
  region->SetParent(body);
  region->SetBoundsRect(0.5, 0.5, 6.5, 3.5);
  // Three parts of one split band, a sheet each.
  auto* band = new TDedaBand(body);
  band->SetParent(region);
  band->SetHeight(3);
  band->AllowSplit = true;
  auto* memo = new TDedaMemo(body);
  memo->SetParent(band);
  // The memo begins to the right of the page number text, so the two do not overlap on any part.
  memo->SetBoundsRect(2, 0, 6, 2.9);
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "x\r\n";
  memo->SetText(text);
  auto* numbers = new TDedaDataText(body);
  numbers->SetParent(band);
  numbers->SetBoundsRect(0, 0, 1.5, 0.2);
  // Both numbers are read while printing, so each part of the band shows those of its own sheet.
  numbers->DataField = "Report.RelativePage + '/' + Report.CurrentPage";
  numbers->SetAnchor(0x30);
  TDedaComponentList list;
  list.Add(cover);
  list.Add(body);
  // The page list sets the order of printing: the cover has to come first for its initialiser to
  // affect the body.
  r.Report->SetPageList(&list);

  const test::TPlacedPages pages = test::ReadPages(RunReport(r.Report));
  std::vector<std::string> shown;
  for (const auto& page : pages)
    for (const test::TPlaced& placed : page)
      if (placed.Text.find('/') != std::string::npos)
        shown.push_back(placed.Text);
  EXPECT_EQ(shown, (std::vector<std::string>{"1/2", "2/3", "3/4"}));
}

}  // namespace
}  // namespace ampwise
