// The report data communication: the shared buffer's layout and value encodings, the replies built
// in it, the overflow buffers, and the exchanges of providers and consumers over named events.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/KernelObjects.h"

namespace ampwise {

// Column data types of report data; they travel as ordinals and, in column descriptions, by name.
enum TRPDataType : uint8_t {
  dtString, dtInteger, dtBoolean, dtFloat, dtCurrency, dtBCD, dtDate, dtTime, dtDateTime, dtBlob,
  dtMemo, dtGraphic, dtInt64
};
constexpr int32_t DataTypeCount = 13;

// The enumeration name ("dtFloat").
AnsiString DataTypeName(TRPDataType type);
// The type of an enumeration name (exact spelling); false for any other text.
bool DataTypeFromName(std::string_view name, TRPDataType& type);
// The bytes of a typed value of this type on the wire: 4, 1, 10 (extended), 8, or 0 for the types
// whose value travels as text only.
int32_t TypedValueSize(TRPDataType type);

// Whether a data connection listens for other processes, and whom enumerations show it to.
enum TRuntimeVisibility : uint8_t { rtNone, rtDeveloper, rtEndUser };

// Commands of a request (int32 at offset 8).
enum TDataCommand : int32_t {
  dcFirst = 1, dcNext = 2, dcEOF = 3, dcGetCols = 4, dcGetRow = 5, dcSetFilter = 6, dcGetSorts = 7,
  dcSetSort = 8, dcOpen = 9, dcRestore = 10, dcConnect = 11, dcReleaseBuffer = 12
};

constexpr int32_t DataProtocolVersion = 30003;
// The main buffer's size, also the margin every overflow buffer gets beyond what it must hold.
constexpr uint32_t DataBufferSize = 0x10000;
constexpr uint32_t DataHeaderSize = 8;

// The first 8 bytes of every buffer: bytes used from its start (header included) and the number of
// the overflow buffer that holds the reply (0: this one).
struct TDataBufferHeader {
  int32_t UsedLength = 0;
  int32_t AltNumber = 0;
};

// Object names (ObjectNamePrefix goes in front when they are opened).
inline constexpr const char* DataBufferName = "DEDABUFFER";
inline constexpr const char* DataMutexName = "DEDACONTROLER";
inline constexpr const char* DataConnectEventName = "DEDACONNECT";
inline constexpr const char* DataDisconnectEventName = "DEDADISCONNECT";
inline constexpr const char* DataCompletedEventName = "DEDACOMPLETED";
inline constexpr const char* DataErrorEventName = "DEDAERROR";
// "DEDABUFFERALT1" or "DEDABUFFERALT2".
AnsiString AltBufferName(int32_t number);
// "DEDARTDATA_" or "DEDADTDATA_" + the connection name, by the provider's run-time flag.
AnsiString DataEventName(const AnsiString& connection, bool runTime);
// "DEDARTACK_" or "DEDADTACK_" + the connection name.
AnsiString AckEventName(const AnsiString& connection, bool runTime);

// Waits, in milliseconds, and per command the number of 100-ms slices a consumer waits for a reply
// and the slice from which a wait counts as long. Commands outside 1 to 13 get the common values.
constexpr uint32_t WaitSliceMilliseconds = 100;
constexpr uint32_t EnumerationWaitMilliseconds = 250;
constexpr uint32_t ListenWaitMilliseconds = 1000;
uint16_t CommandSliceLimit(int32_t command);
uint16_t CommandLongWaitSlice(int32_t command);

// Reads and writes the values of one buffer from a position. Every access is checked against the
// buffer's size: one that would pass the end, a negative string length or a length beyond the end
// raises EDedaException and leaves the position where it was. The bytes may be shared with another
// process; nothing read from them is trusted.
class TDataBufferCursor {
public:
  TDataBufferCursor() = default;
  TDataBufferCursor(uint8_t* data, uint32_t size, uint32_t position = 0);

  uint8_t* Data() const { return FData; }
  uint32_t Size() const { return FSize; }
  uint32_t Position() const { return FPosition; }
  uint32_t Remaining() const { return FSize - FPosition; }
  void SetPosition(uint32_t position);

  uint8_t ReadByte();
  int32_t ReadInt();
  int64_t ReadInt64();
  double ReadDouble();
  // 10-byte extended, to the nearest double.
  double ReadExtended();
  // int32 byte count, then the bytes.
  AnsiString ReadStr();
  void ReadBlock(void* target, uint32_t count);

  void WriteByte(uint8_t value);
  void WriteInt(int32_t value);
  void WriteInt64(int64_t value);
  void WriteDouble(double value);
  void WriteExtended(double value);
  void WriteStr(std::string_view value);
  void WriteBlock(const void* source, uint32_t count);

