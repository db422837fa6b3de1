// TRvRenderHTML: the page text byte for byte, blocks of texts, areas, lines and pictures, colour
// and picture files, page files and navigation, and failures that leave old files whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <QImage>

#include "RenderFixtures.h"
#include "platform/core/SaveFile.h"
#include "platform/graphics/Graphic.h"
#include "report/render/RpRenderHTML.h"

namespace ampwise {
namespace {

using test::ByteRecord;
using test::Floats;
using test::Int32Record;
using test::TSnapshotBuilder;

// Binary mode keeps the \r\n pairs that the expected texts contain. A file that cannot be opened
// reads as an empty string, so a check that some text is absent would also hold for a missing
// file.
std::string ReadFile(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the file held. The stream is a temporary, so the bytes are flushed and the
// file closed by the end of the statement, and a following render or ReadFile sees them.
void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

// Writes two records, the name and then the height. The snapshot holds lengths in inches, so
// points are divided by 72: 10 points become 0.1389. Calling it again inside a page's `draw`
// replaces the font that Pages set.
void Font(TSnapshotBuilder& b, std::string_view name, double points)
{
  b.E().Byte(ndrFontName);
  b.Str(name);
  b.E().Byte(ndrFontHeight);
  b.E().Single(points / 72.0);
  b.E().Single(0);
}

// Goes through TBitmap, so the bytes have the form that Graphic embeds in a snapshot. The plain
// colour lets a test recognise the picture again after JPEG compression.
std::string RedBitmapBytes(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(255, 0, 0));
  TBitmap bitmap;
  bitmap.SetImage(image);
  return bitmap.SaveToBytes();
}

// Writes just the picture part of a record: kind, byte count, bytes. The caller puts the record
// code before it and the four coordinates after it. An empty string gives a count of 0, which is
// how a test makes an empty picture.
void Graphic(TSnapshotBuilder& b, const std::string& bytes)
{
  b.E().Byte(gkBitmap);
  b.E().Int32(static_cast<int32_t>(bytes.size()));
  b.E().Raw(bytes);
}

// Pages of Arial 10 points, a black pen and a white brush, each page drawn by `draw`.
std::string Pages(int count, const std::function<void(TSnapshotBuilder&, int)>& draw, int headerCount = 0)
{
  // `headerCount` of 0 means that the header tells the true count. Another value makes the header
  // disagree with the pages that follow. Font, pen and brush are written into every page, so a
  // page played on its own still has them.
  TSnapshotBuilder b;
  b.FileHeader(headerCount ? headerCount : count);
  for (int page = 1; page <= count; ++page) {
    b.Page(page);
    Font(b, "Arial", 10);
    Int32Record(b, ndrPenColor, clBlack);
    Int32Record(b, ndrBrushColor, clWhite);
    draw(b, page);
    b.EndPage();
  }
  return b.Bytes();
}

std::string OnePage(const std::function<void(TSnapshotBuilder&)>& draw)
{
  // The lambda holds `draw` by reference, which works because Pages calls it before returning and
  // keeps no copy.
  return Pages(1, [&](TSnapshotBuilder& b, int) { draw(b); });
}

// The text ends with a BODY tag of its own, and Script brings a second closing HEAD and BODY after
// the script. Blocks searches for that second group, so the two constants and its marker have to
// change together.
const char* const Head =
    "<HTML><HEAD>\r\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\r\n<STYLE TYPE=\"text/css\">\r\n<!--\r\nDIV {position:absolute}\r\n-->\r\n</STYLE>\r\n</HEAD>\r\n"
    "<BODY>\r\n";

// `pageURL` still contains {%PAGENO%}, which the browser's script fills in, not the exporter: with
// report{%PAGENO%}.html, GotoPage(2) opens report2.html. `page` and `pages` are the limits at
// which the two buttons show a message instead.
std::string Script(const std::string& pageURL, int page, int pages)
{
  return "<SCRIPT Language=Javascript>\r\n"
         "var GPageURL = \"" + pageURL + "\";\r\n"
         "var GPageNo = " + std::to_string(page) + ";\r\n"
         "var GPageCount = " + std::to_string(pages) + ";\r\n"
         "\r\n"
         "function GotoPage(APageNo) {\r\n"
         "  location.href = GPageURL.replace(/{%PAGENO%}/,APageNo);\r\n"
         "}\r\n"
         "\r\n"
         "function NextPage() {\r\n"
         "  if (GPageNo < GPageCount)\r\n"
         "    {GotoPage(GPageNo + 1);}\r\n"
         "  else\r\n"
         "    {window.alert(\"This is the last page.\")}\r\n"
         "}\r\n"
         "\r\n"
         "function PrevPage() {\r\n"
         "  if (GPageNo > 1)\r\n"
         "    {GotoPage(GPageNo - 1);}\r\n"
         "  else\r\n"
         "    {window.alert(\"This is the first page.\")}\r\n"
         "}\r\n"
         "\r\n"
         "</SCRIPT>\r\n"
         "</HEAD>\r\n"
         "<BODY>\r\n";
}

// `top` is in pixels. The lower-case "style" and upper-case "COLOR" set this DIV apart from the
// drawn blocks, which begin with "<DIV STYLE"; Blocks uses the difference to find the end of the
// drawing.
std::string Footer(int top)
{
  return "<DIV style=\"COLOR: #000000; FONT: 10pt 'Arial'; LEFT: 0px; TOP: " + std::to_string(top) + "px\">\r\n"
         "<HR><P ALIGN=CENTER>\r\n"
         "<A HREF=\"javascript:PrevPage();\">Previous Page</A>\r\n"
         " --------- \r\n"
         "<A HREF=\"javascript:NextPage();\">Next Page</A>\r\n"
         "</P></DIV></BODY></HTML>\r\n";
}

// No semicolon at the end, because Pre begins with one and image blocks close the style right
// after the colour.
const char* const Arial10 = "font:normal normal 10pt 'Arial';color:#000000";
// Text blocks keep their blanks and do not wrap.
const char* const Pre = ";white-space:pre";

// Gives each test an empty folder with a cache folder inside, and the helpers that turn a snapshot
// into page text and page text into blocks.
class RenderHTML : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The process id keeps test programs running at the same time apart. Tests within one process
    // share the name, so leftovers are removed before the folders are made.
    FDir = std::filesystem::temp_directory_path() / ("html_export_" + std::to_string(::getpid()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir / "cache");
  }
  void TearDown() override
  {
    // The hook is global and would make saves fail in later tests if a test ended before clearing
    // it.
    SetSaveFaultHook({});
    std::filesystem::remove_all(FDir);
  }

