// The text finder: a paragraph at a time is read into a flat run of the characters that are not
// passed over, and the search text is matched on that run.
#include "richtext/engine/Wpfinder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/InputState.h"
#include "richtext/engine/WpRtfInp.h"

namespace ampwise {

namespace {

const std::array<char, 256>& LowerTable()
{
  static const std::array<char, 256> table = [] {
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i)
      all[static_cast<size_t>(i)] = static_cast<char>(i);
    const AnsiString lower = AnsiLowerCase(all);
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[static_cast<size_t>(i)] = lower.size() == 256 ? lower[static_cast<size_t>(i)] : static_cast<char>(i);
    return t;
  }();
  return table;
}

int ParLength(const TParagraph* par)
{
  int n = 0;
  for (const TLine* l = par->FirstLine; l; l = l->Next)
    n += l->Length;
  return n;
}

// The characters of a paragraph that are not passed over, with their attributes (nil in plain
// memory format) and paragraph positions. Without styles to pass over, the characters are the
// paragraph's own: positions are indexes and attributes are found through the lines; a paragraph
// of one line is then read in place, without a copy.
struct FlatPar {
  std::string_view Chars;                       // the line's own characters or Buffer
  std::string Buffer;
  std::vector<const TAttr*> Attrs;              // per character when characters are passed over
  std::vector<int> Pos;                         // likewise; empty: a character's index
  std::vector<std::pair<int, const TAttr*>> Lines;  // otherwise: each line's first index and attributes
  int Size() const { return static_cast<int>(Chars.size()); }
  char Char(int i) const { return Chars[static_cast<size_t>(i)]; }
  int PosOf(int i) const { return Pos.empty() ? i : Pos[static_cast<size_t>(i)]; }
  const TAttr* Attr(int i) const
  {
    if (!Attrs.empty() || Lines.empty())
      return Attrs.empty() ? nullptr : Attrs[static_cast<size_t>(i)];
    if (Lines.size() == 1)
      return Lines.front().second ? Lines.front().second + i : nullptr;
    auto line = std::upper_bound(Lines.begin(), Lines.end(), i,
                                 [](int index, const std::pair<int, const TAttr*>& l) { return index < l.first; });
    --line;
    return line->second ? line->second + (i - line->first) : nullptr;
  }
};

void Flatten(const TParagraph* par, uint8_t skipStyles, FlatPar& out)
{
  out.Buffer.clear();
  out.Attrs.clear();
  out.Pos.clear();
  out.Lines.clear();
  if (skipStyles == 0) {
    const TLine* first = par->FirstLine;
    if (first && !first->Next) {
      out.Lines.emplace_back(0, first->Attrs);
      out.Chars = std::string_view(first->Chars, first->Length);
      return;
    }
    for (const TLine* l = first; l; l = l->Next) {
      out.Lines.emplace_back(static_cast<int>(out.Buffer.size()), l->Attrs);
      out.Buffer.append(l->Chars, l->Length);
    }
    out.Chars = out.Buffer;
    return;
  }
  int pos = 0;
  for (const TLine* l = par->FirstLine; l; l = l->Next) {
    for (int i = 0; i < l->Length; ++i, ++pos) {
      const TAttr* a = l->Attrs ? &l->Attrs[i] : nullptr;
      if (a && (a->Style.ToBits() & skipStyles) != 0)
        continue;
      out.Buffer.push_back(l->Chars[i]);
      out.Attrs.push_back(a);
      out.Pos.push_back(pos);
    }
  }
  out.Chars = out.Buffer;
}

// Reads ahead of a forward walk over the paragraphs. Each step of the walk waits for memory: the
// paragraph, its line and its characters, each of which may first have to find its page. A text
// read or built in order has them in memory in text order, one block after the other, so the pages
// the walk reaches next are asked for ahead (a prefetch never faults: an address beyond the model
// costs nothing), and the next paragraphs by their pointers, in stages that read only what an
// earlier step asked for.
class TReadAhead {
public:
  void Step(const TParagraph* par)
  {
    constexpr uintptr_t Page = 4096;
    constexpr uintptr_t Pages = 16;
    const uintptr_t at = reinterpret_cast<uintptr_t>(par) & ~(Page - 1);
    // A step back or far ahead (an edited text) starts again from here.
    if (at < FAt || at > FUntil)
      FUntil = at;
    FAt = at;
    for (uintptr_t page = FUntil + Page; page <= at + Pages * Page; page += Page)
      __builtin_prefetch(reinterpret_cast<const void*>(page));
    FUntil = std::max(FUntil, at + Pages * Page);
    const TParagraph* next = par->Next;
    if (!next)
      return;
    if (const TLine* line = next->FirstLine)
      __builtin_prefetch(line->Chars);
    if (const TParagraph* second = next->Next) {
      __builtin_prefetch(second->FirstLine);
      __builtin_prefetch(second->Next);
    }
  }

private:
  uintptr_t FAt = 0;
  uintptr_t FUntil = 0;
};

}  // namespace

