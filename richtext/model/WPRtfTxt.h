// The rich-text document TWPRTFText: a chain of paragraphs with storage lines, the header, the
// item lists, numbering styles, special texts, RTF variables, cursor and selection, the font cache
// and progress reporting; the root of the engine's class chain.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "richtext/model/WPDefs.h"
#include "richtext/model/WPLineBlocks.h"
#include "richtext/model/WPUndoMan.h"

namespace ampwise {

class TBitmap;
class TGraphic;
class TMetafile;
class TWPRTFText;
class TWPSpecialTextProperty;

// ---------------------------------------------------------------------------------------------
// What the document needs of the control that owns it. The edit control implements it; every
// member has a neutral default, so a plain component (or nothing) can own a document.

class TWPTextOwner {
public:
  virtual ~TWPTextOwner() = default;
  virtual bool HasWindow() const { return false; }
  virtual TObject* StyleCollection() const { return nullptr; }
  // The document switched between its body and a header or footer text.
  virtual void WorkOnTextChanged(TWPRTFText* sender) {}
  virtual void UndoChanged(TObject* sender) {}
  // Lets the control check and connect an embedded object; it may replace the object and set
  // callAgain to be asked again later. False when the control has no such handler.
  virtual bool CheckObjectProperties(TWPObjectBase*& object, bool& callAgain) { return false; }
  // An embedded object of the text is about to be freed.
  virtual void ObjectDestroying(TWPObjectBase* object) {}
  // The text of a control given as a merge object (an edit control writes itself, another control
  // gives its window text); false when the object is no control the owner knows.
  virtual bool MergeObjectText(TObject* object, AnsiString& text) { return false; }
  virtual void Repaint() {}

  // The view and the edit-box modes of the engine. Sizes and places are screen pixels.
  // The system caret of the control's window.
  virtual bool HasFocus() const { return false; }
  virtual void CreateCaret(int width, int height) {}
  virtual void SetCaretPos(int x, int y) {}
  virtual void ShowCaret() {}
  virtual void HideCaret() {}
  virtual void DestroyCaret() {}
  // Posts `message` to the control's window; false when there is no window to post to yet.
  virtual bool PostMessage(unsigned message) { return false; }
  // Painting starts (the control hides its caret) and ends (it may show it again).
  virtual void PaintStart() {}
  virtual void PaintEnd() {}
  virtual void CursorMoved() {}
  // New scroll ranges: the text height and width in screen pixels. True from the vertical one asks
  // the layout for a second pass (a scroll bar appeared or went).
  virtual bool VertRangeChanged(int height) { return false; }
  virtual void HorzRangeChanged(int width) {}
  // The page areas or the text width were computed again (page size, margins, layout mode, width).
  virtual void DoChangePageSize() {}
  // The caret moved to another line (y) or column (x), layout units.
  virtual void YPosChanged(int y) {}
  virtual void XPosChanged(int x) {}
  // The control's events of attribute changes and object selection; each answers false when the
  // control has no handler for it. An embedded object was selected in the text or left it.
  virtual bool TextObjectSelect(TTextObj* object, TWPObjectBase* component, bool selected) { return false; }
  // Character styles of the paragraph are about to change (asked once per paragraph in a row).
  virtual bool BeforeStyleChange(TParagraph* par) { return false; }
  // Deletes the selected table cells the control's way.
  virtual bool DeleteParSelection() { return false; }
  // The control's outer size, and setting it (auto-sized edit boxes).
  virtual int ControlWidth() const { return 0; }
  virtual int ControlHeight() const { return 0; }
  virtual void SetControlSize(int width, int height) {}
  virtual bool Designing() const { return false; }
  virtual void Invalidate() {}
  // The five edit-box events; each answers false when the control has no handler for it. A box
  // they name is an edit control when it implements this interface.
  virtual bool EditBoxChangeWidth(int& newWidth, int& newHeight, bool& change) { return false; }
  virtual bool EditBoxChangeHeight(int& newWidth, int& newHeight, bool& change) { return false; }
  virtual bool EditBoxCursorLeaves(bool up, TObject*& nextBox, char ch) { return false; }
  virtual bool EditBoxTextFlowsOut(TMemoryStream& stream) { return false; }
  virtual bool EditBoxTextFlowsIn(TObject*& source) { return false; }
  // Writes the text that fits into width x height to the stream (clearing it after with `clear`).
  virtual void _SaveRectToStream(int width, int height, TStream* stream, bool clear) {}
  // Takes the focus and the cursor from another box; `ch` (when not 0) is typed there.
  virtual void _SetFocusAndInput(bool toEnd, int position, char ch, TObject* source) {}

  // What the editing engine tells the control while the user types and moves.
  // Before a change of another paragraph or of a selection (the control's SaveForUNDO event).
  virtual void SaveForUNDO() {}
  // The control re-reads the attribute at the cursor.
  virtual void GetCharAttr() {}
  // A paragraph's attributes changed (the control's OnUpdateParAttr event).
  virtual void UpdateParAttr(TParagraph* par) {}
  // Typing made a new paragraph.
  virtual void NewParCreated(TParagraph* par) {}
  // The control's style collection styles a new or emptied paragraph; false without a collection.
  virtual bool ApplyStyleCollection(TParagraph* par) { return false; }
  // The hot style (hover highlight) went to the run of special text at the place, whose character
  // has `attr` (the control's OnActivateHotStyle), and went off again (OnDeactivateHotStyle).
  virtual void HotStyleActivated(const TAttr& attr, TParagraph* par, TLine* line, int pos) {}
  virtual void HotStyleDeactivated() {}
};

// ---------------------------------------------------------------------------------------------
// Item lists: characters refer to their items by number. Every item is a header followed by the
// data part of its list's class.

struct TWPListItem {
  TWPListItem* Next = nullptr;
  TWPListItem* Prev = nullptr;
  int32_t Number = 0;            // above 0
  TWPListItem* Source = nullptr;  // the item it was copied from
  int32_t RefCount = 0;
  uint8_t Flags = 0;             // WPListItemUsed, WPListItemMarked
  int32_t Group = 0;
  virtual ~TWPListItem() = default;
};

constexpr uint8_t WPListItemUsed = 1;
constexpr uint8_t WPListItemMarked = 2;
// Size of the item header; a list's item size adds its data part.
constexpr int WPListItemHeaderSize = 32;

template <class TData>
struct TWPListItemOf : TWPListItem {
  TData Data{};
};

struct TWPInsertpointData {
  AnsiString Name;
  AnsiString Command;
  AnsiString Display;
  int32_t Format = 0;
};

struct TWPTableData {
  AnsiString Name;
  AnsiString Command;
  int32_t Left = 0, Right = 0, Gap = 0;  // twips
};

struct TWPFootnoteData {
  AnsiString Text;
  int32_t Number = 0;
  char Character = 0;
  uint8_t AutoNr = 0;
};

struct TWPListData {
  AnsiString String;
  TObject* Object = nullptr;
};

using TWPInsertpointItem = TWPListItemOf<TWPInsertpointData>;
using TWPTableItem = TWPListItemOf<TWPTableData>;
using TWPFootnoteItem = TWPListItemOf<TWPFootnoteData>;
using TWPObjRefItem = TWPListItemOf<TTextObj>;
using TWPListStringItem = TWPListItemOf<TWPListData>;

class TWPCustomList : public TObject {
public:
  TWPCustomList() : TWPCustomList(0) {}
  ~TWPCustomList() override;

  // Releases an item's data and frees it (the item is already unlinked).
  virtual void DestroyItem(TWPListItem* item);
  // A new unlinked item holding the header fields (number, flags, group) and data of `item`.
  virtual TWPListItem* GetItemCopy(const TWPListItem* item) const;
  // Empties an item's data part.
  virtual void InitItem(TWPListItem* item);
  virtual AnsiString GetItemString(const TWPListItem* item) const { return AnsiString(); }
  virtual void SetItemString(TWPListItem* item, const AnsiString& value) {}
  // Number of a new item.
  virtual int Append();
  virtual TWPListItem* Push();
  // Frees the last item and returns the new last.
  virtual TWPListItem* Pop();
  // Lowers an item's reference count and returns it (0 for a missing number).
  virtual int DecRef(int n);
  // Raises EWPEngineModeError when the item sizes differ.
  virtual void Assign(const TWPCustomList* source);
  // Navigation: each makes the item it returns current; the end flag tells when there is none.
  virtual TWPListItem* First();
  virtual TWPListItem* Prev();
  virtual TWPListItem* Next();
  virtual TWPListItem* Last();
  virtual TWPListItem* Current() { return FCurrent; }

  // By number: missing numbers change nothing and give 0, false or an empty text.
  void SetMarked(int n, bool value) { SetFlag(n, WPListItemMarked, value); }
  bool GetMarked(int n) { return GetFlag(n, WPListItemMarked); }
  void SetUsed(int n, bool value) { SetFlag(n, WPListItemUsed, value); }
  bool GetUsed(int n) { return GetFlag(n, WPListItemUsed); }
  void SetAString(int n, const AnsiString& value);
  AnsiString GetAString(int n);
  void Delete(int n);
  int IncRef(int n);
  void Move(int n);
  // The item of that number, created when missing; nil for numbers of 0 or less.
  TWPListItem* Insert(int n);
  void* GetItemDataP(int n);
  TWPListItem* Find(int n);

