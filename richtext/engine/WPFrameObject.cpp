/*
 * Turns mouse drags on a selection frame into a new size or place for an embedded object, and
 * draws the frame with a picture of that object inside. Handle events go from TWPFrameObjectIcon
 * to the Sizer methods, events on the frame itself to the mouse overrides. During a drag the
 * window moves while the object keeps its size and place; the release writes the result through
 * the TWPFrameSite and the engine. FSizeDrag and FMoveDrag keep the two drags apart, and
 * FLastPoint carries the pointer between events in screen coordinates. TFrameWindowLink gives the
 * environment a frame it can keep using after the window has been freed.
 */
#include "richtext/engine/WPFrameObject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/core/InputState.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphic.h"
#include "platform/gui/WidgetCanvas.h"
#include "richtext/engine/WpRtfInp.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

namespace {

// The factors do not scale a drag: the code tests them for zero and, at corners, for being
// negative. The direction comes from MovesLeft and MovesTop.
struct TIconKind {
  int Horz;
  int Vert;
  TCursor Cursor;
};

// Factors and cursor of each handle, in the order of TWPObjectEnvIconType.
constexpr std::array<TIconKind, 8> IconKinds{{
    {-1, -1, crSizeNWSE},  // ohTopLeft
    {0, 1, crSizeNS},      // ohTopMiddle
    {-1, -1, crSizeNESW},  // ohTopRight
    {1, 0, crSizeWE},      // ohRightMiddle
    {-1, -1, crSizeNWSE},  // ohBottomRight
    {0, 1, crSizeNS},      // ohBottomMiddle
    {-1, -1, crSizeNESW},  // ohBottomLeft
    {1, 0, crSizeWE},      // ohLeftMiddle
}};

// Ends an undo level and puts the engine's fast mode back, also when the body throws.
class TUndoLevelScope {
public:
  // The initializer list reads the old FastMode before the body sets it to true; swapping the two
  // would make the destructor restore true.
  explicit TUndoLevelScope(TWPRTFTextInput& engine) : FEngine(engine), FFastMode(engine.FastMode)
  {
    engine.AlwaysNewUndolevel();
    engine.StartUndolevel();
    engine.FastMode = true;
  }
  ~TUndoLevelScope()
  {
    // Undone in reverse order: the old mode is back before the level closes.
    FEngine.FastMode = FFastMode;
    FEngine.EndUndolevel();
  }
  TUndoLevelScope(const TUndoLevelScope&) = delete;
  TUndoLevelScope& operator=(const TUndoLevelScope&) = delete;

private:
  TWPRTFTextInput& FEngine;
  bool FFastMode;
};

// Cuts a value to the int range instead of letting it wrap: 3,000,000,000 becomes 2,147,483,647.
int ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// The environment's frame: forwards to the window while it exists (its parent may free it first).
class TFrameWindowLink : public TWPFrame {
public:
  // Takes over the window. The callback captures this link, so it must be cleared before the link
  // goes.
  explicit TFrameWindowLink(TWPFrameObject* window) : FWindow(window)
  {
    FWindow->OnFreed = [this] { FWindow = nullptr; };
  }
  ~TFrameWindowLink() override
  {
    if (FWindow) {
      // Cleared before the delete, as the window's destructor would otherwise call back into a
      // link that is being destroyed.
      FWindow->OnFreed = nullptr;
      delete FWindow;
    }
  }
  TFrameWindowLink(const TFrameWindowLink&) = delete;
  TFrameWindowLink& operator=(const TFrameWindowLink&) = delete;

