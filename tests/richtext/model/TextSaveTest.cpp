// Saving a long text to a file: the file holds exactly what the same save into memory holds, also
// where the writer's output runs past the pieces the file is written in.
#include <gtest/gtest.h>

#include <string>

#include "WPModelCheck.h"
#include "platform/core/TempFolder.h"

namespace ampwise {
namespace {

using TextSaveTest = TModelTest;

TEST_F(TextSaveTest, AFileHoldsWhatAMemorySaveHolds)
{
  // About 3 MB in paragraphs of 50 to 250 characters, with one paragraph of 70,000.
  std::string plain;
  for (int i = 0; plain.size() < 3u << 20; ++i) {
    plain.append(static_cast<size_t>(50 + (i * 31) % 200), static_cast<char>('a' + i % 26));
    if (i == 500)
      plain.append(70000, 'z');
    plain += "\r\n";
  }
  Load(text, plain);
  // A file never ends with the zero byte a memory save may add.
  text.Header().StoreOptions.Include(soNoNULLChar);
  test::TTempFolder folder;
  for (const char* format : {"ANSI", "RTF"}) {
    SCOPED_TRACE(format);
    const std::string memory = Save(text, format);
    const std::string name = folder.File("long.txt");
    text.TextSaveFormat = format;
    text.SaveToFile(name);
    EXPECT_EQ(text.LastResult, ecOK);
    const std::string file = test::ReadWholeFile(name);
    EXPECT_EQ(file.size(), memory.size());
    EXPECT_TRUE(file == memory);
  }
}

}  // namespace
}  // namespace ampwise
