// Streams written by the snapshot writer, played back by the snapshot reader.
#include <gtest/gtest.h>

#include "RenderFixtures.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "platform/graphics/Graphic.h"
#include "report/render/RpRenderText.h"

namespace ampwise {
namespace {

// Checks writer and reader against each other: reports go through TRvNDRWriter into FStream, and
// the converter plays that stream into a recording or text renderer whose output is compared with
// what was printed. Write holds a ready-made two-page report; the other tests script their own.
// All passes of a test share the stream, so it is rewound before each playback, because writing or
// reading leaves the position elsewhere.
class RoundTrip : public testing::Test {
protected:
  RoundTrip() : FGuard(std::make_unique<TRecordingPrinterBackend>()) { FreeGlobalDevice(); }
  // The body runs before the members are destroyed, so the device is freed while FGuard still
  // exists.
  ~RoundTrip() override { FreeGlobalDevice(); }

  // A two-page report: page numbers from macros, a variable set only on the last page, a shape.
  void Write()
  {
    TRvNDRWriter writer(nullptr);
    writer.SetTitle("Round trip");
    writer.SetStreamMode(smUser);
    writer.SetStream(&FStream);
    writer.OnPrint = [&](TObject*) {
      AnsiString page, total;
      writer.Macro(11, page);
      // The total is not settled while page 1 is being printed, and the variable Total is set only
      // on page 2; page 1 must still show the final value of both.
      writer.Macro(10, total);
      writer.SetFont("Arial", 12);
      writer.PrintXY(1, 1, "Page " + page + " of " + total);
      writer.PrintXY(1, 2, "Total " + writer.PIVar("Total"));
      writer.Rectangle(1, 3, 2, 4);
      writer.PrintCenter("centre", 4);
      writer.PrintRight("right", 8);
      writer.PrintBlock("block text", 1, 3);
      writer.NewPage();
      writer.PrintXY(1, 1, "second");
      writer.SetPIVar("Total", "42");
    };
    writer.Execute();
    FStream.SetPosition(0);
  }

