// Line heights, pagination and positions of the layout half (rm1440, Letter, 1-inch margins).
#include <array>

#include "platform/graphics/FontTestSupport.h"
#include "platform/core/Streams.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/model/WpReader.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

using test::LayoutText;

std::vector<int> LinesPerPage(const TWPRTFTextPaint& text)
{
  std::vector<int> pages;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
      if (pages.size() <= l->Page)
        pages.resize(l->Page + 1u);
      ++pages[l->Page];
    }
  return pages;
}

TParagraph* Exact(TParagraph* par, int spacing = -300)
{
  par->SpaceBetween = static_cast<int16_t>(spacing);
  return par;
}

TEST(WPRtfIOPagination, ExactSpacingFillsPages)
{
  LayoutText t;
  for (int i = 0; i < 100; ++i)
    Exact(t.AddPar("line"));
  t.Text.ReformatAll();
  EXPECT_EQ(LinesPerPage(t.Text), (std::vector<int>{43, 43, 14}));
  EXPECT_EQ(t.Text.LayoutPageCount, 3);

  TAttr big = t.Text.ActAttr;
  big.Size = 20;
  TParagraph* large = Exact(t.AddPar("big", &big));
  TParagraph* mult = t.AddPar("mult");
  mult->Prop.Include(paprMultSpacing);
  mult->SpaceBetween = 120;
  t.Text.ReformatAll();
  EXPECT_EQ(large->FirstLine->Height, 300);
  EXPECT_EQ(mult->SpaceBetween, 240);
  t.Check();
}

TEST(WPRtfIOPagination, BorderFrames)
{
  LayoutText t;
  TParagraph* a = Exact(t.AddPar("a"));
  TParagraph* b = Exact(t.AddPar("b"));
  for (TParagraph* p : {a, b}) {
    p->Border.Lines = TBorderType{BlEnabled, BLBox};
    p->Border.Spacing = 3;  // 60 twips
  }
  t.Text.ReformatAll();
  EXPECT_EQ(a->FirstLine->Height, 360);
  EXPECT_EQ(a->FirstLine->Base - b->FirstLine->Base, 60);
  EXPECT_EQ(b->FirstLine->Height, 360);
  a->Border.Lines.Include(BlFinish);
  t.Text.ReformatAll();
  EXPECT_EQ(a->FirstLine->Height, 420);
  EXPECT_EQ(b->FirstLine->Height, 420);
  t.Check();
}

TEST(WPRtfIOPagination, KeepWithNextAndKeptParagraphs)
{
  LayoutText t;
  for (int i = 0; i < 41; ++i)
    Exact(t.AddPar("x"));
  TParagraph* heading = Exact(t.AddPar("heading"));
  heading->Prop.Include(paprKeepN);
  Exact(t.AddPar("one\ntwo\nthree"));
  t.Text.ReformatAll();
  EXPECT_TRUE(heading->FirstLine->State.Contains(listAutoNewPage));
  EXPECT_EQ(LinesPerPage(t.Text), (std::vector<int>{41, 4}));

  // A kept paragraph taller than a page starts a page and breaks at its overflowing line.
  LayoutText k;
  for (int i = 0; i < 10; ++i)
    Exact(k.AddPar("x"));
  std::string lines;
  for (int i = 0; i < 50; ++i)
    lines += i ? "\nl" : "l";
  TParagraph* kept = Exact(k.AddPar(lines));
  kept->Prop.Include(paprKeep);
  k.Text.ReformatAll();
  EXPECT_EQ(LinesPerPage(k.Text), (std::vector<int>{10, 43, 7}));
  k.Check();
}

TEST(WPRtfIOPagination, ManualBreakViewAndPageViews)
{
  LayoutText t;
  for (int i = 0; i < 50; ++i)
    Exact(t.AddPar("x"));
  TParagraph* manual = Exact(t.AddPar("manual"));
  manual->Prop.Include(paprNewPage);
  t.Text.SetLayoutMode(wplayShowManualPageBreaks);
  t.Text.ReformatAll();
  EXPECT_EQ(LinesPerPage(t.Text), (std::vector<int>{50, 1}));

  t.Text.SetLayoutMode(wplayLayout);
  t.Text.ReformatAll();
  EXPECT_EQ(LinesPerPage(t.Text), (std::vector<int>{43, 7, 1}));
  // The first line of a page stands below the top margin and half the gap.
  EXPECT_EQ(t.Text.FirstPar()->FirstLine->Top, 1440 + 180);
  t.Check();
}