  // Plays `snapshot` into an exporter writing every page to one memory stream.
  std::string Render(const std::string& snapshot, const std::function<void(TRvRenderHTML&)>& setup = {})
  {
    // With an output stream set, the file name serves only for the page addresses and picture
    // names: report.html gives report{%PAGENO%}.html and report0000.jpg. `setup` runs after these
    // defaults and can therefore replace them.
    TRvRenderHTML render(nullptr);
    render.OutputFileName = (FDir / "report.html").string();
    render.CacheDir = Cache();
    if (setup)
      setup(render);
    TMemoryStream in;
    in.WriteString(snapshot);
    // RenderStream needs the stream at the start of the snapshot. Tests calling RenderToFile can
    // leave this out, since that call rewinds the stream itself.
    in.SetPosition(0);
    TMemoryStream out;
    render.SetOutputStream(&out);
    render.RenderStream(&in);
    return std::string(out.Bytes());
  }

  // The blocks of a rendered page: the lines between the script and the footer.
  std::vector<std::string> Blocks(const std::string& page)
  {
    std::vector<std::string> lines;
    // The marker is 28 characters long (11 + 9 + 8 with the line ends), which is the number
    // skipped below. A change to the marker needs the same change there.
    const size_t start = page.find("</SCRIPT>\r\n</HEAD>\r\n<BODY>\r\n");
    const size_t end = page.find("<DIV style=\"COLOR");
    // The page itself is returned as a single block, so that a failing comparison prints what was
    // really written.
    if (start == std::string::npos || end == std::string::npos)
      return {"(no page) " + page};
    std::istringstream in(page.substr(start + 28, end - start - 28));
    // getline removes the \n and the substr below removes the \r, so expected blocks are written
    // without line ends.
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.substr(0, line.size() - 1));
    return lines;
  }

