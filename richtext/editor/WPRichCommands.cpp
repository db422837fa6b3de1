// The rich-text component's commands: the tool bar's icon dispatch (a table of rows), its list
// selections, and the ruler's reports.
#include <vector>

#include "platform/core/RestoreOnExit.h"
#include "richtext/editor/WPPrTab1.h"
#include "richtext/editor/WPRich.h"
#include "richtext/editor/WPRichAttr.h"

namespace ampwise {

namespace {

using TReport = TWPIconReport;

// ---------------------------------------------------------------------------------------------
// Commands of the rows.

void AddStyle(TWPCustomRichText& rich, TOneWrtStyle style) { rich.Memo()->TextStyle(WrtStyle{style}, true); }
void RemoveStyle(TWPCustomRichText& rich, TOneWrtStyle style) { rich.Memo()->TextStyle(WrtStyle{style}, false); }

// The style is a template argument, so each instantiation is a plain function without state of its
// own, and its address fits the Run pointer of a table row.
template <TOneWrtStyle Style>
void Add(TWPCustomRichText& rich, const TReport&)
{
  AddStyle(rich, Style);
}

template <TOneWrtStyle Style>
void Remove(TWPCustomRichText& rich, const TReport&)
{
  RemoveStyle(rich, Style);
}

void RemoveAllStyles(TWPCustomRichText& rich, const TReport&) { rich.Memo()->TextStyle(WrtStyle(), false); }

void Superscript(TWPCustomRichText& rich, const TReport&)
{
  // Superscript and subscript exclude each other. Icon 8 of the same group is unticked and afsSub
  // removed before afsSuper goes on, so the text does not end up with both styles and the tool bar
  // does not show both icons ticked. Subscript mirrors this with icon 7.
  rich.UpdateIconCheck(0x100, 8, false);
  RemoveStyle(rich, afsSub);
  AddStyle(rich, afsSuper);
}

void Subscript(TWPCustomRichText& rich, const TReport&)
{
  rich.UpdateIconCheck(0x100, 7, false);
  RemoveStyle(rich, afsSuper);
  AddStyle(rich, afsSub);
}

// Hides and shows at alternate presses; the current attributes keep the state in step with the
// cursor.
void ToggleHidden(TWPCustomRichText& rich, const TReport&)
{
  // The state is flipped first and then tested, so the new value decides: from false it becomes
  // true and the text is hidden, from true it becomes false and the text is shown.
  rich.HiddenTextState = !rich.HiddenTextState;
  if (rich.HiddenTextState)
    AddStyle(rich, afsHidden);
  else
    RemoveStyle(rich, afsHidden);
}

void RemoveProtected(TWPCustomRichText& rich, const TReport&)
{
  // The text to be changed is itself protected, so the engine's protection has to be off while the
  // style is removed. The guard puts the earlier value back on leaving the function, also when the
  // removal throws.
  TRestoreOnExit<bool> ignore(rich.Memo()->IgnoreProtection, true);
  RemoveStyle(rich, afsProtected);
}

template <TParAlign Align>
void Alignment(TWPCustomRichText& rich, const TReport&)
{
  rich.CurrAttr()->SetAlignment(Align);
  // Comes after the setter, so that the objects are moved with the new alignment already handed
  // over.
  rich.Memo()->MoveObjects();
}

void Copy(TWPCustomRichText& rich, const TReport&) { rich.CopyToClipboard(); }
void Cut(TWPCustomRichText& rich, const TReport&) { rich.CutToClipboard(); }
void Paste(TWPCustomRichText& rich, const TReport&) { rich.PasteFromClipboard(); }
void Unselect(TWPCustomRichText& rich, const TReport&) { rich.SetSelPosLen(0, 0); }
void SelectAll(TWPCustomRichText& rich, const TReport&) { rich.SelectAll(); }
void Undo(TWPCustomRichText& rich, const TReport&) { rich.Undo(); }
void Redo(TWPCustomRichText& rich, const TReport&) { rich.Redo(); }
// A command without effect still needs its row: the dispatcher ticks an icon before it looks for
// the row, and only a row with the pop flag gets it unticked again. Without this one, icon 10 of
// group 0x300 would stay ticked after a click.
void Nothing(TWPCustomRichText&, const TReport&) {}

void ShowFindDialog(TWPCustomRichText& rich, const TReport&)
{
  if (!rich.GetReadOnly())
    rich.FindDialog();
}

void ShowReplaceDialog(TWPCustomRichText& rich, const TReport&)
{
  // The rows of the two dialogs lack the edit flag, so the dispatcher does not call Changing for
  // them; the read-only state is therefore tested here.
  if (!rich.GetReadOnly())
    rich.ReplaceDialog();
}

template <TWPStartSpellcheckMode Mode>
void Spelling(TWPCustomRichText& rich, const TReport&)
{
  rich.StartSpellCheck(Mode);
}

void DeleteSelection(TWPCustomRichText& rich, const TReport&)
{
  if (rich.IsSelected())
    rich.ClearSelection();
}

void NewText(TWPCustomRichText& rich, const TReport&)
{
  if (rich.CanClose())
    rich.Clear();
}

// Opening a file replaces the text: a modified one is offered for saving first, as for a new text.
void OpenFile(TWPCustomRichText& rich, const TReport&)
{
  if (!rich.CanClose())
    return;
  try {
    rich.Load();
  } catch (const Exception&) {
    // The tool bar has no one to tell; the text stays as it was.
  }
}

void SaveFileAs(TWPCustomRichText& rich, const TReport&) { rich.SaveAs(); }

// The text is cleared only when this save stored it: a save stopped by OnSave or the dialog leaves
// the text (and an earlier command's error code must not count as this save's success).
void SaveAndClear(TWPCustomRichText& rich, const TReport&)
{
  rich.SetLastError(ecUserBreak);
  rich.Save();
  // If Save returns without setting a code, ecUserBreak is still in place and the text stays. The
  // text must also count as unmodified before it is cleared.
  if (rich.GetLastError() == ecOK && !rich.GetModified())
    rich.Clear();
}

void PrintText(TWPCustomRichText& rich, const TReport&)
{
  // A handler on the environment replaces the component's own printing and receives the component
  // to print. Without an environment, or with one that has no handler, the component prints
  // itself.
  if (TZOZerizEnviroment* environment = ZOZerizEnviroment(); environment && environment->OnPrint)
    environment->OnPrint(environment, &rich);
  else
    rich.Print();
}

void SetupPrinter(TWPCustomRichText& rich, const TReport&) { rich.PrinterSetup(); }
void ShowPrintDialog(TWPCustomRichText& rich, const TReport&) { rich.PrintDialog(); }

template <TWPAutoZoom Mode>
void ToggleAutoZoom(TWPCustomRichText& rich, const TReport&)
{
  // Pressing the icon of the mode already in force turns automatic zoom off; from any other mode,
  // including off, it switches to this one.
  rich.SetAutoZoom(rich.GetAutoZoom() == Mode ? wpAutoZoomOff : Mode);
}

void Zoom100(TWPCustomRichText& rich, const TReport&) { rich.SetZooming(100); }

// Steps of 10 below 100 %, 20 up to 200 %, 50 above.
int ZoomStep(int zoom) { return zoom < 100 ? 10 : zoom <= 200 ? 20 : 50; }

void ZoomIn(TWPCustomRichText& rich, const TReport&)
{
  const int zoom = rich.GetZooming();
  const int step = ZoomStep(zoom);
  // Goes to a multiple of the step above the present zoom: 100 has step 20 and gives 20 * (121 /
  // 20) = 120, and 220 has step 50 and gives 250. The added 1 makes a value just short of a
  // multiple skip it, so 99 becomes 110 and not 100. The first branch caps the result: 998 still
  // computes to 1000, but 999 would reach 1050.
  rich.SetZooming(zoom > 998 ? 1000 : step * ((step + zoom + 1) / step));
  rich.ShowCursor();
}

// The control raises what falls below its minimum (10 %).
void ZoomOut(TWPCustomRichText& rich, const TReport&)
{
  const int zoom = rich.GetZooming();
  const int step = ZoomStep(zoom);
  // Subtracts one step and rounds down to a multiple of it: 95 gives 80, 120 gives 100, 210 has
  // step 50 and gives 150. From 11 to 19 the integer division yields 0, which is the case left to
  // the control's minimum.
  rich.SetZooming(zoom < 11 ? 10 : step * ((zoom - step) / step));
  rich.ShowCursor();
}

void NextPage(TWPCustomRichText& rich, const TReport&) { rich.SetPageNumber(rich.GetPageNumber() + 1); }
void PriorPage(TWPCustomRichText& rich, const TReport&) { rich.SetPageNumber(rich.GetPageNumber() - 1); }

template <bool On>
void ParProtect(TWPCustomRichText& rich, const TReport&)
{
  // Needs no protection guard as in RemoveProtected, since the setter is declared to switch the
  // engine's protection off itself.
  rich.CurrAttr()->SetParProtect(On);
}

template <bool On>
void ParKeep(TWPCustomRichText& rich, const TReport&)
{
  rich.CurrAttr()->SetParKeep(On);
}

// Cell borders: left, top, right, bottom, inner.
void CellBorders(TWPCustomRichText& rich, TThreeState left, TThreeState top, TThreeState right, TThreeState bottom,
                 TThreeState inner)
{
  rich.Memo()->SetCellBorders(left, top, right, bottom, inner);
}

void NoBorders(TWPCustomRichText& rich, const TReport&) { CellBorders(rich, tsFALSE, tsFALSE, tsFALSE, tsFALSE, tsFALSE); }
void AllBorders(TWPCustomRichText& rich, const TReport&) { CellBorders(rich, tsTRUE, tsTRUE, tsTRUE, tsTRUE, tsTRUE); }
void LeftBorder(TWPCustomRichText& rich, const TReport& r)
{
  // Only this button's side gets a definite value; tsIgnore stands for the sides it has no say in.
  // Pressed is tsTRUE for a press and tsFALSE for a release, so one function both sets and clears
  // the border. The dispatcher fills Pressed for group 0x800 only, so these functions belong in
  // rows of that group.
  CellBorders(rich, r.Pressed, tsIgnore, tsIgnore, tsIgnore, tsIgnore);
}
void TopBorder(TWPCustomRichText& rich, const TReport& r)
{
  CellBorders(rich, tsIgnore, r.Pressed, tsIgnore, tsIgnore, tsIgnore);
}
void RightBorder(TWPCustomRichText& rich, const TReport& r)
{
  CellBorders(rich, tsIgnore, tsIgnore, r.Pressed, tsIgnore, tsIgnore);
}
void BottomBorder(TWPCustomRichText& rich, const TReport& r)
{
  CellBorders(rich, tsIgnore, tsIgnore, tsIgnore, r.Pressed, tsIgnore);
}
void InnerBorders(TWPCustomRichText& rich, const TReport& r)
{
  CellBorders(rich, tsIgnore, tsIgnore, tsIgnore, tsIgnore, r.Pressed);
}
void OuterBorders(TWPCustomRichText& rich, const TReport& r)
{
  CellBorders(rich, r.Pressed, r.Pressed, r.Pressed, r.Pressed, tsIgnore);
}

// The picker opens below the button that reported the click.
void TablePicker(TWPCustomRichText& rich, const TReport& report)
{
  // The cast yields null when the sender is not a TControl, and that null is passed on as the
  // button.
  WPCreateTableForm(rich.Parent(), dynamic_cast<TControl*>(report.Sender), &rich);
  rich.Repaint();
}

void SelectRow(TWPCustomRichText& rich, const TReport&) { rich.SelectThisRow(); }
void SelectColumn(TWPCustomRichText& rich, const TReport&) { rich.SelectThisColumn(); }
void InsertRow(TWPCustomRichText& rich, const TReport&)
{
  rich.InsertRow();
  rich.ShowCursor();
}
void DeleteRow(TWPCustomRichText& rich, const TReport&)
{
  rich.DeleteRow();
  rich.ShowCursor();
}
void DeleteColumn(TWPCustomRichText& rich, const TReport&) { rich.DeleteColumn(); }
void InsertColumn(TWPCustomRichText& rich, const TReport&) { rich.InsertColumn(); }
void SplitCells(TWPCustomRichText& rich, const TReport&) { rich.SplitCells(); }
void CombineCells(TWPCustomRichText& rich, const TReport&) { rich.CombineCells(); }

void Bullets(TWPCustomRichText& rich, const TReport&) { rich.CurrAttr()->SetOutlineStyle(wp_bullet); }

// A paragraph that carries a numbering: an outline level or a number style.
bool Numbered(const TParagraph* par) { return par->NumberLevel > 0 || par->NumberStyle > 0; }

// Switches numbering off when the cursor paragraph has one; else continues the nearest numbered
// paragraph's style (looking back first, then forward), or starts arabic numbers.
void Numbering(TWPCustomRichText& rich, const TReport&)
{
  TWPSetModeControl& attr = *rich.CurrAttr();
  // Relies on the order of the enumeration: only styles ranked after wp_bullet count as numbering
  // here. A bulleted paragraph therefore passes this test and gets a number style below.
  if (attr.GetOutlineStyle() > wp_bullet) {
    attr.SetOutlineStyle(wp_none);
    return;
  }
  TParagraph* cursor = rich.GetActivePar();
  const TParagraph* found = nullptr;
  // Both walks start at a neighbour, so the cursor paragraph itself is not considered. The forward
  // walk runs only if the backward one found nothing: with numbered paragraphs two before and one
  // after the cursor, the one before wins although it is farther away. Without a cursor paragraph
  // both loops are skipped and the numbering starts with wp_1.
  for (TParagraph* par = cursor ? cursor->Prev : nullptr; par && !found; par = par->Prev)
    if (Numbered(par))
      found = par;
  for (TParagraph* par = cursor ? cursor->Next : nullptr; par && !found; par = par->Next)
    if (Numbered(par))
      found = par;
  // The lookup can come back empty even for a paragraph that passed Numbered; the fallback to wp_1
  // covers that case as well as finding no paragraph.
  TWPRTFNumberingStyle* style = found ? rich.Memo()->NumberStyles().FindParNumberStyle(found) : nullptr;
  if (style)
    attr.SetExNumberStyle(style);
  else
    attr.SetOutlineStyle(wp_1);
}

void IncLevel(TWPCustomRichText& rich, const TReport&) { rich.CurrAttr()->IncOutlineLevel(); }
void DecLevel(TWPCustomRichText& rich, const TReport&) { rich.CurrAttr()->DecOutlineLevel(); }
template <bool On>
void OutlineMode(TWPCustomRichText& rich, const TReport&)
{
  rich.CurrAttr()->SetOutlineMode(On);
}
void DocumentLevelInc(TWPCustomRichText& rich, const TReport&) { rich.Memo()->LEVELInc(); }
void DocumentLevelDec(TWPCustomRichText& rich, const TReport&) { rich.Memo()->LEVELDec(); }

// Any of the numbering icons released: no numbering, and the character attribute read again.
void NoNumbering(TWPCustomRichText& rich, const TReport&)
{
  rich.Set_ParNumber(pnsNone, 0);
  // Must come before CharUpdate: it makes the next update run even if the character attribute
  // seems unchanged. The paragraph update is not forced.
  rich.CurrAttr()->ForceUpdate(true, false);
  rich.CurrAttr()->CharUpdate(&rich);
}

void TextField(TWPCustomRichText& rich, const TReport& report) { rich.InputTextFieldName(report.Text); }

void EditLink(TWPCustomRichText& rich, const TReport&) { rich.EditHyperlink(); }

// An insert point named by the text, showing the text and ">" after its "<".
void InsertPoint(TWPCustomRichText& rich, const TReport& report)
{
  rich.InputField('<', report.Text + ">", report.Text);
}

// ---------------------------------------------------------------------------------------------
// The table.

constexpr bool P = true;   // pops
constexpr bool R = true;   // resets
constexpr bool E = true;   // edits
// The flags are positional, in the order pops, resets, edits, and this placeholder keeps the
// columns of the table aligned. For example "P, o, E" is a row that pops and edits but leaves the
// report's type alone.
constexpr bool o = false;  // none of them

// The braces fill the fields of TWPIconCommand by position, so the order here must follow its
// declaration. Press and Release differ only in the third value, which is part of the lookup key.
TWPIconCommand Press(uint32_t group, uint32_t number, bool pops, bool resets, bool edits,
                     void (*run)(TWPCustomRichText&, const TReport&))
{
  return {group, number, true, pops, resets, edits, run};
}

TWPIconCommand Release(uint32_t group, uint32_t number, bool pops, bool resets, bool edits,
                       void (*run)(TWPCustomRichText&, const TReport&))
{
  return {group, number, false, pops, resets, edits, run};
}

// Group, number and press direction together form the key, and the lookup takes the first match,
// so a second row with the same key would never run. Numbers must lie in 1 to 31, as the
// dispatcher rejects others. A direction without a row, such as releasing an alignment icon, runs
// no command. The edit flag makes the dispatcher ask Changing before the command and call Changed
// after it; rows without it run directly.
std::vector<TWPIconCommand> MakeTable()
{
  return {
      // Character styles.
      Press(0x100, 1, o, R, E, RemoveAllStyles),
      Press(0x100, 2, o, R, E, Add<afsBold>),
      Press(0x100, 3, o, R, E, Add<afsItalic>),
      Press(0x100, 4, o, R, E, Add<afsUnderline>),
      Press(0x100, 5, o, R, E, Add<afsHyperLink>),
      Press(0x100, 6, o, R, E, Add<afsStrikeOut>),
      Press(0x100, 7, o, R, E, Superscript),
      Press(0x100, 8, o, R, E, Subscript),
      Press(0x100, 9, o, R, E, ToggleHidden),
      Press(0x100, 10, o, R, E, Add<afsIsRTFCode>),
      Press(0x100, 11, o, R, E, Add<afsProtected>),
      Release(0x100, 2, o, R, E, Remove<afsBold>),
      Release(0x100, 3, o, R, E, Remove<afsItalic>),
      Release(0x100, 4, o, R, E, Remove<afsUnderline>),
      Release(0x100, 5, o, R, E, Remove<afsHyperLink>),
      Release(0x100, 6, o, R, E, Remove<afsStrikeOut>),
      Release(0x100, 7, o, R, E, Remove<afsSuper>),
      Release(0x100, 8, o, R, E, Remove<afsSub>),
      Release(0x100, 9, o, R, E, Remove<afsHidden>),
      Release(0x100, 10, o, R, E, Remove<afsIsRTFCode>),
      Release(0x100, 11, o, R, E, RemoveProtected),
      // Alignment.
      Press(0x200, 1, o, o, E, Alignment<paralLeft>),
      Press(0x200, 2, o, o, E, Alignment<paralRight>),
      Press(0x200, 3, o, o, E, Alignment<paralBlock>),
      Press(0x200, 4, o, o, E, Alignment<paralCenter>),
      // Editing.
      Press(0x300, 1, P, R, o, Copy),
      Press(0x300, 2, P, R, o, Cut),
      Press(0x300, 3, P, R, o, Paste),
      Press(0x300, 4, o, R, o, SelectAll),
      Press(0x300, 5, o, R, o, Unselect),
      Press(0x300, 6, P, o, o, ShowFindDialog),
      Press(0x300, 7, P, o, o, ShowReplaceDialog),
      Press(0x300, 8, P, o, o, Spelling<wpStartSpellCheck>),
      Press(0x300, 9, P, o, o, Undo),
      Press(0x300, 10, P, o, o, Nothing),
      Press(0x300, 11, P, o, E, DeleteSelection),
      Press(0x300, 12, P, o, o, Redo),
      Press(0x300, 13, o, o, o, Spelling<wpStartSpellAsYouGo>),
      Press(0x300, 14, P, o, o, Spelling<wpStartThesuarus>),
      Release(0x300, 4, o, R, o, Unselect),
      Release(0x300, 5, o, R, o, Unselect),
      Release(0x300, 13, o, R, o, Spelling<wpStopSpellAsYouGo>),
      // Files.
      Press(0x400, 2, P, R, o, NewText),
      Press(0x400, 3, P, R, o, OpenFile),
      Press(0x400, 4, P, R, o, SaveFileAs),
      Press(0x400, 5, P, R, o, SaveAndClear),
      // Printing and the view.
      Press(0x500, 1, P, R, o, PrintText),
      Press(0x500, 2, P, R, o, SetupPrinter),
      Press(0x500, 3, o, o, o, ToggleAutoZoom<wpAutoZoomWidth>),
      Press(0x500, 4, o, o, o, ToggleAutoZoom<wpAutoZoomFullPage>),
      Press(0x500, 5, P, R, o, ZoomIn),
      Press(0x500, 6, P, R, o, ZoomOut),
      Press(0x500, 7, P, R, o, NextPage),
      Press(0x500, 8, P, R, o, PriorPage),
      Press(0x500, 9, P, R, o, ShowPrintDialog),
      Release(0x500, 3, o, o, o, Zoom100),
      Release(0x500, 4, o, o, o, Zoom100),
      // Paragraph protection and keeping together.
      Press(0x700, 1, o, o, E, ParProtect<true>),
      Press(0x700, 2, o, o, E, ParKeep<true>),
      Release(0x700, 1, o, o, E, ParProtect<false>),
      Release(0x700, 2, o, o, E, ParKeep<false>),
      // Tables (a release arrives as a press, with Pressed tsFALSE).
      Press(0x800, 1, P, o, E, TablePicker),
      Press(0x800, 2, P, o, E, NoBorders),
      Press(0x800, 7, P, o, E, SelectRow),
      Press(0x800, 8, P, o, E, InsertRow),
      Press(0x800, 9, P, o, E, DeleteRow),
      Press(0x800, 10, P, o, E, DeleteColumn),
      Press(0x800, 11, P, o, E, InsertColumn),
      Press(0x800, 12, P, o, o, SelectColumn),
      Press(0x800, 13, P, o, E, SplitCells),
      Press(0x800, 14, P, o, E, CombineCells),
      Press(0x800, 3, o, o, E, LeftBorder),
      Press(0x800, 4, o, o, E, TopBorder),
      Press(0x800, 5, o, o, E, BottomBorder),
      Press(0x800, 6, o, o, E, RightBorder),
      Press(0x800, 15, P, o, E, AllBorders),
      Press(0x800, 16, o, o, E, InnerBorders),
      Press(0x800, 17, o, o, E, OuterBorders),
      // Numbering and outlines.
      Press(0x900, 1, o, o, E, Bullets),
      Press(0x900, 2, o, o, E, Numbering),
      Press(0x900, 3, P, o, E, IncLevel),
      Press(0x900, 4, P, o, E, DecLevel),
      Press(0x900, 5, o, o, E, OutlineMode<true>),
      Press(0x900, 6, P, o, E, DocumentLevelInc),
      Press(0x900, 7, P, o, E, DocumentLevelDec),
      Release(0x900, 1, o, o, E, NoNumbering),
      Release(0x900, 2, o, o, E, NoNumbering),
      Release(0x900, 3, o, o, E, NoNumbering),
      Release(0x900, 4, o, o, E, NoNumbering),
      Release(0x900, 5, o, o, E, OutlineMode<false>),
      // Fields.
      Press(0xA00, 1, P, o, E, TextField),
      Press(0xA00, 2, P, o, E, InsertPoint),
      Press(0xA00, 3, P, o, E, EditLink),
  };
}

// Unticks a popping icon when the command ends, however it ends.
class TPopGuard {
public:
  // Keeps references only, so the component and the row must outlive the guard. Rows live in a
  // static table and meet this.
  TPopGuard(TWPCustomRichText& rich, const TWPIconCommand& row) : FRich(rich), FRow(row) {}
  ~TPopGuard()
  {
    if (!FRow.Pops)
      return;
    // A destructor is noexcept by default, so an exception leaving it would end the program, above
    // all while the command's own exception is being passed up. For that reason everything is
    // caught here.
    try {
      FRich.UpdateIconCheck(static_cast<int>(FRow.Group), static_cast<int>(FRow.Number), false);
    } catch (...) {
      // The tool bar failed to show it; the icon state word is cleared before it is told.
    }
  }
  // A copy would untick the icon a second time at its own end.
  TPopGuard(const TPopGuard&) = delete;
  TPopGuard& operator=(const TPopGuard&) = delete;

private:
  TWPCustomRichText& FRich;
  const TWPIconCommand& FRow;
};

}  // namespace

const std::vector<TWPIconCommand>& WPIconCommands()
{
  // Built on the first call and kept until the program ends, so the row pointers that
  // WPFindIconCommand hands out stay valid.
  static const std::vector<TWPIconCommand> table = MakeTable();
  return table;
}

const TWPIconCommand* WPFindIconCommand(uint32_t group, uint32_t number, bool press)
{
  for (const TWPIconCommand& row : WPIconCommands())
    if (row.Group == group && row.Number == number && row.Press == press)
      return &row;
  // No row is an ordinary result, not an error; the caller must test for null.
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Dispatch.

void TWPCustomRichText::OnToolBarIconSelection(TObject* sender, TWpSelNr& typ, const AnsiString& str, int group,
                                               int num, int /*index*/)
{
  // Reports are dropped while the tool bar lock is held, and so are reports whose type is wptNone,
  // the value the handlers write back once they are done with one.
  if (ToolBarLockCount > 0 || typ == wptNone)
    return;
  const auto groupCode = static_cast<uint32_t>(group);
  const auto number = static_cast<uint32_t>(num);
  // The conversion to unsigned lets one comparison catch negative values too: -1 becomes a huge
  // number and fails the upper limit. The check has to come before the shift below, because
  // shifting a 32-bit value by 32 or more is undefined.
  if (groupCode > 0xFFF || number < 1 || number > 31)
    return;
  // Flips the tick. Each group has a word of ticks, picked by its upper digit, with one bit per
  // number: group 0x200, number 3 tests value 8 in word 2. This happens before the row is looked
  // up, so an icon without a command toggles as well, and before the command runs, so a command or
  // the pop guard can still correct the ticks.
  UpdateIconCheck(group, num, (IconTicked(group >> 8) & (uint32_t{1} << number)) == 0);

  TWPIconReport report;
  report.Sender = sender;
  report.Text = str;
  if ((groupCode & 0xF00) == 0x800) {
    // Pressed has to be taken before the next line overwrites the type. After that, a release in
    // this group finds the same row as a press and is told apart by Pressed alone.
    report.Pressed = typ == wptIconSel ? tsTRUE : tsFALSE;
    typ = wptIconSel;
  }
  if (typ != wptIconSel && typ != wptIconDeSel)
    return;
  // The group must match exactly, while the test above looks only at its upper digit; 0x801 would
  // pass as a table group and still find no row.
  const TWPIconCommand* row = WPFindIconCommand(groupCode, number, typ == wptIconSel);
  if (!row)
    return;
  {
    // The inner block ends the guard's life before the type is reset. The icon is unticked whether
    // the command ran, was refused by Changing or threw.
    TPopGuard pops(*this, *row);
    if (!row->Edits) {
      row->Run(*this, report);
    } else if (Changing()) {
      row->Run(*this, report);
      // Reached only when Changing agreed and the command returned normally; a refused or throwing
      // command is not reported as a change.
      Changed();
    }
  }
  // The type is a reference, so the caller sees the result. The reset also applies when Changing
  // refused the command, but not when the command threw.
  if (row->Resets)
    typ = wptNone;
}

void TWPCustomRichText::OnToolBarSelection(TObject* /*sender*/, TWpSelNr& typ, const AnsiString& str, int num)
{
  if (ToolBarLockCount > 0 || typ == wptNone)
    return;
  // The read-only test comes first, so Changing is not called for a read-only text. On refusal the
  // type keeps its value and the error code tells the reason.
  if (GetReadOnly() || !Changing()) {
    SetLastError(ecNoChangeAllowed);
    return;
  }
  TWPSetModeControl& attr = *CurrAttr();
  switch (typ) {
  case wptName: {
    int charset = GetCurrCharset();
    // The chosen font takes over the charset at the cursor, except that 2 is replaced by 0 and so
    // is not carried over to the new font.
    if (charset == 2)
      charset = 0;
    // An empty name leaves the font as it is. Otherwise the font is entered in the header's table
    // first, because the attribute stores a font number and not a name.
    if (!str.empty())
      attr.SetFontNr(Memo()->Header().AddFontNameCharset(str, charset));
    break;
  }
  case wptSize:
    attr.SetSize(num);
    break;
  case wptColor:
    attr.SetColor(num);
    break;
  case wptBkColor:
    attr.SetBKColor(num);
    break;
  case wptParColor:
    // Choosing the colour the paragraph already has changes nothing. For a new colour a shading of
    // 0 is raised to 100, while any other value is kept: 30 stays 30.
    if (num != attr.GetParColor()) {
      const int shading = attr.GetParShading();
      Set_ParShading(shading == 0 ? 100 : shading, num);
    }
    break;
  case wptParAlign:
    // The range is tested before the cast, so that no value outside the four accepted alignments
    // reaches the setter.
    if (num >= 0 && num <= 3)
      attr.SetAlignment(static_cast<TParAlign>(num));
    break;
  case wptStyleNames:
    attr.SetStyleName(str);
    break;
  default:
    break;
  }
  // Shared by all cases, the default included: once Changing has agreed, the report is marked as
  // done and Changed follows, even when a case found nothing to set.
  typ = wptNone;
  Changed();
}

void TWPCustomRichText::OnRulerSelection(TObject* /*sender*/, TWpSelNr& typ, int /*a*/, int /*b*/, bool /*flag*/)
{
  if (!GetFocused())
    DoSetFocus();
  // Asked again because the attempt to take the focus may fail. In that case the type stays as it
  // was and the cursor is not brought into view.
  if (!GetFocused())
    return;
  typ = wptNone;
  ShowCursor();
}

void TWPCustomRichText::OnTabChange(TObject* /*sender*/, bool clear, TObject* tabData)
{
  if (!GetFocused())
    DoSetFocus();
  if (!GetFocused())
    return;
  // The cast gives null for a null pointer or an object of another class, and Changing is then not
  // called. The cursor is shown in either case.
  if (auto* header = dynamic_cast<TTextHeader*>(tabData); header && Changing()) {
    unsigned short words[4];
    // Splits the tab bits into four 16-bit words, lowest first: word 0 takes bits 0 to 15, word 3
    // bits 48 to 63. Bit 17 alone, for example, gives words[1] = 2 and zero elsewhere. The cast
    // cuts off the higher bits left by the shift.
    for (int i = 0; i < 4; ++i)
      words[i] = static_cast<unsigned short>(header->TabBitsScratch >> (16 * i));
    Memo()->Set_ParTabs(words, clear);
    Changed();
  }
  ShowCursor();
}

}  // namespace ampwise
