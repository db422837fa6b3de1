// Test helpers of the renderers: a snapshot stream builder for every stream version and a renderer
// that records the calls it receives.
#pragma once

#include <initializer_list>

#include <charconv>
#include <string>
#include <vector>

#include "report/output/RpSnapshotFormat.h"
#include "report/render/RpRender.h"

namespace ampwise::test {

// Gives renderer tests both ends of a playback: hand-made snapshot bytes to feed in and a log of
// what came out. TSnapshotBuilder appends the file header, pages and records to one encoder in
// call order, so FileHeader comes first and a page's records go between Page and EndPage; Bytes
// then fills in the page links. TRecordingRender stands at the other end and turns the converter's
// calls into text lines, with numbers formatted by Num so that tests can compare plain strings.
inline std::string Num(double value)
{
  char buffer[64];
  // With no format given, to_chars yields the shortest text that reads back as the same double,
  // 1.0 as 1 and 0.25 as 0.25, and expected log lines are written that way. It adds no terminating
  // zero, hence the end taken from result.ptr.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Builds snapshot streams of any version: the file header, pages linked to each other and records.
class TSnapshotBuilder {
public:
  explicit TSnapshotBuilder(int version = NDRVersion) : FVersion(version) {}

  int Version() const { return FVersion; }
  // Raw access for records without a helper. Bytes added here land in the same stream and so shift
  // the offsets of later pages.
  TNDREncoder& E() { return FEncoder; }

  // A string with the length code of the builder's version (one byte before 2016).
  void Str(std::string_view text)
  {
    if (FVersion >= NDRVersionTwoByteLengths) {
      FEncoder.String(text);
    } else {
      // The length is a single byte, so text for these versions must be no longer than 255 bytes.
      FEncoder.Byte(static_cast<uint8_t>(text.size()));
      FEncoder.Raw(text);
    }
  }
  void Count(int32_t value)
  {
    // Older streams hold counts in 16 bits, so values there must stay within 32767, as the default
    // last page of 9999 does.
    if (FVersion >= NDRVersionInt32Counts)
      FEncoder.Int32(value);
    else
      FEncoder.Int16(static_cast<int16_t>(value));
  }

  void FileHeader(int32_t pageCount, int32_t first = 1, int32_t last = 9999, std::string_view title = "Title")
  {
    // Versions 1101 and 2009 are told by their leading code alone; the others share one code and
    // follow it with the version number.
    if (FVersion == 1101) {
      FEncoder.Byte(NDRHeaderCode1101);
    } else if (FVersion == 2009) {
      FEncoder.Byte(NDRHeaderCode2009);
    } else {
      FEncoder.Byte(NDRHeaderCode);
      FEncoder.Int16(static_cast<int16_t>(FVersion));
    }
    if (FVersion >= NDRVersionTitle)
      Str(title);
    Count(pageCount);
    Count(first);
    Count(last);
    for (double v : {8.5, 11.0, 0.25, 0.25, 0.5, 0.5})
      FEncoder.Single(v);
    FEncoder.Byte(1);  // orientation
    if (FVersion >= NDRVersionPageSize) {
      FEncoder.Int16(265);
      FEncoder.Byte(1);
      FEncoder.Byte(0);
    }
    for (int16_t v : {2, 9, 2100, 2970})
      FEncoder.Int16(v);
    Str("");
  }

  // A page header linked to the previous page; the previous page's next link is patched.
  void Page(int32_t number)
  {
    // Taken before the header code is written, so a link points at that code byte, counted from
    // the start of the stream.
    const int32_t offset = static_cast<int32_t>(FEncoder.Size());
    const int32_t previous = FPages.empty() ? 0 : FPages.back();
    // The page before was written with a next link of 0, as this offset was unknown then. The
    // correction is noted here and applied by Bytes, so the last page keeps its 0.
    if (!FPages.empty())
      FPatches.push_back({static_cast<size_t>(FPages.back()) + NDRPageHeaderNextField, offset});
    FEncoder.Byte(ndrPageHeader);
    FEncoder.Int32(previous);
    FEncoder.Int32(0);
    // The number is written as given while the links follow call order, so a test can build pages
    // numbered 1, 3, 2 that are still linked to each other.
    Count(number);
    if (FVersion < NDRVersionPageSize) {
      FEncoder.Byte(0);
    } else {
      FEncoder.Single(8.5);
      FEncoder.Single(11.0);
    }
    FPages.push_back(offset);
  }
  void EndPage() { FEncoder.Byte(ndrEndPage); }

  // Record helpers.
  void Text(uint8_t code, std::string_view text, double x, double y)
  {
    FEncoder.Byte(code);
    // The record stores y, then the text, then x, unlike the parameter order.
    FEncoder.Single(y);
    Str(text);
    FEncoder.Single(x);
  }
  void Left(std::string_view text, double x, double y) { Text(ndrLeftText, text, x, y); }

  // A page of one left text.
  void TextPage(int32_t number, std::string_view text)
  {
    Page(number);
    Left(text, 1, 1);
    EndPage();
  }

  const std::vector<int32_t>& Pages() const { return FPages; }

  std::string Bytes() const
  {
    // The patches go into a copy; the encoder keeps its zeros, so more pages can be added and
    // Bytes called again.
    std::string bytes = FEncoder.Bytes();
    // Links are stored low byte first: an offset of 300, hex 12C, becomes 2C 01 00 00. The
    // unsigned cast keeps the sign out of the shift.
    for (const Patch& p : FPatches)
      for (int i = 0; i < 4; ++i)
        bytes[p.At + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(p.Value) >> (8 * i)) & 0xFF);
    return bytes;
  }

private:
  struct Patch {
    size_t At;
    int32_t Value;
  };
  int FVersion;
  TNDREncoder FEncoder;
  std::vector<int32_t> FPages;
  std::vector<Patch> FPatches;
};

// A stream of `pages` pages, each holding one left text "page <n>".
inline std::string PagedStream(int pages, int version = NDRVersion)
{
  TSnapshotBuilder b(version);
  b.FileHeader(pages);
  for (int i = 1; i <= pages; ++i)
    b.TextPage(i, "page " + std::to_string(i));
  return b.Bytes();
}

// Records every call of the converter as one line.
class TRecordingRender : public TRPRender {
public:
  explicit TRecordingRender(TComponent* owner = nullptr) : TRPRender(owner) {}

