// Merge input: a source text's paragraphs appended to an engine's text with their lines laid out
// while the characters arrive; styles by name, tables, objects, word wrap, the height limit and
// lines as long as a line may grow.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/model/WPObj.h"

namespace ampwise {
namespace {

using test::InputText;

// Walks a source text as a caller of merge input does: a paragraph, then each of its characters
// measured and put, in this text's font and colour numbers; a word is offered whole at its first
// letter. Stops at the first character that does not fit below AvailableHeight.
struct MergeDriver {
  explicit MergeDriver(TWPRTFTextInput& target) : Target(target) {}
  TWPRTFTextInput& Target;
  int AvailableHeight = INT_MAX;
  bool Full = false;
  int Put = 0;
  TWPRTFTextMergeParam Param;

  // Heights of the lines above the one being filled, and the paragraph's extra room.
  int UsedHeight()
  {
    int used = Target.mrgExtraSpace();
    for (const TParagraph* p = Target.FirstPar(); p; p = p->Next)
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        if (l != Target.CPLine)
          used += l->Height;
    return used;
  }

  void Merge(TWPRTFText& source)
  {
    char previous = ' ';
    for (TParagraph* p = source.FirstPar(); p && !Full; p = p->Next) {
      bool pageBreak = p->Prop.Contains(paprNewPage);
      Target.mrgInputParagraph(Param, p, &source, pageBreak, true, nullptr);
      previous = ' ';
      for (TLine* l = p->FirstLine; l && !Full; l = l->Next)
        for (int i = 0; i < l->Length; ++i) {
          TAttr a = l->Attrs[i];
          a.Font = static_cast<uint8_t>(Target.FontMap[a.Font]);
          a.Color = Target.ColorMap[a.Color];
          a.Background = Target.ColorMap[a.Background];
          const char c = l->Chars[i];
          const char* word = static_cast<unsigned char>(previous) <= 32 ? l->Chars + i : nullptr;
          previous = c;
          if (!Target.mrgCheckSize(&source, Param, a, c, UsedHeight(), AvailableHeight, Target.CPLine, Target.CPPar,
                                   Target.CPLine->Length, word)) {
            Full = true;
            break;
          }
          Target.mrgInputChar(&source, Param, a, c);
          ++Put;
        }
    }
  }
};

std::vector<std::string> AllLines(const TWPRTFText& text)
{
  std::vector<std::string> out;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      out.emplace_back(l->Chars, l->Length);
  return out;
}

int ParCount(const TWPRTFText& text)
{
  int n = 0;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
    ++n;
  return n;
}

// Source and target with Courier New 10 pt; narrow source paragraphs are about 20 letters wide in
// the target's layout.
struct MergeCase {
  MergeCase()
  {
    const TAttr& a = Target.Text.ActAttr;
    CharWidth = Target.Text.TextWidth(&a, "A");
    LineHeight = Target.Text.CurrentFontHeight;
  }
  // A source paragraph at most 20 Courier letters wide in the target.
  TParagraph* AddNarrowPar(const std::string& chars)
  {
    TParagraph* par = Source.AddPar(chars);
    par->IndentRight = static_cast<int16_t>(Target.Text.TextWidthTwips - 20 * 120);
    return par;
  }
  void Check()
  {
    EXPECT_EQ(testing_support::CheckRichText(Target.Text), "");
    EXPECT_EQ(testing_support::CheckRichText(Source.Text), "");
  }

  InputText Source;
  InputText Target;
  MergeDriver Driver{Target.Text};
  int CharWidth = 0;
  int LineHeight = 0;
};

TEST(WpRtfInpMerge, WordsWrapAtTheAvailableWidth)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  MergeCase m;
  ASSERT_EQ(m.CharWidth * 1440, 120 * m.Target.Text.Header().LayoutResX) << "Courier New 10 pt is 6 points wide";
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += "abcd ";
  m.AddNarrowPar(text + "abcdefghijklmnopqrstuvwxyzABC");
  m.Source.AddPar("x\ny");
  TParagraph* noWrap = m.AddNarrowPar(text);
  noWrap->Prop.Include(paprNoWordWrap);
  m.Driver.Merge(m.Source.Text);

