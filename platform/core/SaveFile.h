// The save helper: a finished document replaces its file atomically or not at all.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Streams.h"

namespace ampwise {

// How a document reaches its file: a temporary file ".<name>.~<pid>.<n>" in the target's folder is
// written, flushed and fsynced, given the old file's mode, renamed over the old file (a symbolic
// link is followed to its target, which is replaced; the link stays) and the folder is fsynced. A
// failure raises EFCreateError "Cannot save file <path>: <reason>", removes the temporary file and
// leaves the old file whole.
//
// While it is written the temporary file is readable by its owner only, so a private file is never
// open to other users, not even for a moment or when a save is killed; it gets the old file's mode
// (0666 less the umask for a new file) just before the rename.
//
// A save makes a new file: it belongs to the saver (root keeps the old owner), keeps the old file's group where the saver may
// give it that group (else it grants that group's users no more than everyone else), and other hard
// links to the old file keep the old content. A target that exists and is not a regular file (a
// FIFO, a device, a folder, a socket) is refused ("Not a regular file"), never replaced.
//
// Temporary files that saves of the same file left when they were killed are removed by the next
// save once their process has ended and they have not changed for a minute.

// Saves a complete buffer. Where the folder refuses a new file but the file itself is writable, the
// buffer is written into the file instead, and a failure part-way writes the old content back: the
// old content is read first (a file that cannot be read back is refused with the folder's error),
// a save beyond the file size limit is refused before anything is written, and the part that
// extends the file is written first, so that a full disk is met before the old bytes are touched.
void SaveFile(const std::string& path, std::string_view bytes);

// A stream that writes (and may seek back to patch) a temporary file, then either commits it over
// `path` or discards it. Destroying an uncommitted stream discards it.
class TSaveStream : public TFileStream {
public:
  explicit TSaveStream(const std::string& path);
  ~TSaveStream() override;
  AnsiString ClassName() const override { return "TSaveStream"; }

  int64_t Write(const void* buffer, int64_t count) override;

  // Replaces the target with what was written; the stream is closed afterwards.
  void Commit();
  // Removes the temporary file; nothing else changes.
  void Discard();
  const std::string& TargetName() const { return FTarget; }

private:
  friend void SaveFile(const std::string& path, std::string_view bytes);
  struct TParts {
    std::string Path, Target, Temp;
    int Handle = -1;
    int Mode = -1;  // the replaced file's mode, -1 when it does not exist yet
    unsigned Owner = 0, Group = 0;  // the replaced file's, when it exists
  };
  explicit TSaveStream(TParts parts);
  static TParts Open(const std::string& path);

  std::string FPath;    // as the caller named it, for messages
  std::string FTarget;  // the file that is replaced (symbolic links resolved)
  int FMode;
  unsigned FOwner, FGroup;
  bool FOpen = true;
};

// Makes a write past the file size limit (ulimit -f) fail with EFBIG ("File too large") instead of
// ending the process with SIGXFSZ. The program calls it at start-up; saves then report the limit.
void IgnoreFileSizeSignal();

// The steps at which a test may inject a failure.
enum class TSaveStep { Create, Write, Fsync, Rename };

// Test seam: when set, the hook is asked before each step and a non-zero result is taken as the
// errno of a failure at that step. Tests reset it with an empty function.
void SetSaveFaultHook(std::function<int(TSaveStep step)> hook);

}  // namespace ampwise
