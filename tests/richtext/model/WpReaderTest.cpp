// The RTF reader: keyword table, control words, groups, characters, paragraphs, tables, fields,
// bookmarks, footnotes, headers and footers, and the limits that protect it from bad input.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "WPModelCheck.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "richtext/model/Wpread2.h"
#include "support/PictureObject.h"
#include "support/RichTextModelSize.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

using testing_support::LoadRtf;

class RtfReaderTest : public ::testing::Test {
protected:
  RtfReaderTest()
  {
    InitWpReaderUnit();
    InitWPwrtRTFUnit();
  }
  void TearDown() override { EXPECT_EQ(CheckModel(text), ""); }
  TWPRTFTextIo text{nullptr};
  // Runs `check` on the text, then on what the text's RTF reads back as.
  template <class Check>
  void CheckThroughASave(const Check& check)
  {
    check(text);
    TMemoryStream stream;
    text.TextSaveFormat = "RTF";
    text.SaveToStream(stream);
    TWPRTFTextIo back(nullptr);
    LoadRtf(back, std::string(stream.Bytes()));
    check(back);
  }
  // The attribute of the n-th character of the body (lines and paragraphs counted through).
  static TAttr AttrAt(const TWPRTFText& t, int n)
  {
    for (TParagraph* p = t.FirstPar(); p; p = p->Next)
      for (TLine* l = p->FirstLine; l; l = l->Next) {
        if (n < l->Length)
          return l->Attrs[n];
        n -= l->Length;
      }
    return TAttr();
  }
};

TEST(RtfKeywordTable, RowOrderAndFirstRowWins)
{
  EXPECT_EQ(isym_max, 346);
  EXPECT_EQ(rgsymRtf[0].Keyword, "plain");
  EXPECT_EQ(rgsymRtf[295].Keyword, "chpgn");
  EXPECT_EQ(rgsymRtf[296].Keyword, "brdrbar");
  // Every row is found, and a keyword that appears twice answers with its first row.
  for (int i = 0; i < isym_max; ++i) {
    const TRTFSymbol* found = WPFindRTFSymbol(rgsymRtf[static_cast<size_t>(i)].Keyword);
    ASSERT_NE(found, nullptr);
    for (int j = 0; j < i; ++j)
      if (rgsymRtf[static_cast<size_t>(j)].Keyword == rgsymRtf[static_cast<size_t>(i)].Keyword) {
        EXPECT_EQ(found, &rgsymRtf[static_cast<size_t>(j)]) << rgsymRtf[static_cast<size_t>(i)].Keyword;
        break;
      }
  }
  EXPECT_EQ(WPFindRTFSymbol("ldblquote")->Kind, rkChar);
  EXPECT_EQ(WPFindRTFSymbol("pict")->Index, idestPict);
  EXPECT_EQ(WPFindRTFSymbol("tab")->Index, 9);
  EXPECT_EQ(WPFindRTFSymbol("capsx"), nullptr);
}

TEST_F(RtfReaderTest, ParagraphsAndTheEndOfTheOuterGroup)
{
  LoadRtf(text, "{\\rtf1 a\\par b}c d");
  EXPECT_EQ(PlainText(text), "a|b");
  EXPECT_EQ(text.LastResult, ecOK);
}

