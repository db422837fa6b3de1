#include "platform/core/KernelObjects.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace ampwise {
namespace {

// The shared block of every object: one page of bookkeeping, then (for a mapping) the data.
constexpr size_t HeaderBytes = 4096;
constexpr uint32_t BlockMagic = 0x4B4F4231;  // written last by the creator: the block is ready
constexpr int MaxReferences = 128;
constexpr size_t MaxNamespacePrefix = 32;

enum class Kind : uint32_t { Event = 1, Mutex = 2, Mapping = 3 };

struct Reference {
  int32_t Pid;
  int32_t Count;
  uint64_t StartTime;  // the process's start time, so that a reused process id is not taken as alive
};

// Futex-based event: nothing in it can be left locked by a process that dies.
struct EventState {
  uint32_t Signalled;
  uint32_t Sequence;  // the futex word, bumped by every set and pulse
  uint32_t PulseSequence;
  int32_t PulseTokens;
  int32_t Waiters;
  uint32_t Manual;
};

struct SharedBlock {
  uint32_t Magic;
  uint32_t ObjectKind;
  uint32_t DataSize;
  uint32_t Removed;      // set under Meta when the name has been unlinked
  pthread_mutex_t Meta;  // robust: guards Removed and References
  pthread_mutex_t Mutex; // robust and recursive: the mutex object itself
  EventState Event;
  Reference References[MaxReferences];
};
static_assert(sizeof(SharedBlock) <= HeaderBytes);

template <class T>
std::atomic_ref<T> Atomic(T& value)
{
  return std::atomic_ref<T>(value);
}

struct Object {
  std::string Path;
  Kind ObjectKind = Kind::Event;
  int Fd = -1;
  SharedBlock* Block = nullptr;
  uint32_t DataSize = 0;

  ~Object()
  {
    if (Block)
      munmap(Block, HeaderBytes);
    if (Fd >= 0)
      close(Fd);
  }
};

struct Registry {
  std::mutex Lock;
  std::map<THandle, std::shared_ptr<Object>> Handles;
  std::map<void*, size_t> Views;
  THandle NextHandle = 4;
  std::string NamespacePrefix;
  TKernelObjectScope Scope = TKernelObjectScope::Process;
  // Where the user's folder is made ("/dev/shm" unless a test says otherwise), and the folder that
  // holds this program's objects, chosen at the first use (fork()ed children inherit it).
  std::string Root = "/dev/shm";
  std::string Folder;
  // The process id that names the program's namespace: the process as started; fork()ed children
  // inherit it with the rest of the registry.
  int32_t ProgramPid = getpid();
  // The objects of programs that died have been looked for (once per program, before its first
  // object is created).
  bool Swept = false;
};

Registry& TheRegistry()
{
  static Registry registry;
  return registry;
}

// Made when the program starts, so that every child it fork()s finds the program's namespace.
[[maybe_unused]] const bool RegistryMadeAtStart = (TheRegistry(), true);

// ---- processes -------------------------------------------------------------------------------

// Start time (clock ticks since boot) and state of a process from /proc, false when it is gone.
bool ReadProcessStat(int pid, uint64_t& startTime, char& state)
{
  char path[64] = "/proc/";
  auto [end, ec] = std::to_chars(path + 6, path + 40, pid);
  std::memcpy(end, "/stat", 6);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char buffer[1024];
  ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0)
    return false;
  std::string_view text(buffer, static_cast<size_t>(n));
  size_t paren = text.rfind(')');
  if (paren == std::string_view::npos || paren + 2 >= text.size())
    return false;
  // After ") ": field 3 is the state, field 22 the start time.
  std::string_view rest = text.substr(paren + 2);
  state = rest[0];
  int field = 3;
  size_t pos = 0;
  while (field < 22) {
    pos = rest.find(' ', pos);
    if (pos == std::string_view::npos)
      return false;
    ++pos;
    ++field;
  }
  size_t stop = rest.find(' ', pos);
  std::string_view number = rest.substr(pos, stop == std::string_view::npos ? rest.size() - pos : stop - pos);
  uint64_t value = 0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec != std::errc())
    return false;
  startTime = value;
  return true;
}

uint64_t OwnStartTime()
{
  uint64_t start = 0;
  char state = 0;
  ReadProcessStat(getpid(), start, state);
  return start;
}

