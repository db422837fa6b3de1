// The RTF writer: header, escaping, colour table, tables, insert points, codes, objects, outline
// words, shading and keep-with-next mends, and RTF that the reader reads back to the same RTF.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "WPModelCheck.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

using testing_support::LoadRtf;

class RtfWriterTest : public ::testing::Test {
protected:
  RtfWriterTest()
  {
    InitWpReaderUnit();
    InitWPwrtRTFUnit();
  }
  void TearDown() override { EXPECT_EQ(CheckModel(text), ""); }
  static std::string SaveRtf(TWPRTFTextIo& source)
  {
    TMemoryStream stream;
    source.TextSaveFormat = "RTF";
    source.SaveToStream(stream);
    return std::string(stream.Bytes());
  }
  // What the writer wrote reads back to the same list marks and writes again to the same bytes.
  static void ExpectListsReadBack(const std::string& w1, const std::vector<std::string>& want);
  // Reads the RTF into a fresh text and writes it again.
  static std::string Rewrite(std::string_view rtf)
  {
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, rtf);
    EXPECT_EQ(CheckModel(t), "");
    return SaveRtf(t);
  }
  // Each input read and written, then read and written again, gives the first write's bytes.
  // Reads `rtf` into `first`, writes it, reads the write into `again` and expects that to write the
  // same again; gives the first write.
  static std::string ReadWriteReadAgain(const char* rtf, TWPRTFTextIo& first, TWPRTFTextIo& again)
  {
    LoadRtf(first, rtf);
    const std::string w1 = SaveRtf(first);
    LoadRtf(again, w1);
    EXPECT_EQ(SaveRtf(again), w1);
    return w1;
  }
  static void ExpectWritesTheSameAgain(std::initializer_list<const char*> inputs)
  {
    for (const char* rtf : inputs) {
      SCOPED_TRACE(rtf);
      const std::string w1 = Rewrite(rtf);
      EXPECT_EQ(Rewrite(w1), w1);
    }
  }
  // Numbers two new paragraphs "one" and "two" with a new level of `group`: their marks are `want`
  // before writing and after reading back.
  void ExpectNumberedPairReadsBack(TWPNumberStyle style, const char* textA, int group, int levelInGroup,
                                   const std::vector<std::string>& want);
  // Appends a paragraph holding `chars` with the text's current attribute.
  TParagraph* AddPar(std::string_view chars)
  {
    TParagraph* par = text.FirstPar();
    if (!first) {
      first = true;
    } else {
      while (par->Next)
        par = par->Next;
      text.NewParagraph(par, 8);
      par->Index = par->Prev->Index + 1;
    }
    text.SetBufferAt(par, par->FirstLine, 0, par->FirstLine->Length, chars.data(), static_cast<int>(chars.size()),
                     &text.ActAttr);
    return par;
  }
  static size_t Count(const std::string& s, std::string_view what)
  {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
      ++n;
    return n;
  }

  TWPRTFTextIo text{nullptr};
  bool first = false;
};

TEST_F(RtfWriterTest, FrameEscapesAndCharacters)
{
  AddPar("a{b}c\\d\xe4\tz");
  const std::string rtf = SaveRtf(text);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\deff0\\deftab720", 0), 0u) << rtf;
  EXPECT_NE(rtf.find("a\\{b\\}c\\\\d\\'e4\\tab z"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.substr(rtf.size() - 3), "\r\n}");
  // Braces balance: one "}" for every group still open when the text ends.
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
  }
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(Rewrite(rtf), rtf);
}

// A raised or lowered run ends with "\nosupersub" before the next run or the paragraph end: a reader
// that keeps text after "\super" aside until then would otherwise move the paragraphs that follow.
// A hyperlink's hidden target with RTF's own characters, quotation marks or control characters
// reads back unchanged from the HYPERLINK field.
TEST_F(RtfWriterTest, HyperlinkTargetsReadBackUnchanged)
{
  for (std::string target : {"C:\\dir\\{a}.rtf", "say \"hi\"", "\"", "tab\there", "dir\\", "dir\\\"x"}) {
    SCOPED_TRACE(target);
    text.Clear();
    text.Header().StoreOptions += soWordHyperLinkFormat;
    first = false;
    TParagraph* par = AddPar("site" + target);
    for (int i = 0; i < par->FirstLine->Length; ++i)
      par->FirstLine->Attrs[i].Style += i < 4 ? afsHyperLink : afsHidden;
    const std::string rtf = SaveRtf(text);
    TWPRTFTextIo back(nullptr);
    LoadRtf(back, rtf);
    EXPECT_EQ(PlainText(back), "site" + target) << rtf;
    const TLine* line = back.FirstPar()->FirstLine;
    ASSERT_EQ(line->Length, 4 + static_cast<int>(target.size()));
    EXPECT_TRUE(line->Attrs[3].Style.Contains(afsHyperLink));
    EXPECT_TRUE(line->Attrs[4].Style.Contains(afsHidden));
    EXPECT_EQ(CheckModel(back), "");
  }
}


// A hyperlink's hidden target is read in the font of the link's text, as the writer's field gives it
// back: in the font of the paragraph around the field (as office programs write links) it kept that
// font in the table, and the second write dropped it.
TEST_F(RtfWriterTest, HyperlinkTargetsTakeTheLinksFont)
{
  const std::string rtf =
      "{\\rtf1\\ansi\\deff3{\\fonttbl{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif;}"
      "{\\f4\\froman\\fprq2\\fcharset0 Times New Roman;}}\\pard\\plain \\s0\\f3\\fs24{\\f4 See }"
      "{{\\field{\\*\\fldinst HYPERLINK \"https://example.com/page\" }{\\fldrslt {\\f4\\ul Example link}{}}}"
      "\\f4 now.}\\par }";
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, rtf);
  const TLine* line = t.FirstPar()->FirstLine;
  ASSERT_EQ(PlainText(t).substr(0, 40), "See Example linkhttps://example.com/page");
  EXPECT_EQ(line->Attrs[16].Font, line->Attrs[4].Font);
  EXPECT_TRUE(line->Attrs[16].Style.Contains(afsHidden));
  const std::string w1 = SaveRtf(t);
  EXPECT_EQ(w1.find("Liberation Serif"), std::string::npos) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
}
// Numbering styles copied into another text keep the hanging indent of their list level, so the
// list table written from the copy still holds it.
// A link whose address stands in another font than its text (the editor gives a new address the
// formatting of the link's last character) keeps that address on saving.
TEST_F(RtfWriterTest, ALinksAddressInAnotherFontIsKept)
{
  for (const char* link : {"{\\f0\\uldb a}{\\f1\\uldb b}{\\f1\\v http://x/}", "{\\f0\\uldb ab}{\\f1\\v http://x/}"}) {
    SCOPED_TRACE(link);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, std::string("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\pard x ") + link + " y\\par}");
    const std::string w1 = SaveRtf(t);
    EXPECT_NE(w1.find("HYPERLINK \"http://x/\""), std::string::npos) << w1;
    TWPRTFTextIo back(nullptr);
    LoadRtf(back, w1);
    EXPECT_EQ(PlainText(back), "x abhttp://x/ y|") << w1;
  }
}
TEST_F(RtfWriterTest, CopiedNumberingStylesKeepTheirIndents)
{
  TWPRTFNumberingStyle* level = text.NumberStyles().AddStyle();
  level->Style = wp_1;
  level->TextA = ".";
  level->Group = 3;
  level->LevelInGroup = 1;
  level->IndentLeft = 720;
  level->IndentFirst = -360;
  TWPRTFTextIo copy(nullptr);
  copy.NumberStyles().Assign(&text.NumberStyles());
  const TWPRTFNumberingStyle* copied = copy.NumberStyles().FindNumberStyle(level->Number, 0);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->IndentLeft, 720);
  EXPECT_EQ(copied->IndentFirst, -360);
  EXPECT_NE(SaveRtf(copy).find("\\fi-360\\li720"), std::string::npos);
  EXPECT_EQ(CheckModel(copy), "");
}

// The list table in the shape a word processor writes it: a heading outline whose levels show no
// number, two bullet lists (one with a second level's white bullet, which no code page holds) and
// a numbered list, each its own list with its own override.
const char* const ForeignListTable =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}}"
    "{\\*\\listtable{\\list\\listtemplateid1"
    "{\\listlevel\\levelnfc255\\leveljc0\\levelstartat1\\levelfollow2{\\leveltext \\'01\\'00;}{\\levelnumbers\\'01;}\\fi0\\li0}"
    "{\\listlevel\\levelnfc0\\leveljc0\\levelstartat1\\levelfollow2{\\leveltext \\'00;}{\\levelnumbers;}\\fi0\\li0}"
    "\\listid1}"
    "{\\list\\listtemplateid2"
    "{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1\\levelfollow0{\\leveltext \\'01\\u8226 ?;}{\\levelnumbers;}\\f6\\fi-360\\li360}"
    "{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1\\levelfollow0{\\leveltext \\'01\\u9702 ?;}{\\levelnumbers;}\\f6\\fi-360\\li720}"
    "\\listid2}"
    "{\\list\\listtemplateid3"
    "{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1\\levelfollow0{\\leveltext \\'01\\u8226 ?;}{\\levelnumbers;}\\f6\\fi-360\\li567}"
    "\\listid3}"
    "{\\list\\listtemplateid4"
    "{\\listlevel\\levelnfc0\\leveljc0\\levelstartat1\\levelfollow0{\\leveltext \\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li360}"
    "\\listid4}}"
    "{\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}{\\listoverride\\listid2\\listoverridecount0\\ls2}"
    "{\\listoverride\\listid3\\listoverridecount0\\ls3}{\\listoverride\\listid4\\listoverridecount0\\ls4}}\n"
    "\\pard\\ilvl0\\ls1 Offer\\par\\pard Intro\\par\\pard\\ilvl1\\ls1 Items\\par"
    "\\pard\\ilvl0\\ls2 Apples\\par\\pard\\ilvl1\\ls2 Green pears\\par\\pard\\ilvl0\\ls2 Pears\\par"
    "\\pard\\ilvl0\\ls3 Cash\\par\\pard\\ilvl0\\ls3 Card\\par"
    "\\pard\\ilvl0\\ls4 Order\\par\\pard\\ilvl0\\ls4 Pay\\par\\pard\\ilvl0\\ls4 Collect\\par\\pard\\ilvl0\\ls4 Sign}";

// Each paragraph as "label|font|text" (font only for a numbering style with a font of its own).
std::vector<std::string> ListLabels(TWPRTFTextIo& t)
{
  t.RenumberText();
  std::vector<std::string> out;
  for (TParagraph* p = t.FirstPar(); p; p = p->Next) {
    TWPRTFNumberingStyle* style = nullptr;
    const AnsiString label = t.GetNumberText(p, style);
    out.push_back(label + "|" + (style && !label.empty() ? style->Font : AnsiString()) + "|" +
                  std::string(p->FirstLine->Chars, static_cast<size_t>(p->FirstLine->Length)));
  }
  return out;
}

void RtfWriterTest::ExpectListsReadBack(const std::string& w1, const std::vector<std::string>& want)
{
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, w1);
  EXPECT_EQ(ListLabels(again), want);
  EXPECT_EQ(SaveRtf(again), w1);
  EXPECT_EQ(CheckModel(again), "");
}

void RtfWriterTest::ExpectNumberedPairReadsBack(TWPNumberStyle style, const char* textA, int group, int levelInGroup,
                                                const std::vector<std::string>& want)
{
  TWPRTFNumberingStyle* level = text.NumberStyles().AddStyle();
  level->Style = style;
  level->TextA = textA;
  level->Group = group;
  level->LevelInGroup = levelInGroup;
  for (const char* chars : {"one", "two"}) {
    TParagraph* par = AddPar(chars);
    par->NumberStyle = static_cast<int16_t>(level->Number);
    par->NumberLevel = static_cast<uint8_t>(levelInGroup);
  }
  text.RenumberIndexes();
  EXPECT_EQ(ListLabels(text), want);
  ExpectListsReadBack(SaveRtf(text), want);
}

TEST_F(RtfWriterTest, ListsKeepTheirOwnOverridesAndMarks)
{
  LoadRtf(text, ForeignListTable);
  const std::vector<std::string> want = {
      "||Offer",
      "||Intro",
      "||Items",
      "\x95|Times New Roman|Apples",  // the level's font is not in the font table: the first font
      "\xa1|WingDings|Green pears",
      "\x95|Times New Roman|Pears",
      "\x95|Times New Roman|Cash",
      "\x95|Times New Roman|Card",
      "1.||Order",
      "2.||Pay",
      "3.||Collect",
      "4.||Sign"};
  EXPECT_EQ(ListLabels(text), want);
  const std::string w1 = SaveRtf(text);
  // Four lists, four overrides, each list's paragraphs pointing at its own.
  EXPECT_EQ(Count(w1, "{\\listoverride\\listid"), 4u) << w1;
  EXPECT_EQ(Count(w1, "\\ls1\\ilvl"), 2u) << w1;
  EXPECT_EQ(Count(w1, "\\ls2\\ilvl"), 3u) << w1;
  EXPECT_EQ(Count(w1, "\\ls3\\ilvl"), 2u) << w1;
  EXPECT_EQ(Count(w1, "\\ls4\\ilvl"), 4u) << w1;
  // Bullets and plain levels without a place for a number; the marks themselves are written.
  EXPECT_EQ(Count(w1, "\\levelnfc255{\\leveltext\\'00;}{\\levelnumbers;}"), 2u) << w1;
  EXPECT_EQ(Count(w1, "{\\leveltext\\'01\\'95;}{\\levelnumbers;}"), 2u) << w1;
  EXPECT_EQ(Count(w1, "{\\leveltext\\'01\\u9702 ?;}{\\levelnumbers;}"), 1u) << w1;
  EXPECT_EQ(Count(w1, "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"), 1u) << w1;
  ExpectListsReadBack(w1, want);
}

// Lists of numbering groups with a group between them that has no styles write the same again.
TEST_F(RtfWriterTest, ListGroupsWithAGapWriteTheSameAgain)
{
  // A fresh text has the outline levels of group 1; the list below is group 3.
  text.Header().AddFontName("Arial");
  ExpectNumberedPairReadsBack(wp_1, ".", 3, 1, {"1.||one", "2.||two"});
}

// Lists made with the simple styles are written with the old numbering words: each numbered
// paragraph carries its own group, none spans a paragraph end, and the numbers go on from one
// paragraph to the next; the library's bullet is written as the mark it draws.
TEST_F(RtfWriterTest, OldStyleNumbersBelongToEachParagraph)
{
  TWPRTFNumberingStyleCollection& styles = text.NumberStyles();
  const int bullet = styles.AddNumberStyle(wp_bullet, AnsiString(1, BulletChar), "", BulletFont, 360, 0, false, 0, 0);
  const int roman = styles.AddNumberStyle(wp_lg_i, "", ".", "", 360, 0, false, 0, 0);
  for (const char* s : {"b1", "b2", "b3"})
    AddPar(s)->NumberStyle = static_cast<int16_t>(bullet);
  for (const char* s : {"r1", "r2", "r3", "r4"})
    AddPar(s)->NumberStyle = static_cast<int16_t>(roman);
  AddPar("plain")->NumberStyle = 0;
  AddPar("r5")->NumberStyle = static_cast<int16_t>(roman);
  text.RenumberIndexes();
  const std::vector<std::string> want = {"l|WingDings|b1", "l|WingDings|b2", "l|WingDings|b3", "I.||r1", "II.||r2",
                                         "III.||r3", "IV.||r4", "||plain", "I.||r5"};
  ASSERT_EQ(ListLabels(text), want);
  const std::string w1 = SaveRtf(text);
  EXPECT_EQ(Count(w1, "{\\*\\pn "), 8u) << w1;
  EXPECT_EQ(Count(w1, "{\\pntxtb{\\u9679 ?}}"), 3u) << w1;
  // Beside them each style in use is a one-level list of its own, for readers that number only
  // from lists.
  EXPECT_EQ(Count(w1, "\\listsimple1"), 2u) << w1;
  EXPECT_EQ(Count(w1, "\\ilvl0"), 8u) << w1;
  // Every paragraph ends at the same group depth.
  std::vector<int> depths;
  int depth = 0;
  for (size_t i = 0; i < w1.size(); ++i) {
    if (w1[i] == '\\' && i + 1 < w1.size() && (w1[i + 1] == '{' || w1[i + 1] == '}' || w1[i + 1] == '\\')) {
      ++i;
      continue;
    }
    depth += w1[i] == '{' ? 1 : w1[i] == '}' ? -1 : 0;
    if (w1.compare(i, 5, "\\par\r") == 0)
      depths.push_back(depth);
  }
  ASSERT_EQ(depths.size(), 8u) << w1;
  EXPECT_EQ(std::count(depths.begin(), depths.end(), depths.front()), 8) << w1;
  ExpectListsReadBack(w1, want);
}

