// Large blocks a long text keeps its line buffers and its paragraph and line records in.
#pragma once

#include <cstddef>

namespace ampwise {

// Hands out zero-filled pieces of 2 MiB blocks, one block open at a time, in the order asked.
// A piece is never reused: a block is free when its last piece is released and it is no longer the
// open one. While some text uses blocks, up to 64 free blocks are kept for the next long text
// (zeroed again when handed out) and the rest go back to the system; when the last text that used
// blocks finishes with them, the kept blocks go back too, and so does every block freed after that. The blocks ask the kernel for huge pages and are committed whole
// when opened, so that a long text takes a few faults instead of one per 4 KiB it fills.
// Not thread-safe by itself (one text's allocator); releasing a piece is safe from any thread.
// In the sanitizer build a piece is guarded as a heap allocation is: a touch behind it, of a
// released one, or a second release is reported.
class TWPLineBlocks {
public:
  static constexpr size_t BlockSize = size_t(1) << 21;
  // Pieces larger than this come from the heap.
  static constexpr size_t LargestPiece = BlockSize / 8;

  TWPLineBlocks() = default;
  TWPLineBlocks(const TWPLineBlocks&) = delete;
  TWPLineBlocks& operator=(const TWPLineBlocks&) = delete;
  ~TWPLineBlocks() { Finish(); }

  // A zero-filled piece of `bytes` (aligned to 16), or nullptr when blocks cannot serve it.
  void* Allocate(size_t bytes);
  // Whether the piece can be resized in place: it is still the open block's last one and the
  // block has room.
  bool CanResize(const void* piece, size_t oldBytes, size_t newBytes) const;
  // Resizes such a piece: bytes behind the old size read zero, bytes dropped are zeroed again.
  void Resize(void* piece, size_t oldBytes, size_t newBytes);
  // Lets the open block go (it stays while pieces of it live).
  void Close();
  // Closes, and the text no longer uses blocks (it was cleared or goes): when no other text uses
  // them, the free blocks kept for the next long text go back to the system.
  void Finish();

  // Releases a piece that lies in a block and answers true; false (nothing done) for memory from
  // elsewhere.
  static bool Release(void* piece) noexcept;
  static bool InBlock(const void* piece) noexcept;
  // Bytes of the blocks the process holds: those with live pieces or open, and the free ones kept.
  static size_t HeldBytes() noexcept;
  // Bytes of the free blocks kept for the next long text.
  static size_t KeptBytes() noexcept;

private:
  char* FBlock = nullptr;
  size_t FUsed = 0;      // bytes handed out, from the block's start (its header included)
  void* FLast = nullptr;  // the piece handed out last
  bool FUser = false;     // counted among the texts that use blocks
};

}  // namespace ampwise
