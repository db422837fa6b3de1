// The painter's page work: page areas with the desktop around them, page frames, page-break
// markers with the gap number, headers and footers, paragraph borders and grid lines, the
// background picture and the cache of page backgrounds.
#include <algorithm>
#include <climits>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Region.h"
#include "richtext/engine/WPRtfPA.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

namespace {

// Null gives false, and that is what ends the loop in CellBelow after the last paragraph.
bool IsCell(const TParagraph* par)
{
  return par && par->Prop.Contains(paprIsTable);
}

// The cell of the next row of the same table that starts where `cell` starts, or nil.
const TParagraph* CellBelow(const TParagraph* cell)
{
  // Needs a cell with a non-null Cell. The flag paprIsLeftPar means that another cell of the row
  // follows, so the first loop stops at the row's last cell and the next paragraph opens the row
  // below.
  const TParagraph* p = cell;
  while (p->Prop.Contains(paprIsLeftPar) && p->Next)
    p = p->Next;
  for (p = p->Next; IsCell(p) && p->Cell && p->Cell->TableNr == cell->Cell->TableNr; p = p->Next) {
    if (p->Cell->Start == cell->Cell->Start)
      return p;
    // Starts grow along a row, so once one lies past the wanted start no match can follow. A cell
    // without paprIsLeftPar ends the row. With starts 0, 100 and 200, a search for 100 passes 0
    // and returns the second cell, while a search for 50 stops at 100.
    if (p->Cell->Start > cell->Cell->Start || !p->Prop.Contains(paprIsLeftPar))
      break;
  }
  return nullptr;
}

// The border lines of a paragraph without the finishing mark, to compare neighbours.
TBorderType FrameLines(const TParagraph* par)
{
  // A copy, so taking BlFinish out leaves the paragraph's own border as it is.
  TBorderType lines = par->Border.Lines;
  lines.Exclude(BlFinish);
  return lines;
}

}  // namespace

