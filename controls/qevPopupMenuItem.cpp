/*
 * Paints a caption row that works as a menu entry and runs an action on a click. SetParent and
 * SetBounds keep it as wide as its parent, the mouse events record FHover, and PaintMe turns
 * FHover, FIsMenuItem and the enabled state into colours. The action decides whether the entry is
 * enabled: PaintMe copies that state at each paint, while Click asks the action itself.
 */
#include "controls/qevPopupMenuItem.h"

#include <QPointer>
#include <QWidget>

#include "controls/qevPopupMenu.h"
#include "controls/qevTypeInfo.h"
#include "platform/core/Hooks.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

namespace {

constexpr TColor HighlightColor = 0x808080;

}  // namespace

TClass TqevPopupMenuItem::StaticClass()
{
  return DefineClass<TqevPopupMenuItem, TGraphicControl>("TqevPopupMenuItem", [](TPropertyBuilder<TqevPopupMenuItem>& p) {
    PublishBounds(p);
    p.Property("Action", ClassTypeInfo<TAction>(), &TqevPopupMenuItem::Action, &TqevPopupMenuItem::SetAction);
    p.Property("Bar", TypeInfoBoolean(), &TqevPopupMenuItem::Bar, &TqevPopupMenuItem::SetBar).Default(0);
    p.Property("Enabled", TypeInfoBoolean(), &TControl::Enabled, &TControl::SetEnabled).Default(1);
    // Has no Default, since a new entry starts with true while designing but with false at run
    // time.
    p.Property("IsMenuItem", TypeInfoBoolean(), &TqevPopupMenuItem::IsMenuItem, &TqevPopupMenuItem::SetIsMenuItem);
    p.Property("Caption", TypeInfoAnsiString(), &TControl::Caption, &TControl::SetCaption);
    p.Property("Font", ClassTypeInfo<TFont>(), &TControl::Font, [](TqevPopupMenuItem& i, TFont* f) { i.SetFont(f); });
  });
}

TqevPopupMenuItem::TqevPopupMenuItem(TComponent* owner) : TGraphicControl(owner)
{
  // A component joins its owner's design state when it is created.
  if (owner && owner->Designing())
    SetDesigning(true);
  // Follows the parent's width when the parent is resized.
  SetAnchors(akLeft | akTop | akRight);
  // Must follow SetDesigning above, or an entry created in the designer would miss these starting
  // values.
  if (Designing()) {
    FIsMenuItem = true;
    SetEnabled(true);
    FBar = false;
    SetCaption(Name());
    SetHeight(17);
  }
}

void TqevPopupMenuItem::SetName(const AnsiString& name)
{
  // Compared before the name changes, because afterwards Name() returns the new name and a caption
  // equal to the old one would no longer match.
  const bool follows = Designing() && Caption() == Name();
  TGraphicControl::SetName(name);
  if (follows)
    SetCaption(name);
}

void TqevPopupMenuItem::SetAction(TAction* value)
{
  // Setting the same action again leaves the notifications alone but still takes its caption anew,
  // replacing one set by hand.
  if (value != FAction) {
    if (FAction)
      RemoveFreeNotification(FAction);
    FAction = value;
    if (FAction)
      FreeNotification(FAction);
  }
  if (FAction)
    SetCaption(FAction->Caption());
}

void TqevPopupMenuItem::Notification(TComponent* component, TOperation operation)
{
  TGraphicControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FAction)
    FAction = nullptr;
}

void TqevPopupMenuItem::SetBar(bool value) { FBar = value; }

void TqevPopupMenuItem::SetIsMenuItem(bool value)
{
  if (value == FIsMenuItem)
    return;
  FIsMenuItem = value;
  Invalidate();
}

void TqevPopupMenuItem::SetParent(TWinControl* parent)
{
  TGraphicControl::SetParent(parent);
  // Applies the current bounds again, since SetBounds can stretch the entry only once the parent
  // is known.
  SetBounds(Left(), Top(), Width(), Height());
}

void TqevPopupMenuItem::SetBounds(int left, int top, int width, int height)
{
  // With a parent, only `top` and `height` count: SetBounds(20, 40, 50, 17) on a parent with
  // client width 100 gives (0, 40, 100, 17).
  if (Parent()) {
    left = 0;
    width = Parent()->ClientWidth();
  }
  TGraphicControl::SetBounds(left, top, width, height);
}

void TqevPopupMenuItem::Click()
{
  if (!FIsMenuItem || (FAction && !FAction->Enabled()))
    return;
  if (TCustomForm* form = GetParentForm(this))
    form->Hide();
  // The pending events may free the entry (with its form).
  QPointer<QWidget> alive(Widget());
  ProcessMessages();
  // FAction is read again here because the events may have freed the action, in which case
  // Notification has set it to null.
  if (alive && FAction)
    FAction->Execute();
}

void TqevPopupMenuItem::MouseEnter()
{
  if (FIsMenuItem) {
    FHover = true;
    Invalidate();
  }
  TGraphicControl::MouseEnter();
}

void TqevPopupMenuItem::MouseLeave()
{
  if (FIsMenuItem) {
    FHover = false;
    Invalidate();
  }
  TGraphicControl::MouseLeave();
}

void TqevPopupMenuItem::Paint() { PaintMe(); }

void TqevPopupMenuItem::PaintMe()
{
  if (FAction)
    SetEnabled(FAction->Enabled());
  TCanvas& canvas = *Canvas();
  canvas.Font().Assign(Font());
  canvas.Pen().SetColor(clBlack);
  // Both are tested because SetIsMenuItem(false) leaves FHover as it was.
  const bool highlighted = FHover && FIsMenuItem;
  TColor textColor;
  TColor background;
  if (highlighted) {
    textColor = Enabled() ? clWhite : clGrayText;
    background = HighlightColor;
  } else {
    // A heading or plain line keeps the normal text colour even when disabled.
    textColor = (!FIsMenuItem || Enabled()) ? clMenuText : clGrayText;
    background = Parent() ? Parent()->Color() : Color();
  }
  canvas.Font().SetColor(textColor);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(background);
  DrawMenuText(canvas, ClientWidth(), ClientHeight(), Caption());
  if (FBar) {
    // DrawMenuText leaves the outermost ring of pixels free, so the line does not touch the
    // caption's area: in an entry 17 high it lies on row 16, the text area on rows 1 to 15.
    canvas.MoveTo(0, ClientHeight() - 1);
    canvas.LineTo(ClientWidth(), ClientHeight() - 1);
  }
}

}  // namespace ampwise
