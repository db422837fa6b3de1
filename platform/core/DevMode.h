// TDevMode: a printer's device settings (orientation, paper, copies, bin, duplex, collation, quality).
#pragma once

#include <cstdint>

namespace ampwise {

// Bits of TDevMode::dmFields: which fields hold a value the printer should apply.
constexpr uint32_t DM_ORIENTATION = 0x00000001;
constexpr uint32_t DM_PAPERSIZE = 0x00000002;
constexpr uint32_t DM_PAPERLENGTH = 0x00000004;
constexpr uint32_t DM_PAPERWIDTH = 0x00000008;
constexpr uint32_t DM_COPIES = 0x00000100;
constexpr uint32_t DM_DEFAULTSOURCE = 0x00000200;
constexpr uint32_t DM_PRINTQUALITY = 0x00000400;
constexpr uint32_t DM_DUPLEX = 0x00001000;
constexpr uint32_t DM_COLLATE = 0x00008000;

// dmOrientation values.
constexpr int16_t DMORIENT_PORTRAIT = 1;
constexpr int16_t DMORIENT_LANDSCAPE = 2;

// dmPaperSize: numbers of the paper table (1 Letter, 9 A4, ...); 256 is a size of its own given by
// dmPaperWidth and dmPaperLength.
constexpr int16_t DMPAPER_LETTER = 1;
constexpr int16_t DMPAPER_A4 = 9;
constexpr int16_t DMPAPER_USER = 256;

// dmDefaultSource: the bin a report without a printer records.
constexpr int16_t DMBIN_FORMSOURCE = 265;

// dmDuplex values.
constexpr int16_t DMDUP_SIMPLEX = 1;
constexpr int16_t DMDUP_VERTICAL = 2;
constexpr int16_t DMDUP_HORIZONTAL = 3;

// dmCollate values.
constexpr int16_t DMCOLLATE_FALSE = 0;
constexpr int16_t DMCOLLATE_TRUE = 1;

// dmPrintQuality: negative codes name a quality, a positive value is a resolution in dots per inch.
constexpr int16_t DMRES_DRAFT = -1;
constexpr int16_t DMRES_LOW = -2;
constexpr int16_t DMRES_MEDIUM = -3;
constexpr int16_t DMRES_HIGH = -4;

// One printer's settings. Lengths are tenths of a millimetre; a field counts only when its dmFields
// bit is set. Plain data: copy it by value, compare it with ==.
struct TDevMode {
  uint32_t dmFields = 0;
  int16_t dmOrientation = 0;
  int16_t dmPaperSize = 0;
  int16_t dmPaperLength = 0;
  int16_t dmPaperWidth = 0;
  int16_t dmCopies = 0;
  int16_t dmDefaultSource = 0;
  int16_t dmPrintQuality = 0;
  int16_t dmDuplex = 0;
  int16_t dmCollate = 0;

  friend bool operator==(const TDevMode&, const TDevMode&) = default;
};

}  // namespace ampwise
