// TWPCustomRichText: fields and insert points, merge tokens, the clean-ups after a merge.
#include <algorithm>
#include <string>

#include "platform/core/RestoreOnExit.h"
#include "platform/core/SysUtils.h"
#include "richtext/editor/WPRich.h"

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
  edit.Changed();
}

// Ends an undo level of the engine when it goes out of scope.
class TUndoLevel {
public:
  explicit TUndoLevel(TWPRTFTextInput& engine) : FEngine(engine) { FEngine.StartUndolevel(); }
  ~TUndoLevel() { FEngine.EndUndolevel(); }
  TUndoLevel(const TUndoLevel&) = delete;
  TUndoLevel& operator=(const TUndoLevel&) = delete;

private:
  TWPRTFTextInput& FEngine;
};

const TAttr* AttrAt(const TLine* line, int pos)
{
  return line && line->Attrs && pos >= 0 && pos < line->Length ? &line->Attrs[pos] : nullptr;
}

bool IsInsertPointChar(const TLine* line, int pos)
{
  const TAttr* attr = AttrAt(line, pos);
  return attr && attr->Style.Contains(afsIsInsertpoint);
}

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

bool IsTablePar(const TParagraph* par)
{
  return par && par->Prop.Contains(paprIsTable);
}

// The paragraph position of a place (the lengths of the lines before it plus its position).
int ParPosOf(const TParagraph* par, const TLine* line, int pos)
{
  for (const TLine* l = par->FirstLine; l && l != line; l = l->Next)
    pos += l->Length;
  return pos;
}

// A paragraph's characters and attributes as one run, for walks inside a paragraph; the places
// map back to (line, position).
struct TParRun {
  explicit TParRun(TParagraph* par)
  {
    for (TLine* l = par->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i)
        Places.push_back({l, i});
  }
  int Size() const { return static_cast<int>(Places.size()); }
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
  if (at < 0 || at >= run.Size() || !RunIsField(run, at))
    return false;
  const uint32_t ref = run.Attr(at)->Reference;
  from = at;
  while (!run.Attr(from)->Style.Contains(afsIsInsertpoint) && from > 0 && RunIsField(run, from - 1) &&
         run.Attr(from - 1)->Reference == ref)
    --from;
  to = from;
  const bool edit = run.Attr(from)->Style.Contains(afsIsInsertpoint) &&
                    static_cast<uint8_t>(run.Char(from)) == WPEditFieldStart;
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

// The cursor's index in its paragraph's run; the character there is the one at the cursor.
int CursorIndex(const TWPRTFTextInput& e)
{
  return ParPosOf(e.CPPar, e.CPLine, e.CPPosition);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Inserting fields.

int TWPCustomRichText::InputField(char code, const AnsiString& text, const AnsiString& name)
{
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
    const int start = e.GetCPPosition() + 1;
    const int number = e.InsertField(static_cast<char>(WPEditFieldStart), text, name, name, "", 0);
    // A protected place takes no field, and a closing delimiter without entry would be an orphan.
    if (number <= 0)
      return;
    e.AddInsertPoint(static_cast<char>(WPEditFieldEnd), number);
    if (select)
      e.SetSelPosLen(start, static_cast<int>(text.size()));
  });
}

// ---------------------------------------------------------------------------------------------
// Merge tokens.

