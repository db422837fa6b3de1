// Fixtures of the PDF exporter's tests: snapshot records, an export into memory that every real
// reader at hand must accept, and the content stream of a page.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "RenderFixtures.h"
#include "RpRenderPDFCheck.h"
#include "report/render/RpRenderPDF.h"

namespace ampwise::test {

inline void PdfFont(TSnapshotBuilder& b, std::string_view name, double points)
{
  b.E().Byte(ndrFontName);
  b.Str(name);
  b.E().Byte(ndrFontHeight);
  b.E().Single(points / 72.0);
  b.E().Single(0);
}

// Solid black pen of `width` inches and a solid white brush.
inline void PdfPenAndBrush(TSnapshotBuilder& b, double width = 0)
{
  Int32Record(b, ndrPenColor, clBlack);
  ByteRecord(b, ndrPenStyle, psSolid);
  Floats(b, ndrPenWidth, {width});
  Int32Record(b, ndrBrushColor, clWhite);
  ByteRecord(b, ndrBrushStyle, bsSolid);
}

inline void PdfGraphic(TSnapshotBuilder& b, uint8_t kind, const std::string& bytes)
{
  b.E().Byte(kind);
  b.E().Int32(static_cast<int32_t>(bytes.size()));
  b.E().Raw(bytes);
}

// A stream of `pages` pages (8.5 x 11 inches) with Arial 10, a black pen and a white brush, each
// page drawn by `draw`.
inline std::string PdfPages(int pages, const std::function<void(TSnapshotBuilder&, int)>& draw)
{
  TSnapshotBuilder b;
  b.FileHeader(pages);
  for (int page = 1; page <= pages; ++page) {
    b.Page(page);
    PdfFont(b, "Arial", 10);
    PdfPenAndBrush(b);
    draw(b, page);
    b.EndPage();
  }
  return b.Bytes();
}

inline std::string PdfPage(const std::function<void(TSnapshotBuilder&)>& draw)
{
  return PdfPages(1, [&](TSnapshotBuilder& b, int) { draw(b); });
}

// Writes `pdf` to a file of its own and runs qpdf --check and mutool draw on it when they are
// installed (in CI they must be): the first must exit 0 without warnings, the second print nothing
// but its colour-management notice.
inline void ExpectReadersAccept(const std::string& pdf)
{
  const std::string problem = PdfStructureProblem(pdf);
  EXPECT_EQ(problem, "");
  const std::filesystem::path file =
    std::filesystem::temp_directory_path() / ("ampwise-pdf-" + std::to_string(getpid()) + ".pdf");
  std::ofstream(file, std::ios::binary) << pdf;
  std::string output;
  if (ToolPresent("qpdf")) {
    EXPECT_EQ(RunCommand("qpdf --check " + file.string(), output), 0) << output;
  } else if (InCI()) {
    ADD_FAILURE() << "qpdf is missing";
  }
  if (ToolPresent("mutool")) {
    RunCommand("mutool draw -o /dev/null " + file.string(), output);
    std::string rest;
    for (size_t at = 0; at < output.size();) {
      size_t end = output.find('\n', at);
      if (end == std::string::npos)
        end = output.size();
      const std::string line = output.substr(at, end - at);
      if (!line.empty() && line.find("ICC") == std::string::npos)
        rest += line + "\n";
      at = end + 1;
    }
    EXPECT_EQ(rest, "") << "mutool draw";
  } else if (InCI()) {
    ADD_FAILURE() << "mutool is missing";
  }
  std::filesystem::remove(file);
}

// Plays `snapshot` into a PDF exporter (set up by `setup`) writing into memory; the result is checked
// by ExpectReadersAccept.
inline std::string ExportPdf(const std::string& snapshot, const std::function<void(TRvRenderPDF&)>& setup = {})
{
  TRvRenderPDF render(nullptr);
  if (setup)
    setup(render);
  TMemoryStream in;
  in.WriteBuffer(snapshot.data(), static_cast<int64_t>(snapshot.size()));
  in.SetPosition(0);
  TMemoryStream out;
  render.SetOutputStream(&out);
  render.RenderStream(&in);
  std::string pdf(out.Bytes());
  ExpectReadersAccept(pdf);
  return pdf;
}

// The content stream of page `page` (from 1) of a PDF of the exporter.
inline std::string PdfContent(const std::string& pdf, int page = 1) { return PdfStream(PdfObject(pdf, 2 * page + 3)); }

// The content of page 1 without its leading "2 J" line.
inline std::string PdfDrawing(const std::string& pdf)
{
  const std::string content = PdfContent(pdf);
  return content.starts_with("2 J\r\n") ? content.substr(5) : content;
}

}  // namespace ampwise::test
