// main() of the engine's window tests: one application object for the whole run, the frame windows
// installed as the environments' frames.
#include <gtest/gtest.h>

#include "platform/gui/Application.h"
#include "richtext/engine/WPFrameObject.h"

int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  ampwise::TApplication application(argc, argv);
  ampwise::WPInstallFrameWindows();
  return RUN_ALL_TESTS();
}
