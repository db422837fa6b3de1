// The totals frame on an offscreen form: amounts and panels, recalculation by the percentage fields,
// NewSheet, the insert and delete variants, focus order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "app/SumoraExtendedFrameUnit.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/Locale.h"
#include "platform/graphics/Canvas.h"
#include "platform/gui/Application.h"
#include "support/KeyInput.h"

namespace ampwise {
namespace {

using test::SendKey;
using test::TypeKeys;

// Counts the calculations that run, by whatever path.
class TCountingFrame : public TSumoraExtendedFrame {
public:
  using TSumoraExtendedFrame::TSumoraExtendedFrame;
  // The count goes up before the inherited calculation runs, so a calculation that throws is
  // counted too. The lone minus test relies on this: its failing calculation still has to show as
  // 1.
  void KalkulierenActionExecute(TObject* sender) override
  {
    ++Calculations;
    TSumoraExtendedFrame::KalkulierenActionExecute(sender);
  }
  int Calculations = 0;
};

// A shown form holding the frame, its grid focused.
class SumoraExtendedFrameTest : public ::testing::Test {
protected:
  // The order matters. The form is shown and made the active window before the grid takes the
  // focus, because Qt gives keyboard focus only to a widget in the active window, and the tests
  // check Focused() and send keys without naming a target.
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 820, 440);
    // The form is passed as owner and then set as parent, so the frame lives and dies with the
    // form and the fixture never deletes it.
    Frame = new TCountingFrame(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetBounds(0, 0, 800, 420);
    Form->Show();
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
    Frame->StringGrid->SetFocus();
  }

  // Resetting the form also ends the frame, so Frame must not be used after this. The message loop
  // then runs once more, so that events still waiting are handled before the next test builds its
  // own form.
  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
  }

  // Column 1 takes the line's text, such as "1000" or "5/0", and column 2 its mark. The result
  // appears in column 3 once a calculation has run. Rows count from 1, and setting cells this way
  // starts no calculation.
  void SetLine(int row, const char* line, const char* mark)
  {
    Frame->SetCells(1, row, line);
    Frame->SetCells(2, row, mark);
  }

  // Total, discounted price, VAT and grand total as shown.
  std::array<AnsiString, 4> Panels() const
  {
    // The last three captions end in a blank after a calculation while the total has none, so
    // expected values must be written as "1.000,00" but "900,00 ".
    return {Frame->SummePanel->Caption(), Frame->RabattPreisPanel->Caption(), Frame->MwStPanel->Caption(),
            Frame->GesamtPanel->Caption()};
  }

  std::unique_ptr<TForm> Form;
  // Not owned here; valid from SetUp until Form is reset.
  TCountingFrame* Frame = nullptr;
};

