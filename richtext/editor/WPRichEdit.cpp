/*
 * Sets up an edit control on top of the rich-text component and declares the reduced set of
 * properties it publishes. The constructor fixes paint mode, size, edit-box mode and text formats,
 * and SetNoScrolling keeps two paint modes in step. StaticClass builds the class info once, mixing
 * properties copied by name from TWPCustomRtfEdit with properties bound to TWPEdit's own
 * accessors; the type-info helpers above it describe the enums and sets those need.
 */
#include <initializer_list>

#include "platform/core/TypInfo.h"
#include "platform/gui/Menus.h"
#include "richtext/editor/WPRich.h"

namespace ampwise {

TWPEdit::TWPEdit(TComponent* owner) : TWPCustomRichText(owner)
{
  WindowPaintMode.Include(prOneLineOnly);
  SetBounds(Left(), Top(), 150, 22);
  SetEditBoxModes(TWPEditBoxModes{wpemLimitTextHeight});
  SetSaveFormat("AUTO");
  SetLoadFormat("AUTO");
}

void TWPEdit::SetNoScrolling(bool value)
{
  FNoScrolling = value;
  // Works on a copy of the engine's mode, so SetPaintMode runs at most once, and only when one of
  // the two flags really changed. WindowPaintMode is edited in place in the same loop; a flag
  // added to just one of them would let the two drift apart.
  WPPaintMode engineMode = Memo()->PaintMode;
  for (TWPOnePaintMode mode : {prNoScrolling, prLimitHorz}) {
    if (value) {
      engineMode.Include(mode);
      WindowPaintMode.Include(mode);
    } else {
      engineMode.Exclude(mode);
      WindowPaintMode.Exclude(mode);
    }
  }
  if (engineMode != Memo()->PaintMode)
    Memo()->SetPaintMode(engineMode);
  SetFitToWindowHorz(value);
}

namespace {

const TTypeInfo* TypeInfoTAlign()
{
  // A function-local static is built on the first call and keeps its address, so the returned
  // pointer stays valid for property tables that hold on to it.
  static const TTypeInfo t = EnumTypeInfo("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"});
  return &t;
}

const TTypeInfo* TypeInfoTAnchors()
{
  // The set description takes the address of the element description, so kind has to be built
  // first and live at least as long as t; both being static ensures that.
  static const TTypeInfo kind = EnumTypeInfo("TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"});
  static const TTypeInfo t = SetTypeInfo("TAnchors", &kind);
  return &t;
}

const TTypeInfo* TypeInfoTDragMode()
{
  static const TTypeInfo t = EnumTypeInfo("TDragMode", {"dmManual", "dmAutomatic"});
  return &t;
}

// Publishes the edit control's own declaration of each named property, in the order given.
void Republish(TClassInfo& info, std::initializer_list<const char*> names)
{
  const TClass control = TWPCustomRtfEdit::StaticClass();
  for (const char* name : names) {
    // A name the edit control does not declare raises instead of being skipped, so a renamed or
    // mistyped property shows up as soon as the table is built.
    const TPropInfo* prop = control->FindProperty(name);
    if (!prop)
      throw EPropertyError(AnsiString("TWPEdit publishes no property ") + name);
    info.AddProperty(*prop);
  }
}

}  // namespace

TClass TWPEdit::StaticClass()
{
  using TEdit = TWPEdit;
  // The published set is a reduced one, so it does not start from the rich-text component's.
  static const TClassInfo info("TWPEdit", TComponent::StaticClass(), FactoryOf<TEdit>(), [](TClassInfo& c) {
    TPropertyBuilder<TEdit> p(c);
    Republish(c, {"MaxLength"});
    p.Property("NoScrolling", TypeInfoBoolean(), &TEdit::NoScrolling, &TEdit::SetNoScrolling).Default(0);
    Republish(c, {"OnMouseDownRight", "OnSpellCheckWord", "OnHyphenate", "ReadOnly", "CtrlTabPressed",
                  "ShiftTabPressed"});
    // Published as a plain TComponent. On writing, dynamic_cast turns a component of any other
    // class into null, so SetToolBar receives either a real toolbar control or null. PopupMenu
    // below works the same way.
    p.Property(
        "WPToolBar", ClassTypeInfo<TComponent>(), [](TEdit& e) -> TComponent* { return e.WPToolBar(); },
        [](TEdit& e, TComponent* v) { e.SetToolBar(dynamic_cast<TWPCustomToolCtrl*>(v)); });
    Republish(c, {"HyperLinkCursor", "NoBlockMarking", "OneClickHyperlink", "HyperLinkEvent", "CaretDisabled",
                  "Zooming", "Inserting", "WPUndoStack", "TextSaveFormat", "TextLoadFormat", "OnHTMLBitmapRequest",
                  "OnChangeUndoStack", "HTMLFilePath", "HTMLStoreComment", "BackgroundImage", "Transparent",
                  "InsertPointAttr", "HiddenTextAttr", "AutomaticTextAttr", "HyperlinkTextAttr", "ProtectedTextAttr",
                  "BookmarkTextAttr", "WriteBitmapMode", "OnBeforePasteEvent", "OnBeforeCopyEvent",
                  "OnBeforeCutEvent", "OnActivateHotStyle", "OnDeactivateHotStyle", "OnMeasureChar", "EditOptions",
                  "ViewOptions", "ClipboardOptions", "Header"});
    // The standard control properties the platform's controls have.
    p.Property("Align", TypeInfoTAlign(), &TEdit::Align, &TEdit::SetAlign).Default(alNone);
    Republish(c, {"BorderStyle", "Color"});
    p.Property("DragCursor", TypeInfoInteger(), &TEdit::DragCursor, &TEdit::SetDragCursor).Default(crDrag);
    p.Property("DragMode", TypeInfoTDragMode(), &TEdit::DragMode, &TEdit::SetDragMode).Default(dmManual);
    p.Property("Enabled", TypeInfoBoolean(), &TEdit::Enabled, [](TEdit& e, bool v) { e.SetEnabled(v); }).Default(1);
    Republish(c, {"DefaultFont"});
    p.Property(
        "PopupMenu", ClassTypeInfo<TComponent>(), [](TEdit& e) -> TComponent* { return e.PopupMenu(); },
        [](TEdit& e, TComponent* v) { e.SetPopupMenu(dynamic_cast<TPopupMenu*>(v)); });
    Republish(c, {"ScrollBars"});
    p.Property("TabOrder", TypeInfoInteger(), &TEdit::TabOrder, &TEdit::SetTabOrder).Default(-1);
    p.Property("TabStop", TypeInfoBoolean(), &TEdit::TabStop, &TEdit::SetTabStop).Default(0);
    Republish(c, {"Visible", "WantTabs", "DragAndDropSupport", "OnChange", "OnClick", "OnDblClick", "OnDragDrop",
                  "OnDragOver", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnMouseDown",
                  "OnMouseMove", "OnMouseUp"});
    p.Property("Anchors", TypeInfoTAnchors(), &TEdit::Anchors, &TEdit::SetAnchors).Default(akLeft | akTop);
  });
  return &info;
}

}  // namespace ampwise
