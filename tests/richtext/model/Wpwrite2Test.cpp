// The plain text writer and reader and the writer framework's walk.
#include <gtest/gtest.h>

#include "WPModelCheck.h"
#include "platform/core/Streams.h"
#include "richtext/model/Wpread2.h"
#include "richtext/model/Wpwrite2.h"
#include "support/RichTextDump.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

// The reader framework's byte-by-byte loop (the plain reader itself stores runs at a time).
class TByteTextReader : public TWPTextReader {
  AMPWISE_CLASS(TByteTextReader)
};
TClass TByteTextReader::StaticClass() { return DefineClass<TByteTextReader, TWPTextReader>("TByteTextReader"); }

namespace {

using PlainTextTest = TModelTest;

TEST_F(PlainTextTest, ParagraphsLineEndsAndTheTerminatingZero)
{
  Load(text, "ab\r\ncd");
  EXPECT_EQ(PlainText(text), "ab|cd");
  // The length is given because the terminating zero is part of the result: 2 + 2 + 2 + 1 = 7
  // bytes. A bare literal would stop before it.
  EXPECT_EQ(Save(text), std::string("ab\r\ncd\0", 7));
  text.Header().StoreOptions.Include(soNoNULLChar);
  EXPECT_EQ(Save(text), "ab\r\ncd");
  // Options stay set between saves of the same text, so this one is taken back before the next
  // case expects the zero again.
  text.Header().StoreOptions.Exclude(soNoNULLChar);
  text.Header().StoreOptions.Include(soHardLineBreaks);
  EXPECT_EQ(Save(text), std::string("ab\r\ncd\r\n\0", 9));
}

TEST_F(PlainTextTest, EmptyTextIsOneZeroByte)
{
  EXPECT_EQ(Save(text), std::string(1, '\0'));
  EXPECT_EQ(Save(text, "AUTO"), std::string(1, '\0'));
}

TEST_F(PlainTextTest, ReadingCases)
{
  struct Case {
    std::string input;
    bool formFeed;
    std::string expected;
  };
  // A form feed is dropped unless the option is on. At the very start it opens no empty paragraph
  // before "y". A zero byte ends the text, and high bytes and a backslash come through unchanged.
  const Case cases[] = {
      {"a\r\nb", false, "a|b"},
      {"a\nb\rc", false, "a|b|c"},  // a lone LF ends a paragraph too
      {"x\fy", false, "xy"},
      {"x\fy", true, "x|y"},
      {"\fy", true, "y"},
      {std::string("ab\0cd", 5), false, "ab"},
      {"\xe4\xff\\", false, "\xe4\xff\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // A fresh text for each case keeps the form feed option of one from reaching the next.
    TWPRTFTextIo t(nullptr);
    if (c.formFeed)
      t.Header().LoadOptions.Include(loANSIFormfeedCode);
    Load(t, c.input);
    EXPECT_EQ(PlainText(t), c.expected);
    EXPECT_EQ(t.LastResult, ecOK);
    EXPECT_EQ(CheckModel(t), "");
  }
}

TEST_F(PlainTextTest, FormFeedStartsANewPageBothWays)
{
  text.Header().LoadOptions.Include(loANSIFormfeedCode);
  Load(text, "x\fy");
  ASSERT_NE(text.FirstPar()->Next, nullptr);
  EXPECT_TRUE(text.FirstPar()->Next->Prop.Contains(paprNewPage));
  // Without the store option the new page is saved as an ordinary paragraph end; with it, the form
  // feed follows the CR LF.
  EXPECT_EQ(Save(text), std::string("x\r\ny\0", 5));
  text.Header().StoreOptions.Include(soANSIFormfeedCode);
  EXPECT_EQ(Save(text), std::string("x\r\n\fy\0", 6));
}

TEST_F(PlainTextTest, ReadingStopsRightAfterTheZeroByte)
{
  TMemoryStream stream;
  stream.WriteString(std::string("ab\0cd", 5));
  stream.Seek(0, TSeekOrigin::soBeginning);
  text.TextLoadFormat = "ANSI";
  text.LoadFromStream(stream);
  // Two letters and the zero are consumed; "cd" stays in the stream for whoever reads on.
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(PlainText(text), "ab");
}

TEST_F(PlainTextTest, LongInputIsSpreadOverLines)
{
  const std::string line(70000, 'q');
  Load(text, line + "\r\nz");
  EXPECT_EQ(PlainText(text), line + "|z");
  // Two paragraphs need only two lines, so a third shows that the long one was split. The save
  // below must not turn that split into a line end.
  EXPECT_GT(text.GetLineCount(), 2);
  EXPECT_EQ(Save(text), line + "\r\nz" + std::string(1, '\0'));
}

TEST_F(PlainTextTest, RunsGiveTheSameLinesAsByteByByte)
{
  WPRegisterClass(TByteTextReader::StaticClass());
  std::string input;
  // Run lengths, line ends and trailing letters vary with different periods. For i = 11 this adds
  // 407 times 'l', a form feed, one 'z' and CR LF.
  for (int i = 0; i < 400; ++i) {
    input += std::string(static_cast<size_t>((i * 37) % 530), static_cast<char>('a' + i % 26));
    input += i % 7 == 0 ? "\n" : i % 11 == 0 ? "\f" : "";
    input += std::string(static_cast<size_t>(i % 5), 'z');
    input += "\r\n";
  }
  input += "tail";
  // Capacity is compared as well as length, so both readers must split and allocate their lines
  // alike, not just hold the same text.
  auto shape = [](TWPRTFText& t) {
    std::string out = testing_support::DumpRichText(t);
    for (TParagraph* p = t.FirstPar(); p; p = p->Next)
      for (TLine* l = p->FirstLine; l; l = l->Next)
        out += std::to_string(l->Length) + "/" + std::to_string(l->Capacity) + " ";
    return out;
  };
  for (bool formFeed : {false, true}) {
    TWPRTFTextIo runs(nullptr), bytes(nullptr);
    // Declared after the texts, so the checks are destroyed first, while the texts still exist.
    TCheckAtEnd checkRuns{runs}, checkBytes{bytes};
    if (formFeed) {
      runs.Header().LoadOptions.Include(loANSIFormfeedCode);
      bytes.Header().LoadOptions.Include(loANSIFormfeedCode);
    }
    Load(runs, input);
    Load(bytes, input, "TByteTextReader");
    EXPECT_EQ(shape(runs), shape(bytes));
    // The 400 CR LF pairs and the tail alone make 401 paragraphs, so two equally empty results
    // cannot pass.
    EXPECT_GT(runs.GetParCount(), 400);
  }
}

TEST_F(PlainTextTest, NextURLIsTheHiddenTargetOrTheVisibleText)
{
  Load(text, "xlinkurly");
  TLine* line = text.FirstPar()->FirstLine;
  // Positions 1 to 7 hold "linkurl" as one link, of which 5 to 7, "url", are hidden. The "x" and
  // "y" around it must stay out of the result.
  for (int i = 1; i <= 7; ++i) {
    line->Attrs[i].Style.Include(afsHyperLink);
    if (i >= 5)
      line->Attrs[i].Style.Include(afsHidden);
  }
  TWPTextWriter writer;
  writer.Text = &text;
  writer.CurrentLine = line;
  writer.CharPos = 1;
  AnsiString url;
  writer.ReadNextURL(url);
  EXPECT_EQ(url, "url");
  for (int i = 5; i <= 7; ++i)
    line->Attrs[i].Style.Exclude(afsHidden);
  // The same start position serves again: the first call left CurrentLine and CharPos where they
  // were.
  writer.ReadNextURL(url);
  EXPECT_EQ(url, "linkurl");
}

TEST_F(PlainTextTest, TableCellWithARightNeighbourEndsWithATab)
{
  TParagraph* par = text.FirstPar();
  text.CreateTableCWidth(par, 2, 1, nullptr, false);
  int i = 0;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    if (p->Prop.Contains(paprIsTable)) {
      text.SetStringAt(p, p->FirstLine, 0, 0, i++ == 0 ? "a" : "b");
    }
  const std::string saved = Save(text);
  EXPECT_NE(saved.find("a\tb"), std::string::npos) << saved;
}

TEST_F(PlainTextTest, FramingHelpers)
{
  AnsiString escaped;
  TWPTextWriter::StrToRTFStr("a b", escaped);
  EXPECT_EQ(escaped, "a\\'20b");
  // Braces and the backslash get a backslash, the control byte becomes a hex escape, 0xe4 passes
  // as it is, and a zero byte comes out as an escaped space. The earlier content of the result is
  // replaced.
  TWPTextWriter::StrToRTFStr(AnsiString("{\\}\x01\xe4", 5) + AnsiString(1, '\0'), escaped);
  EXPECT_EQ(escaped, "\\{\\\\\\}\\'01\xe4\\'20");
  char buffer[16];
  char* p = buffer;
  // Each helper moves p past what it wrote and adds no terminator, so the check builds its string
  // from the range buffer to p.
  TWPCustomTextWriter::IntToBuffer(p, 0);
  TWPCustomTextWriter::IntToBuffer(p, 999999);
  TWPCustomTextWriter::HexToBuffer(p, static_cast<char>(0xAB));
  EXPECT_EQ(std::string(buffer, p), "0999999ab");
  const char* q = "  \t42x";
  // Leading blanks and tabs are skipped and q stops at the first non-digit. With no digits there,
  // the next call returns the given default.
  EXPECT_EQ(TWPTextReader::ReadInteger(q, -1), 42);
  EXPECT_EQ(*q, 'x');
  EXPECT_EQ(TWPTextReader::ReadInteger(q, -1), -1);
}

TEST_F(PlainTextTest, WriterWithoutStartParagraphIsAWrongArgument)
{
  TWPTextWriter writer;
  TMemoryStream stream;
  writer.Text = &text;
  // FromPar is still unset, and the refusal must come before anything reaches the stream.
  EXPECT_EQ(writer.WriteText(&stream), ecWrongArgument);
  EXPECT_EQ(stream.Size(), 0);
}

// Counts the codes a writer is asked to write.
class TCodeWriter : public TWPTextWriter {
public:
  // Codes are recorded instead of written, so the stream receives only the characters. Returning
  // ecOK lets the walk go on.
  ecErrCode WriteCode(char code, int number, TTextObj*) override
  {
    Codes += std::to_string(code) + ":" + std::to_string(number) + " ";
    return ecOK;
  }
  std::string Codes;
};

TEST_F(PlainTextTest, CodeOpenedInASavedRangeIsClosedAtItsEnd)
{
  Load(text, "abc");
  TWPTextReader reader;
  reader.Text = &text;
  reader.Header = &text.Header();
  reader.CurrentPar = text.FirstPar();
  // Put a code start after "a" with MakeCode.
  TLine* line = text.FirstPar()->FirstLine;
  reader.CurrentLine = line;
  reader.LinePos = 1;
  reader.Attr = text.ActAttr;
  // "bc" is set aside and the line cut to "a", so that the code lands in between; the letters are
  // then typed back through the reader.
  const std::string rest(line->Chars + 1, line->Length - 1);
  line->Length = 1;
  line->Chars[1] = 0;
  int number = 0;
  reader.MakeCode(wpcoBookMark, 0, "m", "", true, false, true, number);
  for (char c : rest)
    reader.PrintAChar(c);
  EXPECT_GT(number, 0);
  // The code takes one character position of its own: a, code, b, c.
  EXPECT_EQ(text.FirstPar()->FirstLine->Length, 4);

  TCodeWriter writer;
  TMemoryStream stream;
  writer.Text = &text;
  writer.FromPar = text.FirstPar();
  writer.ToPar = text.FirstPar();
  writer.ToLine = text.FirstPar()->FirstLine;
  // The end position is exclusive: positions 0 to 2 cover a, the code and b, leaving "c" out.
  writer.ToPos = 3;
  ASSERT_EQ(writer.WriteText(&stream), ecOK);
  // The text holds only the start, so the second entry, with the same number, comes from the
  // writer closing it at the end of the range.
  EXPECT_EQ(writer.Codes, "2:" + std::to_string(number) + " 3:" + std::to_string(number) + " ");
  EXPECT_EQ(stream.Bytes(), "ab");
}

// A writer whose stream takes nothing: the short write is never success.
class TFullStream : public TMemoryStream {
public:
  int64_t Write(const void*, int64_t) override { return 0; }
};

TEST_F(PlainTextTest, ShortWriteEndsTheWalk)
{
  Load(text, "ab\r\ncd");
  TFullStream stream;
  text.TextSaveFormat = "ANSI";
  text.SaveToStream(stream);
  EXPECT_EQ(text.LastResult, ecEndOfFile);
}

}  // namespace
}  // namespace ampwise
