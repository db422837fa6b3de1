/*
 * Runs the report writer and checks the record stream it produces, byte by byte where possible.
 * The Run helpers call a test's drawing code from OnPrint and hand back the bytes, which are then
 * listed as records, searched by code, decoded with TNDRDecoder or compared with bytes from
 * TNDREncoder. Drawing belongs inside the run, since operations write records only while printing.
 * Later tests turn to files on disk: what a complete, failed or aborted run leaves in the target
 * folder.
 */
#include "report/output/RpFiler.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Locale.h"
#include "platform/core/SaveFile.h"
#include "platform/core/TypInfo.h"
#include "platform/core/TempFolder.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/FontTestSupport.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/NdrListing.h"

namespace ampwise {
namespace {

using test::Codes;
using test::DumpStream;
using test::ListRecords;
using test::TListedRecord;
using test::TTempFolder;

// Takes the count from the file header, which opens the stream, so it can be held against the page
// headers really present.
int32_t PageCount(std::string_view bytes)
{
  TNDRDecoder d(bytes);
  return d.FileHeader().PageCount;
}

int32_t I32At(std::string_view bytes, size_t at)
{
  TNDRDecoder d(bytes);
  d.Seek(at);
  return d.Int32();
}

// The headers of a stream in stream order.
std::vector<NDRPageHeader> PageHeaders(std::string_view bytes)
{
  std::vector<NDRPageHeader> headers;
  for (const TListedRecord& record : ListRecords(bytes)) {
    if (record.Code != ndrPageHeader)
      continue;
    TNDRDecoder d(bytes);
    // PageHeader reads the code byte itself, so the decoder is placed on the start of the record
    // and not one byte past it, as it is for single fields.
    d.Seek(record.Offset);
    headers.push_back(d.PageHeader());
  }
  return headers;
}

// The header count equals the page count, and the links make one chain both ways.
void ExpectConsistentChain(std::string_view bytes)
{
  std::vector<NDRPageHeader> headers = PageHeaders(bytes);
  // A failing ASSERT leaves this helper only; the test that called it goes on.
  ASSERT_EQ(PageCount(bytes), static_cast<int32_t>(headers.size()));
  for (size_t i = 0; i < headers.size(); ++i) {
    SCOPED_TRACE(i);
    // Numbers count the pages written, not the pages of the report. Links are stream offsets, with
    // 0 for no neighbour.
    EXPECT_EQ(headers[i].PageNumber, static_cast<int32_t>(i + 1));
    EXPECT_EQ(headers[i].Previous, i == 0 ? 0 : headers[i - 1].Offset);
    EXPECT_EQ(headers[i].Next, i + 1 == headers.size() ? 0 : headers[i + 1].Offset);
    // Each page ends with record 82 right before the next header (or the end).
    size_t end = i + 1 == headers.size() ? bytes.size() : static_cast<size_t>(headers[i + 1].Offset);
    EXPECT_EQ(static_cast<uint8_t>(bytes[end - 1]), ndrEndPage);
  }
}

// Zeroes the sample width of every record 54: a metric field that depends on the installed fonts.
std::string MaskSampleWidths(std::string bytes)
{
  for (const TListedRecord& record : ListRecords(bytes)) {
    // The record is a code byte, a four-byte height and a four-byte width, so the width starts at
    // 1 + 4 = 5. Four bytes replace four, which keeps the offsets listed beforehand valid.
    if (record.Code == ndrFontHeight)
      bytes.replace(record.Offset + 5, 4, 4, '\0');
  }
  return bytes;
}

// Returns the match number `nth`, counted from 0, or null. The pointer leads into `records` and
// lasts only as long as that vector.
const TListedRecord* FindRecord(const std::vector<TListedRecord>& records, uint8_t code, int nth = 0)
{
  for (const TListedRecord& record : records) {
    // The counter goes down only on a matching code, because the right side of && is skipped
    // otherwise.
    if (record.Code == code && nth-- == 0)
      return &record;
  }
  return nullptr;
}

int CountCode(std::string_view bytes, uint8_t code)
{
  int n = 0;
  for (int c : Codes(bytes))
    n += c == code;
  return n;
}

// Gives the writer a backend without printers, so page size and margins do not depend on the
// machine the tests run on.
class RpFiler : public testing::Test {
protected:
  RpFiler() : FGuard(std::make_unique<TRecordingPrinterBackend>()) { FreeGlobalDevice(); }
  ~RpFiler() override
  {
    FreeGlobalDevice();
    // The fault hook is global; clearing it here covers a test that stopped before clearing it
    // itself.
    SetSaveFaultHook({});
  }

  // Runs `body` as OnPrint into a caller's memory stream and returns the stream.
  std::string Run(TRvNDRWriter& writer, const std::function<void(TRvNDRWriter&)>& body)
  {
    TMemoryStream stream;
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    // Stream and handler refer to locals of this call, so the writer can be run again only after
    // both have been set anew.
    writer.OnPrint = [&](TObject*) { body(writer); };
    writer.Execute();
    // The bytes are copied, since the stream ends with this function.
    std::string bytes(stream.Bytes());
    DumpStream(bytes);
    return bytes;
  }

  std::string Run(const std::function<void(TRvNDRWriter&)>& body)
  {
    TRvNDRWriter writer(nullptr);
    // The title is part of the file header, so a fixed one keeps offsets and sizes the same from
    // test to test.
    writer.SetTitle("T");
    return Run(writer, body);
  }

