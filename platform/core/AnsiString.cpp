/*
 * Edits, trims, case-maps and compares byte strings with 1-based positions, turning them into
 * 0-based offsets on entry. Out-of-range arguments are clipped or ignored before they reach
 * std::string. The work goes byte by byte and shares no state, so a double-byte character counts
 * as two positions.
 */
#include "platform/core/AnsiString.h"

#include <algorithm>
#include <charconv>

namespace ampwise {

int Pos(std::string_view sub, std::string_view s)
{
  if (sub.empty())
    return 0;
  size_t at = s.find(sub);
  // find counts from 0, so a hit at offset 0 becomes 1 and 0 stays free for "absent".
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void Delete(AnsiString& s, int index, int count)
{
  if (index < 1 || index > Length(s) || count <= 0)
    return;
  size_t start = static_cast<size_t>(index - 1);
  // "abcde" with index 4 and count 10: start is 3, and min(10, 2) bytes go.
  s.erase(start, std::min<size_t>(static_cast<size_t>(count), s.size() - start));
}

void Insert(std::string_view sub, AnsiString& s, int index)
{
  if (index < 1)
    index = 1;
  size_t at = std::min<size_t>(static_cast<size_t>(index - 1), s.size());
  s.insert(at, sub);
}

// Without the cast, a signed char such as 0xE9 would be negative and count as blank.
static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

AnsiString TrimLeft(std::string_view s)
{
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b]))
    ++b;
  return AnsiString(s.substr(b));
}

AnsiString TrimRight(std::string_view s)
{
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1]))
    --e;
  return AnsiString(s.substr(0, e));
}

AnsiString Trim(std::string_view s)
{
  return TrimLeft(TrimRight(s));
}

AnsiString UpperCase(std::string_view s)
{
  AnsiString r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return r;
}

AnsiString LowerCase(std::string_view s)
{
  AnsiString r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return r;
}

int CompareText(std::string_view a, std::string_view b)
{
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII.
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z')
      x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z')
      y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

AnsiString StringOfChar(char c, int count)
{
  return count > 0 ? AnsiString(static_cast<size_t>(count), c) : AnsiString();
}

AnsiString IntToStr(int64_t value)
{
  // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return AnsiString(buffer, end);
}

}  // namespace ampwise
