// The painter of TWPRTFTextPaint: areas, lines, character runs with the cached widths as
// advances, selection and shading backgrounds, underlines and the draw-text hook.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Region.h"
#include "richtext/engine/WPRtfPA.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

namespace {

// Longest run drawn with one text output.
constexpr int MaxRunLength = 300;

// Style bits a run may change without ending (never drawn differently).
bool SameRunAttr(const TAttr& a, const TAttr& b, bool printing)
{
  WrtStyle sa = a.Style, sb = b.Style;
  for (TOneWrtStyle ignored : {afsHyphen, afsDBCSOne, afsDBCSTwo}) {
    sa.Exclude(ignored);
    sb.Exclude(ignored);
  }
  if (printing) {
    sa.Exclude(afsMisSpelled);
    sb.Exclude(afsMisSpelled);
    sa.Exclude(afsWasChecked);
    sb.Exclude(afsWasChecked);
  }
  return sa == sb && a.Font == b.Font && a.Size == b.Size && a.Color == b.Color && a.Background == b.Background &&
         a.Reference == b.Reference;
}

uint8_t HookStyle(const TAttr& a)
{
  uint8_t s = 0;
  if (a.Style.Contains(afsItalic))
    s |= 1;
  if (a.Style.Contains(afsBold))
    s |= 2;
  if (a.Style.Contains(afsUnderline))
    s |= 4;
  if (a.Style.Contains(afsSub))
    s |= 8;
  if (a.Style.Contains(afsSuper))
    s |= 16;
  if (a.Style.Contains(afsStrikeOut))
    s |= 32;
  return s;
}

// Draws a run's text. Where `small` is not empty, its marked characters (the lower-case letters of a
// small-capitals run, already made capitals) go in a font as much smaller as small capitals are, each
// part of the run at its place from `dx`.
void RunTextOut(TCanvas& c, int x, int y, unsigned options, const TRect* clip, std::string_view text, const int* dx,
                std::string_view small)
{
  if (small.empty()) {
    c.ExtTextOut(x, y, options, clip, text, dx);
    return;
  }
  TFont& font = c.Font();
  const int full = font.Height();
  for (size_t i = 0; i < text.size();) {
    const bool reduced = small[i] != 0;
    size_t j = i;
    int width = 0;
    while (j < text.size() && (small[j] != 0) == reduced)
      width += dx[j++];
    if (reduced)
      font.SetHeight(full * WPSmallCapsFifths / 5);
    c.ExtTextOut(x, y, options, clip, text.substr(i, j - i), dx + i);
    if (reduced)
      font.SetHeight(full);
    x += width;
    i = j;
  }
}

bool IsObjectCharAt(const TLine* line, int i)
{
  return line->Chars[i] >= 1 && line->Chars[i] <= 3 && line->Attrs[i].Style.Contains(afsIsObject);
}

bool IsCellPar(const TParagraph* par)
{
  return par->Prop.Contains(paprIsTable);
}

// Whether the canvas's font is under 4 device pixels high (its logical height taken through the
// canvas's mapping).
bool FontUnderFourPixels(const TCanvas& c)
{
  const int logical = std::abs(c.Font().Height());
  return std::abs(c.LPtoDP({0, logical}).Y - c.LPtoDP({0, 0}).Y) < 4;
}

// A run too small to read drawn as a bar in its colour: as wide as the run, about as high as the
// font's x-height but at least one device pixel, standing on the baseline.
void PaintRunAsBlock(TCanvas& c, int x, int baseline, int width, TColor color)
{
  const int onePixel = std::max(1, std::abs(c.DPtoLP({0, 1}).Y - c.DPtoLP({0, 0}).Y));
  const int height = std::max(std::abs(c.Font().Height()) / 2, onePixel);
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(color);
  c.FillRect(Rect(x, baseline - height, x + width, baseline));
}

}  // namespace

bool F_WPPrintCharDebug = false;

void WPCopyShortString(char (&dest)[WPPaintShortString + 1], std::string_view text)
{
  const size_t n = std::min(text.size(), WPPaintShortString);
  std::memcpy(dest, text.data(), n);
  dest[n] = 0;
}

const TCharacterAttr* TWPRTFTextPaint::GetSpecialTextStyle(const TAttr& attr) const
{
  static constexpr std::array<std::pair<TOneWrtStyle, int>, 6> order{
      {{afsHidden, 1}, {afsIsInsertpoint, 0}, {afsHyperLink, 3}, {afsAutomatic, 2}, {afsProtected, 4}, {afsBookmark, 5}}};
  for (const auto& [style, index] : order)
    if (attr.Style.Contains(style)) {
      const TCharacterAttr* special = SpecialAttrs[static_cast<size_t>(index)].get();
      if (special && PaintMode.Contains(prOnlyPaintLine) && !special->AlsoUseForPrintout())
        return nullptr;
      return special;
    }
  return nullptr;
}