bool ProcessAlive(const Reference& reference)
{
  uint64_t start = 0;
  char state = 0;
  if (!ReadProcessStat(reference.Pid, start, state))
    return false;
  if (state == 'Z' || state == 'X')
    return false;
  return start == reference.StartTime;
}

// ---- shared-block locking ----------------------------------------------------------------------

bool LockMeta(SharedBlock* block)
{
  int rc = pthread_mutex_lock(&block->Meta);
  if (rc == EOWNERDEAD) {
    // The holder died in the middle of a bookkeeping step; every step leaves the table usable.
    pthread_mutex_consistent(&block->Meta);
    return true;
  }
  return rc == 0;
}

void UnlockMeta(SharedBlock* block) { pthread_mutex_unlock(&block->Meta); }

// Drops references of processes that are gone; returns the references left.
int CollectReferences(SharedBlock* block)
{
  int total = 0;
  for (Reference& reference : block->References) {
    if (reference.Count <= 0)
      continue;
    if (reference.Pid != getpid() && !ProcessAlive(reference)) {
      reference = Reference{};
      continue;
    }
    total += reference.Count;
  }
  return total;
}

// References of processes that are still the processes that took them (start times compared, also
// for this process's own id, which an earlier process may have had).
int LiveReferences(SharedBlock* block)
{
  int total = 0;
  for (const Reference& reference : block->References)
    if (reference.Count > 0 && ProcessAlive(reference))
      total += reference.Count;
  return total;
}

bool AddReference(SharedBlock* block)
{
  const int32_t pid = getpid();
  for (Reference& reference : block->References)
    if (reference.Count > 0 && reference.Pid == pid) {
      ++reference.Count;
      return true;
    }
  CollectReferences(block);
  for (Reference& reference : block->References)
    if (reference.Count <= 0) {
      reference = Reference{pid, 1, OwnStartTime()};
      return true;
    }
  return false;
}

// ---- names -------------------------------------------------------------------------------------

