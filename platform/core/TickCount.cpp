// The tick count: a monotonic millisecond clock that tests can fix.
#include <atomic>
#include <chrono>

#include "platform/core/SysUtils.h"

namespace ampwise {

namespace {
std::atomic<bool> gTickFixed{false};
std::atomic<uint32_t> gFixedTick{0};
}  // namespace

uint32_t GetTickCount()
{
  if (gTickFixed.load())
    return gFixedTick.load();
  auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void SetTickCountForTesting(uint32_t value)
{
  gFixedTick.store(value);
  gTickFixed.store(true);
}

void ResetTickCount()
{
  gTickFixed.store(false);
}

}  // namespace ampwise