// What the writer wrote reads and writes back to the same bytes, also for rows that end without
// "\row": a cell without a row definition, a merged cell (the cell before covers it), a row with
// fewer cells than its definition (it keeps its part of the table's width, also in a table
// without indents), a row that the
// data ends, a merged cell's text at the row's end, a cell that the data ends after a merged
// cell, a cell paragraph that leaves the table at "\pard", a page break in a cell, a header that
// ends with a row or inside one; for a header that holds nothing; and for words after the
// document's closing brace that format its last, empty paragraph.
TEST_F(RtfWriterTest, RowsWithoutARowEndWriteTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf1 pi\\cell x\\par}", "{\\rtf1\\trowd\\cellx1000\\clmrg\\cellx2000 a\\cell b\\cell x\\par}",
                            "{\\rtf1{\\header \\*\\fldinst D}}x}", "{\\rtf1 x\\par}\\li720",
                            "{\\rtf1\\trowd\\cellx1000\\cellx2000 a\\cell x\\par}",
                            "{\\rtf1\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell b\\cell}",
                            "{\\rtf1\\trowd\\cellx1000\\clmrg\\cellx2000\\intbl a\\cell\\intbl b\\cell\\row}",
                            "{\\rtf1{\\*\\wptable\\tblleft100\\tblright200 Tab}\\trowd\\cellx2000\\clmrg\\cellx4000\\cellx6000"
                            "\\intbl a\\cell\\intbl{\\*\\wpcellname{A1}}",
                            "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell\\intbl b\\pard c\\par d}",
                            "{\\rtf1\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell\\intbl b\\page c\\cell\\row}",
                            "{\\rtf1\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell b\\page c\\cell\\row}",
                            "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell\\pard b\\par c\\cell\\row}",
                            "{\\rtf1{\\header\\trowd\\cellx1000\\intbl a\\cell\\row}b}",
                            "{\\rtf1{\\header\\trowd\\cellx1000\\cellx2000\\intbl a\\cell}b}",
                            "{\\rtf1{\\header\\intbl a}b}",
                            "{\\rtf1\\trowd\\cellx4320\\cellx8640\\intbl a\\cell\\pard x\\par}"});
}

// Rows of damaged or unusual tables write the same again:
// - very narrow cells, whose right edges the writer writes truncated from shares of the row, come
//   back to the same edges;
// - cell borders that name no side (or a kind of line a cell's definition does not keep) and border
//   spacing without borders are written as what they draw;
// - rows whose cells end at the same twips share one definition, also in a table narrower than 255
//   twips;
// - a section that starts after a table's last row at the end of the data keeps its paragraph, and
//   so its header;
// - a cell that only its name makes one is a cell of the row's table;
// - merged cells passed over at a row's start leave its first cell the first and do not widen the
//   last cell of the row before;
// - a table read before "\landscape" keeps its edges;
// - a table that follows another directly starts with a definition of its own.
TEST_F(RtfWriterTest, OddTablesWriteTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf1\\trowd\\cellx3\\cellx82\\intbl a\\cell b\\cell\\row}",
                            "{\\rtf1\\trowd\\trleft4279\\cellx4282\\cellx4360\\intbl a\\cell b\\cell\\row}",
                            "{\\rtf1{x\\margl1881\\trowd\\cell} of }",
                            "{\\rtf1\\trowd\\clvmrg\\brdrdb\\brdrw5\\cellx2000\\intbl x\\cell\\row}",
                            "{\\rtf1\\trowd\\brsp40\\cellx1000\\intbl a\\cell\\row}",
                            "{\\rtf1\\trowd\\brdrtablin\\clbrdrt\\cellx1000\\intbl a\\cell\\row"
                            "\\trowd\\clbrdrt\\cellx1000\\intbl b\\cell\\row}",
                            "{\\rtf1\\trowd\\brdrw5\\cellx1000\\intbl a\\cell\\row"
                            "\\trowd\\brdrdb\\brdrw5\\cellx1000\\intbl b\\cell\\row}",
                            "{\\rtf1{\\*\\wptable\\tblright8639}\\trowd\\cellx1\\intbl a\\cell\\row\\trowd\\intbl b\\cell c\\cell"
                            "\\row\\trowd\\cellx0\\cellx1\\intbl d\\cell e\\cell\\row}",
                            "{\\rtf1\\trowd\\cellx100\\intbl e\\cell\\row\\sect{\\header x}}",
                            "{\\rtf1 a\\par{\\*\\wpcellname{V}}\\cell b\\cell\\row}",
                            "{\\rtf1\\trowd\\clmrg\\cellx1000\\cellx2000\\cell\\cell\\intbl{d\\row\\intbl e}",
                            "{\\rtf1\\trowd\\cellx1000\\intbl c\\cell\\row\\trowd\\clmrg\\cellx500\\clmrg\\cellx1000\\cellx2000"
                            "\\cell\\cell d\\cell e\\cell\\row}",
                            "{\\rtf{\\cellx2\\cell}t\\landscape}",
                            "{\\rtf1\\trowd\\cellx1000\\intbl a\\cell\\row b\\pard\\trowd\\cellx1000\\intbl c\\cell\\row}",
                            "{\\rtf1 o\\intbl\\row\\\\\\pard\\trowd\\intbl"});
  EXPECT_NE(Rewrite("{\\rtf1\\trowd\\cellx100\\intbl e\\cell\\row\\sect{\\header x}}").find("{\\header"),
            std::string::npos);
}

// Paragraph borders that name no side and no other kind of line draw nothing: they are written as
// none, as they read back.
TEST_F(RtfWriterTest, ParagraphBordersThatDrawNothingWriteTheSameAgain)
{
  for (const char* rtf : {"{\\rtf1 a\\par\\brdrt\\brdrnone b\\par c}", "{\\rtf1\\brdrdb a}"}) {
    SCOPED_TRACE(rtf);
    const std::string w1 = Rewrite(rtf);
    EXPECT_EQ(w1.find("\\brdrw"), std::string::npos) << w1;
    EXPECT_EQ(Rewrite(w1), w1);
  }
}

// Paragraphs with different borders are written in border groups of their own: each reads back
// with its own lines, width and colour, not those of the paragraph before it.
TEST_F(RtfWriterTest, NeighboursWithOtherBordersKeepTheirOwn)
{
  struct TCase {
    const char* rtf;
    TBorderType lines[2];
  };
  const TCase cases[] = {
      {"{\\rtf1\\brdrt\\brdrs x\\par\\pard\\brdrb\\brdrs y}", {{BlTop}, {BLBottom}}},
      {"{\\rtf1\\brdrt\\brdrs x\\par\\pard\\brdrt\\brdrs\\brdrw40 y}", {{BlTop}, {BlTop}}},
      {"{\\rtf1\\brdrt\\brdrs x\\par y}", {{BlTop}, {BlTop}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.rtf);
    TWPRTFTextIo source(nullptr);
    LoadRtf(source, c.rtf);
    const std::string w1 = SaveRtf(source);
    TWPRTFTextIo back(nullptr);
    LoadRtf(back, w1);
    const TParagraph* a = source.FirstPar();
    const TParagraph* b = back.FirstPar();
    for (int i = 0; i < 2; ++i, a = a->Next, b = b->Next) {
      ASSERT_TRUE(a && b) << w1;
      for (TOneBorderType side : {BlTop, BLBottom})
        EXPECT_EQ(b->Border.Lines.Contains(side), c.lines[i].Contains(side)) << "paragraph " << i << ": " << w1;
      EXPECT_EQ(b->Border.Width, a->Border.Width) << "paragraph " << i << ": " << w1;
    }
    EXPECT_EQ(Rewrite(w1), w1);
  }
}

// A landscape page is as wide as its "\paperw": a table narrower than its text keeps its edges.
TEST_F(RtfWriterTest, TablesOfLandscapePagesKeepTheirEdges)
{
  const std::string w1 = Rewrite("{\\rtf1\\landscape\\paperw15840\\paperh12240\\margl1800\\margr1800"
                                 "\\trowd\\cellx3048\\cellx6120\\intbl a\\cell b\\cell\\row}");
  EXPECT_NE(w1.find("\\cellx3048\\cellx6120\\intbl"), std::string::npos) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
}

// A row starts a definition of its own only where its words differ from the row before: a shading
// without a colour and a second vertical alignment are not written, so they start none. A page
// narrower than its margins leaves a row one twip, as the reader takes it, not none: its edges
// still end where its cells do. A row's gap is padding for its cells without border spacing, so it
// is the smallest spacing of its cells. Each reads and writes back to the same bytes.
TEST_F(RtfWriterTest, RowDefinitionsWriteTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf1\\cfpat\\cellx\\cell\\row\\trowd\\intbl",
                            "{\\rtf1\\trowd\\clvertalc\\clvertalb\\cellx1000\\intbl a\\cell\\row"
                            "\\trowd\\clvertalc\\cellx1000\\intbl b\\cell\\row}",
                            "{\\rtf\\paperw4\\cellx1\\cell x}",
                            "{\\rtf1\\trowd\\brsp40\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row}"});
}

// A header or footer read between two rows of the body reads its rows on its own: the body's table
// keeps its indents and its row goes on as it was, so both write the same again.
TEST_F(RtfWriterTest, TablesAroundAHeaderOrFooterWriteTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf\\cellx2\\cell\\sect{\\footer b\\intbl}t\\sect",
                            "{\\rtf1\\trowd\\cellx2000\\intbl a\\cell\\row\\sect{\\footer\\trowd\\cellx1000\\intbl f\\cell\\row}"
                            "\\trowd\\cellx500\\intbl b\\cell\\row}"});
}

// Cells numbered by a list in groups of their own keep their numbers, in the body and in a header:
// the number of the cell before is not taken for the next cell's own.
TEST_F(RtfWriterTest, NumberedCellsKeepTheirNumbers)
{
  const std::string lists = "{\\rtf1{\\*\\listtable{\\list\\listtemplateid1\\listsimple1{\\listlevel\\levelnfc0"
                            "{\\leveltext\\'01\\'00;}{\\levelnumbers\\'01;}}\\listid7}}"
                            "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}";
  const std::string row = "\\trowd\\cellx1000\\cellx2000\\intbl{\\ls1\\ilvl0 a\\cell}\\intbl{\\ls1\\ilvl0 b\\cell}\\row";
  for (const std::string& rtf : {lists + row + "}", lists + "{\\header " + row + "}x}"}) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, rtf);
    const TParagraph* cells = t.FirstPar();
    if (t.SpecialTextCount() > 0)
      cells = t.GetSpecialText(0)->FirstPar();
    ASSERT_TRUE(cells && cells->Next);
    EXPECT_NE(cells->NumberStyle, 0);
    EXPECT_NE(cells->Next->NumberStyle, 0);
    const std::string w1 = SaveRtf(t);
    EXPECT_EQ(Rewrite(w1), w1);
  }
}

// Bookmarks are read as pairs, as they are written: an end without its start is dropped, and a
// start still open where the text (or a header) ends is ended there. Both read and write back to
// the same bytes.
TEST_F(RtfWriterTest, UnpairedBookmarksWriteTheSameAgain)
{
  for (const char* rtf : {"{\\rtf1{\\*\\bkmkend e}x}", "{\\rtf1{\\*\\bkmkstart a}x\\par y}",
                          "{\\rtf1 w{\\*\\bkmkend a}x{\\*\\bkmkstart a}y{\\*\\bkmkend a}z}",
                          "{\\rtf1{\\*\\bkmkstart a}x{\\*\\bkmkstart a}y{\\*\\bkmkend a}z}",
                          "{\\rtf1{\\header{\\*\\bkmkstart h}x}{\\*\\bkmkend h}y}"}) {
    SCOPED_TRACE(rtf);
    const std::string w1 = Rewrite(rtf);
    EXPECT_EQ(Count(w1, "\\bkmkstart"), Count(w1, "\\bkmkend")) << w1;
    EXPECT_EQ(Rewrite(w1), w1);
  }
}

// A footnote takes the character before it as its mark, but never a bookmark, object or
// insert-point character, nor the mark of another footnote (their references would be lost); a
// footnote without such a character gets a mark of its own. No footnote text is lost, and the
// result writes the same again.
TEST_F(RtfWriterTest, FootnotesWithoutAMarkOfTheirOwnWriteTheSameAgain)
{
  struct Case {
    const char* rtf;
    std::vector<const char*> notes;
  };
  const Case cases[] = {
      {"{\\rtf1{\\*\\footnote n}b}", {"n"}},
      {"{\\rtf1 a\\par{\\*\\footnote n}b}", {"n"}},
      {"{\\rtf1 a{\\*\\footnote m}{\\*\\footnote n}b}", {"m", "n"}},
      {"{\\rtf1 1{\\*\\footnote m}{\\*\\bkmkstart a}{\\*\\footnote n}y{\\*\\bkmkend a}}", {"m", "n"}},
      {"{\\rtf1 1{\\*\\footnote m}x{\\field{\\*\\fldinst PAGE}}{\\*\\footnote n}}", {"m", "n"}},
      {"{\\rtf1 x{\\*\\bkmkstart a}y{\\*\\bkmkend a}{\\*\\footnote n}}", {"n"}},
      {"{\\rtf\\footnote\\bkmkstart r}\\footnote", {"", ""}},
      {"{\\rtf1 a\\line{\\*\\footnote n}b}", {"n"}},
      {"{\\rtf1\\trowd\\cellx1000\\intbl a\\par{\\*\\footnote n}\\cell\\row}", {"n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    const std::string w1 = Rewrite(c.rtf);
    EXPECT_EQ(Count(w1, "{\\*\\footnote"), c.notes.size()) << w1;
    for (const char* note : c.notes)
      EXPECT_EQ(Count(w1, std::string("}\r\n") + note + "}}"),
                static_cast<size_t>(std::count(c.notes.begin(), c.notes.end(), std::string_view(note))))
          << note << "\n" << w1;
    EXPECT_EQ(Count(w1, "\\bkmkstart"), Count(w1, "\\bkmkend")) << w1;
    EXPECT_EQ(Rewrite(w1), w1);
  }
}

// Automatically numbered footnotes keep their texts and marks through every read: "\chftn" in a
// footnote's text is the mark's own occurrence there, so a text that starts with the mark's
// character keeps it; from footnote 10 on the leading digits stand as text before the mark and are
// not added again on reading.
TEST_F(RtfWriterTest, AutomaticallyNumberedFootnotesKeepTheirTextsAndDigits)
{
  auto notes = [](TWPRTFTextIo& t) {
    std::vector<std::string> found;
    for (const TParagraph* p = t.FirstPar(); p; p = p->Next)
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i)
          if (l->Attrs && l->Attrs[i].Style.Contains(afsIsFootnote))
            if (const TWPFootnoteData* data = t.FootnoteList.GetData(static_cast<int>(l->Attrs[i].Reference)))
              found.push_back(data->Text);
    return found;
  };
  std::string eleven = "{\\rtf1 ", elevenPlain;
  std::vector<std::string> elevenNotes;
  for (int n = 1; n <= 11; ++n) {
    eleven += "a\\chftn{\\*\\footnote n" + std::to_string(n) + "}";
    elevenPlain += "a" + std::to_string(n);
    elevenNotes.push_back("n" + std::to_string(n));
  }
  eleven += "}";
  struct Case {
    std::string rtf;
    std::string plain;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"{\\rtf1 a\\chftn{\\*\\footnote 11 apples}}", "a1", {"1 apples"}},
      {"{\\rtf1 a{\\super\\chftn}{\\footnote\\pard{\\super\\chftn}1 pear}}", "a1", {"1 pear"}},
      {"{\\rtf\\chftn\\footnote}\\chftn{\\footnote}\\chftn{\\e\\footnote\\333}", "123", {"", "", "3"}},
      {eleven, elevenPlain, elevenNotes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    TWPRTFTextIo first(nullptr);
    LoadRtf(first, c.rtf);
    EXPECT_EQ(PlainText(first), c.plain);
    EXPECT_EQ(notes(first), c.notes);
    const std::string w1 = SaveRtf(first);
    TWPRTFTextIo again(nullptr);
    LoadRtf(again, w1);
    EXPECT_EQ(PlainText(again), c.plain) << w1;
    EXPECT_EQ(notes(again), c.notes) << w1;
    EXPECT_EQ(SaveRtf(again), w1);
  }
}

// A symbol field that stands for no character of text (no code, an object character's code, a
// carriage return) leaves no trace: no character and not its font in the font table, which reading
// back would drop. One that stands for a character keeps both.
TEST_F(RtfWriterTest, SymbolFieldsWithoutACharacterLeaveNoFont)
{
  const std::pair<const char*, bool> cases[] = {
      {"{\\rtf1{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}}}", true},
      {"{\\rtf1{\\field{\\*\\fldinst SYMBOL \\\\f \"Symbol\"}}}", false},
      {"{\\rtf\\fldinst SYMBOL f \"Symbol}", false},
      {"{\\rtf1{\\field{\\*\\fldinst SYMBOL 1 \\\\f \"Symbol\"}}}", false},
      {"{\\rtf1{\\field{\\*\\fldinst SYMBOL 13 \\\\f \"Symbol\"}}}", false},
      {"{\\rtf{\\fldinst{MERGEFIELD}} \\fldinst SYMBOL 1 \\\\f \"Symbol\"}", false},
  };
  for (const auto& [rtf, kept] : cases) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo first(nullptr);
    LoadRtf(first, rtf);
    const std::string plain = PlainText(first);
    EXPECT_EQ(plain.find_first_of(std::string("\x01\x02\x03\r", 4)), std::string::npos);
    const std::string w1 = SaveRtf(first);
    EXPECT_EQ(w1.find("Symbol;") != std::string::npos, kept) << w1;
    EXPECT_EQ(plain.find('\xb7') != std::string::npos, kept);
    EXPECT_EQ(Rewrite(w1), w1);
  }
}

