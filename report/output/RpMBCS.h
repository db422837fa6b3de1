// Text routines that count characters by the ANSI code page's multi-byte rules, so a double-byte
// character is never split.
#pragma once

#include "platform/core/AnsiString.h"

namespace ampwise {

// `count` characters from the `index`-th (1-based; 1 or less is the first). An index past the end
// gives "", a count past the end stops at the end.
AnsiString MBCSCopy(std::string_view text, int index, int count);

// Removes `count` characters from the `index`-th (counted as for MBCSCopy); an index past the end
// leaves the text as it is.
void MBCSDelete(AnsiString& text, int index, int count);

}  // namespace ampwise
