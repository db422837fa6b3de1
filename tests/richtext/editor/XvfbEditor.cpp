// The edit control against the desktop's clipboard (run by xvfb-editor.sh on a virtual X server):
// this process shows a form with the control, a second one ("--qt-peer") a plain QTextEdit. xdotool
// types into both, xclip reads and offers the X clipboard, LibreOffice reads the RTF the control
// copied and writes the RTF it offers. Every outside program runs under `timeout`. Prints one line
// per check and answers 0 when all of them held.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise::test {

namespace {

constexpr const char* PeerTitle = "ampwise-editor-peer";
constexpr const char* EditorTitle = "ampwise-editor";

void Settle(int milliseconds = 150)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// Runs `program` under `timeout seconds` while this process keeps answering the X server (another
// program may be reading our clipboard meanwhile). False when it fails or runs out of time.
bool Run(const QString& program, const QStringList& arguments, int seconds, QByteArray* output = nullptr,
         const QByteArray& input = QByteArray())
{
  QProcess process;
  process.start("timeout", QStringList{QString::number(seconds), program} + arguments);
  if (!process.waitForStarted(5000)) {
    std::fprintf(stderr, "%s could not be started\n", program.toLocal8Bit().constData());
    return false;
  }
  if (!input.isEmpty())
    process.write(input);
  process.closeWriteChannel();
  QElapsedTimer timer;
  timer.start();
  while (process.state() != QProcess::NotRunning && timer.elapsed() < (seconds + 5) * 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    process.waitForFinished(10);
  }
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(1000);
  }
  if (output)
    *output = process.readAllStandardOutput();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    std::fprintf(stderr, "%s %s failed (%d): %s\n", program.toLocal8Bit().constData(),
                 arguments.join(' ').toLocal8Bit().constData(), process.exitCode(),
                 process.readAllStandardError().constData());
    return false;
  }
  return true;
}

bool Xdotool(const QStringList& arguments, QByteArray* output = nullptr)
{
  const bool ok = Run("xdotool", arguments, 120, output);
  Settle();
  return ok;
}

bool Key(const QString& keys) { return Xdotool({"key", "--delay", "30", keys}); }
bool Type(const QString& text) { return Xdotool({"type", "--delay", "30", text}); }

// The X window of a title (the first one xdotool finds).
QString FindWindow(const char* title)
{
  QByteArray output;
  if (!Xdotool({"search", "--sync", "--name", QString("^") + title + "$"}, &output))
    return QString();
  return QString::fromLatin1(output).split('\n', Qt::SkipEmptyParts).value(0);
}

bool Focus(const QString& window) { return !window.isEmpty() && Xdotool({"windowfocus", "--sync", window}); }

// Waits (handling events) until `condition` holds, at most `milliseconds`.
template <class Condition>
bool WaitFor(Condition condition, int milliseconds = 120000)
{
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds)
      return false;
    Settle(50);
  }
  return true;
}