  // From here on, setters do nothing once the window is gone and getters answer null, false, zero
  // or an empty value, so callers need no test of their own.
  void SetFrameObject(TTextObj* textObject, TWPObject* object) override
  {
    if (FWindow)
      FWindow->SetObject(textObject, object);
  }
  TTextObj* FrameTextObject() const override { return FWindow ? FWindow->TextObject() : nullptr; }
  TWPObject* FrameObject() const override { return FWindow ? FWindow->Object() : nullptr; }
  void SetFrameVisible(bool value) override
  {
    if (FWindow)
      FWindow->SetVisible(value);
  }
  bool FrameVisible() const override { return FWindow && FWindow->Visible(); }
  bool Dragging() const override { return FWindow && (FWindow->SizeDragging() || FWindow->MoveDragging()); }
  void SetIcons(TWPObjectEnvIcons value) override
  {
    if (FWindow)
      FWindow->SetIcons(value);
  }
  TWPObjectEnvIcons Icons() const override { return FWindow ? FWindow->Icons() : TWPObjectEnvIcons(); }
  void SetFrameBounds(const TRect& value) override
  {
    // The rectangle carries edges while SetBounds wants a size, hence Width and Height in place of
    // Right and Bottom.
    if (FWindow)
      FWindow->SetBounds(value.Left, value.Top, value.Width(), value.Height());
  }
  TRect FrameBounds() const override { return FWindow ? FWindow->BoundsRect() : TRect(); }
  void SetMargin(int value) override
  {
    if (FWindow)
      FWindow->SetMargin(value);
  }
  int Margin() const override { return FWindow ? FWindow->Margin() : 0; }
  void Redraw() override
  {
    if (FWindow)
      FWindow->Invalidate();
  }

  TWPFrameObject* Window() const { return FWindow; }

private:
  TWPFrameObject* FWindow;
};

}  // namespace

std::unique_ptr<TWPFrame> WPCreateFrameWindow(TWPFrameSite& site, TComponent* owner)
{
  // The window has two possible ends: its component owner or parent frees it, which empties the
  // link, or the link deletes it. OnFreed keeps these from both happening.
  return std::make_unique<TFrameWindowLink>(new TWPFrameObject(owner, site));
}

// --- TWPFrameObjectIcon ---

TWPFrameObjectIcon::TWPFrameObjectIcon(TWPFrameObject* frame, TWPObjectEnvIconType kind)
    : TGraphicControl(frame), FKind(kind), FHorzFactor(IconKinds[kind].Horz), FVertFactor(IconKinds[kind].Vert)
{
  // The position is provisional: AlignIcons puts the handle in its place once the frame is given
  // bounds.
  SetBounds(0, 0, Size, Size);
  SetCursor(IconKinds[kind].Cursor);
  SetParent(frame);
}

bool TWPFrameObjectIcon::MovesLeft() const
{
  // For the handles not listed here the right edge follows the pointer or, at the top and bottom
  // middle, the width stays.
  return FKind == ohTopLeft || FKind == ohBottomLeft || FKind == ohLeftMiddle;
}

bool TWPFrameObjectIcon::MovesTop() const
{
  return FKind == ohTopLeft || FKind == ohTopMiddle || FKind == ohTopRight;
}

void TWPFrameObjectIcon::Paint()
{
  TCanvas& canvas = *Canvas();
  // Rectangle uses both tools: the brush fills the handle with the window color and the pen draws
  // its one pixel outline.
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clWindow);
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetWidth(1);
  canvas.Pen().SetColor(wpClWindowText);
  canvas.Rectangle(0, 0, Width(), Height());
}

// --- TWPFrameObject ---