TEST(WPRtfIOPagination, MeasuredPagesSmallerThanALine)
{
  LayoutText t;
  t.Text.OnMeasurePage = [](TObject*, int, int& height, int& top, int& bottom) {
    top = 0;
    bottom = 0;
    height = 100;
  };
  for (int i = 0; i < 5; ++i)
    t.AddPar("paragraph");
  t.Text.ReformatAll();
  EXPECT_EQ(LinesPerPage(t.Text), (std::vector<int>{1, 1, 1, 1, 1}));
  t.Check();
}

TEST(WPRtfIOPagination, KeepBreaksKeepsEveryPageStart)
{
  LayoutText t;
  std::string lines;
  for (int i = 0; i < 12 * 43; ++i)
    lines += i ? "\nl" : "l";
  TParagraph* par = Exact(t.AddPar(lines));
  t.Text.ReformatAll();
  auto starts = [&] {
    std::vector<int> out;
    int index = 0;
    for (const TLine* l = par->FirstLine; l; l = l->Next, ++index)
      if (l->State.Contains(listAutoNewPage))
        out.push_back(index);
    return out;
  };
  const std::vector<int> before = starts();
  ASSERT_EQ(before.size(), 11u);
  t.Text.KeepBreaks = true;
  par->SpaceBetween = -200;  // the lines get smaller; the kept page starts stay
  t.Text.ReformatAll();
  EXPECT_EQ(starts(), before);
  t.Check();
}

// A row of three cells of 2, 5 and 3 exact lines.
std::array<TParagraph*, 3> AddRowOfTwoFiveThree(LayoutText& t)
{
  const char* texts[3] = {"a\nb", "a\nb\nc\nd\ne", "a\nb\nc"};
  std::array<TParagraph*, 3> cells{};
  for (int i = 0; i < 3; ++i) {
    cells[i] = Exact(t.AddPar(texts[i]));
    cells[i]->Prop.Include(paprIsTable);
    cells[i]->Cell = new TWPCell();
    cells[i]->Cell->Start = static_cast<uint8_t>(i * 85);
    cells[i]->Cell->Width = 85;
    if (i < 2)
      cells[i]->Prop.Include(paprIsLeftPar);
    if (i > 0)
      cells[i]->Prop.Include(paprIsRightPar);
  }
  return cells;
}

// A row of a cell 140 lines high (42,000 twips) beside an empty one, whose fill would pass the
// 16-bit space after: the two cells.
std::pair<TParagraph*, TParagraph*> AddRowPastItsFills(LayoutText& t)
{
  std::string lines;
  for (int i = 0; i < 140; ++i)
    lines += i ? "\nl" : "l";
  TParagraph* tall = Exact(t.AddPar(lines));
  TParagraph* empty = Exact(t.AddPar(""));
  for (TParagraph* p : {tall, empty}) {
    p->Prop.Include(paprIsTable);
    p->Cell = new TWPCell();
    p->Cell->Width = 127;
  }
  tall->Prop.Include(paprIsLeftPar);
  empty->Prop.Include(paprIsRightPar);
  return {tall, empty};
}

TEST(WPRtfIOPagination, TableRowHeightsAndFills)
{
  LayoutText t;
  const std::array<TParagraph*, 3> cells = AddRowOfTwoFiveThree(t);
  t.Text.ReformatAll();
  EXPECT_EQ(cells[0]->SpaceAfter, 900);
  EXPECT_EQ(cells[1]->SpaceAfter, 0);
  EXPECT_EQ(cells[2]->SpaceAfter, 600);
  int rowHeight = 0;
  for (const TLine* l = cells[0]->FirstLine; l; l = l->Next)
    rowHeight += l->Height;
  EXPECT_EQ(rowHeight, 1500);

  // A fill beyond the 16-bit space after saturates.
  const TParagraph* empty = AddRowPastItsFills(t).second;
  t.Text.ReformatAll();
  EXPECT_EQ(empty->SpaceAfter, 32767);
  t.Check();
}

