// The exports of a report as invoices and lists hold it, opened by real readers: the HTML pages
// measured in Chromium, the RTF document converted to PDF by LibreOffice and read with pdftotext,
// and the plain text. Every word must be where the snapshot puts it. Each check is its own CTest
// entry with its own time limit; a reader that is missing skips the check outside CI only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/CodePage.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "report/render/RpRenderHTML.h"
#include "report/render/RpRenderRTF.h"
#include "report/render/RpRenderText.h"

namespace ampwise {
namespace {

constexpr int Pages = 3;

// The test report: on every page a centred title and a right-aligned page number, texts aligned by
// blanks in a fixed-pitch font, a table of boxed and shaded rows with right-aligned amounts under
// a header of white labels, a total framed with a clear brush, a paragraph of bold, italic and
// bold-italic runs, block-justified lines, accented letters and signs, sub- and superscript, and
// lines of three pen widths.
std::string TestReport()
{
  TPrinterBackendGuard guard(std::make_unique<TRecordingPrinterBackend>());
  FreeGlobalDevice();
  TMemoryStream stream;
  TRvNDRWriter writer(nullptr);
  writer.SetTitle("Invoice");
  writer.SetStreamMode(smUser);
  writer.SetStream(&stream);
  writer.OnPrint = [&](TObject*) {
    for (int page = 1; page <= Pages; ++page) {
      if (page > 1)
        writer.NewPage();
      AnsiString number, total;
      writer.Macro(11, number);
      writer.Macro(10, total);
      writer.SetPen(clBlack, psSolid, -1, pmCopy);
      writer.SetBrush(clWhite, bsSolid, nullptr);

      writer.SetFont("Arial", 18);
      writer.SetBold(true);
      writer.GotoXY(0, 0.8);
      writer.PrintCenter("Invoice 2024-031" + IntToStr(page), 4.25);
      writer.SetBold(false);
      writer.SetFont("Arial", 9);
      writer.PrintRight("Page " + number + " of " + total, 8.0);

      writer.SetFont("Courier New", 10);
      writer.PrintXY(0.5, 1.4, "Date:        15/03/2024");
      writer.PrintXY(0.5, 1.6, "Customer:    M\xFCller & S\xF6hne");

      // The table: a header of white labels on a dark band, then shaded and plain rows.
      writer.SetFont("Arial", 10);
      const char* const items[] = {"Consulting services", "Travel expenses", "Licence fee"};
      const char* const quantities[] = {"12", "3", "1"};
      const char* const amounts[] = {"1,234.50", "86.40", "2,500.00"};
      for (int row = 0; row < 4; ++row) {
        const double top = 2.0 + row * 0.25;
        writer.SetBrush(row == 0 ? TColor(0x402000) : row % 2 ? TColor(0xE0E0E0) : clWhite, bsSolid, nullptr);
        writer.Rectangle(0.5, top, 8.0, top + 0.25);
        writer.SetFontColor(row == 0 ? clWhite : clBlack);
        writer.SetBold(row == 0);
        const double baseline = top + 0.18;
        writer.PrintXY(0.6, baseline, row == 0 ? AnsiString("Description") : AnsiString(items[row - 1]));
        writer.GotoXY(0, baseline);
        writer.PrintRight(row == 0 ? AnsiString("Qty") : AnsiString(quantities[row - 1]), 5.0);
        writer.PrintRight(row == 0 ? AnsiString("Amount") : AnsiString(amounts[row - 1]) + " \x80", 7.9);
      }
      writer.SetFontColor(clBlack);
      writer.SetBold(false);

      // A total boxed by a frame drawn after it with a clear brush.
      writer.PrintXY(5.0, 3.3, "Total due: \x80 3,820.90");
      writer.SetBrush(clWhite, bsClear, nullptr);
      writer.SetPen(clBlack, psSolid, -3, pmCopy);
      writer.Rectangle(4.9, 3.12, 7.95, 3.38);
      writer.SetPen(clBlack, psSolid, -1, pmCopy);

      // A paragraph with runs.
      writer.PrintXY(0.5, 3.8, "\1B1\4Payment\1B0\4 is due \1I1\4within 30 days\1I0\4 of the \1B1\2I1\4invoice date\1B0\2I0\4 "
                               "by bank transfer.");
      writer.PrintXY(0.5, 4.0, "Please quote the \1B1\4invoice number\1B0\4 with \1I1\4every\1I0\4 payment.");

      // Block-justified lines.
      writer.GotoXY(0, 4.5);
      writer.PrintBlock("These terms apply to every delivery made under this contract unless agreed.", 0.5, 7.0);
      writer.GotoXY(0, 4.7);
      writer.PrintBlock("Goods remain our property until paid in full.", 0.5, 7.0);

      // Accented letters and signs, sub- and superscript.
      writer.PrintXY(0.5, 5.2, "Gr\xFC\xDF\x65 aus K\xF6ln, \xA9 2024 Ampwise");
      writer.PrintXY(0.5, 5.5, "Water H\1S1\4" "2\1S0\4O, area 12 m\1P1\4" "2\1P0\4");

      // Lines of three pen widths.
      int width = -1;
      for (double y : {6.0, 6.2, 6.4}) {
        writer.SetPen(clBlack, psSolid, width, pmCopy);
        writer.MoveTo(0.5, y);
        writer.LineTo(8.0, y);
        width *= 3;
      }
    }
  };
  writer.Execute();
  FreeGlobalDevice();
  return std::string(stream.Bytes());
}

// A word where the snapshot puts it: its page, baseline and horizontal extent (inches), and
// whether the text it belongs to ends at its right edge.
struct TWord {
  int Page = 0;
  std::string Text;  // UTF-8
  double Baseline = 0;
  double Left = 0;
  double Right = 0;
  bool RightAligned = false;
  std::string Font;
  int Drawn = 0;  // the text it belongs to, counted in the order drawn
};

// Plays the snapshot and records the words of every text with their places, measured with the
// snapshot reader as every exporter measures.
class TWordLayout : public TRPRenderStream {
public:
  TWordLayout() : TRPRenderStream(nullptr) {}
  std::vector<TWord> Words;

