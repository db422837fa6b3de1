// The class library's application object on the offscreen platform, for fuzz targets that drive
// forms and edit controls.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <string>

#include "platform/gui/Application.h"

namespace ampwise {

// Creates the application object on the first call (offscreen unless the caller chose a platform)
// and returns it; later calls return the same object.
inline TApplication& OffscreenApplication(const char* programName)
{
  static std::string name = programName;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  static TApplication* application = new TApplication(argc, argv);
  return *application;
}

}  // namespace ampwise
