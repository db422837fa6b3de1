// Print through the built layout: the data feed the connections give and the text of the pages the
// run writes, read back through the text exporter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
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
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"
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

// The built layout's data views, read through the data system as a run reads them.
struct TLayoutViews {
  TDedaProjectManager Project{nullptr};
  TLayoutViews()
  {
    Project.FileName = AMPWISE_REPORT_DDP;
    Project.LoadFromFile();
  }
  TDedaDataView* View(const char* connection)
  {
    for (TDedaDataObject* item : Project.DataObjects())
      if (auto* view = dynamic_cast<TDedaDataView*>(item); view && view->ConnectionName() == connection)
        return view;
    ADD_FAILURE() << "no view on " << connection;
    return nullptr;
  }
};

TEST_F(PrintTest, DataFeedColumnsMatchTheLayoutsFields)
{
  TLayoutViews layout;
  const struct {
    const char* Connection;
    std::vector<std::tuple<const char*, TRPDataType, int>> Columns;
  } tables[] = {
      {"MasterConnection",
       {{"Filename", dtString, 255}, {"Total", dtFloat, 8}, {"DiscountPercent", dtFloat, 8}, {"DiscountPrice", dtFloat, 8},
        {"VATPercent", dtFloat, 8}, {"VAT", dtFloat, 8}, {"GrandTotal", dtFloat, 8}}},
      {"KalkulationConnection",
       {{"Filename", dtString, 255}, {"Column1", dtString, 255}, {"Column2", dtString, 255}, {"Column3", dtString, 255}}},
  };
  for (const auto& table : tables) {
    TDedaDataView* view = layout.View(table.Connection);
    ASSERT_NE(view, nullptr);
    std::vector<std::unique_ptr<TDedaDataFieldInfo>> fields;
    view->GetFields(fields);
    ASSERT_EQ(fields.size(), table.Columns.size()) << table.Connection;
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto& [name, type, width] = table.Columns[i];
      EXPECT_EQ(fields[i]->Name, name);
      EXPECT_EQ(fields[i]->DataType, type) << name;
      EXPECT_EQ(fields[i]->Width, width) << name;
      EXPECT_EQ(fields[i]->FullName, "") << name;
      EXPECT_EQ(fields[i]->Description, "") << name;
      // The layout reads each column with a field of the declared type.
      TDedaDataField* field = view->FieldByName(name);
      ASSERT_NE(field, nullptr) << name;
      EXPECT_EQ(field->DataType(), type) << name;
    }
    view->Close();
  }
}

TEST_F(PrintTest, DataFeedRows)
{
  // An unnamed sheet without used lines: one master row of zero amounts, no lines.
  {
    TLayoutViews layout;
    TDedaDataView* master = layout.View("MasterConnection");
    TDedaDataView* lines = layout.View("KalkulationConnection");
    ASSERT_TRUE(master && lines);
    master->First();
    ASSERT_FALSE(master->Eof());
    EXPECT_EQ(master->FieldByName("Filename")->AsString(), "");
    for (const char* amount : {"Total", "DiscountPercent", "DiscountPrice", "VATPercent", "VAT", "GrandTotal"}) {
      EXPECT_EQ(master->FieldByName(amount)->AsFloat(), 0.0) << amount;
      EXPECT_EQ(master->FieldByName(amount)->AsString(), "0.00") << amount;
    }
    master->Next();
    EXPECT_TRUE(master->Eof());
    lines->First();
    EXPECT_TRUE(lines->Eof());
    master->Close();
    lines->Close();
  }

  // Lines 1 and 3 used, line 2 empty between them; amounts as text and value pairs.
  Line(1, "1000 x 1.5", "=");
  Line(3, "234.5", "=");
  Form->SumoraFrame->SetPercentTexts("12.5", "19");
  Form->FileName = "/tmp/sheet.bxq";
  Form->SumoraFrame->KalkulierenAction->Execute();
  TLayoutViews layout;
  TDedaDataView* master = layout.View("MasterConnection");
  TDedaDataView* lines = layout.View("KalkulationConnection");
  ASSERT_TRUE(master && lines);
  master->First();
  ASSERT_FALSE(master->Eof());
  EXPECT_EQ(master->FieldByName("Filename")->AsString(), "/tmp/sheet.bxq");
  const TSumoraExtendedFrame& frame = *Form->SumoraFrame;
  const std::pair<const char*, double> amounts[] = {
      {"Total", frame.GetTotal()}, {"DiscountPercent", 12.5},  {"DiscountPrice", frame.DiscountPrice()},
      {"VATPercent", 19.0},        {"VAT", frame.VAT()},       {"GrandTotal", frame.GrandTotal()}};
  for (const auto& [name, value] : amounts) {
    EXPECT_EQ(master->FieldByName(name)->AsFloat(), value) << name;
    EXPECT_EQ(master->FieldByName(name)->AsString(), FormatFloat("#,##0.00", value)) << name;
  }
  EXPECT_EQ(master->FieldByName("Total")->AsString(), "1,734.50");
  // The discounted price is the one the totals panel shows.
  EXPECT_EQ(master->FieldByName("DiscountPrice")->AsString() + " ", frame.RabattPreisPanel->Caption());

  std::vector<std::vector<std::string>> rows;
  for (lines->First(); !lines->Eof() && rows.size() < 5; lines->Next()) {
    std::vector<std::string> row;
    for (const char* column : {"Filename", "Column1", "Column2", "Column3"})
      row.push_back(lines->FieldByName(column)->AsString());
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "/tmp/sheet.bxq");
  EXPECT_EQ(rows[0][1], "1000 x 1.5");
  EXPECT_EQ(rows[0][2], "=");
  EXPECT_EQ(Trim(rows[0][3]), "1,500.00");
  EXPECT_EQ(rows[1], (std::vector<std::string>{"/tmp/sheet.bxq", "", "", ""}));
  EXPECT_EQ(rows[2][1], "234.5");
  master->Close();
  lines->Close();
}

TEST_F(PrintTest, ProjectManagerDuringARunIsTheRunsCopy)
{
  Line(1, "2 x 3", "=");
  TDedaProjectManager* own = nullptr;
  TDedaProjectManager* during = nullptr;
  TDedaProjectManager* copy = nullptr;
  Form->RvProject->OnAfterOpen = [&](TObject*) { own = Form->RvProject->GetProjectManager(); };
  const TRPConnectorEvent open = Form->MasterConnection->OnOpen;
  Form->MasterConnection->OnOpen = [&](TRvCustomConnection* connection) {
    during = Form->RvProject->GetProjectManager();
    copy = own ? own->CurrentReport->ExecProject : nullptr;
    open(connection);
  };
  Form->RvProject->OnBeforeClose = [&](TObject*) { EXPECT_EQ(Form->RvProject->GetProjectManager(), own); };
  Guarded([&] { Form->DruckenMenu->Click(); });
  for (const auto& box : Boxes.Shown())
    ADD_FAILURE() << box.Text;
  ASSERT_NE(own, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, own);
  EXPECT_EQ(during, copy);
}

}  // namespace
}  // namespace ampwise
