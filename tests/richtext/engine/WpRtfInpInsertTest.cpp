// The editing engine's special characters: embedded objects fitted into the page, code pairs as
// undo levels, footnote marks, insert points and fields, and the hot style of special text.
#include <string>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/ViewTestSupport.h"
#include "richtext/engine/WPObjectEnv.h"
#include "richtext/model/WPObj.h"
#include "support/RichTextDump.h"

namespace ampwise {
namespace {

using test::InputText;
using testing_support::PlainText;

// The attribute of the character at a position of the first paragraph.
const TAttr& AttrAt(const TWPRTFText& text, int pos)
{
  const TLine* l = text.FirstPar()->FirstLine;
  while (pos >= l->Length && l->Next) {
    pos -= l->Length;
    l = l->Next;
  }
  return l->Attrs[pos];
}

// Positions of the first paragraph whose characters carry the style, as a string of '^' and '.'.
std::string Marked(const TWPRTFText& text, TOneWrtStyle style, const TParagraph* par = nullptr)
{
  std::string out;
  for (const TLine* l = (par ? par : text.FirstPar())->FirstLine; l; l = l->Next)
    for (int i = 0; i < l->Length; ++i)
      out += l->Attrs[i].Style.Contains(style) ? '^' : '.';
  return out;
}

TEST(WpRtfInpInsert, ObjectsAreFittedIntoThePageText)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  struct Case {
    const char* name;
    int leftRight;  // each margin, twips
    int64_t width, height;
    int fittedWidth, fittedHeight;
    int cachedWidth, cachedHeight;  // pixels at 96 ppi
  };
  const Case cases[] = {
      {"too wide: scaled to the text width", 1440, 12000, 6000, 9360, 4680, 624, 312},
      {"too high: scaled to the text height", 1440, 2000, 20000, 1296, 12960, 86, 864},
      {"fits: unchanged", 1440, 1440, 720, 1440, 720, 96, 48},
      {"huge: no overflow on the way", 1440, 2000000000, 2000000000, 9360, 9360, 624, 624},
      {"margins as wide as the page: keeps its size", 6120, 12000, 6000, 12000, 6000, 800, 400},
      {"margins wider than the page: keeps its size", 7000, 12000, 6000, 12000, 6000, 800, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputText t(rmNormal);
    TWPRTFTextInput& e = t.Text;
    e.Header().SetLeftMargin(c.leftRight);
    e.Header().SetRightMargin(c.leftRight);
    t.AddPar("ab");
    e.ReformatAll();
    e.CPPosition = 1;
    auto* object = new TWPObject(nullptr);
    int number = 0;
    TTextObj* ref = e.SetObject(number, object, static_cast<int>(c.width), static_cast<int>(c.height));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(e.ObjReferenceList.GetItemReference(number), ref);
    EXPECT_EQ(ref->Obj, object);
    EXPECT_EQ(ref->Typ, wpotChar);
    EXPECT_EQ(object->RTFText, &e);
    EXPECT_EQ(std::make_pair(ref->Width, ref->Height), std::make_pair(c.fittedWidth, c.fittedHeight));
    EXPECT_EQ(std::make_pair(object->GetWidthTW(), object->GetHeightTW()),
              std::make_pair(c.fittedWidth, c.fittedHeight));
    EXPECT_EQ(PlainText(e), "a\x01" "b");
    const TAttr& code = AttrAt(e, 1);
    EXPECT_TRUE(code.Style.Contains(afsIsObject));
    EXPECT_EQ(code.Reference, 1u);
    // The cache as the insertion left it (a layout measures again from the object's size).
    EXPECT_EQ(std::make_pair(int{e.ActAttr.Width}, int{e.ActAttr.Height}),
              std::make_pair(c.cachedWidth, c.cachedHeight));
    // The current attribute drops the code again.
    EXPECT_FALSE(e.ActAttr.Style.Contains(afsIsObject));
    EXPECT_EQ(e.ActAttr.Reference, 0u);
    EXPECT_FALSE(e.InsertingCode);
    EXPECT_EQ(test::Cursor(e), std::make_pair(0, 2));
    t.Check();
  }
}

TEST(WpRtfInpInsert, EnvironmentPlacesNewObjectsButNotFields)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  TWPRTFTextInput& e = t.Text;
  t.AddPar("ab");
  e.ReformatAll();
  int number = 0;
  // Without an environment every object flows with the text.
  EXPECT_EQ(e.SetObject(number, new TWPObject(nullptr), 300, 300)->Typ, wpotChar);
  TWPObjectEnv env(&e);
  ASSERT_EQ(e.ObjectEnv, &env);
  env.DefaultType = wpotPar;
  env.DefaultWrap = wpwrRight;
  env.DefaultPositionX = 100;
  env.DefaultPositionY = 200;
  const TTextObj* placed = e.SetObject(number, new TWPObject(nullptr), 300, 300);
  EXPECT_EQ(placed->Typ, wpotPar);
  EXPECT_EQ(placed->Mode, wpwrRight);
  EXPECT_EQ(std::make_pair(placed->PositionX, placed->PositionY), std::make_pair(100, 200));
  const TTextObj* field = e.SetObject(number, new TWPObjectField(nullptr), 300, 300);
  EXPECT_EQ(field->Typ, wpotChar);
  EXPECT_EQ(PlainText(e), "\x01\x01\x01" "ab");
  e.ReformatAll();
  t.Check();
}

TEST(WpRtfInpInsert, SetObjectTakesOnlyEmbeddableObjects)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  TWPRTFTextInput& e = t.Text;
  t.AddPar("ab");
  e.ReformatAll();
  int number = -5;
  EXPECT_EQ(e.SetObject(number, nullptr, 100, 100), nullptr);
  TComponent other(nullptr);
  try {
    e.SetObject(number, &other, 100, 100);
    FAIL() << "no exception";
  } catch (const EWPEngineModeError& error) {
    EXPECT_EQ(std::string(error.Message()), "Cannot use other objects than of type TWPObject.");
  }
  EXPECT_EQ(number, -5);
  EXPECT_TRUE(e.ObjReferenceList.Empty());
  EXPECT_EQ(PlainText(e), "ab");
  t.Check();
}