  void LeftText(const AnsiString& text, double x, double y) override { Add(text, x, y, false); }
  void RightText(const AnsiString& text, double x, double y) override
  {
    Add(text, x - Converter->TextWidth(text), y, true);
  }
  void CenterText(const AnsiString& text, double x, double y) override
  {
    Add(text, x - Converter->TextWidth(text) / 2, y, false);
  }
  void BlockText(const AnsiString& text, double x, double y, double width) override
  {
    ++FDrawn;
    FInBlock = true;
    BlockWords(text, x, y, width);
    FInBlock = false;
  }

private:
  void BlockWords(const AnsiString& text, double x, double y, double width)
  {
    AnsiString rest = text;
    const int n = CountInnerSpaces(rest);
    // A single word or amount is drawn whole where the block starts.
    if (n == 0) {
      LeftText(rest, x, y);
      return;
    }
    const double blank = (width - Converter->TextWidth(rest)) / n + Converter->TextWidth(" ");
    AnsiString word;
    GetNextWord(rest, word);
    LeftText(word, x, y);
    AdvancePos(x, y, Converter->TextWidth(word));
    while (!rest.empty()) {
      AnsiString spaces;
      GetLeadingSpaces(rest, spaces);
      GetNextWord(rest, word);
      AdvanceRightText(x, y, Converter->TextWidth(word) + static_cast<double>(spaces.size()) * blank, word);
    }
  }

  void Add(const AnsiString& text, double left, double y, bool rightAligned)
  {
    if (!FInBlock)
      ++FDrawn;
    size_t at = 0;
    std::vector<TWord> words;
    while ((at = text.find_first_not_of(' ', at)) != AnsiString::npos) {
      const size_t end = std::min(text.find(' ', at), text.size());
      TWord w;
      w.Page = Converter->CurrentPage;
      w.Text = AnsiToUtf8(text.substr(at, end - at));
      w.Baseline = y;
      w.Left = left + Converter->TextWidth(text.substr(0, at));
      w.Right = left + Converter->TextWidth(text.substr(0, end));
      w.Font = Converter->FontRec.Name;
      w.Drawn = FDrawn;
      words.push_back(w);
      at = end;
    }
    if (rightAligned && !words.empty())
      words.back().RightAligned = true;
    Words.insert(Words.end(), words.begin(), words.end());
  }

  int FDrawn = 0;
  bool FInBlock = false;  // the words of a block text are one text
};

std::vector<TWord> ExpectedWords(const std::string& snapshot)
{
  TWordLayout layout;
  TMemoryStream in;
  in.WriteString(snapshot);
  in.SetPosition(0);
  TRPConverter(in, layout).Generate(0);
  return layout.Words;
}

// A word a reader shows: page, box (inches) and text.
struct TShown {
  int Page = 0;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::string Text;
};

struct TReaderOutput {
  int Pages = 0;
  std::vector<TShown> Words;
  std::vector<std::pair<bool, std::string>> Images;  // loaded, address
};

std::vector<std::string> Split(const std::string& line, char separator)
{
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, separator))
    parts.push_back(part);
  return parts;
}

