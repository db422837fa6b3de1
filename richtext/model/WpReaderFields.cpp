// The RTF reader's groups that become codes and objects (fields, insert points, bookmarks,
// footnotes, pictures, object streams), headers and footers, info items, style sheets and
// numbering.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WpReader.h"

namespace ampwise {

std::function<bool(const AnsiString& instruction, char& ch, bool& merge)> WPDetectMergeField;
bool WPDontLoadNumbers = false;

namespace {

// The first word of an instruction (upper case) and the rest after its blanks.
void SplitInstruction(const AnsiString& inst, AnsiString& word, AnsiString& rest)
{
  const size_t blank = inst.find(' ');
  word = UpperCase(inst.substr(0, blank));
  rest = blank == AnsiString::npos ? AnsiString() : Trim(inst.substr(blank + 1));
}

// A quoted argument without its quotes, else the text up to the next blank.
AnsiString FirstArgument(const AnsiString& rest)
{
  if (!rest.empty() && rest[0] == '"') {
    const size_t close = rest.find('"', 1);
    AnsiString value = rest.substr(1, close == AnsiString::npos ? AnsiString::npos : close - 1);
    const size_t control = std::find_if(value.begin(), value.end(), [](char c) {
                             return static_cast<unsigned char>(c) < 32;
                           }) - value.begin();
    return value.substr(0, control);
  }
  return rest.substr(0, rest.find(' '));
}

// A hyperlink's target: a quoted one without its quotes, a doubled quotation mark inside it
// standing for one (the writer doubles them), control characters kept; else the first word.
AnsiString HyperlinkTarget(const AnsiString& rest)
{
  if (rest.empty() || rest[0] != '"')
    return rest.substr(0, rest.find(' '));
  AnsiString target;
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == '"') {
      if (i + 1 >= rest.size() || rest[i + 1] != '"')
        break;
      ++i;
    }
    target += rest[i];
  }
  return target;
}

// The character a SYMBOL field's code stands for: codes up to 255 as they are, the symbol-font
// area U+F020-U+F0FF as its low byte (as \uN in a symbol font), any other code as "?"; 0 for
// none. Codes the text holds as no character of text (the object characters below 4 and a
// carriage return, which are dropped where text brings them) stand for none either.
char SymbolCharacter(long code)
{
  if (code < 4 || code == 13)
    return 0;
  if (code <= 255)
    return static_cast<char>(code);
  if (code >= 0xF020 && code <= 0xF0FF)
    return static_cast<char>(code & 0xFF);
  return '?';
}

// A goal size scaled by a percentage; both come from the file, so the product is taken in 64 bits
// and kept to the range of a size.
int ScalePercent(int value, int percent)
{
  return static_cast<int>(std::clamp<int64_t>(int64_t{value} * percent / 100, INT32_MIN, INT32_MAX));
}

}  // namespace

void WPAddFieldInstructionChar(AnsiString& instruction, bool& quoted, bool& inSwitch, int c)
{
  if (c == '"') {
    quoted = !quoted;
    inSwitch = false;
    instruction += '"';
  } else if (!quoted && c == '\\') {
    inSwitch = true;
  } else if (inSwitch && (c <= 32)) {
    inSwitch = false;
    if (!instruction.empty() && c == ' ')
      instruction += ' ';
  } else if (!inSwitch) {
    if (c == ' ' && instruction.empty())
      return;
    if (c >= 1 && instruction.size() < 4096)
      instruction += static_cast<char>(c);
  }
}

namespace {

void FieldNameAndMask(const AnsiString& inst, const AnsiString& rest, AnsiString& name, AnsiString& mask)
{
  name = inst.substr(0, inst.find(' '));
  mask = !rest.empty() && rest[0] == '"' ? FirstArgument(rest) : rest;
}

}  // namespace

void WPReadFieldNameAndMask(std::string_view characters, AnsiString& name, AnsiString& mask)
{
  AnsiString collected;
  bool quoted = false, inSwitch = false;
  for (char c : characters)
    WPAddFieldInstructionChar(collected, quoted, inSwitch, static_cast<unsigned char>(c));
  const AnsiString inst = Trim(collected);
  AnsiString word, rest;
  SplitInstruction(inst, word, rest);
  FieldNameAndMask(inst, rest, name, mask);
}

// ---------------------------------------------------------------------------------------------
// Fields

