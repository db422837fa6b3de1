// A GUI application on the offscreen platform for fuzz targets that measure and draw glyphs as the
// screen does.
#pragma once

#include <QGuiApplication>
#include <string>

namespace ampwise {

// Creates the application on the first call (unless one exists); later calls do nothing.
inline void EnsureOffscreenGui(const char* programName)
{
  if (QCoreApplication::instance())
    return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  static std::string name = programName;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  new QGuiApplication(argc, argv);
}

}  // namespace ampwise