bool ValidName(std::string_view name)
{
  return !name.empty() && name.size() <= MaxKernelObjectName && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The folder of the user's objects. Other users may create files and folders in /dev/shm under any
// name, also the names this user's programs would choose; so objects live in a folder that belongs
// to the user and only the user may enter. Programs of the user agree on the first of
// "ampwise-<uid>", "ampwise-<uid>.1" ... "ampwise-<uid>.15" that is (or can be made) such a
// folder; names another user holds, or links, are passed over. When every one of them is taken,
// the program makes a private folder of an unpredictable name: it works alone, and its per-user
// objects are met by no other program.
constexpr int SharedFolderChoices = 16;

// Opens `path` as a folder of this user that no other user can write into (fixing its mode when it
// is the user's own and too open); false when it is something else.
bool UsableFolder(const std::string& path)
{
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat info {};
  bool usable = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
                ((info.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
  close(fd);
  return usable;
}

std::string ChooseFolder(const std::string& root)
{
  char uid[16];
  auto [end, ec] = std::to_chars(uid, uid + sizeof uid, static_cast<unsigned long>(geteuid()));
  const std::string stem = root + "/ampwise-" + std::string(uid, end);
  for (int choice = 0; choice < SharedFolderChoices; ++choice) {
    const std::string folder = choice == 0 ? stem : stem + "." + std::to_string(choice);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      continue;
    if (UsableFolder(folder))
      return folder;
  }
  std::string pattern = stem + ".XXXXXX";
  if (mkdtemp(pattern.data()) && UsableFolder(pattern))
    return pattern;
  return {};
}

// "<folder>/<program pid>-<prefix><name>" in a program's namespace, "<folder>/user-<prefix><name>"
// in the per-user namespace; "" for a bad name or when no folder can be made.
std::string PathLocked(Registry& registry, std::string_view name)
{
  if (!ValidName(name))
    return {};
  if (registry.Folder.empty())
    registry.Folder = ChooseFolder(registry.Root);
  if (registry.Folder.empty())
    return {};
  std::string file;
  if (registry.Scope == TKernelObjectScope::Process) {
    char pid[16];
    auto [end, ec] = std::to_chars(pid, pid + sizeof pid, registry.ProgramPid);
    file.append(pid, end);
  } else {
    file = "user";
  }
  file += '-';
  file += registry.NamespacePrefix;
  file += name;
  if (file.size() > NAME_MAX)
    return {};
  return registry.Folder + "/" + file;
}

std::string PathOf(std::string_view name)
{
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.Lock);
  return PathLocked(registry, name);
}

// ---- opening and creating ----------------------------------------------------------------------

enum class OpenResult { Opened, Missing, Refused, Removed, Unready };

// Opens the block at `path` if it exists, belongs to this user, is ready and of `kind`.
OpenResult OpenBlock(const std::string& path, Kind kind, std::unique_ptr<Object>& out)
{
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return errno == ENOENT ? OpenResult::Missing : OpenResult::Refused;
  auto object = std::make_unique<Object>();
  object->Path = path;
  object->Fd = fd;
  object->ObjectKind = kind;

  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
    return OpenResult::Refused;
  // A creator may still be sizing and filling the block; give it a moment.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (static_cast<size_t>(info.st_size) < HeaderBytes) {
    if (std::chrono::steady_clock::now() > deadline)
      return OpenResult::Unready;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (fstat(fd, &info) != 0)
      return OpenResult::Refused;
  }
  void* address = mmap(nullptr, HeaderBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED)
    return OpenResult::Refused;
  object->Block = static_cast<SharedBlock*>(address);
  SharedBlock* block = object->Block;
  while (Atomic(block->Magic).load(std::memory_order_acquire) != BlockMagic) {
    if (std::chrono::steady_clock::now() > deadline)
      return OpenResult::Unready;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (block->ObjectKind != static_cast<uint32_t>(kind))
    return OpenResult::Refused;
  object->DataSize = block->DataSize;
  if (kind == Kind::Mapping && static_cast<uint64_t>(info.st_size) < HeaderBytes + uint64_t{block->DataSize})
    return OpenResult::Refused;
  if (!LockMeta(block))
    return OpenResult::Refused;
  if (block->Removed) {
    UnlockMeta(block);
    return OpenResult::Removed;
  }
  bool added = AddReference(block);
  UnlockMeta(block);
  if (!added)
    return OpenResult::Refused;
  out = std::move(object);
  return OpenResult::Opened;
}

bool InitMutex(pthread_mutex_t* mutex, bool recursive)
{
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0)
    return false;
  bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_settype(&attributes, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL) == 0 &&
            pthread_mutex_init(mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return ok;
}

enum class CreateResult { Created, Exists, Failed };

CreateResult CreateBlock(const std::string& path, Kind kind, uint32_t size, bool manual, std::unique_ptr<Object>& out)
{
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
  auto object = std::make_unique<Object>();
  object->Path = path;
  object->Fd = fd;
  object->ObjectKind = kind;
  object->DataSize = size;
  auto fail = [&] {
    unlink(path.c_str());
    return CreateResult::Failed;
  };
  if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(HeaderBytes + uint64_t{size})) != 0)
    return fail();
  void* address = mmap(nullptr, HeaderBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED)
    return fail();
  object->Block = static_cast<SharedBlock*>(address);
  SharedBlock* block = object->Block;
  block->ObjectKind = static_cast<uint32_t>(kind);
  block->DataSize = size;
  block->Event.Manual = manual ? 1 : 0;
  if (!InitMutex(&block->Meta, false) || !InitMutex(&block->Mutex, true))
    return fail();
  block->References[0] = Reference{getpid(), 1, OwnStartTime()};
  Atomic(block->Magic).store(BlockMagic, std::memory_order_release);
  out = std::move(object);
  return CreateResult::Created;
}

// Removes the object at `path` when every process that referenced it is gone; a block its creator
// never finished is removed when `unfinishedIsDead`.
void RemoveIfUnused(const std::string& path, bool unfinishedIsDead)
{
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
    void* address = static_cast<size_t>(info.st_size) < HeaderBytes
                        ? MAP_FAILED
                        : mmap(nullptr, HeaderBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
      if (unfinishedIsDead)
        unlink(path.c_str());
    } else {
      auto* block = static_cast<SharedBlock*>(address);
      if (Atomic(block->Magic).load(std::memory_order_acquire) != BlockMagic) {
        if (unfinishedIsDead)
          unlink(path.c_str());
      } else if (LockMeta(block)) {
        if (!block->Removed && LiveReferences(block) == 0) {
          block->Removed = 1;
          unlink(path.c_str());
        }
        UnlockMeta(block);
      }
      munmap(address, HeaderBytes);
    }
  }
  close(fd);
}

