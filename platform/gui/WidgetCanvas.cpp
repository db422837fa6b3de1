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
  const QSize size = FWidget->size().expandedTo(QSize(1, 1));
  if (FImage && FImage->size() == size)
    return;
  auto image = std::make_unique<QImage>(size, FTransparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  image->fill(FTransparent ? Qt::transparent : Qt::white);
  if (FImage) {
    Release();
    QPainter copy(image.get());
    copy.drawImage(0, 0, *FImage);
  }
  FImage = std::move(image);
  SetDevice(FImage.get());
}

void TWidgetCanvas::SetTransparent(bool value)
{
  if (value == FTransparent)
    return;
  FTransparent = value;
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
  const QRect area = event ? event->rect() : FImage->rect();
  painter.drawImage(area, *FImage, area);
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
  if (!FPresenting)
    FWidget->update();
}

}  // namespace ampwise
