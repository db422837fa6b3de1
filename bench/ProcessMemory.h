// Resident memory of the running benchmark process, from /proc/self.
#pragma once

#include <sys/mman.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>

namespace ampwise::bench {

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when missing.
inline long StatusKB(const std::string& key)
{
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key + ":") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return 0;
}

// Lets the next VmHWM start from the current resident size.
inline void ResetPeakRSS()
{
  std::ofstream("/proc/self/clear_refs") << "5";
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Seconds this process takes to get `bytes` of memory it never had, filled the way the rich-text
// model's large blocks are (2 MiB pieces, huge pages asked for, committed whole), and to give it
// back. On a virtual machine whose host takes free memory back, this is most of the cost of a
// model of that size built for the first time; it is measured while the model still lives, so
// that it does not take the model's own freed pages.
inline double FreshMemorySeconds(size_t bytes)
{
  constexpr size_t piece = size_t(1) << 21;
  const auto start = std::chrono::steady_clock::now();
  const size_t total = (bytes + piece - 1) / piece * piece;
  void* raw = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    return 0;
  char* memory = static_cast<char*>(raw);
  ::madvise(memory, total, MADV_HUGEPAGE);
  for (size_t at = 0; at < total; at += piece) {
    if (::madvise(memory + at, piece, MADV_POPULATE_WRITE) != 0) {
      for (size_t page = 0; page < piece; page += 4096)
        static_cast<volatile char*>(memory)[at + page] = 1;
    }
  }
  ::munmap(memory, total);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace ampwise::bench
