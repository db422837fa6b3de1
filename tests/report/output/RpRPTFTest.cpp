// Formatted-text runs: writing and reading formats, commands, splitting, measuring, and the RTF reader.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/Streams.h"
#include "report/output/RpBaseTestReport.h"
#include "report/output/RpRPTF.h"

namespace ampwise {
namespace {

using test::TTestReport;

// Bytes 1, 2 and 4 written as <, | and > so expectations read as runs.
std::string Shown(std::string_view bytes)
{
  std::string out;
  for (char c : bytes) {
    if (c == RPTFPrefix)
      out += '<';
    else if (c == RPTFSeparator)
      out += '|';
    else if (c == RPTFSuffix)
      out += '>';
    else
      out += c;
  }
  return out;
}

// Expected text may be written with raw bytes 1, 2 and 4 or with <, | and >, because the result
// has already been through Shown and Shown leaves the readable marks unchanged.
std::string Rtf(std::string_view source)
{
  TMemoryStream stream;
  RTFToRPTF(source.data(), source.size(), &stream);
  return Shown(stream.Bytes());
}

std::string RunOf(const TRPTFFormat& format)
{
  AnsiString run;
  FormatToRPTF(format, run);
  return run;
}

TEST(RpRPTF, FormatToRPTFWritesOnlyWhatDiffersFromTheDefault)
{
  // Numbers in runs use the decimal separator of the current locale, so without this guard the
  // expected F0.5 could come out as F0,5.
  TLocaleGuard english("en_US");
  TRPTFFormat format;
  EXPECT_EQ(Shown(RunOf(format)), "<R>");
  format.Bold = 1;
  format.Size = 10;
  EXPECT_EQ(Shown(RunOf(format)), "<R|Z10|B1>");
  format = TRPTFFormat();
  // The fields are set here in a different order from the expected run, F, N, C, J: the writer's
  // order is fixed and does not follow the assignments.
  format.Justify = pjCenter;
  format.FirstIndent = 0.5;
  format.Color = clRed;
  format.FontName = "Courier New";
  EXPECT_EQ(Shown(RunOf(format)), "<R|F0.5|NCourier New|C255|JC>");
}

TEST(RpRPTF, ApplyRPTFReadsBackWhatFormatToRPTFWrote)
{
  TRPTFFormat a;
  // Forty characters is the longest font name the RTF reader keeps, so a name of that length has
  // to survive the trip through a run as well.
  a.FontName = std::string(40, 'x');
  a.Size = 12.5;
  a.Bold = a.Underline = a.Superscript = 1;
  a.Color = 0x123456;
  a.Justify = pjBlock;
  a.LeftIndent = 0.333333333333333;  // 15 significant digits survive
  a.RightIndent = 0.25;
  TRPTFFormat b;
  b.FontName = "Times New Roman";
  b.Size = 7;
  b.Italic = b.StrikeOut = b.Subscript = 1;
  b.Justify = pjRight;
  b.FirstIndent = -0.125;
  TRPTFFormat c;
  // Nine digits before the point and six after make 15 significant digits, so a large size has to
  // come back exactly too.
  c.Size = 123456789.012345;
  for (const char* locale : {"en_US", "de_DE"}) {
    TLocaleGuard guard(locale);
    // The default format is in the list because its run is a bare R: it must clear the Bold and
    // Wingdings planted in back without naming either.
    for (const TRPTFFormat& format : {a, b, c, TRPTFFormat()}) {
      TRPTFFormat back;
      back.Bold = 1;  // R resets what the run does not name
      back.FontName = "Wingdings";
      ApplyRPTF(back, RunOf(format));
      EXPECT_TRUE(back == format) << locale << " " << Shown(RunOf(format));
    }
  }
  TLocaleGuard german("de_DE");
  // Twelve characters cover the prefix, R, the separator, L and 0,333333. They also show that the
  // left indent comes first after R, ahead of the font fields.
  EXPECT_EQ(Shown(RunOf(a)).substr(0, 12), "<R|L0,333333");
  EXPECT_NE(Shown(RunOf(a)).find("|Z12,5|"), std::string::npos);
}

TEST(RpRPTF, ApplyRPTFCommands)
{
  TLocaleGuard english("en_US");
  TRPTFFormat format;
  // Q9 is an unknown command and is passed over, as is the text between the two runs. Byte 3
  // inside the font name is dropped, so the name reads Cour.
  ApplyRPTF(format, "\1B1\2I0\2U2\2HF\2JR\2Q9\4plain\1N\3Cour\2K1\2S1\4");
  EXPECT_EQ(format.Bold, 1);
  EXPECT_EQ(format.Underline, 0);  // only "1" is on
  EXPECT_EQ(format.Pitch, 2);
  EXPECT_EQ(format.Justify, pjRight);
  EXPECT_EQ(format.FontName, "Cour");
  EXPECT_EQ(format.StrikeOut, 1);
  // Lower-case r clears styles and pitch but keeps the font name, whereas upper-case R resets the
  // whole format.
  ApplyRPTF(format, "\1r\4");
  EXPECT_EQ(format.Bold, 0);
  EXPECT_EQ(format.StrikeOut, 0);
  EXPECT_EQ(format.Subscript, 0);
  EXPECT_EQ(format.Pitch, 0);
  EXPECT_EQ(format.FontName, "Cour");
  EXPECT_EQ(format.Justify, pjRight);  // r leaves the paragraph alone

  // A number command needs a complete number as its argument: no digits, an empty argument,
  // trailing characters and a lone sign each raise the conversion error. A fresh format per case
  // keeps them independent.
  for (const char* bad : {"\1Zten\4", "\1C\4", "\1F1.5x\4", "\1L\4", "\1G-\4"}) {
    TRPTFFormat f;
    EXPECT_THROW(ApplyRPTF(f, bad), EConvertError) << Shown(bad);
  }
  TRPTFFormat f;
  // Commands are applied one by one as they are read, with no rollback. B1 has therefore taken
  // effect by the time the empty Z throws.
  EXPECT_THROW(ApplyRPTF(f, "\1B1\2Z"), EConvertError);  // unterminated, and no size
  EXPECT_EQ(f.Bold, 1);  // what came before the bad command stays applied
  EXPECT_NO_THROW(ApplyRPTF(f, "\1B1\2"));  // a separator at the end names nothing
}

TEST(RpRPTF, NextRPTFCommandWalksCommandsAcrossRuns)
{
  std::string text = "ab\1R\2N\3Ar\3ial\4cd\1JC";
  // Positions count from 1, and a start of 0 also finds the first command. In this text byte 1
  // stands at 3, R at 4 and the separator at 5, which is where the first call stops.
  int pos = 0;
  char letter;
  AnsiString argument;
  NextRPTFCommand(text, pos, letter, argument);
  EXPECT_EQ(letter, 'R');
  EXPECT_EQ(argument, "");
  EXPECT_EQ(pos, 5);  // on the separator
  NextRPTFCommand(text, pos, letter, argument);
  EXPECT_EQ(letter, 'N');
  EXPECT_EQ(argument, "Arial");
  // The scan leaves the first run at its suffix, skips the plain cd and picks up J in the next
  // run. That run has no suffix, so its argument ends with the text.
  NextRPTFCommand(text, pos, letter, argument);
  EXPECT_EQ(letter, 'J');
  EXPECT_EQ(argument, "C");
  EXPECT_EQ(pos, Length(text) + 1);
  // A blank letter with an empty argument is the sign that no command is left; a loop over
  // commands should stop on it.
  NextRPTFCommand(text, pos, letter, argument);
  EXPECT_EQ(letter, ' ');
  EXPECT_EQ(argument, "");

  pos = 1;
  NextRPTFCommand("x\1", pos, letter, argument);  // a prefix with nothing after it
  EXPECT_EQ(letter, ' ');
  EXPECT_EQ(pos, 3);
}

TEST(RpRPTF, SplitRPTFAndPlainLength)
{
  // Each call collects the adjacent runs at pos, then the plain text up to the next prefix, and
  // moves pos on. The three calls yield B1 and I1 with ab, Z9 with c, byte 4 and d, and U1 with
  // nothing.
  std::string text = "\1B1\4\1I1\4ab\1Z9\4c\4d\1U1";
  int pos = 1;
  AnsiString plain, runs;
  SplitRPTF(text, pos, plain, runs);
  EXPECT_EQ(Shown(runs), "<B1><I1>");
  EXPECT_EQ(plain, "ab");
  SplitRPTF(text, pos, plain, runs);
  EXPECT_EQ(Shown(runs), "<Z9>");
  EXPECT_EQ(plain, "c\4d");
  SplitRPTF(text, pos, plain, runs);
  EXPECT_EQ(Shown(runs), "<U1");  // unterminated: ends with the text
  EXPECT_EQ(plain, "");
  EXPECT_EQ(pos, Length(text) + 1);

  // The sum is 2 for ab and 3 for c, byte 4 and d. The unterminated U1 run at the end adds
  // nothing.
  EXPECT_EQ(PlainLength(text), 5);  // a stray suffix is plain text
  EXPECT_EQ(PlainLength("abc"), 3);
  EXPECT_EQ(PlainLength("ab\1"), 2);
  // A null pointer gives 0 whatever length is passed with it.
  EXPECT_EQ(PlainLength(nullptr, 5), 0);
}

// The second argument is the fallback when the text sets no justification. R counts as setting it,
// to left; a J after the first plain text does not change the result, and an unknown letter such
// as X keeps the fallback.
TEST(RpRPTF, RPTFJustify)
{
  EXPECT_EQ(RPTFJustify("plain", pjRight), pjRight);
  EXPECT_EQ(RPTFJustify("\1R\4x", pjRight), pjLeft);
  EXPECT_EQ(RPTFJustify("\1R\2JC\4x\1JR\4", pjRight), pjCenter);
  EXPECT_EQ(RPTFJustify("\1JX\4", pjBlock), pjBlock);
}

// ---- Measuring on a report ----------------------------------------------------------------------

void InRun(TTestReport& report, const std::function<void()>& body)
{
  // The checks run inside the print callback, while the report is executing. The body is captured
  // by reference, so it must stay alive until Execute returns.
  report.OnPrint = [&](TObject*) { body(); };
  report.Execute();
}

TEST(RpRPTF, TabbedTextWidthJumpsToMultiplesOfTheFixedTab)
{
  TTestReport report;
  InRun(report, [&] {
    report.SetFixedTabWidth(0.25);  // 150 pixels at 600 per inch
    for (int start : {0, 100, 150})
      EXPECT_EQ(TabbedTextWidth(report, "\t", start), 150) << start;
    EXPECT_EQ(TabbedTextWidth(report, "\t\t", 151), 300);  // a multiple of the tab stays
    // The start position is part of the result, so empty text gives back the start itself.
    EXPECT_EQ(TabbedTextWidth(report, "", 7), 7);

    // The font is selected around the direct GetTextExtent call, so that size.cx can be compared
    // with what TabbedTextWidth measures.
    report.SelectFont();
    TSize size;
    report.GetTextExtent("Hello", size);
    // The truncating division sends a width of 1 to 150 to 150 and a width of 151 to 300. The
    // second Hello then starts at that stop, which is why one more size.cx is added.
    EXPECT_EQ(TabbedTextWidth(report, "Hello\tHello", 0), 150 * ((size.cx - 1) / 150 + 1) + size.cx);
    report.DeselectFont();

    report.SetFixedTabWidth(0.0008);  // half a pixel rounds to 0
    // The pixel width of the tab is a divisor, and 0.0008 * 600 = 0.48 rounds to 0. Only text with
    // a tab reaches the division, so the next line does not throw.
    EXPECT_THROW(TabbedTextWidth(report, "a\tb", 0), EDivByZero);
    EXPECT_NO_THROW(TabbedTextWidth(report, "ab", 0));
  });
}

TEST(RpRPTF, RPTFTextWidthMeasuresEachSegmentInItsFontAndKeepsTheReportFont)
{
  TTestReport report;
  InRun(report, [&] {
    // Text without a visible character still measures 1 rather than 0, whether it is empty or
    // holds only a run.
    EXPECT_EQ(RPTFTextWidth(report, ""), 1);
    EXPECT_EQ(RPTFTextWidth(report, "\1B1\4"), 1);
    int plain = RPTFTextWidth(report, "\1R\4Hello");  // Arial 12
    int bigger = RPTFTextWidth(report, "\1R\2Z24\4Hello");
    // Z24 changes the size and nothing else, so the second word is measured just as in the run
    // above and the total is the exact sum of the two.
    int mixed = RPTFTextWidth(report, "\1R\4Hello\1Z24\4Hello");
    EXPECT_GT(plain, 100);
    EXPECT_NEAR(bigger, 2 * plain, 5);
    EXPECT_EQ(mixed, plain + bigger);
    EXPECT_EQ(report.FontName(), "Arial");
    EXPECT_NEAR(report.FontSize(), 10.0, 0.05);  // whole pixels at 600 per inch
    EXPECT_FALSE(report.Bold());
    // The line is as high as its tallest segment, here 24 of 72 points to the inch, and the
    // smaller Z6 after it does not lower it. The tolerance of 0.002 inch is 1.2 pixels at 600 per
    // inch.
    EXPECT_NEAR(RPTFLineHeight(report, "\1R\4a\1Z24\4b\1Z6\4c"), 24.0 / 72.0, 0.002);
    EXPECT_NEAR(RPTFLineHeight(report, "plain"), 10.0 / 72.0, 0.002);
    EXPECT_NEAR(report.FontSize(), 10.0, 0.05);  // whole pixels at 600 per inch
    // The report font must be restored on the error path too; the size and font stack checks that
    // follow would catch a font left behind by the exception.
    EXPECT_THROW(RPTFTextWidth(report, "\1Zbig\4x"), EConvertError);
    EXPECT_NEAR(report.FontSize(), 10.0, 0.05);  // whole pixels at 600 per inch
    EXPECT_FALSE(report.PopFont());  // the font stack was left as it was

    // Runs that reset the font to its natural width leave a condensed report font condensed.
    report.SetFontWidth(0.05);
    (void)RPTFTextWidth(report, "\1R\4abc");
    EXPECT_DOUBLE_EQ(report.FontWidth(), 0.05);
    (void)RPTFLineHeight(report, "\1r\4abc");
    EXPECT_DOUBLE_EQ(report.FontWidth(), 0.05);
  });
}

TEST(RpRPTF, ApplyRPTFToReportChangesTheReportFont)
{
  TTestReport report;
  InRun(report, [&] {
    // Rotation and width are set beforehand so that the R in the run has something to reset; both
    // are expected back at 0 below.
    report.SetFontRotation(90);
    report.SetFontWidth(0.1);
    ApplyRPTFToReport(report, "\1R\2NCourier New\2B1\2C255\2JC\2F1\4");
    EXPECT_EQ(report.FontName(), "Courier New");
    EXPECT_EQ(report.FontSize(), 12.0);
    EXPECT_TRUE(report.Bold());
    EXPECT_EQ(report.FontColor(), clRed);
    EXPECT_EQ(report.FontRotation(), 0);
    EXPECT_EQ(report.FontWidth(), 0.0);
    // Order within the run matters: r first clears the styles, bold included, and then S1 turns
    // subscript on. The font name survives r.
    ApplyRPTFToReport(report, "\1r\2S1\4");
    EXPECT_FALSE(report.Bold());
    EXPECT_TRUE(report.Subscript());
    EXPECT_EQ(report.FontName(), "Courier New");
  });
}

// ---- RTF reader ---------------------------------------------------------------------------------

TEST(RpRPTF, RTFToRPTF)
{
  TLocaleGuard english("en_US");
  struct Case {
    const char* rtf;
    const char* expected;
  };
  // Sizes arrive in half-points (\fs25 gives Z12.5) and indents in twips, 1440 to the inch (\fi720
  // gives F0.5). A format change becomes a run only when text follows, so a document without text
  // yields nothing. Raw line breaks and tabs in the source are dropped, while \par and \tab
  // produce real ones. Colour index 2 is blue: 255 * 65536 = 16711680.
  const Case cases[] = {
      {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1 Courier New;}}\f1\fs20 Hello\par})",
       "<R|NCourier New|Z10>Hello\r\n"},
      {R"({\b bold \i both \i0 bold})", "<R|B1>bold <I1>both <I0>bold"},
      {R"({\b bold {\i both }bold})", "<R|B1>bold <I1>both <I0>bold"},
      {R"({\b bold \i both \plain\b bold})", "<R|B1>bold <I1>both <I0>bold"},
      {R"({\b bold} plain)", "<R|B1>bold<R> plain"},
      {R"({\fonttbl{\f0 Times;}{\f2 Courier New;}}\f1 a\f2 b\f-5 c)", "<R>a<NCourier New>b<R>c"},
      {R"({\b x}}\i y)", "<R|B1>x<R|I1>y"},
      {R"({\*\foo text}{\info {\title t}x}visible)", "<R>visible"},
      {R"(\'e9t\'E9 \{x\} a\\b)", "<R>\xe9t\xe9 {x} a\\b"},
      {R"(\{x)", "<R>{x"},
      {R"(\fi720 \fs25 x)", "<R|F0.5|Z12.5>x"},
      {"a\r\n\tb\\tab c\\par", "<R>ab\tc\r\n"},
      {R"(\bullet\endash\emdash\lquote\rquote\ldblquote\rdblquote)", "<R>\x95\x96\x97\x91\x92\x93\x94"},
      {R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;}\cf1 r\cf2 b\cf0 k\cf9 x\cf-1 y)",
       "<R|C255>r<C16711680>b<R>kxy"},
      {R"(\qc x\pard y\qr\li1440\ri720 z)", "<R|JC>x<R>y<L1|G0.5|JR>z"},
      {R"(\ul u\ulnone n\strike s\strike0 t\sub d\nosupersub e\super f)",
       "<R|U1>u<R>n<K1>s<R>t<S1>d<R>e<P1>f"},
      {R"(\fs40 big\pntext x\plain y)", "<R|Z20>bigx<R>y"},
      {R"(\b0 a\b00 b\b1 c)", "<R>a<B1>bc"},
      {"", ""},
      {R"({\rtf1})", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rtf(c.rtf), Shown(c.expected)) << c.rtf;
}

