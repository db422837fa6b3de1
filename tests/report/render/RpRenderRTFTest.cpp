// TRvRenderRTF: tables, drawing objects, text boxes, pictures, the document and its file, and the
// document read back by a word processor when one is installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include "RenderFixtures.h"
#include "platform/core/SaveFile.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/FontTestSupport.h"
#include "platform/graphics/MetafileWriter.h"
#include "report/render/RpRenderRTF.h"

namespace ampwise {
namespace {

using test::ByteRecord;
using test::Floats;
using test::Int32Record;
using test::TSnapshotBuilder;

// Plays `snapshot` into an exporter writing to memory and returns the document.
std::string Render(const std::string& snapshot, const std::function<void(TRvRenderRTF&)>& setup = {})
{
  TRvRenderRTF render(nullptr);
  // The setup call comes before anything is played, so a selection or a picture format it chooses
  // holds for the whole rendering.
  if (setup)
    setup(render);
  TMemoryStream in;
  in.WriteString(snapshot);
  // Writing leaves the position at the end of the stream, so without this step the exporter would
  // start reading where there is nothing left.
  in.SetPosition(0);
  TMemoryStream out;
  render.SetOutputStream(&out);
  render.RenderStream(&in);
  return std::string(out.Bytes());
}

// The start of a document whose texts use one font, black letters and a white brush. The paper is
// given in twips, 1440 to the inch: 12240 is 8.5 inches and 15840 is 11 inches.
const char* const Head =
    "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0\\fprq0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;}"
    "\\paperw12240\\paperh15840\\landscape\\lytprtmet\\viewkind1";

// The drawing objects of a document (between the header and the closing paragraph mark).
std::string Body(const std::string& document)
{
  const size_t start = document.find("\\viewkind1");
  // A document without the expected start or end comes back whole behind a marker, so the caller's
  // comparison fails and its message shows what was written.
  if (start == std::string::npos || !document.ends_with("\\par}"))
    return "(no document) " + document;
  // "\viewkind1" has 10 characters and the closing "\par}" has 5. The length is therefore the size
  // less the start less 15, and the closing mark is not part of the result. Searches for a further
  // "\par" depend on that.
  return document.substr(start + 10, document.size() - start - 15);
}

// Writes the three records that choose a font. The height goes into the stream in inches, so 12
// points become 12 / 72, and the height record takes a second number, which is 0 here. The
// settings stay in force for later texts, also on the following pages.
void Font(TSnapshotBuilder& b, std::string_view name, int charset, double points)
{
  b.E().Byte(ndrFontName);
  b.Str(name);
  b.E().Byte(ndrFontCharset);
  b.E().Byte(static_cast<uint8_t>(charset));
  b.E().Byte(ndrFontHeight);
  b.E().Single(points / 72.0);
  b.E().Single(0);
}

// A text box over a rectangle in inches: no measuring involved.
void TextRectRecord(TSnapshotBuilder& b, std::string_view text, double left = 1, double top = 1)
{
  // The rectangle is 1 inch wide and half an inch high, so the box in the document is 1440 by 720
  // twips whatever the font measures. Tests that use it need no pinned fonts.
  Floats(b, ndrTextRect, {left, top, left + 1, top + 0.5, 0, 0});
  b.Str(text);
}

// A one-page stream: Arial 12 points of charset 0, a white brush, then `draw`.
std::string OnePage(const std::function<void(TSnapshotBuilder&)>& draw)
{
  // The font and the white brush are set before the caller draws, because the expected strings in
  // Head and NoFrame contain them. A caller that changes the brush has to expect another fill than
  // NoFrame's.
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  Font(b, "Arial", 0, 12);
  Int32Record(b, ndrBrushColor, 0xFFFFFF);
  draw(b);
  b.EndPage();
  return b.Bytes();
}

// How a text box ends: no visible frame, the fill colours of a white brush and pattern 0. The last
// brace closes the drawing object, so whatever a test appends after this string belongs to the
// next object or to the document.
const char* const NoFrame =
    "\\dplinehollow\\dplinecor0\\dplinecog0\\dplinecob0\\dplinew1\\dpfillfgcr255\\dpfillfgcg255\\dpfillfgcb255"
    "\\dpfillbgcr255\\dpfillbgcg255\\dpfillbgcb255\\dpfillpat0}";

// A two-page snapshot with texts in two fonts and three colours, a line, shapes and a page break.
std::string DocumentSnapshot()
{
  TSnapshotBuilder b;
  b.FileHeader(2);
  b.Page(1);
  Font(b, "Arial", 0, 12);
  Int32Record(b, ndrBrushColor, 0xFFFFFF);
  b.Left("a{b}", 1, 1);
  Font(b, "Courier New", 0, 10);
  ByteRecord(b, ndrFontBold, 1);
  ByteRecord(b, ndrFontItalic, 1);
  Int32Record(b, ndrFontColor, 0x0000FF);
  b.Text(ndrCenterText, "centre", 4, 2);
  ByteRecord(b, ndrFontSuperscript, 1);
  b.Text(ndrRightText, "right", 7, 3);
  // This line is drawn before the pen records below, so it shows the default pen, while the three
  // shapes after it show the dashed green one.
  Floats(b, ndrMoveTo, {1, 2});
  Floats(b, ndrLineTo, {2, 1});
  Int32Record(b, ndrPenColor, 0x00FF00);
  ByteRecord(b, ndrPenMode, pmCopy);
  ByteRecord(b, ndrPenStyle, psDash);
  Floats(b, ndrPenWidth, {2.0 / 72});
  ByteRecord(b, ndrBrushStyle, bsCross);
  Floats(b, ndrRectangle, {1, 4, 3, 5});
  // The corners are given from lower right to upper left. The exporter has to order them: the box
  // expected starts at 1 and 5.5 inches, which is 1440 and 7920 twips, with a positive size of
  // 2880 by 720.
  Floats(b, ndrEllipse, {3, 6, 1, 5.5});
  Floats(b, ndrRoundRect, {1, 7, 2, 8, 0.1, 0.1});
  b.EndPage();
  b.Page(2);
  // No font record precedes this text. It shows that a page takes over the state of the one before
  // it: bold, italic, superscript and red Courier New.
  b.Left("second", 1, 1);
  b.EndPage();
  return b.Bytes();
}

std::string ReadFile(const std::filesystem::path& path)
{
  // A file that cannot be opened reads as an empty string, so a missing file appears as a failed
  // comparison and not as an error of its own.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RenderRTF, DefaultsAndRegistration)
{
  TRvRenderRTF render(nullptr);
  EXPECT_EQ(render.DisplayName(), "Rich Text Format (RTF)");
  EXPECT_EQ(render.FileExtension(), "*.rtf");
  // The whole string is compared, so an entry of another exporter in the filter fails the test as
  // well.
  EXPECT_EQ(BuildRenderFilter(), "Rich Text Format (RTF)|*.rtf");
  TClass cls = render.ClassType();
  ASSERT_NE(cls->FindProperty("OnDecodeImage"), nullptr);
  // The two defaults are read by property name, and the values come back as the names of the
  // enumeration. Together they give the hexadecimal Windows metafile that the picture test expects
  // when it sets no options.
  EXPECT_EQ(GetEnumProp(&render, cls->FindProperty("ImageOutput")), "ioHigherQuality");
  EXPECT_EQ(GetEnumProp(&render, cls->FindProperty("ImageEncoding")), "ieHex");
}

TEST(RenderRTF, DocumentByteForByte)
{
  // Positions and sizes of the text boxes are computed from the measured width and height of the
  // text, so the numbers below hold just for the fonts the test was written with.
  AMPWISE_REQUIRE_PINNED_FONTS();
  const std::string box = "\r\n{\\*\\do\\dolock\\dobxpage\\dobypage\\dptxbx\\dptxbxmar0{\\dptxbxtext ";
  const std::string shape = "\r\n{\\*\\do\\dolock\\dobxpage\\dobypage";
  // The pen width of 2/72 inch is 40 twips.
  const std::string dashedGreen = "\\dplinedash\\dplinecor0\\dplinecog255\\dplinecob0\\dplinew40";
  // The fill of a white brush with the cross style, which is pattern 24. Both the foreground and
  // the background colour are the brush's colour.
  const std::string crossWhite =
      "\\dpfillfgcr255\\dpfillfgcg255\\dpfillfgcb255\\dpfillbgcr255\\dpfillbgcg255\\dpfillbgcb255\\dpfillpat24}";
  // Fonts and colours are numbered in the order in which the texts first use them: Arial 0 and
  // Courier New 1, then black 1, white 2 and red 3. The green of the pen has no entry in the
  // colour table, because drawing objects write their red, green and blue values directly.
  const std::string expected =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0\\fprq0 Arial;}{\\f1\\fcharset0\\fprq0 Courier New;}}"
      "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red255\\green0\\blue0;}"
      "\\paperw12240\\paperh15840\\landscape\\lytprtmet\\viewkind1" +
      // "a{b}" at (1, 1) in, 12 points: 21.3 points wide, from 5/6 in down to 1 + 1/24 in. Every
      // text box reaches one em (the font's size) further right, so that a word processor with
      // metrics of its own keeps the text on one line.
      box + "{\\f0\\fs24 \\f0\\fs24\\b0\\i0\\ul0\\strike0\\nosupersub\\cf1\\cb2 a\\{b\\}\\par}}" +
      "\\dpx1440\\dpy1200\\dpxsize680\\dpysize300" + NoFrame +
      // Six fixed-pitch letters of 6 points centred on 4 in; the bottom 146.5 points rounds to even.
      box + "{\\f1\\fs20 \\f1\\fs20\\b\\i\\ul0\\strike0\\nosupersub\\cf3\\cb2 centre\\par}}" +
      "\\dpx5400\\dpy2680\\dpxsize940\\dpysize240" + NoFrame +
      box + "{\\f1\\fs20 \\f1\\fs20\\b\\i\\ul0\\strike0\\super\\cf3\\cb2 right\\par}}" +
      // Superscript is measured as it is drawn, 1/1.667 of the height: five letters are 3 points wide.
      "\\dpx9720\\dpy4120\\dpxsize580\\dpysize240" + NoFrame +
      // The line from (1, 2) to (2, 1) in the default pen: one pixel is one point.
      shape + "\\dpline\\dpptx0\\dppty1440\\dpptx1440\\dppty0\\dpx1440\\dpy1440\\dpxsize1440\\dpysize1440" +
      "\\dplinesolid\\dplinecor0\\dplinecog0\\dplinecob0\\dplinew20}" +
      shape + "\\dprect\\dpx1440\\dpy5760\\dpxsize2880\\dpysize1440" + dashedGreen + crossWhite +
      shape + "\\dpellipse\\dpx1440\\dpy7920\\dpxsize2880\\dpysize720" + dashedGreen + crossWhite +
      shape + "\\dprect\\dproundr\\dpx1440\\dpy10080\\dpxsize1440\\dpysize1440" + dashedGreen + crossWhite +
      "\\page " +
      box + "{\\f1\\fs20 \\f1\\fs20\\b\\i\\ul0\\strike0\\super\\cf3\\cb2 second\\par}}" +
      "\\dpx1440\\dpy1240\\dpxsize640\\dpysize240" + NoFrame + "\\par}";
  EXPECT_EQ(Render(DocumentSnapshot()), expected);
}

TEST(RenderRTF, BlockTextIsOneBoxPerWord)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // Fixed-pitch 10 points: 1/12 inch a letter. "ab cd" over 2 inches from 1 inch: "ab" at 1 inch,
  // " cd" (the blank with the word) ending at 3 inches.
  const std::string body = Body(Render(OnePage([](TSnapshotBuilder& b) {
    Font(b, "Courier New", 0, 10);
    b.E().Byte(ndrBlockText);
    b.E().Single(1);
    b.Str("ab cd");
    b.E().Single(1);
    b.E().Single(2);
  })));
  // The blank before "ab" ends the control word in front of it and is not text. Two letters of 6
  // points start at 1 inch, or 1440 twips.
  const size_t first = body.find(" ab\\par}}\\dpx1440\\dpy1240\\dpxsize460\\dpysize240");
  // Two blanks: the first ends the control word, the second is the one that travels with the word.
  // Three characters of 6 points are 18 points, and the block ends at 3 inches, or 216 points, so
  // the box starts at 198 points, which is 3960 twips.
  const size_t second = body.find("  cd\\par}}\\dpx3960\\dpy1240\\dpxsize580\\dpysize240");
  EXPECT_NE(first, std::string::npos) << body;
  EXPECT_NE(second, std::string::npos) << body;
  EXPECT_LT(first, second);
  // The offset of 10 steps over "  cd\par}}", so the search begins behind this box's own paragraph
  // mark. The mark that closes the document was already cut off by Body.
  EXPECT_EQ(body.find("\\par", second + 10), std::string::npos) << "two boxes only";