  void Clear();
  bool Empty() const { return FFirst == nullptr; }
  void FillDataList(TList* list);
  // Number of a copy of `source` that remembers it; 0 without source.
  int AppendCopy(TWPListItem* source);
  // Number of the copy made earlier from `source`, else 0.
  int AppendedCopyNr(const TWPListItem* source) const;
  // Appends an empty item; only lists without a data part take it (checked before appending).
  int AppendData(const void* data);
  bool Exists(const TWPListItem* item) const;
  void DeleteItem(TWPListItem* item);
  int FindString(const AnsiString& value);
  bool FindStringList(const AnsiString& value, TList* list);
  int FindNextString(const AnsiString& value);
  void* CurrentData();
  void GetStringList(TStrings* list) const;
  void GetUsedStringList(TStrings* list) const;
  void ClearUsedFlags();
  void ClearMarks();
  void DeleteUnused();
  void DeleteMarked(bool keepMarked);
  int DeleteAllInLin(TLine* line, int from, int to, TOneWrtStyle style);
  int DeleteAllInPar(TParagraph* par, TOneWrtStyle style);
  void UpdateUsedFlags(TParagraph* from, TOneWrtStyle style);

  // Read-only walking that leaves the current item alone.
  TWPListItem* FirstItem() const { return FFirst; }
  TWPListItem* LastItem() const { return FLast; }
  int Highest() const { return FHighest; }
  bool EndOfList() const { return FEnd; }
  int ItemSize() const { return FItemSize; }
  TList& ResultList() { return FResultList; }

  int CurrentGroup = 0;
  // While set, Append returns the current item's number instead of creating one.
  bool KeepCurrent = false;
  // DecRef frees an item whose count drops below 0.
  bool FreeBelowZero = false;

protected:
  explicit TWPCustomList(int dataSize) : FItemSize(WPListItemHeaderSize + dataSize) {}
  // A new zero item of the list's item type.
  virtual TWPListItem* NewItem() const { return new TWPListItem(); }
  // The data part of an item, nil when the list's items have none.
  virtual void* ItemData(TWPListItem* item) const { return nullptr; }
  // Links a new item by its number (see Append) and makes it current.
  void InternAdd(TWPListItem* item);
  template <class TItem>
  TItem* FindAs(int n)
  {
    return static_cast<TItem*>(Find(n));
  }
  void SetCurrent(TWPListItem* item)
  {
    FCurrent = item;
    FCurrentNr = item ? item->Number : 0;
  }
  void CacheHit(TWPListItem* item)
  {
    FFound = item;
    FFoundNr = item ? item->Number : -1;
    FEnd = item == nullptr;
  }
  void SetFlag(int n, uint8_t flag, bool value);
  bool GetFlag(int n, uint8_t flag);
  bool InGroup(const TWPListItem* item) const { return CurrentGroup == 0 || item->Group == CurrentGroup; }
  TWPListItem* FindFirst(const std::function<bool(TWPListItem*)>& match);

private:
  TWPListItem* FFirst = nullptr;
  TWPListItem* FLast = nullptr;
  int FHighest = 0;
  bool FEnd = true;
  int FCurrentNr = 0;
  TWPListItem* FCurrent = nullptr;
  int FFoundNr = -1;
  TWPListItem* FFound = nullptr;
  TList FResultList;
  int FItemSize;
};

// A list whose items carry a data part of type TData; `stringField` is the item's string.
template <class TData>
class TWPDataList : public TWPCustomList {
public:
  using TItem = TWPListItemOf<TData>;
  TData* GetData(int n)
  {
    TItem* item = FindAs<TItem>(n);
    return item ? &item->Data : nullptr;
  }
  TData* CurrentItemData() { return Current() ? &static_cast<TItem*>(Current())->Data : nullptr; }
  AnsiString GetItemString(const TWPListItem* item) const override { return static_cast<const TItem*>(item)->Data.*FStringField; }
  void SetItemString(TWPListItem* item, const AnsiString& value) override { static_cast<TItem*>(item)->Data.*FStringField = value; }

protected:
  TWPDataList(int dataSize, AnsiString TData::*stringField) : TWPCustomList(dataSize), FStringField(stringField) {}
  TWPListItem* NewItem() const override { return new TItem(); }
  void* ItemData(TWPListItem* item) const override { return &static_cast<TItem*>(item)->Data; }
  void InitItem(TWPListItem* item) override { static_cast<TItem*>(item)->Data = TData{}; }
  TWPListItem* GetItemCopy(const TWPListItem* item) const override
  {
    TWPListItem* copy = TWPCustomList::GetItemCopy(item);
    static_cast<TItem*>(copy)->Data = static_cast<const TItem*>(item)->Data;
    return copy;
  }
  TData* AddItem()
  {
    TItem* item = static_cast<TItem*>(NewItem());
    item->Group = CurrentGroup;
    InternAdd(item);
    return &item->Data;
  }
  // One field of an item by number: the field's empty value, or nothing, for a missing number.
  template <class T>
  T GetField(int n, T TData::*field)
  {
    TData* data = GetData(n);
    return data ? data->*field : T{};
  }
  template <class T>
  void SetField(int n, T TData::*field, T value)
  {
    if (TData* data = GetData(n))
      data->*field = value;
  }

private:
  AnsiString TData::*FStringField;
};

class TWPInsertpointList : public TWPDataList<TWPInsertpointData> {
public:
  TWPInsertpointList() : TWPDataList(16, &TWPInsertpointData::Name) {}
  int Add(const AnsiString& name, const AnsiString& command, const AnsiString& display, int format);
  AnsiString GetItemCommand(int n) { return GetField(n, &TWPInsertpointData::Command); }
  void SetItemCommand(int n, const AnsiString& value) { SetField(n, &TWPInsertpointData::Command, value); }
  AnsiString GetItemDisplay(int n) { return GetField(n, &TWPInsertpointData::Display); }
  void SetItemDisplay(int n, const AnsiString& value) { SetField(n, &TWPInsertpointData::Display, value); }
  int GetItemFormat(int n) { return GetField(n, &TWPInsertpointData::Format); }
  void SetItemFormat(int n, int value) { SetField(n, &TWPInsertpointData::Format, value); }
  AnsiString GetString(int n) { return GetAString(n); }
};

class TWPTableList : public TWPDataList<TWPTableData> {
public:
  TWPTableList() : TWPDataList(20, &TWPTableData::Name) {}
  int Add(const AnsiString& name, const AnsiString& command, int left, int right, int gap);
  AnsiString GetItemCommand(int n) { return GetField(n, &TWPTableData::Command); }
  void SetItemCommand(int n, const AnsiString& value) { SetField(n, &TWPTableData::Command, value); }
  int GetItemLeft(int n) { return GetField(n, &TWPTableData::Left); }
  void SetItemLeft(int n, int value) { SetField(n, &TWPTableData::Left, value); }
  int GetItemRight(int n) { return GetField(n, &TWPTableData::Right); }
  void SetItemRight(int n, int value) { SetField(n, &TWPTableData::Right, value); }
  int GetItemGap(int n) { return GetField(n, &TWPTableData::Gap); }
  void SetItemGap(int n, int value) { SetField(n, &TWPTableData::Gap, value); }
  TWPTableData* FindTable(int n) { return GetData(n); }
  // False and 0, 0 for a missing table.
  bool GetLeftRight(int n, int& left, int& right);
};

class TWPFootnoteList : public TWPDataList<TWPFootnoteData> {
public:
  TWPFootnoteList() : TWPDataList(12, &TWPFootnoteData::Text) {}
  int Add(const AnsiString& text, char character, int number);
  int GetItemNumber(int n) { return GetField(n, &TWPFootnoteData::Number); }
  void SetItemNumber(int n, int value) { SetField(n, &TWPFootnoteData::Number, value); }
  char GetItemCharacter(int n) { return GetField(n, &TWPFootnoteData::Character); }
  void SetItemCharacter(int n, char value) { SetField(n, &TWPFootnoteData::Character, value); }
  bool GetItemAutoNr(int n) { return GetField(n, &TWPFootnoteData::AutoNr) != 0; }
  void SetItemAutoNr(int n, bool value) { SetField(n, &TWPFootnoteData::AutoNr, static_cast<uint8_t>(value ? 1 : 0)); }
  // By number, else by footnote number, else by text (ignoring case); a hit fills all three.
  bool FindFootnote(int& number, int& footnoteNumber, AnsiString& text);
};

class TWPObjReferenceList : public TWPDataList<TTextObj> {
public:
  explicit TWPObjReferenceList(TWPRTFText* text) : TWPDataList(88, &TTextObj::Name), FText(text) {}
  ~TWPObjReferenceList() override;
  TWPRTFText* Text() const { return FText; }

  void DestroyItem(TWPListItem* item) override;
  TWPListItem* GetItemCopy(const TWPListItem* item) const override;
  int DecRef(int n) override;

