// The rich-text component: companions and focus, the active editor, icon state and actions,
// paragraph numbers over tables, automatic table rows, external scroll bars, the environment
// component and the predefined field texts.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "RichHarness.h"
#include "platform/core/Hooks.h"
#include "richtext/editor/WPRichAttr.h"
#include "richtext/model/WPObj.h"

namespace ampwise::test {
namespace {

// A ruler that records what the component gives it.
class TRecordingRuler : public TWPBasicRulerType {
public:
  using TWPBasicRulerType::TWPBasicRulerType;
  // BoundTo keeps what this call passed, apart from the inherited Editor field, so a test can
  // check both ways in which a ruler learns of its editor.
  void SetRtfEdit(TObject* editor) override { BoundTo = editor; }
  void SetResolution(int resolution) override { Resolution = resolution; }
  void SetIndent(int first, int left, int right, int extra) override { Indent = {first, left, right, extra}; }
  void SetMargin(int left, int right, int top, int bottom) override { Margin = {left, right, top, bottom}; }
  void SetOffset(int first, int second) override { Offset = {first, second}; }
  void UpdateIntervall() override {}
  void SetVPageStart(int start, int height) override { VPageStart = {start, height}; }
  void DisableMargins(bool disable) override { MarginsDisabled = disable; }

  TObject* BoundTo = nullptr;
  int Resolution = 0;
  std::array<int, 4> Indent{};
  std::array<int, 4> Margin{};
  std::array<int, 2> Offset{};
  // Starts at -1 so that a reported {0, 0} proves the call was made; with zeros here a missing
  // call would go unnoticed.
  std::array<int, 2> VPageStart{-1, -1};
  bool MarginsDisabled = false;
};

// Counts the display requests instead of painting, so a test can tell whether an update reached
// the gutter.
class TRecordingGutter : public TWPCustomGutter {
public:
  using TWPCustomGutter::TWPCustomGutter;
  void ChangeCurrentPar() override {}
  void ChangeDisplay() override { ++Displays; }
  int Displays = 0;
};

// A tool bar that records icon states by (group, number).
class TRecordingToolBar : public TWPCustomToolCtrl {
public:
  explicit TRecordingToolBar(TComponent* owner) : TWPCustomToolCtrl(owner) {}
  // Keeps the pointer itself, which lets the focus test compare it with the address of the palette
  // in the focused editor's header.
  void SetFPPaletteEntries(const TWPPaletteEntries* entries) override { FPaletteEntries = entries; }
  // Ticks and unticks go into the same list, told apart by On, so the newest entry for an icon is
  // its current tick state. Enabling is recorded in a separate list because an icon can be ticked
  // and disabled at once.
  void SelectIcon(int, int group, int number) override { Ticked.push_back({group, number, true}); }
  void DeselectIcon(int, int group, int number) override { Ticked.push_back({group, number, false}); }
  void EnableIcon(int, int group, int number, bool enabled) override { Enabled.push_back({group, number, enabled}); }
  void UpdateSelection(TWpSelNr, const AnsiString&, int) override {}
  void PerformAll(unsigned, int, int) override {}

