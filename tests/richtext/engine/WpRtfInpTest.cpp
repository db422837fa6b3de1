// The editing engine: construction, the font facade's defaults, typing with its paragraph and
// protection rules, undo of typed input and failures while typing, the view setters and
// double-byte input.
#include <functional>
#include <stdexcept>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/ViewTestSupport.h"

namespace ampwise {
namespace {

using test::Cursor;
using test::InputText;

// The paragraphs' texts joined by "|".
std::string Plain(const TWPRTFText& text)
{
  std::string out;
  // Walks paragraphs through Next, and table cells turn up in that chain as paragraphs of their
  // own. The bar goes between paragraphs, so a trailing bar means an empty last paragraph: "a|" is
  // "a" followed by an empty one.
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    if (p != text.FirstPar())
      out += '|';
    // Lines are joined with nothing between them, so the result doesn't depend on where the text
    // wraps. Appending by length also keeps control bytes in the text.
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      out.append(l->Chars, l->Length);
  }
  return out;
}

// Puts the cursor at a position of paragraph `index` (as counted by Cursor).
void PlaceCursor(TWPRTFText& text, int index, int pos)
{
  // The result is used without a check, so `index` must name an existing paragraph.
  TParagraph* p = text.ParagraphByNumber(index, true);
  TLine* l = p->FirstLine;
  // Turns a position in the paragraph into a line and a position in that line. The comparison is
  // strict: with lines of 5 and 3 bytes, 5 stays at the end of the first line and 6 becomes
  // position 1 of the second. The last line takes whatever remains, without a range check.
  while (l->Next && pos > l->Length) {
    pos -= l->Length;
    l = l->Next;
  }
  // The three fields belong together, because CPPosition counts from the start of CPLine. A layout
  // can replace the lines, so callers lay the text out first and place the cursor afterwards.
  text.CPPar = p;
  text.CPLine = l;
  text.CPPosition = pos;
}

TEST(WpRtfInp, ConstructionAndClear)
{
  TWPRTFTextInput engine(nullptr);
  const TWPFont& f = engine.DefaultFont;
  EXPECT_EQ(f.GetName(), "Arial");
  EXPECT_EQ(f.GetSize(), 11);
  EXPECT_EQ(f.GetColor(), 0x1FFFFFFF);
  EXPECT_EQ(f.GetBKColor(), 0x1FFFFFFF);
  EXPECT_EQ(f.GetStyle(), WrtStyle());
  EXPECT_EQ(f.Charset(), -1);
  EXPECT_EQ(f.Engine(), nullptr);
  EXPECT_EQ(engine.TextFont.Engine(), &engine);

  // Clear applies the default font to the current attribute and puts the cursor at the start.
  engine.DefaultFont.SetSize(14);
  // Size and style now differ from the values checked above, and the current attribute gets a
  // stray color. The checks after Clear can therefore tell values it set from ones that were there
  // already.
  engine.DefaultFont.SetStyle(WrtStyle{afsBold});
  engine.ActAttr.Color = 5;
  engine.Clear();
  // The attribute holds a font number, which the header's font table turns into a name.
  EXPECT_EQ(engine.Header().Font(engine.ActAttr.Font).Name, "Arial");
  EXPECT_EQ(engine.ActAttr.Size, 14);
  EXPECT_EQ(engine.ActAttr.Style, WrtStyle{afsBold});
  EXPECT_EQ(engine.ActAttr.Color, 0);
  EXPECT_EQ(engine.CPPar, engine.FirstPar());
  EXPECT_EQ(engine.CPPosition, 0);
  EXPECT_EQ(engine.BlockStartPar, nullptr);
  EXPECT_EQ(testing_support::CheckRichText(engine), "");
}

TEST(WpRtfInp, TypingPutsBytesAtTheCursor)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  t.AddPar("ac");
  t.Text.ReformatAll();
  PlaceCursor(t.Text, 0, 1);
  t.Text.input("b");
  EXPECT_EQ(Plain(t.Text), "abc");
  // Cursor gives the paragraph's number and the position in it: the byte typed at 1 leaves the
  // cursor at 2.
  EXPECT_EQ(Cursor(t.Text), std::make_pair(0, 2));
  t.Check();
}