void TWPRtfReader::CreateField()
{
  const AnsiString inst = Trim(FFieldInst);
  FFieldInst.clear();
  // A field after an object stream is its alternative only as a linked picture.
  const bool afterObjectStream = FAfterObjectStream;
  FAfterObjectStream = false;
  if (WPDetectMergeField) {
    char ch = '%';
    bool merge = false;
    if (WPDetectMergeField(inst, ch, merge) && merge) {
      int number = Text->InsertpointList.FindString(inst);
      if (number <= 0)
        number = Text->InsertpointList.Add(inst, AnsiString(), AnsiString(), 0);
      TAttr a = FFieldAttr;
      a.Style.Include(afsIsInsertpoint);
      a.Style.Exclude(afsAutomatic);
      a.Reference = static_cast<uint32_t>(number);
      StoreRaw(ch, a);
      FOpenInsertPoint = number;
      return;
    }
  }
  AnsiString word, rest;
  SplitInstruction(inst, word, rest);
  if (word.empty() || word == "TOC" || word == "PRIVATE")
    return;
  if (word == "PAGEREF") {
    TTextObj* data = Text->ObjReferenceList.Add(nullptr);
    const int number = Text->ObjReferenceList.Current()->Number;
    data->Typ = wpotCode;
    data->CodeKind = wpcoReference;
    data->CName = FirstArgument(rest);
    data->Name = FFrameText;
    StoreObjectChar(number, false);
    return;
  }
  if (word == "HYPERLINK") {
    FHyperlinkTarget = HyperlinkTarget(rest);
    FHyperlinkOpen = true;
    FHyperlinkFont = -1;
    return;
  }
  if (word == "SYMBOL") {
    const char code = SymbolCharacter(std::strtol(rest.c_str(), nullptr, 10));
    // A field that stands for no character leaves no trace, not even its font: a font no
    // character uses is not read back from the font table.
    if (code == 0)
      return;
    AnsiString after = Trim(rest.substr(std::min(rest.find(' '), rest.size())));
    TAttr a = FFieldAttr;
    if (!after.empty() && after[0] == '"') {
      // The font is named as the font table reads names back: to a semicolon, without blanks around.
      AnsiString font = FirstArgument(after);
      font = Trim(font.substr(0, font.find(';')));
      font = Trim(font.substr(0, 255));
      const size_t close = after.find('"', 1);
      after = close == AnsiString::npos ? AnsiString() : Trim(after.substr(close + 1));
      if (!font.empty()) {
        // Fonts named here are kept, as those of the font table, only where a character uses them
        // once the text is read (the field's character may yet be dropped).
        if (Header->Font(0).Name.empty())
          FFontAddedUnused[0] = true;
        Header->NameDefaultFontSlot();  // the text around the field keeps its font
        bool known = false;
        for (int i = 0; i < WPFontTableSize && !known; ++i)
          known = SameText(Header->Font(i).Name, font);
        a.Font = static_cast<uint8_t>(Header->AddFontNameCharset(font, -1));
        if (!known && SameText(Header->Font(a.Font).Name, font))
          FFontAddedUnused[a.Font] = true;
      }
    }
    if (!after.empty() && after[0] >= '0' && after[0] <= '9')
      a.Size = static_cast<uint8_t>(std::clamp(std::atoi(after.c_str()), 0, 255));
    StoreRaw(code, a);
    return;
  }
  if (word == "MERGEFIELD") {
    AnsiString name = FirstArgument(rest);
    // A merge field without a name gets one as "\inspnt" names its insert points: a nameless insert
    // point is written with that word and would come back by that name.
    for (int n = 1; name.empty(); ++n)
      if (Text->InsertpointList.FindString("TAG" + IntToStr(n)) <= 0)
        name = "TAG" + IntToStr(n);
    int number = Text->InsertpointList.FindString(name);
    if (number <= 0)
      number = Text->InsertpointList.Add(name, AnsiString(), AnsiString(), 0);
    FMergeInsertPoint = number;
    return;
  }
  if (word == "INCLUDEPICTURE" || word == "IMPORT") {
    if (!afterObjectStream) {
      AnsiString file = FirstArgument(rest);
      for (size_t at = file.find("\\\\"); at != AnsiString::npos; at = file.find("\\\\", at + 1))
        file.erase(at, 1);
      // Without a file name the field names no picture (picture data come only with "\pict").
      if (!file.empty())
        MakePicture(file, FPicture.GoalW, FPicture.GoalH);
    }
    return;
  }
  if (word == "REF") {
    FDisplayText = rest.substr(0, rest.find(' ')) + ">";
    FDisplayPos = 0;
    return;
  }
  auto field = std::make_unique<TWPObjectField>(nullptr);
  FieldNameAndMask(inst, rest, field->FieldName, field->FieldMask);
  field->RTFText = Text;
  // A field the text cannot compute (its text is only its name in brackets) keeps the result
  // the writing program stored; it enters the text as a field only when that result is empty.
  if (FRds == rdsFldInst && field->GetText() == "<" + field->FieldName + ">") {
    FinishPendingField();
    FPendingField = std::move(field);
    FPendingFieldAttr = FFieldAttr;
    FFieldResultOpen = true;
    FFieldResultStored = false;
    return;
  }
  const int number = AddObjectReference(field.release(), 0, 0, false);
  StoreObjectChar(number, false);
}

void TWPRtfReader::FinishPendingField()
{
  FFieldResultOpen = false;
  std::unique_ptr<TWPObjectField> field = std::move(FPendingField);
  if (!field || FFieldResultStored || !CurrentLine)
    return;
  const TAttr kept = FFieldAttr;
  FFieldAttr = FPendingFieldAttr;
  const int number = AddObjectReference(field.release(), 0, 0, false);
  StoreObjectChar(number, false);
  FFieldAttr = kept;
}

void TWPRtfReader::EndField()
{
  FinishPendingField();
  if (FHyperlinkOpen && !FHyperlinkTarget.empty() && CurrentLine) {
    // The target is in the font of the link's text: the writer opens the link's field with the
    // words of its first character, so the target is read back in that font.
    TAttr a = FFieldAttr;
    if (FHyperlinkFont >= 0)
      a.Font = static_cast<uint8_t>(FHyperlinkFont);
    a.Style.Include(afsHidden);
    a.Style.Exclude(afsHyperLink);
    a.Reference = 0;
    for (char c : FHyperlinkTarget)
      if (c != 0)
        StoreRaw(c, a);
  }
  FHyperlinkOpen = false;
  FHyperlinkTarget.clear();
  FHyperlinkFont = -1;
  FMergeInsertPoint = 0;
  FOpenInsertPoint = 0;
  FDisplayText.clear();
  FFieldDepth = -1;
}

void TWPRtfReader::StoreObjectChar(int number, bool merged)
{
  if (!CurrentLine)
    return;
  TAttr a = FRds == rdsField || FRds == rdsFldInst ? FFieldAttr : Attr;
  a.Style.Include(afsIsObject);
  a.Style.Exclude(afsHyperLink);
  a.Reference = static_cast<uint32_t>(number);
  if (merged || FOpenInsertPoint) {
    a.Style.Include(afsAutomatic);
    a.Style.Exclude(afsIsInsertpoint);
  }
  StoreRaw(1, a);
  // An object in a field's result is a result as text is (a SHAPE field's picture).
  if (FFieldResultOpen)
    FFieldResultStored = true;
}