// An empty paragraph's end attribute writes no raw code, which has no character to hold. A group
// opened inside a tab group cannot take its stops away, and one closed after "\pard" gives back
// what was in force where it opened: a paragraph without stops closes the tab group that set them,
// and "\pard" closes tab groups first, so neither stops nor "\keep" come back where a paragraph
// had none.
TEST_F(RtfWriterTest, EmptyRawCodeAndParagraphGroupsWriteTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf\\intbl\\wprtf}", "{\\rtf\\tx5000\\par\\box\\tx5000\\par\\pard\\box}",
                            "{\\rtf1\\tx720 a\\par\\tx720\\brdrt\\brdrs b\\par\\pard\\brdrt\\brdrs c\\par\\tx900 d}",
                            "{\\rtf\\keep\\tx720\\par\\pard\\tx720\\par\\pard\\par\\d\\tx4"});
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, Rewrite("{\\rtf1\\tx720 a\\par\\tx720\\box b\\par\\pard\\box c}"));
  const TParagraph* c = t.FirstPar()->Next->Next;
  ASSERT_NE(c, nullptr);
  EXPECT_NE(t.FirstPar()->Next->TabBits, 0u);
  EXPECT_EQ(c->TabBits, 0u);
  EXPECT_TRUE(c->Border.Lines.Contains(BlEnabled));
  TWPRTFTextIo k(nullptr);
  LoadRtf(k, Rewrite("{\\rtf1\\keep\\tx720 a\\par\\pard\\tx720 b\\par\\pard c\\par\\tx900 d}"));
  const TParagraph* d = k.FirstPar()->Next->Next->Next;
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(k.FirstPar()->Prop.Contains(paprKeep));
  EXPECT_FALSE(d->Prop.Contains(paprKeep));
  EXPECT_NE(d->TabBits, 0u);
}

// Raw RTF code is read up to the first "\\wprtf0" in it, but the code stored can hold that word: a
// line feed or NUL that the reader drops stood between its letters, or two runs of code met. Such
// code reads back as the same code, braces, paragraph and character words included, and writes the
// same again.
TEST_F(RtfWriterTest, RawCodeHoldingItsEndWordReadsBackAsTheSameCode)
{
  const auto codeOf = [](const TWPRTFText& t) {
    std::string code;
    for (TParagraph* par = t.FirstPar(); par; par = par->Next)
      for (TLine* line = par->FirstLine; line; line = line->Next)
        for (int i = 0; i < line->Length; ++i)
          if (line->Attrs && line->Attrs[i].Style.Contains(afsIsRTFCode))
            code += line->Chars[i];
    return code;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"{\\rtf1\\wprtf1 a\\wpr\ntf0 b\\wprtf0 c}", "a\\wprtf0 b"},
      {"{\\rtf1\\wprtf1 {\\b x\\wprtf\r\n0\\par}\\plain\\wprtf0 y}", "{\\b x\\wprtf0\\par}\\plain"},
      {"{\\rtf1\\wprtf1 \\wpr\\wprtf0 \\b\\wprtf1 tf0\\wprtf0 }", "\\wprtf0"},
  };
  for (const auto& [rtf, code] : cases) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo first(nullptr), again(nullptr);
    const std::string w1 = ReadWriteReadAgain(rtf, first, again);
    EXPECT_EQ(codeOf(first), code);
    EXPECT_EQ(codeOf(again), code) << w1;
    EXPECT_EQ(PlainText(again), PlainText(first)) << w1;
  }
}

// The words a line's end writes (line heights, hard line breaks) are no part of raw code that goes
// on in the next line: the code ends before them and reads back as it was.
TEST_F(RtfWriterTest, RawCodeEndsBeforeTheWordsOfALineEnd)
{
  struct TLinesText : TWPRTFTextIo {
    using TWPRTFTextIo::SplitLineAt;
    TLinesText() : TWPRTFTextIo(nullptr) {}
  };
  // A hard line break makes a paragraph of each line.
  const std::pair<TOneStoreOption, const char*> cases[] = {{soWordwrapInformation, "c|ab|d"},
                                                           {soHardLineBreaks, "c|a|b|d"}};
  for (const auto& [option, plain] : cases) {
    TLinesText lines;
    LoadRtf(lines, "{\\rtf1 c\\par\\wprtf1 ab\\wprtf0 \\par d}");
    ASSERT_NE(lines.SplitLineAt(lines.FirstPar()->Next->FirstLine, 1), nullptr);
    lines.Header().StoreOptions += option;
    const std::string w1 = SaveRtf(lines);
    TWPRTFTextIo again(nullptr);
    LoadRtf(again, w1);
    EXPECT_EQ(PlainText(again), plain) << w1;
    EXPECT_EQ(CheckModel(lines), "");
  }
}

// A field nested in another field's instruction is read as a field of its own; the instruction
// around it goes on after it with what it held and its quoting as they were: a link whose
// instruction holds a field keeps its target, and a switch after a field whose quotation mark was
// not closed is still a switch.
TEST_F(RtfWriterTest, AFieldNestedInAnInstructionLeavesTheInstructionAsItWas)
{
  const auto marked = [](const TWPRTFText& t, TOneWrtStyle style) {
    std::string chars;
    for (TLine* line = t.FirstPar()->FirstLine; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i)
        if (line->Attrs && line->Attrs[i].Style.Contains(style))
          chars += line->Chars[i];
    return chars;
  };
  const std::tuple<const char*, const char*, const char*> cases[] = {
      // instruction, the link's text, its target
      {"HYPERLINK \"http://a/\" {\\field{\\*\\fldinst{MERGEFIELD \"n m}}{\\fldrslt x}} \\\\l \"b\"", "link",
       "http://a/"},
      {"{\\field{\\*\\fldinst{MERGEFIELD \"n}}} HYPERLINK \\\\l \"b\"", "link", "b"},
      {"HYPERLINK \"b\" {\\field{\\*\\fldinst{PAGEREF \"c}}{\\fldrslt 1}}", "link", "b"},
  };
  for (const auto& [inst, text, target] : cases) {
    const std::string rtf = std::string("{\\rtf1 a{\\field{\\*\\fldinst{") + inst + "}}{\\fldrslt link}}z}";
    SCOPED_TRACE(rtf);
    TWPRTFTextIo first(nullptr), again(nullptr);
    const std::string w1 = ReadWriteReadAgain(rtf.c_str(), first, again);
    for (const TWPRTFText* t : {&first, &again}) {
      EXPECT_EQ(marked(*t, afsHyperLink), text) << w1;
      EXPECT_EQ(marked(*t, afsHidden), target) << w1;
    }
  }
}

// A table announcement is read for the row definition after it: a cell that goes on under the
// definition before it is written without one.
TEST_F(RtfWriterTest, TableAnnouncementsStandBeforeRowDefinitions)
{
  const std::string w1 = Rewrite("{\\rtf\\wptable}\\trowd\\c\\cell\\cell\\row\\cell\\trowd\\a\\cell");
  EXPECT_EQ(Count(w1, "{\\*\\wptable"), Count(w1, "{\\*\\wptable}{\\pard\\trowd")) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
}

// Damaged input of all kinds outside tables: what the writer writes of it reads and writes back to
// the same bytes. Raw RTF code that is raised ends before "\nosupersub"; a header of a section
// that no paragraph starts writes no section words; a font used only by a header that a later one
// replaced is not kept; a border style without a line writes no border group; texts around a list
// number are cut to what a list level's text holds; raw RTF code ends before a bookmark or the end
// of a hyperlink; a merge field without a name is named as "\inspnt" names one; an empty
// paragraph keeps its hidden end attribute; a restart of numbering is its paragraph's alone (below);
// fonts written alike are written as one; a bookmark in a link marked "\uldb" is no part of its
// target; bytes that stand for number places are dropped from the texts around a number; an
// empty header's numbering makes no list; a raised link that ends with its paragraph closes its
// field before "\nosupersub"; a size below none is the default size.
TEST_F(RtfWriterTest, DamagedTextWritesTheSameAgain)
{
  // Texts around a list number longer than a list level's text holds.
  const std::string longNumberTexts = "{\\rtf1{\\pnseclvl2{\\pntxtb " + std::string(60, 'b') + "}{\\pntxta " +
                                      std::string(60, 'a') + "}}{\\pn\\pnlvlbody\\pndec{\\pntxtb " +
                                      std::string(99, 'c') + "}}x\\par}";
  ExpectWritesTheSameAgain({"{\\rtf1\\super\\wprtf}", "{\\rtf1 a{\\super\\wprtf1 b}c\\par d}",
                            "{\\rtf1\\sect{\\header x}\\sect}",
                            "{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}}\\facingp{\\header\\f1 x}{\\header y}z}",
                            "{\\rtf1\\brdrdb x}", "{\\rtf1\\brdrdb\\brdrw20 x\\par\\brdrt\\brdrs y}",
                            longNumberTexts.c_str(), "{\\rtf1{\\*\\bkmkstart a}\\wprtf x}",
                            "{\\rtf1{\\fldinst{HYPERLINK}}\\wprtf}", "{\\rtf1{\\fldinst{MERGEFIELD}}i}",
                            "{\\rtf1\\v\\par\\par x}", "{\\rtf1\\pnstart2{\\pn}\\par",
                            "{\\rtf1{\\fonttbl{\\f0 WingDings;}}a{\\fonttbl{\\f0 WingDings;}}\\f0 b}",
                            "{\\rtf1\\uldb a{\\*\\bkmkstart b}}", "{\\rtf1{\\pnseclvl2{\\pntxtb a\\'01}}}",
                            "{\\rtf1{\\headerr \\pn x}}", "{\\rtf1\\uldb\\super a\\par b}", "{\\rtf1\\fs-4\\par}"});
}

// A field's mask is written so that it reads back as it is: between quotation marks where a
// backslash in it would be read as a switch or its blanks trimmed. A symbol field's font is named
// as the font table reads its names back.
TEST_F(RtfWriterTest, FieldMasksAndSymbolFontsReadBackAsWritten)
{
  auto masks = [](TWPRTFTextIo& t) {
    std::vector<std::string> found;
    for (const TParagraph* p = t.FirstPar(); p; p = p->Next)
      for (int i = 0; i < p->FirstLine->Length; ++i)
        if (p->FirstLine->Attrs && p->FirstLine->Attrs[i].Style.Contains(afsIsObject))
          if (TTextObj* o = t.ObjReferenceList.GetItemReference(static_cast<int>(p->FirstLine->Attrs[i].Reference)))
            if (auto* field = dynamic_cast<TWPObjectField*>(o->Obj))
              found.push_back(field->FieldMask);
    return found;
  };
  const std::pair<const char*, const char*> cases[] = {
      {"{\\rtf1{\\field{\\*\\fldinst{DATE \\\\@ \"dd\\\\MM\"}}}}", "dd\\MM"},
      {"{\\rtf1{\\field{\\*\\fldinst{X \" padded \"}}}}", " padded "},
      {"{\\rtf1{\\field{\\*\\fldinst{X \"\\\\y\"}}}}", "\\y"},
      {"{\\rtf1{\\field{\\*\\fldinst{X \"c:\\\\\\\\pic.png}}}}", "c:\\\\pic.png"},
      {"{\\rtf1{\\field{\\*\\fldinst{DATE dd.MM.yyyy}}}}", "dd.MM.yyyy"},
  };
  for (const auto& [rtf, mask] : cases) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo first(nullptr);
    LoadRtf(first, rtf);
    EXPECT_EQ(masks(first), std::vector<std::string>{mask});
    const std::string w1 = SaveRtf(first);
    TWPRTFTextIo again(nullptr);
    LoadRtf(again, w1);
    EXPECT_EQ(masks(again), std::vector<std::string>{mask}) << w1;
    EXPECT_EQ(SaveRtf(again), w1);
  }
  // The mask that reads back plainly is written as before.
  EXPECT_NE(Rewrite("{\\rtf1{\\field{\\*\\fldinst{DATE dd.MM.yyyy}}}}").find("{DATE dd.MM.yyyy}"), std::string::npos);

  const std::string w1 = Rewrite("{\\rtf1{\\field{\\*\\fldinst SYMBOL 65 \\\\f \" Sym;bol \"}}}");
  EXPECT_NE(w1.find("\\fcharset0 Sym;}"), std::string::npos) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
}

// A field, page reference or hyperlink in the merged text of a merge field would end the merge
// field where it is read: the merge field ends before it, and the text stays merged text. Raw RTF
// code ends before the merge field's closing brace. A line break that is a merge field's first
// character is written as one.
TEST_F(RtfWriterTest, FieldsInMergedTextWriteTheSameAgain)
{
  auto automaticObjects = [](const TWPRTFTextIo& t) {
    int n = 0;
    for (const TParagraph* p = t.FirstPar(); p; p = p->Next)
      for (int i = 0; i < p->FirstLine->Length; ++i)
        n += p->FirstLine->Attrs && p->FirstLine->Attrs[i].Style.Contains(afsIsObject) &&
             p->FirstLine->Attrs[i].Style.Contains(afsAutomatic);
    return n;
  };
  for (const char* rtf : {"{\\rtf1{\\fldinst{MERGEFIELD}}{xe\\chpgn}}", "{\\rtf1{\\fldinst{MERGEFIELD}}{ex\\fldinst{PAGEREF}}}",
                          "{\\rtf1\\inspnt1\\inaut{\\fldinst{\"}}\\field}",
                          "{\\rtf1{\\field{\\*\\fldinst{MERGEFIELD m}}{\\fldrslt a\\chpgn b}} c}",
                          "{\\rtf1{\\fldinst{MERGEFIELD}}\\wprtf{\\fldrslt}", "{\\rtf1{\\fldinst{MERGEFIELD}}\\wprtf\\par b}",
                          "{\\rtf1{\\field{\\*\\fldinst{MERGEFIELD m}}{\\fldrslt \\line b}} c}"}) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo first(nullptr), again(nullptr);
    const std::string w1 = ReadWriteReadAgain(rtf, first, again);
    EXPECT_EQ(automaticObjects(again), automaticObjects(first)) << w1;
  }
}

// A bookmark in a merge field's merged text is merged text, as the writer leaves it inside the
// field; "\inaut1" in an empty paragraph marks the paragraph's end as the other character words do.
TEST_F(RtfWriterTest, BookmarksAndEmptyParagraphsInMergedTextWriteTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf\\inspnt3\\inaut\\bkmkstart h}", "{\\rtf\\bkmkstart c}\\inspnt2\\inaut",
                            "{\\rtf1\\inspnt1\\inaut x{\\*\\bkmkstart a}y\\inspnt2 z{\\*\\bkmkend a}}",
                            "{\\rtf\\inaut\\par\\fs"});
}

// A special character word in a bookmark's group is part of the bookmark's name, not text of the
// document (text there would be marked as inside the group and split its run).
TEST_F(RtfWriterTest, SpecialCharactersInABookmarkNameStayInTheName)
{
  ExpectWritesTheSameAgain({"{\\rtf<\\bkmkstart\\plain\\_", "{\\rtf{y\\bkmkstart\\plain\\_"});
  const std::string w1 = Rewrite("{\\rtf1{\\*\\bkmkstart a\\_b}x{\\*\\bkmkend a\\_b}}");
  EXPECT_NE(w1.find("{\\*\\bkmkstart a-b}"), std::string::npos) << w1;
  EXPECT_NE(w1.find("{\\*\\bkmkend a-b}"), std::string::npos) << w1;
  EXPECT_EQ(Count(w1, "-"), 2u) << w1;
}

// A named insert point is a merge field of its own, which read inside a hyperlink's field would end
// the link there and lose its target: the link closes before it, and the insert point keeps its
// link mark as "\uldb". A hidden character of a link is written as hidden text and makes no run of
// its own.
TEST_F(RtfWriterTest, HyperlinksAroundInsertPointsWriteTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf\\uldb\\inspnt2", "{\\rtf1\\uldb x\\inspnt1 y\\v z}",
                            "{\\rtf1\\uldb x{\\field{\\*\\fldinst{MERGEFIELD a}}{\\fldrslt bc}}\\v z}",
                            "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK a}}{\\fldrslt \\v x}}}",
                            "{\\rtf1\\v\\uldb x\\uldb0 a}"});
  // The link's target is kept and the insert point is still part of the link.
  const std::string w1 = Rewrite("{\\rtf1\\uldb x\\inspnt1 y\\v z}");
  EXPECT_NE(w1.find("HYPERLINK \"z\""), std::string::npos) << w1;
  EXPECT_NE(w1.find("\\uldb {\\field{\\*\\fldinst{MERGEFIELD TAG1 }}y"), std::string::npos) << w1;
}

