// ChangeFontSize of the rich-text component against the same change made character by character
// and laid out on new lines: the attributes of every character, the paragraphs' marks and the
// laid-out lines must agree, also where the change is refused part of the way through the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "RichHarness.h"

namespace ampwise {
namespace {

// The change made one character at a time, the sizes checked in a walk of their own first.
bool FontSizeChangedPerCharacter(TWPRichText& rich, int delta, int& minSize)
{
  TWPRTFTextInput& engine = *rich.Memo();
  minSize = engine.ActAttr.Size;
  bool allowed = true;
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; line->Attrs && i < line->Length; ++i) {
        const int size = line->Attrs[i].Size;
        if (size <= 0)
          continue;
        if (size < minSize || minSize <= 0)
          minSize = size;
        if (static_cast<unsigned char>(line->Chars[i]) > 32 && (size + delta < 1 || size + delta > 255))
          allowed = false;
      }
  if (allowed && delta != 0 && rich.Changing()) {
    int smallest = 0;
    auto scaled = [&](TAttr& attr) {
      attr.Size = static_cast<uint8_t>(std::clamp(attr.Size + delta, 1, 255));
      smallest = smallest == 0 ? attr.Size : std::min<int>(smallest, attr.Size);
    };
    for (TParagraph* par = engine.FirstPar(); par; par = par->Next) {
      bool touched = false;
      for (TLine* line = par->FirstLine; line; line = line->Next)
        for (int i = 0; line->Attrs && i < line->Length; ++i)
          if (line->Attrs[i].Size > 0 && static_cast<unsigned char>(line->Chars[i]) > 8) {
            scaled(line->Attrs[i]);
            touched = true;
          }
      if (par->EndAttr.Size > 0) {
        scaled(par->EndAttr);
        touched = true;
      }
      if (touched)
        par->Prop += paprMustReformat;
    }
    if (smallest > 0)
      minSize = smallest;
    // Buffers of another capacity than line breaking gives: every line is broken into new ones.
    for (TParagraph* par = engine.FirstPar(); par; par = par->Next)
      for (TLine* line = par->FirstLine; line; line = line->Next)
        engine.ReAllocLine(line, (line->Length < 8 ? 8 : line->Length + 4) + 2);
    rich.Refresh();
  }
  rich.Changed();
  return allowed;
}

// A component whose Changing may refuse.
class TRefusingRich : public TWPRichText {
public:
  explicit TRefusingRich(TComponent* owner) : TWPRichText(owner) {}
  bool Changing() override { return !Refuse && TWPRichText::Changing(); }
  bool Refuse = false;
};

std::string AttrText(const TAttr& a)
{
  char text[96];
  std::snprintf(text, sizeof text, "%x/%u/%u,%u,%u/%u,%u/%u/%u", static_cast<unsigned>(a.Style.ToBits()), a.Reference,
                a.Width, a.Height, a.Base, a.Color, a.Background, a.Font, a.Size);
  return text;
}

// Every paragraph's marks and end attribute, every line's place and characters and every
// character's attribute, one entry each.
std::vector<std::string> LayoutAndAttributes(TWPRTFTextInput& engine)
{
  std::vector<std::string> out;
  int parNr = 0;
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next, ++parNr) {
    const std::string where = "par " + std::to_string(parNr);
    out.push_back(where + " props " + std::to_string(par->Prop.ToBits()) + " end " + AttrText(par->EndAttr));
    int lineNr = 0;
    for (TLine* line = par->FirstLine; line; line = line->Next, ++lineNr) {
      char text[160];
      std::snprintf(text, sizeof text, " line %d: top %d len %u height %u base %u justify %u,%u,%u page %u areas %u,%u state %x",
                    lineNr, line->Top, line->Length, line->Height, line->Base, line->JustifyFirst, line->JustifyExtra,
                    line->JustifyRest, line->Page, line->LayoutValues[0], line->LayoutValues[1],
                    static_cast<unsigned>(line->State.ToBits()));
      out.push_back(where + text + " \"" + std::string(line->Chars, line->Length) + "\"");
      for (int i = 0; line->Attrs && i < line->Length; ++i)
        out.push_back(where + " line " + std::to_string(lineNr) + " char " + std::to_string(i) + " " +
                      AttrText(line->Attrs[i]));
    }
  }
  return out;
}

