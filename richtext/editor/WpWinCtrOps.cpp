// The edit control's operations for programs: update and screen locks, refreshing, undo, mail
// merge, building a text in bulk, tables, drawing onto a foreign canvas, fonts and tabs.
#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "platform/core/RestoreOnExit.h"
#include "platform/core/SysUtils.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise {

namespace {

// Runs `action` when the scope ends. On the normal path what the action raises reaches the caller;
// while an exception passes, that exception goes on and one from the action is dropped.
template <class Action>
class TOnExit {
public:
  // The number of exceptions in flight is noted at construction, so a guard built while some older
  // exception is already unwinding still counts its own scope as ending normally.
  explicit TOnExit(Action action) : FAction(std::move(action)), FExceptions(std::uncaught_exceptions()) {}
  // Destructors are noexcept unless told otherwise; without noexcept(false) an exception leaving
  // FAction would end the program through std::terminate instead of reaching the caller.
  ~TOnExit() noexcept(false)
  {
    if (std::uncaught_exceptions() == FExceptions) {
      FAction();
      return;
    }
    try {
      FAction();
    } catch (...) {
    }
  }
  // A copy would run the same action a second time when its own scope ended.
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

private:
  Action FAction;
  int FExceptions;
};

// The styles a TFont and an attribute share.
constexpr std::pair<TFontStyle, TOneWrtStyle> SharedStyles[] = {
    {fsBold, afsBold}, {fsItalic, afsItalic}, {fsUnderline, afsUnderline}, {fsStrikeOut, afsStrikeOut}};

// The tab bits of the header as the four words Set_ParTabs takes.
void TabWords(uint64_t bits, unsigned short (&words)[4])
{
  // The lowest 16 bits go to words[0] and the highest to words[3]; with just bit 17 set, words[1]
  // becomes 2 and the others 0.
  for (int i = 0; i < 4; ++i)
    words[i] = static_cast<unsigned short>(bits >> (16 * i));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Update bracket, screen lock, no screen output, refresh.

int TWPCustomRtfEdit::SetFastMode(bool value)
{
  // Calls nest and return the depth: true, true, false, false gives 1, 2, 1, 0. Layout and refresh
  // wait for the call that brings the count back to zero.
  TWPRTFTextInput& engine = *Engine();
  if (value) {
    // The outermost call saves UpdateLock. A nested one would save the true set below, and the
    // closing call would then leave the engine locked.
    if (FUpdateCount == 0)
      FUpdateLockBefore = engine.UpdateLock;
    ++FUpdateCount;
    engine.PaintMode.Include(prWait);
    engine.UpdateLock = true;
    engine.FastMode = true;
    return FUpdateCount;
  }
  // Clamping keeps a surplus false from making the count negative, in which case the next true
  // would miss the zero test above and not save UpdateLock.
  FUpdateCount = std::max(0, FUpdateCount - 1);
  if (FUpdateCount == 0) {
    // Without a window prWait stays in PaintMode, while the other two flags are put back
    // regardless.
    if (HasWindow())
      engine.PaintMode.Exclude(prWait);
    engine.UpdateLock = FUpdateLockBefore;
    engine.FastMode = false;
    engine.ReformatSpecial();
    Refresh();
  }
  return FUpdateCount;
}

// Locks nest: the outermost call remembers the scroll offsets and the output state, and inner
// calls just raise the count that UnLockScreen lowers again.
void TWPCustomRtfEdit::LockScreen()
{
  TWPRTFTextInput& engine = *Engine();
  if (FLockScreenCount == 0) {
    FLockedTopOffset = engine.TopOffset;
    FLockedLeftOffset = engine.LeftOffset;
    // Output may already be off through SetNoScreenOutput. Remembering that lets the last unlock
    // leave it off.
    FLockedNoScreenOutput = engine.ScreenUpdatesOff;
  }
  ++FLockScreenCount;
  engine.ScreenUpdatesOff = true;
}

// The unlock that brings the count to zero does the work. With restorePosition the view returns to
// the offsets seen by the outermost lock; otherwise scrolling done meanwhile is kept.
void TWPCustomRtfEdit::UnLockScreen(bool restorePosition)
{
  // An unmatched unlock would put back offsets remembered by some earlier lock.
  if (FLockScreenCount == 0)
    return;
  // After two locks the first unlock goes from 2 to 1 and leaves here, with screen output still
  // off.
  if (--FLockScreenCount > 0)
    return;
  TWPRTFTextInput& engine = *Engine();
  if (restorePosition) {
    // This comes before the test of the earlier output state, so the offsets are restored even
    // when the screen stays switched off.
    engine.TopOffset = FLockedTopOffset;
    engine.LeftOffset = FLockedLeftOffset;
    engine.Set_TopOffset(nullptr);
  }
  if (FLockedNoScreenOutput)
    return;
  // The flag is cleared before the calls that follow, so that repainting and the cursor check run
  // with output enabled.
  engine.ScreenUpdatesOff = false;
  engine.Set_TopOffset(nullptr);
  engine.Repaint();
  engine.CheckCursor();
}

bool TWPCustomRtfEdit::GetNoScreenOutput() const
{
  return Engine()->ScreenUpdatesOff;
}

// A plain switch beside the counted lock. It keeps its own pair of offsets, so a position
// remembered by LockScreen is not overwritten.
void TWPCustomRtfEdit::SetNoScreenOutput(bool value)
{
  TWPRTFTextInput& engine = *Engine();
  // Open locks are cancelled: after two LockScreen calls and this one, the count is 0 and the two
  // outstanding UnLockScreen calls return without effect.
  FLockScreenCount = 0;
  // A repeated true must not store the offsets again, or scrolling done while output was off would
  // replace the position to return to.
  if (engine.ScreenUpdatesOff == value)
    return;
  if (value) {
    FNoOutputTopOffset = engine.TopOffset;
    FNoOutputLeftOffset = engine.LeftOffset;
    engine.ScreenUpdatesOff = true;
    return;
  }
  // The old position is set while output is still off, so the single Repaint below shows the text
  // where it stood when output was disabled.
  engine.TopOffset = FNoOutputTopOffset;
  engine.LeftOffset = FNoOutputLeftOffset;
  engine.Set_TopOffset(nullptr);
  engine.ScreenUpdatesOff = false;
  engine.Repaint();
}

// Renews object properties, numbering and layout under a screen lock. With noFullReformat a
// visible control lays out just its marked paragraphs; a hidden one is laid out in full whatever
// is passed.
void TWPCustomRtfEdit::RefreshExt(bool noFullReformat)
{
  // Inside a SetFastMode bracket the work is left to the closing call, which reformats and
  // refreshes once for the whole batch.
  if (FUpdateCount > 0)
    return;
  TWPRTFTextInput& engine = *Engine();
  LockScreen();
  {
    // The guard releases the lock also when layout throws. It passes false, so the offsets that
    // layout arrives at are kept.
    TOnExit unlock([this] { UnLockScreen(false); });
    const bool visible = Visible();
    const int cursor = engine.GetCPPosition();
    // A hidden control is laid out with the cursor parked at the first line. Its position was
    // saved as a flat number, which can be set again after layout has rebuilt the lines.
    if (!visible && engine.FirstPar()) {
      engine.CPPar = engine.FirstPar();
      engine.CPLine = engine.CPPar->FirstLine;
      engine.CPPosition = 0;
    }
    {
      // A transparent control must not lay out while its objects are asked about themselves.
      TRestoreOnExit<bool> lock(engine.UpdateLock, GetTransparent() ? true : engine.UpdateLock);
      // For an opaque control the guard above assigns UpdateLock its own value, so the lock is
      // raised for transparent controls alone.
      engine.TxtObjCheckProperties();
    }
    engine.RenumberText();
    // Reformat lays out again only what is marked; everything (a hidden control always) goes
    // through ReformatAll.
    if (!visible || !noFullReformat)
      engine.ReformatAll();
    else
      engine.Reformat(true);
    if (visible)
      engine.CheckCursor();
    else
      engine.SetCPPosition(cursor);
  }
  // By now the guard has run, so this happens with output back on unless an outer lock or
  // SetNoScreenOutput still holds it off.
  engine.Set_TopOffset(nullptr);
}

// Marks the paragraphs that contain fields and lets Reformat(true) lay out what is marked, so a
// long text with few fields is not laid out as a whole.
void TWPCustomRtfEdit::RefreshFields()
{
  TWPRTFTextInput& engine = *Engine();
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next)
    if (par->Prop.Contains(paprHasFields))
      par->Prop.Include(paprMustReformat);
  engine.Reformat(true);
  Repaint();
}

bool TWPCustomRtfEdit::RecalcText()
{
  return Engine()->RecalcText();
}

// ---------------------------------------------------------------------------------------------
// Undo.

void TWPCustomRtfEdit::Undo()
{
  // The object frame is hidden before the text changes beneath it, and Selecting is cleared
  // afterwards so that no selection drag goes on over the changed text.
  TWPRTFTextInput& engine = *Engine();
  if (TextObjects())
    TextObjects()->HideFrame();
  engine.Undo();
  engine.Selecting = false;
  engine.ShowCursor();
  DoSetFocus();
}

// Takes the same steps as Undo in the same order, with a repaint at the end.
void TWPCustomRtfEdit::Redo()
{
  TWPRTFTextInput& engine = *Engine();
  if (TextObjects())
    TextObjects()->HideFrame();
  engine.Redo();
  engine.Selecting = false;
  engine.ShowCursor();
  DoSetFocus();
  engine.Repaint();
}

// The handler is given the engine's stack, not the sender, and is skipped when none is assigned.
void TWPCustomRtfEdit::DoUndoChange(TObject* sender)
{
  if (OnChangeUndoStack)
    OnChangeUndoStack(Engine()->UndoStack());
}

void TWPCustomRtfEdit::SuspendUndo(bool suspend)
{
  // The lock is keyed by the engine's UndoSource, the same key under which SetUndoStack links this
  // editor to the stack.
  TWPRTFTextInput& engine = *Engine();
  TWPUndoStack* stack = engine.UndoStack();
  if (suspend)
    stack->LockSaving(engine.UndoSource(), true);
  else
    stack->UnlockSaving(engine.UndoSource());
}

void TWPCustomRtfEdit::ClearUNDOBuffer()
{
  Engine()->UndoClear();
}

// Moves the editor from one undo stack to another. A null stack just detaches the current one and
// leaves the engine without undo storage.
void TWPCustomRtfEdit::SetUndoStack(TWPUndoStack* stack)
{
  TWPRTFTextInput& engine = *Engine();
  TObject* source = engine.UndoSource();
  // The old stack must lose this editor's records and link first, since the link's callbacks hold
  // a pointer to this engine and would go on being called for it.
  if (TWPUndoStack* old = engine.WPUndoStack) {
    old->ClearSource(source);
    old->DeleteUndoLink(source);
    RemoveFreeNotification(old);
  }
  engine.WPUndoStack = stack;
  if (!stack)
    return;
  // The notification tells this control when the stack is destroyed elsewhere; it is the
  // counterpart of RemoveFreeNotification above.
  FreeNotification(stack);
  TWPUndoManagerLink* link = stack->AddUndoLink(source);
  // The callbacks capture this raw pointer and do not own the engine, so the link has to be
  // removed before the engine goes away.
  TWPRTFTextInput* text = &engine;
  link->TakeSnapshot = [text](TWPUndoStack* s, TObject* from, TWPUndoObject*& record) {
    text->DoTakeSnapShot(s, from, record);
  };
  link->BeforeApply = [text](TObject* sender, TObject* from) { text->BeforeUndoApply(sender, from); };
  link->AfterApply = [text](TObject* sender, TObject* from) { text->AfterUndoApply(sender, from); };
}

// ---------------------------------------------------------------------------------------------
// Mail merge.

TWPInsertpointList* TWPCustomRtfEdit::MergeFields()
{
  // The list lives inside the engine, so the caller must not free it.
  return &Engine()->InsertpointList;
}

int TWPCustomRtfEdit::MergeEnumFields(const AnsiString& name)
{
  // The result is a constant 0 and not a count of the fields.
  Engine()->MergeTextNoChange(name);
  return 0;
}

void TWPCustomRtfEdit::MergeText()
{
  TWPRTFTextInput& engine = *Engine();
  (void)Changing();
  // Refresh and Changed run when the scope ends, after the cursor and offset are reset, and also
  // when the merge throws.
  TOnExit done([this] {
    Refresh();
    Changed();
  });
  SetSelLength(0);
  // FastMergeTextFor leaves its filters in the engine; zeroing both keeps an earlier call from
  // narrowing this merge.
  engine.MergeCharFilter = 0;
  engine.MergeNumberFilter = 0;
  engine.ClearSelection();
  engine.MergeText();
  CursorToTextStart();
  engine.TopOffset = 0;
}

// The bare merge: it neither asks Changing nor reports Changed, does not refresh, and runs with
// whatever filters the last call left in the engine.
void TWPCustomRtfEdit::FastMergeText()
{
  TWPRTFTextInput& engine = *Engine();
  engine.ClearSelection();
  engine.MergeText();
  CursorToTextStart();
  engine.TopOffset = 0;
}

// Merges with the two filters stored in the engine, where they stay afterwards. The cursor ends at
// the text start, but the scroll offset is put back and no refresh is done.
void TWPCustomRtfEdit::FastMergeTextFor(char kind, unsigned short number)
{
  TWPRTFTextInput& engine = *Engine();
  (void)Changing();
  SetSelLength(0);
  engine.MergeCharFilter = kind;
  engine.MergeNumberFilter = number;
  engine.ClearSelection();
  const int top = engine.TopOffset;
  // The offset is restored after Changed, so scrolling caused by a change handler is undone too,
  // and a merge that throws still leaves the view where it was.
  TOnExit done([this, &engine, top] {
    Changed();
    engine.TopOffset = top;
  });
  engine.MergeText();
  CursorToTextStart();
}

void TWPCustomRtfEdit::MergeTextFor(char kind, unsigned short number)
{
  // The cursor is remembered as paragraph and position within it. A flat position would shift as
  // soon as a field before it received longer or shorter text.
  int flat = 0, line = 0, par = 0, posInPar = 0;
  GetPosition(flat, line, par, posInPar);
  // The guard fires at the end of the scope, so the refresh comes after SetPosition and works with
  // the restored cursor.
  TOnExit done([this] { Refresh(); });
  FastMergeTextFor(kind, number);
  SetPosition(0, 0, par, posInPar);
}

void TWPCustomRtfEdit::FastMergeTextForName(const AnsiString& name)
{
  // The numbers are collected first: merging may move the list's current entry.
  TWPInsertpointList& list = Engine()->InsertpointList;
  std::vector<int> numbers;
  // SameText ignores case, so "City" and "CITY" both match, and entries sharing a name are all
  // collected. Without a match nothing is merged.
  for (TWPListItem* item = list.FirstItem(); item; item = item->Next)
    if (SameText(list.GetItemString(item), name))
      numbers.push_back(item->Number);
  // Each number gets a pass of its own, so three matching entries mean three merges and three
  // Changed calls.
  for (int number : numbers)
    FastMergeTextFor(0, static_cast<unsigned short>(number));
}

void TWPCustomRtfEdit::MergeTextForName(const AnsiString& name)
{
  int flat = 0, line = 0, par = 0, posInPar = 0;
  GetPosition(flat, line, par, posInPar);
  // One refresh covers all the passes made for this name, however many entries match.
  TOnExit done([this] { Refresh(); });
  FastMergeTextForName(name);
  SetPosition(0, 0, par, posInPar);
}

void TWPCustomRtfEdit::MergeCopyText(bool done)
{
  // The flag reads in reverse: false opens a level and true closes one. The calls false, false,
  // true give 1, 2, 1, and a surplus true stays at 0.
  int32_t& level = Engine()->MergeSkipLevel;
  level = done ? std::max(0, level - 1) : level + 1;
}

// ---------------------------------------------------------------------------------------------
// Building a text in bulk.

void TWPCustomRtfEdit::CursorToTextStart()
{
  // Paragraph, line and position are set together because the three describe one cursor; in an
  // empty text both pointers become null.
  TWPRTFTextInput& engine = *Engine();
  engine.CPPar = engine.FirstPar();
  engine.CPLine = engine.CPPar ? engine.CPPar->FirstLine : nullptr;
  engine.CPPosition = 0;
}

void TWPCustomRtfEdit::FastInputText(TParProps& props)
{
  TWPRTFTextInput& engine = *Engine();
  TParagraph* par = engine.CPPar;
  engine.FastInputText(par, props);
}

// The engine hands the paragraph it wrote to back through par. Making it the cursor paragraph lets
// the next call continue from there instead of from the old place.
void TWPCustomRtfEdit::FastAddText(TParProps& props)
{
  TWPRTFTextInput& engine = *Engine();
  TParagraph* par = engine.CPPar;
  engine.FastAddText(par, props);
  if (!par)
    return;
  engine.CPPar = par;
  engine.CPLine = par->FirstLine;
  engine.CPPosition = 0;
}

void TWPCustomRtfEdit::FastAddTable(int count, TParProps* cells)
{
  if (!cells || count <= 0)
    return;
  TWPRTFTextInput& engine = *Engine();
  TParagraph* par = engine.CPPar;
  engine.FastAddTable(par, count, cells);
  // An unchanged paragraph means the engine gave back no new place, so the cursor is left as it
  // was.
  if (!par || par == engine.CPPar)
    return;
  engine.CPPar = par;
  engine.CPLine = par->FirstLine;
  engine.CPPosition = 0;
}

void TWPCustomRtfEdit::FastResetAttr()
{
  TWPRTFTextInput& engine = *Engine();
  engine.ActAttr = TAttr();
  // Size is a byte, so a default of 300 becomes 255 and a negative one 0 instead of wrapping
  // round.
  engine.ActAttr.Size = static_cast<uint8_t>(std::clamp(DefaultFontSize, 0, 255));
  engine.ApplyFont(engine.DefaultFont);
}

// Gives the cursor paragraph default properties while its text lines and its place in the
// paragraph chain remain.
void TWPCustomRtfEdit::FastResetParagraph()
{
  TWPRTFTextInput& engine = *Engine();
  TParagraph* par = engine.CPPar;
  if (!par)
    return;
  // The owned object list and cell go with the values; identity and links stay.
  engine.FreeParagraphExtraData(par);
  // The extra data had to be released before this value overwrites the pointers to it. The fields
  // copied below keep the lines attached and the neighbours linked.
  TParagraph fresh;
  fresh.FirstLine = par->FirstLine;
  fresh.Next = par->Next;
  fresh.Prev = par->Prev;
  fresh.SerialID = par->SerialID;
  fresh.Index = par->Index;
  *par = fresh;
  // The mark is set after the assignment, which has just replaced Prop with its defaults.
  par->Prop.Include(paprMustReformat);
}

void TWPCustomRtfEdit::FastSetPageBreak(bool value)
{
  TWPRTFTextInput& engine = *Engine();
  if (TParagraph* par = engine.CPPar) {
    if (value)
      par->Prop.Include(paprNewPage);
    else
      par->Prop.Exclude(paprNewPage);
  }
  engine.Set_TopOffset(nullptr);
}

bool TWPCustomRtfEdit::FastMoveParagraph(TParagraph* target, bool after)
{
  return Engine()->MoveParagraph(target, after);
}

bool TWPCustomRtfEdit::FastDeleteParagraph()
{
  return Engine()->DeleteParagraph();
}

bool TWPCustomRtfEdit::FastDeleteLine()
{
  return Engine()->DeleteLine();
}

// Opens the next place for writing. In a table it moves into the following cell and empties it;
// elsewhere it asks the engine for a new paragraph. The cursor's new line is returned, or null
// without a paragraph.
TLine* TWPCustomRtfEdit::FastInputParagraph()
{
  TWPRTFTextInput& engine = *Engine();
  TParagraph* par = engine.CPPar;
  if (!par)
    return nullptr;
  // Both paragraphs must belong to a table: from a cell followed by ordinary text, or by nothing,
  // the other branch is taken.
  if (par->Prop.Contains(paprIsTable) && par->Next && par->Next->Prop.Contains(paprIsTable)) {
    par = par->Next;
    engine.CPPar = par;
    engine.CPLine = par->FirstLine;
    engine.CPPosition = 0;
    engine.DeleteTextAt(par, 0, engine.GetParLength(par));
  } else {
    engine.NewParagraph(par, 10);
  }
  par->Prop.Exclude(paprNewPage);
  par->Prop.Include(paprMustReformat);
  // The paragraph's end takes the current writing attribute, so it agrees with the text about to
  // be written.
  par->EndAttr = engine.ActAttr;
  engine.CPPar = par;
  engine.CPLine = par->FirstLine;
  engine.CPPosition = 0;
  return engine.CPLine;
}

// Splits the cursor paragraph at the cursor and moves to the start of the second half. Table
// paragraphs are refused, and every false result leaves the cursor fields untouched by this
// method.
bool TWPCustomRtfEdit::FastInsertParagraph()
{
  TWPRTFTextInput& engine = *Engine();
  TParagraph* par = engine.CPPar;
  if (!par || !engine.CPLine || par->Prop.Contains(paprIsTable))
    return false;
  bool split = false;
  {
    // Protection is lifted for the split alone and comes back at the end of the block, even when
    // the split throws.
    TRestoreOnExit<bool> off(engine.ProtectionOff, true);
    split = engine.BreakParagraphAt(par, engine.CPLine, engine.CPPosition);
  }
  if (!split || !par->Next)
    return false;
  TParagraph* created = par->Next;
  engine.CPPar = created;
  engine.CPLine = created->FirstLine;
  engine.CPPosition = 0;
  // The page break stays with the first half; a flag carried over to the second would start
  // another page in the middle of the former paragraph.
  created->Prop.Exclude(paprNewPage);
  created->Prop.Include(paprMustReformat);
  return true;
}

void TWPCustomRtfEdit::FastCopyProperties(TObject* source)
{
  TWPRTFTextInput& engine = *Engine();
  TWPRTFTextIo* text = nullptr;
  // A control, a storage or a bare text engine is accepted. A null source or another type leaves
  // text null, and then just the tabs at the end are recalculated.
  if (auto* control = dynamic_cast<TWPCustomRtfEdit*>(source))
    text = control->Memo();
  else if (auto* storage = dynamic_cast<TWPRtfStorage*>(source))
    text = storage->GetRtfText();
  else
    text = dynamic_cast<TWPRTFTextIo*>(source);
  // Copying from itself is skipped, since the styles and layout would be assigned onto themselves.
  if (text && text != &engine) {
    engine.NumberStyles().Assign(&text->NumberStyles());
    engine.Header().CopyLayoutData(text->Header());
    // The maps are built from the source now; the pointer itself is not kept, as the source may be
    // freed before the next append, and every append names its own source.
    engine.CreateMapTables(text);
    engine.FastAppendSource = nullptr;
  }
  engine.Header().ReCalculateTabs();
}

// Null passes this check, which is why the callers test for it separately afterwards.
void TWPCustomRtfEdit::CheckAppendSource(const TWPCustomRtfEdit* other) const
{
  if (other == this)
    throw EWPEngineModeError(WPLoadStr(meWrongUsageOfFastAppend));
}

// Using the control itself as source raises a plain Exception here, whereas the other append
// methods raise EWPEngineModeError with the same text; handlers that select by type have to know
// both.
void TWPCustomRtfEdit::FastAppendText(TWPCustomRtfEdit* other)
{
  if (other == this)
    throw Exception(WPLoadStr(meWrongUsageOfFastAppend));
  if (!other)
    return;
  TWPRTFTextInput& engine = *Engine();
  engine.FastAppendSource = other->Memo();
  // The source is cleared on every way out, so the engine does not keep a pointer to a control
  // that may be freed later.
  TOnExit clear([&engine] { engine.FastAppendSource = nullptr; });
  engine.FastAppendText(other->Memo()->FirstPar(), nullptr);
}

bool TWPCustomRtfEdit::FastAppendActiveLine(TWPCustomRtfEdit* other)
{
  CheckAppendSource(other);
  if (!other)
    return false;
  TWPRTFTextInput& engine = *Engine();
  TOnExit clear([&engine] { engine.FastAppendSource = nullptr; });
  return engine.FastAppendActiveLine(other->Memo());
}

void TWPCustomRtfEdit::FastAppendTextWithParID(TWPCustomRtfEdit* other, unsigned short id)
{
  CheckAppendSource(other);
  if (!other)
    return;
  TWPRTFTextInput& engine = *Engine();
  // The flag is false just for the first line appended to an empty text. A text with content
  // starts with true, and after one appended line it is true for all the rest.
  engine.AlwaysNewParOnAppend = !engine.Empty();
  engine.FastAppendSource = other->Memo();
  // Both engine settings are reset even when an append fails halfway, or the flag would carry over
  // into later appends.
  TOnExit clear([&engine] {
    engine.AlwaysNewParOnAppend = false;
    engine.FastAppendSource = nullptr;
  });
  for (TParagraph* par = other->Memo()->FirstPar(); par; par = par->Next) {
    if (par->ParID != id)
      continue;
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      engine.FastAppendText(par, line);
      engine.AlwaysNewParOnAppend = true;
    }
  }
}

