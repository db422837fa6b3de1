// The band engine: regions that fill their columns with bands, bands with their print locations,
// occurrences, group keys, breaks and splits, iterate bands that repeat once per row of a row
// source, data bands over data views, and data cycles that print their page once per row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Lists.h"
#include "report/project/RvClass.h"

namespace ampwise {

class TBaseReport;
class TDedaBaseDataView;
class TDedaRegion;
class TDedaBand;
class TDedaIterateBand;

// Where in its controller's row loop a band prints.
enum TBandPrintLoc : uint8_t {
  plBodyHeader,
  plGroupHeader,
  plRowHeader,
  plMaster,  // the controller's own row
  plDetail,
  plRowFooter,
  plGroupFooter,
  plBodyFooter
};
// Bit n stands for the value n.
using TBandPrintLocSet = uint8_t;
constexpr TBandPrintLocSet AllBandPrintLocs = 0xFF;

// When a band prints: in the normal flow, again at the top of a continuation page or column.
enum TBandPrintOcc : uint8_t { poFirst, poNewPage, poNewColumn };
using TBandPrintOccSet = uint8_t;

enum TBandPositionMode : uint8_t { pmOffset, pmOverlay, pmAbsolute };

// The bit of one member of a band set.
constexpr uint8_t BandSetBit(int value) { return static_cast<uint8_t>(1u << value); }
constexpr bool InBandSet(uint8_t set, int value) { return (set & BandSetBit(value)) != 0; }

// The print locations and occurrences of a band.
class TDedaBandStyle : public TPersistent {
  AMPWISE_CLASS(TDedaBandStyle)
  TDedaBandStyle() = default;

  TBandPrintLocSet PrintLoc = 0;
  TBandPrintOccSet PrintOcc = BandSetBit(poFirst);

protected:
  // Copies both sets into another band style; any other destination is refused.
  void AssignTo(TPersistent* dest) const override;
};

// Where a region searches for its next band: index of the last band found, the controller and the
// location being searched for.
struct TDedaBandCursor {
  int Index = -1;
  TDedaIterateBand* Controller = nullptr;
  TBandPrintLoc Location = plDetail;
};

// A rectangle on a page whose children are bands; it fills its columns top to bottom and, when a
// band does not fit, goes on in the next column or leaves the page unfinished so that the page
// prints again and the region resumes at the band that did not fit.
class TDedaRegion : public TDedaContainerControl {
  AMPWISE_CLASS(TDedaRegion)
  TDedaRegion* AsRegion() override { return this; }

  explicit TDedaRegion(TComponent* owner);
  ~TDedaRegion() override;

  int Columns() const { return FColumns; }
  // Values below 1 and unchanged values are ignored.
  void SetColumns(int value);
  double ColumnSpacing() const { return FColumnSpacing; }
  void SetColumnSpacing(double value);

  // Geometry of the column being filled, region-relative.
  double ColumnWidth() const;
  double ColumnLeft() const;
  double HeightLeft() const { return FHeight - CurrentY; }

  // Run state.
  double CurrentY = 0;
  double SavedY = 0;
  TDedaBandCursor BandCursor;
  TDedaBand* PendingBand = nullptr;
  TBandPrintLoc PendingLocation = plDetail;
  bool Overflow = false;
  bool ForceBreak = false;
  bool FirstOnPage = false;
  TBandPrintLoc CurrentLocation = plDetail;
  TBandPrintOcc Occurrence = poFirst;
  int CurrentColumn = 1;
  // The column being filled holds a band printed in the normal flow (not only reprinted headers).
  bool NormalFlowInColumn = false;

  // Prints the bands that `controller` (nil: the region's own pass) prints at `location`, in child
  // order, until one overflows.
  void PrintBands(TBaseReport* report, TDedaIterateBand* controller, TBandPrintLoc location);
  // Records the band at which output stopped for lack of room.
  void BreakAt(TDedaBand* band);
  void ClearBreak();
  // The next band that would print breaks to a new column or page instead.
  void BreakBeforeNext();
  // A trial pass keeps CurrentY here.
  void SaveY()
  {
    SavedY = CurrentY;
    FSavedNormalFlow = NormalFlowInColumn;
  }
  void RestoreY()
  {
    CurrentY = SavedY;
    NormalFlowInColumn = FSavedNormalFlow;
  }

