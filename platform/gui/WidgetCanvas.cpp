/*
 * Lets a control draw at any time by keeping its picture in an off-screen image. Drawing goes to
 * that image; BeginPaint and EndPaint bracket a paint pass, and EndPaint copies the image to the
 * widget. Drawing outside a pass requests a repaint instead.
 */
#include "platform/gui/WidgetCanvas.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace ampwise {

TWidgetCanvas::TWidgetCanvas(QWidget* widget) : FWidget(widget) {}

TWidgetCanvas::~TWidgetCanvas() { SetDevice(nullptr); }

void TWidgetCanvas::Prepare()
{
  const QSize size = FWidget->size()
                         .shrunkBy(QMargins(FInsets.Left, FInsets.Top, FInsets.Right, FInsets.Bottom))
                         .expandedTo(QSize(1, 1));
  if (FImage && FImage->size() == size)
    return;
  auto image = std::make_unique<QImage>(size, FTransparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  image->fill(FTransparent ? Qt::transparent : Qt::white);
  // A resize keeps the old picture at the top left.
  if (FImage) {
    Release();
    QPainter copy(image.get());
    copy.drawImage(0, 0, *FImage);
  }
  FImage = std::move(image);
  SetDevice(FImage.get());
}

void TWidgetCanvas::SetInsets(const TRect& insets)
{
  if (insets == FInsets)
    return;
  FInsets = insets;
  FWidget->update();
}

void TWidgetCanvas::SetTransparent(bool value)
{
  if (value == FTransparent)
    return;
  FTransparent = value;
  // The device is cleared first, as it points into the image about to be freed.
  SetDevice(nullptr);
  FImage.reset();
}

void TWidgetCanvas::BeginPaint()
{
  Prepare();
  if (FTransparent) {
    Release();
    FImage->fill(Qt::transparent);
  }
  FPresenting = true;
}

void TWidgetCanvas::EndPaint(QPainter& painter, const QPaintEvent* event)
{
  FPresenting = false;
  if (!FImage)
    return;
  Release();
  const QPoint origin(FInsets.Left, FInsets.Top);
  const QRect shown = FImage->rect().translated(origin);
  const QRect area = event ? event->rect().intersected(shown) : shown;
  // With insets of 2, widget point (2, 2) shows image point (0, 0).
  painter.drawImage(area, *FImage, area.translated(-origin));
}

void TWidgetCanvas::Changing()
{
  if (!FImage)
    Prepare();
  TCanvas::Changing();
}

void TWidgetCanvas::Changed()
{
  TCanvas::Changed();
  // Requesting an update during a pass would make each repaint cause another.
  if (!FPresenting)
    FWidget->update();
}

}  // namespace ampwise
