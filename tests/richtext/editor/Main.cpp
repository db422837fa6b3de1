// main() of the rich-text editor's tests: one application object for the whole run, offscreen unless
// the caller chose a platform.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "platform/gui/Application.h"

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  testing::InitGoogleTest(&argc, argv);
  ampwise::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
