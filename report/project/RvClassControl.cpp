// Positioned controls: geometry with anchors, mirrors, the display filter and the saved geometry of
// a run.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Region.h"
#include "report/output/RpBase.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"

namespace ampwise {

namespace {

// Keeps positioned controls placed, drawn and printed. The edge and size setters drop changes
// within a tolerance, store the new value and end in Changed, which refreshes the designer, runs
// down through the child controls and copies properties to mirror clients. A size change first
// goes to the children through ParentResized and AnchorAdjust, where their anchors turn it into
// new positions or sizes. UpdatingBounds mutes both paths while a whole rectangle is set. A
// control with a mirror also paints and prints the mirror's children, shifted to its own place.
// Designed and adjusted geometry are separate snapshots, so a save has to come before its restore.
bool Differs(double a, double b) { return std::fabs(a - b) > DedaTolerance; }

const TTypeInfo* DisplayOnType()
{
  // The static keeps one description for the program's life, so the returned pointer stays valid.
  static const TTypeInfo t = EnumTypeInfo("TDisplayOn", {"doParent", "doAll", "doPreviewOnly", "doPrinterOnly"});
  return &t;
}

// Sets a flag for the life of the scope (also on error).
class TFlagScope {
public:
  TFlagScope(uint8_t& flags, uint8_t flag) : FFlags(flags), FFlag(flag) { FFlags |= FFlag; }
  // Clears the flag whatever its state was before the scope, so an inner scope on the same flag
  // also ends the outer one's effect.
  ~TFlagScope() { FFlags &= static_cast<uint8_t>(~FFlag); }

private:
  // A reference into the control's own flags, so the control must outlive the scope.
  uint8_t& FFlags;
  uint8_t FFlag;
};

// Applies one axis's anchor to a change of the parent's extent from `oldSize` to `newSize`;
// `position` and `size` are the control's on that axis.
void ApplyAnchor(int anchor, double oldSize, double newSize, double position, double size,
                 const std::function<void(double)>& setPosition, const std::function<void(double)>& setSize)
{
  // Example with the parent growing from 8 to 10 and a control at 1 with size 4: anchor 1 moves it
  // to 3, anchor 2 to 2, anchor 3 makes the size 6, anchor 4 gives position 1.25 and size 5, and
  // anchor 5 moves it to 1.5. Other values, 0 among them, leave the control alone.
  switch (anchor) {
  case 1:
    setPosition(position + newSize - oldSize);
    break;
  case 2:
    setPosition(position + (newSize - oldSize) / 2);
    break;
  case 3:
    setSize(size + newSize - oldSize);
    break;
  case 4:
    // Scaling divides by the old extent, so a parent that had none leaves the control as it is.
    // Both results come from the values passed in, so moving first does not disturb the new size.
    if (Differs(oldSize, 0)) {
      setPosition(position * newSize / oldSize);
      setSize(size * newSize / oldSize);
    }
    break;
  case 5:
    // Keeps the share of free space before the control: 1 of 4 free units becomes 1.5 of 6. A
    // control as large as its parent has no free space to divide by and stays put.
    if (Differs(size, oldSize))
      setPosition((newSize - size) * position / (oldSize - size));
    break;
  default:
    break;
  }
}

}  // namespace

TClass TDedaControl::StaticClass()
{
  // Properties registered for a class are also what AssignTo walks when it copies to a mirror
  // client, so a new one is copied too unless its name is in the skip list there.
  return DefineDedaClass<TDedaControl, TDedaComponent>("TDedaControl", [](TPropertyBuilder<TDedaControl>& p) {
    p.Property("Anchor", TypeInfoByte(), &TDedaControl::Anchor, &TDedaControl::SetAnchor).Default(0);
    p.Property("Mirror", ClassTypeInfo<TDedaControl>(), &TDedaControl::Mirror, &TDedaControl::SetMirror);
    p.Property("DisplayOn", DisplayOnType(), &TDedaControl::DisplayOn, &TDedaControl::DisplayOn).Default(doParent);
  });
}

TDedaControl::~TDedaControl()
{
  // Neither the mirror nor the clients keep a pointer to a control that is gone.
  if (FMirror)
    FMirror->RemoveMirrorClient(this);
  // The pointer is cleared directly because SetMirror would call back into RemoveMirrorClient and
  // erase from the list this loop is walking.
  for (TDedaControl* client : FMirrorClients)
    client->FMirror = nullptr;
}

// ---- geometry ----

void TDedaControl::SetLeft(double value)
{
  // Rounding noise within DedaTolerance ends here and causes no redraw or copy to mirror clients.
  if (!Differs(value, FLeft))
    return;
  FLeft = value;
  Changed();
}

void TDedaControl::SetTop(double value)
{
  if (!Differs(value, FTop))
    return;
  FTop = value;
  Changed();
}

void TDedaControl::SetWidth(double value)
{
  if (!Differs(value, FWidth))
    return;
  const double old = FWidth;
  // The children receive both sizes as arguments because FWidth still holds the old one at this
  // point.
  ParentResized(true, false, old, value, 0, 0);
  // Keeps the right edge fixed for a right-anchored control: Left 2 with Width 3 growing to 5
  // gives Left 0, and the edge stays at 5. While loading, the shift would alter a Left already
  // read from the stream.
  if (HAnchor() == 1 && !(ComponentFlags & cfLoading))
    FLeft += old - value;
  FWidth = value;
  Changed();
}

void TDedaControl::SetHeight(double value)
{
  if (!Differs(value, FHeight))
    return;
  const double old = FHeight;
  ParentResized(false, true, 0, 0, old, value);
  // A stream holds Height before Top, so this holds while loading as well.
  if (VAnchor() == 1)
    FTop += old - value;
  FHeight = value;
  Changed();
}

void TDedaControl::SetRight(double value)
{
  // Moves the control and keeps its width: with Width 3, a right edge of 10 gives Left 7.
  if (Differs(value - FWidth, FLeft))
    SetLeft(value - FWidth);
}

void TDedaControl::SetBottom(double value)
{
  if (Differs(value - FHeight, FTop))
    SetTop(value - FHeight);
}

void TDedaControl::AnchorAdjust(bool horizontal, bool vertical, double oldWidth, double newWidth, double oldHeight,
                                double newHeight)
{
  // The mirror's anchors and geometry decide here; this control's own are not consulted. Clients
  // then receive the result through the mirror's Changed and Reflect.
  if (FMirror) {
    FMirror->AnchorAdjust(horizontal, vertical, oldWidth, newWidth, oldHeight, newHeight);
    return;
  }
  // The axes are handled separately, and the setters called here pass a changed size on to this
  // control's own children.
  if (horizontal)
    ApplyAnchor(
        HAnchor(), oldWidth, newWidth, GetLeft(), GetWidth(), [this](double v) { SetLeft(v); },
        [this](double v) { SetWidth(v); });
  if (vertical)
    ApplyAnchor(
        VAnchor(), oldHeight, newHeight, GetTop(), GetHeight(), [this](double v) { SetTop(v); },
        [this](double v) { SetHeight(v); });
}

void TDedaControl::ParentResized(bool horizontal, bool vertical, double oldWidth, double newWidth, double oldHeight,
                                 double newHeight)
{
  // SetBoundsRect makes a single call for both axes once the whole rectangle is in place.
  if (UpdatingBounds)
    return;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* child = dynamic_cast<TDedaControl*>(GetChild(i)))
      child->AnchorAdjust(horizontal, vertical, oldWidth, newWidth, oldHeight, newHeight);
}

