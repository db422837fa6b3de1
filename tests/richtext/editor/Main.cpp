// main() of the rich-text editor's tests: one application object for the whole run, offscreen unless
// the caller chose a platform. "--xvfb-editor" runs the check against the desktop's clipboard
// instead, "--qt-peer" the other program of that check (see XvfbEditor.cpp), "--xvfb-files" the
// rich-text component's files on a real desktop (see XvfbFiles.cpp), "--xvfb-pictures" a document
// with a table and a picture in a real window (see XvfbPictures.cpp).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <cstring>

#include "platform/gui/Application.h"

namespace ampwise::test {
int RunXvfbEditor(int argc, char** argv);
int RunQtPeer(int argc, char** argv);
int RunXvfbFiles(int argc, char** argv);
int RunXvfbPictures(int argc, char** argv);
}  // namespace ampwise::test

int main(int argc, char** argv)
{
  if (argc >= 2 && std::strcmp(argv[1], "--xvfb-editor") == 0)
    return ampwise::test::RunXvfbEditor(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--qt-peer") == 0)
    return ampwise::test::RunQtPeer(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--xvfb-files") == 0)
    return ampwise::test::RunXvfbFiles(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--xvfb-pictures") == 0)
    return ampwise::test::RunXvfbPictures(argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  testing::InitGoogleTest(&argc, argv);
  ampwise::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