  std::string Cache() const { return (FDir / "cache").string(); }
  // A directory is listed in no particular order, hence the sort. Subfolders are listed too, so
  // "cache" appears among the files of FDir.
  std::vector<std::string> Files(const std::filesystem::path& dir) const
  {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path FDir;
};

TEST_F(RenderHTML, PageByteForByte)
{
  const std::string page = Render(OnePage([](TSnapshotBuilder& b) {
    b.Left("Hello", 1, 2);
    b.Text(ndrCenterText, "Title", 4.25, 3);
    b.Text(ndrRightText, "Sum", 7.5, 4);
  }));
  // A pixel is 1/96 inch, and a block starts one font height above the text's coordinate: 2 -
  // 10/72 = 1.861 inches, or 179 pixels. Centred text gets a box from 0 to twice its x, 2 * 4.25 *
  // 96 = 816, so its middle falls on x. Right-aligned text gets a box ending at x, 7.5 * 96 = 720.
  const std::string expected =
      Head + Script("report{%PAGENO%}.html", 1, 1) +
      "<DIV STYLE=\"left:96;top:179;" + Arial10 + Pre + "\">Hello</DIV>\r\n" +
      "<DIV STYLE=\"left:0;top:275;width:816;" + Arial10 + Pre + "\"><P ALIGN=CENTER STYLE=\"margin:0\">Title</DIV>\r\n" +
      "<DIV STYLE=\"left:0;top:371;width:720;" + Arial10 + Pre + "\"><P ALIGN=RIGHT STYLE=\"margin:0\">Sum</DIV>\r\n" +
      Footer(467);  // one inch below the lowest block edge, 3.861 inches
  EXPECT_EQ(page, expected);
}

TEST_F(RenderHTML, FontTextAndEscaping)
{
  struct Case {
    std::function<void(TSnapshotBuilder&)> Font;
    std::string Text;
    std::string Block;
  };
  // The top follows the font height: (1 - 12/72) * 96 = 80 for 12 points, and 82.67, rounded to
  // 83, for 10 points. Colour values hold red in the lowest byte, so 0x123456 is written as
  // 563412. With clNone the colour is left out of the style altogether.
  const Case cases[] = {
      {[](TSnapshotBuilder& b) {
         Font(b, "Times New Roman", 12);
         ByteRecord(b, ndrFontBold, 1);
         ByteRecord(b, ndrFontItalic, 1);
         ByteRecord(b, ndrFontUnderline, 1);
         Int32Record(b, ndrFontColor, clRed);
       },
       "x", "<DIV STYLE=\"left:96;top:80;font:italic bold 12pt 'Times New Roman';text-decoration:underline;"
            "color:#FF0000;white-space:pre\">x</DIV>"},
      {[](TSnapshotBuilder& b) { Int32Record(b, ndrFontColor, clNone); }, "y",
       "<DIV STYLE=\"left:96;top:83;font:normal normal 10pt 'Arial';white-space:pre\">y</DIV>"},
      {[](TSnapshotBuilder& b) { Int32Record(b, ndrFontColor, 0x123456); }, "a<b>&c",
       "<DIV STYLE=\"left:96;top:83;font:normal normal 10pt 'Arial';color:#563412;white-space:pre\">a&lt;b&gt;&amp;c</DIV>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Block);
    // The case's font records come after those of Pages and change only what they name; the second
    // and third case keep Arial 10.
    const auto blocks = Blocks(Render(OnePage([&](TSnapshotBuilder& b) {
      c.Font(b);
      b.Left(c.Text, 1, 1);
    })));
    EXPECT_EQ(blocks, std::vector<std::string>{c.Block});
  }
}

// The width in inches the snapshot reader gives `text` in the font of a fresh page (Arial 10).
double Measure(const std::string& text)
{
  // A renderer that draws nothing and only asks for a width. It asks in PageEnd because by then
  // the page's font record has been read and Converter measures with that font.
  class TMeasure : public TRPRenderStream {
  public:
    TMeasure() : TRPRenderStream(nullptr) {}
    AnsiString Text;
    double Width = 0;
    void PageEnd() override { Width = Converter->TextWidth(Text); }
  } measure;
  measure.Text = text;
  TMemoryStream in;
  // The page draws nothing but still carries the Arial 10 record from Pages, the same font the
  // block texts are measured against.
  in.WriteString(OnePage([](TSnapshotBuilder&) {}));
  in.SetPosition(0);
  measure.RenderStream(&in);
  return measure.Width;
}

TEST_F(RenderHTML, BlockTextIsOneBlockWhoseBlanksWiden)
{
  // Arial 10 points from 1 inch over 3 inches: the block is the whole text, and its blanks widen
  // so that it ends near 4 inches. A single word has nothing to widen.
  struct Case {
    std::string Text;
    std::string Content;
    int Blanks;  // widened
  };
  // In the first text all three blanks lie between words, two of them side by side, and each
  // counts. The blanks before 534.00 stand in front of a single word and are not widened, so
  // amounts padded with blanks keep their place.
  const Case cases[] = {
      {"one  two x<y", "one  two x&lt;y", 3},
      {"1,624.80", "1,624.80", 0},
      {"      534.00", "      534.00", 0},
      {"z", "z", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const auto blocks = Blocks(Render(OnePage([&](TSnapshotBuilder& b) {
      // The order inside the record is y, text, x, width. Here y is 2, x is 1 and the width is 3
      // inches, or 288 pixels.
      b.E().Byte(ndrBlockText);
      b.E().Single(2);
      b.Str(c.Text);
      b.E().Single(1);
      b.E().Single(3);
    })));
    ASSERT_EQ(blocks.size(), 1u);
    const std::string& block = blocks[0];
    // The first quote followed by > closes the style. The 8 taken off the length are those two
    // characters and the six of the closing DIV tag.
    const size_t open = block.find("\">");
    EXPECT_EQ(block.substr(open + 2, block.size() - open - 8), c.Content);
    // These 32 characters run on into "font", which shows that no width stands between the top and
    // the font.
    EXPECT_EQ(block.substr(0, 32), "<DIV STYLE=\"left:96;top:179;font");
    const size_t spacing = block.find("word-spacing:");
    if (c.Blanks == 0) {
      EXPECT_EQ(spacing, std::string::npos);
      continue;
    }
    ASSERT_NE(spacing, std::string::npos);
    // Each blank takes its share of what the text lacks of the 288 pixels.
    const int extra = std::stoi(block.substr(spacing + 13));
    // Spacing is a whole number of pixels, so each blank may be off by up to one, which gives the
    // tolerance. If the text measured 80 pixels, 208 would be missing, each blank would get 69,
    // and the text would end at 80 + 207 = 287.
    const double natural = Measure(c.Text) * 96;
    EXPECT_NEAR(natural + c.Blanks * extra, 288, c.Blanks);
  }
  // A text wider than its block keeps its own blanks.
  const auto blocks = Blocks(Render(OnePage([&](TSnapshotBuilder& b) {
    // Half an inch is 48 pixels, less than the text needs, so the missing width is negative and
    // must not pull the words together.
    b.E().Byte(ndrBlockText);
    b.E().Single(2);
    b.Str("far too long for the block");
    b.E().Single(1);
    b.E().Single(0.5);
  })));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].find("word-spacing"), std::string::npos);
}

// The top of a block and its content (after the style).
std::pair<int, std::string> TopAndContent(const std::string& block)
{
  // stoi reads up to the semicolon behind the number. For aligned texts the content includes the P
  // tag, because the first closing quote is that of the DIV.
  const size_t top = block.find("top:");
  const size_t open = block.find("\">");
  return {std::stoi(block.substr(top + 4)), block.substr(open + 2, block.size() - open - 8)};
}

TEST_F(RenderHTML, AlignedTextsSitOnTheLineOfLeftTexts)
{
  // A paragraph with the browser's own top margin would put the amount one line lower.
  const auto blocks = Blocks(Render(OnePage([](TSnapshotBuilder& b) {
    // All three texts use y = 3, so any difference between the tops comes from the alignment
    // alone.
    b.Left("Amount", 1, 3);
    b.Text(ndrRightText, "1,234.50", 7.5, 3);
    b.Text(ndrCenterText, "Total", 4.25, 3);
  })));
  ASSERT_EQ(blocks.size(), 3u);
  const auto [leftTop, left] = TopAndContent(blocks[0]);
  const auto [rightTop, right] = TopAndContent(blocks[1]);
  const auto [centreTop, centre] = TopAndContent(blocks[2]);
  EXPECT_EQ(rightTop, leftTop);
  EXPECT_EQ(centreTop, leftTop);
  EXPECT_EQ(right, "<P ALIGN=RIGHT STYLE=\"margin:0\">1,234.50");
  EXPECT_EQ(centre, "<P ALIGN=CENTER STYLE=\"margin:0\">Total");
}

TEST_F(RenderHTML, EveryBlankSurvivesAndBlocksAreAsWideAsTheirText)
{
  // Blanks for alignment, and the blanks that end and begin the segments of a formatted text.
  const auto blocks = Blocks(Render(OnePage([](TSnapshotBuilder& b) {
    b.Left("Date:        15/03/2024", 1, 1);
    // The codes between \1 and \4 do not reach the page; they cut the text into segments, and each
    // segment becomes a block. With the date above, that makes three blocks. The blank after
    // "days" ends the first segment and would be lost without white-space:pre.
    b.Left("\1B1\4within 30 days \1B0\4of", 1, 2);
  })));
  ASSERT_EQ(blocks.size(), 3u);
  for (const std::string& block : blocks) {
    SCOPED_TRACE(block);
    EXPECT_NE(block.find(";white-space:pre\">"), std::string::npos);
    // No fixed width: a block one inch wide per character would make the page scroll sideways.
    EXPECT_EQ(block.find("width:"), std::string::npos);
  }
  EXPECT_EQ(TopAndContent(blocks[0]).second, "Date:        15/03/2024");
  EXPECT_EQ(TopAndContent(blocks[1]).second, "within 30 days ");
  EXPECT_EQ(TopAndContent(blocks[2]).second, "of");
}

TEST_F(RenderHTML, ClearBrushAndClearPenDrawNothing)
{
  struct Case {
    uint8_t Brush;
    uint8_t Pen;
    std::vector<std::string> Colours;  // of the image blocks, in order
  };
  // A solid brush adds one white image for the area. A solid pen adds five black ones, four for
  // the frame and one for the separate line. Hence six, five, one and none.
  const Case cases[] = {
      {bsSolid, psSolid, {"FFFFFF", "000000", "000000", "000000", "000000", "000000"}},
      {bsClear, psSolid, {"000000", "000000", "000000", "000000", "000000"}},
      {bsSolid, psClear, {"FFFFFF"}},
      {bsClear, psClear, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Brush) + " " + std::to_string(c.Pen));
    const auto blocks = Blocks(Render(OnePage([&](TSnapshotBuilder& b) {
      ByteRecord(b, ndrBrushStyle, c.Brush);
      ByteRecord(b, ndrPenStyle, c.Pen);
      Floats(b, ndrRectangle, {1, 1, 3, 2});
      Floats(b, ndrMoveTo, {1, 4});
      Floats(b, ndrLineTo, {3, 4});
    })));
    // An image file is named after its colour, so the six characters before ".gif" are the colour
    // in hexadecimal.
    std::vector<std::string> colours;
    for (const std::string& block : blocks)
      colours.push_back(block.substr(block.find(".gif") - 6, 6));
    EXPECT_EQ(colours, c.Colours);
  }
}