void TDedaControl::SetBoundsRect(double left, double top, double right, double bottom)
{
  double oldWidth;
  double oldHeight;
  {
    // With the flag up, the four setters below store their values without adjusting children,
    // refreshing or reflecting in between.
    UpdatingBounds = true;
    // Lowers the flag at the end of the block, also when a setter throws. The block must close
    // before the calls below it, since ParentResized and Changed return at once while the flag is
    // up.
    struct TEnd {
      bool& Flag;
      ~TEnd() { Flag = false; }
    } end{UpdatingBounds};
    SetLeft(left);
    SetTop(top);
    oldWidth = FWidth;
    SetWidth(right - left);
    oldHeight = FHeight;
    SetHeight(bottom - top);
  }
  // FWidth and FHeight are the new sizes by now, so the old ones had to be kept. An axis whose
  // size did not really change is left out.
  ParentResized(Differs(FWidth, oldWidth), Differs(FHeight, oldHeight), oldWidth, FWidth, oldHeight, FHeight);
  Changed();
}

void TDedaControl::Changed()
{
  if (UpdatingBounds)
    return;
  DesignerRefresh();
  // Children have mirror clients of their own, and their page positions depend on this control, so
  // the change is passed down to them.
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* child = dynamic_cast<TDedaControl*>(GetChild(i)))
      child->Changed();
  // The copy runs through the clients' setters, so their own Changed carries it on along a chain
  // of mirrors. SetMirror refuses loops, which lets this end.
  Reflect();
}

