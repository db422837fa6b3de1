/*
 * Saves a tree of components to a tagged binary stream and rebuilds it, with a codec for 80-bit
 * floats beside it. Writing starts at WriteRootComponent, which puts out a four-byte signature and
 * then class name, object name, property list and child list; the reader parses these in the same
 * order. Property values carry a type tag, while names carry only a length byte, so reader and
 * writer must agree on what comes next. FRoot anchors component references on both sides, and
 * references that cannot be resolved yet wait in FFixups until the tree has been read. Objects add
 * values outside their property tables through DefineProperties, which calls back into the active
 * reader or writer.
 */
#include "platform/core/ComponentStream.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/core/CodePage.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

// ---- extended codec ----

void EncodeExtended(double value, uint8_t bytes[10])
{
  // Splits the double into sign, exponent and fraction, and rebuilds them with a 64-bit mantissa
  // whose top bit is explicit. For 1.0 the exponent field is 1023, which gives mantissa
  // 0x8000000000000000 and biased exponent 16383, so the last two bytes are FF 3F.
  uint64_t bits = std::bit_cast<uint64_t>(value);
  uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  uint64_t mantissa = 0;
  uint16_t biased = 0;
  if (exponent == 0x7FF) {
    biased = 0x7FFF;
    // Infinity keeps only the integer bit; a NaN also gets the bit below it, so its original
    // payload is not preserved.
    mantissa = fraction ? 0xC000000000000000u : 0x8000000000000000u;
  } else if (exponent == 0 && fraction == 0) {
    biased = 0;
  } else if (exponent == 0) {
    // A subnormal double is a normal extended: shift the leading one up to the integer bit.
    int shift = std::countl_zero(fraction);
    mantissa = fraction << shift;
    // The smallest subnormal, 2^-1074, has fraction 1 and shift 63: 16383 - 1022 - 52 = 15309,
    // which is 16383 - 1074.
    biased = static_cast<uint16_t>(16383 - 1022 - (shift - 11));
  } else {
    // A double leaves its leading one implicit, so it is added here as bit 63, and the 52 fraction
    // bits move up by 11 to sit directly below it.
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
    biased = static_cast<uint16_t>(exponent - 1023 + 16383);
  }
  // Bytes are taken out by shifting, so the layout is little-endian whatever the byte order of the
  // host.
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  uint16_t top = sign | biased;
  bytes[8] = static_cast<uint8_t>(top);
  bytes[9] = static_cast<uint8_t>(top >> 8);
}

double DecodeExtended(const uint8_t bytes[10])
{
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i)
    mantissa |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  uint16_t top = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
  bool negative = (top & 0x8000) != 0;
  int biased = top & 0x7FFF;
  double result;
  if (biased == 0x7FFF) {
    // The shift drops the explicit integer bit, so only the fraction decides between infinity and
    // NaN.
    result = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  } else if (mantissa == 0) {
    // The sign is applied at the end, so a negative zero survives the round trip.
    result = 0.0;
  } else {
    // The conversion of the 64 mantissa bits rounds once to 53; the scaling is exact in the
    // normal double range.
    int exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
    result = std::ldexp(static_cast<double>(mantissa), exponent);
  }
  return negative ? -result : result;
}

namespace {

// Set of properties whose empty text is written. Entries are matched by address, so a copy of a
// TPropInfo is not recognised, and a registered one must stay at its address. Lock guards Props on
// both insertion and lookup.
struct TEmptyTextProps {
  std::mutex Lock;
  std::unordered_set<const TPropInfo*> Props;
};

TEmptyTextProps& EmptyTextProps()
{
  // Built on first use, so a registration made during static initialisation elsewhere still finds
  // a constructed set.
  static TEmptyTextProps props;
  return props;
}

}  // namespace

// Marks a text property so that WriteProperty writes it even when empty. This is needed where an
// empty text differs from what a new object starts with; otherwise loading would bring the initial
// text back. Registering twice has no further effect.
void StoreEmptyText(const TPropInfo& prop)
{
  TEmptyTextProps& props = EmptyTextProps();
  std::lock_guard<std::mutex> guard(props.Lock);
  props.Props.insert(&prop);
}

bool StoresEmptyText(const TPropInfo& prop)
{
  TEmptyTextProps& props = EmptyTextProps();
  std::lock_guard<std::mutex> guard(props.Lock);
  return props.Props.count(&prop) != 0;
}

