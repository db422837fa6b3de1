/*
 * Runs small reports built in code through the band engine and compares what lands on each page. A
 * scenario joins an in-memory row provider to a project with one region, adds bands, and runs the
 * report into a snapshot stream; the stream is read back as placed texts, either joined into a
 * summary such as "HDR 1 2 / 3 END" or checked by coordinates. Most expected values follow from a
 * region three inches high and bands of half an inch, so six bands fill a page. Later tests call
 * the bands directly for group keys, saved state, listeners and controller links.
 */
#include "report/project/RvCsRpt.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/core/KernelObjects.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/NdrListing.h"
#include "report/output/RpDefine.h"
#include "report/output/RpDevice.h"
#include "report/project/RvCsRptFixtures.h"
#include "tests/support/TestDedaModule.h"

namespace ampwise {
namespace {

using test::TBandReport;
using test::TColumn;
using test::TRowsProvider;

// The flag marks a numeric column: No holds numbers, Grp holds text.
const std::vector<TColumn> RowColumns = {{"No", true}, {"Grp", false}};
// A 10 pt text's baseline lies below its top by less than its size (inches).
constexpr double TextSize = 10.0 / 72;

// Rows 1..n; the group letters, when given, one per row.
std::vector<std::vector<std::string>> NumberedRows(int n, const std::string& groups = "")
{
  // Rows past the end of `groups` get "X", so with no letters given all rows share one group.
  // NumberedRows(3, "AAB") gives {1,A}, {2,A}, {3,B}.
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({std::to_string(i), i <= static_cast<int>(groups.size()) ? std::string(1, groups[i - 1]) : "X"});
  return rows;
}

// A child of a split band that is printed in parts of one inch: as many as its height holds, or
// none when `PartsPerPrint` is 0. It stretches with its band.
class TPartsChild : public TDedaControl {
public:
  explicit TPartsChild(TComponent* owner) : TDedaControl(owner) { SetAnchor(0x30); }
  int Parts = 0;
  int Printed = 0;
  int PartsPerPrint = -1;  // -1: as many as fit
  // Only the parts still to print count, so the height falls as printing goes on: 7 parts with 3
  // printed leave 4.0 inches. A split band goes on to another page until IsFinished turns true.
  double ContentHeight() override { return (Parts - Printed) * 1.0; }
  bool IsFinished() override { return Printed >= Parts; }
  void PrintSelf(TBaseReport* report) override
  {
    // The cast cuts off the fraction, so the small addition keeps a height of 2.9999999 from
    // counting as two parts instead of three. `Printed` lives across calls, which is how the next
    // page goes on with the next part.
    int count = PartsPerPrint >= 0 ? PartsPerPrint : static_cast<int>(GetHeight() + 0.00001);
    for (int i = 0; i < count && Printed < Parts; ++i, ++Printed) {
      report->GotoXY(PageLeft(), PageTop() + i);
      report->PrintJustify("P" + std::to_string(Printed + 1), PageLeft(), pjLeft, 0, 0);
    }
  }
};

class BandEngine : public testing::Test {
protected:
  // The process id in the prefix keeps the names of test processes running at the same time apart.
  void SetUp() override { Environment = std::make_unique<test::TBandRunEnvironment>("be" + std::to_string(getpid()) + "-"); }
  void TearDown() override { Environment.reset(); }

  // Runs `report` on a snapshot writer in memory: RunReport on the report itself, or Execute on an
  // execution copy. The stream goes to the independent decoder as well.
  static std::string Run(TDedaReport* report, bool copy = false, TRvNDRWriter* given = nullptr)
  {
    // The stream is declared outside the block so that it outlives the local writer, and its bytes
    // are read only after that writer has been destroyed. An exception from the run passes through
    // to the test.
    TMemoryStream stream;
    {
      TRvNDRWriter own(nullptr);
      TRvNDRWriter& writer = given ? *given : own;
      // A page pass that never ends would print sheets for ever: the run stops at 200.
      writer.OnNewPage = [&writer](TObject*) {
        if (writer.CurrentPage() > 200)
          writer.Abort();
      };
      writer.SetStreamMode(smUser);
      writer.SetStream(&stream);
      if (copy)
        report->Execute(&writer);
      else
        report->RunReport(&writer);
    }
    std::string bytes = test::StreamText(stream);
    // A run that wrote nothing leaves no snapshot to decode, so the decoder is skipped.
    if (!bytes.empty())
      test::DumpStream(bytes);
    return bytes;
  }
  static std::string Summary(TDedaReport* report, bool copy = false)
  {
    // Texts of one page are joined by blanks and pages by " / ", the form in which the tests write
    // their expectations.
    return test::PageSummary(test::ReadPages(Run(report, copy)));
  }

