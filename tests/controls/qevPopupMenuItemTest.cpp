// TqevPopupMenuItem on a menu panel of an offscreen form: defaults, action binding, the colours of its
// states by pixel probes, hover by enter and leave events, and the order of what a click does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "controls/qevPopupMenu.h"
#include "controls/qevPopupMenuItem.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

// Coordinates in the image are relative to the control. Grabbing a panel also draws the entries on
// it.
QImage Shot(TControl* control) { return control->Widget()->grab().toImage(); }

int32_t RgbAt(const QImage& image, int x, int y)
{
  const QColor c = image.pixelColor(x, y);
  return RGB(c.red(), c.green(), c.blue());
}

// The largest difference in any one channel, from 0 to 255. For 0x808080 and 0xFFFFFF it is 127 in
// each channel, so the result is 127.
int Distance(int32_t a, int32_t b)
{
  return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                   std::abs(GetBValue(a) - GetBValue(b))});
}

// The pixel of `area` that differs most from `background`: the full colour of the text drawn there.
int32_t TextColorIn(const QImage& image, const TRect& area, int32_t background)
{
  // Smoothed glyph edges are mixtures of text and background, so the farthest pixel comes closest
  // to the pure text colour. If nothing is drawn the background itself comes back, which then
  // fails a comparison with the expected text colour.
  int32_t best = background;
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x)
      if (Distance(RgbAt(image, x, y), background) > Distance(best, background))
        best = RgbAt(image, x, y);
  return best;
}

// sendEvent delivers before it returns, so the hover state has changed by then, while the repaint
// may still be waiting for Settle. No real pointer is needed.
void SendEnter(TControl* control)
{
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(control->Widget(), &enter);
}

void SendLeave(TControl* control)
{
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(control->Widget(), &leave);
}

// Presses and releases at the control's centre. Both events are handled before this returns, so
// whatever the click sets off has run by then. The control is last used as the target of the
// release, because an entry may be freed while that is handled.
void ClickOn(TControl* control)
{
  const QPointF at(control->Width() / 2, control->Height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, control->Widget()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(control->Widget(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, control->Widget()->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(control->Widget(), &release);
}

// An entry that counts its paints.
class TCountingItem : public TqevPopupMenuItem {
public:
  using TqevPopupMenuItem::TqevPopupMenuItem;
  int Paints = 0;

protected:
  // Counts before drawing, so paints caused by grabbing the panel are included.
  void Paint() override
  {
    ++Paints;
    TqevPopupMenuItem::Paint();
  }
};

class QevPopupMenuItemTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 300, 300);
    Menu = new TqevPopupMenu(Form.get());
    Menu->SetParent(Form.get());
    Menu->SetBounds(10, 10, 120, 130);
    Action = new TAction(Form.get());
    Action->SetCaption("Open");
    // The entry logs whether the form was still visible at the moment the action ran, which lets a
    // test check the order of hiding and executing.
    Action->OnExecute = [this](TObject*) { Log.push_back(Form->Visible() ? "action, form shown" : "action, form hidden"); };
    // The action is bound after the entry exists and before the form is shown, so the first paint
    // already has the caption "Open".
    Item = AddItem(1);
    Item->SetAction(Action);
    Form->Show();
    Settle();
  }

  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
  }

  // Callers choose only the top; the width of 0 is replaced by the panel's. Tops of 1, 30 and 60
  // with a height of 24 keep entries from overlapping, which the separate paint counts rely on.
  TCountingItem* AddItem(int top)
  {
    auto* item = new TCountingItem(Form.get());
    item->SetParent(Menu);
    item->SetIsMenuItem(true);
    item->SetBounds(0, top, 0, 24);
    item->Font()->SetName("Arial");
    item->Font()->SetSize(14);
    item->Font()->SetStyle(fsBold);
    return item;
  }

  // Handling one batch of events can queue more, such as a paint after a state change, so several
  // rounds are run.
  static void Settle()
  {
    for (int i = 0; i < 3; ++i)
      Application->ProcessMessages();
  }

  // The entry's caption area and a spot of its background, in the panel's image.
  TRect CaptionArea(TControl* item) const { return Rect(5, item->Top() + 2, 40, item->Top() + item->Height() - 2); }
  // Lies right of CaptionArea, which ends at x = 40. For the first entry on the 120-wide panel
  // this is (110, 13). It can be used in the panel's image because entries start at the panel's
  // left edge.
  static TPoint BackgroundSpot(TControl* item) { return {item->Width() - 10, item->Top() + item->Height() / 2}; }

  std::unique_ptr<TForm> Form;
  TqevPopupMenu* Menu = nullptr;
  TAction* Action = nullptr;
  TCountingItem* Item = nullptr;
  std::vector<std::string> Log;
};

