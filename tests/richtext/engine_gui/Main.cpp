// main() of the engine's window tests: one application object for the whole run, the frame windows
// installed as the environments' frames. "--xvfb-frame" runs the real-pointer check instead (see
// XvfbFrame.cpp).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gui/Application.h"
#include "richtext/engine/WPFrameObject.h"

namespace ampwise::test {
int RunXvfbFrame(int argc, char** argv);
}

int main(int argc, char** argv)
{
  if (argc >= 2 && std::strcmp(argv[1], "--xvfb-frame") == 0)
    return ampwise::test::RunXvfbFrame(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  ampwise::TApplication application(argc, argv);
  ampwise::WPInstallFrameWindows();
  return RUN_ALL_TESTS();
}