  std::unique_ptr<test::TBandRunEnvironment> Environment;
};

// The bands of the scenarios: D prints No, the others their name or a data text.
struct TScenario {
  TBandReport R;
  TDedaDataView* Rows = nullptr;

  TScenario() { Rows = test::AddView(R.Project, "Rows", RowColumns); }
  TDedaDataBand* AddD()
  {
    auto* d = R.AddBand<TDedaDataBand>("D");
    d->DataView = Rows;
    R.AddDataText(d, "No", Rows);
    return d;
  }
  // With `d` null the band has no controller and `location` is ignored. Without `text` the band
  // prints its own name, quoted because a data text holds an expression: HDR becomes 'HDR'.
  TDedaBand* Add(const char* name, TDedaIterateBand* d, TBandPrintLoc location, const char* text = nullptr,
                 double height = 0.5)
  {
    TDedaBand* band = d ? R.AddControlled(name, d, location, height) : R.AddBand(name, height);
    R.AddDataText(band, text ? text : (std::string("'") + name + "'").c_str(), Rows);
    return band;
  }
  // A group band needs both the key and the view the key is read from; the scenario "group key
  // without its view" shows what happens when the view is taken away again.
  TDedaBand* Group(const char* name, TDedaIterateBand* d, TBandPrintLoc location, const char* text)
  {
    TDedaBand* band = Add(name, d, location, text);
    band->GroupKey = "Grp";
    band->GroupDataView = Rows;
    return band;
  }
};

// With AMPWISE_REPORT_RUN_SEEDS set, the scenario's project is saved there as a seed of the report
// run fuzz target.
void SaveSeed(TDedaProjectManager& project, std::string name)
{
  // An unset and an empty variable both mean that no seed is written.
  const char* folder = std::getenv("AMPWISE_REPORT_RUN_SEEDS");
  if (!folder || !*folder)
    return;
  // Each blank and each comma becomes its own hyphen, so "pages, body" turns into "pages--body".
  for (char& c : name)
    if (c == ' ' || c == ',')
      c = '-';
  TMemoryStream stream;
  project.SaveToStream(stream);
  // The folder has to exist already: an ofstream creates the file but no folder.
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << std::string(stream.Bytes());
}

// Both ends are included: Numbers(6, 8) is "6 7 8". A `from` above `to` gives an empty text.
std::string Numbers(int from, int to)
{
  std::string s;
  for (int i = from; i <= to; ++i)
    s += (s.empty() ? "" : " ") + std::to_string(i);
  return s;
}

TEST_F(BandEngine, Scenarios)
{
  constexpr uint8_t firstAndPage = BandSetBit(poFirst) | BandSetBit(poNewPage);
  // One layout: `Rows` and `Groups` feed NumberedRows, `Build` adds the bands to a fresh scenario,
  // and `Pages` is the expected summary.
  struct Case {
    const char* Name;
    int Rows;
    std::string Groups;
    std::function<void(TScenario&)> Build;
    std::string Pages;
  };
  const Case cases[] = {
      {"header again on each page", 12, "",
       [&](TScenario& s) {
         // The header takes one of the six places on each page, which leaves five rows: 1 to 5, 6
         // to 10, then 11, 12 and the footer.
         TDedaDataBand* d = s.AddD();
         s.Add("HDR", d, plBodyHeader)->BandStyle()->PrintOcc = firstAndPage;
         s.Add("END", d, plBodyFooter);
       },
       "HDR " + Numbers(1, 5) + " / HDR " + Numbers(6, 10) + " / HDR 11 12 END"},
      {"header only in the flow", 12, "",
       [&](TScenario& s) {
         // With the style left as it is, the header prints once, so page two has room for six
         // rows, 6 to 11.
         TDedaDataBand* d = s.AddD();
         s.Add("HDR", d, plBodyHeader);
         s.Add("END", d, plBodyFooter);
       },
       "HDR " + Numbers(1, 5) + " / " + Numbers(6, 11) + " / 12 END"},
      {"footer alone on the next page", 5, "",
       [&](TScenario& s) {
         // The header and five rows fill the page exactly. The footer opens a new page, and that
         // page gets the header first.
         TDedaDataBand* d = s.AddD();
         s.Add("HDR", d, plBodyHeader)->BandStyle()->PrintOcc = firstAndPage;
         s.Add("END", d, plBodyFooter);
       },
       "HDR " + Numbers(1, 5) + " / HDR END"},
      {"footer page without the header", 5, "",
       [&](TScenario& s) {
         TDedaDataBand* d = s.AddD();
         TDedaBand* hdr = s.Add("HDR", d, plBodyHeader);
         hdr->BandStyle()->PrintOcc = firstAndPage;
         // Taking the body footer out of the reprint locations stops the header from coming back
         // when the footer is the band that opens the page.
         hdr->ReprintLocs = AllBandPrintLocs & ~BandSetBit(plBodyFooter);
         s.Add("END", d, plBodyFooter);
       },
       "HDR " + Numbers(1, 5) + " / END"},
      {"group header and footer", 3, "AAB",
       [&](TScenario& s) {
         // Seven half-inch bands need 3.5 inches, more than the usual three, so the region is made
         // higher to keep them on one page. In the texts, & joins with a blank ("H A") and +
         // without one ("D1").
         s.R.Region->SetHeight(5);
         TDedaDataBand* d = s.AddD();
         s.Group("GH", d, plGroupHeader, "'H'&Grp");
         s.Group("GF", d, plGroupFooter, "'F'&Grp");
       },
       "H A 1 2 F A H B 3 F B"},
      {"group header starting new pages", 5, "AABBC",
       [&](TScenario& s) {
         // The first group does not start a new page, as no empty page comes before "H A"; the
         // break comes only ahead of groups B and C.
         TDedaDataBand* d = s.AddD();
         s.Group("GH", d, plGroupHeader, "'H'&Grp")->StartNewPage = true;
       },
       "H A 1 2 / H B 3 4 / H C 5"},
      {"group footer finishing pages", 3, "AAB",
       [&](TScenario& s) {
         // The page break waits until something else has to print: after the last group nothing
         // follows, so no empty third page appears.
         TDedaDataBand* d = s.AddD();
         s.Group("GF", d, plGroupFooter, "'F'&Grp")->FinishNewPage = true;
       },
       "1 2 F A / 3 F B"},
      {"group footer finishing pages, body footer", 3, "AAB",
       [&](TScenario& s) {
         TDedaDataBand* d = s.AddD();
         s.Group("GF", d, plGroupFooter, "'F'&Grp")->FinishNewPage = true;
         // Here the body footer does follow the last group, so the break asked for by "F B" takes
         // effect and END stands alone on page three.
         s.Add("END", d, plBodyFooter);
       },
       "1 2 F A / 3 F B / END"},
      {"detail band moves on", 3, "",
       [&](TScenario& s) {
         // Row 1 and its detail use 1.5 inches and row 2 the last half inch, so D2 moves on
         // without its row. On page two D2 and row 3 use 1.5 inches, which leaves too little for
         // D3.
         s.R.Region->SetHeight(2);
         TDedaDataBand* d = s.AddD();
         s.Add("DT", d, plDetail, "'D'+No", 1.0);
       },
       "1 D1 2 / D2 3 / D3"},
      {"rows kept together", 3, "",
       [&](TScenario& s) {
         s.R.Region->SetHeight(2);
         TDedaDataBand* d = s.AddD();
         // A row now counts with its detail as one block of 1.5 inches. After the first block half
         // an inch is left, so row 2 moves on together with D2.
         d->KeepRowTogether = true;
         s.Add("DT", d, plDetail, "'D'+No", 1.0);
       },
       "1 D1 / 2 D2 / 3 D3"},
      {"title before the body", 5, "",
       [&](TScenario& s) {
         s.Add("TITLE", nullptr, plDetail, nullptr, 1.0);
         s.AddD();
       },
       "TITLE " + Numbers(1, 4) + " / 5"},
      {"body kept together", 5, "",
       [&](TScenario& s) {
         s.Add("TITLE", nullptr, plDetail, nullptr, 1.0);
         // The body needs 2.5 inches and the title leaves 2.0, so the whole body moves to the next
         // page instead of breaking after row 4.
         s.AddD()->KeepBodyTogether = true;
       },
       "TITLE / " + Numbers(1, 5)},
      {"body taller than the region kept together", 10, "",
       [&](TScenario& s) {
         s.Add("TITLE", nullptr, plDetail, nullptr, 1.0);
         // Ten rows need 5 inches and fit on no page. The body still moves off the title's page
         // once, then breaks like an ordinary one, after six rows.
         s.AddD()->KeepBodyTogether = true;
       },
       "TITLE / " + Numbers(1, 6) + " / " + Numbers(7, 10)},
      {"header left alone at the page end", 5, "",
       [&](TScenario& s) {
         // The title and header end at 2.7 inches and leave 0.3, too little for a row. Nothing
         // ties the header to its rows here, so it stays behind.
         s.Add("TITLE", nullptr, plDetail, nullptr, 2.2);
         s.Add("HDR", s.AddD(), plBodyHeader);
       },
       "TITLE HDR / " + Numbers(1, 5)},
      {"header kept with its first rows", 5, "",
       [&](TScenario& s) {
         s.Add("TITLE", nullptr, plDetail, nullptr, 2.2);
         TDedaDataBand* d = s.AddD();
         // The header now asks for room for itself and two rows, 1.5 inches, but the title leaves
         // only 0.8, so the header moves on with its rows.
         d->OrphanRows = 2;
         s.Add("HDR", d, plBodyHeader);
       },
       "TITLE / HDR " + Numbers(1, 5)},
      {"footer asking for more room than is left", 4, "",
       [&](TScenario& s) {
         TDedaDataBand* d = s.AddD();
         s.Add("HDR", d, plBodyHeader);
         // Half an inch is left after row 4, enough for the footer's own height but not for the
         // inch it asks for.
         s.Add("END", d, plBodyFooter)->MinHeightLeft = 1.0;
       },
       "HDR " + Numbers(1, 4) + " / END"},
      {"at most five rows", 10, "",
       [&](TScenario& s) {
         s.R.Region->SetHeight(4);
         TDedaDataBand* d = s.AddD();
         // The limit holds for the whole body, not for one page: rows 6 to 10 never print, though
         // the region has an inch left below the footer.
         d->MaxRows = 5;
         s.Add("END", d, plBodyFooter);
       },
       Numbers(1, 5) + " END"},
      {"two region columns", 12, "",
       [&](TScenario& s) {
         // Each region column is filled from top to bottom before the next one starts, and the
         // poNewColumn bit brings the header back at the top of the second.
         s.R.Region->SetColumns(2);
         TDedaDataBand* d = s.AddD();
         s.Add("HDR", d, plBodyHeader)->BandStyle()->PrintOcc = firstAndPage | BandSetBit(poNewColumn);
       },
       "HDR " + Numbers(1, 5) + " HDR " + Numbers(6, 10) + " / HDR 11 12"},
      {"no rows", 0, "",
       [&](TScenario& s) {
         // Without rows neither the body header and footer nor the group bands print, and no page
         // holds a text.
         TDedaDataBand* d = s.AddD();
         s.Add("HDR", d, plBodyHeader);
         s.Group("GH", d, plGroupHeader, "'H'&Grp");
         s.Group("GF", d, plGroupFooter, "'F'&Grp");
         s.Add("END", d, plBodyFooter);
       },
       ""},
      {"group key without its view", 3, "AAB",
       [&](TScenario& s) {
         s.R.Region->SetHeight(5);
         TDedaDataBand* d = s.AddD();
         // Without the view no change of group is noticed: the header prints once at the start, B
         // brings no second one, and the footer does not print at all.
         s.Group("GH", d, plGroupHeader, "'H'&Grp")->GroupDataView = nullptr;
         s.Group("GF", d, plGroupFooter, "'F'&Grp")->GroupDataView = nullptr;
       },
       "H A 1 2 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The provider is declared before the scenario, so it is destroyed after it and serves the
    // view for the whole run.
    TRowsProvider provider("Rows", RowColumns, NumberedRows(c.Rows, c.Groups));
    TScenario s;
    c.Build(s);
    SaveSeed(s.R.Project, c.Name);
    EXPECT_EQ(Summary(s.R.Report), c.Pages);
    if (c.Rows == 0) {
      // Bands that did not print must not have used up any height either.
      EXPECT_EQ(s.R.Region->CurrentY, 0.0);
    }
  }
}

TEST_F(BandEngine, PositionsOfColumns)
{
  // Region columns: the second column starts 3 in to the right.
  {
    TRowsProvider provider("Rows", RowColumns, NumberedRows(12));
    TScenario s;
    s.R.Region->SetColumns(2);
    TDedaDataBand* d = s.AddD();
    s.Add("HDR", d, plBodyHeader)->BandStyle()->PrintOcc =
        BandSetBit(poFirst) | BandSetBit(poNewPage) | BandSetBit(poNewColumn);
    const test::TPlacedPages pages = test::ReadPages(Run(s.R.Report));
    ASSERT_EQ(pages.size(), 2u);
    // Page one holds HDR, rows 1 to 5, HDR and rows 6 to 10. Index 6 is therefore the header of
    // the second column and index 7 is row 6.
    ASSERT_EQ(pages[0].size(), 12u);
    EXPECT_NEAR(pages[0][6].X - pages[0][0].X, 3.0, 1e-4);
    EXPECT_NEAR(pages[0][6].Y, pages[0][0].Y, 1e-4);
    EXPECT_NEAR(pages[0][7].Y - pages[0][6].Y, 0.5, 1e-4);
  }
  // Rows side by side: three per row of columns, the body footer below the last.
  {
    TRowsProvider provider("Rows", RowColumns, NumberedRows(7));
    TScenario s;
    TDedaDataBand* d = s.AddD();
    // Columns of the band run across, unlike those of the region: row 7 is the first of a third
    // line, at 0 across and 1.0 down. The footer clears the whole line although two of its places
    // are empty.
    d->SetColumns(3);
    s.Add("END", d, plBodyFooter);
    const test::TPlacedPages pages = test::ReadPages(Run(s.R.Report));
    ASSERT_EQ(pages.size(), 1u);
    struct Where {
      const char* Text;
      double X, Y;
    };
    const Where expected[] = {{"1", 0, 0},   {"2", 2, 0},   {"3", 4, 0},   {"4", 0, 0.5},
                              {"5", 2, 0.5}, {"6", 4, 0.5}, {"7", 0, 1.0}, {"END", 0, 1.5}};
    ASSERT_EQ(pages[0].size(), std::size(expected));
    // A text's top is at its place; the snapshot holds its baseline, the font's ascent lower.
    const double ascent = pages[0][0].Y - 0.5;
    EXPECT_GT(ascent, 0);
    EXPECT_LT(ascent, TextSize);
    for (size_t i = 0; i < std::size(expected); ++i) {
      SCOPED_TRACE(expected[i].Text);
      EXPECT_EQ(pages[0][i].Text, expected[i].Text);
      // The region starts half an inch from the page's left and top edges, which is taken off to
      // get places relative to it.
      EXPECT_NEAR(pages[0][i].X - 0.5, expected[i].X, 1e-4);
      EXPECT_NEAR(pages[0][i].Y - 0.5 - ascent, expected[i].Y, 1e-4);
    }
  }
}

TEST_F(BandEngine, PositionModes)
{
  TBandReport r;
  struct Mode {
    const char* Name;
    TBandPositionMode Mode;
    double Value;
    double Y;  // where it prints, region-relative
  };
  // The offset band prints at 0.25 and moves the flow to 0.75. Overlay adds its value to the flow,
  // 0.75 + 0.1 = 0.85, and absolute counts from the region's top. Neither of these moves the flow,
  // so the last band prints at 0.75.
  const Mode modes[] = {{"offset", pmOffset, 0.25, 0.25},
                        {"overlay", pmOverlay, 0.1, 0.85},
                        {"absolute", pmAbsolute, 2.0, 2.0},
                        {"after", pmOffset, 0, 0.75}};
  for (const Mode& mode : modes) {
    TDedaBand* band = r.AddBand(mode.Name);
    band->PositionMode = mode.Mode;
    band->PositionValue = mode.Value;
    r.AddDataText(band, (std::string("'") + mode.Name + "'").c_str());
  }
  const test::TPlacedPages pages = test::ReadPages(Run(r.Report));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), std::size(modes));
  // The first band's known place gives the ascent, and the other bands are then measured against
  // it.
  const double ascent = pages[0][0].Y - 0.5 - modes[0].Y;
  EXPECT_GT(ascent, 0);
  EXPECT_LT(ascent, TextSize);
  for (size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i].Name);
    EXPECT_EQ(pages[0][i].Text, modes[i].Name);
    EXPECT_NEAR(pages[0][i].Y - 0.5 - ascent, modes[i].Y, 1e-4);
  }
  // Only the two offset bands count: 0.25 + 0.5 + 0 + 0.5 = 1.25.
  EXPECT_NEAR(r.Region->CurrentY, 1.25, 1e-9);
}

