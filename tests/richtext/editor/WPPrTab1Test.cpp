// The table picker: choosing a size on its grid, its growth and placement, and the table it has the
// editor insert.
#include "richtext/editor/WPPrTab1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>

#include "RichHarness.h"
#include "platform/gui/Application.h"
#include "platform/gui/Screen.h"

namespace ampwise::test {
namespace {

// Collects the text of one paragraph by walking its chain of lines. Each line contributes exactly
// Length characters, so nothing relies on a terminator in Chars, and no separator is put between
// lines. A paragraph without lines gives an empty string.
std::string ParText(TParagraph* par)
{
  std::string s;
  for (TLine* line = par->FirstLine; line; line = line->Next)
    s.append(line->Chars, line->Length);
  return s;
}

// Shows one real picker per test and sends mouse events to the widget of its grid. Positions are
// written as multiples of H, the cell size read from the picker once it is shown, so the tests
// hold for whatever pixel size a cell has.
class TablePicker : public ::testing::Test {
protected:
  void SetUp() override
  {
    Picker = CreateComponent<TWPTableSelect>(nullptr);
    Picker->Show();
    Application->ProcessMessages();
    H = Picker->CellSize();
  }
  void TearDown() override { Picker->Free(); }

  QWidget* Grid() const { return Picker->PaintBox1->Widget(); }
  // Pending messages are processed after the click, so the grid has had its turn to paint before a
  // test reads the status text or Columns. That matters because painting raises a choice of 0 x 0
  // to 1 x 1.
  void Click(int x, int y)
  {
    QTest::mouseClick(Grid(), Qt::LeftButton, {}, QPoint(x, y));
    Application->ProcessMessages();
  }
  // The first click of a double click, then its second press.
  void DoubleClick(int x, int y)
  {
    QTest::mouseClick(Grid(), Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseDClick(Grid(), Qt::LeftButton, {}, QPoint(x, y));
  }
  std::string StatusText() const { return Picker->Status->Caption(); }

  TWPTableSelect* Picker = nullptr;
  int H = 0;
};

TEST_F(TablePicker, IsLaidOutAsItsResource)
{
  EXPECT_EQ(Picker->Caption(), "New table");
  EXPECT_EQ(Picker->BorderStyle(), bsNone);
  EXPECT_EQ(Picker->ClientWidth(), 149);
  EXPECT_EQ(Picker->ClientHeight(), 119);
  EXPECT_EQ(Picker->Panel1->Width(), 30);
  EXPECT_EQ(Picker->Status->Height(), 21);
  // The grid gets what the 30 pixel panel and the 21 pixel status line leave of the client area:
  // 119 x 98.
  EXPECT_EQ(Picker->PaintBox1->Width(), 149 - 30);
  EXPECT_EQ(Picker->PaintBox1->Height(), 119 - 21);
  for (TSpeedButton* b : {Picker->ShowBord, Picker->SpeedButton2, Picker->OKButton})
    EXPECT_TRUE(b->Flat()) << b->Name();
  EXPECT_TRUE(Picker->ShowBord->Down());
  EXPECT_GT(H, 1);
}

TEST_F(TablePicker, ClicksChooseRoundedCellCounts)
{
  Click(1, 1);
  EXPECT_EQ(StatusText(), "1 X1") << "within half a cell of the corner: 0 x 0, raised by painting";
  EXPECT_EQ(Picker->Columns, 1);
  Click(3 * H, 2 * H);
  EXPECT_EQ(StatusText(), "3 X2");
  // One pixel short of two and a half cells across, and at least two and a half cells down, so the
  // two sides round differently. With a cell of 14 pixels the point is (34, 35): 34 gives 2
  // columns, 35 gives 3 rows.
  Click(3 * H - H / 2 - 1, 3 * H - H / 2);
  EXPECT_EQ(StatusText(), "2 X3");
  EXPECT_FALSE(Picker->MouseButtonDown);
}

TEST_F(TablePicker, DraggingPastTheEdgeGrowsTheFormByACellAndTwoPixels)
{
  const int width = Picker->Width();
  const int height = Picker->Height();
  // Kept from before the drag, because the grid widens with the form and the later positions and
  // sums must refer to the old edge.
  const int edge = Picker->PaintBox1->Width();
  QTest::mousePress(Grid(), Qt::LeftButton, {}, QPoint(1, 1));
  QTest::mouseMove(Grid(), QPoint(edge + H, 2));
  Application->ProcessMessages();
  EXPECT_EQ(Picker->Width(), width + H + 2);
  EXPECT_EQ(Picker->Height(), height);
  EXPECT_EQ(Picker->PaintBox1->Width(), edge + H + 2) << "the grid grows with the form";
  // A move that does not change the choice grows nothing.
  QTest::mouseMove(Grid(), QPoint(edge + H + 1, 2));
  EXPECT_EQ(Picker->Width(), width + H + 2);
  // The button has to be up before the next move, which goes a cell below the grid and would
  // otherwise be a drag.
  QTest::mouseRelease(Grid(), Qt::LeftButton, {}, QPoint(edge + H + 1, 2));
  // Moves without the button choose nothing.
  QTest::mouseMove(Grid(), QPoint(1, Picker->PaintBox1->Height() + H));
  EXPECT_EQ(Picker->Height(), height);
}

TEST_F(TablePicker, KeysAndButtonsEndTheChoice)
{
  struct Case {
    const char* what;
    std::function<void()> act;
    TModalResult expected;
  };
  const Case cases[] = {
      {"Enter", [&] { QTest::keyClick(Picker->Widget()->windowHandle(), Qt::Key_Return); }, mrOk},
      {"Escape", [&] { QTest::keyClick(Picker->Widget()->windowHandle(), Qt::Key_Escape); }, mrCancel},
      {"OK button", [&] { QTest::mouseClick(Picker->OKButton->Widget(), Qt::LeftButton, {}, QPoint(4, 4)); }, mrOk},
      {"cancel button", [&] { QTest::mouseClick(Picker->SpeedButton2->Widget(), Qt::LeftButton, {}, QPoint(4, 4)); },
       mrCancel},
      {"double click on a cell", [&] { DoubleClick(2 * H, H); }, mrOk},
      {"double click at the corner", [&] { DoubleClick(1, 1); }, mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one picker, so the choice and the result are cleared each time; otherwise
    // the mrOk left by one case could satisfy a later one. Starting from 0 x 0 also shows that
    // Enter and the OK button accept an empty choice, while a double click needs a cell: (2 * H,
    // H) chooses 2 x 1, the corner nothing.
    Picker->Columns = 0;
    Picker->Rows = 0;
    Picker->SetModalResult(mrNone);
    c.act();
    EXPECT_EQ(Picker->ModalResult(), c.expected);
  }
}

TEST(TablePickerPosition, EndsAtTheScreenEdges)
{
  struct Case {
    TPoint at;
    TPoint expected;
  };
  const Case cases[] = {
      {{100, 200}, {100, 200}},    // fits
      {{1250, 200}, {1131, 200}},  // right edge: 1280 - 149
      {{100, 1000}, {100, 905}},   // bottom edge: 1024 - 119
      {{1279, 1023}, {1131, 905}},
      {{-40, -5}, {0, 0}},         // left and top edges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.X) + "," + std::to_string(c.at.Y));
    EXPECT_EQ(WPTableSelectPosition(c.at, 149, 119, 1280, 1024), c.expected);
  }
  // A screen smaller than the picker keeps its top left corner on the screen.
  EXPECT_EQ(WPTableSelectPosition({50, 50}, 149, 119, 100, 100), (TPoint{0, 0}));
}

// Runs WPCreateTableForm against a screen of 1280 x 1024 with the mouse pointer at (600, 700), and
// answers the modal picker from a script instead of waiting for a user.
class CreateTableForm : public ::testing::Test {
protected:
  CreateTableForm() : Screen(1280, 1024, {600, 700}) {}

  // Shows the picker through the scripted modal service, where `choose` acts on it as a user.
  void Run(TControl* anchor, const std::function<TModalResult(TWPTableSelect&)>& choose)
  {
    Forms.Answer([&](TCustomForm& form) {
      auto& picker = dynamic_cast<TWPTableSelect&>(form);
      // The position is copied while the picker is open, so that a test can check it after Run has
      // returned.
      Shown = {picker.Left(), picker.Top()};
      EXPECT_EQ(picker.Owner(), &H.Form());
      return choose(picker);
    });
    WPCreateTableForm(&H.Form(), anchor, &H.Rich());
    H.pump();
  }

  TFixedScreen Screen;
  RichHarness H;
  TScriptedModalForms Forms;
  TPoint Shown;
};

TEST_F(CreateTableForm, InsertsTheChosenTableWithBordersAndTheCursorInItsFirstCell)
{
  TWPRichText& rich = H.Rich();
  rich.SetAsString("Intro");
  rich.SetCPPosition(5);
  Run(nullptr, [](TWPTableSelect& picker) {
    // The press alone makes the choice of 3 x 2; the release at (0, 0) must not change it, as the
    // column and row counts below confirm.
    picker.PaintBox1MouseDown(nullptr, mbLeft, {}, 3 * picker.CellSize(), 2 * picker.CellSize());
    picker.PaintBox1MouseUp(nullptr, mbLeft, {}, 0, 0);
    return mrOk;
  });
  EXPECT_EQ(Shown, (TPoint{600, 700})) << "at the mouse pointer without an anchor";
  TParagraph* first = rich.FirstPar();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ParText(first), "Intro");
  TParagraph* cell = first->Next;
  ASSERT_TRUE(cell && WPIsCell(cell));
  EXPECT_EQ(rich.GetActivePar(), cell) << "the cursor in the first cell";
  EXPECT_EQ(rich.TableColCount(), 3);
  EXPECT_EQ(rich.TableRowCount(), 2);
  EXPECT_TRUE(cell->Border.Lines.Contains(BlEnabled));
  TParagraph* after = cell;
  while (after && WPIsCell(after))
    after = after->Next;
  ASSERT_NE(after, nullptr) << "a paragraph follows the table";
  int cells = 0, pars = 0;
  // Cells and ordinary paragraphs are linked in the same chain, so one walk counts both. Six cells
  // are 3 x 2, which leaves no room for a second table.
  for (TParagraph* p = rich.FirstPar(); p; p = p->Next)
    WPIsCell(p) ? ++cells : ++pars;
  EXPECT_EQ(cells, 6) << "one table";
  EXPECT_EQ(pars, 2) << "the text before and a paragraph after it";
}

TEST_F(CreateTableForm, BelowAnAnchorWithoutBordersAndAtLeastOneCell)
{
  TWPRichText& rich = H.Rich();
  // A button near the screen's right edge: the picker ends at that edge, below the button.
  TForm bar(nullptr);
  bar.SetBounds(1100, 50, 180, 40);
  auto* button = new TSpeedButton(&bar);
  button->SetParent(&bar);
  button->SetBounds(150, 5, 23, 22);
  bar.Show();
  Application->ProcessMessages();
  // The button's left edge is 150 and its bottom 5 + 22 = 27 within the bar. On the screen that is
  // near x = 1250, where 149 more pixels would pass 1280, so only the x position is moved.
  const TPoint lowerLeft = bar.ClientToScreen({150, 27});
  Run(button, [](TWPTableSelect& picker) {
    picker.ShowBord->Click();  // borders off
    char enter = 13;
    picker.FormKeyPress(nullptr, enter);  // before any painting: 0 x 0 chosen
    return picker.ModalResult();
  });
  EXPECT_EQ(Shown, (TPoint{1280 - 149, lowerLeft.Y}));
  TParagraph* cell = rich.GetActivePar();
  ASSERT_TRUE(cell && WPIsCell(cell));
  EXPECT_EQ(rich.TableColCount(), 1);
  EXPECT_EQ(rich.TableRowCount(), 1);
  EXPECT_FALSE(cell->Border.Lines.Contains(BlEnabled));
}

TEST_F(CreateTableForm, CancelOrNoEditorInsertsNothing)
{
  TWPRichText& rich = H.Rich();
  rich.SetAsString("Keep");
  Run(nullptr, [](TWPTableSelect& picker) {
    char escape = 27;
    picker.FormKeyPress(nullptr, escape);
    return picker.ModalResult();
  });
  EXPECT_EQ(H.text(), "Keep");
  // Called directly, since Run always passes an editor. The count of shown forms stays at the one
  // from the cancelled run above.
  WPCreateTableForm(&H.Form(), nullptr, nullptr);
  EXPECT_EQ(Forms.Shown().size(), 1u) << "no picker without an editor";
  EXPECT_EQ(H.text(), "Keep");
}

// The picker shown by the desktop's modal service: the editor has the keyboard again afterwards.
TEST(CreateTableFormShown, TheEditorTypesIntoTheNewTableAfterThePickerCloses)
{
  RichHarness h;
  IModalFormService* previous = SetModalFormService(&QtModalFormService());
  // Queued before the call below, which does not return until the picker closes; the timer then
  // fires inside the modal loop. Return is pressed without choosing a size, which still gives a
  // table with a first cell to type into.
  QTimer::singleShot(50, [] {
    if (QWidget* picker = QApplication::activeModalWidget())
      QTest::keyClick(picker, Qt::Key_Return);
  });
  WPCreateTableForm(&h.Form(), nullptr, &h.Rich());
  SetModalFormService(previous);
  h.pump();
  EXPECT_EQ(h.Form().ActiveControl(), &h.Rich());
  h.type("a");
  TParagraph* cell = h.Rich().GetActivePar();
  ASSERT_TRUE(cell && WPIsCell(cell));
  EXPECT_EQ(ParText(cell), "a");
}

}  // namespace
}  // namespace ampwise::test