  EXPECT_GT(m.Driver.Param.AvailableWidth, 19 * m.CharWidth);
  EXPECT_LE(m.Driver.Param.AvailableWidth, 20 * m.CharWidth);
  // A word goes on when it fits with room for one more letter; a word longer than a line breaks
  // where it overflows; a line break starts a line; a paragraph without word wrap is one line.
  const std::vector<std::string> expected{"abcd abcd abcd ", "abcd abcd abcd ", "abcd abcd ",
                                          "abcdefghijklmnopqrs", "tuvwxyzABC", "x\n", "y", text};
  EXPECT_EQ(AllLines(m.Target.Text), expected);
  EXPECT_EQ(ParCount(m.Target.Text), 3) << "the empty first paragraph is filled, not kept";
  EXPECT_FALSE(m.Driver.Full);
  for (const TParagraph* p = m.Target.Text.FirstPar(); p; p = p->Next) {
    EXPECT_TRUE(p->Prop.Contains(paprMustReformat));
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
      EXPECT_EQ(l->Height, m.LineHeight);
      for (int i = 0; i < l->Length; ++i)
        if (l->Chars[i] != 10) {
          EXPECT_EQ(l->Attrs[i].Width, m.CharWidth);
        }
    }
  }
  m.Check();
}

TEST(WpRtfInpMerge, CheckSizeRefusesWhatTheHeightCannotHold)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  MergeCase m;
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += "abcd ";
  m.AddNarrowPar(text);
  m.Driver.AvailableHeight = 2 * m.LineHeight + m.LineHeight / 2;
  m.Driver.Merge(m.Source.Text);
  EXPECT_TRUE(m.Driver.Full);
  EXPECT_EQ(AllLines(m.Target.Text), (std::vector<std::string>{"abcd abcd abcd ", "abcd abcd abcd "}));

  // Directly: the line's own height counts, and a wrap needs room for one more line.
  TWPRTFTextMergeParam& param = m.Driver.Param;
  TWPRTFTextInput& t = m.Target.Text;
  const TAttr a = t.ActAttr;
  param.NewLine = false;
  param.X = 0;
  EXPECT_TRUE(t.mrgCheckSize(nullptr, param, a, 'a', 0, m.LineHeight, t.CPLine, t.CPPar, 0, nullptr));
  EXPECT_EQ(param.Height, m.LineHeight);
  EXPECT_FALSE(t.mrgCheckSize(nullptr, param, a, 'a', 1, m.LineHeight, t.CPLine, t.CPPar, 0, nullptr));
  param.X = param.AvailableWidth;
  EXPECT_FALSE(t.mrgCheckSize(nullptr, param, a, 'a', 0, 2 * m.LineHeight - 1, t.CPLine, t.CPPar, 0, nullptr));
  EXPECT_FALSE(param.NewLine);
  EXPECT_TRUE(t.mrgCheckSize(nullptr, param, a, 'a', 0, 2 * m.LineHeight, t.CPLine, t.CPPar, 0, nullptr));
  EXPECT_TRUE(param.NewLine);
  m.Check();
}