TWPFrameObject::TWPFrameObject(TComponent* owner, TWPFrameSite& site) : TCustomControl(owner), FSite(site)
{
  // Set before a parent is assigned, so the frame does not show up when it is parented.
  FVisible = false;
  // The handles must exist before SetBounds at the end of this constructor, which reaches
  // AlignIcons and uses every slot of FIconsList.
  for (int i = 0; i < 8; ++i) {
    auto kind = static_cast<TWPObjectEnvIconType>(i);
    auto* icon = new TWPFrameObjectIcon(this, kind);
    icon->OnMouseDown = [this, icon](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
      SizerMouseDown(icon, button, shift, x, y);
    };
    icon->OnMouseMove = [this, icon](TObject*, TShiftState shift, int x, int y) { SizerMouseMove(icon, shift, x, y); };
    icon->OnMouseUp = [this, icon](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
      SizerMouseUp(icon, button, shift, x, y);
    };
    FIconsList[kind] = icon;
  }
  // Eight set bits, one for each handle kind created above.
  FIcons = TWPObjectEnvIcons::FromBits(0xFF);
  // A site whose parent is not a window control leaves the frame without a parent.
  if (auto* parent = dynamic_cast<TWinControl*>(site.FrameParent()))
    SetParent(parent);
  // Starts at the smallest size outside the visible area until real bounds are set.
  SetBounds(-1000, -1000, 2 * FMargin, 2 * FMargin);
}

TWPFrameObject::~TWPFrameObject()
{
  // Told first, while the frame's members still exist, so that the link drops its pointer before
  // anything is torn down.
  if (OnFreed)
    OnFreed();
  // The handles go with the frame's children; none may call back into a half-freed frame.
  for (TWPFrameObjectIcon*& icon : FIconsList) {
    icon->OnMouseDown = nullptr;
    icon->OnMouseMove = nullptr;
    icon->OnMouseUp = nullptr;
  }
}

void TWPFrameObject::SetBounds(int left, int top, int width, int height)
{
  // The floor keeps the inner rectangle from getting a negative size: with a margin of 4 the frame
  // stays at least 8 by 8.
  TCustomControl::SetBounds(left, top, std::max(width, 2 * FMargin), std::max(height, 2 * FMargin));
  // During a size drag SizerMouseMove aligns the handles itself, after its own bounds change is
  // complete.
  if (!FSizeDrag)
    AlignIcons();
}

void TWPFrameObject::SetVisible(bool value)
{
  if (!value) {
    // Hiding ends any drag. The capture is given back only if the frame or one of its handles
    // holds it, so another control's capture is left alone.
    if (GetCaptureControl() == this ||
        std::find(FIconsList.begin(), FIconsList.end(), GetCaptureControl()) != FIconsList.end())
      SetCaptureControl(nullptr);
    FSizeDrag = false;
    FMoveDrag = false;
  }
  TCustomControl::SetVisible(value);
}

void TWPFrameObject::SetObject(TTextObj* textObject, TWPObject* object)
{
  // Both pointers are borrowed and may be null; Paint then leaves out the picture.
  FTextObject = textObject;
  FObject = object;
  Invalidate();
}

void TWPFrameObject::SetMargin(int value)
{
  // A negative margin counts as 0. Setting the old bounds again applies the new minimum size and
  // realigns the handles.
  FMargin = std::max(0, value);
  SetBounds(Left(), Top(), Width(), Height());
}

void TWPFrameObject::SetIcons(TWPObjectEnvIcons icons)
{
  FIcons = icons;
  for (TWPFrameObjectIcon* icon : FIconsList)
    icon->SetVisible(icons.Contains(icon->Kind()));
}

void TWPFrameObject::AlignIcons()
{
  // The previous value is put back at the end, so a call made while the flag is already set does
  // not clear it too early. SizerMouseMove ignores events while it is set.
  const bool aligning = FAligning;
  FAligning = true;
  const int size = TWPFrameObjectIcon::Size;
  // With a frame 100 wide and handles of 7, the right handles start at 93 and the middle ones at
  // (100 - 7) / 2 = 46.
  const int right = Width() - size;
  const int bottom = Height() - size;
  const int middleX = (Width() - size) / 2;
  const int middleY = (Height() - size) / 2;
  // Clockwise from the top left, in the same order as IconKinds, because the index is the handle's
  // kind.
  const TPoint places[8] = {{0, 0},          {middleX, 0},    {right, 0},      {right, middleY},
                            {right, bottom}, {middleX, bottom}, {0, bottom}, {0, middleY}};
  for (int i = 0; i < 8; ++i)
    FIconsList[static_cast<size_t>(i)]->SetBounds(places[i].X, places[i].Y, size, size);
  FAligning = aligning;
}

