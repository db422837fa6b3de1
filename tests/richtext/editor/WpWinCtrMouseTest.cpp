// The edit control's mouse: clicks, double-click ranges, hyperlinks, the word menu, ignoring the
// rest of a mouse action, drag and drop of text and embedded objects' events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "EditorHarness.h"
#include "platform/gui/BasicControls.h"
#include "richtext/engine/WPFrameObject.h"

namespace ampwise::test {
namespace {

// The client point in the middle of the character at flat position `flat`.
TPoint PointOf(EditorHarness& h, int flat)
{
  // The engine turns a flat position into paragraph, line and offset only by moving the cursor
  // there, so the cursor is moved, read and put back.
  TWPRTFTextInput& e = h.Engine();
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  int pos = 0;
  const int flatBefore = e.GetCPPosition();
  e.SetCPPosition(flat);
  par = e.CPPar;
  line = e.CPLine;
  pos = e.CPPosition;
  // Restored before returning, so that asking for a point does not change the cursor which the
  // tests check afterwards.
  e.SetCPPosition(flatBefore);
  const int x0 = e.GetXFromCP_Log(par, line, pos);
  // At the end of a line there is no character to be in the middle of; x1 is then x0 and the point
  // lies on the line's end.
  const int x1 = pos < line->Length ? e.GetXFromCP_Log(par, line, pos + 1) : x0;
  // The layout position is reduced by the scroll offsets before it is turned into pixels, so the
  // point is right in a scrolled view too.
  return {e.TwipToScreen((x0 + x1) / 2 - e.LeftOffset), e.TwipToScreen(line->Top + line->Height / 2 - e.TopOffset)};
}

// The click hits the middle of a character, so the cursor may land on either side of it. Tests
// therefore accept `flat` or `flat` + 1.
void Click(EditorHarness& h, int flat, TShiftState shift = TShiftState(), TMouseButton button = mbLeft)
{
  const TPoint p = PointOf(h, flat);
  h.click(p.X, p.Y, shift, button);
}

void DoubleClick(EditorHarness& h, int flat)
{
  const TPoint p = PointOf(h, flat);
  h.dblclick(p.X, p.Y);
}

// Cuts the selection out of the text by its flat position. A paragraph break is one position but
// two characters in the text, so this holds only while no break comes before the selection's end.
std::string Selected(EditorHarness& h)
{
  return h.text().substr(static_cast<size_t>(h.selStart()), static_cast<size_t>(h.selLength()));
}

TEST(WpWinCtrMouseTest, DoubleClickSelectsNumbersWordsAndRuns)
{
  struct Case {
    const char* Text;
    int At;
    const char* Selected;
  };
  // Commas and points inside a number belong to it, while a comma or semicolon behind it does not;
  // brackets and commas around a word stay out too. Position 6 in the first text is the "2" after
  // the comma, so the range has to grow to both sides.
  const Case cases[] = {
      {"pay 1,234.56 now", 6, "1,234.56"},
      {"pay 1,234.56, now", 4, "1,234.56"},
      {"total: 42; done", 8, "42"},
      {"the (word) here", 6, "word"},
      {"the word, here", 4, "word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EditorHarness h;
    h.Edit().SetAsString(c.Text);
    h.pump();
    DoubleClick(h, c.At);
    EXPECT_EQ(Selected(h), c.Selected);
  }
}

TEST(WpWinCtrMouseTest, ClickPlacesTheCursorAndDragSelects)
{
  EditorHarness h;
  h.Edit().SetAsString("one two three");
  h.pump();
  Click(h, 5);
  EXPECT_EQ(h.selLength(), 0);
  EXPECT_GE(h.cursor(), 5);
  EXPECT_LE(h.cursor(), 6);

  const TPoint from = PointOf(h, 0);
  const TPoint to = PointOf(h, 6);
  // PointOf gives the middle of a character; two pixels to the left, the cursor falls before it.
  // The drag therefore runs from 0 to 6 exactly.
  h.drag(from.X - 2, from.Y, to.X - 2, to.Y);
  EXPECT_EQ(h.selStart(), 0);
  EXPECT_EQ(h.selLength(), 6);

  // Shift+click extends from the selection start.
  Click(h, 10, ssShift);
  EXPECT_EQ(h.selStart(), 0);
  EXPECT_GE(h.selLength(), 10);
}

TEST(WpWinCtrMouseTest, HyperlinkClicks)
{
  // The same clicks run with the option off and on: a double click fires the link either way, a
  // single click only with it.
  for (bool oneClick : {false, true}) {
    SCOPED_TRACE(oneClick ? "OneClickHyperlink" : "double click only");
    EditorHarness h;
    TWPCustomRtfEdit& edit = h.Edit();
    edit.SetAsString("go ");
    h.Engine().SetCPPosition(3);
    edit.InputHyperlink("there", "http://t");
    edit.InputString(" end");
    // Puts the cursor away from the link, so that a click which moved it would show.
    h.Engine().SetCPPosition(0);
    h.pump();
    edit.OneClickHyperlink = oneClick;
    std::string fired;
    // Joins the link's visible text and its target, so one comparison covers both.
    edit.HyperLinkEvent = [&](TObject*, const AnsiString& text, const AnsiString& stamp, int) {
      fired = text + "|" + stamp;
    };
    Click(h, 5);
    EXPECT_EQ(fired, oneClick ? "there|http://t" : "");
    if (oneClick) {
      // A click that follows the link is used up by it and leaves the cursor alone.
      EXPECT_EQ(h.cursor(), 0);
    }
    // Cleared so that the double click cannot pass on the strength of the single click's event.
    fired.clear();
    DoubleClick(h, 5);
    EXPECT_EQ(fired, "there|http://t");
  }
}

TEST(WpWinCtrMouseTest, RightClickWithoutWordMenuMovesTheCursorOnly)
{
  EditorHarness h;
  h.Edit().SetAsString("one two three");
  h.pump();
  // No OnMouseDownRight handler is set, so the press is left with moving the cursor.
  Click(h, 9, TShiftState(), mbRight);
  EXPECT_GE(h.cursor(), 9);
  EXPECT_LE(h.cursor(), 10);
  EXPECT_EQ(h.selLength(), 0);
}

// The word menu's new text replaces the whole word, however long it is.
TEST(WpWinCtrMouseTest, WordMenuReplacesTheWordWithTheWholeText)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString("one two three");
  h.pump();
  // Far longer than the three letters it replaces, to show that neither the old word's length nor
  // a short buffer limits it.
  const std::string replacement(300, 'w');
  std::string seen;
  // The text parameter works both ways: it arrives holding the word, and what the handler leaves
  // in it replaces the word.
  edit.OnMouseDownRight = [&](TObject*, TMouseButton, TShiftState, int, int, int pos, int len, AnsiString& text,
                              TAttr&) {
    seen = std::string(text) + "@" + std::to_string(pos) + "+" + std::to_string(len);
    text = replacement;
  };
  Click(h, 5, TShiftState(), mbRight);
  EXPECT_EQ(seen, "two@4+3");
  EXPECT_EQ(h.text(), "one " + replacement + " three");
  EXPECT_TRUE(h.Engine().Modified);

  // An attribute change alone restyles the word.
  edit.OnMouseDownRight = [&](TObject*, TMouseButton, TShiftState, int, int, int, int, AnsiString&, TAttr& atr) {
    atr.Style.Include(afsBold);
  };
  // The handler now leaves the text alone. Index 2 is the last letter of "one" and index 3 the
  // blank behind it, so the checks show that the style ends with the word.
  Click(h, 1, TShiftState(), mbRight);
  const TLine* line = h.Engine().FirstPar()->FirstLine;
  EXPECT_TRUE(line->Attrs[0].Style.Contains(afsBold));
  EXPECT_TRUE(line->Attrs[2].Style.Contains(afsBold));
  EXPECT_FALSE(line->Attrs[3].Style.Contains(afsBold));
}

TEST(WpWinCtrMouseTest, PressOnTheSelectionWithoutMovingPlacesTheCursor)
{
  EditorHarness h;
  h.Edit().SetAsString("one two three");
  // Selects "two"; the click at 5 lands inside it, where a press could also begin a drag. Released
  // on the spot, it must act as an ordinary click and leave the text untouched.
  h.Engine().SetSelPosLen(4, 3);
  h.pump();
  Click(h, 5);
  EXPECT_EQ(h.selLength(), 0);
  EXPECT_GE(h.cursor(), 5);
  EXPECT_LE(h.cursor(), 6);
  EXPECT_EQ(h.text(), "one two three");
}

// Works on a copy, so the caller's text stays as it is. The length is tested first because size()
// - 2 would wrap around on a shorter text.
std::string WithoutTrailingBreaks(std::string text)
{
  // Text read from RTF may end with a paragraph of its own.
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    text.resize(text.size() - 2);
  return text;
}

// Dropped behind the selection, the text lands where it was aimed before the selection went; in
// front of a word it gets a separating blank.
TEST(WpWinCtrMouseTest, DraggingTheSelectionMovesIt)
{
  struct Case {
    const char* Name;
    int DropAt;
    const char* Text;
  };
  // Taking out "two" leaves "one  three" with two blanks. The drop aimed at 8 moves back by the
  // three characters removed to 5, in front of "three", and gives "one  two three". A drop at 0
  // lies before the selection and needs no such shift.
  const Case cases[] = {
      {"behind the selection", 8, "one  two three"},
      {"before the selection", 0, "two one  three"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorHarness h;
    h.Edit().SetAsString("one two three");
    h.Engine().SetSelPosLen(4, 3);
    h.pump();
    const TPoint from = PointOf(h, 5);
    const TPoint to = PointOf(h, c.DropAt);
    // Pressed inside the selection, so that a drag starts instead of a new selection, and released
    // just left of the target's middle to drop in front of that character.
    h.drag(from.X, from.Y, to.X - 2, to.Y, 6);
    EXPECT_EQ(WithoutTrailingBreaks(h.text()), c.Text);
  }
}

TEST(WpWinCtrMouseTest, DroppingTheSelectionWithCtrlCopiesIt)
{
  EditorHarness h;
  h.Edit().SetAsString("one two three");
  h.Engine().SetSelPosLen(4, 3);
  h.pump();
  const TPoint to = PointOf(h, 0);
  // The drop is called directly, without mouse events, so the held Ctrl key has to come from the
  // harness's key state.
  h.InputState().SetKeyState(VK_CONTROL, KeyDownBit);
  h.Edit().DoDragDrop(&h.Edit(), &h.Edit(), to.X - 2, to.Y);
  h.InputState().SetKeyState(VK_CONTROL, 0);
  h.pump();
  // The selected "two" is still in its place and the copy stands in front with its separating
  // blank.
  EXPECT_EQ(WithoutTrailingBreaks(h.text()), "two one two three");
}

// Between two edit controls text moves only with wpMDIDragAndDrop; otherwise it is copied.
TEST(WpWinCtrMouseTest, DropFromAnotherEditControl)
{
  for (bool mdi : {false, true}) {
    SCOPED_TRACE(mdi ? "wpMDIDragAndDrop" : "plain");
    EditorHarness h;
    // The form is the owner, so the test does not delete the control.
    auto* other = new THarnessEdit(&h.Form());
    other->SetParent(&h.Form());
    other->SetBounds(10, 320, 200, 40);
    other->SetAsString("source text");
    other->Memo()->SetSelPosLen(0, 6);
    h.Edit().SetAsString("target");
    h.pump();
    if (mdi)
      h.Engine().EditOptions.Include(wpMDIDragAndDrop);
    // Position 6 is the end of "target". The drop goes 20 pixels further right, behind the text,
    // and must still land at the line's end.
    const TPoint at = PointOf(h, 6);
    h.Edit().DoDragDrop(&h.Edit(), other, at.X + 20, at.Y);
    h.pump();
    std::string text = h.text();
    // Only the first 12 characters are compared, the six of "target" and the six of "source".
    EXPECT_EQ(text.substr(0, 12), "targetsource");
    std::string rest;
    // h.text() reads only the harness's main editor, so the other one's text is put together from
    // its lines.
    for (int i = 0; i < other->Lines()->Count(); ++i)
      rest += std::string(other->Lines()->Strings(i));
    EXPECT_EQ(rest, mdi ? " text" : "source text");
  }
}

// A foreign control's text arrives as it was: plain text keeps braces and backslashes, only a text
// that starts with "{\rtf" is read as RTF.
TEST(WpWinCtrMouseTest, DropFromAForeignControl)
{
  struct Case {
    const char* Source;
    const char* Arrives;
  };
  const Case cases[] = {
      {"a{b}\\c", "a{b}\\c"},
      {"{\\rtf1\\ansi x{\\b y}}", "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Source);
    EditorHarness h;
    // A label is no edit control, so its caption is the text that the drop has to bring over.
    auto* label = new TLabel(&h.Form());
    label->SetParent(&h.Form());
    label->SetCaption(c.Source);
    h.Edit().SetAsString("");
    h.pump();
    h.Edit().DoDragDrop(&h.Edit(), label, 5, 5);
    h.pump();
    EXPECT_EQ(WithoutTrailingBreaks(h.text()), c.Arrives);
  }
}

TEST(WpWinCtrMouseTest, DragOverAcceptsOnlyWhereTheTextMayChange)
{
  EditorHarness h;
  h.Edit().SetAsString("one two");
  h.pump();
  bool accept = false;
  h.Edit().DoDragOver(&h.Edit(), &h.Edit(), 5, 5, dsDragMove, accept);
  EXPECT_TRUE(accept);
  // `accept` is still true from the first call, so the false expected below has to be written by
  // DoDragOver itself.
  h.Engine().ReadOnly = true;
  h.Edit().DoDragOver(&h.Edit(), &h.Edit(), 5, 5, dsDragMove, accept);
  EXPECT_FALSE(accept);
}

// A click handler that takes the focus away: the queued mouse messages are dropped and the next
// press only focuses the editor again.
TEST(WpWinCtrMouseTest, FocusTakenByTheClickHandlerIgnoresTheRestOfTheAction)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  auto* other = new TCustomEdit(&h.Form());
  other->SetParent(&h.Form());
  other->SetBounds(10, 320, 100, 21);
  edit.SetAsString("one two three");
  h.Engine().SetCPPosition(0);
  h.pump();
  // Moves the focus in the middle of the mouse action, between the press and the rest of its
  // handling.
  edit.OnClick = [&](TObject*) { other->SetFocus(); };
  Click(h, 8);
  EXPECT_TRUE(other->Focused());
  // The editor remembers that the next press is only for the focus, while ignoring the rest of the
  // old action is already over.
  EXPECT_TRUE(edit.FocusOnNextPress());
  EXPECT_FALSE(edit.IgnoringMouse());

  // Without this the next click would give the focus away again.
  edit.OnClick = nullptr;
  const int before = h.cursor();
  // This click only brings the focus back, so the cursor must not move; the same click repeated
  // then places it.
  Click(h, 4);
  EXPECT_TRUE(edit.Focused());
  EXPECT_FALSE(edit.FocusOnNextPress());
  EXPECT_EQ(h.cursor(), before);
  Click(h, 4);
  EXPECT_GE(h.cursor(), 4);
  EXPECT_LE(h.cursor(), 5);
}

// A click on an object selects it through its events; a second press within 200 ms asks to edit it.
TEST(WpWinCtrMouseTest, ClicksOnAnEmbeddedObject)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString("ab");
  h.Engine().SetCPPosition(1);
  const int number = edit.TextObjects()->Insert(std::make_unique<TWPOHorzLine>(nullptr));
  ASSERT_GT(number, 0);
  edit.Refresh();
  h.pump();
  TTextObj* object = edit.TextObjects()->TextObjectGet(number);
  ASSERT_NE(object, nullptr);
  const int x = object->ScreenX + object->ScreenW / 2;
  const int y = object->ScreenY + object->ScreenH / 2;
  // The click below says something about the object only if this point really hits it.
  ASSERT_EQ(edit.TextObjectAtScreenXY(x, y), object);

  std::vector<std::string> log;
  // A click reported for another object gets a different entry, so the log proves the object as
  // well as the order of the events.
  edit.OnTextObjectClick = [&](TObject*, TTextObj* pobj, TWPObject*, bool&) {
    log.push_back(pobj == object ? "click" : "click elsewhere");
  };
  edit.OnTextObjectSelect = [&](TObject*, TTextObj*, TWPObjectBase*, bool) { log.push_back("select"); };
  h.click(x, y);
  EXPECT_EQ(log, (std::vector<std::string>{"click", "select"}));

  log.clear();
  // Moves the clock well past the 200 ms, so the first click cannot count as the first half of the
  // next one.
  h.advance(1000);
  edit.OnTextObjectEdit = [&](TObject*, TTextObj*, TWPObjectBase*, bool) { log.push_back("edit"); };
  // Arranges the second press that a single call of click does not make.
  h.InputState().PressAfter(edit.PrimaryMouseButton, 2);
  h.click(x, y);
  EXPECT_EQ(log, (std::vector<std::string>{"edit", "select"}));
  // The object stands in the text as the character 1. The literal is split because "\x01b" would
  // read the "b" as one more hex digit.
  EXPECT_EQ(h.text(), "a\x01" "b");
}

// A program that only makes an edit control gets the sizing frame: a click on an object shows the
// frame window on the control around it, and dragging the frame's right handle widens the object.
TEST(WpWinCtrMouseTest, AClickedObjectGetsTheSizingFrameWindow)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString("ab");
  h.Engine().SetCPPosition(1);
  auto created = std::make_unique<TWPObject>(nullptr);
  // The list takes ownership with the move below; the plain pointer is kept only to compare and to
  // read the size afterwards.
  TWPObject* object = created.get();
  // In twips, 1440 to the inch: one inch wide and half an inch high.
  object->SetWidthTW(1440);
  object->SetHeightTW(720);
  const int number = edit.TextObjects()->Insert(std::move(created));
  ASSERT_GT(number, 0);
  edit.Refresh();
  h.pump();
  TTextObj* entry = edit.TextObjects()->TextObjectGet(number);
  ASSERT_NE(entry, nullptr);
  const TRect shown = Bounds(entry->ScreenX, entry->ScreenY, entry->ScreenW, entry->ScreenH);
  h.click(shown.Left + shown.Width() / 2, shown.Top + shown.Height() / 2);