  // A single word or amount is one box where the block starts, however wide the block.
  const std::string amount = Body(Render(OnePage([](TSnapshotBuilder& b) {
    Font(b, "Courier New", 0, 10);
    b.E().Byte(ndrBlockText);
    b.E().Single(1);
    b.Str("  534.00");
    b.E().Single(1);
    b.E().Single(2);
  })));
  // One blank ends the control word and two belong to the amount. Leading blanks do not split it
  // into words, so the box starts at the left edge of the block. The width is left open here.
  const size_t box = amount.find("   534.00\\par}}\\dpx1440\\dpy1240\\dpxsize");
  EXPECT_NE(box, std::string::npos) << amount;
  EXPECT_EQ(amount.find("\\par", box + 12), std::string::npos) << "one box only";
}

TEST(RenderRTF, TextFormattingAndEscapes)
{
  // Each case is a page to draw with the font table and the last text box it has to produce. The
  // boxes have a fixed size, so one tail with position and size fits all cases.
  struct Case {
    const char* name;
    std::function<void(TSnapshotBuilder&)> draw;
    std::string fontTable;  // the entries after "{\fonttbl"
    std::string text;       // from the character formatting to "\par"
  } cases[] = {
      {"escapes", [](TSnapshotBuilder& b) { TextRectRecord(b, "a\\b{c}d"); },
       "{\\f0\\fcharset0\\fprq0 Arial;}", "\\f0\\fs24\\b0\\i0\\ul0\\strike0\\nosupersub\\cf1\\cb2 a\\\\b\\{c\\}d"},
      {"underline, strike-out, subscript and a size between whole points",
       [](TSnapshotBuilder& b) {
         ByteRecord(b, ndrFontUnderline, 1);
         ByteRecord(b, ndrFontStrikeOut, 1);
         ByteRecord(b, ndrFontSubscript, 1);
         // The document counts font sizes in half points, so 10.5 points are written as \fs21
         // without rounding.
         Floats(b, ndrFontHeight, {10.5 / 72, 0});
         TextRectRecord(b, "x");
       },
       "{\\f0\\fcharset0\\fprq0 Arial;}", "\\f0\\fs21\\b0\\i0\\ul\\strike\\sub\\cf1\\cb2 x"},
      {"font names compared without case, charsets apart",
       [](TSnapshotBuilder& b) {
         TextRectRecord(b, "1");
         // The name differs from the first one just in case, so it shares entry 0, and the table
         // keeps the spelling met first.
         Font(b, "ARIAL", 0, 12);
         TextRectRecord(b, "2");
         // The same name with charset 238 needs an entry of its own, because the charset decides
         // how a reader takes the bytes of the text. The last text therefore refers to font 1.
         Font(b, "Arial", 238, 12);
         TextRectRecord(b, "3");
       },
       "{\\f0\\fcharset0\\fprq0 Arial;}{\\f1\\fcharset238\\fprq0 Arial;}",
       "\\f1\\fs24\\b0\\i0\\ul0\\strike0\\nosupersub\\cf1\\cb2 3"},
      {"a brace in a font name", [](TSnapshotBuilder& b) { Font(b, "A}B", 0, 12); TextRectRecord(b, "x"); },
       "{\\f0\\fcharset0\\fprq0 A\\}B;}",
       "\\f0\\fs24\\b0\\i0\\ul0\\strike0\\nosupersub\\cf1\\cb2 x"},
      {"single-byte charset keeps high bytes", [](TSnapshotBuilder& b) { Font(b, "Arial", 0, 12); TextRectRecord(b, "\xE4\xFC"); },
       "{\\f0\\fcharset0\\fprq0 Arial;}", "\\f0\\fs24\\b0\\i0\\ul0\\strike0\\nosupersub\\cf1\\cb2 \xE4\xFC"},
      // Shift-JIS: a Hiragana letter, a letter whose second byte is a backslash, a half-width
      // Katakana letter (one byte) and a brace.
      {"double-byte charset",
       [](TSnapshotBuilder& b) {
         // The name holds double-byte characters, so the table writes it byte by byte in
         // hexadecimal, including its plain letters and the blank. A name of ASCII letters in the
         // same charset is written as it is.
         Font(b, "\x82l\x82r Gothic", 128, 12);
         TextRectRecord(b, "\x82\xA0\x83\x5C\xB1{");
       },
       "{\\f0\\fcharset128\\fprq0 \\'82\\'6C\\'82\\'72\\'20\\'47\\'6F\\'74\\'68\\'69\\'63;}",
       "\\f0\\fs24\\b0\\i0\\ul0\\strike0\\nosupersub\\cf1\\cb2 \\uc2\\u12354\\'82\\'A0\\uc2\\u12477\\'83\\'5C\xB1\\{"},
      {"double-byte charset, ASCII only",
       [](TSnapshotBuilder& b) {
         Font(b, "Gothic", 128, 12);
         TextRectRecord(b, "a{");
       },
       "{\\f0\\fcharset128\\fprq0 Gothic;}",
       "\\f0\\fs24\\b0\\i0\\ul0\\strike0\\nosupersub\\cf1\\cb2 a\\{"},
      {"a lead byte at the end stays a byte",
       [](TSnapshotBuilder& b) {
         Font(b, "Gothic", 128, 12);
         // 82 announces a second byte that is not there. It has to be written alone, without
         // reading past the end of the text or making up a character.
         TextRectRecord(b, "a\x82");
       },
       "{\\f0\\fcharset128\\fprq0 Gothic;}",
       "\\f0\\fs24\\b0\\i0\\ul0\\strike0\\nosupersub\\cf1\\cb2 a\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string document = Render(OnePage(c.draw));
    // The closing brace is part of the search, so a surplus font after the expected entries fails
    // the case.
    EXPECT_NE(document.find("{\\fonttbl" + c.fontTable + "}"), std::string::npos) << document;
    // Cases with several texts put them in the same place. Searching from the end picks the last
    // one, whose formatting shows the effect of the records before it.
    const std::string last = document.substr(document.rfind("{\\dptxbxtext {"));
    EXPECT_NE(last.find(" " + c.text + "\\par}}\\dpx1440\\dpy1440\\dpxsize1440\\dpysize720" + NoFrame), std::string::npos)
        << last;
  }
}

TEST(RenderRTF, FontTableNamesTheResolvedCharset)
{
  // A font record that leaves the charset at its default: readers map no code page to set 1, and
  // would show boxes for the accented letters.
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  // Just the name is set, without the Font helper, because that would also write a charset and
  // hide the default under test.
  b.E().Byte(ndrFontName);
  b.Str("Arial");
  // The last letter of the word is written as \x65, because a plain "e" right after \xDF would be
  // read as a further hexadecimal digit of that escape.
  b.Left("Gr\xFC\xDF\x65 \x80 \xA9", 1, 1);
  b.EndPage();
  const std::string document = Render(b.Bytes());
  EXPECT_NE(document.find("{\\fonttbl{\\f0\\fcharset0\\fprq0 Arial;}}"), std::string::npos) << document;
  EXPECT_NE(document.find(" Gr\xFC\xDF\x65 \x80 \xA9\\par}}"), std::string::npos);
}

TEST(RenderRTF, LineWidthIsThePenWidth)
{
  struct Case {
    double Inches;  // record 74
    // The width expected in twips, 1440 times the inches: half a point gives 10, three points give
    // 60 and 0.05 inch gives 72.
    const char* Width;
  } cases[] = {{0.5 / 72, "\\dplinew10"}, {3.0 / 72, "\\dplinew60"}, {0.05, "\\dplinew72"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Width);
    const std::string body = Body(Render(OnePage([&](TSnapshotBuilder& b) {
      Floats(b, ndrPenWidth, {c.Inches});
      Floats(b, ndrMoveTo, {1, 1});
      Floats(b, ndrLineTo, {2, 1});
      Floats(b, ndrRectangle, {1, 2, 2, 3});
    })));
    // 20 twips, one point, is the width of the default pen. Finding it would mean that the line or
    // the rectangle did not take the width from the record.
    EXPECT_EQ(body.find("\\dplinew20"), std::string::npos) << body;
    const size_t first = body.find(c.Width);
    ASSERT_NE(first, std::string::npos) << body;
    EXPECT_NE(body.find(c.Width, first + 1), std::string::npos) << "the rectangle's frame too";
  }
}

TEST(RenderRTF, DocumentEndsWithAParagraphMark)
{
  // Without one, a reader lays the last page over the one before it.
  const std::string document = Render(test::PagedStream(3));
  EXPECT_TRUE(document.ends_with("\\par}")) << document.substr(document.size() - 40);
}

// The tables are filled when a text is written, not when a font or brush record is read: a page
// that holds just those records leaves both empty. Numbers start at 1, because the table begins
// with an empty entry for the reader's default colour.
TEST(RenderRTF, ColourTable)
{
  // Black text on a white brush: black is colour 1, white colour 2; a system colour counts as black.
  EXPECT_EQ(Render(OnePage([](TSnapshotBuilder& b) { TextRectRecord(b, "x"); })).substr(0, std::string(Head).size()),
            Head);
  const std::string document = Render(OnePage([](TSnapshotBuilder& b) {
    Int32Record(b, ndrFontColor, static_cast<int32_t>(0x80000008));
    TextRectRecord(b, "x");
    // Colours in the stream have red in the lowest byte, so 0x123456 is red 0x56, green 0x34 and
    // blue 0x12, which are 86, 52 and 18 in the table.
    Int32Record(b, ndrFontColor, 0x123456);
    // Letters and brushes share one table, so the black brush finds the entry made for the first
    // text and is written as \cb1.
    Int32Record(b, ndrBrushColor, 0x000000);
    TextRectRecord(b, "y");
  }));
  EXPECT_NE(document.find("{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red86\\green52\\blue18;}"),
            std::string::npos);
  EXPECT_NE(document.find("\\cf1\\cb2 x"), std::string::npos);
  EXPECT_NE(document.find("\\cf3\\cb1 y"), std::string::npos);
  // An empty document has empty tables.
  EXPECT_NE(Render(OnePage([](TSnapshotBuilder&) {})).find("{\\fonttbl}{\\colortbl}"), std::string::npos);
}

TEST(RenderRTF, LinesAndPenAndBrushStyles)
{
  // The box is the rectangle around the line, in twips on the page, and the two points are
  // relative to its corner. A sloping line starts at its left end whichever way it was drawn, so
  // the rows with exchanged ends expect the same object. A vertical line gets a box of width 0.
  struct Line {
    double x1, y1, x2, y2;
    const char* points;
    const char* box;
  } lines[] = {
      {1, 2, 2, 1, "\\dpptx0\\dppty1440\\dpptx1440\\dppty0", "\\dpx1440\\dpy1440\\dpxsize1440\\dpysize1440"},
      {2, 1, 1, 2, "\\dpptx0\\dppty1440\\dpptx1440\\dppty0", "\\dpx1440\\dpy1440\\dpxsize1440\\dpysize1440"},
      {1, 1, 3, 2, "\\dpptx0\\dppty0\\dpptx2880\\dppty1440", "\\dpx1440\\dpy1440\\dpxsize2880\\dpysize1440"},
      {3, 2, 1, 1, "\\dpptx0\\dppty0\\dpptx2880\\dppty1440", "\\dpx1440\\dpy1440\\dpxsize2880\\dpysize1440"},
      {1, 1, 1, 1.5, "\\dpptx0\\dppty720\\dpptx0\\dppty0", "\\dpx1440\\dpy1440\\dpxsize0\\dpysize720"},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(std::string(l.points) + l.box);
    const std::string body = Body(Render(OnePage([&](TSnapshotBuilder& b) {
      Floats(b, ndrMoveTo, {l.x1, l.y1});
      Floats(b, ndrLineTo, {l.x2, l.y2});
    })));
    EXPECT_EQ(body, std::string("\r\n{\\*\\do\\dolock\\dobxpage\\dobypage\\dpline") + l.points + l.box +
                        "\\dplinesolid\\dplinecor0\\dplinecog0\\dplinecob0\\dplinew20}");
  }
  // Consecutive lines start where the last one ended.
  const std::string body = Body(Render(OnePage([](TSnapshotBuilder& b) {
    Floats(b, ndrMoveTo, {1, 1});
    Floats(b, ndrLineTo, {2, 1});
    // There is no move before this line. It has to start at (2, 1), where the last one ended,
    // which gives a box at 2880 and 1440 twips, 0 wide and 2880 high.
    Floats(b, ndrLineTo, {2, 3});
  })));
  EXPECT_NE(body.find("\\dpx2880\\dpy1440\\dpxsize0\\dpysize2880"), std::string::npos) << body;

  // The entries follow the order of the pen styles, since the loop uses the style as the index.
  // The last one is empty: that style writes no line style word at all.
  const char* pens[] = {"\\dplinesolid", "\\dplinedash", "\\dplinedot", "\\dplinedado", "\\dplinedadodo", "\\dplinehollow", ""};
  for (int style = psSolid; style <= psInsideFrame; ++style) {
    SCOPED_TRACE(style);
    const std::string shape = Body(Render(OnePage([&](TSnapshotBuilder& b) {
      ByteRecord(b, ndrPenStyle, static_cast<uint8_t>(style));
      Floats(b, ndrRectangle, {1, 1, 2, 2});
    })));
    // The end of the size and the start of the colour enclose the style word, so a word written
    // where the table expects none is noticed too.
    EXPECT_NE(shape.find(std::string("\\dpysize1440") + pens[style] + "\\dplinecor0"), std::string::npos) << shape;
  }
  // Also indexed by the style's number. A solid brush is pattern 1, the style after it is 0, and
  // the hatched ones run from 20 to 25.
  const char* patterns[] = {"1", "0", "20", "21", "22", "23", "24", "25"};
  for (int style = bsSolid; style <= bsDiagCross; ++style) {
    SCOPED_TRACE(style);
    const std::string shape = Body(Render(OnePage([&](TSnapshotBuilder& b) {
      // Three different bytes reveal exchanged colour parts: red is 0x11, or 17, green is 0x22, or
      // 34, and blue is 0x33, or 51.
      Int32Record(b, ndrBrushColor, 0x332211);
      ByteRecord(b, ndrBrushStyle, static_cast<uint8_t>(style));
      Floats(b, ndrEllipse, {1, 1, 2, 2});
    })));
    EXPECT_NE(shape.find(std::string("\\dpfillbgcr17\\dpfillbgcg34\\dpfillbgcb51\\dpfillpat") + patterns[style] + "}"),
              std::string::npos)
        << shape;
  }
}

TEST(RenderRTF, PageBreaksBetweenThePagesWritten)
{
  const std::string stream = test::PagedStream(3);
  // Counts the page breaks. The backslash and the blank belong to the search, so the \dobxpage and
  // \dobypage of the drawing objects are not counted.
  auto breaks = [](const std::string& document) {
    size_t n = 0;
    for (size_t at = document.find("\\page "); at != std::string::npos; at = document.find("\\page ", at + 1))
      ++n;
    return n;
  };
  const std::string all = Render(stream);
  EXPECT_EQ(breaks(all), 2u);
  EXPECT_LT(all.find("page 1"), all.find("\\page "));
  // A document of pages 2 and 3 starts with page 2, not with an empty page.
  const std::string some = Render(stream, [](TRvRenderRTF& r) { r.Selection = "2-3"; });
  EXPECT_EQ(breaks(some), 1u);
  // The first thing after the header is the line break that opens a drawing object. A \page here
  // would put an empty page in front of page 2.
  EXPECT_EQ(Body(some).substr(0, 2), "\r\n");
  EXPECT_LT(some.find("page 2"), some.find("\\page "));
}

// ---- Pictures -------------------------------------------------------------------------------------

std::string RedBitmapBytes(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(255, 0, 0));
  TBitmap bitmap;
  bitmap.SetImage(image);
  return bitmap.SaveToBytes();
}

