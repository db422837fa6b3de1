#include "report/script/RvScriptMemory.h"

#include <unordered_map>
#include <vector>

#include "platform/core/Classes.h"
#include "report/output/RpDefine.h"

namespace ampwise {
namespace {

constexpr uint32_t SlotMask = (1u << ScriptHandleSlotBits) - 1;
constexpr uint32_t MaxGeneration = (1u << (32 - ScriptHandleSlotBits)) - 1;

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

struct TScriptString {
  AnsiString Text;
  uint32_t References = 0;

  // Short texts keep their in-place storage; longer ones give their memory back.
  void Reset()
  {
    if (Text.capacity() > AnsiString().capacity())
      AnsiString().swap(Text);
    else
      Text.clear();
    References = 0;
  }
};

struct TStringPool {
  THandleTable<TScriptString> Table{MaxScriptStrings};
  uint64_t Bytes = 0;
};

// The text of handle 0: constant-initialised, so a read tests no guard, and never destroyed, as
// the pool.
union TEmptyText {
  AnsiString Text;
  constexpr TEmptyText() : Text() {}
  ~TEmptyText() {}
};
constinit const TEmptyText EmptyScriptText;

// Never destroyed: handles may be released by objects freed during exit.
TStringPool& Strings()
{
  static TStringPool* pool = new TStringPool;
  return *pool;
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
  if (text.empty())
    return 0;
  TStringPool& pool = Strings();
  if (pool.Bytes + text.size() > MaxScriptStringBytes)
    RaiseReportError(Translate("Out of script string memory"));
  TScriptString* entry = nullptr;
  const uint32_t handle = pool.Table.Take(entry);
  if (handle == 0)
    RaiseReportError(Translate("Out of script string memory"));
  entry->Text.assign(text);
  entry->References = 1;
  pool.Bytes += text.size();
  return handle;
}

const AnsiString& ScriptStringText(uint32_t handle)
{
  if (handle == 0)
    return EmptyScriptText.Text;
  TScriptString* entry = Strings().Table.Find(handle);
  if (!entry)
    RaiseReportError(Translate("Invalid string reference"));
  return entry->Text;
}

void AddScriptStringRef(uint32_t handle)
{
  if (handle == 0)
    return;
  if (TScriptString* entry = Strings().Table.Find(handle))
    ++entry->References;
}

void ReleaseScriptString(uint32_t handle)
{
  if (handle == 0)
    return;
  TStringPool& pool = Strings();
  TScriptString* entry = pool.Table.Find(handle);
  if (!entry || --entry->References > 0)
    return;
  pool.Bytes -= entry->Text.size();
  pool.Table.Remove(handle);
}

uint32_t LiveScriptStringCount()
{
  return Strings().Table.Live();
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