void TWPCustomRtfEdit::FastAppendTextParID(int id, bool protect)
{
  // Nothing is appended here; both values stay in the engine until they are set again.
  TWPRTFTextInput& engine = *Engine();
  engine.AppendParID = id;
  engine.ProtectAppendedPars = protect;
}

bool TWPCustomRtfEdit::ReadChar(TAttr& attr, char& ch, TParagraph& par)
{
  return Engine()->ReadCharResult(attr, ch, &par) != 0;
}

void TWPCustomRtfEdit::WriteChar(TAttr& attr, char& ch, TParagraph& par)
{
  TParagraph* props = &par;
  Engine()->WriteChar(attr, ch, props);
}

// ---------------------------------------------------------------------------------------------
// Tables.

int TWPCustomRtfEdit::NewTable(const AnsiString& name, int gap, int left, int right)
{
  return Engine()->NewTable(name, AnsiString(), gap, left, right);
}

int TWPCustomRtfEdit::UseTable(TParagraph* par)
{
  // For a paragraph outside a table the result is 0 and the table list keeps its current entry.
  if (!WPIsCell(par))
    return 0;
  const int number = static_cast<int>(par->Cell->TableNr);
  Engine()->TableList.Move(number);
  return number;
}

void TWPCustomRtfEdit::MakeTable(int rows, int columns, int* widths, bool borders)
{
  TWPRTFTextInput& engine = *Engine();
  // The engine takes columns before rows, the reverse of this method's parameters. Changing is not
  // asked here, so callers must have done so.
  engine.Set_Table(columns, rows, widths, borders);
  engine.Reformat(true);
  ShowCursor();
  Repaint();
}