// Appends a picture as records carry it: a byte for its kind, the number of bytes as 32 bits, then
// the bytes themselves. The count has to agree with the data, because the next operand is read
// right behind it.
void GraphicOperand(TSnapshotBuilder& b, uint8_t kind, const std::string& bytes)
{
  b.E().Byte(kind);
  b.E().Int32(static_cast<int32_t>(bytes.size()));
  b.E().Raw(bytes);
}

// What a picture object holds: its control words and its data.
struct TPicture {
  std::string Words;  // from "{\pict " to the data
  std::string Data;
  std::string After;  // from the end of the data
};

// Takes the first picture of the document apart. The caller says which encoding to expect, and
// without a picture the three strings stay empty, so the comparisons that follow fail.
TPicture ParsePicture(const std::string& document, bool hex)
{
  TPicture p;
  const size_t start = document.find("{\\pict ");
  if (start == std::string::npos)
    return p;
  if (hex) {
    // "{\pict " has 7 characters and ends in a blank itself. The search starts behind it to find
    // the blank that separates the control words from the data.
    const size_t blank = document.find(' ', start + 7);
    p.Words = document.substr(start, blank - start);
    size_t i = blank + 1;
    for (; i + 1 < document.size() && std::isxdigit(static_cast<unsigned char>(document[i])); ) {
      p.Data += static_cast<char>(std::stoi(document.substr(i, 2), nullptr, 16));
      i += 2;
      // Line breaks within the data are skipped just when another digit follows, so a break after
      // the last byte would stay in After and be compared there.
      if (document.compare(i, 2, "\r\n") == 0 && std::isxdigit(static_cast<unsigned char>(document[i + 2])))
        i += 2;
    }
    p.After = document.substr(i);
  } else {
    const size_t bin = document.find("\\bin", start);
    p.Words = document.substr(start, bin - start);
    const size_t blank = document.find(' ', bin);
    // Binary data may hold braces, backslashes and blanks. Its end can therefore be found just
    // from the count written after \bin, not by searching for a closing brace.
    const size_t count = std::stoul(document.substr(bin + 4, blank - bin - 4));
    p.Data = document.substr(blank + 1, count);
    p.After = document.substr(blank + 1 + count);
  }
  return p;
}

