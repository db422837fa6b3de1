// The rich-text component's paragraph and page setters, the font, print and printer-setup dialogs,
// the selection commands, font-size scaling and attribute changes of whole words.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/PrintDialogRequests.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/graphics/Printer.h"
#include "platform/gui/FontDialogs.h"
#include "richtext/editor/WPPrintPos.h"
#include "richtext/editor/WPRich.h"
#include "richtext/editor/WPRichAttr.h"

namespace ampwise {

namespace {

// Runs the paint start and end hooks of the control around a selection command.
class TPaintBracket {
public:
  explicit TPaintBracket(TWPCustomRtfEdit& editor) : FEditor(editor) { FEditor.PaintStart(); }
  ~TPaintBracket() { FEditor.PaintEnd(); }
  TPaintBracket(const TPaintBracket&) = delete;
  TPaintBracket& operator=(const TPaintBracket&) = delete;

private:
  TWPCustomRtfEdit& FEditor;
};

int FlatOf(TWPRTFTextInput& engine, TParagraph* par, TLine* line, int pos)
{
  int flat = 0, lineNr = 0, parNr = 0, posInPar = 0;
  engine.InternGetPosition(flat, lineNr, parNr, posInPar, par, line, pos);
  return flat;
}

bool EndsSentence(char c)
{
  return c == 13 || c == '.' || c == '!' || c == '?';
}

// Characters a whole word must be bounded by.
bool IsWordDelimiter(char c)
{
  const auto code = static_cast<unsigned char>(c);
  if (code <= 33)
    return true;
  switch (c) {
    case '(': case ')': case ',': case '.': case ':': case ';': case '?': case '{': case '}':
      return true;
    default:
      return false;
  }
}

TWPNumberStyle OutlineStyleOf(TParNumStyle style)
{
  switch (style) {
    case pnsBullet: return wp_bullet;
    case pnsDigit: return wp_1;
    case pnsLgLetter: return wp_lg_a;
    case pnsLetter: return wp_a;
    case pnsLgRoman: return wp_lg_i;
    case pnsRoman: return wp_i;
    case pnsFinish:
    case pnsNone:
    default: return wp_none;
  }
}

// Calls `action` for every line of the body text that carries attributes, with its paragraph.
template <class Action>
void ForEachAttributedLine(TWPRTFTextInput& engine, Action action)
{
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      if (line->Attrs)
        action(par, line);
}

// Adds a delta to the stored font size of every character of the body text. Characters without a
// stored size take the default size and are left alone, so they neither change nor block the
// change; the change is refused when a visible character (code above 32) would leave 1..255.
// Codes up to 8 (objects, codes) keep their size; blanks and paragraph ends are limited to 1..255.
//
// The text is far larger than the caches, so a walk over it costs what it reads: ChangeAndCheck
// changes the sizes while it checks them, in one walk, and Undo puts the old sizes back when the
// check failed or the change was not wanted after all.
class TFontSizeChange {
public:
  TFontSizeChange(TWPRTFTextInput& engine, int delta) : FEngine(engine), FDelta(delta), FOldSmallest(engine.ActAttr.Size) {}

  // Checks only; false when the change is refused.
  bool Check()
  {
    for (TParagraph* par = FEngine.FirstPar(); par; par = par->Next)
      for (TLine* line = par->FirstLine; line; line = line->Next)
        if (line->Attrs && !CheckFrom(line, 0))
          FAllowed = false;
    return FAllowed;
  }

  // Changes every size while checking; on a refusal stops changing, checks the rest (for the
  // smallest size) and puts the old sizes back.
  bool ChangeAndCheck()
  {
    FChanging = true;
    for (TParagraph* par = FEngine.FirstPar(); par; par = par->Next) {
      if (FAllowed) {
        if (ChangeParagraph(par))
          continue;
        FAllowed = false;
        FStop = par;
      }
      for (TLine* line = par == FStop ? FStopLine : par->FirstLine; line; line = line->Next)
        if (line->Attrs)
          CheckFrom(line, line == FStopLine ? FStopIndex : 0);
    }
    if (!FAllowed)
      Undo();
    return FAllowed;
  }