// A master band "M" over the view Customers printing its Name, and a detail band "DD" under it
// over the view Orders printing its Item, paired by the two keys.
TDedaDataBand* AddCustomersAndOrders(TBandReport& r, const std::vector<TColumn>& customerColumns,
                                     const std::vector<TColumn>& orderColumns, const char* masterKey,
                                     const char* detailKey)
{
  // Six inches hold twelve bands, which is two customers with the heading and all four orders
  // each.
  r.Region->SetHeight(6);
  TDedaDataView* master = test::AddView(r.Project, "Customers", customerColumns);
  TDedaDataView* detail = test::AddView(r.Project, "Orders", orderColumns);
  auto* m = r.AddBand<TDedaDataBand>("M");
  m->DataView = master;
  r.AddDataText(m, "Name", master);
  auto* dd = r.AddBand<TDedaDataBand>("DD");
  // The detail is itself a data band with rows of its own, so its controller and print location
  // are set here by hand.
  dd->SetControllerBand(m);
  dd->BandStyle()->PrintLoc = BandSetBit(plDetail);
  dd->DataView = detail;
  dd->MasterDataView = master;
  dd->MasterKey = masterKey;
  dd->DetailKey = detailKey;
  r.AddDataText(dd, "Item", detail);
  return dd;
}

