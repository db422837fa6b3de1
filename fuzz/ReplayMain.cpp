// Replays every file of a corpus folder (or the files named) through LLVMFuzzerTestOneInput.
// Each input runs under limits, so that a hang or a runaway allocation fails the replay and names
// the file instead of stalling CI: AMPWISE_REPLAY_SECONDS (default 60) of processor time, which a
// loaded machine does not stretch as it stretches the clock (the slowest seed, a bitmap bomb, takes
// about 20 s under AddressSanitizer), and four times that of wall-clock time for an input that
// waits instead of computing; and 3,072 MB of memory: the address space without a sanitizer (AMPWISE_REPLAY_MB sets it); under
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

int ReplayFile(const std::filesystem::path& path, unsigned seconds)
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
  StartLimits(seconds);
  try {
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    WriteCurrent(" ran out of the replay's memory limit\n");
    failed = 1;
  }
  StartLimits(0);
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
  const unsigned seconds = static_cast<unsigned>(Limit("AMPWISE_REPLAY_SECONDS", 60));
  std::signal(SIGALRM, OnAlarm);
  std::signal(SIGPROF, OnProcessorLimit);
#if defined(AMPWISE_REPLAY_ASAN)
  __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
#if !defined(AMPWISE_REPLAY_SHADOW)
  const rlim_t bytes = static_cast<rlim_t>(Limit("AMPWISE_REPLAY_MB", 3072)) * 1024 * 1024;
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
#endif
  int failures = 0;
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file()) {
          failures += ReplayFile(entry.path(), seconds);
          ++count;
        }
      }
    } else {
      failures += ReplayFile(arg, seconds);
      ++count;
    }
  }
  std::printf("replayed %d inputs\n", count);
  return failures == 0 ? 0 : 1;
}
