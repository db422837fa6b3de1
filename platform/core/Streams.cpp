#include "platform/core/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/core/ComponentStream.h"
#include "platform/core/SaveFile.h"

namespace ampwise {

namespace {

std::string FileError(const char* what, const std::string& path, int error)
{
  return std::string(what) + " " + path + ": " + SystemErrorText(error);
}

// The streams over bytes in memory (TMemoryStream, TStringStream) share what follows.

// The position a seek from `position` in `size` bytes gives; EStreamError before the start or past
// the end of the position range.
int64_t SeekInMemory(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin)
{
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position : size;
  if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
    throw EStreamError("Stream seek error");
  return base + offset;
}

// Reads up to `count` of `bytes` at `position` and moves it on.
int64_t ReadInMemory(const void* bytes, int64_t size, int64_t& position, void* buffer, int64_t count)
{
  if (count <= 0 || position >= size)
    return 0;
  const int64_t n = std::min(count, size - position);
  std::memcpy(buffer, static_cast<const char*>(bytes) + position, static_cast<size_t>(n));
  position += n;
  return n;
}

// Writes `count` bytes at `position` into `bytes`, which `resize` first lengthens to the end of the
// write when it is shorter (a gap before the position becomes zero bytes).
template <class Bytes, class Resize>
int64_t WriteInMemory(Bytes& bytes, int64_t& position, const void* buffer, int64_t count, Resize resize)
{
  if (count <= 0)
    return 0;
  if (count > std::numeric_limits<int64_t>::max() - position)
    throw EWriteError("Stream write error");
  const int64_t end = position + count;
  if (end > static_cast<int64_t>(bytes.size()))
    resize(end);
  std::memcpy(bytes.data() + position, buffer, static_cast<size_t>(count));
  position = end;
  return count;
}

// Gives `bytes` `size` bytes (new ones zero); a position past the new end moves back to it.
template <class Bytes>
void ResizeInMemory(Bytes& bytes, int64_t& position, int64_t size)
{
  if (size < 0 || static_cast<uint64_t>(size) > bytes.max_size())
    throw EOutOfMemory("Out of memory");
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
  if (position > size)
    position = size;
}

}  // namespace

// ---- TStream ----

int64_t TStream::Position() const
{
  return const_cast<TStream*>(this)->Seek(0, TSeekOrigin::soCurrent);
}

int64_t TStream::Size() const
{
  auto* self = const_cast<TStream*>(this);
  int64_t position = self->Seek(0, TSeekOrigin::soCurrent);
  int64_t size = self->Seek(0, TSeekOrigin::soEnd);
  self->Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(int64_t)
{
  throw EStreamError("Stream size cannot be changed");
}

int64_t TStream::Remaining() const
{
  int64_t rest = Size() - Position();
  return rest > 0 ? rest : 0;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
  if (count > 0 && Read(buffer, count) != count)
    throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
  if (count > 0 && Write(buffer, count) != count)
    throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t done = 0;
  char buffer[65536];
  while (done < count) {
    int64_t n = std::min<int64_t>(count - done, sizeof buffer);
    source.ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    done += n;
  }
  return done;
}

uint8_t TStream::ReadU8()
{
  uint8_t b;
  ReadBuffer(&b, 1);
  return b;
}

uint16_t TStream::ReadU16()
{
  uint8_t b[2];
  ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TStream::ReadU32()
{
  uint8_t b[4];
  ReadBuffer(b, 4);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

uint64_t TStream::ReadU64()
{
  uint64_t low = ReadU32();
  uint64_t high = ReadU32();
  return low | (high << 32);
}

float TStream::ReadSingle()
{
  uint32_t bits = ReadU32();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double TStream::ReadDouble()
{
  uint64_t bits = ReadU64();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double TStream::ReadExtended()
{
  uint8_t b[10];
  ReadBuffer(b, 10);
  return DecodeExtended(b);
}

AnsiString TStream::ReadString(int64_t count)
{
  if (count <= 0)
    return {};
  if (count > Remaining())
    throw EReadError("Stream read error");
  AnsiString s(static_cast<size_t>(count), '\0');
  ReadBuffer(s.data(), count);
  return s;
}

void TStream::WriteU8(uint8_t value)
{
  WriteBuffer(&value, 1);
}

void TStream::WriteU16(uint16_t value)
{
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  WriteBuffer(b, 2);
}

void TStream::WriteU32(uint32_t value)
{
  uint8_t b[4];
  for (int i = 0; i < 4; ++i)
    b[i] = static_cast<uint8_t>(value >> (8 * i));
  WriteBuffer(b, 4);
}

void TStream::WriteU64(uint64_t value)
{
  uint8_t b[8];
  for (int i = 0; i < 8; ++i)
    b[i] = static_cast<uint8_t>(value >> (8 * i));
  WriteBuffer(b, 8);
}

void TStream::WriteSingle(float value)
{
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteU32(bits);
}

void TStream::WriteDouble(double value)
{
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteU64(bits);
}

void TStream::WriteExtended(double value)
{
  uint8_t b[10];
  EncodeExtended(value, b);
  WriteBuffer(b, 10);
}

// ---- TMemoryStream ----

TMemoryStream::~TMemoryStream()
{
  Clear();
}

namespace {

// From this capacity on the block is a mapping of its own, grown by remapping: the pages move to
// the larger mapping without a copy. (Left to realloc, a block stays on the heap once the
// allocator has raised its mapping threshold after a large free, and every doubling then copies
// the whole contents into fresh memory.)
constexpr int64_t MappedFrom = int64_t(1) << 20;

int64_t PageSize()
{
  static const int64_t page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
  return page;
}

// A block of several MiB is backed by huge pages where the system allows: one fault maps 2 MiB.
// The advice covers the whole mapping (its aligned parts get huge pages): advice on a part would
// split the mapping, and a split one can no longer be remapped as one. Best effort.
void AdviseHugePages(uint8_t* block, int64_t capacity)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (capacity >= int64_t(4) << 20)
    ::madvise(block, static_cast<size_t>(capacity), MADV_HUGEPAGE);
#else
  (void)block;
  (void)capacity;
#endif
}

// A mapping of `capacity` bytes holding the `size` bytes of `data` (a heap block, freed; or a
// mapping of `mapped` bytes, remapped); nullptr when there is no memory, `data` then unchanged.
uint8_t* GrowMapped(uint8_t* data, int64_t size, int64_t mapped, int64_t capacity)
{
  void* block;
  if (mapped > 0) {
    block = ::mremap(data, static_cast<size_t>(mapped), static_cast<size_t>(capacity), MREMAP_MAYMOVE);
    if (block == MAP_FAILED)
      return nullptr;
  } else {
    block = ::mmap(nullptr, static_cast<size_t>(capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
      return nullptr;
    if (size > 0)
      std::memcpy(block, data, static_cast<size_t>(size));
    std::free(data);
  }
  AdviseHugePages(static_cast<uint8_t*>(block), capacity);
  return static_cast<uint8_t*>(block);
}

}  // namespace

void TMemoryStream::Reserve(int64_t size)
{
  if (size <= FCapacity)
    return;
  if (size < 0 || static_cast<uint64_t>(size) > static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max()) - PageSize())
    throw EOutOfMemory("Out of memory");
  // Doubling keeps a stream written in many pieces linear; below 4 kB the first block is one page.
  int64_t capacity = std::max<int64_t>(size, 4096);
  if (FCapacity <= std::numeric_limits<ptrdiff_t>::max() / 2)
    capacity = std::max(capacity, FCapacity * 2);
  if (capacity >= MappedFrom) {
    auto whole = [](int64_t n) { return (n + PageSize() - 1) / PageSize() * PageSize(); };
    const int64_t mapped = FMapped ? FCapacity : 0;
    capacity = whole(capacity);
    uint8_t* data = GrowMapped(FData, FSize, mapped, capacity);
    if (!data && capacity > whole(size))
      data = GrowMapped(FData, FSize, mapped, capacity = whole(size));
    if (!data)
      throw EOutOfMemory("Out of memory");
    FData = data;
    FCapacity = capacity;
    FMapped = true;
    return;
  }
  void* data = std::realloc(FData, static_cast<size_t>(capacity));
  if (!data && capacity > size)
    data = std::realloc(FData, static_cast<size_t>(capacity = size));
  if (!data)
    throw EOutOfMemory("Out of memory");
  FData = static_cast<uint8_t*>(data);
  FCapacity = capacity;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
  return ReadInMemory(FData, FSize, FPosition, buffer, count);
}

namespace {

// A stream written past a MiB boundary has the next MiB of its block mapped in one call: page by
// page, a large stream takes a fault for every 4 kB it grows, which costs more than the copying.
// Best effort: an older kernel refuses the call and the pages fault in as before.
void PrefaultMegabyte(uint8_t* data, int64_t capacity, int64_t oldEnd, int64_t newEnd)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr int64_t Mega = int64_t(1) << 20;
  if (newEnd < Mega || (oldEnd >> 20) == (newEnd >> 20))
    return;
  static const int64_t page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
  const auto base = reinterpret_cast<uintptr_t>(data);
  const int64_t from = (newEnd >> 20) << 20;
  const int64_t to = std::min(from + Mega, capacity);
  // Whole pages inside the block only.
  const uintptr_t first = (base + static_cast<uintptr_t>(from) + page - 1) & ~static_cast<uintptr_t>(page - 1);
  const uintptr_t last = (base + static_cast<uintptr_t>(to)) & ~static_cast<uintptr_t>(page - 1);
  if (last > first)
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)capacity;
  (void)oldEnd;
  (void)newEnd;
#endif
}

}  // namespace

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
  if (count <= 0)
    return 0;
  if (count > std::numeric_limits<int64_t>::max() - FPosition)
    throw EWriteError("Stream write error");
  const int64_t end = FPosition + count;
  if (end > FSize) {
    Reserve(end);
    if (FPosition > FSize)  // the gap after a seek past the end
      std::memset(FData + FSize, 0, static_cast<size_t>(FPosition - FSize));
    PrefaultMegabyte(FData, FCapacity, FSize, end);
    FSize = end;
  }
  std::memcpy(FData + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
  FPosition = SeekInMemory(FPosition, Size(), offset, origin);
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size)
{
  if (size < 0)
    throw EOutOfMemory("Out of memory");
  if (size > FSize) {
    Reserve(size);
    std::memset(FData + FSize, 0, static_cast<size_t>(size - FSize));
  }
  FSize = size;
  if (FPosition > size)
    FPosition = size;
}

void TMemoryStream::Clear()
{
  if (FMapped)
    ::munmap(FData, static_cast<size_t>(FCapacity));
  else
    std::free(FData);
  FData = nullptr;
  FSize = FCapacity = FPosition = 0;
  FMapped = false;
}

void TMemoryStream::Swap(TMemoryStream& other) noexcept
{
  std::swap(FData, other.FData);
  std::swap(FSize, other.FSize);
  std::swap(FCapacity, other.FCapacity);
  std::swap(FPosition, other.FPosition);
  std::swap(FMapped, other.FMapped);
}

void TMemoryStream::LoadFromStream(TStream& stream)
{
  stream.SetPosition(0);
  int64_t size = stream.Size();
  SetSize(size);
  FPosition = 0;
  stream.ReadBuffer(FData, size);
}

void TMemoryStream::SaveToStream(TStream& stream) const
{
  stream.WriteBuffer(FData, FSize);
}

void TMemoryStream::LoadFromFile(const std::string& path)
{
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& path) const
{
  SaveFile(path, Bytes());
}

// ---- TStringStream ----

int64_t TStringStream::Read(void* buffer, int64_t count)
{
  return ReadInMemory(FBytes.data(), Size(), FPosition, buffer, count);
}

int64_t TStringStream::Write(const void* buffer, int64_t count)
{
  if (!FWritable) {
    if (count > 0)
      throw EWriteError("Stream write error");
    return 0;
  }
  return WriteInMemory(*FWritable, FPosition, buffer, count, [this](int64_t size) { SetSize(size); });
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin)
{
  FPosition = SeekInMemory(FPosition, Size(), offset, origin);
  return FPosition;
}

void TStringStream::SetSize(int64_t size)
{
  if (!FWritable)
    TStream::SetSize(size);
  ResizeInMemory(*FWritable, FPosition, size);
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& path, uint16_t mode) : FFileName(path)
{
  bool create = mode == fmCreate;
  // Non-blocking, so that a FIFO or a device opens at once (to be refused below) instead of
  // waiting for a writer; regular files ignore the flag, which is cleared again anyway.
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (create) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (mode & 0x3) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: throw EFOpenError(FileError("Cannot open file", path, EINVAL));
    }
  }
  do
    FHandle = ::open(path.c_str(), flags, 0666);
  while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0) {
    int error = errno;
    struct stat st {};
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {  // a FIFO with no reader
      if (create)
        throw EFCreateError("Cannot create file " + path + ": Not a regular file");
      throw EFOpenError("Cannot open file " + path + ": Not a regular file");
    }
    if (create)
      throw EFCreateError(FileError("Cannot create file", path, error));
    throw EFOpenError(FileError("Cannot open file", path, error));
  }
  // Only regular files are read and written: a FIFO, a device or a socket would block or never end.
  struct stat st {};
  const int statError = ::fstat(FHandle, &st) == 0 ? 0 : errno;
  if (statError != 0 || !S_ISREG(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    const std::string what = create ? "Cannot create file " : "Cannot open file ";
    const std::string reason = statError != 0        ? SystemErrorText(statError)
                               : S_ISDIR(st.st_mode) ? SystemErrorText(EISDIR)
                                                     : "Not a regular file";
    if (create)
      throw EFCreateError(what + path + ": " + reason);
    throw EFOpenError(what + path + ": " + reason);
  }
  ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
}

TFileStream::~TFileStream()
{
  if (FHandle >= 0)
    ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
  int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(FHandle, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw EReadError(FileError("Cannot read file", FFileName, errno));
    }
    if (n == 0)
      break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
  int64_t done = 0;
  auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw EWriteError(FileError("Cannot write file", FFileName, errno));
    }
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (result < 0)
    throw EStreamError(FileError("Cannot seek in file", FFileName, errno));
  return result;
}

int64_t TFileStream::Size() const
{
  struct stat st;
  if (::fstat(FHandle, &st) != 0)
    throw EReadError(FileError("Cannot read file", FFileName, errno));
  return st.st_size;
}

void TFileStream::SetSize(int64_t size)
{
  if (size < 0 || ::ftruncate(FHandle, static_cast<off_t>(size)) != 0)
    throw EWriteError(FileError("Cannot write file", FFileName, size < 0 ? EINVAL : errno));
  if (Position() > size)
    Seek(size, TSeekOrigin::soBeginning);
}

int TFileStream::CloseHandle()
{
  if (FHandle < 0)
    return 0;
  int result = ::close(FHandle);
  FHandle = -1;
  return result == 0 || errno == EINTR ? 0 : errno;
}

void TFileStream::Flush()
{
  if (::fsync(FHandle) != 0)
    throw EWriteError(FileError("Cannot write file", FFileName, errno));
}

// ---- lines ----

TLineReader::TLineReader(TStream& stream, size_t maxLineLength)
  : FStream(stream), FMaxLineLength(maxLineLength), FBuffer(std::max<size_t>(4096, std::min<size_t>(maxLineLength + 2, 1 << 20)))
{
}

bool TLineReader::Fill()
{
  if (FStart > 0) {
    std::memmove(FBuffer.data(), FBuffer.data() + FStart, FEnd - FStart);
    FEnd -= FStart;
    FStart = 0;
  }
  if (FEnd == FBuffer.size())
    FBuffer.resize(FBuffer.size() * 2);
  int64_t n = FStream.Read(FBuffer.data() + FEnd, static_cast<int64_t>(FBuffer.size() - FEnd));
  FEnd += static_cast<size_t>(n);
  return n > 0;
}

bool TLineReader::ReadLine(AnsiString& line)
{
  size_t scanned = 0;  // bytes after FStart already known to hold no LF
  for (;;) {
    const char* begin = FBuffer.data() + FStart;
    const void* lf = std::memchr(begin + scanned, '\n', FEnd - FStart - scanned);
    if (lf) {
      size_t length = static_cast<const char*>(lf) - begin;
      size_t next = FStart + length + 1;
      if (length > 0 && begin[length - 1] == '\r')
        --length;
      if (length > FMaxLineLength)
        throw EReadError("Line longer than " + std::to_string(FMaxLineLength) + " bytes");
      line.assign(begin, length);
      FStart = next;
      ++FLineNumber;
      return true;
    }
    scanned = FEnd - FStart;
    // The line may still lose a CR before its LF, hence the one byte of slack.
    if (scanned > FMaxLineLength + 1)
      throw EReadError("Line longer than " + std::to_string(FMaxLineLength) + " bytes");
    if (!Fill()) {
      if (FEnd == FStart)
        return false;
      size_t length = FEnd - FStart;
      if (length > FMaxLineLength)
        throw EReadError("Line longer than " + std::to_string(FMaxLineLength) + " bytes");
      line.assign(FBuffer.data() + FStart, length);
      FStart = FEnd;
      ++FLineNumber;
      return true;
    }
  }
}

void WriteLine(TStream& stream, std::string_view line)
{
  stream.WriteString(line);
  stream.WriteBuffer("\r\n", 2);
}

}  // namespace ampwise