  struct Icon {
    int Group, Number;
    bool On;
    // EXPECT_EQ needs this comparison; it covers group, number and state together.
    bool operator==(const Icon&) const = default;
  };
  // The last report of an icon; nullptr when there was none.
  const Icon* Last(const std::vector<Icon>& list, int group, int number) const
  {
    // Searches from the end because reports are only appended. If icon 17 was reported ticked and
    // later unticked, the later entry is found first and the result has On == false.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (it->Group == group && it->Number == number)
        return &*it;
    return nullptr;
  }
  std::vector<Icon> Ticked, Enabled;
};

// An action tied to one icon by group and number, the same pair that UpdateIcon and
// UpdateIconCheck take. It counts caption updates instead of changing a caption.
class TIconAction : public TZOZerizBasicCustomAction {
public:
  TIconAction(TComponent* owner, TCustomActionList* list, int group, int number) : TZOZerizBasicCustomAction(owner)
  {
    IconGroup = group;
    IconNumber = number;
    // Joins the list last, so the list does not get to hold this action without its group and
    // number.
    SetActionList(list);
  }
  void UpdateCaption() override { ++Captions; }
  int Captions = 0;
};

// All companions of a form, shared by its editors.
struct Companions {
  // The owner frees the companions; this struct holds plain pointers and deletes nothing. Members
  // are initialised in the order of their declaration, so Actions must stay declared above Paste
  // and Insert, which are built with it.
  explicit Companions(TComponent* owner)
      : Ruler(new TRecordingRuler(owner)), VertRuler(new TRecordingRuler(owner)),
        Gutter(new TRecordingGutter(owner)), ToolBar(new TRecordingToolBar(owner)), Actions(new TActionList(owner)),
        Paste(new TIconAction(owner, Actions, 0x300, 3)), Insert(new TIconAction(owner, Actions, 0x800, 16))
  {
  }
  // Can be called for several editors with the same companions. Each call makes another editor
  // refer to them, which the tool bar's UseCount shows.
  void AttachTo(TWPCustomRichText& rich) const
  {
    rich.SetRuler(Ruler);
    rich.SetVRuler(VertRuler);
    rich.SetGutter(Gutter);
    rich.SetToolBar(ToolBar);
    rich.SetActionList(Actions);
  }
  TRecordingRuler* Ruler;
  TRecordingRuler* VertRuler;
  TRecordingGutter* Gutter;
  TRecordingToolBar* ToolBar;
  TActionList* Actions;
  TIconAction* Paste;
  TIconAction* Insert;
};

// Five paragraphs, because every cell is a paragraph of its own: index 0 is "First", 1 to 3 are
// the cells a, b and c of the one row, and 4 is "Last". The tests below rely on these indices.
const char* const TableRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard First\\par"
    "\\trowd\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl a\\cell b\\cell c\\cell\\row"
    "\\pard Last}";

// Counts from 0 along the Next chain, where each table cell is one step. With TableRtf, index 2
// takes two steps and gives cell b. An index past the end gives nullptr, and a negative one gives
// the first paragraph.
TParagraph* ParagraphNr(TWPCustomRichText& rich, int index)
{
  TParagraph* par = rich.FirstPar();
  while (par && index-- > 0)
    par = par->Next;
  return par;
}

int ParagraphCount(TWPCustomRichText& rich)
{
  int count = 0;
  for (TParagraph* par = rich.FirstPar(); par; par = par->Next)
    ++count;
  return count;
}

TEST(WPRichTest, ActiveEditorIsTheLastFocusedOneAndNeverAFreedOne)
{
  // Holds only while no editor exists, so a test that left one alive would show up here.
  EXPECT_EQ(ActiveRTFEdit(nullptr), nullptr);
  EXPECT_FALSE(AssignedActiveRTFEdit(nullptr));
  {
    RichHarness h;
    EXPECT_EQ(ActiveRTFEdit(nullptr), &h.Rich());
    EXPECT_TRUE(AssignedActiveRTFEdit(nullptr));
    // Has no parent and does not take the focus, yet it is returned when passed in: a given editor
    // wins over the focused one.
    TWPRichText other(nullptr);
    EXPECT_EQ(ActiveRTFEdit(&other), &other);
  }
  // The inner block has destroyed both editors by now, so a pointer kept from them would show
  // here.
  EXPECT_EQ(ActiveRTFEdit(nullptr), nullptr);
}

TEST(WPRichTest, UnitStartValuesAreSetByTheFirstComponent)
{
  TWPRichText rich(nullptr);
  // These are globals, not members of the component, so they are read only after a component has
  // been constructed.
  EXPECT_EQ(DefaultDecimalTabChar, '.');
  EXPECT_EQ(BulletChar, 'l');
  EXPECT_EQ(std::string(BulletFont), "WingDings");
  EXPECT_TRUE(rich.GetInserting());
  ASSERT_NE(rich.CurrAttr(), nullptr);
  // The attribute object points back to both the component and its engine, and both links must be
  // there right after construction, without a form or a window.
  EXPECT_EQ(rich.CurrAttr()->RichText(), &rich);
  EXPECT_EQ(rich.CurrAttr()->Engine(), rich.Memo());
}

TEST(WPRichTest, FocusMovesTheCompanionsBetweenTheEditorsOfAForm)
{
  RichHarness h(300, 150);
  TWPRichText& first = h.Rich();
  auto* second = new TWPRichText(&h.Form());
  second->SetParent(&h.Form());
  // Sits below the first editor, which the harness makes 150 high, so both can be shown and take
  // the focus.
  second->SetBounds(10, 170, 300, 60);
  Companions c(&h.Form());
  c.AttachTo(first);
  c.AttachTo(*second);
  EXPECT_EQ(c.ToolBar->UseCount, 2);

  // The first editor gets the focus before the second so that a real change follows, whichever of
  // them had it at the start.
  first.SetFocus();
  h.pump();
  second->SetFocus();
  h.pump();
  EXPECT_EQ(ActiveRTFEdit(nullptr), second);
  EXPECT_EQ(c.Ruler->Editor, second);
  EXPECT_EQ(c.Ruler->BoundTo, second);
  EXPECT_EQ(c.VertRuler->Editor, second);
  EXPECT_EQ(c.VertRuler->Header, second->GetHeader());
  EXPECT_EQ(c.Gutter->Editor, second);
  EXPECT_EQ(c.ToolBar->RTFEdit(), second);
  // The palette belongs to the header of one editor, so this pointer has to move with the focus;
  // otherwise the tool bar would show the colours of the other text.
  EXPECT_EQ(c.ToolBar->PaletteEntries(), &second->GetHeader()->Palette);
  EXPECT_EQ(c.Paste->Editor(), second);
  EXPECT_EQ(c.Insert->Editor(), second);

  first.SetFocus();
  h.pump();
  EXPECT_EQ(ActiveRTFEdit(nullptr), &first);
  EXPECT_EQ(c.Ruler->Editor, &first);
  EXPECT_EQ(c.VertRuler->Editor, &first);
  EXPECT_EQ(c.Gutter->Editor, &first);
  EXPECT_EQ(c.ToolBar->RTFEdit(), &first);
  EXPECT_EQ(c.Paste->Editor(), &first);

  // Freeing an editor leaves no companion pointing at it.
  second->SetFocus();
  h.pump();
  delete second;
  h.pump();
  // Whether the companions go back to the first editor or to none is left open; only the deleted
  // editor is ruled out. The casts bring the different pointer types to one element type for the
  // list.
  for (TObject* bound : {static_cast<TObject*>(c.Ruler->Editor), static_cast<TObject*>(c.VertRuler->Editor),
                         static_cast<TObject*>(c.Gutter->Editor), static_cast<TObject*>(c.ToolBar->RTFEdit()),
                         static_cast<TObject*>(c.Paste->Editor()), static_cast<TObject*>(ActiveRTFEdit(nullptr))})
    EXPECT_TRUE(bound == nullptr || bound == &first);
  EXPECT_EQ(c.ToolBar->UseCount, 1);
}

TEST(WPRichTest, FreedCompanionsLeaveNoReferenceAndTheEditorWorksOn)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  // Frees only the struct at the end of the test. The companions themselves are deleted one by one
  // below while the form lives on; a component takes itself out of its owner when deleted, so the
  // form does not free it again.
  auto c = std::make_unique<Companions>(&h.Form());
  c->AttachTo(rich);
  auto* vbar = new TScrollBar(&h.Form());
  auto* hbar = new TScrollBar(&h.Form());
  rich.SetExternVerScrollBar(vbar);
  rich.SetExternHorScrollBar(hbar);
  h.type("abc\r");
  // The attribute object keeps its own reference to the ruler besides the component's. That is why
  // both are checked for nullptr after the deletion.
  ASSERT_EQ(rich.CurrAttr()->Ruler(), c->Ruler);