  // The change after a Check that allowed it.
  void Change()
  {
    FChanging = true;
    for (TParagraph* par = FEngine.FirstPar(); par; par = par->Next)
      ChangeParagraph(par);
  }

  // Puts back the sizes ChangeAndCheck changed (up to where it stopped) and the paragraphs' marks.
  void Undo()
  {
    if (!FChanging)
      return;
    for (TParagraph* par = FEngine.FirstPar(); par; par = par->Next) {
      for (TLine* line = par->FirstLine; line; line = line->Next) {
        if (!line->Attrs)
          continue;
        const int end = line == FStopLine ? FStopIndex : line->Length;
        for (int i = 0; i < end; ++i)
          if (line->Attrs[i].Size > 0 && static_cast<unsigned char>(line->Chars[i]) > 8)
            line->Attrs[i].Size = static_cast<uint8_t>(line->Attrs[i].Size - FDelta);
        if (line == FStopLine)
          break;
      }
      if (par == FStop)
        break;
      if (par->EndAttr.Size > 0)
        par->EndAttr.Size = static_cast<uint8_t>(par->EndAttr.Size - FDelta);
    }
    // The limited sizes did not move by the delta.
    for (const auto& [attr, size] : FLimited)
      attr->Size = size;
    for (TParagraph* par : FMarked)
      par->Prop -= paprMustReformat;
    FChanging = false;
  }

  // The smallest stored size before the change, starting from the current attribute's size.
  int OldSmallest() const { return FOldSmallest; }
  // The smallest size after the change; the old smallest when nothing had a size.
  int NewSmallest() const { return FNewSmallest > 0 ? FNewSmallest : FOldSmallest; }

private:
  void NoteOld(int size)
  {
    if (size < FOldSmallest || FOldSmallest <= 0)
      FOldSmallest = size;
  }

  bool CheckFrom(const TLine* line, int from)
  {
    bool allowed = true;
    for (int i = from; i < line->Length; ++i) {
      const int size = line->Attrs[i].Size;
      if (size <= 0)
        continue;
      NoteOld(size);
      if (static_cast<unsigned char>(line->Chars[i]) > 32 && (size + FDelta < 1 || size + FDelta > 255))
        allowed = false;
    }
    return allowed;
  }

  // Changes one size (not yet checked when ChangeAndCheck runs); false for a refused one.
  bool ChangeOne(TAttr& attr, bool visible, int& newSmallest)
  {
    int size = attr.Size + FDelta;
    if (size < 1 || size > 255) {
      if (visible)
        return false;
      FLimited.emplace_back(&attr, attr.Size);
      size = std::clamp(size, 1, 255);
    }
    attr.Size = static_cast<uint8_t>(size);
    if (newSmallest == 0 || size < newSmallest)
      newSmallest = size;
    return true;
  }

  // False, with the place noted, at the first refused character (its paragraph then unmarked by
  // Undo like the others). The smallest sizes are kept in locals meanwhile: a store to a size
  // could otherwise be a store to them.
  bool ChangeParagraph(TParagraph* par)
  {
    bool touched = false;
    int oldSmallest = FOldSmallest, newSmallest = FNewSmallest;
    bool refused = false;
    for (TLine* line = par->FirstLine; line && !refused; line = line->Next) {
      if (!line->Attrs)
        continue;
      TAttr* attrs = line->Attrs;
      const char* chars = line->Chars;
      for (int i = 0, n = line->Length; i < n; ++i) {
        const int size = attrs[i].Size;
        if (size <= 0)
          continue;
        if (size < oldSmallest || oldSmallest <= 0)
          oldSmallest = size;
        const unsigned char c = static_cast<unsigned char>(chars[i]);
        if (c <= 8)
          continue;
        if (!ChangeOne(attrs[i], c > 32, newSmallest)) {
          FStopLine = line;
          FStopIndex = i;
          refused = true;
          break;
        }
        touched = true;
      }
    }
    if (!refused && par->EndAttr.Size > 0) {
      ChangeOne(par->EndAttr, false, newSmallest);
      touched = true;
    }
    FOldSmallest = oldSmallest;
    FNewSmallest = newSmallest;
    if (touched)
      Mark(par);
    return !refused;
  }

