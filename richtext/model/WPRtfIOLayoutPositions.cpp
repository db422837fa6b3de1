// Positions and pages of TWPRTFTextIo: flat positions, line and paragraph numbers, page starts.
#include <algorithm>
#include <climits>

#include "richtext/model/WPRtfIO.h"

namespace ampwise {

// Steps par and line to the following line, passing over paragraphs that have no lines. At the end
// of the text it returns false and leaves both as they were, so the callers' loops finish with
// line still on the last line. line must not be null.
bool NextTextLine(TParagraph*& par, TLine*& line)
{
  if (line->Next) {
    line = line->Next;
    return true;
  }
  for (TParagraph* next = par->Next; next; next = next->Next)
    if (next->FirstLine) {
      par = next;
      line = next->FirstLine;
      return true;
    }
  return false;
}

// A page starts at a line marked listAutoNewPage, or at the first line of a visible paragraph with
// paprNewPage. A table paragraph that also has paprIsRightPar is ruled out first, whatever its
// lines say. The first line of the text gets no special treatment here; callers that need it
// exclude it themselves.
bool StartsPage(const TParagraph* par, const TLine* line)
{
  if (par->Prop.Contains(paprIsTable) && par->Prop.Contains(paprIsRightPar))
    return false;
  return line->State.Contains(listAutoNewPage) ||
         (line == par->FirstLine && par->Prop.Contains(paprNewPage) && !WPParIsHidden(par));
}

// Hands every stored place to the visitor by reference, so that code about to free a line or
// paragraph can redirect them all. The saved body place and the swapped-in property's places are
// visited only while they are set.
void TWPRTFText::ForEachKeptPlace(const std::function<void(TParagraph*& par, TLine*& line, int& pos)>& visit)
{
  visit(CPPar, CPLine, CPPosition);
  visit(BlockStartPar, BlockStartLine, BlockStartPos);
  visit(BlockEndPar, BlockEndLine, BlockEndPos);
  if (FSavedBodyPar)
    visit(FSavedBodyPar, FSavedBodyLine, FSavedBodyPos);
  if (FSwappedIn) {
    TWPSpecialTextProperty::TSaved& saved = FSwappedIn->FSaved;
    visit(saved.CPPar, saved.CPLine, saved.CPPosition);
    visit(saved.BlockStartPar, saved.BlockStartLine, saved.BlockStartPos);
    visit(saved.BlockEndPar, saved.BlockEndLine, saved.BlockEndPos);
  }
}

// Gives the paragraph's place in the chain, or -1 when it is null, not in the chain, or the
// indexes are not in order. It refreshes FPositions first, so a call with null serves just to
// bring the cache up to date.
int TWPRTFTextIo::PositionPlace(const TParagraph* par)
{
  TPositionCache& c = FPositions;
  TParagraph* first = FirstPar();
  // Index is only a hint: the entry found there must be the same pointer, so an outdated index
  // gives -1 instead of another paragraph's numbers.
  auto placeOf = [&c](const TParagraph* p) {
    const int i = p ? p->Index : -1;
    return i >= 0 && static_cast<size_t>(i) < c.Pars.size() && c.Pars[static_cast<size_t>(i)] == p ? i : -1;
  };
  auto lengthOf = [](const TParagraph* p) {
    int n = 0;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      n += l->Length;
    return n;
  };
  bool current = c.Valid && c.First == first && c.ChainStamp == ParChainStamp && c.TextStamp == TextChangeStamp;
  // An edit at the cursor that has not been laid out yet.
  if (current && CPPar) {
    const int at = placeOf(CPPar);
    // Only the cursor's paragraph is measured again, which finds a changed length without a walk
    // through the whole text.
    current = at >= 0 && c.Length[static_cast<size_t>(at)] == lengthOf(CPPar);
  }
  if (!current) {
    c.Valid = false;
    c.Pars.clear();
    c.Flat.clear();
    c.Lines.clear();
    c.Length.clear();
    int64_t flat = 0;
    int lines = 0;
    // Found by their own indexes only while these are the chain places.
    bool indexed = true;
    for (TParagraph* p = first; p; p = p->Next) {
      // The cache is usable only if each Index equals the paragraph's place in this walk. The
      // first mismatch ends the build, Valid stays false, and callers fall back to walking the
      // chain.
      indexed = p->Index == static_cast<int>(c.Pars.size());
      if (!indexed)
        break;
      int length = 0, count = 0;
      for (const TLine* l = p->FirstLine; l; l = l->Next) {
        length += l->Length;
        ++count;
      }
      c.Pars.push_back(p);
      c.Flat.push_back(flat);
      c.Lines.push_back(lines);
      c.Length.push_back(length);
      // Each paragraph end takes one flat position. Paragraphs of 5, 0 and 3 characters therefore
      // start at 0, 6 and 7.
      flat += length + 1;
      lines += count;
    }
    c.First = first;
    c.ChainStamp = ParChainStamp;
    c.TextStamp = TextChangeStamp;
    c.Valid = indexed;
    if (!c.Valid)
      return -1;
  }
  return placeOf(par);
}

// Finds the line holding a flat position, with pos inside it and lineFlat as the line's own start.
// Where two lines of a paragraph meet, nextLineAtEnd decides: with lines of 10 and 5 characters,
// flat 10 is the end of the first line, or position 0 of the second if it is set. Beyond the text
// it returns false with the end of the last line.
bool TWPRTFTextIo::LineAtFlat(int64_t flat, bool nextLineAtEnd, TParagraph*& par, TLine*& line, int& pos,
                              int64_t& lineFlat)
{
  par = nullptr;
  line = nullptr;
  pos = 0;
  lineFlat = 0;
  if (!FirstPar())
    return false;
  // Flat starts with 0, so a value of at least 0 always has an entry at or before it and the
  // search below cannot step in front of the first one.
  flat = std::max<int64_t>(flat, 0);
  PositionPlace(nullptr);
  const TPositionCache& c = FPositions;
  // The last paragraph starting at or before the place (one without lines is left to the walk).
  const size_t i = c.Valid && !c.Pars.empty()
                       ? static_cast<size_t>(std::upper_bound(c.Flat.begin(), c.Flat.end(), flat) - c.Flat.begin()) - 1
                       : 0;
  if (c.Valid && !c.Pars.empty() && c.Pars[i]->FirstLine) {
    par = c.Pars[i];
    int64_t count = c.Flat[i];
    for (TLine* l = par->FirstLine; l; l = l->Next) {
      const int64_t end = count + l->Length;
      if (end >= flat && !(nextLineAtEnd && end == flat && l->Next)) {
        line = l;
        pos = static_cast<int>(flat - count);
        lineFlat = count;
        return true;
      }
      count = end;
      line = l;
      // Keeps the start of the line just passed, so that lineFlat still belongs to line when the
      // loop runs out.
      lineFlat = count - l->Length;
    }
    // Past the last paragraph's end.
    if (line)
      pos = line->Length;
    return false;
  }
  int64_t count = 0;
  for (TParagraph* p = FirstPar(); p; p = p->Next) {
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      const int64_t end = count + l->Length;
      // Set before the test so that they name the last line when nothing matches.
      par = p;
      line = l;
      lineFlat = count;
      if (end >= flat && !(nextLineAtEnd && end == flat && l->Next)) {
        pos = static_cast<int>(flat - count);
        return true;
      }
      count = end;
    }
    ++count;
  }
  if (line)
    pos = line->Length;
  return false;
}

