#include "richtext/model/WPRtfTxt.h"

#include <gtest/gtest.h>

#include "TestText.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "support/RichTextChecker.h"
#include "support/RichTextDump.h"

namespace ampwise {
namespace {

using testing_support::CheckRichText;
using testing_support::PlainText;

class TextTest : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_EQ(CheckRichText(text), ""); }

  // Replaces the text by paragraphs of one line each; the cursor goes to the start.
  void Fill(std::initializer_list<const char*> paragraphs)
  {
    text.Clear();
    TParagraph* last = nullptr;
    for (const char* p : paragraphs) {
      if (!last) {
        last = text.FirstPar();
      } else {
        text.NewParagraph(last, 10);
      }
      SetLineText(text, last->FirstLine, p);
    }
    text.SetCPPosition(0);
  }

  TTestOwner owner;
  TTestText text{&owner};
};

TEST_F(TextTest, NewDocument)
{
  const TParagraph* par = text.FirstPar();
  ASSERT_NE(par, nullptr);
  EXPECT_EQ(par->Next, nullptr);
  EXPECT_EQ(par->FirstLine->Capacity, 44);
  EXPECT_EQ(par->FirstLine->Length, 0);
  EXPECT_NE(par->FirstLine->Attrs, nullptr);
  EXPECT_EQ(par->FirstLine->Attrs[0].Size, DefaultFontSize);
  EXPECT_TRUE(text.Empty());
  EXPECT_EQ(text.GetParCount(), 0);
  EXPECT_EQ(text.GetLineCount(), 0);
  EXPECT_EQ(text.GetPageCount(), 0);
  EXPECT_EQ(text.GetWordCount(), 0);
  EXPECT_EQ(text.Header().UsedUnit, UnitIn);
  EXPECT_EQ(text.ScreenPixelsPerInch, 96);
  EXPECT_TRUE(FNoPrinterInstalled);  // the test backend has no printer
  EXPECT_EQ(text.InsertPointAttr().TextColor(), 0x0000FF);
  EXPECT_TRUE(text.HiddenTextAttr().Hidden());
  EXPECT_EQ(text.HyperlinkTextAttr().Underline(), tsTRUE);
  EXPECT_EQ(text.NumberStyles().Count(), 6 + 3 + 9);
}

TEST_F(TextTest, LinesAndReallocation)
{
  TLine* line = nullptr;
  text.NewLine(line, 7);
  EXPECT_EQ(line->Capacity, 8);
  TLine* second = line;
  text.NewLine(second, 8);
  EXPECT_EQ(second->Capacity, 12);
  EXPECT_EQ(line->Next, second);
  EXPECT_EQ(second->Prev, line);

  EXPECT_TRUE(text.ReAllocLine(line, 11));
  EXPECT_EQ(line->Capacity, 12);
  ASSERT_TRUE(text.ReAllocLine(line, 22));
  std::memset(line->Chars, 'x', 20);
  line->Length = 20;
  EXPECT_TRUE(text.ReAllocLine(line, 10));
  EXPECT_EQ(line->Length, 9);
  EXPECT_EQ(line->Chars[9], 0);
  EXPECT_FALSE(text.ReAllocLine(nullptr, 10));

  // The capacity is 16 bits: growing beyond it fails and leaves the line as it was.
  EXPECT_TRUE(text.ReAllocLine(line, 65534));
  EXPECT_EQ(line->Capacity, 65534);
  EXPECT_FALSE(text.ReAllocLine(line, 65535));
  EXPECT_FALSE(text.ReAllocLine(line, 70000));
  EXPECT_EQ(line->Capacity, 65534);
  EXPECT_EQ(line->Length, 9);
  EXPECT_THROW(text.NewLine(line, WPMaxLineChars + 1), EWPEngineError);
  TLine* big = nullptr;
  text.NewLine(big, WPMaxLineChars);
  EXPECT_EQ(big->Capacity, 65535);
  for (TLine* l : {line, second, big}) {
    text.DestroyLineData(l);
    delete l;
  }
}

