// The special characters the editing engine puts into the text (footnote marks, object codes,
// insert points with their automatic text) and the hot style of special text under the mouse.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/core/SysUtils.h"
#include "richtext/engine/WPObjectEnv.h"
#include "richtext/engine/WpRtfInp.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

namespace {

// Inserts characters that stand for something else, and tracks which run of special text is hot.
// For insertion, a method registers the item in its list, puts the number and marking style into
// ActAttr, and lets InsertCode place the character and clear both again. For hovering,
// ActivateHotStyle determines the kind of text at a place, widens it to the whole run, and has
// SetHotRange mark and repaint it before the control is told. HotPar, HotStyleKind and
// FHotParStamp remember the hot paragraph between calls.
bool IsCodeChar(const TLine* line, int pos)
{
  const char ch = line->Chars[pos];
  return ch >= 1 && ch <= 3 && line->Attrs[pos].Style.Contains(afsIsObject);
}

// value x numerator / denominator to the nearest integer (halves to even), without overflow.
int64_t Scaled(int64_t value, int64_t numerator, int64_t denominator)
{
  return RoundExtended(static_cast<long double>(value) * numerator / denominator);
}

int32_t ClampToInt32(int64_t value)
{
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint16_t ClampToCache(int64_t value)
{
  return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<uint16_t>::max()));
}