// A link's text in fonts the font table writes as one entry (two tables naming the same symbol
// font) is one run of the link's result, as it reads back.
TEST_F(RtfWriterTest, LinkTextInFontsWrittenAsOneWritesTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf1{\\fonttblnttbl{\\f0 WingDings;}}a{\\fonttbl{\\f0 WingDings;}}\\f0 b\\uldb a"
                            "{\\*\\bkmkstart b{\\f0 WingDings;}}a{\\fonttbl{\\f0 WingDings;}}\\f0 b\\uldb a{\\*\\bkmkstart b}}"});
}

// Characters that differ only in what is never written (the marks of where they differ from their
// paragraph style, of a bookmark's text) go on in one run, which is how they read back.
TEST_F(RtfWriterTest, CharactersDifferingInUnwrittenMarksWriteOneRun)
{
  ExpectWritesTheSameAgain({"{\\rtf{\\fonttbl{}{WingDings}}a\\fonttbl{WingDings}}\\f b\\stylesheet{}{}\\s2",
                            "{\\rtf\\cell\\fs0r\\bkmkend\\ \\plain\\fs0\\par"});
  TParagraph* par = AddPar("ab");
  par->FirstLine->Attrs[1].Style.Include(afsParStyleFont);
  par->FirstLine->Attrs[1].Style.Include(afsMisSpelled);
  const std::string w1 = SaveRtf(text);
  EXPECT_NE(w1.find(" ab"), std::string::npos) << w1;
}

// A link's target is the hidden text after it: a hidden object, bookmark or insert point there ends
// the target and is written as it is, hidden, after the link's field.
TEST_F(RtfWriterTest, HiddenObjectsAfterALinkWriteTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf\\uldb P\\v\\chdate", "{\\rtf\\uldb\\bkmkstart c}\\v",
                            "{\\rtf\\uldb  \\v\\bkmkstart b}", "{\\rtf1\\uldb P\\v x\\chdate y}",
                            "{\\rtf\\uldb x\\v y\\inspnt1 z}", "{\\rtf\\fonttbl{l;r}}\\uldb\\v\\f\\footnote\\f1\\inspnt2"});
  // The hidden insert point after a link stays an insert point.
  EXPECT_NE(Rewrite("{\\rtf\\uldb x\\v\\inspnt1 y}").find("\\v {\\field{\\*\\fldinst{MERGEFIELD TAG1 }}y"), std::string::npos);
}

// The names in fields come back whole: a page reference's bookmark and a merge field's name holding
// a blank or a backslash go between quotation marks, a control character in the bookmark's name as
// hex; a field name holding a backslash that would be read as a switch gets a quotation mark before
// it and keeps its text.
TEST_F(RtfWriterTest, FieldNamesReadBackWhole)
{
  auto names = [](TWPRTFTextIo& t) {
    std::vector<std::string> found;
    for (const TParagraph* p = t.FirstPar(); p; p = p->Next)
      for (int i = 0; i < p->FirstLine->Length; ++i) {
        const TAttr& a = p->FirstLine->Attrs[i];
        const int reference = static_cast<int>(a.Reference);
        if (a.Style.Contains(afsIsInsertpoint))
          found.push_back(t.InsertpointList.GetString(reference));
        else if (TTextObj* o = a.Style.Contains(afsIsObject) ? t.ObjReferenceList.GetItemReference(reference) : nullptr)
          if (auto* field = dynamic_cast<TWPObjectField*>(o->Obj); field || o->Typ == wpotCode)
            found.push_back(field ? field->FieldName : o->CName);
      }
    return found;
  };
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"{\\rtf1{\\field{\\*\\fldinst{PAGEREF \"a b\"}}{\\fldrslt x}}}", {"a b"}},
      {"{\\rtf1{\\field{\\*\\fldinst{PAGEREF \"a\\\\b\"}}{\\fldrslt x}}}", {"a\\b"}},
      {"{\\rtf1{\\field{\\*\\fldinst{PAGEREF a\\tab b}}{\\fldrslt x}}}", {"a\tb"}},
      // A name holding a quotation mark and a backslash reads back only without quotation marks.
      {"{\\rtf\\fldinst MERGEFIELD e\"\\\\}{R", {"e\"\\"}},
      {"{\\rtf\\fldinst PAGEREF e\"\\\\}", {"e\"\\"}},
      {"{\\rtf1{\\field{\\*\\fldinst{MERGEFIELD \"a\\\\b\"}}{\\fldrslt x}}}", {"a\\b"}},
      // The nested field's open quotation mark is not open in the instruction around it, where the
      // backslash after it starts a switch and leaves no name.
      {"{\\rtf\\field{\\fldinst{\\field{\\fldinst\"}}\\\\}}", {"\""}},
      {"{\\rtf\\field{\\fldinst\"\\chpgn e4\\\\\\'f2}}", {"PAGE", "e4\"\\\xf2"}},
      {"{\\rtf1{\\field{\\*\\fldinst{\\field{\\*\\fldinst\"}}X \\\\a\"b}}}", {"\"", "X"}},
  };
  for (const auto& [rtf, want] : cases) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo first(nullptr), again(nullptr);
    const std::string w1 = ReadWriteReadAgain(rtf, first, again);
    EXPECT_EQ(names(again), want) << w1;
  }
}

// A merge field's name or a page reference's bookmark that no writing gives back whole (a control
// character the reader trims or cuts at) is written as it reads back.
TEST_F(RtfWriterTest, ArgumentsNoWritingGivesBackWriteAsTheyReadBack)
{
  ExpectWritesTheSameAgain({"{\\rtf1{\\fldinst{MERGEFIELD 1{\\f{}}\x17 3}}l", "{\\rtf\\fldinst{PAGEREF a\\tab  \"}}",
                            "{\\rtf1{\\fldinst{MERGEFIELD a\x17z x}}l"});
}

// The picture an object stream brings for other readers follows its group directly; a picture of
// its own after a linked picture (written as an object stream) is kept.
TEST_F(RtfWriterTest, APictureAfterALinkedPictureIsKept)
{
  auto objects = [](const TWPRTFTextIo& t) {
    int n = 0;
    for (const TParagraph* p = t.FirstPar(); p; p = p->Next)
      for (int i = 0; i < p->FirstLine->Length; ++i)
        n += p->FirstLine->Attrs && p->FirstLine->Attrs[i].Style.Contains(afsIsObject);
    return n;
  };
  for (const char* rtf : {"{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE x.png}}{\\pict\\pngblip 89504e470d0a1a0a}}",
                          "{\\rtf1{\\fldinst INCLUDEPICTURE .png}{\\pict\\dibitmap0 2800000002000000000000000100ff00}"
                          "{\\pict\\wmetafile8 010009000000030000000000030000000000}}"}) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo first(nullptr);
    LoadRtf(first, rtf);
    const std::string w1 = SaveRtf(first);
    TWPRTFTextIo again(nullptr);
    LoadRtf(again, w1);
    EXPECT_GE(objects(first), 2);
    EXPECT_EQ(objects(again), objects(first)) << w1;
    EXPECT_EQ(SaveRtf(again), w1);
  }
}

// Paragraph and character words that the groups around them or "\pard" would lose: a paragraph's
// level value through a group before its first character, "\up" ending "\sub" (and "\dn" ending
// "\super") as "\super" and "\sub" do, "\-" before each marked character, a
// border group closed before the "\pard" that ends keeping together, tab stops after a "\pard"
// written inside a tab group (the paragraphs after it lost theirs), and fonts used only by a
// footer that the odd- and even-page footers take the place of or by a numbering group around no
// paragraph.
TEST_F(RtfWriterTest, ParagraphWordsAcrossGroupsWriteTheSameAgain)
{
  struct Case {
    const char* rtf;
    std::function<void(TWPRTFTextIo&, const std::string&)> check;
  };
  const Case cases[] = {
      {"{\\rtf1\\inspnt1\\wplevel3\\toc}",
       [](TWPRTFTextIo& t, const std::string&) { EXPECT_EQ(t.FirstPar()->OutlineLevel, 3); }},
      {"{\\rtf1\\wplevel2{\\b}x}",
       [](TWPRTFTextIo& t, const std::string&) { EXPECT_EQ(t.FirstPar()->OutlineLevel, 2); }},
      {"{\\rtf1\\sub s\\up u}",
       [](TWPRTFTextIo& t, const std::string&) {
         const TAttr& u = t.FirstPar()->FirstLine->Attrs[1];
         EXPECT_TRUE(u.Style.Contains(afsSuper));
         EXPECT_FALSE(u.Style.Contains(afsSub));
       }},
      {"{\\rtf1\\-a\\-b c}",
       [](TWPRTFTextIo& t, const std::string&) {
         const TAttr* a = t.FirstPar()->FirstLine->Attrs;
         EXPECT_TRUE(a[0].Style.Contains(afsHyphen));
         EXPECT_TRUE(a[1].Style.Contains(afsHyphen));
         EXPECT_FALSE(a[2].Style.Contains(afsHyphen));
       }},
      {"{\\rtf1\\box{\\keep a\\par}b}",
       [](TWPRTFTextIo& t, const std::string&) {
         ASSERT_TRUE(t.FirstPar()->Next);
         EXPECT_TRUE(t.FirstPar()->Next->Border.Lines.Contains(BlTop));
         EXPECT_EQ(t.FirstPar()->Next->Border.Lines.ToBits(), t.FirstPar()->Border.Lines.ToBits());
         EXPECT_FALSE(t.FirstPar()->Next->Prop.Contains(paprKeep));
       }},
      {"{\\rtf1\\tx720 a\\par\\keep\\tx720 b\\par\\pard\\tx720 c\\par\\pard d\\par\\pard\\tx720 e\\par f}",
       [](TWPRTFTextIo& t, const std::string&) {
         const TParagraph* last = t.FirstPar();
         while (last->Next)
           last = last->Next;
         EXPECT_NE(last->TabBits, 0u);
         EXPECT_NE(last->Prev->TabBits, 0u);
       }},
      {"{\\rtf{\\fonttbl{\\f0 l}}{\\pn\\pnf0}}",
       [](TWPRTFTextIo&, const std::string& w1) { EXPECT_EQ(w1.find(" l;"), std::string::npos); }},
      {"{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}}\\facingp{\\footerr r}{\\footerl l}{\\footer\\f1 x}y}",
       [](TWPRTFTextIo&, const std::string& w1) { EXPECT_EQ(w1.find(" B;"), std::string::npos); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    const std::string w1 = Rewrite(c.rtf);
    TWPRTFTextIo again(nullptr);
    LoadRtf(again, w1);
    c.check(again, w1);
    EXPECT_EQ(SaveRtf(again), w1);
  }
}

// A metafile whose header claims a frame far beyond any page is laid out and written without an int
// overflow of its size in twips or hundredths of a millimetre.
TEST_F(RtfWriterTest, APictureClaimingAHugeSizeWritesTheSameAgain)
{
  const std::string w1 = Rewrite(
      "{\\rtf1 a{\\pict\\emfblip 010000005800000000000000000000000000000000000000000000000001844674407370955161"
      "5/020454d4600000000000000000000000000000000000000000000000000000000000000000000000000000000000000}c}");
  EXPECT_EQ(Rewrite(w1), w1);
}

// A paragraph's tab stops are written in the order of their positions, whatever slots of the
// header's table they take: read again they take slots in the order they are met, so that an order
// by slot changed between the writes.
TEST_F(RtfWriterTest, TabStopsAreWrittenInTheOrderOfTheirPositions)
{
  TTextHeader& header = text.Header();
  header.ExactTab = true;
  const int low = header.AddTab(1000, tkLeft, tlNone);
  header.ExactTab = true;
  const int high = header.AddTab(5000, tkRight, tlNone);
  AddPar("a")->TabBits = uint64_t{1} << high;
  AddPar("b")->TabBits = (uint64_t{1} << low) | (uint64_t{1} << high);
  const std::string w1 = SaveRtf(text);
  EXPECT_NE(w1.find("{\\tx1000\\tqr\\tx5000 "), std::string::npos) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
  // A header's stops, met first when read, do not change the order of the text's.
  const char* rtf = "{\\rtf1\\tqr\\tx5\\tqc\\tx3000 a{\\header\\tqc\\tx3000 h}}";
  const std::string headed = Rewrite(rtf);
  EXPECT_EQ(Rewrite(headed), headed);
}

// "\pnstart" outside a numbering group restarts the numbers of its own paragraph only: the ones
// after it count on, and the start is written once.
TEST_F(RtfWriterTest, ARestartOfNumberingIsItsParagraphsAlone)
{
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, "{\\rtf1{\\*\\pn\\pnlvlbody\\pndec}\\pnstart3 a\\par b\\par c}");
  std::vector<int> starts;
  for (const TParagraph* p = t.FirstPar(); p; p = p->Next)
    starts.push_back(p->NumberStart);
  EXPECT_EQ(starts, (std::vector<int>{3, 0, 0}));
  const std::string w1 = SaveRtf(t);
  EXPECT_EQ(Count(w1, "\\pnstart3"), 1u) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
}

// Restarts of old-style numbers read back as they were, also where a paragraph restarts at 1 or at
// the value the paragraph before restarted at, which a start repeated in every paragraph of a
// list does not do; in the body, in cells and in a header.
TEST_F(RtfWriterTest, RestartsWithinARunOfNumbersReadBack)
{
  auto startsOf = [](const TParagraph* p) {
    std::vector<int> starts;
    for (; p; p = p->Next)
      starts.push_back(p->NumberStart);
    return starts;
  };
  const std::vector<std::vector<int>> cases = {{2, 2}, {0, 1}, {3, 0, 1, 1}, {0, 2, 2, 2, 5}, {1, 1}};
  for (const std::vector<int>& starts : cases) {
    TWPRTFTextIo t(nullptr);
    const int style = t.NumberStyles().AddNumberStyle(wp_1, "", ".", "", 360, 0, false, 0, 0);
    TParagraph* par = t.FirstPar();
    for (size_t i = 0; i < starts.size(); ++i) {
      if (i > 0) {
        t.NewParagraph(par, 8);
        par->Index = par->Prev->Index + 1;
      }
      const std::string chars = "p" + std::to_string(i);
      t.SetBufferAt(par, par->FirstLine, 0, 0, chars.data(), static_cast<int>(chars.size()), &t.ActAttr);
      par->NumberStyle = static_cast<int16_t>(style);
      par->NumberStart = static_cast<int16_t>(starts[i]);
    }
    t.RenumberIndexes();
    t.RenumberText();
    const std::string w1 = SaveRtf(t);
    SCOPED_TRACE(w1);
    TWPRTFTextIo back(nullptr);
    LoadRtf(back, w1);
    EXPECT_EQ(startsOf(back.FirstPar()), starts);
    EXPECT_EQ(SaveRtf(back), w1);
  }
  const std::string lists = "{\\rtf1{\\*\\listtable{\\list\\listsimple1{\\listlevel\\levelnfc0{\\leveltext\\'01\\'00;}}"
                            "\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}";
  const std::string row = "\\trowd\\cellx1000\\cellx2000\\cellx3000";
  for (const std::string& rtf :
       {lists + "{\\header\\ls1\\ilvl0\\pnstart3 a\\par\\ls1\\ilvl0\\pnstart3 b\\par\\ls1\\ilvl0\\pnstart1 c\\par}x}",
        lists + row + "\\intbl\\ls1\\ilvl0\\pnstart3 a\\cell\\intbl\\ls1\\ilvl0\\pnstart3 b\\cell"
                      "\\intbl\\ls1\\ilvl0\\pnstart1 c\\cell\\row\\pard x}",
        "{\\rtf1" + row + "\\intbl{\\*\\pn\\pnlvlbody\\pndec} a\\cell\\intbl{\\*\\pn\\pnlvlbody\\pnucrm} b\\cell"
                          "\\intbl{\\*\\pn\\pnlvlbody\\pndec} c\\cell\\row\\pard x}"}) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, rtf);
    const TParagraph* first = t.SpecialTextCount() > 0 ? t.GetSpecialText(0)->FirstPar() : t.FirstPar();
    const std::string w1 = SaveRtf(t);
    TWPRTFTextIo back(nullptr);
    LoadRtf(back, w1);
    EXPECT_EQ(startsOf(back.SpecialTextCount() > 0 ? back.GetSpecialText(0)->FirstPar() : back.FirstPar()),
              startsOf(first));
    EXPECT_EQ(SaveRtf(back), w1);
  }
}