// ---- design time ----

namespace {

// Column and row of each handle (0 left/top, 1 middle, 2 right/bottom).
constexpr int HandleColumn[8] = {0, 1, 2, 0, 2, 0, 1, 2};
// Read together with HandleColumn at the same index: handle 3 is column 0, row 1, the middle of
// the left edge. The centre, column 1 and row 1, has no handle.
constexpr int HandleRow[8] = {0, 0, 0, 1, 1, 2, 2, 2};

int HandleAt(int column, int row)
{
  for (int handle = 0; handle < 8; ++handle)
    if (HandleColumn[handle] == column && HandleRow[handle] == row)
      return handle;
  // Within the range 0 to 2, only the centre ends up here.
  return -1;
}

}  // namespace

TDedaPoint TDedaControl::HandlePoint(int handle)
{
  if (handle < 0 || handle > 7)
    return {};
  const double left = PageLeft();
  const double top = PageTop();
  // Half steps of the size: for a control at 1, 2 with width 4 and height 2, handle 4 (column 2,
  // row 1) lies at 5, 3.
  return MakePoint(left + GetWidth() * HandleColumn[handle] / 2, top + GetHeight() * HandleRow[handle] / 2);
}

int TDedaControl::HandleCursor(int handle)
{
  // Indexed by handle; opposite handles, such as 0 and 7 or 3 and 4, share a cursor.
  static constexpr int Cursors[8] = {-8, -7, -6, -9, -9, -6, -7, -8};
  return handle >= 0 && handle <= 7 ? Cursors[handle] : 0;
}

int TDedaControl::DragHandle(int handle, double x, double y)
{
  if (handle < 0 || handle > 7)
    return handle;
  ConstrainPoint(x, y);
  // PageLeft less FLeft is the page position of the point that Left is measured from. Edges are
  // worked out in page coordinates and converted back with it before SetBoundsRect.
  const double originX = PageLeft() - FLeft;
  const double originY = PageTop() - FTop;
  double left = originX + FLeft;
  double top = originY + FTop;
  double right = left + FWidth;
  double bottom = top + FHeight;
  int column = HandleColumn[handle];
  int row = HandleRow[handle];
  // The dragged edge takes the point; past the opposite edge the two swap, and so does the handle.
  if (column == 0) {
    left = x;
    // With edges 2 and 5, dragging the left one to 7 gives 5 and 7, and handle 3 becomes handle 4.
    if (left > right) {
      std::swap(left, right);
      column = 2;
    }
  } else if (column == 2) {
    right = x;
    if (right < left) {
      std::swap(left, right);
      column = 0;
    }
  }
  if (row == 0) {
    top = y;
    if (top > bottom) {
      std::swap(top, bottom);
      row = 2;
    }
  } else if (row == 2) {
    bottom = y;
    if (bottom < top) {
      std::swap(top, bottom);
      row = 0;
    }
  }
  ConstrainRect(left, top, right, bottom);
  SetBoundsRect(left - originX, top - originY, right - originX, bottom - originY);
  // A middle column or row never changes and an outer one only flips between 0 and 2, so the
  // centre cannot result. The caller should go on dragging with the returned handle, which may
  // differ from the one passed in.
  return HandleAt(column, row);
}

