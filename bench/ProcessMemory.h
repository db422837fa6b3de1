// Resident memory of the running benchmark process, from /proc/self.
#pragma once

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

}  // namespace ampwise::bench
