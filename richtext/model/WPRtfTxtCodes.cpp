// Control codes and text objects in the text (object characters 1, 2 and 3 with their reference),
// the texts shown for codes, object sizes, words, and the document's style names.
#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

namespace {

// The character value alone proves nothing: codes 1 to 3 count as objects only when the attribute
// carries afsIsObject. A line without an attribute array has no objects.
bool IsObjectChar(const TLine* line, int i)
{
  return line->Attrs && line->Attrs[i].Style.Contains(afsIsObject);
}

// The lists keep plain numbers in their pointer slots. A null list holds nothing here, so a caller
// that takes null to mean "no filter" has to test for it first.
bool ListHolds(const TList* list, uint32_t number)
{
  return list && list->IndexOf(reinterpret_cast<void*>(static_cast<intptr_t>(number))) >= 0;
}

void* AsItem(intptr_t value)
{
  return reinterpret_cast<void*>(value);
}

}  // namespace

// wpcoNone acts as a wildcard that accepts a code of any kind. A reference without data, or one to
// an object that is not a code, gives false.
bool TWPRTFText::IsCodeItem(uint32_t reference, TTextObjCodes code)
{
  const TTextObj* data = ObjReferenceList.GetData(static_cast<int>(reference));
  return data && data->Typ == wpotCode && (code == wpcoNone || data->CodeKind == code);
}

// Returns the reference of the first matching code in the paragraph, or 0. Character 3 is skipped,
// so a paragraph that holds just the end of a pair does not count.
int TWPRTFText::FindCodeInPar(const TParagraph* par, TTextObjCodes code)
{
  if (!par)
    return 0;
  for (const TLine* line = par->FirstLine; line; line = line->Next)
    for (int i = 0; i < line->Length; ++i) {
      const char ch = line->Chars[i];
      if ((ch == 1 || ch == 2) && IsObjectChar(line, i)) {
        const TTextObj* data = ObjReferenceList.GetData(static_cast<int>(line->Attrs[i].Reference));
        if (data && data->Typ == wpotCode && data->CodeKind == code)
          return static_cast<int>(line->Attrs[i].Reference);
      }
    }
  return 0;
}

// par, line and pos form a cursor that is both input and result. A null par starts at the top of
// the text, a null line at the top of par. The character at pos is tested too, so to continue
// after a hit the caller must first advance pos. When nothing is found the result is 0 and par and
// line are null.
int TWPRTFText::FindSingleCode(TParagraph*& par, TLine*& line, int& pos, const TList* references)
{
  if (!par) {
    par = FFirstPar;
    line = nullptr;
  }
  if (!line && par) {
    line = par->FirstLine;
    pos = 0;
  }
  while (par) {
    // Only the first line is entered at the caller's position; later lines start at 0.
    for (; line; line = line->Next, pos = 0)
      for (int i = std::max(pos, 0); i < line->Length; ++i) {
        const char ch = line->Chars[i];
        if ((ch == 1 || ch == 2) && IsObjectChar(line, i) && ListHolds(references, line->Attrs[i].Reference)) {
          pos = i;
          return static_cast<int>(line->Attrs[i].Reference);
        }
      }
    par = par->Next;
    line = par ? par->FirstLine : nullptr;
    pos = 0;
  }
  return 0;
}

// Fills parallel lists: the same index in each describes one object character. Any output list may
// be null, and the return value still gives the number of hits. Unlike in FindSingleCode, a null
// filter accepts every reference. The object type is not tested, so objects other than codes are
// reported as well.
int TWPRTFText::FindCodesFromTagList(TList* pars, TList* lines, TList* positions, TList* references,
                                     const TList* filter)
{
  int found = 0;
  for (TParagraph* par = FFirstPar; par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i) {
        const char ch = line->Chars[i];
        if ((ch != 1 && ch != 2) || !IsObjectChar(line, i))
          continue;
        const uint32_t reference = line->Attrs[i].Reference;
        if (filter && !ListHolds(filter, reference))
          continue;
        if (pars)
          pars->Add(par);
        if (lines)
          lines->Add(line);
        if (positions)
          positions->Add(AsItem(i));
        if (references)
          references->Add(AsItem(static_cast<intptr_t>(reference)));
        ++found;
      }
  return found;
}

