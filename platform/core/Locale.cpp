#include "platform/core/Locale.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/CodePage.h"
#include "platform/core/LocaleTable.h"
#include "platform/core/TextTables.h"

namespace ampwise {
namespace {

using text_tables::TLocaleTexts;

// "de_DE.UTF-8@euro" -> "de_DE".
std::string_view BareName(std::string_view name)
{
  size_t end = name.find_first_of(".@");
  return end == std::string_view::npos ? name : name.substr(0, end);
}

const TLocaleEntry* FindEntry(std::string_view name)
{
  std::string_view bare = BareName(name);
  for (const TLocaleEntry& e : kLocales)
    if (bare == e.Name)
      return &e;
  if (bare.size() == 2)  // a language alone takes its first locale of the table
    for (const TLocaleEntry& e : kLocales)
      if (bare == std::string_view(e.Name).substr(0, 2))
        return &e;
  return nullptr;
}

// A text of the Qt locale data in the code page; empty when the page cannot hold it.
AnsiString Encode(std::string_view text, int codePage)
{
  AnsiString out;
  if (!TryUtf8ToAnsi(text, out, codePage))
    return {};
  return out;
}

char SingleByte(std::string_view text, int codePage, char fallback)
{
  AnsiString s = Encode(text, codePage);
  return s.size() == 1 ? s[0] : fallback;
}

// Qt's date-time pattern letters to the class library's (the text stays UTF-8 until encoded): minutes "m" become "n", "H" becomes "h",
// "AP"/"ap"/"A"/"a" and the day period "B" become "AMPM", the time zone "t" is dropped; quoted text stays.
std::string FromQtPattern(std::string_view qtPattern)
{
  // Direction marks (U+200E, U+200F, U+061C) only steer display; they are no part of a date.
  std::string p;
  for (size_t i = 0; i < qtPattern.size(); ++i) {
    const std::string_view rest = qtPattern.substr(i);
    if (rest.starts_with("\xE2\x80\x8E") || rest.starts_with("\xE2\x80\x8F") || rest.starts_with("\xD8\x9C")) {
      i += rest[0] == '\xD8' ? 1 : 2;
      continue;
    }
    p += qtPattern[i];
  }
  std::string out;
  for (size_t i = 0; i < p.size();) {
    char c = p[i];
    size_t run = 1;
    while (i + run < p.size() && p[i + run] == c)
      ++run;
    if (c == '\'') {
      size_t close = p.find('\'', i + 1);
      if (close == std::string::npos)
        close = p.size() - 1;
      out.append(p, i, close - i + 1);
      i = close + 1;
      continue;
    }
    if (c == 'm')
      out.append(run, 'n');
    else if (c == 'H')
      out.append(run, 'h');
    else if (c == 'A' || c == 'a') {
      out += "AMPM";
      if (i + run < p.size() && (p[i + run] == 'P' || p[i + run] == 'p'))
        ++run;
    } else if (c == 'B') {  // day period
      out += "AMPM";
    } else if (c == 't') {
      // The time zone goes with the brackets and blank around it.
      while (!out.empty() && (out.back() == ' ' || out.back() == '(' || out.back() == '['))
        out.pop_back();
      while (i + run < p.size() && (p[i + run] == ')' || p[i + run] == ']' || (out.empty() && p[i + run] == ' ')))
        ++run;
    } else
      out.append(p, i, run);
    i += run;
  }
  return out;
}

// First character of a pattern that is not a letter, blank or quote: the separator it uses.
char PatternSeparator(const std::string& pattern, char fallback)
{
  for (char c : pattern) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80)
      return fallback;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '\''))
      return c;
  }
  return fallback;
}

