// Glyph outlines as painter paths, for drawing text without an application object.
#include <map>
#include <mutex>

#include <QPainterPath>

#include "platform/graphics/FontService.h"

namespace ampwise {

QPainterPath TFontService::GlyphOutline(const TFontFace& face, uint32_t glyph)
{
  // Kept for the process, like the faces they belong to.
  static std::mutex mutex;
  static std::map<std::pair<const TFontFace*, uint32_t>, QPainterPath> outlines;
  std::lock_guard lock(mutex);
  auto key = std::make_pair(&face, glyph);
  if (auto it = outlines.find(key); it != outlines.end())
    return it->second;
  struct Sink : TOutlineSink {
    QPainterPath Path;
    void MoveTo(double x, double y) override
    {
      Path.closeSubpath();
      Path.moveTo(x, y);
    }
    void LineTo(double x, double y) override { Path.lineTo(x, y); }
    void QuadTo(double cx, double cy, double x, double y) override { Path.quadTo(cx, cy, x, y); }
    void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override
    {
      Path.cubicTo(c1x, c1y, c2x, c2y, x, y);
    }
  } sink;
  bool evenOdd = false;
  if (DecomposeGlyph(face, glyph, sink, evenOdd)) {
    sink.Path.closeSubpath();
    sink.Path.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  }
  outlines[key] = sink.Path;
  return sink.Path;
}

}  // namespace ampwise
