// Named kernel objects shared between processes: events, mutexes and shared memory, per user.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ampwise {

// A process-local number standing for an open kernel object; 0 is never a valid handle.
using THandle = uintptr_t;

// Wait times in milliseconds; INFINITE waits for ever.
constexpr uint32_t INFINITE = 0xFFFFFFFF;

// Results of the waits.
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_ABANDONED = 0x80;
constexpr uint32_t WAIT_TIMEOUT = 0x102;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;

// The longest object name accepted, in bytes.
constexpr size_t MaxKernelObjectName = 200;

enum class TEventReset {
  Auto,    // a set event releases one waiter and resets itself
  Manual,  // a set event stays set, releasing every waiter, until it is reset
};

// Objects live in a namespace of the program by default (TKernelObjectScope::Process): a name
// opened or created by one running program never meets the objects of the same name of another
// program, of the same user or not, so that two programs serving report data under the same
// connection names keep their data apart. A program that wants its objects found by other programs
// of the same user (a report designer reading a running program's data) asks for the per-user
// namespace (TKernelObjectScope::User); only programs that ask for it meet there. In both, the
// names of one user never meet another user's objects, an object owned by another user is
// refused, and new objects are mode 0600.
//
// The objects are files in a folder under /dev/shm that belongs to the user and that no other user
// may enter, so that nothing another local user creates decides whether a program can make its
// objects. Programs of a user agree on one such folder; when another user has taken every name of
// the user's folder, a program makes a private one and its per-user objects are then its own.
//
// A name is refused (giving 0) when it is empty, holds "/" or NUL, or is longer than
// MaxKernelObjectName bytes, or when, with a namespace prefix close to its limit, the whole name
// would be longer than a file name may be (255 bytes).
//
// Every open or create gives a new handle and counts one reference of this process; the name
// disappears when the last reference of all processes is closed. References of processes that
// died without closing are collected. Objects of different kinds share one namespace: opening or
// creating a name of another kind gives 0. Handles are not inherited meaningfully by a fork()ed
// child: a child opens the objects it uses by name.

// Test isolation: a text put in front of every name of this process (at most 32 bytes, no "/").
// Returns false and changes nothing for a text that is not allowed.
bool SetKernelObjectNamespace(std::string_view prefix);

// Test seam: the folder that stands for /dev/shm, where the user's folder is made ("" for
// /dev/shm). Later opens and creates choose their folder again; handles already open keep their
// objects. False, changing nothing, for a path that is not absolute.
bool SetKernelObjectRoot(const std::string& folder);

enum class TKernelObjectScope {
  // The program's own namespace: this process as it was started, and the children it fork()s,
  // which inherit it. Objects left behind by programs that died are removed when a program first
  // creates an object.
  Process,
  // The per-user namespace shared by every program of the user that asks for it.
  User,
};
// Where the names of later opens and creates of this process live (Process until changed). Handles
// already open keep their objects.
void SetKernelObjectScope(TKernelObjectScope scope);
TKernelObjectScope KernelObjectScope();

// The file-system path that holds the object of this name, "" for a bad name.
std::string KernelObjectPath(std::string_view name);

// An existing event, or 0.
THandle OpenKernelEvent(std::string_view name);
// A new event (not signalled), or the existing event of that name (its reset kind kept); 0 on failure.
THandle CreateKernelEvent(std::string_view name, TEventReset reset);

// An existing mutex, or 0.
THandle OpenKernelMutex(std::string_view name);
// A new mutex (not owned), or the existing mutex of that name; 0 on failure.
THandle CreateKernelMutex(std::string_view name);

// An existing shared-memory block, or 0.
THandle OpenKernelFileMapping(std::string_view name);
// A new zero-filled block of `size` bytes, or the existing block of that name with the size it was
// created with; 0 on failure and for a new block of size 0.
THandle CreateKernelFileMapping(std::string_view name, uint32_t size);
// The byte count of a mapping (0 for a handle that is not one).
uint32_t KernelFileMappingSize(THandle mapping);
// A read/write view of the whole block, or nullptr. Each view stays valid until it is unmapped,
// also after its handle is closed.
void* MapKernelView(THandle mapping);
bool UnmapKernelView(void* view);

// Closes one handle; false for an unknown handle. The handle's number is never given out again.
bool CloseKernelHandle(THandle handle);

// Waits until the object is signalled: an event set (an auto-reset event is reset by the wait that
// takes it), a mutex free (it is then owned by the calling thread; takes by the owner nest and are
// counted). WAIT_ABANDONED: the mutex is owned, but its previous owner died holding it.
uint32_t WaitForKernelObject(THandle handle, uint32_t milliseconds);
// Waits until any of the objects is signalled; WAIT_OBJECT_0 + i (or WAIT_ABANDONED + i) names the
// first one taken. At most 64 handles.
uint32_t WaitForAnyKernelObject(std::span<const THandle> handles, uint32_t milliseconds);

// Event operations; false for a handle that is not an event.
bool SetKernelEvent(THandle event);
bool ResetKernelEvent(THandle event);
// Releases the threads waiting at this moment (all of them for a manual event, one for an
// auto-reset event) and leaves the event not signalled.
bool PulseKernelEvent(THandle event);

// Gives up one take of a mutex owned by the calling thread; false when it does not own it.
bool ReleaseKernelMutex(THandle mutex);

}  // namespace ampwise
