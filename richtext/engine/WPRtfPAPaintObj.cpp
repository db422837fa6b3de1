// The painter's objects: the glyph cells of codes and anchors, embedded objects with their
// placeholder, floating objects, window objects and object rectangles.
#include <algorithm>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Region.h"
#include "richtext/engine/WPRtfPA.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

namespace {

// "WPENGINEPIC1610": a 4-bit BMP of 10 x 96 pixels drawn for this library (white ground; blue
// anchor, code, code end and code start marks; a yellow bookmark with a black edge; cell 3 empty).
const unsigned char GlyphBytes[] = {
    0x42, 0x4D, 0x76, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0x00, 0x00, 0x00, 0x28, 0x00,
    0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0xC4, 0x0E, 0x00, 0x00, 0xC4, 0x0E, 0x00, 0x00, 0x10, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11,
    0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11,
    0x11, 0x11, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x01, 0x11,
    0x11, 0x11, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11,
    0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x11,
    0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x01, 0x11, 0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x11,
    0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x02, 0x20,
    0x00, 0x02, 0x20, 0x00, 0x00, 0x00, 0x02, 0x32, 0x20, 0x22, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33,
    0x22, 0x23, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33, 0x32, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33,
    0x33, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33, 0x33, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33,
    0x33, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33, 0x33, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33,
    0x33, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33, 0x33, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33,
    0x33, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33, 0x33, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33,
    0x33, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x33, 0x33, 0x33, 0x20, 0x00, 0x00, 0x00, 0x02, 0x22,
    0x22, 0x22, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x10, 0x10, 0x00, 0x00, 0x00, 0x01, 0x01,
    0x00, 0x10, 0x10, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x01,
    0x00, 0x10, 0x10, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x10, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x11, 0x11, 0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x11, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x11, 0x11, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10,
    0x11, 0x01, 0x10, 0x00, 0x00, 0x00, 0x11, 0x00, 0x11, 0x00, 0x11, 0x00, 0x00, 0x00, 0x10, 0x00,
    0x11, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x11, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x11, 0x00, 0x00, 0x00, 0x00, 0x00,
};

}  // namespace

// Builds the bitmap on the first call and hands out the same one afterwards. It is held by a raw
// pointer and never deleted, so the reference stays valid until the process ends, even during
// static destruction.
const TBitmap& WPEngineGlyphs()
{
  static const TBitmap* glyphs = [] {
    auto* bitmap = new TBitmap();
    // The length is passed explicitly because the data is full of zero bytes; a view built from
    // the pointer alone would end at the first one.
    bitmap->LoadFromBytes(std::string_view(reinterpret_cast<const char*>(GlyphBytes), sizeof GlyphBytes));
    return bitmap;
  }();
  return *glyphs;
}

// Copies one cell of the glyph strip to x, y. The source rectangle counts bitmap pixels and the
// target twips, so only the target goes through ScreenToTwip. Cell numbers run from 0 to 5 and are
// not checked here.
void TWPRTFTextPaint::PaintGlyphCell(int cell, int x, int y)
{
  if (!FCanvas)
    return;
  // Cells are stacked from the top: with a cell height of 16, cell 2 covers rows 32 up to but not
  // including 48.
  const TRect source = Rect(0, cell * WPGlyphHeight, WPGlyphWidth, (cell + 1) * WPGlyphHeight);
  FCanvas->DrawImage(Rect(x, y, x + ScreenToTwip(WPGlyphWidth), y + ScreenToTwip(WPGlyphHeight)),
                     WPEngineGlyphs().Image(), &source, cmSrcCopy);
}

