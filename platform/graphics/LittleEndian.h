// Little-endian fields of a byte buffer, for the picture readers. The caller checks the bounds first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ampwise::le {

inline uint16_t U16(std::string_view d, size_t at)
{
  return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | (static_cast<uint8_t>(d[at + 1]) << 8));
}

inline int16_t I16(std::string_view d, size_t at)
{
  return static_cast<int16_t>(U16(d, at));
}

inline uint32_t U32(std::string_view d, size_t at)
{
  return static_cast<uint32_t>(U16(d, at)) | (static_cast<uint32_t>(U16(d, at + 2)) << 16);
}

inline int32_t I32(std::string_view d, size_t at)
{
  return static_cast<int32_t>(U32(d, at));
}

}  // namespace ampwise::le