TEST_F(TextTest, LongTextIsSpreadOverLines)
{
  const std::string long_(70000, 'q');
  TAttr attr = text.ActAttr;
  attr.Font = 3;
  text.InsertTextAtCP(long_, attr);
  const TLine* first = text.FirstPar()->FirstLine->Next;  // after the empty cursor line
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->Next, nullptr);
  EXPECT_EQ(first->Next->Next, nullptr);
  EXPECT_EQ(first->Length + first->Next->Length, 70000);
  EXPECT_EQ(first->Attrs[0].Font, 3);
  EXPECT_EQ(first->Next->Attrs[first->Next->Length - 1].Font, 3);
  EXPECT_EQ(PlainText(text), long_);
  EXPECT_TRUE(text.Eof());
  EXPECT_EQ(text.GetCPPosition(), 70000);
}

TEST_F(TextTest, InsertInTheMiddleSplitsTheCursorLine)
{
  Fill({"abcdef"});
  text.SetCPPosition(2);
  text.InsertTextAtCP(std::string_view("XY\0Z", 4), text.ActAttr);  // stops at the zero
  EXPECT_EQ(PlainText(text), "abXYcdef");
  EXPECT_EQ(text.GetCPPosition(), 4);
  EXPECT_TRUE(text.FirstPar()->Prop.Contains(paprMustReformat));
  text.InsertTextAtCP("", text.ActAttr);
  EXPECT_EQ(PlainText(text), "abXYcdef");
}

TEST_F(TextTest, PositionsAndCounts)
{
  Fill({"a b", "1 2", "xyz"});
  EXPECT_EQ(text.GetParCount(), 3);
  EXPECT_EQ(text.GetWordCount(), 3);  // "a", "b" and "xyz"; digits start no word
  for (int p = 0; p <= 11; ++p) {
    text.SetCPPosition(p);
    EXPECT_EQ(text.GetCPPosition(), p) << p;
  }
  text.SetCPPosition(1000);
  EXPECT_TRUE(text.Eof());
  EXPECT_EQ(text.GetCPPosition(), 11);
  text.SetCPPosition(-3);
  EXPECT_TRUE(text.Bof());
  text.SetCPPosition(4);  // start of the second paragraph
  text.UnReadChar();
  EXPECT_EQ(text.GetCPPosition(), 3);
  text.FirstPar()->Next->Prop += paprNewPage;
  EXPECT_EQ(text.GetPageCount(), 2);
  EXPECT_TRUE(text.IsLastPage(1));
}

TEST_F(TextTest, WordCountsAndStatus)
{
  Fill({"a b"});
  EXPECT_EQ(text.GetWordCount(), 2);
  Fill({"1 2"});
  EXPECT_EQ(text.GetWordCount(), 0);

  Fill({"x", "y", "z"});
  std::vector<std::pair<TWPStatusItemCont, AnsiString>> status;
  text.OnSetStatusString = [&](TObject* sender, TWPStatusItemCont item, const AnsiString& s, const AnsiString& s2) {
    EXPECT_EQ(sender, &owner);
    EXPECT_EQ(s2, "");
    status.emplace_back(item, s);
  };
  text.SetCPPosition(1000);  // in the third paragraph
  text.UpdateStatus(stLine);
  text.UpdateStatus(stInsert);
  text.FileName = "/tmp/letters/a.rtf";
  text.UpdateStatus(stPathName);
  SetNowForTesting(EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 0, 0));
  text.UpdateStatus(stDate);
  text.UpdateStatus(stTime);
  ResetNow();
  ASSERT_EQ(status.size(), 5u);
  EXPECT_EQ(status[0].second, "3");
  EXPECT_EQ(status[1].second, "INS");
  EXPECT_EQ(status[2].second, "/tmp/letters/");
  EXPECT_EQ(status[3].second, DateToStr(EncodeDate(2024, 2, 29)));
  EXPECT_EQ(status[4].second, TimeToStr(EncodeTime(13, 5, 0, 0)));
}

