// TqevPopupMenuGroup and its TqevPopupMenu panels on an offscreen form: placement of the four corners,
// the bar's width, the region and the window mask, moving a displaced menu, and what the bar and the
// panels paint.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <memory>
#include <vector>

#include "controls/qevPopupMenuGroup.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

// Packs the pixel with RGB, so the result compares directly with ColorToRGB values and with colour
// literals such as 0x800000. Alpha is dropped.
int32_t RgbAt(const QImage& image, int x, int y)
{
  const QColor c = image.pixelColor(x, y);
  return RGB(c.red(), c.green(), c.blue());
}

class QevPopupMenuGroupTest : public ::testing::Test {
protected:
  // The form stays hidden here; tests that need a window show it themselves. The bar's top at 130
  // leaves just enough room above it for a menu of AddMenu's default height, and its width of 50
  // matches no expected width, so a bar that was not recalculated fails the checks.
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 500, 400);
    Group = new TqevPopupMenuGroup(Form.get());
    Group->SetParent(Form.get());
    Group->SetBounds(0, 130, 50, 24);
  }

  // The form owns the bar and the menus, so freeing it frees them too and leaves Group dangling.
  // Events still queued are then handled before the next test starts.
  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
  }

  // A panel of `width` x `height` on the form, or nullptr for a width of -1.
  TqevPopupMenu* AddMenu(int width, int height = 130)
  {
    if (width < 0)
      return nullptr;
    auto* menu = new TqevPopupMenu(Form.get());
    menu->SetParent(Form.get());
    // No test expects a menu at (300, 300), so one that placement skipped is noticed.
    menu->SetBounds(300, 300, width, height);
    return menu;
  }

  std::unique_ptr<TForm> Form;
  TqevPopupMenuGroup* Group = nullptr;
};

TEST_F(QevPopupMenuGroupTest, TopLeftMenuAboveTheBarAndTheWindowCutToThem)
{
  TqevPopupMenu* menu = AddMenu(100);
  Group->SetTopLeftMenu(menu);
  Form->Show();
  // Activate does the placing: the menu's bottom meets the bar's top, 130 - 130 = 0, and the bar
  // widens from 50 to the menu's 100.
  Group->Activate();
  EXPECT_EQ(menu->BoundsRect(), Rect(0, 0, 100, 130));
  EXPECT_EQ(Group->BoundsRect(), Rect(0, 130, 100, 154));
  EXPECT_EQ(Form->BorderStyle(), bsNone);
  EXPECT_TRUE(Form->Widget()->isVisible());
  // The 500 x 400 form is cut down to two stacked rectangles, rows 0 to 129 for the menu and 130
  // to 153 for the bar.
  EXPECT_EQ(Form->Widget()->mask(), QRegion(0, 0, 100, 130) + QRegion(0, 130, 100, 24));

  // The top-right menu sits against the top-left one and the bar spans both.
  TqevPopupMenu* right = AddMenu(120, 90);
  Group->SetTopRightMenu(right);
  Group->Activate();
  // Menus above the bar are aligned by their bottom edges: this one is 90 high, so its top is 130
  // - 90 = 40. Its left is the first menu's width, and the bar becomes 100 + 120 = 220.
  EXPECT_EQ(right->BoundsRect(), Rect(100, 40, 220, 130));
  EXPECT_EQ(Group->Width(), 220);
  EXPECT_EQ(Form->Widget()->mask(), QRegion(0, 0, 100, 130) + QRegion(100, 40, 120, 90) + QRegion(0, 130, 220, 24));
}

