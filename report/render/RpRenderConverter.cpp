// TRPConverter: plays page snapshot streams into a renderer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "platform/core/CodePage.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/PictureSupport.h"
#include "report/output/RpSnapshotFormat.h"
#include "report/render/RpRender.h"

namespace ampwise {

namespace {

// Links a value record may follow to reach its value; written streams need two.
constexpr int MaxValueLinks = 8;
// Codes replaced in one string; codes left after that are removed.
constexpr int MaxCodeReplacements = 1024;
// The resolution texts are measured at.
constexpr int MeasureResolution = 1248;
// Longest font name kept in the font record.
constexpr size_t MaxFontNameLength = 60;

// For streams whose bytes are there but contradict each other, such as negative sizes, bad links
// or enum values out of range. Missing bytes go to PastTheEnd, so callers can tell a damaged file
// from a short one by the exception class.
[[noreturn]] void InvalidData() { RaiseReportError(Translate("Invalid data found in report file.")); }

[[noreturn]] void PastTheEnd() { throw EReadError("Stream read error"); }

// Reads a stream through a buffer; every read checks what remains and raises EReadError instead of
// reading past the end.
class TBufferedReader {
public:
  // The size is taken once here and a negative one counts as 0. The bounds checks use this value,
  // so bytes appended to the stream later are not seen.
  explicit TBufferedReader(TStream& stream) : FStream(stream), FSize(std::max<int64_t>(stream.Size(), 0))
  {
    FBufferStart = std::clamp<int64_t>(stream.Position(), 0, FSize);
  }

  // The logical position, which is usually behind the position of the underlying stream, because
  // Fill has read ahead of what was consumed.
  int64_t Position() const { return FBufferStart + static_cast<int64_t>(FIndex); }
  int64_t Size() const { return FSize; }
  int64_t Remaining() const { return FSize - Position(); }

  void Seek(int64_t position)
  {
    if (position < 0 || position > FSize)
      PastTheEnd();
    // A target inside the buffered bytes just moves the index, so short jumps back, like the 4
    // bytes in DrawnGraphic, cost no stream access. The position right after the last buffered
    // byte counts as inside; the next read then refills from there.
    if (position >= FBufferStart && position <= FBufferStart + static_cast<int64_t>(FLength)) {
      FIndex = static_cast<size_t>(position - FBufferStart);
      return;
    }
    FBufferStart = position;
    FIndex = 0;
    FLength = 0;
  }

  // Requires `count` more bytes; EReadError when fewer remain.
  void Need(int64_t count) const
  {
    // The negative test matters because counts come from signed fields of the stream; without it a
    // negative count would pass the comparison with Remaining.
    if (count < 0 || count > Remaining())
      PastTheEnd();
  }

  void Read(void* buffer, size_t count)
  {
    // Checked before anything is copied, so a read that cannot be satisfied fails without
    // consuming part of the data.
    Need(static_cast<int64_t>(count));
    auto* out = static_cast<char*>(buffer);
    // Copies buffer by buffer when the request is larger than what is buffered: 100,000 bytes from
    // an empty buffer take 65,536 and then 34,464 when the stream delivers full reads. A short
    // read by the stream just means another round.
    while (count > 0) {
      if (FIndex == FLength)
        Fill();
      size_t part = std::min(count, FLength - FIndex);
      std::memcpy(out, FBuffer.data() + FIndex, part);
      FIndex += part;
      out += part;
      count -= part;
    }
  }

  void Skip(int64_t count)
  {
    Need(count);
    Seek(Position() + count);
  }

  uint8_t U8()
  {
    if (FIndex < FLength)
      return static_cast<uint8_t>(FBuffer[FIndex++]);
    uint8_t value;
    Read(&value, 1);
    return value;
  }
  int16_t I16()
  {
    // Assembled byte by byte as little-endian, so the result does not depend on the machine: 2C 01
    // gives 300 and FF FF gives -1.
    uint8_t b[2];
    Read(b, 2);
    return static_cast<int16_t>(b[0] | (b[1] << 8));
  }
  int32_t I32()
  {
    uint8_t b[4];
    Read(b, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
  }
  double Single()
  {
    // Takes the four bytes as the bit pattern of a 32-bit float and widens it. The bits are copied
    // because reading them through a float pointer would be undefined behaviour. NaN and infinity
    // pass through unchanged.
    uint32_t bits = static_cast<uint32_t>(I32());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  AnsiString Bytes(int64_t count)
  {
    // Must come before the string is allocated: a damaged count is then refused by comparing it
    // with the file's size, not by trying to reserve that much memory.
    Need(count);
    AnsiString text(static_cast<size_t>(count), '\0');
    Read(text.data(), text.size());
    return text;
  }

  // Positions the underlying stream where this reader stands (before handing it to someone else).
  TStream& Sync()
  {
    // The stream itself stands wherever the last Fill left it, so it has to be moved back. The
    // buffer is dropped as well. This reader does not follow what the receiver consumes, so the
    // caller must Seek to a known position afterwards, as the ndrPrintDataStream case does.
    FStream.Seek(Position(), TSeekOrigin::soBeginning);
    FBufferStart = Position();
    FIndex = 0;
    FLength = 0;
    return FStream;
  }

private:
  void Fill()
  {
    // Called when the buffered bytes are used up. The start moves on by the consumed count before
    // the index is cleared; in the other order Position would jump back.
    FBufferStart += static_cast<int64_t>(FIndex);
    FIndex = 0;
    FLength = 0;
    if (FBuffer.empty())
      FBuffer.resize(64 * 1024);
    // Sought on each refill, because whoever got the stream from Sync may have left it somewhere
    // else.
    FStream.Seek(FBufferStart, TSeekOrigin::soBeginning);
    int64_t want = std::min<int64_t>(static_cast<int64_t>(FBuffer.size()), FSize - FBufferStart);
    int64_t got = want > 0 ? FStream.Read(FBuffer.data(), want) : 0;
    // The stream delivered nothing although its size promised more. Raising here also keeps the
    // loop in Read from spinning on an empty buffer.
    if (got <= 0)
      PastTheEnd();
    FLength = static_cast<size_t>(got);
  }

  TStream& FStream;
  int64_t FSize;
  int64_t FBufferStart = 0;
  std::vector<char> FBuffer;
  size_t FIndex = 0;
  size_t FLength = 0;
};

// One piece of a page selection.
struct TSelectionPiece {
  enum Kind { Even, Odd, All, None, Range } PieceKind = None;
  // Both ends are inclusive and are looked at for Range pieces alone. The defaults describe "page
  // 1 to the end", so an open range needs to set just From.
  int64_t From = 1;
  int64_t To = INT64_MAX;
};

// Reads the selection character by character, as the report's own page test does: a "-" ends the
// range start (empty: page 1), so "1-3-5" is pages 3 to 5 and "1--3" pages 1 to 3; an empty piece
// after a "-" runs to the last page. Every piece is checked, so a bad one raises EConvertError
// before any page plays.
std::vector<TSelectionPiece> ParseSelection(const AnsiString& selection)
{
  std::vector<TSelectionPiece> pieces;
  AnsiString token;
  // -1 stands for "no '-' read in this piece". It is set back after each comma, so a range start
  // cannot leak into the next piece.
  int64_t rangeStart = -1;
  // Runs one step past the text and supplies a comma there, so the last piece is closed by the
  // same code as the others. An empty selection therefore gives one piece of kind None, which
  // matches no page.
  for (size_t i = 0; i <= selection.size(); ++i) {
    const char c = i < selection.size() ? selection[i] : ',';
    if (c == '-') {
      rangeStart = token.empty() ? 1 : StrToInt(token);
      token.clear();
      continue;
    }
    if (c != ',') {
      token += c;
      continue;
    }
    const AnsiString upper = UpperCase(token);
    TSelectionPiece p;
    if (upper.empty()) {
      // An empty token after a '-' keeps To at its maximum: "4-" becomes page 4 to the end.
      // Without a '-', as between the commas of "1,,3", the piece stays None.
      if (rangeStart != -1) {
        p.PieceKind = TSelectionPiece::Range;
        p.From = rangeStart;
      }
    } else if (upper == "E" || upper == "EVEN") {
      // The keywords take no notice of a range start, so "3-E" selects the even pages from the
      // first one on.
      p.PieceKind = TSelectionPiece::Even;
    } else if (upper == "O" || upper == "ODD") {
      p.PieceKind = TSelectionPiece::Odd;
    } else if (upper == "A" || upper == "ALL") {
      p.PieceKind = TSelectionPiece::All;
    } else if (upper != "R") {
      // A lone number is a range of one page: "7" gives 7 to 7. A reversed range such as "5-3" is
      // accepted but matches nothing, since no page is both at least 5 and at most 3. The letter R
      // alone is left as None.
      p.PieceKind = TSelectionPiece::Range;
      p.To = StrToInt(token);
      p.From = rangeStart != -1 ? rangeStart : p.To;
    }
    pieces.push_back(p);
    rangeStart = -1;
    token.clear();
  }
  return pieces;
}

bool InSelection(const std::vector<TSelectionPiece>& pieces, int64_t page)
{
  // The pieces are alternatives and the first match decides, so a page named twice still counts
  // once and the order of the pieces has no influence.
  for (const TSelectionPiece& p : pieces) {
    switch (p.PieceKind) {
    case TSelectionPiece::Even:
      if (page % 2 == 0)
        return true;
      break;
    case TSelectionPiece::Odd:
      if (page % 2 != 0)
        return true;
      break;
    case TSelectionPiece::All:
      return true;
    case TSelectionPiece::None:
      break;
    case TSelectionPiece::Range:
      if (page >= p.From && page <= p.To)
        return true;
      break;
    }
  }
  return false;
}

// A text split into its formatting run (with its bytes 1 and 4) and the plain text after it.
struct TSegment {
  AnsiString Run;
  AnsiString Text;
};

// Example: "ab", then the run 1 B1 4, then "cd" gives two segments, one with an empty Run and Text
// "ab", one with that run and Text "cd". A run without its closing byte takes the rest of the
// text. Each round consumes at least one byte, and an empty text gives no segments. Run and Text
// joined in order give back the input.
std::vector<TSegment> SplitSegments(const AnsiString& text)
{
  std::vector<TSegment> segments;
  size_t i = 0;
  while (i < text.size()) {
    TSegment segment;
    if (text[i] == NDRRunOpen) {
      size_t close = text.find(NDRRunClose, i + 1);
      size_t end = close == AnsiString::npos ? text.size() : close + 1;
      segment.Run = text.substr(i, end - i);
      i = end;
    }
    size_t next = text.find(NDRRunOpen, i);
    size_t end = next == AnsiString::npos ? text.size() : next;
    segment.Text = text.substr(i, end - i);
    i = end;
    segments.push_back(std::move(segment));
  }
  return segments;
}

}  // namespace

bool SelectionHasPage(const AnsiString& selection, int64_t pageCount)
{
  // Parsed once before the loop, so a malformed selection raises even when pageCount is 0.
  const std::vector<TSelectionPiece> pieces = ParseSelection(selection);
  for (int64_t page = 1; page <= pageCount; ++page)
    if (InSelection(pieces, page))
      return true;
  return false;
}

// The working state behind TRPConverter. Results that renderers may ask for, like the page number
// or the font record, are kept in Owner; what concerns reading and decoding stays here. The
// records change both while they play, so the order of playing decides what a later record sees.
struct TRPConverter::Impl {
  // Runs while the owner is still being constructed, so it may store the reference to the owner
  // but not use its fonts, brush or pen.
  Impl(TRPConverter& owner, TStream& stream, TRPRender& render)
      : Owner(owner), Reader(stream), Render(render), Measure(MeasureResolution)
  {
  }

