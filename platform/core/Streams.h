// TStream and its memory and file descendants, little-endian field codecs and text lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"

namespace ampwise {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream. Read and Write transfer what they can and return the count; ReadBuffer and
// WriteBuffer insist on the whole count and raise EReadError / EWriteError otherwise. Every
// multi-byte helper is little-endian whatever the host.
class TStream : public TObject {
public:
  AnsiString ClassName() const override { return "TStream"; }

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position; raises EStreamError when the stream cannot seek there.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  virtual int64_t Position() const;
  virtual int64_t Size() const;
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // Raises EStreamError unless the stream can change its size.
  virtual void SetSize(int64_t size);
  // Bytes from the position to the end (0 when positioned past the end).
  int64_t Remaining() const;

  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from `source` at its position; count 0 copies the whole source from its
  // start. Returns the count copied.
  int64_t CopyFrom(TStream& source, int64_t count);

  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  uint64_t ReadU64();
  int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  int64_t ReadI64() { return static_cast<int64_t>(ReadU64()); }
  float ReadSingle();
  double ReadDouble();
  // A 10-byte 80-bit extended value, converted to the nearest double.
  double ReadExtended();
  // `count` bytes as a string; refuses a count larger than what remains before allocating.
  AnsiString ReadString(int64_t count);

  void WriteU8(uint8_t value);
  void WriteU16(uint16_t value);
  void WriteU32(uint32_t value);
  void WriteU64(uint64_t value);
  void WriteI8(int8_t value) { WriteU8(static_cast<uint8_t>(value)); }
  void WriteI16(int16_t value) { WriteU16(static_cast<uint16_t>(value)); }
  void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
  void WriteI64(int64_t value) { WriteU64(static_cast<uint64_t>(value)); }
  void WriteSingle(float value);
  void WriteDouble(double value);
  void WriteExtended(double value);
  void WriteString(std::string_view bytes) { WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); }
};

// A stream over a growable byte buffer. Seeking past the end is allowed; a write there fills the
// gap with zero bytes. The buffer grows geometrically; a large block is a mapping of its own that
// grows by remapping, not by copying. Bytes about to be written are not zero-filled first.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  AnsiString ClassName() const override { return "TMemoryStream"; }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Position() const override { return FPosition; }
  int64_t Size() const override { return FSize; }
  void SetSize(int64_t size) override;

  void Clear();
  // Exchanges the contents, sizes and positions of the two streams (no byte is copied).
  void Swap(TMemoryStream& other) noexcept;
  uint8_t* Memory() { return FData; }
  const uint8_t* Memory() const { return FData; }
  std::string_view Bytes() const { return {reinterpret_cast<const char*>(FData), static_cast<size_t>(FSize)}; }

  // Replaces the contents with the whole of `stream` (from its start) and rewinds.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& path);
  // Writes the contents through the save helper (temporary file, then rename).
  void SaveToFile(const std::string& path) const;

private:
  // Makes room for `size` bytes (at least), keeping the contents; EOutOfMemory when it cannot.
  void Reserve(int64_t size);

  uint8_t* FData = nullptr;  // FCapacity bytes of which FSize are the contents
  int64_t FSize = 0;
  int64_t FCapacity = 0;
  int64_t FPosition = 0;
  bool FMapped = false;  // FData is a mapping of its own (a large block), else malloc'ed
};

// A stream whose bytes are a string's, read in place or written straight into the caller's
// string: no buffer is copied in or out. Seeking and writing past the end behave as in
// TMemoryStream. The string must outlive the stream.
class TStringStream : public TStream {
public:
  // Reading only: Write raises EWriteError and SetSize EStreamError.
  explicit TStringStream(const AnsiString& bytes) : FBytes(bytes) {}
  TStringStream(AnsiString&&) = delete;
  // Reading and writing `*bytes`, from position 0 over what it holds.
  explicit TStringStream(AnsiString* bytes) : FBytes(*bytes), FWritable(bytes) {}
  AnsiString ClassName() const override { return "TStringStream"; }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Position() const override { return FPosition; }
  int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
  void SetSize(int64_t size) override;

private:
  const AnsiString& FBytes;
  AnsiString* FWritable = nullptr;
  int64_t FPosition = 0;
};

// Open modes. One access mode, optionally or-ed with a share mode; fmCreate creates or truncates
// and opens for reading and writing. Share modes are accepted and ignored: the system has no
// mandatory sharing locks.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// A stream on a file descriptor. Failures name the file and the system's English reason:
// "Cannot open file <path>: <reason>" (EFOpenError), "Cannot create file <path>: <reason>"
// (EFCreateError), "Cannot read file <path>: <reason>" (EReadError) and "Cannot write file
// <path>: <reason>" (EWriteError). Only regular files are opened: a folder is refused ("Is a
// directory"), and a FIFO, a device or a socket ("Not a regular file") without waiting for the
// other end of a FIFO.
class TFileStream : public TStream {
public:
  TFileStream(const std::string& path, uint16_t mode);
  ~TFileStream() override;
  AnsiString ClassName() const override { return "TFileStream"; }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override;
  void SetSize(int64_t size) override;

  const std::string& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }
  // Flushes the file's data to the disk (fsync); raises EWriteError on failure.
  void Flush();

protected:
  // Takes over an open descriptor.
  TFileStream(int handle, std::string path) : FFileName(std::move(path)), FHandle(handle) {}
  // Closes the descriptor now; returns the errno of a failed close, else 0.
  int CloseHandle();

private:
  std::string FFileName;
  int FHandle = -1;
};

// The text of a file's lines read from a stream. Lines end with LF or CR LF; a CR elsewhere is
// part of the line, and a last line without an end is returned too. A line longer than the cap
// given by the caller raises EReadError "Line longer than <cap> bytes" instead of growing without
// bound.
class TLineReader {
public:
  TLineReader(TStream& stream, size_t maxLineLength);

  // The next line without its end; false at the end of the stream.
  bool ReadLine(AnsiString& line);
  // The 1-based number of the line last returned.
  int LineNumber() const { return FLineNumber; }

private:
  bool Fill();

  TStream& FStream;
  size_t FMaxLineLength;
  std::vector<char> FBuffer;
  size_t FStart = 0;
  size_t FEnd = 0;
  int FLineNumber = 0;
};

// Writes `line` and CR LF.
void WriteLine(TStream& stream, std::string_view line);

}  // namespace ampwise