int TWPFrameObject::PixelsToTwips(int pixels) const
{
  const TWPRTFTextInput& engine = Engine();
  // Zoom is a percentage, so this is the zoomed resolution times 100, which the factor 100 below
  // cancels. At 96 pixels per inch and zoom 200, 96 pixels give 96 * 144000 / 19200 = 720 twips.
  // The max calls prevent a division by zero.
  const int64_t perInch = static_cast<int64_t>(std::max(1, engine.ScreenPixelsPerInch)) * std::max(1, engine.Zoom);
  const int64_t twips = std::llround(static_cast<double>(pixels) * 1440.0 * 100.0 / static_cast<double>(perInch));
  return std::max(MinTwips, ClampToInt(twips));
}

// --- size drag ---

void TWPFrameObject::SizerMouseDown(TWPFrameObjectIcon* icon, TMouseButton, TShiftState, int x, int y)
{
  // A second button pressed during the drag must not reset its starting state.
  if (FSizeDrag)
    return;
  SetCaptureControl(icon);
  FSizeDrag = true;
  FKeepRatio = false;
  FEdgeMoved = false;
  FStartWidth = Width();
  FStartHeight = Height();
  // Kept in screen coordinates, since the handle moves with the frame and its client coordinates
  // shift under a resting pointer.
  FLastPoint = icon->ClientToScreen({x, y});
  FSite.SetFrameSuspended(false);
}

void TWPFrameObject::SizerMouseMove(TWPFrameObjectIcon* icon, TShiftState, int x, int y)
{
  // Moving the handles can itself cause mouse moves; those are dropped while FAligning is set.
  if (FAligning || !FSizeDrag)
    return;
  const TPoint point = icon->ClientToScreen({x, y});
  const int dx = point.X - FLastPoint.X;
  const int dy = point.Y - FLastPoint.Y;
  // The ratio comes from the object's stored size in twips, not from the frame's pixels, so
  // rounding does not build up over many moves. With a height of 0 there is no ratio and the
  // corner sizes both dimensions by the same step.
  if (icon->IsCorner() && FObject && FObject->GetHeightTW() > 0) {
    FRatio = static_cast<double>(FObject->GetWidthTW()) / FObject->GetHeightTW();
    FKeepRatio = FRatio > 0;
  }
  // Pulling a left or top handle outwards gives a negative movement but a larger frame, hence the
  // sign change: dx = -10 on a left handle gives dw = 10.
  int dw = icon->HorzFactor() == 0 ? 0 : (icon->MovesLeft() ? -dx : dx);
  int dh = icon->VertFactor() == 0 ? 0 : (icon->MovesTop() ? -dy : dy);
  // A corner follows the smaller of the two movements: 10 across and 4 down give 4 for both.
  if (icon->IsCorner())
    dw = dh = std::abs(dw) <= std::abs(dh) ? dw : dh;
  // Steps of at most one pixel are not applied. FLastPoint stays where it was, so slow movements
  // add up until they count.
  if (std::abs(dw) <= 1 && std::abs(dh) < 2)
    return;

  // Sizes are worked out for the inner area; the margins are added again when the bounds are set.
  const int margins = 2 * FMargin;
  const int minHeight = dynamic_cast<TWPOHorzLine*>(FObject) ? MinLineHeight : MinSize;
  const int height = std::max(Height() - margins + dh, minHeight);
  int width = std::max(Width() - margins + dw, MinSize);
  // The height leads: 104 with a ratio of 2 gives a width of 208, whatever dw was.
  if (FKeepRatio)
    width = std::max(MinSize, ClampToInt(std::llround(height * FRatio)));
  // The edge opposite the handle stays where it is.
  const int left = icon->MovesLeft() ? Left() + Width() - (width + margins) : Left();
  const int top = icon->MovesTop() ? Top() + Height() - (height + margins) : Top();
  // Pulling the left edge 10 pixels out from left 100 and width 60 gives left 90 and width 70.
  // FEdgeMoved then tells SizerMouseUp that the object has to move as well.
  if (left != Left() || top != Top()) {
    FEdgeMoved = true;
    FSite.SetFrameSuspended(true);
  }
  FLastPoint = point;
  // SetBounds skips the alignment during a size drag, so AlignIcons is called by hand afterwards,
  // when the frame has its final size for this step.
  FAligning = true;
  SetBounds(left, top, width + margins, height + margins);
  FAligning = false;
  AlignIcons();
  Invalidate();
}

