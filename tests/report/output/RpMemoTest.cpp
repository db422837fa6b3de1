// TMemoBuf: wrapping, formatted runs across lines, justification and indents, printing in portions,
// measuring, editing and searching, and TBaseReport::PrintMemo.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Locale.h"
#include "platform/core/Streams.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpBaseTestReport.h"
#include "report/output/RpMemo.h"

namespace ampwise {
namespace {

using test::TTestReport;
using Drawn = std::vector<std::string>;

// Every plain byte measures 0.125 inch (75 pixels at the render device's 600 per inch), twice that
// in bold, so wrapping is exact and a run's font shows in the measure. Records each text primitive
// as "Kind text@x" (x in inches), with the baseline it was drawn on.
class TMemoReport : public TTestReport {
public:
  std::vector<std::string> Texts;
  std::vector<double> Baselines;
  int Hooks = 0;

  void GetTextExtent(std::string_view text, TSize& size) override
  {
    size.cx = static_cast<int>(text.size()) * (Bold() ? 150 : 75);
    size.cy = 10;
  }
  void NewLineHook() override { ++Hooks; }
  void DrawTextLeft(const AnsiString& text, double x) override { Record("Left", text, x, 0); }
  void DrawTextCenter(const AnsiString& text, double x) override { Record("Center", text, x, 0); }
  void DrawTextRight(const AnsiString& text, double x) override { Record("Right", text, x, 0); }
  void DrawTextBlock(const AnsiString& text, double x, double width) override { Record("Block", text, x, width); }

  Drawn Take()
  {
    Drawn out;
    out.swap(Texts);
    Baselines.clear();
    return out;
  }

private:
  void Record(const char* kind, const AnsiString& text, double x, double width)
  {
    TFormatSettings point;
    point.DecimalSeparator = '.';
    std::string entry = std::string(kind) + " " + Visible(text) + "@" + FormatFloat("0.###", x, point);
    if (width > 0)
      entry += "/" + FormatFloat("0.###", width, point);
    Texts.push_back(entry);
    Baselines.push_back(GetYPos());
  }