// Turns a place into a flat position, a line number, a paragraph number and an offset in the
// paragraph, all counted from 0. If l is not a line of p, the whole paragraph is counted, and pos
// is added to flat but not to posInPar.
void TWPRTFTextIo::InternGetPosition(int& flat, int& lineNr, int& parNr, int& posInPar, TParagraph* p, TLine* l,
                                     int pos)
{
  flat = lineNr = parNr = posInPar = 0;
  if (const int place = p ? PositionPlace(p) : -1; place >= 0) {
    int64_t at = FPositions.Flat[static_cast<size_t>(place)];
    int lines = FPositions.Lines[static_cast<size_t>(place)];
    int inPar = 0;
    bool found = false;
    for (const TLine* line = p->FirstLine; line; line = line->Next) {
      if (line == l) {
        found = true;
        break;
      }
      inPar += line->Length;
      ++lines;
    }
    // The sum is formed in 64 bits and then limited to the range of int, so a huge text gives the
    // largest int rather than a wrapped number.
    flat = static_cast<int>(std::clamp<int64_t>(at + inPar + pos, INT_MIN, INT_MAX));
    lineNr = lines;
    parNr = place;
    posInPar = found ? inPar + pos : inPar;
    return;
  }
  TParagraph* par = FirstPar();
  for (; par && par != p; par = par->Next) {
    for (const TLine* line = par->FirstLine; line; line = line->Next) {
      flat += line->Length;
      ++lineNr;
    }
    ++flat;
    ++parNr;
  }
  // The paragraph is null or not in the chain; the results then hold the totals of the whole text.
  if (!par)
    return;
  bool found = false;
  for (const TLine* line = par->FirstLine; line; line = line->Next) {
    if (line == l) {
      found = true;
      break;
    }
    flat += line->Length;
    posInPar += line->Length;
    ++lineNr;
  }
  flat += pos;
  if (found)
    posInPar += pos;
}