// The colour in the middle of `metafile` drawn on a white 40 x 20 bitmap.
QRgb PlayedColour(const std::string& metafile)
{
  TMetafile picture;
  picture.LoadFromBytes(metafile);
  TBitmap target;
  target.SetSize(40, 20);
  picture.Draw(target.Canvas(), TRect{0, 0, 40, 20});
  target.Canvas().Release();
  // The mask removes the alpha byte. Qt keeps red in the high part, so red is 0xFF0000 here, while
  // the stream writes it as 0x0000FF. A metafile that draws nothing leaves the white of the bitmap
  // and gives 0xFFFFFF.
  return target.Image().pixel(20, 10) & 0xFFFFFF;
}

TEST(RenderRTF, Pictures)
{
  const std::string bitmap = RedBitmapBytes(3, 2);
  // The rectangle runs from (1, 2) to (3, 3) inches, so the object is expected at 1440 and 2880
  // twips and measures 2880 by 1440. The bitmap's own 3 by 2 pixels do not affect the size.
  auto bitmapRect = [&](TSnapshotBuilder& b) {
    b.E().Byte(ndrPrintBitmapRect);
    GraphicOperand(b, gkBitmap, bitmap);
    for (double v : {1.0, 2.0, 3.0, 3.0})
      b.E().Single(v);
  };
  const std::string header =
      "\r\n\r\n{\\*\\do\\dobxpage\\dobypage\\dptxbx\\dptxlrtb\r\n{\\dptxbxtext\\pard\\plain \\ql "
      "\\li0\\ri0\\widctlpar\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0 "
      "\\fs24\\lang1033\\langfe1033\\cgrid\\langnp1033\\langfenp1033{\r\n";
  // 2 x 1 inches: a metafile of 204 x 109 units at 96 per inch; the goal is the box in twips.
  const std::string size = "\\picw5398\\pich2884\\picwgoal2880\\pichgoal1440";
  const std::string after = "}\\par}}\r\n\\dpx1440\\dpy2880\\dpxsize2880\\dpysize1440" + std::string(NoFrame) + "\\par}";

  {
    SCOPED_TRACE("Windows metafile, hexadecimal");
    const std::string document = Render(OnePage(bitmapRect));
    EXPECT_EQ(Body(document).substr(0, header.size()), header);
    const TPicture p = ParsePicture(document, true);
    EXPECT_EQ(p.Words, "{\\pict \\wmetafile8" + size);
    EXPECT_EQ(p.After, after);
    // Without its placeable header: the metafile header, window origin and extent (109 down, 204
    // across), the picture, the end.
    ASSERT_GT(p.Data.size(), 40u);
    // The lengths are passed because the bytes contain zeros, at which a plain literal would end.
    // They read: type 1, a header of 9 words, version 0x0300.
    EXPECT_EQ(p.Data.substr(0, 6), std::string("\1\0\x9\0\0\3", 6));
    // The header takes 18 bytes and the window origin record 10, so the extent record starts at
    // 28. It is 5 words long with function 0x020C, and gives the height before the width: 0x6D is
    // 109 and 0xCC is 204.
    EXPECT_EQ(p.Data.substr(18 + 10, 10), std::string("\5\0\0\0\x0C\x02\x6D\0\xCC\0", 10));
    EXPECT_EQ(p.Data.substr(p.Data.size() - 6), std::string("\3\0\0\0\0\0", 6));
    EXPECT_EQ(PlayedColour(p.Data), 0xFF0000u);
    // Lines of 32 bytes.
    const size_t data = document.find("\\pichgoal1440 ") + 14;
    EXPECT_EQ(document.substr(data + 64, 2), "\r\n");
    EXPECT_EQ(document.substr(data + 66 + 64, 2), "\r\n");
  }
  {
    SCOPED_TRACE("enhanced metafile, binary");
    const std::string document = Render(OnePage(bitmapRect), [](TRvRenderRTF& r) {
      r.ImageOutput = ioSmallerSize;
      r.ImageEncoding = ieBinary;
    });
    const TPicture p = ParsePicture(document, false);
    EXPECT_EQ(p.Words, "{\\pict \\emfblip" + size);
    EXPECT_EQ(p.After, after);
    TMetafile metafile;
    metafile.LoadFromBytes(p.Data);
    EXPECT_TRUE(metafile.Enhanced());
    EXPECT_EQ(metafile.Width(), 204);
    EXPECT_EQ(metafile.Height(), 109);
    EXPECT_EQ(PlayedColour(p.Data), 0xFF0000u);
  }
  {
    SCOPED_TRACE("stretched graphic, rectangle in points");
    // The same picture and corners under another record have to give the same object, which is why
    // the size and the tail of the cases above are used again.
    const std::string document = Render(OnePage([&](TSnapshotBuilder& b) {
      b.E().Byte(ndrStretchDraw);
      GraphicOperand(b, gkBitmap, bitmap);
      for (double v : {1.0, 2.0, 3.0, 3.0})
        b.E().Single(v);
    }));
    const TPicture p = ParsePicture(document, true);
    EXPECT_EQ(p.Words, "{\\pict \\wmetafile8" + size);
    EXPECT_EQ(p.After, after);
  }
}

