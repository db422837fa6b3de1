// The bar-code controls: the encoder kept in step with the box, the stored position, data texts
// during a run, the encoder put back after every print, and a bar-code reader reading the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Graphic.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvCsBars.h"
#include "report/render/RpRenderCanvas.h"
#include "tests/report/project/RvCsTestReport.h"
#include "tests/support/CommandOutput.h"

namespace ampwise {
namespace {

using test::CommandOutput;
using test::TRecordingRender;

// The property names a stream of `control` holds.
std::string StoredNames(TDedaComponent& control)
{
  // Each name ends in a space, so a search such as " Right " matches a whole property name and not
  // part of a longer one. A property without a Stored function counts as stored once it has a
  // setter.
  std::string names;
  for (const TPropInfo* prop : control.ClassType()->Properties())
    if (prop->HasSetter() && (!prop->Stored || prop->Stored(control)))
      names += std::string(prop->Name) + " ";
  return names;
}

TEST(RvCsBars, GeometryFollowsTheBox)
{
  // No owner is given, so the control lives on the stack and is freed with the test. The expected
  // width is asked of the encoder rather than written as a number, so the test does not depend on
  // the default bar width.
  TDedaCode39BarCode code(nullptr);
  code.SetText("ABC");
  const double codeWidth = code.Encoder().GetWidth();
  EXPECT_DOUBLE_EQ(code.GetWidth(), codeWidth) << "AutoSize: the code's width";
  code.SetWidth(3);
  EXPECT_DOUBLE_EQ(code.GetWidth(), codeWidth) << "a set Width keeps the code's width";

  code.SetLeft(1);
  // Setting an edge also switches the justification: from here on the right edge is the fixed
  // point and the left follows as 4 minus the code's width, whatever SetLeft gave before.
  code.SetRightEdge(4);
  EXPECT_EQ(code.BarCodeJustify(), pjRight);
  EXPECT_DOUBLE_EQ(code.GetLeft(), 4 - codeWidth);
  EXPECT_DOUBLE_EQ(code.Encoder().GetRight(), 4);
  // Just the position that matches the justification may go into a stream. With two of them
  // stored, reading the second would switch the justification away from the first.
  std::string names = StoredNames(code);
  EXPECT_NE(names.find(" Right "), std::string::npos) << names;
  EXPECT_EQ(names.find(" Left "), std::string::npos) << names;
  EXPECT_EQ(names.find(" Center "), std::string::npos) << names;

  code.SetCenter(2);
  EXPECT_EQ(code.BarCodeJustify(), pjCenter);
  EXPECT_DOUBLE_EQ(code.Encoder().GetCenter(), 2);
  // With a centred code half the width lies on each side of 2.
  EXPECT_DOUBLE_EQ(code.GetLeft(), 2 - codeWidth / 2);

  TDedaPostNetBarCode postnet(nullptr);
  // The height of this code is fixed: the 2 is not taken over and 0.125 stays.
  postnet.SetHeight(2);
  EXPECT_DOUBLE_EQ(postnet.GetHeight(), 0.125);
  EXPECT_FALSE(postnet.PrintReadable());
  EXPECT_EQ(StoredNames(postnet).find("PrintReadable"), std::string::npos);

  // With a report the readable line takes its share of the height.
  test::TReportTestGuard guard;
  TRvNDRWriter writer(nullptr);
  TMemoryStream stream;
  test::RunWriter(writer, stream, [&] {
    // The encoder needs a report to measure the readable line, so it borrows the writer for these
    // checks.
    code.Encoder().SetBaseReport(&writer);
    writer.AssignFont(*code.Font());
    code.SetHeight(1);
    const double readable = code.Encoder().GetReadableHeight();
    EXPECT_GT(readable, 0.05);
    // Bars and readable line together fill the box, so the bar height is what the readable line
    // leaves of the 1 set above.
    EXPECT_NEAR(code.BarHeight(), 1 - readable, 1e-9);
    EXPECT_NEAR(code.GetHeight(), 1, 1e-9);
    // The code is declared before the writer and outlives it, so the borrowed pointer is cleared
    // before the writer goes.
    code.Encoder().SetBaseReport(nullptr);
  });
}

TEST(RvCsBars, DataTextDuringARunAndEncoderPutBack)
{
  test::TReportTestGuard guard;
  TDedaProjectManager project(nullptr);
  auto* code = new TDedaCode39BarCode(&project);
  code->SetText("OLD");
  // The data field is an expression. A quoted literal needs no data view, so the control can be
  // printed without opening a connection.
  code->SetDataField("'ab-1#Z'");
  code->SetBarCodeJustify(pjCenter);
  code->SetCenter(3);
  code->SetTop(1);
  // The encoder's position is noted before the run, since printing moves the encoder and each
  // print has to bring it back to exactly these values.
  const double anchor = code->Encoder().Anchor();
  const double top = code->Encoder().Top();

  // BeforeReport and AfterReport bracket the run. In between the text is the last data text, and
  // only after AfterReport is the designed "OLD" there again.
  code->BeforeReport();
  TRvNDRWriter writer(nullptr);
  TMemoryStream stream;
  test::RunWriter(
      writer, stream,
      [&] {
        // Ten prints, each on its own page, let a small shift that adds up from print to print
        // show. Row 0 uses the page the run starts with, so no page is added for it.
        for (int row = 0; row < 10; ++row) {
          if (row)
            writer.NewPage();
          code->PrintSelf(&writer);
          // From ab-1#Z the a, b and # drop out and -1Z is left; lower-case letters are dropped,
          // not raised to capitals.
          EXPECT_EQ(code->GetText(), "-1Z") << "lower case and # are no Code 39 characters";
          EXPECT_DOUBLE_EQ(code->Encoder().Anchor(), anchor);
          EXPECT_DOUBLE_EQ(code->Encoder().Top(), top);
          EXPECT_EQ(code->Encoder().BarCodeJustify(), pjCenter);
          EXPECT_EQ(code->Encoder().BaseReport(), nullptr);
        }
      },
      &project);
  code->AfterReport();
  EXPECT_EQ(code->GetText(), "OLD");

  // Every page has its first bar at the same place.
  TRecordingRender render;
  render.Play(stream);
  std::vector<std::string> firstBars;
  // The entry after each "page" is the first thing drawn there. The bound check covers a "page"
  // that ends the log.
  for (size_t i = 0; i < render.Log.size(); ++i)
    if (render.Log[i] == "page" && i + 1 < render.Log.size())
      firstBars.push_back(render.Log[i + 1]);
  ASSERT_EQ(firstBars.size(), 10u);
  for (const std::string& bar : firstBars)
    EXPECT_EQ(bar, firstBars.front());
  // Equal entries alone would also pass if every page began with a text, so the first one must be
  // a bar.
  EXPECT_EQ(firstBars.front().rfind("Rectangle ", 0), 0u) << firstBars.front();
}

// A project stream holds the position before the text, so the code's width is not known yet
// when the position is read; the code must still come back where it was, save after save.
TEST(RvCsBars, JustifiedCodeStaysInPlaceOverSavesAndReads)
{
  // The three positions differ, so a position read back under the wrong justification cannot match
  // by chance.
  const struct {
    TPrintJustify Justify;
    double Position;
  } rows[] = {{pjLeft, 1.5}, {pjCenter, 3.0}, {pjRight, 5.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.Justify));
    TDedaProjectManager project(nullptr);
    project.NewProject();
    TDedaPage* page = project.CurrentReport->FirstPage();
    auto* code = new TDedaCode39BarCode(page);
    code->SetName("Code1");
    code->SetParent(page);
    code->SetText("ABC123");
    // The setter picks the justification by itself, as pjRight does in the default branch, so
    // SetBarCodeJustify is not called.
    switch (row.Justify) {
    case pjLeft: code->SetLeft(row.Position); break;
    case pjCenter: code->SetCenter(row.Position); break;
    default: code->SetRightEdge(row.Position); break;
    }
    // The control's left and the encoder's left are noted separately, because after reading both
    // have to agree with the original and not just with each other.
    const double left = code->GetLeft();
    const double width = code->GetWidth();
    const double codeLeft = code->Encoder().GetLeft();
    std::string bytes;
    {
      TMemoryStream stream;
      project.SaveToStream(stream);
      // The bytes are copied out because the stream ends with this block.
      bytes = std::string(stream.Bytes());
    }
    // The second round reads what the first one wrote. An error of half a code width per read
    // would double here instead of hiding in a single pass.
    for (int round = 1; round <= 2; ++round) {
      TMemoryStream stream;
      stream.WriteString(bytes);
      stream.SetPosition(0);
      TDedaProjectManager loaded(nullptr);
      loaded.LoadFromStream(stream);
      // The control belongs to the loaded project, so the pointer holds for this round only.
      auto* back = dynamic_cast<TDedaCode39BarCode*>(loaded.Reports().at(0)->FirstPage()->FindComponent("Code1"));
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->BarCodeJustify(), row.Justify) << "round " << round;
      EXPECT_NEAR(back->Encoder().GetLeft(), codeLeft, 1e-9) << "round " << round;
      EXPECT_NEAR(back->GetLeft(), left, 1e-9) << "round " << round;
      EXPECT_NEAR(back->GetWidth(), width, 1e-9) << "round " << round;
      TMemoryStream out;
      loaded.SaveToStream(out);
      bytes = std::string(out.Bytes());
    }
  }
}

