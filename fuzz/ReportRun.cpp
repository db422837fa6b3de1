// Fuzz target: report runs. The bytes are loaded as a project, with in-process connections "Rows",
// "Customers" and "Orders" of a few rows registered, and each report is executed into a snapshot
// writer in memory; a run is aborted after 200 pages. Every input must end normally, aborted, or
// with an error of the loader or the engine; no page pass may loop and nothing may be read outside
// the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "fuzz/ProjectFuzz.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpFiler.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvData.h"
#include "report/project/RvProj.h"
#include "report/project/RvUnits.h"
#include "tests/report/project/RvCsRptFixtures.h"
#include "tests/support/DedaTestClasses.h"

using namespace ampwise;
using ampwise::fuzz::Verbose;

namespace {

constexpr int PageLimit = 200;

struct TRunWorld {
  test::TBandRunEnvironment Environment{"fzrun" + std::to_string(getpid()) + "-"};
  test::TRowsProvider Rows{"Rows", {{"No", true}, {"Grp", false}}, {{"1", "A"}, {"2", "A"}, {"3", "B"}, {"4", "C"}}};
  test::TRowsProvider Customers{
      "Customers", {{"CustNo", true}, {"Name", false}}, {{"1", "Alpha"}, {"2", "Beta"}, {"3", "Gamma"}}};
  test::TRowsProvider Orders{
      "Orders", {{"CustNo", true}, {"Item", false}}, {{"1", "a"}, {"1", "b"}, {"3", "c"}, {"3", "d"}}};
};

void Prepare()
{
  static const bool done = [] {
    fuzz::RegisterProjectClasses();
    fuzz::UseEmptyProgramFolder("ampwise-fuzz-report-run-empty");
    static TRunWorld world;
    // No other program serves data here: a data view naming another connection gives up at its
    // first waiting slice instead of waiting a minute for a provider in another process.
    DataSystem->OnShortWait = [](TObject*, int32_t, uint8_t& action, bool, const AnsiString&, int32_t, int32_t) {
      action = 1;
    };
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Prepare();
  TScriptedMessageBox messages;
  TDedaProjectManager project(nullptr);
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  try {
    project.LoadFromStream(stream);
  } catch (const Exception& e) {
    Verbose(e);
    return 0;
  }
  const std::vector<TDedaReport*> reports = project.Reports();
  for (TDedaReport* report : reports) {
    TMemoryStream pages;
    try {
      TRvNDRWriter writer(nullptr);
      writer.SetStreamMode(smUser);
      writer.SetStream(&pages);
      writer.OnNewPage = [&writer](TObject*) {
        if (writer.CurrentPage() > PageLimit)
          writer.Abort();
      };
      report->Execute(&writer);
      if (writer.CurrentPage() > PageLimit + 1)
        __builtin_trap();
    } catch (const Exception& e) {
      Verbose(e);
    }
    if (ReportRunning || project.Printing || CurrentSplitBand || (DataSystem && DataSystem->ControlCount() != 0))
      __builtin_trap();
  }
  return 0;
}
