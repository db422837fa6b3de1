// TControl, TWinControl and TCustomControl: the controls base over Qt widgets (bounds, alignment and
// anchors, fonts and colours, focus, keys, mouse, wheel and mouse capture, popup menus, drag and drop,
// posted messages, window creation with its styles) with the synchronous change, enter and exit events
// of the class library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Types.h"
#include "platform/gui/DragDrop.h"
#include "platform/gui/Keys.h"

class QEvent;
class QWidget;

namespace ampwise {

class TCustomForm;
class TPopupMenu;
class TWinControl;
class TWidgetCanvas;
class TWidgetBridge;

using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// x, y: the pointer in the control's client coordinates.
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
// mousePos: the pointer on the screen. Setting `handled` to true ends the wheel's handling there.
using TMouseWheelUpDownEvent =
    std::function<void(TObject* sender, TShiftState shift, TPoint mousePos, bool& handled)>;

// The wheel turn of one notch.
constexpr int WHEEL_DELTA = 120;

// How a control docks in its parent's client area (alNone: placed by bounds and anchors).
enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The parent's edges a control keeps its distance to when the parent is resized.
enum TAnchorKind : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint8_t;  // or-ed TAnchorKind values

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

enum TCursor : int16_t {
  crDefault = 0,
  crArrow = -2,
  crIBeam = -4,
  crSizeNESW = -6,
  crSizeNS = -7,
  crSizeNWSE = -8,
  crSizeWE = -9,
  crHourGlass = -11,
  crDrag = -12,
  crNoDrop = -13,
  crHSplit = -14,
  crHandPoint = -21
};

// Window styles and extended window styles of TCreateParams: the desktop's 32-bit words.
enum : uint32_t {
  WS_TABSTOP = 0x00010000,
  WS_BORDER = 0x00800000,
  WS_CLIPCHILDREN = 0x02000000,
  WS_CLIPSIBLINGS = 0x04000000,
  WS_DISABLED = 0x08000000,
  WS_VISIBLE = 0x10000000,
  WS_CHILD = 0x40000000,
};
enum : uint32_t {
  WS_EX_ACCEPTFILES = 0x00000010,
  WS_EX_TRANSPARENT = 0x00000020,
};

// What a windowed control's window is made with. Of the styles the platform honours WS_BORDER (a
// one-pixel frame around a control that paints itself, outside its client area) and WS_EX_ACCEPTFILES
// (files dropped from other programs reach DropFiles); the others are kept and can be read.
struct TCreateParams {
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
};

// A message for a control's WndProc; Result is what the handler answers.
struct TMessage {
  unsigned Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

// The first message number free for the program's own use.
constexpr unsigned WM_USER = 0x400;

// Index of GetSystemMetrics: whether the left and right buttons are swapped.
constexpr int SM_SWAPBUTTON = 23;

// Size limits of a control in pixels; 0 is no limit.
struct TSizeConstraints {
  int MinWidth = 0;
  int MinHeight = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
  friend bool operator==(const TSizeConstraints&, const TSizeConstraints&) = default;
};

class TControl : public TComponent {
public:
  ~TControl() override;
  AnsiString ClassName() const override { return "TControl"; }

  TWinControl* Parent() const { return FParent; }
  // Moves the control into `parent`'s client area (nullptr takes it out); it keeps its bounds.
  virtual void SetParent(TWinControl* parent);

  // Bounds in the parent's client coordinates (a form: on the screen), pixels.
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
  void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
  void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
  // Sizes are limited by Constraints and kept >= 0. A change of size realigns the children and
  // fires OnResize before it returns.
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }

  // The area children are placed in: (0, 0, ClientWidth, ClientHeight); the bounds less a frame.
  virtual int ClientWidth() const { return std::max(0, FWidth - FClientInsets.Left - FClientInsets.Right); }
  virtual int ClientHeight() const { return std::max(0, FHeight - FClientInsets.Top - FClientInsets.Bottom); }
  TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
  void SetClientWidth(int value) { SetWidth(FWidth - ClientWidth() + value); }
  void SetClientHeight(int value) { SetHeight(FHeight - ClientHeight() + value); }

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign value);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors value);
  const TSizeConstraints& Constraints() const { return FConstraints; }
  void SetConstraints(const TSizeConstraints& value);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool value);
  // Visible itself and through every parent up to its form, and the form is shown.
  bool Showing() const;

  // The control's text: the caption of labels, panels and forms, the contents of an edit. Setting a
  // different text from the program runs the control's change handling (an edit's OnChange) before the
  // setter returns, and what that raises reaches the caller; setting the same text does nothing.
  const AnsiString& Text() const { return FText; }
  void SetText(const AnsiString& value);
  const AnsiString& Caption() const { return FText; }
  void SetCaption(const AnsiString& value) { SetText(value); }

  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  // The control's own font; assigning to it (or through it) takes effect at once.
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* value) { FFont->Assign(value); }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor value);
  // The menu shown on a right click (or the context-menu key); its item shortcuts work while the
  // control or one of its children has the focus. Not owned.
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* value);
  AnsiString Hint;

  TNotifyEvent OnClick;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TMouseWheelUpDownEvent OnMouseWheelUp;

  // Drag and drop between controls (see TDragManager). BeginDrag starts a drag with this control as
  // the source; EndDrag ends the running one (dropping when `drop` and a control accepts); Dragging is
  // true while a drag from this control is begun or running.
  void BeginDrag(bool immediate, int threshold = -1);
  void EndDrag(bool drop);
  bool Dragging() const;
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode value) { FDragMode = value; }
  // The cursor over a control that accepts the drag (crDrag at first).
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor value) { FDragCursor = value; }
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

  // Hands the message to WndProc now and returns its result.
  intptr_t Perform(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);

  // Repaints the control at the next loop turn.
  void Invalidate();
  // Repaints it now.
  void Repaint();

  // Enter or Escape left to the dialog (see TWinControl::DialogKey); true when the control took it.
  virtual bool DialogKey(uint16_t key, TShiftState shift) { return false; }

  // Client coordinates of this control to screen coordinates and back.
  TPoint ClientToScreen(TPoint point) const;
  TPoint ScreenToClient(TPoint point) const;

  // The Qt widget that shows the control (made by the control, owned by it).
  QWidget* Widget() const { return FWidget; }
  // Where the client area's (0, 0) lies in the widget: inside the frame of a WS_BORDER control.
  TPoint ClientOffset() const { return {FClientInsets.Left, FClientInsets.Top}; }
  // The frame's width on each side (Left, Top, Right, Bottom), 0 without a frame.
  const TRect& ClientInsets() const { return FClientInsets; }
  // The control a widget (or its nearest ancestor) shows, or nullptr.
  static TControl* FromWidget(const QWidget* widget);

protected:
  explicit TControl(TComponent* owner);

  // Called once by each concrete class's constructor with the widget it made (a TBridged widget).
  void AttachWidget(QWidget* widget);

  // The text changed (already stored): update the widget, fire change events.
  virtual void TextChanged();
  virtual void FontChanged();
  virtual void ColorChanged();
  virtual void Click();
  virtual void Resize();
  // The mouse pointer moved onto (off) the control: Qt's enter and leave events.
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  // A button went down (the second press of a double click carries ssDouble, after DblClick), the
  // pointer moved, a button came up; client coordinates. They fire OnMouseDown, OnMouseMove and
  // OnMouseUp. While a control holds the mouse capture every mouse event goes to it.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  // The second press of a double click, before its MouseDown.
  virtual void DblClick() {}
  // The wheel turned by `wheelDelta` (WHEEL_DELTA a notch, positive away from the user) over the
  // control; mousePos is the pointer on the screen. Partial turns of fine-grained wheels add up: each
  // full notch calls DoMouseWheelDown or DoMouseWheelUp once. True when the last of them handled it;
  // an unhandled wheel goes on to the parent.
  virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
  // Fire OnMouseWheelDown and OnMouseWheelUp; return their `handled` (false without a handler).
  virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
  virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
  // A drag is over the control (x, y client coordinates): fires OnDragOver, with `accept` starting true
  // when it is assigned; without it `accept` stays false.
  virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
  // A drag was dropped on the control: fires OnDragDrop.
  virtual void DragDrop(TObject* source, int x, int y);
  // A drag from this control ended, on `target` or cancelled (nullptr): fires OnEndDrag.
  virtual void DoEndDrag(TObject* target, int x, int y);
  // Messages sent with Perform or posted with PostMessage; does nothing here.
  virtual void WndProc(TMessage& message) {}
  // Painting: controls that draw themselves create a canvas with EnableCanvas() and draw in Paint().
  virtual void Paint() {}
  void EnableCanvas();
  TWidgetCanvas* Canvas() const { return FCanvas.get(); }

  // Every event Qt delivers to the widget; `base` is the widget class's own handling. Runs guarded.
  virtual bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base);

  void Notification(TComponent* component, TOperation operation) override;
  TComponent* GetParentComponent() const override;

  // Sets the bounds during alignment, without making them the anchors' reference.
  void ApplyBounds(int left, int top, int width, int height);
  // Makes the present bounds and parent size the anchors' reference.
  void RecordAnchorOrigin();
  // Detaches the widget from this control (no more events reach it), for teardown.
  void DetachWidget();
  // Moves the widget to the bounds.
  virtual void ApplyGeometry();
  // The frame around the client area within the widget (each side's width in pixels).
  void SetClientInsets(const TRect& insets);

  // Bounds and state that constructors set before the widget exists.
  AnsiString FText;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  bool FVisible = true;
  TColor FColor = clBtnFace;

