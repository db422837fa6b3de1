/*
 * Checks named events, mutexes and shared memory that work across threads and processes through
 * files under /dev/shm. Tests create an object, use it from threads, forked children or separately
 * started programs, and look at the file behind it to see when its name comes and goes. Namespace,
 * scope and root folder are settings of the whole process, so tests change them before creating
 * objects and put them back at the end.
 */
#include "platform/core/KernelObjects.h"
#include "TempFolder.h"
#include "support/ForkedChild.h"
#include "support/SecondProgram.h"
#include "support/SecondUser.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace ampwise {
namespace {

// Runs each test in a namespace of its own and offers helpers for child processes. Children are
// forked, so they inherit the namespace and find the parent's objects by the same names; they
// report through their exit status.
class KernelObjects : public testing::Test {
protected:
  // The process id keeps test programs running at the same time from meeting in each other's
  // objects.
  void SetUp() override { ASSERT_TRUE(SetKernelObjectNamespace("kt" + std::to_string(getpid()) + "-")); }
  void TearDown() override { SetKernelObjectNamespace(""); }

  static pid_t Spawn(const std::function<int()>& body) { return test::SpawnChild(body); }
  static int Reap(pid_t pid, int seconds = 10) { return test::ReapChild(pid, seconds); }

  static bool Exists(const std::string& name)
  {
    struct stat info {};
    return stat(KernelObjectPath(name).c_str(), &info) == 0;
  }
};

TEST_F(KernelObjects, BadNamesAndKindsGiveZero)
{
  // The length argument keeps the embedded zero byte; without it the literal would end there and
  // give the valid name "a". The last name is one character too long, and the longest allowed one
  // is tried below.
  const std::string cases[] = {"", "a/b", std::string("a\0b", 3), std::string(MaxKernelObjectName + 1, 'x')};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(CreateKernelEvent(name, TEventReset::Auto), 0u);
    EXPECT_EQ(CreateKernelMutex(name), 0u);
    EXPECT_EQ(CreateKernelFileMapping(name, 16), 0u);
    EXPECT_EQ(OpenKernelEvent(name), 0u);
    EXPECT_EQ(KernelObjectPath(name), "");
  }
  THandle longest = CreateKernelEvent(std::string(MaxKernelObjectName, 'x'), TEventReset::Auto);
  EXPECT_NE(longest, 0u);
  CloseKernelHandle(longest);

  EXPECT_FALSE(SetKernelObjectNamespace("a/b"));
  EXPECT_EQ(OpenKernelEvent("Missing"), 0u);
  EXPECT_EQ(CreateKernelFileMapping("Empty", 0), 0u);
  // The refused size must not leave a file behind.
  EXPECT_FALSE(Exists("Empty"));

  THandle event = CreateKernelEvent("Shared", TEventReset::Auto);
  ASSERT_NE(event, 0u);
  // Kinds share one set of names, so a name in use by an event can be neither created nor opened
  // as another kind.
  EXPECT_EQ(CreateKernelMutex("Shared"), 0u);
  EXPECT_EQ(OpenKernelFileMapping("Shared"), 0u);
  EXPECT_EQ(WaitForKernelObject(event + 1, 0), WAIT_FAILED);
  EXPECT_FALSE(SetKernelEvent(0));
  EXPECT_FALSE(ReleaseKernelMutex(event));
  EXPECT_TRUE(CloseKernelHandle(event));
  // The first close made the handle invalid.
  EXPECT_FALSE(CloseKernelHandle(event));
}

