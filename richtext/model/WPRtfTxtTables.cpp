// Paragraph properties, the bulk builders that readers use, and tables: rows of cell paragraphs
// whose widths are shares of the row in 1/255.
#include <algorithm>
#include <cstring>
#include <limits>

#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

namespace {

// Paragraph properties are applied, texts and table rows are built in bulk, and cells are split,
// merged, selected and summarised. A table has no object holding its rows: cells are neighbouring
// paragraphs in one chain, tied together by flags. paprIsLeftPar marks a cell with another to its
// right, paprIsRightPar one with another to its left. The builders get their characters from
// PropsText and store them with FillFromProps. The cell commands work on the selected cells, or
// else on the caret's cell, then reformat; SplitCell and DeleteCell do the actual work and save
// undo data before they change a paragraph.
int16_t ClampInt16(int32_t value)
{
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// Cell widths and starts are stored in one byte. Limiting keeps 300 at 255, where a plain cast
// would wrap it to 44.
uint8_t ClampByte(int32_t value)
{
  return static_cast<uint8_t>(std::clamp<int32_t>(value, 0, 255));
}

// Both flags are cleared first so that they cannot be set together. Center wins when both are
// asked for, and with neither the paragraph has no vertical alignment flag.
void SetVerticalAlignment(TParagraph* par, bool center, bool bottom)
{
  par->Prop -= TParProp{paprVertAlCenter, paprVertAlBottom};
  if (center)
    par->Prop += paprVertAlCenter;
  else if (bottom)
    par->Prop += paprVertAlBottom;
}

// The values a builder copies from a bundle whose options are not enabled.
void CopyParValues(TParagraph* par, const TParagraphProperty& p)
{
  // SpaceAfter and TabBits are not among these values; FastAddText sets both itself after the
  // call.
  par->IndentFirst = ClampInt16(p.IndentFirst);
  par->IndentLeft = ClampInt16(p.IndentLeft);
  par->IndentRight = ClampInt16(p.IndentRight);
  par->SpaceBefore = ClampInt16(p.SpaceBefore);
  par->SpaceBetween = ClampInt16(p.SpaceBetween);
  par->Align = p.Align;
  par->Border = p.Border;
  par->Shading = p.Shading;
  par->Color = p.Color;
  par->ParID = p.ParID;
}

}  // namespace

void WPCopyCelldef(const TWPCell& source, TWPCell& dest)
{
  dest = source;
}

// Only values whose option is set are copied, so the others keep what the paragraph had. Multiple
// spacing and the page break differ: their missing option clears the flag.
void TWPRTFText::ApplyPProp(TParagraph* par, const TParagraphProperty& prop)
{
  if (!par)
    return;
  const TParPropsOptions o = prop.Options;
  if (o.Contains(ppoIndentfirst))
    par->IndentFirst = ClampInt16(prop.IndentFirst);
  if (o.Contains(ppoIndentleft))
    par->IndentLeft = ClampInt16(prop.IndentLeft);
  if (o.Contains(ppoIndentright))
    par->IndentRight = ClampInt16(prop.IndentRight);
  if (o.Contains(ppoSpacebefore))
    par->SpaceBefore = ClampInt16(prop.SpaceBefore);
  if (o.Contains(ppoSpaceafter))
    par->SpaceAfter = ClampInt16(prop.SpaceAfter);
  if (o.Contains(ppoSpacebetween))
    par->SpaceBetween = ClampInt16(prop.SpaceBetween);
  if (o.Contains(ppoAlign))
    par->Align = prop.Align;
  if (o.Contains(ppoBorderType))
    par->Border = prop.Border;
  if (o.Contains(ppoTabs))
    par->TabBits = prop.TabBits;
  if (o.Contains(ppoColor))
    par->Color = prop.Color;
  if (o.Contains(ppoShading))
    par->Shading = prop.Shading;
  if (o.Contains(ppoParProtected)) {
    if (prop.Protected)
      par->Prop += parIsProtected;
    else
      par->Prop -= parIsProtected;
  }
  if (o.Contains(ppoParID))
    par->ParID = prop.ParID;
  if (o.Contains(ppoTabsList)) {
    // The list replaces the tabs, including any TabBits copied above. Each tab is entered in the
    // header's table and the paragraph keeps only its index as a bit: index 3 sets the value 8. A
    // negative index sets no bit, and the 64-bit one is needed for indexes above 30.
    par->TabBits = 0;
    for (int i = 0; i < 6; ++i) {
      if (prop.TabPos[i] <= 0)
        continue;
      const int index = FHeader->AddTab(prop.TabPos[i], static_cast<TTabKind>(std::min<int>(prop.TabKind[i], tkAll)));
      if (index >= 0)
        par->TabBits |= uint64_t{1} << index;
    }
  }
  if (o.Contains(ppoCellAlign))
    SetVerticalAlignment(par, prop.VertCenter, prop.VertBottom);
  if (o.Contains(ppoMultSpacing))
    par->Prop += paprMultSpacing;
  else
    par->Prop -= paprMultSpacing;
  if (o.Contains(ppoNewPage))
    par->Prop += paprNewPage;
  else
    par->Prop -= paprNewPage;
}

// ---------------------------------------------------------------------------------------------
// Bulk building

std::string_view TWPRTFText::PropsText(TParProps& props)
{
  // An object is registered once: after the first call RefItem is set, so a second call with the
  // same props adds no further reference.
  if (props.Object && !props.RefItem) {
    TTextObj* data = ObjReferenceList.Add(props.Object);
    if (data->Width <= 0 || data->Height <= 0) {
      // The object's own size in twips where it has one, else the size its contents need.
      auto* sized = dynamic_cast<TWPObject*>(props.Object);
      const int width = sized ? sized->GetWidthTW() : 0;
      const int height = sized ? sized->GetHeightTW() : 0;
      data->Width = width > 0 ? width : props.Object->ContentsWidth();
      data->Height = height > 0 ? height : props.Object->ContentsHeight();
    }
    props.RefItem = ObjReferenceList.Current();
    props.Object->RTFText = this;
    props.Object->TextObj = data;
    props.Object->Reference = props.RefItem->Number;
  }
  static const char objectChar[] = "\x01";
  // An object takes up one placeholder character in the text; FillFromProps puts the reference
  // number into that character's attribute. An object wins over TextPtr, and TextPtr over Text.
  // The result only refers to the characters, so props must outlive it.
  if (props.RefItem)
    return std::string_view(objectChar, 1);
  if (props.TextPtr)
    return std::string_view(props.TextPtr);
  return props.Text;
}

void TWPRTFText::FillFromProps(TParagraph* par, TLine* line, std::string_view chars, const TParProps& props)
{
  // A text longer than a line holds continues in further lines of the paragraph; the first line is
  // reallocated (rounded up to even), so it takes a little less than a new one.
  const size_t first = std::min<size_t>(chars.size(), WPMaxLineCapacity - 7);
  // Four places more than the text are asked for, which leaves room for the closing zero. The line
  // is kept as it is when its capacity already fits exactly.
  if (line->Capacity != first + 4 && !ReAllocLine(line, static_cast<int>(first) + 4))
    throw EOutOfMemory("Out of memory");
  std::memcpy(line->Chars, chars.data(), first);
  line->Length = static_cast<uint16_t>(first);
  line->Chars[first] = 0;
  TAttr attr = props.Prop.Attr;
  // A line may have no attribute array; its characters are then stored without formatting.
  if (line->Attrs) {
    if (props.RefItem) {
      std::fill(line->Attrs, line->Attrs + first + 1, attr);
      line->Attrs[0].Style += afsIsObject;
      line->Attrs[0].Reference = static_cast<uint32_t>(props.RefItem->Number);
    } else if (props.Attrs) {
      std::copy(props.Attrs, props.Attrs + first, line->Attrs);
      // The array has one entry more than the text, for the position behind the last character.
      // With 5 characters, entries 0 to 4 are copied and entry 5 repeats entry 4, so typing at the
      // end can go on in the same format.
      line->Attrs[first] = first > 0 ? props.Attrs[first - 1] : attr;
    } else {
      std::fill(line->Attrs, line->Attrs + first + 1, attr);
    }
  }
  TLine* after = line;
  // The offset done runs through the characters and props.Attrs alike, which keeps each character
  // with its own attribute across the line breaks. NewLine moves after on to the line it creates.
  for (size_t done = first; done < chars.size();) {
    const size_t n = std::min<size_t>(chars.size() - done, WPMaxLineChars);
    NewLine(after, static_cast<int>(n));
    std::memcpy(after->Chars, chars.data() + done, n);
    after->Chars[n] = 0;
    after->Length = static_cast<uint16_t>(n);
    if (after->Attrs) {
      if (props.Attrs)
        std::copy(props.Attrs + done, props.Attrs + done + n, after->Attrs);
      else
        std::fill(after->Attrs, after->Attrs + n, attr);
      after->Attrs[n] = after->Attrs[n > 0 ? n - 1 : 0];
    }
    done += n;
  }
  par->Prop += paprMustReformat;
}

// The text is added to the existing paragraph as a new last line; par itself stays where it is.
// Without a paragraph nothing happens.
void TWPRTFText::FastInputText(TParagraph*& par, TParProps& props)
{
  if (!par)
    return;
  if (props.Prop.Options.Contains(ppoEnabled))
    ApplyPProp(par, props.Prop);
  // This has to follow ApplyPProp, which clears the page break flag when ppoNewPage is not set.
  if (props.PageBreak)
    par->Prop += paprNewPage;
  const std::string_view chars = PropsText(props);
  TLine* last = Get_LastLine(par);
  TLine* line = last;
  NewLine(line, static_cast<int>(std::min<size_t>(chars.size(), WPMaxLineChars)));
  FillFromProps(par, line, chars, props);
}

void TWPRTFText::FastAddText(TParagraph*& par, TParProps& props)
{
  const std::string_view chars = PropsText(props);
  const int size = static_cast<int>(std::min<size_t>(chars.size(), WPMaxLineChars));
  if (!par)
    par = FFirstPar;
  // A text that consists of a single empty paragraph is filled in place, so a document being read
  // does not begin with a blank paragraph. Otherwise a new one is added and par moves on to it.
  if (par->Prev || par->Next || GetParLength(par) > 0) {
    // Go to the last cell of the row first; a paragraph added behind an earlier cell would land in
    // the middle of the row.
    if (par->Prop.Contains(paprIsTable))
      while (par->Prop.Contains(paprIsLeftPar) && par->Next)
        par = par->Next;
    NewParagraph(par, size);
  }
  par->Prop += paprMustReformat;
  // The paragraph is ordinary text, so it must not keep cell flags, which would join it to a row.
  par->Prop -= TParProp{paprIsRightPar, paprIsLeftPar, paprIsTable};
  const TParagraphProperty& p = props.Prop;
  if (p.Options.Contains(ppoEnabled)) {
    ApplyPProp(par, p);
  } else {
    CopyParValues(par, p);
    par->SpaceAfter = ClampInt16(p.SpaceAfter);
    par->TabBits = p.TabBits;
    // The first paragraph of the text gets no page break, since there is nothing before it to
    // break from.
    if (props.PageBreak && par->Prev)
      par->Prop += paprNewPage;
    else
      par->Prop -= paprNewPage;
  }
  FillFromProps(par, par->FirstLine, chars, props);
}

// ---------------------------------------------------------------------------------------------
// Tables

int TWPRTFText::NewTable(const AnsiString& name, const AnsiString& command, int gap, int left, int right)
{
  // While the list has a current table, its number is returned and the arguments are not used; a
  // table is added only when there is none.
  if (TWPListItem* current = TableList.Current())
    return current->Number;
  return TableList.Add(name, command, left, right, gap);
}

void TWPRTFText::ModifyTable(int number, const AnsiString& name, const AnsiString& command, int left, int right,
                             int gap)
{
  if (TWPTableData* data = TableList.FindTable(number)) {
    data->Name = name;
    data->Command = command;
    data->Left = left;
    data->Right = right;
    data->Gap = gap;
  }
}

// The cell data are created on first use and belong to the paragraph through a plain pointer.
// DeleteCell frees them when a paragraph stops being a cell.
TWPCell& TWPRTFText::CellOf(TParagraph* par)
{
  if (!par->Cell)
    par->Cell = new TWPCell();
  return *par->Cell;
}

// One row of count cells is added behind the row that holds par, and par ends on the last new
// cell. The props array must have count entries, one for each cell.
void TWPRTFText::FastAddTable(TParagraph*& par, int count, TParProps* props)
{
  if (count <= 0 || !props)
    return;
  if (!par)
    par = FFirstPar;
  while (par->Prop.Contains(paprIsTable) && par->Prop.Contains(paprIsLeftPar) && par->Next)
    par = par->Next;
  // An empty paragraph of one line outside a table becomes the first cell instead of staying
  // behind as a blank paragraph above the row.
  const bool reusable = !par->Prop.Contains(paprIsTable) && par->FirstLine && !par->FirstLine->Next &&
                        par->FirstLine->Length == 0;
  const int tableNr = TableList.Current() ? TableList.Current()->Number : 0;
  int start = 0;
  for (int i = 0; i < count; ++i) {
    TParProps& cellProps = props[i];
    std::string_view chars = PropsText(cellProps);
    const int size = static_cast<int>(std::min<size_t>(chars.size(), WPMaxLineChars));
    if (i == 0 && reusable) {
      // The reused paragraph is saved before it changes, to be put back; added paragraphs are
      // noted after their creation, to be removed.
      if (FastBuildUndo)
        UndoBufferSaveTo(par, wpuReplacePar, wputChangeTable);
      // The blank gives the cell a length. If the row has one cell only, FastAddText would
      // otherwise take it for the empty start paragraph, reuse it and strip its table flag.
      if (!par->Prev && !par->Next && chars.empty())
        chars = " ";
    } else {
      NewParagraph(par, size);
      if (FastBuildUndo)
        UndoBufferSaveTo(par, wpuDeletePar, wputChangeTable);
    }
    // All earlier flags are dropped. In a row of three, the first cell gets paprIsLeftPar, the
    // middle one both side flags and the last one paprIsRightPar.
    par->Prop = {paprMustReformat, paprIsTable};
    if (i < count - 1)
      par->Prop += paprIsLeftPar;
    if (i > 0)
      par->Prop += paprIsRightPar;
    par->TabBits = 0;

    // The first cell decides for the whole row: with no width there, all cells get equal shares
    // and the remainder goes to the first ones. Four cells get 64, 64, 64 and 63, which makes 255.
    int width = props[0].CellWidth == 0 ? 255 / count + (i < 255 % count ? 1 : 0) : cellProps.CellWidth;
    width = std::clamp(width, 0, 255);
    // The last cell takes up what is left of the row unless KeepRowWidths is set. Widths of 100,
    // 100 and 30 are stored as 100, 100 and 55.
    if (i == count - 1 && !KeepRowWidths && start + width < 255)
      width = 255 - std::min(start, 255);
    TWPCell& cell = CellOf(par);
    cell.Width = ClampByte(width);
    cell.Start = ClampByte(start);
    cell.Name = cellProps.CellName;
    cell.Command = cellProps.CellCommand;
    cell.Format = cellProps.CellFormat;
    cell.TableNr = static_cast<uint32_t>(tableNr);
    start += width;

    const TParagraphProperty& p = cellProps.Prop;
    if (p.Options.Contains(ppoEnabled)) {
      ApplyPProp(par, p);
    } else {
      CopyParValues(par, p);
      if (p.Border.Lines.Contains(BlEnabled))
        par->StyleElements += TWPStyleElementsPar{wpseBrdLines, wpseBrdWidth, wpseBrdColor};
      SetVerticalAlignment(par, p.VertCenter, p.VertBottom);
    }
    // The end of the paragraph takes the format of its first character, or the general one when
    // there is no array for single characters.
    par->EndAttr = cellProps.Attrs ? cellProps.Attrs[0] : p.Attr;
    FillFromProps(par, par->FirstLine, chars, cellProps);
  }
}

// The paragraph par becomes the first cell, and each cell then adds the paragraph that follows it.
// A table of 2 rows and 3 columns therefore adds six paragraphs; the sixth is ordinary text below
// the table, and par ends there. If given, widths must hold one entry for each column.
void TWPRTFText::CreateTableCWidth(TParagraph*& par, int columns, int rows, const int* widths, bool borders)
{
  if (!par || columns <= 0 || rows <= 0)
    return;
  // These values are read before the loop because par moves on with each cell; every cell starts
  // from the look of the original paragraph.
  const TParBorder border = par->Border;
  const int16_t spaceBefore = par->SpaceBefore;
  const int16_t spaceBetween = par->SpaceBetween;
  const int32_t top = par->FirstLine ? par->FirstLine->Top : 0;
  // The paragraph becomes the first cell: undo must give back its flags, border and spacing.
  UndoBufferSaveTo(par, wpuSetParProps, wputChangeTable);
  const int tableNr = TableList.Current() ? TableList.Current()->Number : 0;
  for (int row = 0; row < rows; ++row) {
    int start = 0;
    for (int col = 0; col < columns; ++col) {
      par->Prop = {paprIsTable};
      if (col < columns - 1)
        par->Prop += paprIsLeftPar;
      if (col > 0)
        par->Prop += paprIsRightPar;
      par->Border = border;
      if (borders)
        par->Border.Lines += TBorderType{BlEnabled, BlTop, BLBottom, BlLeft, BlRight};
      par->SpaceBefore = spaceBefore;
      par->SpaceBetween = spaceBetween;
      // Without given widths the columns are equal and the remainder is not shared out: four
      // columns get 63 each and the row ends at 252.
      const int width = std::clamp(widths ? widths[col] : 255 / columns, 0, 255);
      TWPCell& cell = CellOf(par);
      cell.Width = ClampByte(width);
      cell.Start = ClampByte(start);
      cell.TableNr = static_cast<uint32_t>(tableNr);
      start += width;
      par->FirstLine->Top = top + row * par->FirstLine->Height;
      par->Prop += paprMustReformat;
      NewParagraph(par, 20);
      UndoBufferSaveTo(par, wpuDeletePar, wputChangeTable);
    }
  }
  // The paragraph left over from the last NewParagraph is no cell, so it loses the table flags and
  // the cell borders.
  par->Prop -= TParProp{paprIsTable, paprIsRightPar, paprIsLeftPar};
  par->Border = border;
}

// The cells become ordinary paragraphs and keep their text. The walk starts at the first cell of
// par's row and runs on through the table paragraphs that follow. Afterwards par is the last
// former cell and the result is the paragraph behind it, null at the end of the text. Outside a
// table par is returned unchanged.
TParagraph* TWPRTFText::DeleteTable(TParagraph*& par)
{
  if (!par || !par->Prop.Contains(paprIsTable))
    return par;
  while (par->Prop.Contains(paprIsRightPar) && par->Prev && par->Prev->Prop.Contains(paprIsTable))
    par = par->Prev;
  TParagraph* last = par;
  for (TParagraph* p = par; p && p->Prop.Contains(paprIsTable); p = p->Next) {
    p->Prop -= TParProp{paprIsLeftPar, paprIsRightPar, paprIsTable};
    p->Prop += paprMustReformat;
    last = p;
  }
  par = last;
  return last->Next;
}

// Only the line chains change places; flags, borders and cell data stay with their paragraphs.
void TWPRTFText::SwapLines(TParagraph* a, TParagraph* b)
{
  std::swap(a->FirstLine, b->FirstLine);
  // Positions go along with their lines.
  auto follow = [&](TParagraph*& p, TLine* l) {
    if (p != a && p != b)
      return;
    // A line pointer stays valid after the swap, but its paragraph may be the other one. The line
    // is therefore looked for in a's new chain, and if it is not there it belongs to b.
    for (const TLine* x = a->FirstLine; x; x = x->Next)
      if (x == l) {
        p = a;
        return;
      }
    p = b;
  };
  follow(CPPar, CPLine);
  follow(BlockStartPar, BlockStartLine);
  follow(BlockEndPar, BlockEndLine);
}

// The cell is halved and the new cell goes to its right. A paragraph outside a table is first made
// a table of one cell over the full width. With swap the text moves to the right half and the left
// one is the new empty cell.
void TWPRTFText::SplitCell(TParagraph* par, bool swap)
{
  if (!par)
    return;
  if (!par->Prop.Contains(paprIsTable)) {
    UndoBufferSaveTo(par, wpuSetParProps, wputChangeTable);
    par->Prop += paprIsTable;
    par->Border.Lines = {BlEnabled, BLBox};
    TWPCell& cell = CellOf(par);
    cell.Width = 255;
    cell.Start = 0;
    // The number of a neighbouring cell is taken over so that the paragraph joins that table; only
    // without such a neighbour is NewTable asked.
    if (par->Prev && par->Prev->Cell)
      cell.TableNr = par->Prev->Cell->TableNr;
    else if (par->Next && par->Next->Cell)
      cell.TableNr = par->Next->Cell->TableNr;
    else
      cell.TableNr = static_cast<uint32_t>(NewTable("", "", 0, 0, 0));
  }
  UndoBufferSaveTo(par, wpuSetParProps, wputChangeTable);
  TWPCell& cell = CellOf(par);
  const int w = cell.Width;
  // A split takes back one merge, as counted by DeleteCell; the test keeps the unsigned counter
  // from going below zero.
  if (cell.MergeCount > 0)
    --cell.MergeCount;
  cell.Width = static_cast<uint8_t>(w / 2);
  TParagraph* created = par;
  NewParagraph(created, 40);
  UndoBufferSaveTo(created, wpuDeletePar, wputChangeTable);
  TWPCell& right = CellOf(created);
  // The right half gets the odd unit so that the sum stays the same: 255 becomes 127 and 128.
  right.Width = static_cast<uint8_t>(w - w / 2);
  right.Start = ClampByte(cell.Start + w / 2);
  right.TableNr = cell.TableNr;
  right.PaddingLeft = cell.PaddingLeft;
  right.PaddingRight = cell.PaddingRight;
  created->Border = par->Border;
  created->Prop += TParProp{paprIsRightPar, paprIsTable};
  // A neighbour on the right is now the new cell's neighbour, so the flag is handed on; if the
  // split cell was the last of its row, it now has the new cell beside it.
  if (par->Prop.Contains(paprIsLeftPar))
    created->Prop += paprIsLeftPar;
  else
    par->Prop += paprIsLeftPar;
  par->Prop += paprMustReformat;
  created->Prop += paprMustReformat;
  if (swap)
    SwapLines(par, created);
  RenumberIndexes();
}

// The cell is joined with its right neighbour, and the texts of both are kept. The last cell of a
// row has none, so the work moves one cell to the left and that cell takes it in. A cell that is
// alone in its row becomes an ordinary paragraph.
void TWPRTFText::DeleteCell(TParagraph* par)
{
  if (!par || !par->Prop.Contains(paprIsTable))
    return;
  if (par->Prop.Contains(paprIsRightPar) && !par->Prop.Contains(paprIsLeftPar) && par->Prev) {
    TParagraph* left = par->Prev;
    MovePositionsToParagraph(par, left, left->FirstLine, 0);
    par = left;
  }
  TParagraph* right = par->Next;
  if (par->Prop.Contains(paprIsLeftPar) && right) {
    // All three undo entries must be made before the lines are joined, while both paragraphs are
    // still whole.
    UndoBufferSaveTo(par, wpuReplaceParText, wputChangeTable);
    UndoBufferSaveTo(par, wpuSetParProps, wputChangeTable);
    UndoBufferSaveTo(right, wpuInsertPar, wputChangeTable);
    TLine* last = Get_LastLine(par);
    last->Next = right->FirstLine;
    if (right->FirstLine)
      right->FirstLine->Prev = last;
    // The lines now belong to the left cell. Without this, freeing the right paragraph would still
    // reach them.
    right->FirstLine = nullptr;
    if (right->Border.Lines.Contains(BlRight))
      par->Border.Lines += BlRight;
    else
      par->Border.Lines -= BlRight;
    // Positions in the right cell must leave it before it is freed, or they would point to a
    // deleted paragraph.
    MovePositionsToParagraph(right, par, par->FirstLine, 0);
    // If the absorbed cell was the last of the row, the joined cell now is.
    if (!right->Prop.Contains(paprIsLeftPar))
      par->Prop -= paprIsLeftPar;
    TWPCell& cell = CellOf(par);
    // The joined cell covers both shares, so 64 and 64 give 128, and the merge is counted for a
    // later SplitCell.
    cell.Width = ClampByte(cell.Width + (right->Cell ? right->Cell->Width : 0));
    cell.MergeCount = ClampByte(cell.MergeCount + 1);
    par->Next = right->Next;
    if (right->Next)
      right->Next->Prev = par;
    right->Next = right->Prev = nullptr;
    FreeParagraph(right);
    par->Prop += paprMustReformat;
    RenumberIndexes();
    return;
  }
  par->Border.Lines -= BlEnabled;
  // Neither side flag is set, so this was the only cell of its row. The pointer is cleared after
  // the delete so that CellOf can create new data later.
  if (!par->Prop.Contains(paprIsLeftPar) && !par->Prop.Contains(paprIsRightPar)) {
    par->Prop -= paprIsTable;
    delete par->Cell;
    par->Cell = nullptr;
  }
}

void TWPRTFText::ForSelectedCells(const std::function<void(TParagraph*)>& action)
{
  // The action may free cells, so every round starts again at the chain head.
  for (;;) {
    TParagraph* p = FFirstPar;
    while (p && !(p->Prop.Contains(paprIsSelected) && p->Prop.Contains(paprIsTable)))
      p = p->Next;
    if (!p)
      break;
    // The flag goes before the action runs; otherwise the next round would find the same cell
    // again and the loop would not end.
    p->Prop -= paprIsSelected;
    action(p);
  }
  SelectedCellCount = 0;
}

void TWPRTFText::SplitCells()
{
  if (SelectedCellCount > 0) {
    ForSelectedCells([this](TParagraph* p) {
      SplitCell(p, false);
    });
  } else if (CPPar) {
    SplitCell(CPPar, false);
    // The caret moves on to the start of the new right half, which SplitCell has put directly
    // behind the old cell.
    if (CPPar->Next) {
      CPPar = CPPar->Next;
      CPLine = CPPar->FirstLine;
      CPPosition = 0;
    }
  }
  ReformatText(true);
  SetTopOffset();
}

void TWPRTFText::CombineCells()
{
  // The texts of two merged cells keep a blank between them ("Qty Item", not "QtyItem"); the blank
  // is saved for undo before the merge saves the cell again, so that undo takes both back.
  auto merge = [this](TParagraph* left) {
    TParagraph* right = left->Next;
    TLine* last = Get_LastLine(left);
    const bool leftText = last && last->Length > 0;
    const bool rightText = right && right->FirstLine && (right->FirstLine->Length > 0 || right->FirstLine->Next);
    // No blank is added when either side already has one at the seam, or when one of the cells is
    // empty.
    if (leftText && rightText && last->Chars[last->Length - 1] != ' ' && right->FirstLine->Chars[0] != ' ') {
      UndoBufferSaveTo(left, wpuReplaceParText, wputChangeTable);
      TAttr attr = last->Attrs ? last->Attrs[last->Length - 1] : left->EndAttr;
      // The blank takes the format of the last character but not its role: a copied object or
      // footnote mark and its reference would make the blank stand for that object a second time.
      attr.Style -= WrtStyle{afsIsObject, afsIsInsertpoint, afsIsFootnote, afsHidden};
      attr.Reference = 0;
      PutCharAt(left, last, last->Length, ' ', &attr);
    }
    DeleteCell(left);
  };
  if (SelectedCellCount > 0) {
    for (TParagraph* p = FFirstPar; p; p = p->Next)
      while (p->Prop.Contains(paprIsSelected) && p->Prop.Contains(paprIsLeftPar) && p->Next &&
             p->Next->Prop.Contains(paprIsSelected))
        merge(p);
    ClearAllSelectionFlags();
  } else if (CPPar && CPPar->Prop.Contains(paprIsLeftPar)) {
    merge(CPPar);
  }
  ReformatText(true);
  SetTopOffset();
}

// The first line is kept, since a paragraph needs one for the caret and for new text; it must
// exist. Positions in it are limited again once its length is 0.
void TWPRTFText::EmptyParagraph(TParagraph* par)
{
  while (par->FirstLine->Next)
    DelLine(par, par->FirstLine->Next);
  par->FirstLine->Length = 0;
  par->FirstLine->Chars[0] = 0;
  ClampPositionsIn(par->FirstLine);
  if (CPPar == par) {
    CPLine = par->FirstLine;
    CPPosition = 0;
  }
}

void TWPRTFText::DeleteCells()
{
  if (SelectedCellCount > 0) {
    ForSelectedCells([this](TParagraph* p) {
      EmptyParagraph(p);
      DeleteCell(p);
    });
  } else if (CPPar && CPPar->Prop.Contains(paprIsTable)) {
    // The text is removed before the cell is joined with its neighbour, because DeleteCell alone
    // would keep it.
    EmptyParagraph(CPPar);
    DeleteCell(CPPar);
  }
  ReformatText(true);
  SetTopOffset();
}

// The cells between two corners are marked, by their place across the row and not by their order
// in the chain. An earlier selection is cleared even when the result is false.
bool TWPRTFText::SelectCells(TParagraph* from, TParagraph* to)
{
  if (SelectedCellCount > 0)
    ClearAllSelectionFlags();
  if (!from || !to || !from->Prop.Contains(paprIsTable) || !to->Prop.Contains(paprIsTable) || !from->Cell ||
      !to->Cell)
    return false;
  // The walk stops at the first paragraph outside a table, so both corners must lie in one
  // unbroken run of cells. If to cannot be reached from from, the other direction is tried and the
  // two are exchanged.
  auto reaches = [](TParagraph* a, TParagraph* b) {
    for (TParagraph* p = a; p && p->Prop.Contains(paprIsTable); p = p->Next)
      if (p == b)
        return true;
    return false;
  };
  if (!reaches(from, to)) {
    if (!reaches(to, from))
      return false;
    std::swap(from, to);
  }
  // The range spans both corners. A cell from 128 to 192 and a lower one from 0 to 64 give 0 to
  // 192.
  const int left = std::min(from->Cell->Start, to->Cell->Start);
  const int right = std::max(from->Cell->Start + from->Cell->Width, to->Cell->Start + to->Cell->Width);
  // The walk covers whole rows at both ends, because cells beside a corner may also lie within the
  // range.
  TParagraph* first = from;
  while (first->Prop.Contains(paprIsRightPar) && first->Prev && first->Prev->Prop.Contains(paprIsTable))
    first = first->Prev;
  TParagraph* last = to;
  while (last->Prop.Contains(paprIsLeftPar) && last->Next && last->Next->Prop.Contains(paprIsTable))
    last = last->Next;
  for (TParagraph* p = first; p; p = p->Next) {
    // A cell must lie wholly inside the range; one that reaches past an edge, such as a wide
    // merged cell, is left out.
    if (p->Cell && p->Cell->Start >= left && p->Cell->Start + p->Cell->Width <= right) {
      p->Prop += paprIsSelected;
      ++SelectedCellCount;
    }
    if (p == last)
      break;
  }
  return true;
}

}  // namespace ampwise

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Attribute summary

