// The one-line editor: its size and modes, one line only, and the text kept within the box's width
// without scrolling.
#include <gtest/gtest.h>

#include <string>

#include "EditorHarness.h"
#include "platform/core/TypInfo.h"
#include "richtext/editor/WPRich.h"

namespace ampwise::test {
namespace {

// Hosts a TWPEdit on the harness's form. Edit() may cast statically because the factory given to H
// creates exactly that type. EngineModes() reads the engine's own mode set, which is separate from
// the control's stored WindowPaintMode.
class OneLineEditor : public ::testing::Test {
protected:
  OneLineEditor() : H([](TComponent* owner) { return new TWPEdit(owner); }, 150, 22) {}

  TWPEdit& Edit() const { return static_cast<TWPEdit&>(H.Edit()); }
  WPPaintMode EngineModes() const { return H.Engine().PaintMode; }

  EditorHarness H;
};

// The control has no owner and no form here, so these are the values it has straight after
// construction.
TEST(OneLineEditorDefaults, BoxOf150By22WithOneLineLimitedToItsHeight)
{
  TWPEdit edit(nullptr);
  EXPECT_EQ(edit.Width(), 150);
  EXPECT_EQ(edit.Height(), 22);
  EXPECT_TRUE(edit.WindowPaintMode.Contains(prOneLineOnly));
  EXPECT_EQ(edit.GetEditBoxModes(), TWPEditBoxModes{wpemLimitTextHeight});
  EXPECT_EQ(edit.GetSaveFormat(), "AUTO");
  EXPECT_EQ(edit.GetLoadFormat(), "AUTO");
  EXPECT_FALSE(edit.NoScrolling());
}

TEST_F(OneLineEditor, EnterIsRefused)
{
  EXPECT_TRUE(EngineModes().Contains(prOneLineOnly)) << "handed to the engine with the window";
  // "\r" stands for the Enter key. The letters after it must still arrive, so "abcd" shows that
  // only the break was dropped.
  H.type("ab\rcd");
  EXPECT_EQ(H.text(), "abcd");
}

TEST_F(OneLineEditor, NoScrollingSwitchesBothModeSetsAndFitting)
{
  const WPPaintMode engineBefore = EngineModes();
  const WPPaintMode storedBefore = Edit().WindowPaintMode;
  // The second round sets the value that is already set. A setter that toggled the modes instead
  // of assigning them would fail at trace 1.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Edit().SetNoScrolling(true);
    EXPECT_TRUE(EngineModes().Contains(prNoScrolling));
    EXPECT_TRUE(EngineModes().Contains(prLimitHorz));
    EXPECT_TRUE(Edit().WindowPaintMode.Contains(prNoScrolling));
    EXPECT_TRUE(Edit().WindowPaintMode.Contains(prLimitHorz));
    EXPECT_TRUE(Edit().GetFitToWindowHorz());
  }
  // Taking the two switched modes out of a copy must give the starting set again. This also
  // requires that neither mode was on at the start.
  WPPaintMode engineOn = EngineModes();
  engineOn.Exclude(prNoScrolling);
  engineOn.Exclude(prLimitHorz);
  EXPECT_EQ(engineOn, engineBefore) << "nothing else changed";
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Edit().SetNoScrolling(false);
    EXPECT_EQ(EngineModes(), engineBefore);
    EXPECT_EQ(Edit().WindowPaintMode, storedBefore);
    EXPECT_FALSE(Edit().GetFitToWindowHorz());
  }
}

TEST_F(OneLineEditor, WithNoScrollingACharacterWideningTheLinePastTheBoxIsRefused)
{
  // Sixty wide letters are far more than a box 150 pixels wide holds. The bounds below leave the
  // exact count open, since it depends on the font.
  const std::string many(60, 'W');
  Edit().SetNoScrolling(true);
  H.pump();
  H.type(many);
  const std::string kept = H.text();
  EXPECT_GT(kept.size(), 3u);
  EXPECT_LT(kept.size(), many.size());
  EXPECT_EQ(kept, std::string(kept.size(), 'W'));
  // Narrow characters still fit where a wide one did not.
  H.type("i");
  // The room left after the last W also depends on the font, so the bound allows for the "i" being
  // kept or refused.
  EXPECT_LE(H.text().size(), kept.size() + 1);
}

TEST(OneLineEditorProperties, PublishesItsReducedSet)
{
  TWPEdit edit(nullptr);
  const TClass cls = TWPEdit::StaticClass();
  for (const char* name : {"MaxLength", "NoScrolling", "OnSpellCheckWord", "ReadOnly", "WPToolBar", "Zooming",
                           "TextSaveFormat", "HiddenTextAttr", "EditOptions", "Header", "Align", "BorderStyle",
                           "DefaultFont", "TabOrder", "OnKeyPress", "Anchors"})
    EXPECT_NE(cls->FindProperty(name), nullptr) << name;
  for (const char* name : {"LayoutMode", "CurrAttr", "WPRuler", "PaperDefs", "Lines"})
    EXPECT_EQ(cls->FindProperty(name), nullptr) << name << " is not published by the one-line editor";
  // The position counts as well as the presence: entries 0 and 1 belong to the base component, so
  // the editor's own list starts at 2.
  EXPECT_EQ(cls->Properties()[2]->Name, "MaxLength") << "after the component's Name and Tag";
  EXPECT_EQ(cls->Properties()[3]->Name, "NoScrolling");

  const TPropInfo* noScrolling = GetPropInfo(cls, "NoScrolling");
  // Writing through the property table must run the setter and not merely store a flag. The
  // prLimitHorz check below shows this, because that mode is a side effect of SetNoScrolling.
  SetOrdProp(&edit, noScrolling, 1);
  EXPECT_TRUE(edit.NoScrolling());
  EXPECT_TRUE(edit.WindowPaintMode.Contains(prLimitHorz));
  EXPECT_EQ(GetOrdProp(&edit, GetPropInfo(cls, "MaxLength")), 0);
  SetStrProp(&edit, GetPropInfo(cls, "TextLoadFormat"), "RTF");
  EXPECT_EQ(edit.GetLoadFormat(), "RTF");
}

}  // namespace
}  // namespace ampwise::test