  void Mark(TParagraph* par)
  {
    if (par->Prop.Contains(paprMustReformat))
      return;
    par->Prop += paprMustReformat;
    FMarked.push_back(par);
  }

  TWPRTFTextInput& FEngine;
  const int FDelta;
  int FOldSmallest;
  int FNewSmallest = 0;
  bool FAllowed = true;
  bool FChanging = false;
  TParagraph* FStop = nullptr;  // where a refusal stopped the change
  TLine* FStopLine = nullptr;
  int FStopIndex = 0;
  std::vector<std::pair<TAttr*, uint8_t>> FLimited;
  std::vector<TParagraph*> FMarked;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paragraph and page setters.

void TWPCustomRichText::Set_PageSize(int left, int right, int top, int bottom, int width, int height)
{
  if (!Changing())
    return;
  TWPRTFTextInput& engine = *Memo();
  {
    TRestoreOnExit<WPPaintMode> quiet(engine.PaintMode, engine.PaintMode + prWait);
    engine.Set_PageSize(left, right, top, bottom, width, height);
  }
  if (WPRuler())
    WPRuler()->Invalidate();
  if (WPVertRuler())
    WPVertRuler()->Invalidate();
  if (GetFitToWindowHorz())
    engine.Set_TopOffset(nullptr);
  else
    ReformatAll();
  Repaint();
  ShowCursor();
  Changed();
}

void TWPCustomRichText::Set_ParAlign(TParAlign align)
{
  if (!Changing())
    return;
  Memo()->Set_ParAlign(align);
  ShowCursor();
  Changed();
}

void TWPCustomRichText::Set_ParSpacing(int before, int between, int after)
{
  if (!Changing())
    return;
  Memo()->Set_ParSpacing(false, before, between, after, false);
  ShowCursor();
  Changed();
}

void TWPCustomRichText::Change_ParSpacing(int before, int between, int after)
{
  if (!Changing())
    return;
  Memo()->Set_ParSpacing(true, before, between, after, false);
  ShowCursor();
  Changed();
}

void TWPCustomRichText::Set_ParMargin(int first, int left, int right)
{
  Set_ParIndent(first, left, right);
}

void TWPCustomRichText::Set_ParIndent(int first, int left, int right)
{
  if (!Changing())
    return;
  Memo()->Set_ParIndent(false, first, left, right);
  ShowCursor();
  Changed();
}

void TWPCustomRichText::Set_ParBorderFinish()
{
  if (!Changing())
    return;
  Memo()->Set_ParBorderFinish();
  ShowCursor();
  Changed();
}

void TWPCustomRichText::Set_ParShading(int shading, int color)
{
  if (!Changing())
    return;
  TWPSetModeControl& attr = *CurrAttr();
  attr.BeginUpdate();
  attr.SetParColor(color);
  attr.SetParShading(shading);
  attr.EndUpdate();
  Changed();
}

void TWPCustomRichText::Set_ParNumber(TParNumStyle style, int level)
{
  if (!Changing())
    return;
  TWPSetModeControl& attr = *CurrAttr();
  attr.BeginUpdate();
  // The level first: on a paragraph without a level it would bring the outline style of its own.
  // It is kept within 0 .. 8 also for a negative argument.
  attr.SetOutlineLevel((level % 9 + 9) % 9);
  attr.SetOutlineStyle(OutlineStyleOf(style));
  attr.SetNumberStart(0);
  attr.EndUpdate();
  ShowCursor();
  Changed();
}

void TWPCustomRichText::Set_ParBorder(TBorderType borders, int width, int color, int distance)
{
  if (!Changing())
    return;
  if (!borders.Empty())
    borders += BlEnabled;
  Memo()->Set_ParBorder(borders, width * 20, color, color, color, color, distance * 254 / 10);
  ShowCursor();
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Dialogs.

bool TWPCustomRichText::FontSelect()
{
  TWPRTFTextInput& engine = *Memo();
  TFontDialogRequest request;
  try {
    request.PrinterFonts = Printer().Printers()->Count() > 0;
  } catch (const Exception&) {
    request.PrinterFonts = false;
  }
  if (IsSelected()) {
    TWPBlockAttribute block;
    engine.GetBlockAttr(block, true);
    request.NoFaceSelection = block.FontVaries;
    request.NoSizeSelection = block.SizeVaries;
  }
  TFont font;
  font.Assign(UpdateFontValues());
  // A face or size left unchosen in the dialog is not applied (ApplyFont skips a blank name).
  if (request.NoFaceSelection)
    font.SetName(" ");
  if (request.NoSizeSelection)
    font.SetSize(0);
  request.Font = &font;
  if (!FontDialogService().Execute(request))
    return false;
  if (!Changing())
    return true;
  ApplyFont(&font);
  Changed();
  return true;
}

bool TWPCustomRichText::PrintDialog()
{
  TWPPrinterWrapper& wrapper = *WPTPrinterWrapper;
  const int pages = std::max(1, CountPages());
  TPrintDialogRequest request;
  try {
    request.PrinterName = wrapper.GetPrinterName();
  } catch (const Exception&) {
    request.PrinterName.clear();  // no printer: the dialog offers its own choice
  }
  request.PageNumbersEnabled = true;
  request.PageRange = false;
  request.MinPage = 1;
  request.MaxPage = pages;
  request.FromPage = 1;
  request.ToPage = pages;
  request.Copies = 1;
  request.Collate = true;
  if (!ExecutePrintDialog(request))
    return false;
  if (!request.PrinterName.empty())
    wrapper.SetPrinterName(request.PrinterName);
  if (GetWYSIWYGMode())
    ReformatAll();
  TWPPrinterEngine& print = *PrintEngine();
  print.PageRange = wprAllPages;
  const int from = request.PageRange ? request.FromPage : 1;
  const int to = request.PageRange ? request.ToPage : pages;
  const int copies = std::max(1, request.Copies);
  std::optional<TRestoreOnExit<AnsiString>> toFile;
  if (request.PrintToFile && !request.OutputFileName.empty())
    toFile.emplace(wrapper.PrintToFile, request.OutputFileName);
  // With collation every copy is a job of its own; without, the job prints each page `copies` times.
  TRestoreOnExit<int> keepCopies(print.NumberOfCopies, request.Collate ? 1 : copies);
  for (int job = 0; job < (request.Collate ? copies : 1); ++job)
    PrintPages(from, to);
  return true;
}

bool TWPCustomRichText::PrinterSetup()
{
  TTextHeader& header = *GetHeader();
  TWPPrinterWrapper& wrapper = *WPTPrinterWrapper;
  PrintEngine()->UpdatePrinterProperties(header.PageWidth(), header.PageHeight(), 0, 0, header.Landscape());
  TPrinterOrientation orientation = TPrinterOrientation::poPortrait;
  AnsiString printerName;
  TPrinterSetupRequest request;
  TPrinter& printer = Printer();
  try {
    orientation = wrapper.GetOrientation();
    printerName = wrapper.GetPrinterName();
    AnsiString device, driver, port;
    TDevMode* devMode = nullptr;
    printer.GetPrinter(device, driver, port, devMode);
    request.PrinterName = device;
    if (devMode)
      request.DevMode = *devMode;
  } catch (const EPrinter&) {
    // No printer yet: the dialog may choose one.
  }
  if (!ExecutePrinterSetupDialog(request))
    return false;
  const int index = printer.Printers()->IndexOf(request.PrinterName);
  if (index >= 0) {
    printer.SetPrinterIndex(index);
    AnsiString device, driver, port;
    TDevMode* devMode = nullptr;
    printer.GetPrinter(device, driver, port, devMode);
    printer.SetPrinter(device, driver, port, &request.DevMode);
  }
  // An application's own wrapper takes the choice made on the process's printer.
  if (wrapper.GetHandle() != &printer && printer.PrinterIndex() >= 0) {
    wrapper.SetOrientation(printer.Orientation());
    wrapper.SetPrinterName(printer.Printers()->Strings(printer.PrinterIndex()));
  }
  PaperDefs()->Init(true);
  ReadPaperSizeFromPrinter();
  TPrinterOrientation now = orientation;
  AnsiString nowName = printerName;
  try {
    now = wrapper.GetOrientation();
    nowName = wrapper.GetPrinterName();
  } catch (const EPrinter&) {
  }
  if (now != orientation)
    header.SetLandscape(now == TPrinterOrientation::poLandscape);
  else if (GetWYSIWYGMode() && nowName != printerName)
    ReformatAll();
  return true;
}

void TWPCustomRichText::ReadPaperSizeFromPrinter()
{
  AnsiString device, driver, port;
  TDevMode* devMode = nullptr;
  try {
    WPTPrinterWrapper->GetPrinter(device, driver, port, devMode);
  } catch (const EPrinter&) {
    return;
  }
  if (!devMode)
    return;
  int width = 0, height = 0;
  if (devMode->dmPaperSize == DMPAPER_USER) {
    // Tenths of a millimetre as centimetres, kept as a real number until the twips.
    width = WPCentimeterToTwips(devMode->dmPaperWidth / 100.0);
    height = WPCentimeterToTwips(devMode->dmPaperLength / 100.0);
  } else {
    const int index = PaperDefs()->FindDEF(devMode->dmPaperSize);
    if (index < 0)
      return;
    width = PaperDefs()->GetItem(index)->Width;
    height = PaperDefs()->GetItem(index)->Height;
  }
  // A paper without a size would leave no room for text.
  if (width <= 0 || height <= 0)
    return;
  TTextHeader& header = *GetHeader();
  header.BeginUpdate();
  header.SetPageWidth(width);
  header.SetPageHeight(height);
  header.EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// Selection commands.

void TWPCustomRichText::SelectAll()
{
  SetSelPosLen(0, 268435455);
}

void TWPCustomRichText::SelectParagraph()
{
  TWPRTFTextInput& engine = *Memo();
  TParagraph* par = engine.CPPar;
  if (!par || !par->FirstLine)
    return;
  TPaintBracket bracket(*this);
  TLine* last = engine.Get_LastLine(par);
  const int start = FlatOf(engine, par, par->FirstLine, 0);
  SetSelPosLen(start, FlatOf(engine, par, last, last->Length) - start);
}

void TWPCustomRichText::SelectLine()
{
  TWPRTFTextInput& engine = *Memo();
  TParagraph* par = engine.CPPar;
  TLine* line = engine.CPLine;
  if (!par || !line)
    return;
  TPaintBracket bracket(*this);
  const int start = FlatOf(engine, par, line, 0);
  SetSelPosLen(start, FlatOf(engine, par, line, line->Length) - start);
}

void TWPCustomRichText::SelectSentence()
{
  TWPRTFTextInput& engine = *Memo();
  if (!engine.CPPar || !engine.CPLine)
    return;
  TPaintBracket bracket(*this);
  TParagraph* par = engine.CPPar;
  TLine* line = engine.CPLine;
  int pos = engine.CPPosition;
  int start = 0;  // the new selection's start
  int here = 0;   // the flat position of (par, line, pos), where the forward walk begins
  int selStart = 0, selLength = 0;
  if (GetSelPosLen(selStart, selLength) && selLength > 0) {
    // One character on from the selection's later end.
    const bool forward = engine.BlockOrder;
    par = forward ? engine.BlockEndPar : engine.BlockStartPar;
    line = forward ? engine.BlockEndLine : engine.BlockStartLine;
    pos = forward ? engine.BlockEndPos : engine.BlockStartPos;
    if (!par || !line || !WPIncPos(par, line, pos))
      return;
    start = here = selStart + selLength + 1;
  } else {
    here = GetCPPosition();
    TParagraph* p = par;
    TLine* l = line;
    int i = pos;
    int flat = here;
    while (WPDecPos(p, l, i)) {
      --flat;
      if (EndsSentence(WPGetChar(l, i))) {
        start = flat + 1;
        break;
      }
    }
  }
  // A place at the end of a line that goes on in the next one is that line's start.
  if (pos >= line->Length && line->Next) {
    line = line->Next;
    pos = 0;
  }
  int end = here;
  for (;;) {
    if (EndsSentence(WPGetChar(line, pos))) {
      end = here + 1;
      break;
    }
    if (!WPIncPos(par, line, pos)) {
      end = here;
      break;
    }
    ++here;
  }
  SetSelPosLen(start, std::max(0, end - start));
}

void TWPCustomRichText::SelectLogicalParagraph()
{
  const int start = CPLogicalParagraphStart();
  const int end = CPLogicalParagraphEnd();
  SetSelPosLen(start, std::max(0, end - start));
}

void TWPCustomRichText::SelectPages(int from, int to)
{
  Memo()->SetSelectedPages(from, to);
  Repaint();
}

void TWPCustomRichText::SelectRow()
{
  SelectThisRow();
}

void TWPCustomRichText::SelectColumn()
{
  SelectThisColumn();
}

void TWPCustomRichText::SelectCells(int count)
{
  TWPRTFTextInput& engine = *Memo();
  TParagraph* from = engine.CPPar;
  if (!WPIsCell(from))
    return;
  TParagraph* to = from;
  for (int i = 0; i < count; ++i) {
    TParagraph* right = WPRightCell(to);
    if (!right)
      break;
    to = right;
  }
  engine.SelectCells(from, to);
  Repaint();
}

void TWPCustomRichText::SelectTable()
{
  TWPRTFTextInput& engine = *Memo();
  TParagraph* cell = engine.CPPar;
  if (!WPIsCell(cell))
    return;
  const uint32_t table = cell->Cell->TableNr;
  auto sameTable = [table](const TParagraph* par) { return WPIsCell(par) && par->Cell->TableNr == table; };
  TParagraph* first = cell;
  while (sameTable(first->Prev))
    first = first->Prev;
  TParagraph* last = cell;
  while (sameTable(last->Next))
    last = last->Next;
  TPaintBracket bracket(*this);
  TLine* lastLine = engine.Get_LastLine(last);
  const int start = FlatOf(engine, first, first->FirstLine, 0);
  SetSelPosLen(start, FlatOf(engine, last, lastLine, lastLine->Length) - start);
  engine.WholeTableSelected = true;
}

void TWPCustomRichText::UnselectLastSpace()
{
  TWPRTFTextInput& engine = *Memo();
  int start = 0, length = 0;
  if (!GetSelPosLen(start, length) || length <= 0 || !engine.BlockOrder)
    return;
  TLine* line = engine.BlockEndLine;
  int pos = engine.BlockEndPos;
  if (!line)
    return;
  pos = std::min(pos, static_cast<int>(line->Length));
  int dropped = 0;
  while (pos > 1 && static_cast<unsigned char>(line->Chars[pos - 1]) <= 32 && dropped < length) {
    --pos;
    ++dropped;
  }
  if (dropped > 0)
    SetSelPosLen(start, length - dropped);
}

// ---------------------------------------------------------------------------------------------
// Font sizes and attributes.

bool TWPCustomRichText::ChangeFontSize(int delta, int& minSize)
{
  TWPRTFTextInput& engine = *Memo();
  TFontSizeChange change(engine, delta);
  // In edit-box mode Changing keeps a copy of the text, which must be the text before the change.
  const bool changeFirst = delta != 0 && !engine.ReadOnly && !engine.EditBoxSnapshot();
  const bool allowed = changeFirst ? change.ChangeAndCheck() : change.Check();
  bool changed = false;
  if (allowed && delta != 0) {
    changed = Changing();
    if (changeFirst && !changed)
      change.Undo();
    else if (!changeFirst && changed)
      change.Change();
  }
  minSize = changed ? change.NewSmallest() : change.OldSmallest();
  if (changed)
    Refresh();
  Changed();
  return allowed;
}

void TWPCustomRichText::ChangeAttr(const TAttr& attr, TWhatToChange what)
{
  TAttrWhat mask;
  if (what.Contains(wtcFont))
    mask += awFontNr;
  if (what.Contains(wtcSize))
    mask += awFontSize;
  if (what.Contains(wtcColor))
    mask += awFontColor;
  if (what.Contains(wtcBKColor))
    mask += awFontBKColor;
  if (what.Contains(wtcAddStyle))
    mask += awFontStyleAdd;
  else if (what.Contains(wtcSubStyle))
    mask += awFontStyleSub;
  else if (what.Contains(wtcStyle))
    mask += awFontStyleReplace;
  if (!Changing())
    return;
  Memo()->SetActAttr(attr, mask);
  Changed();
}

void TWPCustomRichText::ChangeAttrOfWord(const AnsiString& word, const TAttr& attr, TWhatToChange what)
{
  if (word.empty() || !Changing())
    return;
  TWPRTFTextInput& engine = *Memo();
  const bool use256 = engine.Use256Colors;
  const int length = static_cast<int>(word.size());
  auto change = [&](TAttr& a) {
    if (what.Contains(wtcFont))
      a.Font = attr.Font;
    if (what.Contains(wtcSize))
      a.Size = attr.Size;
    if (what.Contains(wtcColor))
      a.Color = use256 ? attr.Color : static_cast<uint8_t>((a.Color & 0xF0) | (attr.Color & 0x0F));
    if (what.Contains(wtcBKColor)) {
      if (use256)
        a.Background = attr.Background;
      else
        a.Color = static_cast<uint8_t>((a.Color & 0x0F) | (attr.Color & 0xF0));
    }
    if (what.Contains(wtcAddStyle))
      a.Style += attr.Style;
    if (what.Contains(wtcSubStyle))
      a.Style -= attr.Style;
    if (what.Contains(wtcStyle))
      a.Style = attr.Style;
  };
  ForEachAttributedLine(engine, [&](TParagraph* par, TLine* line) {
    const int count = line->Length;
    for (int i = 0; i + length <= count; ++i) {
      if (i > 0 && !IsWordDelimiter(line->Chars[i - 1]))
        continue;
      if (i + length < count && !IsWordDelimiter(line->Chars[i + length]))
        continue;
      if (!AnsiSameText(std::string_view(line->Chars + i, static_cast<size_t>(length)), word))
        continue;
      for (int k = i; k < i + length; ++k)
        change(line->Attrs[k]);
      par->Prop += paprMustReformat;
      i += length - 1;
    }
  });
  engine.ReformatText(true);
  engine.Repaint();
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Measures.

void TWPCustomRichText::GetLineYH(TParagraph* par, TLine* line, int& y, int& height, int& topOffset)
{
  TWPRTFTextInput& engine = *Memo();
  topOffset = GetTopOffset();
  if (line) {
    y = engine.TwipToScreen(line->Top);
    height = engine.TwipToScreen(line->Height);
    return;
  }
  y = 0;
  height = 0;
  if (!par || !par->FirstLine)
    return;
  y = engine.TwipToScreen(par->FirstLine->Top);
  int sum = 0;
  for (TLine* l = par->FirstLine; l; l = l->Next)
    sum += l->Height;
  height = engine.TwipToScreen(sum);
}

TRect TWPCustomRichText::TextBounds()
{
  TRect rect;
  Memo()->GetTextBounds(rect);
  return rect;
}

}  // namespace ampwise