TEST_F(BandEngine, MasterAndDetail)
{
  // With matching column types the key filters the orders. A text key against a numeric column
  // filters nothing, so each customer gets all four orders.
  for (bool textKey : {false, true}) {
    SCOPED_TRACE(textKey ? "customer number as text" : "customer number as number");
    const std::vector<TColumn> customerColumns = {{"CustNo", !textKey}, {"Name", false}};
    const std::vector<TColumn> orderColumns = {{"CustNo", true}, {"Item", false}};
    TRowsProvider customers("Customers", customerColumns, {{"1", "Alpha"}, {"2", "Beta"}, {"3", "Gamma"}});
    TRowsProvider orders("Orders", orderColumns, {{"1", "a"}, {"1", "b"}, {"3", "c"}, {"3", "d"}});
    TBandReport r;
    TDedaDataBand* dd = AddCustomersAndOrders(r, customerColumns, orderColumns, "CustNo", "CustNo");
    r.AddDataText(r.AddControlled("Items", dd, plBodyHeader), "'Items:'");
    SaveSeed(r.Project, textKey ? "master-detail-text-key" : "master-detail");
    // Beta has no orders, so its "Items:" heading is missing too: a detail body without rows
    // prints no header. In the text case Alpha and Beta take six bands each and fill the six
    // inches, which puts Gamma on page two.
    EXPECT_EQ(Summary(r.Report), textKey ? "Alpha Items: a b c d Beta Items: a b c d / Gamma Items: a b c d"
                                         : "Alpha Items: a b Beta Gamma Items: c d");
  }
}

