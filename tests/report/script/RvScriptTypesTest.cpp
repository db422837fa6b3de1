// Script types and identifiers: sizes, finalisation, the byte form of every type form and
// identifier kind, the sorted identifier list and the scope.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/core/Exceptions.h"
#include "report/output/RpDefine.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptTypes.h"
#include "tests/report/script/ScriptTestSupport.h"

namespace ampwise::test {
namespace {

// Builds module streams with ModuleBuilder, reads them back through ReadModule and checks the type
// and identifier objects that come out. Record, Member and Array shape the specs handed to
// AddType, and the TypeRef it returns is kept so that TypeOf can look the type up once the module
// is read. The string tests work on a shared string table instead, so they compare
// LiveScriptStringCount with a count taken at their start. EveryKindAndForm feeds both the round
// trip and the seed writer, so a change to it changes the seeds too.
TypeSpec Record(std::vector<MemberSpec> members)
{
  TypeSpec type;
  type.Form = 3;
  type.Members = std::move(members);
  return type;
}

// Kind 0 suits record members. The class in EveryKindAndForm passes 1, 2 and 3 and fills in the
// further bytes itself.
MemberSpec Member(const std::string& name, TypeRef type, uint8_t kind = 0)
{
  MemberSpec member;
  member.Name = name;
  member.Kind = kind;
  member.Type = type;
  return member;
}

// Each dimension is low bound, high bound and index type, where {} leaves the index type empty.
// Both bounds count, so {1, 3, {}} has three elements.
TypeSpec Array(std::vector<DimensionSpec> dimensions, TypeRef element)
{
  TypeSpec type;
  type.Form = 2;
  type.Dimensions = std::move(dimensions);
  type.Element = element;
  return type;
}

// Type numbers start at 1 and GetType takes an index from 0, so number 1 becomes index 0.
TBaseType* TypeOf(TRCPUModule& module, int number)
{
  return module.Scope().Types().GetType(number - 1);
}

TEST(ScriptTypes, SizesFollowTheirParts)
{
  ModuleBuilder b;
  const TypeRef byte = b.Simple(0);
  const TypeRef integer = b.Simple(5);
  const TypeRef extended = b.Simple(8);
  const TypeRef record = b.AddType(Record({Member("A", byte), Member("B", integer)}));
  const TypeRef array = b.AddType(Array({{1, 3, {}}, {0, 1, {}}}, extended));
  TypeSpec parent;
  parent.Form = 5;
  parent.InstanceSize = 8;
  const TypeRef parentRef = b.AddType(parent);
  TypeSpec enumerated;
  enumerated.Form = 1;
  enumerated.Size = 77;  // an enumerated value is one byte whatever the stored size says
  const TypeRef enumRef = b.AddType(enumerated);
  TypeSpec function;
  function.Form = 4;
  // Here the stored size does count, unlike that of the enumerated type above.
  function.Size = 4;
  const TypeRef functionRef = b.AddType(function);

  auto module = ReadModule(b.Bytes());
  EXPECT_EQ(TypeOf(*module, byte.Number)->GetSize(), 1);
  EXPECT_EQ(TypeOf(*module, extended.Number)->GetSize(), 10);
  // One byte for A and four for B, with no padding between them.
  EXPECT_EQ(TypeOf(*module, record.Number)->GetSize(), 5);
  // 3 * 2 elements of 10 bytes each.
  EXPECT_EQ(TypeOf(*module, array.Number)->GetSize(), 60);
  EXPECT_EQ(TypeOf(*module, enumRef.Number)->GetSize(), 1);
  EXPECT_EQ(TypeOf(*module, functionRef.Number)->GetSize(), 4);
  auto* array2 = static_cast<TArrayType*>(TypeOf(*module, array.Number));
  EXPECT_EQ(array2->DimensionCount(), 2);
  EXPECT_EQ(array2->ElementCount(0), 3);
  // The array has dimensions 0 and 1 only; asking for 5 or -1 answers 0 instead of raising.
  EXPECT_EQ(array2->LowBound(5), 0);
  EXPECT_EQ(array2->HighBound(-1), 0);

  // The class of instance size -1 is built in memory: a stream holds no negative varint.
  TClassType klass;
  klass.SetParentClass(static_cast<TClassType*>(TypeOf(*module, parentRef.Number)));
  klass.AddMember("X", new TStructureMember(&klass));
  klass.AddMember("Y", new TStructureMember(&klass));
  // Both members need their types before the instance size is asked, because it adds up their
  // sizes.
  klass.Member(0)->SetMemberType(TypeOf(*module, integer.Number));
  klass.Member(1)->SetMemberType(TypeOf(*module, integer.Number));
  // 8 bytes from the parent and 4 each for X and Y.
  EXPECT_EQ(klass.InstanceSize(), 16);
  // A variable of a class type takes 4 bytes however large the instance is.
  EXPECT_EQ(klass.GetSize(), 4);

  int position = 0;
  TStructureMember* member = nullptr;
  int32_t offset = -1;
  auto* recordType = static_cast<TStructureType*>(TypeOf(*module, record.Number));
  // The search ignores case, the position counts from 1, and the offset is the one byte that A
  // takes.
  EXPECT_TRUE(recordType->FindMember("b", position, member, offset));
  EXPECT_EQ(position, 2);
  EXPECT_EQ(offset, 1);
  // The search before this left position 2 and a member behind, so the checks below show that a
  // failed search resets both.
  EXPECT_FALSE(recordType->FindMember("", position, member, offset));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(member, nullptr);
  EXPECT_TRUE(klass.FindMember("Y", position, member, offset));
  // Only the 4 bytes of X count here; the 8 bytes of the parent are not part of this offset.
  EXPECT_EQ(offset, 4);
}

TEST(ScriptTypes, FinalisingReleasesEveryStringInline)
{
  ModuleBuilder b;
  const TypeRef string = b.Simple(11);
  const TypeRef integer = b.Simple(5);
  const TypeRef array = b.AddType(Array({{1, 3, {}}}, string));
  const TypeRef record = b.AddType(Record({Member("N", integer), Member("S", string), Member("T", array)}));
  auto module = ReadModule(b.Bytes());
  // The block has to exist before GetData is asked for it. 64 bytes hold the 12-byte array and
  // later the 20-byte record, both placed at offset 0.
  module->SetDataSize(64);
  uint8_t* data = module->GetData();

  const uint32_t before = LiveScriptStringCount();
  for (int i = 0; i < 3; ++i)
    StoreWord(data + 4 * i, NewScriptString("text " + std::to_string(i)));
  ASSERT_EQ(LiveScriptStringCount(), before + 3);
  TBaseType* arrayType = TypeOf(*module, array.Number);
  EXPECT_TRUE(arrayType->NeedsFinalization());
  arrayType->Finalize(data);
  EXPECT_EQ(LiveScriptStringCount(), before);
  // Finalising also clears the slots, so no released handle stays behind in the data.
  EXPECT_EQ(LoadWord(data), 0u);
  EXPECT_EQ(LoadWord(data + 8), 0u);

  // Record: N (4 bytes), S at 4, T at 8..20.
  StoreWord(data, 12345);
  StoreWord(data + 4, NewScriptString("s"));
  // Offset 16 is the last of T's three elements (8, 12 and 16), so the walk has to reach the end
  // of the nested array.
  StoreWord(data + 16, NewScriptString("t"));
  TBaseType* recordType = TypeOf(*module, record.Number);
  // 4 for N, 4 for S and 3 * 4 for T.
  EXPECT_EQ(recordType->GetSize(), 20);
  recordType->Finalize(data);
  EXPECT_EQ(LiveScriptStringCount(), before);
  // N holds a number and not a handle, so finalising the record must leave it alone.
  EXPECT_EQ(LoadWord(data), 12345u);
  EXPECT_FALSE(TypeOf(*module, integer.Number)->NeedsFinalization());
}

TEST(ScriptStrings, AFreedHandleGoesStaleAndItsEntryServesTheNextText)
{
  const uint32_t before = LiveScriptStringCount();
  const std::string longText(40, 'L');
  struct Case {
    const char* Name;
    std::string First, Second;
  };
  const Case cases[] = {
      {"the same text again", "abc", "abc"},
      {"another text of the same length", "abc", "abd"},
      {"a shorter text", "abcdef", "x"},
      {"a short text after a long one", longText, "y"},
      {"a long text after a short one", "z", longText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint32_t first = NewScriptString(c.First);
    // Released before the second text is made, so that the freed entry is there to be used again;
    // the new handle must differ even then.
    ReleaseScriptString(first);
    const uint32_t second = NewScriptString(c.Second);
    EXPECT_NE(second, first);
    EXPECT_EQ(ScriptStringText(second), c.Second);
    EXPECT_EQ(LiveScriptStringCount(), before + 1);
    // The old handle names nothing: reading raises, adding and dropping references do nothing.
    try {
      ScriptStringText(first);
      ADD_FAILURE() << "a stale handle was read";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "Invalid string reference");
    }
    AddScriptStringRef(first);
    ReleaseScriptString(first);
    EXPECT_EQ(ScriptStringText(second), c.Second);
    // A single release brings the count back to the start, so the calls with the old handle left
    // no extra reference on this string.
    ReleaseScriptString(second);
    EXPECT_EQ(LiveScriptStringCount(), before);
  }
}

TEST(ScriptStrings, AStringMadeFromAnotherStringsTextWhileTheTableGrows)
{
  // Each string is made from the text of the one before, read in place; growing the table moves
  // the entries that hold short texts.
  const uint32_t before = LiveScriptStringCount();
  std::vector<uint32_t> handles{NewScriptString("chain")};
  for (int i = 0; i < 20000; ++i)
    handles.push_back(NewScriptString(ScriptStringText(handles.back())));
  // Checking the last string is enough: a text damaged at one step would be copied into the
  // strings made after it.
  EXPECT_EQ(ScriptStringText(handles.back()), "chain");
  for (uint32_t handle : handles)
    ReleaseScriptString(handle);
  EXPECT_EQ(LiveScriptStringCount(), before);
}

// A module with every identifier kind and every type form; identifiers in sorted order, so the
// module's writer must give the same bytes back.
ModuleBuilder EveryKindAndForm()
{
  ModuleBuilder b("Every");
  b.Created = 46000.25;
  b.Header1 = 7;
  b.Header2 = 9;
  b.Value3 = 33;
  b.Value4 = 44;
  TypeSpec simple;
  simple.Kind = 5;
  simple.Value1 = -7;
  simple.Value2 = 0x12345678;
  // AddType numbers types in the order of the calls and the round-trip test relies on it: this one
  // is 1, the function type 5 and the derived class 7.
  const TypeRef integer = b.AddType(simple);
  TypeSpec enumerated;
  enumerated.Form = 1;
  enumerated.Kind = 1;
  enumerated.Byte = 200;
  const TypeRef enumRef = b.AddType(enumerated);
  // One dimension has an index type and the other has none, so both the filled and the empty
  // reference get written.
  b.AddType(Array({{1, 3, enumRef}, {0, 1, {}}}, integer));
  const TypeRef record = b.AddType(Record({Member("A", integer), Member("B", enumRef)}));
  TypeSpec function;
  function.Form = 4;
  function.Kind = 13;
  // The first parameter fills every part, the second leaves its type and values empty.
  function.Params = {{"P1", 1, integer, 3, 4}, {"P2", 0, {}, 0, 0}};
  function.Result = integer;
  b.AddType(function);
  TypeSpec klass;
  klass.Form = 5;
  klass.Kind = 12;
  klass.Size = 4;
  MemberSpec field = Member("F", integer, 1);
  field.Byte = 5;
  MemberSpec method = Member("M", {}, 2);
  method.Byte = 6;
  method.Byte2 = 7;
  MemberSpec property = Member("P", record, 3);
  property.Byte = 8;
  property.Value1 = 1000;
  property.Value2 = 70000;
  klass.Members = {field, method, property};
  klass.NativeName = "TDedaText";
  klass.InstanceSize = 4;
  const TypeRef klassRef = b.AddType(klass);
  TypeSpec derived;
  derived.Form = 5;
  derived.Kind = 12;
  derived.Parent = klassRef;
  derived.InstanceSize = 4;
  b.AddType(derived);

  b.DataSize = 16;
  b.Var("ALPHA", integer, 4);
  IdSpec constant;
  constant.Kind = 2;
  constant.Name = "CONSTANT";
  constant.Type = integer;
  // The length is given because the text holds a zero byte, at which a plain C string would end
  // after one character.
  constant.Data = std::string("\x01\x00\xff", 3);
  b.Id(constant);
  IdSpec function2;
  function2.Kind = 3;
  function2.Name = "FUNC";
  function2.Entry = 300;
  function2.Code2 = 20000;
  b.Id(function2);
  IdSpec op;
  op.Kind = 5;
  op.Name = "OP";
  op.Operator = 17;
  b.Id(op);
  // Starts as a copy of FUNC, so the entry 300 and Code2 20000 carry over.
  IdSpec method2 = function2;
  method2.Kind = 4;
  // Sorts before TYPE because the point comes before Y; a new identifier has to go in at its
  // sorted place or the bytes will differ.
  method2.Name = "T.METHOD";
  b.Id(method2);
  IdSpec type;
  type.Kind = 1;
  type.Name = "TYPE";
  type.Type = klassRef;
  b.Id(type);
  b.Code = std::string("\x10\x11\x12\x13\x14\x15\x16\x17", 8);
  b.Entry = 2;
  b.StackSize = 4096;
  return b;
}

TEST(ScriptTypes, EveryKindAndFormRoundTripsByteForByte)
{
  const ModuleBuilder b = EveryKindAndForm();
  const std::string bytes = b.Bytes();
  auto module = ReadModule(bytes);
  const std::string written = SaveModule(*module);
  // Compared as hex so that a failure prints readable text.
  EXPECT_EQ(ModuleBuilder::Hex(written), ModuleBuilder::Hex(bytes));
  DumpForDecoder("every-kind-and-form", written, b.Listing());

  EXPECT_EQ(module->Scope().Types().Count(), 7);
  EXPECT_EQ(module->Scope().IDs().Count(), 6);
  auto* op = dynamic_cast<TOpID*>(module->FindID("op"));
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->OperatorCode, 17);
  auto* function = dynamic_cast<TFuncType*>(TypeOf(*module, 5));
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->ParamCount(), 2);
  EXPECT_EQ(function->Param(0)->Value2, 4);
  // An index past the last parameter gives null.
  EXPECT_EQ(function->Param(2), nullptr);
  EXPECT_EQ(TypeOf(*module, 1)->OwnerModule(), module.get());
  EXPECT_EQ(TypeOf(*module, 7)->TypeNumber(), 7);
}

