#include "platform/graphics/PrinterBackendPage.h"

namespace ampwise {

int TPagePicture::metric(PaintDeviceMetric metric) const
{
  const int dpiX = FMetrics.LogPixelsX > 0 ? FMetrics.LogPixelsX : 96;
  const int dpiY = FMetrics.LogPixelsY > 0 ? FMetrics.LogPixelsY : 96;
  switch (metric) {
  case PdmWidth:
    return FMetrics.HorzRes;
  case PdmHeight:
    return FMetrics.VertRes;
  case PdmWidthMM:
    return FMetrics.HorzRes * 254 / (dpiX * 10);
  case PdmHeightMM:
    return FMetrics.VertRes * 254 / (dpiY * 10);
  case PdmDpiX:
  case PdmPhysicalDpiX:
    return dpiX;
  case PdmDpiY:
  case PdmPhysicalDpiY:
    return dpiY;
  default:
    return QPicture::metric(metric);
  }
}

}  // namespace ampwise