// Removes what programs of this user that died left in their namespaces, and what an earlier
// process of this program's id left in its namespace. Objects still referenced by a live process
// (a child of a program that died) stay; the namespaces of live programs are not looked into.
void SweepDeadPrograms(const std::string& folder, int32_t programPid)
{
  DIR* listing = opendir(folder.c_str());
  if (!listing)
    return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name(entry->d_name);
    int32_t pid = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end == name.data() + name.size() || *end != '-' || pid <= 0)
      continue;
    const bool own = pid == programPid;
    if (!own && (kill(pid, 0) == 0 || errno == EPERM))
      continue;
    std::string path = folder;
    path += '/';
    path += name;
    RemoveIfUnused(path, !own);
  }
  closedir(listing);
}

// Before the program's first object is created: the sweep, once.
void SweepBeforeFirstCreate()
{
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.Lock);
  if (registry.Swept || registry.Scope != TKernelObjectScope::Process || registry.Folder.empty())
    return;
  registry.Swept = true;
  SweepDeadPrograms(registry.Folder, registry.ProgramPid);
}

THandle Register(std::unique_ptr<Object> object)
{
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.Lock);
  THandle handle = registry.NextHandle;
  registry.NextHandle += 4;
  registry.Handles.emplace(handle, std::shared_ptr<Object>(std::move(object)));
  return handle;
}

THandle OpenNamed(std::string_view name, Kind kind)
{
  std::string path = PathOf(name);
  if (path.empty())
    return 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::unique_ptr<Object> object;
    OpenResult result = OpenBlock(path, kind, object);
    if (result == OpenResult::Opened)
      return Register(std::move(object));
    if (result != OpenResult::Removed)
      return 0;
  }
  return 0;
}

THandle CreateNamed(std::string_view name, Kind kind, uint32_t size, bool manual)
{
  std::string path = PathOf(name);
  if (path.empty())
    return 0;
  SweepBeforeFirstCreate();
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::unique_ptr<Object> object;
    OpenResult opened = OpenBlock(path, kind, object);
    if (opened == OpenResult::Opened)
      return Register(std::move(object));
    if (opened == OpenResult::Refused)
      return 0;
    if (opened == OpenResult::Unready) {
      // A creator died before the block was ready: nobody can ever use it, so the name is freed.
      unlink(path.c_str());
      continue;
    }
    if (kind == Kind::Mapping && size == 0)
      return 0;
    CreateResult created = CreateBlock(path, kind, size, manual, object);
    if (created == CreateResult::Created)
      return Register(std::move(object));
    if (created == CreateResult::Failed)
      return 0;
    // Exists: another process created it in between; open that one.
  }
  return 0;
}

std::shared_ptr<Object> Find(THandle handle)
{
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.Lock);
  auto it = registry.Handles.find(handle);
  return it == registry.Handles.end() ? nullptr : it->second;
}

// The object of `handle` when it is of `kind`, else nullptr.
std::shared_ptr<Object> Find(THandle handle, Kind kind)
{
  std::shared_ptr<Object> object = Find(handle);
  return object && object->ObjectKind == kind ? object : nullptr;
}

// ---- waiting -----------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

long FutexWait(uint32_t* word, uint32_t expected, const timespec* timeout)
{
  return syscall(SYS_futex, word, FUTEX_WAIT, expected, timeout, nullptr, 0);
}

void FutexWakeAll(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0); }

#ifndef SYS_futex_waitv
#define SYS_futex_waitv 449
#endif

