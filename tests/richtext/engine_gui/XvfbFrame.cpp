// The frame under a real pointer (run by xvfb-frame.sh on a virtual X server): a host window paints an
// engine's text, the frame lies over an object in it, and xdotool drags the bottom-right handle by
// (+20, +5), then the frame below the host's bottom edge. Prints what it found and answers 0 when the
// capture held outside the handle, the size is as computed, the view scrolled and the pointer moved
// back by the scrolled amount.
#include <QCursor>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <string>

#include "FrameTestSupport.h"
#include "platform/core/InputState.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/ViewTestSupport.h"
#include "richtext/engine/WPFrameObject.h"
#include "richtext/model/WPObj.h"

namespace ampwise::test {

namespace {

// Moves the real pointer; no key is pressed.
class PointerInputState : public TInputState {
public:
  int16_t GetAsyncKeyState(int) override { return 0; }
  int16_t GetKeyState(int) override { return 0; }
  bool SetCursorPos(int x, int y) override
  {
    QCursor::setPos(x, y);
    return true;
  }
};

// The host: the engine paints into an image of the host's size, shown by the host's paint.
class ImageHost : public TCustomControl {
public:
  ImageHost(TComponent* owner, TWPRTFTextInput& engine, QImage& image)
      : TCustomControl(owner), FEngine(engine), FImage(image)
  {
  }

protected:
  void Paint() override
  {
    FImage.fill(Qt::white);
    FEngine.Paint();
    Canvas()->Release();
    QPainter painter(Canvas()->Image());
    painter.drawImage(0, 0, FImage);
  }

private:
  TWPRTFTextInput& FEngine;
  QImage& FImage;
};

void Settle(int milliseconds = 150)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    Application->ProcessMessages();
    QThread::msleep(5);
  }
}

// One xdotool call under a time limit; its standard output.
bool Xdotool(const QStringList& arguments, QString* output = nullptr)
{
  QProcess process;
  process.start("timeout", QStringList{"20", "xdotool"} + arguments);
  if (!process.waitForFinished(25000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    std::fprintf(stderr, "xdotool %s failed\n", arguments.join(' ').toLocal8Bit().constData());
    return false;
  }
  if (output)
    *output = QString::fromLocal8Bit(process.readAllStandardOutput());
  Settle();
  return true;
}

bool MoveTo(QPoint p) { return Xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}); }

int Check(bool ok, const char* what)
{
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  return ok ? 0 : 1;
}

}  // namespace

int RunXvfbFrame(int argc, char** argv)
{
  TApplication application(argc, argv);
  PointerInputState pointer;
  SetInputState(&pointer);

  RecordingOwner owner;
  InputText layout{rmNormal, 100, &owner};
  TWPRTFTextInput& engine = layout.Text;
  QImage image(400, 300, QImage::Format_ARGB32);
  TCanvas canvas(&image);
  canvas.SetPixelsPerInch(96);
  engine.SetCanvas(&canvas);
  engine.VisibleWidth = 400;
  engine.VisibleHeight = 300;
  engine.UpdateResolution();
  engine.ScreenPixelsPerInch = 96;
  for (int i = 0; i < 80; ++i)
    layout.AddPar("Line " + std::to_string(i) + " of a text long enough to scroll");
  engine.ReformatAll();
  engine.EditOptions.Include(wpObjectMoving);

  TForm* form = application.CreateForm<TForm>();
  form->SetBounds(0, 0, 420, 320);
  auto* host = new ImageHost(form, engine, image);
  host->SetParent(form);
  host->SetBounds(0, 0, 400, 300);

  RecordingSite site;
  site.Engine = &engine;
  site.Parent = host;
  auto* object = new TWPObject(nullptr);
  object->SetWidthTW(1500);  // 100 x 100 pixels
  object->SetHeightTW(1500);
  TTextObj* textObject = engine.ObjReferenceList.Add(object);
  textObject->Typ = wpotPar;
  TWPFrameObject frame(nullptr, site);
  frame.SetObject(textObject, object);
  frame.SetBounds(96, 96, 108, 108);
  frame.Show();
  form->Show();

  QElapsedTimer timer;
  timer.start();
  QWindow* window = form->Widget()->windowHandle();
  while ((!window || !window->isExposed()) && timer.elapsed() < 20000) {
    Settle(10);
    window = form->Widget()->windowHandle();
  }
  if (!window || !window->isExposed()) {
    std::fprintf(stderr, "the window was never exposed\n");
    return 1;
  }
  Settle(300);

  int failures = 0;
  // The bottom-right handle: 20 right and 5 down, released outside the handle.
  const QPoint handle = frame.Icon(ohBottomRight)->Widget()->mapToGlobal(QPoint(3, 3));
  if (!MoveTo(handle) || !Xdotool({"mousedown", "1"}))
    return 1;
  failures += Check(GetCaptureControl() == frame.Icon(ohBottomRight), "the handle holds the capture");
  if (!MoveTo(handle + QPoint(20, 5)))
    return 1;
  failures += Check(frame.Width() == 113 && frame.Height() == 113, "capture outside the handle: 105 x 105 inside");
  if (!Xdotool({"mouseup", "1"}))
    return 1;
  failures += Check(site.With("bounds") == std::vector<std::string>{"bounds 1575x1575"}, "1575 x 1575 twips stored");
  failures += Check(GetCaptureControl() == nullptr, "the capture ends");

  // The frame dragged down until it leaves the host at the bottom.
  frame.Show();
  Settle();
  const QPoint grip = frame.Widget()->mapToGlobal(QPoint(20, 2));
  const int frameTop = frame.Top();
  if (!MoveTo(grip) || !Xdotool({"mousedown", "1"}))
    return 1;
  const QPoint below = grip + QPoint(0, 240);
  if (!MoveTo(below))
    return 1;
  const int scrolled = engine.TwipToScreen(engine.TopOffset);
  QString location;
  if (!Xdotool({"getmouselocation"}, &location))
    return 1;
  int pointerY = -1;
  for (const QString& part : location.split(' ', Qt::SkipEmptyParts))
    if (part.startsWith("y:"))
      pointerY = part.mid(2).toInt();
  std::printf("scrolled %d pixels, pointer at y %d (moved to %d), frame top %d\n", scrolled, pointerY, below.y(),
              frame.Top());
  failures += Check(scrolled > 0, "the view scrolled");
  failures += Check(pointerY == below.y() - scrolled, "the pointer moved back by the scrolled amount");
  failures += Check(frame.Top() == frameTop + 240 - scrolled, "the frame went with the text");
  if (!Xdotool({"mouseup", "1"}))
    return 1;
  failures += Check(site.With("xy").size() == 1, "the object was moved once");
  SetInputState(nullptr);
  return failures == 0 ? 0 : 1;
}

}  // namespace ampwise::test
