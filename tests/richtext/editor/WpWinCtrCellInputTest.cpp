// Text put into a table cell by a program: a carriage return breaks the line in the cell just as
// the Return key does, and the table and the paragraphs after it stay.
#include <gtest/gtest.h>

#include <string>

#include "EditorHarness.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise::test {
namespace {

// The paragraphs from the first on: each as "[text]" when it is a cell, else "text"; lines
// of a paragraph are joined by "|".
std::string Shape(TWPRTFTextInput& e)
{
  std::string out;
  for (TParagraph* p = e.FirstPar(); p; p = p->Next) {
    std::string text;
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
      if (l != p->FirstLine)
        text += '|';
      text.append(l->Chars, l->Length);
    }
    out += WPIsCell(p) ? "[" + text + "]" : text;
    out += ' ';
  }
  return out;
}

enum class TWay { Keys, InputText, InputTextInUpdate, InputStringInUpdate };

std::string TypeInFirstCell(TWay way, const char* typed)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString("tail one\r\ntail two");
  edit.SetCPPosition(0);
  edit.CreateTable(2, 2, nullptr, true);
  h.pump();
  // The cursor into the first cell.
  TWPRTFTextInput& e = h.Engine();
  TParagraph* cell = e.FirstPar();
  while (cell && !WPIsCell(cell))
    cell = cell->Next;
  EXPECT_TRUE(cell);
  if (!cell)
    return "";
  e.CPPar = cell;
  e.CPLine = cell->FirstLine;
  e.CPPosition = 0;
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
  }
  h.pump();
  h.check("typing in a cell");
  return Shape(h.Engine());
}

TEST(WpWinCtrCellInput, ReturnInACellKeepsTheTableAndWhatFollows)
{
  for (const char* typed : {"x\r", "x\ry", "\r\r"}) {
    SCOPED_TRACE(typed);
    const std::string keys = TypeInFirstCell(TWay::Keys, typed);
    EXPECT_NE(keys.find("tail two"), std::string::npos) << keys;
    for (TWay way : {TWay::InputText, TWay::InputTextInUpdate, TWay::InputStringInUpdate}) {
      SCOPED_TRACE(static_cast<int>(way));
      EXPECT_EQ(TypeInFirstCell(way, typed), keys);
    }
  }
}

}  // namespace
}  // namespace ampwise::test