// Sleeps until one of `count` futex words no longer holds its expected value, a wake-up reaches
// one of them, or the absolute CLOCK_MONOTONIC `deadline` (nullptr: none) passes. Returns false
// when the kernel cannot wait on several words at once (before Linux 5.16), so that the caller
// falls back to waiting in slices.
bool FutexWaitAny(uint32_t* const* words, const uint32_t* expected, size_t count, const timespec* deadline)
{
  static std::atomic<bool> unsupported{false};
  if (count == 0 || count > FUTEX_WAITV_MAX || unsupported.load(std::memory_order_relaxed))
    return false;
  futex_waitv waiters[FUTEX_WAITV_MAX]{};
  for (size_t i = 0; i < count; ++i) {
    waiters[i].val = expected[i];
    waiters[i].uaddr = reinterpret_cast<uintptr_t>(words[i]);
    waiters[i].flags = FUTEX_32;  // shared between processes: never FUTEX_PRIVATE_FLAG
  }
  if (syscall(SYS_futex_waitv, waiters, static_cast<unsigned>(count), 0u, deadline, CLOCK_MONOTONIC) == -1 &&
      errno == ENOSYS) {
    unsupported.store(true, std::memory_order_relaxed);
    return false;
  }
  return true;
}

timespec ToTimespec(Clock::duration duration)
{
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  if (ns < 0)
    ns = 0;
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// Takes the event for a waiter that started waiting when the pulse count was `pulse`.
bool TryTakeEvent(EventState& event, uint32_t pulse)
{
  if (event.Manual) {
    if (Atomic(event.Signalled).load(std::memory_order_acquire))
      return true;
  } else {
    uint32_t expected = 1;
    if (Atomic(event.Signalled).compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
      return true;
  }
  if (Atomic(event.PulseSequence).load(std::memory_order_acquire) != pulse) {
    int32_t tokens = Atomic(event.PulseTokens).load();
    while (tokens > 0)
      if (Atomic(event.PulseTokens).compare_exchange_weak(tokens, tokens - 1))
        return true;
  }
  return false;
}

uint32_t TryTakeMutex(SharedBlock* block)
{
  int rc = pthread_mutex_trylock(&block->Mutex);
  if (rc == 0)
    return WAIT_OBJECT_0;
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(&block->Mutex);
    return WAIT_ABANDONED;
  }
  return rc == EBUSY ? WAIT_TIMEOUT : WAIT_FAILED;
}

uint32_t WaitMutex(SharedBlock* block, uint32_t milliseconds)
{
  int rc;
  if (milliseconds == INFINITE) {
    rc = pthread_mutex_lock(&block->Mutex);
  } else {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000;
    }
    rc = pthread_mutex_clocklock(&block->Mutex, CLOCK_MONOTONIC, &deadline);
  }
  if (rc == 0)
    return WAIT_OBJECT_0;
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(&block->Mutex);
    return WAIT_ABANDONED;
  }
  return rc == ETIMEDOUT ? WAIT_TIMEOUT : WAIT_FAILED;
}

// Counts the calling thread as a waiter of every event in `objects` for the lifetime of the guard.
class WaiterGuard {
public:
  explicit WaiterGuard(const std::vector<std::shared_ptr<Object>>& objects) : FObjects(objects)
  {
    FPulses.resize(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->ObjectKind == Kind::Event) {
        EventState& event = objects[i]->Block->Event;
        Atomic(event.Waiters).fetch_add(1);
        FPulses[i] = Atomic(event.PulseSequence).load(std::memory_order_acquire);
      }
  }
  ~WaiterGuard()
  {
    for (const auto& object : FObjects)
      if (object->ObjectKind == Kind::Event)
        Atomic(object->Block->Event.Waiters).fetch_sub(1);
  }
  uint32_t Pulse(size_t i) const { return FPulses[i]; }

private:
  const std::vector<std::shared_ptr<Object>>& FObjects;
  std::vector<uint32_t> FPulses;
};

