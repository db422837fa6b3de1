/*
 * Tests the behavior that controls share: change and key events, moves of the focus, and layout by
 * anchors and docking. The fixture creates a form without showing it, so a test adds its controls
 * first and calls ShowForm when it needs focus or typing. Simulated Qt events go in at the widget,
 * pass the control's handlers and end in its text or in the form's active control. Log collects
 * enter and exit events in order, and tests clear it before the step they check.
 */
#include "platform/gui/Controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/gui/Application.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StatusBar.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {
namespace {

// A shown form with edits whose focus and change events are logged as "enter e1", "exit e1", ...
class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
  }

  TCustomEdit* AddEdit(TWinControl* parent, const std::string& name)
  {
    // The form owns the edit even when a panel or group box is its parent, so it is freed with the
    // form. Spacing by 30 keeps edits of height 21 in one parent from overlapping.
    auto* edit = new TCustomEdit(Form.get());
    edit->SetName(name);
    edit->SetParent(parent);
    edit->SetBounds(10, 10 + 30 * parent->ControlCount(), 100, 21);
    Track(edit, name);
    return edit;
  }

  void Track(TWinControl* control, const std::string& name)
  {
    // name is captured by value, because the handler outlives this call.
    control->OnEnter = [this, name](TObject*) { Log.push_back("enter " + name); };
    control->OnExit = [this, name](TObject*) { Log.push_back("exit " + name); };
  }

  void ShowForm()
  {
    Form->Show();
    // Without an active window Qt moves no keyboard focus, so this precedes the focus tests.
    // Showing already focuses the first tab stop, and clearing the log drops that event.
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
    Log.clear();
  }

  static void Type(TCustomEdit* edit, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QTest::keyClick(edit->Widget(), key, modifiers);
  }

  // A key press carrying `text`, as an input method or a keyboard layout delivers it.
  static void TypeText(TWinControl* control, const QString& text)
  {
    // The key code is 0, so the text alone says which character was typed.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(control->Widget(), &press);
  }

  std::unique_ptr<TForm> Form;
  // Inside the tests this member hides the alias Log declared below, which is why they write
  // ::ampwise::Log for the type.
  std::vector<std::string> Log;
};

using Log = std::vector<std::string>;

TEST_F(ControlsTest, ProgramSetTextFiresChangeOnceBeforeReturning)
{
  TCustomEdit* edit = AddEdit(Form.get(), "e1");
  std::vector<AnsiString> seen;
  // The handler reads the control and not an argument, so it proves that the new text is in place
  // before OnChange runs.
  edit->OnChange = [&](TObject*) { seen.push_back(edit->Text()); };
  edit->SetText("12,5");
  ASSERT_EQ(seen, std::vector<AnsiString>{"12,5"});
  edit->SetText("12,5");
  EXPECT_EQ(seen.size(), 1u) << "the same text fires nothing";

  edit->OnChange = [](TObject*) { throw EConvertError("'x' is not a valid floating point value"); };
  // An exception from a change made by the program goes back to the caller, who can handle it; no
  // message box comes between.
  EXPECT_THROW(edit->SetText("x"), EConvertError);

  TPanel panel(nullptr);
  panel.SetCaption("0,00");
  EXPECT_EQ(panel.Caption(), "0,00");
}

TEST_F(ControlsTest, TypedAndPastedTextPassesKeyPressAndTheCodePage)
{
  TCustomEdit* edit = AddEdit(Form.get(), "e1");
  ShowForm();
  edit->SetFocus();
  int changes = 0;
  std::string pressed;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->OnKeyPress = [&](TObject*, char& key) { pressed += key; };

  QTest::keyClicks(edit->Widget(), "ab");
  TypeText(edit, QString::fromUtf8("\xC3\xA9"));  // é: 0xE9 in Windows-1252
  TypeText(edit, QString::fromUtf8("\xCE\xA9"));  // Ω: not in Windows-1252, dropped
  EXPECT_EQ(edit->Text(), "ab\xE9");
  EXPECT_EQ(pressed, "ab\xE9");
  // a, b and é count once each. The dropped Ω reaches neither OnKeyPress nor OnChange.
  EXPECT_EQ(changes, 3);

  QGuiApplication::clipboard()->setText(QString::fromUtf8("x\xCE\xA9y"));
  Type(edit, Qt::Key_V, Qt::ControlModifier);
  // The paste loses its Ω too. The inserted characters don't go through OnKeyPress, which sees
  // just the control byte, and the whole paste is a single change.
  EXPECT_EQ(edit->Text(), "ab\xE9xy");
  EXPECT_EQ(pressed.back(), '\x16') << "Ctrl+V types byte 22";
  EXPECT_EQ(changes, 4);
}