// A canvas renderer drawing onto a bitmap at 300 pixels per inch.
class TBitmapRender : public TRvRenderCanvas {
public:
  explicit TBitmapRender(TBitmap& bitmap) : TRvRenderCanvas(nullptr), FBitmap(bitmap) {}
  // Drawing goes straight to the bitmap's own canvas, so the picture is complete once the snapshot
  // has been played.
  TCanvas* GetCanvas() override { return &FBitmap.Canvas(); }
  double GetXDPI() override { return 300; }
  double GetYDPI() override { return 300; }

private:
  // The bitmap is only referred to and must outlive the renderer.
  TBitmap& FBitmap;
};

TEST(RvCsBars, ABarCodeReaderReadsThePrintedControls)
{
  // The shell's exit status tells whether the reader is installed. A developer's machine may skip
  // the test, but in CI a missing reader is a failure, so the check cannot vanish unnoticed.
  if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) {
    if (std::getenv("CI"))
      FAIL() << "zbarimg is missing in CI";
    GTEST_SKIP() << "zbarimg is not installed";
  }
  struct Case {
    // A factory rather than a control, since every rotation and text source starts from a fresh
    // control in a fresh project.
    std::function<TDedaBaseBarCode*(TComponent*)> Make;
    std::string Text;
    std::string Read;
  };
  // The last three codes add a check digit to the text. For 1234567 the weights 3 and 1 alternate
  // from the right: 21+6+15+4+9+2+3 = 60, so the digit is 0. The UPC sum is 58 and gives 2, the
  // EAN sum is 89 and gives 1.
  const Case cases[] = {
      {[](TComponent* o) { return new TDedaCode39BarCode(o); }, "CODE39", "CODE-39:CODE39"},
      {[](TComponent* o) { return new TDedaCode128BarCode(o); }, "Ampwise 128", "CODE-128:Ampwise 128"},
      {[](TComponent* o) {
         auto* c = new TDedaI2of5BarCode(o);
         c->SetUseChecksum(true);
         return c;
       },
       "1234567", "I2/5:12345670"},
      {[](TComponent* o) { return new TDedaUPCBarCode(o); }, "03600029145", "UPC-A:036000291452"},
      {[](TComponent* o) { return new TDedaEANBarCode(o); }, "400638133393", "EAN-13:4006381333931"},
  };
  test::TReportTestGuard guard;
  // A name of this process: other runs of the test on the machine write their own pictures.
  const std::string path = testing::TempDir() + "/ampwise_rvcsbars_" + std::to_string(getpid()) + ".bmp";
  for (const Case& c : cases) {
    for (TBarCodeRotation rotation : {Rot0, Rot90, Rot180, Rot270}) {
      for (bool fromData : {false, true}) {
        SCOPED_TRACE(c.Read + " rotation " + std::to_string(rotation) + (fromData ? " from data" : ""));
        TDedaProjectManager project(nullptr);
        TDedaBaseBarCode* code = c.Make(&project);
        if (fromData)
          code->SetDataField("'" + c.Text + "'");
        else
          code->SetText(c.Text);
        code->SetBarCodeRotation(rotation);
        // Room on every side: a code rotated by 180 degrees runs left from its box's right edge, and
        // the box of a code from data is as wide as the designed empty text.
        code->SetLeft(1.5);
        code->SetTop(1.5);
        code->SetHeight(1.5);
        TRvNDRWriter writer(nullptr);
        TMemoryStream stream;
        test::RunWriter(writer, stream, [&] { code->PrintSelf(&writer); }, &project);

        TBitmap bitmap;
        // At 300 pixels per inch 1350 pixels are 4.5 inches, so a box starting at 1.5 has 1.5
        // inches before it and room after it.
        bitmap.SetSize(1350, 1350);
        // The background is painted white first, as the reader needs light space between and
        // around the bars.
        bitmap.Canvas().Brush().SetColor(clWhite);
        bitmap.Canvas().FillRect(TRect{0, 0, 1350, 1350});
        TBitmapRender render(bitmap);
        // Writing left the stream at its end, so it is rewound before the converter reads page 1.
        stream.SetPosition(0);
        TRPConverter(stream, render).Generate(1);
        bitmap.SaveToFile(path);
        // UPC-A is switched on because zbar otherwise reports such a code as EAN-13 with a leading
        // 0. The whole output is compared, so a second or wrong symbol fails too.
        EXPECT_EQ(CommandOutput("zbarimg -q -Supca.enable '" + path + "' 2>/dev/null"), c.Read + "\n");
      }
    }
  }
  // Each case overwrites the same picture, so one removal at the end is enough.
  std::remove(path.c_str());
}

