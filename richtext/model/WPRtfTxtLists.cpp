// Item lists of the document: tables, footnotes, insert points, object references and strings.
#include <algorithm>

#include "platform/core/AnsiString.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

namespace {

const char* const WrongItemMessage = "TWPList was not created with correct Item";

}  // namespace

// ---------------------------------------------------------------------------------------------
// TWPCustomList

TWPCustomList::~TWPCustomList()
{
  // Subclasses that release data of their own empty the list in their destructors.
  TWPListItem* item = FFirst;
  while (item) {
    TWPListItem* next = item->Next;
    delete item;
    item = next;
  }
}

// InitItem is the hook for clearing an item's contents before it goes; the base version has
// nothing to clear.
void TWPCustomList::DestroyItem(TWPListItem* item)
{
  InitItem(item);
  delete item;
}

// The reference count, the links and Source are not taken over; the copy belongs to no list until
// the caller links it.
TWPListItem* TWPCustomList::GetItemCopy(const TWPListItem* item) const
{
  TWPListItem* copy = NewItem();
  copy->Number = item->Number;
  copy->Flags = item->Flags;
  copy->Group = item->Group;
  return copy;
}

void TWPCustomList::InitItem(TWPListItem* item) {}

// Links a new item and makes it current. A number of 0 or less becomes FHighest + 1. Numbers above
// FHighest go to the end, others to the front: adding 3 to 1, 2, 5 gives 3, 1, 2, 5. Duplicates
// are not looked for here, which is why Insert calls Find first.
void TWPCustomList::InternAdd(TWPListItem* item)
{
  ++item->RefCount;
  FEnd = false;
  if (item->Number <= 0)
    item->Number = FHighest + 1;
  if (item->Number > FHighest) {
    FHighest = item->Number;
    item->Prev = FLast;
    item->Next = nullptr;
    if (FLast)
      FLast->Next = item;
    else
      FFirst = item;
    FLast = item;
  } else {
    item->Prev = nullptr;
    item->Next = FFirst;
    if (FFirst)
      FFirst->Prev = item;
    else
      FLast = item;
    FFirst = item;
  }
  SetCurrent(item);
}

// With KeepCurrent set and an item current, nothing is added and that item's number is returned.
// Push has no such shortcut.
int TWPCustomList::Append()
{
  if (KeepCurrent && FCurrent)
    return FCurrent->Number;
  TWPListItem* item = NewItem();
  item->Group = CurrentGroup;
  InternAdd(item);
  return item->Number;
}

TWPListItem* TWPCustomList::Push()
{
  TWPListItem* item = NewItem();
  item->Group = CurrentGroup;
  InternAdd(item);
  return item;
}

// Returns the item that is last after the removal, or null once the list is empty; the removed
// item is already freed.
TWPListItem* TWPCustomList::Pop()
{
  if (FLast)
    DeleteItem(FLast);
  return FLast;
}

int TWPCustomList::IncRef(int n)
{
  TWPListItem* item = Find(n);
  return item ? ++item->RefCount : 0;
}

int TWPCustomList::DecRef(int n)
{
  TWPListItem* item = Find(n);
  if (!item)
    return 0;
  const int count = --item->RefCount;
  // An item is freed when its count falls below zero, not at zero: from 1, the first call leaves 0
  // and the item stays, the second gives -1 and deletes it. `count` was taken beforehand because
  // the item may be gone by the return.
  if (FreeBelowZero && count < 0)
    DeleteItem(item);
  return count;
}