int TWPRtfReader::AddObjectReference(TWPObject* object, int width, int height, bool placed)
{
  TTextObj* data = Text->ObjReferenceList.Add(object);
  const int number = Text->ObjReferenceList.Current()->Number;
  data->Width = width > 0 ? width : object->GetWidthTW();
  data->Height = height > 0 ? height : object->GetHeightTW();
  if (placed) {
    data->Typ = FPicture.Anchor;
    data->PositionX = FPicture.RelX;
    data->PositionY = FPicture.RelY;
    data->Mode = static_cast<uint8_t>(FPicture.Wrap);
  }
  object->RTFText = Text;
  object->TextObj = data;
  object->Reference = number;
  return number;
}

// ---------------------------------------------------------------------------------------------
// Bookmarks and footnotes

void TWPRtfReader::EndBookmark(bool isEnd)
{
  const AnsiString name = Trim(FBookmarkName);
  FBookmarkName.clear();
  if (name.empty() || !CurrentLine || !Header->RichMemoryFormat)
    return;
  // A bookmark is a pair: an end without its start is dropped, as the writer drops it.
  int number = 0;
  if (isEnd) {
    number = Text->ObjReferenceList.Find_CName(name, wpcoBookMark);
    auto open = std::find(FOpenBookmarks.rbegin(), FOpenBookmarks.rend(), number);
    if (number <= 0 || open == FOpenBookmarks.rend())
      return;
    FOpenBookmarks.erase(std::next(open).base());
  } else {
    number = Text->ObjReferenceList.AddUnique(name, wpcoBookMark);
    FOpenBookmarks.push_back(number);
  }
  TAttr a = Attr;
  a.Style.Include(afsIsObject);
  // A bookmark in a hyperlink's text is part of the link, as it is in a link marked "\uldb"; one in
  // a merge field's merged text is merged text, as an object there is.
  if (FHyperlinkOpen)
    a.Style.Include(afsHyperLink);
  if (FOpenInsertPoint) {
    a.Style.Include(afsAutomatic);
    a.Style.Exclude(afsIsInsertpoint);
  }
  a.Reference = static_cast<uint32_t>(number);
  StoreRaw(isEnd ? 3 : 2, a);
}

// Bookmarks still open where a chain ends are ended there, as the writer ends them.
void TWPRtfReader::CloseOpenBookmarks()
{
  if (CurrentLine && Header->RichMemoryFormat) {
    for (auto it = FOpenBookmarks.rbegin(); it != FOpenBookmarks.rend(); ++it) {
      TAttr a = Attr;
      a.Style.Include(afsIsObject);
      a.Reference = static_cast<uint32_t>(*it);
      StoreRaw(3, a);
    }
  }
  FOpenBookmarks.clear();
}

void TWPRtfReader::EndFootnote()
{
  if (FFootnoteNr > 0)
    Text->FootnoteList.SetAString(FFootnoteNr, TrimRight(FFootnoteText));
  FFootnoteText.clear();
  FFootnoteNr = 0;
}

// ---------------------------------------------------------------------------------------------
// Pictures and object streams

void TWPRtfReader::FinishPicture()
{
  FPictureOpen = false;
  if (FPicture.Background || !FPicture.Data || FPicture.Data->Size() == 0) {
    FPicture.Data.reset();
    return;
  }
  if (FPicture.ShapeW > 0 && FPicture.ShapeH > 0) {
    // A shape's picture is drawn at the shape's size, whatever its own goal size says.
    FPicture.ScaleX = FPicture.ScaleY = 100;
    MakePicture(AnsiString(), FPicture.ShapeW, FPicture.ShapeH);
  } else {
    MakePicture(AnsiString(), FPicture.GoalW, FPicture.GoalH);
  }
  FPicture.Data.reset();
}

void TWPRtfReader::MakePicture(const AnsiString& fileName, int width, int height)
{
  if (FPicture.ScaleX != 0)
    width = ScalePercent(width, FPicture.ScaleX);
  if (FPicture.ScaleY != 0)
    height = ScalePercent(height, FPicture.ScaleY);
  if (FAfterObjectStream) {
    FAfterObjectStream = false;
    return;
  }
  AnsiString ext;
  if (!fileName.empty()) {
    const size_t dot = fileName.rfind('.');
    ext = dot == AnsiString::npos ? AnsiString() : UpperCase(fileName.substr(dot + 1));
  } else {
    static const char* const exts[] = {"WMF", "EMF", "BMP", "BMP", "BMP", "PNG", "JPG", "PCT"};
    ext = exts[FPicture.Type];
  }
  const AnsiString className = WPOFindClass("." + ext);
  if (className.empty())
    return;  // no class for the picture: it leaves no trace
  TWPObject* object = nullptr;
  try {
    object = CreateTWPTOClass(nullptr, className);
    if (!object)
      return;
    object->SetFilename(fileName);
    if (fileName.empty()) {
      FPicture.Data->SetPosition(0);
      object->ReadRTFCode(FPicture.Data.get());
    } else {
      object->StreamName = fileName;
      object->Load(nullptr);
    }
  } catch (...) {
    delete object;
    return;
  }
  // The object is laid out at its own size: the goal size read, else the picture's.
  object->SetWidthTW(width > 0 ? width : object->ContentsWidth());
  object->SetHeightTW(height > 0 ? height : object->ContentsHeight());
  const int number = AddObjectReference(object, width, height);
  StoreObjectChar(number, false);
}

void TWPRtfReader::FinishObjectStream()
{
  FPictureOpen = false;
  std::unique_ptr<TMemoryStream> data = std::move(FPicture.Data);
  if (!data || data->Size() == 0)
    return;
  int tag = 0, width = 0, height = 0;
  AnsiString name;
  TWPObject* object = ReadWPObject(Text, nullptr, data.get(), tag, name, width, height);
  FAfterObjectStream = true;
  if (!object)
    return;
  try {
    object->Load(data.get());
  } catch (...) {
    delete object;
    return;  // an object that cannot be read is dropped
  }
  const int number = AddObjectReference(object, width, height);
  if (TTextObj* ref = Text->ObjReferenceList.GetItemReference(number))
    ref->Name = object->Extra;
  StoreObjectChar(number, false);
}

