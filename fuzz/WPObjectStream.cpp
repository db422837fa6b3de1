// Fuzz target: embedded-object streams read through ReadWPObject and through Load of each
// registered object class. A result is nothing or a TWPObject; nothing is read past the data; an
// object that loaded, saved, loaded and saved again gives the same bytes both times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/Streams.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfIO.h"

using namespace ampwise;

namespace {

std::string Saved(TWPObject& object)
{
  TMemoryStream stream;
  object.Save(&stream);
  return std::string(stream.Bytes());
}

template <class T>
void LoadSaveLoad(const std::string& input)
{
  TMemoryStream stream;
  stream.WriteString(input);
  T object(nullptr);
  object.Load(&stream);
  if (stream.Position() > stream.Size())
    abort();
  const std::string first = Saved(object);
  TMemoryStream again;
  again.WriteString(first);
  T copy(nullptr);
  copy.Load(&again);
  if (Saved(copy) != first)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  InitWPObjUnit();
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    TWPRTFTextIo text(nullptr);
    TMemoryStream stream;
    stream.WriteString(input);
    int tag = 0, width = 0, height = 0;
    AnsiString name;
    std::unique_ptr<TWPObject> object(ReadWPObject(&text, nullptr, &stream, tag, name, width, height));
    if (stream.Position() > stream.Size())
      abort();
    if (object && !dynamic_cast<TWPObject*>(object.get()))
      abort();
  }
  LoadSaveLoad<TWPObject>(input);
  LoadSaveLoad<TWPObjectField>(input);
  LoadSaveLoad<TWPTagField>(input);
  LoadSaveLoad<TWPOHorzLine>(input);
  return 0;
}
