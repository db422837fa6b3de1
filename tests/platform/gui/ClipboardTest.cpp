// The clipboard's formats: named formats, the block layout, the MIME types other programs see in
// both directions, and the Qt service and the scripted double keeping blocks inside the process.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Picture.h"
#include "platform/gui/ScriptedServices.h"
#include "platform/gui/Services.h"

namespace ampwise {
namespace {

using namespace std::string_literals;

// Registering a known name returns its existing number, so these helpers can be called repeatedly
// without storing the result.
unsigned Rtf() { return RegisterClipboardFormat("Rich Text Format"); }
unsigned Html() { return RegisterClipboardFormat("HTML Format"); }

// Names are compared without case, but the first spelling is the one reported back. An empty name
// yields 0, which is no format, and a predefined format such as CF_TEXT has no registered name.
TEST(ClipboardFormats, NamedFormatsAreNumberedOncePerName)
{
  const unsigned rtf = Rtf();
  EXPECT_GE(rtf, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormat("rich text format"), rtf);
  EXPECT_NE(Html(), rtf);
  EXPECT_EQ(ClipboardFormatName(rtf), "Rich Text Format");
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(ClipboardFormatName(CF_TEXT), "");

  const std::string block = MakeClipboardBlock("ab");
  // Two data bytes and 36 zero bytes make 38 in all. Reading text stops at the first zero byte, so
  // the padding never becomes part of it.
  EXPECT_EQ(block, "ab"s + std::string(36, '\0')) << "the data, four zero bytes and 32 more";
  EXPECT_EQ(ClipboardBlockText("a\0b"s), "a");
}

TEST(ClipboardFormats, BlocksOfferedToOtherPrograms)
{
  const unsigned component = RegisterClipboardFormat("Component");
  // The s suffix on a literal keeps the zero bytes inside it; without it the string would end at
  // the first one and the cut-off cases would test nothing.
  struct Case {
    const char* name;
    unsigned format;
    std::string block;
    std::vector<TClipboardMime> expected;
  } cases[] = {
      {"RTF up to the first zero byte", Rtf(), MakeClipboardBlock("{\\rtf1 a}\0tail"s),
       {{"text/rtf", "{\\rtf1 a}"}, {"application/rtf", "{\\rtf1 a}"}}},
      // CR LF becomes LF, a lone CR stays; the code page's euro sign becomes UTF-8.
      {"text with line ends and 8-bit bytes", CF_TEXT, MakeClipboardBlock("a\r\nb\rc\n\x80\xE9"),
       {{"text/plain", "a\nb\rc\n\xE2\x82\xAC\xC3\xA9"}}},
      {"text up to the first zero byte", CF_TEXT, MakeClipboardBlock("x\0y"s), {{"text/plain", "x"}}},
      {"HTML", Html(), MakeClipboardBlock("<b>x</b>\0"s), {{"text/html", "<b>x</b>"}}},
      {"a picture whole, zero bytes included", CF_BITMAP, "\x89PNG\0\0\1"s, {{"image/png", "\x89PNG\0\0\1"s}}},
      {"a component under a private type", component, "obj\0data"s,
       {{"application/x-ampwise-clipboard-Component", "obj\0data"s}}},
      {"a format without MIME type", CF_METAFILEPICT, "meta"s, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lists are compared in order, so for RTF text/rtf must come before application/rtf. An
    // empty list means the format isn't offered to other programs.
    EXPECT_EQ(ClipboardBlockToMime(c.format, c.block), c.expected);
  }
}

TEST(ClipboardFormats, WhatOtherProgramsOfferBecomesBlocks)
{
  struct Case {
    const char* name;
    unsigned format;
    std::vector<TClipboardMime> offered;
    std::optional<std::string> expected;  // the data of the block; none when nothing maps
  } cases[] = {
      // Line ends stay as they came, characters the code page lacks (Ω) are dropped, é is kept.
      {"text", CF_TEXT, {{"text/plain", "a\nb\r\nc\rd\xCE\xA9\xC3\xA9\xE2\x82\xAC\0junk"s}}, "a\nb\r\nc\rd\xE9\x80"},
      {"no text", CF_TEXT, {{"text/html", "<p>"}}, std::nullopt},
      {"RTF from text/rtf first", Rtf(), {{"text/richtext", "{r}"}, {"text/rtf", "{t}\0x"s}}, "{t}"},
      {"RTF from application/rtf", Rtf(), {{"application/rtf", "{a}"}}, "{a}"},
      {"RTF from text/richtext", Rtf(), {{"text/richtext", "{r}"}}, "{r}"},
      {"no RTF", Rtf(), {{"text/plain", "x"}}, std::nullopt},
      {"HTML", Html(), {{"text/html", "<i>\xC3\xA9</i>\0"s}}, "<i>\xC3\xA9</i>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string block = "untouched";
    // The callback plays the other program: it is asked for one MIME type at a time, fills in the
    // bytes and says whether it has that type. The function's order of asking therefore decides,
    // not the order of the offer: with text/richtext listed first, text/rtf still wins.
    const bool found = ClipboardMimeToBlock(
        c.format,
        [&](const std::string& type, std::string& bytes) {
          for (const TClipboardMime& m : c.offered)
            if (m.Type == type) {
              bytes = m.Bytes;
              return true;
            }
          return false;
        },
        block);
    // This must stop the test on a mismatch, as the next step reads c.expected, which may hold no
    // value.
    ASSERT_EQ(found, c.expected.has_value());
    if (found) {
      // The data is cut at its first zero byte and then padded anew: "{t}\0x" becomes "{t}" and 36
      // zero bytes.
      EXPECT_EQ(block, MakeClipboardBlock(*c.expected));
    } else {
      // When nothing maps, the caller's string must be left as it was.
      EXPECT_EQ(block, "untouched");
    }
  }
  std::string png;
  ASSERT_TRUE(ClipboardMimeToBlock(
      CF_BITMAP,
      [](const std::string& type, std::string& bytes) {
        // The bytes are filled in for whatever type is asked, but only image/png is confirmed.
        // Unlike text, a picture is taken whole, with its zero byte and without padding.
        bytes = "\x89PNG\0\1"s;
        return type == "image/png";
      },
      png));
  EXPECT_EQ(png, "\x89PNG\0\1"s);
}

// Both services: blocks placed here read back exactly; what another program placed is converted.
TEST(ClipboardFormats, ServicesKeepBlocksAndConvertForeignData)
{
  const std::string rtf = MakeClipboardBlock("{\\rtf1 \\'e9}");
  const std::string text = MakeClipboardBlock("a\r\nb\xE9");
  // Blocks must come back byte for byte, padding included, while AsText returns the text without
  // it. SetBlock adds a format beside those already there, whereas SetAsText replaces everything.
  // The clipboard is left empty, so a caller that wants contents must place them again.
  auto placeAndRead = [&](IClipboardService& service) {
    service.Clear();
    service.SetBlock(Rtf(), rtf);
    service.SetBlock(CF_TEXT, text);
    std::string block;
    EXPECT_TRUE(service.GetBlock(Rtf(), block));
    EXPECT_EQ(block, rtf);
    EXPECT_TRUE(service.GetBlock(CF_TEXT, block));
    EXPECT_EQ(block, text);
    EXPECT_FALSE(service.HasFormat(Html()));
    EXPECT_EQ(service.AsText(), "a\r\nb\xE9");
    service.SetAsText("only");
    EXPECT_FALSE(service.HasFormat(Rtf())) << "text alone replaces the contents";
    EXPECT_EQ(service.AsText(), "only");
    service.Clear();
    EXPECT_FALSE(service.HasText());
  };
  // The text arrives as UTF-8 and is read back in the code page: the bytes C3 A9 become E9, and
  // the lone line feed stays as it is.
  const std::vector<TClipboardMime> foreign{{"text/richtext", "{\\rtf1 x}"}, {"text/plain", "x\ny\xC3\xA9"}};
  auto readForeign = [&](IClipboardService& service) {
    std::string block;
    EXPECT_TRUE(service.GetBlock(Rtf(), block));
    EXPECT_EQ(block, MakeClipboardBlock("{\\rtf1 x}"));
    EXPECT_EQ(service.AsText(), "x\ny\xE9");
  };

  {
    SCOPED_TRACE("scripted");
    TScriptedClipboard scripted;
    placeAndRead(scripted);
    scripted.Offer(foreign);
    readForeign(scripted);
    // The foreign formats were converted on reading and not stored as blocks of the double.
    EXPECT_TRUE(scripted.Blocks().empty());
  }
  {
    SCOPED_TRACE("Qt");
    IClipboardService& qt = QtClipboardService();
    placeAndRead(qt);
    // placeAndRead ended with Clear, so the blocks are placed again before looking at what Qt
    // offers to others.
    qt.SetBlock(Rtf(), rtf);
    qt.SetBlock(CF_TEXT, text);
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offered, nullptr);
    // Other programs get the data without padding, and the text below with LF line ends and as
    // UTF-8.
    EXPECT_EQ(offered->data("text/rtf").toStdString(), "{\\rtf1 \\'e9}");
    EXPECT_EQ(offered->data("application/rtf").toStdString(), "{\\rtf1 \\'e9}");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("a\nb\xC3\xA9"));

    auto* mime = new QMimeData();
    for (const TClipboardMime& m : foreign)
      mime->setData(QString::fromStdString(m.Type), QByteArray::fromStdString(m.Bytes));
    // The clipboard takes ownership of mime, so it isn't deleted here. The new contents replace
    // the service's own, and the service must now convert these and not return its earlier blocks.
    QGuiApplication::clipboard()->setMimeData(mime);
    readForeign(qt);
    qt.Clear();
  }
}

// Pictures come from the picture format, a PNG under CF_BITMAP or metafile bytes; a PNG whose
// header claims a size beyond a bitmap's limits is refused before its pixels are decoded.
TEST(ClipboardFormats, PicturesAndComponents)
{
  // The read and copy functions below take no service argument yet see this object's blocks, so it
  // has to exist before they are called.
  TScriptedClipboard clipboard;
  TPicture picture;
  // An empty clipboard is no error: the result is false and the picture stays without a graphic.
  EXPECT_FALSE(ReadPictureFromClipboard(picture));
  EXPECT_EQ(picture.Graphic(), nullptr);

  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  clipboard.SetBlock(CF_BITMAP, png.toStdString());
  ASSERT_TRUE(ReadPictureFromClipboard(picture));
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 30);
  EXPECT_EQ(picture.Height(), 20);