// ---------------------------------------------------------------------------------------------
// Headers and footers

bool TWPRtfReader::StartSpecialText(int dest)
{
  if (FBody.Active || InsertingIntoText || MergeMode || Header->LoadOptions.Contains(loIgnoreHeaderFooter) ||
      !CurrentPar)
    return false;
  const bool header = dest >= idestHeader && dest <= idestHeaderR;
  bool& read = header ? FHeaderRead : FFooterRead;
  if (read && !(FTitlePg || FFacingP || FSpecialHF))
    return false;
  read = true;
  TWPPagePropertyRange range = wpraOnAllPages;
  switch (dest) {
    case idestHeaderF:
    case idestFooterF:
      range = FTitlePg ? wpraOnFirstPage : wpraOnAllPages;
      break;
    case idestHeaderL:
    case idestFooterL:
      range = FSpecialHF ? wpraNotOnFirstAndLastPages : FFacingP ? wpraOnEvenPages : wpraOnAllPages;
      break;
    case idestHeaderR:
    case idestFooterR:
      range = FSpecialHF ? wpraOnLastPage : FFacingP ? wpraOnOddPages : wpraOnAllPages;
      break;
    default:
      break;
  }
  FBody.Par = CurrentPar;
  FBody.Line = CurrentLine;
  FBody.ParIndex = ParIndex;
  FBody.Range = range;
  FBody.Kind = header ? wpIsHeader : wpIsFooter;
  FBody.Section = FSectionID;
  FBody.Depth = static_cast<int>(FStack.size());
  FBody.OpenBookmarks = std::move(FOpenBookmarks);
  FOpenBookmarks.clear();
  FBody.Active = true;
  // Its paragraphs are numbered by their own words only, not by the list the body is in.
  FBody.Override = FOverride;
  FBody.Ilvl = FIlvl;
  FOverride = -1;
  FIlvl = 0;
  Template.NumberStyle = 0;
  Template.NumberLevel = 0;
  Template.NumberStart = 0;
  TParagraph* par = nullptr;
  Text->NewParagraph(par, NewParSize);
  par->Index = 0;
  FBody.ChainFirst = par;
  CurrentPar = par;
  ParIndex = 0;
  FBodyTables = TTableReading();
  SwapTableReading(FBodyTables);
  StartAtParagraph();
  FRds = header ? rdsHeader : rdsFooter;
  return true;
}

void TWPRtfReader::SwapTableReading(TTableReading& other)
{
  std::swap(FTableMode, other.TableMode);
  std::swap(FRowDefOpen, other.RowDefOpen);
  std::swap(FRowDefOfThisRow, other.RowDefOfThisRow);
  std::swap(FPardAfterCell, other.PardAfterCell);
  std::swap(FTableNr, other.TableNr);
  std::swap(FAnnouncedTable, other.AnnouncedTable);
  std::swap(FTblLeft, other.TblLeft);
  std::swap(FTblRight, other.TblRight);
  std::swap(FTableName, other.TableName);
  std::swap(FRowLeft, other.RowLeft);
  std::swap(FRowGap, other.RowGap);
  std::swap(FRowAlign, other.RowAlign);
  std::swap(FRowPad, other.RowPad);
  std::swap(FRowPadUnit, other.RowPadUnit);
  std::swap(FCells, other.Cells);
  std::swap(FCellPending, other.CellPending);
  std::swap(FCellCounter, other.CellCounter);
  std::swap(FCellStart, other.CellStart);
  std::swap(FTableGeometrySet, other.TableGeometrySet);
  std::swap(FTableLeftSet, other.TableLeftSet);
  std::swap(FTableRightSet, other.TableRightSet);
  std::swap(FAnnouncedGeometryTable, other.AnnouncedGeometryTable);
}

void TWPRtfReader::EndSpecialText()
{
  FEndFormatHeld = false;
  // The template is the body's again: the last paragraph (and a cell the end leaves open) keeps the
  // numbering its own words gave it, and the body gets its own back below.
  const int16_t bodyNumberStyle = Template.NumberStyle, bodyNumberStart = Template.NumberStart;
  const uint8_t bodyNumberLevel = Template.NumberLevel;
  Template.NumberStyle = CurrentPar->NumberStyle;
  Template.NumberLevel = CurrentPar->NumberLevel;
  Template.NumberStart = CurrentPar->NumberStart;
  CloseOpenBookmarks();
  // A cell and a row left open end as they do at the end of the data.
  if (CurrentPar->Prop.Contains(paprIsTable))
    EndOpenCell(true);
  if (CurrentPar->Prev && CurrentPar->Prev->Prop.Contains(paprIsLeftPar) &&
      !CurrentPar->Prop.Contains(paprIsTable) && CurrentPar->FirstLine->Length == 0 && !CurrentPar->FirstLine->Next)
    EndRow();
  FOpenBookmarks = std::move(FBody.OpenBookmarks);
  FBody.OpenBookmarks.clear();
  FBody.Active = false;
  FOverride = FBody.Override;
  FIlvl = FBody.Ilvl;
  ReallocParagraph();
  TParagraph* first = FBody.ChainFirst;
  if (CurrentPar != first && CurrentPar->FirstLine->Length == 0 && !CurrentPar->FirstLine->Next &&
      !CurrentPar->Prop.Contains(paprIsTable)) {
    TParagraph* dead = CurrentPar;
    dead->Prev->Next = nullptr;
    dead->Prev = nullptr;
    Text->DestroyPar(dead);
  }
  int index = 0;
  for (TParagraph* p = first; p; p = p->Next) {
    p->Index = index++;
    p->Prop.Include(paprMustReformat);
  }
  TWPSpecialTextProperty* item = Text->CreateSpecialText(FBody.Range, FBody.Kind, FBody.Section);
  item->SetFirstPar(first);
  Template.NumberStyle = bodyNumberStyle;
  Template.NumberLevel = bodyNumberLevel;
  Template.NumberStart = bodyNumberStart;
  CurrentPar = FBody.Par;
  CurrentLine = FBody.Line;
  LinePos = CurrentLine->Length;
  TextPtr = CurrentLine->Chars + LinePos;
  AttrPtr = CurrentLine->Attrs ? CurrentLine->Attrs + LinePos : nullptr;
  ParIndex = FBody.ParIndex;
  SwapTableReading(FBodyTables);
  FLastLine = nullptr;
  FLastPos = -1;
}

