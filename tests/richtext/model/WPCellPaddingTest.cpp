// Table cells as other programs write them: cell and row padding with their unit words, the row
// gap, cells merged down a column and a paragraph that starts a page; what the reader makes of
// them, what the writer writes back, and the writer's own tables reading as before.
#include <gtest/gtest.h>

#include "WPModelCheck.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

class CellPaddingTest : public ::testing::Test {
protected:
  CellPaddingTest()
  {
    InitWpReaderUnit();
    InitWPwrtRTFUnit();
  }
  // The RTF format is set on the source itself and stays set after the call. The result is a copy
  // of the bytes, so it outlives the stream.
  static std::string SaveRtf(TWPRTFTextIo& source)
  {
    TMemoryStream stream;
    source.TextSaveFormat = "RTF";
    source.SaveToStream(stream);
    return std::string(stream.Bytes());
  }
  static void LoadRtf(TWPRTFTextIo& target, std::string_view rtf)
  {
    testing_support::LoadRtf(target, rtf);
    // Each load also checks the model's structure. An empty string means no complaint, and a
    // failure is reported without ending the test.
    EXPECT_EQ(CheckModel(target), "");
  }
  // (left, right padding, vertical merge) of every cell in order.
  struct CellValues {
    // -1 in left or right means that no padding was given for that side.
    int left, right, merge;
    bool operator==(const CellValues&) const = default;
  };
  static std::vector<CellValues> Cells(const TWPRTFTextIo& text)
  {
    std::vector<CellValues> cells;
    // A paragraph counts only with both the table flag and a cell record, so the plain text after
    // a table adds no entry.
    for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
      if (p->Prop.Contains(paprIsTable) && p->Cell)
        cells.push_back({p->Cell->PaddingLeft, p->Cell->PaddingRight, p->Cell->VertMerge});
    return cells;
  }
};

std::string Row(const std::string& rowWords, const std::string& cellWords, int cells = 1)
{
  std::string rtf = "\\trowd" + rowWords;
  // A cell's words must stand before the \cellx that ends its definition, so they are repeated for
  // each cell. With cells = 2 the right edges are 2000 and 4000.
  for (int i = 1; i <= cells; ++i)
    rtf += cellWords + "\\cellx" + std::to_string(2000 * i);
  rtf += "\\pard\\intbl ";
  for (int i = 1; i <= cells; ++i)
    rtf += "x\\cell ";
  return rtf + "\\row ";
}