// Mixed sizes from the smallest (1) to the largest (255) on blanks and tabs, hidden text, links,
// fields, a table; `visibleSmallest` and `visibleLargest` set the sizes of one letter each in the
// last paragraph, where a refusal comes only after the rest of the text was walked.
void BuildText(TWPRichText& rich, int visibleSmallest, int visibleLargest)
{
  rich.SetAsString(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f0\\fs20 Plain words\\tab and {\\v hidden} text "
      "{\\b bold} {\\f1\\fs30 wide}\\par\\fs12 small\\par\\fs48 tall words that wrap over the right edge of the "
      "control more than once because they are long enough to do so\\par"
      "\\trowd\\cellx2000\\cellx4000\\intbl one\\cell two words\\cell\\row\\pard\\fs20 after\\par}");
  TWPRTFTextInput& engine = *rich.Memo();
  engine.c_move(wpmEnd, false);
  rich.InputString("see ");
  rich.InputHyperlink("site", "http://s.org/1");
  rich.InputString(" and ");
  rich.InputField('C', "Smith", "Name");
  rich.InputString(" end\rlast ab");
  // Blanks and tabs at the ends of the range, which a change limits instead of refusing; a
  // pattern of sizes over the letters.
  int n = 0;
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; line->Attrs && i < line->Length; ++i, ++n) {
        TAttr& a = line->Attrs[i];
        const unsigned char c = static_cast<unsigned char>(line->Chars[i]);
        if (c == ' ' || c == '\t')
          a.Size = n % 3 == 0 ? 1 : n % 3 == 1 ? 255 : 0;
        else if (c > 32 && n % 5 == 0)
          a.Size = static_cast<uint8_t>(6 + n % 17);
      }
  TLine* last = engine.FirstPar()->FirstLine;
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      last = line;
  ASSERT_GE(last->Length, 2);
  last->Attrs[last->Length - 2].Size = static_cast<uint8_t>(visibleSmallest);
  last->Attrs[last->Length - 1].Size = static_cast<uint8_t>(visibleLargest);
  engine.FirstPar()->EndAttr.Size = 255;
  rich.Refresh();
}

TEST(FontSizeChange, AgreesWithTheChangeMadeCharacterByCharacter)
{
  struct Case {
    int Delta, VisibleSmallest, VisibleLargest;
    bool Refuse;  // Changing says no
    bool Allowed;
  };
  const Case cases[] = {
      {1, 8, 40, false, true},     {-1, 8, 40, false, true},     {5, 8, 40, false, true},
      {-5, 8, 40, false, true},    {0, 8, 40, false, true},      {-1, 2, 254, false, true},
      {1, 2, 254, false, true},    {-2, 2, 40, false, false},    {2, 8, 254, false, false},
      {-20, 12, 40, false, false}, {1, 8, 40, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("delta " + std::to_string(c.Delta) + " sizes " + std::to_string(c.VisibleSmallest) + ".." +
                 std::to_string(c.VisibleLargest) + (c.Refuse ? " refused" : ""));
    test::EditorHarness h([](TComponent* owner) { return new TRefusingRich(owner); }, 400, 300);
    auto& rich = static_cast<TRefusingRich&>(h.Edit());
    int changes = 0;
    rich.OnChange = [&](TObject*) { ++changes; };

    BuildText(rich, c.VisibleSmallest, c.VisibleLargest);
    h.pump();
    const std::vector<std::string> before = LayoutAndAttributes(h.Engine());
    rich.Refuse = c.Refuse;
    changes = 0;
    int expectedMin = -1;
    const bool expectedAllowed = FontSizeChangedPerCharacter(rich, c.Delta, expectedMin);
    h.pump();
    const std::vector<std::string> expected = LayoutAndAttributes(h.Engine());
    EXPECT_EQ(expectedAllowed, c.Allowed);
    EXPECT_EQ(changes, 1);

    rich.Refuse = false;
    BuildText(rich, c.VisibleSmallest, c.VisibleLargest);
    h.pump();
    ASSERT_EQ(LayoutAndAttributes(h.Engine()), before);
    rich.Refuse = c.Refuse;
    changes = 0;
    int minSize = -1;
    EXPECT_EQ(rich.ChangeFontSize(c.Delta, minSize), expectedAllowed);
    h.pump();
    EXPECT_EQ(minSize, expectedMin);
    EXPECT_EQ(changes, 1);
    const std::vector<std::string> got = LayoutAndAttributes(h.Engine());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i], expected[i]) << "entry " << i;
    if (!expectedAllowed || c.Refuse || c.Delta == 0)
      EXPECT_EQ(got, before);
    else
      EXPECT_NE(got, before);
  }
}

