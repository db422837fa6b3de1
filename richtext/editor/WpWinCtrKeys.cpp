// The edit control's keyboard: key-down commands, typed characters, programmatic typing and the
// writing attribute at the cursor.
#include <cstring>

#include "platform/core/InputState.h"
#include "platform/core/RestoreOnExit.h"
#include "richtext/editor/WpWinCtr.h"
#include "richtext/engine/WPObjectEnv.h"

namespace ampwise {

namespace {

bool ShiftKeyDown() { return GetKeyState(VK_SHIFT) < 0; }

// The cast to uint8_t comes first because a plain char may be signed: a character such as 0xE4
// would otherwise index the table with a negative number.
bool IsWordDelimiter(char c) { return WPWordDelimiterArray[static_cast<uint8_t>(c)]; }

// The first visible paragraph from `par` on in that direction, or nil.
TParagraph* VisibleParagraph(TParagraph* par, bool forward)
{
  // The test for null comes before WPParIsHidden, so a run of hidden paragraphs that reaches the
  // end of the chain yields nil, which PlaceCursorAtParStart accepts.
  while (par && WPParIsHidden(par))
    par = forward ? par->Next : par->Prev;
  return par;
}

}  // namespace

// Runs the inherited handler first and then acts on the key itself. Commands that insert or delete
// ask Changing first and report with Changed afterwards. A case that ends with break still reaches
// DoPaintEnd at the bottom, one that returns skips it, and setting key to 0 marks the key as used
// up.
void TWPCustomRtfEdit::KeyDown(uint16_t& key, TShiftState shift)
{
  TWPCustomRtfEditPrint::KeyDown(key, shift);
  if (WP_Global_Disable)
    return;
  TWPRTFTextInput& e = *GetMemo();
  // The inherited handler gets key by reference and may have cleared it. The cases below
  // dereference CPPar and CPLine, so a control without a cursor position stops here.
  if (!Focused() || !Visible() || key == 0 || !e.CPPar || !e.CPLine)
    return;
  const bool withShift = shift.Contains(ssShift);
  const bool withCtrl = shift.Contains(ssCtrl);
  const bool withAlt = shift.Contains(ssAlt);
  // Keeps Shift, Alt and Ctrl and drops other bits, such as pressed mouse buttons. A comparison
  // like modifiers == ssCtrl then means Ctrl and neither of the other two.
  const TShiftState modifiers = TShiftState::FromBits(shift.Bits() & (ssShift | ssAlt | ssCtrl).Bits());
  const bool inCell = WPIsCell(e.CPPar);
  const bool outsideTable = e.EditOptions.Contains(wpNoEditOutsideTable) && !inCell;

  switch (key) {
    case VK_BACK: {
      // DeletingKey is already set when Changing is asked, and its former value comes back on each
      // way out of the case, the early break included.
      TRestoreOnExit<bool> deleting(DeletingKey, true);
      if (!Changing())
        break;
      // The first match wins. Alt+Backspace without the undo option is not swallowed but falls
      // through to the last branch and deletes like a plain Backspace, and so does
      // Ctrl+Shift+Backspace.
      if (withAlt && !withShift && e.EditOptions.Contains(wpActivateUndoHotkey))
        Undo();
      else if (withAlt && withShift && e.EditOptions.Contains(wpActivateRedoHotkey))
        Redo();
      else if (withCtrl && !withShift)
        DeleteWordByKey(false);
      else
        e.input("\b");
      Changed();
      break;
    }
    case VK_TAB:
      // Inside a cell with this option Tab travels between paragraphs, and Ctrl+Tab is the way to
      // type a real tab. Combinations other than exactly Ctrl or exactly Shift move forward like a
      // plain Tab.
      if (e.EditOptions.Contains(wpSpreadsheetCursorMovement) && inCell) {
        if (modifiers == ssCtrl) {
          if (Changing()) {
            e.input("\t");
            Changed();
          }
        } else if (modifiers == ssShift) {
          if (WPHasNonHiddenTarget(e.CPPar->Prev, false))
            PlaceCursorAtParStart(VisibleParagraph(e.CPPar->Prev, false));
        } else if (WPHasNonHiddenTarget(e.CPPar->Next, true)) {
          PlaceCursorAtParStart(VisibleParagraph(e.CPPar->Next, true));
        }
        // The cursor may now stand in text with another look, so the writing attribute is read
        // afresh.
        GetCharAttr();
        return;
      }
      if (outsideTable)
        return;
      // Shift is tested before Ctrl, so Ctrl+Shift+Tab raises ShiftTabPressed. Alt+Tab inserts
      // nothing.
      if (withShift) {
        if (ShiftTabPressed)
          ShiftTabPressed(this);
      } else if (withCtrl) {
        if (CtrlTabPressed)
          CtrlTabPressed(this);
      } else if (!withAlt && Changing()) {
        e.input("\t");
        Changed();
      }
      break;
    case VK_RETURN:
      if (outsideTable)
        return;
      // Only Ctrl+Enter is handled here, as a form feed. A plain Enter passes through and arrives
      // in KeyPress as a carriage return.
      if (withCtrl && Changing()) {
        e.input("\f");
        key = 0;
        Changed();
      }
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      const bool up = key == VK_PRIOR;
      if (withCtrl) {
        e.VNowScroll(up ? scPageUp : scPageDown, 0);
      } else {
        e.c_move(up ? wpmPagUp : wpmPagDown, withShift);
        e.NewUndolevel();
      }
      break;
    }
    case VK_END:
    case VK_HOME: {
      const bool end = key == VK_END;
      // Without Shift the old block has to go before the cursor moves. With Shift it stays, and
      // c_move is told to extend it.
      if (!withShift) {
        e.Mark_Selection(nullptr, nullptr, 0, false, false);
        e.Selecting = false;
        e.Repaint();
      }
      if (withCtrl)
        e.c_move(end ? wpmEnd : wpmHome, withShift);
      else
        e.c_move(end ? wpmLEnd : wpmLStart, withShift);
      e.NewUndolevel();
      DoSetVScrollRange();
      break;
    }
    case VK_LEFT:
    case VK_RIGHT:
      if (!withShift)
        HideSelection();
      if (key == VK_LEFT) {
        if (withCtrl)
          e.c_wordleft(1, withShift, true);
        else
          e.c_left(1, withShift, true);
      } else if (withCtrl) {
        e.c_wordright(1, withShift, true);
      } else {
        e.c_right(1, withShift, true);
      }
      e.NewUndolevel();
      break;
    case VK_UP:
    case VK_DOWN: {
      const bool up = key == VK_UP;
      if (!withShift)
        HideSelection();
      // Shift on the first (last) line of the text selects to its start (end).
      const bool edgeLine = up ? !e.CPLine->Prev && !WPHasNonHiddenTarget(e.CPPar->Prev, false)
                               : !e.CPLine->Next && !WPHasNonHiddenTarget(e.CPPar->Next, true);
      if (withShift && edgeLine)
        e.c_move(up ? wpmHome : wpmEnd, true);
      else if (up)
        e.c_up(1, withShift, true, true);
      else
        e.c_down(1, withShift, true, true);
      e.NewUndolevel();
      if (!up)
        YPosChanged(e.CaretY);
      break;
    }
    case VK_INSERT:
      if (withCtrl) {
        CopyToClipboard();
      } else if (withShift) {
        PasteFromClipboard();
      } else {
        // With wpAlwaysInsert the key cannot switch to overwriting; it puts insert mode back on
        // instead of toggling it.
        e.Inserting = e.EditOptions.Contains(wpAlwaysInsert) ? true : !e.Inserting;
        e.CheckCursor();
      }
      break;
    case VK_DELETE: {
      if (outsideTable)
        return;
      TRestoreOnExit<bool> deleting(DeletingKey, true);
      const bool allowed = Changing();
      if (allowed) {
        // A selected object takes precedence over text. After that Ctrl+Delete removes a word,
        // Shift+Delete cuts, and other combinations send the delete character, 0x7F, to input.
        if (e.SelectedTextObj && TextObjects()) {
          TextObjects()->DeleteSelected();
          Changed();
        } else if (withCtrl && !withShift) {
          DeleteWordByKey(true);
          Changed();
        } else if (withShift) {
          CutToClipboard();
        } else if (Changing()) {
          e.input("\x7f");
          Changed();
        }
        DiscardEditBoxSnapshot = true;
      }
      e.Mark_Selection(e.CPPar, e.CPLine, e.CPPosition, false, true);
      break;
    }
    case 93:  // the menu key
      // DoMouseDownRight returns false when no OnMouseDownRight handler is assigned. The key then
      // keeps its value and stays available to others.
      if (e.CPPar && e.CPLine &&
          DoMouseDownRight(e.CPPar, e.CPLine, e.CPPosition, TShiftState(),
                           // Window X = document X less the scroll offset, as for Y and the right
                           // button's point (the "plus" of the key's description would be off by 2x).
                           e.GetXFromCP_Log(e.CPPar, e.CPLine, e.CPPosition) - e.LeftOffset,
                           e.CPLine->Top - e.TopOffset))
        key = 0;
      break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      // The exact comparison leaves Ctrl+Shift+minus and Ctrl+Alt+minus alone.
      if (modifiers == ssCtrl && e.EditOptions.Contains(wpUseHyphenation)) {
        ToggleHyphenAtCursor();
        key = 0;
      }
      break;
    default:
      break;
  }
  DoPaintEnd();
}