  // A new item holding the object; returns its data.
  TTextObj* Add(TWPObjectBase* object);
  AnsiString GetItemName(int n) { return GetField(n, &TTextObj::CName); }
  void SetItemName(int n, const AnsiString& value) { SetField(n, &TTextObj::CName, value); }
  TWPObjectBase* GetItemObject(int n) { return GetField(n, &TTextObj::Obj); }
  void SetItemObject(int n, TWPObjectBase* object) { SetField(n, &TTextObj::Obj, object); }
  TTextObj* GetItemReference(int n) { return GetData(n); }
  // The code item of that kind and name (ignoring case), added without object when missing.
  int AddUnique(const AnsiString& codeName, TTextObjCodes kind);
  bool GetPageGraphics(TList* list, int page, TTextObjType type);
  // The item whose data or object is `p`.
  int FindReference(const void* p);
  int FindName(const AnsiString& name);
  int Find_CName(const AnsiString& name, TTextObjCodes kind);
  bool Find_CNameList(const AnsiString& name, TTextObjCodes kind, TList* list);
  void Get_CNames(TTextObjCodes kind, TStrings* list, bool usedOnly);
  int FindExtra(const AnsiString& name, TTextObjType type, TTextObjCodes kind);
  int FindTag(const void* p);
  // The painted object whose screen rectangle holds the point (right and bottom edges excluded).
  int FindXY(int x, int y);
  // Every object loses its laid-out mark.
  void ClearPainted();

  // Set while undo records object references: DecRef keeps the painted mark.
  bool Batch = false;

private:
  bool FindFirstHolding(const TWPObjectBase* object) const;
  TWPRTFText* FText;
};

class TWPList : public TWPDataList<TWPListData> {
public:
  TWPList() : TWPDataList(8, &TWPListData::String) {}
  ~TWPList() override;
  void DestroyItem(TWPListItem* item) override;
  int Add(const AnsiString& value);
  // 0 for an empty text; the number of the item with that text (ignoring case), added when missing.
  int AddUnique(const AnsiString& value);
  int AddObject(const AnsiString& value, TObject* object);
  TObject* GetItemObject(int n) { return GetField(n, &TWPListData::Object); }
  void SetItemObject(int n, TObject* object) { SetField(n, &TWPListData::Object, object); }

  bool OwnsObjects = false;

private:
  int FLastUniqueNr = 0;
  AnsiString FLastUnique;
};

// ---------------------------------------------------------------------------------------------
// Numbering styles.

AnsiString WPMakeNumberText(int number, TWPNumberStyle style);

class TWPRTFNumberingStyle : public TCollectionItem {
  AMPWISE_CLASS(TWPRTFNumberingStyle)

  TWPRTFNumberingStyle() = default;

  // TextB + the number's text + TextA.
  AnsiString GetNumberString(int number) const;
  // Copies the numbering values of another style with the list level's IndentLeft and IndentFirst
  // (not the running counter).
  void Assign(const TPersistent* source) override;
  // "<number>" "= " (locked) or two blanks, the quoted text of 1, then a note in "<>" when any.
  AnsiString DisplayName() const override;
  // Writes the number string at x, y with the style's font name and size when set.
  void DrawTo(TCanvas* canvas, int number, int x, int y, int unused) const;

  AnsiString TextB;
  AnsiString TextA;
  AnsiString Font;
  int Size = 0;
  TWPNumberStyle Style = wp_none;
  int Indent = 0;
  bool UsePrev = false;
  uint8_t Locked = 0;  // bit 0: kept by ClearStyles
  int Number = 0;
  int Group = 0;
  int LevelInGroup = 0;
  int IndentLeft = 0;
  int IndentFirst = 0;
  // The running counter of renumbering.
  int Counter = 0;
};

class TWPRTFNumberingStyleCollection : public TCollection {
public:
  explicit TWPRTFNumberingStyleCollection(TWPRTFText* text);

  TWPRTFNumberingStyle* GetItem(int index) const { return static_cast<TWPRTFNumberingStyle*>(Items(index)); }
  // Assigns into the existing item.
  void SetItem(int index, const TWPRTFNumberingStyle* value) { GetItem(index)->Assign(value); }
  TWPRTFText* Text() const { return FText; }
  // A new style numbered above every existing one, at least 20.
  TWPRTFNumberingStyle* AddStyle();
  TWPRTFNumberingStyle* FindNumberStyle(int number, int level) const;
  TWPRTFNumberingStyle* FindParNumberStyle(const TParagraph* par) const;
  // The number of an equal style (Indent and Size compared only when above 0), else of a new one.
  int AddNumberStyle(TWPNumberStyle style, const AnsiString& textB, const AnsiString& textA, const AnsiString& font,
                     int indent, int size, bool usePrev, int group, int level);
  // The style of that group and level (1-9; others become 9), added when missing; nil for group 0.
  TWPRTFNumberingStyle* AddOutlineStyle(int group, int level);
  TWPRTFNumberingStyle* FindBasicStyle(TWPNumberStyle style, int group) const;
  // Fills GroupArray with the styles of levels 1-9 of the group; returns how many were found.
  int InitGroupArray(int group);
  void ClearStyles();
  void InitOutlineStyles(bool keepLocked);

  std::array<TWPRTFNumberingStyle*, 9> GroupArray{};

private:
  TWPRTFText* FText;
};

// The styles of a collection by number and by group and level, found as FindNumberStyle and
// InitGroupArray find them, for work that looks styles up for every paragraph of a long text (a
// save) while the styles do not change: built once, it finds each style without a search.
class TWPNumberStyleIndex {
public:
  explicit TWPNumberStyleIndex(const TWPRTFNumberingStyleCollection& styles);
  TWPRTFNumberingStyle* Find(int number, int level) const;
  TWPRTFNumberingStyle* FindPar(const TParagraph* par) const;
  // The groups above 0 that have styles of levels 1-9, in ascending order, with the first style of
  // each level (as InitGroupArray fills GroupArray).
  const std::map<int, std::array<TWPRTFNumberingStyle*, 9>>& Groups() const { return FGroups; }
  // The level of the group's (first) style of that number; -1 where none of its styles has it.
  int LevelInGroup(int number, int group) const
  {
    const auto it = FGroupLevels.find({group, number});
    return it == FGroupLevels.end() ? -1 : it->second;
  }
  // The numbered paragraph nearest before `par` in its chain whose level is 1 to `level` (nil when
  // there is none), through a table of the chain made at the first question about it: the
  // paragraphs must not change either while the index is used. A paragraph without a level of its
  // own is at the level of its style in a group.
  const TParagraph* NumberedBefore(const TParagraph* par, int level) const;

private:
  TWPRTFNumberingStyle* GroupLevel(int group, int level) const;

  std::unordered_map<int, TWPRTFNumberingStyle*> FByNumber;
  std::map<std::pair<int, int>, TWPRTFNumberingStyle*> FByGroupLevel;
  TWPRTFNumberingStyle* FFirstOfGroup1 = nullptr;
  std::map<int, std::array<TWPRTFNumberingStyle*, 9>> FGroups;
  std::map<std::pair<int, int>, int> FGroupLevels;
  // Each paragraph's chain and place in it; per chain and place, the paragraph and the places of
  // the numbered paragraphs nearest before it at levels 1 to 9 and above (-1: none).
  mutable std::unordered_map<const TParagraph*, std::pair<int32_t, int32_t>> FParPlaces;
  mutable std::vector<std::vector<std::pair<const TParagraph*, std::array<int32_t, 9>>>> FChains;
};

// ---------------------------------------------------------------------------------------------
// Special texts (headers, footers, named texts) and watermarks.

// The contents of a special text as RTF: streamed, as a string and as the property "Data". Works
// only when the owning text is a TWPRTFTextIo; otherwise nothing happens.
class TWPSpecialTextPropertyContents : public TPersistent {
public:
  explicit TWPSpecialTextPropertyContents(TWPSpecialTextProperty* owner) : FOwner(owner) {}
  TWPSpecialTextProperty* Owner() const { return FOwner; }
  virtual void LoadFromStream(TStream* stream);
  virtual void SaveToStream(TStream* stream);
  AnsiString GetAsString();
  void SetAsString(const AnsiString& value);
  void DefineProperties(TFiler* filer) override;
  void Assign(const TPersistent* source) override;

private:
  TWPSpecialTextProperty* FOwner;
};

class TWPSpecialTextProperty : public TCollectionItem {
  AMPWISE_CLASS(TWPSpecialTextProperty)

  TWPSpecialTextProperty();
  ~TWPSpecialTextProperty() override;

  TWPRTFText* Text() const;
  // Unique over the process, counted from 1; not the collection's item ID.
  int ID() const { return FTextID; }
  AnsiString Name;
  TWPPagePropertyKind Kind = wpIsHeader;
  TWPPagePropertyRange Range = wpraIgnored;
  // The section whose pages show it: 0 for the first section, else the SectionID of the paragraph
  // that starts its section.
  int32_t Section = 0;