TEST_F(TextTest, DeletingParagraphsAndLines)
{
  EXPECT_FALSE(text.DeleteParagraph());  // the only one: replaced by a new empty one
  EXPECT_TRUE(text.Empty());

  Fill({"one", "two", "three"});
  text.SetCPPosition(5);  // in "two"
  text.BlockStartPar = text.CPPar;
  text.BlockStartLine = text.CPLine;
  EXPECT_TRUE(text.DeleteParagraph());
  EXPECT_EQ(text.BlockStartPar, nullptr);  // the selection does not point into the freed paragraph
  EXPECT_EQ(PlainText(text), "one\nthree");
  EXPECT_EQ(text.GetCPPosition(), 4);  // start of "three"
  text.SetCPPosition(100);
  EXPECT_FALSE(text.DeleteParagraph());  // the last: the cursor goes back
  EXPECT_EQ(PlainText(text), "one");

  // A line holding the whole paragraph deletes the paragraph.
  Fill({"one", "two"});
  text.SetCPPosition(1);
  text.InsertTextAtCP("X", text.ActAttr);  // "o" "X" "ne" in three lines
  EXPECT_TRUE(text.DeleteLine());
  EXPECT_EQ(PlainText(text), "one\ntwo");
  text.SetCPPosition(5);
  EXPECT_FALSE(text.DeleteLine());
  EXPECT_EQ(PlainText(text), "one");
}

TEST_F(TextTest, MovingParagraphs)
{
  EXPECT_FALSE(text.MoveParagraph(text.FirstPar(), true));  // one paragraph
  Fill({"a", "b", "c"});
  TParagraph* a = text.FirstPar();
  TParagraph* c = a->Next->Next;
  text.CPPar = a;
  text.CPLine = a->FirstLine;
  EXPECT_FALSE(text.MoveParagraph(nullptr, true));
  EXPECT_FALSE(text.MoveParagraph(a, true));
  EXPECT_TRUE(text.MoveParagraph(c, true));
  EXPECT_EQ(PlainText(text), "b\nc\na");
  EXPECT_EQ(text.CPPar, a);
  EXPECT_TRUE(text.MoveParagraph(text.FirstPar(), false));
  EXPECT_EQ(PlainText(text), "a\nb\nc");
  a->Prop += paprIsTable;  // a table cell stays where it is
  EXPECT_FALSE(text.MoveParagraph(c, true));
  EXPECT_EQ(PlainText(text), "a\nb\nc");
}

TEST_F(TextTest, NewParagraphInherits)
{
  TParagraph* p = text.FirstPar();
  p->IndentLeft = 720;
  p->NumberStyle = 3;
  p->NumberValue = 4;
  p->Border.Lines = {BlEnabled, BlFinish, BlTop};
  p->Prop = {paprIsTable, paprKeep, paprIsMergeCommandStart};
  p->Color = 5;
  p->TabBits = 6;
  text.InsertTextAtCP("ab", TAttr{WrtStyle{afsBold}, 0, 0, 0, 0, 0, 0, 2, 12});
  TParagraph* q = p;
  EXPECT_EQ(text.NewParagraph(q, 10), 1);
  EXPECT_EQ(q->IndentLeft, 720);
  EXPECT_EQ(q->NumberValue, 5);
  EXPECT_TRUE(q->Prop.Contains(paprKeep));
  EXPECT_FALSE(q->Prop.Contains(paprIsTable));
  EXPECT_FALSE(q->Prop.Contains(paprIsMergeCommandStart));
  EXPECT_EQ(q->Color, 0);       // merge command paragraphs do not pass their colour on
  EXPECT_EQ(q->TabBits, 0u);    // nor does a table cell pass its tabs
  EXPECT_EQ(q->EndAttr.Font, 2);  // the last character's attribute
  EXPECT_EQ(q->Border.Lines, (TBorderType{BlEnabled, BlFinish, BlTop}));
  EXPECT_FALSE(p->Border.Lines.Contains(BlFinish));  // the finish mark moved on
  EXPECT_EQ(q->FirstLine->Capacity, 14);

  text.DontInheritBorders = true;
  TParagraph* r = q;
  text.NewParagraph(r, 0);
  EXPECT_TRUE(r->Border.Lines.Empty());
  EXPECT_FALSE(text.DontInheritBorders);  // one shot

  // Inserting in the middle renumbers the indexes behind.
  TParagraph* middle = p;
  EXPECT_EQ(text.NewParagraph(middle, 0), 3);
  EXPECT_EQ(middle->Index, 1);
  EXPECT_LT(p->SerialID, middle->SerialID);
}