// Deletes by selecting: the cursor position becomes the block's start, a word move with selection
// stretches the block, and DeleteSelection removes it. Callers ask Changing before and call
// Changed after, since neither happens here.
void TWPCustomRtfEdit::DeleteWordByKey(bool right)
{
  TWPRTFTextInput& e = *GetMemo();
  TLine* const line = e.CPLine;
  const int start = e.CPPosition;
  // Has to be read before the word move, which changes CPPosition. Only a space counts as a blank
  // here, not a tab.
  const bool fromBlank = line && start >= 0 && start < line->Length && line->Chars[start] == ' ';
  e.Mark_Selection(e.CPPar, e.CPLine, e.CPPosition, false, true);
  if (!right) {
    e.c_wordleft(1, true, true);
    e.DeleteSelection(true);
    return;
  }
  e.c_wordright(1, true, true);
  // The next word goes with the blanks on one side of it only, so that one blank stays between
  // the words around it: from a blank the blanks before the word, else those after it.
  if (fromBlank && e.BlockEndLine == line && e.BlockEndPar == e.CPPar) {
    // Both offsets refer to the same line, which the condition above ensures. In "one two three"
    // with a block from 3 to 8, the loop takes end back to 7; " two" is deleted and "one three"
    // remains.
    int end = e.BlockEndPos;
    while (end > start && line->Chars[end - 1] == ' ')
      --end;
    // A block of nothing but blanks takes end down to start. It is then left untrimmed, so the
    // blanks themselves are deleted instead of nothing.
    if (end > start) {
      e.BlockEndPos = end;
      e.CPPosition = end;
    }
  }
  e.DeleteSelection(false);
}