// Paints in layers, each over the one before: desktop beside the line, the area above with its
// header, the area below with its footer, the gap marker and last the frame. With an OnDrawText
// handler nothing is painted here.
void TWPRTFTextPaint::PaintPageAreas(TParagraph* par, TLine* line, TWPPaintLineOpt& opt)
{
  if (!opt.HasPageAreas || OnDrawText)
    return;
  TCanvas& c = *FCanvas;
  const int one = ScreenToTwip(1);
  // The strips span the visible width and also a page that hangs out of it. With PageLeft at -50
  // the left edge is -50 too, so the left strip has no width and `fill` drops it.
  const int leftEdge = std::min(0, opt.PageLeft);
  const int rightEdge = std::max(VisibleWidthLayout, opt.PageRight);
  const bool sides = LayoutMargins.Contains(wpmaLeft) || LayoutMargins.Contains(wpmaRight);
  auto fill = [&](TColor color, int left, int top, int right, int bottom) {
    if (left >= right || top >= bottom)
      return;
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(color);
    c.FillRect(Rect(left, top, right, bottom));
  };
  // Without desktop strips at the sides the paper reaches the edges of the visible area.
  const int paperLeft = sides ? opt.PageLeft : leftEdge, paperRight = sides ? opt.PageRight : rightEdge;
  // DrawBackgrDone answers false when it has put nothing down, and then the plain colour is
  // filled. In the transparent and paper modes it answers true without drawing, so the area keeps
  // what is already there.
  auto paper = [&](int top, int bottom) {
    if (sides) {
      fill(DesktopColor, leftEdge, top, opt.PageLeft, bottom);
      fill(DesktopColor, opt.PageRight, top, rightEdge, bottom);
    }
    if (!DrawBackgrDone(&c, Rect(paperLeft, top, paperRight, bottom), line, par, 0, 0))
      fill(Color(), paperLeft, top, paperRight, bottom);
  };
  // The desktop beside the line itself.
  if (sides) {
    fill(DesktopColor, leftEdge, opt.Text.Top, opt.PageLeft, opt.Text.Bottom);
    fill(DesktopColor, opt.PageRight, opt.Text.Top, rightEdge, opt.Text.Bottom);
  }
  const bool pageTop = LayoutMargins.Contains(wpmaTop), pageBottom = LayoutMargins.Contains(wpmaBottom);
  // The extreme values mean that no paper edge has been met. The frame code tests for them before
  // it draws a horizontal line.
  int paperTop = INT_MIN, paperBottom = INT_MAX;
  if (opt.HasAreaAbove) {
    const TRect& a = opt.AreaAbove;
    // The gap may not exceed the area. With a half gap of 10 and an area 6 high, all 6 become
    // desktop and the paper part is empty.
    const int gap = pageTop ? std::min(HalfPageGap, a.Height()) : 0;
    fill(DesktopColor, leftEdge, a.Top, rightEdge, a.Top + gap);
    paper(a.Top + gap, a.Bottom);
    paperTop = a.Top + gap;
    if (LayoutMargins.Contains(wpmaHeader) && !EditingHeaderFooter() && !FitToWindowHorz)
      PaintHeaderFooterArea(true, opt, line, par);
  }
  if (opt.HasAreaBelow) {
    const TRect& b = opt.AreaBelow;
    if (pageBottom) {
      const int gap = std::min(HalfPageGap, b.Height());
      paper(b.Top, b.Bottom - gap);
      fill(DesktopColor, leftEdge, b.Bottom - gap, rightEdge, b.Bottom);
      // Set only with a bottom page margin in the layout. Without it the paper runs on into the
      // next page, and the frame gets no closing line here.
      paperBottom = b.Bottom - gap;
      if (LayoutMargins.Contains(wpmaFooter) && !EditingHeaderFooter() && !FitToWindowHorz)
        PaintHeaderFooterArea(false, opt, line, par);
    } else {
      paper(b.Top, b.Bottom);
    }
  }
  if (opt.Marker != wpmkNone)
    PaintGapMarker(line, opt);
  // The page frame: one-pixel lines around the paper, doubled on the outer edges.
  if (opt.DrawFrame) {
    // With an area above, the side lines begin at the paper's edge, otherwise at the top of the
    // text line, so the pieces painted for successive lines join up.
    const int top = opt.HasAreaAbove ? paperTop : opt.Text.Top;
    const int bottom = opt.HasAreaBelow && pageBottom ? paperBottom : opt.Text.Bottom;
    fill(wpClWindowText, opt.PageLeft - one, top, opt.PageLeft, bottom);
    fill(wpClWindowText, opt.PageRight, top, opt.PageRight + 2 * one, bottom);
    if (paperTop != INT_MIN)
      fill(wpClWindowText, opt.PageLeft - one, paperTop - one, opt.PageRight + 2 * one, paperTop);
    if (paperBottom != INT_MAX)
      fill(wpClWindowText, opt.PageLeft - one, paperBottom, opt.PageRight + 2 * one, paperBottom + 2 * one);
  }
}

// Draws a line across the middle of the area below, from the page's left edge to its right edge or
// to the start of the page text.
void TWPRTFTextPaint::PaintGapMarker(TLine* line, const TWPPaintLineOpt& opt)
{
  if (!opt.HasAreaBelow || opt.Marker == wpmkInvisible)
    return;
  TCanvas& c = *FCanvas;
  const TRect& gap = opt.AreaBelow;
  int right = opt.PageRight;
  if (ViewOptions.Contains(wpShowPageNRinGap)) {
    AnsiString text;
    // A handler replaces the standard text, and one that leaves it empty suppresses the number.
    // Line pages count from 0, so page 0 is shown as 1.
    if (OnGetPageGapText)
      OnGetPageGapText(Owner(), line->Page + 1, text);
    else if (!LayoutMargins.Contains(wpmaOnlyManualPBreaks))
      text = " " + IntToStr(line->Page + 1);
    if (!text.empty()) {
      c.Font().SetName("Arial");
      c.Font().SetCharset(DEFAULT_CHARSET);
      c.Font().SetStyle(0);
      // Two thirds of the gap's height, but at most 20 screen pixels: a gap of 15 pixels gives 10,
      // one of 60 gives 20 and not 40.
      c.Font().SetHeight(-std::min(gap.Height() * 2 / 3, ScreenToTwip(20)));
      c.Font().SetColor(wpClWindowText);
      c.SetTextColor(wpClWindowText);
      c.SetBkMode(TRANSPARENT);
      // With this alignment the point passed to ExtTextOut is the lower right corner of the text,
      // so no width has to be known beforehand.
      c.SetTextAlign(TA_RIGHT | TA_BOTTOM);
      c.ExtTextOut(right, gap.Bottom, 0, nullptr, text, nullptr);
      c.SetTextAlign(TA_LEFT | TA_BASELINE);
      // The line ends where the text begins, so that it does not run through the number.
      right -= c.TextWidth(text);
    }
  }
  static constexpr TPenStyle styles[] = {psSolid, psDot, psDash, psSolid};
  // The marker's ordinal selects the style, so the order of the enumeration matters here. Values
  // above 3 share the last entry.
  c.Pen().SetStyle(styles[std::min<int>(opt.Marker, 3)]);
  c.Pen().SetWidth(1);
  c.Pen().SetColor(wpClWindowText);
  const int y = gap.Top + gap.Height() / 2;
  c.MoveTo(opt.PageLeft, y);
  c.LineTo(right, y);
  c.Pen().SetStyle(psSolid);
}