void TWPFrameObject::SizerMouseUp(TWPFrameObjectIcon*, TMouseButton, TShiftState, int, int)
{
  if (!FSizeDrag)
    return;
  // The drag is over before the engine is touched, so mouse moves arriving from here on are
  // ignored.
  SetCaptureControl(nullptr);
  FSizeDrag = false;
  TWPRTFTextInput& engine = Engine();
  // The scroll position is remembered, as the new layout may change it, and put back before the
  // repaint.
  const int topOffset = engine.TopOffset;
  const int leftOffset = engine.LeftOffset;
  {
    TUndoLevelScope level(engine);
    if (FObject && FTextObject) {
      // Saved before the object changes, so that undo gets the old bounds.
      engine.UndoBufferObjSaveTo(FTextObject, nullptr, wpuSetObjectBounds, wputChangeObject);
      int width = PixelsToTwips(Width() - 2 * FMargin);
      const int height = PixelsToTwips(Height() - 2 * FMargin);
      // Worked out again from the height in twips, which is finer than the pixel width: ratio 1.5
      // and height 1000 give 1500.
      if (FKeepRatio)
        width = std::max(MinTwips, ClampToInt(std::llround(height * FRatio)));
      // The object's own corner, not the frame's, so a resize does not shift it by the margin.
      if (FEdgeMoved && FTextObject->Typ != wpotChar)
        FSite.MoveObjectToXY(FTextObject, Left() + FMargin - engine.XBorder + engine.TwipToScreen(leftOffset),
                             Top() + FMargin + engine.TwipToScreen(topOffset));
      FObject->SetWidthTW(width);
      FObject->SetHeightTW(height);
      FSite.UpdateObjectBounds(FObject);
    }
    SetVisible(false);
  }
  // Laid out and painted once the fast mode of the change is over (in it the engine neither lays
  // out nor paints, and the old size would stay on the screen until the next edit).
  engine.ReformatVisible();
  engine.TopOffset = topOffset;
  engine.LeftOffset = leftOffset;
  // The frame is gone with the drag: the object is no longer selected, so that the next click on
  // it selects it again and shows the frame at the new size.
  if (FTextObject && engine.SelectedTextObj == FTextObject)
    engine.SelectTextObject(nullptr);
  engine.Repaint();
  engine.ShowCursor();
  FSite.SetFrameSuspended(false);
}

// --- move drag ---

void TWPFrameObject::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
  TCustomControl::MouseDown(button, shift, x, y);
  // The second press of a double-click goes to the site, in the parent's coordinates, and starts
  // no move; DblClick does the rest.
  if (shift.Contains(ssDouble)) {
    FSite.ControlMouseDown(static_cast<TWPFrameMouseButton>(button), shift.Bits(), Left() + x, Top() + y);
    return;
  }
  if (!Engine().EditOptions.Contains(wpObjectMoving) || FMoveDrag || FSizeDrag)
    return;
  FMoveDrag = true;
  FSkipNextMove = false;
  FLastPoint = ClientToScreen({x, y});
  // MouseUp compares with this place, so a plain click does not count as a move.
  FMoveStart = {Left(), Top()};
  // A target left from an earlier drag must not be used if this one finds none.
  FTargetPar = nullptr;
  FTargetOffset = 0;
  SetCaptureControl(this);
}

