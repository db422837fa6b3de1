// TList, TStrings/TStringList and TCollection/TCollectionItem.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"

namespace ampwise {

class TStream;

// Runs `change` between target.BeginUpdate() and target.EndUpdate(); the update also ends when the
// change fails.
template <class T, class F>
void WithUpdate(T& target, F&& change)
{
  target.BeginUpdate();
  try {
    change();
  } catch (...) {
    target.EndUpdate();
    throw;
  }
  target.EndUpdate();
}

// A list of untyped pointers; it owns nothing. Indexes out of range raise EListError
// "List index out of bounds (<index>)".
class TList : public TObject {
  AMPWISE_CLASS(TList)

  TList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  void* Items(int index) const;
  void* operator[](int index) const { return Items(index); }
  void Put(int index, void* item);
  int Add(void* item);
  void Insert(int index, void* item);
  void Delete(int index);
  // Removes the first occurrence; returns its former index or -1.
  int Remove(void* item);
  // Removes the first occurrence without other effect and returns it (nullptr when absent).
  void* Extract(void* item);
  int IndexOf(const void* item) const;
  void Exchange(int index1, int index2);
  void Move(int currentIndex, int newIndex);
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }
  virtual void Clear();
  // Drops the nil entries.
  void Pack();
  // `compare` returns <0, 0, >0; equal items keep their order.
  void Sort(const std::function<int(void*, void*)>& compare);

private:
  std::vector<void*> FItems;
};

// Typed view for the common case of a list of objects it does not own.
template <class T>
T* ListItem(const TList& list, int index)
{
  return static_cast<T*>(list.Items(index));
}

// An abstract list of strings, each with an associated object (not owned). Name=value lines are
// split at the first "=". Text joins lines with CR LF after each; setting it splits at CR LF, LF
// or a lone CR. CommaText quotes (with doubled inner quotes) every item holding a blank, a control
// character, a comma or a double quote; reading it splits at commas and blanks outside quotes.
class TStrings : public TPersistent {
  AMPWISE_CLASS(TStrings)

  virtual int Count() const = 0;
  virtual AnsiString Strings(int index) const = 0;
  virtual void SetStrings(int index, const AnsiString& s);
  virtual TObject* Objects(int index) const { return nullptr; }
  virtual void SetObjects(int index, TObject* object) {}
  AnsiString operator[](int index) const { return Strings(index); }

  virtual int Add(const AnsiString& s);
  int AddObject(const AnsiString& s, TObject* object);
  virtual void Insert(int index, const AnsiString& s) = 0;
  void InsertObject(int index, const AnsiString& s, TObject* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int index1, int index2);
  void Move(int currentIndex, int newIndex);
  void AddStrings(const TStrings& strings);

  // Exact comparison unless the list says otherwise (TStringList: ignoring case by default).
  virtual int IndexOf(std::string_view s) const;
  int IndexOfName(std::string_view name) const;
  int IndexOfObject(const TObject* object) const;
  AnsiString Names(int index) const;
  AnsiString Values(std::string_view name) const;
  // An empty value deletes the name's line.
  void SetValue(std::string_view name, const AnsiString& value);

  AnsiString Text() const;
  virtual void SetText(std::string_view text);
  AnsiString CommaText() const;
  void SetCommaText(std::string_view text);

  bool Equals(const TStrings& other) const;
  void Assign(const TPersistent* source) override;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

  // Streams the lines as the custom property "Strings": a list of strings.
  void DefineProperties(TFiler* filer) override;

protected:
  virtual void SetUpdateState(bool updating) {}
  // Compares two strings as the list does (IndexOf, Find, Sort).
  virtual int CompareStrings(std::string_view a, std::string_view b) const;

private:
  int FUpdateCount = 0;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// The string list. Sorted lists keep their order on Add (Insert raises EStringListError) and find
// by binary search; Duplicates says what Add does with a string that is already there (dupIgnore
// returns the existing index, dupAccept inserts it before the equal ones, dupError raises
// EStringListError). Comparison ignores ASCII case unless CaseSensitive.
class TStringList : public TStrings {
  AMPWISE_CLASS(TStringList)

  TStringList() = default;

  int Count() const override { return static_cast<int>(FItems.size()); }
  AnsiString Strings(int index) const override;
  void SetStrings(int index, const AnsiString& s) override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* object) override;

  int Add(const AnsiString& s) override;
  void Insert(int index, const AnsiString& s) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  int IndexOf(std::string_view s) const override;

  // Binary search of a sorted list: true when found; `index` is the first equal string or the
  // insertion point.
  bool Find(std::string_view s, int& index) const;
  virtual void Sort();
  // Sorts with `compare` (indexes into the list); equal entries keep their order.
  void CustomSort(const std::function<int(TStringList& list, int index1, int index2)>& compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);

  std::function<void(TObject* sender)> OnChange;
  std::function<void(TObject* sender)> OnChanging;

protected:
  int CompareStrings(std::string_view a, std::string_view b) const override;
  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();

private:
  struct TItem {
    AnsiString String;
    TObject* Object = nullptr;
  };
  void InsertItem(int index, const AnsiString& s, TObject* object);
  void CheckIndex(int index) const;

  std::vector<TItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  bool FUpdating = false;
};

class TCollection;

// An item of a collection; destroying it removes it from its collection.
class TCollectionItem : public TPersistent {
  AMPWISE_CLASS(TCollectionItem)

  explicit TCollectionItem(TCollection* collection = nullptr);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  // Moves the item into another collection (nullptr: out of any).
  void SetCollection(TCollection* collection);
  int ID() const { return FID; }
  int Index() const;
  void SetIndex(int value);
  virtual AnsiString DisplayName() const { return ClassName(); }

protected:
  // Tells the collection that this item (or, with `allItems`, every item) changed.
  void Changed(bool allItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

// An owned, ordered set of items of one class. Items are created through the item class's
// factory (the class must be creatable without arguments).
class TCollection : public TPersistent {
  AMPWISE_CLASS(TCollection)

  explicit TCollection(TClass itemClass = TCollectionItem::StaticClass());
  ~TCollection() override;

  TClass ItemClass() const { return FItemClass; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Items(int index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const;
  // Copies another collection: the items are recreated and assigned one by one.
  void Assign(const TPersistent* source) override;

  void BeginUpdate();
  void EndUpdate();
  // The persistent that holds the collection (for display names); none by default.
  virtual TPersistent* GetOwner() const { return nullptr; }

protected:
  // Called after a change: `item` changed, or nullptr when the whole collection did.
  virtual void Update(TCollectionItem* item) {}
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  TClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
};

}  // namespace ampwise
