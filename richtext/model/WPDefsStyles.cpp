// Style sheets: attaching editors, and copying style values into paragraphs and attributes.
#include "richtext/model/WPDefs.h"

namespace ampwise {

// Drops an editor that is being destroyed, so that FEditors keeps no dangling pointer. This relies
// on the FreeNotification request made in WPSetStyleCollection.
void TWPCustomStyleCollection::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove)
    FEditors.Remove(component);
}

// Moves an editor from one collection to another, where current is the caller's own reference and
// is updated here. The list entry and the notification request are made and withdrawn together. A
// null value only detaches.
void WPSetStyleCollection(TComponent* editor, TWPCustomStyleCollection*& current, TWPCustomStyleCollection* value)
{
  // Stopping on the same collection also keeps the editor from being listed twice.
  if (!editor || value == current)
    return;
  if (current) {
    current->FEditors.Remove(editor);
    editor->RemoveFreeNotification(current);
  }
  current = value;
  if (value) {
    editor->FreeNotification(value);
    value->FEditors.Add(editor);
  }
}

// Decides element by element: one in keep is untouched, one in assign is copied from source, and
// the rest are reset if clear is set. With keep = {wpseAlign} and assign = {wpseAlign,
// wpseIndentLeft}, only the left indent is copied.
void WPAssignStyleParValues(TParagraph& dest, TWPStyleElementsPar keep, const TParagraph& source,
                            TWPStyleElementsPar assign, bool clear)
{
  auto setFlag = [&](TOneParProp flag, bool on) {
    if (on)
      dest.Prop += flag;
    else
      dest.Prop -= flag;
  };
  // The loop needs the enumerators between these two to be contiguous; a new element outside this
  // range would be ignored.
  for (int i = wpseIndentLeft; i <= wpseKeepNext; ++i) {
    const auto e = static_cast<TWPStyleElementPar>(i);
    if (keep.Contains(e))
      continue;
    if (assign.Contains(e)) {
      switch (e) {
      case wpseIndentLeft: dest.IndentLeft = source.IndentLeft; break;
      case wpseIndentRight: dest.IndentRight = source.IndentRight; break;
      case wpseIndentFirst: dest.IndentFirst = source.IndentFirst; break;
      case wpseSpaceBefore: dest.SpaceBefore = source.SpaceBefore; break;
      case wpseMultSpaceBetween: setFlag(paprMultSpacing, source.Prop.Contains(paprMultSpacing)); break;
      case wpseSpaceBetween: dest.SpaceBetween = source.SpaceBetween; break;
      case wpseSpaceAfter: dest.SpaceAfter = source.SpaceAfter; break;
      case wpseBrdLines: dest.Border.Lines = source.Border.Lines; break;
      case wpseBrdWidth: dest.Border.Width = source.Border.Width; break;
      case wpseBrdColor: std::copy(source.Border.Colors, source.Border.Colors + 4, dest.Border.Colors); break;
      case wpseAlign: dest.Align = source.Align; break;
      case wpseColor:
        dest.Color = source.Color;
        // An unset shading of 0 is stored as 100 along with the colour, the same reading of 0 as
        // in WPCompareParAttr.
        dest.Shading = source.Shading == 0 ? 100 : source.Shading;
        break;
      case wpseShading: dest.Shading = source.Shading; break;
      case wpseTabs: dest.TabBits = source.TabBits; break;
      case wpseNumber:
        dest.NumberStyle = source.NumberStyle;
        dest.NumberLevel = source.NumberLevel;
        break;
      case wpseNumberLevel:
        dest.NumberLevel = source.NumberLevel;
        // Level 0 means no numbering here, so the style is dropped with it.
        dest.NumberStyle = source.NumberLevel == 0 ? 0 : source.NumberStyle;
        break;
      case wpseIsOutline: setFlag(paprIsOutline, source.Prop.Contains(paprIsOutline)); break;
      case wpseBorderSpacing: dest.Border.Spacing = source.Border.Spacing; break;
      case wpseKeepTogether: setFlag(paprKeep, source.Prop.Contains(paprKeep)); break;
      case wpseKeepNext: setFlag(paprKeepN, source.Prop.Contains(paprKeepN)); break;
      }
      continue;
    }
    if (!clear)
      continue;
    // Borders stay while WPDontPresetBorder is set (width and colours only in table cells).
    const bool keepBorder = WPDontPresetBorder;
    const bool keepBorderLook = WPDontPresetBorder && dest.Prop.Contains(paprIsTable);
    switch (e) {
    case wpseIndentLeft: dest.IndentLeft = 0; break;
    case wpseIndentRight: dest.IndentRight = 0; break;
    case wpseIndentFirst: dest.IndentFirst = 0; break;
    case wpseSpaceBefore: dest.SpaceBefore = 0; break;
    case wpseMultSpaceBetween: dest.Prop -= paprMultSpacing; break;
    case wpseSpaceBetween: dest.SpaceBetween = 0; break;
    case wpseSpaceAfter: dest.SpaceAfter = 0; break;
    case wpseBrdLines:
      if (!keepBorder)
        dest.Border.Lines = TBorderType{};
      break;
    case wpseBrdWidth:
      if (!keepBorderLook)
        dest.Border.Width = 0;
      break;
    case wpseBrdColor:
      if (!keepBorderLook)
        std::fill(dest.Border.Colors, dest.Border.Colors + 4, uint8_t{0});
      break;
    case wpseAlign: dest.Align = 0; break;
    case wpseColor: dest.Color = 0; break;
    case wpseShading:
      // When the colour is assigned, its case has supplied the shading too, and a reset here would
      // undo that.
      if (!assign.Contains(wpseColor))
        dest.Shading = 0;
      break;
    case wpseTabs: dest.TabBits = 0; break;
    case wpseNumber:
      // Assigning either numbering element writes both the style and the level, so clearing one
      // must not wipe what the other has copied.
      if (!assign.Contains(wpseNumberLevel))
        dest.NumberStyle = 0;
      break;
    case wpseNumberLevel:
      if (!assign.Contains(wpseNumber)) {
        dest.NumberStyle = 0;
        dest.NumberLevel = 0;
      }
      break;
    case wpseIsOutline: dest.Prop -= paprIsOutline; break;
    // These three have no reset: the paragraph keeps its own values even when clear is set.
    case wpseBorderSpacing:
    case wpseKeepTogether:
    case wpseKeepNext: break;
    }
  }
}

