// Hit testing of TWPRTFTextPaint: the line at a y, the x of a position and the position nearest
// to an x, line widths and paragraph tops. Only cached widths are used; nothing is measured.
#include <algorithm>
#include <array>
#include <climits>

#include "richtext/engine/WPRtfPA.h"

namespace ampwise {

namespace {

// The current font's widths, which the characters of a line without attributes (plain memory)
// take; blanks missing from the table take the space width.
std::array<int, 256> PlainWidths(TWPRTFTextPaint& e)
{
  e.SetGlobalVar(&e.ActAttr);
  std::array<int, 256> widths{};
  if (const TWPFontMetrics* m = e.CurrentMetrics())
    widths = m->Widths;
  for (const unsigned char c : {32, 9, 160})
    if (widths[c] == 0)
      widths[c] = e.CurrentSpaceWidth;
  return widths;
}

// Widths of a line's characters in order, as the line breaking gave them: the cached widths with
// the line's justification, or for a plain line the font's table, where a tab of a left or
// justified paragraph reaches the next stop.
class TLineWidths {
public:
  TLineWidths(TWPRTFTextPaint& e, TParagraph* par, TLine* line)
      : FEngine(e), FPar(par), FLine(line), FAdvance{line, par->Align == paralBlock, e.CurrentSpaceWidth}
  {
    if (!line->Attrs) {
      FPlain = PlainWidths(e);
      FX = e.GetNumberExtra(par, line) + e.GetLeftIndent(par, line);
    }
  }
  int Next(int i)
  {
    if (FLine->Attrs)
      return FAdvance.Next(i);
    const unsigned char c = static_cast<unsigned char>(FLine->Chars[i]);
    FAdvance.Plain = FPlain[c];
    if (c == '\t' && FPar->Align != paralCenter && FPar->Align != paralRight)
      FAdvance.Plain = std::max(0, FEngine.GetNextTabPos(FPar, FLine, i, FX) - FX);
    const int w = FAdvance.Next(i);
    FX = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(FX) + w, INT_MAX / 2));
    return w;
  }

private:
  TWPRTFTextPaint& FEngine;
  TParagraph* FPar;
  TLine* FLine;
  TWPLineAdvance FAdvance;
  std::array<int, 256> FPlain{};
  int FX = 0;  // from the area's left edge, for the tab stops
};

}  // namespace

bool TWPRTFTextPaint::Get_Lin_from_Y(TParagraph*& par, TLine*& line, int x, int y)
{
  par = FirstPar();
  line = par ? par->FirstLine : nullptr;
  if (!par || !line)
    return false;
  if (y < line->Top)
    return true;
  // A paragraph's band reaches from its first line's area above to the lowest line's area below,
  // so a point in a page gap or margin finds the line that owns that area.
  auto bandTop = [](const TParagraph* p) { return static_cast<int64_t>(p->FirstLine->Top) - p->FirstLine->LayoutValues[0]; };
  auto walked = [](const TParagraph* p) { return p->Prop.Contains(paprIsRightPar) || !p->FirstLine; };
  // Bands follow the paragraphs downwards, so the walk may start at the paragraph the last call
  // found (while the chain is the same), stepping back until it starts at or above y.
  TParagraph* start = par;
  if (FLinFromYHint.First == par && FLinFromYHint.ChainStamp == ParChainStamp && FLinFromYHint.Par) {
    start = FLinFromYHint.Par;
    while (start->Prev && (walked(start) || bandTop(start) > y))
      start = start->Prev;
  }
  TParagraph* last = start;
  for (TParagraph* p = start; p; p = p->Next) {
    last = p;
    if (walked(p))
      continue;
    const int64_t top = bandTop(p);
    if (y < top)
      continue;
    // A later paragraph whose band starts at or above y holds it; this one's lines need no look.
    TParagraph* following = p->Next;
    while (following && walked(following))
      following = following->Next;
    if (following && bandTop(following) <= y)
      continue;
    int64_t bottom = top;
    for (TLine* l = p->FirstLine; l; l = l->Next)
      bottom = std::max<int64_t>(bottom, static_cast<int64_t>(l->Top) + l->Height + l->LayoutValues[1]);
    if (y >= bottom)
      continue;
    FLinFromYHint = {FirstPar(), ParChainStamp, p};
    // Inside a row: move right to the cell that holds x.
    TParagraph* hit = p;
    if (x > 0)
      while (hit->Prop.Contains(paprIsLeftPar) && hit->Next && hit->Next->FirstLine && x >= ParBorderRight(hit, true))
        hit = hit->Next;
    par = hit;
    const bool areas = !hit->Prop.Contains(paprIsRightPar);
    for (TLine* l = hit->FirstLine; l; l = l->Next) {
      const int64_t lineTop = static_cast<int64_t>(l->Top) - (areas ? l->LayoutValues[0] : 0);
      const int64_t lineBottom = static_cast<int64_t>(l->Top) + l->Height + (areas ? l->LayoutValues[1] : 0);
      if (y >= lineTop && y < lineBottom) {
        line = l;
        return true;
      }
    }
    line = Get_LastLine(hit);
    return true;
  }
  par = last;
  line = Get_LastLine(last);
  return false;
}