// ---------------------------------------------------------------------------------------------
// Info items

void TWPRtfReader::EndInfoItem()
{
  const AnsiString name = Trim(FInfoName);
  if (name.empty())
    return;
  TWPRTFExtraDataItem* item = nullptr;
  for (int i = 0; i < Text->RTFVariables.Count() && !item; ++i)
    if (SameText(Text->RTFVariables.GetItem(i)->Name, name))
      item = Text->RTFVariables.GetItem(i);
  if (item) {
    if (!item->Options.Contains(wpxLoadFromRTF))
      return;
  } else {
    if (Header->LoadOptions.Contains(loDontAddRTFVariables))
      return;
    item = static_cast<TWPRTFExtraDataItem*>(Text->RTFVariables.Add());
    item->Name = name;
  }
  item->Mode = wpxText;
  item->Text = TrimRight(FInfoValue);
  switch (FPropType) {
    case 3: item->SubType = wpxNumber; break;
    case 11: item->SubType = wpxBoolean; break;
    case 30: item->SubType = wpxString; break;
    case 64: item->SubType = wpxDate; break;
    default: item->SubType = wpxDefault; break;
  }
  FPropType = 0;
  FInfoValue.clear();
}

// ---------------------------------------------------------------------------------------------
// Style sheets

TWPReadStyleDef* TWPRtfReader::StyleDef(int number)
{
  for (auto& def : FStyles)
    if (def->Type == sdParagraph && def->Number == number)
      return def.get();
  return nullptr;
}

void TWPRtfReader::ApplyStyleValues(int styleNumber)
{
  TWPReadStyleDef* def = styleNumber > 0 ? StyleDef(styleNumber) : nullptr;
  if (styleNumber <= 0) {
    Template.StyleNr = 0;
    CurrentPar->StyleNr = 0;
    return;
  }
  if (!def) {
    CurrentPar->Prop.Include(paprIsOutline);
    return;
  }
  WPAssignStyleParValues(Template, TWPStyleElementsPar(), def->Par, def->ParElements, false);
  WPAssignStyleParValues(*CurrentPar, TWPStyleElementsPar(), def->Par, def->ParElements, false);
  WPAssignStyleAttrValues(Attr, WrtStyle(), def->Attr, def->CharElements, false);
  Template.StyleNr = styleNumber;
  CurrentPar->StyleNr = styleNumber;
}

void TWPRtfReader::FixupStyleReferences()
{
  // Each definition takes its based-on chain once; a chain that comes back to a style ends there.
  std::vector<TWPStyleBinValues> resolved(FStyles.size());
  for (size_t i = 0; i < FStyles.size(); ++i) {
    std::vector<TWPReadStyleDef*> chain;
    for (TWPReadStyleDef* d = FStyles[i].get(); d;) {
      if (std::find(chain.begin(), chain.end(), d) != chain.end())
        break;
      chain.push_back(d);
      d = d->BasedOn >= 0 && d->BasedOn != d->Number ? StyleDef(d->BasedOn) : nullptr;
    }
    TWPStyleBinValues& v = resolved[i];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      WPAssignStyleParValues(v.Par, TWPStyleElementsPar(), (*it)->Par, (*it)->ParElements, false);
      WPAssignStyleAttrValues(v.Attr, WrtStyle(), (*it)->Attr, (*it)->CharElements, false);
      v.ParElements += (*it)->ParElements;
      v.CharElements += (*it)->CharElements;
    }
  }
  for (size_t i = 0; i < FStyles.size(); ++i) {
    TWPReadStyleDef& d = *FStyles[i];
    d.Par = resolved[i].Par;
    d.Attr = resolved[i].Attr;
    d.ParElements = resolved[i].ParElements;
    d.CharElements = resolved[i].CharElements;
    d.Resolved = true;
    if (d.BasedOn >= 0)
      if (TWPReadStyleDef* b = StyleDef(d.BasedOn))
        d.BasedOnName = b->Name;
    if (d.Next >= 0)
      if (TWPReadStyleDef* n = StyleDef(d.Next))
        d.NextName = n->Name;
  }
}

void TWPRtfReader::LockAttrDifferentToStyle(TParagraph* first)
{
  if (FStyles.empty() || Header->LoadOptions.Contains(loDontLockAttrDifferentToStyle))
    return;
  static const std::array<std::pair<TWPStyleElementChar, TOneWrtStyle>, 7> locks = {{
      {wpseFontBold, afsParStyleBold},
      {wpseFontItalic, afsParStyleItalic},
      {wpseFontUnderline, afsParStyleUnderline},
      {wpseFontFont, afsParStyleFont},
      {wpseFontSize, afsParStyleSize},
      {wpseFontColor, afsParStyleColor},
      {wpseFontBGColor, afsParStyleBGColor},
  }};
  for (TParagraph* p = first; p; p = p->Next) {
    TWPReadStyleDef* def = p->StyleNr > 0 ? StyleDef(p->StyleNr) : nullptr;
    if (!def)
      continue;
    for (TLine* line = p->FirstLine; line; line = line->Next) {
      if (!line->Attrs)
        continue;
      for (int i = 0; i < line->Length; ++i) {
        TAttr& a = line->Attrs[i];
        const int differs = WPCompareCharAttr(a, def->Attr);
        for (size_t bit = 0; bit < locks.size(); ++bit)
          if (differs & (1 << bit))
            a.Style.Include(locks[bit].second);
      }
    }
    TParagraph style = def->Par;
    const int differs = WPCompareParAttr(*p, style, true, true);
    static const TWPStyleElementPar order[] = {wpseIndentLeft, wpseIndentRight, wpseIndentFirst, wpseSpaceBefore,
                                               wpseMultSpaceBetween, wpseSpaceBetween, wpseSpaceAfter,
                                               wpseBrdLines, wpseBrdWidth, wpseBrdColor, wpseAlign, wpseColor,
                                               wpseShading, wpseTabs, wpseNumber, wpseNumberLevel};
    for (size_t bit = 0; bit < std::size(order); ++bit)
      if (differs & (1 << bit))
        p->StyleElements.Include(order[bit]);
  }
}

