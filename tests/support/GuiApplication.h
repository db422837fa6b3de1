// An application object for a test that needs one (glyph runs, fonts by name), when none exists.
#pragma once

#include <memory>

#include <QGuiApplication>

namespace ampwise::test {

// A new application object (offscreen unless the caller chose a platform), or nullptr when the
// process has one already; the test keeps it for its own length.
inline std::unique_ptr<QGuiApplication> GuiApplicationIfNone()
{
  if (QCoreApplication::instance())
    return nullptr;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace ampwise::test