uint32_t WaitObjects(const std::vector<std::shared_ptr<Object>>& objects, uint32_t milliseconds)
{
  if (objects.size() == 1 && objects[0]->ObjectKind == Kind::Mutex)
    return WaitMutex(objects[0]->Block, milliseconds);

  const bool forever = milliseconds == INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  WaiterGuard guard(objects);
  // One event is waited on exactly, and so are several events where the kernel can sleep on all of
  // their words at once: an idle waiter then wakes only when something happens. Otherwise (a mutex
  // among them, or an old kernel) the first event is waited on in slices of a millisecond and the
  // others are checked between the slices.
  const bool single = objects.size() == 1;
  EventState* sleeper = nullptr;
  bool allEvents = objects.size() <= FUTEX_WAITV_MAX;
  for (const auto& object : objects)
    if (object->ObjectKind == Kind::Event) {
      if (!sleeper)
        sleeper = &object->Block->Event;
    } else {
      allEvents = false;
    }
  uint32_t* words[FUTEX_WAITV_MAX]{};
  uint32_t sequences[FUTEX_WAITV_MAX]{};
  for (;;) {
    uint32_t sequence = sleeper ? Atomic(sleeper->Sequence).load(std::memory_order_acquire) : 0;
    if (allEvents && !single)
      for (size_t i = 0; i < objects.size(); ++i) {
        words[i] = &objects[i]->Block->Event.Sequence;
        sequences[i] = Atomic(*words[i]).load(std::memory_order_acquire);
      }
    for (size_t i = 0; i < objects.size(); ++i) {
      SharedBlock* block = objects[i]->Block;
      if (objects[i]->ObjectKind == Kind::Event) {
        if (TryTakeEvent(block->Event, guard.Pulse(i)))
          return WAIT_OBJECT_0 + static_cast<uint32_t>(i);
      } else {
        uint32_t result = TryTakeMutex(block);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
          return result + static_cast<uint32_t>(i);
        if (result == WAIT_FAILED)
          return WAIT_FAILED;
      }
    }
    Clock::duration slice = std::chrono::milliseconds(1);
    if (!forever) {
      Clock::duration remaining = deadline - Clock::now();
      if (remaining <= Clock::duration::zero())
        return WAIT_TIMEOUT;
      if (single || remaining < slice)
        slice = remaining;
    }
    if (allEvents && !single) {
      timespec until{};
      if (!forever) {
        clock_gettime(CLOCK_MONOTONIC, &until);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        const long long total = static_cast<long long>(until.tv_nsec) + std::max<long long>(ns, 0);
        until.tv_sec += static_cast<time_t>(total / 1000000000);
        until.tv_nsec = static_cast<long>(total % 1000000000);
      }
      if (FutexWaitAny(words, sequences, objects.size(), forever ? nullptr : &until))
        continue;
      allEvents = false;
    }
    timespec timeout = ToTimespec(slice);
    const bool unbounded = single && forever;
    if (sleeper)
      FutexWait(&sleeper->Sequence, sequence, unbounded ? nullptr : &timeout);
    else
      nanosleep(&timeout, nullptr);
  }
}

}  // namespace

bool SetKernelObjectNamespace(std::string_view prefix)
{
  if (prefix.size() > MaxNamespacePrefix || prefix.find('/') != std::string_view::npos ||
      prefix.find('\0') != std::string_view::npos)
    return false;
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.Lock);
  registry.NamespacePrefix = std::string(prefix);
  return true;
}

bool SetKernelObjectRoot(const std::string& folder)
{
  const std::string root = folder.empty() ? "/dev/shm" : folder;
  if (root[0] != '/')
    return false;
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.Lock);
  registry.Root = root;
  registry.Folder.clear();
  registry.Swept = false;
  return true;
}

void SetKernelObjectScope(TKernelObjectScope scope)
{
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.Lock);
  registry.Scope = scope;
}

TKernelObjectScope KernelObjectScope()
{
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.Lock);
  return registry.Scope;
}

std::string KernelObjectPath(std::string_view name)
{
  return PathOf(name);
}

THandle OpenKernelEvent(std::string_view name) { return OpenNamed(name, Kind::Event); }

THandle CreateKernelEvent(std::string_view name, TEventReset reset)
{
  return CreateNamed(name, Kind::Event, 0, reset == TEventReset::Manual);
}

THandle OpenKernelMutex(std::string_view name) { return OpenNamed(name, Kind::Mutex); }

THandle CreateKernelMutex(std::string_view name) { return CreateNamed(name, Kind::Mutex, 0, false); }

THandle OpenKernelFileMapping(std::string_view name) { return OpenNamed(name, Kind::Mapping); }

THandle CreateKernelFileMapping(std::string_view name, uint32_t size)
{
  return CreateNamed(name, Kind::Mapping, size, false);
}

uint32_t KernelFileMappingSize(THandle mapping)
{
  std::shared_ptr<Object> object = Find(mapping, Kind::Mapping);
  return object ? object->DataSize : 0;
}