bool IsPageFieldName(const AnsiString& name)
{
  return SameText(name, "PAGE") || SameText(name, "NEXTPAGE") || SameText(name, "PRIORPAGE") ||
         SameText(name, "NUMPAGES");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Insertion.

void TWPRTFTextInput::InsertCode(const char* text, bool paint, WrtStyle styles)
{
  // Callers set ActAttr.Reference and the styles beforehand. The local struct removes them on
  // every way out, also when the insertion throws, so text typed next does not inherit the
  // marking.
  TWPSettingGuard<bool> coding(InsertingCode, true);
  struct TReset {
    TWPRTFTextInput* Text;
    WrtStyle Styles;
    ~TReset()
    {
      Text->ActAttr.Reference = 0;
      Text->ActAttr.Style -= Styles;
    }
  } reset{this, styles};
  if (paint)
    input(text);
  else
    SetChar(text);
}

int TWPRTFTextInput::SetFootnote(char mark, int footnoteNumber, const AnsiString& text)
{
  const int number = FootnoteList.Add(text, mark, footnoteNumber);
  // A number of zero or below means the list gave no entry; it is returned and the text stays
  // untouched.
  if (number <= 0)
    return number;
  ActAttr.Style += afsIsFootnote;
  ActAttr.Style -= WrtStyle{afsIsInsertpoint, afsAutomatic};
  ActAttr.Reference = static_cast<uint32_t>(number);
  const char code[2] = {mark, 0};
  InsertCode(code, true, WrtStyle{afsIsFootnote});
  return number;
}

// Registers the object, links it with its record and inserts its character at the cursor. A null
// object or a refused record gives nullptr and leaves number unset; an object that is not a
// TWPObjectBase raises.
TTextObj* TWPRTFTextInput::SetObject(int& number, TObject* object, int width, int height)
{
  if (!object)
    return nullptr;
  auto* base = dynamic_cast<TWPObjectBase*>(object);
  if (!base)
    throw EWPEngineModeError(WPLoadStr(meObjNotSupported));
  TTextObj* ref = ObjReferenceList.Add(base);
  if (!ref)
    return nullptr;
  number = ObjReferenceList.Current()->Number;
  base->TextObj = ref;
  base->Reference = number;
  auto* wpObject = dynamic_cast<TWPObject*>(base);
  if (wpObject) {
    wpObject->RTFText = this;
    // An object that follows its parent's font or colour gets the font of the cursor position,
    // which has to be selected into the canvas first.
    if ((wpObject->ParentFont() || wpObject->ParentColor()) && Canvas()) {
      SetCanvasAttr(ActAttr, CPPar, CPPosition, CPLine);
      wpObject->SetFont(Canvas()->Font());
    }
  }
  ref->Width = width;
  ref->Height = height;
  if (wpObject) {
    wpObject->SetWidthTW(width);
    wpObject->SetHeightTW(height);
  }
  // The environment's defaults place new objects; a field always flows with the text.
  ref->Typ = wpotChar;
  if (ObjectEnv && !dynamic_cast<TWPObjectField*>(base)) {
    ref->Typ = ObjectEnv->DefaultType;
    ref->Mode = static_cast<uint8_t>(ObjectEnv->DefaultWrap);
    ref->PositionX = ObjectEnv->DefaultPositionX;
    ref->PositionY = ObjectEnv->DefaultPositionY;
  }
  InsertTxtObject(ref, false, false);
  return ref;
}

void TWPRTFTextInput::InsertTxtObject(TTextObj* object, bool paired, bool closing)
{
  if (!object)
    return;
  const int number = ObjReferenceList.FindReference(object);
  // A record that is not in the list has no number a character could refer to.
  if (number <= 0)
    return;
  // The insertion gets an undo level of its own, closed by the struct below even when something
  // throws.
  NewUndolevel();
  StartUndolevel();
  struct TLevel {
    TWPRTFTextInput* Text;
    ~TLevel()
    {
      Text->EndUndolevel();
      Text->NewUndolevel();
    }
  } level{this};
  ActAttr.Reference = static_cast<uint32_t>(number);
  if (object->Typ == wpotCode) {
    ActAttr.Width = 0;
  } else {
    // Fitted into the text area of the page, keeping the aspect ratio. Margins as wide (high) as the
    // page leave no room to fit into: the object then keeps its size.
    const TTextHeader& h = Header();
    const int64_t roomWidth = int64_t{h.GetLogPageWidth()} - h.LeftMargin() - h.RightMargin();
    const int64_t roomHeight = int64_t{h.GetLogPageHeight()} - h.TopMargin() - h.BottomMargin();
    int64_t width = object->Width;
    int64_t height = object->Height;
    // Width is fitted first, then height using the already reduced values. With room for 9000 x
    // 12000, an object of 12000 x 18000 becomes 9000 x 13500 and then 8000 x 12000.
    if (roomWidth > 0 && width > roomWidth) {
      height = Scaled(height, roomWidth, width);
      width = roomWidth;
    }
    if (roomHeight > 0 && height > roomHeight) {
      width = Scaled(width, roomHeight, height);
      height = roomHeight;
    }
    if (width != object->Width || height != object->Height) {
      object->Width = ClampToInt32(width);
      object->Height = ClampToInt32(height);
      // The layout measures an embedded object by its own size: it gets the fitted one too.
      if (auto* wpObject = dynamic_cast<TWPObject*>(object->Obj)) {
        wpObject->SetWidthTW(object->Width);
        wpObject->SetHeightTW(object->Height);
      }
    }
    const int resX = h.LayoutResX > 0 ? h.LayoutResX : ScreenPixelsPerInch;
    const int resY = h.LayoutResY > 0 ? h.LayoutResY : ScreenPixelsPerInch;
    // Converts twips, 1440 to the inch, to layout pixels: 2880 twips at 96 per inch give 192. The
    // attribute holds 16 bits, so the result is limited to 0 to 65535.
    ActAttr.Width = ClampToCache(int64_t{object->Width} * resX / 1440);
    ActAttr.Height = ClampToCache(int64_t{object->Height} * resY / 1440);
  }
  ActAttr.Style += afsIsObject;
  ActAttr.Style -= WrtStyle{afsIsInsertpoint, afsAutomatic, afsBookmark};
  // Code 1 is a single object, 2 opens a pair and 3 closes it; closing has no effect unless paired
  // is set. IsCodeChar recognises exactly these three values.
  char code = 1;
  if (paired && !closing) {
    code = 2;
    object->Mode2 |= WPTextObjOpening;
  } else if (paired) {
    code = 3;
    object->Mode2 |= WPTextObjClosing;
  }
  const char text[2] = {code, 0};
  InsertCode(text, true, WrtStyle{afsIsObject});
}

// Places the character without painting and marks the paragraph for reformatting; the callers
// decide whether a repaint is needed.
void TWPRTFTextInput::PutInsertPoint(char code, int reference)
{
  ActAttr.Style += afsIsInsertpoint;
  ActAttr.Style -= afsAutomatic;
  ActAttr.Reference = static_cast<uint32_t>(reference);
  const char text[2] = {code, 0};
  InsertCode(text, false, WrtStyle{afsIsInsertpoint});
  if (CPPar)
    CPPar->Prop.Include(paprMustReformat);
}

void TWPRTFTextInput::AddInsertPoint(char code, int reference)
{
  if (!CPPar || IsProtected(CPPar, CPLine, CPPosition))
    return;
  // Protection has been tested at the cursor above; from here it is ignored until the guard goes
  // out of scope.
  TWPSettingGuard<bool> unprotected(IgnoreProtection, true);
  PutInsertPoint(code, reference);
  if (!HideInsertpoints)
    Repaint();
}

// Inserts a field mark and, behind it, its automatic text under the same number. Returns that
// number, or 0 when there is no cursor paragraph or the place is protected; an empty name raises.
int TWPRTFTextInput::InsertField(char code, const AnsiString& text, const AnsiString& name, const AnsiString& display,
                                 const AnsiString& command, int format)
{
  if (!CPPar || IsProtected(CPPar, CPLine, CPPosition))
    return 0;
  TWPSettingGuard<bool> unprotected(IgnoreProtection, true);
  if (name.empty())
    throw EWPEngineModeError(WPLoadStr(meUndefinedInsertpoint));
  int number = 0;
  // An entry with the same name, format, command and display text is used again, so repeated
  // fields share one number. The name is compared without regard to case, the rest exactly.
  for (TWPListItem* item = InsertpointList.FirstItem(); item && number == 0; item = item->Next) {
    const TWPInsertpointData& data = static_cast<TWPInsertpointItem*>(item)->Data;
    if (SameText(data.Name, name) && data.Format == format && data.Command == command && data.Display == display)
      number = item->Number;
  }
  if (number == 0)
    number = InsertpointList.Add(name, command, display, format);
  PutInsertPoint(code, number);
  if (!text.empty()) {
    ActAttr.Style += afsAutomatic;
    // The reference must be set again, because InsertCode reset it to 0 after the mark.
    ActAttr.Reference = static_cast<uint32_t>(number);
    InsertCode(text.c_str(), false, WrtStyle{afsAutomatic});
    if (!(HideInsertpoints && HideAutomatic))
      Repaint();
  } else if (!HideInsertpoints) {
    Repaint();
  }
  return number;
}

// ---------------------------------------------------------------------------------------------
// Hot style.

const TCharacterAttr* TWPRTFTextInput::HotKindAt(const TLine* line, int pos)
{
  if (!line->Attrs || pos < 0 || pos >= line->Length)
    return nullptr;
  const TAttr& attr = line->Attrs[pos];
  if (const TCharacterAttr* special = GetSpecialTextStyle(attr))
    return special;
  if (!IsCodeChar(line, pos))
    return nullptr;
  const TTextObj* ref = ObjReferenceList.GetItemReference(static_cast<int>(attr.Reference));
  return ref && dynamic_cast<TWPObjectField*>(ref->Obj) ? &FieldObjectTextAttr() : nullptr;
}

// HotPar may point to a paragraph that has since been removed, so it is only compared, not
// dereferenced, until the chain confirms it. An unchanged stamp spares the walk.
TParagraph* TWPRTFTextInput::LiveHotPar()
{
  if (!HotPar || FHotParStamp == ParChainStamp)
    return HotPar;
  for (TParagraph* p = FirstPar(); p; p = p->Next)
    if (p == HotPar) {
      FHotParStamp = ParChainStamp;
      return HotPar;
    }
  HotPar = nullptr;
  HotStyleKind = nullptr;
  return nullptr;
}

// The range counts characters from the start of the paragraph and excludes its end; 0, 0 clears
// it. With lines of 10 and 8 characters, 8 to 13 marks the last two of the first and the first
// three of the second.
void TWPRTFTextInput::SetHotRange(TParagraph* par, int from, int to, bool all)
{
  std::vector<TLine*> changed;
  int start = 0;
  for (TLine* line = par->FirstLine; line; line = line->Next) {
    bool lineChanged = false;
    bool hot = false;
    if (line->Attrs)
      for (int i = 0; i < line->Length; ++i) {
        const bool wanted = start + i >= from && start + i < to;
        if (wanted != line->Attrs[i].Style.Contains(afsHotStyle)) {
          if (wanted)
            line->Attrs[i].Style += afsHotStyle;
          else
            line->Attrs[i].Style -= afsHotStyle;
          lineChanged = true;
        }
        hot = hot || wanted;
      }
    if (hot)
      line->State += listHasHotStyle;
    else
      line->State -= listHasHotStyle;
    // Lines are collected and painted only after all marks are set. Unchanged lines are left out
    // unless all is given.
    if (lineChanged || all)
      changed.push_back(line);
    start += line->Length;
  }
  if (changed.empty())
    return;
  NotifyPaintStart();
  struct TEnd {
    TWPRTFTextInput* Text;
    ~TEnd() { Text->NotifyPaintEnd(); }
  } end{this};
  for (TLine* line : changed)
    Paint_line(par, line);
}

void TWPRTFTextInput::ActivateHotStyle(TParagraph* par, TLine* line, int pos)
{
  try {
    // A hot paragraph that has left the text only needs the control told.
    const bool wasHot = HotPar != nullptr;
    TParagraph* hot = LiveHotPar();
    if (wasHot && !hot)
      OwnerControl().HotStyleDeactivated();
    // The old paragraph is cleared and reported before the new one is examined, so two paragraphs
    // are not hot at once. A null par therefore simply ends the hot state.
    if (hot && hot != par) {
      SetHotRange(hot, 0, 0, false);
      HotPar = nullptr;
      HotStyleKind = nullptr;
      OwnerControl().HotStyleDeactivated();
    }
    if (!par || !line)
      return;
    pos = std::clamp(pos, 0, static_cast<int>(line->Length));
    const TCharacterAttr* kind = HotKindAt(line, pos);
    const bool code = line->Attrs && pos < line->Length && IsCodeChar(line, pos);
    if (code) {
      TTextObj* ref = ObjReferenceList.GetItemReference(static_cast<int>(line->Attrs[pos].Reference));
      if (auto* field = ref ? dynamic_cast<TWPObjectField*>(ref->Obj) : nullptr) {
        // The field learns its record and place even if its kind turns out not to be active.
        field->ListItem = ref;
        field->RTFText = this;
        field->Par = par;
        field->Line = line;
        field->CharCounter = pos;
        field->IsPageField = IsPageFieldName(field->FieldName);
      }
    }
    if (!kind || !kind->HotStyleIsActive()) {
      SetHotRange(par, 0, 0, false);
      if (HotPar) {
        HotPar = nullptr;
        HotStyleKind = nullptr;
        OwnerControl().HotStyleDeactivated();
      }
      return;
    }
    // The run around the place: characters of the same kind and reference, across the lines of the
    // paragraph; an object or field alone.
    int lineStart = 0;
    for (TLine* l = par->FirstLine; l && l != line; l = l->Next)
      lineStart += l->Length;
    // Positions switch from the line to the paragraph: place 2 in a second line after 10
    // characters gives from 12 and to 13.
    int from = lineStart + pos;
    int to = from + 1;
    if (!code) {
      const uint32_t reference = line->Attrs[pos].Reference;
      auto same = [&](const TLine* l, int i) {
        return l->Attrs && l->Attrs[i].Reference == reference && HotKindAt(l, i) == kind;
      };
      const TLine* l = line;
      int i = pos;
      // Walks back one character at a time, passing over empty lines, until the reference or kind
      // differs. In the example above, a run starting at character 8 moves from down to 8.
      for (;;) {
        if (i == 0) {
          l = l->Prev;
          while (l && l->Length == 0)
            l = l->Prev;
          if (!l)
            break;
          i = l->Length;
        }
        if (!same(l, i - 1))
          break;
        --i;
        --from;
      }
      l = line;
      i = pos + 1;
      // The same walk forwards; to ends just behind the last matching character.
      for (;;) {
        if (i >= l->Length) {
          l = l->Next;
          while (l && l->Length == 0)
            l = l->Next;
          if (!l)
            break;
          i = 0;
        }
        if (!same(l, i))
          break;
        ++i;
        ++to;
      }
    }
    // Entering a different paragraph repaints all its lines; moving within the hot one repaints
    // only lines whose marks changed.
    const bool newPar = HotPar != par;
    HotPar = par;
    HotStyleKind = kind;
    FHotParStamp = ParChainStamp;
    SetHotRange(par, from, to, newPar);
    // The event is sent on each call that finds an active kind, also when the run is unchanged.
    OwnerControl().HotStyleActivated(line->Attrs[pos], par, line, pos);
  } catch (...) {
    // Hovering never fails: a paint or event that raises leaves the hot style as far as it got.
  }
}

}  // namespace ampwise
