/*
 * Checks a paint box on a shown form: it paints with its own font and reports the mouse in its own
 * coordinates. The handlers write to one log, first for a forced repaint and then for a simulated
 * press, move, release and double click.
 */
#include "platform/gui/PaintBox.h"

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

TEST(PaintBox, PaintsWithItsFontAndReportsTheMouse)
{
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 200);
  auto* box = new TPaintBox(&form);
  box->SetParent(&form);
  box->SetBounds(20, 30, 100, 80);
  box->Font()->SetName("Courier New");
  // Large enough that the text height above 15 expected below tells whether the canvas uses this
  // font outside OnPaint.
  box->Font()->SetHeight(-20);
  std::vector<std::string> log;
  box->OnPaint = [&](TObject* sender) {
    EXPECT_EQ(sender, box);
    EXPECT_EQ(box->Canvas()->Font().Name(), "Courier New");
    box->Canvas()->FillRect(Rect(0, 0, 10, 10));
    log.push_back("paint");
  };
  box->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  };
  box->OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  };
  box->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    log.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  box->OnDblClick = [&](TObject*) { log.push_back("dbl"); };
  form.Show();
  Application->ProcessMessages();
  // The log is read with no event processing in between, so Repaint has to paint at once or rely
  // on the paint from showing the form.
  box->Repaint();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "paint");
  // Measuring outside OnPaint uses the box's font as well.
  EXPECT_GT(box->Canvas()->TextHeight("A"), 15);

  log.clear();
  QTest::mousePress(box->Widget(), Qt::LeftButton, {}, QPoint(7, 8));
  QTest::mouseMove(box->Widget(), QPoint(9, 10));
  QTest::mouseRelease(box->Widget(), Qt::LeftButton, {}, QPoint(9, 10));
  // QTest sends presses and releases around the double click itself. They are filtered out below
  // by their position 1,2, together with paints that may come at any moment, so just "dbl" remains
  // of this step.
  QTest::mouseDClick(box->Widget(), Qt::LeftButton, {}, QPoint(1, 2));
  std::vector<std::string> expected = {"down 7,8", "move 9,10", "up 9,10", "dbl"};
  ASSERT_GE(log.size(), expected.size());
  log.erase(std::remove_if(log.begin(), log.end(),
                           [](const std::string& s) { return s == "paint" || s.rfind("down 1,2", 0) == 0 || s.rfind("up 1,2", 0) == 0; }),
            log.end());
  EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace ampwise