void TWPCustomList::Assign(const TWPCustomList* source)
{
  if (!source)
    return;
  // The size stands for the kind of item; lists with different data parts cannot be copied into
  // each other.
  if (source->FItemSize != FItemSize)
    throw EWPEngineModeError(WrongItemMessage);
  const int group = CurrentGroup;
  // Group 0 makes Clear remove the items of all groups; the caller's group is put back right
  // after.
  CurrentGroup = 0;
  Clear();
  CurrentGroup = group;
  FHighest = source->FHighest;
  // Links the copies by hand to keep the source's order and numbers. FHighest already has its
  // final value, so InternAdd would put each copy at the front and reverse the list.
  for (const TWPListItem* s = source->FFirst; s; s = s->Next) {
    TWPListItem* copy = GetItemCopy(s);
    copy->Prev = FLast;
    copy->Next = nullptr;
    if (FLast)
      FLast->Next = copy;
    else
      FFirst = copy;
    FLast = copy;
  }
}

TWPListItem* TWPCustomList::First()
{
  // FEnd is taken from FCurrent after SetCurrent, so it reports what really became current. The
  // other three steps do the same.
  SetCurrent(FFirst);
  FEnd = FCurrent == nullptr;
  return FCurrent;
}

TWPListItem* TWPCustomList::Last()
{
  SetCurrent(FLast);
  FEnd = FCurrent == nullptr;
  return FCurrent;
}

// Once past the end there is no current item, and further calls stay there; First or Last starts a
// new walk.
TWPListItem* TWPCustomList::Next()
{
  SetCurrent(FCurrent ? FCurrent->Next : nullptr);
  FEnd = FCurrent == nullptr;
  return FCurrent;
}

TWPListItem* TWPCustomList::Prev()
{
  SetCurrent(FCurrent ? FCurrent->Prev : nullptr);
  FEnd = FCurrent == nullptr;
  return FCurrent;
}

// Looks up a number without moving the current item. The last hit, the end of the list and the
// neighbours of the last hit are tried before the full scan: after finding 7, a search for 8
// succeeds at once if 8 is linked next to it. Numbers of 0 or less are never found.
TWPListItem* TWPCustomList::Find(int n)
{
  if (n <= 0) {
    FEnd = true;
    return nullptr;
  }
  TWPListItem* hit = nullptr;
  if (FFound && FFoundNr == n)
    hit = FFound;
  else if (FLast && FLast->Number == n)
    hit = FLast;
  else if (FFound && FFound->Next && FFound->Next->Number == n)
    hit = FFound->Next;
  else if (FFound && FFound->Prev && FFound->Prev->Number == n)
    hit = FFound->Prev;
  else
    for (TWPListItem* item = FFirst; item && !hit; item = item->Next)
      if (item->Number == n)
        hit = item;
  if (hit)
    CacheHit(hit);
  else
    FEnd = true;
  return hit;
}

// Unlike Find, a hit also becomes the current item, which AddUnique of the object list relies on.
// Without a hit the current item stays and FEnd is set.
TWPListItem* TWPCustomList::FindFirst(const std::function<bool(TWPListItem*)>& match)
{
  for (TWPListItem* item = FFirst; item; item = item->Next)
    if (match(item)) {
      SetCurrent(item);
      CacheHit(item);
      return item;
    }
  FEnd = true;
  return nullptr;
}

void TWPCustomList::SetFlag(int n, uint8_t flag, bool value)
{
  if (TWPListItem* item = Find(n))
    item->Flags = value ? item->Flags | flag : item->Flags & ~flag;
}

bool TWPCustomList::GetFlag(int n, uint8_t flag)
{
  TWPListItem* item = Find(n);
  // With a mask of several bits, one set bit is enough. An unknown number reads as false.
  return item && (item->Flags & flag);
}

void TWPCustomList::SetAString(int n, const AnsiString& value)
{
  if (TWPListItem* item = Find(n))
    SetItemString(item, value);
}

AnsiString TWPCustomList::GetAString(int n)
{
  TWPListItem* item = Find(n);
  return item ? GetItemString(item) : AnsiString();
}

void TWPCustomList::Delete(int n)
{
  if (TWPListItem* item = Find(n))
    DeleteItem(item);
}

void TWPCustomList::Move(int n)
{
  if (TWPListItem* item = Find(n))
    SetCurrent(item);
}

