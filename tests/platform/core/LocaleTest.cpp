/*
 * Checks how locale names and environment variables turn into a language id, a code page and
 * format settings, and how a guard object switches the current locale. Table tests look a name up
 * directly, while the completeness test installs each locale through the guard and then runs date
 * and number routines that depend on it. Environment variables belong to the whole process, so a
 * second guard puts them back at the end of each block. Expected month names are bytes in the
 * locale's ANSI code page, not UTF-8.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

TEST(Locale, TableByName)
{
  struct Case {
    const char* Name;
    uint32_t LCID;
    int CodePage;
    char Decimal;
    char Thousand;
  };
  // Encoding and modifier suffixes do not matter, so "de_DE.UTF-8@euro" equals "de_DE", and a bare
  // language such as "de" or "zh" is enough. "C", "POSIX", the empty name, "fr_FR" and "xx" all
  // end up with the en_US values. \xA0 is the no-break space.
  const Case cases[] = {
    {"en_US", 1033, 1252, '.', ','},       {"en_US.UTF-8", 1033, 1252, '.', ','},
    {"de_DE", 1031, 1252, ',', '.'},       {"de_DE.UTF-8@euro", 1031, 1252, ',', '.'},
    {"de", 1031, 1252, ',', '.'},          {"ru_RU.UTF-8", 1049, 1251, ',', '\xA0'},
    {"C", 1033, 1252, '.', ','},           {"POSIX", 1033, 1252, '.', ','},
    {"C.UTF-8", 1033, 1252, '.', ','},     {"", 1033, 1252, '.', ','}, {"zh", 2052, 936, '.', ','},
    {"fr_FR.UTF-8", 1033, 1252, '.', ','}, {"xx", 1033, 1252, '.', ','},
  };
  for (const Case& c : cases) {
    TLocaleInfo info = LocaleByName(c.Name);
    EXPECT_EQ(info.LCID, c.LCID) << c.Name;
    EXPECT_EQ(info.AnsiCodePage, c.CodePage) << c.Name;
    EXPECT_EQ(info.Settings.DecimalSeparator, c.Decimal) << c.Name;
    EXPECT_EQ(info.Settings.ThousandSeparator, c.Thousand) << c.Name;
  }
  EXPECT_EQ(LocaleByName("de_DE").Settings.ShortDateFormat, "dd.MM.yyyy");
  // Months count from 0, so index 2 is March; byte E4 is ä in code page 1252.
  EXPECT_EQ(LocaleByName("de_DE").Settings.LongMonthNames[2], "M\xE4rz");
  EXPECT_EQ(LocaleByName("ru_RU").Settings.LongMonthNames[0], "\xFF\xED\xE2\xE0\xF0\xFC");  // январь in 1251
}

// Every locale of the charset table has its code page and usable formats in that page.
TEST(Locale, CharsetLocalesAreComplete)
{
  // Each entry holds the name, then the LCID and the ANSI code page.
  const std::pair<const char*, std::pair<uint32_t, int>> table[] = {
    {"ar_SA", {1025, 1256}}, {"zh_TW", {1028, 950}},  {"cs_CZ", {1029, 1250}}, {"el_GR", {1032, 1253}},
    {"he_IL", {1037, 1255}}, {"hu_HU", {1038, 1250}}, {"ja_JP", {1041, 932}},  {"ko_KR", {1042, 949}},
    {"pl_PL", {1045, 1250}}, {"ro_RO", {1048, 1250}}, {"ru_RU", {1049, 1251}}, {"hr_HR", {1050, 1250}},
    {"sk_SK", {1051, 1250}}, {"th_TH", {1054, 874}},  {"tr_TR", {1055, 1254}}, {"sl_SI", {1060, 1250}},
    {"vi_VN", {1066, 1258}}, {"zh_CN", {2052, 936}},
  };
  // Day 5 and month 3 differ and are both valid as either part, so a format read back in the wrong
  // order gives another date and fails.
  const TDateTime t = EncodeDate(2003, 3, 5) + EncodeTime(14, 7, 9, 0);
  for (auto [name, ids] : table) {
    // The guard must live through the whole pass: the id, code page, formatting and parsing calls
    // below take no locale argument.
    TLocaleGuard guard(name);
    const TLocaleInfo& info = CurrentLocale();
    EXPECT_EQ(GetUserDefaultLCID(), ids.first) << name;
    EXPECT_EQ(GetACP(), ids.second) << name;
    const TFormatSettings& s = info.Settings;
    // With equal separators a number text would be ambiguous.
    EXPECT_NE(s.DecimalSeparator, s.ThousandSeparator) << name;
    for (const AnsiString& month : s.LongMonthNames)
      EXPECT_FALSE(month.empty()) << name;
    // A date written in the locale's short format reads back.
    AnsiString shortDate = FormatDateTime("ddddd", t);
    EXPECT_EQ(StrToDate(shortDate), EncodeDate(2003, 3, 5)) << name << " " << AnsiToUtf8(shortDate);
    EXPECT_FALSE(FormatDateTime("dddddd tt", t).empty()) << name;
    // Writing and reading share the locale's decimal separator, and -1234.5 is exact in binary, so
    // the round trip loses nothing.
    EXPECT_DOUBLE_EQ(StrToFloat(FormatFloat("0.00", -1234.5)), -1234.5) << name;
  }
}

// Sets or clears environment variables for one test and restores them afterwards.
class EnvironmentGuard {
public:
  // A null value removes the variable, while "" sets it to empty. Name each variable once per
  // guard: a second entry would save the value set by the first, and the destructor, which
  // restores in list order, would leave that one in place.
  EnvironmentGuard(std::initializer_list<std::pair<const char*, const char*>> values)
  {
    for (auto [name, value] : values) {
      // The old value is copied into a string before setenv or unsetenv runs, because either may
      // invalidate the pointer from getenv.
      const char* old = std::getenv(name);
      FSaved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      if (value != nullptr)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
  }
  ~EnvironmentGuard()
  {
    for (auto& [name, value] : FSaved) {
      // No saved value means the variable did not exist, so it is removed rather than set to
      // empty.
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST(Locale, FromEnvironment)
{
  {
    // LC_ALL overrides the other three, for numbers and dates alike.
    EnvironmentGuard env({{"LC_ALL", "de_DE.UTF-8"}, {"LC_NUMERIC", "en_US"}, {"LC_TIME", "en_US"}, {"LANG", "en_US"}});
    TLocaleInfo info = LocaleFromEnvironment();
    EXPECT_EQ(info.LCID, 1031u);
    EXPECT_EQ(info.Settings.DecimalSeparator, ',');
    EXPECT_EQ(info.Settings.ShortDateFormat, "dd.MM.yyyy");
  }
  {
    // An empty LC_ALL counts as unset. LC_NUMERIC then decides the LCID, code page and separators,
    // LC_TIME supplies the date and time formats, and LANG is not needed.
    EnvironmentGuard env({{"LC_ALL", ""}, {"LC_NUMERIC", "de_DE.UTF-8"}, {"LC_TIME", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}});
    TLocaleInfo info = LocaleFromEnvironment();
    EXPECT_EQ(info.LCID, 1031u);
    EXPECT_EQ(info.AnsiCodePage, 1252);
    EXPECT_EQ(info.Settings.DecimalSeparator, ',');
    EXPECT_EQ(info.Settings.ShortTimeFormat, "H:mm");
    // Russian month names do not fit code page 1252.
    EXPECT_EQ(info.Settings.LongMonthNames[0], "??????");
  }
  {
    // Without LC_NUMERIC the id and code page come from LANG, while LC_TIME still picks the German
    // time format.
    EnvironmentGuard env({{"LC_ALL", nullptr}, {"LC_NUMERIC", nullptr}, {"LC_TIME", "de_DE"}, {"LANG", "ru_RU.UTF-8"}});
    TLocaleInfo info = LocaleFromEnvironment();
    EXPECT_EQ(info.LCID, 1049u);
    EXPECT_EQ(info.AnsiCodePage, 1251);
    EXPECT_EQ(info.Settings.ShortTimeFormat, "hh:mm");
  }
  {
    EnvironmentGuard env({{"LC_ALL", nullptr}, {"LC_NUMERIC", nullptr}, {"LC_TIME", nullptr}, {"LANG", nullptr}});
    EXPECT_EQ(LocaleFromEnvironment().LCID, 1033u);
  }
}

TEST(Locale, GuardRestores)
{
  // The starting locale is read rather than assumed, so the test holds in any environment.
  uint32_t before = GetUserDefaultLCID();
  char decimal = FormatSettings().DecimalSeparator;
  {
    TLocaleGuard outer("de_DE");
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
    {
      TLocaleInfo custom = LocaleByName("en_US");
      custom.AnsiCodePage = 1251;
      // A guard also takes a ready-made record. Pairing 1033 with 1251 shows that id and code page
      // are switched independently.
      TLocaleGuard inner(custom);
      EXPECT_EQ(GetUserDefaultLCID(), 1033u);
      EXPECT_EQ(GetACP(), 1251);
    }
    // The end of the inner guard brings back the outer locale, not the initial one.
    EXPECT_EQ(GetUserDefaultLCID(), 1031u);
  }
  EXPECT_EQ(GetUserDefaultLCID(), before);
  EXPECT_EQ(FormatSettings().DecimalSeparator, decimal);
}

}  // namespace
}  // namespace ampwise
