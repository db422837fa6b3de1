// TPagePicture: the paint device of one printed page, recording what is drawn, with the size and
// resolution of the printer's printable area.
#pragma once

#include <QPicture>

#include "platform/graphics/PrinterBackend.h"

namespace ampwise {

class TPagePicture : public QPicture {
public:
  TPagePicture() = default;
  explicit TPagePicture(const TDeviceMetrics& metrics) : FMetrics(metrics) {}
  const TDeviceMetrics& Metrics() const { return FMetrics; }

protected:
  int metric(PaintDeviceMetric metric) const override;

private:
  TDeviceMetrics FMetrics;
};

}  // namespace ampwise