  TPrinterBackendGuard FGuard;
};

TEST_F(RpFiler, OnePageRunIs159Bytes)
{
  std::string bytes = Run([](TRvNDRWriter&) {});
  // The total splits into 55 bytes of file header, 21 of page header and 83 for the page's opening
  // state and its end record.
  ASSERT_EQ(bytes.size(), 159u);

  NDRFileHeader expected;
  expected.Title = "T";
  expected.PageCount = 1;
  expected.PageWidth = 8.5;
  expected.PageHeight = 11.0;
  TNDREncoder header;
  header.FileHeader(expected);
  EXPECT_EQ(bytes.substr(0, 55), header.Bytes());

  TNDREncoder page;
  // The two zeros are the links to the previous and next page, both absent for a single page.
  page.PageHeader(0, 0, 1, 8.5, 11.0);
  EXPECT_EQ(bytes.substr(55, 21), page.Bytes());

  std::vector<int> codes = Codes(bytes);
  // Everything between 80 and 82 is state that a page writes at its start, even though this run
  // draws nothing.
  std::vector<int> dump = {90, 80, 41, 42, 43, 51, 52, 53, 63, 55, 57, 56, 58, 59, 60,
                           61, 62, 54, 71, 72, 73, 74, 28, 29, 26, 27, 82};
  EXPECT_EQ(codes, dump);
  // The state after the run's reset: clear black brush, Arial, one-pixel black copy pen.
  std::vector<TListedRecord> records = ListRecords(bytes);
  // A listed line is offset, code and fields. The headers take 55 + 21 = 76 bytes and record 41
  // another 5, so record 42 starts at 81. Two records of 2 bytes then put 51 at 85.
  EXPECT_EQ(FindRecord(records, ndrBrushStyle)->Line, "81 42 1");
  // Strings are listed as their length and their bytes in hex; 417269616C spells Arial.
  EXPECT_EQ(FindRecord(records, ndrFontName)->Line, "85 51 s:5:417269616C");
  EXPECT_TRUE(FindRecord(records, ndrPenMode)->Line.ends_with(" 72 4"));
}

TEST_F(RpFiler, LongTextsAreCutAndDataSplit)
{
  AnsiString variable = AnsiString(NDRVariablePrefix) + "Name" + NDRVariableEnd;
  // The code begins at 16380 and is longer than the 3 bytes left, so a plain cut would leave half
  // a code in the text.
  AnsiString straddling = std::string(16380, 'a') + variable;  // the code would end beyond 16383
  // 16381 + 3 = 16384 is one byte too many, and a cut at the limit would keep only two bytes of
  // the run.
  AnsiString run = std::string(16381, 'b') + "\1U\4";  // the run would end beyond 16383
  std::string bytes = Run([&](TRvNDRWriter& w) {
    w.DrawTextLeft(std::string(16384, 'x'), 1.0);
    w.DrawTextLeft(straddling, 1.0);
    w.DrawTextLeft(run, 1.0);
    // Data must not lose bytes, so unlike text it goes on in a second record: 20000 = 16383 +
    // 3617.
    w.PrintData(std::string(20000, 'd'));
  });
  std::vector<TListedRecord> records = ListRecords(bytes);
  auto textLength = [&](int nth) {
    TNDRDecoder d(bytes);
    // The text follows the code byte and a four-byte position, hence the 5.
    d.Seek(FindRecord(records, ndrLeftText, nth)->Offset + 5);
    return d.String().size();
  };
  EXPECT_EQ(textLength(0), 16383u);
  EXPECT_EQ(textLength(1), 16380u);  // cut before the variable code
  EXPECT_EQ(textLength(2), 16381u);  // cut before the run
  {
    // A double-byte character across the limit stays whole: cut before it.
    TLocaleGuard japanese("ja_JP");
    // 16382 + 2 = 16384, so the limit falls between the two bytes of the character.
    std::string cut = Run([&](TRvNDRWriter& w) { w.DrawTextLeft(std::string(16382, 'a') + "\x82\xA0", 1.0); });
    TNDRDecoder d(cut);
    // The temporary list lives until the end of the full expression, which is long enough for the
    // returned pointer to be read.
    d.Seek(FindRecord(ListRecords(cut), ndrLeftText)->Offset + 5);
    EXPECT_EQ(d.String().size(), 16382u);
  }
  const TListedRecord* first = FindRecord(records, ndrPrintData, 0);
  const TListedRecord* second = FindRecord(records, ndrPrintData, 1);
  ASSERT_TRUE(first && second);
  // Compares the line only up to the colon behind the length, leaving out the long hex text. The +
  // 2 steps over "s:" so that the search does not stop at its own colon.
  EXPECT_EQ(first->Line.substr(0, first->Line.find(':', first->Line.find("s:") + 2)),
            std::to_string(first->Offset) + " 30 s:16383");
  EXPECT_EQ(second->Line.substr(0, second->Line.find(':', second->Line.find("s:") + 2)),
            std::to_string(second->Offset) + " 30 s:3617");
  // A length this large does not fit the single length byte of short strings, so the field opens
  // with 0xFF.
  EXPECT_EQ(static_cast<uint8_t>(bytes[first->Offset + 1]), 0xFF);
}

TEST_F(RpFiler, TextFontChangeAndBoxAreWrittenExactly)
{
  std::string bytes = Run([](TRvNDRWriter& w) {
    w.GotoXY(1.0, 2.0);
    w.DrawTextLeft("A", 1.0);
    w.SetBold(true);
    w.Rectangle(1.0, 1.0, 2.5, 2.0);
    w.SetOriginX(0.5);
    w.SetScaleX(50.0);
    w.Rectangle(1.0, 1.0, 2.5, 2.0);
  });
  std::vector<TListedRecord> records = ListRecords(bytes);
  const TListedRecord* text = FindRecord(records, ndrLeftText);
  ASSERT_TRUE(text);
  const TListedRecord* height = FindRecord(records, ndrFontHeight);  // the page header's
  TNDRDecoder d(bytes);
  // The height is taken from the stream rather than worked out: bold does not change it, so the
  // record written with the bold change must repeat it.
  d.Seek(height->Offset + 1);
  double fontHeight = d.Single();

  // Built field by field up to the end of the page. Since the comparison below runs to the end of
  // the stream, it also proves that nothing else is written in between.
  TNDREncoder expected;
  expected.Byte(ndrLeftText);
  expected.Single(2.0);
  expected.String("A");
  expected.Single(1.0);
  expected.Byte(ndrFontBold);
  expected.Byte(1);
  expected.Byte(ndrFontHeight);
  expected.Single(fontHeight);
  expected.Single(0.0);  // sample width, masked
  expected.Byte(ndrRectangle);
  expected.Point(1.0, 1.0);
  expected.Point(2.5, 2.0);
  // The scale has a record of its own but the origin has none; the origin shows only in the
  // coordinates that follow.
  expected.Byte(ndrSetScaleX);
  expected.Single(50.0);
  expected.Byte(ndrRectangle);
  // The origin is added before scaling: (1.0 + 0.5) * 0.5 = 0.75 and (2.5 + 0.5) * 0.5 = 1.5. The
  // vertical values stay as passed, because only X was changed.
  expected.Point((1.0 + 0.5) * 0.5, 1.0);
  expected.Point((2.5 + 0.5) * 0.5, 2.0);
  expected.Byte(ndrEndPage);
  std::string masked = MaskSampleWidths(bytes);
  EXPECT_EQ(masked.substr(text->Offset), expected.Bytes());
}

// A reader takes a brush colour as the canvas does, turning a clear brush solid; a clear brush
// whose colour changed must state its style again, or the shape after it plays filled.
TEST_F(RpFiler, AClearBrushWhoseColourChangesStaysClear)
{
  std::string bytes = Run([](TRvNDRWriter& w) {
    TBrush clearRed;
    // Colour first, then style: setting a colour turns a clear brush solid, so the reverse order
    // would not give a clear red brush.
    clearRed.SetColor(clRed);
    clearRed.SetStyle(bsClear);
    w.GetCanvas().Brush().Assign(&clearRed);
    w.Rectangle(1.0, 1.0, 2.0, 2.0);
  });
  std::vector<TListedRecord> records = ListRecords(bytes);
  int style = -1;
  bool colour = false;
  // Only a style written after the red colour and before the rectangle counts, because that is
  // what a reader has in force when it draws the shape. Without such a record the style stays -1
  // and the check fails.
  for (const TListedRecord& record : records) {
    if (record.Code == ndrBrushColor && record.Line.ends_with(" " + std::to_string(clRed)))
      colour = true;
    else if (colour && record.Code == ndrBrushStyle)
      style = std::stoi(record.Line.substr(record.Line.rfind(' ') + 1));
    else if (record.Code == ndrRectangle)
      break;
  }
  EXPECT_TRUE(colour);
  EXPECT_EQ(style, static_cast<int>(bsClear));
}

TEST_F(RpFiler, LinesMergeIntoBoxLinesOrAreWrittenAtOnce)
{
  std::string bytes = Run([](TRvNDRWriter& w) {
    w.MoveTo(1.0, 1.0);
    w.LineTo(2.0, 1.0);  // horizontal: kept for the page's box lines
    w.LineTo(3.0, 2.0);  // diagonal: written at once from the last point
    w.SetNoBufferLine(true);
    // Upright lines are normally held back like horizontal ones; with NoBufferLine set this one
    // goes out at once.
    w.MoveTo(0.5, 0.5);
    w.LineTo(0.5, 4.0);
    w.SetNoBufferLine(false);
  });
  std::vector<TListedRecord> records = ListRecords(bytes);
  // The first MoveTo in the stream belongs to the diagonal, although the horizontal line was drawn
  // before it. It starts at 2,1, where the held line ended, so holding a line back must still move
  // the current point.
  const TListedRecord* diagonal = FindRecord(records, ndrMoveTo);
  ASSERT_TRUE(diagonal);
  TNDREncoder expected;
  expected.Byte(ndrMoveTo);
  expected.Point(2.0, 1.0);
  expected.Byte(ndrLineTo);
  expected.Point(3.0, 2.0);
  expected.Byte(ndrMoveTo);
  expected.Point(0.5, 0.5);
  expected.Byte(ndrLineTo);
  expected.Point(0.5, 4.0);
  EXPECT_EQ(bytes.substr(diagonal->Offset, expected.Size()), expected.Bytes());
  // The horizontal segment comes at the end of the page, before record 82.
  const TListedRecord* merged = FindRecord(records, ndrMoveTo, 2);
  ASSERT_TRUE(merged);
  EXPECT_GE(merged->Offset, diagonal->Offset + expected.Size());
  // One for the diagonal, one for the upright line and one for the horizontal line written last.
  EXPECT_EQ(CountCode(bytes, ndrLineTo), 3);
}

// Widths of Liberation Sans (the face of "Arial") from its own tables, at an em of `em` pixels: the
// advances at 600 pixels, summed and scaled as the render device does.
int PinnedWidth(std::string_view text, int em)
{
  // Being static, the font file is read and parsed on the first call only.
  static const test::SfntReader sfnt(test::ReadFile(test::TableFontPath(FaceTable()[0], 0)));
  int64_t sum = 0;
  for (char c : text)
    sum += sfnt.Scaled(sfnt.Advance(sfnt.Glyph(static_cast<uint8_t>(c))), 600);
  // Rounding happens per glyph at 600 and once more for the scaled total. Scaling each advance to
  // `em` first could add up to a different pixel count.
  return static_cast<int>(Round(static_cast<double>(sum) * em / 600.0));
}

TEST_F(RpFiler, MetricFieldsMatchThePinnedFonts)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // PinnedWidth reads the first entry of the face table, so its widths apply only if that entry is
  // the font the writer uses.
  ASSERT_STREQ(FaceTable()[0].Name, "Arial");
  TRvNDRWriter writer(nullptr);
  // Positioning makes the writer store a measured width with text of several words, which the last
  // check reads.
  writer.SetAccuracyMethod(amPositioning);
  double advanced = 0.0;
  std::string bytes = Run(writer, [&](TRvNDRWriter& w) {
    w.GotoXY(1.0, 2.0);
    w.DrawTextLeft("Wide", 1.0);
    advanced = w.GetXPos();
    w.DrawTextLeft("two words", 1.0);
  });
  std::vector<TListedRecord> records = ListRecords(bytes);
  TNDRDecoder d(bytes);
  d.Seek(FindRecord(records, ndrFontHeight)->Offset + 1);
  // The stored height is in inches; times 600 and rounded, it gives back whole pixels.
  int em = static_cast<int>(Round(d.Single() * 600.0));
  EXPECT_EQ(em, 83);  // 10 points at 600 pixels per inch
  // The decoder now stands behind the height, so the next value is the sample width, in inches.
  EXPECT_FLOAT_EQ(d.Single(), PinnedWidth(NDRSampleText, em) / 600.0);
  // Drawing moves the current position to the end of the text, so it advances by the measured
  // width of "Wide".
  EXPECT_DOUBLE_EQ(advanced, 1.0 + PinnedWidth("Wide", em) / 600.0);
  d.Seek(FindRecord(records, ndrBlockText)->Offset + 5);
  d.String();
  // Skips the start position; the width comes after it.
  d.Single();
  EXPECT_FLOAT_EQ(d.Single(), PinnedWidth("two words", em) / 600.0);
}

TEST_F(RpFiler, SampleWidthIsTheMeasuredSampleAtFullScale)
{
  double measured = 0.0;
  std::string bytes = Run([&](TRvNDRWriter& w) {
    w.SetScaleX(50.0);
    // Taken at the initial 10 points and at half scale, before the size is changed.
    measured = w.TextWidth(AnsiString(NDRSampleText));
    w.SetFontSize(20.0);
  });
  std::vector<TListedRecord> records = ListRecords(bytes);
  const TListedRecord* last = nullptr;
  // The page header has a record 54 of its own, so the search keeps the last one, which comes from
  // SetFontSize.
  for (const TListedRecord& record : records)
    last = record.Code == ndrFontHeight ? &record : last;
  ASSERT_TRUE(last);
  TNDRDecoder d(bytes);
  d.Seek(last->Offset + 5);
  // Measured at 20 points, the sample is about twice as wide as at 10; at scale 50 the stored width
  // is the measurement times 100 / 50.
  EXPECT_GT(measured, 0.0);
  EXPECT_NEAR(d.Single(), measured * 2.0 * 2.0, measured * 0.1);
}

TEST_F(RpFiler, TwoLinkedPagesAndOnPageReady)
{
  TRvNDRWriter writer(nullptr);
  int calls = 0;
  int64_t positionDuringCall = -1;
  TStream* stream = nullptr;
  writer.OnPageReady = [&](TObject* sender) {
    ++calls;
    EXPECT_EQ(sender, &writer);
    // The event finds the stream at its start, so a handler can read the snapshot without moving
    // it first.
    positionDuringCall = writer.Stream()->Position();
    stream = writer.Stream();
  };
  std::string bytes = Run(writer, [&](TRvNDRWriter& w) {
    w.DrawTextLeft("one", 1.0);
    // Drawing alone does not make a page ready; the event comes with the page break.
    EXPECT_EQ(calls, 0);
    w.NewPage();
    EXPECT_EQ(calls, 1);
    // After the event the writer is back at the end, as the next page would otherwise overwrite
    // the first.
    EXPECT_EQ(stream->Position(), stream->Size());
    w.DrawTextLeft("two", 1.0);
  });
  EXPECT_EQ(positionDuringCall, 0);
  ExpectConsistentChain(bytes);
  EXPECT_EQ(PageHeaders(bytes).size(), 2u);
}

TEST_F(RpFiler, SelectionKeepsOnlyItsPages)
{
  TRvNDRWriter writer(nullptr);
  // Pages outside the selection are still run through OnPrint but leave neither records nor
  // headers.
  writer.SetSelection("2");
  std::string bytes = Run(writer, [](TRvNDRWriter& w) {
    w.DrawTextLeft("p1", 1.0);
    w.NewPage();
    w.DrawTextLeft("p2", 1.0);
    w.NewPage();
    w.DrawTextLeft("p3", 1.0);
  });
  // The chain check expects numbers from 1, so page 2 of the report is stored as page 1.
  ExpectConsistentChain(bytes);
  std::vector<NDRPageHeader> headers = PageHeaders(bytes);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].Previous, 0);
  EXPECT_EQ(headers[0].Next, 0);
  EXPECT_EQ(bytes.find("p1"), std::string::npos);
  EXPECT_NE(bytes.find("p2"), std::string::npos);
  EXPECT_EQ(bytes.find("p3"), std::string::npos);
}

