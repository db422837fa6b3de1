/*
 * Checks how the rich text engine changes character attributes, from one attribute value through
 * single characters, selections and table cells to the end attribute of an empty paragraph, and
 * how it reads a selection, a bookmark or a link back. The tests build a small text, write styles
 * and object references straight into a line's Attrs, and then call the engine. Where sizes
 * matter, ReformatAll runs first, so that there are measured widths and heights to compare with.
 * Positions given to SetSelPosLen are flat: each paragraph end counts as one position, which
 * decides where the expected changes stop.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "richtext/model/WPObj.h"

namespace ampwise::test {
namespace {

// SetThisAttr works here on a local copy of ActAttr, without changing any text. The flags in what
// choose which part of templ is used and how it is combined with the old value.
TEST(WPRtfPAAttr, ChangingOneAttribute)
{
  struct Case {
    const char* name;
    TAttrWhat what;
    int size;
    WrtStyle style;
    int templSize;
    WrtStyle templStyle;
    int expectedSize;
    WrtStyle expectedStyle;  // without the marks of explicitly set parts
  };
  // Sizes are clamped, not wrapped: 12 less 20 gives 1, and 250 plus 20 gives 255, the largest
  // value the byte cast below can hold. Superscript and subscript exclude each other, so adding
  // one removes the other. The replacing modes differ in what survives: a plain replace drops
  // hidden but keeps protected, replacing the normal styles keeps hidden, and the standard style
  // keeps the hyperlink mark while bold and strikeout go.
  const Case cases[] = {
      {"decrease below 1", {awFontDecSize}, 12, {}, 20, {}, 1, {}},
      {"increase past 255", {awFontIncSize}, 250, {}, 20, {}, 255, {}},
      {"size", {awFontSize}, 12, {}, 30, {}, 30, {}},
      {"superscript on subscript", {awFontStyleAdd}, 10, {afsSub}, 10, {afsSuper}, 10, {afsSuper}},
      {"subscript on superscript", {awFontStyleAdd}, 10, {afsSuper}, 10, {afsSub}, 10, {afsSub}},
      {"remove bold", {awFontStyleSub}, 10, {afsBold, afsItalic}, 10, {afsBold}, 10, {afsItalic}},
      {"replace with nothing", {awFontStyleReplace}, 10, {afsBold, afsHidden, afsProtected}, 10, {}, 10, {afsProtected}},
      {"replace normal keeps hidden", {awFontStyleReplaceNormal}, 10, {afsBold, afsHidden}, 10, {afsItalic}, 10,
       {afsItalic, afsHidden}},
      {"standard style", {awSetStandardFontStyle}, 10, {afsBold, afsStrikeOut, afsHyperLink}, 10, {afsUnderline}, 10,
       {afsUnderline, afsHyperLink}},
  };
  // A change may also set these marks in Style. They are subtracted before the comparison, so the
  // expected styles name only the visible result.
  const WrtStyle marks{afsParStyleBold,  afsParStyleItalic, afsParStyleUnderline, afsParStyleFont,
                       afsParStyleSize, afsParStyleColor,  afsParStyleBGColor};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutText t;
    TAttr a = t.Text.ActAttr;
    a.Size = static_cast<uint8_t>(c.size);
    a.Style = c.style;
    TAttr templ;
    templ.Size = static_cast<uint8_t>(c.templSize);
    templ.Style = c.templStyle;
    t.Text.SetThisAttr(nullptr, a, c.what, templ, -1);
    EXPECT_EQ(a.Size, c.expectedSize);
    EXPECT_EQ((a.Style - marks).ToBits(), c.expectedStyle.ToBits());
  }
}

TEST(WPRtfPAAttr, ChangedCharactersAreMeasuredAgain)
{
  LayoutText t;
  TParagraph* par = t.AddPar("abc");
  t.Text.ReformatAll();
  // Taken before the change, since SetCharAttr measures the character again in place.
  const int narrow = par->FirstLine->Attrs[1].Width;
  TAttr templ;
  templ.Size = 20;
  t.Text.SetCharAttr(par->FirstLine, 1, templ, {awFontSize});
  EXPECT_EQ(par->FirstLine->Attrs[1].Size, 20);
  EXPECT_GT(par->FirstLine->Attrs[1].Width, narrow);
  // The line must grow with its tallest character, without another ReformatAll.
  EXPECT_GE(par->FirstLine->Height, par->FirstLine->Attrs[1].Height);
  // Beyond the line's capacity nothing happens; without a line the current attribute changes.
  t.Text.SetCharAttr(par->FirstLine, par->FirstLine->Capacity, templ, {awFontSize});
  t.Text.SetCharAttr(nullptr, 0, templ, {awFontSize});
  EXPECT_EQ(t.Text.ActAttr.Size, 20);
  t.Check();
}

// A selection changes run by run: every character ends as SetCharAttr alone leaves it, whatever
// the runs (a tab, a hidden character, styles, an object).
TEST(WPRtfPAAttr, SelectionChangesLikeEachCharacterAlone)
{
  // Each case runs on two equal texts, one changed through the selection and one character by
  // character, and compares styles, sizes and measures.
  const struct Case {
    const char* name;
    TAttrWhat what;
    WrtStyle style;
    int size;
  } cases[] = {
      {"bold", {awFontStyleAdd}, {afsBold}, 0},
      {"hidden", {awFontStyleAdd}, {afsHidden}, 0},
      {"larger", {awFontIncSize}, {}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutText runs, alone;
    for (LayoutText* t : {&runs, &alone}) {
      TTextObj* picture = t->Text.ObjReferenceList.Add(new TWPOImageObject(nullptr));
      TParagraph* par = t->AddPar("ab\tcd ef\x01gh");
      // The indexes used below are 2 for the tab, 4 for the hidden d, 5 and 6 for the italic space
      // and e, and 8 for the object. Neighbouring characters thus differ, and the selection has to
      // be split into several runs.
      TLine* line = par->FirstLine;
      line->Attrs[4].Style.Include(afsHidden);
      line->Attrs[5].Style.Include(afsItalic);
      line->Attrs[6].Style.Include(afsItalic);
      line->Attrs[8].Style.Include(afsIsObject);
      // The reference is looked up in the list of the same text, because each of the two texts
      // owns its own picture.
      line->Attrs[8].Reference = static_cast<uint32_t>(t->Text.ObjReferenceList.FindReference(picture));
      t->AddPar("second");
      t->Text.ReformatAll();
      // Laying out would measure everything again and hide a difference.
      t->Text.PaintMode += prWait;
    }
    TAttr templ;
    templ.Style = c.style;
    templ.Size = static_cast<uint8_t>(c.size);
    // Flat 1 to 15: ten characters of the first paragraph (1 to 10), its end at 11, and the first
    // three of "second" at 12 to 14. The two loops below cover the same characters.
    runs.Text.SetSelPosLen(1, 14);
    runs.Text.SetActAttr(templ, c.what);
    TParagraph* par = alone.Text.FirstPar();
    for (int i = 1; i < par->FirstLine->Length; ++i)
      alone.Text.SetCharAttr(par->FirstLine, i, templ, c.what);
    for (int i = 0; i < 3; ++i)
      alone.Text.SetCharAttr(par->Next->FirstLine, i, templ, c.what);
    for (TParagraph *p = runs.Text.FirstPar(), *q = alone.Text.FirstPar(); p && q; p = p->Next, q = q->Next) {
      ASSERT_EQ(p->FirstLine->Length, q->FirstLine->Length);
      for (int i = 0; i < p->FirstLine->Length; ++i) {
        SCOPED_TRACE(i);
        const TAttr& a = p->FirstLine->Attrs[i];
        const TAttr& b = q->FirstLine->Attrs[i];
        EXPECT_EQ(a.Style.ToBits(), b.Style.ToBits());
        EXPECT_EQ(a.Size, b.Size);
        EXPECT_EQ(a.Width, b.Width);
        EXPECT_EQ(a.Height, b.Height);
        EXPECT_EQ(a.Base, b.Base);
      }
      EXPECT_EQ(p->FirstLine->Height, q->FirstLine->Height);
      EXPECT_EQ(p->FirstLine->Base, q->FirstLine->Base);
    }
  }
}

TEST(WPRtfPAAttr, SelectionBuffer)
{
  LayoutText t;
  t.AddPar("ab");
  TParagraph* second = t.AddPar("cd");
  second->FirstLine->Attrs[0].Style.Include(afsBold);
  t.Text.ReformatAll();
  std::string chars;
  std::vector<TAttr> attrs;
  EXPECT_EQ(t.Text.GetSelectionBuf(&chars, &attrs, 100), 0);  // no selection
  t.Text.SetSelPosLen(0, 5);
  // Two characters, the paragraph end as \r and two more make 5, so the bold c is at index 3 of
  // both buffers.
  EXPECT_EQ(t.Text.GetSelectionBuf(&chars, &attrs, 100), 5);
  EXPECT_EQ(chars, "ab\rcd");
  ASSERT_EQ(attrs.size(), 5u);
  EXPECT_TRUE(attrs[3].Style.Contains(afsBold));
  // At most the maximal count, in both buffers.
  EXPECT_EQ(t.Text.GetSelectionBuf(&chars, &attrs, 3), 3);
  EXPECT_EQ(chars, "ab\r");
  EXPECT_EQ(attrs.size(), 3u);
  // Only counting; a reversed selection gives the same.
  t.Text.SetSelPosLen(5, -4);
  // The two ends and BlockOrder are changed together, so that the fields still describe one
  // selection, only with its end first. It covers flat 1 to 5, that is b, the paragraph end, c and
  // d.
  std::swap(t.Text.BlockStartPar, t.Text.BlockEndPar);
  std::swap(t.Text.BlockStartLine, t.Text.BlockEndLine);
  std::swap(t.Text.BlockStartPos, t.Text.BlockEndPos);
  t.Text.BlockOrder = false;
  EXPECT_EQ(t.Text.GetSelectionBuf(&chars, nullptr, 100), 4);
  EXPECT_EQ(chars, "b\rcd");
  // Without buffers the limit of 0 does not cut the count.
  EXPECT_EQ(t.Text.GetSelectionBuf(nullptr, nullptr, 0), 4);
  t.Check();
}

TEST(WPRtfPAAttr, TextStyleSkipsParagraphsWithoutFormatting)
{
  LayoutText t;
  TParagraph* a = t.AddPar("one");
  TParagraph* fixed = t.AddPar("two");
  TParagraph* c = t.AddPar("three");
  fixed->Prop.Include(paprNoRTF);
  // Flat 1 to 11. The paragraphs start at 0, 4 and 8, so the selection begins at the n of "one",
  // covers "two" whole and ends after the r of "three", at index 2.
  t.Text.SetSelPosLen(1, 10);
  // The change is in effect again after ExpectUndoRestores, which the checks below rely on.
  t.ExpectUndoRestores([&] { t.Text.TextStyle({afsBold}, true); });
  EXPECT_FALSE(a->FirstLine->Attrs[0].Style.Contains(afsBold));
  EXPECT_TRUE(a->FirstLine->Attrs[1].Style.Contains(afsBold));
  // The end of the first paragraph lies inside the selection, so its end attribute changes too.
  EXPECT_TRUE(a->EndAttr.Style.Contains(afsBold));
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(fixed->FirstLine->Attrs[i].Style.Contains(afsBold));
  EXPECT_TRUE(c->FirstLine->Attrs[2].Style.Contains(afsBold));
  EXPECT_FALSE(c->FirstLine->Attrs[3].Style.Contains(afsBold));
  EXPECT_TRUE(t.Text.ActAttr.Style.Contains(afsBold));
  // Off again, and an empty set clears every style.
  t.Text.SetSelPosLen(1, 10);
  t.Text.TextStyle({afsBold}, false);
  EXPECT_FALSE(a->FirstLine->Attrs[1].Style.Contains(afsBold));
  // Index 1 is flat position 9, still inside the selection.
  c->FirstLine->Attrs[1].Style.Include(afsItalic);
  t.Text.TextStyle({}, true);
  EXPECT_FALSE(c->FirstLine->Attrs[1].Style.Contains(afsItalic));
  t.Check();
}

// Bold at the cursor in an empty paragraph changes that paragraph's end attribute, which Undo
// gives back.
TEST(WPRtfPAAttr, EmptyCursorParagraphEndAttributeIsUndone)
{
  LayoutText t;
  t.AddPar("one");
  TParagraph* empty = t.AddPar("");
  t.AddPar("three");
  // The cursor is three fields that must agree: the line has to belong to the paragraph, and the
  // position to the line.
  t.Text.CPPar = empty;
  t.Text.CPLine = empty->FirstLine;
  t.Text.CPPosition = 0;
  ASSERT_FALSE(empty->EndAttr.Style.Contains(afsBold));
  t.ExpectUndoRestores([&] { t.Text.TextStyle({afsBold}, true); });
  EXPECT_TRUE(empty->EndAttr.Style.Contains(afsBold));
  t.Text.Undo();
  EXPECT_FALSE(empty->EndAttr.Style.Contains(afsBold));
}

// The empty line takes its height from the end attribute: superscript makes it lower at once, and
// the lines below move up with it.
TEST(WPRtfPAAttr, EmptyCursorParagraphIsMeasuredWithItsNewEndAttribute)
{
  LayoutText t;
  t.AddPar("one");
  TParagraph* empty = t.AddPar("");
  TParagraph* last = t.AddPar("three");
  t.Text.ReformatAll();
  const int height = empty->FirstLine->Height;
  t.Text.CPPar = empty;
  t.Text.CPLine = empty->FirstLine;
  t.Text.CPPosition = 0;
  t.Text.TextStyle({afsSuper}, true);
  EXPECT_LT(empty->FirstLine->Height, height);
  EXPECT_EQ(last->FirstLine->Top, empty->FirstLine->Top + empty->FirstLine->Height);
  // The shape after the change alone must equal the one a full layout gives.
  const std::string now = edit_script::LayoutShape(t.Text);
  t.Text.ReformatAll();
  EXPECT_EQ(now, edit_script::LayoutShape(t.Text));
  t.Check();
}

TEST(WPRtfPAAttr, SelectedCellsChangeWholeParagraphs)
{
  LayoutText t;
  TParagraph* row = t.AddRow({0, 0}, {"ab", ""});
  row->Prop.Include(paprIsSelected);
  row->Next->Prop.Include(paprIsSelected);
  // The count must match the number of paragraphs marked paprIsSelected, here the two cells of the
  // row.
  t.Text.SelectedCellCount = 2;
  TAttr templ = t.Text.ActAttr;
  templ.Size = 14;
  t.ExpectUndoRestores([&] { t.Text.SetActAttr(templ, {awFontSize}); });
  EXPECT_EQ(row->FirstLine->Attrs[1].Size, 14);
  EXPECT_EQ(row->Next->EndAttr.Size, 14);  // an empty cell's end attribute
}

// Owner that records each object selection and deselection in order, so a test can check both
// which object was reported and how often.
class TObjectOwner : public TComponent, public TWPTextOwner {
public:
  TObjectOwner() : TComponent(nullptr) {}
  bool TextObjectSelect(TTextObj* object, TWPObjectBase* component, bool selected) override
  {
    Events.push_back({object, selected});
    return true;
  }
  std::vector<std::pair<TTextObj*, bool>> Events;
};

TEST(WPRtfPAAttr, SelectingObjects)
{
  // Declared before the text, so it is destroyed after the text that was given its address.
  TObjectOwner owner;
  LayoutText t(rm1440, 100, &owner);
  TTextObj* field = t.Text.ObjReferenceList.Add(new TWPObjectField(nullptr));
  TTextObj* picture = t.Text.ObjReferenceList.Add(new TWPOImageObject(nullptr));
  // The literal is split because b is a hex digit and would otherwise be read as part of the \x01
  // escape.
  TParagraph* par = t.AddPar("a\x01" "b\x01");
  par->FirstLine->Attrs[1].Style.Include(afsIsObject);
  par->FirstLine->Attrs[1].Reference = static_cast<uint32_t>(t.Text.ObjReferenceList.FindReference(field));
  par->FirstLine->Attrs[3].Style.Include(afsIsObject);
  par->FirstLine->Attrs[3].Reference = static_cast<uint32_t>(t.Text.ObjReferenceList.FindReference(picture));
  t.Text.ReformatAll();

  // A field is selected as the one character at index 1, so no object is selected and the owner
  // hears nothing.
  t.Text.SelectTextObject(field);  // as text
  EXPECT_EQ(t.Text.BlockStartPos, 1);
  EXPECT_EQ(t.Text.BlockEndPos, 2);
  EXPECT_EQ(t.Text.SelectedTextObj, nullptr);
  EXPECT_TRUE(owner.Events.empty());

  t.Text.SelectTextObject(picture);
  EXPECT_EQ(t.Text.BlockStartPar, nullptr);  // the text selection went
  EXPECT_EQ(t.Text.SelectedTextObj, picture);
  EXPECT_EQ(t.Text.SelectedObject, picture->Obj);
  ASSERT_EQ(owner.Events.size(), 1u);
  EXPECT_EQ(owner.Events[0], std::make_pair(picture, true));

  // Null deselects, and the owner is told which object lost the selection.
  t.Text.SelectTextObject(nullptr);
  EXPECT_EQ(t.Text.SelectedTextObj, nullptr);
  ASSERT_EQ(owner.Events.size(), 2u);
  EXPECT_EQ(owner.Events[1], std::make_pair(picture, false));
  t.Check();
}

TEST(WPRtfPAAttr, BookmarkNameAndHyperlinkTarget)
{
  LayoutText t;
  const int mark = t.Text.ObjReferenceList.AddUnique("Intro", wpcoBookMark);
  // Indexes: the bookmark marks at 1 and 4 enclose "ab", and "link:url" runs from 5 to 12 with its
  // target, "url", hidden at 10 to 12. The first split keeps a and b out of the \x02 escape.
  TParagraph* par = t.AddPar("x\x02" "ab\x03" "link:url y");
  TAttr* attrs = par->FirstLine->Attrs;
  attrs[1].Style.Include(afsIsObject);
  attrs[1].Reference = static_cast<uint32_t>(mark);
  attrs[4].Style.Include(afsIsObject);
  attrs[4].Reference = static_cast<uint32_t>(mark);
  for (int i = 5; i < 13; ++i)
    attrs[i].Style.Include(afsHyperLink);
  for (int i = 10; i < 13; ++i)
    attrs[i].Style.Include(afsHidden);
  t.Text.ReformatAll();
  TWPDrawTextEventPar rec;
  rec.Par = par;
  rec.Line = par->FirstLine;
  AnsiString text;
  rec.CharPos = 2;
  t.Text._InternReadBookmark(rec, text);
  EXPECT_EQ(text, "Intro");
  rec.CharPos = 0;
  // The same string still holds "Intro", so a place outside the bookmark must empty it.
  t.Text._InternReadBookmark(rec, text);
  EXPECT_EQ(text, "");
  rec.CharPos = 5;
  // Started on the visible part of the link, the call returns only the hidden characters.
  t.Text._InternReadHyperlinkURL(rec, text);
  EXPECT_EQ(text, "url");
  t.Check();
}

}  // namespace
}  // namespace ampwise::test
