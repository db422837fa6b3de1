// reportddp: builds the report layout the program prints a sheet with and writes it as a project
// file: reportddp <output.ddp>. The project is made of the report components themselves, so the
// file is what the program's own reader expects; it holds no script module, so the same build
// gives the same bytes.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/core/SysUtils.h"
#include "report/output/RpBase.h"
#include "report/project/RvClass.h"
#include "report/project/RvCsData.h"
#include "report/project/RvCsDraw.h"
#include "report/project/RvCsRpt.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"
#include "report/project/RvUnits.h"

namespace {

using namespace ampwise;

constexpr int LetterPaper = 1;
constexpr double RegionLeft = 0.5;
constexpr double RegionTop = 0.5;
constexpr double RegionWidth = 7.5;
constexpr double RegionHeight = 9.6;
constexpr double LineHeight = 0.2;
// Columns within a band: the calculation text, its mark, the result ending at the right edge.
constexpr double MarkLeft = 4.6;
constexpr double ResultLeft = 5.5;
// One character of Courier New 10 (0.6 em of 10 points).
constexpr double CourierWidth = 6.0 / 72.0;

struct TBuilder {
  TDedaProjectManager Project{nullptr};
  TDedaPage* Page = nullptr;

  TDedaDataView* AddView(const char* name, const char* connection,
                         std::initializer_list<std::pair<const char*, bool>> columns)
  {
    auto* view = new TDedaDataView(&Project);
    view->SetName(name);
    view->SetConnectionName(connection);
    view->SetParent(&Project);
    for (const auto& [column, number] : columns) {
      TDedaDataField* field = number ? static_cast<TDedaDataField*>(new TDedaFloatField(view))
                                     : static_cast<TDedaDataField*>(new TDedaStringField(view));
      field->SetFieldName(column);
      field->SetName(MakeFieldName(view->Name(), column));
      field->SetParent(view);
    }
    return view;
  }

  template <class B>
  B* AddBand(TDedaRegion* region, const char* name, double height)
  {
    auto* band = new B(Page);
    band->SetName(name);
    band->SetParent(region);
    band->SetHeight(height);
    return band;
  }

  template <class T>
  T* Place(TDedaComponent* parent, const char* base, double left, double top, double width, double height)
  {
    auto* control = new T(Page);
    control->SetName(Project.MakeUniqueName(base, Page, false));
    control->SetParent(parent);
    control->SetBoundsRect(left, top, left + width, top + height);
    return control;
  }

  static void SetFont(TDedaCustomText* text, const char* name, int size, bool bold)
  {
    text->Font()->SetName(name);
    text->Font()->SetSize(size);
    text->Font()->SetStyle(bold ? TFontStyles(fsBold) : TFontStyles(0));
  }

  TDedaText* Text(TDedaComponent* parent, const char* text, double left, double top, double width,
                  TPrintJustify justify = pjLeft, bool bold = false, const char* font = "Arial", int size = 10)
  {
    auto* control = Place<TDedaText>(parent, "Text", left, top, width, LineHeight);
    SetFont(control, font, size, bold);
    control->SetFontJustify(justify);
    control->SetText(text);
    return control;
  }

  TDedaDataText* Data(TDedaComponent* parent, TDedaBaseDataView* view, const char* field, double left, double top,
                      double width, TPrintJustify justify = pjLeft, bool bold = false, const char* font = "Arial",
                      int size = 10)
  {
    auto* control = Place<TDedaDataText>(parent, "DataText", left, top, width, LineHeight);
    SetFont(control, font, size, bold);
    control->SetFontJustify(justify);
    control->DataView = view;
    control->DataField = field;
    return control;
  }

