// TMetafile: checked Windows and enhanced metafile bytes, and the player of their stretched DIBs.
#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphic.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QImage>

#include "platform/graphics/LittleEndian.h"

namespace ampwise {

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
constexpr size_t PlaceableSize = 22;
constexpr size_t WmfHeaderSize = 18;





[[noreturn]] void Fail()
{
  throw EInvalidGraphic(MetafileError);
}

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
    if (d.size() - pos < 8)
      Fail();
    uint32_t type = U32(d, pos);
    uint32_t size = U32(d, pos + 4);
    if (size < 8 || size % 4 != 0 || size > d.size() - pos)
      Fail();
    if (pos == 0 && (type != EMR_HEADER || size < 88))
      Fail();
    record(pos, static_cast<size_t>(size), type);
    pos += size;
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
  if ((type != 1 && type != 2) || headerWords != 9)
    Fail();
  size_t pos = start + WmfHeaderSize;
  while (pos < d.size()) {
    if (d.size() - pos < 6)
      Fail();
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
  if (unitsPerInch <= 0)
    return 0;
  return static_cast<int>(std::lround(std::abs(extent) * 96 / unitsPerInch));
}

int ClampToInt(double v)
{
  if (!std::isfinite(v))
    return 0;
  return static_cast<int>(std::clamp(std::round(v), -1073741824.0, 1073741824.0));
}

struct Box {
  double Left, Top, Right, Bottom;
};

// Decodes a DIB out of a record and draws its source part into the mapped destination.
void PlayDib(TCanvas& canvas, const TRect& target, const Box& frame, std::string_view info, std::string_view bits,
             int xSrc, int ySrc, int cxSrc, int cySrc, int xDst, int yDst, int cxDst, int cyDst, uint32_t rop)
{
  QImage image;
  TDibFormat format;
  try {
    DecodeDib(info, bits, image, format, false, MetafileError);
  } catch (const Exception&) {
    return;  // a broken or oversized picture inside a valid metafile draws nothing
  }
  // DIB source coordinates count rows from the bottom unless the DIB is top-down.
  bool topDown = U32(info, 0) != 12 && I32(info, 8) < 0;
  double top = topDown ? ySrc : static_cast<double>(image.height()) - ySrc - cySrc;
  TRect source{ClampToInt(xSrc), ClampToInt(top), ClampToInt(static_cast<double>(xSrc) + cxSrc),
               ClampToInt(top + cySrc)};
  const double fw = frame.Right - frame.Left, fh = frame.Bottom - frame.Top;
  if (fw == 0 || fh == 0)
    return;
  auto mapX = [&](double x) { return ClampToInt(target.Left + (x - frame.Left) * target.Width() / fw); };
  auto mapY = [&](double y) { return ClampToInt(target.Top + (y - frame.Top) * target.Height() / fh); };
  TRect dest{mapX(xDst), mapY(yDst), mapX(static_cast<double>(xDst) + cxDst), mapY(static_cast<double>(yDst) + cyDst)};
  canvas.DrawImage(dest, image, &source, rop);
}

// The logical frame of a Windows metafile without placeable header: the window origin and extent,
// else the bounds of its pictures; none when it has neither.
std::optional<Box> PlainWmfFrame(std::string_view d)
{
  int orgX = 0, orgY = 0, extX = 0, extY = 0;
  Box dibs{0, 0, 0, 0};
  bool haveDibs = false;
  WalkWmf(d, 0, [&](size_t pos, size_t size, uint16_t function) {
    if (function == META_SETWINDOWORG && size >= 10) {
      orgY = I16(d, pos + 6);
      orgX = I16(d, pos + 8);
    } else if (function == META_SETWINDOWEXT && size >= 10) {
      extY = I16(d, pos + 6);
      extX = I16(d, pos + 8);
    } else if (function == META_STRETCHDIB && size >= 28) {
      double x = I16(d, pos + 26), y = I16(d, pos + 24), w = I16(d, pos + 22), h = I16(d, pos + 20);
      Box b{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
      dibs = haveDibs ? Box{std::min(dibs.Left, b.Left), std::min(dibs.Top, b.Top), std::max(dibs.Right, b.Right),
                            std::max(dibs.Bottom, b.Bottom)}
                      : b;
      haveDibs = true;
    }
  });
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
  uint16_t sum = 0;
  for (size_t at = 0; at < 20; at += 2)
    sum ^= U16(d, at);
  return sum;
}

}  // namespace

void TMetafile::LoadFromBytes(std::string_view bytes)
{
  if (bytes.empty()) {
    FData.clear();
    FEnhanced = false;
    FWidth = FHeight = 0;
    FInch = FUnitsWidth = FUnitsHeight = 0;
    Changed();
    return;
  }
  bool enhanced = false;
  int width = 0, height = 0, inch = 0, unitsWidth = 0, unitsHeight = 0;
  if (IsEnhanced(bytes)) {
    WalkEmf(bytes, [](size_t, size_t, uint32_t) {});
    enhanced = true;
    // rclFrame: hundredths of a millimetre.
    width = SizeAt96(static_cast<double>(I32(bytes, 32)) - I32(bytes, 24), 2540);
    height = SizeAt96(static_cast<double>(I32(bytes, 36)) - I32(bytes, 28), 2540);
  } else if (bytes.size() >= PlaceableSize && U32(bytes, 0) == PlaceableKey) {
    WalkWmf(bytes, PlaceableSize, [](size_t, size_t, uint16_t) {});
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
  if (FEnhanced || FData.empty() || value < 1 || value > 0xFFFF || value == FInch)
    return;
  std::string data = FData;
  if (U32(data, 0) != PlaceableKey) {
    std::optional<Box> frame = PlainWmfFrame(data);
    if (!frame)
      return;  // nothing to size
    std::string header(PlaceableSize, '\0');
    Put16At(header, 0, static_cast<uint16_t>(PlaceableKey & 0xFFFF));
    Put16At(header, 2, static_cast<uint16_t>(PlaceableKey >> 16));
    const double box[4] = {frame->Left, frame->Top, frame->Right, frame->Bottom};
    for (int i = 0; i < 4; ++i) {
      if (box[i] < INT16_MIN || box[i] > INT16_MAX)
        return;  // the bounding box of a placeable header cannot hold this frame
      Put16At(header, 6 + 2 * static_cast<size_t>(i), static_cast<uint16_t>(static_cast<int16_t>(box[i])));
    }
    data = header + data;
  }
  Put16At(data, 14, static_cast<uint16_t>(value));
  Put16At(data, 20, PlaceableChecksum(data));
  LoadFromBytes(data);
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) const
{
  if (FData.empty())
    return;
  std::string_view d(FData);
  if (FEnhanced) {
    // Record coordinates are mapped from the header's bounds (inclusive pixels) onto the rectangle.
    Box frame{static_cast<double>(I32(d, 8)), static_cast<double>(I32(d, 12)), I32(d, 16) + 1.0, I32(d, 20) + 1.0};
    WalkEmf(d, [&](size_t pos, size_t size, uint32_t type) {
      if (type != EMR_STRETCHDIBITS || size < 80)
        return;
      std::string_view r = d.substr(pos, size);
      uint32_t offBmi = U32(r, 48), cbBmi = U32(r, 52), offBits = U32(r, 56), cbBits = U32(r, 60);
      if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits)
        return;
      PlayDib(canvas, rect, frame, r.substr(offBmi, cbBmi), r.substr(offBits, cbBits), I32(r, 32), I32(r, 36),
              I32(r, 40), I32(r, 44), I32(r, 24), I32(r, 28), I32(r, 72), I32(r, 76), U32(r, 68));
    });
    return;
  }
  const bool placeable = U32(d, 0) == PlaceableKey;
  const size_t start = placeable ? PlaceableSize : 0;
  std::optional<Box> frame;
  if (placeable)
    frame = Box{static_cast<double>(I16(d, 6)), static_cast<double>(I16(d, 8)), static_cast<double>(I16(d, 10)),
                static_cast<double>(I16(d, 12))};
  else
    frame = PlainWmfFrame(d);
  if (!frame)
    return;
  WalkWmf(d, start, [&](size_t pos, size_t size, uint16_t function) {
    if (function != META_STRETCHDIB || size < 28 + 12)
      return;
    std::string_view dib = d.substr(pos + 28, size - 28);
    size_t headerEnd;
    try {
      headerEnd = DibHeaderSize(dib, MetafileError);
    } catch (const EInvalidGraphic&) {
      return;
    }
    PlayDib(canvas, rect, *frame, dib.substr(0, headerEnd), dib.substr(headerEnd), I16(d, pos + 18),
            I16(d, pos + 16), I16(d, pos + 14), I16(d, pos + 12), I16(d, pos + 26), I16(d, pos + 24),
            I16(d, pos + 22), I16(d, pos + 20), U32(d, pos + 6));
  });
}

void TMetafile::Assign(const TPersistent* source)
{
  if (auto* metafile = dynamic_cast<const TMetafile*>(source)) {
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