// The typing rules on small texts: each case builds its text, puts the cursor, types, and states
// the text, the cursor and what else must hold.
TEST(WpRtfInp, TypingRules)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  struct Case {
    const char* name;
    // Runs before the first layout, so it can set paragraph properties freely without laying out
    // again.
    std::function<void(InputText&)> build;
    std::pair<int, int> at;
    const char* typed;
    // When this is empty, neither the text nor the cursor is compared, and `check` has to do it.
    const char* text;
    std::pair<int, int> cursor;
    // Runs after the typing and may go on editing; the text is checked for consistency before and
    // after it.
    std::function<void(InputText&)> check;
  };
  auto numbered = [](InputText& t, TParagraph* p) {
    p->NumberStyle = static_cast<int16_t>(t.Text.NumberStyles().AddNumberStyle(wp_1, "", ".", "", 360, 0, false, 0, 0));
    p->IndentLeft = 720;
    p->IndentFirst = -360;
  };
  const Case cases[] = {
      {"backspace in an empty numbered paragraph drops the number and the hanging indent",
       [&](InputText& t) {
         t.AddPar("a");
         numbered(t, t.AddPar(""));
       },
       {1, 0}, "\b", "a|", {1, 0},
       [](InputText& t) {
         const TParagraph* p = t.Text.FirstPar()->Next;
         EXPECT_EQ(p->NumberStyle, 0);
         EXPECT_EQ(p->IndentFirst, 0);
         // The negative first-line indent is folded into the left one, 720 - 360 = 360, so the
         // paragraph starts where its number stood.
         EXPECT_EQ(p->IndentLeft, 360);
       }},
      {"delete in the last empty paragraph resets its properties",
       [&](InputText& t) {
         t.AddPar("a");
         // No paragraph follows that Delete could join to this one, so the key works on the
         // paragraph's own properties. Each property checked below is given a value other than its
         // default here.
         TParagraph* p = t.AddPar("");
         numbered(t, p);
         p->Color = 3;
         p->Shading = 40;
         p->TabBits = 5;
         p->Prop += TParProp{paprKeep, paprNewPage};
         p->Border.Lines += TBorderType{BlEnabled, BlTop};
       },
       {1, 0}, "\x7f", "a|", {1, 0},
       [](InputText& t) {
         const TParagraph* p = t.Text.FirstPar()->Next;
         EXPECT_EQ(p->NumberStyle, 0);
         EXPECT_EQ(p->Color, 0);
         EXPECT_EQ(p->Shading, 0);
         EXPECT_EQ(p->TabBits, 0u);
         EXPECT_FALSE(p->Prop.Contains(paprKeep));
         EXPECT_FALSE(p->Prop.Contains(paprNewPage));
         EXPECT_EQ(p->Border.Lines, TBorderType());
         EXPECT_EQ(p->IndentLeft, 360);
       }},
      {"return after a list item makes another, a second return on the empty item ends the list",
       [&](InputText& t) {
         // The first return adds an empty item. The second adds no paragraph but takes the number
         // off that item, which is why three paragraphs are expected and not four.
         numbered(t, t.AddPar("item"));
         t.AddPar("after");
       },
       {0, 4}, "\r\r", "item||after", {1, 0},
       [](InputText& t) {
         const TParagraph* item = t.Text.FirstPar();
         const TParagraph* ended = item->Next;
         EXPECT_NE(item->NumberStyle, 0);
         EXPECT_EQ(ended->NumberStyle, 0);
         EXPECT_EQ(ended->IndentFirst, 0);
         EXPECT_EQ(ended->IndentLeft, 360);
         // One undo step gives the empty item back.
         t.Text.Undo();
         t.Text.ReformatAll();
         // The text is the same before and after this undo, since the second return changed
         // properties alone. The number style in the next check is what shows that the step was
         // taken back.
         EXPECT_EQ(Plain(t.Text), "item||after");
         EXPECT_EQ(t.Text.FirstPar()->Next->NumberStyle, item->NumberStyle);
       }},
      {"enter at the start of the text puts an empty paragraph before the first",
       [](InputText& t) {
         // After the input FirstPar() is the new empty paragraph, so finding 200 there shows that
         // it took over the indent of the paragraph it was put before. The cursor stays with "ab",
         // now paragraph 1.
         t.AddPar("ab")->IndentLeft = 200;
         t.AddPar("cd");
       },
       {0, 0}, "\r", "|ab|cd", {1, 0},
       [](InputText& t) { EXPECT_EQ(t.Text.FirstPar()->IndentLeft, 200); }},
      {"enter in a cell is a line break",
       [](InputText& t) { t.AddRow({0, 0}, {"ab", "cd"}); },
       {0, 1}, "\r", "a\nb|cd", {0, 2},
       [](InputText& t) { EXPECT_TRUE(t.Text.FirstPar()->Prop.Contains(paprIsTable)); }},
      {"a page break in a cell toggles the row's page break",
       [](InputText& t) {
         t.AddPar("x");
         t.AddRow({0, 0}, {"ab", "cd"});
       },
       {2, 1}, "\f", "x|ab|cd", {2, 1},
       [](InputText& t) {
         // The cursor is in the second cell, but the flag is looked for on the row's first cell,
         // the paragraph after "x". Typing the same byte again clears it.
         EXPECT_TRUE(t.Text.FirstPar()->Next->Prop.Contains(paprNewPage));
         t.Text.input("\f");
         EXPECT_FALSE(t.Text.FirstPar()->Next->Prop.Contains(paprNewPage));
       }},
      {"bytes that go on typing wait for the last one to lay out",
       [](InputText& t) { t.AddPar("x"); }, {0, 1}, "", "x", {0, 1},
       [](InputText& t) {
         // Taken after the case's own empty input. ParsBroken counts paragraphs broken into lines,
         // so two bytes that raise it by one were laid out together; one Undo then removes both.
         const int broken = t.Text.ParsBroken;
         t.Text.ExInput("ab", true);
         EXPECT_EQ(t.Text.ParsBroken, broken + 1);
         EXPECT_EQ(Plain(t.Text), "xab");
         t.Text.Undo();
         t.Text.ReformatAll();
         EXPECT_EQ(Plain(t.Text), "x");
       }},
      {"outside edit areas nothing can be typed, the delimiters never",
       [](InputText& t) {
         // The literals are split because a hex escape takes in all hex digits that follow:
         // "\xabcd" would be read as a single escape and not as the delimiter and "cd".
         t.AddPar("ab\xab" "cd\xbb" "ef");
         t.Text.ProtectedProp += ppAllExceptForEditFields;
       },
       {0, 1}, "z\x7f\b\r", "ab\xab" "cd\xbb" "ef", {0, 1},
       [](InputText& t) {
         // Position 4 lies between "c" and "d", inside the area. Even there both delimiters are
         // refused, while "z" goes in.
         PlaceCursor(t.Text, 0, 4);
         t.Text.input("\xab");
         t.Text.input("\xbb");
         t.Text.input("z");
         EXPECT_EQ(Plain(t.Text), "ab\xab" "czd\xbb" "ef");
       }},
      {"a text with paragraph breaks is laid out before each break",
       [](InputText& t) { t.AddPar("x"); }, {0, 1}, "a long first line that wraps in the narrow view\rcd\re", "", {2, 1},
       [](InputText& t) {
         EXPECT_EQ(Plain(t.Text), "xa long first line that wraps in the narrow view|cd|e");
         // Keeps the lines as typing left them, to compare with those of a full layout. A
         // difference would mean that a paragraph was left by a break before its wrapping was up
         // to date.
         std::vector<std::vector<std::string>> typed;
         for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
           typed.push_back(t.Lines(p));
         t.Text.ReformatAll();
         std::vector<std::vector<std::string>> fresh;
         for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
           fresh.push_back(t.Lines(p));
         EXPECT_EQ(typed, fresh);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputText t;
    t.Text.EditOptions += wpActivateUndo;
    // Narrow enough for the long line of the last case to wrap.
    t.Text.Header().SetLogPageWidth(4000);
    c.build(t);
    t.Text.ReformatAll();
    PlaceCursor(t.Text, c.at.first, c.at.second);
    t.Text.input(c.typed);
    if (*c.text) {
      EXPECT_EQ(Plain(t.Text), c.text);
      EXPECT_EQ(Cursor(t.Text), c.cursor);
    }
    t.Check();
    c.check(t);
    t.Check();
  }
}

TEST(WpRtfInp, MayEnterGivesTypedTextToTheField)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  TParagraph* p = t.AddPar("a\xab\xbb" "b");
  // Attrs[1] belongs to the opening delimiter. Text typed into the empty area has no neighbor
  // inside it to take attributes from, and the checks at the end expect it to carry this
  // reference.
  p->FirstLine->Attrs[1].Style += afsIsInsertpoint;
  p->FirstLine->Attrs[1].Reference = 7;
  t.Text.ReformatAll();
  // Without the protection option every byte may come.
  EXPECT_TRUE(t.Text.MayEnter('\xab'));
  EXPECT_TRUE(t.Text.MayEnter('x'));
  t.Text.ProtectedProp += ppAllExceptForEditFields;
  PlaceCursor(t.Text, 0, 1);  // on the opening delimiter
  // The cursor stands before the opening delimiter, so a byte typed here would land outside the
  // area.
  EXPECT_FALSE(t.Text.MayEnter('x'));
  PlaceCursor(t.Text, 0, 2);  // inside the empty area, on the closing delimiter
  EXPECT_EQ(t.Text.c_InEditArea(), 3);
  EXPECT_FALSE(t.Text.MayEnter('\xbb'));
  t.Text.input("x");
  EXPECT_EQ(Plain(t.Text), "a\xabx\xbb" "b");
  // Read again from the paragraph, since typing may have replaced the line. The line is now "a",
  // delimiter, "x", delimiter, "b", which puts "x" at index 2.
  const TAttr& typed = t.Text.FirstPar()->FirstLine->Attrs[2];
  EXPECT_TRUE(typed.Style.Contains(afsAutomatic));
  EXPECT_EQ(typed.Reference, 7u);
  t.Check();
}

