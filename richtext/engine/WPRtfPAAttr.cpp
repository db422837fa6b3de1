// Character attributes of the selection and the cursor, selecting embedded objects, and reading a
// bookmark name or a hyperlink's target for the draw-text hook.
#include <algorithm>

#include "richtext/engine/WPRtfPA.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

namespace {

// Changes the look of characters and tracks which text or embedded object is selected. A style
// change becomes a template attribute plus a mask of what to change, and is applied to the
// selected cells, to the marked block or, with neither, to ActAttr alone. ActAttr is the state
// these paths share, and it follows the change in each of them. Selecting an object first drops
// the previous one, then marks either its character or the object itself. The two readers at the
// end only collect text for one position.
bool IsObjectChar(const TLine* line, int pos)
{
  return line->Attrs && line->Attrs[pos].Style.Contains(afsIsObject) && line->Chars[pos] >= 1 && line->Chars[pos] <= 3;
}

// Whether two attributes change alike and measure alike: all but the measurement caches equal.
bool SameAttrKey(const TAttr& a, const TAttr& b)
{
  return a.Style == b.Style && a.Reference == b.Reference && a.Color == b.Color && a.Background == b.Background &&
         a.Font == b.Font && a.Size == b.Size;
}

}  // namespace

// Without a line, or on a line without attributes, the change goes to ActAttr instead. The range
// check uses Capacity, not Length, so the slot behind the last character can be changed too.
void TWPRTFTextPaint::SetCharAttr(TLine* line, int pos, const TAttr& attr, TAttrWhat what)
{
  if (!line || !line->Attrs) {
    SetThisAttr(nullptr, ActAttr, what, attr, -1);
    return;
  }
  if (pos < 0 || pos >= line->Capacity)
    return;
  SetThisAttr(line, line->Attrs[pos], what, attr, pos);
}

