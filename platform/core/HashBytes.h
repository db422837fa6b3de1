// A fast 64-bit digest of bytes under a seed, for in-memory indexes (not stored, not for security).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace ampwise {

// Eight bytes a step, multiply and shift mixing; two seeds give two independent digests.
inline uint64_t HashBytes(std::string_view bytes, uint64_t seed)
{
  constexpr uint64_t m = 0xC6A4A7935BD1E995ULL;
  constexpr int r = 47;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t left = bytes.size();
  uint64_t h = seed ^ (bytes.size() * m);
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t k;
    std::memcpy(&k, p, 8);
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }
  if (left > 0) {
    for (size_t i = left; i-- > 0;)
      h ^= static_cast<uint64_t>(p[i]) << (8 * i);
    h *= m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

}  // namespace ampwise
