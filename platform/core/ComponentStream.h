// The class library's binary component-stream encoding: value kinds, TFiler, TWriter and TReader,
// and the 10-byte extended codec.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"

namespace ampwise {

class TStream;
class TReader;
class TWriter;
class TCollection;
struct TPropInfo;
struct TTypeInfo;

// 80-bit extended precision, little-endian: 64-bit mantissa with an explicit integer bit in bytes
// 0..7, then the sign and the 15-bit exponent (bias 16383) in bytes 8..9. 1.0 is
// 00 00 00 00 00 00 00 80 FF 3F. Every double converts exactly (infinities and NaN included, a NaN
// becoming the quiet NaN); decoding rounds to the nearest double, gives an infinity beyond the
// double range and zero below it. The host's long double is never used, so the bytes are the same
// on every machine.
void EncodeExtended(double value, uint8_t bytes[10]);
double DecodeExtended(const uint8_t bytes[10]);

// Value kinds. Every value is one kind byte followed by its data, all integers little-endian:
//   vaNull 0        no data; ends a list, a property block, a set's or a collection's items
//   vaList 1        values up to a vaNull
//   vaInt8 2        1 byte, signed          vaInt16 3   2 bytes, signed
//   vaInt32 4       4 bytes, signed         vaInt64 19  8 bytes, signed
//   vaExtended 5    10 bytes, 80-bit extended (EncodeExtended)
//   vaString 6      length byte, then the bytes (texts shorter than 256 bytes)
//   vaIdent 7       length byte, then the bytes of an identifier (enumeration name, reference)
//   vaFalse 8, vaTrue 9, vaNil 13: no data
//   vaBinary 10     4-byte length, then the bytes
//   vaSet 11        member names, each a length byte and bytes, up to an empty name
//   vaLString 12    4-byte length, then the bytes (texts of 256 bytes and more)
//   vaCollection 14 items up to a vaNull; an item is an optional integer value (its order), then
//                   vaList, its properties and a vaNull
//   vaSingle 15     4-byte IEEE single     vaCurrency 16  8 bytes, the amount times 10000
//   vaDate 17       8-byte IEEE double (days since 1899-12-30)
//   vaWString 18    4-byte count of UTF-16 units, then 2 bytes per unit
//   vaUTF8String 20 4-byte length, then UTF-8 bytes
// Writers choose the shortest integer kind and vaString/vaLString by length; readers accept every
// integer kind where an integer is expected and every string kind where a text is expected
// (UTF-16 and UTF-8 converted to the ANSI code page). Lengths are checked against what remains in
// the stream before anything is allocated; bad input raises EReadError.
enum class TValueType : uint8_t {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
  vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
  vaCollection = 14, vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19,
  vaUTF8String = 20
};

struct TPropInfo;

// A writer leaves an empty text property out, so a reader keeps the text its new object starts
// with. For a text property whose new object starts non-empty, StoreEmptyText makes the writer
// store an emptied text, so that it comes back empty. Declared with the property:
//   StoreEmptyText(p.Property("Title", ...).Info());
void StoreEmptyText(const TPropInfo& prop);
bool StoresEmptyText(const TPropInfo& prop);

using TReaderProc = std::function<void(TReader& reader)>;
using TWriterProc = std::function<void(TWriter& writer)>;
using TStreamProc = std::function<void(TStream& stream)>;

// What a persistent's DefineProperties talks to: a custom property is offered by name with the
// procedures that read and write its data.
class TFiler : public TObject {
public:
  virtual void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                              bool hasData) = 0;
  virtual void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData,
                                    const TStreamProc& writeData, bool hasData) = 0;
  virtual void FlushBuffer() {}
};

// Writes values, and components in the class library's layout: the signature "TPF0", then per
// component its class name and name (short strings), its properties (name, value) up to vaNull,
// its children up to vaNull. Published properties come first, then the custom ones.
class TWriter : public TFiler {
public:
  explicit TWriter(TStream& stream) : FStream(stream) {}
  TStream& Stream() { return FStream; }

