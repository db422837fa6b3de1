// TWidgetCanvas: a canvas on a control's widget, drawn into a backing image that the widget's paint
// event shows; it may be drawn on at any time.
#pragma once

#include <memory>

#include "platform/graphics/Canvas.h"

class QImage;
class QPainter;
class QPaintEvent;
class QWidget;

namespace ampwise {

class TWidgetCanvas : public TCanvas {
public:
  explicit TWidgetCanvas(QWidget* widget);
  ~TWidgetCanvas() override;
  AnsiString ClassName() const override { return "TWidgetCanvas"; }

  // The backing image (the widget's size once prepared).
  QImage* Image() const override { return FImage.get(); }

  // Makes the backing image the widget's size less the insets, keeping the pixels that still fit (new
  // ones white).
  void Prepare();
  // The widths at the widget's edges (left, top, right, bottom) that the image leaves out: its (0, 0)
  // shows at (Left, Top) of the widget. None at first.
  void SetInsets(const TRect& insets);
  // A transparent canvas starts clear at every paint and what is not drawn shows the parent widget
  // beneath (the canvas of a control without a window of its own); new pixels are then transparent.
  void SetTransparent(bool value);
  bool Transparent() const { return FTransparent; }
  // Around the control's painting in its paint event: BeginPaint prepares the image and stops drawing
  // from asking for repaints; EndPaint shows the image through `painter` (on the widget).
  void BeginPaint();
  void EndPaint(QPainter& painter, const QPaintEvent* event);

protected:
  // The image exists before the first drawing operation.
  void Changing() override;
  // Drawing outside a paint event asks the widget to repaint.
  void Changed() override;

private:
  QWidget* FWidget;
  std::unique_ptr<QImage> FImage;
  TRect FInsets{0, 0, 0, 0};
  bool FPresenting = false;
  bool FTransparent = false;
};

}  // namespace ampwise