TEST_F(TextTest, MemoryFormatsKeepTheCharacters)
{
  Fill({"Hello", "World"});
  const std::string before = PlainText(text);
  text.SetMemoryFormat(fmPlainText);
  EXPECT_EQ(text.MemoryFormat(), fmPlainText);
  EXPECT_FALSE(text.Header().RichMemoryFormat);
  EXPECT_EQ(CheckRichText(text), "");
  EXPECT_EQ(PlainText(text), before);
  TParagraph* last = text.FirstPar()->Next;
  text.NewParagraph(last, 3);  // plain lines have no attributes
  EXPECT_EQ(last->FirstLine->Attrs, nullptr);
  text.ActAttr.Font = 4;
  text.SetMemoryFormat(fmRichText);
  EXPECT_EQ(PlainText(text), before + "\n");
  EXPECT_EQ(text.FirstPar()->FirstLine->Attrs[4].Font, 4);
  EXPECT_EQ(text.FirstPar()->FirstLine->Attrs[4].Width, 16);  // from the font cache
  EXPECT_GE(text.Reformats, 2);
  EXPECT_TRUE(text.IsPlainText());
  text.FirstPar()->FirstLine->Attrs[0].Style += afsBold;
  EXPECT_FALSE(text.IsPlainText());
}

TEST_F(TextTest, OutOfRangeValuesAreClampedOrIgnored)
{
  text.SetColorTable(20, 0x123456);
  EXPECT_EQ(text.GetColorTable(20), 0x123456);
  EXPECT_FALSE(text.Header().Palette[20].Used);
  for (int bad : {-1, 255, 1000}) {
    SCOPED_TRACE(bad);
    text.SetColorTable(bad, 0xFFFFFF);
    EXPECT_EQ(text.GetColorTable(bad), 0);
  }
  EXPECT_EQ(text.AddColor(clNone), 0);
  EXPECT_EQ(text.AddColor(0x123456), 17);  // entries set by the table are not marked used

  // A full tab table reports the overflow once nothing can be freed.
  std::vector<TWPError> errors;
  text.OnError = [&](TObject*, TWPError e) { errors.push_back(e); };
  text.Header().LayoutResX = 1440;
  text.Header().RoundTabs = false;
  for (int i = 0; i < WPTabCount; ++i)
    text.Header().AddTab(100 + i, tkLeft);
  EXPECT_EQ(text.Header().AddTab(9000, tkLeft), 0);  // no paragraph uses the stops: all freed
  EXPECT_TRUE(errors.empty());
  for (int i = 1; i < WPTabCount; ++i)
    text.Header().AddTab(100 + i, tkLeft);
  text.FirstPar()->TabBits = ~uint64_t(0);
  EXPECT_EQ(text.Header().AddTab(9500, tkLeft), -1);
  EXPECT_EQ(errors, std::vector<TWPError>{wpeTooManyTabs});
}

TEST_F(TextTest, ZoomConversions)
{
  EXPECT_EQ(text.TwipToScreen(1440), 1440);
  text.Zoom = 50;
  EXPECT_EQ(text.TwipToScreen(1441), 721);  // halves away from zero
  EXPECT_EQ(text.ScreenToTwip(720), 1440);
  text.ZoomOff = true;
  EXPECT_EQ(text.TwipToScreen(1441), 1441);
  text.Rm1440 = true;
  text.TwipsPer1440 = 1440;
  EXPECT_EQ(text.TwipToScreen(1440), 96);
  EXPECT_EQ(text.ScreenToTwip(96), 1440);
  text.TwipsPer1440 = 0;
  EXPECT_EQ(text.TwipToScreen(1440), -1);  // no division by zero
}

