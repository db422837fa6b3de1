// Fuzz target: arbitrary bytes as a page snapshot stream, played by TRPConverter into the plain-text
// exporter writing to memory, once for all pages and once for page 3 alone.
#include <cstddef>
#include <cstdint>

#include "platform/core/Streams.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderText.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TMemoryStream input;
  input.WriteBuffer(data, static_cast<int64_t>(size));
  TRvRenderText render(nullptr);
  for (int page : {0, 3}) {
    TMemoryStream output;
    render.SetOutputStream(&output);
    input.SetPosition(0);
    TRPConverter converter(input, render);
    try {
      converter.Generate(page);
    } catch (const Exception&) {
      // Damaged input is refused with an error; anything else is a finding.
    }
    render.SetOutputStream(nullptr);
  }
  return 0;
}