// The leader of the tab at `pos`, drawn over the room it takes: from `x` (on the canvas; `rel`
// from where the line's text starts), `width` long. The stop is looked up again as breaking
// found it; a stop that does not end where the tab ends gets no leader.
void TWPRTFTextPaint::PaintTabLeader(TParagraph* par, TLine* line, int pos, int x, int rel, int width, int base,
                                     TColor color)
{
  if (par->Align == paralCenter || par->Align == paralRight)
    return;
  const int start = rel + GetLeftIndent(par, line == par->FirstLine ? line : nullptr);
  if (GetNextTabPos(par, line, pos, start) != start + width || LastTabLeader == tlNone)
    return;
  TCanvas& c = *FCanvas;
  const int unit = std::max(1, PixelUnit);
  if (LastTabLeader == tlUnderline || LastTabLeader == tlThickLine) {
    c.Pen().SetStyle(psSolid);
    c.Pen().SetColor(color);
    c.Pen().SetWidth(LastTabLeader == tlThickLine ? 2 * unit : 1);
    c.MoveTo(x, base + unit);
    c.LineTo(x + width, base + unit);
    c.Pen().SetWidth(1);
    return;
  }
  static const char marks[] = {0, '.', '-', 0, 0, '=', static_cast<char>(183)};
  const char mark = marks[LastTabLeader];
  const int step = c.TextWidth(std::string_view(&mark, 1));
  if (step <= 0)
    return;
  // The marks keep about a mark's width from the text on both sides.
  const std::string text(static_cast<size_t>(std::max(0, width / step - 2)), mark);
  if (text.empty())
    return;
  c.SetBkMode(TRANSPARENT);
  c.SetTextColor(color);
  c.ExtTextOut(x + width - step - static_cast<int>(text.size()) * step, base, 0, nullptr, text, nullptr);
}

void TWPRTFTextPaint::Repaint()
{
  if (PaintingOff)
    return;
  ObjectsToRepaint.clear();
  FInRepaint = true;
  Paint();
  FInRepaint = false;
}

void TWPRTFTextPaint::Paint()
{
  if (InFullReformat || ScreenUpdatesOff || PaintingOff || LockedUpdates || FastMode || PaintMode.Contains(prWait) ||
      PaintMode.Contains(prOnlyPaintLine))
    return;
  Paint_Rec(0, 0, VisibleHeight, VisibleWidth);
}

void TWPRTFTextPaint::Paint_Rec(int x, int y, int height, int width)
{
  Paint_lRec(ScreenToTwip(x), ScreenToTwip(y), ScreenToTwip(height), ScreenToTwip(width));
}

void TWPRTFTextPaint::Paint_lRec(int x, int y, int height, int width)
{
  if (!FCanvas || ScreenUpdatesOff || height <= 0 || width <= 0 || InFullReformat || PaintingOff)
    return;
  if (OnPaintStart)
    OnPaintStart(this);
  SetThisViewPort(true);
  PaintedLines = 0;
  if (PaintMode.Contains(prOnlyPaintLine) || PaintMode.Contains(prWait) || FastMode)
    return;
  PageBackgroundsActive =
      ViewOptions.Contains(wpUseWatermark) && LayoutMargins.Contains(wpmaTop) && !PaintMode.Contains(prWait);
  if (!PageBackgroundsActive && !FPageBackgrounds.empty())
    FreePageBackgrounds();
  // Floating objects are cut out of the clip while the lines are painted, then painted on top.
  const bool floating = FloatingObjectsPresent();
  TRegion savedClip;
  const bool hadClip = FCanvas->GetClipRegion(savedClip);
  if (floating && (!FInRepaint || FloatingObjectsPainted)) {
    FCanvas->IntersectClipRect(Rect(x, y, x + width, y + height));
    PaintObjStack(true);
  }
  const int64_t areaTop = static_cast<int64_t>(y) + TopOffset;
  const int64_t areaBottom = areaTop + height;
  const int visibleBottom = std::max(VisibleHeightLayout, y + height);
  int64_t lastBottom = y;
  int painted = 0;
  bool stop = false;
  TParagraph* start = PaintWalkStart(areaTop);
  // The flat position of the walk's lines matters to a selection only.
  int flat = 0;
  if (start != FirstPar() && Selected()) {
    int dummy = 0;
    InternGetPosition(flat, dummy, dummy, dummy, start, start->FirstLine, 0);
  }
  // Each painted line compares with the selection's ends: they are counted once for the walk.
  std::pair<int, int> selection{-1, -1};
  if (BlockStartPar && BlockEndPar) {
    int dummy = 0;
    InternGetPosition(selection.first, dummy, dummy, dummy, BlockStartPar, BlockStartLine, BlockStartPos);
    InternGetPosition(selection.second, dummy, dummy, dummy, BlockEndPar, BlockEndLine, BlockEndPos);
    if (selection.first > selection.second)
      std::swap(selection.first, selection.second);
  }
  TWPSettingGuard<std::pair<int, int>> selectionGuard(FSelectionFlat, selection);
  for (TParagraph* par = start; par && !stop; par = par->Next) {
    if (par->FirstLine && par->FirstLine->Top - par->FirstLine->LayoutValues[0] - TopOffset > visibleBottom)
      break;
    if (PaintMode.Contains(prUsePageBreaks) && painted >= 3 && par->Prop.Contains(paprNewPage))
      break;
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      if (PaintMode.Contains(prUsePageBreaks) && painted >= 3 && line->State.Contains(listAutoNewPage)) {
        stop = true;
        break;
      }
      const int64_t top = static_cast<int64_t>(line->Top) - line->LayoutValues[0];
      const int64_t bottom = static_cast<int64_t>(line->Top) + line->Height + line->LayoutValues[1];
      const bool hiddenFirst = par == FirstPar() && WPParIsHidden(par);
      if (bottom > areaTop && top < areaBottom && (line->Height > 0 || line->LayoutValues[1] > 0 || hiddenFirst)) {
        FLineFlat = flat;
        ++PaintedLines;
        ++painted;
        Paint_line(par, line);
        FLineFlat = -1;
        lastBottom = std::max(lastBottom, bottom - TopOffset);
      }
      flat += line->Length;
    }
    ++flat;
  }
  // The rest of the area below the text.
  if (!PaintMode.Contains(prWhiteIsTransparent) && !PaintMode.Contains(prTransparent) && lastBottom < y + height) {
    TRect rest = Rect(x, static_cast<int>(lastBottom), x + width, y + height);
    if (ClipActive)
      rest = Rect(std::max(rest.Left, ClipRectLayout.Left), std::max(rest.Top, ClipRectLayout.Top),
                  std::min(rest.Right, ClipRectLayout.Right), std::min(rest.Bottom, ClipRectLayout.Bottom));
    const bool desktop = LayoutMargins.Contains(wpmaBottom);
    if (desktop || !DrawBackgrDone(FCanvas, rest, nullptr, nullptr, 0, 0)) {
      FCanvas->Brush().SetStyle(bsSolid);
      FCanvas->Brush().SetColor(desktop ? DesktopColor : Color());
      FCanvas->FillRect(rest);
    }
  }
  FCanvas->SetClipRegion(hadClip ? &savedClip : nullptr);
  if (floating)
    PaintObjStack(false);
  if (HighlightRect.Width() > 0 && HighlightRect.Height() > 0) {
    FCanvas->Brush().SetStyle(bsSolid);
    FCanvas->Brush().SetColor(HighlightRectColor);
    FCanvas->FillRect(HighlightRect);
  }
}

