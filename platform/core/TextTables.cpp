/*
 * Looks up case mappings and canonical decompositions by binary search in generated tables, and
 * compares UTF-16 texts without regard to case. A character missing from a case table maps to
 * itself, and one missing from the decomposition table yields 0. Hangul syllables are computed
 * before that table is searched.
 */
#include "platform/core/TextTables.h"

#include <algorithm>

namespace ampwise::text_tables {
namespace {

// The pair of a sorted table for `c`, or nullptr.
const TCharPair* Find(const TCharPair* table, size_t count, char32_t c)
{
  const TCharPair* end = table + count;
  const TCharPair* it = std::lower_bound(table, end, c, [](const TCharPair& p, char32_t x) { return p.From < x; });
  // The search stops at the first entry not below `c`, which may be the end or a larger character,
  // so both are ruled out.
  return it != end && it->From == c ? it : nullptr;
}

// Hangul syllables decompose by rule, not by table.
constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulCount = 11172;
constexpr char32_t kLeadFirst = 0x1100;
constexpr char32_t kVowelFirst = 0x1161;
// One below the first trailing consonant, so that remainder 0 can mean a syllable without one.
constexpr char32_t kTrailFirst = 0x11A7;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailCount = 28;

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One unit folded; a low surrogate after a high one folds as the pair's character and gives the low
// surrogate of the result.
char16_t FoldUnit(char16_t unit, char32_t& last)
{
  char32_t c = unit;
  const bool pair = IsLowSurrogate(c) && IsHighSurrogate(last);
  if (pair)
    c = 0x10000 + ((last - 0xD800) << 10) + (c - 0xDC00);
  // Keeps the raw unit, and only after the pair test above, which needs the previous one.
  last = unit;
  const char32_t folded = CaseFolded(c);
  // For D801 DC00, `c` is 0x10400; it folds to 0x10428, whose low surrogate is 0xDC28.
  return static_cast<char16_t>(pair ? 0xDC00 + ((folded - 0x10000) & 0x3FF) : folded);
}

}  // namespace

char32_t CaseFolded(char32_t c)
{
  const TCharPair* p = Find(kCaseFolding, kCaseFoldingCount, c);
  return p != nullptr ? p->To : c;
}

char16_t UpperCaseOf(char16_t c)
{
  const TCharPair* p = Find(kUpperCase, kUpperCaseCount, c);
  return p != nullptr ? static_cast<char16_t>(p->To) : c;
}

char16_t LowerCaseOf(char16_t c)
{
  const TCharPair* p = Find(kLowerCase, kLowerCaseCount, c);
  return p != nullptr ? static_cast<char16_t>(p->To) : c;
}

size_t CanonicalDecomposition(char32_t c, char32_t out[4])
{
  if (c >= kHangulFirst && c < kHangulFirst + kHangulCount) {
    const char32_t index = c - kHangulFirst;
    // For U+D55C the index is 10588: lead 18, vowel 0, trail 4, giving 1112 1161 11AB.
    out[0] = kLeadFirst + index / (kVowelCount * kTrailCount);
    out[1] = kVowelFirst + index % (kVowelCount * kTrailCount) / kTrailCount;
    out[2] = kTrailFirst + index % kTrailCount;
    // `out[2]` is written even when the count is 2, so callers must go by the count.
    return out[2] == kTrailFirst ? 2 : 3;
  }
  const TDecomposition* end = kDecompositions + kDecompositionCount;
  const TDecomposition* it = std::lower_bound(kDecompositions, end, c,
                                              [](const TDecomposition& d, char32_t x) { return d.Character < x; });
  if (it == end || it->Character != c)
    return 0;
  std::copy_n(kDecompositionParts + it->Start, it->Count, out);
  return it->Count;
}

int CompareFolded(std::u16string_view a, std::u16string_view b)
{
  char32_t lastA = 0;
  char32_t lastB = 0;
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int diff = static_cast<int>(FoldUnit(a[i], lastA)) - static_cast<int>(FoldUnit(b[i], lastB));
    if (diff != 0)
      return diff;
  }
  // With equal common parts, the shorter text sorts first.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace ampwise::text_tables