// A hit inside the paragraph, in paragraph positions.
struct TWPTextFinder::Hit {
  int Start = 0;   // paragraph position of the first character
  int Length = 0;  // paragraph positions up to after the last character
  TAttr Attr;
};

void TWPTextFinder::Bind(TWPRTFTextInput* engine)
{
  FEngine = engine;
  FHeader = engine ? &engine->Header() : nullptr;
  ToStart();
}

void TWPTextFinder::Clear()
{
  FFound = false;
  FFoundPos = 0;
  FFoundLen = 0;
  FLastReplacement.clear();
  FFoundAttr = TAttr{};
  FilterTests = 0;
  FilterAttr = TAttr{};
  FilterReference = 0;
  MatchMode = wpmtNormal;
  WildCard = 0;
  WordTerminator = 0;
  WordMode = false;
  SkipCodes = false;
  WholeWord = false;
  SkipStyles = 0;
  NoAdvance = false;
  ToStart();
}

void TWPTextFinder::ToStart()
{
  FFound = false;
  FStartPar = FEngine ? FEngine->FirstPar() : nullptr;
  FPar = FStartPar;
  FOffset = 0;
  FParStart = 0;
  FLineY = 0;
}

void TWPTextFinder::ToEnd()
{
  ToStart();
  SetActPos(0x0FFFFFFF);
}

int TWPTextFinder::MoveTo(int pos)
{
  if (pos <= 0) {
    ToStart();
    return 0;
  }
  FFound = false;
  FFoundPos = pos;
  FFoundLen = 0;
  FStartPar = FEngine ? FEngine->FirstPar() : nullptr;
  int start = 0;
  for (TParagraph* p = FStartPar; p; p = p->Next) {
    const int len = ParLength(p);
    if (pos <= start + len) {
      FPar = p;
      FParStart = start;
      FOffset = pos - start;
      return start;
    }
    start += len + 1;
  }
  FPar = nullptr;
  FParStart = start;
  FOffset = 0;
  return start;
}

void TWPTextFinder::StepTo(int pos)
{
  if (!FPar || pos <= 0) {
    MoveTo(pos);
    return;
  }
  FFound = false;
  FFoundPos = pos;
  FFoundLen = 0;
  while (FPar && pos > FParStart + ParLength(FPar)) {
    FParStart += ParLength(FPar) + 1;
    FPar = FPar->Next;
  }
  while (FPar && pos < FParStart && FPar->Prev) {
    FPar = FPar->Prev;
    FParStart -= ParLength(FPar) + 1;
  }
  FOffset = FPar ? pos - FParStart : 0;
}

void TWPTextFinder::MoveInFoundPar(int pos)
{
  FStartPar = FEngine ? FEngine->FirstPar() : nullptr;
  StepTo(FParStart + pos);
}

bool TWPTextFinder::EndAtWordChar(char c)
{
  const auto u = static_cast<unsigned char>(c);
  if (BlankDelimiter)
    return u < 33;
  return WPWordDelimiterArray[u];
}

