// TCustomForm, TForm and TFrame: top-level windows with their menu, active control, closing and
// modal showing, and the frame container whose actions the form's shortcuts reach.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Hooks.h"
#include "platform/gui/Controls.h"

class QEventLoop;
class QKeyEvent;
class QMenuBar;

namespace ampwise {

class TMainMenu;

// What closing a form does (OnClose may change it): nothing, hide it, free it, minimise it.
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

// Where a form appears when first shown. The enumerators live in a namespace of their own so that
// poDefault (TPosition::poDefault) does not clash with the report's page orientation of that name.
namespace form_position {
enum TPosition : uint8_t {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
  poMainFormCenter, poOwnerFormCenter
};
}  // namespace form_position
using form_position::TPosition;
using form_position::poDesigned;
using form_position::poDefaultPosOnly;
using form_position::poDefaultSizeOnly;
using form_position::poScreenCenter;
using form_position::poDesktopCenter;
using form_position::poMainFormCenter;
using form_position::poOwnerFormCenter;

enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint8_t;  // or-ed TBorderIcon values

// A top-level window. Hidden until shown; 320 x 240 pixels at first. Width and Height are the window's
// inside (the title bar and frame belong to the window manager); the client area is what the menu bar
// leaves of it.
class TCustomForm : public TWinControl {
public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  AnsiString ClassName() const override { return "TCustomForm"; }

  int ClientHeight() const override;

  // The menu bar; assigning one takes its height from the client area (realigning the children).
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* menu);

  // The control that has the focus within this form (it has had OnEnter), or the one to focus when
  // the form is shown.
  TWinControl* ActiveControl() const { return FActiveControl ? FActiveControl : FPendingActive; }
  // On a shown form: SetFocus of the control. On a hidden one: the control focused when shown.
  void SetActiveControl(TWinControl* control);

  // A caption given as UTF-8 text (a path the code page may not hold): the window shows it whole;
  // Caption() holds its code-page form ('?' for what the page cannot hold).
  void SetCaptionUtf8(const std::string& text);
  // What the window's title shows, as UTF-8.
  std::string CaptionUtf8() const;

  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons value);

  // Showing fires OnShow first, places the form by Position the first time, and focuses the active
  // control (or the first tab stop), running its OnEnter.
  void SetVisible(bool value) override;
  // Closes the form: a modal one gets the modal result mrCancel; another asks OnClose (caHide by
  // default) and then hides, frees or minimises itself, or ends the application when it is the main form.
  void Close();
  // Shows the form modally through the modal-form service and returns its modal result.
  TModalResult ShowModal();
  // Frees the form (Free) at the next loop turn (from its own event handlers).
  void Release();

  TModalResult ModalResult() const { return FModalResult; }
  // A non-zero result ends a running modal loop.
  void SetModalResult(TModalResult value);
  bool Modal() const { return FModal; }

  // Runs the main menu's, then the action lists' of the form and of its frames, item or action whose
  // shortcut is `shortCut`; true when one ran.
  bool IsShortCut(TShortCut shortCut);

  // The focus moved to `control` within this form: OnExit of the controls it left (innermost first)
  // and OnEnter of those it entered (outermost first), before returning. What OnExit raises leaves the
  // active control as it was.
  void SetFocusedControl(TWinControl* control);
  // Forgets the active control when it is `control` or inside it (it is going away), firing nothing.
  void ForgetActiveControlIn(TWinControl* control);

  // The modal loop itself, run by the Qt modal-form service: shows the form application-modal and
  // handles events until ModalResult is set and OnClose allows it, or the application terminates.
  TModalResult ExecuteModal();

  // Shows the form without a loop of its own while input to the application's other windows is
  // blocked (until it is hidden); the caller's work goes on and lets the message loop run.
  void ShowBlocking();

  // With KeyPreview the form sees the keys of its controls first: after the shortcuts, its KeyDown
  // and KeyPress (OnKeyDown, OnKeyPress) run before the focused control's; what they consume (key
  // set to 0) goes no further.
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool value);
  // wsMaximized makes the shown form fill the screen's available area, also without a window
  // manager; wsMinimized shows it minimised.
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState value);

  // Refreshes state that follows the program's (the enabled actions): the application calls it
  // whenever the message loop goes idle while the form shows. Fires OnUpdateActions.
  virtual void UpdateActions();
  // Runs the form's key preview for a key event that reached `control`; true when consumed.
  bool PreviewKey(QKeyEvent& event, TControl& control);

  // DoCreate, once the form is whole (CreateComponent, TApplication::CreateForm).
  void AfterConstruction() override;
  // DoDestroy while the form and its controls still exist; what it raises is shown, and the form
  // goes all the same.
  void BeforeDestruction() override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TCloseEvent OnClose;
  TNotifyEvent OnUpdateActions;

protected:
  // Fire OnCreate and OnDestroy; derived forms add their own steps around them.
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoClose(TCloseAction& action);

  QWidget* ClientWidget() const override { return FClient; }
  void TextChanged() override;
  void ColorChanged() override;
  void ApplyGeometry() override;
  bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  void LayoutClient();
  int MenuHeight() const;
  void ApplyWindowFlags();
  void PlaceOnFirstShow();
  void ShowInWindowState();

  QWidget* FClient;
  QMenuBar* FMenuBar = nullptr;
  TMainMenu* FMenu = nullptr;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FPendingActive = nullptr;
  TPosition FPosition = poDesigned;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TModalResult FModalResult = mrNone;
  QEventLoop* FModalLoop = nullptr;
  bool FModal = false;
  bool FPlaced = false;
  bool FKeyPreview = false;
  TWindowState FWindowState = wsNormal;
};

class TForm : public TCustomForm {
public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
  AnsiString ClassName() const override { return "TForm"; }
};

// A container of controls designed as a unit and placed on forms; it owns its parts, and the
// shortcuts of its action lists work on its form.
class TFrame : public TWinControl {
public:
  explicit TFrame(TComponent* owner);
  AnsiString ClassName() const override { return "TFrame"; }

protected:
  void ColorChanged() override;
};

// Ends the modal loops running now (their forms see the terminated application and cancel).
void EndModalLoops();

// The Qt focus moved to `widget`: tells the form of the control it belongs to (the application
// object calls this for every focus change).
void FocusMovedTo(QWidget* widget);

}  // namespace ampwise