  delete c->Ruler;
  delete c->VertRuler;
  delete c->Gutter;
  delete c->ToolBar;
  delete c->Actions;  // frees its actions too
  delete vbar;
  delete hbar;
  EXPECT_EQ(rich.WPRuler(), nullptr);
  EXPECT_EQ(rich.WPVertRuler(), nullptr);
  EXPECT_EQ(rich.WPGutter(), nullptr);
  EXPECT_EQ(rich.WPToolBar(), nullptr);
  EXPECT_EQ(rich.ActionList(), nullptr);
  EXPECT_EQ(rich.ExternVerScrollBar(), nullptr);
  EXPECT_EQ(rich.ExternHorScrollBar(), nullptr);
  EXPECT_EQ(rich.CurrAttr()->Ruler(), nullptr);
  EXPECT_EQ(rich.CurrAttr()->VertRuler(), nullptr);
  EXPECT_EQ(rich.CurrAttr()->ToolBar(), nullptr);

  // Everything that would reach a companion still runs.
  h.type("def");
  rich.UpdateGUI(255);
  rich.UpdateIcon(0x100, 2, false);
  rich.UpdateIconCheck(0x100, 2, true);
  rich.SetZooming(150);
  h.resize(300, 200);
  rich.SetFocusValues(true);
  // Holds the text typed before and after the deletion; the typed "\r" reads back as "\r\n".
  EXPECT_EQ(h.text(), "abc\r\ndef");
}

TEST(WPRichTest, RulerGetsTheCursorParagraphsIndentsAndThePageMargins)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  // All indents and margins differ, so two swapped arguments would fail the test. The negative
  // first indent also shows that the sign is kept.
  rich.SetAsString("{\\rtf1\\ansi\\margl1000\\margr1100\\margt1200\\margb1300\\pard\\fi-200\\li720\\ri360 Text}");
  auto* ruler = new TRecordingRuler(&h.Form());
  // The text is loaded first, so the values checked below must come from attaching the ruler and
  // not from a later change of the text.
  rich.SetRuler(ruler);
  EXPECT_EQ(ruler->BoundTo, &rich);
  EXPECT_EQ(ruler->Header, rich.GetHeader());
  EXPECT_EQ(ruler->Indent, (std::array<int, 4>{-200, 720, 360, 0}));
  EXPECT_EQ(ruler->Margin, (std::array<int, 4>{1000, 1100, 1200, 1300}));
  EXPECT_TRUE(ruler->MarginsDisabled);  // not a page view