TEST_F(RpFiler, AllowedOutputRecordsAndPositioning)
{
  TRvNDRWriter writer(nullptr);
  writer.SetAccuracyMethod(amPositioning);
  std::string bytes = Run(writer, [](TRvNDRWriter& w) {
    // Everything is allowed to begin with, so this call and the second AllowPreviewOnly change
    // nothing and write nothing. That leaves one record of each kind from the five calls.
    w.AllowAll();
    w.AllowPreviewOnly();
    w.AllowPreviewOnly();
    // The space decides: "two words" is placed as a block with its width, while "one" stays an
    // ordinary centred text.
    w.DrawTextCenter("two words", 4.0);
    w.DrawTextCenter("one", 4.0);
    w.DrawTextLeft("\375$RPCM01 x", 1.0);  // a code keeps its own record
    w.AllowAll();
    EXPECT_EQ(w.AllowedOutputs(), 0x1F);  // the writer's own output is never filtered
  });
  std::vector<int> codes = Codes(bytes);
  EXPECT_EQ(CountCode(bytes, ndrAllowPreviewOnly), 1);
  EXPECT_EQ(CountCode(bytes, ndrAllowAll), 1);
  EXPECT_EQ(CountCode(bytes, ndrBlockText), 1);
  EXPECT_EQ(CountCode(bytes, ndrCenterText), 1);
  EXPECT_EQ(CountCode(bytes, ndrLeftText), 1);
  std::vector<TListedRecord> records = ListRecords(bytes);
  // The block is centred on 4: its start plus half its width is 4.
  TNDRDecoder d(bytes);
  d.Seek(FindRecord(records, ndrBlockText)->Offset + 5);
  d.String();
  double x = d.Single();
  double width = d.Single();
  EXPECT_GT(width, 0.0);
  EXPECT_NEAR(x + width / 2.0, 4.0, 1e-5);
}