TEST(WpRtfInpMerge, ParagraphValuesStylesAndFontsByName)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  MergeCase m;
  TWPRTFTextInput& src = m.Source.Text;
  TWPRTFTextInput& dst = m.Target.Text;
  src.StyleNames.Add("heading");
  src.StyleNames.Add("body");
  dst.StyleNames.Add("quote");
  dst.StyleNames.Add("body");
  const int serif = src.Header().AddFontName("Times New Roman");
  TAttr serifAttr = src.ActAttr;
  serifAttr.Font = static_cast<uint8_t>(serif);
  serifAttr.Size = 14;

  TParagraph* body = m.Source.AddPar("body");
  body->StyleNr = 2;
  body->IndentLeft = 360;
  body->SpaceBefore = 120;
  body->Align = paralCenter;
  TParagraph* heading = m.Source.AddPar("head", &serifAttr);
  heading->StyleNr = 1;
  heading->Prop.Include(paprNewPage);
  const int numbering = src.NumberStyles().AddNumberStyle(wp_1, "", ".", "", 360, 0, false, 0, 0);
  TParagraph* numbered = m.Source.AddPar("item");
  numbered->NumberStyle = static_cast<int16_t>(numbering);
  numbered->Prop.Exclude(paprNewPage);
  m.Driver.Merge(src);

  const TParagraph* p0 = dst.FirstPar();
  ASSERT_EQ(ParCount(dst), 3);
  const TParagraph* p1 = p0->Next;
  const TParagraph* p2 = p1->Next;
  EXPECT_EQ(dst.GetStyleNameForNr(p0->StyleNr), "body");
  EXPECT_EQ(p0->StyleNr, 2);
  EXPECT_EQ(dst.GetStyleNameForNr(p1->StyleNr), "heading");
  EXPECT_EQ(dst.StyleNames.Count(), 3) << "a missing name is appended once";
  EXPECT_EQ(p0->IndentLeft, 360);
  EXPECT_EQ(p0->SpaceBefore, 120);
  EXPECT_EQ(p0->Align, paralCenter);
  EXPECT_TRUE(p1->Prop.Contains(paprNewPage));
  EXPECT_FALSE(p2->Prop.Contains(paprNewPage));
  // The characters and the end attribute carry this text's number of the source's font; the line
  // is as high as the 14 pt characters.
  EXPECT_EQ(dst.Header().Font(p1->FirstLine->Attrs[0].Font).Name, "Times New Roman");
  EXPECT_EQ(dst.Header().Font(p1->EndAttr.Font).Name, "Times New Roman");
  EXPECT_GT(p1->FirstLine->Height, m.LineHeight);
  EXPECT_EQ(p1->FirstLine->Height, p1->FirstLine->Attrs[3].Height);
  const TWPRTFNumberingStyle* style = dst.NumberStyles().FindParNumberStyle(p2);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->Style, wp_1);
  EXPECT_EQ(style->TextA, ".");
  EXPECT_EQ(p0->NumberStyle, 0);

  // A requested paprIgnoreParagraphLines goes to the next paragraph only.
  dst.MergeIgnoreParLines = true;
  bool pageBreak = true;
  dst.mrgInputParagraph(m.Driver.Param, body, &src, pageBreak, true, nullptr);
  dst.mrgInputParagraph(m.Driver.Param, body, &src, pageBreak, true, nullptr);
  EXPECT_FALSE(pageBreak);
  EXPECT_TRUE(p2->Next->Prop.Contains(paprIgnoreParagraphLines));
  EXPECT_TRUE(p2->Next->Prop.Contains(paprNewPage));
  EXPECT_FALSE(p2->Next->Next->Prop.Contains(paprIgnoreParagraphLines));
  EXPECT_FALSE(p2->Next->Next->Prop.Contains(paprNewPage));
  m.Check();
}