void TWPRTFTextPaint::SetActAttr(const TAttr& attr, TAttrWhat what)
{
  StartUndolevel();
  // The destructor closes the undo level however the function is left, so all paragraphs saved
  // below fall into one level.
  struct TLevel {
    TWPRTFTextPaint* Text;
    ~TLevel() { Text->EndUndolevel(); }
  } level{this};
  // A character whose attribute equals the one before it (measurement caches aside) takes that
  // one's changed attribute and only its own width: the font just made current measures it. The
  // event that may adjust each measurement makes every character go through SetCharAttr.
  auto changeChars = [&](TLine* line, int from, int to) {
    TAttr before, after;
    bool run = false;
    for (int i = from; i < to; ++i) {
      TAttr& a = line->Attrs[i];
      const bool object = IsObjectChar(line, i);
      // In a run of three equal characters the first goes through SetCharAttr and the other two
      // copy its result. An object character is excluded because its width does not come from the
      // font's table.
      if (run && !object && SameAttrKey(a, before)) {
        const unsigned char ch = static_cast<unsigned char>(line->Chars[i]);
        const int width = FontCacheRecord()[ch == 9 ? 9 : ch];
        a = after;
        a.Width = a.Style.Contains(afsHidden) && !PaintMode.Contains(prShowHidden) ? 0 : WPSaturate16(width);
        continue;
      }
      // The copy has to be taken before the call, since SetCharAttr changes the attribute in place
      // and the next character is compared with the old state.
      before = a;
      SetCharAttr(line, i, attr, what);
      after = a;
      run = !object && !OnMeasureChar;
    }
  };
  auto changePar = [&](TParagraph* par, TLine* fromLine, int fromPos, const TLine* toLine, int toPos, bool wholeEnd) {
    // The paragraph is saved before its first character changes; saved later, the undo data would
    // already hold the new attributes.
    UndoBufferSaveTo(par, wpuReplaceParText, wputChangeAttributes);
    // A null fromLine means the range starts with the paragraph's first line, and a null toLine
    // that it runs to the last.
    bool inRange = fromLine == nullptr;
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      int from = 0;
      if (line == fromLine) {
        inRange = true;
        from = std::max(0, fromPos);
      }
      if (!inRange)
        continue;
      const int to = line == toLine ? std::min<int>(toPos, line->Length) : line->Length;
      changeChars(line, from, to);
      if (line == toLine)
        break;
    }
    if (wholeEnd)
      SetThisAttr(nullptr, par->EndAttr, what, attr, -1);
    par->Prop += paprMustReformat;
  };

  if (SelectedCellCount > 0) {
    for (TParagraph* par = FirstPar(); par; par = par->Next) {
      if (!par->Prop.Contains(paprIsSelected) || par->Prop.Contains(paprNoRTF))
        continue;
      // In a cell selection only an empty paragraph has its end attribute changed, as it has no
      // character that could carry the new look.
      const bool empty = par->FirstLine && !par->FirstLine->Next && par->FirstLine->Length == 0;
      changePar(par, nullptr, 0, nullptr, 0, empty);
    }
    ReformatText(true);
    SetThisAttr(nullptr, ActAttr, what, attr, -1);
    Repaint();
    CheckCursor();
    ShowCursor();
  } else if (BlockStartPar && BlockEndPar && BlockStartLine && BlockEndLine && BlockEndLine->Attrs) {
    // BlockOrder tells whether the start lies before the end; if not, the two are swapped so that
    // the loop can walk forward.
    TParagraph* par = BlockOrder ? BlockStartPar : BlockEndPar;
    TLine* line = BlockOrder ? BlockStartLine : BlockEndLine;
    const int pos = BlockOrder ? BlockStartPos : BlockEndPos;
    TParagraph* endPar = BlockOrder ? BlockEndPar : BlockStartPar;
    TLine* endLine = BlockOrder ? BlockEndLine : BlockStartLine;
    const int endPos = BlockOrder ? BlockEndPos : BlockStartPos;
    for (TParagraph* p = par; p; p = p->Next) {
      // For a block from position 3 of one paragraph to position 2 of the third, the first changes
      // from 3 on, the second as a whole and the third in its first two characters. The last keeps
      // its end attribute, because the block stops before it.
      const bool last = p == endPar;
      if (!p->Prop.Contains(paprNoRTF))
        changePar(p, p == par ? line : nullptr, p == par ? pos : 0, last ? endLine : nullptr, last ? endPos : 0, !last);
      if (last)
        break;
    }
    SetThisAttr(nullptr, ActAttr, what, attr, -1);
    ReformatText(true);
    Repaint();
    CheckCursor();
    ShowCursor();
  } else {
    SetThisAttr(nullptr, ActAttr, what, attr, -1);
  }
  bool endAttrChanged = false;
  if (CPPar && CPPar->FirstLine && !CPPar->FirstLine->Next && CPPar->FirstLine->Length == 0 &&
      !(WPSameAttrForOutput(CPPar->EndAttr, ActAttr) && CPPar->EndAttr.Reference == ActAttr.Reference)) {
    // The empty paragraph's end attribute is part of the text: Undo gives the old one back.
    UndoBufferSaveTo(CPPar, wpuReplaceParText, wputChangeAttributes);
    CPPar->EndAttr = ActAttr;
    // Its empty line takes its height from the end attribute.
    CPPar->Prop.Include(paprMustReformat);
    endAttrChanged = true;
  }
  TestNowTextSize();
  if (!PaintMode.Contains(prWait) && !FastMode) {
    if (endAttrChanged) {
      ReformatPar(CPPar);
      // The pagination range is set for this one Set_TopOffset call and has to go back to null
      // afterwards.
      PaginateFrom = PaginateTo = CPPar;
      Set_TopOffset(nullptr);
      PaginateFrom = PaginateTo = nullptr;
    }
    c_update();
    SetGlobalVar(&ActAttr);
    if (MemoryFormat() == fmPlainText)
      ReformatAll();
    UpdateGUI(3);
    if (MemoryFormat() == fmPlainText)
      Repaint();
  }
}