TEST(ScriptTypes, TypeBytesOfTheSimplestForms)
{
  // No type writes 00 00; a function type without parameters and result writes its form, size,
  // value kind, a zero count and the empty result reference.
  TRCPUModule module(nullptr, nullptr);
  auto* function = new TFuncType;
  function->SetStoredSize(4);
  function->SetValueKind(13);
  module.Scope().Types().Add(function);
  module.Scope().IDs().Add(new TTypeID);
  TMemoryStream stream;
  TStreamHelper helper(&stream);
  module.Scope().SaveToStream(helper);
  // One type: form 4, size 4 with the low byte first, kind 13, no parameters, no result. Then one
  // identifier: kind 1, an empty name and an empty type reference.
  EXPECT_EQ(ModuleBuilder::Hex(StreamBytes(stream)), "01" "04" "04000000" "0d" "00" "0000" "01" "01" "00" "0000");
}

TEST(ScriptTypes, IdentifiersAreFoundInAnyCaseAndTheFirstDuplicateStays)
{
  ModuleBuilder b;
  const TypeRef integer = b.Simple(5);
  b.DataSize = 8;
  // Descending order and a duplicate that differs only in case.
  b.Var("zeta", integer, 0).Var("Beta", integer, 4).Var("BETA", integer, 0).Var("alpha", integer, 0);
  auto module = ReadModule(b.Bytes());
  auto& ids = module->Scope().IDs();
  ASSERT_EQ(ids.Count(), 3);
  EXPECT_EQ(ids.Items(0)->Name(), "alpha");
  // Beta comes before BETA in the stream, so it is the one that stays; its offset 4 tells the two
  // apart below.
  EXPECT_EQ(ids.Items(1)->Name(), "Beta");
  EXPECT_EQ(ids.Items(2)->Name(), "zeta");
  auto* beta = dynamic_cast<TVarID*>(module->FindID("bEtA"));
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->Offset, 4);
  EXPECT_EQ(module->FindID("gamma"), nullptr);
  // Set by the failed search for gamma just above, so no other lookup may come between the two.
  EXPECT_EQ(ids.InsertPosition(), 2);  // between Beta and zeta

  // Adding one by one agrees with the sorted load.
  auto* another = new TVarID;
  another->SetName("ALPHA");
  // ALPHA differs from alpha only in case, so Add refuses it and returns null.
  EXPECT_EQ(ids.Add(another), nullptr);
  auto* gamma = new TVarID;
  gamma->SetName("Gamma");
  EXPECT_EQ(ids.Add(gamma), gamma);
  EXPECT_EQ(ids.Items(2), gamma);
}

