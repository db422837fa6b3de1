// The two sides of the check against a real reader (run by libreoffice_check.sh, which sets
// AMPWISE_RTF_CHECK_DIR): our RTF of a document with every feature, and LibreOffice's RTF read by
// us. Without the variable both cases skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "WPModelCheck.h"
#include "support/RichTextDump.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

// An unset variable comes back as an empty string, because a std::string must not be built from a
// null pointer. SetUp treats an empty result, whether unset or set to nothing, as the sign to
// skip.
std::string CheckDir()
{
  const char* dir = std::getenv("AMPWISE_RTF_CHECK_DIR");
  return dir ? dir : "";
}

// Opened in binary mode so that no line end is translated and the file holds exactly the bytes
// that were saved.
void WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that can't be opened gives an empty string, which the callers catch with an ASSERT before
// they parse it.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets the save format on the text itself, so it stays "RTF" after the call. The result is held as
// bytes, which lets the tests compare two saves directly.
std::string SaveRtf(TWPRTFTextIo& text)
{
  TMemoryStream stream;
  text.TextSaveFormat = "RTF";
  text.SaveToStream(stream);
  return std::string(stream.Bytes());
}

using testing_support::LoadRtf;

// Builds a document run by run: Par starts a paragraph, Run appends characters with an attribute.
class TBuilder {
public:
  explicit TBuilder(TWPRTFText& text) : FText(text) {}
  // The first call hands out the paragraph the text already has, and ignores `after`, so no empty
  // paragraph is left in front. Later calls insert behind `after`, or behind the current paragraph
  // when none is given. Alignment, indents and spacing are not reset here, so a caller that
  // depends on them must set them.
  TParagraph* Par(TParagraph* after = nullptr)
  {
    if (!FStarted) {
      FStarted = true;
      FPar = FText.FirstPar();
    } else {
      TParagraph* p = after ? after : FPar;
      // The pointer is passed in as the predecessor and refers to the new paragraph afterwards,
      // which is why the next line reads p->Prev.
      FText.NewParagraph(p, 8);
      p->Index = p->Prev->Index + 1;
      // Replaces the whole set of flags, so a paragraph inserted behind a table cell doesn't carry
      // paprIsTable.
      p->Prop = TParProp{paprMustReformat};
      p->Border = TParBorder();
      p->Color = 0;
      p->NumberStyle = 0;
      p->TabBits = 0;
      FPar = p;
    }
    return FPar;
  }
  // Needs an earlier call of Par, since FPar is null until then. The text goes to the end of the
  // paragraph's last line: after "Formats: ", nine characters long, "bold" goes in at position 9.
  void Run(std::string_view chars, const TAttr& attr)
  {
    TLine* line = FPar->FirstLine;
    while (line->Next)
      line = line->Next;
    FText.SetBufferAt(FPar, line, line->Length, 0, chars.data(), static_cast<int>(chars.size()), &attr);
  }
  TParagraph* Current() const { return FPar; }

private:
  TWPRTFText& FText;
  TParagraph* FPar = nullptr;
  bool FStarted = false;
};

// The checks run inside libreoffice_check.sh, which names the folder LibreOffice reads and writes.
class RtfLibreOffice : public ::testing::Test {
protected:
  // GTEST_SKIP returns from here and keeps the test body from running, so each body can rely on a
  // non-empty `dir` and on both units being initialised.
  void SetUp() override
  {
    dir = CheckDir();
    if (dir.empty())
      GTEST_SKIP() << "run by libreoffice_check.sh";
    InitWPwrtRTFUnit();
    InitWpReaderUnit();
  }
  std::string dir;
};

