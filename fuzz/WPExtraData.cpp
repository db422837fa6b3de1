// Fuzz target: extra data blocks kept with a document and the semicolon text of a value list. The
// data is never longer than the input; the semicolon text of a parsed list parses back to the same
// lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/Streams.h"
#include "richtext/model/WPRtfTxt.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    TMemoryStream stream;
    stream.WriteString(input);
    stream.Seek(0, TSeekOrigin::soBeginning);
    TWPRTFExtraDataItem item;
    item.Mode = wpxData;
    item.LoadFromStream(&stream);
    if (item.GetData()->Size() > static_cast<int64_t>(size))
      abort();
    if (item.GetData()->Size() > 0) {
      TMemoryStream out;
      item.SaveToStream(&out);
      if (out.Bytes() != input.substr(0, static_cast<size_t>(out.Size())))
        abort();
    }
  }
  {
    TWPValueList list;
    list.SetSemiColonText(input);
    TWPValueList back;
    back.SetSemiColonText(list.GetSemiColonText());
    if (back.Count() != list.Count())
      abort();
    for (int i = 0; i < list.Count(); ++i)
      if (back.Strings(i) != list.Strings(i))
        abort();
  }
  return 0;
}
