// TMetafile: checked Windows and enhanced metafile bytes, and their player.
#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>

#include "platform/core/CodePage.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/LittleEndian.h"
#include "platform/graphics/Region.h"

namespace ampwise {

// Checks Windows (WMF) and enhanced (EMF) metafiles, works out their size at 96 pixels per inch
// and replays their records on a canvas. LoadFromBytes walks the records once before it stores
// anything, so damaged data raises and leaves the old picture in place. Draw walks the stored
// bytes again, with PlayWmf or PlayEmf translating each record into calls on a Player. The Player
// holds the metafile's own device context and object table, maps logical coordinates onto the
// target rectangle, and puts the canvas's settings back when it is destroyed.
TClass TMetafile::StaticClass() { return DefineClass<TMetafile, TGraphic>("TMetafile"); }

namespace {

using le::I16;
using le::I32;
using le::U16;
using le::U32;

const char* const MetafileError = "Invalid metafile data";

constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr uint32_t EMR_HEADER = 1;
constexpr uint32_t EMR_EOF = 14;
constexpr uint32_t EMR_STRETCHDIBITS = 81;
constexpr uint32_t EmfSignature = 0x464D4520;  // " EMF"
constexpr uint16_t META_EOF = 0x0000;
constexpr uint16_t META_SETWINDOWORG = 0x020B;
constexpr uint16_t META_SETWINDOWEXT = 0x020C;
constexpr uint16_t META_STRETCHDIB = 0x0F43;
// Key (4 bytes), handle (2), bounding box (8), units per inch (2), reserved (4) and checksum (2),
// which puts the box at 6, the inch at 14 and the checksum at 20.
constexpr size_t PlaceableSize = 22;
// Nine 16-bit words, the header length that WalkWmf insists on.
constexpr size_t WmfHeaderSize = 18;





[[noreturn]] void Fail()
{
  throw EInvalidGraphic(MetafileError);
}

// The 88 bytes cover the header fields up to offset 87, so the frame, bounds and device sizes can
// be read later without another length check.
bool IsEnhanced(std::string_view d)
{
  return d.size() >= 88 && U32(d, 0) == EMR_HEADER && U32(d, 40) == EmfSignature;
}

// Calls `record(offset, size)` for every record of an enhanced metafile up to EMR_EOF; raises for a
// record that does not lie inside the data.
template <class F>
void WalkEmf(std::string_view d, F&& record)
{
  size_t pos = 0;
  while (pos < d.size()) {
    // Type and size take eight bytes. The remainder is compared, not pos plus a length, so a huge
    // size in the data cannot overflow the sum.
    if (d.size() - pos < 8)
      Fail();
    uint32_t type = U32(d, pos);
    uint32_t size = U32(d, pos + 4);
    // The minimum of 8 also rules out a size of 0, with which the walk would never move on.
    if (size < 8 || size % 4 != 0 || size > d.size() - pos)
      Fail();
    // Only the first record is held to being a header.
    if (pos == 0 && (type != EMR_HEADER || size < 88))
      Fail();
    record(pos, static_cast<size_t>(size), type);
    pos += size;
    // The end record stops the walk and bytes after it are ignored. Data that simply runs out
    // after a whole record is accepted as well.
    if (type == EMR_EOF)
      break;
  }
}

// The WMF records after the header at `start`, up to META_EOF.
template <class F>
void WalkWmf(std::string_view d, size_t start, F&& record)
{
  if (d.size() < start + WmfHeaderSize)
    Fail();
  uint16_t type = U16(d, start);
  uint16_t headerWords = U16(d, start + 2);
  // The type is 1 or 2 and the header is nine words long; anything else is not taken for a Windows
  // metafile.
  if ((type != 1 && type != 2) || headerWords != 9)
    Fail();
  size_t pos = start + WmfHeaderSize;
  while (pos < d.size()) {
    if (d.size() - pos < 6)
      Fail();
    // WMF sizes count 16-bit words. Doubling in 64 bits keeps a large count from wrapping to a
    // small, plausible size. The least is three words: two for the size and one for the function
    // number.
    uint64_t size = static_cast<uint64_t>(U32(d, pos)) * 2;
    if (size < 6 || size > d.size() - pos)
      Fail();
    uint16_t function = U16(d, pos + 4);
    record(pos, static_cast<size_t>(size), function);
    pos += static_cast<size_t>(size);
    if (function == META_EOF)
      break;
  }
}

int SizeAt96(double extent, double unitsPerInch)
{
  // A placeable header may say 0 units per inch; the picture then has no size of its own instead
  // of dividing by zero.
  if (unitsPerInch <= 0)
    return 0;
  // The sign is dropped, since a frame may run backwards: 5080 hundredths of a millimetre at 2540
  // to the inch give 192 pixels.
  return static_cast<int>(std::lround(std::abs(extent) * 96 / unitsPerInch));
}

int ClampToInt(double v)
{
  // Infinity and NaN become 0 and the rest is clamped before the cast, because converting a double
  // that does not fit an int is undefined.
  if (!std::isfinite(v))
    return 0;
  return static_cast<int>(std::clamp(std::round(v), -1073741824.0, 1073741824.0));
}

// The edges are not sorted: Right may be less than Left when a window extent is negative, and
// SetFrame then produces a mirrored map.
struct Box {
  double Left, Top, Right, Bottom;
};

// The logical frame of a Windows metafile without placeable header: the window origin and extent,
// else the bounds of its pictures; none when it has neither.
std::optional<Box> PlainWmfFrame(std::string_view d)
{
  int orgX = 0, orgY = 0, extX = 0, extY = 0;
  Box dibs{0, 0, 0, 0};
  bool haveDibs = false;
  WalkWmf(d, 0, [&](size_t pos, size_t size, uint16_t function) {
    // WMF records store their parameters last one first, so y comes before x. Ten bytes are the
    // 6-byte record head and two words.
    if (function == META_SETWINDOWORG && size >= 10) {
      orgY = I16(d, pos + 6);
      orgX = I16(d, pos + 8);
    } else if (function == META_SETWINDOWEXT && size >= 10) {
      extY = I16(d, pos + 6);
      extX = I16(d, pos + 8);
    } else if (function == META_STRETCHDIB && size >= 28) {
      // The destination is the last part of the fixed fields: height at 20, width at 22, y at 24
      // and x at 26, hence the 28 bytes asked for.
      double x = I16(d, pos + 26), y = I16(d, pos + 24), w = I16(d, pos + 22), h = I16(d, pos + 20);
      // A negative width or height means a mirrored picture; the edges are sorted so that the
      // union below stays correct.
      Box b{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
      dibs = haveDibs ? Box{std::min(dibs.Left, b.Left), std::min(dibs.Top, b.Top), std::max(dibs.Right, b.Right),
                            std::max(dibs.Bottom, b.Bottom)}
                      : b;
      haveDibs = true;
    }
  });
  // Both extents have to be non-zero to count; the last origin and extent in the file win. Origin
  // 10 with extent 200 gives the edges 10 and 210.
  if (extX != 0 && extY != 0)
    return Box{static_cast<double>(orgX), static_cast<double>(orgY), static_cast<double>(orgX) + extX,
               static_cast<double>(orgY) + extY};
  if (haveDibs)
    return dibs;
  return std::nullopt;
}

void Put16At(std::string& d, size_t at, uint16_t value)
{
  d[at] = static_cast<char>(value & 0xFF);
  d[at + 1] = static_cast<char>(value >> 8);
}

// The checksum of a placeable header: the XOR of its first ten 16-bit words.
uint16_t PlaceableChecksum(std::string_view d)
{
  // Ten words cover bytes 0 to 19; the checksum itself follows at 20 and is left out.
  uint16_t sum = 0;
  for (size_t at = 0; at < 20; at += 2)
    sum ^= U16(d, at);
  return sum;
}


// ---- Playing records onto a canvas ------------------------------------------------------------
//
// The player keeps a device context of the metafile's own (objects, colours, modes, mapping, pen
// position) and draws through the canvas with coordinates mapped onto the target rectangle; the
// canvas's own font, pen, brush, colours, modes and clip are put back afterwards. Records it does
// not know are skipped; a record too short for what it claims draws nothing.

// An affine map: x' = A x + C y + E, y' = B x + D y + F.
struct Affine {
  double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
  void Map(double x, double y, double& ox, double& oy) const
  {
    ox = A * x + C * y + E;
    oy = B * x + D * y + F;
  }
  // This map applied after `first`.
  Affine After(const Affine& first) const
  {
    // The product of the two maps. For a doubling applied after a shift by 3, A is 2 and E is 2 *
    // 3 + 0 = 6, so x becomes 2x + 6. Swapping the two would give 2x + 3.
    return {A * first.A + C * first.B, B * first.A + D * first.B, A * first.C + C * first.D,
            B * first.C + D * first.D, A * first.E + C * first.F + E, B * first.E + D * first.F + F};
  }
  // True while axes stay parallel to the canvas; mirroring and scaling still count as straight, a
  // turn or a shear does not.
  bool Straight() const { return B == 0 && C == 0; }
};

// None marks a free slot of the object table; Other holds a slot for an object that cannot be
// selected into the context.
enum class ObjectKind : uint8_t { None, Pen, Brush, Font, Other };

// One struct serves all kinds, and Kind tells which fields count; pens and brushes share Color.
struct PlayerObject {
  ObjectKind Kind = ObjectKind::None;
  TPenStyle PenStyle = psSolid;
  double PenWidth = 0;  // logical units
  TColor Color = clBlack;
  TBrushStyle BrushStyle = bsSolid;
  TLogFont Font;
};

// Everything that SaveDC copies and RestoreDC brings back, by value. The object table and the path
// being collected live in the Player instead and are not affected by a restore.
struct DcState {
  PlayerObject Pen, Brush, Font;
  TColor TextColor = clBlack;
  TColor BkColor = clWhite;
  int BkMode = OPAQUE;
  unsigned TextAlign = 0;
  int PolyFillMode = ALTERNATE;
  double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
  int MapMode = 1;  // MM_TEXT
  // Set by the window records of a Windows metafile; ToCanvas prefers the window to the initial
  // frame from then on.
  bool WindowSet = false;
  Affine World;
  // The pen position stays in logical units, so it is mapped by whatever mapping is in force when
  // it is used.
  double PosX = 0, PosY = 0;
  bool HasClip = false;
  TRegion Clip;
};

TColor RgbColor(uint32_t colorref)
{
  // Drops the top byte of the COLORREF, which would otherwise be read as a flag and could make the
  // value a system colour.
  return static_cast<TColor>(colorref & 0xFFFFFF);
}

TPenStyle PenStyleOf(uint32_t style)
{
  // Only the low four bits name the dash style; the other bits, such as the geometric flag, are
  // ignored here. Unlisted values draw solid.
  switch (style & 0xF) {
    case 1: return psDash;
    case 2: return psDot;
    case 3: return psDashDot;
    case 4: return psDashDotDot;
    case 5: return psClear;
    case 6: return psInsideFrame;
    default: return psSolid;
  }
}

// LOGBRUSH style and hatch as the canvas's brush style; pattern and DIB brushes draw as hollow.
TBrushStyle BrushStyleOf(uint32_t style, uint32_t hatch)
{
  // 0 is the solid and 2 the hatched LOGBRUSH style. A hatch number above 5 falls back to solid
  // instead of reading past the table.
  if (style == 0)
    return bsSolid;
  if (style == 2) {
    static const TBrushStyle hatches[] = {bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross};
    return hatch < 6 ? hatches[hatch] : bsSolid;
  }
  return bsClear;
}

class Player {
public:
  Player(TCanvas& canvas, const TRect& target) : FCanvas(canvas), FTarget(target)
  {
    // TFont::Assign does not copy the resolution, so it is taken over separately.
    FSavedFont.PixelsPerInch = canvas.Font().PixelsPerInch;
    FSavedFont.Assign(&canvas.Font());
    FSavedPen.Assign(&canvas.Pen());
    FSavedBrush.Assign(&canvas.Brush());
    FSavedTextColor = canvas.TextColor();
    FSavedBkColor = canvas.BkColor();
    FSavedBkMode = canvas.BkMode();
    FSavedAlign = canvas.TextAlign();
    FSavedFill = canvas.PolyFillMode();
    FSavedPenPos = canvas.PenPos();
    FHadClip = canvas.GetClipRegion(FSavedClip);
    FState.Pen.Kind = ObjectKind::Pen;
    FState.Brush.Kind = ObjectKind::Brush;
    // PlayerObject starts out black, while a new device context has a white brush.
    FState.Brush.Color = clWhite;
    FState.Font.Kind = ObjectKind::Font;
    FState.Font.Font.lfFaceName = "Arial";
    FState.Font.Font.lfHeight = -12;
  }
  // Runs on early returns and when a record raises halfway, so the canvas gets its own tools,
  // colours and clip back in those cases too.
  ~Player()
  {
    FCanvas.Font().Assign(&FSavedFont);
    FCanvas.Pen().Assign(&FSavedPen);
    FCanvas.Brush().Assign(&FSavedBrush);
    FCanvas.SetTextColor(FSavedTextColor);
    FCanvas.SetBkColor(FSavedBkColor);
    FCanvas.SetBkMode(FSavedBkMode);
    FCanvas.SetTextAlign(FSavedAlign);
    FCanvas.SetPolyFillMode(FSavedFill);
    FCanvas.SetPenPos(FSavedPenPos);
    FCanvas.SetClipRegion(FHadClip ? &FSavedClip : nullptr);
  }
  // A copy would put the canvas settings back a second time when it is destroyed.
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // The map from the picture's device units (the reference device of an enhanced metafile, the
  // logical units of a Windows metafile) onto the target rectangle.
  void SetFrame(const Box& frame)
  {
    // Widths keep their sign, so a reversed frame mirrors the picture. An empty or non-finite
    // frame leaves FrameOk false, and the callers then draw nothing.
    const double fw = frame.Right - frame.Left, fh = frame.Bottom - frame.Top;
    FFrameOk = fw != 0 && fh != 0 && std::isfinite(fw) && std::isfinite(fh);
    if (!FFrameOk)
      return;
    // For a frame from 100 to 300 on a target from 0 to 50, A is 50 / 200 = 0.25 and E is 0 - 100
    // * 0.25 = -25; 300 maps to 75 - 25 = 50.
    FToTarget.A = FTarget.Width() / fw;
    FToTarget.D = FTarget.Height() / fh;
    FToTarget.E = FTarget.Left - frame.Left * FToTarget.A;
    FToTarget.F = FTarget.Top - frame.Top * FToTarget.D;
  }
  bool FrameOk() const { return FFrameOk; }

  // Handed out by reference: the record loops write colours, modes and mapping straight into it.
  DcState& State() { return FState; }
  std::vector<PlayerObject>& Objects() { return FObjects; }

  // Logical to device units of the metafile's context.
  Affine PageToDevice() const
  {
    const DcState& s = FState;
    Affine page;
    if (s.MapMode == 7 || s.MapMode == 8) {  // MM_ISOTROPIC, MM_ANISOTROPIC
      // The scale is viewport over window: a window of 2000 units on a viewport of 500 gives 0.25.
      // An extent of 0 counts as scale 1, which avoids the division.
      const double sx = s.WinExtX != 0 ? s.VpExtX / s.WinExtX : 1, sy = s.WinExtY != 0 ? s.VpExtY / s.WinExtY : 1;
      page = {sx, 0, 0, sy, s.VpOrgX - s.WinOrgX * sx, s.VpOrgY - s.WinOrgY * sy};
    } else if (s.MapMode >= 2 && s.MapMode <= 6) {
      // Metric and English units with y upwards: millimetres per unit times device pixels per mm.
      static const double mm[] = {0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
      // Modes 2 to 6 index the table from 0. In mode 2 a unit is 0.1 mm, so at 4 pixels per mm 100
      // units are 40 pixels. The minus sign on y makes positive values go up.
      const double u = mm[s.MapMode - 2];
      page = {u * FPixelsPerMmX, 0, 0, -u * FPixelsPerMmY, s.VpOrgX - s.WinOrgX * u * FPixelsPerMmX,
              s.VpOrgY + s.WinOrgY * u * FPixelsPerMmY};
    } else {
      // MM_TEXT and unknown modes only shift: one unit is one pixel and the extents are ignored.
      page = {1, 0, 0, 1, s.VpOrgX - s.WinOrgX, s.VpOrgY - s.WinOrgY};
    }
    return page;
  }
  // The whole map from a logical point to the canvas.
  Affine ToCanvas() const
  {
    // For a Windows metafile the viewport, map mode and world transform play no part: the window
    // alone is stretched over the target.
    if (FWindows) {
      // A Windows metafile's window (once set) is what the target rectangle shows.
      const DcState& s = FState;
      if (s.WindowSet && s.WinExtX != 0 && s.WinExtY != 0) {
        Affine m;
        // A window 400 units wide on a target of 100 pixels gives 0.25; a negative extent mirrors
        // the picture.
        m.A = FTarget.Width() / s.WinExtX;
        m.D = FTarget.Height() / s.WinExtY;
        m.E = FTarget.Left - s.WinOrgX * m.A;
        m.F = FTarget.Top - s.WinOrgY * m.D;
        return m;
      }
      // Until a window record arrives, or while an extent is 0, the frame given to SetFrame
      // decides.
      return FToTarget;
    }
    // Read from the inside out: the world transform comes first, then the page mapping, then the
    // fit onto the target. The order matters, since these maps do not commute.
    return FToTarget.After(PageToDevice().After(FState.World));
  }
  void SetWindows(bool value) { FWindows = value; }
  void SetPixelsPerMm(double x, double y)
  {
    // A bad value keeps the default of 96 pixels per inch, so the metric map modes never scale by
    // zero or infinity.
    if (x > 0 && std::isfinite(x))
      FPixelsPerMmX = x;
    if (y > 0 && std::isfinite(y))
      FPixelsPerMmY = y;
  }

  TPoint Map(double x, double y) const
  {
    double ox, oy;
    // The map is worked out anew for each point, so a change to the state takes effect at once and
    // nothing cached can go stale.
    ToCanvas().Map(x, y, ox, oy);
    return {ClampToInt(ox), ClampToInt(oy)};
  }
  double ScaleX() const
  {
    const Affine m = ToCanvas();
    // The length of a mapped horizontal unit, so a turn does not change it: with A = 0 and B = 2
    // the scale is still 2. The sign of a mirrored map is lost.
    return std::hypot(m.A, m.B);
  }
  double ScaleY() const
  {
    const Affine m = ToCanvas();
    return std::hypot(m.C, m.D);
  }

  // Object table: a new object takes the lowest free slot.
  void AddObject(const PlayerObject& object, size_t slot = SIZE_MAX)
  {
    // WMF create records carry no slot number; later records refer to objects by the lowest free
    // slot at creation, so this search has to follow that rule exactly. EMF records name their
    // slot.
    if (slot == SIZE_MAX) {
      slot = 0;
      while (slot < FObjects.size() && FObjects[slot].Kind != ObjectKind::None)
        ++slot;
    }
    // An object beyond the limit is dropped, which bounds how far a slot number from the file can
    // make the table grow.
    if (slot >= MaxObjects)
      return;
    if (slot >= FObjects.size())
      FObjects.resize(slot + 1);
    FObjects[slot] = object;
  }
  void Select(size_t slot)
  {
    // A slot that does not exist leaves the current selection as it is.
    if (slot >= FObjects.size())
      return;
    Select(FObjects[slot]);
  }
  void Select(const PlayerObject& o)
  {
    // The object is copied into the state, so deleting its slot afterwards does not change what is
    // drawn. Free slots and objects of the kind Other select nothing.
    switch (o.Kind) {
      case ObjectKind::Pen: FState.Pen = o; break;
      case ObjectKind::Brush: FState.Brush = o; break;
      case ObjectKind::Font: FState.Font = o; break;
      default: break;
    }
  }
  void Delete(size_t slot)
  {
    // The emptied slot has the kind None again, and AddObject may hand it out to the next object.
    if (slot < FObjects.size())
      FObjects[slot] = PlayerObject{};
  }
  void SelectStock(uint32_t index)
  {
    PlayerObject o;
    switch (index) {
      case 0: case 1: case 2: case 3: case 4: {
        // Stock brushes 0 to 4 run from white through three greys to black.
        static const TColor greys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
        o.Kind = ObjectKind::Brush;
        o.Color = greys[index];
        break;
      }
      case 5: o.Kind = ObjectKind::Brush; o.BrushStyle = bsClear; break;
      case 6: o.Kind = ObjectKind::Pen; o.Color = clWhite; break;
      // The black pen needs no more than its kind; the defaults of PlayerObject supply the rest.
      case 7: o.Kind = ObjectKind::Pen; break;
      case 8: o.Kind = ObjectKind::Pen; o.PenStyle = psClear; break;
      case 10: case 11: case 12: case 13: case 14: case 16: case 17:
        o.Kind = ObjectKind::Font;
        // 10, 11 and 16 are the stock fonts of fixed pitch; the others get a proportional face.
        o.Font.lfFaceName = index == 10 || index == 11 || index == 16 ? "Courier New" : "Arial";
        o.Font.lfHeight = -12;
        break;
      // Unknown stock numbers leave the selection unchanged.
      default: return;
    }
    Select(o);
  }

  // Saves past the limit are ignored, so a long run of save records cannot use up memory.
  void SaveDC() { if (FSaved.size() < MaxSaved) FSaved.push_back(FState); }
  void RestoreDC(int32_t which)
  {
    // A negative number counts back from the last save; a positive one is the save's number.
    size_t keep;
    if (which < 0) {
      // The number is widened before it is negated, because the smallest 32-bit value has no
      // positive counterpart.
      if (static_cast<size_t>(-static_cast<int64_t>(which)) > FSaved.size())
        return;
      // With three saves, -1 gives index 2, the latest, and -3 gives index 0, the same one as the
      // positive number 1.
      keep = FSaved.size() - static_cast<size_t>(-static_cast<int64_t>(which));
    } else {
      if (which == 0 || static_cast<size_t>(which) > FSaved.size())
        return;
      keep = static_cast<size_t>(which) - 1;
    }
    FState = FSaved[keep];
    // Drops the restored save together with the later ones, so the next save takes its number.
    FSaved.resize(keep);
    // The restored state may have another clip or none, and the canvas has to follow it.
    ApplyClip();
  }

  // Clipping: the metafile's clip is kept in canvas coordinates and intersected with the canvas's own.
  void IntersectClip(double l, double t, double r, double b)
  {
    // The rectangle is mapped when the record is played; later changes of the mapping do not move
    // a clip already set.
    const TRect rect = MappedRect(l, t, r, b);
    if (FState.HasClip) {
      TRegion narrowed;
      for (const TRect& c : FState.Clip.Rects()) {
        const TRect i{std::max(c.Left, rect.Left), std::max(c.Top, rect.Top), std::min(c.Right, rect.Right),
                      std::min(c.Bottom, rect.Bottom)};
        narrowed.Unite(i);
      }
      FState.Clip = narrowed;
    } else {
      FState.Clip = TRegion(rect);
    }
    FState.HasClip = true;
    ApplyClip();
  }
  void ApplyClip()
  {
    // Starts over from the canvas's own clip, because intersecting can only narrow: without this a
    // restored, wider clip would never open up again.
    FCanvas.SetClipRegion(FHadClip ? &FSavedClip : nullptr);
    if (!FState.HasClip)
      return;
    // An empty clip lets nothing through, unlike HasClip being false, which sets no limit at all.
    if (FState.Clip.IsEmpty()) {
      FCanvas.IntersectClipRect(TRect{0, 0, 0, 0});
      return;
    }
    // The canvas is given the rectangle that encloses the whole region.
    TRect bounds = FState.Clip.Rects().front();
    for (const TRect& r : FState.Clip.Rects())
      bounds = {std::min(bounds.Left, r.Left), std::min(bounds.Top, r.Top), std::max(bounds.Right, r.Right),
                std::max(bounds.Bottom, r.Bottom)};
    FCanvas.IntersectClipRect(bounds);
  }

  TRect MappedRect(double l, double t, double r, double b) const
  {
    // Maps two opposite corners and sorts them, since an upward y axis or a mirrored map swaps the
    // edges. This fits a straight map; BoxShape sends turned boxes through PolyShape instead.
    const TPoint p1 = Map(l, t), p2 = Map(r, b);
    return {std::min(p1.X, p2.X), std::min(p1.Y, p2.Y), std::max(p1.X, p2.X), std::max(p1.Y, p2.Y)};
  }

  // Pen and brush of the context into the canvas; `fill` false leaves the brush hollow.
  void UsePenAndBrush(bool fill = true, bool stroke = true)
  {
    TPen& pen = FCanvas.Pen();
    // Without a stroke the pen is clear, so the shape gets no outline.
    pen.SetStyle(stroke ? FState.Pen.PenStyle : psClear);
    pen.SetColor(FState.Pen.Color);
    const double width = FState.Pen.PenWidth * ScaleX();
    // A logical width of 0 stays 0, the thinnest line. Other widths never vanish: 10 units at a
    // scale of 0.03 are 0.3 pixels, which round to 0 and are raised to 1.
    pen.SetWidth(FState.Pen.PenWidth <= 0 || !std::isfinite(width) ? 0 : std::clamp(static_cast<int>(std::lround(width)), 1, 10000));
    TBrush& brush = FCanvas.Brush();
    brush.SetStyle(fill ? FState.Brush.BrushStyle : bsClear);
    brush.SetColor(FState.Brush.Color);
    FCanvas.SetBkColor(FState.BkColor);
    FCanvas.SetBkMode(FState.BkMode);
    FCanvas.SetPolyFillMode(FState.PolyFillMode);
  }

  void MoveTo(double x, double y)
  {
    // While a path is open a move starts a new figure; PathMove also updates the position.
    if (FInPath) {
      PathMove(x, y);
      return;
    }
    FState.PosX = x;
    FState.PosY = y;
  }
  void LineTo(double x, double y)
  {
    if (FInPath) {
      PathLine(x, y);
      return;
    }
    UsePenAndBrush(false);
    // Both ends go through the map in force now. The end point then becomes the position from
    // which the next line starts.
    FCanvas.Polyline({Map(FState.PosX, FState.PosY), Map(x, y)});
    FState.PosX = x;
    FState.PosY = y;
  }

  // A shape given by its box: rectangle, ellipse or rounded rectangle.
  void BoxShape(int kind, double l, double t, double r, double b, double cw = 0, double ch = 0)
  {
    const Affine m = ToCanvas();
    // Canvas boxes are parallel to its axes and a path collects points, so both cases need the
    // shape as a list of corners. A rounded rectangle gets square corners here.
    if (FInPath || !m.Straight()) {
      // Turned: as a polygon (an ellipse by 36 points).
      std::vector<std::pair<double, double>> points;
      if (kind == 1) {
        const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
        // 36 points in steps of 10 degrees, around the centre in logical units; the map turns them
        // afterwards.
        for (int i = 0; i < 36; ++i)
          points.emplace_back(cx + rx * std::cos(i * std::numbers::pi / 18), cy + ry * std::sin(i * std::numbers::pi / 18));
      } else {
        points = {{l, t}, {r, t}, {r, b}, {l, b}};
      }
      PolyShape(points, true);
      return;
    }
    UsePenAndBrush();
    // Kind 0 is a rectangle, 1 an ellipse and 2 a rounded rectangle, whose corner sizes are scaled
    // separately in each direction.
    const TRect box = MappedRect(l, t, r, b);
    if (kind == 1)
      FCanvas.Ellipse(box);
    else if (kind == 2)
      FCanvas.RoundRect(box.Left, box.Top, box.Right, box.Bottom, ClampToInt(cw * ScaleX()), ClampToInt(ch * ScaleY()));
    else
      FCanvas.Rectangle(box);
  }

  // Arc (0), chord (1) or pie (2) in a box, from the radial through (x3, y3) to that through (x4, y4).
  void ArcShape(int kind, double l, double t, double r, double b, double x3, double y3, double x4, double y4)
  {
    if (FInPath)
      return;
    UsePenAndBrush(kind != 0);
    // The box and both radial points go through the same map, so the arc keeps its proportions on
    // the target.
    const TRect box = MappedRect(l, t, r, b);
    const TPoint s = Map(x3, y3), e = Map(x4, y4);
    // A map that turns y over reverses the direction of the arc.
    const bool flipped = ToCanvas().D < 0;
    const TPoint from = flipped ? e : s, to = flipped ? s : e;
    if (kind == 0)
      FCanvas.Arc(box.Left, box.Top, box.Right, box.Bottom, from.X, from.Y, to.X, to.Y);
    else if (kind == 1)
      FCanvas.Chord(box.Left, box.Top, box.Right, box.Bottom, from.X, from.Y, to.X, to.Y);
    else
      FCanvas.Pie(box.Left, box.Top, box.Right, box.Bottom, from.X, from.Y, to.X, to.Y);
  }

  void PolyShape(const std::vector<std::pair<double, double>>& points, bool closed)
  {
    // The code below takes the first point unchecked, so an empty list has to stop here.
    if (points.empty())
      return;
    if (FInPath) {
      PathMove(points[0].first, points[0].second);
      for (size_t i = 1; i < points.size(); ++i)
        PathLine(points[i].first, points[i].second);
      if (closed)
        FFigureClosed = true;
      return;
    }
    std::vector<TPoint> mapped;
    // Outside a path the points are mapped one by one into canvas pixels before the canvas sees
    // them.
    mapped.reserve(points.size());
    for (const auto& [x, y] : points)
      mapped.push_back(Map(x, y));
    if (closed) {
      UsePenAndBrush();
      FCanvas.Polygon(mapped);
    } else {
      UsePenAndBrush(false);
      FCanvas.Polyline(mapped);
    }
  }

  // Bezier curves from the current point (or the first point), as lines.
  void Beziers(const std::vector<std::pair<double, double>>& points, bool fromCurrent)
  {
    std::vector<std::pair<double, double>> line;
    size_t i = 0;
    // The curve-to records start at the current position; the others bring their own start as the
    // first point, and the groups of three then begin at index 1.
    std::pair<double, double> p0{FState.PosX, FState.PosY};
    if (!fromCurrent) {
      if (points.empty())
        return;
      p0 = points[0];
      i = 1;
    }
    line.push_back(p0);
    // Each curve takes two control points and an end point; one or two left over are ignored.
    // Seven points with their own start make two curves.
    for (; i + 2 < points.size(); i += 3) {
      const auto p1 = points[i], p2 = points[i + 1], p3 = points[i + 2];
      for (int step = 1; step <= 12; ++step) {
        // The cubic Bernstein weights of the four points. Twelve steps replace each curve by
        // twelve lines, so two curves give 25 points with the start.
        const double u = step / 12.0, v = 1 - u;
        line.emplace_back(v * v * v * p0.first + 3 * v * v * u * p1.first + 3 * v * u * u * p2.first + u * u * u * p3.first,
                          v * v * v * p0.second + 3 * v * v * u * p1.second + 3 * v * u * u * p2.second +
                              u * u * u * p3.second);
      }
      // The end of one curve is the start of the next.
      p0 = p3;
    }
    if (FInPath) {
      // A curve from the current position carries on the open figure, so only one with its own
      // start opens a new figure.
      if (!fromCurrent)
        PathMove(line[0].first, line[0].second);
      for (size_t k = 1; k < line.size(); ++k)
        PathLine(line[k].first, line[k].second);
    } else {
      PolyShape(line, false);
    }
    // Outside a path only the curve-to records move the current position; the other curves leave
    // it where it was.
    if (fromCurrent) {
      FState.PosX = p0.first;
      FState.PosY = p0.second;
    }
  }

  // Paths: figures collected between BEGINPATH and ENDPATH, painted by FILLPATH and STROKEPATH.
  void BeginPath()
  {
    FInPath = true;
    // Figures of an earlier path that was never painted are dropped.
    FFigures.clear();
    FFigureClosed = false;
  }
  // Only stops collecting: the figures stay until a paint record uses them or another path begins.
  void EndPath() { FInPath = false; }
  void CloseFigure()
  {
    if (!FFigures.empty())
      FFigures.back().second = true;
  }
  void PathMove(double x, double y)
  {
    // Each move opens a figure with a single point. PaintPath skips those that never get a second
    // one.
    if (FFigures.size() < MaxFigures)
      FFigures.push_back({{{x, y}}, false});
    FState.PosX = x;
    FState.PosY = y;
  }
  void PathLine(double x, double y)
  {
    // A line without a move before it starts its figure at the current position. It also makes
    // sure that back() below has an element.
    if (FFigures.empty())
      PathMove(FState.PosX, FState.PosY);
    // Past the limit points are no longer stored, though the position still follows.
    if (FFigures.back().first.size() < MaxPathPoints)
      FFigures.back().first.emplace_back(x, y);
    if (FFigureClosed) {
      FFigures.back().second = true;
      FFigureClosed = false;
    }
    FState.PosX = x;
    FState.PosY = y;
  }
  void PaintPath(bool fill, bool stroke)
  {
    // Painting ends the path even if no ENDPATH record came before it.
    FInPath = false;
    for (const auto& [points, closed] : FFigures) {
      if (points.size() < 2)
        continue;
      std::vector<TPoint> mapped;
      // The figures are kept in logical units and mapped here, with the mapping in force when the
      // path is painted.
      for (const auto& [x, y] : points)
        mapped.push_back(Map(x, y));
      if (fill) {
        // A polygon outlines its closing edge too. An open figure is therefore filled without an
        // outline first and then stroked as a polyline, which leaves that edge out.
        UsePenAndBrush(true, stroke && closed);
        FCanvas.Polygon(mapped);
        if (stroke && !closed) {
          UsePenAndBrush(false);
          FCanvas.Polyline(mapped);
        }
      } else if (stroke) {
        UsePenAndBrush(false);
        // A polyline does not close itself, so the first point is repeated: a triangle is drawn
        // with four points.
        if (closed)
          mapped.push_back(mapped.front());
        FCanvas.Polyline(mapped);
      }
    }
    // A path is used up by painting; a second paint record finds nothing.
    FFigures.clear();
  }
  void AbortPath()
  {
    FInPath = false;
    FFigures.clear();
  }

  // Text at a logical point in the selected font; `dx` (may be empty) gives logical advances.
  void Text(double x, double y, std::string_view bytes, const std::vector<double>& dx, unsigned options,
            const double* clip)
  {
    if (FInPath || bytes.empty())
      return;
    TLogFont font = FState.Font.Font;
    const double sy = ScaleY();
    // The height keeps its sign, which tells em size from cell height: -12 at a scale of 0.5
    // becomes -6.
    font.lfHeight = ClampToInt(font.lfHeight * sy);
    font.lfWidth = ClampToInt(font.lfWidth * ScaleX());
    // A height of 0, given or rounded down to, would leave the size to chance; 12 logical units
    // stand in for it, with at least one pixel.
    if (font.lfHeight == 0)
      font.lfHeight = -std::max(1, ClampToInt(12 * sy));
    // Sizes that do not fit 16 bits draw nothing instead of asking for a giant font.
    if (std::abs(font.lfHeight) > 32767 || std::abs(font.lfWidth) > 32767)
      return;
    // A map that turns y over keeps the text upright.
    FCanvas.Font().SetLogFont(font);
    FCanvas.SetTextColor(FState.TextColor);
    FCanvas.SetBkColor(FState.BkColor);
    FCanvas.SetBkMode(FState.BkMode);
    // Text that follows the current position is placed from the metafile's own, which is in
    // logical units. The flag is removed so that the canvas does not use its position as well.
    const bool updateCp = (FState.TextAlign & TA_UPDATECP) != 0;
    FCanvas.SetTextAlign(FState.TextAlign & ~TA_UPDATECP);
    const TPoint at = updateCp ? Map(FState.PosX, FState.PosY) : Map(x, y);
    std::vector<int> spacing;
    // Advances count only if there is one for each byte; otherwise spacing stays empty and the
    // canvas uses the font's own widths.
    if (dx.size() >= bytes.size()) {
      const double sx = ScaleX();
      double end = 0;
      int previous = 0;
      for (size_t i = 0; i < bytes.size(); ++i) {
        // Rounds the running end, not each advance, so errors do not add up: three advances of 3
        // at a scale of 0.5 end at 1.5, 3 and 4.5, which gives 2, 1 and 2, a total of 5. Rounded
        // singly they would make 6.
        end += dx[i] * sx;
        const int now = ClampToInt(end);
        spacing.push_back(now - previous);
        previous = now;
      }
    }
    TRect rect{};
    // The rectangle matters only when the options ask for clipping or an opaque background.
    const bool withRect = clip && (options & (ETO_CLIPPED | ETO_OPAQUE)) != 0;
    if (withRect)
      rect = MappedRect(clip[0], clip[1], clip[2], clip[3]);
    FCanvas.ExtTextOut(at.X, at.Y, withRect ? options & (ETO_CLIPPED | ETO_OPAQUE) : 0, withRect ? &rect : nullptr,
                       bytes, spacing.empty() ? nullptr : spacing.data());
    if (updateCp && !spacing.empty()) {
      // The position moves by the unrounded logical advances, so the next text does not inherit
      // pixel rounding.
      double advance = 0;
      for (size_t i = 0; i < bytes.size(); ++i)
        advance += dx[i];
      FState.PosX += advance;
    }
  }

  // A DIB's source part drawn into a logical rectangle.
  void Dib(std::string_view info, std::string_view bits, double xSrc, double ySrc, double cxSrc, double cySrc,
           double xDst, double yDst, double cxDst, double cyDst, uint32_t rop)
  {
    if (FInPath)
      return;
    QImage image;
    TDibFormat format;
    try {
      DecodeDib(info, bits, image, format, false, MetafileError);
    } catch (const Exception&) {
      return;  // a broken or oversized picture inside a valid metafile draws nothing
    }
    // DIB source coordinates count rows from the bottom unless the DIB is top-down.
    const bool topDown = U32(info, 0) != 12 && I32(info, 8) < 0;
    // In a picture 100 rows high, a source of 30 rows starting 10 from the bottom begins at row
    // 100 - 10 - 30 = 60 from the top. The old 12-byte header has no signed height and so counts
    // as bottom-up.
    const double top = topDown ? ySrc : static_cast<double>(image.height()) - ySrc - cySrc;
    const TRect source{ClampToInt(xSrc), ClampToInt(top), ClampToInt(xSrc + cxSrc), ClampToInt(top + cySrc)};
    // The corners are not sorted, so a negative extent or a mirrored map reaches DrawImage as a
    // reversed rectangle.
    const TPoint p1 = Map(xDst, yDst), p2 = Map(xDst + cxDst, yDst + cyDst);
    FCanvas.DrawImage(TRect{p1.X, p1.Y, p2.X, p2.Y}, image, &source, rop);
  }

  // A rectangle filled by a raster operation without a source (PATCOPY and the like).
  void PatBlt(double x, double y, double w, double h, uint32_t rop)
  {
    if (FInPath)
      return;
    const TRect r = MappedRect(x, y, x + w, y + h);
    // Black and white fills do not depend on the selected brush.
    if (rop == cmBlackness || rop == cmWhiteness) {
      FCanvas.Brush().SetStyle(bsSolid);
      FCanvas.Brush().SetColor(rop == cmBlackness ? clBlack : clWhite);
      // The canvas brush keeps these settings afterwards; shapes set their own through
      // UsePenAndBrush, and the destructor restores the original.
      FCanvas.FillRect(r);
    } else if (rop == cmPatCopy && FState.Brush.BrushStyle != bsClear) {
      FCanvas.Brush().SetStyle(FState.Brush.BrushStyle);
      FCanvas.Brush().SetColor(FState.Brush.Color);
      FCanvas.FillRect(r);
    }
  }

private:
  // These limits bound the memory that slot numbers, saves and path records from a file can claim.
  static constexpr size_t MaxObjects = 65535;
  static constexpr size_t MaxSaved = 1024;
  static constexpr size_t MaxFigures = 100000;
  static constexpr size_t MaxPathPoints = 1000000;

  TCanvas& FCanvas;
  TRect FTarget;
  Affine FToTarget;
  bool FFrameOk = false;
  // Decides in ToCanvas between the window rule of Windows metafiles and the full chain of
  // enhanced ones.
  bool FWindows = false;
  // Stands for a 96 pixels per inch device until an enhanced header gives its own resolution.
  double FPixelsPerMmX = 96 / 25.4, FPixelsPerMmY = 96 / 25.4;
  DcState FState;
  std::vector<DcState> FSaved;
  std::vector<PlayerObject> FObjects;
  bool FInPath = false;
  bool FFigureClosed = false;
  // Each figure is its points in logical units together with whether it is closed.
  std::vector<std::pair<std::vector<std::pair<double, double>>, bool>> FFigures;

  // The canvas's own settings, as found by the constructor.
  TFont FSavedFont;
  TPen FSavedPen;
  TBrush FSavedBrush;
  int32_t FSavedTextColor = 0, FSavedBkColor = 0;
  int FSavedBkMode = OPAQUE;
  unsigned FSavedAlign = 0;
  int FSavedFill = ALTERNATE;
  TPoint FSavedPenPos;
  bool FHadClip = false;
  TRegion FSavedClip;
};

// UTF-16 text as bytes of the code page of `charset` (characters it cannot hold become "?").
std::string FromUtf16(std::string_view d, size_t at, size_t count, uint8_t charset)
{
  std::string utf8;
  for (size_t i = 0; i < count; ++i) {
    char32_t c = U16(d, at + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
      const char32_t low = U16(d, at + 2 * i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // Joins a surrogate pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // Without the step over the low half it would be read again as a character.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(utf8, c);
  }
  const int cp = charset == 2 ? 1252 : CodePageOfCharset(charset);  // symbol fonts: the bytes as they are
  AnsiString out;
  // A charset without a code page, or a conversion that fails, falls back to code page 1252.
  if (!TryUtf8ToAnsi(utf8, out, cp > 0 ? cp : 1252))
    out = Utf8ToAnsi(utf8, 1252);
  return out;
}

// WMF records (function numbers).
enum : uint16_t {
  META_SETBKCOLOR = 0x0201, META_SETBKMODE = 0x0102, META_SETPOLYFILLMODE = 0x0106, META_SETTEXTCOLOR = 0x0209,
  META_SETTEXTALIGN = 0x012E, META_SAVEDC = 0x001E, META_RESTOREDC = 0x0127, META_MOVETO = 0x0214,
  META_LINETO = 0x0213, META_RECTANGLE = 0x041B, META_ROUNDRECT = 0x061C, META_ELLIPSE = 0x0418,
  META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830, META_POLYGON = 0x0324, META_POLYLINE = 0x0325,
  META_POLYPOLYGON = 0x0538, META_TEXTOUT = 0x0521, META_EXTTEXTOUT = 0x0A32, META_PATBLT = 0x061D,
  META_DIBBITBLT = 0x0940, META_DIBSTRETCHBLT = 0x0B41, META_SELECTOBJECT = 0x012D, META_DELETEOBJECT = 0x01F0,
  META_CREATEPENINDIRECT = 0x02FA, META_CREATEBRUSHINDIRECT = 0x02FC, META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEPALETTE = 0x00F7, META_CREATEPATTERNBRUSH = 0x01F9, META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_CREATEREGION = 0x06FF, META_INTERSECTCLIPRECT = 0x0416,
};

void PlayWmf(TCanvas& canvas, const TRect& rect, std::string_view d, size_t start, const Box& frame)
{
  Player p(canvas, rect);
  p.SetFrame(frame);
  p.SetWindows(true);
  if (!p.FrameOk())
    return;
  // The window starts out equal to the frame although WindowSet stays false. If the file then sets
  // only the origin, the extent is already there and the picture moves without changing its scale.
  p.State().WinOrgX = frame.Left;
  p.State().WinOrgY = frame.Top;
  p.State().WinExtX = frame.Right - frame.Left;
  p.State().WinExtY = frame.Bottom - frame.Top;
  WalkWmf(d, start, [&](size_t pos, size_t size, uint16_t function) {
    const std::string_view r = d.substr(pos, size);
    const size_t n = size - 6;  // parameter bytes
    // Words are counted from the end of the 6-byte record head. It does not check the length, so
    // has() must come first.
    auto w = [&](size_t i) -> double { return I16(r, 6 + 2 * i); };  // i-th parameter word, signed
    auto has = [&](size_t words) { return n >= 2 * words; };
    DcState& s = p.State();
    switch (function) {
      case META_SETWINDOWORG:
        if (has(2)) {
          // Parameters are stored last one first, so word 0 is y and word 1 is x; the same
          // reversal runs through the box, clip and text position records below.
          s.WinOrgY = w(0);
          s.WinOrgX = w(1);
          s.WindowSet = true;
        }
        break;
      case META_SETWINDOWEXT:
        if (has(2)) {
          s.WinExtY = w(0);
          s.WinExtX = w(1);
          s.WindowSet = true;
        }
        break;
      case META_SETBKCOLOR: if (has(2)) s.BkColor = RgbColor(U32(r, 6)); break;
      case META_SETTEXTCOLOR: if (has(2)) s.TextColor = RgbColor(U32(r, 6)); break;
      case META_SETBKMODE: if (has(1)) s.BkMode = U16(r, 6) == TRANSPARENT ? TRANSPARENT : OPAQUE; break;
      case META_SETPOLYFILLMODE: if (has(1)) s.PolyFillMode = U16(r, 6) == WINDING ? WINDING : ALTERNATE; break;
      case META_SETTEXTALIGN: if (has(1)) s.TextAlign = U16(r, 6); break;
      case META_SAVEDC: p.SaveDC(); break;
      // Read as signed, because RestoreDC treats negative numbers as counting back.
      case META_RESTOREDC: if (has(1)) p.RestoreDC(I16(r, 6)); break;
      case META_MOVETO: if (has(2)) p.MoveTo(w(1), w(0)); break;
      case META_LINETO: if (has(2)) p.LineTo(w(1), w(0)); break;
      // The stored order is bottom, right, top, left, so the words are passed from the last to the
      // first.
      case META_RECTANGLE: if (has(4)) p.BoxShape(0, w(3), w(2), w(1), w(0)); break;
      case META_ELLIPSE: if (has(4)) p.BoxShape(1, w(3), w(2), w(1), w(0)); break;
      case META_ROUNDRECT: if (has(6)) p.BoxShape(2, w(5), w(4), w(3), w(2), w(1), w(0)); break;
      case META_ARC:
      case META_PIE:
      case META_CHORD:
        if (has(8))
          p.ArcShape(function == META_ARC ? 0 : function == META_CHORD ? 1 : 2, w(7), w(6), w(5), w(4), w(3), w(2),
                     w(1), w(0));
        break;
      case META_POLYGON:
      case META_POLYLINE: {
        if (!has(1))
          break;
        const size_t count = U16(r, 6);
        // The count comes from the file, so the points have to fit before they are read. Unlike
        // most parameters they are stored x first.
        if (!has(1 + 2 * count))
          break;
        std::vector<std::pair<double, double>> points;
        for (size_t i = 0; i < count; ++i)
          points.emplace_back(w(1 + 2 * i), w(2 + 2 * i));
        p.PolyShape(points, function == META_POLYGON);
        break;
      }
      case META_POLYPOLYGON: {
        if (!has(1))
          break;
        const size_t polys = U16(r, 6);
        if (!has(1 + polys))
          break;
        // The point counts come first and the points of all polygons follow. With two polygons of
        // 3 and 4 points, the first takes words 3 to 8 and the second starts at word 9.
        size_t next = 1 + polys;
        for (size_t k = 0; k < polys; ++k) {
          const size_t count = U16(r, 6 + 2 * (1 + k));
          // A polygon that runs past the record ends the loop; those before it have been drawn.
          if (!has(next + 2 * count))
            break;
          std::vector<std::pair<double, double>> points;
          for (size_t i = 0; i < count; ++i)
            points.emplace_back(w(next + 2 * i), w(next + 2 * i + 1));
          next += 2 * count;
          p.PolyShape(points, true);
        }
        break;
      }
      case META_TEXTOUT: {
        if (!has(1))
          break;
        const size_t count = U16(r, 6);
        // The string is padded to whole words and the position follows it: 5 characters take 3
        // words, so y is word 4 and x is word 5.
        const size_t words = (count + 1) / 2;
        if (!has(1 + words + 2))
          break;
        p.Text(w(1 + words + 1), w(1 + words), r.substr(8, count), {}, 0, nullptr);
        break;
      }
      case META_EXTTEXTOUT: {
        if (!has(4))
          break;
        const double y = w(0), x = w(1);
        const size_t count = U16(r, 10);
        const unsigned options = U16(r, 12);
        size_t at = 14;
        double clip[4];
        // The rectangle is stored only when one of these options is set, and the text moves back
        // by 8 bytes with it.
        const bool withRect = (options & (ETO_CLIPPED | ETO_OPAQUE)) != 0;
        if (withRect) {
          if (n < at - 6 + 8)
            break;
          for (int i = 0; i < 4; ++i)
            clip[i] = I16(r, at + 2 * static_cast<size_t>(i));
          at += 8;
        }
        if (size < at + count)
          break;
        const std::string_view text = r.substr(at, count);
        // Text of odd length is followed by a padding byte before the advances.
        at += count + (count & 1);
        std::vector<double> dx;
        // The advances are optional; a record that ends before the last of them is drawn without
        // any.
        if (size >= at + 2 * count)
          for (size_t i = 0; i < count; ++i)
            dx.push_back(I16(r, at + 2 * i));
        p.Text(x, y, text, dx, options, withRect ? clip : nullptr);
        break;
      }
      case META_PATBLT:
        if (has(6))
          p.PatBlt(w(5), w(4), w(3), w(2), U32(r, 6));
        break;
      case META_STRETCHDIB:
      case META_DIBSTRETCHBLT:
      case META_DIBBITBLT: {
        // Parameters after the raster operation (and STRETCHDIB's usage word), source part first.
        const bool stretchDib = function == META_STRETCHDIB;
        const bool stretch = function != META_DIBBITBLT;
        // Two words of raster operation, then eight for source and destination, or six when both
        // share one size; STRETCHDIB adds a usage word.
        const size_t params = stretchDib ? 11 : stretch ? 10 : 8;  // words before the DIB
        if (!has(params))
          break;
        // The high byte of the function number is the word count without a bitmap: 0x0B41 gives 11
        // + 3 = 14 words, where 3 is the record head. A record of just that length carries no
        // picture.
        const size_t fixedWords = (function >> 8) + 3;
        if (!stretchDib && size / 2 == fixedWords) {
          // Without a bitmap (a reserved word before the destination): a pattern fill.
          if (stretch && has(11))
            p.PatBlt(w(10), w(9), w(8), w(7), U32(r, 6));
          break;
        }
        const size_t b = stretchDib ? 3 : 2;  // first word after the rop (and usage)
        double xSrc, ySrc, cxSrc, cySrc, xDst, yDst, cxDst, cyDst;
        if (stretch) {
          cySrc = w(b);
          cxSrc = w(b + 1);
          ySrc = w(b + 2);
          xSrc = w(b + 3);
          cyDst = w(b + 4);
          cxDst = w(b + 5);
          yDst = w(b + 6);
          xDst = w(b + 7);
        } else {
          ySrc = w(b);
          xSrc = w(b + 1);
          // This record has one width and height, used for source and destination alike.
          cyDst = cySrc = w(b + 2);
          cxDst = cxSrc = w(b + 3);
          yDst = w(b + 4);
          xDst = w(b + 5);
        }
        const std::string_view dib = r.substr(6 + 2 * params);
        size_t headerEnd;
        // A broken bitmap header skips this record only; the rest of the picture still plays.
        try {
          headerEnd = DibHeaderSize(dib, MetafileError);
        } catch (const EInvalidGraphic&) {
          break;
        }
        p.Dib(dib.substr(0, headerEnd), dib.substr(headerEnd), xSrc, ySrc, cxSrc, cySrc, xDst, yDst, cxDst, cyDst,
              U32(r, 6));
        break;
      }
      case META_CREATEPENINDIRECT: {
        PlayerObject o;
        o.Kind = ObjectKind::Pen;
        // A record that is too short still creates an object with default values; without it each
        // later object would land one slot too low.
        if (has(5)) {
          o.PenStyle = PenStyleOf(U16(r, 6));
          // The width is the x of a point whose y is not used; the colour follows at byte 12.
          o.PenWidth = std::abs(w(1));
          o.Color = RgbColor(U32(r, 12));
        }
        p.AddObject(o);
        break;
      }
      case META_CREATEBRUSHINDIRECT: {
        PlayerObject o;
        o.Kind = ObjectKind::Brush;
        if (has(4)) {
          o.BrushStyle = BrushStyleOf(U16(r, 6), U16(r, 12));
          o.Color = RgbColor(U32(r, 8));
        }
        p.AddObject(o);
        break;
      }
      case META_CREATEFONTINDIRECT: {
        PlayerObject o;
        o.Kind = ObjectKind::Font;
        if (has(9)) {
          TLogFont& f = o.Font;
          f.lfHeight = static_cast<int>(w(0));
          f.lfWidth = static_cast<int>(w(1));
          f.lfEscapement = static_cast<int>(w(2));
          f.lfOrientation = static_cast<int>(w(3));
          f.lfWeight = static_cast<int>(w(4));
          f.lfItalic = r[16] != 0;
          f.lfUnderline = r[17] != 0;
          f.lfStrikeOut = r[18] != 0;
          f.lfCharSet = static_cast<uint8_t>(r[19]);
          f.lfPitchAndFamily = static_cast<uint8_t>(r[23]);
          // The face name starts after the 18 bytes of fields and holds up to 32 bytes. It ends at
          // the first zero byte, or at the end of the field if there is none.
          const std::string_view face = r.substr(24, std::min<size_t>(32, size - 24));
          f.lfFaceName = AnsiString(face.substr(0, std::min(face.find('\0'), face.size())));
        }
        p.AddObject(o);
        break;
      }
      case META_CREATEPALETTE:
      case META_CREATEPATTERNBRUSH:
      case META_DIBCREATEPATTERNBRUSH:
      case META_CREATEREGION: {
        // Objects the player does not draw with still take their slot; a pattern brush is hollow.
        PlayerObject o;
        o.Kind = function == META_CREATEPATTERNBRUSH || function == META_DIBCREATEPATTERNBRUSH ? ObjectKind::Brush
                                                                                                 : ObjectKind::Other;
        o.BrushStyle = bsClear;
        p.AddObject(o);
        break;
      }
      case META_SELECTOBJECT: if (has(1)) p.Select(U16(r, 6)); break;
      case META_DELETEOBJECT: if (has(1)) p.Delete(U16(r, 6)); break;
      case META_INTERSECTCLIPRECT: if (has(4)) p.IntersectClip(w(3), w(2), w(1), w(0)); break;
      default: break;
    }
  });
}

// EMF record types.
enum : uint32_t {
  EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5, EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_MOVETOEX = 27,
  EMR_INTERSECTCLIPRECT = 30, EMR_SAVEDC = 33, EMR_RESTOREDC = 34, EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46,
  EMR_PIE = 47, EMR_LINETO = 54, EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_ABORTPATH = 68, EMR_BITBLT = 76, EMR_STRETCHBLT = 77,
  // The 16-bit forms of the poly records start at EMR_POLYBEZIER16 and have higher numbers than
  // the 32-bit ones, which PlayEmf relies on to tell them apart.
  EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89, EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91, EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95,
  EMR_CREATEPALETTE = 49,
};

void PlayEmf(TCanvas& canvas, const TRect& rect, std::string_view d)
{
  Player p(canvas, rect);
  // The frame (hundredths of a millimetre) in reference-device pixels; the bounds when the header
  // gives no reference device.
  const double devX = I32(d, 72), devY = I32(d, 76), mmX = I32(d, 80), mmY = I32(d, 84);
  if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
    p.SetPixelsPerMm(devX / mmX, devY / mmY);
    // Pixels per hundredth of a millimetre: a device of 1920 pixels over 480 mm has 4 per mm, so
    // the factor is 0.04 and a frame of 10000 units is 400 pixels wide.
    const double kx = devX / mmX / 100, ky = devY / mmY / 100;
    p.SetFrame(Box{I32(d, 24) * kx, I32(d, 28) * ky, I32(d, 32) * kx, I32(d, 36) * ky});
  }
  // The bounds include their last pixel, hence the 1: bounds from 0 to 99 are 100 pixels wide.
  if (!p.FrameOk())
    p.SetFrame(Box{static_cast<double>(I32(d, 8)), static_cast<double>(I32(d, 12)), I32(d, 16) + 1.0, I32(d, 20) + 1.0});
  if (!p.FrameOk())
    return;
  WalkEmf(d, [&](size_t pos, size_t size, uint32_t type) {
    const std::string_view r = d.substr(pos, size);
    // Offsets count from the start of the record, whose type and size take the first 8 bytes.
    auto i32 = [&](size_t at) -> double { return I32(r, at); };
    auto has = [&](size_t bytes) { return size >= bytes; };
    DcState& s = p.State();
    // Points of a poly record: 16- or 32-bit, after the bounds and the count at `countAt`.
    auto points = [&](size_t countAt, bool small, size_t first, size_t count) {
      std::vector<std::pair<double, double>> out;
      const size_t step = small ? 4 : 8;
      // The division keeps a huge count from overflowing a product. A count that does not fit
      // gives no points, and the record draws nothing. Callers make sure that first lies within
      // the record.
      if (count > (size - first) / step)
        return out;
      for (size_t i = 0; i < count; ++i) {
        const size_t at = first + step * i;
        out.emplace_back(small ? I16(r, at) : I32(r, at), small ? I16(r, at + 2) : I32(r, at + 4));
      }
      (void)countAt;
      return out;
    };
    switch (type) {
      case EMR_SETWINDOWEXTEX: if (has(16)) { s.WinExtX = i32(8); s.WinExtY = i32(12); } break;
      case EMR_SETWINDOWORGEX: if (has(16)) { s.WinOrgX = i32(8); s.WinOrgY = i32(12); } break;
      case EMR_SETVIEWPORTEXTEX: if (has(16)) { s.VpExtX = i32(8); s.VpExtY = i32(12); } break;
      case EMR_SETVIEWPORTORGEX: if (has(16)) { s.VpOrgX = i32(8); s.VpOrgY = i32(12); } break;
      case EMR_SETMAPMODE: if (has(12)) s.MapMode = I32(r, 8); break;
      case EMR_SETBKMODE: if (has(12)) s.BkMode = U32(r, 8) == TRANSPARENT ? TRANSPARENT : OPAQUE; break;
      case EMR_SETPOLYFILLMODE: if (has(12)) s.PolyFillMode = U32(r, 8) == WINDING ? WINDING : ALTERNATE; break;
      case EMR_SETTEXTALIGN: if (has(12)) s.TextAlign = U32(r, 8); break;
      case EMR_SETTEXTCOLOR: if (has(12)) s.TextColor = RgbColor(U32(r, 8)); break;
      case EMR_SETBKCOLOR: if (has(12)) s.BkColor = RgbColor(U32(r, 8)); break;
      case EMR_MOVETOEX: if (has(16)) p.MoveTo(i32(8), i32(12)); break;
      case EMR_LINETO: if (has(16)) p.LineTo(i32(8), i32(12)); break;
      case EMR_SAVEDC: p.SaveDC(); break;
      case EMR_RESTOREDC: if (has(12)) p.RestoreDC(I32(r, 8)); break;
      case EMR_INTERSECTCLIPRECT: if (has(24)) p.IntersectClip(i32(8), i32(12), i32(16), i32(20)); break;
      case EMR_SETWORLDTRANSFORM:
      case EMR_MODIFYWORLDTRANSFORM: {
        if (!has(32))
          break;
        float f[6];
        for (int i = 0; i < 6; ++i) {
          const uint32_t bits = U32(r, 8 + 4 * static_cast<size_t>(i));
          // Copies the bits, since the file holds IEEE floats and not integers. Their order, M11,
          // M12, M21, M22, Dx, Dy, is that of the fields of Affine.
          std::memcpy(&f[i], &bits, sizeof bits);
        }
        Affine x{f[0], f[1], f[2], f[3], f[4], f[5]};
        // One NaN or infinity would spoil every later point, so such a transform is ignored.
        if (!std::isfinite(x.A) || !std::isfinite(x.B) || !std::isfinite(x.C) || !std::isfinite(x.D) ||
            !std::isfinite(x.E) || !std::isfinite(x.F))
          break;
        // Setting the transform is treated as mode 4, replace. A modify record without its mode
        // word gives 0, which changes nothing.
        const uint32_t mode = type == EMR_SETWORLDTRANSFORM ? 4 : has(36) ? U32(r, 32) : 0;
        if (mode == 1)
          s.World = Affine{};
        else if (mode == 2)  // MWT_LEFTMULTIPLY: the new map first
          s.World = s.World.After(x);
        else if (mode == 3)  // MWT_RIGHTMULTIPLY
          s.World = x.After(s.World);
        else if (mode == 4)
          s.World = x;
        break;
      }
      case EMR_SELECTOBJECT:
        if (has(12)) {
          const uint32_t h = U32(r, 8);
          // The top bit marks a stock object and the rest is its number: 0x80000005 selects the
          // hollow brush. Other values are slots of the object table.
          if (h & 0x80000000u)
            p.SelectStock(h & 0x7FFFFFFFu);
          else
            p.Select(h);
        }
        break;
      case EMR_DELETEOBJECT: if (has(12)) p.Delete(U32(r, 8)); break;
      case EMR_CREATEPEN:
        if (has(28)) {
          PlayerObject o;
          o.Kind = ObjectKind::Pen;
          o.PenStyle = PenStyleOf(U32(r, 12));
          o.PenWidth = std::abs(i32(16));
          o.Color = RgbColor(U32(r, 24));
          // Enhanced records name the slot themselves, and an object already there is replaced.
          p.AddObject(o, U32(r, 8));
        }
        break;
      case EMR_EXTCREATEPEN:
        if (has(52)) {
          PlayerObject o;
          o.Kind = ObjectKind::Pen;
          // Four words on a pattern bitmap come before the style, which is why it stands at 28.
          o.PenStyle = PenStyleOf(U32(r, 28));
          o.PenWidth = U32(r, 28) & 0x00010000u ? std::abs(i32(32)) : 0;  // a geometric pen has a width
          if (U32(r, 36) == 1)  // BS_NULL
            o.PenStyle = psClear;
          o.Color = RgbColor(U32(r, 40));
          p.AddObject(o, U32(r, 8));
        }
        break;
      case EMR_CREATEBRUSHINDIRECT:
        if (has(24)) {
          PlayerObject o;
          o.Kind = ObjectKind::Brush;
          o.BrushStyle = BrushStyleOf(U32(r, 12), U32(r, 20));
          o.Color = RgbColor(U32(r, 16));
          p.AddObject(o, U32(r, 8));
        }
        break;
      case EMR_CREATEMONOBRUSH:
      case EMR_CREATEDIBPATTERNBRUSHPT:
      case EMR_CREATEPALETTE:
        if (has(12)) {
          PlayerObject o;
          o.Kind = type == EMR_CREATEPALETTE ? ObjectKind::Other : ObjectKind::Brush;
          // The pattern is not read, but the object takes its slot, so that selecting it finds
          // something.
          o.BrushStyle = bsClear;
          p.AddObject(o, U32(r, 8));
        }
        break;
      case EMR_EXTCREATEFONTINDIRECTW:
        // 12 bytes up to the LOGFONTW and 92 for the structure itself: 28 bytes of fields and 32
        // characters of two bytes.
        if (has(12 + 92)) {
          PlayerObject o;
          o.Kind = ObjectKind::Font;
          TLogFont& f = o.Font;
          f.lfHeight = I32(r, 12);
          f.lfWidth = I32(r, 16);
          f.lfEscapement = I32(r, 20);
          f.lfOrientation = I32(r, 24);
          f.lfWeight = I32(r, 28);
          f.lfItalic = r[32] != 0;
          f.lfUnderline = r[33] != 0;
          f.lfStrikeOut = r[34] != 0;
          f.lfCharSet = static_cast<uint8_t>(r[35]);
          f.lfPitchAndFamily = static_cast<uint8_t>(r[39]);
          size_t length = 0;
          // Stops after 32 characters, since a full field has no terminator; the length check
          // above covers all of them.
          while (length < 32 && U16(r, 40 + 2 * length) != 0)
            ++length;
          f.lfFaceName = FromUtf16(r, 40, length, 0);
          p.AddObject(o, U32(r, 8));
        }
        break;
      case EMR_RECTANGLE:
      case EMR_ELLIPSE:
        if (has(24))
          p.BoxShape(type == EMR_ELLIPSE ? 1 : 0, i32(8), i32(12), i32(16), i32(20));
        break;
      case EMR_ROUNDRECT:
        if (has(32))
          p.BoxShape(2, i32(8), i32(12), i32(16), i32(20), i32(24), i32(28));
        break;
      case EMR_ARC:
      case EMR_CHORD:
      case EMR_PIE:
        if (has(40))
          p.ArcShape(type == EMR_ARC ? 0 : type == EMR_CHORD ? 1 : 2, i32(8), i32(12), i32(16), i32(20), i32(24),
                     i32(28), i32(32), i32(36));
        break;
      case EMR_POLYGON:
      case EMR_POLYLINE:
      case EMR_POLYGON16:
      case EMR_POLYLINE16:
      case EMR_POLYLINETO:
      case EMR_POLYLINETO16:
      case EMR_POLYBEZIER:
      case EMR_POLYBEZIER16:
      case EMR_POLYBEZIERTO:
      case EMR_POLYBEZIERTO16: {
        if (!has(28))
          break;
        const bool small = type >= EMR_POLYBEZIER16;
        // The bounds take bytes 8 to 23, the count stands at 24 and the points start at 28.
        const auto pts = points(24, small, 28, U32(r, 24));
        if (pts.empty())
          break;
        if (type == EMR_POLYGON || type == EMR_POLYGON16) {
          p.PolyShape(pts, true);
        } else if (type == EMR_POLYLINE || type == EMR_POLYLINE16) {
          p.PolyShape(pts, false);
        } else if (type == EMR_POLYLINETO || type == EMR_POLYLINETO16) {
          // Going through LineTo draws each piece and leaves the current position at the last
          // point.
          for (const auto& [x, y] : pts)
            p.LineTo(x, y);
        } else {
          p.Beziers(pts, type == EMR_POLYBEZIERTO || type == EMR_POLYBEZIERTO16);
        }
        break;
      }
      case EMR_POLYPOLYLINE:
      case EMR_POLYPOLYGON:
      case EMR_POLYPOLYLINE16:
      case EMR_POLYPOLYGON16: {
        if (!has(32))
          break;
        const bool small = type >= EMR_POLYBEZIER16;
        const size_t polys = U32(r, 24), total = U32(r, 28);
        // Checked before the counts are used, so that the start of the points computed below lies
        // within the record.
        if (polys > (size - 32) / 4)
          break;
        size_t first = 32 + 4 * polys;
        const auto all = points(28, small, first, total);
        size_t used = 0;
        for (size_t k = 0; k < polys && !all.empty(); ++k) {
          const size_t count = U32(r, 32 + 4 * k);
          // Compared with what is left of the shared list: counts of 3 and 5 use up 8 points, and
          // a larger second count would end the loop after the first figure.
          if (count > all.size() - used)
            break;
          p.PolyShape({all.begin() + static_cast<std::ptrdiff_t>(used), all.begin() + static_cast<std::ptrdiff_t>(used + count)},
                      type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16);
          used += count;
        }
        break;
      }
      case EMR_BEGINPATH: p.BeginPath(); break;
      case EMR_ENDPATH: p.EndPath(); break;
      case EMR_CLOSEFIGURE: p.CloseFigure(); break;
      case EMR_FILLPATH: p.PaintPath(true, false); break;
      case EMR_STROKEANDFILLPATH: p.PaintPath(true, true); break;
      case EMR_STROKEPATH: p.PaintPath(false, true); break;
      case EMR_ABORTPATH: p.AbortPath(); break;
      case EMR_EXTTEXTOUTA:
      case EMR_EXTTEXTOUTW: {
        // Bounds, graphics mode, scales, then the text record: reference point, count, string
        // offset, options, rectangle, advances offset.
        if (!has(76))
          break;
        const double x = i32(36), y = i32(40);
        const size_t count = U32(r, 44), offString = U32(r, 48), offDx = U32(r, 72);
        const unsigned options = U32(r, 52);
        const bool wide = type == EMR_EXTTEXTOUTW;
        // The count is limited by the record size first, so doubling it for two-byte characters
        // cannot overflow.
        if (count > size || offString > size || count * (wide ? 2 : 1) > size - offString)
          break;
        const std::string text = wide ? FromUtf16(r, offString, count, s.Font.Font.lfCharSet)
                                      : std::string(r.substr(offString, count));
        std::vector<double> dx;
        // Advances are given per character but applied per byte. When the conversion changes the
        // length, as a surrogate pair does, they no longer match and are left out.
        if (offDx >= 76 && offDx <= size && count <= (size - offDx) / 4 && text.size() == count)
          for (size_t i = 0; i < count; ++i)
            dx.push_back(I32(r, offDx + 4 * i));
        const double clip[4] = {i32(56), i32(60), i32(64), i32(68)};
        p.Text(x, y, text, dx, options, clip);
        break;
      }
      case EMR_BITBLT:
      case EMR_STRETCHBLT:
      case EMR_STRETCHDIBITS: {
        const bool dibits = type == EMR_STRETCHDIBITS;
        // The smallest record of each kind: a stretch has 8 bytes more than a plain copy for the
        // source size.
        if (!has(dibits ? 80 : type == EMR_STRETCHBLT ? 108 : 100))
          break;
        double xDst = i32(24), yDst = i32(28), cxDst, cyDst, xSrc, ySrc, cxSrc, cySrc;
        uint32_t rop, offBmi, cbBmi, offBits, cbBits;
        if (dibits) {
          xSrc = i32(32); ySrc = i32(36); cxSrc = i32(40); cySrc = i32(44);
          offBmi = U32(r, 48); cbBmi = U32(r, 52); offBits = U32(r, 56); cbBits = U32(r, 60);
          rop = U32(r, 68); cxDst = i32(72); cyDst = i32(76);
        } else {
          cxDst = i32(32); cyDst = i32(36); rop = U32(r, 40); xSrc = i32(44); ySrc = i32(48);
          offBmi = U32(r, 84); cbBmi = U32(r, 88); offBits = U32(r, 92); cbBits = U32(r, 96);
          // A plain copy has no source size of its own, so the destination size serves for both.
          cxSrc = type == EMR_STRETCHBLT ? i32(100) : cxDst;
          cySrc = type == EMR_STRETCHBLT ? i32(104) : cyDst;
        }
        if (!dibits && cbBmi == 0) {
          p.PatBlt(xDst, yDst, cxDst, cyDst, rop);  // no source: a pattern fill
          break;
        }
        // Header and bits are located by offsets from the file. Each offset is checked before it
        // is subtracted, so the remainder cannot wrap.
        if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits)
          break;
        p.Dib(r.substr(offBmi, cbBmi), r.substr(offBits, cbBits), xSrc, ySrc, cxSrc, cySrc, xDst, yDst, cxDst, cyDst,
              rop);
        break;
      }
      default: break;
    }
  });
}

}  // namespace

void TMetafile::LoadFromBytes(std::string_view bytes)
{
  // Empty input is a valid way to clear the picture; it resets the sizes and still reports a
  // change.
  if (bytes.empty()) {
    FData.clear();
    FEnhanced = false;
    FWidth = FHeight = 0;
    FInch = FUnitsWidth = FUnitsHeight = 0;
    Changed();
    return;
  }
  // Results are gathered in locals and stored at the end, so an exception on the way leaves the
  // object as it was.
  bool enhanced = false;
  int width = 0, height = 0, inch = 0, unitsWidth = 0, unitsHeight = 0;
  if (IsEnhanced(bytes)) {
    // The callback does nothing; the walk is made for its checks alone.
    WalkEmf(bytes, [](size_t, size_t, uint32_t) {});
    enhanced = true;
    // rclFrame: hundredths of a millimetre.
    width = SizeAt96(static_cast<double>(I32(bytes, 32)) - I32(bytes, 24), 2540);
    height = SizeAt96(static_cast<double>(I32(bytes, 36)) - I32(bytes, 28), 2540);
  } else if (bytes.size() >= PlaceableSize && U32(bytes, 0) == PlaceableKey) {
    WalkWmf(bytes, PlaceableSize, [](size_t, size_t, uint16_t) {});
    // The header gives the units per inch, so a box 2880 units wide at 1440 to the inch becomes
    // 192 pixels.
    inch = U16(bytes, 14);
    unitsWidth = std::abs(I16(bytes, 10) - I16(bytes, 6));
    unitsHeight = std::abs(I16(bytes, 12) - I16(bytes, 8));
    width = SizeAt96(unitsWidth, inch);
    height = SizeAt96(unitsHeight, inch);
  } else if (std::optional<Box> frame = PlainWmfFrame(bytes)) {
    unitsWidth = ClampToInt(std::abs(frame->Right - frame->Left));
    unitsHeight = ClampToInt(std::abs(frame->Bottom - frame->Top));
  }
  FData.assign(bytes);
  FEnhanced = enhanced;
  FWidth = width;
  FHeight = height;
  FInch = inch;
  FUnitsWidth = unitsWidth;
  FUnitsHeight = unitsHeight;
  Changed();
}

void TMetafile::SetInch(int value)
{
  // Only Windows metafiles have this field, and it is 16 bits wide; an unchanged value returns
  // without an event.
  if (FEnhanced || FData.empty() || value < 1 || value > 0xFFFF || value == FInch)
    return;
  std::string data = FData;
  // A plain file has nowhere to store the value, so a placeable header is built from its frame and
  // put in front.
  if (U32(data, 0) != PlaceableKey) {
    std::optional<Box> frame = PlainWmfFrame(data);
    if (!frame)
      return;  // nothing to size
    std::string header(PlaceableSize, '\0');
    Put16At(header, 0, static_cast<uint16_t>(PlaceableKey & 0xFFFF));
    Put16At(header, 2, static_cast<uint16_t>(PlaceableKey >> 16));
    const double box[4] = {frame->Left, frame->Top, frame->Right, frame->Bottom};
    for (int i = 0; i < 4; ++i) {
      // A placeable header keeps its box as signed 16-bit numbers; a cast would wrap a larger edge
      // to a wrong place.
      if (box[i] < INT16_MIN || box[i] > INT16_MAX)
        return;  // the bounding box of a placeable header cannot hold this frame
      Put16At(header, 6 + 2 * static_cast<size_t>(i), static_cast<uint16_t>(static_cast<int16_t>(box[i])));
    }
    data = header + data;
  }
  Put16At(data, 14, static_cast<uint16_t>(value));
  // Comes after the inch is written, because the checksum covers it.
  Put16At(data, 20, PlaceableChecksum(data));
  // Loading the edited copy works out the pixel size anew and fires the change event: a frame of
  // 1000 units at 500 to the inch becomes 192 pixels wide.
  LoadFromBytes(data);
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) const
{
  if (FData.empty())
    return;
  std::string_view d(FData);
  if (FEnhanced) {
    PlayEmf(canvas, rect, d);
    return;
  }
  // Loaded data holds at least a whole header, so the first four bytes can be read here.
  const bool placeable = U32(d, 0) == PlaceableKey;
  std::optional<Box> frame;
  // The box is used with its signs and order, so a reversed one draws mirrored, although
  // LoadFromBytes takes its size as positive.
  if (placeable)
    frame = Box{static_cast<double>(I16(d, 6)), static_cast<double>(I16(d, 8)), static_cast<double>(I16(d, 10)),
                static_cast<double>(I16(d, 12))};
  else
    frame = PlainWmfFrame(d);
  // Without a frame there is nothing to scale by and nothing is drawn. The records of a placeable
  // file start after its 22-byte header.
  if (frame)
    PlayWmf(canvas, rect, d, placeable ? PlaceableSize : 0, *frame);
}

void TMetafile::Assign(const TPersistent* source)
{
  if (auto* metafile = dynamic_cast<const TMetafile*>(source)) {
    // The source has already been checked, so its bytes and sizes are copied together without
    // another walk.
    FData = metafile->FData;
    FEnhanced = metafile->FEnhanced;
    FWidth = metafile->FWidth;
    FHeight = metafile->FHeight;
    FInch = metafile->FInch;
    FUnitsWidth = metafile->FUnitsWidth;
    FUnitsHeight = metafile->FUnitsHeight;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

}  // namespace ampwise