TEST_F(RtfReaderTest, CharacterWords)
{
  struct Case {
    std::string rtf;
    std::string text;
  };
  const Case cases[] = {
      {"{\\rtf1 \\ldblquote x\\rdblquote}", "\x93x\x94"},
      {"{\\rtf1 \\lquote\\rquote}", "\x91\x92"},
      {"{\\rtf1 \\emdash\\endash\\_}", "\x97\x96-"},
      {"{\\rtf1 \\emspace\\enspace5}", "\xa0\xa0"},
      {"{\\rtf1 a\\~b}", "a\xa0" "b"},
      {"{\\rtf1 a\\tab b}", "a\tb"},
      {"{\\rtf1 \\'e4\\'4{x}}", "\xe4x"},
      {"{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
      {"{\\rtf1 \\'zzx}", "zzx"},
      {"{\\rtf1 \\'4{x}y}", "xy"},
      {"{\\rtf1 {\\*\\unknown skipped {nested}}kept}", "kept"},
      {"{\\rtf1 \\unknownword text}", "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, c.rtf);
    EXPECT_EQ(PlainText(t), c.text);
    EXPECT_EQ(CheckModel(t), "");
  }
}

TEST_F(RtfReaderTest, LongWordsAndParametersSaturate)
{
  // A 35-letter word keeps 29 letters: the table does not know it, the text after it stays.
  LoadRtf(text, "{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghi x\\fs99999999999999 y\\cf300 z}");
  EXPECT_EQ(PlainText(text), "xyz");
  EXPECT_EQ(AttrAt(text, 1).Size, 255);  // clamped to the size byte
  EXPECT_EQ(AttrAt(text, 2).Color, AttrAt(text, 1).Color);  // colour 300 is beyond the table
}

TEST_F(RtfReaderTest, CharacterFormatsThroughGroups)
{
  LoadRtf(text, "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
                "{\\colortbl;\\red255\\green0\\blue0;}"
                "{\\b b}{\\i i}{\\ul u}{\\strike s}{\\super p}{\\sub d}{\\f1\\fs40\\cf1 t}n}");
  EXPECT_EQ(PlainText(text), "biuspdtn");
  EXPECT_TRUE(AttrAt(text, 0).Style.Contains(afsBold));
  EXPECT_TRUE(AttrAt(text, 1).Style.Contains(afsItalic));
  EXPECT_TRUE(AttrAt(text, 2).Style.Contains(afsUnderline));
  EXPECT_TRUE(AttrAt(text, 3).Style.Contains(afsStrikeOut));
  EXPECT_TRUE(AttrAt(text, 4).Style.Contains(afsSuper));
  EXPECT_TRUE(AttrAt(text, 5).Style.Contains(afsSub));
  const TAttr t = AttrAt(text, 6);
  EXPECT_EQ(text.Header().Font(t.Font).Name, "Times New Roman");
  EXPECT_EQ(t.Size, 20);
  EXPECT_EQ(text.GetColorTable(t.Color), static_cast<TColor>(0x0000FF));
  EXPECT_TRUE(AttrAt(text, 7).Style.Empty());
  EXPECT_EQ(text.Header().Font(AttrAt(text, 7).Font).Name, "Arial");
}

TEST_F(RtfReaderTest, CapitalsAreKeptAndWrittenBack)
{
  LoadRtf(text, "{\\rtf1 {\\caps a}{\\scaps b}{\\caps\\caps0 c}{\\scaps\\scaps0 d}\\caps e\\plain f}");
  const auto check = [](const TWPRTFText& t) {
    EXPECT_EQ(PlainText(t), "abcdef");
    EXPECT_TRUE(AttrAt(t, 0).Style.Contains(afsCaps));
    EXPECT_TRUE(AttrAt(t, 1).Style.Contains(afsSmallCaps));
    EXPECT_TRUE(AttrAt(t, 2).Style.Empty());
    EXPECT_TRUE(AttrAt(t, 3).Style.Empty());
    EXPECT_TRUE(AttrAt(t, 4).Style.Contains(afsCaps));
    EXPECT_TRUE(AttrAt(t, 5).Style.Empty());
  };
  CheckThroughASave(check);
}

TEST_F(RtfReaderTest, ContextualSpaceIsKeptAndWrittenBack)
{
  LoadRtf(text, "{\\rtf1\\pard\\contextualspace\\sb240 a\\par\\pard\\sb240 b\\par}");
  const auto check = [](const TWPRTFText& t) {
    ASSERT_TRUE(t.FirstPar() && t.FirstPar()->Next);
    EXPECT_TRUE(t.FirstPar()->Prop.Contains(paprContextualSpace));
    EXPECT_FALSE(t.FirstPar()->Next->Prop.Contains(paprContextualSpace));  // \\pard ends it
  };
  CheckThroughASave(check);
}

TEST_F(RtfReaderTest, IgnoreFontsKeepsTheDefaultFont)
{
  text.Header().AddFontName("Courier New");
  text.Header().LoadOptions.Include(loIgnoreFonts);
  LoadRtf(text, "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}{\\f1 x}}");
  EXPECT_EQ(PlainText(text), "x");
  EXPECT_EQ(AttrAt(text, 0).Font, 0);
}

TEST_F(RtfReaderTest, ParagraphValues)
{
  LoadRtf(text, "{\\rtf1\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240\\sl360\\slmult1 a\\par"
                "\\pard\\qj\\keep b\\par\\pard\\s5 c}");
  TParagraph* a = text.FirstPar();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Align, paralCenter);
  EXPECT_EQ(a->IndentLeft, 720);
  EXPECT_EQ(a->IndentRight, 360);
  EXPECT_EQ(a->IndentFirst, -360);
  EXPECT_EQ(a->SpaceBefore, 120);
  EXPECT_EQ(a->SpaceAfter, 240);
  EXPECT_EQ(a->SpaceBetween, 360);
  EXPECT_TRUE(a->Prop.Contains(paprMultSpacing));
  TParagraph* b = a->Next;
  EXPECT_EQ(b->Align, paralBlock);
  EXPECT_EQ(b->IndentLeft, 0);
  EXPECT_TRUE(b->Prop.Contains(paprKeep));
  // A style number without a style sheet marks an outline paragraph.
  EXPECT_TRUE(b->Next->Prop.Contains(paprIsOutline));
  EXPECT_FALSE(b->Prop.Contains(paprIsOutline));
}

// A text whose last paragraph is empty ends with that paragraph's values and the closing brace (as
// the writer writes it): the closing brace of the document keeps them, so they survive a save and a
// read. Words after the closing brace still apply, as they do to a damaged file's text.
TEST_F(RtfReaderTest, AnEmptyLastParagraphKeepsItsValues)
{
  for (const char* rtf : {"{\\rtf1 a\\par\\pard\\qc\\li720 }", "{\\rtf1 a\\par}\\qc\\li720"}) {
    SCOPED_TRACE(rtf);
    TWPRTFTextIo read(nullptr);
    LoadRtf(read, rtf);
    TParagraph* last = read.FirstPar();
    ASSERT_NE(last, nullptr);
    while (last->Next)
      last = last->Next;
    EXPECT_EQ(last->IndentLeft, 720);
    EXPECT_EQ(last->Align, paralCenter);
    EXPECT_EQ(PlainText(read), "a|");
    EXPECT_EQ(CheckModel(read), "");
  }
}

// "\pnstart" inside the paragraph's own "\pn" group restarts the list there; a list that repeats
// its start value in every paragraph counts on.
TEST_F(RtfReaderTest, NumberingRestartValueInsideThePnGroup)
{
  auto pn = [](const char* start, const char* chars) {
    return std::string("{\\*\\pn\\pnlvlbody\\pndec") + start + "{\\pntxta .}}" + chars;
  };
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {pn("\\pnstart5", "a\\par") + pn("", "b"), {"5.", "6."}},
      {pn("\\pnstart5", "a\\par") + pn("\\pnstart5", "b\\par") + pn("\\pnstart2", "c"), {"5.", "6.", "2."}},
      {pn("\\pnstart1", "a\\par") + pn("", "b"), {"1.", "2."}},
  };
  for (const auto& [body, numbers] : cases) {
    TWPRTFTextIo read(nullptr);
    LoadRtf(read, "{\\rtf1" + body + "}");
    read.RenumberText();
    std::vector<std::string> got;
    TWPRTFNumberingStyle* style = nullptr;
    for (TParagraph* p = read.FirstPar(); p; p = p->Next)
      got.push_back(read.GetNumberText(p, style));
    EXPECT_EQ(got, numbers) << body;
  }
}