TEST(WpRtfInpInsert, CodePairsAreUndoneOneCodeAtATime)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  TWPRTFTextInput& e = t.Text;
  t.AddPar("ab");
  e.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
  e.ReformatAll();
  const int number = e.ObjReferenceList.AddUnique("mark", wpcoBookMark);
  TTextObj* code = e.ObjReferenceList.GetItemReference(number);
  e.CPPosition = 1;
  e.InsertTxtObject(code, true, false);
  EXPECT_EQ(code->Mode2, WPTextObjOpening);
  e.InsertTxtObject(code, true, true);
  EXPECT_EQ(code->Mode2, WPTextObjOpening | WPTextObjClosing);
  EXPECT_EQ(PlainText(e), "a\x02\x03" "b");
  for (int pos : {1, 2}) {
    EXPECT_TRUE(AttrAt(e, pos).Style.Contains(afsIsObject));
    EXPECT_EQ(AttrAt(e, pos).Reference, static_cast<uint32_t>(number));
    EXPECT_EQ(AttrAt(e, pos).Width, 0);
  }
  t.Check();
  e.Undo();
  e.ReformatAll();
  EXPECT_EQ(PlainText(e), "a\x02" "b");
  t.Check();
  e.Undo();
  e.ReformatAll();
  EXPECT_EQ(PlainText(e), "ab");
  t.Check();
}

TEST(WpRtfInpInsert, FootnoteMarks)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  TWPRTFTextInput& e = t.Text;
  t.AddPar("ab");
  e.ReformatAll();
  e.CPPosition = 2;
  // A mark never takes over insert-point or automatic styles the cursor had.
  e.ActAttr.Style += WrtStyle{afsIsInsertpoint, afsAutomatic};
  const int number = e.SetFootnote('*', 7, "the note");
  ASSERT_GT(number, 0);
  EXPECT_EQ(PlainText(e), "ab*");
  const TAttr& mark = AttrAt(e, 2);
  EXPECT_TRUE(mark.Style.Contains(afsIsFootnote));
  EXPECT_FALSE(mark.Style.Contains(afsIsInsertpoint));
  EXPECT_FALSE(mark.Style.Contains(afsAutomatic));
  EXPECT_EQ(mark.Reference, static_cast<uint32_t>(number));
  EXPECT_EQ(e.FootnoteList.GetAString(number), "the note");
  EXPECT_EQ(e.FootnoteList.GetItemNumber(number), 7);
  EXPECT_EQ(e.FootnoteList.GetItemCharacter(number), '*');
  EXPECT_FALSE(e.ActAttr.Style.Contains(afsIsFootnote));
  EXPECT_EQ(e.ActAttr.Reference, 0u);
  t.Check();
}