  TParagraph* FirstPar() const { return FFirstPar; }
  // Frees the chain and takes `par` as the new one.
  void SetFirstPar(TParagraph* par);
  // Replaces the chain pointer without freeing (the document keeps it in step while editing).
  void ReplaceFirstPar(TParagraph* par) { FFirstPar = par; }
  void Clear();
  bool Empty() const;
  void SetEmpty(bool value)
  {
    if (value)
      Clear();
  }
  // Swaps the special text in place of the document's body (true) or back (false).
  void SetWorkOnText(bool on);
  bool Working() const { return FWorking; }
  // Sums the line heights of the chain (a table row once) into Height.
  void CalcHeight();
  int32_t Height = 0;
  // Nil clears; a contents object is copied into this one's contents.
  void Assign(const TPersistent* source) override;
  TWPSpecialTextPropertyContents* GetText() const;
  void SetText(TWPSpecialTextPropertyContents* contents);

private:
  struct TSaved {
    TParagraph* BlockStartPar = nullptr;
    TParagraph* BlockEndPar = nullptr;
    TLine* BlockStartLine = nullptr;
    TLine* BlockEndLine = nullptr;
    int BlockStartPos = 0, BlockEndPos = 0;
    bool BlockOrder = false;
    int SelectedCellCount = 0;
    TParagraph* CPPar = nullptr;
    TLine* CPLine = nullptr;
    int CPPosition = 0;
    TParagraph* FirstPar = nullptr;
  };
  friend class TWPRTFText;
  TSaved FSaved;
  bool FWorking = false;
  int FTextID;
  TParagraph* FFirstPar = nullptr;
  mutable std::unique_ptr<TWPSpecialTextPropertyContents> FContents;
};

class TWPHeaderFooterCollection : public TCollection {
public:
  explicit TWPHeaderFooterCollection(TWPRTFText* text);
  TWPSpecialTextProperty* GetItem(int index) const { return static_cast<TWPSpecialTextProperty*>(Items(index)); }
  TWPRTFText* Text() const { return FText; }
  // The first item of that kind and range; for wpraNamed also of that name (ignoring case).
  TWPSpecialTextProperty* Find(TWPPagePropertyKind kind, TWPPagePropertyRange range, std::string_view name) const;
  TWPSpecialTextProperty* Append(TWPPagePropertyKind kind, TWPPagePropertyRange range, std::string_view name);
  TWPSpecialTextProperty* Get(TWPPagePropertyKind kind, TWPPagePropertyRange range, std::string_view name);
  // Deletes the first item of that kind and range; the document leaves it first when it is edited.
  void DeleteText(TWPPagePropertyKind kind, TWPPagePropertyRange range);

private:
  TWPRTFText* FText;
};

class TWPWatermarkProperty : public TObject {
public:
  explicit TWPWatermarkProperty(TWPRTFText* text);
  ~TWPWatermarkProperty() override;
  TWPPagePropertyRange Range() const { return FRange; }
  void SetRange(TWPPagePropertyRange range) { FRange = range; }
  int32_t PlacementA = 0, PlacementB = 0;
  // Stores the placement values; nil frees both pictures; a metafile or a bitmap is copied in
  // (a bitmap frees the metafile and resets the range); other graphics only set the values.
  void SetWatermark(TGraphic* graphic, int a, int b);
  TMetafile* Metafile() const { return FMetafile.get(); }
  TBitmap* Bitmap() const { return FBitmapPicture.get(); }

private:
  TWPRTFText* FText;
  TWPPagePropertyRange FRange = wpraIgnored;
  std::unique_ptr<TMetafile> FMetafile;
  std::unique_ptr<TBitmap> FBitmapPicture;
};

// ---------------------------------------------------------------------------------------------
// RTF variables.

enum TWPRTFExtraDataMode : uint8_t { wpxText, wpxData };
enum TWPRTFExtraSubType : uint8_t { wpxDefault, wpxString, wpxNumber, wpxBoolean, wpxDate };
enum TWPRTFExtraDataOption : uint8_t { wpxSaveToRTF, wpxLoadFromRTF, wpxDoNotClear, wpxDoNotRemoveOnClear, wpxInvisible };
using TWPRTFExtraDataOptions = TSet<TWPRTFExtraDataOption, uint8_t>;

// The bytes of an extra data item.
class TWPRTFExtraData : public TMemoryStream {};

// Magic of an extra data block and the largest data length it may carry.
constexpr uint32_t WPExtraDataMagic = 0x00304528;
constexpr int WPExtraDataMaxLength = 2999999;

class TWPRTFExtraDataItem : public TCollectionItem {
  AMPWISE_CLASS(TWPRTFExtraDataItem)

  TWPRTFExtraDataItem() = default;
  // Empties the text (and the data).
  void Clear()
  {
    Text.clear();
    FData->Clear();
  }
  void Assign(const TPersistent* source) override;
  TWPRTFExtraData* GetData() const { return FData.get(); }
  // Nil empties the data; otherwise the source is rewound and appended whole.
  void SetData(TStream* source);
  void SetText(const AnsiString& value) { Text = value; }
  AnsiString GetDisplayName() const;
  // A wpxData item with data writes the block: magic, length, bytes.
  void SaveToStream(TStream* stream) const;
  // Empties the data, then reads a block; a bad magic or a length outside 1..2,999,999 or beyond
  // the bytes left leaves the data empty.
  void LoadFromStream(TStream* stream);
  bool IsStandardRTFInfo() const;

  AnsiString Name;
  AnsiString Text;
  TWPRTFExtraDataMode Mode = wpxText;
  TWPRTFExtraSubType SubType = wpxDefault;
  TWPRTFExtraDataOptions Options{wpxSaveToRTF, wpxLoadFromRTF};

private:
  std::unique_ptr<TWPRTFExtraData> FData = std::make_unique<TWPRTFExtraData>();
};

class TWPRTFExtraDataCollection : public TCollection {
public:
  TWPRTFExtraDataCollection() : TCollection(TWPRTFExtraDataItem::StaticClass()) {}
  TWPRTFExtraDataItem* GetItem(int index) const { return static_cast<TWPRTFExtraDataItem*>(Items(index)); }
  TWPRTFExtraDataItem* Find(const AnsiString& name, TWPRTFExtraDataMode mode) const;
  AnsiString GetString(const AnsiString& name) const;
  // Sets the text item of that name; a missing one is added only for a non-empty value.
  void SetString(const AnsiString& name, const AnsiString& value);
  void AddString(const AnsiString& name, const AnsiString& value, bool append);
};

// Lines "name=value"; names compare ignoring case.
class TWPValueList : public TStringList {
public:
  AnsiString GetValue(const AnsiString& name) const;
  // The first matching line takes the value, or goes for an empty value; a new line otherwise.
  void AddValue(const AnsiString& name, const AnsiString& value);
  void RemoveValue(const AnsiString& name);
  void Merge(const TWPValueList* other);
  AnsiString GetValueStr(int index) const;
  void SetValueStr(int index, const AnsiString& value);
  bool Matching(int index, const AnsiString& name, AnsiString& value) const;
  // Lines joined with ";", quoted where needed; one empty line gives two double quotes.
  AnsiString GetSemiColonText() const;
  void SetSemiColonText(const AnsiString& text);
};

// The attribute summary of the cursor or the selection: the values at its start, and which of them
// vary over it.
struct TWPBlockAttribute {
  int Font = 0, Size = 0;
  WrtStyle Style;
  uint8_t Color = 0, Background = 0;
  WrtStyle StylePresent;  // style bits some character has
  WrtStyle StyleAbsent;   // style bits some character lacks
  bool FontVaries = false, SizeVaries = false, StyleVaries = false, ColorVaries = false, BackgroundVaries = false;
  int IndentFirst = 0, IndentLeft = 0, IndentRight = 0, SpaceBefore = 0, SpaceAfter = 0, SpaceBetween = 0;
  int Align = 0, ParColor = 0, Shading = 0, NumberStyle = 0, NumberLevel = 0, StyleNr = 0, ParID = 0;
  bool IsTable = false;
  TBorderType Borders;  // BlTop, BLBottom, BlLeft, BlRight
  TWPChangeParTyp ParVaries;
  bool TableVaries = false;
};

// Copies every field of a cell definition.
void WPCopyCelldef(const TWPCell& source, TWPCell& dest);

// The directory part of a file name, with its closing "/"; empty when there is none.
AnsiString WPDirectoryOf(const AnsiString& fileName);

// ---------------------------------------------------------------------------------------------
// The root of every object that sits in the text as an object character.

class TWPObjectBase : public TComponent {
  AMPWISE_CLASS(TWPObjectBase)

  explicit TWPObjectBase(TComponent* owner) : TComponent(owner) {}
  ~TWPObjectBase() override;

  // Asks the owning text to update the object; a nested call while that runs does nothing.
  virtual void Update();
  // Fills the object's bounds size at 0,0 with what the text shows behind it.
  virtual void DrawBackground(TCanvas* canvas);
  virtual int ContentsWidth() { return 1001; }
  virtual int ContentsHeight() { return 721; }
  virtual AnsiString MergeText() { return AnsiString(); }
  virtual AnsiString MergeCaption() { return AnsiString(); }
  virtual void DrawFrame() {}
  virtual void Paint() {}
  virtual void Show() {}
  virtual void Hide() {}
  // Selects the object's text entry in the owning text (true) or drops the object selection.
  virtual void Select(bool on);
  virtual void PaintWindow() { Paint(); }
  virtual void HideWindow() {}

