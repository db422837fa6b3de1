// Drawing steps the self-painting controls share: captions with accelerators, 3D frames, fills.
#pragma once

#include "platform/core/AnsiString.h"
#include "platform/graphics/Canvas.h"
#include "platform/gui/Controls.h"

namespace ampwise {

// The text a caption shows: "&" marks the next character as the accelerator, "&&" is one "&".
AnsiString DisplayCaption(const AnsiString& caption);
// Lines along the edges of `rect`: top and left in `topColor`, bottom and right in `bottomColor`,
// `width` times inward; `rect` ends up inside the frame.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);
void FillBackground(TCanvas& canvas, const TRect& rect, TColor color);
// Text on one line, aligned in `rect` and centred vertically, clipped to it.
void DrawCaption(TCanvas& canvas, const TFont& font, const TRect& rect, const AnsiString& text, TAlignment alignment);

}  // namespace ampwise
