// ProgramDirectory: the folder of the running program, fixed by tests as the clock is.
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>

#include "platform/core/SysUtils.h"

namespace ampwise {

namespace {

std::mutex gProgramDirectoryMutex;
// Guarded by the mutex above. An empty string set here still counts as fixed; only nullopt lets
// the real folder through.
std::optional<std::string> gFixedProgramDirectory;

std::string ReadProgramDirectory()
{
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0)
      return {};
    // readlink cuts a long path without an error and adds no terminator, so a completely filled
    // buffer may hold a cut path and is doubled for another try.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return {};
  // The root folder keeps its one "/".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string ProgramDirectory()
{
  std::lock_guard lock(gProgramDirectoryMutex);
  if (gFixedProgramDirectory)
    return *gFixedProgramDirectory;
  // Nothing is cached: the link is read again on each call without a fixed folder.
  return ReadProgramDirectory();
}

void SetProgramDirectoryForTesting(const std::string& folder)
{
  std::lock_guard lock(gProgramDirectoryMutex);
  gFixedProgramDirectory = folder;
}

void ResetProgramDirectory()
{
  std::lock_guard lock(gProgramDirectoryMutex);
  gFixedProgramDirectory.reset();
}

}  // namespace ampwise
