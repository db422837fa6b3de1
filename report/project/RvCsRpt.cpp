// Regions, bands and their styles, group keys, breaks and splits.
#include "report/project/RvCsRpt.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "platform/core/SysUtils.h"
#include "report/output/RpBase.h"
#include "report/output/RpDefine.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"

namespace ampwise {

namespace {

const TTypeInfo* PrintLocType()
{
  // PrintLocSetType hands this object's address on, so it has to outlive the call.
  static const TTypeInfo t = EnumTypeInfo("TBandPrintLoc", {"plBodyHeader", "plGroupHeader", "plRowHeader", "plMaster",
                                                            "plDetail", "plRowFooter", "plGroupFooter", "plBodyFooter"});
  return &t;
}

const TTypeInfo* PrintLocSetType()
{
  static const TTypeInfo t = SetTypeInfo("TBandPrintLocSet", PrintLocType());
  return &t;
}

const TTypeInfo* PrintOccSetType()
{
  // Static as well as the set type, which is given its address.
  static const TTypeInfo member = EnumTypeInfo("TBandPrintOcc", {"poFirst", "poNewPage", "poNewColumn"});
  static const TTypeInfo t = SetTypeInfo("TBandPrintOccSet", &member);
  return &t;
}

const TTypeInfo* PositionModeType()
{
  static const TTypeInfo t = EnumTypeInfo("TBandPositionMode", {"pmOffset", "pmOverlay", "pmAbsolute"});
  return &t;
}

// The band the engine tells the visibility test about; cleared however the band's print ends.
struct TSplitBandScope {
  // Takes null for a band that is not resuming a split. The destructor clears the pointer and does
  // not bring back an earlier value, so these scopes must not be nested.
  explicit TSplitBandScope(TDedaComponent* band) { CurrentSplitBand = band; }
  ~TSplitBandScope() { CurrentSplitBand = nullptr; }
};

// The two data view references of data bands and data cycles follow a replaced component.
void ReplaceViews(TDedaComponent* oldComponent, TDedaComponent* newComponent, TDedaBaseDataView*& view,
                  TDedaBaseDataView*& master)
{
  // Without this test a null old component would match a reference that is unset, and the new
  // component would be put into it.
  if (!oldComponent)
    return;
  // A replacement that is null or no data view leaves the reference null.
  if (oldComponent == view)
    view = dynamic_cast<TDedaBaseDataView*>(newComponent);
  if (oldComponent == master)
    master = dynamic_cast<TDedaBaseDataView*>(newComponent);
}

}  // namespace

// ---- band style ----

TClass TDedaBandStyle::StaticClass()
{
  return DefineClass<TDedaBandStyle, TPersistent>("TDedaBandStyle", [](TPropertyBuilder<TDedaBandStyle>& p) {
    p.Property("PrintLoc", PrintLocSetType(), &TDedaBandStyle::PrintLoc, &TDedaBandStyle::PrintLoc).Default(0);
    // By default a band prints in the normal flow only; to be repeated after a break it needs
    // poNewPage or poNewColumn in this set.
    p.Property("PrintOcc", PrintOccSetType(), &TDedaBandStyle::PrintOcc, &TDedaBandStyle::PrintOcc)
        .Default(BandSetBit(poFirst));
  });
}

void TDedaBandStyle::AssignTo(TPersistent* dest) const
{
  if (auto* style = dynamic_cast<TDedaBandStyle*>(dest)) {
    style->PrintLoc = PrintLoc;
    style->PrintOcc = PrintOcc;
    return;
  }
  TPersistent::AssignTo(dest);
}

// ---- region ----

TClass TDedaRegion::StaticClass()
{
  return DefineDedaClass<TDedaRegion, TDedaContainerControl>("TDedaRegion", [](TPropertyBuilder<TDedaRegion>& p) {
    p.Property("Columns", TypeInfoInteger(), &TDedaRegion::Columns, &TDedaRegion::SetColumns).Default(1);
    p.Property("ColumnSpacing", TypeInfoExtended(), &TDedaRegion::ColumnSpacing, &TDedaRegion::SetColumnSpacing);
    p.Property("Height", TypeInfoExtended(), &TDedaRegion::GetHeight, &TDedaRegion::SetHeight);
    p.Property("Left", TypeInfoExtended(), &TDedaRegion::GetLeft, &TDedaRegion::SetLeft);
    p.Property("Top", TypeInfoExtended(), &TDedaRegion::GetTop, &TDedaRegion::SetTop);
    p.Property("Width", TypeInfoExtended(), &TDedaRegion::GetWidth, &TDedaRegion::SetWidth);
  });
}

TDedaRegion::TDedaRegion(TComponent* owner) : TDedaContainerControl(owner)
{
  FWidth = 3.0;
  FHeight = 3.0;
}

TDedaRegion::~TDedaRegion() = default;

void TDedaRegion::SetColumns(int value)
{
  // ColumnWidth divides by the count, so values below 1 are ignored and the old count stays.
  if (value < 1 || value == FColumns)
    return;
  FColumns = value;
  Changed();
}

void TDedaRegion::SetColumnSpacing(double value)
{
  if (value == FColumnSpacing)
    return;
  FColumnSpacing = value;
  Changed();
}

void TDedaRegion::SetName(const AnsiString& name)
{
  TDedaContainerControl::SetName(name);
  Invalidate();
}

// The gaps come off before the division: a width of 6.5 with 3 columns and a spacing of 0.25 gives
// (6.5 - 0.5) / 3 = 2.
double TDedaRegion::ColumnWidth() const { return (FWidth - (FColumns - 1) * FColumnSpacing) / FColumns; }

// CurrentColumn counts from 1. With columns 2 wide and 0.25 apart, the third starts at 2.25 * 2 =
// 4.5.
double TDedaRegion::ColumnLeft() const { return (ColumnWidth() + FColumnSpacing) * (CurrentColumn - 1); }

bool TDedaRegion::AcceptChild(TClass childClass) const
{
  return childClass && childClass->InheritsFrom(TDedaBand::StaticClass());
}

// A pending band means that the region wants another page, whatever its children report.
bool TDedaRegion::IsFinished() { return !PendingBand && TDedaContainerControl::IsFinished(); }

void TDedaRegion::BeforeReport()
{
  // Clears what an earlier run may have left, so that a new report does not start as the
  // continuation of a break.
  Occurrence = poFirst;
  PendingBand = nullptr;
  ForceBreak = false;
  Overflow = false;
  TDedaContainerControl::BeforeReport();
}

void TDedaRegion::BreakAt(TDedaBand* band)
{
  // Notes where to resume and sets the flag that makes the loops above return. The location is not
  // noted here, since TDedaBand::Print has already done so. A forced break is used up by this,
  // otherwise the band would break again as soon as it resumes.
  PendingBand = band;
  Overflow = true;
  ForceBreak = false;
}

void TDedaRegion::ClearBreak()
{
  PendingBand = nullptr;
  Overflow = false;
}

void TDedaRegion::BreakBeforeNext()
{
  // Drops a break found by a look-ahead and asks for one later instead: the next band that reaches
  // the ForceBreak test in TDedaBand::Print breaks there.
  ClearBreak();
  ForceBreak = true;
}

void TDedaRegion::Print(TBaseReport* report)
{
  BeforePrint();
  if (!IsVisible())
    return;
  FirstOnPage = true;
  // PrintedOnPage and RowBottomY describe one page, so they are reset for all bands before the
  // first column.
  for (int i = 0; i < ChildCount(); ++i) {
    TDedaComponent* child = GetChild(i);
    if (TDedaBand* band = child ? child->AsBand() : nullptr)
      band->PrintedOnPage = false;
    if (TDedaIterateBand* band = child ? child->AsIterateBand() : nullptr)
      band->RowBottomY = 0;
  }
  for (int column = 1; column <= FColumns; ++column) {
    CurrentColumn = column;
    Overflow = false;
    CurrentY = 0;
    NormalFlowInColumn = false;
    // Each column walks the bands from the start again; those before the pending band pass by or
    // are reprinted, until the pending point is reached. With no controller the location given
    // here does not filter anything.
    PrintBands(report, nullptr, plDetail);
    // Everything has been printed, so the columns that remain stay empty.
    if (!Overflow)
      break;
    if (column < FColumns) {
      // Tells the next pass what kind of continuation it is, which each band checks against its
      // PrintOcc. It stays in force until the pending band is reached and sets poFirst again.
      Occurrence = poNewColumn;
    } else {
      Occurrence = poNewPage;
      // The pending band stays set, so IsFinished answers false and the next page's Print picks up
      // from there.
      break;
    }
  }
  CurrentColumn = 1;
  AfterPrint();
}

void TDedaRegion::PrintBands(TBaseReport* report, TDedaIterateBand* controller, TBandPrintLoc location)
{
  // The index of -1 makes the scan below begin at the first child.
  BandCursor = {-1, controller, location};
  for (;;) {
    TDedaBand* band = nullptr;
    for (int i = BandCursor.Index + 1; i < ChildCount() && !band; ++i) {
      TDedaComponent* child = GetChild(i);
      TDedaBand* candidate = child ? child->AsBand() : nullptr;
      // Bands without a controller are run whatever their PrintLoc; a controlled band must belong
      // to this controller and name the location.
      if (candidate && candidate->ControllerBand() == controller &&
          (!controller || InBandSet(candidate->BandStyle()->PrintLoc, location))) {
        band = candidate;
        BandCursor.Index = i;
      }
    }
    if (!band)
      return;
    CurrentLocation = location;
    if (band->AsIterateBand()) {
      // The band's row loop runs passes of its own over the same cursor.
      FCursorStack.push_back(BandCursor);
      struct TPop {
        TDedaRegion& Region;
        ~TPop()
        {
          // Done in a destructor so that the outer cursor comes back even when the band's print
          // throws.
          Region.BandCursor = Region.FCursorStack.back();
          Region.FCursorStack.pop_back();
        }
      } pop{*this};
      band->Print(report);
    } else {
      band->Print(report);
    }
    // Cleared even if the band chose not to print; TrialUseful relies on it to avoid a look-ahead
    // at the top of a page.
    FirstOnPage = false;
    if (Overflow)
      return;
  }
}

// ---- band ----

TClass TDedaBand::StaticClass()
{
  return DefineDedaClass<TDedaBand, TDedaContainerControl>("TDedaBand", [](TPropertyBuilder<TDedaBand>& p) {
    p.Property("AllowSplit", TypeInfoBoolean(), &TDedaBand::AllowSplit, &TDedaBand::AllowSplit).Default(false);
    p.Property("BandStyle", ClassTypeInfo<TDedaBandStyle>(), &TDedaBand::BandStyle, &TDedaBand::SetBandStyle);
    p.Property("ControllerBand", ClassTypeInfo<TDedaIterateBand>(), &TDedaBand::ControllerBand,
               &TDedaBand::SetControllerBand);
    p.Property("DesignerHide", TypeInfoBoolean(), &TDedaBand::DesignerHide, &TDedaBand::SetDesignerHide).Default(false);
    p.Property("FinishNewPage", TypeInfoBoolean(), &TDedaBand::FinishNewPage, &TDedaBand::FinishNewPage).Default(false);
    p.Property("GroupDataView", ClassTypeInfo<TDedaBaseDataView>(), &TDedaBand::GroupDataView,
               &TDedaBand::GroupDataView);
    p.Property("GroupKey", TypeInfoAnsiString(), &TDedaBand::GroupKey, &TDedaBand::GroupKey);
    p.Property("Height", TypeInfoExtended(), &TDedaBand::GetHeight, &TDedaBand::SetHeight);
    p.Property("MinHeightLeft", TypeInfoExtended(), &TDedaBand::MinHeightLeft, &TDedaBand::MinHeightLeft);
    p.Property("PositionMode", PositionModeType(), &TDedaBand::PositionMode, &TDedaBand::PositionMode)
        .Default(pmOffset);
    p.Property("PositionValue", TypeInfoExtended(), &TDedaBand::PositionValue, &TDedaBand::PositionValue);
    p.Property("ReprintLocs", PrintLocSetType(), &TDedaBand::ReprintLocs, &TDedaBand::ReprintLocs)
        .Default(AllBandPrintLocs);
    p.Property("StartNewPage", TypeInfoBoolean(), &TDedaBand::StartNewPage, &TDedaBand::StartNewPage).Default(false);
    PublishEvent(p, "OnGetGroup", &TDedaBand::FOnGetGroup);
  });
}

TDedaBand::TDedaBand(TComponent* owner) : TDedaContainerControl(owner), FBandStyle(std::make_unique<TDedaBandStyle>())
{
  SetAnchor(3);
  FHeight = 0.2;
}

TDedaBand::~TDedaBand()
{
  // Leaves the controller's list, since the controller's destructor writes to each band still on
  // it.
  if (FControllerBand)
    std::erase(FControllerBand->FControlledBands, this);
  FControllerBand = nullptr;
}

bool TDedaBand::ClassAcceptsParent(TClass parentClass)
{
  return parentClass && parentClass->InheritsFrom(TDedaRegion::StaticClass());
}

bool TDedaBand::AcceptChild(TClass childClass) const { return TDedaContainerControl::AcceptChild(childClass); }

// Null when there is no parent or the parent is no region; GetLeft and GetWidth then answer 0.
TDedaRegion* TDedaBand::Region() const { return FParent ? FParent->AsRegion() : nullptr; }

void TDedaBand::SetBandStyle(TDedaBandStyle* value)
{
  // The values are copied into the band's own style object; the caller keeps its object, and null
  // is ignored.
  if (value && value != FBandStyle.get())
    FBandStyle->Assign(value);
  Invalidate();
}

void TDedaBand::SetControllerBand(TDedaIterateBand* band)
{
  // A band of another region, or the band itself, cannot drive this band's printing.
  if (band && (band->Parent() != FParent || band == this))
    return;
  if (band == FControllerBand)
    return;
  // The link is kept on both sides. Leaving the old list before joining the new one keeps the band
  // in one list at most.
  if (FControllerBand)
    std::erase(FControllerBand->FControlledBands, this);
  FControllerBand = band;
  if (band)
    band->FControlledBands.push_back(this);
  Invalidate();
}

void TDedaBand::SetDesignerHide(bool value)
{
  FDesignerHide = value;
  Invalidate();
}

void TDedaBand::SetName(const AnsiString& name)
{
  TDedaContainerControl::SetName(name);
  Invalidate();
}

void TDedaBand::SaveState()
{
  // Saving does not nest. As Saving also asks the controller, this raises an error inside a
  // look-ahead of the controller too; TrialUseful keeps inner look-aheads from getting here.
  if (Saving())
    RaiseDedaError(Translate("SaveState called while already saving."));
  SavingFlag = true;
}

void TDedaBand::RestoreState()
{
  if (!Saving())
    RaiseDedaError(Translate("RestoreState called while not saving."));
  SavingFlag = false;
}

// A look-ahead of the controller counts for the bands it controls, and through them further down,
// so that they measure without printing.
bool TDedaBand::Saving() { return SavingFlag || (FControllerBand && FControllerBand->Saving()); }

void TDedaBand::PositionBand()
{
  TDedaRegion* region = Region();
  // With CurrentY at 2.0 and a PositionValue of 0.25 the band starts at 2.25; in absolute mode it
  // starts at 0.25, wherever the flow stands.
  FTop = PositionMode == pmAbsolute ? PositionValue : (region ? region->CurrentY : 0) + PositionValue;
}

double TDedaBand::GetLeft() const
{
  // The position follows the region's current column, so the same band moves sideways as printing
  // goes on.
  TDedaRegion* region = Region();
  return region ? region->ColumnLeft() : 0;
}

double TDedaBand::GetWidth() const
{
  TDedaRegion* region = Region();
  return region ? region->ColumnWidth() : 0;
}

double TDedaBand::PageLeft() { return GetLeft() + MirrorShiftX + (FParent ? FParent->PageLeft() : 0); }

void TDedaBand::AnchorAdjust(bool horizontal, bool vertical, double oldWidth, double newWidth, double oldHeight,
                             double newHeight)
{
  TDedaRegion* region = Region();
  if (!horizontal || !region)
    return;
  const int columns = region->Columns();
  const double spacing = region->ColumnSpacing();
  // A band is as wide as a column, so the change of the region's width is turned into that of a
  // column. With 3 columns 0.25 apart, a region growing from 6.5 to 9.5 widens the band from 2 to
  // 3.
  auto column = [&](double width) { return (width - (columns - 1) * spacing) / columns; };
  ParentResized(true, false, column(oldWidth), column(newWidth), 0, 0);
}

void TDedaBand::BeforeReport()
{
  // An empty key stands for no group seen yet.
  LastGroupKey.clear();
  Splitting = false;
  SavingFlag = false;
  TDedaContainerControl::BeforeReport();
}

void TDedaBand::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaContainerControl::ReplaceReference(oldComponent, newComponent);
  if (!oldComponent)
    return;
  // Goes through the setter so that the lists of both controllers stay right; a replacement that
  // is no iterate band ends the link.
  if (oldComponent == FControllerBand)
    SetControllerBand(dynamic_cast<TDedaIterateBand*>(newComponent));
  if (oldComponent == GroupDataView)
    GroupDataView = dynamic_cast<TDedaBaseDataView*>(newComponent);
}

