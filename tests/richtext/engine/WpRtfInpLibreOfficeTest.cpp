// Edited documents for the check against a real reader (run by libreoffice_check.sh --engine,
// which sets AMPWISE_RTF_CHECK_DIR): table rows edited, paragraphs joined across a table, and
// numbering changed. Each end state is written as edited-<name>.rtf beside edited-<name>.want, the
// visible paragraph and cell texts in order, which the reader's text output must hold. Without the
// variable the case skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

using test::InputText;

// Table cells are paragraphs too, so they take part in the count; an index past the end gives the
// last paragraph instead of null.
TParagraph* ParAt(InputText& t, int index)
{
  TParagraph* p = t.Text.FirstPar();
  while (index-- > 0 && p->Next)
    p = p->Next;
  return p;
}

// Puts the cursor at a position of a one-line paragraph (-1: its end).
void At(InputText& t, int index, int pos = -1)
{
  // Layout runs before the line pointer and its Length are read, so the cursor lands on current
  // lines even after earlier edits.
  t.Text.ReformatAll();
  t.Text.CPPar = ParAt(t, index);
  t.Text.CPLine = t.Text.CPPar->FirstLine;
  t.Text.CPPosition = pos < 0 ? t.Text.CPLine->Length : pos;
  t.Text.ClearSelection();
}

// Joins the lines of each paragraph, so word wrap has no effect on the result; empty paragraphs
// stay as empty strings.
std::vector<std::string> Texts(const TWPRTFText& text)
{
  std::vector<std::string> out;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    std::string chars;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      chars.append(l->Chars, l->Length);
    out.push_back(chars);
  }
  return out;
}

void Write(InputText& t, const std::string& name, const std::vector<std::string>& want)
{
  t.Text.ReformatAll();
  // A mismatch returns from this function before anything is written, but the calling test goes on
  // with its next block.
  ASSERT_EQ(Texts(t.Text), want);
  t.Check();
  EXPECT_EQ(t.TableProblems(), "");
  // The variable must be set here, since a std::string cannot be built from null; the test's skip
  // ensures that.
  const std::string dir = std::getenv("AMPWISE_RTF_CHECK_DIR");
  std::ofstream(dir + "/edited-" + name + ".rtf", std::ios::binary) << t.Rtf();
  std::ofstream wanted(dir + "/edited-" + name + ".want", std::ios::binary);
  // Empty paragraphs were compared above but get no line in the .want file.
  for (const std::string& line : want)
    if (!line.empty())
      wanted << line << "\n";
}

TEST(EngineLibreOffice, EditedDocuments)
{
  if (!std::getenv("AMPWISE_RTF_CHECK_DIR"))
    GTEST_SKIP() << "run by libreoffice_check.sh";
  AMPWISE_REQUIRE_PINNED_FONTS();
  {
    SCOPED_TRACE("rows edited");
    InputText t;
    t.AddPar("Rows edited");
    t.AddRow({0, 0, 0}, {"Name", "Qty", "Price"});
    t.AddRow({0, 0, 0}, {"Apple", "3", "1.20"});
    t.AddPar("End of rows");
    t.Text.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
    // Paragraph 0 is the heading, 1 to 3 the first row, 4 to 6 the second, so 4 is "Apple" and 6
    // is "1.20".
    At(t, 4);
    t.Text.input(" pie");
    At(t, 6, 0);
    // Four delete characters remove "1.20" from its start. The literal is split because the hex
    // escape would otherwise take in the digit 2.
    t.Text.input("\x7f\x7f\x7f\x7f" "2.40");
    t.Text.InsertRow(ParAt(t, 4));
    // The new row follows the row of paragraph 4, so its cells are 7 to 9 and "End of rows" moves
    // from 7 to 10.
    for (const auto& [index, typed] : {std::pair{7, "Pear"}, {8, "5"}, {9, "0.80"}}) {
      At(t, index);
      t.Text.input(typed);
    }
    Write(t, "rows", {"Rows edited", "Name", "Qty", "Price", "Apple pie", "3", "2.40", "Pear", "5", "0.80",
                      "End of rows"});
  }
  {
    SCOPED_TRACE("paragraphs joined across a table");
    InputText t;
    t.AddPar("Alpha beta gamma");
    t.AddRow({0, 0}, {"X1", "Y1"});
    t.AddPar("Delta epsilon");
    t.AddPar("Zeta");
    t.Text.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
    At(t, 0, 11);
    // The first call sets the start before "gamma", the second extends to before "epsilon" in
    // paragraph 3; deleting leaves "Alpha beta " plus "epsilon", and the row between goes.
    t.Text.Mark_Selection(t.Text.CPPar, t.Text.CPLine, 11, false, false);
    TParagraph* end = ParAt(t, 3);
    t.Text.Mark_Selection(end, end->FirstLine, 6, true, false);
    EXPECT_TRUE(t.Text.DeleteSelection(false));
    Write(t, "joined", {"Alpha beta epsilon", "Zeta"});
  }
  {
    SCOPED_TRACE("numbering changed");
    InputText t;
    const int numbers = t.Text.NumberStyles().AddNumberStyle(wp_1, "", ".", "", 360, 0, false, 0, 0);
    const int letters = t.Text.NumberStyles().AddNumberStyle(wp_a, "", ")", "", 360, 0, false, 0, 0);
    for (const char* text : {"First item", "Second item", "Third item"})
      t.AddPar(text)->NumberStyle = static_cast<int16_t>(numbers);
    t.AddPar("Plain after");
    t.Text.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
    At(t, 1);
    // Splitting at the end of paragraph 1 makes a new paragraph 2 that keeps the numbering, and
    // "Third item" becomes 3.
    t.Text.input("\r");
    t.Text.input("Inserted item");
    TParagraph model;
    model.NumberStyle = static_cast<int16_t>(letters);
    TWPExtParOptions ext;
    At(t, 3);
    // Only the number style is taken from the model, whose other values are defaults.
    EXPECT_TRUE(t.Text.ApplyParChanges(model, ext, {wpchNumber}));
    At(t, 4);
    model.NumberStyle = static_cast<int16_t>(numbers);
    EXPECT_TRUE(t.Text.ApplyParChanges(model, ext, {wpchNumber}));
    EXPECT_EQ(ParAt(t, 2)->NumberStyle, numbers);
    EXPECT_EQ(ParAt(t, 3)->NumberStyle, letters);
    EXPECT_EQ(ParAt(t, 4)->NumberStyle, numbers);
    Write(t, "numbering", {"First item", "Second item", "Inserted item", "Third item", "Plain after"});
  }
}

}  // namespace
}  // namespace ampwise