  auto* vruler = new TRecordingRuler(&h.Form());
  rich.SetVRuler(vruler);
  rich.UpdateVPosition();
  EXPECT_EQ(vruler->VPageStart, (std::array<int, 2>{0, 0}));
  rich.SetLayoutMode(wplayLayout);
  rich.UpdateVPosition();
  // Outside the page view the height was 0. In layout mode it depends on the page, so the test
  // asks only for a positive value.
  EXPECT_GT(vruler->VPageStart[1], 0);
}

TEST(WPRichTest, IconStateWordsFollowUpdateIconAndReachToolBarAndActions)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  Companions c(&h.Form());
  c.AttachTo(rich);
  auto* icon17 = new TIconAction(&h.Form(), c.Actions, 0x800, 17);
  rich.SetFocusValues(true);

  // A number of 0 works on all of icons 1-31, 16 and 17 included.
  rich.UpdateIcon(0x800, 0, false);
  // Each group has one word with a bit per icon number, and group 0x800 is word 8. A set bit means
  // disabled. Bits 1 to 31 give 0xFFFFFFFE; bit 0 stays clear because icon numbers start at 1.
  EXPECT_EQ(rich.IconDisabled(8), 0xFFFFFFFEu);
  // The state word changes at once, while the actions are checked only after a GUI update has
  // passed the state on to them.
  rich.UpdateGUI(0);
  EXPECT_FALSE(c.Insert->Enabled());
  EXPECT_FALSE(icon17->Enabled());
  // A number of -1 also reaches the whole group: it clears all the bits that the call with 0 has
  // set.
  rich.UpdateIcon(0x800, -1, true);
  EXPECT_EQ(rich.IconDisabled(8), 0u);
  rich.UpdateIcon(0x800, 16, false);
  EXPECT_EQ(rich.IconDisabled(8), 1u << 16);
  rich.UpdateGUI(0);
  EXPECT_FALSE(c.Insert->Enabled());
  EXPECT_TRUE(icon17->Enabled());
  EXPECT_EQ(*c.ToolBar->Last(c.ToolBar->Enabled, 0x800, 16), (TRecordingToolBar::Icon{0x800, 16, false}));

  rich.UpdateIconCheck(0x800, 17, true);
  EXPECT_EQ(rich.IconTicked(8), 1u << 17);
  rich.UpdateGUI(0);
  EXPECT_TRUE(icon17->Checked());
  rich.UpdateIconCheck(0x800, 17, false);
  EXPECT_EQ(rich.IconTicked(8), 0u);
  // No UpdateGUI comes between the unticking and this check, so UpdateIconCheck itself must have
  // told the tool bar.
  EXPECT_EQ(*c.ToolBar->Last(c.ToolBar->Ticked, 0x800, 17), (TRecordingToolBar::Icon{0x800, 17, false}));

  // The tool bar learns the automatic zoom ticks at every GUI update.
  rich.SetAutoZoom(wpAutoZoomWidth);
  rich.UpdateGUI(0);
  EXPECT_EQ(*c.ToolBar->Last(c.ToolBar->Ticked, 0x500, 3), (TRecordingToolBar::Icon{0x500, 3, true}));
  EXPECT_EQ(*c.ToolBar->Last(c.ToolBar->Ticked, 0x500, 4), (TRecordingToolBar::Icon{0x500, 4, false}));
}

TEST(WPRichTest, EditActionsNeedTheFocusAndLoseTheirShortcutMeanwhile)
{
  RichHarness h(300, 150);
  TWPRichText& rich = h.Rich();
  auto* list = new TActionList(&h.Form());
  // Select all: an edit icon that no selection state switches off.
  auto* selectAll = new TIconAction(&h.Form(), list, 0x300, 4);
  const TShortCut ctrlA = ShortCut('A', ssCtrl);
  selectAll->SetShortCut(ctrlA);
  selectAll->Loaded();
  rich.SetActionList(list);
  // Counted from the creation of the action, so Loaded and joining the editor together ask for
  // exactly one caption.
  EXPECT_EQ(selectAll->Captions, 1);
  EXPECT_EQ(selectAll->Editor(), &rich);  // the focused editor takes the list's actions at once
  rich.UpdateIcon(0x300, 4, true);
  rich.UpdateGUI(0);
  EXPECT_TRUE(selectAll->Enabled());
  EXPECT_EQ(selectAll->ShortCut(), ctrlA);

  auto* other = new TWPRichText(&h.Form());  // without actions: the list stays bound to `rich`
  other->SetParent(&h.Form());
  other->SetBounds(10, 170, 300, 60);
  other->SetFocus();
  h.pump();
  EXPECT_EQ(selectAll->Editor(), &rich);
  EXPECT_FALSE(selectAll->Enabled());
  // With no shortcut the action cannot be triggered by Ctrl+A while the other editor has the
  // focus. The action has to remember the old value, because it is expected back below.
  EXPECT_EQ(selectAll->ShortCut(), scNone);

  rich.SetFocus();
  h.pump();
  // Icon 4 was enabled before the focus left and its state was not changed since, so this update
  // alone brings back the action and its shortcut.
  rich.UpdateGUI(0);
  EXPECT_TRUE(selectAll->Enabled());
  EXPECT_EQ(selectAll->ShortCut(), ctrlA);
}