AnsiString TDedaBand::GetGroupKey()
{
  AnsiString key;
  // Builds the key from the fields named in GroupKey, which are separated by "+" and may carry a
  // view name before a dot. "Area+Orders.City" with the values N and Oslo gives "|N|Oslo|". The
  // bars keep the parts apart, so that "ab" and "c" differ from "a" and "bc".
  if (!GroupKey.empty()) {
    AnsiString items = GroupKey;
    while (!items.empty()) {
      AnsiString item;
      char delimiter;
      Tokenize(items, "+", delimiter, item);
      TDedaBaseDataView* view = GroupDataView;
      AnsiString fieldName = item;
      AnsiString rest = item;
      AnsiString viewName;
      Tokenize(rest, ".", delimiter, viewName);
      // Only a dot found by Tokenize makes the first part a view name; otherwise the whole item is
      // a field of GroupDataView.
      if (delimiter == '.') {
        view = FProject ? dynamic_cast<TDedaBaseDataView*>(FProject->FindDedaComponent(viewName, nullptr)) : nullptr;
        fieldName = rest;
      }
      // An item whose view cannot be found adds nothing to the key.
      if (!view)
        continue;
      TDedaDataField* field = view->FieldByName(fieldName);
      // The end of the data gets a mark of its own, so that a look past the last row changes the
      // key and closes the last group. The literal is split because the hex escape would otherwise
      // take in the E that follows.
      if (view->Eof())
        key += "|\x1A" "EOF\x1A";
      else if (!field)
        key += AnsiString("|") + InvalidDataText;
      else
        key += '|' + field->AsString();  // a char: GCC 12 warns falsely (-Wrestrict)
    }
    key += "|";
  }
  if (FOnGetGroup) {
    // The key without its outer bars; a key too short to have them gives the event an empty text.
    FOnGetGroup->Value = key.size() >= 2 ? key.substr(1, key.size() - 2) : AnsiString();
    FOnGetGroup->Execute();
    // An event value of "\xFF" gives an empty key, which equals a LastGroupKey that was just
    // cleared, so a group header does not print. Any other text gets its bars back.
    key = FOnGetGroup->Value == "\xFF" ? AnsiString() : "|" + FOnGetGroup->Value + "|";
  }
  return key;
}

