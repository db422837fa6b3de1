#include "platform/core/SaveFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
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

[[noreturn]] void SaveFailed(const std::string& path, int error)
{
  throw EFCreateError("Cannot save file " + path + ": " + SystemErrorText(error));
}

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

// Creates an empty temporary file beside `target` (mode 0666 less the umask, as a new file gets).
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
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

// Writes all bytes unless a fault is injected or the system refuses; returns 0 or an errno.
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

int SyncFile(int fd)
{
  if (int fault = InjectedFault(TSaveStep::Fsync))
    return fault;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// The mode of an existing target, or -1 when there is none.
int ExistingMode(const std::string& target)
{
  struct stat st;
  if (::stat(target.c_str(), &st) != 0)
    return -1;
  return static_cast<int>(st.st_mode & 07777);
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

// Writes `bytes` over an existing file in place: the last resort when its folder takes no new file.
void SaveInPlace(const std::string& path, const std::string& target, std::string_view bytes)
{
  int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0)
    SaveFailed(path, errno);
  int error = WriteAll(fd, bytes.data(), bytes.size());
  if (error == 0)
    error = SyncFile(fd);
  if (::close(fd) != 0 && error == 0 && errno != EINTR)
    error = errno;
  if (error)
    SaveFailed(path, error);
}

}  // namespace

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
  std::string temp;
  int fd = CreateTemp(target, temp, error);
  if (fd < 0) {
    if ((error == EACCES || error == EPERM) && ExistingMode(target) >= 0 && ::access(target.c_str(), W_OK) == 0) {
      SaveInPlace(path, target, bytes);
      return;
    }
    SaveFailed(path, error);
  }
  TSaveStream stream(TSaveStream::TParts{path, target, temp, fd, ExistingMode(target)});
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
  parts.Mode = ExistingMode(parts.Target);
  parts.Handle = CreateTemp(parts.Target, parts.Temp, error);
  if (parts.Handle < 0)
    SaveFailed(path, error);
  return parts;
}

TSaveStream::TSaveStream(const std::string& path) : TSaveStream(Open(path)) {}

TSaveStream::TSaveStream(TParts parts)
  : TFileStream(parts.Handle, std::move(parts.Temp)), FPath(std::move(parts.Path)), FTarget(std::move(parts.Target)),
    FMode(parts.Mode)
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

void TSaveStream::Commit()
{
  if (!FOpen)
    SaveFailed(FPath, EBADF);
  int error = 0;
  if (FMode >= 0 && ::fchmod(Handle(), static_cast<mode_t>(FMode)) != 0)
    error = errno;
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
