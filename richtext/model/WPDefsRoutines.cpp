// Routines the layers of the rich-text library share: the RTF stripper, hexadecimal texts, the OLE
// object header, colour names, attribute comparisons, class registration and the paper matcher.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/DevMode.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackend.h"
#include "richtext/model/WPDefs.h"

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Text

namespace {

// Output state of one brace level; text is dropped when either flag is set. They are separate
// because \pard and \plain end hidden text but must not reopen a skipped destination.
struct TStripGroup {
  bool Skip = false;
  bool Hidden = false;
};

// The unsigned conversion keeps bytes from 0x80 up from comparing as negative and ending a word
// early.
bool IsWordEnd(char c)
{
  return static_cast<uint8_t>(c) <= 32 || c == '\\' || c == '{' || c == '}';
}

}  // namespace

// Walks the text once with a stack of group states and keeps only the visible characters. For
// example, {\b Hi\par} gives "Hi" followed by CR and LF: the space after \b belongs to the control
// word, and \b itself matches nothing and vanishes.
AnsiString ZOZerizRTFToANSI(std::string_view rtf)
{
  AnsiString out;
  out.reserve(rtf.size());
  std::vector<TStripGroup> groups(1);
  bool blankPending = false;
  auto emit = [&](char c) {
    const TStripGroup& g = groups.back();
    if (g.Skip || g.Hidden)
      return;
    // A source line break becomes one blank, written only when visible text follows, so a run of
    // CR and LF gives a single blank and trailing breaks give none.
    if (blankPending) {
      out += ' ';
      blankPending = false;
    }
    out += c;
  };
  size_t i = 0;
  const size_t n = rtf.size();
  while (i < n) {
    const char c = rtf[i];
    if (c == '{') {
      // The new level starts with a copy of the outer state, so groups nested in a skipped one are
      // skipped as well, and the closing brace brings the outer state back.
      groups.push_back(groups.back());
      ++i;
    } else if (c == '}') {
      // The bottom entry is never popped, which keeps groups.back() valid when the text has more
      // closing braces than opening ones.
      if (groups.size() > 1)
        groups.pop_back();
      // A line break directly before a closing brace leaves no blank.
      blankPending = false;
      ++i;
    } else if (c == '\\') {
      ++i;
      if (i >= n)
        break;
      const char d = rtf[i];
      if (d == '\\' || d == '{' || d == '}') {
        emit(d);
        ++i;
      } else if (d == '\'') {
        if (i + 2 < n && FWPT_IsHexChar[static_cast<uint8_t>(rtf[i + 1])] &&
            FWPT_IsHexChar[static_cast<uint8_t>(rtf[i + 2])]) {
          // The first table holds the digit's value already moved to the upper four bits, so OR is
          // enough: \'e4 gives 0xE0 | 0x04 = 0xE4. The byte goes out as it is, without any code
          // page conversion.
          const int code = FWPT_HexCharValueHI[static_cast<uint8_t>(rtf[i + 1])] |
                           FWPT_HexCharValue[static_cast<uint8_t>(rtf[i + 2])];
          // A zero byte would end the result early for code that reads it as a C string.
          if (code != 0)
            emit(static_cast<char>(code));
          i += 3;
        } else {
          ++i;  // an escape without its two digits gives nothing
        }
      } else {
        const size_t start = i;
        // A numeric parameter stays part of the word, so \fs24 is compared as "fs24" and only
        // exact spellings match below.
        while (i < n && !IsWordEnd(rtf[i]))
          ++i;
        const std::string_view word = rtf.substr(start, i - start);
        // A single space only delimits the control word; a second one is text.
        if (i < n && rtf[i] == ' ')
          ++i;
        TStripGroup& g = groups.back();
        // These words mark destinations whose content is not body text. The flag is set on the
        // current level and so lasts until its closing brace.
        if (word == "fonttbl" || word == "*" || word == "footnote" || word == "field" || word == "pict" ||
            word == "footer" || word == "header") {
          g.Skip = true;
        } else if (word == "par") {
          emit('\r');
          emit('\n');
        } else if (word == "line" || word == "lin") {
          // RTF's line break is \line (\linN is an indent); "lin" alone stays a break as before.
          emit('\n');
        } else if (word == "v") {
          g.Hidden = true;
        } else if (word == "pard" || word == "plain") {
          g.Hidden = false;
        }
      }
    } else {
      // Other control characters, tabs included, are dropped. Line breaks in skipped or hidden
      // text must not leave a blank for the visible text after it.
      if (static_cast<uint8_t>(c) >= 32)
        emit(c);
      else if ((c == '\r' || c == '\n') && !groups.back().Skip && !groups.back().Hidden)
        blankPending = true;
      ++i;
    }
  }
  return out;
}