TEST(RenderRTF, PicturesOfOtherKindsAndSizes)
{
  // A metafile in the snapshot is drawn into the exported metafile at its own size. 1 x 0.5 inches
  // give 102 x 54 units (54.5 rounds to even).
  TBitmap red;
  red.LoadFromBytes(RedBitmapBytes(4, 4));
  // The inner metafile measures 30 by 20 and does not match the rectangle of the record, so the
  // exporter has to stretch it to fill the picture.
  const TRecordedMetafile inner = RecordStretchedMetafile(red, 30, 20, TMetafileKind::Enhanced);
  const std::string document = Render(OnePage([&](TSnapshotBuilder& b) {
    b.E().Byte(ndrStretchDraw);
    GraphicOperand(b, gkMetafile, inner.Bytes);
    for (double v : {1.0, 1.0, 2.0, 1.5})
      b.E().Single(v);
  }));
  const TPicture p = ParsePicture(document, true);
  EXPECT_EQ(p.Words, "{\\pict \\wmetafile8\\picw2699\\pich1429\\picwgoal1440\\pichgoal720");
  EXPECT_EQ(PlayedColour(p.Data), 0xFF0000u);

  // A picture wider than a metafile can hold (32767 units) fails the export with a clear error.
  const std::string wide = OnePage([](TSnapshotBuilder& b) {
    // An inch takes 102 units in the exported metafile, as the sizes above show, so 400 inches
    // need 40800 and exceed the limit of 32767.
    b.E().Byte(ndrPrintBitmapRect);
    GraphicOperand(b, gkBitmap, RedBitmapBytes(1, 1));
    for (double v : {0.0, 0.0, 400.0, 1.0})
      b.E().Single(v);
  });
  EXPECT_THROW(Render(wide), EInvalidGraphic);
}

