// The layout half of TWPRTFTextIo: indents, borders and tab positions, line heights, pagination.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/core/SysUtils.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

namespace {

constexpr int MaxUInt16 = 65535;

int Resolution(int value)
{
  return value > 0 ? value : 96;
}

bool IsTablePar(const TParagraph* par)
{
  return par->Prop.Contains(paprIsTable);
}

// The last line of a paragraph; nil for no paragraph (the walk back may reach the text's start).
TLine* LastLine(TParagraph* par)
{
  if (!par)
    return nullptr;
  TLine* line = par->FirstLine;
  while (line && line->Next)
    line = line->Next;
  return line;
}

// Asks for the next paragraph's record and first line while the walk works on this one: the chain
// lies scattered over the heap, and a walk over it mostly waits for memory.
inline void PrefetchNext(const TParagraph* par)
{
  if (const TParagraph* next = par->Next) {
    __builtin_prefetch(next->Next);
    __builtin_prefetch(next->FirstLine);
  }
}

// The border lines that decide whether two paragraphs form one frame (BlFinish ignored).
TBorderType FrameLines(const TParagraph* par)
{
  TBorderType lines = par->Border.Lines;
  lines.Exclude(BlFinish);
  return lines;
}

bool HasTopBorder(const TParagraph* par)
{
  return par->Border.Lines.Contains(BlTop) || par->Border.Lines.Contains(BLBox);
}

bool HasBottomBorder(const TParagraph* par)
{
  return par->Border.Lines.Contains(BLBottom) || par->Border.Lines.Contains(BLBox);
}

// Whether the row below a cell's row draws a top line: the line between two rows belongs to the
// row below, and the text above it keeps the cell's border spacing from it as from a bottom line.
bool RowBelowHasTopLine(const TParagraph* cell)
{
  while (cell->Prop.Contains(paprIsLeftPar) && cell->Next && cell->Next->Prop.Contains(paprIsRightPar))
    cell = cell->Next;
  const TParagraph* below = cell->Next;
  return below && IsTablePar(below) && below->Border.Lines.Contains(BlEnabled) && HasTopBorder(below);
}

bool VerticallyAligned(const TParagraph* par)
{
  return par->Prop.Contains(paprVertAlCenter) || par->Prop.Contains(paprVertAlBottom);
}

// The bottom of a paragraph's last line; for a table cell the bottom of its row's tallest cell (a
// cell's fill is kept in 16-bit twips, so a short cell beside a very tall one may end above the
// row's bottom). 0 for no paragraph.
int BottomOf(TParagraph* par)
{
  if (!par)
    return 0;
  if (!IsTablePar(par)) {
    const TLine* last = LastLine(par);
    return last ? last->Top + last->Height : 0;
  }
  TParagraph* cell = par;
  while (cell->Prev && cell->Prop.Contains(paprIsRightPar) && cell->Prev->Prop.Contains(paprIsLeftPar))
    cell = cell->Prev;
  int bottom = 0;
  for (;; cell = cell->Next) {
    if (const TLine* last = LastLine(cell))
      bottom = std::max(bottom, last->Top + last->Height);
    if (!cell->Prop.Contains(paprIsLeftPar) || !cell->Next)
      break;
  }
  return bottom;
}

// Sum of the line heights of a special text's chain; a row of cells counts once.
int ChainHeight(const TParagraph* par)
{
  int height = 0;
  for (; par; par = par->Next) {
    if (IsTablePar(par) && par->Prop.Contains(paprIsLeftPar))
      continue;
    for (const TLine* line = par->FirstLine; line; line = line->Next)
      height += line->Height;
  }
  return height;
}

}  // namespace

int TWPRTFTextIo::LayoutX(int twips) const
{
  return MulDiv(twips, Resolution(Header().LayoutResX), 1440);
}

int TWPRTFTextIo::LayoutY(int twips) const
{
  return MulDiv(twips, Resolution(Header().LayoutResY), 1440);
}

// ---------------------------------------------------------------------------------------------
// Indents and area edges.

int TWPRTFTextIo::GetLeftIndent(TParagraph* par, TLine* line)
{
  if (!par || PaintMode.Contains(prIgnoreParagraphFormat))
    return 0;
  int twips = par->IndentLeft;
  if (line && line == par->FirstLine && !par->Prop.Contains(paprHasDescription))
    twips += par->IndentFirst;
  return LayoutX(twips);
}

int TWPRTFTextIo::GetMinLeftIndent(TParagraph* par)
{
  if (!par)
    return 0;
  int twips = par->IndentLeft;
  if (par->IndentFirst < 0 && !par->Prop.Contains(paprHasDescription))
    twips += par->IndentFirst;
  return LayoutX(twips);
}

int TWPRTFTextIo::GetRightIndent(TParagraph* par)
{
  if (!par || PaintMode.Contains(prIgnoreParagraphFormat))
    return 0;
  if (par->IndentRight < 0)
    par->IndentRight = 0;
  return LayoutX(par->IndentRight);
}

int TWPRTFTextIo::ParBorderLeft(TParagraph* par, bool withoutBorderSpace)
{
  if (PaintMode.Contains(prIgnoreParagraphFormat) || !par) {
    BorderSpace = 0;
    return 0;
  }
  const int border = ScreenToTwip(XBorder);
  int left;
  if (IsTablePar(par) && par->Cell) {
    int insetLeft = 0, insetRight = 0;
    TableList.GetLeftRight(static_cast<int>(par->Cell->TableNr), insetLeft, insetRight);
    const int64_t w = static_cast<int64_t>(TextWidthTwips) - insetLeft - insetRight;
    const int twips = static_cast<int>(std::clamp<int64_t>(w * par->Cell->Start / 255 + insetLeft, INT_MIN / 4, INT_MAX / 4));
    left = border + LayoutX(twips);
    if (!PaintMode.Contains(prOnlyPaintLine))
      left += ScreenToTwip(LeftPageArea);
    left = std::max(left, 0);
  } else {
    left = border + ScreenToTwip(LeftPageArea);
  }
  BorderSpace = (par->Border.Lines.Contains(BlEnabled) || IsTablePar(par)) ? LayoutX(par->Border.Spacing * 20) : 0;
  if (!withoutBorderSpace)
    left += BorderSpace + CellPaddingRoom(par, false);
  return left;
}

int TWPRTFTextIo::ParBorderRight(TParagraph* par, bool withoutBorderSpace)
{
  if (PaintMode.Contains(prIgnoreParagraphFormat) || !par) {
    BorderSpace = 0;
    return INT_MAX;
  }
  const int border = ScreenToTwip(XBorder);
  int right;
  if (IsTablePar(par) && par->Cell) {
    int insetLeft = 0, insetRight = 0;
    TableList.GetLeftRight(static_cast<int>(par->Cell->TableNr), insetLeft, insetRight);
    const int64_t w = static_cast<int64_t>(TextWidthTwips) - insetLeft - insetRight;
    const int64_t share = static_cast<int64_t>(par->Cell->Start) + par->Cell->Width;
    const int twips = static_cast<int>(std::clamp<int64_t>(w * share / 255 + insetLeft, INT_MIN / 4, INT_MAX / 4));
    right = border + LayoutX(twips);
    if (!PaintMode.Contains(prOnlyPaintLine))
      right += ScreenToTwip(LeftPageArea);
    right = std::max(right, 0);
    if (!withoutBorderSpace)
      right -= LayoutX(CellInnerMargin);
  } else {
    right = border + ScreenToTwip(LeftPageArea) + TextWidthLayout;
  }
  BorderSpace = (par->Border.Lines.Contains(BlEnabled) || IsTablePar(par)) ? LayoutX(par->Border.Spacing * 20) : 0;
  if (!withoutBorderSpace)
    right += BorderSpace - CellPaddingRoom(par, true);
  return right;
}