TEST_F(RpFiler, StateOperationsWriteTheirRecordsOnlyWhilePrinting)
{
  TRvNDRWriter writer(nullptr);
  writer.SetScaleY(90.0);  // idle: stored, nothing to write to
  writer.SetOrientation(poPortrait);
  double ascent = 0.0;
  std::string bytes = Run(writer, [&](TRvNDRWriter& w) {
    w.SetScaleY(80.0);
    w.SetTextBKMode(bkOpaque);
    w.SetBKColor(clRed);
    w.SetOrientation(poLandScape);
    w.SetFrameMode(1);
    w.SelectBin("Upper tray");
    w.ResetLineHeight();
    ascent = w.GetAscentHeight();
  });
  std::vector<int> codes = Codes(bytes);
  // The seven state calls leave one record each in the order of the calls, and 82 ends the page.
  // GetAscentHeight only measures.
  std::vector<int> tail(codes.end() - 8, codes.end());
  EXPECT_EQ(tail, (std::vector<int>{29, 26, 27, 87, 35, 88, 83, 82}));
  std::vector<TListedRecord> records = ListRecords(bytes);
  // The page header repeats the scale set before the run.
  EXPECT_TRUE(FindRecord(records, ndrSetScaleY, 0)->Line.ends_with(" f:42B40000"));
  // Singles are listed as their bit patterns: 42B40000 is 90 and 42A00000 is 80.
  EXPECT_TRUE(FindRecord(records, ndrSetScaleY, 1)->Line.ends_with(" f:42A00000"));
  // The first background colour record belongs to the page header, so the call's own is number 1.
  EXPECT_TRUE(FindRecord(records, ndrSetBKColor, 1)->Line.ends_with(" 255"));
  // The bin is stored by name, 10 characters here, not by a number.
  EXPECT_NE(FindRecord(records, ndrSelectBin)->Line.find(" s:10:"), std::string::npos);
  TNDRDecoder d(bytes);
  d.Seek(FindRecord(records, ndrResetLineHeight)->Offset + 1);
  // The record carries the ascent of the current font, the same value GetAscentHeight returns.
  EXPECT_FLOAT_EQ(d.Single(), ascent);
}

