// Fuzz target: editing scripts on small documents. The first byte picks one of six documents
// (tables with joined cells; numbered and outline paragraphs; protected text with edit fields;
// code pairs, an object and a bookmark; hidden text; a long justified paragraph with soft
// hyphens); the rest is a script of actions: typed bytes, moves with and without extending, clicks,
// selections by position, deleting, character, paragraph and table changes, Undo and Redo, with
// undo and redo on and each action its own level. After every action the text checker passes and
// the cursor and both selection ends stand on lines of their paragraphs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/graphics/Canvas.h"
#include "richtext/engine/WpRtfInp.h"
#include "tests/support/RichTextChecker.h"

using namespace ampwise;

namespace {

[[noreturn]] void Fail(const std::string& what, size_t action)
{
  std::fprintf(stderr, "after action %zu: %s\n", action, what.c_str());
  std::abort();
}

// Appends a paragraph (the first call fills the empty first paragraph); `style` marks the
// characters whose mask character is not a blank.
TParagraph* AddPar(TWPRTFTextInput& e, bool& used, std::string_view chars, std::string_view mask = {},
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

void AddRow(TWPRTFTextInput& e, std::initializer_list<int> widths, const char* text)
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

void BuildDocument(TWPRTFTextInput& e, int which)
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
      text += "justi\xadfied text with soft hy\xadphens ";
    AddPar(e, used, text)->Align = paralBlock;
    break;
  }
  }
}

void Check(TWPRTFTextInput& e, size_t action)
{
  const std::string problems = testing_support::CheckRichText(e);
  if (!problems.empty())
    Fail(problems, action);
  auto onLine = [](const TParagraph* p, const TLine* line, int pos) {
    if (!p)
      return true;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      if (l == line)
        return pos >= 0 && pos <= l->Length;
    return false;
  };
  if (!e.CPPar || !onLine(e.CPPar, e.CPLine, e.CPPosition))
    Fail("cursor off its line", action);
  if (!onLine(e.BlockStartPar, e.BlockStartLine, e.BlockStartPos) ||
      !onLine(e.BlockEndPar, e.BlockEndLine, e.BlockEndPos))
    Fail("selection end off its line", action);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  TMeasureCanvas canvas(96);
  TWPRTFTextInput e(nullptr);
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
  BuildDocument(e, data[0] % 6);
  e.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
  e.ReformatAll();
  e.CPPar = e.FirstPar();
  e.CPLine = e.CPPar->FirstLine;
  e.CPPosition = 0;
  Check(e, 0);

  // At most 200 actions, so that every input stays well inside the time limit.
  size_t i = 1;
  for (size_t action = 1; i < size && action <= 200; ++action) {
    const uint8_t op = data[i++];
    auto arg = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    e.AlwaysNewUndolevel();
    switch (op % 14) {
    case 0:
    case 1:
    case 2:
    case 3: {
      const char typed[2] = {static_cast<char>(arg()), 0};
      e.input(typed);
      break;
    }
    case 4: {
      char typed[4] = {};
      for (int k = 0; k < 3; ++k)
        typed[k] = static_cast<char>("ab\r\b\x7f\f\t\n"[arg() % 8]);
      e.input(typed);
      break;
    }
    case 5: {
      const uint8_t a = arg();
      e.c_move(static_cast<TWPMoveMode>(a % 18), (a & 0x80) != 0);
      break;
    }
    case 6: {
      const int x = arg() * 2, y = arg() * 2;
      e.c_pos(x, y, (op & 0x80) != 0, true);
      break;
    }
    case 7: {
      const int pos = arg(), length = static_cast<int8_t>(arg());
      e.SetSelPosLen(pos, length);
      break;
    }
    case 8:
      e.DeleteSelection((op & 0x80) != 0);
      break;
    case 9: {
      const uint8_t a = arg();
      e.TextStyle(WrtStyle::FromBits(1u << (a % 12)), (a & 0x80) != 0);
      break;
    }
    case 10: {
      const uint8_t a = arg();
      if (a & 1)
        e.Set_ParAlign(static_cast<TParAlign>(a / 2 % 4));
      else
        e.Set_ParIndent(false, static_cast<int8_t>(arg()) * 20, arg() * 20, -1000);
      break;
    }
    case 11:
      if (e.CPPar->Prop.Contains(paprIsTable))
        e.InsertRow(e.CPPar);
      else
        e.Set_Table(1 + arg() % 3, 1 + arg() % 2, nullptr, true);
      break;
    case 12:
      e.Undo();
      e.ReformatAll();
      break;
    default:
      e.Redo();
      e.ReformatAll();
      break;
    }
    if (!e.CPPar) {
      e.CPPar = e.FirstPar();
      e.CPLine = e.CPPar->FirstLine;
      e.CPPosition = 0;
    }
    Check(e, action);
  }
  return 0;
}