int TWPRTFTextIo::CellPaddingRoom(TParagraph* par, bool right)
{
  if (!par || !par->Cell || !IsTablePar(par) || PaintMode.Contains(prIgnoreParagraphFormat))
    return 0;
  const int padding = right ? par->Cell->PaddingRight : par->Cell->PaddingLeft;
  if (padding < 0)
    return 0;
  // The border line's width on that side as the painter draws it: at least one device pixel, three
  // widths for a double line.
  int line = 0;
  const TBorderType& b = par->Border.Lines;
  if (b.Contains(BlEnabled) && (b.Contains(BLBox) || b.Contains(right ? BlRight : BlLeft))) {
    line = std::max(b.Contains(BLHair) ? 0 : LayoutX(par->Border.Width ? par->Border.Width : 15), ScreenToTwip(1));
    if (b.Contains(BLDouble))
      line *= 3;
  }
  const int space = LayoutX(par->Border.Spacing * 20);
  // What the text keeps without padding: the border space, and on the right the inner margin too.
  const int kept = right ? space + LayoutX(CellInnerMargin) : space;
  return std::max(0, line + LayoutX(padding) - kept);
}

// ---------------------------------------------------------------------------------------------
// Floating pictures.

bool TWPRTFTextIo::BorderPicExtra(TParagraph* par, int y, int& rightLimit, int& leftRoom, int height)
{
  leftRoom = 0;
  if (!par || MemoryFormat() != fmRichText)
    return false;
  bool any = false;
  int walked = 0;
  const int limit = PictureReach();
  for (TParagraph* p = par; p; p = p->Prev) {
    if (p != par) {
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        walked += l->Height + l->LayoutValues[0] + l->LayoutValues[1];
      if (walked > limit)
        break;
    }
    if (!p->Prop.Contains(paprHasGraphics) || !p->FirstLine || !p->FirstLine->Attrs)
      continue;
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      for (int i = 0; i < l->Length; ++i) {
        TAttr& attr = l->Attrs[i];
        if (!attr.Style.Contains(afsIsObject) || (l->Chars[i] < 1 || l->Chars[i] > 3))
          continue;
        TTextObj* ref = ObjReferenceList.GetItemReference(static_cast<int>(attr.Reference));
        if (!ref) {
          attr.Style.Exclude(afsIsObject);
          continue;
        }
        if (ref->Typ != wpotPar || !ref->Obj)
          continue;
        const TTextObjWrap wrap = static_cast<TTextObjWrap>(ref->Mode);
        if (wrap == wpwrNone)
          continue;
        // An object whose examination raises keeps its character and takes no room this time:
        // dropping its object flag would leave a stray character 1 in the text, saved as such.
        try {
          const int objectWidth = ref->Width > 0 ? ref->Width : ref->Obj->ContentsWidth();
          const int objectHeight = ref->Height > 0 ? ref->Height : ref->Obj->ContentsHeight();
          any = true;
          const int bandTop = p->FirstLine->Top + LayoutY(ref->PositionY);
          const int bandHeight = LayoutY(objectHeight);
          if (bandTop >= y + height || bandTop + bandHeight <= y)
            continue;
          const bool left = wrap == wpwrLeft ||
                            (wrap == wpwrAutomatic && ref->PositionX < TextWidthTwips - ref->PositionX - objectWidth);
          if (left) {
            const int room = LayoutX(ref->PositionX + objectWidth - par->IndentLeft + 50);
            if (room > 0)
              leftRoom = std::max(leftRoom, room);
          } else if (rightLimit > 0) {
            const int limitHere = ScreenToTwip(LeftPageArea) + LayoutX(ref->PositionX - 50);
            if (limitHere < rightLimit)
              rightLimit = limitHere;
          }
        } catch (const Exception&) {
        }
      }
    }
  }
  return any;
}

int TWPRTFTextIo::PictureReach() const
{
  if (VisibleHeightLayout > 0)
    return VisibleHeightLayout;
  return LayoutY(Header().GetLogPageHeight());
}

bool TWPRTFTextIo::PicturesNearby(TParagraph* par) const
{
  int walked = 0;
  const int limit = PictureReach();
  for (const TParagraph* p = par; p; p = p->Prev) {
    if (p->Prop.Contains(paprHasGraphics))
      return true;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      walked += l->Height + l->LayoutValues[0] + l->LayoutValues[1];
    if (walked > limit)
      return false;
  }
  return false;
}

int TWPRTFTextIo::ParBorderPicExtra(TParagraph* par, TLine* line)
{
  if (!par || IsTablePar(par) || par->Align == paralCenter || par->Align == paralRight)
    return 0;
  int right = 0, left = 0;
  int y, height;
  if (line) {
    y = line->Top;
    height = line->Height;
  } else {
    y = par->FirstLine ? par->FirstLine->Top : 0;
    height = 0;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      height += l->Height;
  }
  BorderPicExtra(par, y, right, left, height);
  return left;
}

// ---------------------------------------------------------------------------------------------
// Tabs.

int TWPRTFTextIo::GetFirstTabPos(int x, TParagraph* par)
{
  const TTextHeader& h = Header();
  for (int k = 0; k < WPTabCount; ++k) {
    const int t = h.TabOrder(k);
    const TWPTabEntry& tab = h.Tab(t);
    if (tab.Pos == 0 || !par || !(par->TabBits & (uint64_t{1} << t)))
      continue;
    if (tab.Pos > x)
      return tab.Pos;
  }
  const int d = h.GetTabDefault();
  if (d <= 0)
    return x;
  const int next = ((x + d) / d) * d;
  if (next > h.GetLogPageWidth() - h.LeftMargin() - h.RightMargin())
    return x;
  return next;
}

int TWPRTFTextIo::GetPrevTabPos(int x, TParagraph* par)
{
  const TTextHeader& h = Header();
  int found = -1;
  for (int k = 0; k < WPTabCount; ++k) {
    const int t = h.TabOrder(k);
    const TWPTabEntry& tab = h.Tab(t);
    if (tab.Pos == 0 || !par || !(par->TabBits & (uint64_t{1} << t)))
      continue;
    if (tab.Pos < x)
      found = tab.Pos;
  }
  if (found >= 0)
    return found;
  const int d = h.GetTabDefault();
  if (d <= 0)
    return -1;
  if (GetFirstTabPos(0, par) < x)
    return std::max(0, ((x - 10) / d) * d);
  return -1;
}

int TWPRTFTextIo::GetNextTabPos(TParagraph* par, TLine* line, int index, int x)
{
  if (!par || !line) {
    RightTabPending = false;
    LastTabKind = tkLeft;
    return 0;
  }
  return NextTabTarget(par, line == par->FirstLine, line->Chars, line->Attrs, line->Length, line->Next, index, x);
}

