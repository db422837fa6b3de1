// Random editing scripts with fixed seeds on the six documents of the editing scripts, undo and
// redo on, each action its own level: after every action the invariants hold; Undo gives back the
// RTF before the action byte for byte and Redo the RTF after it; an action that records nothing
// changes nothing; undoing everything gives back the first RTF. Actions that record no undo run
// in scripts of their own that check the invariants only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EditScript.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

using edit_script::TAction;

// A small linear congruential generator: the same scripts on every platform.
class TSeeded {
public:
  explicit TSeeded(uint32_t seed) : FState(seed) {}
  uint8_t operator()()
  {
    FState = FState * 1103515245u + 12345u;
    return static_cast<uint8_t>(FState >> 16);
  }

private:
  uint32_t FState;
};

// Where two texts part, with some text before.
std::string Parting(const std::string& a, const std::string& b)
{
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at])
    ++at;
  const size_t from = at > 160 ? at - 160 : 0;
  return "\n--- expected:\n" + a.substr(from, 320) + "\n--- got:\n" + b.substr(from, 320);
}

// The RTF of the text; with AMPWISE_RTF_CHECK_DIR set (the check against a real reader) also
// written there for the independent lexer.
std::string Rtf(TWPRTFTextInput& e, const std::string& name)
{
  std::string rtf = edit_script::SaveRtf(e);
  if (const char* dir = std::getenv("AMPWISE_RTF_CHECK_DIR"))
    std::ofstream(std::string(dir) + "/edit-" + name + ".rtf", std::ios::binary) << rtf;
  return rtf;
}

struct TScript {
  int Document;
  uint32_t Seed;
  std::string Name() const { return std::to_string(Document) + "-" + std::to_string(Seed); }
};

// The actions that record undo, the typing ones weighted up.
constexpr TAction UndoActions[] = {TAction::Type,     TAction::Type,      TAction::Type,   TAction::TypeKeys,
                                   TAction::TypeKeys, TAction::Move,      TAction::Move,   TAction::Click,
                                   TAction::Select,   TAction::Select,    TAction::Delete, TAction::Delete,
                                   TAction::Style,    TAction::ParChange, TAction::Table,  TAction::Spacing,
                                   TAction::Border,   TAction::Tabs};

void RunUndoScript(const TScript& script, int actions)
{
  SCOPED_TRACE("document " + std::to_string(script.Document) + ", seed " + std::to_string(script.Seed));
  TMeasureCanvas canvas(96);
  TWPRTFTextInput e(nullptr);
  edit_script::SetUpEngine(e, canvas, script.Document);
  ASSERT_EQ(edit_script::EditProblems(e), "");
  TSeeded random(script.Seed);
  const std::string first = Rtf(e, script.Name() + "-0");
  int recorded = 0;
  for (int n = 1; n <= actions; ++n) {
    const uint8_t op = random();
    const TAction action = UndoActions[op % std::size(UndoActions)];
    SCOPED_TRACE("action " + std::to_string(n) + " (" + std::to_string(static_cast<int>(action)) + ")");
    e.AlwaysNewUndolevel();
    const std::string before = edit_script::SaveRtf(e);
    const uint32_t mark = e.UndoStack()->SaveMark();
    const int levels = e.UndoStack()->Count();
    std::string args;
    edit_script::RunAction(e, action, op, [&] {
      const uint8_t b = random();
      args += " " + std::to_string(b);
      return b;
    });
    SCOPED_TRACE("op " + std::to_string(op) + " arguments" + args);
    ASSERT_EQ(edit_script::EditProblems(e), "");
    const std::string after = Rtf(e, script.Name() + "-" + std::to_string(n));
    if (e.UndoStack()->SaveMark() == mark) {
      ASSERT_TRUE(after == before) << "changed without an undo record" << Parting(before, after);
      continue;
    }
    // Paragraph and page breaks are undo levels of their own inside one typed input.
    const int steps = e.UndoStack()->Count() - levels;
    ASSERT_GE(steps, 1);
    ++recorded;
    for (int k = 0; k < steps; ++k)
      e.Undo();
    e.ReformatAll();
    ASSERT_EQ(edit_script::EditProblems(e), "") << "after Undo";
    const std::string undone = edit_script::SaveRtf(e);
    ASSERT_TRUE(undone == before) << "Undo" << Parting(before, undone);
    for (int k = 0; k < steps; ++k)
      e.Redo();
    e.ReformatAll();
    ASSERT_EQ(edit_script::EditProblems(e), "") << "after Redo";
    const std::string redone = edit_script::SaveRtf(e);
    ASSERT_TRUE(redone == after) << "Redo" << Parting(after, redone);
  }
  EXPECT_GT(recorded, 0);
  for (int guard = 0; e.UndoStack()->CanUndo() && guard < 10 * actions; ++guard)
    e.Undo();
  e.ReformatAll();
  ASSERT_EQ(edit_script::EditProblems(e), "");
  const std::string all = edit_script::SaveRtf(e);
  EXPECT_TRUE(all == first) << "undoing everything" << Parting(first, all);
}