bool TWPRTFTextPaint::FloatingObjectsPresent()
{
  // Looked up again only after a layout or a change of the chain.
  if (FFloatingKnown.First != FirstPar() || FFloatingKnown.ChainStamp != ParChainStamp ||
      FFloatingKnown.TextStamp != TextChangeStamp) {
    FFloatingKnown = {FirstPar(), ParChainStamp, TextChangeStamp, false};
    for (TParagraph* par = FirstPar(); par && !FFloatingKnown.Floating; par = par->Next)
      FFloatingKnown.Floating = par->Prop.Contains(paprHasGraphics);
  }
  return FFloatingKnown.Floating;
}

void TWPRTFTextPaint::KeepPaintHints(const TPaintHintMark& mark, const TParagraph* freed, bool freedHadGraphics)
{
  // Measuring forgets the floating-object answer itself when a paragraph's mark changes.
  TParagraph* first = FirstPar();
  if (FWalkStart.First == first && FWalkStart.ChainStamp == mark.ChainStamp && FWalkStart.Par != freed)
    FWalkStart.ChainStamp = ParChainStamp;
  if (FFloatingKnown.First == first && FFloatingKnown.ChainStamp == mark.ChainStamp &&
      FFloatingKnown.TextStamp == mark.TextStamp && !(FFloatingKnown.Floating && freedHadGraphics)) {
    FFloatingKnown.ChainStamp = ParChainStamp;
    FFloatingKnown.TextStamp = TextChangeStamp;
  }
}

TParagraph* TWPRTFTextPaint::PaintWalkStart(int64_t areaTop)
{
  // The paragraph the last area paint started at, while the chain holds it, else the first.
  TParagraph* first = FirstPar();
  TParagraph* par = FWalkStart.First == first && FWalkStart.ChainStamp == ParChainStamp && FWalkStart.Par
                        ? FWalkStart.Par
                        : first;
  if (!par)
    return par;
  auto top = [](const TParagraph* p) -> int64_t {
    return p->FirstLine ? static_cast<int64_t>(p->FirstLine->Top) - p->FirstLine->LayoutValues[0] : INT64_MAX;
  };
  auto sameRow = [&](const TParagraph* p, const TParagraph* prev) {
    return IsCellPar(p) && IsCellPar(prev) && prev->FirstLine && p->FirstLine && prev->FirstLine->Top == p->FirstLine->Top;
  };
  // Forwards past paragraphs whose next one still starts above the area.
  while (par->Next && top(par->Next) <= areaTop)
    par = par->Next;
  // Back to a paragraph that starts above the area, with the cells of its row, and one more, so
  // that a paragraph reaching into the area from above is painted.
  while (par->Prev && (top(par) > areaTop || sameRow(par, par->Prev)))
    par = par->Prev;
  if (par->Prev)
    par = par->Prev;
  while (par->Prev && sameRow(par, par->Prev))
    par = par->Prev;
  FWalkStart = {first, ParChainStamp, par};
  return par;
}

void TWPRTFTextPaint::CalcLeftRightArea(TWPPaintLineOpt& opt, int xOffset, TLine* line, TParagraph* par, int y)
{
  const int left = ParBorderLeft(par, false);
  int right = ParBorderRight(par, false);
  if (right == INT_MAX)
    right = left + TextWidthLayout;
  opt.Text.Left = xOffset + left + ParBorderPicExtra(par, line) + GetLeftIndent(par, line);
  opt.Text.Right = xOffset + right - GetRightIndent(par);
  opt.Text.Top = y;
  opt.Text.Bottom = y + line->Height;
}

int TWPRTFTextPaint::GetWidthOfAlignedPar(TParagraph* par, TLine* line)
{
  if (!par || !line)
    return 0;
  TWPPaintLineOpt opt;
  CalcLeftRightArea(opt, 0, line, par, 0);
  const int64_t used = static_cast<int64_t>(GetNumberExtra(par, line)) + Get_LineWidth(line);
  return static_cast<int>(std::max<int64_t>(0, opt.Text.Right - opt.Text.Left - used));
}