int TWPRTFTextIo::NextTabTarget(TParagraph* par, bool firstLine, const char* chars, const TAttr* attrs, int length,
                                const TLine* following, int index, int x)
{
  RightTabPending = false;
  LastTabKind = tkLeft;
  LastTabLeader = tlNone;
  const TTextHeader& h = Header();
  int candidate = -1;
  if (firstLine && !Version2CompMode.Contains(wp2NoAutoIndentTabs) && par->IndentFirst < 0) {
    const int left = LayoutX(par->IndentLeft);
    bool tabBefore = false;
    for (int i = 0; i < index && i < length; ++i)
      tabBefore = tabBefore || chars[i] == '\t';
    if (left != 0 && left >= x && !tabBefore)
      candidate = left;
  }
  const bool withAttrs = attrs != nullptr;
  bool useStops = true;
  for (int k = 0; k < WPTabCount && useStops; ++k) {
    const int t = h.TabOrder(k);
    const TWPTabEntry& tab = h.Tab(t);
    if (tab.LayoutPos == 0 || tab.Pos == 0 || !(par->TabBits & (uint64_t{1} << t)) || tab.LayoutPos <= x)
      continue;
    if (candidate >= 0 && candidate <= tab.LayoutPos) {
      if (candidate > x)
        return candidate;
      candidate = -1;
    }
    const int stop = tab.LayoutPos;
    const int areaRight = ParBorderRight(par, true) - ParBorderLeft(par, true) - GetRightIndent(par);
    if (stop > areaRight) {
      if (ViewOptions.Contains(wpDontIgnoreTabsInRightMargin)) {
        useStops = false;
        break;
      }
      return x;
    }
    LastTabKind = tab.Kind;
    LastTabLeader = tab.Leader;
    if (!withAttrs || tab.Kind == tkLeft || tab.Kind == tkAll)
      return stop;
    // Right, decimal and centre stops measure the text after the tab with the cached widths.
    const int room = stop - x;
    const int measureLimit = tab.Kind == tkCenter ? 2 * room : room;
    const char decimal = h.DecimalTabChar ? h.DecimalTabChar : DefaultDecimalTabChar;
    int width = 0;
    bool done = false;
    const char* runChars = chars;
    const TAttr* runAttrs = attrs;
    int runLength = length;
    const TLine* next = following;
    int i = index + 1;
    while (runChars && !done) {
      for (; i < runLength; ++i) {
        const char c = runChars[i];
        if (c == '\t' || c == 0 || (c == 10 && tab.Kind != tkCenter)) {
          done = true;
          break;
        }
        if (tab.Kind == tkDecimal && (c == decimal || c == ')' || c == ']' || c == '}' || c == '>')) {
          done = true;
          break;
        }
        width += runAttrs ? runAttrs[i].Width : 0;
        if (width > measureLimit) {
          done = true;
          break;
        }
      }
      runChars = next ? next->Chars : nullptr;
      runAttrs = next ? next->Attrs : nullptr;
      runLength = next ? next->Length : 0;
      next = next ? next->Next : nullptr;
      i = 0;
    }
    if (tab.Kind == tkCenter) {
      const int target = stop - width / 2;
      return std::max(target, x);
    }
    RightTabPending = true;
    if (width > room)
      return x;
    return stop - width;
  }
  if (candidate > x) {
    LastTabKind = tkLeft;
    return candidate;
  }
  const int d = h.LayoutTabDefault;
  if (d <= 0)
    return 0;
  return (x + d) - (x + d) % d;
}

// ---------------------------------------------------------------------------------------------
// Line heights.

int TWPRTFTextIo::CalcSpaceBetween(TParagraph* par, int& height, int& spacedHeight, int& base)
{
  spacedHeight = height;
  if (!par || par->SpaceBetween == 0)
    return 0;
  const int old = height;
  if (par->Prop.Contains(paprMultSpacing)) {
    if (par->SpaceBetween < 240)
      par->SpaceBetween = 240;
    const int target = MulDiv(par->SpaceBetween, height, 240);
    if (target > height)
      height = target;
  } else if (par->SpaceBetween > 0) {
    const int target = LayoutY(par->SpaceBetween);
    if (target > height)
      height = target;
  } else {
    height = LayoutY(-par->SpaceBetween);
  }
  if (ViewOptions.Contains(wpCenterLinesVertically))
    base += (height - old) / 2;
  height = std::max(height, 0);
  base = std::max(base, 0);
  spacedHeight = height;
  return height - old;
}

bool TWPRTFTextIo::UnspacedLineMetrics(TParagraph* par, const TLine* line, int& height, int& base)
{
  height = base = 0;
  bool fromParEnd = false;
  if (par->Prop.Contains(paprIsMergeCommandStart) || par->Prop.Contains(paprIsMergeCommandEnd)) {
    height = base = LayoutY(MergeCommandHeight);
  } else if (MemoryFormat() == fmRichText && line->Attrs) {
    if (line->Length > 0) {
      int descent = 0;
      // A line of spaces only takes their own font's metrics, as a fresh measuring of its paragraph
      // leaves them current: the font current by then may be any other paragraph's.
      // The line holds the highest part above the baseline and the deepest below it: a picture
      // (all above) beside text with descenders needs both, or it would reach into the line above.
      int spacesHeight = 0, spacesDescent = 0, ascent = 0;
      for (int i = 0; i < line->Length; ++i) {
        const TAttr& a = line->Attrs[i];
        if (a.Style.Contains(afsHidden))
          continue;
        if (line->Chars[i] == ' ') {
          spacesHeight = std::max<int>(spacesHeight, a.Height);
          spacesDescent = std::max<int>(spacesDescent, a.Height - a.Base);
          continue;
        }
        height = std::max<int>(height, a.Height);
        ascent = std::max<int>(ascent, a.Base);
        descent = std::max<int>(descent, a.Height - a.Base);
      }
      if (height <= 0) {
        height = spacesHeight;
        descent = spacesDescent;
      }
      height = std::max(height, ascent + descent);
      base = height - descent;
    } else if (IsTablePar(par) && !line->Next && line == par->FirstLine) {
      height = base = EmptyTableLineHeight > 0 ? EmptyTableLineHeight : 16;
    } else if (par->EndAttr.Size != 0 && par->EndAttr.Font != 255) {
      if (!KeepCurrentFont)
        SetGlobalVar(&par->EndAttr);
      height = CurrentFontHeight;
      base = CurrentFontBase;
      fromParEnd = true;
    }
  }
  if (height <= 0) {
    height = CurrentFontHeight;
    base = CurrentFontBase;
  }
  return fromParEnd;
}

int TWPRTFTextIo::LineSpacingAdded(TParagraph* par, TLine* line)
{
  if (!par || !line || par->SpaceBetween == 0 || WPParIsHidden(par) || (StoredLayout && line->LayoutValues[2] != 0))
    return 0;
  int height = 0, base = 0;
  UnspacedLineMetrics(par, line, height, base);
  int spaced = height;
  return std::max(0, CalcSpaceBetween(par, height, spaced, base));
}