TEST_F(RpFiler, GraphicReuseAndSlots)
{
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  std::string bytes = Run([&](TRvNDRWriter& w) {
    w.Draw(1.0, 1.0, &bitmap);
    // Registering keeps the place of the graphic just drawn in slot 1. Reusing the slot makes the
    // next Draw write a reference to it instead of the picture, so the registration has to come
    // first.
    w.RegisterGraphic(1);
    w.ReuseGraphic(1);
    w.Draw(2.0, 1.0, &bitmap);
    w.UnregisterGraphic(1);
    w.ReuseGraphic(1);  // an empty slot writes the graphic in full
    w.Draw(3.0, 1.0, &bitmap);
    // Slots run from 1 to 10, so the cases use 0 and 11, the nearest values outside. CopyRect
    // fails whatever its arguments.
    struct Case {
      std::function<void()> Call;
      const char* Message;
    } cases[] = {
        {[&] { w.RegisterGraphic(11); }, "RegisterGraphic: Index must be between 1 and 10"},
        {[&] { w.ReuseGraphic(0); }, "ReuseGraphic: Index must be between 1 and 10"},
        {[&] { w.UnregisterGraphic(11); }, "UnregisterGraphic: Index must be between 1 and 10"},
        {[&] { w.CopyRect(TRect{}, nullptr, TRect{}); }, "CopyRect() not supported in file mode."},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Message);
      try {
        c.Call();
        ADD_FAILURE();
      } catch (const EReportPrinter& e) {
        EXPECT_STREQ(e.what(), c.Message);
      }
    }
  });
  std::vector<TListedRecord> records = ListRecords(bytes);
  const TListedRecord* first = FindRecord(records, ndrDraw, 0);
  const TListedRecord* second = FindRecord(records, ndrDraw, 1);
  const TListedRecord* third = FindRecord(records, ndrDraw, 2);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(static_cast<uint8_t>(bytes[first->Offset + 1]), gkBitmap);
  EXPECT_EQ(static_cast<uint8_t>(bytes[second->Offset + 1]), gkBitmap + NDRGraphicReference);
  // The reference is a stream offset. It points behind the code and kind bytes of the first
  // record, 1 + 1 = 2, where the picture's own data starts.
  EXPECT_EQ(I32At(bytes, second->Offset + 2), static_cast<int32_t>(first->Offset + 2));
  EXPECT_EQ(static_cast<uint8_t>(bytes[third->Offset + 1]), gkBitmap);
}

// A graphic class of its own: kind 4.
class TPlainGraphic : public TGraphic {
public:
  int Width() const override { return 1; }
  int Height() const override { return 1; }
  bool Empty() const override { return false; }
  void LoadFromBytes(std::string_view) override {}
  // These five bytes are the 5 in the listed g:4:5.
  std::string SaveToBytes() const override { return "plain"; }
  void Draw(TCanvas&, const TRect&) const override {}
};

TEST_F(RpFiler, GraphicKindsAndImageRecords)
{
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  TMetafile metafile;
  TIcon icon;
  TPlainGraphic plain;
  TMemoryStream image;
  image.WriteString("..JPEGDATA");
  // The image is to be taken from the current position, so the two dots before it must not reach
  // the stream.
  image.SetPosition(2);
  std::string bytes = Run([&](TRvNDRWriter& w) {
    w.Draw(1.0, 1.0, &metafile);
    w.Draw(1.0, 1.0, &icon);
    w.StretchDraw(TRect{0, 0, 600, 600}, &plain);
    w.Draw(1.0, 1.0, nullptr);  // nothing to draw
    // Set once, yet record 34 stands in front of each of the records 16, 17 and 36 in the expected
    // list.
    w.SetTransparentBitmaps(true);
    w.PrintBitmap(1.0, 2.0, 1.5, 1.5, &bitmap);
    w.PrintBitmapRect(1.0, 2.0, 3.0, 4.0, &bitmap);
    w.PrintImageRect(1.0, 2.0, 3.0, 4.0, &image, "JPG");
    w.BrushCopy(TRect{0, 0, 600, 600}, &bitmap, TRect{0, 0, 1, 1}, clRed);
    w.SetBrush(clRed, bsSolid, &bitmap);
    w.SetBrush(clRed, bsSolid, nullptr);
    w.GetCanvas().Brush().SetBitmap(nullptr);
  });
  std::vector<int> codes = Codes(bytes);
  std::vector<int> drawn;
  for (int code : codes) {
    // Keeps only the picture and brush bitmap records, so that the text and font state around them
    // does not matter.
    if (code == 5 || code == 21 || code == 34 || code == 16 || code == 17 || code == 36 || code == 2 || code == 43)
      drawn.push_back(code);
  }
  // The page header's 43 first; while the brush has a bitmap every brush change writes 43 with it
  // (setting it, then the colour and the style of the second SetBrush); dropping it writes 43 with 0.
  EXPECT_EQ(drawn, (std::vector<int>{43, 5, 5, 21, 34, 16, 34, 17, 34, 36, 2, 43, 43, 43, 43}));
  std::vector<TListedRecord> records = ListRecords(bytes);
  // The g field shows kind and data size: 2 is a metafile, 3 an icon, 4 another class and 1 a
  // bitmap. The metafile and the icon are empty, hence size 0.
  EXPECT_NE(FindRecord(records, ndrDraw, 0)->Line.find(" g:2:0 "), std::string::npos);
  EXPECT_NE(FindRecord(records, ndrDraw, 1)->Line.find(" g:3:0 "), std::string::npos);
  EXPECT_NE(FindRecord(records, ndrStretchDraw)->Line.find(" g:4:5 "), std::string::npos);
  EXPECT_NE(FindRecord(records, ndrTransparentBitmaps)->Line.find(" 1"), std::string::npos);
  const TListedRecord* jpeg = FindRecord(records, ndrPrintImageRect);
  // The data is preceded by its length, 8, as four bytes with the lowest first. The explicit 12 is
  // needed because the literal contains zero bytes, at which the string would otherwise end.
  EXPECT_EQ(bytes.substr(jpeg->Offset + 1, 12), std::string("\x08\0\0\0JPEGDATA", 12));
  EXPECT_NE(jpeg->Line.find(" s:3:4A5047 "), std::string::npos);
  // Number 0 is the page header's record. Number 1 comes from the first SetBrush and carries a
  // bitmap, while number 4 only says that there is none.
  EXPECT_NE(FindRecord(records, ndrBrushBitmap, 1)->Line.find(" m:1 g:1:"), std::string::npos);
  EXPECT_TRUE(FindRecord(records, ndrBrushBitmap, 4)->Line.ends_with(" m:0"));
}