void TWPCustomRichText::ReplaceTokens(const AnsiString& open, const AnsiString& close)
{
  if (open.empty() || close.empty() || !Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  TWPTextFinder finder;
  finder.Bind(&e);
  finder.WildCard = '*';
  const AnsiString pattern = open + "*" + close;
  // No layout and no painting while the tokens are replaced; the end of the update lays out.
  BeginUpdate();
  ChangedAfter(*this, [&] {
    struct TEndUpdate {
      TWPCustomRichText* Rich;
      ~TEndUpdate() { Rich->EndUpdate(); }
    } endUpdate{this};
    while (finder.Next(pattern)) {
      const int hit = finder.GetFoundPos();
      const int length = finder.GetFoundLen();
      const AnsiString token = finder.GetFoundText();
      TAttr attr;
      finder.GetFoundAttr(attr);
      auto skip = [&] { finder.MoveTo(hit + length); };
      e.SetCPPosition(hit + 1);
      const TAttr* second = AttrAt(e.CPLine, e.CPPosition);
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
      const size_t tilde = name.find('~', 1);
      if (tilde != AnsiString::npos) {
        display = name.substr(tilde + 1);
        name = name.substr(0, tilde);
      }
      e.SetSelPosLen(hit, length);
      if (!e.DeleteSelection(false)) {
        // Protected text keeps its token.
        e.SetSelPosLen(0, 0);
        skip();
        continue;
      }
      e.SetCPPosition(hit);
      attr.Style -= WrtStyle{afsIsInsertpoint, afsAutomatic, afsIsObject, afsIsFootnote, afsDelete};
      attr.Reference = 0;
      e.ActAttr = attr;
      e.InsertField('C', name, name, display, "", 0);
      finder.MoveTo(e.GetCPPosition());
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Removing and changing fields and characters.

void TWPCustomRichText::DeleteFields()
{
  if (!Changing())
    return;
  TWPRTFTextInput& e = *Memo();
  ChangedAfter(*this, [&] {
    TUndoLevel level(e);
    LockScreen();
    struct TUnlock {
      TWPCustomRichText* Rich;
      ~TUnlock() { Rich->UnLockScreen(true); }
    } unlock{this};
    for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
      bool any = false;
      for (const TLine* l = par->FirstLine; l && !any; l = l->Next)
        for (int i = 0; i < l->Length && !any; ++i)
          any = IsFieldChar(l, i);
      if (!any)
        continue;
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
          if (!filter.Empty() && (!l->Attrs || (l->Attrs[i].Style * filter) != filter))
            continue;
          if (!saved) {
            e.UndoBufferSaveTo(par, wpuReplaceParText, wputChangeAttributes);
            saved = true;
          }
          const char replacement = c == c1 ? new1 : new2;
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
  int pos = fromStart ? 0 : e.CPPosition + 1;
  for (; par; par = par->Next, line = par ? par->FirstLine : nullptr, pos = 0)
    for (; line; line = line->Next, pos = 0)
      for (; pos < line->Length; ++pos) {
        if (!IsInsertPointChar(line, pos))
          continue;
        const AnsiString name = e.InsertpointList.GetAString(static_cast<int>(line->Attrs[pos].Reference));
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
  if (!FieldRange(run, CursorIndex(e), from, to) || !Changing())
    return false;
  ChangedAfter(*this, [&] {
    e.UndoBufferSaveTo(e.CPPar, wpuReplaceParText, wputDeleteText);
    for (int i = from; i < to; ++i) {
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
          if (static_cast<unsigned char>(l->Chars[i]) > 32 || (a && a->Style.Contains(afsIsObject)))
            done = true;
          else
            ++count;
        }
      if (!done && par->Next && !IsTablePar(par->Next))
        ++count;
      else
        done = true;
    }
    if (count == 0)
      return;
    const int cursor = e.GetCPPosition();
    BeginUpdate();
    struct TEndUpdate {
      TWPCustomRichText* Rich;
      ~TEndUpdate() { Rich->EndUpdate(); }
    } endUpdate{this};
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
  if (par->Prop.Contains(paprNewPage) && par->Next)
    par->Next->Prop += paprNewPage;
  if (e.CPPar == par && par->Prev) {
    e.CPPar = par->Prev;
    e.CPLine = e.Get_LastLine(par->Prev);
    e.CPPosition = e.CPLine->Length;
  }
  int index = 0;
  for (TParagraph* p = e.FirstPar(); p && p != par; p = p->Next)
    ++index;
  e.DeletePar(index);
}

// Cuts the trailing blanks (0 and 4 .. 32) of the paragraph's last lines; true when any went.
bool CutTrailingBlanks(TWPRTFTextInput& e, TParagraph* par)
{
  bool cut = false;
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
    if (l->Length > 0)
      break;
  }
  return cut;
}

// Empties the paragraph's lines.
void EmptyParagraphText(TWPRTFTextInput& e, TParagraph* par)
{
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
    const TParagraph* cursorPar = e.CPPar;
    const int cursor = e.GetCPPosition();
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
    TParagraph* par = e.FirstPar();
    while (par && par->Next)
      par = par->Next;
    bool emptied = false;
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
    TParagraph* last = e.FirstPar();
    while (last && last->Next)
      last = last->Next;
    bool changed = false;
    bool emptied = false;
    for (TParagraph* par = last; par && par->Prev && !IsTablePar(par);) {
      TParagraph* prev = par->Prev;
      if (emptyFields(par)) {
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
    last = e.FirstPar();
    while (last && last->Next)
      last = last->Next;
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

}  // namespace ampwise