void TWPFrameObject::MouseMove(TShiftState shift, int x, int y)
{
  TCustomControl::MouseMove(shift, x, y);
  if (!FMoveDrag) {
    // Without a drag the frame passes the mouse on, adding its own position to get the parent's
    // coordinates.
    FSite.ControlMouseMove(shift.Bits(), Left() + x, Top() + y);
    return;
  }
  // This event comes from the SetCursorPos in ScrollWithFrame; its movement is already part of
  // FLastPoint.
  if (FSkipNextMove) {
    FSkipNextMove = false;
    return;
  }
  const TPoint point = ClientToScreen({x, y});
  const int dx = point.X - FLastPoint.X;
  const int dy = point.Y - FLastPoint.Y;
  FLastPoint = point;
  SetBounds(Left() + dx, Top() + dy, Width(), Height());
  // The target is taken before any scrolling. ScrollWithFrame then shifts the frame together with
  // the text.
  TrackMoveTarget();
  ScrollWithFrame();
}

void TWPFrameObject::TrackMoveTarget()
{
  TWPRTFTextInput& engine = Engine();
  // The object's top-left corner, kept inside the view.
  const int visibleWidth = std::max(0, engine.VisibleWidthLayout - 1);
  const int visibleHeight = std::max(0, engine.VisibleHeightLayout - 1);
  const int x = std::clamp(engine.ScreenToTwip(Left() + FMargin - engine.XBorder), 0, visibleWidth);
  const int y = std::clamp(engine.ScreenToTwip(Top() + FMargin - engine.YBorder), 0, visibleHeight);
  // Puts the engine's cursor at this point, and the lines below read the paragraph and line it
  // found. If there is none, the previous target stays.
  engine.c_pos(x, y, false, false);
  if (!engine.CPPar || !engine.CPLine)
    return;
  FTargetPar = engine.CPPar;
  FTargetOffset = 0;
  // An object in the text needs a character offset in its paragraph: the cursor's position plus
  // the lengths of the lines before. With lines of 20 and 15 and the cursor at 4 in the third,
  // that is 39.
  if (FTextObject && FTextObject->Typ == wpotChar) {
    int64_t offset = engine.CPPosition;
    for (TLine* line = engine.CPPar->FirstLine; line && line != engine.CPLine; line = line->Next)
      offset += line->Length;
    FTargetOffset = ClampToInt(offset);
  }
  engine.ShowCursor();
}

void TWPFrameObject::ScrollWithFrame()
{
  TWPRTFTextInput& engine = Engine();
  const int viewTop = engine.YBorder;
  const int viewBottom = viewTop + engine.TwipToScreen(engine.VisibleHeightLayout);
  // Negative above the view, positive below it. The top is tested first, so a frame taller than
  // the view scrolls towards its top.
  int overhang = 0;
  if (Top() < viewTop)
    overhang = Top() - viewTop;
  else if (Top() + Height() > viewBottom)
    overhang = Top() + Height() - viewBottom;
  if (overhang == 0)
    return;
  const int before = engine.TopOffset;
  if (overhang > 0)
    engine.scroll_up(overhang);
  else
    engine.scroll_down(-overhang);
  // Measured from the offset itself, because the engine may scroll less than asked, or not at all
  // at an end of the text.
  const int scrolled = engine.TwipToScreen(engine.TopOffset - before);
  if (scrolled == 0)
    return;
  // The frame goes with the text, and so does the pointer holding it.
  SetBounds(Left(), Top() - scrolled, Width(), Height());
  // The pointer is moved by the same amount, so the frame does not slip away from it. The mouse
  // move this causes is skipped once.
  FLastPoint.Y -= scrolled;
  SetCursorPos(FLastPoint.X, FLastPoint.Y);
  FSkipNextMove = true;
}

