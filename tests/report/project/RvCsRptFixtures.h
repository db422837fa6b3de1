// Band engine fixtures: a positioned label that prints a data text at its place, in-process
// connections over rows given as texts, a data view over rows of raw values (pictures, nulls),
// report projects of one region on one page, and the pages of a snapshot read back with the texts
// and positions the snapshot reader plays.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/KernelObjects.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpBase.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "report/project/RpCon.h"
#include "report/project/RvCsData.h"
#include "report/project/RvCsRpt.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderText.h"
#include "tests/support/RowBlockView.h"

namespace ampwise::test {

// A control that prints a data text with its left edge and baseline at its own page position, the
// calls a data text makes.
class TBandLabel : public TDedaControl {
  AMPWISE_CLASS(TBandLabel)
  explicit TBandLabel(TComponent* owner) : TDedaControl(owner) {}
  TDedaBaseDataView* DataView = nullptr;
  AnsiString DataText;

  void PrintSelf(TBaseReport* report) override
  {
    if (!report)
      return;
    report->GotoXY(PageLeft(), PageTop());
    report->PrintJustify(EvaluateDataText(this, DataView, DataText), PageLeft(), pjLeft, 0, 0);
  }
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override
  {
    TDedaControl::ReplaceReference(oldComponent, newComponent);
    if (oldComponent && oldComponent == DataView)
      DataView = dynamic_cast<TDedaBaseDataView*>(newComponent);
  }
};

inline TClass TBandLabel::StaticClass()
{
  return DefineDedaClass<TBandLabel, TDedaControl>("TBandLabel", [](TPropertyBuilder<TBandLabel>& p) {
    p.Property("DataText", TypeInfoAnsiString(), &TBandLabel::DataText, &TBandLabel::DataText);
    p.Property("DataView", ClassTypeInfo<TDedaBaseDataView>(), &TBandLabel::DataView, &TBandLabel::DataView);
    p.Property("Height", TypeInfoExtended(), &TBandLabel::GetHeight, &TBandLabel::SetHeight);
    p.Property("Left", TypeInfoExtended(), &TBandLabel::GetLeft, &TBandLabel::SetLeft);
    p.Property("Top", TypeInfoExtended(), &TBandLabel::GetTop, &TBandLabel::SetTop);
    p.Property("Width", TypeInfoExtended(), &TBandLabel::GetWidth, &TBandLabel::SetWidth);
  });
}

inline void RegisterBandTestClasses() { RegisterClasses({TBandLabel::StaticClass()}); }

// A column of a test connection: its name and whether it is a number (dtFloat) or a text.
struct TColumn {
  std::string Name;
  bool Number = false;
};

// An in-process connection answering rows given as texts, one text per column.
class TRowsProvider {
public:
  TRowsProvider(const char* name, std::vector<TColumn> columns, std::vector<std::vector<std::string>> rows)
      : Columns(std::move(columns)), Rows(std::move(rows))
  {
    Connection.SetName(name);
    Connection.OnOpen = [this](TRvCustomConnection* c) {
      c->RowIndex = 0;
      c->RowCount = static_cast<int32_t>(Rows.size());
    };
    Connection.OnGetCols = [this](TRvCustomConnection* c) {
      for (const TColumn& column : Columns)
        c->WriteFieldDef(column.Name, column.Number ? dtFloat : dtString, 20, "", "");
    };
    Connection.OnGetRow = [this](TRvCustomConnection* c) {
      const std::vector<std::string>& row = Rows.at(static_cast<size_t>(c->RowIndex));
      for (size_t i = 0; i < Columns.size(); ++i) {
        const std::string text = i < row.size() ? row[i] : std::string();
        if (Columns[i].Number)
          c->WriteFloatValue(text, StrToFloatDot(text, 0));
        else
          c->WriteStringValue(text, text);
      }
    };
  }