// Words of the page format that depend on options of the load or of the reader.
TEST_F(RtfReaderTest, PrintHeaderFooterModeAndExchangedPaperSlots)
{
  const char* rtf = "{\\rtf1\\wpprheadfoot2\\paperw11000\\paperh16000 a}";
  LoadRtf(text, rtf);
  EXPECT_EQ(text.PrintHeaderFooter, wprOnAllPages);  // without the option the word is ignored
  EXPECT_EQ(text.Header().GetLogPageWidth(), 11000);
  EXPECT_EQ(text.Header().GetLogPageHeight(), 16000);
  TWPRTFTextIo with(nullptr);
  with.Header().LoadOptions.Include(loPrintHeaderFooterParameter);
  LoadRtf(with, rtf);
  EXPECT_EQ(with.PrintHeaderFooter, wprNotOnFirstPage);
  LoadRtf(with, "{\\rtf1\\wpprheadfoot0 a}");
  EXPECT_EQ(with.PrintHeaderFooter, wprNever);
  const int saved = WPReaderEXOptions;
  WPReaderEXOptions = 4;
  TWPRTFTextIo swapped(nullptr);
  LoadRtf(swapped, rtf);
  WPReaderEXOptions = saved;
  EXPECT_EQ(swapped.Header().GetLogPageWidth(), 16000);
  EXPECT_EQ(swapped.Header().GetLogPageHeight(), 11000);
}

