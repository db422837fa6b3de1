/*
 * Runs drags between four small controls on a shown form and checks the exact order of the
 * resulting handler calls. Mouse events are built by hand or with QTest and sent to the widgets;
 * while a drag runs, TDragManager turns them into enter, move, leave, drop and end calls, which
 * the fixture's handlers write as text to Log. Tests empty Log with TakeLog between steps, so an
 * expected list covers just the latest steps. The drag state and the override cursor belong to the
 * whole process, so a test must leave neither behind. The last test sends Qt drop events to check
 * files dropped from outside.
 */
#include "platform/gui/DragDrop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

// A control that takes dropped files when its window has WS_EX_ACCEPTFILES.
class FileTarget : public TCustomControl {
public:
  explicit FileTarget(TComponent* owner) : TCustomControl(owner) {}
  // Read only in CreateParams, so a change takes effect once RecreateWnd has built the window
  // again.
  bool AcceptFiles = false;
  std::vector<AnsiString> Paths;
  // Starts outside the client area, so a recorded drop position can't be mistaken for the initial
  // value.
  TPoint At{-1, -1};

protected:
  void CreateParams(TCreateParams& params) override
  {
    TCustomControl::CreateParams(params);
    if (AcceptFiles)
      params.ExStyle |= WS_EX_ACCEPTFILES;
  }
  void DropFiles(const std::vector<AnsiString>& fullPaths, TPoint clientPos) override
  {
    Paths = fullPaths;
    At = clientPos;
  }
};

// Gives "nil" for a null pointer, as when a drag ends without a target, and also for an object
// that is no control.
std::string Name(TObject* object)
{
  auto* control = dynamic_cast<TControl*>(object);
  return control ? control->Name() : std::string("nil");
}

// A shown form with the drag source s, the accepting target t (beside it), the refusing target n and
// the plain control p that has no drag handlers. Drag calls and mouse handlers are logged.
class DragDropTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    // The left edges enter into the expected coordinates: a leave is reported in the client area
    // of the control being left, even when the pointer is already over another one.
    S = Add("s", 10);
    T = Add("t", 120);
    N = Add("n", 230);
    P = Add("p", 300);
    P->SetWidth(50);
    // Makes an OnDragOver handler that logs the call and gives a fixed answer. The inner lambda
    // copies the answer, because the outer parameter is gone by the time a drag runs.
    auto over = [this](bool acceptance) {
      return [this, acceptance](TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept) {
        // Indexed by the TDragState value, so the order of these words must match the enumeration.
        static const char* const states[] = {"enter", "leave", "move"};
        Log.push_back(Name(sender) + " " + states[state] + " " + std::to_string(x) + "," + std::to_string(y) +
                      " from " + Name(source));
        accept = acceptance;
      };
    };
    T->OnDragOver = over(true);
    N->OnDragOver = over(false);
    // The casts give the list a single element type. p is left out, so passing over it logs
    // nothing.
    for (TControl* c : {static_cast<TControl*>(S), static_cast<TControl*>(T), static_cast<TControl*>(N)}) {
      c->OnDragDrop = [this](TObject* sender, TObject* source, int x, int y) {
        Log.push_back(Name(sender) + " drop " + std::to_string(x) + "," + std::to_string(y) + " from " +
                      Name(source));
      };
      c->OnMouseMove = [this](TObject* sender, TShiftState, int, int) { Log.push_back(Name(sender) + " mouse move"); };
      c->OnMouseUp = [this](TObject* sender, TMouseButton, TShiftState, int, int) {
        Log.push_back(Name(sender) + " mouse up");
      };
    }
    // Only the source is told about the end of a drag; the target is nil when nothing was dropped.
    S->OnEndDrag = [this](TObject* sender, TObject* target, int x, int y) {
      Log.push_back(Name(sender) + " end " + Name(target) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    Form->Show();
    Application->ProcessMessages();
  }

  // Ends a drag that a failed test left running, since it would otherwise reach into the next
  // test.
  void TearDown() override
  {
    if (TDragManager::Source())
      TDragManager::End(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the drag cursor outlived the drag";
  }

  // The form owns the control. It is a FileTarget behind the base class pointer, which the file
  // drop test relies on when it casts p back.
  TCustomControl* Add(const std::string& name, int left)
  {
    auto* control = new FileTarget(Form.get());
    control->SetName(name);
    control->SetParent(Form.get());
    control->SetBounds(left, 10, 100, 50);
    return control;
  }

  // A mouse event at `pos` of `control`'s client area, sent to its widget as the window system would.
  static void Mouse(TControl* control, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
  {
    QWidget* widget = control->Widget();
    // Qt reports no changed button for a move; the held buttons are passed separately in
    // `buttons`.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  static void Move(TControl* control, QPoint pos) { Mouse(control, QEvent::MouseMove, pos); }
  static void Release(TControl* control, QPoint pos)
  {
    // The button state of a release describes the moment after it, so the left button is no longer
    // in it.
    Mouse(control, QEvent::MouseButtonRelease, pos, Qt::NoButton);
  }
  // The press at 5,5 gives the drag its starting point, from which a drag that isn't immediate
  // measures the distance moved.
  void PressAndBegin(bool immediate)
  {
    Mouse(S, QEvent::MouseButtonPress, {5, 5});
    S->BeginDrag(immediate);
  }

  static Qt::CursorShape CursorShown()
  {
    // Stands for "no override cursor", a shape the tests don't expect from a drag.
    return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::BitmapCursor;
  }

  std::vector<std::string> TakeLog() { return std::exchange(Log, {}); }

  // Declared before Form so that it is destroyed after it; the controls' handlers may write to it
  // until they are gone.
  std::vector<std::string> Log;
  std::unique_ptr<TForm> Form;
  TCustomControl* S = nullptr;
  TCustomControl* T = nullptr;
  TCustomControl* N = nullptr;
  TCustomControl* P = nullptr;
};

TEST_F(DragDropTest, DragFollowsThePointerAndDropsOnTheAcceptingControl)
{
  PressAndBegin(true);
  EXPECT_TRUE(S->Dragging());
  EXPECT_TRUE(TDragManager::Running());
  EXPECT_EQ(CursorShown(), Qt::ForbiddenCursor) << "the source has no OnDragOver: it refuses";

  Move(T, {7, 8});
  EXPECT_EQ(CursorShown(), Qt::DragMoveCursor);
  Move(T, {9, 8});
  // In t's client area the point is 230 + 1 - 120 = 111, hence "t leave 111,2" below. Moving on to
  // p gives 300 + 1 - 230 = 71 for n.
  Move(N, {1, 2});
  EXPECT_EQ(CursorShown(), Qt::ForbiddenCursor);
  Move(P, {1, 2});
  Move(T, {20, 30});
  S->SetDragCursor(crHandPoint);
  Move(T, {21, 30});
  EXPECT_EQ(CursorShown(), Qt::PointingHandCursor);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"t enter 7,8 from s", "t move 9,8 from s", "t leave 111,2 from s",
                                                 "n enter 1,2 from s", "n leave 71,2 from s", "t enter 20,30 from s",
                                                 "t move 21,30 from s"}))
      << "the mouse handlers see nothing while the drag runs";

  // The drop handler ending the drag again changes nothing.
  T->OnDragDrop = [this](TObject* sender, TObject* source, int x, int y) {
    Log.push_back("t drop " + std::to_string(x) + "," + std::to_string(y) + " from " + Name(source));
    // The drag is already over when the drop handler runs, which is why the EndDrag below adds no
    // second drop or end entry.
    EXPECT_FALSE(S->Dragging());
    S->EndDrag(true);
  };
  Release(T, {21, 30});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"t drop 21,30 from s", "s end t 21,30"}));
  EXPECT_FALSE(S->Dragging());
  EXPECT_EQ(TDragManager::Source(), nullptr);

  // The mouse is the controls' again.
  Move(T, {1, 1});
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"t mouse move"});
}