// Draws a code character in one of two ways: a reference appears as its plain text, any other kind
// as a glyph followed by its framed text. FCanvas must be set, as it is dereferenced before
// PaintGlyphCell makes its own check.
void TWPRTFTextPaint::PaintCode(TTextObj* ref, TParagraph* par, TLine* line, int pos, const TRect& cell, int baseline)
{
  TCanvas& c = *FCanvas;
  const char ch = line->Chars[pos];
  // References are handled before the view options are looked at, so their text appears even when
  // code marks are switched off.
  if (ref->CodeKind == wpcoReference) {
    c.ExtTextOut(cell.Left, baseline, 0, nullptr, GetObjectText(ref, par, line, pos, ch), nullptr);
    return;
  }
  int glyph;
  if (ref->CodeKind == wpcoBookMark) {
    if (!ViewOptions.Contains(wpShowBookmarkCodes))
      return;
    glyph = 2;
  } else {
    if (!ViewOptions.Contains(wpShowEmbeddedCodes))
      return;
    // The character tells which end of a code this is: 2 takes the start mark (cell 5), 3 the end
    // mark (cell 4), anything else the single code mark (cell 1).
    glyph = ch == 2 ? 5 : ch == 3 ? 4 : 1;
  }
  const int gh = ScreenToTwip(WPGlyphHeight);
  // Centres the glyph vertically. For a cell 300 high and a glyph of 240 it starts 30 below the
  // cell's top; in a cell lower than the glyph the offset turns negative and the glyph sticks out
  // above.
  const int top = cell.Top + (cell.Height() - gh) / 2;
  PaintGlyphCell(glyph, cell.Left, top);
  const AnsiString text = GetObjectText(ref, par, line, pos, ch);
  if (text.empty())
    return;
  // The code's text in a blue box after the cell.
  const int left = cell.Left + ScreenToTwip(WPGlyphWidth + 1);
  // Keeps the box at least two screen pixels wide when the cell ends at or before the glyph.
  const int right = std::max(left + ScreenToTwip(2), cell.Right);
  c.SetTextColor(0xFF0000);
  c.ExtTextOut(left + ScreenToTwip(1), baseline, ETO_CLIPPED, &cell, text, nullptr);
  // The frame is drawn after the text, so the brush has to be clear or Rectangle would fill over
  // the text. It goes back to solid at the end for later fills.
  c.Brush().SetStyle(bsClear);
  c.Pen().SetStyle(psSolid);
  c.Pen().SetWidth(1);
  c.Pen().SetColor(0xFF0000);
  c.Rectangle(left, top, right, top + gh);
  c.Brush().SetStyle(bsSolid);
}