// A nil paragraph leaves the cursor where it is. Paragraph, line and position are set together
// because CPPosition counts within CPLine.
void TWPCustomRtfEdit::PlaceCursorAtParStart(TParagraph* par)
{
  if (!par)
    return;
  TWPRTFTextInput& e = *GetMemo();
  e.CPPar = par;
  e.CPLine = par->FirstLine;
  e.CPPosition = 0;
  e.ShowCursor();
}

// Flips the afsHyphen style of the character at the cursor, which marks a hyphenation point inside
// a word.
void TWPCustomRtfEdit::ToggleHyphenAtCursor()
{
  TWPRTFTextInput& e = *GetMemo();
  if (!e.CPPar || !e.CPLine)
    return;
  // Behind the last character of a hyphenated line the cursor means the first character of the
  // next line. With a length of 10 and the cursor at 10, position 0 of the next line is toggled.
  if (e.CPLine->State.Contains(listHypenate) && e.CPPosition >= e.CPLine->Length && e.CPLine->Next) {
    e.CPLine = e.CPLine->Next;
    e.CPPosition = 0;
  }
  TLine* line = e.CPLine;
  // The length test has to precede the character and attribute access, as a cursor at the line's
  // end has no character. Delimiters are never marked.
  if (!line->Attrs || e.CPPosition >= line->Length || IsWordDelimiter(line->Chars[e.CPPosition]))
    return;
  WrtStyle& style = line->Attrs[e.CPPosition].Style;
  if (style.Contains(afsHyphen))
    style.Exclude(afsHyphen);
  else
    style.Include(afsHyphen);
  // A changed hyphenation point can move the line breaks, so the paragraph is laid out again
  // before the repaint and before the cursor is shown.
  e.ReformatPar(e.CPPar);
  e.Set_TopOffset(nullptr);
  e.Repaint();
  e.ShowCursor();
}