bool TWPTextFinder::CompareChar(char textChar, char patternChar, const TAttr* textAttr, const TAttr* refAttr)
{
  if (FilterTests != 0 && textAttr && refAttr) {
    const TAttr& t = *textAttr;
    const TAttr& r = *refAttr;
    auto test = [&](TWPFindAttrTest bit) { return (FilterTests & bit) != 0; };
    auto referenced = [&](TOneWrtStyle style) {
      return t.Style.Contains(style) && (FilterReference == 0 || t.Reference == FilterReference);
    };
    if (test(wpfaObject) && !referenced(afsIsObject))
      return false;
    if (test(wpfaInsertpoint) && !referenced(afsIsInsertpoint))
      return false;
    if (test(wpfaFootnote) && !referenced(afsIsFootnote))
      return false;
    if (test(wpfaFont) && t.Font != r.Font)
      return false;
    if (test(wpfaSize) && t.Size != r.Size)
      return false;
    const bool full = !FEngine || FEngine->Use256Colors;
    if (test(wpfaColor) && (full ? t.Color != r.Color : (t.Color & 0x0F) != (r.Color & 0x0F)))
      return false;
    if (test(wpfaBGColor) && (full ? t.Background != r.Background : (t.Color & 0xF0) != (r.Color & 0xF0)))
      return false;
    const std::pair<TWPFindAttrTest, TOneWrtStyle> styles[] = {
        {wpfaUnderline, afsUnderline}, {wpfaBold, afsBold},           {wpfaHidden, afsHidden},
        {wpfaItalic, afsItalic},       {wpfaHyperLink, afsHyperLink}, {wpfaBookmark, afsBookmark}};
    for (const auto& [bit, style] : styles)
      if (test(bit) && !t.Style.Contains(style))
        return false;
  }
  if (WildCard != 0 && patternChar == WildCard)
    return true;
  if (MatchMode == wpmtMatchCase)
    return textChar == patternChar;
  const auto& lower = LowerTable();
  return lower[static_cast<unsigned char>(textChar)] == lower[static_cast<unsigned char>(patternChar)];
}