// A paragraph that suppresses its space next to paragraphs of its own style (paprContextualSpace)
// has none before a paragraph of that style and none after one.
namespace {
bool SameStyleNeighbour(const TParagraph* par, const TParagraph* other)
{
  return par->Prop.Contains(paprContextualSpace) && other && other->StyleNr == par->StyleNr &&
         !IsTablePar(par) && !IsTablePar(other);
}
}  // namespace

int TWPRTFTextIo::SpaceBeforeOf(const TParagraph* par) const
{
  return SameStyleNeighbour(par, par->Prev) ? 0 : par->SpaceBefore;
}

int TWPRTFTextIo::SpaceAfterOf(const TParagraph* par) const
{
  return SameStyleNeighbour(par, par->Next) ? 0 : par->SpaceAfter;
}

bool TWPRTFTextIo::LineHeight(TParagraph* par, TLine* line)
{
  if (!par || !line)
    return false;
  const int oldHeight = line->Height;
  if (WPParIsHidden(par)) {
    line->Height = 0;
    line->Base = 0;
    return oldHeight != 0;
  }
  int height = 0, base = 0;
  const bool fromParEnd = UnspacedLineMetrics(par, line, height, base);
  int spaced = height;
  CalcSpaceBetween(par, height, spaced, base);
  if (line == par->FirstLine) {
    height += LayoutY(SpaceBeforeOf(par));
    base += LayoutY(SpaceBeforeOf(par));
  }
  if (!line->Next) {
    if (IsTablePar(par) && !par->Prop.Contains(paprIsLeftPar) && !par->Prop.Contains(paprIsRightPar))
      height += LayoutY(par->SpaceBefore);
    else
      height += LayoutY(SpaceAfterOf(par));
  }
  // Border spacing: consecutive paragraphs with equal borders form one frame.
  const int spacing = par->Border.Spacing;
  if (par->Border.Lines.Contains(BlEnabled) && spacing != 0 &&
      (IsTablePar(par) || !(line == par->FirstLine && !line->Next && line->Length == 0))) {
    const int space = LayoutY(spacing * 20);
    const TParagraph* prev = par->Prev;
    const TParagraph* next = par->Next;
    if (line == par->FirstLine && HasTopBorder(par) &&
        (!prev || IsTablePar(prev) || prev->Border.Lines.Contains(BlFinish) || FrameLines(prev) != FrameLines(par))) {
      height += space;
      base += space;
    }
    if (!line->Next && HasBottomBorder(par) &&
        (!next || IsTablePar(next) || par->Border.Lines.Contains(BlFinish) || FrameLines(next) != FrameLines(par)))
      height += space;
    else if (!line->Next && IsTablePar(par) && RowBelowHasTopLine(par))
      height += space;
  }
  // Heights stored with the text (twips) replace the computed ones; the thousandths carry on.
  if (StoredLayout && line->LayoutValues[2] != 0) {
    int carry = 0;
    if (line->Prev)
      carry = line->Prev->LayoutValues[3];
    else if (par->Prev)
      if (const TLine* last = LastLine(par->Prev))
        carry = last->LayoutValues[3];
    const int64_t exact = carry + static_cast<int64_t>(line->LayoutValues[2]) * Resolution(Header().LayoutResY) * 1000 / 1440;
    height = static_cast<int>(std::min<int64_t>(exact / 1000, MaxUInt16));
    line->LayoutValues[3] = static_cast<uint16_t>(exact % 1000);
    base = std::min(base, height);
  }
  line->Height = WPSaturate16(height);
  line->Base = WPSaturate16(base);
  return line->Height != oldHeight || fromParEnd;
}

int TWPRTFTextIo::CalcParExtraSpace(TParagraph* par, int& zero, int& extra)
{
  zero = 0;
  extra = 0;
  if (!par)
    return 0;
  extra = LayoutY(SpaceBeforeOf(par));
  if (!IsTablePar(par))
    extra += LayoutY(SpaceAfterOf(par));
  if (par->Border.Lines.Contains(BlEnabled))
    extra += 2 * LayoutY(par->Border.Spacing * 20);
  for (TLine* l = par->FirstLine; l && l->Next; l = l->Next) {
    int h = l->Height, spaced = 0, base = l->Base;
    extra += std::max(0, CalcSpaceBetween(par, h, spaced, base));
  }
  return extra;
}

int TWPRTFTextIo::CheckTableRowHeight(TParagraph* par)
{
  if (!par || !IsTablePar(par))
    return 0;
  TParagraph* first = par;
  while (first->Prev && first->Prop.Contains(paprIsRightPar) && first->Prev->Prop.Contains(paprIsLeftPar))
    first = first->Prev;
  auto ownHeight = [this](TParagraph* cell) {
    const int fill = LayoutY(cell->SpaceAfter);
    int h = 0;
    for (const TLine* l = cell->FirstLine; l; l = l->Next)
      h += l->Height;
    return h - fill;
  };
  int rowHeight = 0;
  for (TParagraph* c = first; c; c = c->Next) {
    rowHeight = std::max(rowHeight, ownHeight(c));
    if (!c->Prop.Contains(paprIsLeftPar))
      break;
  }
  for (TParagraph* c = first; c; c = c->Next) {
    const int fill = rowHeight - ownHeight(c);
    c->SpaceAfter = static_cast<int16_t>(std::clamp(MulDiv(fill, 1440, Resolution(Header().LayoutResY)), 0, 32767));
    if (TLine* last = LastLine(c))
      LineHeight(c, last);
    if (!c->Prop.Contains(paprIsLeftPar))
      break;
  }
  return rowHeight;
}

int TWPRTFTextIo::GetAllTextHeight()
{
  TParagraph* par = FirstPar();
  if (!par)
    return 0;
  TLine* last = nullptr;
  for (TParagraph* p = par; p; p = p->Next)
    if (TLine* l = LastLine(p))
      last = l;
  if (!last)
    return 0;
  return last->Top + last->Height + last->LayoutValues[1];
}

TColor TWPRTFTextIo::ShadedColor(int colorIndex, int percent)
{
  const TWPPaletteEntry& c = Header().Palette[static_cast<size_t>(std::clamp(colorIndex, 0, 255))];
  percent = std::clamp(percent, 0, 100);
  auto shade = [percent](int v) { return 255 - percent * (255 - v) / 100; };
  return static_cast<TColor>(shade(c.Red) | (shade(c.Green) << 8) | (shade(c.Blue) << 16));
}

// ---------------------------------------------------------------------------------------------
// Pagination.

const TWPRTFTextIo::THeaderFooterRoom& TWPRTFTextIo::RoomOfPage(int page) const
{
  if (page == 0)
    return FHFRoom[0];
  if (FLastPageMode)
    return FHFRoom[2];
  return page % 2 == 1 ? FHFRoom[2] : FHFRoom[1];
}

int TWPRTFTextIo::UsablePageHeight(int page)
{
  const TTextHeader& h = Header();
  int height = h.GetLogPageHeight(), top = h.TopMargin(), bottom = h.BottomMargin();
  if (OnMeasurePage)
    OnMeasurePage(Owner(), page, height, top, bottom);
  const int res = h.Landscape() ? Resolution(h.LayoutResX) : Resolution(h.LayoutResY);
  const THeaderFooterRoom& room = RoomOfPage(page);
  return MulDiv(height - top - bottom, res, 1440) - room.Header - room.Footer;
}