void TWPFrameObject::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
  TCustomControl::MouseUp(button, shift, x, y);
  if (!FMoveDrag) {
    if (button == mbLeft)
      FSite.ControlMouseUp(wpmbLeft, shift.Bits(), Left() + x, Top() + y);
    return;
  }
  SetCaptureControl(nullptr);
  FMoveDrag = false;
  // The signed difference still works when the tick count wraps: a deadline of 16 and a current
  // count of 0xFFFFFFF0 differ by -32, so the pause is still running.
  const bool paused = FDblClickPause && static_cast<int32_t>(GetTickCount() - FDblClickTime) < 0;
  const bool moved = Left() != FMoveStart.X || Top() != FMoveStart.Y;
  // The site is asked last, only when there is a change to make.
  if (!paused && moved && FTextObject && FSite.FrameChanging()) {
    TWPRTFTextInput& engine = Engine();
    if (FTextObject->Typ != wpotChar) {
      // Screen pixels are brought back to 100 percent: at zoom 200, 300 pixels become 150. The
      // 64-bit product cannot overflow before the division.
      const int zoom = std::max(1, engine.Zoom);
      const int64_t x100 = (static_cast<int64_t>(Left()) + FMargin - engine.XBorder + engine.TwipToScreen(engine.LeftOffset)) * 100 / zoom;
      const int64_t y100 = (static_cast<int64_t>(Top()) + FMargin + engine.TwipToScreen(engine.TopOffset)) * 100 / zoom;
      FSite.MoveObjectToXY(FTextObject, ClampToInt(x100), ClampToInt(y100));
      if (FTextObject->Typ == wpotPar || FTextObject->Typ == wpotPage) {
        FTextObject->ScreenX = Left() + FMargin;
        FTextObject->ScreenY = Top() + FMargin;
      }
    } else if (FTargetPar) {
      // An object that sits in the text like a character moves to the place TrackMoveTarget found
      // last.
      FSite.MoveObjectTo(FTextObject, FTargetPar, FTargetOffset);
    }
  }
  Invalidate();
}

void TWPFrameObject::DblClick()
{
  TCustomControl::DblClick();
  // The mouse-up that ends the double-click comes after this, and MouseUp tests the deadline so as
  // not to take it for the end of a move.
  FDblClickTime = GetTickCount() + DoubleClickPause;
  FDblClickPause = true;
  if (!FObject)
    return;
  // A copy, because the calls below may lead to SetObject and change FObject.
  TWPObject* object = FObject;
  object->DblClick();
  FSite.TextObjectEdit(FTextObject, object->GetEditing(), object);
  SetVisible(false);
  // Only an object that went into editing gets its window shown and focused.
  if (!object->GetEditing())
    return;
  try {
    object->Show();
    if (auto* window = dynamic_cast<TWinControl*>(object->GetControl())) {
      window->Repaint();
      window->SetFocus();
    }
  } catch (...) {
    // An object that cannot show or focus its window stays as it is.
  }
}

// --- painting ---

