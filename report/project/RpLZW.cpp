#include "report/project/RpLZW.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "report/output/RpDefine.h"
#include "report/project/RpUtils.h"

namespace ampwise {

namespace {

constexpr int BufferSize = 1024;
// The encoder hands its output over once it holds more than this; a code adds at most two bytes.
constexpr int OutputFlushLevel = 1020;
constexpr uint16_t NoCode = 0xFFFF;

void CheckWidths(int symbolWidth, int maxCodeWidth)
{
  if (symbolWidth != 8 || maxCodeWidth < 9 || maxCodeWidth > 13)
    RaiseDedaError(Translate("Unsupported LZW code width"));
}

// What both directions share: the code widths, the input and output buffers and the bit register.
class TCodec {
protected:
  static constexpr int ClearCode = 256;
  static constexpr int EndCode = 257;

  TCodec(int maxCodeWidth, const TLZWReadProc& read, const TLZWWriteProc& write)
      : FMaxWidth(maxCodeWidth), FSize(1 << maxCodeWidth), FRead(read), FWrite(write)
  {
  }

  void ResetWidths()
  {
    FWidth = 9;
    FLimit = 512;
    FLastCode = EndCode;
  }

  // The next input byte, or -1 at the end of the input.
  int NextInputByte()
  {
    if (FInputPosition == FInputLength) {
      if (FInputEnded)
        return -1;
      FInputLength = std::min<int>(FRead(FInput, BufferSize), BufferSize);
      FInputPosition = 0;
      if (FInputLength == 0) {
        FInputEnded = true;
        return -1;
      }
    }
    return FInput[FInputPosition++];
  }

  void Flush()
  {
    if (FOutputLength > 0)
      FWrite(FOutput, static_cast<uint16_t>(FOutputLength));
    FOutputLength = 0;
  }

  const int FMaxWidth;
  const int FSize;  // entries of the dictionary
  int FWidth = 9;
  int FLimit = 512;
  int FLastCode = EndCode;
  uint8_t FOutput[BufferSize];
  int FOutputLength = 0;
  uint64_t FBits = 0;  // the FBitCount bits not yet in a whole byte or code
  int FBitCount = 0;

private:
  const TLZWReadProc& FRead;
  const TLZWWriteProc& FWrite;
  uint8_t FInput[BufferSize];
  int FInputLength = 0;
  int FInputPosition = 0;
  bool FInputEnded = false;
};

class TEncoder : TCodec {
public:
  TEncoder(int maxCodeWidth, const TLZWReadProc& read, const TLZWWriteProc& write)
      : TCodec(maxCodeWidth, read, write), FSuffix(FSize), FFirstChild(FSize), FNextSibling(FSize)
  {
  }

  void Run()
  {
    Reset();
    WriteCode(ClearCode);
    int byte = NextInputByte();
    if (byte >= 0) {
      int current = byte;
      while ((byte = NextInputByte()) >= 0) {
        int found = Find(current, static_cast<uint8_t>(byte));
        if (found >= 0) {
          current = found;
          continue;
        }
        WriteCode(current);
        Add(current, static_cast<uint8_t>(byte));
        current = byte;
      }
      WriteCode(current);
    }
    // The reader adds an entry for the last code as well, and when that entry widens its codes it
    // reads the end code one bit wider: write it so.
    if (FLastCode == (1 << FWidth) - 1 && FWidth < FMaxWidth)
      ++FWidth;
    WriteCode(EndCode);
    if (FBitCount > 0)
      FOutput[FOutputLength++] = static_cast<uint8_t>(FBits << (8 - FBitCount));
    Flush();
  }

private:
  void Reset()
  {
    ResetWidths();
    for (int code = 0; code <= EndCode; ++code) {
      FFirstChild[code] = NoCode;
      FNextSibling[code] = NoCode;
    }
  }

  // The code of (prefix, c), or -1. Children are sorted by ascending suffix.
  int Find(int prefix, uint8_t c) const
  {
    uint16_t child = FFirstChild[prefix];
    while (child != NoCode && FSuffix[child] < c)
      child = FNextSibling[child];
    return child != NoCode && FSuffix[child] == c ? child : -1;
  }

  void Add(int prefix, uint8_t c)
  {
    const int code = ++FLastCode;
    FSuffix[code] = c;
    FFirstChild[code] = NoCode;
    uint16_t* link = &FFirstChild[prefix];
    while (*link != NoCode && FSuffix[*link] < c)
      link = &FNextSibling[*link];
    FNextSibling[code] = *link;
    *link = static_cast<uint16_t>(code);
    if (code == FLimit && FWidth < FMaxWidth) {
      ++FWidth;
      FLimit <<= 1;
    }
    if (code == FSize - 1 && FWidth == FMaxWidth) {
      WriteCode(ClearCode);
      Reset();
    }
  }

  void WriteCode(int code)
  {
    FBits = (FBits << FWidth) | static_cast<uint32_t>(code);
    FBitCount += FWidth;
    while (FBitCount >= 8) {
      FBitCount -= 8;
      FOutput[FOutputLength++] = static_cast<uint8_t>(FBits >> FBitCount);
    }
    FBits &= (uint64_t{1} << FBitCount) - 1;
    if (FOutputLength > OutputFlushLevel)
      Flush();
  }

