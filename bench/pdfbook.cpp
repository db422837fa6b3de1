// The PDF benchmark's program: lays a plain-text book out as snapshot pages (Letter, Times New
// Roman 10 pt, 45 lines a page from 1 inch below the top, 14 pt apart, left edge 1 inch) through
// the snapshot writer into memory, exports them with the PDF exporter and prints the time of each
// phase (reading the book, writing the snapshot, the PDF) on standard error. It links the measuring
// part of the graphics alone (bench/targets.cmake), as a program that writes text reports to PDF can:
// no GUI library is loaded at start.
//
// usage: pdfbook BOOK OUT
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Streams.h"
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
  // The whole book mapped in one piece (no copy, no page faults one by one), its lines as views
  // into it.
  std::string_view book;
  std::vector<std::string_view> lines;
  {
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
      std::fprintf(stderr, "pdfbook: cannot read %s\n", argv[1]);
      return 1;
    }
    if (info.st_size > 0) {
      void* map = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (map == MAP_FAILED) {
        std::fprintf(stderr, "pdfbook: cannot map %s\n", argv[1]);
        return 1;
      }
      book = std::string_view(static_cast<const char*>(map), static_cast<size_t>(info.st_size));
    }
    ::close(fd);
    lines.reserve(book.size() / 48);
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
  if (!book.empty())
    ::munmap(const_cast<char*>(book.data()), book.size());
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