// A list level is known by its place in its list: a list whose first levels are missing (made so,
// or read so from a damaged list table) keeps its numbered levels where they are.
TEST_F(RtfWriterTest, ListLevelsAfterMissingLevelsKeepTheirPlaces)
{
  ExpectNumberedPairReadsBack(wp_lg_a, ")", 2, 3, {"A)||one", "B)||two"});
  // A level group that ends in another destination, or a list begun inside a level of another.
  ExpectWritesTheSameAgain({"{\\rtf1{\\*\\listtable{\\list}{\\list{\\listlevel\\comment}\\listlevel}}}",
                            "{\\rtf1\\listtable\\list{\\listlevel{}}\\listlevel{\\listtable\\list}}"});
}

// A cell's "\\ls" numbers it also where it holds the number of the cell before, which the end of
// that cell's group then takes back: in the body and in a header, each cell of the row keeps it.
TEST_F(RtfWriterTest, EachNumberedCellOfARowKeepsItsNumber)
{
  const std::string lists = "{\\rtf1{\\*\\listtable{\\list\\listsimple1{\\listlevel\\levelnfc0{\\leveltext\\'01\\'00;}}"
                            "\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}";
  const std::string row = "\\trowd\\cellx1000\\cellx2000\\intbl{\\ls1\\ilvl0 a\\cell}\\intbl{\\ls1\\ilvl0 b\\cell}\\row";
  for (const bool inHeader : {false, true}) {
    SCOPED_TRACE(inHeader ? "header" : "body");
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, lists + (inHeader ? "{\\header" + row + "}x}" : row + "\\pard x}"));
    ASSERT_EQ(t.SpecialTextCount(), inHeader ? 1 : 0);
    std::vector<bool> numbered;
    for (const TParagraph* p = inHeader ? t.GetSpecialText(0)->FirstPar() : t.FirstPar(); p; p = p->Next)
      numbered.push_back(p->NumberStyle != 0);
    EXPECT_EQ(numbered, inHeader ? (std::vector<bool>{true, true}) : (std::vector<bool>{true, true, false}));
    const std::string w1 = SaveRtf(t);
    EXPECT_EQ(Rewrite(w1), w1);
    EXPECT_EQ(CheckModel(t), "");
  }
}

// Only the lists of headers and footers that are written go into the list table: an odd pages'
// header beside headers for the special ranges is not written, nor is its list.
TEST_F(RtfWriterTest, ListsOfHeadersLeftOutAreNotWritten)
{
  LoadRtf(text, "{\\rtf1{\\*\\listtable{\\list\\listsimple1{\\listlevel\\levelnfc1{\\leveltext\\'01\\'00;}}\\listid5}}"
                "{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}"
                "\\facingp{\\headerr\\ls1\\ilvl0 a\\par}\\wpspecialhf{\\headerr b\\par}{\\headerl c\\par}x}");
  ASSERT_EQ(text.SpecialTextCount(), 3);
  ASSERT_NE(text.GetSpecialText(0)->FirstPar()->NumberStyle, 0);
  const std::string w1 = SaveRtf(text);
  EXPECT_EQ(Count(w1, "{\\headerr "), 1u) << w1;
  EXPECT_EQ(Count(w1, "{\\header "), 0u) << w1;
  EXPECT_EQ(Count(w1, "\\listsimple1"), 0u) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
}

// "\wpsnr" numbers a paragraph with a style by its number and at the style's own level (a list's
// level at its place, a simple style at none); a number that names no style numbers nothing.
TEST_F(RtfWriterTest, StyleNumbersComeWithTheStylesLevel)
{
  LoadRtf(text, "{\\rtf1\\wpsnr30 a}");
  const TParagraph* par = text.FirstPar();
  const TWPRTFNumberingStyle* style = text.NumberStyles().FindNumberStyle(30, 0);
  ASSERT_NE(style, nullptr);
  ASSERT_GT(style->Group, 0);
  EXPECT_EQ(par->NumberStyle, 30);
  EXPECT_EQ(par->NumberLevel, style->LevelInGroup);
  ExpectWritesTheSameAgain({"{\\rtf1\\wpsnr30 a}", "{\\rtf1\\wpsnr-3 a}", "{\\rtf1\\wpsnr25 a\\par\\wpsnr3 b\\par\\wpsnr999 c}",
                            "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid5}}"
                            "{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}\\ls1\\ilvl3\\wpsnr2 a}"});
}

// A numbering style that reading made and no paragraph uses in the end (a one-level list that no
// paragraph names) does not stay, nor does the font that only it named.
TEST_F(RtfWriterTest, NumberingNoParagraphUsesIsNotKept)
{
  const int before = text.NumberStyles().Count();
  LoadRtf(text, "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}{\\*\\listtable{\\list\\listsimple1{\\listlevel"
                "\\levelnfc23\\f1{\\leveltext\\'01\\'b7;}}\\listid8}}{\\*\\listoverridetable{\\listoverride\\listid8\\ls1}}x}");
  EXPECT_EQ(text.NumberStyles().Count(), before);
  const std::string w1 = SaveRtf(text);
  EXPECT_EQ(Count(w1, "Symbol"), 0u) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
}

// A header's paragraphs are numbered by their own words only: neither the list the body is in nor
// the body's numbering reaches them, and the last one keeps its own number where the header ends
// without a paragraph end. A header that holds nothing keeps no list.
TEST_F(RtfWriterTest, HeadersAreNumberedByTheirOwnWordsOnly)
{
  const std::string lists = "{\\rtf1{\\*\\listtable{\\list\\listsimple1{\\listlevel\\levelnfc0{\\leveltext\\'01\\'00;}}"
                            "\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}";
  const std::vector<std::pair<std::string, bool>> cases = {
      {lists + "\\ls1\\ilvl0 a\\par{\\header b\\par}}", false},
      {lists + "\\ls1\\ilvl0 a\\par{\\header\\ilvl0 b\\par}}", false},
      {lists + "x\\par{\\header\\ls1\\ilvl0 b}}", true},
      {"{\\rtf1{\\*\\pn\\pnlvlbody\\pnlvlcont}a\\par{\\footer b}}", false}};
  for (const auto& [rtf, numbered] : cases) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, rtf);
    ASSERT_EQ(t.SpecialTextCount(), 1);
    EXPECT_EQ(t.GetSpecialText(0)->FirstPar()->NumberStyle != 0, numbered);
    const std::string w1 = SaveRtf(t);
    EXPECT_EQ(Rewrite(w1), w1);
    EXPECT_EQ(CheckModel(t), "");
  }
  ExpectWritesTheSameAgain({"{\\rtf\\pn\\pnlvlcont}\\0{\\header\\}}", "{\\rtf\\pn\\pnlvlcont}\\footer2b",
                            "{\\rtf\\pn\\pnlvlcont}{\\header{\\intbl}1}",
                            "{\\rtf\\fonttbl Symbol}\\listtable\\list\\listsimple{\\listlevel\\f}\\listid8"
                            "\\listoverridetable\\listid\\listid8\\header\\ls2"});
}

// A header's or footer's last paragraph keeps its own formatting where the group ends without a
// paragraph end, as the body's last paragraph does: it reads as the same paragraph with "\par".
TEST_F(RtfWriterTest, AHeadersLastParagraphKeepsItsFormatWithoutAParagraphEnd)
{
  for (const std::string words : {"\\qc a", "\\li720\\fi-360\\tqr\\tx1440 a\\tab b", "\\keep\\brdrt\\brdrs x\\par\\qr y"}) {
    SCOPED_TRACE(words);
    for (const char* kind : {"header", "footer"}) {
      const std::string without = Rewrite("{\\rtf1{\\" + std::string(kind) + " " + words + "}b}");
      EXPECT_EQ(without, Rewrite("{\\rtf1{\\" + std::string(kind) + " " + words + "\\par}b}"));
      EXPECT_EQ(Rewrite(without), without);
    }
  }
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, "{\\rtf1{\\header\\qc a}b}");
  ASSERT_EQ(t.SpecialTextCount(), 1);
  EXPECT_EQ(t.GetSpecialText(0)->FirstPar()->Align, paralCenter);
}

// Reading many different numbering groups takes time in proportion to them: 20,000 groups, half of
// them repeating the other half, read in a few seconds and share a style where they are equal.
// Many lists read in a few seconds too.
TEST_F(RtfWriterTest, ManyNumberingGroupsReadInLinearTime)
{
  constexpr int distinct = 10000;
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 2 * distinct; ++i)
    rtf += "{\\*\\pn\\pnlvlbody\\pndec\\pnindent" + std::to_string(i % distinct + 1) + "{\\pntxta .}}a\\par ";
  rtf += "}";
  const auto start = std::chrono::steady_clock::now();
  LoadRtf(text, rtf);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  std::vector<const TParagraph*> pars;
  std::set<int> styles;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    pars.push_back(p);
    styles.insert(p->NumberStyle);
  }
  ASSERT_GE(pars.size(), static_cast<size_t>(2 * distinct));
  styles.erase(0);
  EXPECT_EQ(styles.size(), static_cast<size_t>(distinct));
  for (int i : {0, 1, distinct - 1}) {
    EXPECT_NE(pars[static_cast<size_t>(i)]->NumberStyle, pars[static_cast<size_t>(i + 1)]->NumberStyle);
    EXPECT_EQ(pars[static_cast<size_t>(i)]->NumberStyle, pars[static_cast<size_t>(i + distinct)]->NumberStyle);
  }
  TWPRTFNumberingStyle* style = nullptr;
  EXPECT_EQ(text.GetNumberText(pars[distinct + 1], style), "1.");

  // So do lists: 10,000 of them, each numbering one paragraph.
  std::string lists = "{\\rtf1{\\*\\listtable", overrides = "{\\*\\listoverridetable", body;
  for (int i = 1; i <= distinct; ++i) {
    const std::string n = std::to_string(i);
    lists += "{\\list{\\listlevel\\levelnfc0\\levelindent" + n + "{\\leveltext\\'02\\'00.;}}\\listid" + n + "}";
    overrides += "{\\listoverride\\listid" + n + "\\ls" + n + "}";
    body += "\\ls" + n + "\\ilvl0 a\\par ";
  }
  TWPRTFTextIo t(nullptr);
  const auto listsStart = std::chrono::steady_clock::now();
  LoadRtf(t, lists + "}" + overrides + "}" + body + "}");
  EXPECT_LT(std::chrono::steady_clock::now() - listsStart, std::chrono::seconds(10));
  const TParagraph* last = t.FirstPar();
  while (last->Next && last->Next->FirstLine->Length > 0)
    last = last->Next;
  EXPECT_NE(t.FirstPar()->NumberStyle, 0);
  EXPECT_NE(last->NumberStyle, 0);
  EXPECT_NE(t.FirstPar()->NumberStyle, last->NumberStyle);
}

// A list level that shows the number of the level above it ("\\levelprev", which the writer writes
// for such a level) keeps doing so when read back, as a section level with "\\pnprev" does.
TEST_F(RtfWriterTest, ListLevelsShowingTheLevelAboveReadBack)
{
  LoadRtf(text, "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}{\\listlevel\\levelnfc0"
                "\\levelprev1{\\leveltext\\'02\\'01.;}}\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}"
                "\\ls1\\ilvl0 a\\par\\ls1\\ilvl1 b}");
  const std::vector<std::string> want = {"1.||a", "1.1.||b"};
  EXPECT_EQ(ListLabels(text), want);
  ExpectListsReadBack(SaveRtf(text), want);
  ExpectWritesTheSameAgain({"{\\rtf\\pnseclvl2\\pnprev}"});
}

// A one-level list whose level shows its text and no number (no place for the number, or the "no
// number" format) numbers its paragraphs with that text alone after reading back; the old
// numbering words would make it a number. One that shows nothing at all is a continuation of the
// list around it, as it is written, and keeps no font of its own.
TEST_F(RtfWriterTest, OneLevelListsShowingTextAloneReadBack)
{
  ExpectWritesTheSameAgain({"{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}{\\*\\listtable{\\list\\listsimple1{\\listlevel"
                            "\\f1\\levelindent200{\\leveltext\\'01;}}\\listid6}}{\\*\\listoverridetable{\\listoverride"
                            "\\listid6\\ls1}}\\ls1 b}"});
  const struct {
    const char* level;
    std::vector<std::string> want;
  } cases[] = {
      {"\\levelnfc0{\\leveltext\\'02x);}", {"x)||a", "x)||b"}},
      {"\\levelnfc255{\\leveltext\\'02-\\'00;}", {"-||a", "-||b"}},
      {"{\\leveltext'1}", {"1||a", "1||b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const std::string rtf = std::string("{\\rtf1{\\*\\listtable{\\list\\listsimple1{\\listlevel") + c.level +
                            "}\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\\ls1 a\\par\\ls1 b}";
    TWPRTFTextIo first(nullptr), again(nullptr);
    const std::string w1 = ReadWriteReadAgain(rtf.c_str(), first, again);
    EXPECT_EQ(ListLabels(first), c.want);
    EXPECT_EQ(ListLabels(again), c.want);
  }
}

// Other programs write a level that shows the numbers of the levels above it with their places in
// its text ("\\'00.\\'01." for 1.1.): those levels show through the level's show-the-levels-above
// setting, and no place byte shows as a character, in the text read or in what is written.
TEST_F(RtfWriterTest, LevelTextsNamingTheLevelsAboveShowThoseNumbers)
{
  // The levels, the marks, and the third level's text as written (in the same form).
  const struct {
    const char* levels;
    std::vector<std::string> want;
    const char* third;
  } cases[] = {
      {"{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}{\\listlevel\\levelnfc0{\\leveltext\\'04\\'00.\\'01.;}}"
       "{\\listlevel\\levelnfc4{\\leveltext\\'06\\'00.\\'01.\\'02);}}",
       {"1.||a", "1.1.||b", "1.2.||c", "1.2.a)||d", "2.||e"},
       "{\\leveltext\\'06\\'00.\\'01.\\'02);}{\\levelnumbers\\'01\\'03\\'05;}"},
      // Without a text after the level above, and with another text between the numbers; a level
      // naming only some levels above shows them all.
      {"{\\listlevel\\levelnfc0{\\leveltext\\'01\\'00;}}{\\listlevel\\levelnfc0{\\leveltext\\'03\\'00-\\'01;}}"
       "{\\listlevel\\levelnfc0{\\leveltext\\'03\\'01\\'02\\'00;}}",
       {"1||a", "1-1||b", "1-2||c", "1-21||d", "2||e"},
       "{\\leveltext\\'04\\'00-\\'01\\'02;}{\\levelnumbers\\'01\\'03\\'04;}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    const std::string rtf = std::string("{\\rtf1{\\*\\listtable{\\list") + c.levels +
                            "\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}\\ls1\\ilvl0 a\\par"
                            "\\ls1\\ilvl1 b\\par\\ls1\\ilvl1 c\\par\\ls1\\ilvl2 d\\par\\ls1\\ilvl0 e}";
    TWPRTFTextIo first(nullptr), again(nullptr);
    const std::string w1 = ReadWriteReadAgain(rtf.c_str(), first, again);
    EXPECT_EQ(ListLabels(first), c.want);
    EXPECT_EQ(ListLabels(again), c.want);
    EXPECT_NE(w1.find(c.third), std::string::npos) << w1;
    const std::string body = w1.substr(w1.find("listoverridetable"));
    EXPECT_EQ(body.find("\\'0"), std::string::npos) << body;
  }
}

// A header's numbered paragraphs count from 1 on their own, after loading as while the header is
// edited: they show those numbers and write them as their number texts.
TEST_F(RtfWriterTest, NumberedParagraphsInAHeaderShowTheirNumbers)
{
  const std::string pn = "{\\*\\pn\\pnlvlbody\\pndec{\\pntxta.}}";
  const std::string list = "{\\*\\listtable{\\list\\listsimple1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}"
                           "\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}";
  for (const std::string& rtf :
       {"{\\rtf1{\\header " + pn + "a\\par " + pn + "b\\par}" + pn + "x\\par " + pn + "y}",
        "{\\rtf1" + list + "{\\footer\\ls1 a\\par\\ls1 b\\par}\\ls1 x\\par\\ls1 y}"}) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo first(nullptr), again(nullptr);
    const std::string w1 = ReadWriteReadAgain(rtf.c_str(), first, again);
    for (TWPRTFTextIo* t : {&first, &again}) {
      ASSERT_EQ(t->SpecialTextCount(), 1);
      std::vector<std::string> labels;
      for (const TParagraph* p = t->GetSpecialText(0)->FirstPar(); p; p = p->Next) {
        TWPRTFNumberingStyle* style = nullptr;
        labels.push_back(t->GetNumberText(p, style));
      }
      EXPECT_EQ(labels, (std::vector<std::string>{"1.", "2."}));
    }
    EXPECT_EQ(Count(w1, " 1.\\tab}"), 2u) << w1;
    EXPECT_EQ(Count(w1, " 2.\\tab}"), 2u) << w1;
    EXPECT_EQ(Count(w1, " 0."), 0u) << w1;
  }
}

// A paragraph with a list's level style and no level of its own is at the style's level: beside a
// level that shows the level above, it shows the same numbers before writing as after reading back.
TEST_F(RtfWriterTest, LevelStylesWithoutALevelShowTheLevelsAbove)
{
  // The paragraphs' levels (0 for none); both numbered with their style's level.
  for (const std::pair<int, int> levels : {std::pair{1, 0}, std::pair{0, 2}, std::pair{0, 0}}) {
    SCOPED_TRACE(testing::Message() << levels.first << "/" << levels.second);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, "{\\rtf1 one\\par two}");
    TParagraph* par = t.FirstPar();
    for (const int level : {1, 2}) {
      TWPRTFNumberingStyle* s = t.NumberStyles().AddStyle();
      s->Style = wp_1;
      s->TextA = ".";
      s->Group = 2;
      s->LevelInGroup = level;
      s->UsePrev = level == 2;
      par->NumberStyle = static_cast<int16_t>(s->Number);
      par->NumberLevel = static_cast<uint8_t>(level == 1 ? levels.first : levels.second);
      par = par->Next;
    }
    const std::vector<std::string> want = {"1.||one", "1.1.||two"};
    EXPECT_EQ(ListLabels(t), want);
    ExpectListsReadBack(SaveRtf(t), want);
  }
}

// A paragraph after a numbered one writes "\\pard", which ends keeping with the next too: where it
// keeps with the next itself, it says so again.
TEST_F(RtfWriterTest, KeepingWithTheNextAfterANumberWritesTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf1{\\*\\pn\\pnlvlbody\\pndec}\\keepn a\\par\\pard\\keepn b\\par c}",
                            "{\\rtf1\\keepn{{\\*\\pn\\pnlvlbody\\pndec}a\\par}b\\par c}"});
  LoadRtf(text, "{\\rtf1{\\*\\pn\\pnlvlbody\\pndec}\\keepn a\\par\\pard\\keepn b\\par c}");
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, SaveRtf(text));
  ASSERT_NE(again.FirstPar()->Next, nullptr);
  EXPECT_TRUE(again.FirstPar()->Next->Prop.Contains(paprKeepN));
}

// Beside headers and footers for the last page and the pages between, an all-pages text keeps its
// own word, and an odd or even pages' text of a kind without such ranges stands in for one: each
// text is written and reads back to the same RTF.
TEST_F(RtfWriterTest, HeadersBesideTheSpecialRangesAreWritten)
{
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"\\wpspecialhf{\\header All\\par}{\\headerr Last\\par}{\\headerl Between\\par}x",
       {"{\\header ", "All", "Last", "Between"}},
      {"\\titlepg\\wpspecialhf{\\footer All\\par}{\\footerf First}{\\footerr Last\\par}{\\footerl Between\\par}x",
       {"{\\footerf ", "{\\footer ", "All", "First", "Last", "Between"}},
      {"\\facingp{\\headerr Odd}{\\headerl Even}\\wpspecialhf{\\footerr Last}{\\footerl Between}x",
       {"{\\headerr ", "Odd", "{\\headerl ", "Even", "Last", "Between"}}};
  for (const auto& [words, written] : cases) {
    SCOPED_TRACE(words);
    const std::string w1 = Rewrite("{\\rtf1" + words + "}");
    for (const std::string& part : written)
      EXPECT_NE(w1.find(part), std::string::npos) << part << "\n" << w1;
    EXPECT_EQ(Rewrite(w1), w1);
  }
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, Rewrite("{\\rtf1\\wpspecialhf{\\header All\\par}{\\headerr Last\\par}{\\headerl Between\\par}x}"));
  ASSERT_EQ(t.SpecialTextCount(), 3);
  const TWPSpecialTextProperty* all = t.FindSpecialTextRange(wpraOnAllPages, wpIsHeader, 0);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(std::string(all->FirstPar()->FirstLine->Chars, static_cast<size_t>(all->FirstPar()->FirstLine->Length)), "All");
}

// Old-style numbering groups number a header's or footer's paragraphs as they number the body's,
// and the body after them stays unnumbered.
TEST_F(RtfWriterTest, NumberingGroupsInHeadersNumberTheirParagraphs)
{
  for (const char* rtf : {"{\\rtf1{\\header{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}a\\par}b}",
                          "{\\rtf1{\\footer{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}a}b}",
                          "{\\rtf1{\\header{\\*\\pnseclvl1\\pnucrm}{\\*\\pn\\pnlvl1}a}b}"}) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, rtf);
    ASSERT_EQ(t.SpecialTextCount(), 1);
    EXPECT_NE(t.GetSpecialText(0)->FirstPar()->NumberStyle, 0);
    EXPECT_EQ(t.FirstPar()->NumberStyle, 0);
    const std::string w1 = SaveRtf(t);
    EXPECT_EQ(Rewrite(w1), w1);
    EXPECT_EQ(CheckModel(t), "");
  }
}