TEST_F(RtfReaderTest, TableCellsAndLineBreaksInCells)
{
  LoadRtf(text, "{\\rtf1\\trowd\\cellx2000\\cellx4000\\intbl a\\par b\\cell c\\cell\\row\\pard d}");
  EXPECT_EQ(PlainText(text), "a\nb|c|d");
  TParagraph* a = text.FirstPar();
  ASSERT_TRUE(a->Cell);
  EXPECT_TRUE(a->Prop.Contains(paprIsTable));
  EXPECT_TRUE(a->Prop.Contains(paprIsLeftPar));
  EXPECT_FALSE(a->Next->Prop.Contains(paprIsLeftPar));
  EXPECT_TRUE(a->Next->Prop.Contains(paprIsRightPar));
  EXPECT_EQ(a->Cell->Width, 128);
  EXPECT_EQ(a->Next->Cell->Width, 127);
  EXPECT_FALSE(a->Next->Next->Prop.Contains(paprIsTable));
}


// A row without its own "\trowd" after a paragraph outside the table starts a new table, as a row
// with "\trowd" there does; sharing the old table's number made the written text read back as two
// tables and write itself differently the second time.
TEST_F(RtfReaderTest, RowAfterAParagraphOutsideTheTableStartsANewTable)
{
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 \\trowd\\clvmrg\\clbrdrl\\brdrdb\\brdrw5\\cellx2000\\pard\\intbl "
      "x\\cell\\row \\pard Next page\\par\\pard\\pagebb\\intbl y\\cell\\row}";
  LoadRtf(text, rtf);
  EXPECT_EQ(PlainText(text), "x|Next page|y");
  TParagraph* x = text.FirstPar();
  TParagraph* y = x->Next->Next;
  ASSERT_TRUE(x->Cell && y && y->Cell);
  EXPECT_NE(x->Cell->TableNr, y->Cell->TableNr);
  // Rows that follow each other stay one table, with or without "\trowd".
  TWPRTFTextIo rows(nullptr);
  LoadRtf(rows, "{\\rtf1\\trowd\\cellx2000\\pard\\intbl a\\cell\\row\\pard\\intbl b\\cell\\row"
                "\\trowd\\cellx2000\\pard\\intbl c\\cell\\row}");
  ASSERT_EQ(PlainText(rows), "a|b|c");
  TParagraph* a = rows.FirstPar();
  EXPECT_EQ(a->Cell->TableNr, a->Next->Cell->TableNr);
  EXPECT_EQ(a->Cell->TableNr, a->Next->Next->Cell->TableNr);
  EXPECT_EQ(CheckModel(rows), "");

  auto write = [](TWPRTFTextIo& t) {
    TMemoryStream stream;
    t.TextSaveFormat = "RTF";
    t.SaveToStream(stream);
    return std::string(stream.Bytes());
  };
  const std::string w1 = write(text);
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, w1);
  EXPECT_EQ(write(again), w1);
  EXPECT_EQ(CheckModel(again), "");
}
TEST_F(RtfReaderTest, HeadersOnceUnlessRangesAllowMore)
{
  LoadRtf(text, "{\\rtf1{\\header first}{\\header second}{\\footer foot}body}");
  EXPECT_EQ(PlainText(text), "body");
  TWPSpecialTextProperty* header = text.FindSpecialTextRange(wpraOnAllPages, wpIsHeader);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(std::string(header->FirstPar()->FirstLine->Chars), "first");
  TWPSpecialTextProperty* footer = text.FindSpecialTextRange(wpraOnAllPages, wpIsFooter);
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(std::string(footer->FirstPar()->FirstLine->Chars), "foot");

  TWPRTFTextIo t(nullptr);
  LoadRtf(t, "{\\rtf1\\titlepg{\\headerf one}{\\header all}x}");
  ASSERT_NE(t.FindSpecialTextRange(wpraOnFirstPage, wpIsHeader), nullptr);
  ASSERT_NE(t.FindSpecialTextRange(wpraOnAllPages, wpIsHeader), nullptr);
  EXPECT_EQ(CheckModel(t), "");
}

