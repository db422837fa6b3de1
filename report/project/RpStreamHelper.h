// The encoder and decoder of report project streams: bytes, variable-length integers, strings,
// patched size fields and nested blocks stored or LZW-compressed; and the pointer stack it keeps
// its nested streams on.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/core/AnsiString.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"

namespace ampwise {

// A stack of pointers in push order; owns nothing.
class TDedaStackList : public TList {
public:
  void Push(void* item) { Add(item); }
  // The last pushed entry; nullptr when empty.
  void* Peek() const { return IsEmpty() ? nullptr : Last(); }
  // Removes and returns the last pushed entry; nullptr and no change when empty.
  void* Pop();
  bool IsEmpty() const { return Count() == 0; }
};

// Block methods: stored unchanged, or compressed with LZW (symbol width 8, code width up to 13).
constexpr uint8_t cmStored = 0;
constexpr uint8_t cmLZW = 2;

// The method a new TStreamHelper closes its written blocks with.
extern uint8_t DefaultCompressMethod;

// Block codec: turns `source` (from its position to its end) into `destination`.
using TBlockCodecProc = std::function<void(uint8_t method, TStream& source, TStream& destination)>;
// The codec TStreamHelper closes and opens blocks with; CompressStream and DecompressStream unless
// a host replaces them.
extern TBlockCodecProc CompressProc;
extern TBlockCodecProc DecompressProc;

// The most bytes one compressed block may decode to (256 MB unless a host, such as a fuzz target,
// lowers it): DecompressStream raises EDedaException "Compressed block too large." before it takes
// the memory for more.
extern int64_t MaxBlockSize;

// Method 0 copies, method 2 runs the LZW codec; any other method raises EDedaException
// "Unknown compression method <n>".
void CompressStream(uint8_t method, TStream& source, TStream& destination);
void DecompressStream(uint8_t method, TStream& source, TStream& destination);

// Reads and writes one project stream. The caller's stream is the bottom of a stack; every open
// block adds a memory stream above it, and every read and write goes to the top (Stream()).
// Reading past the end of any stream raises EReadError "Stream read error" and leaves the stack as
// it was; the destructor frees the block streams still open.
class TStreamHelper : public TObject {
public:
  // `stream` stays the caller's.
  explicit TStreamHelper(TStream* stream);
  ~TStreamHelper() override;
  AnsiString ClassName() const override { return "TStreamHelper"; }

  TStream* Stream() const { return FStream; }
  uint8_t CompressMethod() const { return FCompressMethod; }
  void SetCompressMethod(uint8_t method) { FCompressMethod = method; }

  // Makes `stream` current; it belongs to the helper until PopStream hands it back.
  void PushStream(TStream* stream);
  // Removes the current stream and returns it; the one below becomes current. The caller's
  // stream at the bottom is never popped: EDedaException when no other stream is on the stack.
  TStream* PopStream();

  void SavePosition();
  void RestorePosition();

  void WriteByte(uint8_t value);
  uint8_t ReadByte();
  // 0 to 0x1FFFFFFF in one to four bytes, most significant first, the length in the first byte's
  // top bits; the writer takes the shortest form and refuses other values with EDedaException.
  void WriteVarInt(int32_t value);
  // Accepts any of the four forms, also a longer one than needed.
  int32_t ReadVarInt();
  // A variable-length byte count, then the bytes.
  void WriteString(std::string_view value);
  AnsiString ReadString();
  void WriteBuf(const void* buffer, int64_t count);
  void ReadBuf(void* buffer, int64_t count);

  // Writes a 32-bit placeholder and returns its position for EndSizeField.
  int64_t BeginSizeField();
  // Patches the placeholder at `position` with the number of bytes written after it.
  void EndSizeField(int64_t position);

  // Opens a block: what follows is written into a memory stream of its own.
  void BeginWriteBlock();
  // Closes the block: its bytes go into the enclosing stream behind the method byte and the
  // 32-bit length of the payload as stored. When the codec fails, the block stays open and the
  // enclosing stream unchanged.
  void EndWriteBlock();
  // Reads a block's header and payload and makes its decoded bytes the current stream, positioned
  // at 0. A length beyond the stream's end raises EReadError before anything is allocated.
  void BeginReadBlock();
  // Drops the current block; the enclosing stream continues behind it.
  void EndReadBlock();
  // Moves past the next block without decoding it (EReadError when it reaches beyond the end).
  void SkipBlock();
  // The current stream's position is at or beyond its end.
  bool AtEnd() const;

private:
  // Reads a block header and checks that the payload is there.
  uint32_t ReadBlockHeader(uint8_t& method);
  void CheckBlockOpen() const;

  TDedaStackList FStack;
  TStream* FStream = nullptr;
  int64_t FSavedPosition = -1;
  uint8_t FCompressMethod;
};

}  // namespace ampwise
