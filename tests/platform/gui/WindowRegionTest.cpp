/*
 * Checks that a region set on a form becomes its widget's mask and that an empty region removes
 * it.
 */
#include "platform/gui/WindowRegion.h"

#include <gtest/gtest.h>

#include <QRegion>
#include <QWidget>
#include <memory>

#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

TEST(WindowRegion, CutsTheWindowToTheUnitedRectanglesUntilAnEmptyRegionGivesItBack)
{
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 300, 200);
  form->Show();

  TRegion region(Rect(0, 50, 100, 80));
  region.Unite(Rect(0, 0, 0, 40)).Unite(Rect(60, 0, 160, 60));
  EXPECT_EQ(region.Rects().size(), 2U) << "an empty rectangle adds nothing";
  SetWindowRegion(*form, region, true);
  // Rect takes edges while QRegion takes width and height, so Rect(60, 0, 160, 60) matches 100 x
  // 60 at (60, 0).
  const QRegion cut = QRegion(0, 50, 100, 30) + QRegion(60, 0, 100, 60);
  EXPECT_EQ(form->Widget()->mask(), cut);

  // The cut holds while the window is hidden and shown again.
  form->Hide();
  form->Show();
  EXPECT_EQ(form->Widget()->mask(), cut);

  SetWindowRegion(*form, TRegion(), false);
  EXPECT_TRUE(form->Widget()->mask().isEmpty());
}

}  // namespace
}  // namespace ampwise