TEST_F(RenderHTML, PenWidthGivesTheLinesTheirThickness)
{
  // Record 74 sets the pen width in inches: 3/96 inch is three pixels.
  const auto blocks = Blocks(Render(OnePage([](TSnapshotBuilder& b) {
    Floats(b, ndrPenWidth, {3.0 / 96});
    Floats(b, ndrRectangle, {1, 1, 2, 1.5});
    // y = 3 is pixel 288. A line three pixels thick covers 287 to 289, so its block starts at 287.
    Floats(b, ndrMoveTo, {1, 3});
    Floats(b, ndrLineTo, {2, 3});
    Floats(b, ndrPenWidth, {0.001});  // a hairline still shows one pixel
    Floats(b, ndrMoveTo, {2, 3});
    Floats(b, ndrLineTo, {2, 4});
  })));
  // One area, four frame lines and two separate lines. The frame lines come in the order left,
  // bottom, right, top.
  ASSERT_EQ(blocks.size(), 7u);
  // Cuts off the 12 characters of the opening DIV and everything from the font on, which leaves
  // place and size.
  auto box = [](const std::string& block) { return block.substr(12, block.find(";font:") - 12); };
  // The frame's lines keep their place inside the rectangle.
  EXPECT_EQ(box(blocks[1]), "left:96;top:96;width:3;height:48");
  // The rectangle spans pixels 96 to 192 across and 96 to 144 down. Lines at its far edges are
  // moved inwards by their thickness: 144 - 3 = 141 for the bottom and 192 - 3 = 189 for the
  // right.
  EXPECT_EQ(box(blocks[2]), "left:96;top:141;width:96;height:3");
  EXPECT_EQ(box(blocks[3]), "left:189;top:96;width:3;height:48");
  EXPECT_EQ(box(blocks[4]), "left:96;top:96;width:96;height:3");
  EXPECT_NE(blocks[4].find("WIDTH=96 HEIGHT=3>"), std::string::npos);
  // A line lies centred on its coordinate.
  EXPECT_EQ(box(blocks[5]), "left:96;top:287;width:96;height:3");
  // 0.001 inch is about 0.1 pixel and would round to nothing, so the thickness is held at one
  // pixel or more.
  EXPECT_NE(blocks[6].find("WIDTH=1 HEIGHT=96>"), std::string::npos);
}

TEST_F(RenderHTML, FontSizeKeepsItsHalfPoint)
{
  const auto blocks = Blocks(Render(OnePage([](TSnapshotBuilder& b) {
    // The size travels as a height in inches in single precision, 10.5 / 72, and has to come back
    // as exactly 10.5, neither cut to a whole number nor followed by stray digits.
    Font(b, "Arial", 10.5);
    b.Left("x", 1, 1);
  })));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_NE(blocks[0].find("font:normal normal 10.5pt 'Arial'"), std::string::npos) << blocks[0];
}

TEST_F(RenderHTML, ColourFilesBesideThePagesWithoutCacheDir)
{
  const std::string snapshot = Pages(2, [](TSnapshotBuilder& b, int page) {
    Floats(b, ndrRectangle, {1, 1, 2, 2});
    b.Left("page " + std::to_string(page), 1, 3);
  });
  const std::filesystem::path folder = FDir / "export";
  std::filesystem::create_directories(folder);
  TRvRenderHTML render(nullptr);  // CacheDir empty, as the application leaves it
  TMemoryStream in;
  in.WriteString(snapshot);
  // With no cache folder, colour files go beside the pages and are addressed by bare name, so the
  // folder can be moved or published as a whole. Both pages use the same two colours and share the
  // two files.
  render.RenderToFile(&in, (folder / "invoice.html").string());
  EXPECT_EQ(Files(folder),
            (std::vector<std::string>{"000000.gif", "FFFFFF.gif", "invoice1.html", "invoice2.html"}));
  const std::string page = ReadFile(folder / "invoice2.html");
  EXPECT_NE(page.find("<IMG SRC=\"FFFFFF.gif\" WIDTH=96 HEIGHT=96>"), std::string::npos);
  EXPECT_NE(page.find("<IMG SRC=\"000000.gif\" WIDTH=1 HEIGHT=96>"), std::string::npos);
  EXPECT_EQ(page.find(FDir.string()), std::string::npos) << "no address of this machine";
  // The bytes are in the ANSI code page, and the page says so.
  EXPECT_EQ(page.substr(0, std::strlen(Head)), Head);
  EXPECT_NE(page.find("charset=windows-1252"), std::string::npos);
}