TEST_F(TextTest, SpecialTextsAndWorkOnText)
{
  TWPSpecialTextProperty* all = text.CreateSpecialText(wpraOnAllPages, wpIsHeader);
  TWPSpecialTextProperty* first = text.CreateSpecialText(wpraOnFirstPage, wpIsHeader);
  EXPECT_EQ(text.CreateSpecialText(wpraOnAllPages, wpIsHeader), all);
  EXPECT_EQ(first->ID(), all->ID() + 1);
  EXPECT_EQ(text.FindSpecialText(0, wpIsHeader, false), first);
  EXPECT_EQ(text.FindSpecialText(1, wpIsHeader, false), all);
  EXPECT_EQ(text.FindSpecialText(0, wpIsFooter, false), nullptr);
  TWPSpecialTextProperty* odd = text.CreateSpecialText(wpraOnOddPages, wpIsHeader);
  EXPECT_EQ(text.FindSpecialText(2, wpIsHeader, false), odd);  // page 2 is the third, an odd page
  EXPECT_EQ(text.FindSpecialText(3, wpIsHeader, false), all);
  TWPSpecialTextProperty* lastFooter = text.CreateSpecialText(wpraOnLastPage, wpIsFooter);
  EXPECT_EQ(text.FindSpecialText(0, wpIsFooter, false), lastFooter);  // the only page is the last
  EXPECT_EQ(text.FindSpecialText(4, wpIsFooter, true), lastFooter);

  text.InsertTextAtCP("body", text.ActAttr);
  text.SetCPPosition(2);
  text.WorkOnRange = wpraOnFirstPage;
  text.SetWorkOnOptions(wpHeader);
  EXPECT_EQ(owner.WorkOnChanges, 1);
  EXPECT_EQ(text.WorkOnTextID(), first->ID());
  EXPECT_EQ(text.FirstPar(), first->FirstPar());
  EXPECT_EQ(CheckRichText(text), "");
  text.InsertTextAtCP("head", text.ActAttr);
  EXPECT_FALSE(text.DeleteParagraph());  // replaces the header's first paragraph
  text.InsertTextAtCP("new head", text.ActAttr);
  EXPECT_EQ(text.FirstPar(), first->FirstPar());  // the header follows its chain
  EXPECT_FALSE(text.HasHeaderOrFooter() && first->Empty());
  text.SetWorkOnOptions(wpBody);
  EXPECT_EQ(PlainText(text), "body");
  EXPECT_EQ(text.GetCPPosition(), 2);
  EXPECT_EQ(text.WorkOnTextID(), 0);
  EXPECT_TRUE(text.HasHeaderOrFooter());

  EXPECT_FALSE(text.SelectWorkOnTextID(all->ID()));
  EXPECT_EQ(text.WorkOnOptions(), wpHeader);
  EXPECT_EQ(text.FirstPar(), all->FirstPar());
  EXPECT_TRUE(text.SelectWorkOnTextID(all->ID()));
  // Deleting the header being edited goes back to the body first.
  text.HeaderFooter().DeleteText(wpIsHeader, wpraOnAllPages);
  EXPECT_EQ(text.WorkOnOptions(), wpBody);
  EXPECT_EQ(PlainText(text), "body");
  EXPECT_EQ(text.SpecialTextCount(), 3);

  // Named texts are found by name only for the named range.
  TWPSpecialTextProperty* named = text.HeaderFooter().Append(wpIsHeader, wpraNamed, "Memo");
  EXPECT_EQ(text.HeaderFooter().Find(wpIsHeader, wpraNamed, "MEMO"), named);
  EXPECT_EQ(text.HeaderFooter().Find(wpIsHeader, wpraNamed, "other"), nullptr);
  EXPECT_EQ(text.HeaderFooter().Find(wpIsHeader, wpraOnFirstPage, "whatever"), first);

  // Swapping a special text in directly.
  odd->SetWorkOnText(true);
  EXPECT_THROW(first->SetWorkOnText(true), EWPEngineModeError);
  EXPECT_TRUE(text.Empty());
  text.InsertTextAtCP("odd", text.ActAttr);
  EXPECT_FALSE(text.DeleteParagraph());
  odd->SetWorkOnText(false);
  EXPECT_TRUE(odd->Empty());  // keeps the new first paragraph
  EXPECT_EQ(PlainText(text), "body");

  // The document can be destroyed while a header is edited.
  text.SetWorkOnOptions(wpFooter);
}