// Paints the object behind one character. After codes and anchors are dealt with, the first match
// wins: an OnDrawText handler, then a field's text, then a direct StretchDraw or one through the
// off-screen bitmap. A reference number without an entry in the list draws nothing.
void TWPRTFTextPaint::PaintObjectChar(TParagraph* par, TLine* line, int pos, const TRect& cell, int baseline)
{
  const TAttr& a = line->Attrs[pos];
  TTextObj* ref = ObjReferenceList.GetItemReference(static_cast<int>(a.Reference));
  if (!ref)
    return;
  if (ref->Typ == wpotCode) {
    PaintCode(ref, par, line, pos, cell, baseline);
    return;
  }
  // Objects anchored to a paragraph or page show at most their anchor mark here. The paragraph
  // ones are painted by PaintObjStackOfText, at their own position instead of in the character
  // cell.
  if (ref->Typ == wpotPar || ref->Typ == wpotPage) {
    if (ViewOptions.Contains(wpShowObjectAnchors) && !PaintMode.Contains(prOnlyPaintLine))
      PaintGlyphCell(0, cell.Left, cell.Top);
    return;
  }
  // Base is the part of the object above the baseline. With baseline 1000, Base 240 and Height 300
  // the rectangle runs from 760 to 1060, so 60 hang below the baseline.
  const TRect rect = Rect(cell.Left, baseline - a.Base, cell.Right, baseline - a.Base + a.Height);
  // ObjectBoundScreen reads this place later, so it is stored before the branches below can
  // return. Objects drawn by a handler therefore have it too.
  ref->ScreenX = TwipToScreen(rect.Left);
  ref->ScreenY = TwipToScreen(rect.Top);
  ref->ScreenW = TwipToScreen(rect.Width());
  ref->ScreenH = TwipToScreen(rect.Height());
  // A handler replaces the built-in drawing completely. The parameter block points straight into
  // the line's attributes, so it is only good for the duration of the call.
  if (OnDrawText) {
    TWPDrawTextEventPar hp;
    hp.Par = par;
    hp.Line = line;
    hp.Attr = &a;
    hp.CharPos = pos;
    hp.Mode = wdtObj;
    hp.Y = baseline;
    OnDrawText(this, hp, rect, 0, 0, nullptr);
    return;
  }
  if (auto* field = dynamic_cast<TWPObjectField*>(ref->Obj)) {
    // A field shows its text in the character's font, with the box a tag field asks for.
    AnsiString text;
    try {
      field->GetFieldText(false, text);
    } catch (const std::exception&) {
      // Replaces whatever the failed call may have left in the text: a field called City shows as
      // <City>.
      text = "<" + field->FieldName + ">";
    }
    FCanvas->ExtTextOut(cell.Left, baseline, ETO_CLIPPED, &rect, text, nullptr);
    if (auto* tag = dynamic_cast<TWPTagField*>(field); tag && !PaintMode.Contains(prOnlyPaintLine)) {
      const int k = ScreenToTwip(4);
      const bool left = tag->BoxOpt.Contains(wpfoCornersLeft), right = tag->BoxOpt.Contains(wpfoCornersRight);
      if (left || right || tag->BoxOpt.Contains(wpfoBox)) {
        // Eight corner points and a closing one. A side without cut corners adds 0, so its point
        // pairs coincide and the corner is square. For a rectangle 0, 0, 400, 200 with only the
        // left corners cut and k = 60, the path goes (60,0), (399,0), (399,199), (60,199),
        // (0,139), (0,60) and back to (60,0). The -1 keeps the line inside the clipped rectangle.
        std::vector<TPoint> box{Point(rect.Left + (left ? k : 0), rect.Top), Point(rect.Right - 1 - (right ? k : 0), rect.Top),
                                Point(rect.Right - 1, rect.Top + (right ? k : 0)),
                                Point(rect.Right - 1, rect.Bottom - 1 - (right ? k : 0)),
                                Point(rect.Right - 1 - (right ? k : 0), rect.Bottom - 1),
                                Point(rect.Left + (left ? k : 0), rect.Bottom - 1),
                                Point(rect.Left, rect.Bottom - 1 - (left ? k : 0)), Point(rect.Left, rect.Top + (left ? k : 0)),
                                Point(rect.Left + (left ? k : 0), rect.Top)};
        FCanvas->Pen().SetStyle(psSolid);
        FCanvas->Pen().SetWidth(1);
        FCanvas->Pen().SetColor(tag->BoxOpt.Contains(wpfoFrameColor) ? tag->FrameColor : wpClWindowText);
        FCanvas->Polyline(box);
      }
    }
    return;
  }
  // The bitmap route needs one reason for it (double buffering, an image object, or object windows
  // switched off) and none of the modes against it. It also needs a canvas that is backed by an
  // image; otherwise the object is drawn directly in twips.
  const bool throughBitmap =
      (ViewOptions.Contains(wpUseDoubleBuffer) || dynamic_cast<TWPOImageObject*>(ref->Obj) || !ObjectWindowsOn) &&
      !PaintMode.Contains(prOnlyPaintLine) && !PaintMode.Contains(prNoScrolling) && !Rm1440 && FCanvas->Image();
  if (!throughBitmap) {
    StretchDraw(FCanvas, rect, ref, rect.Width(), rect.Height(), true);
    return;
  }
  // Through the off-screen bitmap: background first, the object at the plain mapping, then copied.
  const TPoint d0 = FCanvas->LPtoDP(Point(rect.Left, rect.Top));
  const TPoint d1 = FCanvas->LPtoDP(Point(rect.Right, rect.Bottom));
  // The size in device pixels comes from the two mapped corners. The minimum of 1 covers an object
  // that shrinks to nothing at a small scale, which would otherwise give an empty bitmap area.
  const int w = std::max(1, d1.X - d0.X), h = std::max(1, d1.Y - d0.Y);
  TBitmap& bitmap = OffscreenBitmap();
  // Each dimension only grows: after objects of 100 x 50 and 40 x 80 the bitmap is 100 x 80.
  if (bitmap.Width() < w || bitmap.Height() < h)
    bitmap.SetSize(std::max(bitmap.Width(), w), std::max(bitmap.Height(), h));
  TCanvas& bc = bitmap.Canvas();
  bc.SelectClipRect(nullptr);
  bc.Brush().SetStyle(bsSolid);
  bc.Brush().SetColor(FCanvas->Brush().Color());
  bc.FillRect(Rect(0, 0, w, h));
  // Adding TopOffset undoes the scrolling, so the vertical position handed over is that in the
  // layout, not that in the window.
  DrawBackgrDone(&bc, Rect(0, 0, w, h), line, par, TwipToScreen(rect.Left), TwipToScreen(rect.Top + TopOffset));
  // The earlier value is put back, not simply false, so a paint nested inside another one leaves
  // the outer one's flag on.
  const bool saved = DrawingThroughBitmap;
  DrawingThroughBitmap = true;
  StretchDraw(&bc, Rect(0, 0, w, h), ref, w, h, true);
  DrawingThroughBitmap = saved;
  bc.Release();
  // Only the part this object was drawn into: the bitmap keeps the size of the largest object so
  // far, and the rest of it still holds earlier objects.
  const TRect drawn = Rect(0, 0, w, h);
  FCanvas->DrawImage(rect, bitmap.Image(), &drawn, cmSrcCopy);
  // Bounds are device pixels here, taken from the mapped corner and the size just drawn. The
  // direct route above leaves them as they were.
  if (ref->Obj)
    ref->Obj->Bounds = Rect(d0.X, d0.Y, d0.X + w, d0.Y + h);
}