TEST_F(RenderHTML, RectanglesAndLinesAsColourImages)
{
  const std::string gif = Cache() + "/";
  const auto blocks = Blocks(Render(OnePage([](TSnapshotBuilder& b) {
    // The corners are given in reverse, lower right first. The exporter has to order them, or
    // width and height would be negative.
    Floats(b, ndrRectangle, {2, 1.5, 1, 1});
    Floats(b, ndrMoveTo, {1, 5});
    Floats(b, ndrLineTo, {3, 5});  // horizontal
    Floats(b, ndrLineTo, {4, 6});  // diagonal: nothing
    // The pen is moved before its colour changes; the new colour applies to the next line and the
    // position is kept.
    Floats(b, ndrMoveTo, {3, 6});
    Int32Record(b, ndrPenColor, clBlue);
    Floats(b, ndrLineTo, {3, 7});  // vertical, in the new pen colour
    Floats(b, ndrMoveTo, {3, 8});
    Floats(b, ndrLineTo, {1, 8});  // drawn leftwards: the same pixels as rightwards
    Int32Record(b, ndrBrushColor, clRed);
    b.E().Byte(ndrFillRect);  // 1/72 inch
    // The division turns 72, 72, 144, 108 into 1, 1, 2, 1.5 inches. The frame of this area is
    // blue, the pen colour set last.
    for (float v : {72.0f, 72.0f, 144.0f, 108.0f})
      b.E().Single(v / 72.0f);
  })));
  const std::string font = Arial10;
  // Thirteen blocks: five for each of the two rectangles and one for each of the three straight
  // lines. With a one-pixel pen the bottom frame line lies at 144 - 1 = 143 and the right one at
  // 192 - 1 = 191. A separate line states only its length in the style; its thickness stands in
  // the image tag.
  const std::vector<std::string> expected = {
      "<DIV STYLE=\"left:96;top:96;width:96;height:48;" + font + "\"><IMG SRC=\"" + gif + "FFFFFF.gif\" WIDTH=96 HEIGHT=48></DIV>",
      "<DIV STYLE=\"left:96;top:96;width:1;height:48;" + font + "\"><IMG SRC=\"" + gif + "000000.gif\" WIDTH=1 HEIGHT=48></DIV>",
      "<DIV STYLE=\"left:96;top:143;width:96;height:1;" + font + "\"><IMG SRC=\"" + gif + "000000.gif\" WIDTH=96 HEIGHT=1></DIV>",
      "<DIV STYLE=\"left:191;top:96;width:1;height:48;" + font + "\"><IMG SRC=\"" + gif + "000000.gif\" WIDTH=1 HEIGHT=48></DIV>",
      "<DIV STYLE=\"left:96;top:96;width:96;height:1;" + font + "\"><IMG SRC=\"" + gif + "000000.gif\" WIDTH=96 HEIGHT=1></DIV>",
      "<DIV STYLE=\"left:96;top:480;width:192;" + font + "\"><IMG SRC=\"" + gif + "000000.gif\" WIDTH=192 HEIGHT=1></DIV>",
      "<DIV STYLE=\"left:288;top:576;height:96;" + font + "\"><IMG SRC=\"" + gif + "0000FF.gif\" WIDTH=1 HEIGHT=96></DIV>",
      "<DIV STYLE=\"left:96;top:768;width:192;" + font + "\"><IMG SRC=\"" + gif + "0000FF.gif\" WIDTH=192 HEIGHT=1></DIV>",
      "<DIV STYLE=\"left:96;top:96;width:96;height:48;" + font + "\"><IMG SRC=\"" + gif + "FF0000.gif\" WIDTH=96 HEIGHT=48></DIV>",
      "<DIV STYLE=\"left:96;top:96;width:1;height:48;" + font + "\"><IMG SRC=\"" + gif + "0000FF.gif\" WIDTH=1 HEIGHT=48></DIV>",
      "<DIV STYLE=\"left:96;top:143;width:96;height:1;" + font + "\"><IMG SRC=\"" + gif + "0000FF.gif\" WIDTH=96 HEIGHT=1></DIV>",
      "<DIV STYLE=\"left:191;top:96;width:1;height:48;" + font + "\"><IMG SRC=\"" + gif + "0000FF.gif\" WIDTH=1 HEIGHT=48></DIV>",
      "<DIV STYLE=\"left:96;top:96;width:96;height:1;" + font + "\"><IMG SRC=\"" + gif + "0000FF.gif\" WIDTH=96 HEIGHT=1></DIV>",
  };
  // FillRect's device rectangle is read at 72 per inch: (72, 72)-(144, 108) is the first rectangle.
  ASSERT_EQ(blocks.size(), expected.size());
  // Places and sizes are compared first, with the index, so a misplaced block is easy to find; the
  // full comparison below covers font and image address.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(blocks[i].substr(0, blocks[i].find(";font:")), expected[i].substr(0, expected[i].find(";font:"))) << i;
  EXPECT_EQ(blocks, expected);

  // One file for each colour used, however many blocks show it. The skipped diagonal leaves no
  // trace here.
  EXPECT_EQ(Files(Cache()), (std::vector<std::string>{"000000.gif", "0000FF.gif", "FF0000.gif", "FFFFFF.gif"}));
  for (const auto& [name, rgb] : {std::pair{"FF0000.gif", qRgb(255, 0, 0)}, std::pair{"0000FF.gif", qRgb(0, 0, 255)}}) {
    const std::string bytes = ReadFile(FDir / "cache" / name);
    // The file must equal what ColorGIF builds for the same colour; the red part tells the two
    // colours of the loop apart.
    EXPECT_EQ(bytes, TRvRenderHTML::ColorGIF(qRed(rgb) ? clRed : clBlue));
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "GIF"));
    ASSERT_EQ(image.size(), QSize(2, 2));
    // i % 2 and i / 2 visit the four pixels of the 2 x 2 image. The mask drops the alpha byte,
    // which is not under test.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(image.pixel(i % 2, i / 2) & 0xFFFFFF, rgb & 0xFFFFFF) << name;
  }
}