void FillNames(TFormatSettings& s, const TLocaleTexts& q, int codePage)
{
  for (size_t m = 0; m < 12; ++m) {
    AnsiString lng = Encode(q.LongMonthNames[m], codePage);
    AnsiString shrt = Encode(q.ShortMonthNames[m], codePage);
    if (!lng.empty())
      s.LongMonthNames[m] = lng;
    if (!shrt.empty())
      s.ShortMonthNames[m] = shrt;
  }
  for (size_t d = 1; d <= 7; ++d) {  // Qt counts Monday as 1, the arrays start on Sunday
    size_t slot = d % 7;
    AnsiString lng = Encode(q.LongDayNames[d - 1], codePage);
    AnsiString shrt = Encode(q.ShortDayNames[d - 1], codePage);
    if (!lng.empty())
      s.LongDayNames[slot] = lng;
    if (!shrt.empty())
      s.ShortDayNames[slot] = shrt;
  }
}

// Formats from Qt's locale data (its own copy, independent of the locales the machine has).
void FillFromQt(TFormatSettings& s, const TLocaleTexts& q, int codePage)
{
  s.DecimalSeparator = SingleByte(q.DecimalPoint, codePage, '.');
  s.ThousandSeparator = SingleByte(q.GroupSeparator, codePage, ',');
  s.ShortDateFormat = Utf8ToAnsi(FromQtPattern(q.ShortDateFormat), codePage);
  s.LongDateFormat = Utf8ToAnsi(FromQtPattern(q.LongDateFormat), codePage);
  s.ShortTimeFormat = Utf8ToAnsi(FromQtPattern(q.ShortTimeFormat), codePage);
  s.LongTimeFormat = Utf8ToAnsi(FromQtPattern(q.LongTimeFormat), codePage);
  s.DateSeparator = PatternSeparator(s.ShortDateFormat, '/');
  s.TimeSeparator = PatternSeparator(s.ShortTimeFormat, ':');
  AnsiString am = Encode(q.AMText, codePage);
  AnsiString pm = Encode(q.PMText, codePage);
  s.TimeAMString = am.empty() ? "AM" : am;
  s.TimePMString = pm.empty() ? "PM" : pm;
  AnsiString symbol = Encode(q.CurrencySymbol, codePage);
  if (symbol.empty())
    symbol = Encode(q.CurrencyIsoCode, codePage);
  s.CurrencyString = symbol;
  const bool prefix = q.CurrencyPrefix;
  const bool spaced = q.CurrencySpaced;
  s.CurrencyFormat = static_cast<uint8_t>(prefix ? (spaced ? 2 : 0) : (spaced ? 3 : 1));
  s.NegCurrFormat = static_cast<uint8_t>(prefix ? (spaced ? 9 : 1) : (spaced ? 8 : 5));
}

TLocaleInfo BuildLocale(const TLocaleEntry& e)
{
  TLocaleInfo info;
  info.Name = e.Name;
  info.LCID = e.LCID;
  info.AnsiCodePage = e.CodePage;
  TFormatSettings& s = info.Settings;
  std::string_view name = e.Name;
  if (name == "en_US")
    return info;  // the record's defaults
  const TLocaleTexts& q = text_tables::kLocaleTexts[static_cast<size_t>(&e - kLocales)];
  FillNames(s, q, e.CodePage);
  if (name == "de_DE") {
    s.DecimalSeparator = ',';
    s.ThousandSeparator = '.';
    s.DateSeparator = '.';
    s.TimeSeparator = ':';
    s.ShortDateFormat = "dd.MM.yyyy";
    s.LongDateFormat = "dddd, d. MMMM yyyy";
    s.ShortTimeFormat = "hh:mm";
    s.LongTimeFormat = "hh:mm:ss";
    s.TimeAMString = "";
    s.TimePMString = "";
    // The euro sign of code page 1252, as a char: GCC 12 warns falsely (-Wrestrict) on = "\x80".
    s.CurrencyString.assign(1, '\x80');
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
  } else if (name == "ru_RU") {
    s.DecimalSeparator = ',';
    s.ThousandSeparator = '\xA0';  // no-break space of code page 1251
    s.DateSeparator = '.';
    s.TimeSeparator = ':';
    s.ShortDateFormat = "dd.MM.yyyy";
    s.LongDateFormat = "d MMMM yyyy '\xE3.'";
    s.ShortTimeFormat = "H:mm";
    s.LongTimeFormat = "H:mm:ss";
    s.TimeAMString = "";
    s.TimePMString = "";
    s.CurrencyString = "\xF0.";
    s.CurrencyFormat = 1;
    s.NegCurrFormat = 5;
  } else {
    FillFromQt(s, q, e.CodePage);
    if (name == "ja_JP" || name == "ko_KR" || name == "vi_VN")
      s.CurrencyDecimals = 0;
  }
  return info;
}