TEST(RpRPTF, RTFToRPTFTakesTheDefaultFontFromTheTable)
{
  // \deff1 comes before the table, so its name can be looked up only once the table has been read.
  // After \f0 the \plain keeps Times, so y and z share one run.
  EXPECT_EQ(Rtf(R"({\deff1{\fonttbl{\f0 Times;}{\f1 Courier;}}x\f0 y\plain z})"), Shown("<R|NCourier>x<NTimes>yz"));
  EXPECT_EQ(Rtf(R"({\fonttbl}x)"), Shown("<R>x"));  // an empty table gives the default name
  EXPECT_EQ(Rtf(R"({\deff7{\fonttbl{\f0 Times;}}x})"), Shown("<R>x"));
  // The starred group inside the font entry is skipped, so its digits do not end up in the name.
  EXPECT_EQ(Rtf(R"({\fonttbl{\f0\fnil{\*\panose 0204}Symbol;}}\f0 x)"), Shown("<R|NSymbol>x"));
  std::string longName(50, 'n');
  // Font names are cut to 40 characters: of the 50 given here the run carries the first 40.
  EXPECT_EQ(Rtf("{\\fonttbl{\\f3 " + longName + ";}}\\f3 x"), Shown("<R|N" + longName.substr(0, 40) + ">x"));
}