// Paints the header or footer text that belongs to the page of `line` into the area above or below
// that line. The text has its own layout, so each of its lines is shifted to the place worked out
// here and painted with options of its own.
void TWPRTFTextPaint::PaintHeaderFooterArea(bool header, TWPPaintLineOpt& opt, TLine* line, TParagraph* par)
{
  if (PrintHeaderFooter == wprNever || !FCanvas)
    return;
  const int page = line->Page;
  if ((PrintHeaderFooter == wprNotOnFirstPage && page == 0) || (PrintHeaderFooter == wprOnlyOnFirstPage && page != 0))
    return;
  // The last argument is true on the document's last page: with 5 pages, page 4 gives 5 >= 5.
  TWPSpecialTextProperty* text =
      FindSpecialText(page, header ? wpIsHeader : wpIsFooter, page + 1 >= std::max(1, LayoutPageCount));
  if (!text || !text->FirstPar())
    return;
  // Height is read after CalcHeight because both placements below depend on it.
  text->CalcHeight();
  const int height = text->Height;
  int top;
  if (header) {
    // Where the print puts it: the header margin below the paper's top edge, or the top margin
    // when headers do not stand in the page margins (the body text then follows below it).
    const TTextHeader& h = Header();
    const int paperTop =
        opt.AreaAbove.Top + (LayoutMargins.Contains(wpmaTop) ? std::min(HalfPageGap, opt.AreaAbove.Height()) : 0);
    top = paperTop + LayoutY(h.PrintHeaderFooterInPageMargins ? h.MarginHeader() : h.TopMargin());
    // The inner limit keeps the text's end inside the area, the outer one its top, and the outer
    // one wins. In an area from 0 to 100 a text 30 high that wants to start at 90 starts at 70;
    // one 120 high starts at 0 and runs out below.
    top = std::max(opt.AreaAbove.Top, std::min(top, opt.AreaAbove.Bottom - height));
  } else {
    const int pageBottom = opt.AreaBelow.Bottom - HalfPageGap;
    // Measured upwards from the paper's bottom edge. An area ending at 1000 with a half gap of 10,
    // a footer margin of 50 and a height of 40 puts the text at 900, but not above the area's top.
    top = std::max(opt.AreaBelow.Top, pageBottom - LayoutY(Header().MarginFooter()) - height);
  }
  const TWPPaintLineOpt saved = opt;
  const int savedPage = CurrentPageNumber;
  // Set before the loop, in which paragraphs with fields are initialized again, and put back after
  // it.
  CurrentPageNumber = page;
  const int xOff = PaintMode.Contains(prIgnoreLeftOffset) ? 0 : -LeftOffset;
  // Line tops belong to the header text's own layout. Taking off the first one maps it to `top`:
  // tops of 20 and 35 land at 100 and 115 when `top` is 100.
  const int firstTop = text->FirstPar()->FirstLine ? text->FirstPar()->FirstLine->Top : 0;
  for (TParagraph* hp = text->FirstPar(); hp; hp = hp->Next) {
    if (hp->Prop.Contains(paprHasFields))
      ReInitializePar(hp, nullptr);
    for (TLine* hl = hp->FirstLine; hl; hl = hl->Next) {
      TWPPaintLineOpt lo;
      const int y = top + hl->Top - firstTop;
      CalcLeftRightArea(lo, xOff, hl, hp, y);
      lo.Text.Right += ScreenToTwip(1);
      if (hp->Align == paralRight)
        lo.AlignOffset = GetWidthOfAlignedPar(hp, hl);
      else if (hp->Align == paralCenter)
        lo.AlignOffset = GetWidthOfAlignedPar(hp, hl) / 2;
      lo.Baseline = y + hl->Base;
      // PaintBorders returns at once for options that carry this flag.
      lo.HeaderFooterArea = true;
      lo.PageLeft = saved.PageLeft;
      lo.PageRight = saved.PageRight;
      // The line borrows the body line's page for this one call. Its own value must come back, as
      // the line stays part of the stored text.
      const uint16_t savedLinePage = hl->Page;
      hl->Page = line->Page;
      PaintLineWithOpt(hp, hl, lo);
      hl->Page = savedLinePage;
    }
  }
  CurrentPageNumber = savedPage;
  opt = saved;
}

