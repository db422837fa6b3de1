// TWPCustomRichText: find and replace through the shared dialogs and by program, the word walk of
// a spell checker, and hyperlinks.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/core/Hooks.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/gui/Application.h"
#include "richtext/editor/WPRich.h"

namespace ampwise {

// Searches, replaces, spell-walks and relinks the text of one editor, with a find and a replace
// dialog that the editors of the process share. Dialog events and program calls set up a finder
// bound to the engine, and SelectFound shows its hit as the selection. Edits made through the
// finder or through paragraph positions first park the cursor, then lay the text out and call
// Changed. A hyperlink is a run of visible characters with afsHyperLink followed by a hidden run,
// the stamp, which holds its target. Link commands find the run's start with LinkStart, measure it
// and rewrite it within its paragraph.
TWPFindDialog* FFindDialog = nullptr;
TWPReplaceDialog* FReplaceDialog = nullptr;

// Whoever destroys the dialog, the shared pointer is cleared here, so the next FindDialog builds a
// new one instead of using a dead object. The comparison keeps another instance's destruction from
// clearing it.
TWPFindDialog::~TWPFindDialog()
{
  if (FFindDialog == this)
    FFindDialog = nullptr;
}

TWPReplaceDialog::~TWPReplaceDialog()
{
  if (FReplaceDialog == this)
    FReplaceDialog = nullptr;
}

namespace {

// Link text must be visible: a hidden character counts as part of a stamp even when it also
// carries afsHyperLink.
bool IsVisibleLink(const TAttr& attr) { return attr.Style.Contains(afsHyperLink) && !attr.Style.Contains(afsHidden); }
bool IsHidden(const TAttr& attr) { return attr.Style.Contains(afsHidden); }

// A paragraph's characters and attributes in one row (lines joined); a paragraph without
// attributes gives none.
struct TParRow {
  // Chars and Attrs run in parallel, so one index, the paragraph position, addresses a character
  // and its attribute across line breaks.
  std::string Chars;
  std::vector<TAttr> Attrs;
  int Length() const { return static_cast<int>(Chars.size()); }
};

TParRow ReadParRow(const TParagraph* par)
{
  TParRow row;
  for (const TLine* line = par->FirstLine; line; line = line->Next) {
    // One line without attributes empties the whole row, so callers that test a position against
    // Length() refuse the paragraph rather than read missing attributes.
    if (!line->Attrs)
      return {};
    row.Chars.append(line->Chars, line->Length);
    row.Attrs.insert(row.Attrs.end(), line->Attrs, line->Attrs + line->Length);
  }
  return row;
}

// The characters that end an address: codes 0 to 32 and ( ) , ; ? [ ] { }.
bool EndsAddress(char c)
{
  const auto u = static_cast<unsigned char>(c);
  // The unsigned comparison keeps characters above 127 out of the range up to 32. It also catches
  // code 0 first, which strchr would otherwise find as the end of its list.
  return u <= 32 || std::strchr("(),;?[]{}", c) != nullptr;
}

// The position in its paragraph of position `pos` of `line`.
int ParPosition(const TParagraph* par, const TLine* line, int pos)
{
  int before = 0;
  for (const TLine* l = par->FirstLine; l && l != line; l = l->Next)
    before += l->Length;
  return before + pos;
}

}  // namespace

namespace {

// A link from its first visible character: its paragraph's row, where its text ends and its stamp
// ends (paragraph positions), and the flat position of the paragraph's start.
struct TLinkExtent {
  TParRow Row;
  int VisibleEnd = 0;
  int HiddenEnd = 0;
  int ParStart = 0;
};

// Both ends are exclusive. With the text "Home" at 5 to 8 and the stamp "a.htm" at 9 to 13,
// VisibleEnd is 9 and HiddenEnd is 14; without a stamp the two are equal. The start must come from
// LinkStart, which ensures at least one visible link character.
TLinkExtent MeasureLink(TWPRTFTextInput& engine, TParagraph* par, int start)
{
  TLinkExtent link;
  link.Row = ReadParRow(par);
  const TParRow& row = link.Row;
  link.VisibleEnd = start;
  while (link.VisibleEnd < row.Length() && IsVisibleLink(row.Attrs[link.VisibleEnd]))
    ++link.VisibleEnd;
  link.HiddenEnd = link.VisibleEnd;
  while (link.HiddenEnd < row.Length() && IsHidden(row.Attrs[link.HiddenEnd]))
    ++link.HiddenEnd;
  int lineNr = 0, parNr = 0, posInPar = 0;
  // Asking for position 0 of the first line yields the flat position of the paragraph's start;
  // adding a paragraph position to it gives a place for the cursor.
  engine.InternGetPosition(link.ParStart, lineNr, parNr, posInPar, par, par->FirstLine, 0);
  return link;
}

// Whether the character at a place carries afsHyperLink (text or stamp).
bool IsLinkAt(const TParagraph* par, int pos)
{
  for (const TLine* line = par ? par->FirstLine : nullptr; line; line = line->Next) {
    // A position equal to a line's length belongs to the next line, at 0. Past the last line it is
    // the paragraph's end, which is no link.
    if (pos < line->Length)
      return line->Attrs && line->Attrs[pos].Style.Contains(afsHyperLink);
    pos -= line->Length;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The shared dialogs

void TWPCustomRichText::PointFindDialogsHere()
{
  if (FFindDialog) {
    FFindDialog->Editor = this;
    FFindDialog->OnFind = [this](TObject* sender) { OnFind(sender); };
    FFindDialog->OnClose = [this](TObject* sender) { OnFindClose(sender); };
  }
  if (FReplaceDialog) {
    FReplaceDialog->Editor = this;
    FReplaceDialog->OnFind = [this](TObject* sender) { OnFind(sender); };
    FReplaceDialog->OnReplace = [this](TObject* sender) { OnReplace(sender); };
    FReplaceDialog->OnClose = [this](TObject* sender) { OnFindClose(sender); };
  }
}

void TWPCustomRichText::ForgetFindDialogs()
{
  // Another editor may have taken the dialog over in the meantime; its handlers must stay.
  if (FFindDialog && FFindDialog->Editor == this) {
    FFindDialog->Editor = nullptr;
    FFindDialog->OnFind = nullptr;
    FFindDialog->OnClose = nullptr;
  }
  if (FReplaceDialog && FReplaceDialog->Editor == this) {
    FReplaceDialog->Editor = nullptr;
    FReplaceDialog->OnFind = nullptr;
    FReplaceDialog->OnReplace = nullptr;
    FReplaceDialog->OnClose = nullptr;
  }
}

void TWPCustomRichText::FindDialog()
{
  // The two dialogs are not used side by side: opening one closes the other.
  if (FReplaceDialog)
    FReplaceDialog->CloseDialog();
  if (!FFindDialog) {
    FFindDialog = new TWPFindDialog(Application);
    // The options are set only at creation, so the choices made in the dialog survive until it is
    // destroyed.
    FFindDialog->Options = {frDown};
  }
  PointFindDialogsHere();
  FFindDialog->Execute();
}

void TWPCustomRichText::ReplaceDialog()
{
  if (FFindDialog)
    FFindDialog->CloseDialog();
  if (!FReplaceDialog) {
    FReplaceDialog = new TWPReplaceDialog(Application);
    FReplaceDialog->Options = {};
  }
  PointFindDialogsHere();
  FReplaceDialog->Execute();
}

TWPTextFinder* TWPCustomRichText::BoundFinder()
{
  // The finder keeps the engine it was bound to, so it is bound anew when Memo() has become
  // another one. Gives null when there is no finder.
  if (FFinder && FFinder->Engine() != Memo())
    FFinder->Bind(Memo());
  return FFinder;
}

void TWPCustomRichText::SelectFound(int pos, int length, bool cursorAtStart)
{
  TWPRTFTextInput& e = *Memo();
  e.SetSelPosLen(pos, length);
  // After a search backwards the cursor goes to the front of the hit, so that ShowCursor brings
  // that end into view. A selection without a start place leaves the cursor alone.
  if (cursorAtStart && e.BlockStartPar && e.BlockStartLine) {
    e.CPPar = e.BlockStartPar;
    e.CPLine = e.BlockStartLine;
    e.CPPosition = e.BlockStartPos;
  }
  e.ShowCursor();
  Repaint();
}

// Starts beyond the selection in the search direction, so that the hit just selected is not found
// again. With 4 characters selected at 10, a search down begins at 14 and one up at 10.
int TWPCustomRichText::SearchStart(bool backwards)
{
  TWPRTFTextInput& e = *Memo();
  int start = 0, length = 0;
  if (e.GetSelPosLen(start, length))
    return backwards ? start : start + length;
  return e.GetCpPosition();
}

void TWPCustomRichText::ShowTextNotFound(TObject* dialog)
{
  TMessageBoxRequest request;
  request.Text = WPLoadStr(meTextNotFound);
  request.CaptionAsGiven = true;  // no caption at all
  request.Owner = dynamic_cast<TComponent*>(dialog);
  request.Type = TMsgDlgType::mtCustom;
  request.Buttons = mbOK;
  MessageBox(request);
  IgnoreAllMouseEvents();
}

void TWPCustomRichText::OnFind(TObject* sender)
{
  auto* dialog = dynamic_cast<TFindDialog*>(sender);
  TWPTextFinder* finder = BoundFinder();
  if (!dialog || !finder)
    return;
  const TFindOptions options = dialog->Options;
  // The text and the direction are kept whether or not there is a hit, for FindNext to repeat.
  LastFindText = dialog->FindText;
  finder->WildCard = '*';
  finder->WholeWord = options.Contains(frWholeWord);
  finder->FilterTests = 0;
  // Whole-word and match mode stay set in the finder; Find and FindNext do not set them and so
  // search with the values last put there.
  finder->MatchMode = options.Contains(frMatchCase) ? wpmtMatchCase : wpmtNormal;
  // The replace dialog shows no direction: it searches down.
  const bool down = options.Contains(frDown) || dialog->IsReplaceDialog();
  finder->MoveTo(SearchStart(!down));
  LastFindBackward = !down;
  const bool hit = down ? finder->Next(LastFindText) : finder->Prev(LastFindText);
  if (hit)
    SelectFound(finder->GetFoundPos(), finder->GetFoundLen(), !down);
  else
    ShowTextNotFound(dialog);
}

void TWPCustomRichText::ShowMessage(const AnsiString& text)
{
  MessageBox(text, AnsiString(), TMsgDlgType::mtCustom, mbOK);
}

void TWPCustomRichText::OnFindClose(TObject* sender)
{
  (void)sender;
  IgnoreAllMouseEvents();
}

namespace {

// While the model is edited behind the engine's back (the finder replaces through paragraph
// positions), the cursor and the selection must not point into lines that may go: the cursor is
// parked at the text's start and the selection dropped; afterwards the text is laid out again and
// the cursor put at a flat position (clamped to the text).
class TParkedCursor {
public:
  // The flat position is read in the initializer, before the body moves the cursor to the start;
  // it is what the destructor returns to unless MoveCursorTo gives another.
  explicit TParkedCursor(TWPCustomRichText& editor) : FEditor(editor), FCursor(editor.Memo()->GetCpPosition())
  {
    TWPRTFTextInput& e = *editor.Memo();
    e.Mark_Selection(nullptr, nullptr, 0, false, false);
    e.BlockStartPar = e.BlockEndPar = nullptr;
    e.BlockStartLine = e.BlockEndLine = nullptr;
    e.BlockStartPos = e.BlockEndPos = 0;
    e.CPPar = e.FirstPar();
    e.CPLine = e.CPPar ? e.CPPar->FirstLine : nullptr;
    e.CPPosition = 0;
  }
  ~TParkedCursor()
  {
    TWPRTFTextInput& e = *FEditor.Memo();
    // The layout has to come first: a flat position can be turned into a line and a position only
    // once the lines are made anew.
    e.ReformatText(false);
    e.SetCPPosition(std::max(FCursor, 0));
    e.Repaint();
  }
  TParkedCursor(const TParkedCursor&) = delete;
  TParkedCursor& operator=(const TParkedCursor&) = delete;

  // Takes effect only when the scope ends, and counts in the text as it is after the edit.
  void MoveCursorTo(int flat) { FCursor = flat; }

private:
  TWPCustomRichText& FEditor;
  int FCursor;
};

}  // namespace

// Handles both buttons of the replace dialog. A single replacement may search first: without a
// selected hit it finds and selects the next one and then replaces it in the same call.
void TWPCustomRichText::OnReplace(TObject* sender)
{
  auto* dialog = dynamic_cast<TReplaceDialog*>(sender);
  TWPTextFinder* finder = BoundFinder();
  if (!dialog || !finder)
    return;
  TWPRTFTextInput& e = *Memo();
  const TFindOptions options = dialog->Options;
  const AnsiString findText = dialog->FindText;
  const AnsiString replaceText = dialog->ReplaceText;
  LastFindText = findText;
  finder->WildCard = '*';
  finder->WholeWord = options.Contains(frWholeWord);
  finder->FilterTests = 0;
  finder->MatchMode = options.Contains(frMatchCase) ? wpmtMatchCase : wpmtNormal;

  if (options.Contains(frReplaceAll)) {
    // Over the whole text: a user who asks for all means all, wherever the cursor stands.
    if (findText.empty() || !Changing())
      return;
    {
      // The inner scope ends before HideSelection and Changed, so these already meet the laid-out
      // text with the cursor put back.
      TParkedCursor parked(*this);
      finder->ToStart();
      finder->ReplaceAll(findText, replaceText);
    }
    HideSelection();
    Changed();
    return;
  }

  // The selection is replaced only when it is the finder's last hit; otherwise the next hit from
  // the cursor (after the last replacement while the cursor stays where it left it) is selected.
  int selStart = 0, selLength = 0;
  const bool selected = e.GetSelPosLen(selStart, selLength);
  // Position and length must both agree with the finder's hit, so text the user selected by hand
  // is not overwritten.
  const bool selectionIsHit =
      selected && finder->Found() && finder->GetFoundPos() == selStart && finder->GetFoundLen() == selLength;
  if (!selectionIsHit) {
    const int cursor = e.GetCpPosition();
    // Without frDown the cursor is left at the front of the replacement, and a search from there
    // could hit the inserted text. Replacing "a" by "aa" at 10 leaves the cursor at 10 but
    // continues at 12. A cursor moved elsewhere wins.
    finder->MoveTo(cursor == FReplaceCursor ? FReplaceContinue : cursor);
    if (!finder->Next(findText)) {
      ShowTextNotFound(dialog);
      return;
    }
    SelectFound(finder->GetFoundPos(), finder->GetFoundLen(), false);
  }
  if (!Changing())
    return;
  const int start = finder->GetFoundPos();
  // The length is measured up to the first zero character of the replacement.
  const int length = static_cast<int>(std::string_view(replaceText.c_str()).size());
  {
    TParkedCursor parked(*this);
    finder->SetFoundText(replaceText);
    parked.MoveCursorTo(start + length);
  }
  const bool down = options.Contains(frDown);
  // Selected only after the parked scope has ended, since its destructor lays out the text and
  // sets the cursor, which would undo the selection's cursor place.
  SelectFound(start, length, !down);
  FReplaceContinue = start + length;
  FReplaceCursor = e.GetCpPosition();
  finder->MoveTo(FReplaceContinue);
  Changed();
}

// Searches the whole text from one end, wherever the cursor stands: the first occurrence, or the
// last one when backwards. FindNext can then go on from the selected hit.
bool TWPCustomRichText::Find(const AnsiString& text, bool backwards)
{
  if (!FFinder)
    return false;
  LastFindText = text;
  LastFindBackward = backwards;
  TWPTextFinder* finder = GetFinder();
  finder->WildCard = '*';
  bool hit;
  if (backwards) {
    finder->ToEnd();
    hit = finder->Prev(text);
  } else {
    finder->ToStart();
    hit = finder->Next(text);
  }
  if (hit) {
    SelectFound(finder->GetFoundPos(), finder->GetFoundLen(), backwards);
    Memo()->CheckCursor();
  }
  return hit;
}

// Repeats the last search in its own direction from the selection or the cursor. Gives false
// without a message when there is no hit or no earlier search text.
bool TWPCustomRichText::FindNext()
{
  TWPTextFinder* finder = BoundFinder();
  if (!finder || LastFindText.empty())
    return false;
  finder->WildCard = '*';
  finder->MoveTo(SearchStart(LastFindBackward));
  const bool hit = LastFindBackward ? finder->Prev(LastFindText) : finder->Next(LastFindText);
  if (hit) {
    SelectFound(finder->GetFoundPos(), finder->GetFoundLen(), LastFindBackward);
    Memo()->CheckCursor();
  }
  return hit;
}

// ---------------------------------------------------------------------------------------------
// Spell check

void TWPCustomRichText::StartSpellCheck(TWPStartSpellcheckMode mode)
{
  // Both marks are taken off, from the characters and from the paragraph ends, before the handler
  // hears of the stop.
  if (mode == wpStopSpellAsYouGo) {
    TWPRTFTextInput& e = *Memo();
    for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
      for (TLine* line = par->FirstLine; line; line = line->Next)
        if (line->Attrs)
          for (int i = 0; i < line->Length; ++i)
            line->Attrs[i].Style.Exclude(afsMisSpelled).Exclude(afsWasChecked);
      par->EndAttr.Style.Exclude(afsMisSpelled).Exclude(afsWasChecked);
    }
    e.Repaint();
  }
  // The component's own event takes precedence; the global hook runs only when no event is
  // assigned.
  if (OnStartSpellCheck)
    OnStartSpellCheck(this, mode);
  else if (WPONStartSpellcheck)
    WPONStartSpellcheck(this, mode);
  // The reformat comes after the handler, so it already works with whatever the handler has set
  // up.
  if (mode == wpStartSpellAsYouGo)
    ReformatAll();
}

void TWPCustomRichText::Spell_FromStart()
{
  FSpellFinder->Bind(Memo());
  FSpellFinder->ToStart();
  SpellContinueFromCursor = false;
}

// Only sets the flag; the cursor is read when Spell_GetNextWord runs, so it may still move until
// then.
void TWPCustomRichText::Spell_FromCursorPos() { SpellContinueFromCursor = true; }

// Steps the spell finder to the next non-empty word and returns it, or an empty string at the end
// of the text. The finder's settings are made on each call. A set flag makes the walk start at the
// cursor once; after that it goes on from the finder's own place.
AnsiString TWPCustomRichText::Spell_GetNextWord()
{
  TWPTextFinder& finder = *FSpellFinder;
  if (finder.Engine() != Memo())
    finder.Bind(Memo());
  finder.WildCard = '*';
  finder.WordTerminator = ' ';
  finder.WordMode = true;
  finder.SkipCodes = true;
  if (SpellContinueFromCursor)
    finder.MoveTo(Memo()->GetCpPosition());
  AnsiString word;
  while (finder.Next("*")) {
    word = finder.GetFoundText();
    if (!word.empty())
      break;
  }
  SpellContinueFromCursor = false;
  return word;
}

void TWPCustomRichText::Spell_SelectWord()
{
  const TWPTextFinder& finder = *FSpellFinder;
  if (finder.GetFoundLen() > 0)
    SelectFound(finder.GetFoundPos(), finder.GetFoundLen(), false);
  // The next word is then looked for from the cursor, so the user may correct the selected word or
  // move on before the walk resumes.
  SpellContinueFromCursor = true;
}

void TWPCustomRichText::Spell_SelectWordXY(int& x, int& y)
{
  Spell_SelectWord();
  int cx = 0, cy = 0, h = 0;
  // Measured at the cursor after the selection; adding the line height gives a point below the
  // word, in screen coordinates, where a window would not cover it.
  GetXYFromPosition(cx, cy, h, Memo()->GetCpPosition(), 0, 0, 0);
  const TPoint screen = ClientToScreen(TPoint{cx, cy + h});
  x = screen.X;
  y = screen.Y;
}

// Gives the screen height of the lower edge at the selection's end, or 0 without a selection.
int TWPCustomRichText::Spell_TopPosition()
{
  TWPRTFTextInput& e = *Memo();
  int start = 0, length = 0;
  if (!e.GetSelPosLen(start, length))
    return 0;
  int x = 0, y = 0, h = 0;
  GetXYFromPosition(x, y, h, start + length, 0, 0, 0);
  return ClientToScreen(TPoint{x, y + h}).Y;
}

void TWPCustomRichText::Spell_ReplaceWord(const AnsiString& word)
{
  // Replaces only a word the finder itself stands on: after Spell_FromCursorPos or
  // Spell_SelectWord the flag is set, and the call does nothing until Spell_GetNextWord has
  // fetched a word again.
  if (SpellContinueFromCursor || !FSpellFinder->Found() || !Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  {
    // Protected and hidden text may be changed during the replacement. The guards are destroyed in
    // reverse order, so the parked cursor lays out the text before both settings return to their
    // former values.
    TRestoreOnExit<bool> protection(e.ProtectionOff, true);
    TRestoreOnExit<bool> hidden(e.EditHiddenText, true);
    TParkedCursor parked(*this);
    const int start = FSpellFinder->GetFoundPos();
    FSpellFinder->SetFoundText(word);
    parked.MoveCursorTo(start + FSpellFinder->GetFoundLen());
  }
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Hyperlinks from typed addresses

namespace {

// Marks the typed addresses of the line (every line of the paragraph when `only` is nil); true
// when a character changed.
bool MarkTypedAddresses(TParagraph* par, TLine* only)
{
  static constexpr std::string_view Patterns[] = {"http://", "www.", "mailto:", "@"};
  bool changed = false;
  for (TLine* line = only ? only : par->FirstLine; line; line = only ? nullptr : line->Next) {
    if (!line->Attrs)
      continue;
    const std::string_view chars(line->Chars, line->Length);
    for (std::string_view pattern : Patterns) {
      size_t at = chars.find(pattern);
      while (at != std::string_view::npos) {
        size_t start = at;
        // Only "@" stands in the middle of an address, so only there is the start moved back; the
        // other patterns begin one.
        if (pattern == "@")
          while (start > 0 && !EndsAddress(chars[start - 1]))
            --start;
        size_t end = at + pattern.size();
        bool dot = false;
        while (end < chars.size() && !EndsAddress(chars[end])) {
          dot = dot || chars[end] == '.';
          ++end;
        }
        if (!dot) {
          at = chars.find(pattern, at + 1);
          continue;
        }
        for (size_t i = start; i < end; ++i) {
          WrtStyle& style = line->Attrs[i].Style;
          if (!style.Contains(afsHidden) && !style.Contains(afsHyperLink)) {
            style.Include(afsHyperLink);
            changed = true;
          }
        }
        at = chars.find(pattern, end);
      }
    }
  }
  return changed;
}

}  // namespace

// The whole text is marked first and painted once.
void TWPCustomRichText::CreateHyperlinkFromURL()
{
  bool changed = false;
  // The marking stands before the `||`: the other way round, the first change would keep the
  // remaining paragraphs from being marked.
  for (TParagraph* par = Memo()->FirstPar(); par; par = par->Next)
    changed = MarkTypedAddresses(par, nullptr) || changed;
  if (changed)
    Memo()->Repaint();
}

void TWPCustomRichText::CreateHyperlinkFromURLInPar(TParagraph* par, TLine* only)
{
  if (par && MarkTypedAddresses(par, only))
    Memo()->Repaint();
}

// ---------------------------------------------------------------------------------------------
// Reading hyperlinks

void TWPCustomRichText::EnumHyperlinks(const TWPEnumHyperlinks& callback)
{
  if (!callback)
    return;
  int pos = 0;
  bool inside = false;
  bool stampSeen = false;
  int start = 0;
  int count = 0;
  AnsiString text, stamp;
  auto finish = [&] {
    if (inside)
      callback(text, stamp, start, count);
    inside = stampSeen = false;
    text.clear();
    stamp.clear();
    count = 0;
  };
  for (TParagraph* par = Memo()->FirstPar(); par; par = par->Next) {
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      for (int i = 0; i < line->Length; ++i, ++pos) {
        const bool link = line->Attrs && line->Attrs[i].Style.Contains(afsHyperLink);
        const bool hidden = line->Attrs && line->Attrs[i].Style.Contains(afsHidden);
        if (inside) {
          if (hidden) {
            stamp.push_back(line->Chars[i]);
            stampSeen = true;
            ++count;
            continue;
          }
          // Once a stamp has been seen, a visible link character belongs to the next link; this
          // separates two links that touch. It falls through finish() and is examined again below
          // as a possible start.
          if (link && !stampSeen) {
            text.push_back(line->Chars[i]);
            ++count;
            continue;
          }
          finish();
        }
        if (link) {
          inside = true;
          start = pos;
          count = 1;
          if (hidden) {
            stamp.push_back(line->Chars[i]);
            stampSeen = true;
          } else {
            text.push_back(line->Chars[i]);
          }
        }
      }
    }
    // Links do not run across paragraphs. The paragraph end takes one flat position, so after a
    // first paragraph "ab" the second one starts at 3.
    finish();
    ++pos;  // the paragraph's end
  }
}

bool TWPCustomRichText::ReadHyperLinkFromXY(int x, int y, AnsiString& text, AnsiString& stamp)
{
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  int pos = 0;
  const TAttr* attr = GetParLinFromXY(x, y, par, line, pos);
  // A point behind the text can still yield an attribute, so the position must also lie within the
  // line.
  if (!attr || !par || !line || pos >= line->Length || !attr->Style.Contains(afsHyperLink))
    return false;
  return InternReadHyperlink(pos, par, line, text, stamp);
}

AnsiString TWPCustomRichText::ReadHyperLinkURL(TParagraph* par, TLine* line, int pos)
{
  AnsiString text, stamp;
  return InternReadHyperlink(pos, par, line, text, stamp) ? stamp : AnsiString();
}

AnsiString TWPCustomRichText::ReadHyperLinkText(TParagraph* par, TLine* line, int pos)
{
  AnsiString text, stamp;
  return InternReadHyperlink(pos, par, line, text, stamp) ? text : AnsiString();
}

// ---------------------------------------------------------------------------------------------
// Changing hyperlinks

void TWPCustomRichText::DoHyperLinkEvent(const AnsiString& text, const AnsiString& target, int lineNr)
{
  // InternReadHyperlink has just left the place after the link's last visible character.
  if (HyperlinkEnd.Par && HyperlinkEnd.Line && HyperlinkEnd.Pos > 0) {
    // The place is kept as a paragraph position, because the line may be replaced by a new layout
    // before a ModifyThis method uses it. One is subtracted to land on the link's last visible
    // character.
    FWorkLinkPar = HyperlinkEnd.Par;
    FWorkLinkPos = ParPosition(HyperlinkEnd.Par, HyperlinkEnd.Line, HyperlinkEnd.Pos - 1);
  }
  TWPCustomRtfEdit::DoHyperLinkEvent(text, target, lineNr);
}

TWPCustomRichText::TLinkPlace TWPCustomRichText::CursorPlace()
{
  const TWPRTFTextInput& e = *Memo();
  if (!e.CPPar || !e.CPLine)
    return {};
  return {e.CPPar, ParPosition(e.CPPar, e.CPLine, e.CPPosition)};
}

TWPCustomRichText::TLinkPlace TWPCustomRichText::ThisLinkPlace()
{
  // The activated link may have gone with its paragraph since: it is used only while its
  // paragraph is still in the text and still holds a link character there.
  if (FWorkLinkPar) {
    for (TParagraph* par = Memo()->FirstPar(); par; par = par->Next)
      if (par == FWorkLinkPar) {
        const TLinkPlace start = LinkStart({par, FWorkLinkPos});
        if (start.Par)
          return start;
        break;
      }
    FWorkLinkPar = nullptr;
  }
  return LinkStart(CursorPlace());
}

// Accepts a place in the text or in the stamp. With text at 5 to 8 and the stamp at 9 to 13, place
// 11 goes back to 9, steps to 8 and ends at 5. Hidden text without a visible link before it gives
// no place.
TWPCustomRichText::TLinkPlace TWPCustomRichText::LinkStart(TLinkPlace place)
{
  if (!place.Par)
    return {};
  const TParRow row = ReadParRow(place.Par);
  int p = place.Pos;
  if (p < 0 || p >= row.Length())
    return {};
  if (IsHidden(row.Attrs[p])) {
    while (p > 0 && IsHidden(row.Attrs[p - 1]))
      --p;
    if (p == 0 || !IsVisibleLink(row.Attrs[p - 1]))
      return {};
    --p;
  } else if (!IsVisibleLink(row.Attrs[p])) {
    return {};
  }
  // Back over the visible text only: a hidden character before it is another link's stamp.
  while (p > 0 && IsVisibleLink(row.Attrs[p - 1]))
    --p;
  return {place.Par, p};
}

void TWPCustomRichText::ChangeLinkAt(TLinkPlace start, TLinkChange change, const AnsiString& text,
                                     const AnsiString& stamp, const WrtStyle* add, const WrtStyle* remove)
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* par = start.Par;
  // Measured before the cursor is parked and the text edited; the row is a copy, so its attributes
  // stay usable after the deletions below.
  const TLinkExtent link = MeasureLink(e, start.Par, start.Pos);
  const TParRow& row = link.Row;
  const int s = start.Pos;
  const int visibleEnd = link.VisibleEnd;
  const int hiddenEnd = link.HiddenEnd;
  const int parStart = link.ParStart;
  const std::string_view newText(text.c_str());
  const std::string_view newStamp(stamp.c_str());

  TParkedCursor parked(*this);
  if (change == TLinkChange::Stamp) {
    // A new stamp takes the look of the old one, or of the last visible character when there was
    // none.
    TAttr stampAttr = hiddenEnd > visibleEnd ? row.Attrs[visibleEnd] : row.Attrs[visibleEnd - 1];
    stampAttr.Style.Exclude(afsHyperLink).Include(afsHidden);
    e.DeleteTextAt(par, visibleEnd, hiddenEnd - visibleEnd);
    if (!newStamp.empty())
      e.InsertTextAt(par, visibleEnd, std::string(newStamp).c_str(), &stampAttr);
    parked.MoveCursorTo(parStart + visibleEnd);
  } else {
    // The new text takes the attributes of the link's first character throughout, so mixed
    // formatting within the old text is not kept.
    const TAttr first = row.Attrs[s];
    TAttr stampAttr = first;
    stampAttr.Style.Exclude(afsHyperLink).Include(afsHidden);
    TAttr textAttr = first;
    textAttr.Style.Include(afsHyperLink);
    // Removal comes before adding, so a style in both sets ends up on. afsHidden is excluded last,
    // which keeps the text visible whatever was added.
    if (remove)
      textAttr.Style -= *remove;
    if (add)
      textAttr.Style += *add;
    textAttr.Style.Exclude(afsHidden);
    e.DeleteTextAt(par, s, hiddenEnd - s);
    // The stamp goes in first and the text second at the same position, which pushes the stamp
    // behind the text as the link layout demands.
    if (!newStamp.empty())
      e.InsertTextAt(par, s, std::string(newStamp).c_str(), &stampAttr);
    if (!newText.empty())
      e.InsertTextAt(par, s, std::string(newText).c_str(), &textAttr);
    parked.MoveCursorTo(parStart + s + static_cast<int>(newText.size()));
  }
}

bool TWPCustomRichText::ModifyHyperlink(const AnsiString& text, const AnsiString& stamp)
{
  const TLinkPlace cursor = CursorPlace();
  const TLinkPlace start = LinkStart(cursor);
  // LinkStart also accepts a hidden character behind a link, so the cursor's own character is
  // tested too: in a stamp without afsHyperLink the link is left unchanged. The result tells
  // whether a link was there, even when Changing refused.
  const bool link = start.Par && IsLinkAt(cursor.Par, cursor.Pos);
  if (link && Changing())
    ChangeLinkAt(start, TLinkChange::TextAndStamp, text, stamp, nullptr, nullptr);
  Changed();
  return link;
}

bool TWPCustomRichText::ModifyHyperlinkStamp(const AnsiString& stamp)
{
  const TLinkPlace cursor = CursorPlace();
  const TLinkPlace start = LinkStart(cursor);
  const bool link = start.Par && IsLinkAt(cursor.Par, cursor.Pos);
  if (link && Changing())
    ChangeLinkAt(start, TLinkChange::Stamp, {}, stamp, nullptr, nullptr);
  Changed();
  return link;
}

bool TWPCustomRichText::ModifyHyperlinkStyle(const AnsiString& text, const AnsiString& stamp, WrtStyle add,
                                             WrtStyle remove)
{
  const TLinkPlace cursor = CursorPlace();
  const TLinkPlace start = LinkStart(cursor);
  const bool link = start.Par && IsLinkAt(cursor.Par, cursor.Pos);
  if (link && Changing())
    ChangeLinkAt(start, TLinkChange::TextAndStamp, text, stamp, &add, &remove);
  Changed();
  return link;
}

// Works on the link last activated, or the one at the cursor when that is gone. The remembered
// link serves one call and is then forgotten, changed or not.
void TWPCustomRichText::ModifyThisHyperlink(const AnsiString& text, const AnsiString& stamp)
{
  const TLinkPlace start = ThisLinkPlace();
  if (start.Par && Changing()) {
    ChangeLinkAt(start, TLinkChange::TextAndStamp, text, stamp, nullptr, nullptr);
    Changed();
  }
  FWorkLinkPar = nullptr;
}

void TWPCustomRichText::ModifyThisHyperlinkStamp(const AnsiString& stamp)
{
  const TLinkPlace start = ThisLinkPlace();
  if (start.Par && Changing()) {
    ChangeLinkAt(start, TLinkChange::Stamp, {}, stamp, nullptr, nullptr);
    Changed();
  }
  FWorkLinkPar = nullptr;
}

void TWPCustomRichText::ModifyThisHyperlinkStyle(const AnsiString& text, const AnsiString& stamp, WrtStyle add,
                                                 WrtStyle remove)
{
  const TLinkPlace start = ThisLinkPlace();
  if (start.Par && Changing()) {
    ChangeLinkAt(start, TLinkChange::TextAndStamp, text, stamp, &add, &remove);
    Changed();
  }
  FWorkLinkPar = nullptr;
}

void TWPCustomRichText::EditHyperlink()
{
  const TLinkPlace start = ThisLinkPlace();
  AnsiString stamp;
  if (start.Par) {
    const TLinkExtent link = MeasureLink(*Memo(), start.Par, start.Pos);
    // The dialog starts with the present stamp, cut from between the two ends; without a link it
    // starts empty.
    stamp = link.Row.Chars.substr(static_cast<size_t>(link.VisibleEnd),
                                  static_cast<size_t>(link.HiddenEnd - link.VisibleEnd));
  }
  if (!InputQuery("Hyperlink", "URL", stamp))
    return;
  const TLinkPlace cursor = CursorPlace();
  if (cursor.Par) {
    const TParRow row = ReadParRow(cursor.Par);
    // Off a link, the current attribute gets the link style, so that text entered next carries it.
    if (cursor.Pos >= row.Length() || !row.Attrs[cursor.Pos].Style.Contains(afsHyperLink))
      Memo()->ActAttr.Style.Include(afsHyperLink);
  }
  ModifyThisHyperlinkStamp(stamp);
}

// Acts on the link at the cursor, not on the one last activated.
void TWPCustomRichText::DeleteHyperlink(bool withText)
{
  const TLinkPlace start = LinkStart(CursorPlace());
  if (!start.Par || !Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  TParagraph* par = start.Par;
  const TLinkExtent link = MeasureLink(e, start.Par, start.Pos);
  const TParRow& row = link.Row;
  const int visibleEnd = link.VisibleEnd;
  const int hiddenEnd = link.HiddenEnd;
  const int parStart = link.ParStart;
  {
    TParkedCursor parked(*this);
    // The stamp lies behind the text, so deleting it first leaves the text's positions valid for
    // the steps below.
    e.DeleteTextAt(par, visibleEnd, hiddenEnd - visibleEnd);
    if (withText) {
      e.DeleteTextAt(par, start.Pos, visibleEnd - start.Pos);
      parked.MoveCursorTo(parStart + start.Pos);
    } else {
      // Goes character by character, so that only the link style is lost and each keeps its own
      // font and other styles.
      for (int i = start.Pos; i < visibleEnd; ++i) {
        TAttr attr = row.Attrs[i];
        attr.Style.Exclude(afsHyperLink);
        e.ChangeAttrAt(par, i, 1, &attr);
      }
      parked.MoveCursorTo(parStart + visibleEnd);
    }
  }
  Changed();
}

}  // namespace ampwise