private:
  friend class TWinControl;
  friend class TWidgetBridge;
  friend class TCustomForm;
  friend class TDragManager;

  struct AnchorOrigin {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int ParentWidth = 0;
    int ParentHeight = 0;
  };

  bool DispatchWidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base);
  // Runs the mouse handlers for a Qt mouse event at `x`, `y` (client coordinates); false when the
  // event is no button press, double click, move or release.
  bool DispatchMouse(QEvent* event, int x, int y);

  QWidget* FWidget = nullptr;
  TWinControl* FParent = nullptr;
  TAlign FAlign = alNone;
  TAnchors FAnchors = akLeft | akTop;
  AnchorOrigin FOrigin;
  TSizeConstraints FConstraints;
  bool FEnabled = true;
  bool FMousePressed = false;
  std::unique_ptr<TFont> FFont;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;
  std::unique_ptr<TWidgetCanvas> FCanvas;
  TRect FClientInsets{0, 0, 0, 0};
  int FWheelAccumulator = 0;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
};

class TWinControl : public TControl {
public:
  ~TWinControl() override;
  AnsiString ClassName() const override { return "TWinControl"; }

  // Child controls in the order they joined.
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const { return FControls.at(static_cast<size_t>(index)); }

  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value) { FTabStop = value; }
  // Position among the parent's windowed children in tab order (-1 without parent). Setting it moves
  // the control there (values past the end put it last).
  int TabOrder() const;
  void SetTabOrder(int value);

  // Visible and enabled through every parent, in a shown form.
  bool CanFocus() const;
  bool Focused() const;
  // Makes this control its form's active control (OnExit of the old one, OnEnter of this one, before
  // returning) and gives it the keyboard focus. EInvalidOperation when it cannot be focused.
  virtual void SetFocus();

  // Focuses the next (previous) visible, enabled control after `current` among this control's
  // descendants in tab order, wrapping; with `checkTabStop` only tab stops count. A null `current`
  // starts at the beginning.
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
  // Descendants in tab order: each windowed child, then its own descendants.
  std::vector<TWinControl*> TabOrderList() const;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;

  // Realigns the children: docked ones in the order top, bottom, left, right, client, then the
  // anchored ones against the present client size.
  void Realign();

  // Enter or Escape that the focused control leaves to its dialog, offered to the children in order
  // until one takes it (a default or cancel button); true when one did.
  bool DialogKey(uint16_t key, TShiftState shift) override;

  // The window: it is made (CreateWnd) the first time the control is shown with a parent, and goes
  // (DestroyWnd) when the control leaves its parent or DestroyHandle is called; the widget stays the
  // same throughout. HandleAllocated is true in between.
  bool HandleAllocated() const { return FHandleAllocated; }
  // DestroyWnd of the windowed children that have a window, then of this control, when it has one.
  // A class that overrides DestroyWnd calls DestroyHandle in its own destructor: the destructor of
  // TWinControl no longer reaches the override and only forgets the window.
  void DestroyHandle();
  // DestroyWnd and CreateWnd again (CreateParams asked anew), when the window exists; the children
  // keep theirs. Otherwise nothing: the new parameters apply when it is made.
  void RecreateWnd();
  // The parameters the window was made with (all zero before).
  const TCreateParams& WindowParams() const { return FParams; }