// A measuring hook that fails once it is armed.
struct FailingMeasure {
  // The hook keeps a pointer to this object, so the object must stay in place and outlive any
  // layout of the engine that runs while the hook is set.
  explicit FailingMeasure(TWPRTFTextInput& engine)
  {
    engine.OnMeasureChar = [this](TObject*, bool&, double&, double&, const TAttr&) {
      if (Armed) {
        // Disarmed before the throw, so that the layouts needed to recover can measure again. A
        // test can also read from the flag whether the hook was reached.
        Armed = false;
        throw std::runtime_error("measuring failed");
      }
    };
  }
  bool Armed = false;
};

TEST(WpRtfInp, FailureWhileTypingTakesTheChangeBack)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  for (const bool redo : {false, true}) {
    SCOPED_TRACE(redo ? "redo on" : "redo off");
    InputText t;
    t.Text.EditOptions += wpActivateUndo;
    if (redo)
      t.Text.EditOptions += wpActivateRedo;
    t.AddPar("one");
    t.AddPar("two");
    t.Text.ReformatAll();
    PlaceCursor(t.Text, 1, 1);
    t.Text.input("x");
    PlaceCursor(t.Text, 1, 2);
    // The undo turns "txwo" back into "two" and leaves a step to redo. The cursor is set again
    // because the layout may have replaced its line.
    if (redo) {
      // Something to redo before the failing input.
      t.Text.Undo();
      t.Text.ReformatAll();
      ASSERT_TRUE(t.Text.UndoStack()->CanRedo());
      PlaceCursor(t.Text, 1, 2);
    }
    const int undoCount = t.Text.UndoStack()->UndoCount();
    const std::string before = t.Rtf();
    FailingMeasure failing(t.Text);
    failing.Armed = true;
    // The failing input starts a level of its own, so taking it back must leave the earlier steps
    // and their count alone.
    t.Text.AlwaysNewUndolevel();
    t.Text.input("ab\rc");
    EXPECT_FALSE(failing.Armed);
    // The exception doesn't leave input(); the engine catches it and reports it here.
    EXPECT_EQ(t.Text.LastError, ecInternError);
    EXPECT_EQ(t.Rtf(), before);
    EXPECT_EQ(Cursor(t.Text), std::make_pair(1, 2));
    EXPECT_EQ(t.Text.UndoStack()->UndoCount(), undoCount);
    // Holds in both passes: the failed input can't be redone, and with redo on the step that was
    // waiting before it is gone too.
    EXPECT_FALSE(t.Text.UndoStack()->CanRedo());
    t.Check();
    // Typing goes on normally afterwards.
    t.Text.input("z");
    // The "z" goes in at position 2 of what the failure left: "two" gives "twzo" where "x" had
    // been undone, and "txwo" gives "txzwo" where it had not.
    EXPECT_EQ(Plain(t.Text), redo ? "one|twzo" : "one|txzwo");
    t.Check();
  }

  // Without undo the cursor goes to the start of the text.
  InputText t;
  t.AddPar("one");
  t.Text.ReformatAll();
  PlaceCursor(t.Text, 0, 3);
  FailingMeasure failing(t.Text);
  failing.Armed = true;
  t.Text.input("ab");
  EXPECT_EQ(t.Text.LastError, ecInternError);
  EXPECT_EQ(Cursor(t.Text), std::make_pair(0, 0));
  t.Check();
}