TEST_F(SumoraExtendedFrameTest, AmountsAndPanelsFollowTheFieldsAndTheLocale)
{
  struct Case {
    const char* Locale;
    const char* Discount;
    const char* VAT;
    // Each step works on the rounded result of the one before. With 12,345 on 1000 the percentage
    // becomes 12.35, the amount 123.5 and the price 876.5; 19 % of that price is 166.535, shown as
    // 166.54, and the grand total is 1043.04. VAT is taken on the discounted price, not on the
    // total.
    double Amounts[6];  // percent, amount, price, VAT percent, VAT, grand total
    std::array<AnsiString, 4> Panels;
  };
  // The locale decides how a field is read: "12,345" in de_DE has a decimal comma and means a
  // little over twelve, while " 1,000 " in en_US is one thousand with its blanks ignored. An empty
  // or blank field counts as 0. Percentages above 100 or below 0 are accepted: 1000 % off gives a
  // price of -9000, and -5 % VAT on it gives +450.
  const Case cases[] = {
      {"de_DE", "10", "19", {10, 100, 900, 19, 171, 1071}, {"1.000,00", "900,00 ", "171,00 ", "1.071,00 "}},
      {"en_US", "10", "19", {10, 100, 900, 19, 171, 1071}, {"1,000.00", "900.00 ", "171.00 ", "1,071.00 "}},
      {"de_DE", "12,345", "19", {12.35, 123.5, 876.5, 19, 166.54, 1043.04},
       {"1.000,00", "876,50 ", "166,54 ", "1.043,04 "}},
      {"de_DE", "", "   ", {0, 0, 1000, 0, 0, 1000}, {"1.000,00", "1.000,00 ", "0,00 ", "1.000,00 "}},
      {"en_US", " 1,000 ", "-5", {1000, 10000, -9000, -5, 450, -8550},
       {"1,000.00", "-9,000.00 ", "450.00 ", "-8,550.00 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Locale) + " " + c.Discount + " / " + c.VAT);
    TLocaleGuard locale(c.Locale);
    Frame->ClearGrid();
    SetLine(1, "1000", "=");
    Frame->SetPercentTexts(c.Discount, c.VAT);
    // Reset only after the texts are set, so that the count covers the key press alone.
    Frame->Calculations = 0;
    SendKey(Qt::Key_F5);
    EXPECT_EQ(Frame->Calculations, 1);
    // The getters are compared as well as the captions, which shows that the amounts themselves
    // are rounded and not just their display.
    const double got[6] = {Frame->DiscountPercent(), Frame->DiscountAmount(), Frame->DiscountPrice(),
                           Frame->VATPercent(),      Frame->VAT(),            Frame->GrandTotal()};
    for (int i = 0; i < 6; ++i)
      EXPECT_DOUBLE_EQ(got[i], c.Amounts[i]) << i;
    EXPECT_EQ(Panels(), c.Panels);
  }
}

TEST_F(SumoraExtendedFrameTest, FailedCalculationLeavesNoAmountOfAnEarlierOne)
{
  struct Case {
    const char* Line;
    const char* VAT;
    const char* Error;
    std::array<AnsiString, 4> Panels;
  };
  TLocaleGuard locale("de_DE");
  // A field that is not a number fails after the total is shown: the three panels after it are
  // blank. A line that fails blanks all four.
  const Case cases[] = {
      {"1000", "abc", "EConvertError", {"1.000,00", "", "", ""}},
      {"1000", "-", "EConvertError", {"1.000,00", "", "", ""}},
      {"1000", "1e300", "EOverflow", {"1.000,00", "", "", ""}},
      {"1000", "19,00 \t", "EConvertError", {"1.000,00", "", "", ""}},  // a tab is no blank
      {"5/0", "19", "EZeroDivide", {"", "", "", ""}},
      {"0/0", "19", "EInvalidOp", {"", "", "", ""}},
      {"100+%", "19", "EConvertError", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Line) + " / " + c.VAT);
    Frame->ClearGrid();
    SetLine(1, "2000", "=");
    Frame->SetPercentTexts("10", "19");
    // A successful calculation fills all four panels first: 2000 less 10 % is 1800, plus 342 VAT
    // is 2142. A stale caption left by the failing run would then differ from the expected one, as
    // 2.000,00 does from 1.000,00.
    Frame->KalkulierenAction->Execute();
    ASSERT_EQ(Panels(), (std::array<AnsiString, 4>{"2.000,00", "1.800,00 ", "342,00 ", "2.142,00 "}));
    SetLine(1, c.Line, "=");
    Frame->SetPercentTexts("10", c.VAT);
    // Stays "none" if nothing is thrown, which matches no case. An exception of a type not caught
    // below leaves the test body, and the test fails.
    std::string error = "none";
    try {
      Frame->KalkulierenAction->Execute();
    } catch (const EConvertError&) {
      error = "EConvertError";
    } catch (const EOverflow&) {
      error = "EOverflow";
    } catch (const EZeroDivide&) {
      error = "EZeroDivide";
    } catch (const EInvalidOp&) {
      error = "EInvalidOp";
    }
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(Panels(), c.Panels);
  }
}

TEST_F(SumoraExtendedFrameTest, FieldsRecalculateOnChangeAndOnLeavingChanged)
{
  TLocaleGuard locale("de_DE");
  SetLine(1, "1000", "=");
  Frame->Modified = false;
  Frame->RabattEdit->SetFocus();
  Frame->Calculations = 0;
  TypeKeys("5");
  EXPECT_EQ(Frame->Calculations, 1);
  EXPECT_EQ(Frame->RabattPreisPanel->Caption(), "950,00 ");
  Frame->MwStEdit->SetFocus();
  // Leaving the discount field after its text changed calculates a second time, in addition to the
  // calculation on the key press.
  EXPECT_EQ(Frame->Calculations, 2);

  Frame->RabattEdit->SetFocus();
  Frame->MwStEdit->SetFocus();
  // Both fields were entered and left without a change, so the count stays at 2.
  EXPECT_EQ(Frame->Calculations, 2);
  EXPECT_FALSE(Frame->Modified);  // percentages do not modify the sheet

  // A field changed and changed back recalculates on each change, not on leaving.
  TypeKeys("1");
  // The event carries character 8 as its text as well as the key code, as a real Backspace does.
  SendKey(Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
  EXPECT_EQ(Frame->MwStEdit->Text(), "");
  EXPECT_EQ(Frame->Calculations, 4);
  Frame->RabattEdit->SetFocus();
  EXPECT_EQ(Frame->Calculations, 4);

  // Held back while a load sets the texts.
  Frame->SetPercentTexts("10", "19");
  // Both texts differ from what the fields held before, "5" and empty, yet no calculation runs.
  // The flag checked next must be down again, or later typing would no longer recalculate.
  EXPECT_EQ(Frame->Calculations, 4);
  EXPECT_FALSE(Frame->HoldChangeHandlers);
}

TEST_F(SumoraExtendedFrameTest, LoneMinusIsReportedOncePerChangeAndKeepsTheFocus)
{
  TLocaleGuard locale("de_DE");
  Frame->KalkulierenAction->Execute();
  SetLine(1, "1000", "=");
  Frame->RabattEdit->SetFocus();
  Frame->Calculations = 0;
  // Must exist before the keys are typed. An error raised while a key is handled ends up in a
  // message box, whereas calling Execute directly, as in the failure test, lets the exception
  // through to the caller.
  TScriptedMessageBox messages;
  TypeKeys("-");
  EXPECT_EQ(Frame->RabattEdit->Text(), "-");
  EXPECT_EQ(Frame->Calculations, 1);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].Text.find("'-'"), AnsiString::npos) << messages.Shown()[0].Text;
  EXPECT_EQ(Panels(), (std::array<AnsiString, 4>{"1.000,00", "", "", ""}));
  EXPECT_TRUE(Frame->RabattEdit->Focused());

  // The field now reads "-2". A negative discount is a surcharge: 1000 plus 20 is 1020, with the
  // empty VAT field adding nothing.
  TypeKeys("2");
  EXPECT_EQ(Frame->Calculations, 2);
  EXPECT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(Frame->GesamtPanel->Caption(), "1.020,00 ");
}

