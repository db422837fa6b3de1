// RTF in the shapes other programs write it: paragraph ends and tabs as bare bytes, Unicode
// escapes, document code pages, list tables beside section numbering, footnote reference words,
// nested tables, field results, typographic words, a document without font sizes, hidden text,
// and odd input (no header, a cut file, groups after the outermost one). The fixtures are the
// files of tests/data/richtext/foreign, which the foreign-RTF check also gives to rtftext and
// LibreOffice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "WPModelCheck.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPPicture.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

std::string Fixture(const std::string& name)
{
  std::ifstream in(std::string(AMPWISE_TEST_DATA) + "/richtext/foreign/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using testing_support::LoadRtf;

std::string Save(TWPRTFTextIo& text, const char* format)
{
  TMemoryStream stream;
  text.TextSaveFormat = format;
  text.Header().StoreOptions.Include(soNoNULLChar);
  text.SaveToStream(stream);
  return std::string(stream.Bytes());
}

// The attribute of the n-th character of the body (lines and paragraphs counted through).
TAttr AttrAt(const TWPRTFText& t, int n)
{
  for (TParagraph* p = t.FirstPar(); p; p = p->Next)
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      if (n < l->Length)
        return l->Attrs[n];
      n -= l->Length;
    }
  return TAttr();
}

TParagraph* ParagraphWith(const TWPRTFText& t, std::string_view start)
{
  for (TParagraph* p = t.FirstPar(); p; p = p->Next)
    if (p->FirstLine && std::string_view(p->FirstLine->Chars, static_cast<size_t>(p->FirstLine->Length))
                            .substr(0, start.size()) == start)
      return p;
  return nullptr;
}

class ForeignRtf : public ::testing::Test {
protected:
  ForeignRtf()
  {
    InitWpReaderUnit();
    InitWPwrtRTFUnit();
  }
  void TearDown() override { EXPECT_EQ(CheckModel(text), ""); }
  TWPRTFTextIo text{nullptr};
};

TEST_F(ForeignRtf, BackslashBeforeTheLineEndEndsTheParagraphAndTabBytesAreTabs)
{
  LoadRtf(text, Fixture("backslash_line_ends.rtf"));
  EXPECT_EQ(PlainText(text), "Name\tQty\tPrice|Apples\t3\t1.20|Pears\t5\t0.80");
  EXPECT_EQ(text.LastResult, ecOK);
  // A CR LF pair after the backslash is one end; a tab byte in a font table is no text.
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, "{\\rtf1{\\fonttbl{\\f0\t Arial;}}a\\\r\nb\\\rc\\\nd\\\n\\\ne}");
  EXPECT_EQ(PlainText(t), "a|b|c|d||e");
  EXPECT_EQ(t.Header().Font(AttrAt(t, 0).Font).Name, "Arial");
  EXPECT_EQ(CheckModel(t), "");
}

TEST_F(ForeignRtf, UnicodeEscapes)
{
  struct Case {
    std::string rtf;
    std::string text;
  };
  const std::string fonts = "{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}{\\f2\\fcharset204 Tahoma;}}";
  const Case cases[] = {
      {"caf\\u233e", "caf\xe9"},                  // the fallback after a handled character is skipped
      {"\\uc1\\u382?", "\x9e"},                  // a character 1252 holds, beyond Latin-1
      {"\\uc0\\u233 x", "\xe9x"},                // no fallback
      {"{\\uc2\\u233 ab}c", "\xe9" "c"},         // two fallback units
      {"\\u233\\'e9x", "\xe9x"},                 // a hex escape is one unit
      {"\\u233{\\b x}", "\xe9x"},                // a brace ends the fallback
      {"{\\uc2 a}\\u233xy", "a\xe9y"},           // \uc holds for its group only
      {"\\u1046?", "?"},                         // no equivalent: the fallback
      {"\\uc0\\u1046 x", "?x"},                  // no equivalent and no fallback: "?"
      {"{\\uc2\\u21488\\'ba\\'ea}", "\xba\xea"},  // no equivalent: every fallback unit stays
      {"{\\f1\\u-3913\\'b7}", "\xb7"},            // a symbol font's private-use code gives its byte
      {"{\\f2\\u1046?}", "\xc6"},                // a Cyrillic font stores the code page's byte
      {"\\u-3913?", "?"},                        // the private-use code outside a symbol font
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, "{\\rtf1" + fonts + "\\f0 " + c.rtf + "}");
    EXPECT_EQ(PlainText(t), c.text);
    EXPECT_EQ(CheckModel(t), "");
  }
  LoadRtf(text, Fixture("unicode_escapes.rtf"));
  EXPECT_EQ(PlainText(text), "caf\xe9 na\xefve|\xe9t\xe9|pi\xf1" "ata|\x9e \x80 \x93q\x94|\xb7 item|\xc6\xe8|?x|");
}

