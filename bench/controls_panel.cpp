// The data-binding panel over 100 value objects: a panel of 40 bound children (edits of every data
// type, combo boxes filled from an SQLite file written here, labels, option labels, radio groups,
// check boxes, date-time pickers; some of them in two nested group boxes) loaded with IO(1) and
// stored with IO(2), each to stay under 5 ms; and the peak resident size growth over 10,000 load and
// store cycles, to stay under 2 MB. A rich-text child with 1 MB of RTF: IO(1) within 1.2 times the
// control's own LoadFromStream of the same bytes and IO(2) within 1.1 times its SaveToStream into
// memory, measured side by side.
#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <QSqlQuery>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <malloc.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/BoundCheck.h"
#include "bench/ProcessMemory.h"
#include "controls/qevComboBox.h"
#include "controls/qevComponentPanel.h"
#include "controls/qevDateTimePicker.h"
#include "controls/qevEdit.h"
#include "controls/qevLabel.h"
#include "controls/qevOptionLabel.h"
#include "controls/qevRadioGroup.h"
#include "platform/core/Database.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Application.h"
#include "platform/gui/CheckControls.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WPRich.h"

namespace {

using namespace ampwise;

constexpr int Objects = 100;
constexpr qevDataType DataTypes[] = {qevNone,     qevDate,    qevDateTime,  qevFloat,   qevInteger,
                                     qevCurrency, qevPercent, qevEncrypted, qevDiscount};

class TValues : public IqevValueObject {
public:
  TVariant GetFieldValue(const AnsiString& fieldName) override
  {
    auto it = Fields.find(fieldName);
    return it == Fields.end() ? TVariant() : it->second;
  }
  void SetFieldValue(const AnsiString& fieldName, TVariant value) override { Fields[fieldName] = std::move(value); }

  std::unordered_map<AnsiString, TVariant> Fields;
};

// A value that an edit or a label of that type shows.
TVariant ValueOf(qevDataType type, int shift)
{
  switch (type) {
    case qevDate:
      return TVariant::FromDateTime(45000 + shift);
    case qevDateTime:
      return TVariant::FromDateTime(45000.5 + shift);
    case qevFloat:
      return TVariant(2.5 + shift);
    case qevInteger:
      return TVariant(42 + shift);
    case qevCurrency:
      return TVariant(1234.5 + shift);
    case qevPercent:
      return TVariant(0.075 + shift * 0.01);
    case qevDiscount:
      return TVariant(0.9 - shift * 0.1);
    default:
      return TVariant(shift ? "other text" : "text");
  }
}

// The lookup file behind "INTERN": 20 places.
std::string WriteLookupDatabase()
{
  std::string folder = (std::filesystem::temp_directory_path() / "ampwise-bench-panel-XXXXXX").string();
  if (!::mkdtemp(folder.data()))
    std::abort();
  const std::string path = folder + "/intern.db";
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-setup"));
    db.setDatabaseName(QString::fromStdString(path));
    if (!db.open())
      std::abort();
    QSqlQuery query(db);
    query.exec(QStringLiteral("CREATE TABLE Orte (ID INTEGER, Bezeichnung TEXT)"));
    for (int i = 1; i <= 20; ++i)
      query.exec(QStringLiteral("INSERT INTO Orte VALUES (%1, 'Place %1')").arg(i));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-setup"));
  SetDatabaseAlias("INTERN", path);
  return folder;
}

// The form, its panel and the objects, built once for the whole run.
class TBench {
public:
  TBench()
  {
    const std::string folder = WriteLookupDatabase();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 900, 700);
    Panel = Add<TqevComponentPanel>(Form.get(), "Panel");
    Panel->SetBounds(0, 0, 900, 700);
    TWinControl* panel = Panel;
    TWinControl* outer = Add<TGroupBox>(Panel, "OuterGroup");
    TWinControl* inner = Add<TGroupBox>(outer, "InnerGroup");
    for (int i = 0; i < 14; ++i) {
      auto* edit = Add<TqevEdit>(i < 10 ? panel : inner, "E" + std::to_string(i) + "Edit");
      edit->SetDataType(DataTypes[i % 9]);
      edit->SetAllowMulti(true);
    }
    for (int i = 0; i < 4; ++i) {
      auto* combo = Add<TqevComboBox>(i < 2 ? panel : outer, "C" + std::to_string(i) + "ComboBox");
      combo->SetListSQL("SELECT ID, Bezeichnung FROM Orte ORDER BY ID");
      combo->FillList();
    }
    for (int i = 0; i < 6; ++i)
      Add<TqevLabel>(i < 4 ? panel : inner, "L" + std::to_string(i) + "Label")->SetDataType(DataTypes[i % 9]);
    for (int i = 0; i < 2; ++i) {
      auto* label = Add<TqevOptionLabel>(panel, "O" + std::to_string(i) + "OptionLabel");
      label->Items()->Add("Open=0");
      label->Items()->Add("Paid=1");
      label->Items()->Add("Void=2");
    }
    for (int i = 0; i < 4; ++i) {
      auto* group = Add<TqevRadioGroup>(i < 3 ? panel : outer, "R" + std::to_string(i) + "RadioGroup");
      for (const char* line : {"Cash", "Card", "Voucher"})
        group->Items()->Add(line);
      for (const char* value : {"C", "K", "V"})
        group->Values()->Add(value);
    }
    for (int i = 0; i < 5; ++i)
      Add<TCheckBox>(i < 4 ? panel : inner, "K" + std::to_string(i) + "CheckBox");
    for (int i = 0; i < 5; ++i)
      Add<TqevDateTimePicker>(i < 4 ? panel : outer, "D" + std::to_string(i) + "DateTimePicker");
    Form->Show();
    Application->ProcessMessages();