void TWPRTFTextPaint::Paint_line(TParagraph* par, TLine* line)
{
  if (!FCanvas || !par || !line || PaintMode.Contains(prWait) || FastMode)
    return;
  if (PaintingOff && !PaintMode.Contains(prOnlyPaintLine))
    return;
  // A hidden paragraph shows nothing of its own, but a line of it that ends a page carries that
  // page's bottom area (margin, footer, gap), which is painted.
  const bool hiddenPar = (par->Prop.Contains(paprHidden) || par->Prop.Contains(papxHidden)) && par != FirstPar();
  if (hiddenPar && line->LayoutValues[1] == 0)
    return;
  const int y = line->Top - TopOffset;
  if (!PaintMode.Contains(prIgnoreHeight) && !PaintMode.Contains(prOnlyPaintLine) &&
      (y + line->Height + line->LayoutValues[1] < 0 ||
       y - line->LayoutValues[0] > std::max(VisibleHeightLayout, 0) + line->Height))
    return;
  if (ClipActive && (y + line->Height + line->LayoutValues[1] <= ClipRectLayout.Top ||
                     y - line->LayoutValues[0] >= ClipRectLayout.Bottom))
    return;
  TWPPaintLineOpt opt;
  CalcLeftRightArea(opt, PaintMode.Contains(prIgnoreLeftOffset) ? 0 : -LeftOffset, line, par, y);
  if (par->Align == paralRight)
    opt.AlignOffset = GetWidthOfAlignedPar(par, line);
  else if (par->Align == paralCenter)
    opt.AlignOffset = GetWidthOfAlignedPar(par, line) / 2;
  opt.Baseline = y + line->Base;
  const bool printing = PaintMode.Contains(prOnlyPaintLine);
  // Page areas (screen only): the paper between the desktop strips, the margins above and below.
  if (!printing && !PaintMode.Contains(prTransparent) && !LayoutMargins.Empty()) {
    const int xOff = PaintMode.Contains(prIgnoreLeftOffset) ? 0 : -LeftOffset;
    const int textLeft = xOff + ScreenToTwip(XBorder + LeftPageArea);
    opt.HasPageAreas = true;
    opt.PageLeft = xOff + ScreenToTwip(XBorder) + (LayoutMargins.Contains(wpmaLeft) ? ScreenToTwip(BaseLeftArea) : 0);
    opt.PageRight = LayoutMargins.Contains(wpmaRight)
                        ? textLeft + TextWidthLayout + ScreenToTwip(2 + RightPageArea - BaseRightArea)
                        : textLeft + TextWidthLayout + ScreenToTwip(2 + RightPageArea);
    opt.DrawFrame = LayoutMargins.Contains(wpmaDrawFrame);
    if (line->LayoutValues[0] > 0) {
      opt.HasAreaAbove = true;
      opt.AreaAbove = Rect(opt.PageLeft, y - line->LayoutValues[0], opt.PageRight, y);
    }
    if (line->LayoutValues[1] > 0) {
      opt.HasAreaBelow = true;
      opt.AreaBelow = Rect(opt.PageLeft, y + line->Height, opt.PageRight, y + line->Height + line->LayoutValues[1]);
      if (LayoutMargins.Contains(wpmaPageGap) && !par->Prop.Contains(paprIsRightPar)) {
        // What follows the page: an automatic break, a manual one, or the end of the text.
        TParagraph* rowEnd = par;
        while (IsCellPar(rowEnd) && rowEnd->Prop.Contains(paprIsLeftPar) && rowEnd->Next)
          rowEnd = rowEnd->Next;
        TParagraph* next = rowEnd->Next;
        if (!line->Next && !next)
          opt.Marker = ViewOptions.Contains(wpNoEndOfDocumentLine) ? wpmkInvisible : wpmkSolid;
        else if (!line->Next && next->Prop.Contains(paprNewPage))
          opt.Marker = wpmkDashed;
        else
          opt.Marker = wpmkDotted;
      }
    }
  }
  if (hiddenPar) {
    PaintPageAreas(par, line, opt);
    return;
  }
  // Shading.
  if (par->Prop.Contains(paprIsMergeCommandStart) || par->Prop.Contains(paprIsMergeCommandEnd)) {
    opt.HasShading = true;
    opt.Shading = clBtnFace;
  } else if (par->Color != 0 && !PaintMode.Contains(prAllTransparent)) {
    const int index = Use256Colors ? par->Color : (par->Color > 15 ? par->Color >> 4 : par->Color & 15);
    opt.HasShading = true;
    opt.Shading = ShadedColor(index, par->Shading);
  }
  // Selection.
  if (!PaintMode.Contains(prIgnoreSelections) && !(printing) && !ViewOptions.Contains(wpHideSelection)) {
    if (par->Prop.Contains(paprIsSelected)) {
      opt.LineSelected = true;
      opt.SelFrom = 0;
      opt.SelTo = line->Length;
      opt.LineEndSelected = true;
    } else if (Selected()) {
      int a = FSelectionFlat.first, b = FSelectionFlat.second, lineFlat = FLineFlat, dummy = 0;
      if (a < 0) {
        InternGetPosition(a, dummy, dummy, dummy, BlockStartPar, BlockStartLine, BlockStartPos);
        InternGetPosition(b, dummy, dummy, dummy, BlockEndPar, BlockEndLine, BlockEndPos);
        if (a > b)
          std::swap(a, b);
      }
      if (lineFlat < 0)
        InternGetPosition(lineFlat, dummy, dummy, dummy, par, line, 0);
      opt.SelFrom = std::clamp(a - lineFlat, 0, static_cast<int>(line->Length));
      opt.SelTo = std::clamp(b - lineFlat, 0, static_cast<int>(line->Length));
      const int end = lineFlat + line->Length;
      opt.LineEndSelected = !line->Next && a <= end && b > end;
      opt.LineSelected = opt.SelFrom == 0 && opt.SelTo == line->Length && opt.LineEndSelected;
    }
  }
  if (par->FirstLine == line && par->NumberStyle != 0) {
    TWPRTFNumberingStyle* style = nullptr;
    WPCopyShortString(opt.NumberText, GetNumberText(par, style));
  }
  PaintLineWithOpt(par, line, opt);
}

