#include "platform/core/SaveFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ampwise {

namespace {

std::mutex gFaultMutex;
std::function<int(TSaveStep)> gFaultHook;

int InjectedFault(TSaveStep step)
{
  std::lock_guard lock(gFaultMutex);
  return gFaultHook ? gFaultHook(step) : 0;
}

[[noreturn]] void SaveFailed(const std::string& path, const std::string& reason)
{
  throw EFCreateError("Cannot save file " + path + ": " + reason);
}

[[noreturn]] void SaveFailed(const std::string& path, int error) { SaveFailed(path, SystemErrorText(error)); }

std::string DirectoryOf(const std::string& path)
{
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that a save replaces: `path`, or the final target of the symbolic links it names.
// Returns false with `error` set when the chain cannot be followed.
bool ResolveTarget(const std::string& path, std::string& target, int& error)
{
  target = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return true;
    std::string link(PATH_MAX, '\0');
    ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) {
      error = errno;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    target = !link.empty() && link[0] == '/' ? link : DirectoryOf(target) + "/" + link;
  }
  error = ELOOP;
  return false;
}

// What a save replaces: nothing (Mode -1) or a regular file. Anything else is refused, so that a
// FIFO or a device is neither written into nor replaced by a file.
struct TOldFile {
  int Mode = -1;
  uid_t Owner = 0;
  gid_t Group = 0;
};

TOldFile ExamineTarget(const std::string& path, const std::string& target)
{
  TOldFile old;
  struct stat st;
  if (::stat(target.c_str(), &st) != 0)
    return old;  // a new file; a folder that cannot be searched fails when the file is made
  if (S_ISDIR(st.st_mode))
    SaveFailed(path, EISDIR);
  if (!S_ISREG(st.st_mode))
    SaveFailed(path, "Not a regular file");
  old.Mode = static_cast<int>(st.st_mode & 07777);
  old.Owner = st.st_uid;
  old.Group = st.st_gid;
  return old;
}

// The process's umask, read without setting it (setting it to read it races other threads).
mode_t CurrentUmask()
{
  mode_t mask = 022;
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return mask;
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0)
    return mask;
  std::string_view text(buffer, static_cast<size_t>(n));
  size_t at = text.find("\nUmask:");
  if (at == std::string_view::npos)
    return mask;
  at = text.find_first_not_of(" \t", at + 7);
  if (at == std::string_view::npos)
    return mask;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value, 8);
  return ec == std::errc() ? static_cast<mode_t>(value & 0777) : mask;
}

// Removes what killed saves of `target` left beside it: ".<name>.~<pid>.<n>" files of this user
// whose process has ended, untouched for a minute (a save running on another machine sharing the
// folder writes to its file all the time).
void CollectLeftovers(const std::string& target)
{
  // Appended piece by piece: the compiler's overlap check misreads `"." + std::string` (a false
  // -Wrestrict in optimised builds).
  std::string stem(1, '.');
  stem += BaseNameOf(target);
  stem += ".~";
  DIR* dir = ::opendir(DirectoryOf(target).c_str());
  if (!dir)
    return;
  const int dirFd = ::dirfd(dir);
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(stem))
      continue;
    const char* const end = name.data() + name.size();
    pid_t pid = 0;
    auto [dot, pidError] = std::from_chars(name.data() + stem.size(), end, pid);
    if (pidError != std::errc() || pid <= 0 || dot == end || *dot != '.')
      continue;
    unsigned long number = 0;
    auto [last, numberError] = std::from_chars(dot + 1, end, number);
    if (numberError != std::errc() || last != end)
      continue;
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
      continue;
    struct stat st;
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || now - st.st_mtime < 60)
      continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// Creates an empty temporary file beside `target`, readable and writable by its owner only.
int CreateTemp(const std::string& target, std::string& temp, int& error)
{
  static std::atomic<unsigned> counter{0};
  if (int fault = InjectedFault(TSaveStep::Create)) {
    error = fault;
    return -1;
  }
  std::string stem = DirectoryOf(target) + "/." + BaseNameOf(target) + ".~" + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = stem + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
      return fd;
    if (errno != EEXIST && errno != EINTR) {
      error = errno;
      return -1;
    }
  }
  error = EEXIST;
  return -1;
}