// Key items pair by position, as many as the shorter list has; the detail item loses its view's
// name, and a master item that is no field of the master view is a data text on it.
TEST_F(BandEngine, MasterKeyItemsPairByPositionAndMayBeDataTexts)
{
  const std::vector<TColumn> customerColumns = {{"CustNo", true}, {"Name", false}};
  const std::vector<TColumn> orderColumns = {{"CustName", false}, {"Item", false}};
  TRowsProvider customers("Customers", customerColumns, {{"1", "Alpha"}, {"2", "Beta"}, {"3", "Gamma"}});
  TRowsProvider orders("Orders", orderColumns, {{"Alpha", "a"}, {"Gamma", "c"}, {"Alpha", "b"}});
  TBandReport r;
  // Only Customers.Name and CustName pair up; the extra detail item Item finds no partner and is
  // left out of the match. Alpha gets a and b although another customer's order lies between them.
  TDedaDataBand* dd = AddCustomersAndOrders(r, customerColumns, orderColumns, "Customers.Name", "Orders.CustName + Item");
  dd->SortKey = "Item";
  EXPECT_EQ(Summary(r.Report), "Alpha a b Beta Gamma c");
}

TEST_F(BandEngine, DataCyclePrintsThePageOncePerRow)
{
  // 0 means no limit, so all three rows give a page; 2 stops the cycle after the second.
  for (int maxRows : {0, 2}) {
    SCOPED_TRACE(maxRows);
    TRowsProvider provider("Rows", RowColumns, NumberedRows(3));
    TScenario s;
    auto* cycle = new TDedaDataCycle(s.R.Page);
    cycle->SetName("Cycle");
    cycle->SetParent(s.R.Page);
    s.R.Page->ChangeChildOrder(cycle, coSendToBack);
    cycle->DataView = s.Rows;
    cycle->MaxRows = maxRows;
    // The label stands on the page itself and not in a band, so it shows the row that is current
    // during that pass of the page.
    TDedaDataText* label = s.R.AddDataText(s.R.Page, "No", s.Rows);
    label->SetLeft(1);
    label->SetTop(5);
    SaveSeed(s.R.Project, "data-cycle-" + std::to_string(maxRows));
    EXPECT_EQ(Summary(s.R.Report), maxRows ? "1 / 2" : "1 / 2 / 3");
  }
}

