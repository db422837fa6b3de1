// A windowed control's own scroll bars: a bar along the right and one along the bottom edge of its
// widget that keep the desktop's SCROLLINFO meaning and hand the user's actions to the control as
// scroll codes; the bar does not move by itself, the control sets its position.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>

#include "platform/gui/ScrollBox.h"

class QScrollBar;
class QWidget;

namespace ampwise {

class TControl;

// The bars of a window (SB_BOTH only for ShowScrollBar).
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_BOTH = 3 };

// The horizontal names of the scroll codes (SB_LINEUP ... SB_ENDSCROLL).
enum : uint16_t { SB_LINELEFT = SB_LINEUP, SB_LINERIGHT = SB_LINEDOWN, SB_PAGELEFT = SB_PAGEUP,
                  SB_PAGERIGHT = SB_PAGEDOWN, SB_LEFT = SB_TOP, SB_RIGHT = SB_BOTTOM };

// Which members of a SCROLLINFO count.
enum : uint32_t {
  SIF_RANGE = 0x1,
  SIF_PAGE = 0x2,
  SIF_POS = 0x4,
  SIF_DISABLENOSCROLL = 0x8,  // setting: a bar with nothing to scroll is disabled instead of hidden
  SIF_TRACKPOS = 0x10,
  SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS,
};

// A bar's range nMin..nMax, the page nPage (the part shown; 0..nMax - nMin + 1), the position nPos
// (nMin..nMax - max(nPage - 1, 0)) and while the thumb is dragged its position nTrackPos.
struct SCROLLINFO {
  uint32_t cbSize = 28;
  uint32_t fMask = 0;
  int32_t nMin = 0;
  int32_t nMax = 0;
  uint32_t nPage = 0;
  int32_t nPos = 0;
  int32_t nTrackPos = 0;
};
static_assert(sizeof(SCROLLINFO) == 28);

// The SB_ code of a Qt slider action (QAbstractSlider::SliderAction); -1 for a thumb move or none.
int ScrollCodeOfAction(int action);

class TScrollBarsFilter;
class TWindowScrollBar;

// The two bars of one widget, hidden until a range asks for them. The widget keeps its painting; the
// bars cover its right and bottom edge, and ClientWidth/ClientHeight give what is left for the text.
class TScrollBars {
public:
  explicit TScrollBars(QWidget* window);
  explicit TScrollBars(TControl* control);
  ~TScrollBars();
  TScrollBars(const TScrollBars&) = delete;
  TScrollBars& operator=(const TScrollBars&) = delete;

  // Takes the members `info.fMask` names (cbSize must be 28), keeps page and position in their
  // bounds and returns the position. With a range or page given the bar shows when there is
  // something to scroll (the largest position beyond nMin) and otherwise hides, or with
  // SIF_DISABLENOSCROLL stays shown disabled. A bad bar or size changes nothing and returns 0.
  // `redraw` is for the caller's reading only: the bar always repaints.
  int SetScrollInfo(int bar, const SCROLLINFO& info, bool redraw);
  // Fills the members `info.fMask` names (nTrackPos is nPos unless the thumb is being dragged);
  // false for a bad bar or size, or a mask naming none of them.
  bool GetScrollInfo(int bar, SCROLLINFO& info) const;
  // Sets the range; an empty one (min == max, as (0, 0)) hides the bar. False for a bad bar or a
  // range wider than the largest int.
  bool SetScrollRange(int bar, int min, int max, bool redraw);
  // Shows or hides SB_HORZ, SB_VERT or SB_BOTH, keeping their values.
  bool ShowScrollBar(int bar, bool show);
  bool Shown(int bar) const;

  // The widget's size less the shown bars (pixels, at least 0).
  int ClientWidth() const;
  int ClientHeight() const;

  // The user's actions on the horizontal (vertical) bar: `code` an SB_ value, `position` the thumb's
  // place for SB_THUMBTRACK and SB_THUMBPOSITION, else the bar's position. A press on an arrow or the
  // page area gives its code (again while held); dragging the thumb SB_THUMBTRACK per move and
  // SB_THUMBPOSITION at the release; every release SB_ENDSCROLL after.
  std::function<void(uint16_t code, int position)> OnHScroll;
  std::function<void(uint16_t code, int position)> OnVScroll;

  // The Qt bar showing SB_HORZ or SB_VERT (nullptr once the widget is gone).
  QScrollBar* Bar(int bar) const;

private:
  friend class TScrollBarsFilter;
  friend class TWindowScrollBar;

  struct State {
    int Min = 0;
    int Max = 0;
    int Page = 0;
    int Pos = 0;
    int TrackPos = 0;
    bool Tracking = false;
    bool Shown = false;
    bool Enabled = true;
  };

  static bool Valid(int bar) { return bar == SB_HORZ || bar == SB_VERT; }
  void Report(int bar, uint16_t code, int position);
  void Action(int bar, int action);
  void Synchronize(int bar);
  void Layout();

  QPointer<QWidget> FWindow;
  std::unique_ptr<TScrollBarsFilter> FFilter;
  QPointer<QScrollBar> FBars[2];
  State FState[2];
  bool FSynchronizing = false;
};

}  // namespace ampwise
