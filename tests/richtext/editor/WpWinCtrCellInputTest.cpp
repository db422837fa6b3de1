// Text put into a table cell by a program: a carriage return breaks the line in the cell just as
// the Return key does, and the table and the paragraphs after it stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "EditorHarness.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise::test {
namespace {

// The paragraphs from the first on: each as "[text]" when it is a cell, else "text" (a line
// break in a paragraph is its character 10, however the lines are broken).
std::string Shape(TWPRTFTextInput& e)
{
  std::string out;
  for (TParagraph* p = e.FirstPar(); p; p = p->Next) {
    std::string text;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      text.append(l->Chars, l->Length);
    out += WPIsCell(p) ? "[" + text + "]" : text;
    out += ' ';
  }
  return out;
}

enum class TWay { Keys, InputText, InputTextInUpdate, InputStringInUpdate, InputTextInNestedUpdate };

enum class TMade { Rtf, CreateTable, CreateExtTable };
enum class TCellAt { First, Last };

// Where the text is typed: a 2 x 2 table with "ab" in every cell, made from RTF or by the control,
// with "tail one" and "tail two" after it and "head" before it when asked; the cursor `offset`
// characters into the first or the last cell; undo on or off.
struct TSetup {
  const char* name;
  TMade made;
  bool head;
  TCellAt cell;
  int offset;
  bool undo;
};

TParagraph* CellAt(TWPRTFTextInput& e, TCellAt at)
{
  TParagraph* found = nullptr;
  for (TParagraph* p = e.FirstPar(); p; p = p->Next)
    if (WPIsCell(p) && (!found || at == TCellAt::Last))
      found = p;
  return found;
}

void Build(EditorHarness& h, const TSetup& setup)
{
  TWPCustomRtfEdit& edit = h.Edit();
  TWPEditOptions options = edit.GetEditOptions();
  if (setup.undo)
    options.Include(wpActivateUndo);
  else
    options.Exclude(wpActivateUndo);
  edit.SetEditOptions(options);
  if (setup.made == TMade::Rtf) {
    edit.SetAsString(std::string("{\\rtf1\\ansi ") + (setup.head ? "head\\par " : "") +
                     "\\trowd\\cellx2000\\cellx4000\\intbl ab\\cell ab\\cell\\row"
                     "\\trowd\\cellx2000\\cellx4000\\intbl ab\\cell ab\\cell\\row\\pard tail one\\par tail two}");
  } else {
    edit.SetAsString(setup.head ? "head\r\n\r\ntail one\r\ntail two" : "\r\ntail one\r\ntail two");
    TWPRTFTextInput& e = h.Engine();
    TParagraph* at = setup.head ? e.FirstPar()->Next : e.FirstPar();
    e.CPPar = at;
    e.CPLine = at->FirstLine;
    e.CPPosition = 0;
    if (setup.made == TMade::CreateTable)
      edit.CreateTable(2, 2, nullptr, true);
    else
      edit.CreateExtTable(2, 2, nullptr, true, 60, 0, 0);
    for (TParagraph* p = e.FirstPar(); p; p = p->Next)
      if (WPIsCell(p)) {
        e.CPPar = p;
        e.CPLine = p->FirstLine;
        e.CPPosition = 0;
        e.InsertTextAtCP("ab", e.ActAttr);
      }
  }
  h.pump();
  TWPRTFTextInput& e = h.Engine();
  TParagraph* cell = CellAt(e, setup.cell);
  ASSERT_TRUE(cell);
  e.ClearSelection();
  e.CPPar = cell;
  e.CPLine = cell->FirstLine;
  e.CPPosition = std::min<int>(setup.offset, cell->FirstLine->Length);
}

void Type(EditorHarness& h, TWay way, const char* typed)
{
  TWPCustomRtfEdit& edit = h.Edit();
  switch (way) {
  case TWay::Keys:
    h.type(typed);
    break;
  case TWay::InputText:
    edit.InputText(typed);
    break;
  case TWay::InputTextInUpdate:
    edit.BeginUpdate();
    edit.InputText(typed);
    edit.EndUpdate();
    break;
  case TWay::InputStringInUpdate:
    edit.BeginUpdate();
    edit.InputString(typed);
    edit.EndUpdate();
    break;
  case TWay::InputTextInNestedUpdate:
    edit.BeginUpdate();
    edit.BeginUpdate();
    edit.InputText(typed);
    edit.EndUpdate();
    edit.InputText(typed);
    edit.EndUpdate();
    break;
  }
  h.pump();
  h.check("typing in a cell");
}

// The paragraphs outside the table as Shape shows them, and the number of cells.
std::string Outside(TWPRTFTextInput& e)
{
  std::string out;
  int cells = 0;
  for (TParagraph* p = e.FirstPar(); p; p = p->Next) {
    if (WPIsCell(p)) {
      ++cells;
      continue;
    }
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      out.append(l->Chars, l->Length);
    out += ' ';
  }
  return out + std::to_string(cells) + " cells";
}

TEST(WpWinCtrCellInput, ReturnInACellKeepsTheTableAndWhatFollows)
{
  const TSetup setups[] = {
      {"start of the first cell, at the text's start", TMade::CreateTable, false, TCellAt::First, 0, true},
      {"inside the first cell's text", TMade::Rtf, false, TCellAt::First, 1, true},
      {"table after a paragraph", TMade::Rtf, true, TCellAt::First, 2, true},
      {"last cell of the last row", TMade::Rtf, true, TCellAt::Last, 1, true},
      {"last cell, end of its text", TMade::Rtf, false, TCellAt::Last, 2, true},
      {"made by CreateTable after a paragraph", TMade::CreateTable, true, TCellAt::First, 1, true},
      {"made by CreateExtTable", TMade::CreateExtTable, false, TCellAt::First, 1, true},
      {"made by CreateExtTable, last cell", TMade::CreateExtTable, true, TCellAt::Last, 2, true},
      {"undo off", TMade::Rtf, true, TCellAt::First, 1, false},
      {"undo off, last cell", TMade::CreateExtTable, true, TCellAt::Last, 1, false},
  };
  const TWay ways[] = {TWay::InputText, TWay::InputTextInUpdate, TWay::InputStringInUpdate,
                       TWay::InputTextInNestedUpdate};
  for (const TSetup& setup : setups) {
    SCOPED_TRACE(setup.name);
    for (const char* typed : {"x\r", "x\ry", "\r\r"}) {
      SCOPED_TRACE(typed);
      // The Return key first; the nested brackets type the text twice.
      EditorHarness reference;
      Build(reference, setup);
      const std::string before = Shape(reference.Engine());
      Type(reference, TWay::Keys, typed);
      const std::string keys = Shape(reference.Engine());
      const std::string outside = Outside(reference.Engine());
      // Return at the very start of the text adds a paragraph before the table; nothing else
      // changes outside the cells.
      EXPECT_NE(outside.find("tail one tail two 4 cells"), std::string::npos) << outside;
      EXPECT_EQ(outside.rfind(setup.head ? "head " : "", 0), 0u) << outside;
      Type(reference, TWay::Keys, typed);
      const std::string keysTwice = Shape(reference.Engine());
      for (TWay way : ways) {
        SCOPED_TRACE(static_cast<int>(way));
        EditorHarness h;
        Build(h, setup);
        Type(h, way, typed);
        if (way != TWay::InputTextInNestedUpdate) {
          EXPECT_EQ(Outside(h.Engine()), outside);
        }
        EXPECT_EQ(Shape(h.Engine()), way == TWay::InputTextInNestedUpdate ? keysTwice : keys);
        if (setup.undo && way == TWay::InputText) {
          // Each paragraph break is an undo step of its own.
          for (int step = 0; step < 3 && Shape(h.Engine()) != before; ++step) {
            h.Edit().Undo();
            h.pump();
          }
          EXPECT_EQ(Shape(h.Engine()), before) << "undo gives the text back";
        }
      }
    }
  }
}

// A failure during the input (here the measuring hook raising at its n-th call) never costs the
// text outside the cell. Inside the change, with undo on, the input is taken back whole and the
// error kept; without undo the text may keep part of it. A failure after the change (while it is
// painted) reaches the caller with the change whole.
TEST(WpWinCtrCellInput, FailureWhileTypingInACellKeepsWhatFollows)
{
  const TSetup setups[] = {
      {"inside the first cell", TMade::Rtf, true, TCellAt::First, 1, true},
      {"last cell, made by CreateExtTable", TMade::CreateExtTable, true, TCellAt::Last, 2, true},
      {"undo off", TMade::Rtf, true, TCellAt::First, 1, false},
      {"undo off, last cell", TMade::Rtf, false, TCellAt::Last, 2, false},
  };
  for (const TSetup& setup : setups) {
    SCOPED_TRACE(setup.name);
    for (const char* typed : {"x\r", "x\ry"}) {
      SCOPED_TRACE(typed);
      std::string complete;
      {
        EditorHarness h;
        Build(h, setup);
        h.Edit().InputText(typed);
        complete = Shape(h.Engine());
      }
      bool failed = true;
      for (int failAt = 1; failed && failAt < 40; ++failAt) {
        SCOPED_TRACE(failAt);
        EditorHarness h;
        Build(h, setup);
        TWPRTFTextInput& e = h.Engine();
        const std::string before = Shape(e);
        const std::string outside = Outside(e);
        int calls = 0;
        e.OnMeasureChar = [&](TObject*, bool&, double&, double&, const TAttr&) {
          if (++calls == failAt)
            throw std::runtime_error("measuring failed");
        };
        bool escaped = false;
        try {
          h.Edit().InputText(typed);
        } catch (const std::exception&) {
          escaped = true;
        }
        failed = calls >= failAt;
        e.OnMeasureChar = nullptr;
        h.pump();
        h.check("a failure while typing");
        EXPECT_EQ(Outside(e), outside);
        if (escaped) {
          EXPECT_EQ(Shape(e), complete);
        } else if (failed && setup.undo) {
          EXPECT_EQ(Shape(e), before);
          EXPECT_EQ(e.LastError, ecInternError);
        }
      }
      EXPECT_FALSE(failed) << "the hook kept failing";
    }
  }
}

}  // namespace
}  // namespace ampwise::test