// An application's event that throws inside a layout pass leaves the engine's guards as they were:
// later layouts run and typing goes on.
TEST(WpRtfInp, AFailingEventInALayoutPassLeavesTheEngineWorking)
{
  struct Case {
    const char* name;
    std::function<void(InputText&, bool& armed)> arm;
    std::function<void(InputText&)> pass;
  };
  // Throws once and then lets calls pass, because the hook stays installed while the test goes on
  // typing.
  auto fail = [](bool& armed) {
    if (armed) {
      armed = false;
      throw std::runtime_error("event failed");
    }
  };
  const Case cases[] = {
      {"measuring a full layout",
       [&](InputText& t, bool& armed) {
         // Capturing the reference parameter by reference binds to the loop's own `armed`, so the
         // hook may still be called after `arm` has returned.
         t.Text.OnMeasureChar = [&](TObject*, bool&, double&, double&, const TAttr&) { fail(armed); };
       },
       [](InputText& t) { t.Text.ReformatAll(); }},
      {"spell check of a reformat",
       [&](InputText& t, bool& armed) {
         t.Text.OnSpellCheckWord = [&](TObject*, const AnsiString&, TSpellCheckResult&, int*, int, int&) {
           fail(armed);
         };
       },
       [](InputText& t) {
         // The text has just been laid out in full, so the paragraph is marked as due to give this
         // pass work to do.
         t.Text.FirstPar()->Prop.Include(paprMustReformat);
         t.Text.ReformatText(true);
       }},
      {"vertical range of a fit-to-window reformat",
       [&](InputText& t, bool& armed) {
         t.Text.FitToWindowHorz = true;
         t.Text.OnVertRange = [&](TObject*, int) {
           fail(armed);
           return false;
         };
       },
       [](InputText& t) {
         t.Text.FirstPar()->Prop.Include(paprMustReformat);
         t.Text.ReformatText(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputText t;
    t.AddPar("hello world");
    t.Text.ReformatAll();
    bool armed = true;
    c.arm(t, armed);
    // Called directly, a layout pass hands the exception on to its caller, unlike input(), which
    // turns it into LastError.
    EXPECT_THROW(c.pass(t), std::runtime_error);
    EXPECT_FALSE(armed);
    EXPECT_FALSE(t.Text.Measuring);
    EXPECT_FALSE(t.Text.ReformatRunning);
    EXPECT_FALSE(t.Text.InFullReformat);
    EXPECT_FALSE(t.Text.SuppressVertical);
    PlaceCursor(t.Text, 0, 0);
    t.Text.input("X");
    EXPECT_EQ(Plain(t.Text), "Xhello world");
    t.Check();
  }
}

TEST(WpRtfInp, DoubleByteInputWaitsForTheTrailByte)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  // With both settings on, the plain letter "a" is taken as a lead byte, so the test needs no real
  // double-byte font or code page.
  t.Text.DBCSTestMode = true;
  t.Text.DBCSMode += wpdb_Enabled;
  t.AddPar("x");
  t.Text.ReformatAll();
  PlaceCursor(t.Text, 0, 1);
  const int broken = t.Text.ParsBroken;
  t.Text.input("a");
  EXPECT_EQ(t.Text.DBCSState, 1);
  EXPECT_TRUE(t.Text.FastMode);
  // The lead byte alone causes no layout. The trail byte then causes one for both, hence the
  // single step in the count below.
  EXPECT_EQ(t.Text.ParsBroken, broken);
  t.Text.input("b");
  EXPECT_EQ(t.Text.DBCSState, 0);
  EXPECT_FALSE(t.Text.FastMode);
  EXPECT_EQ(t.Text.ParsBroken, broken + 1);
  const TLine* line = t.Text.FirstPar()->FirstLine;
  ASSERT_EQ(Plain(t.Text), "xab");
  EXPECT_TRUE(line->Attrs[1].Style.Contains(afsDBCSOne));
  EXPECT_TRUE(line->Attrs[2].Style.Contains(afsDBCSTwo));
  t.Check();
}

// An input of more bytes than one storage line holds, without a break, is laid out only after its
// last byte: every byte stays, in the order given, typed in the middle of a line or at the end of a
// paragraph that wraps no lines, and in overwrite mode at the paragraph's end.
TEST(WpRtfInp, ALongInputWithoutBreaksKeepsEveryByte)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // Every 997th byte is a capital that changes from one mark to the next (A, J, S, B and so on),
  // so a lost, repeated or swapped stretch shows up where a plain run of "q" would hide it.
  std::string input(70000, 'q');
  for (size_t i = 0; i < input.size(); i += 997)
    input[i] = static_cast<char>('A' + i % 26);
  struct Case {
    const char* name;
    bool noWrap, inserting;
    int at;
  };
  // The position also tells where the input is expected: 1 is between "a" and "b", 2 is after
  // both.
  for (const Case& c : {Case{"in a line", false, true, 1}, Case{"no wrap, at the end", true, true, 2},
                        Case{"overwriting at the end", false, false, 2}}) {
    SCOPED_TRACE(c.name);
    InputText t;
    TParagraph* par = t.AddPar("ab");
    if (c.noWrap)
      par->Prop.Include(paprNoWordWrap);
    t.Text.ReformatAll();
    t.Text.Inserting = c.inserting;
    PlaceCursor(t.Text, 0, c.at);
    // Unlike the call with true in the typing rules, false says that no more bytes follow, so the
    // layout is done before this returns.
    t.Text.ExInput(input.c_str(), false);
    const std::string expected = c.at == 1 ? "a" + input + "b" : "ab" + input;
    const std::string text = Plain(t.Text);
    EXPECT_EQ(text.size(), expected.size());
    // Compared as a truth value so that a failure doesn't print both texts of some 70000 bytes.
    EXPECT_TRUE(text == expected);
    // The position counts from the start of the paragraph across its lines, for example 1 + 70000
    // = 70001 in the first case.
    EXPECT_EQ(Cursor(t.Text), std::make_pair(0, c.at + static_cast<int>(input.size())));
    t.Text.ReformatAll();
    t.Check();
  }
}

TEST(WpRtfInp, ViewSetters)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t(rmNormal);
  for (int i = 0; i < 20; ++i)
    t.AddPar("a paragraph of the text that the view shows");
  TWPRTFTextInput& e = t.Text;
  e.SetScreenWidth(400);
  e.SetScreenHeight(300);
  e.ReformatAll();
  EXPECT_EQ(e.VisibleWidth, 400);
  // The screen setters take pixels and derive the size in twips; SetLogHeight below goes the other
  // way, from 2880 twips (two inches) to pixels.
  EXPECT_EQ(e.LogWidth, e.ScreenToTwip(400));
  EXPECT_EQ(e.VisibleHeight, 300);
  EXPECT_EQ(e.LogHeight, e.ScreenToTwip(300));
  e.SetLogHeight(2880);
  EXPECT_EQ(e.LogHeight, 2880);
  EXPECT_EQ(e.VisibleHeight, e.TwipToScreen(2880));

  // Values of 0 and unchanged values change nothing.
  const int broken = e.ParsBroken;
  // Zero is ignored and 100 is the value already in force, so none of these four calls may cause a
  // layout; the unchanged count shows it.
  e.SetZooming(0);
  e.SetResizing(0);
  e.SetZooming(100);
  e.SetResizing(100);
  EXPECT_EQ(e.Zoom, 100);
  EXPECT_EQ(e.Resizing(), 100);
  EXPECT_EQ(e.ParsBroken, broken);

  // A new zoom lays the text out again.
  e.SetZooming(200);
  EXPECT_EQ(e.Zoom, 200);
  EXPECT_GT(e.ParsBroken, broken);
  t.Check();
}