void TWPRTFTextPaint::PaintRunThroughBitmap(TParagraph* par, TLine* line, const TRect& cell, int x, int baseline,
                                            std::string_view text, const int* dx, TColor textColor,
                                            std::string_view small)
{
  TCanvas& c = *FCanvas;
  // The cell's pixels on the device; the bitmap takes the canvas's mapping shifted onto them, so
  // background and run land on the same pixels as drawn directly.
  const TPoint d0 = c.LPtoDP(Point(cell.Left, cell.Top));
  const TPoint d1 = c.LPtoDP(Point(cell.Right, cell.Bottom));
  const int w = std::max(1, d1.X - d0.X), h = std::max(1, d1.Y - d0.Y);
  TBitmap& bitmap = OffscreenBitmap();
  if (bitmap.Width() < w || bitmap.Height() < h)
    bitmap.SetSize(std::max(bitmap.Width(), w), std::max(bitmap.Height(), h));
  TCanvas& bc = bitmap.Canvas();
  bc.SelectClipRect(nullptr);
  bc.SetMapMode(c.MapMode());
  bc.SetWindowExt(c.WindowExt().cx, c.WindowExt().cy);
  bc.SetViewportExt(c.ViewportExt().cx, c.ViewportExt().cy);
  bc.SetWindowOrg(c.WindowOrg().X, c.WindowOrg().Y);
  bc.SetViewportOrg(c.ViewportOrg().X - d0.X, c.ViewportOrg().Y - d0.Y);
  FOffscreenMapped = true;
  if (!DrawBackgrDone(&bc, cell, line, par, BackgroundScrolls ? LeftOffset : 0, BackgroundScrolls ? TopOffset : 0)) {
    bc.Brush().SetStyle(bsSolid);
    bc.Brush().SetColor(Color());
    bc.FillRect(cell);
  }
  FOffscreenMapped = false;
  bc.Font().Assign(&c.Font());
  bc.SetTextAlign(c.TextAlign());
  bc.SetBkMode(TRANSPARENT);
  bc.SetTextColor(textColor);
  RunTextOut(bc, x, baseline, ETO_CLIPPED, &cell, text, dx, small);
  // Back to the plain mapping the object painting expects.
  bc.SetMapMode(MM_TEXT);
  bc.SetWindowOrg(0, 0);
  bc.SetViewportOrg(0, 0);
  bc.Release();
  const TRect source = Rect(0, 0, w, h);
  c.DrawImage(cell, bitmap.Image(), &source, cmSrcCopy);
}