// Creates the shared bitmap on first use; the painter owns it. Later calls return it with its last
// size and content, so a user must enlarge it if needed and clear the part it draws into.
TBitmap& TWPRTFTextPaint::OffscreenBitmap()
{
  if (!FOffscreen) {
    FOffscreen = std::make_unique<TBitmap>();
    FOffscreen->SetSize(16, 16);
  }
  return *FOffscreen;
}

// Paints an object, or its placeholder, into rect, which is in the units of the given canvas:
// twips for FCanvas, pixels for the off-screen bitmap. Width and height only limit the clip; the
// object and the placeholder are laid out by rect itself.
void TWPRTFTextPaint::StretchDraw(TCanvas* canvas, const TRect& rect, TTextObj* ref, int width, int height, bool clip)
{
  // When printing without graphics, not even the placeholder appears.
  if (!canvas || (PaintMode.Contains(prOnlyPaintLine) && PrintOptions.Contains(wpIgnoreGraphics)))
    return;
  if (!PaintMode.Contains(prOnlyPaintLine) && OnPaintStart)
    OnPaintStart(Owner());
  TRegion savedClip;
  // Taken before the clip is narrowed. If there was no region, the last line passes null, which
  // removes the clip instead of leaving this object's rectangle in force.
  const bool hadClip = canvas->GetClipRegion(savedClip);
  if (clip)
    canvas->IntersectClipRect(Rect(rect.Left, rect.Top, rect.Left + width, rect.Top + height));
  // A null ref, a ref without an object and an object that is not a TWPObject all end up at the
  // placeholder.
  auto* object = ref ? dynamic_cast<TWPObject*>(ref->Obj) : nullptr;
  bool placeholder = object == nullptr;
  if (object) {
    // An object that fails to paint shows the placeholder this time; it keeps its reference, so
    // the document stays as it is.
    try {
      object->PaintObject(canvas, rect);
    } catch (...) {
      placeholder = true;
    }
  }
  if (placeholder) {
    // One screen pixel in the canvas's units, for instance 15 twips at 96 dpi without zoom. A
    // plain 1 on FCanvas would be a fraction of a pixel.
    const int one = canvas == FCanvas ? ScreenToTwip(1) : 1;
    canvas->Brush().SetStyle(bsClear);
    canvas->Pen().SetStyle(psSolid);
    canvas->Pen().SetWidth(1);
    canvas->Pen().SetColor(wpClWindowText);
    canvas->Rectangle(rect);
    const AnsiString name = ref ? ref->Name : AnsiString();
    if (name.empty()) {
      canvas->MoveTo(rect.Left, rect.Top);
      canvas->LineTo(rect.Right - one, rect.Bottom - one);
      canvas->MoveTo(rect.Right - one, rect.Top);
      canvas->LineTo(rect.Left, rect.Bottom - one);
    } else {
      // The name hangs from the top left corner, so the alignment changes for this one call. It
      // must return to baseline, since the other text output here passes a baseline as its y.
      canvas->SetTextAlign(TA_LEFT | TA_TOP);
      canvas->SetBkMode(TRANSPARENT);
      canvas->ExtTextOut(rect.Left + one, rect.Top + one, ETO_CLIPPED, &rect, name, nullptr);
      canvas->SetTextAlign(TA_LEFT | TA_BASELINE);
    }
    canvas->Brush().SetStyle(bsSolid);
  }
  canvas->SetClipRegion(hadClip ? &savedClip : nullptr);
}