TEST_F(ControlsTest, KeyDownConsumesAndKeyPressDropsOrReplaces)
{
  TCustomEdit* edit = AddEdit(Form.get(), "e1");
  ShowForm();
  edit->SetFocus();
  std::vector<uint16_t> downs;
  // OnKeyDown gets the key's code, which for letters is the capital, while OnKeyPress gets the
  // character typed. Setting key to 0 consumes it in either handler.
  edit->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
    downs.push_back(key);
    if (key == 'Q')
      key = 0;
  };
  edit->OnKeyPress = [](TObject*, char& key) {
    if (key == 'x')
      key = 0;
    else if (key == 'a')
      key = 'b';
  };
  QTest::keyClicks(edit->Widget(), "qaxc");
  // q is consumed on key down, a becomes b, x is dropped in OnKeyPress and c passes, which leaves
  // "bc".
  EXPECT_EQ(edit->Text(), "bc");
  EXPECT_EQ(downs, (std::vector<uint16_t>{'Q', 'A', 'X', 'C'}));
}

TEST(VirtualKeys, QtKeysMapToTheDesktopsCodes)
{
  // The two minus rows differ only in the keypad modifier, so it must be looked at as well as the
  // key. VK_F1 + 4 is the code of F5, as the function keys are numbered in sequence.
  const struct {
    int QtKey;
    Qt::KeyboardModifiers Modifiers;
    uint16_t Vk;
  } cases[] = {{Qt::Key_Menu, Qt::NoModifier, VK_APPS},       {Qt::Key_Insert, Qt::NoModifier, VK_INSERT},
               {Qt::Key_Minus, Qt::NoModifier, VK_OEM_MINUS}, {Qt::Key_Minus, Qt::KeypadModifier, VK_SUBTRACT},
               {Qt::Key_A, Qt::ControlModifier, 'A'},         {Qt::Key_F5, Qt::NoModifier, VK_F1 + 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.QtKey);
    const QKeyEvent event(QEvent::KeyPress, c.QtKey, c.Modifiers);
    EXPECT_EQ(VirtualKeyOf(event), c.Vk);
  }
}

TEST_F(ControlsTest, TabReachesKeyDownFirstThenMovesTheFocus)
{
  TCustomEdit* e1 = AddEdit(Form.get(), "e1");
  TCustomEdit* e2 = AddEdit(Form.get(), "e2");
  ShowForm();
  e1->SetFocus();
  Log.clear();
  bool consumeTab = true;
  TShiftState lastShift;
  // One handler serves both edits. With consumeTab it sets the key to 0, which must keep the focus
  // where it is.
  auto onKeyDown = [&](TObject*, uint16_t& key, TShiftState shift) {
    if (key != VK_TAB)
      return;
    Log.push_back("tab");
    lastShift = shift;
    if (consumeTab)
      key = 0;
  };
  e1->OnKeyDown = onKeyDown;
  e2->OnKeyDown = onKeyDown;

  Type(e1, Qt::Key_Tab);
  EXPECT_EQ(Log, (::ampwise::Log{"tab"}));
  EXPECT_EQ(Form->ActiveControl(), e1);

  consumeTab = false;
  Log.clear();
  Type(e1, Qt::Key_Tab);
  EXPECT_EQ(Log, (::ampwise::Log{"tab", "exit e1", "enter e2"}));
  EXPECT_EQ(Form->ActiveControl(), e2);
  EXPECT_EQ(QApplication::focusWidget(), e2->Widget());

  Log.clear();
  // Qt reports Shift+Tab as a key of its own, Backtab. The handler must still see VK_TAB, with
  // ssShift telling the direction.
  Type(e2, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Log, (::ampwise::Log{"tab", "exit e2", "enter e1"}));
  EXPECT_TRUE(lastShift.Contains(ssShift));
}