void TWPCustomRtfEdit::CreateTable(int rows, int columns, int* widths, bool borders)
{
  if (Changing())
    MakeTable(rows, columns, widths, borders);
}

void TWPCustomRtfEdit::CreateExtTable(int rows, int columns, int* widths, bool borders, int spacing, int /*unused*/,
                                      int color)
{
  // A refused change leaves before the paragraph's border and spacing are touched.
  if (!Changing())
    return;
  TWPRTFTextInput& engine = *Engine();
  if (TParagraph* par = engine.CPPar) {
    // In the 16-colour mode one byte holds two sides, one per nibble.
    const auto index = static_cast<uint8_t>(engine.Use256Colors ? color & 255 : (color & 15) * 17);
    // In 16-colour mode colour 5 becomes 5 * 17 = 85, which is 0x55, the index in both nibbles. In
    // 256-colour mode the low byte is used as it is.
    std::fill(std::begin(par->Border.Colors), std::end(par->Border.Colors), index);
    // The spacing byte holds points.
    par->Border.Spacing = static_cast<uint8_t>(std::clamp(MulDiv(spacing, 1, 20), 0, 255));
    // Here spacing keeps its incoming unit, unlike the border byte, where 100 becomes 5. The clamp
    // stops 40000 from turning negative in 16 bits.
    par->SpaceBefore = static_cast<int16_t>(std::clamp(spacing, -32768, 32767));
  }
  MakeTable(rows, columns, widths, borders);
}