  void Build()
  {
    Project.NewProject();
    TDedaReport* report = Project.CurrentReport;
    Page = report->FirstPage();
    Page->SetPaperSize(LetterPaper);

    TDedaDataView* master = AddView("Master", "MasterConnection",
                                    {{"Filename", false}, {"Total", true}, {"DiscountPercent", true},
                                     {"DiscountPrice", true}, {"VATPercent", true}, {"VAT", true}, {"GrandTotal", true}});
    TDedaDataView* lines = AddView("Kalkulation", "KalkulationConnection",
                                   {{"Filename", false}, {"Column1", false}, {"Column2", false}, {"Column3", false}});

    auto* region = new TDedaRegion(Page);
    region->SetName("Region1");
    region->SetParent(Page);
    region->SetBoundsRect(RegionLeft, RegionTop, RegionLeft + RegionWidth, RegionTop + RegionHeight);

    // The master row: the title and the file, once.
    auto* masterBand = AddBand<TDedaDataBand>(region, "MasterBand", 0.7);
    masterBand->DataView = master;
    Text(masterBand, "Calculation", 0, 0, 4, pjLeft, true, "Arial", 14);
    Data(masterBand, master, "'File: ' + Filename", 0, 0.35, RegionWidth);

    // The grid lines, with their headings at the top of every page.
    auto* lineBand = AddBand<TDedaDataBand>(region, "LineBand", LineHeight);
    lineBand->DataView = lines;
    lineBand->SetControllerBand(masterBand);
    lineBand->BandStyle()->PrintLoc = BandSetBit(plDetail);
    // A calculation line longer than its column wraps onto as many lines as it needs and the band
    // grows with it; the mark and the result stay on its first line.
    auto* calculation = Place<TDedaDataMemo>(lineBand, "DataMemo", 0, 0, MarkLeft - 0.1, LineHeight);
    SetFont(calculation, "Courier New", 10, false);
    calculation->DataView = lines;
    calculation->DataField = "Column1";
    Data(lineBand, lines, "Column2", MarkLeft, 0, ResultLeft - MarkLeft - 0.1, pjLeft, false, "Courier New", 10);
    // The result comes padded to 15 characters, so in Courier it ends at the right edge.
    Data(lineBand, lines, "Column3", RegionWidth - 15 * CourierWidth, 0, 15 * CourierWidth, pjLeft, false,
         "Courier New", 10);

    auto* headings = AddBand<TDedaBand>(region, "HeadingBand", 0.3);
    headings->SetControllerBand(lineBand);
    headings->BandStyle()->PrintLoc = BandSetBit(plBodyHeader);
    headings->BandStyle()->PrintOcc = BandSetBit(poFirst) | BandSetBit(poNewPage);
    Text(headings, "Calculation", 0, 0, 2, pjLeft, true);
    Text(headings, "=/Sum", MarkLeft, 0, 0.8, pjLeft, true);
    Text(headings, "Result", ResultLeft, 0, RegionWidth - ResultLeft, pjRight, true);

    // The totals after the last line, amounts as the connection wrote them.
    auto* totals = AddBand<TDedaBand>(region, "TotalBand", 1.5);
    totals->SetControllerBand(masterBand);
    totals->BandStyle()->PrintLoc = BandSetBit(plRowFooter);
    const double labelWidth = 2.0;
    const double amountLeft = ResultLeft;
    const double amountWidth = RegionWidth - ResultLeft;
    double y = 0.15;
    Text(totals, "Total", 0, y, labelWidth);
    Data(totals, master, "Total", amountLeft, y, amountWidth, pjRight);
    y += LineHeight;
    Text(totals, "Discount", 0, y, labelWidth);
    Data(totals, master, "DiscountPercent + ' %'", labelWidth, y, 1.5);
    y += LineHeight;
    Text(totals, "Discounted price", 0, y, labelWidth);
    Data(totals, master, "DiscountPrice", amountLeft, y, amountWidth, pjRight);
    y += LineHeight;
    Text(totals, "VAT", 0, y, labelWidth);
    Data(totals, master, "VATPercent + ' %'", labelWidth, y, 1.5);
    Data(totals, master, "VAT", amountLeft, y, amountWidth, pjRight);
    y += LineHeight + 0.05;
    Place<TDedaHLine>(totals, "Line", 0, y, RegionWidth, 0);
    y += 0.1;
    Text(totals, "Grand total", 0, y, labelWidth, pjLeft, true);
    Data(totals, master, "GrandTotal", amountLeft, y, amountWidth, pjRight, true);

    // The page footer.
    Data(Page, nullptr, "'Page ' + Report.RelativePage + ' of ' + Report.TotalPages", RegionLeft,
         RegionTop + RegionHeight + 0.2, RegionWidth, pjCenter);
  }
};

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: reportddp <output.ddp>\n");
    return 2;
  }
  try {
    ampwise::InitReportProjectUnits();
    ampwise::RunRegistrationProcs("*");
    TBuilder builder;
    builder.Build();
    // A file already there would be kept as a backup beside the new one.
    ampwise::DeleteFile(argv[1]);
    builder.Project.FileName = argv[1];
    builder.Project.SaveToFile();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "reportddp: %s\n", error.what());
    return 1;
  }
  return 0;
}