// A row whose tallest cell passes what a cell's 16-bit fill can make up: the paragraph after it
// starts below that cell, also when only the paragraph after it is laid out again.
TEST(WPRtfIOPagination, ParagraphAfterARowPastItsFillsStartsBelowTheTallestCell)
{
  LayoutText t;
  const TParagraph* tall = AddRowPastItsFills(t).first;
  TParagraph* after = t.AddPar("after");
  t.AddPar("last");
  t.Text.ReformatAll();
  const TLine* bottom = tall->FirstLine;
  while (bottom->Next)
    bottom = bottom->Next;
  const int rowBottom = bottom->Top + bottom->Height;
  ASSERT_EQ(after->FirstLine->Top, rowBottom);
  const std::string full = edit_script::LayoutShape(t.Text);

  after->Prop.Include(paprMustReformat);
  t.Text.ReformatText(true);
  EXPECT_EQ(after->FirstLine->Top, rowBottom);
  EXPECT_EQ(edit_script::LayoutShape(t.Text), full);
  t.Check();
}

TEST(WPRtfIOPagination, StoredLineHeightsCarryThousandths)
{
  LayoutText t(rmNormal);
  for (int i = 0; i < 100; ++i)
    t.AddPar("stored");
  t.Text.ReformatAll();
  t.Text.StoredLayout = true;
  for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
    p->FirstLine->LayoutValues[2] = 250;
  t.Text.ReformatAll();
  int sum = 0;
  for (const TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
    sum += p->FirstLine->Height;
  EXPECT_TRUE(sum == 1666 || sum == 1667) << sum;
  t.Check();
}

TEST(WPRtfIOPositions, FlatLineAndParagraphPositions)
{
  LayoutText t;
  TParagraph* first = t.AddPar("ab");
  TParagraph* second = t.AddPar("cd");
  t.Text.ReformatAll();
  struct Case {
    int Flat, Line, Par, PosInPar;
    TParagraph* ExpectedPar;
    int ExpectedPos;
  };
  const std::vector<Case> cases = {
      {3, 0, 0, 0, second, 0}, {2, 0, 0, 0, first, 2}, {0, 1, 0, 0, second, 0},
      {0, 0, 1, 1, second, 1}, {0, 0, 1, 99, second, 2}, {0, 0, 5, 0, second, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Flat * 1000 + c.Par * 10 + c.PosInPar);
    t.Text.CPPar = first;
    t.Text.CPLine = first->FirstLine;
    t.Text.CPPosition = 0;
    t.Text.SetPosition(c.Flat, c.Line, c.Par, c.PosInPar);
    EXPECT_EQ(t.Text.CPPar, c.ExpectedPar);
    EXPECT_EQ(t.Text.CPPosition, c.ExpectedPos);
    t.Check();
  }
  int flat, line, par, posInPar;
  t.Text.InternGetPosition(flat, line, par, posInPar, second, second->FirstLine, 1);
  EXPECT_EQ(flat, 4);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(par, 1);
  EXPECT_EQ(posInPar, 1);
  TParagraph* p;
  TLine* l;
  EXPECT_EQ(t.Text.GetPageStart(0, p, l, flat), 0);
  EXPECT_EQ(p, first);
  EXPECT_EQ(flat, 0);
  EXPECT_EQ(t.Text.GetPageLength(first, first->FirstLine), 6);
  EXPECT_EQ(t.Text.GetLineNumber(), 1);
  second->Prop.Include(paprNewPage);
  EXPECT_EQ(t.Text.GetPageStart(1, p, l, flat), 1);
  EXPECT_EQ(p, second);
  EXPECT_EQ(flat, 3);
  EXPECT_EQ(t.Text.GetLineNumber(), 0);
  EXPECT_EQ(t.Text.GetPageNumber(), 1);
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

void LoadRtf(test::LayoutText& t, std::string_view rtf)
{
  InitWpReaderUnit();
  WPRegisterReadersAndWriters();
  testing_support::LoadRtf(t.Text, rtf);
  t.Text.ReformatAll();
}

TEST(WPRtfIOLoaded, BorderSpacingFromTheFileInTwips)
{
  test::LayoutText t;
  LoadRtf(t, "{\\rtf1\\pard\\box\\brsp60 framed\\par}");
  TParagraph* par = t.Text.FirstPar();
  EXPECT_EQ(par->Border.Spacing, 3);
  EXPECT_EQ(t.Text.ParBorderLeft(par, false) - t.Text.ParBorderLeft(par, true), 60);
  t.Check();
}

TEST(WPRtfIOLoaded, SeventyThousandLettersLaidOut)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::LayoutText t;
  LoadRtf(t, "{\\rtf1\\f0\\fs20 " + std::string(70000, 'x') + "\\par}");
  int lines = 0, total = 0;
  for (const TLine* l = t.Text.FirstPar()->FirstLine; l; l = l->Next) {
    ++lines;
    total += l->Length;
  }
  EXPECT_EQ(total, 70000);
  EXPECT_GT(lines, 100);
  EXPECT_GT(t.Text.LayoutPageCount, 5);
  t.Check();
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

TEST(WPRtfStringsView, LinesAreParagraphs)
{
  test::LayoutText t;
  TWPRtfStrings lines(&t.Text);
  EXPECT_EQ(lines.Count(), 0);  // one empty paragraph: no lines
  t.AddPar("one");
  t.AddPar("two");
  t.AddPar("three");
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Strings(0), "one");
  EXPECT_EQ(lines.Strings(2), "three");
  EXPECT_EQ(lines.Strings(1), "two");
  lines.SetStrings(1, "TWO");
  EXPECT_EQ(lines.Strings(1), "TWO");
  lines.Insert(0, "zero");
  EXPECT_EQ(lines.Strings(0), "zero");
  EXPECT_EQ(lines.Strings(3), "three");
  lines.Delete(0);
  EXPECT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Strings(0), "one");
  // A line inserted at i stands at i; at the count it is appended.
  lines.Insert(2, "between");
  lines.Insert(4, "last");
  EXPECT_EQ(lines.Strings(1), "TWO");
  EXPECT_EQ(lines.Strings(2), "between");
  EXPECT_EQ(lines.Strings(3), "three");
  EXPECT_EQ(lines.Strings(4), "last");
  lines.Delete(4);
  lines.Delete(2);

  // Outside the lines: the string list's error, nothing changed.
  for (int bad : {-1, 3, 99}) {
    SCOPED_TRACE(bad);
    try {
      lines.SetStrings(bad, "x");
      ADD_FAILURE() << "no error";
    } catch (const EStringListError& e) {
      EXPECT_EQ(std::string(e.Message()), "List index out of bounds (" + std::to_string(bad) + ")");
    }
    EXPECT_THROW(lines.Delete(bad), EStringListError);
  }
  EXPECT_EQ(lines.Strings(2), "three");
  t.Check();
}

