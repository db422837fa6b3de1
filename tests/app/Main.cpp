// main() of the application tests: one application object for the whole run, offscreen unless the
// caller chose a platform. The model tests run under it unchanged.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "app/StartUp.h"
#include "platform/gui/Application.h"

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  testing::InitGoogleTest(&argc, argv);
  ampwise::TApplication application(argc, argv);
  // The program's own set-up of the report side.
  ampwise::InstallReportScripts();
  return RUN_ALL_TESTS();
}
