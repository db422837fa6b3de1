// The logo book's program: a book of PAGES Letter pages, each with a 400 x 240 pixel logo in its
// page header (registered on page 1 and reused on the others; with "each", stored again on every
// page, as the band engine prints a page header's picture) and 45 lines of Times New Roman 10 pt,
// written through the snapshot writer into memory and exported with the PDF exporter. Prints the
// time of each phase on standard error.
//
// usage: pdflogobook PAGES OUT [each]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/Streams.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpFiler.h"
#include "report/render/RpRenderPDF.h"

using namespace ampwise;

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
  const int pages = argc == 3 || argc == 4 ? std::atoi(argv[1]) : 0;
  const bool each = argc == 4 && std::string(argv[3]) == "each";
  if (pages < 1 || (argc == 4 && !each)) {
    std::fprintf(stderr, "usage: pdflogobook PAGES OUT [each]\n");
    return 2;
  }
  // A logo of coloured bands and noise, so that its JPEG is of a real logo's size.
  TBitmap logo;
  logo.SetSize(400, 240);
  uint32_t seed = 1;
  for (int y = 0; y < 240; y += 4)
    for (int x = 0; x < 400; x += 4) {
      seed = seed * 1103515245u + 12345u;
      logo.Canvas().Brush().SetColor(static_cast<TColor>(((x * 255 / 400) | (y * 255 / 240) << 8 | (seed >> 24) << 16)));
      logo.Canvas().FillRect(TRect{x, y, x + 4, y + 4});
    }
  logo.Canvas().Release();

  auto start = std::chrono::steady_clock::now();
  TPrinterBackendGuard guard(std::make_unique<TRecordingPrinterBackend>());
  TMemoryStream snapshot;
  {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&snapshot);
    writer.OnPrint = [&](TObject*) {
      writer.SetFont("Times New Roman", 10);
      for (int page = 1; page <= pages; ++page) {
        if (page > 1) {
          writer.NewPage();
          if (!each)
            writer.ReuseGraphic(1);
        }
        writer.PrintBitmapRect(0.5, 0.4, 2.5, 1.6, &logo);
        if (page == 1 && !each)
          writer.RegisterGraphic(1);
        for (int row = 0; row < 45; ++row)
          writer.PrintXY(1.0, 2.0 + row * 12 / 72.0, "Page " + std::to_string(page) + ", line " + std::to_string(row + 1) +
                                                         " of the logo book, set in Times New Roman at ten points.");
      }
    };
    writer.Execute();
  }
  const double writing = Seconds(start);

  start = std::chrono::steady_clock::now();
  try {
    TRvRenderPDF render(nullptr);
    snapshot.SetPosition(0);
    render.RenderToFile(&snapshot, argv[2]);
  } catch (const Exception& e) {
    std::fprintf(stderr, "pdflogobook: %s\n", e.Message().c_str());
    return 1;
  }
  std::fprintf(stderr, "pdflogobook: %d pages; writing %.3f s, PDF %.3f s\n", pages, writing, Seconds(start));
  return 0;
}