AnsiString TDedaBand::PeekGroupKey()
{
  // Without a view there is no row to look ahead to, so the current key is returned.
  if (!GroupDataView)
    return GetGroupKey();
  GroupDataView->Peek(1);
  // UnPeek runs when the method is left, after the key has been built from the next row, and also
  // if building it throws.
  struct TUnPeek {
    TDedaBaseDataView* View;
    ~TUnPeek() { View->UnPeek(); }
  } unpeek{GroupDataView};
  return GetGroupKey();
}

double TDedaBand::ContentHeightOfChildren()
{
  // Stays at -1 if no child is a TDedaControl. Each child's need is turned into a band height: a
  // ContentHeight of 1.5 and an AdjHeight of 0.5 in a band with an AdjHeight of 1.0 give 2.0.
  // Print compares the result before and after to see whether a split has moved on.
  double result = -1;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* child = dynamic_cast<TDedaControl*>(GetChild(i)))
      result = std::max(result, child->ContentHeight() + AdjHeight() - child->AdjHeight());
  return result;
}

void TDedaBand::Print(TBaseReport* report)
{
  TDedaRegion* region = Region();
  BeforePrint();
  if (!IsVisible() || !region)
    return;
  // Resumption: the pending point is reached when this band comes again at the location it broke at.
  if (!region->PendingBand) {
    // While nothing is pending, each band notes its location, so BreakAt only has to name the
    // band. Later bands leave it alone until the pending point is reached; one band can print at
    // several locations, which is why both are compared.
    region->PendingLocation = region->CurrentLocation;
  } else if (region->PendingBand == this && region->PendingLocation == region->CurrentLocation) {
    // From here on bands print as normal flow again instead of as repeats.
    region->Occurrence = poFirst;
    region->PendingBand = nullptr;
    region->Overflow = false;
  }
  const TBandPrintLoc location = region->CurrentLocation;
  const bool groupLocation = location == plGroupHeader || location == plGroupFooter;
  AnsiString key;
  // Keys are compared in the normal flow only; a header repeated after a break belongs to the
  // group that is already open.
  if (groupLocation && region->Occurrence == poFirst) {
    if (location == plGroupHeader) {
      key = GetGroupKey();
    } else {
      // A footer that has no key yet takes that of the current row, so that the next row has
      // something to be compared with.
      if (LastGroupKey.empty())
        LastGroupKey = GetGroupKey();
      key = PeekGroupKey();
    }
    // No change of group, nothing to print. For rows N, N, S the footer finds N ahead after the
    // first row and returns, then finds S after the second and prints.
    if (key == LastGroupKey)
      return;
    // The current row has no key but the next one has: no group is closing, so the coming key is
    // only remembered.
    if (LastGroupKey.empty() && location == plGroupFooter) {
      LastGroupKey = key;
      return;
    }
  }
  // On a continuation Occurrence is poNewPage or poNewColumn up to the pending point, so only
  // bands that ask for it are repeated.
  if (!InBandSet(FBandStyle->PrintOcc, region->Occurrence))
    return;
  // Still before the pending point, so this is a reprint. It depends on where the loop broke: a
  // body header without plDetail in its ReprintLocs is not repeated when the break came among the
  // details. A plain band with no controller is not reprinted at all.
  if (region->PendingBand) {
    auto* self = dynamic_cast<TDedaIterateBand*>(this);
    if (self) {
      if (!InBandSet(ReprintLocs, self->BreakLocation))
        return;
    } else if (!FControllerBand || !InBandSet(ReprintLocs, FControllerBand->BreakLocation)) {
      return;
    }
  }
  // StartNewPage acts only once the band has printed on this page, so its first appearance does
  // not cause a break.
  if (region->ForceBreak || (StartNewPage && PrintedOnPage)) {
    region->BreakAt(this);
    return;
  }
  RestoreAdjusted();
  // A band that resumes a split is still on the same data, so it is not initialised again. For the
  // others this comes before the height is measured, because the content decides the height.
  if (!Splitting)
    InitData();
  double height = ContentHeight();
  PositionBand();
  // An absolute band counts as fitting, since it is outside the flow. Otherwise the offset is part
  // of the need: 0.5 high with an offset of 0.25 does not fit into 0.7.
  const bool fits = PositionMode == pmAbsolute || !FGreater(height + PositionValue, region->HeightLeft());
  // A column that holds nothing of the normal flow yet can offer no more room on the next one: the
  // band prints there with the height left instead of breaking for ever.
  const bool freshColumn = !region->NormalFlowInColumn;
  if (FGreater(MinHeightLeft, region->HeightLeft()) && !freshColumn) {
    region->BreakAt(this);
    return;
  }
  // Has to read Splitting before the next line clears it; the scope lasts until this method
  // returns.
  TSplitBandScope split(Splitting ? this : nullptr);
  Splitting = false;
  if (!fits) {
    // Moves the band on as a whole if AllowSplit is off and it has printed on this page before, or
    // if its AdjHeight is more than what is left. In the other cases it is cut to the height left,
    // so even a band without AllowSplit is split in a fresh column.
    if (!freshColumn && ((!AllowSplit && PrintedOnPage) || FGreater(AdjHeight(), region->HeightLeft()))) {
      region->BreakAt(this);
      return;
    }
    Splitting = true;
    height = region->HeightLeft();
  }
  // Only a split in a fresh column could repeat without end, so only there is the state before
  // printing kept for comparison.
  const bool watchProgress = Splitting && freshColumn;
  const double childrenBefore = watchProgress ? ContentHeightOfChildren() : 0;
  const bool finishedBefore = watchProgress && IsFinished();
  SetHeight(height);
  PrintedOnPage = true;
  // Repeated headers do not count, so a column that holds nothing but reprints is still fresh.
  if (region->Occurrence == poFirst)
    region->NormalFlowInColumn = true;
  // A look-ahead goes through the same measuring and breaking but prints nothing, and it leaves
  // the new row's notice for the real pass.
  if (!Saving()) {
    // Comes before the children print, so that listeners have dealt with the new row by then.
    NotifyNewData();
    TDedaContainerControl::Print(report);
    if (report && FHeight >= DedaTolerance)
      report->NewLine();
  }
  // Only this mode moves the flow: a top of 2.25 and a height of 0.5 leave CurrentY at 2.75.
  // Overlay and absolute bands let the next band start where they did.
  if (PositionMode == pmOffset)
    region->CurrentY = FTop + height;
  // A footer stores the key it peeked, that of the coming row, so its next comparison starts from
  // the new group. Breaks taken above return before this line, so the band sees the change of
  // group again when it resumes.
  if (groupLocation && !key.empty())
    LastGroupKey = key;
  if (Splitting && !IsFinished()) {
    if (watchProgress && !finishedBefore) {
      // Brings the measure back to the basis of the first one; an unchanged content height then
      // means that nothing was printed, and another page would end the same way. An error is
      // raised instead of looping.
      RestoreAdjusted();
      if (FEqual(ContentHeightOfChildren(), childrenBefore))
        RaiseReportError(Format(Translate("Band \"%s\" does not fit into its region."), {Name()}));
    }
    region->BreakAt(this);
  } else {
    Splitting = false;
    DoneData();
    // The break is left to the next band that prints, so a band that comes last adds no empty page
    // by itself.
    if (FinishNewPage)
      region->BreakBeforeNext();
  }
  AfterPrint();
}