// Returns the item with this number, making it if needed. Looking it up first keeps the number
// unique in the list.
TWPListItem* TWPCustomList::Insert(int n)
{
  if (n <= 0)
    return nullptr;
  if (TWPListItem* item = Find(n)) {
    SetCurrent(item);
    return item;
  }
  TWPListItem* item = NewItem();
  item->Number = n;
  item->Group = CurrentGroup;
  InternAdd(item);
  return item;
}

void* TWPCustomList::GetItemDataP(int n)
{
  TWPListItem* item = Find(n);
  return item ? ItemData(item) : nullptr;
}

void* TWPCustomList::CurrentData()
{
  return FCurrent ? ItemData(FCurrent) : nullptr;
}

// Unlinks the item, repairs FCurrent and FFound, and destroys it last. The order matters:
// DestroyItem of the object list searches the remaining items for the same object and must not
// meet this one. FHighest is left alone, so Append does not hand out the freed number again before
// a Clear.
void TWPCustomList::DeleteItem(TWPListItem* item)
{
  if (!item)
    return;
  if (item->Prev)
    item->Prev->Next = item->Next;
  else
    FFirst = item->Next;
  if (item->Next)
    item->Next->Prev = item->Prev;
  else
    FLast = item->Prev;
  if (item == FCurrent) {
    TWPListItem* next = item->Next ? item->Next : item->Prev;
    // Only items of the current group may become current.
    const bool forward = item->Next != nullptr;
    while (next && CurrentGroup != 0 && next->Group != CurrentGroup)
      next = forward ? next->Next : next->Prev;
    SetCurrent(next);
  }
  // The lookup cache would otherwise keep pointing at freed memory, and the next Find would use
  // it.
  if (item == FFound) {
    FFound = nullptr;
    FFoundNr = -1;
  }
  item->Next = item->Prev = nullptr;
  DestroyItem(item);
}

void TWPCustomList::Clear()
{
  // `next` is read before the deletion, which resets the item's links and frees it.
  TWPListItem* item = FFirst;
  while (item) {
    TWPListItem* next = item->Next;
    if (InGroup(item))
      DeleteItem(item);
    item = next;
  }
  // Other groups may still hold items, so the highest number is worked out anew. If group 1 held 1
  // and 4 and group 2 holds 3, clearing group 1 leaves 3 and the next new item gets 4.
  FHighest = 0;
  for (item = FFirst; item; item = item->Next)
    FHighest = std::max(FHighest, static_cast<int>(item->Number));
  if (!FFirst)
    SetCurrent(nullptr);
}

// Hands out pointers into the items, for all groups. They are good only as long as the items
// exist.
void TWPCustomList::FillDataList(TList* list)
{
  if (!list)
    return;
  for (TWPListItem* item = FFirst; item; item = item->Next)
    list->Add(ItemData(item));
}

// Setting the number to 0 makes InternAdd give the copy a new one. Source remembers where it came
// from, so AppendedCopyNr can tell a caller that an item was copied before and under which number.
int TWPCustomList::AppendCopy(TWPListItem* source)
{
  if (!source)
    return 0;
  TWPListItem* copy = GetItemCopy(source);
  copy->Number = 0;
  copy->Source = source;
  InternAdd(copy);
  return copy->Number;
}

int TWPCustomList::AppendedCopyNr(const TWPListItem* source) const
{
  if (!source)
    return 0;
  for (const TWPListItem* item = FFirst; item; item = item->Next)
    if (item->Source == source)
      return item->Number;
  return 0;
}

int TWPCustomList::AppendData(const void*)
{
  // Checked before anything is appended: a list with a data part cannot take raw data.
  if (FItemSize != WPListItemHeaderSize)
    throw EWPEngineModeError(WrongItemMessage);
  return Append();
}

// Compares addresses and never looks into `item`, so the pointer may be one whose item has been
// deleted.
bool TWPCustomList::Exists(const TWPListItem* item) const
{
  for (const TWPListItem* i = FFirst; i; i = i->Next)
    if (i == item)
      return true;
  return false;
}