// The same through the window system's path (QTest), as the editor's harness drives it.
TEST_F(DragDropTest, DragRunsOnWindowSystemMouseEvents)
{
  QApplication::setActiveWindow(Form->Widget());
  // Begins the drag from within the mouse down handler with a threshold of 3 pixels. The move from
  // x 5 to 60 passes it, and s logs no mouse move because the drag takes that event.
  S->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { S->BeginDrag(false, 3); };
  QTest::mousePress(S->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseMove(S->Widget(), QPoint(60, 5));
  QTest::mouseMove(T->Widget(), QPoint(6, 7));
  QTest::mouseRelease(T->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 7));
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"t enter 6,7 from s", "t drop 6,7 from s", "s end t 6,7"}));
  EXPECT_FALSE(S->Dragging());
}

TEST_F(DragDropTest, DragWithoutAnAcceptingControlIsCancelled)
{
  // Each row finishes a running drag in another way, with the pointer at 3,4 of n or t. A
  // cancelled drag sends a leave and then an end with nil and 0,0; EndDrag(true) over t is the
  // contrast and does drop.
  const struct {
    const char* Name;
    bool OverRefusing;
    std::function<void()> Finish;
    std::vector<std::string> Expected;
  } cases[] = {
      {"released over a refusing control", true, [this] { Release(N, {3, 4}); },
       {"n leave 3,4 from s", "s end nil 0,0"}},
      {"Escape", false, [this] {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(T->Widget(), &escape);
       },
       {"t leave 3,4 from s", "s end nil 0,0"}},
      {"EndDrag(false)", false, [this] { S->EndDrag(false); }, {"t leave 3,4 from s", "s end nil 0,0"}},
      {"EndDrag(true)", false, [this] { S->EndDrag(true); }, {"t drop 3,4 from s", "s end t 3,4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PressAndBegin(true);
    Move(c.OverRefusing ? N : T, {3, 4});
    // Throws away the enter entry, so that only the calls made by Finish are compared.
    TakeLog();
    c.Finish();
    EXPECT_EQ(TakeLog(), c.Expected);
    EXPECT_FALSE(S->Dragging());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(DragDropTest, ThresholdDragStartsOnceThePointerMovedFarEnough)
{
  PressAndBegin(false);
  EXPECT_TRUE(S->Dragging());
  EXPECT_FALSE(TDragManager::Running());
  Move(S, {9, 9});  // 4 pixels: below the threshold, an ordinary move
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"s mouse move"});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Far beyond the threshold from the press on s, so this one move both starts the drag and enters
  // t.
  Move(T, {2, 2});
  EXPECT_TRUE(TDragManager::Running());
  Release(T, {2, 2});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"t enter 2,2 from s", "t drop 2,2 from s", "s end t 2,2"}));

  // Released before the threshold: no drag, and the release reaches the control.
  PressAndBegin(false);
  Release(S, {6, 6});
  // The source hears of the end even though the drag never ran, and before its own mouse up.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"s end nil 0,0", "s mouse up"}));

  // dmAutomatic: a left press begins the drag itself.
  S->SetDragMode(dmAutomatic);
  Mouse(S, QEvent::MouseButtonPress, {5, 5});
  EXPECT_TRUE(S->Dragging());
  Move(T, {4, 4});
  Release(T, {4, 4});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"t enter 4,4 from s", "t drop 4,4 from s", "s end t 4,4"}));
}

