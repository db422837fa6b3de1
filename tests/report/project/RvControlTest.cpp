// Positioned controls and pages: anchors, mirrors, the display filter, paper sizes and the print
// of a page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDefine.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvClass.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvProj.h"
#include "support/DedaTestClasses.h"

namespace ampwise {
namespace {

using test::TTestContainer;
using test::TTestControl;

// A container that logs what it prints with its page position, and its designer refreshes.
class TLoggedBox : public TDedaContainerControl {
public:
  // The log may be null for a box that is never printed, as in the drag test; PrintSelf uses it
  // without a check.
  TLoggedBox(TComponent* owner, const AnsiString& name, std::vector<std::string>* log)
      : TDedaContainerControl(owner), FLog(log)
  {
    SetName(name);
  }
  void PrintSelf(TBaseReport*) override
  {
    // std::to_string gives six decimals, so four characters turn 4.500000 into "4.50". This holds
    // for positions from 0 to below 10.
    FLog->push_back(Name() + "@" + std::to_string(PageLeft()).substr(0, 4) + "," +
                    std::to_string(PageTop()).substr(0, 4));
  }
  // Counts refreshes, so a test can tell a real change from one that was ignored.
  void DesignerRefresh() override { ++Refreshes; }
  int Refreshes = 0;

private:
  std::vector<std::string>* FLog;
};

TEST(DedaControl, AnchorsFollowTheParentsSize)
{
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  // Width 2 to 3 with horizontal anchor 1: the right edge stays, so Left moves by -1.
  auto* right = new TTestContainer(page);
  right->SetLeft(5);
  right->SetWidth(2);
  right->SetAnchor(0x01);
  // The right edge is at 5 + 2 = 7, so with the new width Left becomes 7 - 3 = 4.
  right->SetWidth(3);
  EXPECT_DOUBLE_EQ(right->GetLeft(), 4);
  // While loading, the stored position and size must be taken as they come, otherwise setting the
  // width would shift a Left already read. The flag is cleared again below so the later steps run
  // as normal.
  right->ComponentFlags |= cfLoading;
  right->SetWidth(4);
  EXPECT_DOUBLE_EQ(right->GetLeft(), 4) << "not while loading";
  right->ComponentFlags &= ~cfLoading;

  // The parent's width grows from 2 to 4.
  struct Case {
    uint8_t anchor;
    double left, width;
  };
  // The child spans 0.5 to 1.5 and the parent gains 2. Anchor 0 stays, 1 moves by the full 2, 2
  // moves by half of it, 3 adds 2 to the width, and 4 scales both values by 4 / 2. With these
  // numbers 5 ends at the same place as 2.
  const Case cases[] = {{0x00, 0.5, 1}, {0x01, 2.5, 1}, {0x02, 1.5, 1}, {0x03, 0.5, 3}, {0x04, 1, 2}, {0x05, 1.5, 1}};
  auto* parent = new TTestContainer(page);
  parent->SetWidth(2);
  std::vector<TTestContainer*> children;
  for (const Case& c : cases) {
    auto* child = new TTestContainer(page);
    child->SetParent(parent);
    child->SetLeft(0.5);
    child->SetWidth(1);
    // Set after the width, because with a right anchor already in force the SetWidth above would
    // move Left.
    child->SetAnchor(c.anchor);
    children.push_back(child);
  }
  parent->SetWidth(4);
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(int(cases[i].anchor));
    EXPECT_NEAR(children[i]->GetLeft(), cases[i].left, 1e-9);
    EXPECT_NEAR(children[i]->GetWidth(), cases[i].width, 1e-9);
  }

