// Embedded objects: their stream, the class registries and the field and rule objects.
#include <gtest/gtest.h>

#include "WPModelCheck.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "platform/core/SysUtils.h"
#include "richtext/model/WPObj.h"
#include "support/PictureObject.h"

namespace ampwise {

// Counts its instances; a payload of its own after the extension "TST".
class TCountingObject : public TWPObject {
  AMPWISE_CLASS(TCountingObject)
  explicit TCountingObject(TComponent* owner) : TWPObject(owner) { ++Created; }
  // Saved ahead of the payload with a terminating zero, so "data" ends up in the stream as
  // "TST\0data".
  AnsiString CurrentExt() override { return "TST"; }
  void SaveToStream(TStream* stream) override { stream->WriteString(Payload); }
  // The payload carries no length of its own: loading takes everything up to the end of the
  // stream, so nothing may follow it there.
  void LoadFromStream(TStream* stream) override { Payload = stream->ReadString(stream->Remaining()); }
  AnsiString Payload;
  // Counts constructor calls for the whole program run and never goes down, so a test has to
  // compare it with a value it noted before.
  static int Created;
};
int TCountingObject::Created = 0;
TClass TCountingObject::StaticClass() { return DefineClass<TCountingObject, TWPObject>("TCountingObject"); }

// An object whose class name is longer than the header holds.
class TLongNameObject : public TWPObject {
public:
  using TWPObject::TWPObject;
  // 120 letters, against the 98 letters and closing zero that a saved header takes at most.
  AnsiString ClassName() const override { return AnsiString(120, 'L'); }
};

namespace {

std::string Saved(TWPObject& object)
{
  TMemoryStream stream;
  object.Save(&stream);
  return std::string(stream.Bytes());
}

class ObjectTest : public TModelTest {
protected:
  void SetUp() override
  {
    InitWPObjUnit();
    WPRegisterClass(TCountingObject::StaticClass());
  }
  // Runs the restore first, because a case may have emptied the shared class lists, and then the
  // base version, without which the fixture's text would no longer be checked.
  void TearDown() override
  {
    testing_support::RestoreLibraryObjectClasses();
    TModelTest::TearDown();
  }
};

TEST_F(ObjectTest, StreamHeader)
{
  TWPObjectField field(nullptr);
  const std::string bytes = Saved(field);
  // Two fixed bytes, then the length 15 (14 letters of the name and a zero), so the name ends at
  // byte 4 + 15 = 19. The size is passed explicitly because the literal contains zeros.
  EXPECT_EQ(bytes.substr(0, 19), std::string("\x11\x0E\x0F\x00TWPObjectField\x00", 19));
  EXPECT_EQ(bytes.substr(19, 4), "TPF0");
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("???\0", 4));

  TLongNameObject longName(nullptr);
  const std::string longBytes = Saved(longName);
  // The name is cut to 98 letters; the stored length counts the closing zero as well, which gives
  // 99.
  EXPECT_EQ(static_cast<uint8_t>(longBytes[2]), 99);
  EXPECT_EQ(longBytes.substr(4, 99), AnsiString(98, 'L') + std::string(1, '\0'));

  TCountingObject linked(nullptr);
  linked.StreamName = "x";
  linked.Payload = "data";
  std::string external = Saved(linked);
  // With a StreamName the data stays outside: neither the extension nor the payload is written,
  // only four zero bytes.
  EXPECT_EQ(external.substr(external.size() - 4), std::string(4, '\0'));
  // With this setting on, the same object embeds its payload in spite of its StreamName.
  TWPSettingGuard<bool> ignore(FWPIgnoreObjStreamNames, true);
  external = Saved(linked);
  EXPECT_EQ(external.substr(external.size() - 8), std::string("TST\0data", 8));
}

TEST_F(ObjectTest, SaveLoadRoundTripAndCopies)
{
  TCountingObject object(nullptr);
  object.ObjName = "name";
  object.ObjTag = 7;
  object.SetWidthTW(2000);
  object.SetHeightTW(300);
  object.Extra = "extra";
  object.Payload = "payload";
  TMemoryStream stream;
  object.Save(&stream);

  TCountingObject loaded(nullptr);
  // Nothing seeks back after Save, here or before ReadWPObject below: both have to find the header
  // from wherever the stream stands.
  loaded.Load(&stream);
  EXPECT_EQ(loaded.ObjName, "name");
  EXPECT_EQ(loaded.ObjTag, 7);
  EXPECT_EQ(loaded.GetWidthTW(), 2000);
  EXPECT_EQ(loaded.GetHeightTW(), 300);
  EXPECT_EQ(loaded.Extra, "extra");
  EXPECT_EQ(loaded.Payload, "payload");
  EXPECT_EQ(loaded.CurrentExtension(), "TST");
  EXPECT_TRUE(loaded.DataLoaded());
  // Saving the loaded object must give identical bytes, which also covers properties not compared
  // one by one above.
  EXPECT_EQ(Saved(loaded), std::string(stream.Bytes()));

  int tag = 0, width = 0, height = 0;
  AnsiString name;
  // Creates the object from the class name in the header and hands it to the caller. It stops
  // after the properties, so the extension is the next thing in the stream and the payload is
  // still unread.
  std::unique_ptr<TWPObject> read(ReadWPObject(&text, nullptr, &stream, tag, name, width, height));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->ClassName(), "TCountingObject");
  EXPECT_EQ(tag, 7);
  EXPECT_EQ(name, "name");
  EXPECT_EQ(width, 2000);
  EXPECT_EQ(height, 300);
  EXPECT_EQ(read->RTFText, &text);
  EXPECT_EQ(stream.ReadString(4), std::string("TST\0", 4));