void TWPRTFTextPaint::PaintObjStack(bool cutOut)
{
  PaintObjStackOfText(cutOut, FirstPar());
}

// Walks one chain of paragraphs for objects anchored to a paragraph. With cutOut it paints nothing
// and only removes their rectangles from the clip, so later drawing leaves them free; without it
// the objects are painted in text order, later ones on top. The caller has to restore the clip
// between the two passes, because StretchDraw can only narrow it further.
void TWPRTFTextPaint::PaintObjStackOfText(bool cutOut, TParagraph* first)
{
  // The quick test for floating objects applies to the main text alone; any other chain is always
  // searched.
  if (!FCanvas || (first == FirstPar() && !FloatingObjectsPresent()))
    return;
  const int xOff = (PaintMode.Contains(prIgnoreLeftOffset) ? 0 : -LeftOffset) + ScreenToTwip(XBorder + LeftPageArea);
  const TRect visible = Rect(0, 0, std::max(VisibleWidthLayout, 0), std::max(VisibleHeightLayout, 0));
  for (TParagraph* par = first; par; par = par->Next) {
    // Relies on this paragraph property being kept up to date: an object in a paragraph without it
    // is neither cut out nor painted.
    if (!par->Prop.Contains(paprHasGraphics))
      continue;
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      if (!line->Attrs)
        continue;
      for (int i = 0; i < line->Length; ++i) {
        const TAttr& a = line->Attrs[i];
        if (line->Chars[i] != 1 || !a.Style.Contains(afsIsObject))
          continue;
        TTextObj* ref = ObjReferenceList.GetItemReference(static_cast<int>(a.Reference));
        if (!ref || ref->Typ != wpotPar)
          continue;
        auto* object = dynamic_cast<TWPObject*>(ref->Obj);
        // The object's current size takes precedence; the size stored in the reference serves when
        // there is no TWPObject, so a placeholder still gets its area.
        const int w = LayoutX(object ? object->GetWidthTW() : ref->Width);
        const int h = LayoutY(object ? object->GetHeightTW() : ref->Height);
        const int x = xOff + LayoutX(ref->PositionX);
        // The vertical position counts from the top of the line holding the anchor. With the line
        // at 3000, a scroll offset of 1000 and a scaled PositionY of 200, the object starts at
        // 2200.
        const int y = line->Top - TopOffset + LayoutY(ref->PositionY);
        const TRect rect = Rect(x, y, x + w, y + h);
        const bool listed = std::find(ObjectsToRepaint.begin(), ObjectsToRepaint.end(), ref) != ObjectsToRepaint.end();
        // Merely touching an edge does not count: an object whose bottom is exactly 0 lies
        // outside.
        const bool meets = rect.Right > visible.Left && rect.Left < visible.Right && rect.Bottom > visible.Top &&
                           rect.Top < visible.Bottom;
        // Objects outside the visible area are still handled if they are queued for repainting,
        // being dragged, or if the height is to be ignored.
        if (!meets && !listed && ref != DraggedObject && !PaintMode.Contains(prIgnoreHeight))
          continue;
        if (OnDrawText) {
          // With a handler installed nothing is cut out, so text can run through the object's
          // area; the handler is called in the painting pass only.
          if (cutOut)
            continue;
          TWPDrawTextEventPar hp;
          hp.Par = par;
          hp.Line = line;
          hp.Attr = &a;
          hp.CharPos = i;
          hp.Mode = wdtObj;
          OnDrawText(this, hp, rect, 0, 0, nullptr);
        } else if (cutOut) {
          FCanvas->ExcludeClipRect(rect);
        } else {
          StretchDraw(FCanvas, rect, ref, w, h, true);
          FloatingObjectsPainted = true;
        }
      }
    }
  }
}

