// main() of the GUI tests: one application object for the whole run. Two child modes serve tests that
// need a process of their own: "--locale-probe" prints the C library's numeric and message locales and
// decimal point after start-up; "--screenshot FILE" shows a real window and saves what the display
// server shows of it as PNG.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/gui/Application.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StatusBar.h"

namespace {

int LocaleProbe(int argc, char** argv)
{
  ampwise::TApplication application(argc, argv);
  std::printf("%s|%s|%s\n", std::setlocale(LC_NUMERIC, nullptr), std::setlocale(LC_MESSAGES, nullptr),
              std::localeconv()->decimal_point);
  return 0;
}

int Screenshot(int argc, char** argv, const char* path)
{
  using namespace ampwise;
  TApplication application(argc, argv);
  TForm* form = application.CreateForm<TForm>();
  form->SetBounds(0, 0, 320, 200);
  form->SetCaption("Ampwise screenshot");
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(8, 8, 100, 16);
  label->SetCaption("Discount:");
  auto* edit = new TCustomEdit(form);
  edit->SetParent(form);
  edit->SetBounds(120, 8, 120, 21);
  edit->SetText("12,50");
  auto* status = new TStatusBar(form);
  status->SetParent(form);
  status->Panels()->Add()->SetText("1:1");
  form->Show();

  QWindow* window = form->Widget()->windowHandle();
  QElapsedTimer timer;
  timer.start();
  while ((!window || !window->isExposed()) && timer.elapsed() < 20000) {
    application.ProcessMessages();
    QThread::msleep(10);
    window = form->Widget()->windowHandle();
  }
  if (!window || !window->isExposed()) {
    std::fprintf(stderr, "the window was never exposed\n");
    return 1;
  }
  for (int i = 0; i < 20; ++i) {
    application.ProcessMessages();
    QThread::msleep(10);
  }
  QPixmap shot = window->screen()->grabWindow(form->Widget()->winId());
  if (!shot.save(QString::fromLocal8Bit(path), "PNG")) {
    std::fprintf(stderr, "could not save %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc >= 2 && std::strcmp(argv[1], "--locale-probe") == 0)
    return LocaleProbe(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "--screenshot") == 0)
    return Screenshot(argc, argv, argv[2]);
  testing::InitGoogleTest(&argc, argv);
  ampwise::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