// ---- iterate band ----

TClass TDedaIterateBand::StaticClass()
{
  return DefineDedaClass<TDedaIterateBand, TDedaBand>("TDedaIterateBand", [](TPropertyBuilder<TDedaIterateBand>& p) {
    p.Property("Columns", TypeInfoInteger(), &TDedaIterateBand::Columns, &TDedaIterateBand::SetColumns).Default(1);
    p.Property("ColumnSpacing", TypeInfoExtended(), &TDedaIterateBand::ColumnSpacing,
               &TDedaIterateBand::ColumnSpacing);
    p.Property("DetailKey", TypeInfoAnsiString(), &TDedaIterateBand::DetailKey, &TDedaIterateBand::DetailKey);
    p.Property("InitToFirst", TypeInfoBoolean(), &TDedaIterateBand::InitToFirst, &TDedaIterateBand::InitToFirst)
        .Default(true);
    p.Property("KeepBodyTogether", TypeInfoBoolean(), &TDedaIterateBand::KeepBodyTogether,
               &TDedaIterateBand::KeepBodyTogether)
        .Default(false);
    p.Property("KeepRowTogether", TypeInfoBoolean(), &TDedaIterateBand::KeepRowTogether,
               &TDedaIterateBand::KeepRowTogether)
        .Default(false);
    p.Property("MaxRows", TypeInfoInteger(), &TDedaIterateBand::MaxRows, &TDedaIterateBand::MaxRows).Default(0);
    p.Property("OrphanRows", TypeInfoInteger(), &TDedaIterateBand::OrphanRows, &TDedaIterateBand::OrphanRows)
        .Default(0);
    p.Property("WidowRows", TypeInfoInteger(), &TDedaIterateBand::WidowRows, &TDedaIterateBand::WidowRows).Default(0);
  });
}