  bool AcceptChild(TClass childClass) const override;
  bool IsFinished() override;
  void BeforeReport() override;
  // The bands take their data from their own print; a page's preparation does not reach them.
  void InitData() override {}
  void DoneData() override {}
  void Print(TBaseReport* report) override;
  void SetName(const AnsiString& name) override;

private:
  int FColumns = 1;
  double FColumnSpacing = 0;
  bool FSavedNormalFlow = false;
  std::vector<TDedaBandCursor> FCursorStack;
};

// A horizontal strip one region column wide whose children are report controls. Left and Width
// come from the region's column; Top is set by the engine each time the band prints.
class TDedaBand : public TDedaContainerControl {
  AMPWISE_CLASS(TDedaBand)
  TDedaBand* AsBand() override { return this; }

  explicit TDedaBand(TComponent* owner);
  ~TDedaBand() override;

  static bool ClassAcceptsParent(TClass parentClass);

  TDedaBandStyle* BandStyle() const { return FBandStyle.get(); }
  // Copies the sets into the band's own style.
  void SetBandStyle(TDedaBandStyle* value);
  TDedaIterateBand* ControllerBand() const { return FControllerBand; }
  // A band of another region is ignored.
  void SetControllerBand(TDedaIterateBand* band);
  TBandPositionMode PositionMode = pmOffset;
  double PositionValue = 0;
  TDedaBaseDataView* GroupDataView = nullptr;
  AnsiString GroupKey;
  TBandPrintLocSet ReprintLocs = AllBandPrintLocs;
  bool StartNewPage = false;
  bool FinishNewPage = false;
  bool DesignerHide() const { return FDesignerHide; }
  void SetDesignerHide(bool value);
  bool AllowSplit = false;
  double MinHeightLeft = 0;
  TDedaStringEvent* OnGetGroup() const { return FOnGetGroup.get(); }

  // Run state.
  AnsiString LastGroupKey;
  bool PrintedOnPage = false;
  bool Splitting = false;
  bool SavingFlag = false;

  // The region the band lies in; nullptr outside one.
  TDedaRegion* Region() const;

  // The look-ahead of trial passes: raise EDedaException when already (not) saving.
  virtual void SaveState();
  virtual void RestoreState();
  // A trial pass runs: this band's own flag or its controller's.
  virtual bool Saving();
  virtual void NotifyNewData() {}
  virtual void ClearGroupKey() { LastGroupKey.clear(); }
  virtual void PositionBand();

  // "|" + each field of GroupKey + "|"; OnGetGroup may rewrite it. Empty without GroupKey and event.
  AnsiString GetGroupKey();
  // The key of the next row of GroupDataView.
  AnsiString PeekGroupKey();

  bool AcceptChild(TClass childClass) const override;
  void BeforeReport() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  void Print(TBaseReport* report) override;
  double GetLeft() const override;
  double GetWidth() const override;
  double PageLeft() override;
  double PageRight() override { return PageLeft() + GetWidth(); }
  // Passes the region's change of width on to the children as a change of column width.
  void AnchorAdjust(bool horizontal, bool vertical, double oldWidth, double newWidth, double oldHeight,
                    double newHeight) override;
  void SetName(const AnsiString& name) override;

protected:
  TDedaIterateBand* FControllerBand = nullptr;

private:
  friend class TDedaIterateBand;
  // The largest height the children ask for, measured in the band's adjusted geometry; -1 without
  // child controls.
  double ContentHeightOfChildren();

  std::unique_ptr<TDedaBandStyle> FBandStyle;
  std::unique_ptr<TDedaStringEvent> FOnGetGroup;
  bool FDesignerHide = false;
};

// A band that repeats once per row of a row source and prints the bands it controls around each
// row. Descendants supply the row operations.
class TDedaIterateBand : public TDedaBand {
  AMPWISE_CLASS(TDedaIterateBand)
  TDedaIterateBand* AsIterateBand() override { return this; }

  explicit TDedaIterateBand(TComponent* owner);
  ~TDedaIterateBand() override;