void* MapKernelView(THandle mapping)
{
  std::shared_ptr<Object> object = Find(mapping, Kind::Mapping);
  if (!object)
    return nullptr;
  const size_t length = HeaderBytes + object->DataSize;
  void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, object->Fd, 0);
  if (address == MAP_FAILED)
    return nullptr;
  void* view = static_cast<char*>(address) + HeaderBytes;
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.Lock);
  registry.Views[view] = length;
  return view;
}

bool UnmapKernelView(void* view)
{
  Registry& registry = TheRegistry();
  size_t length = 0;
  {
    std::lock_guard guard(registry.Lock);
    auto it = registry.Views.find(view);
    if (it == registry.Views.end())
      return false;
    length = it->second;
    registry.Views.erase(it);
  }
  return munmap(static_cast<char*>(view) - HeaderBytes, length) == 0;
}

bool CloseKernelHandle(THandle handle)
{
  std::shared_ptr<Object> object;
  {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    auto it = registry.Handles.find(handle);
    if (it == registry.Handles.end())
      return false;
    object = std::move(it->second);
    registry.Handles.erase(it);
  }
  SharedBlock* block = object->Block;
  if (LockMeta(block)) {
    const int32_t pid = getpid();
    bool counted = false;
    for (Reference& reference : block->References)
      if (reference.Count > 0 && reference.Pid == pid) {
        if (--reference.Count == 0)
          reference = Reference{};
        counted = true;
        break;
      }
    // A fork()ed child closing an inherited handle holds no reference and removes nothing.
    if (counted && CollectReferences(block) == 0) {
      block->Removed = 1;
      unlink(object->Path.c_str());
    }
    UnlockMeta(block);
  }
  return true;
}

uint32_t WaitForKernelObject(THandle handle, uint32_t milliseconds)
{
  std::shared_ptr<Object> object = Find(handle);
  if (!object || object->ObjectKind == Kind::Mapping)
    return WAIT_FAILED;
  return WaitObjects({object}, milliseconds);
}

uint32_t WaitForAnyKernelObject(std::span<const THandle> handles, uint32_t milliseconds)
{
  if (handles.empty() || handles.size() > 64)
    return WAIT_FAILED;
  std::vector<std::shared_ptr<Object>> objects;
  for (THandle handle : handles) {
    std::shared_ptr<Object> object = Find(handle);
    if (!object || object->ObjectKind == Kind::Mapping)
      return WAIT_FAILED;
    objects.push_back(std::move(object));
  }
  return WaitObjects(objects, milliseconds);
}

bool SetKernelEvent(THandle event)
{
  std::shared_ptr<Object> object = Find(event, Kind::Event);
  if (!object)
    return false;
  EventState& state = object->Block->Event;
  Atomic(state.Signalled).store(1, std::memory_order_release);
  Atomic(state.Sequence).fetch_add(1, std::memory_order_acq_rel);
  FutexWakeAll(&state.Sequence);
  return true;
}

bool ResetKernelEvent(THandle event)
{
  std::shared_ptr<Object> object = Find(event, Kind::Event);
  if (!object)
    return false;
  Atomic(object->Block->Event.Signalled).store(0, std::memory_order_release);
  return true;
}

bool PulseKernelEvent(THandle event)
{
  std::shared_ptr<Object> object = Find(event, Kind::Event);
  if (!object)
    return false;
  EventState& state = object->Block->Event;
  Atomic(state.Signalled).store(0, std::memory_order_release);
  int32_t waiters = Atomic(state.Waiters).load();
  if (waiters > 0) {
    Atomic(state.PulseTokens).store(state.Manual ? waiters : 1);
    Atomic(state.PulseSequence).fetch_add(1, std::memory_order_acq_rel);
    Atomic(state.Sequence).fetch_add(1, std::memory_order_acq_rel);
    FutexWakeAll(&state.Sequence);
  }
  return true;
}

bool ReleaseKernelMutex(THandle mutex)
{
  std::shared_ptr<Object> object = Find(mutex, Kind::Mutex);
  if (!object)
    return false;
  return pthread_mutex_unlock(&object->Block->Mutex) == 0;
}

}  // namespace ampwise