TEST(RpRPTF, RTFToRPTFMends)
{
  // Font numbers beyond the 16-bit range allocate nothing and name no font.
  EXPECT_EQ(Rtf(R"({\fonttbl{\f2000000000 Big;}{\f32767 Top;}}\f2000000000 a\f32767 b)"), Shown("<R>a<NTop>b"));
  // Binary data is passed over wherever it stands, braces and all.
  EXPECT_EQ(Rtf(R"({\pict\bin3 }{x}after)"), Shown("<R>after"));
  // One space ends the control word, then two bytes are skipped, here \b. The text after the brace
  // is therefore not bold.
  EXPECT_EQ(Rtf(R"(a\bin2 \b{b)"), Shown("<R>ab"));
  // A negative count skips nothing, and a count past the end, as in the next case, swallows the
  // rest of the input without an error.
  EXPECT_EQ(Rtf(R"(a\bin-4 b)"), Shown("<R>ab"));
  EXPECT_EQ(Rtf(R"(a\bin99 bcd)"), Shown("<R>a"));
  // Colour components are clamped before they are combined.
  EXPECT_EQ(Rtf(R"({\colortbl;\red300\green-5\blue256;}\cf1 x)"), Shown("<R|C16711935>x"));
  // Bytes that frame runs cannot come in as text.
  EXPECT_EQ(Rtf(R"(a\'01Z99\'04b)"), Shown("<R>aZ99b"));
}