TEST_F(ForeignRtf, DocumentCodePage)
{
  // Mac Roman bytes become Windows-1252 ones; what 1252 lacks becomes "?".
  LoadRtf(text, Fixture("mac_roman.rtf"));
  EXPECT_EQ(PlainText(text), "don\x92t, \x93quoted\x94, caf\xe9|");
  TWPRTFTextIo mac(nullptr);
  LoadRtf(mac, "{\\rtf1\\ansi\\ansicpg10000{\\fonttbl{\\f0 Times;}{\\f1\\fcharset0 Arial;}}\\f0 \\'ad\\'d0 {\\f1 \\'d0}}");
  EXPECT_EQ(PlainText(mac), "?\x96 \xd0");
  EXPECT_EQ(CheckModel(mac), "");
  // A font without a charset takes the one the document's code page implies.
  TWPRTFTextIo cyrillic(nullptr);
  LoadRtf(cyrillic, Fixture("cp1251_font_without_charset.rtf"));
  EXPECT_EQ(PlainText(cyrillic).substr(0, 6), "\xcf\xf0\xe8\xe2\xe5\xf2");
  EXPECT_EQ(cyrillic.Header().Font(AttrAt(cyrillic, 0).Font).Charset, 204);
  EXPECT_EQ(CheckModel(cyrillic), "");
}

TEST_F(ForeignRtf, PlainTextGoesThroughTheFontsCharset)
{
  LoadRtf(text, Fixture("cp1251_font_without_charset.rtf"));
  EXPECT_EQ(Save(text, "ANSI"), "?????? world\r\n?\xf3" "d?\r\ncaf\xe9\r\n");
  // The RTF keeps the bytes and their charsets.
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, Save(text, "RTF"));
  EXPECT_EQ(PlainText(back), PlainText(text));
  EXPECT_EQ(CheckModel(back), "");
}

TEST_F(ForeignRtf, FontFamilyAndPitchAreKept)
{
  LoadRtf(text, Fixture("font_families.rtf"));
  EXPECT_EQ(PlainText(text), "Serif words|Sans words|Mono words|Book words|Fixed words|");
  // The family in the high nibble, the pitch (1 fixed, 2 variable) in the low bits; "\\fbidi" is
  // no family of its own.
  struct Case {
    int at;
    const char* name;
    int pitchAndFamily;
    const char* written;
    int readBack;  // the family a font without one is written with is that of the face it prints in
  };
  const Case cases[] = {
      {0, "Palatino", FF_ROMAN, "\\froman\\fcharset0 Palatino;", FF_ROMAN},
      {12, "Quillbrook Sans", FF_SWISS | 2, "\\fswiss\\fprq2\\fcharset0 Quillbrook Sans;", FF_SWISS | 2},
      {23, "Quillbrook Typewriter", FF_MODERN | 1, "\\fmodern\\fprq1\\fcharset0 Quillbrook Typewriter;", FF_MODERN | 1},
      {34, "Quillbrook Book", FF_ROMAN | 2, "\\froman\\fprq2\\fcharset0 Quillbrook Book;", FF_ROMAN | 2},
      {45, "Quillbrook Fixed", 1, "\\fmodern\\fprq1\\fcharset0 Quillbrook Fixed;", FF_MODERN | 1},
  };
  const std::string rtf = Save(text, "RTF");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TWPFontEntry& font = text.Header().Font(AttrAt(text, c.at).Font);
    EXPECT_EQ(font.Name, c.name);
    EXPECT_EQ(font.PitchAndFamily, c.pitchAndFamily);
    EXPECT_NE(rtf.find(c.written), std::string::npos) << rtf.substr(0, 400);
  }
  // Written and read again, the fonts keep both, and the writing is the same.
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, rtf);
  for (const Case& c : cases)
    EXPECT_EQ(back.Header().Font(AttrAt(back, c.at).Font).PitchAndFamily, c.readBack) << c.name;
  EXPECT_EQ(Save(back, "RTF"), rtf);
  EXPECT_EQ(CheckModel(back), "");
  // Text pasted into a text that holds its font already gives that font the family it names.
  TWPRTFTextIo known(nullptr);
  LoadRtf(known, "{\\rtf1{\\fonttbl{\\f0 Quillbrook Sans;}}\\f0 ab}");
  EXPECT_EQ(known.Header().Font(AttrAt(known, 0).Font).PitchAndFamily, 0);
  known.CPPar = known.FirstPar();
  known.CPLine = known.CPPar->FirstLine;
  known.CPPosition = 1;
  known.IOSwitches.InsertMode = true;
  LoadRtf(known, "{\\rtf1{\\fonttbl{\\f0\\fswiss Quillbrook Sans;}}\\f0 x}");
  EXPECT_EQ(PlainText(known), "axb");
  EXPECT_EQ(AttrAt(known, 1).Font, AttrAt(known, 0).Font);
  EXPECT_EQ(known.Header().Font(AttrAt(known, 0).Font).PitchAndFamily, FF_SWISS);
  EXPECT_EQ(CheckModel(known), "");
}