TEST_F(RpFiler, CopyRectFailsAlsoOutsideTheSelectionAndTheRun)
{
  TRvNDRWriter writer(nullptr);
  EXPECT_THROW(writer.CopyRect(TRect{}, nullptr, TRect{}), EReportPrinter);
  // The run has a single page, so with page 5 selected it lies outside. Other operations are
  // skipped there, but this one must still raise.
  writer.SetSelection("5");
  bool raised = false;
  Run(writer, [&](TRvNDRWriter& w) {
    EXPECT_TRUE(w.PageInvalid());
    try {
      w.CopyRect(TRect{}, nullptr, TRect{});
    } catch (const EReportPrinter&) {
      raised = true;
    }
  });
  EXPECT_TRUE(raised);
}

TEST_F(RpFiler, VariablesReservedFilledAndReferenced)
{
  std::string bytes = Run([](TRvNDRWriter& w) {
    // PIVar returns a code to be placed in text and reserves a record with room for a value that
    // is not known yet.
    EXPECT_EQ(w.PIVar("Total"), "\375$RPCV\374Total\373");
    w.PIVar("total");  // pending already: nothing new
    w.NewPage();
    // Names ignore case, so this value goes into the record that "Total" reserved on page 1, two
    // pages before the end of the run.
    w.SetPIVar("TOTAL", "42");
    w.SetPIVar("Long", std::string(200, 'v'));
    w.NewPage();
  });
  std::vector<TListedRecord> records = ListRecords(bytes);
  // The reserved record on page 1, a reference in the header of page 2, the record for Long, and
  // two references in the header of page 3.
  ASSERT_EQ(CountCode(bytes, ndrVariable), 5);
  const TListedRecord* reserved = FindRecord(records, ndrVariable, 0);
  // The value lies behind the code byte, the length byte and the five letters of the name.
  size_t valueOffset = reserved->Offset + 1 + 1 + 5;
  // The value is listed as capacity 128, length 2 and the bytes 34 32, the text 42.
  EXPECT_EQ(reserved->Line, std::to_string(reserved->Offset) + " 37 s:5:546F74616C v:128:2:3432");
  // The literal is split because a hex escape takes in every hex digit that follows: "\x0242"
  // would be read as one character.
  EXPECT_EQ(bytes.substr(valueOffset, 4), std::string("\x80\x02" "42", 4));
  // Page 2's header refers to the reserved record; page 3's header to the filled record, now the
  // value of Total in force, and to the value of Long.
  const TListedRecord* reference = FindRecord(records, ndrVariable, 1);
  // A reference has capacity 4 and length 254, which no real value reaches since values are cut at
  // 128. Its four bytes are the offset of the value: positive here, as page 2 began before the
  // value was set, and negative on page 3, after it was filled.
  EXPECT_EQ(reference->Line, std::to_string(reference->Offset) + " 37 s:5:546F74616C v:4:254:" +
                                 std::to_string(valueOffset));
  const TListedRecord* longValue = FindRecord(records, ndrVariable, 2);
  TNDRDecoder d(bytes);
  d.Seek(longValue->Offset + 1);
  EXPECT_EQ(d.String(), "Long");
  NDRValueRecord value = d.ValueRecord();
  // Of the 200 characters only the first 128 fit the record; the rest is dropped without an error.
  EXPECT_EQ(value.Capacity, 128);
  EXPECT_EQ(value.Length, 128);
  EXPECT_EQ(value.Text, std::string(128, 'v'));
  const TListedRecord* filledReference = FindRecord(records, ndrVariable, 3);
  EXPECT_EQ(filledReference->Line, std::to_string(filledReference->Offset) + " 37 s:5:546F74616C v:4:254:-" +
                                       std::to_string(valueOffset));
  const TListedRecord* longReference = FindRecord(records, ndrVariable, 4);
  // Code byte, length byte and the four letters of "Long" make 6.
  EXPECT_EQ(longReference->Line, std::to_string(longReference->Offset) + " 37 s:4:4C6F6E67 v:4:254:-" +
                                     std::to_string(longValue->Offset + 6));
}

TEST_F(RpFiler, AbortPageLeavesNoTrace)
{
  std::string middle = Run([](TRvNDRWriter& w) {
    w.DrawTextLeft("keep1", 1.0);
    w.NewPage();
    w.DrawTextLeft("DROPPED", 1.0);
    // A variable first named on a dropped page has its record there, so the reservation must go
    // with the page.
    w.PIVar("Gone");
    w.AbortPage();
    w.NewPage();
    w.DrawTextLeft("keep3", 1.0);
  });
  // The page after the dropped one is linked straight to the first and takes number 2, so the gap
  // cannot be seen.
  ExpectConsistentChain(middle);
  EXPECT_EQ(PageCount(middle), 2);
  EXPECT_EQ(middle.find("DROPPED"), std::string::npos);
  EXPECT_EQ(middle.find("Gone"), std::string::npos);
  EXPECT_NE(middle.find("keep3"), std::string::npos);

  // The first page written is the one dropped, after a page outside the selection.
  TRvNDRWriter selected(nullptr);
  // Page 1 is not selected and page 2 is dropped, so page 3 becomes the first in the stream, with
  // no page before it to link to.
  selected.SetSelection("2-3");
  std::string first = Run(selected, [](TRvNDRWriter& w) {
    w.NewPage();
    w.DrawTextLeft("DROPPED", 1.0);
    w.AbortPage();
    w.NewPage();
    w.DrawTextLeft("keep", 1.0);
  });
  ExpectConsistentChain(first);
  EXPECT_EQ(PageCount(first), 1);
  EXPECT_EQ(first.find("DROPPED"), std::string::npos);

  std::string last = Run([](TRvNDRWriter& w) {
    w.DrawTextLeft("keep1", 1.0);
    w.NewPage();
    w.DrawTextLeft("DROPPED", 1.0);
    // The run ends directly after the abort, so no later page can take the dropped one's place.
    w.AbortPage();
  });
  ExpectConsistentChain(last);
  EXPECT_EQ(PageCount(last), 1);
  // The link to the dropped page has to be taken back, or a reader would follow it past the end of
  // the stream.
  EXPECT_EQ(PageHeaders(last)[0].Next, 0);
  EXPECT_EQ(last.find("DROPPED"), std::string::npos);
}