void WPSubstChar(AnsiString& text, char from, char to)
{
  // Replacement ends at the first zero character; anything stored behind it is left alone.
  for (char& c : text) {
    if (c == 0)
      break;
    if (c == from)
      c = to;
  }
}

AnsiString WPFormatStringForGroupbox(std::string_view text)
{
  // Colons go last, so a blank in front of a colon survives: " Name: " becomes " Name ", while
  // "Size :" keeps one blank more at its end. Empty text gives two blanks.
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  while (!text.empty() && text.back() == ':')
    text.remove_suffix(1);
  return " " + AnsiString(text) + " ";
}

// ---------------------------------------------------------------------------------------------
// Hexadecimal

void WPBinToHex(const uint8_t* source, char* dest, int count)
{
  static const char digits[] = "0123456789ABCDEF";
  // dest needs room for 2 * count characters; no terminator is written.
  for (int i = 0; i < count; ++i) {
    dest[2 * i] = digits[source[i] >> 4];
    dest[2 * i + 1] = digits[source[i] & 15];
  }
}

// Pairs up the digits and ignores everything between them, so "4A 4b" gives the bytes 0x4A and
// 0x4B. Stops at the terminating zero or after count bytes, and returns the number stored. A last
// digit without a partner is discarded.
int WPHexToBin2(const char* source, uint8_t* dest, int count)
{
  if (!source || !dest)
    return 0;
  int stored = 0;
  // -1 means that no upper digit is waiting; 0 cannot serve, as it is a valid digit value.
  int high = -1;
  for (const char* p = source; *p && stored < count; ++p) {
    const auto c = static_cast<uint8_t>(*p);
    if (!FWPT_IsHexChar[c])
      continue;
    if (high < 0) {
      high = FWPT_HexCharValueHI[c];
    } else {
      dest[stored++] = static_cast<uint8_t>(high | FWPT_HexCharValue[c]);
      high = -1;
    }
  }
  return stored;
}

// Reads at most two digits, and a lone digit counts as the upper one: "1A" gives 26, "F" gives
// 240. Text that does not start with a digit gives 0, the same as "00".
int WPBufferToHex(const char* text)
{
  if (!text || !FWPT_IsHexChar[static_cast<uint8_t>(text[0])])
    return 0;
  int value = FWPT_HexCharValue[static_cast<uint8_t>(text[0])] * 16;
  if (FWPT_IsHexChar[static_cast<uint8_t>(text[1])])
    value += FWPT_HexCharValue[static_cast<uint8_t>(text[1])];
  return value;
}

// ---------------------------------------------------------------------------------------------
// OLE object header

namespace {

// Joining single bytes makes the result independent of the host's byte order and of the alignment
// of p.
uint32_t ReadLE32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void WriteLE32(TStream& stream, uint32_t value)
{
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  stream.WriteBuffer(bytes, 4);
}

}  // namespace

// Reads three 32-bit values, a name whose length is the third of them, and three more values.
// Returns the position just behind the header, or null when the data is too short, in which case
// header is unchanged. With a stored length of 8 the header takes 12 + 8 + 12 = 32 bytes.
const uint8_t* WPLoadOLEHead(TWPRTFOLEHeader& header, const uint8_t* data, size_t size)
{
  if (!data || size < 12)
    return nullptr;
  uint32_t first[3];
  for (int i = 0; i < 3; ++i)
    first[i] = ReadLE32(data + 4 * i);
  const size_t nameLength = first[2];
  // The first test must come first: it ensures that the subtraction in the second cannot wrap
  // around. Comparing this way also avoids a sum that a huge stored length could overflow.
  if (nameLength > size - 12 || size - 12 - nameLength < 12)
    return nullptr;
  const uint8_t* p = data + 12;
  std::copy(first, first + 3, header.Values1);
  // The stored length counts the terminating zero; a name stops at an earlier zero too.
  const auto* name = reinterpret_cast<const char*>(p);
  const size_t textLength = nameLength == 0 ? 0 : strnlen(name, nameLength - 1);
  header.ClassName.assign(name, textLength);
  p += nameLength;
  for (int i = 0; i < 3; ++i)
    header.Values2[i] = ReadLE32(p + 4 * i);
  return p + 12;
}

