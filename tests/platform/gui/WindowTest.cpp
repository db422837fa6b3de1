/*
 * Tests the life of a control's window and the events that reach it, using a probe control that
 * writes each callback to a log shared by the fixture. A test acts on the probe, lets the event
 * loop turn where events are queued, and compares the log taken since the last look. Because
 * creation, destruction, messages, focus and wheel calls go into one list, the comparisons check
 * the order across several controls as well as the calls themselves. Painting is checked
 * separately, by grabbing the widget and reading pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/WidgetBridge.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {
namespace {

// Logs its window phases, messages, focus changes and wheel calls; paints its client area red.
class WindowProbe : public TCustomControl {
public:
  // The log is held by reference and written to even from the destructor, so it has to outlive the
  // probe.
  WindowProbe(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TCustomControl(owner), FName(std::move(name)), FLog(log)
  {
    SetBounds(10, 10, 100, 60);
  }
  // DestroyWnd is overridden: the window must go while this object is whole.
  ~WindowProbe() override { DestroyHandle(); }

  // Read only in CreateParams, so a change takes effect when the window is next made, for example
  // by RecreateWnd.
  uint32_t ExtraStyle = 0;
  uint32_t ExtraExStyle = 0;

  using TControl::DoMouseWheel;

protected:
  void CreateParams(TCreateParams& params) override
  {
    // The inherited call fills in the parameters first; the extra bits are then added to them.
    TCustomControl::CreateParams(params);
    params.Style |= ExtraStyle;
    params.ExStyle |= ExtraExStyle;
  }
  void CreateWnd() override
  {
    // The base call comes first, so the logged client size already allows for a border. The suffix
    // would break a comparison if the handle were not yet reported as allocated.
    TCustomControl::CreateWnd();
    FLog.push_back(FName + " create " + std::to_string(ClientWidth()) + "x" + std::to_string(ClientHeight()) +
                   (HandleAllocated() ? "" : " unallocated"));
  }
  void DestroyWnd() override
  {
    // Logged before the base call, so a child's entry standing ahead of this one shows that the
    // child's window went before its parent's DestroyWnd began.
    FLog.push_back(FName + " destroy");
    TCustomControl::DestroyWnd();
  }
  void WndProc(TMessage& message) override
  {
    FLog.push_back(FName + " message " + std::to_string(message.Msg) + " " + std::to_string(message.WParam) + " " +
                   std::to_string(message.LParam));
    // The message is not passed on to the base class. The fixed result lets a test see that
    // Perform returns what WndProc set.
    message.Result = 7;
  }
  void WMSetFocus() override { FLog.push_back(FName + " setfocus"); }
  void WMKillFocus() override { FLog.push_back(FName + " killfocus"); }
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override
  {
    FLog.push_back(FName + " wheel down");
    // The base class calls the event handler, if there is one, and its answer tells whether the
    // turn was handled.
    return TCustomControl::DoMouseWheelDown(shift, mousePos);
  }
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override
  {
    FLog.push_back(FName + " wheel up");
    return TCustomControl::DoMouseWheelUp(shift, mousePos);
  }
  void MouseDown(TMouseButton, TShiftState, int x, int y) override
  {
    FLog.push_back(FName + " down " + std::to_string(x) + "," + std::to_string(y));
  }
  void Paint() override
  {
    // Red over the whole client rectangle lets the pixel checks tell client area from frame.
    Canvas()->Brush().SetColor(clRed);
    Canvas()->FillRect(ClientRect());
  }

private:
  std::string FName;
  std::vector<std::string>& FLog;
};

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
  }

  WindowProbe* Add(const std::string& name, TWinControl* parent)
  {
    // The form owns every probe whatever its parent is, so a probe without a parent is still freed
    // with the form.
    auto* probe = new WindowProbe(Form.get(), name, Log);
    probe->SetParent(parent);
    return probe;
  }

  void ShowForm()
  {
    Form->Show();
    // Qt gives keyboard focus only within the active window, which the focus test depends on.
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
  }

  // Returns the entries and leaves the log empty, so each comparison covers only what happened
  // since the previous call.
  std::vector<std::string> TakeLog() { return std::exchange(Log, {}); }

  // The log outlives the form: its controls log while they go.
  std::vector<std::string> Log;
  std::unique_ptr<TForm> Form;
};

TEST_F(WindowTest, WindowIsMadeOnFirstShowingAndGoesWithTheParent)
{
  WindowProbe* probe = Add("p", Form.get());
  Add("inner", probe);
  EXPECT_FALSE(probe->HandleAllocated());
  EXPECT_TRUE(TakeLog().empty()) << "a hidden form makes no window";

  ShowForm();
  EXPECT_TRUE(probe->HandleAllocated());
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"p create 100x60", "inner create 100x60"}));
  EXPECT_EQ(probe->WindowParams().Style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);

  // Hiding and showing again keeps the window.
  probe->Hide();
  probe->Show();
  Application->ProcessMessages();
  EXPECT_TRUE(TakeLog().empty());

  // Recreating runs both phases on the same widget and reads the parameters again.
  QWidget* widget = probe->Widget();
  probe->ExtraExStyle = WS_EX_TRANSPARENT;
  probe->RecreateWnd();
  // The inner probe is missing from the log: recreating the parent leaves the child's window
  // alone.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"p destroy", "p create 100x60"}));
  EXPECT_EQ(probe->Widget(), widget);
  EXPECT_EQ(probe->WindowParams().ExStyle, WS_EX_TRANSPARENT);

  // Leaving the parent takes the children's windows first; coming back makes them anew.
  probe->SetParent(nullptr);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"inner destroy", "p destroy"}));
  EXPECT_FALSE(probe->HandleAllocated());
  probe->SetParent(Form.get());
  Application->ProcessMessages();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"p create 100x60", "inner create 100x60"}));

  // Freed: the override runs from the derived destructor, once, children first.
  delete probe;
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"inner destroy", "p destroy"}));

  // Without a window, recreating does nothing; the parameters apply when it is made.
  WindowProbe* late = new WindowProbe(Form.get(), "late", Log);
  late->ExtraStyle = WS_BORDER;
  late->RecreateWnd();
  EXPECT_TRUE(TakeLog().empty());
  late->SetParent(Form.get());
  Application->ProcessMessages();
  // The border takes one pixel on each side: 100 - 2 = 98 and 60 - 2 = 58.
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"late create 98x58"});
}

TEST_F(WindowTest, BorderFramesTheClientArea)
{
  WindowProbe* probe = Add("p", Form.get());
  ShowForm();
  probe->ExtraStyle = WS_BORDER;
  probe->RecreateWnd();
  EXPECT_TRUE(probe->WindowParams().Style & WS_BORDER);
  EXPECT_EQ(probe->ClientWidth(), 98);
  EXPECT_EQ(probe->ClientHeight(), 58);
  const TPoint origin = probe->ClientToScreen({0, 0});
  EXPECT_EQ(probe->ScreenToClient(origin).X, 0);
  // With the border, client point (0, 0) lies at widget point (1, 1).
  const QPoint widgetOrigin = probe->Widget()->mapToGlobal(QPoint(1, 1));
  EXPECT_EQ(origin.X, widgetOrigin.x());
  EXPECT_EQ(origin.Y, widgetOrigin.y());

  // The frame is drawn outside the client area, which the control paints whole.
  const QImage shot = probe->Widget()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(0, 0)), ToQColor(clWindowFrame));
  // The widget covers 0 to 99 by 0 to 59, so the client area is 1 to 98 by 1 to 58; the four
  // samples are opposite corners of each.
  EXPECT_EQ(QColor(shot.pixel(99, 59)), ToQColor(clWindowFrame));
  EXPECT_EQ(QColor(shot.pixel(1, 1)), QColor(Qt::red));
  EXPECT_EQ(QColor(shot.pixel(98, 58)), QColor(Qt::red));

  // A window's own scroll bars sit inside the frame.
  TScrollBars bars(probe);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMax = 500;
  info.nPage = 50;
  bars.SetScrollInfo(SB_VERT, info, true);
  bars.SetScrollInfo(SB_HORZ, info, true);
  const QRect vertical = bars.Bar(SB_VERT)->geometry();
  const QRect horizontal = bars.Bar(SB_HORZ)->geometry();
  // QRect counts right and bottom inclusively, so 98 and 58 are the last client column and row.
  EXPECT_EQ(vertical.right(), 98);
  EXPECT_EQ(vertical.top(), 1);
  EXPECT_EQ(horizontal.bottom(), 58);
  EXPECT_EQ(horizontal.left(), 1);
  // Each bar ends where the other begins, which leaves the corner between them free.
  EXPECT_EQ(horizontal.right(), vertical.left() - 1);
  EXPECT_EQ(vertical.bottom(), horizontal.top() - 1);

  // Mouse positions are client coordinates.
  TakeLog();
  // The event carries widget coordinates; (1, 1) less the one-pixel frame is logged as 0,0.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(probe->Widget()->mapToGlobal(QPoint(1, 1))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(probe->Widget(), &press);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"p down 0,0"});

  // Without the style the frame goes again.
  probe->ExtraStyle = 0;
  probe->RecreateWnd();
  EXPECT_EQ(probe->ClientWidth(), 100);
  EXPECT_EQ(QColor(probe->Widget()->grab().toImage().pixel(0, 0)), QColor(Qt::red));
}

TEST_F(WindowTest, PostedMessagesArriveAtTheNextTurnUnlessTheControlIsGone)
{
  WindowProbe* probe = Add("p", Form.get());
  WindowProbe* doomed = Add("doomed", Form.get());
  ShowForm();
  TakeLog();

  EXPECT_TRUE(PostMessage(probe, WM_USER + 6, 2, -3));
  EXPECT_TRUE(PostMessage(doomed, WM_USER + 5));
  EXPECT_TRUE(PostMessage(probe, WM_USER + 5));
  EXPECT_TRUE(Log.empty()) << "posting delivers nothing before the loop turns";
  // Deleted with a message still pending. That message must be dropped, and the next TakeLog
  // discards the entry of the window going.
  delete doomed;
  TakeLog();
  Application->ProcessMessages();
  // WM_USER is 1024, so these are 1030 and 1029: delivery follows the order of posting, not the
  // message number.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"p message 1030 2 -3", "p message 1029 0 0"}));

  // Perform calls WndProc at once, without a turn of the loop, and returns its result.
  EXPECT_EQ(probe->Perform(WM_USER + 5, 1, 1), 7);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"p message 1029 1 1"});
  EXPECT_FALSE(PostMessage(nullptr, WM_USER + 5));
}

TEST_F(WindowTest, FocusInAndOutReachTheWidgetsControl)
{
  WindowProbe* a = Add("a", Form.get());
  WindowProbe* b = Add("b", Form.get());
  ShowForm();
  TakeLog();
  a->SetFocus();
  b->SetFocus();
  // The control losing focus is told before the one gaining it.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a setfocus", "a killfocus", "b setfocus"}));
}

TEST_F(WindowTest, WheelCallsOncePerNotchAndAddsUpFineTurns)
{
  WindowProbe* probe = Add("p", Form.get());
  ShowForm();
  TakeLog();
  // One notch is 120. The cases share one probe and must keep their order, since a remainder
  // carries over: -100 - 40 = -140 gives one notch and leaves -20, and only with that does the
  // last -100 reach -120.
  const struct {
    std::vector<int> Deltas;
    std::vector<std::string> Expected;
  } cases[] = {
      {{120}, {"p wheel up"}},
      {{-240}, {"p wheel down", "p wheel down"}},
      {{40, 40, 40}, {"p wheel up"}},
      {{90, 90, -60}, {"p wheel up"}},  // 60 left after the notch, then back to 0
      {{-100, -40}, {"p wheel down"}},  // 20 downwards left over
      {{-100}, {"p wheel down"}},
  };
  const QPoint local(5, 5);
  for (const auto& c : cases) {
    for (int delta : c.Deltas) {
      QWheelEvent wheel(QPointF(local), QPointF(probe->Widget()->mapToGlobal(local)), QPoint(), QPoint(0, delta),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(probe->Widget(), &wheel);
    }
    EXPECT_EQ(TakeLog(), c.Expected) << c.Deltas.front();
  }
}

TEST_F(WindowTest, WheelHandlersAnswerForTheWheel)
{
  WindowProbe* probe = Add("p", Form.get());
  ShowForm();
  TPoint seen{};
  TShiftState seenShift;
  // The handler refers to locals of this test, so the probe must not receive wheel turns after
  // they are gone.
  probe->OnMouseWheelUp = [&](TObject* sender, TShiftState shift, TPoint mousePos, bool& handled) {
    EXPECT_EQ(sender, probe);
    seen = mousePos;
    seenShift = shift;
    handled = true;
  };
  // Called directly, so position and shift state must arrive unchanged; DoMouseWheel is public
  // here only through the probe's using declaration.
  EXPECT_TRUE(probe->DoMouseWheel(TShiftState::FromBits(ssCtrl), WHEEL_DELTA, {31, 41}));
  EXPECT_EQ(seen.X, 31);
  EXPECT_EQ(seen.Y, 41);
  EXPECT_TRUE(seenShift.Contains(ssCtrl));
  // No handler for the other direction: not handled.
  EXPECT_FALSE(probe->DoMouseWheel({}, -WHEEL_DELTA, {0, 0}));

  // A handled wheel event is accepted (it stops at the control); an unhandled one is left to Qt to
  // pass on to the parent.
  TakeLog();
  auto send = [&](int delta) {
    QWheelEvent wheel(QPointF(5, 5), QPointF(probe->Widget()->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(probe->Widget(), &wheel);
    return wheel.isAccepted();
  };
  EXPECT_FALSE(send(-WHEEL_DELTA));
  EXPECT_TRUE(send(WHEEL_DELTA));
  // The downward turn is logged although nothing handled it, because the override runs before the
  // search for a handler.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"p wheel down", "p wheel up"}));
}

TEST(SystemMetricsTest, PrimaryButtonIsNotSwapped) { EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0); }

}  // namespace
}  // namespace ampwise