  std::vector<std::string> Log;
  // Font, brush and pen changes are left out of the log unless set.
  bool LogStateChanges = false;
  // Texts only ("page 1"), for page-order tests.
  std::vector<std::string> Texts;
  // Raised by PageBegin of this page number.
  int FailOnPage = 0;

  void Add(std::string line) { Log.push_back(std::move(line)); }
  static std::string R(const TRect& r)
  {
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom) + ")";
  }
  // Each number brings its own leading blank, so the result is appended straight to a call name:
  // MoveTo with 1 and 2 logs as "MoveTo 1 2".
  static std::string Nums(std::initializer_list<double> values)
  {
    std::string s;
    for (double v : values)
      s += " " + Num(v);
    return s;
  }
  static std::string G(const TGraphic& g) { return " " + g.ClassName() + " " + std::to_string(g.Width()) + "x" + std::to_string(g.Height()); }

  void SetBKColor(TColor color) override { Add("SetBKColor " + std::to_string(color)); }
  void Arc(double a, double b, double c, double d, double e, double f, double g, double h) override { Add("Arc" + Nums({a, b, c, d, e, f, g, h})); }
  void Chord(double a, double b, double c, double d, double e, double f, double g, double h) override { Add("Chord" + Nums({a, b, c, d, e, f, g, h})); }
  void Pie(double a, double b, double c, double d, double e, double f, double g, double h) override { Add("Pie" + Nums({a, b, c, d, e, f, g, h})); }
  void BrushChanged(const TBrush& brush) override
  {
    if (LogStateChanges)
      Add("BrushChanged " + std::to_string(brush.Color()) + " " + std::to_string(brush.Style()) + (brush.Bitmap() ? " bitmap" : ""));
  }
  void FontChanged(const TFont& font) override
  {
    if (LogStateChanges)
      Add("FontChanged " + font.Name() + " " + std::to_string(static_cast<int>(Converter->FontRec.Size)) + " " + std::to_string(font.Style()));
  }
  void PenChanged(const TPen& pen) override
  {
    if (LogStateChanges)
      Add("PenChanged " + std::to_string(pen.Color()) + " " + std::to_string(pen.Mode()) + " " + std::to_string(pen.Style()) + Nums({PenWidth}));
  }
  void CenterText(const AnsiString& t, double x, double y) override { Add("CenterText " + t + Nums({x, y})); Texts.push_back(t); }
  void LeftText(const AnsiString& t, double x, double y) override { Add("LeftText " + t + Nums({x, y})); Texts.push_back(t); }
  void RightText(const AnsiString& t, double x, double y) override { Add("RightText " + t + Nums({x, y})); Texts.push_back(t); }
  // Goes to the log but not to Texts, which collects centred, left and right texts.
  void BlockText(const AnsiString& t, double x, double y, double w) override { Add("BlockText " + t + Nums({x, y, w})); }
  void Ellipse(double a, double b, double c, double d) override { Add("Ellipse" + Nums({a, b, c, d})); }
  void Rectangle(double a, double b, double c, double d) override { Add("Rectangle" + Nums({a, b, c, d})); }
  void RoundRect(double a, double b, double c, double d, double e, double f) override { Add("RoundRect" + Nums({a, b, c, d, e, f})); }
  void LineTo(double x, double y) override { Add("LineTo" + Nums({x, y})); }
  void MoveTo(double x, double y) override { Add("MoveTo" + Nums({x, y})); }
  // n is the index of the last point, not a count, so p must hold at least n + 1 points. The line
  // shows n and the first and last points: a triangle gives n = 2 and its third corner.
  void Polyline(const std::vector<TFloatPoint>& p, int n) override { Add("Polyline " + std::to_string(n) + Nums({p[0].X, p[0].Y, p[static_cast<size_t>(n)].X, p[static_cast<size_t>(n)].Y})); }
  void Polygon(const std::vector<TFloatPoint>& p, int n) override { Add("Polygon " + std::to_string(n) + Nums({p[0].X, p[0].Y, p[static_cast<size_t>(n)].X, p[static_cast<size_t>(n)].Y})); }
  void PrintImageRect(double a, double b, double c, double d, TStream& s, const AnsiString& type) override
  {
    Add("PrintImageRect " + type + " " + std::to_string(s.Size()) + Nums({a, b, c, d}));
  }
  void PrintBitmapRect(double a, double b, double c, double d, TBitmap& g) override { Add("PrintBitmapRect" + G(g) + Nums({a, b, c, d})); }
  void PrintBitmap(double a, double b, double c, double d, TBitmap& g) override { Add("PrintBitmap" + G(g) + Nums({a, b, c, d})); }
  void StretchDraw(const TRect& r, TGraphic& g) override { Add("StretchDraw " + R(r) + G(g)); }
  void Draw(double x, double y, TGraphic& g) override { Add("Draw" + G(g) + Nums({x, y})); }
  void FillRect(const TRect& r) override { Add("FillRect " + R(r)); }
  void FrameRect(const TRect& r) override { Add("FrameRect " + R(r)); }
  void DrawFocusRect(const TRect& r) override { Add("DrawFocusRect " + R(r)); }
  void TextRect(const TRect& r, double x, double y, const AnsiString& t) override { Add("TextRect " + R(r) + Nums({x, y}) + " " + t); }
  void SelectBin(const AnsiString& name) override { Add("SelectBin " + name); }
  void SelectBinNumber(int16_t n) override { Add("SelectBinNumber " + std::to_string(n)); }
  void PrintData(const AnsiString& t) override { Add("PrintData " + t); }
  void PrintDataStream(TStream& s, int64_t count) override
  {
    std::string bytes(static_cast<size_t>(count), '\0');
    // Consumes count bytes from the stream, so the log shows the actual payload and the position
    // moves past it.
    s.ReadBuffer(bytes.data(), count);
    Add("PrintDataStream " + bytes);
  }
  void FloodFill(double x, double y, TColor c, int32_t style) override { Add("FloodFill" + Nums({x, y}) + " " + std::to_string(c) + " " + std::to_string(style)); }
  void BrushCopy(const TRect& d, TBitmap& b, const TRect& s, TColor c) override { Add("BrushCopy " + R(d) + G(b) + " " + R(s) + " " + std::to_string(c)); }
  // The converter's header fields, taken at DocBegin.
  int SeenVersion = 0;
  std::string SeenTitle;
  int SeenPageCount = 0;
  int SeenCopies = 0;
  void DocBegin() override
  {
    Add("DocBegin");
    // Copied because tests often pass a temporary converter that is gone by the time they check
    // the values.
    SeenVersion = Converter->Version;
    SeenTitle = Converter->Title;
    SeenPageCount = Converter->PageCount;
    SeenCopies = Converter->Copies;
  }
  void DocEnd() override { Add("DocEnd"); }
  void PageBegin() override
  {
    // Logged before the failure is raised, so the log names the page that failed. The default
    // FailOnPage of 0 leaves pages numbered from 1 alone.
    Add("PageBegin " + std::to_string(Converter->CurrentPage));
    if (FailOnPage == Converter->CurrentPage)
      throw EReportPrinter("failed on purpose");
  }
  void PageEnd() override { Add("PageEnd"); }
};

// Records of one code followed by an int32, a byte, or singles.
inline void Int32Record(TSnapshotBuilder& b, uint8_t code, int32_t value)
{
  b.E().Byte(code);
  b.E().Int32(value);
}

inline void ByteRecord(TSnapshotBuilder& b, uint8_t code, uint8_t value)
{
  b.E().Byte(code);
  b.E().Byte(value);
}

// No count is written with the values, so the caller must pass as many as the record code calls
// for.
inline void Floats(TSnapshotBuilder& b, uint8_t code, std::initializer_list<double> values)
{
  b.E().Byte(code);
  for (double v : values)
    b.E().Single(v);
}

}  // namespace ampwise::test