  void UpdateBoundScreen();
  // Nothing while NoBoundCanvasUpdate is set.
  void UpdateBoundCanvas();
  // The directory of the owning text's file name; empty without owning text.
  AnsiString SavingPath() const;
  AnsiString GetFilename() const { return FFileName; }
  void SetFilename(const AnsiString& value) { FFileName = value; }

  bool NoBoundCanvasUpdate = false;
  TWPRTFText* RTFText = nullptr;
  int32_t Reference = -1;       // number of its object reference entry
  TTextObj* TextObj = nullptr;  // the entry that holds it
  TParagraph* BackgroundPar = nullptr;
  TLine* BackgroundLine = nullptr;
  TRect Bounds;                 // pixels
  int32_t GraphicID = -1;       // id of the picture a writer has already stored, -1 none
  bool PropertiesChecked = false;  // the owner control has been asked about it
  // A variable elsewhere that points to this object; cleared when the object is destroyed.
  TWPObjectBase** BackPointer = nullptr;
  // Called before the object reference list frees the object; clearing allowFree keeps it.
  std::function<void(TWPObjectBase* object, bool& allowFree)> OnDestroyNotify;

private:
  bool FUpdating = false;
  AnsiString FFileName;
};

// ---------------------------------------------------------------------------------------------
// The document.

class TWPRTFText : public TPersistent {
public:
  explicit TWPRTFText(TComponent* owner);
  ~TWPRTFText() override;

  TComponent* Owner() const { return FOwner; }
  // The owner's interface, or a neutral one when the owner has none.
  TWPTextOwner& OwnerControl() const;
  TTextHeader& Header() const { return *FHeader; }

  // Virtual operations of the class chain; the layers above fill them.
  virtual void SetCharAttr(TLine* line, int pos, const TAttr& attr, TAttrWhat what) {}
  // Reports a refused change to OnProtectedChange: a whole paragraph with its first line's text, or
  // the run of protected characters at the position (which ends after the run).
  virtual void ProtectedChange(TParagraph*& par, TLine*& line, int& pos, bool wholePar);
  virtual void DrawBackgr(TCanvas* canvas, const TRect& rect, int a, int b, TParagraph* par, TLine* line) {}
  virtual void ReadChar(TAttr& attr, char& ch, TParagraph*& par) = 0;
  virtual void WriteChar(TAttr& attr, char ch, TParagraph*& par) = 0;
  virtual void SetActAttr(const TAttr& attr, TAttrWhat what) { ActAttr = attr; }
  virtual void ReformatText(bool all) {}
  virtual void ReformatAll() {}
  virtual void Repaint() {}
  virtual void Clear();
  virtual AnsiString LoadFromStream(TStream& stream) { return AnsiString(); }
  virtual void SaveToStream(TStream& stream) {}
  virtual void SaveSelectionToStream(TStream& stream) {}
  virtual bool DeleteSelection(bool flag) { return false; }
  virtual void UpdatePageInfo(bool flag) {}
  virtual void SetThisViewPort(bool flag) {}
  // Replaces the text of paragraph n (the last one for n beyond the end). Every character gets the
  // one attribute `attr` points to (nil: the attribute the paragraph's first line starts with); a
  // text longer than a line holds goes on in further lines of the paragraph.
  virtual void PutPar(int n, const char* text, int length, const TAttr* attr);
  virtual void SetStringAt(TParagraph* par, TLine* line, int pos, int count, const AnsiString& text);
  virtual void UpdateObjectBoundScreen(TWPObjectBase* object) {}
  virtual void UpdateObjectBoundCanvas(TWPObjectBase* object) {}
  virtual void UpdateObject(TWPObjectBase* object) {}
  virtual void SelectTextObject(TTextObj* object) {}
  virtual void UpdateStatus(TWPStatusItemCont item);
  virtual void ShowCursor() {}
  virtual void SetTopOffset() {}
  // How far the view is scrolled (layout units, at least 0): the text y shown at the top of the
  // visible area. The painting layer keeps it; undo records it and scrolls back to it.
  virtual int ViewTopOffset() const { return 0; }
  virtual void SetViewTopOffset(int offset) {}

  // Undo.
  TWPUndoStack* UndoStack();
  void UndoClear();
  // Records the state of a paragraph before a change (into the redo list while a record is applied);
  // nothing while undo is suspended, the owner is locked in the stack, for wpuNone, without a
  // paragraph or without wpActivateUndo.
  void UndoBufferSaveTo(TParagraph* par, TWPUndoType type, TWPUndoKind kind)
  {
    if (!UndoSuspended && type != wpuNone && par)
      SaveUndoRecord(par, type, kind);
  }
  // Records an object's bounds or position mode (subject: the object) or the style collection.
  void UndoBufferObjSaveTo(void* subject, TParagraph* par, TWPUndoType type, TWPUndoKind kind);
  void Undo();
  void Redo();
  void UndoChange();
  void NewUndolevel();
  void AlwaysNewUndolevel();
  void StartUndolevel();
  void EndUndolevel();
  // Everything between the two is undone in one step by reloading the whole text.
  void UndoStreamStart(TWPUndoKind kind);
  void UndoStreamEnd();
  // The whole text as RTF, and back.
  void BackupText(TMemoryStream* stream);
  void RestoreText(TMemoryStream* stream);
  void DoTakeSnapShot(TWPUndoStack* stack, TObject* source, TWPUndoObject*& record);
  void BeforeUndoApply(TObject* sender, TObject* source);
  void AfterUndoApply(TObject* sender, TObject* source);
  // What the stack knows this text's records by: the owner control, or the text without one.
  TObject* UndoSource() { return FOwner ? static_cast<TObject*>(FOwner) : this; }
  // Undo finds paragraphs by chain position: the chain stamp at which it last made the indexes
  // consecutive, and the paragraphs it found last for a record and for the cursor (valid while the
  // stamp stays).
  uint32_t UndoIndexStamp = 0;
  TParagraph* UndoFoundPar = nullptr;
  TParagraph* UndoCursorPar = nullptr;
  // Undo re-inserting paragraphs one after another leaves the indexes from `IndexesPendingFrom`
  // on to be renumbered once (every paragraph before it has its place as index) while the chain
  // stamp stays `IndexesPendingStamp`; `RenumberPendingIndexes` renumbers them.
  TParagraph* IndexesPendingFrom = nullptr;
  uint32_t IndexesPendingStamp = 0;
  // While set, a split or join that finds the indexes current and none pending numbers the
  // paragraphs up to the new or kept one only and leaves the rest pending: an edit that lays out its
  // pages right after lets the pagination renumber them in the walk that moves their lines.
  bool RenumberLater = false;
  bool IndexesPending() const { return IndexesPendingFrom && IndexesPendingStamp == ParChainStamp; }
  void RenumberPendingIndexes();
  bool UndoSuspended = false;
  // The bulk builders record undo only while this is set (readers build without undo).
  bool FastBuildUndo = false;
  TWPUndoStack* WPUndoStack = nullptr;  // an external stack shared with other editors
  bool UndoStreamStartFlag = true;      // the next recorded change starts a whole-text snapshot
  bool UndoRedoFlag = false;            // records go to the redo list
  bool ReformatAfterUndo = false;
  bool RestoringSnapshot = false;
  int NoUndoCounter = 0;
  bool DontRecordUndoCursor = false;

protected:
  // Keeps one undo record on the text's stack (see UndoBufferSaveTo).
  virtual void SaveUndoRecord(TParagraph* par, TWPUndoType type, TWPUndoKind kind);

public:
public:
  // Paragraph chain and allocation.
  TParagraph* FirstPar() const { return FFirstPar; }
  // Once the text has made this many bytes of rich line buffers, new lines, their buffers and new
  // paragraph records come from large blocks of its own (WPLineBlocks.h) instead of the heap.
  size_t LineBlocksFrom = 256 * 1024;
  // Ends the text's bulk building (a load, a build under locked updates): from now on new lines
  // and buffers come from the heap again, which reuses what an edit frees; a piece in a block is
  // never reused, so edits made there would grow the text's memory with every keystroke. The
  // first whole layout calls it; Clear starts a new bulk building.
  void EndLineBlocks()
  {
    FLineBlocksEnded = true;
    FLineBlocks.Close();
  }
  // A bulk edit (a replace-all) on a text long enough for large blocks: meanwhile a line that
  // outgrows its buffers takes the new ones from the blocks, one bump of a pointer instead of a heap
  // allocation in fresh memory each. The pairs nest; the last end closes a block opened after bulk
  // building ended.
  void BeginBulkEdit() { ++FBulkEdits; }
  void EndBulkEdit()
  {
    if (FBulkEdits > 0 && --FBulkEdits == 0 && FLineBlocksEnded)
      FLineBlocks.Close();
  }
  TParagraph* MakeNewPar();
  // A new paragraph after `par` (alone when nil); `par` then points to it. Its first line comes from
  // NewLine(size). Returns the last paragraph index given.
  int NewParagraph(TParagraph*& par, int size);
  TLine* MakeNewLine();
  // Zero-filled buffers of n slots; false when the allocation fails.
  bool MakeNewChars(TLine* line, int n);
  bool MakeNewAttrs(TLine* line, int n);
  // A new line after `line` (alone when nil) of capacity n + 4 (8 below n = 8); `line` then points
  // to it. Raises EWPEngineError for n above WPMaxLineChars: callers split longer texts first.
  void NewLine(TLine*& line, int n);
  // Resizes the line to n slots rounded up to even; a length not below n is cut to n - 1. False,
  // with the line unchanged, for nil, for more than 65,534 slots and when the allocation fails.
  bool ReAllocLine(TLine* line, int n);
  void DelLine(TParagraph* par, TLine* line);
  void DestroyLineData(TLine* line);
  void FreeParagraphExtraData(TParagraph* par);
  void FreeParagraphData(TParagraph*& par);
  void FreeParagraph(TParagraph*& par);
  void DestroyPar(TParagraph* par);
  void CopyParData(TParagraph* dest, const TParagraph* source, TLine* lines, TWPRTFText* document);
  TWPCell* GetParObjectTable(TParagraph* par);
  TParagraph* FindCellName(std::string_view name) const;
  TParBandObject* GetParObjectBand(TParagraph* par) const;
  void InsertParObject(TParagraph* par, TParObject* object);
  TParagraph* XMLParent(TParagraph* par, bool flag) const;
  bool DeleteParagraph();
  bool DeleteLine();
  bool MoveParagraph(TParagraph* target, bool after);
  // Every paragraph's index becomes its place in the chain.
  void RenumberIndexes();
  // After a paragraph was taken out before `from` (nil: at the chain's end): renumbers from `from`
  // on when the indexes were current before the change (`wereCurrent`, see IndexesCurrent), else
  // the whole chain.
  void RenumberIndexesFrom(TParagraph* from, bool wereCurrent);
  // Whether every paragraph's index is its place in the chain and the chain has not changed since
  // they were made so.
  bool IndexesCurrent() const { return UndoIndexStamp == ParChainStamp; }
  // Declares the indexes current, for a change that renumbered the rest of the chain itself
  // (NewParagraph does) when they were current before it.
  void MarkIndexesCurrent();
  // Grows whenever a paragraph is made or freed, a chain is set or paragraphs are renumbered after
  // a structural change, so that views remembering a paragraph know to forget it.
  uint32_t ParChainStamp = 0;
  // Calls `visit` for every place the text keeps as paragraph, line and position: the cursor, both
  // selection ends, the body cursor saved while a header or footer is edited and the places a
  // swapped-in special text saved. Layout turns them into offsets before lines are rebuilt.
  virtual void ForEachKeptPlace(const std::function<void(TParagraph*& par, TLine*& line, int& pos)>& visit);

