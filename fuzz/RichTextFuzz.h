// Helpers shared by the fuzz targets that drive a rich-text edit control: failing an input, the
// document as plain text, and the time bound of one input.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "richtext/engine/WpRtfInp.h"

namespace ampwise::fuzz {

// Reports a broken invariant and aborts, so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* where, const std::string& what)
{
  std::fprintf(stderr, "%s: %s\n", where, what.c_str());
  std::abort();
}

// The document's characters, paragraphs joined by CR LF (no line break after the last).
inline std::string PlainText(TWPRTFTextInput& engine)
{
  std::string text;
  for (TParagraph* p = engine.FirstPar(); p; p = p->Next) {
    if (p != engine.FirstPar())
      text += "\r\n";
    for (TLine* l = p->FirstLine; l; l = l->Next)
      text.append(l->Chars, static_cast<size_t>(l->Length));
  }
  return text;
}

// Fails the input when more than 10 s have passed since `start`.
inline void FailAfterTenSeconds(std::chrono::steady_clock::time_point start)
{
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
    Fail("time", "over 10 seconds");
}

}  // namespace ampwise::fuzz
