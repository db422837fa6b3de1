// Helpers of the rich-text benchmarks that generate their texts straight into the model: the page
// they lay out on and a paragraph's text with one attribute a character.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "richtext/model/WPRtfTxt.h"

namespace ampwise::bench {

// Letter paper with 1-inch margins, the page every generated text is laid out on.
inline void SetLetterPage(TTextHeader& h)
{
  h.SetLogPageWidth(12240);
  h.SetLogPageHeight(15840);
  h.SetLeftMargin(1440);
  h.SetRightMargin(1440);
  h.SetTopMargin(1440);
  h.SetBottomMargin(1440);
}

// Replaces the first line of a fresh paragraph by `chars`, each with its attribute from `attrs`
// (as many as characters); the paragraph's end takes `end`.
inline void FillParagraph(TWPRTFText& text, TParagraph* par, const std::string& chars,
                          const std::vector<TAttr>& attrs, const TAttr& end)
{
  TLine* line = par->FirstLine;
  text.ReAllocLine(line, static_cast<int>(chars.size()) + 4);
  std::copy(chars.begin(), chars.end(), line->Chars);
  line->Chars[chars.size()] = 0;
  line->Length = static_cast<uint16_t>(chars.size());
  std::copy(attrs.begin(), attrs.end(), line->Attrs);
  line->Attrs[chars.size()] = end;
  par->EndAttr = end;
}

}  // namespace ampwise::bench