TEST_F(ForeignRtf, SectionNumberingLeavesTheListTable)
{
  LoadRtf(text, Fixture("list_table_and_section_numbering.rtf"));
  EXPECT_EQ(PlainText(text), "Intro|First|Second|Bullet one|Bullet two|Outro|");
  struct Case {
    const char* paragraph;
    TWPNumberStyle style;
    const char* number;
  };
  const Case cases[] = {{"First", wp_1, "1."}, {"Second", wp_1, "2."}, {"Bullet one", wp_bullet, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paragraph);
    TParagraph* par = ParagraphWith(text, c.paragraph);
    ASSERT_NE(par, nullptr);
    TWPRTFNumberingStyle* style = nullptr;
    const AnsiString number = text.GetNumberText(par, style);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Style, c.style);
    if (c.number) {
      EXPECT_EQ(number, c.number);
    }
  }
}

TEST_F(ForeignRtf, AListContinuationParagraphHasNoNumberAndTheListRunsOn)
{
  std::ifstream in(std::string(AMPWISE_TEST_DATA) + "/richtext/layout/list_continuation.rtf", std::ios::binary);
  std::ostringstream rtf;
  rtf << in.rdbuf();
  LoadRtf(text, rtf.str());
  // Read from the other program's file and from ours written of it.
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, Save(text, "RTF"));
  for (TWPRTFTextIo* t : {&text, &again}) {
    for (const auto& [paragraph, number] : {std::pair{"First", "1."}, {"Continued", ""}, {"Second", "2."}}) {
      SCOPED_TRACE(paragraph);
      TParagraph* par = ParagraphWith(*t, paragraph);
      ASSERT_NE(par, nullptr);
      TWPRTFNumberingStyle* style = nullptr;
      EXPECT_EQ(t->GetNumberText(par, style), number);
    }
  }
  EXPECT_EQ(CheckModel(again), "");
}

TEST_F(ForeignRtf, CellsPastTheLastRightEdgeShareTheRow)
{
  LoadRtf(text, "{\\rtf1\\trowd\\cellx2880\\pard\\intbl Aa\\cell Bb\\cell Cc\\cell Dd\\cell\\row\\pard After\\par}");
  std::vector<std::pair<int, int>> cells;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    if (p->Cell && p->Prop.Contains(paprIsTable))
      cells.emplace_back(p->Cell->Start, p->Cell->Width);
  EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{0, 63}, {63, 64}, {127, 64}, {191, 64}}));
}

