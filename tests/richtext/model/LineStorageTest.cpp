// A line's character and attribute buffers through every allocation routine and memory format
// switch, and the plain writer's runs over attribute slots that differ in little.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "WPModelCheck.h"
#include "platform/core/Locale.h"

namespace ampwise {
namespace {

using LineStorageTest = TModelTest;

std::string LineText(const TLine* line) { return std::string(line->Chars, line->Length); }

void Fill(TLine* line, const std::string& chars, const TAttr& attr)
{
  std::memcpy(line->Chars, chars.data(), chars.size());
  line->Chars[chars.size()] = 0;
  line->Length = static_cast<uint16_t>(chars.size());
  if (line->Attrs)
    for (size_t i = 0; i < chars.size(); ++i)
      line->Attrs[i] = attr;
}

// Every routine that replaces, grows, shrinks or drops a buffer keeps the other one (the sanitizer
// build reports any buffer freed twice, freed through the wrong pointer or read after its free).
TEST_F(LineStorageTest, BuffersSurviveEveryAllocationStep)
{
  TAttr bold = text.ActAttr;
  bold.Style.Include(afsBold);
  TLine* line = text.FirstPar()->FirstLine;
  text.NewLine(line, 20);
  ASSERT_EQ(line->Capacity, 24);
  Fill(line, "storage line", bold);

  ASSERT_TRUE(text.ReAllocLine(line, 300));
  EXPECT_EQ(LineText(line), "storage line");
  EXPECT_TRUE(line->Attrs[11].Style.Contains(afsBold));
  ASSERT_TRUE(text.ReAllocLine(line, 8));
  EXPECT_EQ(LineText(line), "storage");
  EXPECT_TRUE(line->Attrs[6].Style.Contains(afsBold));

  // New attribute slots keep the characters; new characters keep the attributes.
  ASSERT_TRUE(text.MakeNewAttrs(line, 8));
  EXPECT_EQ(LineText(line), "storage");
  EXPECT_FALSE(line->Attrs[0].Style.Contains(afsBold));
  Fill(line, "again", bold);
  ASSERT_TRUE(text.MakeNewChars(line, 16));
  EXPECT_EQ(line->Capacity, 16);
  ASSERT_TRUE(text.MakeNewAttrs(line, 16));
  Fill(line, "fresh buffers", bold);
  ASSERT_TRUE(text.ReAllocLine(line, 40));
  EXPECT_EQ(LineText(line), "fresh buffers");

  // Plain memory keeps the characters alone; rich memory gives every line slots again.
  TLine* second = line;
  text.NewLine(second, 50);
  Fill(second, "second line", bold);
  text.SetMemoryFormat(fmPlainText);
  EXPECT_EQ(line->Attrs, nullptr);
  EXPECT_EQ(LineText(line), "fresh buffers");
  EXPECT_EQ(LineText(second), "second line");
  ASSERT_TRUE(text.ReAllocLine(second, 60));
  text.SetMemoryFormat(fmRichText);
  ASSERT_NE(second->Attrs, nullptr);
  EXPECT_EQ(LineText(second), "second line");
  ASSERT_TRUE(text.ReAllocLine(second, 12));
  EXPECT_EQ(LineText(second), "second line");

  text.DelLine(text.FirstPar(), second);
  text.DestroyLineData(line);
  EXPECT_EQ(line->Chars, nullptr);
  EXPECT_EQ(line->Attrs, nullptr);
  text.DelLine(text.FirstPar(), line);
}

// A run goes through the charset of its own font: slots that differ from the run's first in the
// font, or in being hidden, start a run of their own wherever they stand in the line.
TEST_F(LineStorageTest, PlainWriterRunsSplitAtEveryDifference)
{
  if (GetACP() != 1252)
    GTEST_SKIP() << "the case is written for the Windows-1252 code page";
  TTextHeader& header = text.Header();
  const int ansi = header.AddFontName("Arial");
  const int cyrillic = header.AddFontName("Arial Cyr");
  header.SetFontCharset(ansi, 0);
  header.SetFontCharset(cyrillic, 204);
  TAttr a = text.ActAttr;
  a.Font = static_cast<uint8_t>(ansi);
  TAttr c = a;
  c.Font = static_cast<uint8_t>(cyrillic);
  TAttr hidden = a;
  hidden.Style.Include(afsHidden);

  // "\xe9" is e acute in 1252 and a Cyrillic letter 1252 lacks in 1251.
  const std::string chars = "\xe9\xe9\xe9\xe9x\xe9y\xe9";
  const TAttr attrs[] = {a, a, c, c, hidden, a, a, c};
  TLine* line = text.FirstPar()->FirstLine;
  ASSERT_TRUE(text.ReAllocLine(line, static_cast<int>(chars.size()) + 4));
  for (size_t i = 0; i < chars.size(); ++i) {
    line->Chars[i] = chars[i];
    line->Attrs[i] = attrs[i];
  }
  line->Length = static_cast<uint16_t>(chars.size());
  line->Chars[line->Length] = 0;
  EXPECT_EQ(Save(text), std::string("\xe9\xe9??\xe9y?") + '\0');
}

}  // namespace
}  // namespace ampwise