  auto* both = new TTestContainer(page);
  // The low four bits hold the horizontal anchor and the next four the vertical one, so 0x13
  // splits into 3 and 1.
  both->SetAnchor(0x13);
  EXPECT_EQ(both->HAnchor(), 3);
  EXPECT_EQ(both->VAnchor(), 1);
}

TEST(DedaControl, ChangesWithinTheToleranceAreNoChanges)
{
  std::vector<std::string> log;
  TDedaProjectManager project(nullptr);
  auto* box = new TLoggedBox(&project, "Box", &log);
  box->SetLeft(1);
  // Taken after the first real move, so that what follows is measured against it.
  const int refreshes = box->Refreshes;
  box->SetLeft(1.00005);
  box->SetWidth(0.00009);
  EXPECT_EQ(box->Refreshes, refreshes);
  // A difference of 0.00005 is dropped, not stored. The next value, 1.0002, is therefore compared
  // with 1 and counts as a change.
  EXPECT_DOUBLE_EQ(box->GetLeft(), 1);
  box->SetLeft(1.0002);
  EXPECT_EQ(box->Refreshes, refreshes + 1);
}

// A container that keeps its children out of the designer.
class THidingBox : public TDedaContainerControl {
public:
  using TDedaContainerControl::TDedaContainerControl;
  bool ShowInDesigner(TDedaComponent*) override { return false; }
};

TEST(DedaControl, DesignTimeHitsAndBoundsAreInPageCoordinates)
{
  TDedaProjectManager project(nullptr);
  auto* parent = new TTestContainer(&project);
  // The arguments are left, top, right and bottom. The parent's corner at (1, 1) is what separates
  // page coordinates from the child's own in this test.
  parent->SetBoundsRect(1, 1, 9, 9);
  auto* control = new TTestControl(parent);
  control->SetParent(parent);
  // Page rectangle (1.5, 1.5) - (3.5, 2.5).
  control->SetBoundsRect(0.5, 0.5, 2.5, 1.5);
  struct Hit {
    double X, Y;
    bool Inside;
  };
  // Points on the edges count as inside. The last one, (0.6, 0.6), lies within the control's
  // rectangle relative to its parent, so it would be a hit if the parent's offset were forgotten.
  for (const Hit& hit : {Hit{1.5, 1.5, true}, Hit{3.5, 2.5, true}, Hit{2, 2, true}, Hit{1.49, 2, false},
                         Hit{3.51, 2, false}, Hit{2, 2.51, false}, Hit{0.6, 0.6, false}})
    EXPECT_EQ(control->HitTest(hit.X, hit.Y), hit.Inside) << hit.X << "," << hit.Y;
  EXPECT_TRUE(control->HitTestRect(3.5, 2.5, 5, 5)) << "touching";
  EXPECT_TRUE(control->HitTestRect(5, 5, 3, 2)) << "corners in any order";
  EXPECT_FALSE(control->HitTestRect(3.6, 0, 5, 5));
  control->Hide();
  EXPECT_FALSE(control->HitTest(2, 2));
  EXPECT_FALSE(control->HitTestRect(0, 0, 9, 9));
  control->Show();
  auto* hiding = new THidingBox(&project);
  // The control itself is visible and the point lies within it; the hit fails because its
  // container refuses to show children in the designer.
  auto* hidden = new TTestControl(hiding);
  hidden->SetParent(hiding);
  hidden->SetBoundsRect(0, 0, 1, 1);
  EXPECT_FALSE(hidden->HitTest(0.5, 0.5));

  // The points are page coordinates in any order. Sorted they are (3, 2) - (5, 4), and taking off
  // the parent's (1, 1) gives the stored (2, 1) - (4, 3).
  control->SetBoundsFromPoints(5, 4, 3, 2);
  EXPECT_DOUBLE_EQ(control->GetLeft(), 2);
  EXPECT_DOUBLE_EQ(control->GetTop(), 1);
  EXPECT_DOUBLE_EQ(control->GetRight(), 4);
  EXPECT_DOUBLE_EQ(control->GetBottom(), 3);

  // Handles sit at the corners and edge midpoints of the page rectangle (3, 2) - (5, 4).
  const int cursors[8] = {-8, -7, -6, -9, -9, -6, -7, -8};
  // Handles are numbered row by row: 0 to 2 along the top, 3 and 4 at the sides, 5 to 7 along the
  // bottom. Opposite handles add up to 7 and share a cursor.
  const double xs[8] = {3, 4, 5, 3, 5, 3, 4, 5};
  const double ys[8] = {2, 2, 2, 3, 3, 4, 4, 4};
  for (int handle = 0; handle < 8; ++handle) {
    EXPECT_EQ(TDedaControl::HandleCursor(handle), cursors[handle]);
    EXPECT_DOUBLE_EQ(control->HandlePoint(handle).X, xs[handle]) << handle;
    EXPECT_DOUBLE_EQ(control->HandlePoint(handle).Y, ys[handle]) << handle;
  }
  EXPECT_EQ(TDedaControl::HandleCursor(8), 0);
}

TEST(DedaControl, DraggingAHandleMovesItsEdgesAndSwapsPastTheOppositeOnes)
{
  struct Case {
    int Handle;
    double X, Y;
    // The handle the mouse holds after the move. When edges swap, the drag has to go on with the
    // handle on the other side, so the caller must use the returned number.
    int Result;
    double Left, Top, Right, Bottom;  // page rectangle after the drag
  };
  // The control starts at the page rectangle (3, 2) - (5, 4).
  const Case cases[] = {
      {7, 6, 5, 7, 3, 2, 6, 5},     // bottom right outwards
      {7, 1, 1, 0, 1, 1, 3, 2},     // across the top left corner: both pairs swap
      {1, 9, 5, 6, 3, 4, 5, 5},     // top edge below the bottom: only the rows swap, x ignored
      {3, 6, 0, 4, 5, 2, 6, 4},     // left edge past the right one
      {0, 5, 4, 0, 5, 4, 5, 4},     // onto the opposite corner: no swap, zero size
      {8, 0, 0, 8, 3, 2, 5, 4},     // no such handle: nothing moves
  };
  // A fresh project for each case, because a drag changes the bounds the next case would start
  // from.
  for (const Case& c : cases) {
    TDedaProjectManager project(nullptr);
    auto* parent = new TTestContainer(&project);
    parent->SetBoundsRect(1, 1, 9, 9);
    auto* control = new TLoggedBox(parent, "Box", nullptr);
    control->SetParent(parent);
    control->SetBoundsRect(2, 1, 4, 3);
    const int refreshes = control->Refreshes;
    // Dragging handle 3 to x = 6 puts the left edge beyond the right one at 5. The edges are
    // exchanged to 5 and 6 and the handle becomes 4. Being a side handle, it ignores y = 0.
    EXPECT_EQ(control->DragHandle(c.Handle, c.X, c.Y), c.Result) << c.Handle;
    EXPECT_DOUBLE_EQ(control->PageLeft(), c.Left) << c.Handle;
    EXPECT_DOUBLE_EQ(control->PageTop(), c.Top) << c.Handle;
    EXPECT_DOUBLE_EQ(control->PageRight(), c.Right) << c.Handle;
    EXPECT_DOUBLE_EQ(control->PageBottom(), c.Bottom) << c.Handle;
    // Handle 8 does not exist and moves nothing, so it has no refresh to count. For the others a
    // single refresh shows that the edges are not set one by one.
    if (c.Handle < 8) {
      EXPECT_EQ(control->Refreshes, refreshes + 1) << "one change, through SetBoundsRect";
    }
  }
}

TEST(DedaControl, MirrorsCopyAllButPositionNameLocksAndEvents)
{
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  auto* source = new TTestControl(page);
  source->SetName("Source");
  source->SetLeft(1);
  source->SetTop(2);
  source->SetWidth(3);
  source->Caption = "text";
  source->Font.SetSize(17);
  source->Count = 4;
  source->SetLocked(true);
  source->OnGetText = std::make_unique<TDedaStringEvent>();
  auto* client = new TTestControl(page);
  client->SetName("Client");

  auto* unrelated = new TTestContainer(page);
  client->SetMirror(reinterpret_cast<TDedaControl*>(unrelated));
  EXPECT_EQ(client->Mirror(), nullptr) << "an unrelated class is ignored";

  // Setting the mirror copies at once, so the checks below need no further change to the source.
  // Position, name, lock and event stay the client's own.
  client->SetMirror(source);
  ASSERT_EQ(client->Mirror(), source);
  EXPECT_EQ(client->Caption, "text");
  EXPECT_EQ(client->Font.Size(), 17);
  EXPECT_EQ(client->Count, 4);
  EXPECT_DOUBLE_EQ(client->GetWidth(), 3);
  EXPECT_DOUBLE_EQ(client->GetLeft(), 0);
  EXPECT_DOUBLE_EQ(client->GetTop(), 0);
  EXPECT_EQ(client->Name(), "Client");
  EXPECT_FALSE(client->Locked());
  EXPECT_EQ(client->OnGetText, nullptr);
  // These changes come after the link was made, so the client can get them by reflection alone and
  // not from the copy made by SetMirror.
  source->Caption = "later";
  source->SetWidth(5);
  EXPECT_EQ(client->Caption, "later") << "a change is reflected";

  // Cycles are refused: the control itself and a chain that leads back.
  source->SetMirror(client);
  // Client already mirrors source, so accepting this would make reflection run in a circle.
  EXPECT_EQ(source->Mirror(), nullptr);
  source->SetMirror(source);
  EXPECT_EQ(source->Mirror(), nullptr);
  auto* third = new TTestControl(page);
  third->SetMirror(client);
  // Third mirrors client and client mirrors source. The ring would close only over three controls,
  // so the check has to follow the whole chain and not just the first link.
  source->SetMirror(third);
  EXPECT_EQ(source->Mirror(), nullptr);

  // The clients must be told when their mirror is freed, because client lives on and would
  // otherwise reflect from freed memory.
  delete source;
  EXPECT_EQ(client->Mirror(), nullptr) << "a freed mirror leaves no dangling reference";
}

// The reader announces a component before it reads its properties, so a client stored before its
// mirror is tied to a mirror that is still empty: the client's own stored copy must stay.
TEST(DedaControl, ClientStoredBeforeItsMirrorKeepsItsCopyOnLoad)
{
  // Declared outside the block, so the stream survives the first project. The reloaded controls
  // cannot share anything with the saved ones.
  TMemoryStream stream;
  {
    TDedaProjectManager project(nullptr);
    project.NewProject();
    TDedaPage* page = project.CurrentReport->FirstPage();
    // Created before its mirror on the same page, which puts it first in the stored order. That
    // order is the point of the test.
    auto* client = new TDedaText(page);
    client->SetName("Client1");
    client->SetParent(page);
    auto* mirror = new TDedaText(page);
    mirror->SetName("Mirror1");
    mirror->SetParent(page);
    mirror->SetText("shown");
    mirror->Font()->SetSize(17);
    // Copies text and font size to the client now, so both are part of the client's own stored
    // record.
    client->SetMirror(mirror);
    client->SetLeft(2);
    project.SaveToStream(stream);
  }
  stream.SetPosition(0);
  TDedaProjectManager project(nullptr);
  project.LoadFromStream(stream);
  TDedaPage* page = project.Reports().at(0)->FirstPage();
  // The cast gives null for a missing component as well as for one of another class; both results
  // are asserted before use.
  auto* client = dynamic_cast<TDedaText*>(page->FindComponent("Client1"));
  auto* mirror = dynamic_cast<TDedaText*>(page->FindComponent("Mirror1"));
  ASSERT_NE(client, nullptr);
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(client->Mirror(), mirror);
  // An empty text here would mean that tying the client to its still unread mirror had overwritten
  // the stored copy.
  EXPECT_EQ(client->GetText(), "shown");
  EXPECT_EQ(client->Font()->Size(), 17);
  EXPECT_DOUBLE_EQ(client->GetLeft(), 2);
  mirror->SetText("later");
  // Reflect pushes the mirror's present state to its clients, which shows that the link was
  // rebuilt in both directions.
  mirror->Reflect();
  EXPECT_EQ(client->GetText(), "later") << "the loaded pair still reflects";
}

TEST(DedaControl, MirrorPrintsItsChildrenAtTheClientsPlace)
{
  std::vector<std::string> log;
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  auto* mirror = new TLoggedBox(page, "M", &log);
  mirror->SetParent(page);
  mirror->SetLeft(1);
  mirror->SetTop(1);
  auto* inner = new TLoggedBox(page, "MChild", &log);
  inner->SetParent(mirror);
  inner->SetLeft(0.5);
  auto* client = new TLoggedBox(page, "C", &log);
  client->SetParent(page);
  client->SetMirror(mirror);
  client->SetLeft(4);
  client->SetTop(6);
  auto* own = new TLoggedBox(page, "COwn", &log);
  own->SetParent(client);
  log.clear();
  client->Print(nullptr);
  // The client prints first, then the mirror's children, then its own. MChild normally sits at
  // (1.5, 1). The shift from mirror to client is (4 - 1, 6 - 1) = (3, 5), which puts it at (4.5,
  // 6).
  EXPECT_EQ(log, (std::vector<std::string>{"C@4.00,6.00", "MChild@4.50,6.00", "COwn@4.00,6.00"}));
  // The shift must be back at zero after the print, or the mirror's children would stay displaced
  // when the mirror itself prints.
  EXPECT_EQ(mirror->MirrorShiftX, 0);

  // In a split band's continuation only the controls stretched with it print.
  log.clear();
  // Vertical anchor 3 stretches the control with its parent, so it still prints in the
  // continuation.
  own->SetAnchor(0x30);
  CurrentSplitBand = client;
  client->Print(nullptr);
  // The variable is global, so leaving it set would affect prints that follow.
  CurrentSplitBand = nullptr;
  EXPECT_EQ(log.back(), "COwn@4.00,6.00");
  // Vertical anchor 1 does not stretch, so COwn is left out and the mirror's child is the last
  // entry.
  own->SetAnchor(0x10);
  log.clear();
  CurrentSplitBand = client;
  client->Print(nullptr);
  CurrentSplitBand = nullptr;
  EXPECT_EQ(log.back(), "MChild@4.50,6.00");
}

// The output restrictions each print asks for.
class TLoggedWriter : public TRvNDRWriter {
public:
  using TRvNDRWriter::TRvNDRWriter;
  // The three overrides note the request and then pass it on, so the writer still applies the
  // restriction.
  void AllowAll() override
  {
    Log.push_back("all");
    TRvNDRWriter::AllowAll();
  }
  void AllowPreviewOnly() override
  {
    Log.push_back("preview");
    TRvNDRWriter::AllowPreviewOnly();
  }
  void AllowPrinterOnly() override
  {
    Log.push_back("printer");
    TRvNDRWriter::AllowPrinterOnly();
  }
  std::vector<std::string> Log;
};

class PagePrint : public testing::Test {
protected:
  PagePrint()
  {
    auto backend = std::make_unique<TRecordingPrinterBackend>();
    TRecordedPrinter printer;
    printer.Name = "Edges";
    // The paper is 2159 by 2794 tenths of a millimetre, which is 8.5 by 11 inches. 127 in the same
    // unit is half an inch.
    printer.Papers = {{"Letter", 1, 2159, 2794, 127, 127, 127, 127}};
    backend->AddPrinter(printer);
    backend->SetDefaultPrinter("Edges");
    // The backend is handed over once it is fully set up, since the local pointer is empty after
    // the move. FreeGlobalDevice then makes the next device start from this printer.
    FBackend.emplace(std::move(backend));
    FreeGlobalDevice();
  }
  // The destructor body runs before the members are destroyed, so the device is freed while its
  // backend is still installed.
  ~PagePrint() override { FreeGlobalDevice(); }