TEST_F(KernelObjects, TwoHandlesOfOneEvent)
{
  THandle first = CreateKernelEvent("Twice", TEventReset::Auto);
  THandle second = CreateKernelEvent("Twice", TEventReset::Manual);  // opens: the reset kind stays auto
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_TRUE(SetKernelEvent(first));
  // The set through one handle is taken through the other, which also clears it for the first:
  // both name one state.
  EXPECT_EQ(WaitForKernelObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForKernelObject(first, 0), WAIT_TIMEOUT);

  THandle other = CreateKernelEvent("Other", TEventReset::Manual);
  THandle both[] = {first, other};
  EXPECT_EQ(WaitForAnyKernelObject(both, 20), WAIT_TIMEOUT);
  SetKernelEvent(other);
  // The result is WAIT_OBJECT_0 plus the position in the array, here 1 for other.
  EXPECT_EQ(WaitForAnyKernelObject(both, 1000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForAnyKernelObject(both, 0), WAIT_OBJECT_0 + 1);  // manual: still set
  ResetKernelEvent(other);
  EXPECT_EQ(WaitForKernelObject(other, 0), WAIT_TIMEOUT);
  for (THandle h : {first, second, other})
    CloseKernelHandle(h);
}

// A thread waiting on several events sleeps until one is set: it is not woken every millisecond
// to look at them (an idle program's data threads wait so for hours), and a set from another
// process or thread still ends the wait at once.
TEST_F(KernelObjects, AWaitOnSeveralEventsSleepsUntilOneIsSet)
{
  THandle first = CreateKernelEvent("SleepA", TEventReset::Auto);
  THandle second = CreateKernelEvent("SleepB", TEventReset::Auto);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  THandle both[] = {first, second};
  // Counts the context switches of the calling thread, both voluntary and forced. A thread that
  // woke every millisecond would collect about 400 of them in a 400 ms wait; one that sleeps needs
  // only a few, and the limit of 10 leaves room for noise.
  auto switches = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
  };
  const long before = switches();
  EXPECT_EQ(WaitForAnyKernelObject(both, 400), WAIT_TIMEOUT);
  EXPECT_LE(switches() - before, 10) << "woken repeatedly during a 400 ms wait";

  std::atomic<long> woken{-1};
  std::atomic<uint32_t> result{0};
  std::thread waiter([&] {
    // The count belongs to the calling thread, so it has to be taken inside the waiter.
    const long start = switches();
    result = WaitForAnyKernelObject(both, INFINITE);
    woken = switches() - start;
  });
  // Gives the waiter time to fall asleep, so that the set has to wake it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto set = std::chrono::steady_clock::now();
  ASSERT_TRUE(SetKernelEvent(second));
  waiter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - set, std::chrono::seconds(1));
  EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 1);
  EXPECT_LE(woken.load(), 10);
  EXPECT_EQ(WaitForKernelObject(second, 0), WAIT_TIMEOUT);  // auto reset: the waiter took it
  for (THandle h : both)
    CloseKernelHandle(h);
}