bool TDedaControl::HitTest(double x, double y)
{
  // A control that its parent does not show in the designer cannot be hit, even when it is visible
  // itself.
  if (!IsVisible() || (FParent && !FParent->ShowInDesigner(this)))
    return false;
  return PointInRect(MakeRect(PageLeft(), PageTop(), PageRight(), PageBottom()), MakePoint(x, y));
}

bool TDedaControl::HitTestRect(double left, double top, double right, double bottom)
{
  if (!IsVisible() || (FParent && !FParent->ShowInDesigner(this)))
    return false;
  TDedaRect overlap;
  // The corners are put in order first, so a selection rectangle may be drawn in either direction.
  return IntersectRects(overlap, MakeRect(PageLeft(), PageTop(), PageRight(), PageBottom()),
                        MakeRect(std::min(left, right), std::min(top, bottom), std::max(left, right),
                                 std::max(top, bottom)));
}

void TDedaControl::SetBoundsFromPoints(double x1, double y1, double x2, double y2)
{
  // The points are page coordinates and may be opposite corners in either order; the origin
  // converts them to the parent's coordinates.
  const double originX = PageLeft() - FLeft;
  const double originY = PageTop() - FTop;
  SetBoundsRect(std::min(x1, x2) - originX, std::min(y1, y2) - originY, std::max(x1, x2) - originX,
                std::max(y1, y2) - originY);
}

int InchesToPixels(double inches, int pixelsPerInch)
{
  constexpr double Limit = 1e7;
  const double pixels = inches * pixelsPerInch;
  // The negated comparison also catches NaN, which then yields the lower limit. Both limits keep
  // the rounding within int and leave room for the small offsets callers add. In range, 1.5 inches
  // at 96 pixels per inch gives 144.
  if (!(pixels > -Limit))
    return static_cast<int>(-Limit);
  if (!(pixels < Limit))
    return static_cast<int>(Limit);
  return static_cast<int>(std::lround(pixels));
}

int PaintPixelsPerInchX(TCanvas& canvas) { return canvas.GetDeviceCaps(LOGPIXELSX); }

int PaintPixelsPerInchY(TCanvas& canvas) { return canvas.GetDeviceCaps(LOGPIXELSY); }

TRect TDedaControl::PaintRect(TCanvas* canvas)
{
  const int x = PaintPixelsPerInchX(*canvas);
  const int y = PaintPixelsPerInchY(*canvas);
  const double left = PageLeft();
  const double top = PageTop();
  // Right and bottom are rounded from their own positions, not from a rounded size, so neighbours
  // that share an edge meet on the same pixel.
  return TRect{InchesToPixels(left, x), InchesToPixels(top, y), InchesToPixels(left + GetWidth(), x),
               InchesToPixels(top + GetHeight(), y)};
}

void TDedaControl::Paint(TCanvas* canvas)
{
  if (!canvas || !IsVisible())
    return;
  // Drawn before the clip is narrowed, so the control itself is not cut to its rectangle; only the
  // children are.
  PaintSelf(canvas);
  if (!FMirror && ChildCount() == 0)
    return;
  TRegion saved;
  // When no clip region was set, a null pointer is handed back at the end in place of an empty
  // region.
  const bool clipped = canvas->GetClipRegion(saved);
  struct TRestore {
    TCanvas* Canvas;
    TRegion* Saved;
    // Runs on an exception too, so the narrowed clip does not leak into the painting of siblings.
    ~TRestore() { Canvas->SetClipRegion(Saved); }
  } restore{canvas, clipped ? &saved : nullptr};
  canvas->IntersectClipRect(PaintRect(canvas));
  // The mirror's children come first, so the control's own children are painted over them.
  if (FMirror)
    ForMirrorChildren(FMirror, [canvas](TDedaComponent* child) {
      if (TDedaControl* control = child->AsControl())
        control->Paint(canvas);
    });
  for (int i = 0; i < ChildCount(); ++i)
    if (TDedaControl* child = GetChild(i)->AsControl())
      child->Paint(canvas);
}

