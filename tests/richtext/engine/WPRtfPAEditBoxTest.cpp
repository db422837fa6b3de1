// Edit-box modes: character limits, auto size, refusing what does not fit (with its undo records),
// and two boxes chained by their handlers passing text on and pulling it back.
#include <functional>

#include "platform/core/Streams.h"
#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/ViewTestSupport.h"

namespace ampwise {
namespace {

using test::LayoutText;

// An edit box: its size is the engine's visible size; Changing snapshots the text as the edit
// control does; the flow events are the handlers a form would assign.
class BoxOwner : public test::RecordingOwner {
public:
  bool Changing()
  {
    if (Engine->EditBoxModes.Contains(wpemLimitTextHeight) &&
        Engine->GetTextHeight() > Engine->VisibleHeight + Engine->TwipToScreen(4))
      return false;
    Engine->SaveEditBoxSnapshot();
    return true;
  }
  void SetControlSize(int width, int height) override
  {
    RecordingOwner::SetControlSize(width, height);
    Engine->VisibleWidth = width;
    Engine->VisibleHeight = height;
    Engine->UpdateResolution();
  }
  bool EditBoxChangeWidth(int& width, int& height, bool& change) override
  {
    Log("ChangeWidth " + std::to_string(width));
    if (OnChange)
      OnChange(width, height, change);
    return true;
  }
  bool EditBoxChangeHeight(int& width, int& height, bool& change) override
  {
    Log("ChangeHeight " + std::to_string(height));
    if (OnChange)
      OnChange(width, height, change);
    return true;
  }
  bool EditBoxCursorLeaves(bool up, TObject*& next, char) override
  {
    next = Next;
    return Next != nullptr;
  }
  bool EditBoxTextFlowsOut(TMemoryStream& stream) override
  {
    if (!OnFlowOut)
      return false;
    OnFlowOut(stream);
    return true;
  }
  bool EditBoxTextFlowsIn(TObject*& source) override
  {
    source = Source;
    return Source != nullptr;
  }
  void _SaveRectToStream(int, int, TStream* stream, bool clear) override
  {
    if (Engine->Empty())
      return;
    Engine->SaveToStream(*stream);
    if (clear) {
      const TAttr attr = Engine->FirstPar()->EndAttr;
      Engine->Clear();
      Engine->ActAttr = attr;
      Engine->FirstPar()->EndAttr = attr;
      Engine->ReformatAll();
    }
  }
  void _SetFocusAndInput(bool toEnd, int position, char, TObject*) override
  {
    Focus = true;
    Engine->SetCPPosition(toEnd ? 0xFFFFFF : position);
    Log("SetFocusAndInput " + std::to_string(position));
  }

