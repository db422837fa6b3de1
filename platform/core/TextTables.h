// Character and locale data taken from Qt when the program is built (tools/coretables writes
// TextTablesData.cpp into the build folder), so that code pages and locales give Qt's results
// without loading Qt: a program that only writes reports starts faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ampwise::text_tables {

// The simple case folding of a character (as QChar::toCaseFolded).
char32_t CaseFolded(char32_t c);

// The upper or lower case of a character of the basic plane when Qt's full mapping of it
// (QString::toUpper, toLower) is one character of the basic plane; else the character itself.
char16_t UpperCaseOf(char16_t c);
char16_t LowerCaseOf(char16_t c);

// The canonical decomposition of a character of the basic plane, one step (as QChar::decomposition
// when QChar::decompositionTag is Canonical): the number of characters written to `out` (at most 4),
// 0 when the character has none.
size_t CanonicalDecomposition(char32_t c, char32_t out[4]);

// Compares UTF-16 texts ignoring case as QString::compare with Qt::CaseInsensitive: unit by unit
// after folding, a surrogate pair folded as its character. <0, 0, >0.
int CompareFolded(std::u16string_view a, std::u16string_view b);

// Texts of Qt's own locale data (UTF-8), independent of the locales the machine has.
struct TLocaleTexts {
  const char* Name;
  const char* LongMonthNames[12];   // standalone names
  const char* ShortMonthNames[12];
  const char* LongDayNames[7];      // Monday first, as Qt counts
  const char* ShortDayNames[7];
  const char* DecimalPoint;
  const char* GroupSeparator;
  const char* ShortDateFormat;      // Qt's patterns
  const char* LongDateFormat;
  const char* ShortTimeFormat;
  const char* LongTimeFormat;
  const char* AMText;
  const char* PMText;
  const char* CurrencySymbol;
  const char* CurrencyIsoCode;
  bool CurrencyPrefix;  // the symbol stands before the amount
  bool CurrencySpaced;  // with a blank between the two
};

// The generated data.
struct TCharPair {
  char32_t From;
  char32_t To;
};
struct TDecomposition {
  char32_t Character;
  uint16_t Start;  // index into kDecompositionParts
  uint16_t Count;
};
extern const TCharPair kCaseFolding[];
extern const size_t kCaseFoldingCount;
extern const TCharPair kUpperCase[];
extern const size_t kUpperCaseCount;
extern const TCharPair kLowerCase[];
extern const size_t kLowerCaseCount;
extern const TDecomposition kDecompositions[];
extern const size_t kDecompositionCount;
extern const char32_t kDecompositionParts[];
extern const TLocaleTexts kLocaleTexts[];  // one per entry of kLocales (LocaleTable.h), in its order
extern const size_t kLocaleTextsCount;

}  // namespace ampwise::text_tables