TEST(WpRtfInpProperty, EveryActionIsUndoneAndRedoneExactly)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  for (int document = 0; document < edit_script::DocumentCount; ++document)
    for (uint32_t seed = 1; seed <= 6; ++seed)
      RunUndoScript({document, seed}, 40);
}

// Keystrokes of one level in one paragraph share one record, which keeps the state before the
// first; a keystroke in another paragraph starts a record of its own, and so does a later input
// call (a level of its own), so each Undo takes back one call.
TEST(WpRtfInpProperty, KeystrokesOfOneLevelShareARecord)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::InputText t;
  t.AddPar("first");
  t.AddPar("second");
  t.Text.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
  t.Text.ReformatAll();
  t.Text.AlwaysNewUndolevel();
  const std::string start = t.Rtf();
  t.Text.CPPar = t.Text.FirstPar();
  t.Text.CPLine = t.Text.CPPar->FirstLine;
  t.Text.CPPosition = 5;
  const int records = t.Text.UndoStack()->UndoCount();
  t.Text.input("xyz");
  EXPECT_EQ(t.Text.UndoStack()->UndoCount(), records + 1);
  const std::string typed = t.Rtf();
  t.Text.input("v");
  EXPECT_EQ(t.Text.UndoStack()->UndoCount(), records + 2);
  t.Text.CPPar = t.Text.FirstPar()->Next;
  t.Text.CPLine = t.Text.CPPar->FirstLine;
  t.Text.CPPosition = 0;
  t.Text.input("w");
  EXPECT_EQ(t.Text.UndoStack()->UndoCount(), records + 3);
  t.Text.Undo();
  t.Text.Undo();
  t.Text.ReformatAll();
  EXPECT_EQ(t.Rtf(), typed);
  t.Text.Undo();
  t.Text.ReformatAll();
  EXPECT_EQ(t.Rtf(), start);
  t.Check();
}

// Actions that record no undo, between the others: the invariants hold after each.
TEST(WpRtfInpProperty, ActionsWithoutUndoKeepTheInvariants)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  constexpr TAction actions[] = {TAction::CellProp, TAction::SameTable, TAction::PageSize, TAction::DeleteFromPar,
                                 TAction::Type,     TAction::TypeKeys,  TAction::Move,     TAction::Select,
                                 TAction::Table,    TAction::Delete,    TAction::Undo,     TAction::Redo};
  for (int document = 0; document < edit_script::DocumentCount; ++document)
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE("document " + std::to_string(document) + ", seed " + std::to_string(seed));
      TMeasureCanvas canvas(96);
      TWPRTFTextInput e(nullptr);
      edit_script::SetUpEngine(e, canvas, document);
      TSeeded random(seed * 7919u);
      for (int n = 1; n <= 30; ++n) {
        const uint8_t op = random();
        const TAction action = actions[op % std::size(actions)];
        SCOPED_TRACE("action " + std::to_string(n) + " (" + std::to_string(static_cast<int>(action)) + ")");
        e.AlwaysNewUndolevel();
        edit_script::RunAction(e, action, op, random);
        ASSERT_EQ(edit_script::EditProblems(e), "");
      }
    }
}

// An empty numbered paragraph keeps the number it had, as renumbering passes over it; typing
// counts it again, and Undo gives the kept number back (after Undo "3." again, not "2.").
TEST(WpRtfInpProperty, UndoGivesAnEmptyParagraphItsNumberBack)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::InputText t;
  const int numbers = t.Text.NumberStyles().AddNumberStyle(wp_1, "", ".", "", 360, 0, false, 0, 0);
  t.AddPar("one")->NumberStyle = static_cast<int16_t>(numbers);
  TParagraph* empty = t.AddPar("");
  empty->NumberStyle = static_cast<int16_t>(numbers);
  t.Text.ReformatAll();
  empty->NumberValue = 3;
  t.Text.CPPar = empty;
  t.Text.CPLine = empty->FirstLine;
  t.Text.CPPosition = 0;
  t.ExpectUndoRestores([&] { t.Text.input("x"); });
  EXPECT_EQ(empty->NumberValue, 2);
  t.Text.Undo();
  t.Text.ReformatAll();
  EXPECT_EQ(empty->NumberValue, 3);
  t.Check();
}

}  // namespace
}  // namespace ampwise
