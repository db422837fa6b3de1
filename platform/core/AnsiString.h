// AnsiString: 8-bit text in the process's ANSI code page, with the 1-based helpers of the class library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ampwise {

// Bytes in an ANSI code page (Windows-1252 unless the locale object or a charset selects another).
// Conversion to UTF-8 happens only at the edges (widgets, clipboard, fonts, messages).
using AnsiString = std::string;

// 1-based helpers. Out-of-range indexes and counts are clipped, never undefined.
inline int Length(std::string_view s) { return static_cast<int>(s.size()); }

// 1-based position of the first `sub` in `s`, 0 when absent or when `sub` is empty.
int Pos(std::string_view sub, std::string_view s);

// `count` bytes from 1-based `index`; an index below 1 counts as 1, past the end gives "".
// CopyView gives the same bytes as a view into `s`, copying nothing.
inline std::string_view CopyView(std::string_view s, int index, int count)
{
  if (index < 1)
    index = 1;
  if (count <= 0 || static_cast<size_t>(index) > s.size())
    return {};
  const size_t start = static_cast<size_t>(index - 1);
  const size_t rest = s.size() - start;
  return s.substr(start, static_cast<size_t>(count) < rest ? static_cast<size_t>(count) : rest);
}
inline AnsiString Copy(std::string_view s, int index, int count) { return AnsiString(CopyView(s, index, count)); }

// Removes `count` bytes from 1-based `index`; nothing when index is out of 1..Length(s).
void Delete(AnsiString& s, int index, int count);

// Inserts `sub` before 1-based `index`; an index below 1 inserts at the front, past the end appends.
void Insert(std::string_view sub, AnsiString& s, int index);

// Removes bytes <= 0x20 at both ends (one end for the Left/Right forms).
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);

// ASCII-only case mapping, as the class library's UpperCase/LowerCase.
AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);

// ASCII case-insensitive comparison: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

AnsiString StringOfChar(char c, int count);
AnsiString IntToStr(int64_t value);

}  // namespace ampwise
