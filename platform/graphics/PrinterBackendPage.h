// The paint devices of printed pages, with the size and resolution of the printer's printable area:
// TPagePicture records what is drawn; TPrinterPage hands painters begun on it the painter of the
// open document, so that what they draw goes straight into it.
#pragma once

#include <QPaintDevice>
#include <QPicture>

#include "platform/graphics/PrinterBackend.h"

class QPainter;

namespace ampwise {

// A page metric of a device with `metrics`; false for the metrics a page does not define.
bool PageMetric(const TDeviceMetrics& metrics, QPaintDevice::PaintDeviceMetric metric, int& value);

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

// The open page of a document drawn by one painter from its first page to its end. A painter begun
// on this device attaches to that painter (keeping its own state until it ends); device pixels are
// the document painter's coordinates. Open only while the document painter is active.
class TPrinterPage : public QPaintDevice {
public:
  void Open(const TDeviceMetrics& metrics, QPainter* document);
  void Close() { FDocument = nullptr; }
  bool IsOpen() const { return FDocument != nullptr; }

  QPaintEngine* paintEngine() const override;

protected:
  int metric(PaintDeviceMetric metric) const override;
  QPainter* sharedPainter() const override;

private:
  TDeviceMetrics FMetrics;
  QPainter* FDocument = nullptr;
};

}  // namespace ampwise