TEST(ScriptTypes, SavingANestedScopeRaisesTheTranslatedCompilerError)
{
  const TTranslateProc saved = TranslateProc;
  // The brackets show that the message passed through the translator. TranslateProc is global, so
  // the saved one is put back below.
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = "<" + text + ">"; };
  TRCPUModule module(nullptr, nullptr);
  // The third argument makes the module's scope the parent, which is what makes this scope a
  // nested one.
  TScopeManager nested(&module, &module.TypeHelper(), &module.Scope());
  nested.Types().Add(new TSimpleType);
  TMemoryStream stream;
  TStreamHelper helper(&stream);
  try {
    nested.SaveToStream(helper);
    ADD_FAILURE() << "no error";
  } catch (const EDedaCompiler& error) {
    EXPECT_EQ(error.Message(), "<Cannot save a nested module state.>");
  }
  TranslateProc = saved;
  // The error comes before the first byte is written.
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
}  // namespace ampwise::test

namespace ampwise::test {
namespace {

// Writes the seed corpus of the module-stream fuzz target into AMPWISE_WRITE_SEEDS_DIR: modules of
// every identifier kind, type form and import form, with fixups, strings and records, and
// truncations of them.
TEST(ScriptSeeds, WriteModuleSeeds)
{
  const char* folder = std::getenv("AMPWISE_WRITE_SEEDS_DIR");
  if (!folder)
    GTEST_SKIP() << "AMPWISE_WRITE_SEEDS_DIR is not set";
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << bytes;
  };
  const std::string every = EveryKindAndForm().Bytes();
  write("every-kind-and-form", every);
  write("every-truncated-half", every.substr(0, every.size() / 2));
  write("every-truncated-last", every.substr(0, every.size() - 1));