TEST(RenderRTF, DamagedStreamsFailCleanly)
{
  // Every cut of a stream with texts, shapes and a picture, and every byte of it changed, either
  // renders or raises one of the program's exceptions.
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  Font(b, "Gothic", 128, 12);
  b.Left("\x82\xA0 {x}", 1, 1);
  b.E().Byte(ndrBlockText);
  b.E().Single(2);
  b.Str("one two");
  b.E().Single(1);
  b.E().Single(3);
  Floats(b, ndrLineTo, {2, 2});
  Floats(b, ndrRoundRect, {1, 1, 2, 2, 0.1, 0.1});
  b.E().Byte(ndrPrintBitmapRect);
  GraphicOperand(b, gkBitmap, RedBitmapBytes(2, 2));
  for (double v : {1.0, 1.0, 2.0, 2.0})
    b.E().Single(v);
  b.EndPage();
  const std::string stream = b.Bytes();
  // The undamaged stream has to render first. Otherwise the loops below could pass with a stream
  // that fails at its first record.
  ASSERT_NE(Render(stream).find("\\uc2\\u12354\\'82\\'A0 \\{x\\}"), std::string::npos);
  // Just the program's own exceptions are accepted. Another kind of exception leaves this function
  // and fails the test, and a crash ends it.
  auto play = [](const std::string& bytes) {
    try {
      Render(bytes);
    } catch (const Exception&) {
    }
  };
  for (size_t cut = 0; cut < stream.size(); ++cut)
    play(stream.substr(0, cut));
  // Together the two loops render about four times as often as the stream has bytes, which is why
  // the stream is short and its bitmap is 2 by 2 pixels.
  for (size_t at = 0; at < stream.size(); ++at)
    for (char value : {'\x00', '\x7F', '\xFF'}) {
      std::string changed = stream;
      changed[at] = value;
      play(changed);
    }
  // A position that is not a number fails instead of being written.
  EXPECT_THROW(Render(OnePage([](TSnapshotBuilder& b) { b.Left("x", std::nan(""), 1); })), EInvalidOp);
}

