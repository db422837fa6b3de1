// Text positions of the print unit.
#include "richtext/editor/WPPrintPos.h"

namespace ampwise {

namespace {

// Readings outside a line hand out the address of this one object, so a value written through such
// a pointer shows up in later outside readings until a read inside a line overwrites it.
TAttr ScratchAttr;

TLine* LastLineOf(TParagraph* par)
{
  TLine* line = par->FirstLine;
  while (line && line->Next)
    line = line->Next;
  return line;
}

}  // namespace

bool WPIncPos(TParagraph*& par, TLine*& line, int& pos)
{
  if (!par || !line)
    return false;
  if (pos < 0)
    pos = 0;
  // With Length 3, positions 0 and 1 advance here. Position 2 fails 3 < 3 and goes on to the next
  // line or, in the last line, to position 3.
  if (pos + 1 < line->Length) {
    ++pos;
    return true;
  }
  if (line->Next) {
    line = line->Next;
    pos = 0;
    return true;
  }
  if (pos < line->Length) {
    pos = line->Length;  // the paragraph end
    return true;
  }
  TParagraph* next = par->Next;
  if (!next || !next->FirstLine)
    return false;
  par = next;
  line = next->FirstLine;
  pos = 0;
  return true;
}

bool WPDecPos(TParagraph*& par, TLine*& line, int& pos)
{
  if (!par || !line)
    return false;
  if (pos > line->Length)
    pos = line->Length;
  if (pos > 0) {
    --pos;
    return true;
  }
  if (line->Prev) {
    line = line->Prev;
    // Position Length is skipped in a line that has a successor, because the successor's position
    // 0 already stands for that place.
    pos = line->Length > 0 ? line->Length - 1 : 0;
    return true;
  }
  TParagraph* prev = par->Prev;
  TLine* last = prev ? LastLineOf(prev) : nullptr;
  if (!last)
    return false;
  par = prev;
  line = last;
  pos = last->Length;
  return true;
}

char WPGetChar(const TLine* line, int pos)
{
  if (!line || pos < 0 || pos >= line->Length)
    return 13;
  return line->Chars[pos];
}

TAttr* WPGetAttr(const TLine* line, int pos)
{
  if (!line || !line->Attrs || pos < 0 || pos >= line->Length)
    return &ScratchAttr;
  ScratchAttr = line->Attrs[pos];
  return &line->Attrs[pos];
}

int WPStrLCatAttr(char* dest, const char* src, TAttr* destAttrs, const TAttr& attr, int max)
{
  if (!dest || !destAttrs || max < 0)
    return 0;
  int length = 0;
  // The scan stops at max, so a dest without a terminator in its first max characters is cut
  // there.
  while (length < max && dest[length] != 0)
    ++length;
  if (src)
    for (; length < max && *src != 0; ++src, ++length) {
      dest[length] = *src;
      destAttrs[length] = attr;
    }
  dest[length] = 0;
  destAttrs[length] = attr;
  return length;
}

}  // namespace ampwise
