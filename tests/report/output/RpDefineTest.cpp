/*
 * Exercises the small helpers that report output builds on: colour shading, charset lookup, string
 * editing by character, the paper table, error raising and named kernel objects. Inputs with many
 * variants sit in tables that a loop feeds to one call. Checks that depend on the locale first set
 * one through a TLocaleGuard. The kernel object tests work in a namespace of their own process,
 * which the fixture sets up and clears again.
 */
#include "report/output/RpDefine.h"

#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Locale.h"
#include "platform/core/TypInfo.h"
#include "report/output/RpMBCS.h"

namespace ampwise {
namespace {

TEST(RpDefine, ShadeToColor)
{
  // Percent is the share of the colour kept, the rest being white. Black at 99 leaves 255 * 1 /
  // 100 = 2.55, cut to 2 per channel, hence 0x020202. Zero gives plain white, and values above 100
  // act like 100.
  struct Case {
    TColor Color;
    int Percent;
    TColor Expected;
  } cases[] = {
      {0x000000FF, 50, 0x007F7FFF}, {0x000000FF, 0, 0x00FFFFFF}, {0x000000FF, 100, 0x000000FF},
      {0x000000FF, 200, 0x000000FF}, {0x00102030, 255, 0x00102030}, {0x00000000, 99, 0x00020202},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Percent);
    EXPECT_EQ(ShadeToColor(c.Color, static_cast<uint8_t>(c.Percent)), c.Expected);
  }
  // A system colour is resolved to real RGB even at 100 percent, where shading itself changes
  // nothing.
  EXPECT_EQ(ShadeToColor(clBtnFace, 100), ColorToRGB(clBtnFace));
  EXPECT_NE(ShadeToColor(clBtnFace, 100), clBtnFace);
}

TEST(RpDefine, ResolveDefaultCharset)
{
  // Only charset 1 is looked up in the locale; 0 and 2 come back as given.
  EXPECT_EQ(ResolveDefaultCharset(0), 0);
  EXPECT_EQ(ResolveDefaultCharset(2), 2);
  // Either input can decide: 1049 gives 204 despite code page 1252, and 1251 gives 204 despite
  // LCID 1033. Code page 1258 does not decide alone: it yields 163 with 1066 but 1 with 1033.
  struct Case {
    uint32_t Lcid;
    int CodePage;
    int Expected;
  } cases[] = {
      {1049, 1252, 204}, {1033, 1252, 1}, {1033, 1251, 204}, {1033, 932, 128}, {1066, 1258, 163},
      {1033, 1258, 1},   {1045, 1252, 238}, {2052, 936, 134}, {1033, 1257, 186}, {1033, 874, 222},
  };
  for (const Case& c : cases) {
    // The trace packs both inputs into one number, so 1049 with 1252 shows as 10491252.
    SCOPED_TRACE(c.Lcid * 10000 + c.CodePage);
    TLocaleInfo locale;
    locale.LCID = c.Lcid;
    locale.AnsiCodePage = c.CodePage;
    TLocaleGuard guard(locale);
    EXPECT_EQ(ResolveDefaultCharset(1), c.Expected);
    EXPECT_EQ(ResolveDefaultCharset(0), 0);
  }
  TLocaleGuard russian("ru_RU");  // one locale gives both: 1049 and 1251
  EXPECT_EQ(ResolveDefaultCharset(1), 204);
  EXPECT_EQ(CodePageCharset(), 204);
}

TEST(RpDefine, MBCSCopyAndDelete)
{
  TLocaleGuard english("en_US");
  // Positions count from 1, a start of 0 acts like 1, and a count past the end is cut to what is
  // there.
  EXPECT_EQ(MBCSCopy("ABCDE", 4, 10), "DE");
  EXPECT_EQ(MBCSCopy("ABCDE", 6, 1), "");
  EXPECT_EQ(MBCSCopy("ABCDE", 0, 2), "AB");
  EXPECT_EQ(MBCSCopy("ABCDE", 2, 0), "");
  AnsiString text = "ABCDE";
  // The deletions build on one another: ABCDE becomes ADE, position 4 then lies past the end and
  // changes nothing, and the last call leaves A.
  MBCSDelete(text, 2, 2);
  EXPECT_EQ(text, "ADE");
  MBCSDelete(text, 4, 1);
  EXPECT_EQ(text, "ADE");
  MBCSDelete(text, 2, 99);
  EXPECT_EQ(text, "A");

  TLocaleGuard japanese("ja_JP");
  const AnsiString bytes = "\x41\x82\xA0\x42";
  // Positions count characters, not bytes: 82 A0 is one character here, so position 3 is already
  // the final byte 42.
  EXPECT_EQ(MBCSCopy(bytes, 2, 1), "\x82\xA0");
  EXPECT_EQ(MBCSCopy(bytes, 3, 5), "\x42");
  AnsiString deleted = bytes;
  MBCSDelete(deleted, 2, 1);
  EXPECT_EQ(deleted, "\x41\x42");
  AnsiString broken = "\x41\x82";  // a lead byte without its trail byte is one character
  EXPECT_EQ(MBCSCopy(broken, 2, 1), "\x82");
}

TEST(RpDefine, VersionIsFixedAndNotStored)
{
  TRpComponent component(nullptr);
  const TPropInfo* version = GetPropInfo(&component, "Version");
  ASSERT_NE(version, nullptr);
  EXPECT_FALSE(IsStoredProp(&component, version));
  EXPECT_EQ(GetStrProp(&component, version), "1.0 (Linux)");
  // The assignment raises no error and leaves the value as it was.
  SetStrProp(&component, version, "9.9");
  EXPECT_EQ(component.Version(), "1.0 (Linux)");
  EXPECT_EQ(component.ClassName(), "TRpComponent");
}

TEST(RpDefine, PaperSizeTable)
{
  // Index and Number are separate: entry 4 has number 9, and the last entry, 42, has number 41.
  ASSERT_EQ(std::size(TPaperSizeName), 43u);
  EXPECT_STREQ(TPaperSizeName[0].Name, "Default");
  // Millimetre sizes are the doubles nearest to millimetres / 25.4, exactly.
  EXPECT_EQ(TPaperSizeName[4].Number, 9);
  EXPECT_EQ(TPaperSizeName[4].Width, 210 / 25.4);
  EXPECT_EQ(TPaperSizeName[4].Height, 297 / 25.4);
  EXPECT_EQ(TPaperSizeName[13].Height, 420 / 25.4);
  EXPECT_STREQ(TPaperSizeName[31].Name, "C4 Envelope,  229- by 324-millimeters");  // double blank kept
  EXPECT_EQ(TPaperSizeName[42].Number, 41);
}

TEST(RpDefine, ReportErrorsAndTranslation)
{
  try {
    RaiseReportError("as it stands");
    FAIL();
  } catch (const EReportPrinter& e) {
    EXPECT_EQ(e.Message(), "as it stands");
  }
  EXPECT_EQ(Translate("Preview"), "Preview");
  TRPStringObject carried("second");
  EXPECT_EQ(carried.Value, "second");
}

class RpNamedObjects : public testing::Test {
protected:
  // The process id in the namespace keeps test processes running at the same time from opening
  // each other's objects.
  void SetUp() override { ASSERT_TRUE(SetKernelObjectNamespace("rt" + std::to_string(getpid()) + "-")); }
  void TearDown() override
  {
    // The prefix is global and would otherwise be put before the names used by later tests.
    ObjectNamePrefix.clear();
    SetKernelObjectNamespace("");
  }
};

TEST_F(RpNamedObjects, OpenElseCreate)
{
  EXPECT_EQ(CreateNamedEvent(""), 0u);
  EXPECT_EQ(CreateNamedMutex(""), 0u);
  EXPECT_EQ(CreateNamedFileMap("", 16), 0u);
  EXPECT_EQ(CreateNamedFileMap("Fresh", 0), 0u);

  THandle first = CreateNamedEvent("DEDACONNECT");
  THandle second = CreateNamedEvent("DEDACONNECT");
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, first);
  // Both handles stand for one event, so the signal set through the first is used up by the wait
  // on the second.
  SetKernelEvent(first);
  EXPECT_EQ(WaitForKernelObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForKernelObject(first, 0), WAIT_TIMEOUT);  // auto-reset
  CloseNamedEvent(first);
  CloseNamedEvent(second);