int TWPCustomList::FindString(const AnsiString& value)
{
  TWPListItem* item = FindFirst([&](TWPListItem* i) { return SameText(GetItemString(i), value); });
  return item ? item->Number : 0;
}

// Continues after the current item, so FindString followed by repeated calls visits each match.
// When nothing is left there is no current item, and later calls return 0 until another is set.
int TWPCustomList::FindNextString(const AnsiString& value)
{
  TWPListItem* item = FCurrent ? FCurrent->Next : nullptr;
  for (; item; item = item->Next)
    if (SameText(GetItemString(item), value))
      break;
  SetCurrent(item);
  FEnd = item == nullptr;
  return item ? item->Number : 0;
}

bool TWPCustomList::FindStringList(const AnsiString& value, TList* list)
{
  // Without a list the numbers go to FResultList, which is emptied first. A caller's own list is
  // added to and keeps its contents.
  if (!list) {
    list = &FResultList;
    list->Clear();
  }
  bool found = false;
  for (TWPListItem* item = FFirst; item; item = item->Next)
    if (SameText(GetItemString(item), value)) {
      // The list stores pointers, so the item number itself is packed into one; it must be cast
      // back and never followed.
      list->Add(reinterpret_cast<void*>(static_cast<intptr_t>(item->Number)));
      found = true;
    }
  return found;
}

void TWPCustomList::GetStringList(TStrings* list) const
{
  if (!list)
    return;
  for (const TWPListItem* item = FFirst; item; item = item->Next)
    if (InGroup(item))
      list->Add(GetItemString(item));
}

void TWPCustomList::GetUsedStringList(TStrings* list) const
{
  if (!list)
    return;
  for (const TWPListItem* item = FFirst; item; item = item->Next)
    if (InGroup(item) && (item->Flags & WPListItemUsed))
      list->Add(GetItemString(item));
}

void TWPCustomList::ClearUsedFlags()
{
  for (TWPListItem* item = FFirst; item; item = item->Next)
    if (InGroup(item))
      item->Flags &= ~WPListItemUsed;
}

void TWPCustomList::ClearMarks()
{
  for (TWPListItem* item = FFirst; item; item = item->Next)
    if (InGroup(item))
      item->Flags &= ~WPListItemMarked;
}

// Relies on current marks: ClearUsedFlags first, then UpdateUsedFlags over the text, then this.
// Items not marked in between are deleted, within the current group.
void TWPCustomList::DeleteUnused()
{
  TWPListItem* item = FFirst;
  while (item) {
    TWPListItem* next = item->Next;
    if (InGroup(item) && !(item->Flags & WPListItemUsed))
      DeleteItem(item);
    item = next;
  }
}

// One test serves both ways: with `keepMarked` the unmarked items go, without it the marked ones.
void TWPCustomList::DeleteMarked(bool keepMarked)
{
  TWPListItem* item = FFirst;
  while (item) {
    TWPListItem* next = item->Next;
    const bool marked = item->Flags & WPListItemMarked;
    if (InGroup(item) && marked != keepMarked)
      DeleteItem(item);
    item = next;
  }
}

int TWPCustomList::DeleteAllInLin(TLine* line, int from, int to, TOneWrtStyle style)
{
  if (!line || !line->Attrs)
    return 0;
  // Clamps the range to the line, so callers may pass wider bounds; `to` itself is not included.
  from = std::max(from, 0);
  to = std::min(to, static_cast<int>(line->Length));
  int released = 0;
  for (int i = from; i < to; ++i) {
    TAttr& attr = line->Attrs[i];
    if (attr.Style.Contains(style) && attr.Reference != 0) {
      DecRef(static_cast<int>(attr.Reference));
      // Clearing the reference keeps a second run over the same characters from releasing it
      // again. The result counts the characters cleared.
      attr.Reference = 0;
      ++released;
    }
  }
  return released;
}