TEST(WPRtfStringsView, FailedLoadKeepsTheText)
{
  InitWpReaderUnit();
  WPRegisterReadersAndWriters();
  test::LayoutText t;
  t.AddPar("kept");
  TWPRtfStrings lines(&t.Text);
  t.Text.TextLoadFormat = "ANSI";
  // A stream that cannot be read.
  class TBrokenStream : public TMemoryStream {
  public:
    int64_t Read(void*, int64_t) override { throw EReadError("read error"); }
  } bad;
  bad.WriteString("{\\rtf1 lost\\par}");
  bad.SetPosition(0);
  lines.LoadFromStream(bad);
  EXPECT_NE(t.Text.LastResult, ecOK);
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines.Strings(0), "kept");
  TMemoryStream good;
  good.WriteString("{\\rtf1 first\\par second\\par}");
  good.SetPosition(0);
  lines.LoadFromStream(good);
  EXPECT_EQ(t.Text.LastResult, ecOK);
  EXPECT_EQ(lines.Strings(0), "first");
  EXPECT_EQ(lines.Strings(1), "second");
  EXPECT_EQ(t.Text.TextLoadFormat, "ANSI");
  t.Check();
}

// Lines put or inserted anywhere keep every character, longer than one storage line too, and take
// the current attribute, which stays the current one.
TEST(WPRtfStringsView, PutAndInsertKeepLongLinesAndUseTheCurrentAttribute)
{
  test::LayoutText t;
  t.AddPar("one");
  t.AddPar("two");
  TWPRtfStrings lines(&t.Text);
  std::string big(70000, 'x');
  big.back() = 'y';
  for (int at : {1, 0, 2}) {  // 2: appended
    SCOPED_TRACE(at);
    lines.Insert(at, big);
    EXPECT_TRUE(lines.Strings(at) == big) << lines.Strings(at).size();
    lines.Delete(at);
  }
  lines.SetStrings(1, big);
  EXPECT_TRUE(lines.Strings(1) == big) << lines.Strings(1).size();

  TAttr current = t.Text.ActAttr;
  current.Font = 5;
  current.Style += afsBold;
  t.Text.ActAttr = current;
  lines.SetStrings(0, "put");
  lines.Insert(1, "inserted");
  for (TParagraph* par : {t.Text.FirstPar(), t.Text.FirstPar()->Next}) {
    ASSERT_NE(par->FirstLine->Attrs, nullptr);
    for (int i = 0; i < par->FirstLine->Length; ++i)
      EXPECT_TRUE(WPSameAttrForOutput(par->FirstLine->Attrs[i], current)) << i;
  }
  EXPECT_TRUE(WPSameAttrForOutput(t.Text.ActAttr, current));
  t.Check();
}