  // Editing primitives. Positions are inside the line unless a paragraph position is named.
  // Replaces count characters at pos by length characters of text, each with `attr` (nil: the
  // attribute at pos); returns the change of the line length (0 when the line was only cut).
  int SetBufferAt(TParagraph* par, TLine* line, int pos, int count, const char* text, int length, const TAttr* attr);
  // Puts one character (nil line: paragraph position); false when protected, in a cell merged from
  // more than 239 cells (with a beep) or when the line cannot grow.
  bool PutCharAt(TParagraph* par, TLine* line, int pos, char ch, const TAttr* attr);
  // Inserts a zero-terminated text as lines of their own at paragraph position pos.
  void InsertTextAt(TParagraph* par, int pos, const char* text, const TAttr* attr);
  void DeleteTextAt(TParagraph* par, int pos, int count);
  // Copies up to count characters from paragraph position pos (buffer of count + 1).
  int GetTextAt(const TParagraph* par, int pos, int count, char* buffer) const;
  void ChangeAttrAt(TParagraph* par, int pos, int count, const TAttr* attr);
  bool DeleteCharAt(TParagraph* par, TLine* line, int pos);
  void DeleteMarkedChar(TParagraph* par);
  bool BreakParagraphAt(TParagraph* par, TLine* line, int pos);
  // Deletes from (par1, line1, pos1) to (par2, line2, pos2); nil par1 is the start of the text, nil
  // par2 its end. The cursor keeps its flat position.
  void DeleteSection(TParagraph* par1, TParagraph* par2, TLine* line1, TLine* line2, int pos1, int pos2);
  // Inserts a separate chain of paragraphs (which it consumes) at a position; the variables come back
  // at the end of the inserted text. False for a table into a table and for text into a cell.
  bool InsertParAt(TParagraph*& par, TLine*& line, int& pos, TParagraph* chain);
  // The undo kind of the running operation (pasting sets wputPaste).
  TWPUndoKind UndoKind = wputNone;
  bool IsProtected(TParagraph* par, TLine* line, int pos);
  // The partner of a code character; the variables are left on it. Nil when the document ends.
  TAttr* FindCode(bool forward, TParagraph*& par, TLine*& line, int& pos, uint32_t reference);
  // Marks the partner of a code with afsDelete and returns its paragraph.
  TParagraph* DeleteCode(bool forward, TParagraph* par, TLine* line, int pos, uint32_t reference);
  int GetPar(int n, char* buffer, int size) const;
  int GetParLength(const TParagraph* par) const;
  int GetParLen(int n) const;
  int Count_Char(const TParagraph* par) const;
  // A new paragraph holding the text after paragraph n (the first for 0), as PutPar puts it; a
  // given attribute becomes the current one.
  void InsertPar(int n, const char* text, int length, const TAttr* attr);
  void DeletePar(int n);
  // Copies the text and/or the attributes; never writes beyond max entries (a CR LF pair that does
  // not fit is left out). Returns the count.
  int GetBuf(char* buffer, TAttr* attrs, int max);
  AnsiString GetWordFromLinePos(const TLine* line, int pos) const;
  // Applies the options present in a property bundle (values beyond the fields are clamped).
  void ApplyPProp(TParagraph* par, const TParagraphProperty& prop);
  // Appends the props' text as a new line of the paragraph.
  void FastInputText(TParagraph*& par, TParProps& props);
  // Appends a paragraph after `par` (or fills the document's only, empty paragraph).
  void FastAddText(TParagraph*& par, TParProps& props);

  // Fills the block from the cursor (init) and, with a selection, the varies flags over it.
  void GetBlockAttr(TWPBlockAttribute& block, bool init);

  // Tables: runs of cell paragraphs; widths and starts are shares of the row in 1/255.
  int NewTable(const AnsiString& name, const AnsiString& command, int gap, int left, int right);
  void ModifyTable(int number, const AnsiString& name, const AnsiString& command, int left, int right, int gap);
  // Appends one row of `count` cells, one per props element.
  void FastAddTable(TParagraph*& par, int count, TParProps* props);
  void CreateTableCWidth(TParagraph*& par, int columns, int rows, const int* widths, bool borders);
  // Turns the table from the paragraph's row on into normal paragraphs; returns the paragraph after.
  TParagraph* DeleteTable(TParagraph*& par);
  void SplitCell(TParagraph* par, bool swap);
  void DeleteCell(TParagraph* par);
  void SplitCells();
  void CombineCells();
  void DeleteCells();
  bool SelectCells(TParagraph* from, TParagraph* to);
  bool KeepRowWidths = false;  // FastAddTable leaves a row short of 255 as given

  // Codes and text objects: characters 1 (an object), 2 and 3 (start and end of a code pair) with
  // afsIsObject and the number of their object reference item.
  int FindCodeInPar(const TParagraph* par, TTextObjCodes code);
  // The first object or code-start character at or after the place whose reference is in the list
  // (numbers); the variables are left on it. 0 at the end of the document.
  int FindSingleCode(TParagraph*& par, TLine*& line, int& pos, const TList* references);
  // Every object and code-start character (filtered by reference when a filter is given); any list
  // may be nil. The fourth list gets the reference numbers.
  int FindCodesFromTagList(TList* pars, TList* lines, TList* positions, TList* references, const TList* filter);
  // The innermost code pair of that kind (any for wpcoNone) enclosing the position; with a list all
  // of them, innermost first, and 0.
  int InsideCodeNr(TParagraph* par, TLine* line, int pos, TTextObjCodes code, TList* list);
  void DecListRefs(TLine* line) { ChangeListRefs(line, false); }
  void IncListRefs(TLine* line) { ChangeListRefs(line, true); }
  void FormatLinesWithCodes(bool onlyLaidOut);
  // Marks the paragraphs holding characters with one of the styles (objects: only those of the
  // watched reference when one is set). False in plain format or while busy.
  bool MarkTextWithAttr(WrtStyle styles);
  uint32_t WatchedReference = 0;
  AnsiString GetObjectText(TTextObj* object, TParagraph* par, TLine* line, int pos, char ch);
  void ObjectSetBounds(TWPObjectBase* object, int width, int height);
  // Every embedded object forgets its graphic id.
  void TxtObjClearGraphicIDs();
  // Asks the owner control about every embedded object it has not been asked about yet.
  void TxtObjCheckProperties();
  // Passes every word to OnWord until it answers false.
  void EnumWords();
  // Style names (stored in lower case; numbers from 1).
  int GetStyleNrForName(const AnsiString& name);
  AnsiString GetStyleNameForNr(int n) const;
  void StyleReplace(const AnsiString& oldName, const AnsiString& newName);
  // Which character values are the same throughout the paragraph.
  void FindEqualCharAttr(int font, int size, TAttr& attr, TWPStyleElementsChar& elements, const TParagraph* par) const;
  // Characters whose value of an element differs from `attr` get its style lock bit.
  void LockDiffCharAttr(const TAttr& attr, TWPStyleElementsChar elements, TParagraph* par);