TEST_F(ForeignRtf, TabLeadersAreReadAndWrittenBack)
{
  LoadRtf(text, "{\\rtf1\\pard\\tqr\\tldot\\tx8640 a\\tab 1\\par\\pard\\tqr\\tx8640 b\\tab 2\\par"
                "\\pard\\tlhyph\\tx4320 c\\tab 3\\par}");
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, Save(text, "RTF"));
  for (TWPRTFTextIo* t : {&text, &again}) {
    // The same place and kind with and without a leader are two stops.
    std::vector<TTabLeader> leaders;
    for (TParagraph* p = t->FirstPar(); p; p = p->Next)
      for (int bit = 0; bit < WPTabCount; ++bit)
        if (p->TabBits >> bit & 1)
          leaders.push_back(t->Header().Tab(bit).Leader);
    EXPECT_EQ(leaders, (std::vector<TTabLeader>{tlDots, tlNone, tlHyphens}));
  }
}

TEST_F(ForeignRtf, FootnoteReferenceWordIsTheMark)
{
  LoadRtf(text, Fixture("footnote_reference_word.rtf"));
  const std::string plain = PlainText(text);
  EXPECT_EQ(plain, "A claim.1 And more, too,2 done.|");
  for (const auto& [at, note] : {std::pair{8, "The source."}, std::pair{24, "Second source."}}) {
    SCOPED_TRACE(at);
    const TAttr mark = AttrAt(text, at);
    ASSERT_TRUE(mark.Style.Contains(afsIsFootnote));
    TWPFootnoteData* data = text.FootnoteList.GetData(static_cast<int>(mark.Reference));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Text, note);
    EXPECT_EQ(data->Character, plain[static_cast<size_t>(at)]);
    EXPECT_FALSE(AttrAt(text, at - 1).Style.Contains(afsIsFootnote));
  }
  // The plain text keeps the character before the mark.
  EXPECT_EQ(Save(text, "ANSI"), "A claim. And more, too, done.\r\n");
  // Written back, the marks are the word again, so that no reader shows a number beside its own.
  const std::string rtf = Save(text, "RTF");
  EXPECT_EQ(rtf.find("\\super 1"), std::string::npos) << rtf;
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, rtf);
  EXPECT_EQ(PlainText(back), plain);
  EXPECT_EQ(CheckModel(back), "");
}

TEST_F(ForeignRtf, NestedTableCellsKeepTheirWordsApart)
{
  LoadRtf(text, Fixture("nested_tables.rtf"));
  const std::string plain = PlainText(text);
  EXPECT_NE(plain.find("07/13/2018\tJohn Doe\n08/01/2019\tJane Roe\n"), std::string::npos) << plain;
  // A nested row end without the flat alternative still ends the line; one after it adds none.
  TWPRTFTextIo t(nullptr);
  LoadRtf(t, "{\\rtf1\\trowd\\cellx3000\\pard\\intbl a\\nestcell b\\nestcell\\nestrow{\\nonesttables\\par}c\\nestcell"
             "\\nestrow x\\cell\\row}");
  EXPECT_EQ(PlainText(t), "a\tb\nc\nx");
  EXPECT_EQ(CheckModel(t), "");
}

TEST_F(ForeignRtf, FieldsThatCannotBeComputedShowTheirResult)
{
  LoadRtf(text, Fixture("field_results.rtf"));
  const std::string plain = PlainText(text);
  EXPECT_EQ(plain.substr(0, 33), "Written by Jane Roe in plan.doc.|");
  // A field the text computes stays a field object.
  const TAttr page = AttrAt(text, 37);
  ASSERT_TRUE(page.Style.Contains(afsIsObject)) << plain;
  auto* field =
      dynamic_cast<TWPObjectField*>(text.ObjReferenceList.GetItemObject(static_cast<int>(page.Reference)));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->FieldName, "PAGE");
  TWPSpecialTextProperty* header = text.FindSpecialTextRange(wpraOnAllPages, wpIsHeader);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(std::string(header->FirstPar()->FirstLine->Chars), "Apollo report");
  // In plain text the results stand as they are; a field object leaves no trace there.
  EXPECT_EQ(Save(text, "ANSI"), "Written by Jane Roe in plan.doc.\r\nPage  here.\r\n");
  // A field without a result stays a field object, as the writer's own fields do.
  TWPRTFTextIo own(nullptr);
  LoadRtf(own, "{\\rtf1 a{\\field{\\*\\fldinst{AUTHOR}}{\\*\\fldrslt{AUTHOR}}}b}");
  EXPECT_EQ(PlainText(own), "a\x01" "b");
  EXPECT_EQ(CheckModel(own), "");
}

