#include "richtext/model/WPRtfTxt.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>
#include <utility>

#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/PrinterBackend.h"

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Numbering styles

// Letters count in bijective base 26 (26 "z", 27 "aa", 702 "zz", 703 "aaa"); roman numerals are the
// standard ones with one "m" per thousand. Both give "" for 0 and below.
AnsiString WPMakeNumberText(int number, TWPNumberStyle style)
{
  switch (style) {
  case wp_lg_a:
  case wp_a: {
    if (number <= 0)
      return AnsiString();
    AnsiString text;
    for (int64_t n = number; n > 0; n = (n - 1) / 26)
      text.insert(text.begin(), static_cast<char>('a' + (n - 1) % 26));
    return style == wp_lg_a ? UpperCase(text) : text;
  }
  case wp_lg_i:
  case wp_i: {
    if (number <= 0)
      return AnsiString();
    static const struct {
      int Value;
      const char* Text;
    } digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                  {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    AnsiString text;
    int n = number;
    for (const auto& d : digits)
      for (; n >= d.Value; n -= d.Value)
        text += d.Text;
    return style == wp_lg_i ? UpperCase(text) : text;
  }
  case wp_1:
    return IntToStr(number);
  default:
    return AnsiString();
  }
}

TClass TWPRTFNumberingStyle::StaticClass()
{
  return DefineClass<TWPRTFNumberingStyle, TCollectionItem>("TWPRTFNumberingStyle");
}

AnsiString TWPRTFNumberingStyle::GetNumberString(int number) const
{
  return TextB + WPMakeNumberText(number, Style) + TextA;
}

TWPRTFNumberingStyleCollection::TWPRTFNumberingStyleCollection(TWPRTFText* text)
    : TCollection(TWPRTFNumberingStyle::StaticClass()), FText(text)
{
}

TWPRTFNumberingStyle* TWPRTFNumberingStyleCollection::AddStyle()
{
  int highest = 0;
  for (int i = 0; i < Count(); ++i)
    highest = std::max(highest, GetItem(i)->Number);
  auto* style = static_cast<TWPRTFNumberingStyle*>(Add());
  style->Number = std::max(highest + 1, 20);
  return style;
}

TWPRTFNumberingStyle* TWPRTFNumberingStyleCollection::FindNumberStyle(int number, int level) const
{
  TWPRTFNumberingStyle* found = nullptr;
  for (int i = 0; i < Count() && !found; ++i) {
    TWPRTFNumberingStyle* s = GetItem(i);
    if (number < 0 ? s->Group == 1 && (level <= 0 || s->LevelInGroup == level) : s->Number == number)
      found = s;
  }
  if (found && found->Group != 0 && level > 0 && level != found->LevelInGroup) {
    for (int i = 0; i < Count(); ++i) {
      TWPRTFNumberingStyle* s = GetItem(i);
      if (s->Group == found->Group && s->LevelInGroup == level)
        return s;
    }
  }
  return found;
}

TWPRTFNumberingStyle* TWPRTFNumberingStyleCollection::FindParNumberStyle(const TParagraph* par) const
{
  return FindNumberStyle(par->NumberStyle, par->NumberLevel);
}

int TWPRTFNumberingStyleCollection::InitGroupArray(int group)
{
  GroupArray.fill(nullptr);
  int found = 0;
  for (int i = 0; i < Count(); ++i) {
    TWPRTFNumberingStyle* s = GetItem(i);
    if (s->Group == group && s->LevelInGroup >= 1 && s->LevelInGroup <= 9 &&
        !GroupArray[static_cast<size_t>(s->LevelInGroup - 1)]) {
      GroupArray[static_cast<size_t>(s->LevelInGroup - 1)] = s;
      ++found;
    }
  }
  return found;
}

TWPNumberStyleIndex::TWPNumberStyleIndex(const TWPRTFNumberingStyleCollection& styles)
{
  for (int i = 0; i < styles.Count(); ++i) {
    TWPRTFNumberingStyle* s = styles.GetItem(i);
    FByNumber.emplace(s->Number, s);
    FByGroupLevel.emplace(std::make_pair(s->Group, s->LevelInGroup), s);
    FGroupLevels.emplace(std::make_pair(s->Group, s->Number), s->LevelInGroup);
    if (s->Group == 1 && !FFirstOfGroup1)
      FFirstOfGroup1 = s;
    if (s->Group > 0 && s->LevelInGroup >= 1 && s->LevelInGroup <= 9) {
      auto& slot = FGroups[s->Group][static_cast<size_t>(s->LevelInGroup - 1)];
      if (!slot)
        slot = s;
    }
  }
}

TWPRTFNumberingStyle* TWPNumberStyleIndex::GroupLevel(int group, int level) const
{
  const auto it = FByGroupLevel.find({group, level});
  return it == FByGroupLevel.end() ? nullptr : it->second;
}

TWPRTFNumberingStyle* TWPNumberStyleIndex::Find(int number, int level) const
{
  TWPRTFNumberingStyle* found = nullptr;
  if (number < 0) {
    found = level <= 0 ? FFirstOfGroup1 : GroupLevel(1, level);
  } else if (const auto it = FByNumber.find(number); it != FByNumber.end()) {
    found = it->second;
  }
  if (found && found->Group != 0 && level > 0 && level != found->LevelInGroup)
    if (TWPRTFNumberingStyle* s = GroupLevel(found->Group, level))
      return s;
  return found;
}

TWPRTFNumberingStyle* TWPNumberStyleIndex::FindPar(const TParagraph* par) const
{
  return Find(par->NumberStyle, par->NumberLevel);
}

const TParagraph* TWPNumberStyleIndex::NumberedBefore(const TParagraph* par, int level) const
{
  auto at = FParPlaces.find(par);
  if (at == FParPlaces.end()) {
    // The first question about this chain: its paragraphs get their places and, for each place,
    // the place of the numbered paragraph nearest before it at each level and above.
    const TParagraph* first = par;
    while (first->Prev)
      first = first->Prev;
    const int32_t chain = static_cast<int32_t>(FChains.size());
    std::vector<std::pair<const TParagraph*, std::array<int32_t, 9>>>& places = FChains.emplace_back();
    std::array<int32_t, 9> nearest;
    nearest.fill(-1);
    for (const TParagraph* p = first; p; p = p->Next) {
      FParPlaces[p] = {chain, static_cast<int32_t>(places.size())};
      places.emplace_back(p, nearest);
      int own = p->NumberStyle != 0 ? p->NumberLevel : 0;
      if (own == 0 && p->NumberStyle != 0)
        if (const TWPRTFNumberingStyle* s = Find(p->NumberStyle, 0); s && s->Group != 0)
          own = s->LevelInGroup;
      if (own >= 1 && own <= 9)
        for (int l = own; l <= 9; ++l)
          nearest[static_cast<size_t>(l - 1)] = static_cast<int32_t>(places.size() - 1);
    }
    at = FParPlaces.find(par);
  }
  if (level < 1)
    return nullptr;
  const auto& places = FChains[static_cast<size_t>(at->second.first)];
  const int32_t before =
      places[static_cast<size_t>(at->second.second)].second[static_cast<size_t>(std::min(level, 9) - 1)];
  return before < 0 ? nullptr : places[static_cast<size_t>(before)].first;
}

void TWPRTFNumberingStyleCollection::ClearStyles()
{
  WithUpdate(*this, [&] {
    for (int i = Count() - 1; i >= 0; --i)
      if (!(GetItem(i)->Locked & 1))
        Delete(i);
  });
}

void TWPRTFNumberingStyleCollection::InitOutlineStyles(bool keepLocked)
{
  ClearStyles();
  if (keepLocked && Count() > 0)
    return;
  const int indent = FText ? std::abs(FText->NumberIndent) : 360;
  for (int number = 1; number <= 6; ++number) {
    if (FindNumberStyle(number, 0))
      continue;
    auto* s = static_cast<TWPRTFNumberingStyle*>(Add());
    s->Number = number;
    s->Style = static_cast<TWPNumberStyle>(number);
    s->Indent = indent;
    if (number == 1) {
      s->TextB = AnsiString(1, BulletChar);
      s->Font = BulletFont;
    } else {
      s->TextA = number <= 3 ? ")" : ".";
    }
  }
  for (const char* bullet : {"p", "n", "v"}) {
    TWPRTFNumberingStyle* s = AddStyle();
    s->Style = wp_bullet;
    s->Indent = indent;
    s->TextB = bullet;
    s->Font = "WingDings";
  }
  if (InitGroupArray(1) == 0) {
    struct Level {
      TWPNumberStyle Style;
      const char* TextB;
      const char* TextA;
    };
    static const Level levels[9] = {{wp_lg_i, "", "."}, {wp_lg_a, "", "."}, {wp_1, "", "."},
                                    {wp_a, "", ")"},    {wp_i, "(", ")"},   {wp_a, "(", ")"},
                                    {wp_1, "(", ")"},   {wp_1, "(", ")"},   {wp_1, "(", ")"}};
    for (int level = 1; level <= 9; ++level) {
      TWPRTFNumberingStyle* s = AddStyle();
      s->Group = 1;
      s->LevelInGroup = level;
      s->Style = levels[level - 1].Style;
      s->TextB = levels[level - 1].TextB;
      s->TextA = levels[level - 1].TextA;
      s->Indent = indent;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Special texts

namespace {

int NextSpecialTextID = 1;

}  // namespace

TClass TWPSpecialTextProperty::StaticClass()
{
  return DefineClass<TWPSpecialTextProperty, TCollectionItem>("TWPSpecialTextProperty");
}

TWPSpecialTextProperty::TWPSpecialTextProperty() : FTextID(NextSpecialTextID++) {}

TWPSpecialTextProperty::~TWPSpecialTextProperty()
{
  TWPRTFText* text = Text();
  if (text && FWorking)
    SetWorkOnText(false);
  if (text && text->FSwappedIn == this)
    text->SwapBackSilently();
  Clear();
}

TWPRTFText* TWPSpecialTextProperty::Text() const
{
  auto* collection = dynamic_cast<TWPHeaderFooterCollection*>(Collection());
  return collection ? collection->Text() : nullptr;
}

void TWPSpecialTextProperty::Clear()
{
  // While the document edits this text, the chain is the document's: the document goes back to its
  // body first (as deleting the text does), so that it is never left on freed paragraphs.
  if (TWPRTFText* text = Text()) {
    if (FWorking)
      SetWorkOnText(false);
    if (text->FSwappedIn == this && text->WorkOnOptions() != wpBody)
      text->SetWorkOnOptions(wpBody);
  }
  if (!FFirstPar)
    return;
  TParagraph* chain = FFirstPar;
  FFirstPar = nullptr;
  if (TWPRTFText* text = Text())
    text->DestroyPar(chain);
}

bool TWPSpecialTextProperty::Empty() const
{
  return !FFirstPar || (!FFirstPar->Next && FFirstPar->FirstLine && !FFirstPar->FirstLine->Next &&
                        FFirstPar->FirstLine->Length == 0);
}

void TWPSpecialTextProperty::SetFirstPar(TParagraph* par)
{
  if (par == FFirstPar)
    return;
  Clear();
  FFirstPar = par;
}

void TWPSpecialTextProperty::SetWorkOnText(bool on)
{
  TWPRTFText* text = Text();
  if (!text || on == FWorking)
    return;
  if (on) {
    if (text->WorkingOnSpecialText || text->FSwappedIn)
      throw EWPEngineModeError("Editor is already locked!");
    FSaved = {text->BlockStartPar, text->BlockEndPar, text->BlockStartLine, text->BlockEndLine,
              text->BlockStartPos, text->BlockEndPos, text->BlockOrder,     text->SelectedCellCount,
              text->CPPar,         text->CPLine,      text->CPPosition,     text->FFirstPar};
    if (!FFirstPar) {
      TParagraph* par = nullptr;
      text->NewParagraph(par, 40);
      FFirstPar = par;
    }
    text->FFirstPar = FFirstPar;
    text->FSwappedIn = this;
    text->ClearSelection();
    text->BlockOrder = true;
    text->CPPar = FFirstPar;
    text->CPLine = FFirstPar->FirstLine;
    text->CPPosition = 0;
    text->WorkingOnSpecialText = true;
    FWorking = true;
  } else {
    if (text->WorkingOnSpecialText) {
      FFirstPar = text->FFirstPar;
      text->FFirstPar = FSaved.FirstPar;
      text->BlockStartPar = FSaved.BlockStartPar;
      text->BlockEndPar = FSaved.BlockEndPar;
      text->BlockStartLine = FSaved.BlockStartLine;
      text->BlockEndLine = FSaved.BlockEndLine;
      text->BlockStartPos = FSaved.BlockStartPos;
      text->BlockEndPos = FSaved.BlockEndPos;
      text->BlockOrder = FSaved.BlockOrder;
      text->SelectedCellCount = FSaved.SelectedCellCount;
      text->CPPar = FSaved.CPPar;
      text->CPLine = FSaved.CPLine;
      text->CPPosition = FSaved.CPPosition;
      text->WorkingOnSpecialText = false;
      text->FSwappedIn = nullptr;
    }
    FWorking = false;
  }
}

TWPHeaderFooterCollection::TWPHeaderFooterCollection(TWPRTFText* text)
    : TCollection(TWPSpecialTextProperty::StaticClass()), FText(text)
{
}

TWPSpecialTextProperty* TWPHeaderFooterCollection::Find(TWPPagePropertyKind kind, TWPPagePropertyRange range,
                                                        std::string_view name) const
{
  for (int i = 0; i < Count(); ++i) {
    TWPSpecialTextProperty* item = GetItem(i);
    if (item->Kind == kind && item->Range == range && (range != wpraNamed || SameText(item->Name, name)))
      return item;
  }
  return nullptr;
}

TWPSpecialTextProperty* TWPHeaderFooterCollection::Append(TWPPagePropertyKind kind, TWPPagePropertyRange range,
                                                          std::string_view name)
{
  auto* item = static_cast<TWPSpecialTextProperty*>(Add());
  item->Kind = kind;
  item->Range = range;
  item->Name = AnsiString(name);
  return item;
}

TWPSpecialTextProperty* TWPHeaderFooterCollection::Get(TWPPagePropertyKind kind, TWPPagePropertyRange range,
                                                       std::string_view name)
{
  if (TWPSpecialTextProperty* item = Find(kind, range, name))
    return item;
  return Append(kind, range, name);
}

void TWPHeaderFooterCollection::DeleteText(TWPPagePropertyKind kind, TWPPagePropertyRange range)
{
  for (int i = 0; i < Count(); ++i) {
    TWPSpecialTextProperty* item = GetItem(i);
    if (item->Kind != kind || item->Range != range)
      continue;
    if (FText && (item->Working() || FText->WorkOnTextID() == item->ID()))
      FText->SetWorkOnOptions(wpBody);
    delete item;
    return;
  }
}

TWPWatermarkProperty::TWPWatermarkProperty(TWPRTFText* text) : FText(text) {}

TWPWatermarkProperty::~TWPWatermarkProperty()
{
  if (FText) {
    auto& list = FText->FWatermarks;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

TClass TWPRTFExtraDataItem::StaticClass()
{
  return DefineClass<TWPRTFExtraDataItem, TCollectionItem>("TWPRTFExtraDataItem");
}

// ---------------------------------------------------------------------------------------------
// The document: construction

namespace {

TWPTextOwner& NeutralOwner()
{
  static TWPTextOwner neutral;
  return neutral;
}

}  // namespace

TWPRTFText::TWPRTFText(TComponent* owner) : ScreenPixelsPerInch(EngineScreenPixelsPerInch), FOwner(owner)
{
  FNumberStyles = std::make_unique<TWPRTFNumberingStyleCollection>(this);
  FHeaderFooter = std::make_unique<TWPHeaderFooterCollection>(this);
  FHeader = std::make_unique<TTextHeader>();
  FBitmap = std::make_unique<TBitmap>();
  const TOneWrtStyle kinds[7] = {afsIsInsertpoint, afsHidden,    afsAutomatic, afsHyperLink,
                                 afsProtected,     afsBookmark, afsIsObject};
  for (size_t i = 0; i < 7; ++i)
    SpecialAttrs[i] = std::make_unique<TCharacterAttr>(kinds[i]);
  InsertPointAttr().SetTextColor(0x0000FF);
  HiddenTextAttr().SetHidden(true);
  HyperlinkTextAttr().SetUnderlineColor(0xFF0000);
  HyperlinkTextAttr().SetUnderline(tsTRUE);
  BookmarkTextAttr().SetUnderlineColor(0x008000);
  BookmarkTextAttr().SetUnderline(tsTRUE);
  // The bookmark's underline is a screen aid: it does not print.
  BookmarkTextAttr().SetAlsoUseForPrintout(false);
  FNoPrinterInstalled = PrinterBackend().Printers().empty();
  FHeader->UsedUnit = UnitIn;
  FHeader->RichMemoryFormat = true;
  FHeader->OnTabOverflow = [this] { DoCheckTabs(); };
  ActAttr.Size = static_cast<uint8_t>(DefaultFontSize);
  FPlainMemory = false;
  DefaultLineHeight = 16;
  SetFontCache(WPInitFontCacheSize);
  Inserting = true;
  TParagraph* par = nullptr;
  NewParagraph(par, 40);
  SetFirstPar(par);
  CPPar = par;
  CPLine = par->FirstLine;
  FNumberStyles->InitOutlineStyles(false);
}

AnsiString WPDirectoryOf(const AnsiString& fileName)
{
  const size_t slash = fileName.find_last_of('/');
  return slash == AnsiString::npos ? AnsiString() : fileName.substr(0, slash + 1);
}

TWPRTFText::~TWPRTFText()
{
  UndoSuspended = true;  // no notification of an owner that may be going away
  UndoClear();
  // Objects leave while the document they refer to is still whole.
  ObjReferenceList.CurrentGroup = 0;
  ObjReferenceList.Clear();
  SwapBackSilently();
  if (WorkingOnSpecialText && FSwappedIn)
    FSwappedIn->SetWorkOnText(false);
  FHeaderFooter->Clear();
  FreeWatermarks();
  DestroyPar(FFirstPar);
  FFirstPar = nullptr;
}

TWPTextOwner& TWPRTFText::OwnerControl() const
{
  if (auto* owner = dynamic_cast<TWPTextOwner*>(FOwner))
    return *owner;
  return NeutralOwner();
}

TWPUndoStack* TWPRTFText::UndoStack()
{
  if (WPUndoStack) {
    FOwnUndoStack.reset();
    return WPUndoStack;
  }
  if (!FOwnUndoStack) {
    FOwnUndoStack = std::make_unique<TWPUndoStack>(nullptr);
    FOwnUndoStack->OnChange = [this](TObject* sender) { OwnerControl().UndoChanged(sender); };
    TWPUndoManagerLink* link = FOwnUndoStack->AddUndoLink(UndoSource());
    link->TakeSnapshot = [this](TWPUndoStack* stack, TObject* source, TWPUndoObject*& record) {
      DoTakeSnapShot(stack, source, record);
    };
    link->BeforeApply = [this](TObject* sender, TObject* source) { BeforeUndoApply(sender, source); };
    link->AfterApply = [this](TObject* sender, TObject* source) { AfterUndoApply(sender, source); };
  }
  return FOwnUndoStack.get();
}

void TWPRTFText::UndoClear()
{
  if (WPUndoStack)
    WPUndoStack->ClearSource(UndoSource());
  else if (FOwnUndoStack && !FOwnUndoStack->Locked(nullptr))
    FOwnUndoStack->Clear();
  UndoChange();
}

void TWPRTFText::SetFirstPar(TParagraph* par)
{
  ++ParChainStamp;
  FFirstPar = par;
  if (FSwappedIn)
    FSwappedIn->ReplaceFirstPar(par);
}

void TWPRTFText::ClearSelection()
{
  BlockStartPar = BlockEndPar = nullptr;
  BlockStartLine = BlockEndLine = nullptr;
  BlockStartPos = BlockEndPos = 0;
  SelectedCellCount = 0;
}

void TWPRTFText::ForgetParagraph(const TParagraph* par)
{
  if (BlockStartPar == par || BlockEndPar == par)
    ClearSelection();
  if (JustCreatedPar == par)
    JustCreatedPar = nullptr;
  if (CPPar == par) {
    CPPar = nullptr;
    CPLine = nullptr;
    CPPosition = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Allocation

namespace {

// A rich line's attribute slots and characters may share one block: `Capacity` slots, then the
// characters right behind them. Such a line owns the block through Attrs alone. (Two separate
// blocks never meet that way: a live block cannot start inside or right at the end of another.)
bool JointBuffers(const TLine* line)
{
  return line->Attrs && line->Chars == reinterpret_cast<const char*>(line->Attrs + line->Capacity);
}

// Slots of a joint block of capacity n: n attributes, then room for n characters.
size_t JointSlots(int n)
{
  return static_cast<size_t>(n) + (static_cast<size_t>(n) + sizeof(TAttr) - 1) / sizeof(TAttr);
}

// Attribute slots from the heap or from a text's large blocks.
void FreeAttrs(TAttr* attrs)
{
  if (!TWPLineBlocks::Release(attrs))
    delete[] attrs;
}

// A rich line's attribute slots and characters in one zero-filled block: `n` slots, then `n`
// bytes. One allocation (and one free) a line instead of two; from `blocks` when given and able.
bool NewJointBuffers(TLine* line, int n, TWPLineBlocks* blocks = nullptr)
{
  const size_t slots = JointSlots(n);
  void* piece = blocks ? blocks->Allocate(slots * sizeof(TAttr)) : nullptr;
  TAttr* block = piece ? new (piece) TAttr[slots] : new (std::nothrow) TAttr[slots]();
  if (!block)
    return false;
  line->Attrs = block;
  line->Chars = reinterpret_cast<char*>(block + n);
  line->Capacity = static_cast<uint16_t>(n);
  return true;
}

// Gives a line whose characters share the attribute block a character buffer of its own (of
// its capacity), so that the attribute block can go alone. False when that cannot be allocated.
bool SeparateChars(TLine* line)
{
  if (!JointBuffers(line))
    return true;
  char* chars = new (std::nothrow) char[line->Capacity > 0 ? line->Capacity : 1]();
  if (!chars)
    return false;
  std::memcpy(chars, line->Chars, line->Capacity);
  line->Chars = chars;
  return true;
}

void FreeLineBuffers(TLine* line)
{
  if (!JointBuffers(line))
    delete[] line->Chars;
  FreeAttrs(line->Attrs);
  line->Chars = nullptr;
  line->Attrs = nullptr;
}

}  // namespace

TParagraph* TWPRTFText::MakeNewPar()
{
  TWPLineBlocks* blocks = LineBlocks();
  void* piece = blocks ? blocks->Allocate(sizeof(TParagraph)) : nullptr;
  auto* par = piece ? new (piece) TParagraph() : new TParagraph();
  par->SerialID = ++FSerial;
  ++ParChainStamp;
  return par;
}

TLine* TWPRTFText::MakeNewLine()
{
  TWPLineBlocks* blocks = LineBlocks();
  void* piece = blocks ? blocks->Allocate(sizeof(TLine)) : nullptr;
  return piece ? new (piece) TLine() : new TLine();
}

bool TWPRTFText::MakeNewChars(TLine* line, int n)
{
  char* chars = n > 0 ? new (std::nothrow) char[static_cast<size_t>(n)]() : nullptr;
  if (!chars)
    return false;
  // Characters kept inside the attribute block stay there, unused, until that block goes.
  if (!JointBuffers(line))
    delete[] line->Chars;
  line->Chars = chars;
  line->Capacity = static_cast<uint16_t>(n);
  return true;
}

bool TWPRTFText::MakeNewAttrs(TLine* line, int n)
{
  if (!SeparateChars(line))
    return false;
  TAttr* attrs = n > 0 ? new (std::nothrow) TAttr[static_cast<size_t>(n)]() : nullptr;
  FreeAttrs(line->Attrs);
  line->Attrs = attrs;
  line->Capacity = attrs ? static_cast<uint16_t>(n) : 0;
  return attrs != nullptr;
}

void TWPRTFText::NewLine(TLine*& line, int n)
{
  if (n > WPMaxLineChars)
    throw EWPEngineError("A line holds at most " + std::to_string(WPMaxLineChars) + " characters");
  const int capacity = n < 8 ? 8 : n + 4;
  TLine* created = MakeNewLine();
  if (!FPlainMemory)
    FLineBytesMade += JointSlots(capacity) * sizeof(TAttr);
  if (FPlainMemory ? !MakeNewChars(created, capacity) : !NewJointBuffers(created, capacity, LineBlocks())) {
    DestroyLineData(created);
    delete created;
    throw EOutOfMemory("Out of memory");
  }
  if (!FPlainMemory)
    created->Attrs[0] = ActAttr;
  created->Height = static_cast<uint16_t>(DefaultLineHeight);
  created->Prev = line;
  if (line) {
    created->Next = line->Next;
    if (line->Next)
      line->Next->Prev = created;
    line->Next = created;
  }
  line = created;
}

bool TWPRTFText::ReAllocLine(TLine* line, int n)
{
  if (!line)
    return false;
  if (n < 2)
    n = 2;
  n = (n + 1) & ~1;
  // The capacity is 16 bits and the text needs its terminating zero.
  if (n > WPMaxLineCapacity - 1)
    return false;
  // The last buffer of the open large block grows or shrinks where it is.
  const size_t oldBytes = JointSlots(line->Capacity) * sizeof(TAttr);
  const size_t newBytes = JointSlots(n) * sizeof(TAttr);
  // A line filled after it was made (a builder's empty line given its text) counts what it grew
  // by: the text turns to large blocks after so many bytes of buffers, not so many lines.
  if (!FPlainMemory && !FLineBlocksEnded && newBytes > oldBytes)
    FLineBytesMade += newBytes - oldBytes;
  if (!FPlainMemory && JointBuffers(line) && n != line->Capacity &&
      FLineBlocks.CanResize(line->Attrs, oldBytes, newBytes)) {
    const int old = line->Capacity;
    const int keep = std::min(old, n);
    char* chars = reinterpret_cast<char*>(line->Attrs + n);
    // Growing makes the room before the characters move up; shrinking after they moved down.
    if (n > old)
      FLineBlocks.Resize(line->Attrs, oldBytes, newBytes);
    std::memmove(chars, line->Chars, static_cast<size_t>(keep));
    if (n < old)
      FLineBlocks.Resize(line->Attrs, oldBytes, newBytes);
    if (n > old) {
      // The new slots lay where the characters were; the new characters' room lay behind the old
      // block and reads zero.
      std::memset(static_cast<void*>(line->Attrs + old), 0, static_cast<size_t>(n - old) * sizeof(TAttr));
      std::memset(chars + keep, 0, static_cast<size_t>(n - keep));
    }
    line->Chars = chars;
    line->Capacity = static_cast<uint16_t>(n);
    if (line->Length >= n)
      line->Length = static_cast<uint16_t>(n - 1);
    line->Chars[line->Length] = 0;
    return true;
  }
  TLine grown;
  TWPLineBlocks* blocks = FBulkEdits > 0 && FLineBytesMade >= LineBlocksFrom ? &FLineBlocks : nullptr;
  if (FPlainMemory ? !MakeNewChars(&grown, n) : !NewJointBuffers(&grown, n, blocks))
    return false;
  const size_t keep = std::min<size_t>(line->Capacity, static_cast<size_t>(n));
  if (line->Chars)
    std::memcpy(grown.Chars, line->Chars, keep);
  if (grown.Attrs && line->Attrs)
    std::copy(line->Attrs, line->Attrs + keep, grown.Attrs);
  FreeLineBuffers(line);
  line->Chars = grown.Chars;
  line->Attrs = grown.Attrs;
  line->Capacity = static_cast<uint16_t>(n);
  if (line->Length >= n)
    line->Length = static_cast<uint16_t>(n - 1);
  line->Chars[line->Length] = 0;
  return true;
}

void TWPRTFText::DestroyLineData(TLine* line)
{
  if (!line)
    return;
  FreeLineBuffers(line);
  line->Length = 0;
  line->Capacity = 0;
}

int TWPRTFText::NewParagraph(TParagraph*& par, int size)
{
  TParagraph* created = MakeNewPar();
  TParagraph* p = par;
  if (p) {
    created->Next = p->Next;
    if (p->Next)
      p->Next->Prev = created;
    p->Next = created;
    created->IndentFirst = p->IndentFirst;
    created->IndentLeft = p->IndentLeft;
    created->IndentRight = p->IndentRight;
    created->SpaceBefore = p->SpaceBefore;
    created->SpaceAfter = p->SpaceAfter;
    created->SpaceBetween = p->SpaceBetween;
    created->OutlineLevel = p->OutlineLevel;
    created->ParID = p->ParID;
    created->Index = p->Index;
    created->Align = p->Align;
    created->Color = p->Color;
    created->Shading = p->Shading;
    if (!p->Prop.Contains(paprIsTable))
      created->TabBits = p->TabBits;
    created->Prop = p->Prop - TParProp{paprIsRightPar, paprIsLeftPar, paprIsTable, paprIsOutline, paprNoWordWrap};
    created->NumberStyle = p->NumberStyle;
    created->NumberLevel = p->NumberLevel;
    if (p->NumberStyle != 0)
      created->NumberValue = static_cast<uint16_t>(p->NumberValue + 1);
    if (TLine* last = Get_LastLine(p); last && last->Attrs)
      created->EndAttr = last->Length > 0 ? last->Attrs[last->Length - 1] : p->EndAttr;
    created->StyleNr = p->StyleNr;
    if (p->Prop.Contains(paprIsMergeCommandStart) || p->Prop.Contains(paprIsMergeCommandEnd)) {
      created->Prop -= TParProp{paprIsMergeCommandStart, paprIsMergeCommandEnd};
      created->Color = 0;
    }
    if (p->Border.Lines.Contains(BlEnabled) && !DontInheritBorders) {
      created->Border = p->Border;
      if (p->Border.Lines.Contains(BlFinish))
        p->Border.Lines -= BlFinish;
    }
  } else {
    created->Index = -1;
  }
  DontInheritBorders = false;
  created->Prev = p;
  try {
    NewLine(created->FirstLine, size);
  } catch (...) {
    if (p)
      p->Next = created->Next;
    if (created->Next)
      created->Next->Prev = p;
    delete created;
    throw;
  }
  par = created;
  int index = p ? p->Index + 1 : 0;
  if (RenumberLater && created->Next && !IndexesPending()) {
    created->Index = index;
    IndexesPendingFrom = created->Next;
    IndexesPendingStamp = ParChainStamp;
    return index;
  }
  int last = index;
  for (TParagraph* q = created; q; q = q->Next) {
    last = index;
    q->Index = index++;
  }
  return last;
}

void TWPRTFText::RenumberIndexes()
{
  ++ParChainStamp;
  int index = 0;
  for (TParagraph* p = FFirstPar; p; p = p->Next)
    p->Index = index++;
  MarkIndexesCurrent();
}

void TWPRTFText::RenumberIndexesFrom(TParagraph* from, bool wereCurrent)
{
  if (!wereCurrent) {
    RenumberIndexes();
    return;
  }
  ++ParChainStamp;
  if (RenumberLater && from && !IndexesPending()) {
    MarkIndexesCurrent();
    IndexesPendingFrom = from;
    IndexesPendingStamp = ParChainStamp;
    return;
  }
  int index = from && from->Prev ? from->Prev->Index + 1 : 0;
  for (TParagraph* p = from; p; p = p->Next)
    p->Index = index++;
  MarkIndexesCurrent();
}

void TWPRTFText::RenumberPendingIndexes()
{
  if (IndexesPending())
    RenumberIndexesFrom(IndexesPendingFrom, true);
  IndexesPendingFrom = nullptr;
}

void TWPRTFText::MarkIndexesCurrent()
{
  UndoIndexStamp = ParChainStamp;
  // Undo's hints may name paragraphs that are gone.
  UndoFoundPar = nullptr;
  UndoCursorPar = nullptr;
}

void TWPRTFText::DelLine(TParagraph* par, TLine* line)
{
  if (!par || !line)
    return;
  auto dropLine = [this](TLine* l) {
    if (CPLine == l) {
      CPLine = nullptr;
      CPPosition = 0;
    }
    if (BlockStartLine == l || BlockEndLine == l)
      ClearSelection();
    DestroyLineData(l);
    delete l;
  };
  if (line->Prev) {
    line->Prev->Next = line->Next;
    if (line->Next)
      line->Next->Prev = line->Prev;
    if (CPLine == line) {
      CPLine = line->Prev;
      CPPosition = CPLine->Length;
    }
    dropLine(line);
    return;
  }
  // The first line of its paragraph.
  if (par->Prev) {
    TParagraph* prev = par->Prev;
    TLine* rest = line->Next;
    if (rest) {
      TLine* tail = Get_LastLine(prev);
      tail->Next = rest;
      rest->Prev = tail;
    }
    par->FirstLine = nullptr;
    if (CPPar == par) {
      CPPar = prev;
      CPLine = rest ? rest : Get_LastLine(prev);
      CPPosition = rest ? 0 : CPLine->Length;
    }
    dropLine(line);
    prev->Next = par->Next;
    if (par->Next)
      par->Next->Prev = prev;
    ForgetParagraph(par);
    TParagraph* doomed = par;
    FreeParagraphData(doomed);
    return;
  }
  if (line->Next) {
    par->FirstLine = line->Next;
    line->Next->Prev = nullptr;
    if (CPLine == line) {
      CPLine = par->FirstLine;
      CPPosition = 0;
    }
    dropLine(line);
    return;
  }
  if (par->Next) {
    TParagraph* next = par->Next;
    next->Prev = nullptr;
    SetFirstPar(next);
    ForgetParagraph(par);
    if (!CPPar) {
      CPPar = next;
      CPLine = next->FirstLine;
    }
    TParagraph* doomed = par;
    FreeParagraph(doomed);
    return;
  }
  line->Length = 0;
  if (line->Chars)
    line->Chars[0] = 0;
  if (CPLine == line)
    CPPosition = 0;
}

void TWPRTFText::FreeParagraphExtraData(TParagraph* par)
{
  if (!par)
    return;
  TParObject* object = par->Objects;
  par->Objects = nullptr;
  while (object) {
    TParObject* next = object->Next;
    delete object;
    object = next;
  }
  delete par->Cell;
  par->Cell = nullptr;
}

void TWPRTFText::FreeParagraphData(TParagraph*& par)
{
  ++ParChainStamp;
  FreeParagraphExtraData(par);
  delete par;
  par = nullptr;
}

void TWPRTFText::FreeParagraph(TParagraph*& par)
{
  if (!par)
    return;
  TLine* line = par->FirstLine;
  while (line) {
    TLine* next = line->Next;
    DestroyLineData(line);
    delete line;
    line = next;
  }
  par->FirstLine = nullptr;
  TParagraph* next = par->Next;
  if (par->Prev)
    par->Prev->Next = next;
  else if (par == FFirstPar)
    SetFirstPar(next);
  if (next)
    next->Prev = par->Prev;
  FreeParagraphData(par);
  par = next;
}

void TWPRTFText::DestroyPar(TParagraph* par)
{
  while (par) {
    TParagraph* next = par->Next;
    // A long chain is far from the cache: the next record loads while this one is freed.
    __builtin_prefetch(next);
    TLine* line = par->FirstLine;
    while (line) {
      TLine* nextLine = line->Next;
      __builtin_prefetch(nextLine);
      DestroyLineData(line);
      delete line;
      line = nextLine;
    }
    FreeParagraphData(par);
    par = next;
  }
}

void TWPRTFText::CopyParData(TParagraph* dest, const TParagraph* source, TLine* lines, TWPRTFText* document)
{
  if (!dest || !source || dest == source)
    return;
  dest->IndentFirst = source->IndentFirst;
  dest->IndentLeft = source->IndentLeft;
  dest->IndentRight = source->IndentRight;
  dest->SpaceBefore = source->SpaceBefore;
  dest->SpaceAfter = source->SpaceAfter;
  dest->SpaceBetween = source->SpaceBetween;
  dest->ParID = source->ParID;
  dest->Align = source->Align;
  dest->Color = source->Color;
  dest->Shading = source->Shading;
  dest->TabBits = source->TabBits;
  dest->Border = source->Border;
  dest->NumberStyle = source->NumberStyle;
  dest->NumberLevel = source->NumberLevel;
  dest->StyleNr = source->StyleNr;
  dest->EndAttr = source->EndAttr;
  if (source->NumberStyle != 0)
    dest->NumberValue = static_cast<uint16_t>(source->NumberValue + 1);
  // Lines: the given single line, or all of the source's.
  TLine* from = lines ? lines : source->FirstLine;
  TLine* old = dest->FirstLine;
  while (old) {
    TLine* next = old->Next;
    if (CPLine == old)
      CPLine = nullptr;
    DestroyLineData(old);
    delete old;
    old = next;
  }
  dest->FirstLine = nullptr;
  TLine* tail = nullptr;
  for (TLine* l = from; l; l = lines ? nullptr : l->Next) {
    TLine* copy = MakeNewLine();
    const int capacity = std::max<int>(l->Capacity, 8);
    if (!MakeNewChars(copy, capacity) || (!FPlainMemory && !MakeNewAttrs(copy, capacity))) {
      DestroyLineData(copy);
      delete copy;
      throw EOutOfMemory("Out of memory");
    }
    if (l->Chars)
      std::memcpy(copy->Chars, l->Chars, l->Capacity);
    if (copy->Attrs && l->Attrs)
      std::copy(l->Attrs, l->Attrs + l->Capacity, copy->Attrs);
    copy->Length = l->Length;
    copy->Height = l->Height;
    copy->Base = l->Base;
    copy->Prev = tail;
    if (tail)
      tail->Next = copy;
    else
      dest->FirstLine = copy;
    tail = copy;
  }
  if (CPPar == dest && !CPLine) {
    CPLine = dest->FirstLine;
    CPPosition = 0;
  }
  dest->Prop += paprMustReformat;
}

TWPCell* TWPRTFText::GetParObjectTable(TParagraph* par)
{
  if (!par->Cell)
    par->Cell = new TWPCell();
  return par->Cell;
}

TParagraph* TWPRTFText::FindCellName(std::string_view name) const
{
  for (TParagraph* p = FFirstPar; p; p = p->Next)
    if (p->Cell && SameText(p->Cell->Name, name))
      return p;
  return nullptr;
}

TParBandObject* TWPRTFText::GetParObjectBand(TParagraph* par) const
{
  if (!par || !(par->Prop.Contains(paprIsMergeCommandStart) || par->Prop.Contains(paprIsMergeCommandEnd)))
    return nullptr;
  for (TParObject* o = par->Objects; o; o = o->Next)
    if (auto* band = dynamic_cast<TParBandObject*>(o))
      return band;
  return nullptr;
}

void TWPRTFText::InsertParObject(TParagraph* par, TParObject* object)
{
  object->Next = par->Objects;
  par->Objects = object;
}

TParagraph* TWPRTFText::XMLParent(TParagraph* par, bool flag) const
{
  if (!par)
    return nullptr;
  TParagraph* parent = par->Prev;
  while (parent && parent->OutlineLevel >= par->OutlineLevel)
    parent = parent->Prev;
  if (!parent)
    return nullptr;
  if (flag) {
    for (TParagraph* p = par->Next; p; p = p->Next)
      if (p->OutlineLevel == parent->OutlineLevel)
        return p;
    return nullptr;
  }
  return parent;
}

bool TWPRTFText::DeleteParagraph()
{
  TParagraph* par = CPPar;
  if (!par)
    return false;
  if (par->Prop.Contains(paprIsTable)) {
    const bool hadNext = par->Next != nullptr;
    RemoveCellParagraph(par);
    if (CPPar && CPPar->FirstLine) {
      CPLine = CPPar->FirstLine;
      CPPosition = 0;
    }
    return hadNext;
  }
  // Recorded before the chain changes: a snapshot of the whole text must still hold the paragraph.
  UndoBufferSaveTo(par, wpuInsertPar, wputDeleteText);
  bool result;
  if (par == FFirstPar) {
    if (par->Next) {
      SetFirstPar(par->Next);
      result = true;
    } else {
      TParagraph* replacement = nullptr;
      NewParagraph(replacement, 100);
      replacement->Prop += paprMustReformat;
      SetFirstPar(replacement);
      result = false;
    }
    CPPar = FFirstPar;
  } else if (par->Next) {
    CPPar = par->Next;
    result = true;
  } else {
    CPPar = par->Prev;
    result = false;
  }
  CPLine = CPPar->FirstLine;
  CPPosition = 0;
  if (par->Prev)
    par->Prev->Next = par->Next;
  if (par->Next)
    par->Next->Prev = par->Prev;
  if (BlockStartPar == par || BlockEndPar == par)
    ClearSelection();
  if (JustCreatedPar == par)
    JustCreatedPar = nullptr;
  par->Prev = par->Next = nullptr;
  TParagraph* doomed = par;
  DestroyPar(doomed);
  RenumberIndexes();
  return result;
}

void TWPRTFText::RemoveCellParagraph(TParagraph* par)
{
  // Unlinking the cell alone would leave its row short of a cell and lose its text: DeleteCell
  // merges it with a neighbour, which keeps both texts, the row's width and its edge marks; a
  // one-cell row becomes a normal paragraph. One undo level holds the change.
  StartUndolevel();
  try {
    if (!par->Prop.Contains(paprIsLeftPar) && !par->Prop.Contains(paprIsRightPar))
      UndoBufferSaveTo(par, wpuSetParProps, wputChangeTable);
    DeleteCell(par);
  } catch (...) {
    EndUndolevel();
    throw;
  }
  EndUndolevel();
}

bool TWPRTFText::DeleteLine()
{
  if (!CPPar || !CPLine)
    return false;
  int parLength = 0;
  for (TLine* l = CPPar->FirstLine; l; l = l->Next)
    parLength += l->Length;
  if (CPLine->Length >= parLength) {
    DeleteParagraph();
    return false;
  }
  if (BlockStartLine == CPLine || BlockEndLine == CPLine)
    ClearSelection();
  CPLine->Length = 0;
  CPLine->Chars[0] = 0;
  CPPosition = 0;
  CPPar->Prop += paprMustReformat;
  return true;
}

bool TWPRTFText::MoveParagraph(TParagraph* target, bool after)
{
  TParagraph* par = CPPar;
  if (!par || !FFirstPar || !FFirstPar->Next || !target || target == par || par->Prop.Contains(paprIsTable))
    return false;
  // Unlink.
  if (par->Prev)
    par->Prev->Next = par->Next;
  else
    SetFirstPar(par->Next);
  if (par->Next)
    par->Next->Prev = par->Prev;
  // Link beside the target.
  if (after) {
    par->Prev = target;
    par->Next = target->Next;
    if (target->Next)
      target->Next->Prev = par;
    target->Next = par;
  } else {
    par->Next = target;
    par->Prev = target->Prev;
    if (target->Prev)
      target->Prev->Next = par;
    else
      SetFirstPar(par);
    target->Prev = par;
  }
  CPLine = par->FirstLine;
  CPPosition = 0;
  RenumberIndexes();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Cursor, positions and counts

int TWPRTFText::GetCPPosition() const
{
  int position = 0;
  for (TParagraph* p = FFirstPar; p; p = p->Next) {
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      if (p == CPPar && l == CPLine)
        return position + CPPosition;
      position += l->Length;
    }
    ++position;
  }
  return position;
}

void TWPRTFText::SetCPPosition(int position)
{
  if (position < 0)
    position = 0;
  TParagraph* lastPar = nullptr;
  for (TParagraph* p = FFirstPar; p; p = p->Next) {
    lastPar = p;
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      if (position < l->Length || (position == l->Length && !l->Next)) {
        CPPar = p;
        CPLine = l;
        CPPosition = position;
        return;
      }
      position -= l->Length;
    }
    if (position == 0 && !p->Next) {
      CPPar = p;
      CPLine = Get_LastLine(p);
      CPPosition = CPLine->Length;
      return;
    }
    --position;  // the paragraph end
  }
  if (lastPar) {
    CPPar = lastPar;
    CPLine = Get_LastLine(lastPar);
    CPPosition = CPLine ? CPLine->Length : 0;
  }
}

bool TWPRTFText::Eof() const
{
  return CPPar && !CPPar->Next && CPLine && !CPLine->Next && CPPosition >= CPLine->Length;
}

bool TWPRTFText::Bof() const
{
  return CPPar == FFirstPar && CPPar && CPLine == CPPar->FirstLine && CPPosition == 0;
}

bool TWPRTFText::Empty() const
{
  return !FFirstPar || (!FFirstPar->Next && FFirstPar->FirstLine && !FFirstPar->FirstLine->Next &&
                        FFirstPar->FirstLine->Length == 0);
}

void TWPRTFText::UnReadChar()
{
  if (!CPPar || !CPLine)
    return;
  if (CPPosition > 0) {
    --CPPosition;
    return;
  }
  // Empty lines hold no character to step back onto.
  for (TLine* l = CPLine->Prev; l; l = l->Prev) {
    if (l->Length > 0) {
      CPLine = l;
      CPPosition = l->Length - 1;
      return;
    }
  }
  if (CPPar->Prev) {
    CPPar = CPPar->Prev;
    CPLine = Get_LastLine(CPPar);
    CPPosition = CPLine->Length;
  }
}

void TWPRTFText::InsertTextAtCP(std::string_view text, const TAttr& attr)
{
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos)
    text = text.substr(0, zero);
  if (text.empty() || !CPPar || !CPLine)
    return;
  // The rest of the cursor line moves into a line of its own behind the inserted text.
  if (CPPosition < CPLine->Length) {
    const int restLength = CPLine->Length - CPPosition;
    TLine* rest = CPLine;
    NewLine(rest, restLength);
    std::memcpy(rest->Chars, CPLine->Chars + CPPosition, static_cast<size_t>(restLength));
    if (rest->Attrs && CPLine->Attrs)
      std::copy(CPLine->Attrs + CPPosition, CPLine->Attrs + CPLine->Length, rest->Attrs);
    rest->Length = static_cast<uint16_t>(restLength);
    rest->Chars[restLength] = 0;
    CPLine->Length = static_cast<uint16_t>(CPPosition);
    CPLine->Chars[CPPosition] = 0;
  }
  // A line takes at most WPMaxLineChars characters; a longer text continues in further lines.
  while (!text.empty()) {
    const size_t n = std::min<size_t>(text.size(), WPMaxLineChars);
    TLine* line = CPLine;
    NewLine(line, static_cast<int>(n));
    std::memcpy(line->Chars, text.data(), n);
    line->Chars[n] = 0;
    if (line->Attrs)
      std::fill(line->Attrs, line->Attrs + n, attr);
    line->Length = static_cast<uint16_t>(n);
    CPLine = line;
    CPPosition = static_cast<int>(n);
    text.remove_prefix(n);
  }
  CPPar->Prop += paprMustReformat;
}

int TWPRTFText::Count_Par(const TParagraph* from, const TParagraph* to) const
{
  int count = 0;
  for (const TParagraph* p = from; p; p = p->Next) {
    ++count;
    if (p == to)
      break;
  }
  return count;
}

TLine* TWPRTFText::Get_LastLine(const TParagraph* par) const
{
  if (!par)
    return nullptr;
  TLine* line = par->FirstLine;
  while (line && line->Next)
    line = line->Next;
  return line;
}

int TWPRTFText::GetParCount() const
{
  if (Empty())
    return 0;
  return Count_Par(FFirstPar, nullptr);
}

int TWPRTFText::GetLineCount() const
{
  if (Empty())
    return 0;
  int count = 0;
  for (TParagraph* p = FFirstPar; p; p = p->Next)
    for (TLine* l = p->FirstLine; l; l = l->Next)
      ++count;
  return count;
}

int TWPRTFText::GetWordCount() const
{
  if (Empty())
    return 0;
  int count = 0;
  for (TParagraph* p = FFirstPar; p; p = p->Next) {
    bool afterDelimiter = true;  // a paragraph start counts as one
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      for (int i = 0; i < l->Length; ++i) {
        const unsigned char c = static_cast<unsigned char>(l->Chars[i]);
        if (c > 64 && afterDelimiter)
          ++count;
        afterDelimiter = c <= 64;
      }
    }
  }
  return count;
}

int TWPRTFText::GetPageCount() const
{
  if (Empty())
    return 0;
  int count = 1;
  for (TParagraph* p = FFirstPar; p; p = p->Next) {
    if (p->Prop.Contains(paprNewPage))
      ++count;
    for (TLine* l = p->FirstLine; l; l = l->Next)
      if (l->State.Contains(listAutoNewPage))
        ++count;
  }
  return count;
}

bool TWPRTFText::IsLastPage(int page)
{
  if (!FLastPageKnown) {
    FLastPage = GetPageCount() - 1;
    FLastPageKnown = true;
  }
  return page == FLastPage;
}

int TWPRTFText::TwipToScreen(int x) const
{
  if (Rm1440)
    return MulDiv(x, ScreenPixelsPerInch, TwipsPer1440);
  if (Zoom == 100 || ZoomOff)
    return x;
  return MulDiv(x, Zoom, 100);
}

int TWPRTFText::ScreenToTwip(int x) const
{
  if (Rm1440)
    return MulDiv(x, TwipsPer1440, ScreenPixelsPerInch);
  if (Zoom == 100 || ZoomOff)
    return x;
  return MulDiv(x, 100, Zoom);
}

void TWPRTFText::SetColorTable(int index, TColor color)
{
  if (index < 0 || index > 254)
    return;
  const int32_t rgb = ColorToRGB(color);
  TWPPaletteEntry& e = FHeader->Palette[static_cast<size_t>(index)];
  e.Red = GetRValue(rgb);
  e.Green = GetGValue(rgb);
  e.Blue = GetBValue(rgb);
}

TColor TWPRTFText::GetColorTable(int index) const
{
  if (index < 0 || index > 254)
    return 0;
  const TWPPaletteEntry& e = FHeader->Palette[static_cast<size_t>(index)];
  return RGB(e.Red, e.Green, e.Blue);
}

int TWPRTFText::AddColor(TColor color)
{
  if (color == clNone)
    return 0;
  int index = 0;
  FHeader->FindMatchingColor(color, Use256Colors, false, index);
  return index;
}

// ---------------------------------------------------------------------------------------------
// Special texts and watermarks

TWPSpecialTextProperty* TWPRTFText::AddSpecialText()
{
  return static_cast<TWPSpecialTextProperty*>(FHeaderFooter->Add());
}

TWPSpecialTextProperty* TWPRTFText::CreateSpecialText(TWPPagePropertyRange range, TWPPagePropertyKind kind,
                                                      int section)
{
  if (TWPSpecialTextProperty* item = FindSpecialTextRange(range, kind, section))
    return item;
  TWPSpecialTextProperty* item = FHeaderFooter->Append(kind, range, "");
  item->Section = section;
  return item;
}

TWPSpecialTextProperty* TWPRTFText::GetSpecialText(int n) const
{
  return n >= 0 && n < FHeaderFooter->Count() ? FHeaderFooter->GetItem(n) : nullptr;
}

void TWPRTFText::DeleteSpecialText(int n)
{
  TWPSpecialTextProperty* item = GetSpecialText(n);
  if (!item)
    return;
  if (FWorkOnTextID == item->ID() || item == FSwappedIn)
    SetWorkOnOptions(wpBody);
  delete item;
}

void TWPRTFText::FreeSpecialTexts()
{
  if (FSwappedIn)
    SetWorkOnOptions(wpBody);
  FHeaderFooter->Clear();
}

TWPSpecialTextProperty* TWPRTFText::FindSpecialTextRange(TWPPagePropertyRange range, TWPPagePropertyKind kind,
                                                         int section) const
{
  for (int i = 0; i < FHeaderFooter->Count(); ++i) {
    TWPSpecialTextProperty* item = FHeaderFooter->GetItem(i);
    if (item->Range == range && item->Kind == kind && item->Section == section)
      return item;
  }
  return nullptr;
}

TWPSpecialTextProperty* TWPRTFText::FindTallestSpecialTextRange(
    TWPPagePropertyRange range, TWPPagePropertyKind kind,
    const std::function<int(TWPSpecialTextProperty*)>& height) const
{
  TWPSpecialTextProperty* tallest = nullptr;
  int most = 0;
  for (int i = 0; i < FHeaderFooter->Count(); ++i) {
    TWPSpecialTextProperty* item = FHeaderFooter->GetItem(i);
    if (item->Range != range || item->Kind != kind)
      continue;
    const int h = height(item);
    if (!tallest || h > most) {
      tallest = item;
      most = h;
    }
  }
  return tallest;
}

namespace {

// Whether a special text of that kind and range applies to pages of its section.
bool IsPageRange(TWPPagePropertyRange range)
{
  return range != wpraNamed && range != wpraIgnored;
}

}  // namespace

TWPSpecialTextProperty* TWPRTFText::FindSpecialText(int page, TWPPagePropertyKind kind, bool lastPage) const
{
  // The section whose texts serve the page, and whether the page is the first page of it.
  int section = 0;
  bool firstPage = page == 0;
  // Without texts of a later section every page takes the first section's (no walk).
  bool laterTexts = false;
  for (int i = 0; i < FHeaderFooter->Count() && !laterTexts; ++i)
    laterTexts = FHeaderFooter->GetItem(i)->Section != 0;
  if (laterTexts) {
    // The page's section is that of its first line; the sections up to it in text order.
    std::vector<int32_t> order{0};
    int sectionFirstPage = 0;
    for (const TParagraph* p = BodyFirstPar(); p; p = p->Next) {
      if (p->SectionID != 0) {
        if (p->FirstLine && p->FirstLine->Page > page)
          break;
        order.push_back(p->SectionID);
        sectionFirstPage = p->FirstLine ? p->FirstLine->Page : 0;
      }
      const TLine* last = Get_LastLine(p);
      if (last && last->Page >= page)
        break;
    }
    // A section without a text of this kind shows the one of the section before it.
    auto hasKind = [&](int32_t id) {
      for (int i = 0; i < FHeaderFooter->Count(); ++i) {
        const TWPSpecialTextProperty* item = FHeaderFooter->GetItem(i);
        if (item->Kind == kind && item->Section == id && IsPageRange(item->Range))
          return true;
      }
      return false;
    };
    size_t k = order.size() - 1;
    while (k > 0 && !hasKind(order[k]))
      --k;
    section = order[k];
    firstPage = page == sectionFirstPage;
    if (k != order.size() - 1 && firstPage) {
      // A section with a first-page text of its own has a first page of its own: a kind it has no
      // text of shows there only the first-page text of the section it takes its texts from.
      for (int i = 0; i < FHeaderFooter->Count(); ++i) {
        const TWPSpecialTextProperty* item = FHeaderFooter->GetItem(i);
        if (item->Section == order.back() && item->Range == wpraOnFirstPage)
          return FindSpecialTextRange(wpraOnFirstPage, kind, section);
      }
      firstPage = false;
    }
  }

  // The only page of a one-page text is its first and its last page: a first-page text, else a
  // last-page one, else the steps below (which end with the texts of all pages). Answering only
  // with the first-page text would leave such a page without its header and last-page footer.
  if (FindSpecialTextRange(wpraOnLastPage, wpIsFooter, section) && LastPageIndex() <= 0 && page == 0) {
    if (TWPSpecialTextProperty* first = FindSpecialTextRange(wpraOnFirstPage, kind, section))
      return first;
    if (TWPSpecialTextProperty* last = FindSpecialTextRange(wpraOnLastPage, kind, section))
      return last;
  }
  TWPSpecialTextProperty* item;
  if (firstPage)
    item = FindSpecialTextRange(wpraOnFirstPage, kind, section);
  else if (lastPage)
    item = FindSpecialTextRange(wpraOnLastPage, kind, section);
  else
    item = FindSpecialTextRange(wpraNotOnFirstAndLastPages, kind, section);
  // Pages count from 0, so an even page number is an odd page.
  const TWPPagePropertyRange oddEven = page % 2 == 0 ? wpraOnOddPages : wpraOnEvenPages;
  if (!item)
    item = FindSpecialTextRange(oddEven, kind, section);
  if (item)
    return item;
  for (int i = 0; i < FHeaderFooter->Count(); ++i) {
    TWPSpecialTextProperty* candidate = FHeaderFooter->GetItem(i);
    if (candidate->Kind == kind && candidate->Section == section &&
        (candidate->Range == wpraOnAllPages || candidate->Range == oddEven ||
         (candidate->Range == wpraOnFirstPage && firstPage)))
      return candidate;
  }
  return nullptr;
}

bool TWPRTFText::HasSections() const
{
  for (const TParagraph* p = BodyFirstPar(); p; p = p->Next)
    if (p->SectionID != 0)
      return true;
  return false;
}

int32_t TWPRTFText::NewSectionID()
{
  // Special texts may outlive the paragraph of their section (deleted, then brought back by
  // undo), so ids are never given twice by one text.
  for (int i = 0; i < FHeaderFooter->Count(); ++i)
    FSectionCounter = std::max(FSectionCounter, FHeaderFooter->GetItem(i)->Section);
  return ++FSectionCounter;
}

int32_t TWPRTFText::SectionOfPar(const TParagraph* par) const
{
  int32_t section = 0;
  for (const TParagraph* p = BodyFirstPar(); p; p = p->Next) {
    if (p->SectionID != 0)
      section = p->SectionID;
    if (p == par)
      return section;
  }
  return 0;
}

TParagraph* TWPRTFText::BodyFirstPar() const
{
  if (FWorkOnOptions != wpBody && FSavedBodyFirst)
    return FSavedBodyFirst;
  if (WorkingOnSpecialText)
    for (int i = 0; i < FHeaderFooter->Count(); ++i)
      if (const TWPSpecialTextProperty* item = FHeaderFooter->GetItem(i); item->Working())
        return item->FSaved.FirstPar;
  return FFirstPar;
}

bool TWPRTFText::HasHeaderOrFooter() const
{
  for (int i = 0; i < FHeaderFooter->Count(); ++i) {
    TWPSpecialTextProperty* item = FHeaderFooter->GetItem(i);
    if (!item->Empty() && item->Range != wpraIgnored)
      return true;
  }
  return false;
}

TWPWatermarkProperty* TWPRTFText::AddWatermark()
{
  auto* watermark = new TWPWatermarkProperty(this);
  FWatermarks.push_back(watermark);
  return watermark;
}

TWPWatermarkProperty* TWPRTFText::CreateWatermark(TWPPagePropertyRange range)
{
  if (TWPWatermarkProperty* watermark = FindWatermarkRange(range))
    return watermark;
  TWPWatermarkProperty* watermark = AddWatermark();
  watermark->SetRange(range);
  return watermark;
}

TWPWatermarkProperty* TWPRTFText::FindWatermarkRange(TWPPagePropertyRange range) const
{
  for (TWPWatermarkProperty* w : FWatermarks)
    if (w->Range() == range)
      return w;
  return nullptr;
}

TWPWatermarkProperty* TWPRTFText::FindWatermark(int page) const
{
  const TWPPagePropertyRange oddEven = page % 2 == 0 ? wpraOnOddPages : wpraOnEvenPages;
  TWPWatermarkProperty* w = page == 0 ? FindWatermarkRange(wpraOnFirstPage) : nullptr;
  if (!w)
    w = FindWatermarkRange(oddEven);
  if (w)
    return w;
  for (TWPWatermarkProperty* candidate : FWatermarks)
    if (candidate->Range() == wpraOnAllPages || candidate->Range() == oddEven ||
        (candidate->Range() == wpraOnFirstPage && page == 0))
      return candidate;
  return nullptr;
}

TWPWatermarkProperty* TWPRTFText::GetWatermark(int n) const
{
  return n >= 0 && n < WatermarkCount() ? FWatermarks[static_cast<size_t>(n)] : nullptr;
}

void TWPRTFText::DeleteWatermark(int n)
{
  delete GetWatermark(n);  // the destructor leaves the list
}

void TWPRTFText::FreeWatermarks()
{
  while (!FWatermarks.empty())
    delete FWatermarks.back();
}

TWPSpecialTextProperty* TWPRTFText::ItemForWorkOn(TWPWorkOnOptions options, TWPPagePropertyRange range)
{
  const TWPPagePropertyKind kind = options == wpFooter ? wpIsFooter : wpIsHeader;
  if (FWorkOnTarget && FWorkOnTarget->Kind == kind)
    return FWorkOnTarget;
  return CreateSpecialText(range, kind);
}

void TWPRTFText::SetWorkOnOptions(TWPWorkOnOptions value)
{
  if (value == FWorkOnOptions)
    return;
  // A special text swapped in through its own SetWorkOnText holds the chain: it goes back first, so
  // that what is saved below as the body is the body and no two texts end up sharing one chain.
  if (WorkingOnSpecialText && FSwappedIn)
    FSwappedIn->SetWorkOnText(false);
  ObjReferenceList.ClearPainted();
  // Leaving the current text.
  if (FWorkOnOptions != wpBody) {
    if (FSwappedIn)
      FSwappedIn->ReplaceFirstPar(FFirstPar);
    FSwappedIn = nullptr;
  } else {
    FSavedBodyFirst = FFirstPar;
    FSavedBodyPar = CPPar;
    FSavedBodyLine = CPLine;
    FSavedBodyPos = CPPosition;
  }
  FWorkOnOptions = value;
  if (value != wpBody) {
    ClearSelection();
    TWPSpecialTextProperty* item = ItemForWorkOn(value, WorkOnRange);
    FWorkOnTarget = nullptr;
    if (!item->FirstPar()) {
      TParagraph* par = nullptr;
      NewParagraph(par, 40);
      item->ReplaceFirstPar(par);
    }
    FSwappedIn = item;
    FFirstPar = item->FirstPar();
    FWorkOnTextRange = item->Range;
    FWorkOnTextID = item->ID();
    CPPar = FFirstPar;
    CPLine = FFirstPar->FirstLine;
    CPPosition = 0;
    for (TParagraph* p = FFirstPar; p; p = p->Next)
      p->Prop += paprMustReformat;
    ReformatText(true);
  } else {
    ClearSelection();
    FFirstPar = FSavedBodyFirst;
    CPPar = FSavedBodyPar;
    CPLine = FSavedBodyLine;
    CPPosition = FSavedBodyPos;
    FSavedBodyFirst = FSavedBodyPar = nullptr;
    FSavedBodyLine = nullptr;
    FWorkOnTextID = 0;
  }
  OwnerControl().WorkOnTextChanged(this);
  CheckSelectionEvent();
}

void TWPRTFText::SwapBackSilently()
{
  if (FWorkOnOptions == wpBody || WorkingOnSpecialText)
    return;
  if (FSwappedIn)
    FSwappedIn->ReplaceFirstPar(FFirstPar);
  FSwappedIn = nullptr;
  FFirstPar = FSavedBodyFirst;
  CPPar = FSavedBodyPar;
  CPLine = FSavedBodyLine;
  CPPosition = FSavedBodyPos;
  ClearSelection();
  FWorkOnOptions = wpBody;
  FWorkOnTextID = 0;
}

bool TWPRTFText::SelectWorkOnTextID(int id)
{
  const bool wasCurrent = id == FWorkOnTextID;
  if (!wasCurrent) {
    if (id == 0) {
      SetWorkOnOptions(wpBody);
    } else {
      for (int i = 0; i < FHeaderFooter->Count(); ++i) {
        TWPSpecialTextProperty* item = FHeaderFooter->GetItem(i);
        if (item->ID() != id)
          continue;
        SetWorkOnOptions(wpBody);
        WorkOnRange = item->Range;
        FWorkOnTarget = item;
        SetWorkOnOptions(item->Kind == wpIsFooter ? wpFooter : wpHeader);
        break;
      }
    }
  }
  CheckSelectionEvent();
  return wasCurrent;
}

// ---------------------------------------------------------------------------------------------
// Numbering

namespace {

// A number text with the numbers of the levels above it before it, found in the paragraphs before
// `par` (at `level`): `levels` holds the first style of each level of the group, `levelOf` gives
// the level of a style number of the group (-1 for one outside it), `before(p, level)` a numbered
// paragraph before p, the nearest one whose level may be 1 to `level`. A paragraph with a level
// style and no level of its own is at the style's level.
template <class LevelOf, class Before>
AnsiString WithLevelsAbove(const TParagraph* par, int level, AnsiString text,
                           const std::array<TWPRTFNumberingStyle*, 9>& levels, LevelOf levelOf, Before before)
{
  int wanted = level - 1;
  const TParagraph* p = par;
  while (wanted > 0) {
    if (!levels[static_cast<size_t>(wanted - 1)]) {
      --wanted;
      continue;
    }
    p = before(p, wanted);
    if (!p)
      break;
    const int own = levelOf(p->NumberStyle);
    const int b = p->NumberLevel > 0 || own < 0 ? p->NumberLevel : own;
    if (b < 1 || b > wanted)
      continue;
    TWPRTFNumberingStyle* outer = levels[static_cast<size_t>(b - 1)];
    if (outer && own >= 0) {
      text = outer->GetNumberString(p->NumberValue) + text;
      wanted = b - 1;
    } else {
      wanted = b;
    }
  }
  return text;
}

}  // namespace

AnsiString TWPRTFText::GetNumberText(const TParagraph* par, TWPRTFNumberingStyle*& style) const
{
  style = nullptr;
  if (!par || par->NumberStyle == 0)
    return AnsiString();
  style = FNumberStyles->FindParNumberStyle(par);
  if (!style)
    return IntToStr(par->NumberValue) + ".";
  AnsiString text = style->GetNumberString(par->NumberValue);
  // A paragraph with a list's level style and no level of its own is at the style's level, as it
  // is numbered and written.
  const int level = par->NumberLevel > 0 || style->Group == 0 ? par->NumberLevel : style->LevelInGroup;
  if (style->Group == 0 || !style->UsePrev || level < 2 || level > 9)
    return text;
  const int group = style->Group;
  std::array<TWPRTFNumberingStyle*, 9> levels{};
  std::unordered_map<int, int> groupLevels;  // the group's styles by number: their levels
  for (int i = 0; i < FNumberStyles->Count(); ++i) {
    TWPRTFNumberingStyle* s = FNumberStyles->GetItem(i);
    if (s->Group != group)
      continue;
    groupLevels.emplace(s->Number, s->LevelInGroup);
    if (s->LevelInGroup >= 1 && s->LevelInGroup <= 9 && !levels[static_cast<size_t>(s->LevelInGroup - 1)])
      levels[static_cast<size_t>(s->LevelInGroup - 1)] = s;
  }
  return WithLevelsAbove(
      par, level, std::move(text), levels,
      [&groupLevels](int number) {
        const auto it = groupLevels.find(number);
        return it == groupLevels.end() ? -1 : it->second;
      },
      [](const TParagraph* p, int) -> const TParagraph* {
        for (p = p->Prev; p; p = p->Prev)
          if (p->NumberStyle != 0)
            return p;
        return nullptr;
      });
}

AnsiString TWPRTFText::GetNumberText(const TParagraph* par, TWPRTFNumberingStyle*& style,
                                     const TWPNumberStyleIndex& index) const
{
  style = nullptr;
  if (!par || par->NumberStyle == 0)
    return AnsiString();
  style = index.FindPar(par);
  if (!style)
    return IntToStr(par->NumberValue) + ".";
  AnsiString text = style->GetNumberString(par->NumberValue);
  const int level = par->NumberLevel > 0 || style->Group == 0 ? par->NumberLevel : style->LevelInGroup;
  if (style->Group == 0 || !style->UsePrev || level < 2 || level > 9)
    return text;
  const int group = style->Group;
  std::array<TWPRTFNumberingStyle*, 9> levels{};
  if (const auto it = index.Groups().find(group); it != index.Groups().end())
    levels = it->second;
  return WithLevelsAbove(
      par, level, std::move(text), levels, [&index, group](int number) { return index.LevelInGroup(number, group); },
      [&index](const TParagraph* p, int level) { return index.NumberedBefore(p, level); });
}

void TWPRTFText::RenumberUnnumberedText()
{
  if (OnRenumber) {
    OnRenumber();
    return;
  }
  for (int i = 0; i < FNumberStyles->Count(); ++i)
    FNumberStyles->GetItem(i)->Counter = 0;
}

void TWPRTFText::RenumberText()
{
  if (OnRenumber) {
    OnRenumber();
    return;
  }
  std::map<int, std::array<TWPRTFNumberingStyle*, 9>> groups;
  // The styles by number and by group and level, as FindParNumberStyle finds them, so that a long
  // text with many styles is not searched through for every paragraph.
  std::unordered_map<int, TWPRTFNumberingStyle*> byNumber;
  std::map<std::pair<int, int>, TWPRTFNumberingStyle*> byGroupLevel;
  TWPRTFNumberingStyle* firstOfGroup1 = nullptr;
  for (int i = 0; i < FNumberStyles->Count(); ++i) {
    TWPRTFNumberingStyle* s = FNumberStyles->GetItem(i);
    s->Counter = 0;
    byNumber.emplace(s->Number, s);
    byGroupLevel.emplace(std::make_pair(s->Group, s->LevelInGroup), s);
    if (s->Group == 1 && !firstOfGroup1)
      firstOfGroup1 = s;
    if (s->Group != 0 && s->LevelInGroup >= 1 && s->LevelInGroup <= 9) {
      auto& slot = groups[s->Group][static_cast<size_t>(s->LevelInGroup - 1)];
      if (!slot)
        slot = s;
    }
  }
  auto groupLevel = [&byGroupLevel](int group, int level) -> TWPRTFNumberingStyle* {
    const auto it = byGroupLevel.find({group, level});
    return it == byGroupLevel.end() ? nullptr : it->second;
  };
  auto findStyle = [&](const TParagraph* p) -> TWPRTFNumberingStyle* {
    const int level = p->NumberLevel;
    TWPRTFNumberingStyle* found = nullptr;
    if (p->NumberStyle < 0) {
      found = level <= 0 ? firstOfGroup1 : groupLevel(1, level);
    } else if (const auto it = byNumber.find(p->NumberStyle); it != byNumber.end()) {
      found = it->second;
    }
    if (found && found->Group != 0 && level > 0 && level != found->LevelInGroup)
      if (TWPRTFNumberingStyle* s = groupLevel(found->Group, level))
        return s;
    return found;
  };
  // Ungrouped styles whose counter may not be 0: a reset needs to visit only these.
  std::vector<TWPRTFNumberingStyle*> counting;
  auto resetUngrouped = [&counting](TWPRTFNumberingStyle* except) {
    bool keep = false;
    for (TWPRTFNumberingStyle* s : counting) {
      if (s != except)
        s->Counter = 0;
      else
        keep = true;
    }
    counting.clear();
    if (keep)
      counting.push_back(except);
  };
  // The styles whose counter a chain moved from 0, to be set back before the next chain.
  std::vector<TWPRTFNumberingStyle*> moved;
  auto renumberChain = [&](TParagraph* first) {
    bool running = false;
    int ownNumber = 0;
    for (TParagraph* p = first; p; p = p->Next) {
      if (p->NumberStyle == 0) {
        if (running && !EngineOptions.Contains(wpAutoContinueAllNumbering))
          resetUngrouped(nullptr);
        running = false;
        continue;
      }
      TWPRTFNumberingStyle* style = findStyle(p);
      if (!style) {
        p->NumberValue = static_cast<uint16_t>(++ownNumber);
        continue;
      }
      if (style->Group != 0) {
        auto it = groups.find(style->Group);
        if (it != groups.end())
          for (int level = style->LevelInGroup + 1; level <= 9; ++level)
            if (TWPRTFNumberingStyle* deeper = it->second[static_cast<size_t>(level - 1)])
              deeper->Counter = 0;
        if (style->Counter == 0)
          moved.push_back(style);
        p->NumberValue = static_cast<uint16_t>(++style->Counter);
        continue;
      }
      const bool hasText = p->FirstLine && p->FirstLine->Length > 0;
      if (!hasText && p != JustCreatedPar)
        continue;
      if (style->Style != wp_none && style->Style != wp_bullet)
        resetUngrouped(style);
      if (style->Counter == 0)
        moved.push_back(style);
      if (p->NumberStart >= 1)
        style->Counter = p->NumberStart;
      else
        ++style->Counter;
      if (counting.empty() || counting.back() != style)
        counting.push_back(style);
      p->NumberValue = static_cast<uint16_t>(style->Counter);
      running = true;
    }
  };
  // The text being worked on first, then the others (the body while a header is edited, the
  // headers and footers), each counting on its own: a header shows the same numbers on its pages
  // as while it is edited, and writes them.
  for (TParagraph* chain : AllChains()) {
    for (TWPRTFNumberingStyle* s : moved)
      s->Counter = 0;
    moved.clear();
    counting.clear();
    renumberChain(chain);
  }
}

// ---------------------------------------------------------------------------------------------
// Memory formats, attributes, font cache

void TWPRTFText::SetMemoryFormat(TWPMemoryFormat format)
{
  if (format == fmRichText)
    Make_RichText();
  else
    Make_PlainText();
}

std::vector<TParagraph*> TWPRTFText::AllChains() const
{
  std::vector<TParagraph*> chains;
  auto add = [&chains](TParagraph* p) {
    if (p && std::find(chains.begin(), chains.end(), p) == chains.end())
      chains.push_back(p);
  };
  add(FFirstPar);
  if (FWorkOnOptions != wpBody)
    add(FSavedBodyFirst);
  if (WorkingOnSpecialText && FSwappedIn)
    add(FSwappedIn->FSaved.FirstPar);
  for (int i = 0; i < FHeaderFooter->Count(); ++i)
    add(FHeaderFooter->GetItem(i)->FirstPar());
  return chains;
}

void TWPRTFText::Make_RichText()
{
  if (!FPlainMemory || !FFirstPar || Busy) {
    FPlainMemory = false;
    FHeader->RichMemoryFormat = true;
    return;
  }
  if (ActAttr.Size == 0)
    ActAttr.Size = static_cast<uint8_t>(DefaultFontSize);
  const int32_t* widths = FontCacheRecord();
  // Every chain changes together: the body and the special texts share one memory format.
  const std::vector<TParagraph*> chains = AllChains();
  auto freeAll = [&chains] {
    for (TParagraph* chain : chains)
      for (TParagraph* p = chain; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
          FreeAttrs(l->Attrs);
          l->Attrs = nullptr;
        }
  };
  for (TParagraph* chain : chains) {
    for (TParagraph* p = chain; p; p = p->Next) {
      for (TLine* l = p->FirstLine; l; l = l->Next) {
        TAttr* attrs = new (std::nothrow) TAttr[l->Capacity]();
        if (!attrs) {
          freeAll();
          return;  // stays in plain format
        }
        for (int i = 0; i <= l->Length && i < l->Capacity; ++i) {
          attrs[i] = ActAttr;
          attrs[i].Width = static_cast<uint16_t>(widths[static_cast<unsigned char>(l->Chars[i])]);
        }
        FreeAttrs(l->Attrs);
        l->Attrs = attrs;
        l->Height = ActAttr.Height;
        l->Base = ActAttr.Base;
      }
      p->Prop += paprMustReformat;
    }
  }
  FPlainMemory = false;
  FHeader->RichMemoryFormat = true;
  ReformatText(true);
}

void TWPRTFText::Make_PlainText()
{
  if (FPlainMemory || Busy || !FFirstPar) {
    FPlainMemory = true;
    FHeader->RichMemoryFormat = false;
    return;
  }
  const int32_t* record = FontCacheRecord();
  for (TParagraph* chain : AllChains()) {
    for (TParagraph* p = chain; p; p = p->Next) {
      for (TLine* l = p->FirstLine; l; l = l->Next) {
        if (!SeparateChars(l))
          throw EOutOfMemory("Out of memory");
        FreeAttrs(l->Attrs);
        l->Attrs = nullptr;
        l->Height = static_cast<uint16_t>(record[257]);
        l->Base = static_cast<uint16_t>(record[260]);
      }
      p->Prop += paprMustReformat;
    }
  }
  FPlainMemory = true;
  FHeader->RichMemoryFormat = false;
  ReformatText(true);
}

bool TWPRTFText::IsPlainText() const
{
  const TAttr* first = nullptr;
  for (TParagraph* p = FFirstPar; p; p = p->Next) {
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      if (!l->Attrs)
        continue;
      for (int i = 0; i < l->Length; ++i) {
        const TAttr& a = l->Attrs[i];
        if (!first) {
          first = &a;
          continue;
        }
        if (a.Style != first->Style || a.Color != first->Color || a.Font != first->Font)
          return false;
        if (Use256Colors && a.Background != first->Background)
          return false;
        if (a.Size != 0 && first->Size != 0 && a.Size != first->Size)
          return false;
      }
    }
  }
  return true;
}

void TWPRTFText::SetFontCache(int n)
{
  n = std::max(n, 1);
  FFontCache.assign(static_cast<size_t>(n) * FontCacheRecordSize, 0);
  ClearFontCache();
}

void TWPRTFText::ClearFontCache()
{
  FFontCacheCurrent = 0;
  int32_t* record = FontCacheRecord();
  std::fill(record, record + FontCacheRecordSize, 0);
  for (int i = 0; i <= 256; ++i)
    record[i] = 16;
  record[257] = ScreenToTwip(16);
  record[260] = ScreenToTwip(14);
  FFontCacheCounter = 0;
}

bool TWPRTFText::UseAutoTab(const TParagraph* par, const TLine* line) const
{
  if (!par || line != par->FirstLine)
    return false;
  int decimals = 0;
  for (int i = 0; i < WPTabCount; ++i) {
    const TWPTabEntry& t = FHeader->Tab(i);
    if ((par->TabBits >> i & 1) && t.LayoutPos != 0 && t.Kind == tkDecimal)
      ++decimals;
  }
  return decimals == 1;
}

void TWPRTFText::DoCheckTabs()
{
  uint64_t defined = 0;
  for (int i = 0; i < WPTabCount; ++i)
    if (FHeader->Tab(i).LayoutPos != 0)
      defined |= uint64_t(1) << i;
  uint64_t used = 0;
  for (TParagraph* p = FFirstPar; p; p = p->Next) {
    used |= p->TabBits;
    if ((used & defined) == defined) {
      Error(wpeTooManyTabs);
      return;
    }
  }
  bool freed = false;
  for (int i = 0; i < WPTabCount; ++i) {
    if ((defined >> i & 1) && !(used >> i & 1)) {
      const TWPTabEntry& t = FHeader->Tab(i);
      int x = t.Pos;
      const bool exact = FHeader->ExactTab;
      FHeader->ExactTab = true;
      FHeader->RemoveTab(x, t.Kind);
      FHeader->ExactTab = exact;
      freed = true;
    }
  }
  if (!freed)
    Error(wpeTooManyTabs);
}

// ---------------------------------------------------------------------------------------------
// Selection

void TWPRTFText::CheckSelectionEvent()
{
  if (!OnChangeSelection)
    return;
  const TSelectionCopy now{BlockStartPar, BlockEndPar, BlockStartLine, BlockEndLine,
                           BlockStartPos, BlockEndPos, SelectedCellCount};
  if (!(now == FLastSelection)) {
    FLastSelection = now;
    SelectionChanged = true;
  }
}

void TWPRTFText::ClearAllSelectionFlags()
{
  for (TParagraph* p = FFirstPar; p; p = p->Next)
    p->Prop -= paprIsSelected;
  SelectedCellCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Clearing

void TWPRTFText::ClearBody(bool create)
{
  TParagraph* chain = FFirstPar;
  SetFirstPar(nullptr);
  DestroyPar(chain);
  if (create) {
    TParagraph* par = nullptr;
    NewParagraph(par, 100);
    par->Prop += paprMustReformat;
    SetFirstPar(par);
  }
  CPPar = FFirstPar;
  CPLine = FFirstPar ? FFirstPar->FirstLine : nullptr;
  CPPosition = 0;
  ClearSelection();
  JustCreatedPar = nullptr;
  SelectedTextObj = nullptr;
  SelectedObject = nullptr;
  SelectedExtraObject = nullptr;
}

void TWPRTFText::Clear()
{
  if (Busy)
    return;
  auto finish = [this] {
    if (!KeepHeader)
      FHeader->Clear();
    FHeader->RichMemoryFormat = !FPlainMemory;
    FHeader->RemoveAllTabs();
    if (FFirstPar) {  // a failure before left a chain behind
      TParagraph* chain = FFirstPar;
      SetFirstPar(nullptr);
      DestroyPar(chain);
    }
    // The open large block goes back with the last of its pieces, and the text no longer counts
    // as one that uses blocks (the free ones kept go back when no other text does); a long text
    // loaded next opens its own once it has made as many line bytes as a new text would.
    FLineBlocks.Finish();
    FLineBlocksEnded = false;
    FLineBytesMade = 0;
    TParagraph* par = nullptr;
    NewParagraph(par, 100);
    par->Prop += paprMustReformat;
    SetFirstPar(par);
    CPPar = par;
    CPLine = par->FirstLine;
    CPPosition = 0;
    ReformatText(true);
  };
  try {
    if (WorkingOnSpecialText && FSwappedIn)
      FSwappedIn->SetWorkOnText(false);
    SetWorkOnOptions(wpBody);
    TableList.Clear();
    FootnoteList.Clear();
    FNumberStyles->InitOutlineStyles(true);
    if (!KeepSpecialTexts) {
      FreeSpecialTexts();
      for (int i = 0; i < WPFontTableSize; ++i) {
        FHeader->ClearFontName(i);
        FHeader->SetFontCharset(i, -1);
      }
    }
    for (int i = RTFVariables.Count() - 1; i >= 0; --i) {
      TWPRTFExtraDataItem* item = RTFVariables.GetItem(i);
      if (!item->Options.Contains(wpxDoNotClear))
        item->Clear();
      if (!item->Options.Contains(wpxDoNotRemoveOnClear))
        delete item;
    }
    InsertpointList.Clear();
    ObjReferenceList.Clear();
    if (!KeepUndo)
      UndoClear();
    ClearBody(false);
    if (!KeepFontCache)
      ClearFontCache();
    DefaultAttr = TAttr();
    DefaultAttr.Font = ActAttr.Font;
    DefaultAttr.Size = static_cast<uint8_t>(DefaultFontSize);
    FSerial = 0;
    FLastPageKnown = false;
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// ---------------------------------------------------------------------------------------------
// Progress and status

bool TWPRTFText::GaugeActive() const
{
  return ShowProgress && static_cast<bool>(OnSetGaugeValue);
}

void TWPRTFText::ReportGauge(int value)
{
  if (FOwner && FOwner->Loading())
    return;
  OnSetGaugeValue(FOwner, value);
}

int TWPRTFText::WPGaugeIn(int steps)
{
  if (!GaugeActive())
    return 1;
  TGaugeRange range;
  if (FGauge.empty()) {
    range.Current = 0;
    range.End = 100;
  } else {
    const TGaugeRange& outer = FGauge.back();
    range.Current = outer.Current;
    range.End = outer.End;
    if (outer.Share < 100)
      range.End = outer.Share <= 0 ? range.Current : range.Current + outer.Share * (outer.End - range.Current) / 100;
  }
  range.Steps = steps;
  if (steps > 0) {
    range.UnitsPerStep = static_cast<double>(range.End - range.Current) / steps;
    range.Interval = range.UnitsPerStep > 0 ? std::max<int>(1, static_cast<int>(Round(1 / range.UnitsPerStep))) : 1;
  } else {
    range.UnitsPerStep = 0;
    range.Interval = -1;
  }
  FGauge.push_back(range);
  return range.Interval;
}

void TWPRTFText::WPGaugeInc(int step)
{
  if (!GaugeActive() || FGauge.empty())
    return;
  TGaugeRange& range = FGauge.back();
  if (step - range.LastStep >= range.Interval && range.Current < range.End) {
    const int before = range.Current;
    range.Current += static_cast<int>(Round((step - range.LastStep) * range.UnitsPerStep));
    if (range.Current != before)
      ReportGauge(range.Current);
    range.LastStep = step;
  }
}

void TWPRTFText::WPGaugeOut()
{
  if (!GaugeActive() || FGauge.empty())
    return;
  ReportGauge(FGauge.back().End);
  FGauge.pop_back();
  if (FGauge.empty())
    ReportGauge(0);
}

void TWPRTFText::WPGaugeReset()
{
  if (!GaugeActive())
    return;
  FGauge.clear();
  OnSetGaugeValue(FOwner, 0);
}

void TWPRTFText::WPGaugeRestrictSub(int percent)
{
  if (!GaugeActive() || FGauge.empty())
    return;
  FGauge.back().Share = percent;
}

void TWPRTFText::UpdateStatus(TWPStatusItemCont item)
{
  if (!OnSetStatusString)
    return;
  AnsiString text;
  switch (item) {
  case stGauge:
    if (!FGauge.empty())
      text = IntToStr(Round(FGauge.back().UnitsPerStep)) + "%";
    break;
  case stInsert:
    if (Inserting)
      text = "INS";
    break;
  case stXPos:
    text = IntToStr(TwipToScreen(CursorX));
    break;
  case stYPos:
    text = IntToStr(TwipToScreen(CursorY));
    break;
  case stDate:
    text = DateToStr(Now());
    break;
  case stTime:
    text = TimeToStr(Now());
    break;
  case stPage:
    text = IntToStr(CPLine ? CPLine->Page + 1 : 1);
    break;
  case stLine:
    text = IntToStr(CPPar ? CPPar->Index + 1 : 1);
    break;
  case stFont:
    text = FHeader->Font(ActAttr.Font < WPFontTableSize ? ActAttr.Font : 0).Name;
    break;
  case stName:
    text = FileName;
    break;
  case stPathName:
    text = WPDirectoryOf(FileName);
    break;
  default:
    break;
  }
  OnSetStatusString(FOwner, item, text, AnsiString());
}

void TWPRTFText::Error(TWPError error)
{
  if (OnError)
    OnError(FOwner, error);
}

}  // namespace ampwise