void WPWriteOLEHead(const TWPRTFOLEHeader& header, TStream& stream)
{
  WriteLE32(stream, header.Values1[0]);
  WriteLE32(stream, header.Values1[1]);
  // The length is taken from ClassName, not from Values1[2], so a changed name stays consistent
  // with its length. "Package" is stored with length 8, its terminating zero included.
  WriteLE32(stream, static_cast<uint32_t>(header.ClassName.size() + 1));
  stream.WriteBuffer(header.ClassName.c_str(), static_cast<int64_t>(header.ClassName.size() + 1));
  for (uint32_t value : header.Values2)
    WriteLE32(stream, value);
}

// ---------------------------------------------------------------------------------------------
// Attributes and colours

void AttribCopy(TAttr* dest, int destPos, const TAttr* source, int sourcePos, int count)
{
  if (!dest || !source || count <= 0)
    return;
  // memmove allows both ranges to overlap, as when attributes shift within one array. Positions
  // and count are in elements, and the caller must keep both ranges inside their arrays.
  std::memmove(static_cast<void*>(dest + destPos), source + sourcePos, sizeof(TAttr) * static_cast<size_t>(count));
}

AnsiString WPColorToString(TColor color)
{
  // The first entry with this exact value wins; only unnamed colours are resolved to RGB and
  // written as # with red, green and blue in that order.
  for (const TWPStyleColors& named : WPSSStyleColors)
    if (named.Color == color)
      return named.Name;
  static const char digits[] = "0123456789abcdef";
  const int32_t rgb = ColorToRGB(color);
  AnsiString text = "#";
  for (uint8_t part : {GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)}) {
    text += digits[part >> 4];
    text += digits[part & 15];
  }
  return text;
}

namespace {

// The value of two hexadecimal digits; -1 when either is none.
int HexPair(std::string_view text, size_t at)
{
  // The caller must make sure that at + 1 is still inside the text.
  const auto a = static_cast<uint8_t>(text[at]);
  const auto b = static_cast<uint8_t>(text[at + 1]);
  if (!FWPT_IsHexChar[a] || !FWPT_IsHexChar[b])
    return -1;
  return FWPT_HexCharValueHI[a] | FWPT_HexCharValue[b];
}

}  // namespace

// Tries the "cl" identifiers, then the style colour names without regard to case, then the numeric
// forms. Whatever cannot be read gives clNone, so callers see no exception for a misspelt
// identifier.
TColor WPStringToColor(std::string_view text)
{
  if (text.empty())
    return clNone;
  // Text with this lower-case prefix is settled here and never reaches the style colour names.
  if (text.size() > 2 && text.substr(0, 2) == "cl") {
    try {
      return StringToColor(text);
    } catch (const EConvertError&) {
      return clNone;
    }
  }
  for (const TWPStyleColors& named : WPSSStyleColors)
    if (SameText(named.Name, text))
      return named.Color;
  if (text[0] == '#' && text.size() == 7) {
    const int r = HexPair(text, 1), g = HexPair(text, 3), b = HexPair(text, 5);
    if (r < 0 || g < 0 || b < 0)
      return clNone;
    // Red ends up in the lowest byte: "#FF8000" gives 255 | 128 << 8 = 0x0080FF.
    return static_cast<TColor>(r | g << 8 | b << 16);
  }
  if ((text[0] == '#' || text[0] == '$') && text.size() == 9) {
    // The nine-character form holds blue before red, the reverse of the short one: "$00FF0000" is
    // pure blue. The leading pair must be valid digits but does not enter the result.
    const int high = HexPair(text, 1), b = HexPair(text, 3), g = HexPair(text, 5), r = HexPair(text, 7);
    if (high < 0 || r < 0 || g < 0 || b < 0)
      return clNone;
    return static_cast<TColor>(r | g << 8 | b << 16);
  }
  return clNone;
}

