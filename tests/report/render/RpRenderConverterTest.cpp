// TRPConverter: records, versions, page walks and selections, codes and variables, damaged streams.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "RenderFixtures.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Graphic.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderPDF.h"
#include "report/render/RpRenderText.h"

namespace ampwise {
namespace {

using test::TRecordingRender;
using test::TSnapshotBuilder;

// Generates from a fresh stream with its own converter, so a test sees what the renderer gathered
// and any exception raised on the way. Page 0 plays the whole report, a higher number that page
// alone.
void Play(const std::string& bytes, TRPRender& render, int page = 0)
{
  TMemoryStream stream;
  stream.WriteString(bytes);
  // Writing leaves the stream at its end, while the converter has to begin reading at the file
  // header.
  stream.SetPosition(0);
  TRPConverter converter(stream, render);
  converter.Generate(page);
}

// The selection and range must be in the renderer before playback starts. The defaults, an empty
// selection with 0 and 0, leave the pages unrestricted.
std::vector<std::string> PlayedTexts(const std::string& bytes, int page = 0, const char* selection = "",
                                     int first = 0, int last = 0)
{
  TRecordingRender render;
  render.Selection = selection;
  render.FirstPage = first;
  render.LastPage = last;
  Play(bytes, render, page);
  return render.Texts;
}

std::string SmallBitmap()
{
  // Unequal sides make the logged "2x3" show a width and height that were swapped.
  TBitmap bitmap;
  bitmap.SetSize(2, 3);
  return bitmap.SaveToBytes();
}

// Layout of an embedded picture: a kind byte, a 32-bit size, then the bytes. A later reference
// names the offset of the size field, which is one past the kind byte.
void Graphic(TSnapshotBuilder& b, uint8_t kind, const std::string& data)
{
  b.E().Byte(kind);
  b.E().Int32(static_cast<int32_t>(data.size()));
  b.E().Raw(data);
}

// Values are stored in single precision. The logged ones are mostly fractions such as 0.125 or
// 0.5, which survive that exactly, so their text can be compared as it stands.
void Floats(TSnapshotBuilder& b, std::initializer_list<double> values)
{
  for (double v : values)
    b.E().Single(v);
}

std::string VariableCode(std::string_view name)
{
  return std::string(NDRVariablePrefix) + std::string(name) + NDRVariableEnd;
}

// One page holds the records back to back, with no separators, and the log is compared as a whole.
// A record read a byte too short or too long would make the converter take the wrong byte for the
// next code, so an error here may show up a few records after its cause.
TEST(Converter, PlaysEveryRecordKind)
{
  TSnapshotBuilder b;
  TNDREncoder& e = b.E();
  b.FileHeader(1);
  b.Page(1);
  e.Byte(ndrArc);
  Floats(b, {1, 2, 3, 4, 5, 6, 7, 8});
  e.Byte(ndrBrushCopy);
  // The size of the encoder is the offset of the next byte, here the picture's kind, so one more
  // gives its size field. It must be taken before the picture is written. The ndrPrintBitmap
  // record below uses it to draw these same bytes again.
  const int32_t bitmapSizeField = static_cast<int32_t>(e.Size()) + 1;
  Graphic(b, gkBitmap, SmallBitmap());
  // The destination comes first, then the source, in inches. The log gives such rectangles in 72
  // units to the inch, so 0.5 appears as 36 and 1 as 72.
  Floats(b, {0, 0, 1, 1, 0, 0, 0.5, 0.5});
  e.Int32(255);
  e.Byte(ndrChord);
  Floats(b, {8, 7, 6, 5, 4, 3, 2, 1});
  e.Byte(ndrPie);
  Floats(b, {1, 1, 1, 1, 2, 2, 2, 2});
  e.Byte(ndrDraw);
  Graphic(b, gkMetafile, "");
  Floats(b, {1, 2});
  e.Byte(ndrDrawFocusRect);
  Floats(b, {0, 0, 1, 1});
  e.Byte(ndrEllipse);
  Floats(b, {1, 2, 3, 4});
  e.Byte(ndrFillRect);
  Floats(b, {0.5, 0.5, 1, 2});
  e.Byte(ndrFloodFill);
  Floats(b, {1, 2});
  e.Int32(5);
  e.Int32(1);
  e.Byte(ndrFrameRect);
  Floats(b, {0, 0, 2, 2});
  e.Byte(ndrMoveTo);
  Floats(b, {1, 1});
  e.Byte(ndrLineTo);
  Floats(b, {2, 2});
  e.Byte(ndrPolygon);
  // The number is the index of the last point, not a count: 2 is followed by three points, six
  // values. The log shows a MoveTo the first point, then the index with the first and the last
  // point.
  e.Int16(2);
  Floats(b, {0, 0, 1, 0, 1, 1});
  e.Byte(ndrPolyline);
  e.Int16(1);
  Floats(b, {3, 3, 4, 4});
  e.Byte(ndrTransparentBitmaps);
  e.Byte(1);
  e.Byte(ndrPrintBitmap);
  // Adding NDRGraphicReference to the kind says that an offset follows in place of a size and
  // bytes. The log must still show the 2x3 bitmap, which proves the reference was resolved.
  e.Byte(gkBitmap + NDRGraphicReference);
  e.Int32(bitmapSizeField);
  Floats(b, {1, 2, 0.5, 0.25});
  e.Byte(ndrPrintBitmapRect);
  Graphic(b, gkBitmap, SmallBitmap());
  Floats(b, {1, 1, 2, 2});
  e.Byte(ndrRectangle);
  Floats(b, {1, 2, 3, 4});
  e.Byte(ndrTabRectangle);
  Floats(b, {4, 3, 2, 1});
  e.Byte(ndrRoundRect);
  Floats(b, {1, 2, 3, 4, 0.25, 0.5});
  e.Byte(ndrStretchDraw);
  // A picture without data is still handed to the renderer, logged as 0x0, unlike the gkOther
  // picture below.
  Graphic(b, gkIcon, "");
  Floats(b, {0, 0, 1, 1});
  e.Byte(ndrStretchDraw);
  Graphic(b, gkOther, "other bytes");  // read past, nothing drawn
  Floats(b, {0, 0, 1, 1});
  e.Byte(ndrTextRect);
  Floats(b, {0, 0, 1, 1, 0.5, 0.75});
  b.Str("tr");
  b.Text(ndrCenterText, "ct", 1, 2);
  b.Text(ndrLeftText, "lt", 1, 2);
  b.Text(ndrRightText, "rt", 1, 2);
  b.Text(ndrLeftText, "", 1, 2);  // empty: nothing
  e.Byte(ndrSetTextBKMode);
  e.Byte(1);
  e.Byte(ndrSetBKColor);
  e.Int32(77);
  // Neither scale record leaves a line in the expected log. They stand here so that their values
  // must be read for the records after them to come out right.
  e.Byte(ndrSetScaleX);
  Floats(b, {100});
  e.Byte(ndrSetScaleY);
  Floats(b, {100});
  e.Byte(ndrPrintData);
  b.Str("pd");
  e.Byte(ndrPrintDataStream);
  e.Int32(3);
  e.Raw("xyz");
  // The value before the text is logged between the two that follow it: 2, "a b", 1, 3 becomes
  // "BlockText a b 1 2 3".
  e.Byte(ndrBlockText);
  Floats(b, {2});
  b.Str("a b");
  Floats(b, {1, 3});
  e.Byte(ndrSetFrameMode);
  e.Byte(2);
  e.Byte(ndrPrintImageRect);
  e.Int32(4);
  e.Raw("abcd");
  b.Str("JPG");
  Floats(b, {1, 2, 3, 4});
  // The record spells the name "Var" and the code below asks for "VAR": names match without regard
  // to case. The definition must precede the text, whose code is replaced while the text is
  // played.
  e.Byte(ndrVariable);
  b.Str("Var");
  e.ValueRecord("value");
  b.Left("<" + VariableCode("VAR") + ">", 1, 1);
  e.Byte(ndrResetLineHeight);
  Floats(b, {0.125, 0.25, 0.5});
  e.Byte(ndrSetOrientation);
  e.Byte(1);
  e.Byte(ndrSelectBin);
  b.Str("Upper");
  // Placed after the drawing records, as a limit on outputs can suppress what follows it. Its
  // effect is checked below through the low two bits of AllowedOutputs.
  e.Byte(ndrAllowPrinterOnly);
  b.EndPage();

  TRecordingRender render;
  Play(b.Bytes(), render);
  // The bin number from the file header arrives before DocBegin. Rectangles in brackets are in 72
  // units to the inch, the other coordinates in inches as written.
  const std::vector<std::string> expected = {
      "SelectBinNumber 265",
      "DocBegin",
      "PageBegin 1",
      "Arc 1 2 3 4 5 6 7 8",
      "BrushCopy (0,0,72,72) TBitmap 2x3 (0,0,36,36) 255",
      "Chord 8 7 6 5 4 3 2 1",
      "Pie 1 1 1 1 2 2 2 2",
      "Draw TMetafile 0x0 1 2",
      "DrawFocusRect (0,0,72,72)",
      "Ellipse 1 2 3 4",
      "FillRect (36,36,72,144)",
      "FloodFill 1 2 5 1",
      "FrameRect (0,0,144,144)",
      "MoveTo 1 1",
      "LineTo 2 2",
      "MoveTo 0 0",
      "Polygon 2 0 0 1 1",
      "MoveTo 3 3",
      "Polyline 1 3 3 4 4",
      "PrintBitmap TBitmap 2x3 1 2 0.5 0.25",
      "PrintBitmapRect TBitmap 2x3 1 1 2 2",
      "Rectangle 1 2 3 4",
      "Rectangle 4 3 2 1",
      "RoundRect 1 2 3 4 0.25 0.5",
      "StretchDraw (0,0,72,72) TIcon 0x0",
      "TextRect (0,0,72,72) 0.5 0.75 tr",
      "CenterText ct 1 2",
      "LeftText lt 1 2",
      "RightText rt 1 2",
      "SetBKColor 77",
      "PrintData pd",
      "PrintDataStream xyz",
      "BlockText a b 1 2 3",
      "PrintImageRect JPG 4 1 2 3 4",
      "LeftText <value> 1 1",
      "SelectBin Upper",
      "PageEnd",
      "DocEnd",
  };
  EXPECT_EQ(render.Log, expected);
  // These modes leave no line in the log, so they are read from the renderer's fields after
  // playback.
  EXPECT_EQ(render.TextBKMode, 1);
  EXPECT_EQ(render.FrameMode, 2);
  EXPECT_TRUE(render.TransparentBitmaps);
  EXPECT_TRUE(render.GetOutputInvalid() == false);
  EXPECT_EQ(render.AllowedOutputs & 3, 1);
  EXPECT_EQ(render.PageWidth, 8.5);
}

// With LogStateChanges on, brush, font and pen changes are logged too, one line for each property
// set. Each line carries the state of the object so far, so the order of the records decides what
// the lines show.
TEST(Converter, StateRecordsReachTheRenderer)
{
  TSnapshotBuilder b;
  TNDREncoder& e = b.E();
  b.FileHeader(1);
  b.Page(1);
  e.Byte(ndrBrushColor);
  // 0x123456 is the 1193046 of the expected lines.
  e.Int32(0x123456);
  e.Byte(ndrBrushStyle);
  e.Byte(bsClear);
  e.Byte(ndrBrushBitmap);
  // A flag of 1 is followed by a picture. A flag of 0 stands alone and takes the bitmap away
  // again, while colour and style stay: "1193046 1 bitmap" goes back to "1193046 1".
  e.Byte(1);
  Graphic(b, gkBitmap, SmallBitmap());
  e.Byte(ndrBrushBitmap);
  e.Byte(0);
  e.Byte(ndrFontName);
  b.Str("Courier New");
  e.Byte(ndrFontHeight);
  // The height is in inches, so 12/72 is logged as 12 points. The second value is a sample width,
  // which the records of this version carry as well.
  Floats(b, {12.0 / 72, 1.5});
  e.Byte(ndrFontBold);
  e.Byte(1);
  e.Byte(ndrFontRotation);
  // The log line has no field for the rotation, so this change shows as a second, identical
  // "FontChanged Courier New 12 1".
  e.Int16(90);
  e.Byte(ndrPenColor);
  e.Int32(9);
  e.Byte(ndrPenMode);
  e.Byte(pmXor);
  e.Byte(ndrPenStyle);
  e.Byte(psDot);
  e.Byte(ndrPenWidth);
  Floats(b, {0.5});
  b.EndPage();

  TRecordingRender render;
  render.LogStateChanges = true;
  Play(b.Bytes(), render);
  const std::vector<std::string> expected = {
      "SelectBinNumber 265",
      "DocBegin",
      "PageBegin 1",
      "BrushChanged 1193046 0",
      "BrushChanged 1193046 1",
      "BrushChanged 1193046 1 bitmap",
      "BrushChanged 1193046 1",
      "FontChanged Courier New 10 0",
      "FontChanged Courier New 12 0",
      "FontChanged Courier New 12 1",
      "FontChanged Courier New 12 1",
      "PenChanged 9 4 0 0",
      "PenChanged 9 14 0 0",
      "PenChanged 9 14 2 0",
      "PenChanged 9 14 2 0.5",
      "PageEnd",
      "DocEnd",
  };
  EXPECT_EQ(render.Log, expected);
}

// Runs are written into the text: \1 opens a list, \2 separates its settings and \4 closes it. The
// converter cuts the text at the lists, changes the font and draws the pieces one by one, so the
// order of font changes and texts in the log is what matters.
TEST(Converter, FormattedTextsApplyTheirRuns)
{
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  b.E().Byte(ndrFontName);
  b.Str("Arial");
  // Two lists give two pieces, "Bold" and " rest". The second list holds two settings, B0 and I1,
  // yet they cause a single font change before " rest".
  b.Left("\1B1\4Bold\1B0\2I1\4 rest", 1, 1);
  b.Text(ndrRightText, "\1Z20\4abc", 3, 1);
  b.E().Byte(ndrBlockText);
  Floats(b, {1});
  b.Str("\1B0\4a b");
  Floats(b, {1, 2});
  b.EndPage();

  TRecordingRender render;
  render.LogStateChanges = true;
  Play(b.Bytes(), render);
  std::vector<std::string> texts;
  std::vector<double> xs;
  // Keeps texts and font changes in their order and cuts the last two fields: "LeftText Bold 1 1"
  // becomes "LeftText Bold". The positions and sizes depend on font measures and are checked
  // apart.
  for (const std::string& line : render.Log)
    if (line.starts_with("LeftText") || line.starts_with("RightText") || line.starts_with("FontChanged"))
      texts.push_back(line.substr(0, line.rfind(' ', line.rfind(' ') - 1)));
  ASSERT_GE(texts.size(), 8u);
  EXPECT_EQ(texts[0], "FontChanged Arial");  // the font name record
  EXPECT_EQ(texts[1], "FontChanged Arial");  // run B1
  EXPECT_EQ(texts[2], "LeftText Bold");
  EXPECT_EQ(texts[3], "FontChanged Arial");  // run B0, I1
  EXPECT_EQ(texts[4], "LeftText  rest");
  // The right-aligned formatted text is drawn from the left, ending at X = 3.
  EXPECT_EQ(texts[5], "FontChanged Arial");
  EXPECT_EQ(texts[6], "LeftText abc");
  const std::string& abc = *std::find_if(render.Log.begin(), render.Log.end(),
                                         [](const std::string& l) { return l.starts_with("LeftText abc"); });
  // "LeftText abc " is 13 characters long, so the number read is X. It must lie left of 3 by the
  // width of the text, which is less than an inch.
  double x = std::stod(abc.substr(13));
  EXPECT_GT(x, 2.0);
  EXPECT_LT(x, 3.0);
  // Block text: the first word left-aligned at X, the next right-aligned so the text ends near X + width.
  EXPECT_EQ(texts[8], "LeftText a");
  // The last two lines are PageEnd and DocEnd, so the third from the end is the last text. The
  // second word keeps the blank before it, hence the two spaces.
  EXPECT_EQ(render.Log[render.Log.size() - 3].substr(0, 12), "RightText  b");
}

TEST(Converter, TextWidthMeasuresSubAndSuperscriptSmaller)
{
  // Renderers draw sub- and superscript at 1/1.667 of the height; the width follows.
  class TWidths : public TRPRender {
  public:
    using TRPRender::TRPRender;
    std::vector<double> Widths;
    // Measures during playback, since the width depends on the font the converter holds at the
    // moment it hands the text over.
    void LeftText(const AnsiString& text, double, double) override { Widths.push_back(Converter->TextWidth(text)); }
  };
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  b.E().Byte(ndrFontName);
  b.Str("Arial");
  b.E().Byte(ndrFontHeight);
  Floats(b, {10.0 / 72, 0});
  b.Left("2222", 1, 1);
  b.E().Byte(ndrFontSubscript);
  b.E().Byte(1);
  b.Left("2222", 1, 1);
  b.E().Byte(ndrFontSubscript);
  b.E().Byte(0);
  // The literal is split because an octal escape takes up to three digits: written as one, \4
  // would swallow two of the twos that follow.
  b.Left("\1P1\4" "2222", 1, 1);
  b.E().Byte(ndrFontHeight);
  Floats(b, {10.5 / 72, 0});  // between whole points: measured at its own height
  // A run stays in force after its text has ended, so it is switched off here. Otherwise the
  // fourth width would be the reduced one and not 10.5/10 = 1.05 times the first.
  b.E().Byte(ndrFontSuperscript);
  b.E().Byte(0);
  b.Left("2222", 1, 1);
  b.EndPage();
  TWidths render(nullptr);
  Play(b.Bytes(), render);
  ASSERT_EQ(render.Widths.size(), 4u);
  EXPECT_NEAR(render.Widths[1], render.Widths[0] / 1.667, 0.003);
  EXPECT_NEAR(render.Widths[2], render.Widths[0] / 1.667, 0.003);
  EXPECT_NEAR(render.Widths[3], render.Widths[0] * 1.05, 0.003);
}

// Plays the same bytes through two renderers. One supplies the width of each piece and receives
// pieces, the other declares that it handles the codes itself and receives the texts with them.
TEST(Converter, RenderersMeasureSegmentsOrTakeFormattedTextsWhole)
{
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  b.Left("\1B1\4ab\1B0\4cd", 1, 1);
  b.Text(ndrRightText, "\1B1\4ab\1B0\4cd", 3, 1);
  b.E().Byte(ndrBlockText);
  Floats(b, {2});
  b.Str("\1B1\4a b");
  Floats(b, {1, 2});
  b.EndPage();

  // Each segment advances by the width the renderer gives it: one inch a character here.
  class TMeasuring : public TRecordingRender {
  public:
    // Returning true makes the converter use this width in place of its own measure, so the
    // positions expected below are whole numbers.
    bool SegmentWidth(const AnsiString& text, double& width) override
    {
      width = static_cast<double>(text.size());
      return true;
    }
  };
  TMeasuring measuring;
  Play(b.Bytes(), measuring);
  // "ab" starts at 1 and is two inches wide, so "cd" starts at 3.
  EXPECT_NE(std::find(measuring.Log.begin(), measuring.Log.end(), "LeftText cd 3 1"), measuring.Log.end());
  // The right-aligned text is four inches wide and ends at 3, so its first piece starts at 3 - 4 =
  // -1.
  EXPECT_NE(std::find(measuring.Log.begin(), measuring.Log.end(), "LeftText ab -1 1"), measuring.Log.end());

  class TWhole : public TRecordingRender {
  public:
    bool TakesFormattedText() const override { return true; }
  };
  TWhole whole;
  whole.LogStateChanges = true;
  Play(b.Bytes(), whole);
  std::vector<std::string> texts;
  for (const std::string& line : whole.Log)
    if (line.find("Text") != std::string::npos)
      texts.push_back(line);
  EXPECT_EQ(texts, (std::vector<std::string>{"LeftText \1B1\4ab\1B0\4cd 1 1", "RightText \1B1\4ab\1B0\4cd 3 1",
                                             "BlockText \1B1\4a b 1 2 2"}));
  // The runs still reach the font: bold after the block text's run.
  const std::string& last = whole.Log[whole.Log.size() - 3];
  EXPECT_TRUE(last.starts_with("FontChanged ") && last.ends_with(" 1")) << last;
}

// Runs without "R" keep the font's rotation: the segments of centred and right text are moved back
// and laid out along the rotated baseline, not along the page's X axis.
TEST(Converter, FormattedSegmentsFollowTheFontRotation)
{
  struct Case {
    int16_t Rotation;
    uint8_t Record;
    double AbX, AbY, CdX, CdY;  // where each two-inch segment starts
  };
  // Every text is anchored at (3, 5) and four inches wide. At 90 degrees the line runs towards
  // smaller Y: right-aligned, it starts at 5 + 4 = 9 and "cd" follows at 7. At 180 degrees the
  // centred text starts half its width to the right, at 3 + 2 = 5, and "cd" follows at 3.
  const Case cases[] = {
      {0, ndrRightText, -1, 5, 1, 5},
      {90, ndrRightText, 3, 9, 3, 7},
      {-90, ndrRightText, 3, 1, 3, 3},
      {180, ndrCenterText, 5, 5, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Rotation) + " " + std::to_string(c.Record));
    TSnapshotBuilder b;
    b.FileHeader(1);
    b.Page(1);
    b.E().Byte(ndrFontRotation);
    b.E().Int16(c.Rotation);
    b.Text(c.Record, "\1B1\4ab\1B0\4cd", 3, 5);
    b.EndPage();
    // One inch a character.
    class TMeasuring : public TRecordingRender {
    public:
      bool SegmentWidth(const AnsiString& text, double& width) override
      {
        width = static_cast<double>(text.size());
        return true;
      }
    };
    TMeasuring render;
    Play(b.Bytes(), render);
    std::vector<std::pair<double, double>> starts;
    for (const std::string& line : render.Log) {
      if (line.starts_with("LeftText ")) {
        // "LeftText ab " and "LeftText cd " are both 12 characters long, so the rest holds X and
        // Y.
        std::istringstream fields(line.substr(12));
        double x = 0, y = 0;
        fields >> x >> y;
        starts.emplace_back(x, y);
      }
    }
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(starts[0].first, c.AbX, 1e-9);
    EXPECT_NEAR(starts[0].second, c.AbY, 1e-9);
    EXPECT_NEAR(starts[1].first, c.CdX, 1e-9);
    EXPECT_NEAR(starts[1].second, c.CdY, 1e-9);
  }
}

TEST(Converter, OlderVersions)
{
  // "Q": no title, 16-bit counts, no bin, one byte after the page number, older font record.
  {
    TSnapshotBuilder b(1101);
    b.FileHeader(2);
    b.Page(1);
    // The old record sets the whole font at once: name, colour, pitch, height and four style
    // flags. It gives a single FontChanged, in which the flags 1, 0, 1, 0 appear as style 9, the
    // bits 1 and 8.
    b.E().Byte(ndrFontOld);
    b.Str("Times New Roman");
    b.E().Int32(clRed);
    b.E().Byte(fpVariable);
    Floats(b, {14.0 / 72});
    b.E().Byte(1);
    b.E().Byte(0);
    b.E().Byte(1);
    b.E().Byte(0);
    b.E().Byte(ndrFontHeight);
    Floats(b, {10.0 / 72});  // no sample width before 2000
    // Unlike the old font record, this one reaches the renderer as separate steps: colour first,
    // then style, hence two BrushChanged lines. The closing 0 says that no bitmap follows.
    b.E().Byte(ndrBrushOld);
    b.E().Int32(clBlue);
    b.E().Byte(bsCross);
    b.E().Byte(0);
    // Colour, mode, style and width are passed on one after the other, four PenChanged lines. The
    // width of 30000 arrives as 0.
    b.E().Byte(ndrPenOld);
    b.E().Int32(clGreen);
    b.E().Byte(pmCopy);
    b.E().Byte(psDash);
    Floats(b, {30000});
    b.E().Byte(ndrBlockTextOld);
    Floats(b, {1});
    b.Str("old block");
    Floats(b, {1, 2});
    // This record is read to its end but draws nothing, so the log has no line for it. The second
    // page proves that the reader is still in step afterwards.
    b.E().Byte(ndrCopyRectOld);
    Floats(b, {0, 0, 1, 1});
    b.E().Int32(1234);  // a canvas handle of the writing process: never used
    Floats(b, {0, 0, 1, 1});
    b.EndPage();
    b.TextPage(2, "second");

    TRecordingRender render;
    render.LogStateChanges = true;
    Play(b.Bytes(), render);
    EXPECT_EQ(render.SeenVersion, 1101);
    EXPECT_EQ(render.SeenTitle, "");
    EXPECT_EQ(render.SeenPageCount, 2);
    EXPECT_EQ(render.SeenCopies, 2);
    // The list starts with DocBegin: without a bin in this version's header there is no
    // SelectBinNumber.
    const std::vector<std::string> expected = {
        "DocBegin",
        "PageBegin 1",
        "FontChanged Times New Roman 14 9",
        "FontChanged Times New Roman 10 9",
        "BrushChanged 16711680 0",
        "BrushChanged 16711680 6",
        "PenChanged 32768 4 0 0",
        "PenChanged 32768 4 0 0",
        "PenChanged 32768 4 1 0",
        "PenChanged 32768 4 1 0",
        "BlockText old block 1 1 2",
        "PageEnd",
        "PageBegin 2",
        "LeftText second 1 1",
        "PageEnd",
        "DocEnd",
    };
    EXPECT_EQ(render.Log, expected);
  }
  // "Y": no title, 16-bit counts, bin, collate and duplex, page size in the page header.
  {
    TSnapshotBuilder b(2009);
    b.FileHeader(1);
    b.TextPage(1, "why");
    TRecordingRender render;
    Play(b.Bytes(), render);
    EXPECT_EQ(render.SeenVersion, 2009);
    EXPECT_EQ(render.SeenTitle, "");
    EXPECT_EQ(render.Log.front(), "SelectBinNumber 265");
    EXPECT_EQ(render.Texts, std::vector<std::string>{"why"});
    EXPECT_EQ(render.PageWidth, 8.5);
  }
  // A length byte of 200 is the whole length in 2015 and starts a two-byte length from 2016.
  for (int version : {2015, 2016}) {
    SCOPED_TRACE(version);
    // 200 is 0xC8. From 2016 the length is (200 - 192) * 256 plus the next byte, here 7, which
    // makes 2055. In 2015 the same byte simply means 200 characters.
    const std::string text(version == 2015 ? 200 : (200 - 192) * 256 + 7, 'w');
    TSnapshotBuilder b(version);
    b.FileHeader(1);
    b.TextPage(1, text);
    std::string bytes = b.Bytes();
    // Makes sure the builder really wrote the length in the form under test, so that the
    // comparison below cannot pass on some other encoding.
    ASSERT_NE(bytes.find(version == 2015 ? std::string("\xC8") + "www" : std::string("\xC8\x07www")), std::string::npos);
    TRecordingRender render;
    Play(bytes, render);
    EXPECT_EQ(render.SeenTitle, "Title");
    ASSERT_EQ(render.Texts.size(), 1u);
    EXPECT_EQ(render.Texts[0], text);
  }
}

TEST(Converter, PageWalksSelectionsAndRanges)
{
  const std::string five = test::PagedStream(5);
  using V = std::vector<std::string>;
  EXPECT_EQ(PlayedTexts(five), (V{"page 1", "page 2", "page 3", "page 4", "page 5"}));
  EXPECT_EQ(PlayedTexts(five, 3), V{"page 3"});
  EXPECT_EQ(PlayedTexts(five, 1), V{"page 1"});

  // Selections are lists of pages, ranges open at either end, and words or letters such as EVEN
  // and o. Pages come out in the order of the report, so "5,1" gives 1 and then 5. "R" is accepted
  // but selects nothing.
  struct Case {
    const char* selection;
    V expected;
  } cases[] = {
      {"2,4-", {"page 2", "page 4", "page 5"}},
      {"EVEN", {"page 2", "page 4"}},
      {"o", {"page 1", "page 3", "page 5"}},
      {"-2", {"page 1", "page 2"}},
      {"2-3,all", {"page 1", "page 2", "page 3", "page 4", "page 5"}},
      {"R", {}},
      {"5,1", {"page 1", "page 5"}},
      // A "-" ends the range start each time, as the report's own page test reads it.
      {"1-3-5", {"page 3", "page 4", "page 5"}},
      {"1--3", {"page 1", "page 2", "page 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    EXPECT_EQ(PlayedTexts(five, 0, c.selection), c.expected);
  }
  // A selection that cannot be read is an error, even though its first part, 2, names a page that
  // exists.
  EXPECT_THROW(PlayedTexts(five, 0, "2,x"), EConvertError);

  EXPECT_EQ(PlayedTexts(five, 0, "", 2, 4), (V{"page 2", "page 3", "page 4"}));
  EXPECT_EQ(PlayedTexts(five, 0, "", 1, 5), (V{"page 1", "page 2", "page 3", "page 4", "page 5"}));
  {
    TRecordingRender render;
    render.FirstPage = 2;
    render.LastPage = 9;
    Play(test::PagedStream(3), render);
    EXPECT_EQ(render.Texts, (V{"page 2", "page 3"}));
    // A last page beyond the end is no error. It is lowered to the number of pages there are, and
    // the renderer can read the result: 9 becomes 3.
    EXPECT_EQ(render.LastPage, 3);
  }

  // A written stream without pages (all outside the writer's selection).
  {
    TSnapshotBuilder b;
    b.FileHeader(0);
    TRecordingRender render;
    // A report without pages is an error for the caller, yet the document is still closed before
    // the exception arrives.
    EXPECT_THROW(Play(b.Bytes(), render), EReadError);
    EXPECT_EQ(render.Log.back(), "DocEnd");
  }

  // A page missing in the numbering is damage (PageSequenceTest).
}

// The renderer raises its own error on page 2. The converter must still call DocEnd, so that a
// renderer can finish what DocBegin opened, must mark the failure in RenderFailed, and must let
// the exception through.
TEST(Converter, DocEndAfterAFailedPage)
{
  TRecordingRender render;
  render.FailOnPage = 2;
  EXPECT_THROW(Play(test::PagedStream(3), render), EReportPrinter);
  EXPECT_EQ(render.Texts, std::vector<std::string>{"page 1"});
  EXPECT_EQ(render.Log.back(), "DocEnd");
  EXPECT_TRUE(render.RenderFailed);
}

TEST(Converter, MacroCodes)
{
  // Fixes the clock, as one of the codes prints the time, expected as 13:05.
  SetNowForTesting(EncodeDate(2026, 3, 4) + EncodeTime(13, 5, 0, 0));
  TSnapshotBuilder b;
  b.FileHeader(2, 1, 7);
  b.TextPage(1, "first");
  b.Page(2);
  // Nine codes give the first six texts below. The other three turn into nothing, and an empty
  // text is not drawn.
  for (const char* id : {"11", "10", "07", "09", "13", "16", "17", "12", "99"})
    b.Left(std::string(NDRMacroPrefix) + id, 1, 1);
  b.Left("a\375$RPCMx1b\375$RPCV", 1, 1);  // malformed: the markers go
  b.Left("\375$RPCX \375$RPC", 1, 1);       // not codes: kept
  b.EndPage();
  TRecordingRender render;
  // Supplies the data that one of the codes prints. It has to be there before playback.
  render.MacroData().Add("line zero");
  Play(b.Bytes(), render, 2);
  // The fixed clock is global, so it is released for the tests that follow.
  ResetNow();
  EXPECT_EQ(render.Texts, (std::vector<std::string>{"2", "2", "13:05", "7", "Render", "line zero", "ax1b", "\375$RPCX \375$RPC"}));
}

// A stream of one page defining the variable V and showing its value.
struct VariablePage {
  TSnapshotBuilder B;
  VariablePage() { B.FileHeader(1); B.Page(1); }
  // Record 37 for V; returns the offset of its value record.
  int32_t Name()
  {
    B.E().Byte(ndrVariable);
    B.Str("V");
    return static_cast<int32_t>(B.E().Size());
  }
};

TEST(Converter, ReportVariables)
{
  using V = std::vector<std::string>;
  // A reserved record filled later shows the filled value.
  {
    VariablePage p;
    // The earlier value makes the test tell the two apart: the filled record must win over "old".
    p.Name();
    p.B.E().ValueRecord("old");
    int32_t reserved = p.Name();
    p.B.E().ReservedRecord(0);
    p.B.Left(VariableCode("V"), 1, 1);
    p.B.EndPage();
    std::string bytes = p.B.Bytes();
    // A value record is a capacity byte, a length byte and the text. Filling it in place sets the
    // length to 3 and overwrites the first three bytes of the text, so nothing after it moves.
    bytes[static_cast<size_t>(reserved) + 1] = 3;
    bytes.replace(static_cast<size_t>(reserved) + 2, 3, "new");
    EXPECT_EQ(PlayedTexts(bytes), V{"new"});
  }
  // One never filled shows the previous value it links to, or nothing.
  for (bool withPrevious : {true, false}) {
    VariablePage p;
    int32_t previous = p.Name();
    p.B.E().ValueRecord("old");
    p.Name();
    // The link held by a record that is not yet filled is the offset of the previous value, with 0
    // for none.
    p.B.E().ReservedRecord(withPrevious ? previous : 0);
    p.B.Left("[" + VariableCode("V") + "]", 1, 1);
    p.B.EndPage();
    EXPECT_EQ(PlayedTexts(p.B.Bytes()), V{withPrevious ? "[old]" : "[]"});
  }
  // A reference of a page header reaches the value through a reserved record: two links.
  {
    VariablePage p;
    int32_t value = p.Name();
    p.B.E().ValueRecord("v1");
    int32_t reserved = p.Name();
    p.B.E().ReservedRecord(value);
    p.Name();
    // The offset is written negated here, while the chains further down use it plain. Both are
    // followed.
    p.B.E().ReferenceRecord(-reserved);
    p.B.Left(VariableCode("V"), 1, 1);
    p.B.EndPage();
    EXPECT_EQ(PlayedTexts(p.B.Bytes()), V{"v1"});
  }
  // Unknown variables are empty; values hold up to 253 bytes.
  {
    VariablePage p;
    int32_t at = p.Name();
    p.B.E().ValueRecord("x");
    p.B.Left("<" + VariableCode("W") + ">" + VariableCode("V"), 1, 1);
    p.B.EndPage();
    std::string bytes = p.B.Bytes();
    std::string big(200, 'b');
    // The three bytes replaced are capacity 1, length 1 and "x". The new record has capacity 200,
    // length 200 and 200 bytes of text.
    bytes.replace(static_cast<size_t>(at), 3, std::string("\xC8\xC8") + big);
    EXPECT_EQ(PlayedTexts(bytes), V{"<>" + big});
  }
}

// Replacing a code with a value that contains the same code would never end by itself. With "x"
// before the code each round adds one "x", and the text stops at 1024 of them. With two codes and
// no other character, the codes multiply but leave no text at all.
TEST(Converter, SelfReferencingVariablesEnd)
{
  for (bool twice : {false, true}) {
    SCOPED_TRACE(twice);
    VariablePage p;
    p.Name();
    p.B.E().ValueRecord(twice ? VariableCode("V") + VariableCode("V") : "x" + VariableCode("V"));
    p.B.Left(VariableCode("V"), 1, 1);
    p.B.EndPage();
    std::vector<std::string> texts = PlayedTexts(p.B.Bytes());
    if (twice)
      EXPECT_TRUE(texts.empty()) << "the empty text is not drawn";
    else
      EXPECT_EQ(texts, std::vector<std::string>{std::string(1024, 'x')});
  }
}

// A record that is not drawn must still be read to its end, or its data would be taken for codes.
// The hidden records therefore include one with plain values, one with counted raw data and a
// text. Selecting the bin is not drawing and takes effect all the same.
TEST(Converter, OutputOutsideTheAllowedKindsIsReadNotDrawn)
{
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  b.E().Byte(ndrAllowPreviewOnly);
  b.E().Byte(ndrFloodFill);
  Floats(b, {1, 2});
  b.E().Int32(5);
  b.E().Int32(0);
  b.E().Byte(ndrPrintDataStream);
  b.E().Int32(2);
  b.E().Raw("zz");
  b.Left("hidden", 1, 1);
  b.E().Byte(ndrSelectBin);
  b.Str("always");
  b.E().Byte(ndrAllowAll);
  b.Left("shown", 1, 1);
  b.EndPage();
  TRecordingRender render;
  Play(b.Bytes(), render);
  EXPECT_EQ(render.Log, (std::vector<std::string>{"SelectBinNumber 265", "DocBegin", "PageBegin 1", "SelectBin always",
                                                  "LeftText shown 1 1", "PageEnd", "DocEnd"}));
}

// A damaged stream, the page to ask for and the error expected. Read means EReadError, Invalid the
// common EReportPrinter message for invalid data, Report an EReportPrinter with the given message,
// and Plain another Exception whose message is not translated.
struct Damage {
  const char* name;
  std::string bytes;
  int page;
  enum { Read, Invalid, Plain, Report } kind;
  std::string message;  // for Plain and Report
};

std::string WithPage(const std::function<void(TSnapshotBuilder&)>& records, int count = 1)
{
  TSnapshotBuilder b;
  b.FileHeader(count);
  b.Page(1);
  records(b);
  b.EndPage();
  return b.Bytes();
}

std::vector<Damage> DamagedStreams()
{
  std::vector<Damage> cases;
  // Writes a definition of V and gives the callback the offset of the value record about to be
  // written, which a record needs to point at itself or to be pointed at later.
  auto variable = [](TSnapshotBuilder& b, const std::function<void(TSnapshotBuilder&, int32_t at)>& value) {
    b.E().Byte(ndrVariable);
    b.Str("V");
    value(b, static_cast<int32_t>(b.E().Size()));
  };
  cases.push_back({"self-pointing value record",
                   WithPage([&](TSnapshotBuilder& b) { variable(b, [](TSnapshotBuilder& b, int32_t at) { b.E().ReferenceRecord(at); }); }),
                   0, Damage::Invalid, ""});
  // Builds one value and then the given number of references, each to the record before it. No
  // text on the page uses V, so the error must come from reading the definitions themselves.
  auto chain = [&](int links) {
    return WithPage([&](TSnapshotBuilder& b) {
      int32_t at = 0;
      variable(b, [&](TSnapshotBuilder& b, int32_t here) { at = here; b.E().ValueRecord("end"); });
      for (int i = 0; i < links; ++i)
        variable(b, [&](TSnapshotBuilder& b, int32_t here) { b.E().ReferenceRecord(at); at = here; });
    });
  };
  cases.push_back({"nine links", chain(9), 0, Damage::Invalid, ""});
  // The one negative offset that has no positive counterpart in 32 bits, so it cannot simply be
  // negated. It has to end as a read error.
  cases.push_back({"offset -2^31",
                   WithPage([&](TSnapshotBuilder& b) { variable(b, [](TSnapshotBuilder& b, int32_t) { b.E().ReferenceRecord(INT32_MIN); }); }),
                   0, Damage::Read, ""});
  // Length 254 marks a reference, as values stop at 253. A reference carries a 32-bit offset, and
  // a capacity of 3 has no room for it.
  cases.push_back({"reference with capacity 3",
                   WithPage([&](TSnapshotBuilder& b) { variable(b, [](TSnapshotBuilder& b, int32_t) { b.E().Raw("\3\376abc"); }); }),
                   0, Damage::Invalid, ""});
  cases.push_back({"capacity past the end",
                   WithPage([&](TSnapshotBuilder& b) { variable(b, [](TSnapshotBuilder& b, int32_t) { b.E().Raw("\xF0\1"); }); }),
                   0, Damage::Read, ""});
  {
    TSnapshotBuilder b;
    b.FileHeader(2);
    b.TextPage(1, "one");
    b.TextPage(2, "two");
    std::string bytes = b.Bytes();
    const size_t next = static_cast<size_t>(b.Pages()[0]) + NDRPageHeaderNextField;
    std::string backward = bytes;
    // Offset 5 lies before the first page. Page 2 is asked for because it is reached through the
    // link of page 1. The length is passed along as the zero bytes would otherwise end the
    // literal.
    backward.replace(next, 4, std::string("\x05\0\0\0", 4));
    cases.push_back({"backward next link", backward, 2, Damage::Invalid, ""});
    std::string repeated = bytes;
    // The page number lies 9 bytes into the page header. Both pages now claim to be page 1.
    repeated[static_cast<size_t>(b.Pages()[1]) + 9] = 1;
    cases.push_back({"repeated page number", repeated, 2, Damage::Invalid, ""});
  }
  {
    TSnapshotBuilder b;
    b.FileHeader(0x7FFFFFFF);
    std::string bytes = b.Bytes();
    bytes.resize(200, '\0');
    cases.push_back({"count 2^31-1 in 200 bytes", bytes, 0, Damage::Invalid, ""});
  }
  cases.push_back({"text length past the end", test::PagedStream(1).substr(0, 90), 0, Damage::Read, ""});
  cases.push_back({"data stream past the end", WithPage([](TSnapshotBuilder& b) { b.E().Byte(ndrPrintDataStream); b.E().Int32(1000); }),
                   0, Damage::Read, ""});
  // A negative count is invalid in itself, while a count that is merely larger than the rest of
  // the stream is a read error. The polygon cases below draw the same line.
  cases.push_back({"negative data count", WithPage([](TSnapshotBuilder& b) { b.E().Byte(ndrPrintDataStream); b.E().Int32(-1); }),
                   0, Damage::Invalid, ""});
  cases.push_back({"image past the end", WithPage([](TSnapshotBuilder& b) { b.E().Byte(ndrPrintImageRect); b.E().Int32(1 << 30); }),
                   0, Damage::Read, ""});
  // Index 30000 promises 30001 points of 8 bytes each, some 240 kB that the stream does not have.
  cases.push_back({"polygon past the end", WithPage([](TSnapshotBuilder& b) { b.E().Byte(ndrPolygon); b.E().Int16(30000); }),
                   0, Damage::Read, ""});
  cases.push_back({"negative polygon index", WithPage([](TSnapshotBuilder& b) { b.E().Byte(ndrPolyline); b.E().Int16(-1); }),
                   0, Damage::Invalid, ""});
  cases.push_back({"graphic size past the end",
                   WithPage([](TSnapshotBuilder& b) { b.E().Byte(ndrDraw); b.E().Byte(gkBitmap); b.E().Int32(5000); }), 0,
                   Damage::Read, ""});
  cases.push_back({"graphic reference past the end",
                   WithPage([](TSnapshotBuilder& b) { b.E().Byte(ndrDraw); b.E().Byte(gkBitmap + NDRGraphicReference); b.E().Int32(1 << 20); }),
                   0, Damage::Read, ""});
  cases.push_back({"code 99", WithPage([](TSnapshotBuilder& b) { b.E().Byte(99); }), 0, Damage::Report,
                   "Unexpected code [99] found in report file."});
  cases.push_back({"bad header code", "X\0\0\0", 0, Damage::Report, "Unexpected header code [88] found in report file."});
  {
    std::string bytes = test::PagedStream(1);
    TSnapshotBuilder b;
    b.FileHeader(1);
    // A stream holding just the file header is as long as the offset of the first page, whose
    // opening byte is changed from 80 to 81.
    bytes[b.Bytes().size()] = 81;
    cases.push_back({"page header not 80", bytes, 0, Damage::Plain, "Unexpected code found in report file."});
  }
  return cases;
}

TEST(Converter, DamagedStreamsRaiseTheirErrors)
{
  // The prefix makes translation visible: a message that went through TranslateProc starts with
  // "T:". The hook is global and is put back after the loop.
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = "T:" + text; };
  for (const Damage& d : DamagedStreams()) {
    SCOPED_TRACE(d.name);
    TRecordingRender render;
    try {
      Play(d.bytes, render, d.page);
      ADD_FAILURE() << "no error";
    } catch (const EReadError&) {
      EXPECT_EQ(d.kind, Damage::Read);
    } catch (const EReportPrinter& e) {
      if (d.kind == Damage::Invalid)
        EXPECT_EQ(e.Message(), "T:Invalid data found in report file.");
      else
        EXPECT_EQ(e.Message(), "T:" + d.message);
    } catch (const Exception& e) {
      EXPECT_EQ(d.kind, Damage::Plain);
      EXPECT_EQ(e.Message(), d.message) << "raised untranslated";
    }
  }
  TranslateProc = DefaultTranslate;

  // Eight links are still followed.
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  int32_t at = 0;
  // One value and eight references, the longest chain allowed. Together with the nine links above
  // it pins the limit from both sides.
  for (int i = 0; i <= 8; ++i) {
    b.E().Byte(ndrVariable);
    b.Str("V");
    int32_t here = static_cast<int32_t>(b.E().Size());
    if (i == 0)
      b.E().ValueRecord("end");
    else
      b.E().ReferenceRecord(at);
    at = here;
  }
  b.Left(VariableCode("V"), 1, 1);
  b.EndPage();
  EXPECT_EQ(PlayedTexts(b.Bytes()), std::vector<std::string>{"end"});
}

// A run-length bitmap of `side` x `side` pixels in 64 bytes: its header, two colours and the
// end-of-bitmap code, so that every pixel is left to the decoder to fill.
std::string RunLengthBitmap(uint32_t side)
{
  std::string bmp = "BM";
  auto u16 = [&](uint32_t v) { bmp += static_cast<char>(v & 0xFF); bmp += static_cast<char>(v >> 8 & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  // File size, reserved, offset of the pixels, header size, width and height. The pixels start at
  // 62 = 14 bytes of file header + 40 of bitmap header + 2 colours of 4 bytes, and the two bytes
  // of code bring the file to 64.
  for (uint32_t v : {64u, 0u, 62u, 40u, side, side})
    u32(v);
  u16(1);
  u16(8);
  for (uint32_t v : {1u, 2u, 0u, 0u, 2u, 0u, 0u, 0xFFFFFFu})  // RLE8, its size, resolution, colours
    u32(v);
  bmp += std::string("\0\1", 2);
  return bmp;
}

// A page that draws `bitmap` twice, the second time through a reference to the first, and a text.
std::string PicturePage(const std::string& bitmap)
{
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  b.E().Byte(ndrPrintBitmapRect);
  const int32_t sizeField = static_cast<int32_t>(b.E().Size()) + 1;
  Graphic(b, gkBitmap, bitmap);
  Floats(b, {1, 1, 2, 2});
  b.E().Byte(ndrPrintBitmapRect);
  b.E().Byte(gkBitmap + NDRGraphicReference);
  b.E().Int32(sizeField);
  Floats(b, {3, 3, 4, 4});
  // A text behind the pictures shows whether the page went on after them.
  b.Left("after", 1, 5);
  b.EndPage();
  return b.Bytes();
}

class TNoPictures : public TRecordingRender {
public:
  // A resolution of 0 tells the converter that this renderer draws no pictures.
  double PictureDPI() override { return 0; }
};

// The limit is page width times height in dots: 8.5 x 11 inches at 300 dpi is 2550 x 3300 =
// 8,415,000 pixels. It is kept between 2^22 and 36,000,000 unless the resolution is 0, which
// allows none. A size that is not a number or is negative is replaced, here by the letter width of
// 8.5.
TEST(Converter, PictureLimitComesFromThePage)
{
  struct Case {
    double Width, Height, DPI;
    int64_t Pixels;
  } cases[] = {
      {8.5, 11, 300, 8415000},          // a letter page at 300 dpi
      {8.5, 11, 600, 33660000},         // at 600 dpi
      {1, 1, 72, int64_t(1) << 22},     // a small page still takes a picture of ordinary size
      {100, 100, 600, 36000000},        // a huge page no more than 36 Mpx
      {std::nan(""), 11, 300, 8415000}, // a damaged page size counts as letter
      {-1, 11, 300, 8415000},
      {8.5, 11, 0, 0},                  // no pictures drawn
  };
  for (const Case& c : cases)
    EXPECT_EQ(PagePicturePixels(c.Width, c.Height, c.DPI), c.Pixels) << c.Width << " x " << c.Height << " at " << c.DPI;
  EXPECT_EQ(PicturePixelLimit(), MaxDibPixels);
  {
    // The limit holds for the life of the object and is then put back, so the scopes may nest. The
    // inner 2000 leaves the stricter 1000 in force.
    TPicturePixelLimit lower(1000);
    TPicturePixelLimit higher(2000);  // never raises it
    EXPECT_EQ(PicturePixelLimit(), 1000);
  }
  EXPECT_EQ(PicturePixelLimit(), MaxDibPixels);
}

TEST(Converter, PictureBeyondItsPageIsRefusedAndNotDecodedWhereNotDrawn)
{
  // 11,585 x 11,585 pixels (2^27) is more than a letter page holds at 300 dpi: refused with the
  // size named, before anything is allocated.
  const std::string bomb = PicturePage(RunLengthBitmap(11585));
  TRecordingRender drawing;
  try {
    Play(bomb, drawing);
    ADD_FAILURE() << "the picture was decoded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.Message()).find("11585 x 11585"), std::string::npos) << e.Message();
  }
  // The exception must not leave the page's limit behind, or later decoding elsewhere would be
  // held to it.
  EXPECT_EQ(PicturePixelLimit(), MaxDibPixels) << "the page's limit ends with it";

  // A renderer that draws no picture gets them undecoded, and the page goes on.
  TNoPictures none;
  Play(bomb, none);
  // The record is still passed on, with an empty bitmap at the right place, so the reader has
  // skipped exactly the bytes of the picture.
  EXPECT_EQ(std::count(none.Log.begin(), none.Log.end(), "PrintBitmapRect TBitmap 0x0 1 1 2 2"), 1);
  EXPECT_EQ(none.Texts, std::vector<std::string>{"after"});

  // A picture the page holds is drawn at its own size, decoded once for both records.
  TRecordingRender small;
  // 2000 x 2000 is 4,000,000 pixels, below the limit of a letter page at 300 dpi. The line looked
  // for has the coordinates of the second record, the one drawn through the reference.
  Play(PicturePage(RunLengthBitmap(2000)), small);
  EXPECT_NE(std::find(small.Log.begin(), small.Log.end(), "PrintBitmapRect TBitmap 2000x2000 3 3 4 4"), small.Log.end());
}

// The peak resident size of this process in kB since the last reset.
long PeakKB(bool reset)
{
  // On Linux, writing 5 to clear_refs resets the peak to the present size. The stream is a
  // temporary, closed at the end of the statement, so the reset has happened before the status is
  // read.
  if (reset)
    std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  // Where /proc is not available both readings are 0, and the memory check below passes without
  // measuring.
  return 0;
}

// The 64 bytes of the bitmap stand for 134 million pixels, about 512 MiB at four bytes each. The
// bounds of three seconds and 300 MiB of growth therefore notice an exporter that decodes it in
// that form.
TEST(Converter, BitmapBombExportsQuickly)
{
  const std::string bomb = PicturePage(RunLengthBitmap(11585));
  // The text exporter reads past it; the PDF exporter refuses it with its error.
  for (bool pdf : {false, true}) {
    SCOPED_TRACE(pdf ? "PDF" : "text");
    // The peak is reset for each exporter, so the second is not judged by the memory the first one
    // used.
    const long before = PeakKB(true);
    const auto start = std::chrono::steady_clock::now();
    TMemoryStream in, out;
    in.WriteString(bomb);
    in.SetPosition(0);
    std::unique_ptr<TRPRenderStream> render;
    if (pdf)
      render = std::make_unique<TRvRenderPDF>(nullptr);
    else
      render = std::make_unique<TRvRenderText>(nullptr);
    // The output must be set before RenderStream, which plays the whole report in one call.
    render->SetOutputStream(&out);
    if (pdf)
      EXPECT_THROW(render->RenderStream(&in), EInvalidGraphic);
    else
      EXPECT_NO_THROW(render->RenderStream(&in));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    EXPECT_LT(PeakKB(false) - before, 300 * 1024);
  }
}

}  // namespace
}  // namespace ampwise