// Walks backwards from pos to the start of the text and keeps count of pairs that were closed
// before the position. For "2a 2b 3b x" asked at x, 3b raises depth to 1, 2b brings it back to 0,
// and 2a is then the enclosing code. Without a list the innermost reference is returned at once;
// with a list the walk goes on outwards and the result is 0. Only codes of the wanted kind take
// part in the count.
int TWPRTFText::InsideCodeNr(TParagraph* par, TLine* line, int pos, TTextObjCodes code, TList* list)
{
  if (!par || !line)
    return 0;
  int depth = 0;
  bool atStart = true;
  // A position behind the text moves to the last character: with Length 5, pos 9 becomes 4. An
  // empty line gives -1, which skips the loop and goes on with the line before.
  pos = std::min(pos, static_cast<int>(line->Length) - 1);
  while (par) {
    for (int i = pos; i >= 0; --i) {
      const char ch = line->Chars[i];
      if ((ch == 2 || ch == 3) && IsObjectChar(line, i) && IsCodeItem(line->Attrs[i].Reference, code)) {
        const uint32_t reference = line->Attrs[i].Reference;
        if (ch == 3) {
          // An end at the position itself encloses it; others open a nested pair.
          if (!(atStart && i == pos)) {
            ++depth;
          } else if (!list) {
            return static_cast<int>(reference);
          } else {
            list->Add(AsItem(static_cast<intptr_t>(reference)));
          }
        } else if (depth == 0) {
          if (!list)
            return static_cast<int>(reference);
          list->Add(AsItem(static_cast<intptr_t>(reference)));
        } else {
          // This start belongs to a pair whose end was already passed, so it does not enclose the
          // position.
          --depth;
        }
      }
      atStart = false;
    }
    atStart = false;
    if (line->Prev) {
      line = line->Prev;
    } else {
      par = par->Prev;
      line = par ? Get_LastLine(par) : nullptr;
    }
    // depth is kept across lines and paragraphs, because a pair may start and end in different
    // ones.
    pos = line ? line->Length - 1 : -1;
  }
  return 0;
}

// Covers the chain from the given line onwards, not the lines before it. Counting is per object
// character, so a code with a start and an end character is counted for both. Each take needs a
// matching release over the same characters to keep the counts balanced.
void TWPRTFText::ChangeListRefs(TLine* line, bool take)
{
  for (; line; line = line->Next) {
    if (!line->Attrs)
      continue;
    for (int i = 0; i <= line->Length; ++i)
      if (line->Attrs[i].Style.Contains(afsIsObject)) {
        const int n = static_cast<int>(line->Attrs[i].Reference);
        if (take)
          ObjReferenceList.IncRef(n);
        else
          ObjReferenceList.DecRef(n);
      }
  }
}

void TWPRTFText::FormatLinesWithCodes(bool onlyLaidOut)
{
  bool any = false;
  for (TParagraph* par = FFirstPar; par; par = par->Next)
    for (TLine* line = par->FirstLine; line && !par->Prop.Contains(paprMustReformat); line = line->Next)
      for (int i = 0; i < line->Length; ++i) {
        const char ch = line->Chars[i];
        // With onlyLaidOut, characters of width 0 do not cause a reformat.
        if (ch < 1 || ch > 3 || !IsObjectChar(line, i) || (onlyLaidOut && line->Attrs[i].Width == 0))
          continue;
        if (IsCodeItem(line->Attrs[i].Reference, wpcoNone)) {
          // The flag also ends the loop over the lines, since the break below leaves only the
          // character loop.
          par->Prop += paprMustReformat;
          any = true;
          break;
        }
      }
  if (any)
    ReformatText(true);
}