int TWPRTFTextPaint::GetXFromCP_Log(TParagraph* par, TLine* line, int pos)
{
  if (!par || !line || par->Prop.Contains(paprHidden))
    return 0;
  // The line starts where the painter starts it: its text area (border, spacing inside the border,
  // cell padding, indent), the number, then the alignment's offset.
  TWPPaintLineOpt opt;
  CalcLeftRightArea(opt, 0, line, par, 0);
  int64_t x = static_cast<int64_t>(opt.Text.Left) + GetNumberExtra(par, line);
  const int free = GetWidthOfAlignedPar(par, line);
  if (par->Align == paralCenter)
    x += free / 2;
  else if (par->Align == paralRight)
    x += free;
  else
    x = std::max<int64_t>(x, std::max(1, PixelUnit));  // text at the area edge starts one pixel in
  pos = std::clamp(pos, 0, static_cast<int>(line->Length));
  TLineWidths adv(*this, par, line);
  for (int i = 0; i < pos; ++i)
    x += adv.Next(i);
  return static_cast<int>(std::clamp<int64_t>(x, INT_MIN / 2, INT_MAX / 2));
}

int TWPRTFTextPaint::GetCpFrom_LogX(TParagraph* par, TLine* line, int x)
{
  if (!par || !line)
    return 0;
  int64_t at = GetXFromCP_Log(par, line, 0);
  const int n = line->Length;
  TLineWidths adv(*this, par, line);
  int pos = 0;
  while (pos < n) {
    const int w = adv.Next(pos);
    const bool leadByte = line->Attrs && line->Attrs[pos].Style.Contains(afsDBCSOne) && !DBCSTestMode;
    if (x < at + w / 2 && !leadByte)
      break;
    at += w;
    ++pos;
  }
  while (pos < n && line->Attrs &&
         (line->Attrs[pos].Width == 0 || (line->Attrs[pos].Style.Contains(afsDBCSTwo) && !DBCSTestMode)))
    ++pos;
  if (pos >= n)
    pos = (!line->Next || line->State.Contains(listHypenate)) ? n : std::max(0, n - 1);
  return pos;
}

int TWPRTFTextPaint::Get_LineWidth(TLine* line)
{
  if (!line)
    return 0;
  int64_t width = 0, pending = 0, all = 0;
  bool visible = false;
  // Without attributes tabs count as blanks.
  std::array<int, 256> plain{};
  if (!line->Attrs) {
    plain = PlainWidths(*this);
    plain['\t'] = plain[' '];
  }
  for (int i = 0; i < line->Length; ++i) {
    const unsigned char ch = static_cast<unsigned char>(line->Chars[i]);
    const int w = line->Attrs ? line->Attrs[i].Width : plain[ch];
    if (line->Attrs && line->Attrs[i].Style.Contains(afsHidden) && w <= 1 && !PaintMode.Contains(prShowHidden))
      continue;
    all += w;
    if (ch == ' ' || ch == '\t') {
      pending += w;
    } else if (ch == 10 || ch == 11) {
      pending = 0;
    } else {
      width += pending + w;
      pending = 0;
      visible = true;
    }
  }
  // Blanks typed at the end of a cell show at once: the cursor after them counts them.
  if (visible && line == CPLine && CPPar && CPPosition >= line->Length && CPPar->Prop.Contains(paprIsTable) &&
      (CPPar->Align == paralLeft || CPPar->Align == paralBlock))
    width += pending;
  return static_cast<int>(std::min<int64_t>(visible ? width : all, INT_MAX / 2));
}

int TWPRTFTextPaint::GetTextBounds(TRect& rect)
{
  // The lowest bottom rather than the last line's: in a last row a cell before the last can be taller.
  int64_t widest = 0, bottom = 0;
  for (TParagraph* p = FirstPar(); p; p = p->Next) {
    if (!p->FirstLine)
      continue;
    const int64_t room = static_cast<int64_t>(ParBorderRight(p, false)) - ParBorderLeft(p, false) - GetRightIndent(p);
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      const int64_t width = Get_LineWidth(l);
      const int64_t free = room - GetLeftIndent(p, l) - width;
      int64_t extra = 0;
      if (p->Align == paralCenter)
        extra = free > 1 ? free / 2 : 0;
      else if (p->Align == paralRight || p->Align == paralBlock)
        extra = std::max<int64_t>(0, free);
      widest = std::max(widest, width + extra);
      bottom = std::max<int64_t>(bottom, static_cast<int64_t>(l->Top) + l->Height);
    }
  }
  rect.Left = XBorder;
  rect.Top = YBorder;
  rect.Right = static_cast<int>(std::min<int64_t>(
      static_cast<int64_t>(rect.Left) + TwipToScreen(static_cast<int>(std::min<int64_t>(widest, INT_MAX / 2))) + LeftPageArea,
      INT_MAX / 2));
  rect.Bottom = static_cast<int>(std::min<int64_t>(
      static_cast<int64_t>(rect.Top) + TwipToScreen(static_cast<int>(std::min<int64_t>(bottom, INT_MAX / 2))), INT_MAX / 2));
  return rect.Bottom;
}

int TWPRTFTextPaint::GetYFromPar(int index)
{
  if (index == FYFromParIndex && FYFromParStamp == TextChangeStamp)
    return FYFromParY;
  TParagraph* par = index >= 0 ? ParagraphByNumber(index, false) : nullptr;
  const int y = par && par->FirstLine ? par->FirstLine->Top : 0;
  FYFromParIndex = index;
  FYFromParStamp = TextChangeStamp;
  FYFromParY = y;
  return y;
}

}  // namespace ampwise