// A run marked both raised and lowered shows raised; it is written so and reads back raised (the
// later of "\\super" and "\\sub" wins when read).
TEST_F(RtfWriterTest, ARunBothRaisedAndLoweredStaysRaised)
{
  text.ActAttr.Style.Include(afsSuper);
  text.ActAttr.Style.Include(afsSub);
  AddPar("up");
  const std::string w1 = SaveRtf(text);
  EXPECT_EQ(Count(w1, "\\sub"), 0u) << w1;
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, w1);
  ASSERT_GT(again.FirstPar()->FirstLine->Length, 0);
  EXPECT_TRUE(again.FirstPar()->FirstLine->Attrs[0].Style.Contains(afsSuper));
  EXPECT_EQ(SaveRtf(again), w1);
}

// A paragraph given a list's level style without a level (as the program's interface allows) shows
// that level's numbers; written and read back it shows the same numbers and writes the same again.
TEST_F(RtfWriterTest, ALevelStyleWithoutALevelReadsBack)
{
  for (const int levelInGroup : {1, 3}) {
    SCOPED_TRACE(levelInGroup);
    TWPRTFTextIo t(nullptr);
    TWPRTFNumberingStyle* level = t.NumberStyles().AddStyle();
    level->Style = wp_lg_a;
    level->TextA = ")";
    level->Group = 2;
    level->LevelInGroup = levelInGroup;
    LoadRtf(t, "{\\rtf1 one\\par two\\par three}");
    int n = 0;
    for (TParagraph* p = t.FirstPar(); p; p = p->Next, ++n)
      if (n != 1) {
        p->NumberStyle = static_cast<int16_t>(level->Number);
        p->NumberLevel = 0;
      }
    const std::vector<std::string> want = {"A)||one", "||two", "B)||three"};
    EXPECT_EQ(ListLabels(t), want);
    const std::string w1 = SaveRtf(t);
    ExpectListsReadBack(w1, want);
  }
}

// An empty last paragraph keeps the tabs, border and keep-with-next that the groups around it
// gave it, though those groups close before the document's own closing brace.
TEST_F(RtfWriterTest, EmptyLastParagraphsInAGroupWriteTheSameAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf1 a\\par\\tx720}", "{\\rtf1 a\\par\\keepn\\brdrt}",
                            "{\\rtf1 a\\par\\brdrt\\brdrs\\keepn\\tx720}"});
}

TEST_F(RtfWriterTest, RaisedAndLoweredRunsEndWithNoSuperSub)
{
  TParagraph* par = AddPar("x");
  TAttr up = text.ActAttr;
  up.Style.Include(afsSuper);
  TAttr down = text.ActAttr;
  down.Style.Include(afsSub);
  text.SetBufferAt(par, par->FirstLine, 1, 0, "2", 1, &up);
  text.SetBufferAt(par, par->FirstLine, 2, 0, "y", 1, &text.ActAttr);
  text.SetBufferAt(par, par->FirstLine, 3, 0, "3", 1, &down);
  AddPar("next");
  const std::string rtf = SaveRtf(text);
  EXPECT_NE(rtf.find("\\super 2\\nosupersub\\plain"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\sub 3\\nosupersub\\par"), std::string::npos) << rtf;
  EXPECT_EQ(Count(rtf, "\\nosupersub"), 2u) << rtf;
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, rtf);
  const TLine* line = t.FirstPar()->FirstLine;
  ASSERT_EQ(line->Length, 4);
  EXPECT_TRUE(line->Attrs[1].Style.Contains(afsSuper));
  EXPECT_FALSE(line->Attrs[2].Style.Contains(afsSuper));
  EXPECT_TRUE(line->Attrs[3].Style.Contains(afsSub));
  EXPECT_EQ(SaveRtf(t), rtf);
}

// An empty paragraph that ends raised keeps that end attribute through writing and reading; the
// next run still ends the raising before its "\plain".
TEST_F(RtfWriterTest, EmptyRaisedParagraphsWriteTheSameAgain)
{
  for (const char* rtf : {"{\\rtf1 a\\par\\super\\par b}", "{\\rtf1 a\\par\\super\\par\\nosupersub b}"}) {
    SCOPED_TRACE(rtf);
    const std::string w1 = Rewrite(rtf);
    EXPECT_EQ(Rewrite(w1), w1);
    EXPECT_EQ(Count(w1, "\\super"), Count(w1, "\\nosupersub")) << w1;
  }
}

TEST_F(RtfWriterTest, FamilyWordsComeFromTheFontService)
{
  text.Header().AddFontName("Arial");
  text.Header().AddFontName("Times New Roman");
  AddPar("x");
  const std::string rtf = SaveRtf(text);
  EXPECT_NE(rtf.find("\\fswiss\\fcharset0 Arial;"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\fnil\\fcharset0 Times New Roman;"), std::string::npos) << rtf;
}

// The same beside a symbol font of the text itself: the first font written is the default font.
TEST_F(RtfWriterTest, TextInTheUnnamedFirstFontStaysInTheDefaultFontBesideOtherFonts)
{
  text.Header().AddFontName("Placeholder");
  const int symbol = text.Header().AddFontName("WingDings");
  text.Header().ClearFontName(0);
  TParagraph* par = AddPar("a");
  TAttr bullet = text.ActAttr;
  bullet.Font = static_cast<uint8_t>(symbol);
  text.SetBufferAt(par, par->FirstLine, 1, 0, "l", 1, &bullet);
  const std::string w1 = SaveRtf(text);
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, w1);
  const TLine* line = back.FirstPar()->FirstLine;
  ASSERT_EQ(line->Length, 2) << w1;
  EXPECT_NE(back.Header().Font(line->Attrs[0].Font).Name, "WingDings") << w1;
  EXPECT_EQ(back.Header().Font(line->Attrs[1].Font).Name, "WingDings") << w1;
  EXPECT_EQ(SaveRtf(back), w1);
}

TEST_F(RtfWriterTest, TextInTheUnnamedFirstFontStaysInTheDefaultFontBesideBulletFonts)
{
  // A fresh text types in font 0 before any name is registered; the bullet styles' symbol font
  // written into the table must not take that slot.
  text.NumberStyles().Clear();
  TWPRTFNumberingStyle* bullet = text.NumberStyles().AddStyle();
  bullet->Style = wp_bullet;
  bullet->TextB = "l";
  bullet->Font = "WingDings";
  ASSERT_TRUE(text.Header().Font(0).Name.empty());
  AddPar("typed");
  const std::string rtf = SaveRtf(text);
  EXPECT_NE(rtf.find("{\\f0\\fswiss\\fcharset0 Arial;}"), std::string::npos) << rtf;
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, rtf);
  const TAttr& attr = back.FirstPar()->FirstLine->Attrs[0];
  EXPECT_EQ(back.Header().Font(attr.Font).Name, "Arial");
}

// A font that only characters written in another run's font hold (raw code is written in one run)
// is not listed: reading the table back keeps every entry in its place, the default font first
// where the symbol font that held the first slot goes.
TEST_F(RtfWriterTest, FontsThatOnlyCharactersWrittenInAnotherFontHoldAreNotListed)
{
  const auto listed = [](const std::string& rtf) {
    std::vector<std::string> names;
    const size_t end = rtf.find("}}{\\colortbl");
    for (size_t at = rtf.find("\\fcharset"); at < end; at = rtf.find("\\fcharset", at + 1)) {
      const size_t name = rtf.find(' ', at) + 1;
      names.push_back(rtf.substr(name, rtf.find(';', name) - name));
    }
    return names;
  };
  const std::tuple<const char*, std::vector<std::string>> cases[] = {
      {"{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\wprtf1 a\\wprtf0\\f1\\wprtf1 b\\wprtf0\\par}",
       {"Arial", "WingDings"}},
      {"{\\rtf1{\\fonttbl{\\f0\\fcharset2 WingDings;}{\\f1 Courier New;}}\\f1\\wprtf1 a\\wprtf0\\f0\\wprtf1 b\\wprtf0"
       "\\f1 c\\par}",
       {"Arial", "Courier New", "WingDings"}},
      {"{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}{\\f1 Courier New;}}\\f1\\wprtf1 a\\wprtf0\\f0\\wprtf1 b\\wprtf0"
       "\\f1 c\\par}",
       {"Arial", "Courier New", "WingDings"}},
  };
  for (const auto& [rtf, want] : cases) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo first(nullptr), again(nullptr);
    const std::string w1 = ReadWriteReadAgain(rtf, first, again);
    EXPECT_EQ(listed(w1), want) << w1;
  }
  // Nor is a font that a symbol field names for a character the text does not keep (in a header
  // that a later one replaces).
  TWPRTFTextIo first(nullptr), again(nullptr);
  const std::string w1 = ReadWriteReadAgain(
      "{\\rtf1\\wpspecialhf{\\header {\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}\\par}{\\header b\\par}a\\par}", first, again);
  EXPECT_EQ(listed(w1), (std::vector<std::string>{"Arial", "WingDings"})) << w1;
}

TEST_F(RtfWriterTest, OnlyFirstColour)
{
  text.ActAttr.Color = static_cast<uint8_t>(text.AddColor(static_cast<TColor>(0x0000FF)));
  AddPar("red");
  {
    TWPSettingGuard<bool> guard(WPWriteOnlyFirstColor, true);
    const std::string rtf = SaveRtf(text);
    EXPECT_NE(rtf.find("{\\colortbl\\red0\\green0\\blue0;}"), std::string::npos) << rtf;
  }
  EXPECT_NE(SaveRtf(text).find("\\red255\\green0\\blue0;"), std::string::npos);
}

TEST_F(RtfWriterTest, EqualRowsShareOneDefinitionAndAChangedWidthStartsAnother)
{
  const int widths[2] = {100, 155};
  TParagraph* par = text.FirstPar();
  text.CreateTableCWidth(par, 2, 2, widths, false);
  const std::string rtf = SaveRtf(text);
  EXPECT_EQ(Count(rtf, "\\trowd"), 1u) << rtf;
  const std::string w1 = Rewrite(rtf);
  EXPECT_EQ(Rewrite(w1), w1);
  // The second row's first cell gets another width.
  TParagraph* p = text.FirstPar();
  while (p && !p->Prop.Contains(paprIsTable))
    p = p->Next;
  ASSERT_NE(p, nullptr);
  TParagraph* row2 = p->Next->Next;
  ASSERT_TRUE(row2 && row2->Cell);
  row2->Cell->Width = 50;
  row2->Next->Cell->Start = 50;
  row2->Next->Cell->Width = 205;
  const std::string changed = SaveRtf(text);
  EXPECT_EQ(Count(changed, "\\trowd"), 2u) << changed;
  const std::string w2 = Rewrite(changed);
  EXPECT_EQ(Count(w2, "\\trowd"), 2u) << w2;
  EXPECT_EQ(Rewrite(w2), w2);
}

// The row's gap is written as 36 times the cells' border spacing (3 gives the usual 108 twips).
TEST_F(RtfWriterTest, TheRowGapComesFromTheBorderSpacing)
{
  const std::string w1 = Rewrite("{\\rtf1\\trowd\\clbrdrl\\brdrs\\brdrw15\\brsp60\\cellx2000 a\\cell\\row}");
  EXPECT_NE(w1.find("\\trgaph108\\trleft"), std::string::npos) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
}

// A footnote keeps only its characters: a row defined, ended or announced in it leaves the row it
// stands in as the same row without it (one definition, the same cell widths), and its text is kept.
TEST_F(RtfWriterTest, RowWordsInAFootnoteLeaveTheRowAroundIt)
{
  const char* plain = "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row}";
  const char* withNotes[] = {
      "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b{\\footnote\\trowd\\cellx500\\cellx600\\cellx700 x}\\cell\\row}",
      "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a{\\footnote x\\row\\cell}\\cell b\\cell\\row}",
      "{\\rtf1\\trowd\\cellx1000{\\footnote x{\\*\\wptable\\tblleft500 T}\\clbrdrt\\brdrs\\cellx10}\\cellx2000"
      "\\intbl a\\cell b\\cell\\row}",
  };
  // Each cell's start, width and whether it has borders.
  auto cells = [](TWPRTFTextIo& t) {
    std::vector<std::tuple<int, int, bool>> shares;
    for (TParagraph* p = t.FirstPar(); p; p = p->Next)
      if (p->Prop.Contains(paprIsTable) && p->Cell)
        shares.emplace_back(p->Cell->Start, p->Cell->Width, p->Border.Lines.Contains(BlEnabled));
    return shares;
  };
  TWPRTFTextIo expected(nullptr);
  LoadRtf(expected, plain);
  for (const char* rtf : withNotes) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, rtf);
    EXPECT_EQ(cells(t), cells(expected));
    ASSERT_NE(t.FootnoteList.FirstItem(), nullptr);
    EXPECT_EQ(static_cast<TWPFootnoteItem*>(t.FootnoteList.FirstItem())->Data.Text, "x");
    const std::string w1 = SaveRtf(t);
    EXPECT_EQ(Count(w1, "\\trowd"), 1u) << w1;
    EXPECT_EQ(Rewrite(w1), w1);
  }
}