bool BeyondFileSizeLimit(size_t size)
{
  struct rlimit limit;
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur;
}

// Writes all bytes at the file position unless a fault is injected or the system refuses; returns
// 0 or an errno.
int WriteAll(int fd, const char* data, size_t count)
{
  if (count > 0)
    if (int fault = InjectedFault(TSaveStep::Write))
      return fault;
  while (count > 0) {
    ssize_t n = ::write(fd, data, std::min<size_t>(count, 1 << 30));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

// As WriteAll, at `offset`; `injectable` false for the writing back of old content.
int WriteAllAt(int fd, const char* data, size_t count, off_t offset, bool injectable = true)
{
  if (count > 0 && injectable)
    if (int fault = InjectedFault(TSaveStep::Write))
      return fault;
  while (count > 0) {
    ssize_t n = ::pwrite(fd, data, std::min<size_t>(count, 1 << 30), offset);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    data += n;
    offset += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

int SyncFile(int fd)
{
  if (int fault = InjectedFault(TSaveStep::Fsync))
    return fault;
  return ::fsync(fd) == 0 ? 0 : errno;
}

void SyncDirectory(const std::string& target)
{
  // Best effort: some file systems refuse fsync on a directory; the rename itself has happened.
  int fd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

struct TCloser {
  int Handle;
  ~TCloser() { ::close(Handle); }
};

// The whole content of the open file `fd` of `size` bytes (less when it is shorter); 0 or an errno.
int ReadAll(int fd, size_t size, std::string& bytes)
{
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (n == 0)
      break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return 0;
}

// Writes `bytes` into the existing file itself: the last resort when its folder takes no new file
// (`refusal` is the folder's error). The old content is kept in memory and written back when the
// new cannot be written whole; the part that makes the file longer goes first, so that a full disk
// or the size limit is met before any old byte is overwritten.
void SaveInPlace(const std::string& path, const std::string& target, std::string_view bytes, int refusal)
{
  int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    SaveFailed(path, errno == EACCES ? refusal : errno);  // a file that cannot be read back is not risked
  TCloser closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0)
    SaveFailed(path, errno);
  if (!S_ISREG(st.st_mode))
    SaveFailed(path, "Not a regular file");
  std::string old;
  if (int error = ReadAll(fd, static_cast<size_t>(st.st_size), old))
    SaveFailed(path, error);
  if (BeyondFileSizeLimit(bytes.size()))
    SaveFailed(path, EFBIG);

  const size_t common = std::min(old.size(), bytes.size());
  int error = 0;
  if (bytes.size() > old.size()) {
    error = WriteAllAt(fd, bytes.data() + common, bytes.size() - common, static_cast<off_t>(common));
    if (error) {
      ::ftruncate(fd, static_cast<off_t>(old.size()));
      SaveFailed(path, error);
    }
  }
  error = WriteAllAt(fd, bytes.data(), common, 0);
  if (error == 0 && bytes.size() < old.size() && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
    error = errno;
  if (error == 0)
    error = SyncFile(fd);
  if (error == 0)
    return;
  // The old content goes back into the blocks it had.
  int restore = WriteAllAt(fd, old.data(), old.size(), 0, false);
  if (restore == 0 && ::ftruncate(fd, static_cast<off_t>(old.size())) != 0)
    restore = errno;
  if (restore == 0 && ::fsync(fd) != 0)
    restore = errno;
  if (restore != 0)
    SaveFailed(path, SystemErrorText(error) + "; the old content could not be written back: " + SystemErrorText(restore));
  SaveFailed(path, error);
}

void EmptyHandler(int) {}

}  // namespace

void IgnoreFileSizeSignal()
{
  // A handler that does nothing rather than SIG_IGN: the write still fails with EFBIG, and programs
  // started from this one get the default disposition back.
  struct sigaction action {};
  action.sa_handler = EmptyHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGXFSZ, &action, nullptr);
}

void SetSaveFaultHook(std::function<int(TSaveStep step)> hook)
{
  std::lock_guard lock(gFaultMutex);
  gFaultHook = std::move(hook);
}

void SaveFile(const std::string& path, std::string_view bytes)
{
  std::string target;
  int error = 0;
  if (!ResolveTarget(path, target, error))
    SaveFailed(path, error);
  const TOldFile old = ExamineTarget(path, target);
  if (BeyondFileSizeLimit(bytes.size()))
    SaveFailed(path, EFBIG);
  CollectLeftovers(target);
  std::string temp;
  int fd = CreateTemp(target, temp, error);
  if (fd < 0) {
    if ((error == EACCES || error == EPERM) && old.Mode >= 0 && ::access(target.c_str(), W_OK) == 0) {
      SaveInPlace(path, target, bytes, error);
      return;
    }
    SaveFailed(path, error);
  }
  TSaveStream stream(TSaveStream::TParts{path, target, temp, fd, old.Mode, old.Owner, old.Group});
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.Commit();
}

TSaveStream::TParts TSaveStream::Open(const std::string& path)
{
  TParts parts;
  parts.Path = path;
  int error = 0;
  if (!ResolveTarget(path, parts.Target, error))
    SaveFailed(path, error);
  const TOldFile old = ExamineTarget(path, parts.Target);
  parts.Mode = old.Mode;
  parts.Owner = old.Owner;
  parts.Group = old.Group;
  CollectLeftovers(parts.Target);
  parts.Handle = CreateTemp(parts.Target, parts.Temp, error);
  if (parts.Handle < 0)
    SaveFailed(path, error);
  return parts;
}

TSaveStream::TSaveStream(const std::string& path) : TSaveStream(Open(path)) {}

TSaveStream::TSaveStream(TParts parts)
  : TFileStream(parts.Handle, std::move(parts.Temp)), FPath(std::move(parts.Path)), FTarget(std::move(parts.Target)),
    FMode(parts.Mode), FOwner(parts.Owner), FGroup(parts.Group)
{
}

TSaveStream::~TSaveStream()
{
  if (FOpen)
    Discard();
}

int64_t TSaveStream::Write(const void* buffer, int64_t count)
{
  if (count <= 0)
    return 0;
  if (!FOpen)
    SaveFailed(FPath, EBADF);
  if (int error = WriteAll(Handle(), static_cast<const char*>(buffer), static_cast<size_t>(count))) {
    Discard();
    SaveFailed(FPath, error);
  }
  return count;
}

namespace {

// The mode the new file gets: the old file's, or what a new file gets; and the old file's owner and
// group where this process may give them. Where the group cannot be kept, the group's permissions
// are cut to what everyone has, so that the saver's group gets no access the old file did not give.
int GiveOldFilesPermissions(int fd, int oldMode, uid_t owner, gid_t group)
{
  mode_t mode = oldMode >= 0 ? static_cast<mode_t>(oldMode) : (0666 & ~CurrentUmask());
  struct stat st;
  if (oldMode >= 0 && ::fstat(fd, &st) == 0 && (st.st_uid != owner || st.st_gid != group)) {
    if (::fchown(fd, owner, group) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), group);
    if (::fstat(fd, &st) == 0 && st.st_gid != group)
      mode = (mode & ~static_cast<mode_t>(070)) | (mode & 070 & ((mode & 07) << 3));
  }
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

}  // namespace

void TSaveStream::Commit()
{
  if (!FOpen)
    SaveFailed(FPath, EBADF);
  int error = GiveOldFilesPermissions(Handle(), FMode, FOwner, FGroup);
  if (error == 0)
    error = SyncFile(Handle());
  if (error == 0)
    error = CloseHandle();
  if (error == 0)
    error = InjectedFault(TSaveStep::Rename);
  if (error == 0 && ::rename(FileName().c_str(), FTarget.c_str()) != 0)
    error = errno;
  if (error) {
    Discard();
    SaveFailed(FPath, error);
  }
  FOpen = false;
  SyncDirectory(FTarget);
}

void TSaveStream::Discard()
{
  if (!FOpen)
    return;
  CloseHandle();
  ::unlink(FileName().c_str());
  FOpen = false;
}

}  // namespace ampwise
