/*
 * Checks how TRegistry keeps registry-style keys as ini files below the configuration folder. The
 * fixture points XDG_CONFIG_HOME at an empty folder before each test body and puts the old value
 * back afterwards, so the keys opened here resolve there and not in the user's settings. The first
 * test writes with one object, closes it and reads back with a second; the other makes the
 * location unusable.
 */
#include "platform/core/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#include "TempFolder.h"

namespace ampwise {
namespace {

using test::ReadWholeFile;
using test::TTempFolder;

// Points $XDG_CONFIG_HOME at a temporary folder for one test.
class SettingsTest : public testing::Test {
protected:
  void SetUp() override
  {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
      FOld = old;
    ::setenv("XDG_CONFIG_HOME", FDir.Path().c_str(), 1);
  }
  void TearDown() override
  {
    // An unset variable is unset again, not left empty.
    if (FOld)
      ::setenv("XDG_CONFIG_HOME", FOld->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
  TTempFolder FDir;
  std::optional<std::string> FOld;
};

TEST_F(SettingsTest, KeyPathMapsToAnIniFile)
{
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("SOFTWARE\\Quenor\\Ampwise\\", false));  // missing, not created
  EXPECT_EQ(reg.ReadString("InitialDir", "fallback"), "fallback");
  EXPECT_THROW(reg.WriteString("InitialDir", "x"), ERegistryException);

  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Quenor\\Ampwise\\", true));
  EXPECT_EQ(reg.FileName(), FDir.File("Quenor/Ampwise.ini"));
  EXPECT_EQ(reg.ReadString("InitialDir"), "");
  reg.WriteString("InitialDir", "/home/ünï/sheets/");
  reg.WriteString("Raw", "caf\xE9");  // not UTF-8: kept as bytes
  reg.CloseKey();
  EXPECT_NE(ReadWholeFile(FDir.File("Quenor/Ampwise.ini")).find("InitialDir=/home/"), std::string::npos);

  TRegistry again;
  // Without the trailing backslash the path still names the same key.
  ASSERT_TRUE(again.OpenKey("SOFTWARE\\Quenor\\Ampwise", false));
  EXPECT_TRUE(again.ValueExists("InitialDir"));
  EXPECT_EQ(again.ReadString("InitialDir"), "/home/ünï/sheets/");
  EXPECT_EQ(again.ReadString("Raw"), "caf\xE9");
  EXPECT_FALSE(again.ValueExists("Other"));

  // A group below the application key; keys that would leave the folder are refused.
  ASSERT_TRUE(again.OpenKey("SOFTWARE\\Quenor\\Ampwise\\Window\\Main", true));
  again.WriteString("State", "max");
  EXPECT_TRUE(again.OpenKey("SOFTWARE\\Quenor\\Ampwise\\Window\\Main", false));
  EXPECT_EQ(again.ReadString("State"), "max");
  // The group does not show the application key's values, so the default comes back.
  EXPECT_EQ(again.ReadString("InitialDir", "-"), "-");
  EXPECT_FALSE(again.OpenKey("SOFTWARE\\..\\Ampwise", true));
  // Refused even with creation allowed: one name below SOFTWARE is not enough.
  EXPECT_FALSE(again.OpenKey("SOFTWARE\\Quenor", true));
}

TEST_F(SettingsTest, UnwritableLocationFailsToOpen)
{
  std::string blocker = FDir.File("file");
  test::WriteWholeFile(blocker, "");
  ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);  // a file where the folder should be
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("SOFTWARE\\Quenor\\Ampwise\\", true));
  EXPECT_EQ(reg.ReadString("InitialDir"), "");
}

}  // namespace
}  // namespace ampwise