bool TWPTextFinder::SearchPar(const TParagraph* par, int offset, bool forward, Hit& hit)
{
  thread_local FlatPar flat;
  Flatten(par, SkipStyles, flat);
  const int n = flat.Size();
  const std::string_view pattern(FPattern);
  const size_t wild = WildCard != 0 ? pattern.find(WildCard) : std::string_view::npos;
  const bool split = wild != std::string_view::npos;
  const std::string_view first = split ? pattern.substr(0, wild) : pattern;
  const std::string_view second = split ? pattern.substr(wild + 1) : std::string_view();
  const TAttr* ref = &FilterAttr;

  auto delim = [&](int i) { return EndAtWordChar(flat.Char(i)); };
  // The part matches at flat index i.
  auto matchAt = [&](std::string_view part, int i) {
    const int m = static_cast<int>(part.size());
    if (m == 0)
      return true;
    if (i + m > n)
      return false;
    if (WholeWord && i > 0 && !delim(i - 1))
      return false;
    for (int j = 0; j < m; ++j)
      if (!CompareChar(flat.Char(i + j), part[static_cast<size_t>(j)],
                       flat.Attr(i + j), ref))
        return false;
    return !WholeWord || i + m == n || delim(i + m);
  };
  auto setHit = [&](int from, int to) {
    if (to <= from)
      return false;
    hit.Start = flat.PosOf(from);
    hit.Length = flat.PosOf(to - 1) + 1 - hit.Start;
    const TAttr* a = flat.Attr(from);
    hit.Attr = a ? *a : TAttr{};
    return true;
  };
  // Flat index of the first character at or after the paragraph position.
  int place = 0;
  while (place < n && flat.PosOf(place) < offset)
    ++place;

  if (split && first.empty() && second.empty()) {
    // The wildcard alone: words or runs. Every hit of the paragraph is listed; a backward search
    // takes the last that starts at or before the place.
    const bool words = WordTerminator == ' ' || WordMode;
    auto code = [&](int i) {
      const TAttr* a = flat.Attr(i);
      return a && a->Style.Contains(afsIsObject);
    };
    auto stops = [&](int i) {
      const char c = flat.Char(i);
      if (WordTerminator != 0 && c == WordTerminator)
        return true;
      if (words) {
        if (SkipCodes) {
          const TAttr* a = flat.Attr(i);
          if (code(i) || (a && a->Style.Contains(afsHidden)))
            return true;
        }
        return delim(i);
      }
      return !CompareChar(c, WildCard, flat.Attr(i), ref);
    };
    auto passed = [&](int i) {
      if (words)
        return delim(i) || (SkipCodes && (static_cast<unsigned char>(flat.Char(i)) < 32 || code(i)));
      return stops(i);
    };
    int from = forward ? place : 0;
    bool any = false;
    Hit last;
    while (from < n) {
      while (from < n && passed(from))
        ++from;
      if (from >= n)
        break;
      int to = from;
      while (to < n) {
        if (!stops(to)) {
          ++to;
          continue;
        }
        // An apostrophe inside a word belongs to it when a word character follows.
        if (words && to > from && flat.Char(to) == '\'' && to + 1 < n && !stops(to + 1)) {
          to += 2;
          continue;
        }
        break;
      }
      if (to == from) {
        ++from;
        continue;
      }
      if (forward)
        return setHit(from, to);
      if (from > place)
        break;
      setHit(from, to);
      last = hit;
      any = true;
      from = to;
    }
    if (any)
      hit = last;
    return any;
  }

  if (forward) {
    // The first index at or after `from` where the part matches, or -1. Without an attribute filter
    // and with the finder's own character comparison, a part without the wildcard is found by a
    // plain search of the characters (lowered when case does not count).
    const bool plainCompare = FilterTests == 0 && typeid(*this) == typeid(TWPTextFinder);
    auto findPart = [&](std::string_view part, int from) {
      const int m = static_cast<int>(part.size());
      if (m > 0 && plainCompare && (WildCard == 0 || part.find(WildCard) == std::string_view::npos)) {
        const std::string_view chars = flat.Chars;
        const auto& lower = LowerTable();
        auto folded = [&](char a, char b) {
          return lower[static_cast<unsigned char>(a)] == lower[static_cast<unsigned char>(b)];
        };
        auto next = [&](size_t start) -> size_t {
          if (MatchMode == wpmtMatchCase)
            return chars.find(part, start);
          if (start > chars.size())
            return std::string_view::npos;
          const auto at = std::search(chars.begin() + static_cast<std::ptrdiff_t>(start), chars.end(), part.begin(),
                                      part.end(), folded);
          return at == chars.end() ? std::string_view::npos : static_cast<size_t>(at - chars.begin());
        };
        for (size_t at = next(static_cast<size_t>(from)); at != std::string_view::npos; at = next(at + 1)) {
          const int i = static_cast<int>(at);
          if (!WholeWord || ((i == 0 || delim(i - 1)) && (i + m == n || delim(i + m))))
            return i;
        }
        return -1;
      }
      for (int i = from; i + m <= n; ++i)
        if (matchAt(part, i))
          return i;
      return -1;
    };
    const int i = findPart(first, place);
    if (i < 0)
      return false;
    if (!split)
      return setHit(i, i + static_cast<int>(first.size()));
    // The second part is looked for from the end of the first match; when it does not occur
    // there, it does not occur after any later start either.
    const int k = findPart(second, i + static_cast<int>(first.size()));
    return k >= 0 && setHit(i, k + static_cast<int>(second.size()));
  }
  // Backwards: without a wildcard the match starting nearest at or before the place; with one,
  // the second part from the place back, then the first part back from its start.
  if (!split) {
    for (int i = std::min(place, n - static_cast<int>(first.size())); i >= 0; --i)
      if (matchAt(first, i))
        return setHit(i, i + static_cast<int>(first.size()));
    return false;
  }
  for (int k = std::min(place, n - static_cast<int>(second.size())); k >= 0; --k) {
    if (!matchAt(second, k))
      continue;
    for (int i = k - static_cast<int>(first.size()); i >= 0; --i)
      if (matchAt(first, i))
        return setHit(i, k + static_cast<int>(second.size()));
    return false;
  }
  return false;
}