  // The run bytes as <, | and > so that expectations read.
  static std::string Visible(const AnsiString& text)
  {
    std::string out;
    for (char c : text)
      out += c == RPTFPrefix ? '<' : c == RPTFSeparator ? '|' : c == RPTFSuffix ? '>' : c;
    return out;
  }
};

std::string Runs(std::string text)
{
  for (char& c : text)
    c = c == '<' ? RPTFPrefix : c == '|' ? RPTFSeparator : c == '>' ? RPTFSuffix : c;
  return text;
}

void InRun(TTestReport& report, const std::function<void()>& body)
{
  report.OnPrint = [&](TObject*) { body(); };
  report.Execute();
}

// A memo on `report` over the column from 1 inch to 1 + width inches.
void Attach(TMemoBuf& memo, TBaseReport& report, double width)
{
  memo.SetBaseReport(&report);
  memo.SetPrintStart(1.0);
  memo.SetPrintEnd(1.0 + width);
}

// Every remaining line, "#" marking a paragraph's end.
std::vector<std::string> Lines(TMemoBuf& memo)
{
  std::vector<std::string> out;
  while (!memo.IsEmpty()) {
    bool paragraphEnd = false;
    AnsiString line;
    memo.GetNextLine(paragraphEnd, line);
    out.push_back(line + (paragraphEnd ? "#" : ""));
    if (out.size() > 100)
      break;
  }
  return out;
}

TEST(RpMemo, WrapsWordsAndParagraphs)
{
  TMemoReport report;
  InRun(report, [&] {
    struct Case {
      const char* text;
      double width;  // inches: 0.5 holds 4 bytes
      bool keepIndent;
      std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one two", 0.5, false, {"one", "two#"}},
        {"one two", 1.0, false, {"one two#"}},
        {"  ab cd ef", 0.5, false, {"  ab", "cd", "ef#"}},  // a paragraph keeps its leading blanks
        {"ab  cd", 0.5, false, {"ab", "cd#"}},
        {"ab  cd", 0.5, true, {"ab", "  cd#"}},
        {"ab    cd", 0.5, true, {"ab", "cd"}},  // too wide with them: cut, the blanks dropped
        {"ab\r\ncd\ref\ngh", 1.0, false, {"ab#", "cd#", "ef#", "gh#"}},
        {"ab\r\n\r\ncd", 1.0, false, {"ab#", "#", "cd#"}},
        {"abcdefghij", 0.5, false, {"abcd", "efgh", "ij#"}},
        {"x abcdefghij", 0.5, false, {"x", "abcd", "efgh", "ij#"}},
        {"a\tb", 1.0, false, {"a\tb#"}},
        {"a\tb", 0.5, false, {"a", "b#"}},  // a tab jumps to 0.5 inch
        {"abc", 0.05, false, {"a", "b", "c"}},  // not even one character fits
    };
    for (const Case& c : cases) {
      TMemoBuf memo;
      Attach(memo, report, c.width);
      memo.SetKeepIndent(c.keepIndent);
      memo.SetText(c.text);
      EXPECT_EQ(memo.GetLineCount(), static_cast<int>(c.expected.size())) << c.text;
      EXPECT_EQ(Lines(memo), c.expected) << c.text;
    }
  });
}

TEST(RpMemo, StoresRunsApartFromTheText)
{
  struct Case {
    std::string text;
    std::string plain;
    std::vector<std::pair<int, std::string>> codes;
  };
  const Case cases[] = {
      {"plain", "plain", {}},
      {"<B1>ab<I1><U1>cd", "abcd", {{0, "<B1>"}, {2, "<I1><U1>"}}},
      {"ab<B1>cd<B0>", "abcd", {{2, "<B1>"}, {4, "<B0>"}}},  // a final run applies past the text
      {"ab<B1", "ab", {{2, "<B1>"}}},
      {"<R>", "", {{0, "<R>"}}},
  };
  for (const Case& c : cases) {
    TMemoBuf memo;
    memo.SetText(Runs(c.text));
    EXPECT_EQ(memo.Text(), c.plain) << c.text;
    std::vector<std::pair<int, std::string>> codes;
    for (const auto& item : memo.Codes())
      codes.emplace_back(item->Position, item->Code);
    std::vector<std::pair<int, std::string>> expected;
    for (const auto& [position, code] : c.codes)
      expected.emplace_back(position, Runs(code));
    EXPECT_EQ(codes, expected) << c.text;
  }

  TMemoBuf memo;
  memo.ParseRPTF = false;
  memo.SetText(Runs("a<B1>b"));
  EXPECT_EQ(memo.Text(), Runs("a<B1>b"));
  EXPECT_FALSE(memo.HasCodes());

  TMemoBuf merged;
  merged.AddCode(Runs("<B1>"), 3);
  merged.AddCode(Runs("<I1>"), 1);
  merged.AddCode(Runs("<Z10>"), 3);
  merged.AddCode("", 2);
  ASSERT_EQ(merged.Codes().size(), 2u);
  EXPECT_EQ(merged.Codes()[0]->Position, 1);
  EXPECT_EQ(merged.Codes()[1]->Code, Runs("<B1|Z10>"));
  merged.ReplaceNextCode = true;
  merged.AddCode(Runs("<R>"), 3);
  EXPECT_EQ(merged.Codes()[1]->Code, Runs("<R>"));
  EXPECT_FALSE(merged.ReplaceNextCode);
  TRPTFFormat format;
  merged.GetFormatAt(2, format);
  EXPECT_TRUE(format.Italic);
  merged.GetFormatAt(0, format);
  EXPECT_FALSE(format.Italic);
}

TEST(RpMemo, FormattedRunsFollowTheirTextAcrossLines)
{
  TMemoReport report;
  InRun(report, [&] {
    TMemoBuf memo;
    Attach(memo, report, 1.0);
    // Bold bytes measure twice as wide: "cd ef" in bold does not fit beside "ab".
    memo.SetText(Runs("ab <B1>cd ef<B0> gh"));
    // Each line begins with the whole format in effect, then the runs from inside it.
    EXPECT_EQ(Lines(memo), (std::vector<std::string>{Runs("<R>ab <B1>cd"), Runs("<R|B1><B1>ef<B0> gh#")}));

    memo.SetText(Runs("a<Z20>bcdefghijkl"));  // one word: cut character by character
    EXPECT_EQ(Lines(memo), (std::vector<std::string>{Runs("<R>a<Z20>bcdefgh"), Runs("<R|Z20><Z20>ijkl#")}));
  });
}

TEST(RpMemo, PrintsLinesWithJustificationAndIndents)
{
  TMemoReport report;
  InRun(report, [&] {
    TMemoBuf memo;
    Attach(memo, report, 1.0);
    memo.SetJustification(pjBlock);
    memo.SetText("aaa bbb ccc\r\nddd eee");
    report.SetLinesPerInch(4);
    report.SetLineHeightMethod(lhmLinesPerInch);
    report.GotoXY(0, 1);
    EXPECT_DOUBLE_EQ(memo.PrintLines(0, false), 0.75);
    // The last line of each paragraph is left-justified.
    EXPECT_EQ(report.Texts, (Drawn{"Block aaa bbb@1/1", "Left ccc@1", "Left ddd eee@1"}));
    EXPECT_EQ(report.Baselines, (std::vector<double>{1.0, 1.25, 1.5}));
    EXPECT_DOUBLE_EQ(report.GetYPos(), 1.75);
    report.Take();

    // Justification and indents from the runs; the justification stays for the lines after. The
    // first line is 1.2 inches wide (10 bytes), the second 1.45 inches; right-justified text ends
    // at the right indent, centred text is centred on the column.
    memo.SetJustification(pjLeft);
    memo.SetPrintEnd(3.0);
    memo.SetText(Runs("<JR|L0.25|G0.25|F0.25>ab cd ef gh\r\n<JC|F0|L0|G0>ij\r\nkl"));
    memo.PrintLines(0, false);
    const std::string first = "<R|F0.25|L0.25|G0.25|JR><JR|L0.25|G0.25|F0.25>";
    EXPECT_EQ(report.Take(), (Drawn{"Right " + first + "ab cd ef@2.75", "Right " + first + "gh@2.75",
                                    "Center <R|JC><JC|F0|L0|G0>ij@2", "Center <R|JC><JC|F0|L0|G0>kl@2"}));
    EXPECT_EQ(memo.Justification(), pjCenter);

    // However far the indents reach, a formatted line is one inch wide at least.
    memo.SetPrintEnd(2.0);
    memo.SetText(Runs("<L0.9>abcdefghij"));
    EXPECT_EQ(Lines(memo), (std::vector<std::string>{Runs("<R|L0.9><L0.9>abcdefgh"), Runs("<R|L0.9><L0.9>ij#")}));
  });
}

TEST(RpMemo, PrintsInPortionsAndMeasuresWithoutPrinting)
{
  TMemoReport report;
  InRun(report, [&] {
    report.SetLineHeightMethod(lhmLinesPerInch);
    report.SetLinesPerInch(4);
    TMemoBuf memo;
    Attach(memo, report, 0.5);
    memo.SetText("a b c d e f");
    EXPECT_EQ(memo.GetLineCount(), 3);
    EXPECT_DOUBLE_EQ(memo.GetRemainingHeight(), 0.75);
    EXPECT_DOUBLE_EQ(memo.GetFittingHeight(0.6), 0.5);
    EXPECT_EQ(memo.Position(), 0);

    EXPECT_DOUBLE_EQ(memo.PrintLines(-1, false), 0.0);
    EXPECT_DOUBLE_EQ(memo.PrintToHeight(false, 0.2), 0.0);  // not one line fits
    EXPECT_TRUE(report.Texts.empty());
    EXPECT_DOUBLE_EQ(memo.PrintLines(1, false), 0.25);
    EXPECT_EQ(report.Take(), (Drawn{"Left a b@1"}));
    EXPECT_DOUBLE_EQ(memo.PrintToHeight(false, 0.5), 0.5);
    EXPECT_EQ(report.Take(), (Drawn{"Left c d@1", "Left e f@1"}));
    EXPECT_TRUE(memo.IsEmpty());
    EXPECT_DOUBLE_EQ(memo.PrintLines(5, false), 0.0);  // nothing left: nothing printed, no advance
    EXPECT_TRUE(report.Texts.empty());

    // Formatted lines take 1.2 times their tallest font (12 points: 0.2 inch) against the budget.
    report.SetLineHeightMethod(lhmFont);
    // (A formatted line is never narrower than one inch.)
    memo.SetPrintEnd(2.0);
    memo.SetText(Runs("<R>aaa bbb ccc ddd <Z24>eee fff"));
    EXPECT_DOUBLE_EQ(memo.GetRemainingHeight(), 0.2 + 0.2 + 0.4);
    EXPECT_DOUBLE_EQ(memo.GetFittingHeight(0.5), 0.4);
    // A line may overrun the height by a thousandth of an inch; the height is used up then.
    EXPECT_DOUBLE_EQ(memo.PrintToHeight(false, 0.3995), 0.4);
    EXPECT_EQ(report.Take().size(), 2u);
    EXPECT_DOUBLE_EQ(memo.HeightBudget, 0.0);
    EXPECT_DOUBLE_EQ(memo.PrintToHeight(false, 0.3), 0.0);
    double top = report.GetLineTop();
    EXPECT_DOUBLE_EQ(memo.PrintToHeight(false, 0.5), 0.4);
    EXPECT_EQ(report.Take(), (Drawn{"Left <R><Z24>eee fff@1"}));
    EXPECT_DOUBLE_EQ(report.FontHeight(), 24.0 / 72.0);
    EXPECT_NEAR(report.GetLineTop(), top + 0.4, 1e-9);  // one line of 24 points, then the advance

    // Formatted text under a fixed line height counts whole lines, and stops at the end of the text.
    report.SetLineHeightMethod(lhmLinesPerInch);
    report.SetLinesPerInch(4);
    memo.Reset();
    EXPECT_DOUBLE_EQ(memo.PrintToHeight(false, 0.6), 0.5);
    EXPECT_EQ(report.Take().size(), 2u);
    EXPECT_DOUBLE_EQ(memo.PrintToHeight(false, 10.0), 0.25);
    EXPECT_EQ(report.Take().size(), 1u);
  });
}

TEST(RpMemo, LineAdvancesAndTabPrefix)
{
  TMemoReport report;
  report.SetTab(2, pjLeft, 0.5, 0, 0, 0);
  report.SetTab(-1, pjLeft, 0.5, 0, 0, 0);
  InRun(report, [&] {
    TMemoBuf memo;
    Attach(memo, report, 0.5);
    memo.SetText("ab cd\r\nef");
    report.Hooks = 0;
    memo.PrintLines(0, true);
    // Empty pieces into the two stops, then the line; wrapped lines advance softly.
    EXPECT_EQ(report.Take(), (Drawn{"Left @2.5", "Left ab@1", "Left @2.5", "Left cd@1", "Left @2.5", "Left ef@1"}));
    EXPECT_EQ(report.Hooks, 2);  // before cd (the line it advances to ends its paragraph) and after the text

    memo.Reset();
    memo.SetHardBreaks(true);
    memo.NoFinalAdvance = true;
    report.Hooks = 0;
    memo.PrintLines(0, false);
    EXPECT_EQ(report.Take(), (Drawn{"Left ab@1", "Left cd@1", "Left ef@1"}));
    EXPECT_EQ(report.Hooks, 2);  // before each line but the first, none after the last

    // A column of the second of two newspaper columns is offset by the column.
    report.SetColumns(2, 0);
    report.SetColumnNum(2);
    memo.Reset();
    memo.PrintLines(1, false);
    EXPECT_EQ(report.Take(), (Drawn{"Left ab@5.25"}));
  });
}

TEST(RpMemo, Errors)
{
  struct TranslateGuard {
    TTranslateProc Saved = TranslateProc;
    ~TranslateGuard() { TranslateProc = Saved; }
  } guard;
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = "[" + text + "]"; };
  auto message = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const EReportPrinter& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  TMemoBuf memo;
  memo.SetText("abc");
  const std::string noReport = "[TMemoBuf.BaseReport not assigned.]";
  bool end;
  AnsiString line;
  EXPECT_EQ(message([&] { memo.GetNextLine(end, line); }), noReport);
  EXPECT_EQ(message([&] { memo.GetLineCount(); }), noReport);
  EXPECT_EQ(message([&] { memo.PrintLines(0, false); }), noReport);
  EXPECT_EQ(message([&] { memo.PrintToHeight(false, 1); }), noReport);
  EXPECT_EQ(message([&] { memo.GetRemainingHeight(); }), noReport);
  EXPECT_DOUBLE_EQ(memo.PrintLines(-1, false), 0.0);

