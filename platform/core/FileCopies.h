// Second names of files: exclusive temporary files and backups of existing files.
#pragma once

#include <string>

namespace ampwise {

// Creates a new file "<folder><prefix><unique part><suffix>" exclusively with mode 0600 and returns
// its open descriptor (the caller closes it); `name` gets the path. `folder` ends with "/" or is
// empty (the current folder). Raises EFCreateError naming the pattern when no file can be made.
int CreateExclusiveTempFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string& name);

// Gives the existing file `path` (a symbolic link's target) the second name `backup`: a hard link,
// else an exclusive copy with the same mode. False, with nothing created, when `backup` exists or
// either step fails.
bool CreateBackupFile(const std::string& path, const std::string& backup);

}  // namespace ampwise
