// Glyph outlines as painter paths, for drawing text without an application object.
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <QPainterPath>

#include "platform/graphics/FontService.h"

namespace ampwise {

namespace {

// The outlines used last, by face serial and glyph; the one unused longest goes first.
class TOutlineCache {
public:
  using Key = std::pair<uint64_t, uint32_t>;

  const QPainterPath* Find(const Key& key)
  {
    auto found = FIndex.find(key);
    if (found == FIndex.end())
      return nullptr;
    // Splicing relinks the node at the front without copying the path, and the iterator stored in
    // FIndex stays valid.
    FOrder.splice(FOrder.begin(), FOrder, found->second);
    return &found->second->second;
  }
  // The key must not be present yet: a second node for it would leave the older one in FOrder with
  // no index entry of its own.
  void Add(const Key& key, const QPainterPath& path)
  {
    if (FIndex.size() >= TFontService::GlyphOutlineLimit) {
      // The index entry goes first, because its key is read from the list node that pop_back
      // destroys.
      FIndex.erase(FOrder.back().first);
      FOrder.pop_back();
    }
    FOrder.emplace_front(key, path);
    FIndex[key] = FOrder.begin();
  }
  size_t Size() const { return FIndex.size(); }

private:
  struct KeyHash {
    // The product is taken before the xor, so small consecutive serials are spread over the high
    // bits before the glyph id is mixed in.
    size_t operator()(const Key& key) const noexcept { return std::hash<uint64_t>()(key.first * 0x9E3779B97F4A7C15ull ^ key.second); }
  };
  std::list<std::pair<Key, QPainterPath>> FOrder;
  std::unordered_map<Key, std::list<std::pair<Key, QPainterPath>>::iterator, KeyHash> FIndex;
};

std::mutex OutlineLock;

TOutlineCache& Outlines()
{
  static auto* cache = new TOutlineCache();  // never destroyed: text may be drawn at exit
  return *cache;
}

}  // namespace

QPainterPath TFontService::GlyphOutline(const TFontFace& face, uint32_t glyph)
{
  const TOutlineCache::Key key(face.Serial(), glyph);
  {
    std::lock_guard lock(OutlineLock);
    // The pointer is good only while the lock is held, since another thread's Add may evict the
    // node; the return value is copied before the guard is released.
    if (const QPainterPath* kept = Outlines().Find(key))
      return *kept;
  }
  struct Sink : TOutlineSink {
    QPainterPath Path;
    void MoveTo(double x, double y) override
    {
      // A new contour ends the one before it; the last has no successor and is closed after
      // DecomposeGlyph.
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
  std::lock_guard lock(OutlineLock);
  // The lock was free during decomposition, so another thread may have added this glyph meanwhile.
  // A glyph without an outline is kept too, as an empty path.
  if (!Outlines().Find(key))
    Outlines().Add(key, sink.Path);
  return sink.Path;
}

size_t TFontService::GlyphOutlinesKept()
{
  std::lock_guard lock(OutlineLock);
  return Outlines().Size();
}

}  // namespace ampwise
