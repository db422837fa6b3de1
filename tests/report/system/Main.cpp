// main() of the report system tests: one application object for the whole run (the windows need
// it; the tests that run without windows leave the window kit uninstalled).
#include <gtest/gtest.h>

#include "platform/gui/Application.h"

int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  ampwise::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