TEST(RpRPTF, RTFToRPTFNestedTablesEndAtTheirOwnBrace)
{
  // A table opened inside an open table adds to it; the rest of the outer table is no text.
  EXPECT_EQ(Rtf(R"({\fonttbl{\fonttbl x;}y;}z)"), Shown("\1R\2Ny\4z"));
  // The three colours get indexes 0, 1 and 2 in reading order across both tables, so \cf2 finds
  // the outer table's last entry, red 3.
  EXPECT_EQ(Rtf(R"({\colortbl\red1;{\colortbl\red2;}\red3;}\cf2 c)"), Shown("\1R\2C3\4c"));
  // The inner brace closes only the colour table; the font table goes on and still takes in B as
  // font 2.
  EXPECT_EQ(Rtf(R"({\fonttbl{\f1 A;}{\colortbl\red9;}{\f2 B;}}\f2 t)"), Shown("<R|NB>t"));
}

TEST(RpRPTF, RTFToRPTFBadInput)
{
  TLocaleGuard english("en_US");
  // In a broken hex escape a valid first digit is lost, but the character that is not a digit
  // stays as text: \'4x leaves x and \'zc leaves zc. An escape cut off by the end leaves nothing.
  EXPECT_EQ(Rtf(R"(a\'4xb\'zc\')"), Shown("<R>axbzc"));
  EXPECT_EQ(Rtf("}}}a{{{b"), Shown("<R>ab"));
  // The number is clamped to the 32-bit range and then halved: 2147483647 / 2 = 1073741823.5, and
  // on the negative side -2147483648 / 2 = -1073741824.
  EXPECT_EQ(Rtf(R"(\fs99999999999999999999 x)"), Shown("<R|Z1073741823.5>x"));
  EXPECT_EQ(Rtf(R"(\fs-99999999999999999999 x)"), Shown("<R|Z-1073741824>x"));
  EXPECT_EQ(Rtf("a\\"), Shown("<R>a"));
  EXPECT_EQ(Rtf("{\\pict {{{"), "");
  // Depth must not exhaust the call stack, which a reader recursing once per brace would risk
  // here.
  std::string deep(100000, '{');
  deep += "\\b x";
  EXPECT_EQ(Rtf(deep), Shown("<R|B1>x"));
  // The explicit length keeps the zero byte in the string; the reader drops it and carries on with
  // b.
  std::string nulls("a\0b", 3);
  EXPECT_EQ(Rtf(nulls), Shown("<R>ab"));
  TMemoryStream stream;
  RTFToRPTF(nullptr, 10, &stream);
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
}  // namespace ampwise