protected:
  explicit TWinControl(TComponent* owner);

  // Fills the parameters of the window about to be made: WS_CHILD with a parent, WS_CLIPSIBLINGS,
  // WS_VISIBLE, WS_DISABLED and WS_TABSTOP from the properties. Overrides call it first and add their
  // own bits.
  virtual void CreateParams(TCreateParams& params);
  // Makes the window: asks CreateParams and applies what the platform honours. Overrides call it
  // first; HandleAllocated is true after it.
  virtual void CreateWnd();
  // The window goes; overrides call it last. HandleAllocated is false after it.
  virtual void DestroyWnd();
  // The widget got (lost) the keyboard focus; beside DoEnter and DoExit, which follow the form's
  // active control, these follow Qt's focus, which also leaves when the window is deactivated.
  virtual void WMSetFocus() {}
  virtual void WMKillFocus() {}
  // Local files from another program were dropped on a control whose window has WS_EX_ACCEPTFILES:
  // their full paths (native bytes) and the drop point in client coordinates. Does nothing here.
  virtual void DropFiles(const std::vector<AnsiString>& fullPaths, TPoint clientPos) {}

  // Focus moved into (out of) this control within its form.
  virtual void DoEnter();
  virtual void DoExit();
  // A key went down; setting `key` to 0 consumes it. Fires OnKeyDown.
  virtual void KeyDown(uint16_t& key, TShiftState shift);
  // A character was typed (one code-page byte; Ctrl+A..Z give 1..26); setting it to 0 drops it. Fires
  // OnKeyPress.
  virtual void KeyPress(char& key);
  // True when Tab is the control's own key (otherwise it moves the focus after KeyDown).
  virtual bool WantTabs() const { return false; }
  // True when the control takes Enter or Escape itself; otherwise its form's DialogKey sees it first.
  virtual bool WantDialogKey(uint16_t key) const { return false; }
  // The widget children's widgets are placed in.
  virtual QWidget* ClientWidget() const { return Widget(); }
  // The part of the client area docked children share.
  virtual TRect AlignRect() const { return ClientRect(); }

  bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

  // The key handling of a KeyPress event: shortcuts, KeyDown, Tab, KeyPress, then the widget.
  bool HandleKey(QEvent* event, const std::function<bool(QEvent*)>& base);

private:
  friend class TControl;
  friend class TCustomForm;

  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void DetachTree();
  void CreateHandle();
  void ApplyParams();
  bool FileDropEvent(QEvent* event);

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  bool FTabStop = false;
  bool FTearingDown = false;
  bool FHandleAllocated = false;
  bool FCreatingHandle = false;
  TCreateParams FParams;
};

// A windowed control that paints itself: Paint draws on Canvas; it gets mouse moves without a button
// pressed, too.
class TCustomControl : public TWinControl {
public:
  AnsiString ClassName() const override { return "TCustomControl"; }

protected:
  explicit TCustomControl(TComponent* owner);
  using TControl::Canvas;
};

// The control that holds the mouse capture: it receives every mouse event of the application, also
// outside its bounds, in its own client coordinates, until the capture is set to another control or
// to nullptr (a freed or hidden control loses it). nullptr when none holds it.
void SetCaptureControl(TControl* control);
TControl* GetCaptureControl();

// The form a control sits on (the control itself when it is a form), or nullptr.
TCustomForm* GetParentForm(const TControl* control);

// What a WM_NEXTDLGCTL sent to `window` does: its form moves the focus from its active control to the
// next (forward) or previous visible, enabled tab stop, wrapping. SendSelectNext runs it now;
// PostSelectNext at the next turn of the message loop (nothing happens if the window is gone by then).
void SendSelectNext(TWinControl* window, bool forward);
void PostSelectNext(TWinControl* window, bool forward);

// Queues a message for `control`: at the next turn of the message loop its WndProc gets it (the
// result goes nowhere); nothing is delivered when the control is gone by then. False, and nothing
// queued, without a control or an application object.
bool PostMessage(TControl* control, unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);

// The desktop's metrics. SM_SWAPBUTTON is 0: the desktop hands over the buttons already swapped for
// a left-handed user, so the primary button is always the left one. Other indexes answer 0 as well.
int GetSystemMetrics(int index);

}  // namespace ampwise