// Only marks paragraphs and reports whether there were any; starting the reformat is up to the
// caller. It does nothing while Busy is set.
bool TWPRTFText::MarkTextWithAttr(WrtStyle styles)
{
  if (FPlainMemory || Busy)
    return false;
  Busy = true;
  bool marked = false;
  // Of the styles passed in, these four count by themselves. afsIsObject is tested separately,
  // because WatchedReference can narrow it to one object; 0 there stands for every object.
  const WrtStyle plain = styles * WrtStyle{afsIsInsertpoint, afsAutomatic, afsHyperLink, afsHidden};
  for (TParagraph* par = FFirstPar; par; par = par->Next) {
    bool hit = false;
    for (const TLine* line = par->FirstLine; line && !hit; line = line->Next) {
      if (!line->Attrs)
        continue;
      for (int i = 0; i < line->Length && !hit; ++i) {
        const TAttr& a = line->Attrs[i];
        hit = a.Style.Intersects(plain) ||
              (styles.Contains(afsIsObject) && a.Style.Contains(afsIsObject) &&
               (WatchedReference == 0 || a.Reference == WatchedReference));
      }
    }
    if (hit) {
      par->Prop += paprMustReformat;
      marked = true;
    }
  }
  Busy = false;
  return marked;
}

// ---------------------------------------------------------------------------------------------
// Texts and sizes of objects

AnsiString TWPRTFText::GetObjectText(TTextObj* object, TParagraph* par, TLine* line, int pos, char ch)
{
  if (!object || object->Typ != wpotCode)
    return AnsiString();
  const AnsiString& first = object->Name;
  const AnsiString& second = object->CName;
  // Codes other than references start from CName for bookmarks and from Name for the rest. The
  // handler gets both strings and is told whether the character is an end or a start.
  if (object->CodeKind != wpcoReference) {
    AnsiString text = object->CodeKind == wpcoBookMark ? second : first;
    if (OnCodeGetText)
      OnCodeGetText(FOwner, text, pos, line, par, object, ch == 3, ch == 2, first, second);
    return text;
  }
  // In this mode the reference itself is shown instead of the page: CName "intro" with Name "%d"
  // gives "<PAGEREF intro> %d".
  if (ViewOptions.Contains(wpShowReferenceObjects)) {
    AnsiString text = "<PAGEREF " + second + ">";
    if (!first.empty())
      text += " " + first;
    return text;
  }
  // For a reference, Name holds the number format and CName the bookmark it points to.
  const AnsiString format = first.empty() ? AnsiString("%d") : first;
  if (OnReferenceGetText) {
    bool done = false;
    AnsiString text;
    OnReferenceGetText(FOwner, second, done, text, object, format);
    // Text from the handler counts only if it sets done; otherwise it is dropped and the page is
    // looked up.
    if (done)
      return text;
  }
  TList bookmarks;
  if (!ObjReferenceList.Find_CNameList(second, wpcoBookMark, &bookmarks))
    return "[?]";
  // The null cursor makes the search start at the first paragraph.
  TParagraph* p = nullptr;
  TLine* l = nullptr;
  int at = 0;
  // The bookmark can exist in the reference list without standing in the text, and then it has no
  // page.
  if (FindSingleCode(p, l, at, &bookmarks) == 0 || !l)
    return "[?]";
  // Page counts from 0, so a bookmark on the line with Page 3 is shown as 4.
  const int page = l->Page + 1;
  try {
    return Format(format, {int64_t{page}});
  } catch (const EConvertError&) {
    // A format that does not take one integer shows the plain number.
    return IntToStr(page);
  }
}

void TWPRTFText::ObjectSetBounds(TWPObjectBase* object, int width, int height)
{
  const int n = ObjReferenceList.FindReference(object);
  TTextObj* data = n ? ObjReferenceList.GetData(n) : nullptr;
  // Reference 0 means the object is not in the list, and there is no item to resize.
  if (!data)
    return;
  data->Width = width;
  data->Height = height;
  // Only wpotChar objects lead to a new text layout here; for the others an update and a repaint
  // are enough.
  if (data->Typ != wpotChar) {
    UpdateObject(object);
    if (FOwner)
      OwnerControl().Repaint();
    else
      Repaint();
    return;
  }
  const uint32_t watched = WatchedReference;
  // Limits the marking to paragraphs that contain this object. The former value is put back before
  // the reformat.
  WatchedReference = static_cast<uint32_t>(n);
  MarkTextWithAttr({afsIsObject});
  WatchedReference = watched;
  ReformatText(true);
}