  std::vector<uint8_t> FSuffix;
  std::vector<uint16_t> FFirstChild;
  std::vector<uint16_t> FNextSibling;
};

class TDecoder : TCodec {
public:
  TDecoder(int maxCodeWidth, const TLZWReadProc& read, const TLZWWriteProc& write)
      : TCodec(maxCodeWidth, read, write), FPrefix(FSize), FSuffix(FSize), FLength(FSize), FWork(FSize)
  {
  }

  void Run()
  {
    Reset();
    int previous = 0;
    bool afterClear = false;
    int code;
    while (ReadCode(code)) {
      if (code == ClearCode) {
        Reset();
        afterClear = true;
        continue;
      }
      if (code == EndCode)
        break;
      if (afterClear) {
        if (code > FLastCode)
          InvalidCode();
        WriteString(Spell(code));
        previous = code;
        afterClear = false;
        continue;
      }
      uint8_t first;
      if (code <= FLastCode) {
        int length = Spell(code);
        first = FWork[0];
        WriteString(length);
      } else if (code == FLastCode + 1) {
        // The code being defined now: the previous string and its own first byte.
        int length = Spell(previous);
        first = FWork[0];
        FWork[length++] = first;
        WriteString(length);
      } else {
        InvalidCode();
      }
      Add(previous, first);
      previous = code;
    }
    Flush();
  }

private:
  [[noreturn]] static void InvalidCode() { RaiseDedaError(Translate("Invalid code in compressed data.")); }

  void Reset()
  {
    ResetWidths();
    for (int code = 0; code <= EndCode; ++code) {
      FPrefix[code] = NoCode;
      FSuffix[code] = static_cast<uint8_t>(code % 256);
      FLength[code] = 1;
    }
  }

  // Tops the bit register up to `bits` bits while input remains.
  void Fill(int bits)
  {
    while (FBitCount < bits) {
      int byte = NextInputByte();
      if (byte < 0)
        return;
      FBits = (FBits << 8) | static_cast<uint64_t>(byte);
      FBitCount += 8;
    }
  }

  // The next code of the current width; false when the input holds no complete code any more.
  bool ReadCode(int& code)
  {
    if (FWidened) {
      FWidened = false;
      // Writers that do not widen for the entry the reader adds for the last code put the end code
      // at the narrower width, and only padding follows it. A code of the new width is always
      // followed by at least one more, so fewer bits than two codes can only be that end code.
      Fill(2 * FWidth);
      const int narrower = FWidth - 1;
      if (FBitCount < 2 * FWidth && FBitCount >= narrower &&
          static_cast<int>(FBits >> (FBitCount - narrower)) == EndCode) {
        code = EndCode;
        return true;
      }
    }
    Fill(FWidth);
    if (FBitCount < FWidth)
      return false;
    FBitCount -= FWidth;
    code = static_cast<int>(FBits >> FBitCount);
    FBits &= (uint64_t{1} << FBitCount) - 1;
    return true;
  }

  void Add(int prefix, uint8_t c)
  {
    // The decoder adds each entry one code after the encoder, so it widens one code earlier.
    const int code = FLastCode + 1;
    if (code == (1 << FWidth) - 1) {
      if (FWidth == FMaxWidth)
        throw EDedaException("Hash Table overflow.");
      ++FWidth;
      FWidened = true;
    }
    FLastCode = code;
    FPrefix[code] = static_cast<uint16_t>(prefix);
    FSuffix[code] = c;
    FLength[code] = static_cast<uint16_t>(FLength[prefix] + 1);
  }

  // Spells the string of `code` into the work area, back to front; returns its length.
  int Spell(int code)
  {
    const int length = FLength[code];
    for (int i = length - 1; i >= 0; --i) {
      FWork[i] = FSuffix[code];
      code = FPrefix[code];
    }
    return length;
  }

  void WriteString(int length)
  {
    int done = 0;
    while (done < length) {
      int n = std::min(length - done, BufferSize - FOutputLength);
      std::memcpy(FOutput + FOutputLength, FWork.data() + done, static_cast<size_t>(n));
      FOutputLength += n;
      done += n;
      if (FOutputLength == BufferSize)
        Flush();
    }
  }

  std::vector<uint16_t> FPrefix;
  std::vector<uint8_t> FSuffix;
  std::vector<uint16_t> FLength;
  // One string, spelled back to front; longer than the longest string can be.
  std::vector<uint8_t> FWork;
  bool FWidened = false;  // the last entry widened the codes
};

}  // namespace

void LZWCompress(int symbolWidth, int maxCodeWidth, const TLZWReadProc& read, const TLZWWriteProc& write)
{
  CheckWidths(symbolWidth, maxCodeWidth);
  TEncoder(maxCodeWidth, read, write).Run();
}

void LZWDecompress(int symbolWidth, int maxCodeWidth, const TLZWReadProc& read, const TLZWWriteProc& write)
{
  CheckWidths(symbolWidth, maxCodeWidth);
  TDecoder(maxCodeWidth, read, write).Run();
}

}  // namespace ampwise