  std::unique_ptr<TWPObject> copy(object.CreateCopy(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<TCountingObject*>(copy.get())->Payload, "payload");
}

TEST_F(ObjectTest, BadHeadersAndForeignClasses)
{
  TCountingObject source(nullptr);
  source.ObjName = "n";
  source.Payload = "p";
  const std::string good = Saved(source);

  // A class-name mismatch skips the property block whole and still reads the payload.
  TMemoryStream stream;
  stream.WriteString(good);
  TCountingObject other(nullptr);
  {
    std::string renamed = good;
    // Byte 4 is the first letter of the name. The length stays right, so only the comparison of
    // names fails.
    renamed[4] = 'X';  // "XCountingObject"
    TMemoryStream s;
    s.WriteString(renamed);
    other.Load(&s);
    EXPECT_EQ(other.ObjName, "");
    EXPECT_EQ(other.Payload, "p");
    EXPECT_EQ(s.Position(), s.Size());
  }
  // A bad magic or a long name reads nothing more.
  for (std::string bad : {std::string("\x12\x0E", 2) + good.substr(2), std::string("\x11\x0E\x64\x00", 4) + good.substr(4)}) {
    TMemoryStream s;
    s.WriteString(bad);
    TCountingObject target(nullptr);
    target.Load(&s);
    EXPECT_EQ(target.Payload, "");
    EXPECT_EQ(target.ObjName, "");
    // The second header claims 100 bytes (0x64), one more than the longest allowed name. Reading
    // has to stop within the four header bytes.
    EXPECT_LE(s.Position(), 4);
    int tag = 0, w = 0, h = 0;
    AnsiString name;
    EXPECT_EQ(ReadWPObject(&text, nullptr, &s, tag, name, w, h), nullptr);
  }
  // A registered class that is no object yields none.
  std::string foreign = std::string("\x11\x0E\x0E\x00TWPTextWriter\x00", 18) + good.substr(20);
  TMemoryStream s;
  // The new header is 4 + 14 = 18 bytes, 13 letters and a zero; it replaces the 4 + 16 = 20 bytes
  // that "TCountingObject" took in the good stream.
  s.WriteString(foreign);
  int tag = 0, w = 0, h = 0;
  AnsiString name;
  EXPECT_EQ(ReadWPObject(&text, nullptr, &s, tag, name, w, h), nullptr);
  // Creating by name throws both for a registered class of the wrong kind and for an unknown one,
  // whereas ReadWPObject above returns null.
  EXPECT_THROW(CreateTWPTOClass(nullptr, "TWPTextWriter"), EClassNotFound);
  EXPECT_THROW(CreateTWPTOClass(nullptr, "TNoSuchClass"), EClassNotFound);
}

TEST_F(ObjectTest, ChildRecordsAreSkippedNeverCreated)
{
  TWPObjectField parent(nullptr);
  parent.ObjName = "parent";
  new TCountingObject(&parent);  // owned: written as a child record
  const std::string bytes = Saved(parent);
  // Noted after the child itself was made, so any increase comes from reading.
  const int before = TCountingObject::Created;
  TMemoryStream stream;
  stream.WriteString(bytes);
  int tag = 0, w = 0, h = 0;
  AnsiString name;
  std::unique_ptr<TWPObject> read(ReadWPObject(&text, nullptr, &stream, tag, name, w, h));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(name, "parent");
  EXPECT_EQ(read->ComponentCount(), 0);
  EXPECT_EQ(TCountingObject::Created, before);
  // The child record must be consumed completely, or the extension would not be next.
  EXPECT_EQ(stream.ReadString(4), std::string("???\0", 4));
}

TEST_F(ObjectTest, FieldsRulesAndTags)
{
  TWPOHorzLine line(nullptr);
  struct Case {
    int height;
    const char* html;
  };
  // The SIZE value is the height divided by 20: 40 gives 2 and 60 gives 3. A height of 20 would
  // give 1 and is written as a plain rule.
  for (const Case& c : {Case{20, "<hr/>\r\n"}, Case{40, "<hr SIZE=2/>\r\n"}, Case{60, "<hr SIZE=3/>\r\n"}}) {
    line.SetHeightTW(c.height);
    TMemoryStream stream;
    line.WriteHTMLCode(&stream);
    EXPECT_EQ(stream.Bytes(), c.html);
  }
  TWPTagField tag(nullptr);
  EXPECT_EQ(tag.GetText(), "<>");
  tag.SetTag("abc");
  EXPECT_EQ(tag.GetText(), " abc ");
  TWPObjectField field(nullptr);
  field.FieldName = "X";
  EXPECT_EQ(field.GetText(), "<X>");
  field.FieldName = "priorpage";
  field.RTFText = &text;
  EXPECT_EQ(field.GetText(), " ");
  field.FieldName = "PAGE";
  EXPECT_EQ(field.GetText(), "1");
  EXPECT_TRUE(field.IsPageField);
}

TEST_F(ObjectTest, ARuleSavedWithItsOwnWidthKeepsIt)
{
  // A new rule follows the page width, which is not the stored default: a rule that does not is
  // saved without the setting and must read so.
  TWPOHorzLine own(nullptr);
  own.UsePageWidth = false;
  own.SetWidthTW(3000);
  TWPOHorzLine page(nullptr);
  // The first rule differs from a new object's setting and the second keeps it, so both values
  // make the trip.
  for (TWPOHorzLine* line : {&own, &page}) {
    TMemoryStream stream;
    line->Save(&stream);
    TWPOHorzLine loaded(nullptr);
    loaded.Load(&stream);
    EXPECT_EQ(loaded.UsePageWidth, line->UsePageWidth);
    EXPECT_EQ(loaded.GetWidthTW(), line->GetWidthTW());
    EXPECT_EQ(Saved(loaded), std::string(stream.Bytes()));
  }
}

TEST_F(ObjectTest, RegistriesFindTheLaterEntry)
{
  // Drops only the mappings from extensions and tags; classes can still be created by name, as the
  // calls below do. TearDown brings the library's entries back.
  WPOClearClassLists();
  EXPECT_EQ(WPOFindClass("bmp"), "");
  EXPECT_EQ(WPLoadObjectFromFile(nullptr, "/nonexistent/a.bmp", false), nullptr);
  WPORegisterFileExt("TWPObjectField", "bmp");
  // Same extension as the line before despite the dot and the capitals, so this entry takes
  // precedence over the first.
  WPORegisterFileExt("TCountingObject", ".BMP");
  EXPECT_EQ(WPOFindClass("Bmp"), "TCountingObject");
  EXPECT_EQ(WPOFindClass(".bmp"), "TCountingObject");
  WPORegisterHTMLObject("TWPOHorzLine", "hr");
  std::unique_ptr<TWPObject> rule(WPCreateObjectForHTMLTag(nullptr, "HR"));
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->ClassName(), "TWPOHorzLine");
  // With true the file is not opened: the object just keeps the path as its StreamName, so a
  // missing file does no harm.
  std::unique_ptr<TWPObject> linked(WPLoadObjectFromFile(nullptr, "/nonexistent/a.bmp", true));
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->StreamName, "/nonexistent/a.bmp");
  // The folder is compared without regard to case and cut off; a path outside it comes back
  // unchanged.
  EXPECT_EQ(WPPathRelative("/a/", "/A/b.txt"), "b.txt");
  EXPECT_EQ(WPPathRelative("/c/", "/a/b.txt"), "/a/b.txt");
  // Skips the opening quote and the blank, then stops at the closing quote, so "cd" is left out.
  EXPECT_EQ(WPGetString("\" ab\"cd"), "ab");
  EXPECT_EQ(WPGetInt("\"42x"), 42);
  EXPECT_EQ(WPGetInt("x"), 0);
}

TEST_F(ObjectTest, ImageFileNamesAreCreatedExclusively)
{
  const std::string folder = ::testing::TempDir();
  AnsiString first, second;
  ASSERT_TRUE(CreateImageFileName(folder, ".BMP", first));
  // The first call has already created its file, so the same folder and extension must yield
  // another name. Both files are left for the caller to delete.
  ASSERT_TRUE(CreateImageFileName(folder, ".BMP", second));
  EXPECT_NE(first, second);
  EXPECT_TRUE(FileExists(first));
  EXPECT_EQ(first.substr(first.size() - 4), ".BMP");
  DeleteFile(first);
  DeleteFile(second);
  EXPECT_FALSE(CreateImageFileName("/nonexistent-folder/", ".BMP", first));
}

}  // namespace
}  // namespace ampwise