TEST(QevPopupMenuItemClass, DefaultsWhileDesigningAndAtRunTime)
{
  TComponent designer(nullptr);
  // The flag is set before the entry is created, since the entry's defaults depend on it: under a
  // designing owner it starts as a clickable entry captioned with its name, at run time as a plain
  // one with no caption.
  designer.SetDesigning(true);
  auto* designed = new TqevPopupMenuItem(&designer);
  designed->SetName("OpenItem");
  EXPECT_TRUE(designed->IsMenuItem());
  EXPECT_TRUE(designed->Enabled());
  EXPECT_FALSE(designed->Bar());
  EXPECT_EQ(designed->Caption(), "OpenItem");
  EXPECT_EQ(designed->Height(), 17);
  EXPECT_EQ(designed->Action(), nullptr);

  TqevPopupMenuItem entry(nullptr);
  entry.SetName("CloseItem");
  EXPECT_FALSE(entry.IsMenuItem());
  EXPECT_EQ(entry.Caption(), "");

  TClass cls = TqevPopupMenuItem::StaticClass();
  for (const char* name : {"Action", "Bar", "Enabled", "IsMenuItem", "Caption", "Font", "Name"})
    EXPECT_NE(GetPropInfo(cls, name), nullptr) << name;
}

TEST_F(QevPopupMenuItemTest, ActionGivesItsCaptionAndItsEnabledStateAtEachPaint)
{
  EXPECT_EQ(Item->Caption(), "Open");
  // Unbinding leaves the caption copied from the action in place. Binding again overwrites a
  // caption set by hand in between.
  Item->SetAction(nullptr);
  EXPECT_EQ(Item->Caption(), "Open");
  Item->SetCaption("Save");
  Item->SetAction(Action);
  EXPECT_EQ(Item->Caption(), "Open");

  Action->SetEnabled(false);
  // Changing the action does not reach the entry at once. The entry picks up the state when it
  // paints, so Enabled is out of date until then.
  EXPECT_TRUE(Item->Enabled());
  Item->Invalidate();
  Settle();
  EXPECT_FALSE(Item->Enabled());
  Action->SetEnabled(true);
  // Repaint draws immediately, whereas the Invalidate above needed Settle to deliver the paint.
  Item->Repaint();
  EXPECT_TRUE(Item->Enabled());

  // A freed action is forgotten; the entry keeps its caption.
  delete Action;
  EXPECT_EQ(Item->Action(), nullptr);
  EXPECT_EQ(Item->Caption(), "Open");
}

TEST_F(QevPopupMenuItemTest, EntrySpansItsParentsWidth)
{
  // The given left of 7 and width of 40 are overridden by 0 and the panel's 120. The width also
  // follows later changes of the panel.
  Item->SetBounds(7, 30, 40, 24);
  EXPECT_EQ(Item->Left(), 0);
  EXPECT_EQ(Item->Width(), 120);
  Menu->SetWidth(150);
  EXPECT_EQ(Item->Width(), 150);
  auto* late = new TqevPopupMenuItem(Form.get());
  // The opposite order, bounds before parent, must end the same way: the entry adapts when it gets
  // its parent.
  late->SetBounds(20, 60, 10, 17);
  late->SetParent(Menu);
  EXPECT_EQ(late->Left(), 0);
  EXPECT_EQ(late->Width(), 150);
}