TEST_F(ForeignRtf, TypographicWords)
{
  LoadRtf(text, Fixture("typography_words.rtf"));
  EXPECT_EQ(PlainText(text), "a\x97" "b\x96" "c 49A-12 \x91x\x92 \x93y\x94 10\xa0km|");
}

TEST_F(ForeignRtf, TextWithoutSizeIsTwelvePoints)
{
  LoadRtf(text, Fixture("no_font_size.rtf"));
  EXPECT_EQ(PlainText(text).substr(0, 15), "Plain paragraph");
  EXPECT_EQ(AttrAt(text, 0).Size, 12);
  EXPECT_EQ(AttrAt(text, 15).Size, 12);  // in the table
  // "\intbl" before each "\row" leaves no empty cell after the row's last one.
  EXPECT_EQ(PlainText(text), "Plain paragraph|Head\n|Value\n");
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    EXPECT_TRUE(!p->Cell || p->Cell->Width > 0) << p->Index;
  // A size of the file still counts, and the text's own default is unchanged.
  TWPRTFTextIo sized(nullptr);
  LoadRtf(sized, "{\\rtf1\\fs20 a\\plain b}");
  EXPECT_EQ(AttrAt(sized, 0).Size, 10);
  EXPECT_EQ(AttrAt(sized, 1).Size, 12);
  EXPECT_EQ(TWPRTFTextIo(nullptr).ActAttr.Size, DefaultFontSize);
  EXPECT_EQ(CheckModel(sized), "");
}

TEST_F(ForeignRtf, OddInput)
{
  // No RTF header: not taken.
  LoadRtf(text, Fixture("not_rtf.rtf"));
  EXPECT_EQ(text.LastResult, ecInvalidFile);
  EXPECT_EQ(PlainText(text), "");
  TWPRTFTextIo body(nullptr);
  LoadRtf(body, "{\\pard Intro words\\par}{\\pard more}");
  EXPECT_EQ(body.LastResult, ecInvalidFile);
  EXPECT_EQ(PlainText(body), "");
  // Groups after the outermost one are read while RTF follows.
  TWPRTFTextIo groups(nullptr);
  LoadRtf(groups, Fixture("groups_after_the_header.rtf"));
  EXPECT_EQ(groups.LastResult, ecOK);
  EXPECT_EQ(PlainText(groups), "Read after the first group|Second group|");
  // A cut file reads what it has and says it ended early.
  TWPRTFTextIo cut(nullptr);
  LoadRtf(cut, Fixture("truncated.rtf"));
  EXPECT_EQ(cut.LastResult, ecEndOfFile);
  EXPECT_EQ(PlainText(cut), "Written by Jane Roe in ");
  for (TWPRTFTextIo* t : {&body, &groups, &cut})
    EXPECT_EQ(CheckModel(*t), "");
}

TEST_F(ForeignRtf, PlainTextLeavesHiddenTextOut)
{
  LoadRtf(text, Fixture("hidden_text.rtf"));
  EXPECT_EQ(Save(text, "ANSI"), "See Example link now.\r\nShown text.\r\n");
  // The RTF keeps both the link target and the hidden words.
  const std::string rtf = Save(text, "RTF");
  EXPECT_NE(rtf.find("https://example.com/page"), std::string::npos);
  EXPECT_NE(rtf.find("secret"), std::string::npos);
}

// Numbers the body's lines by page as the layout does when every page ends at a page break.
void NumberPagesAtBreaks(TWPRTFText& t)
{
  int page = 0;
  for (TParagraph* p = t.FirstPar(); p; p = p->Next) {
    if (p != t.FirstPar() && p->Prop.Contains(paprNewPage))
      ++page;
    for (TLine* l = p->FirstLine; l; l = l->Next)
      l->Page = static_cast<uint16_t>(page);
  }
}

// The first line of the header or footer that prints on the page, "-" for none.
std::string SpecialTextOn(const TWPRTFText& t, int page, TWPPagePropertyKind kind, bool lastPage)
{
  TWPSpecialTextProperty* item = t.FindSpecialText(page, kind, lastPage);
  if (!item || item->Empty())
    return "-";
  const TLine* line = item->FirstPar()->FirstLine;
  return std::string(line->Chars, line->Length);
}