  ModuleBuilder imports("Imports");
  imports.Imports = {"", "+Item", "Shared", "../x"};
  imports.Code = std::string(16, '\x01');
  // The first two names differ only in case, and all three positions lie inside the 16 bytes of
  // code.
  imports.Fixups = {{"showMessage", 4}, {"SHOWMESSAGE", 8}, {"Beep", 12}};
  write("imports-and-fixups", imports.Bytes());

  ModuleBuilder data("Data");
  const TypeRef string = data.Simple(11);
  const TypeRef extended = data.Simple(8);
  TypeSpec array;
  array.Form = 2;
  array.Dimensions = {{1, 3, {}}};
  array.Element = string;
  const TypeRef arrayRef = data.AddType(array);
  TypeSpec record;
  record.Form = 3;
  record.Members = {{"S", 0, string}, {"A", 0, arrayRef}, {"E", 0, extended}};
  const TypeRef recordRef = data.AddType(record);
  TypeSpec klass;
  klass.Form = 5;
  klass.Members = {{"S", 0, string}};
  klass.InstanceSize = 4;
  const TypeRef klassRef = data.AddType(klass);
  data.DataSize = 64;
  // The variables lie end to end: A takes 0 to 12, E 10 bytes up to 22, O 4 up to 26, and R 4 + 12
  // + 10 = 26 bytes up to 52, within the 64 of DataSize.
  data.Var("A", arrayRef, 0).Var("E", extended, 12).Var("O", klassRef, 22).Var("R", recordRef, 26);
  data.Var("S", string, 0);  // overlaps A
  write("data-variables", data.Bytes());
  write("data-truncated", data.Bytes().substr(0, 40));
  write("new-module", ModuleBuilder().Bytes());
}

}  // namespace
}  // namespace ampwise::test