TEST_F(BandEngine, SplitBandContinuesUntilItsChildIsFinished)
{
  TBandReport r;
  TDedaBand* band = r.AddBand("S");
  band->AllowSplit = true;
  r.AddDataText(band, "'S'");
  auto* parts = new TPartsChild(r.Page);
  parts->SetParent(band);
  parts->SetHeight(0.5);
  parts->Parts = 7;
  // The band grows to the three inches of the region on each page and takes three parts, then
  // three, then the last one. Its plain text S belongs to the first part only.
  EXPECT_EQ(Summary(r.Report), "S P1 P2 P3 / P4 P5 P6 / P7");
  // The global marker of the band being split has to be cleared when the run ends, or the next
  // report would start with a stale band.
  EXPECT_EQ(CurrentSplitBand, nullptr);
}

TEST_F(BandEngine, BandsThatCanNeverFit)
{
  // Taller than the region: printed once with the height there is, and the report ends.
  {
    TBandReport r;
    r.AddDataText(r.AddBand("Tall", 5.0), "'tall'");
    EXPECT_EQ(Summary(r.Report), "tall");
  }
  // A header reprinted over most of the region still lets one row a page through.
  {
    TRowsProvider provider("Rows", RowColumns, NumberedRows(3));
    TScenario s;
    TDedaDataBand* d = s.AddD();
    // Header and row need 3.3 inches. Page one ends after the header; from then on a row that
    // fails to fit even on a fresh page prints all the same, so each page moves the body on by one
    // row.
    s.Add("HDR", d, plBodyHeader, nullptr, 2.8)->BandStyle()->PrintOcc = BandSetBit(poFirst) | BandSetBit(poNewPage);
    EXPECT_EQ(Summary(s.R.Report), "HDR / HDR 1 / HDR 2 / HDR 3");
  }
  // A split child that prints nothing can never finish.
  {
    TBandReport r;
    TDedaBand* band = r.AddBand("S");
    band->AllowSplit = true;
    auto* parts = new TPartsChild(r.Page);
    parts->SetParent(band);
    parts->Parts = 5;
    // The child never advances, so a new page cannot help; the engine has to raise an error that
    // names the band instead of adding pages.
    parts->PartsPerPrint = 0;
    try {
      Run(r.Report);
      FAIL() << "no error";
    } catch (const EReportPrinter& e) {
      EXPECT_STREQ(e.what(), "Band \"S\" does not fit into its region.");
    }
    // The error path has to reset the same state as a normal end: the split marker and the
    // project's printing flag.
    EXPECT_EQ(CurrentSplitBand, nullptr);
    EXPECT_FALSE(r.Project.Printing);
  }
}

