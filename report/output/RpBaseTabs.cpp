// TBaseReport: tab stops and their lists, cell boxes and shading, and the page's merged box lines.
#include <algorithm>
#include <cmath>

#include "report/output/RpBase.h"
#include "report/output/RpBaseDetail.h"

namespace ampwise {

namespace {

// Argument value of Tab: the stop's own setting applies.
constexpr int TabUnset = -32768;
// Box-line ends and positions closer than this are the same point.
constexpr double LineTolerance = 0.0001;

// A merged segment keeps only one set of pen values, so lines may join only when colour, mode,
// style and width all agree.
bool SamePen(const TBoxLine& line, const TPen& pen)
{
  return line.Color == pen.Color() && line.Mode == pen.Mode() && line.Style == pen.Style() && line.Width == pen.Width();
}

// Adds the segment low..high at `position` to `lines` (newest last), merged with the collinear
// segments of the same pen that it touches or overlaps; nothing is added when one holds it already.
void AddSegment(std::vector<TBoxLine>& lines, double low, double high, double position, const TPen& pen)
{
  auto within = [](double value, const TBoxLine& line) {
    return value >= line.Low - LineTolerance && value <= line.High + LineTolerance;
  };
  // Walking down from the newest entry keeps `i` valid after an erase, which shifts only entries
  // already visited.
  for (size_t i = lines.size(); i-- > 0;) {
    const TBoxLine& line = lines[i];
    if (std::fabs(line.Position - position) > LineTolerance || !SamePen(line, pen))
      continue;
    // With 1..2 and 3..4 stored, adding 2..3 first takes `high` to 4, then `low` to 1, and stores
    // the single segment 1..4.
    bool lowInside = within(low, line);
    bool highInside = within(high, line);
    // Segments erased earlier in this walk lie within low..high, so the line found here covers
    // them as well.
    if (lowInside && highInside)
      return;
    if (lowInside) {
      low = line.Low;
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (highInside) {
      high = line.High;
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (line.Low > low && line.High < high) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // The pen is stored by value because the canvas pen may change before FlushBoxLines draws the
  // line.
  lines.push_back(TBoxLine{low, high, position, pen.Color(), pen.Mode(), pen.Style(), pen.Width()});
}

}  // namespace

// ---- Tab lists --------------------------------------------------------------------------------

void TBaseReport::ResetTabs()
{
  // -1 means no current stop; Tab then consults FTabStartAtFirst to choose between the first stop
  // and none.
  FCurrentTab = -1;
  FTabActive = false;
  FTabStartAtFirst = FTabList != nullptr;
}

// Drops only this reference to the list; a copy of the pointer in FTabStack or FTabSlots keeps the
// list alive. The list goes first so that ResetTabs sees none and clears FTabStartAtFirst.
void TBaseReport::ClearTabs()
{
  FTabList.reset();
  ResetTabs();
}

// FTabStack is left alone, so PopTabs can still bring back a pushed list.
void TBaseReport::ClearAllTabs()
{
  ClearTabs();
  for (std::shared_ptr<TTabList>& slot : FTabSlots)
    slot.reset();
}

// Appends one stop, stored in inches. PushTabs and SaveTabs share the list by pointer, so a stop
// added here also shows up in a stack entry or slot that holds the current list; ClearTabs first
// starts a separate one.
void TBaseReport::SetTab(double position, TPrintJustify justify, double width, double margin, int lines, int shade)
{
  if (!FTabList) {
    FTabList = std::make_shared<TTabList>();
    FTabStartAtFirst = true;
  }
  TTabStop stop;
  // A negative position chains the stop to the end of the previous one: after a stop at 1.0 with
  // width 2.0 it lands at 3.0. The first stop then starts at the left edge.
  if (position >= 0.0)
    stop.Position = UserToInch(position);
  else if (!FTabList->empty())
    stop.Position = FTabList->back().Position + FTabList->back().Width;
  else
    stop.Position = FLeftEdge;
  stop.Justify = justify;
  if (width > 0.0) {
    stop.Width = UserToInch(width);
    // The margin comes in hundredths of an inch, not in user units: 5 becomes 0.05.
    stop.Margin = margin / 100.0;
    // `lines` is a bit set: 1 left, 2 right, 4 top, 8 bottom, so 12 rules above and below and 15
    // frames the cell.
    stop.LeftLine = (lines & 1) != 0;
    stop.RightLine = (lines & 2) != 0;
    stop.TopLine = (lines & 4) != 0;
    stop.BottomLine = (lines & 8) != 0;
    // Clamped before the cast, as 300 would otherwise wrap to 44.
    stop.Shade = static_cast<uint8_t>(std::clamp(shade, 0, 100));
  }
  FTabList->push_back(stop);
}

// The pushed list stays current. On false nothing was pushed, so a matching PopTabs would take an
// older entry.
bool TBaseReport::PushTabs()
{
  if (!FTabList)
    return false;
  FTabStack.push_back(FTabList);
  return true;
}

// Brings back the list but not the stop that was current at the push: the next Tab goes to the
// first stop.
bool TBaseReport::PopTabs()
{
  if (FTabStack.empty())
    return false;
  FTabList = std::move(FTabStack.back());
  FTabStack.pop_back();
  ResetTabs();
  return true;
}

// Slots count from 1 to 10. A refused call leaves the slot's old list in place.
bool TBaseReport::SaveTabs(int slot)
{
  if (!FTabList || slot < 1 || slot > 10)
    return false;
  FTabSlots[static_cast<size_t>(slot - 1)] = FTabList;
  return true;
}

// An empty slot is a valid choice: it leaves the report without tab stops and still returns true.
bool TBaseReport::RestoreTabs(int slot)
{
  if (slot < 1 || slot > 10)
    return false;
  FTabList = FTabSlots[static_cast<size_t>(slot - 1)];
  ResetTabs();
  return true;
}

namespace {

// The stop `index` of TabStart and its kin: 0 the current stop, n the n-th; nullptr when missing.
const TTabStop* FindStop(const TTabList* list, int current, int index)
{
  if (!list)
    return nullptr;
  // With no current stop, index 0 yields -1 here, which the range check turns into nullptr and the
  // callers into 0.0.
  int i = index == 0 ? current : index - 1;
  if (i < 0 || i >= static_cast<int>(list->size()))
    return nullptr;
  return &(*list)[static_cast<size_t>(i)];
}

}  // namespace

double TBaseReport::TabStart(int index)
{
  const TTabStop* stop = FindStop(FTabList.get(), FCurrentTab, index);
  return stop ? InchToUser(stop->Position + stop->Margin) : 0.0;
}

double TBaseReport::TabEnd(int index)
{
  const TTabStop* stop = FindStop(FTabList.get(), FCurrentTab, index);
  return stop ? InchToUser(stop->Position + stop->Width - stop->Margin) : 0.0;
}

// The room between both margins; PrintTab truncates its text to this width.
double TBaseReport::TabWidth(int index)
{
  const TTabStop* stop = FindStop(FTabList.get(), FCurrentTab, index);
  return stop ? InchToUser(stop->Width - 2.0 * stop->Margin) : 0.0;
}

// ---- Tab and cell boxes -----------------------------------------------------------------------

void TBaseReport::Tab(int leftWidth, int rightWidth, int topWidth, int bottomWidth, int shade)
{
  CheckPrinting();
  if (GetOutputInvalid())
    return;
  // Two stops give 0, 1 and then none on successive calls. It stays at none after that, because
  // FTabStartAtFirst was used up, until ResetTabs arms it again.
  int next = -1;
  if (FTabList) {
    if (FCurrentTab >= 0) {
      next = FCurrentTab + 1;
    } else if (FTabStartAtFirst) {
      next = 0;
      FTabStartAtFirst = false;
    }
    if (next >= static_cast<int>(FTabList->size()))
      next = -1;
  }
  FCurrentTab = next;
  if (next < 0) {
    FTabActive = false;
    return;
  }
  // Tells PrintAtTab to place the next piece of text in this stop; it clears the flag once used.
  FTabActive = true;
  // A copy: drawing may run code that adds stops.
  const TTabStop stop = (*FTabList)[static_cast<size_t>(next)];
  // A stop without width has no cell to shade or frame, but text is still placed there since
  // FTabActive is set.
  if (stop.Width == 0.0)
    return;
  // Stops are laid out for the first column; in column 3 with a column width of 2.5 the cell moves
  // right by 5.0.
  double x1 = stop.Position + (FColumnNum - 1) * FColumnWidth;
  double x2 = x1 + stop.Width;
  double bottom = FYPos + FDescentHeight;
  double top = bottom - FLineHeight;

  TCanvas& canvas = GetCanvas();
  // The argument wins over the stop's shade, and that over FTabShade. An explicit 0 therefore
  // switches shading off.
  int percent = 0;
  if (shade != TabUnset)
    percent = shade & 0xFF;
  else if (stop.Shade > 0)
    percent = stop.Shade;
  else if (FTabShade > 0)
    percent = FTabShade;
  if (percent > 0) {
    TBrush savedBrush;
    savedBrush.Assign(&canvas.Brush());
    TPen savedPen;
    savedPen.Assign(&canvas.Pen());
    int savedMode = canvas.BkMode();
    auto restore = [&] {
      canvas.SetBkMode(savedMode);
      canvas.Brush().Assign(&savedBrush);
      canvas.Pen().Assign(&savedPen);
    };
    try {
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(ShadeToColor(FTabColor, static_cast<uint8_t>(percent)));
      // The clear pen keeps the shaded rectangle without an outline; the borders are drawn
      // separately below.
      canvas.Pen().Assign(CreatePen(FBoxLineColor, psClear, 1, pmMask).get());
      canvas.SetBkMode(TRANSPARENT);
      TabRectangle(InchToUser(x1), InchToUser(top), InchToUser(x2), InchToUser(bottom));
    } catch (...) {
      restore();
      throw;
    }
    restore();
  }

  // Taken after the shading has put the caller's pen back, since DrawBoxLine may leave its own pen
  // on the canvas.
  TPen pen;
  pen.Assign(&canvas.Pen());
  try {
    // Borders follow the shading so that the fill does not cover them. The sides run up, down,
    // right and left.
    DrawBoxLine(stop.LeftLine, leftWidth, x1, bottom, 0.0, -FLineHeight, pen);
    DrawBoxLine(stop.RightLine, rightWidth, x2, top, 0.0, FLineHeight, pen);
    DrawBoxLine(stop.TopLine, topWidth, x1, top, stop.Width, 0.0, pen);
    DrawBoxLine(stop.BottomLine, bottomWidth, x2, bottom, -stop.Width, 0.0, pen);
  } catch (...) {
    canvas.Pen().Assign(&pen);
    throw;
  }
  canvas.Pen().Assign(&pen);
}

// TabUnset draws the side only if the stop asks for it, with the caller's pen. 0 draws nothing,
// and any other width draws a solid black line whatever `flag` says.
void TBaseReport::DrawBoxLine(bool flag, int width, double x, double y, double dx, double dy, const TPen& pen)
{
  TCanvas& canvas = GetCanvas();
  if (width == TabUnset) {
    if (!flag)
      return;
    canvas.Pen().Assign(&pen);
  } else if (width == 0) {
    return;
  } else {
    canvas.Pen().Assign(CreatePen(clBlack, psSolid, width, pmCopy).get());
  }
  MoveTo(InchToUser(x), InchToUser(y));
  LineTo(InchToUser(x + dx), InchToUser(y + dy));
}

// Rules off a row by walking through the stops with only a top line of `width`. Passing 0 instead
// of TabUnset overrides the stops' own lines and shades.
void TBaseReport::FinishTabBox(int width)
{
  CheckPrinting();
  if (GetOutputInvalid())
    return;
  ResetTabs();
  size_t count = FTabList ? FTabList->size() : 0;
  for (size_t i = 0; i < count; ++i)
    Tab(0, 0, width, 0, 0);
  ResetTabs();
}

// ---- Box lines --------------------------------------------------------------------------------

void TBaseReport::BoxLineMoveTo(double x, double y)
{
  // Points are kept with the origin added, so buffered lines stay in place when the origin changes
  // before the flush.
  FLastLineX = x + GetOriginX();
  FLastLineY = y + GetOriginY();
}

bool TBaseReport::AddBoxLine(double x, double y)
{
  x += GetOriginX();
  y += GetOriginY();
  const TPen& pen = GetCanvas().Pen();
  bool buffered = true;
  // Only exactly vertical or horizontal lines are buffered; a slanted one returns false. The
  // smaller end goes first, as AddSegment expects low..high.
  if (x == FLastLineX)
    AddSegment(FVerticalLines, std::min(y, FLastLineY), std::max(y, FLastLineY), x, pen);
  else if (y == FLastLineY)
    AddSegment(FHorizontalLines, std::min(x, FLastLineX), std::max(x, FLastLineX), y, pen);
  else
    buffered = false;
  // Moves on even when nothing was buffered, so the next line starts from the right point.
  FLastLineX = x;
  FLastLineY = y;
  return buffered;
}

void TBaseReport::FlushBoxLines()
{
  if (FVerticalLines.empty() && FHorizontalLines.empty())
    return;
  TPen& pen = GetCanvas().Pen();
  TColor color = pen.Color();
  TPenMode mode = pen.Mode();
  TPenStyle style = pen.Style();
  int width = pen.Width();
  bool noBufferLine = FNoBufferLine;
  auto restore = [&] {
    FNoBufferLine = noBufferLine;
    pen.SetColor(color);
    pen.SetMode(mode);
    pen.SetStyle(style);
    pen.SetWidth(width);
  };
  // Taken out first: what is drawn now does not come back into the lists.
  std::vector<TBoxLine> vertical = std::move(FVerticalLines);
  std::vector<TBoxLine> horizontal = std::move(FHorizontalLines);
  // A moved-from vector has no guaranteed content, so both are emptied explicitly.
  ClearBoxLines();
  FNoBufferLine = true;
  try {
    // Takes off today's origin, which may differ from the one in force when the line was added:
    // 3.5 stored under an origin of 1.0 is drawn at 2.5.
    double originX = GetOriginX();
    double originY = GetOriginY();
    auto draw = [&](const TBoxLine& line, bool isVertical) {
      pen.SetColor(line.Color);
      pen.SetMode(line.Mode);
      pen.SetStyle(line.Style);
      pen.SetWidth(line.Width);
      if (isVertical) {
        MoveTo(line.Position - originX, line.Low - originY);
        LineTo(line.Position - originX, line.High - originY);
      } else {
        MoveTo(line.Low - originX, line.Position - originY);
        LineTo(line.High - originX, line.Position - originY);
      }
    };
    // Newest lines are drawn first, so where lines of different pens cross in one direction's list
    // the older one ends on top.
    for (auto it = vertical.rbegin(); it != vertical.rend(); ++it)
      draw(*it, true);
    for (auto it = horizontal.rbegin(); it != horizontal.rend(); ++it)
      draw(*it, false);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TBaseReport::ClearBoxLines()
{
  FVerticalLines.clear();
  FHorizontalLines.clear();
}

}  // namespace ampwise