int TWPCustomList::DeleteAllInPar(TParagraph* par, TOneWrtStyle style)
{
  int released = 0;
  if (par)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      released += DeleteAllInLin(line, 0, line->Length, style);
  return released;
}

// Marks what the text uses from this paragraph to the end of the chain. It sets marks but clears
// none, so old ones remain unless ClearUsedFlags ran before.
void TWPCustomList::UpdateUsedFlags(TParagraph* from, TOneWrtStyle style)
{
  for (TParagraph* par = from; par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      if (!line->Attrs)
        continue;
      // Skips repeated lookups within a run: the references 4, 4, 4, 9, 4 cause three calls, for
      // 4, 9 and 4.
      uint32_t last = 0;
      for (int i = 0; i < line->Length; ++i) {
        const TAttr& attr = line->Attrs[i];
        if (!attr.Style.Contains(style) || attr.Reference == 0 || attr.Reference == last)
          continue;
        last = attr.Reference;
        SetUsed(static_cast<int>(attr.Reference), true);
      }
    }
}

// ---------------------------------------------------------------------------------------------
// Subclasses

int TWPInsertpointList::Add(const AnsiString& name, const AnsiString& command, const AnsiString& display, int format)
{
  TWPInsertpointData* data = AddItem();
  data->Name = name;
  data->Command = command;
  data->Display = display;
  data->Format = format;
  // AddItem leaves the new entry current, which is where its number is read from. The Add methods
  // of the tables and footnotes do the same.
  return Current()->Number;
}

int TWPTableList::Add(const AnsiString& name, const AnsiString& command, int left, int right, int gap)
{
  TWPTableData* data = AddItem();
  data->Name = name;
  data->Command = command;
  data->Left = left;
  data->Right = right;
  data->Gap = gap;
  return Current()->Number;
}

bool TWPTableList::GetLeftRight(int n, int& left, int& right)
{
  // An unknown number sets both edges to 0, so the return value is needed to tell it from a table
  // at 0.
  TWPTableData* data = GetData(n);
  left = data ? data->Left : 0;
  right = data ? data->Right : 0;
  return data != nullptr;
}

int TWPFootnoteList::Add(const AnsiString& text, char character, int number)
{
  TWPFootnoteData* data = AddItem();
  data->Text = text;
  data->Character = character;
  data->Number = number;
  return Current()->Number;
}