// Returns one bit for each kind of difference, 0 when none of the compared values differ. Bold and
// size differing together give 1 | 0x10 = 0x11.
int WPCompareCharAttr(const TAttr& a, const TAttr& b)
{
  int result = 0;
  if (a.Style.Contains(afsBold) != b.Style.Contains(afsBold))
    result |= 1;
  if (a.Style.Contains(afsItalic) != b.Style.Contains(afsItalic))
    result |= 2;
  if (a.Style.Contains(afsUnderline) != b.Style.Contains(afsUnderline))
    result |= 4;
  if (a.Font != b.Font)
    result |= 8;
  if (a.Size != b.Size)
    result |= 0x10;
  if (a.Color != b.Color)
    result |= 0x20;
  if (a.Background != b.Background)
    result |= 0x40;
  return result;
}

// Returns a bit mask of differences; borders and all switch on further groups of bits. Both
// paragraphs are taken by non-const reference because the comparison may change them.
int WPCompareParAttr(TParagraph& p1, TParagraph& p2, bool borders, bool all)
{
  // A shading of 0 stands for 100 here, so 0 and 100 compare equal. The replaced value stays in
  // the paragraph after the call.
  if (p1.Shading == 0)
    p1.Shading = 100;
  if (p2.Shading == 0)
    p2.Shading = 100;
  int result = 0;
  // Both spacings share one bit. The space after is left out when p1 is a table paragraph.
  if (p1.SpaceBefore != p2.SpaceBefore || (!p1.Prop.Contains(paprIsTable) && p1.SpaceAfter != p2.SpaceAfter))
    result |= 8;
  if (p1.IndentLeft != p2.IndentLeft)
    result |= 1;
  if (p1.IndentFirst != p2.IndentFirst)
    result |= 4;
  if (p1.IndentRight != p2.IndentRight)
    result |= 2;
  if (p1.SpaceBetween != p2.SpaceBetween)
    result |= 0x20;
  if (p1.Prop.Contains(paprMultSpacing) && !p2.Prop.Contains(paprMultSpacing))
    result |= 0x10;
  if (p1.Align != p2.Align)
    result |= 0x400;
  if (p1.Color != p2.Color || p1.Shading != p2.Shading)
    result |= 0x1800;
  if (borders) {
    if (p1.Border.Lines != p2.Border.Lines)
      result |= 0x80;
    if (p1.Border.Width != p2.Border.Width)
      result |= 0x100;
    if (p1.Border.Colors[0] != p2.Border.Colors[0])
      result |= 0x200;
  }
  if (all) {
    if (p1.TabBits != p2.TabBits)
      result |= 0x2000;
    if (p1.NumberStyle != p2.NumberStyle)
      result |= 0x4000;
    if (p1.NumberLevel != p2.NumberLevel)
      result |= 0x8000;
    if (p1.Border.Spacing != p2.Border.Spacing)
      result |= 0x20000;
    if (p1.Prop.Contains(paprIsOutline) != p2.Prop.Contains(paprIsOutline))
      result |= 0x10000;
    if (p1.Prop.Contains(paprKeep) != p2.Prop.Contains(paprKeep))
      result |= 0x40000;
    if (p1.Prop.Contains(paprKeepN) != p2.Prop.Contains(paprKeepN))
      result |= 0x80000;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Classes and paper sizes

void WPRegisterClass(TClass cls)
{
  // A name that is already registered is left as it is, so repeated calls do no harm.
  if (cls && !GetClass(cls->ClassName()))
    RegisterClass(cls);
}

void WPRegisterClasses(const TClass* classes, int lastIndex)
{
  // lastIndex is the index of the final entry, not a count; -1 registers nothing.
  for (int i = 0; i <= lastIndex; ++i)
    WPRegisterClass(classes[i]);
}

// Returns the paper's ID and sets index to its entry, or to wp_Custom when nothing fits. Width is
// compared with width and height with height; the sides are not swapped.
int WPMatchPaperSize(int width, int height, int& index)
{
  const int a4Height = WPCentimeterToTwips(29.7);
  const int nearA4 = WPCentimeterToTwips(29.6);
  // 29.6 cm lies about 57 twips below 29.7 cm, outside the tolerance of 29 used below, so such a
  // side is first raised to the full A4 length.
  if (std::abs(width - nearA4) <= 10)
    width = a4Height;
  if (std::abs(height - nearA4) <= 10)
    height = a4Height;
  // The search runs downwards, so of two entries within tolerance the one with the higher index
  // wins.
  for (int i = wp_DinA6; i >= wp_Letter; --i) {
    const TWPPageDef& def = WPPageSettings[static_cast<size_t>(i)];
    const int w = def.Centimeter ? WPCentimeterToTwips(def.Width) : WPInchToTwips(def.Width);
    const int h = def.Centimeter ? WPCentimeterToTwips(def.Height) : WPInchToTwips(def.Height);
    if (std::abs(w - width) <= 29 && std::abs(h - height) <= 29) {
      index = i;
      return def.PaperID;
    }
  }
  index = wp_Custom;
  return WPPageSettings[wp_Custom].PaperID;
}

}  // namespace ampwise

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Shared printer information context

TWPTPrinter WPTPrinter;

namespace {

// Returns the owning pointer by reference so that opening and closing a printer can replace the
// canvas. The first use creates it at screen resolution.
std::unique_ptr<TMeasureCanvas>& SharedCanvas()
{
  static std::unique_ptr<TMeasureCanvas> canvas = std::make_unique<TMeasureCanvas>(EngineScreenPixelsPerInch);
  return canvas;
}

}  // namespace

// Don't hold the reference across WPPrinterOpenName or WPPrinterClose; both may destroy the canvas
// behind it.
TCanvas& WPPrinterCanvas()
{
  return *SharedCanvas();
}

void WPPrinterClose()
{
  // Without an opened printer the canvas already has screen resolution and can stay.
  if (!FWPPrinterCanvasHasHandle)
    return;
  SharedCanvas() = std::make_unique<TMeasureCanvas>(EngineScreenPixelsPerInch);
  FWPPrinterCanvasHasHandle = false;
  WPPrinterName.clear();
  WPPrinterHDC = 0;
}

// Closes the current printer, picks a device and builds a measuring canvas at its resolution. If a
// later step gives up, the canvas stays at screen resolution.
void WPPrinterOpenName(const AnsiString& name)
{
  try {
    TPrinterBackend& backend = PrinterBackend();
    const std::vector<AnsiString> printers = backend.Printers();
    FNoPrinterInstalled = printers.empty();
    if (FNoPrinterInstalled)
      return;
    WPPrinterClose();
    if (SameText(name, "none"))
      return;
    // An empty or unknown name leaves WPTPrinter alone, so an earlier choice remains in force.
    for (size_t i = 0; i < printers.size(); ++i)
      if (!name.empty() && SameText(printers[i], name)) {
        WPTPrinter.Name = printers[i];
        WPTPrinter.Index = static_cast<int>(i);
      }
    // The device is the printer; driver and port stay empty. Without a chosen printer it is the
    // default one, and without a default the one the process's printer object prints on.
    AnsiString device = WPTPrinter.Name.empty() ? backend.DefaultPrinter() : WPTPrinter.Name;
    if (device.empty()) {
      AnsiString driver, port;
      TDevMode* current = nullptr;
      Printer().GetPrinter(device, driver, port, current);
    }
    if (device.empty()) {
      FNoPrinterInstalled = true;
      return;
    }
    TDevMode devMode;
    TDeviceMetrics metrics;
    if (!backend.DefaultDevMode(device, devMode) || !backend.Metrics(device, devMode, metrics)) {
      WPPrinterHDC = 0;
      return;
    }
    PrinterCanvasPX = metrics.LogPixelsX;
    PrinterCanvasPY = metrics.LogPixelsY;
    if (metrics.CharacterStream)
      return;  // a character-stream device is not kept
    // The handle is only a marker: 0 means none, so the index is moved up by one and printer 2
    // gives 3. A negative index counts as 0.
    WPPrinterHDC = 1 + static_cast<intptr_t>(std::max(WPTPrinter.Index, 0));
    WPPrinterName = device;
    SharedCanvas() = std::make_unique<TMeasureCanvas>(metrics.LogPixelsX);
    FWPPrinterCanvasHasHandle = true;
  } catch (const std::exception&) {
    FNoPrinterInstalled = true;
  }
}

}  // namespace ampwise