// Builds the paragraphs in document order, mostly one feature to a paragraph, then saves the RTF
// for LibreOffice and reads it back with our own reader.
TEST_F(RtfLibreOffice, WriteDocument)
{
  TWPRTFTextIo text(nullptr);
  TTextHeader& header = text.Header();
  // The four margins all differ, so a mix-up of two sides changes the result.
  header.SetPageWidth(12240);
  header.SetPageHeight(15840);
  header.SetLeftMargin(1440);
  header.SetRightMargin(1080);
  header.SetTopMargin(1000);
  header.SetBottomMargin(1200);
  // Fonts and colours are entered in their tables first; the attributes hold only the small index
  // that comes back.
  const uint8_t arial = static_cast<uint8_t>(header.AddFontName("Arial"));
  const uint8_t times = static_cast<uint8_t>(header.AddFontName("Times New Roman"));
  // Red is the low byte of a TColor and green the next, so 0x0000FF is red and 0x00FFFF is red
  // plus green, yellow.
  const uint8_t red = static_cast<uint8_t>(text.AddColor(static_cast<TColor>(0x0000FF)));
  const uint8_t yellow = static_cast<uint8_t>(text.AddColor(static_cast<TColor>(0x00FFFF)));
  TAttr plain;
  plain.Font = arial;
  plain.Size = 11;
  // Works on a copy of `plain`, so runs made with it differ from the plain text only in the styles
  // named.
  auto with = [&](std::initializer_list<TOneWrtStyle> styles) {
    TAttr a = plain;
    for (TOneWrtStyle s : styles)
      a.Style.Include(s);
    return a;
  };
  TBuilder b(text);

  b.Par();
  b.Run("Formats: ", plain);
  b.Run("bold", with({afsBold}));
  b.Run(" ", plain);
  b.Run("italic", with({afsItalic}));
  b.Run(" ", plain);
  b.Run("under", with({afsUnderline}));
  b.Run(" ", plain);
  b.Run("strike", with({afsStrikeOut}));
  b.Run(" x", plain);
  b.Run("up", with({afsSuper}));
  b.Run(" x", plain);
  b.Run("down", with({afsSub}));
  TAttr serif = plain;
  serif.Font = times;
  serif.Size = 16;
  b.Run(" serif", serif);
  TAttr redAttr = plain;
  redAttr.Color = red;
  b.Run(" red", redAttr);

  TParagraph* p = b.Par();
  p->Align = paralCenter;
  b.Run("Centred paragraph", plain);
  p = b.Par();
  p->Align = paralRight;
  b.Run("Right paragraph", plain);
  p = b.Par();
  p->Align = paralBlock;
  p->IndentLeft = 720;
  p->IndentFirst = 360;
  p->IndentRight = 360;
  p->SpaceBefore = 240;
  p->SpaceAfter = 120;
  b.Run("Indented and spaced paragraph", plain);
  p = b.Par();
  header.ExactTab = true;
  const int tab = header.AddTab(2880, tkLeft);
  // TabBits is a set with one bit for each tab index: index 0 gives 1, index 3 gives 8. The one is
  // 64 bits wide because shifting a 32-bit int would fail for the higher indexes.
  p->TabBits = uint64_t{1} << tab;
  b.Run("Tab\there", plain);
  p = b.Par();
  p->Color = yellow;
  p->Shading = 100;
  b.Run("Shaded paragraph", plain);

  b.Par();
  b.Run("Table follows", plain);
  const int widths[3] = {85, 85, 85};
  TParagraph* table = b.Par();
  text.CreateTableCWidth(table, 3, 2, widths, true);
  // Finds the first cell by its table flag, not through the pointer that was given to
  // CreateTableCWidth.
  TParagraph* cell = text.FirstPar();
  while (cell && !cell->Prop.Contains(paprIsTable))
    cell = cell->Next;
  const char* texts[6] = {"A1", "B1", "C1", "A2", "B2", "C2"};
  // The cells follow each other in the paragraph chain row by row, so indexes 0 to 2 are the first
  // row and 3 to 5 the second. Each text is two characters long.
  for (int i = 0; i < 6 && cell; ++i, cell = cell->Next) {
    text.SetBufferAt(cell, cell->FirstLine, 0, cell->FirstLine->Length, texts[i], 2, &plain);
    cell->Align = i >= 3 ? paralCenter : paralLeft;  // the second row differs
    cell->IndentLeft = cell->IndentFirst = cell->IndentRight = 0;
  }
  // The builder's current paragraph is still the one used to create the table, so the next one is
  // placed behind the last paragraph of the text instead, clear of the cells.
  TParagraph* afterTable = text.FirstPar();
  while (afterTable->Next)
    afterTable = afterTable->Next;
  b.Par(afterTable);
  // Par leaves these fields alone, so they are cleared here to keep values from the paragraph
  // before out of the list.
  b.Current()->Align = paralLeft;
  b.Current()->IndentLeft = b.Current()->IndentFirst = b.Current()->IndentRight = 0;
  b.Current()->SpaceBefore = b.Current()->SpaceAfter = 0;
  TWPRTFNumberingStyle* bullet = text.NumberStyles().AddStyle();
  bullet->Style = wp_bullet;
  bullet->TextB = "\xb7";
  bullet->Font = "Symbol";
  bullet->Indent = 360;
  TWPRTFNumberingStyle* number = text.NumberStyles().AddStyle();
  number->Style = wp_1;
  number->TextA = ".";
  number->Indent = 360;
  // A paragraph refers to its list by the style's Number, with 0 for none. Par sets it to 0, so
  // each item has to be given its style again.
  b.Current()->NumberStyle = static_cast<int16_t>(bullet->Number);
  b.Run("Bullet item", plain);
  b.Par()->NumberStyle = static_cast<int16_t>(bullet->Number);
  b.Run("Second bullet", plain);
  b.Par()->NumberStyle = static_cast<int16_t>(number->Number);
  b.Run("Numbered item", plain);
  b.Par()->NumberStyle = static_cast<int16_t>(number->Number);
  b.Run("Second numbered", plain);

  b.Par();
  b.Run("Visit ", plain);
  // A link is the visible text followed directly by its target as hidden text; the two runs must
  // stay next to each other in this order.
  b.Run("our site", with({afsHyperLink}));
  b.Run("http://example.test/", with({afsHidden}));
  b.Run(" now", plain);

  b.Par();
  // The bookmark is a pair of object characters around the text, \x02 before and \x03 after. Both
  // carry the same Reference, the index of the name in the list.
  const int mark = text.ObjReferenceList.AddUnique("place", wpcoBookMark);
  TAttr code = plain;
  code.Style.Include(afsIsObject);
  code.Reference = static_cast<uint32_t>(mark);
  b.Run("\x02", code);
  b.Run("Bookmarked", plain);
  b.Run("\x03", code);
  // The note's text lives in FootnoteList; the "1" in the paragraph finds it through Reference.
  const int note = text.FootnoteList.Add("Footnote text.", '1', 1);
  TAttr noteMark = with({afsIsFootnote});
  noteMark.Reference = static_cast<uint32_t>(note);
  b.Run(" with a note", plain);
  b.Run("1", noteMark);

  b.Par();
  // Single bytes in Windows-1252: e acute, a umlaut and the euro sign, all above the ASCII range.
  b.Run("Umlauts caf\xe9 M\xe4rz 5\x80", plain);

  for (TWPPagePropertyKind kind : {wpIsHeader, wpIsFooter}) {
    // Starting from null makes a paragraph chain of its own, apart from the body, which is then
    // handed to the header or footer.
    TParagraph* chain = nullptr;
    text.NewParagraph(chain, 20);
    const char* words = kind == wpIsHeader ? "Header line" : "Footer line";
    text.SetBufferAt(chain, chain->FirstLine, 0, 0, words, static_cast<int>(std::strlen(words)), &plain);
    text.CreateSpecialText(wpraOnAllPages, kind)->SetFirstPar(chain);
  }
  // Paragraph numbers were given one at a time while building, so the whole chain is renumbered
  // before the model is checked and saved.
  text.RenumberIndexes();
  text.RenumberText();
  EXPECT_EQ(CheckModel(text), "");
  const std::string rtf = SaveRtf(text);
  // Written before the comparison, so the script gets its file even when the round trip differs.
  WriteFile(dir + "/ours.rtf", rtf);
  // Our reader takes it back to the same RTF.
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, rtf);
  const std::string w2 = SaveRtf(again);
  // Finds the first differing byte, so that a failure prints 200 bytes around it and not both
  // files. A difference at 500 is shown from 440; one at 20 from 0, since the unsigned subtraction
  // would wrap.
  size_t at = 0;
  while (at < rtf.size() && at < w2.size() && rtf[at] == w2[at])
    ++at;
  EXPECT_EQ(at, rtf.size()) << rtf.substr(at > 60 ? at - 60 : 0, 200) << "\n---\n" << w2.substr(at > 60 ? at - 60 : 0, 200);
}

