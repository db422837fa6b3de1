/*
 * Turns a font and a text into a pixel width by scaling character advances measured once at a
 * fixed height. The manager works out the point size, finds or builds the handler for the font's
 * key, and the handler does the scaling. The process-wide manager is shared between threads, so
 * the handler list and the last-used shortcut are touched under one lock, while measuring runs
 * outside it.
 */
#include "report/output/RpFontCache.h"

#include <cstdlib>

#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

// Fonts are measured with a character height of this many pixels.
constexpr int MeasureHeight = -600;
// 600 pixels x 72 points per inch.
constexpr double MeasureScale = 43200;

std::shared_ptr<const TSizedFont> MeasuringFont(const TFont& font)
{
  return FontService().FontForHeight(font.Spec(), MeasureHeight);
}

}  // namespace

TRPTrueTypeFontHandler::TRPTrueTypeFontHandler(const TFont& font) : TRPBaseFontHandler(font)
{
  std::shared_ptr<const TSizedFont> sized = MeasuringFont(font);
  for (int code = 0; code < 256; ++code)
    FWidths[code] = sized->CharWidth(static_cast<uint8_t>(code));
}

int32_t TRPTrueTypeFontHandler::TextWidth(std::string_view text, int p, double s) const
{
  int64_t sum = 0;
  // The cast matters where char is signed: a byte above 127 would otherwise index before the
  // array.
  for (char c : text)
    sum += FWidths[static_cast<uint8_t>(c)];
  // Rounding once on the sum avoids adding up an error per character. Example: sum 1200, s 10, p
  // 96 gives 1200 x 10 x 96 / 43200 = 26.67, so 27 pixels.
  return CheckedInt32(static_cast<double>(Round(static_cast<double>(sum) * s * p / MeasureScale)));
}

TRPNonProportionalFontHandler::TRPNonProportionalFontHandler(const TFont& font)
    : TRPBaseFontHandler(font), FWidth(MeasuringFont(font)->CharWidth('A'))
{
}

int32_t TRPNonProportionalFontHandler::TextWidth(std::string_view text, int p, double s) const
{
  return CheckedInt32(static_cast<double>(Round(static_cast<double>(text.size()) * FWidth * s * p / MeasureScale)));
}

TRPFontManager::TRPFontManager() { FHandlers.SetSorted(true); }

TRPFontManager::~TRPFontManager()
{
  for (int i = 0; i < FHandlers.Count(); ++i)
    delete FHandlers.Objects(i);
}

AnsiString TRPFontManager::GetFontKey(const TFont& font)
{
  // The size is left out of the key, so one measured handler serves a font at every height.
  AnsiString key = font.Name();
  key += '|';
  key += IntToStr(font.Charset());
  if (font.Style() & fsBold)
    key += "|B";
  if (font.Style() & fsItalic)
    key += "|I";
  if (font.Pitch() == fpVariable)
    key += "|V";
  else if (font.Pitch() == fpFixed)
    key += "|F";
  return key;
}

TRPBaseFontHandler* TRPFontManager::GetHandler(const TFont& font)
{
  const AnsiString key = GetFontKey(font);
  int index = 0;
  {
    std::lock_guard guard(FLock);
    if (FLastHandler && key == FLastKey)
      return FLastHandler;
    if (FHandlers.Find(key, index)) {
      FLastKey = key;
      FLastHandler = static_cast<TRPBaseFontHandler*>(FHandlers.Objects(index));
      return FLastHandler;
    }
  }
  // Measured outside the lock: a face may take a while to load.
  std::unique_ptr<TRPBaseFontHandler> handler;
  if (FontService().ResolveFace(font.Spec())->IsFixedPitch())
    handler = std::make_unique<TRPNonProportionalFontHandler>(font);
  else
    handler = std::make_unique<TRPTrueTypeFontHandler>(font);
  std::lock_guard guard(FLock);
  // Another thread may have stored this key during the measuring; its handler wins and the one
  // built here is freed by the unique_ptr.
  if (FHandlers.Find(key, index))
    return static_cast<TRPBaseFontHandler*>(FHandlers.Objects(index));
  FHandlers.AddObject(key, handler.get());
  return handler.release();
}

int32_t TRPFontManager::TextWidth(const TFont& font, std::string_view text)
{
  const int p = font.PixelsPerInch;
  if (p <= 0)
    return 0;
  // The sign of the height is dropped. A height of -16 at 96 pixels per inch gives 12 points.
  const double s = std::abs(font.Height()) * 72.0 / p;
  return GetHandler(font)->TextWidth(text, p, s);
}

int TRPFontManager::HandlerCount() const
{
  std::lock_guard guard(FLock);
  return FHandlers.Count();
}

TRPFontManager& FontManager()
{
  static TRPFontManager manager;
  return manager;
}

}  // namespace ampwise