TEST_F(RpFiler, PolygonsAndDataStreams)
{
  std::string bytes = Run([](TRvNDRWriter& w) {
    // No points, no record, which the count of 0 below confirms.
    w.Polygon({});
    w.Polyline({{0, 0}, {600, 0}, {600, 1200}});
    try {
      // One point more than allowed; the call is refused before anything is written.
      w.Polygon(std::vector<TPoint>(32769));
      ADD_FAILURE();
    } catch (const EReportPrinter& e) {
      EXPECT_STREQ(e.what(), "Polygon() supports at most 32768 points.");
    }
    TMemoryStream data;
    data.WriteString("abcdef");
    data.SetPosition(2);
    // Only four bytes are left from position 2, so asking for five fails. The failure must leave
    // no record and keep the position, since the next call, where 0 means the rest of the stream,
    // still writes cdef.
    EXPECT_THROW(w.PrintDataStream(&data, 5), EReadError);
    w.PrintDataStream(&data, 0);
  });
  std::vector<TListedRecord> records = ListRecords(bytes);
  EXPECT_EQ(CountCode(bytes, ndrPolygon), 0);
  const TListedRecord* line = FindRecord(records, ndrPolyline);
  ASSERT_TRUE(line);
  // Device pixels at 600 per inch back to inches.
  EXPECT_EQ(line->Line, std::to_string(line->Offset) +
                            " 15 l:2 f:00000000 f:00000000 f:3F800000 f:00000000 f:3F800000 f:40000000");
  ASSERT_EQ(CountCode(bytes, ndrPrintDataStream), 1);
  const TListedRecord* data = FindRecord(records, ndrPrintDataStream);
  EXPECT_EQ(bytes.substr(data->Offset + 1, 8), std::string("\x04\0\0\0cdef", 8));
}

TEST_F(RpFiler, CallerStreamWithOldBytesGivesTheSameSnapshot)
{
  auto body = [](TRvNDRWriter& w) {
    w.DrawTextLeft("text", 1.0);
    w.NewPage();
  };
  std::string fresh = Run(body);
  TRvNDRWriter writer(nullptr);
  writer.SetTitle("T");
  TMemoryStream stream;
  // More old bytes than the run writes, so any that are not removed would show up behind the new
  // ones.
  stream.WriteString(std::string(5000, '#'));
  writer.SetStreamMode(smUser);
  writer.SetStream(&stream);
  writer.OnPrint = [&](TObject*) { body(writer); };
  writer.Execute();
  EXPECT_EQ(std::string(stream.Bytes()), fresh);
  EXPECT_EQ(stream.Position(), stream.Size());

  TRvNDRWriter without(nullptr);
  // Without a stream the run fails, but it must still end in order: OnAfterPrint is called and
  // Printing is false again.
  without.SetStreamMode(smUser);
  bool after = false;
  without.OnAfterPrint = [&](TObject*) { after = true; };
  try {
    without.Execute();
    FAIL();
  } catch (const EReportPrinter& e) {
    EXPECT_STREQ(e.what(), "StreamMode is smUser but Stream is nil");
  }
  EXPECT_FALSE(without.Printing());
  EXPECT_TRUE(after);
}

// The files of a folder, by name.
std::vector<std::string> FolderFiles(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The directory iterator promises no order, so the names are sorted to make the comparison
  // stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(RpFiler, FileModesCommitOrLeaveTheOldFileWhole)
{
  auto body = [](TRvNDRWriter& w) {
    w.DrawTextLeft("text", 1.0);
    w.NewPage();
    w.DrawTextLeft("more", 1.0);
  };
  // Produced in memory with title T. The file run below sets the same title, as the two are
  // compared byte for byte.
  std::string reference = Run(body);
  for (TStreamMode mode : {smMemory, smFile}) {
    SCOPED_TRACE(int(mode));
    TTempFolder folder;
    std::string target = folder.File("report.ndr");
    // The old content tells the outcomes apart: it is gone after a complete run and still there
    // after a failed one.
    test::WriteWholeFile(target, "old");

    // A complete run replaces the file.
    {
      TRvNDRWriter writer(nullptr);
      writer.SetTitle("T");
      writer.SetStreamMode(mode);
      writer.SetFileName(target);
      writer.OnPrint = [&](TObject*) { body(writer); };
      writer.Execute();
      EXPECT_EQ(test::ReadWholeFile(target), reference);
      // The target must be the only file in the folder, so no working file of the save is left
      // next to it.
      EXPECT_EQ(FolderFiles(folder.Path()), std::vector<std::string>{"report.ndr"});
    }
    test::WriteWholeFile(target, "old");

    // A failing run, and a failure at the save helper's last step, leave it whole.
    struct Failure {
      const char* Name;
      bool Throws;
      TSaveStep Step;
    } failures[] = {{"run", true, TSaveStep::Rename}, {"rename", false, TSaveStep::Rename}, {"write", false, TSaveStep::Write}};
    for (const Failure& f : failures) {
      SCOPED_TRACE(f.Name);
      TRvNDRWriter writer(nullptr);
      writer.SetStreamMode(mode);
      writer.SetFileName(target);
      bool after = false;
      writer.OnAfterPrint = [&](TObject*) { after = true; };
      writer.OnPrint = [&](TObject*) {
        body(writer);
        // Thrown after both pages are drawn, so a writer that put finished pages straight into the
        // target would be caught.
        if (f.Throws)
          throw EConvertError("failed");
      };
      // The hook returns an error number for the chosen step and 0 for the others, which lets them
      // go ahead.
      if (!f.Throws)
        SetSaveFaultHook([&](TSaveStep step) { return step == f.Step ? EIO : 0; });
      EXPECT_ANY_THROW(writer.Execute());
      // Cleared at once, because the hook is global and would also hit the saves of the following
      // cases.
      SetSaveFaultHook({});
      EXPECT_FALSE(writer.Printing());
      EXPECT_TRUE(after);
      EXPECT_EQ(test::ReadWholeFile(target), "old");
      EXPECT_EQ(FolderFiles(folder.Path()), std::vector<std::string>{"report.ndr"});
    }

    // A run ended by Abort keeps the pages written.
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(mode);
    writer.SetFileName(target);
    writer.OnPrint = [&](TObject*) {
      writer.DrawTextLeft("kept", 1.0);
      writer.NewPage();
      writer.Abort();
      writer.DrawTextLeft("never", 1.0);
    };
    // Abort leaves Execute as EAbort, yet the file is saved. The other exceptions above leave the
    // old file in place.
    EXPECT_THROW(writer.Execute(), EAbort);
    std::string aborted = test::ReadWholeFile(target);
    DumpStream(aborted);
    ExpectConsistentChain(aborted);
    // The page begun before the abort keeps its header and is closed; nothing follows it.
    EXPECT_EQ(PageCount(aborted), 2);
    EXPECT_NE(aborted.find("kept"), std::string::npos);
    EXPECT_EQ(aborted.find("never"), std::string::npos);
  }
}

TEST_F(RpFiler, RunStartedWhileHandlingAnExceptionIsSaved)
{
  TTempFolder folder;
  std::string target = folder.File("report.ndr");
  try {
    // The run takes place inside a handler, where std::current_exception is not null although the
    // run itself succeeds. A writer that judged failure by that would throw the file away.
    throw EConvertError("earlier");
  } catch (const EConvertError&) {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smFile);
    writer.SetFileName(target);
    writer.OnPrint = [&](TObject*) { writer.DrawTextLeft("saved", 1.0); };
    writer.Execute();
  }
  EXPECT_NE(test::ReadWholeFile(target).find("saved"), std::string::npos);
}