  // Paragraph n from 0; the last one for n beyond the end when asked, else nil.
  TParagraph* ParagraphByNumber(int n, bool lastWhenBeyond) const;

  // Cursor, positions and counts (a flat position counts every character and 1 per paragraph end).
  int GetCPPosition() const;
  void SetCPPosition(int position);
  bool Eof() const;
  bool Bof() const;
  bool Empty() const;
  void UnReadChar();
  // Inserts the text (up to a zero byte) with one attribute at the cursor as new lines of the
  // cursor paragraph; a text longer than one line holds is spread over several.
  void InsertTextAtCP(std::string_view text, const TAttr& attr);
  int Count_Par(const TParagraph* from, const TParagraph* to) const;
  TLine* Get_LastLine(const TParagraph* par) const;
  int GetParCount() const;
  int GetLineCount() const;
  int GetWordCount() const;
  int GetPageCount() const;
  bool IsLastPage(int page);
  // Forgets the page count IsLastPage keeps (pagination changed it).
  void DiscardPageCount() { FLastPageKnown = false; }
  int LastPageIndex() const { return FLastPageKnown ? FLastPage : 0; }
  int TwipToScreen(int x) const;
  int ScreenToTwip(int x) const;
  void SetColorTable(int index, TColor color);
  TColor GetColorTable(int index) const;
  int AddColor(TColor color);

  // Special texts and watermarks.
  TWPHeaderFooterCollection& HeaderFooter() const { return *FHeaderFooter; }
  TWPSpecialTextProperty* AddSpecialText();
  TWPSpecialTextProperty* CreateSpecialText(TWPPagePropertyRange range, TWPPagePropertyKind kind, int section = 0);
  TWPSpecialTextProperty* GetSpecialText(int n) const;
  int SpecialTextCount() const { return FHeaderFooter->Count(); }
  void DeleteSpecialText(int n);
  void FreeSpecialTexts();
  // The item of exactly that range and kind in the section (0: the first section).
  TWPSpecialTextProperty* FindSpecialTextRange(TWPPagePropertyRange range, TWPPagePropertyKind kind,
                                               int section = 0) const;
  // Of the items of that range and kind in all sections, the one that `height` measures tallest
  // (the first of equals); nil when there is none.
  TWPSpecialTextProperty* FindTallestSpecialTextRange(TWPPagePropertyRange range, TWPPagePropertyKind kind,
                                                      const std::function<int(TWPSpecialTextProperty*)>& height) const;
  // The text to print on a page (from 0). Pages are taken as laid out (TLine::Page): the page's
  // section is the section of its first line; its texts are those of that section, or, for a kind
  // it has none of, of the nearest section before it that has some. A section's first page is
  // its first page for the first-page texts.
  TWPSpecialTextProperty* FindSpecialText(int page, TWPPagePropertyKind kind, bool lastPage) const;
  // Sections.
  // True when some paragraph of the body starts a section after the first.
  bool HasSections() const;
  // A section id no paragraph or special text uses yet.
  int32_t NewSectionID();
  // The section of paragraph `par` of the body (0: the first section).
  int32_t SectionOfPar(const TParagraph* par) const;
  // The first paragraph of the body, also while a header or footer is edited.
  TParagraph* BodyFirstPar() const;
  bool HasHeaderOrFooter() const;
  TWPWatermarkProperty* AddWatermark();
  TWPWatermarkProperty* CreateWatermark(TWPPagePropertyRange range);
  TWPWatermarkProperty* FindWatermarkRange(TWPPagePropertyRange range) const;
  TWPWatermarkProperty* FindWatermark(int page) const;
  TWPWatermarkProperty* GetWatermark(int n) const;
  int WatermarkCount() const { return static_cast<int>(FWatermarks.size()); }
  void DeleteWatermark(int n);
  void FreeWatermarks();
  void SetWorkOnOptions(TWPWorkOnOptions value);
  TWPWorkOnOptions WorkOnOptions() const { return FWorkOnOptions; }
  bool SelectWorkOnTextID(int id);
  int WorkOnTextID() const { return FWorkOnTextID; }
  TWPPagePropertyRange WorkOnTextRange() const { return FWorkOnTextRange; }
  // The range used when switching to a header or footer.
  TWPPagePropertyRange WorkOnRange = wpraOnAllPages;
  // The special text whose chain the document edits, nil for the body.
  TWPSpecialTextProperty* SwappedInText() const { return FSwappedIn; }

  // Outline levels: a paragraph's children follow it with a smaller OutlineLevel; paragraphs are
  // addressed by their serial id (0 names none).
  bool LEVELMoveTo(int key);
  bool LEVELMoveToLast(int key);
  int LEVELChild();
  int LEVELParent();
  int LEVELNext();
  int LEVELPrev();
  bool LEVEL();
  int LEVELLevel();
  int LEVELAdd(int key);
  int LEVELAddChild(int key);
  int LEVELInsertChild(int key);
  void LEVELDeleteChild(int key);
  void LEVELDelete(int key);
  void LEVELInc();
  void LEVELDec();
  bool LEVELMoveLevelUp();
  bool LEVELMoveLevelDown();
  void LEVELCollapse();
  void LEVELExpand(bool all);
  bool GetLEVELCollapsed();
  void SetLEVELCollapsed(bool value);
  // Recomputes the hidden flags of collapsed branches, lays out, shows the cursor, repaints.
  void LEVELRefresh();

  // Numbering.
  TWPRTFNumberingStyleCollection& NumberStyles() const { return *FNumberStyles; }
  AnsiString GetNumberText(const TParagraph* par, TWPRTFNumberingStyle*& style) const;
  // The same, with the styles found through an index of them.
  AnsiString GetNumberText(const TParagraph* par, TWPRTFNumberingStyle*& style,
                           const TWPNumberStyleIndex& index) const;
  void RenumberText();
  // What RenumberText does to a text none of whose paragraphs is numbered, without the walk:
  // the numbering styles' counters restart (OnRenumber, when set, runs instead).
  void RenumberUnnumberedText();
  int NumberIndent = 360;  // default numbering indent (twips)
  TWPRTFEngineOptions EngineOptions;
  TParagraph* JustCreatedPar = nullptr;  // made by a paragraph break while typing

  // Memory formats, attributes, font cache.
  void SetMemoryFormat(TWPMemoryFormat format);
  TWPMemoryFormat MemoryFormat() const { return FPlainMemory ? fmPlainText : fmRichText; }
  void Make_RichText();
  void Make_PlainText();
  bool IsPlainText() const;
  void SetFontCache(int n);
  void ClearFontCache();
  int32_t* FontCacheRecord() { return FFontCache.data() + FFontCacheCurrent * FontCacheRecordSize; }
  int FontCacheCount() const { return static_cast<int>(FFontCache.size() / FontCacheRecordSize); }
  static constexpr int FontCacheRecordSize = 265;
  bool UseAutoTab(const TParagraph* par, const TLine* line) const;
  void DoCheckTabs();

  // Selection.
  void CheckSelectionEvent();
  void ClearAllSelectionFlags();
  void ClearSelection();
  bool SelectionChanged = false;
  // An embedded object (and its reference entry) is about to be freed: nothing may point to it.
  void ForgetObject(const TWPObjectBase* object, const TTextObj* data);

  // Clearing.
  void ClearBody(bool create);

  // Progress and status.
  int WPGaugeIn(int steps);
  void WPGaugeInc(int step);
  void WPGaugeOut();
  void WPGaugeReset();
  void WPGaugeRestrictSub(int percent);
  void Error(TWPError error);

  // Cursor and selection.
  TParagraph* CPPar = nullptr;
  TLine* CPLine = nullptr;
  int CPPosition = 0;
  TParagraph* BlockStartPar = nullptr;
  TParagraph* BlockEndPar = nullptr;
  TLine* BlockStartLine = nullptr;
  TLine* BlockEndLine = nullptr;
  int BlockStartPos = 0;
  int BlockEndPos = 0;
  bool BlockOrder = true;
  int SelectedCellCount = 0;
  TTextObj* SelectedTextObj = nullptr;
  TWPObjectBase* SelectedObject = nullptr;
  TObject* SelectedExtraObject = nullptr;
  bool WorkingOnSpecialText = false;  // a special text swapped in through SetWorkOnText

