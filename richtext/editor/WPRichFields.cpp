// TWPCustomRichText: fields and insert points, merge tokens, the clean-ups after a merge.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RestoreOnExit.h"
#include "platform/core/SysUtils.h"
#include "richtext/editor/WPRich.h"
#include "richtext/editor/WPRichScopes.h"

namespace ampwise {

namespace {

// Runs `change` and calls the control's Changed after it, also when it raises.
template <class Change>
void ChangedAfter(TWPCustomRtfEdit& edit, Change change)
{
  try {
    change();
  } catch (...) {
    edit.Changed();
    throw;
  }
  // Stands outside the try block, so an exception raised by Changed itself does not lead to a
  // second call.
  edit.Changed();
}

// Nil for a nil line, a line without attributes or a position outside 0 .. Length - 1, so a cursor
// position can be passed unchecked. On a line of 5 characters position 4 has an attribute and
// position 5, the line's end, answers nil; MoveToField reads that end slot directly.
const TAttr* AttrAt(const TLine* line, int pos)
{
  return line && line->Attrs && pos >= 0 && pos < line->Length ? &line->Attrs[pos] : nullptr;
}

bool IsInsertPointChar(const TLine* line, int pos)
{
  const TAttr* attr = AttrAt(line, pos);
  return attr && attr->Style.Contains(afsIsInsertpoint);
}

// Accepts the insert point and the automatic text alike, so any place in a field's shown text
// counts; IsInsertPointChar accepts the marker alone.
bool IsFieldChar(const TLine* line, int pos)
{
  const TAttr* attr = AttrAt(line, pos);
  return attr && (attr->Style.Contains(afsIsInsertpoint) || attr->Style.Contains(afsAutomatic));
}

// Blanks and control characters a merge leaves: 0 and 4 .. 32 (1 to 3 are object codes).
bool IsBlankChar(char c)
{
  const auto u = static_cast<unsigned char>(c);
  return u == 0 || (u >= 4 && u <= 32);
}

// The text's last paragraph; nil for an empty text.
TParagraph* LastParagraph(TWPRTFTextInput& e)
{
  // Walks the whole chain, so call it once per operation and not per paragraph. The result goes
  // stale when paragraphs are deleted.
  TParagraph* par = e.FirstPar();
  while (par && par->Next)
    par = par->Next;
  return par;
}

bool IsTablePar(const TParagraph* par)
{
  return par && par->Prop.Contains(paprIsTable);
}

// The paragraph position of a place (the lengths of the lines before it plus its position).
int ParPosOf(const TParagraph* par, const TLine* line, int pos)
{
  // With lines of 10 and 8 characters, position 3 of the second line gives 13. The line is matched
  // by pointer: one from another paragraph would add the whole paragraph's length.
  for (const TLine* l = par->FirstLine; l && l != line; l = l->Next)
    pos += l->Length;
  return pos;
}

// A paragraph's characters and attributes as one run, for walks inside a paragraph; the places
// map back to (line, position).
struct TParRun {
  // Holds pointers into the lines, not copies: a change through Attr lands in the document, and
  // whatever adds, removes or rewraps lines makes the places stale. Build the run, use it, and
  // only then delete characters.
  explicit TParRun(TParagraph* par)
  {
    for (TLine* l = par->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i)
        Places.push_back({l, i});
  }
  int Size() const { return static_cast<int>(Places.size()); }
  // The index must lie in 0 .. Size() - 1; nil comes back only for a line without attributes.
  TAttr* Attr(int i) const { return Places[i].Line->Attrs ? &Places[i].Line->Attrs[Places[i].Pos] : nullptr; }
  char Char(int i) const { return Places[i].Line->Chars[Places[i].Pos]; }
  struct TPlace {
    TLine* Line;
    int Pos;
  };
  std::vector<TPlace> Places;
};

bool RunIsField(const TParRun& run, int i)
{
  const TAttr* a = run.Attr(i);
  return a && (a->Style.Contains(afsIsInsertpoint) || a->Style.Contains(afsAutomatic));
}

// The field around index `at` of the run: [from, to). False when the character there belongs to
// no field. The walk goes back to the field's insert point while the reference stays, then forward
// over the edit-field start, the automatic text and, for an edit field, up to and including its
// closing delimiter. The insert point of the next field (even of the same entry) ends a plain field.
bool FieldRange(const TParRun& run, int at, int& from, int& to)
{
  // Traced example: a plain character, an insert point and three automatic characters of reference
  // 7, then plain text, at indexes 0 to 5. From 3 the walk back stops at the insert point, so from
  // is 1; to starts at 2 and stops at 5, which gives [1, 5).
  if (at < 0 || at >= run.Size() || !RunIsField(run, at))
    return false;
  const uint32_t ref = run.Attr(at)->Reference;
  from = at;
  // Three things end the walk back: reaching an insert point, a character outside any field, and a
  // different reference. The last keeps two fields that touch each other apart.
  while (!run.Attr(from)->Style.Contains(afsIsInsertpoint) && from > 0 && RunIsField(run, from - 1) &&
         run.Attr(from - 1)->Reference == ref)
    --from;
  to = from;
  const bool edit = run.Attr(from)->Style.Contains(afsIsInsertpoint) &&
                    static_cast<uint8_t>(run.Char(from)) == WPEditFieldStart;
  // Steps over the field's own insert point first. The loop below would otherwise take it for the
  // start of the next field and leave a plain field with an empty range.
  if (run.Attr(from)->Style.Contains(afsIsInsertpoint))
    ++to;
  while (to < run.Size() && RunIsField(run, to) && run.Attr(to)->Reference == ref) {
    const bool point = run.Attr(to)->Style.Contains(afsIsInsertpoint);
    if (point && edit && static_cast<uint8_t>(run.Char(to)) == WPEditFieldEnd) {
      ++to;
      break;
    }
    if (point && !edit)
      break;
    ++to;
  }
  return true;
}

// The paragraph's text with tabs as blanks.
AnsiString HeadingText(const TParagraph* par)
{
  AnsiString text;
  for (const TLine* l = par->FirstLine; l; l = l->Next)
    for (int i = 0; i < l->Length; ++i) {
      const TAttr* a = AttrAt(l, i);
      // Bookmark codes, insert points and hidden text must not turn up in a table of contents, so
      // they are left out. On a line without attributes every character is kept.
      if (a && (a->Style.Contains(afsIsObject) || a->Style.Contains(afsIsInsertpoint) ||
                a->Style.Contains(afsHidden)))
        continue;
      text += l->Chars[i] == '\t' ? ' ' : l->Chars[i];
    }
  return text;
}

// The line and line position of a paragraph position. A position at the end of a line but the
// last belongs to the next line, unless `atLineEnd` keeps it at the end.
void PlaceInPar(TParagraph* par, int pos, bool atLineEnd, TLine*& line, int& linePos)
{
  // With lines of 10 and 8 characters, position 12 is place 2 of the second line. Position 10 is
  // place 0 of the second line, or place 10 of the first with atLineEnd. A position past the
  // paragraph is not cut back: it stays on the last line with a place beyond its length. The
  // paragraph must have a line.
  line = par->FirstLine;
  while (line->Next && (pos > line->Length || (pos == line->Length && !atLineEnd))) {
    pos -= line->Length;
    line = line->Next;
  }
  linePos = pos;
}

// The cursor to a paragraph position, where SetCPPosition puts it.
void PutCursor(TWPRTFTextInput& e, TParagraph* par, int pos)
{
  // Writes the three cursor fields only; nothing is painted or scrolled here, which suits the
  // token loop that calls it for each hit.
  e.CPPar = par;
  PlaceInPar(par, pos, false, e.CPLine, e.CPPosition);
}

// Selects `length` (> 0) characters of a paragraph from a paragraph position with the ends that
// SetSelPosLen gives them, but without the walk over the whole text that unmarks every line: the
// caller knows that no line is marked.
void SelectInPar(TWPRTFTextInput& e, TParagraph* par, int pos, int length)
{
  e.BlockStartPar = e.BlockEndPar = par;
  PlaceInPar(par, pos, false, e.BlockStartLine, e.BlockStartPos);
  // The end is kept at the line's end, unlike the start. For lines of 10 and 8 characters,
  // position 4 and length 6 end at place 10 of the first line and do not reach into the second.
  PlaceInPar(par, pos + length, true, e.BlockEndLine, e.BlockEndPos);
  e.BlockOrder = true;
  e.CPPar = par;
  e.CPLine = e.BlockEndLine;
  e.CPPosition = e.BlockEndPos;
  e.EditState();
}

// The cursor's index in its paragraph's run; the character there is the one at the cursor.
int CursorIndex(const TWPRTFTextInput& e)
{
  // At the paragraph's end this equals the run's size, an index that FieldRange rejects.
  return ParPosOf(e.CPPar, e.CPLine, e.CPPosition);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Inserting fields.

int TWPCustomRichText::InputField(char code, const AnsiString& text, const AnsiString& name)
{
  // The pattern of the editing methods: when Changing refuses, nothing happens and Changed is not
  // called; once it agrees, ChangedAfter makes sure Changed follows. The captured number stays 0
  // unless InsertField answers another.
  if (!Changing())
    return 0;
  int number = 0;
  ChangedAfter(*this, [&] { number = Memo()->InsertField(code, text, name, "", "", 0); });
  return number;
}

int TWPCustomRichText::InputFieldEx(char code, const AnsiString& text, const AnsiString& name,
                                    const AnsiString& command, int format)
{
  if (!Changing())
    return 0;
  int number = 0;
  // Unlike InputField, hands the text over a second time as the fourth argument, along with
  // command and format.
  ChangedAfter(*this, [&] { number = Memo()->InsertField(code, text, name, text, command, format); });
  return number;
}

void TWPCustomRichText::InputEditField(const AnsiString& name, const AnsiString& text, bool select)
{
  if (!Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  ChangedAfter(*this, [&] {
    TUndoLevel level(e);
    // One further than the cursor, because the insert point goes in ahead of the text. With the
    // cursor at 20 and a text of 4 characters, the selection at the end starts at 21 and covers 21
    // to 24, without either delimiter.
    const int start = e.GetCPPosition() + 1;
    const int number = e.InsertField(static_cast<char>(WPEditFieldStart), text, name, name, "", 0);
    // A protected place takes no field, and a closing delimiter without entry would be an orphan.
    if (number <= 0)
      return;
    // The closing delimiter carries the number of the field just made. FieldRange depends on that:
    // it follows an edit field only while the reference stays the same.
    e.AddInsertPoint(static_cast<char>(WPEditFieldEnd), number);
    if (select)
      e.SetSelPosLen(start, static_cast<int>(text.size()));
  });
}

// ---------------------------------------------------------------------------------------------
// Merge tokens.

void TWPCustomRichText::ReplaceTokens(const AnsiString& open, const AnsiString& close)
{
  // Turns each token into a merge field that keeps the token's character attributes. With "<" and
  // ">" as delimiters, "<Name~Your name>" becomes a field called Name that shows "Your name", and
  // "<Name>" a field that shows its own name.
  if (open.empty() || close.empty() || !Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  TWPTextFinder finder;
  finder.Bind(&e);
  finder.WildCard = '*';
  const AnsiString pattern = open + "*" + close;
  // No layout and no painting while the tokens are replaced; the end of the update lays out.
  ChangedAfter(*this, [&] {
    TUpdateBracket update(*this);
    // Once a selection has been set by flat position, which unmarks every other line, only the
    // lines of a token's own paragraph carry selection marks.
    bool marksInside = false;
    while (finder.Next(pattern)) {
      TParagraph* par = finder.GetFoundPar();
      const int at = finder.GetFoundParPos();
      const int hit = finder.GetFoundPos();
      const int length = finder.GetFoundLen();
      const AnsiString token = finder.GetFoundText();
      TAttr attr;
      finder.GetFoundAttr(attr);
      // Nothing before the token changes when it is replaced, so the places are found in its
      // paragraph. Code characters (their partners go with them, wherever they are) and a whole
      // paragraph (a table row may go with it) are left to flat positions.
      TParRun run(par);
      // False when the token is the whole paragraph: a token of 12 characters in a paragraph of 12
      // has at = 0 and at + length = 12. The loop then also turns it false for a token with an
      // opening or closing code (2 or 3) inside.
      bool inPar = at > 0 || at + length < run.Size();
      for (int i = at; i < at + length && i < run.Size() && inPar; ++i) {
        const TAttr* a = run.Attr(i);
        inPar = !(a && a->Style.Contains(afsIsObject) && (run.Char(i) == 2 || run.Char(i) == 3));
      }
      // Each way through the loop sets the finder's place itself. A token that is turned down is
      // passed over whole, so the search goes on behind it.
      auto skip = [&] { finder.MoveInFoundPar(at + length); };
      PutCursor(e, par, at + 1);
      // Reads the attribute of the token's second character. PutCursor has already moved to the
      // next line if the token wraps after its first character. Automatic text there means that
      // the hit is the content of a field, which is left alone.
      const TAttr* second = AttrAt(e.CPLine, e.CPPosition);
      // The wildcard hit is checked again, without regard to case. The length test must come
      // before the two comparisons: token.size() - close.size() is unsigned and would wrap around
      // for a shorter token. It also rejects overlapping delimiters: with "%%" at both ends, "%%%"
      // has 3 characters and needs 4.
      if (Trim(token).empty() || (second && second->Style.Contains(afsAutomatic)) ||
          static_cast<int>(token.size()) < static_cast<int>(open.size() + close.size()) ||
          !SameText(token.substr(0, open.size()), open) ||
          !SameText(token.substr(token.size() - close.size()), close)) {
        skip();
        continue;
      }
      AnsiString name = token.substr(open.size(), token.size() - open.size() - close.size());
      if (Trim(name).empty()) {
        skip();
        continue;
      }
      AnsiString display = name;
      // The search starts at index 1, so a tilde in first place belongs to the name: "~x" stays a
      // field called "~x".
      const size_t tilde = name.find('~', 1);
      if (tilde != AnsiString::npos) {
        display = name.substr(tilde + 1);
        name = name.substr(0, tilde);
      }
      const bool fast = inPar && marksInside;
      if (fast)
        SelectInPar(e, par, at, length);
      else
        e.SetSelPosLen(hit, length);
      if (!e.DeleteSelection(false, fast)) {
        // Protected text keeps its token.
        e.SetSelPosLen(0, 0);
        // The flat call just made has unmarked the whole text, so the next token may take the
        // short way even though this one was refused.
        marksInside = true;
        skip();
        continue;
      }
      marksInside = true;
      if (inPar)
        PutCursor(e, par, at);
      else
        e.SetCPPosition(hit);
      // The field is typed with the token's look. The roles and the reference have to go, or the
      // new text would still count as part of the object, field or footnote the attribute came
      // from.
      attr.Style -= WrtStyle{afsIsInsertpoint, afsAutomatic, afsIsObject, afsIsFootnote, afsDelete};
      attr.Reference = 0;
      e.ActAttr = attr;
      // The field shows its display text (the name when the token gives none).
      e.InsertField('C', display, name, display, "", 0);
      // The paragraph position is valid only while the cursor is still in the token's paragraph.
      // Otherwise the search resumes from the cursor's flat position.
      if (inPar && e.CPPar == par)
        finder.MoveInFoundPar(ParPosOf(par, e.CPLine, e.CPPosition));
      else
        finder.MoveTo(e.GetCPPosition());
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Removing and changing fields and characters.

void TWPCustomRichText::DeleteFields()
{
  // Dissolves the fields and keeps their text: insert points are deleted, while automatic
  // characters become ordinary ones without a reference.
  if (!Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  ChangedAfter(*this, [&] {
    TUndoLevel level(e);
    TScreenLock lock(*this);
    for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
      // Looks for a field character first, so that paragraphs without one are neither saved for
      // undo nor changed.
      bool any = false;
      for (const TLine* l = par->FirstLine; l && !any; l = l->Next)
        for (int i = 0; i < l->Length && !any; ++i)
          any = IsFieldChar(l, i);
      if (!any)
        continue;
      // The undo copy must be taken before the first attribute changes, and DeleteMarkedChar runs
      // after the loops because it alters the very lines they walk.
      e.UndoBufferSaveTo(par, wpuReplaceParText, wputDeleteText);
      for (TLine* l = par->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i) {
          if (!l->Attrs)
            break;
          TAttr& a = l->Attrs[i];
          if (a.Style.Contains(afsIsInsertpoint)) {
            a.Style += afsDelete;
          } else if (a.Style.Contains(afsAutomatic)) {
            a.Style -= afsAutomatic;
            a.Reference = 0;
          }
        }
      e.DeleteMarkedChar(par);
    }
    Refresh();
  });
}

void TWPCustomRichText::ReplaceCharacters(char c1, char new1, char c2, char new2, WrtStyle filter, WrtStyle add,
                                          WrtStyle remove)
{
  // Every c1 becomes new1 and every c2 becomes new2. A c2 of 0 means that there is no second
  // character, and a replacement of 0 asks for deletion. The characters keep their places during
  // the walk; those to be deleted are marked and go together at the paragraph's end.
  if (c1 == 0 || !Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  ChangedAfter(*this, [&] {
    TUndoLevel level(e);
    for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
      bool saved = false, marked = false;
      for (TLine* l = par->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i) {
          const char c = l->Chars[i];
          if (c != c1 && (c2 == 0 || c != c2))
            continue;
          // All styles of the filter must be present; a character with one of two does not match.
          // On a line without attributes nothing passes a filter that is not empty.
          if (!filter.Empty() && (!l->Attrs || (l->Attrs[i].Style * filter) != filter))
            continue;
          // Saved at the first match only, so a paragraph costs one undo record however many
          // characters change, and none if nothing matches.
          if (!saved) {
            e.UndoBufferSaveTo(par, wpuReplaceParText, wputChangeAttributes);
            saved = true;
          }
          const char replacement = c == c1 ? new1 : new2;
          // Remove is applied last, so a style named in both add and remove ends up off.
          if (l->Attrs)
            l->Attrs[i].Style = (l->Attrs[i].Style + add) - remove;
          if (replacement == 0) {
            if (l->Attrs) {
              l->Attrs[i].Style += afsDelete;
              marked = true;
            }
          } else {
            l->Chars[i] = replacement;
          }
        }
      if (saved)
        par->Prop += paprMustReformat;
      if (marked)
        e.DeleteMarkedChar(par);
    }
    Refresh();
  });
}

// ---------------------------------------------------------------------------------------------
// Reading fields and moving to them.

void TWPCustomRichText::GetFields(TStrings* list)
{
  if (!list)
    return;
  TWPRTFTextInput& e = *Memo();
  // The used flags are shared state of the list. Without clearing them, fields marked by an
  // earlier call would be reported too. A field that occurs ten times sets the same flag ten
  // times.
  e.InsertpointList.ClearUsedFlags();
  for (TParagraph* par = e.FirstPar(); par; par = par->Next)
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i)
        if (IsInsertPointChar(l, i))
          e.InsertpointList.SetUsed(static_cast<int>(l->Attrs[i].Reference), true);
  list->Clear();
  e.InsertpointList.GetUsedStringList(list);
}

AnsiString TWPCustomRichText::GetFieldName(int number)
{
  return Memo()->InsertpointList.GetAString(number);
}

AnsiString TWPCustomRichText::GetPreviousFieldName(TParagraph* par, TLine* line, int pos)
{
  if (!par || !line)
    return {};
  TWPRTFTextInput& e = *Memo();
  // A position at or past the line's end is pulled back to its last character. The character at
  // pos counts itself, so an insert point exactly there is the answer. On an empty line this gives
  // -1 and the search goes straight to the line before.
  pos = std::min(pos, static_cast<int>(line->Length) - 1);
  for (;;) {
    for (; pos >= 0; --pos)
      if (IsInsertPointChar(line, pos))
        return e.InsertpointList.GetAString(static_cast<int>(line->Attrs[pos].Reference));
    if (line->Prev) {
      line = line->Prev;
    } else if (par->Prev) {
      par = par->Prev;
      line = e.Get_LastLine(par);
    } else {
      return {};
    }
    pos = line->Length - 1;
  }
}

bool TWPCustomRichText::MoveToField(const AnsiString& name, bool fromStart)
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* par = fromStart ? e.FirstPar() : e.CPPar;
  TLine* line = fromStart || !par ? (par ? par->FirstLine : nullptr) : e.CPLine;
  // The cursor's own character is included, so a second call from the cursor finds the same field
  // again. MoveToNextField starts one place further instead. With an empty text par and line are
  // nil and the loops do not run.
  int pos = fromStart ? 0 : e.CPPosition;
  for (; par; par = par->Next, line = par ? par->FirstLine : nullptr, pos = 0)
    for (; line; line = line->Next, pos = 0)
      for (; pos <= line->Length; ++pos) {
        // The slot at the line's end holds the attribute of the line end.
        const TAttr* a = line->Attrs ? &line->Attrs[pos] : nullptr;
        if (a && a->Style.Contains(afsIsInsertpoint) &&
            SameText(e.InsertpointList.GetAString(static_cast<int>(a->Reference)), name)) {
          e.DropPendingSelPosLen();
          e.CPPar = par;
          e.CPLine = line;
          e.CPPosition = pos;
          e.ShowCursor();
          return true;
        }
      }
  return false;
}

AnsiString TWPCustomRichText::MoveToNextField(bool fromStart)
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* par = fromStart ? e.FirstPar() : e.CPPar;
  TLine* line = fromStart || !par ? (par ? par->FirstLine : nullptr) : e.CPLine;
  // The extra step leaves the field found last, which lets repeated calls go through the text.
  // From a line's end it gives a place past the length; the inner loop is then skipped and the
  // next line starts at 0.
  int pos = fromStart ? 0 : e.CPPosition + 1;
  for (; par; par = par->Next, line = par ? par->FirstLine : nullptr, pos = 0)
    for (; line; line = line->Next, pos = 0)
      for (; pos < line->Length; ++pos) {
        if (!IsInsertPointChar(line, pos))
          continue;
        const AnsiString name = e.InsertpointList.GetAString(static_cast<int>(line->Attrs[pos].Reference));
        // An empty result tells the caller that no field follows, so an insert point whose entry
        // has no name is passed over instead of ending the walk early.
        if (name.empty())
          continue;
        e.DropPendingSelPosLen();
        e.CPPar = par;
        e.CPLine = line;
        e.CPPosition = pos;
        e.ShowCursor();
        return name;
      }
  return {};
}

bool TWPCustomRichText::SelectFieldAtCP()
{
  TWPRTFTextInput& e = *Memo();
  if (!e.CPPar || IsSelected())
    return false;
  TParRun run(e.CPPar);
  int from = 0, to = 0;
  if (!FieldRange(run, CursorIndex(e), from, to))
    return false;
  // The run's index is the paragraph position, so subtracting it gives the flat position of the
  // paragraph's start. A cursor at 57 with index 7 gives 50, and a field at [5, 12) is selected
  // from 55 with 7 characters.
  const int parStart = e.GetCPPosition() - CursorIndex(e);
  e.SetSelPosLen(parStart + from, to - from);
  e.Repaint();
  return true;
}

bool TWPCustomRichText::DeleteFieldAtCP()
{
  TWPRTFTextInput& e = *Memo();
  if (!e.CPPar || IsSelected())
    return false;
  TParRun run(e.CPPar);
  int from = 0, to = 0;
  // Changing is asked last, so it is not called when there is no field to delete, and whenever it
  // agrees Changed follows.
  if (!FieldRange(run, CursorIndex(e), from, to) || !Changing())
    return false;
  ChangedAfter(*this, [&] {
    e.UndoBufferSaveTo(e.CPPar, wpuReplaceParText, wputDeleteText);
    for (int i = from; i < to; ++i) {
      // Cannot be nil: FieldRange takes in only characters that have attributes. The run is read
      // completely before DeleteMarkedChar touches the lines.
      TAttr* a = run.Attr(i);
      a->Style -= WrtStyle{afsIsInsertpoint, afsAutomatic};
      a->Style += afsDelete;
    }
    e.DeleteMarkedChar(e.CPPar);
    e.ReformatText(false);
    e.Repaint();
  });
  return true;
}

bool TWPCustomRichText::ReadFieldAtCP(AnsiString& name, AnsiString& text)
{
  TWPRTFTextInput& e = *Memo();
  // On false, name and text are left as they were. A cursor anywhere in the field will do, since
  // insert point and automatic text carry the same reference.
  if (!e.CPPar || !IsFieldChar(e.CPLine, e.CPPosition))
    return false;
  const int number = static_cast<int>(e.CPLine->Attrs[e.CPPosition].Reference);
  name = e.InsertpointList.GetAString(number);
  text = e.ReadInsertpointText(0, number);
  return true;
}

AnsiString TWPCustomRichText::ReadInsertpointText(char code, int number)
{
  return Memo()->ReadInsertpointText(code, number);
}

AnsiString TWPCustomRichText::ReadFieldText(const AnsiString& name)
{
  TWPRTFTextInput& e = *Memo();
  for (TParagraph* par = e.FirstPar(); par; par = par->Next)
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i) {
        // The first field in text order decides, with names compared without regard to case. An
        // empty string is also the answer when no field has the name.
        if (!IsInsertPointChar(l, i))
          continue;
        const int number = static_cast<int>(l->Attrs[i].Reference);
        if (SameText(e.InsertpointList.GetAString(number), name))
          return e.ReadInsertpointText(l->Chars[i], number);
      }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Clean-ups after a merge.

void TWPCustomRichText::DeleteLeadingSpace()
{
  if (!Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  ChangedAfter(*this, [&] {
    // Flat positions up to the first other character; a paragraph end between blanks counts one.
    // An embedded object or code is content and ends the run.
    int count = 0;
    bool done = false;
    for (TParagraph* par = e.FirstPar(); par && !done; par = par->Next) {
      for (const TLine* l = par->FirstLine; l && !done; l = l->Next)
        for (int i = 0; i < l->Length && !done; ++i) {
          const TAttr* a = AttrAt(l, i);
          // The cast is needed where char is signed: a letter with code 228 would be -28, pass for
          // a blank and be deleted.
          if (static_cast<unsigned char>(l->Chars[i]) > 32 || (a && a->Style.Contains(afsIsObject)))
            done = true;
          else
            ++count;
        }
      // The paragraph's end is counted only if an ordinary paragraph follows; before a table it
      // has to stay. Two blanks, a paragraph end and one more blank before the text give a count
      // of 4.
      if (!done && par->Next && !IsTablePar(par->Next))
        ++count;
      else
        done = true;
    }
    if (count == 0)
      return;
    // Read before the selection is set, as that moves the cursor. After deleting 4 positions a
    // cursor at 10 goes to 6, and one inside the deleted blanks goes to 0. When protection refuses
    // the deletion it returns to its old place.
    const int cursor = e.GetCPPosition();
    TUpdateBracket update(*this);
    e.SetSelPosLen(0, count);
    if (e.DeleteSelection(false))
      e.SetCPPosition(std::max(0, cursor - count));
    else
      e.SetCPPosition(cursor);
  });
}

namespace {

// Removes a paragraph that is not the text's only one. A cursor in it goes to the end of the
// paragraph before (the start of the next one for the first paragraph).
void RemoveParagraph(TWPRTFTextInput& e, TParagraph* par)
{
  // The page break belongs to the text's flow, so it passes to the next paragraph before this one
  // goes.
  if (par->Prop.Contains(paprNewPage) && par->Next)
    par->Next->Prop += paprNewPage;
  // Has to happen before DeletePar, or the cursor fields would point to a paragraph that has been
  // removed.
  if (e.CPPar == par && par->Prev) {
    e.CPPar = par->Prev;
    e.CPLine = e.Get_LastLine(par->Prev);
    e.CPPosition = e.CPLine->Length;
  }
  // DeletePar takes an index counted from 0, so the place is found by walking: the third paragraph
  // is 2.
  int index = 0;
  for (TParagraph* p = e.FirstPar(); p && p != par; p = p->Next)
    ++index;
  e.DeletePar(index);
}

// Cuts the trailing blanks (0 and 4 .. 32) of the paragraph's last lines; true when any went.
bool CutTrailingBlanks(TWPRTFTextInput& e, TParagraph* par)
{
  bool cut = false;
  // Goes backwards, since the blanks may fill several wrapped lines. A line of "Total" and 3
  // blanks has length 8; end stops at 5 and 3 characters are cut from there. Insert points and
  // objects end the cut, whatever their character code.
  for (TLine* l = e.Get_LastLine(par); l; l = l->Prev) {
    int end = l->Length;
    while (end > 0 && IsBlankChar(l->Chars[end - 1]) &&
           !(l->Attrs && (l->Attrs[end - 1].Style.Contains(afsIsInsertpoint) ||
                          l->Attrs[end - 1].Style.Contains(afsIsObject))))
      --end;
    if (end < l->Length) {
      e.DeleteTextAt(par, ParPosOf(par, l, end), l->Length - end);
      cut = true;
    }
    // Read again after the cut: a line that held blanks only is now empty, and the blanks may go
    // on in the line before it.
    if (l->Length > 0)
      break;
  }
  return cut;
}

// Empties the paragraph's lines.
void EmptyParagraphText(TWPRTFTextInput& e, TParagraph* par)
{
  // The paragraph itself stays. Both callers use this for the last paragraph behind a table, which
  // must not be removed.
  int length = 0;
  for (const TLine* l = par->FirstLine; l; l = l->Next)
    length += l->Length;
  e.DeleteTextAt(par, 0, length);
}

}  // namespace

bool TWPCustomRichText::DeleteTrailingSpace(bool ignoreInsertPoints)
{
  if (!Changing())
    return false;
  TWPRTFTextInput& e = *Memo();
  bool changed = false;
  ChangedAfter(*this, [&] {
    // Kept only for the comparison at the end. The paragraph may have been deleted by then, so the
    // pointer must not be followed.
    const TParagraph* cursorPar = e.CPPar;
    const int cursor = e.GetCPPosition();
    // An empty paragraph is removable too. With ignoreInsertPoints the markers are passed over,
    // but automatic text is still judged by its characters. Codes 1 to 3 are not blanks, so an
    // object keeps its paragraph.
    auto removable = [&](const TParagraph* par) {
      for (const TLine* l = par->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i) {
          if (ignoreInsertPoints && IsInsertPointChar(l, i))
            continue;
          if (!IsBlankChar(l->Chars[i]))
            return false;
        }
      return true;
    };
    TParagraph* par = LastParagraph(e);
    bool emptied = false;
    // The test on Prev protects the first paragraph: the text always keeps one. The previous
    // paragraph is taken before the removal, because par is gone afterwards.
    while (par && par->Prev && !IsTablePar(par) && removable(par)) {
      TParagraph* prev = par->Prev;
      if (IsTablePar(prev)) {
        EmptyParagraphText(e, par);
        emptied = true;
        changed = true;
        break;
      }
      RemoveParagraph(e, par);
      changed = true;
      par = prev;
    }
    // Cuts the blanks at the end of the paragraph where the loop stopped. One that was emptied
    // behind a table has none left.
    if (par && !emptied && !IsTablePar(par) && CutTrailingBlanks(e, par))
      changed = true;
    if (!changed)
      return;
    e.ReformatText(false);
    Invalidate();
    if (e.CPPar != cursorPar || e.GetCPPosition() != cursor)
      e.ShowCursor();
  });
  return changed;
}

void TWPCustomRichText::DeleteParWithEmptyFields()
{
  if (!Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  ChangedAfter(*this, [&] {
    const TParagraph* cursorPar = e.CPPar;
    const int cursor = e.GetCPPosition();
    // Needs at least one insert point and otherwise only blanks, so a blank paragraph without a
    // field is kept as intended spacing, unlike in DeleteTrailingSpace. The insert point is tested
    // first because its own character need not be a blank.
    auto emptyFields = [&](const TParagraph* par) {
      bool point = false;
      for (const TLine* l = par->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i) {
          if (IsInsertPointChar(l, i))
            point = true;
          else if (!IsBlankChar(l->Chars[i]))
            return false;
        }
      return point;
    };
    TParagraph* last = LastParagraph(e);
    bool changed = false;
    bool emptied = false;
    // Runs from the end towards the start and stops at the first table paragraph or at the text's
    // first paragraph; neither is examined. Paragraphs with content are stepped over, they do not
    // end the walk.
    for (TParagraph* par = last; par && par->Prev && !IsTablePar(par);) {
      TParagraph* prev = par->Prev;
      if (emptyFields(par)) {
        // Only the text's last paragraph directly behind a table is emptied; any other match is
        // removed.
        if (!par->Next && IsTablePar(prev)) {
          EmptyParagraphText(e, par);
          emptied = true;
        } else {
          RemoveParagraph(e, par);
        }
        changed = true;
      }
      par = prev;
    }
    // Looked up again, since the paragraph that was last may have been removed in the loop.
    last = LastParagraph(e);
    if (last && !emptied && !IsTablePar(last) && CutTrailingBlanks(e, last))
      changed = true;
    if (!changed)
      return;
    e.ReformatText(false);
    Invalidate();
    if (e.CPPar != cursorPar || e.GetCPPosition() != cursor)
      e.ShowCursor();
  });
}

// ---------------------------------------------------------------------------------------------
// Field objects.

void TWPCustomRichText::InputTextFieldName(const AnsiString& name)
{
  InputTextFieldNameMask(name, "");
}

void TWPCustomRichText::InputTextFieldNameMask(const AnsiString& name, const AnsiString& mask)
{
  if (!Changing())
    return;
  ChangedAfter(*this, [&] {
    auto field = std::make_unique<TWPObjectField>(nullptr);
    field->FieldName = name;
    field->FieldMask = mask;
    // Holds for this one insertion: the previous default type returns at the end of the scope,
    // also when Insert raises. The field is moved into Insert and must not be used after that
    // call.
    TRestoreOnExit<TTextObjType> type(TextObjects()->DefaultType, wpotChar);
    TextObjects()->Insert(std::move(field));
  });
}

void TWPCustomRichText::InputTextField(TWPTextFieldType type)
{
  InputTextFieldName(WPTextFieldNames[type]);
}

void TWPCustomRichText::InputTagField(const AnsiString& tag, const AnsiString& name, bool first, bool second)
{
  if (!Changing())
    return;
  ChangedAfter(*this, [&] {
    auto field = std::make_unique<TWPTagField>(nullptr);
    field->SetTag(tag);
    // The code is stored in angle brackets, so the name "item" becomes "<item>".
    field->SetCode("<" + name + ">");
    TWPObjectFieldFrameOpt frame;
    // Both flags give corners on both sides, second alone the left ones, first alone the right
    // ones, and neither a full box. The two colour options are added in each case.
    if (first && second)
      frame = {wpfoCornersLeft, wpfoCornersRight};
    else if (second)
      frame = {wpfoCornersLeft};
    else if (first)
      frame = {wpfoCornersRight};
    else
      frame = {wpfoBox};
    frame += wpfoBackColor;
    frame += wpfoFrameColor;
    field->BoxOpt = frame;
    TRestoreOnExit<TTextObjType> type(TextObjects()->DefaultType, wpotChar);
    TextObjects()->Insert(std::move(field));
  });
}

// ---------------------------------------------------------------------------------------------
// Codes and bookmarks.

namespace {

// A code is an object character 1 (single), 2 (opening) or 3 (closing). The character and style
// are checked first, then the entry behind the reference, which alone tells the kind and may be
// missing.
bool IsCodeOfKind(TWPRTFTextInput& e, const TLine* line, int pos, TTextObjCodes kind)
{
  const TAttr* a = AttrAt(line, pos);
  if (!a || !a->Style.Contains(afsIsObject))
    return false;
  const char c = line->Chars[pos];
  if (c != 1 && c != 2 && c != 3)
    return false;
  const TTextObj* data = e.ObjReferenceList.GetData(static_cast<int>(a->Reference));
  return data && data->Typ == wpotCode && data->CodeKind == kind;
}

// The flat position of a place.
int FlatOf(TWPRTFTextInput& e, TParagraph* par, TLine* line, int pos)
{
  // GetCPPosition computes from the cursor fields, so they are lent to the place for the call and
  // put back on return.
  TRestoreOnExit<TParagraph*> cpPar(e.CPPar, par);
  TRestoreOnExit<TLine*> cpLine(e.CPLine, line);
  TRestoreOnExit<int> cpPos(e.CPPosition, pos);
  return e.GetCPPosition();
}

// Hides the selection and puts the cursor at its start; the selection's length, 0 without one.
int CursorToSelectionStart(TWPCustomRichText& rich)
{
  TWPRTFTextInput& e = *rich.Memo();
  int start = 0, length = 0;
  // Start and length are read before the selection is hidden. Callers insert the opening code at
  // the start and then move on by the returned length to place the closing one.
  if (!e.GetSelPosLen(start, length) || length <= 0)
    return 0;
  rich.HideSelection();
  e.SetCPPosition(start);
  return length;
}

// A new code entry around the selection (a pair, empty at the cursor, which then stands between
// the two codes) or a single code; asks Changing and ends with Changed, one undo level.
void InputCodeEntry(TWPCustomRichText& rich, TTextObjCodes kind, const AnsiString& codeName, const AnsiString& name,
                    int value, bool single)
{
  if (!rich.Changing())
    return;
  TWPRTFTextInput& e = *rich.Memo();
  ChangedAfter(rich, [&] {
    TUndoLevel level(e);
    TTextObj* entry = e.ObjReferenceList.Add(nullptr);
    entry->Typ = wpotCode;
    entry->CodeKind = kind;
    entry->Tag = value;
    entry->Name = name;
    entry->CName = codeName;
    const int length = CursorToSelectionStart(rich);
    if (single) {
      e.InsertTxtObject(entry, false, false);
      return;
    }
    // Both codes refer to the same entry. With 5 characters selected from 10, the opening code
    // goes in at 10 and the cursor stands at 11; adding 5 gives 16, right behind the text, for the
    // closing code. Without a selection the step back at the end leaves the cursor between the
    // codes.
    e.InsertTxtObject(entry, true, false);
    e.SetCPPosition(e.GetCPPosition() + length);
    e.InsertTxtObject(entry, true, true);
    if (length == 0)
      e.SetCPPosition(e.GetCPPosition() - 1);
  });
}

// BookmarkInput without asking Changing.
void InsertBookmark(TWPCustomRichText& rich, const AnsiString& name)
{
  TWPRTFTextInput& e = *rich.Memo();
  // Lets the marks go into protected text, for this scope only. At the end the cursor stands
  // behind the closing mark, which CreateTableOfContents corrects with one step back.
  TRestoreOnExit<bool> unprotected(e.IgnoreProtection, true);
  TUndoLevel level(e);
  const int length = CursorToSelectionStart(rich);
  rich.TextObjects()->ReferenceInsertUnique(wpcoBookMark, 0, name, true, false);
  e.SetCPPosition(e.GetCPPosition() + length);
  rich.TextObjects()->ReferenceInsertUnique(wpcoBookMark, 0, name, true, true);
}

}  // namespace

bool TWPCustomRichText::SelectCode(const AnsiString& name, TTextObjCodes kind, bool inner)
{
  TWPRTFTextInput& e = *Memo();
  TList tags;
  // GotoWithTag puts the cursor on the code, and the lines below read their place from it. The
  // cursor has therefore moved even if the partner is not found and the answer is false.
  if (!e.ObjReferenceList.Find_CNameList(name, kind, &tags) || !TextObjects()->GotoWithTag(0, false, &tags))
    return false;
  TParagraph* par = e.CPPar;
  TLine* line = e.CPLine;
  int pos = e.CPPosition;
  const int start = e.GetCPPosition() + (inner ? 1 : 0);
  const uint32_t reference = line->Attrs[pos].Reference;
  if (line->Chars[pos] == 1) {
    // A single code encloses nothing.
    e.SetSelPosLen(start, inner ? 0 : 1);
    return true;
  }
  // Moves par, line and pos on to the closing partner. For codes at 20 and 26, inner selects 5
  // characters from 21 and the outer form 7 from 20.
  if (!e.FindCode(true, par, line, pos, reference))
    return false;
  const int end = FlatOf(e, par, line, pos) + (inner ? 0 : 1);
  // An empty pair with inner has end equal to start. The cursor then goes between the codes and
  // the answer is still true, so callers that need text must check the selection's length, as
  // BookmarkDelete does.
  if (end > start)
    e.SetSelPosLen(start, end - start);
  else
    e.SetCPPosition(start);
  return true;
}

void TWPCustomRichText::BookmarkInput(const AnsiString& name)
{
  if (!Changing())
    return;
  ChangedAfter(*this, [&] {
    TUpdateBracket update(*this);
    InsertBookmark(*this, name);
  });
}

bool TWPCustomRichText::BookmarkSelect(const AnsiString& name, bool inner)
{
  const bool found = SelectCode(name, wpcoBookMark, inner);
  Memo()->Repaint();
  return found;
}

bool TWPCustomRichText::BookmarkMoveTo(const AnsiString& name)
{
  TWPRTFTextInput& e = *Memo();
  TList tags;
  if (!e.ObjReferenceList.Find_CNameList(name, wpcoBookMark, &tags) || !TextObjects()->GotoWithTag(0, false, &tags))
    return false;
  e.ShowCursor();
  return true;
}

void TWPCustomRichText::BookmarkDelete(const AnsiString& name, bool codes, bool text)
{
  if (!Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  ChangedAfter(*this, [&] {
    TRestoreOnExit<bool> unprotected(e.IgnoreProtection, true);
    if (text) {
      int start = 0, length = 0;
      if (SelectCode(name, wpcoBookMark, codes) && e.GetSelPosLen(start, length) && length > 0)
        e.DeleteSelection(false);
    } else if (codes) {
      TList tags;
      if (e.ObjReferenceList.Find_CNameList(name, wpcoBookMark, &tags) &&
          TextObjects()->GotoWithTag(0, false, &tags)) {
        // The text stays and only the codes go: character 127 is fed through the normal input path
        // with the cursor on the code. The array is closed by a zero because input takes a string.
        const char del[2] = {127, 0};
        e.input(del);
      }
    }
    e.ShowCursor();
  });
}

void TWPCustomRichText::BookmarkDeleteInPar(const AnsiString& prefix, TParagraph* par)
{
  if (!par)
    return;
  // Does not ask Changing or call Changed; that is up to the caller. CreateTableOfContents uses it
  // inside its own bracket.
  TWPRTFTextInput& e = *Memo();
  bool marked = false;
  for (TLine* l = par->FirstLine; l; l = l->Next)
    for (int i = 0; i < l->Length; ++i) {
      if (!IsCodeOfKind(e, l, i, wpcoBookMark))
        continue;
      const AnsiString code = e.ObjReferenceList.GetItemName(static_cast<int>(l->Attrs[i].Reference));
      // An empty prefix matches every bookmark, and case is ignored. A name shorter than the
      // prefix simply compares unequal, since substr from 0 does not raise.
      if (prefix.empty() || SameText(code.substr(0, prefix.size()), prefix)) {
        if (!marked)
          e.UndoBufferSaveTo(par, wpuReplaceParText, wputDeleteText);
        l->Attrs[i].Style += afsDelete;
        marked = true;
      }
    }
  if (marked)
    e.DeleteMarkedChar(par);
}

void TWPCustomRichText::BookmarkGetList(TStrings* list)
{
  if (!list)
    return;
  TWPRTFTextInput& e = *Memo();
  list->Clear();
  // Bookmark entries are marked anew from the codes in the text, so one whose codes are gone stays
  // unmarked.
  e.ObjReferenceList.ClearUsedFlags();
  for (TParagraph* par = e.FirstPar(); par; par = par->Next)
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i)
        if (IsCodeOfKind(e, l, i, wpcoBookMark))
          e.ObjReferenceList.SetUsed(static_cast<int>(l->Attrs[i].Reference), true);
  e.ObjReferenceList.Get_CNames(wpcoBookMark, list, true);
}

bool TWPCustomRichText::BookmarkAtXY(int x, int y, AnsiString& name, int& number)
{
  TWPRTFTextInput& e = *Memo();
  // Twips of the document to layout units.
  auto layout = [&](int twips) {
    // At 96 pixels per inch 720 twips give 48. The product is formed in 64 bits because it would
    // overflow an int above some 22 million twips at that resolution. With Rm1440 set, twips are
    // used as they are.
    return e.Rm1440 ? twips : static_cast<int>(static_cast<int64_t>(twips) * e.ScreenPixelsPerInch / 1440);
  };
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  e.Get_Lin_from_Y(par, line, layout(x), layout(y));
  if (!par || !line)
    return false;
  const int pos = e.GetCpFrom_LogX(par, line, layout(x));
  // Number is written even when the answer is false; name is set only on success.
  number = e.InsideCodeNr(par, line, pos, wpcoBookMark, nullptr);
  if (number <= 0)
    return false;
  name = e.ObjReferenceList.GetItemName(number);
  return true;
}

AnsiString TWPCustomRichText::BookmarkAtCP()
{
  TWPRTFTextInput& e = *Memo();
  const int number = e.InsideCodeNr(e.CPPar, e.CPLine, e.CPPosition, wpcoBookMark, nullptr);
  return number > 0 ? e.ObjReferenceList.GetItemName(number) : AnsiString();
}

int TWPCustomRichText::BookmarkAtParLin(TParagraph* par, TLine* line, int pos)
{
  return Memo()->InsideCodeNr(par, line, pos, wpcoBookMark, nullptr);
}

AnsiString TWPCustomRichText::BookmarkFirstInPar(TParagraph* par)
{
  TWPRTFTextInput& e = *Memo();
  const int number = e.FindCodeInPar(par, wpcoBookMark);
  return number > 0 ? e.ObjReferenceList.GetItemName(number) : AnsiString();
}

AnsiString TWPCustomRichText::BookmarkForceInPar(TParagraph* par, const AnsiString& format)
{
  if (!par || !par->FirstLine)
    return {};
  TWPRTFTextInput& e = *Memo();
  // Any bookmark already in the paragraph is returned, whether or not its name fits the format, so
  // repeated calls do not pile up codes.
  if (const int existing = e.FindCodeInPar(par, wpcoBookMark); existing > 0)
    return e.ObjReferenceList.GetItemName(existing);
  // The name is made before the item exists: a format that raises leaves no item behind.
  const int number = e.ObjReferenceList.Highest() + 1;
  const AnsiString name = Format(format, {number});
  TTextObj* entry = e.ObjReferenceList.Add(nullptr);
  // The entry's real number is read back, since the codes must refer to it; the number worked out
  // above serves only the name. With a highest number of 41, "_TOC%d" gives "_TOC42".
  const int added = e.ObjReferenceList.Current()->Number;
  entry->Typ = wpotCode;
  entry->CodeKind = wpcoBookMark;
  entry->CName = name;
  entry->Mode2 |= WPTextObjOpening | WPTextObjClosing;
  e.UndoBufferSaveTo(par, wpuReplaceParText, wputInsertObject);
  TAttr attr = par->EndAttr;
  attr.Style = WrtStyle{afsIsObject};
  attr.Reference = static_cast<uint32_t>(added);
  e.PutCharAt(par, par->FirstLine, 0, 2, &attr);
  // Fetched after the opening code is in, because that lengthens the line: a single line of 8
  // characters now has 9, and the closing code goes to position 9.
  TLine* last = e.Get_LastLine(par);
  e.PutCharAt(par, last, last->Length, 3, &attr);
  par->Prop += paprMustReformat;
  e.ReformatText(false);
  return name;
}

int TWPCustomRichText::OpenCodes(TParagraph* par, TLine* line, int pos, TList* list, TTextObjCodes kind)
{
  return Memo()->InsideCodeNr(par, line, pos, kind, list);
}

int TWPCustomRichText::OpenCodesAtCP(TList* list, TTextObjCodes kind)
{
  TWPRTFTextInput& e = *Memo();
  return e.InsideCodeNr(e.CPPar, e.CPLine, e.CPPosition, kind, list);
}

bool TWPCustomRichText::GetCodeTags(TList* list, TTextObjCodes kind, const AnsiString& name)
{
  return Memo()->ObjReferenceList.Find_CNameList(name, kind, list);
}

TAttr* TWPCustomRichText::FindCode(bool forward, TParagraph*& par, TLine*& line, int& pos, int reference)
{
  return Memo()->FindCode(forward, par, line, pos, static_cast<uint32_t>(reference));
}

int TWPCustomRichText::FindCodesFromTagList(TList* pars, TList* lines, TList* positions, TList* references,
                                            TList* filter)
{
  return Memo()->FindCodesFromTagList(pars, lines, positions, references, filter);
}

void TWPCustomRichText::DeleteCode(bool forward, TParagraph* par, TLine* line, int pos, int reference)
{
  Memo()->DeleteCode(forward, par, line, pos, static_cast<uint32_t>(reference));
}

int TWPCustomRichText::FindCodeFromTagList(TParagraph*& par, TLine*& line, int& pos, TList* references)
{
  return Memo()->FindSingleCode(par, line, pos, references);
}

void TWPCustomRichText::RefreshCodes()
{
  Memo()->FormatLinesWithCodes(true);
  Memo()->Repaint();
}

void TWPCustomRichText::InputCode(TTextObjCodes kind, const AnsiString& codeName, const AnsiString& name, int value)
{
  InputCodeEntry(*this, kind, codeName, name, value, false);
}

void TWPCustomRichText::InputSingleCode(TTextObjCodes kind, const AnsiString& codeName, const AnsiString& name,
                                        int value)
{
  InputCodeEntry(*this, kind, codeName, name, value, true);
}

// ---------------------------------------------------------------------------------------------
// Table of contents.

int TWPCustomRichText::CreateTableOfContents(const AnsiString& bookmark, TWPTableOfContentsOptions options,
                                             TParagraph* stop, const AnsiString& title)
{
  // The entries are paragraphs of their own: typed into a table cell they would break the table.
  if (IsTablePar(Memo()->CPPar) || !Changing())
    return 0;
  TWPRTFTextInput& e = *Memo();
  int entries = 0;
  ChangedAfter(*this, [&] {
    TUpdateBracket update(*this);
    int start = 0, length = 0;
    // With an existing bookmark the old content is deleted, protected or not, so calling again
    // replaces the table instead of adding a second one.
    if (SelectCode(bookmark, wpcoBookMark, true)) {
      if (e.GetSelPosLen(start, length) && length > 0) {
        TRestoreOnExit<bool> unprotected(e.IgnoreProtection, true);
        e.DeleteSelection(false);
      }
    } else {
      HideSelection();
      InsertBookmark(*this, bookmark);
      // InsertBookmark leaves the cursor behind the closing mark. The step back puts it between
      // the marks, so that the entries are typed inside the bookmark and a later call can find
      // them.
      e.SetCPPosition(e.GetCPPosition() - 1);
    }
    // The headings are collected before the first entry is typed.
    TTextHeader& header = e.Header();
    // The right edge of the text area, less the paragraph's right indent and 37. A page width of
    // 12240 with margins of 1440 each and no indent gives 9323.
    const int tabX = header.GetLogPageWidth() - header.LeftMargin() - header.RightMargin() -
                     (e.CPPar ? e.CPPar->IndentRight : 0) - 37;
    const int tab = header.AddTab(tabX, tkRight);
    // Tab index 3 gives bit value 8. An index outside the mask's range gives 0, as shifting by it
    // would be undefined, and the 64-bit one is needed for indexes from 32 up.
    const uint64_t tabBits = tab >= 0 && tab < WPTabCount ? uint64_t(1) << tab : 0;
    std::vector<TParagraph*> headings;
    // Starts behind the cursor's paragraph, so headings before the table are not listed, and stop
    // itself is excluded. Old "_TOC" bookmarks are removed from each paragraph passed, whether it
    // is a heading or not.
    for (TParagraph* par = e.CPPar ? e.CPPar->Next : nullptr; par && par != stop; par = par->Next) {
      if (options.Contains(wptocDeleteTOCBookmarks))
        BookmarkDeleteInPar("_TOC", par);
      if (!par->Prop.Contains(paprIsOutline))
        continue;
      if (Trim(HeadingText(par)).empty())
        continue;
      headings.push_back(par);
    }
    if (!title.empty() && !headings.empty()) {
      InputText(title.c_str());
      InputText("\r");
    }
    for (TParagraph* heading : headings) {
      // The paragraph that the last "\r" opened, or the cursor's own for the first entry. Its
      // format is set before the text is typed; tabs and numbering are replaced and the indents
      // come from the heading.
      TParagraph* par = e.CPPar;
      par->TabBits = tabBits;
      par->NumberStyle = 0;
      par->NumberLevel = 0;
      par->IndentLeft = heading->IndentLeft;
      par->IndentFirst = heading->IndentFirst;
      TAttr attr = heading->EndAttr;
      attr.Style -= WrtStyle{afsIsInsertpoint, afsAutomatic, afsIsObject, afsIsFootnote, afsDelete, afsHyperLink,
                             afsHidden};
      attr.Reference = 0;
      e.ActAttr = attr;
      const AnsiString name = BookmarkForceInPar(heading, "_TOC%d");
      // The heading may just have received its bookmark codes. They are objects, which HeadingText
      // leaves out, so the typed entry has the plain words only.
      InputText(Trim(HeadingText(heading)).c_str());
      InputText("\t");
      // The reference code goes in as a character of the model: the update's end lays out and
      // marks the bookmarks once, instead of once per typed code.
      const int reference = e.ObjReferenceList.AddUnique(name, wpcoReference);
      TAttr code = e.ActAttr;
      code.Style = WrtStyle{afsIsObject};
      code.Reference = static_cast<uint32_t>(reference);
      code.Width = 0;
      // PutCharAt does not move the cursor, so it is advanced by hand. Otherwise the "\r" would
      // split the line before the code and push it into the next entry. If the character is
      // refused, the cursor stays.
      if (e.PutCharAt(e.CPPar, e.CPLine, e.CPPosition, 1, &code))
        ++e.CPPosition;
      InputText("\r");
      ++entries;
    }
  });
  return entries;
}

// ---------------------------------------------------------------------------------------------
// Footnotes.

int TWPCustomRichText::FootNoteInsert(char mark, int n, const AnsiString& text)
{
  if (!Changing())
    return 0;
  const int number = Memo()->SetFootnote(mark, n, text);
  // Changed is called only when a footnote was really made, unlike in the methods that use
  // ChangedAfter.
  if (number != 0)
    Changed();
  return number;
}

bool TWPCustomRichText::FootNoteGet(int& number, int& footnoteNumber, AnsiString& text)
{
  return Memo()->FootnoteList.FindFootnote(number, footnoteNumber, text);
}

void TWPCustomRichText::FootnoteGetList(TStrings* list, bool withNumbers, bool withMark)
{
  if (!list)
    return;
  TWPRTFTextInput& e = *Memo();
  TScreenLock lock(*this);
  // Entries are appended: the list is not cleared first, unlike in GetFields and BookmarkGetList.
  for (TParagraph* par = e.FirstPar(); par; par = par->Next)
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i) {
        const TAttr* a = AttrAt(l, i);
        if (!a || !a->Style.Contains(afsIsFootnote) || l->Chars[i] == 13)
          continue;
        const int number = static_cast<int>(a->Reference);
        const TWPFootnoteData* data = e.FootnoteList.GetData(number);
        if (!data)
          continue;
        // With both options a mark "*", number 3 and the text "See below" give "*3) See below".
        AnsiString entry;
        if (withMark)
          entry += l->Chars[i];
        if (withNumbers)
          entry += IntToStr(data->Number) + ") ";
        entry += data->Text;
        // The object slot holds the footnote's reference number cast to a pointer. It must be cast
        // back to a number and never followed or freed as an object.
        list->AddObject(entry, reinterpret_cast<TObject*>(static_cast<intptr_t>(number)));
      }
}

void* TWPCustomRichText::FootNoteAtCP()
{
  TWPRTFTextInput& e = *Memo();
  const TAttr* a = AttrAt(e.CPLine, e.CPPosition);
  if (!a || !a->Style.Contains(afsIsFootnote))
    return nullptr;
  return e.FootnoteList.GetData(static_cast<int>(a->Reference));
}

namespace {

// Calls `visit` (flat position, attribute) for every character of the lines that have attributes,
// in text order, until it answers false.
template <class Visit>
void ForEachAttributedChar(TWPRTFTextInput& e, Visit visit)
{
  int flat = 0;
  for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
    for (const TLine* l = par->FirstLine; l; l = l->Next) {
      if (l->Attrs)
        for (int i = 0; i < l->Length; ++i)
          if (!visit(flat + i, l->Attrs[i]))
            return;
      // Lines without attributes are not visited but still counted, and each paragraph end counts
      // one. After a paragraph of 5 characters the next one starts at 6.
      flat += l->Length;
    }
    ++flat;
  }
}

}  // namespace

bool TWPCustomRichText::FootnoteFindNext(int& number, int& position)
{
  TWPRTFTextInput& e = *Memo();
  if (position < 0)
    position = e.GetCPPosition();
  // Position 0 includes the first character, while 20 starts at 21. A negative position is
  // replaced by the cursor's, and stays replaced when nothing is found.
  const int from = position == 0 ? 0 : position + 1;
  bool found = false;
  ForEachAttributedChar(e, [&](int flat, const TAttr& a) {
    if (flat < from || !a.Style.Contains(afsIsFootnote) ||
        (number != 0 && a.Reference != static_cast<uint32_t>(number)))
      return true;
    // A number of 0 matches any footnote, but is overwritten here. To search for any footnote
    // again the caller has to set it back to 0.
    number = static_cast<int>(a.Reference);
    position = flat;
    found = true;
    return false;
  });
  return found;
}

bool TWPCustomRichText::FootnoteFindPrior(int& number, int& position)
{
  TWPRTFTextInput& e = *Memo();
  if (position < 0)
    position = e.GetCPPosition();
  const int to = position - 1;
  int foundNumber = 0, foundPosition = -1;
  ForEachAttributedChar(e, [&](int flat, const TAttr& a) {
    if (flat > to)
      return false;
    // The walk only goes forward, so each hit replaces the one before and the last one ahead of
    // position remains. A position of 0 makes to -1 and nothing is found. Number changes only on
    // success.
    if (a.Style.Contains(afsIsFootnote) && (number == 0 || a.Reference == static_cast<uint32_t>(number))) {
      foundNumber = static_cast<int>(a.Reference);
      foundPosition = flat;
    }
    return true;
  });
  if (foundPosition < 0)
    return false;
  number = foundNumber;
  position = foundPosition;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Iteration, scrolling and empty lines.

int TWPCustomRichText::CallForCurrentChars(const AnsiString& s, int n, const TWPCharacterProc& procedure)
{
  if (!procedure)
    return 0;
  TWPRTFTextInput& e = *Memo();
  int calls = 0;
  // Three cases in order: selected table cells, a text selection, or neither. The procedure gets
  // pointers into the lines and may change characters and attributes, but must not add or remove
  // lines or paragraphs while these loops walk them.
  if (e.SelectedCellCount > 0) {
    for (TParagraph* par = e.FirstPar(); par; par = par->Next)
      if (par->Prop.Contains(paprIsSelected))
        for (TLine* l = par->FirstLine; l; l = l->Next)
          for (int i = 0; i < l->Length; ++i, ++calls)
            procedure(this, s, n, par, l, i, &l->Chars[i], l->Attrs ? &l->Attrs[i] : nullptr);
    return calls;
  }
  int start = 0, length = 0;
  if (e.GetSelPosLen(start, length) && length > 0) {
    int flat = 0;
    const int end = start + length;
    for (TParagraph* par = e.FirstPar(); par && flat < end; par = par->Next) {
      for (TLine* l = par->FirstLine; l && flat < end; l = l->Next) {
        for (int i = 0; i < l->Length; ++i)
          if (flat + i >= start && flat + i < end) {
            procedure(this, s, n, par, l, i, &l->Chars[i], l->Attrs ? &l->Attrs[i] : nullptr);
            ++calls;
          }
        flat += l->Length;
      }
      ++flat;
    }
    return calls;
  }
  // Without a selection the typing attribute is handed over once, with nil for paragraph, line and
  // character. The procedure has to cope with that.
  procedure(this, s, n, nullptr, nullptr, 0, nullptr, &e.ActAttr);
  return 1;
}

int TWPCustomRichText::CallForCurrentParagraphs(const AnsiString& s, int n, const TWPParagraphProc& procedure)
{
  if (!procedure)
    return 0;
  TWPRTFTextInput& e = *Memo();
  int calls = 0;
  if (e.SelectedCellCount > 0) {
    for (TParagraph* par = e.FirstPar(); par; par = par->Next)
      if (par->Prop.Contains(paprIsSelected)) {
        procedure(this, s, n, par);
        ++calls;
      }
    return calls;
  }
  int start = 0, length = 0;
  if (e.GetSelPosLen(start, length) && length > 0) {
    int flat = 0;
    const int end = start + length;
    for (TParagraph* par = e.FirstPar(); par && flat < end; par = par->Next) {
      int parLength = 0;
      for (const TLine* l = par->FirstLine; l; l = l->Next)
        parLength += l->Length;
      // The paragraph holds a selected character or its selected end.
      if (flat + parLength >= start) {
        procedure(this, s, n, par);
        ++calls;
      }
      flat += parLength + 1;
    }
    return calls;
  }
  if (!e.CPPar)
    return 0;
  procedure(this, s, n, e.CPPar);
  return 1;
}

void TWPCustomRichText::ScrollToPosition(int position, int x, int y)
{
  TWPRTFTextInput& e = *Memo();
  e.SetCPPosition(position);
  if (!e.CPPar || !e.CPLine)
    return;
  // Scrolls so that the place appears x and y screen units from the window's corner. A line at
  // 5000 with y worth 600 twips gives an offset of 4400; a line at 300 would give a negative one
  // and is held at 0.
  e.TopOffset = std::max(0, e.CPLine->Top - e.ScreenToTwip(y));
  e.LeftOffset = std::max(0, e.GetXFromCP_Log(e.CPPar, e.CPLine, e.CPPosition) - e.ScreenToTwip(x));
  e.Set_TopOffset(nullptr);
  e.Repaint();
}

void TWPCustomRichText::SkipEmptyLines()
{
  TWPRTFTextInput& e = *Memo();
  // Empty means a single line of length 0; a blank or a code makes the paragraph count as filled.
  // The walk ends at the last paragraph even if that is empty, and only the cursor fields change,
  // without a repaint.
  while (e.CPPar && e.CPPar->Next && e.CPPar->FirstLine && !e.CPPar->FirstLine->Next &&
         e.CPPar->FirstLine->Length == 0) {
    e.CPPar = e.CPPar->Next;
    e.CPLine = e.CPPar->FirstLine;
    e.CPPosition = 0;
  }
}

}  // namespace ampwise