  TRPConverter& Owner;
  TBufferedReader Reader;
  TRPRender& Render;
  TMeasureCanvas Measure;
  // Filled by ndrVariable records as pages play. A text sees the value set by the last such record
  // played before it; records on pages that a selection leaves out have no effect.
  std::map<AnsiString, AnsiString> Variables;  // by upper-case name
  // Owns the pattern bitmap set on Owner.FBrush. The brush must be given another bitmap or nullptr
  // before this one is freed.
  std::unique_ptr<TBitmap> BrushBitmap;
  // Set by CreateGraphic from the kind byte and read by GraphicBytes and DrawnGraphic. It tells
  // whether the data follows or an offset to it, so it is valid just for the graphic whose kind
  // was read last.
  bool GraphicReference = false;
  // Decoded graphics that records refer to, by the offset of their data and their class.
  static constexpr size_t MaxCachedGraphics = 8;
  // The class is part of the key because two records may name the same offset with different
  // kinds, and an object of the wrong class must not be handed out.
  std::map<std::pair<int64_t, AnsiString>, std::shared_ptr<TGraphic>> GraphicCache;
  bool FontUpdating = false;  // suppresses the font's change event while a record applies
  int64_t FirstPageOffset = 0;

  int Version() const { return Owner.Version; }

  // ---- Primitives ----

  AnsiString RawString()
  {
    // Short strings have a one-byte length. In newer versions a first byte at or above
    // NDRShortLengthLimit is the high part of a two-byte length: with a first byte of limit + 2
    // and a second of 10 the string has 2 * 256 + 10 = 522 bytes.
    size_t length = Reader.U8();
    if (Version() >= NDRVersionTwoByteLengths && length >= NDRShortLengthLimit)
      length = (length - NDRShortLengthLimit) * 256 + Reader.U8();
    return Reader.Bytes(static_cast<int64_t>(length));
  }

  AnsiString String() { return Resolve(RawString()); }

  TRect DeviceRect()
  {
    double x1 = Reader.Single(), y1 = Reader.Single(), x2 = Reader.Single(), y2 = Reader.Single();
    return Rect(Render.XToDevice(x1), Render.YToDevice(y1), Render.XToDevice(x2), Render.YToDevice(y2));
  }

  void ReadFloats(double* values, int count)
  {
    for (int i = 0; i < count; ++i)
      values[i] = Reader.Single();
  }

  // Asked after a record's fields are read, not before: records carry no length of their own, so
  // skipping the reads would leave the reader in the middle of a record.
  bool Valid() { return !Render.GetOutputInvalid(); }

  // ---- Codes ----

  AnsiString MacroText(int id)
  {
    // Generate sets this once per run, so date and time macros show the same moment on all pages
    // even when playing takes long.
    const TDateTime date = Owner.ReportDate;
    switch (id) {
    case 0: return FormatDateTime("ddddd", date);
    case 1: return FormatDateTime("dddddd", date);
    case 2: return FormatDateTime("mm/dd/yy", date);
    case 3: return FormatDateTime("dd/mm/yy", date);
    case 4: return FormatDateTime("t", date);
    case 5: return FormatDateTime("tt", date);
    case 6: return FormatDateTime("hh:nn ampm", date);
    case 7: return FormatDateTime("hh:nn", date);
    case 8: return IntToStr(Owner.HeaderFirstPage);
    case 9: return IntToStr(Owner.HeaderLastPage);
    case 10: return IntToStr(Owner.PageCount);
    case 11: return IntToStr(Owner.CurrentPage);
    case 13: return Owner.GetDeviceName();
    case 14: return Owner.GetDriverName();
    case 15: return Owner.GetPort();
    default:
      // Ids 16 to 35 map to entries 0 to 19 of the renderer's macro list. An id past the end of
      // the list, or one with no case here, gives an empty text, so its code simply disappears.
      if (id >= 16 && id <= 35 && id - 16 < Render.MacroData().Count())
        return Render.MacroData().Strings(id - 16);
      return {};
    }
  }

