// Fixtures of the PDF exporter's tests: snapshot records, an export into memory that every real
// reader at hand must accept, and the content stream of a page.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "report/render/RenderFixtures.h"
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

// Writes `pdf` to a file of its own and runs qpdf --check, mutool draw and Ghostscript on it when
// they are installed (in CI they must be): the first must exit 0 without warnings, the second print
// nothing but its colour-management notice, the third nothing at all.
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
    RunCommand("mutool draw -q -o /dev/null " + file.string(), output);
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
  if (ToolPresent("gs")) {
    // Ghostscript reports what it had to repair or ignore on its output; a clean file gives none.
    RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + file.string(), output);
    EXPECT_EQ(output, "") << "gs";
  } else if (InCI()) {
    ADD_FAILURE() << "gs is missing";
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

// An exporter driven call by call, as the snapshot reader drives it, writing into memory: a
// converter supplies font, pen and brush (Arial 10, a solid black pen, a solid white brush), the
// document and its first page (8.5 x 11 inches) are begun. Finish ends them and checks the file.
class TPdfHarness {
public:
  explicit TPdfHarness(const std::function<void(TRvRenderPDF&)>& setup = {}, bool beginPage = true)
    : Render(nullptr), Conv(FIn, Render)
  {
    if (setup)
      setup(Render);
    Render.Converter = &Conv;
    Render.SetOutputStream(&FOut);
    Render.PageWidth = 8.5;
    Render.PageHeight = 11;
    Conv.Font().SetName("Arial");
    Conv.Font().SetSize(10);
    Conv.Pen().SetColor(clBlack);
    Conv.Pen().SetStyle(psSolid);
    Conv.Brush().SetColor(clWhite);
    Conv.Brush().SetStyle(bsSolid);
    Render.DocBegin();
    if (beginPage)
      Render.PageBegin();
  }
  ~TPdfHarness() { Render.Converter = nullptr; }

  void Font(std::string_view name, int size, TFontStyles style = 0, int rotation = 0)
  {
    Conv.FontRec.Rotation = static_cast<int16_t>(rotation);
    Conv.Font().SetName(AnsiString(name));
    Conv.Font().SetSize(size);
    Conv.Font().SetStyle(style);
    Render.FontChanged(Conv.Font());
  }
  void NewPage(double width = 8.5, double height = 11)
  {
    Render.PageEnd();
    Render.PageWidth = width;
    Render.PageHeight = height;
    Render.PageBegin();
  }
  // Ends the document; the file must pass the structure check and the readers at hand.
  std::string Finish(bool check = true)
  {
    Render.PageEnd();
    Render.DocEnd();
    std::string pdf(FOut.Bytes());
    if (check)
      ExpectReadersAccept(pdf);
    return pdf;
  }

  TRvRenderPDF Render;

private:
  TMemoryStream FIn;
  TMemoryStream FOut;

public:
  TRPConverter Conv;
};

// The content stream of page `page` (from 1) of a PDF of the exporter.
inline std::string PdfContent(const std::string& pdf, int page = 1) { return PdfStream(PdfObject(pdf, 2 * page + 3)); }

// The content of page 1 without its leading "2 J" line.
inline std::string PdfDrawing(const std::string& pdf)
{
  const std::string content = PdfContent(pdf);
  return content.starts_with("2 J\r\n") ? content.substr(5) : content;
}

}  // namespace ampwise::test
