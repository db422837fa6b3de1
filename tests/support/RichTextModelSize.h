// Bytes a rich-text document's paragraph chain holds in memory: records and buffers.
#pragma once

#include <cstddef>

#include "richtext/model/WPRtfTxt.h"

namespace ampwise::testing_support {

// Adds up the records and buffers of a document by walking its paragraphs and their lines. Buffers
// count by capacity, so reserved room is included.
struct TRichTextModelSize {
  size_t Bytes = 0;
  size_t Characters = 0;
  size_t Paragraphs = 0;
  size_t Lines = 0;
};

inline TRichTextModelSize RichTextModelSize(const TWPRTFText& text)
{
  TRichTextModelSize size;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    ++size.Paragraphs;
    size.Bytes += sizeof(TParagraph);
    if (p->Cell)
      size.Bytes += sizeof(TWPCell) + p->Cell->Name.capacity() + p->Cell->Command.capacity();
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
      ++size.Lines;
      size.Characters += l->Length;
      size.Bytes += sizeof(TLine) + l->Capacity;
      // One attribute per character slot, used or not: length 5 in capacity 16 adds 16 of them.
      if (l->Attrs)
        size.Bytes += sizeof(TAttr) * l->Capacity;
    }
  }
  return size;
}

}  // namespace ampwise::testing_support
