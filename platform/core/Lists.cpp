/*
 * Keeps ordered lists of pointers, of strings with attached objects, and of owned items. The
 * string algorithms (text, comma text, name=value lines, streaming) are written once on the
 * abstract list and reach storage through its virtual methods, so a concrete list's sorting,
 * comparison and notifications apply to them too. The concrete string list brackets its edits with
 * Changing and Changed. Items and their collection point at each other, and both links are changed
 * together in InsertItem and RemoveItem. Bulk edits run between BeginUpdate and EndUpdate, which
 * nest by a counter, so that listeners hear of the result once at the end.
 */
#include "platform/core/Lists.h"

#include <algorithm>
#include <numeric>

#include "platform/core/ComponentStream.h"
#include "platform/core/SaveFile.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

namespace {

// Never returns, so callers can index straight after their range check; the string list has its
// own variant because it raises a different exception class.
[[noreturn]] void ListIndexError(int index)
{
  throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

[[noreturn]] void StringListIndexError(int index)
{
  throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

bool NeedsQuotes(std::string_view s)
{
  // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
  // for a control character. An empty string gives false.
  return std::any_of(s.begin(), s.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',';
  });
}

}  // namespace

// ---- TList ----

TClass TList::StaticClass()
{
  return DefineClass<TList, TObject>("TList");
}

void* TList::Items(int index) const
{
  if (index < 0 || index >= Count())
    ListIndexError(index);
  return FItems[static_cast<size_t>(index)];
}

void TList::Put(int index, void* item)
{
  if (index < 0 || index >= Count())
    ListIndexError(index);
  FItems[static_cast<size_t>(index)] = item;
}

int TList::Add(void* item)
{
  FItems.push_back(item);
  return Count() - 1;
}

void TList::Insert(int index, void* item)
{
  // Unlike the other range checks, index == Count() is allowed here and appends.
  if (index < 0 || index > Count())
    ListIndexError(index);
  FItems.insert(FItems.begin() + index, item);
}

void TList::Delete(int index)
{
  if (index < 0 || index >= Count())
    ListIndexError(index);
  FItems.erase(FItems.begin() + index);
}

int TList::Remove(void* item)
{
  int index = IndexOf(item);
  if (index >= 0)
    Delete(index);
  return index;
}

void* TList::Extract(void* item)
{
  return Remove(item) >= 0 ? item : nullptr;
}

int TList::IndexOf(const void* item) const
{
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TList::Exchange(int index1, int index2)
{
  if (index1 < 0 || index1 >= Count())
    ListIndexError(index1);
  if (index2 < 0 || index2 >= Count())
    ListIndexError(index2);
  std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
}

void TList::Move(int currentIndex, int newIndex)
{
  if (currentIndex == newIndex)
    return;
  // Checked before anything is erased, and Items() below checks currentIndex, so a bad index
  // leaves the list as it was.
  if (newIndex < 0 || newIndex >= Count())
    ListIndexError(newIndex);
  void* item = Items(currentIndex);
  FItems.erase(FItems.begin() + currentIndex);
  // newIndex is the position after the removal: moving 0 to 2 in A B C D leaves B C D and then
  // gives B C A D.
  FItems.insert(FItems.begin() + newIndex, item);
}

void TList::Clear()
{
  FItems.clear();
}

void TList::Pack()
{
  // std::remove shifts the kept pointers forward in their order and erase cuts the leftover tail:
  // A, null, B, null becomes A, B.
  FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
}

void TList::Sort(const std::function<int(void*, void*)>& compare)
{
  std::stable_sort(FItems.begin(), FItems.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

// ---- TStrings ----

TClass TStrings::StaticClass()
{
  return DefineClass<TStrings, TPersistent>("TStrings");
}

void TStrings::SetStrings(int index, const AnsiString& s)
{
  // The object is fetched first because Delete drops it together with the string.
  TObject* object = Objects(index);
  Delete(index);
  InsertObject(index, s, object);
}

int TStrings::Add(const AnsiString& s)
{
  int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const AnsiString& s, TObject* object)
{
  // The index comes from the virtual Add, since a sorted list picks its own position; the object
  // must go there and not at the end.
  int index = Add(s);
  SetObjects(index, object);
  return index;
}

void TStrings::InsertObject(int index, const AnsiString& s, TObject* object)
{
  Insert(index, s);
  SetObjects(index, object);
}

void TStrings::Exchange(int index1, int index2)
{
  WithUpdate(*this, [&] {
    // String and object of index1 are kept aside because the next two calls overwrite them.
    AnsiString s = Strings(index1);
    TObject* o = Objects(index1);
    SetStrings(index1, Strings(index2));
    SetObjects(index1, Objects(index2));
    SetStrings(index2, s);
    SetObjects(index2, o);
  });
}

void TStrings::Move(int currentIndex, int newIndex)
{
  if (currentIndex == newIndex)
    return;
  WithUpdate(*this, [&] {
    AnsiString s = Strings(currentIndex);
    TObject* o = Objects(currentIndex);
    Delete(currentIndex);
    InsertObject(newIndex, s, o);
  });
}

void TStrings::AddStrings(const TStrings& strings)
{
  WithUpdate(*this, [&] {
    for (int i = 0; i < strings.Count(); ++i)
      AddObject(strings.Strings(i), strings.Objects(i));
  });
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const
{
  return a.compare(b);
}

int TStrings::IndexOf(std::string_view s) const
{
  // Goes through CompareStrings, so a descendant's case rule also decides what counts as equal
  // here.
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Strings(i), s) == 0)
      return i;
  return -1;
}

int TStrings::IndexOfName(std::string_view name) const
{
  for (int i = 0; i < Count(); ++i) {
    AnsiString line = Strings(i);
    size_t eq = line.find('=');
    // Lines without "=" are skipped and never match, even when the whole line equals the name.
    if (eq != AnsiString::npos && CompareStrings(std::string_view(line).substr(0, eq), name) == 0)
      return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const
{
  for (int i = 0; i < Count(); ++i)
    if (Objects(i) == object)
      return i;
  return -1;
}

AnsiString TStrings::Names(int index) const
{
  AnsiString line = Strings(index);
  size_t eq = line.find('=');
  return eq == AnsiString::npos ? AnsiString() : line.substr(0, eq);
}

AnsiString TStrings::Values(std::string_view name) const
{
  int index = IndexOfName(name);
  if (index < 0)
    return {};
  AnsiString line = Strings(index);
  // IndexOfName matched only a line with "=", so find cannot fail here. The first "=" splits: for
  // "a=b=c" the value of "a" is "b=c".
  return line.substr(line.find('=') + 1);
}

void TStrings::SetValue(std::string_view name, const AnsiString& value)
{
  int index = IndexOfName(name);
  // Values returns an empty string for a missing name, so storing an empty value and removing the
  // line read back the same.
  if (value.empty()) {
    if (index >= 0)
      Delete(index);
    return;
  }
  AnsiString line = AnsiString(name) + "=" + value;
  if (index < 0)
    Add(line);
  else
    SetStrings(index, line);
}

AnsiString TStrings::Text() const
{
  AnsiString text;
  for (int i = 0; i < Count(); ++i) {
    text += Strings(i);
    text += "\r\n";
  }
  return text;
}

void TStrings::SetText(std::string_view text)
{
  WithUpdate(*this, [&] {
    Clear();
    size_t i = 0;
    // A break at the very end adds no empty line, which lets the output of Text() read back
    // unchanged. "a\r\n\nb" gives "a", "" and "b".
    while (i < text.size()) {
      size_t end = text.find_first_of("\r\n", i);
      if (end == std::string_view::npos)
        end = text.size();
      Add(AnsiString(text.substr(i, end - i)));
      i = end;
      // CR and LF are skipped by two separate tests, at most one of each, so CR LF counts as one
      // break while LF LF counts as two.
      if (i < text.size() && text[i] == '\r')
        ++i;
      if (i < text.size() && text[i] == '\n')
        ++i;
    }
  });
}

AnsiString TStrings::CommaText() const
{
  // A lone empty item is written quoted, or it would read back as no item at all.
  if (Count() == 1 && Strings(0).empty())
    return "\"\"";
  AnsiString result;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0)
      result += ',';
    AnsiString s = Strings(i);
    // Empty items are not quoted here: "" followed by "a" is written as ,a and the reader takes
    // the missing text before the comma as an empty item. An item a"b is written as "a""b".
    if (NeedsQuotes(s)) {
      result += '"';
      for (char c : s) {
        if (c == '"')
          result += '"';
        result += c;
      }
      result += '"';
    } else {
      result += s;
    }
  }
  return result;
}

void TStrings::SetCommaText(std::string_view text)
{
  // NUL is left out of the blanks and gets its own branch at the end of the scan.
  auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
  WithUpdate(*this, [&] {
    Clear();
    size_t i = 0;
    size_t n = text.size();
    while (i < n && blank(text[i]))
      ++i;
    // Each pass reads one item and then steps over the separator behind it, so i stands at the
    // start of an item here. In a,,b the second pass starts on the second comma, reads nothing and
    // adds an empty item.
    while (i < n) {
      AnsiString item;
      if (text[i] == '"') {
        // A quoted item: "" stands for one quote; the item ends at the closing quote.
        ++i;
        while (i < n) {
          if (text[i] == '"') {
            // The look-ahead tells a doubled quote from the closing one; without a closing quote
            // the item runs to the end of the text.
            if (i + 1 < n && text[i + 1] == '"') {
              item += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          item += text[i++];
        }
      } else {
        size_t start = i;
        while (i < n && static_cast<unsigned char>(text[i]) > ' ' && text[i] != ',')
          ++i;
        item.assign(text.substr(start, i - start));
      }
      Add(item);
      while (i < n && blank(text[i]))
        ++i;
      if (i < n && text[i] == ',') {
        if (i + 1 == n)
          Add(AnsiString());  // a delimiter at the very end closes an empty last item
        // The do loop steps over the comma itself before it tests for blanks, and stops at a
        // second comma so that the empty item between them is kept.
        do
          ++i;
        while (i < n && blank(text[i]));
      } else if (i < n && text[i] == '\0') {
        ++i;  // a stray NUL separates like a blank instead of stalling the scan
      }
    }
  });
}

bool TStrings::Equals(const TStrings& other) const
{
  if (Count() != other.Count())
    return false;
  // Compares exactly and ignores the objects, so lists differing only in case are unequal even if
  // they search without regard to case.
  for (int i = 0; i < Count(); ++i)
    if (Strings(i) != other.Strings(i))
      return false;
  return true;
}

void TStrings::Assign(const TPersistent* source)
{
  if (auto* strings = dynamic_cast<const TStrings*>(source)) {
    // Clearing the list would empty the source as well if both were the same.
    if (strings == this)
      return;
    WithUpdate(*this, [&] {
      Clear();
      // AddStrings opens an update of its own; it nests inside this one, so no notice goes out
      // between the clearing and the refill.
      AddStrings(*strings);
    });
    return;
  }
  TPersistent::Assign(source);
}

void TStrings::BeginUpdate()
{
  // Only the step from 0 to 1 reaches SetUpdateState; inner calls just count.
  if (FUpdateCount++ == 0)
    SetUpdateState(true);
}

void TStrings::EndUpdate()
{
  // A surplus call at zero is ignored, so the counter cannot go negative and upset the next
  // BeginUpdate.
  if (FUpdateCount > 0 && --FUpdateCount == 0)
    SetUpdateState(false);
}

void TStrings::LoadFromStream(TStream& stream)
{
  // Reads from the stream's present position to its end, not from its start.
  SetText(stream.ReadString(stream.Remaining()));
}

void TStrings::SaveToStream(TStream& stream) const
{
  stream.WriteString(Text());
}

void TStrings::LoadFromFile(const std::string& path)
{
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStrings::SaveToFile(const std::string& path) const
{
  SaveFile(path, Text());
}

void TStrings::DefineProperties(TFiler* filer)
{
  // The reader and the writer must keep the same layout: list begin, the strings, list end. The
  // attached objects are not written.
  filer->DefineProperty(
    "Strings",
    [this](TReader& reader) {
      reader.ReadListBegin();
      WithUpdate(*this, [&] {
        Clear();
        while (!reader.EndOfList())
          Add(reader.ReadString());
      });
      reader.ReadListEnd();
    },
    [this](TWriter& writer) {
      writer.WriteListBegin();
      for (int i = 0; i < Count(); ++i)
        writer.WriteString(Strings(i));
      writer.WriteListEnd();
    },
    Count() > 0);
}

// ---- TStringList ----

TClass TStringList::StaticClass()
{
  return DefineClass<TStringList, TStrings>("TStringList");
}

void TStringList::CheckIndex(int index) const
{
  if (index < 0 || index >= Count())
    StringListIndexError(index);
}

AnsiString TStringList::Strings(int index) const
{
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].String;
}

void TStringList::SetStrings(int index, const AnsiString& s)
{
  // Replacing a string in place could break the order that Find relies on; objects play no part in
  // the order, so SetObjects has no such test.
  if (FSorted)
    throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(index);
  Changing();
  FItems[static_cast<size_t>(index)].String = s;
  Changed();
}

TObject* TStringList::Objects(int index) const
{
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].Object;
}

void TStringList::SetObjects(int index, TObject* object)
{
  CheckIndex(index);
  Changing();
  FItems[static_cast<size_t>(index)].Object = object;
  Changed();
}

int TStringList::Add(const AnsiString& s)
{
  int index = Count();
  // Find overwrites index even when it returns false, giving the place where s belongs; an
  // unsorted list skips it and keeps Count(), which appends.
  if (FSorted && Find(s, index)) {
    if (FDuplicates == TDuplicates::dupIgnore)
      return index;
    if (FDuplicates == TDuplicates::dupError)
      throw EStringListError("String list does not allow duplicates");
  }
  // Under dupAccept an equal string also gets here, with index at the first of its equals.
  InsertItem(index, s, nullptr);
  return index;
}

void TStringList::Insert(int index, const AnsiString& s)
{
  if (FSorted)
    throw EStringListError("Operation not allowed on sorted string list");
  if (index < 0 || index > Count())
    StringListIndexError(index);
  InsertItem(index, s, nullptr);
}

void TStringList::InsertItem(int index, const AnsiString& s, TObject* object)
{
  // Expects an index already checked by Add or Insert, from 0 to Count() inclusive.
  Changing();
  FItems.insert(FItems.begin() + index, TItem{s, object});
  Changed();
}

void TStringList::Delete(int index)
{
  CheckIndex(index);
  Changing();
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStringList::Clear()
{
  // Clearing an empty list is no change, so neither notification is sent.
  if (FItems.empty())
    return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Exchange(int index1, int index2)
{
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
  Changed();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const
{
  return FCaseSensitive ? a.compare(b) : CompareText(a, b);
}

int TStringList::IndexOf(std::string_view s) const
{
  if (!FSorted)
    return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

// Needs a list ordered by the same CompareStrings. With a, b, b, c and s = "b": mid 1 matches,
// high becomes 0; mid 0 is less, low becomes 1; the loop ends with index 1. For "bb" it ends with
// index 3 and false.
bool TStringList::Find(std::string_view s, int& index) const
{
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    int c = CompareStrings(FItems[static_cast<size_t>(mid)].String, s);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0)
        found = true;  // keep going left to the first equal string
    }
  }
  // Here the strings before low compare less than s and those from low on do not, so low serves
  // both as first match and as insertion point.
  index = low;
  return found;
}

void TStringList::Sort()
{
  CustomSort([](TStringList& list, int a, int b) {
    return list.CompareStrings(list.FItems[static_cast<size_t>(a)].String, list.FItems[static_cast<size_t>(b)].String);
  });
}

void TStringList::CustomSort(const std::function<int(TStringList& list, int index1, int index2)>& compare)
{
  if (FItems.size() < 2)
    return;
  Changing();
  // Sorts positions instead of the items, because compare looks entries up by index and they must
  // stay put until the order is known. For C, A, B the order becomes 1, 2, 0. If compare throws,
  // the items are still in their old places.
  std::vector<int> order(FItems.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<TItem> sorted;
  sorted.reserve(FItems.size());
  for (int i : order)
    sorted.push_back(std::move(FItems[static_cast<size_t>(i)]));
  FItems = std::move(sorted);
  Changed();
}

void TStringList::SetSorted(bool value)
{
  if (value == FSorted)
    return;
  // Sorted before the flag is set, so that a list marked as sorted is in order from the start.
  // Switching it off leaves the items where they are.
  if (value)
    Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value)
{
  if (value == FCaseSensitive)
    return;
  // Must be set before Sort, which compares through this flag; the old order may be wrong under
  // the new rule and would mislead the binary search.
  FCaseSensitive = value;
  if (FSorted)
    Sort();
}

void TStringList::SetUpdateState(bool updating)
{
  // The flag is cleared before Changed() runs, so the end of an update sends one OnChange, even if
  // nothing was modified meanwhile.
  FUpdating = updating;
  if (updating)
    Changing();
  else
    Changed();
}

void TStringList::Changed()
{
  if (!FUpdating && OnChange)
    OnChange(this);
}

void TStringList::Changing()
{
  if (!FUpdating && OnChanging)
    OnChanging(this);
}

// ---- TCollectionItem / TCollection ----

TClass TCollectionItem::StaticClass()
{
  return DefineClass<TCollectionItem, TPersistent>("TCollectionItem");
}

TCollectionItem::TCollectionItem(TCollection* collection)
{
  SetCollection(collection);
}

TCollectionItem::~TCollectionItem()
{
  // Leaves the collection first, so it is not left holding a pointer to a destroyed item.
  SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
  if (collection == FCollection)
    return;
  // The old collection lets go before the new one takes the item, since RemoveItem clears
  // FCollection and would otherwise wipe the new link.
  if (FCollection)
    FCollection->RemoveItem(this);
  if (collection)
    collection->InsertItem(this);
}

int TCollectionItem::Index() const
{
  if (!FCollection)
    return -1;
  // A linear search each time: the position is not stored in the item, so inserting and removing
  // neighbours needs no renumbering.
  auto& items = FCollection->FItems;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int value)
{
  int current = Index();
  if (current < 0 || value == current)
    return;
  auto& items = FCollection->FItems;
  if (value < 0 || value >= static_cast<int>(items.size()))
    ListIndexError(value);
  items.erase(items.begin() + current);
  items.insert(items.begin() + value, this);
  // Reported as a change of the whole collection, because the items between the two positions have
  // shifted too.
  Changed(true);
}

void TCollectionItem::Changed(bool allItems)
{
  // During an update nothing is recorded; EndUpdate reports the whole collection instead of the
  // single item.
  if (FCollection && FCollection->FUpdateCount == 0)
    FCollection->Update(allItems ? nullptr : this);
}

TClass TCollection::StaticClass()
{
  return DefineClass<TCollection, TPersistent>("TCollection");
}

TCollection::TCollection(TClass itemClass) : FItemClass(itemClass)
{
  // Refused at once, so that Add does not have to find out later that the class makes something
  // other than items.
  if (!itemClass || !itemClass->InheritsFrom(TCollectionItem::StaticClass()))
    throw EInvalidCast("Invalid class typecast");
}

TCollection::~TCollection()
{
  // Clear raises the count to 2 and lowers it back to 1, so it does not reach the zero at which
  // Update would run.
  FUpdateCount = 1;  // no Update calls from a collection being destroyed
  Clear();
}

TCollectionItem* TCollection::Items(int index) const
{
  if (index < 0 || index >= Count())
    ListIndexError(index);
  return FItems[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add()
{
  TObject* object = FItemClass->Create(nullptr);
  auto* item = dynamic_cast<TCollectionItem*>(object);
  if (!item) {
    // The object has no owner yet, so it is freed here before the throw.
    delete object;
    throw EInvalidCast("Invalid class typecast");
  }
  item->SetCollection(this);
  return item;
}

TCollectionItem* TCollection::Insert(int index)
{
  // Checked before the item is created, so a bad index adds nothing.
  if (index < 0 || index > Count())
    ListIndexError(index);
  // The item is appended and then moved: with three items, Insert(0) puts it at 3 and SetIndex
  // brings it to 0.
  TCollectionItem* item = Add();
  WithUpdate(*this, [&] {
    item->SetIndex(index);
  });
  return item;
}

void TCollection::Delete(int index)
{
  // The item's destructor takes it out of FItems; erasing it here as well would remove a
  // neighbour.
  delete Items(index);
}

void TCollection::Clear()
{
  if (FItems.empty())
    return;
  WithUpdate(*this, [&] {
    // Each delete shortens FItems through RemoveItem, which is what ends the loop; a range loop
    // would run over a vector that changes under it. Taking the last item spares shifting the
    // rest.
    while (!FItems.empty())
      delete FItems.back();
  });
}

TCollectionItem* TCollection::FindItemID(int id) const
{
  // Searches by ID and not by position: an ID stays with its item when SetIndex reorders the
  // collection.
  for (TCollectionItem* item : FItems)
    if (item->FID == id)
      return item;
  return nullptr;
}

void TCollection::Assign(const TPersistent* source)
{
  if (auto* other = dynamic_cast<const TCollection*>(source)) {
    if (other == this)
      return;
    WithUpdate(*this, [&] {
      Clear();
      // Items are made from this collection's own item class and get fresh IDs; the source's IDs
      // are not taken over.
      for (TCollectionItem* item : other->FItems)
        Add()->Assign(item);
    });
    return;
  }
  TPersistent::Assign(source);
}

void TCollection::BeginUpdate()
{
  ++FUpdateCount;
}

void TCollection::EndUpdate()
{
  // The Changed call comes after the count is back at zero, or its own test would swallow it.
  if (FUpdateCount > 0 && --FUpdateCount == 0)
    Changed();
}

void TCollection::Changed()
{
  if (FUpdateCount == 0)
    Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item)
{
  FItems.push_back(item);
  item->FCollection = this;
  // IDs count up and are not reused: after 0, 1, 2, deleting 1 and adding gives 3. An item moved
  // in from another collection gets a new ID as well.
  item->FID = FNextID++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item)
{
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end())
    FItems.erase(it);
  // Both links are cut before Changed(), so an Update handler no longer sees the item in the
  // collection.
  item->FCollection = nullptr;
  Changed();
}

}  // namespace ampwise