void TWPRtfReader::TranslateStyleNumbers(TParagraph* first)
{
  for (TParagraph* p = first; p; p = p->Next) {
    if (p->StyleNr <= 0)
      continue;
    TWPReadStyleDef* def = StyleDef(p->StyleNr);
    if (!def || def->Name.empty()) {
      p->StyleNr = 0;
      continue;
    }
    const AnsiString name = LowerCase(def->Name);
    int number = Text->StyleNames.IndexOf(name) + 1;
    if (number <= 0 && !Header->LoadOptions.Contains(loDontAddReadParagraphStyleNames))
      number = Text->GetStyleNrForName(name);
    p->StyleNr = number > 0 ? number : 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Numbering

TWPRTFNumberingStyle* TWPRtfReader::OutlineStyle(int level, bool create, int group)
{
  TWPRTFNumberingStyleCollection& styles = Text->NumberStyles();
  // The first style of that group and level, through the index of the styles (see FindSimpleStyle).
  for (int pass = 0; pass < 2; ++pass) {
    IndexNumberStyles(pass > 0);
    const auto it = FSimpleStyleIndex.FirstByLevel.find({group, level});
    if (it == FSimpleStyleIndex.FirstByLevel.end())
      break;
    TWPRTFNumberingStyle* s = styles.GetItem(it->second);
    if (s->Group == group && s->LevelInGroup == level)
      return s;
  }
  if (!create)
    return nullptr;
  TWPRTFNumberingStyle* s = NewNumberStyle();
  s->Group = group;
  s->LevelInGroup = level;
  s->Style = wp_1;
  return s;
}

TWPRTFNumberingStyle* TWPRtfReader::NewNumberStyle()
{
  // Numbered above every style, as the collection numbers a new one; the highest number is looked
  // up again only when styles came or went other than here.
  TWPRTFNumberingStyleCollection& styles = Text->NumberStyles();
  TSimpleStyleIndex& index = FSimpleStyleIndex;
  if (index.HighestCount != styles.Count()) {
    index.Highest = 0;
    for (int i = 0; i < styles.Count(); ++i)
      index.Highest = std::max(index.Highest, styles.GetItem(i)->Number);
  }
  auto* style = static_cast<TWPRTFNumberingStyle*>(styles.Add());
  style->Number = std::max(index.Highest + 1, 20);
  index.Highest = style->Number;
  index.HighestCount = styles.Count();
  return style;
}

namespace {

AnsiString SimpleStyleShape(const TWPRTFNumberingStyle& s)
{
  return IntToStr(s.Style) + '/' + IntToStr(s.Indent) + '/' + IntToStr(static_cast<int64_t>(s.TextB.size())) + '/' +
         s.TextB + s.TextA;
}

AnsiString SimpleStyleValues(const TWPRTFNumberingStyle& s)
{
  return SimpleStyleShape(s) + '/' + IntToStr(s.Size) + (s.UsePrev ? "/p/" : "//") + UpperCase(s.Font);
}

}  // namespace

void TWPRtfReader::IndexNumberStyles(bool again)
{
  // Styles are only added while reading; should one have gone or changed its values since it was
  // indexed, the index is built again.
  TWPRTFNumberingStyleCollection& styles = Text->NumberStyles();
  TSimpleStyleIndex& index = FSimpleStyleIndex;
  if (again || styles.Count() < index.Indexed) {
    index.ByValues.clear();
    index.FirstByShape.clear();
    index.FirstByLevel.clear();
    index.Indexed = 0;
  }
  for (; index.Indexed < styles.Count(); ++index.Indexed) {
    const TWPRTFNumberingStyle* s = styles.GetItem(index.Indexed);
    index.FirstByLevel.emplace(std::make_pair(s->Group, s->LevelInGroup), index.Indexed);
    if (s->Group != 0)
      continue;
    index.ByValues[SimpleStyleValues(*s)].push_back(index.Indexed);
    index.FirstByShape.emplace(SimpleStyleShape(*s), index.Indexed);
  }
}

TWPRTFNumberingStyle* TWPRtfReader::FindSimpleStyle(const TWPRTFNumberingStyle& v, bool shapeOnly)
{
  auto equal = [&v, shapeOnly](const TWPRTFNumberingStyle& s) {
    return s.Group == 0 && s.Style == v.Style && s.TextA == v.TextA && s.TextB == v.TextB && s.Indent == v.Indent &&
           (shapeOnly || (SameText(s.Font, v.Font) && s.Size == v.Size && s.UsePrev == v.UsePrev));
  };
  TWPRTFNumberingStyleCollection& styles = Text->NumberStyles();
  TSimpleStyleIndex& index = FSimpleStyleIndex;
  for (int pass = 0; pass < 2; ++pass) {
    IndexNumberStyles(pass > 0);
    bool stale = false;
    if (shapeOnly) {
      const auto it = index.FirstByShape.find(SimpleStyleShape(v));
      if (it == index.FirstByShape.end())
        return nullptr;
      if (equal(*styles.GetItem(it->second)))
        return styles.GetItem(it->second);
      stale = true;
    } else {
      const auto it = index.ByValues.find(SimpleStyleValues(v));
      if (it == index.ByValues.end())
        return nullptr;
      for (int at : it->second) {
        if (equal(*styles.GetItem(at)))
          return styles.GetItem(at);
        stale = true;
      }
    }
    if (!stale)
      break;
  }
  return nullptr;
}

int TWPRtfReader::NewListId() const
{
  // The program-wide generator; an id some style of this read already holds is drawn again.
  for (;;) {
    const int id = Random(1000000);
    bool used = false;
    for (const auto& [style, listId] : FStyleListIds)
      used = used || listId == id;
    if (!used)
      return id;
  }
}

void TWPRtfReader::FinishNumberGroup()
{
  FNum.Active = false;
  // The group numbers the paragraph around it, in the body or in a header or footer.
  if ((FRds != rdsNorm && FRds != rdsHeader && FRds != rdsFooter) || Header->LoadOptions.Contains(loOnlyListText) ||
      !CurrentPar)
    return;
  // A list level's text holds the texts before and after its number in 97 bytes, with bytes 0 to 8
  // for the places of the numbers: longer texts are cut as reading that level text would cut them,
  // and those bytes, which show nothing, are dropped, so that the list writes the same again.
  for (AnsiString* text : {&FNum.TextB, &FNum.TextA})
    text->erase(std::remove_if(text->begin(), text->end(), [](char c) { return c >= 0 && c <= 8; }), text->end());
  if (FNum.TextB.size() > 97)
    FNum.TextB.resize(97);
  if (FNum.TextB.size() + FNum.TextA.size() > 97)
    FNum.TextA.resize(97 - FNum.TextB.size());
  const AnsiString font = !FNum.SymbolFace.empty()                        ? FNum.SymbolFace
                          : FNum.Font >= 0 && FNum.Font < WPFontTableSize ? Header->Font(FNum.Font).Name
                                                                          : AnsiString();
  auto fill = [&](TWPRTFNumberingStyle* s) {
    s->Style = FNum.Style == wp_none ? wp_1 : FNum.Style;
    s->TextA = FNum.TextA;
    s->TextB = FNum.TextB;
    s->Font = font;
    s->Size = FNum.Size;
    s->Indent = FNum.Indent;
    s->UsePrev = FNum.UsePrev;
    s->IndentLeft = FNum.IndentLeft;
    s->IndentFirst = FNum.IndentFirst;
  };
  if (FNum.SecLvl) {
    // Section numbering fills only the outline levels the list table left undefined.
    if (FNum.Level >= 1 && FNum.Level <= 9 && !(FListTableLevels & (1u << FNum.Level))) {
      TWPRTFNumberingStyle* s = OutlineStyle(FNum.Level, true);
      if (!(s->Locked & 2))
        fill(s);
    }
    return;
  }
  TWPRTFNumberingStyle* style = nullptr;
  int level = 0;
  if (FNum.Continues) {
    // The paragraph stays in the list, so the numbers around it run on, and shows no number: a
    // style without number and texts.
    style = FindSimpleStyle(TWPRTFNumberingStyle(), true);
    if (!style) {
      style = NewNumberStyle();
      style->Style = wp_none;
      FStylesAdded.push_back(style->Number);
    }
  } else if (FNum.Level >= 1 && FNum.Level <= 9) {
    style = OutlineStyle(FNum.Level, true);
    level = FNum.Level;
  } else {
    // An equal style of the text serves again, so that reading a list does not multiply styles.
    TWPRTFNumberingStyle values;
    fill(&values);
    style = FindSimpleStyle(values, false);
    if (!style) {
      style = NewNumberStyle();
      fill(style);
      FStylesAdded.push_back(style->Number);
    }
  }
  const int number = style->Number;
  auto apply = [&](TParagraph& p) {
    p.NumberStyle = static_cast<int16_t>(std::clamp(number, 0, 32767));
    p.NumberLevel = static_cast<uint8_t>(level);
  };
  apply(Template);
  apply(*CurrentPar);
  FParNumberedByGroup = CurrentPar;
  // A restart value read in the group restarts the list at this paragraph where it starts a list or
  // differs from the one before (a list that repeats its start value in every paragraph is not
  // restarted each time). The end of the group gives the template back, so the value is kept
  // aside for the paragraph.
  const TParagraph* prev = CurrentPar->Prev;
  const bool startsList = !prev || prev->NumberStyle != CurrentPar->NumberStyle;
  const int start = FNum.StartSet ? FNum.Start : 0;
  const bool restarts = start > 1 && (startsList || start != FPrevPnStart);
  FPnStart = start;
  FParNumberStart = restarts ? static_cast<int16_t>(std::min(start, 32767)) : int16_t{0};
  if (FParNumberStart > 0)
    CurrentPar->NumberStart = FParNumberStart;
}

void TWPRtfReader::FinishListLevel()
{
  const int level = FNum.Level;
  if (level < 1 || level > 9 || MergeMode || Header->LoadOptions.Contains(loIgnoreOutlineStyles))
    return;
  if (FListSimple) {
    FinishSimpleListLevel();
    return;
  }
  // Each list of the table keeps its own group (the first one is the outline group), so that a
  // later list does not take over the levels of an earlier one. One-level lists have none.
  const int group = std::max(FListGroup - FSimpleLists, 1);
  TWPRTFNumberingStyle* s = OutlineStyle(level, true, group);
  if (group == 1)
    FListTableLevels = static_cast<uint16_t>(FListTableLevels | (1u << level));
  FListStyles.push_back(s);
  FStyleListIds[s] = FListId;
  if (s->Locked & 2)
    return;
  FillListLevel(s, level, group);
}

void TWPRtfReader::FinishSimpleListLevel()
{
  // The one level of the list is a simple style: an equal one of the text serves again.
  if (FNum.Level != 1 || FSimpleListIndex >= 0)
    return;
  TWPRTFNumberingStyle values;
  FillListLevel(&values, 1);
  TWPRTFNumberingStyle* style = nullptr;
  if (values.Style == wp_none && values.TextB.empty() && values.TextA.empty()) {
    // A level that shows nothing keeps its paragraphs in the list around them, as "\pnlvlcont"
    // does; its font and indent show nothing either.
    style = FindSimpleStyle(TWPRTFNumberingStyle(), true);
    if (!style) {
      style = NewNumberStyle();
      style->Style = wp_none;
      FStylesAdded.push_back(style->Number);
    }
  } else if (!(style = FindSimpleStyle(values, false))) {
    style = NewNumberStyle();
    const int number = style->Number;
    style->Assign(&values);
    style->Number = number;
    style->Group = 0;
    style->LevelInGroup = 0;
    FStylesAdded.push_back(style->Number);
  }
  FSimpleListIds.emplace_back(FListId, style->Number);
  FSimpleListIndex = static_cast<int>(FSimpleListIds.size()) - 1;
}

// A simple style this read made that no paragraph or paragraph style uses in the end (a one-level
// list no paragraph names, the numbering of a paragraph that was dropped again or of a header that
// holds nothing and is not kept when written) does not stay: nothing writes it, so it would not
// come back from what is written.
void TWPRtfReader::DropUnusedStylesAdded()
{
  if (FStylesAdded.empty())
    return;
  std::unordered_set<int> used;
  auto mark = [&used](const TParagraph* par) {
    for (; par; par = par->Next)
      if (par->NumberStyle != 0)
        used.insert(par->NumberStyle);
  };
  mark(FFirst);
  mark(Text->FirstPar());
  for (int i = 0; i < Text->SpecialTextCount(); ++i)
    if (const TWPSpecialTextProperty* special = Text->GetSpecialText(i); special && !special->Empty())
      mark(special->FirstPar());
  // A paragraph style read with it uses it too.
  for (const auto& def : FStyles)
    if (def->Par.NumberStyle != 0)
      used.insert(def->Par.NumberStyle);
  const std::unordered_set<int> added(FStylesAdded.begin(), FStylesAdded.end());
  std::unordered_set<int> dropped;
  TWPRTFNumberingStyleCollection& styles = Text->NumberStyles();
  for (int i = styles.Count() - 1; i >= 0; --i) {
    const int number = styles.GetItem(i)->Number;
    if (added.count(number) && !used.count(number)) {
      styles.Delete(i);
      dropped.insert(number);
    }
  }
  for (int i = 0; i < Text->SpecialTextCount() && !dropped.empty(); ++i)
    if (const TWPSpecialTextProperty* special = Text->GetSpecialText(i))
      for (TParagraph* par = special->FirstPar(); par; par = par->Next)
        if (dropped.count(par->NumberStyle)) {
          par->NumberStyle = 0;
          par->NumberLevel = 0;
          par->NumberStart = 0;
        }
  FStylesAdded.clear();
}

void TWPRtfReader::FillListLevel(TWPRTFNumberingStyle* s, int level, int group)
{
  if (!FNum.SymbolFace.empty())
    s->Font = FNum.SymbolFace;
  else if (FNum.Font >= 0 && FNum.Font < WPFontTableSize)
    s->Font = Header->Font(FNum.Font).Name;
  if (FNum.Size > 0)
    s->Size = FNum.Size;
  s->Style = FNum.Style == wp_none ? wp_1 : FNum.Style;
  s->Indent = FNum.Indent;
  s->UsePrev = FNum.UsePrev;
  s->IndentLeft = FNum.IndentLeft;
  s->IndentFirst = FNum.IndentFirst;
  // The level text: a length byte, the text before the level's placeholder, the placeholder
  // (level - 1) and the text after it up to ";".
  AnsiString text = FLevelText;
  const bool textRead = !text.empty();
  if (!text.empty())
    text.erase(0, 1);
  if (!text.empty() && text.back() == ';')
    text.pop_back();
  const char own = static_cast<char>(level - 1);
  const size_t placeholder = text.find(own);
  if (placeholder == AnsiString::npos) {
    s->TextB = text;
    s->TextA.clear();
  } else {
    s->TextB = text.substr(0, placeholder);
    s->TextA = text.substr(placeholder + 1);
  }
  // Bytes 0 to 8 stand for the numbers of the levels. The numbers of the levels above in front of
  // the level's own (other programs write "1.1." so) are shown by showing the levels above, each
  // with its own texts: what stands before the last of them goes, and the text after it only as
  // far as that level does not end with it already.
  auto isPlace = [](char c) { return c >= 0 && c <= 8; };
  if (placeholder != AnsiString::npos) {
    size_t lastAbove = AnsiString::npos;
    for (size_t i = 0; i < s->TextB.size(); ++i)
      if (isPlace(s->TextB[i]) && s->TextB[i] < own)
        lastAbove = i;
    if (lastAbove != AnsiString::npos) {
      s->UsePrev = true;
      const int aboveLevel = s->TextB[lastAbove] + 1;
      s->TextB.erase(0, lastAbove + 1);
      const TWPRTFNumberingStyle* above = group > 0 ? OutlineStyle(aboveLevel, false, group) : nullptr;
      if (above && !above->TextA.empty() && s->TextB.compare(0, above->TextA.size(), above->TextA) == 0)
        s->TextB.erase(0, above->TextA.size());
    }
  }
  // Any other place byte shows nothing.
  for (AnsiString* t : {&s->TextB, &s->TextA})
    t->erase(std::remove_if(t->begin(), t->end(), isPlace), t->end());
  // A level of the "no number" format, or one whose text has no place for its number (a heading
  // outline's plain levels), shows its text alone.
  if (FNum.NoNumber || (textRead && placeholder == AnsiString::npos && s->Style != wp_bullet))
    s->Style = wp_none;
}

}  // namespace ampwise
