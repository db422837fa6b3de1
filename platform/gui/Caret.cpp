#include "platform/gui/Caret.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/gui/Controls.h"

namespace ampwise {

namespace {

bool gBlinking = true;

// The caret itself: a child of its window that lets the mouse through, takes no focus and inverts
// what the window painted beneath it. It lives as long as the caret; the window's going takes it along.
class TCaretOverlay final : public QWidget {
public:
  explicit TCaretOverlay(QWidget* window) : QWidget(window)
  {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
      FLit = !FLit;
      update();
    });
    hide();
  }

  int Hides = 1;

  bool Lit() const { return FLit; }

  // Shown or hidden after a change of hides, place or blinking; a shown caret starts lit.
  void Refresh()
  {
    FLit = true;
    FTimer.stop();
    const bool visible = Hides == 0;
    if (visible) {
      // Over the window's painting, under its scroll bars.
      raise();
      for (QObject* sibling : parentWidget()->children())
        if (auto* bar = qobject_cast<QScrollBar*>(sibling))
          bar->raise();
      const int halfPeriod = QGuiApplication::styleHints()->cursorFlashTime() / 2;
      if (gBlinking && halfPeriod > 0)
        FTimer.start(halfPeriod);
    }
    setVisible(visible);
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    if (!FLit)
      return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.fillRect(rect(), Qt::white);
  }

private:
  QTimer FTimer;
  bool FLit = true;
};

QPointer<TCaretOverlay> gCaret;

QWidget* WindowOf(TControl* control) { return control ? control->Widget() : nullptr; }

// The caret when `window` (null: any) may change it.
TCaretOverlay* CaretFor(QWidget* window)
{
  TCaretOverlay* caret = gCaret.data();
  if (!caret || (window && caret->parentWidget() != window))
    return nullptr;
  return caret;
}

}  // namespace

bool CreateCaret(QWidget* window, int width, int height)
{
  if (!window)
    return false;
  if (!gCaret || gCaret->parentWidget() != window) {
    DestroyCaret();
    gCaret = new TCaretOverlay(window);
  }
  gCaret->resize(std::max(1, width), std::max(1, height));
  gCaret->Hides = 1;
  gCaret->Refresh();
  return true;
}

bool CreateCaret(TControl* control, int width, int height) { return CreateCaret(WindowOf(control), width, height); }

bool DestroyCaret()
{
  if (!gCaret)
    return false;
  delete gCaret.data();
  return true;
}

bool SetCaretPos(int x, int y)
{
  if (!gCaret)
    return false;
  gCaret->move(x, y);
  if (gCaret->Hides == 0)
    gCaret->Refresh();
  return true;
}

bool ShowCaret(QWidget* window)
{
  TCaretOverlay* caret = CaretFor(window);
  if (!caret)
    return false;
  if (caret->Hides > 0) {
    --caret->Hides;
    caret->Refresh();
  }
  return true;
}

bool ShowCaret(TControl* control) { return ShowCaret(WindowOf(control)); }

bool HideCaret(QWidget* window)
{
  TCaretOverlay* caret = CaretFor(window);
  if (!caret)
    return false;
  ++caret->Hides;
  caret->Refresh();
  return true;
}

bool HideCaret(TControl* control) { return HideCaret(WindowOf(control)); }

void SetCaretBlinking(bool value)
{
  gBlinking = value;
  if (gCaret)
    gCaret->Refresh();
}

bool CaretBlinking() { return gBlinking; }

TCaretState CaretState()
{
  TCaretState state;
  TCaretOverlay* caret = gCaret.data();
  if (!caret)
    return state;
  state.Owner = caret->parentWidget();
  state.X = caret->x();
  state.Y = caret->y();
  state.Width = caret->width();
  state.Height = caret->height();
  state.Hides = caret->Hides;
  state.Visible = caret->Hides == 0;
  state.Drawn = state.Visible && caret->Lit();
  return state;
}

}  // namespace ampwise
