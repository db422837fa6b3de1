#include "platform/core/SaveFile.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.h"

namespace ampwise {
namespace {

using test::ReadWholeFile;
using test::TTempFolder;
using test::WriteWholeFile;

// Injects `error` at `step` for the lifetime of the object.
struct TInjectedFault {
  TInjectedFault(TSaveStep step, int error)
  {
    SetSaveFaultHook([=](TSaveStep s) { return s == step ? error : 0; });
  }
  ~TInjectedFault() { SetSaveFaultHook({}); }
};

int ModeOf(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

size_t EntriesIn(const std::string& folder)
{
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder))
    ++n;
  return n;
}

TEST(SaveFile, ReplacesAndKeepsTheMode)
{
  TTempFolder dir;
  std::string path = dir.File("sheet.bxq");
  SaveFile(path, "first");
  EXPECT_EQ(ReadWholeFile(path), "first");
  ::chmod(path.c_str(), 0640);
  SaveFile(path, "second");
  EXPECT_EQ(ReadWholeFile(path), "second");
  EXPECT_EQ(ModeOf(path), 0640);
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(SaveFile, InjectedFailureLeavesTheOldFileWhole)
{
  for (TSaveStep step : {TSaveStep::Create, TSaveStep::Write, TSaveStep::Fsync, TSaveStep::Rename}) {
    for (bool streamed : {false, true}) {
      TTempFolder dir;
      std::string path = dir.File("sheet.bxq");
      WriteWholeFile(path, "old contents");
      ::chmod(path.c_str(), 0604);
      TInjectedFault fault(step, step == TSaveStep::Create ? ENOSPC : EIO);
      try {
        if (streamed) {
          TSaveStream s(path);
          s.WriteString("new contents");
          s.Commit();
        } else {
          SaveFile(path, "new contents");
        }
        ADD_FAILURE() << "no failure at step " << static_cast<int>(step);
      } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot save file " + path + ": " + (step == TSaveStep::Create ? "No space left on device" : "Input/output error"));
      }
      EXPECT_EQ(ReadWholeFile(path), "old contents") << static_cast<int>(step);
      EXPECT_EQ(ModeOf(path), 0604);
      EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "temporary file left behind";
    }
  }
}

TEST(SaveFile, ThroughASymbolicLinkReplacesTheTarget)
{
  TTempFolder dir;
  std::filesystem::create_directory(dir.File("real"));
  std::string target = dir.File("real/sheet.bxq");
  WriteWholeFile(target, "old");
  ::chmod(target.c_str(), 0600);
  std::string link = dir.File("link.bxq");
  ASSERT_EQ(::symlink("real/sheet.bxq", link.c_str()), 0);

  SaveFile(link, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(target), "new");
  EXPECT_EQ(ModeOf(target), 0600);

  TSaveStream s(link);
  EXPECT_EQ(s.TargetName(), dir.File("real/sheet.bxq"));
  s.WriteString("streamed");
  s.Commit();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(target), "streamed");
}

TEST(SaveFile, StreamIsPatchedThenCommittedOrDiscarded)
{
  TTempFolder dir;
  std::string path = dir.File("report.ndr");
  WriteWholeFile(path, "old");
  {
    TSaveStream s(path);
    s.WriteU32(0);
    s.WriteString("body");
    s.SetPosition(0);
    s.WriteU32(4);  // patch the header once the body is known
    EXPECT_EQ(ReadWholeFile(path), "old");
  }  // destroyed without Commit: discarded
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);

  TSaveStream s(path);
  s.WriteU32(0);
  s.WriteString("body");
  s.SetPosition(0);
  s.WriteU32(4);
  s.Commit();
  EXPECT_EQ(ReadWholeFile(path), std::string("\x04\0\0\0body", 8));
  EXPECT_THROW(s.Commit(), EFCreateError);
}

TEST(SaveFile, WritesInPlaceWhenTheFolderTakesNoNewFile)
{
  TTempFolder dir;
  std::string path = dir.File("locked.bxq");
  WriteWholeFile(path, "old");
  struct stat before;
  ::stat(path.c_str(), &before);
  {
    TInjectedFault fault(TSaveStep::Create, EACCES);
    SaveFile(path, "new");
  }
  struct stat after;
  ::stat(path.c_str(), &after);
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_EQ(before.st_ino, after.st_ino);
  // A new file cannot be written in place.
  TInjectedFault fault(TSaveStep::Create, EACCES);
  EXPECT_THROW(SaveFile(dir.File("absent.bxq"), "x"), EFCreateError);
}

}  // namespace
}  // namespace ampwise
