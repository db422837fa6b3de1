// The dense report of the snapshot benchmarks: pages of 60 lines of 80 characters, a font change on
// every line and a box line every ten lines.
#pragma once

#include "report/output/RpFiler.h"

namespace ampwise::bench {

inline void DensePages(TRvNDRWriter& writer, int pages)
{
  static const char* const names[] = {"Arial", "Times New Roman", "Courier New"};
  const AnsiString line(80, 'x');
  for (int page = 0; page < pages; ++page) {
    if (page > 0)
      writer.NewPage();
    for (int row = 0; row < 60; ++row) {
      writer.SetFont(names[row % 3], 8 + row % 3);
      double y = 0.5 + row * 0.16;
      writer.GotoXY(0.5, y);
      writer.DrawTextLeft(line, 0.5);
      if (row % 10 == 0) {
        writer.MoveTo(0.5, y + 0.02);
        writer.LineTo(8.0, y + 0.02);
      }
    }
  }
}

}  // namespace ampwise::bench