TEST_F(RtfReaderTest, MergeFieldHyperlinkAndPageReference)
{
  LoadRtf(text, "{\\rtf1 {\\field{\\*\\fldinst{MERGEFIELD Name }}{\\fldrslt{%abc}}}"
                "{\\field{\\*\\fldinst{ HYPERLINK \"x\" }}{\\fldrslt{site}}}"
                "{\\field{\\*\\fldinst{PAGEREF bm \\\\h}}{\\fldrslt{7}}}}");
  EXPECT_EQ(PlainText(text).substr(0, 10), "%abcsitex\x01");
  const int ip = text.InsertpointList.FindString("Name");
  ASSERT_GT(ip, 0);
  TAttr percent = AttrAt(text, 0);
  EXPECT_TRUE(percent.Style.Contains(afsIsInsertpoint));
  EXPECT_EQ(percent.Reference, static_cast<uint32_t>(ip));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(AttrAt(text, i).Style.Contains(afsAutomatic));
    EXPECT_EQ(AttrAt(text, i).Reference, static_cast<uint32_t>(ip));
  }
  for (int i = 4; i <= 7; ++i)
    EXPECT_TRUE(AttrAt(text, i).Style.Contains(afsHyperLink));
  EXPECT_TRUE(AttrAt(text, 8).Style.Contains(afsHidden));
  EXPECT_FALSE(AttrAt(text, 8).Style.Contains(afsHyperLink));
  const TAttr ref = AttrAt(text, 9);
  EXPECT_TRUE(ref.Style.Contains(afsIsObject));
  TTextObj* code = text.ObjReferenceList.GetItemReference(static_cast<int>(ref.Reference));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->CodeKind, wpcoReference);
  EXPECT_EQ(code->CName, "bm");
  EXPECT_EQ(PlainText(text).size(), 10u);  // the reference's result "7" is not stored
}

// A SYMBOL field stores its character in the named font: codes of the symbol-font area
// U+F020-U+F0FF as their low byte, other codes above 255 as "?".
TEST_F(RtfReaderTest, SymbolFieldCodes)
{
  struct Case {
    const char* code;
    char stored;
  } cases[] = {{"65", 'A'}, {"183", '\xB7'}, {"61623", '\xB7'}, {"61472", ' '}, {"8226", '?'}, {"99999", '?'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, std::string("{\\rtf1 {\\field{\\*\\fldinst SYMBOL ") + c.code + " \\\\f \"Symbol\"}}}");
    ASSERT_EQ(PlainText(t), std::string(1, c.stored));
    EXPECT_EQ(t.Header().Font(AttrAt(t, 0).Font).Name, "Symbol");
  }
}

TEST_F(RtfReaderTest, ObjectStreamAndItsAlternativePictureGiveOneObject)
{
  TWPObjectField field(nullptr);
  field.FieldName = "PAGE";
  TMemoryStream data;
  field.Save(&data);
  std::string hex;
  for (uint8_t b : std::string_view(data.Bytes())) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  LoadRtf(text, "{\\rtf1 a{\\*\\zozeriz{" + hex + "}}{\\pict\\pngblip 89504e47}b}");
  EXPECT_EQ(PlainText(text), "a\x01" "b");
  auto* object = dynamic_cast<TWPObjectField*>(text.ObjReferenceList.GetItemObject(
      static_cast<int>(AttrAt(text, 1).Reference)));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->FieldName, "PAGE");
  // A picture without a class registered for its kind leaves no trace.
  WPOClearClassLists();
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, "{\\rtf1 a{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}b}");
  EXPECT_EQ(PlainText(t), "ab");
  testing_support::RestoreLibraryObjectClasses();
}

