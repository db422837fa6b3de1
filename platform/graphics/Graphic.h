// Pictures: TGraphic and its bitmap, metafile and icon classes, loaded and saved as file bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Canvas.h"

class QImage;

namespace ampwise {

enum class TGraphicKind { Bitmap, Metafile, Icon, Other };

// A picture of some file format. Loading reads from the stream's position to its end and replaces
// the picture; data that cannot be loaded raises EInvalidGraphic and leaves the picture as it was.
class TGraphic : public TPersistent {
  AMPWISE_CLASS(TGraphic)


  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const = 0;

  virtual void LoadFromBytes(std::string_view bytes) = 0;
  virtual std::string SaveToBytes() const = 0;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& path);
  // Through the save helper: the old file stays whole when saving fails.
  void SaveToFile(const std::string& path) const;

  // Draws the picture stretched into `rect` (logical coordinates of the canvas).
  virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;
  // Which of the picture classes below this is (a subclass answers as its base), for code that
  // must not link the painting part by naming their classes.
  virtual TGraphicKind Kind() const { return TGraphicKind::Other; }
  // Streams the picture as the binary property "Data": a 32-bit little-endian byte count, then the
  // picture's file bytes. A count beyond the entry's bytes raises EReadError.
  void DefineProperties(TFiler* filer) override;

  TNotifyEvent OnChange;

protected:
  void Changed();
};

// A bitmap with a canvas to draw on. Reads BMP files of every common kind; writes BMP at its
// PixelFormat. A loaded bitmap that was not changed since saves exactly the bytes it was loaded from.
class TBitmap : public TGraphic {
  AMPWISE_CLASS(TBitmap)

  // Declared first and defined in Graphic.cpp: the class's type information is then made with the
  // measuring part, so that code that only names bitmaps (a sanitizer's type checks do) links
  // without the painting part.
  TGraphicKind Kind() const override;

  TBitmap();
  ~TBitmap() override;

  int Width() const override;
  int Height() const override;
  bool Empty() const override;
  void SetWidth(int value);
  void SetHeight(int value);
  // New pixels are white; existing ones keep their place. Sizes are limited as for reading.
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const { return FFormat.PixelFormat; }
  void SetPixelFormat(TPixelFormat value);
  // The palette of an indexed format (0x00RRGGBB), as loaded.
  const std::vector<uint32_t>& Palette() const { return FFormat.Palette; }

  // The canvas on the bitmap's pixels; drawing on it marks the bitmap changed.
  TCanvas& Canvas();
  // The pixels: Format_RGB32, or Format_ARGB32 when they have transparency. Release the canvas's
  // painter first (Canvas().Release()) when drawing on it elsewhere.
  const QImage& Image() const;
  // Replaces the pixels: converted to Format_ARGB32 when some pixel is not opaque (drawing the
  // bitmap then blends it with what lies below), else to Format_RGB32. Saving as BMP, which holds
  // no transparency here, writes such pixels as they stand on white.
  void SetImage(const QImage& image);
  // The JPEG bytes the pixels were decoded from, kept while the bitmap is unchanged (empty for
  // pixels of a lossless source). Output that keeps pictures as they came (PDF) passes such a
  // picture on as JPEG and every other one losslessly. Set after SetImage.
  const std::string& JpegSource() const { return FJpeg; }
  void SetJpegSource(std::string bytes) { FJpeg = std::move(bytes); }

  void LoadFromBytes(std::string_view bytes) override;
  std::string SaveToBytes() const override;
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  void Assign(const TPersistent* source) override;

private:
  class BitmapCanvas;
  void Modified();

  std::unique_ptr<QImage> FImage;
  TDibFormat FFormat;
  std::string FOriginal;  // the bytes loaded, while unchanged
  std::string FJpeg;      // the JPEG bytes the pixels came from, while unchanged
  std::unique_ptr<BitmapCanvas> FCanvas;
};

// The graphic as a bitmap, nullptr when it is none (or nullptr). Unlike a dynamic_cast, it does not
// make the program link the painting part.
inline TBitmap* AsBitmap(TGraphic* graphic)
{
  return graphic && graphic->Kind() == TGraphicKind::Bitmap ? static_cast<TBitmap*>(graphic) : nullptr;
}

// Windows and enhanced metafile bytes, carried unchanged. The size (at 96 pixels per inch) comes
// from an enhanced metafile's frame or a Windows metafile's logical extent at its resolution, else
// 0. Drawing plays the records onto the canvas scaled into the target rectangle (an enhanced
// metafile's frame, a Windows metafile's window): lines, shapes, polygons, paths, text, clipping,
// saved contexts, mapping and world transforms, and bitmaps; records of other kinds are passed
// over. The canvas's own font, pen, brush, colours, modes and clip are kept.
class TMetafile : public TGraphic {
  AMPWISE_CLASS(TMetafile)


  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  bool Empty() const override { return FData.empty(); }
  // True for an enhanced metafile.
  bool Enhanced() const { return FEnhanced; }
  // Logical units per inch of a Windows metafile: a placeable header's, else 0 (none). An
  // enhanced metafile carries its own frame and has none.
  int Inch() const { return FInch; }
  // Gives a Windows metafile a resolution (a value of 1 or more): the size follows from the logical
  // extent, and the bytes then carry it in a placeable header. Ignored for an enhanced metafile.
  void SetInch(int value);
  // The logical extent of a Windows metafile: the placeable bounding box, else the window extent,
  // else the bounds of its pictures; 0 for an enhanced metafile.
  int UnitsWidth() const { return FUnitsWidth; }
  int UnitsHeight() const { return FUnitsHeight; }

  void LoadFromBytes(std::string_view bytes) override;
  std::string SaveToBytes() const override { return FData; }
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  TGraphicKind Kind() const override { return TGraphicKind::Metafile; }
  void Assign(const TPersistent* source) override;

private:
  std::string FData;
  bool FEnhanced = false;
  int FWidth = 0;
  int FHeight = 0;
  int FInch = 0;
  int FUnitsWidth = 0;
  int FUnitsHeight = 0;
};

// Icon file bytes, carried unchanged; draws its largest image (most pixels, then most colour bits).
class TIcon : public TGraphic {
  AMPWISE_CLASS(TIcon)

  TIcon();
  ~TIcon() override;

  int Width() const override;
  int Height() const override;
  bool Empty() const override { return FData.empty(); }

  void LoadFromBytes(std::string_view bytes) override;
  std::string SaveToBytes() const override { return FData; }
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  TGraphicKind Kind() const override { return TGraphicKind::Icon; }
  void Assign(const TPersistent* source) override;
  // The image drawn (Format_ARGB32), null when empty.
  const QImage& Image() const;

private:
  std::string FData;
  std::unique_ptr<QImage> FImage;
};

}  // namespace ampwise
