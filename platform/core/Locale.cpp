#include "platform/core/Locale.h"

#include <QLocale>
#include <QString>

#include <cstdlib>

#include "platform/core/CodePage.h"

namespace ampwise {
namespace {

// The locales the program knows: the report engine's charset languages plus English and German.
// A bare language name takes the first entry of that language.
struct TLocaleEntry {
  const char* Name;
  uint32_t LCID;
  int CodePage;
};

constexpr TLocaleEntry kLocales[] = {
  {"en_US", 1033, 1252}, {"de_DE", 1031, 1252}, {"ru_RU", 1049, 1251}, {"ar_SA", 1025, 1256},
  {"zh_CN", 2052, 936},  {"zh_TW", 1028, 950},  {"cs_CZ", 1029, 1250}, {"el_GR", 1032, 1253},
  {"he_IL", 1037, 1255}, {"hu_HU", 1038, 1250}, {"ja_JP", 1041, 932},  {"ko_KR", 1042, 949},
  {"pl_PL", 1045, 1250}, {"ro_RO", 1048, 1250}, {"hr_HR", 1050, 1250}, {"sk_SK", 1051, 1250},
  {"th_TH", 1054, 874},  {"tr_TR", 1055, 1254}, {"sl_SI", 1060, 1250}, {"vi_VN", 1066, 1258},
};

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
AnsiString Encode(const QString& text, int codePage)
{
  AnsiString out;
  if (!TryUtf8ToAnsi(text.toStdString(), out, codePage))
    return {};
  return out;
}

char SingleByte(const QString& text, int codePage, char fallback)
{
  AnsiString s = Encode(text, codePage);
  return s.size() == 1 ? s[0] : fallback;
}

// Qt's date-time pattern letters to the class library's (the text stays UTF-8 until encoded): minutes "m" become "n", "H" becomes "h",
// "AP"/"ap"/"A"/"a" and the day period "B" become "AMPM", the time zone "t" is dropped; quoted text stays.
std::string FromQtPattern(QString qtPattern)
{
  // Direction marks only steer display; they are no part of a date.
  qtPattern.remove(QChar(0x200E)).remove(QChar(0x200F)).remove(QChar(0x061C));
  std::string p = qtPattern.toStdString();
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

void FillNames(TFormatSettings& s, const QLocale& q, int codePage)
{
  for (int m = 1; m <= 12; ++m) {
    AnsiString lng = Encode(q.standaloneMonthName(m, QLocale::LongFormat), codePage);
    AnsiString shrt = Encode(q.standaloneMonthName(m, QLocale::ShortFormat), codePage);
    if (!lng.empty())
      s.LongMonthNames[static_cast<size_t>(m - 1)] = lng;
    if (!shrt.empty())
      s.ShortMonthNames[static_cast<size_t>(m - 1)] = shrt;
  }
  for (int d = 1; d <= 7; ++d) {  // Qt counts Monday as 1, the arrays start on Sunday
    size_t slot = static_cast<size_t>(d % 7);
    AnsiString lng = Encode(q.standaloneDayName(d, QLocale::LongFormat), codePage);
    AnsiString shrt = Encode(q.standaloneDayName(d, QLocale::ShortFormat), codePage);
    if (!lng.empty())
      s.LongDayNames[slot] = lng;
    if (!shrt.empty())
      s.ShortDayNames[slot] = shrt;
  }
}

// Formats from Qt's locale data (its own copy, independent of the locales the machine has).
void FillFromQt(TFormatSettings& s, const QLocale& q, int codePage)
{
  s.DecimalSeparator = SingleByte(q.decimalPoint(), codePage, '.');
  s.ThousandSeparator = SingleByte(q.groupSeparator(), codePage, ',');
  s.ShortDateFormat = Utf8ToAnsi(FromQtPattern(q.dateFormat(QLocale::ShortFormat)), codePage);
  s.LongDateFormat = Utf8ToAnsi(FromQtPattern(q.dateFormat(QLocale::LongFormat)), codePage);
  s.ShortTimeFormat = Utf8ToAnsi(FromQtPattern(q.timeFormat(QLocale::ShortFormat)), codePage);
  s.LongTimeFormat = Utf8ToAnsi(FromQtPattern(q.timeFormat(QLocale::LongFormat)), codePage);
  s.DateSeparator = PatternSeparator(s.ShortDateFormat, '/');
  s.TimeSeparator = PatternSeparator(s.ShortTimeFormat, ':');
  AnsiString am = Encode(q.amText(), codePage);
  AnsiString pm = Encode(q.pmText(), codePage);
  s.TimeAMString = am.empty() ? "AM" : am;
  s.TimePMString = pm.empty() ? "PM" : pm;
  AnsiString symbol = Encode(q.currencySymbol(QLocale::CurrencySymbol), codePage);
  if (symbol.empty())
    symbol = Encode(q.currencySymbol(QLocale::CurrencyIsoCode), codePage);
  s.CurrencyString = symbol;
  QString sample = q.toCurrencyString(1.0, q.currencySymbol(QLocale::CurrencySymbol));
  QString qtSymbol = q.currencySymbol(QLocale::CurrencySymbol);
  bool prefix = sample.startsWith(qtSymbol);
  bool spaced = prefix ? (sample.size() > qtSymbol.size() && sample[qtSymbol.size()].isSpace())
                       : (sample.size() > qtSymbol.size() && sample[sample.size() - qtSymbol.size() - 1].isSpace());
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
  QLocale q(QString::fromLatin1(e.Name));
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