// The contents are looked up by search, as the exact layout is LibreOffice's choice. After that
// our own save must be stable: reading it and saving again has to give the same bytes.
TEST_F(RtfLibreOffice, ReadTheirs)
{
  const std::string theirs = ReadFile(dir + "/features.rtf");
  ASSERT_FALSE(theirs.empty());
  TWPRTFTextIo text(nullptr);
  LoadRtf(text, theirs);
  EXPECT_EQ(text.LastResult, ecOK);
  EXPECT_EQ(CheckModel(text), "");
  const std::string plain = PlainText(text);
  EXPECT_NE(plain.find("caf\xe9 M\xe4rz 5\x80"), std::string::npos) << plain;
  for (const char* cellText : {"A1", "B1", "C1", "A2", "B2", "C2"}) {
    bool found = false;
    // Only paragraphs flagged as table cells count, and the text must stand at the start of the
    // cell's first line.
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      found = found || (p->Prop.Contains(paprIsTable) && std::string(p->FirstLine->Chars).find(cellText) == 0);
    EXPECT_TRUE(found) << cellText;
  }
  // The link text, then its target hidden.
  const size_t link = plain.find("the site");
  // An ASSERT because the position is where the search for the target starts; the target has to
  // come after the link text.
  ASSERT_NE(link, std::string::npos);
  EXPECT_NE(plain.find("http://example.test/", link), std::string::npos) << plain;
  bool numbered = false;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    numbered = numbered || p->NumberStyle != 0;
  EXPECT_TRUE(numbered) << testing_support::DumpRichText(text);
  TWPSpecialTextProperty* head = text.FindSpecialTextRange(wpraOnAllPages, wpIsHeader);
  TWPSpecialTextProperty* foot = text.FindSpecialTextRange(wpraOnAllPages, wpIsFooter);
  // Both ranges must exist before their first paragraphs are read below.
  ASSERT_TRUE(head && foot);
  EXPECT_EQ(std::string(head->FirstPar()->FirstLine->Chars), "Head line");
  EXPECT_EQ(std::string(foot->FirstPar()->FirstLine->Chars), "Foot line");
  bool note = false;
  for (TWPListItem* item = text.FootnoteList.FirstItem(); item; item = item->Next)
    note = note || static_cast<TWPFootnoteItem*>(item)->Data.Text.find("The footnote text.") != std::string::npos;
  EXPECT_TRUE(note);
  EXPECT_EQ(text.Header().PageWidth(), 11906);
  EXPECT_EQ(text.Header().PageHeight(), 16838);
  // The margins may be off by 2 either way, so 1415 to 1419 passes here, while the page size must
  // match exactly.
  EXPECT_NEAR(text.Header().LeftMargin(), 1417, 2);
  EXPECT_NEAR(text.Header().RightMargin(), 1134, 2);
  EXPECT_NEAR(text.Header().TopMargin(), 1417, 2);  // the header's space is part of it in RTF
  const std::string w1 = SaveRtf(text);
  WriteFile(dir + "/w1.rtf", w1);
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, w1);
  EXPECT_EQ(SaveRtf(again), w1);
}

