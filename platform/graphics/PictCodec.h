// Pictures of the other desktop platform's drawing format (version 2), as RTF carries them in
// "\macpict" groups: their bitmaps are decoded, the rest of their drawing is not.
#pragma once

#include <string_view>

class QImage;

namespace ampwise {

// True when `bytes` start like such a picture (size, frame, version 2 opcode), with or without the
// 512-byte file header.
bool LooksLikePict(std::string_view bytes);

// The picture's bitmaps (bit maps, indexed and direct pixel maps, packed or not, and JPEG data of
// compressed QuickTime records) drawn onto white in the picture's frame, at the resolution of its
// finest bitmap. Drawing records and records of unknown kinds are passed over; a record that does
// not lie within the data ends the picture there. Raises EInvalidGraphic ("Invalid picture data")
// for bytes that are no such picture or hold no bitmap it can draw.
QImage DecodePict(std::string_view bytes);

}  // namespace ampwise