  // Attributes.
  TAttr ActAttr;
  TAttr DefaultAttr;
  TAttr ZeroAttr;
  std::array<std::unique_ptr<TCharacterAttr>, 7> SpecialAttrs;
  TCharacterAttr& InsertPointAttr() const { return *SpecialAttrs[0]; }
  TCharacterAttr& HiddenTextAttr() const { return *SpecialAttrs[1]; }
  TCharacterAttr& AutomaticTextAttr() const { return *SpecialAttrs[2]; }
  TCharacterAttr& HyperlinkTextAttr() const { return *SpecialAttrs[3]; }
  TCharacterAttr& ProtectedTextAttr() const { return *SpecialAttrs[4]; }
  TCharacterAttr& BookmarkTextAttr() const { return *SpecialAttrs[5]; }
  TCharacterAttr& FieldObjectTextAttr() const { return *SpecialAttrs[6]; }

  // Lists.
  TWPTableList TableList;
  TWPFootnoteList FootnoteList;
  TWPObjReferenceList ObjReferenceList{this};
  TWPInsertpointList InsertpointList;
  TStringList StyleNames;
  TWPRTFExtraDataCollection RTFVariables;
  TList GeneralList;

  // Options and modes.
  bool Busy = false;
  bool Use256Colors = true;
  bool DontInheritBorders = false;  // one-shot, read by NewParagraph
  bool Inserting = true;
  bool HideInsertpoints = false;
  bool HideAutomatic = false;
  TProtectProp ProtectedProp;
  bool Rm1440 = false;
  bool ZoomOff = false;
  int Zoom = 100;
  int ScreenPixelsPerInch;
  int LayoutTwips = 1440;
  int TwipsPer1440 = 1440;  // twips per 1440 screen units at the current zoom (painting layer)
  int DefaultLineHeight = 16;
  bool ShowProgress = true;
  // The painting layer draws a background behind the text (else it is BackgroundColor).
  bool PaintsBackground = false;
  TColor BackgroundColor = clWindow;
  AnsiString FileName;
  int CursorX = 0, CursorY = 0;  // kept by the painting layer, twips
  // Protection switches.
  bool ProtectionOff = false;
  bool IgnoreProtection = false;
  bool EditHiddenText = false;
  bool NoProtectedNotify = false;
  bool ProtectInsertpointsAlways = false;  // even in insert mode
  TWPEditOptions EditOptions;
  TWPViewOptions ViewOptions;
  bool CodesDeleted = false;  // set by DeleteCode
  // Flags of Clear.
  bool KeepSpecialTexts = false;
  bool KeepUndo = false;
  bool KeepFontCache = false;
  bool KeepHeader = false;

  // Events (called only when set).
  std::function<void(TObject* sender, int value)> OnSetGaugeValue;
  std::function<void(TObject* sender, TWPStatusItemCont item, const AnsiString& text, const AnsiString& text2)>
      OnSetStatusString;
  std::function<void(TObject* sender, const AnsiString& text, int value)> OnProtectedChange;
  std::function<void(TObject* sender)> OnChangeSelection;
  std::function<void(TObject* sender, TWPError error)> OnError;
  std::function<bool(TParagraph* par, TLine* line, int pos)> OnIsProtected;
  std::function<void()> OnRenumber;
  // (owner, var text, position, line, paragraph, object, is an end, is a start, first and second string)
  std::function<void(TObject* sender, AnsiString& text, int pos, TLine* line, TParagraph* par, TTextObj* object,
                     bool isEnd, bool isStart, const AnsiString& first, const AnsiString& second)>
      OnCodeGetText;
  // (owner, bookmark name, var done, var text, object, format)
  std::function<void(TObject* sender, const AnsiString& bookmark, bool& done, AnsiString& text, TTextObj* object,
                     const AnsiString& format)>
      OnReferenceGetText;
  std::function<bool(const AnsiString& word)> OnWord;
  std::function<bool(char ch)> OnIsWordDelimiter;

protected:
  // Changes the chain head, keeping a swapped-in special text's pointer in step.
  void SetFirstPar(TParagraph* par);
  // Clears every pointer of cursor and selection into `par` (about to be freed).
  void ForgetParagraph(const TParagraph* par);
  // Moves every position held in `from` (cursor, selection, saved body and special-text cursors)
  // to (to, line, pos).
  void MovePositionsToParagraph(const TParagraph* from, TParagraph* to, TLine* line, int pos);
  // Positions beyond the line's length come back to its end.
  void ClampPositionsIn(const TLine* line);
  // Positions behind a character dropped at `at` of the line move back by one.
  void KeepPositionsAtDrop(const TLine* line, int at);
  // Moves the characters from pos into a new line after it; nil when there are none.
  TLine* SplitLineAt(TLine* line, int pos);
  // New lines after `after` (a chain of its own for nil) holding the text; returns the first.
  TLine* AppendTextLines(TLine* after, std::string_view text, const TAttr& attr);
  // The text becomes the line's content, every character with `attr`; what the line cannot take
  // goes on in new lines after it. A line that cannot grow keeps its text.
  void SetLineText(TParagraph* par, TLine* line, const char* text, int length, const TAttr& attr);
  bool CharIsProtected(TParagraph* par, TLine* line, int at);
  // True when characters from..to of the line may go in one move (no object, nothing protected).
  bool CanDropRange(const TLine* line, int from, int to) const;
  void DeleteInLine(TParagraph* par, TLine* line, int from, int to);
  // The props' text: one object character for an embedded object (added to the object references).
  std::string_view PropsText(TParProps& props);
  void FillFromProps(TParagraph* par, TLine* line, std::string_view chars, const TParProps& props);
  TWPCell& CellOf(TParagraph* par);
  void SwapLines(TParagraph* a, TParagraph* b);
  void ForSelectedCells(const std::function<void(TParagraph*)>& action);
  void EmptyParagraph(TParagraph* par);
  // Removes a cell paragraph the way DeleteParagraph and DeletePar do (see there).
  void RemoveCellParagraph(TParagraph* par);
  // The flat position of a place (see GetCPPosition).
  int FlatPosition(const TParagraph* par, const TLine* line, int pos) const;
  bool IsCodeItem(uint32_t reference, TTextObjCodes code);
  void ChangeListRefs(TLine* line, bool take);

private:
  struct TGaugeRange {
    int End = 0;
    int Current = 0;
    int Share = 100;
    int Steps = 0;
    int LastStep = 0;
    double UnitsPerStep = 0;
    int Interval = 0;
  };
  struct TSelectionCopy {
    TParagraph* StartPar = nullptr;
    TParagraph* EndPar = nullptr;
    TLine* StartLine = nullptr;
    TLine* EndLine = nullptr;
    int StartPos = 0, EndPos = 0, Cells = 0;
    bool operator==(const TSelectionCopy&) const = default;
  };

  // The body's and every special text's paragraph chain.
  std::vector<TParagraph*> AllChains() const;
  void ReportGauge(int value);
  bool GaugeActive() const;
  TWPSpecialTextProperty* ItemForWorkOn(TWPWorkOnOptions options, TWPPagePropertyRange range);
  void SwapBackSilently();

  TComponent* FOwner;
  TParagraph* FFirstPar = nullptr;
  std::unique_ptr<TTextHeader> FHeader;
  std::unique_ptr<TWPHeaderFooterCollection> FHeaderFooter;
  std::unique_ptr<TWPRTFNumberingStyleCollection> FNumberStyles;
  std::vector<TWPWatermarkProperty*> FWatermarks;
  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TWPUndoStack> FOwnUndoStack;
  uint32_t FSerial = 0;
  bool FPlainMemory = false;
  TWPLineBlocks FLineBlocks;
  size_t FLineBytesMade = 0;  // rich line buffers made so far (see LineBlocksFrom)
  // The large blocks when the text is long enough for them, else nil.
  bool FLineBlocksEnded = false;  // see EndLineBlocks
  int FBulkEdits = 0;             // see BeginBulkEdit
  TWPLineBlocks* LineBlocks()
  {
    return !FLineBlocksEnded && FLineBytesMade >= LineBlocksFrom ? &FLineBlocks : nullptr;
  }
  // Work-on text.
  TWPWorkOnOptions FWorkOnOptions = wpBody;
  TWPPagePropertyRange FWorkOnTextRange = wpraOnAllPages;
  int FWorkOnTextID = 0;
  TWPSpecialTextProperty* FSwappedIn = nullptr;
  TWPSpecialTextProperty* FWorkOnTarget = nullptr;
  TParagraph* FSavedBodyFirst = nullptr;
  TParagraph* FSavedBodyPar = nullptr;
  TLine* FSavedBodyLine = nullptr;
  int FSavedBodyPos = 0;
  int32_t FSectionCounter = 0;
  // Page count kept by IsLastPage.
  bool FLastPageKnown = false;
  int FLastPage = 0;
  // Font cache.
  std::vector<int32_t> FFontCache;
  int FFontCacheCurrent = 0;
  int FFontCacheCounter = 0;
  std::vector<TGaugeRange> FGauge;
  TSelectionCopy FLastSelection;
  friend class TWPSpecialTextProperty;
  friend class TWPWatermarkProperty;
  friend class TZOZerizUndoObject;
  friend class TWPHeaderFooterCollection;
};

}  // namespace ampwise