int TWPRTFText::FlatPosition(const TParagraph* par, const TLine* line, int pos) const
{
  // Characters are counted from the start of the text, and each paragraph end counts as one. With
  // "abc" and "de", position 1 in the second paragraph is 3 + 1 + 1 = 5. Without the extra one,
  // the end of "abc" and the start of "de" would compare as equal. A line that is not found gives
  // the total.
  int position = 0;
  for (const TParagraph* p = FFirstPar; p; p = p->Next) {
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
      if (p == par && l == line)
        return position + pos;
      position += l->Length;
    }
    ++position;
  }
  return position;
}

// The values at the start of the selection, or at the caret, are the base, and everything selected
// is then compared with them. With init the block is filled anew and ActAttr takes over the base
// format; without it the block keeps its base and its flags, so further differences are added to
// it.
void TWPRTFText::GetBlockAttr(TWPBlockAttribute& block, bool init)
{
  TParagraph* startPar = CPPar;
  TLine* startLine = CPLine;
  int startPos = CPPosition;
  TParagraph* endPar = nullptr;
  TLine* endLine = nullptr;
  int endPos = 0;
  const bool selection = BlockStartPar && BlockEndPar && BlockStartLine && BlockEndLine &&
                         !(BlockStartLine == BlockEndLine && BlockStartPos == BlockEndPos);
  if (selection) {
    startPar = BlockStartPar;
    startLine = BlockStartLine;
    startPos = BlockStartPos;
    endPar = BlockEndPar;
    endLine = BlockEndLine;
    endPos = BlockEndPos;
    // A selection made backwards has its end before its start, while the loops below only walk
    // forward.
    if (FlatPosition(startPar, startLine, startPos) > FlatPosition(endPar, endLine, endPos)) {
      std::swap(startPar, endPar);
      std::swap(startLine, endLine);
      std::swap(startPos, endPos);
    }
  }
  if (!startPar || !startLine)
    return;
  // The position may equal the length, since the attribute array has an entry behind the last
  // character.
  startPos = std::clamp(startPos, 0, static_cast<int>(startLine->Length));
  if (init) {
    block = TWPBlockAttribute{};
    const TAttr a = startLine->Attrs ? startLine->Attrs[startPos] : ActAttr;
    block.Font = a.Font;
    block.Size = a.Size;
    block.Style = a.Style;
    if (Use256Colors) {
      block.Color = a.Color;
      block.Background = a.Background;
    } else {
      // Without 256 colors, one value holds both: the low four bits are the text color, the rest
      // the background. A value of 30 gives text color 14 and background 1.
      block.Color = a.Color & 15;
      block.Background = a.Color >> 4;
    }
    ActAttr.Font = a.Font;
    ActAttr.Size = a.Size;
    ActAttr.Style = a.Style;
    ActAttr.Color = a.Color;
    ActAttr.Background = a.Background;
    const TParagraph& p = *startPar;
    block.IndentFirst = p.IndentFirst;
    block.IndentLeft = p.IndentLeft;
    block.IndentRight = p.IndentRight;
    block.SpaceBefore = p.SpaceBefore;
    block.SpaceAfter = p.SpaceAfter;
    block.SpaceBetween = p.SpaceBetween;
    block.Align = p.Align;
    block.ParColor = p.Color;
    block.Shading = p.Shading;
    block.NumberStyle = p.NumberStyle;
    block.NumberLevel = p.NumberLevel;
    block.StyleNr = p.StyleNr;
    block.ParID = p.ParID;
    block.IsTable = p.Prop.Contains(paprIsTable);
    block.Borders = p.Border.Lines * TBorderType{BlTop, BLBottom, BlLeft, BlRight};
    block.StylePresent = WrtStyle{};
    // StylePresent starts empty and collects styles found on at least one character; StyleAbsent
    // starts full and loses them, leaving those no character has. Without a selection both stay at
    // these starting values.
    block.StyleAbsent = WrtStyle::FromBits(0xFFFFFu | (1u << afsDBCSOne) | (1u << afsDBCSTwo));
  }
  if (!selection)
    return;
  auto compareParagraph = [&](const TParagraph& p) {
    // Flags are only ever added, so a difference found in one paragraph is not lost when a later
    // one agrees with the base again.
    auto differs = [&](bool changed, TWPChangeParOneTyp flag) {
      if (changed)
        block.ParVaries += flag;
    };
    differs(p.IndentFirst != block.IndentFirst, wpchIndentFirst);
    differs(p.IndentLeft != block.IndentLeft, wpchIndentLeft);
    differs(p.IndentRight != block.IndentRight, wpchIndentRight);
    differs(p.SpaceBefore != block.SpaceBefore, wpchSpaceBefore);
    differs(p.SpaceAfter != block.SpaceAfter, wpchSpaceAfter);
    differs(p.SpaceBetween != block.SpaceBetween, wpchSpaceBetween);
    differs(p.Align != block.Align, wpchAlign);
    differs(p.Color != block.ParColor, wpchColor);
    differs(p.Shading != block.Shading, wpchShading);
    differs(p.NumberStyle != block.NumberStyle, wpchNumber);
    differs(p.NumberLevel != block.NumberLevel, wpchNumberLevel);
    differs(p.StyleNr != block.StyleNr, wpchStyleNr);
    differs(p.ParID != block.ParID, wpchParID);
    differs((p.Border.Lines * TBorderType{BlTop, BLBottom, BlLeft, BlRight}) != block.Borders, wpchBrdLines);
    if (p.Prop.Contains(paprIsTable) != block.IsTable)
      block.TableVaries = true;
  };
  TParagraph* par = startPar;
  TLine* line = startLine;
  int pos = startPos;
  compareParagraph(*par);
  while (par) {
    // Only the first line starts at the selection's position; the later ones start at 0.
    for (; line; line = line->Next, pos = 0) {
      // In the line where the selection ends, its end position is the limit, but not beyond the
      // line's length.
      const int stop = line == endLine ? std::min(endPos, static_cast<int>(line->Length)) : line->Length;
      for (int i = pos; i < stop; ++i) {
        const TAttr a = line->Attrs ? line->Attrs[i] : ActAttr;
        block.StylePresent += a.Style;
        block.StyleAbsent -= a.Style;
        block.FontVaries |= a.Font != block.Font;
        block.SizeVaries |= a.Size != block.Size;
        block.StyleVaries |= a.Style != block.Style;
        const int color = Use256Colors ? a.Color : a.Color & 15;
        const int background = Use256Colors ? a.Background : a.Color >> 4;
        block.ColorVaries |= color != block.Color;
        block.BackgroundVaries |= background != block.Background;
      }
      // The walk ends with the selection's last line; the test for endPar below also stops it if
      // that line was not met in the paragraph.
      if (line == endLine)
        return;
    }
    if (par == endPar)
      return;
    par = par->Next;
    if (par) {
      compareParagraph(*par);
      line = par->FirstLine;
    }
  }
}

}  // namespace ampwise
