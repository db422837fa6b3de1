// The standard page components: texts, memos with mail merge, sections and their print event,
// images and page numbering.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report/output/RpFiler.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvProj.h"
#include "support/TestDedaModule.h"

namespace ampwise {
namespace {

using test::TTestModule;

TEST(RvCsStd, PrintEventPushesItsReportAndMaySuspend)
{
  TDedaProjectManager project(nullptr);
  auto module = std::make_unique<TTestModule>();
  TTestModule* m = module.get();
  project.SetModule(std::move(module));
  TRvNDRWriter report(nullptr);

  TDedaPrintEvent event;
  EXPECT_EQ(event.GetParamDecl(), "Report: TBaseReport");
  EXPECT_TRUE(event.CanSuspend());
  EXPECT_NE(TDedaPrintEvent::StaticClass()->FindProperty("Report"), nullptr);
  event.ModuleOwner = &project;
  event.Position = 3;
  event.Report = &report;
  std::vector<size_t> seen;
  m->Code[3] = [&](std::vector<TDedaModuleParam>& params, std::unique_ptr<TDedaSuspendState>& state) {
    seen.push_back(params.size());
    if (params.size() == 2) {
      EXPECT_EQ(params[0].Kind, TDedaModuleParam::TKind::ComponentRef);
      EXPECT_EQ(params[1].Kind, TDedaModuleParam::TKind::Component);
      EXPECT_EQ(params[1].Component, &report);
    }
    if (state)
      state.reset();
    else
      state = std::make_unique<test::TTestSuspendState>(1);
  };
  EXPECT_NO_THROW(event.Execute());
  EXPECT_TRUE(event.Suspended());
  EXPECT_NO_THROW(event.Execute());
  EXPECT_FALSE(event.Suspended());
  EXPECT_EQ(seen, (std::vector<size_t>{2, 0})) << "the resumed run gets no parameters";
}

}  // namespace
}  // namespace ampwise
