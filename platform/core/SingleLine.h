// Text that must stay on one line: a single-line edit's text, a value line of a saved file.
#pragma once

#include <string_view>

#include "platform/core/AnsiString.h"

namespace ampwise {

// `text` with each line break (CR LF, CR or LF) replaced by one blank; other bytes unchanged.
AnsiString LineBreaksToBlanks(std::string_view text);

}  // namespace ampwise
