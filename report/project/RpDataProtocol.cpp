/*
 * Carries data requests and replies between a consumer and a provider through named shared memory
 * and named events. Bounds-checked cursors read and write the values. The consumer writes a
 * request behind the header of the main buffer and sets an event; TDataListener::Listen wakes, has
 * the command handled, and signals completion once the reply stands in the same memory. A row that
 * outgrows the main buffer moves to an alternate one, and the main header then tells the consumer
 * where to look. The mutex is opened here but not taken, so callers have to hold it around an
 * exchange.
 */
#include "report/project/RpDataProtocol.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/ComponentStream.h"
#include "platform/core/Hooks.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/project/RpUtils.h"

namespace ampwise {

namespace {

// Indexed by the numeric value of TRPDataType, in both directions, so the order must follow the
// enumeration. The names themselves travel in column replies.
constexpr std::array<const char*, DataTypeCount> DataTypeNames = {
    "dtString", "dtInteger", "dtBoolean", "dtFloat", "dtCurrency", "dtBCD", "dtDate",
    "dtTime",   "dtDateTime", "dtBlob",   "dtMemo",  "dtGraphic",  "dtInt64"};

// Slice limit and long-wait slice of commands 1 to 13 (index 0 unused).
constexpr std::array<uint16_t, 14> SliceLimits = {600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600};
constexpr std::array<uint16_t, 14> LongWaitSlices = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};

// Does not return, so code behind a failed check needs no further guard.
[[noreturn]] void BadData(const char* message) { RaiseDedaError(Translate(message)); }

// Assembled byte by byte with the lowest first, independent of the machine's byte order and of
// alignment: 2C 01 00 00 reads as 300.
uint32_t ReadU32(const uint8_t* bytes)
{
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void PutU32(uint8_t* bytes, uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The handles of a wait, leaving out those that could not be opened.
struct TWaitList {
  // Add does not check the capacity, so a list must not be given more than four handles.
  std::array<THandle, 4> Handles{};
  size_t Count = 0;
  void Add(THandle handle)
  {
    // Skipping a missing handle keeps the array dense, and the index returned by the wait then
    // fits Handles.
    if (handle)
      Handles[Count++] = handle;
  }
  // The handle taken, 0 on a time-out or failure.
  THandle Wait(uint32_t milliseconds) const
  {
    const uint32_t result = WaitForAnyKernelObject(std::span<const THandle>(Handles.data(), Count), milliseconds);
    // Time-out and failure results lie outside the indexes in use and come back as 0, which Add
    // lets no entry have.
    return result < Count ? Handles[result] : 0;
  }
};

void CloseEvent(THandle& event)
{
  if (event)
    CloseNamedEvent(event);
  // Clearing the variable makes a second close harmless; the clean-up in BindProvider depends on
  // that.
  event = 0;
}

}  // namespace

AnsiString DataTypeName(TRPDataType type)
{
  return type < DataTypeCount ? DataTypeNames[type] : "";
}

// The comparison is case-sensitive, and `type` keeps its value when no name matches.
bool DataTypeFromName(std::string_view name, TRPDataType& type)
{
  for (int32_t i = 0; i < DataTypeCount; ++i)
    if (name == DataTypeNames[i]) {
      type = static_cast<TRPDataType>(i);
      return true;
    }
  return false;
}

// The number of bytes a typed value takes in the buffer. It has to agree with WriteTypedValue and
// ReadTypedValue; 0 marks strings and the blob types, which have no typed value.
int32_t TypedValueSize(TRPDataType type)
{
  switch (type) {
  case dtInteger: return 4;
  case dtBoolean: return 1;
  case dtFloat: return 10;
  case dtCurrency:
  case dtBCD:
  case dtDate:
  case dtTime:
  case dtDateTime:
  case dtInt64: return 8;
  default: return 0;
  }
}

AnsiString AltBufferName(int32_t number) { return "DEDABUFFERALT" + std::to_string(number); }

// The separate prefixes let a run-time and a design-time connection of the same name listen side
// by side: "Orders" gives DEDARTDATA_Orders or DEDADTDATA_Orders.
AnsiString DataEventName(const AnsiString& connection, bool runTime)
{
  return (runTime ? "DEDARTDATA_" : "DEDADTDATA_") + connection;
}

AnsiString AckEventName(const AnsiString& connection, bool runTime)
{
  return (runTime ? "DEDARTACK_" : "DEDADTACK_") + connection;
}

uint16_t CommandSliceLimit(int32_t command)
{
  // Commands outside the table take entry 0.
  return command >= 1 && command <= 13 ? SliceLimits[command] : SliceLimits[0];
}

uint16_t CommandLongWaitSlice(int32_t command)
{
  return command >= 1 && command <= 13 ? LongWaitSlices[command] : LongWaitSlices[0];
}

// --- TDataBufferCursor -------------------------------------------------------------------------

TDataBufferCursor::TDataBufferCursor(uint8_t* data, uint32_t size, uint32_t position)
    : FData(data), FSize(data ? size : 0), FPosition(position <= FSize ? position : FSize)
{
}

void TDataBufferCursor::SetPosition(uint32_t position)
{
  // The position just past the last byte is allowed; there the cursor has nothing left to read or
  // write.
  if (position > FSize)
    BadData("Data buffer position out of range");
  FPosition = position;
}

void TDataBufferCursor::Need(uint32_t count) const
{
  // FPosition does not exceed FSize, so the subtraction cannot wrap, whereas adding a large count
  // to the position could.
  if (count > FSize - FPosition)
    BadData("Data buffer access past its end");
}

void TDataBufferCursor::ReadBlock(void* target, uint32_t count)
{
  Need(count);
  // An empty block skips the copy, because a cursor without a buffer has a null data pointer.
  if (count > 0)
    std::memcpy(target, FData + FPosition, count);
  FPosition += count;
}

uint8_t TDataBufferCursor::ReadByte()
{
  uint8_t value = 0;
  ReadBlock(&value, 1);
  return value;
}

int32_t TDataBufferCursor::ReadInt()
{
  uint8_t bytes[4];
  ReadBlock(bytes, 4);
  return static_cast<int32_t>(ReadU32(bytes));
}

int64_t TDataBufferCursor::ReadInt64()
{
  uint8_t bytes[8];
  ReadBlock(bytes, 8);
  // The low half comes first, matching WriteInt64.
  return static_cast<int64_t>(uint64_t(ReadU32(bytes)) | uint64_t(ReadU32(bytes + 4)) << 32);
}

double TDataBufferCursor::ReadDouble()
{
  const uint64_t bits = static_cast<uint64_t>(ReadInt64());
  double value;
  // Copying the bits keeps the exact value and avoids reading an integer through a pointer of
  // another type.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double TDataBufferCursor::ReadExtended()
{
  uint8_t bytes[10];
  ReadBlock(bytes, 10);
  return DecodeExtended(bytes);
}

// A string is its length as an integer followed by its bytes, without a terminator: "AB" takes six
// bytes, 02 00 00 00 41 42.
AnsiString TDataBufferCursor::ReadStr()
{
  const uint32_t start = FPosition;
  const int32_t count = ReadInt();
  if (count < 0 || static_cast<uint32_t>(count) > Remaining()) {
    // Puts the cursor back before the length, so a failed read leaves the position unchanged.
    FPosition = start;
    BadData("Bad string length in the data buffer");
  }
  AnsiString value(reinterpret_cast<const char*>(FData + FPosition), static_cast<size_t>(count));
  FPosition += static_cast<uint32_t>(count);
  return value;
}

void TDataBufferCursor::WriteBlock(const void* source, uint32_t count)
{
  Need(count);
  if (count > 0)
    std::memcpy(FData + FPosition, source, count);
  FPosition += count;
}

void TDataBufferCursor::WriteByte(uint8_t value) { WriteBlock(&value, 1); }

void TDataBufferCursor::WriteInt(int32_t value)
{
  uint8_t bytes[4];
  PutU32(bytes, static_cast<uint32_t>(value));
  WriteBlock(bytes, 4);
}

void TDataBufferCursor::WriteInt64(int64_t value)
{
  uint8_t bytes[8];
  PutU32(bytes, static_cast<uint32_t>(static_cast<uint64_t>(value)));
  PutU32(bytes + 4, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
  WriteBlock(bytes, 8);
}

void TDataBufferCursor::WriteDouble(double value)
{
  int64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteInt64(bits);
}

void TDataBufferCursor::WriteExtended(double value)
{
  uint8_t bytes[10];
  EncodeExtended(value, bytes);
  WriteBlock(bytes, 10);
}

void TDataBufferCursor::WriteStr(std::string_view value)
{
  // Length and text are checked together before anything is written, so a string that does not fit
  // leaves no lone length behind.
  if (value.size() > 0x7FFFFFFF || value.size() + 4 > Remaining())
    BadData("Data buffer access past its end");
  WriteInt(static_cast<int32_t>(value.size()));
  WriteBlock(value.data(), static_cast<uint32_t>(value.size()));
}

// Writes at a fixed offset without moving the cursor, for sizes, counts and offsets that become
// known after the data behind them. The limit is the size of the buffer and not the current
// position.
void TDataBufferCursor::PatchInt(uint32_t offset, int32_t value)
{
  if (offset > FSize || FSize - offset < 4)
    BadData("Data buffer access past its end");
  PutU32(FData + offset, static_cast<uint32_t>(value));
}

int32_t TDataBufferCursor::IntAt(uint32_t offset) const
{
  if (offset > FSize || FSize - offset < 4)
    BadData("Data buffer access past its end");
  return static_cast<int32_t>(ReadU32(FData + offset));
}

// --- Values, identifications, columns, filters, rows --------------------------------------------

void WriteTypedValue(TDataBufferCursor& cursor, const TDataTypedValue& value)
{
  switch (value.DataType) {
  case dtInteger: cursor.WriteInt(static_cast<int32_t>(value.Int)); break;
  case dtBoolean: cursor.WriteByte(static_cast<uint8_t>(value.Int)); break;
  case dtFloat: cursor.WriteExtended(value.Float); break;
  case dtCurrency:
  case dtBCD:
  case dtInt64: cursor.WriteInt64(value.Int); break;
  case dtDate:
  case dtTime:
  case dtDateTime: cursor.WriteDouble(value.Float); break;
  // Strings and blob types write nothing here; ReadTypedValue likewise reads nothing for them,
  // which keeps both sides in step.
  default: break;
  }
}

TDataTypedValue ReadTypedValue(TDataBufferCursor& cursor, int32_t type)
{
  // The number comes from the buffer, so it is checked before it becomes an enumeration value. An
  // unknown type cannot be skipped either, since its length is not known.
  if (type < 0 || type >= DataTypeCount)
    BadData("Unknown data type in the data buffer");
  TDataTypedValue value;
  value.DataType = static_cast<TRPDataType>(type);
  switch (value.DataType) {
  case dtInteger: value.Int = cursor.ReadInt(); break;
  case dtBoolean: value.Int = cursor.ReadByte(); break;
  case dtFloat: value.Float = cursor.ReadExtended(); break;
  case dtCurrency:
  case dtBCD:
  case dtInt64: value.Int = cursor.ReadInt64(); break;
  case dtDate:
  case dtTime:
  case dtDateTime: value.Float = cursor.ReadDouble(); break;
  default: break;
  }
  return value;
}

// The order of the fields is the format. The version stands before the visibility because the
// reader decides by it whether a visibility follows.
void WriteIdentification(TDataBufferCursor& cursor, const TDataIdentification& identification)
{
  cursor.WriteStr(identification.Name);
  cursor.WriteByte(identification.RunTime ? 1 : 0);
  cursor.WriteInt(identification.AppHandle);
  cursor.WriteInt(identification.Identity);
  cursor.WriteInt(identification.Version);
  cursor.WriteInt(identification.Visibility);
}

TDataIdentification ReadIdentification(TDataBufferCursor& cursor)
{
  TDataIdentification identification;
  identification.Name = cursor.ReadStr();
  identification.RunTime = cursor.ReadByte() != 0;
  identification.AppHandle = cursor.ReadInt();
  identification.Identity = cursor.ReadInt();
  identification.Version = cursor.ReadInt();
  // A lower version sends no visibility, and reading one would take bytes that are not part of the
  // identification. Such a provider counts as rtEndUser.
  if (identification.Version >= DataProtocolVersion) {
    const int32_t visibility = cursor.ReadInt();
    if (visibility < rtNone || visibility > rtEndUser)
      BadData("Unknown run-time visibility in the data buffer");
    identification.Visibility = static_cast<TRuntimeVisibility>(visibility);
  } else {
    identification.Visibility = rtEndUser;
  }
  return identification;
}

// Writes pairs of token and value, closed by an empty token. A dtFloat column "Total" of width 10
// gives "N", "Total", "T", "dtFloat", "W", "10", "". What is not written, such as the type
// dtString or a width of 0, keeps its initial value in the reader.
void WriteColumnTokens(TDataBufferCursor& cursor, const TDataColumnInfo& column)
{
  cursor.WriteStr("N");
  cursor.WriteStr(column.Name);
  if (column.DataType != dtString) {
    cursor.WriteStr("T");
    cursor.WriteStr(DataTypeName(column.DataType));
  }
  if (column.Width > 0) {
    cursor.WriteStr("W");
    cursor.WriteStr(std::to_string(column.Width));
  }
  if (!column.FullName.empty()) {
    cursor.WriteStr("L");
    cursor.WriteStr(column.FullName);
  }
  if (!column.Description.empty()) {
    cursor.WriteStr("D");
    cursor.WriteStr(column.Description);
  }
  cursor.WriteStr("");
}

std::vector<std::pair<AnsiString, AnsiString>> ReadColumnTokens(TDataBufferCursor& cursor)
{
  std::vector<std::pair<AnsiString, AnsiString>> tokens;
  for (;;) {
    AnsiString token = cursor.ReadStr();
    // An empty string ends the list in the place of a token; as a value it is ordinary data.
    if (token.empty())
      return tokens;
    AnsiString value = cursor.ReadStr();
    tokens.emplace_back(std::move(token), std::move(value));
  }
}

TDataColumnInfo ReadColumn(TDataBufferCursor& cursor)
{
  TDataColumnInfo column;
  // Tokens other than these five are ignored, and a repeated one overrides the earlier value.
  for (auto& [token, value] : ReadColumnTokens(cursor)) {
    if (token == "N") {
      column.Name = std::move(value);
    } else if (token == "T") {
      if (!DataTypeFromName(value, column.DataType))
        BadData("Unknown data type in a column description");
    } else if (token == "W") {
      int width = 0;
      if (!TryStrToInt(value, width))
        BadData("Bad width in a column description");
      column.Width = width;
    } else if (token == "L") {
      column.FullName = std::move(value);
    } else if (token == "D") {
      column.Description = std::move(value);
    }
  }
  return column;
}

std::vector<TDataColumnInfo> ReadColumnReply(TDataBufferCursor& cursor)
{
  const int32_t count = cursor.ReadInt();
  // Every column takes at least its closing empty string.
  if (count < 0 || static_cast<uint32_t>(count) > cursor.Remaining() / 4)
    BadData("Bad column count in the data buffer");
  std::vector<TDataColumnInfo> columns;
  // The check above bounds this allocation: with 40 bytes remaining, a count over 10 is refused.
  columns.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    columns.push_back(ReadColumn(cursor));
  return columns;
}

void WriteFilterItem(TDataBufferCursor& cursor, const TDataFilterItem& item)
{
  cursor.WriteStr(item.FieldName);
  // An empty field name is the end mark of the filter list, so nothing may follow it.
  if (item.FieldName.empty())
    return;
  cursor.WriteStr(item.Operator);
  cursor.WriteStr(item.ValueText);
  cursor.WriteInt(item.DataType);
  TDataTypedValue value = item.Value;
  // WriteTypedValue goes by the type inside the value, so the copy takes over the item's type. A
  // number outside the enumeration becomes dtString, which writes no value bytes.
  value.DataType = item.DataType >= 0 && item.DataType < DataTypeCount ? static_cast<TRPDataType>(item.DataType) : dtString;
  WriteTypedValue(cursor, value);
}

bool ReadFilterItem(TDataBufferCursor& cursor, TDataFilterItem& item)
{
  // Reset first, so that nothing of an item read earlier remains in a reused variable.
  item = TDataFilterItem();
  item.FieldName = cursor.ReadStr();
  if (item.FieldName.empty())
    return false;
  item.Operator = cursor.ReadStr();
  item.ValueText = cursor.ReadStr();
  item.DataType = cursor.ReadInt();
  item.Value = ReadTypedValue(cursor, item.DataType);
  return true;
}

// The empty string ends the list, so the entries themselves must not be empty: the reader would
// stop at the first empty one.
void WriteStringList(TDataBufferCursor& cursor, const std::vector<AnsiString>& strings)
{
  for (const AnsiString& text : strings)
    cursor.WriteStr(text);
  cursor.WriteStr("");
}

std::vector<AnsiString> ReadStringList(TDataBufferCursor& cursor)
{
  std::vector<AnsiString> strings;
  for (AnsiString text = cursor.ReadStr(); !text.empty(); text = cursor.ReadStr())
    strings.push_back(std::move(text));
  return strings;
}

bool ReadRowReply(TDataBufferCursor& cursor, std::vector<uint8_t>& block)
{
  // Cleared before anything is read, so the end of the data leaves an empty block rather than the
  // previous row.
  block.clear();
  const uint8_t end = cursor.ReadByte();
  if (end == 1)
    return false;
  if (end != 0)
    BadData("Bad row reply in the data buffer");
  const int32_t size = cursor.ReadInt();
  if (size < 0 || static_cast<uint32_t>(size) > cursor.Remaining())
    BadData("Bad row size in the data buffer");
  // The block begins with the offset table. As the offsets count from there, the copy can be read
  // without the rest of the buffer.
  block.resize(static_cast<size_t>(size));
  cursor.ReadBlock(block.data(), static_cast<uint32_t>(size));
  return true;
}

// --- TDataRowView --------------------------------------------------------------------------------

int32_t TDataRowView::ValueOffset(int32_t column) const
{
  // An entry has eight bytes, the value offset and then the text offset: column 2 has them at 16
  // and 20. The 64-bit product keeps a large column number from wrapping past the check.
  if (column < 0 || static_cast<uint64_t>(column) * 8 + 8 > FSize)
    BadData("Column outside the row's offset table");
  return static_cast<int32_t>(ReadU32(FBlock + column * 8));
}

// The offset 0 means that the value has no display text; real data starts behind the table.
int32_t TDataRowView::TextOffset(int32_t column) const
{
  if (column < 0 || static_cast<uint64_t>(column) * 8 + 8 > FSize)
    BadData("Column outside the row's offset table");
  return static_cast<int32_t>(ReadU32(FBlock + column * 8 + 4));
}

void TDataRowView::BytesAt(int32_t offset, void* target, uint32_t count) const
{
  if (offset < 0 || static_cast<uint64_t>(offset) + count > FSize)
    BadData("Row value outside the row");
  if (count > 0)
    std::memcpy(target, FBlock + offset, count);
}

AnsiString TDataRowView::StringAt(int32_t offset) const
{
  uint8_t bytes[4];
  BytesAt(offset, bytes, 4);
  const int32_t count = static_cast<int32_t>(ReadU32(bytes));
  // The length is read from the row itself, so it is checked against the row's end before the text
  // is copied.
  if (count < 0 || static_cast<uint64_t>(offset) + 4 + static_cast<uint64_t>(count) > FSize)
    BadData("Row value outside the row");
  return AnsiString(reinterpret_cast<const char*>(FBlock + offset + 4), static_cast<size_t>(count));
}

double TDataRowView::ExtendedAt(int32_t offset) const
{
  uint8_t bytes[10];
  BytesAt(offset, bytes, 10);
  return DecodeExtended(bytes);
}

// --- TDataBuffer ---------------------------------------------------------------------------------

bool TDataBuffer::Map(THandle mapping, int32_t number, uint32_t limit, uint32_t needed)
{
  Close();
  if (!mapping)
    return false;
  // The size reported by the mapping counts, cut to the limit, because a buffer that already
  // exists may differ in size from the one asked for.
  const uint32_t size = std::min(KernelFileMappingSize(mapping), limit);
  void* view = size >= needed ? MapFileView(mapping) : nullptr;
  if (!view) {
    // Map owns the handle from the moment it is called, so it is closed here when the buffer is
    // too small or cannot be mapped.
    CloseFileMap(mapping, nullptr);
    return false;
  }
  FMapping = mapping;
  FView = view;
  FSize = size;
  FNumber = number;
  return true;
}

bool TDataBuffer::OpenMain()
{
  return Map(CreateNamedFileMap(DataBufferName, DataBufferSize), 0, DataBufferSize, DataHeaderSize);
}

bool TDataBuffer::CreateAlternate(int32_t number, uint32_t size)
{
  // An existing buffer of this number keeps the size it was made with; one too small for this
  // reply is refused rather than written past its end.
  return Map(CreateNamedFileMap(AltBufferName(number), size), number, UINT32_MAX, std::max(size, DataHeaderSize));
}

bool TDataBuffer::OpenAlternate(int32_t number)
{
  // The provider has chosen the size, so none is given here; Map accepts what the mapping reports
  // as long as a header fits.
  return Map(CreateNamedFileMap(AltBufferName(number), 0), number, UINT32_MAX, DataHeaderSize);
}

void TDataBuffer::Close()
{
  if (FMapping)
    CloseFileMap(FMapping, FView);
  FMapping = 0;
  FView = nullptr;
  FSize = 0;
  FNumber = 0;
}

TDataBufferHeader TDataBuffer::Header() const
{
  if (!FView)
    return {};
  const uint8_t* bytes = Data();
  // The used length stands at offset 0 and the number of the alternate buffer at offset 4.
  return {static_cast<int32_t>(ReadU32(bytes)), static_cast<int32_t>(ReadU32(bytes + 4))};
}

void TDataBuffer::SetHeader(const TDataBufferHeader& header)
{
  if (!FView)
    return;
  PutU32(Data(), static_cast<uint32_t>(header.UsedLength));
  PutU32(Data() + 4, static_cast<uint32_t>(header.AltNumber));
}

// --- TDataProviderBuffer -------------------------------------------------------------------------

bool TDataProviderBuffer::Open()
{
  if (!FMain.OpenMain())
    return false;
  UseCurrent(FMain, 0);
  return true;
}

void TDataProviderBuffer::Close()
{
  for (TDataBuffer& alt : FAlt)
    alt.Close();
  FMain.Close();
  // The old cursor points into memory that is no longer mapped.
  FCursor = TDataBufferCursor();
}

void TDataProviderBuffer::UseCurrent(TDataBuffer& buffer, uint32_t position)
{
  FCursor = TDataBufferCursor(buffer.Data(), buffer.Size(), position);
}

void TDataProviderBuffer::ReleaseAlternate()
{
  for (TDataBuffer& alt : FAlt)
    alt.Close();
  // FLastNumber is deliberately left alone, since the alternation between the two buffers goes on
  // across replies.
  FCurrent = 0;
  UseCurrent(FMain, 0);
}

void TDataProviderBuffer::BeginReply()
{
  ReleaseAlternate();
  // Request and reply share this place behind the header: the command is read from it, and the
  // first write of a reply then covers it. Without a mapped buffer the size is 0 and this call
  // raises.
  FCursor.SetPosition(DataHeaderSize);
}

void TDataProviderBuffer::EndReply()
{
  if (!FCursor.Data())
    return;
  // The length includes the header, so a reply of one byte records 9. Header and data go into the
  // current buffer; in an alternate one the number is its own, which the consumer compares.
  FCursor.PatchInt(0, static_cast<int32_t>(FCursor.Position()));
  FCursor.PatchInt(4, FCurrent);
}

// Concerns the main buffer, where the consumer looks first.
void TDataProviderBuffer::ClearHeader() { FMain.SetHeader({0, 0}); }

void TDataProviderBuffer::EnsureCapacity(uint32_t bytes)
{
  // Calculated in 64 bits, as the position plus a large value could exceed 32.
  const uint64_t needed = uint64_t(FCursor.Position()) + bytes;
  if (needed <= FCursor.Size())
    return;
  if (!FMain.IsOpen() || needed > UINT32_MAX - DataBufferSize) {
    ClearHeader();
    BadData("Data buffer overflow");
  }
  // The numbers alternate, also across replies, so that a continuation never reuses the buffer
  // the previous one may still be read from.
  const int32_t number = (FLastNumber & 1) + 1;
  TDataBuffer& next = FAlt[number - 1];
  // The extra DataBufferSize leaves room for further values, so a long row does not move at each
  // one.
  if (!next.CreateAlternate(number, static_cast<uint32_t>(needed) + DataBufferSize)) {
    ClearHeader();
    BadData("Data buffer overflow");
  }
  const uint32_t position = FCursor.Position();
  // All bytes up to the position are copied to the same offsets, so FTablePosition and the offsets
  // already entered remain valid.
  std::memmove(next.Data(), FCursor.Data(), position);
  // Closed after the copy, which still reads from it.
  if (FCurrent != 0)
    FAlt[FCurrent - 1].Close();
  FCurrent = number;
  FLastNumber = number;
  UseCurrent(next, position);
  // Directs the consumer to the alternate buffer; the used length of the reply is recorded there
  // by EndReply.
  FMain.SetHeader({0, number});
}

// A row is a zero byte, its size, the offset table and the values. At the start of a reply the
// byte is at 8, the size at 9 and the table at 13; with two columns the values begin at 29.
void TDataProviderBuffer::BeginRow(int32_t columns)
{
  FCursor.WriteByte(0);
  FTablePosition = FCursor.Position() + 4;
  FCursor.WriteInt(0);
  // Stays 0 until the table is complete, so if the table does not fit, no column is accepted
  // afterwards.
  FColumns = 0;
  for (int32_t i = 0; i < columns; ++i) {
    FCursor.WriteInt(0);
    FCursor.WriteInt(0);
  }
  FColumns = std::max(columns, 0);
}

void TDataProviderBuffer::EnterOffsets(int32_t column, uint32_t textPosition, uint32_t valuePosition)
{
  if (column < 0 || column >= FColumns)
    BadData("Column outside the row's offset table");
  const uint32_t entry = FTablePosition + static_cast<uint32_t>(column) * 8;
  // Offsets count from the start of the table: with the table at 13, a value at 29 is entered as
  // 16.
  FCursor.PatchInt(entry, static_cast<int32_t>(valuePosition - FTablePosition));
  // The position 0 stands for no text, which is unambiguous because the header occupies the start
  // of the buffer. The entry then keeps the zero from BeginRow.
  if (textPosition != 0)
    FCursor.PatchInt(entry + 4, static_cast<int32_t>(textPosition - FTablePosition));
}

// Writes the display text, if there is one, and returns its position. Because room for the value
// is made as well, the buffer does not move between the two.
uint32_t TDataProviderBuffer::BeginRowEntry(int32_t column, const AnsiString* text, uint64_t valueBytes)
{
  if (column < 0 || column >= FColumns)
    BadData("Column outside the row's offset table");
  // Room for the display text and the value is made in one step.
  const uint64_t bytes = valueBytes + (text ? uint64_t(text->size()) + 4 : 0);
  if (bytes > UINT32_MAX)
    BadData("Data buffer overflow");
  EnsureCapacity(static_cast<uint32_t>(bytes));
  if (!text)
    return 0;
  const uint32_t textPosition = FCursor.Position();
  FCursor.WriteStr(*text);
  return textPosition;
}

void TDataProviderBuffer::WriteRowValue(int32_t column, const AnsiString* text, std::string_view value)
{
  // The four extra bytes are the length in front of the text.
  const uint32_t textPosition = BeginRowEntry(column, text, uint64_t(value.size()) + 4);
  // Taken after BeginRowEntry, which may have written the display text in front of the value.
  const uint32_t valuePosition = FCursor.Position();
  FCursor.WriteStr(value);
  EnterOffsets(column, textPosition, valuePosition);
}

void TDataProviderBuffer::WriteRowValue(int32_t column, const AnsiString* text, double value)
{
  const uint32_t textPosition = BeginRowEntry(column, text, 10);
  const uint32_t valuePosition = FCursor.Position();
  FCursor.WriteExtended(value);
  EnterOffsets(column, textPosition, valuePosition);
}

void TDataProviderBuffer::EndRow()
{
  // The size counts from the table and leaves out the marker byte and the size field: two columns
  // holding two-letter strings without display texts give 16 + 6 + 6 = 28.
  FCursor.PatchInt(FTablePosition - 4, static_cast<int32_t>(FCursor.Position() - FTablePosition));
}

// The same byte is 0 in front of a row, which is how ReadRowReply tells the two apart.
void TDataProviderBuffer::WriteEndOfData() { FCursor.WriteByte(1); }

// --- TDataConsumerBuffer -------------------------------------------------------------------------

bool TDataConsumerBuffer::Open()
{
  if (!FMain.OpenMain())
    return false;
  FCursor = TDataBufferCursor(FMain.Data(), FMain.Size(), DataHeaderSize);
  return true;
}

void TDataConsumerBuffer::Close()
{
  FAlt.Close();
  FMain.Close();
  FCursor = TDataBufferCursor();
}

void TDataConsumerBuffer::ReleaseAlternate()
{
  FAlt.Close();
  // The minimum covers a main buffer that is not open: its size is 0, and so is the position.
  FCursor = TDataBufferCursor(FMain.Data(), FMain.Size(), std::min(DataHeaderSize, FMain.Size()));
}

TDataBufferCursor& TDataConsumerBuffer::BeginRequest(int32_t command)
{
  ReleaseAlternate();
  // Command 0 writes nothing and leaves the cursor directly behind the header.
  if (command != 0)
    FCursor.WriteInt(command);
  return FCursor;
}

// Must follow the last write of the request, as the cursor position becomes the used length.
void TDataConsumerBuffer::EndRequest()
{
  if (FMain.IsOpen())
    FMain.SetHeader({static_cast<int32_t>(FCursor.Position()), 0});
}

// For identifications, which the listener writes without finishing the header; they are read from
// behind it whatever the header says.
TDataBufferCursor& TDataConsumerBuffer::AtData()
{
  ReleaseAlternate();
  return FCursor;
}

bool TDataConsumerBuffer::ReadReplyHeader()
{
  ReleaseAlternate();
  if (!FMain.IsOpen())
    return false;
  // A reply without data has the header (0, 0): nothing to read behind it.
  auto usable = [](const TDataBufferHeader& header, uint32_t size) {
    // A used length includes the header, so it is either 0 or between the header size and the size
    // of the buffer.
    return header.UsedLength == 0 ||
           (header.UsedLength >= static_cast<int32_t>(DataHeaderSize) && static_cast<uint32_t>(header.UsedLength) <= size);
  };
  const TDataBufferHeader header = FMain.Header();
  if (header.AltNumber == 0) {
    if (!usable(header, FMain.Size()))
      return false;
    // The cursor ends with the reply and not with the buffer, so reads cannot run into older data.
    // An empty reply gives a cursor with nothing remaining.
    FCursor = TDataBufferCursor(FMain.Data(), std::max<uint32_t>(header.UsedLength, DataHeaderSize), DataHeaderSize);
    return true;
  }
  // The provider uses two alternate buffers, so another number cannot name one.
  if (header.AltNumber != 1 && header.AltNumber != 2)
    return false;
  if (!FAlt.OpenAlternate(header.AltNumber))
    return false;
  const TDataBufferHeader altHeader = FAlt.Header();
  // EndReply puts the buffer's own number into its header. A different number there means that the
  // reply the main header points to is not in this buffer.
  if (altHeader.AltNumber != header.AltNumber || !usable(altHeader, FAlt.Size())) {
    FAlt.Close();
    return false;
  }
  FCursor = TDataBufferCursor(FAlt.Data(), std::max<uint32_t>(altHeader.UsedLength, DataHeaderSize), DataHeaderSize);
  return true;
}

// --- TDataSharedObjects --------------------------------------------------------------------------

bool TDataSharedObjects::Open()
{
  Close();
  FMutex = CreateNamedMutex(DataMutexName);
  FCompleted = CreateNamedEvent(DataCompletedEventName);
  FError = CreateNamedEvent(DataErrorEventName);
  // All three or none: a partial success is closed again, so an open mutex implies that both
  // events exist.
  if (FMutex && FCompleted && FError)
    return true;
  Close();
  return false;
}

void TDataSharedObjects::Close()
{
  if (FMutex)
    CloseNamedMutex(FMutex);
  FMutex = 0;
  CloseEvent(FCompleted);
  CloseEvent(FError);
}

// --- Consumer exchanges --------------------------------------------------------------------------

void EnumerateProviders(const TDataSharedObjects& shared, TDataConsumerBuffer& buffer,
                        const std::function<void(const TDataIdentification&)>& found)
{
  THandle connect = CreateNamedEvent(DataConnectEventName);
  THandle disconnect = CreateNamedManualEvent(DataDisconnectEventName);
  if (connect && shared.Completed()) {
    TWaitList waits;
    waits.Add(shared.Completed());
    waits.Add(shared.Error());
    for (;;) {
      // A listener that has answered waits for the disconnect event next, so setting the connect
      // event again reaches one that has not answered yet.
      SetKernelEvent(connect);
      const THandle taken = waits.Wait(EnumerationWaitMilliseconds);
      if (taken == shared.Completed()) {
        // An identification that cannot be read is passed over and the search goes on.
        try {
          found(ReadIdentification(buffer.AtData()));
        } catch (const Exception&) {
        }
      } else if (taken == 0) {
        // Nobody answered in time, so the enumeration is complete. The event may still be set and
        // would make a later listener answer with no one reading.
        ResetKernelEvent(connect);
        break;
      }
    }
  }
  // Tells the listeners that have answered to listen for enumerations again.
  if (disconnect)
    PulseKernelEvent(disconnect);
  sched_yield();
  CloseEvent(connect);
  CloseEvent(disconnect);
}

bool BindProvider(const AnsiString& name, const TDataSharedObjects& shared, TDataConsumerBuffer& buffer,
                  const TDataSliceProc& onSlice, TDataBinding& binding)
{
  binding = TDataBinding();
  THandle rtData = CreateNamedEvent(DataEventName(name, true));
  THandle rtAck = CreateNamedEvent(AckEventName(name, true));
  THandle dtData = 0;
  THandle dtAck = 0;
  // Closes the events still held here. On success the chosen one has been moved to the binding and
  // its variable cleared, so the same function tidies up the others.
  auto fail = [&] {
    for (THandle* event : {&rtData, &rtAck, &dtData, &dtAck})
      CloseEvent(*event);
    return false;
  };
  if (!rtData || !rtAck || !buffer.IsOpen())
    return fail();

  // An acknowledgement left over from an earlier binding that gave up must not answer this one.
  ResetKernelEvent(rtAck);
  buffer.BeginRequest(dcConnect);
  SetKernelEvent(rtData);
  sched_yield();
  ProcessMessages();
  TWaitList first;
  first.Add(rtAck);
  first.Add(shared.Error());
  // The run-time connection gets one slice to itself before the design-time one is asked, so it is
  // preferred when both exist.
  THandle taken = first.Wait(WaitSliceMilliseconds);

  if (taken != rtAck) {
    dtData = CreateNamedEvent(DataEventName(name, false));
    dtAck = CreateNamedEvent(AckEventName(name, false));
    if (!dtData || !dtAck)
      return fail();
    ResetKernelEvent(dtAck);
    // The request still stands in the buffer, so setting the second event is enough to ask the
    // design-time connection.
    SetKernelEvent(dtData);
    TWaitList waits;
    // The run-time acknowledgement stays in the list, so a late answer still counts.
    waits.Add(rtAck);
    waits.Add(dtAck);
    waits.Add(shared.Error());
    taken = 0;
    const uint16_t limit = CommandSliceLimit(dcConnect);
    for (int32_t slice = 1; slice <= limit; ++slice) {
      ProcessMessages();
      taken = waits.Wait(WaitSliceMilliseconds);
      if (taken == rtAck || taken == dtAck)
        break;
      // The error event ends the slice early but is no answer; clearing the handle keeps it from
      // being taken for one after the loop.
      taken = 0;
      if (onSlice && onSlice(slice))
        break;
    }
    if (taken == 0)
      return fail();
  }

  try {
    binding.Identification = ReadIdentification(buffer.AtData());
  } catch (const Exception&) {
    // Drops what was set, so a failed call returns an empty binding.
    binding = TDataBinding();
    return fail();
  }
  // The acknowledgement received tells which connection answered, and commands then go to its data
  // event. The binding takes over that handle, and the variable is cleared so that the clean-up
  // does not close it.
  if (taken == rtAck) {
    binding.CommandEvent = rtData;
    rtData = 0;
  } else {
    binding.CommandEvent = dtData;
    dtData = 0;
  }
  fail();  // closes the rest
  return true;
}

bool AwaitReply(THandle commandEvent, int32_t command, const TDataSharedObjects& shared, const TDataSliceProc& onSlice)
{
  if (!commandEvent || !shared.Completed())
    return false;
  // A completion left over from a command whose wait gave up must not pass for this reply.
  ResetKernelEvent(shared.Completed());
  if (!SetKernelEvent(commandEvent))
    return false;
  sched_yield();
  TWaitList waits;
  waits.Add(shared.Completed());
  waits.Add(shared.Error());
  // The wait is cut into slices so that messages are handled and onSlice can give up in between;
  // slices are counted from 1 up to the command's limit.
  const uint16_t limit = CommandSliceLimit(command);
  for (int32_t slice = 1; slice <= limit; ++slice) {
    ProcessMessages();
    // The error event also ends a slice but does not count as a reply, so the wait goes on with
    // the next one.
    if (waits.Wait(WaitSliceMilliseconds) == shared.Completed())
      return true;
    if (onSlice && onSlice(slice))
      return false;
  }
  return false;
}

// --- TDataListener -------------------------------------------------------------------------------

TDataListener::TDataListener(TDataSharedObjects& shared, TDataProviderBuffer& buffer) : FShared(shared), FBuffer(buffer) {}

TDataListener::~TDataListener()
{
  CloseNamedEvents();
  CloseEvent(FConnect);
  CloseEvent(FDisconnect);
}

// These two depend on the connection's name, unlike the connect and disconnect events, which stay
// open across a rename.
void TDataListener::CloseNamedEvents()
{
  CloseEvent(FData);
  CloseEvent(FAck);
}

// Handles at most one event per call, so the caller loops. Events that could not be created are
// tried again at the next call, and FIdentified carries the state of an enumeration from one call
// to the next.
TDataListener::TResult TDataListener::Listen(const TDataIdentification& identification, uint32_t milliseconds,
                                             const std::function<void(int32_t command)>& handle, THandle wake)
{
  if (!FConnect)
    FConnect = CreateNamedEvent(DataConnectEventName);
  if (!FDisconnect)
    FDisconnect = CreateNamedManualEvent(DataDisconnectEventName);
  // A new name or mode needs other events; a data event that could not be created before leads
  // here as well.
  if (!FData || FName != identification.Name || FRunTime != identification.RunTime) {
    CloseNamedEvents();
    FName = identification.Name;
    FRunTime = identification.RunTime;
    FData = CreateNamedEvent(DataEventName(FName, FRunTime));
    FAck = CreateNamedEvent(AckEventName(FName, FRunTime));
  }
  if (!FConnect || !FDisconnect || !FData || !FAck || !FShared.Completed() || !FBuffer.IsOpen()) {
    // Nothing to wait on: spend the wait so that a caller's loop does not spin, and try again
    // after a while even when the caller would wait without a limit.
    if (wake)
      WaitForKernelObject(wake, std::min(milliseconds, ListenWaitMilliseconds));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return TResult::Failed;
  }

  // A listener that missed the pulse ending an enumeration would wait for it for ever and be left
  // out of every later one: after a while without it, it listens for enumerations again.
  if (FIdentified && std::chrono::steady_clock::now() - FIdentifiedAt >= IdentifiedTimeout)
    FIdentified = false;
  if (FIdentified) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        IdentifiedTimeout - (std::chrono::steady_clock::now() - FIdentifiedAt));
    // Shortened so that the check above comes due even if the caller waits without a limit. At
    // least 1 ms is kept, since rounding down could give 0 and turn the wait into a poll.
    milliseconds = std::min<uint32_t>(milliseconds, static_cast<uint32_t>(std::max<int64_t>(left.count(), 1)));
  }
  TWaitList waits;
  waits.Add(FData);
  // Having answered, the listener leaves the connect event to others until the enumeration is
  // over; otherwise it could answer the same one twice.
  waits.Add(FIdentified ? FDisconnect : FConnect);
  waits.Add(wake);
  const THandle taken = waits.Wait(milliseconds);
  // A wake-up is reported like a time-out: the caller's loop then checks whether to end and passes
  // a fresh identification.
  if (taken == 0 || taken == wake)
    return TResult::Timeout;
  if (taken == FDisconnect) {
    FIdentified = false;
    return TResult::EnumerationOver;
  }
  if (taken == FConnect) {
    try {
      FBuffer.BeginReply();
      WriteIdentification(FBuffer.Cursor(), identification);
    } catch (const Exception&) {
    }
    // Signalled even when the identification could not be written, so the consumer goes on at
    // once.
    SetKernelEvent(FShared.Completed());
    FIdentified = true;
    FIdentifiedAt = std::chrono::steady_clock::now();
    return TResult::Identified;
  }

  // Remains 0 when the command cannot be read; no handler runs then, but completion is still
  // signalled.
  int32_t command = 0;
  try {
    FBuffer.BeginReply();
    command = FBuffer.Cursor().ReadInt();
  } catch (const Exception&) {
  }
  FLastCommand = command;
  if (command == dcConnect) {
    try {
      FBuffer.BeginReply();
      WriteIdentification(FBuffer.Cursor(), identification);
    } catch (const Exception&) {
    }
    // The connection's own acknowledgement event is used rather than the shared completion,
    // because the consumer tells a run-time from a design-time connection by it.
    SetKernelEvent(FAck);
    return TResult::Request;
  }
  // Handled here without the user-interface thread, as it does nothing but close the alternate
  // buffers.
  if (command == dcReleaseBuffer) {
    FBuffer.ReleaseAlternate();
  } else if (command >= dcFirst && command <= dcRestore && handle) {
    try {
      handle(command);
    } catch (...) {
      // The request still stands in the buffer and must not pass for the reply: an empty reply
      // (which the consumer takes as a failed command) replaces it, also in place of an overflow
      // buffer the handler had begun.
      FBuffer.ReleaseAlternate();
      FBuffer.ClearHeader();
    }
  }
  // Set last, when the reply is complete, because the consumer starts reading on this signal.
  // Unknown commands are signalled as well, so their sender does not wait through all its slices.
  SetKernelEvent(FShared.Completed());
  return TResult::Request;
}

}  // namespace ampwise