void TDedaControl::PaintHandles(TCanvas* canvas)
{
  if (!canvas)
    return;
  const int x = PaintPixelsPerInchX(*canvas);
  const int y = PaintPixelsPerInchY(*canvas);
  canvas->Brush().SetColor(clBlack);
  canvas->Brush().SetStyle(bsSolid);
  for (int handle = 0; handle < 8; ++handle) {
    if (!HasHandle(handle))
      continue;
    const TDedaPoint point = HandlePoint(handle);
    // Half the handle size is taken off so that the square is centred on its point.
    const int left = InchesToPixels(point.X, x) - HandlePixels / 2;
    const int top = InchesToPixels(point.Y, y) - HandlePixels / 2;
    canvas->FillRect(TRect{left, top, left + HandlePixels, top + HandlePixels});
  }
}

void TDedaControl::DesignerRefresh()
{
  // Printing can move controls in a designer session too, and those changes should not trigger
  // repaints.
  if (ampwise::Designing && !(FProject && FProject->Printing))
    Invalidate();
}

double TDedaControl::PageLeft()
{
  // The mirror shift is nonzero only while ForMirrorChildren runs. Adding it at each level lets a
  // mirror's child find its place under the client without knowing about it.
  return FLeft + MirrorShiftX + (FParent ? FParent->PageLeft() : 0);
}

double TDedaControl::PageTop()
{
  return FTop + MirrorShiftY + (FParent ? FParent->PageTop() : 0);
}

double TDedaControl::ContentHeight()
{
  if (FMirror)
    return FMirror->ContentHeight();
  double result = FHeight;
  // Keeps the space a child had below its adjusted height: with adjusted heights 2 here and 1.5
  // for the child, a child content of 2.5 asks for 3. This relies on SaveAdjusted having run for
  // both.
  for (int i = 0; i < ChildCount(); ++i)
    if (TDedaControl* child = GetChild(i) ? GetChild(i)->AsControl() : nullptr)
      result = std::max(result, child->ContentHeight() + FAdjHeight - child->FAdjHeight);
  return result;
}

// ---- saved geometry ----

void TDedaControl::SaveDesigned()
{
  TDedaComponent::SaveDesigned();
  FDesignLeft = FLeft;
  FDesignTop = FTop;
  FDesignWidth = FWidth;
  FDesignHeight = FHeight;
}

void TDedaControl::RestoreDesigned()
{
  // The fields are written directly, so no anchor, refresh or reflection runs during a restore.
  FLeft = FDesignLeft;
  FTop = FDesignTop;
  // Position belongs to this control, but size belongs to the mirror, which restores its own.
  if (FMirror) {
    FMirror->RestoreDesigned();
  } else {
    FWidth = FDesignWidth;
    FHeight = FDesignHeight;
  }
  TDedaComponent::RestoreDesigned();
}

void TDedaControl::SaveAdjusted()
{
  TDedaComponent::SaveAdjusted();
  // The mirror needs a snapshot of its own because RestoreAdjusted passes the size restore on to
  // it.
  if (FMirror)
    FMirror->SaveAdjusted();
  FAdjLeft = FLeft;
  FAdjTop = FTop;
  FAdjWidth = FWidth;
  FAdjHeight = FHeight;
}

void TDedaControl::RestoreAdjusted()
{
  FLeft = FAdjLeft;
  FTop = FAdjTop;
  if (FMirror) {
    FMirror->RestoreAdjusted();
  } else {
    FWidth = FAdjWidth;
    FHeight = FAdjHeight;
  }
  TDedaComponent::RestoreAdjusted();
}

// ---- mirrors ----