TEST(WpRtfInp, OverflowingBreakInABoxIsTakenBack)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // Declared before the text that is given its address, so it is destroyed after it.
  test::RecordingOwner owner;
  InputText t(rmNormal, 100, &owner);
  TWPRTFTextInput& e = t.Text;
  e.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
  t.AddPar("ab");
  e.SetScreenWidth(300);
  e.ReformatAll();
  // Room for one line and two pixels more, so a second line overflows the box. The layout before
  // this is needed to know the line's height.
  e.SetScreenHeight(e.FirstPar()->FirstLine->Height + 2);
  e.EditBoxModes.Include(wpemLimitTextHeight);
  e.UpdateEditBoxMode();
  e.ReformatAll();
  PlaceCursor(e, 0, 2);
  e.UndoClear();
  // The control takes its snapshot before every change.
  e.SaveEditBoxSnapshot();
  e.SizeCheckPending = true;
  e.AlwaysNewUndolevel();
  // The "x" would fit by itself, but the break makes a second line. The whole input is taken back,
  // not just the part from the break on.
  e.input("x\ryz");
  EXPECT_EQ(Plain(e), "ab");
  t.Check();
  // The input's level is closed: the next typing is an undo step of its own.
  e.SaveEditBoxSnapshot();
  e.AlwaysNewUndolevel();
  e.input("q");
  EXPECT_EQ(Plain(e), "abq");
  e.Undo();
  e.ReformatAll();
  EXPECT_EQ(Plain(e), "ab");
  t.Check();
}