namespace {

// Limit for FDepth, which SkipValue, ReadCollection, ReadComponent and SkipComponent share. It
// bounds their recursion, so a deeply nested stream ends in an exception and not in an exhausted
// stack.
constexpr int MaxNesting = 200;
constexpr char Signature[4] = {'T', 'P', 'F', '0'};

// Throws directly, without asking OnError, because after a structural error the reader has no
// known position to continue from.
[[noreturn]] void InvalidStream()
{
  throw EReadError("Invalid stream format");
}

[[noreturn]] void InvalidValue()
{
  throw EReadError("Invalid property value");
}

bool IsIntegerKind(TValueType v)
{
  return v == TValueType::vaInt8 || v == TValueType::vaInt16 || v == TValueType::vaInt32 || v == TValueType::vaInt64;
}

bool IsStringKind(TValueType v)
{
  return v == TValueType::vaString || v == TValueType::vaLString || v == TValueType::vaWString ||
         v == TValueType::vaUTF8String;
}

// Integers count as floats here because ReadFloat converts them.
bool IsFloatKind(TValueType v)
{
  return IsIntegerKind(v) || v == TValueType::vaExtended || v == TValueType::vaSingle ||
         v == TValueType::vaCurrency || v == TValueType::vaDate;
}

// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes)
{
  std::string out;
  size_t n = bytes.size() / 2;
  // Joins two bytes, low one first. The casts to uint8_t keep bytes from 0x80 up from being
  // sign-extended into the upper half.
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  };
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      // Each surrogate supplies ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600, and the second unit is then stepped over.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, static_cast<char32_t>(c));
  }
  return out;
}

}  // namespace

// ---- TWriter ----

void TWriter::WriteValue(TValueType value)
{
  FStream.WriteU8(static_cast<uint8_t>(value));
}

// Picks the narrowest tag that holds the value: 127 takes vaInt8, 128 takes vaInt16. ReadInt64
// accepts all four widths, so the choice affects only the size.
void TWriter::WriteInteger(int64_t value)
{
  if (value >= INT8_MIN && value <= INT8_MAX) {
    WriteValue(TValueType::vaInt8);
    FStream.WriteI8(static_cast<int8_t>(value));
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    WriteValue(TValueType::vaInt16);
    FStream.WriteI16(static_cast<int16_t>(value));
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    WriteValue(TValueType::vaInt32);
    FStream.WriteI32(static_cast<int32_t>(value));
  } else {
    WriteValue(TValueType::vaInt64);
    FStream.WriteI64(value);
  }
}