TEST_F(RenderHTML, ColourTextsAndGIF)
{
  EXPECT_EQ(TRvRenderHTML::ColorToHTML(clRed), "FF0000");
  // The lowest byte is red and is written first, so the bytes appear in reverse: 0A0B0C becomes
  // 0C0B0A.
  EXPECT_EQ(TRvRenderHTML::ColorToHTML(0x0A0B0C), "0C0B0A");
  // clWindow names a system colour and not a fixed value. Comparing it with its resolved value
  // keeps the test independent of the desktop's settings.
  const int32_t window = ColorToRGB(clWindow);
  EXPECT_EQ(TRvRenderHTML::ColorToHTML(clWindow), TRvRenderHTML::ColorToHTML(window));
  const std::string gif = TRvRenderHTML::ColorGIF(RGB(1, 2, 3));
  // The three pieces checked below cover the whole file: 16 + 45 + 17 = 78 bytes.
  ASSERT_EQ(gif.size(), 78u);
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would end at the first one. The last three of the 16 bytes are the colour itself, 1, 2, 3.
  EXPECT_EQ(gif.substr(0, 16), std::string("GIF89a\x02\0\x02\0\xB3\0\0\x01\x02\x03", 16));
  EXPECT_EQ(gif.substr(16, 45), std::string(45, '\0'));
  EXPECT_EQ(gif.substr(61), std::string("\x2C\0\0\0\0\x02\0\x02\0\0\x04\x03\x10\x48\x10\0\x3B", 17));
}

TEST_F(RenderHTML, ServerModeAddresses)
{
  const std::string bitmap = RedBitmapBytes(4, 2);
  const std::string page = Render(OnePage([&](TSnapshotBuilder& b) {
    Floats(b, ndrRectangle, {1, 1, 2, 2});
    b.E().Byte(ndrPrintBitmapRect);
    Graphic(b, bitmap);
    for (double v : {1.0, 1.0, 2.0, 1.5})
      b.E().Single(v);
  }), [](TRvRenderHTML& r) {
    // In server mode the addresses start with /Color/ and /Cache/ instead of a folder of this
    // machine.
    r.ServerMode = true;
    r.PageURL = "rep\\{%PAGENO%}.html";  // a server's own page addresses, kept as they are
  });
  EXPECT_NE(page.find("var GPageURL = \"rep\\{%PAGENO%}.html\";"), std::string::npos);
  const auto blocks = Blocks(page);
  // Five blocks for the rectangle, then the picture. The picture's name is the page address
  // without the page number and extension, followed by a counter: "rep\" and 0000.
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_NE(blocks[0].find("<IMG SRC=\"/Color/FFFFFF.gif\" WIDTH=96 HEIGHT=96>"), std::string::npos);
  EXPECT_NE(blocks[1].find("<IMG SRC=\"/Color/000000.gif\" WIDTH=1 HEIGHT=96>"), std::string::npos);
  EXPECT_NE(blocks[5].find("<IMG Src=\"/Cache/rep\\0000.jpg\" width=96 height=48>"), std::string::npos);
  // No colour file; the picture is in the cache directory.
  EXPECT_EQ(Files(Cache()), std::vector<std::string>{"rep\\0000.jpg"});
}

TEST_F(RenderHTML, PicturesAsJpegFilesNeverOverwritten)
{
  // Takes the first number, so the exporter has to go on to 0001 and leave this file as it is.
  WriteFile(FDir / "cache" / "report0000.jpg", "older picture");
  const std::string bitmap = RedBitmapBytes(6, 3);
  const std::string page = Render(OnePage([&](TSnapshotBuilder& b) {
    // The two pictures lie one below the other, from (1, 1) to (3, 2) and from (1, 2) to (3, 3)
    // inches, both 192 x 96 pixels on the page.
    for (int i = 0; i < 2; ++i) {
      b.E().Byte(ndrPrintBitmapRect);
      Graphic(b, bitmap);
      for (double v : {1.0, 1.0 + i, 3.0, 2.0 + i})
        b.E().Single(v);
    }
    b.E().Byte(ndrStretchDraw);  // 72 x 36 points: 300 x 150 pixels at 300 dots per inch
    Graphic(b, bitmap);
    for (double v : {1.0, 4.0, 2.0, 4.5})
      b.E().Single(v);
  }));
  const auto blocks = Blocks(page);
  const std::string dir = Cache() + "/";
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], "<DIV STYLE=\"left:96;top:96;width:192;height:96;" + std::string(Arial10) + "\"><IMG Src=\"" + dir +
                           "report0001.jpg\" width=192 height=96></DIV>");
  EXPECT_NE(blocks[1].find("report0002.jpg\" width=192 height=96>"), std::string::npos);
  // The 48 characters end with the "f" of "font", which shows that nothing follows the height.
  EXPECT_EQ(blocks[2].substr(0, 48), "<DIV STYLE=\"left:96;top:384;width:96;height:48;f");
  EXPECT_NE(blocks[2].find("report0003.jpg\" width=96 height=48>"), std::string::npos);
  EXPECT_NE(page.find("TOP: 528px"), std::string::npos) << "footer below the lowest picture, 4.5 inches";

  EXPECT_EQ(ReadFile(FDir / "cache" / "report0000.jpg"), "older picture");
  // A picture drawn into a rectangle is stored at its own size, 6 x 3, and the browser scales it.
  // A stretched one is stored at the size it was drawn, 1 x 0.5 inch at 300 dots per inch.
  for (const auto& [name, size] : {std::pair{"report0001.jpg", QSize(6, 3)}, std::pair{"report0003.jpg", QSize(300, 150)}}) {
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString((FDir / "cache" / name).string()), "JPG")) << name;
    EXPECT_EQ(image.size(), size);
    // JPEG does not keep colours exactly, so the middle pixel only has to be clearly red.
    const QRgb centre = image.pixel(size.width() / 2, size.height() / 2);
    EXPECT_GT(qRed(centre), 220);
    EXPECT_LT(qGreen(centre), 40);
  }
}

