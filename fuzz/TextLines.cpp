// Fuzz target: text read from files line by line and the string-list text forms. The first byte
// picks the reader and the line cap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Lists.h"
#include "platform/core/Streams.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (data[0] & 3) {
    case 0: {
      TMemoryStream stream;
      stream.WriteString(text);
      stream.SetPosition(0);
      TLineReader reader(stream, data[0] >> 2);
      AnsiString line;
      while (reader.ReadLine(line)) {
      }
      break;
    }
    case 1: {
      TStringList list;
      list.SetText(text);
      list.SetCommaText(list.Text());
      break;
    }
    case 2: {
      TStringList list;
      list.SetCommaText(text);
      TStringList back;
      back.SetCommaText(list.CommaText());
      if (!back.Equals(list))
        __builtin_trap();  // quoting must round-trip every list
      break;
    }
    case 3: {
      TStringList list;
      list.SetSorted(true);
      list.SetDuplicates(TDuplicates::dupAccept);
      list.SetText(text);
      int index;
      for (int i = 0; i < list.Count(); ++i)
        if (!list.Find(list.Strings(i), index))
          __builtin_trap();
      break;
    }
    }
  } catch (const Exception&) {
  }
  return 0;
}