void TWPRTFTextPaint::TextStyle(WrtStyle styles, bool on)
{
  if (AttrChangesLocked)
    return;
  // The owner is asked until it answers true for this paragraph, which is then remembered. The
  // style change goes on with either answer.
  if (CPPar != FStyleChangePar && OwnerControl().BeforeStyleChange(CPPar))
    FStyleChangePar = CPPar;
  TAttr templ = ActAttr;
  templ.Style = styles;
  TAttrWhat what;
  // An empty set replaces the styles, which clears them, and `on` then plays no part.
  if (styles.Empty())
    what += awFontStyleReplace;
  else
    what += on ? awFontStyleAdd : awFontStyleSub;
  SetActAttr(templ, what);
  Set_TopOffset(nullptr);
  Calc_CursorYH();
  Repaint();
  ShowCursor();
}

// Stops at the first object character with this reference and can set one end of the block or
// both. The end lies one behind the character, so both together span exactly that character. If
// none is found the block stays as it was.
void TWPRTFTextPaint::TxtObjSelect(int reference, bool setStart, bool setEnd)
{
  if (reference <= 0)
    return;
  for (TParagraph* par = FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i) {
        if (!IsObjectChar(line, i) || line->Attrs[i].Reference != static_cast<uint32_t>(reference))
          continue;
        if (setStart) {
          BlockStartPar = par;
          BlockStartLine = line;
          BlockStartPos = i;
        }
        if (setEnd) {
          BlockEndPar = par;
          BlockEndLine = line;
          BlockEndPos = i + 1;
        }
        BlockOrder = true;
        return;
      }
}

void TWPRTFTextPaint::SelectTextObject(TTextObj* object)
{
  SelectedExtraObject = nullptr;
  if (object) {
    if (SelectedCellCount > 0)
      ClearAllSelectionFlags();
    ClearSelection();
  } else {
    UpdateObjectFrame(nullptr);
  }
  if (SelectedTextObj) {
    TTextObj* previous = SelectedTextObj;
    TWPObjectBase* component = SelectedObject;
    // Both fields are cleared before the owner is told, so a handler that calls back in finds no
    // selected object and the deselection is not reported twice.
    SelectedTextObj = nullptr;
    SelectedObject = nullptr;
    OwnerControl().TextObjectSelect(previous, component, false);
    UpdateObjectFrame(nullptr);
  }
  if (!object)
    return;
  // An object without a component gives null here and is handled as an ordinary object below.
  if (dynamic_cast<TWPObjectField*>(object->Obj)) {
    // A field stands for its text: its character is selected like text.
    TxtObjSelect(ObjReferenceList.FindReference(object), true, true);
    Repaint();
    return;
  }
  SelectedTextObj = object;
  SelectedObject = object->Obj;
  UpdateObjectFrame(object);
  OwnerControl().TextObjectSelect(object, object->Obj, true);
}

void TWPRTFTextPaint::_InternReadBookmark(const TWPDrawTextEventPar& par, AnsiString& text)
{
  text.clear();
  if (!par.Par || !par.Line)
    return;
  const int n = InsideCodeNr(par.Par, par.Line, par.CharPos, wpcoBookMark, nullptr);
  if (n > 0)
    if (TTextObj* ref = ObjReferenceList.GetItemReference(n))
      text = ref->CName;
}

// Collects the hidden characters of the hyperlink from the given position on, across line ends,
// and stops at the first character that is not part of a hyperlink. Visible characters are passed
// over: from a visible "Go" followed by a hidden "a.htm" the result is "a.htm".
void TWPRTFTextPaint::_InternReadHyperlinkURL(const TWPDrawTextEventPar& par, AnsiString& text)
{
  text.clear();
  int pos = std::max(0, par.CharPos);
  for (const TLine* line = par.Line; line; line = line->Next, pos = 0) {
    if (!line->Attrs)
      return;
    for (; pos < line->Length; ++pos) {
      const TAttr& a = line->Attrs[pos];
      if (!a.Style.Contains(afsHyperLink))
        return;
      if (a.Style.Contains(afsHidden))
        text.push_back(line->Chars[pos]);
    }
  }
}

}  // namespace ampwise
