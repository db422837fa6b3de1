// The bases of readers, writers and page-oriented filers.
#include <cstring>

#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "richtext/model/WPDefs.h"

namespace ampwise {

TClass TWPCustomTextReader::StaticClass()
{
  return DefineClass<TWPCustomTextReader, TPersistent>("TWPCustomTextReader");
}

TWPCustomTextReader::TWPCustomTextReader() = default;
TWPCustomTextReader::~TWPCustomTextReader() = default;

TClass TWPCustomTextWriter::StaticClass()
{
  return DefineClass<TWPCustomTextWriter, TPersistent>("TWPCustomTextWriter");
}

TWPCustomTextWriter::TWPCustomTextWriter() = default;
TWPCustomTextWriter::~TWPCustomTextWriter() = default;

ecErrCode TWPCustomTextWriter::Init(TStream* stream)
{
  ErrorCode = ecOK;
  return ecOK;
}

// The remainders yield the lowest digit first, so they are collected in digits and copied out
// backwards: 305 is stored as 5, 0, 3 and written as "305". A negative value is written as 0. No
// terminator is added; p is left behind the last character, and the caller must provide the room.
void TWPCustomTextWriter::IntToBuffer(char*& p, int value)
{
  if (value < 0)
    value = 0;
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0)
    *p++ = digits[--n];
}

void TWPCustomTextWriter::HexToBuffer(char*& p, char value)
{
  static const char hex[] = "0123456789abcdef";
  // Without the unsigned conversion a byte from 0x80 up could shift as a negative number and index
  // before the table.
  const auto b = static_cast<unsigned char>(value);
  *p++ = hex[b >> 4];
  *p++ = hex[b & 15];
}

// Expands each byte to two lower-case digits, so 0xA5 becomes "a5", and sends them in one write. A
// write that takes fewer bytes than offered gives ecEndOfFile; an empty block or an unset stream
// counts as success.
ecErrCode TWPCustomTextWriter::WriteHexBuffer(const void* data, int count)
{
  if (count <= 0 || !FStream)
    return ecOK;
  std::string buffer(static_cast<size_t>(count) * 2, '\0');
  char* p = buffer.data();
  const auto* bytes = static_cast<const char*>(data);
  for (int i = 0; i < count; ++i)
    HexToBuffer(p, bytes[i]);
  return FStream->Write(buffer.data(), static_cast<int64_t>(buffer.size())) < static_cast<int64_t>(buffer.size())
             ? ecEndOfFile
             : ecOK;
}

TClass TWPCustomRTFFiler::StaticClass()
{
  return DefineClass<TWPCustomRTFFiler, TComponent>("TWPCustomRTFFiler");
}

}  // namespace ampwise