// Each paragraph as "label|text".
std::vector<std::string> Labels(TWPRTFTextIo& t)
{
  // Brings the list numbers up to date before GetNumberText is asked for them.
  t.RenumberText();
  std::vector<std::string> out;
  for (TParagraph* p = t.FirstPar(); p; p = p->Next) {
    TWPRTFNumberingStyle* style = nullptr;
    // The length is given explicitly and only the first line is taken. An empty paragraph without
    // a number gives "|".
    out.push_back(t.GetNumberText(p, style) + "|" +
                  std::string(p->FirstLine->Chars, static_cast<size_t>(p->FirstLine->Length)));
  }
  return out;
}

// LibreOffice's RTF of a heading outline, two bullet lists (the first with a second level) and a
// numbered list (its second level showing the first's number too) keeps every list and its marks
// through our reading and writing; the script compares LibreOffice's text of what we wrote
// (lists-w1.rtf) with its text of its own file.
TEST_F(RtfLibreOffice, ListsThroughOurSave)
{
  const std::string theirs = ReadFile(dir + "/lists.rtf");
  ASSERT_FALSE(theirs.empty());
  TWPRTFTextIo text(nullptr);
  LoadRtf(text, theirs);
  // Paragraphs outside lists have an empty label. The second level counts under its parent, 2.1.
  // and 2.2., and the first level then goes on with 3. The comparison also fails on an extra or
  // lost paragraph.
  const std::vector<std::string> want = {
      "|Offer", "|Intro text.", "|Items", "\x95|Apples", "\x95|Pears", "\xa1|Green pears", "|Terms", "\x95|Cash",
      "\x95|Card", "|Steps follow.", "1.|Order", "2.|Pay", "2.1.|By card", "2.2.|In cash", "3.|Collect", "4.|Sign",
      "|"};  // the paragraph after the last "\\par"
  EXPECT_EQ(Labels(text), want);
  const std::string w1 = SaveRtf(text);
  WriteFile(dir + "/lists-w1.rtf", w1);
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, w1);
  // The labels are checked again after the round trip, as equal bytes alone wouldn't show that the
  // lists are still right.
  EXPECT_EQ(Labels(again), want);
  EXPECT_EQ(SaveRtf(again), w1);
  EXPECT_EQ(CheckModel(again), "");
}

