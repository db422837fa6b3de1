/*
 * Flattens text to one line in a single pass.
 */
#include "platform/core/SingleLine.h"

namespace ampwise {

AnsiString LineBreaksToBlanks(std::string_view text)
{
  AnsiString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the CR of a pair, so CR LF yields one blank.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

}  // namespace ampwise