  TWPFrameObject* frame = nullptr;
  // The frame is found among the control's children by its type, as the test did not create it.
  for (int i = 0; i < edit.ControlCount(); ++i)
    if (auto* window = dynamic_cast<TWPFrameObject*>(edit.Controls(i)))
      frame = window;
  ASSERT_NE(frame, nullptr) << "the frame is a window on the control";
  EXPECT_TRUE(frame->Visible());
  EXPECT_EQ(frame->Object(), object);
  // The frame surrounds the object by this margin on each side, so its inner width is that of the
  // object.
  const int m = frame->Margin();
  EXPECT_EQ(frame->BoundsRect(), Rect(shown.Left - m, shown.Top - m, shown.Right + m, shown.Bottom + m));

  TWPFrameObjectIcon* handle = frame->Icon(ohRightMiddle);
  ASSERT_TRUE(handle->Visible());
  QWidget* widget = handle->Widget();
  const QPoint from = widget->mapToGlobal(QPoint(3, 3));
  // At 96 pixels per inch, 30 pixels would add 450 twips to the object's width.
  const QPoint to = from + QPoint(30, 0);
  // Takes global points and works out the local one at each call, because the handle may move with
  // the frame during the drag. sendEvent delivers at once, so the three events are handled in
  // order.
  auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // A move names no button of its own and only lists those held; the release names its button but
  // no longer lists it as held.
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  h.pump();
  // Twips of the frame's new inner width at the zoom of 100 %.
  EXPECT_NEAR(object->GetWidthTW(), (shown.Width() + 30) * 1440 / h.Engine().ScreenPixelsPerInch, 30);
  // The right handle changes only the width.
  EXPECT_EQ(object->GetHeightTW(), 720);
}

TEST(WpWinCtrMouseTest, CheckPropertiesConnectsTheObject)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  TObject* sender = nullptr;
  // Sets callAgain, so the check below shows that the handler's answer reaches the caller.
  edit.OnTextObjectCheckProperties = [&](TObject* s, bool& callAgain) {
    sender = s;
    callAgain = true;
  };
  bool loadAsked = false;
  edit.OnTextObjectLoadStreamEvent = [&](TObject*, const AnsiString& name, TWPOCurrState, bool&) {
    loadAsked = name == "pic.png";
  };
  auto line = std::make_unique<TWPOHorzLine>(nullptr);
  line->StreamName = "pic.png";
  // Passed as a variable, because the check afterwards makes sure that the pointer still names the
  // same object.
  TWPObjectBase* object = line.get();
  bool callAgain = false;
  EXPECT_TRUE(edit.CheckObjectProperties(object, callAgain));
  EXPECT_EQ(object, line.get());
  EXPECT_EQ(sender, line.get());
  EXPECT_TRUE(callAgain);
  EXPECT_TRUE(loadAsked);
  // The object was never inserted into a text, so checking it must connect its load event without
  // giving it a place there.
  EXPECT_EQ(line->BackPointer, nullptr);
  EXPECT_TRUE(static_cast<bool>(line->OnLoadStream));
}