namespace {

// Paragraph rectangles follow the lines.
void UpdateParRectangles(TParagraph* par)
{
  for (TParObject* o = par->Objects; o; o = o->Next) {
    if (auto* rect = dynamic_cast<TParRectObject*>(o)) {
      const TLine* last = LastLine(par);
      rect->Top = par->FirstLine->Top;
      rect->Bottom = last ? last->Top + last->Height : rect->Top;
    }
  }
}

}  // namespace

void TWPRTFTextIo::TLayoutChange::Note(int from, int movedFrom, int shift)
{
  if (Any) {
    // A second layout: everything from the higher start down may have changed.
    From = std::min(From, from);
    MovedFrom = INT_MAX;
    Shift = 0;
  } else {
    From = from;
    MovedFrom = movedFrom;
    Shift = shift;
  }
  Any = true;
}

int TWPRTFTextIo::Set_TopOffset(TParagraph* first)
{
  if (SuppressVertical)
    return 0;
  ++TextChangeStamp;
  TParagraph* head = FirstPar();
  if (!head)
    return 0;
  const bool whole = !first || first == head;
  if (++FPaginateNesting == 1 && OnPaginate)
    OnPaginate(1);
  struct TNestingGuard {
    TWPRTFTextIo* Text;
    ~TNestingGuard()
    {
      if (--Text->FPaginateNesting == 0 && Text->OnPaginate)
        Text->OnPaginate(0);
    }
  } guard{this};

  if (!whole) {
    // Vertical positions from a paragraph to the end of its chain, no page breaks.
    int y = 0, changedFrom = 0;
    if (first->Prev)
      if (const TLine* last = LastLine(first->Prev)) {
        y = last->Top + last->Height;
        changedFrom = last->Top;  // its frame and mark depend on the paragraph after it
      }
    LayoutChange.Note(changedFrom, INT_MAX, 0);
    const TLine* bottom = nullptr;
    for (TParagraph* p = first; p; p = p->Next) {
      for (TLine* l = p->FirstLine; l; l = l->Next) {
        if (WPParIsHidden(p))
          l->Height = l->Base = 0;
        l->Top = y;
        y += l->Height;
        bottom = l;
      }
    }
    return bottom ? bottom->Top + bottom->Height : 0;
  }

  // Header and footer room of the three page sets.
  FHFRoom = {};
  FLastPageMode = false;
  if (PrintHeaderFooter != wprNever && WorkOnOptions() == wpBody) {
    auto heightOf = [this](TWPPagePropertyRange range, TWPPagePropertyKind kind) -> int {
      // Every section's text of that range counts: the room is the tallest one's.
      TWPSpecialTextProperty* item = FindTallestSpecialTextRange(
          range, kind, [](TWPSpecialTextProperty* t) { return t->Empty() ? -1 : ChainHeight(t->FirstPar()); });
      if (!item || item->Empty())
        return -1;
      const TTextHeader& h = Header();
      int room = ChainHeight(item->FirstPar()) + LayoutY(kind == wpIsHeader ? h.MarginHeader() : h.MarginFooter());
      if (h.PrintHeaderFooterInPageMargins)
        room = std::max(0, room - LayoutY(kind == wpIsHeader ? h.TopMargin() : h.BottomMargin()));
      return room;
    };
    auto pick = [&](TWPPagePropertyRange range, TWPPagePropertyKind kind, int fallback) {
      const int h = heightOf(range, kind);
      return h >= 0 ? h : fallback;
    };
    const int allHeader = std::max(0, heightOf(wpraOnAllPages, wpIsHeader));
    const int allFooter = std::max(0, heightOf(wpraOnAllPages, wpIsFooter));
    FHFRoom[0] = {pick(wpraOnFirstPage, wpIsHeader, allHeader), pick(wpraOnFirstPage, wpIsFooter, allFooter)};
    FHFRoom[1] = {pick(wpraOnOddPages, wpIsHeader, allHeader), pick(wpraOnOddPages, wpIsFooter, allFooter)};
    FHFRoom[2] = {pick(wpraOnEvenPages, wpIsHeader, allHeader), pick(wpraOnEvenPages, wpIsFooter, allFooter)};
    const int lastHeader = heightOf(wpraOnLastPage, wpIsHeader);
    const int lastFooter = heightOf(wpraOnLastPage, wpIsFooter);
    if (lastHeader >= 0 || lastFooter >= 0) {
      FLastPageMode = true;
      // The odd set takes the last page's texts (header and footer together).
      FHFRoom[1] = {lastHeader >= 0 ? lastHeader : FHFRoom[1].Header, lastFooter >= 0 ? lastFooter : FHFRoom[1].Footer};
      FHFRoom[2] = {pick(wpraNotOnFirstAndLastPages, wpIsHeader, allHeader),
                    pick(wpraNotOnFirstAndLastPages, wpIsFooter, allFooter)};
    }
    if (PrintHeaderFooter == wprNotOnFirstPage)
      FHFRoom[0] = {};
    if (PrintHeaderFooter == wprOnlyOnFirstPage)
      FHFRoom[1] = FHFRoom[2] = {};
  }
  HalfPageGap = (LayoutMargins.Contains(wpmaTop) || LayoutMargins.Contains(wpmaBottom)) ? LayoutY(PageGap) / 2 : 0;

  head->Prop.Exclude(paprNewPage);
  int y = 0;
  int page = 0;
  int pageStart = 0;
  TParagraph* from = head;
  // After an edit the walk may start at the page of the first changed paragraph (moved back to its
  // row and keep-with-next group). It stops once the rest keeps its place: a paragraph past the
  // change on the same page at the same place in the page, with its index, no page start of its own
  // and no keep-with-next group that may be open before it; from there the old layout repeats and
  // only moves. In the page views the walk's y is that of the start page's lines, which already hold
  // the page areas above them; the areas of the pages laid out again follow in a second walk over
  // the same lines.
  TParagraph* lastChanged = nullptr;
  const bool pageViews = !LayoutMargins.Empty();
  TParagraph* incrementalFrom = nullptr;
  if (PaginateFrom && PaginateFrom != head && !KeepBreaks &&
      (!pageViews || (!LayoutMargins.Contains(wpmaOnlyManualPBreaks) && !EditingHeaderFooter()))) {
    // A row keeps with the next by its first cell's flag.
    auto keepsWithNext = [](const TParagraph* p) {
      while (IsTablePar(p) && p->Prop.Contains(paprIsRightPar) && p->Prev)
        p = p->Prev;
      return p->Prop.Contains(paprKeepN);
    };
    incrementalFrom = PaginateFrom;
    while (incrementalFrom->Prev && (incrementalFrom->Prev->Prop.Contains(paprKeepN) || keepsWithNext(incrementalFrom->Prev) ||
                                     incrementalFrom->Prop.Contains(paprIsRightPar)))
      incrementalFrom = incrementalFrom->Prev;
    // The first page's area above is laid out by a whole run.
    if (pageViews && !incrementalFrom->Prev)
      incrementalFrom = nullptr;
  }
  const bool incremental = incrementalFrom != nullptr;
  // The page whose start the walk's stop test compares with, in the layout before this run.
  int oldPageStartPage = 0;
  if (incremental) {
    from = incrementalFrom;
    lastChanged = PaginateTo ? PaginateTo : PaginateFrom;
    y = BottomOf(from->Prev);
    const TParagraph* p = from->Prev;
    const TLine* l = LastLine(from->Prev);
    while (p && l) {
      if (StartsPage(p, l) || (l == p->FirstLine && !p->Prev)) {
        page = l->Page;
        pageStart = l->Top;
        oldPageStartPage = l->Page;
        break;
      }
      if (l->Prev) {
        l = l->Prev;
      } else {
        p = p->Prev;
        l = p ? LastLine(const_cast<TParagraph*>(p)) : nullptr;
      }
    }
  }
  const int firstPage = page;
  const int firstPageTop = pageStart;
  // The last line before the laid-out ones counts with them: a frame ends there, and its paragraph
  // mark shows a page break, by the paragraph after it.
  const TLine* above = from->Prev ? LastLine(from->Prev) : nullptr;
  const int laidOutFrom = above ? std::min(y, above->Top) : y;
  // Objects in the text flow get their places on their pages: y in twips from the page's top edge
  // (x was recorded when their lines were broken). The second walk calls it for every line once the
  // line has its final place, with the top of its page.
  const int resY = Resolution(Header().LayoutResY);
  int objectPageTop = 0;
  auto placeObjects = [&](TParagraph* p, TLine* l) {
    if (StartsPage(p, l) || (l == p->FirstLine && !p->Prev))
      objectPageTop = l->Top;
    if (!l->State.Contains(listHasObjects) || !l->Attrs)
      return;
    for (int i = 0; i < l->Length; ++i) {
      const TAttr& a = l->Attrs[i];
      if (l->Chars[i] < 1 || l->Chars[i] > 3 || !a.Style.Contains(afsIsObject))
        continue;
      TTextObj* ref = ObjReferenceList.GetItemReference(static_cast<int>(a.Reference));
      if (!ref || ref->Typ != wpotChar)
        continue;
      const int inPage = RoomOfPage(l->Page).Header + l->Top - objectPageTop + l->Base - a.Base;
      ref->PositionY = Header().TopMargin() + MulDiv(std::max(inPage, 0), 1440, resY);
    }
  };
  int oldPageStart = pageStart;
  int index = from->Prev ? from->Prev->Index + 1 : 0;
  bool inChange = false;  // the walk has reached the first changed paragraph
  bool pastChanged = false;
  TParagraph* stoppedAt = nullptr;
  int stoppedAtOldTop = 0;
  int restShift = 0;  // of the paragraphs from stoppedAt on, by the first walk
  // Indexes left pending by the edit are renumbered here once the walk has reached them.
  const bool pending = incremental && IndexesPending();
  bool passedPending = false;
  int usable = UsablePageHeight(page);
  TParagraph* groupStart = nullptr;  // first paragraph of the open keep-with-next group
  // Whether the paragraph (or the row's first cell) before the walk's one keeps with the next: a
  // group may then be open or not depending on where pages broke, and the old layout's answer is
  // not known.
  bool afterKeepN = false;

  // Starts a page at a line whose top lies below the current page start; false otherwise (a page
  // never starts where the current one starts, so no page stays empty).
  auto newPageAt = [&](TLine* line, bool flag) {
    if (line->Top <= pageStart)
      return false;
    if (flag && !KeepBreaks)
      line->State.Include(listAutoNewPage);
    ++page;
    pageStart = line->Top;
    usable = UsablePageHeight(page);
    groupStart = nullptr;
    return true;
  };
  // Moves the page start back for a line that overflows: the keep-with-next group, the kept
  // paragraph, or the line itself, whichever lies below the current page start first.
  auto breakFor = [&](TParagraph* par, TLine* line, int top, int height) {
    while (usable < top + height - pageStart && top > pageStart) {
      TLine* start = line;
      if (groupStart && par->Prev && par->Prev->Prop.Contains(paprKeepN) && groupStart->FirstLine->Top > pageStart)
        start = groupStart->FirstLine;
      else if ((par->Prop.Contains(paprKeep) || par->Prop.Contains(paprKeepN)) && par->FirstLine->Top > pageStart)
        start = par->FirstLine;
      if (!newPageAt(start, true))
        break;
    }
  };

  for (TParagraph* par = from; par; par = par->Next) {
    PrefetchNext(par);
    if (!par->FirstLine) {
      TLine* line = nullptr;
      NewLine(line, 0);
      par->FirstLine = line;
    }
    if (incremental) {
      // Past the change the rest keeps its pages once its page starts line up again: every line
      // below is only moved by the same amount.
      const int shift = y - par->FirstLine->Top;
      passedPending = passedPending || (pending && par == IndexesPendingFrom);
      // A paragraph broken again has lost its page starts: its old page start is not known, and the
      // test waits for the next one that is.
      if (pastChanged && !afterKeepN && par->FirstLine->Page == page && oldPageStartPage == page &&
          oldPageStart + shift == pageStart && (par->Index == index || passedPending) &&
          !par->FirstLine->State.Contains(listAutoNewPage) && !par->Prop.Contains(paprNewPage) &&
          !par->Prop.Contains(paprIsRightPar)) {
        stoppedAt = par;
        stoppedAtOldTop = par->FirstLine->Top;
        restShift = shift;
        break;
      }
      par->Index = index++;
      // Old page starts of the lines about to be laid out again. The changed paragraphs tell none:
      // their lines and flags are already the new ones.
      inChange = inChange || par == PaginateFrom;
      if (!inChange || pastChanged)
        for (const TLine* l = par->FirstLine; l; l = l->Next)
          if (StartsPage(par, l)) {
            oldPageStart = l->Top;
            oldPageStartPage = l->Page;
          }
      if (par == lastChanged)
        pastChanged = true;
    }
    // Repair table flags.
    if (par->Prop.Contains(paprIsLeftPar) && (!par->Next || !par->Next->Prop.Contains(paprIsRightPar))) {
      par->Prop.Exclude(paprIsLeftPar);
      par->Prop.Exclude(paprIsTable);
      par->SpaceAfter = 0;
    }
    if (par->Prop.Contains(paprIsRightPar) && (!par->Prev || !par->Prev->Prop.Contains(paprIsLeftPar)))
      par->Prop.Exclude(paprIsRightPar);
    if ((par->Prop.Contains(paprIsLeftPar) || par->Prop.Contains(paprIsRightPar)) && !IsTablePar(par)) {
      par->Prop.Exclude(paprIsLeftPar);
      par->Prop.Exclude(paprIsRightPar);
      par->SpaceAfter = 0;
    }
    if (par != head && par->Prop.Contains(paprNewPage) && !WPParIsHidden(par)) {
      par->FirstLine->Top = y;
      if (y > pageStart) {
        ++page;
        pageStart = y;
        usable = UsablePageHeight(page);
      }
      groupStart = nullptr;
    }
    if (IsTablePar(par) && par->Cell) {
      // A row is laid out as a unit.
      TParagraph* rowEnd = par;
      while (rowEnd->Prop.Contains(paprIsLeftPar) && rowEnd->Next)
        rowEnd = rowEnd->Next;
      if (par->Prop.Contains(paprKeepN) && !groupStart)
        groupStart = par;
      const int rowTop = y;
      int rowHeight = 0;
      for (TParagraph* c = par;; c = c->Next) {
        c->SpaceAfter = 0;
        // A vertically aligned cell's space before is the part of its fill above its text.
        const bool aligned = par != rowEnd && VerticallyAligned(c);
        if (aligned)
          c->SpaceBefore = 0;
        int h = 0;
        for (TLine* l = c->FirstLine; l; l = l->Next) {
          if (!l->Next || (aligned && l == c->FirstLine))
            LineHeight(c, l);
          if (WPParIsHidden(c))
            l->Height = l->Base = 0;
          l->Top = rowTop + h;
          l->LayoutValues[0] = l->LayoutValues[1] = 0;
          if (!KeepBreaks)
            l->State.Exclude(listAutoNewPage);
          h += l->Height;
        }
        rowHeight = std::max(rowHeight, h);
        if (c == rowEnd)
          break;
      }
      if (par != rowEnd) {
        for (TParagraph* c = par;; c = c->Next) {
          int h = 0;
          for (const TLine* l = c->FirstLine; l; l = l->Next)
            h += l->Height;
          const int fillTwips = std::clamp(MulDiv(rowHeight - h, 1440, Resolution(Header().LayoutResY)), 0, 32767);
          c->SpaceAfter = static_cast<int16_t>(fillTwips);
          if (VerticallyAligned(c) && fillTwips > 0) {
            // Centred: half the fill above the first line; at the bottom: all of it.
            const int above = c->Prop.Contains(paprVertAlBottom) ? fillTwips : fillTwips / 2;
            c->SpaceBefore = static_cast<int16_t>(above);
            c->SpaceAfter = static_cast<int16_t>(fillTwips - above);
            LineHeight(c, c->FirstLine);
            for (TLine* l = c->FirstLine->Next; l; l = l->Next)
              l->Top = l->Prev->Top + l->Prev->Height;
          }
          if (TLine* last = LastLine(c))
            LineHeight(c, last);
          if (c == rowEnd)
            break;
        }
      }
      if (usable < rowTop + rowHeight - pageStart && rowTop > pageStart) {
        if (groupStart && groupStart != par && groupStart->FirstLine->Top > pageStart)
          newPageAt(groupStart->FirstLine, true);
        else
          newPageAt(par->FirstLine, true);
      }
      if (!par->Prop.Contains(paprKeepN))
        groupStart = nullptr;
      afterKeepN = par->Prop.Contains(paprKeepN);
      y = rowTop + rowHeight;
      if (incremental)
        for (TParagraph* c = par->Next; c && c != rowEnd->Next; c = c->Next) {
          passedPending = passedPending || (pending && c == IndexesPendingFrom);
          c->Index = index++;
          inChange = inChange || c == PaginateFrom;
          if (c == lastChanged)
            pastChanged = true;
        }
      par = rowEnd;
      continue;
    }
    if (par->Prop.Contains(paprKeepN)) {
      if (!(par->Prev && par->Prev->Prop.Contains(paprKeepN) && groupStart))
        groupStart = par;
    }
    for (TLine* l = par->FirstLine; l; l = l->Next) {
      l->Top = y;
      l->LayoutValues[0] = l->LayoutValues[1] = 0;
      if (WPParIsHidden(par))
        l->Height = l->Base = 0;
      if (KeepBreaks && l->State.Contains(listAutoNewPage) && l->Top > pageStart) {
        ++page;
        pageStart = l->Top;
        usable = UsablePageHeight(page);
      } else if (!KeepBreaks) {
        l->State.Exclude(listAutoNewPage);
      }
      // Line spacing may run past the page's bottom.
      breakFor(par, l, l->Top, l->Height - LineSpacingAdded(par, l));
      y += l->Height;
    }
    if (!par->Prop.Contains(paprKeepN))
      groupStart = nullptr;
    afterKeepN = par->Prop.Contains(paprKeepN);
  }

  // Page areas: the area below a page's last line, and the shift of every line below it.
  PageGapHeight = (LayoutMargins.Contains(wpmaPageGap) || EditingHeaderFooter()) ? LayoutY(PageGap) : 0;
  int shift = 0;
  int pageLinesHeight = 0;
  TLine* pageLast = nullptr;
  TParagraph* pageLastPar = nullptr;
  auto setBelow = [&](TParagraph* par, TLine* line, int below) {
    // The last line of a row: every cell's last line takes the area.
    if (IsTablePar(par)) {
      TParagraph* c = par;
      while (c->Prev && c->Prop.Contains(paprIsRightPar) && c->Prev->Prop.Contains(paprIsLeftPar))
        c = c->Prev;
      for (;; c = c->Next) {
        if (TLine* last = LastLine(c))
          last->LayoutValues[1] = WPSaturate16(below);
        if (!c->Prop.Contains(paprIsLeftPar) || !c->Next)
          break;
      }
    } else {
      line->LayoutValues[1] = WPSaturate16(below);
    }
  };
  auto closePage = [&](int nr) {
    if (!pageLast)
      return;
    int below = 0;
    if (LayoutMargins.Contains(wpmaBottom))
      below = LayoutY(Header().BottomMargin()) + UsablePageHeight(nr) + HalfPageGap + RoomOfPage(nr).Footer - pageLinesHeight;
    else if (LayoutMargins.Contains(wpmaPageGap))
      below = PageGapHeight;
    below = std::max(below, 0);
    setBelow(pageLastPar, pageLast, below);
    shift += below;
  };
  auto areaAbove = [&](int nr) { return HalfPageGap + LayoutY(Header().TopMargin()) + RoomOfPage(nr).Header; };

  if (incremental) {
    // Page numbers (and in the page views the page areas) of the lines laid out again.
    int pageNr = firstPage;
    const TLine* bottom = nullptr;
    if (pageViews) {
      // The start page's lines before the walk count for its area below; the line that ended it
      // may end it no more.
      pageLast = const_cast<TLine*>(above);
      pageLastPar = from->Prev;
      pageLinesHeight = BottomOf(from->Prev) - firstPageTop;
      setBelow(pageLastPar, pageLast, 0);
    }
    objectPageTop = firstPageTop;
    int pageStartTop = firstPageTop;  // of the page's first line, as the first walk placed it
    for (TParagraph* par = from; par && par != stoppedAt; par = par->Next) {
      PrefetchNext(par);
      for (TLine* l = par->FirstLine; l; l = l->Next) {
        if (StartsPage(par, l) && (par->Prev || l->Prev) && l->Top > pageStartTop) {
          pageStartTop = l->Top;
          if (pageViews) {
            closePage(pageNr);
            pageLinesHeight = 0;
          }
          ++pageNr;
          if (pageViews && LayoutMargins.Contains(wpmaTop)) {
            const int a = areaAbove(pageNr);
            l->LayoutValues[0] = WPSaturate16(a);
            shift += a;
          }
        }
        l->Page = static_cast<uint16_t>(std::clamp(pageNr, 0, MaxUInt16));
        if (pageViews) {
          l->Top += shift;
          if (!(IsTablePar(par) && par->Prop.Contains(paprIsLeftPar)))
            pageLinesHeight += l->Height;
          pageLast = l;
          pageLastPar = par;
        }
        if (!bottom || l->Top + l->Height >= bottom->Top + bottom->Height)
          bottom = l;
        placeObjects(par, l);
      }
      if (par->Objects)
        UpdateParRectangles(par);
      if (!par->Next) {
        if (pageViews)
          closePage(pageNr);
        LayoutPageCount = pageNr + 1;
      }
    }
    if (!stoppedAt && bottom)
      TextHeightLayout = bottom->Top + bottom->Height + bottom->LayoutValues[1];
    if (stoppedAt) {
      // The rest keeps its pages: it moves by what the walks changed above it, and takes its
      // indexes, in one walk.
      const int moved = restShift + shift;
      if (moved != 0 || passedPending) {
        int rest = index;
        for (TParagraph* p = stoppedAt; p; p = p->Next) {
          PrefetchNext(p);
          if (passedPending)
            p->Index = rest++;
          if (moved != 0) {
            for (TLine* l = p->FirstLine; l; l = l->Next)
              l->Top += moved;
            if (p->Objects)
              UpdateParRectangles(p);
          }
        }
        TextHeightLayout += moved;
      }
    }
    if (passedPending)
      IndexesPendingFrom = nullptr;
    // The first line after the laid-out ones counts with them: a frame around bordered paragraphs
    // starts there or not by the paragraph before it.
    if (stoppedAt && stoppedAt->FirstLine)
      LayoutChange.Note(laidOutFrom, stoppedAt->FirstLine->Top + stoppedAt->FirstLine->Height,
                        stoppedAt->FirstLine->Top - stoppedAtOldTop);
    else
      LayoutChange.Note(laidOutFrom, INT_MAX, 0);
    DiscardPageCount();
    return TextHeightLayout;
  }

  LayoutChange.Any = LayoutChange.Whole = true;
  // Second pass: page numbers, page areas and paragraph indexes.
  int pageNr = 0;
  index = 0;
  TLine* bottomLine = nullptr;
  bool firstLine = true;
  // A page never starts where the current one starts (the first walk's rule): a page break at a
  // line that a zero-height line's page start shares starts no second, empty page.
  int pageStartTop = 0;
  for (TParagraph* par = head; par; par = par->Next) {
    PrefetchNext(par);
    par->Index = index++;
    if (par->Prop.Contains(paprNewPage) && EditingHeaderFooter())
      par->Prop.Exclude(paprNewPage);
    const bool inRow = IsTablePar(par) && par->Prop.Contains(paprIsRightPar);
    for (TLine* l = par->FirstLine; l; l = l->Next) {
      bool starts = firstLine;
      if (!firstLine && !inRow) {
        if (l == par->FirstLine && par->Prop.Contains(paprNewPage) && !WPParIsHidden(par))
          starts = true;
        else if (l->State.Contains(listAutoNewPage) && !LayoutMargins.Contains(wpmaOnlyManualPBreaks))
          starts = true;
        starts = starts && l->Top > pageStartTop;
      }
      if (starts)
        pageStartTop = l->Top;
      if (starts && !firstLine) {
        if (pageViews)
          closePage(pageNr);
        ++pageNr;
        pageLinesHeight = 0;
      }
      if (starts && pageViews && LayoutMargins.Contains(wpmaTop)) {
        const int a = areaAbove(pageNr);
        l->LayoutValues[0] = WPSaturate16(a);
        shift += a;
      }
      firstLine = false;
      l->Page = WPSaturate16(pageNr);
      l->Top += shift;
      // Every cell of a row ends at the row's height; the last one counts for the page.
      if (!(IsTablePar(par) && par->Prop.Contains(paprIsLeftPar)))
        pageLinesHeight += l->Height;
      pageLast = l;
      pageLastPar = par;
      if (!bottomLine || l->Top + l->Height >= bottomLine->Top + bottomLine->Height)
        bottomLine = l;
      placeObjects(par, l);
    }
    if (par->Objects)
      UpdateParRectangles(par);
  }
  if (pageViews)
    closePage(pageNr);
  LayoutPageCount = pageNr + 1;
  DiscardPageCount();
  TextHeightLayout = bottomLine ? bottomLine->Top + bottomLine->Height + bottomLine->LayoutValues[1] : 0;
  return TextHeightLayout;
}

}  // namespace ampwise