// Lists made with the library's simple styles (its bullet, roman numbers, digits after a plain
// paragraph) as LibreOffice shows them: made.rtf, checked by the script.
TEST_F(RtfLibreOffice, MadeListsWritten)
{
  TWPRTFTextIo text(nullptr);
  TWPRTFNumberingStyleCollection& styles = text.NumberStyles();
  // The returned numbers go straight into the paragraphs' NumberStyle below.
  const int bullet = styles.AddNumberStyle(wp_bullet, AnsiString(1, BulletChar), "", BulletFont, 360, 0, false, 0, 0);
  const int roman = styles.AddNumberStyle(wp_lg_i, "", ".", "", 360, 0, false, 0, 0);
  const int digits = styles.AddNumberStyle(wp_1, "", ".", "", 360, 0, false, 0, 0);
  TBuilder b(text);
  TAttr plain;
  plain.Font = static_cast<uint8_t>(text.Header().AddFontName("Arial"));
  plain.Size = 11;
  // The spelled-out std::pair in the first entry fixes the element type, which the bare braces
  // after it can't do. "Plain between" has 0, no list.
  for (const auto& [label, number] : {std::pair{"Bullet one", bullet}, {"Bullet two", bullet}, {"Roman one", roman},
                                      {"Roman two", roman}, {"Roman three", roman}, {"Roman four", roman},
                                      {"Plain between", 0}, {"Digit one", digits}, {"Digit two", digits}}) {
    b.Par()->NumberStyle = static_cast<int16_t>(number);
    b.Run(label, plain);
  }
  text.RenumberIndexes();
  const std::string rtf = SaveRtf(text);
  WriteFile(dir + "/made.rtf", rtf);
  TWPRTFTextIo again(nullptr);
  LoadRtf(again, rtf);
  EXPECT_EQ(Labels(again), (std::vector<std::string>{"l|Bullet one", "l|Bullet two", "I.|Roman one", "II.|Roman two",
                                                     "III.|Roman three", "IV.|Roman four", "|Plain between",
                                                     "1.|Digit one", "2.|Digit two"}));
}

}  // namespace
}  // namespace ampwise
