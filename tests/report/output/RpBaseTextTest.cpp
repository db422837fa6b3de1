// TBaseReport: justification and fixed tabs, printing into tab stops, measuring, truncation, macros.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "report/output/RpBaseTestReport.h"
#include "report/output/RpRPTF.h"

namespace ampwise {
namespace {

using test::TTestReport;

// Checks where text lands by recording each text primitive with its position in inches and
// comparing short strings such as "Left A@1". TByteReport supplies fixed byte widths, so expected
// positions can be worked out by hand, and its Take returns and clears what was drawn. InRun puts
// the test body inside a run, which measuring and drawing both require. Truncation is also
// compared with a slow reference version, and the macro test works on a fixed clock.
struct TDrawnText {
  std::string Kind;
  std::string Text;
  double X;
  double Width;
};

// Measures 0.125 inch per plain byte (so positions are exact) and records where each text primitive
// was asked to draw.
class TByteReport : public TTestReport {
public:
  TByteReport() { ByteWidth = 0.125; }

  std::vector<TDrawnText> Texts;
  std::function<void()> OnDrawLeft;

  // Only the plain length counts, so formatting runs take no width, unlike in the base version,
  // which counts all bytes.
  double TextWidth(const AnsiString& text) override
  {
    CheckPrinting();
    return InchToUser(ByteWidth * PlainLength(text));
  }
  void DrawTextLeft(const AnsiString& text, double x) override
  {
    // Recorded before the hook and before the base moves the cursor, so the entry stands even if
    // one of them raises.
    Texts.push_back({"Left", text, x, 0});
    // The hook is optional, and calling an empty std::function would throw.
    if (OnDrawLeft)
      OnDrawLeft();
    TTestReport::DrawTextLeft(text, x);
  }
  void DrawTextCenter(const AnsiString& text, double x) override
  {
    Texts.push_back({"Center", text, x, 0});
    TTestReport::DrawTextCenter(text, x);
  }
  void DrawTextRight(const AnsiString& text, double x) override
  {
    Texts.push_back({"Right", text, x, 0});
    TTestReport::DrawTextRight(text, x);
  }
  void DrawTextBlock(const AnsiString& text, double x, double width) override
  {
    Texts.push_back({"Block", text, x, width});
    TTestReport::DrawTextBlock(text, x, width);
  }