int TWPRTFTextIo::GetCpPosition()
{
  int flat, line, par, posInPar;
  InternGetPosition(flat, line, par, posInPar, CPPar, CPLine, CPPosition);
  return flat;
}

void TWPRTFTextIo::GetPosition(int& flat, int& line, int& par, int& posInPar)
{
  InternGetPosition(flat, line, par, posInPar, CPPar, CPLine, CPPosition);
}

// The first nonzero argument decides: flat, then lineNr, and otherwise parNr with posInPar. All
// zeros mean the start of the text. On failure p and l are left alone, which is why SetPosition
// looks for the end of the text itself.
bool TWPRTFTextIo::InternSetPosition(int flat, int lineNr, int parNr, int posInPar, TParagraph*& p, TLine*& l,
                                     int& pos)
{
  TParagraph* par = FirstPar();
  TLine* line = par ? par->FirstLine : nullptr;
  if (!par || !line) {
    pos = 0;
    return false;
  }
  if (flat != 0) {
    int64_t lineFlat = 0;
    int at = 0;
    if (LineAtFlat(flat, false, par, line, at, lineFlat)) {
      p = par;
      l = line;
      // A flat position that falls on a paragraph without lines is found at the next paragraph's
      // first line with a negative offset, which becomes 0 here.
      pos = std::max(0, at);
      return true;
    }
    pos = line ? line->Length : 0;
    return false;
  }
  if (lineNr != 0) {
    int n = 0;
    do {
      if (n == lineNr) {
        p = par;
        l = line;
        pos = 0;
        return true;
      }
      ++n;
    } while (NextTextLine(par, line));
    pos = line->Length;
    return false;
  }
  for (int n = 0; n < parNr; ++n) {
    if (!par->Next) {
      // No such paragraph: the end of the last line walked.
      line = par->FirstLine;
      while (line->Next)
        line = line->Next;
      pos = line->Length;
      return false;
    }
    par = par->Next;
  }
  int offset = std::max(0, posInPar);
  for (line = par->FirstLine; line; line = line->Next) {
    // An offset equal to a line's length belongs to the next line, except on the last one. With
    // lines of 10 and 5 characters, 10 gives the second line at 0, while 20 leaves 10 there and is
    // limited to 5.
    if (offset < line->Length || !line->Next) {
      p = par;
      l = line;
      pos = std::clamp(offset, 0, static_cast<int>(line->Length));
      return true;
    }
    offset -= line->Length;
  }
  return false;
}