// Every kind of run (objects, codes, insert points, hidden text, links, cells, empty paragraphs)
// with sizes drawn at random, from 0 (laid out as the default) to the limits 1 and 255, on every character
// and paragraph end; the change is made in the component's four ways: changing first, refused by
// Changing after it, checked first in edit-box mode, and read-only.
void BuildAnyRuns(TWPRichText& rich, std::mt19937& rng, int delta, bool allowed)
{
  rich.SetAsString(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f0\\fs20 Plain\\tab and {\\v hidden} text\\par"
      "\\par\\par\\trowd\\cellx2000\\cellx4000\\intbl one\\cell \\cell\\row\\pard\\fs30 tall words that wrap over "
      "the right edge of the control more than once because they are long\\par\\par}");
  TWPRTFTextInput& engine = *rich.Memo();
  engine.c_move(wpmEnd, false);
  rich.InputString("see ");
  rich.InputHyperlink("site", "http://s.org/1");
  rich.InputString(" and ");
  rich.InputField('C', "Smith", "Name");
  rich.InputTextField(wpoPageNumber);
  rich.BookmarkInput("mark");
  rich.InputSingleCode(wpcoBookMark, "", "one", 0);
  rich.InputString(" end\r\r");
  // Sizes a visible character may take: all when refused (at least one leaves 1..255), else those
  // that stay inside. A size of 0 is laid out as the default size, which may not.
  const int lowest = allowed ? std::max(1, 1 - delta) : 1;
  const int highest = allowed ? std::min(255, 255 - delta) : 255;
  auto anySize = [&] {
    switch (rng() % 6) {
      case 0: return 0;
      case 1: return 1;
      case 2: return 255;
      case 3: return 2 + static_cast<int>(rng() % 4);
      case 4: return 250 + static_cast<int>(rng() % 4);
      default: return 1 + static_cast<int>(rng() % 255);
    }
  };
  std::vector<TAttr*> visible;
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next) {
    par->EndAttr.Size = static_cast<uint8_t>(anySize());
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; line->Attrs && i < line->Length; ++i) {
        TAttr& a = line->Attrs[i];
        if (static_cast<unsigned char>(line->Chars[i]) <= 32) {
          a.Size = static_cast<uint8_t>(anySize());
          continue;
        }
        int size = rng() % 4 == 0 && !allowed ? 0 : lowest + static_cast<int>(rng() % static_cast<unsigned>(highest - lowest + 1));
        if (size > 0 && rng() % 3 == 0)
          size = rng() % 2 ? lowest : highest;
        a.Size = static_cast<uint8_t>(size);
        visible.push_back(&a);
      }
  }
  ASSERT_FALSE(visible.empty());
  if (!allowed) {
    // One visible character somewhere leaves the range.
    TAttr* refused = visible[rng() % visible.size()];
    refused->Size = static_cast<uint8_t>(delta < 0 ? std::clamp(-delta, 1, 255) : std::clamp(256 - delta, 1, 255));
  }
}

