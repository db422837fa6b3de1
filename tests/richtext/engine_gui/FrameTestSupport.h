// The sizing frame's test surroundings: a host window that paints an engine, a frame site that logs
// what the frame asks, and mouse events delivered at screen points as the window system does.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/WidgetCanvas.h"
#include "richtext/engine/WPFrame.h"
#include "richtext/engine/WpRtfInp.h"
#include "richtext/model/WPObj.h"

namespace ampwise::test {

// A window that shows an engine's text (when the engine has a layout to paint).
class EngineHost : public TCustomControl {
public:
  EngineHost(TComponent* owner, TWPRTFTextInput& engine) : TCustomControl(owner), FEngine(engine) {}

protected:
  void Paint() override
  {
    TCanvas& canvas = *Canvas();
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(clWhite);
    canvas.FillRect(ClientRect());
    if (!PaintEngine)
      return;
    FEngine.SetCanvas(&canvas);
    FEngine.Paint();
  }

public:
  bool PaintEngine = false;

private:
  TWPRTFTextInput& FEngine;
};

// Logs each request as one line: "suspend 1", "bounds 1350x750", "xy 60,40", "to 3", "edit",
// "control down 10,20 double", "control up 10,20".
class RecordingSite : public TWPFrameSite {
public:
  TWPRTFTextInput* FrameEngine() const override { return Engine; }
  TComponent* FrameParent() const override { return Parent; }
  void SetFrameSuspended(bool value) override
  {
    if (value != Suspended)
      Calls.push_back(value ? "suspend 1" : "suspend 0");
    Suspended = value;
  }
  void UpdateObjectBounds(TWPObject* object) override
  {
    Calls.push_back("bounds " + std::to_string(object->GetWidthTW()) + "x" + std::to_string(object->GetHeightTW()));
  }
  bool FrameChanging() override { return MayChange; }
  void MoveObjectToXY(TTextObj*, int x, int y) override
  {
    Calls.push_back("xy " + std::to_string(x) + "," + std::to_string(y));
  }
  void MoveObjectTo(TTextObj*, TParagraph* par, int offset) override
  {
    MovedTo = par;
    Calls.push_back("to " + std::to_string(offset));
  }
  void TextObjectEdit(TTextObj*, bool, TWPObject*) override { Calls.push_back("edit"); }
  void ControlMouseDown(TWPFrameMouseButton, uint8_t shift, int x, int y) override
  {
    Calls.push_back("control down " + std::to_string(x) + "," + std::to_string(y) +
                    ((shift & 0x40) ? " double" : ""));
  }
  void ControlMouseUp(TWPFrameMouseButton, uint8_t, int x, int y) override
  {
    Calls.push_back("control up " + std::to_string(x) + "," + std::to_string(y));
  }

  // Calls that start with `prefix`.
  std::vector<std::string> With(const std::string& prefix) const
  {
    std::vector<std::string> out;
    for (const std::string& c : Calls)
      if (c.rfind(prefix, 0) == 0)
        out.push_back(c);
    return out;
  }

  TWPRTFTextInput* Engine = nullptr;
  TComponent* Parent = nullptr;
  bool Suspended = false;
  bool MayChange = true;
  TParagraph* MovedTo = nullptr;  // the paragraph of the last MoveObjectTo
  std::vector<std::string> Calls;
};

// A mouse event at the screen point `global`, delivered to the control's widget.
inline void SendMouse(TControl* control, QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton,
                      Qt::MouseButtons buttons = Qt::LeftButton)
{
  QWidget* widget = control->Widget();
  QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Press at `from`, one move by (dx, dy), release there.
inline void DragBy(TControl* control, QPoint from, int dx, int dy)
{
  const QPoint to = from + QPoint(dx, dy);
  SendMouse(control, QEvent::MouseButtonPress, from);
  SendMouse(control, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  SendMouse(control, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace ampwise::test