TEST(WpRtfInpInsert, FieldsAndInsertPoints)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  TWPRTFTextInput& e = t.Text;
  t.AddPar("");
  e.ReformatAll();
  EXPECT_EQ(e.InsertField('[', "Smith", "name", "", "cmd", 0), 1);
  EXPECT_EQ(PlainText(e), "[Smith");
  EXPECT_EQ(Marked(e, afsIsInsertpoint), "^.....");
  EXPECT_EQ(Marked(e, afsAutomatic), ".^^^^^");
  for (int pos = 0; pos < 6; ++pos)
    EXPECT_EQ(AttrAt(e, pos).Reference, 1u) << pos;
  EXPECT_EQ(e.InsertpointList.GetString(1), "name");
  EXPECT_EQ(e.InsertpointList.GetItemCommand(1), "cmd");
  // The same name with the same command, display text and format is the same insert point; another
  // command or format makes a second one.
  EXPECT_EQ(e.InsertField(']', "", "NAME", "", "cmd", 0), 1);
  EXPECT_EQ(e.InsertField('[', "", "name", "", "other", 0), 2);
  EXPECT_EQ(e.InsertField('[', "", "name", "", "cmd", 3), 3);
  EXPECT_EQ(PlainText(e), "[Smith][[");
  // A plain insert point.
  e.AddInsertPoint('<', 9);
  EXPECT_EQ(PlainText(e), "[Smith][[<");
  EXPECT_EQ(AttrAt(e, 9).Reference, 9u);
  EXPECT_TRUE(AttrAt(e, 9).Style.Contains(afsIsInsertpoint));
  EXPECT_FALSE(e.ActAttr.Style.Contains(afsIsInsertpoint));
  EXPECT_FALSE(e.ActAttr.Style.Contains(afsAutomatic));
  EXPECT_EQ(e.ActAttr.Reference, 0u);
  EXPECT_FALSE(e.IgnoreProtection);
  t.Check();

  // Without a name nothing is inserted, and the protection override is off again.
  try {
    e.InsertField('[', "x", "", "", "", 0);
    FAIL() << "no exception";
  } catch (const EWPEngineModeError& error) {
    EXPECT_EQ(std::string(error.Message()), "Insertpoint not defined. Provide tag or fieldname");
  }
  EXPECT_FALSE(e.IgnoreProtection);
  EXPECT_FALSE(e.InsertingCode);
  EXPECT_EQ(PlainText(e), "[Smith][[<");

  // A protected position takes neither.
  e.OnIsProtected = [](TParagraph*, TLine*, int) { return true; };
  EXPECT_EQ(e.InsertField('[', "x", "other", "", "", 0), 0);
  e.AddInsertPoint('<', 1);
  EXPECT_EQ(PlainText(e), "[Smith][[<");
  EXPECT_EQ(e.InsertpointList.Highest(), 3);
  t.Check();
}

// An owner that records the hot-style events beside painting.
class HotOwner : public test::RecordingOwner {
public:
  void HotStyleActivated(const TAttr& attr, TParagraph* par, TLine* line, int pos) override
  {
    Log("Activate " + std::to_string(pos));
    if (Raise)
      throw EWPEngineError("event");
  }
  void HotStyleDeactivated() override { Log("Deactivate"); }
  bool Raise = false;
};

// A text with that owner, hyperlinks and field objects given a hot style.
struct HotText {
  explicit HotText(TWPScreenResMode mode = rmNormal) : Layout(mode, 100, &Owner)
  {
    Layout.Text.HyperlinkTextAttr().SetHotTextColor(clRed);
    Layout.Text.FieldObjectTextAttr().SetHotTextColor(clRed);
    Link = Layout.Text.ActAttr;
    Link.Style += afsHyperLink;
  }
  HotOwner Owner;
  InputText Layout;
  TAttr Link;  // the current attribute as a hyperlink
};