  TBitmap bitmap;
  bitmap.SetSize(7, 5);
  clipboard.Clear();
  // 7 x 5 differs from the 30 x 20 of the PNG, so the width tells which block the picture came
  // from.
  clipboard.SetBlock(PictureClipboardFormat(), PictureClipboardBlock(bitmap));
  ASSERT_TRUE(ReadPictureFromClipboard(picture));
  EXPECT_EQ(picture.Width(), 7);

  // A PNG of 40,000 x 40,000 pixels: a real file with the size in its header patched (and the
  // header's check sum made anew).
  std::string huge = png.toStdString();
  // Width is at bytes 16 to 19 and height at 20 to 23, high byte first. 40000 is 0x9C40, so both
  // become 00 00 9C 40.
  for (int i = 0; i < 2; ++i) {
    huge[16 + 4 * i] = 0;
    huge[17 + 4 * i] = 0;
    huge[18 + 4 * i] = static_cast<char>(40000 >> 8);
    huge[19 + 4 * i] = static_cast<char>(40000 & 0xFF);
  }
  uint32_t crc = 0xFFFFFFFF;
  // The check sum covers the four bytes of the chunk type and the 13 bytes of header data, bytes
  // 12 to 28. With a wrong sum the file could be refused as damaged, and the size limit would go
  // untested.
  for (int i = 12; i < 29; ++i) {
    crc ^= static_cast<uint8_t>(huge[static_cast<size_t>(i)]);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i)
    huge[static_cast<size_t>(29 + i)] = static_cast<char>(crc >> (24 - 8 * i));
  // The empty block counts as a picture that can't be read: the format is present, so the read
  // throws and doesn't return false.
  for (const std::string& bad : {huge, "\x89PNG junk"s, ""s}) {
    clipboard.Clear();
    clipboard.SetBlock(CF_BITMAP, bad);
    EXPECT_THROW(ReadPictureFromClipboard(picture), EInvalidGraphic);
    EXPECT_EQ(picture.Width(), 7) << "a failed read leaves the picture";
  }

  // A component and its name travel through the component format; without it there is none.
  RegisterClass(TComponent::StaticClass());
  // The class registry is shared by the whole process, so a destructor undoes the registration
  // even when an ASSERT returns early.
  struct Unregister {
    ~Unregister() { UnRegisterClass(TComponent::StaticClass()); }
  } unregister;
  TComponent component(nullptr);
  component.SetName("Named");
  component.SetTag(5);
  ASSERT_TRUE(CopyComponentToClipboard(&component));
  // The empty CF_BITMAP block from the loop above is gone, so copying a component replaces the
  // contents.
  EXPECT_EQ(clipboard.Blocks().size(), 1u);
  std::unique_ptr<TComponent> copy = ReadComponentFromClipboard();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Named");
  EXPECT_EQ(copy->Tag(), 5);
  clipboard.SetBlock(ComponentClipboardFormat(), "TPF0\x05junk");
  // A component block that can't be read throws, while a missing one gives null, as the last check
  // shows.
  EXPECT_THROW(ReadComponentFromClipboard(), Exception);
  clipboard.Clear();
  EXPECT_EQ(ReadComponentFromClipboard(), nullptr);
}

}  // namespace
}  // namespace ampwise