void TWPRTFText::TxtObjClearGraphicIDs()
{
  for (TWPListItem* item = ObjReferenceList.FirstItem(); item; item = item->Next)
    if (TWPObjectBase* object = static_cast<TWPObjRefItem*>(item)->Data.Obj)
      object->GraphicID = -1;
}

void TWPRTFText::TxtObjCheckProperties()
{
  for (TWPListItem* item = ObjReferenceList.FirstItem(); item; item = item->Next) {
    TTextObj& data = static_cast<TWPObjRefItem*>(item)->Data;
    TWPObjectBase* object = data.Obj;
    if (!object || object->PropertiesChecked)
      continue;
    // During the call the object points to the list's own item, so the handler can reach its data;
    // afterwards the former link is restored.
    TTextObj* const linked = object->TextObj;
    object->TextObj = &data;
    bool callAgain = false;
    const bool handled = OwnerControl().CheckObjectProperties(object, callAgain);
    if (object != data.Obj) {
      // The handler replaced the object: the item holds the new one, the old one is the handler's.
      data.Obj->TextObj = linked;
      data.Obj = object;
    } else {
      object->TextObj = linked;
    }
    // The object is asked about again next time only if the handler both handled it and set
    // callAgain. The test for null covers a handler that cleared the object.
    if (object && (!handled || !callAgain))
      object->PropertiesChecked = true;
  }
}

void TWPRTFText::EnumWords()
{
  if (!OnWord)
    return;
  AnsiString word;
  bool cursorSet = false;
  for (TParagraph* par = FFirstPar; par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      // Runs one step past the last character with a blank, so a word at the end of a line is
      // delivered too. Words therefore never join across lines.
      for (int i = 0; i <= line->Length; ++i) {
        const char ch = i < line->Length ? line->Chars[i] : ' ';
        // The cast keeps characters from 128 up out of the control range: as a signed char, 0xE4
        // would be -28 and count as a delimiter. Object characters 1 to 3 do separate words.
        const bool delimiter =
            static_cast<uint8_t>(ch) <= 32 || (OnIsWordDelimiter && OnIsWordDelimiter(ch));
        if (!delimiter) {
          if (!cursorSet) {
            CPPar = par;
            CPLine = line;
            CPPosition = i;
            cursorSet = true;
          }
          word += ch;
          continue;
        }
        // A false result from the handler ends the whole enumeration.
        if (!word.empty() && !OnWord(word))
          return;
        word.clear();
      }
    }
}

// ---------------------------------------------------------------------------------------------
// Style names

int TWPRTFText::GetStyleNrForName(const AnsiString& name)
{
  // Style numbers count from 1, and 0 means no style. An unknown name is added, so even a plain
  // lookup can extend the list: with two names stored, a new one gets 3. Names are stored and
  // compared in lower case.
  if (name.empty())
    return 0;
  const AnsiString lower = AnsiLowerCase(name);
  for (int i = 0; i < StyleNames.Count(); ++i)
    if (StyleNames.Strings(i) == lower)
      return i + 1;
  StyleNames.Add(lower);
  return StyleNames.Count();
}

AnsiString TWPRTFText::GetStyleNameForNr(int n) const
{
  return n >= 1 && n <= StyleNames.Count() ? StyleNames.Strings(n - 1) : AnsiString();
}

void TWPRTFText::StyleReplace(const AnsiString& oldName, const AnsiString& newName)
{
  // An empty old name gives 0 and so selects the paragraphs without a style. An empty new name
  // takes the style away.
  const int from = GetStyleNrForName(oldName);
  const int to = newName.empty() ? 0 : GetStyleNrForName(newName);
  // One undo level: a single Undo gives every paragraph its old style back.
  StartUndolevel();
  try {
    for (TParagraph* par = FFirstPar; par; par = par->Next)
      if (par->StyleNr == from) {
        // The old state has to be saved before the style number changes, or undo would have
        // nothing to go back to. Paragraphs are only marked here; no reformat is started.
        UndoBufferSaveTo(par, wpuSetParStyle, wputChangeStyleSheet);
        par->StyleNr = to;
        par->Prop += paprMustReformat;
        par->StyleElements = TWPStyleElementsPar{};
      }
  } catch (...) {
    // Closes the undo level on failure too, so that starts and ends stay balanced.
    EndUndolevel();
    throw;
  }
  EndUndolevel();
}