// Four pages in three sections: the first with its header and a footer, the second with a
// first-page header of its own and a running one, the third with none (it keeps the second's
// running header, and every section the first one's footer, except the second section's first
// page: the first section has no first-page footer to give it). LibreOffice prints it so.
TEST_F(ForeignRtf, ALaterSectionsHeaderStartsWithThatSection)
{
  const char* const pages[][2] = {{"First section", "Footer of every section"},
                                  {"Second section", "-"},
                                  {"Second running", "Footer of every section"},
                                  {"Second running", "Footer of every section"}};
  auto expectPages = [&](TWPRTFTextIo& t) {
    NumberPagesAtBreaks(t);
    for (int page = 0; page < 4; ++page) {
      SCOPED_TRACE(page);
      EXPECT_EQ(SpecialTextOn(t, page, wpIsHeader, page == 3), pages[page][0]);
      EXPECT_EQ(SpecialTextOn(t, page, wpIsFooter, page == 3), pages[page][1]);
    }
  };
  LoadRtf(text, Fixture("sections_with_own_headers.rtf"));
  expectPages(text);
  int sections = 0;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    if (p->SectionID != 0) {
      ++sections;
      EXPECT_TRUE(p->Prop.Contains(paprNewPage));
    }
  EXPECT_EQ(sections, 2);
  EXPECT_EQ(text.SectionOfPar(ParagraphWith(text, "Middle chapter continues")),
            text.SectionOfPar(ParagraphWith(text, "Middle chapter starts")));

  // Write, read, write: the sections, their texts and the words come back the same.
  const std::string written = Save(text, "RTF");
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, written);
  expectPages(again);
  EXPECT_EQ(Save(again, "RTF"), written);
  EXPECT_EQ(CheckModel(again), "");
}

// Pictures a shape holds in its "pib" property, in the shapes LibreOffice writes them: inside a
// SHAPE field's result (a picture as character, to character or to paragraph, rotated) and as a bare
// shape (a frame to character or to paragraph). Each is a picture at the shape's size, written and
// read again as one; nothing of the field or the shape's other properties is left.
TEST_F(ForeignRtf, PicturesOfShapes)
{
  auto pictures = [](TWPRTFTextIo& t) {
    std::vector<const TTextObj*> found;
    for (TParagraph* p = t.FirstPar(); p; p = p->Next)
      for (TLine* l = p->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i)
          if (l->Attrs[i].Style.Contains(afsIsObject))
            found.push_back(t.ObjReferenceList.GetItemReference(static_cast<int>(l->Attrs[i].Reference)));
    return found;
  };
  LoadRtf(text, Fixture("shape_pictures.rtf"));
  EXPECT_EQ(PlainText(text), "As character \x01 end|To character \x01 end|\x01To paragraph end|"
                             "Frame to character \x01 end|\x01" "Frame to paragraph end|");
  const struct {
    int width, height;
  } sizes[] = {{1132, 565}, {1132, 565}, {1132, 565}, {1134, 567}, {1134, 567}};
  std::vector<const TTextObj*> found = pictures(text);
  ASSERT_EQ(found.size(), 5u);
  std::vector<std::string> data;
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(found[i], nullptr);
    auto* picture = dynamic_cast<TWPOPicture*>(found[i]->Obj);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Kind(), wppkPNG);
    EXPECT_EQ(found[i]->Typ, wpotChar);
    EXPECT_EQ(found[i]->Width, sizes[i].width);
    EXPECT_EQ(found[i]->Height, sizes[i].height);
    for (const std::string& other : data)
      EXPECT_NE(picture->Data(), other);  // each shape's own picture, not the fill of another
    data.push_back(picture->Data());
  }
  const std::string rtf = Save(text, "RTF");
  EXPECT_EQ(rtf.find("SHAPE"), std::string::npos);
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, rtf);
  EXPECT_EQ(PlainText(back), PlainText(text));
  found = pictures(back);
  ASSERT_EQ(found.size(), 5u);
  for (size_t i = 0; i < found.size(); ++i) {
    auto* picture = dynamic_cast<TWPOPicture*>(found[i]->Obj);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Data(), data[i]);
    EXPECT_EQ(found[i]->Width, sizes[i].width);
  }
  EXPECT_EQ(Save(back, "RTF"), rtf);
  EXPECT_EQ(CheckModel(back), "");

  // A shape's other values are left out, raw bytes there too, and so are its text box and the
  // picture of its result (the same picture for readers without shapes): one picture.
  const std::string png = "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd"
                          "0000000d4944415478da63f8cfc000440008fe01ff19c06be70000000049454e44ae426082";
  TWPRTFTextIo word(nullptr);
  LoadRtf(word, "{\\rtf1 a{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1440\\shpbottom720"
                "{\\sp{\\sn fillBlip}{\\sv {\\pict\\pngblip\\bin3 }}}}}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " +
                    png + "}}}{\\shptxt box text\\par}}{\\shprslt {\\pict\\pngblip " + png + "}}}b\\par}");
  EXPECT_EQ(PlainText(word), "a\x01" "b|");
  found = pictures(word);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->Width, 1440);
  EXPECT_EQ(found[0]->Height, 720);
  EXPECT_EQ(CheckModel(word), "");
}