QString ReadUtf8(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::string ReadBytes(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

int Check(bool ok, const char* what)
{
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  std::fflush(stdout);
  return ok ? 0 : 1;
}

// The paragraphs of the control's text.
std::vector<std::string> Paragraphs(TWPRTFTextInput& engine)
{
  std::vector<std::string> result;
  for (TParagraph* p = engine.FirstPar(); p; p = p->Next) {
    std::string text;
    for (TLine* l = p->FirstLine; l; l = l->Next)
      text.append(l->Chars, static_cast<size_t>(l->Length));
    result.push_back(text);
  }
  return result;
}

// Whether every character of the first occurrence of `word` is bold.
bool WordIsBold(TWPRTFTextInput& engine, const std::string& word)
{
  for (TParagraph* p = engine.FirstPar(); p; p = p->Next)
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      const std::string_view chars(l->Chars, static_cast<size_t>(l->Length));
      const size_t at = chars.find(word);
      if (at == std::string_view::npos)
        continue;
      for (size_t i = at; i < at + word.size(); ++i)
        if (!l->Attrs || !l->Attrs[i].Style.Contains(afsBold))
          return false;
      return true;
    }
  return false;
}

// Alt+F4 closes the active form, as the window system's close command would (there is no window
// manager on the virtual server to do it).
class AltF4Closes : public QObject {
public:
  explicit AltF4Closes(TForm& form) : FForm(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_F4 && key->modifiers() == Qt::AltModifier) {
        FForm.Close();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  TForm& FForm;
};

}  // namespace

// The peer: a plain QTextEdit whose text goes to the file named by the next argument at every change.
int RunQtPeer(int argc, char** argv)
{
  if (argc < 3)
    return 2;
  const QString path = QString::fromLocal8Bit(argv[2]);
  QApplication application(argc, argv);
  QTextEdit edit;
  edit.setAcceptRichText(false);
  edit.setWindowTitle(PeerTitle);
  edit.setGeometry(450, 0, 400, 300);
  QObject::connect(&edit, &QTextEdit::textChanged, [&edit, path] {
    QFile file(path + ".part");
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      file.write(edit.toPlainText().toUtf8());
      file.close();
      QFile::remove(path);
      QFile::rename(path + ".part", path);
    }
  });
  edit.show();
  return application.exec();
}