  TWPRTFTextPaint* Engine = nullptr;
  std::function<void(int& width, int& height, bool& change)> OnChange;
  std::function<void(TMemoryStream& stream)> OnFlowOut;
  TObject* Next = nullptr;
  TObject* Source = nullptr;
};

// A box in rmNormal at 96 ppi with one paragraph of text, as wide as `width` and as high as
// `lines` lines of Courier New 10 pt.
struct Box {
  Box(std::string_view text, int lines, int width = 300)
  {
    Owner.Engine = &Layout.Text;
    TWPRTFTextPaint& e = Layout.Text;
    e.EditOptions += wpActivateUndo;
    e.EditOptions += wpActivateRedo;
    Layout.AddPar(text);
    e.ReformatAll();
    LineHeight = e.FirstPar()->FirstLine->Height;
    Owner.SetControlSize(width, lines * LineHeight + 2);
    e.SetCPPosition(0xFFFFFF);
    e.UndoClear();
  }
  // One user action: asked through Changing, one undo level, laid out again.
  bool Edit(const std::function<void(TWPRTFTextPaint&)>& change)
  {
    TWPRTFTextPaint& e = Layout.Text;
    if (!Owner.Changing())
      return false;
    e.NewUndolevel();
    e.StartUndolevel();
    change(e);
    e.EndUndolevel();
    e.ReformatText(true);
    return true;
  }
  void Type(std::string_view chars)
  {
    Edit([&](TWPRTFTextPaint& e) {
      e.UndoBufferSaveTo(e.CPPar, wpuReplaceParText, wputInput);
      e.InsertTextAtCP(chars, e.ActAttr);
    });
  }
  void Break()
  {
    Edit([](TWPRTFTextPaint& e) {
      TParagraph* par = e.CPPar;
      e.UndoBufferSaveTo(par, wpuReplacePar, wputInput);
      e.BreakParagraphAt(par, e.CPLine, e.CPPosition);
      e.UndoBufferSaveTo(par->Next, wpuDeletePar, wputInput);
      e.CPPar = par->Next;
      e.CPLine = par->Next->FirstLine;
      e.CPPosition = 0;
    });
  }
  std::string Text()
  {
    std::string out;
    for (TParagraph* p = Layout.Text.FirstPar(); p; p = p->Next) {
      if (p != Layout.Text.FirstPar())
        out += '|';
      for (TLine* l = p->FirstLine; l; l = l->Next)
        out.append(l->Chars, l->Length);
    }
    return out;
  }

  BoxOwner Owner;
  LayoutText Layout{rmNormal, 100, &Owner};
  int LineHeight = 0;
};

TEST(WPRtfPAEditBox, CharacterLimits)
{
  Box b("", 3);
  TWPRTFTextPaint& e = b.Layout.Text;
  // MaxLength 10: a paragraph counts its characters and 2 for its end, so 7 characters fit.
  e.MaxCharsPerText = 10;
  int typed = 0;
  while (typed < 20 && e.MayTypeCharacter('a', 1)) {
    b.Type("a");
    ++typed;
  }
  EXPECT_EQ(typed, 7);
  EXPECT_FALSE(e.MayTypeCharacter(13, 1));
  EXPECT_TRUE(e.MayTypeCharacter(8, 1));  // Backspace always
  e.MaxCharsPerText = 0;
  // Per paragraph: breaks are not counted against it.
  e.MaxCharsPerPar = 8;
  EXPECT_FALSE(e.MayTypeCharacter('a', 1));
  EXPECT_TRUE(e.MayTypeCharacter('a', 0));
  EXPECT_TRUE(e.MayTypeCharacter(13, 1));
  EXPECT_TRUE(e.MayTypeCharacter(8, 5));
  e.PaintMode.Include(prOneLineOnly);
  EXPECT_TRUE(e.MayTypeCharacter('a', 1000));
}

TEST(WPRtfPAEditBox, AutoSize)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  Box b("Hello", 1);
  TWPRTFTextPaint& e = b.Layout.Text;
  e.EditBoxModes.Include(wpemAutoSizeWidth);
  e.EditBoxModes.Include(wpemAutoSizeHeight);
  e.UpdateEditBoxMode();
  ASSERT_TRUE(e.EditBoxActive);
  const int w = e.Get_LineWidth(e.FirstPar()->FirstLine);
  EXPECT_EQ(b.Owner.Width, w + 16);
  EXPECT_EQ(b.Owner.Height, e.GetTextHeight() + 4);
  // Typing grows the box.
  b.Type(" world");
  EXPECT_EQ(b.Owner.Width, e.Get_LineWidth(e.FirstPar()->FirstLine) + 16);
  EXPECT_GT(b.Owner.Width, w + 16);
  // A handler that refuses keeps the size.
  b.Owner.OnChange = [](int&, int&, bool& change) { change = false; };
  const int width = b.Owner.Width, height = b.Owner.Height;
  b.Type("!!!");
  b.Break();
  EXPECT_EQ(b.Owner.Width, width);
  EXPECT_EQ(b.Owner.Height, height);
  EXPECT_GT(b.Owner.Count("ChangeHeight"), 0);
  // Clearing the modes ends the box.
  e.EditBoxModes = TWPEditBoxModes();
  e.UpdateEditBoxMode();
  EXPECT_FALSE(e.EditBoxActive);
  EXPECT_EQ(e.EditBoxSnapshot(), nullptr);
  b.Layout.Check();
}

TEST(WPRtfPAEditBox, RefusedChangeIsTakenBackWithItsUndoRecords)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  Box b("ab", 1);
  TWPRTFTextPaint& e = b.Layout.Text;
  e.EditBoxModes.Include(wpemLimitTextHeight);
  e.UpdateEditBoxMode();
  b.Type("c");
  ASSERT_EQ(b.Text(), "abc");
  // A second line does not fit: the text stays as it was, cursor included.
  b.Break();
  EXPECT_EQ(b.Text(), "abc");
  EXPECT_EQ(e.GetCPPosition(), 3);
  b.Layout.Check();
  // The next Undo undoes the change before the refused one.
  e.Undo();
  e.ReformatAll();
  EXPECT_EQ(b.Text(), "ab");
  b.Layout.Check();
  // The box never scrolls.
  e.VNowScroll(scBottom, 0);
  EXPECT_EQ(e.TopOffset, 0);
}

