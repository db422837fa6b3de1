// Print through the built layout: the data feed the connections give and the text of the pages the
// run writes, read back through the text exporter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/SumoraFormUnit.h"
#include "platform/core/Hooks.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Application.h"
#include "platform/gui/ScriptedServices.h"
#include "platform/core/TempFolder.h"
#include "report/output/RpSystem.h"
#include "report/project/RpCon.h"
#include "report/project/RpDeda.h"
#include "report/render/RpRenderText.h"

namespace ampwise {
namespace {

using test::ReadWholeFile;
using test::TTempFolder;

class PrintTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TSumoraForm>(nullptr);
    Form->RvProject->SetProjectFile(AMPWISE_REPORT_DDP);
  }

  void Line(int row, const char* text, const char* mark)
  {
    Form->SumoraFrame->SetCells(1, row, text);
    Form->SumoraFrame->SetCells(2, row, mark);
  }

  // The lines of every page of the last run, through the text exporter, blanks trimmed.
  std::vector<std::string> PrintedLines()
  {
    TStream* snapshot = Form->RvSystem->SystemFiler()->Stream();
    EXPECT_NE(snapshot, nullptr);
    if (!snapshot)
      return {};
    snapshot->SetPosition(0);
    TRvRenderText text(nullptr);
    const std::string path = Folder.Path() + "/out.txt";
    text.RenderToFile(snapshot, path);
    std::vector<std::string> lines;
    std::string all = ReadWholeFile(path), line;
    for (char c : all) {
      if (c == '\n' || c == '\f') {
        line = Trim(line);
        if (!line.empty())
          lines.push_back(line);
        line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    if (!Trim(line).empty())
      lines.push_back(Trim(line));
    return lines;
  }

  TTempFolder Folder;
  TLocaleGuard Locale{"en_US"};
  TScriptedMessageBox Boxes;
  std::unique_ptr<TSumoraForm> Form;
};

// The text exporter places a padded Courier text character by character on its column grid, so
// lines are compared without their blanks.
std::string Collapse(const std::string& line)
{
  std::string out;
  for (char c : line)
    if (c != ' ')
      out += c;
  return out;
}

TEST_F(PrintTest, ThreeLineSheetPrintsTitleLinesTotalsAndFooter)
{
  Line(1, "2 Nights x 4 Persons x 140 EUR", "=");
  Line(2, "3 x 15", "=");
  Line(3, "", "Sum");
  Form->SumoraFrame->SetPercentTexts("10", "20");
  Form->FileName = "/home/user/trip.bxq";
  Guarded([&] { Form->DruckenMenu->Click(); });
  for (const auto& box : Boxes.Shown())
    ADD_FAILURE() << box.Text;
  EXPECT_FALSE(Form->RvProject->IsOpen());
  std::vector<std::string> lines = PrintedLines();
  for (std::string& line : lines)
    line = Collapse(line);
  std::vector<std::string> expected = {
      "Calculation",
      "File: /home/user/trip.bxq",
      "Calculation =/Sum Result",
      "2 Nights x 4 Persons x 140 EUR = 1,120.00",
      "3 x 15 = 45.00",
      "Sum 1,165.00",
      "Total 1,165.00",
      "Discount 10.00 %",
      "Discounted price 1,048.50",
      "VAT 20.00 % 209.70",
      "Grand total 1,258.20",
      "Page 1 of 1",
  };
  for (std::string& line : expected)
    line = Collapse(line);
  EXPECT_EQ(lines, expected);
}

TEST_F(PrintTest, SixtyLinesGoOnToASecondPage)
{
  for (int row = 1; row <= 60; ++row)
    Line(row, std::to_string(row).c_str(), "=");
  Guarded([&] { Form->DruckenMenu->Click(); });
  for (const auto& box : Boxes.Shown())
    ADD_FAILURE() << box.Text;
  std::vector<std::string> lines = PrintedLines();
  int headings = 0;
  size_t page1End = 0, totalAt = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Collapse(lines[i]);
    if (line == "Calculation=/SumResult")
      ++headings;
    if (line == "Page1of2")
      page1End = i;
    if (line.rfind("Grandtotal", 0) == 0)
      totalAt = i;
  }
  EXPECT_EQ(headings, 2);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Collapse(lines.back()), "Page2of2");
  EXPECT_GT(totalAt, page1End);
  EXPECT_GT(page1End, 0u);
}

TEST_F(PrintTest, FailingCalculationOpensNothing)
{
  Line(1, "2 x 3", "=");
  Form->SumoraFrame->SetPercentTexts("abc", "");
  int opened = 0;
  Form->RvProject->OnBeforeOpen = [&](TObject*) { ++opened; };
  Guarded([&] { Form->DruckenMenu->Click(); });
  Guarded([&] { Form->VorlageMenu->Click(); });
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(Boxes.Shown().size(), 2u);
  EXPECT_FALSE(Form->RvProject->IsOpen());
}

TEST_F(PrintTest, DataFeedColumnsAndRows)
{
  TRvCustomConnection* master = Form->MasterConnection;
  TRvCustomConnection* lines = Form->KalkulationConnection;
  master->HandleGetCols();
  lines->HandleGetCols();
  const struct {
    TRvCustomConnection* Connection;
    std::vector<std::pair<const char*, TRPDataType>> Columns;
  } tables[] = {
      {master, {{"Filename", dtString}, {"Total", dtFloat}, {"DiscountPercent", dtFloat}, {"DiscountPrice", dtFloat},
                {"VATPercent", dtFloat}, {"VAT", dtFloat}, {"GrandTotal", dtFloat}}},
      {lines, {{"Filename", dtString}, {"Column1", dtString}, {"Column2", dtString}, {"Column3", dtString}}},
  };
  for (const auto& table : tables) {
    ASSERT_EQ(table.Connection->FieldDefs().size(), table.Columns.size());
    for (size_t i = 0; i < table.Columns.size(); ++i) {
      EXPECT_EQ(table.Connection->FieldDefs()[i]->FieldName, table.Columns[i].first);
      EXPECT_EQ(table.Connection->FieldDefs()[i]->DataType, table.Columns[i].second);
    }
  }
  // No used lines: no Kalkulation rows, one master row.
  Form->KalkulationConnectionOpen(lines);
  EXPECT_LE(lines->RowCount, 0);
  Form->MasterConnectionOpen(master);
  EXPECT_EQ(master->RowCount, 1);
  // An empty line between used ones counts.
  Line(1, "1", "=");
  Line(3, "2", "=");
  Form->KalkulationConnectionOpen(lines);
  EXPECT_EQ(lines->RowCount, 3);
}

}  // namespace
}  // namespace ampwise
