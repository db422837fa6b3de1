// TWPOPicture: a picture's bytes kept as read and written back unchanged.
#include "richtext/model/WPPicture.h"

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/core/ComponentStream.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/PictCodec.h"

namespace ampwise {

namespace {

// Recognises a picture by its leading bytes, keeps those bytes in FData and holds a decoded
// graphic beside them in FGraphic for drawing and measuring. SetData is where bytes, kind and
// graphic change together; SetPicture, ReadRTFCode, LoadFromStream and the PictureData property
// all go through it. Writing starts from FData and not from the graphic, so a picture that failed
// to decode is still written whole. U32 and U16 read the low byte first and do not check the
// length, so their callers test it beforehand.
uint32_t U32(std::string_view b, size_t at)
{
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t U16(std::string_view b, size_t at)
{
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// A Windows metafile header (in memory or on disk, 9 words long).
bool IsWmfHeader(std::string_view b, size_t at)
{
  // The length test comes first, so the word reads stay inside the bytes: 9 words are 18 bytes.
  return b.size() >= at + 18 && (U16(b, at) == 1 || U16(b, at) == 2) && U16(b, at + 2) == 9;
}

// The reader puts 22 zero bytes (room for a placeable header) before the data of "\wmetafile".
constexpr size_t WmfPlaceholder = 22;

bool HasWmfPlaceholder(std::string_view b)
{
  // Strictly longer than 22, so cutting the placeholder off leaves at least one byte.
  return b.size() > WmfPlaceholder && std::all_of(b.begin(), b.begin() + WmfPlaceholder, [](char c) { return c == 0; });
}

// A device-independent bitmap (info header first) as a bitmap file: the 14-byte file header with
// the offset of the pixels. Empty when the header is not one of a bitmap.
std::string DibToBmpFile(std::string_view dib)
{
  if (dib.size() < 12)
    return {};
  const uint32_t headerSize = U32(dib, 0);
  uint32_t palette = 0;
  // The 12-byte header has no colour count and 3-byte palette entries, so the table has full size:
  // 8 bits give 256 * 3 = 768 bytes and a pixel offset of 14 + 12 + 768 = 794.
  if (headerSize == 12) {
    const uint16_t bits = U16(dib, 10);
    palette = bits <= 8 ? (1u << bits) * 3 : 0;
  } else if (headerSize >= 40 && dib.size() >= 40) {
    const uint16_t bits = U16(dib, 14);
    const uint32_t compression = U32(dib, 16);
    uint32_t used = U32(dib, 32);
    // A count of zero means a full table up to 8 bits: 4 bits give 16 entries of 4 bytes, so the
    // pixels start at 14 + 40 + 64 = 118.
    if (used == 0 && bits <= 8)
      used = 1u << bits;
    // This limit also keeps used * 4 from wrapping in 32 bits.
    if (used > 256)
      return {};
    // After a 40-byte header the colour masks follow as 12 or 16 extra bytes; longer headers
    // contain them already. With three masks and no palette the offset is 14 + 40 + 12 = 66.
    palette = used * 4 + (headerSize == 40 && (compression == 3 || compression == 6) ? (compression == 3 ? 12 : 16) : 0);
  } else {
    return {};
  }
  // Summed in 64 bits, because a broken header size near 4 GB would wrap and pass the test below.
  const uint64_t offset = 14ull + headerSize + palette;
  const uint64_t total = 14ull + dib.size();
  if (offset > total || total > 0xFFFFFFFFull)
    return {};
  std::string file(14, '\0');
  file[0] = 'B';
  file[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<char>(total >> (8 * i));
    file[10 + i] = static_cast<char>(offset >> (8 * i));
  }
  file.append(dib);
  return file;
}

// A bitmap without a file header has no signature, so two fields have to do: a known info header
// size and a plane count of 1. The count lies at byte 8 in the 12-byte header, whose width and
// height are 16 bits each, and at byte 12 in the longer ones.
bool LooksLikeDib(std::string_view b)
{
  if (b.size() < 16)
    return false;
  const uint32_t h = U32(b, 0);
  if (h != 12 && h != 40 && h != 52 && h != 56 && h != 64 && h != 108 && h != 124)
    return false;
  const uint16_t planes = h == 12 ? U16(b, 8) : U16(b, 12);
  return planes == 1;
}

void WriteText(TStream* stream, const std::string& text)
{
  stream->WriteString(text);
}

}  // namespace

// The order matters: fixed signatures are tried first, and the bare bitmap, known only by
// plausible header fields, comes last.
TWPPictureKind WPPictureKindOf(std::string_view b)
{
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    return wppkPNG;
  if (b.size() >= 3 && std::memcmp(b.data(), "\xFF\xD8\xFF", 3) == 0)
    return wppkJPEG;
  // 18 bytes are the 14-byte file header and the size field behind it; WriteRTFCode relies on this
  // when it cuts off 14 bytes.
  if (b.size() >= 18 && b[0] == 'B' && b[1] == 'M')
    return wppkBMP;
  if (b.size() >= 44 && U32(b, 0) == 1 && std::memcmp(b.data() + 40, " EMF", 4) == 0)
    return wppkEMF;
  if (IsWmfHeader(b, 0) || (b.size() >= 22 && U32(b, 0) == 0x9AC6CDD7u && IsWmfHeader(b, 22)) ||
      (HasWmfPlaceholder(b) && IsWmfHeader(b, WmfPlaceholder)))
    return wppkWMF;
  if (LooksLikePict(b))
    return wppkPICT;
  if (LooksLikeDib(b))
    return wppkDIB;
  return wppkNone;
}

TClass TWPOPicture::StaticClass()
{
  return DefineClass<TWPOPicture, TWPOImageObject>("TWPOPicture");
}

TWPOPicture::TWPOPicture(TComponent* owner) : TWPOImageObject(owner)
{
  // Without bytes (a linked picture) only the object stream keeps the object.
  WriteRTFMode = wobOnlyStandard;
}

TWPOPicture::~TWPOPicture() = default;

bool TWPOPicture::SetData(std::string bytes)
{
  // Worked out before the bytes are moved into FData.
  const TWPPictureKind kind = WPPictureKindOf(bytes);
  FGraphic.reset();
  FData.clear();
  FKind = wppkNone;
  if (kind == wppkNone)
    return false;
  FData = std::move(bytes);
  FKind = kind;
  // The picture group is what other programs read; the object stream would only double the bytes.
  if (WriteRTFMode == wobOnlyStandard)
    WriteRTFMode = wobOnlyRTF;
  // A picture that cannot be decoded keeps its bytes; it is only not drawn.
  try {
    switch (kind) {
      case wppkPNG:
      case wppkJPEG: {
        QImage image;
        // fromRawData does not copy; that is enough here because FData stays unchanged during the
        // call.
        if (image.loadFromData(QByteArray::fromRawData(FData.data(), static_cast<qsizetype>(FData.size())),
                               kind == wppkPNG ? "PNG" : "JPG") &&
            !image.isNull()) {
          auto bitmap = std::make_unique<TBitmap>();
          bitmap->SetImage(image);
          if (kind == wppkJPEG)
            bitmap->SetJpegSource(FData);
          FGraphic = std::move(bitmap);
        }
        break;
      }
      case wppkBMP:
      case wppkDIB: {
        auto bitmap = std::make_unique<TBitmap>();
        // The file header is built for decoding only; FData stays without it. If none can be
        // built, bytes and kind remain and there is no graphic.
        const std::string file = kind == wppkDIB ? DibToBmpFile(FData) : FData;
        if (!file.empty()) {
          bitmap->LoadFromBytes(file);
          FGraphic = std::move(bitmap);
        }
        break;
      }
      case wppkPICT: {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetImage(DecodePict(FData));
        FGraphic = std::move(bitmap);
        break;
      }
      case wppkEMF:
      case wppkWMF: {
        auto metafile = std::make_unique<TMetafile>();
        metafile->LoadFromBytes(HasWmfPlaceholder(FData) ? std::string_view(FData).substr(WmfPlaceholder)
                                                         : std::string_view(FData));
        FGraphic = std::move(metafile);
        break;
      }
      case wppkNone:
        break;
    }
  } catch (const Exception&) {
    FGraphic.reset();
  }
  // Also true after a decoding failure. A caller that needs a drawable picture has to test
  // FGraphic, as LoadFromStream does.
  return true;
}

void TWPOPicture::SetPicture(TGraphic* picture)
{
  // Empty bytes have no kind, so a null or empty graphic clears the object.
  if (!picture || picture->Empty()) {
    SetData(std::string());
    return;
  }
  // The bytes are produced before SetData drops FGraphic, so the object's own graphic may be
  // passed in.
  if (auto* bitmap = dynamic_cast<TBitmap*>(picture)) {
    SetData(bitmap->SaveToBytes());
  } else {
    SetData(picture->SaveToBytes());
  }
}

int TWPOPicture::ContentsWidth()
{
  if (!FGraphic || FGraphic->Width() <= 0)
    return TWPObject::ContentsWidth();
  // Pixels to twips, 1440 to the inch: 48 pixels at 96 per inch give 720. The lower bound of 1
  // prevents a division by zero.
  const int ppi = RTFText ? std::max(1, RTFText->ScreenPixelsPerInch) : 96;
  // In 64 bits: a picture's own header may claim a size far beyond any page.
  return static_cast<int>(std::min<int64_t>(int64_t{FGraphic->Width()} * 1440 / ppi, INT_MAX));
}

int TWPOPicture::ContentsHeight()
{
  if (!FGraphic || FGraphic->Height() <= 0)
    return TWPObject::ContentsHeight();
  const int ppi = RTFText ? std::max(1, RTFText->ScreenPixelsPerInch) : 96;
  // In 64 bits: a picture's own header may claim a size far beyond any page.
  return static_cast<int>(std::min<int64_t>(int64_t{FGraphic->Height()} * 1440 / ppi, INT_MAX));
}

void TWPOPicture::PaintTo(TCanvas* canvas, const TRect& rect)
{
  if (canvas && FGraphic && !FGraphic->Empty() && rect.Right > rect.Left && rect.Bottom > rect.Top)
    canvas->StretchDraw(rect, *FGraphic);
}

void TWPOPicture::ReadRTFCode(TStream* stream)
{
  if (!stream)
    return;
  if (!SetData(stream->ReadString(stream->Remaining())))
    throw EInvalidGraphic("Unknown picture format");
}

void TWPOPicture::WriteRTFCode(TStream* stream)
{
  if (!stream || FData.empty())
    return;
  // Only a view: the cases below shorten it without touching FData.
  std::string_view bytes = FData;
  std::string head = "{\\pict";
  int picw = PixelWidth(), pich = PixelHeight();
  switch (FKind) {
    case wppkPNG:
      head += "\\pngblip";
      break;
    case wppkJPEG:
      head += "\\jpegblip";
      break;
    case wppkBMP:
      // The file header is left out: the group holds the bitmap's info header and pixels.
      bytes = bytes.substr(14);
      head += "\\dibitmap0";
      break;
    case wppkDIB:
      head += "\\dibitmap0";
      break;
    case wppkPICT:
      head += "\\macpict";
      break;
    case wppkEMF:
    case wppkWMF: {
      head += FKind == wppkEMF ? "\\emfblip" : "\\wmetafile8";
      if (FKind == wppkWMF) {
        if (HasWmfPlaceholder(bytes))
          bytes = bytes.substr(WmfPlaceholder);
        else if (U32(bytes, 0) == 0x9AC6CDD7u)
          bytes = bytes.substr(22);
      }
      // A metafile's own size is in hundredths of a millimetre.
      picw = static_cast<int>(std::min<int64_t>(int64_t{picw} * 2540 / 96, INT_MAX));
      // 192 pixels at 96 per inch give 5080, two inches.
      pich = static_cast<int>(std::min<int64_t>(int64_t{pich} * 2540 / 96, INT_MAX));
      break;
    }
    case wppkNone:
      return;
  }
  // The size given to the object's place in the text wins over the object's own.
  const int goalW = TextObj && TextObj->Width > 0 ? TextObj->Width : GetWidthTW();
  const int goalH = TextObj && TextObj->Height > 0 ? TextObj->Height : GetHeightTW();
  if (picw > 0)
    head += "\\picw" + std::to_string(picw);
  if (pich > 0)
    head += "\\pich" + std::to_string(pich);
  if (goalW > 0)
    head += "\\picwgoal" + std::to_string(goalW);
  if (goalH > 0)
    head += "\\pichgoal" + std::to_string(goalH);
  head += "\r\n";
  WriteText(stream, head);
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  // Two digits a byte, a line break after every 64 bytes and a little room for the closing brace.
  hex.reserve(bytes.size() * 2 + bytes.size() / 64 * 2 + 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, since a negative char would index outside the digits.
    const auto b = static_cast<uint8_t>(bytes[i]);
    hex += digits[b >> 4];
    hex += digits[b & 15];
    if (i % 64 == 63)
      hex += "\r\n";
  }
  hex += '}';
  WriteText(stream, hex);
}

void TWPOPicture::LoadFromStream(TStream* stream)
{
  if (!stream || !SetData(stream->ReadString(stream->Remaining())))
    throw EInvalidGraphic("Unknown picture format");
  // A picture file that cannot be shown is refused; a metafile is taken as its bytes.
  if (!FGraphic && FKind != wppkEMF && FKind != wppkWMF) {
    // Emptied before raising, so the refused bytes do not stay in the object.
    SetData(std::string());
    throw EInvalidGraphic("Invalid picture");
  }
}

void TWPOPicture::SaveToStream(TStream* stream)
{
  if (stream)
    stream->WriteString(FData);
}

AnsiString TWPOPicture::CurrentExt()
{
  // Indexed by FKind, so the order must follow TWPPictureKind; both bitmap kinds share one
  // extension.
  static const char* const exts[] = {"???", "PNG", "JPG", "BMP", "BMP", "EMF", "WMF", "PCT"};
  return exts[FKind];
}

void TWPOPicture::DefineProperties(TFiler* filer)
{
  TWPOImageObject::DefineProperties(filer);
  // Reading ignores the answer of SetData: unknown bytes leave the picture empty and loading goes
  // on.
  filer->DefineBinaryProperty(
      "PictureData",
      [this](TStream& stream) { SetData(stream.ReadString(stream.Remaining())); },
      [this](TStream& stream) { stream.WriteString(FData); }, !FData.empty());
}

}  // namespace ampwise