  TMemoReport report;
  InRun(report, [&] {
    Attach(memo, report, 0);
    EXPECT_EQ(message([&] { memo.PrintLines(0, false); }), "[TMemoBuf.PrintEnd must be greater than TMemoBuf.PrintStart]");
    EXPECT_EQ(memo.Position(), 0);
    EXPECT_TRUE(report.Texts.empty());
  });
}

TEST(RpMemo, InsertAndDeleteKeepTheFormats)
{
  TMemoBuf memo;
  memo.BufferStep = 4;
  memo.SetText("abc");
  EXPECT_EQ(memo.Capacity(), 3);
  memo.InsertText(1, "XY");
  memo.InsertText(-5, "<");
  memo.InsertText(99, ">");
  EXPECT_EQ(memo.Text(), "<aXYbc>");
  EXPECT_EQ(memo.Capacity(), 8);
  memo.DeleteText(1, 3);
  memo.DeleteText(3, 99);
  memo.DeleteText(7, 1);
  memo.DeleteText(0, 0);
  EXPECT_EQ(memo.Text(), "<bc");

  // Deleting a range that holds a font change keeps the format in effect after it.
  memo.SetText(Runs("ab<B1>cd<I1>ef"));
  memo.DeleteText(1, 2);
  EXPECT_EQ(memo.Text(), "adef");
  TRPTFFormat format;
  memo.GetFormatAt(1, format);
  EXPECT_TRUE(format.Bold);
  EXPECT_FALSE(format.Italic);
  memo.GetFormatAt(0, format);
  EXPECT_FALSE(format.Bold);
  memo.GetFormatAt(2, format);
  EXPECT_TRUE(format.Italic);
  memo.InsertText(2, "xx");  // the runs from the position on move along
  memo.GetFormatAt(3, format);
  EXPECT_FALSE(format.Italic);
  memo.GetFormatAt(4, format);
  EXPECT_TRUE(format.Italic);
}

TEST(RpMemo, FindsAndReplaces)
{
  TMemoBuf memo;
  memo.SetText("ABC abc Abc");
  memo.SetPosition(5);
  EXPECT_TRUE(memo.FindText("abc", false));
  EXPECT_EQ(memo.Position(), 0);
  EXPECT_TRUE(memo.FindNext());
  EXPECT_EQ(memo.Position(), 4);
  EXPECT_TRUE(memo.FindText("Abc", true));
  EXPECT_EQ(memo.Position(), 8);
  EXPECT_FALSE(memo.FindNext());
  memo.SetPosition(3);
  EXPECT_FALSE(memo.FindText("abcd", false));
  EXPECT_FALSE(memo.FindText("", false));
  EXPECT_EQ(memo.Position(), 3);
  {
    TLocaleGuard german("de_DE");
    memo.SetText("Gr\xF6\xDF" "e \xC9t\xE9");
    EXPECT_TRUE(memo.FindText("\xE9T\xC9", false));  // letters beyond ASCII too
    EXPECT_EQ(memo.Position(), 6);
  }
  {
    // The second byte of a double-byte character is neither upper-cased nor a match start.
    TLocaleGuard japanese("ja_JP");
    memo.SetText("\x83\x61" "a");
    EXPECT_TRUE(memo.FindText("\x83\x61", false));
    EXPECT_EQ(memo.Position(), 0);
    EXPECT_TRUE(memo.FindText("A", false));
    EXPECT_EQ(memo.Position(), 2);
    EXPECT_FALSE(memo.FindNext());
  }

  memo.SetText("one two one two");
  memo.SetPosition(12);
  memo.ReplaceAll("ONE", "1", false);
  EXPECT_EQ(memo.Text(), "1 two 1 two");
  EXPECT_EQ(memo.Position(), 11);  // at the end of the shorter text
  memo.SetPosition(2);
  memo.ReplaceAll("two", "two two", true);  // no match found again inside a replacement
  EXPECT_EQ(memo.Text(), "1 two two 1 two two");
  EXPECT_EQ(memo.Position(), 2);
  memo.ReplaceAll("", "x", true);
  memo.ReplaceAll("two ", "", true);  // the text after a removed match is searched again
  EXPECT_EQ(memo.Text(), "1 1 two");

  // The replacement takes the format of what it replaces; what follows keeps its own.
  memo.SetText(Runs("<B1>Dear <I1>NAME<I0>, hi"));
  memo.ReplaceAll("NAME", "Ann Lee", true);
  memo.ReplaceAll("Dear ", "", true);
  EXPECT_EQ(memo.Text(), "Ann Lee, hi");
  TRPTFFormat format;
  memo.GetFormatAt(0, format);
  EXPECT_TRUE(format.Bold && format.Italic);
  memo.GetFormatAt(6, format);
  EXPECT_TRUE(format.Italic);
  memo.GetFormatAt(7, format);
  EXPECT_TRUE(format.Bold);
  EXPECT_FALSE(format.Italic);
}

TEST(RpMemo, LoadsRtfAndStreams)
{
  TMemoBuf memo;
  memo.SetRTFText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b Hello\\par world}");
  EXPECT_EQ(memo.Text(), "Hello\r\nworld");
  TRPTFFormat format;
  memo.GetFormatAt(0, format);
  EXPECT_TRUE(format.Bold);
  memo.SetRTFText("");
  EXPECT_EQ(memo.Size(), 0);
  memo.SetText("{\\b x}");  // the RTF mark does not outlive the call that set it
  EXPECT_EQ(memo.Text(), "{\\b x}");