// The arguments are both key and result. A positive `number` decides alone, then a nonzero
// `footnoteNumber`, and the text is used only when neither is given. On success all three are
// filled from the item; on failure they stay unchanged.
bool TWPFootnoteList::FindFootnote(int& number, int& footnoteNumber, AnsiString& text)
{
  TWPListItem* item = nullptr;
  if (number > 0)
    item = Find(number);
  else if (footnoteNumber != 0)
    item = FindFirst([&](TWPListItem* i) { return static_cast<TItem*>(i)->Data.Number == footnoteNumber; });
  else
    item = FindFirst([&](TWPListItem* i) { return SameText(static_cast<TItem*>(i)->Data.Text, text); });
  if (!item)
    return false;
  const TWPFootnoteData& data = static_cast<TItem*>(item)->Data;
  number = item->Number;
  footnoteNumber = data.Number;
  text = data.Text;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Object references

TWPObjReferenceList::~TWPObjReferenceList()
{
  // The list is emptied here, while this class's DestroyItem can still be reached; in the base
  // destructor it no longer could. Group 0 includes the items of all groups.
  CurrentGroup = 0;
  Clear();
}

// Several entries may share one object, so it is released only with the last entry that holds it.
// The text is told to forget it first, then OnDestroyNotify may refuse the deletion by clearing
// `allowFree`.
void TWPObjReferenceList::DestroyItem(TWPListItem* item)
{
  TTextObj& data = static_cast<TItem*>(item)->Data;
  data.CName.clear();
  TWPObjectBase* object = data.Obj;
  data.Obj = nullptr;
  if (object && !FindFirstHolding(object)) {
    if (FText)
      FText->ForgetObject(object, &data);
    bool allowFree = true;
    if (object->OnDestroyNotify)
      object->OnDestroyNotify(object, allowFree);
    if (allowFree) {
      // The control hears of the object while it still exists, but not when the text's owner is
      // itself being destroyed.
      if (FText) {
        TComponent* owner = FText->Owner();
        if (!owner || !owner->Destroying())
          FText->OwnerControl().ObjectDestroying(object);
      }
      try {
        delete object;
      } catch (...) {
        // An object that fails while freeing is gone all the same.
      }
    } else if (object->TextObj == &data) {
      object->TextObj = nullptr;
    }
  }
  // Also needed when no object was released, because the selection may point at this entry all the
  // same.
  if (FText && FText->SelectedTextObj == &data)
    FText->SelectedTextObj = nullptr;
  delete item;
}

bool TWPObjReferenceList::FindFirstHolding(const TWPObjectBase* object) const
{
  for (const TWPListItem* item = FirstItem(); item; item = item->Next)
    if (static_cast<const TItem*>(item)->Data.Obj == object)
      return true;
  return false;
}

TWPListItem* TWPObjReferenceList::GetItemCopy(const TWPListItem* item) const
{
  TWPListItem* copy = TWPDataList::GetItemCopy(item);
  // Each list checks only its own entries before deleting an object. If a copy in another list
  // kept the pointer, both would delete it.
  static_cast<TItem*>(copy)->Data.Obj = nullptr;
  return copy;
}

int TWPObjReferenceList::DecRef(int n)
{
  TItem* item = FindAs<TItem>(n);
  if (!item)
    return 0;
  // Must come before the base call, which may delete the item. Clearing Painted stops FindXY from
  // hitting the object; in a batch the mark is left alone.
  if (!Batch)
    item->Data.Painted = false;
  return TWPDataList::DecRef(n);
}

// The object now belongs to the list: DestroyItem deletes it with its last entry unless its
// notification refuses.
TTextObj* TWPObjReferenceList::Add(TWPObjectBase* object)
{
  TTextObj* data = AddItem();
  data->Obj = object;
  return data;
}

int TWPObjReferenceList::AddUnique(const AnsiString& codeName, TTextObjCodes kind)
{
  int n = Find_CName(codeName, kind);
  if (n == 0) {
    AddItem();
    n = Current()->Number;
  }
  // Either way the wanted entry is current here, since Find_CName makes its hit current and
  // AddItem the new entry. A found entry takes over the caller's spelling of the name.
  TTextObj& data = static_cast<TItem*>(Current())->Data;
  data.Typ = wpotCode;
  data.CName = codeName;
  data.CodeKind = kind;
  return n;
}

// The last match is left current. With a null `list` the call only tells whether there is an entry
// of this type.
bool TWPObjReferenceList::GetPageGraphics(TList* list, int, TTextObjType type)
{
  bool added = false;
  for (TWPListItem* item = FirstItem(); item; item = item->Next) {
    TTextObj& data = static_cast<TItem*>(item)->Data;
    if (data.Typ == type) {
      if (list)
        list->Add(&data);
      SetCurrent(item);
      CacheHit(item);
      added = true;
    }
  }
  return added;
}

int TWPObjReferenceList::FindReference(const void* p)
{
  TWPListItem* item = FindFirst([&](TWPListItem* i) {
    const TTextObj& data = static_cast<TItem*>(i)->Data;
    // Accepts the address of the entry or of its object. The test for an object keeps a null `p`
    // from matching an entry that has none.
    return p == &data || (data.Obj && p == data.Obj);
  });
  return item ? item->Number : 0;
}

int TWPObjReferenceList::FindTag(const void* p)
{
  // Tries the current entry first, which saves the scan when the same one is asked for repeatedly.
  if (Current() && p == &static_cast<TItem*>(Current())->Data) {
    CacheHit(Current());
    return Current()->Number;
  }
  return FindReference(p);
}

int TWPObjReferenceList::FindName(const AnsiString& name)
{
  TWPListItem* item = FindFirst([&](TWPListItem* i) {
    const TTextObj& data = static_cast<TItem*>(i)->Data;
    return data.Obj && SameText(data.Obj->Name(), name);
  });
  return item ? item->Number : 0;
}

int TWPObjReferenceList::Find_CName(const AnsiString& name, TTextObjCodes kind)
{
  TWPListItem* item = FindFirst([&](TWPListItem* i) {
    const TTextObj& data = static_cast<TItem*>(i)->Data;
    return data.Typ == wpotCode && data.CodeKind == kind && SameText(data.CName, name);
  });
  return item ? item->Number : 0;
}

// Fills the list with item numbers as FindStringList does, but also makes each match current, so
// the last one stays so.
bool TWPObjReferenceList::Find_CNameList(const AnsiString& name, TTextObjCodes kind, TList* list)
{
  if (!list) {
    list = &ResultList();
    list->Clear();
  }
  bool found = false;
  for (TWPListItem* item = FirstItem(); item; item = item->Next) {
    const TTextObj& data = static_cast<TItem*>(item)->Data;
    if (data.Typ == wpotCode && data.CodeKind == kind && SameText(data.CName, name)) {
      list->Add(reinterpret_cast<void*>(static_cast<intptr_t>(item->Number)));
      SetCurrent(item);
      CacheHit(item);
      found = true;
    }
  }
  return found;
}

void TWPObjReferenceList::Get_CNames(TTextObjCodes kind, TStrings* list, bool usedOnly)
{
  if (!list)
    return;
  for (TWPListItem* item = FirstItem(); item; item = item->Next) {
    const TTextObj& data = static_cast<TItem*>(item)->Data;
    if (data.Typ == wpotCode && data.CodeKind == kind && (!usedOnly || (item->Flags & WPListItemUsed)))
      list->Add(data.CName);
  }
}

int TWPObjReferenceList::FindExtra(const AnsiString& name, TTextObjType type, TTextObjCodes kind)
{
  TWPListItem* item = FindFirst([&](TWPListItem* i) {
    const TTextObj& data = static_cast<TItem*>(i)->Data;
    // The name is compared exactly here, including case, unlike in Find_CName.
    return data.Typ == type && data.CodeKind == kind && data.Name == name;
  });
  return item ? item->Number : 0;
}

// Finds the painted object under a point. Left and top edges belong to it, right and bottom do
// not: at ScreenX 10 and ScreenW 5, x from 10 to 14 hits. The current entry is tested first, so it
// wins where objects overlap.
int TWPObjReferenceList::FindXY(int x, int y)
{
  auto hit = [&](TWPListItem* item) {
    const TTextObj& data = static_cast<TItem*>(item)->Data;
    return data.Obj && data.Painted && x >= data.ScreenX && x < data.ScreenX + data.ScreenW && y >= data.ScreenY &&
           y < data.ScreenY + data.ScreenH;
  };
  TWPListItem* found = nullptr;
  if (Current() && hit(Current()))
    found = Current();
  for (TWPListItem* item = FirstItem(); item && !found; item = item->Next)
    if (InGroup(item) && hit(item))
      found = item;
  if (!found)
    return 0;
  SetCurrent(found);
  CacheHit(found);
  return found->Number;
}

// Until an entry is marked as painted again, FindXY passes over it, so old screen positions cannot
// be hit.
void TWPObjReferenceList::ClearPainted()
{
  for (TWPListItem* item = FirstItem(); item; item = item->Next)
    static_cast<TItem*>(item)->Data.Painted = false;
}

// ---------------------------------------------------------------------------------------------
// TWPList

TWPList::~TWPList()
{
  // As in the object list, emptying must happen before the base destructor, or objects the list
  // owns would not be deleted.
  CurrentGroup = 0;
  Clear();
}

void TWPList::DestroyItem(TWPListItem* item)
{
  TWPListData& data = static_cast<TItem*>(item)->Data;
  if (OwnsObjects)
    delete data.Object;
  // The remembered number may be that of the item going away, and AddUnique would then return a
  // number that no longer exists.
  FLastUniqueNr = 0;
  FLastUnique.clear();
  delete item;
}

int TWPList::Add(const AnsiString& value)
{
  return AddObject(value, nullptr);
}

// With OwnsObjects set the list takes over the object and deletes it together with the item.
int TWPList::AddObject(const AnsiString& value, TObject* object)
{
  TWPListData* data = AddItem();
  data->String = value;
  data->Object = object;
  return Current()->Number;
}

// Returns the number of an equal string or adds it; case is ignored, so "Abc" and then "ABC" give
// one item with the first spelling. The last answer is remembered to save the search on repeated
// values. An empty string gives 0 and is not stored.
int TWPList::AddUnique(const AnsiString& value)
{
  if (value.empty())
    return 0;
  if (FLastUniqueNr != 0 && SameText(FLastUnique, value))
    return FLastUniqueNr;
  int n = FindString(value);
  if (n == 0)
    n = Add(value);
  FLastUnique = value;
  FLastUniqueNr = n;
  return n;
}

// ---------------------------------------------------------------------------------------------
// TWPObjectBase

TClass TWPObjectBase::StaticClass()
{
  return DefineClass<TWPObjectBase, TComponent>("TWPObjectBase");
}

TWPObjectBase::~TWPObjectBase()
{
  // Clears the outside pointer only if it still refers to this object; it may have been set to
  // another meanwhile.
  if (BackPointer && *BackPointer == this)
    *BackPointer = nullptr;
}

void TWPObjectBase::Update()
{
  // The flag stops the recursion that would arise if UpdateObject led back here. It is reset on an
  // exception too, or later updates would be ignored.
  if (FUpdating || !RTFText)
    return;
  FUpdating = true;
  try {
    RTFText->UpdateObject(this);
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TWPObjectBase::DrawBackground(TCanvas* canvas)
{
  if (!RTFText || !canvas)
    return;
  // The rectangle starts at 0, 0, so the canvas origin is taken to be the object's own corner, not
  // the page's.
  const TRect rect{0, 0, Bounds.Width(), Bounds.Height()};
  if (RTFText->PaintsBackground) {
    RTFText->DrawBackgr(canvas, rect, 0, 0, BackgroundPar, BackgroundLine);
  } else {
    canvas->Brush().SetColor(RTFText->BackgroundColor);
    canvas->FillRect(rect);
  }
}

void TWPObjectBase::Select(bool on)
{
  if (RTFText)
    RTFText->SelectTextObject(on ? TextObj : nullptr);
}

void TWPObjectBase::UpdateBoundScreen()
{
  if (RTFText)
    RTFText->UpdateObjectBoundScreen(this);
}

void TWPObjectBase::UpdateBoundCanvas()
{
  if (RTFText && !NoBoundCanvasUpdate)
    RTFText->UpdateObjectBoundCanvas(this);
}

AnsiString TWPObjectBase::SavingPath() const
{
  // The folder the document is being saved to, which a "Save as" may change; the file name the
  // status bar shows is no guide. Empty while no file save runs.
  const auto* io = dynamic_cast<const TWPRTFTextIo*>(RTFText);
  // The cast also gives null when there is no RTFText, so that case ends in an empty path too.
  return io && !io->SaveFileName.empty() ? WPDirectoryOf(io->SaveFileName) : AnsiString();
}

// Only compares the pointers and never follows them; either may be null. The object list calls it
// before freeing an object, so that no selection outlives it.
void TWPRTFText::ForgetObject(const TWPObjectBase* object, const TTextObj* data)
{
  if (object && SelectedObject == object)
    SelectedObject = nullptr;
  if (data && SelectedTextObj == data)
    SelectedTextObj = nullptr;
}

}  // namespace ampwise