  TPrinterBackendGuard FGuard;
  TMemoryStream FStream;
};

// A variable whose placeholder was filled keeps that value in force: a later page that shows it
// without setting it again shows the value, played alone and played in order.
TEST_F(RoundTrip, FilledVariableStaysInForceOnLaterPages)
{
  TRvNDRWriter writer(nullptr);
  writer.SetStreamMode(smUser);
  writer.SetStream(&FStream);
  writer.BeginReport();
  writer.PrintXY(1, 1, "name " + writer.PIVar("name"));
  writer.SetPIVar("Name", "second");
  writer.NewPage();
  // The three pages spell the name differently, since variable names ignore case. This page sets
  // nothing: it has to show the value given on page 1.
  writer.PrintXY(1, 1, "name " + writer.PIVar("NAME"));
  writer.NewPage();
  writer.PrintXY(1, 1, "name " + writer.PIVar("Name"));
  writer.EndReport();

  const std::vector<std::string> expected = {"name second", "name second", "name second"};
  // Alone, page 2 or 3 is played without showing page 1, so the value must reach it even though
  // the page that set it is skipped.
  for (int page = 1; page <= 3; ++page) {
    test::TRecordingRender alone;
    FStream.SetPosition(0);
    TRPConverter(FStream, alone).Generate(page);
    EXPECT_EQ(alone.Texts, std::vector<std::string>{expected[page - 1]}) << "page " << page << " alone";
  }
  test::TRecordingRender all;
  FStream.SetPosition(0);
  all.RenderStream(&FStream);
  EXPECT_EQ(all.Texts, expected);
}

TEST_F(RoundTrip, WrittenStreamPlaysBack)
{
  Write();
  test::TRecordingRender render;
  render.RenderStream(&FStream);
  EXPECT_EQ(render.SeenTitle, "Round trip");
  EXPECT_EQ(render.SeenPageCount, 2);
  // "block text" is absent here because the recorder does not add it to Texts; the log check below
  // covers it.
  EXPECT_EQ(render.Texts, (std::vector<std::string>{"Page 1 of 2", "Total 42", "centre", "right", "second"}));
  // The prefixes stop after x because the script gives no y for these calls. Three matches are
  // expected, one for each.
  EXPECT_EQ(std::count_if(render.Log.begin(), render.Log.end(),
                          [](const std::string& l) { return l.starts_with("CenterText centre 4 ") || l.starts_with("RightText right 8 ") ||
                                                            l.starts_with("BlockText block text 1 "); }),
            3);
  EXPECT_NE(std::find(render.Log.begin(), render.Log.end(), "Rectangle 1 3 2 4"), render.Log.end());
  EXPECT_NE(std::find(render.Log.begin(), render.Log.end(), "PageBegin 2"), render.Log.end());

  // Page 2 alone, and the text export of both pages.
  test::TRecordingRender second;
  FStream.SetPosition(0);
  TRPConverter(FStream, second).Generate(2);
  EXPECT_EQ(second.Texts, std::vector<std::string>{"second"});

  TRvRenderText text(nullptr);
  TMemoryStream out;
  text.SetOutputStream(&out);
  FStream.SetPosition(0);
  TRPConverter(FStream, text).Generate(0);
  std::string exported(out.Bytes());
  EXPECT_NE(exported.find("Page 1 of 2\r\n"), std::string::npos);
  EXPECT_NE(exported.find("Total 42"), std::string::npos);
  // Two form feeds for two pages, so they go with the pages and not just between them.
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\f'), 2);
}


// Every drawing operation of the writer reaches the renderer with the values it was given: inches
// as they are, device pixels converted through inches to the reader's 72 pixels per inch.
TEST_F(RoundTrip, EveryWrittenRecordKind)
{
  TBitmap bitmap;
  bitmap.SetSize(2, 3);
  TMetafile metafile;
  TMemoryStream image;
  // Four bytes with no length in front, which is the 4 in the expected PrintImageRect line.
  image.WriteString("jpeg");
  image.SetPosition(0);
  TMemoryStream data;
  data.WriteString("raw");
  data.SetPosition(0);
  int xdpi = 0, ydpi = 0;
  TRvNDRWriter writer(nullptr);
  writer.SetStreamMode(smUser);
  writer.SetStream(&FStream);
  writer.OnPrint = [&](TObject*) {
    TRvNDRWriter& w = writer;
    xdpi = w.XDPI();
    ydpi = w.YDPI();
    // Scales inches to device pixels, the unit these calls take. The reader undoes it: 0.5 inch
    // times xdpi, divided by xdpi and times 72, plays as 36.
    auto rect = [&](double l, double t, double r, double b) {
      return Rect(static_cast<int>(l * xdpi), static_cast<int>(t * ydpi), static_cast<int>(r * xdpi), static_cast<int>(b * ydpi));
    };
    w.Arc(1, 2, 3, 4, 5, 6, 7, 8);
    w.Chord(8, 7, 6, 5, 4, 3, 2, 1);
    w.Pie(1, 1, 2, 2, 3, 3, 4, 4);
    w.Ellipse(1, 2, 3, 4);
    w.Rectangle(1, 2, 3, 4);
    // Reaches the renderer as a plain Rectangle, so the expected list holds two of them in a row.
    w.TabRectangle(2, 3, 4, 5);
    w.RoundRect(1, 2, 3, 4, 0.25, 0.5);
    w.MoveTo(1, 1);
    w.LineTo(2, 2);
    w.Polygon({{0, 0}, {xdpi, 0}, {xdpi, ydpi}});
    w.Polyline({{xdpi, ydpi}, {2 * xdpi, 2 * ydpi}});
    w.FillRect(rect(0.5, 0.5, 1, 2));
    w.FrameRect(rect(0, 0, 2, 2));
    w.DrawFocusRect(rect(0, 0, 1, 1));
    w.FloodFill(1, 2, clRed, fsBorder);
    w.TextRect(rect(0, 0, 1, 1), 0.5, 0.75, "tr");
    w.PrintBitmap(1, 2, 0.5, 0.25, &bitmap);
    w.PrintBitmapRect(1, 1, 2, 2, &bitmap);
    w.StretchDraw(rect(0, 0, 1, 1), &metafile);
    w.Draw(1, 2, &metafile);
    // clBlue is logged as 16711680, which is 255 * 65536: blue sits in the third byte and red in
    // the lowest, so clRed above is 255.
    w.BrushCopy(rect(0, 0, 1, 1), &bitmap, rect(0, 0, 0.5, 0.5), clBlue);
    w.PrintImageRect(1, 2, 3, 4, &image, "JPG");
    w.PrintData("pd");
    w.PrintDataStream(&data, 3);
    w.SelectBin("Upper");
  };
  writer.Execute();
  FStream.SetPosition(0);
  test::TRecordingRender render;
  render.RenderStream(&FStream);
  std::vector<std::string> drawn;
  // Keeps the lines between PageBegin and PageEnd, dropping document calls and the background
  // colour, which the script does not set.
  bool inPage = false;
  for (const std::string& line : render.Log) {
    if (line.starts_with("PageBegin"))
      inPage = true;
    else if (line == "PageEnd")
      inPage = false;
    else if (inPage && !line.starts_with("SetBKColor"))
      drawn.push_back(line);
  }
  const std::vector<std::string> expected = {
      "Arc 1 2 3 4 5 6 7 8",
      "Chord 8 7 6 5 4 3 2 1",
      "Pie 1 1 2 2 3 3 4 4",
      "Ellipse 1 2 3 4",
      "Rectangle 1 2 3 4",
      "Rectangle 2 3 4 5",
      "RoundRect 1 2 3 4 0.25 0.5",
      "MoveTo 1 1",
      "LineTo 2 2",
      "MoveTo 0 0",
      "Polygon 2 0 0 1 1",
      "MoveTo 1 1",
      "Polyline 1 1 1 2 2",
      "FillRect (36,36,72,144)",
      "FrameRect (0,0,144,144)",
      "DrawFocusRect (0,0,72,72)",
      "FloodFill 1 2 255 1",
      "TextRect (0,0,72,72) 0.5 0.75 tr",
      "PrintBitmap TBitmap 2x3 1 2 0.5 0.25",
      "PrintBitmapRect TBitmap 2x3 1 1 2 2",
      "StretchDraw (0,0,72,72) TMetafile 0x0",
      "Draw TMetafile 0x0 1 2",
      "BrushCopy (0,0,72,72) TBitmap 2x3 (0,0,36,36) 16711680",
      "PrintImageRect JPG 4 1 2 3 4",
      "PrintData pd",
      "PrintDataStream raw",
      "SelectBin Upper",
  };
  // Compares order and length as well, so a lost, extra or swapped call fails.
  EXPECT_EQ(drawn, expected);
}

}  // namespace
}  // namespace ampwise