namespace ampwise {

void TWPRTFTextIo::recalculate_par(TParagraph* par)
{
  if (!par)
    return;
  const bool centredOrRight = par->Align == paralCenter || par->Align == paralRight;
  for (TLine* line = par->FirstLine; line; line = line->Next) {
    if (!line->Attrs)
      continue;
    const bool first = line == par->FirstLine;
    const int areaLeft = ParBorderLeft(par, false);
    const int areaRight = ParBorderRight(par, false);
    const int left = GetNumberExtra(par, first ? line : nullptr) + GetLeftIndent(par, first ? line : nullptr);
    const int available = areaRight == INT_MAX ? INT_MAX / 4
                                               : areaRight - GetRightIndent(par) - (left + areaLeft + ParBorderPicExtra(par, line));
    int64_t x = 0;
    int stretch = 0, firstStretch = 0;
    int64_t stretchWidth = 0;
    int lastNonSpace = -1;
    for (int i = 0; i < line->Length; ++i)
      if (line->Chars[i] != ' ')
        lastNonSpace = i;
    for (int i = 0; i < line->Length; ++i) {
      TAttr& a = line->Attrs[i];
      const char c = line->Chars[i];
      if (c == 10) {
        stretch = 0;
        stretchWidth = 0;
        firstStretch = i + 1;
        continue;
      }
      if (c == '\t' && !centredOrRight) {
        const int rel = left + static_cast<int>(std::min<int64_t>(x, INT_MAX / 4));
        const int target = GetNextTabPos(par, line, i, rel);
        a.Width = WPSaturate16(std::max(0, target - rel));
        stretch = 0;
        stretchWidth = 0;
        firstStretch = i + 1;
      } else if (c == ' ' && i < lastNonSpace) {
        ++stretch;
        stretchWidth += a.Width;
      }
      x += a.Width;
      if (par->Prop.Contains(paprNoWordWrap) && x > available)
        a.Width = 0;
    }
    const bool last = !line->Next;
    int64_t contentWidth = 0;
    for (int i = 0; i <= lastNonSpace; ++i)
      contentWidth += line->Attrs[i].Width;
    if (par->Align == paralBlock && stretch > 1 && (!last || par->Prop.Contains(paprApplyJustified))) {
      const int64_t free = std::max<int64_t>(0, stretchWidth + available - contentWidth);
      line->JustifyFirst = WPSaturate16(firstStretch);
      line->JustifyExtra = WPSaturate16(free / stretch);
      line->JustifyRest = WPSaturate16(free % stretch);
    } else {
      // A width per space left from an earlier layout would stretch the blanks of a line that is
      // no longer justified.
      line->JustifyFirst = 0;
      line->JustifyExtra = 0;
      line->JustifyRest = 0;
    }
  }
}

}  // namespace ampwise