TEST_F(SumoraExtendedFrameTest, NewSheetEmptiesAndRecalculates)
{
  TLocaleGuard locale("de_DE");
  for (int col = 1; col <= 5; ++col)
    Frame->SetCells(col, 3, "x");
  Frame->SetPercentTexts("10", "19");
  Frame->Modified = true;
  Frame->Calculations = 0;
  Frame->NewSheet();
  EXPECT_EQ(Frame->Calculations, 3);  // each field's change, then the sheet's own
  for (int col = 1; col <= 5; ++col)
    EXPECT_EQ(Frame->Cells(col, 3), "") << col;
  EXPECT_EQ(Frame->RabattEdit->Text(), "0,00");
  EXPECT_EQ(Frame->MwStEdit->Text(), "0,00");
  EXPECT_EQ(Panels(), (std::array<AnsiString, 4>{"0,00", "0,00 ", "0,00 ", "0,00 "}));
  EXPECT_TRUE(Frame->ResultsShown);
  EXPECT_FALSE(Frame->Modified);

  Frame->Calculations = 0;
  Frame->NewSheet();
  // The fields already read "0,00", so setting them again changes nothing and only the sheet's own
  // calculation runs.
  EXPECT_EQ(Frame->Calculations, 1);
}

TEST_F(SumoraExtendedFrameTest, InsertAndDeleteVariantsBlankThePanels)
{
  TLocaleGuard locale("de_DE");
  SetLine(1, "1000", "=");
  Frame->KalkulierenAction->Execute();
  Frame->Modified = false;
  Frame->StringGrid->SetRow(1);
  // The new line goes in at the current row 1 and pushes "1000" down to row 2. The moved line's
  // result in column 3 is blanked along with the panels, since the totals no longer belong to the
  // sheet shown.
  Frame->InsertLineClearTotals();
  EXPECT_EQ(Frame->Cells(1, 2), "1000");
  EXPECT_EQ(Frame->Cells(3, 2), "");
  EXPECT_EQ(Panels(), (std::array<AnsiString, 4>{"", "", "", ""}));
  EXPECT_FALSE(Frame->ResultsShown);
  EXPECT_TRUE(Frame->Modified);

  Frame->KalkulierenAction->Execute();
  Frame->Modified = false;
  // The current row is still the empty line just inserted, so deleting it brings "1000" back to
  // row 1.
  Frame->DeleteLineClearTotals();
  EXPECT_EQ(Frame->Cells(1, 1), "1000");
  EXPECT_EQ(Panels(), (std::array<AnsiString, 4>{"", "", "", ""}));
  EXPECT_FALSE(Frame->ResultsShown);
  EXPECT_TRUE(Frame->Modified);

  // A full sheet refuses the insert and blanks nothing.
  Frame->KalkulierenAction->Execute();
  Frame->Modified = false;
  // Text in the last row leaves no room to push lines down. Setting cells does not set Modified,
  // so the check after the refused insert still tells whether the insert touched it. The panels
  // keep the totals calculated before this line was added.
  SetLine(TSumoraSheet::LastRow, "1", "");
  EXPECT_THROW(Frame->InsertLineClearTotals(), Exception);
  EXPECT_EQ(Panels(), (std::array<AnsiString, 4>{"1.000,00", "1.000,00 ", "0,00 ", "1.000,00 "}));
  EXPECT_TRUE(Frame->ResultsShown);
  EXPECT_FALSE(Frame->Modified);
  EXPECT_EQ(Frame->Cells(1, TSumoraSheet::LastRow), "1");
}