// Each typed action is one undo step: Undo gives the text back byte for byte, Redo the change.
TEST(WpRtfInp, TypingIsUndoneAndRedoneWhole)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  struct Case {
    const char* name;
    std::pair<int, int> at;
    const char* typed;
  };
  // Positions refer to the text asserted below: 3 and 4 are the two cells, 2 and 6 the empty
  // paragraphs. In the last case two deletes empty "a1" and the third acts on the empty cell.
  const Case cases[] = {
      {"characters", {1, 2}, "xyz"},
      {"a paragraph break in the middle", {1, 2}, "\r"},
      {"a break at the start of the text", {0, 0}, "\r"},
      {"backspace joining two paragraphs", {1, 0}, "\b"},
      {"delete joining two paragraphs", {0, 5}, "\x7f"},
      {"delete in an empty paragraph", {2, 0}, "\x7f"},
      {"a page break", {1, 2}, "\f"},
      {"a page break in a row", {4, 1}, "\f"},
      {"a line break in a cell", {4, 1}, "\r"},
      {"delete in the last empty paragraph", {6, 0}, "\x7f"},
      {"delete at the end of a cell", {3, 2}, "\x7f"},
      {"delete at the end of a row", {4, 2}, "\x7f"},
      {"delete in a cell it emptied", {3, 0}, "\x7f\x7f\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputText t;
    t.AddPar("first");
    t.AddPar("second")->Shading = 20;
    t.AddPar("");
    t.AddRow({0, 0}, {"a1", "b1"});
    t.AddPar("after");
    TParagraph* last = t.AddPar("");
    // Delete in this paragraph changes properties and no text, so it needs some that undo has to
    // bring back.
    last->Color = 2;
    last->Shading = 30;
    last->TabBits = 3;
    t.Text.ReformatAll();
    // Stops the test if the text differs, since the cases' paragraph numbers would then point
    // elsewhere.
    ASSERT_EQ(Plain(t.Text), "first|second||a1|b1|after|");
    t.ExpectUndoRestores([&] {
      // Placed inside the action, so the line is looked up among those that exist when the helper
      // runs it.
      PlaceCursor(t.Text, c.at.first, c.at.second);
      t.Text.input(c.typed);
    });
  }
}

}  // namespace
}  // namespace ampwise
