/*
 * Reads and writes project data as bytes, variable-length integers, strings and nested blocks over
 * a stack of streams. FStream mirrors the top of FStack, so reads and writes made inside a block
 * land in its memory stream. Closing a written block encodes that memory through CompressProc and
 * appends it, framed, to the stream below; opening a block for reading does the reverse through
 * DecompressProc. Every begin call needs its matching end call while the same stream is on top.
 */
#include "report/project/RpStreamHelper.h"

#include <memory>

#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/project/RpLZW.h"
#include "report/project/RpUtils.h"

namespace ampwise {

namespace {

constexpr int LZWSymbolWidth = 8;
constexpr int LZWMaxCodeWidth = 13;
// The four-byte form spends three bits of its first byte on the length mark, which leaves 5 + 24 =
// 29 bits for the value.
constexpr int32_t MaxVarInt = 0x1FFFFFFF;

[[noreturn]] void UnknownMethod(uint8_t method)
{
  RaiseDedaError(Format(Translate("Unknown compression method %s"), {IntToStr(method)}));
}

// The returned function holds a reference to the stream, so it may be used only while that stream
// lives; here it lasts for one codec call. A read that delivers 0 bytes tells the codec that the
// input has ended.
TLZWReadProc ReadFrom(TStream& source)
{
  return [&source](uint8_t* buffer, uint16_t count) { return static_cast<uint16_t>(source.Read(buffer, count)); };
}

TLZWWriteProc WriteTo(TStream& destination)
{
  return [&destination](const uint8_t* buffer, uint16_t count) { destination.WriteBuffer(buffer, count); };
}

}  // namespace

void* TDedaStackList::Pop()
{
  if (IsEmpty())
    return nullptr;
  void* item = Last();
  Delete(Count() - 1);
  return item;
}

uint8_t DefaultCompressMethod = cmLZW;
int64_t MaxBlockSize = int64_t{256} * 1024 * 1024;
TBlockCodecProc CompressProc = CompressStream;
TBlockCodecProc DecompressProc = DecompressStream;

void CompressStream(uint8_t method, TStream& source, TStream& destination)
{
  if (method == cmStored) {
    // CopyFrom is called only with a positive count; an empty source writes nothing.
    if (int64_t rest = source.Remaining(); rest > 0)
      destination.CopyFrom(source, rest);
  } else if (method == cmLZW) {
    LZWCompress(LZWSymbolWidth, LZWMaxCodeWidth, ReadFrom(source), WriteTo(destination));
  } else {
    UnknownMethod(method);
  }
}

void DecompressStream(uint8_t method, TStream& source, TStream& destination)
{
  if (method == cmStored) {
    if (int64_t rest = source.Remaining(); rest > 0)
      destination.CopyFrom(source, rest);
  } else if (method == cmLZW) {
    // A few bytes of codes can stand for megabytes: the decoded size is checked before each write.
    int64_t written = 0;
    auto write = [&destination, &written](const uint8_t* buffer, uint16_t count) {
      // The sum is taken in 64 bits, and a block that decodes to exactly MaxBlockSize still
      // passes.
      if (written + count > MaxBlockSize)
        RaiseDedaError(Translate("Compressed block too large."));
      written += count;
      destination.WriteBuffer(buffer, count);
    };
    LZWDecompress(LZWSymbolWidth, LZWMaxCodeWidth, ReadFrom(source), write);
  } else {
    UnknownMethod(method);
  }
}

TStreamHelper::TStreamHelper(TStream* stream) : FCompressMethod(DefaultCompressMethod)
{
  FStack.Push(stream);
  FStream = stream;
}

TStreamHelper::~TStreamHelper()
{
  // Stops at one entry because the bottom stream belongs to the caller; block streams left open
  // are freed from the top down.
  while (FStack.Count() > 1)
    delete static_cast<TStream*>(FStack.Pop());
}

void TStreamHelper::PushStream(TStream* stream)
{
  FStack.Push(stream);
  FStream = stream;
}

TStream* TStreamHelper::PopStream()
{
  // At least two entries are present after this check, so the Peek below finds a stream and
  // FStream does not become null.
  CheckBlockOpen();
  auto* stream = static_cast<TStream*>(FStack.Pop());
  FStream = static_cast<TStream*>(FStack.Peek());
  return stream;
}

void TStreamHelper::CheckBlockOpen() const
{
  if (FStack.Count() < 2)
    RaiseDedaError(Translate("No block is open"));
}

// There is a single saved position and it does not record its stream: a second save overwrites the
// first, and RestorePosition must run while the same stream is current.
void TStreamHelper::SavePosition() { FSavedPosition = FStream->Position(); }

void TStreamHelper::RestorePosition() { FStream->SetPosition(FSavedPosition); }

void TStreamHelper::WriteByte(uint8_t value) { FStream->WriteU8(value); }

uint8_t TStreamHelper::ReadByte() { return FStream->ReadU8(); }

void TStreamHelper::WriteVarInt(int32_t value)
{
  if (value < 0 || value > MaxVarInt)
    RaiseDedaError(Translate("Variable-length integer out of range: ") + IntToStr(value));
  const auto v = static_cast<uint32_t>(value);
  uint8_t bytes[4];
  int count;
  // The shortest form is chosen by range, which also keeps the value clear of the mark bits. For
  // example 300 is 0x12C: the first byte is 0x80 | 1 = 0x81, the second 0x2C. ReadVarInt takes
  // 0x81 - 0x80 = 1, then 1 * 256 + 44 = 300.
  if (v <= 0x7F) {
    bytes[0] = static_cast<uint8_t>(v);
    count = 1;
  } else if (v <= 0x3FFF) {
    bytes[0] = static_cast<uint8_t>(0x80 | (v >> 8));
    bytes[1] = static_cast<uint8_t>(v);
    count = 2;
  } else if (v <= 0x1FFFFF) {
    bytes[0] = static_cast<uint8_t>(0xC0 | (v >> 16));
    bytes[1] = static_cast<uint8_t>(v >> 8);
    bytes[2] = static_cast<uint8_t>(v);
    count = 3;
  } else {
    bytes[0] = static_cast<uint8_t>(0xE0 | (v >> 24));
    bytes[1] = static_cast<uint8_t>(v >> 16);
    bytes[2] = static_cast<uint8_t>(v >> 8);
    bytes[3] = static_cast<uint8_t>(v);
    count = 4;
  }
  FStream->WriteBuffer(bytes, count);
}

int32_t TStreamHelper::ReadVarInt()
{
  const uint32_t first = ReadByte();
  int following;
  uint32_t value;
  if (first < 0x80)
    return static_cast<int32_t>(first);
  if (first < 0xC0) {
    value = first - 0x80;
    following = 1;
  } else if (first < 0xE0) {
    value = first - 0xC0;
    following = 2;
  } else {
    value = first - 0xE0;
    following = 3;
  }
  // The largest first byte, 0xFF, leaves 0x1F, so the result is at most 0x1FFFFFFF and the cast
  // below cannot turn negative.
  for (int i = 0; i < following; ++i)
    value = value * 256 + ReadByte();
  return static_cast<int32_t>(value);
}

void TStreamHelper::WriteString(std::string_view value)
{
  // Checked on the full size, since narrowing a huge size to 32 bits first could yield a small,
  // valid-looking length.
  if (value.size() > static_cast<size_t>(MaxVarInt))
    RaiseDedaError(Translate("Variable-length integer out of range: ") + IntToStr(static_cast<int64_t>(value.size())));
  WriteVarInt(static_cast<int32_t>(value.size()));
  FStream->WriteString(value);
}

AnsiString TStreamHelper::ReadString()
{
  const int32_t length = ReadVarInt();
  // TStream::ReadString checks the length against what remains before it allocates.
  return length > 0 ? FStream->ReadString(length) : AnsiString();
}

void TStreamHelper::WriteBuf(const void* buffer, int64_t count) { FStream->WriteBuffer(buffer, count); }

void TStreamHelper::ReadBuf(void* buffer, int64_t count) { FStream->ReadBuffer(buffer, count); }

int64_t TStreamHelper::BeginSizeField()
{
  const int64_t position = FStream->Position();
  FStream->WriteU32(0);
  return position;
}

void TStreamHelper::EndSizeField(int64_t position)
{
  const int64_t current = FStream->Position();
  // The four bytes of the placeholder are not counted: a field at 10 with the stream now at 34
  // gets 34 - 10 - 4 = 20. The position is meaningful only in the stream BeginSizeField wrote to.
  const int64_t size = current - position - 4;
  if (position < 0 || size < 0 || size > static_cast<int64_t>(UINT32_MAX))
    throw EWriteError("Stream write error");
  FStream->SetPosition(position);
  FStream->WriteU32(static_cast<uint32_t>(size));
  // Goes back behind the data, otherwise the next write would overwrite what follows the size
  // field.
  FStream->SetPosition(current);
}

void TStreamHelper::BeginWriteBlock()
{
  // The smart pointer keeps ownership until the push has succeeded, so a throwing push does not
  // leak the stream.
  auto block = std::make_unique<TMemoryStream>();
  PushStream(block.get());
  block.release();
}

void TStreamHelper::EndWriteBlock()
{
  CheckBlockOpen();
  // The payload is made before anything reaches the enclosing stream, so a failing codec leaves
  // that stream as it was and the block still open.
  auto* block = FStream;
  TMemoryStream payload;
  // Writing left the position at the end, and the codec reads from the position onwards.
  block->SetPosition(0);
  CompressProc(FCompressMethod, *block, payload);
  // From here FStream is the enclosing stream, so the header and payload go there; the popped
  // block is freed on leaving, also when a write throws.
  std::unique_ptr<TStream> popped(PopStream());
  WriteByte(FCompressMethod);
  const int64_t sizeField = BeginSizeField();
  // This is the stream's own WriteString, which adds no variable-length count; the size field
  // already gives the length.
  FStream->WriteString(payload.Bytes());
  EndSizeField(sizeField);
}

uint32_t TStreamHelper::ReadBlockHeader(uint8_t& method)
{
  method = ReadByte();
  const uint32_t length = FStream->ReadU32();
  if (length > FStream->Remaining())
    throw EReadError("Stream read error");
  return length;
}

void TStreamHelper::BeginReadBlock()
{
  uint8_t method;
  const uint32_t length = ReadBlockHeader(method);
  auto copy = std::make_unique<TMemoryStream>();
  copy->SetSize(length);
  // Moves the enclosing stream past the whole payload before decoding, so it is already at the
  // following data when EndReadBlock returns to it. If the codec then throws, the stack is
  // unchanged but the stream stays behind the block.
  FStream->ReadBuffer(copy->Memory(), length);
  std::unique_ptr<TMemoryStream> block;
  // A stored payload becomes the block itself, without a second copy or a call to the codec.
  if (method == cmStored) {
    block = std::move(copy);
  } else {
    block = std::make_unique<TMemoryStream>();
    DecompressProc(method, *copy, *block);
  }
  block->SetPosition(0);
  PushStream(block.get());
  block.release();
}

void TStreamHelper::EndReadBlock()
{
  CheckBlockOpen();
  delete PopStream();
}

void TStreamHelper::SkipBlock()
{
  uint8_t method;
  const uint32_t length = ReadBlockHeader(method);
  // Blocks nested inside are skipped too, as they lie within this payload.
  FStream->Seek(length, TSeekOrigin::soCurrent);
}

bool TStreamHelper::AtEnd() const { return FStream->Position() >= FStream->Size(); }

}  // namespace ampwise