  // The int32 at `offset`, written or read without moving the position (checked as above).
  void PatchInt(uint32_t offset, int32_t value);
  int32_t IntAt(uint32_t offset) const;

private:
  void Need(uint32_t count) const;

  uint8_t* FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FPosition = 0;
};

// A typed value of a filter item: Int holds dtInteger, dtBoolean (the byte), dtInt64, and
// dtCurrency and dtBCD as the amount x 10,000; Float holds dtFloat and the date-time types.
struct TDataTypedValue {
  TRPDataType DataType = dtString;
  int64_t Int = 0;
  double Float = 0;

  bool operator==(const TDataTypedValue&) const = default;
};
// Writes the value in the encoding of its type (nothing for dtString and the blob types).
void WriteTypedValue(TDataBufferCursor& cursor, const TDataTypedValue& value);
// Reads a value of `type`; an ordinal outside the types raises EDedaException.
TDataTypedValue ReadTypedValue(TDataBufferCursor& cursor, int32_t type);

// A provider's answer to an enumeration or to dcConnect.
struct TDataIdentification {
  AnsiString Name;
  bool RunTime = true;
  int32_t AppHandle = 0;
  int32_t Identity = 0;
  int32_t Version = DataProtocolVersion;
  TRuntimeVisibility Visibility = rtDeveloper;

  bool operator==(const TDataIdentification&) const = default;
};
void WriteIdentification(TDataBufferCursor& cursor, const TDataIdentification& identification);
// A version below 30003 carries no visibility and counts as rtEndUser; a visibility outside the
// enumeration raises EDedaException.
TDataIdentification ReadIdentification(TDataBufferCursor& cursor);

// One column of a column reply.
struct TDataColumnInfo {
  AnsiString Name;
  TRPDataType DataType = dtString;
  int32_t Width = 0;
  AnsiString FullName;
  AnsiString Description;

  bool operator==(const TDataColumnInfo&) const = default;
};
// The token list of one column: "N" always, "T" unless dtString, "W" when above 0, "L" and "D"
// when not empty, then an empty string.
void WriteColumnTokens(TDataBufferCursor& cursor, const TDataColumnInfo& column);
// The (token, value) pairs of one column up to the empty token, in their order.
std::vector<std::pair<AnsiString, AnsiString>> ReadColumnTokens(TDataBufferCursor& cursor);
// One column from its tokens, in any order; unknown tokens are skipped. A "T" that names no type or
// a "W" that is no decimal number raises EDedaException.
TDataColumnInfo ReadColumn(TDataBufferCursor& cursor);
// The count, then that many columns.
std::vector<TDataColumnInfo> ReadColumnReply(TDataBufferCursor& cursor);

// A filter item of dcSetFilter. An empty field name ends the list.
struct TDataFilterItem {
  AnsiString FieldName;
  AnsiString Operator;
  AnsiString ValueText;
  int32_t DataType = 0;  // the ordinal sent; 0 also when the value has no typed form
  TDataTypedValue Value;
};
void WriteFilterItem(TDataBufferCursor& cursor, const TDataFilterItem& item);
// False, after reading the name only, at the empty name that ends the list.
bool ReadFilterItem(TDataBufferCursor& cursor, TDataFilterItem& item);

// Strings up to an empty one (sort field names of dcSetSort, the reply of dcGetSorts). The writer
// writes the strings as given and then the empty one.
void WriteStringList(TDataBufferCursor& cursor, const std::vector<AnsiString>& strings);
std::vector<AnsiString> ReadStringList(TDataBufferCursor& cursor);

// A row reply: false at the end of data; otherwise `block` receives the offset table and the row
// data as one piece. A block size that is negative or reaches past the buffer raises EDedaException.
bool ReadRowReply(TDataBufferCursor& cursor, std::vector<uint8_t>& block);

// Checked access to a row block kept by a consumer: entry c of the offset table and the values its
// offsets point at. A column whose entry lies outside the block, or an offset whose value does not
// fit in it, raises EDedaException.
class TDataRowView {
public:
  TDataRowView(const uint8_t* block, uint32_t size) : FBlock(block), FSize(size) {}
  int32_t ValueOffset(int32_t column) const;
  int32_t TextOffset(int32_t column) const;
  // The string (int32 length + bytes) at `offset`.
  AnsiString StringAt(int32_t offset) const;
  // `count` bytes at `offset`.
  void BytesAt(int32_t offset, void* target, uint32_t count) const;
  double ExtendedAt(int32_t offset) const;

private:
  const uint8_t* FBlock;
  uint32_t FSize;
};

// One mapped buffer: the main buffer (number 0) or an overflow buffer (1 or 2). Its size is what
// the mapping really holds (for the main buffer at most 65,536), so an object someone else created
// smaller is never accessed beyond its end.
class TDataBuffer {
public:
  TDataBuffer() = default;
  ~TDataBuffer() { Close(); }
  TDataBuffer(const TDataBuffer&) = delete;
  TDataBuffer& operator=(const TDataBuffer&) = delete;