int RunXvfbEditor(int argc, char** argv)
{
  TApplication application(argc, argv);
  QTemporaryDir work;
  if (!work.isValid())
    return 1;
  const QString dir = work.path();
  const QString peerText = dir + "/peer.txt";

  TForm* form = application.CreateForm<TForm>();
  form->SetCaptionUtf8(EditorTitle);
  form->SetBounds(0, 0, 420, 320);
  auto* edit = new TWPCustomRtfEdit(form);
  edit->SetParent(form);
  edit->SetBounds(0, 0, 400, 300);
  // The fixture paragraph, and an empty one below it for the typing.
  edit->SetAsString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Gr\\'fc\\'dfe, \\'805\\par\\par}");
  TWPRTFTextInput& engine = *edit->Memo();
  bool wroteFiles = false;
  form->OnClose = [&](TObject*, TCloseAction&) {
    QFile text(dir + "/GetText.txt");
    QFile rtf(dir + "/AsString.rtf");
    const std::string plain = edit->GetText();
    const std::string asString = edit->AsString();
    wroteFiles = text.open(QIODevice::WriteOnly) && text.write(plain.data(), static_cast<qint64>(plain.size())) >= 0 &&
                 rtf.open(QIODevice::WriteOnly) &&
                 rtf.write(asString.data(), static_cast<qint64>(asString.size())) >= 0;
  };
  AltF4Closes altF4(*form);
  QCoreApplication::instance()->installEventFilter(&altF4);
  form->Show();
  edit->SetFocus();

  QProcess peer;
  peer.start(QCoreApplication::applicationFilePath(), {"--qt-peer", peerText});
  struct PeerStop {
    QProcess& Process;
    ~PeerStop()
    {
      Process.terminate();
      if (!Process.waitForFinished(3000))
        Process.kill();
      Process.waitForFinished(1000);
    }
  } peerStop{peer};

  int failures = 0;
  const QString editorWindow = FindWindow(EditorTitle);
  const QString peerWindow = FindWindow(PeerTitle);
  if (editorWindow.isEmpty() || peerWindow.isEmpty())
    return Check(false, "both windows are shown");

  // Typing and copying in the control: the desktop sees RTF and UTF-8 text.
  Focus(editorWindow);
  Key("ctrl+End");
  Type("Hello world");
  Key("Return");
  Type("second line");
  Key("shift+Home");
  Key("ctrl+c");
  QByteArray targets;
  Run("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"}, 20, &targets);
  failures += Check(targets.contains("text/rtf") && targets.contains("UTF8_STRING"),
                    "the clipboard offers text/rtf and UTF8_STRING");
  QByteArray copiedRtf;
  Run("xclip", {"-selection", "clipboard", "-t", "text/rtf", "-o"}, 20, &copiedRtf);
  {
    QFile file(dir + "/copied.rtf");
    file.open(QIODevice::WriteOnly);
    file.write(copiedRtf);
  }
  const QString convert = QString(AMPWISE_SOURCE_DIR) + "/tests/tools/office-convert.sh";
  const bool converted = Run("bash", {convert, "soffice", "txt:Text", dir + "/out", dir + "/copied.rtf"}, 330);
  failures += Check(converted && ReadUtf8(dir + "/out/copied.txt").trimmed() == "second line",
                    "LibreOffice reads the copied RTF as \"second line\"");

  // Pasting in the peer.
  Focus(peerWindow);
  Key("ctrl+v");
  failures += Check(WaitFor([&] { return ReadUtf8(peerText) == "second line"; }), "the peer pastes \"second line\"");
  Focus(editorWindow);
  Key("ctrl+Home");
  Key("shift+End");
  Key("ctrl+c");
  Focus(peerWindow);
  Key("ctrl+a");
  Key("ctrl+v");
  failures += Check(WaitFor([&] { return ReadUtf8(peerText) == QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e, \xE2\x82\xAC" "5"); }),
                    "the peer pastes the fixture paragraph \"Gr\xC3\xBC\xC3\x9F" "e, \xE2\x82\xAC" "5\"");

  // The peer's two lines arrive as two paragraphs.
  Key("ctrl+a");
  Type("peer one");
  Key("Return");
  Type("peer two");
  WaitFor([&] { return ReadUtf8(peerText) == "peer one\npeer two"; });
  Key("ctrl+a");
  Key("ctrl+c");
  Focus(editorWindow);
  Key("ctrl+End");
  Key("Return");
  Key("ctrl+v");
  {
    const std::vector<std::string> pars = Paragraphs(engine);
    bool found = false;
    for (size_t i = 0; i + 1 < pars.size(); ++i)
      found = found || (pars[i] == "peer one" && pars[i + 1] == "peer two");
    failures += Check(found, "\"peer one\" and \"peer two\" arrive as two paragraphs");
  }

  // RTF that LibreOffice wrote, offered by xclip: its bold word stays bold.
  const QString fixture = QString(AMPWISE_TEST_DATA) + "/richtext/features.fodt";
  const bool written = Run("bash", {convert, "soffice", "rtf", dir + "/lo", fixture}, 330);
  const QByteArray loRtf = QByteArray::fromStdString(ReadBytes(dir + "/lo/features.rtf"));
  failures += Check(written && loRtf.startsWith("{\\rtf"), "LibreOffice writes RTF of the fixture");
  QProcess offer;
  offer.start("timeout", {"60", "xclip", "-quiet", "-selection", "clipboard", "-t", "text/rtf", "-i", dir + "/lo/features.rtf"});
  offer.waitForStarted(5000);
  Settle(500);
  Focus(editorWindow);
  Key("ctrl+End");
  Key("Return");
  Key("ctrl+v");
  failures += Check(WordIsBold(engine, "bold"), "the pasted word \"bold\" stays bold");
  offer.terminate();
  offer.waitForFinished(3000);

  // Alt+F4 closes the form, which writes the text.
  Key("alt+F4");
  WaitFor([&] { return !form->Visible(); }, 120000);
  const std::string text = ReadBytes(dir + "/GetText.txt");
  const std::string rtf = ReadBytes(dir + "/AsString.rtf");
  bool everyStep = wroteFiles && rtf.rfind("{\\rtf", 0) == 0;
  for (const char* step : {"Gr\xFC\xDF" "e, \x80" "5", "Hello world", "second line", "peer one", "peer two", "bold"})
    everyStep = everyStep && text.find(step) != std::string::npos;
  failures += Check(everyStep, "GetText and AsString written at Alt+F4 show every step");
  return failures == 0 ? 0 : 1;
}

}  // namespace ampwise::test