  // Replaces macro and variable codes, also those inside replacements, left to right. A malformed
  // code loses its six marker bytes. At most MaxCodeReplacements codes are replaced; codes found
  // after that are removed, so a value that holds its own code cannot grow without end.
  AnsiString Resolve(AnsiString text)
  {
    // Most cheaply decided case: without the first byte of the prefix there can be no code, and
    // the text is handed back without the scan below.
    if (text.find(NDRCodePrefix[0]) == AnsiString::npos)
      return text;
    // One text being scanned and how far. A replacement is pushed on top of the text that held its
    // code, so it is scanned to its end first and the outer text then goes on after the code. An
    // explicit stack keeps deep nesting off the call stack.
    struct Frame {
      AnsiString Text;
      size_t Position = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({std::move(text), 0});
    AnsiString out;
    int replaced = 0;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      size_t code = frame.Text.find(NDRCodePrefix, frame.Position);
      if (code == AnsiString::npos) {
        out.append(frame.Text, frame.Position, AnsiString::npos);
        stack.pop_back();
        continue;
      }
      out.append(frame.Text, frame.Position, code - frame.Position);
      const std::string_view rest = std::string_view(frame.Text).substr(code);
      const size_t marker = NDRMacroPrefix.size();
      AnsiString replacement;
      bool wellFormed = false;
      // The size is tested before the two digits are looked at, so a marker cut off at the end of
      // the text is not read beyond it. Such a marker falls through to the malformed branch.
      if (rest.starts_with(NDRMacroPrefix) && rest.size() >= NDRMacroCodeLength &&
          std::isdigit(static_cast<unsigned char>(rest[marker])) &&
          std::isdigit(static_cast<unsigned char>(rest[marker + 1]))) {
        wellFormed = true;
        frame.Position = code + NDRMacroCodeLength;
        if (replaced < MaxCodeReplacements)
          replacement = MacroText((rest[marker] - '0') * 10 + (rest[marker + 1] - '0'));
      } else if (rest.starts_with(NDRVariablePrefix)) {
        wellFormed = true;
        size_t nameStart = NDRVariablePrefix.size();
        size_t nameEnd = rest.find(NDRVariableEnd, nameStart);
        std::string_view name = rest.substr(nameStart, nameEnd == std::string_view::npos ? std::string_view::npos
                                                                                         : nameEnd - nameStart);
        // Without an end mark the name runs to the end of the text and the whole remainder is
        // consumed.
        frame.Position = code + (nameEnd == std::string_view::npos ? rest.size() : nameEnd + 1);
        if (replaced < MaxCodeReplacements)
          replacement = Owner.VariableValue(AnsiString(name));
      } else if (rest.starts_with(NDRMacroPrefix) || rest.starts_with(NDRVariablePrefix.substr(0, marker))) {
        frame.Position = code + marker;  // malformed: the marker goes, the rest stays
      } else {
        out += frame.Text[code];  // not a code
        // Moving on by one byte guarantees progress and lets a real code that starts right after
        // this byte still be found.
        frame.Position = code + 1;
      }
      // Codes with an empty replacement count too. A variable whose value is "x" followed by its
      // own code yields 1024 times "x"; the next code is consumed without a replacement and the
      // scan ends.
      if (wellFormed && replaced < MaxCodeReplacements) {
        ++replaced;
        // This may move the frames in memory, so neither frame nor rest may be used after it. That
        // is why Position was advanced beforehand.
        if (!replacement.empty())
          stack.push_back({std::move(replacement), 0});
      }
    }
    return out;
  }

  // ---- Headers ----

  void ReadFileHeader()
  {
    // The header is at the start of the stream, wherever the stream stood when the converter was
    // made. The reads below follow the field order of the format, so none may be moved or left
    // out.
    Reader.Seek(0);
    // Two of the codes imply their version; the third is followed by a version number. The version
    // must be known before the first String, because it decides how string lengths are stored.
    uint8_t code = Reader.U8();
    if (code == NDRHeaderCode1101)
      Owner.Version = 1101;
    else if (code == NDRHeaderCode2009)
      Owner.Version = 2009;
    else if (code == NDRHeaderCode)
      Owner.Version = Reader.I16();
    else
      RaiseReportError(Format(Translate("Unexpected header code [%d] found in report file."), {int64_t{code}}));
    if (Version() >= NDRVersionTitle)
      Owner.Title = String();
    Owner.CurrentPage = 1;
    if (Version() >= NDRVersionInt32Counts) {
      Owner.PageCount = Reader.I32();
      Owner.HeaderFirstPage = Reader.I32();
      Owner.HeaderLastPage = Reader.I32();
    } else {
      Owner.PageCount = Reader.I16();
      Owner.HeaderFirstPage = Reader.I16();
      Owner.HeaderLastPage = Reader.I16();
    }
    Owner.PageWidth = Reader.Single();
    Owner.PageHeight = Reader.Single();
    Owner.LeftWaste = Reader.Single();
    Owner.RightWaste = Reader.Single();
    Owner.TopWaste = Reader.Single();
    Owner.BottomWaste = Reader.Single();
    Owner.Orientation = Reader.U8();
    if (Version() >= NDRVersionPageSize) {
      Owner.PaperBin = Reader.I16();
      Render.SelectBinNumber(Owner.PaperBin);
      Owner.Collate = Reader.U8();
      Owner.Duplex = Reader.U8();
    }
    Owner.Copies = Reader.I16();
    Owner.PaperSize = Reader.I16();
    Owner.PaperWidth = Reader.I16();
    Owner.PaperLength = Reader.I16();
    Owner.OutputName = String();
    FirstPageOffset = Reader.Position();
    // Together with CurrentPage = 1 this states that page 1 begins here, which GoToPage takes as
    // its starting point before any page header has been read.
    Owner.PageHeaderOffset = FirstPageOffset;
    // Every page takes at least one byte, so a larger count is damage.
    if (Owner.PageCount < 0 || Owner.PageCount > Reader.Size() - FirstPageOffset)
      InvalidData();
  }

  // Reads the page header at the current position and makes it the current page.
  void ReadPageHeader()
  {
    // Kept for the link checks and for PageHeaderOffset, since the reader moves on with each
    // field.
    const int64_t offset = Reader.Position();
    if (Reader.U8() != ndrPageHeader)
      throw Exception("Unexpected code found in report file.");
    int32_t previous = Reader.I32();
    int32_t next = Reader.I32();
    int32_t number = Version() >= NDRVersionInt32Counts ? Reader.I32() : Reader.I16();
    if (Version() < NDRVersionPageSize) {
      // Older streams have one extra byte in this place and no page size, so the renderer's page
      // size is left as it is.
      Owner.PageExtra = Reader.U8();
    } else {
      double width = Reader.Single();
      double height = Reader.Single();
      Render.PageWidth = width;
      Render.PageHeight = height;
    }
    // Links must point backwards for the previous page and forwards for the next one. A walk in
    // one direction therefore cannot run in a circle. Zero or a negative value means there is no
    // such page.
    if ((previous > 0 && previous >= offset) || (next > 0 && next <= offset))
      InvalidData();
    // The writer numbers the pages it stores 1 to the header's count; a number outside, or a link
    // beyond the last counted page, is damage.
    if (number < 1 || number > Owner.PageCount || (number == Owner.PageCount && next > 0) ||
        (number == 1 && previous > 0))
      InvalidData();
    // Stored after the checks have passed, so a damaged header does not replace the position of
    // the last good page.
    Owner.PageHeaderOffset = offset;
    Owner.PreviousPageOffset = previous;
    Owner.NextPageOffset = next;
    Owner.CurrentPage = number;
  }

  // Walks the page links to page `page` and leaves the stream at the header reached: page `page`,
  // or the first or last page in the walk's direction. Returns whether the page was reached.
  bool GoToPage(int64_t page)
  {
    // The reader may stand anywhere, for instance behind a page just played; the walk starts from
    // the header of the current page. If that is the wanted page, nothing needs to be read.
    Reader.Seek(Owner.PageHeaderOffset);
    if (page == Owner.CurrentPage)
      return true;
    // Read again to have its links: after the file header just the page's offset is known, not its
    // neighbours.
    ReadPageHeader();
    const bool forward = page > Owner.CurrentPage;
    while (Owner.CurrentPage != page) {
      if (forward ? Owner.CurrentPage > page : Owner.CurrentPage < page)
        break;  // passed over a missing page
      int32_t link = forward ? Owner.NextPageOffset : Owner.PreviousPageOffset;
      // End of the chain: the first or last page is current and stays so. Asking for page 12 of a
      // 10-page stream ends at page 10 and returns false.
      if (link <= 0)
        break;
      const int32_t number = Owner.CurrentPage;
      Reader.Seek(link);
      ReadPageHeader();
      // Linked pages must be numbered without gaps. Together with the check of the link's
      // direction this bounds the walk by the page count.
      if (Owner.CurrentPage != (forward ? number + 1 : number - 1))
        InvalidData();
    }
    // Back to the start of the header, because PlayPage reads the header itself.
    Reader.Seek(Owner.PageHeaderOffset);
    return Owner.CurrentPage == page;
  }