  TMemoryStream memory;
  memory.WriteBuffer("abcdef", 6);
  memo.LoadFromStream(&memory, 4);
  EXPECT_EQ(memo.Text(), "abcd");
  memo.LoadFromStream(&memory, 99);
  EXPECT_EQ(memo.Text(), "abcdef");
  memo.NextIsRTF = true;
  memo.SetBuffer("{\\i y}", 6);
  EXPECT_EQ(memo.Text(), "y");
  EXPECT_FALSE(memo.NextIsRTF);
}

TEST(RpMemo, PrintMemoPrintsOnTheReport)
{
  TMemoReport report;
  TMemoBuf memo;
  memo.SetPrintStart(1);
  memo.SetPrintEnd(2);
  memo.SetText("hello");
  EXPECT_THROW(report.PrintMemo(&memo, 0, false), EReportPrinter);
  InRun(report, [&] {
    report.PrintMemo(&memo, 0, false);
    report.PrintMemo(nullptr, 0, false);
    // The run's font stays linked: font changes still reach the report.
    EXPECT_TRUE(report.FontLinked());
    report.SetBold(true);
    EXPECT_TRUE(report.Bold());
  });
  EXPECT_EQ(memo.BaseReport(), &report);
  EXPECT_EQ(report.Take(), (Drawn{"Left hello@1"}));
}

