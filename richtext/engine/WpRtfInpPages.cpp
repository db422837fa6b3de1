// The page-list parser of the print filter.
#include <string_view>

#include "platform/core/SysUtils.h"
#include "richtext/engine/WpRtfInp.h"

namespace ampwise {

// Slots fill from the front, so "3,5-8" gives From 3 in the first, then From 5 and To 8 in the
// second. A piece without a minus takes a slot only if it parses; one with a minus takes a slot in
// any case.
void WPBreakNumbersStringUp(const AnsiString& list, TWPNumberStringElement* elements, int count)
{
  if (!elements || count <= 0)
    return;
  for (int i = 0; i < count; ++i)
    elements[i] = {};
  if (list.empty())
    return;
  const std::string_view text(list);
  int filled = 0;
  size_t start = 0;
  while (filled < count) {
    const size_t comma = text.find(',', start);
    const std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    const size_t minus = piece.find('-');
    if (minus == std::string_view::npos) {
      int value = 0;
      if (TryStrToInt(piece, value))
        elements[filled++].From = value;
    } else {
      // The upper side is read from its first 20 characters only.
      TWPNumberStringElement& e = elements[filled++];
      int value = 0;
      if (TryStrToInt(piece.substr(0, minus), value))
        e.From = value;
      if (TryStrToInt(piece.substr(minus + 1, 20), value))
        e.To = value;
    }
    if (comma == std::string_view::npos)
      break;
    // After a trailing comma start equals the text length, which substr still accepts, so the last
    // piece is empty and no exception is thrown.
    start = comma + 1;
  }
}

}  // namespace ampwise
