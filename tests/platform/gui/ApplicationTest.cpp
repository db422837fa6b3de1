/*
 * Tests the application object at the edge between Qt and the program's own code: exceptions end
 * in a message box and not in Qt's event loop, queued calls run in the message loop, and the
 * process keeps the C locale. A scripted message box records what would have been shown, so
 * nothing waits for a user. The locale tests start this binary again as a child, since the locale
 * is set per process.
 */
#include "platform/gui/Application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QProcess>
#include <QTimer>
#include <clocale>
#include <locale.h>
#include <stdexcept>
#include <atomic>
#include <thread>

#include "platform/gui/BasicControls.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

// Saved is initialized before the constructor body sets the new title, so the destructor restores
// the old one even when an ASSERT leaves the test early.
struct TitleGuard {
  AnsiString Saved = Application->Title();
  explicit TitleGuard(const AnsiString& title) { Application->SetTitle(title); }
  ~TitleGuard() { Application->SetTitle(Saved); }
};

TEST(ApplicationGuard, ShowsWhatEachKindOfExceptionSays)
{
  TitleGuard title("Ebrin Quenors Ampwise");
  struct Case {
    const char* Name;
    std::function<void()> Throw;
    const char* Shown;  // nullptr: no box
  };
  const Case cases[] = {
      {"Exception", [] { throw EConvertError("'x' is not a valid floating point value"); },
       "'x' is not a valid floating point value"},
      {"EAbort", [] { Abort(); }, nullptr},
      {"std::exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
      {"anything else", [] { throw 42; }, "Unknown error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh recorder per case makes the count start at zero, so one case's box can't be taken
    // for the next one's.
    TScriptedMessageBox boxes;
    // The result is false for the silent abort too: it tells that the call threw, not that a box
    // appeared.
    EXPECT_FALSE(Guarded(c.Throw));
    if (!c.Shown) {
      EXPECT_TRUE(boxes.Shown().empty());
      continue;
    }
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text, c.Shown);
    EXPECT_EQ(boxes.Shown()[0].Caption, "Ebrin Quenors Ampwise");
    EXPECT_EQ(boxes.Shown()[0].Type, TMsgDlgType::mtError);
  }
  TScriptedMessageBox boxes;
  EXPECT_TRUE(Guarded([] {}));
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(ApplicationGuard, LoopGoesOnAfterAQueuedCallRaises)
{
  TScriptedMessageBox boxes;
  int ran = 0;
  Application->Post([&] {
    ++ran;
    throw Exception("first failed");
  });
  Application->Post([&] { ++ran; });
  Application->ProcessMessages();
  // One pass of the loop ran both calls, so the first one's exception didn't drop the rest of the
  // queue.
  EXPECT_EQ(ran, 2);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].Text, "first failed");
}

TEST(ApplicationGuard, EventHandlerExceptionIsShownNotPropagated)
{
  TScriptedMessageBox boxes;
  TForm form(nullptr);
  TCustomEdit edit(nullptr);
  edit.SetParent(&form);
  edit.OnKeyPress = [](TObject*, char&) { throw Exception("refused"); };
  form.Show();
  // The key reaches the control through Qt; the exception must stop at the wrapper.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(edit.Widget(), &press);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].Text, "refused");
  // The handler threw before the character was inserted, so the edit stays empty.
  EXPECT_EQ(edit.Text(), "");
}

TEST(ApplicationHooks, StartUpFillsTheCoreHooks)
{
  EXPECT_TRUE(Hooks().ProcessMessages);
  EXPECT_TRUE(Hooks().MessageBox);
  EXPECT_TRUE(Hooks().PrintDialog);
  EXPECT_TRUE(Hooks().PrinterSetupDialog);
  TLabel label(nullptr);
  SetCaption(&label, "Page 3");
  EXPECT_EQ(label.Caption(), "Page 3");
}

TEST(ApplicationHooks, CallsPostedFromOtherThreadsRunInTheMessageLoop)
{
  // The user-interface thread runs its own calls itself.
  EXPECT_FALSE(PostToMainThread([] {}));
  const std::thread::id main = std::this_thread::get_id();
  std::atomic<bool> posted{false};
  std::thread::id ranOn;
  std::thread other([&] { posted = PostToMainThread([&] { ranOn = std::this_thread::get_id(); }); });
  // Joining first makes `posted` final. A default-constructed thread id matches no running thread,
  // so ranOn differs from main until the loop runs the call; had the other thread run it itself,
  // the last check would fail.
  other.join();
  ASSERT_TRUE(posted);
  EXPECT_NE(ranOn, main);  // not before the loop runs
  ProcessMessages();
  EXPECT_EQ(ranOn, main);
}

// Runs this test binary as a locale probe under `lang`, returning "numeric|messages|decimal point".
QString ProbeLocale(const char* lang)
{
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // LC_ALL overrides the single categories and those override LANG, so all three must go before
  // LANG can decide.
  environment.remove("LC_ALL");
  environment.remove("LC_NUMERIC");
  environment.remove("LC_MESSAGES");
  environment.insert("LANG", lang);
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), {"--locale-probe"});
  // A child that can't start also fails this wait; the word returned then matches no expected
  // result, so the test fails and doesn't hang.
  if (!child.waitForFinished(30000))
    return "timeout";
  return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}

bool LocaleInstalled(const char* name)
{
  // This builds a separate locale object and leaves the process's own locale alone; a null result
  // means the name isn't available.
  locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0))
    return false;
  freelocale(locale);
  return true;
}

TEST(ApplicationLocale, NumbersAndMessagesStayInTheCLocale)
{
  EXPECT_EQ(ProbeLocale("C.UTF-8"), "C|C|.");
  if (!LocaleInstalled("de_DE.UTF-8"))
    GTEST_SKIP() << "de_DE.UTF-8 is not installed; checked the reset under C.UTF-8 only";
  // German writes the decimal point as a comma, so a point here shows that the environment's
  // locale didn't take hold.
  EXPECT_EQ(ProbeLocale("de_DE.UTF-8"), "C|C|.");
}

}  // namespace
}  // namespace ampwise