TEST_F(RenderHTML, EmptyPicturesAreSkipped)
{
  // An empty bitmap, drawn into a rectangle and stretched, between two texts: the page is written
  // with both texts and no picture.
  const std::string page = Render(OnePage([&](TSnapshotBuilder& b) {
    b.Left("before", 1, 1);
    b.E().Byte(ndrPrintBitmapRect);
    // The count of 0 is followed directly by the coordinates. They still have to be read, or the
    // records after them would be misunderstood and "after" would be lost.
    Graphic(b, std::string());
    for (double v : {1.0, 1.0, 3.0, 2.0})
      b.E().Single(v);
    b.E().Byte(ndrStretchDraw);
    Graphic(b, std::string());
    for (double v : {1.0, 2.0, 2.0, 3.0})
      b.E().Single(v);
    b.Left("after", 1, 3);
  }));
  const auto blocks = Blocks(page);
  ASSERT_EQ(blocks.size(), 2u) << page;
  EXPECT_NE(blocks[0].find(">before<"), std::string::npos);
  EXPECT_NE(blocks[1].find(">after<"), std::string::npos);
  EXPECT_TRUE(Files(Cache()).empty());
}

TEST_F(RenderHTML, MacrosOfHeadAndFooter)
{
  // Expands its own text at the end of a page, while the page's values are still current, and then
  // lets the exporter finish as usual.
  class TCapture : public TRvRenderHTML {
  public:
    using TRvRenderHTML::TRvRenderHTML;
    std::string Seen;
    void PageEnd() override
    {
      // The names are written in mixed case because upper and lower case count as equal. {%Other%}
      // is unknown and must come through unchanged.
      Seen = ReplaceMacros("{%PageNo%}/{%totalpages%} {%PAGENO%} {%MaxY%} {%FirstPageURL%} {%LastPageURL%} "
                           "{%PrevPageURL%}{%NextPageURL%} {%Other%}");
      TRvRenderHTML::PageEnd();
    }
  };
  TCapture render(nullptr);
  render.CacheDir = Cache();
  TMemoryStream in, out;
  in.WriteString(Pages(3, [](TSnapshotBuilder& b, int page) { b.Left("x", 1, page); }));
  in.SetPosition(0);
  render.SetOutputStream(&out);
  // Limits the run to page 2, yet the total stays 3: it comes from the snapshot and not from the
  // pages rendered.
  render.LastPage = 2;
  render.FirstPage = 2;
  render.RenderStream(&in);
  // Page 2: the text's block begins at 2 - 10/72 inches.
  EXPECT_EQ(render.Seen, "2/3 2 275 javascript:GotoPage(1); javascript:GotoPage(3); "
                         "javascript:PrevPage();javascript:NextPage(); {%Other%}");
}