// The characters and sizes of a text, in order (the edit-box copy has lines of its own).
std::string CharsAndSizes(TWPRTFTextIo* text)
{
  std::string out;
  for (TParagraph* par = text ? text->FirstPar() : nullptr; par; par = par->Next) {
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; line->Attrs && i < line->Length; ++i)
        out += line->Chars[i] + std::to_string(line->Attrs[i].Size) + " ";
    out += "| " + std::to_string(par->EndAttr.Size) + "\n";
  }
  return out;
}

TEST(FontSizeChange, AnySizesOnAnyRunsAgreeWithTheChangeMadeCharacterByCharacter)
{
  const unsigned seed = 0x5A17E;
  const int deltas[] = {-255, -254, -100, -3, -1, 1, 2, 7, 120, 254, 255};
  std::mt19937 pick(seed);
  test::EditorHarness h([](TComponent* owner) { return new TRefusingRich(owner); }, 400, 300);
  auto& rich = static_cast<TRefusingRich&>(h.Edit());
  const auto started = std::chrono::steady_clock::now();
  for (int step = 0; step < 48 && std::chrono::steady_clock::now() - started < std::chrono::seconds(60); ++step) {
    const int delta = deltas[pick() % std::size(deltas)];
    // Laying out gives every character a size, none of which keeps a delta of 255 or more in range.
    const bool allowed = pick() % 2 == 0 && std::abs(delta) < 255;
    const int way = static_cast<int>(pick() % 4);  // changing first, refused, edit box, read-only
    const unsigned textSeed = static_cast<unsigned>(pick());
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " delta " + std::to_string(delta) +
                 (allowed ? " in range" : " out of range") + " way " + std::to_string(way));
    auto build = [&] {
      rich.Refuse = false;
      rich.SetEditBoxModes(way == 2 ? TWPEditBoxModes{wpemAutoSizeHeight} : TWPEditBoxModes{});
      h.Engine().ReadOnly = false;
      std::mt19937 rng(textSeed);
      BuildAnyRuns(rich, rng, delta, allowed);
      rich.Refresh();
      h.pump();
      rich.Refuse = way == 1;
      h.Engine().ReadOnly = way == 3;
    };
    build();
    if (way == 2) {
      ASSERT_NE(h.Engine().EditBoxSnapshot(), nullptr);
    }
    const std::vector<std::string> before = LayoutAndAttributes(h.Engine());
    int expectedMin = -1;
    const bool expectedAllowed = FontSizeChangedPerCharacter(rich, delta, expectedMin);
    h.pump();
    const std::vector<std::string> expected = LayoutAndAttributes(h.Engine());
    // In edit-box mode Changing keeps a copy of the text before the change.
    const std::string expectedCopy = CharsAndSizes(h.Engine().EditBoxSnapshot());
    ASSERT_EQ(expectedAllowed, allowed);

    build();
    ASSERT_EQ(LayoutAndAttributes(h.Engine()), before);
    int minSize = -1;
    EXPECT_EQ(rich.ChangeFontSize(delta, minSize), allowed);
    h.pump();
    EXPECT_EQ(minSize, expectedMin);
    const std::vector<std::string> got = LayoutAndAttributes(h.Engine());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i], expected[i]) << "entry " << i;
    EXPECT_EQ(got == before, !allowed || way == 1 || way == 3);
    EXPECT_EQ(CharsAndSizes(h.Engine().EditBoxSnapshot()), expectedCopy);
  }
  h.Engine().ReadOnly = false;
}

}  // namespace
}  // namespace ampwise