TEST_F(ControlsTest, SelectNextSkipsWhatCannotTakeTheFocusAndWraps)
{
  TCustomEdit* e1 = AddEdit(Form.get(), "e1");
  auto* panel = new TPanel(Form.get());
  panel->SetParent(Form.get());
  panel->SetBounds(150, 10, 200, 100);
  TCustomEdit* inner = AddEdit(panel, "inner");
  TCustomEdit* noStop = AddEdit(Form.get(), "noStop");
  noStop->SetTabStop(false);
  TCustomEdit* disabled = AddEdit(Form.get(), "disabled");
  disabled->SetEnabled(false);
  TCustomEdit* hidden = AddEdit(Form.get(), "hidden");
  hidden->SetVisible(false);
  ShowForm();
  EXPECT_EQ(Form->ActiveControl(), e1) << "showing focuses the first tab stop";

  struct Step {
    TCustomEdit* From;
    bool Forward;
    TCustomEdit* To;
  };
  // The stops are e1 and then inner, inside the panel; noStop, disabled and hidden are passed
  // over. Going forward from inner wraps to e1, and going back from e1 wraps to inner.
  for (const Step& step : {Step{e1, true, inner}, Step{inner, true, e1}, Step{e1, false, inner}}) {
    step.From->SetFocus();
    Form->SelectNext(step.From, step.Forward, true);
    EXPECT_EQ(Form->ActiveControl(), step.To) << step.From->Name() << (step.Forward ? " forward" : " back");
  }

  disabled->SetEnabled(true);
  // Enabled and moved to position 0, this edit now stands before e1, so the wrap from inner lands
  // here.
  disabled->SetTabOrder(0);
  EXPECT_EQ(disabled->TabOrder(), 0);
  inner->SetFocus();
  Form->SelectNext(inner, true, true);
  EXPECT_EQ(Form->ActiveControl(), disabled) << "first in tab order after the wrap";
}

TEST_F(ControlsTest, FocusMovesExitAndEnterTheContainersBetween)
{
  auto* boxA = new TGroupBox(Form.get());
  boxA->SetParent(Form.get());
  auto* boxB = new TGroupBox(Form.get());
  boxB->SetParent(Form.get());
  boxB->SetLeft(200);
  Track(boxA, "A");
  Track(boxB, "B");
  TCustomEdit* e1 = AddEdit(boxA, "e1");
  TCustomEdit* e2 = AddEdit(boxB, "e2");
  TCustomEdit* e3 = AddEdit(boxB, "e3");
  ShowForm();
  e1->SetFocus();
  Log.clear();
  e2->SetFocus();
  e3->SetFocus();
  // Leaving goes from the inside out and entering from the outside in. From e2 to e3 the group box
  // stays the same, so B gets no event.
  EXPECT_EQ(Log, (::ampwise::Log{"exit e1", "exit A", "enter B", "enter e2", "exit e2", "enter e3"}));

  Log.clear();
  // This replaces the logging handler set by Track. The exit runs before the active control
  // changes, so an exception in it can stop the move.
  e1->OnExit = [](TObject*) { throw Exception("stay"); };
  e1->SetFocus();
  EXPECT_THROW(e2->SetFocus(), Exception);
  EXPECT_EQ(Form->ActiveControl(), e1) << "a refused exit keeps the focus";
}

TEST_F(ControlsTest, PostedSelectNextRunsOnTheNextLoopTurn)
{
  TCustomEdit* e1 = AddEdit(Form.get(), "e1");
  TCustomEdit* e2 = AddEdit(Form.get(), "e2");
  ShowForm();
  e1->SetFocus();
  PostSelectNext(e1, true);
  // Posting only queues the move, so the focus is still on e1 until the loop runs.
  EXPECT_EQ(Form->ActiveControl(), e1);
  Application->ProcessMessages();
  EXPECT_EQ(Form->ActiveControl(), e2);

  PostSelectNext(e2, true);
  Form.reset();  // the window is gone before the loop turns: nothing happens
  Application->ProcessMessages();
}

