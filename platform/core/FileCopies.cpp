// Exclusive temporary files and backups.
#include "platform/core/FileCopies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/core/Exceptions.h"

namespace ampwise {

int CreateExclusiveTempFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string& name)
{
  std::string path = folder + prefix + "XXXXXX" + suffix;
  std::vector<char> pattern(path.begin(), path.end());
  pattern.push_back('\0');
  // mkstemps overwrites the X's in place, so it needs a writable, zero-terminated buffer; the
  // suffix length tells it where the X's end.
  const int handle = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (handle < 0) {
    // Saved first, because building the message makes calls that may change errno.
    const int error = errno;
    throw EFCreateError("Cannot create file " + path + ": " + SystemErrorText(error));
  }
  name = pattern.data();
  return handle;
}

namespace {

// The file a name stands for: symbolic links resolved; the name itself when that fails.
std::string Target(const std::string& path)
{
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer))
    return buffer;
  return path;
}

bool CopyFile(const std::string& from, const std::string& to)
{
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  struct stat info {};
  if (::fstat(in, &info) != 0) {
    ::close(in);
    return false;
  }
  // O_EXCL makes the open fail if the name has appeared meanwhile, so an existing file is not
  // overwritten.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buffer(65536);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0)
      break;
    ssize_t done = 0;
    while (done < got) {
      // write may take fewer bytes than asked, so the loop continues from the first byte not yet
      // written.
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR)
        continue;
      if (put <= 0) {
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok)
      break;
  }
  // Delayed write errors may surface only at fsync or close, so both must succeed before the copy
  // counts as complete.
  if (ok && ::fsync(out) != 0)
    ok = false;
  if (::close(out) != 0)
    ok = false;
  ::close(in);
  // Removes a partial copy. The exclusive open above ensures that this call created the file.
  if (!ok)
    ::unlink(to.c_str());
  return ok;
}

}  // namespace

bool CreateBackupFile(const std::string& path, const std::string& backup)
{
  struct stat info {};
  // lstat does not follow links, so even a symbolic link that points nowhere counts as an existing
  // backup.
  if (::lstat(backup.c_str(), &info) == 0)
    return false;
  const std::string target = Target(path);
  // A hard link shares the file's content: the backup keeps the old bytes when `path` is later
  // replaced by another file, but not when it is written in place.
  if (::link(target.c_str(), backup.c_str()) == 0)
    return true;
  // The name was taken after the check above. Other errors, such as a file system without hard
  // links, lead to the copy.
  if (errno == EEXIST)
    return false;
  return CopyFile(target, backup);
}

}  // namespace ampwise
