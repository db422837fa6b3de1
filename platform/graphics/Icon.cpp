// TIcon: checked icon file bytes and the image it draws.
#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphic.h"

#include <QImage>

#include "platform/graphics/LittleEndian.h"

namespace ampwise {

// Reads Windows icon files, keeps their bytes and draws the one image chosen from them.
// LoadFromBytes checks the directory, picks the largest picture and has DecodeImage decode it as
// PNG or DIB. The object's bytes and image are replaced only after decoding has succeeded, so a
// failed load leaves the earlier icon in place. Draw and the size methods work from the decoded
// image alone.
TClass TIcon::StaticClass() { return DefineClass<TIcon, TGraphic>("TIcon"); }

namespace {

using le::U16;
using le::U32;

const char* const IconError = "Invalid icon data";



// PNG stores numbers with the high byte first, unlike the icon directory. The caller makes sure
// that four bytes are there.
uint32_t BigU32(std::string_view d, size_t at)
{
  return (static_cast<uint32_t>(static_cast<uint8_t>(d[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 8) | static_cast<uint8_t>(d[at + 3]);
}

[[noreturn]] void Fail()
{
  throw EInvalidGraphic(IconError);
}

// One image of an icon: a PNG stream or a DIB with an AND mask.
QImage DecodeImage(std::string_view data)
{
  static const char png[] = "\x89PNG\r\n\x1a\n";
  if (data.size() >= 8 && data.substr(0, 8) == std::string_view(png, 8)) {
    // The IHDR size is checked before the decoder allocates anything.
    if (data.size() < 24 || data.substr(12, 4) != "IHDR")
      Fail();
    // After the signature (8 bytes), the chunk length (4) and "IHDR" (4), the width stands at 16
    // and the height at 20, hence the 24 bytes asked for above.
    uint32_t width = BigU32(data, 16), height = BigU32(data, 20);
    if (width < 1 || height < 1 || width > MaxDibSide || height > MaxDibSide ||
        static_cast<int64_t>(width) * height > MaxDibPixels)
      Fail();
    CheckPicturePixels(width, height);
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()), "PNG");
    if (image.isNull())
      Fail();
    return image.convertToFormat(QImage::Format_ARGB32);
  }
  size_t headerEnd = DibHeaderSize(data, IconError);
  QImage image;
  TDibFormat format;
  DecodeDib(data.substr(0, headerEnd), data.substr(headerEnd), image, format, true, IconError);
  return image;
}

}  // namespace

// FImage starts as a null image rather than a null pointer, so the other methods can dereference
// it unchecked.
TIcon::TIcon() : FImage(std::make_unique<QImage>()) {}

TIcon::~TIcon() = default;

int TIcon::Width() const
{
  return FImage->width();
}

int TIcon::Height() const
{
  return FImage->height();
}

const QImage& TIcon::Image() const
{
  return *FImage;
}

void TIcon::LoadFromBytes(std::string_view bytes)
{
  if (bytes.empty()) {
    FData.clear();
    *FImage = QImage();
    Changed();
    return;
  }
  // The header is a zero word, the type (1 for icons) and the number of images.
  if (bytes.size() < 6 || U16(bytes, 0) != 0 || U16(bytes, 2) != 1)
    Fail();
  const size_t count = U16(bytes, 4);
  if (count == 0 || 6 + 16 * count > bytes.size())
    Fail();
  size_t best = count;
  int64_t bestPixels = -1;
  int bestBits = -1;
  for (size_t i = 0; i < count; ++i) {
    size_t entry = 6 + 16 * i;
    uint32_t size = U32(bytes, entry + 8);
    uint32_t offset = U32(bytes, entry + 12);
    // Comparing the offset first keeps the subtraction from wrapping. One bad entry rejects the
    // whole file, even if another would be chosen.
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset)
      Fail();
    int width = static_cast<uint8_t>(bytes[entry]) == 0 ? 256 : static_cast<uint8_t>(bytes[entry]);
    int height = static_cast<uint8_t>(bytes[entry + 1]) == 0 ? 256 : static_cast<uint8_t>(bytes[entry + 1]);
    int bits = U16(bytes, entry + 6);
    int64_t pixels = static_cast<int64_t>(width) * height;
    // More pixels win, then more bits; among equals the first stays. Of 32x32 at 32 bits, 48x48 at
    // 8 and 48x48 at 32, the last is taken.
    if (pixels > bestPixels || (pixels == bestPixels && bits > bestBits)) {
      best = i;
      bestPixels = pixels;
      bestBits = bits;
    }
  }
  size_t entry = 6 + 16 * best;
  QImage image = DecodeImage(bytes.substr(U32(bytes, entry + 12), U32(bytes, entry + 8)));
  FData.assign(bytes);
  *FImage = std::move(image);
  Changed();
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) const
{
  if (!FImage->isNull())
    canvas.DrawImage(rect, *FImage, nullptr, cmSrcCopy);
}

void TIcon::Assign(const TPersistent* source)
{
  if (auto* icon = dynamic_cast<const TIcon*>(source)) {
    FData = icon->FData;
    *FImage = *icon->FImage;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

}  // namespace ampwise
