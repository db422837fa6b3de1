// Large blocks for the line buffers and records of a long text.
#include "richtext/model/WPLineBlocks.h"

#include "richtext/model/WPDefs.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define AMPWISE_BLOCKS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AMPWISE_BLOCKS_ASAN 1
#endif
#endif

#ifdef AMPWISE_BLOCKS_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define AMPWISE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define AMPWISE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define AMPWISE_POISON(p, n) ((void)(p), (void)(n))
#define AMPWISE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace ampwise {

namespace {

constexpr size_t Header = 64;  // the block's piece count; pieces start behind it
// In the sanitizer build every piece has poisoned bytes in front of it, so that a touch behind the
// piece before is reported even though the next piece is live, as between heap allocations.
#ifdef AMPWISE_BLOCKS_ASAN
constexpr size_t Guard = 16;
#else
constexpr size_t Guard = 0;
#endif
constexpr int BlockShift = 21;
static_assert(TWPLineBlocks::BlockSize == size_t(1) << BlockShift);
// Which 2 MiB slots of a 47-bit address space hold a live block: one bit each, read without a
// lock on every release (8 MiB of address space; only the words used are ever touched).
constexpr uintptr_t AddressLimit = uintptr_t(1) << 47;
constexpr size_t SlotWords = (AddressLimit >> BlockShift) / 64;
std::atomic<uint64_t> LiveSlots[SlotWords];
std::atomic<size_t> LiveBlocks{0};

struct TBlockHeader {
  std::atomic<size_t> Holds;  // live pieces, plus one while the block is open
  size_t Used;                // bytes handed out, written when the block closes
};

// Blocks whose pieces are all gone wait here for the next long text, up to 128 MiB: memory the
// process already has is far cheaper to fill again than fresh pages. They are kept only while a
// text uses blocks: once the last one has finished with them, nothing is kept.
constexpr size_t KeptBlocksMax = 64;
std::mutex KeptLock;
size_t Users = 0;  // texts that use blocks (under KeptLock)
std::vector<char*>& KeptBlocks()
{
  static auto* kept = [] {  // never destroyed: blocks may go back at exit
    auto* blocks = new std::vector<char*>();
    blocks->reserve(KeptBlocksMax);
    return blocks;
  }();
  return *kept;
}

TBlockHeader* HeaderOf(char* block) { return reinterpret_cast<TBlockHeader*>(block); }

char* BlockOf(const void* piece)
{
  return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(piece) & ~(TWPLineBlocks::BlockSize - 1));
}

void MarkSlot(const char* block, bool live)
{
  const uintptr_t slot = reinterpret_cast<uintptr_t>(block) >> BlockShift;
  const uint64_t bit = uint64_t(1) << (slot % 64);
  if (live)
    LiveSlots[slot / 64].fetch_or(bit, std::memory_order_release);
  else
    LiveSlots[slot / 64].fetch_and(~bit, std::memory_order_release);
}

char* ReuseBlock()
{
  char* block = nullptr;
  {
    std::lock_guard<std::mutex> lock(KeptLock);
    if (KeptBlocks().empty())
      return nullptr;
    block = KeptBlocks().back();
    KeptBlocks().pop_back();
  }
  const size_t used = HeaderOf(block)->Used;
  AMPWISE_UNPOISON(block + Header, used - Header);
  std::memset(block + Header, 0, used - Header);
  AMPWISE_POISON(block + Header, TWPLineBlocks::BlockSize - Header);
  HeaderOf(block)->Holds.store(1, std::memory_order_relaxed);
  HeaderOf(block)->Used = Header;
  return block;
}

char* OpenBlock()
{
  if (char* kept = ReuseBlock())
    return kept;
  const size_t size = TWPLineBlocks::BlockSize;
  // Twice the size, so that an aligned block lies inside; the rest goes back at once.
  void* raw = ::mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    return nullptr;
  char* start = static_cast<char*>(raw);
  char* block = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + size - 1) & ~(size - 1));
  if (block > start)
    ::munmap(start, static_cast<size_t>(block - start));
  if (char* end = start + 2 * size; end > block + size)
    ::munmap(block + size, static_cast<size_t>(end - (block + size)));
  if (reinterpret_cast<uintptr_t>(block) + size > AddressLimit) {
    ::munmap(block, size);
    return nullptr;
  }
  // Either may fail (no huge pages, an older kernel): the block then fills page by page.
  ::madvise(block, size, MADV_HUGEPAGE);
  ::madvise(block, size, MADV_POPULATE_WRITE);
  new (block) TBlockHeader{};
  HeaderOf(block)->Holds.store(1, std::memory_order_relaxed);
  HeaderOf(block)->Used = Header;
  AMPWISE_POISON(block + Header, size - Header);
#ifdef AMPWISE_BLOCKS_ASAN
  // Heap memory a piece points to (a cell, a line buffer grown elsewhere) is in use, not leaked.
  __lsan_register_root_region(block, size);
#endif
  LiveBlocks.fetch_add(1, std::memory_order_relaxed);
  MarkSlot(block, true);
  return block;
}

// Gives a free block back to the system.
void ReturnBlock(char* block)
{
  MarkSlot(block, false);
  LiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  AMPWISE_UNPOISON(block, TWPLineBlocks::BlockSize);
#ifdef AMPWISE_BLOCKS_ASAN
  __lsan_unregister_root_region(block, TWPLineBlocks::BlockSize);
#endif
  ::munmap(block, TWPLineBlocks::BlockSize);
}