TEST_F(RenderHTML, PageFilesAndNavigation)
{
  const std::string snapshot = Pages(3, [](TSnapshotBuilder& b, int page) { b.Left("page " + std::to_string(page), 1, 1); });
  struct Case {
    std::string Name;
    std::vector<std::string> Written;  // in the folder of the name
    std::string URL;
  };
  // The page number goes between name and extension. An extension ends at a semicolon, a missing
  // or empty one becomes .html, and the dot in the folder a.b is not taken for the start of one.
  const Case cases[] = {
      {"report.html", {"report1.html", "report2.html", "report3.html"}, "report{%PAGENO%}.html"},
      {"report.htm;x", {"report1.htm", "report2.htm", "report3.htm"}, "report{%PAGENO%}.htm"},
      {"out", {"out1.html", "out2.html", "out3.html"}, "out{%PAGENO%}.html"},
      {"out.", {"out1.html", "out2.html", "out3.html"}, "out{%PAGENO%}.html"},
      {"a.b/out", {"out1.html", "out2.html", "out3.html"}, "out{%PAGENO%}.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts each case with empty folders, since several cases write the same names.
    std::filesystem::remove_all(FDir / "pages");
    std::filesystem::create_directories(FDir / "pages" / "a.b");
    const std::filesystem::path name = FDir / "pages" / c.Name;
    TRvRenderHTML render(nullptr);
    render.CacheDir = Cache();
    TMemoryStream in;
    in.WriteString(snapshot);
    in.SetPosition(5);  // rewound for every page
    render.RenderToFile(&in, name.string());
    const std::filesystem::path folder = c.Name.rfind("a.b/", 0) == 0 ? FDir / "pages" / "a.b" : FDir / "pages";
    std::vector<std::string> expected = c.Written;
    // When the pages go into the outer folder, the listing there also shows the subfolder, and a.b
    // sorts before the page files.
    if (folder == FDir / "pages")
      expected.insert(expected.begin(), "a.b");
    EXPECT_EQ(Files(folder), expected);
    for (int page = 1; page <= 3; ++page) {
      const std::string text = ReadFile(folder / c.Written[static_cast<size_t>(page - 1)]);
      // Everything before the first drawn block must be head and script, with this page's own
      // number and the full count of 3.
      EXPECT_EQ(text.substr(0, text.find("<DIV STYLE")), Head + Script(c.URL, page, 3));
      EXPECT_NE(text.find(">page " + std::to_string(page) + "</DIV>"), std::string::npos);
      // page % 3 + 1 is another page, 2, 3 and 1 in turn, so a file must not hold a neighbour's
      // text.
      EXPECT_EQ(text.find(">page " + std::to_string(page % 3 + 1) + "</DIV>"), std::string::npos);
    }
    // Playing the stream without an output stream writes the same files.
    for (const std::string& file : c.Written)
      std::filesystem::remove(folder / file);
    TRvRenderHTML direct(nullptr);
    direct.CacheDir = Cache();
    direct.OutputFileName = name.string();
    in.SetPosition(0);
    direct.RenderStream(&in);
    EXPECT_EQ(Files(folder), expected);
  }
}

TEST_F(RenderHTML, FailedPagesLeaveOldFilesWhole)
{
  // Page 2 holds a record code that does not exist.
  const std::string damaged = Pages(3, [](TSnapshotBuilder& b, int page) {
    b.Left("page " + std::to_string(page), 1, 1);
    if (page == 2)
      b.E().Byte(200);
  });
  // The old contents show afterwards which of the files were replaced.
  for (int i = 1; i <= 3; ++i)
    WriteFile(FDir / ("report" + std::to_string(i) + ".html"), "old " + std::to_string(i));
  const std::string name = (FDir / "report.html").string();
  {
    TRvRenderHTML render(nullptr);
    render.CacheDir = Cache();
    TMemoryStream in;
    in.WriteString(damaged);
    // Pages are finished one after another: page 1 is already in place when page 2 fails, and page
    // 3 is not reached.
    EXPECT_THROW(render.RenderToFile(&in, name), EReportPrinter);
  }
  EXPECT_NE(ReadFile(FDir / "report1.html").find(">page 1</DIV>"), std::string::npos);
  EXPECT_EQ(ReadFile(FDir / "report2.html"), "old 2");
  EXPECT_EQ(ReadFile(FDir / "report3.html"), "old 3");
  EXPECT_EQ(Files(FDir), (std::vector<std::string>{"cache", "report1.html", "report2.html", "report3.html"}))
      << "no temporary file is left";

  // A write that fails: the page's old file stays whole.
  const std::string good = Pages(2, [](TSnapshotBuilder& b, int) { b.Left("new", 1, 1); });
  // The hook returns an error number for the step it is asked about, and 0 lets the step go on.
  // Here each write fails as if the disk were full, beginning with page 1.
  SetSaveFaultHook([](TSaveStep step) { return step == TSaveStep::Write ? 28 : 0; });  // ENOSPC
  {
    TRvRenderHTML render(nullptr);
    render.CacheDir = Cache();
    TMemoryStream in;
    in.WriteString(good);
    EXPECT_THROW(render.RenderToFile(&in, name), EStreamError);
  }
  SetSaveFaultHook({});
  // report1.html still has the text of the damaged snapshot's good page from above, not "new", so
  // the failed save did not touch it.
  EXPECT_NE(ReadFile(FDir / "report1.html").find(">page 1</DIV>"), std::string::npos);
  EXPECT_EQ(ReadFile(FDir / "report2.html"), "old 2");
  // The cache folder and the three reports; a temporary file left behind would make it five.
  EXPECT_EQ(Files(FDir).size(), 4u);

  // A header that counts more pages than the stream holds: the pages there are, nothing more.
  {
    TRvRenderHTML render(nullptr);
    render.CacheDir = Cache();
    TMemoryStream in;
    // The header announces 50 pages and two follow. The end of the stream has to end the export
    // without an exception.
    in.WriteString(Pages(2, [](TSnapshotBuilder& b, int page) { b.Left("p" + std::to_string(page), 1, 1); }, 50));
    render.RenderToFile(&in, (FDir / "many.html").string());
  }
  EXPECT_NE(ReadFile(FDir / "many2.html").find(">p2</DIV>"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(FDir / "many3.html"));
}

TEST_F(RenderHTML, PageRenderersKeepImageDecodingAndMacroTexts)
{
  const std::string snapshot = Pages(2, [](TSnapshotBuilder& b, int page) {
    // This text stands for an entry of MacroData. Both pages carry it, so the caller's entry has
    // to be available for each page and not just for the first.
    b.Left("\375$RPCM16", 1, 1);
    if (page == 2) {
      b.E().Byte(ndrPrintImageRect);
      // An image record holds a byte count, the bytes, a type name and then the rectangle. The
      // bytes are no real picture, so only the caller's handler can deal with them.
      b.E().Int32(4);
      b.E().Raw("data");
      b.Str("JPG");
      for (double v : {1.0, 2.0, 2.0, 3.0})
        b.E().Single(v);
    }
  });
  TRvRenderHTML render(nullptr);
  render.CacheDir = Cache();
  render.MacroData().Add("from the caller");
  std::string decoded;
  // Each call adds to `decoded`, so the expected "JPG:data " also shows that the handler ran once.
  // It must give the bitmap a size, as empty pictures are left out of the page.
  render.OnDecodeImage = [&](TObject*, TStream& stream, const AnsiString& type, TBitmap& bitmap) {
    decoded += type + ":" + stream.ReadString(stream.Remaining()) + " ";
    bitmap.SetSize(5, 4);
  };
  TMemoryStream in;
  in.WriteString(snapshot);
  render.RenderToFile(&in, (FDir / "r.html").string());
  EXPECT_EQ(decoded, "JPG:data ");
  for (const char* name : {"r1.html", "r2.html"})
    EXPECT_NE(ReadFile(FDir / name).find(">from the caller</DIV>"), std::string::npos) << name;
  // The rectangle is one inch square, 96 x 96 pixels on the page, whatever the 5 x 4 size of the
  // decoded bitmap.
  EXPECT_NE(ReadFile(FDir / "r2.html").find("<IMG Src=\"" + Cache() + "/r0000.jpg\" width=96 height=96>"), std::string::npos);
  EXPECT_EQ(Files(Cache()), std::vector<std::string>{"r0000.jpg"});
}

TEST_F(RenderHTML, Registered)
{
  TRvRenderHTML render(nullptr);
  EXPECT_EQ(render.DisplayName(), "Web Page (HTML)");
  EXPECT_EQ(render.FileExtension(), "*.html;*.htm");
  // A fresh exporter writes for files, not for a server, and has no cache folder; tests that need
  // other settings make them before rendering.
  EXPECT_FALSE(render.ServerMode);
  EXPECT_TRUE(render.CacheDir.empty());
}

}  // namespace
}  // namespace ampwise