TEST_F(BandEngine, GroupKeysAndLookAheadMisuse)
{
  TRowsProvider provider("Rows", RowColumns, NumberedRows(2, "AB"));
  TScenario s;
  TDedaDataBand* d = s.AddD();
  TDedaBand* band = s.Group("G", d, plGroupHeader, "'G'");
  // Four items but three parts: of the two unknown names, one leaves no part at all and the other
  // reads "(invalid)". The peeked key is built from the row after the current one.
  band->GroupKey = "Grp + Rows.No + Missing.No + Rows.Nothing";
  s.Rows->First();
  EXPECT_EQ(band->GetGroupKey(), "|A|1|(invalid)|");
  EXPECT_EQ(band->PeekGroupKey(), "|B|2|(invalid)|");
  s.Rows->Next();
  // The literal is split because a hex escape takes in all hex digits that follow, and the E of
  // EOF is one. Past the last row each of the three parts, the invalid one too, reads as this
  // marker.
  const std::string end = "|\x1A" "EOF\x1A";
  EXPECT_EQ(band->PeekGroupKey(), end + end + end + "|");

  // An event on an empty key gets an empty text.
  TDedaBand* plain = s.R.AddBand("Plain");
  const TPropInfo* event = plain->ClassType()->FindProperty("OnGetGroup");
  ASSERT_NE(event, nullptr);
  event->SetObj(*plain, new TDedaStringEvent());
  // An empty key still gives its two bars. That differs from an empty result, which stands for no
  // group.
  EXPECT_EQ(plain->GetGroupKey(), "||");
  EXPECT_EQ(plain->OnGetGroup()->Value, "");

  // The event gets the key without its outer bars; the character 0xFF asks for no group.
  band->GroupKey = "Grp + Rows.No";
  // The view is now on row 2, so the key is "|B|2|" and the event is to see "B|2". The later
  // comparison cuts off one bar at each end.
  const std::string key = band->GetGroupKey();
  ASSERT_EQ(key.size(), 5u) << key;
  auto module = std::make_unique<test::TTestModule>();
  test::TTestModule* code = module.get();
  s.R.Page->SetModule(std::move(module));
  auto* rewrite = new TDedaStringEvent();
  event->SetObj(*band, rewrite);
  rewrite->Position = 1;
  rewrite->ModuleOwner = s.R.Page;
  AnsiString given, answer;
  // The script stands in for a handler that reads the key and answers through the same Value; the
  // band puts the outer bars back, so "AB" becomes "|AB|".
  code->Code[1] = [&](std::vector<TDedaModuleParam>&, std::unique_ptr<TDedaSuspendState>&) {
    given = rewrite->Value;
    rewrite->Value = answer;
  };
  answer = "AB";
  EXPECT_EQ(band->GetGroupKey(), "|AB|");
  EXPECT_EQ(given, key.substr(1, 3));
  answer = "\xFF";
  EXPECT_EQ(band->GetGroupKey(), "");
  event->SetObj(*band, nullptr);

  // Saving a data band saves the bands it controls as well, and a second save before the restore
  // is refused because there is one saved state, not a stack.
  d->SaveState();
  EXPECT_TRUE(band->Saving());
  try {
    d->SaveState();
    FAIL();
  } catch (const EDedaException& e) {
    EXPECT_STREQ(e.what(), "SaveState called while already saving.");
  }
  // Restoring the data band has already restored the group band, so a restore of its own has
  // nothing to take back and raises.
  d->RestoreState();
  try {
    band->RestoreState();
    FAIL();
  } catch (const EDedaException& e) {
    EXPECT_STREQ(e.what(), "RestoreState called while not saving.");
  }
}