namespace {

// Where the object's character stands. The text is searched each time: a line the object was
// last measured on may be gone by now.
struct TObjectPlace {
  // The pointers lead into the text and hold until its next change; all three are null when
  // nothing was found.
  TParagraph* Par = nullptr;
  TLine* Line = nullptr;
  const TAttr* Attr = nullptr;
};

TObjectPlace FindObjectPlace(TWPRTFTextInput& engine, TTextObj* textObject)
{
  const int reference = textObject ? engine.ObjReferenceList.FindReference(textObject) : -1;
  if (reference < 0)
    return {};
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      if (line->Attrs)
        for (int i = 0; i < line->Length; ++i)
          if (line->Attrs[i].Style.Contains(afsIsObject) && line->Attrs[i].Reference == static_cast<uint32_t>(reference))
            return {par, line, &line->Attrs[i]};
  return {};
}

// The attribute's font at its own size in points, unzoomed; an attribute without size selects nothing.
void SelectAttrFont(TWPRTFTextInput& engine, TFont& font, const TAttr& attr)
{
  if (attr.Size == 0)
    return;
  // Font number 255 is read as entry 0, and an entry without a name falls back to Arial.
  const TWPFontEntry& entry = engine.Header().Font(attr.Font == 255 ? 0 : attr.Font);
  font.SetName(entry.Name.empty() ? AnsiString("Arial") : entry.Name);
  TFontStyles styles = 0;
  if (attr.Style.Contains(afsBold))
    styles |= fsBold;
  if (attr.Style.Contains(afsItalic))
    styles |= fsItalic;
  if (attr.Style.Contains(afsUnderline))
    styles |= fsUnderline;
  if (attr.Style.Contains(afsStrikeOut))
    styles |= fsStrikeOut;
  font.SetStyle(styles);
  font.SetSize(attr.Size);
}

}  // namespace

void TWPFrameObject::Paint()
{
  TCanvas& canvas = *Canvas();
  TWPRTFTextInput& engine = Engine();
  const int width = Width();
  const int height = Height();
  const int m = FMargin;
  const bool thin = engine.ViewOptions.Contains(wpThinObjectFrames);
  // Top and bottom run the full width and the sides fill the height between them, so the strips do
  // not overlap.
  const TRect strips[4] = {Rect(0, 0, width, m), Rect(0, height - m, width, height), Rect(0, m, m, height - m),
                           Rect(width - m, m, width, height - m)};
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetWidth(1);
  canvas.Pen().SetColor(wpClWindowText);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(engine.Color());
  for (const TRect& strip : strips)
    canvas.FillRect(strip);
  // The solid fill above gives the hatch its background; a thin frame keeps just that fill.
  if (!thin) {
    canvas.Brush().SetStyle(bsBDiagonal);
    canvas.Brush().SetColor(wpClWindowText);
    for (const TRect& strip : strips)
      canvas.Rectangle(strip);
  }
  const TRect inner = Rect(m, m, width - m, height - m);
  if (FObject && inner.Width() > 0 && inner.Height() > 0) {
    // The object is painted off screen and copied in one step, which avoids flicker and keeps it
    // inside the inner area.
    TBitmap picture;
    picture.SetSize(inner.Width(), inner.Height());
    picture.Canvas().Brush().SetStyle(bsSolid);
    picture.Canvas().Brush().SetColor(engine.Color());
    picture.Canvas().FillRect(Rect(0, 0, inner.Width(), inner.Height()));
    const TObjectPlace place = FindObjectPlace(engine, FTextObject);
    if (engine.ShowBackground())
      engine.DrawBackgrDone(&picture.Canvas(), Rect(0, 0, inner.Width(), inner.Height()), place.Line, place.Par,
                            Left() + m, Top() + m);
    // The object paints with its character's font (an object that takes the parent font shows it).
    if (place.Attr)
      SelectAttrFont(engine, picture.Canvas().Font(), *place.Attr);
    FObject->PaintTo(&picture.Canvas(), Rect(0, 0, inner.Width(), inner.Height()));
    picture.Canvas().Release();
    canvas.Draw(inner.Left, inner.Top, picture);
  }
  // With a clear brush the rectangle draws its outline and leaves the picture under it.
  canvas.Brush().SetStyle(bsClear);
  canvas.Pen().SetStyle(thin ? psDot : psSolid);
  canvas.Rectangle(inner);
}

void WPInstallFrameWindows() { WPSetFrameFactory(&WPCreateFrameWindow); }

}  // namespace ampwise