TEST(WPRichTest, EditStateAndUndoStackSetTheEditIcons)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  auto* toolbar = new TRecordingToolBar(&h.Form());
  rich.SetToolBar(toolbar);
  h.type("one two");
  EXPECT_EQ(rich.IconDisabled(3) & (1u << 9), 0u);  // undo possible

  rich.SetSelPosLen(0, 3);
  rich.DoEditState();
  // Bit n stands for icon n of group 3. With "one" selected, icons 1, 2, 5 and 11 must be enabled,
  // so their bits have to be clear.
  EXPECT_EQ(rich.IconDisabled(3) & ((1u << 1) | (1u << 2) | (1u << 5) | (1u << 11)), 0u);
  EXPECT_EQ(rich.IconTicked(3) & (1u << 4), 0u);
  EXPECT_TRUE(rich.CurrAttr()->SelectionMarked);

  // The length goes far beyond the seven characters typed, which selects the whole text. Bit 4,
  // the select-all icon, is ticked for that but was not for the three characters above.
  rich.SetSelPosLen(0, 268435455);
  rich.DoEditState();
  EXPECT_NE(rich.IconTicked(3) & (1u << 4), 0u);

  // An empty selection must take back what the full one has set: icon 2 is disabled again and the
  // select-all tick goes.
  rich.SetSelPosLen(0, 0);
  rich.DoEditState();
  EXPECT_EQ(rich.IconDisabled(3) & (1u << 2), 1u << 2);
  EXPECT_EQ(rich.IconTicked(3) & (1u << 4), 0u);
  EXPECT_FALSE(rich.CurrAttr()->SelectionMarked);
}

TEST(WPRichTest, ParagraphNumbersCountATableRowOnce)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  rich.SetAsString(TableRtf);
  ASSERT_EQ(ParagraphCount(rich), 5);
  rich.SetActivePar(ParagraphNr(rich, 2));  // the second cell
  // "First" is number 1 and the whole row is number 2, whichever cell the cursor is in, so "Last"
  // is number 3 although it is the fifth paragraph.
  EXPECT_EQ(rich.GetCPParNr(), 2);
  rich.SetActivePar(ParagraphNr(rich, 4));
  EXPECT_EQ(rich.GetCPParNr(), 3);

  // Maps a paragraph number to an index in the chain. Number 2 leads to the first cell of the row
  // and 3 skips the other two cells to index 4. Numbers out of range go to the nearest end: 0 to
  // the first paragraph, 9 to the last.
  const struct {
    int Number;
    int Paragraph;
  } cases[] = {{1, 0}, {2, 1}, {3, 4}, {0, 0}, {9, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Number);
    rich.SetCPParNr(c.Number);
    EXPECT_EQ(rich.GetActivePar(), ParagraphNr(rich, c.Paragraph));
    EXPECT_EQ(rich.Memo()->CPPosition, 0);
  }
}

TEST(WPRichTest, ActiveParagraphAndLineTakeOnlyPlacesOfTheText)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  rich.SetAsString(TableRtf);
  TWPRichText other(nullptr);
  other.SetAsString("{\\rtf1\\ansi x\\par y}");

  rich.SetActiveLine(ParagraphNr(rich, 4)->FirstLine);
  EXPECT_EQ(rich.GetActivePar(), ParagraphNr(rich, 4));
  // A line or paragraph of another editor is ignored and the cursor stays at index 4, while
  // nullptr, below, moves it to the start of the text.
  rich.SetActiveLine(other.FirstPar()->FirstLine);
  EXPECT_EQ(rich.GetActivePar(), ParagraphNr(rich, 4));
  rich.SetActivePar(other.FirstPar());
  EXPECT_EQ(rich.GetActivePar(), ParagraphNr(rich, 4));
  rich.SetActiveLine(nullptr);
  EXPECT_EQ(rich.GetActiveLine(), rich.FirstPar()->FirstLine);
  // Moves away from the start first, or the reset by nullptr could not be seen.
  rich.SetActivePar(ParagraphNr(rich, 3));
  rich.SetActivePar(nullptr);
  EXPECT_EQ(rich.GetActivePar(), rich.FirstPar());
}