// Works like the paragraph version, with locked protecting elements by way of
// WPStyleAttrElementLocking. Suppose only wpseFontBold is assigned, clear is set and the source is
// bold: an italic dest becomes bold, loses italic and keeps its font and size.
void WPAssignStyleAttrValues(TAttr& dest, WrtStyle locked, const TAttr& source, TWPStyleElementsChar assign,
                             bool clear)
{
  static const TOneWrtStyle styleBits[3] = {afsBold, afsItalic, afsUnderline};
  for (int i = wpseFontBold; i <= wpseFontBGColor; ++i) {
    const auto e = static_cast<TWPStyleElementChar>(i);
    if (locked.Contains(WPStyleAttrElementLocking[static_cast<size_t>(i)]))
      continue;
    const bool copy = assign.Contains(e);
    if (!copy && !clear)
      continue;
    switch (e) {
    case wpseFontBold:
    case wpseFontItalic:
    case wpseFontUnderline: {
      // i indexes the array directly, so bold, italic and underline must be the elements 0, 1 and
      // 2 in this order.
      const TOneWrtStyle bit = styleBits[i];
      // The bit is also removed when an assigned source lacks it, so a style can switch bold off.
      if (copy && source.Style.Contains(bit))
        dest.Style += bit;
      else
        dest.Style -= bit;
      break;
    }
    case wpseFontFont:
      // Font and size have no cleared state; without an assignment the old value stays, whereas
      // the two colours below fall back to 0.
      if (copy)
        dest.Font = source.Font;
      break;
    case wpseFontSize:
      if (copy)
        dest.Size = source.Size;
      break;
    case wpseFontColor: dest.Color = copy ? source.Color : 0; break;
    case wpseFontBGColor: dest.Background = copy ? source.Background : 0; break;
    }
  }
}

}  // namespace ampwise
