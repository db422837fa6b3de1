// The LZW codec of compressed project blocks: codes of 9 up to the maximum code width, packed most
// significant bit first, with a clear and an end code.
#pragma once

#include <cstdint>
#include <functional>

namespace ampwise {

// Fills `buffer` with up to `count` input bytes and returns how many it delivered; 0 ends the input.
using TLZWReadProc = std::function<uint16_t(uint8_t* buffer, uint16_t count)>;
// Takes `count` output bytes.
using TLZWWriteProc = std::function<void(const uint8_t* buffer, uint16_t count)>;

// Compresses everything `read` delivers into `write`: a clear code, the codes, the end code, the
// last byte padded with zero bits. An empty input gives just the clear and the end code. The
// symbol width must be 8 and the maximum code width 9 to 13 (the engine uses 13); EDedaException
// otherwise. Memory stays fixed whatever the input's length.
void LZWCompress(int symbolWidth, int maxCodeWidth, const TLZWReadProc& read, const TLZWWriteProc& write);

// Decodes a code stream from `read` into `write` until the end code or the end of the input (a
// stream cut short gives what its complete codes hold). A dictionary that would pass its last
// entry without a clear code raises EDedaException "Hash Table overflow."; a code that is neither
// defined nor the one being defined raises EDedaException "Invalid code in compressed data.".
void LZWDecompress(int symbolWidth, int maxCodeWidth, const TLZWReadProc& read, const TLZWWriteProc& write);

}  // namespace ampwise