TEST(WPRichTest, TabInTheLastCellAddsARowOnlyWithAutoInsertRow)
{
  struct Case {
    const char* name;
    bool autoRow, readOnly, bordersEnabled;
    // 5 means that no row was added; 8 is the five paragraphs plus the three cells of a new row.
    int paragraphs;  // after the Tab
  };
  const Case cases[] = {
      {"without the option", false, false, true, 5},
      {"with it", true, false, true, 8},
      {"bottom line without BlEnabled", true, false, false, 8},
      {"read-only", true, true, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int changes = 0;  // outlives the editor that counts into it
    RichHarness h;
    TWPRichText& rich = h.Rich();
    rich.SetAsString(TableRtf);
    for (int i = 1; i <= 3; ++i) {
      if (c.bordersEnabled)
        ParagraphNr(rich, i)->Border.Lines.Include(BlEnabled);
      ParagraphNr(rich, i)->Border.Lines.Include(BLBottom);
    }
    TWPEditOptions options = rich.GetEditOptions();
    if (c.autoRow)
      options.Include(wpAutoInsertRow);
    else
      options.Exclude(wpAutoInsertRow);
    rich.SetEditOptions(options);
    rich.SetReadOnly(c.readOnly);
    rich.SetActivePar(ParagraphNr(rich, 3));
    // Setting up the borders and options may count as a change, so the flag is cleared here. For
    // the same reason the handler is attached only after the snapshot: what is seen later comes
    // from the Tab.
    rich.SetModified(false);
    h.pump();
    const std::string before = h.rtf();
    rich.OnChange = [&](TObject*) { ++changes; };
    h.key(VK_TAB);
    h.pump();
    EXPECT_EQ(ParagraphCount(rich), c.paragraphs);
    if (c.paragraphs == 5) {
      EXPECT_EQ(changes, 0);
      EXPECT_FALSE(rich.GetModified());
      continue;
    }
    // The new cells take the indices 4 to 6 and push "Last" to 7. The cursor stands in the first
    // new cell.
    EXPECT_EQ(rich.GetActivePar(), ParagraphNr(rich, 4));
    // The bottom line belongs to the last row of the table, so it leaves the old cells 1 to 3 and
    // appears on the new row. Lines kept on the old row would run through the middle of the table.
    for (int i = 1; i <= 3; ++i)
      EXPECT_FALSE(ParagraphNr(rich, i)->Border.Lines.Contains(BLBottom)) << i;
    EXPECT_TRUE(ParagraphNr(rich, 6)->Border.Lines.Contains(BLBottom));
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(rich.GetModified());
    // The row and the bottom line come back with one undo.
    rich.Undo();
    h.pump();
    EXPECT_EQ(h.rtf(), before);
  }
}

TEST(WPRichTest, ExternalScrollBarsFollowTheTextAndScrollIt)
{
  RichHarness h(300, 100);
  TWPRichText& rich = h.Rich();
  auto* bar = new TScrollBar(&h.Form());
  bar->SetKind(sbVertical);
  rich.SetExternVerScrollBar(bar);
  // Attaching the bar gives it a range and a scroll handler before there is any text to scroll.
  EXPECT_EQ(bar->Max(), 10000);
  ASSERT_TRUE(static_cast<bool>(bar->OnScroll));

  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "line\r";
  h.type(text);
  rich.DoSetVScrollRange();
  EXPECT_TRUE(bar->Visible());
  // A scroll bar with a page size stops about one page short of Max, so the page is added to keep
  // the end of the text within reach.
  EXPECT_EQ(bar->Max(), rich.VScrollRange() + bar->PageSize());
  // Typing leaves the cursor at the end of the text, so the view may have scrolled already. Going
  // to the top gives a known offset of 0 from which the page down can be measured.
  bar->DoScroll(scTop);
  h.pump();
  EXPECT_EQ(rich.Memo()->TopOffset, 0);
  bar->DoScroll(scPageDown);
  h.pump();
  EXPECT_GT(rich.Memo()->TopOffset, 0);

  rich.SetAsString("");
  rich.DoSetVScrollRange();
  EXPECT_FALSE(bar->Visible());
}

TEST(WPRichTest, LastFilenameReportsNameAndPath)
{
  TWPRichText rich(nullptr);
  std::vector<std::pair<TWPStatusItemCont, std::string>> status;
  rich.Memo()->OnSetStatusString = [&](TObject*, TWPStatusItemCont item, const AnsiString& text, const AnsiString&) {
    status.emplace_back(item, std::string(text));
  };
  int changes = 0;
  rich.OnChangeLastFilename = [&](TObject* sender) {
    EXPECT_EQ(sender, &rich);
    ++changes;
  };
  rich.SetLastFilename("/tmp/docs/letter.rtf");
  EXPECT_EQ(std::string(rich.GetLastFilename()), "/tmp/docs/letter.rtf");
  EXPECT_EQ(changes, 1);
  // Stops the test before the indexing below if an item is missing. The file name is reported
  // first, then the path with its closing slash.
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status[0], std::make_pair(stFileName, std::string("letter.rtf")));
  EXPECT_EQ(status[1], std::make_pair(stPathName, std::string("/tmp/docs/")));
}

