// Editing scripts on six small documents, shared by the engine's property test and the editing
// fuzz target: the documents (tables with joined cells; numbered and outline paragraphs; protected
// text with edit fields; code pairs, an object and a bookmark; hidden text; a long justified
// paragraph with soft hyphens), an interpreter of script actions, and the invariants every action
// keeps. Links no test framework: the fuzz target aborts on a reported problem.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "richtext/engine/WpRtfInp.h"
#include "tests/support/RichTextChecker.h"

namespace ampwise::edit_script {

constexpr int DocumentCount = 6;

// Whether the place stands on a line of its paragraph (no paragraph: nothing to place).
inline bool OnLineOf(const TParagraph* par, const TLine* line, int pos)
{
  if (!par)
    return true;
  for (const TLine* l = par->FirstLine; l; l = l->Next)
    if (l == line)
      return pos >= 0 && pos <= l->Length;
  return false;
}

// Appends a paragraph (the first call fills the empty first paragraph); `style` marks the
// characters whose mask character is not a blank.
inline TParagraph* AddPar(TWPRTFTextInput& e, bool& used, std::string_view chars, std::string_view mask = {},
                          TOneWrtStyle style = afsBold, uint32_t reference = 0)
{
  TParagraph* par = e.FirstPar();
  while (par->Next)
    par = par->Next;
  if (used)
    e.NewParagraph(par, 0);
  used = true;
  par->EndAttr = e.ActAttr;
  TLine* line = par->FirstLine;
  e.ReAllocLine(line, static_cast<int>(chars.size()) + 4);
  for (size_t i = 0; i < chars.size(); ++i) {
    line->Chars[i] = chars[i];
    TAttr a = e.ActAttr;
    if (i < mask.size() && mask[i] != ' ') {
      a.Style.Include(style);
      a.Reference = reference;
    }
    line->Attrs[i] = a;
  }
  line->Length = static_cast<uint16_t>(chars.size());
  line->Chars[chars.size()] = 0;
  line->Attrs[chars.size()] = e.ActAttr;
  par->Prop.Include(paprMustReformat);
  return par;
}

inline void AddRow(TWPRTFTextInput& e, std::initializer_list<int> widths, const char* text)
{
  if (!e.TableList.Current())
    e.NewTable("", "", 16, 0, 0);
  std::vector<TParProps> props(widths.size());
  size_t i = 0;
  for (int w : widths) {
    props[i].CellWidth = w;
    props[i].Text = std::string(text) + std::to_string(i);
    props[i].Prop.Attr = e.ActAttr;
    ++i;
  }
  TParagraph* par = e.FirstPar();
  while (par->Next)
    par = par->Next;
  e.FastAddTable(par, static_cast<int>(props.size()), props.data());
}

inline void BuildDocument(TWPRTFTextInput& e, int which)
{
  bool used = false;
  switch (which) {
  case 0:
    AddPar(e, used, "before the table");
    AddRow(e, {85, 85, 85}, "cell ");
    AddRow(e, {170, 85}, "joined ");
    AddRow(e, {85, 85, 85}, "last ");
    AddPar(e, used, "after the table");
    break;
  case 1: {
    const int number = e.NumberStyles().AddNumberStyle(wp_1, "", ".", "", 360, 0, false, 0, 0);
    for (int i = 0; i < 3; ++i) {
      TParagraph* p = AddPar(e, used, "numbered item " + std::to_string(i));
      p->NumberStyle = static_cast<int16_t>(number);
      p->IndentLeft = 720;
      p->IndentFirst = -360;
    }
    for (int level = 1; level <= 3; ++level) {
      TParagraph* p = AddPar(e, used, "outline level " + std::to_string(level));
      if (TWPRTFNumberingStyle* s = e.NumberStyles().AddOutlineStyle(1, level))
        p->NumberStyle = static_cast<int16_t>(s->Number);
      p->NumberLevel = static_cast<uint8_t>(level);
      p->Prop.Include(paprIsOutline);
    }
    AddPar(e, used, "");
    break;
  }
  case 2:
    AddPar(e, used, "Name: \xab" "John\xbb Age: \xab\xbb.", "xxxxx", afsProtected);
    AddPar(e, used, "free \xab" "field\xbb end");
    e.ProtectedProp += ppAllExceptForEditFields;
    break;
  case 3: {
    const uint32_t code = static_cast<uint32_t>(e.ObjReferenceList.AddUnique("mark", wpcoBookMark));
    AddPar(e, used, "a \x02marked\x03 word", "  x      x", afsIsObject, code);
    TTextObj* object = e.ObjReferenceList.Add(new TWPObjectBase(nullptr));
    object->Width = object->Height = 300;
    const uint32_t ref = static_cast<uint32_t>(e.ObjReferenceList.FindReference(object));
    AddPar(e, used, "an object \x01 here", "          x", afsIsObject, ref);
    break;
  }
  case 4:
    AddPar(e, used, "visible hidden visible", "        xxxxxx", afsHidden);
    AddPar(e, used, "hidden at the end", "          xxxxxxx", afsHidden);
    break;
  default: {
    std::string text;
    for (int i = 0; i < 40; ++i)
      text += "justi\xad" "fied text with soft hy\xad" "phens ";
    AddPar(e, used, text)->Align = paralBlock;
    break;
  }
  }
}

// A small page on the measuring canvas, Courier New 10 pt, a 400 x 200 screen; the document
// `which` laid out with undo and redo on and the cursor at its start.
inline void SetUpEngine(TWPRTFTextInput& e, TCanvas& canvas, int which)
{
  TTextHeader& h = e.Header();
  h.SetLogPageWidth(6000);
  h.SetLogPageHeight(4000);
  h.SetLeftMargin(720);
  h.SetRightMargin(720);
  e.ActAttr.Font = static_cast<uint8_t>(h.AddFontName("Courier New"));
  e.ActAttr.Size = 10;
  e.FirstPar()->EndAttr = e.ActAttr;
  e.SetCanvas(&canvas);
  e.UpdateResolution();
  e.SetScreenWidth(400);
  e.SetScreenHeight(200);
  BuildDocument(e, which);
  e.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
  e.ReformatAll();
  e.CPPar = e.FirstPar();
  e.CPLine = e.CPPar->FirstLine;
  e.CPPosition = 0;
}

// What a script can do. The first twelve record undo as one level each (or nothing when they
// change nothing); the last four change the text without recording undo.
enum class TAction : uint8_t {
  Type,         // one byte, any value
  TypeKeys,     // three of letters, Enter, Backspace, Delete, page break, tab, line feed
  Move,         // a TWPMoveMode, extending or not
  Click,        // c_pos at a place of the screen
  Select,       // SetSelPosLen
  Delete,       // DeleteSelection by key or not
  Style,        // TextStyle of one style, on or off
  ParChange,    // alignment or indents
  Table,        // a new table, or a row inserted in one
  Spacing,      // Set_ParSpacing, relative or not, multiple or not
  Border,       // Set_ParBorder with a spacing
  Tabs,         // Set_ParTabs
  Undo,
  Redo,
  CellProp,     // Set_CellProp
  SameTable,    // Set_SameTableForCells
  PageSize,     // Set_PageSize
  DeleteFromPar,
};

// What the fuzz target's operation bytes stand for (the byte modulo 14).
inline TAction ActionOfByte(uint8_t op)
{
  static constexpr TAction byByte[14] = {
      TAction::Type,   TAction::Type,  TAction::Type,      TAction::Type,  TAction::TypeKeys,
      TAction::Move,   TAction::Click, TAction::Select,    TAction::Delete, TAction::Style,
      TAction::ParChange, TAction::Table, TAction::Undo, TAction::Redo};
  return byByte[op % 14];
}

// Runs one action; `op` is the byte that chose it (its high bit picks a variant), `arg` gives the
// next argument byte (0 when the script ends).
template <class NextByte>
void RunAction(TWPRTFTextInput& e, TAction action, uint8_t op, NextByte arg)
{
  switch (action) {
  case TAction::Type: {
    const char typed[2] = {static_cast<char>(arg()), 0};
    e.input(typed);
    break;
  }
  case TAction::TypeKeys: {
    char typed[4] = {};
    for (int k = 0; k < 3; ++k)
      typed[k] = static_cast<char>("ab\r\b\x7f\f\t\n"[arg() % 8]);
    e.input(typed);
    break;
  }
  case TAction::Move: {
    const uint8_t a = arg();
    e.c_move(static_cast<TWPMoveMode>(a % 18), (a & 0x80) != 0);
    break;
  }
  case TAction::Click: {
    const int x = arg() * 2, y = arg() * 2;
    e.c_pos(x, y, (op & 0x80) != 0, true);
    break;
  }
  case TAction::Select: {
    const int pos = arg(), length = static_cast<int8_t>(arg());
    e.SetSelPosLen(pos, length);
    break;
  }
  case TAction::Delete:
    e.DeleteSelection((op & 0x80) != 0);
    break;
  case TAction::Style: {
    const uint8_t a = arg();
    e.TextStyle(WrtStyle::FromBits(1u << (a % 12)), (a & 0x80) != 0);
    break;
  }
  case TAction::ParChange: {
    const uint8_t a = arg();
    if (a & 1)
      e.Set_ParAlign(static_cast<TParAlign>(a / 2 % 4));
    else
      e.Set_ParIndent(false, static_cast<int8_t>(arg()) * 20, arg() * 20, -1000);
    break;
  }
  case TAction::Table:
    if (e.CPPar->Prop.Contains(paprIsTable))
      e.InsertRow(e.CPPar);
    else
      e.Set_Table(1 + arg() % 3, 1 + arg() % 2, nullptr, true);
    break;
  case TAction::Spacing: {
    const uint8_t a = arg();
    e.Set_ParSpacing((a & 1) != 0, arg() * 4, (a & 4) ? 240 + arg() : -1000, arg() * 4, (a & 2) != 0);
    break;
  }
  case TAction::Border: {
    const uint8_t a = arg();
    TBorderType sides = TBorderType::FromBits(static_cast<uint16_t>((a & 0x0F) << BlTop));
    if (!sides.Empty())
      sides.Include(BlEnabled);
    e.Set_ParBorder(sides, 10 + a % 40, -1000, -1000, -1000, -1000, arg() * 8);
    break;
  }
  case TAction::Tabs: {
    const unsigned short tabs[4] = {static_cast<unsigned short>(arg() * 20), 0, 0, 0};
    e.Set_ParTabs(tabs, (op & 0x80) != 0);
    break;
  }
  case TAction::Undo:
    e.Undo();
    e.ReformatAll();
    break;
  case TAction::Redo:
    e.Redo();
    e.ReformatAll();
    break;
  case TAction::CellProp:
    e.Set_CellProp("cells", "=sum", arg() % 4, TWPSetCellProp::FromBits(static_cast<uint8_t>(arg() % 8)));
    break;
  case TAction::SameTable:
    e.Set_SameTableForCells("same", arg() * 10, arg() * 10);
    break;
  case TAction::PageSize: {
    const int margin = 360 + arg() * 4;
    e.Set_PageSize(margin, margin, -1000, -1000, 5000 + arg() * 20, -1000);
    e.ReformatAll();
    break;
  }
  case TAction::DeleteFromPar: {
    // Never the first paragraph (the text keeps one) nor a cell after the first of its row (the row
    // would lose its end).
    TParagraph* par = e.FirstPar();
    for (int n = 1 + arg() % 8; par->Next && n > 0; --n)
      par = par->Next;
    while (par->Prop.Contains(paprIsRightPar) && par->Prev)
      par = par->Prev;
    if (par != e.FirstPar())
      e.DeleteFromPar(par);
    break;
  }
  }
  if (!e.CPPar) {
    e.CPPar = e.FirstPar();
    e.CPLine = e.CPPar->FirstLine;
    e.CPPosition = 0;
  }
}

// Table structure: neighbour flags paired, each cell's start the sum of the widths before it,
// cells with definitions; empty when sound.
inline std::string TableProblems(const TWPRTFText& text)
{
  std::string problems;
  int start = 0;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    const std::string at = "paragraph " + std::to_string(p->Index) + ": ";
    const bool cell = p->Prop.Contains(paprIsTable);
    if (!cell) {
      if (p->Prop.Contains(paprIsLeftPar) || p->Prop.Contains(paprIsRightPar))
        problems += at + "neighbour flag outside a table\n";
      continue;
    }
    if (!p->Cell) {
      problems += at + "cell without definition\n";
      continue;
    }
    const bool hasLeft = p->Prop.Contains(paprIsRightPar);
    if (hasLeft != (p->Prev && p->Prev->Prop.Contains(paprIsTable) && p->Prev->Prop.Contains(paprIsLeftPar)))
      problems += at + "left neighbour not paired\n";
    if (p->Prop.Contains(paprIsLeftPar) && !(p->Next && p->Next->Prop.Contains(paprIsRightPar)))
      problems += at + "right neighbour not paired\n";
    if (!hasLeft)
      start = 0;
    if (p->Cell->Start != std::min(start, 255))
      problems += at + "start " + std::to_string(p->Cell->Start) + " instead of " + std::to_string(start) + "\n";
    start += p->Cell->Width;
  }
  return problems;
}