namespace {

// The value of a character element, for comparing two attributes.
int ElementValue(const TAttr& a, TWPStyleElementChar e)
{
  switch (e) {
  case wpseFontBold: return a.Style.Contains(afsBold);
  case wpseFontItalic: return a.Style.Contains(afsItalic);
  case wpseFontUnderline: return a.Style.Contains(afsUnderline);
  case wpseFontFont: return a.Font;
  case wpseFontSize: return a.Size;
  case wpseFontColor: return a.Color;
  case wpseFontBGColor: return a.Background;
  }
  return 0;
}

}  // namespace

// Finds what a paragraph's characters have in common that differs from the given font and size or
// from plain text. The first character supplies the candidates, and every later one can only
// remove some. With font 1 given, text all in font 2 and only the first word bold, the candidates
// are font and bold; the first plain character removes bold and font remains. attr also holds
// values for elements that dropped out, so callers must go by elements.
void TWPRTFText::FindEqualCharAttr(int font, int size, TAttr& attr, TWPStyleElementsChar& elements,
                                   const TParagraph* par) const
{
  elements = TWPStyleElementsChar{};
  attr = TAttr{};
  if (!par)
    return;
  const TLine* first = par->FirstLine;
  const bool fromChars = first && first->Attrs && first->Length > 0;
  const TAttr reference = fromChars ? first->Attrs[0] : par->EndAttr;
  attr = reference;
  // Keeps other flags of the first character, such as afsIsObject, out of the result.
  attr.Style = reference.Style * WrtStyle{afsBold, afsItalic, afsUnderline};
  if (reference.Font != font)
    elements += wpseFontFont;
  if (reference.Size != size)
    elements += wpseFontSize;
  if (attr.Style.Contains(afsBold))
    elements += wpseFontBold;
  if (attr.Style.Contains(afsItalic))
    elements += wpseFontItalic;
  if (attr.Style.Contains(afsUnderline))
    elements += wpseFontUnderline;
  if (reference.Color != 0)
    elements += wpseFontColor;
  if (reference.Background != 0)
    elements += wpseFontBGColor;
  // Without characters the paragraph's EndAttr was the source, and there is nothing to compare it
  // with.
  if (!fromChars)
    return;
  for (const TLine* line = first; line && !elements.Empty(); line = line->Next) {
    if (!line->Attrs)
      continue;
    for (int i = 0; i < line->Length && !elements.Empty(); ++i)
      for (int e = wpseFontBold; e <= wpseFontBGColor; ++e) {
        const auto element = static_cast<TWPStyleElementChar>(e);
        if (elements.Contains(element) && ElementValue(line->Attrs[i], element) != ElementValue(reference, element))
          elements -= element;
      }
  }
}

// Sets the lock flag of each listed element on the characters whose value differs from attr. With
// bold in both attr and elements, a character that is not bold gets the bold lock, while bold ones
// stay as they are. Locks are only added here, never removed.
void TWPRTFText::LockDiffCharAttr(const TAttr& attr, TWPStyleElementsChar elements, TParagraph* par)
{
  if (!par)
    return;
  for (TLine* line = par->FirstLine; line; line = line->Next) {
    if (!line->Attrs)
      continue;
    for (int i = 0; i < line->Length; ++i)
      for (int e = wpseFontBold; e <= wpseFontBGColor; ++e) {
        const auto element = static_cast<TWPStyleElementChar>(e);
        // The table is indexed by the element's number, so its order must follow the enum, and the
        // loop needs the values from wpseFontBold to wpseFontBGColor to be contiguous.
        if (elements.Contains(element) && ElementValue(line->Attrs[i], element) != ElementValue(attr, element))
          line->Attrs[i].Style += WPStyleAttrElementLocking[static_cast<size_t>(e)];
      }
  }
}

}  // namespace ampwise