// Fonts as the table defines them: two fonts of one name with different charsets or families keep
// an entry each, numbers from 256 on (theme fonts) are found, and a Mac document's charsets are
// read as the Mac means them: Mac Word's 256 is Mac Roman, 78 Mac Japanese (Shift-JIS).
TEST_F(ForeignRtf, FontsAsTheTableDefinesThem)
{
  LoadRtf(text, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fswiss\\fcharset204 Arial;}{\\f2\\froman Arial;}"
                "{\\f31506\\froman\\fcharset238 Theme Serif;}{\\f300\\fmodern Courier New;}{\\f3\\fswiss Arial;}}"
                "\\f0 a\\f1 \\'c0\\f2 b\\f31506 \\'b9\\f300 c\\f3 d\\f99999999999 e\\par}");
  EXPECT_EQ(PlainText(text), "a\xc0" "b\xb9" "cde|");
  const struct {
    const char* name;
    int charset;
    int pitchAndFamily;
  } fonts[] = {{"Arial", -1, FF_SWISS},      {"Arial", 204, FF_SWISS},    {"Arial", -1, FF_ROMAN},
               {"Theme Serif", 238, FF_ROMAN}, {"Courier New", -1, FF_MODERN}, {"Arial", -1, FF_SWISS}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const TWPFontEntry& font = text.Header().Font(AttrAt(text, i).Font);
    EXPECT_EQ(font.Name, fonts[i].name);
    EXPECT_EQ(font.Charset, fonts[i].charset);
    EXPECT_EQ(font.PitchAndFamily, fonts[i].pitchAndFamily);
  }
  EXPECT_NE(AttrAt(text, 0).Font, AttrAt(text, 1).Font);
  EXPECT_NE(AttrAt(text, 0).Font, AttrAt(text, 2).Font);
  EXPECT_EQ(AttrAt(text, 0).Font, AttrAt(text, 5).Font);  // the same font twice is one entry
  EXPECT_EQ(AttrAt(text, 6).Font, AttrAt(text, 0).Font);  // a number the table does not define: font 0
  // Written and read again, each keeps what it was (a font without a charset is written as ANSI).
  const std::string rtf = Save(text, "RTF");
  TWPRTFTextIo back(nullptr);
  LoadRtf(back, rtf);
  for (int i = 0; i < 6; ++i) {
    const TWPFontEntry& font = back.Header().Font(AttrAt(back, i).Font);
    EXPECT_EQ(font.Charset, std::max(fonts[i].charset, 0)) << i;
    EXPECT_EQ(font.PitchAndFamily, fonts[i].pitchAndFamily) << i;
  }
  EXPECT_EQ(Save(back, "RTF"), rtf);
  EXPECT_EQ(CheckModel(back), "");

  // Mac Roman text becomes Windows-1252 text in a font that says so; Mac Japanese is Shift-JIS.
  TWPRTFTextIo mac(nullptr);
  LoadRtf(mac, "{\\rtf1\\mac\\ansicpg10000{\\fonttbl{\\f0\\fnil\\fcharset256 Times;}{\\f1\\fnil\\fcharset78 Osaka;}"
               "{\\f2\\fnil\\fcharset77 Geneva;}}\\f0 \\'80pfel, caf\\'8e, don\\'d5t\\par\\f1 \\'93\\'fa\\'8c\\'ea\\par"
               "\\f2 \\'d2q\\'d3\\par}");
  EXPECT_EQ(PlainText(mac), "\xc4pfel, caf\xe9, don\x92t|\x93\xfa\x8c\xea|\x93q\x94|");
  EXPECT_EQ(mac.Header().Font(AttrAt(mac, 0).Font).Charset, 0);
  EXPECT_EQ(mac.Header().Font(AttrAt(mac, 18).Font).Charset, SHIFTJIS_CHARSET);
  EXPECT_EQ(mac.Header().Font(AttrAt(mac, 22).Font).Charset, 0);
  const std::string macRtf = Save(mac, "RTF");
  EXPECT_NE(macRtf.find("\\fcharset128 Osaka;"), std::string::npos) << macRtf.substr(0, 300);
  TWPRTFTextIo macBack(nullptr);
  LoadRtf(macBack, macRtf);
  EXPECT_EQ(PlainText(macBack), PlainText(mac));
  EXPECT_EQ(CheckModel(mac), "");
  if (const char* dir = std::getenv("AMPWISE_RTF_CHECK_DIR")) {
    std::ofstream out(std::string(dir) + "/mac_charsets_ours.rtf", std::ios::binary);
    out << macRtf;
  }
  // Fonts written alike are read as one, so a text read, written, read and written again gives
  // the first writing: a font without a charset beside one with ANSI, a Mac Roman font beside an
  // ANSI one of its name.
  const struct {
    const char* rtf;
    const char* text;
  } stable[] = {
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset0 Arial;}}\\f0 a\\f1 b\\par}", "ab|"},
      {"{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset256 Times;}{\\f1\\fcharset0 Times;}}\\f0 \\'8e\\f1 \\'8e\\par}", "\xe9\x8e|"},
  };
  for (const auto& c : stable) {
    SCOPED_TRACE(c.rtf);
    TWPRTFTextIo first(nullptr);
    LoadRtf(first, c.rtf);
    EXPECT_EQ(PlainText(first), c.text);
    const std::string w1 = Save(first, "RTF");
    TWPRTFTextIo second(nullptr);
    LoadRtf(second, w1);
    EXPECT_EQ(Save(second, "RTF"), w1);
    EXPECT_EQ(PlainText(second), c.text);
  }
  // In a document that is no Mac document, 256 is no charset of the Mac.
  TWPRTFTextIo ansi(nullptr);
  LoadRtf(ansi, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset256 Times;}}\\f0 caf\\'e9}");
  EXPECT_EQ(PlainText(ansi), "caf\xe9");
}