TEST_F(QevPopupMenuItemTest, ColoursOfEachState)
{
  const int32_t grey = 0x808080;
  const int32_t menu = ColorToRGB(clMenu);
  struct Case {
    const char* name;
    bool isMenuItem;
    bool hover;
    bool enabled;
    int32_t text;
    int32_t background;
  };
  // Hover decides the background and the enabled state decides the text. The last row shows that
  // both are ignored for an entry that is no menu item: it keeps normal text on the menu colour
  // even when hovered with a disabled action.
  const Case cases[] = {
      {"highlighted, enabled", true, true, true, 0xFFFFFF, grey},
      {"highlighted, disabled", true, true, false, ColorToRGB(clGrayText), grey},
      {"plain, enabled", true, false, true, ColorToRGB(clMenuText), menu},
      {"plain, disabled", true, false, false, ColorToRGB(clGrayText), menu},
      {"no menu item, disabled action", false, true, false, ColorToRGB(clMenuText), menu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the enter event, because whether the entry highlights depends on it.
    Item->SetIsMenuItem(c.isMenuItem);
    Action->SetEnabled(c.enabled);
    if (c.hover)
      SendEnter(Item);
    else
      SendLeave(Item);
    Settle();
    const QImage image = Shot(Menu);
    const TPoint spot = BackgroundSpot(Item);
    EXPECT_EQ(RgbAt(image, spot.X, spot.Y), c.background);
    // The tolerance of 6 per channel allows for thin strokes that do not quite reach the full text
    // colour.
    EXPECT_LE(Distance(TextColorIn(image, CaptionArea(Item), c.background), c.text), 6);
    SendLeave(Item);
  }
}

TEST_F(QevPopupMenuItemTest, BarLineOnTheLastRowAndThePanelBorderShowsBesideTheEntry)
{
  const int lastRow = Item->Top() + Item->Height() - 1;
  // Checked before the bar is switched on, so the black found later on row 1 + 24 - 1 = 24 comes
  // from the bar.
  EXPECT_EQ(RgbAt(Shot(Menu), 60, lastRow), ColorToRGB(clMenu));
  Item->SetBar(true);
  Item->Invalidate();
  Settle();
  const QImage image = Shot(Menu);
  // Columns 1 and 118 are the ends of the line; 0 and 119 belong to the panel's border. The row
  // above stays in the menu colour, so the line is one pixel high.
  for (int x : {1, 60, 118})
    EXPECT_EQ(RgbAt(image, x, lastRow), 0) << x;
  EXPECT_EQ(RgbAt(image, 60, lastRow - 1), ColorToRGB(clMenu));
  // The entry leaves its outer ring to the panel: the panel's black border runs on beside it.
  EXPECT_EQ(RgbAt(image, 0, Item->Top() + 5), 0);
  EXPECT_EQ(RgbAt(image, 119, Item->Top() + 5), 0);
}

TEST_F(QevPopupMenuItemTest, HoverHighlightsAClickableEntryAndRepaintsItAlone)
{
  TCountingItem* second = AddItem(30);
  TCountingItem* third = AddItem(60);
  Settle();
  const TPoint spot = BackgroundSpot(second);
  // Creating the entries has already painted them, so the counters start again from zero here.
  for (TCountingItem* item : {Item, second, third})
    item->Paints = 0;

  // The counts come before the screenshots: grabbing the panel paints every entry on it.
  SendEnter(second);
  Settle();
  EXPECT_TRUE(second->Hover());
  // The hovered entry may paint more than once, but its neighbours must not paint at all.
  EXPECT_GE(second->Paints, 1);
  EXPECT_EQ(Item->Paints, 0);
  EXPECT_EQ(third->Paints, 0);
  EXPECT_EQ(RgbAt(Shot(Menu), spot.X, spot.Y), 0x808080);

  for (TCountingItem* item : {Item, second, third})
    item->Paints = 0;
  SendLeave(second);
  Settle();
  EXPECT_FALSE(second->Hover());
  EXPECT_GE(second->Paints, 1);
  EXPECT_EQ(Item->Paints, 0);
  EXPECT_EQ(third->Paints, 0);
  EXPECT_EQ(RgbAt(Shot(Menu), spot.X, spot.Y), ColorToRGB(clMenu));

  // A heading never highlights and ignores clicks.
  second->SetIsMenuItem(false);
  SendEnter(second);
  Settle();
  EXPECT_FALSE(second->Hover());
  EXPECT_EQ(RgbAt(Shot(Menu), spot.X, spot.Y), ColorToRGB(clMenu));
  // The action is enabled, so an empty log after the click is due to the entry being a heading.
  second->SetAction(Action);
  ClickOn(second);
  EXPECT_TRUE(Log.empty());
  EXPECT_TRUE(Form->Visible());
}

TEST_F(QevPopupMenuItemTest, DisabledActionsEntryShowsGreyOnGreyAndIgnoresClicks)
{
  // The entry learns of this during the repaint that hovering causes. It still highlights, but
  // with grey text.
  Action->SetEnabled(false);
  SendEnter(Item);
  Settle();
  const QImage image = Shot(Menu);
  const TPoint spot = BackgroundSpot(Item);
  EXPECT_EQ(RgbAt(image, spot.X, spot.Y), 0x808080);
  EXPECT_LE(Distance(TextColorIn(image, CaptionArea(Item), 0x808080), ColorToRGB(clGrayText)), 6);
  ClickOn(Item);
  EXPECT_TRUE(Log.empty());
  EXPECT_TRUE(Form->Visible());
}

TEST_F(QevPopupMenuItemTest, ClickHidesTheWindowLetsPendingEventsRunThenExecutes)
{
  // A zero timer fires when events are processed, and ClickOn runs no event loop of its own.
  // "posted" can therefore reach the log before the action only if the click handling processes
  // pending events after hiding the form.
  QTimer::singleShot(0, [this] { Log.push_back("posted"); });
  ClickOn(Item);
  EXPECT_FALSE(Form->Visible());
  EXPECT_FALSE(Form->Widget()->isVisible());
  EXPECT_EQ(Log, (std::vector<std::string>{"posted", "action, form hidden"}));
}

TEST_F(QevPopupMenuItemTest, AnEntryFreedByAPendingEventRunsNoAction)
{
  int runs = 0;
  Action->OnExecute = [&runs](TObject*) { ++runs; };
  // The entry is deleted from inside its own click handling, while pending events run. The
  // handling must notice this before it goes on to the action, which is still alive and enabled.
  QTimer::singleShot(0, [this] { delete Item; });
  ClickOn(Item);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(Menu->ControlCount(), 0);
}

TEST(QevPopupMenuItemClass, EntryOnNoWindowRunsItsActionWhenClicked)
{
  TComponent owner(nullptr);
  auto* action = new TAction(&owner);
  int runs = 0;
  action->OnExecute = [&runs](TObject*) { ++runs; };
  auto* loose = new TqevPopupMenuItem(&owner);
  loose->SetIsMenuItem(true);
  loose->SetBounds(0, 0, 100, 17);
  loose->SetAction(action);
  // With no parent there is no window to hide, yet the action must run. The same holds below for a
  // panel without a form, where the search for a window ends at the panel.
  ClickOn(loose);
  EXPECT_EQ(runs, 1);

  // On a panel that sits on no form.
  auto* panel = new TqevPopupMenu(&owner);
  loose->SetParent(panel);
  ClickOn(loose);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace ampwise
