/*
 * Checks the free helper routines of the rich text model: stripping RTF to plain text, hexadecimal
 * and OLE header conversion, colour names, attribute comparison and paper lookup. Most tests feed
 * small tables of input straight to a routine and compare the result, with malformed and cut data
 * among the input. The printer tests differ, because the information context lives in shared
 * variables. They install a recording backend, open the context through it and read those
 * variables, while guards put the earlier state back.
 */
#include <gtest/gtest.h>

#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "richtext/model/WPDefs.h"

namespace ampwise {
namespace {

TEST(WPRoutines, RTFStripper)
{
  struct Case {
    std::string_view rtf;
    std::string_view text;
  } cases[] = {
      {"{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par World}", "Hello\r\nWorld"},
      {"{\\rtf1 a\\'e4b}", "a\xE4" "b"},
      {std::string_view("{\\rtf1 a\\'00b}"), "ab"},
      {"{\\rtf1{\\*\\generator Writer 1.0;}text}", "text"},
      {"{\\rtf1 one\r\ntwo}", "one two"},       // a line end in the source is one blank
      {"{\\rtf1 one\r\n}two", "onetwo"},        // dropped when the group closes
      {"{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
      {"{\\rtf1 a{\\v hidden}b\\v c\\plain d}", "abd"},
      {"{\\rtf1 x\\lin y}", "x\ny"},
      {"{\\rtf1 Name\\line Qty\\lin720 x}", "Name\nQtyx"},  // \\linN is an indent
      {"{\\rtf1 {\\header H}{\\pict 0102}{\\field F}body}", "body"},
      {"\\'4", "4"},                             // a cut escape drops only its mark
      {"}}}{{{\\", ""},
      {std::string_view("a\0b", 3), "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rtf));
    const AnsiString text = ZOZerizRTFToANSI(c.rtf);
    EXPECT_EQ(text, c.text);
    // The text may not be longer than its source. Even \par with its blank takes five characters
    // and gives only the two of a line end.
    EXPECT_LE(text.size(), c.rtf.size());
  }
}

TEST(WPRoutines, SmallTexts)
{
  // Outer blanks and trailing colons go, then one blank is put on each side, so an empty caption
  // becomes two blanks.
  EXPECT_EQ(WPFormatStringForGroupbox("  Options:  "), " Options ");
  EXPECT_EQ(WPFormatStringForGroupbox("a:: "), " a ");
  EXPECT_EQ(WPFormatStringForGroupbox(""), "  ");
  // The length is given because the literal holds a zero; without it the string would end before
  // the last dash.
  AnsiString text("a-b-c\0-", 7);
  WPSubstChar(text, '-', '+');
  EXPECT_EQ(text, AnsiString("a+b+c\0-", 7));  // stops at the zero
}

TEST(WPRoutines, Hexadecimal)
{
  const uint8_t bytes[] = {0x01, 0xAB};
  // Two bytes give four digits, and the fifth place holds the zero that EXPECT_STREQ needs.
  char hex[5] = "....";
  WPBinToHex(bytes, hex, 2);
  EXPECT_STREQ(hex, "01AB");

  uint8_t out[4] = {};
  // The blank between pairs is skipped, and the result counts stored bytes, not characters read.
  EXPECT_EQ(WPHexToBin2("01 ab", out, 4), 2);
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(out[1], 0xAB);
  EXPECT_EQ(WPHexToBin2("112233", out, 2), 2);  // stops at count
  EXPECT_EQ(out[2], 0x00);
  EXPECT_EQ(WPHexToBin2("f", out, 4), 0);       // half a pair stores nothing

  // One byte is read from two digits. A lone 7 counts as the high digit and gives 0x70, while a
  // bad first digit or a null pointer gives 0.
  EXPECT_EQ(WPBufferToHex("7f"), 0x7F);
  EXPECT_EQ(WPBufferToHex("7"), 0x70);
  EXPECT_EQ(WPBufferToHex("x7"), 0);
  EXPECT_EQ(WPBufferToHex(nullptr), 0);
}

TEST(WPRoutines, OleHeaderRoundTripAndTruncation)
{
  TWPRTFOLEHeader header;
  header.Values1[0] = 0x501;
  header.Values1[1] = 2;
  header.ClassName = "Paint.Picture";
  header.Values2[0] = 0;
  header.Values2[2] = 0x12345678;
  TMemoryStream stream;
  WPWriteOLEHead(header, stream);
  const auto* data = static_cast<const uint8_t*>(stream.Memory());
  const size_t size = static_cast<size_t>(stream.Size());
  // Six values of four bytes make 24, and the class name adds 13 characters and its closing zero.
  // The writer puts that length, 14, into Values1[2], which this test never sets.
  ASSERT_EQ(size, 24u + 14u);

  TWPRTFOLEHeader read;
  EXPECT_EQ(WPLoadOLEHead(read, data, size), data + size);
  EXPECT_EQ(read.ClassName, "Paint.Picture");
  EXPECT_EQ(read.Values1[2], 14u);
  EXPECT_EQ(read.Values2[2], 0x12345678u);
  // The cuts fall before the first value, inside the third, right before the name, one byte short
  // of the name's end and one byte short of the whole. Each must give nullptr.
  for (size_t cut : {size_t{0}, size_t{11}, size_t{12}, size_t{25}, size - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(WPLoadOLEHead(read, data, cut), nullptr);
  }

  // A name length from the data far beyond it, and a length of 0.
  std::vector<uint8_t> bad(data, data + size);
  // Bytes 8 to 11 hold the name length, low byte first. Changing the two outer ones turns 14 into
  // 0x7F0000FF, which must be refused rather than added to the data pointer.
  bad[8] = 0xFF;
  bad[11] = 0x7F;
  EXPECT_EQ(WPLoadOLEHead(read, bad.data(), bad.size()), nullptr);
  // With a name length of 0 the header is just its six values, so the returned pointer is 24 bytes
  // on.
  std::vector<uint8_t> empty(24, 0);
  EXPECT_EQ(WPLoadOLEHead(read, empty.data(), empty.size()), empty.data() + 24);
  EXPECT_EQ(read.ClassName, "");
}

TEST(WPRoutines, Colours)
{
  EXPECT_EQ(WPColorToString(0x0000FF), "red");
  // A TColor keeps red in its lowest byte, so 0x123456 has red 56, green 34 and blue 12, and the
  // text lists them in that order.
  EXPECT_EQ(WPColorToString(0x123456), "#563412");
  // Six digits after # are read as red, green, blue. Eight digits, like the $ form, are read as
  // the TColor number without its top byte, so #11FF0000 is 0xFF0000, which is blue. Names match
  // in any case, and unreadable text gives clNone.
  struct Case {
    std::string_view text;
    TColor color;
  } cases[] = {
      {"RED", 0x0000FF},         {"#FF0000", 0x0000FF},  {"$00FF0000", 0xFF0000}, {"#11FF0000", 0xFF0000},
      {"xyz", clNone},           {"", clNone},           {"#GG0000", clNone},     {"#FF00", clNone},
      {"clBtnFace", clBtnFace},  {"clred", clRed},       {"clNothing", clNone},   {"cl", clNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(WPStringToColor(c.text), c.color);
  }
}

TEST(WPRoutines, Comparisons)
{
  TAttr a, b;
  a.Width = 10;
  EXPECT_EQ(WPCompareCharAttr(a, b), 0);
  b.Style = {afsBold, afsUnderline};
  b.Size = 12;
  b.Background = 3;
  // Bold, underline, size and background each add a bit. Width still differs and adds none.
  EXPECT_EQ(WPCompareCharAttr(a, b), 1 | 4 | 0x10 | 0x40);

  TParagraph p, q;
  // The comparison writes to its first argument: a shading of 0 is stored as 100 in p, and then
  // equals q's.
  p.Shading = 0;
  q.Shading = 100;
  EXPECT_EQ(WPCompareParAttr(p, q, true, true), 0);
  EXPECT_EQ(p.Shading, 100);
  q.SpaceAfter = 5;
  EXPECT_EQ(WPCompareParAttr(p, q, false, false), 8);
  p.Prop += paprIsTable;  // in a cell the space after does not count
  EXPECT_EQ(WPCompareParAttr(p, q, false, false), 0);
  p.Prop += paprMultSpacing;
  q.Border.Width = 2;
  q.Prop += paprKeepN;
  EXPECT_EQ(WPCompareParAttr(p, q, false, false), 0x10);
  // The border width and paprKeepN differ in both calls but are reported only when the two flags
  // are set.
  EXPECT_EQ(WPCompareParAttr(p, q, true, true), 0x10 | 0x100 | 0x80000);
}

TEST(WPRoutines, PaperSizesAndClasses)
{
  struct Case {
    int width, height, id, index;
  } cases[] = {
      {11906, 16838, 9, wp_DinA4}, {11906, 16781, 9, wp_DinA4},  // 29.6 cm is taken as 29.7
      {12240, 15840, 1, wp_Letter}, {10000, 10000, -1, wp_Custom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    // The odd start value shows that the routine sets the index even when no paper matches.
    int index = -5;
    EXPECT_EQ(WPSelectPaperSize(c.width, c.height, index), c.id);
    EXPECT_EQ(index, c.index);
  }

  // Registering a class twice is silent.
  const TClass classes[] = {TComponent::StaticClass(), TComponent::StaticClass()};
  WPRegisterClasses(classes, 1);
  EXPECT_EQ(GetClass("TComponent"), TComponent::StaticClass());
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// Keeps the shared printer context's settings and closes the context at the end of a test.
struct TPrinterContextGuard {
  // The body runs before the members are destroyed, so the context is closed first and the saved
  // settings are put back afterwards.
  ~TPrinterContextGuard() { WPPrinterClose(); }
  TWPSettingGuard<bool> NoPrinter{FNoPrinterInstalled};
  TWPSettingGuard<int> PX{PrinterCanvasPX}, PY{PrinterCanvasPY};
  TWPSettingGuard<TWPTPrinter> Current{WPTPrinter};
};

TEST(WPRoutines, PrinterInformationContext)
{
  TPrinterContextGuard context;
  {
    // A backend without printers: opening must note that none is installed and leave no handle.
    TPrinterBackendGuard guard(std::make_unique<TRecordingPrinterBackend>());
    WPPrinterOpen();
    EXPECT_TRUE(FNoPrinterInstalled);
    EXPECT_FALSE(FWPPrinterCanvasHasHandle);
  }
  auto backend = std::make_unique<TRecordingPrinterBackend>();
  TRecordedPrinter office;
  office.Name = "Office";
  backend->AddPrinter(office);
  TRecordedPrinter raw;
  raw.Name = "Raw";
  raw.DpiX = raw.DpiY = 180;
  raw.CharacterStream = true;
  backend->AddPrinter(raw);
  TPrinterBackendGuard guard(std::move(backend));

  // The name is matched in any case, and WPPrinterName takes the printer's own spelling.
  WPPrinterOpenName("office");
  EXPECT_FALSE(FNoPrinterInstalled);
  EXPECT_TRUE(FWPPrinterCanvasHasHandle);
  EXPECT_EQ(PrinterCanvasPX, 600);
  EXPECT_EQ(WPPrinterName, "Office");
  EXPECT_NE(WPPrinterHDC, 0);

  // The resolution is still taken from the device, 180, although its handle and name are dropped.
  WPPrinterOpenName("Raw");  // a character-stream device is not kept
  EXPECT_EQ(PrinterCanvasPX, 180);
  EXPECT_FALSE(FWPPrinterCanvasHasHandle);
  EXPECT_EQ(WPPrinterHDC, 0);
  EXPECT_EQ(WPPrinterName, "");

  WPPrinterOpenName("Office");
  WPPrinterOpenName("NONE");
  EXPECT_FALSE(FWPPrinterCanvasHasHandle);
  EXPECT_EQ(WPPrinterHDC, 0);
}

// Printers without a default one: the context opens on the printer the process's printer object
// prints on, so that the text is laid out with the metrics it is printed with.
TEST(WPRoutines, PrinterInformationContextWithoutADefaultPrinter)
{
  TPrinterContextGuard context;
  // A fresh value removes any printer chosen earlier; the context guard brings the old one back.
  WPTPrinter = TWPTPrinter();
  auto backend = std::make_unique<TRecordingPrinterBackend>();
  for (const char* name : {"Office", "Lab"}) {
    TRecordedPrinter printer;
    printer.Name = name;
    printer.DpiX = printer.DpiY = 300;
    backend->AddPrinter(printer);
  }
  TPrinterBackendGuard guard(std::move(backend));
  ASSERT_EQ(PrinterBackend().DefaultPrinter(), "");

  WPPrinterOpen();
  AnsiString device, driver, port;
  TDevMode* devMode = nullptr;
  Printer().GetPrinter(device, driver, port, devMode);
  EXPECT_FALSE(FNoPrinterInstalled);
  EXPECT_TRUE(FWPPrinterCanvasHasHandle);
  EXPECT_NE(WPPrinterHDC, 0);
  // The expected name comes from the printer object, so the test holds whichever of the two
  // printers it picks.
  EXPECT_EQ(WPPrinterName, device);
  EXPECT_EQ(PrinterCanvasPX, 300);
}

}  // namespace
}  // namespace ampwise
