#include "platform/core/SaveFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "TempFolder.h"
#include "support/ForkedChild.h"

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

// The folder refuses a new file (an injected EACCES at Create) and the file is written in place.
class TInPlaceFault {
public:
  // `failingWrite`: the number of the write that fails with ENOSPC, 0 for none.
  explicit TInPlaceFault(int failingWrite)
  {
    SetSaveFaultHook([this, failingWrite](TSaveStep step) {
      if (step == TSaveStep::Create)
        return EACCES;
      return step == TSaveStep::Write && ++FWrites == failingWrite ? ENOSPC : 0;
    });
  }
  ~TInPlaceFault() { SetSaveFaultHook({}); }

private:
  std::atomic<int> FWrites{0};
};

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

// A write in place that fails part-way (a full disk) puts the old content back, longer or shorter
// than the new one; a save beyond the file size limit is refused before anything is written (the
// signal keeps its default here: nothing may be written that raises it).
TEST(SaveFile, InPlaceFailureKeepsTheOldContent)
{
  const std::string oldText(3000, 'o');
  struct Case {
    const char* What;
    size_t NewSize;
    int FailingWrite;
  } cases[] = {
      {"longer, the part beyond the old end refused", 5000, 1},
      {"longer, the overwriting refused", 5000, 2},
      {"shorter, the overwriting refused", 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TTempFolder dir;
    const std::string path = dir.File("locked.bxq");
    WriteWholeFile(path, oldText);
    {
      TInPlaceFault fault(c.FailingWrite);
      try {
        SaveFile(path, std::string(c.NewSize, 'n'));
        ADD_FAILURE() << "no failure";
      } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot save file " + path + ": No space left on device");
      }
    }
    EXPECT_TRUE(ReadWholeFile(path) == oldText);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  }

  TTempFolder dir;
  const std::string path = dir.File("limited.bxq");
  WriteWholeFile(path, oldText);
  pid_t child = test::SpawnChild([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return 10;
    TInPlaceFault fault(0);
    try {
      SaveFile(path, std::string(5000, 'n'));
      return 11;
    } catch (const EFCreateError& e) {
      return e.Message() == "Cannot save file " + path + ": File too large" ? 0 : 12;
    }
  });
  EXPECT_EQ(test::ReapChild(child, 20), 0);
  EXPECT_TRUE(ReadWholeFile(path) == oldText);
}

// With the file size limit reached, a save reports "File too large" and the program goes on: the
// program's start-up makes the write fail instead of the signal ending the process. The child
// starts with the signal's default disposition, as a program does.
TEST(SaveFile, FileSizeLimitIsReportedAndTheProgramGoesOn)
{
  TTempFolder dir;
  const std::string path = dir.File("big.bxq");
  WriteWholeFile(path, "old contents");
  pid_t child = test::SpawnChild([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    IgnoreFileSizeSignal();
    rlimit limit{8192, 8192};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return 10;
    const std::string expected = "Cannot save file " + path + ": File too large";
    try {
      TSaveStream stream(path);
      for (int i = 0; i < 10; ++i)
        stream.WriteString(std::string(1000, 'x'));
      stream.Commit();
      return 11;
    } catch (const EFCreateError& e) {
      if (e.Message() != expected)
        return 12;
    }
    try {
      SaveFile(path, std::string(10000, 'x'));
      return 13;
    } catch (const EFCreateError& e) {
      if (e.Message() != expected)
        return 14;
    }
    return 0;
  });
  EXPECT_EQ(test::ReapChild(child, 20), 0) << "the save was not reported, or the signal ended the child";
  EXPECT_EQ(ReadWholeFile(path), "old contents");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "temporary file left behind";
}

// The temporary file is readable by its owner only while it is written; the new file then gets the
// old file's mode, or what a new file gets.
TEST(SaveFile, TemporaryFileIsPrivateUntilTheRename)
{
  const mode_t oldMask = ::umask(022);
  TTempFolder dir;
  for (int mode : {0600, 0644, 0664, -1}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.File("sheet" + std::to_string(mode) + ".bxq");
    if (mode >= 0) {
      WriteWholeFile(path, "old");
      ::chmod(path.c_str(), static_cast<mode_t>(mode));
    }
    TSaveStream stream(path);
    stream.WriteString("new");
    EXPECT_EQ(ModeOf(stream.FileName()) & 077, 0);
    stream.Commit();
    EXPECT_EQ(ModeOf(path), mode >= 0 ? mode : 0644);
  }
  ::umask(oldMask);
}

