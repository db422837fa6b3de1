// TGraphic's stream and file handling.
#include "platform/core/ComponentStream.h"
#include "platform/core/SaveFile.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphic.h"

namespace ampwise {

TClass TGraphic::StaticClass() { return DefineClass<TGraphic, TPersistent>("TGraphic"); }

void TGraphic::DefineProperties(TFiler* filer)
{
  // The last argument is false for an empty picture. Reader and writer must agree on the four-byte
  // count that precedes the picture's bytes.
  filer->DefineBinaryProperty(
      "Data",
      [this](TStream& stream) {
        uint8_t head[4];
        if (stream.Remaining() < 4)
          throw EReadError("Stream read error");
        stream.ReadBuffer(head, 4);
        // Lowest byte first: 10 01 00 00 in hex gives 0x110, a count of 272. The casts keep a top
        // byte of 0x80 or more from shifting into the sign of an int.
        const uint32_t count = static_cast<uint32_t>(head[0]) | static_cast<uint32_t>(head[1]) << 8 |
                               static_cast<uint32_t>(head[2]) << 16 | static_cast<uint32_t>(head[3]) << 24;
        // Checked before LoadFromBytes is reached, so a count that is too large leaves the current
        // picture untouched.
        if (count > static_cast<uint64_t>(stream.Remaining()))
          throw EReadError("Stream read error");
        LoadFromBytes(stream.ReadString(static_cast<int64_t>(count)));
      },
      [this](TStream& stream) {
        const std::string bytes = SaveToBytes();
        const auto count = static_cast<uint32_t>(bytes.size());
        const uint8_t head[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                                 static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
        stream.WriteBuffer(head, 4);
        stream.WriteString(bytes);
      },
      !Empty());
}

void TGraphic::Changed()
{
  if (OnChange)
    OnChange(this);
}

void TGraphic::LoadFromStream(TStream& stream)
{
  LoadFromBytes(stream.ReadString(stream.Remaining()));
}

void TGraphic::SaveToStream(TStream& stream) const
{
  stream.WriteString(SaveToBytes());
}

void TGraphic::LoadFromFile(const std::string& path)
{
  TFileStream stream(path, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& path) const
{
  // The argument is evaluated first, so the picture is fully encoded before SaveFile starts; an
  // exception from SaveToBytes leaves the file at the path as it was.
  SaveFile(path, SaveToBytes());
}

TGraphicKind TBitmap::Kind() const
{
  return TGraphicKind::Bitmap;
}

}  // namespace ampwise
