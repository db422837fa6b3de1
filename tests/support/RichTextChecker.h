// Consistency checker of a rich-text document in memory: returns its violations as text (empty when
// the document is sound). Tests assert on the text; fuzz targets abort on it.
#pragma once

#include <string>
#include <unordered_set>

#include "richtext/model/WPRtfTxt.h"

namespace ampwise::testing_support {

// Walks the paragraph chain and each paragraph's lines, checking links, indexes, buffers and
// attributes, then tests the cursor and the selection ends against the paragraphs the walk
// collected. Violations are gathered one per line, so a single call can report several. A missing
// first paragraph ends the check at once, and a circle ends the walk of its chain.
struct TRichTextCheckOptions {
  // Paragraph indexes count from 0 in chain order (operations that promise it keep it).
  bool ConsecutiveIndexes = true;
};

inline std::string CheckRichText(const TWPRTFText& text, TRichTextCheckOptions options = {})
{
  std::string problems;
  auto fail = [&problems](const std::string& what) { problems += what + "\n"; };
  const TParagraph* first = text.FirstPar();
  if (!first) {
    fail("no paragraph");
    return problems;
  }
  if (first->Prev)
    fail("first paragraph has a previous one");
  const bool rich = text.MemoryFormat() == fmRichText;
  // Detects circles during the walk and afterwards tells whether a cursor or selection paragraph
  // belongs to the document, by pointer alone.
  std::unordered_set<const TParagraph*> pars;
  // Kept across paragraphs, so a line reachable from two of them is reported too.
  std::unordered_set<const TLine*> lines;
  int index = 0;
  for (const TParagraph* p = first; p; p = p->Next, ++index) {
    const std::string where = "paragraph " + std::to_string(index);
    if (!pars.insert(p).second) {
      fail(where + ": the chain runs in a circle");
      // Without leaving here the loop would follow the circle forever.
      break;
    }
    if (p->Next && p->Next->Prev != p)
      fail(where + ": next paragraph does not link back");
    if (options.ConsecutiveIndexes && p->Index != index)
      fail(where + ": index " + std::to_string(p->Index));
    if (!p->FirstLine)
      fail(where + ": no line");
    else if (p->FirstLine->Prev)
      fail(where + ": first line has a previous one");
    int lineNr = 0;
    for (const TLine* l = p->FirstLine; l; l = l->Next, ++lineNr) {
      const std::string at = where + " line " + std::to_string(lineNr);
      if (!lines.insert(l).second) {
        fail(at + ": lines run in a circle or are shared");
        break;
      }
      if (l->Next && l->Next->Prev != l)
        fail(at + ": next line does not link back");
      if (!l->Chars)
        fail(at + ": no character buffer");
      // Length must stay below Capacity to leave room for the closing zero: 5 characters need a
      // capacity of at least 6. The zero is read only once this holds, so the read stays within
      // the stated capacity.
      if (l->Length >= l->Capacity)
        fail(at + ": length " + std::to_string(l->Length) + " not below capacity " + std::to_string(l->Capacity));
      else if (l->Chars && l->Chars[l->Length] != 0)
        fail(at + ": no zero at the length");
      // Attributes must be present in rich format and absent in plain format; either mismatch is
      // reported.
      if (rich != (l->Attrs != nullptr))
        fail(at + (rich ? ": no attributes in rich format" : ": attributes in plain format"));
    }
  }
  auto lineOf = [](const TParagraph* p, const TLine* line) {
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      if (l == line)
        return true;
    return false;
  };
  // Each test relies on the ones before it: the paragraph is followed only if it is in the chain,
  // and the line's length is read only if the line is in that paragraph. A position equal to the
  // length is valid, after the last character.
  if (!text.CPPar || !pars.count(text.CPPar))
    fail("cursor paragraph outside the chain");
  else if (!text.CPLine || !lineOf(text.CPPar, text.CPLine))
    fail("cursor line outside its paragraph");
  else if (text.CPPosition < 0 || text.CPPosition > text.CPLine->Length)
    fail("cursor position " + std::to_string(text.CPPosition) + " beyond the line");
  // Unlike the cursor, an end may be unset: a null paragraph passes, and without a line the
  // position is not checked.
  auto checkEnd = [&](const char* name, const TParagraph* p, const TLine* l, int pos) {
    if (!p)
      return;
    if (!pars.count(p))
      fail(std::string(name) + " paragraph outside the chain");
    else if (l && !lineOf(p, l))
      fail(std::string(name) + " line outside its paragraph");
    else if (l && (pos < 0 || pos > l->Length))
      fail(std::string(name) + " position beyond the line");
  };
  checkEnd("selection start", text.BlockStartPar, text.BlockStartLine, text.BlockStartPos);
  checkEnd("selection end", text.BlockEndPar, text.BlockEndLine, text.BlockEndPos);
  return problems;
}

}  // namespace ampwise::testing_support