// A save by root keeps the file's owner and group; one by a user who may not give the old group
// keeps no more for the saver's group than everyone has.
TEST(SaveFile, OwnerAndGroupAreKeptWherePermitted)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give a file to another user";
  TTempFolder dir;
  const std::string path = dir.File("shared.bxq");
  WriteWholeFile(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ::chmod(path.c_str(), 0640);
  SaveFile(path, "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // The saver (nobody, in no group of the file) writes into a folder of its own.
  ::chown(dir.Path().c_str(), 65534, 65534);
  const std::string other = dir.File("other.bxq");
  WriteWholeFile(other, "old");
  ::chown(other.c_str(), 65534, 4242);
  ::chmod(other.c_str(), 0664);
  pid_t child = test::SpawnChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
      return 10;
    try {
      SaveFile(other, "new");
    } catch (const Exception&) {
      return 11;
    }
    return 0;
  });
  ASSERT_EQ(test::ReapChild(child, 20), 0);
  ASSERT_EQ(::stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// What saves killed part-way left beside a file is removed by its next save, once their process has
// ended and the file has rested a minute; other files stay.
TEST(SaveFile, LeftoversOfKilledSavesAreCollected)
{
  TTempFolder dir;
  const std::string path = dir.File("sheet.bxq");
  WriteWholeFile(path, "old");
  pid_t killed = test::SpawnChild([&] {
    TSaveStream stream(path);
    stream.WriteString("half");
    ::raise(SIGKILL);
    return 0;
  });
  EXPECT_EQ(test::ReapChild(killed, 20), -1);
  std::string leftover;
  for (auto& entry : std::filesystem::directory_iterator(dir.Path()))
    if (entry.path().filename() != "sheet.bxq")
      leftover = entry.path().filename();
  ASSERT_EQ(leftover.rfind(".sheet.bxq.~" + std::to_string(killed) + ".", 0), 0u) << leftover;

  const std::string dead = std::to_string(killed);
  const std::string alive = std::to_string(::getppid());
  struct Left {
    std::string Name;
    bool Rested;
    bool Collected;
  } lefts[] = {
      {leftover, true, true},
      {".sheet.bxq.~" + dead + ".99999", false, false},   // still written by a save elsewhere
      {".sheet.bxq.~" + alive + ".1", true, false},   // its process runs
      {".other.bxq.~" + dead + ".0", true, false},    // another file's
      {".sheet.bxq.~" + dead + ".x", true, false},    // not a name a save gives
  };
  for (const Left& left : lefts) {
    if (left.Name != leftover)
      WriteWholeFile(dir.File(left.Name), "left");
    if (left.Rested) {
      const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(left.Name).c_str(), times, 0), 0);
    }
  }
  SaveFile(path, "new");
  EXPECT_EQ(ReadWholeFile(path), "new");
  for (const Left& left : lefts)
    EXPECT_EQ(std::filesystem::exists(dir.File(left.Name)), !left.Collected) << left.Name;
}

// A target that is there and is not a regular file is refused, and stays what it was.
TEST(SaveFile, TargetThatIsNotARegularFileIsRefused)
{
  TTempFolder dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("pipe", dir.File("link-to-pipe").c_str()), 0);
  const std::string socketPath = dir.File("socket");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_directory(dir.File("folder"));

  const struct {
    std::string Name;
    std::string Reason;
  } cases[] = {
      {"pipe", "Not a regular file"},
      {"link-to-pipe", "Not a regular file"},
      {"socket", "Not a regular file"},
      {"folder", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(c.Name);
    const std::string expected = "Cannot save file " + path + ": " + c.Reason;
    for (bool streamed : {false, true}) {
      try {
        if (streamed) {
          TSaveStream stream(path);
          stream.WriteString("new");
          stream.Commit();
        } else {
          SaveFile(path, "new");
        }
        ADD_FAILURE() << "saved";
      } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), expected);
      }
    }
  }
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(EntriesIn(dir.Path()), 4u);
  ::close(sock);
}

}  // namespace
}  // namespace ampwise
