#include <gtest/gtest.h>

#include "richtext/model/WPDefs.h"

namespace ampwise {
namespace {

TEST(WPStyles, ParagraphValues)
{
  TParagraph source;
  source.Color = 3;
  source.Shading = 0;
  source.IndentLeft = 720;
  source.NumberStyle = 5;
  source.NumberLevel = 0;
  source.Prop = {paprKeep};
  TParagraph dest;
  dest.IndentLeft = 100;
  dest.IndentRight = 200;
  dest.Prop = {paprMultSpacing};
  WPAssignStyleParValues(dest, {wpseIndentLeft}, source, {wpseColor, wpseIndentLeft, wpseNumberLevel, wpseKeepTogether},
                         true);
  EXPECT_EQ(dest.Color, 3);
  EXPECT_EQ(dest.Shading, 100);  // a shading of 0 means full
  EXPECT_EQ(dest.IndentLeft, 100);  // kept
  EXPECT_EQ(dest.IndentRight, 0);   // cleared
  EXPECT_EQ(dest.NumberStyle, 0);   // level 0 takes no numbering style
  EXPECT_TRUE(dest.Prop.Contains(paprKeep));
  EXPECT_FALSE(dest.Prop.Contains(paprMultSpacing));

  // Clearing a table cell keeps its border look only while borders are not preset.
  for (bool dontPreset : {true, false}) {
    SCOPED_TRACE(dontPreset);
    TWPSettingGuard<bool> guard(WPDontPresetBorder, dontPreset);
    TParagraph cell;
    cell.Prop = {paprIsTable};
    cell.Border.Lines = {BlEnabled, BLBox};
    cell.Border.Width = 2;
    cell.Border.Colors[1] = 4;
    WPAssignStyleParValues(cell, {}, TParagraph{}, {}, true);
    EXPECT_EQ(cell.Border.Width, dontPreset ? 2 : 0);
    EXPECT_EQ(cell.Border.Colors[1], dontPreset ? 4 : 0);
    EXPECT_EQ(cell.Border.Lines.Empty(), !dontPreset);
  }
}

TEST(WPStyles, AttributeValues)
{
  TAttr plain;
  plain.Font = 2;
  TAttr bold;
  bold.Style = {afsBold, afsItalic};
  bold.Color = 5;
  bold.Size = 12;
  // The locked bold stays although the style is not bold; italic follows the style.
  WPAssignStyleAttrValues(bold, {afsParStyleBold}, plain, {wpseFontBold, wpseFontItalic, wpseFontFont}, true);
  EXPECT_TRUE(bold.Style.Contains(afsBold));
  EXPECT_FALSE(bold.Style.Contains(afsItalic));
  EXPECT_EQ(bold.Font, 2);
  EXPECT_EQ(bold.Color, 0);   // cleared
  EXPECT_EQ(bold.Size, 12);   // sizes are never cleared
}

class TTestStyles : public TWPCustomStyleCollection {
public:
  using TWPCustomStyleCollection::TWPCustomStyleCollection;
  TObject* _InternFind(const AnsiString&) override { return nullptr; }
  void _InternModify(TObject*, const TWPStyleBinValues&, bool, bool) override {}
  void _InternUpdateStart(TObject*) override {}
  void _InternUpdate(TParagraph*, int) override {}
  void _InternNewParagraph(TObject*, TParagraph*) override {}
  void GetStyleList(TStrings*) override {}
  void SaveToStream(TStream&) override {}
  void LoadFromStream(TStream&) override {}
};

TEST(WPStyles, AttachingEditors)
{
  TTestStyles first(nullptr), second(nullptr);
  TWPCustomStyleCollection* current = nullptr;
  {
    TComponent editor(nullptr);
    WPSetStyleCollection(&editor, current, &first);
    WPSetStyleCollection(&editor, current, &first);  // the same again changes nothing
    EXPECT_EQ(first.Editors().Count(), 1);
    WPSetStyleCollection(&editor, current, &second);
    EXPECT_EQ(current, &second);
    EXPECT_EQ(first.Editors().Count(), 0);
    EXPECT_EQ(second.Editors().Count(), 1);
  }
  EXPECT_EQ(second.Editors().Count(), 0);  // a freed editor leaves the list
}

}  // namespace
}  // namespace ampwise
