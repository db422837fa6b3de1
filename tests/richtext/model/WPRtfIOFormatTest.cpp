// Loading in the "AUTO" format: data that no reader takes (binary data) is refused before the text
// changes; text, RTF and text ending in zero bytes load as they always did.
#include <gtest/gtest.h>

#include <string>

#include "WPModelCheck.h"
#include "platform/core/Streams.h"
#include "platform/core/TempFolder.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {
namespace {

// The bytes of a literal, zero bytes included.
template <size_t N>
std::string Bytes(const char (&literal)[N])
{
  return std::string(literal, N - 1);
}

const std::string Png = Bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10");
const std::string Zip = Bytes("PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0mimetype");

// A text "one two" with the cursor after "one", or an empty one.
void Prepare(TWPRTFTextIo& text, bool empty)
{
  if (empty)
    return;
  TMemoryStream stream;
  stream.WriteString("one two");
  stream.Seek(0, TSeekOrigin::soBeginning);
  text.TextLoadFormat = "ANSI";
  text.LoadFromStream(stream);
  text.CPPar = text.FirstPar();
  text.CPLine = text.CPPar->FirstLine;
  text.CPPosition = 3;
}

TEST(LoadFormatTest, BinaryDataIsRefusedAndTheTextStays)
{
  struct Case {
    const char* name;
    std::string bytes;
    bool refused;
    std::string loaded;
  };
  const Case cases[] = {
      {"picture", Png, true, ""},
      {"zip package", Zip, true, ""},
      {"a zero between text", Bytes("ab\0cd"), true, ""},
      {"text", "ab\r\ncd", false, "ab|cd"},
      {"text ending in zero bytes", Bytes("ab\r\ncd\0\0"), false, "ab|cd"},
      // Only the bytes the sniffer reads decide; the text reader stops at the zero.
      {"a zero beyond the sniffed bytes", std::string(2000, 'x') + Bytes("\0y"), false,
       std::string(2000, 'x')},
      {"RTF with zero bytes behind it", Bytes("{\\rtf1\\ansi ab}\0\x01"), false, "ab"},
  };
  test::TTempFolder folder;
  for (const Case& c : cases) {
    for (bool empty : {true, false}) {
      // The same data as a stream (the failure absorbed) and as a file (the failure raised).
      for (bool file : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (empty ? " into an empty text" : " into a text") +
                     (file ? " from a file" : " from a stream"));
        TWPRTFTextIo text(nullptr);
        TCheckAtEnd check{text};
        Prepare(text, empty);
        const std::string before = PlainText(text);
        text.TextLoadFormat = "AUTO";
        bool raised = false;
        if (file) {
          const std::string name = folder.File("data.dat");
          test::WriteWholeFile(name, c.bytes);
          try {
            text.LoadFromFile(name);
          } catch (const EWPIOClassError& e) {
            EXPECT_STREQ(e.what(), "File has wrong format!");
            raised = true;
          }
        } else {
          TMemoryStream stream;
          stream.WriteString(c.bytes);
          stream.Seek(0, TSeekOrigin::soBeginning);
          text.LoadFromStream(stream);
          if (c.refused) {
            EXPECT_EQ(stream.Position(), 0) << "a refused stream stays where it was";
          }
        }
        if (c.refused) {
          EXPECT_EQ(raised, file);
          EXPECT_EQ(text.LastResult, ecInvalidFile);
          EXPECT_EQ(PlainText(text), before);
        } else {
          EXPECT_FALSE(raised);
          EXPECT_EQ(text.LastResult, ecOK);
          EXPECT_EQ(PlainText(text), empty ? c.loaded : "one" + c.loaded + " two");
        }
      }
    }
  }
}

// An explicit format is the caller's choice: the text reader reads up to the zero byte.
TEST(LoadFormatTest, AnExplicitFormatIsNotSniffed)
{
  TWPRTFTextIo text(nullptr);
  TCheckAtEnd check{text};
  TMemoryStream stream;
  stream.WriteString(Bytes("ab\0cd"));
  stream.Seek(0, TSeekOrigin::soBeginning);
  text.TextLoadFormat = "ANSI";
  text.LoadFromStream(stream);
  EXPECT_EQ(text.LastResult, ecOK);
  EXPECT_EQ(PlainText(text), "ab");
}

}  // namespace
}  // namespace ampwise