// Called for one line at a time. The side lines are drawn along every line and meet, while the top
// belongs to the paragraph's first line and the bottom to its last.
void TWPRTFTextPaint::PaintBorders(TParagraph* par, TLine* line, const TWPPaintLineOpt& opt)
{
  const bool printing = PaintMode.Contains(prOnlyPaintLine);
  const bool bordered = par->Border.Lines.Contains(BlEnabled);
  // Cells without a border get a pale box on the screen if grid lines are on; it is not printed.
  const bool grid = !bordered && IsCell(par) && ViewOptions.Contains(wpShowGridlines) && !printing;
  if ((!bordered && !grid) || (printing && PrintOptions.Contains(wpIgnoreBorders)) || opt.HeaderFooterArea)
    return;
  const int xOff = PaintMode.Contains(prIgnoreLeftOffset) ? 0 : -LeftOffset;
  const int left = xOff + ParBorderLeft(par, true);
  const int rightEdge = ParBorderRight(par, true);
  // INT_MAX stands for no right edge of its own, and the border then spans the text width.
  const int right = rightEdge == INT_MAX ? left + TextWidthLayout : xOff + rightEdge;
  const int top = opt.Text.Top, bottom = opt.Text.Bottom;
  const TBorderType& b = par->Border.Lines;
  const bool box = b.Contains(BLBox) || grid;
  // A frame of equally bordered paragraphs has its top above the first and its bottom below the last.
  const bool starts = IsCell(par) || !par->Prev || IsCell(par->Prev) || par->Prev->Border.Lines.Contains(BlFinish) ||
                      !(FrameLines(par->Prev) == FrameLines(par));
  // BlFinish closes the frame at the paragraph that carries it and makes the next one start a new
  // frame. Of three equally bordered paragraphs with the mark on the second, the first draws a
  // top, the second a bottom and the third a top again.
  const bool ends = IsCell(par) || !par->Next || IsCell(par->Next) || b.Contains(BlFinish) ||
                    !(FrameLines(par->Next) == FrameLines(par));
  // Cells merged down a column are one cell: no line between them.
  const TWPCellVertMerge merge = IsCell(par) && par->Cell ? par->Cell->VertMerge : wpcvmNone;
  // Called last in the condition for the bottom side, so the search through the table runs only
  // when the bottom would otherwise be drawn. A merge value other than wpcvmNone implies a
  // non-null Cell, which CellBelow needs.
  auto mergedBelow = [&] {
    const TParagraph* below = merge != wpcvmNone ? CellBelow(par) : nullptr;
    return below && below->Cell->VertMerge == wpcvmMerged;
  };
  // In a column of three merged cells the first draws the top, the middle one neither top nor
  // bottom, and the last the bottom.
  const bool sideTop = (box || b.Contains(BlTop)) && line == par->FirstLine && starts && merge != wpcvmMerged;
  const bool sideBottom = (box || b.Contains(BLBottom)) && !line->Next && ends && !mergedBelow();
  const bool sideLeft = box || b.Contains(BlLeft);
  const bool sideRight = box || b.Contains(BlRight);
  const int one = ScreenToTwip(1);
  // A width of 0 counts as 15. No border gets thinner than one screen pixel, which would make it
  // vanish at a small zoom.
  int width = b.Contains(BLHair) ? one : LayoutX(par->Border.Width ? par->Border.Width : 15);
  width = std::max(width, one);
  // Sides are numbered 0 top, 1 bottom, 2 left and 3 right, as in the calls at the end.
  auto colorOf = [&](int side) -> TColor {
    if (grid)
      return clBtnFace;
    int index;
    if (Use256Colors)
      index = par->Border.Colors[side];
    else {
      // Without 256 colours one byte holds two sides, the even side in the low four bits and the
      // odd one in the high four. A first byte of 0x41 gives the top colour 1 and the bottom
      // colour 4.
      const uint8_t byte = par->Border.Colors[side < 2 ? 0 : 1];
      index = side % 2 == 0 ? byte & 15 : byte >> 4;
    }
    // Replaces the cell's own colours, but comes after the grid test, so grid lines keep theirs.
    if (ViewOptions.Contains(wpGrayTables) && !printing && IsCell(par))
      return side == 0 || side == 2 ? clBtnShadow : clWhite;
    // Index 0 means the default text colour and is not looked up in the palette.
    if (index == 0)
      return Rm1440 ? clBlack : wpClWindowText;
    const TWPPaletteEntry& e = Header().Palette[static_cast<size_t>(index)];
    return RGB(e.Red, e.Green, e.Blue);
  };
  const bool filled = Rm1440 || Zoom >= 100;
  auto draw = [&](TWPDrawTextEventMode mode, int side, int x1, int y1, int x2, int y2) {
    const TColor color = colorOf(side);
    // The handler receives the line as data and nothing is painted. The rectangle is given the
    // border's thickness to the right or downwards, and a double border is reported once.
    if (OnDrawText) {
      TWPDrawTextEventPar hp;
      hp.Par = par;
      hp.Line = line;
      hp.Mode = mode;
      hp.Length = x1 == x2 ? y2 - y1 : x2 - x1;
      hp.Color = color;
      hp.LineWidth = width;
      hp.Y = y1;
      OnDrawText(this, hp, Rect(x1, y1, x1 == x2 ? x1 + width : x2, y1 == y2 ? y1 + width : y2), 0, 0, nullptr);
      return;
    }
    TCanvas& c = *FCanvas;
    const int copies = b.Contains(BLDouble) ? 2 : 1;
    for (int k = 0; k < copies; ++k) {
      // The second line of a double border lies twice the width further in.
      const int in = 2 * width * k;
      int ax = x1, ay = y1, bx = x2, by = y2;
      if (x1 == x2) {
        // Further in means to the right for the left side and to the left for the right side. With
        // a width of 15 the second line starts 30 away, which leaves a space of 15 between the
        // two.
        ax = bx = side == 2 ? x1 + in : x1 - in;
      } else {
        ay = by = side == 0 ? y1 + in : y1 - in;
      }
      // Filled rectangles grow inwards from the edge, so the border stays inside the paragraph's
      // bounds. Dotted lines need the pen, and so do all lines at a zoom below 100 outside the
      // 1440 mode.
      if (filled && !b.Contains(BLDot)) {
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(color);
        if (ax == bx)
          c.FillRect(Rect(side == 2 ? ax : ax - width, ay, side == 2 ? ax + width : ax, by));
        else
          c.FillRect(Rect(ax, side == 0 ? ay : ay - width, bx, side == 0 ? ay + width : ay));
      } else {
        c.Pen().SetStyle(b.Contains(BLDot) ? psDot : psSolid);
        c.Pen().SetWidth(std::max(1, TwipToScreen(width)));
        c.Pen().SetColor(color);
        c.MoveTo(ax, ay);
        c.LineTo(bx, by);
        c.Pen().SetStyle(psSolid);
        c.Pen().SetWidth(1);
      }
    }
  };
  if (sideTop)
    draw(wdtHLine, 0, left, top, right, top);
  if (sideLeft)
    draw(wdtVLine, 2, left, top, left, bottom);
  if (sideBottom)
    draw(wdtHBLine, 1, left, bottom, right, bottom);
  if (sideRight)
    draw(wdtVRLine, 3, right, top, right, bottom);
}

