// Saving a long text to a file: the file holds exactly what the same save into memory holds, also
// where the writer's output runs past the pieces the file is written in.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "WPModelCheck.h"
#include "platform/core/Locale.h"
#include "platform/core/SaveFile.h"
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

// About 2.2 MB of RTF (over 1 MiB even as plain text) over every kind of run a writer treats on its own: a header, hidden text, a
// link, fonts of a Greek and a Cyrillic charset, a table, empty paragraphs.
std::string LongRichText()
{
  std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset161 Greek Face;}{\\f2\\fcharset204 Cyrillic Face;}}"
      "{\\header head\\par}\\f0\\fs20 ";
  for (int i = 0; rtf.size() < 2200000; ++i) {
    rtf += "Plain words of paragraph " + std::to_string(i) + " that run on for a while {\\v hidden words} {\\f1 \\'e1\\'e2\\'e3} {\\f2 \\'e0\\'e1\\'e2} {\\b bold}";
    rtf += i % 7 == 0 ? "\\par\\par " : "\\par ";
    if (i % 50 == 0)
      rtf += "\\trowd\\cellx2000\\cellx4000\\intbl one\\cell two\\cell\\row\\pard ";
  }
  return rtf + "end\\par}";
}

// The folder's entries besides the saved file: none may stay after any save.
std::set<std::string> Entries(const test::TTempFolder& folder)
{
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    names.insert(entry.path().filename().string());
  return names;
}

TEST_F(TextSaveTest, EveryFormatAndCodePageWritesTheFileAMemorySaveWrites)
{
  Load(text, LongRichText(), "RTF");
  text.Header().StoreOptions.Include(soNoNULLChar);
  test::TTempFolder folder;
  struct Case {
    const char* Locale;  // its code page is the one plain text is written in
    const char* Extension;
    const char* SaveFormat;
    const char* MemoryFormat;  // what the extension chooses, or the save format itself
  };
  const Case cases[] = {
      {"en_US", ".rtf", "AUTO", "RTF"},   {"en_US", ".DOC", "auto", "RTF"},  {"en_US", ".dat", "AUTO", "AUTO"},
      {"en_US", ".Txt", "AUTO", "ANSI"},  {"ru_RU", ".dat", "ANSI", "ANSI"}, {"el_GR", ".txt", "AUTO", "ANSI"},
      {"ru_RU", ".txt", "RTF", "RTF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Locale) + " " + c.Extension + " " + c.SaveFormat);
    TLocaleGuard guard(c.Locale);
    const std::string memory = Save(text, c.MemoryFormat);
    ASSERT_GT(memory.size(), 1u << 20);
    const std::string name = folder.File(std::string("long") + c.Extension);
    text.TextSaveFormat = c.SaveFormat;
    text.SaveToFile(name);
    EXPECT_EQ(text.LastResult, ecOK);
    const std::string file = test::ReadWholeFile(name);
    EXPECT_EQ(file.size(), memory.size());
    EXPECT_TRUE(file == memory);
    std::filesystem::remove(name);
    EXPECT_TRUE(Entries(folder).empty());
  }
  // A folder that takes no new file: the file is written in place, with the same bytes.
  const std::string name = folder.File("kept.rtf");
  test::WriteWholeFile(name, "old");
  text.Header().StoreOptions.Include(soDontRenameToBAKFile);
  SetSaveFaultHook([](TSaveStep step) { return step == TSaveStep::Create ? EACCES : 0; });
  text.TextSaveFormat = "AUTO";
  text.SaveToFile(name);
  SetSaveFaultHook({});
  EXPECT_EQ(text.LastResult, ecOK);
  EXPECT_TRUE(test::ReadWholeFile(name) == Save(text, "RTF"));
  EXPECT_EQ(Entries(folder), std::set<std::string>{"kept.rtf"});
}

// Ignores the signal a write past the file size limit raises, so that the write fails instead.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes)
  {
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit()
  {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

TEST_F(TextSaveTest, AFailurePartWayKeepsTheOldFileAndReportsIt)
{
  Load(text, LongRichText(), "RTF");
  text.Header().StoreOptions.Include(soNoNULLChar);
  test::TTempFolder folder;
  const std::string name = folder.File("doc.rtf");
  const std::string old = "{\\rtf1 old contents\\par}";
  // The old file has a backup name free and taken: neither backup may stay.
  for (bool takenBackup : {false, true})
    for (int failure = 0; failure < 4; ++failure) {
      SCOPED_TRACE(std::string(failure == 0   ? "the second megabyte refused"
                               : failure == 1 ? "the file size limit reached"
                               : failure == 2 ? "the backup made, then the rename refused"
                                              : "no writer for the extension") +
                   (takenBackup ? ", backup name taken" : ""));
      std::filesystem::remove_all(folder.Path());
      std::filesystem::create_directory(folder.Path());
      test::WriteWholeFile(name, old);
      if (takenBackup)
        test::WriteWholeFile(folder.File("doc.BAK"), "older");
      const std::set<std::string> before = Entries(folder);
      std::atomic<int> writes{0};
      text.TextSaveFormat = "AUTO";
      if (failure == 0) {
        SetSaveFaultHook([&](TSaveStep step) { return step == TSaveStep::Write && ++writes == 2 ? ENOSPC : 0; });
        EXPECT_THROW(text.SaveToFile(name), Exception);
        SetSaveFaultHook({});
        EXPECT_EQ(writes, 2);
      } else if (failure == 1) {
        TFileSizeLimit limit(1536 * 1024);
        EXPECT_THROW(text.SaveToFile(name), Exception);
      } else if (failure == 2) {
        SetSaveFaultHook([](TSaveStep step) { return step == TSaveStep::Rename ? EIO : 0; });
        EXPECT_THROW(text.SaveToFile(name), Exception);
        SetSaveFaultHook({});
      } else {
        EXPECT_THROW(text.SaveToFile(folder.File("doc.htm")), EWPIOClassError);
      }
      EXPECT_EQ(text.LastResult, ecEndOfFile);
      EXPECT_EQ(test::ReadWholeFile(name), old);
      EXPECT_EQ(Entries(folder), before);
      EXPECT_FALSE(text.SavingToFile);
      EXPECT_TRUE(text.FileExtension.empty());
      EXPECT_TRUE(text.SaveFileName.empty());
    }
  // The next save goes through whole.
  text.SaveToFile(name);
  EXPECT_EQ(text.LastResult, ecOK);
  EXPECT_TRUE(test::ReadWholeFile(name) == Save(text, "RTF"));
}

TEST_F(TextSaveTest, ABackupThatCannotBeMadeFailsTheSave)
{
  // The longest name a folder takes, whose ".BAK" name is three bytes too long.
  Load(text, "new");
  test::TTempFolder folder;
  const std::string name = folder.File(std::string(253, 'x') + ".a");
  test::WriteWholeFile(name, "old");
  ASSERT_EQ(test::ReadWholeFile(name), "old");
  EXPECT_THROW(text.SaveToFile(name), Exception);
  EXPECT_EQ(text.LastResult, ecEndOfFile);
  EXPECT_EQ(test::ReadWholeFile(name), "old");
  EXPECT_EQ(Entries(folder).size(), 1u);
}

}  // namespace
}  // namespace ampwise
