// The process's locale object: LCID, ANSI code page, number, date, time and currency formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/SysUtils.h"

namespace ampwise {

// One locale. The texts of Settings are bytes in AnsiCodePage.
struct TLocaleInfo {
  std::string Name = "en_US";  // language_TERRITORY
  uint32_t LCID = 1033;
  int AnsiCodePage = 1252;
  TFormatSettings Settings;
};

// The locale of a POSIX locale name ("de_DE", "de_DE.UTF-8@euro", "ru"). The table of the program knows
// en_US, de_DE, ru_RU and one locale per language of the report charsets; C, POSIX, empty and unknown
// names give en_US (1033, code page 1252). Needs no locale generated on the machine.
TLocaleInfo LocaleByName(std::string_view name);

// The locale of the environment: numbers and the LCID with its code page from LC_ALL, else LC_NUMERIC,
// else LANG; dates and times from LC_ALL, else LC_TIME, else LANG. Empty variables count as unset.
TLocaleInfo LocaleFromEnvironment();

// The process's locale object, taken from the environment on first use.
const TLocaleInfo& CurrentLocale();
// Replaces the locale object (tests, or start-up). Not for use while other threads format.
void SetCurrentLocale(const TLocaleInfo& locale);

// The locale object's identifier and ANSI code page.
uint32_t GetUserDefaultLCID();
int GetACP();

// Sets the locale object for a scope and restores the previous one on leaving it.
class TLocaleGuard {
public:
  explicit TLocaleGuard(std::string_view name);
  explicit TLocaleGuard(const TLocaleInfo& locale);
  ~TLocaleGuard();
  TLocaleGuard(const TLocaleGuard&) = delete;
  TLocaleGuard& operator=(const TLocaleGuard&) = delete;

private:
  TLocaleInfo FSaved;
};

}  // namespace ampwise