// Every code start has its end after it (code characters 2 and 3 paired by reference).
inline std::string CodeProblems(const TWPRTFText& text)
{
  std::vector<uint32_t> open;
  std::string problems;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      for (int i = 0; l->Attrs && i < l->Length; ++i) {
        if (!l->Attrs[i].Style.Contains(afsIsObject))
          continue;
        if (l->Chars[i] == 2) {
          open.push_back(l->Attrs[i].Reference);
        } else if (l->Chars[i] == 3) {
          const auto it = std::find(open.rbegin(), open.rend(), l->Attrs[i].Reference);
          if (it != open.rend())
            open.erase(std::next(it).base());
        }
      }
  for (uint32_t reference : open)
    problems += "code " + std::to_string(reference) + " has no end\n";
  return problems;
}

// The line states a layout sets: page breaks, hyphens, objects.
constexpr uint16_t LayoutStateBits = TLinState{listAutoNewPage, listHypenate, listHasObjects}.ToBits();

// The lines as laid out: characters, place, page and the states a layout sets.
inline std::string LayoutShape(const TWPRTFText& text)
{
  std::string out;
  int index = 0;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next, ++index)
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      out += std::to_string(index) + " \"" + std::string(l->Chars, l->Length) + "\" top " + std::to_string(l->Top) +
             " height " + std::to_string(l->Height) + " page " + std::to_string(l->Page) + " state " +
             std::to_string(l->State.ToBits() & LayoutStateBits) + "\n";
  return out;
}