void TWPCustomRtfEdit::GetCellNames(TStrings* list)
{
  Engine()->GetCellCommandNames(false, list);
}

void TWPCustomRtfEdit::GetCellCommands(TStrings* list)
{
  Engine()->GetCellCommandNames(true, list);
}

// ---------------------------------------------------------------------------------------------
// Drawing onto a foreign canvas.

int TWPCustomRtfEdit::Draw(TCanvas* canvas, int x, int y, int maxHeight, int fromLine, int toLine)
{
  // Draws the lines from fromLine up to but not including toLine, as far as maxHeight allows. The
  // result is -1 when drawing cannot start, 0 when the text's end was reached, and otherwise the
  // number of the line to continue with.
  TWPRTFTextInput& engine = *Engine();
  if (engine.ScreenResMode() != rm1440)
    throw EWPEngineModeError(WPLoadStr(meWrongScreenmode) + Name());
  // FDrawing refuses a nested call, for instance from a handler run while painting, which would
  // save the temporary drawing state as the one to restore.
  if (FDrawing || !canvas)
    return -1;

  TParagraph* par = engine.FirstPar();
  TLine* line = par ? par->FirstLine : nullptr;
  for (int n = 0; line && n < fromLine;)
    if (NextTextLine(par, line))
      ++n;
    else
      line = nullptr;
  // A fromLine past the end has run line down to null; a negative one skips the loop and is caught
  // by the second test.
  if (!line || fromLine < 0)
    return -1;

  TCanvas* savedCanvas = engine.Canvas();
  const WPPaintMode savedMode = engine.PaintMode;
  const int savedZoom = engine.Zoom;
  const int savedTwips = engine.TwipsPer1440;
  const int savedTop = engine.TopOffset;
  const bool savedClip = engine.ClipActive;
  const int savedMapMode = canvas->MapMode();
  const TPoint savedViewportOrg = canvas->ViewportOrg();
  const TSize savedViewportExt = canvas->ViewportExt();
  const TPoint savedWindowOrg = canvas->WindowOrg();
  const TSize savedWindowExt = canvas->WindowExt();
  FDrawing = true;
  // The guard is created before the first change to the engine's canvas or mode, so a failure in
  // the setup or while painting also puts everything back.
  TOnExit restore([&] {
    FDrawing = false;
    engine.PaintMode = WPPaintModeWait;
    engine.Zoom = savedZoom;
    engine.TwipsPer1440 = savedTwips;
    engine.TopOffset = savedTop;
    // The mapping mode comes first because setting it can reset the extents. The window extent
    // precedes the viewport extent, as the isotropic mode requires.
    canvas->SetMapMode(savedMapMode);
    canvas->SetWindowExt(savedWindowExt.cx, savedWindowExt.cy);
    canvas->SetViewportExt(savedViewportExt.cx, savedViewportExt.cy);
    canvas->SetWindowOrg(savedWindowOrg.X, savedWindowOrg.Y);
    canvas->SetViewportOrg(savedViewportOrg.X, savedViewportOrg.Y);
    engine.ClipActive = savedClip;
    engine.SetCanvas(savedCanvas);
    // The saved mode returns after the canvas is back, so the engine does not leave its waiting
    // state with the foreign canvas still attached.
    engine.PaintMode = savedMode;
    canvas->SetTextAlign(0);
  });
  // The canvas is exchanged while the engine waits, so that it is not set up as a screen.
  engine.PaintMode = WPPaintModeWait;
  engine.SetCanvas(canvas);
  engine.PaintMode = WPPaintModeDraw;
  engine.Zoom = 100;
  engine.TwipsPer1440 = 1440;
  engine.ClipActive = false;
  // The origin is set after this call so that it applies to the viewport prepared here. At 96 dots
  // per inch an x of 720 gives 48 pixels.
  engine.SetCompatibleViewport(canvas);
  // The origin (twips) in device pixels.
  canvas->SetViewportOrg(MulDiv(x, canvas->GetDeviceCaps(LOGPIXELSX), 1440),
                         MulDiv(y, canvas->GetDeviceCaps(LOGPIXELSY), 1440));

  const int startOffset = line->Top;
  // Taking the first line's own top as offset makes it start at 0: with Top at 5000, a line at
  // 5300 is drawn at 300.
  engine.TopOffset = startOffset;
  TParagraph* firstPar = par;
  // The cells right of the first drawn cell of a row are drawn beside it, each from its own top.
  bool inFirstRow = WPIsCell(firstPar) && WPRightCell(firstPar) != nullptr;
  int counter = fromLine;
  bool ended = false;
  while (true) {
    const int top = line->Top - engine.TopOffset;
    // The test precedes painting, so no line is cut: with maxHeight 1000, a line at 900 of height
    // 150 would end at 1050 and is left for the next call. A maxHeight of 0 or less sets no limit.
    if (maxHeight > 0 && top + line->Height > maxHeight)
      break;
    engine.Paint_line(par, line);
    PrintEngine()->CurrentY = y + top + line->Height;
    ++counter;
    // A toLine of 0 means no limit.
    if (toLine != 0 && counter >= toLine)
      break;
    TParagraph* before = par;
    if (!NextTextLine(par, line)) {
      ended = true;
      break;
    }
    // Moving to the right neighbour in the first row resets the offset to that cell's top, so it
    // also starts at 0. Leaving the row returns to the common offset, and later rows keep it.
    if (par != before && inFirstRow) {
      if (WPIsCell(par) && WPRightCell(before) == par) {
        engine.TopOffset = par->FirstLine->Top;
      } else {
        inFirstRow = false;
        engine.TopOffset = startOffset;
      }
    }
  }
  // This runs within the guard's scope, so the objects go to the given canvas with the same zoom
  // and origin as the lines.
  engine.PaintObjStack(false);
  return ended ? 0 : counter;
}

