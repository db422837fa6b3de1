// main() of the report project tests: the library's units add their registration procedures and run
// them once, as a project object's preparation does, so streams can make report classes (and the
// test classes) by name.
#include <gtest/gtest.h>

#include "report/project/RvClass.h"
#include "report/project/RvUnits.h"
#include "support/DedaTestClasses.h"

int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  ampwise::InitReportProjectUnits();
  ampwise::RunRegistrationProcs("*");
  ampwise::test::RegisterDedaTestClasses();
  return RUN_ALL_TESTS();
}