    Fill(Values[0], 0);
    Fill(Values[1], 1);
    Other = std::make_unique<TqevObjectList>();
    for (TValues& values : Values[0])
      Panel->ObjectList()->Add(&values);
    for (TValues& values : Values[1])
      Other->Add(&values);
    std::filesystem::remove_all(folder);
  }

  // The objects agree on every field but the first of each kind, so most reads walk all 100. The
  // second set (`shift` 1) differs from the first in every field.
  static void Fill(std::vector<TValues>& values, int shift)
  {
    const auto field = [](char kind, int i) { return AnsiString(1, kind) + std::to_string(i); };
    values.resize(Objects);
    for (int n = 0; n < Objects; ++n) {
      auto& f = values[static_cast<size_t>(n)].Fields;
      for (int i = 0; i < 14; ++i)
        f[field('E', i)] = i == 0 ? TVariant(n * 0.01) : ValueOf(DataTypes[i % 9], shift);
      for (int i = 0; i < 4; ++i)
        f[field('C', i)] = TVariant(i == 0 ? n % 20 + 1 : i + 1 + shift);
      for (int i = 0; i < 6; ++i)
        f[field('L', i)] = i == 0 ? TVariant(std::to_string(n)) : ValueOf(DataTypes[i % 9], shift);
      for (int i = 0; i < 2; ++i)
        f[field('O', i)] = TVariant(i == 0 ? n % 3 : 1 + shift);
      for (int i = 0; i < 4; ++i)
        f[field('R', i)] = TVariant((i == 0 && n % 2) || shift ? "C" : "K");
      for (int i = 0; i < 5; ++i)
        f[field('K', i)] = TVariant(i == 0 ? n % 2 == 0 : shift == 0);
      for (int i = 0; i < 5; ++i)
        f[field('D', i)] = TVariant::FromDateTime(i == 0 ? 45000 + n : 45000.25 + shift);
    }
  }

  // Shows the other set of objects.
  void Swap() { Other = Panel->SetObjectList(std::move(Other)); }

  template <class T>
  T* Add(TWinControl* parent, const std::string& name)
  {
    auto* control = new T(Form.get());
    control->SetName(name);
    control->SetParent(parent);
    return control;
  }

  std::unique_ptr<TForm> Form;
  TqevComponentPanel* Panel = nullptr;
  std::vector<TValues> Values[2];
  std::unique_ptr<TqevObjectList> Other;
};

TBench& Bench()
{
  static int argc = 1;
  static char name[] = "bench_controls_panel";
  static char* argv[] = {name, nullptr};
  // Kept for the run and freed before main returns, the form before the application.
  static TApplication& application = ampwise::bench::KeepForRun<TApplication>(argc, argv);
  static TLocaleGuard& locale = ampwise::bench::KeepForRun<TLocaleGuard>("en_US");
  static TBench& state = ampwise::bench::KeepForRun<TBench>();
  (void)application;
  (void)locale;
  return state;
}

void PanelLoad(benchmark::State& state)
{
  TBench& bench = Bench();
  for (auto _ : state) {
    bench.Swap();
    bench.Panel->IO(1);
  }
}

void PanelStore(benchmark::State& state)
{
  TBench& bench = Bench();
  bench.Panel->IO(1);
  for (auto _ : state)
    bench.Panel->IO(2);
}

// 10,000 cycles of a load and a store: the growth of the peak resident size over the cycles.
void LoadStoreCycles(benchmark::State& state)
{
  TBench& bench = Bench();
  for (int i = 0; i < 100; ++i) {
    bench.Swap();
    bench.Panel->IO(1);
    bench.Panel->IO(2);
  }
  Application->ProcessMessages();
  for (auto _ : state) {
    ampwise::bench::ResetPeakRSS();
    const long before = ampwise::bench::StatusKB("VmRSS");
    for (int i = 0; i < 10000; ++i) {
      bench.Swap();
      bench.Panel->IO(1);
      bench.Panel->IO(2);
    }
    Application->ProcessMessages();
    state.counters["peak_rss_growth_kb"] = static_cast<double>(ampwise::bench::StatusKB("VmHWM") - before);
  }
}