TDedaIterateBand::TDedaIterateBand(TComponent* owner) : TDedaBand(owner) {}

TDedaIterateBand::~TDedaIterateBand()
{
  // Writes the field directly: SetControllerBand would erase from the list this loop is walking.
  for (TDedaBand* band : FControlledBands)
    band->FControllerBand = nullptr;
  FControlledBands.clear();
}

void TDedaIterateBand::SetColumns(int value)
{
  if (value < 1 || value == FColumns)
    return;
  FColumns = value;
  Changed();
}

double TDedaIterateBand::BandColumnWidth() const
{
  TDedaRegion* region = Region();
  if (!region)
    return 0;
  // A region column 6 wide with 2 band columns 0.5 apart gives 5.5 / 2 = 2.75. SetColumns keeps
  // the divisor at 1 or more.
  return (region->ColumnWidth() - (FColumns - 1) * ColumnSpacing) / FColumns;
}

double TDedaIterateBand::GetWidth() const { return BandColumnWidth(); }

double TDedaIterateBand::GetLeft() const
{
  double left = TDedaBand::GetLeft();
  // The shift applies only while printing; in the designer the band stays in its first column.
  if (FColumns >= 2 && FProject && FProject->Printing)
    left += (BandColumnWidth() + ColumnSpacing) * (BandColumn - 1);
  return left;
}

