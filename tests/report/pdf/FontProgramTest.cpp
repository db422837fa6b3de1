// Outline metrics and font files of the font service's faces, read from the Liberation files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/graphics/FontProgram.h"

namespace ampwise::test {
namespace {

// Pins what the font service reports for the Liberation faces to values known from the font files.
// One test asks for a font at 1000 units and compares its outline metrics; the other resolves a
// face, reads the file it names and compares those bytes with the ones the service returns. Both
// need exactly these fonts installed, since a substitute would have other numbers.
TEST(FontProgram, OutlineMetricsOfTheLiberationFaces)
{
  struct Case {
    TFontSpec spec;
    uint8_t family, proportion;  // PANOSE bytes 1 and 4
    int italicAngle;             // -16.33 in the file
    int box[4];                  // left, top, right, bottom at an em of 1000
  };
  const Case cases[] = {{{"Liberation Sans"}, 2, 4, 0, {-544, 980, 1302, -303}},
                        {{"Liberation Mono"}, 2, 9, 0, {-482, 981, 743, -300}},
                        {{"Liberation Serif", false, true}, 2, 3, -16, {-544, 981, 1287, -303}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec.Name);
    const auto font = FontService().Font(c.spec, 1000);
    const TOutlineMetrics m = OutlineMetrics(*font);
    EXPECT_EQ(m.FirstChar, 32);
    EXPECT_EQ(m.LastChar, 255);
    EXPECT_EQ(m.Panose[0], c.family);
    EXPECT_EQ(m.Panose[3], c.proportion);
    // The angle is a whole number, so -16.33 in the file is reported as -16.
    EXPECT_EQ(m.ItalicAngle, c.italicAngle);
    EXPECT_TRUE(m.AllowsEmbedding);
    EXPECT_EQ((std::vector<int>{m.FontBoxLeft, m.FontBoxTop, m.FontBoxRight, m.FontBoxBottom}),
              (std::vector<int>{c.box[0], c.box[1], c.box[2], c.box[3]}));
  }
}

TEST(FontProgram, FontFileIsTheWholeFile)
{
  const auto face = FontService().ResolveFace({"Liberation Sans"});
  std::ifstream file(face->FileName(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  // A file that failed to open would read as an empty string; this stops the comparison below from
  // passing on two empty strings.
  ASSERT_GT(bytes.size(), 10000u);
  // Compared inside EXPECT_TRUE so that a mismatch doesn't print the binary contents.
  EXPECT_TRUE(FontFileBytes(*face) == bytes);
  EXPECT_EQ(SelectedCharset(*face, ANSI_CHARSET), ANSI_CHARSET);
  // A charset the face lacks falls back to the first one it lists.
  EXPECT_EQ(SelectedCharset(*face, SHIFTJIS_CHARSET), face->Charsets().front());
}

}  // namespace
}  // namespace ampwise::test