// ---- Backgrounds ------------------------------------------------------------------------------

void TWPRTFTextPaint::DrawBackgr(TCanvas* canvas, const TRect& rect, int x, int y, TParagraph* par, TLine* line)
{
  // Drops the result, so a caller that must fill the ground itself when nothing was drawn needs
  // DrawBackgrDone. Note that the two take `par` and `line` in opposite order.
  DrawBackgrDone(canvas, rect, line, par, x, y);
}

// True means that the caller has no ground left to paint, false that it must fill the rectangle
// itself. A page's cached bitmap comes first, then the tiled background picture.
bool TWPRTFTextPaint::DrawBackgrDone(TCanvas* canvas, const TRect& rect, TLine* line, TParagraph* par, int x, int y)
{
  if (PaintMode.Contains(prTransparent) || PaintMode.Contains(prUsePaper))
    return true;
  if (!canvas || rect.Width() <= 0 || rect.Height() <= 0)
    return false;
  if (PageBackgroundsActive && line && (canvas == FCanvas || (FOffscreenMapped && canvas == &FOffscreen->Canvas()))) {
    const int page = line->Page + 1;
    // This call can also free all slots. PageBackground then returns a new slot without a bitmap,
    // and the test below ends in false.
    InternUpdatePageBackground(page, false);
    TWPPageBackgroundSlot* slot = PageBackground(page);
    if (!slot || !slot->Bitmap)
      return false;
    // The page's top: the first line of the page less its area above, after the half gap.
    TLine* first = line;
    // Walks back line by line, across paragraphs, until a line of another page turns up. `first`
    // is then the topmost line of this page.
    for (TParagraph* p = par; p; p = p->Prev) {
      TLine* l = p == par ? line : Get_LastLine(p);
      bool left = false;
      for (; l; l = l->Prev) {
        if (l->Page != line->Page) {
          left = true;
          break;
        }
        first = l;
      }
      if (left)
        break;
    }
    // LayoutValues[0] is the height of the area above the line. A first line at 1000 with an area
    // of 120, a half gap of 10 and a scroll offset of 500 gives 390.
    const int pageTop = (first ? first->Top - first->LayoutValues[0] : 0) + HalfPageGap - TopOffset;
    const int pageLeft = (PaintMode.Contains(prIgnoreLeftOffset) ? 0 : -LeftOffset) + ScreenToTwip(XBorder + BaseLeftArea);
    // The bitmap is kept in screen pixels. In the 1440 mode 1440 units become 96 pixels at 96
    // pixels per inch; otherwise a unit is already a pixel.
    auto toBuffer = [&](int v) { return Rm1440 ? MulDiv(v, ScreenPixelsPerInch, 1440) : v; };
    // The source is counted from the page's corner, so neighbouring strips painted in separate
    // calls fit together.
    const TRect source = Rect(toBuffer(rect.Left - pageLeft), toBuffer(rect.Top - pageTop),
                              toBuffer(rect.Right - pageLeft), toBuffer(rect.Bottom - pageTop));
    canvas->DrawImage(rect, slot->Bitmap->Image(), &source, cmSrcCopy);
    return true;
  }
  if (!BackgroundPicture || BackgroundPicture->Empty())
    return false;
  // Tiles of the picture's size, aligned with the text's origin when the picture scrolls with it.
  const int w = BackgroundScales ? MulDiv(BackgroundPicture->Width(), Header().LayoutResX > 0 ? Header().LayoutResX : 96,
                                          std::max(1, ScreenPixelsPerInch))
                                 : ScreenToTwip(BackgroundPicture->Width());
  const int h = BackgroundScales ? MulDiv(BackgroundPicture->Height(), Header().LayoutResY > 0 ? Header().LayoutResY : 96,
                                          std::max(1, ScreenPixelsPerInch))
                                 : ScreenToTwip(BackgroundPicture->Height());
  // A size of zero would divide by zero in floorTo and keep the tile loops from advancing.
  if (w <= 0 || h <= 0)
    return false;
  // Where the picture does not scroll with the text on the painter's own canvas, (x, y) tells
  // which point of the tiling lies at the canvas origin.
  const int ox = canvas == FCanvas && BackgroundScrolls ? -LeftOffset : -x;
  const int oy = canvas == FCanvas && BackgroundScrolls ? -TopOffset : -y;
  // The last tile edge at or before `v`, also for negative distances, where plain division would
  // round the wrong way. With an origin of 0 and a step of 40, 85 gives 80 and -5 gives -40.
  auto floorTo = [](int v, int origin, int step) {
    const int64_t d = static_cast<int64_t>(v) - origin;
    const int64_t q = d >= 0 ? d / step : -((-d + step - 1) / step);
    return static_cast<int>(origin + q * step);
  };
  // Tiles at the edges reach out of the rectangle, so it becomes the clip while they are drawn.
  // The former region, or none, is set again afterwards.
  TRegion saved;
  const bool had = canvas->GetClipRegion(saved);
  canvas->IntersectClipRect(rect);
  for (int ty = floorTo(rect.Top, oy, h); ty < rect.Bottom; ty += h)
    for (int tx = floorTo(rect.Left, ox, w); tx < rect.Right; tx += w)
      BackgroundPicture->Draw(*canvas, Rect(tx, ty, tx + w, ty + h));
  canvas->SetClipRegion(had ? &saved : nullptr);
  return true;
}

