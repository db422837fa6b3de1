// Fuzz target: arbitrary bytes as a page snapshot stream, exported by the PDF exporter into memory.
// The file it writes must hold together: every cross-reference entry points at its object and every
// stream's /Length ends at its "endstream", so silent corruption fails like a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/Streams.h"
#include "report/render/RpRenderPDF.h"
#include "tests/report/pdf/RpRenderPDFCheck.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TMemoryStream input;
  input.WriteBuffer(data, static_cast<int64_t>(size));
  input.SetPosition(0);
  TMemoryStream output;
  TRvRenderPDF render(nullptr);
  // Pictures of a named type decode to a small bitmap.
  render.OnDecodeImage = [](TObject*, TStream&, const AnsiString&, TBitmap& bitmap) { bitmap.SetSize(3, 2); };
  render.SetOutputStream(&output);
  try {
    render.RenderStream(&input);
  } catch (const Exception&) {
    // Damaged input is refused with an error; the pages read until then are still written.
  }
  const std::string pdf(output.Bytes());
  if (!pdf.empty()) {
    const std::string problem = test::PdfStructureProblem(pdf);
    if (!problem.empty()) {
      std::fprintf(stderr, "RenderPDF: damaged output: %s\n", problem.c_str());
      std::abort();
    }
  }
  return 0;
}
