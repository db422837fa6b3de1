// The band engine: a master-detail report over in-process connections (customers of 10 orders
// each; a master band with two data texts, a detail band with item, quantity and amount "#,##0.00";
// a region 10 in high with rows 0.16 in apart, about 60 lines a page) into a snapshot writer in
// memory, side by side with the same pages (fonts, texts, positions) written straight to a writer.
// The orders connection answers the filter itself, so every link reads only its customer's rows.
// BandEngineFile writes to a snapshot file and reports the peak resident memory, for comparing
// two order counts, each in its own process (see band_engine_memory.sh).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BoundCheck.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpFiler.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvUnits.h"
#include "tests/report/project/RvCsRptFixtures.h"

namespace {

using namespace ampwise;

constexpr int OrdersPerCustomer = 10;
constexpr double RowStep = 0.16;

AnsiString Item(int order) { return "Item " + std::to_string(order * 7919 % 100000); }
int Quantity(int order) { return order % 9 + 1; }
double Amount(int order) { return (order * 37 % 100000) / 7.0; }

// The report and its two connections.
struct TMasterDetail {
  explicit TMasterDetail(int customerCount)
      : Customers("Customers", {{"CustNo", true}, {"Name", false}}, {}), Count(customerCount)
  {
    Customers.Connection.OnOpen = [this](TRvCustomConnection* c) {
      c->RowIndex = 0;
      c->RowCount = Count;
    };
    Customers.Connection.OnGetRow = [](TRvCustomConnection* c) {
      const std::string number = std::to_string(c->RowIndex + 1);
      c->WriteFloatValue(number, c->RowIndex + 1);
      c->WriteStringValue("", "Customer " + number);
    };
    Orders.SetName("Orders");
    Orders.SetLocalFilter(false);
    Orders.OnGetCols = [](TRvCustomConnection* c) {
      c->WriteFieldDef("CustNo", dtFloat, 10, "", "");
      c->WriteFieldDef("Item", dtString, 20, "", "");
      c->WriteFieldDef("Qty", dtFloat, 10, "", "");
      c->WriteFieldDef("Amount", dtFloat, 10, "", "");
    };
    Orders.OnSetFilter = [this](TRvCustomConnection* c) {
      c->ReadStr();  // field name
      c->ReadStr();  // operator
      Customer = static_cast<int>(StrToFloatDot(c->ReadStr(), 0));
    };
    Orders.OnFirst = [this](TRvCustomConnection* c) { c->RowIndex = (Customer - 1) * OrdersPerCustomer; };
    Orders.OnNext = [](TRvCustomConnection* c) { ++c->RowIndex; };
    Orders.OnEOF = [this](TRvCustomConnection* c, bool& eof) {
      eof = Customer < 1 || Customer > Count || c->RowIndex >= Customer * OrdersPerCustomer;
    };
    Orders.OnGetRow = [this](TRvCustomConnection* c) {
      const int order = c->RowIndex;
      c->WriteFloatValue(std::to_string(Customer), Customer);
      c->WriteStringValue("", Item(order));
      c->WriteFloatValue(std::to_string(Quantity(order)), Quantity(order));
      c->WriteFloatValue("", Amount(order));
    };

    R.Region->SetBoundsRect(0.5, 0.5, 8.0, 10.5);
    TDedaDataView* customers = test::AddView(R.Project, "Customers", Customers.Columns);
    TDedaDataView* orders =
        test::AddView(R.Project, "Orders", {{"CustNo", true}, {"Item", false}, {"Qty", true}, {"Amount", true}});
    static_cast<TDedaFloatField*>(orders->FindComponent("OrdersAmount"))->DisplayFormat = "#,##0.00";
    auto* master = R.AddBand<TDedaDataBand>("Master", RowStep);
    master->DataView = customers;
    R.AddDataText(master, "CustNo", customers)->SetWidth(1.0);
    R.AddDataText(master, "Name", customers)->SetLeft(1.0);
    auto* detail = R.AddBand<TDedaDataBand>("Detail", RowStep);
    detail->SetControllerBand(master);
    detail->BandStyle()->PrintLoc = BandSetBit(plDetail);
    detail->DataView = orders;
    detail->MasterDataView = customers;
    detail->MasterKey = "CustNo";
    detail->DetailKey = "CustNo";
    R.AddDataText(detail, "Item", orders)->SetLeft(1.0);
    R.AddDataText(detail, "Qty", orders)->SetLeft(3.0);
    R.AddDataText(detail, "Amount", orders)->SetLeft(4.0);
  }

  test::TRowsProvider Customers;
  TRvCustomConnection Orders{nullptr};
  int Count;
  int Customer = 0;
  test::TBandReport R;
};

struct TWorld {
  TWorld()
  {
    InitReportProjectUnits();
    RunRegistrationProcs("*");
  }
  test::TBandRunEnvironment Environment{"bband" + std::to_string(getpid()) + "-"};
};

TWorld& World()
{
  static TWorld world;
  return world;
}

double PeakRssMegabytes()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Seconds a page of the band engine and of the writer alone took in the last runs of BM_BandEngine
// and BM_WriterOnly (0: not run); BM_EngineAgainstWriter holds their ratio against its bound.
double EngineSecondsPerPage = 0;
double WriterSecondsPerPage = 0;

// Runs `print` on a snapshot writer in memory per iteration and reports pages per second; the
// seconds a page took go to `perPage`.
void MeasurePages(benchmark::State& state, const std::function<void(TRvNDRWriter&)>& print, double& perPage)
{
  int64_t pages = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TMemoryStream stream;
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    print(writer);
    pages += writer.CurrentPage();
    benchmark::DoNotOptimize(stream.Size());
  }
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  if (pages > 0)
    perPage = ampwise::bench::Seconds(start) / static_cast<double>(pages);
}