// Works on copies of the cursor, so a search that fails halfway cannot leave it half moved.
void TWPRTFTextIo::SetPosition(int flat, int line, int par, int posInPar)
{
  TParagraph* p = CPPar;
  TLine* l = CPLine;
  int pos = CPPosition;
  if (InternSetPosition(flat, line, par, posInPar, p, l, pos)) {
    CPPar = p;
    CPLine = l;
    CPPosition = pos;
    return;
  }
  // A place that does not exist: the cursor goes to the end of the last line of the text.
  TParagraph* last = FirstPar();
  while (last && last->Next)
    last = last->Next;
  if (!last || !last->FirstLine)
    return;
  TLine* lastLine = last->FirstLine;
  while (lastLine->Next)
    lastLine = lastLine->Next;
  CPPar = last;
  CPLine = lastLine;
  CPPosition = lastLine->Length;
}

// Finds the start of page n, counted from 0, and returns how many lines precede it. The first line
// of the text is page 0 without counting as a page start. If there is no such page, p is the last
// paragraph, l is null, and flat and the result cover all lines walked.
int TWPRTFTextIo::GetPageStart(int n, TParagraph*& p, TLine*& l, int& flat)
{
  TParagraph* par = FirstPar();
  TLine* line = par ? par->FirstLine : nullptr;
  flat = 0;
  p = par;
  l = line;
  int passed = 0;
  if (!line)
    return 0;
  int starts = 0;
  do {
    if (par != FirstPar() || line != par->FirstLine)
      if (StartsPage(par, line))
        ++starts;
    if (starts == n) {
      p = par;
      l = line;
      return passed;
    }
    // A paragraph's last line adds one for the paragraph end, as in the flat positions.
    flat += line->Length + (line->Next ? 0 : 1);
    ++passed;
  } while (NextTextLine(par, line));
  p = par;
  l = nullptr;
  return passed;
}

int TWPRTFTextIo::GetPageLength(TParagraph* p, TLine* l)
{
  if (!p || !l)
    return 0;
  int count = 0;
  TParagraph* par = p;
  TLine* line = l;
  do {
    // The given line may itself start a page, so only later lines can end the count.
    if (line != l && StartsPage(par, line))
      break;
    count += line->Length + (line->Next ? 0 : 1);
  } while (NextTextLine(par, line));
  return count;
}

int TWPRTFTextIo::GetPageNumber()
{
  int count = 0;
  TParagraph* par = FirstPar();
  TLine* line = par ? par->FirstLine : nullptr;
  if (!line)
    return 0;
  do {
    // Tested before the comparison with the cursor's line, so a cursor on the first line of a page
    // is already counted on that page.
    if ((par != FirstPar() || line != par->FirstLine) && StartsPage(par, line))
      ++count;
    if (line == CPLine)
      break;
  } while (NextTextLine(par, line));
  return count;
}

// Counts the lines back from the cursor to the nearest page start or the start of the text, so the
// first line of a page is 0. Without a cursor the result is -1.
int TWPRTFTextIo::GetLineNumber()
{
  if (!CPPar || !CPLine)
    return -1;
  int count = 0;
  TParagraph* par = CPPar;
  TLine* line = CPLine;
  while (true) {
    if (StartsPage(par, line) || (!line->Prev && !par->Prev))
      return count;
    if (line->Prev) {
      line = line->Prev;
    } else {
      par = par->Prev;
      line = par->FirstLine;
      while (line->Next)
        line = line->Next;
    }
    ++count;
  }
}

// The two ends are not compared, so a range whose ends coincide also counts as selected.
bool TWPRTFTextIo::Selected()
{
  return (BlockStartPar && BlockEndPar) || SelectedObject || SelectedTextObj;
}

}  // namespace ampwise