void TWPRTFTextPaint::FreePageBackgrounds()
{
  // Pointers obtained from PageBackground are invalid after this.
  FPageBackgrounds.clear();
}

bool TWPRTFTextPaint::PageBackgroundCheck(int page) const
{
  for (const TWPPageBackgroundSlot& slot : FPageBackgrounds)
    if (slot.PageFrom <= page && page <= slot.PageTo && !slot.OutOfDate)
      return true;
  return false;
}

void TWPRTFTextPaint::UpdatePageBackground(int page)
{
  // A negative page drops the contents of every slot. The slot becomes free by its page of 0 but
  // keeps its bitmap object, which the next page reuses.
  for (TWPPageBackgroundSlot& slot : FPageBackgrounds)
    if (page < 0 || (slot.PageFrom <= page && page <= slot.PageTo)) {
      slot.PageFrom = slot.PageTo = 0;
      slot.OutOfDate = true;
    }
}

// Looks for the page's slot, then a free one, then adds one up to the limit, and at last takes
// over the slot used longest ago. The result may be out of date, so InternUpdatePageBackground has
// to run before its bitmap is drawn.
TWPPageBackgroundSlot* TWPRTFTextPaint::PageBackground(int page)
{
  for (TWPPageBackgroundSlot& slot : FPageBackgrounds)
    if (slot.PageFrom <= page && page <= slot.PageTo && slot.PageFrom > 0) {
      // The stamp rises with every use, so the smallest value marks the slot to give up first.
      slot.Used = ++FPageBackgroundStamp;
      return &slot;
    }
  TWPPageBackgroundSlot* slot = nullptr;
  for (TWPPageBackgroundSlot& free : FPageBackgrounds)
    if (free.PageFrom == 0) {
      slot = &free;
      break;
    }
  if (!slot && static_cast<int>(FPageBackgrounds.size()) < WPMaxPageBackgrounds) {
    FPageBackgrounds.emplace_back();
    slot = &FPageBackgrounds.back();
  }
  if (!slot)
    slot = &*std::min_element(FPageBackgrounds.begin(), FPageBackgrounds.end(),
                              [](const TWPPageBackgroundSlot& a, const TWPPageBackgroundSlot& b) { return a.Used < b.Used; });
  slot->PageFrom = slot->PageTo = page;
  // The slot may still hold another page's picture, and this mark forces it to be drawn again.
  slot->OutOfDate = true;
  slot->Used = ++FPageBackgroundStamp;
  return slot;
}