// ---- Files ----------------------------------------------------------------------------------------

class RenderRTFFile : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The process number keeps test programs that run at the same time out of each other's
    // directory.
    FDir = std::filesystem::temp_directory_path() / ("rtf_export_" + std::to_string(::getpid()));
    // The subdirectory has a dot in its name, so that an exporter looking for an extension in the
    // whole path would take "a.b/out" for a name that has one. It also counts as one of the
    // entries in the test of failed writes.
    std::filesystem::create_directories(FDir / "a.b");
    FSnapshot.WriteString(DocumentSnapshot());
    FSnapshot.SetPosition(0);
  }
  void TearDown() override
  {
    // The hook is set through a free function and not on an exporter, so it could outlast a test
    // that ends early and make later files fail. It is cleared before the directory goes.
    SetSaveFaultHook({});
    std::filesystem::remove_all(FDir);
  }
  std::filesystem::path FDir;
  TMemoryStream FSnapshot;
};

TEST_F(RenderRTFFile, FileNames)
{
  const std::string expected = Render(DocumentSnapshot());
  struct Case {
    const char* given;
    const char* written;
  } cases[] = {{"out", "out.rtf"}, {"named.doc", "named.doc"}, {"a.b/out", "a.b/out.rtf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    TRvRenderRTF render(nullptr);
    // The cases share one snapshot, and each rendering reads it to the end, so it has to be
    // rewound each time.
    FSnapshot.SetPosition(0);
    render.RenderToFile(&FSnapshot, (FDir / c.given).string());
    // The exporter stores the completed name, so a caller can learn from it where the document
    // went after giving a name without an extension.
    EXPECT_EQ(render.OutputFileName, (FDir / c.written).string());
    EXPECT_EQ(ReadFile(FDir / c.written), expected);
    // Writing to a file leaves no output stream set on the exporter. If one stayed behind, a later
    // rendering would go there instead of to the file named by OutputFileName.
    EXPECT_EQ(render.OutputStream(), nullptr);
  }
  // Without an output stream the document goes to the file named by OutputFileName.
  TRvRenderRTF render(nullptr);
  render.OutputFileName = (FDir / "by-name.rtf").string();
  FSnapshot.SetPosition(0);
  render.RenderStream(&FSnapshot);
  EXPECT_EQ(ReadFile(FDir / "by-name.rtf"), expected);
}

TEST_F(RenderRTFFile, FailedWriteKeepsTheOldFile)
{
  const auto path = FDir / "out.rtf";
  {
    std::ofstream old(path, std::ios::binary);
    old << "old contents";
  }
  // Counts files and directories below the test's directory. Two are expected, "a.b" and the old
  // "out.rtf", so a temporary file left in either place makes three.
  auto files = [this] {
    return std::distance(std::filesystem::recursive_directory_iterator(FDir), std::filesystem::recursive_directory_iterator());
  };
  // The hook is asked at the steps of saving and returns an error number to make a step fail or 0
  // to let it pass. Here just the writing fails, as on a full disk.
  SetSaveFaultHook([](TSaveStep step) { return step == TSaveStep::Write ? 28 : 0; });  // ENOSPC
  TRvRenderRTF render(nullptr);
  // The name gets its extension first, so this rendering aims at the "out.rtf" that already
  // exists.
  EXPECT_THROW(render.RenderToFile(&FSnapshot, (FDir / "out").string()), EStreamError);
  SetSaveFaultHook({});
  EXPECT_EQ(ReadFile(path), "old contents");
  EXPECT_EQ(files(), 2) << "no temporary file is left";

  // A damaged snapshot writes nothing either, and the exporter works again afterwards.
  TMemoryStream damaged;
  // The first 150 bytes break off before the snapshot ends, so the exporter meets the end of its
  // input in the middle of the work.
  damaged.WriteString(DocumentSnapshot().substr(0, 150));
  damaged.SetPosition(0);
  EXPECT_THROW(render.RenderToFile(&damaged, path.string()), EReadError);
  EXPECT_EQ(ReadFile(path), "old contents");
  EXPECT_EQ(files(), 2);
  // The rendering that failed on writing has already read from this stream, so it has to be
  // rewound before the same exporter uses it again.
  FSnapshot.SetPosition(0);
  render.RenderToFile(&FSnapshot, path.string());
  EXPECT_EQ(ReadFile(path), Render(DocumentSnapshot()));
}

TEST_F(RenderRTFFile, MemoryStreamsReceiveTheDocumentAsAFileDoes)
{
  // A document of some megabytes in three fonts and colours: in a memory stream, from its start or
  // after the bytes it holds or over them from a position inside, it is the file's document byte
  // for byte; a rendering that fails leaves the stream as it was.
  TSnapshotBuilder b;
  // 300 pages of 24 texts are 7200 text boxes. At some 300 bytes of control words each they exceed
  // the 2 megabytes checked below.
  constexpr int Pages = 300;
  b.FileHeader(Pages);
  for (int page = 1; page <= Pages; ++page) {
    b.Page(page);
    Int32Record(b, ndrBrushColor, 0xFFFFFF);
    for (int row = 0; row < 24; ++row) {
      // "Arial" and "ARIAL" are one font to the exporter, so the three names and the sizes of 9,
      // 10 and 11 points vary the formatting of neighbouring rows while the font table keeps two
      // entries.
      Font(b, row % 3 == 0 ? "Arial" : row % 3 == 1 ? "Courier New" : "ARIAL", 0, 9 + row % 3);
      Int32Record(b, ndrFontColor, row % 2 == 0 ? 0x0000FF : 0x000000);
      b.Left("line " + std::to_string(row) + " of page " + std::to_string(page) + " {x}", 1, 1 + row * 0.4);
    }
    Floats(b, ndrMoveTo, {1, 1});
    Floats(b, ndrLineTo, {7, 1});
    b.EndPage();
  }
  const std::string snapshot = b.Bytes();
  TMemoryStream in;
  in.WriteString(snapshot);
  in.SetPosition(0);
  TRvRenderRTF render(nullptr);
  render.RenderToFile(&in, (FDir / "big.rtf").string());
  const std::string document = ReadFile(FDir / "big.rtf");
  ASSERT_GT(document.size(), size_t(2) << 20);
  ASSERT_EQ(document.rfind("{\\rtf1", 0), 0u);

  struct Case {
    const char* held;
    int64_t position;
    std::string expected;
  } cases[] = {{"", 0, document}, {"prefix", 6, "prefix" + document}, {"prefix", 2, "pr" + document}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " at " + std::to_string(c.position));
    TMemoryStream out;
    out.WriteString(c.held);
    out.SetPosition(c.position);
    render.SetOutputStream(&out);
    in.SetPosition(0);
    render.RenderStream(&in);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two documents of several
    // megabytes; the size is reported instead.
    EXPECT_TRUE(out.Bytes() == c.expected) << out.Size() << " bytes";
    EXPECT_EQ(out.Position(), out.Size());
  }

  TMemoryStream damaged;
  // Two thirds of the snapshot hold many complete pages, so the error comes after much of the
  // document has been produced. The output stream must still show none of it.
  damaged.WriteString(snapshot.substr(0, snapshot.size() * 2 / 3));
  for (int64_t position : {6, 2}) {
    TMemoryStream out;
    out.WriteString("prefix");
    out.SetPosition(position);
    render.SetOutputStream(&out);
    damaged.SetPosition(0);
    EXPECT_THROW(render.RenderStream(&damaged), EReadError);
    EXPECT_EQ(out.Bytes(), "prefix");
    // The position counts as well as the contents: a caller that tries again after the error
    // writes to the same place.
    EXPECT_EQ(out.Position(), position);
  }
}