void TWPRTFTextPaint::PaintLineWithOpt(TParagraph* par, TLine* line, TWPPaintLineOpt& opt)
{
  if (!FCanvas)
    return;
  TCanvas& c = *FCanvas;
  const bool printing = PaintMode.Contains(prOnlyPaintLine);
  const bool hook = static_cast<bool>(OnDrawText);
  const TRect lineRect = Rect(opt.Text.Left, opt.Text.Top, opt.Text.Right, opt.Text.Bottom);
  TWPDrawTextEventPar hp;
  hp.Par = par;
  hp.Line = line;
  if (hook) {
    hp.Mode = wdtStartLine;
    hp.Align = par->Align;
    hp.StyleNr = par->StyleNr;
    hp.ParID = par->ParID;
    hp.ShadingColor = opt.HasShading ? opt.Shading : Color();
    OnDrawText(this, hp, lineRect, 0, 0, nullptr);
  }
  // The background of the whole line band.
  const bool transparentArea =
      PaintMode.Contains(prTransparent) || printing || PaintMode.Contains(prWhiteIsTransparent);
  c.Brush().SetStyle(bsSolid);
  if (!hook && (!transparentArea || opt.HasShading) && !opt.HeaderFooterArea) {
    const int pageLeft = PaintMode.Contains(prIgnoreLeftOffset) ? 0 : -LeftOffset;
    // Between the desktop strips of the page views the paper; without them the whole width of the
    // visible area, so that nothing an earlier zoom or scroll position drew stays beside the text.
    const bool paperOnly =
        opt.HasPageAreas && (LayoutMargins.Contains(wpmaLeft) || LayoutMargins.Contains(wpmaRight));
    TRect band = paperOnly ? Rect(opt.PageLeft, lineRect.Top, opt.PageRight, lineRect.Bottom)
                           : Rect(std::min({0, pageLeft, lineRect.Left}), lineRect.Top,
                                  std::max({lineRect.Right, VisibleWidthLayout,
                                            pageLeft + ScreenToTwip(LeftPageArea) + TextWidthLayout +
                                                ScreenToTwip(RightPageArea)}),
                                  lineRect.Bottom);
    // A cell fills its own part of the row: the cells beside it are painted before or after it.
    // The row's first and last cells also fill the page beside the table.
    if (IsCellPar(par)) {
      if (par->Prop.Contains(paprIsRightPar))
        band.Left = std::max(band.Left, pageLeft + ParBorderLeft(par, true));
      if (par->Prop.Contains(paprIsLeftPar))
        band.Right = std::min(band.Right, pageLeft + ParBorderRight(par, true));
    }
    if (!transparentArea && !DrawBackgrDone(&c, band, line, par, 0, 0)) {
      c.Brush().SetStyle(bsSolid);
      c.Brush().SetColor(PaintMode.Contains(prIgnoreDefaultBKColor) ? clWhite : Color());
      c.FillRect(band);
    }
    if (opt.HasShading) {
      c.Brush().SetColor(opt.Shading);
      c.FillRect(lineRect);
    }
  }
  if (!opt.HeaderFooterArea)
    PaintPageAreas(par, line, opt);
  c.SetTextAlign(TA_LEFT | TA_BASELINE);
  c.SetBkMode(TRANSPARENT);
  int x = lineRect.Left;
  // Header and footer text in the page views is grey.
  const bool grey = opt.HeaderFooterArea && !printing && !ViewOptions.Contains(wpDontGrayHeaderFooterInLayout);
  // Number text.
  if (opt.NumberText[0] && line->Length > 0) {
    // The first character's font, or the numbering style's own (a bullet's symbol face), as the
    // room before the text was measured with.
    TAttr first = line->Attrs ? line->Attrs[0] : par->EndAttr;
    TWPRTFNumberingStyle* style = nullptr;
    GetNumberText(par, style);
    if (style && !style->Font.empty())
      first.Font = static_cast<uint8_t>(Header().AddFontName(style->Font.c_str()));
    if (style && style->Size > 0)
      first.Size = static_cast<uint8_t>(std::clamp(style->Size, 1, 255));
    SetCanvasAttr(first, par, 0, line);
    c.SetTextColor(c.Font().Color());
    const std::string_view number(opt.NumberText);
    if (hook) {
      hp.Mode = wdtPar;
      hp.FontHeight = c.Font().Height();
      WPCopyShortString(hp.FontName, c.Font().Name());
      hp.Charset = c.Font().Charset();
      OnDrawText(this, hp, lineRect, 0, static_cast<int>(number.size()), opt.NumberText);
    } else {
      c.ExtTextOut(x, opt.Baseline, 0, nullptr, number, nullptr);
    }
  }
  x += GetNumberExtra(par, line) + opt.AlignOffset;

  const int n = line->Length;
  const bool justified = par->Align == paralBlock && (line->JustifyExtra > 0 || line->JustifyRest > 0);
  std::vector<int> dx;
  std::string text;
  std::string small;
  int prevBase = 0;
  bool prevNormal = true;
  int pos = 0;
  const TAttr plain = par->EndAttr;
  auto attrAt = [&](int i) -> const TAttr& { return line->Attrs ? line->Attrs[i] : plain; };
  TWPLineAdvance advance{line, justified, plain.Width};
  auto selected = [&](int i) { return opt.LineSelected || (i >= opt.SelFrom && i < opt.SelTo); };
  // What the canvas can show; a canvas without its device yet (a control's before its first
  // drawing) skips nothing.
  const TRect drawable = c.ClipRect();
  const bool mayCull = !hook && c.Device() && drawable.Right > drawable.Left;
  while (pos < n) {
    const TAttr& a = attrAt(pos);
    if (a.Style.Contains(afsHidden) && !PaintMode.Contains(prShowHidden) && !ViewOptions.Contains(wpShowInvisibleText)) {
      ++pos;
      continue;
    }
    int end = pos + 1;
    const bool sel = selected(pos);
    const bool tabBreak = printing || ViewOptions.Contains(wpShowTAB);
    auto objectAt = [&](int i) { return line->Attrs && IsObjectCharAt(line, i); };
    const bool object = objectAt(pos);
    if (!(justified && line->Chars[pos] == ' ') && !(tabBreak && line->Chars[pos] == '\t') && !object)
      while (end < n && end - pos < MaxRunLength && SameRunAttr(attrAt(end), a, printing) && selected(end) == sel &&
             !(justified && line->Chars[end] == ' ') && !(tabBreak && line->Chars[end] == '\t') &&
             !attrAt(end).Style.Contains(afsHidden) && !objectAt(end))
        ++end;
    text.assign(line->Chars + pos, static_cast<size_t>(end - pos));
    dx.resize(text.size());
    int width = 0;
    for (int i = pos; i < end; ++i) {
      if (static_cast<unsigned char>(text[static_cast<size_t>(i - pos)]) < 32)
        text[static_cast<size_t>(i - pos)] = ' ';
      dx[static_cast<size_t>(i - pos)] = advance.Next(i);
      width += dx[static_cast<size_t>(i - pos)];
    }
    // Runs wholly outside what the canvas can show are not drawn (a long unbroken line): every
    // run is clipped to its cell, so nothing of them could show. Objects are painted anyway, as
    // painting records where they are.
    if (mayCull && !object && (x + width <= drawable.Left || x >= drawable.Right)) {
      prevNormal = !(a.Style.Contains(afsSuper) || a.Style.Contains(afsIsFootnote));
      prevBase = a.Base;
      x += width;
      pos = end;
      continue;
    }
    SetCanvasAttr(a, par, pos, line);
    // The governing special-text attribute, with its hot colours on the hot paragraph.
    const TCharacterAttr* special = GetSpecialTextStyle(a);
    const bool hot = special && a.Style.Contains(afsHotStyle) && par == HotPar;
    TColor textColor = grey ? static_cast<TColor>(0x808080)
                       : hot && special->UseHotTextColor() ? special->HotTextColor()
                                                           : c.Font().Color();
    // An edit-field mark shows its alias.
    if (a.Style.Contains(afsIsInsertpoint) && !object)
      for (size_t k = 0; k < text.size(); ++k) {
        const auto ch = static_cast<uint8_t>(line->Chars[pos + static_cast<int>(k)]);
        const AnsiString& alias = ch == WPEditFieldStart ? WPEditFieldStartAlias : WPEditFieldEndAlias;
        if ((ch == WPEditFieldStart || ch == WPEditFieldEnd) && !alias.empty())
          text[k] = alias[0];
      }
    // Capitals and small capitals show the capitals of the lower-case letters.
    small.clear();
    if (a.Style.Contains(afsCaps) || a.Style.Contains(afsSmallCaps)) {
      const bool smallCaps = !a.Style.Contains(afsCaps);
      const int charset = Header().Font(a.Font == 255 ? 0 : a.Font).Charset;
      if (smallCaps)
        small.assign(text.size(), '\0');
      for (size_t k = 0; k < text.size(); ++k) {
        const TAttr& ka = attrAt(pos + static_cast<int>(k));
        if (object || ka.Style.Contains(afsDBCSOne) || ka.Style.Contains(afsDBCSTwo))
          continue;
        const auto ch = static_cast<uint8_t>(text[k]);
        const uint8_t capital = WPCapitalOf(ch, charset);
        if (capital != ch) {
          text[k] = static_cast<char>(capital);
          if (smallCaps)
            small[k] = 1;
        }
      }
    }
    // Vertical place of the run.
    int base = opt.Baseline;
    const bool super = a.Style.Contains(afsSuper) || a.Style.Contains(afsIsFootnote);
    if (super)
      base -= prevNormal ? std::max<int>(prevBase - a.Base, a.Base / 3) : a.Base / 3;
    else if (a.Style.Contains(afsSub) && a.Base < line->Base)
      base += a.Base / 5;
    const TRect cell = Rect(x, lineRect.Top, x + width, lineRect.Bottom);
    // Background rule.
    bool opaque = false;
    TColor back = 0;
    const bool hotBack = hot && special->UseHotBackgroundColor();
    const bool ownBack = (Use256Colors ? a.Background : (a.Color >> 4)) != 0 ||
                         (special && special->UseBackgroundColor()) || hotBack;
    if (sel) {
      opaque = true;
      back = SelectionBackground;
      textColor = SelectionTextColor;
    } else if (ownBack && !PaintMode.Contains(prAllTransparent)) {
      opaque = true;
      back = hotBack ? special->HotBackgroundColor() : c.Brush().Color();
    } else if (opt.HasShading) {
      opaque = true;
      back = opt.Shading;
    } else if (!PaintMode.Contains(prTransparent) && !ShowBackground() && !printing &&
               !PaintMode.Contains(prWhiteIsTransparent)) {
      opaque = true;
      back = PaintMode.Contains(prIgnoreDefaultBKColor) ? clWhite : Color();
    }
    if (object) {
      if (opaque && !hook) {
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(back);
        c.FillRect(cell);
      } else if (!hook && ShowBackground()) {
        DrawBackgrDone(&c, cell, line, par, 0, 0);
      }
      c.SetTextColor(textColor);
      PaintObjectChar(par, line, pos, cell, base);
    } else if (hook) {
      hp.Mode = wdtChar;
      hp.Attr = &a;
      hp.CharPos = pos;
      hp.Style = HookStyle(a);
      hp.Size = a.Size ? a.Size : DefaultFontSize;
      hp.FontHeight = c.Font().Height();
      WPCopyShortString(hp.FontName, c.Font().Name());
      hp.Charset = c.Font().Charset();
      hp.TextColor = textColor == wpClWindowText ? 0 : textColor;
      hp.Y = base;
      OnDrawText(this, hp, cell, 0, static_cast<int>(text.size()), text.c_str());
    } else {
      const bool asBlock = PaintMode.Contains(prDrawSmallAsBlock) && FontUnderFourPixels(c);
      if (asBlock) {
        if (opaque) {
          c.Brush().SetStyle(bsSolid);
          c.Brush().SetColor(back);
          c.FillRect(cell);
        } else if (ShowBackground() && !printing) {
          DrawBackgrDone(&c, cell, line, par, 0, 0);
        }
        PaintRunAsBlock(c, x, base, width, textColor);
      } else if (opaque) {
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(back);
        c.FillRect(cell);
        c.SetTextColor(textColor);
        RunTextOut(c, x, base, ETO_CLIPPED, &cell, text, dx.data(), small);
      } else if (ShowBackground() && !printing && ViewOptions.Contains(wpUseDoubleBuffer) && !Rm1440 &&
                 cell.Width() > 0) {
        PaintRunThroughBitmap(par, line, cell, x, base, text, dx.data(), textColor, small);
      } else {
        // Over a background picture the picture goes first, and the glyphs alone go over it.
        if (ShowBackground() && !printing)
          DrawBackgrDone(&c, cell, line, par, 0, 0);
        c.SetBkMode(TRANSPARENT);
        c.SetTextColor(textColor);
        RunTextOut(c, x, base, ETO_CLIPPED, &cell, text, dx.data(), small);
      }
      const int unit = std::max(1, PixelUnit);
      if (!asBlock && end == pos + 1 && line->Chars[pos] == '\t' && width > 0)
        PaintTabLeader(par, line, pos, x, x - lineRect.Left - opt.AlignOffset, width, base, textColor);
      // Emboss and engrave of a hot style: twice more, one pixel off, in the effect and text colour.
      if (hot && special->HotEffect() != wpeffNone && !asBlock) {
        const int d = special->HotEffect() == wpeffPopup ? -unit : unit;
        c.SetBkMode(TRANSPARENT);
        c.SetTextColor(special->HotEffectColor());
        RunTextOut(c, x + d, base + d, ETO_CLIPPED, &cell, text, dx.data(), small);
        c.SetTextColor(textColor);
        RunTextOut(c, x, base, ETO_CLIPPED, &cell, text, dx.data(), small);
      }
      // Marks of tabs, blanks and non-breaking blanks (screen only).
      if (!printing && !opt.HeaderFooterArea) {
        int cx = x;
        for (int i = pos; i < end; ++i) {
          const int w = dx[static_cast<size_t>(i - pos)];
          const unsigned char ch = static_cast<unsigned char>(line->Chars[i]);
          if (ch == '\t' && ViewOptions.Contains(wpShowTAB) && w > 4 * unit) {
            const int my = base - a.Base / 3;
            c.Pen().SetStyle(psSolid);
            c.Pen().SetWidth(1);
            c.Pen().SetColor(textColor);
            c.MoveTo(cx + unit, my);
            c.LineTo(cx + w - unit, my);
            c.MoveTo(cx + w - 3 * unit, my - 2 * unit);
            c.LineTo(cx + w - unit, my);
            c.LineTo(cx + w - 3 * unit, my + 2 * unit + unit);
          } else if ((ch == ' ' && ViewOptions.Contains(wpShowSPC)) || (ch == 160 && ViewOptions.Contains(wpShowHardSPC))) {
            c.Brush().SetStyle(bsSolid);
            c.Brush().SetColor(textColor);
            const int dotX = cx + w / 2, dotY = base - a.Base / 2;
            c.FillRect(Rect(dotX, dotY, dotX + unit, dotY + unit));
          }
          cx += w;
        }
      }
      if (F_WPPrintCharDebug) {
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(Rm1440 ? clBlack : static_cast<TColor>(0x808080));
        c.FrameRect(cell);
      }
      // Underlines.
      bool underline = a.Style.Contains(afsUnderline) && !par->Prop.Contains(paprHidden);
      bool doubleUnderline = false;
      if (special) {
        if (special->Underline() == tsTRUE)
          underline = true;
        else if (special->Underline() == tsFALSE)
          underline = false;
        doubleUnderline = special->DoubleUnderline();
      }
      if (underline) {
        c.Pen().SetStyle(a.Style.Contains(afsHyperLink) ? psDot : psSolid);
        c.Pen().SetColor(special && special->UseUnderlineColor() ? special->UnderlineColor() : textColor);
        c.Pen().SetWidth(1);
        const int uy = base + std::max(unit, a.Height > a.Base ? (a.Height - a.Base) / 3 : unit);
        c.MoveTo(x, uy);
        c.LineTo(x + width, uy);
        if (doubleUnderline) {
          c.MoveTo(x, uy + 2 * unit);
          c.LineTo(x + width, uy + 2 * unit);
        }
        c.Pen().SetStyle(psSolid);
      }
      if (a.Style.Contains(afsMisSpelled) && !printing && !par->Prop.Contains(paprHidden)) {
        c.Pen().SetColor(MisspelledTextColor);
        c.Pen().SetWidth(1);
        const int step = 3 * unit;
        const int zy = base + unit;
        std::vector<TPoint> zig;
        for (int zx = x, k = 0; zx <= x + width; zx += step, ++k)
          zig.push_back(Point(zx, k % 2 ? zy + 2 * unit : zy));
        if (zig.size() > 1)
          c.Polyline(zig);
      }
    }
    prevNormal = !super;
    prevBase = a.Base;
    x += width;
    pos = end;
  }
  // The line end.
  const bool lastOfPar = !line->Next;
  if (opt.LineEndSelected && lastOfPar && !hook) {
    const TAttr& a = n > 0 ? attrAt(n - 1) : plain;
    SetGlobalVar(const_cast<TAttr*>(&a));
    const int w = CurrentMetrics() ? CurrentMetrics()->Widths[32] : CurrentSpaceWidth;
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(SelectionBackground);
    c.FillRect(Rect(x, lineRect.Top, x + std::max(w, 1), lineRect.Bottom));
  }
  // Line end marks (screen only).
  const bool softEnd = n > 0 && line->Chars[n - 1] == 10;
  if (!printing && !hook && (ViewOptions.Contains(wpShowCR) || (ViewOptions.Contains(wpShowNL) && softEnd)) &&
      !(softEnd && !ViewOptions.Contains(wpShowNL)) && !opt.HeaderFooterArea) {
    TAttr a = n > 0 ? attrAt(n - 1) : plain;
    SetCanvasAttr(a, par, n, line);
    c.SetTextColor(c.Font().Color());
    if (line->State.Contains(listHypenate)) {
      c.ExtTextOut(x, opt.Baseline, 0, nullptr, "-", nullptr);
    } else if (!lastOfPar) {
      c.Font().SetName("WingDings");
      c.Font().SetCharset(SYMBOL_CHARSET);
      c.Font().SetStyle(0);
      c.Font().SetHeight(c.Font().Height() * 3 / 4);
      c.SetTextColor(c.Font().Color());
      c.ExtTextOut(x, opt.Baseline, 0, nullptr, std::string(1, static_cast<char>(195)), nullptr);
    } else {
      std::string mark(1, static_cast<char>(par->Prop.Contains(paprIsTable) ? 164 : 182));
      if (!par->Prop.Contains(paprIsTable) && par->Next && par->Next->Prop.Contains(paprNewPage))
        mark += static_cast<char>(172);
      c.Font().SetName("Arial");
      c.Font().SetCharset(DEFAULT_CHARSET);
      c.Font().SetStyle(0);
      c.SetTextColor(c.Font().Color());
      c.ExtTextOut(x, opt.Baseline, 0, nullptr, mark, nullptr);
    }
  }
  PaintBorders(par, line, opt);
  if (hook) {
    hp.Mode = wdtEndLine;
    hp.Attr = nullptr;
    OnDrawText(this, hp, Rect(x, lineRect.Top, lineRect.Right, lineRect.Bottom), 0, 0, nullptr);
  }
}

}  // namespace ampwise