TEST_F(QevPopupMenuGroupTest, CalculateWidthPlacesEveryCornerAndBuildsTheRegionInOrder)
{
  // Menu widths per corner (-1: none); the group sits at (0, 130), 24 high.
  struct Case {
    const char* name;
    int topLeft, topRight, bottomLeft, bottomRight;
    int barWidth;
    // Left of each assigned menu, in corner order.
    std::vector<int> lefts;
  };
  // The bar is 100 wide when no menu asks for more, as the empty, the zero-width and the 80-wide
  // rows show. A bottom row that fits leaves the top row's width alone: 90 + 110 = 200 stays under
  // 220. In the row with 80 and 120 below a 100 menu, the expected 220 equals the top row's 100
  // plus 120. A right-hand menu without a left neighbour starts at 0.
  const Case cases[] = {
      {"no menu", -1, -1, -1, -1, 100, {}},
      {"top-left alone", 100, -1, -1, -1, 100, {0}},
      {"bottom row narrower than the bar", 150, -1, 100, 40, 150, {0, 0, 100}},
      {"bottom-right wider than the bar", 100, -1, 80, 120, 220, {0, 0, 80}},
      {"bottom-left wider than the bar", 100, -1, 130, -1, 130, {0, 0}},
      {"all four", 100, 120, 90, 110, 220, {0, 100, 0, 90}},
      {"lone top-right", -1, 120, -1, -1, 120, {0}},
      {"lone bottom-right, wider", -1, -1, -1, 130, 130, {0}},
      {"lone bottom-right, narrower", -1, -1, -1, 80, 100, {0}},
      {"lone top-right above a bottom-left", -1, 120, 90, -1, 120, {0, 0}},
      {"a menu of no width", 0, -1, -1, -1, 100, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one bar, which the previous case may have widened, so it goes back to 50
    // first.
    Group->SetBounds(0, 130, 50, 24);
    // Each corner gets its own height, so a menu placed in the wrong row shows up in its top. A
    // missing menu is nullptr, which the setters below take as an empty corner.
    TqevPopupMenu* menus[] = {AddMenu(c.topLeft), AddMenu(c.topRight, 60), AddMenu(c.bottomLeft, 70),
                              AddMenu(c.bottomRight, 80)};
    Group->SetTopLeftMenu(menus[0]);
    Group->SetTopRightMenu(menus[1]);
    Group->SetBottomLeftMenu(menus[2]);
    Group->SetBottomRightMenu(menus[3]);
    Group->CalculateWidth();

    EXPECT_EQ(Group->Width(), c.barWidth);
    // The region lists the bar first and then the menus in corner order. The comparison is exact,
    // so order counts, and a menu of zero width must add no rectangle.
    std::vector<TRect> expected{Rect(0, 130, c.barWidth, 154)};
    size_t next = 0;
    for (int corner = 0; corner < 4; ++corner) {
      TqevPopupMenu* menu = menus[corner];
      if (!menu)
        continue;
      // This has to stop the test rather than just record a failure, because the next line indexes
      // lefts with the same counter.
      ASSERT_LT(next, c.lefts.size());
      EXPECT_EQ(menu->Left(), c.lefts[next++]) << "corner " << corner;
      // Corners 0 and 1 end at the bar's top, 130; corners 2 and 3 start at its bottom, 130 + 24 =
      // 154.
      EXPECT_EQ(menu->Top(), corner < 2 ? 130 - menu->Height() : 154) << "corner " << corner;
      if (menu->Width() > 0)
        expected.push_back(menu->BoundsRect());
    }
    EXPECT_EQ(next, c.lefts.size());
    EXPECT_EQ(Group->Region().Rects(), expected);
    // Deleting a menu must also clear the corner that points to it, otherwise the group would
    // carry a dangling pointer into the next case. Empty corners are nullptr, for which delete
    // does nothing.
    for (TqevPopupMenu* menu : menus)
      delete menu;
    EXPECT_EQ(Group->TopLeftMenu(), nullptr);
    EXPECT_EQ(Group->BottomRightMenu(), nullptr);
  }
}

TEST_F(QevPopupMenuGroupTest, WhileDesigningActivateSetsTheStyleButCutsNothing)
{
  Group->SetTopLeftMenu(AddMenu(100));
  Group->SetDesigning(true);
  Form->Show();
  Group->Activate();
  EXPECT_EQ(Form->BorderStyle(), bsNone);
  // The region is still worked out, one rectangle for the menu and one for the bar; it is just not
  // applied to the window. An empty QWidget mask means the widget is not clipped.
  EXPECT_EQ(Group->Region().Rects().size(), 2U);
  EXPECT_TRUE(Form->Widget()->mask().isEmpty());
}

TEST_F(QevPopupMenuGroupTest, AMenuHoldsOneCornerAndTheDisplacedMenuLeavesTheWindow)
{
  TqevPopupMenu* first = AddMenu(100);
  TqevPopupMenu* second = AddMenu(100);
  second->SetLeft(40);
  Group->SetTopLeftMenu(first);
  Group->SetBottomLeftMenu(second);
  // One call changes two corners: first leaves the top left, which becomes empty, and pushes
  // second out of the bottom left. The displaced menu is parked at the form's width, 500, just
  // past the right edge.
  Group->SetBottomLeftMenu(first);
  EXPECT_EQ(Group->TopLeftMenu(), nullptr);
  EXPECT_EQ(Group->BottomLeftMenu(), first);
  EXPECT_EQ(second->Left(), Form->Width());
  // Assigning a corner its own menu again moves nothing.
  first->SetLeft(7);
  Group->SetBottomLeftMenu(first);
  EXPECT_EQ(first->Left(), 7);
}

TEST(QevPopupMenuGroupClass, WithoutAWindowTheDisplacedMenuStaysWhereItIs)
{
  // A plain component as owner means there is no form to park a menu beside, to restyle or to
  // mask. The setters and Activate have to cope with that.
  TComponent owner(nullptr);
  auto* group = new TqevPopupMenuGroup(&owner);
  auto* first = new TqevPopupMenu(&owner);
  auto* second = new TqevPopupMenu(&owner);
  second->SetLeft(40);
  group->SetBottomLeftMenu(second);
  group->SetBottomLeftMenu(first);
  EXPECT_EQ(group->BottomLeftMenu(), first);
  EXPECT_EQ(second->Left(), 40);
  group->Activate();
  // One rectangle for the bar and one for first; the displaced second no longer counts.
  EXPECT_EQ(group->Region().Rects().size(), 2U);

  EXPECT_EQ(group->Height(), 24);
  EXPECT_EQ(first->Width(), 100);
  EXPECT_EQ(first->Height(), 130);
  EXPECT_EQ(first->Color(), clMenu);
  EXPECT_EQ(first->Caption(), "");
  TClass cls = TqevPopupMenuGroup::StaticClass();
  for (const char* name : {"TopLeftMenu", "TopRightMenu", "BottomLeftMenu", "BottomRightMenu", "Color", "Caption"})
    EXPECT_NE(GetPropInfo(cls, name), nullptr) << name;
  EXPECT_NE(GetPropInfo(TqevPopupMenu::StaticClass(), "Color"), nullptr);
}

TEST_F(QevPopupMenuGroupTest, PanelsAndBarPaintTheirBorderAndTheBarItsCaptionInWhite)
{
  TqevPopupMenu* menu = AddMenu(100);
  Group->SetTopLeftMenu(menu);
  Group->SetColor(0x800000);
  Group->SetCaption("Menu");
  Group->Font()->SetName("Arial");
  Group->Font()->SetSize(12);
  Group->Font()->SetStyle(fsBold);
  Form->Show();
  Group->Activate();
  Application->ProcessMessages();

  // grab renders the widget into an image, so the probes do not depend on what is on a screen. On
  // the 100 x 130 panel the last column is 99 and the last row 129.
  const QImage panel = menu->Widget()->grab().toImage();
  for (TPoint p : {Point(0, 0), Point(0, 65), Point(0, 129), Point(50, 129), Point(99, 129), Point(99, 60),
                   Point(99, 0), Point(50, 0)})
    EXPECT_EQ(RgbAt(panel, p.X, p.Y), 0) << p.X << "," << p.Y;
  // One pixel in from the corner is already background, so the border is one pixel thick.
  EXPECT_EQ(RgbAt(panel, 1, 1), ColorToRGB(clMenu));
  EXPECT_EQ(RgbAt(panel, 50, 65), ColorToRGB(clMenu));

  const QImage bar = Group->Widget()->grab().toImage();
  for (TPoint p : {Point(0, 0), Point(0, 23), Point(99, 23), Point(99, 0), Point(50, 23)})
    EXPECT_EQ(RgbAt(bar, p.X, p.Y), 0) << p.X << "," << p.Y;
  EXPECT_EQ(RgbAt(bar, 90, 12), 0x800000);
  // The caption starts at x = 5 in white; nothing white left of it.
  int whiteLeft = -1;
  // Columns are scanned from the left, so the first hit is the caption's leftmost white pixel.
  // Rows 0 and 23 belong to the border and are left out.
  for (int x = 0; x < 60 && whiteLeft < 0; ++x)
    for (int y = 1; y < 23; ++y)
      if (RgbAt(bar, x, y) == 0xFFFFFF) {
        whiteLeft = x;
        break;
      }
  // With no white pixel at all whiteLeft is still -1, so this also fails for a missing caption.
  // The upper bound of 8 leaves room for the blank space before the first letter.
  EXPECT_GE(whiteLeft, 5);
  EXPECT_LE(whiteLeft, 8);
}

}  // namespace
}  // namespace ampwise
