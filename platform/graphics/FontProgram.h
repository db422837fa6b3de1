// Outline metrics and font programs of the font service's faces, for documents that describe or
// embed the fonts they use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/FontService.h"

namespace ampwise {

// What GDI's outline text metrics report of a face at the em of a sized font (pixels, y up).
struct TOutlineMetrics {
  // The character codes the face's widths cover: 32 and 255 for an 8-bit code page.
  int FirstChar = 32;
  int LastChar = 255;
  uint8_t Panose[10] = {};  // OS/2 PANOSE bytes, zero without an OS/2 table
  // The head table's font box at the sized font's em: left, top (highest), right, bottom (lowest).
  int FontBoxLeft = 0;
  int FontBoxTop = 0;
  int FontBoxRight = 0;
  int FontBoxBottom = 0;
  // The post table's italic angle in whole degrees (halves away from zero); negative leans right.
  int ItalicAngle = 0;
  // OS/2 fsType has neither 0x0002 (restricted) nor 0x0200 (bitmap only), and the file holds one
  // font, not a collection, of at most MaxFontFileSize bytes.
  bool AllowsEmbedding = false;
};

// Font files above this size count as not embeddable.
constexpr int64_t MaxFontFileSize = 32 * 1024 * 1024;

// The outline metrics of the font's face at its em. A file that cannot be opened again gives the
// defaults with the font box of the em square.
TOutlineMetrics OutlineMetrics(const TSizedFont& font);

// The bytes of the whole font file of a face; empty when it cannot be read or exceeds
// MaxFontFileSize.
std::string FontFileBytes(const TFontFace& face);

// A TrueType font program holding only the outlines of `glyphs`, of glyph 0 and of the parts of
// composite glyphs among them: every other glyph keeps its number without an outline, and only the
// tables a PDF reader uses are kept (cmap, cvt, fpgm, glyf, head, hhea, hmtx, loca, maxp, name,
// OS/2, post, prep). Empty when `program` is not a TrueType font whose tables lie within it.
std::string SubsetTrueType(std::string_view program, const std::vector<uint32_t>& glyphs);

// The charset the face is selected with for a request of `charset`: that charset when the face
// supports it, else the face's first charset.
int SelectedCharset(const TFontFace& face, int charset);

}  // namespace ampwise
