/*
 * Copies and deletes by character instead of by byte, turning a character index and count into a
 * byte range by stepping through the text with CharNext.
 */
#include "report/output/RpMBCS.h"

#include "platform/core/CodePage.h"

namespace ampwise {
namespace {

// 1-based byte position of the `index`-th character (index < 1 counts as 1); Length + 1 when the
// text has fewer characters.
int BytePosition(std::string_view text, int index)
{
  int position = 1;
  for (int character = 1; character < index && position <= Length(text); ++character)
    position = CharNext(text, position);
  return position;
}

}  // namespace

AnsiString MBCSCopy(std::string_view text, int index, int count)
{
  const int start = BytePosition(text, index);
  if (start > Length(text) || count <= 0)
    return {};
  // `stop` ends one past the last byte taken. With one double-byte character between "a" and "b",
  // index 2 and count 1 give start 2 and stop 4, so two bytes are copied.
  int stop = start;
  for (int character = 0; character < count && stop <= Length(text); ++character)
    stop = CharNext(text, stop);
  return AnsiString(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(stop - start)));
}

void MBCSDelete(AnsiString& text, int index, int count)
{
  const int start = BytePosition(text, index);
  if (start > Length(text) || count <= 0)
    return;
  int stop = start;
  for (int character = 0; character < count && stop <= Length(text); ++character)
    stop = CharNext(text, stop);
  text.erase(static_cast<size_t>(start - 1), static_cast<size_t>(stop - start));
}

}  // namespace ampwise