TEST(WPRtfStringsView, ReadingEveryLineWalksOnceAndForgetsOnChange)
{
  test::LayoutText t;
  for (int i = 0; i < 2000; ++i)
    t.AddPar("line " + std::to_string(i));
  TWPRtfStrings lines(&t.Text);
  for (int i = 0; i < 2000; i += 7)
    ASSERT_EQ(lines.Strings(i), "line " + std::to_string(i));
  t.Text.ReformatAll();  // a layout forgets the remembered paragraph
  t.Text.DeletePar(0);
  t.Text.ReformatText(true);
  EXPECT_EQ(lines.Strings(1999 - 7), "line " + std::to_string(2000 - 7));
  EXPECT_EQ(lines.Strings(0), "line 1");
  t.Check();
}

TEST(WPRtfStorage, HoldsADocument)
{
  InitWpReaderUnit();
  WPRegisterReadersAndWriters();
  TWPRtfStorage storage(nullptr);
  EXPECT_TRUE(storage.IsEmpty());
  TMemoryStream stream;
  stream.WriteString("{\\rtf1 stored\\par}");
  stream.SetPosition(0);
  storage.LoadFromStream(&stream);
  EXPECT_FALSE(storage.IsEmpty());
  TMemoryStream out;
  storage.GetRtfText()->TextSaveFormat = "ANSI";
  storage.SaveToStream(&out);
  EXPECT_NE(std::string(out.Bytes()).find("stored"), std::string::npos);
  storage.Clear();
  EXPECT_TRUE(storage.IsEmpty());
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// Heights beyond the 16-bit line fields saturate instead of wrapping.
TEST(WPRtfIOPagination, HeightsSaturate)
{
  test::LayoutText t;
  TParagraph* spaced = t.AddPar("spaced");
  spaced->SpaceBefore = 32767;
  spaced->SpaceAfter = 32767;
  TTextObj* ref = t.Text.ObjReferenceList.Add(new TWPObjectBase(nullptr));
  ref->Typ = wpotChar;
  ref->Width = 1440;
  ref->Height = 50 * 1440;  // a 50-inch object
  TParagraph* object = t.AddPar("\x01");
  object->FirstLine->Attrs[0].Style.Include(afsIsObject);
  object->FirstLine->Attrs[0].Reference = static_cast<uint32_t>(t.Text.ObjReferenceList.FindReference(ref));
  t.Text.ReformatAll();
  EXPECT_EQ(spaced->FirstLine->Height, 65535);
  EXPECT_EQ(object->FirstLine->Attrs[0].Height, 65535);
  EXPECT_EQ(object->FirstLine->Height, 65535);
  EXPECT_GT(object->FirstLine->Top, spaced->FirstLine->Top);
  t.Check();
}

TEST(WPRtfPADBCS, LeadBytesAndPairs)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::LayoutText t;
  TAttr attr = t.Text.ActAttr;
  bool lead = false;
  EXPECT_TRUE(t.Text.DBCSIsDBCSLeadByte(lead, 0x81, attr, SHIFTJIS_CHARSET));
  EXPECT_FALSE(t.Text.DBCSIsDBCSLeadByte(lead, 'a', attr, SHIFTJIS_CHARSET));
  EXPECT_FALSE(t.Text.DBCSIsDBCSLeadByte(lead, 0x81, attr, ANSI_CHARSET));
  t.Text.DBCSMode = {wpdb_Enabled};
  t.Text.DBCSTestMode = true;  // only "a" is a lead byte
  TParagraph* par = t.AddPar(std::string(76, 'x') + "ab" + "yy");
  t.Text.ReformatAll();
  // The pair "ab" does not split over the line end.
  EXPECT_EQ(t.LineLengths(par), (std::vector<int>{76, 4}));
  EXPECT_TRUE(par->FirstLine->Next->Attrs[0].Style.Contains(afsDBCSOne));
  EXPECT_TRUE(par->FirstLine->Next->Attrs[1].Style.Contains(afsDBCSTwo));
  t.Check();

  // A pair whose bytes stand on two storage lines (laid out before the mode was on) is still one
  // character: marked, and joined on one line by the next layout.
  t.Text.DBCSMode = {};
  TParagraph* split = t.AddPar(std::string(76, 'x') + "ab" + "yy");
  t.Text.ReformatAll();
  ASSERT_EQ(split->FirstLine->Chars[split->FirstLine->Length - 1], 'a');
  t.Text.DBCSMode = {wpdb_Enabled};
  t.Text.InitializePar(split);
  EXPECT_TRUE(split->FirstLine->Attrs[split->FirstLine->Length - 1].Style.Contains(afsDBCSOne));
  EXPECT_TRUE(split->FirstLine->Next->Attrs[0].Style.Contains(afsDBCSTwo));
  EXPECT_FALSE(split->FirstLine->Next->Attrs[1].Style.Contains(afsDBCSOne));
  split->Prop.Include(paprMustReformat);
  t.Text.ReformatAll();
  EXPECT_EQ(t.LineLengths(split), (std::vector<int>{76, 4}));
  EXPECT_TRUE(split->FirstLine->Next->Attrs[0].Style.Contains(afsDBCSOne));
  EXPECT_TRUE(split->FirstLine->Next->Attrs[1].Style.Contains(afsDBCSTwo));
  t.Check();
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// A row of cells of 2, 5 and 3 exact lines: the first centred, the last at the bottom. Their fills
// stand above their text as space before; a second layout changes nothing.
TEST(WPRtfIOPagination, VerticallyAlignedCells)
{
  LayoutText t;
  const std::array<TParagraph*, 3> cells = AddRowOfTwoFiveThree(t);
  cells[0]->Prop.Include(paprVertAlCenter);
  cells[2]->Prop.Include(paprVertAlBottom);
  Exact(t.AddPar("below"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    t.Text.ReformatAll();
    EXPECT_EQ(cells[0]->SpaceBefore, 450);
    EXPECT_EQ(cells[0]->SpaceAfter, 450);
    EXPECT_EQ(cells[2]->SpaceBefore, 600);
    EXPECT_EQ(cells[2]->SpaceAfter, 0);
    const TLine* a = cells[0]->FirstLine;
    EXPECT_EQ(a->Height, 750);
    EXPECT_EQ(a->Next->Top, a->Top + 750);
    EXPECT_EQ(a->Next->Height, 750);
    EXPECT_EQ(a->Base - cells[1]->FirstLine->Base, 450);
    const TLine* c = cells[2]->FirstLine;
    EXPECT_EQ(c->Height, 900);
    EXPECT_EQ(c->Next->Next->Top + c->Next->Next->Height, c->Top + 1500);
    EXPECT_EQ(t.Text.FirstPar()->Next->Next->Next->FirstLine->Top, 1500);
    t.Check();
  }
}

// An object in the text flow records its place on its page in twips: x from the page's left
// edge, y from its top, the same in the continuous view and in the page view.
TEST(WPRtfIOPagination, ObjectsInTheFlowKnowTheirPlaceOnThePage)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::LayoutText t;
  for (int i = 0; i < 44; ++i)
    Exact(t.AddPar("x"));
  TTextObj* ref = t.Text.ObjReferenceList.Add(new TWPObjectBase(nullptr));
  ref->Typ = wpotChar;
  ref->Width = 1440;
  ref->Height = 1440;
  TParagraph* par = t.AddPar("abc\x01");
  par->FirstLine->Attrs[3].Style.Include(afsIsObject);
  par->FirstLine->Attrs[3].Reference = static_cast<uint32_t>(t.Text.ObjReferenceList.FindReference(ref));
  for (TWPLayoutMode mode : {wplayNormal, wplayLayout}) {
    SCOPED_TRACE(static_cast<int>(mode));
    t.Text.SetLayoutMode(mode);
    t.Text.ReformatAll();
    ASSERT_EQ(par->FirstLine->Page, 1);
    EXPECT_EQ(ref->PositionX, 1440 + 3 * 120);
    // The second line of the page; the object stands on the line's base.
    const TLine* line = par->FirstLine;
    EXPECT_EQ(ref->PositionY, 1440 + 300 + line->Base - line->Attrs[3].Base);
    t.Check();
  }
}

// A picture in a line with descenders: the line holds the picture above its baseline and the
// descenders below it, so the picture starts at the line's top, below the line before (screen
// and print lay out alike).
TEST(WPRtfIOLayout, APictureBesideDescendersStaysBelowTheLineBefore)
{
  for (const TWPScreenResMode mode : {rmNormal, rm1440}) {
    SCOPED_TRACE(static_cast<int>(mode));
    test::LayoutText t(mode);
    TParagraph* above = t.AddPar("gjpqy above");
    TTextObj* ref = t.Text.ObjReferenceList.Add(new TWPObjectBase(nullptr));
    ref->Typ = wpotChar;
    ref->Width = 720;
    ref->Height = 720;
    TParagraph* par = t.AddPar("gy\x01gy");
    par->FirstLine->Attrs[2].Style.Include(afsIsObject);
    par->FirstLine->Attrs[2].Reference = static_cast<uint32_t>(t.Text.ObjReferenceList.FindReference(ref));
    t.Text.ReformatAll();
    const TLine* line = par->FirstLine;
    const TAttr& picture = line->Attrs[2];
    const TAttr& letter = line->Attrs[0];
    ASSERT_GT(letter.Height - letter.Base, 0);
    EXPECT_GE(line->Top, above->FirstLine->Top + above->FirstLine->Height);
    EXPECT_GE(line->Base, picture.Base) << "the picture's top lies above the line";
    EXPECT_GE(line->Height - line->Base, letter.Height - letter.Base) << "the descenders lie below the line";
    t.Check();
  }
}

TEST(WPRtfStringsView, DirectModelChangesAreSeenWithoutALayout)
{
  test::LayoutText t;
  for (int i = 0; i < 50; ++i)
    t.AddPar("line " + std::to_string(i));
  TWPRtfStrings lines(&t.Text);
  EXPECT_EQ(lines.Strings(0), "line 0");
  t.Text.DeletePar(0);  // the remembered paragraph is freed
  EXPECT_EQ(lines.Strings(0), "line 1");
  EXPECT_EQ(lines.Strings(10), "line 11");
  t.Text.InsertPar(4, "new", 3, nullptr);  // after paragraph 4
  EXPECT_EQ(lines.Strings(10), "line 10");
  EXPECT_EQ(lines.Strings(5), "new");
  t.Text.CPPar = t.Text.ParagraphByNumber(2, true);
  t.Text.CPLine = t.Text.CPPar->FirstLine;
  ASSERT_TRUE(t.Text.MoveParagraph(t.Text.ParagraphByNumber(7, true), true));
  EXPECT_EQ(lines.Strings(5), "line 6");
  EXPECT_EQ(lines.Strings(7), "line 3");
}

}  // namespace
}  // namespace ampwise
