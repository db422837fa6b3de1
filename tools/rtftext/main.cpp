// rtftext: converts an RTF file to plain text (Windows-1252 bytes, CR LF between paragraphs).
//
//   rtftext INPUT.rtf [OUTPUT.txt]
//
// Without OUTPUT the text goes to standard output. Exit status 0 on success, 1 when the file cannot
// be read or is no RTF (it does not start with "{\rtf"), 2 for a usage error, 3 when the file is
// truncated (it ends inside a group): the text read up to its end is written all the same.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "platform/core/Streams.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WpReader.h"

namespace {

// The model of a document takes about ten times the bytes of its RTF, touched once while reading.
// The heap grows by that much in one step and asks for large pages there, so filling it takes a few
// hundred page faults instead of tens of thousands; frees do not hand the room back meanwhile.
void ReserveHeapForTheModel(const char* path)
{
  struct stat info {};
  if (stat(path, &info) != 0 || info.st_size < (1 << 20))
    return;
  const int64_t reserve = std::min<int64_t>(static_cast<int64_t>(info.st_size) * 12, int64_t{1} << 30);
  mallopt(M_TOP_PAD, static_cast<int>(reserve));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(reserve));
  // Large buffers (the text written out) come from the same room rather than from fresh mappings.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // One block just below the mapping threshold makes the heap grow by it and the pad at once.
  void* first = malloc((32 << 20) - 4096);
  if (!first)
    return;
  const auto page = static_cast<uintptr_t>(2u << 20);
  const uintptr_t from = (reinterpret_cast<uintptr_t>(first) + page - 1) & ~(page - 1);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  // Only when the block came from the heap that just grew (another allocator may hand out mappings).
  const bool grown = reinterpret_cast<uintptr_t>(first) < end && end > from &&
                     end - from <= static_cast<uintptr_t>(reserve) + (64u << 20);
  if (grown)
    madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
  free(first);
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: rtftext INPUT.rtf [OUTPUT.txt]\n");
    return 2;
  }
  ReserveHeapForTheModel(argv[1]);
  try {
    ampwise::InitWpReaderUnit();
    ampwise::TWPRTFTextIo text(nullptr);
    {
      // Read straight from the file: the reader buffers, so no copy of the whole file is needed.
      // A failure while reading passes as an exception; the reader's result tells the rest.
      ampwise::TFileStream input(argv[1], ampwise::fmOpenRead);
      ampwise::TWPRtfReader reader;
      text.LoadFromStreamWithReader(&input, &reader);
    }
    if (text.LastResult == ampwise::ecInvalidFile) {
      std::fprintf(stderr, "rtftext: %s is no RTF: it does not start with {\\rtf\n", argv[1]);
      return 1;
    }
    const bool truncated = text.LastResult == ampwise::ecEndOfFile;
    if (text.LastResult != ampwise::ecOK && !truncated) {
      std::fprintf(stderr, "rtftext: %s is no readable RTF (error %d)\n", argv[1], static_cast<int>(text.LastResult));
      return 1;
    }
    // The writer hands over small pieces: collect them, then write once.
    ampwise::TMemoryStream output;
    text.TextSaveFormat = "ANSI";
    text.Header().StoreOptions.Include(ampwise::soNoNULLChar);  // a text file, without the closing zero
    text.SaveToStream(output);
    if (argc == 3) {
      output.SaveToFile(argv[2]);
    } else {
      const std::string_view bytes = output.Bytes();
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "rtftext: cannot write the text\n");
        return 1;
      }
    }
    if (truncated) {
      std::fprintf(stderr, "rtftext: %s is truncated: it ends inside a group; the text up to its end was written\n",
                   argv[1]);
      return 3;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rtftext: %s\n", error.what());
    return 1;
  }
  return 0;
}
