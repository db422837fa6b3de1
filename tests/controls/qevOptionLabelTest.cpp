// TqevOptionLabel on an offscreen form: rows, single line and flag as painted, the key comparison,
// the key event, and the setters that repaint at once.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "controls/qevOptionLabel.h"
#include "platform/graphics/Canvas.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"

namespace ampwise {
namespace {

// QImage::pixel returns the alpha in the top byte, so both constants need the leading FF to match
// an opaque pixel.
constexpr QRgb Lit = 0xFFE0E0E0;
constexpr QRgb White = 0xFFFFFFFF;

class QevOptionLabelTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 200, 100);
    Label = new TqevOptionLabel(Form.get());
    Label->SetParent(Form.get());
    Label->SetBounds(10, 10, 60, 60);
    Form->Show();
    Application->ProcessMessages();
  }

  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
  }

  QImage Shot() const { return Label->Widget()->grab().toImage(); }

  // Whether the inside of the label (without its frame) shows any text.
  bool ShowsText(const QImage& image) const
  {
    // The outermost pixel on each side is the frame and is left out. The limit of C0 lies below
    // the lit background's E0, so a lit row without letters does not count as text.
    for (int x = 1; x < image.width() - 1; ++x)
      for (int y = 1; y < image.height() - 1; ++y)
        if (qRed(image.pixel(x, y)) < 0xC0)
          return true;
    return false;
  }

  void SetLines(const std::vector<const char*>& lines)
  {
    TStringList list;
    for (const char* line : lines)
      list.Add(line);
    // The list ends with this method, so the label has to take a copy of the lines.
    Label->SetItems(&list);
  }

  std::unique_ptr<TForm> Form;
  TqevOptionLabel* Label = nullptr;
};

// The key is turned into text and compared with the part behind the equals sign, so key 1 matches
// neither "01" nor " 1". Two options with the same value light up together, and a disabled label
// lights none.
TEST_F(QevOptionLabelTest, RowsLightTheOptionsWhoseValueIsTheKeyText)
{
  struct Case {
    std::vector<const char*> lines;
    int key;
    bool enabled;
    std::vector<QRgb> rows;  // background of each row, sampled at its right end
  };
  const Case cases[] = {
    {{"Open=0", "Paid=1", "Void=2"}, 1, true, {White, Lit, White}},
    {{"Open=0", "Paid=1", "Void=2"}, 5, true, {White, White, White}},
    {{"Open=0", "Paid=1", "Void=2"}, 1, false, {White, White, White}},
    {{"Open=0", "Paid=01", "Void= 1"}, 1, true, {White, White, White}},
    {{"Open=0", "Paid=1", "Void=1"}, 1, true, {White, Lit, Lit}},
    {{"Open=-3", "Paid=1"}, -3, true, {Lit, White}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lines[1]) + " key " + std::to_string(c.key) + (c.enabled ? "" : " disabled"));
    SetLines(c.lines);
    Label->SetItemKey(c.key);
    Label->SetEnabled(c.enabled);
    const QImage image = Shot();
    // The rows share the height evenly: three lines give 20 each, sampled at y = 10, 30 and 50.
    // Column 55 lies near the right edge, away from the left-aligned names.
    const int height = 60 / static_cast<int>(c.lines.size());
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(image.pixel(55, height * static_cast<int>(i) + height / 2), c.rows[i]) << "row " << i;
    EXPECT_TRUE(ShowsText(image));
  }
}

TEST_F(QevOptionLabelTest, SingleLineShowsTheSelectedNameOnlyWhileEnabled)
{
  SetLines({"Open=0", "Paid=1", "Void=2"});
  Label->SetSingleLine(true);
  Label->SetItemKey(1);
  QImage image = Shot();
  EXPECT_TRUE(ShowsText(image));
  // The selected name stands on plain white: the lit background belongs to the rows and the flag.
  EXPECT_EQ(image.pixel(55, 30), White);

  Label->SetItemKey(5);
  EXPECT_FALSE(ShowsText(Shot()));
  // The matching key is put back first, so the blank image that follows comes from disabling and
  // not from key 5.
  Label->SetItemKey(1);
  Label->SetEnabled(false);
  EXPECT_FALSE(ShowsText(Shot()));
}