// Pages count from 1 here, as 0 marks a free slot. Builds the whole page picture in layers:
// colour, picture tiles, the OnPaintPage handler, and the page-anchored objects on top.
void TWPRTFTextPaint::InternUpdatePageBackground(int page, bool force)
{
  if (PaintMode.Contains(prWait) || !ViewOptions.Contains(wpUseWatermark) || !LayoutMargins.Contains(wpmaTop)) {
    FreePageBackgrounds();
    PageBackgroundsActive = false;
    return;
  }
  PageBackgroundsActive = true;
  TWPPageBackgroundSlot* slot = PageBackground(page);
  if (!force && !slot->OutOfDate)
    return;
  const TTextHeader& h = Header();
  const int ppi = std::max(1, ScreenPixelsPerInch);
  // A page 12240 twips wide gives 816 pixels at 96 pixels per inch, before the page area is added.
  // The lower limit of 1 keeps the bitmap valid for an empty page size.
  const int width = std::clamp(MulDiv(h.PageWidth(), ppi, 1440) + LeftPageArea - BaseLeftArea, 1, MaxDibSide);
  const int height = std::clamp(MulDiv(h.PageHeight(), ppi, 1440), 1, MaxDibSide);
  if (!slot->Bitmap)
    slot->Bitmap = std::make_unique<TBitmap>();
  slot->Bitmap->SetSize(width, height);
  TCanvas& bc = slot->Bitmap->Canvas();
  // A bitmap used before may still carry a clip, which would leave parts of the old picture.
  bc.SelectClipRect(nullptr);
  bc.Brush().SetStyle(bsSolid);
  bc.Brush().SetColor(Color());
  bc.FillRect(Rect(0, 0, width, height));
  if (BackgroundPicture && !BackgroundPicture->Empty())
    for (int y = 0; y < height; y += std::max(1, BackgroundPicture->Height()))
      for (int x = 0; x < width; x += std::max(1, BackgroundPicture->Width()))
        BackgroundPicture->Draw(bc, Rect(x, y, x + BackgroundPicture->Width(), y + BackgroundPicture->Height()));
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  int flat = 0;
  // GetPageStart counts pages from 0.
  GetPageStart(page - 1, par, line, flat);
  if (OnPaintPage)
    OnPaintPage(Owner(), &bc, Rect(0, 0, width, height), ppi, ppi, page, par, line, slot->Bitmap.get());
  // The page-anchored objects of the page, at their places in twips from the page's corner.
  for (TWPListItem* item = ObjReferenceList.First(); item; item = item->Next) {
    TTextObj* ref = &static_cast<TWPListItemOf<TTextObj>*>(item)->Data;
    if (ref->Typ != wpotPage)
      continue;
    // An object belongs to the page whose text holds its anchor character, so the lines of that
    // page are searched for a reference to it. Paragraphs without paprHasGraphics are passed over
    // to shorten the search.
    bool onPage = false;
    for (TParagraph* p = FirstPar(); p && !onPage; p = p->Next)
      if (p->Prop.Contains(paprHasGraphics))
        for (TLine* l = p->FirstLine; l && !onPage; l = l->Next)
          if (l->Page + 1 == page && l->Attrs)
            for (int i = 0; i < l->Length && !onPage; ++i)
              onPage = l->Attrs[i].Style.Contains(afsIsObject) && ObjReferenceList.GetItemReference(static_cast<int>(l->Attrs[i].Reference)) == ref;
    if (!onPage)
      continue;
    const int x = MulDiv(ref->PositionX, ppi, 1440), y = MulDiv(ref->PositionY, ppi, 1440);
    StretchDraw(&bc, Rect(x, y, x + MulDiv(ref->Width, ppi, 1440), y + MulDiv(ref->Height, ppi, 1440)), ref,
                MulDiv(ref->Width, ppi, 1440), MulDiv(ref->Height, ppi, 1440), true);
  }
  bc.Release();
  // Cleared last: if a handler or a drawing call throws, the slot still counts as out of date and
  // is built again.
  slot->OutOfDate = false;
}

}  // namespace ampwise