  THandle manual = CreateNamedManualEvent("DEDADISCONNECT");
  SetKernelEvent(manual);
  EXPECT_EQ(WaitForKernelObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForKernelObject(manual, 0), WAIT_OBJECT_0);
  CloseNamedEvent(manual);

  THandle buffer = CreateNamedFileMap("DEDABUFFER", 0x10000);
  // An existing mapping is opened with its own size, and the 16 asked for here is ignored.
  THandle again = CreateNamedFileMap("DEDABUFFER", 16);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(KernelFileMappingSize(again), 0x10000u);
  auto* view = static_cast<uint8_t*>(MapFileView(buffer));
  auto* other = static_cast<uint8_t*>(MapFileView(again));
  ASSERT_NE(view, nullptr);
  view[0xFFFF] = 7;
  EXPECT_EQ(other[0xFFFF], 7);
  CloseFileMap(again, other);
  CloseFileMap(buffer, view);
  EXPECT_EQ(CreateNamedFileMap("DEDABUFFER", 0), 0u);  // gone with its last handle

  // The prefix becomes part of the object's name, which is why the path looked up below starts
  // with P.
  ObjectNamePrefix = "P";
  THandle mutex = CreateNamedMutex("DEDACONTROLER");
  ASSERT_NE(mutex, 0u);
  struct stat info {};
  EXPECT_EQ(stat(KernelObjectPath("PDEDACONTROLER").c_str(), &info), 0);
  EXPECT_EQ(WaitForKernelObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseKernelMutex(mutex));
  CloseNamedMutex(mutex);
}

}  // namespace
}  // namespace ampwise