// About 1 MB of RTF: paragraphs of plain, bold and italic runs.
AnsiString LargeRtf()
{
  AnsiString rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  for (int i = 0; rtf.size() < 1024 * 1024; ++i)
    rtf += "Line " + std::to_string(i) + " of the note, \\b bold words\\b0  and \\i italic ones\\i0 .\\par\n";
  rtf += "}";
  return rtf;
}

double Median(std::vector<double> values)
{
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// Times of the panel and of the control alone, taken in adjacent pairs. The bound holds the median
// of the pairs' ratios: the two runs of a pair meet the same load of the machine, whereas the
// median times of the two sides may fall on different sides of a change in that load.
void Compare(benchmark::State& state, const char* what, const std::vector<double>& ours,
             const std::vector<double>& reference, double bound)
{
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i)
    ratios.push_back(ours[i] / reference[i]);
  const double ratio = Median(ratios);
  std::printf("%s: median %.3f ms, control alone %.3f ms, median ratio of %zu pairs %.3f (bound %.1f)\n", what,
              Median(ours) * 1000, Median(reference) * 1000, ratios.size(), ratio, bound);
  state.counters[std::string(what) + "_ms"] = Median(ours) * 1000;
  state.counters[std::string(what) + "_control_ms"] = Median(reference) * 1000;
  state.counters[std::string(what) + "_ratio"] = ratio;
  if (ratio > bound)
    ampwise::bench::Fail(state, std::string(what) + " against the control's own, ratio", ratio, bound);
}

// The calling thread's processor time in seconds: time the thread spends waiting for a processor
// (other processes building on the same machine) is not counted, on either side.
double ThreadSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}


// The panel's load and store of the rich-text child against the control's own stream calls on the
// same bytes, in processor time of the thread. The runs alternate (panel, control, control, panel,
// ...), each pair of runs gives a ratio (Compare). Every load starts from an emptied control (a load
// into a text that is not empty inserts, so the control's own load needs one as much as the
// panel's), and every store saves the same loaded document; what a run leaves to free (the stream,
// the replaced field value of the value object) is freed outside the clock for both.
void RichTextField(benchmark::State& state)
{
  Bench();
  TForm form(nullptr);
  form.SetBounds(0, 0, 800, 600);
  auto* panel = new TqevComponentPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 800, 600);
  auto* richText = new TWPRichText(&form);
  richText->SetName("NoteRichText");
  richText->SetParent(panel);
  richText->SetBounds(0, 0, 780, 580);
  form.Show();
  Application->ProcessMessages();

  // Freed memory stays with the heap, for the rest of the run: each side's 1 MB buffers then come
  // from warm memory instead of fresh pages, whose faults on this kind of machine cost more than
  // the work measured and made the figures depend on which side the allocator happened to favour.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  const AnsiString rtf = LargeRtf();
  TValues values;
  panel->ObjectList()->Add(&values);

  const auto panelLoad = [&] {
    richText->Clear();
    values.Fields["Note"] = TVariant(rtf);
    const double start = ThreadSeconds();
    panel->IO(1);
    return ThreadSeconds() - start;
  };
  const auto controlLoad = [&] {
    richText->Clear();
    TMemoryStream in;
    in.Write(rtf.data(), static_cast<int64_t>(rtf.size()));
    in.Seek(0, TSeekOrigin::soBeginning);
    const double start = ThreadSeconds();
    richText->LoadFromStream(&in);
    return ThreadSeconds() - start;
  };
  const auto panelStore = [&] {
    values.Fields["Note"] = TVariant();
    const double start = ThreadSeconds();
    panel->IO(2);
    return ThreadSeconds() - start;
  };
  const auto controlStore = [&] {
    TMemoryStream out;
    const double start = ThreadSeconds();
    richText->SaveToStream(&out);
    return ThreadSeconds() - start;
  };

  constexpr int Runs = 21;
  for (auto _ : state) {
    // One of each first, for the same warm caches and heap on both sides.
    panelLoad();
    controlLoad();
    panelStore();
    controlStore();
    std::vector<double> panelLoads, controlLoads, panelStores, controlStores;
    for (int run = 0; run < Runs; ++run) {
      if (run % 2 == 0) {
        panelLoads.push_back(panelLoad());
        controlLoads.push_back(controlLoad());
      } else {
        controlLoads.push_back(controlLoad());
        panelLoads.push_back(panelLoad());
      }
      // A store takes a fifth of a load's time and varies more: three pairs for each pair of loads.
      for (int store = 0; store < 3; ++store) {
        if ((run + store) % 2 == 0) {
          panelStores.push_back(panelStore());
          controlStores.push_back(controlStore());
        } else {
          controlStores.push_back(controlStore());
          panelStores.push_back(panelStore());
        }
      }
    }
    state.counters["rtf_bytes"] = static_cast<double>(rtf.size());
    Compare(state, "load", panelLoads, controlLoads, 1.2);
    Compare(state, "store", panelStores, controlStores, 1.1);
  }
}

}  // namespace

BENCHMARK(PanelLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(PanelStore)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadStoreCycles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RichTextField)->Unit(benchmark::kMillisecond)->Iterations(1);