  // Plays the page at the current position; `expected` > 0 is the number it must have (the page
  // after the one played last).
  void PlayPage(int64_t expected = 0)
  {
    ReadPageHeader();
    if (expected > 0 && Owner.CurrentPage != expected)
      InvalidData();
    // Follows the page header, so the renderer already has the size of this page when it begins
    // it.
    Render.PageBegin();
    // What a picture on this page may cost is bounded by what the renderer can show of it there.
    const TPicturePixelLimit pictureLimit(PagePicturePixels(Render.PageWidth, Render.PageHeight, Render.PictureDPI()));
    // The end code is the regular way out. A stream that stops before it raises EReadError from
    // U8, and PageEnd is then not called.
    for (;;) {
      uint8_t code = Reader.U8();
      if (code == ndrEndPage)
        break;
      Dispatch(code);
    }
    Render.PageEnd();
  }

  // ---- Graphics ----

  // Reads the bytes of the graphic whose kind was just read; nothing is kept for `keep` false.
  AnsiString GraphicBytes(bool keep)
  {
    AnsiString bytes;
    if (GraphicReference) {
      int32_t offset = Reader.I32();
      // In both branches this is the offset of the size field, so a graphic and a later record
      // that refers to it report the same value.
      Owner.GraphicOffset = offset;
      // The subtraction leaves room for the 4-byte size that is read at the offset.
      if (offset < 0 || offset > Reader.Size() - 4)
        PastTheEnd();
      // The position after the reference. Coming back here lets the rest of the record be read as
      // if the data had been stored in place.
      const int64_t back = Reader.Position();
      Reader.Seek(offset);
      int32_t size = Reader.I32();
      if (size < 0)
        InvalidData();
      // Checked even when the bytes are not wanted, so a damaged size is found whether or not the
      // renderer draws pictures.
      Reader.Need(size);
      if (keep)
        bytes = Reader.Bytes(size);
      Reader.Seek(back);
    } else {
      Owner.GraphicOffset = Reader.Position();
      int32_t size = Reader.I32();
      if (size < 0)
        InvalidData();
      Reader.Need(size);
      if (keep)
        bytes = Reader.Bytes(size);
      else
        Reader.Skip(size);
    }
    return bytes;
  }

  // A freshly decoded graphic that belongs to the caller. The brush records use this and not the
  // cache, because they keep the bitmap in BrushBitmap beyond the record.
  std::unique_ptr<TGraphic> Graphic()
  {
    std::unique_ptr<TGraphic> graphic = Owner.CreateGraphic();
    Owner.ReadGraphic(graphic.get());
    return graphic;
  }

  // A graphic to draw: one that refers to an earlier record is decoded once per stream and shared
  // by every record that refers to it (a logo on every page).
  std::shared_ptr<TGraphic> DrawnGraphic()
  {
    std::unique_ptr<TGraphic> graphic = Owner.CreateGraphic();
    // ReadGraphic is called for a null graphic too: the data of an unsupported kind must still be
    // passed over. Data stored in place is not cached here.
    if (!graphic || !GraphicReference) {
      Owner.ReadGraphic(graphic.get());
      return graphic;
    }
    // Looks at the offset and steps back over it, because on a cache miss GraphicBytes expects to
    // read it again.
    const int64_t offset = Reader.I32();
    Reader.Seek(Reader.Position() - 4);
    const auto key = std::make_pair(offset, graphic->ClassName());
    if (auto it = GraphicCache.find(key); it != GraphicCache.end()) {
      // On a hit the reference is consumed and GraphicOffset set here, as GraphicBytes would have
      // done, so the following fields and the owner's state are the same either way.
      Reader.Skip(4);
      Owner.GraphicOffset = offset;
      return it->second;
    }
    Owner.ReadGraphic(graphic.get());
    std::shared_ptr<TGraphic> shared(std::move(graphic));
    // Drops the entry with the lowest key, that is the lowest offset, not the one unused for
    // longest. A caller still holding the graphic keeps it alive through its shared pointer.
    if (GraphicCache.size() >= MaxCachedGraphics)
      GraphicCache.erase(GraphicCache.begin());
    GraphicCache.emplace(key, shared);
    return shared;
  }

  // ---- Variables ----

  AnsiString ValueRecord()
  {
    // Position after the first record of the chain, or -1 while no link was followed. Later links
    // jump elsewhere in the stream, so just the first one sets it.
    int64_t back = -1;
    AnsiString value;
    for (int links = 0;;) {
      const uint8_t capacity = Reader.U8();
      const uint8_t length = Reader.U8();
      Reader.Need(capacity);
      // A length below NDRReferenceLength is a real length and the value is stored here. With
      // capacity 10 and length 3, three bytes are taken and seven skipped. The smaller of the two
      // is used so a length above the capacity cannot reach into the next record.
      if (length < NDRReferenceLength) {
        value = Reader.Bytes(std::min(length, capacity));
        Reader.Skip(capacity - std::min(length, capacity));
        break;
      }
      if (capacity < NDRReferenceCapacity)
        InvalidData();
      // The field starts with the offset of another value record; its sign is ignored. Zero leaves
      // the value empty.
      const int64_t offset = std::llabs(static_cast<int64_t>(Reader.I32()));
      Reader.Skip(capacity - NDRReferenceCapacity);
      if (back < 0)
        back = Reader.Position();
      if (offset == 0)
        break;
      // Stops references that lead back to themselves: the ninth link raises instead of looping.
      if (++links > MaxValueLinks)
        InvalidData();
      if (offset > Reader.Size() - 2)
        PastTheEnd();
      Reader.Seek(offset);
    }
    if (back >= 0)
      Reader.Seek(back);
    return value;
  }

  // ---- Fonts ----

  void FontChanged() { Render.FontChanged(*Owner.FFont); }

  void SetFontHeight(double height)
  {
    // The font takes whole points while the record keeps the exact height: 0.15 inch is 10.8
    // points, so Size becomes 11 and Height stays 0.15. PlainWidth relies on this difference to
    // measure at the true height.
    const int size = CheckedInt32(static_cast<double>(Round(height * 72)));
    Owner.FontRec.Height = height;
    Owner.FontRec.Size = size;
    Owner.FFont->SetSize(size);
  }

  void SetStyleBit(TFontStyles bit, bool on)
  {
    TFont& font = *Owner.FFont;
    font.SetStyle(on ? font.Style() | bit : font.Style() & ~bit);
  }

  void SetFontName(const AnsiString& name)
  {
    // Just the record's name is cut; the font gets the full one.
    Owner.FontRec.Name = name.substr(0, MaxFontNameLength);
    Owner.FFont->SetName(name);
  }

  // Anything but "1", an empty argument included, switches the style off.
  static bool RunFlag(std::string_view argument) { return argument == "1"; }