const char* EnvironmentValue(const char* name)
{
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

const char* FirstSet(std::initializer_list<const char*> names)
{
  for (const char* name : names)
    if (const char* value = EnvironmentValue(name))
      return value;
  return "";
}

// Moves a text of the time locale into the number locale's code page.
AnsiString Recode(const AnsiString& text, int from, int to)
{
  return from == to ? text : Utf8ToAnsi(AnsiToUtf8(text, from), to);
}

TLocaleInfo& Storage()
{
  static TLocaleInfo locale = LocaleFromEnvironment();
  return locale;
}

}  // namespace

TLocaleInfo LocaleByName(std::string_view name)
{
  const TLocaleEntry* entry = FindEntry(name);
  return BuildLocale(entry != nullptr ? *entry : kLocales[0]);
}

TLocaleInfo LocaleFromEnvironment()
{
  TLocaleInfo info = LocaleByName(FirstSet({"LC_ALL", "LC_NUMERIC", "LANG"}));
  TLocaleInfo time = LocaleByName(FirstSet({"LC_ALL", "LC_TIME", "LANG"}));
  if (time.Name != info.Name) {
    const TFormatSettings& from = time.Settings;
    TFormatSettings& to = info.Settings;
    auto recode = [&](const AnsiString& text) { return Recode(text, time.AnsiCodePage, info.AnsiCodePage); };
    to.DateSeparator = from.DateSeparator;
    to.TimeSeparator = from.TimeSeparator;
    to.ShortDateFormat = recode(from.ShortDateFormat);
    to.LongDateFormat = recode(from.LongDateFormat);
    to.ShortTimeFormat = recode(from.ShortTimeFormat);
    to.LongTimeFormat = recode(from.LongTimeFormat);
    to.TimeAMString = recode(from.TimeAMString);
    to.TimePMString = recode(from.TimePMString);
    for (size_t i = 0; i < 12; ++i) {
      to.ShortMonthNames[i] = recode(from.ShortMonthNames[i]);
      to.LongMonthNames[i] = recode(from.LongMonthNames[i]);
    }
    for (size_t i = 0; i < 7; ++i) {
      to.ShortDayNames[i] = recode(from.ShortDayNames[i]);
      to.LongDayNames[i] = recode(from.LongDayNames[i]);
    }
  }
  return info;
}

const TLocaleInfo& CurrentLocale()
{
  return Storage();
}

void SetCurrentLocale(const TLocaleInfo& locale)
{
  Storage() = locale;
}

uint32_t GetUserDefaultLCID()
{
  return CurrentLocale().LCID;
}

int GetACP()
{
  return CurrentLocale().AnsiCodePage;
}

const TFormatSettings& FormatSettings()
{
  return CurrentLocale().Settings;
}

TLocaleGuard::TLocaleGuard(std::string_view name) : FSaved(CurrentLocale())
{
  SetCurrentLocale(LocaleByName(name));
}

TLocaleGuard::TLocaleGuard(const TLocaleInfo& locale) : FSaved(CurrentLocale())
{
  SetCurrentLocale(locale);
}

TLocaleGuard::~TLocaleGuard()
{
  SetCurrentLocale(FSaved);
}

}  // namespace ampwise