TEST_F(RpFiler, StreamsThatCannotBeCreatedFailTheRun)
{
  // Two ways to have no target: memory mode without a file name, and file mode in a folder that
  // does not exist. Either fails with the same error class, and the run is still closed with
  // OnAfterPrint.
  struct Case {
    TStreamMode Mode;
    const char* FileName;
  } cases[] = {{smMemory, ""}, {smFile, "/nonexistent-folder/report.ndr"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FileName);
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(c.Mode);
    writer.SetFileName(c.FileName);
    bool after = false;
    writer.OnAfterPrint = [&](TObject*) { after = true; };
    writer.OnPrint = [](TObject*) {};
    EXPECT_THROW(writer.Execute(), EFCreateError);
    EXPECT_FALSE(writer.Printing());
    EXPECT_TRUE(after);
  }
}

TEST_F(RpFiler, TempFileStaysForTheCaller)
{
  TTempFolder folder;
  // The value is copied because setenv may invalidate the pointer from getenv. The flag below is
  // needed to tell an unset variable from an empty one.
  std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  bool hadTmp = std::getenv("TMPDIR") != nullptr;
  setenv("TMPDIR", folder.Path().c_str(), 1);
  TRvNDRWriter writer(nullptr);
  writer.SetStreamMode(smTempFile);
  writer.OnPrint = [&](TObject*) { writer.DrawTextLeft("temp", 1.0); };
  writer.Execute();
  // The environment is restored before the first assertion, so a failed one cannot leave it
  // pointing at a folder that is about to go.
  if (hadTmp)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  // In this mode the writer picks the name itself, and FileName returns it after the run.
  std::string name = writer.FileName();
  // A search from position 0 backwards can match only at the start, so this is a test for the
  // prefix.
  ASSERT_EQ(name.rfind(folder.Path() + "/RV", 0), 0u) << name;
  EXPECT_TRUE(name.ends_with(".tmp"));
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  // Read and write for the owner only, since a folder for temporary files is usually shared with
  // other users.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string bytes = test::ReadWholeFile(name);
  DumpStream(bytes);
  ExpectConsistentChain(bytes);
  // The writer leaves the file in place, so removing it is up to the caller.
  std::filesystem::remove(name);
}

TEST_F(RpFiler, WithAPrinterTheHeaderCarriesItsSettings)
{
  auto* backend = static_cast<TRecordingPrinterBackend*>(&PrinterBackend());
  TRecordedPrinter office;
  office.Name = "Office";
  office.Bins = {{"Upper tray", 7}};
  backend->AddPrinter(office);
  // Drops any device made before the printer was added, so that the run gets one that knows it.
  FreeGlobalDevice();
  TRvNDRWriter writer(nullptr);
  writer.SetTitle("T");
  writer.SetCopies(2);
  std::string bytes = Run(writer, [](TRvNDRWriter& w) { w.DrawTextLeft("x", 1.0); });
  TNDRDecoder d(bytes);
  NDRFileHeader header = d.FileHeader();
  EXPECT_EQ(header.PageCount, 1);
  EXPECT_EQ(header.Copies, 2);
  EXPECT_EQ(header.PaperSize, DMPAPER_LETTER);
  // No bin was selected, so the header carries the number of the printer's only bin.
  EXPECT_EQ(header.PaperBin, 7);
  EXPECT_FLOAT_EQ(header.PageWidth, 8.5);
  EXPECT_FLOAT_EQ(header.LeftWaste, 151 / 600.0);  // 6.4 mm in whole pixels at 600 per inch
  EXPECT_FALSE(writer.Printing());
}

TEST_F(RpFiler, PublishedProperties)
{
  TRvNDRWriter writer(nullptr);
  EXPECT_EQ(writer.StreamMode(), smMemory);
  EXPECT_EQ(writer.AccuracyMethod(), amAppearance);
  EXPECT_EQ(writer.GetOutputKind(), 2);
  const TPropInfo* mode = GetPropInfo(&writer, "StreamMode");
  ASSERT_TRUE(mode);
  // The declared default has to agree with the value a new writer starts with, which is checked
  // above.
  EXPECT_EQ(mode->Default, smMemory);
  // Properties take enum values by name, so the spelling of the constants is part of the
  // interface.
  SetEnumProp(&writer, mode, "smTempFile");
  EXPECT_EQ(writer.StreamMode(), smTempFile);
  const TPropInfo* accuracy = GetPropInfo(&writer, "AccuracyMethod");
  ASSERT_TRUE(accuracy);
  EXPECT_EQ(accuracy->Default, amAppearance);
  SetStrProp(&writer, GetPropInfo(&writer, "FileName"), "x.ndr");
  EXPECT_EQ(writer.FileName(), "x.ndr");
  // Checked by name because properties are looked up by name; a renamed one would not be found.
  for (const char* name : {"FirstPage", "LastPage", "Title", "Units", "ScaleX", "OnPrint", "OnEndOfSection"})
    EXPECT_TRUE(GetPropInfo(&writer, name)) << name;
  // The stream is not published and can only be set in code.
  EXPECT_FALSE(GetPropInfo(&writer, "Stream"));
}

}  // namespace
}  // namespace ampwise
