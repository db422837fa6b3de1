// The class library's pseudo-random generator with its one program-wide seed.
#include <cmath>

#include "platform/core/SysUtils.h"

namespace ampwise {

uint32_t RandSeed = 0;

namespace {

// The unsigned arithmetic wraps modulo 2^32, which is part of the sequence.
uint32_t NextSeed()
{
  RandSeed = RandSeed * 134775813u + 1u;
  return RandSeed;
}

}  // namespace

int32_t Random(int32_t range)
{
  // The upper half of the product scales the seed to 0..range-1; a range of 0 gives 0 but still
  // advances the seed.
  const uint64_t product = static_cast<uint64_t>(NextSeed()) * static_cast<uint32_t>(range);
  return static_cast<int32_t>(static_cast<uint32_t>(product >> 32));
}

double Random()
{
  return static_cast<double>(NextSeed()) / 4294967296.0;
}

void Randomize()
{
  const double now = NowUTC();
  const double fraction = now - std::floor(now);
  // The remainder turns a fraction that rounds up to 86400000 into 0.
  RandSeed = static_cast<uint32_t>(std::llround(fraction * 86400000.0) % 86400000);
}

}  // namespace ampwise