// Switching to a header or footer while a special text is swapped in through its own SetWorkOnText
// first swaps that one back: the body saved for the switch is the body, and no two texts end up
// with one chain (freed twice when the document goes).
TEST_F(TextTest, WorkOnSwitchWhileASpecialTextIsSwappedIn)
{
  text.InsertTextAtCP("body", text.ActAttr);
  TParagraph* body = text.FirstPar();
  TWPSpecialTextProperty* footer = text.CreateSpecialText(wpraOnAllPages, wpIsFooter);
  TWPSpecialTextProperty* header = text.CreateSpecialText(wpraOnAllPages, wpIsHeader);
  footer->SetWorkOnText(true);
  text.InsertTextAtCP("foot", text.ActAttr);
  text.WorkOnRange = wpraOnAllPages;
  text.SetWorkOnOptions(wpHeader);
  EXPECT_FALSE(footer->Working());
  EXPECT_FALSE(text.WorkingOnSpecialText);
  EXPECT_EQ(text.FirstPar(), header->FirstPar());
  EXPECT_NE(footer->FirstPar(), header->FirstPar());
  footer->SetWorkOnText(false);  // already back: nothing
  EXPECT_NE(footer->FirstPar(), header->FirstPar());
  text.SetWorkOnOptions(wpBody);
  EXPECT_EQ(text.FirstPar(), body);
  EXPECT_EQ(PlainText(text), "body");
  ASSERT_NE(footer->FirstPar(), nullptr);
  std::string foot;
  for (const TLine* line = footer->FirstPar()->FirstLine; line; line = line->Next)
    foot.append(line->Chars, line->Length);
  EXPECT_EQ(foot, "foot");
}

// On a one-page text the only page is first and last page at once: a first-page text wins, a
// last-page text comes next, then the texts of all pages.
TEST_F(TextTest, OnePageTextKeepsItsHeaderAndLastPageFooter)
{
  text.InsertTextAtCP("body", text.ActAttr);
  TWPSpecialTextProperty* header = text.CreateSpecialText(wpraOnAllPages, wpIsHeader);
  TWPSpecialTextProperty* footer = text.CreateSpecialText(wpraOnLastPage, wpIsFooter);
  EXPECT_EQ(text.FindSpecialText(0, wpIsHeader, true), header);
  EXPECT_EQ(text.FindSpecialText(0, wpIsFooter, true), footer);
  TWPSpecialTextProperty* first = text.CreateSpecialText(wpraOnFirstPage, wpIsFooter);
  EXPECT_EQ(text.FindSpecialText(0, wpIsFooter, true), first);
  EXPECT_EQ(text.FindSpecialText(0, wpIsHeader, true), header);
}

TEST_F(TextTest, Watermarks)
{
  TWPWatermarkProperty* all = text.CreateWatermark(wpraOnAllPages);
  TWPWatermarkProperty* first = text.CreateWatermark(wpraOnFirstPage);
  EXPECT_EQ(text.CreateWatermark(wpraOnAllPages), all);
  EXPECT_EQ(text.FindWatermark(0), first);
  EXPECT_EQ(text.FindWatermark(3), all);
  text.DeleteWatermark(0);
  EXPECT_EQ(text.WatermarkCount(), 1);
  EXPECT_EQ(text.GetWatermark(0), first);
  delete first;
  EXPECT_EQ(text.WatermarkCount(), 0);
}

TEST_F(TextTest, NumberTexts)
{
  TWPRTFNumberingStyleCollection& styles = text.NumberStyles();
  EXPECT_EQ(styles.FindNumberStyle(-1, 3)->LevelInGroup, 3);
  EXPECT_EQ(styles.FindNumberStyle(-1, 3)->Group, 1);
  EXPECT_EQ(styles.InitGroupArray(1), 9);
  EXPECT_EQ(WPMakeNumberText(28, wp_lg_a), "AB");
  EXPECT_EQ(WPMakeNumberText(4, wp_i), "iv");
  EXPECT_EQ(WPMakeNumberText(49, wp_lg_i), "XLIX");
  EXPECT_EQ(WPMakeNumberText(100, wp_i), "c");
  EXPECT_EQ(WPMakeNumberText(0, wp_1), "0");

  // "1." "2." for a simple list, restarted by an unnumbered paragraph.
  Fill({"a", "b", "", "c", "d"});
  int i = 0;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next, ++i)
    if (i != 2)
      p->NumberStyle = 6;
  text.RenumberText();
  TWPRTFNumberingStyle* style = nullptr;
  std::vector<AnsiString> numbers;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    numbers.push_back(text.GetNumberText(p, style));
  EXPECT_EQ(numbers, (std::vector<AnsiString>{"1.", "2.", "", "1.", "2."}));

  // Outline group 1 with the outer levels in front.
  TWPRTFNumberingStyle* level1 = styles.FindNumberStyle(-1, 1);
  TWPRTFNumberingStyle* level2 = styles.FindNumberStyle(-1, 2);
  level2->UsePrev = true;
  i = 0;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next, ++i) {
    p->NumberStyle = static_cast<int16_t>(level1->Number);
    p->NumberLevel = i == 0 || i == 3 ? 1 : 2;
  }
  text.RenumberText();
  numbers.clear();
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    numbers.push_back(text.GetNumberText(p, style));
  EXPECT_EQ(numbers, (std::vector<AnsiString>{"I.", "I.A.", "I.B.", "II.", "II.A."}));
  EXPECT_EQ(style, level2);

  TParagraph* unknown = text.FirstPar();
  unknown->NumberStyle = 999;
  unknown->NumberValue = 7;
  EXPECT_EQ(text.GetNumberText(unknown, style), "7.");
  EXPECT_EQ(style, nullptr);

  int calls = 0;
  text.OnRenumber = [&] { ++calls; };
  text.RenumberText();
  EXPECT_EQ(calls, 1);
}