// Handles characters, while KeyDown handles keys. The inherited handler may clear key, which ends
// the work after the option and focus tests.
void TWPCustomRtfEdit::KeyPress(char& key)
{
  TWPCustomRtfEditPrint::KeyPress(key);
  if (WP_Global_Disable)
    return;
  TWPRTFTextInput& e = *GetMemo();
  const bool shiftDown = ShiftKeyDown();
  // Shift+Enter is typed as a line feed, Enter as a carriage return. The switch still looks at
  // key, so a line feed arriving as key itself is dropped with the other control codes.
  const char typed = key == '\r' && shiftDown ? '\n' : key;
  if (e.EditOptions.Contains(wpNoEditOutsideTable) && !WPIsCell(e.CPPar))
    return;
  if (!Focused() || !Visible() || key == 0)
    return;
  // Ctrl with a letter arrives as the letter's place in the alphabet: 1 is Ctrl+A, 3 Ctrl+C, 22
  // Ctrl+V, 24 Ctrl+X, 25 Ctrl+Y and 26 Ctrl+Z. Escape is 27.
  switch (static_cast<uint8_t>(key)) {
    case 1:
      if (!shiftDown) {
        e.SetSelPosLen(0, 0xFFFFFF);
        e.Repaint();
        key = 0;
      }
      break;
    case 3:
      if (!shiftDown) {
        CopyToClipboard();
        key = 0;
      }
      break;
    case 22:
      if (!shiftDown) {
        (void)Changing();
        PasteFromClipboard();
        key = 0;
        Changed();
      }
      break;
    case 24:
      if (!shiftDown) {
        (void)Changing();
        CutToClipboard();
        e.Repaint();
        Changed();
        key = 0;
      }
      break;
    case 25:
      if (e.EditOptions.Contains(wpActivateRedoHotkey))
        Redo();
      break;
    case 26:
      if (e.EditOptions.Contains(wpActivateUndoHotkey))
        Undo();
      break;
    case 27:
      HideSelection();
      break;
    default:
      // Backspace and Tab were already carried out in KeyDown and would act twice if typed here.
      // Ctrl+Backspace arrives as 127 and is dropped for the same reason.
      if ((static_cast<uint8_t>(key) < 32 && key != '\r') || key == 127)
        break;
      TypeCharacter(typed);
      break;
  }
  DoPaintEnd();
}

// Types one character in a fixed order: permission, the word event, an undo level, then the
// insertion. The word event comes before the insertion, so its handler meets the text without the
// delimiter that completed the word.
void TWPCustomRtfEdit::TypeCharacter(char c)
{
  TWPRTFTextInput& e = *GetMemo();
  if (!e.MayTypeCharacter(c, 1) || !Changing())
    return;
  if (IsWordDelimiter(c))
    DoAfterCompleteWordEvent(c);
  if (c == '\r')
    e.NewUndolevel();
  // Typed text must be visible even when the writing attribute was taken from hidden text.
  e.ActAttr.Style.Exclude(afsHidden);
  const char text[2] = {c, 0};
  e.ExInput(text, true);
  Changed();
}

// CompletingWord is set while the handler runs and restored also when the handler throws.
void TWPCustomRtfEdit::DoAfterCompleteWordEvent(char lastchar)
{
  if (!AfterCompleteWordEvent)
    return;
  TRestoreOnExit<bool> completing(CompletingWord, true);
  AfterCompleteWordEvent(this, lastchar);
}

// Inside an update block the text goes straight to the engine, without Changing, Changed or a
// repaint. Otherwise it takes the full route through TypeProgrammatically.
void TWPCustomRtfEdit::InputText(const char* text)
{
  if (!text)
    return;
  TWPRTFTextInput& e = *GetMemo();
  if (FUpdateCount > 0) {
    // These codes act as keystrokes in input, as the calls in KeyDown show, so text containing one
    // of them is not inserted literally.
    if (std::strpbrk(text, "\r\f\x7f"))
      e.input(text);
    else
      e.InsertTextAtCP(text, e.ActAttr);
    return;
  }
  if (!Changing())
    return;
  TypeProgrammatically(text);
}

void TWPCustomRtfEdit::InputString(const AnsiString& text)
{
  TWPRTFTextInput& e = *GetMemo();
  if (FUpdateCount > 0) {
    // The cursor's paragraph is marked before and after the insertion, because the insertion can
    // leave the cursor in a different paragraph.
    if (e.CPPar)
      e.CPPar->Prop.Include(paprMustReformat);
    if (text.find_first_of("\r\f\x7f") != AnsiString::npos) {
      e.input(text.c_str());
    } else {
      // Replaces the selection, which InputText does not do in the same situation.
      e.DeleteSelection(false);
      e.InsertTextAtCP(text, e.ActAttr);
    }
    if (e.CPPar)
      e.CPPar->Prop.Include(paprMustReformat);
    return;
  }
  if (!Changing())
    return;
  TypeProgrammatically(text.c_str());
}

