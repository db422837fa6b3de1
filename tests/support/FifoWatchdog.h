// For tests that open a FIFO and expect the open to be refused at once: should the open wait for
// the other end all the same, the watchdog opens both ends after a few seconds, so that the test
// fails (Released) instead of hanging.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace ampwise::test {

class TFifoWatchdog {
public:
  explicit TFifoWatchdog(std::string fifo) : FFifo(std::move(fifo)), FThread([this] { Watch(); }) {}
  ~TFifoWatchdog() { Stop(); }
  TFifoWatchdog(const TFifoWatchdog&) = delete;
  TFifoWatchdog& operator=(const TFifoWatchdog&) = delete;

  // Ends the watch; true when the watchdog had to release a waiting open.
  bool Stop()
  {
    FDone = true;
    if (FThread.joinable())
      FThread.join();
    return FReleased;
  }

private:
  void Watch()
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!FDone) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (std::chrono::steady_clock::now() < deadline)
        continue;
      FReleased = true;
      const int fd = ::open(FFifo.c_str(), O_RDWR | O_NONBLOCK);  // both ends, closed at once
      if (fd >= 0)
        ::close(fd);
    }
  }

  std::string FFifo;
  std::atomic<bool> FDone{false};
  std::atomic<bool> FReleased{false};
  std::thread FThread;  // last: it starts when the rest is ready
};

}  // namespace ampwise::test
