#include "report/script/RvScriptMemory.h"

#include <unordered_map>
#include <vector>

#include "platform/core/Classes.h"
#include "report/output/RpDefine.h"

namespace ampwise {
namespace {

constexpr uint32_t SlotMask = (1u << ScriptHandleSlotBits) - 1;
constexpr uint32_t MaxGeneration = (1u << (32 - ScriptHandleSlotBits)) - 1;

// An entry of the string table: the handle it is live under (0 when free), the generation its next
// handle gets, and while free the next free slot + 1.
struct TScriptString {
  AnsiString Text;
  uint32_t References = 0;
  uint32_t Handle = 0;
  uint32_t Generation = 1;
  uint32_t NextFree = 0;
};

// Slots with generations and a free list; T is default-constructible and reset on free (by
// ResetValue when it has one).
template <class T>
class THandleTable {
public:
  explicit THandleTable(uint32_t capacity) : FCapacity(capacity) {}

  // 0 when the table is full.
  uint32_t Add(T value)
  {
    T* entry = nullptr;
    const uint32_t handle = Take(entry);
    if (handle)
      *entry = std::move(value);
    return handle;
  }

  // A new entry whose value (reset) the caller fills in place; 0 when the table is full.
  uint32_t Take(T*& value)
  {
    uint32_t slot;
    if (!FFree.empty()) {
      slot = FFree.back();
      FFree.pop_back();
    } else {
      if (FSize >= FCapacity)
        return 0;
      slot = FSize;
      FEntries.push_back(TEntry{});
      ++FSize;
    }
    TEntry& entry = FEntries[slot];
    entry.Live = true;
    ++FLive;
    value = &entry.Value;
    return entry.Generation << ScriptHandleSlotBits | slot;
  }

  T* Find(uint32_t handle)
  {
    const uint32_t slot = handle & SlotMask;
    const uint32_t generation = handle >> ScriptHandleSlotBits;
    // The count kept apart: the vector's size divides by the entry size on every lookup.
    if (slot >= FSize)
      return nullptr;
    TEntry& entry = FEntries[slot];
    if (!entry.Live || entry.Generation != generation)
      return nullptr;
    return &entry.Value;
  }

  void Remove(uint32_t handle)
  {
    if (!Find(handle))
      return;
    const uint32_t slot = handle & SlotMask;
    TEntry& entry = FEntries[slot];
    if constexpr (requires { entry.Value.Reset(); })
      entry.Value.Reset();
    else
      entry.Value = T{};
    entry.Live = false;
    entry.Generation = entry.Generation == MaxGeneration ? 1 : entry.Generation + 1;
    FFree.push_back(slot);
    --FLive;
  }

  uint32_t Live() const { return FLive; }

private:
  struct TEntry {
    T Value{};
    uint32_t Generation = 1;
    bool Live = false;
  };
  std::vector<TEntry> FEntries;
  std::vector<uint32_t> FFree;
  uint32_t FCapacity;
  uint32_t FSize = 0;
  uint32_t FLive = 0;
};

// The string table. A freed entry goes on a free list threaded through the entries and keeps a
// short text (which lives in the entry itself), so that a string made again with the text that
// its entry last held, as a loop that releases a string and makes the same one again does, copies
// nothing.
class TStringPool {
public:
  constexpr TStringPool() = default;

  // The entry of a live handle; nil for 0, forged and stale handles.
  TScriptString* Find(uint32_t handle)
  {
    const uint32_t slot = handle & SlotMask;
    if (slot >= FSize)
      return nullptr;
    TScriptString& entry = FEntries[slot];
    return entry.Handle == handle && handle != 0 ? &entry : nullptr;
  }

  uint32_t New(std::string_view text)
  {
    if (FBytes + text.size() > MaxScriptStringBytes || FFree == 0) [[unlikely]]
      return NewGrowing(text);
    const uint32_t slot = FFree - 1;
    TScriptString& entry = FEntries[slot];
    FFree = entry.NextFree;
    if (!Holds(entry.Text, text))
      return Retext(entry, slot, text);
    return Taken(entry, slot, text.size());
  }

  // Drops one reference; the last frees the entry.
  void Release(uint32_t handle)
  {
    TScriptString* entry = Find(handle);
    if (!entry || --entry->References > 0)
      return;
    FBytes -= entry->Text.size();
    // Short texts stay in place; longer ones give their memory back.
    if (entry->Text.size() > ShortText) [[unlikely]]
      return FreeLong(*entry, handle & SlotMask);
    Free(*entry, handle & SlotMask);
  }

  uint32_t Live() const { return FLive; }

private:
  // The longest text a std::string keeps in place.
  static constexpr size_t ShortText = 15;

  // Whether `held` is `text` already: short texts compared in place, without a call.
  static bool Holds(const AnsiString& held, std::string_view text)
  {
    const size_t n = text.size();
    if (held.size() != n)
      return false;
    if (n > ShortText)
      return std::memcmp(held.data(), text.data(), n) == 0;
    for (size_t i = 0; i < n; ++i) {
      if (held[i] != text[i])
        return false;
    }
    return true;
  }

  uint32_t Taken(TScriptString& entry, uint32_t slot, size_t length)
  {
    entry.References = 1;
    entry.Handle = entry.Generation << ScriptHandleSlotBits | slot;
    ++FLive;
    FBytes += length;
    return entry.Handle;
  }

  void Free(TScriptString& entry, uint32_t slot)
  {
    entry.Handle = 0;
    entry.Generation = entry.Generation == MaxGeneration ? 1 : entry.Generation + 1;
    entry.NextFree = FFree;
    FFree = slot + 1;
    --FLive;
  }