  void WriteValue(TValueType value);
  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaNull); }
  void WriteInteger(int64_t value);
  void WriteBoolean(bool value);
  void WriteChar(char value);
  void WriteString(std::string_view value);
  void WriteFloat(double value);
  void WriteSingle(float value);
  void WriteCurrency(double value);
  void WriteDate(double value);
  // An identifier; "False", "True", "nil" and "Null" take their own kinds.
  void WriteIdent(std::string_view ident);
  void WriteBinary(std::string_view bytes);
  // A set as vaSet and the names of the members present (bits 0..31).
  void WriteSet(const TTypeInfo* setType, int64_t value);
  // A short string without a kind byte (names); raises EWriteError beyond 255 bytes.
  void WriteStr(std::string_view value);

  void WriteCollection(TCollection* collection);
  // Published properties that are stored and differ from their defaults, then custom ones.
  void WriteProperties(TPersistent* instance);
  void WriteProperty(TPersistent* instance, const TPropInfo* prop);
  void WriteComponent(TComponent* component);
  void WriteRootComponent(TComponent* root);

  void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override;

private:
  AnsiString ReferenceName(TComponent* component) const;

  TStream& FStream;
  TComponent* FRoot = nullptr;
  AnsiString FPropPath;  // "Font." while the properties of a nested object are written
};

// Reads what TWriter writes. Property errors (an unknown property, a value that does not fit)
// go to OnError, which may mark them handled: the value is then skipped; otherwise EReadError
// is raised.
class TReader : public TFiler {
public:
  explicit TReader(TStream& stream) : FStream(stream) {}
  TStream& Stream() { return FStream; }

  TValueType ReadValue();
  TValueType NextValue();
  // True at the end marker. What follows otherwise may be a name (a length byte, any value) as
  // well as a value, so the byte is not checked here.
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  int32_t ReadInteger();
  int64_t ReadInt64();
  bool ReadBoolean();
  char ReadChar();
  AnsiString ReadString();
  double ReadFloat();
  float ReadSingle();
  double ReadCurrency();
  double ReadDate();
  AnsiString ReadIdent();
  std::string ReadBinary();
  // Member names up to the empty one, as a bit mask of the set's member enumeration.
  int64_t ReadSet(const TTypeInfo* setType);
  // A short string without a kind byte.
  AnsiString ReadStr();
  // Reads past one value of any kind.
  void SkipValue();

  void ReadCollection(TCollection* collection);
  // Properties up to the vaNull that ends them (consumed).
  void ReadProperties(TPersistent* instance);
  void ReadProperty(TPersistent* instance);
  // Reads one component record; the component is created by class name with `owner` (unless
  // `component` is given, which is filled instead). An unregistered class raises EClassNotFound.
  TComponent* ReadComponent(TComponent* component, TComponent* owner);
  // Reads the signature and one component into `root` (or a new one when nil); references to
  // components are resolved by name among the root's components when the root is complete.
  TComponent* ReadRootComponent(TComponent* root);
  // Reads past one component record (class name, name, properties, children) without creating
  // anything; with `signature` the record is a root's and its signature comes first.
  void SkipComponent(bool signature);
  // While set, ReadComponent skips child records instead of creating them.
  bool SkipChildren = false;

  void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override;

  // Called for a property error with its message; set `handled` to skip the value and go on.
  std::function<void(TReader& reader, const AnsiString& message, bool& handled)> OnError;

private:
  struct TFixup {
    TObject* Instance;
    const TPropInfo* Prop;
    AnsiString Name;
  };
  void ReadPropValue(TPersistent* instance, const TPropInfo* prop);
  void PropertyError(const AnsiString& message);
  void CheckRemaining(int64_t count);
  void SkipBytes(int64_t count);
  void ResolveFixups();

  TStream& FStream;
  TComponent* FRoot = nullptr;
  AnsiString FPropName;
  bool FClaimed = false;
  int FDepth = 0;
  std::vector<TFixup> FFixups;
};

}  // namespace ampwise