TEST_F(CellPaddingTest, PaddingOfCellRowAndGap)
{
  // The cases fix an order of precedence: a cell's own padding, then the row's, then the row gap.
  // With \trgaph50 and \clpadl200 under unit word 0, the 200 is passed over and the gap gives 50.
  // A gap that merely repeats half the border spacing, 40 for \brsp80, is no padding and reads as
  // -1.
  struct Case {
    const char* name;
    std::string row, cell;
    int left, right;
  } cases[] = {
      {"cell padding over the row's, as LibreOffice writes it", "\\trpaddfl3\\trpaddl0\\trpaddfr3\\trpaddr0",
       "\\clpadfl3\\clpadl108\\clpadfr3\\clpadr57", 108, 57},
      {"the value before its unit word", "", "\\clpadl90\\clpadfl3\\clpadr45\\clpadfr3", 90, 45},
      {"row padding", "\\trgaph108\\trleft-108\\trpaddl120\\trpaddr60\\trpaddfl3\\trpaddfr3", "", 120, 60},
      {"the row gap alone", "\\trgaph108\\trleft-108", "", 108, 108},
      {"unit word 0 leaves the value unused", "\\trgaph50", "\\clpadl200\\clpadfl0", 50, 50},
      {"one side only", "", "\\clpadfl3\\clpadl30", 30, -1},
      {"no padding", "", "\\clbrdrl\\brdrs", -1, -1},
      // The writer's own rows: the gap is half the cells' border spacing, or 0.
      {"our gap 0", "\\trgaph0\\trleft0", "\\clbrdrl\\brdrs\\brdrw15", -1, -1},
      {"our gap from the border spacing", "\\trgaph40\\trleft0", "\\clbrdrl\\brdrs\\brdrw15\\brsp80", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWPRTFTextIo text(nullptr);
    LoadRtf(text, "{\\rtf1\\ansi " + Row(c.row, c.cell, 2) + "\\pard after\\par}");
    // Both cells expect the same pair, because row words apply to the whole row and Row repeats
    // the cell words.
    const std::vector<CellValues> expected(2, CellValues{c.left, c.right, wpcvmNone});
    EXPECT_EQ(Cells(text), expected);
  }
}

TEST_F(CellPaddingTest, PaddingAndMergedCellsAreWrittenBack)
{
  TWPRTFTextIo text(nullptr);
  const std::string cell = "\\clpadfl3\\clpadl108\\clpadfr3\\clpadr57";
  // Three rows of two cells give six entries: the start of a vertical merge, its continuation, and
  // a row with neither merge nor padding.
  LoadRtf(text, "{\\rtf1\\ansi " + Row("", "\\clvmgf" + cell, 2) + Row("", "\\clvmrg" + cell, 2) +
                    Row("\\trgaph0", "", 2) + "\\pard after\\par}");
  const std::vector<CellValues> expected = {{108, 57, wpcvmFirst},  {108, 57, wpcvmFirst}, {108, 57, wpcvmMerged},
                                            {108, 57, wpcvmMerged}, {-1, -1, wpcvmNone},   {-1, -1, wpcvmNone}};
  ASSERT_EQ(Cells(text), expected);
  const std::string rtf = SaveRtf(text);
  EXPECT_NE(rtf.find("\\clvmgf"), std::string::npos) << rtf;
  // The writer puts each value before its unit word, the reverse of the order loaded above, so
  // reading the result back also covers that order.
  EXPECT_NE(rtf.find("\\clpadl108\\clpadfl3\\clpadr57\\clpadfr3"), std::string::npos) << rtf;
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, rtf);
  EXPECT_EQ(Cells(again), expected);
  // Saving what was read back must give the same bytes, so repeated saves do not drift.
  EXPECT_EQ(SaveRtf(again), rtf);
}

TEST_F(CellPaddingTest, WritersOwnTablesReadWithoutPadding)
{
  // Tables as the writer wrote them before it wrote padding: bordered, with and without spacing.
  for (const int spacing : {0, 2}) {
    SCOPED_TRACE(spacing);
    TWPRTFTextIo source(nullptr);
    // One entry per cell: the three props become the three cells expected below.
    std::vector<TParProps> props(3);
    for (TParProps& p : props)
      p.Text = "cell";
    TParagraph* par = source.FirstPar();
    source.NewTable("", "", 16, 0, 0);
    source.FastAddTable(par, 3, props.data());
    for (TParagraph* p = source.FirstPar(); p; p = p->Next)
      if (p->Prop.Contains(paprIsTable)) {
        p->Border.Lines = TBorderType{BlEnabled, BLBox};
        p->Border.Width = 15;
        p->Border.Spacing = static_cast<uint8_t>(spacing);
      }
    const std::string rtf = SaveRtf(source);
    EXPECT_EQ(rtf.find("\\clpad"), std::string::npos) << rtf;
    TWPRTFTextIo text(nullptr);
    LoadRtf(text, rtf);
    // The gap written for spaced borders must not come back as padding, or the second save would
    // gain \clpad words.
    EXPECT_EQ(Cells(text), std::vector<CellValues>(3, CellValues{-1, -1, wpcvmNone}));
    EXPECT_EQ(SaveRtf(text), rtf);
  }
}

TEST_F(CellPaddingTest, PageBreakBeforeMarksTheParagraph)
{
  TWPRTFTextIo text(nullptr);
  // \pard resets the paragraph's properties, so \pagebb holds for the second paragraph and does
  // not carry over to the third.
  LoadRtf(text, "{\\rtf1\\ansi \\pard one\\par\\pard\\pagebb two\\par\\pard three\\par}");
  std::vector<bool> newPage;
  // Stopping at three leaves out any paragraph that the last \par opens.
  for (const TParagraph* p = text.FirstPar(); p && newPage.size() < 3; p = p->Next)
    newPage.push_back(p->Prop.Contains(paprNewPage));
  EXPECT_EQ(newPage, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace ampwise
