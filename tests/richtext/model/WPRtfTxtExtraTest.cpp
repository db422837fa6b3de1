// Special texts and watermarks, extra data kept with a document and the value list.
#include <gtest/gtest.h>

#include "WPModelCheck.h"
#include "platform/core/ComponentStream.h"
#include "platform/graphics/Graphic.h"

namespace ampwise {
namespace {

using SpecialTextTest = TModelTest;

// The lookup ignores case, so "cOVER" finds "Cover". The name counts only with wpraNamed: for
// wpraOnAllPages "anything" still finds the entry appended as "x".
TEST_F(SpecialTextTest, FindComparesTheNameOnlyForNamedTexts)
{
  TWPHeaderFooterCollection& list = text.HeaderFooter();
  TWPSpecialTextProperty* named = list.Append(wpIsHeader, wpraNamed, "Cover");
  TWPSpecialTextProperty* all = list.Append(wpIsHeader, wpraOnAllPages, "x");
  EXPECT_EQ(list.Find(wpIsHeader, wpraNamed, "cOVER"), named);
  EXPECT_EQ(list.Find(wpIsHeader, wpraNamed, "Other"), nullptr);
  EXPECT_EQ(list.Find(wpIsHeader, wpraOnAllPages, "anything"), all);
  EXPECT_EQ(all->ID(), named->ID() + 1);
}

// SetWorkOnText(true) puts a special text's paragraphs in place of the document's own, and
// SetWorkOnText(false) takes them out again. Only one can be in at a time, so the footer is
// refused while the header is being edited.
TEST_F(SpecialTextTest, SwappingInTwiceIsRefusedAndANewFirstParagraphSurvives)
{
  TWPSpecialTextProperty* header = text.CreateSpecialText(wpraOnAllPages, wpIsHeader);
  TWPSpecialTextProperty* footer = text.CreateSpecialText(wpraOnAllPages, wpIsFooter);
  header->SetWorkOnText(true);
  try {
    footer->SetWorkOnText(true);
    FAIL() << "no exception";
  } catch (const EWPEngineModeError& e) {
    EXPECT_STREQ(e.what(), "Editor is already locked!");
  }
  // Editing replaces the special text's first paragraph.
  TParagraph* fresh = text.FirstPar();
  // NewParagraph moves its argument on to the paragraph it creates, so fresh is now the second
  // one. Deleting the first makes it the head, and swapping out has to hand back this current
  // head, not the one that was swapped in.
  text.NewParagraph(fresh, 10);
  text.CPPar = text.FirstPar();
  text.CPLine = text.CPPar->FirstLine;
  text.DeleteParagraph();
  ASSERT_EQ(text.FirstPar(), fresh);
  header->SetWorkOnText(false);
  EXPECT_EQ(header->FirstPar(), fresh);
  EXPECT_NE(text.FirstPar(), fresh);
}

// Swapping in and out without an edit must leave the text empty: nothing is streamed and the
// height stays 0.
TEST_F(SpecialTextTest, EmptyTextStoresNoDataAndHeightCountsARowOnce)
{
  TWPSpecialTextProperty* header = text.CreateSpecialText(wpraOnAllPages, wpIsHeader);
  header->SetWorkOnText(true);
  header->SetWorkOnText(false);
  EXPECT_TRUE(header->Empty());
  TMemoryStream stream;
  TWriter writer(stream);
  header->GetText()->DefineProperties(&writer);
  EXPECT_EQ(stream.Size(), 0);
  header->CalcHeight();
  EXPECT_EQ(header->Height, 0);

  header->SetWorkOnText(true);
  TParagraph* par = text.FirstPar();
  text.CreateTableCWidth(par, 3, 1, nullptr, false);
  header->SetWorkOnText(false);
  header->CalcHeight();
  int expected = 0;
  // Table paragraphs flagged paprIsLeftPar are skipped, so neighbouring cells don't add the height
  // of the same row again.
  for (TParagraph* p = header->FirstPar(); p; p = p->Next)
    if (!(p->Prop.Contains(paprIsTable) && p->Prop.Contains(paprIsLeftPar)))
      expected += p->FirstLine->Height;
  EXPECT_EQ(header->Height, expected);
}

TEST_F(SpecialTextTest, WatermarkKeepsACopyOfItsPicture)
{
  TWPWatermarkProperty* mark = text.CreateWatermark(wpraOnAllPages);
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  mark->SetWatermark(&bitmap, 1, 2);
  ASSERT_NE(mark->Bitmap(), nullptr);
  EXPECT_EQ(mark->Bitmap()->Width(), 3);
  // The watermark was created with wpraOnAllPages, yet its range reads wpraIgnored.
  EXPECT_EQ(mark->Range(), wpraIgnored);
  EXPECT_EQ(mark->PlacementB, 2);
  // A null picture drops the stored one.
  mark->SetWatermark(nullptr, 0, 0);
  EXPECT_EQ(mark->Bitmap(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Extra data

TEST(ExtraDataTest, BlockRoundTripAndBadBlocks)
{
  TWPRTFExtraDataItem item;
  item.Mode = wpxData;
  TMemoryStream payload;
  payload.WriteString("xyz");
  item.SetData(&payload);
  TMemoryStream block;
  item.SaveToStream(&block);
  // Four fixed bytes, the length as a 32-bit little-endian number and then the payload: 4 + 4 + 3
  // = 11 bytes. The explicit 11 is needed because the literal contains zero bytes.
  EXPECT_EQ(block.Bytes(), std::string("\x28\x45\x30\x00\x03\x00\x00\x00xyz", 11));
  EXPECT_EQ(item.GetDisplayName(), " (3 Bytes)");

  TWPRTFExtraDataItem loaded;
  block.Seek(0, TSeekOrigin::soBeginning);
  loaded.LoadFromStream(&block);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.GetData()->Memory()), 3), "xyz");

  const std::string bad[] = {
      std::string("\x28\x45\x30\x00\xC0\xC6\x2D\x00", 8),       // 3,000,000
      std::string("\x28\x45\x30\x00\x00\x00\x00\x00", 8),       // 0
      std::string("\x28\x45\x30\x00\x05\x00\x00\x00xyz", 11),   // beyond the bytes left
      std::string("\x28\x45\x31\x00\x01\x00\x00\x00x", 9),      // magic
      std::string("\x28\x45", 2),
  };
  // The item still holds "xyz" from the good block, so a size of 0 shows that a refused block also
  // discards the earlier data.
  for (const std::string& bytes : bad) {
    TMemoryStream stream;
    stream.WriteString(bytes);
    stream.Seek(0, TSeekOrigin::soBeginning);
    loaded.LoadFromStream(&stream);
    EXPECT_EQ(loaded.GetData()->Size(), 0);
  }
  TWPRTFExtraDataItem text;
  text.Name = "Title";
  EXPECT_TRUE(text.IsStandardRTFInfo());
  EXPECT_EQ(text.GetDisplayName(), "Title <empty>");
  text.SetText("a");
  EXPECT_EQ(text.GetDisplayName(), "Title= \"a\"");
  text.SaveToStream(&block);  // a text item writes nothing
}

TEST(ExtraDataTest, CollectionStrings)
{
  TWPRTFExtraDataCollection list;
  // An empty value for an unknown name creates no entry.
  list.SetString("a", "");
  EXPECT_EQ(list.Count(), 0);
  list.SetString("a", "1");
  // With true the text is appended, "1" and "2" giving "12"; with false it replaces what is there.
  // Names match regardless of case, so one entry remains.
  list.AddString("A", "2", true);
  EXPECT_EQ(list.GetString("a"), "12");
  list.AddString("a", "3", false);
  EXPECT_EQ(list.GetString("A"), "3");
  // The mode has to match as well as the name.
  EXPECT_EQ(list.Find("a", wpxData), nullptr);
  EXPECT_EQ(list.Count(), 1);
}

TEST(ValueListTest, NamesAndValues)
{
  TWPValueList list;
  list.Add("a=1");
  list.Add("b");
  list.Add("A=2");
  EXPECT_EQ(list.GetValue("a"), "1");
  EXPECT_EQ(list.GetValue("b"), "");
  // An empty value removes the first entry of that name only: "a=1" goes, and the lookup then
  // reaches "A=2".
  list.AddValue("a", "");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetValue("a"), "2");
  list.AddValue("c", "3");
  list.RemoveValue("b");
  EXPECT_EQ(list.Text(), "A=2\r\nc=3\r\n");
  AnsiString value;
  EXPECT_TRUE(list.Matching(1, "C", value));
  EXPECT_EQ(value, "3");
  list.SetValueStr(0, "9");
  EXPECT_EQ(list.GetValueStr(0), "9");
}

TEST(ValueListTest, SemiColonText)
{
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  };
  // Entries that are empty or contain a blank, quote, semicolon or comma are quoted, with inner
  // quotes doubled. Quoting the empty entry keeps a list of one empty line distinct from an empty
  // list.
  const Case cases[] = {
      {{"a", "b c"}, "a;\"b c\""},
      {{""}, "\"\""},
      {{"x=\"y\"", "p;q", "r,s"}, "\"x=\"\"y\"\"\";\"p;q\";\"r,s\""},
      {{}, ""},
      {{"a", "", "b"}, "a;\"\";b"},
  };
  for (const Case& c : cases) {
    TWPValueList list;
    for (const std::string& line : c.lines)
      list.Add(line);
    EXPECT_EQ(list.GetSemiColonText(), c.text);
    TWPValueList back;
    back.SetSemiColonText(c.text);
    // This must stop the test on a mismatch, since the loop below indexes c.lines by the count
    // read back.
    ASSERT_EQ(back.Count(), static_cast<int>(c.lines.size()));
    for (int i = 0; i < back.Count(); ++i)
      EXPECT_EQ(back.Strings(i), c.lines[static_cast<size_t>(i)]);
  }
  TWPValueList list;
  // Reading is lenient: blanks around entries are dropped and a quote left open ends with the
  // text.
  list.SetSemiColonText("  a ; b;\"c");
  EXPECT_EQ(list.CommaText(), "a,b,c");
}

}  // namespace
}  // namespace ampwise
