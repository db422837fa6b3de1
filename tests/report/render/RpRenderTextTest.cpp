// TRvRenderText: the character grid, line assembly, page separators and the output file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <unistd.h>

#include "RenderFixtures.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "platform/core/SaveFile.h"
#include "platform/core/TypInfo.h"
#include "report/render/RpRenderText.h"

namespace ampwise {
namespace {

using test::TSnapshotBuilder;

std::string ReadFile(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `draw` as one page on an exporter writing to memory and returns what it wrote.
std::string Page(const std::function<void(TRvRenderText&)>& draw, bool formFeed = true)
{
  TRvRenderText render(nullptr);
  render.FormFeed = formFeed;
  TMemoryStream out;
  render.SetOutputStream(&out);
  draw(render);
  render.PageEnd();
  return std::string(out.Bytes());
}

TEST(RenderText, DefaultsAndRegistration)
{
  TRvRenderText render(nullptr);
  EXPECT_EQ(render.DisplayName(), "Plain Text (TXT)");
  EXPECT_EQ(render.FileExtension(), "*.txt");
  EXPECT_EQ(BuildRenderFilter(), "Plain Text (TXT)|*.txt");
  TClass cls = render.ClassType();
  for (const char* name : {"TopBorder", "LeftBorder", "CPI", "LPI", "FormFeed", "Active", "DisplayName"})
    EXPECT_NE(cls->FindProperty(name), nullptr) << name;
  EXPECT_EQ(GetFloatProp(&render, cls->FindProperty("CPI")), 10);
  EXPECT_EQ(GetFloatProp(&render, cls->FindProperty("LPI")), 6);
  EXPECT_EQ(GetOrdProp(&render, cls->FindProperty("FormFeed")), 1);
}

TEST(RenderText, GridPositions)
{
  struct Case {
    const char* name;
    std::function<void(TRvRenderText&)> draw;
    std::string expected;
  } cases[] = {
      {"1 in, 1 in", [](TRvRenderText& r) { r.LeftText("a", 1, 1); }, std::string(5, '\n') + std::string(9, ' ') + "a"},
      {"1.05 in", [](TRvRenderText& r) { r.LeftText("a", 1.05, 1.0 / 6); }, std::string(10, ' ') + "a"},
      // Both land in column 1 of the grid: the second follows the first, which it touches on paper.
      {"0 and 0.1 in", [](TRvRenderText& r) { r.LeftText("a", 0, 0); r.LeftText("b", 0.1, 0); }, "ab"},
      {"blanks between", [](TRvRenderText& r) { r.LeftText("c", 1.0, 0); r.LeftText("ab", 0.5, 0); }, "    ab   c"},
      // A text never overprints another: it is moved behind it, a blank between.
      {"no overprint", [](TRvRenderText& r) { r.LeftText("abcde", 0.3, 0); r.LeftText("X", 0.3, 0); }, "  abcde X"},
      {"control characters", [](TRvRenderText& r) { r.LeftText("a\rb\nc\fd", 0, 0); }, "a b c d"},
      {"right-aligned", [](TRvRenderText& r) { r.RightText("xyz", 2, 0); }, std::string(16, ' ') + "xyz"},
      {"centred", [](TRvRenderText& r) { r.CenterText("\1B1\4ab", 1, 0); }, std::string(8, ' ') + "ab"},
      {"column 300", [](TRvRenderText& r) { r.LeftText("far", 30, 0); }, std::string(299, ' ') + "far"},
      {"borders", [](TRvRenderText& r) { r.LeftBorder = 1; r.TopBorder = 1; r.LeftText("a", 1.2, 1.0); }, " a"},
      {"not finite", [](TRvRenderText& r) {
         r.LeftText("nan", std::nan(""), 0);
         r.LeftText("inf", 0, std::numeric_limits<double>::infinity());
       }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected;
    // Lines end with CR LF; the page with a form feed.
    std::string body = c.expected;
    std::string lines;
    size_t start = 0;
    while (!body.empty()) {
      size_t nl = body.find('\n', start);
      lines += body.substr(start, nl == std::string::npos ? std::string::npos : nl - start) + "\r\n";
      if (nl == std::string::npos)
        break;
      start = nl + 1;
    }
    EXPECT_EQ(Page(c.draw), lines + "\f");
  }
  EXPECT_EQ(Page([](TRvRenderText& r) {}), "\f") << "a page without texts is only the form feed";
  EXPECT_EQ(Page([](TRvRenderText& r) { r.LeftText("a", 0, 0); }, false), "a\r\n");

  // A far line is limited to 4096 lines.
  std::string far = Page([](TRvRenderText& r) { r.LeftText("deep", 0, 1e30); });
  EXPECT_EQ(far.size(), 4095 * 2 + 6 + 1u);
  EXPECT_EQ(far.substr(far.size() - 7), "deep\r\n\f");
}

TEST(RenderText, BlockTextSpreadsWords)
{
  // Two words over 2 inches at 10 CPI: the second ends in column 20.
  EXPECT_EQ(Page([](TRvRenderText& r) { r.BlockText("ab cd", 0.1, 0, 2); }), "ab" + std::string(16, ' ') + "cd\r\n\f");
  // A single word or amount is never spread: it stands whole where the block starts, its leading
  // blanks included.
  EXPECT_EQ(Page([](TRvRenderText& r) { r.BlockText("abc", 0.1, 0, 1.1); }), "abc\r\n\f");
  EXPECT_EQ(Page([](TRvRenderText& r) { r.BlockText("    534.00", 0.1, 0, 2); }), "    534.00\r\n\f");
  {
    TLocaleGuard japanese("ja_JP");
    // Written in UTF-8.
    EXPECT_EQ(Page([](TRvRenderText& r) { r.BlockText("\x82\xA0\x82\xA0", 0.1, 0, 0.5); }), "\xE3\x81\x82\xE3\x81\x82\r\n\f");
  }
  // A width that is not finite spreads nothing, and the words keep their blank.
  EXPECT_EQ(Page([](TRvRenderText& r) { r.BlockText("a b", 0.1, 0, std::nan("")); }), "a b\r\n\f");
}

TEST(RenderText, BlockTextKeepsABlankBetweenWords)
{
  // Proportional text is usually wider in characters than its block: 29 characters over 2 inches
  // at 10 CPI.
  EXPECT_EQ(Page([](TRvRenderText& r) { r.BlockText("These terms  apply to every", 0.1, 0, 2); }),
            "These terms apply to every\r\n\f");
}

// Plays a one-page snapshot of the records `draw` writes into the exporter and returns the text.
std::string Played(const std::function<void(TSnapshotBuilder&)>& draw)
{
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  draw(b);
  b.EndPage();
  TMemoryStream in;
  in.WriteString(b.Bytes());
  in.SetPosition(0);
  TRvRenderText render(nullptr);
  TMemoryStream out;
  render.SetOutputStream(&out);
  render.RenderStream(&in);
  return std::string(out.Bytes());
}

TEST(RenderText, FormattedTextLandsAsTheSameTextWithoutRuns)
{
  const std::string formatted = "\1B1\4within\1B0\2I1\4 30 days \1I0\4of the invoice\1P1\4 2\1P0\4";
  const std::string plain = "within 30 days of the invoice 2";
  for (uint8_t code : {ndrLeftText, ndrCenterText, ndrRightText, ndrBlockText}) {
    SCOPED_TRACE(static_cast<int>(code));
    auto text = [code](const std::string& t) {
      return [code, t](TSnapshotBuilder& b) {
        if (code == ndrBlockText) {
          b.E().Byte(ndrBlockText);
          b.E().Single(1);
          b.Str(t);
          b.E().Single(0.5);
          b.E().Single(4);
        } else {
          b.Text(code, t, 4.25, 1);
        }
      };
    };
    const std::string expected = Played(text(plain));
    EXPECT_EQ(Played(text(formatted)), expected);
    EXPECT_EQ(expected.find('\r'), expected.find("\r\n")) << "no bare carriage return";
  }
}

// Counts characters, not bytes, of UTF-8 text.
size_t Columns(std::string_view utf8)
{
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::vector<std::string> SplitLines(const std::string& page)
{
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = page.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(page.substr(start, end - start));
  return lines;
}

// A calculation sheet as the application prints it: calculations in Courier New 10 (12 characters
// per inch) up to the "=" column at 5.1 in, a long calculation wrapped onto a second printed line,
// amounts padded to 15 characters at 6.75 in, headings in Arial, lines 0.2 in apart.
TEST(RenderText, CalculationSheetKeepsItsColumns)
{
  TPrinterBackendGuard guard(std::make_unique<TRecordingPrinterBackend>());
  FreeGlobalDevice();
  TLocaleGuard locale("en_US");
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"2 Nights x 4 Persons x 140 EUR", "1,120.00"},
      {std::string(44, 'w') + " 1", "1.00"},  // 46 characters
      {std::string(45, 'w') + " 2", "2.00"},  // 47 characters
      // The column's 54 characters, and the wrapped rest: no "=" of its own.
      {"Fr\xFChst\xFC" "ck 2 x 12.50 EUR for the two of us on the first", "25.00"},
      {"and the second day of the trip with the taxes included", ""},
      {"Taxi", "12.00"},
  };
  TMemoryStream stream;
  TRvNDRWriter writer(nullptr);
  writer.SetStreamMode(smUser);
  writer.SetStream(&stream);
  writer.OnPrint = [&](TObject*) {
    writer.SetFont("Arial", 10);
    writer.SetBold(true);
    writer.PrintXY(0.5, 0.8, "Calculation");
    writer.PrintXY(5.1, 0.8, "=/Sum");
    writer.GotoXY(0, 0.8);
    writer.PrintRight("Result", 8.0);
    writer.SetBold(false);
    double y = 1.0;
    for (const auto& [calculation, result] : rows) {
      writer.SetFont("Courier New", 10);
      writer.PrintXY(0.5, y, calculation);
      if (!result.empty()) {
        writer.PrintXY(5.1, y, "=");
        writer.PrintXY(6.75, y, std::string(15 - result.size(), ' ') + result);
      }
      y += 0.2;
    }
  };
  writer.Execute();
  FreeGlobalDevice();

  TRvRenderText text(nullptr);
  TMemoryStream out;
  text.SetOutputStream(&out);
  stream.SetPosition(0);
  TRPConverter(stream, text).Generate(0);
  const std::string exported(out.Bytes());
  for (size_t i = 0; i < exported.size(); ++i)
    ASSERT_FALSE(exported[i] == '\r' && exported[i + 1] != '\n') << "a bare carriage return at " << i;
  ASSERT_EQ(exported.back(), '\f');
  std::vector<std::string> lines = SplitLines(exported);
  while (!lines.empty() && lines.front().empty())
    lines.erase(lines.begin());
  // One text line per printed line: the heading, then the rows, with no empty line between them.
  ASSERT_EQ(lines.size(), rows.size() + 1) << exported;
  const size_t mark = Columns(lines[0].substr(0, lines[0].find("=/Sum")));
  const size_t resultEnd = Columns(lines[0]);
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& line = lines[i + 1];
    SCOPED_TRACE(line);
    const std::string calculation = AnsiToUtf8(rows[i].first);
    const size_t at = line.find(calculation);
    ASSERT_NE(at, std::string::npos) << "the whole calculation, in UTF-8";
    const size_t end = Columns(line.substr(0, at + calculation.size()));
    EXPECT_LT(end, mark) << "the calculation ends before the \"=\" column, a blank between";
    if (rows[i].second.empty()) {
      EXPECT_EQ(line.find_first_not_of(' ', at + calculation.size()), std::string::npos);
      continue;
    }
    EXPECT_EQ(Columns(line.substr(0, line.find('='))), mark) << "\"=\" stands under \"=/Sum\"";
    EXPECT_EQ(Columns(line), resultEnd) << "the amounts end where \"Result\" does";
  }
  EXPECT_NE(exported.find("Fr\xC3\xBChst\xC3\xBC" "ck"), std::string::npos);
}

// A two-page snapshot: texts of every alignment and a block text, a text in a formatting run.
std::string TwoPageSnapshot()
{
  TSnapshotBuilder b;
  b.FileHeader(2);
  b.Page(1);
  b.Text(ndrCenterText, "Report", 4.25, 0.5);
  b.Left("Left", 0.5, 1.0);
  b.Text(ndrRightText, "Right", 8.0, 1.0);
  b.E().Byte(ndrBlockText);
  b.E().Single(1.5);
  b.Str("spread over the line");
  b.E().Single(0.5);
  b.E().Single(7.5);
  b.EndPage();
  b.Page(2);
  b.Left("Page " + std::string(NDRMacroPrefix) + "11 of " + std::string(NDRMacroPrefix) + "10", 0.5, 0.5);
  b.Left("\1B1\4bold", 0.5, 1.0);
  b.EndPage();
  return b.Bytes();
}

class RenderTextFile : public ::testing::Test {
protected:
  void SetUp() override
  {
    FDir = std::filesystem::temp_directory_path() / ("rep4_text_" + std::to_string(::getpid()));
    std::filesystem::create_directories(FDir);
    FSnapshot.WriteString(TwoPageSnapshot());
    FSnapshot.SetPosition(0);
  }
  void TearDown() override
  {
    SetSaveFaultHook({});
    std::filesystem::remove_all(FDir);
  }
  std::filesystem::path FDir;
  TMemoryStream FSnapshot;
};

TEST_F(RenderTextFile, TwoPagesByteForByte)
{
  TRvRenderText render(nullptr);
  render.RenderToFile(&FSnapshot, (FDir / "out").string());
  EXPECT_FALSE(std::filesystem::exists(FDir / "out"));
  std::string expected = ReadFile(std::filesystem::path(AMPWISE_SOURCE_DIR) / "tests/report/render/TwoPages.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadFile(FDir / "out.txt"), expected);

  // A name with a "." keeps it; the same rendering through the input stream.
  FSnapshot.SetPosition(0);
  render.RenderToFile(&FSnapshot, (FDir / "named.text").string());
  EXPECT_EQ(ReadFile(FDir / "named.text"), expected);

  // Only the file's own name counts: a "." in a folder's name still gets the extension.
  std::filesystem::create_directory(FDir / "j.doe");
  FSnapshot.SetPosition(0);
  render.RenderToFile(&FSnapshot, (FDir / "j.doe" / "out").string());
  EXPECT_EQ(ReadFile(FDir / "j.doe" / "out.txt"), expected);
}

TEST_F(RenderTextFile, FailedWriteKeepsTheOldFile)
{
  const auto path = FDir / "out.txt";
  {
    std::ofstream old(path, std::ios::binary);
    old << "old contents";
  }
  SetSaveFaultHook([](TSaveStep step) { return step == TSaveStep::Write ? 28 : 0; });  // ENOSPC
  TRvRenderText render(nullptr);
  EXPECT_THROW(render.RenderToFile(&FSnapshot, (FDir / "out").string()), EStreamError);
  SetSaveFaultHook({});
  EXPECT_TRUE(render.RenderFailed);
  EXPECT_EQ(ReadFile(path), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir), std::filesystem::directory_iterator()), 1)
      << "no temporary file is left";

  // A damaged snapshot leaves it whole too.
  TMemoryStream damaged;
  damaged.WriteString(TwoPageSnapshot().substr(0, 120));
  damaged.SetPosition(0);
  EXPECT_THROW(render.RenderToFile(&damaged, path.string()), EReadError);
  EXPECT_EQ(ReadFile(path), "old contents");
}

}  // namespace
}  // namespace ampwise
