// TScrollBar: a scroll bar control of its own (not a window's edge bar) with a range, a position and
// the user's scroll actions.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/ScrollCode.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScrollBox.h"

class QScrollBar;

namespace ampwise {

// A scroll action with the position it leads to; the handler may change the position.
using TScrollEvent = std::function<void(TObject* sender, TScrollCode scrollCode, int& scrollPos)>;

// The position runs from Min to Max less PageSize - 1 (the last page shown whole). A user's action
// computes the new position (SmallChange for a line, LargeChange for a page, the thumb's place for
// scTrack and scPosition), fires OnScroll with it and takes the position OnScroll leaves. OnChange
// fires whenever Position changes, by the user or the program.
class TScrollBar : public TWinControl {
public:
  explicit TScrollBar(TComponent* owner);
  AnsiString ClassName() const override { return "TScrollBar"; }

  TScrollBarKind Kind() const { return FKind; }
  // Turning the bar swaps its width and height.
  void SetKind(TScrollBarKind value);
  int Min() const { return FMin; }
  void SetMin(int value) { SetParams(FPosition, value, FMax); }
  int Max() const { return FMax; }
  void SetMax(int value) { SetParams(FPosition, FMin, value); }
  int Position() const { return FPosition; }
  void SetPosition(int value) { SetParams(value, FMin, FMax); }
  // The part shown, 0 to Max - Min + 1 (0: a thumb of the bar's own size).
  int PageSize() const { return FPageSize; }
  void SetPageSize(int value);
  // Steps of a page and a line, 1 to 32767.
  int LargeChange() const { return FLargeChange; }
  void SetLargeChange(int value);
  int SmallChange() const { return FSmallChange; }
  void SetSmallChange(int value);
  // Sets the range and the position (kept in the range); EInvalidOperation "Scrollbar property out
  // of range" when max is below min or the range is smaller than PageSize.
  void SetParams(int position, int min, int max);
  // The largest position: Max less PageSize - 1, not below Min.
  int LargestPosition() const;

  // A scroll action as the user's: `trackPosition` is the thumb's place for scTrack and scPosition.
  void DoScroll(TScrollCode code, int trackPosition = 0);

  TNotifyEvent OnChange;
  TScrollEvent OnScroll;

protected:
  virtual void Change();
  virtual void Scroll(TScrollCode code, int& position);
  bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

private:
  QScrollBar* Bar() const;
  // Takes `position`, kept in the range; OnChange when it differs.
  void MoveTo(int position);
  // Shows range, steps and position on the widget.
  void Synchronize();

  TScrollBarKind FKind = sbHorizontal;
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FPageSize = 0;
  int FLargeChange = 1;
  int FSmallChange = 1;
  bool FSynchronizing = false;
  bool FPressed = false;
};

}  // namespace ampwise
