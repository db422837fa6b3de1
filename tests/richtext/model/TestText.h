// A document the model tests can create (the load and save layer fills the abstract parts later),
// and an owner control that records the document's callbacks.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

class TTestText : public TWPRTFText {
public:
  using TWPRTFText::TWPRTFText;
  void ReadChar(TAttr&, char&, TParagraph*&) override {}
  void WriteChar(TAttr&, char, TParagraph*&) override {}
  void ReformatText(bool) override { ++Reformats; }
  int Reformats = 0;
};

class TTestOwner : public TComponent, public TWPTextOwner {
public:
  TTestOwner() : TComponent(nullptr) {}
  void WorkOnTextChanged(TWPRTFText*) override { ++WorkOnChanges; }
  int WorkOnChanges = 0;
};

// Replaces a line's characters (one line holds them) with the document's current attribute.
inline void SetLineText(TWPRTFText& text, TLine* line, std::string_view chars)
{
  if (!text.ReAllocLine(line, static_cast<int>(chars.size()) + 1))
    throw EWPEngineError("line too long");
  std::memcpy(line->Chars, chars.data(), chars.size());
  line->Chars[chars.size()] = 0;
  line->Length = static_cast<uint16_t>(chars.size());
  if (line->Attrs)
    std::fill(line->Attrs, line->Attrs + chars.size() + 1, text.ActAttr);
}

}  // namespace ampwise
