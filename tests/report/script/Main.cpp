// main() of the script tests: the report project's units add their registration procedures, then
// the run time fills the project's hooks.
#include <gtest/gtest.h>

#include "report/project/RvUnits.h"
#include "report/script/RvScriptModule.h"

int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  ampwise::InitReportProjectUnits();
  ampwise::InitScriptRuntime();
  return RUN_ALL_TESTS();
}