void TDedaIterateBand::AddListener(const AnsiString& name, const TDedaMethod& method)
{
  // "CalcNewData", in any case of letters, is kept in this class's own list; other names go to the
  // base class.
  if (!SameText(name, "CalcNewData")) {
    TDedaBand::AddListener(name, method);
    return;
  }
  if (!FNewDataListeners)
    FNewDataListeners = std::make_unique<TDedaMethodList>();
  FNewDataListeners->AddMethod(method);
}

void TDedaIterateBand::RemoveListener(const AnsiString& name, const TDedaMethod& method)
{
  if (!SameText(name, "CalcNewData")) {
    TDedaBand::RemoveListener(name, method);
    return;
  }
  if (FNewDataListeners)
    FNewDataListeners->RemoveMethod(method);
}

bool TDedaIterateBand::SupportsListener(const AnsiString& name) { return SameText(name, "CalcNewData"); }

void TDedaIterateBand::NotifyNewData()
{
  if (!NewRowPending)
    return;
  // Cleared before the listeners run, and set by RowLoop once per row, so a row whose band is
  // printed in parts is still announced once.
  NewRowPending = false;
  NotifyListeners(FNewDataListeners.get(), this, nullptr);
}

void TDedaIterateBand::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaBand::ReplaceReference(oldComponent, newComponent);
  if (!oldComponent)
    return;
  if (!newComponent) {
    // When a controlled band is removed, both ends of the link go, so that no pointer to it stays
    // in the list.
    if (auto* band = dynamic_cast<TDedaBand*>(oldComponent); band && band->FControllerBand == this) {
      band->FControllerBand = nullptr;
      std::erase(FControlledBands, band);
    }
  }
  if (FNewDataListeners) {
    if (newComponent)
      FNewDataListeners->ReplaceObject(oldComponent, newComponent);
    else
      FNewDataListeners->RemoveObject(oldComponent);
  }
}

void TDedaIterateBand::PositionBand()
{
  TDedaBand::PositionBand();
  TDedaRegion* region = Region();
  if (FColumns <= 1 || !region) {
    RowBottomY = 0;
    return;
  }
  // Steps round the columns: with 3 of them, 0 gives 1, then 2, 3 and 1 again. RowLoop sets 0 so
  // that the next band lands in column 1.
  BandColumn = BandColumn % FColumns + 1;
  // A new row of columns begins after the last column, in another region column, or when something
  // has moved the flow below the previous band.
  if (BandColumn == 1 || region->CurrentColumn != RowRegionColumn || FGreater(region->CurrentY, LastBandBottom)) {
    BandColumn = 1;
    RowTopY = region->CurrentY;
    RowRegionColumn = region->CurrentColumn;
    RowBottomY = 0;
  } else {
    // Same row: remembers how deep it reaches so far, then goes back up to the row's top to print
    // beside the earlier band.
    RowBottomY = std::max(RowBottomY, region->CurrentY);
    region->CurrentY = RowTopY;
    FTop = RowTopY;
  }
}

// Runs the whole loop over the rows. The band's own content is printed by TDedaBand::Print, which
// PrintLocation calls at plMaster.
void TDedaIterateBand::Print(TBaseReport* report)
{
  TDedaRegion* region = Region();
  BeforePrint();
  if (!IsVisible() || !region)
    return;
  // A loop that finished on an earlier page is not repeated on its continuation.
  if (region->PendingBand && !InProgress)
    return;
  InProgress = true;
  PrintBody(report);
  // After an overflow the flag stays set, which lets the next column or page carry on with the
  // loop.
  if (!region->Overflow)
    InProgress = false;
  AfterPrint();
}