  std::vector<TColumn> Columns;
  std::vector<std::vector<std::string>> Rows;
  TRvCustomConnection Connection{nullptr};
};

// A data view of `project` named `name` over the connection of that name, with a field per column.
inline TDedaDataView* AddView(TDedaProjectManager& project, const char* name, const std::vector<TColumn>& columns)
{
  auto* view = new TDedaDataView(&project);
  view->SetName(name);
  view->SetConnectionName(name);
  view->SetParent(&project);
  for (const TColumn& column : columns) {
    TDedaDataField* field = column.Number ? static_cast<TDedaDataField*>(new TDedaFloatField(view))
                                          : static_cast<TDedaDataField*>(new TDedaStringField(view));
    field->SetFieldName(column.Name);
    field->SetName(MakeFieldName(view->Name(), column.Name));
    field->SetParent(view);
  }
  return view;
}

// A data view over rows of raw values: a connection delivers only texts and numbers, this one any
// bytes (a picture for a blob field) or no value at all (a null field). Its fields read the columns
// in the order they were added.
class TValueRowsView : public TRowBlockView {
public:
  explicit TValueRowsView(TComponent* owner) : TRowBlockView(owner) {}

  // A field of class F named `name` for the next column.
  template <class F>
  F* AddField(const char* name)
  {
    auto* field = new F(this);
    field->SetFieldName(name);
    field->SetParent(this);
    return field;
  }
  // A row of one value per column, each stored as its length and bytes; nullopt leaves the column
  // without a value.
  void AddRow(const std::vector<std::optional<std::string>>& values)
  {
    std::vector<uint8_t> block(values.size() * 8);
    auto put = [&](size_t at, int32_t value) { std::memcpy(block.data() + at, &value, 4); };
    for (size_t c = 0; c < values.size(); ++c) {
      if (!values[c])
        continue;
      put(c * 8, static_cast<int32_t>(block.size()));
      const int32_t length = static_cast<int32_t>(values[c]->size());
      block.resize(block.size() + 4);
      put(block.size() - 4, length);
      block.insert(block.end(), values[c]->begin(), values[c]->end());
    }
    Rows.push_back(std::move(block));
  }
  void Open() override
  {
    TRowBlockView::Open();
    ClearColumns();
    for (int i = 0; i < ChildCount(); ++i)
      if (auto* field = dynamic_cast<TDedaDataField*>(GetChild(i))) {
        field->ColumnIndex = Columns()->Count();
        Columns()->AddObject(field->FieldName(), field);
      }
  }
};

// One report of one page (8.5 x 11) with a region at (0.5, 0.5), 6 wide and 3 high.
struct TBandReport {
  TBandReport()
  {
    Project.NewProject();
    Report = Project.CurrentReport;
    Page = Report->FirstPage();
    Region = new TDedaRegion(Page);
    Region->SetName("Region1");
    Region->SetParent(Page);
    Region->SetBoundsRect(0.5, 0.5, 6.5, 3.5);
  }

  template <class B = TDedaBand>
  B* AddBand(const char* name, double height = 0.5)
  {
    auto* band = new B(Page);
    band->SetName(name);
    band->SetParent(Region);
    band->SetHeight(height);
    return band;
  }
  // A band controlled by `controller` at `location`.
  TDedaBand* AddControlled(const char* name, TDedaIterateBand* controller, TBandPrintLoc location, double height = 0.5)
  {
    TDedaBand* band = AddBand(name, height);
    band->SetControllerBand(controller);
    band->BandStyle()->PrintLoc = BandSetBit(location);
    return band;
  }
  // A memo of `width` x `height` at the top left of a new split band of `bandHeight`.
  TDedaMemo* AddSplitMemo(const char* name, double bandHeight, double width, double height,
                          TDedaBand** band = nullptr)
  {
    TDedaBand* split = AddBand(name, bandHeight);
    split->AllowSplit = true;
    auto* memo = new TDedaMemo(Page);
    memo->SetParent(split);
    memo->SetBoundsRect(0, 0, width, height);
    if (band)
      *band = split;
    return memo;
  }
  // A data text of `view`  // A data text of `view` (none: literals and report macros only) at the band's left edge, 2 in wide.
  TDedaDataText* AddDataText(TDedaComponent* parent, const char* text, TDedaBaseDataView* view = nullptr)
  {
    auto* label = new TDedaDataText(Page);
    label->SetName(Project.MakeUniqueName("DataText", Page, false));
    label->SetParent(parent);
    label->SetWidth(2.0);
    label->DataField = text;
    label->DataView = view;
    return label;
  }
  TBandLabel* AddLabel(TDedaComponent* parent, const char* text, TDedaBaseDataView* view = nullptr)
  {
    auto* label = new TBandLabel(Page);
    label->SetName(Project.MakeUniqueName("Label", Page, false));
    label->SetParent(parent);
    label->DataText = text;
    label->DataView = view;
    return label;
  }