int TWPCustomRtfEdit::DrawHeight()
{
  return Engine()->VisibleHeightLayout;
}

// Measures the x position at the end of each line and keeps the largest, walking the whole text on
// each call; an empty text gives 0.
int TWPCustomRtfEdit::DrawWidth()
{
  TWPRTFTextInput& engine = *Engine();
  int widest = 0;
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      widest = std::max(widest, engine.GetXFromCP_Log(par, line, line->Length));
  return widest;
}

void TWPCustomRtfEdit::SetCompatibleViewport(TCanvas* canvas)
{
  Engine()->SetCompatibleViewport(canvas);
}

void TWPCustomRtfEdit::SetNormalViewport(TCanvas* canvas)
{
  Engine()->SetNormalViewPort(canvas);
}

int TWPCustomRtfEdit::GetCompatibleFontSize(int points) const
{
  // An engine without a resolution uses the global one, which also avoids dividing by zero.
  const int ppi = Engine()->ScreenPixelsPerInch > 0 ? Engine()->ScreenPixelsPerInch : EngineScreenPixelsPerInch;
  // A negative height asks for the character height without internal leading. Ten points at 96
  // pixels per inch give 14400 / 96, so -150; fractions are cut off.
  return -(points * 1440 / ppi);
}

void TWPCustomRtfEdit::SetCompatibleFontSize(TCanvas* canvas, int points)
{
  if (!canvas)
    return;
  const int height = GetCompatibleFontSize(points);
  // Comparing first spares the canvas a font change when the height is already right.
  if (canvas->Font().Height() != height)
    canvas->Font().SetHeight(height);
}

