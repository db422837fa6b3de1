// The caret wrapper TCaret and the text metrics of TWPRTFTextIo that need only the laid-out lines:
// text heights, offsets to a page's start and the screen place of a paragraph or cell.
#include <algorithm>
#include <climits>

#include "platform/core/SysUtils.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

namespace {

// Sums are built in 64 bits and cut to the int range only here, so a huge text gives INT_MAX
// instead of wrapping to a negative height.
int ClampToInt(int64_t value)
{
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The previous line of the text, walking back over the cells that have a left neighbour.
bool PreviousLine(TParagraph*& par, TLine*& line)
{
  if (line->Prev) {
    line = line->Prev;
    return true;
  }
  TParagraph* p = par->Prev;
  // A table row is stepped over through its leftmost cell only; adding the cells beside it would
  // count the row's height several times. If nothing precedes, par and line keep their values, so
  // GetOffsetToPageStart can still read the last line it reached.
  while (p && (p->Prop.Contains(paprIsRightPar) || !p->FirstLine))
    p = p->Prev;
  if (!p)
    return false;
  par = p;
  line = p->FirstLine;
  while (line->Next)
    line = line->Next;
  return true;
}

}  // namespace

// ---- TCaret ---------------------------------------------------------------------------------

TCaret::~TCaret()
{
  Destroy();
}

void TCaret::Destroy()
{
  if (FMade && FControl)
    FControl->DestroyCaret();
  FMade = false;
}

void TCaret::Make()
{
  if (!FControl || !FVisible || FDisabled || !FControl->HasWindow())
    return;
  // FMade turns true even without the focus, when no caret was created, so it doesn't prove that
  // one exists: the code that moves or shows the caret tests HasFocus again.
  if (FControl->HasFocus())
    FControl->CreateCaret(Width, Height);
  FMade = true;
}

void TCaret::Move()
{
  if (FControl && FMade && FVisible && FControl->HasFocus())
    FControl->SetCaretPos(X, Y);
}

void TCaret::SetActive(bool value)
{
  if (value) {
    // The caret is placed before it is shown, so it doesn't first appear at an old position.
    Make();
    Move();
    if (FMade && FControl->HasFocus())
      FControl->ShowCaret();
    FActive = true;
  } else {
    Destroy();
    FActive = false;
  }
}

void TCaret::UpdatePos()
{
  if (!FEngine)
    return;
  const TWPRTFTextIo& e = *FEngine;
  X = e.TwipToScreen(e.CaretX - e.ViewLeftOffset()) + e.XBorder;
  Y = e.TwipToScreen(e.CaretY - e.ViewTopOffset()) + e.YBorder;
  int height = e.TwipToScreen(e.CaretHeight);
  const int width = std::max(1, e.TwipToScreen(e.CaretWidth));
  // The size is passed only on creation, so an active caret is destroyed and made again when it
  // changes; otherwise the size is just stored for the next Make.
  if (FActive && (height != Height || width != Width)) {
    Height = height <= 3 ? 4 : height;
    Width = width;
    Destroy();
    Make();
    if (FMade && FControl->HasFocus())
      FControl->ShowCaret();
  } else {
    Height = height;
    Width = width;
  }
  Move();
}

void TCaret::SetVisible(bool value)
{
  FVisible = value;
  if (value)
    FWindow = FControl && FControl->HasWindow();
}

void TCaret::SetDisabled(bool value)
{
  // Enabling again doesn't bring the caret back by itself; that takes SetActive(true) or a size
  // change in UpdatePos while active.
  FDisabled = value;
  if (value)
    Destroy();
}

// ---- Text metrics ---------------------------------------------------------------------------

int TWPRTFTextIo::GetTextHeight()
{
  TextHeightLayout = GetAllTextHeight();
  TextHeightScreen = TwipToScreen(TextHeightLayout);
  return TextHeightScreen;
}

int TWPRTFTextIo::GetTextHeightFromTo(int first, int last)
{
  if (first < 0)
    return 0;
  int index = 0;
  int64_t top = 0, bottom = 0;
  bool found = false;
  for (TParagraph* p = FirstPar(); p; p = p->Next)
    for (TLine* l = p->FirstLine; l; l = l->Next, ++index) {
      if (index == first) {
        found = true;
        top = l->Top;
        bottom = static_cast<int64_t>(l->Top) + l->Height;
      } else if (found && index < last) {
        bottom = std::max<int64_t>(bottom, static_cast<int64_t>(l->Top) + l->Height);
      } else if (found) {
        return ClampToInt(bottom - top);
      }
    }
  return found ? ClampToInt(bottom - top) : 0;
}

int TWPRTFTextIo::GetOffsetToPageStart(TParagraph* par, TLine* line, bool withAreaAbove)
{
  if (!par || !line)
    return 0;
  auto beginsPage = [](const TParagraph* p, const TLine* l) {
    return l->State.Contains(listAutoNewPage) || (l == p->FirstLine && p->Prop.Contains(paprNewPage));
  };
  int64_t sum = 0;
  // PreviousLine moves line before the height is added, so the starting line's own height is left
  // out: a line below two of 240 and 300 gets 540.
  while (!beginsPage(par, line) && PreviousLine(par, line))
    sum += line->Height;
  if (withAreaAbove)
    sum += line->LayoutValues[0];
  return ClampToInt(sum);
}

void TWPRTFTextIo::GetParScreenXW(TParagraph* par, int& x, int& width)
{
  const bool cell = par && par->Cell && par->Prop.Contains(paprIsTable);
  if (!cell) {
    x = XBorder;
    width = Rm1440 ? TextWidthLayout : TwipToScreen(TextWidthLayout);
    return;
  }
  int left = 0, right = 0;
  TableList.GetLeftRight(static_cast<int>(par->Cell->TableNr), left, right);
  const int64_t perInch = static_cast<int64_t>(std::max(1, ScreenPixelsPerInch)) * std::max(1, Zoom);
  // Pixels to twips with the zoom in percent: 48 pixels at 96 per inch and zoom 100 give 48 *
  // 144000 / 9600 = 720.
  const int64_t pageArea =
      PaintMode.Contains(prOnlyPaintLine) || LeftPageArea == 0 ? 0 : static_cast<int64_t>(LeftPageArea) * 144000 / perInch;
  // Insets that reach the text width leave the cells no width (never a negative one).
  const int64_t inner = std::max<int64_t>(0, static_cast<int64_t>(TextWidthTwips) - left - right);
  const int64_t start = par->Cell->Start * inner / 255;
  const int64_t xTwips = start + left + pageArea;
  // The width is the difference of two scaled edges, so rounding opens no gap between neighbours:
  // with inner 1000, Start 85 and Width 85 span 333 to 666, and a cell starting at 170 begins at
  // 666.
  const int64_t wTwips = (static_cast<int64_t>(par->Cell->Start) + par->Cell->Width) * inner / 255 - start;
  const int resolution = Header().DeviceResX > 0 ? Header().DeviceResX : 96;
  // Twips to the device with MulDiv's rounding, as every other twips value of the canvas.
  x = MulDiv(ClampToInt(xTwips), resolution, 1440) + XBorder - (Rm1440 ? static_cast<int>(pageArea) : LeftPageArea);
  width = MulDiv(ClampToInt(wTwips), resolution, 1440);
}

}  // namespace ampwise