TEST(RvCsBars, PostNetBarsInTheSnapshot)
{
  test::TReportTestGuard guard;
  TDedaPostNetBarCode code(nullptr);
  code.SetText("12345");
  code.SetLeft(1);
  code.SetTop(2);
  TRvNDRWriter writer(nullptr);
  TMemoryStream stream;
  test::RunWriter(writer, stream, [&] { code.PrintSelf(&writer); });
  TRecordingRender render;
  render.Play(stream);
  // Frame bars, five digits of five bars and a check digit: 32 bars, two heights, one step apart.
  std::vector<std::vector<double>> bars;
  for (const std::string& line : render.Log) {
    if (line.rfind("Rectangle ", 0) != 0)
      continue;
    std::vector<double> v;
    // Parsing starts behind the ten characters of "Rectangle " and takes four numbers: left, top,
    // right and bottom. The last may have no space after it; then end is npos and substr runs to
    // the end of the line.
    size_t pos = 10;
    for (int i = 0; i < 4; ++i) {
      size_t end = line.find(' ', pos);
      v.push_back(std::stod(line.substr(pos, end - pos)));
      pos = end == std::string::npos ? end : end + 1;
    }
    bars.push_back(v);
  }
  // The count is asserted, not just expected, because the step below reads the first two bars.
  ASSERT_EQ(bars.size(), 32u);
  const double step = bars[1][0] - bars[0][0];
  EXPECT_GT(step, 0);
  for (size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE(i);
    // Each bar is measured from the first one and not from its neighbour, so rounding in the
    // printed numbers does not add up.
    EXPECT_NEAR(bars[i][0] - bars[0][0], step * double(i), 0.0002);
    // Top 2 plus the fixed height 0.125 gives 2.125. Tall and short bars share this bottom and
    // differ at the top only.
    EXPECT_NEAR(bars[i][3], 2.125, 0.0002) << "bars stand on the control's bottom";
    const double height = bars[i][3] - bars[i][1];
    EXPECT_TRUE(std::abs(height - 0.125) < 0.0002 || std::abs(height - 0.05) < 0.0002) << height;
  }
}

}  // namespace
}  // namespace ampwise
