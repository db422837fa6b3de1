// A shaped popup menu in a real window, for tests/controls/popup-menu-xvfb.sh: a group captioned
// "Menu" with four panels of entries bound to actions. Usage: popup_menu_driver LOG QUITFILE.
// The log gets "ready" once the window is cut and shown, "window hidden" when it hides, and
// "<caption> executed, window visible: yes|no" for each action run. The program ends with 0 when
// QUITFILE appears, with 2 when that takes more than 120 seconds.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <fstream>
#include <string>

#include "controls/qevPopupMenuGroup.h"
#include "controls/qevPopupMenuItem.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"

namespace {

using namespace ampwise;

std::string LogPath;

void Log(const std::string& line)
{
  std::ofstream out(LogPath, std::ios::app);
  out << line << '\n';
}

// Writes "window hidden" when the form's window hides.
class THideWatcher : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::Hide)
      Log("window hidden");
    return QObject::eventFilter(watched, event);
  }
};

TqevPopupMenu* AddMenu(TCustomForm* form, int width, int height)
{
  auto* menu = new TqevPopupMenu(form);
  menu->SetParent(form);
  menu->SetBounds(0, 0, width, height);
  return menu;
}

TqevPopupMenuItem* AddEntry(TCustomForm* form, TqevPopupMenu* menu, int top, const char* caption, bool enabled)
{
  auto* item = new TqevPopupMenuItem(form);
  item->SetParent(menu);
  item->SetBounds(0, top, 0, 17);
  item->SetIsMenuItem(true);
  auto* action = new TAction(form);
  action->SetCaption(caption);
  action->SetEnabled(enabled);
  action->OnExecute = [form](TObject* sender) {
    Log(std::string(static_cast<TAction*>(sender)->Caption().c_str()) + " executed, window visible: " +
        (form->Widget()->isVisible() ? "yes" : "no"));
  };
  item->SetAction(action);
  return item;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: popup_menu_driver LOG QUITFILE\n");
    return 2;
  }
  LogPath = argv[1];
  const QString quitFile = QString::fromLocal8Bit(argv[2]);
  TApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  TForm* form = application.CreateForm<TForm>();
  form->SetCaption("Popup menu driver");
  form->SetBounds(100, 100, 500, 400);
  // Top row 120 + 140 wide, bottom row 120 + 140: the bar is 260 wide at (0, 100).
  auto* group = new TqevPopupMenuGroup(form);
  group->SetParent(form);
  group->SetBounds(0, 100, 50, 24);
  group->SetColor(0x800000);
  group->SetCaption("Menu");
  TqevPopupMenu* topLeft = AddMenu(form, 120, 100);
  TqevPopupMenu* topRight = AddMenu(form, 140, 80);
  TqevPopupMenu* bottomLeft = AddMenu(form, 120, 90);
  TqevPopupMenu* bottomRight = AddMenu(form, 140, 110);
  group->SetTopLeftMenu(topLeft);
  group->SetTopRightMenu(topRight);
  group->SetBottomLeftMenu(bottomLeft);
  group->SetBottomRightMenu(bottomRight);

  auto* heading = new TqevPopupMenuItem(form);
  heading->SetParent(topLeft);
  heading->SetBounds(0, 1, 0, 17);
  heading->SetCaption("File");
  heading->SetBar(true);
  AddEntry(form, topLeft, 20, "Open", true);
  AddEntry(form, topLeft, 40, "Save", true);
  AddEntry(form, topRight, 1, "Copy", true);
  AddEntry(form, topRight, 20, "Paste", false);
  AddEntry(form, bottomLeft, 1, "Print", true);
  AddEntry(form, bottomRight, 1, "Close", true);

  form->Show();
  group->Activate();
  THideWatcher watcher;
  form->Widget()->installEventFilter(&watcher);

  // Ready once the window is exposed and painted; the script still waits for the colours it checks
  // to reach the screen.
  QElapsedTimer clock;
  clock.start();
  while (!(form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed()) && clock.elapsed() < 60000)
    application.ProcessMessages();
  form->Widget()->repaint();
  QTimer::singleShot(0, [] { Log("ready"); });

  int status = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QFile::exists(quitFile)) {
      application.Terminate();
    } else if (clock.elapsed() > 120000) {
      status = 2;
      application.Terminate();
    }
  });
  poll.start(100);
  application.Run();
  form->Widget()->removeEventFilter(&watcher);
  return status;
}