TEST(WpRtfInpMerge, OneTableCopyPerRunOfCells)
{
  MergeCase m;
  m.Source.Text.NewTable("prices", "", 16, 100, 200);
  m.Source.AddRow({85, 170}, {"a", "b"});
  m.Source.AddRow({85, 170}, {"c", "d"});
  m.Source.AddPar("after");
  // Merged twice: each run of the table's cells refers to its own copy.
  m.Driver.Merge(m.Source.Text);
  m.Driver.Merge(m.Source.Text);

  TWPRTFTextInput& dst = m.Target.Text;
  std::vector<int> tables;
  std::vector<int> widths;
  for (const TParagraph* p = dst.FirstPar(); p; p = p->Next)
    if (WPIsCell(p)) {
      tables.push_back(static_cast<int>(p->Cell->TableNr));
      widths.push_back(p->Cell->Width);
    }
  ASSERT_EQ(tables.size(), 8u);
  EXPECT_EQ(std::vector<int>(tables.begin(), tables.begin() + 4), std::vector<int>(4, tables[0]));
  EXPECT_EQ(std::vector<int>(tables.begin() + 4, tables.end()), std::vector<int>(4, tables[4]));
  EXPECT_NE(tables[0], tables[4]);
  EXPECT_EQ(widths, (std::vector<int>{85, 170, 85, 170, 85, 170, 85, 170}));
  for (int n : {tables[0], tables[4]}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(dst.TableList.GetAString(n), "prices");
    EXPECT_EQ(dst.TableList.GetItemLeft(n), 100);
    EXPECT_EQ(dst.TableList.GetItemRight(n), 200);
  }
  EXPECT_EQ(m.Target.TableProblems(), "");
  m.Check();
}

// A source text holding a named picture, a code pair and a field, each as its object character.
struct ObjectCase : MergeCase {
  ObjectCase()
  {
    Picture = new TWPObject(nullptr);
    Picture->ObjName = "logo";
    PictureRef = Add(Picture, wpotChar, 1440, 720);
    Field = new TWPObjectField(nullptr);
    Field->FieldName = "X";
    FieldRef = Add(Field, wpotChar, 0, 0);
    Code = Source.Text.ObjReferenceList.AddUnique("link", wpcoReference);
    Source.Text.ObjReferenceList.GetItemReference(Code)->Typ = wpotCode;
    // "p" + picture, code start, "in", code end, field.
    TParagraph* par = Source.AddPar(std::string("p\1\2in\3\1"));
    const int refs[] = {0, PictureRef, Code, 0, 0, Code, FieldRef};
    for (int i = 0; i < 7; ++i)
      if (refs[i]) {
        par->FirstLine->Attrs[i].Style.Include(afsIsObject);
        par->FirstLine->Attrs[i].Reference = static_cast<uint32_t>(refs[i]);
      }
  }
  int Add(TWPObject* object, TTextObjType type, int width, int height)
  {
    TTextObj* ref = Source.Text.ObjReferenceList.Add(object);
    ref->Typ = type;
    ref->Width = width;
    ref->Height = height;
    object->RTFText = &Source.Text;
    object->TextObj = ref;
    object->Reference = Source.Text.ObjReferenceList.Current()->Number;
    return object->Reference;
  }
  // The reference entries of the target's object characters, in order.
  std::vector<TTextObj*> TargetRefs()
  {
    std::vector<TTextObj*> out;
    for (const TParagraph* p = Target.Text.FirstPar(); p; p = p->Next)
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i)
          if (l->Attrs[i].Style.Contains(afsIsObject))
            out.push_back(Target.Text.ObjReferenceList.GetItemReference(static_cast<int>(l->Attrs[i].Reference)));
    return out;
  }

  TWPObject* Picture;
  TWPObjectField* Field;
  int PictureRef, FieldRef, Code;
};

