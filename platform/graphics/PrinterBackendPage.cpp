/*
 * Answers Qt's questions about a printed page from stored device metrics, so that drawing code
 * sees the printer's printable area and resolution. PageMetric does the shared translation; the
 * recording picture falls back to QPicture for the rest, while the live page supplies its own
 * constants. The live page has no paint engine of its own and lends out the document's painter
 * between Open and Close.
 */
#include "platform/graphics/PrinterBackendPage.h"

#include <climits>

#include <QPainter>

namespace ampwise {

bool PageMetric(const TDeviceMetrics& metrics, QPaintDevice::PaintDeviceMetric metric, int& value)
{
  // Guards the divisions below against metrics that were never filled in.
  const int dpiX = metrics.LogPixelsX > 0 ? metrics.LogPixelsX : 96;
  const int dpiY = metrics.LogPixelsY > 0 ? metrics.LogPixelsY : 96;
  switch (metric) {
  case QPaintDevice::PdmWidth:
    value = metrics.HorzRes;
    return true;
  case QPaintDevice::PdmHeight:
    value = metrics.VertRes;
    return true;
  case QPaintDevice::PdmWidthMM:
    // Multiplies before dividing and drops the fraction: 2550 pixels at 300 per inch give 647700 /
    // 3000 = 215 mm.
    value = metrics.HorzRes * 254 / (dpiX * 10);
    return true;
  case QPaintDevice::PdmHeightMM:
    value = metrics.VertRes * 254 / (dpiY * 10);
    return true;
  case QPaintDevice::PdmDpiX:
  case QPaintDevice::PdmPhysicalDpiX:
    value = dpiX;
    return true;
  case QPaintDevice::PdmDpiY:
  case QPaintDevice::PdmPhysicalDpiY:
    value = dpiY;
    return true;
  default:
    // `value` is left untouched, and the caller decides what to answer.
    return false;
  }
}

int TPagePicture::metric(PaintDeviceMetric metric) const
{
  int value = 0;
  return PageMetric(FMetrics, metric, value) ? value : QPicture::metric(metric);
}

void TPrinterPage::Open(const TDeviceMetrics& metrics, QPainter* document)
{
  FMetrics = metrics;
  // Borrowed, not owned: the painter must stay alive until Close.
  FDocument = document;
}

QPaintEngine* TPrinterPage::paintEngine() const { return FDocument ? FDocument->paintEngine() : nullptr; }

// Qt asks for this when a painter begins on the page and redirects it to the returned painter. An
// ended painter is not offered.
QPainter* TPrinterPage::sharedPainter() const { return FDocument && FDocument->isActive() ? FDocument : nullptr; }

int TPrinterPage::metric(PaintDeviceMetric metric) const
{
  int value = 0;
  if (PageMetric(FMetrics, metric, value))
    return value;
  switch (metric) {
  case PdmDepth:
    return 32;
  case PdmNumColors:
    return INT_MAX;
  case PdmDevicePixelRatio:
    return 1;
  case PdmDevicePixelRatioScaled:
    // Qt's fixed-point form of a ratio of 1, hence the bare scale factor.
    return static_cast<int>(devicePixelRatioFScale());
  default:
    return 0;
  }
}

}  // namespace ampwise