// A row's definition holds its cells' edges, borders, shading and padding; a cell's spacing is
// written with its paragraph. Rows whose cells differ only in spacing share one definition, and
// each cell reads its spacing back.
TEST_F(RtfWriterTest, CellsDifferingInSpacingOnlyShareOneRowDefinition)
{
  const std::string w1 = Rewrite("{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl\\sb100 a\\cell\\sb0 b\\cell\\row"
                                 "\\intbl\\sb200\\sl300 c\\cell\\sl0 d\\cell\\row}");
  EXPECT_EQ(Count(w1, "\\trowd"), 1u) << w1;
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, w1);
  std::vector<std::pair<int, int>> spacing;
  for (TParagraph* p = back.FirstPar(); p; p = p->Next)
    if (p->Prop.Contains(paprIsTable))
      spacing.emplace_back(p->SpaceBefore, p->SpaceBetween);
  EXPECT_EQ(spacing, (std::vector<std::pair<int, int>>{{100, 0}, {0, 0}, {200, 300}, {200, 0}})) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
}

// A row left open where rows of another table follow ends with its own table: its definition
// holds no cell of the next table, whose rows the next definition writes.
TEST_F(RtfWriterTest, ARowsDefinitionEndsWithItsTable)
{
  ExpectWritesTheSameAgain({"{\\rtf\\cellx\\cellx40\\cell\\wptable\\tblright8639}\\trowd\\cell c",
                            "{\\rtf\\wptable}\\trowd\\cellx\\cell{\\wptable\\tblright8639}\\trowd\\cell\\r x",
                            "{\\rtf\\wptable\\b}{\\trowd\\r\\cellx\\cell\\wptable\\tblright8639}\\trowd\\cell c"});
  const std::string w1 = Rewrite("{\\rtf\\cellx\\cellx40\\cell\\wptable\\tblright8639}\\trowd\\cell c");
  EXPECT_EQ(Count(w1, "\\cellx"), 2u) << w1;
}

// A table with a row that ends short of its width is announced where it starts, not before that
// row: an announcement between its rows would start a table of its own when read back.
TEST_F(RtfWriterTest, ATableWithAShortRowIsAnnouncedWhereItStarts)
{
  const std::string w1 = Rewrite("{\\rtf1\\trowd\\cellx8640\\intbl a\\cell\\row\\trowd\\cellx4320\\cellx8640\\intbl b\\cell"
                                 "\\trowd\\cellx8640\\intbl c\\cell\\row}");
  EXPECT_EQ(Count(w1, "{\\*\\wptable"), 1u) << w1;
  EXPECT_LT(w1.find("{\\*\\wptable"), w1.find("\\trowd")) << w1;
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, w1);
  std::vector<std::pair<uint32_t, int>> cells;
  for (TParagraph* p = back.FirstPar(); p; p = p->Next)
    if (p->Prop.Contains(paprIsTable) && p->Cell)
      cells.emplace_back(p->Cell->TableNr, p->Cell->Width);
  ASSERT_EQ(cells.size(), 3u) << w1;
  EXPECT_EQ(cells[1].first, cells[0].first) << w1;
  EXPECT_EQ(cells[2].first, cells[0].first) << w1;
  EXPECT_EQ(cells[1].second, 128) << w1;
  EXPECT_EQ(Rewrite(w1), w1);
  ExpectWritesTheSameAgain({"{\\rtf\\wptable}\\trowd\\cell\\cell\\row\\cell\\c\\trowd\\intbl"});
}

// A row that defines no right edges runs over the text's width from its left, not over one twip.
TEST_F(RtfWriterTest, ARowWithoutRightEdgesSpansTheText)
{
  for (const char* rtf : {"{\\rtf1\\trowd\\intbl a\\cell b\\cell\\row}", "{\\rtf1 a\\cell b\\cell\\row}",
                          "{\\rtf1\\trowd\\trleft720\\intbl a\\cell\\row}"}) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, rtf);
    const TParagraph* cell = t.FirstPar();
    ASSERT_TRUE(cell->Cell && cell->Prop.Contains(paprIsTable));
    int left = -1, right = -1;
    t.TableList.GetLeftRight(static_cast<int>(cell->Cell->TableNr), left, right);
    EXPECT_EQ(right, 0);
    const std::string w1 = SaveRtf(t);
    EXPECT_NE(w1.find("\\cellx8640\\intbl"), std::string::npos) << w1;
    EXPECT_EQ(Rewrite(w1), w1);
  }
}

// Table indents and cell edges far beyond any page (digits past 32 bits, the smallest int, indents
// that leave the row no width or reach left of the page) give rows that write the same edges
// again, and working out their widths overflows nothing.
TEST_F(RtfWriterTest, ExtremeTableEdgesWriteTheSameAgain)
{
  ExpectWritesTheSameAgain({
      "{\\rtf1{\\*\\wptable\\tblleft2147483647\\tblright200}\\trowd\\cellx100\\cellx2000\\intbl a\\cell b\\cell\\row}",
      "{\\rtf1{\\*\\wptable\\tblleft99999999999999999999 T}\\trowd\\trleft100\\cellx2000\\intbl a\\cell\\row}",
      "{\\rtf1{\\*\\wptable\\tblleft-500}\\trowd\\cellx100\\cellx8000\\intbl a\\cell b\\cell\\row}",
      "{\\rtf1{\\*\\wptable\\tblright-2147483647}\\trowd\\cellx100\\intbl a\\cell\\row}",
      "{\\rtf1{\\*\\wptable\\tblleft-2147483648\\tblright-2147483648}\\trowd\\cellx100\\cellx8000"
      "\\intbl a\\cell b\\cell\\row}",
      "{\\rtf1{\\*\\wptable\\tblleft16777216\\tblright-16777216}\\trowd\\cellx100\\cellx8000"
      "\\intbl a\\cell b\\cell\\row}",
      "{\\rtf1\\trowd\\trleft-2147483648\\cellx-2147483648\\cellx2147483647\\intbl a\\cell b\\cell\\row}",
      // A page narrower than its margins leaves the text one twip, from which the indents are taken.
      "{\\rtf1\\margl131068{\\*\\wptable\\tblleft-16777216}\\trowd\\cellx1\\intbl a\\cell b\\cell c\\cell\\row}",
  });
  // A negative indent is the table's, and its narrow first cell keeps its edge left of the page's.
  const std::string w1 =
      Rewrite("{\\rtf1{\\*\\wptable\\tblleft-500}\\trowd\\cellx100\\cellx8000\\intbl a\\cell b\\cell\\row}");
  EXPECT_NE(w1.find("\\trleft-500\\cellx-393\\cellx8640"), std::string::npos) << w1;
}

// Rows where a twip holds more than half a share (a narrow page, cells shared evenly in a narrow
// text) write the same edges again, and the edges of another program's narrow row are kept.
TEST_F(RtfWriterTest, NarrowRowsWriteTheSameEdgesAgain)
{
  ExpectWritesTheSameAgain({"{\\rtf1\\paperw300\\margl0\\margr0 a\\cell b\\cell\\row}",
                            "{\\rtf1\\paperw2000\\margr0\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell c"
                            "\\cell\\row}",
                            "{\\rtf1\\margr-2147483648\\paperw2000\\cell\\cell\\wpcellname }"});
  const std::string w1 = Rewrite("{\\rtf1\\trowd\\trleft4279\\cellx4282\\cellx4360\\intbl a\\cell b\\cell\\row}");
  EXPECT_NE(w1.find("\\trleft4279\\cellx4282\\cellx4360"), std::string::npos) << w1;
}

// A cell that the data or a header's group leaves open keeps the paragraph format its words gave
// it, as the same cell ended by "\\cell" and "\\row" does.
TEST_F(RtfWriterTest, ACellLeftOpenKeepsItsFormat)
{
  for (const auto& [open, closed] : std::vector<std::pair<const char*, const char*>>{
           {"{\\rtf1\\trowd\\cellx1000\\intbl\\qc\\li300\\fi-100 a}",
            "{\\rtf1\\trowd\\cellx1000\\intbl\\qc\\li300\\fi-100 a\\cell\\row}"},
           {"{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell\\intbl\\qr b}",
            "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell\\intbl\\qr b\\cell\\row}"},
           {"{\\rtf1{\\header\\trowd\\cellx1000\\intbl\\qc\\tx300 a}b\\par}",
            "{\\rtf1{\\header\\trowd\\cellx1000\\intbl\\qc\\tx300 a\\cell\\row}b\\par}"},
       }) {
    SCOPED_TRACE(open);
    const std::string w1 = Rewrite(open);
    EXPECT_EQ(w1, Rewrite(closed));
    EXPECT_EQ(Rewrite(w1), w1);
  }
}

// Saving many numbering styles takes time in proportion to them, as reading them does: 20,000
// different numbering groups and 10,000 lists, each numbering one paragraph, save in a few seconds
// (looking each paragraph's style up among all of them took about a minute under the sanitizers),
// and so do many paragraphs whose numbers show the levels above them.
TEST_F(RtfWriterTest, ManyNumberingStylesSaveInLinearTime)
{
  std::string groups = "{\\rtf1 ";
  for (int i = 1; i <= 20000; ++i)
    groups += "{\\*\\pn\\pnlvlbody\\pndec\\pnindent" + std::to_string(i) + "{\\pntxta .}}a\\par ";
  groups += "}";
  std::string lists = "{\\rtf1{\\*\\listtable", overrides = "{\\*\\listoverridetable", body;
  for (int i = 1; i <= 10000; ++i) {
    const std::string n = std::to_string(i);
    lists += "{\\list{\\listlevel\\levelnfc0\\levelindent" + n + "{\\leveltext\\'02\\'00.;}}\\listid" + n + "}";
    overrides += "{\\listoverride\\listid" + n + "\\ls" + n + "}";
    body += "\\ls" + n + "\\ilvl0 a\\par ";
  }
  TWPRTFTextIo numbered(nullptr), listed(nullptr);
  LoadRtf(numbered, groups);
  LoadRtf(listed, lists + "}" + overrides + "}" + body + "}");
  const auto start = std::chrono::steady_clock::now();
  const std::string w1 = SaveRtf(numbered), w2 = SaveRtf(listed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The last paragraph's style and the last list are written.
  EXPECT_NE(w1.find("\\pnindent20000{"), std::string::npos);
  EXPECT_NE(w2.find("\\listid1204736}"), std::string::npos);

  // So do 40,000 paragraphs at a list's third level, which shows the numbers of the levels above
  // it, where no paragraph of those levels comes before them.
  std::string deep = "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}"
                     "{\\listlevel\\levelnfc0{\\leveltext\\'02\\'01.;}}{\\listlevel\\levelnfc4\\levelprev1"
                     "{\\leveltext\\'02\\'02.;}}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}";
  for (int i = 0; i < 40000; ++i)
    deep += "\\ls1\\ilvl2 a\\par ";
  TWPRTFTextIo levels(nullptr);
  LoadRtf(levels, deep + "\\ls1\\ilvl0 b\\par\\ls1\\ilvl2 c}");
  const auto levelsStart = std::chrono::steady_clock::now();
  const std::string w3 = SaveRtf(levels);
  EXPECT_LT(std::chrono::steady_clock::now() - levelsStart, std::chrono::seconds(3));
  EXPECT_NE(w3.find("{\\listtext\\f0 1.a.\\tab}"), std::string::npos);
}

TEST_F(RtfWriterTest, InsertPointsBookmarksAndOutline)
{
  TParagraph* par = AddPar("");
  const int named = text.InsertpointList.Add("Name", "", "", 0);
  const int nameless = text.InsertpointList.Add("", "", "", 0);
  TAttr ip = text.ActAttr;
  ip.Style.Include(afsIsInsertpoint);
  ip.Reference = static_cast<uint32_t>(named);
  TAttr automatic = text.ActAttr;
  automatic.Style.Include(afsAutomatic);
  automatic.Reference = static_cast<uint32_t>(named);
  text.SetBufferAt(par, par->FirstLine, 0, 0, "%", 1, &ip);
  text.SetBufferAt(par, par->FirstLine, 1, 0, "abc", 3, &automatic);
  ip.Reference = static_cast<uint32_t>(nameless);
  text.SetBufferAt(par, par->FirstLine, 4, 0, "%", 1, &ip);
  const int bookmark = text.ObjReferenceList.AddUnique("Mark", wpcoBookMark);
  TAttr code = text.ActAttr;
  code.Style.Include(afsIsObject);
  code.Reference = static_cast<uint32_t>(bookmark);
  text.SetBufferAt(par, par->FirstLine, 5, 0, "\x02", 1, &code);
  text.SetBufferAt(par, par->FirstLine, 6, 0, "x", 1, &text.ActAttr);
  text.SetBufferAt(par, par->FirstLine, 7, 0, "\x03", 1, &code);
  par->Prop.Include(paprIsOutline);
  par->OutlineLevel = 2;
  const std::string rtf = SaveRtf(text);
  EXPECT_NE(rtf.find("{\\field{\\*\\fldinst{MERGEFIELD Name }}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\inspnt" + std::to_string(nameless)), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\*\\bkmkstart Mark}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\*\\bkmkend Mark}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\toc1\\wplevel2"), std::string::npos) << rtf;
  const std::string again = Rewrite(rtf);
  EXPECT_EQ(Rewrite(again), again);
}

// A nameless insert point is written as "\inspnt" followed by its own character: reading it back
// must give that one character, not "%" and then the character again.
TEST_F(RtfWriterTest, NamelessInsertPointKeepsOneCharacter)
{
  TParagraph* par = AddPar("a<xyz");
  const int nameless = text.InsertpointList.Add("", "", "", 0);
  TAttr ip = text.ActAttr;
  ip.Style.Include(afsIsInsertpoint);
  ip.Reference = static_cast<uint32_t>(nameless);
  TAttr automatic = text.ActAttr;
  automatic.Style.Include(afsAutomatic);
  automatic.Reference = static_cast<uint32_t>(nameless);
  text.SetBufferAt(par, par->FirstLine, 1, 1, "<", 1, &ip);
  text.SetBufferAt(par, par->FirstLine, 2, 2, "xy", 2, &automatic);
  const std::string rtf = SaveRtf(text);
  ASSERT_NE(rtf.find("\\inspnt" + std::to_string(nameless)), std::string::npos) << rtf;
  // Also "%" read from the word alone, when no character follows it directly.
  const std::pair<std::string, std::string> cases[] = {
      {rtf, "a<xyz"},
      {"{\\rtf1 a\\inspnt1 \\'e4\\plain b}", "a\xe4" "b"},
      {"{\\rtf1 a\\inspnt1\\plain b}", "a%b"},
      {"{\\rtf1 a{\\inspnt1}b}", "a%b"},
  };
  for (const auto& [in, want] : cases) {
    TWPRTFTextIo back(nullptr);
    LoadRtf(back, in);
    TParagraph* p = back.FirstPar();
    ASSERT_EQ(std::string(p->FirstLine->Chars, p->FirstLine->Length), want) << in;
    EXPECT_TRUE(p->FirstLine->Attrs[1].Style.Contains(afsIsInsertpoint)) << in;
    EXPECT_FALSE(p->FirstLine->Attrs[2].Style.Contains(afsIsInsertpoint)) << in;
  }
}

// 16-colour mode: the halves of a colour byte are two palette indexes, and both reach the colour
// table and the words that name them.
TEST_F(RtfWriterTest, SixteenColourCharactersAndBordersKeepTheirColours)
{
  text.Use256Colors = false;
  TParagraph* par = AddPar("abcd");
  TLine* line = par->FirstLine;
  line->Attrs[1].Color = 0x04;  // text 4
  line->Attrs[2].Color = 0x21;  // text 1 on background 2
  line->Attrs[3].Color = 0x56;  // text 6 on background 5
  par->Border.Lines.Include(BlEnabled);
  par->Border.Lines.Include(BlTop);
  par->Border.Lines.Include(BLBottom);
  par->Border.Colors[0] = 0x79;  // top 9, bottom 7
  const std::string rtf = SaveRtf(text);
  TWPRTFTextIo back(nullptr);
  back.Use256Colors = false;
  LoadRtf(back, rtf);
  auto rgb = [](TWPRTFTextIo& t, int index) {
    const TWPPaletteEntry& e = t.Header().Palette[static_cast<size_t>(index)];
    return (e.Red << 16) | (e.Green << 8) | e.Blue;
  };
  TParagraph* p = back.FirstPar();
  ASSERT_EQ(std::string(p->FirstLine->Chars, p->FirstLine->Length), "abcd") << rtf;
  EXPECT_EQ(p->FirstLine->Attrs[0].Color, 0) << rtf;
  const int expected[][2] = {{4, 0}, {1, 2}, {6, 5}};
  for (int i = 1; i < 4; ++i) {
    const uint8_t c = p->FirstLine->Attrs[i].Color;
    EXPECT_EQ(rgb(back, c & 15), rgb(text, expected[i - 1][0])) << i << rtf;
    if (expected[i - 1][1] != 0)
      EXPECT_EQ(rgb(back, c >> 4), rgb(text, expected[i - 1][1])) << i << rtf;
  }
  ASSERT_TRUE(p->Border.Lines.Contains(BlTop)) << rtf;
  EXPECT_EQ(rgb(back, p->Border.Colors[0] & 15), rgb(text, 9)) << rtf;
  EXPECT_EQ(rgb(back, p->Border.Colors[0] >> 4), rgb(text, 7)) << rtf;
}