TEST_F(TextTest, ProgressReports)
{
  EXPECT_EQ(text.WPGaugeIn(10), 1);  // no handler: nothing happens
  text.WPGaugeInc(5);
  text.WPGaugeOut();
  std::vector<int> values;
  text.OnSetGaugeValue = [&](TObject*, int v) { values.push_back(v); };
  EXPECT_EQ(text.WPGaugeIn(200), 2);  // half a unit per step: report every second step
  text.WPGaugeInc(1);
  text.WPGaugeInc(2);
  text.WPGaugeRestrictSub(50);
  text.WPGaugeIn(5);  // runs from 1 to 50
  text.WPGaugeInc(5);
  text.WPGaugeOut();
  owner.SetLoading(true);
  text.WPGaugeInc(100);  // silent while loading
  owner.SetLoading(false);
  text.WPGaugeOut();
  text.WPGaugeReset();
  EXPECT_EQ(values, (std::vector<int>{1, 50, 50, 100, 0, 0}));
}

TEST_F(TextTest, ClearKeepsWhatItIsToldTo)
{
  Fill({"x", "y"});
  text.Header().AddFontName("Arial");
  text.Header().LayoutResX = 1440;
  text.Header().AddTab(720, tkLeft);
  text.CreateSpecialText(wpraOnAllPages, wpIsFooter);
  auto* keep = static_cast<TWPRTFExtraDataItem*>(text.RTFVariables.Add());
  keep->Name = "Title";
  keep->Text = "kept";
  keep->Options = {wpxDoNotClear, wpxDoNotRemoveOnClear};
  auto* emptied = static_cast<TWPRTFExtraDataItem*>(text.RTFVariables.Add());
  emptied->Text = "gone";
  emptied->Options = {wpxDoNotRemoveOnClear};
  text.RTFVariables.Add();
  text.TableList.Append();
  text.Clear();
  EXPECT_TRUE(text.Empty());
  EXPECT_EQ(text.FirstPar()->FirstLine->Capacity, 104);
  EXPECT_TRUE(text.Header().Font(0).Name.empty());
  EXPECT_EQ(text.Header().Tab(0).Pos, 0);
  EXPECT_EQ(text.SpecialTextCount(), 0);
  ASSERT_EQ(text.RTFVariables.Count(), 2);
  EXPECT_EQ(text.RTFVariables.GetItem(0)->Text, "kept");
  EXPECT_EQ(text.RTFVariables.GetItem(1)->Text, "");
  EXPECT_TRUE(text.TableList.Empty());
  EXPECT_EQ(text.FirstPar()->SerialID, 1u);

  text.KeepSpecialTexts = true;
  text.CreateSpecialText(wpraOnAllPages, wpIsFooter);
  text.Clear();
  EXPECT_EQ(text.SpecialTextCount(), 1);
}

TEST(TextOwner, PrinterListDecidesNoPrinter)
{
  auto backend = std::make_unique<TRecordingPrinterBackend>();
  TRecordedPrinter office;
  office.Name = "Office";
  backend->AddPrinter(office);
  TPrinterBackendGuard guard(std::move(backend));
  TTestText text(nullptr);
  EXPECT_FALSE(FNoPrinterInstalled);
  EXPECT_EQ(&text.OwnerControl(), &text.OwnerControl());  // a neutral owner without a control
}

}  // namespace
}  // namespace ampwise