// ---------------------------------------------------------------------------------------------
// Printing.

void TWPCustomRtfEdit::PreparePrintEngine()
{
  // Both print methods call this first, so the printer engine works with this control's text and
  // its present header and footer settings.
  TWPPrinterEngine& printer = *PrintEngine();
  printer.PrintHeader = PrintHeader;
  printer.PrintFooter = PrintFooter;
  printer.Text = Engine();
  printer.ControlName = Name();
}

void TWPCustomRtfEdit::PrintPages(int from, int to)
{
  TWPRTFTextInput& engine = *Engine();
  const bool plain = engine.MemoryFormat() == fmPlainText;
  if (plain)
    engine.ClearFontCache();
  PreparePrintEngine();
  // A plain text is laid out for the screen again also when the job fails.
  TOnExit relayout([this, plain] {
    if (plain)
      ReformatAll();
  });
  // Pages count from 1, so zero or a negative start means the first page; `to` is passed on
  // unchanged.
  if (from <= 0)
    from = 1;
  if (engine.ScreenResMode() == rm1440)
    PrintEngine()->PrintPagesSpecial(from, to);
  else
    PrintEngine()->PrintPagesNormal(from, to);
}

bool TWPCustomRtfEdit::PrintPageOnCanvas(TCanvas* canvas, const TRect& rect, int page, TWPPrintPageModes modes,
                                         int zoom)
{
  PreparePrintEngine();
  TWPPrinterEngine& printer = *PrintEngine();
  // The mapping mode is read before printing so that it can be compared and put back afterwards; a
  // null canvas skips both steps.
  const int mapMode = canvas ? canvas->MapMode() : 0;
  const bool result = printer.PrintPageOnCanvas(canvas, rect, page, modes, zoom);
  // The measurements are copied to the control, where callers can read them after the page is
  // drawn.
  PageOnCanvasZoom = printer.PageOnCanvasZoom;
  PageOnCanvasTextWidth = printer.PageOnCanvasTextWidth;
  PageOnCanvasTextHeight = printer.PageOnCanvasTextHeight;
  if (canvas && canvas->MapMode() != mapMode)
    canvas->SetMapMode(mapMode);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Fonts and styles.

int TWPCustomRtfEdit::GetFontNr(const AnsiString& name)
{
  return Engine()->Header().AddFontNameCharset(name, -1);
}

AnsiString TWPCustomRtfEdit::GetFontName(int nr)
{
  // Numbers outside the font table give an empty name instead of reading beyond the table.
  if (nr < 0 || nr >= WPFontTableSize)
    return AnsiString();
  return Engine()->Header().Font(nr).Name;
}

int TWPCustomRtfEdit::GetStyleNrForName(const AnsiString& name)
{
  return Engine()->GetStyleNrForName(name);
}

AnsiString TWPCustomRtfEdit::GetStyleNameForNr(int nr)
{
  return Engine()->GetStyleNameForNr(nr);
}

// Carries the writing attribute over into the control's own font object and returns that object,
// not a copy. ApplyFont goes the opposite way.
TFont* TWPCustomRtfEdit::UpdateFontValues()
{
  TWPRTFTextInput& engine = *Engine();
  TFont* font = Font();
  const TAttr& attr = engine.ActAttr;
  // In 16-colour mode the text colour is the low nibble, so 0x35 gives 5. Index 0 is shown in the
  // system's window text colour instead of a table entry.
  const int color = engine.Use256Colors ? attr.Color : attr.Color & 15;
  font->SetColor(color == 0 ? wpClWindowText : engine.GetColorTable(color));
  // The value 255 stands for no font. In that case, or with an empty table slot, the font keeps
  // its present name.
  if (attr.Font != 255 && attr.Font < WPFontTableSize && !engine.Header().Font(attr.Font).Name.empty())
    font->SetName(engine.Header().Font(attr.Font).Name);
  if (attr.Size > 0)
    font->SetSize(attr.Size);
  TFontStyles styles = 0;
  for (const auto& [fontStyle, textStyle] : SharedStyles)
    if (attr.Style.Contains(textStyle))
      styles |= fontStyle;
  font->SetStyle(styles);
  return font;
}

// Works on a copy of the writing attribute and collects in `what` which parts differ, then hands
// both to the engine in one step.
void TWPCustomRtfEdit::ApplyFont(TFont* font)
{
  if (!font)
    return;
  TWPRTFTextInput& engine = *Engine();
  TAttr attr = engine.ActAttr;
  TAttrWhat what{awFontStyleReplaceNormal};
  const AnsiString& name = font->Name();
  if (!name.empty() && name != " ") {
    // The index is forced into the table's range, so a negative result of the lookup becomes 0 and
    // the byte stored below is a usable entry.
    const int index = std::clamp(engine.Header().AddFontNameCharset(name, font->Charset()), 0, WPFontTableSize - 1);
    if (index != attr.Font)
      what.Include(awFontNr);
    attr.Font = static_cast<uint8_t>(index);
  }
  const int size = font->Size();
  if (size >= 1) {
    const auto points = static_cast<uint8_t>(std::min(size, 255));
    if (points != attr.Size)
      what.Include(awFontSize);
    attr.Size = points;
  }
  // The four shared styles are set or cleared to match the font; other styles in the attribute are
  // left alone.
  for (const auto& [fontStyle, textStyle] : SharedStyles) {
    if (font->Style() & fontStyle)
      attr.Style.Include(textStyle);
    else
      attr.Style.Exclude(textStyle);
  }
  int index = 0;
  // When no matching colour is found the attribute keeps its colour and awFontColor stays out of
  // `what`.
  if (engine.Header().FindMatchingColor(font->Color(), engine.Use256Colors, false, index) && index >= 0) {
    // In 16-colour mode the high nibble is preserved: 0x35 with index 2 becomes 0x32.
    const auto color = static_cast<uint8_t>(engine.Use256Colors ? std::min(index, 255)
                                                                : (attr.Color & 0xF0) | (index & 15));
    if (color != attr.Color)
      what.Include(awFontColor);
    attr.Color = color;
  }
  engine.SetActAttr(attr, what);
}

// ---------------------------------------------------------------------------------------------
// Tabs.

bool TWPCustomRtfEdit::SetTabPos(int pos, TTabKind kind, bool forAll)
{
  TWPRTFTextInput& engine = *Engine();
  TTextHeader& header = engine.Header();
  (void)Changing();
  // Changed is reported on every way out, including those that return false.
  TOnExit changed([this] { Changed(); });
  unsigned short words[4];
  // For tkAll the position is ignored and the header supplies the bits for the whole set of tabs.
  if (kind == tkAll) {
    header.AllTabs();
    TabWords(header.TabBitsScratch, words);
    engine.Set_ParTabs(words, true);
    UpdateGUI(2);
    return true;
  }
  const int width = engine.ScreenResMode() == rm1440
                        ? engine.VisibleWidthLayout
                        : header.PageWidth() - header.LeftMargin() - header.RightMargin();
  // The stop must lie strictly inside the text width: 0 is refused, and so is a position equal to
  // the width.
  if (pos <= 0 || pos >= width)
    return false;
  header.AddTab(pos, kind);
  // The header leaves its result in TabBitsScratch; zero means there is no stop to hand on, so the
  // paragraphs are not touched.
  if (header.TabBitsScratch == 0)
    return false;
  // The new stop is added to the paragraphs; `forAll` does not take it away again.
  (void)forAll;
  TabWords(header.TabBitsScratch, words);
  engine.Set_ParTabs(words, false);
  UpdateGUI(2);
  return true;
}

}  // namespace ampwise