// Runs finish on success and on failure, so that an exception cannot leave ProgrammaticInput set
// and change how GetCharAttr treats later typing.
void TWPCustomRtfEdit::TypeProgrammatically(const char* text)
{
  TWPRTFTextInput& e = *GetMemo();
  // Programmatic typing keeps hidden and hyperlink styles of the current attribute.
  auto finish = [&] {
    Changed();
    e.ProgrammaticInput = false;
    e.Repaint();
    e.ShowCursor();
  };
  e.ProgrammaticInput = true;
  try {
    e.input(text);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// Writes a link as two adjoining runs: the visible text with afsHyperLink and, directly behind it,
// the target as hidden text. The last step takes afsHidden off again so that following input is
// visible.
void TWPCustomRtfEdit::InputHyperlink(const AnsiString& text, const AnsiString& target)
{
  if (!Changing())
    return;
  TAttr attr;
  GetWritingMode(attr);
  attr.Style.Include(afsHyperLink);
  attr.Style.Exclude(afsHidden);
  SetWritingMode(attr);
  InputString(text);
  // Read again instead of reusing attr, since typing the text may have updated the writing
  // attribute.
  GetWritingMode(attr);
  attr.Style.Exclude(afsHyperLink);
  attr.Style.Include(afsHidden);
  SetWritingMode(attr);
  InputString(target);
  GetWritingMode(attr);
  attr.Style.Exclude(afsHidden);
  SetWritingMode(attr);
}

void TWPCustomRtfEdit::InputLines(int count)
{
  TWPRTFTextInput& e = *GetMemo();
  for (int i = 0; i < count; ++i)
    e.SetChar("\r");
  e.Repaint();
  e.ShowCursor();
}

void TWPCustomRtfEdit::InsertTextAtCP(const char* text, const TAttr* attr)
{
  if (!text)
    return;
  TWPRTFTextInput& e = *GetMemo();
  e.InsertTextAtCP(text, attr ? *attr : e.ActAttr);
}

// DeleteTextAt wants an offset from the paragraph's start. With lines of 10 and 8 characters and
// the cursor at 3 in the third line, that is 3 + 10 + 8 = 21.
void TWPCustomRtfEdit::DeleteTextAtCP(int count)
{
  TWPRTFTextInput& e = *GetMemo();
  if (!e.CPPar || !e.CPLine || count <= 0)
    return;
  int offset = e.CPPosition;
  for (const TLine* l = e.CPPar->FirstLine; l && l != e.CPLine; l = l->Next)
    offset += l->Length;
  e.DeleteTextAt(e.CPPar, offset, count);
}

// Empties the lines but keeps them allocated; the reformat mark leaves the new layout to the
// formatter. Within an update block only the mark is set.
void TWPCustomRtfEdit::DeleteParagraphText()
{
  TWPRTFTextInput& e = *GetMemo();
  TParagraph* par = e.CPPar;
  if (!par)
    return;
  for (TLine* l = par->FirstLine; l; l = l->Next) {
    l->Length = 0;
    if (l->Chars)
      l->Chars[0] = 0;
  }
  // The old position could lie beyond a line that now has length 0.
  e.CPLine = par->FirstLine;
  e.CPPosition = 0;
  par->Prop.Include(paprMustReformat);
  if (FUpdateCount == 0) {
    e.Reformat(false);
    e.Repaint();
    e.ShowCursor();
  }
}

void TWPCustomRtfEdit::DeleteMarkedCharInPar()
{
  TWPRTFTextInput& e = *GetMemo();
  if (e.CPPar)
    e.DeleteMarkedChar(e.CPPar);
}

void TWPCustomRtfEdit::DeleteMarkedCharInAllPar()
{
  TWPRTFTextInput& e = *GetMemo();
  // Next is read after the call, so DeleteMarkedChar must leave the paragraph itself in the chain.
  for (TParagraph* par = e.FirstPar(); par; par = par->Next)
    e.DeleteMarkedChar(par);
}

// Sets ActAttr, the attribute for the next typed text, from a character near the cursor, then
// strips the styles that belong to existing text and must not spread to new text.
void TWPCustomRtfEdit::GetCharAttr()
{
  TWPRTFTextInput& e = *GetMemo();
  if (e.InputRunning)
    return;
  const bool rich = e.MemoryFormat() == fmRichText;
  bool specialSource = false;
  bool atTextEnd = false;
  if (rich && e.CPPar && e.CPLine) {
    TParagraph* par = e.CPPar;
    TLine* line = e.CPLine;
    // The line may have become shorter since the cursor was set; the array accesses below rely on
    // a position between 0 and the length.
    e.CPPosition = std::clamp(e.CPPosition, 0, static_cast<int>(line->Length));
    const int pos = e.CPPosition;
    atTextEnd = !line->Next && !par->Next && pos >= line->Length;
    TAttr source = par->EndAttr;
    char sourceChar = 0;
    bool found = false;
    if (line->Length > 0) {
      if (line->Attrs) {
        // The character before the cursor; at the start of a wrapped line it ends the line above.
        // At a paragraph's start nothing is before it: the character at the cursor counts.
        TLine* from = line;
        int at = pos - 1;
        if (pos == 0) {
          TLine* above = line->Prev;
          if (above && above->Length > 0 && above->Attrs) {
            from = above;
            at = above->Length - 1;
          } else {
            at = 0;
          }
        }
        const bool hasBefore = pos > 0 || from != line;
        const char before = from->Chars[at];
        // After a blank the character at the cursor decides. In "ab cd" with the cursor at 3, the
        // blank at 2 is passed over and the attribute of "c" is taken. During running input this
        // is off, so a typed blank does not switch the look.
        if (hasBefore && (before == '\t' || before == ' ') && pos < line->Length && !e.InputInProgress) {
          from = line;
          at = pos;
        }
        source = from->Attrs[at];
        sourceChar = from->Chars[at];
        found = true;
      }
    } else {
      // An empty line borrows from the nearest earlier character of its paragraph. Earlier
      // paragraphs are searched only when there is none and EndAttr has no size.
      for (TLine* l = line->Prev; l && !found; l = l->Prev)
        if (l->Length > 0 && l->Attrs) {
          source = l->Attrs[l->Length - 1];
          sourceChar = l->Chars[l->Length - 1];
          found = true;
        }
      if (!found && par->EndAttr.Size == 0) {
        for (TParagraph* p = par->Prev; p && !found; p = p->Prev) {
          TLine* last = e.Get_LastLine(p);
          for (TLine* l = last; l && !found; l = l->Prev)
            if (l->Length > 0 && l->Attrs) {
              source = l->Attrs[l->Length - 1];
              sourceChar = l->Chars[l->Length - 1];
              found = true;
            }
        }
      }
    }
    // Noted before the styles are stripped, because the Reference is cleared further down on the
    // strength of it.
    specialSource = found && (sourceChar == 1 || source.Style.Contains(afsIsObject) ||
                              source.Style.Contains(afsIsFootnote) || source.Style.Contains(afsIsInsertpoint));
    if (e.ProtectedProp.Contains(ppDontUseAttrOfProtected)) {
      if (e.ProtectedProp.Contains(ppProtected))
        source.Style.Exclude(afsProtected);
      if (e.ProtectedProp.Contains(ppIsInsertpoint))
        source.Style.Exclude(afsIsInsertpoint);
      if (e.ProtectedProp.Contains(ppAutomatic))
        source.Style.Exclude(afsAutomatic);
      if (e.ProtectedProp.Contains(ppHidden))
        source.Style.Exclude(afsHidden);
    }
    e.SetCanvasAttr(source, par, pos, line);
    e.ActAttr = source;
    e.UpdateGUI(1);
    e.SetGlobalVar(&e.ActAttr);
  }
  WrtStyle& style = e.ActAttr.Style;
  // Programmatic typing is exempt; otherwise the afsHidden that InputHyperlink sets for its target
  // could be lost here.
  if (!e.ProgrammaticInput && rich) {
    for (TOneWrtStyle s : {afsAutomatic, afsIsInsertpoint, afsIsObject, afsIsFootnote})
      style.Exclude(s);
    if (e.HiddenTextAttr().Hidden())
      style.Exclude(afsHidden);
    if (e.ProtectedProp.Contains(ppProtected))
      style.Exclude(afsProtected);
    // The reference belongs to the object, footnote or insert point the attribute came from; new
    // text must not point to it.
    if (specialSource)
      e.ActAttr.Reference = 0;
    // Text added at the very end of the document does not lengthen a bookmark that ends there.
    if (atTextEnd)
      style.Exclude(afsBookmark);
  }
  // These marks describe existing characters, so they are dropped in each format and for
  // programmatic typing too.
  for (TOneWrtStyle s : {afsHyphen, afsWasChecked, afsMisSpelled})
    style.Exclude(s);
}

}  // namespace ampwise
