// Loading RTF bytes into a text model, as a file holding them would load.
#pragma once

#include <string_view>

#include "platform/core/Streams.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise::testing_support {

// Loads `rtf` through the text's RTF reader at the cursor (the reader must be registered).
inline void LoadRtf(TWPRTFTextIo& text, std::string_view rtf)
{
  TMemoryStream stream;
  stream.WriteString(rtf);
  stream.SetPosition(0);
  text.TextLoadFormat = "RTF";
  text.LoadFromStream(stream);
}

}  // namespace ampwise::testing_support