TEST_F(SumoraExtendedFrameTest, LargeAmountsAreShownWhole)
{
  TLocaleGuard locale("en_US");
  // Measures the text in the given font, so a caption counts as whole only if its real width fits
  // in the room, in pixels.
  auto fits = [](const TFont& font, const AnsiString& text, int room) {
    TMeasureCanvas canvas;
    canvas.Font().Assign(&font);
    return canvas.TextWidth(text) <= room;
  };
  // Taken before the first large calculation, as the reference for both the shrunken font and its
  // return to normal size.
  const int panelFont = Frame->SummePanel->Font()->Size();
  SetLine(1, "999999999999", "=");
  SetLine(2, "999999999999", "=");
  Frame->SetPercentTexts("", "19");
  // Two lines of 999,999,999,999 add up to 1,999,999,999,998. With no discount, 19 % VAT is
  // 379,999,999,999.62, which gives the grand total below.
  Frame->KalkulierenAction->Execute();
  EXPECT_EQ(Frame->Cells(3, 1), "999,999,999,999.00");
  EXPECT_EQ(Frame->SummePanel->Caption(), "1,999,999,999,998.00");
  EXPECT_EQ(Frame->GesamtPanel->Caption(), "2,379,999,999,997.62 ");
  // The result column widens (column 1 gives the room), each panel takes a smaller font.
  const int column = Frame->StringGrid->ColWidths(3);
  EXPECT_GT(column, 120);
  EXPECT_TRUE(fits(*Frame->StringGrid->Font(), Frame->Cells(3, 1), column - 4));
  // Columns 1 and 3 share what the fixed 124 pixels leave, so every pixel column 3 gains is taken
  // from column 1. At the usual width of 120 that makes the 244 used in the layout test.
  EXPECT_EQ(Frame->StringGrid->ColWidths(1), Frame->StringGrid->Width() - 124 - column);
  for (TPanel* panel : {Frame->SummePanel, Frame->RabattPreisPanel, Frame->MwStPanel, Frame->GesamtPanel}) {
    SCOPED_TRACE(panel->Name());
    EXPECT_TRUE(fits(*panel->Font(), panel->Caption(), panel->Width() - 2 * panel->BevelWidth() - 2));
  }
  EXPECT_LT(Frame->SummePanel->Font()->Size(), panelFont);

  // Back to small amounts: the design's widths and fonts.
  Frame->ClearGrid();
  SetLine(1, "12", "=");
  Frame->KalkulierenAction->Execute();
  EXPECT_EQ(Frame->StringGrid->ColWidths(3), 120);
  EXPECT_EQ(Frame->SummePanel->Font()->Size(), panelFont);
}

