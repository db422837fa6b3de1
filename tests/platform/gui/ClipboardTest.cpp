// The clipboard's formats: named formats, the block layout, the MIME types other programs see in
// both directions, and the Qt service and the scripted double keeping blocks inside the process.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gui/ScriptedServices.h"
#include "platform/gui/Services.h"

namespace ampwise {
namespace {

using namespace std::string_literals;

unsigned Rtf() { return RegisterClipboardFormat("Rich Text Format"); }
unsigned Html() { return RegisterClipboardFormat("HTML Format"); }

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
  EXPECT_EQ(block, "ab"s + std::string(36, '\0')) << "the data, four zero bytes and 32 more";
  EXPECT_EQ(ClipboardBlockText("a\0b"s), "a");
}

TEST(ClipboardFormats, BlocksOfferedToOtherPrograms)
{
  const unsigned component = RegisterClipboardFormat("Component");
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
      // A lone LF becomes CR LF, characters the code page lacks (Ω) are dropped, é is kept.
      {"text", CF_TEXT, {{"text/plain", "a\nb\r\nc\xCE\xA9\xC3\xA9\xE2\x82\xAC\0junk"s}}, "a\r\nb\r\nc\xE9\x80"},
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
    ASSERT_EQ(found, c.expected.has_value());
    if (found) {
      EXPECT_EQ(block, MakeClipboardBlock(*c.expected));
    } else {
      EXPECT_EQ(block, "untouched");
    }
  }
  std::string png;
  ASSERT_TRUE(ClipboardMimeToBlock(
      CF_BITMAP,
      [](const std::string& type, std::string& bytes) {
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
  const std::vector<TClipboardMime> foreign{{"text/richtext", "{\\rtf1 x}"}, {"text/plain", "x\ny\xC3\xA9"}};
  auto readForeign = [&](IClipboardService& service) {
    std::string block;
    EXPECT_TRUE(service.GetBlock(Rtf(), block));
    EXPECT_EQ(block, MakeClipboardBlock("{\\rtf1 x}"));
    EXPECT_EQ(service.AsText(), "x\r\ny\xE9");
  };

  {
    SCOPED_TRACE("scripted");
    TScriptedClipboard scripted;
    placeAndRead(scripted);
    scripted.Offer(foreign);
    readForeign(scripted);
    EXPECT_TRUE(scripted.Blocks().empty());
  }
  {
    SCOPED_TRACE("Qt");
    IClipboardService& qt = QtClipboardService();
    placeAndRead(qt);
    qt.SetBlock(Rtf(), rtf);
    qt.SetBlock(CF_TEXT, text);
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->data("text/rtf").toStdString(), "{\\rtf1 \\'e9}");
    EXPECT_EQ(offered->data("application/rtf").toStdString(), "{\\rtf1 \\'e9}");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("a\nb\xC3\xA9"));

    auto* mime = new QMimeData();
    for (const TClipboardMime& m : foreign)
      mime->setData(QString::fromStdString(m.Type), QByteArray::fromStdString(m.Bytes));
    QGuiApplication::clipboard()->setMimeData(mime);
    readForeign(qt);
    qt.Clear();
  }
}

}  // namespace
}  // namespace ampwise