TEST(WpWinCtrMouseTest, MovingAnObjectToAPointIsOneUndoLevel)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString("ab\r\ncd");
  const int number = edit.TextObjects()->InsertAtXY(std::make_unique<TWPOHorzLine>(nullptr), 10, 10);
  ASSERT_GT(number, 0);
  h.pump();
  TTextObj* object = edit.TextObjects()->TextObjectGet(number);
  int moves = 0;
  // Adds 1 for the right object and 100 for another, so a total of 1 means exactly one move of
  // this one.
  edit.OnTextObjectMove = [&](TObject*, TTextObj* pobj, TWPObject*) { moves += pobj == object ? 1 : 100; };
  int changes = 0;
  // Set only after the insertion, so the count covers the move alone.
  edit.OnChange = [&](TObject*) { ++changes; };
  // The sizing frame moves objects through the environment, which hands the move to the control.
  edit.TextObjects()->MoveObjectToXY(object, 48, -5);
  h.pump();
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(changes, 1);
  // 48 pixels come out as 720, a factor of 15, which is 1440 twips divided by 96 pixels to the
  // inch.
  EXPECT_EQ(object->PositionX, 720);
}

// Over a cell's right border the pointer splits; dragging the border widens the cell.
TEST(WpWinCtrMouseTest, DraggingAColumnBorder)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell "
                   "b\\cell\\row\\pard after\\par}");
  h.pump();
  TWPRTFTextInput& e = h.Engine();
  TParagraph* cell = e.FirstPar();
  // The border functions below are asked for a cell, so the test stops if the first paragraph is
  // not one.
  ASSERT_TRUE(WPIsCell(cell));
  const int widthBefore = e.ParBorderRight(cell, true) - e.ParBorderLeft(cell, true);
  // The border's layout position less the horizontal scroll, in pixels: the press has to hit the
  // line between the cells and not the text beside it.
  const int border = e.TwipToScreen(e.ParBorderRight(cell, true) - e.LeftOffset);
  const int y = e.TwipToScreen(cell->FirstLine->Top + cell->FirstLine->Height / 2 - e.TopOffset);
  h.drag(border, y, border + 30, y, 3);
  const int widthAfter = e.ParBorderRight(cell, true) - e.ParBorderLeft(cell, true);
  // Asks only for a clear growth in layout units and not an exact amount, so the conversion from
  // 30 pixels may round.
  EXPECT_GT(widthAfter, widthBefore + 10);
  // The drag must not select or move text: both cells keep their content.
  EXPECT_EQ(h.text().substr(0, 6), "a\r\nb\r\n");
}

}  // namespace
}  // namespace ampwise::test