void TDedaControl::SetMirror(TDedaControl* control)
{
  if (control == FMirror)
    return;
  if (control) {
    // One class must descend from the other, the same condition under which AssignTo finds
    // properties to copy.
    if (!control->InheritsFrom(ClassType()) && !InheritsFrom(control->ClassType()))
      return;
    // A chain that leads back here would make every geometry operation recurse for ever.
    int steps = 0;
    // The step limit also ends the walk if the chain contains a loop that does not pass through
    // this control.
    for (TDedaControl* c = control; c; c = c->FMirror)
      if (c == this || ++steps > 100000)
        return;
  }
  if (FMirror)
    FMirror->RemoveMirrorClient(this);
  FMirror = control;
  // Registering also copies the mirror's properties to this control at once, unless the mirror is
  // still loading.
  if (FMirror)
    FMirror->AddMirrorClient(this);
}

void TDedaControl::AddMirrorClient(TDedaControl* control)
{
  FMirrorClients.push_back(control);
  // A reader ties a client to its mirror as soon as the mirror is made, before the mirror's own
  // properties are read: copying then would overwrite the client's stored copy with defaults.
  if (ComponentFlags & cfLoading)
    return;
  TFlagScope reflecting(control->ComponentFlags, cfReflecting);
  AssignTo(control);
}

void TDedaControl::RemoveMirrorClient(TDedaControl* control)
{
  // Does nothing if the control is not in the list.
  std::erase(FMirrorClients, control);
}

void TDedaControl::Reflect()
{
  for (TDedaControl* client : FMirrorClients) {
    {
      // The inner block ends before Invalidate, so the client is no longer marked as reflecting
      // when it is redrawn.
      TFlagScope reflecting(client->ComponentFlags, cfReflecting);
      AssignTo(client);
    }
    client->Invalidate();
  }
}

void TDedaControl::AssignTo(TPersistent* dest) const
{
  auto* target = dynamic_cast<TDedaControl*>(dest);
  TClass cls = nullptr;
  // Picks the less derived of the two classes, so that source and target both have the properties
  // being copied. Unrelated classes go to the base implementation.
  if (target && target->InheritsFrom(ClassType()))
    cls = ClassType();
  else if (target && InheritsFrom(target->ClassType()))
    cls = target->ClassType();
  if (!cls) {
    TDedaComponent::AssignTo(dest);
    return;
  }
  auto& source = const_cast<TDedaControl&>(*this);
  for (const TPropInfo* prop : cls->Properties()) {
    // Left and Top stay the client's own, which is what allows a mirrored control to sit
    // elsewhere. Copying Mirror would call SetMirror on the client and take it out of the list
    // that Reflect is walking.
    static constexpr const char* skipped[] = {"Name", "DevLocked", "Locked", "Mirror", "Top", "Left"};
    if (std::any_of(std::begin(skipped), std::end(skipped), [prop](const char* n) { return SameText(prop->Name, n); }))
      continue;
    switch (prop->Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
      // A property without a setter is read-only and is passed over, here and in the cases below.
      if (prop->SetOrd)
        prop->SetOrd(*target, prop->GetOrd(source));
      break;
    case TTypeKind::tkFloat:
      if (prop->SetFloat)
        prop->SetFloat(*target, prop->GetFloat(source));
      break;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
      if (prop->SetStr)
        prop->SetStr(*target, prop->GetStr(source));
      break;
    case TTypeKind::tkClass:
      // Object properties of an event class stay with the target.
      if (prop->SetObj && !prop->PropType->ClassType()->InheritsFrom(TDedaEvent::StaticClass()))
        prop->SetObj(*target, prop->GetObj(source));
      break;
    case TTypeKind::tkMethod:
      if (prop->SetMethod)
        prop->SetMethod(*target, prop->GetMethod(source));
      break;
    default:
      break;
    }
  }
}

void TDedaControl::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaComponent::ReplaceReference(oldComponent, newComponent);
  if (oldComponent && oldComponent == FMirror) {
    FMirror->RemoveMirrorClient(this);
    // A null or non-control replacement leaves this control without a mirror.
    FMirror = dynamic_cast<TDedaControl*>(newComponent);
    // Joins the list directly, not through AddMirrorClient, so the switch copies no properties
    // over this control.
    if (FMirror)
      FMirror->FMirrorClients.push_back(this);
  }
  // A removed component may also have been a client of this control, and its entry must not
  // outlive it.
  if (!newComponent)
    if (auto* client = dynamic_cast<TDedaControl*>(oldComponent); client && client->FMirror == this)
      RemoveMirrorClient(client);
}