void TWriter::WriteBoolean(bool value)
{
  WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteChar(char value)
{
  WriteString(std::string_view(&value, 1));
}

void TWriter::WriteString(std::string_view value)
{
  // The short form has a one-byte length and so ends at 255 bytes; a text of 256 bytes takes
  // vaLString with a four-byte length.
  if (value.size() < 256) {
    WriteValue(TValueType::vaString);
    FStream.WriteU8(static_cast<uint8_t>(value.size()));
  } else {
    if (value.size() > INT32_MAX)
      throw EWriteError("Stream write error");
    WriteValue(TValueType::vaLString);
    FStream.WriteI32(static_cast<int32_t>(value.size()));
  }
  FStream.WriteString(value);
}

void TWriter::WriteFloat(double value)
{
  WriteValue(TValueType::vaExtended);
  FStream.WriteExtended(value);
}

void TWriter::WriteSingle(float value)
{
  WriteValue(TValueType::vaSingle);
  FStream.WriteSingle(value);
}

void TWriter::WriteCurrency(double value)
{
  // Currency is stored as a whole number of ten-thousandths, so 1.5 becomes 15000.
  double scaled = std::nearbyint(value * 10000.0);
  // The bound is 2^63. Converting a larger, infinite or NaN value to int64_t would be undefined,
  // so it is rejected before the tag is written.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18)
    throw EInvalidOp("Invalid floating point operation");
  WriteValue(TValueType::vaCurrency);
  FStream.WriteI64(static_cast<int64_t>(scaled));
}

void TWriter::WriteDate(double value)
{
  WriteValue(TValueType::vaDate);
  FStream.WriteDouble(value);
}

// Five words have tags of their own and are written as that single byte. Matching ignores case, so
// "TRUE" comes back from ReadIdent as "True". This is also how Boolean enumeration values end up
// as vaTrue and vaFalse.
void TWriter::WriteIdent(std::string_view ident)
{
  if (SameText(ident, "False"))
    WriteValue(TValueType::vaFalse);
  else if (SameText(ident, "True"))
    WriteValue(TValueType::vaTrue);
  else if (SameText(ident, "nil"))
    WriteValue(TValueType::vaNil);
  else if (SameText(ident, "Null"))
    WriteValue(TValueType::vaNull);
  else {
    WriteValue(TValueType::vaIdent);
    WriteStr(ident);
  }
}

void TWriter::WriteBinary(std::string_view bytes)
{
  if (bytes.size() > INT32_MAX)
    throw EWriteError("Stream write error");
  WriteValue(TValueType::vaBinary);
  FStream.WriteI32(static_cast<int32_t>(bytes.size()));
  FStream.WriteString(bytes);
}

// Writes a set as the names of its members, closed by an empty name. With value 5 the names of
// ordinals 0 and 2 are written. Storing names and not bits means ReadSet looks the ordinals up
// again in the type it is given.
void TWriter::WriteSet(const TTypeInfo* setType, int64_t value)
{
  WriteValue(TValueType::vaSet);
  const TTypeInfo* members = setType ? setType->CompType : nullptr;
  for (int bit = 0; bit < 32; ++bit)
    if (value & (int64_t{1} << bit)) {
      AnsiString name = GetEnumName(members, bit);
      // An empty name would be read as the end of the set, so a bit without a name is left out.
      if (!name.empty())
        WriteStr(name);
    }
  WriteStr("");
}

// Writes a bare name without a type tag. The length has to fit one byte, and a longer name raises
// an error because cutting it would make it refer to something else.
void TWriter::WriteStr(std::string_view value)
{
  if (value.size() > 255)
    throw EWriteError("Name longer than 255 bytes: " + AnsiString(value.substr(0, 40)));
  FStream.WriteU8(static_cast<uint8_t>(value.size()));
  FStream.WriteString(value);
}

void TWriter::WriteCollection(TCollection* collection)
{
  WriteValue(TValueType::vaCollection);
  if (collection) {
    AnsiString savedPath = FPropPath;
    // Property names inside an item are relative to that item, since the reader applies them to
    // the item itself. The outer prefix is therefore put aside and restored after the last item.
    FPropPath.clear();
    for (int i = 0; i < collection->Count(); ++i) {
      WriteListBegin();
      WriteProperties(collection->Items(i));
      WriteListEnd();
    }
    FPropPath = savedPath;
  }
  WriteListEnd();
}

// Table properties come first, then the object's own DefineProperties, which reaches
// DefineProperty or DefineBinaryProperty below. Both groups use the current FPropPath as prefix.
void TWriter::WriteProperties(TPersistent* instance)
{
  for (const TPropInfo* prop : instance->ClassType()->Properties())
    if (IsStoredProp(instance, prop))
      WriteProperty(instance, prop);
  instance->DefineProperties(this);
}

// Gives the bare name for the root, for a component without an owner and for one the root owns.
// Otherwise the owner's name is put in front, as in "Owner.Name".
AnsiString TWriter::ReferenceName(TComponent* component) const
{
  if (component == FRoot || !component->Owner() || component->Owner() == FRoot)
    return component->Name();
  return component->Owner()->Name() + "." + component->Name();
}

void TWriter::WriteProperty(TPersistent* instance, const TPropInfo* prop)
{
  // A property without a setter could not be restored on loading, so nothing is written for it,
  // not even the contents of a nested object.
  if (!prop->HasSetter())
    return;
  auto writeName = [&] { WriteStr(FPropPath + prop->Name); };
  switch (prop->Kind()) {
  case TTypeKind::tkInteger:
  case TTypeKind::tkChar:
  case TTypeKind::tkWChar:
  case TTypeKind::tkEnumeration:
  case TTypeKind::tkSet:
  case TTypeKind::tkInt64: {
    int64_t value = GetOrdProp(instance, prop);
    // A value equal to the declared default is omitted. Loading then leaves the object's own
    // starting value in place, so Default has to agree with what the constructor sets.
    if (value == prop->Default)
      return;
    writeName();
    switch (prop->Kind()) {
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar: WriteChar(static_cast<char>(value)); break;
    case TTypeKind::tkEnumeration: WriteIdent(GetEnumName(prop->PropType, value)); break;
    case TTypeKind::tkSet: WriteSet(prop->PropType, value); break;
    default: WriteInteger(value); break;
    }
    return;
  }
  // Floats have no default check here, so a stored float property is written even when it is zero.
  case TTypeKind::tkFloat: {
    double value = GetFloatProp(instance, prop);
    writeName();
    switch (prop->PropType->FloatType) {
    case TFloatType::ftSingle: WriteSingle(static_cast<float>(value)); break;
    case TFloatType::ftCurr: WriteCurrency(value); break;
    default:
      if (prop->PropType->Name == "TDateTime")
        WriteDate(value);
      else
        WriteFloat(value);
    }
    return;
  }
  case TTypeKind::tkString:
  case TTypeKind::tkLString:
  case TTypeKind::tkWString: {
    AnsiString value = GetStrProp(instance, prop);
    if (value.empty() && !StoresEmptyText(*prop))
      return;
    writeName();
    WriteString(value);
    return;
  }
  case TTypeKind::tkClass: {
    TObject* value = GetObjectProp(instance, prop);
    if (!value)
      return;
    // The order of these tests matters: a TComponent is also a TPersistent, but it must be written
    // as a reference by name, not have its properties copied in.
    if (auto* component = dynamic_cast<TComponent*>(value)) {
      writeName();
      WriteIdent(ReferenceName(component));
    } else if (auto* collection = dynamic_cast<TCollection*>(value)) {
      writeName();
      WriteCollection(collection);
    } else if (auto* persistent = dynamic_cast<TPersistent*>(value)) {
      AnsiString savedPath = FPropPath;
      // Nested objects are flattened into dotted names: inside "Font" the prefix becomes "Font.",
      // so its Size is written as "Font.Size". ReadProperty walks the same path back.
      FPropPath += prop->Name + ".";
      WriteProperties(persistent);
      FPropPath = savedPath;
    }
    return;
  }
  default:
    return;  // events and the other kinds are not streamed
  }
}

// Layout: class name, object name, properties up to a list end, children up to a second list end.
// Only the root writes children, so the components it owns form one flat list, and a non-root
// component ends with two list ends in a row.
void TWriter::WriteComponent(TComponent* component)
{
  WriteStr(component->ClassName());
  WriteStr(component->Name());
  WriteProperties(component);
  WriteListEnd();
  if (component == FRoot)
    for (int i = 0; i < component->ComponentCount(); ++i)
      WriteComponent(component->Components(i));
  WriteListEnd();
}

void TWriter::WriteRootComponent(TComponent* root)
{
  FStream.WriteBuffer(Signature, 4);
  TComponent* savedRoot = FRoot;
  // Has to be set before WriteComponent, which compares against it to decide whether children are
  // written, and ReferenceName uses it to shorten names.
  FRoot = root;
  WriteComponent(root);
  FRoot = savedRoot;
}

// The writer ignores the reading callback. The writing callback must produce exactly one complete
// value, because a reader that does not know the name passes over it with a single SkipValue.
void TWriter::DefineProperty(const AnsiString& name, const TReaderProc&, const TWriterProc& writeData, bool hasData)
{
  if (!hasData || !writeData)
    return;
  WriteStr(FPropPath + name);
  writeData(*this);
}

void TWriter::DefineBinaryProperty(const AnsiString& name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData)
{
  if (!hasData || !writeData)
    return;
  // The length precedes the bytes in the stream, so the data is collected in memory first to learn
  // its size.
  TMemoryStream data;
  writeData(data);
  WriteStr(FPropPath + name);
  WriteBinary(data.Bytes());
}

// ---- TReader ----

void TReader::CheckRemaining(int64_t count)
{
  if (count < 0 || count > FStream.Remaining())
    throw EReadError("Stream read error");
}

void TReader::SkipBytes(int64_t count)
{
  CheckRemaining(count);
  FStream.Seek(count, TSeekOrigin::soCurrent);
}

TValueType TReader::ReadValue()
{
  uint8_t b = FStream.ReadU8();
  if (b > static_cast<uint8_t>(TValueType::vaUTF8String))
    InvalidStream();
  return static_cast<TValueType>(b);
}

// Looks at the next tag without consuming it, so the caller can choose a read method that will
// read the tag itself.
TValueType TReader::NextValue()
{
  TValueType v = ReadValue();
  FStream.Seek(-1, TSeekOrigin::soCurrent);
  return v;
}

bool TReader::EndOfList()
{
  // Reads the raw byte and not a value tag, because inside property lists it may be the length of
  // a name, which can exceed the highest tag and would make ReadValue throw.
  const uint8_t b = FStream.ReadU8();
  FStream.Seek(-1, TSeekOrigin::soCurrent);
  return b == static_cast<uint8_t>(TValueType::vaNull);
}

void TReader::ReadListBegin()
{
  if (ReadValue() != TValueType::vaList)
    InvalidValue();
}

void TReader::ReadListEnd()
{
  if (ReadValue() != TValueType::vaNull)
    InvalidValue();
}

int64_t TReader::ReadInt64()
{
  switch (ReadValue()) {
  case TValueType::vaInt8: return FStream.ReadI8();
  case TValueType::vaInt16: return FStream.ReadI16();
  case TValueType::vaInt32: return FStream.ReadI32();
  case TValueType::vaInt64: return FStream.ReadI64();
  default: InvalidValue();
  }
}

int32_t TReader::ReadInteger()
{
  int64_t value = ReadInt64();
  if (value < INT32_MIN || value > INT32_MAX)
    InvalidValue();
  return static_cast<int32_t>(value);
}

bool TReader::ReadBoolean()
{
  switch (ReadValue()) {
  case TValueType::vaTrue: return true;
  case TValueType::vaFalse: return false;
  default: InvalidValue();
  }
}

char TReader::ReadChar()
{
  AnsiString s = ReadString();
  if (s.size() != 1)
    InvalidValue();
  return s[0];
}

// Accepts the text forms and identifiers. UTF-8 and wide text are converted to the ANSI code page,
// where a character it cannot hold becomes '?'.
AnsiString TReader::ReadString()
{
  TValueType kind = ReadValue();
  switch (kind) {
  case TValueType::vaString:
  case TValueType::vaIdent: {
    uint8_t n = FStream.ReadU8();
    return FStream.ReadString(n);
  }
  case TValueType::vaLString:
  case TValueType::vaUTF8String: {
    int32_t n = FStream.ReadI32();
    CheckRemaining(n);
    AnsiString s = FStream.ReadString(n);
    return kind == TValueType::vaUTF8String ? Utf8ToAnsi(s) : s;
  }
  case TValueType::vaWString: {
    int32_t n = FStream.ReadI32();
    if (n < 0 || n > INT32_MAX / 2)
      InvalidStream();
    // A wide length counts 16-bit units, so the byte count is twice that. The multiplication is
    // done in 64 bits.
    CheckRemaining(int64_t{n} * 2);
    return Utf8ToAnsi(Utf16ToUtf8(FStream.ReadString(int64_t{n} * 2)));
  }
  default: InvalidValue();
  }
}

double TReader::ReadFloat()
{
  // Integers are recognised by peeking because ReadInt64 consumes its own tag.
  TValueType kind = NextValue();
  if (IsIntegerKind(kind))
    return static_cast<double>(ReadInt64());
  switch (ReadValue()) {
  case TValueType::vaExtended: return FStream.ReadExtended();
  case TValueType::vaSingle: return FStream.ReadSingle();
  case TValueType::vaDate: return FStream.ReadDouble();
  case TValueType::vaCurrency: return static_cast<double>(FStream.ReadI64()) / 10000.0;
  default: InvalidValue();
  }
}

float TReader::ReadSingle()
{
  if (NextValue() != TValueType::vaSingle)
    return static_cast<float>(ReadFloat());
  ReadValue();
  return FStream.ReadSingle();
}

double TReader::ReadCurrency()
{
  return ReadFloat();
}

double TReader::ReadDate()
{
  return ReadFloat();
}

AnsiString TReader::ReadIdent()
{
  switch (ReadValue()) {
  case TValueType::vaIdent: return ReadStr();
  case TValueType::vaFalse: return "False";
  case TValueType::vaTrue: return "True";
  case TValueType::vaNil: return "nil";
  case TValueType::vaNull: return "Null";
  default: InvalidValue();
  }
}

std::string TReader::ReadBinary()
{
  if (ReadValue() != TValueType::vaBinary)
    InvalidValue();
  int32_t n = FStream.ReadI32();
  CheckRemaining(n);
  return FStream.ReadString(n);
}

// Reads names up to the empty one and sets a bit for each known member. If OnError accepts an
// unknown name, the bits of the known members are still returned.
int64_t TReader::ReadSet(const TTypeInfo* setType)
{
  if (ReadValue() != TValueType::vaSet)
    InvalidValue();
  int64_t result = 0;
  bool unknown = false;
  for (;;) {
    AnsiString name = ReadStr();
    if (name.empty())
      break;
    int bit = GetEnumValue(setType ? setType->CompType : nullptr, name);
    if (bit < 0 || bit > 31)
      unknown = true;
    else
      result |= int64_t{1} << bit;
  }
  // The whole value has been read, so a handled error leaves the stream in step.
  if (unknown)
    PropertyError("Invalid property value");
  return result;
}

AnsiString TReader::ReadStr()
{
  uint8_t n = FStream.ReadU8();
  return FStream.ReadString(n);
}

// Steps over one complete value of any kind, nested ones included, leaving the stream at the next
// name or list end. ReadProperty and ReadPropValue rely on this to go on after a handled error.
void TReader::SkipValue()
{
  if (++FDepth > MaxNesting) {
    // The exception bypasses the decrements of the enclosing calls, so the counter is cleared
    // before throwing.
    FDepth = 0;
    InvalidStream();
  }
  TValueType kind = ReadValue();
  switch (kind) {
  case TValueType::vaNull:
  case TValueType::vaFalse:
  case TValueType::vaTrue:
  case TValueType::vaNil: break;
  case TValueType::vaList:
    while (!EndOfList())
      SkipValue();
    ReadListEnd();
    break;
  // Every skip is checked first, so that a bad length never leaves the stream past its end.
  case TValueType::vaInt8: SkipBytes(1); break;
  case TValueType::vaInt16: SkipBytes(2); break;
  case TValueType::vaInt32:
  case TValueType::vaSingle: SkipBytes(4); break;
  case TValueType::vaInt64:
  case TValueType::vaCurrency:
  case TValueType::vaDate: SkipBytes(8); break;
  case TValueType::vaExtended: SkipBytes(10); break;
  case TValueType::vaString:
  case TValueType::vaIdent: SkipBytes(FStream.ReadU8()); break;
  case TValueType::vaBinary:
  case TValueType::vaLString:
  case TValueType::vaUTF8String: {
    int32_t n = FStream.ReadI32();
    CheckRemaining(n);
    FStream.Seek(n, TSeekOrigin::soCurrent);
    break;
  }
  case TValueType::vaWString: {
    int32_t n = FStream.ReadI32();
    if (n < 0 || n > INT32_MAX / 2)
      InvalidStream();
    CheckRemaining(int64_t{n} * 2);
    FStream.Seek(int64_t{n} * 2, TSeekOrigin::soCurrent);
    break;
  }
  case TValueType::vaSet:
    while (!ReadStr().empty()) {
    }
    break;
  case TValueType::vaCollection:
    while (!EndOfList()) {
      // An item may have an integer in front of its list. WriteCollection writes none, but the
      // reader accepts it and discards the value.
      if (IsIntegerKind(NextValue()))
        ReadInt64();
      ReadListBegin();
      while (!EndOfList()) {
        ReadStr();
        SkipValue();
      }
      ReadListEnd();
    }
    ReadListEnd();
    break;
  }
  // A skip may not end past the data.
  if (FStream.Position() > FStream.Size())
    throw EReadError("Stream read error");
  --FDepth;
}

// Gives OnError the chance to accept the error and throws if it does not. When it returns, reading
// continues, so the caller must already have consumed the value or must skip it next.
void TReader::PropertyError(const AnsiString& message)
{
  bool handled = false;
  if (OnError)
    OnError(*this, message, handled);
  if (!handled)
    throw EReadError(message);
}

void TReader::ReadCollection(TCollection* collection)
{
  if (ReadValue() != TValueType::vaCollection)
    InvalidValue();
  if (++FDepth > MaxNesting) {
    FDepth = 0;
    InvalidStream();
  }
  auto readItems = [&] {
    // The streamed items replace the existing ones and are not added to them.
    if (collection)
      collection->Clear();
    while (!EndOfList()) {
      if (IsIntegerKind(NextValue()))
        ReadInt64();
      ReadListBegin();
      TCollectionItem* item = collection ? collection->Add() : nullptr;
      while (!EndOfList()) {
        if (item) {
          ReadProperty(item);
        } else {
          // Without a collection the items are still parsed and discarded, which keeps the stream
          // in step.
          ReadStr();
          SkipValue();
        }
      }
      ReadListEnd();
    }
    ReadListEnd();
  };
  if (collection)
    WithUpdate(*collection, readItems);
  else
    readItems();
  --FDepth;
}

void TReader::ReadProperties(TPersistent* instance)
{
  while (!EndOfList())
    ReadProperty(instance);
  ReadListEnd();
}

void TReader::ReadProperty(TPersistent* instance)
{
  AnsiString path = ReadStr();
  // "Font.Name": walk the nested objects to the last part.
  TPersistent* target = instance;
  // A view into path, shortened as the walk proceeds. For "Font.Size" the first pass moves target
  // to the Font object and leaves "Size". A missing, null or non-persistent step makes target null
  // and ends the walk.
  std::string_view rest = path;
  size_t dot;
  while (target && (dot = rest.find('.')) != std::string_view::npos) {
    const TPropInfo* prop = GetPropInfo(target, rest.substr(0, dot));
    target = prop && prop->Kind() == TTypeKind::tkClass ? dynamic_cast<TPersistent*>(GetObjectProp(target, prop)) : nullptr;
    rest.remove_prefix(dot + 1);
  }
  const TPropInfo* prop = target ? GetPropInfo(target, rest) : nullptr;
  if (prop) {
    ReadPropValue(target, prop);
    return;
  }
  if (target) {
    // The name is not in the property table, so the object is asked for it: DefineProperties
    // offers its names to DefineProperty, which compares them with FPropName and sets FClaimed on
    // a match. The prefix is already gone, so bare names are compared.
    FPropName = AnsiString(rest);
    FClaimed = false;
    target->DefineProperties(this);
    bool claimed = FClaimed;
    FPropName.clear();
    FClaimed = false;
    if (claimed)
      return;
  }
  PropertyError("Property " + path + " does not exist");
  SkipValue();
}

void TReader::ReadPropValue(TPersistent* instance, const TPropInfo* prop)
{
  // Only peeked, so on a wrong kind the value is still unread and mismatch must skip it. Errors
  // found after reading call PropertyError alone; a second skip there would swallow the next
  // property.
  TValueType next = NextValue();
  auto mismatch = [&] {
    PropertyError("Invalid property value");
    SkipValue();
  };
  switch (prop->Kind()) {
  case TTypeKind::tkInteger:
  case TTypeKind::tkInt64:
    if (!IsIntegerKind(next))
      return mismatch();
    {
      int64_t value = ReadInt64();
      // The value is consumed before the setter is tested, so a read-only property does not put
      // the stream out of step.
      if (prop->SetOrd)
        SetOrdProp(instance, prop, value);
    }
    return;
  case TTypeKind::tkChar:
  case TTypeKind::tkWChar:
    if (!IsStringKind(next))
      return mismatch();
    {
      AnsiString s = ReadString();
      if (s.size() != 1)
        return PropertyError("Invalid property value");
      // The cast keeps characters from 0x80 up positive: byte 0xE9 is passed as 233, not -23.
      if (prop->SetOrd)
        SetOrdProp(instance, prop, static_cast<unsigned char>(s[0]));
    }
    return;
  case TTypeKind::tkEnumeration:
    if (next != TValueType::vaIdent && next != TValueType::vaFalse && next != TValueType::vaTrue)
      return mismatch();
    {
      int value = GetEnumValue(prop->PropType, ReadIdent());
      if (value < 0)
        return PropertyError("Invalid property value");
      if (prop->SetOrd)
        SetOrdProp(instance, prop, value);
    }
    return;
  case TTypeKind::tkSet:
    if (next != TValueType::vaSet)
      return mismatch();
    {
      int64_t value = ReadSet(prop->PropType);
      if (prop->SetOrd)
        SetOrdProp(instance, prop, value);
    }
    return;
  case TTypeKind::tkFloat:
    if (!IsFloatKind(next))
      return mismatch();
    {
      double value = ReadFloat();
      if (prop->SetFloat)
        SetFloatProp(instance, prop, value);
    }
    return;
  case TTypeKind::tkString:
  case TTypeKind::tkLString:
  case TTypeKind::tkWString:
    if (!IsStringKind(next))
      return mismatch();
    {
      AnsiString value = ReadString();
      if (prop->SetStr)
        SetStrProp(instance, prop, value);
    }
    return;
  case TTypeKind::tkClass:
    if (next == TValueType::vaNil) {
      ReadValue();
      if (prop->SetObj)
        SetObjectProp(instance, prop, nullptr);
    } else if (next == TValueType::vaCollection) {
      // A collection is filled in place through the getter, so this branch needs no setter.
      auto* collection = dynamic_cast<TCollection*>(GetObjectProp(instance, prop));
      if (!collection)
        return mismatch();
      ReadCollection(collection);
    } else if (next == TValueType::vaIdent) {
      AnsiString name = ReadIdent();
      TComponent* found = nullptr;
      if (FRoot) {
        std::string_view local = name;
        size_t dot = local.find('.');
        // Drops a leading root name, so under a root called Form1 "Form1.Button1" is looked up as
        // "Button1".
        if (dot != std::string_view::npos && SameText(local.substr(0, dot), FRoot->Name()))
          local.remove_prefix(dot + 1);
        found = SameText(local, FRoot->Name()) ? FRoot : FRoot->FindComponent(local);
      }
      if (!prop->SetObj)
        return;
      if (found && prop->PropType->ClassType() && !found->InheritsFrom(prop->PropType->ClassType()))
        return PropertyError("Invalid property value");
      if (found)
        SetObjectProp(instance, prop, found);
      else
        FFixups.push_back({instance, prop, name});
    } else {
      return mismatch();
    }
    return;
  default:
    // Events carry handler names, which this program has none of.
    SkipValue();
    return;
  }
}

// Reads one component with its children, filling the given object or creating one from the class
// name when it is null. For a given object the class name is read but not compared.
TComponent* TReader::ReadComponent(TComponent* component, TComponent* owner)
{
  if (++FDepth > MaxNesting) {
    FDepth = 0;
    InvalidStream();
  }
  AnsiString className = ReadStr();
  AnsiString name = ReadStr();
  // A component created here without an owner has nobody else to free it when reading fails.
  std::unique_ptr<TComponent> orphan;
  if (!component) {
    TClass cls = FindClass(className);
    TObject* object = cls->Create(owner);
    component = dynamic_cast<TComponent*>(object);
    if (!component) {
      delete object;
      InvalidStream();
    }
    if (!owner)
      orphan.reset(component);
  }
  component->SetLoading(true);
  // Set before the properties and children are read, so references met later can already find the
  // component by name.
  if (!name.empty())
    component->SetName(name);
  ReadProperties(component);
  while (!EndOfList()) {
    if (SkipChildren)
      SkipComponent(false);
    else
      ReadComponent(nullptr, FRoot ? FRoot : component);
  }
  ReadListEnd();
  // Called after the properties and children, but before ReadRootComponent resolves the fixups, so
  // references to later components may still be unset at this point.
  component->Loaded();
  orphan.release();
  --FDepth;
  return component;
}

// Passes over a whole component without creating anything, following the layout of WriteComponent.
// The signature is present only in front of a root, hence the recursive calls pass false.
void TReader::SkipComponent(bool signature)
{
  if (signature) {
    char bytes[4];
    FStream.ReadBuffer(bytes, 4);
    if (std::memcmp(bytes, Signature, 4) != 0)
      InvalidStream();
  }
  if (++FDepth > MaxNesting) {
    FDepth = 0;
    InvalidStream();
  }
  ReadStr();
  ReadStr();
  while (!EndOfList()) {
    ReadStr();
    SkipValue();
  }
  ReadListEnd();
  while (!EndOfList())
    SkipComponent(false);
  ReadListEnd();
  --FDepth;
}

TComponent* TReader::ReadRootComponent(TComponent* root)
{
  char signature[4];
  FStream.ReadBuffer(signature, 4);
  if (std::memcmp(signature, Signature, 4) != 0)
    InvalidStream();
  std::unique_ptr<TComponent> created;  // freed when reading fails
  if (!root) {
    int64_t start = FStream.Position();
    AnsiString className = ReadStr();
    // ReadComponent reads the class name again, so the position goes back to just after the
    // signature.
    FStream.SetPosition(start);
    TObject* object = FindClass(className)->Create(nullptr);
    created.reset(dynamic_cast<TComponent*>(object));
    if (!created) {
      delete object;
      InvalidStream();
    }
    root = created.get();
  }
  TComponent* savedRoot = FRoot;
  FRoot = root;
  // Entries left from an earlier read would point at objects of another tree.
  FFixups.clear();
  try {
    ReadComponent(root, nullptr);
  } catch (...) {
    FRoot = savedRoot;
    FFixups.clear();
    throw;
  }
  // Runs while FRoot is still the new root, since the names are looked up in it.
  ResolveFixups();
  FRoot = savedRoot;
  created.release();
  return root;
}

// Assigns the postponed references now that the whole tree exists. A name that finds no component,
// or one of an unsuitable class, leaves the property as it was.
void TReader::ResolveFixups()
{
  for (const TFixup& f : FFixups) {
    std::string_view local = f.Name;
    size_t dot = local.find('.');
    if (dot != std::string_view::npos && SameText(local.substr(0, dot), FRoot->Name()))
      local.remove_prefix(dot + 1);
    TComponent* found = FRoot->FindComponent(local);
    if (found && (!f.Prop->PropType->ClassType() || found->InheritsFrom(f.Prop->PropType->ClassType())))
      SetObjectProp(f.Instance, f.Prop, found);
  }
  FFixups.clear();
}

// Called back from DefineProperties while ReadProperty looks for FPropName. The first matching
// name claims the property, and later ones are ignored. The callback must consume the whole value,
// because ReadProperty does not skip a claimed one.
void TReader::DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc&, bool)
{
  if (FClaimed || !readData || FPropName.empty() || !SameText(name, FPropName))
    return;
  FClaimed = true;
  readData(*this);
}

void TReader::DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc&, bool)
{
  if (FClaimed || !readData || FPropName.empty() || !SameText(name, FPropName))
    return;
  FClaimed = true;
  TMemoryStream data;
  data.WriteString(ReadBinary());
  // Writing left the position at the end, so it is moved back for the callback to read from the
  // first byte.
  data.SetPosition(0);
  readData(data);
}

}  // namespace ampwise