void TWPTextFinder::TakeHit(const Hit& hit)
{
  FFound = true;
  FOffset = hit.Start;
  FFoundPos = FParStart + hit.Start;
  FFoundLen = hit.Length;
  FFoundAttr = hit.Attr;
  FFoundSkipStyles = SkipStyles;
}

void TWPTextFinder::MoveNext(const AnsiString& text)
{
  FFound = false;
  Backward = false;
  FPattern = text;
  TReadAhead ahead;
  while (FPar) {
    ahead.Step(FPar);
    Hit hit;
    if (SearchPar(FPar, FOffset, true, hit)) {
      TakeHit(hit);
      return;
    }
    FParStart += ParLength(FPar) + 1;
    FPar = FPar->Next;
    FOffset = 0;
  }
}

void TWPTextFinder::MoveBack(const AnsiString& text)
{
  FFound = false;
  Backward = true;
  FPattern = text;
  while (FPar && FOffset >= 0) {
    Hit hit;
    if (SearchPar(FPar, FOffset, false, hit)) {
      TakeHit(hit);
      return;
    }
    if (!FPar->Prev || FPar == FStartPar)
      break;
    FPar = FPar->Prev;
    const int len = ParLength(FPar);
    FParStart -= len + 1;
    FOffset = len;
  }
}

bool TWPTextFinder::Next(const AnsiString& text)
{
  if (!NoAdvance && FPar)
    StepTo(FParStart + FOffset + (FFound ? FFoundLen : 0));
  if (!FPar || text.empty()) {
    FFound = false;
    return false;
  }
  MoveNext(text);
  return FFound;
}

bool TWPTextFinder::Prev(const AnsiString& text)
{
  if (!FPar) {
    // Beyond the end: the search starts from the last paragraph's end.
    ToStart();
    if (!FPar)
      return false;
    while (FPar->Next) {
      FParStart += ParLength(FPar) + 1;
      FPar = FPar->Next;
    }
    FOffset = ParLength(FPar) + 1;
  }
  if (text.empty()) {
    FFound = false;
    return false;
  }
  const int at = FParStart + FOffset - (NoAdvance ? 0 : 1);
  if (at < 0) {
    FFound = false;
    return false;
  }
  if (at == 0)
    ToStart();
  else
    StepTo(at);
  if (!FPar) {
    FFound = false;
    return false;
  }
  MoveBack(text);
  return FFound;
}

std::vector<std::pair<int, int>> TWPTextFinder::FoundRuns() const
{
  std::vector<std::pair<int, int>> runs;
  if (FFoundSkipStyles == 0) {
    runs.emplace_back(FOffset, FFoundLen);
    return runs;
  }
  int pos = 0;
  const int end = FOffset + FFoundLen;
  for (const TLine* l = FPar->FirstLine; l && pos < end; pos += l->Length, l = l->Next) {
    for (int i = std::max(FOffset - pos, 0); i < l->Length && pos + i < end; ++i) {
      if (l->Attrs && (l->Attrs[i].Style.ToBits() & FFoundSkipStyles) != 0)
        continue;
      const int at = pos + i;
      if (!runs.empty() && runs.back().first + runs.back().second == at)
        ++runs.back().second;
      else
        runs.emplace_back(at, 1);
    }
  }
  return runs;
}

AnsiString TWPTextFinder::GetFoundText() const
{
  if (!FFound || !FEngine || !FPar || FFoundLen <= 0)
    return {};
  std::string text;
  for (const auto& [pos, count] : FoundRuns()) {
    std::string buffer(static_cast<size_t>(count) + 1, '\0');
    const int n = FEngine->GetTextAt(FPar, pos, count, buffer.data());
    text.append(buffer, 0, static_cast<size_t>(std::max(n, 0)));
  }
  return text;
}

void TWPTextFinder::SetFoundText(const AnsiString& text)
{
  if (!FFound || !FEngine || !FPar)
    return;
  FEngine->StartUndolevel();
  try {
    ReplaceFound(text);
  } catch (...) {
    FEngine->EndUndolevel();
    throw;
  }
  FEngine->EndUndolevel();
}

