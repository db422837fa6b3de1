// Test helper: the smallest Windows metafiles, built field by field.
#pragma once

#include <string>

#include "platform/graphics/BmpBuilder.h"

namespace ampwise::test {

// A Windows metafile without placeable header whose window extent is x by y logical units.
inline std::string PlainWmf(int x, int y)
{
  std::string records;
  Put32(records, 5);
  Put16(records, 0x020C);  // META_SETWINDOWEXT
  Put16(records, static_cast<uint32_t>(y));
  Put16(records, static_cast<uint32_t>(x));
  Put32(records, 3);
  Put16(records, 0);  // META_EOF
  std::string header;
  Put16(header, 1);
  Put16(header, 9);
  Put16(header, 0x300);
  Put32(header, static_cast<uint32_t>((18 + records.size()) / 2));
  Put16(header, 0);
  Put32(header, 5);
  Put16(header, 0);
  return header + records;
}

}  // namespace ampwise::test