void BM_BandEngine(benchmark::State& state)
{
  World();
  TMasterDetail report(static_cast<int>(state.range(0)));
  MeasurePages(state, [&](TRvNDRWriter& writer) { report.R.Report->RunReport(&writer); }, EngineSecondsPerPage);
}
BENCHMARK(BM_BandEngine)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same pages straight to the writer: a line of two texts per customer, a line of three per
// order, each band's line followed by NewLine as the engine does.
void BM_WriterOnly(benchmark::State& state)
{
  World();
  const int customers = static_cast<int>(state.range(0));
  const int linesPerPage = static_cast<int>(10.0 / RowStep + 0.0001);
  MeasurePages(state, [&](TRvNDRWriter& writer) {
    writer.OnPrint = [&](TObject*) {
      writer.SetNoBufferLine(true);
      int line = 0;
      auto text = [&](double x, const AnsiString& value) {
        writer.GotoXY(0.5 + x, 0.5 + line * RowStep);
        writer.PrintJustify(value, 0.5 + x, pjLeft, 0, 0);
      };
      auto next = [&] {
        writer.NewLine();
        if (++line == linesPerPage) {
          writer.NewPage();
          line = 0;
        }
      };
      for (int customer = 1; customer <= customers; ++customer) {
        text(0, std::to_string(customer));
        text(1.0, "Customer " + std::to_string(customer));
        next();
        for (int order = (customer - 1) * OrdersPerCustomer; order < customer * OrdersPerCustomer; ++order) {
          text(1.0, Item(order));
          text(3.0, std::to_string(Quantity(order)));
          text(4.0, FormatFloat("#,##0.00", Amount(order)));
          next();
        }
      }
    };
    writer.Execute();
  }, WriterSecondsPerPage);
}
BENCHMARK(BM_WriterOnly)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The band engine's time a page over the writer's alone on the same pages; bound: at most 5.
void BM_EngineAgainstWriter(benchmark::State& state)
{
  for (auto _ : state) {
  }
  if (EngineSecondsPerPage <= 0 || WriterSecondsPerPage <= 0)
    return;  // one of the two was filtered out: nothing to compare
  ampwise::bench::AtMost(state, "engine_over_writer", EngineSecondsPerPage / WriterSecondsPerPage, 5.0);
}
BENCHMARK(BM_EngineAgainstWriter)->Iterations(1);

// One run into a snapshot file; the argument is the number of orders.
void BM_BandEngineFile(benchmark::State& state)
{
  World();
  TMasterDetail report(static_cast<int>(state.range(0) / OrdersPerCustomer));
  const std::string file =
      (std::filesystem::temp_directory_path() / ("band-engine-" + std::to_string(getpid()) + ".ndr")).string();
  for (auto _ : state) {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smFile);
    writer.SetFileName(file);
    report.R.Report->RunReport(&writer);
  }
  std::filesystem::remove(file);
  state.counters["peak_rss_mb"] = PeakRssMegabytes();
}
BENCHMARK(BM_BandEngineFile)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// LongMemo: one memo of about 1 MB of text in a split band of the same region, over a few hundred
// pages. The figures are the times of the first and the last 100 pages and their ratio: a memo that
// measured its whole rest again at every question of the engine would make the last pages as slow
// as the first or worse, and the whole run quadratic in the text's length.
void BM_LongMemo(benchmark::State& state)
{
  World();
  test::TBandReport r;
  r.Region->SetBoundsRect(0.5, 0.5, 8.0, 10.5);
  TDedaMemo* memo = r.AddSplitMemo("Body", 1.0, 5.0, 1.0);
  std::string text;
  for (int paragraph = 0; text.size() < 1000000; ++paragraph)
    text += "Paragraph " + std::to_string(paragraph) +
            " of a long memo that wraps over two lines of the region, so that every page holds a "
            "few dozen of them and the whole text runs over several hundred pages.\r\n";
  memo->SetText(text);

  double first = 0, last = 0;
  int pages = 0;
  for (auto _ : state) {
    std::vector<std::chrono::steady_clock::time_point> starts;
    TMemoryStream stream;
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    writer.OnNewPage = [&](TObject*) { starts.push_back(std::chrono::steady_clock::now()); };
    starts.push_back(std::chrono::steady_clock::now());
    r.Report->RunReport(&writer);
    starts.push_back(std::chrono::steady_clock::now());
    pages = static_cast<int>(starts.size()) - 1;
    auto span = [&](size_t from, size_t to) {
      return std::chrono::duration<double, std::milli>(starts[to] - starts[from]).count();
    };
    if (starts.size() > 201) {
      first = span(0, 100);
      last = span(starts.size() - 101, starts.size() - 1);
    }
  }
  state.counters["pages"] = pages;
  state.counters["first100_ms"] = first;
  state.counters["last100_ms"] = last;
  state.counters["last_over_first"] = first > 0 ? last / first : 0;
}
BENCHMARK(BM_LongMemo)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