TEST(WPRichTest, OnlyOneEnvironmentAndItsEvents)
{
  TZOZerizEnviroment first(nullptr);
  EXPECT_EQ(ZOZerizEnviroment(), &first);
  try {
    // The constructor throws, so no second object comes into being, and the global pointer must
    // still name the first one.
    TZOZerizEnviroment second(nullptr);
    ADD_FAILURE() << "a second environment was made";
  } catch (const EWPEngineModeError& e) {
    EXPECT_STREQ(e.what(), "Only one FZOZerizEnviroment is allowed!");
  }
  EXPECT_EQ(ZOZerizEnviroment(), &first);

  TWPCustomRichText* created = nullptr;
  // Must be set before the editor is made, since it is called while an editor is created and
  // nothing calls it later for existing ones.
  first.AfterCreate = [&](TObject* sender, TWPCustomRichText* rich) {
    EXPECT_EQ(sender, &first);
    created = rich;
  };
  TWPRichText rich(nullptr);
  EXPECT_EQ(created, &rich);
  bool loaded = false;
  first.OnLoaded = [&](TObject*, TWPCustomRichText* r) { loaded = r == &rich; };
  // Set on purpose, so that the check below shows that Loaded clears it.
  rich.SetModified(true);
  rich.Loaded();
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(rich.GetModified());

  // The dialog may open unless a handler clears abort.
  EXPECT_TRUE(first.MayOpenDialog(&rich, nullptr, nullptr));
  first.BeforeExecuteDialog = [&](TObject* sender, TWPCustomRichText* r, TObject*, TObject*, bool& abort) {
    EXPECT_EQ(sender, &first);
    EXPECT_EQ(r, &rich);
    EXPECT_TRUE(abort);
  };
  EXPECT_TRUE(first.MayOpenDialog(&rich, nullptr, nullptr));
  // A false in abort stops the dialog here, and true lets it open; the caller gets this value as
  // the result.
  first.BeforeExecuteDialog = [](TObject*, TWPCustomRichText*, TObject*, TObject*, bool& abort) { abort = false; };
  EXPECT_FALSE(first.MayOpenDialog(&rich, nullptr, nullptr));

  // Without a handler the event reports that nothing was supplied. With the one below it returns
  // the handler's done, which is true only if the engine and the field name both arrived
  // unchanged.
  EXPECT_FALSE(first.DoMailMergeGetTextEvent(rich.Memo(), "NAME", nullptr));
  first.OnMailMergeGetText = [&](TObject*, TWPRTFTextIo* text, const AnsiString& name, TWPMMInsertTextContents*,
                                 bool& done) { done = text == rich.Memo() && std::string(name) == "NAME"; };
  EXPECT_TRUE(first.DoMailMergeGetTextEvent(rich.Memo(), "NAME", nullptr));
}

TEST(WPRichTest, EnvironmentMessageHasTheApplicationsTitle)
{
  TZOZerizEnviroment env(nullptr);
  // Must exist before ShowMessage, because it takes the place of the real message box and records
  // what would have been shown.
  TScriptedMessageBox box;
  env.ShowMessage("Saved.");
  ASSERT_EQ(box.Shown().size(), 1u);
  EXPECT_EQ(std::string(box.Shown()[0].Text), "Saved.");
  EXPECT_EQ(std::string(box.Shown()[0].Caption), "");  // the application's title
  EXPECT_EQ(box.Shown()[0].Buttons, mbOK);
}

TEST(WPRichTest, UpdateMessageRunsThePendingUpdatesOnce)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  auto* gutter = new TRecordingGutter(&h.Form());
  rich.SetGutter(gutter);
  int paragraphs = 0, characters = 0;
  rich.OnParagraphAttrChange = [&](TObject* sender, TWPSetModeControl* attr) {
    EXPECT_EQ(sender, &rich);
    EXPECT_EQ(attr, rich.CurrAttr());
    ++paragraphs;
  };
  rich.OnCharacterAttrChange = [&](TObject*, TWPSetModeControl*) { ++characters; };
  rich.Memo()->PendingGUIUpdate = 3;
  // Perform delivers the message directly and returns when it is handled, so the results can be
  // checked without running the message loop.
  rich.Perform(WM_WPUPDATE);
  EXPECT_EQ(paragraphs, 1);
  EXPECT_EQ(characters, 1);
  EXPECT_GT(gutter->Displays, 0);
  // The handled updates are cleared, which is why the second message calls neither handler and
  // both counts stay at 1.
  EXPECT_EQ(rich.Memo()->PendingGUIUpdate, 0);
  rich.Perform(WM_WPUPDATE);
  EXPECT_EQ(paragraphs, 1);
  EXPECT_EQ(characters, 1);
}

