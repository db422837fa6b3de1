// Formatted-text runs (font and paragraph changes embedded in report text) and the RTF reader that
// turns an RTF document into formatted text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/AnsiString.h"
#include "platform/graphics/Graphics.h"
#include "report/output/RpBase.h"

namespace ampwise {

class TStream;

// The bytes of the run format: a run is RPTFPrefix, commands separated by RPTFSeparator, RPTFSuffix.
// RPTFIgnore inside a command's argument is left out.
constexpr char RPTFPrefix = '\x01';
constexpr char RPTFSeparator = '\x02';
constexpr char RPTFIgnore = '\x03';
constexpr char RPTFSuffix = '\x04';

// The format state that runs change. Lengths are inches, the size points.
struct TRPTFFormat {
  AnsiString FontName = "Arial";  // at most 40 bytes
  double Size = 12.0;
  uint8_t Bold = 0;
  uint8_t Italic = 0;
  uint8_t Underline = 0;
  uint8_t StrikeOut = 0;
  uint8_t Subscript = 0;
  uint8_t Superscript = 0;
  uint8_t Pitch = 0;  // 0 default, 1 variable, 2 fixed
  TColor Color = clBlack;
  TPrintJustify Justify = pjLeft;
  double FirstIndent = 0.0;
  double LeftIndent = 0.0;
  double RightIndent = 0.0;

  bool operator==(const TRPTFFormat&) const = default;
};

void InitRPTFFormat(TRPTFFormat& format);
// Applies every command of `runs`, in order. An argument of C, Z, F, L or G that is not a number
// raises EConvertError (the commands before it are applied).
void ApplyRPTF(TRPTFFormat& format, std::string_view runs);
// Appends the separator and `command` to a run text, or starts one with the prefix when it is empty.
void AddRPTFCommand(AnsiString& runs, std::string_view command);
// Appends a command for every field in which `format` differs from `base` (F, L, G, N, Z, B, I, U,
// K, S, P, C, J; numbers in the locale's general float format) and returns the run text; the run
// is not closed.
AnsiString RPTFDifference(AnsiString& runs, const TRPTFFormat& base, const TRPTFFormat& format);
// One complete run ("R" and the differences from the default format) that sets exactly `format`.
void FormatToRPTF(const TRPTFFormat& format, AnsiString& run);
// From the 1-based `pos` (0 counts as 1), the next command after a prefix or separator: its letter
// and argument; `pos` is left on the separator or suffix that ends the argument. At the end of the
// text the letter is a blank.
void NextRPTFCommand(std::string_view text, int& pos, char& letter, AnsiString& argument);
// From the 1-based `pos`: the runs met before any plain byte, then the plain bytes up to the next
// prefix; `pos` is left on that prefix (or past the end). An unterminated run ends with the text.
void SplitRPTF(std::string_view text, int& pos, AnsiString& plain, AnsiString& runs);
// Applies the commands to a copy of the report's font record and sets it back on the report.
void ApplyRPTFToReport(TBaseReport& report, std::string_view runs);
// SplitRPTF, then ApplyRPTFToReport of the runs when there are any.
void NextRPTFSegment(TBaseReport& report, std::string_view text, int& pos, AnsiString& plain);
// The number of bytes outside runs.
int PlainLength(std::string_view text);
int PlainLength(const char* buffer, size_t length);
// Device pixels of plain text measured with the report's selected font, from `start` pixels; a
// tab moves to the next multiple of the fixed tab width. EDivByZero when that width rounds to 0.
int TabbedTextWidth(TBaseReport& report, std::string_view text, int start);
// Device pixels of formatted text, each segment in the font its runs set; at least 1. The report's
// font is the same afterwards.
int RPTFTextWidth(TBaseReport& report, std::string_view text);
// The tallest font height (report units) among the fonts the text uses.
double RPTFLineHeight(TBaseReport& report, std::string_view text);
// The justification the text's runs name: the first J, else pjLeft after an R, else `current`.
TPrintJustify RPTFJustify(std::string_view text, TPrintJustify current);
// Writes the formatted text of an RTF document to `stream`. Reports nothing: what it does not
// understand is passed over, and malformed input gives whatever text it holds.
void RTFToRPTF(const char* rtf, size_t length, TStream* stream);

}  // namespace ampwise