  // Prints `page` once; returns the restrictions asked for.
  std::vector<std::string> Print(TDedaPage* page)
  {
    TMemoryStream snapshot;
    TLoggedWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&snapshot);
    writer.OnPrint = [&](TObject*) {
      // Cleared just before the page prints, so requests made while the job is opened do not
      // count.
      writer.Log.clear();
      page->Print(&writer);
    };
    writer.Execute();
    return writer.Log;
  }

  // Optional because the guard needs a finished backend, which exists only inside the constructor
  // body.
  std::optional<TPrinterBackendGuard> FBackend;
  TDedaProjectManager FProject{nullptr};
};

TEST_F(PagePrint, WasteFitAndEveryChildUnrestricted)
{
  auto* page = new TDedaPage(&FProject);
  page->WasteFit = true;
  auto* outside = new TTestContainer(page);
  outside->SetParent(page);
  outside->SetWidth(2);
  outside->SetHeight(1);
  outside->DisplayOn = doPreviewOnly;
  auto* inside = new TTestContainer(page);
  inside->SetParent(page);
  inside->SetLeft(1);
  inside->SetTop(1);
  inside->SetWidth(1);
  inside->SetHeight(1);
  inside->SaveDesigned();
  outside->SaveDesigned();
  const std::vector<std::string> log = Print(page);
  // Left and Top move from 0 to 0.51, just inside the half-inch edge the printer cannot reach. The
  // right edge stays at 2, so the width shrinks to 1.49 instead of the box being pushed along.
  EXPECT_NEAR(outside->GetLeft(), 0.51, 1e-9);
  EXPECT_NEAR(outside->GetTop(), 0.51, 1e-9);
  EXPECT_NEAR(outside->GetRight(), 2, 1e-9);
  // This box already lies within the printable area, so the fit must not touch it.
  EXPECT_DOUBLE_EQ(inside->GetLeft(), 1);
  EXPECT_DOUBLE_EQ(inside->GetWidth(), 1);
  // The "all" straight after "preview" is what lifts the first child's restriction before its
  // sibling prints.
  EXPECT_EQ(log, (std::vector<std::string>{"all", "preview", "all", "all"}))
      << "each child starts unrestricted, so the preview-only one leaves its sibling alone";
}