void TWPTextFinder::ReplaceFound(const AnsiString& text)
{
  const std::string_view chars(text.c_str());  // the text up to a zero character
  // A hit never crosses a paragraph end: the paragraph's text is all undo needs.
  FEngine->UndoBufferSaveTo(FPar, wpuReplaceParText, wputAny);
  // Only the found characters go: the ones the search passed over inside the hit (hidden text,
  // codes, half of a pair) stay. The runs of found characters after the first are deleted from
  // the last on, so that the positions before them hold; the replacement takes the first run's
  // place.
  std::vector<std::pair<int, int>> runs = FoundRuns();
  if (runs.empty())
    runs.emplace_back(FOffset, FFoundLen);
  for (size_t r = runs.size() - 1; r > 0; --r)
    ReplaceRun(runs[r].first, runs[r].second, {});
  ReplaceRun(runs.front().first, runs.front().second, chars);
  // The new characters took the found text's attribute with its measured widths: they are measured
  // for themselves, or the layout would place them by the old ones.
  FEngine->InitializePar(FPar);
  FFoundLen = static_cast<int>(chars.size());
  FLastReplacement = AnsiString(chars);
}

void TWPTextFinder::ReplaceRun(int pos, int count, std::string_view chars)
{
  if (ReplaceInLine(pos, count, chars))
    return;
  FEngine->DeleteTextAt(FPar, pos, count);
  if (!chars.empty())
    FEngine->InsertTextAt(FPar, pos, std::string(chars).c_str(), &FFoundAttr);
}

bool TWPTextFinder::ReplaceInLine(int pos, int count, std::string_view chars)
{
  TLine* line = FPar->FirstLine;
  while (line && pos >= line->Length && line->Next) {
    pos -= line->Length;
    line = line->Next;
  }
  const int length = static_cast<int>(chars.size());
  if (!line || pos + count > line->Length || line->Length - count + length >= WPMaxLineChars)
    return false;
  const int growth = length - count;
  // The line is cut (returning 0) when nothing follows the run and nothing replaces it; it stays
  // as it was when it cannot grow.
  const bool cut = length == 0 && pos + count == line->Length;
  const char* text = chars.empty() ? "" : chars.data();  // a nil text would be taken as none
  if (FEngine->SetBufferAt(FPar, line, pos, count, text, length, &FFoundAttr) != growth && !cut)
    return false;
  // Places behind the run keep their characters; places inside it go to the replacement's end.
  FEngine->ForEachKeptPlace([&](TParagraph*&, TLine*& l, int& p) {
    if (l != line)
      return;
    if (p > pos + count)
      p += growth;
    else if (p > pos)
      p = pos + length;
  });
  return true;
}

void TWPTextFinder::SetFoundAttr(const TAttr& attr)
{
  if (FFound && FEngine && FPar)
    for (const auto& [pos, count] : FoundRuns())
      FEngine->ChangeAttrAt(FPar, pos, count, &attr);
  FFoundAttr = attr;
}

int TWPTextFinder::ReplaceAll(const AnsiString& text, const AnsiString& replacement)
{
  ReplaceCount = 0;
  if (!NoAdvance && FPar)
    StepTo(FParStart + FOffset + (FFound ? FFoundLen : 0));
  if (!FPar || text.empty() || !FEngine)
    return 0;
  FEngine->StartUndolevel();
  FEngine->BeginBulkEdit();
  try {
    for (;;) {
      MoveNext(text);
      if (!FFound)
        break;
      ReplaceFound(replacement);
      FOffset += FFoundLen;  // the search goes on after the replacement
      ++ReplaceCount;
      if (ReplaceCount % EscapeCheckInterval == 0 && EscapePressed())
        break;
    }
  } catch (...) {
    FEngine->EndBulkEdit();
    FEngine->EndUndolevel();
    throw;
  }
  FEngine->EndBulkEdit();
  FEngine->EndUndolevel();
  return ReplaceCount;
}

}  // namespace ampwise