TEST_F(RtfReaderTest, BookmarksAndFootnotes)
{
  LoadRtf(text, "{\\rtf1 {\\*\\bkmkstart here}x{\\*\\bkmkend here}"
                "{\\cs16\\super 1{\\*\\footnote\\wpfnnr1 \\pard\\plain{\\cs16\\super 1}\r\n The note.}}}");
  EXPECT_EQ(PlainText(text), "\x02x\x03" "1");
  const TAttr start = AttrAt(text, 0);
  const TAttr end = AttrAt(text, 2);
  EXPECT_EQ(start.Reference, end.Reference);
  EXPECT_EQ(text.ObjReferenceList.GetItemReference(static_cast<int>(start.Reference))->CName, "here");
  const TAttr mark = AttrAt(text, 3);
  ASSERT_TRUE(mark.Style.Contains(afsIsFootnote));
  TWPFootnoteData* note = text.FootnoteList.GetData(static_cast<int>(mark.Reference));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Text, "The note.");
  EXPECT_EQ(note->Number, 1);
  EXPECT_EQ(note->Character, '1');
}

// Codes stored through the reader framework keep their name where the unique lookup and the
// writer look for it: the end of a bookmark pair finds its start, a reference keeps its target
// and its frame, and both write and read back unchanged.
TEST_F(RtfReaderTest, CodesMadeByTheFrameworkKeepNameAndCommand)
{
  TWPTextReader reader;
  reader.Text = &text;
  reader.Header = &text.Header();
  reader.CurrentPar = text.FirstPar();
  reader.CurrentLine = text.FirstPar()->FirstLine;
  reader.LinePos = 0;
  reader.Attr = text.ActAttr;
  int start = 0, end = 0, ref = 0;
  reader.MakeCode(wpcoBookMark, 0, "there", "", true, false, true, start);
  reader.PrintAChar('x');
  reader.MakeCode(wpcoBookMark, 0, "there", "", true, true, true, end);
  reader.MakeCode(wpcoReference, 0, "there", "page %d", false, false, false, ref);
  EXPECT_EQ(start, end);
  EXPECT_NE(ref, start);
  TTextObj* mark = text.ObjReferenceList.GetItemReference(start);
  TTextObj* reference = text.ObjReferenceList.GetItemReference(ref);
  ASSERT_TRUE(mark && reference);
  EXPECT_EQ(mark->CName, "there");
  EXPECT_EQ(reference->CName, "there");
  EXPECT_EQ(reference->Name, "page %d");
  EXPECT_EQ(text.ObjReferenceList.Find_CName("there", wpcoBookMark), start);

  TMemoryStream stream;
  text.TextSaveFormat = "RTF";
  text.SaveToStream(stream);
  const std::string rtf(stream.Bytes());
  EXPECT_NE(rtf.find("{\\*\\bkmkstart there}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\*\\bkmkend there}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("PAGEREF there \\\\h}{\\*\\wpfldfrm{page\\'20%d}}"), std::string::npos) << rtf;
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, rtf);
  const TAttr backRef = AttrAt(back, 3);
  ASSERT_TRUE(backRef.Style.Contains(afsIsObject));
  TTextObj* read = back.ObjReferenceList.GetItemReference(static_cast<int>(backRef.Reference));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->CName, "there");
  EXPECT_EQ(read->Name, "page %d");
  EXPECT_EQ(CheckModel(back), "");
}

TEST_F(RtfReaderTest, BadInputIsReadSafely)
{
  struct Case {
    std::string rtf;
    std::string text;
  };
  const Case cases[] = {
      {"{\\rtf1 a\\bin-5 b}", "ab"},
      {"{\\rtf1 {\\pict\\bin100 xy", ""},
      {"{\\rtf1 a}}}b", "a"},
      {"}a", ""},
      {"{\\rtf1 a\\", "a"},
      {"{\\rtf1 \\'4", ""},
      {"{\\rtf1 \\fs2000 x\\cellx-5\\cellx99999999999\\trowd\\trowd\\intbl y\\cell}", "xy"},
      // A row left and a right edge far outside any page, beside an ordinary edge or left.
      {"{\\rtf1\\trowd\\trleft-108\\cellx99999999999\\intbl y\\cell\\row}", "y"},
      {"{\\rtf1\\trowd\\trleft-99999999999\\cellx1000\\intbl y\\cell\\row}", "y"},
      {std::string("{\\rtf1 a\0b}", 11), "a"},
      {"{\\rtf1 {\\colortbl;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;}\\cf400\\cb1000 z}", "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf.substr(0, 60));
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, c.rtf);
    EXPECT_EQ(PlainText(t), c.text);
    EXPECT_EQ(CheckModel(t), "");
  }
}

TEST_F(RtfReaderTest, DeepNestingIsSkippedInBoundedMemory)
{
  std::string rtf = "{\\rtf1 a";
  for (int i = 0; i < 10000; ++i)
    rtf += "{\\b x";
  rtf += "{\\bin3 }}}";
  for (int i = 0; i < 10000; ++i)
    rtf += "}";
  rtf += "b}";
  // The group stack never grows past its limit; what lies deeper is skipped whole.
  LoadRtf(text, rtf);
  const std::string plain = PlainText(text);
  EXPECT_EQ(plain.front(), 'a');
  EXPECT_EQ(plain.back(), 'b');
  EXPECT_EQ(plain.size(), 2u + 4095u);
}

// Sizes and scales come from the file: their product fits no int and is kept to the largest size.
TEST_F(RtfReaderTest, HugePictureGoalSizesDoNotOverflow)
{
  const std::string png = "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd"
                          "0000000d4944415478da63f8cfc000440008fe01ff19c06be70000000049454e44ae426082";
  LoadRtf(text, "{\\rtf1 a{\\pict\\pngblip\\picwgoal2000000000\\pichgoal2000000000\\picscalex200\\picscaley-200 " +
                    png + "}b}");
  ASSERT_EQ(PlainText(text), "a\x01" "b");
  const TTextObj* ref = text.ObjReferenceList.GetItemReference(static_cast<int>(AttrAt(text, 1).Reference));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->Width, INT32_MAX);
  EXPECT_GT(ref->Height, 0);  // a negative product leaves the picture its own size
}

