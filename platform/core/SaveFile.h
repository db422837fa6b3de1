// The save helper: a finished document replaces its file atomically or not at all.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Streams.h"

namespace ampwise {

// How a document reaches its file: a temporary file in the target's folder is written, flushed
// and fsynced, given the old file's mode, renamed over the old file (a symbolic link is followed
// to its target, which is replaced; the link stays) and the folder is fsynced. A failure raises
// EFCreateError "Cannot save file <path>: <reason>", removes the temporary file and leaves the old
// file whole.

// Saves a complete buffer. Where the folder refuses a new file but the file itself is writable,
// the buffer is written in place instead.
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
  };
  explicit TSaveStream(TParts parts);
  static TParts Open(const std::string& path);

  std::string FPath;    // as the caller named it, for messages
  std::string FTarget;  // the file that is replaced (symbolic links resolved)
  int FMode;
  bool FOpen = true;
};

// The steps at which a test may inject a failure.
enum class TSaveStep { Create, Write, Fsync, Rename };

// Test seam: when set, the hook is asked before each step and a non-zero result is taken as the
// errno of a failure at that step. Tests reset it with an empty function.
void SetSaveFaultHook(std::function<int(TSaveStep step)> hook);

}  // namespace ampwise