  // Opens or creates the main buffer; false when it cannot be mapped or is smaller than a header.
  bool OpenMain();
  // Opens or creates overflow buffer `number` of at least `size` bytes; false on failure and when
  // an existing one of that number is smaller than `size`.
  bool CreateAlternate(int32_t number, uint32_t size);
  // Opens an existing overflow buffer; false when there is none or it is smaller than a header.
  bool OpenAlternate(int32_t number);
  void Close();

  bool IsOpen() const { return FView != nullptr; }
  uint8_t* Data() const { return static_cast<uint8_t*>(FView); }
  uint32_t Size() const { return FSize; }
  int32_t Number() const { return FNumber; }

  TDataBufferHeader Header() const;
  void SetHeader(const TDataBufferHeader& header);

private:
  bool Map(THandle mapping, int32_t number, uint32_t limit, uint32_t needed);

  THandle FMapping = 0;
  void* FView = nullptr;
  uint32_t FSize = 0;
  int32_t FNumber = 0;
};

// The buffers as a provider writes its replies into them. Between BeginReply and EndReply the
// cursor is at the write position of the current buffer; row values move the reply into an
// overflow buffer when they would pass the end of the current one.
class TDataProviderBuffer {
public:
  // Maps the main buffer; false on failure.
  bool Open();
  void Close();
  bool IsOpen() const { return FMain.IsOpen(); }

  // Releases an overflow buffer and positions at offset 8 of the main buffer, where the request
  // stands and the reply goes.
  void BeginReply();
  // Writes the header (bytes written, overflow number) at the start of the current buffer.
  void EndReply();
  // The header of a reply without data: (0, 0) in the main buffer.
  void ClearHeader();
  // Back to the main buffer, at its start.
  void ReleaseAlternate();
  // Makes room for `bytes` more at the write position (see the class comment): what is written so
  // far moves to the start of overflow buffer (last number AND 1) + 1, which holds the bytes needed
  // + 65,536, and the main buffer's header names it. The numbers alternate across replies too. An
  // overflow buffer that cannot be had raises EDedaException; the main buffer's header is then (0, 0).
  void EnsureCapacity(uint32_t bytes);

  TDataBufferCursor& Cursor() { return FCursor; }
  // The overflow buffer the reply is in (0: the main buffer).
  int32_t AltNumber() const { return FCurrent; }
  uint32_t BufferSize() const { return FCursor.Size(); }

  // Row replies. BeginRow writes the row-follows byte, the block-size placeholder and one (0, 0)
  // entry per column; WriteRowValue writes a column's display text (when `text` is given) and
  // value and enters their offsets; EndRow patches the block size. WriteEndOfData writes the single
  // byte 1 of the end-of-data reply.
  void BeginRow(int32_t columns);
  void WriteRowValue(int32_t column, const AnsiString* text, std::string_view value);
  void WriteRowValue(int32_t column, const AnsiString* text, double value);
  void EndRow();
  void WriteEndOfData();
  uint32_t TablePosition() const { return FTablePosition; }

private:
  void UseCurrent(TDataBuffer& buffer, uint32_t position);
  // Checks the column, makes room for the entry and writes its display text; the text's position
  // (0 without one).
  uint32_t BeginRowEntry(int32_t column, const AnsiString* text, uint64_t valueBytes);
  void EnterOffsets(int32_t column, uint32_t textPosition, uint32_t valuePosition);

  TDataBuffer FMain;
  TDataBuffer FAlt[2];
  TDataBufferCursor FCursor;
  int32_t FCurrent = 0;
  int32_t FLastNumber = 0;
  int32_t FColumns = 0;
  uint32_t FTablePosition = 0;
};

// The buffers as a consumer writes requests and reads replies.
class TDataConsumerBuffer {
public:
  bool Open();
  void Close();
  bool IsOpen() const { return FMain.IsOpen(); }

  // Releases an overflow buffer, positions at offset 8 and writes `command` (0: the caller writes
  // the command itself); the arguments follow at the cursor.
  TDataBufferCursor& BeginRequest(int32_t command);
  // Writes the request's header (bytes used, 0).
  void EndRequest();
  // Reads the reply header and positions at offset 8 of the buffer the reply is in, mapping the
  // overflow buffer it names. The cursor ends at the reply's used length. False when the header is
  // not a valid one or the overflow buffer cannot be opened.
  [[nodiscard]] bool ReadReplyHeader();
  // Positions at offset 8 of the main buffer without a header (identifications).
  TDataBufferCursor& AtData();
  void ReleaseAlternate();