// A picture field names the file it shows: without a name there is no picture to read, and a
// picture read before it keeps its own object.
TEST_F(RtfReaderTest, APictureFieldWithoutAFileNameGivesNoPicture)
{
  const std::string png = "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd"
                          "0000000d4944415478da63f8cfc000440008fe01ff19c06be70000000049454e44ae426082";
  const struct {
    std::string rtf;
    std::string plain;
  } cases[] = {
      {"{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE}{\\fldrslt x}}}", ""},
      {"{\\rtf1 a{\\field{\\*\\fldinst IMPORT }{\\fldrslt x}}b}", "ab"},
      {"{\\rtf1 a{\\pict\\pngblip " + png + "}{\\field{\\*\\fldinst INCLUDEPICTURE}{\\fldrslt x}}b}", "a\x01" "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rtf);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, c.rtf);
    EXPECT_EQ(PlainText(t), c.plain);
    EXPECT_EQ(CheckModel(t), "");
  }
}

// A document the memory the read may take cannot hold is refused with a clear error before that
// memory is used up; the text stays empty. One that fits is read.
TEST_F(RtfReaderTest, ADocumentTooLargeForTheMemoryIsRefused)
{
  struct TLimit {
    ~TLimit() { WPReaderMemoryLimit = 0; }
  } restore;
  WPReaderMemoryLimit = int64_t{256} << 20;
  auto document = [](int megabytes) {
    std::string rtf = "{\\rtf1\\ansi ";
    const std::string line = "The quick brown fox jumps over the lazy dog again and again.\\par\n";
    while (rtf.size() < static_cast<size_t>(megabytes) << 20)
      rtf += line;
    return rtf + "}";
  };
  const std::string large = document(24);
  TMemoryStream stream;
  stream.WriteString(large);
  stream.SetPosition(0);
  TWPRtfReader reader;
  try {
    text.LoadFromStreamWithReader(&stream, &reader);
    ADD_FAILURE() << "read without refusal";
  } catch (const EOutOfMemory& error) {
    EXPECT_NE(std::string(error.what()).find("Not enough memory to read this RTF document"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(PlainText(text), "");
  // The read stopped early, not at the end of the data.
  EXPECT_LT(stream.Position(), static_cast<int64_t>(large.size()) / 2);

  TWPRTFTextIo small(nullptr);
  LoadRtf(small, document(2));
  EXPECT_EQ(small.LastResult, ecOK);
  EXPECT_GT(PlainText(small).size(), size_t{1} << 20);
}

}  // namespace
}  // namespace ampwise