bool TDedaControl::IsFinished()
{
  bool finished = TDedaComponent::IsFinished();
  // Content from the mirror prints as part of this control, so both have to be finished.
  if (finished && FMirror)
    finished = FMirror->IsFinished();
  return finished;
}

void TDedaControl::InitData()
{
  TDedaComponent::InitData();
  // The mirror's children print through this control as well, so they are prepared here too. They
  // are reached once per client and have to accept repeated calls.
  if (FMirror)
    for (int i = 0; i < FMirror->ChildCount(); ++i)
      FMirror->GetChild(i)->InitData();
}

void TDedaControl::DoneData()
{
  TDedaComponent::DoneData();
  // Counterpart of InitData, reaching the same children of the mirror.
  if (FMirror)
    for (int i = 0; i < FMirror->ChildCount(); ++i)
      FMirror->GetChild(i)->DoneData();
}

// ---- printing ----

bool TDedaControl::IsVisible()
{
  // While a band is being split, only its direct children that stretch with its height (vertical
  // anchor 3) count as visible.
  if (CurrentSplitBand && CurrentSplitBand == FParent)
    return FVisible && VAnchor() == 3;
  return FVisible;
}

void TDedaControl::ForMirrorChildren(TDedaControl* mirror, const std::function<void(TDedaComponent*)>& each)
{
  // The far end of a chain comes first, and each step measures its shift against this same
  // control.
  if (mirror->FMirror)
    ForMirrorChildren(mirror->FMirror, each);
  if (mirror->ChildCount() == 0)
    return;
  // With this control at 5 on the page and the mirror at 1, the shift is 4, so a mirror child with
  // Left 2 lands at 7. PageLeft of the mirror includes its current shift, so that must be zero
  // beforehand.
  mirror->MirrorShiftX = PageLeft() - mirror->PageLeft();
  mirror->MirrorShiftY = PageTop() - mirror->PageTop();
  struct TReset {
    TDedaControl* Mirror;
    // Back to zero even if a child throws; otherwise the mirror's own children would stay
    // displaced.
    ~TReset() { Mirror->MirrorShiftX = Mirror->MirrorShiftY = 0; }
  } reset{mirror};
  for (int i = 0; i < mirror->ChildCount(); ++i)
    each(mirror->GetChild(i));
}

void TDedaControl::Print(TBaseReport* report)
{
  BeforePrint();
  // Tested after BeforePrint, so a visibility change made there still counts. A hidden control
  // skips its children and AfterPrint.
  if (!IsVisible())
    return;
  // The resolved value replaces doParent and is kept for later prints. Parents print before their
  // children, so a parent has normally resolved its own value by now; directly on a page the
  // result is doAll.
  if (DisplayOn == doParent) {
    TDedaControl* parent = FParent ? FParent->AsControl() : nullptr;
    DisplayOn = (FParent && FParent->IsPage()) || !parent ? doAll : parent->DisplayOn;
  }
  // A value still at doParent matches none of these and leaves the report's current filter in
  // place.
  if (report) {
    if (DisplayOn == doPreviewOnly)
      report->AllowPreviewOnly();
    else if (DisplayOn == doPrinterOnly)
      report->AllowPrinterOnly();
    else if (DisplayOn == doAll)
      report->AllowAll();
  }
  PrintSelf(report);
  // Mirror content goes out after the control itself and before its own children, the same order
  // as in Paint.
  if (FMirror)
    ForMirrorChildren(FMirror, [report](TDedaComponent* child) { child->Print(report); });
  for (int i = 0; i < ChildCount(); ++i)
    GetChild(i)->Print(report);
  AfterPrint();
}

}  // namespace ampwise
