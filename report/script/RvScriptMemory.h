// What script memory holds besides plain bytes: 4-byte handles of reference-counted strings, of
// objects and of modules, each kept in one process-wide table, and the 10-byte extended codec.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/core/AnsiString.h"

namespace ampwise {

class TObject;
class TComponent;
class TRCPUModule;

static_assert(LDBL_MANT_DIG == 64, "script extended values are the 80-bit long double");

// The extended value in its 10 bytes of script memory, never rounded through double.
inline long double LoadExtended(const uint8_t* bytes)
{
  long double value = 0;
  std::memcpy(&value, bytes, 10);
  return value;
}
inline void StoreExtended(uint8_t* bytes, long double value)
{
  std::memcpy(bytes, &value, 10);
}

inline uint32_t LoadWord(const uint8_t* bytes)
{
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
inline void StoreWord(uint8_t* bytes, uint32_t value)
{
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

// Handles are (generation << 22) | slot with a generation from 1 to 1023, so 0 never names an
// entry; a slot that is freed and reused gets the next generation, and an old handle goes stale.
constexpr int ScriptHandleSlotBits = 22;
constexpr uint32_t MaxScriptStrings = 1u << ScriptHandleSlotBits;
constexpr uint64_t MaxScriptStringBytes = 256u << 20;

// Script strings: immutable 8-bit texts shared by reference count; handle 0 is the empty string.
// NewScriptString of a non-empty text gives a handle with one reference, or raises EReportPrinter
// "Out of script string memory" (translated) past 2^22 live strings or 256 MiB in all.
uint32_t NewScriptString(std::string_view text);
// The text of a handle; a forged or stale one raises EReportPrinter "Invalid string reference".
const AnsiString& ScriptStringText(uint32_t handle);
// Adds one reference; 0 and invalid handles are left alone (the reader raises for them).
void AddScriptStringRef(uint32_t handle);
// Drops one reference and frees the text at the last; 0, forged and stale handles do nothing.
void ReleaseNonEmptyScriptString(uint32_t handle);
inline void ReleaseScriptString(uint32_t handle)
{
  if (handle != 0)
    ReleaseNonEmptyScriptString(handle);
}
// Live strings, for tests and the leak checks of the benchmarks.
uint32_t LiveScriptStringCount();

// Objects reachable from scripts. A component's handle goes stale when the component is freed
// (free notification); an object that is not a component lives as long as `owner` says, or, with
// no owner, until ForgetScriptObject. One object has one handle; nil is 0.
uint32_t ScriptObjectHandle(TObject* object, TComponent* owner = nullptr);
// The object of a handle; nil for 0, forged and stale handles.
TObject* ScriptObjectOf(uint32_t handle);
// Drops the object's handle (it goes stale); nothing for an object without one.
void ForgetScriptObject(TObject* object);
uint32_t LiveScriptObjectCount();

// A count that moves whenever a module's data area or code is allocated anew or freed: a runner
// that saw it unchanged over a native call keeps the places it took of them.
namespace script_detail {
inline uint64_t StorageEpoch = 0;
}
inline uint64_t ScriptStorageEpoch()
{
  return script_detail::StorageEpoch;
}
inline void ScriptStorageMoved()
{
  ++script_detail::StorageEpoch;
}

// Modules register themselves for their lifetime; a handle of a freed module gives nil.
uint32_t RegisterScriptModuleHandle(TRCPUModule* module);
void UnregisterScriptModuleHandle(uint32_t handle);
TRCPUModule* ScriptModuleOf(uint32_t handle);
uint32_t LiveScriptModuleCount();

}  // namespace ampwise
