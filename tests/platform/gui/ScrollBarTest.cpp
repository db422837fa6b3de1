/*
 * Checks a scroll bar control against the QScrollBar behind it. OnScroll comes first and may
 * change the position it is offered; OnChange follows if the position then differs. Both write to
 * Calls, so the tests compare codes, positions and order, for calls in code as well as for user
 * actions on the widget. The largest position is Max - PageSize + 1 once a page is set, and Qt's
 * maximum is that value and not Max.
 */
#include "platform/gui/ScrollBar.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

class ScrollBarTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    Bar = new TScrollBar(Form.get());
    Bar->SetParent(Form.get());
    Bar->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, Bar);
      Calls.push_back("change " + std::to_string(Bar->Position()));
    };
    // The offered position is logged before Veto replaces it, so Calls shows what was proposed and
    // Position() what came of it.
    Bar->OnScroll = [this](TObject*, TScrollCode code, int& position) {
      Calls.push_back("scroll " + std::to_string(code) + " " + std::to_string(position));
      if (Veto >= 0)
        position = Veto;
    };
    Form->Show();
  }

  QScrollBar* Widget() const { return static_cast<QScrollBar*>(Bar->Widget()); }

  std::unique_ptr<TForm> Form;
  TScrollBar* Bar = nullptr;
  std::vector<std::string> Calls;
  // A value of 0 or more is written back by OnScroll as the new position; -1 leaves the offered
  // one.
  int Veto = -1;
};

TEST_F(ScrollBarTest, RangeAndPosition)
{
  EXPECT_EQ(Bar->Kind(), sbHorizontal);
  EXPECT_EQ(Bar->Width(), 121);
  EXPECT_EQ(Bar->Height(), 16);
  EXPECT_EQ(Bar->Max(), 100);
  EXPECT_EQ(Bar->LargestPosition(), 100);

  // The order is position, minimum, maximum. With a page of 41 the largest position is 200 - 41 +
  // 1 = 160.
  Bar->SetParams(50, 10, 200);
  Bar->SetPageSize(41);
  EXPECT_EQ(Bar->LargestPosition(), 160);
  Bar->SetPosition(500);  // kept to the last whole page
  EXPECT_EQ(Bar->Position(), 160);
  Bar->SetPosition(160);  // unchanged: no OnChange
  Bar->SetPosition(-5);
  EXPECT_EQ(Bar->Position(), 10);
  EXPECT_EQ(Calls, (std::vector<std::string>{"change 50", "change 160", "change 10"}));
  EXPECT_EQ(Widget()->minimum(), 10);
  EXPECT_EQ(Widget()->maximum(), 160);
  EXPECT_EQ(Widget()->pageStep(), 41);
  EXPECT_EQ(Widget()->value(), 10);

  EXPECT_THROW(Bar->SetParams(0, 10, 5), EInvalidOperation);
  // From 10 to 30 there are 21 positions, fewer than the page of 41, so the call is refused and
  // Max stays at 200.
  EXPECT_THROW(Bar->SetMax(30), EInvalidOperation);  // below the page
  EXPECT_EQ(Bar->Max(), 200);
  Bar->SetPageSize(1000);  // at most the whole range
  // The range from 10 to 200 holds 200 - 10 + 1 = 191 positions, the most a page can take.
  EXPECT_EQ(Bar->PageSize(), 191);
  Bar->SetLargeChange(0);
  EXPECT_EQ(Bar->LargeChange(), 1);
  // A range below zero holds a page as large as the range.
  Bar->SetPageSize(0);
  // The range from -50 to 10 holds 61 positions, so a page of 61 leaves -50 as the one possible
  // position and moves the bar there from 0.
  Bar->SetParams(0, -50, 10);
  Bar->SetPageSize(61);
  EXPECT_EQ(Bar->PageSize(), 61);
  EXPECT_EQ(Bar->Position(), -50);

  // Turning the bar swaps its width and height, from 121 x 16 to 16 x 121.
  Bar->SetKind(sbVertical);
  EXPECT_EQ(Widget()->orientation(), Qt::Vertical);
  EXPECT_EQ(Bar->Width(), 16);
  EXPECT_EQ(Bar->Height(), 121);
}

TEST_F(ScrollBarTest, ScrollActionsMoveThePosition)
{
  Bar->SetParams(50, 0, 100);
  Bar->SetPageSize(20);  // largest position 81
  Bar->SetSmallChange(2);
  Bar->SetLargeChange(10);
  const struct {
    TScrollCode Code;
    int Track;
    int Expected;
  } cases[] = {{scLineUp, 0, 48},   {scLineDown, 0, 52}, {scPageUp, 0, 40},   {scPageDown, 0, 60},
               {scTrack, 70, 70},   {scPosition, 95, 81}, {scTop, 0, 0},      {scBottom, 0, 81},
               {scEndScroll, 0, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    // Set before the log is cleared, so the change of going back to 50 is not counted.
    Bar->SetPosition(50);
    Calls.clear();
    Bar->DoScroll(c.Code, c.Track);
    std::vector<std::string> expected = {"scroll " + std::to_string(c.Code) + " " + std::to_string(c.Expected)};
    // OnScroll is called even when the position stays, OnChange is not.
    if (c.Expected != 50)
      expected.push_back("change " + std::to_string(c.Expected));
    EXPECT_EQ(Calls, expected);
    EXPECT_EQ(Bar->Position(), c.Expected);
  }

  // OnScroll decides the position.
  Veto = 7;
  // OnScroll is offered 52 and writes 7, which the bar takes.
  Bar->DoScroll(scLineDown);
  EXPECT_EQ(Bar->Position(), 7);
}

TEST_F(ScrollBarTest, UserActionsOnTheWidget)
{
  Bar->SetParams(50, 0, 100);
  Bar->SetSmallChange(5);
  Bar->SetLargeChange(25);

  Calls.clear();
  Widget()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(Calls, (std::vector<std::string>{"scroll 3 75", "change 75"}));
  EXPECT_EQ(Widget()->value(), 75);

  // OnScroll's position wins over Qt's own step.
  Veto = 60;
  Calls.clear();
  // From 75 a line up offers 70, the handler answers 60, and Qt's slider must end at 60 too
  // instead of finishing its own step.
  Widget()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(Calls, (std::vector<std::string>{"scroll 0 70", "change 60"}));
  EXPECT_EQ(Widget()->sliderPosition(), 60);
  Veto = -1;

  // Dragging the thumb, then letting it go.
  Calls.clear();
  // While the thumb is held, a move reports code 5 and changes the position. Letting go reports
  // code 4 with the same 30, so no second change follows.
  Widget()->setSliderDown(true);
  Widget()->setSliderPosition(30);
  Widget()->setSliderDown(false);
  EXPECT_EQ(Calls, (std::vector<std::string>{"scroll 5 30", "change 30", "scroll 4 30"}));
  EXPECT_EQ(Widget()->value(), 30);

  // A click on the right arrow: a line, then the end of the action.
  Calls.clear();
  // Aims 4 pixels from the right end at half height, where the arrow lies. The press gives 30 + 5
  // = 35 and the release the closing code 8.
  QTest::mouseClick(Widget(), Qt::LeftButton, {}, QPoint(Bar->Width() - 4, Bar->Height() / 2));
  EXPECT_EQ(Calls, (std::vector<std::string>{"scroll 1 35", "change 35", "scroll 8 35"}));
}

}  // namespace
}  // namespace ampwise