TEST(WPRtfPAEditBox, ChainedBoxesPassTextOnAndPullItBack)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  Box first("one", 2);
  Box second("", 4);
  TWPRTFTextPaint& a = first.Layout.Text;
  TWPRTFTextPaint& b = second.Layout.Text;
  for (TWPRTFTextPaint* e : {&a, &b}) {
    e->EditBoxModes.Include(wpemCheckTextFlow);
    e->EditBoxModes.Include(wpemCheckCursorMovement);
  }
  // The first box hands its overflow to the start of the second and takes it back from there.
  first.Owner.OnFlowOut = [&](TMemoryStream& stream) {
    b.SetCPPosition(0);
    b.LoadFromStream(stream);
    b.ReformatAll();
  };
  first.Owner.Source = &second.Owner;
  first.Owner.Next = &second.Owner;
  a.UpdateEditBoxMode();
  b.UpdateEditBoxMode();
  first.Type("1");
  first.Break();
  EXPECT_EQ(first.Text(), "one1|");
  EXPECT_EQ(second.Text(), "");
  // A third line flows out as RTF, and the cursor that was in it follows into the next box.
  const std::string words =
      "two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen";
  first.Type(words);
  ASSERT_EQ(first.Layout.Text.FirstPar()->Next->FirstLine->Next, nullptr);
  const std::string kept = first.Text().substr(5);
  ASSERT_GT(kept.size(), 5u);
  ASSERT_LT(kept.size(), words.size());
  EXPECT_EQ(kept + second.Text(), words);
  EXPECT_EQ(first.Owner.Count("SetFocusAndInput"), 0);
  EXPECT_TRUE(second.Owner.Focus);
  EXPECT_EQ(second.Owner.Count("SetFocusAndInput"), 1);
  EXPECT_EQ(b.GetCPPosition(), static_cast<int>(words.size() - kept.size()));
  EXPECT_FALSE(WPTextIsFlowing);
  // Deleting asks for text to flow in: room in the first box pulls the text back.
  first.Edit([](TWPRTFTextPaint& e) {
    e.FlowInPending = true;
    TParagraph* par = e.FirstPar();
    e.UndoBufferSaveTo(par, wpuInsertPar, wputDeleteText);
    e.CPPar = par->Next;
    e.CPLine = e.CPPar->FirstLine;
    e.CPPosition = 0;
    e.FreeParagraph(par);
    e.RenumberIndexes();
  });
  EXPECT_EQ(second.Text(), "");
  std::string joined = first.Text();
  std::erase(joined, '|');
  EXPECT_EQ(joined, words);
  first.Layout.Check();
  second.Layout.Check();
}

}  // namespace
}  // namespace ampwise