void DropHold(char* block)
{
  if (HeaderOf(block)->Holds.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  {
    // A kept block stays marked live: nothing points into it until it is handed out again.
    std::lock_guard<std::mutex> lock(KeptLock);
    if (Users > 0 && KeptBlocks().size() < KeptBlocksMax) {
      AMPWISE_POISON(block + Header, HeaderOf(block)->Used - Header);
      KeptBlocks().push_back(block);
      return;
    }
  }
  ReturnBlock(block);
}

size_t Rounded(size_t bytes) { return (bytes + 15) & ~size_t(15); }

}  // namespace

void* TWPLineBlocks::Allocate(size_t bytes)
{
  if (bytes == 0 || bytes > LargestPiece)
    return nullptr;
  const size_t taken = Guard + Rounded(bytes);
  if (!FBlock || FUsed + taken > BlockSize) {
    Close();
    if (!FUser) {
      std::lock_guard<std::mutex> lock(KeptLock);
      ++Users;
      FUser = true;
    }
    FBlock = OpenBlock();
    if (!FBlock)
      return nullptr;
    FUsed = Header;
  }
  char* piece = FBlock + FUsed + Guard;
  FUsed += taken;
  HeaderOf(FBlock)->Holds.fetch_add(1, std::memory_order_relaxed);
  // The bytes asked for only: the rounding behind them stays poisoned.
  AMPWISE_UNPOISON(piece, bytes);
  FLast = piece;
  return piece;
}

bool TWPLineBlocks::CanResize(const void* piece, size_t oldBytes, size_t newBytes) const
{
  if (!FBlock || piece != FLast || newBytes == 0)
    return false;
  const char* start = static_cast<const char*>(piece);
  return start + Rounded(oldBytes) == FBlock + FUsed &&
         static_cast<size_t>(start - FBlock) + Rounded(newBytes) <= BlockSize;
}

void TWPLineBlocks::Resize(void* piece, size_t oldBytes, size_t newBytes)
{
  char* start = static_cast<char*>(piece);
  const size_t oldSize = Rounded(oldBytes);
  const size_t newSize = Rounded(newBytes);
  if (newSize < oldSize) {
    AMPWISE_UNPOISON(start + newSize, oldSize - newSize);
    std::memset(start + newSize, 0, oldSize - newSize);
  }
  AMPWISE_POISON(start, std::max(oldSize, newSize));
  AMPWISE_UNPOISON(start, newBytes);
  FUsed = static_cast<size_t>(start - FBlock) + newSize;
}

void TWPLineBlocks::Close()
{
  if (!FBlock)
    return;
  char* block = FBlock;
  HeaderOf(block)->Used = FUsed;
  FBlock = nullptr;
  FLast = nullptr;
  FUsed = 0;
  DropHold(block);
}

void TWPLineBlocks::Finish()
{
  Close();
  if (!FUser)
    return;
  FUser = false;
  {
    std::lock_guard<std::mutex> lock(KeptLock);
    --Users;
  }
  // One at a time, so that a text starting meanwhile keeps what is left.
  for (;;) {
    char* block = nullptr;
    {
      std::lock_guard<std::mutex> lock(KeptLock);
      if (Users > 0 || KeptBlocks().empty())
        break;
      block = KeptBlocks().back();
      KeptBlocks().pop_back();
    }
    ReturnBlock(block);
  }
}

size_t TWPLineBlocks::HeldBytes() noexcept { return LiveBlocks.load(std::memory_order_relaxed) * BlockSize; }

size_t TWPLineBlocks::KeptBytes() noexcept
{
  std::lock_guard<std::mutex> lock(KeptLock);
  return KeptBlocks().size() * BlockSize;
}

bool TWPLineBlocks::InBlock(const void* piece) noexcept
{
  if (!piece || LiveBlocks.load(std::memory_order_relaxed) == 0)
    return false;
  const uintptr_t address = reinterpret_cast<uintptr_t>(piece);
  if (address >= AddressLimit)
    return false;
  const uintptr_t slot = address >> BlockShift;
  return (LiveSlots[slot / 64].load(std::memory_order_acquire) >> (slot % 64)) & 1;
}

bool TWPLineBlocks::Release(void* piece) noexcept
{
  if (!InBlock(piece))
    return false;
  char* block = BlockOf(piece);
#ifdef AMPWISE_BLOCKS_ASAN
  // The piece ends at the first poisoned byte behind it (its rounding, the next piece's guard or
  // the unused rest of the block). A piece released twice, or an address that is no piece, is
  // poisoned already: touching it has the sanitizer report it. The piece is cleared first, so that
  // the leak check, which looks into the blocks, finds no pointer in it.
  char* start = static_cast<char*>(piece);
  (void)*static_cast<volatile char*>(start);
  auto* end = static_cast<char*>(__asan_region_is_poisoned(start, static_cast<size_t>(block + BlockSize - start)));
  const size_t size = static_cast<size_t>((end ? end : block + BlockSize) - start);
  std::memset(start, 0, size);
  AMPWISE_POISON(start, Rounded(size));
#endif
  DropHold(block);
  return true;
}

void TLine::operator delete(void* record) noexcept
{
  if (!TWPLineBlocks::Release(record))
    ::operator delete(record);
}

void TParagraph::operator delete(void* record) noexcept
{
  if (!TWPLineBlocks::Release(record))
    ::operator delete(record);
}

}  // namespace ampwise