  // "Kind text@x" for every primitive since the last call.
  std::vector<std::string> Take()
  {
    std::vector<std::string> out;
    for (const TDrawnText& t : Texts) {
      // A fixed decimal point keeps the strings the same under any locale. The format drops
      // trailing zeros, so 1.0 is written as 1 and 1.5 as 1.5.
      TFormatSettings point;
      point.DecimalSeparator = '.';
      out.push_back(t.Kind + " " + t.Text + "@" + FormatFloat("0.####", t.X, point));
    }
    Texts.clear();
    return out;
  }
};

using Drawn = std::vector<std::string>;

void InRun(TTestReport& report, const std::function<void()>& body)
{
  // The handler refers to body and is good only for the Execute on the next line; a later run
  // needs a new one.
  report.OnPrint = [&](TObject*) { body(); };
  report.Execute();
}

TEST(RpBaseText, LeftJustifiedTextJumpsToFixedTabs)
{
  TByteReport report;
  InRun(report, [&] {
    struct Case {
      const char* text;
      double margin;
      Drawn expected;
    };
    // Tabs lie every 0.5 inch from x. "A" ends at 1.125 and jumps to 1.5; "AAAA" takes 4 * 0.125 =
    // 0.5, ends on the stop at 1.5 and so goes on to 2. With margin 0.25 "A" ends at 1.375 and
    // still jumps to 1.5; counted from the margin it would be 1.75. A leading tab draws no empty
    // piece, but a trailing one does.
    const Case cases[] = {
        {"A\tB", 0, {"Left A@1", "Left B@1.5"}},
        {"AAAA\tB", 0, {"Left AAAA@1", "Left B@2"}},  // ends exactly on 1.5
        {"\tB", 0, {"Left B@1.5"}},
        {"A\t", 0, {"Left A@1", "Left @1.5"}},
        {"A\t\tB", 0, {"Left A@1", "Left B@2"}},
        {"A\tB", 0.25, {"Left A@1.25", "Left B@1.5"}},  // tab positions count from x
        {"", 0, {"Left @1"}},
    };
    for (const Case& c : cases) {
      report.PrintJustify(c.text, 1.0, pjLeft, c.margin, 0);
      EXPECT_EQ(report.Take(), c.expected) << c.text;
    }
    // Only left justification splits at tabs, so the centred text keeps its tab. In a width of 2
    // from x = 1 the centre is 2 whatever the margin, the right edge is 3 - 0.1 = 2.9, and the
    // block starts at 1.1 with 2 - 2 * 0.1 = 1.8 left, which is where the cursor ends.
    report.PrintJustify("A\tB", 1.0, pjCenter, 0.1, 2);
    report.PrintJustify("A", 1.0, pjRight, 0.1, 2);
    report.PrintJustify("A", 1.0, pjBlock, 0.1, 2);
    EXPECT_EQ(report.Take(), (Drawn{"Center A\tB@2", "Right A@2.9", "Block A@1.1"}));
    EXPECT_DOUBLE_EQ(report.GetXPos(), 1.1 + 1.8);
  });
}

TEST(RpBaseText, FontStackIsLeftAloneBetweenFixedTabsAndAfterAFault)
{
  TByteReport report;
  InRun(report, [&] {
    // PopFont is called from inside each draw, to see what the font stack answers while
    // PrintJustify is placing its pieces.
    std::vector<bool> popped;
    report.OnDrawLeft = [&] { popped.push_back(report.PopFont()); };
    report.PrintJustify("A\tB", 1.0, pjLeft, 0, 0);
    EXPECT_EQ(popped, (std::vector<bool>{true, false}));  // a no-op in the loop, the real one after

    report.OnDrawLeft = nullptr;
    // The next tab is found by dividing by the tab width, so zero raises in the middle of the
    // call.
    report.SetFixedTabWidth(0);
    EXPECT_THROW(report.PrintJustify("A\tB", 1.0, pjLeft, 0, 0), EZeroDivide);
    // One push and one pop succeed and the second pop finds nothing, so the failed call left
    // neither an extra font nor a blocked stack.
    EXPECT_TRUE(report.PushFont());
    EXPECT_TRUE(report.PopFont());
    EXPECT_FALSE(report.PopFont());
  });
}

TEST(RpBaseText, PrintFillsTheTabStops)
{
  TByteReport report;
  report.SetTab(1, pjLeft, 1, 0, 0, 0);
  // Position -1 puts a stop where the one before it ends, so the three cover 1 to 2, 2 to 3 and 3
  // to 4 inches. The margin of 10 takes 0.1 inch off, which puts right-aligned text at 2.9.
  report.SetTab(-1, pjRight, 1, 10, 0, 0);
  report.SetTab(-1, pjCenter, 1, 0, 0, 0);
  InRun(report, [&] {
    report.SetXPos(0.25);
    // Text before the first tab goes to the cursor, not to a stop.
    report.Print("a\tb\tc");
    EXPECT_EQ(report.Take(), (Drawn{"Left a@0.25", "Left b@1", "Right c@2.9"}));
    report.NewLine();
    // This setting overrides the stops' own justification with right: the edges are 2, 2.9 and 4.
    // "e" has no stop left and is drawn from the cursor at 4.
    report.SetTabJustify(2);
    report.Print("\tb\tc\td\te");  // past the last stop: at X
    EXPECT_EQ(report.Take(), (Drawn{"Right b@2", "Right c@2.9", "Right d@4", "Left e@4"}));
    report.NewLine();
    // The stops use their own justification again. Eight bytes of 0.125 fill the 1 inch, so the
    // last two letters are cut.
    report.SetTabJustify(4);
    report.PrintTab("ABCDEFGHIJ");  // cut to the stop's 1 inch
    EXPECT_EQ(report.Take(), (Drawn{"Left ABCDEFGH@1"}));
    report.PrintTab("xyz");
    EXPECT_EQ(report.Take(), (Drawn{"Right xyz@2.9"}));
    report.PrintLn("n");
    EXPECT_EQ(report.Take(), (Drawn{"Left n@2.9"}));
    // Counting starts at 1; two NewLine calls and one PrintLn make it 4.
    EXPECT_EQ(report.LineNum(), 4);
  });
}

TEST(RpBaseText, PositionedPrinting)
{
  TByteReport report;
  report.SetUnits(unMM);
  InRun(report, [&] {
    // The text is split at the character: the part before it ends at the position and the rest
    // starts there. Without the character the whole text is right-aligned. 76.2 mm arrives at the
    // primitives as 3 inches.
    report.PrintCharJustify("123.45", '.', 76.2);
    report.PrintCharJustify("12345", '.', 76.2);
    report.PrintLeft("L", 25.4);
    report.PrintCenter("C", 25.4);
    report.PrintRight("R", 25.4);
    report.PrintBlock("B", 25.4, 50.8);
    report.PrintXY(50.8, 25.4, "XY");
    EXPECT_EQ(report.Take(), (Drawn{"Right 123@3", "Left .45@3", "Right 12345@3", "Left L@1", "Center C@1",
                                    "Right R@1", "Block B@1", "Left XY@2"}));
    EXPECT_DOUBLE_EQ(report.GetYPos(), 25.4);
    // The section now spans 1 to 3 inches, so the centred header goes to 2 and the right-aligned
    // footer to 3.
    report.SetSectionLeft(25.4);
    report.SetSectionRight(76.2);
    report.PrintHeader("H", pjCenter);
    report.PrintFooter("F", pjRight);
    EXPECT_EQ(report.Take(), (Drawn{"Center H@2", "Right F@3"}));
  });
}

TEST(RpBaseText, TextWidthOnTheDevice)
{
  TTestReport report;
  InRun(report, [&] {
    // An empty text measures one device dot, 1/600 inch, and not zero, so callers cannot test for
    // 0.
    EXPECT_DOUBLE_EQ(report.TextWidth(""), 1.0 / 600.0);
    double plain = report.TextWidth("Hello");
    EXPECT_GT(plain, 0.2);
    report.SetBold(true);
    // Measuring a run switches fonts for a moment; the check below makes sure the report's own
    // bold setting is still there.
    EXPECT_NEAR(report.TextWidth("\1R\4Hello"), plain * 1.2, 0.02);  // a run measures in its own font
    EXPECT_TRUE(report.Bold());
  });
  try {
    report.TextWidth("x");
    ADD_FAILURE();
  } catch (const EReportPrinter& e) {
    EXPECT_STREQ(e.what(), "Invalid method call.  Report engine is not printing.");
  }
}

// The shortening as a loop of single steps, to check the search against.
AnsiString TruncateStepByStep(TBaseReport& report, AnsiString text, double width)
{
  while (!text.empty() && report.TextWidth(text) > width) {
    // A run at the end is removed whole, from its suffix back to and including its prefix, before
    // a visible character goes. A suffix without a prefix therefore empties the text.
    while (!text.empty() && text.back() == RPTFSuffix) {
      while (!text.empty() && text.back() != RPTFPrefix)
        text.pop_back();
      if (!text.empty())
        text.erase(text.size() - (ByteType(text, Length(text)) == mbTrailByte ? 2 : 1));
    }
    // Takes off one character: two bytes when the last one is a trail byte, otherwise one.
    if (!text.empty())
      text.erase(text.size() - (ByteType(text, Length(text)) == mbTrailByte ? 2 : 1));
  }
  return text;
}

TEST(RpBaseText, TruncateTextKeepsRunsAndCharactersWhole)
{
  TByteReport report;
  InRun(report, [&] {
    struct Case {
      std::string text;
      double width;
      std::string expected;
    };
    // "AB" plus a run is 0.25 wide and must fit 0.125, so the run and then "B" go. In the second
    // row "C" and "B" go and the run stays, since "A" now fits. A width of -1 can never be met and
    // ends at the empty text. Text holding a page macro code is returned uncut although it is too
    // wide.
    const Case cases[] = {
        {"AB\1R\4", 0.125, "A"},
        {"A\1R\4BC", 0.125, "A\1R\4"},
        {"ABC", 1.0, "ABC"},
        {"ABC", 0.0, ""},
        {"", 0.0, ""},
        {"\1R\4\1B1\4", -1.0, ""},
        {"ABCDEFGH\375$RPCM11", 0.1, "ABCDEFGH\375$RPCM11"},
        {"A\4B", 0.2, ""},  // a stray suffix takes the text before it along
        {"\4AB", 0.1, ""},
    };
    for (const Case& c : cases) {
      AnsiString result;
      report.TruncateText(c.text, c.width, result);
      EXPECT_EQ(result, c.expected) << c.text;
    }
    {
      TLocaleGuard japanese("ja_JP");
      // Which bytes form a pair depends on the code page, so the cases below mean nothing under
      // another one.
      ASSERT_EQ(GetACP(), 932);
      AnsiString result;
      // Five bytes are 0.625 wide. Dropping one byte would fit 0.5 exactly but leave half a
      // character, so both bytes go and 0.375 remains.
      report.TruncateText("A\x82\xA0\x82\xA0", 0.5, result);
      EXPECT_EQ(result, "A\x82\xA0");
      // Runs next to double-byte characters and lone lead bytes before a prefix are where a cut
      // can go wrong, so each is compared at several widths. The first literal is split so that
      // the "A" is not read as part of the hex escape.
      for (const char* text : {"\x82\xA0\1Z9\4\x82\xA0" "A\1B1\4", "AB\x81\1R\4", "\x82\1R\4xyz"}) {
        for (double width : {0.0, 0.1, 0.2, 0.3, 0.4, 0.6}) {
          report.TruncateText(text, width, result);
          EXPECT_EQ(result, TruncateStepByStep(report, text, width)) << text << " " << width;
        }
      }
    }
  });
}

TEST(RpBaseText, Macros)
{
  // Month 3 and day 7 differ, so a swapped order would show, and 14:05 tells the 12-hour form from
  // the 24-hour one.
  SetNowForTesting(EncodeDate(2024, 3, 7) + EncodeTime(14, 5, 9, 0));
  TTestReport report;
  report.SetPageNumOffset(10);
  TStringList lines;
  lines.Add("first");
  lines.Add("second");
  report.SetMacroData(&lines);
  auto macro = [&](uint8_t id) {
    AnsiString text;
    report.Macro(id, text);
    return text;
  };
  InRun(report, [&] {
    {
      TLocaleGuard english("en_US");
      EXPECT_EQ(macro(2), "03/07/24");
      EXPECT_EQ(macro(3), "07/03/24");
      EXPECT_EQ(macro(6), "02:05 PM");
      EXPECT_EQ(macro(7), "14:05");
      EXPECT_EQ(macro(0), FormatDateTime("ddddd", report.ReportDateTime()));
      EXPECT_EQ(macro(5), FormatDateTime("tt", report.ReportDateTime()));
    }
    {
      // The date separator follows the locale: the same macro now gives points instead of slashes.
      TLocaleGuard german("de_DE");
      EXPECT_EQ(macro(2), "03.07.24");
    }
    // Two more pages bring the run to page 3, so macro 12 gives 3 plus the offset of 10.
    report.NewPage();
    report.NewPage();
    EXPECT_EQ(macro(8), "1");
    EXPECT_EQ(macro(9), "9999");
    EXPECT_EQ(macro(10), "3");
    EXPECT_EQ(macro(11), "3");
    EXPECT_EQ(macro(12), "13");
    // Ids from 16 on read the macro lines in order: 16 is the first, 17 the second. An id past the
    // last line gives an empty text and no error.
    EXPECT_EQ(macro(16), "first");
    EXPECT_EQ(macro(17), "second");
    EXPECT_EQ(macro(18), "");
    EXPECT_EQ(macro(36), "");
    EXPECT_EQ(macro(40), "");
    report.Kind = 1;
    EXPECT_EQ(macro(13), "Preview");
    EXPECT_EQ(macro(14), "Preview");
    EXPECT_EQ(macro(15), "Screen");
    // For this output kind some macros stay in the text as codes with a two-digit id, so 5 becomes
    // 05, and even the unused id 40 is kept. The page number with offset is still filled in at
    // once.
    report.Kind = 2;
    EXPECT_EQ(macro(11), "\375$RPCM11");
    EXPECT_EQ(macro(5), "\375$RPCM05");
    EXPECT_EQ(macro(12), "13");
    EXPECT_EQ(macro(40), "\375$RPCM40");
    report.Kind = 0;
  });
  // Ends the fixed time, so that later tests read the real clock again.
  ResetNow();
}

}  // namespace
}  // namespace ampwise