  // The paths that copy or free a text, out of line and last, so that making and releasing a
  // string that needs neither calls nothing and saves no registers.
  [[gnu::noinline]] uint32_t Retext(TScriptString& entry, uint32_t slot, std::string_view text)
  {
    entry.Text.assign(text);
    return Taken(entry, slot, text.size());
  }
  [[gnu::noinline]] void FreeLong(TScriptString& entry, uint32_t slot)
  {
    AnsiString().swap(entry.Text);
    Free(entry, slot);
  }

  // New past the memory limit (raises) or with no free entry (a new one at the end of the table).
  [[gnu::noinline]] uint32_t NewGrowing(std::string_view text)
  {
    if (FBytes + text.size() > MaxScriptStringBytes)
      RaiseReportError(Translate("Out of script string memory"));
    if (FFree != 0)
      return New(text);
    if (FSize >= MaxScriptStrings)
      RaiseReportError(Translate("Out of script string memory"));
    // The text may lie in another entry, which growing the table moves.
    AnsiString copy(text);
    FEntries.emplace_back();
    const uint32_t slot = FSize++;
    TScriptString& entry = FEntries[slot];
    entry.Text = std::move(copy);
    return Taken(entry, slot, entry.Text.size());
  }

  std::vector<TScriptString> FEntries;
  uint32_t FSize = 0;
  uint32_t FFree = 0;  // the first free slot + 1; 0 none
  uint32_t FLive = 0;
  uint64_t FBytes = 0;
};

// The text of handle 0 and the string table: constant-initialised, so a use tests no guard, and
// never destroyed (handles may be released by objects freed during exit).
struct TStringsData {
  AnsiString EmptyText;
  TStringPool Pool;
};
union TStrings {
  TStringsData Data;
  constexpr TStrings() : Data() {}
  ~TStrings() {}
};
constinit TStrings StringsHolder;
TStringsData& Strings()
{
  return StringsHolder.Data;
}

// Watches components that own script-visible objects or are such objects themselves.
class TObjectWatcher : public TComponent {
public:
  TObjectWatcher() : TComponent(nullptr) {}

  uint32_t HandleOf(TObject* object, TComponent* owner)
  {
    auto it = FHandles.find(object);
    if (it != FHandles.end())
      return it->second;
    const uint32_t handle = FTable.Add(object);
    if (handle == 0)
      RaiseReportError(Translate("Out of script object handles"));
    FHandles.emplace(object, handle);
    TComponent* lifetime = dynamic_cast<TComponent*>(object);
    if (!lifetime)
      lifetime = owner;
    if (lifetime) {
      if (lifetime != object)
        FTied[lifetime].push_back(object);
      FreeNotification(lifetime);
    }
    return handle;
  }

  TObject* ObjectOf(uint32_t handle)
  {
    TObject** object = FTable.Find(handle);
    return object ? *object : nullptr;
  }

  void Forget(TObject* object)
  {
    auto it = FHandles.find(object);
    if (it == FHandles.end())
      return;
    FTable.Remove(it->second);
    FHandles.erase(it);
  }

  uint32_t Live() const { return FTable.Live(); }

protected:
  void Notification(TComponent* component, TOperation operation) override
  {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove)
      return;
    Forget(component);
    auto tied = FTied.find(component);
    if (tied != FTied.end()) {
      for (TObject* object : tied->second)
        Forget(object);
      FTied.erase(tied);
    }
  }

private:
  THandleTable<TObject*> FTable{1u << ScriptHandleSlotBits};
  std::unordered_map<TObject*, uint32_t> FHandles;
  std::unordered_map<TComponent*, std::vector<TObject*>> FTied;
};

TObjectWatcher& Objects()
{
  static TObjectWatcher* watcher = new TObjectWatcher;
  return *watcher;
}

THandleTable<TRCPUModule*>& Modules()
{
  static auto* table = new THandleTable<TRCPUModule*>(1u << ScriptHandleSlotBits);
  return *table;
}

}  // namespace

uint32_t NewScriptString(std::string_view text)
{
  return text.empty() ? 0 : Strings().Pool.New(text);
}

const AnsiString& ScriptStringText(uint32_t handle)
{
  if (handle == 0)
    return Strings().EmptyText;
  TScriptString* entry = Strings().Pool.Find(handle);
  if (!entry) [[unlikely]]
    RaiseReportError(Translate("Invalid string reference"));
  return entry->Text;
}

void AddScriptStringRef(uint32_t handle)
{
  if (TScriptString* entry = Strings().Pool.Find(handle))
    ++entry->References;
}

void ReleaseNonEmptyScriptString(uint32_t handle)
{
  Strings().Pool.Release(handle);
}

uint32_t LiveScriptStringCount()
{
  return Strings().Pool.Live();
}

uint32_t ScriptObjectHandle(TObject* object, TComponent* owner)
{
  return object ? Objects().HandleOf(object, owner) : 0;
}

TObject* ScriptObjectOf(uint32_t handle)
{
  return handle == 0 ? nullptr : Objects().ObjectOf(handle);
}

void ForgetScriptObject(TObject* object)
{
  Objects().Forget(object);
}

uint32_t LiveScriptObjectCount()
{
  return Objects().Live();
}

uint32_t RegisterScriptModuleHandle(TRCPUModule* module)
{
  const uint32_t handle = Modules().Add(module);
  if (handle == 0)
    RaiseReportError(Translate("Out of script module handles"));
  return handle;
}

void UnregisterScriptModuleHandle(uint32_t handle)
{
  Modules().Remove(handle);
}

TRCPUModule* ScriptModuleOf(uint32_t handle)
{
  TRCPUModule** module = Modules().Find(handle);
  return module ? *module : nullptr;
}

uint32_t LiveScriptModuleCount()
{
  return Modules().Live();
}

}  // namespace ampwise
