// Replays every file of a corpus folder (or the files named) through LLVMFuzzerTestOneInput.
// Each input runs under limits, so that a hang, a slow input or a runaway allocation fails the
// replay and names the file instead of slowing or stalling CI:
// - AMPWISE_REPLAY_SECONDS (default 10) of processor time, which a loaded machine does not stretch
//   as it stretches the clock (every seed takes at most a few seconds under AddressSanitizer), and
//   four times that of wall-clock time for an input that waits instead of computing;
// - AMPWISE_REPLAY_MB (default 512) of resident memory that one input may add to what the process
//   held when it started: watched while it runs and checked against the peak afterwards, with or
//   without a sanitizer (every seed adds less than 256 MB; a bitmap decoded at 2^27 pixels takes
//   512 MB by itself).
// Behind these, without a sanitizer the address space is limited to 3,072 MB; under
// AddressSanitizer, its limits on one allocation and on the resident size (ASAN_OPTIONS may set
// max_allocation_size_mb and hard_rss_limit_mb otherwise).
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define AMPWISE_REPLAY_ASAN 1
#endif
// Sanitizers that reserve their shadow memory up front cannot run under an address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AMPWISE_REPLAY_SHADOW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define AMPWISE_REPLAY_SHADOW 1
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The input being replayed, as the message that names it; written before the input runs so that
// the signal handler only writes it out.
char CurrentInput[4096];
size_t CurrentInputLength = 0;

long Limit(const char* name, long fallback)
{
  const char* text = std::getenv(name);
  const long value = text ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? value : fallback;
}


void WriteCurrent(const char* what)
{
  if (CurrentInputLength == 0)
    return;
  const ssize_t ignored = write(STDERR_FILENO, CurrentInput, CurrentInputLength);
  const ssize_t ignored2 = write(STDERR_FILENO, what, std::strlen(what));
  (void)ignored;
  (void)ignored2;
}

// Resident memory in kB: now, or the peak since the last ResetPeak.
long ResidentKB(const char* field)
{
  std::ifstream status("/proc/self/status");
  const size_t length = std::strlen(field);
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The resident size an input may reach (kB); 0 while no input runs. A watcher thread compares it
// with the process's size several times a second.
std::atomic<long> ResidentLimitKB{0};

void WatchMemory()
{
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const long limit = ResidentLimitKB.load();
    if (limit > 0 && ResidentKB("VmRSS") > limit) {
      WriteCurrent(" took more than the replay's memory limit\n");
      _exit(1);
    }
  }
}

extern "C" void OnAlarm(int)
{
  WriteCurrent(" took longer than the replay's wall-clock limit\n");
  _exit(1);
}

extern "C" void OnProcessorLimit(int)
{
  WriteCurrent(" took more than the replay's limit of processor time\n");
  _exit(1);
}

// Starts the limits of one input; zero seconds stops them.
void StartLimits(unsigned seconds)
{
  itimerval processor{};
  processor.it_value.tv_sec = static_cast<time_t>(seconds);
  setitimer(ITIMER_PROF, &processor, nullptr);
  alarm(4 * seconds);
}

#if defined(AMPWISE_REPLAY_ASAN)
extern "C" void OnSanitizerDeath() { WriteCurrent(" failed under the sanitizer (see the report above)\n"); }
#endif

int ReplayFile(const std::filesystem::path& path, unsigned seconds, long megabytes)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int length = std::snprintf(CurrentInput, sizeof CurrentInput, "replay: %s", path.c_str());
  CurrentInputLength = length > 0 ? std::min(static_cast<size_t>(length), sizeof CurrentInput - 1) : 0;
  int failed = 0;
  ResetPeak();
  const long limit = ResidentKB("VmRSS") + megabytes * 1024;
  ResidentLimitKB = limit;
  StartLimits(seconds);
  try {
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    WriteCurrent(" ran out of the replay's memory limit\n");
    failed = 1;
  }
  StartLimits(0);
  ResidentLimitKB = 0;
  // A peak between two looks of the watcher.
  if (!failed && ResidentKB("VmHWM") > limit) {
    WriteCurrent(" took more than the replay's memory limit\n");
    failed = 1;
  }
  CurrentInputLength = 0;
  return failed;
}

}  // namespace

#if defined(AMPWISE_REPLAY_ASAN)
// Read by the sanitizer while the program starts (before anything else may run); flags given in
// ASAN_OPTIONS win over these.
extern "C" const char* __asan_default_options()
{
  return "max_allocation_size_mb=3072:hard_rss_limit_mb=3072";
}
#endif

int main(int argc, char** argv)
{
  const unsigned seconds = static_cast<unsigned>(Limit("AMPWISE_REPLAY_SECONDS", 10));
  const long megabytes = Limit("AMPWISE_REPLAY_MB", 512);
  std::signal(SIGALRM, OnAlarm);
  std::signal(SIGPROF, OnProcessorLimit);
#if defined(AMPWISE_REPLAY_ASAN)
  __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
#if !defined(AMPWISE_REPLAY_SHADOW)
  const rlim_t bytes = rlim_t{3072} * 1024 * 1024;
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
#endif
  std::thread(WatchMemory).detach();
  int failures = 0;
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file()) {
          failures += ReplayFile(entry.path(), seconds, megabytes);
          ++count;
        }
      }
    } else {
      failures += ReplayFile(arg, seconds, megabytes);
      ++count;
    }
  }
  std::printf("replayed %d inputs\n", count);
  return failures == 0 ? 0 : 1;
}