TEST_F(ControlsTest, NoExitWhenAModalBoxOpensOverAFocusedEdit)
{
  TCustomEdit* e1 = AddEdit(Form.get(), "e1");
  AddEdit(Form.get(), "e2");
  ShowForm();
  e1->SetFocus();
  Log.clear();
  // The real Qt box: closed from the loop it runs, once it is up.
  QWidget* seenBox = nullptr;
  // MessageBox doesn't return until the box is closed, so the test can't close it from the lines
  // that follow; the timer fires inside the box's own loop.
  QTimer closer;
  int ticks = 0;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    // Close it once it has the focus (or after a second, should the platform never move it).
    if (box && (QApplication::activeWindow() == box || ++ticks > 100)) {
      seenBox = box;
      box->close();
    }
  });
  closer.start(10);
  // Closing the box without choosing a button counts as Cancel.
  EXPECT_EQ(MessageBox("Data has changed. Save?", "Save File", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel),
            mrCancel);
  closer.stop();
  // Focus events still queued from the closing box are delivered first, so a late exit or enter
  // would show in the log.
  Application->ProcessMessages();
  EXPECT_NE(seenBox, nullptr);
  EXPECT_EQ(Log, ::ampwise::Log{});
  EXPECT_EQ(Form->ActiveControl(), e1);
}

TEST_F(ControlsTest, AnchoredEdgesKeepTheirDistanceToTheParent)
{
  struct Case {
    const char* Name;
    TAnchors Anchors;
    TRect Expected;  // after the parent grows from 200 x 100 to 300 x 150
  };
  // The child at 10, 10 of size 50 x 20 starts 140 from the right edge and 70 from the bottom. In
  // the 300 x 150 parent, left and right give a width of 300 - 10 - 140 = 150, right alone a left
  // of 300 - 140 - 50 = 110, and bottom alone a top of 150 - 70 - 20 = 60.
  const Case cases[] = {
      {"left top", akLeft | akTop, Bounds(10, 10, 50, 20)},
      {"left right", akLeft | akTop | akRight, Bounds(10, 10, 150, 20)},
      {"right", akTop | akRight, Bounds(110, 10, 50, 20)},
      {"all four", akLeft | akTop | akRight | akBottom, Bounds(10, 10, 150, 70)},
      {"bottom", akLeft | akBottom, Bounds(10, 60, 50, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPanel parent(nullptr);
    parent.SetBounds(0, 0, 200, 100);
    auto* child = new TPanel(&parent);
    child->SetParent(&parent);
    child->SetBounds(10, 10, 50, 20);
    child->SetAnchors(c.Anchors);
    // At a width of 20 a child anchored left and right would need 20 - 10 - 140 = -130. The growth
    // that follows must therefore work from the original distances, not from the squeezed bounds.
    parent.SetBounds(0, 0, 20, 20);  // shrinking past the child loses nothing
    parent.SetBounds(0, 0, 300, 150);
    EXPECT_EQ(child->BoundsRect(), c.Expected);
    // The Qt widget has to follow as well, or the control would report one place and be drawn in
    // another.
    EXPECT_EQ(child->Widget()->geometry(), QRect(c.Expected.Left, c.Expected.Top, c.Expected.Width(), c.Expected.Height()));
  }
}

TEST_F(ControlsTest, DockedControlsShareTheClientAreaAndFollowResizes)
{
  auto* status = new TStatusBar(Form.get());
  status->SetParent(Form.get());
  auto* client = new TPanel(Form.get());
  client->SetParent(Form.get());
  client->SetAlign(alClient);
  int resizes = 0;
  client->OnResize = [&](TObject*) { ++resizes; };

  // The status bar takes the bottom 19 units without an explicit alignment, and the client panel
  // fills the other 281.
  EXPECT_EQ(status->BoundsRect(), Bounds(0, 300 - 19, 400, 19));
  EXPECT_EQ(client->BoundsRect(), Bounds(0, 0, 400, 300 - 19));
  // Placing the controls may already have fired OnResize, so the count starts again here. The
  // form's change must reach the panel as one resize, not as one per layout step.
  resizes = 0;
  Form->SetBounds(0, 0, 500, 350);
  EXPECT_EQ(status->BoundsRect(), Bounds(0, 350 - 19, 500, 19));
  EXPECT_EQ(client->BoundsRect(), Bounds(0, 0, 500, 350 - 19));
  EXPECT_EQ(resizes, 1);
  // A hidden control gives up its strip, and the panel grows from 331 to the full 350.
  status->SetVisible(false);
  EXPECT_EQ(client->BoundsRect(), Bounds(0, 0, 500, 350));
}

}  // namespace
}  // namespace ampwise
