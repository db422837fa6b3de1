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

// The codes shared by both directions.
struct TCodeSpace {
  explicit TCodeSpace(int maxCodeWidth)
      : MaxWidth(maxCodeWidth), Size(1 << maxCodeWidth)
  {
  }
  static constexpr int ClearCode = 256;
  static constexpr int EndCode = 257;
  int MaxWidth;
  int Size;
  int Width = 9;
  int Limit = 512;
  int LastCode = EndCode;
};

class TEncoder {
public:
  TEncoder(int maxCodeWidth, const TLZWReadProc& read, const TLZWWriteProc& write)
      : FCodes(maxCodeWidth), FRead(read), FWrite(write), FSuffix(FCodes.Size), FFirstChild(FCodes.Size),
        FNextSibling(FCodes.Size)
  {
  }

  void Run()
  {
    Reset();
    WriteCode(TCodeSpace::ClearCode);
    int byte = NextByte();
    if (byte >= 0) {
      int current = byte;
      while ((byte = NextByte()) >= 0) {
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
    WriteCode(TCodeSpace::EndCode);
    if (FBitCount > 0)
      FOutput[FOutputLength++] = static_cast<uint8_t>(FBits << (8 - FBitCount));
    Flush();
  }

private:
  void Reset()
  {
    FCodes.Width = 9;
    FCodes.Limit = 512;
    FCodes.LastCode = TCodeSpace::EndCode;
    for (int code = 0; code <= TCodeSpace::EndCode; ++code) {
      FFirstChild[code] = NoCode;
      FNextSibling[code] = NoCode;
    }
  }

  // The next input byte, or -1 at the end of the input.
  int NextByte()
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
    const int code = ++FCodes.LastCode;
    FSuffix[code] = c;
    FFirstChild[code] = NoCode;
    uint16_t* link = &FFirstChild[prefix];
    while (*link != NoCode && FSuffix[*link] < c)
      link = &FNextSibling[*link];
    FNextSibling[code] = *link;
    *link = static_cast<uint16_t>(code);
    if (code == FCodes.Limit && FCodes.Width < FCodes.MaxWidth) {
      ++FCodes.Width;
      FCodes.Limit <<= 1;
    }
    if (code == FCodes.Size - 1 && FCodes.Width == FCodes.MaxWidth) {
      WriteCode(TCodeSpace::ClearCode);
      Reset();
    }
  }

  void WriteCode(int code)
  {
    FBits = (FBits << FCodes.Width) | static_cast<uint32_t>(code);
    FBitCount += FCodes.Width;
    while (FBitCount >= 8) {
      FBitCount -= 8;
      FOutput[FOutputLength++] = static_cast<uint8_t>(FBits >> FBitCount);
    }
    FBits &= (1u << FBitCount) - 1;
    if (FOutputLength > OutputFlushLevel)
      Flush();
  }

  void Flush()
  {
    if (FOutputLength > 0)
      FWrite(FOutput, static_cast<uint16_t>(FOutputLength));
    FOutputLength = 0;
  }

  TCodeSpace FCodes;
  const TLZWReadProc& FRead;
  const TLZWWriteProc& FWrite;
  std::vector<uint8_t> FSuffix;
  std::vector<uint16_t> FFirstChild;
  std::vector<uint16_t> FNextSibling;
  uint8_t FInput[BufferSize];
  int FInputLength = 0;
  int FInputPosition = 0;
  bool FInputEnded = false;
  uint8_t FOutput[BufferSize];
  int FOutputLength = 0;
  uint32_t FBits = 0;  // the FBitCount bits not yet in a whole byte
  int FBitCount = 0;
};

class TDecoder {
public:
  TDecoder(int maxCodeWidth, const TLZWReadProc& read, const TLZWWriteProc& write)
      : FCodes(maxCodeWidth), FRead(read), FWrite(write), FPrefix(FCodes.Size), FSuffix(FCodes.Size),
        FLength(FCodes.Size), FWork(FCodes.Size)
  {
  }

  void Run()
  {
    Reset();
    int previous = 0;
    bool afterClear = false;
    int code;
    while (ReadCode(code)) {
      if (code == TCodeSpace::ClearCode) {
        Reset();
        afterClear = true;
        continue;
      }
      if (code == TCodeSpace::EndCode)
        break;
      if (afterClear) {
        if (code > FCodes.LastCode)
          InvalidCode();
        WriteString(Spell(code));
        previous = code;
        afterClear = false;
        continue;
      }
      uint8_t first;
      if (code <= FCodes.LastCode) {
        int length = Spell(code);
        first = FWork[0];
        WriteString(length);
      } else if (code == FCodes.LastCode + 1) {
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
    FCodes.Width = 9;
    FCodes.Limit = 512;
    FCodes.LastCode = TCodeSpace::EndCode;
    for (int code = 0; code <= TCodeSpace::EndCode; ++code) {
      FPrefix[code] = NoCode;
      FSuffix[code] = static_cast<uint8_t>(code % 256);
      FLength[code] = 1;
    }
  }

  // The next code of the current width; false when the input holds no complete code any more.
  bool ReadCode(int& code)
  {
    while (FBitCount < FCodes.Width) {
      if (FInputPosition == FInputLength) {
        if (FInputEnded)
          return false;
        FInputLength = std::min<int>(FRead(FInput, BufferSize), BufferSize);
        FInputPosition = 0;
        if (FInputLength == 0) {
          FInputEnded = true;
          return false;
        }
      }
      FBits = (FBits << 8) | FInput[FInputPosition++];
      FBitCount += 8;
    }
    FBitCount -= FCodes.Width;
    code = static_cast<int>(FBits >> FBitCount);
    FBits &= (1u << FBitCount) - 1;
    return true;
  }

  void Add(int prefix, uint8_t c)
  {
    // The decoder adds each entry one code after the encoder, so it widens one code earlier.
    const int code = FCodes.LastCode + 1;
    if (code == (1 << FCodes.Width) - 1) {
      if (FCodes.Width == FCodes.MaxWidth)
        throw EDedaException("Hash Table overflow.");
      ++FCodes.Width;
    }
    FCodes.LastCode = code;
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

  void Flush()
  {
    if (FOutputLength > 0)
      FWrite(FOutput, static_cast<uint16_t>(FOutputLength));
    FOutputLength = 0;
  }

  TCodeSpace FCodes;
  const TLZWReadProc& FRead;
  const TLZWWriteProc& FWrite;
  std::vector<uint16_t> FPrefix;
  std::vector<uint8_t> FSuffix;
  std::vector<uint16_t> FLength;
  // One string, spelled back to front; one byte longer than the longest string can be.
  std::vector<uint8_t> FWork;
  uint8_t FInput[BufferSize];
  int FInputLength = 0;
  int FInputPosition = 0;
  bool FInputEnded = false;
  uint8_t FOutput[BufferSize];
  int FOutputLength = 0;
  uint32_t FBits = 0;
  int FBitCount = 0;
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
