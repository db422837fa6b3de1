// The RTF writer: header, escaping, colour table, tables, insert points, codes, objects, outline
// words, shading and keep-with-next mends, and RTF that the reader reads back to the same RTF.
#include <gtest/gtest.h>

#include "WPModelCheck.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"

namespace ampwise {
namespace {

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
  static void LoadRtf(TWPRTFTextIo& target, std::string_view rtf)
  {
    TMemoryStream stream;
    stream.WriteString(rtf);
    stream.SetPosition(0);
    target.TextLoadFormat = "RTF";
    target.LoadFromStream(stream);
  }
  // Reads the RTF into a fresh text and writes it again.
  static std::string Rewrite(std::string_view rtf)
  {
    TWPRTFTextIo t(nullptr);
    LoadRtf(t, rtf);
    EXPECT_EQ(CheckModel(t), "");
    return SaveRtf(t);
  }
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

TEST_F(RtfWriterTest, FamilyWordsComeFromTheFontService)
{
  text.Header().AddFontName("Arial");
  text.Header().AddFontName("Times New Roman");
  AddPar("x");
  const std::string rtf = SaveRtf(text);
  EXPECT_NE(rtf.find("\\fswiss\\fcharset0 Arial;"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\fnil\\fcharset0 Times New Roman;"), std::string::npos) << rtf;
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
