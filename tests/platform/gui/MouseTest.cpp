/*
 * Checks how Qt mouse events become the mouse handlers of controls. Probes on a form write each
 * handler call as a line into one shared log, and the tests send QMouseEvents straight to a widget
 * and compare the log. That covers the order of calls in a double click, the mouse capture, which
 * moves events to another control in that control's coordinates, and the Qt shape of each tested
 * cursor. The capture is global state, so it is cleared after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

// Logs its mouse handlers as "<name> down 1 4,5 double", "<name> move 7,8", "<name> up 1 4,5", "<name> dbl".
class MouseProbe : public TCustomControl {
public:
  // Holds the log by reference, so several probes write into one sequence and the order between
  // them can be checked.
  MouseProbe(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TCustomControl(owner), FName(std::move(name)), FLog(log)
  {
  }

protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override
  {
    FLog.push_back(FName + " down " + std::to_string(button) + " " + Point(x, y) +
                   (shift.Contains(ssDouble) ? " double" : ""));
    // The press is the one handler passed on to the base class; the OnMouseDown part of the
    // double-click test needs that.
    TCustomControl::MouseDown(button, shift, x, y);
  }
  void MouseMove(TShiftState shift, int x, int y) override { FLog.push_back(FName + " move " + Point(x, y)); }
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override
  {
    FLog.push_back(FName + " up " + std::to_string(button) + " " + Point(x, y));
  }
  void DblClick() override { FLog.push_back(FName + " dbl"); }

private:
  static std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

  std::string FName;
  std::vector<std::string>& FLog;
};

class MouseTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    A = Add("a", Form.get(), 10, 10);
    B = Add("b", Form.get(), 200, 10);
    Form->Show();
    Application->ProcessMessages();
  }
  // Runs while the form still exists, so no capture of a probe from this test is left for the next
  // one.
  void TearDown() override { SetCaptureControl(nullptr); }

  // The form owns the probe even when `parent` is another probe. The size is always 100 x 50; a
  // test that needs another one sets the bounds again.
  MouseProbe* Add(const std::string& name, TWinControl* parent, int left, int top)
  {
    auto* probe = new MouseProbe(Form.get(), name, Log);
    probe->SetParent(parent);
    probe->SetBounds(left, top, 100, 50);
    return probe;
  }

  // A mouse event at `pos` of the control's widget, as the window system delivers it.
  static void Send(TControl* control, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                   Qt::MouseButtons buttons = Qt::LeftButton)
  {
    QWidget* widget = control->Widget();
    // The global position is worked out from the local one, so the two agree when a captured event
    // is translated into another control.
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  std::unique_ptr<TForm> Form;
  MouseProbe* A = nullptr;
  MouseProbe* B = nullptr;
  std::vector<std::string> Log;
};

TEST_F(MouseTest, SecondPressOfADoubleClickCarriesDoubleAfterDblClick)
{
  // A child inside a: its events are its own and do not reach a as well.
  MouseProbe* inner = Add("inner", A, 5, 5);
  inner->SetBounds(5, 5, 20, 20);
  // Qt delivers the second press of a double click as MouseButtonDblClick and not as another
  // press. That one event must give both "dbl" and a "down" marked double, in this order. The left
  // button is logged as 0, the right one as 1.
  Send(inner, QEvent::MouseButtonPress, {4, 5});
  Send(inner, QEvent::MouseButtonRelease, {4, 5}, Qt::LeftButton, Qt::NoButton);
  Send(inner, QEvent::MouseButtonDblClick, {4, 5});
  Send(inner, QEvent::MouseButtonRelease, {4, 5}, Qt::LeftButton, Qt::NoButton);
  Send(inner, QEvent::MouseButtonPress, {1, 2}, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(Log, (std::vector<std::string>{"inner down 0 4,5", "inner up 0 4,5", "inner dbl", "inner down 0 4,5 double",
                                           "inner up 0 4,5", "inner down 1 1,2"}));

  // The published events see the same.
  std::vector<int> shifts;
  A->OnMouseDown = [&](TObject* sender, TMouseButton, TShiftState shift, int, int) {
    EXPECT_EQ(sender, A);
    shifts.push_back(shift.Bits());
  };
  // The first press carries ssLeft alone, the second ssLeft together with ssDouble.
  Send(A, QEvent::MouseButtonPress, {50, 40});
  Send(A, QEvent::MouseButtonDblClick, {50, 40});
  EXPECT_EQ(shifts, (std::vector<int>{ssLeft, int{ssLeft} | int{ssDouble}}));
}

TEST_F(MouseTest, CaptureTakesEveryMouseEventInItsOwnCoordinates)
{
  Send(A, QEvent::MouseButtonPress, {20, 20});
  SetCaptureControl(A);
  EXPECT_EQ(GetCaptureControl(), A);
  // Drops the line of the press, which came before the capture.
  Log.clear();
  // Over b (190 pixels to the right of a) and over the bare form: still a's.
  Send(B, QEvent::MouseMove, {5, 6});
  Send(Form.get(), QEvent::MouseMove, {5, 280});
  Send(B, QEvent::MouseButtonRelease, {5, 6}, Qt::LeftButton, Qt::NoButton);
  // Both probes start at top 10, a at left 10 and b at left 200. Point 5,6 in b is 205,16 on the
  // form and so 195,6 in a; 5,280 on the form becomes -5,270. Captured positions may be negative
  // or lie beyond the control's size.
  EXPECT_EQ(Log, (std::vector<std::string>{"a move 195,6", "a move -5,270", "a up 0 195,6"}));

  SetCaptureControl(nullptr);
  Log.clear();
  Send(B, QEvent::MouseMove, {5, 6});
  EXPECT_EQ(Log, std::vector<std::string>{"b move 5,6"});

  // A hidden or freed control gives the capture up.
  SetCaptureControl(B);
  // Hiding is enough to lose the capture, as a control out of sight could otherwise keep taking
  // the mouse.
  B->Hide();
  EXPECT_EQ(GetCaptureControl(), nullptr);
  SetCaptureControl(A);
  // The probe is freed while it holds the capture, so GetCaptureControl must give null and not a
  // dangling pointer.
  delete A;
  EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST_F(MouseTest, SizingAndDragCursorsShowTheirShapes)
{
  const struct {
    TCursor Cursor;
    Qt::CursorShape Shape;
  } cases[] = {{crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor}, {crSizeNWSE, Qt::SizeFDiagCursor},
               {crSizeWE, Qt::SizeHorCursor}, {crDrag, Qt::DragMoveCursor}, {crNoDrop, Qt::ForbiddenCursor},
               {crHSplit, Qt::SplitHCursor}};
  for (const auto& c : cases) {
    A->SetCursor(c.Cursor);
    EXPECT_EQ(A->Widget()->cursor().shape(), c.Shape) << c.Cursor;
  }
  // The numbers are checked as well as the shapes, so renumbering a constant fails here even if
  // its shape still matches.
  EXPECT_EQ(static_cast<int>(crSizeNESW), -6);
  EXPECT_EQ(static_cast<int>(crSizeNS), -7);
  EXPECT_EQ(static_cast<int>(crSizeNWSE), -8);
  EXPECT_EQ(static_cast<int>(crHSplit), -14);
}

}  // namespace
}  // namespace ampwise