TEST(WPRichTest, SearchFinderCanBeReplacedAndIsBoundWhenAskedFor)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  ASSERT_NE(rich.GetFinder(), nullptr);
  EXPECT_EQ(rich.GetFinder()->Engine(), rich.Memo());
  EXPECT_EQ(rich.SpellFinder()->Engine(), rich.Memo());
  TWPTextFinder own;
  rich.SetFinder(&own);
  EXPECT_EQ(rich.GetFinder(), &own);
  // Checked after GetFinder has been called. The replaced finder was made without an engine and
  // must now search this editor's text.
  EXPECT_EQ(own.Engine(), rich.Memo());
  h.type("find me");
  EXPECT_TRUE(rich.GetFinder()->Next("me"));
}

TEST(WPRichTest, EnvironmentCanBeMadeAgainAfterTheFirstIsFreed)
{
  { TZOZerizEnviroment env(nullptr); }
  // Freeing the environment clears the global pointer; if it stayed set, the next constructor
  // would refuse with the exception tested above.
  EXPECT_EQ(ZOZerizEnviroment(), nullptr);
  TZOZerizEnviroment again(nullptr);
  EXPECT_EQ(ZOZerizEnviroment(), &again);
}

TEST(WPRichTest, PredefinedFieldsShowPagesAndParagraphNumbers)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  std::string rtf = "{\\rtf1\\ansi\\pard p1";
  // The text starts on page 1 and each of the eleven breaks opens another page, which gives
  // twelve.
  for (int page = 2; page <= 12; ++page)
    rtf += "\\page p" + std::to_string(page);
  rtf += "}";
  rich.SetAsString(rtf);
  rich.ReformatAll();
  TWPRTFTextInput& e = *rich.Memo();
  ASSERT_EQ(e.GetPageCount(), 12);

  TWPObjectField field(nullptr);
  field.RTFText = &e;
  // Pages count from 0 here but are shown from 1, so page 2 shows "3", with "4" as the next and
  // "2" as the prior one. Before the first page stands a blank, not an empty text. While
  // measuring, page numbers read "99" whatever the page, so the width does not depend on it. Names
  // match in either case, and an unknown name gives an empty text.
  const struct {
    const char* Name;
    int Page;  // from 0
    bool Measuring;
    const char* Expected;
  } cases[] = {
      {"PAGE", 2, false, "3"},      {"page", 2, false, "3"},      {"NEXTPAGE", 2, false, "4"},
      {"PRIORPAGE", 2, false, "2"}, {"PRIORPAGE", 0, false, " "}, {"PAGE", 2, true, "99"},
      {"PRIORPAGE", 0, true, "99"}, {"NUMPAGES", 0, false, "12"}, {"OTHER", 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " on page " + std::to_string(c.Page + 1));
    e.CurrentPageNumber = c.Page;
    field.FieldName = c.Name;
    field.IsPageField = false;
    AnsiString text;
    WPFieldGetText(&field, c.Measuring, text);
    EXPECT_EQ(std::string(text), c.Expected);
  }
  // PARNUM depends on the paragraph the field stands in, not on the current page, so the field
  // needs its paragraph set before the call.
  field.Par = ParagraphNr(rich, 0);
  field.FieldName = "PARNUM";
  AnsiString text;
  WPFieldGetText(&field, false, text);
  EXPECT_EQ(std::string(text), "1");
  // The loop reset this flag before its last case, so neither the unknown name nor PARNUM has
  // marked the field as a page field.
  EXPECT_FALSE(field.IsPageField);
}

TEST(WPRichTest, PublishedClassHasTheChainsAndItsOwnProperties)
{
  // Looks the names up in the published type information, which form loading also uses; a property
  // missing there could not be read from a form.
  for (const char* name : {"EditOptions", "AsString", "CurrAttr", "ActionList", "WPToolBar", "WPRuler",
                           "WPVertRuler", "WPGutter", "ExternVerScrollBar", "ExternHorScrollBar", "InitialDir",
                           "HighLightColor", "HighLightTextColor", "OnStartSpellCheck", "OnParagraphAttrChange",
                           "OnCharacterAttrChange", "OnChangeLastFilename"})
    EXPECT_NE(GetPropInfo(TWPRichText::StaticClass(), name), nullptr) << name;
  TWPRichText rich(nullptr);
  rich.SetHighLightColor(clRed);
  // The property keeps no separate value that could drift: setting it must reach the engine, which
  // draws the selection.
  EXPECT_EQ(rich.Memo()->SelectionBackground, clRed);
  for (const char* name : {"HideInsertPoints", "IgnoreObjStreamNames", "OnPropertiesLoaded", "BeforeExecuteDialog"})
    EXPECT_NE(GetPropInfo(TZOZerizEnviroment::StaticClass(), name), nullptr) << name;
}

}  // namespace
}  // namespace ampwise::test
