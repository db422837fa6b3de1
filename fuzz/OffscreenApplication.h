// The class library's application object on the offscreen platform, for fuzz targets that drive
// forms and edit controls.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>
#include <string>

#include "platform/gui/Application.h"

namespace ampwise {

// Creates the application object on the first call (offscreen unless the caller chose a platform)
// and returns it; later calls return the same object. It ends when the process exits, as a
// program's own application ends, so that what it owns is freed and checked for leaks, and what
// outlives it must not need it: objects made after it (caches filled while inputs ran) end before
// it, those made before it end after it.
inline TApplication& OffscreenApplication(const char* programName)
{
  static std::string name = programName;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  static TApplication* application = nullptr;
  if (!application) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    application = new TApplication(argc, argv);
    std::atexit([] {
      delete application;
      application = nullptr;
    });
  }
  return *application;
}

}  // namespace ampwise