// ---- A word processor reads the document ----------------------------------------------------------

TEST_F(RenderRTFFile, WordProcessorReadsTheDocument)
{
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  Font(b, "Arial", 0, 12);
  Int32Record(b, ndrBrushColor, 0xFFFFFF);
  b.Left("Total {net}", 1, 1);
  Int32Record(b, ndrFontColor, 0x0000FF);
  b.Left("red", 1, 2);
  // The charset and the font change but the colour does not, so these double-byte characters are
  // red too.
  Font(b, "Gothic", 128, 12);
  b.Left("\x82\xA0\x83\x5C", 4, 4);
  Floats(b, ndrMoveTo, {1, 3});
  Floats(b, ndrLineTo, {2, 2.5});
  Floats(b, ndrRectangle, {1, 4, 3, 5});
  b.E().Byte(ndrPrintBitmapRect);
  GraphicOperand(b, gkBitmap, RedBitmapBytes(3, 2));
  for (double v : {4.0, 1.0, 6.0, 2.0})
    b.E().Single(v);
  b.EndPage();
  TMemoryStream in;
  in.WriteString(b.Bytes());
  in.SetPosition(0);
  TRvRenderRTF render(nullptr);
  // The name has no extension, so the document is written to "doc.rtf", the name that is handed to
  // the converter below.
  render.RenderToFile(&in, (FDir / "doc").string());

  const std::string command = std::string(AMPWISE_SOURCE_DIR) + "/tests/tools/office-convert.sh soffice fodt '" +
                              FDir.string() + "' '" + (FDir / "doc.rtf").string() + "'";
  const int status = std::system(command.c_str());
  // The result of system() is a wait status, not the exit code, so it has to be unpacked before
  // the comparison. The script's exit code 77 stands for a missing word processor and skips the
  // test instead of failing it.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "LibreOffice is not installed; the document was checked byte by byte only";
  ASSERT_EQ(status, 0);
  const std::string xml = ReadFile(FDir / "doc.fodt");
  ASSERT_FALSE(xml.empty());
  const std::string body = xml.substr(xml.find("<office:body>"));
  EXPECT_NE(body.find(">Total {net}<"), std::string::npos) << body;
  EXPECT_NE(body.find(">red<"), std::string::npos);
  EXPECT_NE(body.find(">\u3042\u30BD<"), std::string::npos) << "double-byte characters by their units";
  // The search covers the whole file, because the colours are in the styles and those stand
  // outside the body. Red is the third colour used, after black and white, and so the end of the
  // table.
  EXPECT_NE(xml.find("fo:color=\"#ff0000\""), std::string::npos) << "the last colour of the table is read";
  EXPECT_NE(body.find("svg:x1=\"1in\" svg:y1=\"3in\" svg:x2=\"2in\" svg:y2=\"2.5in\""), std::string::npos) << body;
  const size_t rect = body.find("<draw:rect ");
  ASSERT_NE(rect, std::string::npos) << body;
  // The text is cut at the end of the tag, so the position compared next belongs to the rectangle
  // and not to an object after it.
  const std::string rectangle = body.substr(rect, body.find('>', rect) - rect);
  EXPECT_NE(rectangle.find("svg:x=\"1in\" svg:y=\"4in\""), std::string::npos) << rectangle;
  EXPECT_NE(body.find("<draw:image"), std::string::npos) << "the picture is read";
}

}  // namespace
}  // namespace ampwise
