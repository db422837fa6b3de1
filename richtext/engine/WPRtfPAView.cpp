// The view half of TWPRTFTextPaint: selecting by flat positions.
#include <algorithm>
#include <climits>

#include "richtext/engine/WPRtfPA.h"

namespace ampwise {

void TWPRTFTextPaint::SetSelPosLen(int position, int length)
{
  int64_t from = std::max(0, position);
  int64_t to = from + static_cast<int64_t>(length);
  if (from > to)
    std::swap(from, to);
  from = std::clamp<int64_t>(from, 0, INT_MAX);
  to = std::clamp<int64_t>(to, 0, INT_MAX);
  // A place for a flat position; one past the end is the end of the last line.
  auto place = [this](int flat, TParagraph*& par, TLine*& line, int& pos) {
    par = nullptr;
    line = nullptr;
    pos = 0;
    if (flat == 0 || !InternSetPosition(flat, 0, 0, 0, par, line, pos) || !par) {
      par = flat == 0 ? FirstPar() : par;
      if (!par) {
        par = FirstPar();
        while (par && par->Next)
          par = par->Next;
        line = par ? Get_LastLine(par) : nullptr;
        pos = line ? line->Length : 0;
      } else if (!line) {
        line = par->FirstLine;
        pos = 0;
      }
    }
  };
  if (from == to) {
    BlockStartPar = BlockEndPar = nullptr;
    BlockStartLine = BlockEndLine = nullptr;
    BlockStartPos = BlockEndPos = 0;
    TParagraph* par;
    TLine* line;
    int pos;
    place(static_cast<int>(from), par, line, pos);
    if (par && line) {
      CPPar = par;
      CPLine = line;
      CPPosition = pos;
    }
    return;
  }
  place(static_cast<int>(from), BlockStartPar, BlockStartLine, BlockStartPos);
  place(static_cast<int>(to), BlockEndPar, BlockEndLine, BlockEndPos);
  CPPar = BlockEndPar;
  CPLine = BlockEndLine;
  CPPosition = BlockEndPos;
}

}  // namespace ampwise