TEST_F(BandEngine, TrialRestoresWhenAnExceptionPasses)
{
  TRowsProvider provider("Rows", RowColumns, NumberedRows(8));
  // The old handler is copied into the lambda before it is replaced. Calling through the
  // connection instead would make the new handler call itself.
  provider.Connection.OnGetRow = [&, row = provider.Connection.OnGetRow](TRvCustomConnection* c) {
    if (c->RowIndex == 6)
      throw Exception("row source broken");
    row(c);
  };
  TScenario s;
  s.R.Region->SetHeight(4);
  s.Add("TITLE", nullptr, plDetail, nullptr, 1.0);
  TDedaDataBand* d = s.AddD();
  // Keeping the body together makes the engine try it out before printing it, and the broken row
  // is reached during that trial.
  d->KeepBodyTogether = true;
  EXPECT_THROW(Run(s.R.Report), Exception);
  EXPECT_FALSE(d->Saving());
  EXPECT_FALSE(s.Rows->Saving());
  // The title's inch is all that counts: the trial's rows must leave no trace in the flow, in the
  // saved states or in the number of data controls.
  EXPECT_NEAR(s.R.Region->CurrentY, 1.0, 1e-9);
  EXPECT_EQ(DataSystem->ControlCount(), 0);
}

TEST_F(BandEngine, ControllersListenersAndReferences)
{
  TRowsProvider provider("Rows", RowColumns, NumberedRows(3));
  TScenario s;
  TDedaDataBand* d = s.AddD();
  TDedaBand* detail = s.Add("DT", d, plDetail);
  EXPECT_EQ(d->ControlledBands(), std::vector<TDedaBand*>{detail});
  // A band of another region is refused, and so is the band itself.
  auto* other = new TDedaRegion(s.R.Page);
  other->SetParent(s.R.Page);
  auto* stranger = new TDedaDataBand(s.R.Page);
  stranger->SetParent(other);
  // Both calls are refused without an exception, so the old links simply stay.
  detail->SetControllerBand(stranger);
  d->SetControllerBand(d);
  EXPECT_EQ(detail->ControllerBand(), d);
  EXPECT_EQ(d->ControllerBand(), nullptr);
  // Regions take no data texts directly, and a band cannot stand on a page without a region.
  EXPECT_FALSE(other->AcceptChild(TDedaDataText::StaticClass()));
  EXPECT_FALSE(ClassAcceptsParent(TDedaBand::StaticClass(), TDedaPage::StaticClass()));

  // "CalcNewData" once per printed row.
  struct TCounter : TObject {
    int Calls = 0;
  } counter;
  // Listener names are compared without regard to case, both in this question and when a listener
  // is added.
  EXPECT_TRUE(d->SupportsListener("calcnewdata"));
  EXPECT_FALSE(d->SupportsListener("CalcInitData"));
  d->AddListener("CALCNEWDATA", {[](TObject* data, TObject*, TObject*) { ++static_cast<TCounter*>(data)->Calls; },
                                 &counter});
  Run(s.R.Report);
  EXPECT_EQ(counter.Calls, 3);

  // The links are cleared from both sides: a deleted band leaves its controller's list, and a
  // deleted controller leaves its bands without one rather than with a dangling pointer.
  delete detail;
  EXPECT_TRUE(d->ControlledBands().empty());
  auto* orphan = s.Add("Orphan", d, plDetail);
  delete d;
  EXPECT_EQ(orphan->ControllerBand(), nullptr);
}

}  // namespace
}  // namespace ampwise