  TDedaProjectManager Project{nullptr};
  TDedaReport* Report = nullptr;
  TDedaPage* Page = nullptr;
  TDedaRegion* Region = nullptr;
};

// A text and where the snapshot places it (inches from the page's top left corner).
struct TPlaced {
  std::string Text;
  double X = 0;
  double Y = 0;
};
using TPlacedPages = std::vector<std::vector<TPlaced>>;

class TPlacingRender : public TRPRender {
public:
  TPlacingRender() : TRPRender(nullptr) {}
  TPlacedPages Pages;
  // The paper bins selected, by name.
  std::vector<std::string> Bins;
  void PageBegin() override { Pages.emplace_back(); }
  void SelectBin(const AnsiString& name) override { Bins.push_back(name); }
  void LeftText(const AnsiString& text, double x, double y) override
  {
    if (Pages.empty())
      Pages.emplace_back();
    Pages.back().push_back({text, x, y});
  }
};

inline TPlacedPages ReadPages(const std::string& bytes, std::vector<std::string>* bins = nullptr)
{
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TPlacingRender render;
  if (!bytes.empty())
    TRPConverter(stream, render).Generate(0);
  if (bins)
    *bins = render.Bins;
  return render.Pages;
}

// The texts of each page joined by blanks, the pages by " / ".
inline std::string PageSummary(const TPlacedPages& pages)
{
  std::string summary;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (p > 0)
      summary += " / ";
    for (size_t i = 0; i < pages[p].size(); ++i)
      summary += (i > 0 ? " " : "") + pages[p][i].Text;
  }
  return summary;
}

// The plain-text export of a snapshot (lines and columns).
inline std::string TextExport(const std::string& bytes)
{
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TRvRenderText text(nullptr);
  TMemoryStream out;
  text.SetOutputStream(&out);
  TRPConverter(stream, text).Generate(0);
  return std::string(out.Bytes());
}

inline std::string StreamText(TMemoryStream& stream) { return std::string(stream.Bytes()); }

// What a report run needs around it: kernel objects under a name prefix of its own, the data
// system, the band test classes, and recording printers "Laser" (the default) and "Other", both
// with duplex, collation and two bins.
class TBandRunEnvironment {
public:
  explicit TBandRunEnvironment(const std::string& prefix)
  {
    SetKernelObjectNamespace(prefix);
    RegisterBandTestClasses();
    CreateDataSystem();
    auto backend = std::make_unique<TRecordingPrinterBackend>();
    for (const char* name : {"Laser", "Other"}) {
      TRecordedPrinter printer;
      printer.Name = name;
      printer.Duplex = true;
      printer.Collate = true;
      printer.Bins = {{"Upper", 1}, {"Lower", 2}};
      backend->AddPrinter(printer);
    }
    backend->SetDefaultPrinter("Laser");
    FGuard = std::make_unique<TPrinterBackendGuard>(std::move(backend));
    FreeGlobalDevice();
  }
  ~TBandRunEnvironment()
  {
    FreeGlobalDevice();
    FGuard.reset();
    FreeDataSystem();
    SetKernelObjectNamespace("");
  }
  TBandRunEnvironment(const TBandRunEnvironment&) = delete;
  TBandRunEnvironment& operator=(const TBandRunEnvironment&) = delete;

private:
  std::unique_ptr<TPrinterBackendGuard> FGuard;
};

}  // namespace ampwise::test