TEST_F(KernelObjects, AutoResetReleasesOneProcessManualStaysSet)
{
  THandle autoEvent = CreateKernelEvent("Auto", TEventReset::Auto);
  THandle manualEvent = CreateKernelEvent("Manual", TEventReset::Manual);
  ASSERT_NE(autoEvent, 0u);
  ASSERT_NE(manualEvent, 0u);
  // Builds the body of a child that opens the event by name and exits with 0 if it got the event
  // within 700 ms.
  auto waiter = [](const char* name) {
    return [name] {
      THandle event = OpenKernelEvent(name);
      return event && WaitForKernelObject(event, 700) == WAIT_OBJECT_0 ? 0 : 1;
    };
  };
  pid_t a = Spawn(waiter("Auto"));
  pid_t b = Spawn(waiter("Auto"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  SetKernelEvent(autoEvent);
  // An automatic event lets one waiter through and resets, so exactly one child succeeds and the
  // other runs into its timeout. A child that starts waiting only after the set still finds the
  // event set, if the other has not taken it.
  int taken = (Reap(a) == 0) + (Reap(b) == 0);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(WaitForKernelObject(autoEvent, 0), WAIT_TIMEOUT);

  a = Spawn(waiter("Manual"));
  b = Spawn(waiter("Manual"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  SetKernelEvent(manualEvent);
  EXPECT_EQ(Reap(a), 0);
  EXPECT_EQ(Reap(b), 0);
  EXPECT_EQ(WaitForKernelObject(manualEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForKernelObject(manualEvent, 0), WAIT_OBJECT_0);
  CloseKernelHandle(autoEvent);
  CloseKernelHandle(manualEvent);
}

TEST_F(KernelObjects, PulseReleasesOnlyWaitersAndLeavesEventReset)
{
  for (TEventReset reset : {TEventReset::Auto, TEventReset::Manual}) {
    // Both passes use one name; closing the handle at the end removes the object, so the second
    // pass really creates a manual event.
    THandle event = CreateKernelEvent("Pulse", reset);
    ASSERT_NE(event, 0u);
    PulseKernelEvent(event);  // nobody waits: nothing is kept
    EXPECT_EQ(WaitForKernelObject(event, 0), WAIT_TIMEOUT);

    std::atomic<int> released{0};
    std::thread first([&] { released += WaitForKernelObject(event, 3000) == WAIT_OBJECT_0; });
    std::thread second([&] { released += WaitForKernelObject(event, 3000) == WAIT_OBJECT_0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both threads are waiting by now
    PulseKernelEvent(event);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A pulse lets go all current waiters of a manual event but only one of an automatic event.
    EXPECT_EQ(released.load(), reset == TEventReset::Manual ? 2 : 1);
    EXPECT_EQ(WaitForKernelObject(event, 0), WAIT_TIMEOUT);
    // After the automatic pulse one thread is still waiting. Setting the event lets it finish
    // before its 3000 ms are over; released has been checked by then, so this does not disturb the
    // count.
    SetKernelEvent(event);
    SetKernelEvent(event);
    first.join();
    second.join();
    CloseKernelHandle(event);
  }
}

TEST_F(KernelObjects, SharedMappingKeepsItsFirstSize)
{
  THandle mapping = CreateKernelFileMapping("Buffer", 100);
  ASSERT_NE(mapping, 0u);
  auto* view = static_cast<char*>(MapKernelView(mapping));
  ASSERT_NE(view, nullptr);
  // New shared memory starts zeroed; 99 is the last valid byte.
  EXPECT_EQ(view[99], 0);
  // Seven bytes are the six letters and the closing zero.
  std::memcpy(view, "parent", 7);
  pid_t child = Spawn([] {
    THandle again = CreateKernelFileMapping("Buffer", 5000);
    // The first creator fixes the size: asking for 5000 bytes opens the existing 100. The exit
    // codes 1 and 2 tell a wrong size from wrong content.
    if (!again || KernelFileMappingSize(again) != 100)
      return 1;
    auto* mine = static_cast<char*>(MapKernelView(again));
    if (!mine || std::strcmp(mine, "parent") != 0)
      return 2;
    std::memcpy(mine, "child", 6);
    return 0;
  });
  EXPECT_EQ(Reap(child), 0);
  EXPECT_STREQ(view, "child");
  THandle reopened = OpenKernelFileMapping("Buffer");
  EXPECT_NE(reopened, 0u);
  CloseKernelHandle(reopened);
  CloseKernelHandle(mapping);
  // The child ended without closing its handle, yet the name goes with the last close here,
  // because references of dead processes do not count.
  EXPECT_FALSE(Exists("Buffer"));
  EXPECT_STREQ(view, "child");  // a view outlives its handle
  EXPECT_TRUE(UnmapKernelView(view));
  EXPECT_FALSE(UnmapKernelView(view));
}

TEST_F(KernelObjects, MutexTakesNestPerThreadAndProcess)
{
  THandle mutex = CreateKernelMutex("Nested");
  ASSERT_NE(mutex, 0u);
  EXPECT_EQ(WaitForKernelObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForKernelObject(mutex, 0), WAIT_OBJECT_0);
  uint32_t otherThread = 0;
  // Ownership belongs to the thread, not the handle: another thread times out on the very handle
  // the owner can take again.
  std::thread([&] { otherThread = WaitForKernelObject(mutex, 20); }).join();
  EXPECT_EQ(otherThread, WAIT_TIMEOUT);
  auto taker = [] {
    THandle m = OpenKernelMutex("Nested");
    // The exit status is 0 for taken, 1 for timed out and 2 for anything else, including an
    // abandoned mutex.
    uint32_t result = m ? WaitForKernelObject(m, 50) : WAIT_FAILED;
    return result == WAIT_OBJECT_0 ? 0 : result == WAIT_TIMEOUT ? 1 : 2;
  };
  EXPECT_EQ(Reap(Spawn(taker)), 1);
  EXPECT_TRUE(ReleaseKernelMutex(mutex));
  EXPECT_EQ(Reap(Spawn(taker)), 1);  // one take is still held
  EXPECT_TRUE(ReleaseKernelMutex(mutex));
  // Two takes need two releases; a third finds the mutex no longer held.
  EXPECT_FALSE(ReleaseKernelMutex(mutex));
  EXPECT_EQ(Reap(Spawn(taker)), 0);
  CloseKernelHandle(mutex);
}

TEST_F(KernelObjects, DyingHolderLeavesMutexAbandoned)
{
  THandle mutex = CreateKernelMutex("Abandoned");
  ASSERT_NE(mutex, 0u);
  pid_t child = Spawn([] {
    THandle m = OpenKernelMutex("Abandoned");
    return m && WaitForKernelObject(m, 1000) == WAIT_OBJECT_0 ? 0 : 1;  // exits holding it
  });
  EXPECT_EQ(Reap(child), 0);
  // WAIT_ABANDONED reports that the last holder died, but it still hands over the mutex. The next
  // wait therefore nests, and two releases follow.
  EXPECT_EQ(WaitForKernelObject(mutex, 2000), WAIT_ABANDONED);
  EXPECT_EQ(WaitForKernelObject(mutex, 0), WAIT_OBJECT_0);  // now a plain nested take
  EXPECT_TRUE(ReleaseKernelMutex(mutex));
  EXPECT_TRUE(ReleaseKernelMutex(mutex));
  CloseKernelHandle(mutex);
}

TEST_F(KernelObjects, LastCloseRemovesNameAndDeadReferencesAreCollected)
{
  THandle first = CreateKernelEvent("Life", TEventReset::Auto);
  THandle second = OpenKernelEvent("Life");
  ASSERT_NE(second, 0u);
  EXPECT_TRUE(Exists("Life"));
  CloseKernelHandle(first);
  EXPECT_TRUE(Exists("Life"));
  // A child takes a reference and dies without closing it; an inherited handle closed by a
  // child counts for nothing.
  pid_t child = Spawn([second] {
    CloseKernelHandle(second);
    return OpenKernelEvent("Life") ? 0 : 1;
  });
  EXPECT_EQ(Reap(child), 0);
  EXPECT_TRUE(Exists("Life"));
  CloseKernelHandle(second);
  EXPECT_FALSE(Exists("Life"));
  EXPECT_EQ(OpenKernelEvent("Life"), 0u);

  THandle fresh = CreateKernelEvent("Life", TEventReset::Auto);  // a new object under the old name
  ASSERT_NE(fresh, 0u);
  // The old name must not bring back old state: the new event starts unset.
  EXPECT_EQ(WaitForKernelObject(fresh, 0), WAIT_TIMEOUT);
  CloseKernelHandle(fresh);
  EXPECT_FALSE(Exists("Life"));
}

TEST_F(KernelObjects, ObjectOfAnotherUserIsRefused)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give an object to another user";
  THandle event = CreateKernelEvent("Foreign", TEventReset::Auto);
  ASSERT_NE(event, 0u);
  const std::string path = KernelObjectPath("Foreign");
  // Giving the file away makes it look like one that another user placed under this name.
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_EQ(OpenKernelEvent("Foreign"), 0u);
  EXPECT_EQ(CreateKernelEvent("Foreign", TEventReset::Auto), 0u);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Create must refuse the foreign file and leave it as it is, not replace it or take it over.
  EXPECT_EQ(info.st_uid, 65534u);
  CloseKernelHandle(event);
  unlink(path.c_str());
}

TEST_F(KernelObjects, NewObjectsArePrivateToTheUser)
{
  THandle mapping = CreateKernelFileMapping("Private", 8);
  ASSERT_NE(mapping, 0u);
  struct stat info {};
  ASSERT_EQ(stat(KernelObjectPath("Private").c_str(), &info), 0);
  // Read and write for the owner, nothing for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_uid, geteuid());
  // In a folder of the user that no other user may enter.
  const std::string path = KernelObjectPath("Private");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(path.rfind("/dev/shm/ampwise-" + std::to_string(geteuid()), 0), 0u);
  const std::string folder = path.substr(0, path.rfind('/'));
  // lstat does not follow links, so a link put in place of the folder would not pass as a
  // directory.
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  CloseKernelHandle(mapping);
}

// Another local user creating the names the user's programs take (object names in /dev/shm, the
// user's folder and the names after it, a link among them) stops no program from making and taking
// its objects; the user's programs still agree on one folder while one of its names is free.
TEST(KernelObjectSquatting, AnotherUsersNamesStopNoProgram)
{
  if (const std::string why = test::TSecondUser::Unavailable(); !why.empty()) {
    // On the build server a missing second user counts as a failure, so that the test cannot drop
    // out unnoticed.
    if (std::getenv("CI"))
      FAIL() << why;
    GTEST_SKIP() << why;
  }
  test::TSecondUser squatter("ampwise-sq" + std::to_string(getpid()));
  ASSERT_TRUE(squatter.Made());
  const std::string uid = std::to_string(geteuid());
  const std::string prefix = "sq" + std::to_string(getpid()) + "-";
  ASSERT_TRUE(SetKernelObjectNamespace(prefix));
  auto createAll = [](const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      // O_EXCL makes this fail if the name exists, so success means the squatter really owns each
      // name.
      const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
      if (fd < 0)
        return 1;
      close(fd);
    }
    return 0;
  };
  // Goes through a program's whole use of the object: create it, take it without waiting and
  // release it.
  auto takesTheControlObject = [] {
    const THandle mutex = CreateKernelMutex("DEDACONTROLER");
    const bool taken = mutex != 0 && WaitForKernelObject(mutex, 0) == WAIT_OBJECT_0 && ReleaseKernelMutex(mutex);
    CloseKernelHandle(mutex);
    return taken;
  };

  // The object names a program of this user would have had directly in /dev/shm.
  const std::vector<std::string> names = {
      "/dev/shm/ampwise-" + uid + "." + std::to_string(getpid()) + "-" + prefix + "DEDACONTROLER",
      "/dev/shm/ampwise-" + uid + "-" + prefix + "DEDACONTROLER"};
  ASSERT_EQ(squatter.RunAs([&] { return createAll(names); }), 0);
  EXPECT_TRUE(takesTheControlObject());
  SetKernelObjectScope(TKernelObjectScope::User);
  EXPECT_TRUE(takesTheControlObject());
  SetKernelObjectScope(TKernelObjectScope::Process);
  for (const std::string& name : names)
    unlink(name.c_str());

  // The user's folder and the first name after it taken, the second a link to a folder of the user.
  test::TTempFolder shm;  // stands for /dev/shm
  // World-writable with the sticky bit, as /dev/shm is: anyone may create names, but only a file's
  // owner, the folder's owner or root may remove them.
  chmod(shm.Path().c_str(), 01777);
  const std::string stem = shm.Path() + "/ampwise-" + uid;
  ASSERT_EQ(mkdir(shm.File("own").c_str(), 0700), 0);
  // The squatter takes the plain name with a folder, .1 with a file and .2 with a link. The link
  // leads to a private folder of the right user, so it would pass if links were followed. The
  // first free name is therefore .3.
  ASSERT_EQ(squatter.RunAs([&] {
    return mkdir(stem.c_str(), 0777) == 0 && createAll({stem + ".1"}) == 0 &&
                   symlink(shm.File("own").c_str(), (stem + ".2").c_str()) == 0
               ? 0
               : 1;
  }), 0);
  ASSERT_TRUE(SetKernelObjectRoot(shm.Path()));
  EXPECT_TRUE(takesTheControlObject());
  SetKernelObjectScope(TKernelObjectScope::User);
  const std::string agreed = KernelObjectPath("DEDACONTROLER");
  EXPECT_EQ(agreed, stem + ".3/user-" + prefix + "DEDACONTROLER");
  // Setting the root again repeats the choice from the start. It must end at the same folder, or
  // two programs of one user would not find each other's shared objects.
  ASSERT_TRUE(SetKernelObjectRoot(shm.Path()));  // as another program of the user chooses
  EXPECT_EQ(KernelObjectPath("DEDACONTROLER"), agreed);
  EXPECT_TRUE(takesTheControlObject());
  SetKernelObjectScope(TKernelObjectScope::Process);

  // Every name of the user's folder taken: the program works in a private folder.
  test::TTempFolder crowded;
  chmod(crowded.Path().c_str(), 01777);
  const std::string crowdedStem = crowded.Path() + "/ampwise-" + uid;
  ASSERT_EQ(squatter.RunAs([&] {
    // The sixteen names are the plain one and .1 to .15.
    for (int i = 0; i < 16; ++i)
      if (mkdir((i == 0 ? crowdedStem : crowdedStem + "." + std::to_string(i)).c_str(), 0777) != 0)
        return 1;
    return 0;
  }), 0);
  ASSERT_TRUE(SetKernelObjectRoot(crowded.Path()));
  EXPECT_TRUE(takesTheControlObject());
  const std::string path = KernelObjectPath("DEDACONTROLER");
  struct stat info {};
  // The fallback folder must also belong to the user and be closed to others.
  ASSERT_EQ(lstat(path.substr(0, path.rfind('/')).c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Root and namespace are process-wide, so they go back to their defaults for later tests.
  SetKernelObjectRoot("");
  SetKernelObjectNamespace("");
}

// Two programs started separately: an object of one is not found by the other under the same
// name, unless both ask for the per-user namespace; what a program that died left is removed by
// the next program's first object.
TEST(KernelObjectScope, ProgramsMeetOnlyInTheUserNamespace)
{
  // This one test body runs in three programs. The starter has no role; it launches the same test
  // twice, with the roles "meet:" and "sweep:", each followed by the namespace prefix to use.
  const std::string role = test::SecondProgramRole();
  if (role.starts_with("meet:")) {
    ASSERT_TRUE(SetKernelObjectNamespace(role.substr(5)));
    // The starter already holds a Twin, but in its own process scope, where this program cannot
    // see it.
    EXPECT_EQ(OpenKernelEvent("Twin"), 0u);
    THandle own = CreateKernelEvent("Twin", TEventReset::Manual);
    // The starter's Twin is set while this one is not, which shows that they are separate objects.
    EXPECT_EQ(WaitForKernelObject(own, 0), WAIT_TIMEOUT);
    SetKernelObjectScope(TKernelObjectScope::User);
    THandle shared = OpenKernelEvent("Twin");
    EXPECT_TRUE(SetKernelEvent(shared));
    SetKernelObjectScope(TKernelObjectScope::Process);
    THandle left = CreateKernelEvent("Left", TEventReset::Auto);
    EXPECT_NE(left, 0u);
    // Sends the outcome of the checks so far: "checked 0" means that none failed.
    test::WriteToStarter("checked " + std::to_string(testing::Test::HasFailure()));
    test::WriteToStarter(KernelObjectPath("Left"));
    std::string line;
    // Blocks with the event Left still open, so that the kill leaves its file behind.
    test::ReadFromStarter(line);  // killed before anything comes
    return;
  }
  if (role.starts_with("sweep:")) {
    ASSERT_TRUE(SetKernelObjectNamespace(role.substr(6)));
    THandle fresh = CreateKernelEvent("Fresh", TEventReset::Auto);
    EXPECT_NE(fresh, 0u);
    test::WriteToStarter("created");
    std::string line;
    // Keeps this program alive with its object until the starter has looked at the files.
    test::ReadFromStarter(line);
    CloseKernelHandle(fresh);
    return;
  }

  const std::string prefix = "ks" + std::to_string(getpid()) + "-";
  ASSERT_TRUE(SetKernelObjectNamespace(prefix));
  ASSERT_EQ(KernelObjectScope(), TKernelObjectScope::Process);
  THandle mine = CreateKernelEvent("Twin", TEventReset::Manual);
  ASSERT_TRUE(SetKernelEvent(mine));
  // The path depends on the scope in force, so it is noted before the scope changes.
  const std::string minePath = KernelObjectPath("Twin");
  SetKernelObjectScope(TKernelObjectScope::User);
  THandle shared = CreateKernelEvent("Twin", TEventReset::Manual);
  ASSERT_NE(shared, 0u);
  EXPECT_NE(KernelObjectPath("Twin"), minePath);
  SetKernelObjectScope(TKernelObjectScope::Process);

  const std::string self = "KernelObjectScope.ProgramsMeetOnlyInTheUserNamespace";
  test::TSecondProgram second(self, "meet:" + prefix);
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.Receive(), "checked 0");
  EXPECT_EQ(WaitForKernelObject(shared, 0), WAIT_OBJECT_0);  // set by the other program
  const std::string left = second.Receive();
  ASSERT_FALSE(left.empty());
  struct stat info {};
  EXPECT_EQ(stat(left.c_str(), &info), 0);
  second.Kill();
  // Nothing ran to tidy up after the kill, so the file is still there; its removal must come from
  // the next program.
  EXPECT_EQ(stat(left.c_str(), &info), 0);

  test::TSecondProgram third(self, "sweep:" + prefix);
  ASSERT_TRUE(third.Started());
  EXPECT_EQ(third.Receive(), "created");
  // "created" arrives after the first object was made, so the sweep is already done here.
  EXPECT_NE(stat(left.c_str(), &info), 0);
  EXPECT_EQ(stat(minePath.c_str(), &info), 0);  // a live program's objects stay
  // Any line ends the wait of the third program, which then closes its event and exits with 0.
  third.Send("end");
  EXPECT_EQ(third.Wait(20), 0);

  CloseKernelHandle(mine);
  CloseKernelHandle(shared);
  SetKernelObjectNamespace("");
}

}  // namespace
}  // namespace ampwise
