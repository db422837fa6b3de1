// Bar-code encoders: element patterns and check characters of the six symbologies, Code 128 set
// choice, geometry in the four rotations, drawing through a report and the readable text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphic.h"
#include "report/output/RpBars.h"
#include "report/output/RpBaseTestReport.h"
#include "tests/support/CommandOutput.h"

namespace ampwise {
namespace {

using test::CommandOutput;
using test::TTestReport;

struct TBarRect {
  double X1, Y1, X2, Y2;
  TColor BrushColor;
  TBrushStyle BrushStyle;
  TColor PenColor;
  TPenStyle PenStyle;
  int PenWidth;
  TPenMode PenMode;
};

struct TTextOut {
  std::string Kind;  // Left, Center, Right
  std::string Text;
  double X, Y;  // inches: the reference point and the baseline
  int Rotation;
  double Size;
};

// A test report that records its rectangles with the brush and pen they were filled with, and its
// text with position, rotation and size.
class TBarsReport : public TTestReport {
public:
  std::vector<TBarRect> Rects;
  std::vector<TTextOut> Texts;
  // Rectangle raises after this many rectangles (negative: never).
  int FailAfter = -1;

  void Rectangle(double x1, double y1, double x2, double y2) override
  {
    if (FailAfter >= 0 && static_cast<int>(Rects.size()) >= FailAfter)
      throw EReportPrinter("device failed");
    TTestReport::Rectangle(x1, y1, x2, y2);
    TCanvas& canvas = GetCanvas();
    Rects.push_back({x1, y1, x2, y2, canvas.Brush().Color(), canvas.Brush().Style(), canvas.Pen().Color(),
                     canvas.Pen().Style(), canvas.Pen().Width(), canvas.Pen().Mode()});
  }
  void DrawTextLeft(const AnsiString& text, double x) override
  {
    Record("Left", text, x);
    TTestReport::DrawTextLeft(text, x);
  }
  void DrawTextCenter(const AnsiString& text, double x) override
  {
    Record("Center", text, x);
    TTestReport::DrawTextCenter(text, x);
  }
  void DrawTextRight(const AnsiString& text, double x) override
  {
    Record("Right", text, x);
    TTestReport::DrawTextRight(text, x);
  }

private:
  void Record(const std::string& kind, const AnsiString& text, double x)
  {
    Texts.push_back({kind, text, x, GetYPos(), FontRotation(), FontSize()});
  }
};

void InRun(TTestReport& report, const std::function<void()>& body)
{
  report.OnPrint = [&](TObject*) { body(); };
  report.Execute();
}

struct TRect4 {
  double X1, Y1, X2, Y2;
};

// Collects the bars of a redirected encoder (no report).
std::vector<TRect4> Redirect(TRPBarsBase& bars)
{
  auto rects = std::make_shared<std::vector<TRect4>>();
  bars.OnDrawBar = [rects](double x1, double y1, double x2, double y2) { rects->push_back({x1, y1, x2, y2}); };
  bars.PrintBars();
  return *rects;
}

// The element widths of an unrotated code in BarWidth modules, bar first: one digit per element.
// `pixel` is what the report takes off each bar's X2 side.
std::string Modules(const std::vector<TRect4>& rects, double barWidth, double pixel = 0.0)
{
  std::string out;
  double previousEnd = 0.0;
  for (size_t i = 0; i < rects.size(); ++i) {
    double x2 = rects[i].X2 + pixel;
    if (i > 0) {
      double gap = (rects[i].X1 - previousEnd) / barWidth;
      EXPECT_NEAR(gap, std::round(gap), 1e-6) << "space before bar " << i;
      out += static_cast<char>('0' + static_cast<int>(std::lround(gap)));
    }
    double width = (x2 - rects[i].X1) / barWidth;
    EXPECT_NEAR(width, std::round(width), 1e-6) << "bar " << i;
    out += static_cast<char>('0' + static_cast<int>(std::lround(width)));
    previousEnd = x2;
  }
  return out;
}

std::vector<TRect4> Plain(const std::vector<TBarRect>& rects)
{
  std::vector<TRect4> out;
  for (const TBarRect& r : rects)
    out.push_back({r.X1, r.Y1, r.X2, r.Y2});
  return out;
}

int ModuleSum(const std::string& modules)
{
  int sum = 0;
  for (char ch : modules)
    sum += ch - '0';
  return sum;
}

std::string Join(std::initializer_list<const char*> parts)
{
  std::string out;
  for (const char* part : parts)
    out += part;
  return out;
}

// ---- Patterns and check characters ---------------------------------------------------------------

TEST(RpBars, Code39PatternsAndCheckCharacter)
{
  // Wide factor 2 so that a wide element reads as the digit 2; a narrow gap follows every character.
  struct Case {
    const char* set;
    bool extended;
    bool checksum;
    const char* stored;
    const char* codeText;
    std::string modules;
  };
  const char* star = "121121211";
  const Case cases[] = {
      {"A1", false, false, "A1", "A1", Join({star, "1", "211112112", "1", "211211112", "1", star})},
      // A = 10, 1 = 1: check value 11 = B.
      {"A1", false, true, "A1", "A1B", Join({star, "1", "211112112", "1", "211211112", "1", "112112112", "1", star})},
      // Lower case is not a basic character.
      {"abc", false, false, "", "", Join({star, "1", star})},
      // Full ASCII: a = +A; check (41 + 10) mod 43 = 8.
      {"a", true, true, "a", "+A8", Join({star, "1", "121112121", "1", "211112112", "1", "211211211", "1", star})},
      {"- .$/+%", false, false, "- .$/+%", "- .$/+%",
       Join({star, "1", "121111212", "1", "122111211", "1", "221111211", "1", "121212111", "1", "121211121", "1",
             "121112121", "1", "111212121", "1", star})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    TRPBarsCode39 bars(nullptr);
    bars.SetExtended(c.extended);
    bars.SetUseChecksum(c.checksum);
    bars.SetWideFactor(2.0);
    bars.SetText(c.set);
    EXPECT_EQ(bars.Text(), c.stored);
    EXPECT_EQ(bars.GetCodeText(), c.codeText);
    std::vector<TRect4> rects = Redirect(bars);
    EXPECT_EQ(Modules(rects, 0.01), c.modules);
    // The width leaves out the gap after the stop character.
    EXPECT_NEAR(bars.GetWidth(), ModuleSum(c.modules) * 0.01, 1e-9);
  }
}

TEST(RpBars, Code39FullAsciiTable)
{
  struct Case {
    std::string text;
    const char* expanded;
  };
  const Case cases[] = {
      {std::string(1, '\0'), "%U"}, {"\x01", "$A"}, {"\x1A", "$Z"}, {"\x1B", "%A"}, {"\x1F", "%E"},
      {" ", " "}, {"!", "/A"}, {",", "/L"}, {"-", "-"}, {".", "."}, {"/", "/O"}, {"09", "09"},
      {":", "/Z"}, {";", "%F"}, {"?", "%J"}, {"@", "%V"}, {"AZ", "AZ"}, {"[", "%K"}, {"_", "%O"},
      {"`", "%W"}, {"az", "+A+Z"}, {"{", "%P"}, {"~", "%S"}, {"\x7F", "%T"}, {"\x80", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expanded);
    EXPECT_EQ(TRPBarsCode39::ExpandText(c.text), c.expanded);
  }
  TRPBarsCode39 bars(nullptr);
  bars.SetExtended(true);
  bars.SetText("a\x80" "b");
  EXPECT_EQ(bars.Text(), "ab");
}

TEST(RpBars, Interleaved2of5PatternsAndCheckDigit)
{
  struct Case {
    const char* text;
    bool checksum;
    const char* checkDigit;
    const char* codeText;
    std::string modules;
  };
  const Case cases[] = {
      // Weights 3 from the last digit: 3 x (7 + 5 + 3 + 1) + (6 + 4 + 2) = 60, check digit 0.
      {"1234567", true, "0", "12345670",
       Join({"1111", "2112111122", "2121121112", "2112221111", "1111122221", "211"})},
      // An odd count gets a leading zero.
      {"123", false, "6", "0123", Join({"1111", "1211212112", "1222111121", "211"})},
      {"", false, "0", "", "1111211"},
      {"x9y", true, "3", "93", Join({"1111", "1222112111", "211"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRPBars2of5 bars(nullptr);
    bars.SetUseChecksum(c.checksum);
    bars.SetWideFactor(2.0);
    bars.SetText(c.text);
    EXPECT_EQ(bars.GetChecksum(), c.checkDigit);
    EXPECT_EQ(bars.GetCodeText(), c.codeText);
    std::vector<TRect4> rects = Redirect(bars);
    EXPECT_EQ(Modules(rects, 0.01), c.modules);
    EXPECT_NEAR(bars.GetWidth(), ModuleSum(c.modules) * 0.01, 1e-9);
  }
}

TEST(RpBars, Code128SetChoiceAndCheckValue)
{
  struct Case {
    std::string text;
    bool optimize;
    TCodePage128 codePage;
    TCodePage128 chosen;
    std::vector<uint8_t> values;
    int check;
  };
  const std::string fnc1(1, '\xF1'), codeA(1, '\xF5'), codeC(1, '\xF7'), shift(1, '\xF8');
  const Case cases[] = {
      // Set C alone needs three values where A and B need a switch first.
      {"123456", true, cpCodeA, cpCodeC, {12, 34, 56}, 44},
      // A run of eight digits switches to set C at its first digit.
      {"AB12345678", true, cpCodeA, cpCodeA, {33, 34, 99, 12, 34, 56, 78}, 56},
      // An odd run switches one digit later.
      {"1234567", true, cpCodeA, cpCodeA, {17, 99, 23, 45, 67}, 78},
      {"abc", true, cpCodeA, cpCodeB, {65, 66, 67}, 90},
      {"Ab", true, cpCodeA, cpCodeB, {33, 66}, 63},
      // A control code is in set A only; set C stops at the limit set A gave.
      {"\tA", true, cpCodeA, cpCodeA, {73, 33}, 36},
      // Set characters are ignored when optimising.
      {codeA + "A" + shift, true, cpCodeA, cpCodeA, {33}, 33},
      {"", true, cpCodeA, cpCodeA, {}, 0},
      // Without optimising the text's own set characters rule.
      {"a" + codeC + "1234", false, cpCodeB, cpCodeB, {65, 99, 12, 34}, 24},
      {fnc1 + "12A1234", false, cpCodeC, cpCodeC, {102, 12, 100, 33, 99, 12, 34}, 26},
      {"A" + shift + "aB", false, cpCodeA, cpCodeA, {33, 98, 65, 34}, 45},
      // A lone digit in set C falls back to set B, which then stays.
      {"1A", false, cpCodeC, cpCodeC, {100, 17, 33}, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRPBarsCode128 bars(nullptr);
    bars.SetOptimize(c.optimize);
    bars.SetCodePage(c.codePage);
    bars.SetText(c.text);
    std::vector<uint8_t> values = bars.Encode();
    EXPECT_EQ(bars.ChosenCodePage(), c.chosen);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(bars.CheckValue(values), c.check);
    EXPECT_EQ(bars.GetChecksum(), std::string(1, static_cast<char>(c.check)));
    EXPECT_NEAR(bars.GetWidth(), (11.0 * static_cast<double>(c.values.size()) + 35.0) * 0.01, 1e-9);
  }

  // Texts past 255 characters are encoded whole: digit runs are not counted modulo 256.
  TRPBarsCode128 bars(nullptr);
  std::string digits;
  for (int i = 0; i < 300; ++i)
    digits += static_cast<char>('0' + i % 10);
  bars.SetText("A" + digits);
  std::vector<uint8_t> values = bars.Encode();
  EXPECT_EQ(bars.ChosenCodePage(), cpCodeA);
  ASSERT_EQ(values.size(), 152u);
  EXPECT_EQ(values[0], 33);
  EXPECT_EQ(values[1], 99);
  EXPECT_EQ(values[2], 1);
  EXPECT_EQ(values[151], 89);
}

TEST(RpBars, Code128SymbolsDrawn)
{
  struct Case {
    const char* text;
    std::string modules;
  };
  const Case cases[] = {
      // Start C, 12, 34, 56, check 44, stop.
      {"123456", Join({"211232", "112232", "131123", "331121", "132131", "2331112"})},
      // Start A, check 0 over no values, stop.
      {"", Join({"211412", "212222", "2331112"})},
      // Start B, a b c, check 90.
      {"abc", Join({"211214", "121124", "121421", "141122", "214121", "2331112"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRPBarsCode128 bars(nullptr);
    bars.SetText(c.text);
    EXPECT_EQ(Modules(Redirect(bars), 0.01), c.modules);
  }
  // Each symbol has eleven modules with an even number of them in its bars; all differ.
  std::vector<std::string> seen;
  TRPBarsCode128 bars(nullptr);
  for (int value = 0; value <= 105; ++value) {
    SCOPED_TRACE(value);
    std::string pattern = bars.GetCharPattern(static_cast<char>(value));
    ASSERT_EQ(pattern.size(), 6u);
    int sum = 0, barSum = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
      sum += pattern[i] - '0';
      barSum += i % 2 == 0 ? pattern[i] - '0' : 0;
    }
    EXPECT_EQ(sum, 11);
    EXPECT_EQ(barSum % 2, 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), pattern), 0);
    seen.push_back(pattern);
  }
  EXPECT_EQ(bars.GetCharPattern(static_cast<char>(106)), "2331112");
  // Valid characters: 0 to 127 and the eight function and set characters.
  bars.SetText(std::string("A\x80\xF0\xF1\xF8\xF9", 6));
  EXPECT_EQ(bars.Text(), std::string("A\xF1\xF8", 3));
}

TEST(RpBars, UpcAndEanGuardsParityAndCheckDigit)
{
  struct Case {
    bool ean;
    const char* set;
    const char* stored;
    const char* check;
    std::string modules;
  };
  const Case cases[] = {
      {false, "03600029145", "03600029145", "2",
       Join({"111", "3211", "1411", "1114", "3211", "3211", "3211", "11111", "2122", "3112", "2221", "1132", "1231",
             "2122", "111"})},
      // Parity by the first digit 4: L G L L G G.
      {true, "400638133393", "400638133393", "1",
       Join({"111", "3211", "1123", "1114", "1411", "3121", "1222", "11111", "1411", "1411", "1411", "3112", "1411",
             "2221", "111"})},
      // Short texts are padded with leading zeros, long ones cut.
      {false, "1-2-3", "00000000123", "6",
       Join({"111", "3211", "3211", "3211", "3211", "3211", "3211", "11111", "3211", "3211", "2221", "2122", "1411",
             "1114", "111"})},
      {true, "9780306406157", "978030640615", "7",
       Join({"111", "1312", "3121", "1123", "1411", "1123", "1114", "11111", "1132", "3211", "1114", "2221", "1231",
             "1312", "111"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    std::unique_ptr<TRPBarsUPC> bars = c.ean ? std::make_unique<TRPBarsEAN>(nullptr) : std::make_unique<TRPBarsUPC>(nullptr);
    bars->SetUseChecksum(false);
    EXPECT_TRUE(bars->UseChecksum());
    bars->SetText(c.set);
    EXPECT_EQ(bars->Text(), c.stored);
    EXPECT_EQ(bars->GetChecksum(), c.check);
    EXPECT_EQ(bars->GetCodeText(), std::string(c.stored) + c.check);
    std::vector<TRect4> rects = Redirect(*bars);
    EXPECT_EQ(Modules(rects, 0.01), c.modules);
    EXPECT_NEAR(bars->GetWidth(), 0.95, 1e-9);
  }
  // A text never set encodes as zeros.
  TRPBarsUPC fresh(nullptr);
  EXPECT_EQ(fresh.GetCodeText(), "000000000000");
  EXPECT_EQ(Redirect(fresh).size(), 30u);
}

TEST(RpBars, PostNetBarsAndText)
{
  struct Case {
    const char* set;
    const char* stored;
    const char* check;
  };
  const Case cases[] = {
      {"12-345", "12345", "5"},
      {"123", "00123", "4"},
      {"123456789012", "12345678901", "4"},
      {"", "00000", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    TRPBarsPostNet bars(nullptr);
    bars.SetText(c.set);
    EXPECT_EQ(bars.Text(), c.stored);
    EXPECT_EQ(bars.GetChecksum(), c.check);
    EXPECT_EQ(bars.GetCodeText(), std::string(c.stored) + c.check);
  }

  // 12345 with check digit 5: frame bar, five bars per digit (T tall, S short), frame bar.
  TRPBarsPostNet bars(nullptr);
  bars.SetText("12345");
  bars.SetLeft(1.0);
  bars.SetTop(2.0);
  std::vector<TRect4> rects = Redirect(bars);
  const std::string heights = "T" "SSSTT" "SSTST" "SSTTS" "STSST" "STSTS" "STSTS" "T";
  ASSERT_EQ(rects.size(), heights.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    SCOPED_TRACE(i);
    double x = 1.0 + static_cast<double>(i) * (0.02 + 0.0254);
    EXPECT_NEAR(rects[i].X1, x, 1e-9);
    EXPECT_NEAR(rects[i].X2, x + 0.02, 1e-9);
    EXPECT_NEAR(rects[i].Y1, heights[i] == 'T' ? 2.0 : 2.075, 1e-9);
    EXPECT_NEAR(rects[i].Y2, 2.125, 1e-9);
  }
  // Every element counted as one bar width.
  EXPECT_NEAR(bars.GetWidth(), 63 * 0.02, 1e-9);
  bars.SetUseChecksum(false);
  EXPECT_NEAR(bars.GetWidth(), 53 * 0.02, 1e-9);
}

TEST(RpBars, ABarCodeReaderReadsWhatIsDrawn)
{
  if (std::system("command -v zbarimg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "zbarimg is not installed";
  struct Case {
    std::function<std::unique_ptr<TRPBarsBase>()> make;
    std::string text;
    std::string read;  // symbology and data as the reader reports them
    TBarCodeRotation rotation = Rot0;
  };
  auto code39 = [](bool extended, bool checksum) {
    return [=] {
      auto bars = std::make_unique<TRPBarsCode39>(nullptr);
      bars->SetExtended(extended);
      bars->SetUseChecksum(checksum);
      return bars;
    };
  };
  auto code128 = [](bool optimize, TCodePage128 page) {
    return [=] {
      auto bars = std::make_unique<TRPBarsCode128>(nullptr);
      bars->SetOptimize(optimize);
      bars->SetCodePage(page);
      return bars;
    };
  };
  auto twoOfFive = [] {
    auto bars = std::make_unique<TRPBars2of5>(nullptr);
    bars->SetUseChecksum(true);
    return bars;
  };
  const Case cases[] = {
      {twoOfFive, "1234567", "I2/5:12345670"},
      // 3 x (7 + 8 + 9) + (1 + 0) = 73: check digit 7.
      {twoOfFive, "90817", "I2/5:908177", Rot90},
      {code39(false, false), "CODE-39 $/+%.", "CODE-39:CODE-39 $/+%."},
      // 10 + 11 + 1 = 22: check character M.
      {code39(false, true), "AB1", "CODE-39:AB1M", Rot180},
      {code39(true, false), "Ab", "CODE-39:A+B"},
      {code128(true, cpCodeA), "123456", "CODE-128:123456"},
      {code128(true, cpCodeA), "AB12345678", "CODE-128:AB12345678"},
      {code128(true, cpCodeA), "Hello, World 2024!", "CODE-128:Hello, World 2024!", Rot270},
      {code128(true, cpCodeA), "x1234567y", "CODE-128:x1234567y"},
      {code128(false, cpCodeB), "ab\xF7" "1234", "CODE-128:ab1234"},
      {[] { return std::make_unique<TRPBarsUPC>(nullptr); }, "03600029145", "UPC-A:036000291452"},
      {[] { return std::make_unique<TRPBarsEAN>(nullptr); }, "400638133393", "EAN-13:4006381333931"},
      {[] { return std::make_unique<TRPBarsEAN>(nullptr); }, "978030640615", "EAN-13:9780306406157", Rot90},
  };
  // One name a process: two test runs (two trees, or shards) may read codes at the same time.
  std::string path = testing::TempDir() + "/ampwise_bars_test_" + std::to_string(::getpid()) + ".bmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    std::unique_ptr<TRPBarsBase> bars = c.make();
    // Three pixels a module, ten modules of quiet zone on each side, bars 100 pixels long.
    bars->SetBarWidth(3.0);
    bars->SetBarHeight(100.0);
    bars->SetBarCodeRotation(c.rotation);
    bars->SetText(c.text);
    int length = static_cast<int>(bars->GetWidth()) + 60;
    bool upward = c.rotation == Rot90 || c.rotation == Rot180;
    bars->SetLeft(upward ? length - 30.0 : 30.0);
    bars->SetTop(c.rotation == Rot0 || c.rotation == Rot90 ? 10.0 : 110.0);
    TBitmap bitmap;
    if (c.rotation == Rot0 || c.rotation == Rot180)
      bitmap.SetSize(length, 120);
    else
      bitmap.SetSize(120, length);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Brush().SetColor(clBlack);
    bars->OnDrawBar = [&](double x1, double y1, double x2, double y2) {
      auto pixel = [](double v) { return static_cast<int>(std::lround(v)); };
      canvas.FillRect(TRect{pixel(std::min(x1, x2)), pixel(std::min(y1, y2)), pixel(std::max(x1, x2)),
                            pixel(std::max(y1, y2))});
    };
    bars->PrintBars();
    bitmap.SaveToFile(path);
    std::string read = CommandOutput("zbarimg -q -Supca.enable '" + path + "' 2>/dev/null");
    EXPECT_EQ(read, c.read + "\n");
  }
  std::remove(path.c_str());
}

// ---- Geometry ---------------------------------------------------------------------------------------

TEST(RpBars, RotationsPlaceBarsAlongTheCode)
{
  // Empty 2 of 5 with wide factor 2: bars at modules 0, 2, 4-5 and 7 of 8.
  struct Case {
    TBarCodeRotation rotation;
    std::vector<TRect4> rects;
  };
  const Case cases[] = {
      {Rot0, {{2.00, 3, 2.01, 3.5}, {2.02, 3, 2.03, 3.5}, {2.04, 3, 2.06, 3.5}, {2.07, 3, 2.08, 3.5}}},
      {Rot90, {{3, 2.00, 3.5, 1.99}, {3, 1.98, 3.5, 1.97}, {3, 1.96, 3.5, 1.94}, {3, 1.93, 3.5, 1.92}}},
      {Rot180, {{2.00, 3, 1.99, 2.5}, {1.98, 3, 1.97, 2.5}, {1.96, 3, 1.94, 2.5}, {1.93, 3, 1.92, 2.5}}},
      {Rot270, {{3, 2.00, 2.5, 2.01}, {3, 2.02, 2.5, 2.03}, {3, 2.04, 2.5, 2.06}, {3, 2.07, 2.5, 2.08}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    TRPBars2of5 bars(nullptr);
    bars.SetWideFactor(2.0);
    bars.SetBarCodeRotation(c.rotation);
    bars.SetLeft(2.0);
    bars.SetTop(3.0);
    std::vector<TRect4> rects = Redirect(bars);
    ASSERT_EQ(rects.size(), c.rects.size());
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_NEAR(rects[i].X1, c.rects[i].X1, 1e-9) << i;
      EXPECT_NEAR(rects[i].Y1, c.rects[i].Y1, 1e-9) << i;
      EXPECT_NEAR(rects[i].X2, c.rects[i].X2, 1e-9) << i;
      EXPECT_NEAR(rects[i].Y2, c.rects[i].Y2, 1e-9) << i;
    }
    // The cursor ends at the code's far end.
    EXPECT_NEAR(bars.DrawX(), bars.GetRight(), 1e-9);
  }
}

TEST(RpBars, JustificationAlongEachRotation)
{
  // Width 0.08 (empty 2 of 5, wide factor 2), anchor 2.
  struct Case {
    TBarCodeRotation rotation;
    TPrintJustify justify;
    double left, right, center;
  };
  const Case cases[] = {
      {Rot0, pjLeft, 2.00, 2.08, 2.04},   {Rot0, pjRight, 1.92, 2.00, 1.96},  {Rot0, pjCenter, 1.96, 2.04, 2.00},
      {Rot0, pjBlock, 2.00, 2.08, 2.04},  {Rot270, pjRight, 1.92, 2.00, 1.96}, {Rot90, pjLeft, 2.00, 1.92, 1.96},
      {Rot90, pjRight, 2.08, 2.00, 2.04}, {Rot90, pjCenter, 2.04, 1.96, 2.00}, {Rot180, pjLeft, 2.00, 1.92, 1.96},
      {Rot180, pjCenter, 2.04, 1.96, 2.00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.rotation) << " " << int(c.justify));
    TRPBars2of5 bars(nullptr);
    bars.SetWideFactor(2.0);
    bars.SetBarCodeRotation(c.rotation);
    bars.SetAnchor(2.0);
    bars.SetBarCodeJustify(c.justify);
    EXPECT_NEAR(bars.GetLeft(), c.left, 1e-9);
    EXPECT_NEAR(bars.GetRight(), c.right, 1e-9);
    EXPECT_NEAR(bars.GetCenter(), c.center, 1e-9);
  }
  TRPBars2of5 bars(nullptr);
  bars.SetRight(5.0);
  EXPECT_EQ(bars.BarCodeJustify(), pjRight);
  bars.SetCenter(5.0);
  EXPECT_EQ(bars.BarCodeJustify(), pjCenter);
  bars.SetLeft(5.0);
  EXPECT_EQ(bars.BarCodeJustify(), pjLeft);
  EXPECT_DOUBLE_EQ(bars.Anchor(), 5.0);
}

TEST(RpBars, EdgesAcrossTheCodeWithReadableLine)
{
  // Top 3, bar height 0.5, a 10-point line of 1/6 inch.
  struct Case {
    TBarCodeRotation rotation;
    bool printTop;
    double barTop, barBottom, bottom;
  };
  const double r = 1.0 / 6.0;
  const Case cases[] = {
      {Rot0, false, 3.0, 3.5, 3.5 + r},       {Rot0, true, 3.0 + r, 3.5 + r, 3.5 + r},
      {Rot90, true, 3.0 + r, 3.5 + r, 3.5 + r}, {Rot180, false, 3.0, 2.5, 2.5 - r},
      {Rot180, true, 3.0 - r, 2.5 - r, 2.5 - r}, {Rot270, false, 3.0, 2.5, 2.5 - r},
  };
  TTestReport report;
  InRun(report, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << int(c.rotation) << " " << c.printTop);
      TRPBars2of5 bars(&report);
      bars.SetBarCodeRotation(c.rotation);
      bars.SetPrintTop(c.printTop);
      bars.SetTop(3.0);
      EXPECT_NEAR(bars.GetReadableHeight(), r, 1e-9);
      EXPECT_NEAR(bars.GetHeight(), 0.5 + r, 1e-9);
      EXPECT_NEAR(bars.GetBarTop(), c.barTop, 1e-9);
      EXPECT_NEAR(bars.GetBarBottom(), c.barBottom, 1e-9);
      EXPECT_NEAR(bars.GetBottom(), c.bottom, 1e-9);
      // The setters take no account of the rotation.
      bars.SetBarTop(4.0);
      EXPECT_NEAR(bars.Top(), c.printTop ? 4.0 - r : 4.0, 1e-9);
      bars.SetBottom(4.0);
      EXPECT_NEAR(bars.Top(), 4.0 - 0.5 - r, 1e-9);
      bars.SetPrintReadable(false);
      EXPECT_EQ(bars.GetReadableHeight(), 0.0);
    }
  });
  // Without a report there is no readable line; the cursor gives the start.
  TRPBars2of5 bars(nullptr);
  EXPECT_EQ(bars.GetReadableHeight(), 0.0);
  report.GotoXY(1.5, 2.5);
  TRPBarsCode39 placed(&report);
  EXPECT_DOUBLE_EQ(placed.Anchor(), 1.5);
  EXPECT_DOUBLE_EQ(placed.Top(), 2.5);
  EXPECT_EQ(placed.BarCodeJustify(), pjLeft);
  EXPECT_EQ(placed.TextJustify(), pjCenter);
}

// ---- Drawing on a report ------------------------------------------------------------------------

TEST(RpBars, DrawsOnTheReportWithBlackFillAndRestoresPenAndBrush)
{
  TBarsReport report;
  InRun(report, [&] {
    report.SetBrush(clRed, bsCross, nullptr);
    report.SetPen(clBlue, psDash, 3, pmXor);
    TRPBarsCode128 bars(&report);
    bars.SetText("123456");
    bars.SetLeft(1.0);
    bars.SetTop(2.0);
    bars.SetPrintReadable(false);
    bars.PrintBars();
    double pixel = 1.0 / report.XDPI();
    EXPECT_EQ(Modules(Plain(report.Rects), 0.01, pixel),
              Join({"211232", "112232", "131123", "331121", "132131", "2331112"}));
    ASSERT_FALSE(report.Rects.empty());
    EXPECT_NEAR(report.Rects.front().X1, 1.0, 1e-9);
    EXPECT_NEAR(report.Rects.front().X2, 1.02 - pixel, 1e-9);
    for (const TBarRect& r : report.Rects) {
      EXPECT_NEAR(r.Y1, 2.0, 1e-9);
      EXPECT_NEAR(r.Y2, 2.5, 1e-9);
      EXPECT_EQ(r.BrushColor, clBlack);
      EXPECT_EQ(r.BrushStyle, bsSolid);
      EXPECT_EQ(r.PenColor, clBlack);
      EXPECT_EQ(r.PenStyle, psInsideFrame);
      EXPECT_EQ(r.PenWidth, 1);
      EXPECT_EQ(r.PenMode, pmCopy);
    }
    EXPECT_TRUE(report.Texts.empty());
    TCanvas& canvas = report.GetCanvas();
    EXPECT_EQ(canvas.Brush().Color(), clRed);
    EXPECT_EQ(canvas.Brush().Style(), bsCross);
    EXPECT_EQ(canvas.Pen().Color(), clBlue);
    EXPECT_EQ(canvas.Pen().Style(), psDash);
    EXPECT_EQ(canvas.Pen().Width(), 3);
    EXPECT_EQ(canvas.Pen().Mode(), pmXor);

    // A failing output primitive reaches the caller after the pen and brush are back.
    report.Rects.clear();
    report.FailAfter = 2;
    EXPECT_THROW(bars.PrintBars(), EReportPrinter);
    EXPECT_EQ(report.Rects.size(), 2u);
    EXPECT_EQ(canvas.Brush().Color(), clRed);
    EXPECT_EQ(canvas.Pen().Style(), psDash);
  });
}

TEST(RpBars, NeitherReportNorRedirectionIsAnError)
{
  struct TranslateGuard {
    TTranslateProc Saved = TranslateProc;
    ~TranslateGuard() { TranslateProc = Saved; }
  } guard;
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = "[" + text + "]"; };
  std::vector<std::unique_ptr<TRPBarsBase>> encoders;
  encoders.push_back(std::make_unique<TRPBarsPostNet>(nullptr));
  encoders.push_back(std::make_unique<TRPBars2of5>(nullptr));
  encoders.push_back(std::make_unique<TRPBarsCode39>(nullptr));
  encoders.push_back(std::make_unique<TRPBarsCode128>(nullptr));
  encoders.push_back(std::make_unique<TRPBarsUPC>(nullptr));
  encoders.push_back(std::make_unique<TRPBarsEAN>(nullptr));
  for (auto& bars : encoders) {
    SCOPED_TRACE(bars->ClassName());
    try {
      bars->PrintBars();
      ADD_FAILURE() << "no exception";
    } catch (const EReportPrinter& e) {
      EXPECT_EQ(e.Message(), "[TBaseReport object not defined.  Printing Aborted.]");
    }
    // The text-drawing event alone redirects: nothing is drawn, nothing raised.
    bars->OnDrawText = [](TObject*) {};
    EXPECT_NO_THROW(bars->PrintBars());
    EXPECT_TRUE(bars->Redirected());
  }
}

TEST(RpBars, RedirectedEncoderLeavesTheReportAlone)
{
  TBarsReport report;
  InRun(report, [&] {
    TRPBarsUPC bars(&report);
    bars.SetText("03600029145");
    double size = report.FontSize();
    std::vector<TRect4> rects = Redirect(bars);
    EXPECT_EQ(rects.size(), 30u);
    EXPECT_TRUE(report.Rects.empty());
    EXPECT_TRUE(report.Texts.empty());
    EXPECT_EQ(report.FontSize(), size);
  });
}

// ---- Readable text --------------------------------------------------------------------------------

TEST(RpBars, ReadableTextBesideTheBars)
{
  // Code 39 "AB", bar width 0.01, wide factor 3: width (15 x 4 + 3) x 0.01 = 0.63. Anchor 1, top 2.
  // Each byte of text measures 0.05 inch.
  struct Case {
    TBarCodeRotation rotation;
    TPrintJustify justify;
    bool printTop;
    const char* kind;
    double x, y;  // page point of the call
  };
  TBarsReport probe;
  double lineHeight = 0, descent = 0;
  InRun(probe, [&] {
    probe.ResetLineHeight();
    lineHeight = probe.GetLineHeight();
    descent = probe.GetDescentHeight();
  });
  ASSERT_GT(descent, 0.0);
  const double w = 0.63, tw = 0.1, lh = lineHeight, d = descent;
  const Case cases[] = {
      {Rot0, pjCenter, false, "Center", 1.0 + w / 2, 2.5 + lh - d},
      {Rot0, pjRight, false, "Right", 1.0 + w, 2.5 + lh - d},
      {Rot0, pjLeft, true, "Left", 1.0, 2.0 + lh - d},
      // Rotated codes start the text by its width; the page X is across, Y along.
      {Rot90, pjLeft, false, "Left", 2.5 + lh - d, 1.0},
      {Rot90, pjCenter, false, "Left", 2.5 + lh - d, 1.0 - w / 2 + tw / 2},
      {Rot180, pjRight, false, "Left", 1.0 - w + tw, 1.5 - lh + d},
      {Rot270, pjCenter, true, "Left", 2.0 - lh + d, 1.0 + w / 2 - tw / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.rotation) << " " << int(c.justify) << " " << c.printTop);
    TBarsReport report;
    report.ByteWidth = 0.05;
    InRun(report, [&] {
      report.SetFontRotation(0);
      TRPBarsCode39 bars(&report);
      bars.SetText("AB");
      bars.SetLeft(1.0);
      bars.SetTop(2.0);
      bars.SetBarCodeRotation(c.rotation);
      bars.SetTextJustify(c.justify);
      bars.SetPrintTop(c.printTop);
      bars.PrintBars();
      ASSERT_EQ(report.Texts.size(), 1u);
      const TTextOut& t = report.Texts[0];
      EXPECT_EQ(t.Text, "AB");
      EXPECT_EQ(t.Kind, c.kind);
      EXPECT_NEAR(t.X, c.x, 1e-9);
      EXPECT_NEAR(t.Y, c.y, 1e-9);
      EXPECT_EQ(t.Rotation, 90 * int(c.rotation));
      EXPECT_EQ(report.FontRotation(), 0);
      // With the readable line above, the bars start below it.
      double barTop = c.printTop ? 2.0 + (c.rotation == Rot0 ? lh : -lh) : 2.0;
      ASSERT_FALSE(report.Rects.empty());
      const TBarRect& first = report.Rects.front();
      EXPECT_NEAR(c.rotation == Rot0 || c.rotation == Rot180 ? first.Y1 : first.X1, barTop, 1e-9);
    });
  }
}

TEST(RpBars, ReadableTextLeavesOutFunctionCharactersAndAddsTheCheck)
{
  TBarsReport report;
  InRun(report, [&] {
    TRPBarsCode128 code128(&report);
    code128.SetText(std::string("A\xF1" "B", 3));
    code128.PrintBars();
    code128.SetPrintChecksum(true);
    // Values 33, 102, 34: check (103 + 33 + 204 + 102) mod 103 = 30, the character 30.
    code128.PrintBars();
    TRPBars2of5 twoOfFive(&report);
    twoOfFive.SetText("123");
    twoOfFive.SetUseChecksum(true);
    twoOfFive.SetPrintChecksum(true);
    twoOfFive.PrintBars();
    TRPBarsCode39 code39(&report);
    code39.SetExtended(true);
    code39.SetText("ab");
    code39.PrintBars();
    ASSERT_EQ(report.Texts.size(), 4u);
    EXPECT_EQ(report.Texts[0].Text, "AB");
    EXPECT_EQ(report.Texts[1].Text, std::string("AB\x1E", 3));
    // 123: 3 x (3 + 1) + 2 = 14, check 6; the leading zero of the bars is not shown.
    EXPECT_EQ(report.Texts[2].Text, "1236");
    EXPECT_EQ(report.Texts[3].Text, "ab");
  });
}

TEST(RpBars, UpcDigitsAroundAndUnderTheBars)
{
  TBarsReport report;
  report.ByteWidth = 0.05;
  InRun(report, [&] {
    TRPBarsUPC bars(&report);
    bars.SetText("03600029145");
    bars.SetLeft(1.0);
    bars.SetTop(2.0);
    double size = report.FontSize();
    bars.PrintBars();
    // Set back through the canvas, so to whole device pixels.
    EXPECT_NEAR(report.FontSize(), size, 0.1);
    ASSERT_EQ(report.Texts.size(), 4u);
    const std::vector<TTextOut>& t = report.Texts;
    EXPECT_EQ(t[0].Kind + " " + t[0].Text, "Right 0");
    EXPECT_NEAR(t[0].X, 1.0 - 0.02, 1e-9);
    EXPECT_EQ(t[1].Kind + " " + t[1].Text, "Center 36000");
    EXPECT_NEAR(t[1].X, 1.24, 1e-9);
    EXPECT_EQ(t[2].Kind + " " + t[2].Text, "Center 29145");
    EXPECT_NEAR(t[2].X, 1.71, 1e-9);
    EXPECT_EQ(t[3].Kind + " " + t[3].Text, "Left 2");
    EXPECT_NEAR(t[3].X, 1.95 + 0.02, 1e-9);
    // The digits fit at the starting size, so they print at nine tenths of it; the outer two at
    // two thirds of that.
    double digitsSize = t[1].Size;
    EXPECT_NEAR(digitsSize, 0.9 * size, 0.15);
    EXPECT_NEAR(t[0].Size, digitsSize * 2 / 3, 0.15);
    EXPECT_NEAR(t[3].Size, digitsSize * 2 / 3, 0.15);
    // Guard bars are full length; data bars stop half a digit line (size / 60 inch) short, where
    // the digits' line starts.
    double line = digitsSize / 60.0;
    ASSERT_EQ(report.Rects.size(), 30u);
    for (size_t i = 0; i < report.Rects.size(); ++i) {
      bool guard = i < 2 || i == 14 || i == 15 || i >= 28;
      EXPECT_NEAR(report.Rects[i].Y2, guard ? 2.5 : 2.5 - line / 2, 1e-9) << i;
    }
    for (const TTextOut& text : t)
      EXPECT_NEAR(text.Y, t[1].Y, 1e-9);
    EXPECT_GT(t[1].Y, 2.5 - line / 2);
    EXPECT_LT(t[1].Y, 2.5 + line / 2);
  });
}

TEST(RpBars, EanDigitsAndRotatedGroups)
{
  TBarsReport report;
  report.ByteWidth = 0.005;
  InRun(report, [&] {
    TRPBarsEAN bars(&report);
    bars.SetText("400638133393");
    bars.SetLeft(1.0);
    bars.SetTop(2.0);
    bars.PrintBars();
    ASSERT_EQ(report.Texts.size(), 3u);
    EXPECT_EQ(report.Texts[0].Kind + " " + report.Texts[0].Text, "Right 4");
    EXPECT_NEAR(report.Texts[0].X, 0.98, 1e-9);
    EXPECT_NEAR(report.Texts[0].Size, report.Texts[1].Size, 1e-9);
    EXPECT_EQ(report.Texts[1].Kind + " " + report.Texts[1].Text, "Center 006381");
    EXPECT_NEAR(report.Texts[1].X, 1.24, 1e-9);
    EXPECT_EQ(report.Texts[2].Kind + " " + report.Texts[2].Text, "Center 333931");
    EXPECT_NEAR(report.Texts[2].X, 1.71, 1e-9);

    // Rotated by 90 degrees the code runs up the page from Y = 5; groups start at module 3 (50)
    // plus half of 42 modules less the width of six zeros (0.03): 0.225 and 0.695 up.
    report.Texts.clear();
    bars.SetBarCodeRotation(Rot90);
    bars.SetLeft(5.0);
    bars.PrintBars();
    ASSERT_EQ(report.Texts.size(), 3u);
    EXPECT_NEAR(report.Texts[0].Y, 5.0 + 0.02 + 0.005, 1e-9);
    EXPECT_NEAR(report.Texts[1].Y, 5.0 - 0.225, 1e-9);
    EXPECT_NEAR(report.Texts[2].Y, 5.0 - 0.695, 1e-9);
    double line = report.Texts[1].Size / 60.0;
    double bottom = 2.0 + bars.BarHeight() + line;
    for (const TTextOut& t : report.Texts) {
      EXPECT_EQ(t.Kind, "Left");
      EXPECT_EQ(t.Rotation, 90);
      EXPECT_NEAR(t.X, bottom - 2.0 / 3.0 * line, 1e-9);
    }
  });
}

}  // namespace
}  // namespace ampwise