  // Applies the commands of a formatting run to the font.
  void ApplyRun(const AnsiString& run)
  {
    TFontRecord& rec = Owner.FontRec;
    TFont& font = *Owner.FFont;
    size_t i = 0;
    while (i < run.size()) {
      // A command starts after the opening byte or a separator; other bytes are skipped up to
      // there. For a run with the commands B1 and Z14, bold goes on, then Size becomes 14 and
      // Height 14 / 72 = 0.194 inch. Record and font are changed side by side because renderers
      // may use either. Callers hold FontUpdating, so the setters below do not reach the renderer
      // one by one.
      if (run[i] != NDRRunOpen && run[i] != NDRRunSeparator) {
        ++i;
        continue;
      }
      ++i;
      if (i >= run.size() || run[i] == NDRRunClose)
        break;
      const char letter = run[i++];
      AnsiString argument;
      while (i < run.size() && run[i] != NDRRunSeparator && run[i] != NDRRunClose) {
        if (run[i] != '\3')
          argument += run[i];
        ++i;
      }
      switch (letter) {
      case 'B': rec.Bold = RunFlag(argument); SetStyleBit(fsBold, rec.Bold); break;
      case 'I': rec.Italic = RunFlag(argument); SetStyleBit(fsItalic, rec.Italic); break;
      case 'U': rec.Underline = RunFlag(argument); SetStyleBit(fsUnderline, rec.Underline); break;
      case 'K': rec.StrikeOut = RunFlag(argument); SetStyleBit(fsStrikeOut, rec.StrikeOut); break;
      case 'P': rec.Superscript = RunFlag(argument); break;
      case 'S': rec.Subscript = RunFlag(argument); break;
      case 'C': {
        int color = 0;
        // An argument that is no number leaves the colour as it was.
        if (TryStrToInt(argument, color)) {
          rec.Color = color;
          font.SetColor(color);
        }
        break;
      }
      case 'H': {
        TFontPitch pitch = argument == "F" ? fpFixed : argument == "V" ? fpVariable : fpDefault;
        rec.Pitch = pitch;
        font.SetPitch(pitch);
        break;
      }
      case 'N': SetFontName(argument); break;
      case 'Z': {
        TFormatSettings point;
        point.DecimalSeparator = '.';
        double size = 0;
        // A decimal point is tried first, then the separator of the current locale, so a size
        // written with either is understood.
        if (TryStrToFloat(argument, size, point) || TryStrToFloat(argument, size)) {
          int points = CheckedInt32(static_cast<double>(Round(size)));
          rec.Size = points;
          // Taken from the rounded size, unlike in SetFontHeight: "10.8" gives 11 points and a
          // height of 11 / 72, not 10.8 / 72.
          rec.Height = points / 72.0;
          font.SetSize(points);
        }
        break;
      }
      case 'R':
        SetFontName("Arial");
        rec.Size = 12;
        rec.Height = 12 / 72.0;
        font.SetSize(12);
        // "R" sets name and size first and then does the same as "r", which leaves name and size
        // alone.
        ResetFont();
        break;
      case 'r': ResetFont(); break;
      default: break;
      }
    }
  }

  // Super- and subscript, rotation, width and alignment exist in the record alone. Clearing the
  // rotation makes the segments that follow advance horizontally.
  void ResetFont()
  {
    TFontRecord& rec = Owner.FontRec;
    TFont& font = *Owner.FFont;
    rec.Bold = rec.Underline = rec.Italic = rec.StrikeOut = false;
    font.SetStyle(0);
    rec.Color = clBlack;
    font.SetColor(clBlack);
    rec.Pitch = fpDefault;
    font.SetPitch(fpDefault);
    rec.CharSet = DEFAULT_CHARSET;
    font.SetCharset(DEFAULT_CHARSET);
    rec.Superscript = rec.Subscript = false;
    rec.Rotation = 0;
    rec.Width = 0;
    rec.Align = 0;
  }

  // Width in inches of plain text in the current font, at the height the renderers draw it: the
  // record's own (also between whole points), smaller for sub- and superscript.
  double PlainWidth(const AnsiString& text)
  {
    if (text.empty())
      return 0.0;
    TFont& font = Measure.Font();
    // Assigned afresh for each measurement, so a height set below for one text does not carry over
    // to the next.
    font.Assign(Owner.FFont.get());
    const TFontRecord& rec = Owner.FontRec;
    const bool shifted = rec.Superscript || rec.Subscript;
    // The assigned font has a whole point size. A pixel height is set just when that is not what
    // gets drawn: for shifted text, or when height and size differ by more than 0.01 point.
    if (shifted || std::abs(rec.Height * 72 - rec.Size) > 0.01) {
      // Example: 0.15 inch gives 187.2, so 187 pixels, where the whole size of 11 points would
      // give about 191. The value is passed on negative, which stands for the character height
      // without internal leading.
      const double pixels = std::round((shifted ? rec.Height / ScriptShrink : rec.Height) * MeasureResolution);
      // Keeps the conversion to int defined; heights outside this range are measured with the
      // assigned font.
      if (pixels >= 1 && pixels <= INT32_MAX)
        font.SetHeight(-static_cast<int>(pixels));
    }
    return Measure.TextWidth(text) / static_cast<double>(MeasureResolution);
  }

  // Width in inches of a segment of a formatted text as the renderer draws it.
  double SegmentWidth(const AnsiString& text)
  {
    if (text.empty())
      return 0.0;
    double width = 0.0;
    // The renderer's own measure comes first, so that the advance matches what it draws. The
    // measuring canvas serves renderers that return false.
    if (Render.SegmentWidth(text, width))
      return width;
    return PlainWidth(text);
  }

  // The width of a formatted text; the font is as before afterwards.
  double FormattedWidth(const AnsiString& text)
  {
    // A trial run: the runs are applied to the real record and font, because SegmentWidth reads
    // them, and both are put back at the end. The change event is held back meanwhile, so the
    // renderer is not told of fonts that will not last.
    const TFontRecord saved = Owner.FontRec;
    TFont font;
    font.PixelsPerInch = MeasureResolution;
    font.Assign(Owner.FFont.get());
    // Remembered, not assumed false, so that a call made while another caller holds the event back
    // does not release it.
    const bool updating = FontUpdating;
    FontUpdating = true;
    double width = 0.0;
    try {
      for (const TSegment& segment : SplitSegments(text)) {
        ApplyRun(segment.Run);
        width += SegmentWidth(segment.Text);
      }
    } catch (...) {
      Owner.FontRec = saved;
      Owner.FFont->Assign(&font);
      FontUpdating = updating;
      throw;
    }
    Owner.FontRec = saved;
    // Must come before FontUpdating is restored; otherwise putting the font back would itself be
    // reported as a change.
    Owner.FFont->Assign(&font);
    FontUpdating = updating;
    return width;
  }

  // Applies a run with the font's change event held back, then tells the renderer once.
  void ApplySegmentRun(const AnsiString& run)
  {
    FontUpdating = true;
    try {
      ApplyRun(run);
    } catch (...) {
      // Without this a failed run would leave the event suppressed, and later font changes would
      // not reach the renderer.
      FontUpdating = false;
      throw;
    }
    FontUpdating = false;
    FontChanged();
  }

  // Texts of records 23 to 25 that hold formatting runs; `align` 0 centre, 1 left, 2 right.
  void FormattedText(const AnsiString& text, double x, double y, int align)
  {
    if (Render.TakesFormattedText()) {
      // The renderer sees the runs itself, but the font they leave behind must still be in force
      // for the records after this one, which is why they are applied as well.
      WholeFormattedText(text, [&] {
        if (align == 0)
          Render.CenterText(text, x, y);
        else if (align == 1)
          Render.LeftText(text, x, y);
        else
          Render.RightText(text, x, y);
      });
      return;
    }
    // Back along the baseline of the font's rotation, and each segment on along it, so that runs
    // without "R" keep rotated text on its line.
    if (align != 1) {
      double width = FormattedWidth(text);
      // Moves to where the first segment starts. For a text 3 inches wide, centring goes back 1.5
      // inches and right alignment 3; the segments are then all drawn left-aligned.
      Render.AdvancePos(x, y, -(align == 0 ? width / 2 : width));
    }
    const bool valid = Valid();
    for (const TSegment& segment : SplitSegments(text)) {
      // Done even when output is not valid, because the font changes last beyond this text.
      ApplySegmentRun(segment.Run);
      if (valid && !segment.Text.empty())
        Render.LeftText(segment.Text, x, y);
      Render.AdvancePos(x, y, SegmentWidth(segment.Text));
    }
  }

  // Hands a formatted text whole to a renderer that takes it so (`draw`, when valid), then applies
  // its runs to the font as the segment by segment way does.
  template <class Draw>
  void WholeFormattedText(const AnsiString& text, Draw draw)
  {
    // Drawn before the runs are applied, so the renderer starts from the font that was current at
    // the beginning of the text.
    if (Valid())
      draw();
    for (const TSegment& segment : SplitSegments(text))
      ApplySegmentRun(segment.Run);
  }