TEST(DedaPage, PaperSizesAndOrientation)
{
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  // The page is owned by the project directly and belongs to no report.
  EXPECT_TRUE(page->IsGlobal());
  // Paper 9 is A4: 210 / 25.4 = 8.2677 and 297 / 25.4 = 11.6929 inches.
  page->SetPaperSize(9);
  EXPECT_NEAR(page->PageWidth(), 8.2677, 1e-4);
  EXPECT_NEAR(page->PageHeight(), 11.6929, 1e-4);
  page->SetPaperSize(12345);
  EXPECT_EQ(page->PaperSize(), 12345);
  EXPECT_NEAR(page->PageWidth(), 8.2677, 1e-4) << "an unknown number keeps the size";

  // Going from the default to portrait leaves the sides alone; landscape below exchanges them.
  page->SetOrientation(poPortrait);
  EXPECT_NEAR(page->PageWidth(), 8.2677, 1e-4);
  page->SetOrientation(poLandScape);
  EXPECT_NEAR(page->PageWidth(), 11.6929, 1e-4);
  // Switching papers while in landscape must take the table size turned once each time. If the
  // sides were swapped on top of the present ones, repeated changes would end up in portrait.
  page->SetPaperSize(9);
  page->SetPaperSize(1);
  page->SetPaperSize(9);
  EXPECT_NEAR(page->PageWidth(), 11.6929, 1e-4) << "a table paper in landscape";
  EXPECT_NEAR(page->PageHeight(), 8.2677, 1e-4);
  page->SetOrientation(poPortrait);
  page->SetOrientation(poDefault);
  EXPECT_NEAR(page->PageWidth(), 8.2677, 1e-4) << "portrait to default swaps nothing";

  // Zero and negative widths are ignored completely. Had either been taken, the paper would no
  // longer be number 9.
  page->SetPageWidth(0);
  page->SetPageWidth(-1);
  EXPECT_EQ(page->PaperSize(), 9);
  // A width set by hand no longer matches the table, so the paper number changes to the custom
  // one.
  page->SetPageWidth(5);
  EXPECT_EQ(page->PaperSize(), TDedaPage::CustomPaper);
  EXPECT_DOUBLE_EQ(page->PageWidth(), 5);
}

