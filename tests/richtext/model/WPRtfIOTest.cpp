// The load and save layer: choosing readers and writers, files with backups, the "Data" property,
// copying documents, header and footer streams and sequential access.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "WPModelCheck.h"
#include "platform/core/ComponentStream.h"
#include "platform/core/SaveFile.h"
#include "platform/core/Streams.h"
#include "platform/core/TempFolder.h"
#include "platform/core/TypInfo.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/Wpread2.h"
#include "richtext/model/Wpwrite2.h"
#include "support/RichTextDump.h"

namespace ampwise {

// Stand-ins for the RTF writer and reader: plain text framed by "{\rtf1 " and "}".
class TTestRTFWriter : public TWPTextWriter {
  AMPWISE_CLASS(TTestRTFWriter)
  ecErrCode WriteHeader(TStream* stream) override
  {
    // The inherited call comes first because it takes the stream that Put writes to, as Put itself
    // is given none. With the calls swapped, the opening frame would have no stream of this save
    // to go to.
    TWPTextWriter::WriteHeader(stream);
    return Put("{\\rtf1 ");
  }
  // The inherited footer is left out on purpose of the format: plain text saved to a stream ends
  // with a zero byte, as "x\0", while the framed text has to end at the brace, as "{\rtf1 x}".
  ecErrCode WriteFooter(TStream* stream) override { return Put("}"); }
};

// Drops everything up to the first blank after the opening brace, then hands characters to the
// plain text parser until the closing brace. The two flags start out false, so a reader object is
// good for one document.
class TTestRTFReader : public TWPTextReader {
  AMPWISE_CLASS(TTestRTFReader)
  bool ParseChar(int c) override
  {
    if (!FSkipped) {
      // A blank ends the prefix only once the brace was seen. In " \r\n{\rtf1 y}" the leading
      // blank changes nothing, the one after "\rtf1" sets FSkipped and is itself dropped, and "y"
      // is the first character passed on.
      FBrace = FBrace || c == '{';
      FSkipped = FBrace && c == ' ';
      return false;
    }
    if (c == '}')
      return true;
    return TWPTextReader::ParseChar(c);
  }

private:
  bool FBrace = false;
  bool FSkipped = false;
};

// A writer whose text step fails.
class TFailingWriter : public TWPTextWriter {
  AMPWISE_CLASS(TFailingWriter)
  ecErrCode WriteText(TStream* stream) override
  {
    // Some bytes go out before the error is returned, so a save that stops here has a half-written
    // output to dispose of. The file tests rely on that to show that the old file survives.
    Put("partial");
    return ecEndOfFile;
  }
};

// A reader that fails in the middle of its work.
class TThrowingReader : public TWPTextReader {
  AMPWISE_CLASS(TThrowingReader)
  bool ParseChar(int c) override
  {
    // Characters before the "!" have already gone to the inherited parser, so the exception
    // arrives while part of the text is loaded.
    if (c == '!')
      throw EWPEngineError("broken");
    return TWPTextReader::ParseChar(c);
  }
};

// The string given here is the name that the format settings and the expected error messages use
// to find a class, so it has to match those strings exactly.
TClass TTestRTFWriter::StaticClass() { return DefineClass<TTestRTFWriter, TWPTextWriter>("TTestRTFWriter"); }
TClass TTestRTFReader::StaticClass() { return DefineClass<TTestRTFReader, TWPTextReader>("TTestRTFReader"); }
TClass TFailingWriter::StaticClass() { return DefineClass<TFailingWriter, TWPTextWriter>("TFailingWriter"); }
TClass TThrowingReader::StaticClass() { return DefineClass<TThrowingReader, TWPTextReader>("TThrowingReader"); }

namespace {

// Runs before each test of the fixture, so within one process the same classes are registered many
// times over.
void RegisterTestClasses()
{
  WPRegisterClass(TTestRTFWriter::StaticClass());
  WPRegisterClass(TTestRTFReader::StaticClass());
  WPRegisterClass(TFailingWriter::StaticClass());
  WPRegisterClass(TThrowingReader::StaticClass());
}

// The guards are members, so each test gets its own pair and the shared DefaultReaderWriter
// settings go back when the fixture is destroyed, also after a failed assertion. They hold only
// names; the classes behind them are registered later, in SetUp.
class LoadSaveTest : public TModelTest {
protected:
  void SetUp() override { RegisterTestClasses(); }
  // RTF goes through the stand-ins while the guards live.
  TWPSettingGuard<AnsiString> rtfWriter{DefaultReaderWriter.RTFWriter, "TTestRTFWriter"};
  TWPSettingGuard<AnsiString> rtfReader{DefaultReaderWriter.RTFReader, "TTestRTFReader"};
};

TEST(SnifferTest, ChoosesTheReaderAndKeepsThePosition)
{
  struct Case {
    std::string bytes;
    const char* expected;
  };
  const std::string html = "TWPHTMLReader", rtf = "TWPRTFReader", text = "TWPTextReader";
  // Blanks and control characters may precede "{\rtf", other text may not. HTML needs a bare tag
  // of letters, in either case, so attributes, "<?", a CR or a second "<" inside the tag rule it
  // out, and a zero byte ends the search. The long cases mark the window of 2000 bytes: after 1997
  // characters "<b>" ends at byte 2000 and counts, after 1998 its ">" falls outside.
  const Case cases[] = {
      {" \r\n{\\rtf1 x}", "TWPRTFReader"},
      {"\t\b{\\rtf", "TWPRTFReader"},
      {"x{\\rtf1}", "TWPTextReader"},
      {"{\\rt", "TWPTextReader"},
      {"<b>x</b>", "TWPHTMLReader"},
      {"a <BODY> b", "TWPHTMLReader"},
      {"<p align=\"left\">x", "TWPTextReader"},
      {std::string("x\0<b>", 5), "TWPTextReader"},
      {"<?xml version=\"1.0\"?>", "TWPTextReader"},
      {"<b\r>x", "TWPTextReader"},
      {"<a<b>", "TWPTextReader"},
      {std::string(1998, 'x') + "<b>", "TWPTextReader"},
      {std::string(1997, 'x') + "<b>", "TWPHTMLReader"},
      {"", "TWPTextReader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    TMemoryStream stream;
    // Two bytes in front make the start position 2. A sniffer that read from the beginning of the
    // stream, or went back to 0 afterwards, would be noticed.
    stream.WriteString("ab");
    stream.WriteString(c.bytes);
    stream.Seek(2, TSeekOrigin::soBeginning);
    EXPECT_EQ(WPSniffReaderClass(stream), c.expected);
    EXPECT_EQ(stream.Position(), 2);
  }
}

TEST_F(LoadSaveTest, AutoFormatChoosesByContents)
{
  // An empty text goes to the plain writer, whose whole output is then the closing zero byte. As
  // soon as there is a character, the same setting chooses RTF.
  EXPECT_EQ(Save(text, "AUTO"), std::string(1, '\0'));
  Load(text, "x", "ANSI");
  EXPECT_EQ(Save(text, "AUTO"), "{\\rtf1 x}");
  EXPECT_EQ(Save(text, "TWPTextWriter"), std::string("x\0", 2));

  TWPRTFTextIo fresh(nullptr);
  TCheckAtEnd checkfresh{fresh};
  // Both steps have to cope with the leading blanks: the sniffer to recognise the RTF and the
  // reader to keep them out of the text.
  Load(fresh, " \r\n{\\rtf1 y}", "AUTO");
  EXPECT_EQ(PlainText(fresh), "y");
}

TEST_F(LoadSaveTest, UnknownClassesRaiseWithTheirName)
{
  try {
    // The sniffer answers TWPHTMLReader for these bytes, and no class of that name is registered
    // in this test, so the lookup fails after the choice was made.
    Load(text, "<b>x</b>", "AUTO");
    FAIL() << "no exception";
  } catch (const EWPIOClassError& e) {
    EXPECT_STREQ(e.what(), "Text-Reader class not found TWPHTMLReader");
  }
  text.TextSaveFormat = "TNoSuchWriter";
  TMemoryStream stream;
  try {
    text.SaveToStream(stream);
    FAIL() << "no exception";
  } catch (const EWPIOClassError& e) {
    EXPECT_STREQ(e.what(), "Text-Writer class not found TNoSuchWriter");
  }
  // A registered class that is no writer is not taken for one.
  text.TextSaveFormat = "TWPTextReader";
  EXPECT_THROW(text.SaveToStream(stream), EWPIOClassError);
}

TEST_F(LoadSaveTest, FailureWhileLoadingIsAbsorbedAndLeavesAnEmptyText)
{
  // "ab" is parsed before the "!" throws. Load returns normally all the same: the failure shows
  // only in LastResult, and the two characters already read are not left behind.
  Load(text, "ab!cd", "TThrowingReader");
  EXPECT_EQ(text.LastResult, ecEndOfFile);
  EXPECT_TRUE(text.Empty());
}

TEST_F(LoadSaveTest, LoadingIntoATextInsertsAtTheCursor)
{
  Load(text, "one\r\ntwo");
  text.CPPar = text.FirstPar();
  text.CPLine = text.CPPar->FirstLine;
  // The cursor stands after the "o" of "one". The first loaded paragraph joins what is before the
  // cursor and the last one what is after it: "o" + "X", then "Y" + "ne", with "two" untouched.
  text.CPPosition = 1;
  Load(text, "X\r\nY");
  EXPECT_EQ(PlainText(text), "oX|Yne|two");
  ConsecutiveIndexes = false;
}

// Text loaded at a cursor in a table cell goes into the cell; the loaded chain is freed once.
TEST_F(LoadSaveTest, LoadingIntoACellPutsTheTextIntoTheCell)
{
  Load(text, "one\r\ntwo");
  TParagraph* cell = text.FirstPar();
  TParagraph* par = cell;
  text.CreateTableCWidth(par, 1, 1, nullptr, false);
  text.CPPar = cell;
  text.CPLine = cell->FirstLine;
  text.CPPosition = 1;
  // Counted before the load, since a cell takes no further paragraphs: the paragraph end in
  // "X\r\nY" becomes a line break inside the cell, shown as "\n" in the dump, and the count has to
  // stay the same.
  const int count = text.Count_Par(text.FirstPar(), nullptr);
  Load(text, "X\r\nY");
  EXPECT_EQ(PlainText(text), "oX\nYne||two");
  EXPECT_EQ(text.Count_Par(text.FirstPar(), nullptr), count);
  EXPECT_TRUE(text.FirstPar()->Prop.Contains(paprIsTable));
}

TEST_F(LoadSaveTest, SavingIntoAMemoryStreamLeavesItsExactLength)
{
  Load(text, "abc");
  TMemoryStream stream;
  text.TextSaveFormat = "ANSI";
  text.SaveToStream(stream);
  // Three characters and the closing zero byte. Size and position agree, so no spare room of the
  // stream's buffer is left behind the text.
  EXPECT_EQ(stream.Size(), 4);
  EXPECT_EQ(stream.Position(), 4);
}

TEST_F(LoadSaveTest, SavingASelectionAndASection)
{
  Load(text, "abc\r\ndef\r\nghi");
  TParagraph* second = text.FirstPar()->Next;
  // The block is set backwards, from position 1 of the second paragraph to position 2 of the
  // first, and BlockOrder says so. Saving has to swap the ends and yields "c", the paragraph end
  // and "d".
  text.BlockStartPar = second;
  text.BlockStartLine = second->FirstLine;
  text.BlockStartPos = 1;
  text.BlockEndPar = text.FirstPar();
  text.BlockEndLine = text.FirstPar()->FirstLine;
  text.BlockEndPos = 2;
  text.BlockOrder = false;
  TMemoryStream stream;
  text.TextSaveFormat = "ANSI";
  text.SaveSelectionToStream(stream);
  EXPECT_EQ(stream.Bytes(), std::string("c\r\nd\0", 5));
  text.ClearSelection();

  TMemoryStream section;
  // Null for the end paragraph and the end line means up to the end of the text, so the section
  // starts after the "d" of "def" and takes in all of "ghi".
  text.SaveSectionToStream("ANSI", second, nullptr, second->FirstLine, nullptr, 1, 0, &section);
  EXPECT_EQ(section.Bytes(), std::string("ef\r\nghi\0", 8));
}

TEST_F(LoadSaveTest, FastAppendSplitsALongLine)
{
  TWPRTFTextIo source(nullptr);
  TCheckAtEnd checksource{source};
  Load(source, std::string(600, 'w'));
  // The source is set just for the call. It is a local that dies before the fixture's text does,
  // so the pointer must be cleared again.
  text.FastAppendSource = &source;
  text.FastAppendText(source.FirstPar(), nullptr);
  text.FastAppendSource = nullptr;
  std::vector<int> lengths, capacities;
  for (TLine* line = text.FirstPar()->FirstLine; line; line = line->Next) {
    lengths.push_back(line->Length);
    capacities.push_back(line->Capacity);
  }
  // Each line is filled to three characters below its capacity: 500 - 3 = 497, then 100 - 3 = 97,
  // and the remaining 600 - 497 - 97 = 6 go into a third line.
  EXPECT_EQ(lengths, (std::vector<int>{497, 97, 6}));
  EXPECT_EQ(capacities, (std::vector<int>{500, 100, 100}));
}

// Plain text ends a paragraph at CR LF, at a lone CR and at a lone LF (the line end of text files
// on this system), from a stream and from a file.
TEST_F(LoadSaveTest, PlainTextLineEnds)
{
  const std::string longLine(300, 'x');
  // Only CR followed by LF counts as one end. "\n\r" is therefore two ends, and "\r\r\n" is a lone
  // CR and then a pair, which also makes two. A zero byte ends the text, so the "c" behind it is
  // lost.
  struct Case {
    std::string bytes;
    std::string plain;
  } cases[] = {
      {"a\nb\r\nc\rd", "a|b|c|d"}, {"a\r\nb", "a|b"},           {"a\n\nb\n", "a||b|"},
      {"a\r\n\r\nb", "a||b"},      {"a\n\rb", "a||b"},           {longLine + "\n" + longLine, longLine + "|" + longLine},
      {"a\r\r\nb", "a||b"},        {std::string("a\nb\0c", 5), "a|b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 12));
    // Without this the next case would be inserted into the text of the previous one, as loading
    // does not empty the document.
    text.Clear();
    Load(text, c.bytes);
    EXPECT_EQ(PlainText(text), c.plain);
    EXPECT_EQ(CheckModel(text), "");
  }
  test::TTempFolder folder;
  test::WriteWholeFile(folder.File("notes.txt"), "one\ntwo\nthree\n");
  text.Clear();
  text.LoadFromFile(folder.File("notes.txt"));
  // The LF at the end of the file opens one more paragraph, which stays empty, hence the closing
  // bar.
  EXPECT_EQ(PlainText(text), "one|two|three|");
}

// A source tab stop that finds no free slot in a full tab table is dropped; it does not turn into
// the stop of the last slot.
TEST_F(LoadSaveTest, FastAppendDropsATabStopThatDoesNotFit)
{
  Load(text, "full");
  // Fills each slot with a left stop, at 100, 200 and so on. The returned slot number has to be
  // the loop index, because the last check relies on position 100 being in slot 0.
  for (int i = 0; i < WPTabCount; ++i)
    ASSERT_EQ(text.Header().AddTab(100 + 100 * i, tkLeft), i);
  text.FirstPar()->TabBits = ~uint64_t{0};  // every stop in use, so none can be freed
  TWPRTFTextIo source(nullptr);
  Load(source, "x");
  // The target holds left stops only, so this right stop matches none of them and would need a
  // slot of its own.
  const int slot = source.Header().AddTab(9000, tkRight);
  const int kept = source.Header().AddTab(100, tkLeft);  // a stop the target has in slot 0
  // TabBits has one bit for each slot of the document's own table, so a paragraph that moves to
  // another document needs its bits translated.
  source.FirstPar()->TabBits = (uint64_t{1} << slot) | (uint64_t{1} << kept);
  text.CPPar = text.FirstPar();
  text.FastAppendSource = &source;
  text.FastAppendText(source.FirstPar(), nullptr);
  text.FastAppendSource = nullptr;
  TParagraph* appended = text.FirstPar();
  while (appended->Next)
    appended = appended->Next;
  EXPECT_EQ(PlainText(text), "full|x");
  // Bit 0 alone: the stop at 100 was found in the target's slot 0, and the one at 9000 left no bit
  // at all.
  EXPECT_EQ(appended->TabBits, uint64_t{1});
}

TEST_F(LoadSaveTest, AssignCopiesTextRunsAndParagraphValues)
{
  TWPRTFTextIo source(nullptr);
  TCheckAtEnd checksource{source};
  Load(source, "first\r\nsecond\r\nthird");
  TParagraph* par = source.FirstPar()->Next;
  par->IndentLeft = 720;
  par->SpaceAfter = 120;
  par->Align = paralCenter;
  TAttr bold = source.ActAttr;
  bold.Style.Include(afsBold);
  // The font number is an index into the source's own font table and may mean another font in the
  // target.
  bold.Font = static_cast<uint8_t>(source.Header().AddFontName("Courier New"));
  source.ChangeAttrAt(par, 1, 3, &bold);
  TParagraph* table = source.FirstPar()->Next->Next;
  source.CreateTableCWidth(table, 2, 2, nullptr, true);
  TWPSpecialTextProperty* header = source.CreateSpecialText(wpraOnAllPages, wpIsHeader);
  // While the switch is on, FirstPar gives the header's chain, so "head" goes into the header. It
  // has to be off again before the source is copied or its body is addressed.
  header->SetWorkOnText(true);
  source.SetStringAt(source.FirstPar(), source.FirstPar()->FirstLine, 0, 0, "head");
  header->SetWorkOnText(false);

  text.Assign(&source);
  EXPECT_EQ(testing_support::DumpRichText(text), testing_support::DumpRichText(source));
  // Compares the name and not the number, which shows that the attribute still leads to the right
  // font through the target's table.
  EXPECT_EQ(text.Header().Font(text.FirstPar()->Next->FirstLine->Attrs[1].Font).Name, "Courier New");
  ASSERT_EQ(text.SpecialTextCount(), 1);
  EXPECT_EQ(text.GetSpecialText(0)->FirstPar()->FirstLine->Length, 4);
}

TEST_F(LoadSaveTest, HeaderAndFooterStreams)
{
  TWPSpecialTextProperty* footer = text.CreateSpecialText(wpraOnAllPages, wpIsFooter);
  footer->SetWorkOnText(true);
  text.SetStringAt(text.FirstPar(), text.FirstPar()->FirstLine, 0, 0, "page");
  footer->SetWorkOnText(false);
  TMemoryStream stream;
  text.TextSaveFormat = "ANSI";
  // The document is back on its body here; the footer is reached by its range and kind alone.
  text.SaveExtraToStream(wpraOnAllPages, wpIsFooter, &stream);
  EXPECT_EQ(stream.Bytes(), std::string("page\0", 5));

  // The load reads from the current position, which is the end of the stream after saving.
  stream.Seek(0, TSeekOrigin::soBeginning);
  text.TextLoadFormat = "ANSI";
  // No header for the first page exists yet, so the load has to create one; the lookup below would
  // otherwise give null.
  text.LoadExtraFromStream(wpraOnFirstPage, wpIsHeader, &stream);
  TWPSpecialTextProperty* header = text.FindSpecialTextRange(wpraOnFirstPage, wpIsHeader);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(std::string(header->FirstPar()->FirstLine->Chars, header->FirstPar()->FirstLine->Length), "page");
}

TEST_F(LoadSaveTest, DataPropertyIsStoredOnlyForAText)
{
  // Returns just the bytes that DefineProperties writes, so an empty string means that the
  // property was left out altogether.
  auto stored = [](TWPRTFTextIo& t) {
    TMemoryStream stream;
    TWriter writer(stream);
    t.DefineProperties(&writer);
    return std::string(stream.Bytes());
  };
  EXPECT_EQ(stored(text), "");
  Load(text, "ab");
  const std::string data = stored(text);
  EXPECT_NE(data.find("{\\rtf1 ab}"), std::string::npos);
  // The stored property closes with four zero bytes behind the text.
  EXPECT_EQ(data.substr(data.size() - 4), std::string(4, '\0'));

  TMemoryStream raw;
  raw.WriteString("{\\rtf1 cd}");
  raw.Seek(0, TSeekOrigin::soBeginning);
  // Unlike a plain load, which inserts at the cursor, this replaces the contents: "ab" is gone and
  // only "cd" is left.
  text.ReadData(&raw);
  EXPECT_EQ(PlainText(text), "cd");
}

TEST_F(LoadSaveTest, SequentialAccessCopiesADocument)
{
  Load(text, "ab\r\ncd");
  text.FirstPar()->Next->IndentLeft = 360;
  TWPRTFTextIo copy(nullptr);
  TCheckAtEnd checkcopy{copy, false};
  // Reading starts at the cursor and moves on from there, so it is put before the first character
  // of the document.
  text.CPPar = text.FirstPar();
  text.CPLine = text.CPPar->FirstLine;
  text.CPPosition = 0;
  TParagraph props;
  TParagraph* p = &props;
  TAttr attr;
  char ch = 0;
  std::string seen;
  // A result of 1 means that a character was delivered. The end of a paragraph arrives as "\r",
  // and writing that character starts the next paragraph in the copy. The paragraph values travel
  // along through p, which is how the indent of 360 gets across.
  while (text.ReadCharResult(attr, ch, p) == 1) {
    seen += ch;
    copy.WriteChar(attr, ch, p);
  }
  EXPECT_EQ(seen, "ab\rcd");
  EXPECT_EQ(PlainText(copy), "ab|cd");
  EXPECT_EQ(copy.FirstPar()->Next->IndentLeft, 360);
  ConsecutiveIndexes = false;
}

// Puts an object character for `object` at the end of the first paragraph.
void AppendObject(TWPRTFTextIo& text, TWPObject* object)
{
  // The callers pass a new object and do not delete it. The links are set both ways, from the
  // entry to the object and back, before the character that stands for it is inserted.
  TTextObj* ref = text.ObjReferenceList.Add(object);
  ref->Width = 1000;
  ref->Height = 200;
  object->TextObj = ref;
  object->RTFText = &text;
  TAttr attr = text.ActAttr;
  attr.Style.Include(afsIsObject);
  // The character finds its object by this number in the list, not by a pointer, so the entry must
  // be in the list first.
  attr.Reference = static_cast<uint32_t>(text.ObjReferenceList.FindReference(ref));
  TParagraph* par = text.FirstPar();
  text.CPPar = par;
  text.CPLine = text.Get_LastLine(par);
  text.CPPosition = text.CPLine->Length;
  // The byte 1 stands for an object only together with afsIsObject in its attribute.
  text.InsertTextAtCP(std::string(1, '\1'), attr);
}

TEST_F(LoadSaveTest, ObjectsLeaveNoTraceInPlainTextButAFieldRunIsItsText)
{
  Load(text, "p");
  auto* field = new TWPObjectField(nullptr);
  field->FieldName = "PAGE";
  AppendObject(text, field);
  AppendObject(text, new TWPOHorzLine(nullptr));
  EXPECT_EQ(Save(text), std::string("p\0", 2));

  // A writer that hands an object run to WriteChar gets the field's text, nothing for others.
  TWPTextWriter writer;
  TMemoryStream stream;
  // The writer is driven by hand here, so the test sets what a save would otherwise provide: the
  // text, the stream by way of WriteHeader, and then the paragraph, line, character and attribute
  // before each call.
  writer.Text = &text;
  writer.WriteHeader(&stream);
  writer.CurrentPar = text.FirstPar();
  int objects = 0;
  for (TLine* line = text.FirstPar()->FirstLine; line; line = line->Next) {
    writer.CurrentLine = line;
    // Pages count from 0, so 4 is printed as "5".
    line->Page = 4;
    for (int i = 0; i < line->Length; ++i)
      if (line->Attrs[i].Style.Contains(afsIsObject)) {
        writer.TextPtr = line->Chars + i;
        writer.AttrPtr = line->Attrs + i;
        EXPECT_EQ(writer.WriteChar(1), ecOK);
        ++objects;
      }
  }
  EXPECT_EQ(objects, 2);
  // Both objects were passed on without an error, but the horizontal line added nothing. No footer
  // was written, so there is no closing zero byte either.
  EXPECT_EQ(stream.Bytes(), "5");
}

TEST_F(LoadSaveTest, AssignCopiesObjects)
{
  TWPRTFTextIo source(nullptr);
  TCheckAtEnd checksource{source};
  Load(source, "x");
  auto* rule = new TWPOHorzLine(nullptr);
  // This height does not last: AppendObject then gives the entry a height of 200, and that is what
  // the copy reports below.
  rule->SetHeightTW(60);
  AppendObject(source, rule);
  text.Assign(&source);
  TLine* line = text.FirstPar()->FirstLine;
  ASSERT_EQ(line->Length, 2);
  TTextObj* ref = text.ObjReferenceList.GetItemReference(static_cast<int>(line->Attrs[1].Reference));
  ASSERT_NE(ref, nullptr);
  auto* copy = dynamic_cast<TWPOHorzLine*>(ref->Obj);
  ASSERT_NE(copy, nullptr);
  // The copy must be an object of its own that is linked to the target; sharing it would leave two
  // documents holding one object.
  EXPECT_NE(copy, rule);
  EXPECT_EQ(copy->GetHeightTW(), 200);
  EXPECT_EQ(copy->RTFText, &text);
  EXPECT_EQ(ref->Width, 1000);
}

TEST_F(LoadSaveTest, SpecialTextContentsAsRTF)
{
  TWPSpecialTextProperty* header = text.CreateSpecialText(wpraOnAllPages, wpIsHeader);
  header->SetWorkOnText(true);
  text.SetStringAt(text.FirstPar(), text.FirstPar()->FirstLine, 0, 0, "head");
  header->SetWorkOnText(false);
  EXPECT_EQ(header->GetText()->GetAsString(), "{\\rtf1 head}");

  TWPSpecialTextProperty* footer = text.CreateSpecialText(wpraOnAllPages, wpIsFooter);
  // The contents are copied over, so the footer gets a chain of its own with the same text as the
  // header.
  footer->SetText(header->GetText());
  ASSERT_NE(footer->FirstPar(), nullptr);
  EXPECT_EQ(std::string(footer->FirstPar()->FirstLine->Chars, footer->FirstPar()->FirstLine->Length), "head");

  TMemoryStream data;
  TWriter writer(data);
  footer->GetText()->DefineProperties(&writer);
  EXPECT_NE(data.Bytes().find("{\\rtf1 head}"), std::string::npos);
}

// Emptying or reloading the special text that is being edited first takes the document back to its
// body: its chain is the document's, and the document never stays on freed paragraphs.
TEST_F(LoadSaveTest, ReplacingTheEditedSpecialTextGoesBackToTheBody)
{
  // The number combines two choices. Even or odd selects how the header is opened for editing, and
  // how / 2 selects what is done to it. For example, 3 opens it with SetWorkOnText and then
  // empties it with SetEmpty.
  for (int how = 0; how < 6; ++how) {
    SCOPED_TRACE(how);
    TWPRTFTextIo doc(nullptr);
    TCheckAtEnd check{doc};
    Load(doc, "body");
    TParagraph* body = doc.FirstPar();
    TWPSpecialTextProperty* header = doc.CreateSpecialText(wpraOnAllPages, wpIsHeader);
    if (how % 2 == 0) {
      // The range has to be set before the options, which say only that a header is wanted and not
      // which one.
      doc.WorkOnRange = wpraOnAllPages;
      doc.SetWorkOnOptions(wpHeader);
    } else {
      header->SetWorkOnText(true);
    }
    // Makes sure that the document really stands on the header's chain; otherwise the checks below
    // would hold without any switch back.
    ASSERT_EQ(doc.FirstPar(), header->FirstPar());
    if (how / 2 == 0)
      header->GetText()->SetAsString("{\\rtf1 new head}");
    else if (how / 2 == 1)
      header->SetEmpty(true);
    else
      header->Assign(nullptr);
    EXPECT_EQ(doc.FirstPar(), body);
    EXPECT_EQ(doc.CPPar, body);
    EXPECT_EQ(doc.WorkOnOptions(), wpBody);
    EXPECT_FALSE(doc.WorkingOnSpecialText);
    EXPECT_FALSE(header->Working());
    if (how / 2 == 0) {
      ASSERT_NE(header->FirstPar(), nullptr);
      EXPECT_EQ(std::string(header->FirstPar()->FirstLine->Chars, header->FirstPar()->FirstLine->Length), "new head");
    } else {
      EXPECT_EQ(header->FirstPar(), nullptr);
    }
  }
}

TEST_F(LoadSaveTest, CommonAttributesCountCharacters)
{
  Load(text, "aaaa\r\nbb");
  TAttr other = text.ActAttr;
  other.Font = 3;
  other.Size = 14;
  // Four characters keep the current font and size and two get others, so the majority decides
  // although each kind fills one paragraph.
  text.ChangeAttrAt(text.FirstPar()->Next, 0, 2, &other);
  int font = -1, common = -1, size = -1, color = -1;
  text.GetCommonCharAttr(font, common, size, color, true, true, true);
  EXPECT_EQ(font, text.ActAttr.Font);
  EXPECT_EQ(size, text.ActAttr.Size);
  EXPECT_EQ(common, 0);
  text.GetCommonCharAttr(font, common, size, color, false, false, false);
  EXPECT_EQ(font, 0);
  EXPECT_EQ(common, 0);
}

// ---------------------------------------------------------------------------------------------
// Files

class SaveToFileTest : public LoadSaveTest {
protected:
  // Collects all the names in the folder, so that comparing the set also reveals a temporary file
  // or a backup that was left over.
  std::set<std::string> Files() const
  {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }
  // Declared before the file name, which is built from it; members are initialised in this order.
  test::TTempFolder folder;
  std::string name = folder.File("d.txt");
};

TEST_F(SaveToFileTest, TakenBackupNameGetsANumber)
{
  test::WriteWholeFile(name, "old");
  test::WriteWholeFile(folder.File("d.BAK"), "older");
  Load(text, "new");
  text.SaveToFile(name);
  EXPECT_EQ(test::ReadWholeFile(name), "new");
  // The name d.BAK is taken, so that older file must stay as it is. The backup of this save is
  // gone again once the save has succeeded.
  EXPECT_EQ(Files(), (std::set<std::string>{"d.txt", "d.BAK"}));
  EXPECT_EQ(text.LastResult, ecOK);

  text.Header().StoreOptions.Include(soDontDeleteBAKFile);
  text.SaveToFile(name);
  EXPECT_EQ(Files(), (std::set<std::string>{"d.txt", "d.BAK", "d.BAK1"}));
  // The backup holds what the file contained before this save, which is the text of the first one.
  EXPECT_EQ(test::ReadWholeFile(folder.File("d.BAK1")), "new");
  EXPECT_EQ(test::ReadWholeFile(folder.File("d.BAK")), "older");
  Load(text, "2");
  text.SaveToFile(name);
  // With d.BAK and d.BAK1 both taken, the number goes up by one more.
  EXPECT_EQ(Files(), (std::set<std::string>{"d.txt", "d.BAK", "d.BAK1", "d.BAK2"}));
}

TEST_F(SaveToFileTest, EveryFailureKeepsTheOldFile)
{
  const TSaveStep steps[] = {TSaveStep::Create, TSaveStep::Write, TSaveStep::Fsync, TSaveStep::Rename};
  Load(text, "new");
  for (TSaveStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    test::WriteWholeFile(name, "old");
    // Exactly one step fails in each round, with EIO; 0 lets the others go ahead. The hook
    // outlives the call, so it is cleared right after it.
    SetSaveFaultHook([step](TSaveStep s) { return s == step ? EIO : 0; });
    EXPECT_ANY_THROW(text.SaveToFile(name));
    SetSaveFaultHook({});
    EXPECT_EQ(test::ReadWholeFile(name), "old");
    EXPECT_EQ(Files(), std::set<std::string>{"d.txt"});
    // The flag has to be reset on the way out through the exception too.
    EXPECT_FALSE(text.SavingToFile);
  }
  text.TextSaveFormat = "TFailingWriter";
  // A writer that returns an error is reported in LastResult, without an exception, but the old
  // file is kept just the same.
  text.SaveToFile(name);
  EXPECT_EQ(text.LastResult, ecEndOfFile);
  EXPECT_EQ(test::ReadWholeFile(name), "old");
  EXPECT_EQ(Files(), std::set<std::string>{"d.txt"});
}

TEST_F(SaveToFileTest, ALinkKeepsPointingAtTheSavedFile)
{
  const std::string target = folder.File("real.txt");
  test::WriteWholeFile(target, "old");
  const std::string link = folder.File("link.txt");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  Load(text, "new");
  text.SaveToFile(link);
  struct stat info {};
  // lstat looks at the link itself, where stat would follow it. Renaming a new file onto the
  // link's own name would have turned it into a regular file.
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(test::ReadWholeFile(target), "new");
  EXPECT_EQ(Files(), (std::set<std::string>{"real.txt", "link.txt"}));
}

TEST_F(SaveToFileTest, ExtensionChoosesTheFormatAndLoadingReadsItBack)
{
  Load(text, "a\r\nb");
  text.TextSaveFormat = "AUTO";
  text.SaveToFile(name);
  // The .txt extension decides here: the same text saved to a stream as "AUTO" would come out as
  // RTF. A file also gets no closing zero byte.
  EXPECT_EQ(test::ReadWholeFile(name), "a\r\nb");
  TWPRTFTextIo loaded(nullptr);
  TCheckAtEnd checkloaded{loaded};
  loaded.LoadFromFile(name);
  EXPECT_EQ(PlainText(loaded), "a|b");
  EXPECT_EQ(loaded.LastFilePath, folder.Path() + "/");
  EXPECT_TRUE(loaded.FileExtension.empty());
}

}  // namespace
}  // namespace ampwise
