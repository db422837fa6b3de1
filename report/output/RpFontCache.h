// The font metrics cache of the printer-less render device: character widths measured once per font
// at a character height of 600 pixels, scaled to any size.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/core/Lists.h"
#include "platform/graphics/Graphics.h"

namespace ampwise {

// Measures a font once; TextWidth scales the stored widths. `p` is pixels per inch, `s` the size in
// points; widths are pixels.
class TRPBaseFontHandler : public TObject {
public:
  explicit TRPBaseFontHandler(const TFont& font) {}
  AnsiString ClassName() const override { return "TRPBaseFontHandler"; }
  virtual int32_t TextWidth(std::string_view text, int p, double s) const = 0;
};

// A proportional font: the advance of every 8-bit code at 600 pixels.
class TRPTrueTypeFontHandler : public TRPBaseFontHandler {
public:
  explicit TRPTrueTypeFontHandler(const TFont& font);
  AnsiString ClassName() const override { return "TRPTrueTypeFontHandler"; }
  // Round(sum x s x p / 43200) of the stored widths of the text's bytes.
  int32_t TextWidth(std::string_view text, int p, double s) const override;
  int32_t Width(uint8_t code) const { return FWidths[code]; }

private:
  int32_t FWidths[256] = {};
};

// A fixed-pitch font: the advance of "A" at 600 pixels.
class TRPNonProportionalFontHandler : public TRPBaseFontHandler {
public:
  explicit TRPNonProportionalFontHandler(const TFont& font);
  AnsiString ClassName() const override { return "TRPNonProportionalFontHandler"; }
  // Round(length x width x s x p / 43200).
  int32_t TextWidth(std::string_view text, int p, double s) const override;
  int32_t Width() const { return FWidth; }

private:
  int32_t FWidth = 0;
};

// Handlers by font key. Thread-safe: lookups and insertions hold the manager's lock, measuring
// does not; when two threads measure one font at once, the first handler stored is kept.
class TRPFontManager : public TObject {
public:
  TRPFontManager();
  ~TRPFontManager() override;
  AnsiString ClassName() const override { return "TRPFontManager"; }

  // Name, "|", charset, then "|B" bold, "|I" italic, "|V" variable or "|F" fixed pitch.
  static AnsiString GetFontKey(const TFont& font);
  // The cached handler of the font's key, measured on first use; owned by the manager.
  TRPBaseFontHandler* GetHandler(const TFont& font);
  // The width of `text` in `font` at the font's height and pixels per inch.
  int32_t TextWidth(const TFont& font, std::string_view text);
  int HandlerCount() const;

private:
  mutable std::mutex FLock;
  TStringList FHandlers;
  // The handler asked for last and its key: a report measures line after line in one font.
  AnsiString FLastKey;
  TRPBaseFontHandler* FLastHandler = nullptr;
};

// The process's font manager.
TRPFontManager& FontManager();

}  // namespace ampwise
