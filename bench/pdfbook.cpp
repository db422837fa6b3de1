// The PDF benchmark's program: lays a plain-text book out as snapshot pages (Letter, Times New
// Roman 10 pt, 45 lines a page from 1 inch below the top, 14 pt apart, left edge 1 inch) through
// the snapshot writer into memory, exports them with the PDF exporter and prints the time of each
// phase (reading the book, writing the snapshot, the PDF) on standard error.
//
// usage: pdfbook BOOK OUT
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Streams.h"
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
  if (argc != 3) {
    std::fprintf(stderr, "usage: pdfbook BOOK OUT\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  // The whole book in one string, its lines as views into it.
  std::string book;
  std::vector<std::string_view> lines;
  {
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    if (!in) {
      std::fprintf(stderr, "pdfbook: cannot read %s\n", argv[1]);
      return 1;
    }
    book.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(book.data(), static_cast<std::streamsize>(book.size()));
    for (size_t at = 0; at < book.size();) {
      size_t end = book.find('\n', at);
      if (end == std::string::npos)
        end = book.size();
      lines.emplace_back(book.data() + at, end - at);
      at = end + 1;
    }
  }
  const double reading = Seconds(start);

  start = std::chrono::steady_clock::now();
  TPrinterBackendGuard guard(std::make_unique<TRecordingPrinterBackend>());
  TMemoryStream snapshot;
  {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&snapshot);
    writer.OnPrint = [&](TObject*) {
      writer.SetFont("Times New Roman", 10);
      for (size_t i = 0; i < lines.size(); ++i) {
        const size_t row = i % 45;
        if (row == 0 && i > 0)
          writer.NewPage();
        writer.PrintXY(1.0, 1.0 + row * 14 / 72.0, AnsiString(lines[i]));
      }
    };
    writer.Execute();
  }
  const size_t lineCount = lines.size();
  std::vector<std::string_view>().swap(lines);  // the book is not needed any more
  std::string().swap(book);
  const double writing = Seconds(start);

  start = std::chrono::steady_clock::now();
  try {
    TRvRenderPDF render(nullptr);
    snapshot.SetPosition(0);
    render.RenderToFile(&snapshot, argv[2]);
  } catch (const Exception& e) {
    std::fprintf(stderr, "pdfbook: %s\n", e.Message().c_str());
    return 1;
  }
  const double pdf = Seconds(start);
  std::fprintf(stderr, "pdfbook: %zu lines; reading %.3f s, writing %.3f s, PDF %.3f s\n", lineCount, reading,
               writing, pdf);
  return 0;
}