  bool KeepBodyTogether = false;
  bool KeepRowTogether = false;
  int OrphanRows = 0;
  int WidowRows = 0;  // stored and scriptable only
  int MaxRows = 0;
  bool InitToFirst = true;
  int Columns() const { return FColumns; }
  // Values below 1 and unchanged values are ignored.
  void SetColumns(int value);
  double ColumnSpacing = 0;
  AnsiString DetailKey;

  // Run state.
  bool NewRowPending = false;
  TBandPrintLoc BreakLocation = plDetail;
  bool InProgress = false;
  int BandColumn = 0;
  double RowTopY = 0;
  double LastBandBottom = 0;
  double RowBottomY = 0;
  int RowRegionColumn = 0;

  // The bands whose ControllerBand is this band, in the order they were attached.
  const std::vector<TDedaBand*>& ControlledBands() const { return FControlledBands; }
  // The "CalcNewData" listeners; nullptr before the first.
  TDedaMethodList* NewDataListeners() const { return FNewDataListeners.get(); }
  double BandColumnWidth() const;

  // The row source.
  virtual void LinkMaster() = 0;
  virtual void NextRow() = 0;
  virtual void CurrentRow() = 0;
  virtual bool RowsDone() = 0;
  virtual bool CheckRowsLeft(int rows) = 0;

  // One step of a row: the band's own row at plMaster, else the bands it controls there. False on
  // overflow (BreakLocation then holds `location`).
  bool PrintLocation(TBaseReport* report, TBandPrintLoc location);
  bool PrintRow(TBaseReport* report);
  bool PrintRowKept(TBaseReport* report);
  // The row loop; `count` > 0 stops after that many rows. A trial restores the region's Y and the
  // look-ahead however it ends.
  bool RowLoop(TBaseReport* report, int count, bool trial);
  void PrintBody(TBaseReport* report);

  void NotifyNewData() override;
  void PositionBand() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  void Print(TBaseReport* report) override;
  double GetLeft() const override;
  double GetWidth() const override;
  void AddListener(const AnsiString& name, const TDedaMethod& method) override;
  void RemoveListener(const AnsiString& name, const TDedaMethod& method) override;
  bool SupportsListener(const AnsiString& name) override;

private:
  friend class TDedaBand;
  // Runs `pass` as a trial: nothing is output, and the region's Y and the look-ahead come back
  // however it ends.
  bool Trial(const std::function<bool()>& pass);
  // Whether a keep-together trial can move anything: not inside another trial, and only in a
  // column that already holds something of the normal flow.
  bool TrialUseful();

  int FColumns = 1;
  std::vector<TDedaBand*> FControlledBands;
  std::unique_ptr<TDedaMethodList> FNewDataListeners;
};

// The iterate band over a data view, linked to a master view and sorted.
class TDedaDataBand : public TDedaIterateBand {
  AMPWISE_CLASS(TDedaDataBand)

  explicit TDedaDataBand(TComponent* owner) : TDedaIterateBand(owner) {}

  TDedaBaseDataView* DataView = nullptr;
  TDedaBaseDataView* MasterDataView = nullptr;
  AnsiString MasterKey;
  AnsiString SortKey;

  void LinkMaster() override;
  void NextRow() override;
  void CurrentRow() override;
  bool RowsDone() override;
  bool CheckRowsLeft(int rows) override;
  bool Saving() override;
  void SaveState() override;
  void RestoreState() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
};

// A non-visual page component that moves its view one row on each time the page prints and keeps
// the page unfinished until the rows are used up.
class TDedaDataCycle : public TDedaComponent {
  AMPWISE_CLASS(TDedaDataCycle)

  explicit TDedaDataCycle(TComponent* owner) : TDedaComponent(owner) {}

  TDedaBaseDataView* DataView = nullptr;
  AnsiString DetailKey;
  bool InitToFirst = true;
  TDedaBaseDataView* MasterDataView = nullptr;
  AnsiString MasterKey;
  int MaxRows = 0;
  AnsiString SortKey;

  // Run state.
  int Count = 0;
  bool Active = false;

  void BeforeReport() override;
  void PrintSelf(TBaseReport* report) override;
  bool IsFinished() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
};

// Adds the "RVCL" procedure of this unit to the registration list (once).
void InitRvCsRptUnit();

}  // namespace ampwise