// The invariants after an action: the text checker passes, the cursor and both selection ends
// stand on lines of their paragraphs, code starts keep their ends, table cells stay paired with
// their starts the sums of the widths before them, and the incremental layout equals a full
// layout made afterwards (which the text keeps; without `compareLayout` only the full layout is
// made). Empty when all hold.
inline std::string EditProblems(TWPRTFTextInput& e, bool compareLayout = true)
{
  std::string problems = testing_support::CheckRichText(e);
  if (!e.CPPar || !OnLineOf(e.CPPar, e.CPLine, e.CPPosition))
    problems += "cursor off its line\n";
  if (!OnLineOf(e.BlockStartPar, e.BlockStartLine, e.BlockStartPos) ||
      !OnLineOf(e.BlockEndPar, e.BlockEndLine, e.BlockEndPos))
    problems += "selection end off its line\n";
  problems += CodeProblems(e) + TableProblems(e);
  if (!problems.empty())
    return problems;
  if (!compareLayout) {
    e.ReformatAll();
    return problems;
  }
  e.ReformatText(true);
  const std::string incremental = LayoutShape(e);
  e.ReformatAll();
  const std::string full = LayoutShape(e);
  if (incremental != full)
    problems += "incremental layout\n" + incremental + "differs from a full layout\n" + full;
  return problems;
}

// The text as RTF, number texts as a layout shows them.
inline std::string SaveRtf(TWPRTFTextIo& text)
{
  WPRegisterReadersAndWriters();
  text.RenumberText();
  TMemoryStream stream;
  const AnsiString format = text.TextSaveFormat;
  text.TextSaveFormat = "RTF";
  text.SaveToStream(stream);
  text.TextSaveFormat = format;
  return std::string(stream.Bytes());
}

}  // namespace ampwise::edit_script
