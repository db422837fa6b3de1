// TqevDateTimePicker on an offscreen form: the value split over the two pickers, the layout by kind,
// colour, and the change event from a typed key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <memory>

#include "controls/qevDateTimePicker.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "support/KeyInput.h"

namespace ampwise {
namespace {

// Reads the text on screen, not the stored value. The cast holds only as long as the picker's
// widget is a QDateTimeEdit.
QString Shown(TDateTimePicker* picker) { return static_cast<QDateTimeEdit*>(picker->Widget())->text(); }

class QevDateTimePickerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The clock is fixed before the picker is created because a new picker takes the current
    // moment as its value.
    SetNowForTesting(EncodeDate(2024, 5, 17) + EncodeTime(14, 30, 15, 0));
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 300, 100);
    Picker = new TqevDateTimePicker(Form.get());
    Picker->SetParent(Form.get());
    // Only the position changes. The picker keeps the width and height it gave itself, which the
    // tests then check.
    Picker->SetBounds(10, 10, Picker->Width(), Picker->Height());
    Form->Show();
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
  }

  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
    // Gives the real clock back, so that the fixed moment does not leak into other tests.
    ResetNow();
  }

  std::unique_ptr<TForm> Form;
  TqevDateTimePicker* Picker = nullptr;
};

TEST_F(QevDateTimePickerTest, StartsWithTheCurrentMomentShowingTheDate)
{
  EXPECT_EQ(Picker->Kind(), tdtkDate);
  EXPECT_DOUBLE_EQ(Picker->DateTime(), Now());
  EXPECT_EQ(Picker->Date(), EncodeDate(2024, 5, 17));
  EXPECT_EQ(Picker->Width(), 81);
  EXPECT_EQ(Picker->Height(), Picker->DatePicker()->Height());
  EXPECT_TRUE(Picker->DatePicker()->Visible());
  EXPECT_FALSE(Picker->TimePicker()->Visible());
  // The hidden time picker already waits at the date picker's right edge, 81.
  EXPECT_EQ(Picker->TimePicker()->Left(), 81);
}

TEST_F(QevDateTimePickerTest, KindSizesAndPlacesThePickers)
{
  struct Case {
    eqevDateTimeKind kind;
    int width;
    bool dateShown;
    int dateWidth;
    bool timeShown;
    int timeLeft;
    int timeWidth;
  };
  // The full width is the sum of the parts shown, 81 + 73 = 154. With the time alone its picker
  // moves to the left edge. The last row goes back to the date and checks that the layout is
  // restored.
  const Case cases[] = {
    {tdtkDateTime, 154, true, 81, true, 81, 73},
    {tdtkTime, 73, false, 81, true, 0, 73},
    {tdtkDate, 81, true, 81, false, 81, 73},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Picker->SetKind(c.kind);
    EXPECT_EQ(Picker->Width(), c.width);
    EXPECT_EQ(Picker->DatePicker()->Visible(), c.dateShown);
    EXPECT_EQ(Picker->TimePicker()->Visible(), c.timeShown);
    // A hidden date picker's position and width are left open, so the 81 in the time row is not
    // compared.
    if (c.dateShown) {
      EXPECT_EQ(Picker->DatePicker()->Left(), 0);
      EXPECT_EQ(Picker->DatePicker()->Width(), c.dateWidth);
    }
    EXPECT_EQ(Picker->TimePicker()->Left(), c.timeLeft);
    EXPECT_EQ(Picker->TimePicker()->Width(), c.timeWidth);
    EXPECT_EQ(Picker->TimePicker()->Height(), Picker->Height());
  }
}

TEST_F(QevDateTimePickerTest, ValueIsTheDatePickersDayPlusTheTimePickersTime)
{
  Picker->SetKind(tdtkDateTime);
  Picker->SetDateTime(0);
  EXPECT_EQ(Picker->DateTime(), 0);
  EXPECT_EQ(Shown(Picker->DatePicker()), "12/30/1899");
  EXPECT_EQ(Shown(Picker->TimePicker()), "00:00:00");

  // 18 of 24 hours is 0.75 of a day. The date picker holds the whole day and the time picker that
  // fraction, and the value is their sum.
  const TDateTime value = EncodeDate(2003, 2, 28) + EncodeTime(18, 0, 0, 0);
  Picker->SetDateTime(value);
  EXPECT_DOUBLE_EQ(Picker->DateTime(), value);
  EXPECT_EQ(Picker->DatePicker()->DateTime(), EncodeDate(2003, 2, 28));
  EXPECT_DOUBLE_EQ(Picker->TimePicker()->DateTime(), 0.75);
  EXPECT_EQ(Shown(Picker->TimePicker()), "18:00:00");

  // The hidden date still counts.
  Picker->SetKind(tdtkTime);
  // Setting the time replaces the fraction alone: 0.25 is six in the morning, still on 28 February
  // 2003.
  Picker->SetTime(0.25);
  EXPECT_DOUBLE_EQ(Picker->DateTime(), EncodeDate(2003, 2, 28) + 0.25);

  // Before day zero the time of day counts away from zero, as the day does.
  Picker->SetDateTime(-1.25);
  EXPECT_DOUBLE_EQ(Picker->Date(), -1);
  EXPECT_DOUBLE_EQ(Picker->Time(), 0.25);
  // The day is -1 and the time 0.25, and the two combine to -1 - 0.25 = -1.25. Plain addition
  // would give -0.75.
  EXPECT_DOUBLE_EQ(Picker->DateTime(), -1.25);
}

TEST_F(QevDateTimePickerTest, ColourGoesToBothPickers)
{
  Picker->SetColor(clYellow);
  EXPECT_EQ(Picker->Color(), clYellow);
  EXPECT_EQ(Picker->DatePicker()->Color(), clYellow);
  EXPECT_EQ(Picker->TimePicker()->Color(), clYellow);
}

TEST_F(QevDateTimePickerTest, ATypedChangeReachesOnChangeWithTheInnerPicker)
{
  Picker->SetKind(tdtkDateTime);
  Picker->SetDateTime(EncodeDate(2003, 2, 28) + EncodeTime(18, 0, 0, 0));
  std::vector<TObject*> senders;
  // The handler receives the inner picker that was edited, not the control it is attached to, so a
  // handler must not cast the sender to TqevDateTimePicker.
  Picker->OnChange = [&](TObject* sender) { senders.push_back(sender); };

  Picker->TimePicker()->SetFocus();
  test::SendKey(Qt::Key_Up);  // the hours are the first section
  ASSERT_EQ(senders, (std::vector<TObject*>{Picker->TimePicker()}));
  // One step up in the hours turns 18 into 19 and leaves the day alone.
  EXPECT_DOUBLE_EQ(Picker->DateTime(), EncodeDate(2003, 2, 28) + EncodeTime(19, 0, 0, 0));

  Picker->DatePicker()->SetFocus();
  test::SendKey(Qt::Key_Down);
  ASSERT_EQ(senders.size(), 2u);
  EXPECT_EQ(senders[1], Picker->DatePicker());
  // Which part of the date the key changes is left open; what counts is that the day moves while
  // the time stays at 19:00.
  EXPECT_NE(Picker->Date(), EncodeDate(2003, 2, 28));
  EXPECT_DOUBLE_EQ(Picker->Time(), EncodeTime(19, 0, 0, 0));

  // 1000.5 differs from the current value in both day and time, so the silence is not due to an
  // unchanged value.
  Picker->SetDateTime(1000.5);  // the program's change fires nothing
  EXPECT_EQ(senders.size(), 2u);
}

}  // namespace
}  // namespace ampwise