// Asking a printer for its metrics is a round trip to the spooler. The colour count of a two-colour
// printer is asked once per run, not again each time a memo links the run's font to measure a text.
TEST(RpMemo, MemoOnAPrinterAsksTheMetricsOnce)
{
  class TCountingBackend : public TRecordingPrinterBackend {
  public:
    explicit TCountingBackend(int& count) : FCount(count) {}
    bool Metrics(const AnsiString& printer, const TDevMode& devMode, TDeviceMetrics& out) override
    {
      ++FCount;
      return TRecordingPrinterBackend::Metrics(printer, devMode, out);
    }

  private:
    int& FCount;
  };
  int metrics = 0;
  auto backend = std::make_unique<TCountingBackend>(metrics);
  TRecordedPrinter printer;
  printer.Name = "Mono";
  printer.Color = false;
  backend->AddPrinter(printer);
  FreeGlobalDevice();
  {
    TPrinterBackendGuard guard(std::move(backend));
    TTestReport report;
    TMemoBuf memo;
    std::string text;
    for (int i = 1; i <= 40; ++i)
      text += "Line " + std::to_string(i) + " of a memo that wraps on a narrow column\r\n";
    memo.SetText(text);
    memo.SetPrintStart(1);
    memo.SetPrintEnd(3);
    int duringMemo = -1;
    InRun(report, [&] {
      ASSERT_FALSE(report.NoPrinters());
      report.SetFontColor(clBlue);
      report.SelectFont();
      report.DeselectFont();
      int before = metrics;
      report.PrintMemo(&memo, 0, false);
      duringMemo = metrics - before;
    });
    EXPECT_EQ(duringMemo, 0);
    EXPECT_GT(metrics, 0);
  }
  FreeGlobalDevice();
}

}  // namespace
}  // namespace ampwise