bool TDedaIterateBand::TrialUseful()
{
  // A column that holds nothing of the normal flow yet offers no more room on the next one: a failed
  // trial there would break before the body on every page for ever, and a trial before the pending
  // point of a resumption would use that point up.
  TDedaRegion* region = Region();
  // Saving is tested as well because SaveState raises an error if a look-ahead is already under
  // way.
  return !Saving() && !region->FirstOnPage && region->NormalFlowInColumn;
}

void TDedaIterateBand::PrintBody(TBaseReport* report)
{
  TDedaRegion* region = Region();
  // A count of 0 tries the body to its end. If it does not fit, the real pass below breaks at its
  // first printing band and starts the body on the next column or page.
  if (KeepBodyTogether && TrialUseful()) {
    if (!RowLoop(report, 0, true))
      region->BreakBeforeNext();
  } else if (OrphanRows > 0 && TrialUseful()) {
    // The first OrphanRows rows have to fit together; the rest of the body may break wherever it
    // likes.
    if (!RowLoop(report, OrphanRows, true))
      region->BreakBeforeNext();
  }
  RowLoop(report, 0, false);
}

bool TDedaIterateBand::PrintLocation(TBaseReport* report, TBandPrintLoc location)
{
  TDedaRegion* region = Region();
  if (location == plMaster) {
    // PrintBands sets the location for the other bands, but the master band is called directly.
    region->CurrentLocation = plMaster;
    TDedaBand::Print(report);
    LastBandBottom = region->CurrentY;
    // A row is as deep as its deepest band: from a top of 2.0, heights of 0.5 and then 0.3 leave
    // the flow at 2.5, not 2.3.
    if (region->CurrentY < RowBottomY)
      region->CurrentY = RowBottomY;
  } else {
    region->PrintBands(report, this, location);
  }
  if (region->Overflow) {
    // Kept for the continuation, where the reprint test in TDedaBand::Print looks it up.
    BreakLocation = location;
    return false;
  }
  return true;
}

bool TDedaIterateBand::PrintRow(TBaseReport* report)
{
  // After a break the row starts again from its header; the pending point makes the parts already
  // printed pass by.
  for (TBandPrintLoc location : {plRowHeader, plMaster, plDetail, plRowFooter})
    if (!PrintLocation(report, location))
      return false;
  return true;
}

bool TDedaIterateBand::PrintRowKept(TBaseReport* report)
{
  TDedaRegion* region = Region();
  // The row is measured first; if it does not fit, its first printing band breaks in the real
  // pass, and the row stays in one piece.
  if (KeepRowTogether && TrialUseful()) {
    if (!Trial([&] { return PrintRow(report); }))
      region->BreakBeforeNext();
  }
  return PrintRow(report);
}

bool TDedaIterateBand::RowLoop(TBaseReport* report, int count, bool trial)
{
  TDedaRegion* region = Region();
  int rowsLeft = MaxRows;
  if (region->Occurrence == poNewPage)
    BandColumn = 0;
  // Only a loop that starts anew positions the data. On a continuation the view must stay on the
  // row where the break came. A look-ahead and the real pass both come through here, so they begin
  // alike, with the groups' keys cleared.
  if (region->Occurrence == poFirst) {
    BandColumn = 0;
    for (TDedaBand* band : FControlledBands)
      band->ClearGroupKey();
    if (InitToFirst)
      LinkMaster();
    else
      CurrentRow();
    if (!RowsDone())
      NewRowPending = true;
  }
  auto body = [&]() {
    // Without rows not even the body header prints. With a break pending the pass must still go
    // on, as the break may lie in the body footer, after the last row.
    if (RowsDone() && !region->PendingBand)
      return true;
    if (!PrintLocation(report, plBodyHeader))
      return false;
    bool endedByMaxRows = false;
    while (!RowsDone()) {
      if (!PrintLocation(report, plGroupHeader) || !PrintRowKept(report))
        return false;
      // Ends a look-ahead for orphan rows: with OrphanRows at 2 it succeeds once the second row
      // has fitted. A count of 0 sets no limit.
      if (count > 0 && --count == 0)
        return true;
      // Has to come before NextRow, since the group footer compares the current row with the one
      // ahead.
      if (!PrintLocation(report, plGroupFooter))
        return false;
      // A MaxRows of 0 means no limit. The loop stops without moving on, and the body footer still
      // prints.
      if (MaxRows > 0 && --rowsLeft == 0) {
        endedByMaxRows = true;
        break;
      }
      NextRow();
      if (!RowsDone())
        NewRowPending = true;
    }
    return PrintLocation(report, plBodyFooter) || endedByMaxRows;
  };
  return trial ? Trial(body) : body();
}

bool TDedaIterateBand::Trial(const std::function<bool()>& pass)
{
  TDedaRegion* region = Region();
  region->SaveY();
  SaveState();
  struct TRestore {
    TDedaIterateBand& Band;
    TDedaRegion& Region;
    // RestoreState can raise an error, and a destructor is noexcept by default, which would end
    // the program instead.
    ~TRestore() noexcept(false)
    {
      Region.RestoreY();
      // An exception already on its way is not replaced by one of the look-ahead.
      if (std::uncaught_exceptions() > 0) {
        try {
          Band.RestoreState();
        } catch (...) {
        }
      } else {
        Band.RestoreState();
      }
    }
  } restore{*this, *region};
  // The result is taken before the position and the data are restored. After a failed pass the
  // callers use BreakBeforeNext, which drops the break that the pass recorded.
  return pass();
}

// ---- data band ----