TEST(WpRtfInpInsert, HotStyleGoesToTheRunUnderTheMouse)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  HotText hot;
  InputText& t = hot.Layout;
  TWPRTFTextInput& e = t.Text;
  const HotOwner& owner = hot.Owner;
  const TAttr& link = hot.Link;
  // Plain text, a link that wraps, "cd" and a second link.
  TParagraph* first = t.AddPar(std::string(70, 'a') + " link link linkcdnext");
  TParagraph* second = t.AddPar("xy", &link);
  for (int i = 71; i < 85; ++i)
    first->FirstLine->Attrs[i] = link;
  for (int i = 87; i < 91; ++i)
    first->FirstLine->Attrs[i] = link;
  e.ReformatAll();
  ASSERT_NE(first->FirstLine->Next, nullptr) << "the first link wraps";
  const std::string firstRun = std::string(71, '.') + std::string(14, '^') + std::string(6, '.');

  // Hovering the link's last character (on the second line) marks the whole link, not the other one.
  TLine* second_line = first->FirstLine->Next;
  const int lastOfLink = 84 - first->FirstLine->Length;
  e.ActivateHotStyle(first, second_line, lastOfLink);
  EXPECT_EQ(Marked(e, afsHotStyle), firstRun);
  EXPECT_EQ(e.HotPar, first);
  EXPECT_EQ(e.HotStyleKind, &e.HyperlinkTextAttr());
  EXPECT_TRUE(first->FirstLine->State.Contains(listHasHotStyle));
  EXPECT_TRUE(second_line->State.Contains(listHasHotStyle));
  EXPECT_EQ(owner.Count("Activate"), 1);
  EXPECT_EQ(owner.Count("Deactivate"), 0);
  EXPECT_GE(owner.Count("PaintStart"), 1);
  EXPECT_EQ(owner.Count("PaintStart"), owner.Count("PaintEnd"));

  // Plain text of the same paragraph: the run loses it, the paragraph is no longer hot.
  e.ActivateHotStyle(first, first->FirstLine, 3);
  EXPECT_EQ(Marked(e, afsHotStyle), std::string(91, '.'));
  EXPECT_EQ(e.HotPar, nullptr);
  EXPECT_EQ(owner.Count("Deactivate"), 1);
  EXPECT_FALSE(first->FirstLine->State.Contains(listHasHotStyle));

  // From one paragraph to the next: the first is switched off once, the second switched on.
  e.ActivateHotStyle(first, first->FirstLine, 72);
  e.ActivateHotStyle(second, second->FirstLine, 1);
  EXPECT_EQ(Marked(e, afsHotStyle), std::string(91, '.'));
  EXPECT_EQ(Marked(e, afsHotStyle, second), "^^");
  EXPECT_EQ(owner.Count("Deactivate"), 2);
  EXPECT_EQ(owner.Count("Activate"), 3);

  // A kind without a hot style never becomes hot.
  e.ActivateHotStyle(nullptr, nullptr, 0);
  EXPECT_EQ(Marked(e, afsHotStyle, second), "..");
  EXPECT_EQ(owner.Count("Deactivate"), 3);
  e.HyperlinkTextAttr().SetHotStyleIsActive(false);
  e.ActivateHotStyle(first, first->FirstLine, 72);
  EXPECT_EQ(e.HotPar, nullptr);
  EXPECT_EQ(Marked(e, afsHotStyle), std::string(91, '.'));
  EXPECT_EQ(owner.Count("Activate"), 3);

  // An event that raises stays inside.
  e.HyperlinkTextAttr().SetHotStyleIsActive(true);
  hot.Owner.Raise = true;
  EXPECT_NO_THROW(e.ActivateHotStyle(first, first->FirstLine, 72));
  EXPECT_EQ(Marked(e, afsHotStyle), firstRun);
  EXPECT_EQ(owner.Count("PaintStart"), owner.Count("PaintEnd"));
  t.Check();
}

TEST(WpRtfInpInsert, HotFieldIsTheCharacterAlone)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  HotText hot;
  InputText& t = hot.Layout;
  TWPRTFTextInput& e = t.Text;
  t.AddPar("ab");
  e.ReformatAll();
  e.CPPosition = 1;
  auto* field = new TWPObjectField(nullptr);
  field->FieldName = "PAGE";
  int number = 0;
  e.SetObject(number, field, 200, 200);
  e.SetObject(number, new TWPObjectField(nullptr), 200, 200);
  e.ReformatAll();
  ASSERT_EQ(PlainText(e), "a\x01\x01" "b");
  e.ActivateHotStyle(e.FirstPar(), e.FirstPar()->FirstLine, 1);
  EXPECT_EQ(Marked(e, afsHotStyle), ".^..");
  EXPECT_EQ(field->Par, e.FirstPar());
  EXPECT_EQ(field->Line, e.FirstPar()->FirstLine);
  EXPECT_EQ(field->CharCounter, 1);
  EXPECT_EQ(field->RTFText, &e);
  EXPECT_TRUE(field->IsPageField);
  EXPECT_EQ(hot.Owner.Count("Activate 1"), 1);
  t.Check();
}

TEST(WpRtfInpInsert, HotParagraphThatLeftTheTextIsForgotten)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  HotText hot(rm1440);
  InputText& t = hot.Layout;
  TWPRTFTextInput& e = t.Text;
  t.AddPar("keep");
  TParagraph* gone = t.AddPar("link", &hot.Link);
  e.ReformatAll();
  e.ActivateHotStyle(gone, gone->FirstLine, 1);
  ASSERT_EQ(e.HotPar, gone);
  // The hot paragraph goes with the text; hovering the new text must not touch it.
  e.Clear();
  e.ReformatAll();
  e.ActivateHotStyle(e.FirstPar(), e.FirstPar()->FirstLine, 0);
  EXPECT_EQ(e.HotPar, nullptr);
  EXPECT_EQ(hot.Owner.Count("Deactivate"), 1);
  t.Check();
}

}  // namespace
}  // namespace ampwise