  TDataBufferCursor& Cursor() { return FCursor; }
  int32_t AltNumber() const { return FAlt.IsOpen() ? FAlt.Number() : 0; }
  uint8_t* MainData() const { return FMain.Data(); }

private:
  TDataBuffer FMain;
  TDataBuffer FAlt;
  TDataBufferCursor FCursor;
};

// The mutex and the completed and error events every side keeps open.
class TDataSharedObjects {
public:
  TDataSharedObjects() = default;
  ~TDataSharedObjects() { Close(); }
  TDataSharedObjects(const TDataSharedObjects&) = delete;
  TDataSharedObjects& operator=(const TDataSharedObjects&) = delete;

  bool Open();
  void Close();
  THandle Mutex() const { return FMutex; }
  THandle Completed() const { return FCompleted; }
  THandle Error() const { return FError; }

private:
  THandle FMutex = 0;
  THandle FCompleted = 0;
  THandle FError = 0;
};

// Called after each 100-ms slice that passed without a reply, with the slice number; true ends the
// wait with failure.
using TDataSliceProc = std::function<bool(int32_t slice)>;

// Consumer, holding the mutex: asks every listening provider to identify itself, hands each
// identification read to `found` (a reply that cannot be read is skipped), then ends the
// enumeration. Each round waits up to 250 ms.
void EnumerateProviders(const TDataSharedObjects& shared, TDataConsumerBuffer& buffer,
                        const std::function<void(const TDataIdentification&)>& found);

// A connection bound across processes: the data event its commands are sent through.
struct TDataBinding {
  THandle CommandEvent = 0;
  TDataIdentification Identification;
};
// Binds the provider `name` of another process: the run-time events first (one wait of 100 ms),
// then both pairs in 100-ms slices up to the limit of dcConnect. On failure every event is closed
// and the binding is empty. The caller closes the command event.
bool BindProvider(const AnsiString& name, const TDataSharedObjects& shared, TDataConsumerBuffer& buffer,
                  const TDataSliceProc& onSlice, TDataBinding& binding);

// Consumer, after EndRequest: signals the command event and waits in 100-ms slices, up to the limit
// of `command`, for the completed event; true when it came. Reading the reply is the caller's.
bool AwaitReply(THandle commandEvent, int32_t command, const TDataSharedObjects& shared,
                const TDataSliceProc& onSlice);

// The provider's side of the listening loop: its waits, the answer to an enumeration and the
// signalling after a request. The events of its name are reopened when the name changes.
class TDataListener {
public:
  enum class TResult { Timeout, Identified, EnumerationOver, Request, Failed };

  TDataListener(TDataSharedObjects& shared, TDataProviderBuffer& buffer);
  ~TDataListener();
  TDataListener(const TDataListener&) = delete;
  TDataListener& operator=(const TDataListener&) = delete;

  // One wait of up to `milliseconds`. An enumeration is answered with `identification`, once per
  // enumeration. A request of dcConnect is answered with `identification` and the ACK event,
  // dcReleaseBuffer by releasing the overflow buffer; a request of commands 1 to 10 goes to
  // `handle` (an exception it raises is discarded and leaves the empty reply, header (0, 0) in the
  // main buffer); every request but dcConnect ends with the completed event. A listener that has
  // identified itself waits for the end of that enumeration at most IdentifiedTimeout, then
  // answers enumerations again. Setting `wake` (when given) ends the wait as a time-out does, so
  // that an owner can wait without a time limit and still be reached.
  static constexpr std::chrono::milliseconds IdentifiedTimeout{5000};

  TResult Listen(const TDataIdentification& identification, uint32_t milliseconds,
                 const std::function<void(int32_t command)>& handle, THandle wake = 0);
  // The command of the last request (0 before any).
  int32_t LastCommand() const { return FLastCommand; }
  // The data event of the current name (0 before the first Listen); setting it wakes the listener.
  THandle DataEvent() const { return FData; }

private:
  void CloseNamedEvents();

  TDataSharedObjects& FShared;
  TDataProviderBuffer& FBuffer;
  THandle FConnect = 0;
  THandle FDisconnect = 0;
  THandle FData = 0;
  THandle FAck = 0;
  AnsiString FName;
  bool FRunTime = true;
  bool FIdentified = false;
  std::chrono::steady_clock::time_point FIdentifiedAt;
  int32_t FLastCommand = 0;
};

}  // namespace ampwise