// Runs a command; its standard output in `out`. Returns the exit status (-1 when it did not exit).
int RunReader(const std::string& command, std::string& out)
{
  out.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return -1;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string Tools = std::string(AMPWISE_SOURCE_DIR) + "/tests/tools/";

// Reads word_boxes.py's records.
TReaderOutput ParseBoxes(const std::string& text)
{
  TReaderOutput result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto f = Split(line, '\t');
    if (f.size() >= 4 && f[0] == "P")
      ++result.Pages;
    else if (f.size() >= 8 && f[0] == "W")
      result.Words.push_back({std::stoi(f[1]), std::stod(f[3]), std::stod(f[4]), std::stod(f[5]), std::stod(f[6]), f[7]});
    else if (f.size() >= 8 && f[0] == "I")
      result.Images.emplace_back(f[2] == "1", f[7]);
  }
  return result;
}

// The share of a face's height above its baseline, which places the baseline inside a word's box.
double AscentShare(const std::string& face)
{
  TFontSpec spec;
  spec.Name = face;
  const auto font = FontService().FontForHeight(spec, -2048);
  return static_cast<double>(font->Ascent()) / font->Height();
}

// Words that touch (a sub- or superscript and its neighbours, the pieces of a run split inside a
// word) are one word to a reader: joined on both sides before comparing.
template <class T, class Gap>
std::vector<T> JoinTouching(std::vector<T> words, Gap gap)
{
  std::vector<T> joined;
  for (T& w : words) {
    if (!joined.empty() && joined.back().Page == w.Page && gap(joined.back(), w)) {
      joined.back().Text += w.Text;
      joined.back().Right = w.Right;
      joined.back().RightAligned = w.RightAligned;
      continue;
    }
    joined.push_back(std::move(w));
  }
  return joined;
}

struct TShownWord : TShown {
  bool RightAligned = false;
};

// Every word of the report found on its page, on its line, at its place.
void CheckPositions(const std::vector<TWord>& expectedWords, const TReaderOutput& shown, double baselineTolerance)
{
  std::vector<TWord> ordered = expectedWords;
  std::stable_sort(ordered.begin(), ordered.end(), [](const TWord& a, const TWord& b) {
    return std::tie(a.Page, a.Baseline, a.Left) < std::tie(b.Page, b.Baseline, b.Left);
  });
  const auto expected = JoinTouching(ordered, [](const TWord& a, const TWord& b) {
    return std::abs(a.Baseline - b.Baseline) < 0.001 && b.Left - a.Right < 0.01;
  });
  std::vector<TShownWord> shownWords;
  for (const TShown& s : shown.Words)
    shownWords.push_back({s, false});
  std::stable_sort(shownWords.begin(), shownWords.end(), [](const TShownWord& a, const TShownWord& b) {
    return std::tie(a.Page, a.Bottom, a.Left) < std::tie(b.Page, b.Bottom, b.Left);
  });
  // Line by line: a word whose vertical centre lies inside the boxes of a line so far belongs to it
  // (so a sub- or superscript stays on its line); each line from left to right.
  std::vector<TShownWord> byCentre = shownWords;
  std::stable_sort(byCentre.begin(), byCentre.end(), [](const TShownWord& a, const TShownWord& b) {
    return std::make_pair(a.Page, a.Top + a.Bottom) < std::make_pair(b.Page, b.Top + b.Bottom);
  });
  std::vector<TShownWord> byLine;
  size_t lineStart = 0;
  double lineTop = 0, lineBottom = 0;
  for (const TShownWord& s : byCentre) {
    const double centre = (s.Top + s.Bottom) / 2;
    if (byLine.empty() || s.Page != byLine.back().Page || centre < lineTop || centre > lineBottom) {
      std::stable_sort(byLine.begin() + static_cast<std::ptrdiff_t>(lineStart), byLine.end(),
                       [](const TShownWord& a, const TShownWord& b) { return a.Left < b.Left; });
      lineStart = byLine.size();
      lineTop = s.Top;
      lineBottom = s.Bottom;
    }
    lineTop = std::min(lineTop, s.Top);
    lineBottom = std::max(lineBottom, s.Bottom);
    byLine.push_back(s);
  }
  std::stable_sort(byLine.begin() + static_cast<std::ptrdiff_t>(lineStart), byLine.end(),
                   [](const TShownWord& a, const TShownWord& b) { return a.Left < b.Left; });
  const auto joinedShown = JoinTouching(byLine, [](const TShownWord& a, const TShownWord& b) {
    return a.Bottom > b.Top && b.Bottom > a.Top && b.Left - a.Right < 0.02;
  });

  std::map<std::string, double> shares;
  for (const TWord& w : expected) {
    SCOPED_TRACE("page " + std::to_string(w.Page) + " \"" + w.Text + "\" at " + std::to_string(w.Left) + ", " +
                 std::to_string(w.Baseline));
    if (!shares.count(w.Font))
      shares[w.Font] = AscentShare(w.Font);
    const TShownWord* best = nullptr;
    double bestDistance = 1e9;
    for (const TShownWord& s : joinedShown) {
      if (s.Page != w.Page || s.Text != w.Text)
        continue;
      const double baseline = s.Top + (s.Bottom - s.Top) * shares[w.Font];
      const double distance = std::abs(baseline - w.Baseline) + std::abs(s.Left - w.Left);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = &s;
      }
    }
    if (!best) {
      ADD_FAILURE() << "not found";
      continue;
    }
    const double baseline = best->Top + (best->Bottom - best->Top) * shares[w.Font];
    EXPECT_NEAR(baseline, w.Baseline, baselineTolerance);
    if (w.RightAligned)
      EXPECT_NEAR(best->Right, w.Right, 0.1) << "right edge";
    else
      EXPECT_NEAR(best->Left, w.Left, 0.1) << "left edge";
  }
}