// With a single option its value is not compared: key 7 lights "Paid=1" just as key 1 does. Unlike
// the single line, the flag keeps its text when it is off or disabled.
TEST_F(QevOptionLabelTest, OneOptionIsAFlagLitForAnyNonZeroKey)
{
  SetLines({"Paid=1"});
  struct Case {
    int key;
    bool enabled;
    QRgb back;
  };
  for (const Case& c : {Case{1, true, Lit}, Case{7, true, Lit}, Case{0, true, White}, Case{7, false, White}}) {
    SCOPED_TRACE(c.key);
    Label->SetItemKey(c.key);
    Label->SetEnabled(c.enabled);
    const QImage image = Shot();
    EXPECT_EQ(image.pixel(55, 30), c.back);
    EXPECT_TRUE(ShowsText(image));
  }
}

TEST_F(QevOptionLabelTest, OwnerSuppliesTheKeyAtEachPaintAndRead)
{
  SetLines({"Open=0", "Paid=1"});
  int supplied = 1;
  int calls = 0;
  Label->OnGetItemKey = [&](TObject* sender, int& key) {
    EXPECT_EQ(sender, Label);
    key = supplied;
    ++calls;
  };
  // SetItemKey was not called, so the lit row can only come from the handler. Two rows are 30 high
  // each, which puts the middle of the second at 45.
  EXPECT_EQ(Label->Widget()->grab().toImage().pixel(55, 45), Lit);
  // How often the platform paints is not fixed, so one call or more will do.
  EXPECT_GE(calls, 1);
  supplied = 0;
  // The handler is asked again, so the new 0 counts at once, with no setter called. The first row
  // lights up on the next paint.
  EXPECT_EQ(Label->GetItemKey(), 0);
  EXPECT_EQ(Shot().pixel(55, 15), Lit);

  // The setters paint at once: the handler runs before the setter returns.
  calls = 0;
  Label->SetAlignment(taRightJustify);
  // No messages are handled in between, so a repaint merely queued would leave the count at 0.
  EXPECT_EQ(calls, 1);
}

TEST_F(QevOptionLabelTest, AlignmentPlacesTheNames)
{
  TCanvas measure;
  measure.Font().Assign(Label->Font());
  const int width = measure.TextWidth("Paid");
  SetLines({"Open=0", "Paid=1"});
  Label->SetSingleLine(true);
  Label->SetItemKey(1);
  struct Case {
    TAlignment alignment;
    int x;
  };
  // A name 24 pixels wide would start at 2, at 60 - 24 = 36, or at (60 - 24) / 2 = 18. The check
  // allows 2 pixels either way, as a glyph's ink need not begin at its origin.
  for (const Case& c : {Case{taLeftJustify, 2}, Case{taRightJustify, 60 - width}, Case{taCenter, (60 - width) / 2}}) {
    SCOPED_TRACE(c.alignment);
    Label->SetAlignment(c.alignment);
    const QImage image = Shot();
    int left = -1;
    // The inner break leaves just the column, so the condition on left is what ends the outer loop
    // at the first hit.
    for (int x = 1; x < image.width() - 1 && left < 0; ++x)
      for (int y = 1; y < image.height() - 1; ++y)
        if (qRed(image.pixel(x, y)) < 0xC0) {
          left = x;
          break;
        }
    EXPECT_NEAR(left, c.x, 2);
  }
}

TEST(QevOptionLabelClass, DesignTimeDefaultsAndTheItemsCopy)
{
  TComponent designer(nullptr);
  designer.SetDesigning(true);
  auto* designed = new TqevOptionLabel(&designer);
  EXPECT_EQ(designed->Alignment(), taCenter);
  EXPECT_EQ(designed->Width(), 50);
  EXPECT_EQ(designed->Height(), 50);

  TqevOptionLabel label(nullptr);
  EXPECT_EQ(label.Alignment(), taLeftJustify);
  TStringList lines;
  lines.Add("A=1");
  SetObjectProp(&label, GetPropInfo(TqevOptionLabel::StaticClass(), "Items"), &lines);
  // Changing the source list afterwards must not reach the label: its Items still hold the one
  // line copied before.
  lines.Add("B=2");
  EXPECT_EQ(label.Items()->Count(), 1);
  EXPECT_EQ(label.ClassName(), "TqevOptionLabel");
}

}  // namespace
}  // namespace ampwise