// Sets the object's Bounds in screen pixels and tells whether they overlap the visible area.
// Bounds are written even when the answer is false. No layout is done, so the place is only as
// fresh as the last paint that stored ScreenX and ScreenY.
bool TWPRTFTextPaint::ObjectBoundScreen(TWPObjectBase* object)
{
  if (!object || !object->TextObj)
    return false;
  // The place the last paint gave it (screen pixels of the visible area) and its size.
  const TTextObj* ref = object->TextObj;
  auto* wp = dynamic_cast<TWPObject*>(object);
  const int left = ref->ScreenX + XBorder;
  const int top = ref->ScreenY;
  // The object's own screen size (its twips through the layout resolution and the zoom); an object
  // as wide as the page is as wide as the layout made it.
  const int w = wp && !(wp->UsePageWidth && ref->ScreenW > 0) ? wp->GetWidth() : ref->ScreenW;
  const int h = wp ? wp->GetHeight() : ref->ScreenH;
  object->Bounds = Rect(left, top, left + w, top + h);
  return object->Bounds.Right > 0 && object->Bounds.Left < VisibleWidth && object->Bounds.Bottom > 0 &&
         object->Bounds.Top < VisibleHeight;
}

// Copies position and size from the reference without any conversion, so Bounds then hold the
// reference's own units and not the pixels that ObjectBoundScreen writes. Code reading Bounds must
// know which of the two ran last.
void TWPRTFTextPaint::UpdateObjectBoundCanvas(TWPObjectBase* object)
{
  if (!object || !object->TextObj)
    return;
  const TTextObj* ref = object->TextObj;
  object->Bounds = Rect(ref->PositionX, ref->PositionY, ref->PositionX + ref->Width, ref->PositionY + ref->Height);
}

void TWPRTFTextPaint::UpdateObject(TWPObjectBase* object)
{
  if (!FCanvas || !object || PaintingOff)
    return;
  // Repaints the lines that hold the object, with the clip removed.
  const int number = ObjReferenceList.FindReference(object);
  // Reference numbers start at 1; anything lower means the object is not in the list and no line
  // can hold it.
  if (number <= 0)
    return;
  TRegion saved;
  const bool had = FCanvas->GetClipRegion(saved);
  FCanvas->SelectClipRect(nullptr);
  for (TParagraph* par = FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      if (line->Attrs)
        for (int i = 0; i < line->Length; ++i)
          if (line->Attrs[i].Style.Contains(afsIsObject) && static_cast<int>(line->Attrs[i].Reference) == number) {
            Paint_line(par, line);
            // One repaint covers the whole line, however often the object occurs in it. The outer
            // loops go on, as other lines may refer to the same object.
            break;
          }
  FCanvas->SetClipRegion(had ? &saved : nullptr);
}

// Brings the objects that have a window control to their present place, for instance after
// scrolling. The try block sits inside the loop, so one failing object does not keep the rest from
// being moved.
void TWPRTFTextPaint::MoveObjects()
{
  for (TWPListItem* item = ObjReferenceList.First(); item; item = item->Next) {
    auto* ref = &static_cast<TWPListItemOf<TTextObj>*>(item)->Data;
    auto* object = dynamic_cast<TWPObject*>(ref->Obj);
    if (!object)
      continue;
    try {
      if (object->GetControl()) {
        // Bounds are refreshed before Show. The result is ignored, so Show is also called for an
        // object that now lies outside the visible area.
        ObjectBoundScreen(object);
        object->Show();
      }
    } catch (...) {
      // A window object that cannot be moved stays where it is.
    }
  }
}

}  // namespace ampwise
