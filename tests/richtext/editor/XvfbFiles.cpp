// The rich-text component's files on a real desktop (run by xvfb-files.sh on a virtual X server,
// which drives this program with xdotool): a form with two components, a test tool bar and a menu
// (Ctrl+O loads, Ctrl+S saves the component last focused, Alt+F4 closes). Closing the form asks every
// component whether it may close, through the real message box and save dialog. The program
// writes what the script checks into the folder it is given:
//   toolbar.log  the name of the component the tool bar is bound to, one line per change;
//   opened.log   "loaded" or "not loaded" each time Ctrl+O has finished, the file read or not;
//   closed.txt   GetText of the first component when the form closed;
//   dialogs.log  "<title> takes keys" each time a file dialog's name field gets the keyboard focus.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Keys.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Services.h"
#include "richtext/editor/WPRich.h"

namespace ampwise::test {

namespace {

constexpr const char* FormTitle = "ampwise-files";

void Append(const QString& path, const std::string& line)
{
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append))
    file.write((line + "\n").c_str());
}

// The real file dialog, after which an open dialog's caller goes on only 2 s later, as on a loaded
// machine: the script must wait for the file to be read, not merely for the dialog to go.
class TLateFileDialogService : public IFileDialogService {
public:
  explicit TLateFileDialogService(IFileDialogService& real) : FReal(real) {}
  bool Execute(TFileDialogRequest& request) override
  {
    const bool chosen = FReal.Execute(request);
    if (request.Kind == TFileDialogRequest::fdOpen)
      std::this_thread::sleep_for(std::chrono::seconds(2));
    return chosen;
  }

private:
  IFileDialogService& FReal;
};

// A tool bar that shows nothing and logs the component it is bound to.
class TLoggingToolBar : public TWPCustomToolCtrl {
public:
  TLoggingToolBar(TComponent* owner, QString log) : TWPCustomToolCtrl(owner), FLog(std::move(log)) {}
  void SetRTFedit(TWPCustomRtfEditClass* editor) override
  {
    const bool changed = editor != RTFEdit();
    TWPCustomToolCtrl::SetRTFedit(editor);
    if (changed)
      Append(FLog, editor ? std::string(editor->Name()) : std::string("(none)"));
  }
  void SetFPPaletteEntries(const TWPPaletteEntries* entries) override { FPaletteEntries = entries; }
  void SelectIcon(int, int, int) override {}
  void DeselectIcon(int, int, int) override {}
  void EnableIcon(int, int, int, bool) override {}
  void UpdateSelection(TWpSelNr, const AnsiString&, int) override {}
  void PerformAll(unsigned, int, int) override {}

private:
  QString FLog;
};

// Logs when a file dialog's name field gets the keyboard focus: from then on typed keys reach it.
class TDialogFocusLog : public QObject {
public:
  explicit TDialogFocusLog(QString log) : FLog(std::move(log)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::FocusIn)
      if (auto* edit = qobject_cast<QLineEdit*>(watched))
        if (auto* dialog = qobject_cast<QFileDialog*>(edit->window()))
          Append(FLog, dialog->windowTitle().toStdString() + " takes keys");
    return QObject::eventFilter(watched, event);
  }

private:
  QString FLog;
};

}  // namespace

int RunXvfbFiles(int argc, char** argv)
{
  if (argc < 3)
    return 2;
  const QString dir = QString::fromLocal8Bit(argv[2]);
  TApplication application(argc, argv);
  application.SetTitle("ampwise-question");
  TDialogFocusLog focusLog(dir + "/dialogs.log");
  QCoreApplication::instance()->installEventFilter(&focusLog);
  TLateFileDialogService lateDialogs(FileDialogService());
  IFileDialogService* realDialogs = SetFileDialogService(&lateDialogs);

  TForm* form = application.CreateForm<TForm>();
  form->SetCaptionUtf8(FormTitle);
  form->SetBounds(0, 0, 640, 400);
  auto* toolBar = new TLoggingToolBar(form, dir + "/toolbar.log");
  toolBar->SetName("ToolBar");
  toolBar->SetParent(form);
  toolBar->SetBounds(0, 0, 640, 24);
  TWPRichText* editors[2] = {};
  for (int i = 0; i < 2; ++i) {
    editors[i] = new TWPRichText(form);
    editors[i]->SetName(i == 0 ? "First" : "Second");
    editors[i]->SetParent(form);
    editors[i]->SetBounds(10 + i * 315, 40, 300, 300);
    editors[i]->SetToolBar(toolBar);
    // Typing starts in Arial (a fresh text's first font may be a symbol font).
    editors[i]->SetAsString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 }");
    editors[i]->SetModified(false);
  }

  auto* menu = new TMainMenu(form);
  auto* file = new TMenuItem(menu);
  file->SetCaption("File");
  menu->Items()->Add(file);
  auto addItem = [&](const char* caption, uint16_t key, TShiftState shift, std::function<void()> run) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(caption);
    item->SetShortCut(ShortCut(key, shift));
    item->OnClick = [run](TObject*) { run(); };
    file->Add(item);
  };
  addItem("Open", 'O', ssCtrl, [dir] {
    TWPCustomRichText* editor = ActiveRTFEdit(nullptr);
    Append(dir + "/opened.log", editor && editor->Load() ? "loaded" : "not loaded");
  });
  addItem("Save", 'S', ssCtrl, [] {
    if (TWPCustomRichText* editor = ActiveRTFEdit(nullptr))
      editor->Save();
  });
  // There is no window manager on the virtual server to send the close command.
  addItem("Close", VK_F1 + 3, ssAlt, [form] { form->Close(); });
  form->SetMenu(menu);

  form->OnClose = [&](TObject*, TCloseAction& action) {
    for (TWPRichText* editor : editors)
      if (!editor->CanClose()) {
        action = caNone;
        return;
      }
    QFile text(dir + "/closed.txt");
    const std::string plain = editors[0]->GetText();
    if (text.open(QIODevice::WriteOnly))
      text.write(plain.data(), static_cast<qint64>(plain.size()));
  };
  form->SetActiveControl(editors[0]);
  application.Run();
  SetFileDialogService(realDialogs);
  QCoreApplication::instance()->removeEventFilter(&focusLog);
  return 0;
}

}  // namespace ampwise::test