TEST(DedaPage, TablePaperIsStoredByNumberOnly)
{
  // A page record with PaperSize 1 and no size entries reads back as Letter, in either orientation.
  for (uint8_t orientation : {uint8_t{poPortrait}, uint8_t{poLandScape}}) {
    TDedaProjectManager source(nullptr);
    auto* page = new TDedaPage(&source);
    page->SetName("Page1");
    // Makes the page a custom size first, so choosing paper 1 afterwards must replace the width of
    // 3 and leave no trace of it in the record.
    page->SetPageWidth(3);
    page->SetOrientation(orientation);
    page->SetPaperSize(1);
    TMemoryStream stream;
    {
      TStreamHelper helper(&stream);
      page->SaveToHelper(&helper);
    }
    // The number alone has to be enough. Loading must look the size up again and turn it for
    // landscape, which gives 11 by 8.5 below.
    EXPECT_EQ(std::string(stream.Bytes()).find("PageWidth"), std::string::npos);
    TDedaProjectManager target(nullptr);
    auto* copy = new TDedaPage(&target);
    stream.SetPosition(0);
    TStreamHelper helper(&stream);
    copy->LoadFromHelper(&helper);
    EXPECT_EQ(copy->PaperSize(), 1);
    EXPECT_EQ(copy->Orientation(), orientation);
    EXPECT_DOUBLE_EQ(copy->PageWidth(), orientation == poPortrait ? 8.5 : 11);
    EXPECT_DOUBLE_EQ(copy->PageHeight(), orientation == poPortrait ? 11 : 8.5);
  }
}

}  // namespace
}  // namespace ampwise
