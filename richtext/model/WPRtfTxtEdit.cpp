// Editing primitives of the document: line content, deleting and breaking, access by paragraph
// number, the protection test, and the code pairs the deletion of a code character needs.
#include <algorithm>
#include <cstring>

#include "platform/core/Hooks.h"
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

namespace {

// Moves count character slots (and their attributes) of a line inside its buffers.
void MoveSlots(TLine* line, int to, int from, int count)
{
  // A count of zero or less means nothing stands behind the edit. Callers count the end slot in,
  // so the terminating zero and the end attribute travel with the text.
  if (count <= 0)
    return;
  // Source and target overlap whenever a gap is opened or closed inside one line, which memmove
  // allows and memcpy does not.
  std::memmove(line->Chars + to, line->Chars + from, static_cast<size_t>(count));
  if (line->Attrs)
    AttribCopy(line->Attrs, to, line->Attrs, from, count);
}

// The line holding paragraph position `pos` and the position inside it; a position at the end of
// a line stays in that line, one beyond the text gives the end of the last line.
TLine* LineAt(const TParagraph* par, int& pos)
{
  if (!par)
    return nullptr;
  pos = std::max(pos, 0);
  TLine* line = par->FirstLine;
  // With lines of 5 and 3 characters, position 5 stays at the end of the first line, 6 becomes 1
  // in the second, and 20 becomes 15 there and is then cut to 3. The subtraction changes the
  // caller's pos, which afterwards counts inside the returned line.
  while (line && pos > line->Length && line->Next) {
    pos -= line->Length;
    line = line->Next;
  }
  if (line && pos > line->Length)
    pos = line->Length;
  return line;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Line content

int TWPRTFText::SetBufferAt(TParagraph* par, TLine* line, int pos, int count, const char* text, int length,
                            const TAttr* attr)
{
  // Replaces count characters at pos by length characters of text, inside this line if it can hold
  // them and over several lines otherwise. The result is the change in length, but 0 also comes
  // back for a cut that reaches the line's end and for a line that could not grow, so SetLineText
  // looks at line->Length instead.
  if (!line)
    return 0;
  pos = std::clamp(pos, 0, static_cast<int>(line->Length));
  count = std::clamp(count, 0, line->Length - pos);
  length = text ? std::max(length, 0) : 0;
  if (count <= 0 && length <= 0)
    return 0;
  if (par)
    par->Prop += paprMustReformat;
  // Taken by value before slots move or the buffers are reallocated, since the source may be a
  // slot of this very line. With pos at the line's end the end slot supplies the attribute.
  const TAttr newAttr = attr ? *attr : (line->Attrs ? line->Attrs[pos] : ActAttr);
  // Nothing stands behind the removed range, so a lower Length and a new terminator do the whole
  // job.
  if (length == 0 && pos + count == line->Length) {
    line->Length = static_cast<uint16_t>(pos);
    line->Chars[pos] = 0;
    ClampPositionsIn(line);
    return 0;
  }
  const int growth = length - count;
  // The 6 is the same reserve that the ReAllocLine call further down asks for, so a line that
  // passes this test never requests more than the limit.
  if (growth > 0 && line->Length + growth + 6 > WPMaxLineCapacity - 1) {
    // More than one line holds: the text goes on in lines of its own, followed by the rest of this
    // line, instead of being dropped.
    while (line->Length - (pos + count) > WPMaxLineChars)  // a rest longer than a new line takes
      SplitLineAt(line, line->Length - WPMaxLineChars);
    // The split comes first and the cut at pos second: the kept rest already has its own line by
    // then, so exactly the count replaced characters are dropped.
    SplitLineAt(line, pos + count);
    line->Length = static_cast<uint16_t>(pos);
    line->Chars[pos] = 0;
    // This line is filled up to WPMaxLineChars; the lower bound 0 covers a pos already beyond
    // that. If the line cannot grow, head becomes 0 and the whole text goes into the lines that
    // follow.
    int head = std::clamp(WPMaxLineChars - pos, 0, length);
    if (head > 0 && !ReAllocLine(line, pos + head + 1))
      head = 0;
    if (head > 0) {
      std::memcpy(line->Chars + pos, text, static_cast<size_t>(head));
      if (line->Attrs)
        std::fill(line->Attrs + pos, line->Attrs + pos + head + 1, newAttr);
      line->Length = static_cast<uint16_t>(pos + head);
      line->Chars[line->Length] = 0;
    }
    // The new lines go directly behind this one and so in front of the rest that was split off,
    // which keeps the reading order.
    AppendTextLines(line, std::string_view(text + head, static_cast<size_t>(length - head)), newAttr);
    ClampPositionsIn(line);
    return growth;
  }
  // Example: 2 characters at position 1 of "abcdef" are replaced by "WXYZ". Growth is 2, slots 3
  // to 6 ("def" and the end slot) move to 5 to 8, and Length becomes 8. Failing to grow returns
  // before a character has changed.
  if (growth > 0 && line->Length + growth >= line->Capacity && !ReAllocLine(line, line->Length + growth + 6))
    return 0;
  // The rest of the line and its end slot move behind the new characters.
  MoveSlots(line, pos + length, pos + count, line->Length - pos - count + 1);
  if (length > 0) {  // a deletion may pass no text at all
    std::memcpy(line->Chars + pos, text, static_cast<size_t>(length));
    if (line->Attrs)
      std::fill(line->Attrs + pos, line->Attrs + pos + length, newAttr);
  }
  line->Length = static_cast<uint16_t>(line->Length + growth);
  line->Chars[line->Length] = 0;
  ClampPositionsIn(line);
  return growth;
}

void TWPRTFText::SetStringAt(TParagraph* par, TLine* line, int pos, int count, const AnsiString& text)
{
  // The null attribute makes the new text take over the attribute found at pos.
  SetBufferAt(par, line, pos, count, text.data(), static_cast<int>(text.size()), nullptr);
}

// Puts one character at pos. With a null line, pos counts from the start of the paragraph and
// LineAt finds the line; otherwise it counts inside the given line. False means that the character
// was not put in.
bool TWPRTFText::PutCharAt(TParagraph* par, TLine* line, int pos, char ch, const TAttr* attr)
{
  if (!par)
    return false;
  if (!line)
    line = LineAt(par, pos);
  if (!line)
    return false;
  pos = std::clamp(pos, 0, static_cast<int>(line->Length));
  if (IsProtected(par, line, pos))
    return false;
  if (par->Prop.Contains(paprIsTable) && par->Cell && par->Cell->MergeCount > 239) {
    MessageBeep(0);
    return false;
  }
  // The line grows while up to three slots are still free, and by enough that the next few
  // characters need no new buffer.
  if (line->Capacity - line->Length < 4 && !ReAllocLine(line, line->Length + 10)) {
    // The line cannot grow (its capacity is 16 bits): it is halved and the character goes into the
    // half that holds pos, instead of being dropped.
    const int half = line->Length / 2;
    TLine* after = SplitLineAt(line, half);
    // With 1000 characters and pos 700, the character goes to position 200 of the second half. A
    // pos equal to half stays at the end of the first half.
    if (after && pos > half) {
      line = after;
      pos -= half;
    }
    if (line->Capacity - line->Length < 4 && !ReAllocLine(line, line->Length + 10))
      return false;
  }
  // The last guard before writing: the character and the terminator must both fit.
  if (line->Length + 1 >= line->Capacity)
    return false;
  const TAttr a = attr ? *attr : ActAttr;
  // Overwriting needs a character to replace. At the end of the line the character is added even
  // when Inserting is off, so the following line is left alone.
  if (pos < line->Length && !Inserting) {
    line->Chars[pos] = ch;
  } else {
    MoveSlots(line, pos + 1, pos, line->Length - pos + 1);
    line->Chars[pos] = ch;
    ++line->Length;
    line->Chars[line->Length] = 0;
  }
  if (line->Attrs)
    line->Attrs[pos] = a;
  line->State += listWasChanged;
  par->Prop += paprMustReformat;
  return true;
}

// Moves everything from pos on into a new line directly behind this one. Null means that nothing
// stood there and the line is unchanged; PutCharAt and InsertParAt rely on that. There is no
// paragraph here to mark, so marking it for reformatting is left to the caller.
TLine* TWPRTFText::SplitLineAt(TLine* line, int pos)
{
  const int rest = line->Length - pos;
  if (rest <= 0)
    return nullptr;
  // NewLine takes the line to insert behind and hands the new one back in the same variable, hence
  // the copy of the pointer.
  TLine* after = line;
  NewLine(after, rest);
  // Splitting 10 characters at 4 gives a rest of 6, and 7 slots are copied so that the terminator
  // comes along. The attributes include the end slot in the same way.
  std::memcpy(after->Chars, line->Chars + pos, static_cast<size_t>(rest) + 1);
  if (after->Attrs && line->Attrs)
    AttribCopy(after->Attrs, 0, line->Attrs, pos, rest + 1);
  after->Length = static_cast<uint16_t>(rest);
  line->Length = static_cast<uint16_t>(pos);
  line->Chars[pos] = 0;
  // A cursor or selection end behind the split point moves with its characters.
  auto follow = [&](TLine*& l, int& p) {
    // A position exactly at the split stays at the end of the first line.
    if (l == line && p > pos) {
      l = after;
      p -= pos;
    }
  };
  follow(CPLine, CPPosition);
  follow(BlockStartLine, BlockStartPos);
  follow(BlockEndLine, BlockEndPos);
  return after;
}

// Cuts the text into lines of at most WPMaxLineChars characters. NewLine moves after on to each
// new line, so the pieces stay in order. A null after starts a loose chain, which InsertTextAt
// links in by itself. The result is the first new line, or null for empty text.
TLine* TWPRTFText::AppendTextLines(TLine* after, std::string_view text, const TAttr& attr)
{
  TLine* first = nullptr;
  while (!text.empty()) {
    const size_t n = std::min<size_t>(text.size(), WPMaxLineChars);
    NewLine(after, static_cast<int>(n));
    std::memcpy(after->Chars, text.data(), n);
    after->Chars[n] = 0;
    if (after->Attrs)
      std::fill(after->Attrs, after->Attrs + n + 1, attr);
    after->Length = static_cast<uint16_t>(n);
    if (!first)
      first = after;
    text.remove_prefix(n);
  }
  return first;
}

void TWPRTFText::InsertTextAt(TParagraph* par, int pos, const char* text, const TAttr* attr)
{
  if (!par || !text || !*text)
    return;
  // Without a given attribute the text gets a default one, not ActAttr as in PutCharAt.
  const TAttr a = attr ? *attr : TAttr{};
  const std::string_view chars(text);
  if (pos <= 0) {
    // The text becomes the paragraph's first lines.
    TLine* head = AppendTextLines(nullptr, chars, a);
    // head cannot be null, because empty text was turned away above. Cursor and selection need no
    // change: their lines stay the same objects and only stand further back.
    TLine* last = head;
    while (last->Next)
      last = last->Next;
    last->Next = par->FirstLine;
    if (par->FirstLine)
      par->FirstLine->Prev = last;
    par->FirstLine = head;
    return;
  }
  // LineAt turns pos into a position inside the line. When that is the line's end, SplitLineAt
  // does nothing and the new lines simply follow.
  TLine* line = LineAt(par, pos);
  SplitLineAt(line, pos);
  AppendTextLines(line, chars, a);
  par->Prop += paprMustReformat;
}

// Removes plain characters across the lines of one paragraph, without a protection test and
// without releasing object references. Lines that become empty stay in the chain with Length 0.
// Example: with lines of 5 and 4 characters, deleting 4 from position 3 takes 2 from each.
void TWPRTFText::DeleteTextAt(TParagraph* par, int pos, int count)
{
  if (!par || count < 1 || pos < 0 || pos > GetParLength(par))
    return;
  TLine* line = LineAt(par, pos);
  while (line && count > 0) {
    const int n = std::min(count, line->Length - pos);
    if (n > 0) {
      MoveSlots(line, pos, pos + n, line->Length - pos - n + 1);
      line->Length = static_cast<uint16_t>(line->Length - n);
      line->Chars[line->Length] = 0;
      ClampPositionsIn(line);
      count -= n;
    }
    line = line->Next;
    pos = 0;
  }
  par->Prop += paprMustReformat;
}

// The buffer needs count + 1 bytes, since a zero follows the copied characters. Lines are joined
// without a separator, and the result is the number of characters copied, which is smaller than
// count when the paragraph ends first.
int TWPRTFText::GetTextAt(const TParagraph* par, int pos, int count, char* buffer) const
{
  if (!buffer)
    return 0;
  buffer[0] = 0;
  if (!par || count <= 0)
    return 0;
  int copied = 0;
  for (const TLine* line = LineAt(par, pos); line && copied < count; line = line->Next, pos = 0) {
    const int n = std::min(count - copied, line->Length - pos);
    if (n > 0) {
      std::memcpy(buffer + copied, line->Chars + pos, static_cast<size_t>(n));
      copied += n;
    }
  }
  buffer[copied] = 0;
  return copied;
}

void TWPRTFText::ChangeAttrAt(TParagraph* par, int pos, int count, const TAttr* attr)
{
  if (!par || !attr || count == 0 || pos < 0 || pos > GetParLength(par))
    return;
  TLine* line = LineAt(par, pos);
  for (; line && count > 0; line = line->Next, pos = 0) {
    if (!line->Attrs)
      return;
    // A given Size of 0 means that each character keeps its own size while everything else is
    // replaced.
    auto set = [&](TAttr& target) {
      const uint8_t size = target.Size;
      target = *attr;
      if (attr->Size == 0)
        target.Size = size;
    };
    // n is 0 when pos stands at the line's end; then only the end slot changes here and count goes
    // on unreduced to the next line. The end slot matters because SetBufferAt takes it for text
    // appended without an attribute of its own.
    const int n = std::min(count, line->Length - pos);
    for (int i = 0; i < n; ++i)
      set(line->Attrs[pos + i]);
    set(line->Attrs[line->Length]);  // the end slot goes along, uncounted
    count -= std::max(n, 0);
  }
  par->Prop += paprMustReformat;
}

// ---------------------------------------------------------------------------------------------
// Protection

bool TWPRTFText::IsProtected(TParagraph* par, TLine* line, int pos)
{
  // A handler decides alone: none of the properties and switches below is looked at then. Without
  // one, true means that an edit at pos has to be refused. The test is not silent, as it can raise
  // OnProtectedChange through ProtectedChange.
  if (OnIsProtected)
    return OnIsProtected(par, line, pos);
  // Walks forward over protected line ends instead of recursing into the next line.
  while (par && line) {
    // The end of the document stays open for typing even behind protected text, unless
    // ppNoEditAfterProtection is set without ppAllowEditAtTextEnd. This has to come before the
    // paragraph test, which would otherwise refuse the end of a protected last paragraph.
    if (!par->Next && !line->Next && pos >= line->Length &&
        !(ProtectedProp.Contains(ppNoEditAfterProtection) && !ProtectedProp.Contains(ppAllowEditAtTextEnd)))
      return false;
    if (ProtectionOff)
      return false;
    pos = std::clamp(pos, 0, static_cast<int>(line->Length));
    // Leaves the end of each paragraph editable, so that text can be added between two protected
    // paragraphs.
    if (ProtectedProp.Contains(ppInsertBetweenProtectedPar) && !line->Next && pos == line->Length)
      return false;
    // The three reasons have different switches: parIsProtected needs ppParProtected and yields to
    // IgnoreProtection, paprHidden yields to EditHiddenText, and papxHidden refuses whatever these
    // say.
    if ((par->Prop.Contains(parIsProtected) && ProtectedProp.Contains(ppParProtected) && !IgnoreProtection) ||
        (par->Prop.Contains(paprHidden) && !EditHiddenText) || par->Prop.Contains(papxHidden)) {
      // ProtectedChange takes references and may move the position, so it gets copies.
      TLine* l = line;
      int p = pos;
      ProtectedChange(par, l, p, true);
      return true;
    }
    if (!line->Attrs || IgnoreProtection)
      return false;
    // With ppNoEditAfterProtection the character in front of the line's end decides: in a line of
    // 8 with pos 8, slot 7 is tested instead of the end slot.
    int at = pos;
    if (ProtectedProp.Contains(ppNoEditAfterProtection) && pos >= line->Length && line->Length > 0)
      at = line->Length - 1;
    if (!CharIsProtected(par, line, at))
      return false;
    // Inside the line the answer is final. At the line's end only the end slot has been tested so
    // far, and the position is just as well the start of what follows, so the search goes on
    // there.
    if (pos < line->Length || ProtectedProp.Contains(ppNoEditAfterProtection))
      return true;
    // A protected line end: the answer is that of the next line's start.
    if (line->Next) {
      line = line->Next;
    } else if (par->Next) {
      par = par->Next;
      line = par->FirstLine;
    } else {
      return true;
    }
    pos = 0;
  }
  return false;
}

// Most kinds of protection count only while their switch is in ProtectedProp; objects work the
// other way round and are protected unless EditOptions holds wpObjectDeletion. at may be the end
// slot, and line->Attrs must exist, which IsProtected checks before calling.
bool TWPRTFText::CharIsProtected(TParagraph* par, TLine* line, int at)
{
  const TAttr& a = line->Attrs[at];
  const bool prot =
      (ProtectedProp.Contains(ppProtected) && a.Style.Contains(afsProtected)) ||
      (ProtectedProp.Contains(ppIsInsertpoint) && a.Style.Contains(afsIsInsertpoint) &&
       (!Inserting || ProtectInsertpointsAlways)) ||
      (ProtectedProp.Contains(ppAutomatic) && a.Style.Contains(afsAutomatic)) ||
      (ProtectedProp.Contains(ppHidden) && a.Style.Contains(afsHidden)) ||
      (ProtectedProp.Contains(ppIsInvisible) && a.Width == 0) ||
      (a.Style.Contains(afsIsObject) && !EditOptions.Contains(wpObjectDeletion));
  // NoProtectedNotify silences the event but leaves the answer as it is.
  if (prot && !NoProtectedNotify) {
    TLine* l = line;
    int p = at;
    ProtectedChange(par, l, p, false);
  }
  return prot;
}

void TWPRTFText::ProtectedChange(TParagraph*& par, TLine*& line, int& pos, bool wholePar)
{
  if (!OnProtectedChange || !par || !line)
    return;
  // For a whole paragraph the event gets the text of its first line and the value 0.
  if (wholePar) {
    const TLine* first = par->FirstLine;
    OnProtectedChange(this, first ? AnsiString(first->Chars, first->Length) : AnsiString(), 0);
    return;
  }
  // An end slot has no character to report, so a protected line end raises no event.
  if (!line->Attrs || pos >= line->Length)
    return;
  // Purely visual styles are taken out before comparing. A bold word inside a protected passage
  // therefore does not cut the reported run in pieces.
  const WrtStyle looks{afsBold, afsItalic, afsHyperLink, afsSuper, afsSub, afsUnderline, afsStrikeOut};
  auto runStyle = [&](int i) { return line->Attrs[i].Style - looks; };
  const WrtStyle m = runStyle(pos);
  int start = pos;
  while (start > 0 && runStyle(start - 1) == m)
    --start;
  // Automatic text directly behind an insert point is reported together with it, so the run starts
  // one character earlier. That is also why the style is read again for runMark below instead of
  // using m.
  if (m.Contains(afsAutomatic) && start > 0 && line->Attrs[start - 1].Style.Contains(afsIsInsertpoint))
    --start;
  const TAttr& first = line->Attrs[start];
  const int value = first.Style.Contains(afsIsInsertpoint) || first.Style.Contains(afsAutomatic)
                        ? static_cast<int>(first.Reference)
                        : 0;
  const WrtStyle runMark = runStyle(start);
  AnsiString text;
  int i = start;
  // At most 254 characters are reported, so pos ends behind the run or behind its 254th character.
  for (; i < line->Length && text.size() < 254; ++i) {
    const WrtStyle s = runStyle(i);
    // An insert point may be followed by its automatic text.
    if (s != runMark && !(runMark.Contains(afsIsInsertpoint) && s.Contains(afsAutomatic)))
      break;
    text += line->Chars[i];
  }
  pos = i;
  OnProtectedChange(this, text, value);
}

// ---------------------------------------------------------------------------------------------
// Code pairs

TAttr* TWPRTFText::FindCode(bool forward, TParagraph*& par, TLine*& line, int& pos, uint32_t reference)
{
  // Finds the partner of a code: character 2 opens a pair and 3 closes it, and both carry the same
  // reference. Forward looks for the 3, backward for the 2. A null par starts at the beginning or
  // the end of the document. On success par, line and pos name the place found; after a failure
  // par and line are null.
  if (!par) {
    par = FFirstPar;
    if (!forward)
      while (par && par->Next)
        par = par->Next;
    line = nullptr;
  }
  if (!par)
    return nullptr;
  if (!line) {
    if (forward) {
      line = par->FirstLine;
      pos = 0;
    } else {
      line = Get_LastLine(par);
      pos = line ? line->Length - 1 : 0;
    }
  }
  auto isCode = [&](const TLine* l, int i, char code) {
    return l->Attrs && i >= 0 && i < l->Length && l->Chars[i] == code && l->Attrs[i].Style.Contains(afsIsObject) &&
           l->Attrs[i].Reference == reference;
  };
  // depth counts nested pairs with the same reference. Forward over 2 2 3 3 from the first 2: the
  // start is skipped, the second 2 makes depth 1, the first 3 brings it back to 0, and the second
  // 3 is the result. Backward from the last 3 works the same way in mirror image.
  int depth = 0;
  bool first = true;
  while (par) {
    if (forward) {
      for (int i = std::max(pos, 0); i < line->Length; ++i) {
        if (isCode(line, i, 2) && !(first && i == pos)) {
          ++depth;
        } else if (isCode(line, i, 3)) {
          if (depth == 0) {
            pos = i;
            return &line->Attrs[i];
          }
          --depth;
        }
      }
    } else {
      for (int i = std::min(pos, line->Length - 1); i >= 0; --i) {
        if (isCode(line, i, 3)) {
          depth = first && i == pos ? 0 : depth + 1;
        } else if (isCode(line, i, 2)) {
          if (depth <= 0) {
            pos = i;
            return &line->Attrs[i];
          }
          --depth;
        }
      }
    }
    // Only the code the search started on is exempt from counting. In later lines pos is set anew
    // and a code standing there must count.
    first = false;
    // On to the next or previous line, crossing paragraphs.
    if (forward) {
      if (line->Next) {
        line = line->Next;
      } else {
        par = par->Next;
        line = par ? par->FirstLine : nullptr;
      }
      pos = 0;
    } else {
      if (line->Prev) {
        line = line->Prev;
      } else {
        par = par->Prev;
        line = par ? Get_LastLine(par) : nullptr;
      }
      pos = line ? line->Length - 1 : 0;
    }
  }
  return nullptr;
}

// Marks the partner instead of removing it, so no characters shift while DeleteCharAt still holds
// an index and an attribute pointer into a line. par, line and pos are copies here, and the
// partner's paragraph comes back as the result, or null when there is no partner.
TParagraph* TWPRTFText::DeleteCode(bool forward, TParagraph* par, TLine* line, int pos, uint32_t reference)
{
  TAttr* partner = FindCode(forward, par, line, pos, reference);
  if (!partner)
    return nullptr;
  partner->Style += afsDelete;
  par->Prop += paprMustReformat;
  CodesDeleted = true;
  return par;
}

void TWPRTFText::DeleteMarkedChar(TParagraph* par)
{
  if (!par || !par->FirstLine || !par->FirstLine->Attrs)
    return;
  // The paragraph is searched first, so one without marks leaves no undo entry. Saving must
  // precede the loop below, which changes the text in place.
  if (!UndoSuspended) {
    bool any = false;
    for (const TLine* l = par->FirstLine; l && !any; l = l->Next)
      for (int i = 0; i < l->Length && !any; ++i)
        any = l->Attrs && l->Attrs[i].Style.Contains(afsDelete);
    if (!any)
      return;
    UndoBufferSaveTo(par, wpuReplaceParText, wputDeleteText);
  }
  bool dropped = false;
  for (TLine* l = par->FirstLine; l; l = l->Next) {
    if (!l->Attrs)
      continue;
    // The kept characters are moved down in place; to never overtakes i, so nothing unread is
    // overwritten. "aXbYc" with X and Y marked becomes "abc": b goes to 1 and c to 2.
    int to = 0;
    for (int i = 0; i < l->Length; ++i) {
      if (l->Attrs[i].Style.Contains(afsDelete)) {
        if (l->Chars[i] == 1 && l->Attrs[i].Style.Contains(afsIsObject))
          ObjReferenceList.DecRef(static_cast<int>(l->Attrs[i].Reference));
        // The index is to and not i, because earlier drops have already moved the positions back.
        // In the example a cursor at 5 goes to 4 when X drops at 1 and to 3 when Y drops at 2.
        KeepPositionsAtDrop(l, to);
        dropped = true;
        continue;
      }
      l->Chars[to] = l->Chars[i];
      l->Attrs[to] = l->Attrs[i];
      ++to;
    }
    // The end slot is fetched by the old Length, so this has to stand before Length changes.
    l->Attrs[to] = l->Attrs[l->Length];
    l->Length = static_cast<uint16_t>(to);
    l->Chars[to] = 0;
  }
  if (dropped)
    par->Prop += paprMustReformat;
}

// Needed after a line has become shorter: a cursor or selection end beyond the new Length would
// point behind the terminator.
void TWPRTFText::ClampPositionsIn(const TLine* line)
{
  auto clamp = [&](const TLine* l, int& p) {
    if (l == line && p > line->Length)
      p = line->Length;
  };
  clamp(CPLine, CPPosition);
  clamp(BlockStartLine, BlockStartPos);
  clamp(BlockEndLine, BlockEndPos);
}

void TWPRTFText::KeepPositionsAtDrop(const TLine* line, int at)
{
  // Positions behind a dropped character move back by one.
  auto back = [&](TLine* l, int& p) {
    // A position directly in front of the dropped character stays where it is.
    if (l == line && p > at)
      --p;
  };
  back(CPLine, CPPosition);
  back(BlockStartLine, BlockStartPos);
  back(BlockEndLine, BlockEndPos);
}

// ---------------------------------------------------------------------------------------------
// Deleting and breaking

void TWPRTFText::MovePositionsToParagraph(const TParagraph* from, TParagraph* to, TLine* line, int pos)
{
  // Redirects the cursor, the selection ends and the saved positions away from a paragraph that is
  // about to be freed. It has to run before the freeing, or these pointers would refer to released
  // memory. JustCreatedPar is cleared instead, since the target is not a newly created paragraph.
  auto move = [&](TParagraph*& p, TLine*& l, int& position) {
    if (p == from) {
      p = to;
      l = line;
      position = pos;
    }
  };
  move(CPPar, CPLine, CPPosition);
  move(BlockStartPar, BlockStartLine, BlockStartPos);
  move(BlockEndPar, BlockEndLine, BlockEndPos);
  if (JustCreatedPar == from)
    JustCreatedPar = nullptr;
  if (FSwappedIn && FSwappedIn->FSaved.CPPar == from) {
    FSwappedIn->FSaved.CPPar = to;
    FSwappedIn->FSaved.CPLine = line;
    FSwappedIn->FSaved.CPPosition = pos;
  }
  if (FSavedBodyPar == from) {
    FSavedBodyPar = to;
    FSavedBodyLine = line;
    FSavedBodyPos = pos;
  }
}

// Deletes what stands at pos: an empty paragraph, a character, a line end or a paragraph end. The
// result is true on every path, also when protection refuses, so it does not tell whether
// something was deleted.
bool TWPRTFText::DeleteCharAt(TParagraph* par, TLine* line, int pos)
{
  if (!par || !line)
    return true;
  pos = std::clamp(pos, 0, static_cast<int>(line->Length));
  {
    // Insert points can be open while Inserting is set, but that exemption is meant for typing.
    // The flag is off for the test and gets its old value back right after it.
    const bool inserting = Inserting;
    Inserting = false;
    const bool prot = IsProtected(par, line, pos);
    Inserting = inserting;
    if (prot)
      return true;
  }
  // An empty paragraph between two others goes.
  if (pos == 0 && line == par->FirstLine && !line->Next && line->Length == 0 && par->Prev && par->Next &&
      !par->Prop.Contains(paprIsTable)) {
    TParagraph* next = par->Next;
    // Asked before the links change, because RenumberIndexesFrom needs to know how the indexes
    // stood until now.
    const bool indexesCurrent = IndexesCurrent();
    next->Prop += paprMustReformat;
    MovePositionsToParagraph(par, next, next->FirstLine, 0);
    par->Prev->Next = next;
    next->Prev = par->Prev;
    par->Next = par->Prev = nullptr;
    FreeParagraph(par);
    RenumberIndexesFrom(next, indexesCurrent);
    return true;
  }
  if (pos < line->Length) {
    TAttr* attr = line->Attrs ? &line->Attrs[pos] : nullptr;
    const char ch = line->Chars[pos];
    if (attr && attr->Style.Contains(afsIsObject)) {
      const uint32_t reference = attr->Reference;
      // The reference is released and the object style removed, so the block below that hides an
      // object's window passes this character by.
      if (ch == 1) {
        ObjReferenceList.DecRef(static_cast<int>(reference));
        attr->Style -= afsIsObject;
        attr->Reference = 0;
      } else if (ch == 2 || ch == 3) {
        TParagraph* other = DeleteCode(ch == 2, par, line, pos, reference);
        // A partner in another paragraph is removed at once. One in this paragraph only keeps its
        // afsDelete mark, since removing it here could shift the characters under pos.
        if (other && other != par)
          DeleteMarkedChar(other);
      }
    }
    if (attr && attr->Style.Contains(afsIsObject)) {
      if (TTextObj* obj = ObjReferenceList.GetData(static_cast<int>(attr->Reference))) {
        obj->Painted = false;
        if (obj->Obj)
          obj->Obj->HideWindow();
      }
    }
    // Slots pos + 1 to Length move down by one; that is Length - pos slots including the end slot.
    MoveSlots(line, pos, pos + 1, line->Length - pos);
    --line->Length;
    line->Chars[line->Length] = 0;
    KeepPositionsAtDrop(line, pos);
  } else if (TLine* next = line->Next) {
    // The next character is the following line's first: an object or code character is released
    // (with its partner) as inside a line.
    int drop = next->Length > 0 && !IsProtected(par, next, 0) ? 1 : 0;
    // next is not empty here, so the inner call takes the branch for a character inside a line and
    // does not join anything itself.
    if (drop && next->Attrs && next->Attrs[0].Style.Contains(afsIsObject)) {
      DeleteCharAt(par, next, 0);
      drop = 0;
    }
    // Lines of 10 and 5 characters with one dropped give 14. If fewer than 6 slots would stay
    // free, the line is grown to 44.
    const int joined = line->Length + next->Length - drop;
    if (line->Capacity - joined < 6 && !ReAllocLine(line, joined + 30)) {
      // The joined line would be longer than a line holds: the character goes in place.
      if (drop)
        DeleteCharAt(par, next, 0);
      return true;
    }
    const int keep = line->Length;
    std::memcpy(line->Chars + keep, next->Chars + drop, static_cast<size_t>(next->Length - drop) + 1);
    if (line->Attrs && next->Attrs)
      AttribCopy(line->Attrs, keep, next->Attrs, drop, next->Length - drop + 1);
    line->Length = static_cast<uint16_t>(joined);
    line->Chars[joined] = 0;
    // Positions in the following line move into this one.
    auto follow = [&](TLine*& l, int& p) {
      // With 10 characters kept and one dropped, position 3 of the following line becomes 12.
      // Position 0 becomes 10, not 9, because of the lower bound.
      if (l == next) {
        l = line;
        p = keep + std::max(p - drop, 0);
      }
    };
    follow(CPLine, CPPosition);
    follow(BlockStartLine, BlockStartPos);
    follow(BlockEndLine, BlockEndPos);
    line->Next = next->Next;
    if (next->Next)
      next->Next->Prev = line;
    DestroyLineData(next);
    delete next;
  } else {
    TParagraph* nextPar = par->Next;
    if (par->Prop.Contains(paprIsTable) || !nextPar)
      return true;
    // pos is at the end of the last line here, so position 0 in the first line means that the
    // paragraph holds no text.
    const bool wasEmpty = pos == 0 && line == par->FirstLine;
    // An empty paragraph takes over the looks of the one that moves up, and so does any paragraph
    // in front of a table cell. In the other cases the first paragraph keeps its own.
    if (nextPar->Prop.Contains(paprIsTable) || wasEmpty) {
      // Swapped rather than copied, so that each cell record still has one owner when nextPar is
      // freed.
      std::swap(par->Cell, nextPar->Cell);
      par->NumberStyle = nextPar->NumberStyle;
      par->StyleNr = nextPar->StyleNr;
      par->Align = nextPar->Align;
      par->Prop = nextPar->Prop;
      par->Shading = nextPar->Shading;
      par->Color = nextPar->Color;
      par->Border = nextPar->Border;
      par->TabBits = nextPar->TabBits;
      par->SpaceBefore = nextPar->SpaceBefore;
      par->SpaceBetween = nextPar->SpaceBetween;
      par->SpaceAfter = nextPar->SpaceAfter;
      if (wasEmpty) {
        par->IndentFirst = nextPar->IndentFirst;
        par->IndentLeft = nextPar->IndentLeft;
        par->IndentRight = nextPar->IndentRight;
      }
    }
    // The list changes hands and is cleared in nextPar, so that it does not have two owners when
    // that paragraph is freed.
    if (!par->Objects) {
      par->Objects = nextPar->Objects;
      nextPar->Objects = nullptr;
    }
    // The nextPar paragraph's lines follow this line.
    TLine* moved = nextPar->FirstLine;
    line->Next = moved;
    if (moved)
      moved->Prev = line;
    // The lines belong to par now; cleared here so that freeing nextPar does not take them along.
    nextPar->FirstLine = nullptr;
    // Only the paragraph changes, since line and position stay valid in lines moved whole. This
    // must run before MovePositionsToParagraph, which would send a cursor still registered in
    // nextPar to the start of the moved text. That call then handles what is left, such as the
    // saved positions.
    auto follow = [&](TParagraph*& p) {
      if (p == nextPar)
        p = par;
    };
    follow(CPPar);
    follow(BlockStartPar);
    follow(BlockEndPar);
    MovePositionsToParagraph(nextPar, par, moved, 0);
    const bool indexesCurrent = IndexesCurrent();
    par->Next = nextPar->Next;
    if (nextPar->Next)
      nextPar->Next->Prev = par;
    nextPar->Next = nextPar->Prev = nullptr;
    FreeParagraph(nextPar);
    RenumberIndexesFrom(par->Next, indexesCurrent);
  }
  par->Prop += paprMustReformat;
  return true;
}

bool TWPRTFText::BreakParagraphAt(TParagraph* par, TLine* line, int pos)
{
  if (!par || !line)
    return false;
  if (IsProtected(par, line, pos))
    return false;
  const int k = std::clamp(pos, 0, static_cast<int>(line->Length));
  // The break changes the word around it, so the characters on both sides lose their checked mark:
  // slots 4 and 5 for a break at 5, slots 0 and 1 for one at 0.
  if (line->Attrs) {
    for (int i : {k == 0 ? 0 : k - 1, k == 0 ? 1 : k})
      if (i <= line->Length)
        line->Attrs[i].Style -= afsWasChecked;
  }
  const bool atEnd = !line->Next && k == line->Length;
  if (atEnd && !(par->Next && par->Next->Border.Lines.Contains(BlEnabled)))
    DontInheritBorders = true;
  const int rest = line->Length - k;
  TParagraph* created = par;
  // NewParagraph takes the paragraph to insert behind and hands the new one back in created. The
  // 30 extra slots leave room for typing.
  NewParagraph(created, std::min(rest + 30, WPMaxLineChars));
  if (atEnd && created->Next && created->Next->Objects)
    created->Prop -= parIsProtected;
  par->Prop += paprMustReformat;
  created->Prop += paprMustReformat;
  TLine* first = created->FirstLine;
  std::memcpy(first->Chars, line->Chars + k, static_cast<size_t>(rest) + 1);
  if (first->Attrs && line->Attrs)
    AttribCopy(first->Attrs, 0, line->Attrs, k, rest + 1);
  first->Length = static_cast<uint16_t>(rest);
  line->Length = static_cast<uint16_t>(k);
  line->Chars[k] = 0;
  // The lines after the split follow the new first line.
  TLine* moved = line->Next;
  line->Next = nullptr;
  first->Next = moved;
  if (moved)
    moved->Prev = first;
  // Positions behind the break move with their text: with a break at 4, position 7 becomes 3 in
  // the new paragraph. In the later lines only the paragraph changes. A cursor exactly at the
  // break stays at the end of the old paragraph, and moving it on is left to the caller.
  auto follow = [&](TParagraph*& p, TLine*& l, int& position) {
    if (p != par)
      return;
    if (l == line && position > k) {
      p = created;
      l = first;
      position -= k;
      return;
    }
    for (TLine* m = moved; m; m = m->Next)
      if (l == m) {
        p = created;
        return;
      }
  };
  follow(CPPar, CPLine, CPPosition);
  follow(BlockStartPar, BlockStartLine, BlockStartPos);
  follow(BlockEndPar, BlockEndLine, BlockEndPos);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Access by paragraph number

TParagraph* TWPRTFText::ParagraphByNumber(int n, bool lastWhenBeyond) const
{
  if (n < 0)
    return nullptr;
  TParagraph* p = FFirstPar;
  // Stops at the last paragraph with n still above 0 when the number is too large. Of three
  // paragraphs, number 5 leaves n at 3, and lastWhenBeyond decides between null and the third.
  // Numbers start at 0.
  while (p && n > 0 && p->Next) {
    p = p->Next;
    --n;
  }
  return n == 0 || lastWhenBeyond ? p : nullptr;
}

int TWPRTFText::GetParLength(const TParagraph* par) const
{
  int length = 0;
  if (par)
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      length += l->Length;
  return length;
}

int TWPRTFText::GetParLen(int n) const
{
  return GetParLength(ParagraphByNumber(n, false));
}

// Counts from par to the end of the document. Paragraph ends are not counted, unlike in GetBuf.
int TWPRTFText::Count_Char(const TParagraph* par) const
{
  int count = 0;
  for (; par; par = par->Next)
    count += GetParLength(par);
  return count;
}

int TWPRTFText::GetPar(int n, char* buffer, int size) const
{
  if (!buffer || size <= 0)
    return 0;
  buffer[0] = 0;
  const TParagraph* par = ParagraphByNumber(n, false);
  if (!par || size < 2)
    return 0;
  // Copies at most size - 2 characters, so with the zero at the end one byte stays unused: a
  // buffer of 10 holds up to 8 characters. Longer text is cut off.
  return GetTextAt(par, 0, size - 2, buffer);
}

void TWPRTFText::PutPar(int n, const char* text, int length, const TAttr* attr)
{
  // Negative numbers mean the first paragraph and numbers beyond the end the last one.
  TParagraph* par = ParagraphByNumber(std::max(n, 0), true);
  if (!par)
    return;
  // Only the first line is kept as the place for the new text; SetLineText adds lines again if it
  // needs them.
  while (par->FirstLine->Next)
    DelLine(par, par->FirstLine->Next);
  TLine* line = par->FirstLine;
  // Read before the current attribute changes: the caller may pass that attribute itself.
  const TAttr given = attr ? *attr : TAttr();
  // Without a given attribute the new text looks like the old start of the paragraph. ActAttr
  // keeps this value after the call.
  if (line->Attrs)
    ActAttr = line->Attrs[0];
  SetLineText(par, line, text, length, attr ? given : ActAttr);
  par->Prop += paprMustReformat;
  ReformatText(true);
}

void TWPRTFText::SetLineText(TParagraph* par, TLine* line, const char* text, int length, const TAttr& attr)
{
  length = text ? std::max(length, 0) : 0;
  // SetBufferAt grows a line to its new length + 6 slots, and a line has at most 65,534: the line
  // takes what fits, the rest goes on in lines of its own after it.
  const int head = std::min(length, WPMaxLineCapacity - 1 - 6);
  // With head limited this way, SetBufferAt never reaches its branch that spreads text over
  // several lines. Length must therefore equal head afterwards, and the comparison below can
  // detect a line that failed to grow.
  SetBufferAt(par, line, 0, line->Length, text, head, &attr);
  if (head == 0) {
    line->Length = 0;
    line->Chars[0] = 0;
    ClampPositionsIn(line);
  }
  if (line->Length != head)  // the line could not grow: the text stays as it was
    return;
  if (length > head)
    AppendTextLines(line, std::string_view(text + head, static_cast<size_t>(length - head)), attr);
}

void TWPRTFText::InsertPar(int n, const char* text, int length, const TAttr* attr)
{
  length = text ? std::max(length, 0) : 0;
  // The new paragraph's first line is made for what one line takes; SetLineText carries the rest.
  const int size = std::min(length, WPMaxLineChars);
  TParagraph* par = nullptr;
  if (n == 0 && !Empty()) {
    // A null par gives a paragraph without neighbours, so its links to the old first paragraph are
    // set by hand. SetFirstPar comes after them.
    NewParagraph(par, size);
    par->Next = FFirstPar;
    FFirstPar->Prev = par;
    SetFirstPar(par);
    RenumberIndexes();
  } else {
    par = ParagraphByNumber(std::max(n, 0), true);
    if (!par)
      return;
    // An empty first paragraph is filled instead of getting a new one behind it, so inserting into
    // an empty document leaves no blank paragraph in front.
    if (par->Prev || GetParLength(par) > 0)
      NewParagraph(par, size);
  }
  // A given attribute also stays the current one after the call.
  if (attr)
    ActAttr = *attr;
  SetLineText(par, par->FirstLine, text, length, ActAttr);
  par->Prop += paprMustReformat;
  ReformatText(true);
}

void TWPRTFText::DeletePar(int n)
{
  TParagraph* par = ParagraphByNumber(n, false);
  if (!par)
    return;
  if (par->Prop.Contains(paprIsTable)) {
    RemoveCellParagraph(par);
    return;
  }
  // The only paragraph is emptied instead of removed, so the document keeps a paragraph and the
  // cursor a place.
  if (!par->Prev && !par->Next) {
    for (TLine* l = par->FirstLine; l; l = l->Next) {
      l->Length = 0;
      l->Chars[0] = 0;
      ClampPositionsIn(l);
    }
    if (CPPar == par)
      CPPosition = 0;
    ClearSelection();
    par->Prop += paprMustReformat;
    return;
  }
  // The cursor leaves before the lines are deleted, preferably to the next paragraph and otherwise
  // to the previous one.
  if (CPPar == par) {
    TParagraph* to = par->Next ? par->Next : par->Prev;
    CPPar = to;
    CPLine = to->FirstLine;
    CPPosition = 0;
  }
  // DelLine takes the paragraph along with its last line.
  while (par->FirstLine->Next)
    DelLine(par, par->FirstLine->Next);
  DelLine(par, par->FirstLine);
  RenumberIndexes();
}

int TWPRTFText::GetBuf(char* buffer, TAttr* attrs, int max)
{
  // The widths tested below come from the layout, so waiting paragraphs are formatted first when
  // there is a window.
  if (OwnerControl().HasWindow()) {
    bool waiting = false;
    for (const TParagraph* p = FFirstPar; p && !waiting; p = p->Next)
      waiting = p->Prop.Contains(paprMustReformat);
    if (waiting)
      ReformatText(true);
  }
  // With neither array the call only counts, and max is ignored. A paragraph end counts as two
  // characters here and in plain text, but as one when attributes are fetched: "ab" and "c" give 5
  // without attributes and 4 with them.
  const bool counting = !buffer && !attrs;
  int count = 0;
  auto full = [&] { return !counting && count >= max; };
  for (const TParagraph* p = FFirstPar; p && !full(); p = p->Next) {
    // A zero width is what the layout gives the characters it does not show (hidden and deleted
    // text, codes); text is text whether measured or not, so a width never measured, a tab that
    // ends on its stop or text clipped by a line without word wrap is never left out.
    const TLine* line = p->FirstLine;
    for (; line && !full(); line = line->Next) {
      for (int i = 0; i < line->Length && !full(); ++i) {
        if (line->Attrs && line->Attrs[i].Width == 0 && !FPlainMemory &&
            line->Attrs[i].Style.Intersects(
                WrtStyle{afsHidden, afsDelete, afsIsRTFCode, afsIsObject, afsIsInsertpoint}))
          continue;
        if (buffer)
          buffer[count] = line->Chars[i];
        if (attrs)
          attrs[count] = line->Attrs ? line->Attrs[i] : ActAttr;
        ++count;
      }
    }
    // The last paragraph and hidden ones add no paragraph end.
    if (!p->Next || p->Prop.Contains(paprHidden) || full())
      continue;
    const TLine* last = Get_LastLine(p);
    if (attrs) {
      if (buffer)
        buffer[count] = '\r';
      attrs[count] = last && last->Attrs ? last->Attrs[last->Length] : ActAttr;
      ++count;
    } else if (buffer) {
      // A pair that does not fit whole is left out, so nothing is written past max bytes.
      if (count + 2 > max)
        break;
      buffer[count] = '\r';
      buffer[count + 1] = '\n';
      count += 2;
    } else {
      count += 2;
    }
  }
  // The zero is written only if there is room left, so a buffer filled to max has no terminator.
  if (buffer && count < max)
    buffer[count] = 0;
  return count;
}

// Returns the first word at or behind pos, from pos on and not from the word's own beginning: in
// "one two" position 1 gives "ne" and position 3 gives "two". A word may run on over line ends,
// but the search stops with the last line of the chain.
AnsiString TWPRTFText::GetWordFromLinePos(const TLine* line, int pos) const
{
  AnsiString word;
  pos = std::max(pos, 0);
  while (line && pos >= line->Length) {
    pos -= line->Length;
    line = line->Next;
  }
  auto delimiter = [](char c) {
    // The cast keeps characters above 127 from becoming negative indexes into the delimiter table.
    const auto u = static_cast<uint8_t>(c);
    return u < 33 || WPWordDelimiterArray[u];
  };
  // Skip what stands before the word.
  while (line) {
    if (pos >= line->Length) {
      line = line->Next;
      pos = 0;
      continue;
    }
    if (!delimiter(line->Chars[pos]))
      break;
    ++pos;
  }
  while (line) {
    if (pos >= line->Length) {
      line = line->Next;
      pos = 0;
      continue;
    }
    if (delimiter(line->Chars[pos]))
      break;
    word += line->Chars[pos++];
  }
  return word;
}

}  // namespace ampwise

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Deleting a section

bool TWPRTFText::CanDropRange(const TLine* line, int from, int to) const
{
  // Tells whether DeleteInLine may remove the range in one move. False does not mean that the text
  // is protected, only that DeleteCharAt has to treat each character by itself.
  if (!line->Attrs)
    return true;
  const bool protection = !ProtectedProp.Empty() && !ProtectionOff && !IgnoreProtection;
  for (int i = from; i < to; ++i) {
    const TAttr& a = line->Attrs[i];
    // Objects need their references released one by one. The styles are tested without looking at
    // their separate switches; that costs at most the slower way, where IsProtected gives the
    // exact answer.
    if (a.Style.Contains(afsIsObject) || (protection && !(a.Style * WrtStyle{afsProtected, afsIsInsertpoint, afsAutomatic,
                                                                               afsHidden}).Empty()))
      return false;
    if (protection && ProtectedProp.Contains(ppIsInvisible) && a.Width == 0)
      return false;
  }
  // A handler wants to be asked for every position, which only the single deletions do.
  return !OnIsProtected;
}

void TWPRTFText::DeleteInLine(TParagraph* par, TLine* line, int from, int to)
{
  from = std::clamp(from, 0, static_cast<int>(line->Length));
  to = std::clamp(to, from, static_cast<int>(line->Length));
  if (to <= from)
    return;
  if (CanDropRange(line, from, to) && !par->Prop.Contains(parIsProtected)) {
    // One move of the range, with the effects the single deletions would have had.
    MoveSlots(line, from, to, line->Length - to + 1);
    line->Length = static_cast<uint16_t>(line->Length - (to - from));
    line->Chars[line->Length] = 0;
    auto back = [&](TLine* l, int& p) {
      // When 2 to 5 is removed, position 8 becomes 5, and position 4, inside the range, becomes 2.
      if (l == line && p > from)
        p = std::max(from, p - (to - from));
    };
    back(CPLine, CPPosition);
    back(BlockStartLine, BlockStartPos);
    back(BlockEndLine, BlockEndPos);
    par->Prop += paprMustReformat;
    return;
  }
  // The index stays at from, because each deletion brings the next character there.
  for (int i = from; i < to; ++i)
    DeleteCharAt(par, line, from);
}

void TWPRTFText::DeleteSection(TParagraph* par1, TParagraph* par2, TLine* line1, TLine* line2, int pos1, int pos2)
{
  if (!FFirstPar)
    return;
  // A null first paragraph means the start of the document, and a null second one means its end.
  if (!par1) {
    par1 = FFirstPar;
    line1 = par1->FirstLine;
    pos1 = 0;
  }
  if (!par2) {
    par2 = FFirstPar;
    while (par2->Next)
      par2 = par2->Next;
    line2 = Get_LastLine(par2);
    pos2 = line2->Length;
  }
  if (!line1)
    line1 = par1->FirstLine;
  if (!line2)
    line2 = par2->FirstLine;
  // The cursor is remembered as a number, since its paragraph and line may not survive the
  // deletion.
  const int cursor = GetCPPosition();
  try {
    if (line1 == line2) {
      DeleteInLine(par1, line1, pos1, pos2);
    } else {
      // Paragraphs strictly between the ends go.
      if (par1 != par2) {
        while (par1->Next && par1->Next != par2) {
          TParagraph* doomed = par1->Next;
          // The references are released while the paragraph's text still exists, and the positions
          // are moved before it is freed.
          ObjReferenceList.DeleteAllInPar(doomed, afsIsObject);
          MovePositionsToParagraph(doomed, par1, line1, pos1);
          par1->Next = doomed->Next;
          doomed->Next->Prev = par1;
          doomed->Next = doomed->Prev = nullptr;
          FreeParagraph(doomed);
        }
        // The second paragraph's lines follow the first's.
        TLine* tail = Get_LastLine(par1);
        tail->Next = par2->FirstLine;
        par2->FirstLine->Prev = tail;
        par2->FirstLine = nullptr;
        // As in DeleteCharAt, the paragraph pointers are changed first, so that positions in the
        // moved lines survive the MovePositionsToParagraph call below.
        auto follow = [&](TParagraph*& p) {
          if (p == par2)
            p = par1;
        };
        follow(CPPar);
        follow(BlockStartPar);
        follow(BlockEndPar);
        MovePositionsToParagraph(par2, par1, line2, 0);
        par1->Next = par2->Next;
        if (par2->Next)
          par2->Next->Prev = par1;
        par2->Next = par2->Prev = nullptr;
        FreeParagraph(par2);
        RenumberIndexes();
      }
      // Both ends are in par1 now, in different lines. This must precede the cut, because it needs
      // the old Length to reach the objects behind pos1.
      ObjReferenceList.DeleteAllInLin(line1, pos1, line1->Length, afsIsObject);
      if (pos1 < line1->Length) {
        line1->Length = static_cast<uint16_t>(std::max(pos1, 0));
        line1->Chars[line1->Length] = 0;
        ClampPositionsIn(line1);
      }
      // The lines between the ends are emptied but stay in the chain, so line1 and line2 remain
      // valid.
      for (TLine* l = line1->Next; l && l != line2; l = l->Next) {
        ObjReferenceList.DeleteAllInLin(l, 0, l->Length, afsIsObject);
        l->Length = 0;
        l->Chars[0] = 0;
        ClampPositionsIn(l);
      }
      DeleteInLine(par1, line2, 0, pos2);
      par1->Prop += paprMustReformat;
    }
  } catch (...) {
    // The exception passes on, but the cursor and both flags are left as after a normal run.
    SetCPPosition(cursor);
    Busy = false;
    IgnoreProtection = false;
    throw;
  }
  SetCPPosition(cursor);
  if (CPPar)
    CPPar->Prop += paprMustReformat;
  // Both flags end with this deletion. A caller that wants to ignore protection has to set
  // IgnoreProtection before each call.
  Busy = false;
  IgnoreProtection = false;
}

}  // namespace ampwise

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Inserting a chain of paragraphs

namespace {

// Frees a paragraph record of a chain whose lines went elsewhere.
void FreeEmptiedRecord(TWPRTFText& text, TParagraph* par)
{
  // The lines and neighbours are in use elsewhere by now, so the record lets go of them before it
  // is freed.
  par->FirstLine = nullptr;
  par->Next = par->Prev = nullptr;
  text.FreeParagraphData(par);
}

TLine* LastLineOf(TLine* line)
{
  while (line && line->Next)
    line = line->Next;
  return line;
}

}  // namespace

// Inserts the chain at the given place and takes ownership of it; the caller must not use its
// first record afterwards, unless par was null. In running text and in a single cell, par, line
// and pos come back behind the inserted text. True means that the chain went in as paragraphs,
// false that it went into table cells or was null.
bool TWPRTFText::InsertParAt(TParagraph*& par, TLine*& line, int& pos, TParagraph* chain)
{
  if (!chain)
    return false;
  if (!par) {
    SetFirstPar(chain);
    par = chain;
    line = chain->FirstLine;
    pos = 0;
    RenumberIndexes();
    return true;
  }
  if (!line)
    line = par->FirstLine;
  pos = std::clamp(pos, 0, static_cast<int>(line->Length));

  // A table into a table: the cells are overwritten in place.
  if (par->Prop.Contains(paprIsTable) && chain->Prop.Contains(paprIsTable)) {
    TParagraph* target = par;
    TParagraph* rowStart = par;
    int skip = 0;
    // Counts the cells to the left of the starting one: from the third cell of a row, skip becomes
    // 2.
    while (rowStart->Prop.Contains(paprIsRightPar) && rowStart->Prev) {
      rowStart = rowStart->Prev;
      ++skip;
    }
    TParagraph* source = chain;
    while (target && source && target->Prop.Contains(paprIsTable) && source->Prop.Contains(paprIsTable)) {
      // Saved before the swap, while the cell still holds its old text.
      if (UndoKind != wputNone)
        UndoBufferSaveTo(target, wpuReplacePar, UndoKind);
      SwapLines(target, source);
      // Positions in the replaced text stay in the document, at the cell's start.
      MovePositionsToParagraph(source, target, target->FirstLine, 0);
      target->Prop += paprMustReformat;
      target->TabBits = source->TabBits;
      target->IndentLeft = source->IndentLeft;
      target->IndentRight = source->IndentRight;
      target->IndentFirst = source->IndentFirst;
      target->StyleNr = source->StyleNr;
      target->Color = source->Color;
      target->Shading = source->Shading;
      if (target->Cell && source->Cell && (!source->Cell->Name.empty() || !source->Cell->Command.empty())) {
        target->Cell->Name = source->Cell->Name;
        target->Cell->Command = source->Cell->Command;
        target->Cell->Format = source->Cell->Format;
      }
      // Pasting rows of three cells from the third column of a four-column table fills columns 3
      // and 4 and leaves the third source cell out. Both sides then go on to their next rows,
      // where skip leads the target back to column 3.
      const bool rowGoesOn = target->Prop.Contains(paprIsLeftPar) && source->Prop.Contains(paprIsLeftPar);
      if (rowGoesOn) {
        target = target->Next;
        source = source->Next;
        continue;
      }
      // Both go on to their next rows; the target skips the cells before the starting column.
      while (source && source->Prop.Contains(paprIsLeftPar))
        source = source->Next;
      source = source ? source->Next : nullptr;
      while (target && target->Prop.Contains(paprIsLeftPar))
        target = target->Next;
      target = target ? target->Next : nullptr;
      for (int i = 0; i < skip && target && target->Prop.Contains(paprIsLeftPar); ++i)
        target = target->Next;
    }
    // The chain now holds the replaced lines.
    line = par->FirstLine;
    pos = 0;
    DestroyPar(chain);
    return false;
  }

  const bool intoCell = par->Prop.Contains(paprIsTable);
  // A table cannot share a paragraph with text. The target is broken first, and the table goes to
  // the start of the new paragraph.
  if (!intoCell && chain->Prop.Contains(paprIsTable) && (GetParLength(par) > 0 || par->Next)) {
    BreakParagraphAt(par, line, pos);
    par = par->Next;
    line = par->FirstLine;
    pos = 0;
  }
  const bool atStart = pos == 0 && line == par->FirstLine;
  // Both conditions are read before the split below, which changes the line's Length and its
  // links.
  const bool atDocumentEnd = !par->Next && !line->Next && pos == line->Length;
  // An empty cell takes the looks of the chain's first paragraph; a cell with text keeps its own.
  if (intoCell && atStart && GetParLength(par) == 0) {
    par->IndentLeft = chain->IndentLeft;
    par->IndentRight = chain->IndentRight;
    par->IndentFirst = chain->IndentFirst;
    par->SpaceBefore = chain->SpaceBefore;
    par->SpaceAfter = chain->SpaceAfter;
    par->SpaceBetween = chain->SpaceBetween;
    par->TabBits = chain->TabBits;
    par->Color = chain->Color;
    par->Shading = chain->Shading;
  }
  // Inserting at 2 into the lines "abcd" and "ef" leaves "ab" in place, with "cd" as rest and "ef"
  // as after. The chain goes behind "ab", then both pieces are attached again in that order. rest
  // is null when pos is at the line's end.
  TLine* rest = SplitLineAt(line, pos);
  if (rest) {
    // The rest goes behind the inserted text; unlink it for now.
    line->Next = rest->Next;
    if (rest->Next)
      rest->Next->Prev = line;
    rest->Prev = rest->Next = nullptr;
  }
  TLine* after = line->Next;  // the target's lines behind the split line
  line->Next = nullptr;
  if (after)
    after->Prev = nullptr;
  // Links lines behind tail and returns the new last line, which is tail itself when there was
  // nothing to link. tail must not be null.
  auto appendLines = [](TLine* tail, TLine* lines) {
    tail->Next = lines;
    if (lines)
      lines->Prev = tail;
    return LastLineOf(tail);
  };

  // A cell takes all text in its one paragraph, so the chain's paragraphs become lines of it, and
  // character 10 marks where one with text ended. Empty paragraphs add no break.
  if (intoCell) {
    TLine* tail = line;
    for (TParagraph* c = chain; c; c = c->Next) {
      if (c != chain && tail->Length > 0 && c->FirstLine && GetParLength(c) > 0) {
        // A line break between two paragraphs that hold text.
        if (tail->Capacity - tail->Length < 2 && !ReAllocLine(tail, tail->Length + 4))
          break;
        tail->Chars[tail->Length] = 10;
        if (tail->Attrs)
          tail->Attrs[tail->Length] = tail->Length > 0 ? tail->Attrs[tail->Length - 1] : ActAttr;
        ++tail->Length;
        tail->Chars[tail->Length] = 0;
      }
      tail = appendLines(tail, c->FirstLine);
      c->FirstLine = nullptr;
    }
    TLine* end = tail;
    if (rest)
      tail = appendLines(tail, rest);
    appendLines(tail, after);
    while (chain) {
      TParagraph* next = chain->Next;
      FreeEmptiedRecord(*this, chain);
      chain = next;
    }
    // The place behind the inserted text is the start of the old rest, or the end of the last
    // inserted line when there is none.
    line = rest ? rest : end;
    pos = rest ? 0 : end->Length;
    par->Prop += paprMustReformat;
    return false;
  }

  // Keeps the target's old looks, which its own text gets back further down if it moves to the
  // chain's last paragraph.
  TParagraph before;
  WPCopyParagraphRecord(before, *par);
  // At its start the target takes over the looks of the chain's first paragraph but stays the same
  // paragraph. Copying the record overwrites everything, so links, lines, cell, objects, numbers
  // and a page break are saved first and put back.
  if (atStart) {
    const bool newPage = par->Prop.Contains(paprNewPage);
    TParagraph* links[2] = {par->Next, par->Prev};
    TLine* lines = par->FirstLine;
    TWPCell* cell = par->Cell;
    TParObject* objects = par->Objects;
    const int32_t index = par->Index;
    const uint32_t serial = par->SerialID;
    const int32_t section = par->SectionID;
    WPCopyParagraphRecord(*par, *chain);
    par->SectionID = section;
    par->Next = links[0];
    par->Prev = links[1];
    par->FirstLine = lines;
    par->Cell = cell;
    par->Objects = objects;
    par->Index = index;
    par->SerialID = serial;
    if (newPage)
      par->Prop += paprNewPage;
  }
  TLine* tail = appendLines(line, chain->FirstLine);
  chain->FirstLine = nullptr;
  TParagraph* lastPar = par;
  TParagraph* second = chain->Next;
  if (second) {
    // The chain's other paragraphs follow the target; the target's own rest moves with them.
    TParagraph* chainLast = second;
    while (chainLast->Next)
      chainLast = chainLast->Next;
    // The target's old successor is linked behind the chain before par->Next is overwritten, or
    // the rest of the document would be lost.
    chainLast->Next = par->Next;
    if (par->Next)
      par->Next->Prev = chainLast;
    par->Next = second;
    second->Prev = par;
    tail = LastLineOf(chainLast->FirstLine);
    lastPar = chainLast;
    // The old text now stands in the chain's last paragraph and gets its former looks back. At the
    // end of the document no old text follows, so the last paragraph keeps what it brought.
    if (atStart && !atDocumentEnd) {
      chainLast->TabBits = before.TabBits;
      chainLast->IndentLeft = before.IndentLeft;
      chainLast->IndentRight = before.IndentRight;
      chainLast->IndentFirst = before.IndentFirst;
      chainLast->Shading = before.Shading;
      chainLast->Color = before.Color;
      chainLast->SpaceBefore = before.SpaceBefore;
      chainLast->SpaceAfter = before.SpaceAfter;
      chainLast->SpaceBetween = before.SpaceBetween;
    }
  }
  TLine* end = tail;
  if (rest)
    tail = appendLines(tail, rest);
  appendLines(tail, after);
  if (lastPar != par) {
    // Positions in lines that moved to the last paragraph follow them.
    auto follow = [&](TParagraph*& p, const TLine* l) {
      if (p != par)
        return;
      for (const TLine* x = lastPar->FirstLine; x; x = x->Next)
        if (x == l) {
          p = lastPar;
          return;
        }
    };
    follow(CPPar, CPLine);
    follow(BlockStartPar, BlockStartLine);
    follow(BlockEndPar, BlockEndLine);
  }
  chain->Next = nullptr;
  // Only the first record is freed, as its lines are in the target. The other records are now
  // paragraphs of the document.
  FreeEmptiedRecord(*this, chain);
  par->Prop += paprMustReformat;
  lastPar->Prop += paprMustReformat;
  par = lastPar;
  line = rest ? rest : end;
  pos = rest ? 0 : end->Length;
  RenumberIndexes();
  return true;
}

}  // namespace ampwise
