// A program that writes a text report to PDF links the measuring part of the graphics alone: run by
// CTest (report.pdf.TextOnlyProgram) with the path of a snapshot that holds pictures. Checks that it
// writes a text report's PDF, refuses the pictures with a clear error instead of dropping them, and
// never maps the GUI library. Exits 0 when all holds, else 1 with the fault on standard error.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Streams.h"
#include "report/output/RpFiler.h"
#include "report/render/RpRenderPDF.h"

using namespace ampwise;

namespace {

int failures = 0;

void Check(bool condition, const std::string& what)
{
  if (!condition) {
    std::fprintf(stderr, "TextOnlyPdf: %s\n", what.c_str());
    ++failures;
  }
}

std::string ReadFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: TextOnlyPdf PICTURES.ndr WORKDIR\n");
    return 2;
  }
  const std::string out = std::string(argv[2]) + "/text_only.pdf";

  TMemoryStream snapshot;
  {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&snapshot);
    writer.OnPrint = [&](TObject*) {
      writer.SetFont("Times New Roman", 10);
      writer.PrintXY(1.0, 1.0, "First page");
      writer.NewPage();
      writer.PrintXY(1.0, 1.0, "Second page");
    };
    writer.Execute();
  }
  try {
    TRvRenderPDF render(nullptr);
    snapshot.SetPosition(0);
    render.RenderToFile(&snapshot, out);
    const std::string pdf = ReadFile(out);
    Check(pdf.starts_with("%PDF-") && pdf.find("%%EOF") != std::string::npos, "the text report's PDF is not whole");
    Check(pdf.find("/Count 2") != std::string::npos, "the text report's PDF does not have its two pages");
    Check(pdf.find("(First page)") != std::string::npos && pdf.find("(Second page)") != std::string::npos,
          "the text report's PDF lacks its text");
  } catch (const Exception& e) {
    Check(false, "the text report failed: " + e.Message());
  }

  bool refused = false;
  try {
    TFileStream pictures(argv[1], fmOpenRead | fmShareDenyWrite);
    TRvRenderPDF render(nullptr);
    render.RenderToFile(&pictures, out);
  } catch (const EInvalidGraphic& e) {
    refused = e.Message() == "This program cannot read or draw pictures: it is built without the painting part.";
  } catch (const Exception& e) {
    Check(false, "the pictures failed with another error: " + e.Message());
  }
  Check(refused, "a snapshot with pictures was not refused");

  Check(ReadFile("/proc/self/maps").find("libQt6Gui") == std::string::npos, "the GUI library is loaded");
  return failures == 0 ? 0 : 1;
}
