// The library's picture object: keeps a picture's file bytes as read (PNG, JPEG, a device-independent
// bitmap, an enhanced or Windows metafile, a picture of the other desktop platform), draws what it can decode, and writes the same bytes
// back as an RTF picture group.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Graphic.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

enum TWPPictureKind : uint8_t { wppkNone, wppkPNG, wppkJPEG, wppkBMP, wppkDIB, wppkEMF, wppkWMF, wppkPICT };

class TWPOPicture : public TWPOImageObject {
  AMPWISE_CLASS(TWPOPicture)

  explicit TWPOPicture(TComponent* owner);
  ~TWPOPicture() override;

  // The graphic drawn: a bitmap for PNG, JPEG and bitmaps, a metafile for metafiles; nil when the
  // bytes could not be decoded (the bytes are kept anyway).
  TGraphic* GetPicture() override { return FGraphic.get(); }
  // Takes a copy of a bitmap or metafile; its bytes become the picture's bytes.
  void SetPicture(TGraphic* picture) override;

  // Replaces the bytes. The kind is taken from the bytes; false (and nothing kept) for bytes that
  // are no picture of a kind known here. A metafile's or bitmap's bytes are kept even when they
  // cannot be drawn.
  bool SetData(std::string bytes);
  const std::string& Data() const { return FData; }
  TWPPictureKind Kind() const { return FKind; }
  // The picture's own size in pixels (0 when not known).
  int PixelWidth() const { return FGraphic ? FGraphic->Width() : 0; }
  int PixelHeight() const { return FGraphic ? FGraphic->Height() : 0; }

  int ContentsWidth() override;
  int ContentsHeight() override;
  void PaintTo(TCanvas* canvas, const TRect& rect) override;
  // The data of an RTF picture group (hex already decoded); EInvalidGraphic for bytes of no kind
  // known here, so that the reader drops them.
  void ReadRTFCode(TStream* stream) override;
  // "{\pict...}" with the kept bytes as hex; nothing when empty.
  void WriteRTFCode(TStream* stream) override;
  // A file's bytes; EInvalidGraphic when they are no picture known here or a PNG, JPEG or bitmap
  // that cannot be decoded.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  AnsiString CurrentExt() override;
  void DefineProperties(TFiler* filer) override;

private:
  std::string FData;
  TWPPictureKind FKind = wppkNone;
  std::unique_ptr<TGraphic> FGraphic;
};

// The kind of a picture's bytes by their signature; wppkNone for anything else.
TWPPictureKind WPPictureKindOf(std::string_view bytes);

}  // namespace ampwise