TEST_F(RtfWriterTest, ParagraphAnchoredObjectsAsHexAndBinary)
{
  TParagraph* par = AddPar("");
  auto* field = new TWPOHorzLine(nullptr);
  TTextObj* ref = text.ObjReferenceList.Add(field);
  const int number = text.ObjReferenceList.Current()->Number;
  ref->Typ = wpotPar;
  ref->PositionX = 100;
  ref->PositionY = 200;
  ref->Width = 1000;
  ref->Height = 40;
  field->RTFText = &text;
  field->TextObj = ref;
  field->Reference = number;
  TAttr object = text.ActAttr;
  object.Style.Include(afsIsObject);
  object.Reference = static_cast<uint32_t>(number);
  text.SetBufferAt(par, par->FirstLine, 0, 0, "\x01", 1, &object);
  text.Header().StoreOptions.Exclude(soWriteObjectsAsRTFBinary);
  const std::string rtf = SaveRtf(text);
  EXPECT_NE(rtf.find("{\\*\\zozeriz\\ppar\\relx100\\rely200\\picwrap0{110e"), std::string::npos) << rtf;
  text.Header().StoreOptions.Include(soWriteObjectsAsRTFBinary);
  const std::string binary = SaveRtf(text);
  EXPECT_NE(binary.find("{\\bin"), std::string::npos) << binary;
  EXPECT_EQ(Rewrite(binary), binary);
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, binary);
  EXPECT_EQ(PlainText(t), "\x01");
  EXPECT_NE(dynamic_cast<TWPOHorzLine*>(t.ObjReferenceList.GetItemObject(static_cast<int>(t.FirstPar()->FirstLine->Attrs[0].Reference))), nullptr);
}

TEST_F(RtfWriterTest, ThreeWaysToTheSameRuns)
{
  const std::string a = Rewrite("{\\rtf1 {\\b bold \\i Bold Italic \\i0 Bold again}}");
  const std::string b = Rewrite("{\\rtf1 {\\b bold {\\i Bold Italic }Bold again}}");
  const std::string c = Rewrite("{\\rtf1 {\\b bold \\i Bold Italic \\plain\\b Bold again}}");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
}

TEST_F(RtfWriterTest, ShadingSurvivesWritingAndReading)
{
  TParagraph* par = AddPar("shaded");
  par->Color = static_cast<uint8_t>(text.AddColor(static_cast<TColor>(0x00FF00)));
  par->Shading = 30;
  const std::string rtf = SaveRtf(text);
  EXPECT_NE(rtf.find("\\shading7000\\cbpat"), std::string::npos) << rtf;
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, rtf);
  EXPECT_EQ(t.FirstPar()->Shading, 30);
  EXPECT_EQ(t.GetColorTable(t.FirstPar()->Color), static_cast<TColor>(0x00FF00));
  EXPECT_EQ(SaveRtf(t), rtf);

  // A cell's shading is written the same way and survives too.
  TWPRTFTextIo cells(nullptr);
  const int widths[2] = {127, 128};
  TParagraph* first = cells.FirstPar();
  cells.CreateTableCWidth(first, 2, 1, widths, false);
  TParagraph* cell = cells.FirstPar();
  while (cell && !cell->Prop.Contains(paprIsTable))
    cell = cell->Next;
  ASSERT_NE(cell, nullptr);
  cell->Color = static_cast<uint8_t>(cells.AddColor(static_cast<TColor>(0x00FF00)));
  cell->Shading = 30;
  const std::string table = SaveRtf(cells);
  EXPECT_NE(table.find("\\clshdng7000\\clcbpat"), std::string::npos) << table;
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, table);
  TParagraph* read = back.FirstPar();
  while (read && !read->Prop.Contains(paprIsTable))
    read = read->Next;
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Shading, 30);
  EXPECT_EQ(back.GetColorTable(read->Color), static_cast<TColor>(0x00FF00));
  const std::string again = SaveRtf(back);
  EXPECT_EQ(Rewrite(again), again);
}

// The system has no style collection of its own: one style, "Shaded", a colour at 30 %.
class TShadedStyle : public TWPCustomStyleCollectionItem {
public:
  void ReadFromPar(TParagraph*, const TAttr*, TObject*, bool, TWPStyleElementsPar, TWPStyleElementsChar) override {}
  void Update(TObject*, TParagraph*, bool&) override {}
  void _Translate(TObject*, TWPStyleBinValues& values, bool) override
  {
    values.Par.Color = Color;
    values.Par.Shading = 30;
    values.ParElements.Include(wpseColor);
    values.ParElements.Include(wpseShading);
  }
  uint8_t Color = 0;
};

class TOneStyleCollection : public TWPCustomStyleCollection {
public:
  TOneStyleCollection() : TWPCustomStyleCollection(nullptr) {}
  TObject* _InternFind(const AnsiString& name) override { return SameText(name, "Shaded") ? &Style : nullptr; }
  void _InternModify(TObject*, const TWPStyleBinValues&, bool, bool) override {}
  void _InternUpdateStart(TObject*) override {}
  void _InternUpdate(TParagraph*, int) override {}
  void _InternNewParagraph(TObject*, TParagraph*) override {}
  void GetStyleList(TStrings* list) override { list->Add("Shaded"); }
  void SaveToStream(TStream&) override {}
  void LoadFromStream(TStream&) override {}
  TShadedStyle Style;
};

class TStyledOwner : public TComponent, public TWPTextOwner {
public:
  TStyledOwner() : TComponent(nullptr) {}
  TObject* StyleCollection() const override { return const_cast<TOneStyleCollection*>(&Styles); }
  TOneStyleCollection Styles;
};

TEST(RtfStyleShading, StyleShadingSurvivesWritingAndReading)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  TStyledOwner owner;
  TWPRTFTextIo text(&owner);
  const uint8_t green = static_cast<uint8_t>(text.AddColor(static_cast<TColor>(0x00FF00)));
  owner.Styles.Style.Color = green;
  TParagraph* par = text.FirstPar();
  text.SetBufferAt(par, par->FirstLine, 0, 0, "styled", 6, &text.ActAttr);
  par->StyleNr = text.GetStyleNrForName("Shaded");
  par->Color = green;
  par->Shading = 30;
  auto save = [](TWPRTFTextIo& t) {
    TMemoryStream stream;
    t.TextSaveFormat = "RTF";
    t.SaveToStream(stream);
    return std::string(stream.Bytes());
  };
  const std::string w1 = save(text);
  EXPECT_NE(w1.find("{\\s1\\shading7000\\cbpat"), std::string::npos) << w1;
  EXPECT_NE(w1.find(" shaded;}"), std::string::npos) << w1;
  TWPRTFTextIo back(&owner);
  LoadRtf(back, w1);
  EXPECT_EQ(CheckModel(back), "");
  TParagraph* read = back.FirstPar();
  EXPECT_EQ(read->StyleNr, 1);
  EXPECT_EQ(read->Shading, 30);
  EXPECT_EQ(back.GetColorTable(read->Color), static_cast<TColor>(0x00FF00));
  EXPECT_EQ(save(back), w1);
}

TEST_F(RtfWriterTest, KeepWithNextAndBarBordersSurvive)
{
  TParagraph* a = AddPar("a");
  TParagraph* b = AddPar("b");
  AddPar("c");
  a->Prop.Include(paprKeepN);
  b->Border.Lines = TBorderType{BlEnabled, BlLeft, BLBar};
  const std::string rtf = SaveRtf(text);
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, rtf);
  TParagraph* ra = t.FirstPar();
  ASSERT_TRUE(ra && ra->Next && ra->Next->Next);
  EXPECT_TRUE(ra->Prop.Contains(paprKeepN)) << rtf;
  EXPECT_FALSE(ra->Next->Prop.Contains(paprKeepN)) << rtf;
  EXPECT_TRUE(ra->Next->Border.Lines.Contains(BLBar)) << rtf;
  EXPECT_FALSE(ra->Next->Next->Prop.Contains(paprKeepN));
  EXPECT_EQ(SaveRtf(t), rtf);

  // A cell keeps with the next through "\wpkeepn"; a keep-with-next group before the table ends
  // at its first cell, and the cell after it does not keep.
  TWPRTFTextIo cells(nullptr);
  TParagraph* before = cells.FirstPar();
  cells.SetBufferAt(before, before->FirstLine, 0, 0, "k", 1, &cells.ActAttr);
  before->Prop.Include(paprKeepN);
  cells.NewParagraph(before, 8);
  const int widths[2] = {127, 128};
  cells.CreateTableCWidth(before, 2, 1, widths, false);
  TParagraph* cell = cells.FirstPar();
  while (cell && !cell->Prop.Contains(paprIsTable))
    cell = cell->Next;
  ASSERT_TRUE(cell && cell->Next);
  cell->Prop.Include(paprKeepN);
  cells.RenumberIndexes();
  const std::string table = SaveRtf(cells);
  EXPECT_NE(table.find("\\wpkeepn"), std::string::npos) << table;
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, table);
  TParagraph* k = back.FirstPar();
  TParagraph* c = k;
  while (c && !c->Prop.Contains(paprIsTable))
    c = c->Next;
  ASSERT_TRUE(c && c->Next) << table;
  EXPECT_TRUE(k->Prop.Contains(paprKeepN)) << table;
  EXPECT_TRUE(c->Prop.Contains(paprKeepN)) << table;
  EXPECT_FALSE(c->Next->Prop.Contains(paprKeepN)) << table;
  EXPECT_TRUE(c->Next->Prop.Contains(paprIsRightPar)) << table;  // both cells stay in one row
  EXPECT_EQ(SaveRtf(back), table);
}

TEST_F(RtfWriterTest, FootnoteReadsBackWithMarkNumberAndText)
{
  TParagraph* par = AddPar("x");
  const int note = text.FootnoteList.Add("A {braced} note", '1', 1);
  TAttr mark = text.ActAttr;
  mark.Style.Include(afsIsFootnote);
  mark.Reference = static_cast<uint32_t>(note);
  text.SetBufferAt(par, par->FirstLine, 1, 0, "1", 1, &mark);
  const std::string rtf = SaveRtf(text);
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, rtf);
  EXPECT_EQ(PlainText(t), "x1");
  const TAttr read = t.FirstPar()->FirstLine->Attrs[1];
  ASSERT_TRUE(read.Style.Contains(afsIsFootnote)) << rtf;
  TWPFootnoteData* data = t.FootnoteList.GetData(static_cast<int>(read.Reference));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Text, "A {braced} note");
  EXPECT_EQ(data->Number, 1);
  EXPECT_EQ(data->Character, '1');
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

TEST(RtfData, DataPropertyIsRtfWithFourZeroBytes)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  TWPRTFTextIo text(nullptr);
  TParagraph* par = text.FirstPar();
  text.SetBufferAt(par, par->FirstLine, 0, 0, "a", 1, &text.ActAttr);
  TMemoryStream data;
  text.WriteData(&data);
  const std::string bytes(data.Bytes());
  EXPECT_EQ(bytes.rfind("{\\rtf1\\ansi\\deff0\\deftab", 0), 0u);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
  TWPRTFTextIo back(nullptr);
  data.SetPosition(0);
  back.ReadData(&data);
  EXPECT_EQ(PlainText(back), "a");
  EXPECT_EQ(CheckModel(back), "");
}

// Generated documents with fixed seeds: what the writer makes of a model reads back to the same
// text, runs and paragraph values, and writes the same RTF again.
TEST(RtfProperty, GeneratedModelsReadBackAndWriteAgain)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  for (uint32_t seed : {1u, 7u, 42u, 1234u, 99991u}) {
    SCOPED_TRACE(seed);
    uint32_t state = seed;
    auto next = [&state](int n) {
      state = state * 1103515245u + 12345u;
      return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    };
    TWPRTFTextIo text(nullptr);
    const int fonts[2] = {text.Header().AddFontName("Arial"), text.Header().AddFontName("Courier New")};
    const int colors[3] = {0, text.AddColor(static_cast<TColor>(0x0000FF)), text.AddColor(static_cast<TColor>(0x008000))};
    TParagraph* par = text.FirstPar();
    const int pars = 3 + next(6);
    for (int p = 0; p < pars; ++p) {
      if (p > 0) {
        text.NewParagraph(par, 8);
        par->Index = p;
        par->Prop = TParProp{paprMustReformat};
        par->Border = TParBorder();
        par->Color = 0;
        par->Shading = 0;
      }
      par->Align = static_cast<uint8_t>(next(4));
      par->IndentLeft = static_cast<int16_t>(next(4) * 360);
      par->IndentFirst = static_cast<int16_t>(next(3) * 180 - 180);
      par->SpaceBefore = static_cast<int16_t>(next(3) * 60);
      par->SpaceAfter = static_cast<int16_t>(next(3) * 60);
      if (next(4) == 0) {
        par->Color = static_cast<uint8_t>(colors[1 + next(2)]);
        par->Shading = static_cast<uint8_t>(10 + next(90));
      }
      if (next(5) == 0)
        par->Prop.Include(paprKeepN);
      const int runs = 1 + next(4);
      for (int r = 0; r < runs; ++r) {
        TAttr attr;
        attr.Font = static_cast<uint8_t>(fonts[next(2)]);
        attr.Size = static_cast<uint8_t>(8 + next(12));
        attr.Color = static_cast<uint8_t>(colors[next(3)]);
        for (TOneWrtStyle s : {afsBold, afsItalic, afsUnderline, afsStrikeOut})
          if (next(3) == 0)
            attr.Style.Include(s);
        std::string chars;
        const int length = 1 + next(12);
        for (int i = 0; i < length; ++i)
          chars += "ab {}\\\t\xe4\x80xyz"[next(12)];
        TLine* line = par->FirstLine;
        text.SetBufferAt(par, line, line->Length, 0, chars.data(), static_cast<int>(chars.size()), &attr);
      }
    }
    text.RenumberIndexes();
    TMemoryStream first;
    text.TextSaveFormat = "RTF";
    text.SaveToStream(first);
    const std::string w1(first.Bytes());
    TWPRTFTextIo back(nullptr);
    first.SetPosition(0);
    back.TextLoadFormat = "RTF";
    back.LoadFromStream(first);
    EXPECT_EQ(CheckModel(back), "");
    // Same text, runs and paragraph values (fonts and colours by value).
    TParagraph* a = text.FirstPar();
    TParagraph* b = back.FirstPar();
    for (; a && b; a = a->Next, b = b->Next) {
      EXPECT_EQ(std::string(a->FirstLine->Chars), std::string(b->FirstLine->Chars));
      EXPECT_EQ(a->Align, b->Align);
      EXPECT_EQ(a->IndentLeft, b->IndentLeft);
      EXPECT_EQ(a->IndentFirst, b->IndentFirst);
      EXPECT_EQ(a->SpaceBefore, b->SpaceBefore);
      EXPECT_EQ(a->SpaceAfter, b->SpaceAfter);
      EXPECT_EQ(a->Prop.Contains(paprKeepN), b->Prop.Contains(paprKeepN));
      EXPECT_EQ(a->Shading, b->Shading);
      EXPECT_EQ(text.GetColorTable(a->Color), back.GetColorTable(b->Color));
      for (int i = 0; i < a->FirstLine->Length && i < b->FirstLine->Length; ++i) {
        const TAttr& x = a->FirstLine->Attrs[i];
        const TAttr& y = b->FirstLine->Attrs[i];
        EXPECT_EQ(x.Style.ToBits(), y.Style.ToBits());
        EXPECT_EQ(x.Size, y.Size);
        EXPECT_EQ(text.Header().Font(x.Font).Name, back.Header().Font(y.Font).Name);
        EXPECT_EQ(text.GetColorTable(x.Color), back.GetColorTable(y.Color));
      }
    }
    EXPECT_FALSE(a || b);
    TMemoryStream second;
    back.TextSaveFormat = "RTF";
    back.SaveToStream(second);
    EXPECT_EQ(std::string(second.Bytes()), w1);
  }
}

}  // namespace
}  // namespace ampwise