TEST_F(DragDropTest, ControlsFreedDuringTheDragLeaveItSound)
{
  // The target goes while the pointer is over it: the release drops nowhere.
  PressAndBegin(true);
  Move(T, {3, 4});
  // A freed target gets no leave call. The release then counts as arriving at n, which refuses, so
  // n logs an enter and a leave before the end with nil.
  delete T;
  T = nullptr;
  Release(N, {1, 1});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"t enter 3,4 from s", "n enter 1,1 from s", "n leave 1,1 from s",
                                                 "s end nil 0,0"}));

  // The source goes: the drag ends without a word, and the mouse is the controls' again.
  PressAndBegin(true);
  Move(N, {2, 2});
  // With the source gone no end is reported and n gets no leave. The cursor must be restored at
  // once, not at the next mouse event.
  delete S;
  S = nullptr;
  EXPECT_EQ(TDragManager::Source(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  Release(N, {2, 2});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"n enter 2,2 from s", "n mouse up"}));
}

// Files dropped from another program arrive whole; other URLs are not files.
TEST_F(DragDropTest, AcceptFilesTakesLocalPathsWhole)
{
  auto* target = static_cast<FileTarget*>(P);
  // 309 characters, more than the 260 of MAX_PATH on Windows, so a path cut to such a buffer would
  // show. The file need not exist, as only its URL is passed on.
  const std::string longName = "/tmp/" + std::string(300, 'x') + ".rtf";
  // The literal is split because the e would otherwise be read as a further digit of the hex
  // escape before it.
  const std::string umlauts = "/tmp/Gr\xC3\xBC\xC3\x9F" "e.txt";  // native UTF-8 bytes
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(longName)), QUrl("https://example.invalid/a.rtf"),
                QUrl::fromLocalFile(QString::fromUtf8(umlauts.c_str()))});
  QMimeData web;
  web.setUrls({QUrl("https://example.invalid/a.rtf")});

  // Sends the enter and then the drop, even if the enter was refused, so a test also sees that a
  // refused drop delivers no paths. Returns whether the enter was accepted.
  auto drop = [&](const QMimeData& mime) {
    QDragEnterEvent enter(QPoint(7, 9), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->Widget(), &enter);
    const bool entered = enter.isAccepted();
    QDropEvent dropped(QPointF(7, 9), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->Widget(), &dropped);
    return entered;
  };

  // Without the style the window takes no files.
  EXPECT_FALSE(target->Widget()->acceptDrops());
  drop(data);
  EXPECT_TRUE(target->Paths.empty());

  target->AcceptFiles = true;
  // Runs CreateParams again with the new flag. The widget is asked for anew after each call, since
  // a pointer taken earlier may no longer be the control's widget.
  target->RecreateWnd();
  EXPECT_TRUE(target->Widget()->acceptDrops());
  EXPECT_TRUE(drop(data));
  EXPECT_EQ(target->Paths, (std::vector<AnsiString>{longName, umlauts}));
  EXPECT_EQ(target->At.X, 7);
  EXPECT_EQ(target->At.Y, 9);

  // Emptied first, so that paths left from the previous drop can't hide what the web link does.
  target->Paths.clear();
  EXPECT_FALSE(drop(web));
  EXPECT_TRUE(target->Paths.empty());

  target->AcceptFiles = false;
  target->RecreateWnd();
  EXPECT_FALSE(target->Widget()->acceptDrops());
}

}  // namespace
}  // namespace ampwise