TEST(WpRtfInpMerge, ObjectsCopiedOrSharedByName)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  ObjectCase m;
  TWPRTFTextInput& dst = m.Target.Text;
  m.Driver.Merge(m.Source.Text);
  std::vector<TTextObj*> refs = m.TargetRefs();
  ASSERT_EQ(refs.size(), 4u);
  for (TTextObj* ref : refs)
    ASSERT_NE(ref, nullptr);

  // The picture is a copy of its own, sized as in the source and belonging to this text.
  auto* picture = dynamic_cast<TWPObject*>(refs[0]->Obj);
  ASSERT_NE(picture, nullptr);
  EXPECT_NE(picture, m.Picture);
  EXPECT_EQ(picture->ObjName, "logo");
  EXPECT_EQ(picture->RTFText, &dst);
  EXPECT_EQ(picture->GetWidthTW(), 1440);
  EXPECT_EQ(picture->GetHeightTW(), 720);
  EXPECT_EQ(refs[0]->Width, 1440);
  EXPECT_EQ(picture->TextObj, refs[0]);
  // Both characters of the code pair refer to one copied entry.
  EXPECT_EQ(refs[1], refs[2]);
  EXPECT_EQ(refs[1]->CName, "link");
  EXPECT_EQ(refs[1]->Typ, wpotCode);
  EXPECT_EQ(refs[1]->Obj, nullptr);
  // The field shows its text at once; its width is that text's width, stored in twips.
  auto* field = dynamic_cast<TWPObjectField*>(refs[3]->Obj);
  ASSERT_NE(field, nullptr);
  EXPECT_NE(field, m.Field);
  const TAttr a = dst.ActAttr;
  const int fieldWidth = dst.TextWidth(&a, "<X>");
  EXPECT_EQ(refs[3]->Width, MulDiv(fieldWidth, 1440, dst.Header().LayoutResX));
  EXPECT_TRUE(dst.FirstPar()->Prop.Contains(paprHasFields));
  const TLine* line = dst.FirstPar()->FirstLine;
  EXPECT_EQ(line->Attrs[6].Width, fieldWidth);
  EXPECT_EQ(line->Attrs[1].Height, dst.LayoutY(720));
  EXPECT_EQ(line->Height, line->Attrs[1].Height) << "the line is as high as the picture";

  // Merged again: the picture named "logo" is shared now, the code pair and the field are copied
  // again, the new pair's characters referring to the new copy.
  m.Driver.Merge(m.Source.Text);
  refs = m.TargetRefs();
  ASSERT_EQ(refs.size(), 8u);
  EXPECT_EQ(refs[4]->Obj, picture);
  EXPECT_NE(refs[4], refs[0]);
  EXPECT_EQ(refs[5], refs[6]);
  EXPECT_NE(refs[5], refs[1]);
  EXPECT_NE(refs[7]->Obj, field);
  EXPECT_EQ(dst.CurrentPageNumber, 0);
  m.Check();
}

TEST(WpRtfInpMerge, LineWithoutWordWrapGoesOnBeyondTheLineCapacity)
{
  MergeCase m;
  // The target's last line already holds nearly as many characters as a line can; the merged
  // paragraph fills it up and goes on in a new line.
  const std::string held(static_cast<size_t>(WPMaxLineCapacity - 600), 'h');
  TLine* line = m.Target.AddPar("")->FirstLine;
  ASSERT_TRUE(m.Target.Text.ReAllocLine(line, static_cast<int>(held.size()) + 4));
  std::copy(held.begin(), held.end(), line->Chars);
  std::fill(line->Attrs, line->Attrs + held.size(), m.Target.Text.ActAttr);
  line->Length = static_cast<uint16_t>(held.size());
  std::string text(2000, 'x');
  for (size_t i = 0; i < text.size(); i += 100)
    text[i] = static_cast<char>('a' + i / 100);
  TParagraph* par = m.Source.AddPar(text);
  par->Prop.Include(paprNoWordWrap);
  m.Driver.Merge(m.Source.Text);

  const TParagraph* merged = m.Target.Text.FirstPar();
  EXPECT_EQ(merged->Next, nullptr);
  ASSERT_NE(merged->FirstLine->Next, nullptr);
  EXPECT_GT(merged->FirstLine->Length, WPMaxLineCapacity - 40);
  std::string all;
  for (const std::string& l : AllLines(m.Target.Text))
    all += l;
  EXPECT_EQ(all, held + text) << "nothing is lost and the order stays";
  m.Check();
}

}  // namespace
}  // namespace ampwise
