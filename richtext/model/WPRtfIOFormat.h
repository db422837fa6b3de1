// The load layer's check of the data before a reader is chosen: data that no reader takes (binary
// data) is refused before the text changes.
#pragma once

#include "richtext/model/WPRtfIO.h"

namespace ampwise {

class TStream;

// Whether the data at the stream's position is binary: it does not open as RTF, and a zero byte is
// followed by another byte among the bytes the sniffer reads (WPSniffReaderClass: at most 2,000).
// Text may end in zero bytes, as the plain-text writer and the edit control's buffers leave it. The
// stream stays where it was.
bool WPSniffBinaryData(TStream& stream);

// Whether a load of `text` would refuse the data at the stream's position: in the "AUTO" load
// format (or none) without an assigned reader, binary data (WPSniffBinaryData), whatever the file's
// extension. An explicit format is the caller's choice and never refused. TWPRTFTextIo's
// LoadFromStream refuses such data quietly (nothing read, the text as it was, the last result
// ecInvalidFile); LoadFromFile and LoadFromFileStream raise as WPCheckLoadable.
bool WPRefusesData(const TWPRTFTextIo& text, TStream& stream);

// WPRefusesData as an error: the text's last result ecInvalidFile and EWPIOClassError "File has
// wrong format!". The stream stays where it was.
void WPCheckLoadable(TWPRTFTextIo& text, TStream& stream);

// Whether a reader class is registered for the data at the stream's position as a load of the file
// `fileName` would choose it (by the load format, the name's extension and the bytes), or an
// assigned reader takes it. The stream stays where it was.
bool WPHasReaderFor(TWPRTFTextIo& text, TStream& stream, const AnsiString& fileName);

}  // namespace ampwise