  // Justifies by spreading the missing width over the blanks. For a width of 6 inches, a natural
  // width of 5.4 and 3 blanks, each blank grows by 0.2. A text wider than the block gets a
  // negative share and is drawn tighter.
  void FormattedBlockText(const AnsiString& text, double x, double y, double width)
  {
    if (Render.TakesFormattedText()) {
      WholeFormattedText(text, [&] { Render.BlockText(text, x, y, width); });
      return;
    }
    const std::vector<TSegment> segments = SplitSegments(text);
    int64_t blanks = 0;
    for (const TSegment& segment : segments)
      blanks += std::count(segment.Text.begin(), segment.Text.end(), ' ');
    // A text without blanks would otherwise divide by zero.
    if (blanks == 0)
      blanks = 1;
    const double extra = (width - FormattedWidth(text)) / static_cast<double>(blanks);
    const bool valid = Valid();
    for (const TSegment& segment : segments) {
      ApplySegmentRun(segment.Run);
      AnsiString rest = segment.Text;
      AnsiString word;
      Render.GetNextWord(rest, word);
      // The first word of a segment starts where the previous segment ended, so a run that begins
      // inside a word opens no gap.
      if (valid && !word.empty())
        Render.LeftText(word, x, y);
      Render.AdvancePos(x, y, SegmentWidth(word));
      while (!rest.empty()) {
        Render.GetNextWord(rest, word);
        // Later words are placed by their right end: the position first moves on by the word and
        // its share of the extra space, and the word is then drawn back from there. The loop
        // depends on GetNextWord shortening rest.
        Render.AdvancePos(x, y, SegmentWidth(word) + extra);
        if (valid)
          Render.RightText(word, x, y);
      }
    }
  }

  // Runs `apply` on the font with its change event held back, then tells the renderer once.
  template <class F>
  void FontRecord(F apply)
  {
    // A record may change several properties, each of which could raise the event. Rotation,
    // script and alignment, on the other hand, are not properties of the font and raise none, so
    // the call after the change is needed for them.
    FontUpdating = true;
    try {
      apply(Owner.FontRec, *Owner.FFont);
    } catch (...) {
      FontUpdating = false;
      throw;
    }
    FontUpdating = false;
    FontChanged();
  }

  // ---- Records ----