// The LibreOffice side (run by shape_pictures_check.sh, which sets AMPWISE_RTF_CHECK_DIR and has
// LibreOffice write shape_pictures.rtf there): every picture of LibreOffice's RTF is read as one,
// and our RTF of it is written for LibreOffice to print.
TEST(RtfShapesLibreOffice, PicturesReadAndWrittenBack)
{
  const char* dir = std::getenv("AMPWISE_RTF_CHECK_DIR");
  if (!dir)
    GTEST_SKIP() << "AMPWISE_RTF_CHECK_DIR is not set";
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  std::ifstream in(std::string(dir) + "/shape_pictures.rtf", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::ostringstream theirs;
  theirs << in.rdbuf();
  TWPRTFTextIo text(nullptr);
  LoadRtf(text, theirs.str());
  int pictures = 0;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (TLine* l = p->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i)
        if (l->Attrs[i].Style.Contains(afsIsObject)) {
          const TTextObj* ref = text.ObjReferenceList.GetItemReference(static_cast<int>(l->Attrs[i].Reference));
          ASSERT_NE(ref, nullptr);
          EXPECT_NE(dynamic_cast<TWPOPicture*>(ref->Obj), nullptr) << "an object that is no picture";
          ++pictures;
        }
  EXPECT_EQ(pictures, 5);
  EXPECT_EQ(CheckModel(text), "");
  std::ofstream out(std::string(dir) + "/shape_pictures_ours.rtf", std::ios::binary);
  out << Save(text, "RTF");
}

}  // namespace
}  // namespace ampwise