TClass TDedaDataBand::StaticClass()
{
  return DefineDedaClass<TDedaDataBand, TDedaIterateBand>("TDedaDataBand", [](TPropertyBuilder<TDedaDataBand>& p) {
    p.Property("DataView", ClassTypeInfo<TDedaBaseDataView>(), &TDedaDataBand::DataView, &TDedaDataBand::DataView);
    p.Property("MasterDataView", ClassTypeInfo<TDedaBaseDataView>(), &TDedaDataBand::MasterDataView,
               &TDedaDataBand::MasterDataView);
    p.Property("MasterKey", TypeInfoAnsiString(), &TDedaDataBand::MasterKey, &TDedaDataBand::MasterKey);
    p.Property("SortKey", TypeInfoAnsiString(), &TDedaDataBand::SortKey, &TDedaDataBand::SortKey);
  });
}

void TDedaDataBand::LinkMaster()
{
  if (DataView)
    DataView->LinkDetail(DetailKey, MasterDataView, SortKey, MasterKey);
}

void TDedaDataBand::NextRow()
{
  if (DataView)
    DataView->Next();
}

void TDedaDataBand::CurrentRow()
{
  if (DataView)
    DataView->GetCurrentRow();
}

// A data band without a view has no rows, so its loop prints nothing.
bool TDedaDataBand::RowsDone() { return !DataView || DataView->Eof(); }

bool TDedaDataBand::CheckRowsLeft(int rows) { return !DataView || DataView->CheckRowsLeft(rows); }

// A view that is already saving counts too, so no second look-ahead starts on a view shared with
// another band.
bool TDedaDataBand::Saving() { return TDedaIterateBand::Saving() || (DataView && DataView->Saving()); }

void TDedaDataBand::SaveState()
{
  // The band's own check comes first, so a wrong call raises its error before the view is touched.
  TDedaIterateBand::SaveState();
  if (DataView)
    DataView->SaveState();
}

void TDedaDataBand::RestoreState()
{
  TDedaIterateBand::RestoreState();
  if (DataView)
    DataView->RestoreState();
}

void TDedaDataBand::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaIterateBand::ReplaceReference(oldComponent, newComponent);
  ReplaceViews(oldComponent, newComponent, DataView, MasterDataView);
}

// ---- data cycle ----

TClass TDedaDataCycle::StaticClass()
{
  return DefineDedaClass<TDedaDataCycle, TDedaComponent>("TDedaDataCycle", [](TPropertyBuilder<TDedaDataCycle>& p) {
    p.Property("DataView", ClassTypeInfo<TDedaBaseDataView>(), &TDedaDataCycle::DataView, &TDedaDataCycle::DataView);
    p.Property("DetailKey", TypeInfoAnsiString(), &TDedaDataCycle::DetailKey, &TDedaDataCycle::DetailKey);
    p.Property("InitToFirst", TypeInfoBoolean(), &TDedaDataCycle::InitToFirst, &TDedaDataCycle::InitToFirst)
        .Default(true);
    p.Property("MasterDataView", ClassTypeInfo<TDedaBaseDataView>(), &TDedaDataCycle::MasterDataView,
               &TDedaDataCycle::MasterDataView);
    p.Property("MasterKey", TypeInfoAnsiString(), &TDedaDataCycle::MasterKey, &TDedaDataCycle::MasterKey);
    p.Property("MaxRows", TypeInfoInteger(), &TDedaDataCycle::MaxRows, &TDedaDataCycle::MaxRows).Default(0);
    p.Property("SortKey", TypeInfoAnsiString(), &TDedaDataCycle::SortKey, &TDedaDataCycle::SortKey);
  });
}

void TDedaDataCycle::BeforeReport()
{
  Count = 0;
  // Without a view the cycle is finished from the start.
  Active = DataView != nullptr;
  TDedaComponent::BeforeReport();
}

void TDedaDataCycle::PrintSelf(TBaseReport* report)
{
  if (!IsVisible() || !Active || !DataView)
    return;
  // Moves one row per call: the first call links the view or takes its current row, and later
  // calls step on.
  if (Count == 0) {
    if (InitToFirst)
      DataView->LinkDetail(DetailKey, MasterDataView, SortKey, MasterKey);
    else
      DataView->GetCurrentRow();
  } else {
    DataView->Next();
  }
  // A cycle that no page owns has no page data to renew.
  if (auto* page = dynamic_cast<TDedaPage*>(Owner()))
    page->InitData();
  ++Count;
  // Looks ahead, so that the page showing the last row is not followed by an empty one. With
  // MaxRows at 3 the cycle ends in its third call, when Count reaches 3.
  Active = !(DataView->CheckLastRow() || (MaxRows > 0 && Count >= MaxRows));
}

bool TDedaDataCycle::IsFinished()
{
  if (!Active)
    return true;
  return DataView ? DataView->Eof() : false;
}

void TDedaDataCycle::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaComponent::ReplaceReference(oldComponent, newComponent);
  ReplaceViews(oldComponent, newComponent, DataView, MasterDataView);
}

// ---- registration ----

namespace {

void RegisterRvCsRptComponents()
{
  static const TClass classes[] = {TDedaRegion::StaticClass(), TDedaBand::StaticClass(), TDedaDataBand::StaticClass(),
                                   TDedaDataCycle::StaticClass()};
  RegisterDedaComponents("Report", Translate("Report"), "RvCsRpt", classes);
  // These two are registered by class only and are not among the components of the "Report" group.
  RegisterClasses({TDedaBandStyle::StaticClass(), TDedaIterateBand::StaticClass()});
}

}  // namespace

void InitRvCsRptUnit()
{
  // Later calls return without queuing the procedure again.
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvCsRptComponents);
  }
}

}  // namespace ampwise