class Readers : public testing::Test {
protected:
  void SetUp() override
  {
    FDir = std::filesystem::temp_directory_path() / ("reader_checks_" + std::to_string(::getpid()) + "_" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    FSnapshot = TestReport();
    FExpected = ExpectedWords(FSnapshot);
    // The fuzz corpora keep a copy of this snapshot; set to a file name to write it again.
    if (const char* path = std::getenv("AMPWISE_TEST_REPORT_SNAPSHOT"))
      std::ofstream(path, std::ios::binary) << FSnapshot;
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  TMemoryStream& Snapshot()
  {
    FStream.Clear();
    FStream.WriteString(FSnapshot);
    FStream.SetPosition(0);
    return FStream;
  }

  std::filesystem::path FDir;
  std::string FSnapshot;
  std::vector<TWord> FExpected;
  TMemoryStream FStream;
};

// Skips outside CI when the tools report a missing reader (exit status 77); fails on other errors.
#define RUN_READER(command, out)                                                                                   \
  do {                                                                                                             \
    const int status_ = RunReader(command, out);                                                                         \
    if (status_ == 77)                                                                                             \
      GTEST_SKIP() << "a reader is not installed";                                                                 \
    ASSERT_EQ(status_, 0) << command;                                                                              \
  } while (false)

TEST_F(Readers, HTMLPositions)
{
  ASSERT_GT(FExpected.size(), 100u);
  // Exported with CacheDir empty, as the application leaves it, then moved to another folder.
  const std::filesystem::path first = FDir / "first";
  const std::filesystem::path moved = FDir / "moved";
  std::filesystem::create_directories(first);
  TRvRenderHTML html(nullptr);
  html.RenderToFile(&Snapshot(), (first / "invoice.html").string());
  std::filesystem::rename(first, moved);

  std::string command = "python3 " + Tools + "word_boxes.py html";
  for (int page = 1; page <= Pages; ++page)
    command += " '" + (moved / ("invoice" + std::to_string(page) + ".html")).string() + "'";
  EXPECT_FALSE(std::filesystem::exists(moved / ("invoice" + std::to_string(Pages + 1) + ".html")));
  std::string out;
  RUN_READER(command, out);
  const TReaderOutput shown = ParseBoxes(out);
  EXPECT_EQ(shown.Pages, Pages);
  CheckPositions(FExpected, shown, 0.05);
  // The boxes, rules and shading show from the moved folder: relative addresses, files beside.
  ASSERT_FALSE(shown.Images.empty());
  for (const auto& [loaded, address] : shown.Images) {
    EXPECT_TRUE(loaded) << address;
    EXPECT_EQ(address.find('/'), std::string::npos) << address;
  }
}

TEST_F(Readers, RTFPositions)
{
  TRvRenderRTF rtf(nullptr);
  rtf.RenderToFile(&Snapshot(), (FDir / "invoice.rtf").string());
  std::string out;
  RUN_READER(Tools + "office-convert.sh soffice pdf '" + FDir.string() + "' '" + (FDir / "invoice.rtf").string() + "'",
             out);
  RUN_READER("python3 " + Tools + "word_boxes.py pdf '" + (FDir / "invoice.pdf").string() + "'", out);
  const TReaderOutput shown = ParseBoxes(out);
  EXPECT_EQ(shown.Pages, Pages);
  CheckPositions(FExpected, shown, 0.05);
}

// Every printed line is one line of the text, its words in order with blanks between them, in
// UTF-8; a word that stands right of another on paper starts right of it in the text, on any line
// of the page (the text's columns are the page's); nothing is overprinted.
TEST_F(Readers, TextExport)
{
  TRvRenderText text(nullptr);
  TMemoryStream out;
  text.SetOutputStream(&out);
  TRPConverter(Snapshot(), text).Generate(0);
  const std::string exported(out.Bytes());
  const auto pages = Split(exported, '\f');
  ASSERT_EQ(std::count(exported.begin(), exported.end(), '\f'), Pages);
  for (size_t i = 0; i + 1 < exported.size(); ++i)
    ASSERT_FALSE(exported[i] == '\r' && exported[i + 1] != '\n') << "a bare carriage return at " << i;
  const auto columns = [](std::string_view utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };

  for (int page = 1; page <= Pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    // The printed lines: words whose baselines lie less than half a text line apart.
    std::vector<TWord> words;
    for (const TWord& w : FExpected)
      if (w.Page == page)
        words.push_back(w);
    std::stable_sort(words.begin(), words.end(), [](const TWord& a, const TWord& b) { return a.Baseline < b.Baseline; });
    std::vector<std::vector<TWord>> printed;
    double lineBaseline = 0;
    for (const TWord& w : words) {
      if (printed.empty() || w.Baseline - lineBaseline >= 0.5 / text.LPI) {
        printed.emplace_back();
        lineBaseline = w.Baseline;
      }
      printed.back().push_back(w);
    }
    std::vector<std::string> lines;
    for (const std::string& line : Split(pages[static_cast<size_t>(page - 1)], '\n')) {
      const std::string trimmed = line.substr(0, line.find_last_not_of(" \r") + 1);
      if (!trimmed.empty())
        lines.push_back(trimmed);
    }
    ASSERT_EQ(lines.size(), printed.size()) << "one line of text per printed line";

    struct TPlacedWord {
      TWord Word;
      size_t First = 0, End = 0;  // columns in the text
    };
    std::vector<TPlacedWord> placed;
    for (size_t k = 0; k < printed.size(); ++k) {
      std::vector<TWord>& line = printed[k];
      std::stable_sort(line.begin(), line.end(), [](const TWord& a, const TWord& b) { return a.Left < b.Left; });
      const auto joined = JoinTouching(line, [](const TWord& a, const TWord& b) { return b.Left - a.Right < 0.01; });
      size_t at = 0;
      for (size_t i = 0; i < joined.size(); ++i) {
        const std::string& word = joined[i].Text;
        const size_t found = lines[k].find(word, at);
        ASSERT_NE(found, std::string::npos) << "\"" << word << "\" in \"" << lines[k] << "\"";
        if (i > 0) {
          const std::string between = lines[k].substr(at, found - at);
          EXPECT_FALSE(between.empty()) << "no blank before \"" << word << "\" in \"" << lines[k] << "\"";
          EXPECT_EQ(between.find_first_not_of(' '), std::string::npos) << "\"" << word << "\" in \"" << lines[k] << "\"";
        }
        at = found + word.size();
        placed.push_back({joined[i], columns(lines[k].substr(0, found)), columns(lines[k].substr(0, at))});
      }
    }
    // Each text as drawn: its extent on paper and in the text. Proportional texts differ in how many
    // characters an inch holds, so the columns are kept text by text, not word by word.
    struct TDrawnText {
      std::string Text;
      double Left = 1e9, Right = -1e9;
      size_t First = SIZE_MAX, End = 0;
    };
    std::map<int, TDrawnText> drawn;
    for (const TPlacedWord& p : placed) {
      TDrawnText& t = drawn[p.Word.Drawn];
      t.Text += (t.Text.empty() ? "" : " ") + p.Word.Text;
      t.Left = std::min(t.Left, p.Word.Left);
      t.Right = std::max(t.Right, p.Word.Right);
      t.First = std::min(t.First, p.First);
      t.End = std::max(t.End, p.End);
    }
    for (const auto& [i, a] : drawn)
      for (const auto& [j, b] : drawn)
        if (b.Left >= a.Right + 0.02)
          EXPECT_LE(a.End, b.First) << "\"" << a.Text << "\" reaches into the column of \"" << b.Text << "\"";
  }
}

}  // namespace
}  // namespace ampwise