  void Dispatch(uint8_t code);
};

// Plays one record whose code PlayPage has read. Fields are read in full before anything is drawn,
// whether output is valid or not. Drawing depends on Valid, but records that set pen, brush, font
// or variables take effect regardless, since later records build on them.
void TRPConverter::Impl::Dispatch(uint8_t code)
{
  TRPRender& r = Render;
  Owner.GraphicOffset = -1;  // set again by a record that reads a graphic
  double f[8];
  switch (code) {
  case ndrArc:
  case ndrChord:
  case ndrPie:
    ReadFloats(f, 8);
    if (Valid()) {
      if (code == ndrArc)
        r.Arc(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
      else if (code == ndrChord)
        r.Chord(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
      else
        r.Pie(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
    }
    break;
  case ndrBrushCopy: {
    // The graphic comes before the coordinates in the stream, so it has to be fetched first even
    // if nothing will be drawn.
    std::shared_ptr<TGraphic> graphic = DrawnGraphic();
    double d[4], s[4];
    ReadFloats(d, 4);
    ReadFloats(s, 4);
    TColor color = Reader.I32();
    if (Valid())
      if (auto* bitmap = AsBitmap(graphic.get()))
        r.BrushCopy(Rect(r.XToDevice(d[0]), r.YToDevice(d[1]), r.XToDevice(d[2]), r.YToDevice(d[3])), *bitmap,
                    Rect(r.XToDevice(s[0]), r.YToDevice(s[1]), r.XToDevice(s[2]), r.YToDevice(s[3])), color);
    break;
  }
  case ndrCopyRectOld:
    // Only older streams hold it, with a canvas handle of the writing process: read and skipped.
    Reader.Skip(4 * 4 + 4 + 4 * 4);
    break;
  case ndrDraw: {
    std::shared_ptr<TGraphic> graphic = DrawnGraphic();
    ReadFloats(f, 2);
    if (Valid() && graphic)
      r.Draw(f[0], f[1], *graphic);
    break;
  }
  case ndrDrawFocusRect:
  case ndrFillRect:
  case ndrFrameRect:
    ReadFloats(f, 4);
    if (Valid()) {
      // Each edge is converted on its own, so two rectangles that share an edge in inches also
      // share it in pixels.
      TRect rect = Rect(r.XToDevice(f[0]), r.YToDevice(f[1]), r.XToDevice(f[2]), r.YToDevice(f[3]));
      if (code == ndrDrawFocusRect)
        r.DrawFocusRect(rect);
      else if (code == ndrFillRect)
        r.FillRect(rect);
      else
        r.FrameRect(rect);
    }
    break;
  case ndrEllipse:
    ReadFloats(f, 4);
    if (Valid())
      r.Ellipse(f[0], f[1], f[2], f[3]);
    break;
  case ndrFloodFill: {
    ReadFloats(f, 2);
    TColor color = Reader.I32();
    int32_t style = Reader.I32();
    if (Valid())
      r.FloodFill(f[0], f[1], color, style);
    break;
  }
  case ndrLineTo:
    ReadFloats(f, 2);
    if (Valid()) {
      // ndrMoveTo just notes the position, so the renderer's pen is placed here before each line.
      r.MoveTo(Owner.PenPos.X, Owner.PenPos.Y);
      r.LineTo(f[0], f[1]);
    }
    // Updated even when the line was not drawn; otherwise the next visible line would start at the
    // wrong point.
    Owner.PenPos = {f[0], f[1]};
    break;
  case ndrMoveTo:
    ReadFloats(f, 2);
    Owner.LastMoveTo = Owner.PenPos = {f[0], f[1]};
    break;
  case ndrPolygon:
  case ndrPolyline: {
    // The stream holds the last index, not the count: 2 means three points, which take 3 * 8 = 24
    // bytes. Need checks that amount before the vector is allocated. As a negative index is
    // refused, points[0] exists.
    const int highIndex = Reader.I16();
    if (highIndex < 0)
      InvalidData();
    Reader.Need((static_cast<int64_t>(highIndex) + 1) * 8);
    std::vector<TFloatPoint> points(static_cast<size_t>(highIndex) + 1);
    for (TFloatPoint& p : points) {
      p.X = Reader.Single();
      p.Y = Reader.Single();
    }
    r.MoveTo(points[0].X, points[0].Y);
    if (Valid()) {
      if (code == ndrPolygon)
        r.Polygon(points, highIndex);
      else
        r.Polyline(points, highIndex);
    }
    break;
  }
  case ndrPrintBitmap:
  case ndrPrintBitmapRect: {
    std::shared_ptr<TGraphic> graphic = DrawnGraphic();
    ReadFloats(f, 4);
    if (Valid())
      if (auto* bitmap = AsBitmap(graphic.get())) {
        // The four numbers differ in meaning: position and scale for one record, two corners for
        // the other.
        if (code == ndrPrintBitmap)
          r.PrintBitmap(f[0], f[1], f[2], f[3], *bitmap);
        else
          r.PrintBitmapRect(f[0], f[1], f[2], f[3], *bitmap);
      }
    break;
  }
  case ndrRectangle:
  case ndrTabRectangle:
    ReadFloats(f, 4);
    if (Valid())
      r.Rectangle(f[0], f[1], f[2], f[3]);
    break;
  case ndrRoundRect:
    ReadFloats(f, 6);
    if (Valid())
      r.RoundRect(f[0], f[1], f[2], f[3], f[4], f[5]);
    break;
  case ndrStretchDraw: {
    std::shared_ptr<TGraphic> graphic = DrawnGraphic();
    ReadFloats(f, 4);
    if (Valid() && graphic)
      r.StretchDraw(Rect(r.XToDevice(f[0]), r.YToDevice(f[1]), r.XToDevice(f[2]), r.YToDevice(f[3])), *graphic);
    break;
  }
  case ndrTextRect: {
    ReadFloats(f, 6);
    AnsiString text = String();
    if (Valid())
      r.TextRect(Rect(r.XToDevice(f[0]), r.YToDevice(f[1]), r.XToDevice(f[2]), r.YToDevice(f[3])), f[4], f[5], text);
    break;
  }
  case ndrCenterText:
  case ndrLeftText:
  case ndrRightText: {
    // The stored order is y, text, x. The test for an empty text must stay after the last read.
    const double y = Reader.Single();
    AnsiString text = String();
    const double x = Reader.Single();
    if (text.empty())
      break;
    // The difference of the codes is the align argument: 0 centre, 1 left, 2 right. This depends
    // on the three codes being consecutive in that order.
    if (text.find(NDRRunOpen) != AnsiString::npos)
      FormattedText(text, x, y, code - ndrCenterText);
    else if (Valid()) {
      if (code == ndrCenterText)
        r.CenterText(text, x, y);
      else if (code == ndrLeftText)
        r.LeftText(text, x, y);
      else
        r.RightText(text, x, y);
    }
    break;
  }
  case ndrSetTextBKMode:
    r.TextBKMode = Reader.U8();
    break;
  case ndrSetBKColor:
    r.SetBKColor(Reader.I32());
    break;
  case ndrSetScaleX:
  case ndrSetScaleY:
    Reader.Single();  // positions are already scaled
    break;
  case ndrPrintData: {
    AnsiString data = String();
    if (Valid())
      r.PrintData(data);
    break;
  }
  case ndrPrintDataStream: {
    const int32_t count = Reader.I32();
    if (count < 0)
      InvalidData();
    Reader.Need(count);
    // Worked out before the stream is handed over. The Seek afterwards puts the reader behind the
    // data whatever the renderer consumed, and also when it was not called.
    const int64_t end = Reader.Position() + count;
    if (Valid())
      r.PrintDataStream(Reader.Sync(), count);
    Reader.Seek(end);
    break;
  }
  case ndrBlockTextOld:
  case ndrBlockText: {
    const double y = Reader.Single();
    AnsiString text = String();
    const double x = Reader.Single();
    const double width = Reader.Single();
    if (text.empty())
      break;
    if (text.find(NDRRunOpen) != AnsiString::npos)
      FormattedBlockText(text, x, y, width);
    else if (Valid())
      r.BlockText(text, x, y, width);
    break;
  }
  case ndrTransparentBitmaps:
    r.TransparentBitmaps = Reader.U8() != 0;
    break;
  case ndrSetFrameMode:
    r.FrameMode = Reader.U8();
    break;
  case ndrPrintImageRect: {
    const int32_t count = Reader.I32();
    if (count < 0)
      InvalidData();
    TMemoryStream image;
    AnsiString bytes = Reader.Bytes(count);
    image.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing left the position at the end; the renderer is to read from the start.
    image.SetPosition(0);
    AnsiString type = String();
    ReadFloats(f, 4);
    if (Valid())
      r.PrintImageRect(f[0], f[1], f[2], f[3], image, type);
    break;
  }
  case ndrVariable: {
    // Codes in the name are resolved now, but the value is stored as it is. Codes inside it are
    // resolved when a text uses the variable, and so with the page number and values of that
    // moment.
    AnsiString name = String();
    AnsiString value = ValueRecord();
    Variables[UpperCase(name)] = std::move(value);
    break;
  }
  case ndrBrushOld: {
    const TColor color = Reader.I32();
    const uint8_t style = Reader.U8();
    const uint8_t flag = Reader.U8();
    // Checked before the cast, since the byte may hold a value that is no brush style.
    if (style > bsDiagCross)
      InvalidData();
    if (flag != 0) {
      std::unique_ptr<TGraphic> graphic = Graphic();
      if (auto* bitmap = AsBitmap(graphic.get())) {
        graphic.release();
        // The brush gets the new bitmap before reset frees the old one, so it does not point to a
        // freed bitmap in between. The release above passes ownership to BrushBitmap.
        Owner.FBrush->SetBitmap(bitmap);
        BrushBitmap.reset(bitmap);
      }
    }
    Owner.FBrush->SetColor(color);
    Owner.FBrush->SetStyle(static_cast<TBrushStyle>(style));
    break;
  }
  case ndrBrushColor: {
    const TColor color = Reader.I32();
    // A plain colour ends a pattern. The brush lets go of the bitmap first, then it is freed.
    if (BrushBitmap) {
      Owner.FBrush->SetBitmap(nullptr);
      BrushBitmap.reset();
    }
    Owner.FBrush->SetColor(color);
    break;
  }
  case ndrBrushStyle: {
    const uint8_t style = Reader.U8();
    if (style > bsDiagCross)
      InvalidData();
    Owner.FBrush->SetStyle(static_cast<TBrushStyle>(style));
    break;
  }
  case ndrBrushBitmap:
    if (Reader.U8() != 0) {
      std::unique_ptr<TGraphic> graphic = Graphic();
      if (auto* bitmap = AsBitmap(graphic.get())) {
        graphic.release();
        Owner.FBrush->SetBitmap(bitmap);
        BrushBitmap.reset(bitmap);
      }
    } else if (BrushBitmap) {
      Owner.FBrush->SetBitmap(nullptr);
      BrushBitmap.reset();
    }
    break;
  case ndrFontOld: {
    AnsiString name = String();
    const TColor color = Reader.I32();
    const uint8_t pitch = Reader.U8();
    // Charset and rotation are present from certain versions on. Older streams go straight to the
    // next field, so these conditions keep the following reads aligned.
    const uint8_t charset = Version() >= NDRVersionInt32Counts ? Reader.U8() : DEFAULT_CHARSET;
    const double height = Reader.Single();
    const uint8_t bold = Reader.U8(), italic = Reader.U8(), strikeOut = Reader.U8();
    Reader.U8();  // not used
    const int16_t rotation = Version() >= NDRVersionPageSize ? Reader.I16() : 0;
    if (pitch > fpFixed)
      InvalidData();
    FontRecord([&](TFontRecord& rec, TFont& font) {
      SetFontName(name);
      rec.Color = color;
      font.SetColor(color);
      rec.Pitch = static_cast<TFontPitch>(pitch);
      font.SetPitch(rec.Pitch);
      rec.CharSet = charset;
      font.SetCharset(charset);
      SetFontHeight(height);
      if (bold) { rec.Bold = true; SetStyleBit(fsBold, true); }
      if (italic) { rec.Italic = true; SetStyleBit(fsItalic, true); }
      if (strikeOut) { rec.StrikeOut = true; SetStyleBit(fsStrikeOut, true); }
      rec.Rotation = rotation;
    });
    break;
  }
  case ndrFontName: {
    AnsiString name = String();
    FontRecord([&](TFontRecord&, TFont&) { SetFontName(name); });
    break;
  }
  case ndrFontColor: {
    const TColor color = Reader.I32();
    FontRecord([&](TFontRecord& rec, TFont& font) {
      rec.Color = color;
      font.SetColor(color);
    });
    break;
  }
  case ndrFontPitch: {
    const uint8_t pitch = Reader.U8();
    if (pitch > fpFixed)
      InvalidData();
    FontRecord([&](TFontRecord& rec, TFont& font) {
      rec.Pitch = static_cast<TFontPitch>(pitch);
      font.SetPitch(rec.Pitch);
    });
    break;
  }
  case ndrFontHeight: {
    const double height = Reader.Single();
    const double width = Version() >= NDRVersionPageSize ? Reader.Single() : 0.0;
    FontRecord([&](TFontRecord& rec, TFont&) {
      SetFontHeight(height);
      rec.Width = width;
    });
    break;
  }
  case ndrFontBold:
  case ndrFontUnderline:
  case ndrFontItalic:
  case ndrFontStrikeOut: {
    const bool on = Reader.U8() != 0;
    FontRecord([&](TFontRecord& rec, TFont&) {
      switch (code) {
      case ndrFontBold: rec.Bold = on; SetStyleBit(fsBold, on); break;
      case ndrFontUnderline: rec.Underline = on; SetStyleBit(fsUnderline, on); break;
      case ndrFontItalic: rec.Italic = on; SetStyleBit(fsItalic, on); break;
      default: rec.StrikeOut = on; SetStyleBit(fsStrikeOut, on); break;
      }
    });
    break;
  }
  case ndrFontSuperscript:
  case ndrFontSubscript: {
    const bool on = Reader.U8() != 0;
    // Script position has no counterpart in the font, so just the record changes.
    FontRecord([&](TFontRecord& rec, TFont&) { (code == ndrFontSuperscript ? rec.Superscript : rec.Subscript) = on; });
    break;
  }
  case ndrFontRotation: {
    const int16_t rotation = Reader.I16();
    FontRecord([&](TFontRecord& rec, TFont&) { rec.Rotation = rotation; });
    break;
  }
  case ndrFontAlign: {
    const uint8_t align = Reader.U8();
    FontRecord([&](TFontRecord& rec, TFont&) { rec.Align = align; });
    break;
  }
  case ndrFontCharset: {
    const uint8_t charset = Reader.U8();
    FontRecord([&](TFontRecord& rec, TFont& font) {
      rec.CharSet = charset;
      font.SetCharset(charset);
    });
    break;
  }
  case ndrPenOld: {
    const TColor color = Reader.I32();
    const uint8_t mode = Reader.U8();
    const uint8_t style = Reader.U8();
    const double width = Reader.Single();
    if (mode > pmNotXor || style > psInsideFrame)
      InvalidData();
    Owner.FPen->SetColor(color);
    Owner.FPen->SetMode(static_cast<TPenMode>(mode));
    Owner.FPen->SetStyle(static_cast<TPenStyle>(style));
    // The stored width is divided by 10000 and rounded to whole units: 30000 gives 3.
    Owner.FPen->SetWidth(CheckedInt32(static_cast<double>(Round(width / 10000))));
    break;
  }
  case ndrPenColor:
    Owner.FPen->SetColor(Reader.I32());
    break;
  case ndrPenMode: {
    const uint8_t mode = Reader.U8();
    if (mode > pmNotXor)
      InvalidData();
    Owner.FPen->SetMode(static_cast<TPenMode>(mode));
    break;
  }
  case ndrPenStyle: {
    const uint8_t style = Reader.U8();
    if (style > psInsideFrame)
      InvalidData();
    Owner.FPen->SetStyle(static_cast<TPenStyle>(style));
    break;
  }
  case ndrPenWidth:
    r.PenWidth = Reader.Single();
    // The exact width goes to the renderer and not into FPen, so no change event fires and the
    // renderer has to be told directly.
    r.PenChanged(*Owner.FPen);
    break;
  case ndrResetLineHeight:
    Owner.FontRec.Ascent = Reader.Single();
    Owner.FontRec.Descent = Reader.Single();
    Owner.LineHeight = Reader.Single();
    break;
  case ndrAllowPreviewOnly:
    r.AllowPreviewOnly();
    break;
  case ndrAllowPrinterOnly:
    r.AllowPrinterOnly();
    break;
  case ndrAllowAll:
    r.AllowAll();
    break;
  case ndrSetOrientation:
    Owner.Orientation = Reader.U8();
    break;
  case ndrSelectBin:
    r.SelectBin(String());
    break;
  default:
    // Records do not state their length, so an unknown one cannot be skipped and playing has to
    // stop.
    RaiseReportError(Format(Translate("Unexpected code [%d] found in report file."), {int64_t{code}}));
  }
}

// ---- TRPConverter ------------------------------------------------------------------------------

TRPConverter::TRPConverter(TStream& stream, TRPRender& render)
    : FImpl(std::make_unique<Impl>(*this, stream, render)),
      FFont(std::make_unique<TFont>()),
      FBrush(std::make_unique<TBrush>()),
      FPen(std::make_unique<TPen>())
{
  // Set before the handlers are attached, so it cannot call the renderer from the constructor.
  FFont->PixelsPerInch = MeasureResolution;
  Impl* impl = FImpl.get();
  FFont->OnChange = [impl](TObject*) {
    if (!impl->FontUpdating)
      impl->FontChanged();
  };
  // Thanks to these handlers the brush and pen records just set properties; the renderer is told
  // as each one changes.
  FBrush->OnChange = [impl](TObject*) { impl->Render.BrushChanged(*impl->Owner.FBrush); };
  FPen->OnChange = [impl](TObject*) { impl->Render.PenChanged(*impl->Owner.FPen); };
}

TRPConverter::~TRPConverter()
{
  // The renderer may have been given another converter since; in that case its pointer is left
  // alone.
  if (FImpl->Render.Converter == this)
    FImpl->Render.Converter = nullptr;
  // Detached first, so that taking the bitmap off the brush below does not call the renderer
  // during destruction. The bitmap itself is freed later with FImpl, when the brush no longer
  // refers to it.
  FFont->OnChange = nullptr;
  FBrush->OnChange = nullptr;
  FPen->OnChange = nullptr;
  FBrush->SetBitmap(nullptr);
}

std::unique_ptr<TGraphic> TRPConverter::CreateGraphic()
{
  uint8_t kind = FImpl->Reader.U8();
  // The kind byte combines the graphic class with a flag for "stored elsewhere". The flag is kept
  // for GraphicBytes and masked out below. Each call must be followed by ReadGraphic, even for
  // nullptr, or the graphic's data would be taken for the next fields.
  FImpl->GraphicReference = kind >= NDRGraphicReference;
  switch (kind & ~NDRGraphicReference) {
  case gkBitmap: return PictureSupport().Create(TGraphicKind::Bitmap);
  case gkMetafile: return PictureSupport().Create(TGraphicKind::Metafile);
  case gkIcon: return PictureSupport().Create(TGraphicKind::Icon);
  default: return nullptr;  // other graphic classes are read past
  }
}

void TRPConverter::ReadGraphic(TGraphic* graphic)
{
  // A renderer that draws no picture gets none: its bytes are read past, not decoded.
  const bool decode = graphic && FImpl->Render.PictureDPI() > 0;
  // Called in either case, because it also moves the reader past the graphic.
  AnsiString bytes = FImpl->GraphicBytes(decode);
  if (decode)
    graphic->LoadFromBytes(bytes);
}

AnsiString TRPConverter::VariableValue(const AnsiString& name) const
{
  // Looked up in upper case, as the names are stored. An unknown name gives an empty text, not an
  // error.
  auto it = FImpl->Variables.find(UpperCase(name));
  return it == FImpl->Variables.end() ? AnsiString() : it->second;
}

double TRPConverter::TextWidth(const AnsiString& text) { return FImpl->FormattedWidth(text); }

double TRPConverter::FontPoints() const
{
  // Rounds to half points by counting 144ths of an inch: 0.146 inch gives 21.02, so 21 halves or
  // 10.5 points. A height that is not finite gives 0.
  const double halves = std::round(FontRec.Height * 144);
  return std::isfinite(halves) ? halves / 2 : 0.0;
}

void TRPConverter::Generate(int page, bool flag)
{
  Impl& m = *FImpl;
  TRPRender& render = m.Render;
  render.Converter = this;
  render.RenderFailed = false;
  ReportDate = Now();
  try {
    // Precedes DocBegin, so the renderer starts with the document's data already read. If it
    // fails, the document was not begun and DocEnd is not called.
    m.ReadFileHeader();
  } catch (...) {
    render.RenderFailed = true;
    throw;
  }
  render.DocBegin();
  try {
    if (page != 0) {
      // The result is not used: a page number beyond the document plays the nearest page the walk
      // reached.
      m.GoToPage(page);
      m.PlayPage();
    } else if (!render.Selection.empty()) {
      const std::vector<TSelectionPiece> pieces = ParseSelection(render.Selection);
      // Pages play in ascending order whatever the order of the selection: "5,2" plays 2, then 5.
      // A page that cannot be reached is left out.
      for (int64_t i = 1; i <= PageCount; ++i)
        if (InSelection(pieces, i) && m.GoToPage(i))
          m.PlayPage();
    } else {
      const int32_t first = render.FirstPage;
      int32_t last = render.LastPage;
      if (last == 9999 || last == 0 || (first == 1 && last == PageCount)) {
        // Plays straight through without following links: each page header stands right after the
        // end code of the page before, and the expected number verifies that.
        m.PlayPage(1);
        while (CurrentPage < PageCount)
          m.PlayPage(int64_t{CurrentPage} + 1);
      } else {
        // Written back, so the renderer also sees the last page that can really be played.
        if (last > PageCount)
          render.LastPage = last = PageCount;
        m.GoToPage(first);
        m.PlayPage();
        // CurrentPage is set by the page header just read. If the first page reached is already at
        // or past the last one, that single page is the output.
        while (CurrentPage < last)
          m.PlayPage(int64_t{CurrentPage} + 1);
      }
    }
  } catch (...) {
    render.RenderFailed = true;
    // The renderer still gets its DocEnd after a failure, to release what it holds for the
    // document. RenderFailed is set beforehand so that it can tell this from a normal end.
    try {
      render.DocEnd();
    } catch (...) {
      // the first failure is the one reported
    }
    throw;
  }
  render.DocEnd();
}

}  // namespace ampwise