TEST_F(SumoraExtendedFrameTest, PanelsStartInTheLocalesNumberFormat)
{
  for (const auto& [name, zero] : {std::pair{"en_US", "0.00"}, std::pair{"de_DE", "0,00"}}) {
    SCOPED_TRACE(name);
    // The locale must be in place before the frame is built, because the starting captions are
    // formatted then. They carry no trailing blank, unlike the captions after a calculation.
    TLocaleGuard locale(name);
    TSumoraExtendedFrame frame(Form.get());
    for (const TPanel* panel : {frame.SummePanel, frame.RabattPreisPanel, frame.MwStPanel, frame.GesamtPanel})
      EXPECT_EQ(panel->Caption(), zero) << panel->Name();
  }
}

TEST_F(SumoraExtendedFrameTest, TotalsPanelLayoutAndTabOrder)
{
  EXPECT_EQ(Frame->GroupBox1->Caption(), "Total");
  EXPECT_TRUE(Frame->GroupBox1->Font()->Style() & fsBold);
  struct Item {
    const TControl* Control;
    const char* Text;
  };
  // Listed in reading order, because the loop compares each control's position with the one before
  // it. The order of the entries is therefore part of the test.
  const Item items[] = {
      {Frame->SummePanel, "0.00"}, {Frame->Label1, "Discount:"}, {Frame->Label7, "-"},
      {Frame->RabattEdit, ""},     {Frame->Label2, "%"},         {Frame->RabattPreisPanel, "0.00"},
      {Frame->Label3, "plus:"},    {Frame->Label8, "+"},         {Frame->MwStEdit, ""},
      {Frame->Label4, "%"},        {Frame->MwStPanel, "0.00"},   {Frame->Shape1, ""},
      {Frame->Label5, "Total"},    {Frame->GesamtPanel, "0.00"}, {Frame->Shape2, ""},
      {Frame->Shape3, ""},         {Frame->Label6, "(Ctrl + Tab to switch)"},
  };
  for (size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(i);
    const TControl* control = items[i].Control;
    EXPECT_EQ(control->Parent(), Frame->GroupBox1);
    EXPECT_EQ(control->Text(), items[i].Text);
    if (i > 0) {
      // Top to bottom, and left to right within a row.
      const TControl* before = items[i - 1].Control;
      // A control starts a new row if its top lies below the middle of the previous one. Otherwise
      // it must reach below the previous top and start no further left, so small height
      // differences within a row are allowed.
      EXPECT_TRUE(control->Top() > before->Top() + before->Height() / 2 ||
                  (control->Top() + control->Height() > before->Top() && control->Left() >= before->Left()));
    }
  }
  EXPECT_TRUE(Frame->Label5->Font()->Style() & fsBold);
  EXPECT_TRUE(Frame->GesamtPanel->Font()->Style() & fsBold);
  // The fields refuse keys that make no number.
  EXPECT_EQ(Frame->RabattEdit->DataType(), qevPercent);
  EXPECT_EQ(Frame->MwStEdit->DataType(), qevPercent);
  EXPECT_FALSE(Frame->RabattEdit->Mandatory());

  // The grid keeps all four anchors, the totals panel stays at the right edge.
  Frame->SetBounds(0, 0, 900, 430);
  EXPECT_EQ(Frame->GroupBox1->Left() + Frame->GroupBox1->Width(), 900);
  EXPECT_EQ(Frame->GroupBox1->Height(), 430);
  EXPECT_LT(Frame->StringGrid->Left() + Frame->StringGrid->Width(), Frame->GroupBox1->Left());
  // After the resize column 1 takes up the extra width: 244 is the fixed 124 plus the 120 of
  // column 3.
  EXPECT_EQ(Frame->StringGrid->ColWidths(1), Frame->StringGrid->Width() - 244);

  // Ctrl+Tab leaves the grid for the discount field; Tab and Enter go on to the VAT field and back
  // to the grid.
  SendKey(Qt::Key_Tab, Qt::ControlModifier);
  // Pending messages are handled after each key, before the focus is checked and the next key is
  // sent to whichever control now holds it.
  Application->ProcessMessages();
  EXPECT_TRUE(Frame->RabattEdit->Focused());
  SendKey(Qt::Key_Return);
  Application->ProcessMessages();
  EXPECT_TRUE(Frame->MwStEdit->Focused());
  SendKey(Qt::Key_Tab);
  Application->ProcessMessages();
  EXPECT_TRUE(Frame->StringGrid->Focused());
}

}  // namespace
}  // namespace ampwise
